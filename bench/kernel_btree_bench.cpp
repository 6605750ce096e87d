// B-tree table speed, single-user build, beside SQLite's C API in the same run: a table
// of 1,000,000 records with 4-byte integer keys and 100 bytes of data each, on 2K pages:
// - inserts in key order and in a random order, the changed pages written at the end;
//   target: at least as fast;
// - fetches of every key in a random order; target: at least twice as fast;
// - a forward scan of the whole table; target: at least twice as fast.
// The SQLite table is (k INTEGER PRIMARY KEY, v BLOB) on 2K pages, with prepared
// statements, one transaction per run and the journal off. Both sides keep the whole
// table in their caches and write their files without synchronous writes, so what is
// measured is the work of the trees, not the disk.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/kernel_bench_support.h"
#include "bench/ratio_table.h"
#include "kernel/dkbtrs/bulk_load.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/databank_open.h"
#include "kernel/dkenvs/kernel_start.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/pool_fixture.h"

namespace {

using namespace tavik::bench;
using namespace tavik::kernel;

constexpr std::int32_t records = 1000000;
constexpr std::int32_t key_bytes = 4;
constexpr std::int32_t value_bytes = 100;
constexpr std::int32_t record_bytes = key_bytes + value_bytes;
constexpr std::int32_t page_bytes = 2048;
constexpr std::int32_t cache_pages = 150000;  // 2K pages: the whole table on either side
// Concurrently opened databanks and tables as the engine's own start configures them.
constexpr std::int32_t open_databanks = 40;
constexpr std::int32_t open_tables = 400;
constexpr std::int32_t bank_id = databank_id::first_user;
constexpr std::int32_t table_id = 500;

// Keys 0 .. records - 1 in key order, or shuffled the same way in every run.
std::vector<std::int32_t> keys(bool random) {
  std::vector<std::int32_t> k(records);
  std::iota(k.begin(), k.end(), 0);
  if (random) std::shuffle(k.begin(), k.end(), std::mt19937(20260101));
  return k;
}

void fill_value(std::uint8_t* value, std::int32_t key) {
  for (std::int32_t i = 0; i < value_bytes; ++i) value[i] = static_cast<std::uint8_t>(key + i);
}

// --- The kernel ---------------------------------------------------------------------------

// A single-user kernel area, one databank created through dkcrd1 and one table of 2K
// pages created through dkcrt1, with the blocks the changes and fetches use.
class Kernel {
 public:
  Kernel() : area_(fixture::PoolSizes{cache_pages, 16, 0, open_databanks, open_tables}, build_single_user, "BTREEBENCH") {
    if (!area_.ok()) std::abort();
    entry_ = create_bank_with_table(folder_, bank_id, table_id, key_bytes, record_bytes, page_bytes);
    change_[change_block::entry] = entry_;
    change_[change_block::check] = table_id;
    change_[change_block::record_length] = record_bytes;
    fetch_[fetch_block::entry] = entry_;
    fetch_[fetch_block::check] = table_id;
    fetch_[fetch_block::key_length] = key_bytes;
    fetch_[fetch_block::record_bytes] = record_bytes;
  }
  ~Kernel() { dkend1(); }
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  void insert(std::int32_t key) {
    auto* record = bytes(change_.data(), change_block::record);
    set_key(record, key);
    fill_value(record + key_bytes, key);
    change_[change_block::mode] = change_mode::plain;
    dkins1(change_.data());
    check(change_[change_block::mode] == 0, "insert", change_[change_block::mode]);
  }
  // Bulk-loads the records of the keys, in this order, into the empty table: sort into
  // runs, merge into the leaf chain, build the levels.
  void bulk_load(const std::vector<std::int32_t>& order) {
    std::vector<std::int32_t> load(load_block::words + record_bytes / 4 + 1);
    load[load_block::entry] = entry_;
    load[load_block::check] = table_id;
    load[load_block::key_length] = key_bytes;
    load[load_block::record_length] = record_bytes;
    auto* record = bytes(load.data(), load_block::record);
    for (const std::int32_t k : order) {
      set_key(record, k);
      fill_value(record + key_bytes, k);
      load[load_block::mode] = load_mode::add;
      dkloa1(load.data());
      check(load[load_block::mode] == 0, "bulk load", load[load_block::mode]);
    }
    load[load_block::mode] = load_mode::drain;
    dkloa1(load.data());
    check(load[load_block::mode] == 0, "bulk load drain", load[load_block::mode]);
    load[load_block::mode] = 0;
    dkmrg1(load.data());
    check(load[load_block::mode] == 0, "merge", load[load_block::mode]);
    load[load_block::mode] = build_mode::root_only;
    dkbin1(load.data());
    check(load[load_block::mode] == 0, "level build", load[load_block::mode]);
  }
  // Writes the changed pages of the databank.
  void flush() {
    std::array<std::int32_t, request::words> block{};
    block[request::databank] = databank_entry();
    const std::int32_t r = dkpag0_c(block.data(), flush_mode::databank);
    check(r == 0, "flush", r);
  }
  // The record of a key: its first value byte.
  std::uint8_t fetch(std::int32_t key) {
    set_key(bytes(fetch_.data(), fetch_block::key), key);
    fetch_[fetch_block::mode] = fetch_mode::equal;
    dkfet1(fetch_.data());
    check(fetch_[fetch_block::mode] == 0, "fetch", fetch_[fetch_block::mode]);
    return bytes(fetch_.data(), fetch_block::key)[key_bytes];
  }
  // Reads every record in key order: their count.
  std::int32_t scan() {
    set_key(bytes(fetch_.data(), fetch_block::key), 0);
    fetch_[fetch_block::mode] = fetch_mode::at_or_after;
    std::int32_t n = 0;
    for (dkfet1(fetch_.data()); fetch_[fetch_block::mode] == 0; dkfet1(fetch_.data())) {
      benchmark::DoNotOptimize(bytes(fetch_.data(), fetch_block::key)[key_bytes]);
      ++n;
      fetch_[fetch_block::mode] = fetch_mode::next;
    }
    return n;
  }

 private:
  std::int32_t databank_entry() const { return kw(entry_ + table_entry::databank); }

  // Databank files are written without synchronous writes: set before the file is opened.
  BoostIo boost_io_;
  Folder folder_{"btree-bench"};
  fixture::PoolArea area_;
  std::int32_t entry_ = 0;
  // Room for the record and what a compressed copy may add.
  std::array<std::int32_t, change_block::record + (record_bytes + compress_room) / 4 + 1> change_{};
  std::array<std::int32_t, fetch_block::key + (record_bytes + compress_room) / 4 + 1> fetch_{};
};

void Insert_kernel(benchmark::State& state, bool random) {
  const auto order = keys(random);
  for (auto _ : state) {
    state.PauseTiming();
    auto kernel = std::make_unique<Kernel>();
    state.ResumeTiming();
    for (const std::int32_t k : order) kernel->insert(k);
    kernel->flush();
    state.PauseTiming();
    kernel.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * records);
}

void Fetch_kernel(benchmark::State& state) {
  Kernel kernel;
  for (const std::int32_t k : keys(false)) kernel.insert(k);
  const auto order = keys(true);
  for (auto _ : state) {
    for (const std::int32_t k : order) benchmark::DoNotOptimize(kernel.fetch(k));
  }
  state.SetItemsProcessed(state.iterations() * records);
}

void Scan_kernel(benchmark::State& state) {
  Kernel kernel;
  for (const std::int32_t k : keys(false)) kernel.insert(k);
  for (auto _ : state) {
    if (kernel.scan() != records) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * records);
}

// --- SQLite -------------------------------------------------------------------------------

class Sqlite {
 public:
  Sqlite() {
    if (sqlite3_open(folder_.file("BANK.sqlite").c_str(), &db_) != SQLITE_OK) std::abort();
    run("PRAGMA page_size=2048");
    run("PRAGMA journal_mode=OFF");
    run("PRAGMA synchronous=OFF");
    run(("PRAGMA cache_size=" + std::to_string(cache_pages)).c_str());
    run("CREATE TABLE t (k INTEGER PRIMARY KEY, v BLOB)");
    insert_ = prepare("INSERT INTO t VALUES (?, ?)");
    fetch_ = prepare("SELECT v FROM t WHERE k = ?");
    scan_ = prepare("SELECT k, v FROM t");
  }
  ~Sqlite() {
    sqlite3_finalize(insert_);
    sqlite3_finalize(fetch_);
    sqlite3_finalize(scan_);
    sqlite3_close(db_);
  }
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;

  void run(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
  void insert(std::int32_t key) {
    std::array<std::uint8_t, value_bytes> value;
    fill_value(value.data(), key);
    sqlite3_bind_int(insert_, 1, key);
    sqlite3_bind_blob(insert_, 2, value.data(), value_bytes, SQLITE_TRANSIENT);
    if (sqlite3_step(insert_) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert_);
  }
  std::uint8_t fetch(std::int32_t key) {
    sqlite3_bind_int(fetch_, 1, key);
    if (sqlite3_step(fetch_) != SQLITE_ROW) std::abort();
    const auto first = static_cast<const std::uint8_t*>(sqlite3_column_blob(fetch_, 0))[0];
    sqlite3_reset(fetch_);
    return first;
  }
  // A second table whose column r holds the keys in this order (rowid 0, 1, ...), so
  // that an index on r sorts rows that arrive in that order.
  void fill_permuted(const std::vector<std::int32_t>& order) {
    run("CREATE TABLE u (k INTEGER PRIMARY KEY, r INTEGER, v BLOB)");
    sqlite3_stmt* insert = prepare("INSERT INTO u VALUES (?, ?, ?)");
    run("BEGIN");
    std::array<std::uint8_t, value_bytes> value;
    for (std::size_t i = 0; i < order.size(); ++i) {
      fill_value(value.data(), order[i]);
      sqlite3_bind_int(insert, 1, static_cast<int>(i));
      sqlite3_bind_int(insert, 2, order[i]);
      sqlite3_bind_blob(insert, 3, value.data(), value_bytes, SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      sqlite3_reset(insert);
    }
    run("COMMIT");
    sqlite3_finalize(insert);
  }
  std::int32_t scan() {
    std::int32_t n = 0;
    while (sqlite3_step(scan_) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int(scan_, 0));
      benchmark::DoNotOptimize(static_cast<const std::uint8_t*>(sqlite3_column_blob(scan_, 1))[0]);
      ++n;
    }
    sqlite3_reset(scan_);
    return n;
  }

 private:
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) std::abort();
    return s;
  }

  Folder folder_{"btree-bench"};
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* fetch_ = nullptr;
  sqlite3_stmt* scan_ = nullptr;
};

void Insert_sqlite(benchmark::State& state, bool random) {
  const auto order = keys(random);
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_unique<Sqlite>();
    state.ResumeTiming();
    db->run("BEGIN");
    for (const std::int32_t k : order) db->insert(k);
    db->run("COMMIT");
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * records);
}

// A database filled in key order, read in one transaction.
std::unique_ptr<Sqlite> filled_sqlite() {
  auto db = std::make_unique<Sqlite>();
  db->run("BEGIN");
  for (const std::int32_t k : keys(false)) db->insert(k);
  db->run("COMMIT");
  return db;
}

void Fetch_sqlite(benchmark::State& state) {
  const auto db = filled_sqlite();
  const auto order = keys(true);
  db->run("BEGIN");
  for (auto _ : state) {
    for (const std::int32_t k : order) benchmark::DoNotOptimize(db->fetch(k));
  }
  db->run("COMMIT");
  state.SetItemsProcessed(state.iterations() * records);
}

void Scan_sqlite(benchmark::State& state) {
  const auto db = filled_sqlite();
  db->run("BEGIN");
  for (auto _ : state) {
    if (db->scan() != records) std::abort();
  }
  db->run("COMMIT");
  state.SetItemsProcessed(state.iterations() * records);
}

// A new index over 1M rows arriving in random key order.
void BulkLoad_kernel(benchmark::State& state) {
  const auto order = keys(true);
  for (auto _ : state) {
    state.PauseTiming();
    auto kernel = std::make_unique<Kernel>();
    state.ResumeTiming();
    kernel->bulk_load(order);
    kernel->flush();
    state.PauseTiming();
    kernel.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * records);
}

void BulkLoad_sqlite(benchmark::State& state) {
  const auto order = keys(true);
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_unique<Sqlite>();
    db->fill_permuted(order);
    state.ResumeTiming();
    db->run("CREATE INDEX ur ON u (r, v)");
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * records);
}

BENCHMARK_CAPTURE(Insert_kernel, ordered, false)
    ->Name("InsertOrdered/kernel")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Insert_sqlite, ordered, false)
    ->Name("InsertOrdered/sqlite")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Insert_kernel, random, true)
    ->Name("InsertRandom/kernel")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Insert_sqlite, random, true)
    ->Name("InsertRandom/sqlite")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_kernel)->Name("FetchRandom/kernel")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_sqlite)->Name("FetchRandom/sqlite")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Scan_kernel)->Name("ScanForward/kernel")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Scan_sqlite)->Name("ScanForward/sqlite")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BulkLoad_kernel)->Name("BulkLoad/kernel")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BulkLoad_sqlite)->Name("BulkLoad/sqlite")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tavik::bench::RatioReporter reporter("kernel ms", "sqlite ms");
  reporter.add({"insert 1M in key order", "InsertOrdered/kernel/iterations:1",
                "InsertOrdered/sqlite/iterations:1", 1.0});
  reporter.add({"insert 1M in random order", "InsertRandom/kernel/iterations:1",
                "InsertRandom/sqlite/iterations:1", 1.0});
  reporter.add(
      {"fetch 1M random keys", "FetchRandom/kernel/iterations:1", "FetchRandom/sqlite/iterations:1", 0.5});
  reporter.add({"forward scan of 1M records", "ScanForward/kernel/iterations:3",
                "ScanForward/sqlite/iterations:3", 0.5});
  reporter.add({"bulk-load 1M random-order records into a new index", "BulkLoad/kernel/iterations:1",
                "BulkLoad/sqlite/iterations:1", 1.0});
  return tavik::bench::run_with_table(argc, argv, reporter);
}
