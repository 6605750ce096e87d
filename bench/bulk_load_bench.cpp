// Bulk load speed of the row layer beside SQLite in the same process and run, single-user
// build. Data: 1,000,000 rows of a 4-byte key and a 4-byte value, in random key order, the
// values a permutation of the keys, so that the secondary index is loaded in random order
// too.
// (a) LOA of every row into a new table outside transaction control with one secondary
//     index on the value, then SRT, which builds both B-trees from the sorted runs; beside
//     SQLite inserting the same rows into `CREATE TABLE t(k INTEGER PRIMARY KEY, v INTEGER)`
//     in one transaction and then `CREATE INDEX tv ON t(v)`, in memory.
// (b) ALTER TABLE ADD COLUMN of a 4-byte column with a default on a committed table of those
//     rows in key order: the conversion of storage operation 24 (dualrload0 reading every row
//     through the layer and bulk-loading it in the new layout into the new table); beside
//     the kernel's own bulk load of the same converted records into a table.
// Targets: LOA and SRT together at most 0.7 of SQLite's time; the conversion at most 1.5
// times the plain load.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

#include "bench/kernel_bench_support.h"
#include "bench/ratio_table.h"
#include "bench/rowlayer_bench_support.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/alter_conversion.h"
#include "exec/rowlayer/alter_descriptor_layout.h"
#include "exec/rowlayer/bulk_loads.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/storage_operation_layout.h"
#include "exec/rowlayer/storage_operations.h"
#include "kernel/dkbtrs/bulk_load.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkenvs/kernel_start.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/pool_fixture.h"

namespace {

using namespace tavik::bench;
namespace exec = tavik::exec;
namespace kernel = tavik::kernel;

constexpr std::int32_t rows = 1000000;
constexpr std::int32_t key_bytes = 4;
constexpr std::int32_t record_bytes = 8;       // the key, then the value
constexpr std::int32_t index_bytes = 8;        // the value, then the table's key
constexpr std::int32_t page_bytes = 16384;
constexpr std::int32_t bank = kernel::databank_id::first_user;
constexpr std::int32_t first_table = 700;      // each run loads a table of its own
constexpr std::int32_t pool_words = 1 << 22;
constexpr std::int32_t transaction_mode = 2;
// The committed table that ADD COLUMN converts, the added column's default, the converted
// record and the kernel type of a conversion's new table (marked dropped until the commit).
constexpr std::int32_t converted_table = 600;
constexpr std::array<std::uint8_t, 4> added_default{0, 'd', 'e', 'f'};
constexpr std::int32_t converted_bytes = record_bytes + static_cast<std::int32_t>(added_default.size());
constexpr std::int32_t conversion_table_type = 13;
constexpr std::int32_t first_conversion_table = -300;
constexpr std::int32_t plain_table_type = 11;
constexpr std::int32_t index_table_type = 21;

// The value of key k in the converted table.
constexpr std::int32_t converted_value(std::int32_t k) { return rows - 1 - k; }

struct Rows {
  std::vector<std::int32_t> keys;    // in loading order
  std::vector<std::int32_t> values;  // values[i] of keys[i]
};

const Rows& data() {
  static const Rows r = [] {
    Rows d;
    d.keys.resize(rows);
    std::iota(d.keys.begin(), d.keys.end(), 0);
    std::mt19937 random(20261216);
    std::shuffle(d.keys.begin(), d.keys.end(), random);
    d.values = d.keys;
    std::shuffle(d.values.begin(), d.values.end(), random);
    return d;
  }();
  return r;
}

// A kernel table of the databank, created and left open: its open-table entry.
std::int32_t create_open(std::int32_t table, std::int32_t type_status, std::int32_t key, std::int32_t record) {
  std::array<std::int32_t, kernel::create_block::words> c{};
  c[kernel::create_block::databank_id] = bank;
  c[kernel::create_block::type_status] = type_status;
  c[kernel::create_block::table_id] = table;
  c[kernel::create_block::key_length] = key;
  c[kernel::create_block::record_length] = record;
  c[kernel::create_block::index_page_bytes] = page_bytes;
  c[kernel::create_block::data_page_bytes] = page_bytes;
  dkcrt1(c.data());
  check(c[kernel::create_block::mode] == 0, "table create", c[kernel::create_block::mode]);
  return c[kernel::create_block::entry];
}

void close_entry(std::int32_t entry, std::int32_t table) {
  std::array<std::int32_t, kernel::close_block::words> x{};
  x[kernel::close_block::databank_id] = bank;
  x[kernel::close_block::entry] = entry;
  x[kernel::close_block::check] = table;
  dkclt1(x.data());
}

// A kernel table of the databank, created and closed again: the layer opens it by name.
void create_closed(std::int32_t table, std::int32_t type_status, std::int32_t key, std::int32_t record) {
  close_entry(create_open(table, type_status, key, record), table);
}

// The kernel's own bulk load of `rows` records in key order into the open table: `fill`
// writes record i.
template <class Fill>
void kernel_load(std::int32_t entry, std::int32_t table, std::int32_t record_length, Fill fill) {
  namespace lb = kernel::load_block;
  std::vector<std::int32_t> w(static_cast<std::size_t>(lb::words + (record_length + 3) / 4), 0);
  w[lb::entry] = entry;
  w[lb::check] = table;
  w[lb::key_length] = key_bytes;
  w[lb::record_length] = record_length;
  auto* record = reinterpret_cast<std::uint8_t*>(w.data() + lb::record);
  for (std::int32_t i = 0; i < rows; ++i) {
    fill(i, record);
    w[lb::mode] = kernel::load_mode::add;
    dkloa1(w.data());
    check(w[lb::mode] >= 0, "kernel load", w[lb::mode]);
  }
  w[lb::mode] = kernel::load_mode::drain;
  dkloa1(w.data());
  check(w[lb::mode] >= 0, "kernel load drain", w[lb::mode]);
  dkmrg1(w.data());
  check(w[lb::mode] == 0, "kernel merge", w[lb::mode]);
  w[lb::mode] = kernel::build_mode::root_only;
  dkbin1(w.data());
  check(w[lb::mode] >= 0, "kernel tree", w[lb::mode]);
}

// Record k of the converted table, before the conversion and with the added column after it.
void old_record(std::int32_t k, std::uint8_t* r) {
  set_key(r, k);
  set_key(r + key_bytes, converted_value(k));
}
void new_record(std::int32_t k, std::uint8_t* r) {
  old_record(k, r);
  std::memcpy(r + record_bytes, added_default.data(), added_default.size());
}

// A definition record of a table without indexes.
std::int32_t plain_definition(std::int32_t table, std::int32_t record) {
  const std::vector<std::int32_t> d = {exec::tcb::primary_key, table, bank, 1, key_bytes, record, 3, 0, 0,
                                       exec::tdef::end};
  const std::int32_t p = RowLayerStart::alloc(static_cast<std::int32_t>(d.size()));
  std::copy(d.begin(), d.end(), &RowLayerStart::word(p, 0));
  return p;
}

// The kernel with the databank, and the row layer started on it.
class Engine {
 public:
  Engine() : area_(kernel::fixture::PoolSizes{64, 4000, 0, 20, 100}, kernel::build_single_user, "LOADBENCH") {
    check(area_.ok(), "kernel area", 0);
    const std::int32_t entry = create_bank_with_table(folder_, bank, first_table - 1, key_bytes, record_bytes,
                                                      page_bytes);
    const std::int32_t databank = kernel::kw(entry + kernel::table_entry::databank);
    kernel::kw(kernel::area::sqldb_entry) = databank;
    start_.emplace(pool_words, bank, databank, transaction_mode);
    const std::int32_t old = create_open(converted_table, plain_table_type, key_bytes, record_bytes);
    kernel_load(old, converted_table, record_bytes, old_record);
    close_entry(old, converted_table);
    converted_ = start_->open(plain_definition(converted_table, record_bytes), converted_table, key_bytes,
                              record_bytes);
    start_->begin_transaction();
  }
  ~Engine() { dkend1(); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // A new table with its index on the value, opened outside transaction control.
  std::vector<std::int32_t> new_table() {
    const std::int32_t table = next_table_;
    next_table_ += 2;
    create_closed(table, plain_table_type, key_bytes, record_bytes);
    create_closed(table + 1, index_table_type, index_bytes, index_bytes);
    const std::vector<std::int32_t> d = {
        exec::tcb::primary_key, table, bank, 1, key_bytes, record_bytes, 3, 0, 0,
        // the index: its key the value, then the table's key
        exec::icb::kind_index, table + 1, bank, exec::icb::index_type, index_bytes, index_bytes, 0, 0, 0, 0,
        exec::xd::words(2), 4, 4, 0, 0, 4, exec::xd::kind_base_key, exec::xd::end, exec::tdef::end};
    const auto words = static_cast<std::int32_t>(d.size());
    const std::int32_t definition = RowLayerStart::alloc(words);
    std::copy(d.begin(), d.end(), &RowLayerStart::word(definition, 0));
    std::vector<std::int32_t> t = start_->open(definition, table, key_bytes, record_bytes);
    t[exec::tda::transaction_flag] = 0;
    return t;
  }
  std::int32_t* session() { return start_->session(); }
  std::int32_t* converted() { return converted_.data(); }

  // The record-conversion descriptor of ADD COLUMN behind the converted table's record, its
  // default in the table's row buffer, into a new table of the transaction.
  std::vector<std::int32_t> add_column_descriptor() {
    namespace ad = exec::alter_descriptor;
    const std::int32_t id = next_conversion_--;
    const std::int32_t entry = create_open(id, conversion_table_type, key_bytes, converted_bytes);
    std::vector<std::int32_t> d(ad::standard_capacity, 0);
    d[ad::capacity] = ad::standard_capacity;
    std::copy_n(converted_.begin() + exec::tda::lid, ad::table_words, d.begin() + ad::old_table);
    d[ad::new_table] = bank;
    d[ad::new_table + 1] = 1;
    d[ad::new_tbl] = entry;
    d[ad::new_tname] = id;
    d[ad::new_key_length] = key_bytes;
    d[ad::new_record_length] = converted_bytes;
    d[ad::insert_offset] = record_bytes;
    std::memcpy(exec::rowlayer::row_of(converted_.data()), added_default.data(), added_default.size());
    std::int32_t status = -1;
    dualraddcolumn1(&status, d.data());
    check(status == 0, "descriptor", status);
    return d;
  }
  // A new plain table of converted records: its open-table entry and number.
  std::pair<std::int32_t, std::int32_t> plain_target() {
    const std::int32_t table = next_table_;
    next_table_ += 2;
    return {create_open(table, plain_table_type, key_bytes, converted_bytes), table};
  }

 private:
  BoostIo boost_io_;
  Folder folder_{"load-bench"};
  kernel::fixture::PoolArea area_;
  std::optional<RowLayerStart> start_;
  std::vector<std::int32_t> converted_;
  std::int32_t next_table_ = first_table;
  std::int32_t next_conversion_ = first_conversion_table;
};

Engine& engine() {
  static Engine e;
  return e;
}

void close_table(std::vector<std::int32_t>& t) {
  std::array<std::int32_t, exec::ocr::words> control{};
  control[exec::ocr::state] = exec::ocr::close;
  do {
    duclt1(t.data(), control.data());
  } while (t[exec::tda::status] > 0);
}

void Load_rowlayer(benchmark::State& state) {
  Engine& e = engine();
  const Rows& d = data();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::int32_t> t = e.new_table();
    state.ResumeTiming();
    std::uint8_t* row = exec::rowlayer::row_of(t.data());
    for (std::int32_t i = 0; i < rows; ++i) {
      set_key(row, d.keys[static_cast<std::size_t>(i)]);
      set_key(row + key_bytes, d.values[static_cast<std::size_t>(i)]);
      duloa1(t.data(), e.session());
      check(t[exec::tda::status] == 0, "LOA", t[exec::tda::status]);
    }
    dusrt1(t.data());
    check(t[exec::tda::status] == 0, "SRT", t[exec::tda::status]);
    state.PauseTiming();
    close_table(t);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

void sqlite_exec(sqlite3* db, const char* sql) {
  check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql, 0);
}

void Load_sqlite(benchmark::State& state) {
  const Rows& d = data();
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* db = nullptr;
    check(sqlite3_open(":memory:", &db) == SQLITE_OK, "sqlite open", 0);
    sqlite_exec(db, "CREATE TABLE t(k INTEGER PRIMARY KEY, v INTEGER)");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &insert, nullptr) == SQLITE_OK, "prepare", 0);
    state.ResumeTiming();
    sqlite_exec(db, "BEGIN");
    for (std::int32_t i = 0; i < rows; ++i) {
      sqlite3_bind_int(insert, 1, d.keys[static_cast<std::size_t>(i)]);
      sqlite3_bind_int(insert, 2, d.values[static_cast<std::size_t>(i)]);
      check(sqlite3_step(insert) == SQLITE_DONE, "sqlite insert", i);
      sqlite3_reset(insert);
    }
    sqlite_exec(db, "COMMIT");
    sqlite_exec(db, "CREATE INDEX tv ON t(v)");
    state.PauseTiming();
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

void Convert_rowlayer(benchmark::State& state) {
  Engine& e = engine();
  std::int32_t* t = e.converted();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::int32_t> d = e.add_column_descriptor();
    state.ResumeTiming();
    t[exec::tda::status] = exec::storage_op::op::alter_conversion;
    dulpo1(t, e.session(), d.data());
    check(t[exec::tda::status] == 0, "conversion", t[exec::tda::status]);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

void Convert_kernel(benchmark::State& state) {
  Engine& e = engine();
  for (auto _ : state) {
    state.PauseTiming();
    const auto [entry, table] = e.plain_target();
    state.ResumeTiming();
    kernel_load(entry, table, converted_bytes, new_record);
    state.PauseTiming();
    close_entry(entry, table);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(Load_rowlayer)->Name("Load/rowlayer")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Load_sqlite)->Name("Load/sqlite")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Convert_rowlayer)->Name("AddColumn/conversion")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Convert_kernel)->Name("AddColumn/kernel_load")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tavik::bench::RatioReporter reporter("row layer ms", "baseline ms");
  reporter.add({"(a) LOA + SRT / SQLite", "Load/rowlayer/iterations:3", "Load/sqlite/iterations:3", 0.7});
  reporter.add({"(b) ADD COLUMN / kernel load", "AddColumn/conversion/iterations:1",
                "AddColumn/kernel_load/iterations:1", 1.5});
  return tavik::bench::run_with_table(argc, argv, reporter);
}
