// Tests of recording changes: the combination of a transaction's changes of one key in
// its write set, the checks of dkint1 and dkafc1, the creation and the stale drop of a
// cache, the roll-back to a statement mark, and the removal of one entry.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dktcas/transaction_test_support.h"

namespace tavik::kernel::testing {
namespace {

using namespace txn;

class CacheChangeTest : public TransactionTest {};

TEST_F(CacheChangeTest, ChangesOfOneKeyCombineIntoOneLiveRecord) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> operations;      // one statement each
    std::vector<std::int32_t> combined;        // dkafc1 status of each change
    std::vector<std::int32_t> codes;           // the write set afterwards
  };
  const std::vector<Case> cases = {
      {"insert, delete, insert", {op::insert, op::erase, op::insert}, {nothing_to_combine, 0, 0}, {51, 60, 1}},
      {"insert, update", {op::insert, op::update}, {nothing_to_combine, 0}, {51, 1}},
      {"delete, insert", {op::erase, op::insert}, {nothing_to_combine, 0}, {54, 2}},
      {"update, delete", {op::update, op::erase}, {nothing_to_combine, 0}, {52, 4}},
      {"update, update", {op::update, op::update}, {nothing_to_combine, 0}, {52, 2}},
      {"update after delete", {op::erase, op::update}, {nothing_to_combine, err::write_set_corrupt}, {4}},
  };
  std::int32_t key = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case on its own write set contents: a fresh key and a fresh transaction.
    const auto before = write_set_codes();
    const std::int32_t t = begin();
    for (std::size_t i = 0; i < c.operations.size(); ++i) {
      const auto done = record(t, c.operations[i], static_cast<std::int32_t>(i + 1), record_of(key, record_length),
                               record_of(key, record_length));
      EXPECT_EQ(done.combined, c.combined[i]);
      if (done.combined >= 0) {
        EXPECT_EQ(done.entered, 0);
      }
    }
    const auto after = write_set_codes();
    EXPECT_EQ(std::vector<std::int32_t>(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end()),
              c.codes);
    ++key;
  }
}

TEST_F(CacheChangeTest, CombinedUpdateOfAnUncompressedTableTakesItsOwnLength) {
  const std::int32_t t = begin();
  record(t, op::erase, 1, record_of(5, record_length));
  auto c = cursor(t);
  const auto r = change(op::insert, 2, record_of(5, record_length));
  std::copy(r.begin(), r.end(), c.begin() + ws::cursor::record);
  dkafc1(c.data());
  ASSERT_EQ(c[seq::block::mode], 0);
  EXPECT_EQ(c[ws::cursor::record + ws::record::code], op::update);
  EXPECT_EQ(c[ws::cursor::record + ws::record::committed_length], record_length);
}

TEST_F(CacheChangeTest, BadBlocksAreRefused) {
  const std::int32_t t = begin();
  const Bytes image = record_of(7, record_length);
  auto statement_zero = cache_block(t, op::insert, 0, image);
  dkint1(statement_zero.data());
  EXPECT_EQ(statement_zero[cache_block::mode], err::bad_parameter);

  auto bad_handle = cache_block(t, op::insert, 1, image);
  bad_handle[cache_block::check] = base_check() + 1;
  dkint1(bad_handle.data());
  EXPECT_EQ(bad_handle[cache_block::mode], err::invalid_table_id);

  auto bad_tss = cache_block(t + 1, op::insert, 1, image);
  dkint1(bad_tss.data());
  EXPECT_EQ(bad_tss[cache_block::mode], err::invalid_state_id);

  // Lengths that no record has: nothing is built from them.
  for (const auto& [key, length] : {std::pair{record_length + 4, record_length}, std::pair{0, record_length},
                                    std::pair{key_length, 16376}}) {
    auto bad_lengths = cache_block(t, op::insert, 1, image);
    bad_lengths[cache_block::key_length] = key;
    bad_lengths[cache_block::record_length] = length;
    dkint1(bad_lengths.data());
    EXPECT_EQ(bad_lengths[cache_block::mode], err::bad_parameter) << key << " " << length;
  }

  auto c = cursor(t);
  const auto old_image = change(op::old_image, 1, image);
  std::copy(old_image.begin(), old_image.end(), c.begin() + ws::cursor::record);
  dkafc1(c.data());
  EXPECT_EQ(c[seq::block::mode], err::invalid_function_code);
  EXPECT_EQ(cache_records(), 0);
}

// The routines that take a cache entry or a state entry by index check it, and the
// record length they are given, before they read or copy anything.
TEST_F(CacheChangeTest, EntryIndexesFromTheCallerAreChecked) {
  constexpr std::int32_t far_away = 1 << 28;
  std::array<std::int32_t, fetch_block::key + 16> fetch{};
  const std::array<std::int32_t, 2> handle{far_away, 1};
  dkdlt0(fetch.data(), handle.data());
  EXPECT_EQ(fetch[fetch_block::mode], err::invalid_table_id);
  const std::array<std::int32_t, 2> base{base_, base_check()};
  fetch[fetch_block::record_bytes] = -8;
  dkdlt0(fetch.data(), base.data());
  EXPECT_EQ(fetch[fetch_block::mode], err::bad_parameter);
  EXPECT_EQ(dkdpt0_c(far_away, 1, databank()), err::invalid_table_id);
  std::int32_t status = 0;
  dkits1_c(&status, far_away);
  EXPECT_EQ(status, err::invalid_state_id);
  dkits1_c(&status, begin() + 1);
  EXPECT_EQ(status, err::invalid_state_id);
}

TEST_F(CacheChangeTest, TheFirstChangeCreatesTheCacheAndAStaleOneIsDropped) {
  std::array<std::int32_t, fetch_block::key + 16> fetch{};
  const auto r = change(op::insert, 1, record_of(1, record_length));
  dkitc0_c(fetch.data(), r.data(), 1);
  EXPECT_EQ(fetch[fetch_block::mode], cache_empty);
  const std::int32_t cache = kw(base_ + table_entry::replacement);
  ASSERT_GT(cache, 0);
  EXPECT_EQ(fetch[fetch_block::entry], cache);
  // Found only through its base table.
  EXPECT_NE(dkhml0_c(kw(area::table_hash), kw(cache + table_entry::key)), cache);

  const std::int32_t t = begin();
  record(t, op::insert, 1, record_of(1, record_length));
  dkitc0_c(fetch.data(), r.data(), 1);
  EXPECT_EQ(fetch[fetch_block::mode], 0);
  EXPECT_EQ(cache_records(), 1);

  // Every transaction ends: the next opening finds the cache stale and empties it.
  release_state_entry(t);
  EXPECT_EQ(kw(area_txn::entries_in_use), 0);
  EXPECT_EQ(kw(area_txn::drop_stamp), 1);
  dkitc0_c(fetch.data(), r.data(), 1);
  EXPECT_EQ(fetch[fetch_block::mode], cache_empty);
  EXPECT_EQ(kw(base_ + table_entry::replacement), cache);
  EXPECT_EQ(cache_records(), 0);
}

TEST_F(CacheChangeTest, RollBackToAMarkUndoesTheLaterStatements) {
  const std::int32_t t = begin();
  record(t, op::insert, 1, record_of(1, record_length));
  record(t, op::insert, 1, record_of(2, record_length));
  mark(7);
  record(t, op::update, 2, record_of(1, record_length), record_of(1, record_length));
  record(t, op::erase, 2, record_of(2, record_length));
  record(t, op::insert, 2, record_of(3, record_length));
  EXPECT_EQ(write_set_codes(), (std::vector<std::int32_t>{51, 51, 22, 1, 60, 1}));
  EXPECT_EQ(cache_records(), 6);

  auto c = cursor(t);
  c[seq::block::mode] = 7;
  dkrcm1(c.data());
  EXPECT_EQ(c[seq::block::mode], 0);
  // The superseded records stand again; the later statements' cache entries are gone.
  EXPECT_EQ(write_set_codes(), (std::vector<std::int32_t>{1, 1, 22, 1, 60, 1}));
  EXPECT_EQ(cache_records(), 2);
  EXPECT_EQ(read(t, 1).status, read_status::image);
  EXPECT_EQ(read(t, 3).status, read_status::nothing);
}

// The cache is a table like any other to the fetch and the update that follow a fetch of
// one of its entries (as the LOB cache writes its entries back): a roll-back to a mark in
// between erases the entries before it, and the fetch finds the entry, and the update
// changes it, where it is then.
TEST_F(CacheChangeTest, AnEntryFetchedBeforeARollBackToAMarkIsUpdatedWhereTheRollBackLeftIt) {
  const std::int32_t t = begin();
  for (std::int32_t key = 1; key <= 60; ++key) record(t, op::insert, 1, record_of(key, record_length));
  mark(7);
  // The later statement's entries (new and old images) lie just before the fetched one's.
  for (std::int32_t key = 45; key <= 49; ++key) {
    record(t, op::update, 2, record_of(key, record_length), record_of(key, record_length));
  }
  const std::int32_t cache = kw(base_ + table_entry::replacement);
  ASSERT_GT(cache, 0);
  const std::int32_t entry_key = key_length + tag::key_bytes;
  const std::int32_t entry_bytes = record_length + tag::bytes;
  Block f(fetch_block::key, 128);
  f[fetch_block::entry] = cache;
  f[fetch_block::check] = kw(cache + table_entry::key);
  f[fetch_block::record_bytes] = entry_bytes;
  // The entry of key 50, found by its base key, then fetched by its whole key.
  f.set_bytes(record_of(50, key_length));
  f[fetch_block::key_length] = key_length;
  f[fetch_block::mode] = fetch_mode::at_or_after;
  dkfet1(f.data());
  ASSERT_EQ(f[fetch_block::mode], 0);
  f[fetch_block::key_length] = entry_key;
  f[fetch_block::mode] = fetch_mode::equal;
  dkfet1(f.data());
  ASSERT_EQ(f[fetch_block::mode], 0);
  Bytes entry = f.get_bytes(static_cast<std::size_t>(entry_bytes));

  auto c = cursor(t);
  c[seq::block::mode] = 7;
  dkrcm1(c.data());
  ASSERT_EQ(c[seq::block::mode], 0);
  ASSERT_EQ(cache_records(), 60);

  f[fetch_block::mode] = fetch_mode::equal;
  f.set_bytes(entry);
  dkfet1(f.data());
  ASSERT_EQ(f[fetch_block::mode], 0);
  EXPECT_EQ(f.get_bytes(entry.size()), entry);

  entry.back() ^= 0x5A;
  std::vector<std::int32_t> u(static_cast<std::size_t>(change_block::record + entry_bytes / 4 + 1), 0);
  u[change_block::entry] = cache;
  u[change_block::check] = kw(cache + table_entry::key);
  u[change_block::record_length] = entry_bytes;
  u[change_block::stored_length] = entry_bytes;
  std::memcpy(&u[change_block::record], entry.data(), entry.size());
  dkupd1(u.data());
  ASSERT_EQ(u[change_block::mode], 0);

  f[fetch_block::mode] = fetch_mode::equal;
  f.set_bytes(entry);
  dkfet1(f.data());
  ASSERT_EQ(f[fetch_block::mode], 0);
  EXPECT_EQ(f.get_bytes(entry.size()), entry);
  EXPECT_EQ(cache_records(), 60);
}

TEST_F(CacheChangeTest, RollBackToAMissingMarkUndoesEverythingAndFails) {
  const std::int32_t t = begin();
  mark(7);
  record(t, op::insert, 1, record_of(1, record_length));
  auto c = cursor(t);
  c[seq::block::mode] = 8;
  dkrcm1(c.data());
  EXPECT_EQ(c[seq::block::mode], err::internal_inconsistency);
  EXPECT_EQ(cache_records(), 0);
}

TEST_F(CacheChangeTest, RemovingAnEntryLeavesTheOthers) {
  const std::int32_t t = begin();
  const auto first = record(t, op::insert, 1, record_of(1, record_length));
  record(t, op::insert, 2, record_of(2, record_length));
  auto b = cache_block(t, op::insert, 1, record_of(1, record_length));
  b[cache_block::position] = first.page;
  b[cache_block::position + 1] = first.position;
  dkdet1(b.data());
  EXPECT_EQ(b[cache_block::mode], 0);
  EXPECT_EQ(cache_records(), 1);
  EXPECT_EQ(read(t, 1).status, read_status::nothing);
  EXPECT_EQ(read(t, 2).status, read_status::image);
}

TEST_F(CacheChangeTest, StatementCheckFindsTheStatementsOwnChanges) {
  const std::int32_t t = begin();
  record(t, op::insert, 3, record_of(1, record_length));
  const auto check = [&](std::int32_t mode, std::int32_t key) {
    auto c = cursor(t);
    auto r = change(0, 3, record_of(key, record_length));
    std::copy(r.begin(), r.end(), c.begin() + ws::cursor::record);
    c[cursor_block::check_mode] = mode;
    // Mode -10 compares the prefix whose length follows the key.
    c[ws::cursor::record + ws::record::key + 1] = key_length;
    dkccs1(c.data());
    return c[seq::block::mode];
  };
  EXPECT_EQ(check(statement_check::inserted, 1), statement_check::satisfied);
  EXPECT_EQ(check(statement_check::deleted, 1), statement_check::not_satisfied);
  EXPECT_EQ(check(statement_check::inserted, 2), statement_check::not_satisfied);
  EXPECT_EQ(check(statement_check::both, 1), statement_check::not_satisfied);
  // An update enters a new and an old image: both halves of mode -10.
  record(t, op::update, 3, record_of(4, record_length), record_of(4, record_length));
  EXPECT_EQ(check(statement_check::both, 4), statement_check::satisfied);
  // A second insert-type entry of the statement for the key answers 4 at once.
  record(t, op::insert, 3, record_of(5, record_length));
  record(t, op::update, 3, record_of(5, record_length), record_of(5, record_length));
  EXPECT_EQ(check(statement_check::both, 5), statement_check::not_satisfied);
  EXPECT_EQ(check(-12, 1), err::invalid_function_code);
}

}  // namespace
}  // namespace tavik::kernel::testing
