// Tests of the pending LOB directory records in the transaction cache: the pending flag
// an insert enters, its reset when the committed change is applied (dkupt0), the run
// adjustments of a transaction's own records in cache and write set (dkuld1), and the run
// of an applied delete that a stale cache frees when it is dropped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dklobs/lob_storage.h"
#include "kernel/dktcas/transaction_test_support.h"

namespace tavik::kernel::testing {
namespace {

using namespace txn;

class LobCacheTest : public TransactionTest {
 protected:
  static constexpr std::int32_t lob_key = 20;
  static constexpr std::int32_t lob_record = 44;
  static constexpr std::int32_t use_count_word = 9;  // of the directory record
  static constexpr std::int32_t cache_use_count_word = 14;
  static constexpr std::int32_t cache_pending_word = 15;

  void SetUp() override {
    TransactionTest::SetUp();
    if (HasFatalFailure()) return;
    lob_ = create_table(200, lob_key, lob_record);
  }

  // A directory record: LOB id `id`, run sequence 1, use count `uses`.
  static Bytes directory_record(std::int32_t id, std::int32_t uses) {
    Bytes r(lob_record, 0);
    const Bytes be = be_bytes(id);
    std::copy(be.begin(), be.end(), r.begin() + 8);
    r[19] = 1;
    std::memcpy(r.data() + 4 * use_count_word, &uses, 4);
    return r;
  }

  std::vector<std::int32_t> lob_block(std::int32_t tss, std::int32_t operation, std::int32_t statement,
                                      const Bytes& record) const {
    std::vector<std::int32_t> b(static_cast<std::size_t>(cache_block::key + 16), 0);
    b[cache_block::tss] = tss;
    b[cache_block::mode] = operation;
    b[cache_block::table_kind] = ws::lob_directory_kind;
    b[cache_block::entry] = lob_;
    b[cache_block::check] = kw(lob_ + table_entry::key);
    b[cache_block::key_length] = lob_key;
    b[cache_block::record_length] = lob_record;
    b[cache_block::statement] = statement;
    std::memcpy(b.data() + cache_block::key, record.data(), record.size());
    return b;
  }

  // Appends the change to the write set and enters it: its write-set position.
  std::pair<std::int32_t, std::int32_t> enter(std::int32_t tss, std::int32_t statement, const Bytes& record,
                                              std::int32_t operation = op::insert) {
    auto c = cursor(tss);
    std::int32_t* rec = c.data() + ws::cursor::record;
    rec[ws::record::code] = operation;
    rec[ws::record::table_kind] = ws::lob_directory_kind;
    rec[ws::record::entry] = lob_;
    rec[ws::record::check] = kw(lob_ + table_entry::key);
    rec[ws::record::key_length] = lob_key;
    rec[ws::record::record_length] = lob_record;
    rec[ws::record::statement] = statement;
    std::memcpy(rec + ws::record::key, record.data(), record.size());
    c[seq::block::length] = ws::record::key + lob_record / 4;
    dkaps1(c.data());
    EXPECT_EQ(c[seq::block::mode], 0);
    auto b = lob_block(tss, operation, statement, record);
    b[cache_block::position] = c[seq::block::page];
    b[cache_block::position + 1] = c[seq::block::position];
    dkint1(b.data());
    EXPECT_EQ(b[cache_block::mode], 0);
    return {c[seq::block::page], c[seq::block::position]};
  }

  // Word w of the first cache record of the LOB table.
  std::int32_t cache_word(std::int32_t w) const {
    const std::int32_t cache = kw(lob_ + table_entry::replacement);
    Block f(fetch_block::key, 128);
    f[fetch_block::mode] = fetch_mode::at_or_after;
    f[fetch_block::entry] = cache;
    f[fetch_block::check] = kw(cache + table_entry::key);
    f[fetch_block::key_length] = lob_key + tag::key_bytes;
    f[fetch_block::record_bytes] = lob_record + tag::bytes;
    dkfet1(f.data());
    EXPECT_EQ(f[fetch_block::mode], 0);
    std::int32_t v = 0;
    std::memcpy(&v, f.bytes() + 4 * w, 4);
    return v;
  }

  std::int32_t lob_ = 0;
};

TEST_F(LobCacheTest, AnAppliedInsertClearsThePendingFlag) {
  const std::int32_t t = begin();
  enter(t, 1, directory_record(9, 0));
  EXPECT_EQ(cache_word(cache_pending_word), 1);
  state_word(t, state_entry::execution) = 77;
  const auto apply = [&](std::int32_t execution) {
    auto b = lob_block(0, op::insert, 1, directory_record(9, 0));
    b[cache_block::execution] = execution;
    b[cache_block::lob_value] = 0;
    dkupt0(b.data());
    return b[cache_block::mode];
  };
  EXPECT_EQ(apply(78), err::bad_parameter);
  EXPECT_EQ(cache_word(cache_pending_word), 1);
  EXPECT_EQ(apply(77), 0);
  EXPECT_EQ(cache_word(cache_pending_word), 0);
}

// The applied delete of a directory record leaves its run to the cache entry; once every
// transaction has ended, the stale cache is dropped and the run is freed in the databank
// of the directory.
TEST_F(LobCacheTest, AStaleCacheFreesTheRunOfAnAppliedDelete) {
  std::array<std::int32_t, create_block::words> directory{};
  directory[create_block::databank_id] = bank_id;
  directory[create_block::type_status] = lob_directory::table_type * 10 + 1;
  directory[create_block::table_id] = 201;
  directory[create_block::key_length] = lob_key;
  directory[create_block::record_length] = lob_record;
  dkcrt1(directory.data());
  ASSERT_EQ(directory[create_block::mode], 0);
  lob_ = directory[create_block::entry];
  std::int32_t free_runs = 0;
  const std::int32_t first = dkalc0_c(databank(), 2048, 2, &free_runs);
  ASSERT_GT(first, 0);
  Bytes r = directory_record(9, 0);
  set_page_field(r, lob_directory::first_page, first);
  set_page_field(r, lob_directory::page_bytes, 2048);
  set_page_field(r, lob_directory::page_count, 2);
  const std::int32_t t = begin();
  enter(t, 1, r, op::erase);
  state_word(t, state_entry::execution) = 77;
  auto applied = lob_block(0, op::erase, 1, r);
  applied[cache_block::execution] = 77;
  applied[cache_block::lob_value] = lob_drop::cache_flag;
  dkupt0(applied.data());
  ASSERT_EQ(applied[cache_block::mode], 0);
  release_state_entry(t);

  std::array<std::int32_t, fetch_block::key + 16> fetch{};
  std::vector<std::int32_t> change(static_cast<std::size_t>(ws::record::key + lob_record / 4), 0);
  change[ws::record::entry] = lob_;
  change[ws::record::check] = kw(lob_ + table_entry::key);
  change[ws::record::key_length] = lob_key;
  change[ws::record::record_length] = lob_record;
  dkitc0_c(fetch.data(), change.data(), 1);
  EXPECT_EQ(fetch[fetch_block::mode], cache_empty);
  const Bytes bitmap = read_pool_page(databank(), 0, databank_page_bytes);
  for (const std::int32_t page : {first, first + 1}) {
    EXPECT_EQ(bitmap[bitmap_byte(page)] & bitmap_mask(page), 0) << page;
  }
}

// Removing the cache entry of a directory record's delete frees the run the entry
// recorded, once the entry is found: never a run that only the caller's copy names, and
// nothing when the entry is not there (another statement's, or removed already).
TEST_F(LobCacheTest, RemovingADeleteEntryFreesTheRunItRecordedOnce) {
  std::int32_t free_runs = 0;
  const std::int32_t recorded = dkalc0_c(databank(), 2048, 2, &free_runs);
  const std::int32_t other = dkalc0_c(databank(), 2048, 2, &free_runs);
  ASSERT_GT(recorded, 0);
  ASSERT_GT(other, 0);
  const auto naming = [](std::int32_t first) {
    Bytes r = directory_record(9, 0);
    set_page_field(r, lob_directory::first_page, first);
    set_page_field(r, lob_directory::page_bytes, 2048);
    set_page_field(r, lob_directory::page_count, 2);
    return r;
  };
  const std::int32_t t = begin();
  const auto [page, position] = enter(t, 1, naming(recorded), op::erase);
  const auto remove = [&, page = page, position = position](std::int32_t statement) {
    auto b = lob_block(t, op::erase, statement, naming(other));
    b[cache_block::position] = page;
    b[cache_block::position + 1] = position;
    b[cache_block::lob_value] = 1;
    dkdet1(b.data());
    return b[cache_block::mode];
  };
  const auto in_use = [&](std::int32_t first) {
    const Bytes bitmap = read_pool_page(databank(), 0, databank_page_bytes);
    return (bitmap[bitmap_byte(first)] & bitmap_mask(first)) != 0 &&
           (bitmap[bitmap_byte(first + 1)] & bitmap_mask(first + 1)) != 0;
  };
  EXPECT_EQ(remove(2), fetch_not_found);
  EXPECT_TRUE(in_use(recorded));
  EXPECT_TRUE(in_use(other));
  EXPECT_EQ(remove(1), 0);
  EXPECT_FALSE(in_use(recorded));
  EXPECT_TRUE(in_use(other));
  EXPECT_EQ(remove(1), fetch_not_found);
  EXPECT_TRUE(in_use(other));
}

TEST_F(LobCacheTest, AdjustmentsReachCacheAndWriteSet) {
  const std::int32_t t = begin();
  enter(t, 1, directory_record(9, 5));
  auto c = cursor(t);
  std::int32_t* rec = c.data() + ws::cursor::record;
  rec[ws::record::entry] = lob_;
  rec[ws::record::check] = kw(lob_ + table_entry::key);
  rec[ws::record::key_length] = lob_key;
  rec[ws::record::record_length] = lob_record;
  rec[ws::record::statement] = 1;
  const Bytes key = directory_record(9, 0);
  std::memcpy(rec + ws::record::key, key.data(), key.size());
  c[cursor_block::adjustment] = 2;
  dkuld1(c.data());
  EXPECT_EQ(c[seq::block::mode], 0);
  EXPECT_EQ(cache_word(cache_use_count_word), 7);
  auto r = cursor(0);
  dkgps1(r.data());
  ASSERT_EQ(r[seq::block::mode], 0);
  EXPECT_EQ(r[ws::cursor::record + ws::record::key + use_count_word], 7);

  rec[ws::record::statement] = 0;
  dkuld1(c.data());
  EXPECT_EQ(c[seq::block::mode], err::bad_parameter);
}

// The block's lengths come from the caller: a table whose records are no directory
// records is refused before a key or tag is built from them.
TEST_F(LobCacheTest, TablesWithoutDirectoryRecordsAreRefused) {
  const std::int32_t t = begin();
  ASSERT_EQ(record(t, op::insert, 1, record_of(1, record_length)).entered, 0);
  auto applied = cache_block(0, op::insert, 1, record_of(1, record_length));
  applied[cache_block::execution] = 1;
  dkupt0(applied.data());
  EXPECT_EQ(applied[cache_block::mode], err::bad_parameter);

  auto c = cursor(t);
  const auto r = change(op::insert, 1, record_of(1, record_length));
  std::copy(r.begin(), r.end(), c.begin() + ws::cursor::record);
  c[cursor_block::adjustment] = 1;
  dkuld1(c.data());
  EXPECT_EQ(c[seq::block::mode], err::bad_parameter);
  EXPECT_EQ(cache_records(), 1);
}

}  // namespace
}  // namespace tavik::kernel::testing
