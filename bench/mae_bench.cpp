// The MAE interpreter beside native loops. A hand-made program loops 10 million times over
// an integer move, a number move, an integer addition, a decimal addition and a
// compare-and-branch, and the same computation runs as C++ twice: on native integers (the
// baseline the interpreter is held to: within 15x) and as direct calls of the same
// routines the handlers call (what the dispatch itself costs). A straight program of
// simple instructions (moves, branches, compares that do not branch) gives the time per
// simple instruction (target: at most 10 ns). String functions over a million rows held
// in memory, UPPER(name) LIKE 'AB%' and SUBSTRING(s FROM 3 FOR 5) = 'xyz', run beside the
// same counts through SQLite (target: at least as fast).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "bench/ratio_table.h"
#include "exec/da2/interpreter.h"
#include "exec/da2/mae_program.h"
#include "exec/da2/row_access_layer.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/statement_area_layout.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/platform/word_reservation.h"
#include "runtime/pool/sql_pool.h"
#include "types/decimal/decimal_arith.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_ops.h"

namespace {

using namespace tavik::exec;

constexpr std::int32_t iterations = 10'000'000;
constexpr std::int32_t data_words = 256;
// Places in the data area (bytes).
constexpr std::int32_t w0 = 400, w1 = 404;             // integer words
constexpr std::int32_t x1 = 420, x2 = 440;             // numbers of 15 digits
constexpr std::int32_t counter = 460, one = 480, limit = 500;  // numbers of 10 digits
constexpr std::int32_t sum = 520, price = 540;         // decimal numbers of 15 digits, 2 decimals
constexpr std::int32_t text_a = 600, text_b = 640;     // character values

std::vector<std::int32_t> program(std::initializer_list<std::vector<std::int32_t>> instructions) {
  std::vector<std::int32_t> code{opcode_of("BEG")};
  for (const auto& i : instructions) code.insert(code.end(), i.begin(), i.end());
  return code;
}
std::int32_t op(const char* mnemonic) { return opcode_of(mnemonic); }

// The loop: 6 instructions an iteration.
constexpr std::int32_t loop_instructions = 6;
std::vector<std::int32_t> loop_program() {
  constexpr std::int32_t less = 5;
  return program({
      {op("MVB"), w1, w0, 4},                    // 2
      {op("MVN"), x2, 15, x1, 15},               // 6
      {op("ADD"), 1, counter, 10, one, 10},      // 11
      {op("ADD"), 1, sum, 15, price, 15},        // 17
      {op("CNF"), less, counter, 10, limit, 10, 32 - 23},  // 23: leave when not counter < limit
      {op("JMP"), 2 - 30},                       // 30
      {op("END"), 0},                            // 32
  });
}

// Simple instructions, straight: a block of six repeated, then END.
constexpr std::int32_t simple_blocks = 2000;
constexpr std::int32_t simple_instructions = 6 * simple_blocks;
std::vector<std::int32_t> simple_program() {
  std::vector<std::int32_t> code{op("BEG")};
  for (std::int32_t b = 0; b < simple_blocks; ++b) {
    const std::vector<std::int32_t> block[] = {
        {op("MVB"), w1, w0, 4},
        {op("MVC"), text_b, 8, text_a, 8},
        {op("TVF"), 1, text_a, 4},                  // present: IS NULL is false, branch +4 (next)
        {op("CCF"), 1, text_a, 8, text_b, 8, 7},    // equal: holds, falls through
        {op("JMP"), 2},
        {op("SIC")},
    };
    for (const auto& i : block) code.insert(code.end(), i.begin(), i.end());
  }
  code.insert(code.end(), {op("END"), 0});
  return code;
}

void set_number(std::vector<std::int32_t>& data, std::int32_t offset, std::int32_t p, std::int32_t s,
                std::int64_t scaled) {
  const std::int32_t desc[3] = {offset, p, s};
  std::int32_t status = 0;
  const auto high = static_cast<std::int32_t>(scaled >> 32);
  const auto low = static_cast<std::int32_t>(scaled & 0xFFFFFFFF);
  mdrsbiginttointernal_c(&status, reinterpret_cast<std::uint8_t*>(data.data()), desc, &high, &low);
  if (s > 0) {
    // The scaled integer stands for scaled / 10^s.
    const std::int32_t hundred_desc[3] = {0, 3, 0};
    std::uint8_t hundred[4];
    mdrcxi_c(&status, hundred, hundred_desc, 100);
    mdrari_c(&status, reinterpret_cast<std::uint8_t*>(data.data()), desc, hundred, hundred_desc, dec_divide, 1);
  }
}

std::vector<std::int32_t> fresh_data() {
  std::vector<std::int32_t> data(data_words, 0);
  data[w0 / 4] = 12345;
  set_number(data, x1, 15, 0, 123456789012345);
  set_number(data, counter, 10, 0, 0);
  set_number(data, one, 10, 0, 1);
  set_number(data, limit, 10, 0, iterations);
  set_number(data, sum, 15, 2, 0);
  set_number(data, price, 15, 2, 1999);  // 19.99
  auto* bytes = reinterpret_cast<std::uint8_t*>(data.data());
  bytes[text_a] = 0;
  std::memcpy(bytes + text_a + 1, "abcdefgh", 8);
  return data;
}

struct Machine {
  explicit Machine(std::vector<std::int32_t> c) : code(std::move(c)) {
    std::int32_t st[2] = {0, -1};
    mdrthi(st);
    program = load_program(code, {4 * data_words, 0}).program;
    if (!program) std::abort();
    name.fill(' ');
  }
  std::int32_t run(std::vector<std::int32_t>& data) {
    std::int32_t pc = 2;
    damae2(status.data(), program.get(), data.data(), &pc, name.data(), session.data());
    return status[rvec::action];
  }
  std::vector<std::int32_t> code;
  std::unique_ptr<const MaeProgram> program;
  std::array<std::int32_t, rvec::words> status{};
  std::array<std::uint8_t, 128> name{};
  std::vector<std::int32_t> session = std::vector<std::int32_t>(usr::words, 0);
};

void per_instruction(benchmark::State& state, double instructions) {
  state.counters["ns/instruction"] =
      benchmark::Counter(instructions, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void mae_loop(benchmark::State& state) {
  Machine m(loop_program());
  for (auto _ : state) {
    auto data = fresh_data();
    if (m.run(data) != action::end) state.SkipWithError("the loop did not end");
    benchmark::DoNotOptimize(data.data());
  }
  per_instruction(state, static_cast<double>(iterations) * loop_instructions);
}

// The same computation on native integers, kept in memory like the data area.
void native_loop(benchmark::State& state) {
  struct Values {
    std::int32_t w0, w1;
    std::int64_t x1, x2, counter, limit, sum, price;
  };
  for (auto _ : state) {
    Values v{12345, 0, 123456789012345, 0, 0, iterations, 0, 1999};
    benchmark::DoNotOptimize(&v);
    while (true) {
      v.w1 = v.w0;
      v.x2 = v.x1;
      v.counter += 1;
      v.sum += v.price;
      benchmark::ClobberMemory();
      if (!(v.counter < v.limit)) break;
    }
    benchmark::DoNotOptimize(&v);
  }
}

// The same routines the handlers call, without the interpreter between them.
void direct_calls(benchmark::State& state) {
  for (auto _ : state) {
    auto data = fresh_data();
    auto* bytes = reinterpret_cast<std::uint8_t*>(data.data());
    const std::int32_t x1d[3] = {x1, 15, -1}, x2d[3] = {x2, 15, -1}, cd[3] = {counter, 10, -1},
                       od[3] = {one, 10, -1}, ld[3] = {limit, 10, -1}, sd[3] = {sum, 15, -1},
                       pd[3] = {price, 15, -1};
    std::int32_t status = 0;
    while (true) {
      std::memmove(bytes + w1, bytes + w0, 4);
      mdrmvx(&status, bytes, x2d, bytes, x1d);
      mdrari_c(&status, bytes, cd, bytes, od, dec_add, 1);
      mdrari_c(&status, bytes, sd, bytes, pd, dec_add, 1);
      if (mdrcmx(bytes, cd, bytes, ld) != 2) break;
    }
    benchmark::DoNotOptimize(data.data());
  }
}

void mae_simple(benchmark::State& state) {
  Machine m(simple_program());
  auto data = fresh_data();
  for (auto _ : state) {
    if (m.run(data) != action::end) state.SkipWithError("the program did not end");
    benchmark::DoNotOptimize(data.data());
  }
  per_instruction(state, simple_instructions);
}


// --- String functions over rows held in memory, beside SQLite ---------------------------------
// A million rows of two VARCHAR(20) columns. Each row is moved into the data area as a fetch
// leaves it (indicator byte, characters, length field) and one run of a program tests it,
// counting the rows that qualify with SIC; SQLite counts the same rows of an in-memory
// table with a prepared statement.
constexpr std::int32_t string_rows = 1'000'000;
constexpr std::int32_t column_max = 20;
constexpr std::int32_t row_bytes = 1 + column_max + 3;  // value and its 2-digit length field
constexpr std::int32_t column = 600, column_lf = column + 1 + column_max;
constexpr std::int32_t work = 640, work_lf = work + 1 + column_max;
constexpr std::int32_t pattern = 680, pattern_lf = pattern + 1 + column_max;
constexpr std::int32_t pattern_slot = 180;  // word index: data-area bytes 716 to 719
constexpr std::int32_t start_at = 730, length_at = 740;  // numbers of 5 digits
constexpr std::int32_t piece = 760, piece_max = 8, piece_lf = piece + 1 + piece_max;
constexpr std::int32_t literal = 780;  // 'xyz', fixed

struct StringRows {
  std::vector<std::string> names, codes;
  // The data-area images of the columns, row after row.
  std::vector<std::uint8_t> name_images, code_images;
};

void put_varying(std::uint8_t* image, std::string_view text) {
  image[0] = 0;
  std::memset(image + 1, ' ', column_max);
  std::memcpy(image + 1, text.data(), text.size());
  const std::int32_t descriptor[2] = {column_max, 1 + column_max};
  dascl1_c(reinterpret_cast<std::int32_t*>(image), descriptor, static_cast<std::int32_t>(text.size()));
}

const StringRows& string_rows_data() {
  static const StringRows rows = [] {
    StringRows r;
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
      seed = seed * 1103515245U + 12345U;
      return (seed >> 8) % n;
    };
    auto letters = [&](std::size_t n) {
      std::string s;
      for (std::size_t k = 0; k < n; ++k) s += static_cast<char>((next(2) != 0 ? 'a' : 'A') + next(26));
      return s;
    };
    std::vector<std::uint8_t> image(static_cast<std::size_t>(row_bytes) + 4);
    for (std::int32_t k = 0; k < string_rows; ++k) {
      std::string name = letters(4 + next(16));
      if (next(20) == 0) name.replace(0, 2, next(2) != 0 ? "ab" : "Ab");
      std::string code = letters(3 + next(10));
      if (next(20) == 0) code = letters(2) + "xyz";
      r.names.push_back(name);
      r.codes.push_back(code);
      for (const auto& [text, images] : {std::pair{&name, &r.name_images}, std::pair{&code, &r.code_images}}) {
        put_varying(image.data(), *text);
        images->insert(images->end(), image.begin(), image.begin() + row_bytes);
      }
    }
    return r;
  }();
  return rows;
}

// UPPER(name) LIKE 'AB%': the pattern compiled once into its slot (IMX), the name copied
// (MTV) and folded in place (ULX), then the LIKE (MXF).
std::vector<std::int32_t> upper_like_program() {
  return program({
      {op("IMX"), 1, pattern_slot, 0, pattern, column_max, pattern_lf, -1, 1, -1, 1},  // 2
      {op("MTV"), work, column_max, work_lf, column, column_max, column_lf},          // 13
      {op("ULX"), 2, work, column_max, work_lf, 1},                                    // 20
      {op("MXF"), 1, work, column_max, work_lf, pattern_slot, 1, 0, 36 - 26},          // 26
      {op("SIC")},                                                                     // 35
      {op("END"), 0},                                                                  // 36
  });
}

// SUBSTRING(s FROM 3 FOR 5) = 'xyz'.
std::vector<std::int32_t> substring_program() {
  constexpr std::int32_t equal = 1;
  return program({
      {op("SUS"), piece, piece_max, piece_lf, column, column_max, column_lf, start_at, 5, length_at, 5},  // 2
      {op("CXF"), equal, piece, piece_max, piece_lf, literal, 3, -1, 1, 0, 25 - 13},                       // 13
      {op("SIC")},                                                                                          // 24
      {op("END"), 0},                                                                                       // 25
  });
}

// The SQL pool the compiled pattern lives in.
struct BenchPool {
  BenchPool() {
    constexpr std::int32_t words = 1 << 16;
    array.reset(tavik::reserve_word_array(words));
    if (!array) std::abort();
    array.get()[0] = 0x7FFFFFFF;  // no extension budget limit
    std::int32_t size = words;
    dgspc2_c(array.get(), &size, -4);
    dbdyn2 = array.get();
  }
  tavik::ReservedWordArray array;
};

std::vector<std::int32_t> string_data() {
  std::vector<std::int32_t> data(data_words, 0);
  auto* bytes = reinterpret_cast<std::uint8_t*>(data.data());
  put_varying(bytes + pattern, "AB%");
  set_number(data, start_at, 5, 0, 3);
  set_number(data, length_at, 5, 0, 5);
  bytes[literal] = 0;
  std::memcpy(bytes + literal + 1, "xyz", 3);
  return data;
}

// Runs the program once per row image; the count of qualifying rows.
std::int32_t mae_count(Machine& m, std::vector<std::int32_t>& data, const std::vector<std::uint8_t>& images) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(data.data());
  data[rvec::counter] = 0;
  for (std::size_t at = 0; at < images.size(); at += row_bytes) {
    std::memcpy(bytes + column, images.data() + at, row_bytes);
    if (m.run(data) != action::end) std::abort();
  }
  return data[rvec::counter];
}

// The rows in an in-memory SQLite table and one prepared count.
class SqliteRows {
 public:
  SqliteRows() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) std::abort();
    exec("CREATE TABLE t(name TEXT, s TEXT); BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
    const StringRows& rows = string_rows_data();
    for (std::size_t k = 0; k < rows.names.size(); ++k) {
      sqlite3_bind_text(insert, 1, rows.names[k].c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, rows.codes[k].c_str(), -1, SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec("COMMIT");
  }
  ~SqliteRows() { sqlite3_close(db_); }
  SqliteRows(const SqliteRows&) = delete;
  SqliteRows& operator=(const SqliteRows&) = delete;

  std::int64_t count(sqlite3_stmt* statement) const {
    sqlite3_reset(statement);
    if (sqlite3_step(statement) != SQLITE_ROW) std::abort();
    return sqlite3_column_int64(statement, 0);
  }
  sqlite3_stmt* prepare(const char* sql) const {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
    return statement;
  }

 private:
  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
  sqlite3* db_ = nullptr;
};

const SqliteRows& sqlite_rows() {
  static const SqliteRows rows;
  return rows;
}

void string_benchmark(benchmark::State& state, std::vector<std::int32_t> code, bool names) {
  BenchPool pool;
  Machine m(std::move(code));
  const StringRows& rows = string_rows_data();
  auto data = string_data();
  std::int32_t counted = 0;
  for (auto _ : state) counted = mae_count(m, data, names ? rows.name_images : rows.code_images);
  state.counters["rows"] = counted;
  dbdyn2 = nullptr;
}

void sqlite_benchmark(benchmark::State& state, const char* sql) {
  const SqliteRows& rows = sqlite_rows();
  sqlite3_stmt* statement = rows.prepare(sql);
  std::int64_t counted = 0;
  for (auto _ : state) counted = rows.count(statement);
  state.counters["rows"] = static_cast<double>(counted);
  sqlite3_finalize(statement);
}

void mae_upper_like(benchmark::State& state) { string_benchmark(state, upper_like_program(), true); }
void sqlite_upper_like(benchmark::State& state) {
  sqlite_benchmark(state, "SELECT count(*) FROM t WHERE upper(name) LIKE 'AB%'");
}
void mae_substring(benchmark::State& state) { string_benchmark(state, substring_program(), false); }
void sqlite_substring(benchmark::State& state) {
  sqlite_benchmark(state, "SELECT count(*) FROM t WHERE substr(s, 3, 5) = 'xyz'");
}

// --- SUM(price) over DECIMAL(15,2) rows held in memory, beside SQLite -------------------------
// A million prices in their stored form. One run of a program scans them through a small row
// access layer that hands the next row to GNR (as a fetch leaves it in the TDA's record
// area) and sums them with the set-function instructions: SFB, then SFH and SIV for every
// row, then SFE. SQLite sums the same prices of an in-memory table with a prepared
// statement.
namespace sum_scan {

constexpr std::int32_t rows = 1'000'000;
constexpr std::int32_t precision = 15, price_bytes = (precision + 4) / 2;
constexpr std::int32_t tda_word = 100;  // the TDA's word index
constexpr std::int32_t row_at = 4 * tda::word_of(tda_word, tda::key_area);
constexpr std::int32_t count_at = 800, sum_at = 820;
constexpr std::int32_t count_precision = 10, sum_precision = 20;

// Prices 0.01 to 9999.99, every hundredth NULL: the stored images and the same values.
struct Prices {
  std::vector<std::uint8_t> images;
  std::vector<std::int64_t> cents;  // -1: NULL
};

const Prices& prices() {
  static const Prices p = [] {
    Prices r;
    std::uint32_t seed = 4711;
    std::vector<std::int32_t> scratch(8, 0);
    for (std::int32_t k = 0; k < rows; ++k) {
      seed = seed * 1103515245U + 12345U;
      const std::int64_t cents = k % 100 == 99 ? -1 : 1 + (seed >> 8) % 999999;
      std::fill(scratch.begin(), scratch.end(), 0);
      if (cents < 0) {
        std::memset(scratch.data(), 0xFF, price_bytes);
      } else {
        set_number(scratch, 0, precision, 2, cents);
      }
      const auto* image = reinterpret_cast<const std::uint8_t*>(scratch.data());
      r.images.insert(r.images.end(), image, image + price_bytes);
      r.cents.push_back(cents);
    }
    return r;
  }();
  return p;
}

// The row access layer of the scan: GNR gets the next image, or status 1 at the end.
std::size_t next_row = 0;
void next_price(std::int32_t* tda, std::int32_t*, std::int32_t) {
  const std::vector<std::uint8_t>& images = prices().images;
  if (next_row >= images.size()) {
    tda[tda::status] = 1;
    return;
  }
  std::memcpy(reinterpret_cast<std::uint8_t*>(tda + tda::key_area), images.data() + next_row, price_bytes);
  next_row += price_bytes;
  tda[tda::status] = 0;
}

std::vector<std::int32_t> sum_program() {
  constexpr std::int32_t sum_kind = 3;
  return program({
      {op("SFB"), sum_kind, count_at, count_precision, sum_at, sum_precision},                     // 2
      {op("GNR"), tda_word, 28 - 8},                                                               // 8
      {op("SFH"), sum_kind, count_at, count_precision, sum_at, sum_precision, row_at, precision},  // 11
      {op("TVT"), 1, row_at, 26 - 19},                                                             // 19: NULL rows are not counted
      {op("SIV"), count_at, count_precision},                                                      // 23
      {op("JMP"), 8 - 26},                                                                         // 26
      {op("SFE"), sum_kind, count_at, count_precision, sum_at, sum_precision},                     // 28
      {op("END"), 0},                                                                              // 34
  });
}

double sum_of(std::vector<std::int32_t>& data) {
  const std::int32_t desc[3] = {sum_at, sum_precision, -1};
  double value = 0;
  std::int32_t status = 0;
  mdrcfx(&status, &value, reinterpret_cast<const std::uint8_t*>(data.data()), desc);
  return value;
}

void mae_sum(benchmark::State& state) {
  BenchPool pool;
  Machine m(sum_program());
  prices();
  tavik::exec::install_row_access_layer({.dugnr1_c = next_price});
  double total = 0;
  for (auto _ : state) {
    std::vector<std::int32_t> data(data_words, 0);
    next_row = 0;
    if (m.run(data) != action::end) state.SkipWithError("the scan did not end");
    total = sum_of(data);
  }
  tavik::exec::remove_row_access_layer();
  state.counters["sum"] = total;
  dbdyn2 = nullptr;
}

// The same prices in an in-memory SQLite table (NULL where the image is NULL).
class SqlitePrices {
 public:
  SqlitePrices() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) std::abort();
    sqlite3_exec(db_, "CREATE TABLE p(price DECIMAL(15,2)); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO p VALUES(?)", -1, &insert, nullptr);
    for (const std::int64_t cents : prices().cents) {
      if (cents < 0) {
        sqlite3_bind_null(insert, 1);
      } else {
        sqlite3_bind_double(insert, 1, static_cast<double>(cents) / 100);
      }
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~SqlitePrices() { sqlite3_close(db_); }
  SqlitePrices(const SqlitePrices&) = delete;
  SqlitePrices& operator=(const SqlitePrices&) = delete;
  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

void sqlite_sum(benchmark::State& state) {
  static const SqlitePrices table;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(table.db(), "SELECT sum(price) FROM p", -1, &statement, nullptr) != SQLITE_OK) std::abort();
  double total = 0;
  for (auto _ : state) {
    sqlite3_reset(statement);
    if (sqlite3_step(statement) != SQLITE_ROW) std::abort();
    total = sqlite3_column_double(statement, 0);
  }
  sqlite3_finalize(statement);
  state.counters["sum"] = total;
}

}  // namespace sum_scan

}  // namespace

BENCHMARK(mae_loop)->Unit(benchmark::kMillisecond);
BENCHMARK(native_loop)->Unit(benchmark::kMillisecond);
BENCHMARK(direct_calls)->Unit(benchmark::kMillisecond);
BENCHMARK(mae_simple)->Unit(benchmark::kMicrosecond);
BENCHMARK(mae_upper_like)->Unit(benchmark::kMillisecond);
BENCHMARK(sqlite_upper_like)->Unit(benchmark::kMillisecond);
BENCHMARK(mae_substring)->Unit(benchmark::kMillisecond);
BENCHMARK(sqlite_substring)->Unit(benchmark::kMillisecond);
BENCHMARK(sum_scan::mae_sum)->Unit(benchmark::kMillisecond);
BENCHMARK(sum_scan::sqlite_sum)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  tavik::bench::RatioReporter reporter("MAE", "C++");
  reporter.add({"loop vs native integers", "mae_loop", "native_loop", 15});
  reporter.add({"loop vs direct calls", "mae_loop", "direct_calls", 0});
  reporter.add({"UPPER(name) LIKE 'AB%' vs SQLite", "mae_upper_like", "sqlite_upper_like", 1});
  reporter.add({"SUBSTRING(s,3,5)='xyz' vs SQLite", "mae_substring", "sqlite_substring", 1});
  reporter.add({"SUM(price) DECIMAL(15,2) vs SQLite", "sum_scan::mae_sum", "sum_scan::sqlite_sum", 1});
  return tavik::bench::run_with_table(argc, argv, reporter);
}
