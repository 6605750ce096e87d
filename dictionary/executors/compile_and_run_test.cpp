// The compile-and-run request as the database generator calls it: one statement text at a
// time, compiled and carried out at once, on tables that DDL made. What the statement did
// must come back in the status: its refusal, "no data" for a change that found no row, or
// the code a failed compile entered into the diagnostics.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/executors/sql_end_to_end_fixture.h"
#include "server/requests/compile_record.h"
#include "server/requests/compile_requests.h"

namespace tavik::testing::ddl_end_to_end_test {
namespace {

// The generator's compile-and-run record of an 8-bit `sql`: compile and execute at once.
std::int32_t compile_and_run_status(std::int32_t usr, std::string_view sql) {
  namespace crec = server::requests::compile_record;
  const auto characters = static_cast<std::int32_t>(sql.size());
  const std::int32_t text_words = (characters + 3) / 4;
  std::vector<std::int32_t> record = {crec::header_words + text_words, crec::header_words, characters, 7, 3, -1, 1, 0,
                                      0, 0, 1, -1};
  record.resize(static_cast<std::size_t>(crec::header_words + text_words), 0);
  std::memcpy(record.data() + crec::header_words, sql.data(), sql.size());
  std::array<std::int32_t, 1000> reply{};
  reply[server::requests::compile_reply::capacity] = static_cast<std::int32_t>(reply.size());
  std::array<std::int32_t, 3> status = {0, usr, 0};
  dqcpm3(status.data(), record.data(), reply.data());
  return status[0];
}

TEST_F(SqlEndToEnd, CompileAndRunAnswersWhatTheStatementDid) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE K (ID INTEGER PRIMARY KEY, NAME VARCHAR(10))"));
  // A statement starts the session's transaction, as for a client that connected so.
  pw(usr_, usr_block::transaction_start) = 1;
  constexpr std::int32_t no_data = 100;
  const struct {
    std::string_view sql;
    std::int32_t status;
  } steps[] = {
      {"INSERT INTO K VALUES (1, 'one')", 0},
      {"INSERT INTO K VALUES (1, 'uno')", -10101},
      {"INSERT INTO K VALUES (2, 'two')", 0},
      {"COMMIT", 0},
      {"DELETE FROM K WHERE ID = 5", no_data},
      {"UPDATE K SET NAME = 'x' WHERE ID = 7", no_data},
      {"UPDATE K SET NAME = 'eins' WHERE ID = 1", 0},
      {"DELETE FROM K WHERE ID = 2", 0},
      {"COMMIT", 0},
      // Failed compiles answer the code they entered into the diagnostics.
      {"SELEC 1", -12103},
      {"SELECT ID FROM NO_SUCH_TABLE", -12200},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(compile_and_run_status(usr_, step.sql), step.status) << step.sql;
  }
  EXPECT_EQ(run_sql("SELECT ID, NAME FROM K"), (std::vector<Row>{{1, "eins"}}));
}

}  // namespace
}  // namespace tavik::testing::ddl_end_to_end_test
