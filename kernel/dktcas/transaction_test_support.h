// Test support of the transaction cache: a base table and a write set on one databank
// (which also holds the caches, as SQLDB would), transactions begun and secured straight
// in their state entries, and changes recorded as the row access layer records them:
// combined with dkafc1, appended to the write set, entered with dkint1.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/dkbtrs/fetch_test_support.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dktcas/transaction_layout.h"

namespace tavik::kernel::testing {

class TransactionTest : public BtreeTest {
 protected:
  static constexpr std::int32_t key_length = 4;
  static constexpr std::int32_t record_length = 24;
  static constexpr std::int32_t write_set_id = 300;

  void SetUp() override {
    BtreeTest::SetUp();
    if (HasFatalFailure()) return;
    kw(area::sqldb_entry) = databank();
    base_ = create_table(100, key_length, record_length);
    std::array<std::int32_t, create_block::words> c{};
    c[create_block::databank_id] = bank_id;
    c[create_block::type_status] = seq::table_type * 10 + 1;
    c[create_block::table_id] = write_set_id;
    c[create_block::index_page_bytes] = 2048;
    c[create_block::data_page_bytes] = 2048;
    dkcrt1(c.data());
    ASSERT_EQ(c[create_block::mode], 0);
    write_set_ = c[create_block::entry];
  }

  std::int32_t base_check() const { return kw(base_ + table_entry::key); }

  // --- Transactions ---------------------------------------------------------------------
  // A state entry in state 13 with the next transaction number and the current view.
  std::int32_t begin() {
    const std::int32_t e = dkhma0_c(kw(area::state_hash));
    EXPECT_GT(e, 0);
    for (std::int32_t w = txn::state_entry::sibling; w <= txn::state_entry::applied_at_begin; ++w) {
      txn::state_word(e, w) = 0;
    }
    kw(txn::area_txn::transaction_counter) = txn::counter_next(kw(txn::area_txn::transaction_counter));
    txn::state_word(e, txn::state_entry::number) = kw(txn::area_txn::transaction_counter);
    txn::state_word(e, txn::state_entry::view) = kw(txn::area_txn::secured_count);
    txn::state_word(e, txn::state_entry::state) = txn::state::active_zero;
    dkhmp0_c(kw(area::state_hash), e);
    ++kw(txn::area_txn::entries_in_use);
    return e;
  }
  // Commits and secures the transaction: the secured count moves past it.
  void secure(std::int32_t tss) {
    kw(txn::area_txn::secured_count) = txn::counter_next(kw(txn::area_txn::secured_count));
    txn::state_word(tss, txn::state_entry::secured) = kw(txn::area_txn::secured_count);
    txn::state_word(tss, txn::state_entry::state) = txn::state::committed;
  }
  static std::int32_t number(std::int32_t tss) { return txn::state_word(tss, txn::state_entry::number); }

  // --- Changes --------------------------------------------------------------------------
  // A write-set cursor over the test's write set with room for one record.
  std::vector<std::int32_t> cursor(std::int32_t tss) const {
    std::vector<std::int32_t> b(static_cast<std::size_t>(ws::cursor::record + 512), 0);
    b[seq::block::entry] = write_set_;
    b[seq::block::check] = write_set_id;
    b[ws::cursor::tss] = tss;
    return b;
  }
  // The write-set record of a change of the base table.
  std::vector<std::int32_t> change(std::int32_t code, std::int32_t statement, const Bytes& record) const {
    std::vector<std::int32_t> r(static_cast<std::size_t>(ws::record::key + (record_length + 3) / 4), 0);
    r[ws::record::code] = code;
    r[ws::record::entry] = base_;
    r[ws::record::check] = base_check();
    r[ws::record::key_length] = key_length;
    r[ws::record::record_length] = record_length;
    r[ws::record::statement] = statement;
    std::memcpy(r.data() + ws::record::key, record.data(), record.size());
    return r;
  }
  // A cache request block for `record` (key and record bytes).
  std::vector<std::int32_t> cache_block(std::int32_t tss, std::int32_t operation, std::int32_t statement,
                                        const Bytes& record) const {
    std::vector<std::int32_t> b(static_cast<std::size_t>(txn::cache_block::key + 64), 0);
    b[txn::cache_block::tss] = tss;
    b[txn::cache_block::mode] = operation;
    b[txn::cache_block::entry] = base_;
    b[txn::cache_block::check] = base_check();
    b[txn::cache_block::key_length] = key_length;
    b[txn::cache_block::record_length] = record_length;
    b[txn::cache_block::statement] = statement;
    std::memcpy(b.data() + txn::cache_block::key, record.data(), record.size());
    return b;
  }

  struct Recorded {
    std::int32_t combined = 0;  // dkafc1's status
    std::int32_t code = 0;      // the code the record was appended with
    std::int32_t page = 0;      // its write-set position
    std::int32_t position = 0;
    std::int32_t entered = 0;   // dkint1's status
  };
  // Records a change as the row layer does: dkafc1, append, dkint1 (an update enters its
  // new image and, when given, the old one).
  Recorded record(std::int32_t tss, std::int32_t operation, std::int32_t statement, const Bytes& image,
                  const Bytes& old_image = {}) {
    Recorded out;
    auto c = cursor(tss);
    const auto r = change(operation, statement, image);
    std::copy(r.begin(), r.end(), c.begin() + ws::cursor::record);
    dkafc1(c.data());
    out.combined = c[seq::block::mode];
    out.code = c[ws::cursor::record + ws::record::code];
    if (out.combined != 0 && out.combined != txn::nothing_to_combine) return out;
    c[seq::block::mode] = 0;
    c[seq::block::page] = 0;
    c[seq::block::length] = static_cast<std::int32_t>(r.size());
    dkaps1(c.data());
    EXPECT_EQ(c[seq::block::mode], 0);
    out.page = c[seq::block::page];
    out.position = c[seq::block::position];
    const auto enter = [&](std::int32_t o, const Bytes& bytes) {
      auto b = cache_block(tss, o, statement, bytes);
      b[txn::cache_block::position] = out.page;
      b[txn::cache_block::position + 1] = out.position;
      dkint1(b.data());
      return b[txn::cache_block::mode];
    };
    out.entered = enter(operation, image);
    if (operation == txn::op::update && !old_image.empty() && out.entered == 0) {
      out.entered = enter(txn::op::old_image, old_image);
    }
    return out;
  }
  // The codes of the write set's records in order.
  std::vector<std::int32_t> write_set_codes() const {
    std::vector<std::int32_t> codes;
    auto b = cursor(0);
    for (;;) {
      b[seq::block::mode] = seq::read_advance;
      dkgns1(b.data());
      if (b[seq::block::mode] != 0) break;
      codes.push_back(b[ws::cursor::record + ws::record::code]);
    }
    return codes;
  }
  // Appends a mark record with `value` to the write set.
  void mark(std::int32_t value) const {
    auto b = cursor(0);
    b[ws::cursor::record + ws::record::code] = ws::code::mark;
    b[ws::cursor::record + seq::mark_value_word] = value;
    b[seq::block::length] = seq::mark_value_word + 1;
    dkaps1(b.data());
    EXPECT_EQ(b[seq::block::mode], 0);
  }

  // --- Reads ----------------------------------------------------------------------------
  struct Read {
    std::int32_t status = 0;
    Bytes record;
    std::int32_t statement = 0;  // of the reader's own entry
    std::int32_t page = 0;
  };
  Read read(std::int32_t tss, std::int32_t key, std::int32_t mode = txn::read_mode::next_key,
            std::int32_t statement = 100, void (*routine)(std::int32_t*) = dkfnt1) const {
    auto b = cache_block(tss, mode, statement, record_of(key, key_length));
    routine(b.data());
    Read out;
    out.status = b[txn::cache_block::mode];
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(b.data() + txn::cache_block::key);
    out.record.assign(bytes, bytes + record_length);
    out.statement = b[txn::cache_block::found_statement];
    out.page = b[txn::cache_block::position];
    return out;
  }

  // Records of the cache in key order.
  std::int32_t cache_records() const {
    const std::int32_t cache = kw(base_ + table_entry::replacement);
    if (cache == 0) return 0;
    Block f(fetch_block::key, 128);
    f[fetch_block::entry] = cache;
    f[fetch_block::check] = kw(cache + table_entry::key);
    f[fetch_block::key_length] = key_length + txn::tag::key_bytes;
    f[fetch_block::record_bytes] = record_length + txn::tag::bytes;
    std::int32_t n = 0;
    for (std::int32_t mode = fetch_mode::at_or_after;; mode = fetch_mode::next, ++n) {
      f[fetch_block::mode] = mode;
      dkfet1(f.data());
      if (f[fetch_block::mode] != 0) return n;
    }
  }

  // Applies a record to the base table.
  std::int32_t apply_insert(const Bytes& record) {
    Block b(change_block::record, record_length);
    b[change_block::entry] = base_;
    b[change_block::check] = base_check();
    b[change_block::record_length] = record_length;
    b.set_bytes(record);
    dkins1(b.data());
    return b[change_block::mode];
  }

  std::int32_t base_ = 0;
  std::int32_t write_set_ = 0;
};

}  // namespace tavik::kernel::testing
