// Test support of row reading and row changes: a session of the engine fixture with its
// transactions begun and ended through the layer's brackets, tables opened through the
// layer, rows of a 4-byte key and a 4-byte value (both big-endian), and scans through the merged
// reads with a touched-table entry of the test thread.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/engine_fixture.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_reading.h"
#include "kernel/dkbtrs/table_handle.h"

namespace tavik::testing {

// A row: key and the value words after it.
struct Row {
  std::int32_t key = 0;
  std::int32_t value = 0;
  bool operator==(const Row&) const = default;
};

class RowTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    usr_ = new_session();
    s_ = trv(usr_);
    s_[exec::usr::sqldb_did] = s_[exec::usr::transdb_did];
  }
  void TearDown() override {
    if (s_ != nullptr) sessions_.push_back(s_);
    for (std::int32_t* s : sessions_) {
      while (s[exec::usr::tp] != 0) {
        s[exec::usr::trv_cond] = 3;
        duetp1(s);
      }
    }
    EngineTest::TearDown();
  }

  // --- Transactions through the brackets ---------------------------------------------------------

  void begin(std::int32_t* session = nullptr) {
    std::int32_t* s = session != nullptr ? session : s_;
    s[exec::usr::trv_cond] = 80;
    dubtr1(s);
    ASSERT_EQ(s[exec::usr::trv_cond], 0);
    ++s[exec::usr::cursor_order_number];
  }
  // A new statement: its changes are seen by the statements after it.
  void statement() { ++s_[exec::usr::cursor_order_number]; }
  std::int32_t* tp() const { return &word(s_[exec::usr::tp], 0); }
  // Ends the transaction (commit, or rollback with 1), the bank listed as changed when
  // `changed`; the kernel's answer.
  std::int32_t end(std::int32_t kind = 0, bool changed = true, std::int32_t* session = nullptr) {
    std::int32_t* s = session != nullptr ? session : s_;
    if (changed && s[exec::usr::trs] == 0) {
      const std::int32_t trs = alloc(exec::trs::words);
      const std::int32_t dcb = exec::rowlayer::find_dcb(kernel::testing::bank);
      // The test kernel has no LOGDB: the bank's changes are not logged.
      word(dcb, exec::dcb::trans_mode) = 2;
      word(trs, exec::trs::dcb) = dcb;
      word(trs, exec::trs::status) = 3;
      s[exec::usr::trs] = trs;
    }
    dudtr1_c(s, 1, nullptr, 0);
    EXPECT_EQ(s[exec::usr::trv_cond], 0);
    s[exec::usr::trv_cond] = kind;
    dutra1(s);
    const std::int32_t answer = s[exec::usr::trv_cond];
    s[exec::usr::trv_cond] = 3;
    duetp1(s);
    return answer;
  }
  // A second session of the test.
  std::int32_t* other_session() {
    std::int32_t* s = trv(new_session());
    s[exec::usr::sqldb_did] = s[exec::usr::transdb_did];
    sessions_.push_back(s);
    return s;
  }

  // --- Tables --------------------------------------------------------------------------------

  TableAccess open_table(std::int32_t tname, std::int32_t mode = 3) {
    TableAccess a = access(tname, mode);
    EXPECT_EQ(open(a), 0);
    a.tda[exec::tda::row_buffer_words] = exec::tda::row_buffer_size(a.tda[exec::tda::record_length]);
    return a;
  }
  // A table of `rows` (each the record's bytes) with key and record lengths `key` and
  // `length`, defined, filled and committed, then opened again with access mode `mode`.
  TableAccess committed_table(std::int32_t tname, std::int32_t key, std::int32_t length,
                              const std::vector<std::vector<std::uint8_t>>& rows, std::int32_t mode = 3) {
    TableSpec spec(tname);
    spec.keylen = key;
    spec.reclen = length;
    define_table(spec);
    begin();
    TableAccess a = open_table(tname);
    for (const auto& r : rows) {
      std::memcpy(exec::rowlayer::row_of(a.t()), r.data(), r.size());
      duins1_c(a.t(), s_, 1);
      EXPECT_EQ(a.tda[exec::tda::status], 0);
    }
    EXPECT_EQ(end(), 0);
    if (mode != 3) {
      EXPECT_EQ(close(a), 0);
      a = open_table(tname, mode);
    }
    return a;
  }
  // An index-typed access area over ICB `icb` of an open table.
  static std::vector<std::int32_t> index_access(TableAccess& base, std::int32_t icb) {
    const std::int32_t reclen = word(icb, exec::icb::reclen);
    std::vector<std::int32_t> x(static_cast<std::size_t>(exec::tda::key_area + reclen / 4 + 16), 0);
    x[exec::tda::base_tname] = base.tda[exec::tda::handle_second];
    x[exec::tda::control_record] = icb;
    x[exec::tda::transaction_flag] = base.tda[exec::tda::transaction_flag];
    for (std::int32_t k = 0; k < 6; ++k) x[static_cast<std::size_t>(exec::tda::lid + k)] = word(icb, exec::icb::lid + k);
    x[exec::tda::row_buffer_words] = exec::tda::row_buffer_size(reclen);
    return x;
  }
  // The first ICB of an open table.
  static std::int32_t first_icb(TableAccess& a) { return word(a.tda[exec::tda::control_record], exec::tcb::icb); }

  // The entry of the test thread's touched-table list under `key`.
  std::int32_t entry(std::int32_t key) {
    std::vector<std::int32_t> scratch(exec::tda::key_area + 4, 0);
    std::int32_t e = 0;
    dustc1_c(scratch.data(), key, exec::rowlayer::current_thread_record(), &e);
    EXPECT_NE(e, 0);
    return e;
  }

  // --- Rows -----------------------------------------------------------------------------------

  static void put_key(std::uint8_t* at, std::int32_t key) {
    const auto u = static_cast<std::uint32_t>(key);
    const std::array<std::uint8_t, 4> b{static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
                                        static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
    std::memcpy(at, b.data(), b.size());
  }
  static std::int32_t get_key(const std::uint8_t* at) {
    return static_cast<std::int32_t>((std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
                                     (std::uint32_t{at[2]} << 8) | at[3]);
  }
  static void set_row(TableAccess& a, Row r) {
    put_key(exec::rowlayer::row_of(a.t()), r.key);
    put_key(exec::rowlayer::row_of(a.t()) + 4, r.value);
  }
  static Row row(std::int32_t* t) {
    Row r;
    r.key = get_key(exec::rowlayer::row_of(t));
    r.value = get_key(exec::rowlayer::row_of(t) + 4);
    return r;
  }
  std::int32_t insert(TableAccess& a, Row r, std::int32_t* session = nullptr) {
    set_row(a, r);
    duins1_c(a.t(), session != nullptr ? session : s_, 1);
    return a.tda[exec::tda::status];
  }
  // Deletes by key with the value 0 in the row buffer, where the executor's DEL has the
  // current row of a get: readers that see the delete undone (a held cursor, a transaction
  // that began before its commit) see that image.
  std::int32_t erase(TableAccess& a, std::int32_t key) {
    set_row(a, {key, 0});
    dudel1_c(a.t(), s_, 1);
    return a.tda[exec::tda::status];
  }

  // Every row a scan delivers from the start, forward or backward; stops at an error,
  // which goes into `status`.
  std::vector<Row> scan(TableAccess& a, bool forward, std::int32_t* status = nullptr) {
    const std::int32_t e = entry(7);
    std::int32_t* t = a.t();
    std::memset(exec::rowlayer::row_of(t), forward ? 0 : 0xFF, static_cast<std::size_t>(t[exec::tda::key_length]));
    t[exec::tda::get_function] = forward ? 1 : 2;
    t[exec::tda::status] = 1;
    std::vector<Row> rows;
    for (int guard = 0; guard < 1000; ++guard) {
      forward ? dugnr1_c(t, s_, e) : dugpr1_c(t, s_, e);
      if (t[exec::tda::status] != 0) break;
      rows.push_back(row(t));
    }
    if (status != nullptr) *status = t[exec::tda::status];
    return rows;
  }

  // The records of a B-tree as the kernel holds them (its identification LID..RECLEN at
  // `id`: a TDA's word 21, an ICB's word 13), in key order, by their first two words.
  static std::vector<Row> btree_rows(const std::int32_t* id) {
    namespace fb = kernel::fetch_block;
    std::vector<std::int32_t> f(static_cast<std::size_t>(fb::key + (std::max(id[4], id[5]) + 3) / 4 + 1), 0);
    f[fb::entry] = id[2];
    f[fb::check] = id[3];
    f[fb::key_length] = id[4];
    f[fb::record_bytes] = id[5];
    std::vector<Row> rows;
    for (std::int32_t mode = kernel::fetch_mode::at_or_after;; mode = kernel::fetch_mode::next) {
      f[fb::mode] = mode;
      dkfet1(f.data());
      if (f[fb::mode] != 0) break;
      const auto* b = reinterpret_cast<const std::uint8_t*>(f.data() + fb::key);
      rows.push_back({get_key(b), get_key(b + 4)});
    }
    return rows;
  }

  // The committed rows of an open table, read in a transaction of another session.
  std::vector<Row> committed(TableAccess& a) {
    std::int32_t* other = other_session();
    begin(other);
    std::swap(s_, other);
    std::vector<Row> rows = scan(a, true);
    std::swap(s_, other);
    other[exec::usr::trv_cond] = 1;
    dutra1(other);
    return rows;
  }

  std::int32_t usr_ = 0;
  std::int32_t* s_ = nullptr;
  std::vector<std::int32_t*> sessions_;
};

}  // namespace tavik::testing
