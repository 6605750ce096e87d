// The request road in process beside SQLite's C API on a file database, in the same run:
// - a point SELECT by primary key of a 100,000-row table t(id INTEGER PRIMARY KEY,
//   name VARCHAR(40), amount DECIMAL(12,2)) with random keys: compiled once (code 118 with
//   one `?`), then per row one fetch request carrying the key (code 38), against SQLite's
//   bind, step and reset of a statement prepared once; target: not slower (ratio <= 1.0);
// - a single-row INSERT and its COMMIT: the compiled INSERT executed (code 37), then code
//   47, against SQLite's prepared INSERT inside BEGIN and COMMIT in WAL mode with
//   synchronous=FULL; target: not slower; and the same pair again with the engine's files
//   written without synchronous writes (TAVIK_BOOSTIO, read when the engine opens its
//   files, so the engine starts again) against synchronous=OFF.
// Both tables are filled before the timing; the table after the console output gives the
// ratios.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "bench/road_bench_support.h"

namespace {

using namespace tavik::bench::road;
namespace road = tavik::testing::road;

constexpr std::int32_t request_road_rows = 100000;
constexpr std::int32_t commits_per_apply = 5;

std::string request_road_name(std::int32_t id) { return "name " + std::to_string(id); }
std::string request_road_amount(std::int32_t id) {
  return std::to_string(id % 10000) + "." + std::to_string(10 + id % 90);
}

// The engine's table, filled once through the road (one transaction).
struct RequestRoadEngine {
  static RequestRoadEngine& get() {
    static RequestRoadEngine side;
    return side;
  }
  RequestRoadEngine() {
    RoadSide& s = RoadSide::get();
    s.run("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), AMOUNT DECIMAL(12,2))");
    insert = s.prepare("INSERT INTO T (ID, NAME, AMOUNT) VALUES (?, ?, ?)");
    for (std::int32_t id = 1; id <= request_road_rows; ++id) {
      const road::Executed e =
          s.client().execute(insert, {std::to_string(id), request_road_name(id), request_road_amount(id)});
      if (e.status != 0) road_bench_fail("INSERT " + std::to_string(id) + ": " + std::to_string(e.status));
    }
    if (s.client().end_transaction(road::road_commit) != 0) road_bench_fail("the fill's commit");
    // With logging on, commits are applied in batches of five: the fill's 100,000 rows
    // would otherwise be applied inside the first timed batch of single-row commits. One
    // whole batch of them first applies it.
    for (std::int32_t k = 0; k < commits_per_apply; ++k) insert_commit();
    point = s.prepare("SELECT ID, NAME, AMOUNT FROM T WHERE ID = ?");
  }
  // One more row and its commit: 0, or the failing status.
  std::int32_t insert_commit() {
    RoadClient& client = RoadSide::get().client();
    const std::int32_t id = ++next_id;
    const road::Executed e =
        client.execute(insert, {std::to_string(id), request_road_name(id), request_road_amount(id)});
    if (e.status != 0) return e.status;
    return client.end_transaction(road::road_commit);
  }
  // Starts the engine again with its files written without synchronous writes.
  void boost() {
    if (boosted) return;
    boosted = true;
    setenv("TAVIK_BOOSTIO", "1", 1);
    RoadSide& s = RoadSide::get();
    s.reopen();
    insert = s.prepare("INSERT INTO T (ID, NAME, AMOUNT) VALUES (?, ?, ?)");
    point = s.prepare("SELECT ID, NAME, AMOUNT FROM T WHERE ID = ?");
  }
  Prepared insert;
  Prepared point;
  std::int32_t next_id = request_road_rows;
  bool boosted = false;
};

// SQLite's table with the same rows.
struct RequestRoadSqlite {
  static RequestRoadSqlite& get() {
    static RequestRoadSqlite side;
    return side;
  }
  RequestRoadSqlite() {
    file.exec("PRAGMA journal_mode=WAL");
    file.exec("PRAGMA synchronous=FULL");
    file.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(40), amount DECIMAL(12,2))");
    insert = file.prepare("INSERT INTO t VALUES (?, ?, ?)");
    file.exec("BEGIN");
    for (std::int32_t id = 1; id <= request_road_rows; ++id) add(id);
    file.exec("COMMIT");
    point = file.prepare("SELECT id, name, amount FROM t WHERE id = ?");
  }
  ~RequestRoadSqlite() {
    sqlite3_finalize(insert);
    sqlite3_finalize(point);
  }
  void add(std::int32_t id) {
    const std::string name = request_road_name(id);
    const std::string amount = request_road_amount(id);
    sqlite3_bind_int(insert, 1, id);
    sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, amount.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) road_bench_fail("SQLite INSERT");
    sqlite3_reset(insert);
  }
  SqliteFile file;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* point = nullptr;
  std::int32_t next_id = request_road_rows;
};

void PointSelect_road(benchmark::State& state) {
  RequestRoadEngine& e = RequestRoadEngine::get();
  RoadClient& client = RoadSide::get().client();
  std::mt19937 random(42);
  std::uniform_int_distribution<std::int32_t> key(1, request_road_rows);
  for (auto _ : state) {
    const Fetched f = client.fetch_all(e.point, {std::to_string(key(random))}, 2);
    if (f.status != 0 || f.rows.size() != 1) state.SkipWithError("the point SELECT failed");
    benchmark::DoNotOptimize(f);
  }
  client.end_transaction(road::road_commit);
}

void PointSelect_sqlite(benchmark::State& state) {
  RequestRoadSqlite& s = RequestRoadSqlite::get();
  std::mt19937 random(42);
  std::uniform_int_distribution<std::int32_t> key(1, request_road_rows);
  for (auto _ : state) {
    sqlite3_bind_int(s.point, 1, key(random));
    if (sqlite3_step(s.point) != SQLITE_ROW) state.SkipWithError("the point SELECT failed");
    benchmark::DoNotOptimize(sqlite3_column_text(s.point, 1));
    sqlite3_reset(s.point);
  }
}

void insert_commit_road(benchmark::State& state, bool boosted) {
  RequestRoadEngine& e = RequestRoadEngine::get();
  if (boosted) e.boost();
  for (auto _ : state) {
    if (e.insert_commit() != 0) state.SkipWithError("the INSERT and COMMIT failed");
  }
}

void insert_commit_sqlite(benchmark::State& state, bool unsynchronised) {
  RequestRoadSqlite& s = RequestRoadSqlite::get();
  if (unsynchronised) s.file.exec("PRAGMA synchronous=OFF");
  for (auto _ : state) {
    s.file.exec("BEGIN");
    s.add(++s.next_id);
    s.file.exec("COMMIT");
  }
}

void InsertCommit_road(benchmark::State& state) { insert_commit_road(state, false); }
void InsertCommit_sqlite(benchmark::State& state) { insert_commit_sqlite(state, false); }
void InsertCommitBoost_road(benchmark::State& state) { insert_commit_road(state, true); }
void InsertCommitBoost_sqlite(benchmark::State& state) { insert_commit_sqlite(state, true); }

BENCHMARK(PointSelect_road)->Name("PointSelect/road")->UseRealTime();
BENCHMARK(PointSelect_sqlite)->Name("PointSelect/sqlite")->UseRealTime();
BENCHMARK(InsertCommit_road)->Name("InsertCommit/road")->UseRealTime();
BENCHMARK(InsertCommit_sqlite)->Name("InsertCommit/sqlite")->UseRealTime();
// Last: the engine stays boosted and SQLite unsynchronised from here on.
BENCHMARK(InsertCommitBoost_road)->Name("InsertCommitBoost/road")->UseRealTime();
BENCHMARK(InsertCommitBoost_sqlite)->Name("InsertCommitBoost/sqlite")->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  tavik::bench::RatioReporter reporter("road", "sqlite");
  reporter.add(
      {"point SELECT (38 with its key)", "PointSelect/road/real_time", "PointSelect/sqlite/real_time", 1.0});
  reporter.add(
      {"INSERT + COMMIT (37, 47)", "InsertCommit/road/real_time", "InsertCommit/sqlite/real_time", 1.0});
  reporter.add({"INSERT + COMMIT, BOOSTIO / sync OFF", "InsertCommitBoost/road/real_time",
                "InsertCommitBoost/sqlite/real_time", 1.0});
  return road_bench_main(argc, argv, reporter);
}
