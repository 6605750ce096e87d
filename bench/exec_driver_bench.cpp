// The statement execution driver beside the interpreter alone and beside SQLite, in the same
// run. A hand-made program reads one row of a kernel table: IGN, GNR, SIC, EXI, and a JMP back
// to the IGN for the next run. It is loaded as an internal statement of a session and opened
// through dsost3 (its table opened, its databank counted), on the databank services' engine
// fixture in the multi-user build.
// (a) dsexe3 resuming the suspended statement: one row per call, the driver's whole loop
//     around the interpreter;
// (b) damae2 alone on the same checked program and data area, from the IGN: what (a) costs
//     without the driver. Target: (a) at most 1.25 times (b).
// (c) the internal statement afresh: dsopi3_c, then dsexe3 from the program's start to the
//     row, beside SQLite's sqlite3_step of a prepared point SELECT (bind, step, reset) on an
//     in-memory table of the same rows. Target: (c) at most SQLite's time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ratio_table.h"
#include "exec/da2/interpreter.h"
#include "exec/da2/mae_program.h"
#include "exec/da2/row_access_layer.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/statement_area_layout.h"
#include "exec/rowlayer/install.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "server/requests/execution_driver.h"
#include "server/requests/internal_statements.h"
#include "services/databanks/databanks_test_support.h"
#include "services/stmtobj/statement_objects.h"

namespace {

namespace x = tavik::exec;
namespace sdl = x::section_descriptor;
namespace er = tavik::server::requests::driver::execution_record;

constexpr std::int32_t driver_table = 101;
constexpr std::int32_t driver_internal_id = -300;
constexpr std::array<std::int32_t, 3> driver_keys = {10, 20, 30};
constexpr std::int32_t driver_record_bytes = 8;
// The storage: the run-time words, then the table's TDA with its row buffer.
constexpr std::int32_t driver_tda = 12;
constexpr std::int32_t driver_storage_words = driver_tda + x::tda::header_words + 4;
// The section: the descriptor, the five lists each ended by -1 (only the permanent one names
// the table), then the program.
constexpr std::int32_t driver_lists = sdl::image_words;
constexpr std::int32_t driver_program_start = driver_lists + 6;

[[noreturn]] void driver_bench_fail(const std::string& what) {
  std::fprintf(stderr, "exec_driver_bench: %s\n", what.c_str());
  std::exit(1);
}

struct DriverImage {
  std::vector<std::int16_t> section;
  std::vector<std::int32_t> runs;  // the storage as one literal run
  std::int32_t ign = 0;            // the program position of the IGN
};

DriverImage driver_image() {
  std::vector<std::int32_t> program = {x::opcode_of("BEG")};
  const auto add = [&program](std::string_view mnemonic, std::vector<std::int32_t> operands) {
    const auto at = static_cast<std::int32_t>(program.size()) + 1;
    const std::int32_t op = x::opcode_of(mnemonic);
    if (const std::int32_t branch = x::instruction_info(op).branch; branch > 0) {
      operands.insert(operands.begin() + (branch - 1), 0);
    }
    program.push_back(op);
    program.insert(program.end(), operands.begin(), operands.end());
    return at;
  };
  constexpr std::int32_t table_operand = driver_tda + 1;  // the program names storage words from 1
  DriverImage image;
  image.ign = add("IGN", {table_operand});
  const std::int32_t gnr = add("GNR", {table_operand});
  add("SIC", {});
  const std::int32_t exi = add("EXI", {0});
  const std::int32_t jmp = add("JMP", {});
  program[static_cast<std::size_t>(exi)] = jmp - exi;  // resume at the JMP
  program[static_cast<std::size_t>(jmp)] = image.ign - jmp;
  const std::int32_t end = add("END", {0});
  const std::int32_t branch = x::instruction_info(x::opcode_of("GNR")).branch;
  program[static_cast<std::size_t>(gnr - 1 + branch)] = end - gnr;  // no row: the end

  std::vector<std::int32_t> d(sdl::image_words, 0);
  d[sdl::program_type] = 1;
  d[sdl::program_start] = driver_program_start;
  d[sdl::storage_size] = driver_storage_words;
  d[sdl::constant_size] = driver_storage_words;
  for (const auto& [start, size, at] : {std::array{sdl::permanent_start, sdl::permanent_size, 0},
                                        {sdl::temporary_start, sdl::temporary_size, 2},
                                        {sdl::dynamic_start, sdl::dynamic_size, 3},
                                        {sdl::input_start, sdl::input_size, 4},
                                        {sdl::output_start, sdl::output_size, 5}}) {
    d[static_cast<std::size_t>(start)] = driver_lists + at;
    d[static_cast<std::size_t>(size)] = at == 0 ? 1 : 0;
  }
  d[sdl::compound_stack] = d[sdl::compound_hierarchy] = d[sdl::call_status] = -1;
  d.insert(d.end(), {driver_tda, -1, -1, -1, -1, -1});
  d.insert(d.end(), program.begin(), program.end());
  for (const std::int32_t v : d) image.section.push_back(static_cast<std::int16_t>(v));

  std::vector<std::int32_t> storage(driver_storage_words, 0);
  std::fill_n(storage.begin(), driver_tda, -1);
  std::int32_t* tda = storage.data() + driver_tda;
  tda[x::tda::access_mode] = 4;
  tda[x::tda::lid] = tavik::testing::lid;
  tda[x::tda::table_kind] = 1;
  tda[x::tda::handle_second] = driver_table;
  tda[x::tda::key_length] = 4;
  tda[x::tda::record_length] = driver_record_bytes;
  image.runs.push_back(driver_storage_words);
  image.runs.insert(image.runs.end(), storage.begin(), storage.end());
  return image;
}

// The databank services' engine fixture, started for the run: databank 6 open, the table
// defined and filled through the kernel, the row layer installed, one session, and the
// program loaded as an internal statement of that session and opened.
class DriverEngine : public tavik::testing::DatabanksTest {
 public:
  DriverEngine() {
    SetUp();
    if (HasFatalFailure()) driver_bench_fail("engine fixture not started");
    if (open(tavik::testing::db::open_mode::shared)[tavik::testing::ob::mode] != 0) {
      driver_bench_fail("databank not opened");
    }
    // Under transaction control without the log: the fixture has no LOGDB.
    word(tavik::exec::rowlayer::find_dcb(tavik::testing::lid), x::dcb::trans_mode) = 2;
    define(driver_table);
    fill();
    tavik::exec::rowlayer::install_row_layer();
    usr_ = new_session();
    // As the engine's own internal statements: no databank bookkeeping, so no transaction.
    std::int32_t record[6] = {-1, usr_, 0};
    dslmo3_c(record, driver_internal_id, image_.section.data(),
             static_cast<std::int32_t>(image_.section.size()), image_.runs.data(), driver_storage_words);
    if (record[0] != 0) driver_bench_fail("statement not loaded and opened: " + std::to_string(record[0]));
    statement_ = record[2];
  }
  // Closes and releases the statement and stops the fixture, which removes its files.
  void finish() {
    std::int32_t block[3] = {0, usr_, statement_};
    dscst3(block);
    block[0] = 0;
    dsrst3(block);
    tavik::exec::remove_row_access_layer();
    if (system_ != 0) close();
    TearDown();
  }
  DriverEngine(const DriverEngine&) = delete;
  DriverEngine& operator=(const DriverEngine&) = delete;
  void TestBody() override {}

  // One call of the driver: its status (0 a row).
  std::int32_t execute() const {
    tavik::server::requests::driver::ExecutionRecord r{0, usr_, statement_, 0, 0, 0};
    dsexe3(r.data());
    return r[er::status];
  }
  // The statement opened afresh and run to its row.
  std::int32_t open_and_execute() const {
    std::int32_t opened[3] = {0, usr_, statement_};
    dsopi3_c(opened, usr_);
    return execute();
  }
  std::int32_t* data() const { return &word(word(word(statement_, x::stm::active_com), x::com::stg), 0); }
  std::int32_t* session() const { return trv(usr_); }
  const DriverImage& image() const { return image_; }
  std::span<const std::int32_t> program() const {
    const std::int32_t pgm = word(statement_, x::stm::pgm);
    return {&word(pgm, 0), image_.section.size() - static_cast<std::size_t>(driver_program_start)};
  }

 private:
  // The rows, written straight through the kernel.
  static void fill() {
    namespace kob = tavik::kernel::open_block;
    namespace cb = tavik::kernel::change_block;
    namespace clb = tavik::kernel::close_block;
    std::array<std::int32_t, kob::words> o{
        3, 0, tavik::testing::lid, 1, 0, driver_table, 4, driver_record_bytes};
    dkopt1(o.data());
    if (o[kob::mode] != 0) driver_bench_fail("table not opened in the kernel");
    for (const std::int32_t key : driver_keys) {
      std::array<std::int32_t, cb::record + 2> c{};
      c[cb::entry] = o[kob::entry];
      c[cb::check] = driver_table;
      c[cb::record_length] = driver_record_bytes;
      const std::array<std::uint8_t, driver_record_bytes> row{0, 0, 0, static_cast<std::uint8_t>(key),
                                                              0, 0, 0, 1};
      std::memcpy(&c[cb::record], row.data(), row.size());
      dkins1(c.data());
      if (c[cb::mode] != 0) driver_bench_fail("row not inserted");
    }
    std::array<std::int32_t, clb::words> c{};
    c[clb::databank_id] = tavik::testing::lid;
    c[clb::entry] = o[kob::entry];
    c[clb::check] = driver_table;
    dkclt1(c.data());
  }

  DriverImage image_ = driver_image();
  std::int32_t usr_ = 0;
  std::int32_t statement_ = 0;
};

DriverEngine& driver_engine() {
  static DriverEngine engine;
  return engine;
}

void Driver_dsexe3(benchmark::State& state) {
  const DriverEngine& e = driver_engine();
  if (e.open_and_execute() != 0) state.SkipWithError("the first row was not delivered");
  for (auto _ : state) {
    if (e.execute() != 0) {
      state.SkipWithError("a run did not deliver its row");
      break;
    }
  }
}

void Driver_damae2(benchmark::State& state) {
  const DriverEngine& e = driver_engine();
  if (e.open_and_execute() != 0) state.SkipWithError("the statement did not run");
  const auto loaded = x::load_program(e.program(), {4 * driver_storage_words, 0});
  if (loaded.program == nullptr) {
    state.SkipWithError("the program did not pass its check");
    return;
  }
  std::array<std::int32_t, x::rvec::words> status{};
  std::array<std::uint8_t, 128> user{};
  user.fill(' ');
  std::int32_t* data = e.data();
  for (auto _ : state) {
    std::int32_t pc = e.image().ign;
    damae2(status.data(), loaded.program.get(), data, &pc, user.data(), e.session());
    if (status[x::rvec::action] != x::action::suspend) {
      state.SkipWithError("a run did not reach its EXI");
      break;
    }
  }
}

void Internal_statement(benchmark::State& state) {
  const DriverEngine& e = driver_engine();
  for (auto _ : state) {
    if (e.open_and_execute() != 0) {
      state.SkipWithError("the internal statement did not deliver its row");
      break;
    }
  }
}

void Point_select_sqlite(benchmark::State& state) {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) driver_bench_fail("sqlite3_open failed");
  sqlite3_exec(db, "CREATE TABLE t(k INTEGER PRIMARY KEY, v INTEGER)", nullptr, nullptr, nullptr);
  for (const std::int32_t key : driver_keys) {
    sqlite3_exec(db, ("INSERT INTO t VALUES (" + std::to_string(key) + ", 1)").c_str(), nullptr, nullptr,
                 nullptr);
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT k, v FROM t WHERE k = ?", -1, &st, nullptr) != SQLITE_OK) {
    driver_bench_fail("prepare failed");
  }
  for (auto _ : state) {
    sqlite3_bind_int(st, 1, driver_keys[0]);
    if (sqlite3_step(st) != SQLITE_ROW) {
      state.SkipWithError("no row");
      break;
    }
    benchmark::DoNotOptimize(sqlite3_column_int(st, 1));
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
}

BENCHMARK(Driver_dsexe3)->Name("Row/dsexe3");
BENCHMARK(Driver_damae2)->Name("Row/damae2");
BENCHMARK(Internal_statement)->Name("Point/internal_statement");
BENCHMARK(Point_select_sqlite)->Name("Point/sqlite_step");

}  // namespace

int main(int argc, char** argv) {
  driver_engine();
  tavik::bench::RatioReporter reporter("tavik ns", "baseline ns");
  reporter.add({"dsexe3 over damae2", "Row/dsexe3", "Row/damae2", 1.25});
  reporter.add({"internal statement over sqlite", "Point/internal_statement", "Point/sqlite_step", 1.0});
  const int code = tavik::bench::run_with_table(argc, argv, reporter);
  driver_engine().finish();
  return code;
}
