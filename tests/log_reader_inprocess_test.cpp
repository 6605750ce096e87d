// The log reader over the log of a database the database generator made, where the engine
// logs every committed transaction: rows inserted and committed through SQL are found by
// the search for committed transactions (code 108) and read back record by record (code 107)
// through the client's transport and the in-process channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "client/hli/dispatcher.h"
#include "client/hli/state.h"
#include "client/request/request_block.h"
#include "client/request/transport.h"
#include "tests/hli_database_test_support.h"

namespace tavik::testing {
namespace {

constexpr std::int32_t log_reader_capacity = 113;        // the least a search accepts
constexpr std::int32_t log_reader_read_capacity = 4096;  // room for a catalog row's record
constexpr std::int32_t log_reader_insert = 1;            // a logged record's type: a row inserted
constexpr std::int32_t log_reader_end_of_log = 2;

// A request of `code` on the connection's session with `words` of the block built by `fill`;
// the block after the reply.
template <class Fill>
std::int32_t* log_reader_request(std::int32_t code, std::int32_t words, Fill fill) {
  std::int32_t* b = client::request_area();
  std::fill_n(b, 8 + 4 * log_reader_capacity, 0);
  b[client::request::length] = words;
  b[client::request::code] = code;
  b[3] = hli::decom3().user_session;
  fill(b);
  dsnet4(b);
  return b;
}

struct LoggedRecord {
  std::int32_t type = 0, databank = 0, table = 0;
  std::string bytes;
};
struct LoggedTransaction {
  std::int32_t number = 0;
  std::vector<LoggedRecord> records;
};

class LogReaderInProcess : public HliDatabaseTest {
 protected:
  std::int32_t open_reader() {
    const std::int32_t* b = log_reader_request(78, 5, [](std::int32_t* r) { r[2] = 1; });
    EXPECT_EQ(b[2], 0);
    return b[4];
  }
  void close_reader(std::int32_t reader) {
    const std::int32_t* b = log_reader_request(74, 5, [&](std::int32_t* r) { r[4] = reader; });
    EXPECT_EQ(b[2], 0);
  }
  // Code 108 in `mode` with a databank and a table filter and no end mark (the whole log):
  // the result, and the transaction found in `found`.
  std::int32_t find(std::int32_t reader, std::int32_t mode, std::int32_t databank, std::int32_t table,
                    LoggedTransaction& found) {
    const std::int32_t* b = log_reader_request(108, 8 + 6, [&](std::int32_t* r) {
      r[2] = mode;
      r[4] = reader;
      r[7] = log_reader_capacity;
      r[8] = 6;  // the area's words: its header and the three filters
      r[9] = 5;  // no end mark in the area
      r[11] = databank;
      r[12] = table;
    });
    // The reply (word 8 on, word 5's words) stays inside the buffer the capacity gives.
    EXPECT_EQ(b[client::request::length], 4 * (8 + b[5]));
    EXPECT_LE(b[client::request::length], 4 * (5 + log_reader_capacity));
    found = LoggedTransaction{b[2] == 0 ? b[10] : 0, {}};
    return b[2];
  }
  // Code 107 until the transaction's commit: its records.
  void read_all(std::int32_t reader, LoggedTransaction& t) {
    for (int guard = 0; guard < 1000; ++guard) {
      const std::int32_t* b = log_reader_request(107, 8, [&](std::int32_t* r) {
        r[4] = reader;
        r[7] = log_reader_read_capacity;
      });
      if (b[2] != 0) {
        EXPECT_EQ(b[2], 1) << "the transaction ends with its commit";
        return;
      }
      EXPECT_EQ(b[8], t.number);
      LoggedRecord record{b[9], b[10], b[11], {}};
      if (record.type == log_reader_insert) {
        record.bytes.assign(reinterpret_cast<const char*>(&b[15]), static_cast<std::size_t>(b[12]));
      }
      t.records.push_back(std::move(record));
    }
    ADD_FAILURE() << "no commit after 1000 records";
  }
  // Every committed transaction the filters let pass, with its records.
  std::vector<LoggedTransaction> logged(std::int32_t reader, std::int32_t databank = 0,
                                        std::int32_t table = 0) {
    std::vector<LoggedTransaction> all;
    LoggedTransaction t;
    for (std::int32_t mode = 1; find(reader, mode, databank, table, t) == 0; mode = 0) {
      read_all(reader, t);
      all.push_back(t);
    }
    return all;
  }
};

// Rows inserted and committed are in the log as one transaction of three inserts into one
// table, each with its row's bytes; the filters of its databank and table find that
// transaction alone. The reply
// of every search stays within the buffer its capacity gives.
TEST_F(LogReaderInProcess, CommittedRowsAreFoundAndReadBack) {
  ASSERT_EQ(execute_immediate("CREATE TABLE logged_rows (a INTEGER NOT NULL PRIMARY KEY, b CHAR(8))"), 0);
  ASSERT_EQ(execute_immediate("COMMIT"), 0);
  const std::array<std::string_view, 3> values{"alpha", "bravo", "charlie"};
  for (std::size_t k = 0; k < values.size(); ++k) {
    ASSERT_EQ(execute_immediate("INSERT INTO logged_rows VALUES (" + std::to_string(k + 1) + ", '" +
                             std::string(values[k]) + "')"),
              0);
  }
  ASSERT_EQ(execute_immediate("COMMIT"), 0);
  // With logging on, the kernel applies ordinary commits (and writes their log records) in
  // batches of five: as many commits after the one looked for make sure its batch is done.
  ASSERT_EQ(execute_immediate("CREATE TABLE log_filler (a INTEGER NOT NULL PRIMARY KEY)"), 0);
  ASSERT_EQ(execute_immediate("COMMIT"), 0);
  for (std::int32_t k = 1; k <= 5; ++k) {
    ASSERT_EQ(execute_immediate("INSERT INTO log_filler VALUES (" + std::to_string(k) + ")"), 0);
    ASSERT_EQ(execute_immediate("COMMIT"), 0);
  }

  const std::int32_t reader = open_reader();
  ASSERT_GT(reader, 0);
  const std::vector<LoggedTransaction> all = logged(reader);
  ASSERT_FALSE(all.empty()) << "the log holds the committed transactions";
  const auto rows = std::find_if(all.begin(), all.end(), [&](const LoggedTransaction& t) {
    return t.records.size() == values.size() &&
           std::all_of(t.records.begin(), t.records.end(), [&](const auto& r) {
             return r.type == log_reader_insert && r.table == t.records[0].table;
           });
  });
  std::string seen;
  for (const LoggedTransaction& t : all) {
    seen += "\n" + std::to_string(t.number) + ":";
    for (const LoggedRecord& r : t.records) {
      seen += " " + std::to_string(r.type) + "/" + std::to_string(r.databank) + "/" + std::to_string(r.table);
    }
  }
  ASSERT_NE(rows, all.end()) << "none of the three inserts in the log's transactions (type/databank/table):"
                             << seen;
  for (std::size_t k = 0; k < values.size(); ++k) {
    EXPECT_NE(rows->records[k].bytes.find(values[k]), std::string::npos) << values[k];
  }
  EXPECT_GT(rows->records[0].databank, 0);

  const std::vector<LoggedTransaction> filtered =
      logged(reader, rows->records[0].databank, rows->records[0].table);
  ASSERT_EQ(filtered.size(), 1u);
  EXPECT_EQ(filtered[0].number, rows->number);
  LoggedTransaction none;
  EXPECT_EQ(find(reader, 0, 0, 0, none), log_reader_end_of_log);
  close_reader(reader);
}

}  // namespace
}  // namespace tavik::testing
