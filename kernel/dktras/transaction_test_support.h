// Test support of transactions: a kernel area with TRANSDB (its commit set) and a user
// databank with one B-tree table of accounts opened through the kernel's own routines,
// and a small writer of write sets and read sets that uses the write-set layout: changes
// appended to the write set and recorded in the table's cache, reads recorded in the read
// set, and the end record with the databank list.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkdbfs/databank_open.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkhmrs/kernel_test_support.h"
#include "kernel/dkmbp0/kernel_area.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dksizs/kernel_sizing.h"
#include "kernel/dktcas/transaction_layout.h"
#include "kernel/dktras/table_calls_test_support.h"
#include "kernel/dktras/transactions.h"
#include "kernel/dktras/write_set_layout.h"
#include "runtime/files/io_faults.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/pool/sql_pool_test_support.h"

namespace tavik::kernel::testing {

inline constexpr std::int32_t bank = 5;        // the user databank's identifier
inline constexpr std::int32_t accounts = 500;  // its table: 4-byte key, 8-byte record
inline constexpr std::int32_t key_bytes = 4;
inline constexpr std::int32_t record_bytes = 8;  // the key, then a 32-bit balance
inline constexpr std::int32_t record_words = record_bytes / 4;

// The ENQ/DEQ area of the process: registered at first use, slots handed out for good (a
// slot is never given back, so a repeated run of the thread tests needs many). Other
// fixtures may register an area of their own meanwhile (the booted SQL pool, a test's
// private area) and unregister it at their end; a thread that finds itself without a slot
// then, and is refused a free one, registers this area again with every slot free.
class EnqSlots {
 public:
  static constexpr std::int32_t slots = 4096;
  static EnqSlots& instance() {
    static EnqSlots area;
    return area;
  }
  // Attaches the calling thread to a slot of its own (once per registration).
  void attach() {
    if (enqdeqix() != 0) return;
    std::lock_guard guard(mutex_);
    if (next_ > slots) return;  // used up
    if (enqdeq_attach(nullptr, next_) != 0) {
      // A free slot refused: the registered area, if any, is not this one.
      if (enqdeq_init(memory_.data(), slots, nullptr, nullptr, 0) != 0) return;
      next_ = 1;
      if (enqdeq_attach(nullptr, next_) != 0) return;
    }
    ++next_;
  }

 private:
  EnqSlots() : memory_((enqdeq_size(slots) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)) {
    enqdeq_init(memory_.data(), slots, nullptr, nullptr, 0);
  }
  std::vector<std::max_align_t> memory_;
  std::mutex mutex_;
  std::int32_t next_ = 1;
};

// One transaction as the row access layer would run it: its state entry and its write
// set and read set (anonymous sequential tables in TRANSDB).
struct Txn {
  std::int32_t tss = 0;
  std::int32_t number = 0;
  std::int32_t write_set = 0;
  std::int32_t read_set = 0;
  std::int32_t statement = 1;
  std::int32_t changes = 0;
  std::int32_t end_tss = 0;  // the end block's TSS word after the end (0: released or handed over)
};

class TransactionTest : public KernelLogTest {
 protected:
  void SetUp() override {
    begin_file_writes(stop_drops_unsynced_writes_);
    KernelLogTest::SetUp();
    if (build_ == build_multi_user) EnqSlots::instance().attach();
    saved_pool_ = dbdyn2;
    dbdyn2 = sql_pool_.p();
    lay_out_area();
    kw(area::system_stamp) = 4711;
    char folder[] = "/tmp/tavik-txn-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    ASSERT_EQ(create_databank("TRANS", databank_id::transdb, 200), 0);
    ASSERT_EQ(create_table(databank_id::transdb, 51, ws::commit_set_table_id, 0, 0), 0);
    ASSERT_EQ(close_databank(databank_id::transdb), 0);
    ASSERT_EQ(open_databank("TRANS", databank_id::transdb), 0);
    ASSERT_EQ(create_databank("BANK", bank, 200), 0);
    ASSERT_GT(base_ = create_table(bank, 11, accounts, key_bytes, record_bytes), 0);
    ASSERT_GT(kw(area_sysdb::commit_set_table), 0);
  }
  void TearDown() override {
    if (dkshr1 != nullptr) {
      kw(area_sysdb::registry_table) = 0;
      for (const std::int32_t id : {bank, static_cast<std::int32_t>(databank_id::transdb)})
        close_databank(id);
    }
    release_kernel_area();
    std::filesystem::remove_all(folder_);
    dbdyn2 = saved_pool_;
    end_file_writes(stop_drops_unsynced_writes_);
    KernelLogTest::TearDown();
  }

  // Set before SetUp by a fixture that stops the engine as a machine stop would: the
  // databank files sync their writes, and what went to them unforced since their last sync
  // can be dropped at the stop (drop_unsynced_writes), so that a page that reached the
  // file ahead of the sync that should have made it durable shows as lost.
  bool stop_drops_unsynced_writes_ = false;

  std::int32_t build_ = build_single_user;
  std::int32_t transactions_ = 10;  // state entries of the multi-user build

  // --- Databanks and tables ------------------------------------------------------------------

  void lay_out_area() {
    const bool multi = build_ == build_multi_user;
    std::array<std::int32_t, 4> figures{0, multi ? transactions_ : 0, 20, 100};
    const std::array<std::int32_t, 3> pages{256, 16, 0};
    const std::array<std::int32_t, 4> threads{1, multi ? 1 : 0, 0, 1};
    std::array<std::int32_t, 2> status{};
    size_kernel_area(status.data(), figures.data(), pages.data(), threads.data(), build_);
    ASSERT_EQ(status[0], 0);
    dkmbp0_c(status.data(), figures[start_figures::size_out], figures[start_figures::databanks],
             figures[start_figures::tables], pages.data());
    ASSERT_EQ(status[0], 0);
    ASSERT_EQ(lay_out_kernel_area(build_, "TXN", figures[start_figures::transactions]), 0);
  }

  std::array<std::int32_t, open_request::words> request(std::int32_t mode, const std::string& file,
                                                        std::int32_t id, std::int32_t pages) const {
    std::array<std::int32_t, open_request::words> r{};
    r[open_request::mode] = mode;
    r[open_request::pages] = pages;
    r[open_request::id] = id;
    r[open_request::sequence] = -1;
    const std::string name = folder_ + "/" + file;
    std::memcpy(&r[open_request::file_name], name.data(), name.size());
    std::memcpy(&r[open_request::databank_name], file.data(), file.size());
    return r;
  }
  std::int32_t create_databank(const std::string& file, std::int32_t id, std::int32_t pages) {
    auto r = request(-2, file, id, pages);
    dkcrd1(r.data());
    return r[open_request::mode];
  }
  std::int32_t open_databank(const std::string& file, std::int32_t id) {
    auto r = request(1, file, id, 0);
    dkopd1(r.data());
    return r[open_request::mode];
  }
  static std::int32_t close_databank(std::int32_t id) { return testing::close_databank(id); }
  // Creates a table, left open: its entry (or the create's negative status; 0 for the
  // commit set, which is closed again).
  static std::int32_t create_table(std::int32_t id, std::int32_t type_status, std::int32_t table,
                                   std::int32_t key_length, std::int32_t record_length) {
    const TableCall c = testing::create_table(id, type_status, table, key_length, record_length);
    if (c.status != 0) return c.status;
    return table == ws::commit_set_table_id ? 0 : c.entry;
  }
  // An anonymous sequential table (in TRANSDB unless told) for a write set or read set;
  // the row access layer makes them of status 3, dropped at the next open.
  std::int32_t queue_table(std::int32_t databank = databank_id::transdb,
                           std::int32_t status = tdr::status_normal) {
    const std::int32_t id = next_queue_id_.fetch_add(1);
    EXPECT_EQ(create_table(databank, seq::table_type * 10 + status, id, 0, 0) > 0, true);
    const TableCall o = open_table(1, databank, open_anonymous, id);
    EXPECT_EQ(o.status, 0);
    return o.entry;
  }

  // --- Transactions --------------------------------------------------------------------------

  // Begins a transaction (reusing the queues of `t` when it has them): 0 or the status.
  std::int32_t begin(Txn& t, std::int32_t mode = 0) {
    std::array<std::int32_t, ws::begin_block::words> b{};
    b[ws::begin_block::mode] = mode;
    dkbtr1(b.data());
    t.tss = b[ws::begin_block::tss];
    t.number = b[ws::begin_block::transaction];
    t.statement = 1;
    t.changes = 0;
    if (t.write_set == 0) t.write_set = queue_table();
    if (t.read_set == 0) t.read_set = queue_table();
    empty_queue(t.write_set);
    empty_queue(t.read_set);
    return b[ws::begin_block::mode];
  }
  static void empty_queue(std::int32_t entry) {
    std::vector<std::int32_t> b(seq::block::data, 0);
    b[seq::block::mode] = 1;
    b[seq::block::entry] = entry;
    b[seq::block::check] = kw(entry + table_entry::key);
    dkdrs1(b.data());
  }
  // Appends `words` to a queue table: the append's end position.
  static std::array<std::int32_t, 2> append(std::int32_t entry, const std::vector<std::int32_t>& words) {
    const Appended a = append_record(entry, words);
    EXPECT_EQ(a.status, 0);
    return {a.page, a.position};
  }

  static std::vector<std::uint8_t> key_of(std::int32_t account) {
    const auto u = static_cast<std::uint32_t>(account);
    return {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
  }
  // A write-set record of `code` for the account's row holding `balance`.
  std::vector<std::int32_t> change_record(const Txn& t, std::int32_t code, std::int32_t account,
                                          std::int32_t balance) const {
    std::vector<std::int32_t> r(static_cast<std::size_t>(ws::record::key + record_words), 0);
    r[ws::record::code] = code;
    r[ws::record::transaction] = t.number;
    r[ws::record::databank_id] = bank;
    r[ws::record::entry] = base_;
    r[ws::record::check] = accounts;
    r[ws::record::key_length] = key_bytes;
    r[ws::record::record_length] = record_bytes;
    r[ws::record::committed_length] = record_bytes;
    r[ws::record::statement] = t.statement;
    const auto key = key_of(account);
    std::memcpy(&r[ws::record::key], key.data(), key.size());
    r[ws::record::key + 1] = balance;
    return r;
  }
  // Records a change: appended to the write set and entered into the cache. 0 or a status.
  std::int32_t change(Txn& t, std::int32_t code, std::int32_t account, std::int32_t balance) {
    auto r = change_record(t, code, account, balance);
    const auto end = append(t.write_set, r);
    std::vector<std::int32_t> block(static_cast<std::size_t>(txn::cache_block::record) + r.size(), 0);
    std::copy(r.begin(), r.end(), block.begin() + txn::cache_block::record);
    block[txn::cache_block::position] = end[0];
    block[txn::cache_block::position + 1] = end[1];
    block[txn::cache_block::tss] = t.tss;
    dkint1(block.data());
    ++t.changes;
    ++t.statement;
    return block[txn::cache_block::mode];
  }
  // Records a read of the account's key in the read set.
  void note_read(Txn& t, std::int32_t account, std::int32_t code = ws::read_code::by_key_only) {
    auto r = change_record(t, code, account, 0);
    r.resize(static_cast<std::size_t>(ws::record::key + 1));
    append(t.read_set, r);
  }
  // The account's balance as the transaction sees it (the cache merged over the table);
  // -1 when there is no row. Notes the read in the read set.
  std::int32_t read(Txn& t, std::int32_t account) {
    note_read(t, account);
    auto r = change_record(t, 0, account, 0);
    std::vector<std::int32_t> block(static_cast<std::size_t>(txn::cache_block::record) + r.size() + 8, 0);
    std::copy(r.begin(), r.end(), block.begin() + txn::cache_block::record);
    block[txn::cache_block::tss] = t.tss;
    block[txn::cache_block::mode] = txn::read_mode::next_key;
    block[txn::cache_block::statement] = t.statement;
    dkfnt1(block.data());
    const std::int32_t status = block[txn::cache_block::mode];
    if (status == txn::read_status::image) return block[txn::cache_block::key + 1];
    if (status == txn::read_status::deleted) return -1;
    EXPECT_EQ(status, txn::read_status::nothing);
    return committed(account);
  }
  // Opens the bank's accounts table again with open mode `mode`, its entry in base_.
  void reopen_accounts(std::int32_t mode) {
    const TableCall o = open_table(mode, bank, 1, accounts, key_bytes, record_bytes);
    ASSERT_EQ(o.status, 0);
    base_ = o.entry;
  }
  // The account's balance in the committed table; -1 when there is no row.
  std::int32_t committed(std::int32_t account) const { return balance_in(base_, account); }
  // The account's balance in the copy of the table at entry `entry`; -1 when none.
  static std::int32_t balance_in(std::int32_t entry, std::int32_t account) {
    std::array<std::int32_t, fetch_block::key + record_words + 4> f{};
    f[fetch_block::mode] = fetch_mode::equal;
    f[fetch_block::entry] = entry;
    f[fetch_block::check] = accounts;
    f[fetch_block::key_length] = key_bytes;
    f[fetch_block::record_bytes] = record_bytes;
    const auto key = key_of(account);
    std::memcpy(&f[fetch_block::key], key.data(), key.size());
    dkfet1(f.data());
    if (f[fetch_block::mode] != 0) return -1;
    return f[fetch_block::key + 1];
  }
  // Ends the transaction with `kind` at isolation level `isolation`: appends the end record
  // (the bank changed when the transaction made changes, else read) and calls dketr1. The
  // status.
  std::int32_t end(Txn& t, std::int32_t kind = ws::end_commit,
                   std::int32_t transaction_kind = ws::ordinary_kind, std::int32_t isolation = 0) {
    const bool logged = logged_bank_ && t.changes > 0;
    const auto r = end_record(t.number, transaction_kind, kw(base_ + table_entry::databank), bank, t.changes > 0,
                              logged);
    return end_with(t, r, kind, isolation);
  }
  // Ends `t` with `kind` at isolation level `isolation` and `record` as the last record of
  // its write set: the status.
  static std::int32_t end_with(Txn& t, const std::vector<std::int32_t>& record,
                               std::int32_t kind = ws::end_commit, std::int32_t isolation = 0) {
    append(t.write_set, record);
    std::array<std::int32_t, ws::end_block::words> b{};
    b[ws::end_block::kind] = kind;
    b[ws::end_block::write_set] = t.write_set;
    b[ws::end_block::read_set] = t.read_set;
    b[ws::end_block::tss] = t.tss;
    b[ws::end_block::isolation] = isolation;
    dketr1(b.data());
    t.end_tss = b[ws::end_block::tss];
    return b[ws::end_block::kind];
  }

  std::int32_t base_ = 0;
  // The bank is logged: end records flag it so and list LOGDB as changed, as the row
  // access layer writes them.
  bool logged_bank_ = false;

 private:
  std::string folder_;
  std::int32_t* saved_pool_ = nullptr;
  tavik::testing::Pool sql_pool_{1 << 18};
  std::atomic<std::int32_t> next_queue_id_{1000};
};

}  // namespace tavik::kernel::testing
