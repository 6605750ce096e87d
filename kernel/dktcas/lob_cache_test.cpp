// Tests of the pending LOB directory records in the transaction cache: the pending flag
// an insert enters, its reset when the committed change is applied (dkupt0), and the run
// adjustments of a transaction's own records in cache and write set (dkuld1).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/dkhmrs/kernel_errors.h"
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
  std::pair<std::int32_t, std::int32_t> enter(std::int32_t tss, std::int32_t statement, const Bytes& record) {
    auto c = cursor(tss);
    std::int32_t* rec = c.data() + ws::cursor::record;
    rec[ws::record::code] = op::insert;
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
    auto b = lob_block(tss, op::insert, statement, record);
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
