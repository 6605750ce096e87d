// The whole road from a program to the engine and back, in process: statements run through
// the statement entry of the client library (dbapi4, then dbget4 for the SQLCA, as a
// precompiled program calls them) against a database the database generator made in a
// temporary home, beside SQLite's C API on a file database with the same table.
//
// Two paths, each with its rate and the ratio of the times (below 1 the client library is
// faster; the target is 1):
// - point SELECT by key on a table of 100,000 rows: the statement prepared once, then per
//   random key a DYNAMIC OPEN with the key in a host variable, a DYNAMIC FETCH into a host
//   variable with indicator, and a DYNAMIC CLOSE; SQLite binds, steps and resets;
// - 100,000 single-row INSERTs prepared once and executed with host variables in one
//   transaction, then COMMIT; SQLite binds, steps and resets between BEGIN and COMMIT, with
//   its default journal and synchronous settings.
#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "bench/ratio_table.h"
#include "client/hli/sqlca.h"
#include "tests/engine_home_test_support.h"

// The statement entry and the status call, as a program linked with the client library
// declares them.
extern "C" {
void dbapi4(std::int32_t* control, char* sqlstate, std::int32_t* area, const std::int32_t* params,
            void* const* addresses);
void dbget4(std::int32_t* control, char* sqlstate, std::int32_t* area, const std::int32_t* program_area,
            std::uint8_t* sqlca);
}

namespace {

constexpr std::int32_t hli_bench_rows = 100'000;
constexpr std::size_t hli_bench_text_bytes = 40;
constexpr std::string_view hli_bench_database = "hlibench";
constexpr std::string_view hli_bench_password = "Secret1";

[[noreturn]] void hli_bench_fail(const std::string& what) {
  std::fprintf(stderr, "hli_bench: %s\n", what.c_str());
  std::exit(1);
}

// The key's text value, the same on both sides.
void hli_bench_value(std::int32_t key, std::array<char, hli_bench_text_bytes + 1>& text) {
  std::snprintf(text.data(), text.size(), "value %d", static_cast<int>(key));
}

// Statement codes, parameter kinds and host types of the statement entry.
namespace op {
constexpr std::int32_t prepare = 1;
constexpr std::int32_t execute_using = 6;
constexpr std::int32_t execute_immediate = 8;
constexpr std::int32_t open_using = 14;
constexpr std::int32_t connect = 51;
constexpr std::int32_t disconnect = 52;
constexpr std::int32_t start_transaction = 61;
constexpr std::int32_t commit = 62;
constexpr std::int32_t fetch = 100;
constexpr std::int32_t close = 101;
}  // namespace op
namespace kind {
constexpr std::int32_t text = 6;
constexpr std::int32_t input = 7;
constexpr std::int32_t indicator = 8;
constexpr std::int32_t user = 38;
constexpr std::int32_t password = 39;
constexpr std::int32_t database = 40;
constexpr std::int32_t output = 53;
}  // namespace kind
namespace host {
constexpr std::int32_t integer = 4;
constexpr std::int32_t short_integer = 5;
constexpr std::int32_t c_string = -3;
}  // namespace host

// The database, its home and one connection, made on first use and kept for the run.
class HliSide {
 public:
  static HliSide& get() {
    if (!held()) held().reset(new HliSide());
    return *held();
  }
  // Disconnects and removes the database while the libraries are whole: a static
  // destructor would run after the client and engine libraries' own statics are gone.
  static void end() { held().reset(); }

  // One statement through the entry, as a precompiled program runs it: its SQLCODE.
  std::int32_t run(std::int32_t code, std::int32_t* area, const std::int32_t* params, void* const* addresses) {
    control_.code = code;
    dbapi4(reinterpret_cast<std::int32_t*>(&control_), sqlstate_.data(), area, params, addresses);
    dbget4(reinterpret_cast<std::int32_t*>(&control_), sqlstate_.data(), area, program_area_.data(),
           reinterpret_cast<std::uint8_t*>(&sqlca_));
    return sqlca_.sqlcode;
  }
  void must(std::int32_t code, std::int32_t* area, const std::int32_t* params, void* const* addresses,
            std::string_view what) {
    if (const std::int32_t status = run(code, area, params, addresses); status != 0)
      hli_bench_fail(std::string(what) + ": SQLCODE " + std::to_string(status));
  }

  // The table filled with the rows 1..100,000 in one transaction (the measured inserts).
  void fill() {
    if (filled_) hli_bench_fail("the table is filled once a run");
    filled_ = true;
    std::array<std::int32_t, 4> area{};
    static constexpr std::string_view insert = "INSERT INTO t VALUES (?, ?)";
    const std::array<std::int32_t, 5> prepare_params{1, kind::text, host::c_string,
                                                     static_cast<std::int32_t>(insert.size()), 0};
    void* const prepare_addresses[] = {const_cast<char*>(insert.data())};
    must(op::start_transaction, area.data(), no_params_.data(), nullptr, "START TRANSACTION");
    must(op::prepare, area.data(), prepare_params.data(), prepare_addresses, "PREPARE INSERT");
    std::int32_t key = 0;
    std::array<char, hli_bench_text_bytes + 1> text{};
    const std::array<std::int32_t, 9> params{2, kind::input, host::integer, 4, 0,
                                             kind::input, host::c_string, hli_bench_text_bytes, 0};
    void* const addresses[] = {&key, text.data()};
    for (key = 1; key <= hli_bench_rows; ++key) {
      hli_bench_value(key, text);
      if (run(op::execute_using, area.data(), params.data(), addresses) != 0 || sqlca_.sqlerrd[2] != 1)
        hli_bench_fail("INSERT of key " + std::to_string(key) + ": SQLCODE " + std::to_string(sqlca_.sqlcode));
    }
    must(op::commit, area.data(), no_params_.data(), nullptr, "COMMIT");
  }
  void ensure_filled() {
    if (!filled_) fill();
  }

  // The point query, prepared once.
  std::int32_t* query_area() {
    if (query_area_[0] == 0) {
      static constexpr std::string_view query = "SELECT v FROM t WHERE k = ?";
      const std::array<std::int32_t, 5> params{1, kind::text, host::c_string, static_cast<std::int32_t>(query.size()),
                                               0};
      void* const addresses[] = {const_cast<char*>(query.data())};
      must(op::prepare, query_area_.data(), params.data(), addresses, "PREPARE SELECT");
    }
    return query_area_.data();
  }

  const std::array<std::int32_t, 1>& no_params() const { return no_params_; }

 private:
  HliSide() {
    setenv("TAVIK_MODE", "single", 1);
    unsetenv("TAVIK_BOOSTIO");
    void* library = nullptr;
    tavik::testing::generated_database(SYSDBMAKE, hli_bench_database, hli_bench_password, library, home_);
    if (home_.empty() || !std::filesystem::exists(home_ + "/sysdb92.dbf"))
      hli_bench_fail("the database generator made no database");
    std::string user = "SYSADM";
    std::string password(hli_bench_password);
    std::string database(hli_bench_database);
    const std::array<std::int32_t, 13> params{3,
                                              kind::user, host::c_string, static_cast<std::int32_t>(user.size()), 0,
                                              kind::password, host::c_string,
                                              static_cast<std::int32_t>(password.size()), 0,
                                              kind::database, host::c_string,
                                              static_cast<std::int32_t>(database.size()), 0};
    void* const addresses[] = {user.data(), password.data(), database.data()};
    must(op::connect, connect_area_.data(), params.data(), addresses, "CONNECT");
    std::array<std::int32_t, 4> area{};
    static constexpr std::string_view create = "CREATE TABLE t (k INTEGER NOT NULL PRIMARY KEY, v VARCHAR(40))";
    const std::array<std::int32_t, 5> create_params{1, kind::text, host::c_string,
                                                    static_cast<std::int32_t>(create.size()), 0};
    void* const create_addresses[] = {const_cast<char*>(create.data())};
    must(op::execute_immediate, area.data(), create_params.data(), create_addresses, "CREATE TABLE");
  }
  ~HliSide() {
    run(op::disconnect, connect_area_.data(), no_params_.data(), nullptr);
    unsetenv("TAVIK_SQLHOSTS");
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }
  HliSide(const HliSide&) = delete;
  HliSide& operator=(const HliSide&) = delete;
  friend struct std::default_delete<HliSide>;
  static std::unique_ptr<HliSide>& held() {
    static std::unique_ptr<HliSide> side;
    return side;
  }

  tavik_control control_{};
  std::array<char, 5> sqlstate_{};
  std::array<std::int32_t, 5> program_area_{1, TAVIK_SQLPCA_FORMAT, TAVIK_SQLPCA_MARKER, TAVIK_SQLCA_BYTES, 0};
  tavik_sqlca sqlca_{};
  std::array<std::int32_t, 1> no_params_{0};
  std::array<std::int32_t, 4> connect_area_{};
  std::array<std::int32_t, 4> query_area_{};
  std::string home_;
  bool filled_ = false;
};

// SQLite's file database with the same table, in a folder of its own.
class SqliteSide {
 public:
  static SqliteSide& get() {
    static SqliteSide side;
    return side;
  }

  void fill() {
    if (filled_) hli_bench_fail("the SQLite table is filled once a run");
    filled_ = true;
    exec("BEGIN");
    sqlite3_stmt* insert = prepare("INSERT INTO t VALUES (?, ?)");
    std::array<char, hli_bench_text_bytes + 1> text{};
    for (std::int32_t key = 1; key <= hli_bench_rows; ++key) {
      hli_bench_value(key, text);
      sqlite3_bind_int(insert, 1, key);
      sqlite3_bind_text(insert, 2, text.data(), -1, SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) hli_bench_fail(std::string("SQLite INSERT: ") + sqlite3_errmsg(db_));
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec("COMMIT");
  }
  void ensure_filled() {
    if (!filled_) fill();
  }
  sqlite3_stmt* query() {
    if (query_ == nullptr) query_ = prepare("SELECT v FROM t WHERE k = ?");
    return query_;
  }

 private:
  SqliteSide() {
    char folder[] = "/tmp/tavik-hli-bench-sqlite-XXXXXX";
    if (mkdtemp(folder) == nullptr) hli_bench_fail("no folder for SQLite's database");
    home_ = folder;
    if (sqlite3_open((home_ + "/bench.db").c_str(), &db_) != SQLITE_OK) hli_bench_fail("sqlite3_open failed");
    exec("CREATE TABLE t (k INTEGER NOT NULL PRIMARY KEY, v VARCHAR(40))");
  }
  ~SqliteSide() {
    sqlite3_finalize(query_);
    sqlite3_close(db_);
    std::filesystem::remove_all(home_);
  }
  SqliteSide(const SqliteSide&) = delete;
  SqliteSide& operator=(const SqliteSide&) = delete;

  void exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK)
      hli_bench_fail(std::string("SQLite: ") + (message != nullptr ? message : sql));
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK)
      hli_bench_fail(std::string("SQLite prepare: ") + sqlite3_errmsg(db_));
    return statement;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* query_ = nullptr;
  std::string home_;
  bool filled_ = false;
};

void Insert_hli(benchmark::State& state) {
  HliSide& side = HliSide::get();
  for (auto _ : state) side.fill();
  state.SetItemsProcessed(state.iterations() * hli_bench_rows);
}

void Insert_sqlite(benchmark::State& state) {
  SqliteSide& side = SqliteSide::get();
  for (auto _ : state) side.fill();
  state.SetItemsProcessed(state.iterations() * hli_bench_rows);
}

void Select_hli(benchmark::State& state) {
  HliSide& side = HliSide::get();
  side.ensure_filled();
  std::int32_t* area = side.query_area();
  std::int32_t key = 0;
  std::array<char, hli_bench_text_bytes + 1> text{};
  std::int16_t indicator = 0;
  const std::array<std::int32_t, 5> open_params{1, kind::input, host::integer, 4, 0};
  void* const open_addresses[] = {&key};
  const std::array<std::int32_t, 9> fetch_params{2, kind::output, host::c_string, hli_bench_text_bytes, 0,
                                                 kind::indicator, host::short_integer, 2, 0};
  void* const fetch_addresses[] = {text.data(), &indicator};
  std::mt19937 keys(4711);
  std::uniform_int_distribution<std::int32_t> pick(1, hli_bench_rows);
  for (auto _ : state) {
    key = pick(keys);
    side.must(op::open_using, area, open_params.data(), open_addresses, "OPEN");
    side.must(op::fetch, area, fetch_params.data(), fetch_addresses, "FETCH");
    side.must(op::close, area, side.no_params().data(), nullptr, "CLOSE");
    benchmark::DoNotOptimize(text.data());
  }
  std::array<char, hli_bench_text_bytes + 1> expected{};
  hli_bench_value(key, expected);
  if (indicator != 0 || std::strcmp(text.data(), expected.data()) != 0)
    state.SkipWithError("the last key's row came back wrong");
  state.SetItemsProcessed(state.iterations());
}

void Select_sqlite(benchmark::State& state) {
  SqliteSide& side = SqliteSide::get();
  side.ensure_filled();
  sqlite3_stmt* query = side.query();
  std::array<char, hli_bench_text_bytes + 1> text{};
  std::mt19937 keys(4711);
  std::uniform_int_distribution<std::int32_t> pick(1, hli_bench_rows);
  for (auto _ : state) {
    sqlite3_bind_int(query, 1, pick(keys));
    if (sqlite3_step(query) != SQLITE_ROW) {
      state.SkipWithError("SQLite found no row");
      break;
    }
    const auto* value = sqlite3_column_text(query, 0);
    std::snprintf(text.data(), text.size(), "%s", reinterpret_cast<const char*>(value));
    sqlite3_reset(query);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// The inserts run first and once: they make the 100,000 rows the queries read.
BENCHMARK(Insert_hli)->Name("Insert100k/hli")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Insert_sqlite)->Name("Insert100k/sqlite")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Select_hli)->Name("PointSelect/hli")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Select_sqlite)->Name("PointSelect/sqlite")->UseRealTime()->Unit(benchmark::kMicrosecond);

// The ratio table, then the rates of both sides in rows per second of elapsed time.
class HliRateReporter : public tavik::bench::RatioReporter {
 public:
  using RatioReporter::RatioReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    RatioReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto rate = run.counters.find("items_per_second");
      if (!run.error_occurred && run.run_type == Run::RT_Iteration && rate != run.counters.end())
        rates_[run.benchmark_name()] = rate->second.value;
    }
  }

  void print_rates() const {
    std::printf("\n%-42s %14s\n", "benchmark", "rows/s");
    for (const auto& [name, rate] : rates_) std::printf("%-42s %14.0f\n", name.c_str(), rate);
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  HliRateReporter reporter("client", "sqlite");
  reporter.add({"100,000 prepared INSERTs", "Insert100k/hli/iterations:1/real_time",
                "Insert100k/sqlite/iterations:1/real_time", 1.0});
  reporter.add({"point SELECT open/fetch/close", "PointSelect/hli/real_time", "PointSelect/sqlite/real_time", 1.0});
  const int code = tavik::bench::run_with_table(argc, argv, reporter);
  HliSide::end();
  reporter.print_rates();
  return code;
}
