// SQL statements executed by the engine through the request road beside SQLite's prepared
// statements on an in-memory database with the same rows, in the same run, over 100,000
// rows (our pages warm in the buffer pool), each compiled once with its `?` markers:
// - a point SELECT by primary key;
// - a range scan with a filter (k BETWEEN ? AND ? AND v > ?, about 1% of the rows);
// - a 2-table join on an indexed foreign key, for one parent;
// - SELECT g, COUNT(*), SUM(v) ... GROUP BY g over 100 groups.
// Each has the target 1.0. Both sides read every value of every delivered row once, in its
// own form (SQLite's columns through its column calls, the road's packed values through the
// direct integer readers), both bind their `?` keys as binary integers, and neither makes texts
// of numbers that a client would not ask for.
// The load (a parameterised INSERT per row in one transaction)
// is printed beside SQLite's with no target. The table after the console output gives the
// ratios.
//
// SQL_EXECUTION_ROWS sets the number of rows (default 100,000; at least 10,000), e.g.
// 1000000 for the large runs; the range scan reads 2% of the keys at any size. A large load
// writes synchronously: ROAD_BENCH_FOLDER=/dev/shm keeps a million rows to minutes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/road_bench_support.h"
#include "types/decimal/direct_integer.h"

namespace {

using namespace tavik::bench::road;
namespace road = tavik::testing::road;

std::int32_t sql_execution_row_count() {
  const char* text = std::getenv("SQL_EXECUTION_ROWS");
  const long rows = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  // The join's 1,000 parents need rows enough to have children each.
  return rows >= 10000 && rows <= 10000000 ? static_cast<std::int32_t>(rows) : 100000;
}
const std::int32_t sql_execution_rows = sql_execution_row_count();
// The keys of a range scan: with v > 500 about half of them are delivered, 1% of the rows.
const std::int32_t sql_execution_range_keys = sql_execution_rows / 50;
constexpr std::int32_t sql_execution_parents = 1000;
constexpr std::int32_t sql_execution_groups = 100;

std::int32_t sql_execution_value(std::int32_t k) { return (k * 7919) % 1000; }

// The loads' times in seconds, once each side is loaded.
double sql_execution_load_road = 0;
double sql_execution_load_sqlite = 0;

struct SqlExecutionQueries {
  const char* point = "SELECT K, G, V FROM R WHERE K = ?";
  const char* range = "SELECT K, V FROM R WHERE K BETWEEN ? AND ? AND V > ?";
  const char* join = "SELECT P.N, R.K FROM P, R WHERE R.P = P.ID AND P.ID = ?";
  const char* group = "SELECT G, COUNT(*), SUM(V) FROM R GROUP BY G";
};

// The engine's tables, loaded once through the road; the load's time is printed.
struct SqlExecutionEngine {
  static SqlExecutionEngine& get() {
    static SqlExecutionEngine side;
    return side;
  }
  SqlExecutionEngine() {
    RoadSide& s = RoadSide::get();
    // The engine's default buffer pools hold a few megabytes: the million-row tables would be
    // read from their files again by every query. Pools that hold them keep the pages warm,
    // as the comparison with an in-memory database assumes.
    std::ofstream(s.home() + "/singledefs") << "Pages2K 16000\nPages16K 4096\nPages64K 2048\n";
    s.reopen();
    s.run("CREATE TABLE P (ID INTEGER PRIMARY KEY, N VARCHAR(20))");
    s.run("CREATE TABLE R (K INTEGER PRIMARY KEY, G INTEGER, V INTEGER, P INTEGER REFERENCES P (ID))");
    s.run("CREATE INDEX RP ON R (P)");
    RoadClient& client = s.client();
    const Prepared parent = s.prepare("INSERT INTO P VALUES (?, ?)");
    for (std::int32_t id = 1; id <= sql_execution_parents; ++id) {
      if (client.execute(parent, {std::to_string(id), "parent " + std::to_string(id)}).status != 0)
        road_bench_fail("INSERT INTO P");
    }
    const Prepared row = s.prepare("INSERT INTO R VALUES (?, ?, ?, ?)");
    const auto start = std::chrono::steady_clock::now();
    for (std::int32_t k = 1; k <= sql_execution_rows; ++k) {
      const road::Executed e = client.execute(
          row, {std::to_string(k), std::to_string(k % sql_execution_groups),
                std::to_string(sql_execution_value(k)), std::to_string(1 + k % sql_execution_parents)});
      if (e.status != 0)
        road_bench_fail("INSERT INTO R " + std::to_string(k) + ": " + std::to_string(e.status));
    }
    if (client.end_transaction(road::road_commit) != 0) road_bench_fail("the load's commit");
    sql_execution_load_road = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const SqlExecutionQueries q;
    point = s.prepare(q.point);
    range = s.prepare(q.range);
    join = s.prepare(q.join);
    group = s.prepare(q.group);
  }
  Prepared point, range, join, group;
};

struct SqlExecutionSqlite {
  static SqlExecutionSqlite& get() {
    static SqlExecutionSqlite side;
    return side;
  }
  SqlExecutionSqlite() {
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) road_bench_fail("sqlite3_open");
    exec("CREATE TABLE P (ID INTEGER PRIMARY KEY, N VARCHAR(20))");
    exec("CREATE TABLE R (K INTEGER PRIMARY KEY, G INTEGER, V INTEGER, P INTEGER REFERENCES P (ID))");
    exec("CREATE INDEX RP ON R (P)");
    exec("BEGIN");
    sqlite3_stmt* parent = prepare("INSERT INTO P VALUES (?, ?)");
    for (std::int32_t id = 1; id <= sql_execution_parents; ++id) {
      const std::string n = "parent " + std::to_string(id);
      sqlite3_bind_int(parent, 1, id);
      sqlite3_bind_text(parent, 2, n.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(parent);
      sqlite3_reset(parent);
    }
    sqlite3_finalize(parent);
    sqlite3_stmt* row = prepare("INSERT INTO R VALUES (?, ?, ?, ?)");
    const auto start = std::chrono::steady_clock::now();
    for (std::int32_t k = 1; k <= sql_execution_rows; ++k) {
      sqlite3_bind_int(row, 1, k);
      sqlite3_bind_int(row, 2, k % sql_execution_groups);
      sqlite3_bind_int(row, 3, sql_execution_value(k));
      sqlite3_bind_int(row, 4, 1 + k % sql_execution_parents);
      if (sqlite3_step(row) != SQLITE_DONE) road_bench_fail("SQLite INSERT INTO R");
      sqlite3_reset(row);
    }
    sqlite3_finalize(row);
    exec("COMMIT");
    sql_execution_load_sqlite =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const SqlExecutionQueries q;
    point = prepare(q.point);
    range = prepare(q.range);
    join = prepare(q.join);
    group = prepare(q.group);
  }
  ~SqlExecutionSqlite() {
    for (sqlite3_stmt* s : {point, range, join, group}) sqlite3_finalize(s);
    sqlite3_close(db);
  }
  void exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) road_bench_fail(sql);
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) road_bench_fail(sql);
    return s;
  }
  // Steps through every row, reading each value in its own form as a client would: their count.
  static std::int64_t rows_of(sqlite3_stmt* s) {
    std::int64_t n = 0;
    std::int64_t seen = 0;
    const int columns = sqlite3_column_count(s);
    while (sqlite3_step(s) == SQLITE_ROW) {
      ++n;
      for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(s, c)) {
          case SQLITE_INTEGER:
            seen += sqlite3_column_int64(s, c);
            break;
          case SQLITE_FLOAT:
            seen += static_cast<std::int64_t>(sqlite3_column_double(s, c));
            break;
          case SQLITE_TEXT:
            seen += sqlite3_column_text(s, c)[0];
            seen += sqlite3_column_bytes(s, c);
            break;
          default:
            break;
        }
      }
    }
    benchmark::DoNotOptimize(seen);
    sqlite3_reset(s);
    return n;
  }
  sqlite3* db = nullptr;
  sqlite3_stmt *point = nullptr, *range = nullptr, *join = nullptr, *group = nullptr;
};

// The `?` values of iteration i, the same on both sides.
struct SqlExecutionKeys {
  std::mt19937 random{7};
  std::int32_t key() { return std::uniform_int_distribution<std::int32_t>(1, sql_execution_rows)(random); }
  std::int32_t range_start() {
    return std::uniform_int_distribution<std::int32_t>(1,
                                                       sql_execution_rows - sql_execution_range_keys)(random);
  }
  std::int32_t parent() {
    return std::uniform_int_distribution<std::int32_t>(1, sql_execution_parents)(random);
  }
};

// Reads each value of a delivered row in its own form, as SQLite's side reads its columns: a
// whole number as a 64-bit integer, another number as a double, a text as its characters in
// place. Returns a sum of what it read, so that the reads are not left out.
std::int64_t sql_execution_read_row(std::span<const std::uint8_t> row,
                                    const std::vector<road::Item>& columns) {
  std::int64_t seen = 0;
  std::size_t at = 0;
  for (const road::Item& c : columns) {
    const std::size_t bytes = road::road_item_bytes(c);
    if (at + bytes > row.size()) break;
    const std::uint8_t* v = row.data() + at;
    at += bytes;
    const std::int32_t type = std::abs(c.type);
    if (road::road_is_lob(type) || v[0] == tavik::exec::indicator_null) continue;
    std::int32_t status = 0;
    if (!road::road_is_text(type)) {
      const std::array<std::int32_t, 3> desc{0, c.length, c.scale};
      if (c.scale == 0 && c.length <= 18) {
        std::int64_t integer = 0;
        mdrc64x(&status, &integer, v, desc.data());
        seen += integer;
      } else {
        double number = 0;
        mdrcfx(&status, &number, v, desc.data());
        seen += static_cast<std::int64_t>(number);
      }
      continue;
    }
    // A varying text's length follows its characters as a number; the characters are read
    // where they are.
    const std::size_t unit = type == tavik::host_type::nchar || type == tavik::host_type::nvarchar ? 3 : 1;
    std::int32_t n = c.length;
    if (type == tavik::host_type::varchar || type == tavik::host_type::nvarchar) {
      const std::array<std::int32_t, 3> desc{0, road::road_digits(c.length), 0};
      mdrc32x(&status, &n, v + 1 + unit * static_cast<std::size_t>(c.length), desc.data());
    }
    seen += n > 0 ? v[unit] + n : 0;
  }
  return seen;
}

// `own_transaction` ends the transaction after each query, as SQLite's statements end theirs;
// otherwise one transaction takes every query of the run, and its read set grows with them.
void run_road(benchmark::State& state, Prepared SqlExecutionEngine::*which, bool own_transaction = false) {
  SqlExecutionEngine& e = SqlExecutionEngine::get();
  RoadClient& client = RoadSide::get().client();
  SqlExecutionKeys keys;
  const Prepared& p = e.*which;
  for (auto _ : state) {
    // The keys go as binary integers, as SQLite's side binds them.
    Row values;
    if (which == &SqlExecutionEngine::point) values = {std::int64_t{keys.key()}};
    if (which == &SqlExecutionEngine::join) values = {std::int64_t{keys.parent()}};
    if (which == &SqlExecutionEngine::range) {
      const std::int32_t from = keys.range_start();
      values = {std::int64_t{from}, std::int64_t{from + sql_execution_range_keys - 1}, std::int64_t{500}};
    }
    std::int64_t rows = 0;
    std::int64_t seen = 0;
    const std::int32_t status = client.fetch_each(p, values, 1000, [&](std::span<const std::uint8_t> row) {
      ++rows;
      seen += sql_execution_read_row(row, p.results);
    });
    if (status != 0 || rows == 0) state.SkipWithError("the query failed");
    benchmark::DoNotOptimize(seen);
    if (own_transaction && client.end_transaction(road::road_commit) != 0)
      state.SkipWithError("the commit failed");
  }
  client.end_transaction(road::road_commit);
}

void run_sqlite(benchmark::State& state, sqlite3_stmt* SqlExecutionSqlite::*which) {
  SqlExecutionSqlite& s = SqlExecutionSqlite::get();
  SqlExecutionKeys keys;
  sqlite3_stmt* st = s.*which;
  for (auto _ : state) {
    if (which == &SqlExecutionSqlite::point) sqlite3_bind_int(st, 1, keys.key());
    if (which == &SqlExecutionSqlite::join) sqlite3_bind_int(st, 1, keys.parent());
    if (which == &SqlExecutionSqlite::range) {
      const std::int32_t from = keys.range_start();
      sqlite3_bind_int(st, 1, from);
      sqlite3_bind_int(st, 2, from + sql_execution_range_keys - 1);
      sqlite3_bind_int(st, 3, 500);
    }
    if (SqlExecutionSqlite::rows_of(st) == 0) state.SkipWithError("the query failed");
  }
}

void Point_road(benchmark::State& state) { run_road(state, &SqlExecutionEngine::point); }
void Point_sqlite(benchmark::State& state) { run_sqlite(state, &SqlExecutionSqlite::point); }
void PointCommitted_road(benchmark::State& state) { run_road(state, &SqlExecutionEngine::point, true); }
void Range_road(benchmark::State& state) { run_road(state, &SqlExecutionEngine::range); }
void Range_sqlite(benchmark::State& state) { run_sqlite(state, &SqlExecutionSqlite::range); }
void Join_road(benchmark::State& state) { run_road(state, &SqlExecutionEngine::join); }
void Join_sqlite(benchmark::State& state) { run_sqlite(state, &SqlExecutionSqlite::join); }
void Group_road(benchmark::State& state) { run_road(state, &SqlExecutionEngine::group); }
void Group_sqlite(benchmark::State& state) { run_sqlite(state, &SqlExecutionSqlite::group); }

BENCHMARK(Point_road)->Name("Point/road")->UseRealTime();
BENCHMARK(Point_sqlite)->Name("Point/sqlite")->UseRealTime();
BENCHMARK(PointCommitted_road)->Name("PointCommitted/road")->UseRealTime();
BENCHMARK(Range_road)->Name("Range/road")->UseRealTime();
BENCHMARK(Range_sqlite)->Name("Range/sqlite")->UseRealTime();
BENCHMARK(Join_road)->Name("Join/road")->UseRealTime();
BENCHMARK(Join_sqlite)->Name("Join/sqlite")->UseRealTime();
BENCHMARK(Group_road)->Name("GroupBy/road")->UseRealTime();
BENCHMARK(Group_sqlite)->Name("GroupBy/sqlite")->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  tavik::bench::RatioReporter reporter("road", "sqlite");
  reporter.add({"point SELECT by key", "Point/road/real_time", "Point/sqlite/real_time", 1.0});
  reporter.add({"point SELECT, each its own transaction", "PointCommitted/road/real_time",
                "Point/sqlite/real_time", 0});
  reporter.add({"range scan with filter (1%)", "Range/road/real_time", "Range/sqlite/real_time", 1.0});
  reporter.add({"join on indexed foreign key", "Join/road/real_time", "Join/sqlite/real_time", 1.0});
  reporter.add({"GROUP BY, 100 groups", "GroupBy/road/real_time", "GroupBy/sqlite/real_time", 1.0});
  const int code = road_bench_main(argc, argv, reporter);
  const double ours = sql_execution_load_road;
  const double theirs = sql_execution_load_sqlite;
  if (ours > 0 && theirs > 0)
    std::printf(
        "\nload of %d rows, one INSERT each in one transaction: %.3f s against SQLite's %.3f s (ratio %.2f, "
        "no "
        "target)\n",
        sql_execution_rows, ours, theirs, ours / theirs);
  return code;
}
