// Row access layer speed, single-user build, beside SQLite in the same process and run.
// Data: 1,000,000 committed rows of an INTEGER key and a 100-byte value, warm in both: a
// kernel table opened through the layer's open (duopt1), and SQLite's
// `CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB)` in memory. In both a transaction holds
// 10,000 uncommitted inserts spread over the key range, so the layer's reads merge the
// transaction cache with the committed B-tree.
// (a) a forward scan of every row through dugnr1_c (TDA word 6 = 2), beside sqlite3_step
//     over a prepared `SELECT k, v FROM t`;
// (b) 1,000,000 random keyed fetches (equal positioning, mode 2) in the same transaction,
//     beside `SELECT v FROM t WHERE k = ?` with bind, step and reset.
// Target: the layer at least as fast as SQLite in both (ratio of times at most 1.0): it
// has no SQL layer on top.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "bench/kernel_bench_support.h"
#include "bench/ratio_table.h"
#include "bench/rowlayer_bench_support.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/queues.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_reading.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkenvs/kernel_start.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/pool_fixture.h"
#include "kernel/dktras/transactions.h"
#include "kernel/dktras/write_set_layout.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/platform/word_reservation.h"
#include "runtime/pool/sql_pool.h"

namespace {

using namespace tavik::bench;
namespace exec = tavik::exec;
namespace kernel = tavik::kernel;

constexpr std::int32_t rows = 1000000;
constexpr std::int32_t pending = 10000;
constexpr std::int32_t fetches = 1000000;
constexpr std::int32_t key_bytes = 4;
constexpr std::int32_t value_bytes = 100;
constexpr std::int32_t record_bytes = key_bytes + value_bytes;
constexpr std::int32_t page_bytes = 16384;
constexpr std::int32_t bank = kernel::databank_id::first_user;
constexpr std::int32_t table = 700;
constexpr std::int32_t pool_words = 1 << 22;
constexpr std::int32_t transaction_mode = 2;  // under transaction control, not logged

// Committed rows have the even keys 0, 2, ...; the transaction inserts odd keys.
constexpr std::int32_t committed_key(std::int32_t i) { return 2 * i; }
constexpr std::int32_t pending_key(std::int32_t i) { return 2 * (i * (rows / pending)) + 1; }

void fill_value(std::uint8_t* value, std::int32_t key) {
  for (std::int32_t i = 0; i < value_bytes; ++i) value[i] = static_cast<std::uint8_t>(key + i);
}

std::int32_t& word(std::int32_t p, std::int32_t k) { return RowLayerStart::word(p, k); }
std::int32_t alloc(std::int32_t words) { return RowLayerStart::alloc(words); }

// The engine as far as the row layer needs it: the kernel with the table, the SQL pool
// with the system record, the databank's DCB, the TCB hash table, a session with one
// transaction (its write set and read set in the databank), the thread's THR, and the
// table opened through the layer's stepwise open.
class Engine {
 public:
  Engine()
      : area_(kernel::fixture::PoolSizes{64, 16000, 0, 20, 100}, kernel::build_single_user, "ROWBENCH") {
    check(area_.ok(), "kernel area", 0);
    const std::int32_t entry = create_bank_with_table(folder_, bank, table, key_bytes, record_bytes, page_bytes);
    kernel::kw(kernel::area::sqldb_entry) = kernel::kw(entry + kernel::table_entry::databank);
    load(entry);
    start_.emplace(pool_words, bank, kernel::kw(entry + kernel::table_entry::databank), transaction_mode);
    open_table();
    begin();
  }
  ~Engine() { dkend1(); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  std::int32_t* tda() { return tda_.data(); }
  std::int32_t* session() { return start_->session(); }
  std::int32_t entry() const { return entry_; }

 private:
  void load(std::int32_t entry) {
    std::array<std::int32_t, kernel::change_block::record + record_bytes / 4 + 1> change{};
    change[kernel::change_block::entry] = entry;
    change[kernel::change_block::check] = table;
    change[kernel::change_block::record_length] = record_bytes;
    for (std::int32_t i = 0; i < rows; ++i) {
      set_key(bytes(change.data(), kernel::change_block::record), committed_key(i));
      fill_value(bytes(change.data(), kernel::change_block::record) + key_bytes, committed_key(i));
      change[kernel::change_block::mode] = kernel::change_mode::plain;
      dkins1(change.data());
      check(change[kernel::change_block::mode] == 0, "insert", change[kernel::change_block::mode]);
    }
    std::array<std::int32_t, kernel::close_block::words> c{};
    c[kernel::close_block::databank_id] = bank;
    c[kernel::close_block::entry] = entry;
    c[kernel::close_block::check] = table;
    dkclt1(c.data());
  }

  void open_table() {
    definition_ = alloc(exec::tdef::first_entry + 1);
    word(definition_, exec::tdef::kind) = exec::tcb::primary_key;
    word(definition_, exec::tdef::tname) = table;
    word(definition_, exec::tdef::lid) = bank;
    word(definition_, exec::tdef::type) = 1;
    word(definition_, exec::tdef::keylen) = key_bytes;
    word(definition_, exec::tdef::reclen) = record_bytes;
    word(definition_, exec::tdef::three) = 3;
    word(definition_, exec::tdef::first_entry) = exec::tdef::end;
    tda_ = start_->open(definition_, table, key_bytes, record_bytes);
    check(tda_[exec::tda::transaction_flag] > 0, "transaction flag", tda_[exec::tda::transaction_flag]);
    std::vector<std::int32_t> scratch(exec::tda::key_area + 4, 0);
    dustc1_c(scratch.data(), 1, exec::rowlayer::current_thread_record(), &entry_);
    check(entry_ != 0, "touched-table entry", scratch[exec::tda::status]);
  }

  // The transaction and its 10,000 inserts, made in one statement and seen by the next.
  void begin() {
    start_->begin_transaction();
    for (std::int32_t i = 0; i < pending; ++i) {
      set_key(exec::rowlayer::row_of(tda()), pending_key(i));
      fill_value(exec::rowlayer::row_of(tda()) + key_bytes, pending_key(i));
      duins1_c(tda(), session(), 1);
      check(tda_[exec::tda::status] == 0, "transactional insert", tda_[exec::tda::status]);
    }
    ++session()[exec::usr::cursor_order_number];
  }

  BoostIo boost_io_;
  Folder folder_{"rowlayer-bench"};
  kernel::fixture::PoolArea area_;
  std::optional<RowLayerStart> start_;
  std::int32_t definition_ = 0;
  std::int32_t entry_ = 0;
  std::vector<std::int32_t> tda_;
};

Engine& engine() {
  static Engine e;
  return e;
}

// SQLite with the same rows and the same uncommitted inserts.
class Sqlite {
 public:
  Sqlite() {
    check(sqlite3_open(":memory:", &db_) == SQLITE_OK, "sqlite open", 0);
    exec("CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB)");
    exec("BEGIN");
    insert_all([](std::int32_t i) { return committed_key(i); }, rows);
    exec("COMMIT");
    exec("BEGIN");
    insert_all([](std::int32_t i) { return pending_key(i); }, pending);
    check(sqlite3_prepare_v2(db_, "SELECT k, v FROM t", -1, &scan_, nullptr) == SQLITE_OK, "prepare scan", 0);
    check(sqlite3_prepare_v2(db_, "SELECT v FROM t WHERE k = ?", -1, &fetch_, nullptr) == SQLITE_OK, "prepare fetch", 0);
  }
  ~Sqlite() {
    sqlite3_finalize(scan_);
    sqlite3_finalize(fetch_);
    sqlite3_close(db_);
  }
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;

  std::int64_t scan() {
    std::int64_t n = 0;
    while (sqlite3_step(scan_) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int(scan_, 0));
      benchmark::DoNotOptimize(sqlite3_column_blob(scan_, 1));
      ++n;
    }
    sqlite3_reset(scan_);
    return n;
  }
  bool fetch(std::int32_t key) {
    sqlite3_bind_int(fetch_, 1, key);
    const bool found = sqlite3_step(fetch_) == SQLITE_ROW;
    if (found) benchmark::DoNotOptimize(sqlite3_column_blob(fetch_, 0));
    sqlite3_reset(fetch_);
    return found;
  }

 private:
  void exec(const char* sql) { check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql, 0); }
  template <typename Key>
  void insert_all(Key key, std::int32_t n) {
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db_, "INSERT INTO t VALUES (?, ?)", -1, &s, nullptr) == SQLITE_OK, "prepare insert", 0);
    std::array<std::uint8_t, value_bytes> value{};
    for (std::int32_t i = 0; i < n; ++i) {
      fill_value(value.data(), key(i));
      sqlite3_bind_int(s, 1, key(i));
      sqlite3_bind_blob(s, 2, value.data(), value_bytes, SQLITE_STATIC);
      check(sqlite3_step(s) == SQLITE_DONE, "insert", 0);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* scan_ = nullptr;
  sqlite3_stmt* fetch_ = nullptr;
};

Sqlite& sqlite() {
  static Sqlite s;
  return s;
}

std::vector<std::int32_t> fetch_order() {
  std::vector<std::int32_t> keys(fetches);
  std::mt19937 random(20261214);
  std::uniform_int_distribution<std::int32_t> key(0, 2 * rows - 1);
  for (auto& k : keys) k = key(random);
  return keys;
}

void Scan_rowlayer(benchmark::State& state) {
  Engine& e = engine();
  std::int32_t* t = e.tda();
  std::int64_t n = 0;
  for (auto _ : state) {
    n = 0;
    std::memset(exec::rowlayer::row_of(t), 0, key_bytes);
    t[exec::tda::get_function] = 1;
    t[exec::tda::status] = 1;
    for (dugnr1_c(t, e.session(), e.entry()); t[exec::tda::status] == 0; dugnr1_c(t, e.session(), e.entry())) ++n;
    check(t[exec::tda::status] == 100, "scan", t[exec::tda::status]);
  }
  check(n == rows + pending, "rows scanned", static_cast<std::int32_t>(n));
  state.SetItemsProcessed(state.iterations() * n);
}

void Scan_sqlite(benchmark::State& state) {
  Sqlite& s = sqlite();
  std::int64_t n = 0;
  for (auto _ : state) n = s.scan();
  check(n == rows + pending, "sqlite rows scanned", static_cast<std::int32_t>(n));
  state.SetItemsProcessed(state.iterations() * n);
}

void Fetch_rowlayer(benchmark::State& state) {
  Engine& e = engine();
  std::int32_t* t = e.tda();
  const auto keys = fetch_order();
  std::int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::int32_t k : keys) {
      set_key(exec::rowlayer::row_of(t), k);
      t[exec::tda::get_function] = 1;
      t[exec::tda::status] = 2;
      dugnr1_c(t, e.session(), e.entry());
      found += t[exec::tda::status] == 0;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * fetches);
}

void Fetch_sqlite(benchmark::State& state) {
  Sqlite& s = sqlite();
  const auto keys = fetch_order();
  std::int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::int32_t k : keys) found += s.fetch(k);
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * fetches);
}

BENCHMARK(Scan_rowlayer)->Name("Scan/rowlayer")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Scan_sqlite)->Name("Scan/sqlite")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_rowlayer)->Name("Fetch/rowlayer")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_sqlite)->Name("Fetch/sqlite")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tavik::bench::RatioReporter reporter("row layer ms", "SQLite ms");
  reporter.add({"(a) forward scan, 1,010,000 rows", "Scan/rowlayer/iterations:3", "Scan/sqlite/iterations:3", 1.0});
  reporter.add({"(b) 1,000,000 keyed fetches", "Fetch/rowlayer/iterations:1", "Fetch/sqlite/iterations:1", 1.0});
  return tavik::bench::run_with_table(argc, argv, reporter);
}
