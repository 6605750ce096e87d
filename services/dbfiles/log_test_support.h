// Test support of the log services and the restore from the log: the engine fixture with
// LOGDB (its log and LOB directory) opened shared, DCBs held as a test needs them, log
// records of the user databank's tables of 4-byte keys and 8-byte records, and the rows of
// those tables as the kernel holds them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/engine_fixture.h"
#include "kernel/dkseqs/sequential_table.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/dbfiles/sequential_records_test_support.h"

namespace tavik::testing {

class LogTest : public EngineTest {
 protected:
  static constexpr std::int32_t lid = kernel::testing::bank;

  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    namespace df = services::dbfiles;
    ASSERT_EQ(create_databank("LOG", df::logdb, 100), 0);
    for (const df::FixedTable& t : df::logdb_tables) make_table(df::logdb, t.tname, t.type_status, t.keylen, t.reclen);
    ASSERT_EQ(close_databank(df::logdb), 0);
    auto r = request(shared, "LOG", df::logdb, 0);
    dkopd1(r.data());
    ASSERT_EQ(r[kernel::open_request::mode], 0);
    logdb_open_ = true;
    add_dcb(df::logdb, r[kernel::open_request::entry], shared);
    sys(exec::sys::logdb_did) = r[kernel::open_request::entry];
    bank_dcb_ = add_dcb(lid, kernel::kw(base_ + kernel::table_entry::databank), exclusive);
  }
  void TearDown() override {
    if (logdb_open_) {
      kernel::kw(kernel::area_sysdb::registry_table) = 0;
      close_databank(services::dbfiles::logdb);
    }
    EngineTest::TearDown();
  }

  // A DCB of databank `lid` with the kernel's control entry `did`, held with `access`.
  std::int32_t add_dcb(std::int32_t bank, std::int32_t did, std::int32_t access) {
    const std::int32_t d = alloc(exec::dcb::words);
    word(d, exec::dcb::did) = did;
    word(d, exec::dcb::lid) = bank;
    word(d, exec::dcb::access_mode) = access;
    word(d, exec::dcb::trans_mode) = 2;
    word(d, exec::dcb::refcount) = 1;
    word(d, exec::dcb::s) = 1;
    std::int32_t& head = word(sys(exec::sys::dcb_list),
                              exec::hash_list::head_of(1, exec::hash_list::bucket_of(bank, exec::dcb::list_buckets)));
    word(d, exec::dcb::next) = head;
    head = d;
    return d;
  }

  // Creates a table (closed again).
  static void make_table(std::int32_t bank, std::int32_t tname, std::int32_t type_status = 11,
                         std::int32_t keylen = 4, std::int32_t reclen = 8) {
    const std::int32_t entry = create_table(bank, type_status, tname, keylen, reclen);
    ASSERT_GT(entry, 0) << "create of table " << tname;
    ASSERT_EQ(kernel::testing::close_table(entry, tname), 0);
  }

  // --- Log records ---------------------------------------------------------------------------

  // A change record of transaction `t` on table `tname`: the row {key, value}.
  static std::vector<std::int32_t> change(std::int32_t t, std::int32_t code, std::int32_t tname, std::int32_t key,
                                          std::int32_t value = 0, std::int32_t bank = lid, std::int32_t reclen = 8) {
    std::vector<std::int32_t> r(static_cast<std::size_t>(kernel::ws::record::key + reclen / 4), 0);
    r[kernel::ws::record::code] = code;
    r[kernel::ws::record::transaction] = t;
    r[kernel::ws::record::databank_id] = bank;
    r[kernel::ws::record::table_kind] = 1;
    r[kernel::ws::record::check] = tname;
    r[kernel::ws::record::key_length] = 4;
    r[kernel::ws::record::record_length] = reclen;
    r[kernel::ws::record::committed_length] = reclen;
    const auto k = key_of(key);
    std::memcpy(&r[kernel::ws::record::key], k.data(), k.size());
    r[kernel::ws::record::key + 1] = value;
    return r;
  }
  // The end record of transaction `t`, identified by `ident` (16 characters).
  static std::vector<std::int32_t> end(std::int32_t t, const char* ident = "2026121500000000") {
    std::vector<std::int32_t> r(static_cast<std::size_t>(kernel::ws::end_record::logged_words), 0);
    r[kernel::ws::record::code] = kernel::ws::code::end;
    r[kernel::ws::record::transaction] = t;
    r[kernel::ws::end_record::outcome] = kernel::ws::outcome::committed;
    std::memcpy(&r[kernel::ws::end_record::time_stamp], ident, kernel::ws::end_record::time_stamp_bytes);
    return r;
  }
  // Appends the records to the sequential table `tname` of databank `bank`.
  static void append(std::int32_t bank, std::int32_t tname, std::initializer_list<std::vector<std::int32_t>> records) {
    const kernel::testing::TableCall o = kernel::testing::open_table(shared, bank, 5, tname);
    ASSERT_EQ(o.status, 0);
    for (const auto& r : records) ASSERT_EQ(kernel::testing::append_record(o.entry, r).status, 0);
    ASSERT_EQ(kernel::testing::close_table(o.entry, tname), 0);
  }
  static void log(std::initializer_list<std::vector<std::int32_t>> records) {
    append(services::dbfiles::logdb, services::dbfiles::log_tname, records);
  }

  // The operation codes of the log's records.
  static std::vector<std::int32_t> log_codes() {
    namespace df = services::dbfiles;
    std::vector<std::int32_t> codes;
    for (const auto& r : sequential_records(df::logdb, df::log_tname, df::sequential_open_type)) {
      codes.push_back(r[kernel::ws::record::code]);
    }
    return codes;
  }

  // --- Rows -------------------------------------------------------------------------------------

  // The keys of table `tname` of the user databank with their values, in key order.
  static std::vector<std::array<std::int32_t, 2>> rows(std::int32_t tname) {
    const kernel::testing::TableCall o = kernel::testing::open_table(shared, lid, 1, tname, 4, 8);
    EXPECT_EQ(o.status, 0);
    std::vector<std::array<std::int32_t, 2>> out;
    std::array<std::int32_t, kernel::fetch_block::key + 8> f{};
    f[kernel::fetch_block::mode] = kernel::fetch_mode::at_or_after;
    for (int guard = 0; guard < 100; ++guard) {
      f[kernel::fetch_block::entry] = o.entry;
      f[kernel::fetch_block::check] = tname;
      f[kernel::fetch_block::key_length] = 4;
      f[kernel::fetch_block::record_bytes] = 8;
      dkfet1(f.data());
      if (f[kernel::fetch_block::mode] != 0) break;
      const auto* k = reinterpret_cast<const std::uint8_t*>(&f[kernel::fetch_block::key]);
      out.push_back({k[0] << 24 | k[1] << 16 | k[2] << 8 | k[3], f[kernel::fetch_block::key + 1]});
      f[kernel::fetch_block::mode] = kernel::fetch_mode::next;
    }
    EXPECT_EQ(kernel::testing::close_table(o.entry, tname), 0);
    return out;
  }

  static constexpr std::int32_t exclusive = 1;
  static constexpr std::int32_t shared = 3;
  std::int32_t bank_dcb_ = 0;

 private:
  bool logdb_open_ = false;
};

}  // namespace tavik::testing
