// Support of the benchmarks that time the request road as a client takes it: a database the
// database generator makes in a folder of its own, one road to it (the in-process channel,
// which starts the engine inside this process), SQLite's file database beside it, and the
// ratio table. The road and the database are closed by `road_bench_end` before the program
// returns, never by a static destructor: by then the engine library's own statics may be
// gone.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "bench/bench_folder.h"
#include "bench/ratio_table.h"
#include "tests/engine_home_test_support.h"
#include "tests/request_road_client.h"

namespace tavik::bench::road {

using testing::road::Fetched;
using testing::road::Prepared;
using testing::road::RoadClient;
using testing::road::Row;

inline constexpr std::string_view road_bench_database = "bench";
inline constexpr std::string_view road_bench_password = "Bench1";

[[noreturn]] inline void road_bench_fail(const std::string& what) {
  std::fprintf(stderr, "benchmark set-up failed: %s\n", what.c_str());
  std::exit(1);
}

// The database and the road to it, made on first use and kept for the run.
class RoadSide {
 public:
  static RoadSide& get() {
    if (!held()) held().reset(new RoadSide());
    return *held();
  }
  // Disconnects, stops the engine and removes the database.
  static void end() { held().reset(); }

  RoadClient& client() { return *client_; }
  // Closes the road, which stops the engine, and opens it again on the same database: the
  // engine reads its file settings anew. Statements prepared before are gone.
  void reopen() {
    client_ = std::make_unique<RoadClient>();
    if (const std::int32_t s = client_->open(road_bench_database, home_, "SYSADM", road_bench_password);
        s != 0)
      road_bench_fail("the road's open: " + std::to_string(s));
  }
  const std::string& home() const { return home_; }

  // A statement compiled with option 3, run when it needs running, released and committed.
  void run(std::string_view sql) {
    const Prepared p = client_->prepare(sql);
    if (p.status != 0) road_bench_fail(std::string(sql) + ": " + client_->first_message().second);
    if (p.statement != 0) {
      if (const std::int32_t s = client_->execute(p).status; s != 0)
        road_bench_fail(std::string(sql) + ": " + std::to_string(s));
      client_->release(p);
    }
    if (client_->end_transaction(testing::road::road_commit) != 0)
      road_bench_fail(std::string(sql) + ": commit");
  }
  Prepared prepare(std::string_view sql) {
    Prepared p = client_->prepare(sql, 7);
    if (p.status != 0) road_bench_fail(std::string(sql) + ": " + client_->first_message().second);
    return p;
  }

  ~RoadSide() {
    client_.reset();
    unsetenv("TAVIK_SQLHOSTS");
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }
  RoadSide(const RoadSide&) = delete;
  RoadSide& operator=(const RoadSide&) = delete;

 private:
  RoadSide() {
    void* library = nullptr;
    // ROAD_BENCH_FOLDER names where the database is made.
    testing::generated_database(SYSDBMAKE, road_bench_database, road_bench_password, library, home_,
                                bench_folder("ROAD_BENCH_FOLDER"));
    if (home_.empty() || !std::filesystem::exists(home_ + "/sysdb92.dbf"))
      road_bench_fail("the database generator");
    reopen();
  }
  static std::unique_ptr<RoadSide>& held() {
    static std::unique_ptr<RoadSide> side;
    return side;
  }

  std::string home_;
  std::unique_ptr<RoadClient> client_;
};

// SQLite's file database in a folder of its own.
class SqliteFile {
 public:
  SqliteFile() {
    char folder[] = "/tmp/tavik-road-bench-sqlite-XXXXXX";
    if (mkdtemp(folder) == nullptr) road_bench_fail("no folder for SQLite's database");
    home_ = folder;
    if (sqlite3_open((home_ + "/bench.db").c_str(), &db_) != SQLITE_OK) road_bench_fail("sqlite3_open");
  }
  ~SqliteFile() {
    sqlite3_close(db_);
    std::filesystem::remove_all(home_);
  }
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;

  sqlite3* db() const { return db_; }
  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
      road_bench_fail("SQLite: " + std::string(message != nullptr ? message : sql));
  }
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      road_bench_fail("SQLite prepare: " + std::string(sqlite3_errmsg(db_)));
    return statement;
  }

 private:
  sqlite3* db_ = nullptr;
  std::string home_;
};

// Runs the benchmarks with the ratio table, then ends the road before the program returns.
inline int road_bench_main(int argc, char** argv, RatioReporter& reporter) {
  const int code = run_with_table(argc, argv, reporter);
  RoadSide::end();
  return code;
}

}  // namespace tavik::bench::road
