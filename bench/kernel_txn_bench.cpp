// Transaction speed, single-user build:
// (a), (b) commits of single-row insert transactions, each committed on its own, beside
//     SQLite and the file system's limit (see the section below (c));
// (c) 1,000,000 reads of keys through the transaction cache while a transaction holds
//     10,000 pending updates, beside the same reads of the committed B-tree alone; the
//     table holds 100,000 records with 4-byte keys and 100 bytes of data on 2K pages, the
//     reads go in a random order and are made by the updating transaction itself (a
//     later statement), so a tenth of them find its own new image in the cache and the
//     rest fall through to the committed record. Target: within 1.5 times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/kernel_bench_support.h"
#include "bench/ratio_table.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/databank_open.h"
#include "kernel/dkenvs/kernel_start.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/pool_fixture.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dktcas/transaction_layout.h"
#include "kernel/dktras/transactions.h"

namespace {

using namespace tavik::bench;
using namespace tavik::kernel;

// ==========================================================================================
// (c) Reads through the transaction cache.
// ==========================================================================================

constexpr std::int32_t records = 100000;
constexpr std::int32_t pending = 10000;
constexpr std::int32_t reads = 1000000;
constexpr std::int32_t key_bytes = 4;
constexpr std::int32_t record_bytes = 104;
constexpr std::int32_t page_bytes = 2048;
constexpr std::int32_t cache_pages = 30000;  // 2K pages: table and cache stay buffered
constexpr std::int32_t bank_id = databank_id::first_user;
constexpr std::int32_t table_id = 500;

void fill_value(std::uint8_t* value, std::int32_t key, std::int32_t version) {
  for (std::int32_t i = 0; i < record_bytes - key_bytes; ++i) value[i] = static_cast<std::uint8_t>(key + version + i);
}

// A single-user kernel area, one databank (which also holds the caches), a table of
// `records` records and one transaction with `pending` updates in the table's cache.
class CacheKernel {
 public:
  CacheKernel() : area_(fixture::PoolSizes{cache_pages, 16, 0, 40, 400}, build_single_user, "TXNBENCH") {
    if (!area_.ok()) std::abort();
    entry_ = create_bank_with_table(folder_, bank_id, table_id, key_bytes, record_bytes, page_bytes);
    kw(area::sqldb_entry) = kw(entry_ + table_entry::databank);

    std::array<std::int32_t, change_block::record + record_bytes / 4 + 1> change{};
    change[change_block::entry] = entry_;
    change[change_block::check] = table_id;
    change[change_block::record_length] = record_bytes;
    for (std::int32_t k = 0; k < records; ++k) {
      set_key(bytes(change.data(), change_block::record), k);
      fill_value(bytes(change.data(), change_block::record) + key_bytes, k, 0);
      change[change_block::mode] = change_mode::plain;
      dkins1(change.data());
      check(change[change_block::mode] == 0, "insert", change[change_block::mode]);
    }

    std::array<std::int32_t, ws::begin_block::words> begin{};
    dkbtr1(begin.data());
    check(begin[ws::begin_block::mode] == 0, "begin", begin[ws::begin_block::mode]);
    tss_ = begin[ws::begin_block::tss];
    cache_[txn::cache_block::tss] = tss_;
    cache_[txn::cache_block::entry] = entry_;
    cache_[txn::cache_block::check] = table_id;
    cache_[txn::cache_block::key_length] = key_bytes;
    cache_[txn::cache_block::record_length] = record_bytes;
    // Every tenth key updated by statement 1: the new image, then the old one.
    cache_[txn::cache_block::statement] = 1;
    for (std::int32_t i = 0; i < pending; ++i) {
      const std::int32_t k = i * (records / pending);
      for (const std::int32_t operation : {txn::op::update, txn::op::old_image}) {
        set_key(bytes(cache_.data(), txn::cache_block::key), k);
        fill_value(bytes(cache_.data(), txn::cache_block::key) + key_bytes, k, operation == txn::op::update ? 1 : 0);
        cache_[txn::cache_block::mode] = operation;
        dkint1(cache_.data());
        check(cache_[txn::cache_block::mode] == 0, "cache entry", cache_[txn::cache_block::mode]);
      }
    }
    cache_[txn::cache_block::statement] = 2;
    fetch_[fetch_block::entry] = entry_;
    fetch_[fetch_block::check] = table_id;
    fetch_[fetch_block::key_length] = key_bytes;
    fetch_[fetch_block::record_bytes] = record_bytes;
  }
  ~CacheKernel() { dkend1(); }
  CacheKernel(const CacheKernel&) = delete;
  CacheKernel& operator=(const CacheKernel&) = delete;

  // The committed record of a key: its first value byte.
  std::uint8_t committed(std::int32_t key) {
    set_key(bytes(fetch_.data(), fetch_block::key), key);
    fetch_[fetch_block::mode] = fetch_mode::equal;
    dkfet1(fetch_.data());
    check(fetch_[fetch_block::mode] == 0, "fetch", fetch_[fetch_block::mode]);
    return bytes(fetch_.data(), fetch_block::key)[key_bytes];
  }
  // The record of a key as the transaction sees it: the committed record merged with
  // the cache, as the row access layer reads.
  std::uint8_t merged(std::int32_t key) {
    const std::uint8_t base = committed(key);
    set_key(bytes(cache_.data(), txn::cache_block::key), key);
    cache_[txn::cache_block::mode] = txn::read_mode::next_key;
    dkfnt1(cache_.data());
    const std::int32_t status = cache_[txn::cache_block::mode];
    check(status == txn::read_status::image || status == txn::read_status::nothing, "cache read", status);
    return status == txn::read_status::image ? bytes(cache_.data(), txn::cache_block::key)[key_bytes] : base;
  }

 private:
  BoostIo boost_io_;
  Folder folder_{"txn-bench"};
  fixture::PoolArea area_;
  std::int32_t entry_ = 0;
  std::int32_t tss_ = 0;
  std::array<std::int32_t, fetch_block::key + record_bytes / 4 + 1> fetch_{};
  std::array<std::int32_t, txn::cache_block::key + record_bytes / 4 + 2> cache_{};
};

std::vector<std::int32_t> read_order() {
  std::vector<std::int32_t> order(reads);
  std::mt19937 random(20260102);
  std::uniform_int_distribution<std::int32_t> key(0, records - 1);
  for (auto& k : order) k = key(random);
  return order;
}

void CacheRead_merged(benchmark::State& state) {
  CacheKernel kernel;
  const auto order = read_order();
  std::int32_t changed = 0;
  for (auto _ : state) {
    for (const std::int32_t k : order) changed += kernel.merged(k) != static_cast<std::uint8_t>(k);
  }
  // The updated keys read their new image: (key + 1) as the first value byte.
  if (changed == 0) std::abort();
  state.SetItemsProcessed(state.iterations() * reads);
}

void CacheRead_committed(benchmark::State& state) {
  CacheKernel kernel;
  const auto order = read_order();
  for (auto _ : state) {
    for (const std::int32_t k : order) benchmark::DoNotOptimize(kernel.committed(k));
  }
  state.SetItemsProcessed(state.iterations() * reads);
}

// ==========================================================================================
// (a), (b): commits of single-row insert transactions, each committed on its own, beside
// SQLite in WAL mode and the file system's limit (one 2K page written and synced). (a)
// with synchronous writes (SQLite synchronous=FULL); (b) with TAVIK_BOOSTIO, databank
// files opened without them (SQLite synchronous=OFF). The kernel runs as a system does:
// TRANSDB holds the commit set, LOGDB is open (commits are applied in batches), the
// write set and the caches live in SQLDB, the work databank; the insert goes to a table
// of 4-byte keys and 100 bytes of data on 2K pages. Targets of (a): at least SQLite's
// rate, and within 3 times the file system's limit.
// ==========================================================================================

constexpr std::int32_t sync_commits = 300;
constexpr std::int32_t boost_commits = 5000;
constexpr std::int32_t commit_value_bytes = 100;
constexpr std::int32_t commit_record_bytes = 4 + commit_value_bytes;
constexpr std::int32_t commit_table = 501;
constexpr std::int32_t write_set_table = 900;

void set_boost(bool boost) {
  if (boost) {
    setenv("TAVIK_BOOSTIO", "1", 1);
  } else {
    unsetenv("TAVIK_BOOSTIO");
  }
}

class CommitKernel {
 public:
  explicit CommitKernel(bool boost)
      : boost_(boost), area_(fixture::PoolSizes{4000, 64, 0, 40, 400}, build_single_user, "TXNCOMMIT") {
    if (!area_.ok()) std::abort();
    kw(area::system_stamp) = 1;
    system_databank(databank_id::transdb, "TRANS", 5, ws::commit_set_table_id);
    system_databank(databank_id::logdb, "LOG", 5, 8);
    system_databank(databank_id::sqldb, "WORK", 0, 0, databank_kind::work);
    check(create_databank(bank_id, "BANK", 0) == 0, "databank create", 0);
    table_ = create_table(bank_id, 11, commit_table, key_bytes, commit_record_bytes);
    write_set_ = queue(write_set_table);
    read_set_ = queue(write_set_table + 1);
    record_.assign(static_cast<std::size_t>(seq::block::data + ws::record::key + commit_record_bytes / 4 + 1),
                   0);
    cache_.assign(static_cast<std::size_t>(txn::cache_block::key + commit_record_bytes / 4 + 1), 0);
  }
  ~CommitKernel() {
    dkend1();
    set_boost(false);
  }
  CommitKernel(const CommitKernel&) = delete;
  CommitKernel& operator=(const CommitKernel&) = delete;

  // One transaction that inserts the row of `key`, committed: as the row access layer
  // runs it (begin, write set and cache, end record, end).
  void insert(std::int32_t key) {
    std::array<std::int32_t, ws::begin_block::words> begin{};
    dkbtr1(begin.data());
    check(begin[ws::begin_block::mode] == 0, "begin", begin[ws::begin_block::mode]);
    const std::int32_t tss = begin[ws::begin_block::tss];
    empty(write_set_);
    empty(read_set_);
    std::int32_t* rec = record_.data() + seq::block::data;
    std::fill(record_.begin(), record_.end(), 0);
    rec[ws::record::code] = ws::code::insert;
    rec[ws::record::transaction] = begin[ws::begin_block::transaction];
    rec[ws::record::databank_id] = bank_id;
    rec[ws::record::entry] = table_;
    rec[ws::record::check] = commit_table;
    rec[ws::record::key_length] = key_bytes;
    rec[ws::record::record_length] = commit_record_bytes;
    rec[ws::record::committed_length] = commit_record_bytes;
    rec[ws::record::statement] = 1;
    set_key(bytes(rec, ws::record::key), key);
    fill_value(bytes(rec, ws::record::key) + key_bytes, key, 0);
    const std::int32_t words = ws::record::key + commit_record_bytes / 4;
    append(write_set_, words);
    std::copy_n(rec, words, cache_.begin() + txn::cache_block::record);
    cache_[txn::cache_block::position] = record_[seq::block::page];
    cache_[txn::cache_block::position + 1] = record_[seq::block::position];
    cache_[txn::cache_block::tss] = tss;
    dkint1(cache_.data());
    check(cache_[txn::cache_block::mode] == 0, "cache entry", cache_[txn::cache_block::mode]);
    std::fill(record_.begin(), record_.end(), 0);
    rec[ws::record::code] = ws::code::end;
    rec[ws::end_record::xa_value] = 1;
    rec[ws::end_record::databanks + ws::databank_item::entry] = kw(table_ + table_entry::databank);
    rec[ws::end_record::databanks + ws::databank_item::id] = bank_id;
    rec[ws::end_record::databanks + ws::databank_item::access] = ws::access_changed;
    rec[ws::end_record::databanks + ws::databank_item::words] = -1;
    append(write_set_, ws::end_record::databanks + ws::databank_item::words + 1);
    std::array<std::int32_t, ws::end_block::words> end{};
    end[ws::end_block::write_set] = write_set_;
    end[ws::end_block::read_set] = read_set_;
    end[ws::end_block::tss] = tss;
    dketr1(end.data());
    check(end[ws::end_block::kind] == 0, "commit", end[ws::end_block::kind]);
  }

 private:
  std::int32_t create_databank(std::int32_t id, const char* file, std::int32_t kind) {
    std::array<std::int32_t, open_request::words> r{};
    r[open_request::mode] = -2;
    r[open_request::pages] = 4000;
    r[open_request::id] = id;
    r[open_request::sequence] = -1;
    r[open_request::kind] = kind;
    const std::string name = folder_.file(file);
    std::memcpy(&r[open_request::file_name], name.data(), name.size());
    dkcrd1(r.data());
    return r[open_request::mode];
  }
  void system_databank(std::int32_t id, const char* file, std::int32_t type, std::int32_t table,
                       std::int32_t kind = 0) {
    check(create_databank(id, file, kind) == 0, "databank create", id);
    if (table != 0) create_table(id, type * 10 + 1, table, 0, 0);
    std::array<std::int32_t, close_request::words> c{databank_close::at_system_end, 0, id, -1};
    dkcld1(c.data());
    std::array<std::int32_t, open_request::words> r{};
    r[open_request::mode] = 1;
    r[open_request::id] = id;
    r[open_request::sequence] = -1;
    r[open_request::kind] = kind;
    const std::string name = folder_.file(file);
    std::memcpy(&r[open_request::file_name], name.data(), name.size());
    dkopd1(r.data());
    check(r[open_request::mode] == 0, "databank open", r[open_request::mode]);
  }
  static std::int32_t create_table(std::int32_t id, std::int32_t type_status, std::int32_t table,
                                   std::int32_t key_length, std::int32_t record_length) {
    std::array<std::int32_t, create_block::words> c{};
    c[create_block::mode] = -2;
    c[create_block::databank_id] = id;
    c[create_block::type_status] = type_status;
    c[create_block::table_id] = table;
    c[create_block::key_length] = key_length;
    c[create_block::record_length] = record_length;
    // 2K pages everywhere: a commit writes its commit-set page through, up to its fill.
    c[create_block::index_page_bytes] = page_bytes;
    c[create_block::data_page_bytes] = page_bytes;
    dkcrt1(c.data());
    check(c[create_block::mode] == 0, "table create", c[create_block::mode]);
    return c[create_block::entry];
  }
  // An anonymous sequential table in SQLDB.
  static std::int32_t queue(std::int32_t table) {
    create_table(databank_id::sqldb, seq::table_type * 10 + 1, table, 0, 0);
    std::array<std::int32_t, open_block::words> o{};
    o[open_block::mode] = 1;
    o[open_block::databank_id] = databank_id::sqldb;
    o[open_block::type] = open_anonymous;
    o[open_block::table_id] = table;
    dkopt1(o.data());
    check(o[open_block::mode] == 0, "queue open", o[open_block::mode]);
    return o[open_block::entry];
  }
  void append(std::int32_t queue, std::int32_t words) {
    record_[seq::block::mode] = 0;
    record_[seq::block::entry] = queue;
    record_[seq::block::check] = kw(queue + table_entry::key);
    record_[seq::block::length] = words;
    dkaps1(record_.data());
    check(record_[seq::block::mode] == 0, "append", record_[seq::block::mode]);
  }
  static void empty(std::int32_t queue) {
    std::array<std::int32_t, seq::block::data> b{};
    b[seq::block::mode] = 1;
    b[seq::block::entry] = queue;
    b[seq::block::check] = kw(queue + table_entry::key);
    dkdrs1(b.data());
  }

  struct Boost {
    explicit Boost(bool on) { set_boost(on); }
  };
  bool boost_;
  Boost set_{boost_};
  Folder folder_{"txn-bench"};
  fixture::PoolArea area_;
  std::int32_t table_ = 0;
  std::int32_t write_set_ = 0;
  std::int32_t read_set_ = 0;
  std::vector<std::int32_t> record_;
  std::vector<std::int32_t> cache_;
};

void Commit_kernel(benchmark::State& state, bool boost, std::int32_t commits) {
  CommitKernel kernel(boost);
  std::int32_t key = 0;
  for (auto _ : state) {
    for (std::int32_t i = 0; i < commits; ++i) kernel.insert(key++);
  }
  state.SetItemsProcessed(state.iterations() * commits);
}

void Commit_sqlite(benchmark::State& state, bool sync, std::int32_t commits) {
  Folder folder{"txn-bench"};
  sqlite3* db = nullptr;
  if (sqlite3_open(folder.file("BANK.sqlite").c_str(), &db) != SQLITE_OK) std::abort();
  const char* setup = sync ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                           : "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;";
  if (sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  if (sqlite3_exec(db, "CREATE TABLE t (k INTEGER PRIMARY KEY, v BLOB)", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    std::abort();
  }
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &insert, nullptr) != SQLITE_OK) std::abort();
  std::array<std::uint8_t, commit_value_bytes> value{};
  std::int32_t key = 0;
  for (auto _ : state) {
    for (std::int32_t i = 0; i < commits; ++i) {
      fill_value(value.data(), key, 0);
      sqlite3_bind_int(insert, 1, key++);
      sqlite3_bind_blob(insert, 2, value.data(), commit_value_bytes, SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      sqlite3_reset(insert);
    }
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * commits);
}

// The file system's limit: one 2K page written and made durable, again and again.
void Commit_fsync(benchmark::State& state, std::int32_t commits) {
  Folder folder{"txn-bench"};
  const int fd = ::open(folder.file("PAGE").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  std::array<std::uint8_t, page_bytes> page{};
  for (auto _ : state) {
    for (std::int32_t i = 0; i < commits; ++i) {
      page[0] = static_cast<std::uint8_t>(i);
      if (::pwrite(fd, page.data(), page.size(), 0) != static_cast<ssize_t>(page.size())) std::abort();
      if (::fdatasync(fd) != 0) std::abort();
    }
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations() * commits);
}

BENCHMARK(CacheRead_merged)->Name("CacheRead/merged")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CacheRead_committed)->Name("CacheRead/committed")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Commit_kernel, sync, false, sync_commits)
    ->Name("Commit/sync/kernel")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Commit_sqlite, sync, true, sync_commits)
    ->Name("Commit/sync/sqlite")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Commit_fsync, sync, sync_commits)
    ->Name("Commit/sync/fsync")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Commit_kernel, boost, true, boost_commits)
    ->Name("Commit/boost/kernel")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Commit_sqlite, boost, false, boost_commits)
    ->Name("Commit/boost/sqlite")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tavik::bench::RatioReporter reporter("routine ms", "baseline ms");
  reporter.add({"(a) 300 commits, synchronous", "Commit/sync/kernel/iterations:1",
                "Commit/sync/sqlite/iterations:1", 1.0});
  reporter.add({"(a) against the fsync limit", "Commit/sync/kernel/iterations:1",
                "Commit/sync/fsync/iterations:1", 3.0});
  reporter.add({"(b) 5000 commits, TAVIK_BOOSTIO", "Commit/boost/kernel/iterations:1",
                "Commit/boost/sqlite/iterations:1", 0});
  reporter.add({"1M reads through the cache", "CacheRead/merged/iterations:1",
                "CacheRead/committed/iterations:1", 1.5});
  return tavik::bench::run_with_table(argc, argv, reporter);
}
