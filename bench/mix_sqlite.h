// SQLite's side of the SQL benchmarks: an in-memory database with the tables and views of
// the front end's fake dictionary (bench/sql_front_mix.h), preparing and finalizing one
// statement at a time.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "bench/sql_front_mix.h"

namespace tavik::bench::front_mix {

// The fake dictionary's tables as SQLite declares them, with T1's second index.
inline constexpr std::string_view sqlite_schema =
    "CREATE TABLE t1 (id INTEGER PRIMARY KEY, a VARCHAR(20), name CHAR(30) DEFAULT 'none');"
    "CREATE INDEX t1_a ON t1 (a, id DESC);"
    "CREATE TABLE t2 (id INTEGER PRIMARY KEY, t1_id INTEGER, b INTEGER);"
    "CREATE TABLE t3 (id INTEGER PRIMARY KEY, t2_id INTEGER, c NUMERIC(10, 5), d DECIMAL(10), r FLOAT);"
    "CREATE TABLE events (qty SMALLINT, note NVARCHAR(40), label NCHAR(10), code CHAR(8), word CHAR(8));"
    "CREATE VIEW v1 AS SELECT id, a FROM t1 WHERE id > 0;"
    "CREATE VIEW vg AS SELECT t1_id, COUNT(*) AS n FROM t2 GROUP BY t1_id;";

// SQLite's in-memory database with the same tables.
class MixSqlite {
 public:
  MixSqlite() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) fail("sqlite3_open failed");
    char* message = nullptr;
    if (sqlite3_exec(db_, std::string(sqlite_schema).c_str(), nullptr, nullptr, &message) != SQLITE_OK)
      fail(std::string("SQLite schema: ") + (message != nullptr ? message : "?"));
  }
  ~MixSqlite() { sqlite3_close(db_); }
  MixSqlite(const MixSqlite&) = delete;
  MixSqlite& operator=(const MixSqlite&) = delete;

  // Prepares and finalizes one statement; the prepare's code.
  int prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    const int code = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    sqlite3_finalize(statement);
    return code;
  }
  const char* message() const { return sqlite3_errmsg(db_); }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace tavik::bench::front_mix
