// The request road end to end, as a client program takes it: this program links only the
// communication layer and the value forms, loads the engine library by its bare name and
// talks to a database the database generator made, in request blocks through the
// in-process channel. Each answer is read from the reply words alone and, where SQL has
// one, compared with SQLite's.
#include <dlfcn.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/pool/sql_pool_layout.h"
#include "runtime/text/event_log.h"
#include "runtime/text/login_password.h"
#include "server/session/channels.h"
#include "tests/engine_home_test_support.h"
#include "tests/request_road_client.h"
#include "types/sqlsupport/statement_types.h"

namespace tavik::testing::road {
namespace {

constexpr std::string_view road_database = "sales";
constexpr std::string_view road_password = "Secret1";
constexpr std::int32_t duplicate_key = -10101;
constexpr std::int32_t check_violated = -10103;
constexpr std::int32_t refused_for_older_client = -18511;
constexpr std::int32_t invalid_cursor_state = -14601;
constexpr std::int32_t held_result_procedure = -14725;

// A row as one text, for comparisons of row sets.
std::string road_shown(const Row& row) {
  std::string out;
  for (const Value& v : row) {
    if (!out.empty()) out += '|';
    if (std::holds_alternative<Null>(v)) {
      out += "NULL";
    } else if (const auto* text = std::get_if<std::string>(&v)) {
      out += *text;
    } else {
      out += "<lob>";
    }
  }
  return out;
}
std::vector<std::string> road_in_order(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& row : rows) out.push_back(road_shown(row));
  return out;
}

std::vector<std::uint8_t> road_pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<std::uint8_t>((k * 7 + seed) % 251);
  return out;
}

// One database for the suite, made by the database generator; each test opens its own
// road to it, and the engine stops when the road closes.
class RequestRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(generated_database(SYSDBMAKE, road_database, road_password, library_, home_));
  }
  static void TearDownTestSuite() {
    unsetenv("TAVIK_SQLHOSTS");
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }
  void SetUp() override {
    ASSERT_FALSE(home_.empty()) << "no database";
    ::ckutl0_c(0);
    ASSERT_EQ(sqlite3_open(":memory:", &oracle_), SQLITE_OK);
    ASSERT_NO_FATAL_FAILURE(open());
  }
  void TearDown() override {
    client_.reset();
    sqlite3_close(oracle_);
  }
  void open() {
    client_ = std::make_unique<RoadClient>();
    ASSERT_EQ(client_->open(road_database, home_, "SYSADM", road_password), 0);
  }
  // Closes the road, which stops the engine, and opens it again.
  void restart() {
    client_.reset();
    ASSERT_NO_FATAL_FAILURE(open());
  }
  RoadClient& road() { return *client_; }

  // A statement compiled (option 3), run when the compile left one to run, released, and
  // committed.
  void run(std::string_view sql) {
    const Prepared p = road().prepare(sql);
    ASSERT_EQ(p.status, 0) << sql << ": " << road().first_message().second;
    if (p.statement != 0) {
      EXPECT_EQ(road().execute(p).status, 0) << sql << ": " << road().first_message().second;
      EXPECT_EQ(road().release(p), 0) << sql;
    }
    ASSERT_EQ(road().end_transaction(road_commit), 0) << sql;
  }
  // A CALL compiled with early execution and without (options 7 and 3), and run when the
  // compile leaves it to run, is refused with `code`, by its compile or by its run.
  void refused_call(const std::string& call, std::int32_t code) {
    for (const std::int32_t option : {7, 3}) {
      SCOPED_TRACE(option);
      const Prepared p = road().prepare(call, option);
      std::int32_t status = p.status;
      if (status == 0) {
        status = road().execute(p).status;
        EXPECT_EQ(road().release(p), 0);
      }
      EXPECT_NE(status, 0);
      EXPECT_EQ(road().first_message().first, code) << road().first_message().second;
      ASSERT_EQ(road().end_transaction(road_rollback), 0);
    }
  }
  // Schema `schema` with table T (K, V) of the rows (1, 'a'), (2, 'b'), (3, 'c'), and the
  // result-set procedure KEYS() that returns its keys in order.
  void keys_procedure(const std::string& schema) {
    ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA " + schema));
    ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE " + schema + ".T (K INTEGER PRIMARY KEY, V VARCHAR(10))"));
    for (const std::string_view row : {"1, 'a'", "2, 'b'", "3, 'c'"}) {
      ASSERT_NO_FATAL_FAILURE(run("INSERT INTO " + schema + ".T VALUES (" + std::string(row) + ")"));
    }
    ASSERT_NO_FATAL_FAILURE(run("CREATE PROCEDURE " + schema +
                                ".KEYS() VALUES (INTEGER) READS SQL DATA BEGIN FOR R AS SELECT K FROM " +
                                schema + ".T ORDER BY K DO RETURN K; END FOR; END"));
  }
  // Beside it, `schema`.ABOVE(LOW) returning the texts of the rows above key LOW, in key order.
  void above_procedure(const std::string& schema) {
    ASSERT_NO_FATAL_FAILURE(
        run("CREATE PROCEDURE " + schema +
            ".ABOVE(IN LOW INTEGER) VALUES (VARCHAR(10)) READS SQL DATA BEGIN FOR R AS SELECT K, V "
            "FROM " +
            schema + ".T WHERE K > LOW ORDER BY K DO RETURN V; END FOR; END"));
  }
  // `sql` compiled with `option` is a cursor of class `class_word` and one result column, whose
  // fetches with `values` take `rows`; released and committed.
  void fetches_rows(std::string_view sql, std::int32_t option, std::int32_t class_word, const Row& values,
                    const std::vector<std::string>& rows) {
    const Prepared p = road().prepare(sql, option);
    ASSERT_EQ(p.status, 0) << road().first_message().second;
    EXPECT_EQ(p.class_word, class_word);
    EXPECT_EQ(p.results.size(), 1U);
    const Fetched f = road().fetch_all(p, values, 10);
    EXPECT_EQ(f.status, 0) << road().first_message().second;
    EXPECT_EQ(road_in_order(f.rows), rows);
    EXPECT_EQ(road().release(p), 0);
    ASSERT_EQ(road().end_transaction(road_commit), 0);
  }
  // `sql` compiled with `option`, in its scrollable form when `scroll` is 1, is refused with
  // `code`, its first message too.
  void refused_compile(std::string_view sql, std::int32_t option, std::int32_t scroll, std::int32_t code) {
    EXPECT_EQ(road().prepare(sql, option, 118, scroll).status, code) << road().first_message().second;
    EXPECT_EQ(road().first_message().first, code);
    ASSERT_EQ(road().end_transaction(road_rollback), 0);
  }
  // The same statement in SQLite, its `?` bound to texts: its rows as texts, or the rows it
  // changed as a one-value row.
  std::vector<Row> oracle(std::string_view sql, const Row& values = {}) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(oracle_, std::string(sql).c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    for (std::size_t k = 0; k < values.size(); ++k) {
      const auto* text = std::get_if<std::string>(&values[k]);
      const int at = static_cast<int>(k + 1);
      if (text != nullptr) {
        sqlite3_bind_text(st, at, text->c_str(), -1, SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_null(st, at);
      }
    }
    std::vector<Row> out;
    for (int step = sqlite3_step(st); step == SQLITE_ROW; step = sqlite3_step(st)) {
      Row row;
      for (int k = 0; k < sqlite3_column_count(st); ++k) {
        if (sqlite3_column_type(st, k) == SQLITE_NULL) {
          row.emplace_back(Null{});
        } else {
          row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, k))));
        }
      }
      out.push_back(std::move(row));
    }
    if (sqlite3_column_count(st) == 0) out.push_back({std::to_string(sqlite3_changes(oracle_))});
    sqlite3_finalize(st);
    return out;
  }

  static inline void* library_ = nullptr;
  static inline std::string home_;
  std::unique_ptr<RoadClient> client_;
  sqlite3* oracle_ = nullptr;
};

// The first query end to end: CREATE TABLE, INSERTs with parameters (118 then 37), a query
// with a parameter fetched two rows at a time (38), COMMIT and ROLLBACK (47), an UPDATE and
// a DELETE with their row counts, a duplicate key with its message text (46); every answer
// SQLite's. After a restart of the engine the committed rows are there.
TEST_F(RequestRoad, FirstQueryEndToEnd) {
  constexpr std::string_view create =
      "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), AMOUNT DECIMAL(12,2))";
  ASSERT_NO_FATAL_FAILURE(run(create));
  oracle(create);

  constexpr std::string_view insert = "INSERT INTO T (ID, NAME, AMOUNT) VALUES (?, ?, ?)";
  const Prepared adding = road().prepare(insert, 7);
  ASSERT_EQ(adding.status, 0) << road().first_message().second;
  ASSERT_EQ(adding.parameters.size(), 3u);
  EXPECT_TRUE(adding.results.empty());
  EXPECT_EQ(std::abs(adding.parameters[2].type), host_type::decimal);
  EXPECT_EQ(adding.parameters[2].length, 12);
  EXPECT_EQ(adding.parameters[2].scale, 2);
  const Row rows[] = {{std::string("1"), std::string("ann"), std::string("12.50")},
                      {std::string("2"), std::string("bob"), std::string("3.99")},
                      {std::string("3"), std::string("cy"), std::string("1000.00")}};
  for (const Row& r : rows) {
    const Executed e = road().execute(adding, r);
    EXPECT_EQ(e.status, 0) << road_shown(r);
    EXPECT_EQ(e.rows, 1) << road_shown(r);
    oracle(insert, r);
  }
  ASSERT_EQ(road().end_transaction(road_commit), 0);

  constexpr std::string_view query = "SELECT ID, NAME, AMOUNT FROM T WHERE AMOUNT > ? ORDER BY ID";
  constexpr std::string_view oracle_query =
      "SELECT id, name, printf('%.2f', amount) FROM T WHERE amount > ? ORDER BY id";
  const Prepared selecting = road().prepare(query, 7);
  ASSERT_EQ(selecting.status, 0) << road().first_message().second;
  ASSERT_EQ(selecting.results.size(), 3u);
  ASSERT_EQ(selecting.parameters.size(), 1u);
  const Fetched above_ten = road().fetch_all(selecting, {std::string("10")}, 2);
  EXPECT_EQ(above_ten.status, 0);
  // The second reply finds the end.
  EXPECT_EQ(above_ten.batches, (std::vector<std::size_t>{2, 0}));
  EXPECT_EQ(road_in_order(above_ten.rows), road_in_order(oracle(oracle_query, {std::string("10")})));
  // Three rows: a batch of two, then the last row; the cursor closed at its end runs again.
  const Fetched all = road().fetch_all(selecting, {std::string("0")}, 2);
  EXPECT_EQ(all.batches, (std::vector<std::size_t>{2, 1}));
  const std::vector<std::string> committed = road_in_order(oracle(oracle_query, {std::string("0")}));
  EXPECT_EQ(road_in_order(all.rows), committed);

  // A row added and rolled back is gone.
  ASSERT_EQ(road().execute(adding, {std::string("4"), std::string("di"), std::string("5")}).status, 0);
  EXPECT_EQ(road().fetch_all(selecting, {std::string("0")}, 2).rows.size(), 4u);
  ASSERT_EQ(road().end_transaction(road_rollback), 0);
  EXPECT_EQ(road_in_order(road().fetch_all(selecting, {std::string("0")}, 2).rows), committed);

  // Searched changes with their row counts, and the rows they leave.
  const struct {
    std::string_view sql;
    Row values;
  } changes[] = {
      {"UPDATE T SET AMOUNT = AMOUNT + 1 WHERE ID < ?", {std::string("3")}},
      {"DELETE FROM T WHERE AMOUNT < ?", {std::string("10")}},
  };
  for (const auto& c : changes) {
    const Prepared p = road().prepare(c.sql, 7);
    ASSERT_EQ(p.status, 0) << c.sql << road().first_message().second;
    const Executed e = road().execute(p, c.values);
    EXPECT_EQ(e.status, 0) << c.sql;
    EXPECT_EQ((std::vector<Row>{{std::to_string(e.rows)}}), oracle(c.sql, c.values)) << c.sql;
    EXPECT_EQ(road_in_order(road().fetch_all(selecting, {std::string("0")}, 2).rows),
              road_in_order(oracle(oracle_query, {std::string("0")})))
        << c.sql;
  }
  ASSERT_EQ(road().end_transaction(road_commit), 0);
  const std::vector<std::string> kept = road_in_order(oracle(oracle_query, {std::string("0")}));
  ASSERT_EQ(kept.size(), 2u);

  // A duplicate key: refused, with the catalogue's message.
  EXPECT_EQ(road().execute(adding, {std::string("1"), std::string("again"), std::string("1")}).status,
            duplicate_key);
  const auto [condition, message] = road().first_message();
  EXPECT_EQ(condition, duplicate_key);
  EXPECT_NE(message.find("PRIMARY KEY constraint violation, attempt to insert duplicate value"),
            std::string::npos)
      << message;
  ASSERT_EQ(road().end_transaction(road_rollback), 0);

  // The committed rows outlive a restart of the engine.
  ASSERT_NO_FATAL_FAILURE(restart());
  const Prepared again = road().prepare(query, 7);
  ASSERT_EQ(again.status, 0) << road().first_message().second;
  EXPECT_EQ(road_in_order(road().fetch_all(again, {std::string("0")}, 2).rows), kept);
  EXPECT_EQ(road().end_transaction(road_commit), 0);
}

// A failing INSERT's message (46) is the catalogue's text with the table put in its place.
TEST_F(RequestRoad, AFailingInsertsMessageHasItsSubstitutions) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE PARENT (ID INTEGER PRIMARY KEY)"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE TABLE CHILD (K INTEGER PRIMARY KEY, P INTEGER REFERENCES PARENT (ID))"));
  const Prepared insert = road().prepare("INSERT INTO CHILD VALUES (?, ?)", 7);
  ASSERT_EQ(insert.status, 0) << road().first_message().second;
  constexpr std::int32_t referencing_row_refused = -10105;
  EXPECT_EQ(road().execute(insert, {std::string("1"), std::string("99")}).status, referencing_row_refused);
  const auto [condition, message] = road().first_message();
  EXPECT_EQ(condition, referencing_row_refused);
  EXPECT_NE(message.find("INSERT or UPDATE operation invalid because the referencing"), std::string::npos)
      << message;
  EXPECT_NE(message.find("CHILD"), std::string::npos) << message;
  EXPECT_EQ(message.find("<%>"), std::string::npos) << message;
  EXPECT_EQ(road().end_transaction(road_rollback), 0);
}

// A BLOB and an NCLOB parameter written in three pieces each (115), the row inserted with
// their ids, and read back in pieces (116) byte for byte. An NCLOB of 10 characters takes 30
// bytes and refuses 31.
TEST_F(RequestRoad, LobsWrittenAndReadInPieces) {
  namespace lpc = server::requests::lob_pieces::code;
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE Q (K INTEGER PRIMARY KEY, B BLOB(100000), N NCLOB(10))"));
  const Prepared insert = road().prepare("INSERT INTO Q VALUES (?, ?, ?)", 7);
  ASSERT_EQ(insert.status, 0) << road().first_message().second;
  ASSERT_EQ(insert.parameters.size(), 3u);
  const std::vector<std::uint8_t> blob = road_pattern(40000, 3);
  const std::vector<std::uint8_t> nclob = road_pattern(30, 11);
  const auto put_all = [&](std::int32_t parameter, const std::vector<std::uint8_t>& value) {
    const std::size_t third = value.size() / 3;
    const std::size_t starts[] = {0, third, 2 * third, value.size()};
    Piece first;
    for (std::size_t k = 0; k < 3; ++k) {
      const Piece p =
          road().put_piece(insert, parameter, static_cast<std::int64_t>(value.size()),
                           static_cast<std::int64_t>(starts[k]) + 1,
                           std::span(value).subspan(starts[k], starts[k + 1] - starts[k]), first.id);
      EXPECT_EQ(p.status, 0) << "piece " << k;
      if (k == 0) first = p;
    }
    return first.id;
  };
  const std::vector<std::uint8_t> too_long = road_pattern(31, 1);
  EXPECT_EQ(road().put_piece(insert, 3, 31, 1, too_long).status, lpc::string_too_long);
  const auto blob_id = put_all(2, blob);
  const auto nclob_id = put_all(3, nclob);
  EXPECT_NE(blob_id, nclob_id);
  const Executed e =
      road().execute(insert, {std::string("1"), LobValue{blob_id, 40000}, LobValue{nclob_id, 10}});
  ASSERT_EQ(e.status, 0) << road().first_message().second;
  EXPECT_EQ(e.rows, 1);
  ASSERT_EQ(road().end_transaction(road_commit), 0);

  const Prepared select = road().prepare("SELECT B, N FROM Q WHERE K = 1", 7);
  ASSERT_EQ(select.status, 0) << road().first_message().second;
  const Fetched f = road().fetch_all(select, {}, 1);
  ASSERT_EQ(f.status, 0);
  ASSERT_EQ(f.rows.size(), 1u);
  const auto* b = std::get_if<LobValue>(&f.rows[0][0]);
  const auto* n = std::get_if<LobValue>(&f.rows[0][1]);
  ASSERT_TRUE(b != nullptr && n != nullptr);
  EXPECT_EQ(b->length, 40000);
  EXPECT_EQ(n->length, 10);
  const auto get_all = [&](std::int32_t column, const LobValue& lob, std::int64_t total, std::int64_t piece) {
    std::vector<std::uint8_t> read;
    for (std::int64_t position = 1; position <= total; position += piece) {
      const Piece p = road().get_piece(select, column, total, position, piece, lob.id);
      EXPECT_EQ(p.status, 0) << position;
      if (p.status != 0) break;
      EXPECT_EQ(p.remaining, total - position + 1 - static_cast<std::int64_t>(p.bytes.size()));
      read.insert(read.end(), p.bytes.begin(), p.bytes.end());
    }
    return read;
  };
  EXPECT_TRUE(get_all(1, *b, 40000, 16000) == blob);
  EXPECT_TRUE(get_all(2, *n, 30, 10) == nclob);
  EXPECT_EQ(road().end_transaction(road_commit), 0);
}

// Two sessions on the road take NEXT_VALUE alternately: no value comes twice, also after a
// restart of the engine, whose first value lies past every value handed out before.
TEST_F(RequestRoad, SequenceValuesOfTwoSessionsAndARestart) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SEQUENCE S"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE ONE (K INTEGER PRIMARY KEY)"));
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO ONE VALUES (1)"));
  const std::int32_t first = road().session();
  const std::int32_t second = road().add_session("SYSADM", road_password);
  ASSERT_GT(second, 0);
  std::set<long long> seen;
  long long highest = 0;
  const auto next_values = [&](int rounds) {
    for (int k = 0; k < rounds; ++k) {
      for (const std::int32_t s : {first, second}) {
        road().use(s);
        const Prepared p = road().prepare("SELECT NEXT_VALUE OF S FROM ONE", 7);
        ASSERT_EQ(p.status, 0) << road().first_message().second;
        const Fetched f = road().fetch_all(p, {}, 1);
        ASSERT_EQ(f.status, 0) << road().first_message().second;
        ASSERT_EQ(f.rows.size(), 1u);
        const long long v = std::stoll(std::get<std::string>(f.rows[0][0]));
        EXPECT_TRUE(seen.insert(v).second) << v << " came twice";
        highest = std::max(highest, v);
        ASSERT_EQ(road().end_transaction(road_commit), 0);
      }
    }
  };
  ASSERT_NO_FATAL_FAILURE(next_values(3));
  road().use(first);
  const long long before = highest;
  ASSERT_NO_FATAL_FAILURE(restart());
  const Prepared p = road().prepare("SELECT NEXT_VALUE OF S FROM ONE", 7);
  ASSERT_EQ(p.status, 0) << road().first_message().second;
  const Fetched f = road().fetch_all(p, {}, 1);
  ASSERT_EQ(f.rows.size(), 1u);
  EXPECT_GT(std::stoll(std::get<std::string>(f.rows[0][0])), before);
  EXPECT_EQ(road().end_transaction(road_commit), 0);
}

// A routine called by the same CALL text from a second session of the same user and path
// does the same as from the first, and the second compile takes the first one's program from
// the shared pool (compile status 5): the statistics count one more reuse of a shared entry
// and no SQL compile for it, where the first compile counted no reuse.
TEST_F(RequestRoad, ASecondSessionCallsTheSameRoutineWithTheSameResult) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA SHR"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE SHR.CNT (N INTEGER)"));
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO SHR.CNT VALUES (0)"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE PROCEDURE SHR.BUMP(IN STEP INTEGER) MODIFIES SQL DATA "
          "BEGIN UPDATE SHR.CNT SET N = N + STEP; END"));
  const std::int32_t first = road().session();
  const std::int32_t second = road().add_session("SYSADM", road_password);
  ASSERT_GT(second, 0);
  // Statistics items: routine compiles asked for, and SQL compiles less reuses of shared
  // statements.
  const std::vector<std::int32_t> items{33, 53};
  // The change of both items over the compile of the CALL.
  const auto call = [&](std::int32_t session) {
    road().use(session);
    const std::vector<std::int32_t> before = road().statistics(items);
    const Prepared p = road().prepare("CALL SHR.BUMP(10)", 7);
    const std::vector<std::int32_t> after = road().statistics(items);
    EXPECT_EQ(p.status, 0) << road().first_message().second;
    EXPECT_EQ(road().execute(p).status, 0) << road().first_message().second;
    EXPECT_EQ(road().release(p), 0);
    EXPECT_EQ(road().end_transaction(road_commit), 0);
    return std::vector<std::int32_t>{after[0] - before[0], after[1] - before[1]};
  };
  EXPECT_EQ(call(first), (std::vector<std::int32_t>{1, 0})) << "compiled";
  EXPECT_EQ(call(second), (std::vector<std::int32_t>{1, -1})) << "taken from the shared pool";
  road().use(first);
  const Prepared q = road().prepare("SELECT N FROM SHR.CNT", 7);
  ASSERT_EQ(q.status, 0) << road().first_message().second;
  const Fetched f = road().fetch_all(q, {}, 10);
  EXPECT_EQ(road_in_order(f.rows), (std::vector<std::string>{"20"}));
  EXPECT_EQ(road().end_transaction(road_commit), 0);
}

// A CALL compiled without early execution (option 3) is compiled and run like one with it:
// the statement it wraps is no definition, so nothing of it is registered, and another CALL
// compiled the same way afterwards finds no procedure left behind.
TEST_F(RequestRoad, ACallCompiledWithoutEarlyExecutionRunsAndLeavesNoProcedure) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA OPT3"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE OPT3.CNT (N INTEGER)"));
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO OPT3.CNT VALUES (0)"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE PROCEDURE OPT3.BUMP(IN STEP INTEGER) MODIFIES SQL DATA "
          "BEGIN UPDATE OPT3.CNT SET N = N + STEP; END"));
  for (const std::string_view text : {"CALL OPT3.BUMP(5)", "CALL OPT3.BUMP(6)"}) {
    const Prepared p = road().prepare(text, 3);
    ASSERT_EQ(p.status, 0) << text << ": " << road().first_message().second;
    EXPECT_EQ(p.class_word, statement_type::call) << text;
    EXPECT_EQ(road().execute(p).status, 0) << text << ": " << road().first_message().second;
    EXPECT_EQ(road().release(p), 0) << text;
    ASSERT_EQ(road().end_transaction(road_commit), 0) << text;
  }
  const Prepared q = road().prepare("SELECT N FROM OPT3.CNT", 7);
  ASSERT_EQ(q.status, 0) << road().first_message().second;
  EXPECT_EQ(road_in_order(road().fetch_all(q, {}, 10).rows), (std::vector<std::string>{"11"}));
  EXPECT_EQ(road().end_transaction(road_commit), 0);
}

// A CALL from a client gets back what the procedure left in its OUT and INOUT parameters, in
// the row of its execute request: an INTEGER, a VARCHAR and a DECIMAL, and NULL for one the
// procedure did not set and for one computed from a NULL.
TEST_F(RequestRoad, ACallReturnsItsOutAndInoutParameters) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA OUTS"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE PROCEDURE OUTS.P(IN A INTEGER, OUT B VARCHAR(20), INOUT C DECIMAL(9,2), OUT D INTEGER) "
          "BEGIN SET D = A * 10; SET C = C * 2; IF A > 0 THEN SET B = 'positive'; END IF; END"));
  const Prepared p = road().prepare("CALL OUTS.P(?, ?, ?, ?)", 3);
  ASSERT_EQ(p.status, 0) << road().first_message().second;
  std::vector<std::int32_t> modes;
  for (const Item& item : p.parameters) modes.push_back(item.mode);
  EXPECT_EQ(modes, (std::vector<std::int32_t>{sdw::mode_in, sdw::mode_out, sdw::mode_inout, sdw::mode_out}));
  struct Case {
    Row in;           // A and C
    std::string out;  // B, C and D
  };
  const Case cases[] = {{{std::string("3"), std::string("1.25")}, "positive|2.50|30"},
                        {{std::string("-1"), Null{}}, "NULL|NULL|-10"}};
  for (const Case& c : cases) {
    const Called called = road().call(p, c.in);
    ASSERT_EQ(called.status, 0) << c.out << ": " << road().first_message().second;
    EXPECT_EQ(road_shown(called.outputs), c.out);
  }
  EXPECT_EQ(road().release(p), 0);
  EXPECT_EQ(road().end_transaction(road_commit), 0);
}

// A signed literal standing alone, as a variable's DEFAULT or a simple CASE's WHEN value, is
// that number when the routine runs.
TEST_F(RequestRoad, ASignedLiteralStandingAloneInARoutineIsThatNumber) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA SIGNS"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE PROCEDURE SIGNS.P(IN A INTEGER, OUT D INTEGER, OUT W VARCHAR(10)) "
          "BEGIN DECLARE X INTEGER DEFAULT -2; SET D = X; "
          "CASE A WHEN -2 THEN SET W = 'minus two'; WHEN +3 THEN SET W = 'three'; ELSE SET W = 'other'; "
          "END CASE; END"));
  const Prepared p = road().prepare("CALL SIGNS.P(?, ?, ?)", 3);
  ASSERT_EQ(p.status, 0) << road().first_message().second;
  const std::pair<std::string, std::string> cases[] = {
      {"-2", "-2|minus two"}, {"3", "-2|three"}, {"2", "-2|other"}};
  for (const auto& [in, out] : cases) {
    const Called called = road().call(p, {in});
    ASSERT_EQ(called.status, 0) << in << ": " << road().first_message().second;
    EXPECT_EQ(road_shown(called.outputs), out) << in;
  }
  EXPECT_EQ(road().release(p), 0);
  EXPECT_EQ(road().end_transaction(road_commit), 0);
}

// Delimited names keep their case inside a routine as they do outside it. The table and its
// columns are named in lower and mixed case, one column beside another whose plain name is
// its upper-case form, and the routines declare variables named like those columns and one
// whose name begins with a quote. A SELECT INTO, an UPDATE SET and a FOR loop over the table
// give what the same statements give outside a routine.
TEST_F(RequestRoad, DelimitedNamesBindInsideARoutineAsOutsideIt) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA CASED"));
  ASSERT_NO_FATAL_FAILURE(
      run(R"(CREATE TABLE CASED."acct" ("id" INTEGER PRIMARY KEY, "amount" INTEGER, AMOUNT INTEGER, )"
          R"("Note" VARCHAR(20)))"));
  ASSERT_NO_FATAL_FAILURE(run(R"(INSERT INTO CASED."acct" VALUES (1, 10, 1000, 'one'))"));
  ASSERT_NO_FATAL_FAILURE(run(R"(INSERT INTO CASED."acct" VALUES (2, 20, 2000, 'two'))"));
  const std::string_view definitions[] = {
      R"(CREATE PROCEDURE CASED.READ(IN K INTEGER, OUT A INTEGER, OUT B INTEGER, OUT N VARCHAR(20)) )"
      R"(BEGIN DECLARE amount INTEGER DEFAULT 7; DECLARE "amount" INTEGER DEFAULT 8; )"
      R"(SELECT "amount", AMOUNT, "Note" INTO A, B, N FROM CASED."acct" WHERE "id" = K; END)",
      R"(CREATE PROCEDURE CASED.BUMP(IN D INTEGER) MODIFIES SQL DATA )"
      R"(BEGIN DECLARE "amount" INTEGER DEFAULT 9; )"
      R"(UPDATE CASED."acct" SET "amount" = "amount" + D WHERE "Note" = 'one'; END)",
      R"(CREATE PROCEDURE CASED.TOTAL(OUT S INTEGER, OUT U INTEGER) BEGIN DECLARE X INTEGER DEFAULT 0; )"
      R"(DECLARE Y INTEGER DEFAULT 0; FOR R AS SELECT "amount", AMOUNT FROM CASED."acct" DO )"
      R"(SET X = X + "amount"; SET Y = Y + AMOUNT; END FOR; SET S = X; SET U = Y; END)",
      R"(CREATE PROCEDURE CASED.QUOTED(OUT A INTEGER) BEGIN DECLARE """k" INTEGER DEFAULT 2; )"
      R"(SELECT "amount" INTO A FROM CASED."acct" WHERE "id" = """k"; END)",
  };
  for (const std::string_view d : definitions) ASSERT_NO_FATAL_FAILURE(run(d));
  // A query outside a routine: its one row.
  const auto outside = [&](std::string_view text) {
    const Prepared p = road().prepare(text, 7);
    EXPECT_EQ(p.status, 0) << text << ": " << road().first_message().second;
    const Fetched f = road().fetch_all(p, {}, 10);
    EXPECT_EQ(road().release(p), 0) << text;
    EXPECT_EQ(road().end_transaction(road_commit), 0) << text;
    const std::vector<std::string> shown = road_in_order(f.rows);
    return shown.size() == 1 ? shown[0] : std::string("<") + std::to_string(shown.size()) + " rows>";
  };
  // A CALL inside: its OUT parameters.
  const auto inside = [&](std::string_view text, const Row& in) {
    const Prepared p = road().prepare(text, 3);
    EXPECT_EQ(p.status, 0) << text << ": " << road().first_message().second;
    const Called called = road().call(p, in);
    EXPECT_EQ(called.status, 0) << text << ": " << road().first_message().second;
    EXPECT_EQ(road().release(p), 0) << text;
    EXPECT_EQ(road().end_transaction(road_commit), 0) << text;
    return road_shown(called.outputs);
  };
  EXPECT_EQ(outside(R"(SELECT "amount", AMOUNT, "Note" FROM CASED."acct" WHERE "id" = 2)"), "20|2000|two");
  EXPECT_EQ(inside("CALL CASED.READ(?, ?, ?, ?)", {std::string("2")}), "20|2000|two");
  EXPECT_EQ(outside(R"(SELECT "amount" FROM CASED."acct" WHERE "id" = 2)"),
            inside("CALL CASED.QUOTED(?)", {}));

  // The same change outside on one row and inside on the other; the plain AMOUNT is untouched.
  ASSERT_NO_FATAL_FAILURE(run(R"(UPDATE CASED."acct" SET "amount" = "amount" + 5 WHERE "Note" = 'two')"));
  const Prepared bump = road().prepare("CALL CASED.BUMP(5)", 7);
  ASSERT_EQ(bump.status, 0) << road().first_message().second;
  EXPECT_EQ(road().execute(bump).status, 0) << road().first_message().second;
  EXPECT_EQ(road().release(bump), 0);
  ASSERT_EQ(road().end_transaction(road_commit), 0);
  EXPECT_EQ(outside(R"(SELECT "amount", AMOUNT FROM CASED."acct" WHERE "id" = 1)"), "15|1000");
  EXPECT_EQ(outside(R"(SELECT "amount", AMOUNT FROM CASED."acct" WHERE "id" = 2)"), "25|2000");

  EXPECT_EQ(outside(R"(SELECT SUM("amount"), SUM(AMOUNT) FROM CASED."acct")"), "40|3000");
  EXPECT_EQ(inside("CALL CASED.TOTAL(?, ?)", {}), "40|3000");
}

// Routines end to end through the compile and execute requests: a procedure, a function
// and a statement trigger are created (their statement classes 74, 92 and 93), then a
// session's work calls them: the procedure inserts its row, the function doubles a key in
// a query, the trigger fires once per INSERT whatever its rows, a FOR loop sums the keys, a
// SIGNAL fails its CALL with 45000, a CONTINUE handler lets its caller go on, and a cursor
// opened, closed, opened again and fetched from gives the first key. The work
// runs first in the defining session, which leaves the compiled programs in the shared
// pool, then in two more sessions; once those two have ended, the SQL pool holds as many
// words in as many records as before them, and the shared pool as many programs and users.
TEST_F(RequestRoad, RoutinesRunEndToEndAndTheirSessionsLeaveThePoolsAsTheyFoundThem) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA S"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE S.T (K INTEGER PRIMARY KEY, V VARCHAR(20))"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE S.CNT (N INTEGER)"));
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO S.CNT VALUES (0)"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE S.SUMS (TOTAL INTEGER)"));
  struct Definition {
    std::string_view text;
    std::int32_t class_word;
  };
  const Definition definitions[] = {
      {"CREATE PROCEDURE S.ADDROW(IN K INTEGER, IN V VARCHAR(20)) MODIFIES SQL DATA "
       "BEGIN INSERT INTO S.T VALUES (K, V); END",
       statement_type::create_procedure},
      {"CREATE FUNCTION S.TWICE(X INTEGER) RETURNS INTEGER RETURN X * 2", statement_type::create_function},
      {"CREATE TRIGGER S.TRG AFTER INSERT ON S.T FOR EACH STATEMENT UPDATE S.CNT SET N = N + 1",
       statement_type::create_trigger},
      {"CREATE PROCEDURE S.SUMUP() MODIFIES SQL DATA BEGIN DECLARE X INTEGER DEFAULT 0; "
       "FOR R AS SELECT K FROM S.T DO SET X = X + K; END FOR; INSERT INTO S.SUMS VALUES (X); END",
       statement_type::create_procedure},
      {"CREATE PROCEDURE S.CHK(IN X INTEGER) BEGIN IF X < 0 THEN SIGNAL SQLSTATE '45000'; END IF; END",
       statement_type::create_procedure},
      {"CREATE PROCEDURE S.GOES_ON() MODIFIES SQL DATA BEGIN DECLARE CONTINUE HANDLER FOR SQLSTATE '45000' "
       "BEGIN END; CALL S.CHK(-1); INSERT INTO S.SUMS VALUES (-1); END",
       statement_type::create_procedure},
      {"CREATE PROCEDURE S.FIRST() MODIFIES SQL DATA BEGIN DECLARE A INTEGER; "
       "DECLARE C CURSOR FOR SELECT K FROM S.T ORDER BY K; OPEN C; CLOSE C; OPEN C; FETCH C INTO A; CLOSE C; "
       "INSERT INTO S.SUMS VALUES (A); END",
       statement_type::create_procedure},
  };
  for (const Definition& d : definitions) {
    const Prepared p = road().prepare(d.text);
    ASSERT_EQ(p.status, 0) << d.text << ": " << road().first_message().second;
    EXPECT_EQ(p.class_word, d.class_word) << d.text;
    if (p.statement != 0) {
      EXPECT_EQ(road().execute(p).status, 0) << d.text << ": " << road().first_message().second;
      EXPECT_EQ(road().release(p), 0) << d.text;
    }
    ASSERT_EQ(road().end_transaction(road_commit), 0) << d.text;
  }
  // One statement of the work: its status, and its rows when it has any.
  const auto step = [&](std::string_view text) {
    const Prepared p = road().prepare(text, 7);
    EXPECT_EQ(p.status, 0) << text << ": " << road().first_message().second;
    std::pair<std::int32_t, std::vector<std::string>> out{p.status, {}};
    if (p.status != 0) return out;
    if (p.results.empty()) {
      out.first = road().execute(p).status;
      if (out.first != 0) out.second.push_back(road().first_message().second);
    } else {
      const Fetched f = road().fetch_all(p, {}, 10);
      out.second = road_in_order(f.rows);
    }
    EXPECT_EQ(road().release(p), 0) << text;
    EXPECT_EQ(road().end_transaction(out.first == 0 ? road_commit : road_rollback), 0) << text;
    return out;
  };
  using Rows = std::vector<std::string>;
  const auto rows = [&](std::string_view text) {
    const auto [status, shown] = step(text);
    EXPECT_EQ(status, 0) << text;
    return shown;
  };
  // The work, which leaves the tables as it found them.
  const auto work = [&] {
    EXPECT_EQ(step("CALL S.ADDROW(1, 'a')").first, 0);
    EXPECT_EQ(rows("SELECT K, V FROM S.T"), (Rows{"1|a"}));
    EXPECT_EQ(rows("SELECT S.TWICE(K) FROM S.T WHERE K = 1"), (Rows{"2"}));
    EXPECT_EQ(rows("SELECT N FROM S.CNT"), (Rows{"1"})) << "the procedure's INSERT fired the trigger";
    EXPECT_EQ(step("INSERT INTO S.T VALUES (2, 'b')").first, 0);
    EXPECT_EQ(rows("SELECT N FROM S.CNT"), (Rows{"2"}));
    EXPECT_EQ(step("INSERT INTO S.T SELECT K + 10, V FROM S.T").first, 0);
    EXPECT_EQ(rows("SELECT N FROM S.CNT"), (Rows{"3"})) << "two rows, one firing";
    EXPECT_EQ(step("CALL S.SUMUP()").first, 0);
    EXPECT_EQ(rows("SELECT TOTAL FROM S.SUMS"), (Rows{"26"}));
    const auto [signalled, message] = step("CALL S.CHK(-1)");
    EXPECT_LT(signalled, 0);
    EXPECT_NE((message.empty() ? std::string() : message[0]).find("SQLSTATE: 45000"), std::string::npos);
    EXPECT_EQ(step("CALL S.CHK(1)").first, 0);
    EXPECT_EQ(step("CALL S.GOES_ON()").first, 0);
    EXPECT_EQ(step("CALL S.FIRST()").first, 0);
    EXPECT_EQ(rows("SELECT TOTAL FROM S.SUMS ORDER BY TOTAL"), (Rows{"-1", "1", "26"}));
    for (const std::string_view undo : {"DELETE FROM S.T", "DELETE FROM S.SUMS", "UPDATE S.CNT SET N = 0"}) {
      EXPECT_EQ(step(undo).first, 0) << undo;
    }
  };
  ASSERT_NO_FATAL_FAILURE(work());
  // SQL pool: bytes in use, allocations and releases; shared pool: programs compiled from SQL
  // and from routines, their users, and the statements loaded.
  const std::vector<std::int32_t> items{31, 48, 49, 34, 35, 36, 37, 38};
  const auto levels = [&] {
    std::vector<std::int32_t> v = road().statistics(items);
    return std::vector<std::int32_t>{v[0], v[1] - v[2], v[3], v[4], v[5], v[6], v[7]};
  };
  const std::int32_t defining = road().session();
  const std::vector<std::int32_t> before = levels();
  for (int session = 0; session < 2; ++session) {
    const std::int32_t s = road().add_session("SYSADM", road_password);
    ASSERT_GT(s, 0);
    road().use(s);
    ASSERT_NO_FATAL_FAILURE(work());
    EXPECT_EQ(road().disconnect(s), 0);
  }
  road().use(defining);
  EXPECT_EQ(levels(), before) << "bytes in use, records, SQL and routine programs, their users, statements";
}

// A routine's cursor is ready once it is opened: a routine that opens and closes a cursor
// without fetching from it runs, also twice in a row; a cursor opened again after its close
// reads from its first row, by the values its query's variables hold at that OPEN; a cursor
// the routine leaves open is closed with it, so that the next CALL opens it again; opening
// a cursor that is open fails with the invalid cursor state.
TEST_F(RequestRoad, ARoutinesCursorIsReadyWhenOpenedAndReadsAfreshWhenReopened) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA CUR"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE CUR.T (K INTEGER PRIMARY KEY)"));
  for (const std::string_view row : {"1", "2", "3"}) {
    ASSERT_NO_FATAL_FAILURE(run(std::string("INSERT INTO CUR.T VALUES (").append(row).append(")")));
  }
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE CUR.SEEN (STEP INTEGER, A INTEGER, B INTEGER)"));
  const std::string head = "MODIFIES SQL DATA BEGIN DECLARE A, B INTEGER; DECLARE V INTEGER DEFAULT 0; ";
  const std::string cursor = "DECLARE C CURSOR FOR SELECT K FROM CUR.T WHERE K > V ORDER BY K; ";
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE PROCEDURE CUR.UNREAD() " + head + cursor +
          "OPEN C; CLOSE C; OPEN C; CLOSE C; INSERT INTO CUR.SEEN VALUES (1, 0, 0); END"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE PROCEDURE CUR.REREAD() " + head + cursor +
          "OPEN C; FETCH C INTO A; FETCH C INTO A; CLOSE C; OPEN C; FETCH C INTO B; CLOSE C; "
          "INSERT INTO CUR.SEEN VALUES (2, A, B); END"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE PROCEDURE CUR.ABOVE(IN LOW INTEGER) " + head + cursor +
          "SET V = LOW; OPEN C; FETCH C INTO A; CLOSE C; SET V = V + 1; OPEN C; FETCH C INTO B; "
          "CLOSE C; INSERT INTO CUR.SEEN VALUES (3, A, B); END"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE PROCEDURE CUR.AGAIN() " + head + cursor + "OPEN C; OPEN C; END"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE PROCEDURE CUR.UNCLOSED() " + head + cursor + "OPEN C; END"));
  for (const std::string_view text : {"CALL CUR.UNREAD()", "CALL CUR.REREAD()", "CALL CUR.ABOVE(0)",
                                      "CALL CUR.UNCLOSED()", "CALL CUR.UNCLOSED()"}) {
    const Prepared p = road().prepare(text, 7);
    ASSERT_EQ(p.status, 0) << text << ": " << road().first_message().second;
    EXPECT_EQ(road().execute(p).status, 0) << text << ": " << road().first_message().second;
    EXPECT_EQ(road().release(p), 0) << text;
    ASSERT_EQ(road().end_transaction(road_commit), 0) << text;
  }
  const Prepared again = road().prepare("CALL CUR.AGAIN()", 7);
  ASSERT_EQ(again.status, 0) << road().first_message().second;
  EXPECT_EQ(road().execute(again).status, invalid_cursor_state);
  EXPECT_EQ(road().release(again), 0);
  EXPECT_EQ(road().end_transaction(road_rollback), 0);
  const Prepared q = road().prepare("SELECT STEP, A, B FROM CUR.SEEN ORDER BY STEP", 7);
  ASSERT_EQ(q.status, 0) << road().first_message().second;
  EXPECT_EQ(road_in_order(road().fetch_all(q, {}, 10).rows),
            (std::vector<std::string>{"1|0|0", "2|2|1", "3|1|2"}));
  EXPECT_EQ(road().end_transaction(road_commit), 0);
}

// A cursor over a result-set procedure's CALL is opened like any cursor and its fetches take
// the procedure's rows in turn; only the held form is refused at its OPEN.
TEST_F(RequestRoad, ACursorOverAResultProcedureReadsItsRowsInTurn) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA RP"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE RP.T (K INTEGER PRIMARY KEY)"));
  for (const std::string_view row : {"5", "6"}) {
    ASSERT_NO_FATAL_FAILURE(run(std::string("INSERT INTO RP.T VALUES (").append(row).append(")")));
  }
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE RP.SEEN (A INTEGER, B INTEGER)"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE PROCEDURE RP.KEYS() VALUES (INTEGER) READS SQL DATA "
          "BEGIN FOR R AS SELECT K FROM RP.T ORDER BY K DO RETURN K; END FOR; END"));
  const std::string body =
      "FOR CALL RP.KEYS(); OPEN C; FETCH C INTO A; FETCH C INTO B; CLOSE C; "
      "INSERT INTO RP.SEEN VALUES (A, B); END";
  const std::string head = "MODIFIES SQL DATA BEGIN DECLARE A, B INTEGER; DECLARE C CURSOR ";
  ASSERT_NO_FATAL_FAILURE(run("CREATE PROCEDURE RP.PAIR() " + head + body));
  ASSERT_NO_FATAL_FAILURE(run("CREATE PROCEDURE RP.HELD() " + head + "WITH HOLD " + body));
  struct Case {
    std::string_view call;
    std::int32_t status;
  };
  for (const Case& c : {Case{"CALL RP.PAIR()", 0}, Case{"CALL RP.HELD()", held_result_procedure}}) {
    const Prepared p = road().prepare(c.call, 7);
    ASSERT_EQ(p.status, 0) << c.call << ": " << road().first_message().second;
    EXPECT_EQ(road().execute(p).status, c.status) << c.call << ": " << road().first_message().second;
    EXPECT_EQ(road().release(p), 0) << c.call;
    ASSERT_EQ(road().end_transaction(c.status == 0 ? road_commit : road_rollback), 0) << c.call;
  }
  const Prepared q = road().prepare("SELECT A, B FROM RP.SEEN", 7);
  ASSERT_EQ(q.status, 0) << road().first_message().second;
  EXPECT_EQ(road_in_order(road().fetch_all(q, {}, 10).rows), (std::vector<std::string>{"5|6"}));
  EXPECT_EQ(road().end_transaction(road_commit), 0);
}

// A CREATE PROCEDURE compiled with option 3 is stored without the semantic pass, but not
// with errors its parse recorded: those end the compile of every CALL of it, so it is refused
// with the diagnostic that CALL gave (before, each was stored and no CALL of it compiled).
// Nothing of it stays behind: a sound routine of the same name is then created and called.
TEST_F(RequestRoad, ACreateProcedureThatNoCallCouldCompileIsRefused) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA CHK"));
  struct Case {
    std::string_view body;
    std::int32_t status;
  };
  const Case cases[] = {
      {"BEGIN DECLARE X INTEGER; DECLARE X INTEGER; SET X = 1; END", -12738},  // duplicate declaration
      {"BEGIN SET Y = 1; END", -12744},                                        // variable not declared
      {"BEGIN OPEN C; END", -12746},                                           // cursor not declared
      {"BEGIN LEAVE NOWHERE; END", -12742},                                    // label not declared
      {"BEGIN SIGNAL OOPS; END", -12745},                                      // condition not declared
      {"L: BEGIN L: BEGIN END; END", -12774},                                  // label declared twice
  };
  for (const Case& c : cases) {
    const std::string create = "CREATE PROCEDURE CHK.P() " + std::string(c.body);
    const Prepared p = road().prepare(create, 3);
    EXPECT_EQ(p.status, c.status) << create;
    EXPECT_EQ(road().first_message().first, c.status) << create;
    ASSERT_EQ(road().end_transaction(road_rollback), 0) << create;
  }
  ASSERT_NO_FATAL_FAILURE(run("CREATE PROCEDURE CHK.P() BEGIN DECLARE X INTEGER; SET X = 1; END"));
  const Prepared call = road().prepare("CALL CHK.P()", 3);
  ASSERT_EQ(call.status, 0) << road().first_message().second;
  EXPECT_EQ(road().execute(call).status, 0) << road().first_message().second;
  EXPECT_EQ(road().release(call), 0);
  EXPECT_EQ(road().end_transaction(road_commit), 0);
}

// A CALL of a result-set procedure sent by itself is a cursor, compiled with early execution
// or without: it describes the procedure's result column, and its fetches take the rows the
// procedure returns, by the argument given as a literal or as a parameter. Those rows come
// once and none can be read again: asked for as a scrollable cursor, the CALL is refused at its
// compile as a statement that cannot scroll, which tells a client to ask for the forward-only
// cursor; none of it is an internal error.
TEST_F(RequestRoad, ADirectCallOfAResultProcedureFetchesItsRows) {
  constexpr std::int32_t not_scrollable = -12646;
  const EngineEventLines events(library_);
  ASSERT_NO_FATAL_FAILURE(keys_procedure("RD"));
  ASSERT_NO_FATAL_FAILURE(above_procedure("RD"));
  struct Case {
    std::string_view call;
    std::int32_t option;
    Row values;
    std::vector<std::string> rows;
  };
  const Case cases[] = {{"CALL RD.KEYS()", 7, {}, {"1", "2", "3"}},
                        {"CALL RD.KEYS()", 3, {}, {"1", "2", "3"}},
                        {"CALL RD.ABOVE(1)", 7, {}, {"b", "c"}},
                        {"CALL RD.ABOVE(?)", 3, {std::string("0")}, {"a", "b", "c"}},
                        {"CALL RD.ABOVE(?)", 7, {std::string("3")}, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " option " + std::to_string(c.option));
    ASSERT_NO_FATAL_FAILURE(refused_compile(c.call, c.option, 1, not_scrollable));
    ASSERT_NO_FATAL_FAILURE(fetches_rows(c.call, c.option, statement_type::select_cursor, c.values, c.rows));
  }
  EXPECT_EQ(EngineEventLines::lines().find("<Error>"), std::string::npos) << EngineEventLines::lines();
}

// A stored CALL of a result-set procedure is kept as a query that cannot scroll is: CREATE
// STATEMENT stores its plain form alone, which EXECUTE STATEMENT runs and fetches the rows of,
// while its scrollable use is answered as that of a stored query without a scrollable form
// (the same query stored NO SCROLL stands beside it); CREATE SCROLL STATEMENT of it cannot be
// stored. The procedure, in the shared pool from the CALL's earlier compiles, runs with its own
// cursor attached. DROP STATEMENT frees the name. None of it is an internal error.
TEST_F(RequestRoad, AStoredCallOfAResultProcedureKeepsItsPlainFormOnly) {
  constexpr std::int32_t cannot_be_stored = -12642;
  constexpr std::int32_t not_scrollable = -12646;
  const EngineEventLines events(library_);
  ASSERT_NO_FATAL_FAILURE(keys_procedure("RS"));
  ASSERT_NO_FATAL_FAILURE(above_procedure("RS"));
  for (const std::string_view create :
       {"CREATE SCROLL STATEMENT RS.S CALL RS.KEYS()", "CREATE SCROLL STATEMENT RS.S CALL RS.ABOVE(?)"}) {
    SCOPED_TRACE(create);
    ASSERT_NO_FATAL_FAILURE(refused_compile(create, 3, 0, cannot_be_stored));
  }
  struct Case {
    std::string_view name;
    std::string_view create;
    std::int32_t class_word;
    Row values;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"RS.Q",
       "CREATE NO SCROLL STATEMENT RS.Q SELECT K FROM RS.T ORDER BY K",
       statement_type::query_read_only,
       {},
       {"1", "2", "3"}},
      {"RS.C", "CREATE STATEMENT RS.C CALL RS.KEYS()", statement_type::select_cursor, {}, {"1", "2", "3"}},
      {"RS.P",
       "CREATE STATEMENT RS.P CALL RS.ABOVE(?)",
       statement_type::select_cursor,
       {std::string("1")},
       {"b", "c"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.create);
    ASSERT_NO_FATAL_FAILURE(run(c.create));
    const std::string execute = "EXECUTE STATEMENT " + std::string(c.name);
    for (const std::int32_t option : {3, 7}) {
      SCOPED_TRACE(option);
      ASSERT_NO_FATAL_FAILURE(fetches_rows(execute, option, c.class_word, c.values, c.rows));
    }
    ASSERT_NO_FATAL_FAILURE(refused_compile(execute, 3, 1, not_scrollable));
    // Dropped, its name is free for the same definition again.
    const std::string drop = "DROP STATEMENT " + std::string(c.name);
    ASSERT_NO_FATAL_FAILURE(run(drop));
    ASSERT_NO_FATAL_FAILURE(run(c.create));
    ASSERT_NO_FATAL_FAILURE(run(drop));
  }
  EXPECT_EQ(EngineEventLines::lines().find("<Error>"), std::string::npos) << EngineEventLines::lines();
}

// A dropped stored statement is not run again from the shared pool: after DROP STATEMENT,
// EXECUTE STATEMENT answers -12640 in both forms, in the session that ran it and in a second
// session of the same user, which shared its program; the name created again with another
// text runs the new text, in each session; and after DROP SCHEMA the statement is unknown
// again.
TEST_F(RequestRoad, ADroppedStoredStatementIsNotRunFromTheSharedPool) {
  constexpr std::int32_t unknown_statement = -12640;
  const EngineEventLines events(library_);
  ASSERT_NO_FATAL_FAILURE(keys_procedure("DRP"));
  // The statement's schema holds nothing it uses.
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA DRQ"));
  const std::int32_t first = road().session();
  const std::int32_t second = road().add_session("SYSADM", road_password);
  ASSERT_GT(second, 0);
  const std::string execute = "EXECUTE STATEMENT DRQ.Q";
  // Each session runs the statement in each form, twice: the repeats take it from the pool.
  const auto runs_in_both = [&](const std::vector<std::string>& rows) {
    for (const std::int32_t session : {first, second}) {
      road().use(session);
      for (const std::int32_t scroll : {0, 0, 1, 1}) {
        SCOPED_TRACE(::testing::Message() << "session " << session << " scroll " << scroll);
        const Prepared p = road().prepare(execute, 3, 118, scroll);
        ASSERT_EQ(p.status, 0) << road().first_message().second;
        if (scroll == 0) {
          EXPECT_EQ(road_in_order(road().fetch_all(p, {}, 10).rows), rows);
        }
        EXPECT_EQ(road().release(p), 0);
        ASSERT_EQ(road().end_transaction(road_commit), 0);
      }
    }
    road().use(first);
  };
  const auto unknown_in_both = [&] {
    for (const std::int32_t session : {first, second}) {
      road().use(session);
      for (const std::int32_t scroll : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "session " << session << " scroll " << scroll);
        ASSERT_NO_FATAL_FAILURE(refused_compile(execute, 3, scroll, unknown_statement));
      }
    }
    road().use(first);
  };
  ASSERT_NO_FATAL_FAILURE(run("CREATE STATEMENT DRQ.Q SELECT K FROM DRP.T ORDER BY K"));
  ASSERT_NO_FATAL_FAILURE(runs_in_both({"1", "2", "3"}));
  ASSERT_NO_FATAL_FAILURE(run("DROP STATEMENT DRQ.Q"));
  ASSERT_NO_FATAL_FAILURE(unknown_in_both());
  ASSERT_NO_FATAL_FAILURE(run("CREATE STATEMENT DRQ.Q SELECT V FROM DRP.T WHERE K > 1 ORDER BY V"));
  ASSERT_NO_FATAL_FAILURE(runs_in_both({"b", "c"}));
  // The schema's removal takes its statements with it.
  ASSERT_NO_FATAL_FAILURE(run("DROP SCHEMA DRQ CASCADE"));
  ASSERT_NO_FATAL_FAILURE(unknown_in_both());
  EXPECT_EQ(EngineEventLines::lines().find("<Error>"), std::string::npos) << EngineEventLines::lines();
}

// A routine's cursor over the CALL of a result-set procedure takes the procedure's rows once
// each, in the order it returns them. No row can be read again, so a SCROLL cursor over such a
// CALL is refused as a statement that cannot scroll: by the checked CREATE (option 7), and, for a
// routine stored without the check (option 3), by the compile of its CALL, never with rows
// fetched from the wrong position nor as an internal error.
TEST_F(RequestRoad, ARoutinesCursorForACallOfAResultProcedureDoesNotScroll) {
  constexpr std::int32_t not_scrollable = -12646;
  const EngineEventLines events(library_);
  ASSERT_NO_FATAL_FAILURE(keys_procedure("RC"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE RC.SEEN (N INTEGER, K INTEGER)"));
  // Each fetch's row is recorded under its number.
  const auto reader = [](std::string_view name, std::string_view scroll,
                         std::initializer_list<std::string_view> fetches) {
    std::string create = "CREATE PROCEDURE RC." + std::string(name) +
                         "() MODIFIES SQL DATA BEGIN DECLARE X INTEGER; DECLARE C " + std::string(scroll) +
                         "CURSOR FOR CALL RC.KEYS(); OPEN C;";
    int n = 0;
    for (const std::string_view fetch : fetches) {
      create += " FETCH " + std::string(fetch) + " FROM C INTO X; INSERT INTO RC.SEEN VALUES (" +
                std::to_string(++n) + ", X);";
    }
    return create + " CLOSE C; END";
  };

  const std::string forward = reader("FORWARD", "", {"NEXT", "NEXT", "NEXT"});
  EXPECT_EQ(road().prepare(forward, 7).status, 0) << road().first_message().second;
  ASSERT_EQ(road().end_transaction(road_rollback), 0);
  ASSERT_NO_FATAL_FAILURE(run(forward));
  ASSERT_NO_FATAL_FAILURE(run("CALL RC.FORWARD()"));
  const Prepared seen = road().prepare("SELECT N, K FROM RC.SEEN ORDER BY N", 7);
  ASSERT_EQ(seen.status, 0) << road().first_message().second;
  EXPECT_EQ(road_in_order(road().fetch_all(seen, {}, 10).rows),
            (std::vector<std::string>{"1|1", "2|2", "3|3"}));
  ASSERT_EQ(road().end_transaction(road_commit), 0);

  const std::string scrolls = reader("SCROLLS", "SCROLL ", {"ABSOLUTE 2", "PRIOR", "LAST", "ABSOLUTE -2"});
  EXPECT_NE(road().prepare(scrolls, 7).status, 0);
  EXPECT_EQ(road().first_message().first, not_scrollable) << road().first_message().second;
  ASSERT_EQ(road().end_transaction(road_rollback), 0);
  ASSERT_NO_FATAL_FAILURE(run(scrolls));
  ASSERT_NO_FATAL_FAILURE(refused_call("CALL RC.SCROLLS()", not_scrollable));
  EXPECT_EQ(EngineEventLines::lines().find("<Error>"), std::string::npos) << EngineEventLines::lines();
}

// A result-set procedure of several result items returns, at each fetch, the row its RETURN
// built: each item its own field of the parenthesised list (or of a row variable, in order),
// converted to the item's type, NULL where the field is NULL, one row per RETURN run. A direct
// CALL (compiled with early execution or without) and a cursor over the CALL inside a routine
// read the same rows, and the direct CALL labels its columns with the names the procedure's
// result declaration gives them. None of it writes an error to the event log.
TEST_F(RequestRoad, AResultProcedureOfSeveralItemsReturnsEachItemItsOwnField) {
  const EngineEventLines events(library_);
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA RM"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE RM.T (K INTEGER PRIMARY KEY, V VARCHAR(10))"));
  for (const std::string_view row : {"1, 'a'", "2, NULL"}) {
    ASSERT_NO_FATAL_FAILURE(run(std::string("INSERT INTO RM.T VALUES (").append(row).append(")")));
  }
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE TABLE RM.SEEN (P VARCHAR(10), A VARCHAR(20), B VARCHAR(20), C VARCHAR(20))"));
  struct Case {
    std::string_view name;
    std::string_view result;  // the result declaration
    std::string_view body;
    std::vector<std::string> labels;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"LOOPED",
       "(INTEGER, INTEGER, VARCHAR(10))",
       "FOR R AS SELECT K, V FROM RM.T ORDER BY K DO RETURN (K, K + 10, V); END FOR;",
       {"", "", ""},
       {"1|11|a", "2|12|NULL"}},
      {"NAMED",
       "(VARCHAR(10), INTEGER, DECIMAL(9,2)) AS (NAME, NUM, AMOUNT)",
       "RETURN ('first', NULL, 7); RETURN (CAST(NULL AS VARCHAR(3)), 2, 1.5);",
       {"NAME", "NUM", "AMOUNT"},
       {"first|NULL|7.00", "NULL|2|1.50"}},
      {"ROWVAR",
       "(INTEGER, VARCHAR(10), INTEGER)",
       "DECLARE R ROW (A INTEGER, B VARCHAR(10), C INTEGER); SET R = (8, 'eight', 80); RETURN R;",
       {"", "", ""},
       {"8|eight|80"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string procedure = "RM." + std::string(c.name);
    ASSERT_NO_FATAL_FAILURE(run("CREATE PROCEDURE " + procedure + "() VALUES " + std::string(c.result) +
                                " READS SQL DATA BEGIN " + std::string(c.body) + " END"));
    for (const std::int32_t option : {7, 3}) {
      SCOPED_TRACE(option);
      const Prepared p = road().prepare("CALL " + procedure + "()", option);
      ASSERT_EQ(p.status, 0) << road().first_message().second;
      std::vector<std::string> labels;
      for (const Item& item : p.results) labels.push_back(item.label);
      EXPECT_EQ(labels, c.labels);
      const Fetched f = road().fetch_all(p, {}, 10);
      EXPECT_EQ(f.status, 0) << road().first_message().second;
      EXPECT_EQ(road_in_order(f.rows), c.rows);
      EXPECT_EQ(road().release(p), 0);
      ASSERT_EQ(road().end_transaction(road_commit), 0);
    }
    // The cursor form: the first row fetched into variables of the same types, kept as texts.
    ASSERT_NO_FATAL_FAILURE(run("CREATE PROCEDURE " + procedure +
                                "_READ() MODIFIES SQL DATA BEGIN DECLARE X, Y, Z " +
                                "VARCHAR(20); DECLARE C CURSOR FOR CALL " + procedure +
                                "(); OPEN C; FETCH C INTO X, Y, Z; CLOSE C; INSERT INTO RM.SEEN VALUES ('" +
                                std::string(c.name) + "', X, Y, Z); END"));
    const Prepared call = road().prepare("CALL " + procedure + "_READ()", 3);
    ASSERT_EQ(call.status, 0) << road().first_message().second;
    EXPECT_EQ(road().execute(call).status, 0) << road().first_message().second;
    EXPECT_EQ(road().release(call), 0);
    ASSERT_EQ(road().end_transaction(road_commit), 0);
    const Prepared q =
        road().prepare("SELECT A, B, C FROM RM.SEEN WHERE P = '" + std::string(c.name) + "'", 7);
    ASSERT_EQ(q.status, 0) << road().first_message().second;
    EXPECT_EQ(road_in_order(road().fetch_all(q, {}, 10).rows), (std::vector<std::string>{c.rows.front()}));
    ASSERT_EQ(road().end_transaction(road_commit), 0);
  }
  EXPECT_EQ(EngineEventLines::lines().find("<Error>"), std::string::npos) << EngineEventLines::lines();
}

// A procedure stored without a check (option 3) whose SET TRANSACTION DIAGNOSTICS SIZE names a
// variable, or gives a number too large for an integer, is refused at its CALL with the
// diagnostics-size message, as the checked CREATE (option 7) refuses it, and not as an
// internal error.
TEST_F(RequestRoad, ADiagnosticsSizeTheCheckRefusesIsRefusedWithItsMessage) {
  constexpr std::int32_t diagnostics_size_not_positive = -12846;
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA DS"));
  const std::pair<std::string_view, std::string_view> sizes[] = {{"P", "A"}, {"P2", "2147483648"}};
  for (const auto& [name, size] : sizes) {
    SCOPED_TRACE(size);
    const std::string procedure = "DS." + std::string(name);
    const std::string create = "CREATE PROCEDURE " + procedure +
                               "(IN A INTEGER) SET TRANSACTION DIAGNOSTICS SIZE " + std::string(size);
    const Prepared checked = road().prepare(create, 7);
    EXPECT_NE(checked.status, 0);
    EXPECT_EQ(road().first_message().first, diagnostics_size_not_positive);
    ASSERT_EQ(road().end_transaction(road_rollback), 0);
    ASSERT_NO_FATAL_FAILURE(run(create));
    ASSERT_NO_FATAL_FAILURE(refused_call("CALL " + procedure + "(5)", diagnostics_size_not_positive));
  }
}

// A LOAD through the compile requests: START LOAD, INSERTs, COMMIT LOAD, and a SELECT shows
// the rows; ROLLBACK LOAD leaves none of its rows behind.
TEST_F(RequestRoad, LoadStartInsertsAndEnd) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE L (K INTEGER PRIMARY KEY, V VARCHAR(10))"));
  const auto load = [&](std::string_view end, std::int32_t from) {
    const Prepared start = road().prepare("START LOAD FOR L");
    ASSERT_EQ(start.status, 0) << road().first_message().second;
    EXPECT_EQ(start.class_word, statement_type::start_load);
    const Prepared insert = road().prepare("INSERT INTO L VALUES (?, ?)", 7);
    ASSERT_EQ(insert.status, 0) << road().first_message().second;
    for (std::int32_t k = from; k < from + 3; ++k) {
      EXPECT_EQ(road().execute(insert, {std::to_string(k), "v" + std::to_string(k)}).status, 0) << k;
    }
    // The session's own open INSERT would hold the table against the next start (-16002).
    EXPECT_EQ(road().release(insert), 0);
    const Prepared finish = road().prepare(end);
    EXPECT_EQ(finish.status, 0) << end << ": " << road().first_message().second;
  };
  ASSERT_NO_FATAL_FAILURE(load("COMMIT LOAD FOR L", 1));
  ASSERT_NO_FATAL_FAILURE(load("ROLLBACK LOAD FOR L", 10));
  const Prepared select = road().prepare("SELECT K, V FROM L ORDER BY K", 7);
  ASSERT_EQ(select.status, 0) << road().first_message().second;
  EXPECT_EQ(road_in_order(road().fetch_all(select, {}, 10).rows),
            (std::vector<std::string>{"1|v1", "2|v2", "3|v3"}));
  EXPECT_EQ(road().end_transaction(road_commit), 0);
}

// ALTER TABLE ADD CHECK checks the rows the table has: rows that keep it answer class 35
// and the check stays; rows that break it answer the violation, class 0, and the check is
// gone with the rolled-back work.
TEST_F(RequestRoad, AddCheckAnswersByTheRowsItChecks) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE C (K INTEGER PRIMARY KEY, V INTEGER)"));
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO C VALUES (1, 5)"));
  const Prepared broken = road().prepare("ALTER TABLE C ADD CHECK (V > 10)");
  EXPECT_EQ(broken.status, check_violated) << road().first_message().second;
  EXPECT_EQ(broken.class_word, 0);
  ASSERT_EQ(road().end_transaction(road_rollback), 0);
  // The refused check is not there: a row that breaks it goes in.
  const Prepared kept = road().prepare("ALTER TABLE C ADD CHECK (V > 0)");
  EXPECT_EQ(kept.status, 0) << road().first_message().second;
  EXPECT_EQ(kept.class_word, 35);
  ASSERT_EQ(road().end_transaction(road_commit), 0);
  const Prepared insert = road().prepare("INSERT INTO C VALUES (?, ?)", 7);
  ASSERT_EQ(insert.status, 0);
  EXPECT_EQ(road().execute(insert, {std::string("2"), std::string("7")}).status, 0);
  EXPECT_EQ(road().execute(insert, {std::string("3"), std::string("-1")}).status, check_violated);
  EXPECT_EQ(road().end_transaction(road_commit), 0);
}

// Every word of the engine's SQL pool, in use or free: the header and each area of each size
// class, extension areas included.
std::vector<std::span<const std::uint8_t>> road_pool_areas(void* library) {
  namespace sp = sql_pool;
  std::vector<std::span<const std::uint8_t>> out;
  auto* const* pool = static_cast<std::int32_t* const*>(dlsym(library, "dbdyn2"));
  if (pool == nullptr || *pool == nullptr) return out;
  const std::int32_t* p = *pool;
  const auto words = [](const std::int32_t* at, std::int32_t n) {
    return std::span(reinterpret_cast<const std::uint8_t*>(at), 4 * static_cast<std::size_t>(n));
  };
  out.push_back(words(p, sp::header_words));
  for (std::int32_t c = 1; c <= p[sp::at_class_count]; ++c) {
    for (std::int32_t e = p[sp::descriptor(c) + sp::d_first_area]; e != 0; e = p[e - 1])
      out.push_back(words(p + e, p[e]));
  }
  return out;
}

bool road_holds(std::span<const std::uint8_t> where, std::span<const std::uint8_t> what) {
  return !std::ranges::search(where, what).empty();
}
std::span<const std::uint8_t> road_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// ENTER (99) of another ident with a wrong and then the right password. The first is
// refused with the login failure, the second makes the ident's level current; afterwards
// neither password, as typed or as scrambled for the wire, is anywhere in the engine's SQL
// pool (records in use and freed ones alike) or in the event log, nor in the blocks the
// replies came back in. The login's own password is looked for as well. The ident is made
// before a restart, so that the pool holds nothing of the CREATE statement's text.
TEST_F(RequestRoad, EnterLeavesNoTraceOfEitherPassword) {
  constexpr std::string_view ident = "EVE";
  constexpr std::string_view right = "Pear7x";
  constexpr std::string_view wrong = "Plum3q";
  ASSERT_NO_FATAL_FAILURE(run("CREATE IDENT EVE AS USER USING 'Pear7x'"));
  const tavik::testing::EngineEventLines events(library_);
  ASSERT_TRUE(events.bound());
  ASSERT_NO_FATAL_FAILURE(restart());
  // The capture takes what the engine library logs.
  using Event = std::int32_t (*)(std::int32_t, std::int32_t, const char*, const std::int32_t*, std::int32_t);
  const auto event = reinterpret_cast<Event>(dlsym(library_, "dgevl2_c"));
  ASSERT_NE(event, nullptr);
  constexpr std::string_view marker = "road event capture";
  event(0, event_information, marker.data(), nullptr, static_cast<std::int32_t>(marker.size()));
  ASSERT_NE(tavik::testing::EngineEventLines::lines().find(marker), std::string::npos);

  namespace ep = server::session::enter_payload;
  constexpr std::size_t payload_at = 5;
  const auto enter = [&](std::string_view password) {
    const auto texts = static_cast<std::int32_t>(ident.size() + password.size());
    const std::int32_t payload_words = ep::text + (texts + 3) / 4;
    std::vector<std::int32_t> block(payload_at + static_cast<std::size_t>(payload_words), 0);
    block[blk::code] = 99;
    block[blk::session] = road().session();
    std::int32_t* payload = &block[payload_at];
    payload[ep::length] = payload_words;
    payload[ep::text_start] = ep::text;
    payload[ep::name_length] = static_cast<std::int32_t>(ident.size());
    payload[ep::password_length] = static_cast<std::int32_t>(password.size());
    auto* text = reinterpret_cast<std::uint8_t*>(payload + ep::text);
    std::ranges::copy(ident, text);
    std::ranges::copy(password, text + ident.size());
    login::scramble_password({text + ident.size(), password.size()}, {text, ident.size()});
    EXPECT_GT(road().send(block, block.size()), 0);
    return block;
  };
  constexpr std::int32_t login_failure = 90;
  const std::vector<std::int32_t> refused = enter(wrong);
  EXPECT_EQ(refused[blk::status], login_failure);
  const std::vector<std::int32_t> admitted = enter(right);
  EXPECT_EQ(admitted[blk::status], 0);
  EXPECT_NE(admitted[blk::statement], 0) << "the level now current";

  std::vector<std::string> secrets;
  for (const std::string_view password : {right, wrong, road_password}) {
    const std::string_view name = password == road_password ? std::string_view("SYSADM") : ident;
    std::string scrambled(password);
    login::scramble_password({reinterpret_cast<std::uint8_t*>(scrambled.data()), scrambled.size()},
                             road_bytes(name));
    secrets.emplace_back(password);
    secrets.push_back(scrambled);
  }
  const std::vector<std::span<const std::uint8_t>> pool = road_pool_areas(library_);
  ASSERT_GT(pool.size(), 1U);
  const auto reply_bytes = [](const std::vector<std::int32_t>& block) {
    return std::span(reinterpret_cast<const std::uint8_t*>(block.data()), 4 * block.size());
  };
  for (const std::string& secret : secrets) {
    for (const auto& area : pool)
      EXPECT_FALSE(road_holds(area, road_bytes(secret))) << "the SQL pool holds " << secret;
    EXPECT_FALSE(road_holds(road_bytes(tavik::testing::EngineEventLines::lines()), road_bytes(secret)))
        << "the event log holds " << secret;
    EXPECT_FALSE(road_holds(reply_bytes(refused), road_bytes(secret))) << secret;
    EXPECT_FALSE(road_holds(reply_bytes(admitted), road_bytes(secret))) << secret;
  }
}

// A prepared change fires its table's statement trigger on every run, and a run that fails
// fires nothing that stays. The trigger's program and its embedded statement are compiled on
// the first run and reused on the later ones.
TEST_F(RequestRoad, APreparedChangeFiresItsTriggerOnEveryRun) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE FIRED (K INTEGER PRIMARY KEY)"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE FIRINGS (N INTEGER)"));
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO FIRINGS VALUES (0)"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE TRIGGER COUNTS AFTER INSERT ON FIRED FOR EACH STATEMENT UPDATE FIRINGS SET N = N + 1"));
  const Prepared insert = road().prepare("INSERT INTO FIRED VALUES (?)", 7);
  ASSERT_EQ(insert.status, 0) << road().first_message().second;
  for (const char* k : {"1", "2", "3"}) EXPECT_EQ(road().execute(insert, {std::string(k)}).status, 0) << k;
  ASSERT_EQ(road().end_transaction(road_commit), 0);
  EXPECT_EQ(road().execute(insert, {std::string("2")}).status, duplicate_key);
  EXPECT_EQ(road().execute(insert, {std::string("4")}).status, 0);
  ASSERT_EQ(road().end_transaction(road_commit), 0);
  EXPECT_EQ(road().release(insert), 0);

  // Once the trigger is shared, a firing statement taken from the pool, run and released
  // leaves the SQL pool as it found it.
  using PoolStatistic = std::int64_t (*)(const std::int32_t*, std::int32_t);
  auto** pool = static_cast<std::int32_t**>(dlsym(library_, "dbdyn2"));
  const auto statistic = reinterpret_cast<PoolStatistic>(dlsym(library_, "dgsta2_c"));
  ASSERT_TRUE(pool != nullptr && statistic != nullptr);
  constexpr std::int32_t bytes_in_use = 31;
  const std::int64_t before = statistic(*pool, bytes_in_use);
  const Prepared again = road().prepare("INSERT INTO FIRED VALUES (?)", 7);
  ASSERT_EQ(again.status, 0) << road().first_message().second;
  EXPECT_EQ(road().execute(again, {std::string("5")}).status, 0);
  ASSERT_EQ(road().end_transaction(road_commit), 0);
  EXPECT_EQ(road().release(again), 0);
  EXPECT_EQ(statistic(*pool, bytes_in_use), before);

  const Prepared counted = road().prepare("SELECT N FROM FIRINGS", 7);
  ASSERT_EQ(counted.status, 0) << road().first_message().second;
  EXPECT_EQ(road_in_order(road().fetch_all(counted, {}, 5).rows), (std::vector<std::string>{"5"}));
}

// An INSERT ... VALUES in a procedure and in a statement trigger inserts the value of the
// scalar subquery among its values: the procedure's over its parameter, the trigger's over
// the table that fired it, once for each INSERT.
TEST_F(RequestRoad, AnInsertInARoutineOrATriggerInsertsItsSubquerysValue) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA P"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE P.T (K INTEGER PRIMARY KEY, V INTEGER)"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE P.LOG (K INTEGER, M INTEGER)"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE PROCEDURE P.ADDLOG(IN X INTEGER) MODIFIES SQL DATA "
          "BEGIN INSERT INTO P.LOG VALUES (X, (SELECT MAX(V) FROM P.T WHERE K <= X)); END"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE TRIGGER P.TR AFTER INSERT ON P.T FOR EACH STATEMENT "
          "INSERT INTO P.LOG VALUES (-1, (SELECT COUNT(*) FROM P.T))"));
  for (const std::string_view s : {"INSERT INTO P.T VALUES (1, 10)", "INSERT INTO P.T VALUES (2, 20)",
                                   "CALL P.ADDLOG(1)", "CALL P.ADDLOG(5)"}) {
    ASSERT_NO_FATAL_FAILURE(run(s));
  }
  const Prepared q = road().prepare("SELECT K, M FROM P.LOG ORDER BY K, M", 7);
  ASSERT_EQ(q.status, 0) << road().first_message().second;
  EXPECT_EQ(road_in_order(road().fetch_all(q, {}, 10).rows),
            (std::vector<std::string>{"-1|1", "-1|2", "1|10", "5|20"}));
}

// An older client's compile request (66) is refused a class it cannot act on: SET
// TRANSACTION START EXPLICIT is class 52.
TEST_F(RequestRoad, OlderCompileRequestRefusesClassesItCannotActOn) {
  // Code 66: the option in word 2, word 5 the statement (-1 a new one), the reply area from
  // word 6, and from word 9 the text record {words, text offset, characters, text}.
  constexpr std::size_t reply_at = 6, record_at = 9;
  constexpr std::int32_t record_header = 3;
  const auto compile_old = [&](std::string_view sql) {
    const auto n = static_cast<std::int32_t>(sql.size());
    std::vector<std::int32_t> block(record_at + static_cast<std::size_t>(record_header + (n + 3) / 4) + 256,
                                    0);
    block[blk::code] = 66;
    block[blk::status] = 3;
    block[blk::session] = road().session();
    block[5] = -1;
    block[reply_at + creply::capacity] = static_cast<std::int32_t>(block.size() - reply_at);
    std::int32_t* record = &block[record_at];
    record[0] = record_header + (n + 3) / 4;
    record[1] = record_header;
    record[2] = n;
    std::memcpy(record + record_header, sql.data(), sql.size());
    EXPECT_GT(road().send(block, record_at + static_cast<std::size_t>(record[0])), 0);
    return block[blk::status];
  };
  EXPECT_EQ(compile_old("SET TRANSACTION START EXPLICIT"), refused_for_older_client);
  EXPECT_EQ(road().first_message().first, refused_for_older_client);
}

// A name looked up before its table exists is remembered as absent; once another session
// has created the table and committed, every session finds it: the one whose transaction
// began before the creation, and a new one.
TEST_F(RequestRoad, ANameMissedBeforeAnotherSessionCreatesItIsFoundAfterTheCommit) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE EARLY (K INTEGER PRIMARY KEY)"));
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO EARLY VALUES (1)"));
  const std::int32_t first = road().session();
  const std::int32_t second = road().add_session("SYSADM", road_password);
  ASSERT_GT(second, 0);
  const auto compile_status = [&](std::int32_t session, std::string_view sql) {
    road().use(session);
    return road().prepare(sql, 7).status;
  };
  constexpr std::int32_t no_such_table = -12200;
  road().use(first);
  const Fetched early = road().fetch_all(road().prepare("SELECT K FROM EARLY", 7), {}, 10);
  ASSERT_EQ(early.rows.size(), 1u) << road().first_message().second;
  EXPECT_EQ(compile_status(first, "SELECT K FROM LATE"), no_such_table);
  EXPECT_EQ(compile_status(second, "SELECT K FROM LATE"), no_such_table);
  road().use(second);
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE LATE (K INTEGER PRIMARY KEY)"));
  EXPECT_EQ(compile_status(first, "SELECT K FROM LATE"), 0) << road().first_message().second;
  EXPECT_EQ(road().end_transaction(road_commit), 0);
  const std::int32_t third = road().add_session("SYSADM", road_password);
  ASSERT_GT(third, 0);
  EXPECT_EQ(compile_status(third, "SELECT K FROM LATE"), 0) << road().first_message().second;
  EXPECT_EQ(compile_status(first, "SELECT K FROM LATE"), 0) << road().first_message().second;
}

// A routine's scrollable cursor is opened with the routine, before any statement of the
// routine opens it; a FETCH from it unopened ends the CALL under an EXIT handler. Released
// with the CALL all the same, it leaves nothing behind that names the routine's program, so
// the session still ends cleanly once the routine is dropped.
TEST_F(RequestRoad, ARoutinesCursorNeverOpenedGoesWithItsCall) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA SHUT"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE SHUT.T (A INTEGER)"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE PROCEDURE SHUT.P() BEGIN DECLARE X INT; DECLARE C SCROLL CURSOR FOR SELECT A FROM SHUT.T; "
          "DECLARE EXIT HANDLER FOR SQLWARNING SET X = 1; FETCH ABSOLUTE 2 FROM C INTO X; END"));
  const Prepared p = road().prepare("CALL SHUT.P()", 3);
  ASSERT_EQ(p.status, 0) << road().first_message().second;
  EXPECT_LT(road().call(p, {}).status, 0);
  EXPECT_EQ(road().release(p), 0);
  ASSERT_EQ(road().end_transaction(road_commit), 0);
  ASSERT_NO_FATAL_FAILURE(run("DROP PROCEDURE SHUT.P"));
  EXPECT_EQ(road().disconnect(road().session()), 0);
}

// A FETCH from a routine's cursor that no OPEN reached is the user's error, "Invalid cursor
// state", as a CLOSE of it is, whether the cursor scrolls or not.
TEST_F(RequestRoad, AFetchFromARoutinesCursorNeverOpenedIsAnInvalidCursorState) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA UNOPENED"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE UNOPENED.T (A INTEGER)"));
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO UNOPENED.T VALUES (1)"));
  const std::string_view bodies[] = {
      "DECLARE C CURSOR FOR SELECT A FROM UNOPENED.T; FETCH C INTO X;",
      "DECLARE C SCROLL CURSOR FOR SELECT A FROM UNOPENED.T; FETCH ABSOLUTE 1 FROM C INTO X;",
      "DECLARE C CURSOR FOR SELECT A FROM UNOPENED.T; CLOSE C;",
  };
  for (const std::string_view body : bodies) {
    ASSERT_NO_FATAL_FAILURE(
        run("CREATE PROCEDURE UNOPENED.P() BEGIN DECLARE X INT; " + std::string(body) + " END"));
    const Prepared p = road().prepare("CALL UNOPENED.P()", 3);
    ASSERT_EQ(p.status, 0) << body << ": " << road().first_message().second;
    EXPECT_EQ(road().call(p, {}).status, invalid_cursor_state)
        << body << ": " << road().first_message().second;
    EXPECT_EQ(road().release(p), 0) << body;
    ASSERT_EQ(road().end_transaction(road_rollback), 0) << body;
    ASSERT_NO_FATAL_FAILURE(run("DROP PROCEDURE UNOPENED.P"));
  }
}

// The routine tests below: a routine created and a CALL of it compiled (option 3), run and
// rolled back: what it left in its OUT parameters, or the code of the first message when the
// create or the call failed.
class RoutineValues : public RequestRoad {
 protected:
  std::string out_of(const std::string& create, const std::string& call) {
    const std::string refused = created(create);
    return refused.empty() ? called(call) : refused;
  }
  // `create` run and committed: empty, or the code of its first message.
  std::string created(const std::string& create) {
    const Prepared made = road().prepare(create);
    if (made.status != 0) return refusal();
    if (made.statement != 0) {
      const std::int32_t ran = road().execute(made).status;
      EXPECT_EQ(road().release(made), 0);
      if (ran != 0) return refusal();
    }
    EXPECT_EQ(road().end_transaction(road_commit), 0);
    return {};
  }
  // The output parameters of `call`, or the code of its first message.
  std::string called(const std::string& call) {
    const Prepared p = road().prepare(call, 3);
    if (p.status != 0) return refusal();
    const Called result = road().call(p, {});
    EXPECT_EQ(road().release(p), 0);
    if (result.status != 0) return refusal();
    EXPECT_EQ(road().end_transaction(road_rollback), 0);
    return road_shown(result.outputs);
  }
  // The rows of a query as texts in order, or the code of its first message.
  std::vector<std::string> rows_of(const std::string& query) {
    const Prepared p = road().prepare(query, 7);
    if (p.status != 0) return {refusal()};
    const Fetched f = road().fetch_all(p, {}, 10);
    EXPECT_EQ(road().release(p), 0);
    if (f.status != 0) return {refusal()};
    EXPECT_EQ(road().end_transaction(road_commit), 0);
    return road_in_order(f.rows);
  }
  // The one value of a one-row query, or the code of its first message.
  std::string value_of(const std::string& query) {
    const std::vector<std::string> shown = rows_of(query);
    return shown.size() == 1 ? shown[0] : "<" + std::to_string(shown.size()) + " rows>";
  }
  std::string refusal() {
    const std::string code = "error " + std::to_string(road().first_message().first);
    EXPECT_EQ(road().end_transaction(road_rollback), 0);
    return code;
  }
  // Schema `schema` with table T (K, D) of the rows (1, 2.25) and (2, -7.99).
  void decimals(const std::string& schema) {
    ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA " + schema));
    ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE " + schema + ".T (K INTEGER, D DECIMAL(9,2))"));
    ASSERT_NO_FATAL_FAILURE(run("INSERT INTO " + schema + ".T VALUES (1, 2.25)"));
    ASSERT_NO_FATAL_FAILURE(run("INSERT INTO " + schema + ".T VALUES (2, -7.99)"));
  }
  int routines_ = 0;
  std::string next_name(const std::string& schema) { return schema + ".R" + std::to_string(++routines_); }

  // A procedure of one OUT parameter R of `type`, in `schema`, running `body`: the CALL leaves `want` in R.
  struct OutCase {
    std::string_view type;
    std::string_view body;
    std::string_view want;
  };
  void expect_outs(const std::string& schema, std::span<const OutCase> cases) {
    for (const OutCase& c : cases) {
      const std::string name = next_name(schema);
      EXPECT_EQ(out_of("CREATE PROCEDURE " + name + "(OUT R " + std::string(c.type) + ") BEGIN " +
                           std::string(c.body) + " END",
                       "CALL " + name + "(?)"),
                c.want)
          << c.body;
    }
  }
};

// A number stored into a routine's exact numeric variable, parameter or result keeps the
// fraction digits of the target's type alone, as a column of the type keeps them, and one with
// more whole digits than the type holds is out of range: by SET, by a DEFAULT and by RETURN,
// and a table's value by SELECT INTO. Before, a value with more fraction digits than its
// target kept them all, a value the client could not read as the target's type, and a whole
// part too long for the target went through.
TEST_F(RoutineValues, ARoutineStoresANumberWithTheScaleOfItsTarget) {
  ASSERT_NO_FATAL_FAILURE(decimals("SCALE"));
  const std::string out_of_range = "error -10312";
  struct Case {
    std::string_view type;
    std::string_view value;
    std::string want;
  };
  const Case cases[] = {
      {"INTEGER", "3.7", "3"},
      {"INTEGER", "-3.5", "-3"},
      {"INTEGER", "CAST(3.7 AS INTEGER)", "3"},
      {"BIGINT", "12.99", "12"},
      {"DECIMAL(9,2)", "1.005", "1.00"},
      {"DECIMAL(9,2)", "-1.005", "-1.00"},
      {"DECIMAL(9,2)", "1234567.891", "1234567.89"},
      {"DECIMAL(5,0)", "2.5", "2"},
      {"NUMERIC(6,1)", "0.05", "0.0"},
      {"DECIMAL(9,2)", "12345678.9", out_of_range},
      {"DECIMAL(3,1)", "123.4", out_of_range},
  };
  int table = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " := " + std::string(c.value));
    const std::string type(c.type);
    const std::string value(c.value);
    // The column of the type keeps the same.
    const std::string column = "SCALE.C" + std::to_string(++table);
    ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE " + column + " (C " + type + ")"));
    const Prepared insert = road().prepare("INSERT INTO " + column + " VALUES (" + value + ")");
    const std::int32_t inserted = insert.status != 0 ? insert.status : road().execute(insert).status;
    if (insert.status == 0) {
      EXPECT_EQ(road().release(insert), 0);
    }
    EXPECT_EQ(inserted == 0 ? value_of("SELECT C FROM " + column) : refusal(), c.want);

    std::string name = next_name("SCALE");
    EXPECT_EQ(out_of("CREATE PROCEDURE " + name + "(OUT R " + type + ") BEGIN SET R = " + value + "; END",
                     "CALL " + name + "(?)"),
              c.want);
    name = next_name("SCALE");
    EXPECT_EQ(out_of("CREATE PROCEDURE " + name + "(OUT R " + type + ") BEGIN DECLARE V " + type +
                         " DEFAULT " + value + "; SET R = V; END",
                     "CALL " + name + "(?)"),
              c.want);
    name = next_name("SCALE");
    ASSERT_NO_FATAL_FAILURE(run("CREATE FUNCTION " + name + "() RETURNS " + type + " RETURN " + value));
    EXPECT_EQ(value_of("SELECT " + name + "() FROM SCALE.T WHERE K = 1"), c.want);
  }
  const std::string name = next_name("SCALE");
  EXPECT_EQ(out_of("CREATE PROCEDURE " + name +
                       "(OUT R INTEGER, OUT S DECIMAL(5,1)) BEGIN DECLARE A INTEGER; DECLARE B DECIMAL(5,1); "
                       "SELECT D, D INTO A, B FROM SCALE.T WHERE K = 2; SET R = A; SET S = B; END",
                   "CALL " + name + "(?, ?)"),
            "-7|-7.9");
}

// POSITION inside a routine looks for its first argument in its second, as in a query: a
// procedure's FOR loop over rows with NULLs gives for each row what SQLite's instr gives, and
// its SET of literals the same. Before, the routine looked for the second in the first.
TEST_F(RoutineValues, PositionInARoutineFindsItsFirstArgumentInItsSecond) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA PX"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE PX.T (K INTEGER, X VARCHAR(10), Y VARCHAR(10))"));
  ASSERT_EQ(sqlite3_exec(oracle_, "CREATE TABLE T (K INTEGER, X VARCHAR(10), Y VARCHAR(10))", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  for (const std::string_view row :
       {"1, 'c', 'abcabc'", "2, 'abc', 'abcabc'", "3, 'z', 'abc'", "4, 'bc', 'xbcbc'", "5, NULL, 'abc'",
        "6, 'a', NULL", "7, 'abcd', 'abc'", "8, 'c', 'c'"}) {
    ASSERT_NO_FATAL_FAILURE(run("INSERT INTO PX.T VALUES (" + std::string(row) + ")"));
    oracle("INSERT INTO T VALUES (" + std::string(row) + ")");
  }
  std::string want;
  for (const std::string& found : road_in_order(oracle("SELECT instr(Y, X) FROM T ORDER BY K"))) {
    want += (found == "NULL" ? "N" : found) + ",";
  }
  std::string name = next_name("PX");
  EXPECT_EQ(
      out_of("CREATE PROCEDURE " + name +
                 "(OUT R VARCHAR(100)) BEGIN SET R = ''; FOR W AS SELECT K, X, Y FROM PX.T ORDER BY K DO "
                 "IF POSITION(X IN Y) IS NULL THEN SET R = R || 'N,'; "
                 "ELSE SET R = R || CAST(POSITION(X IN Y) AS VARCHAR(3)) || ','; END IF; END FOR; END",
             "CALL " + name + "(?)"),
      want);
  name = next_name("PX");
  EXPECT_EQ(out_of("CREATE PROCEDURE " + name +
                       "(OUT R INTEGER, OUT S INTEGER) BEGIN SET R = POSITION('c' IN 'abcabc'); "
                       "SET S = POSITION('abcabc' IN 'c'); END",
                   "CALL " + name + "(?, ?)"),
            "3|0");
}

// A function of VARCHAR parameters called in a query gets each varying argument with its
// length right behind the value, where the function's parameter keeps it; before, only the
// value was passed and the function read a length never written (CHAR_LENGTH failed with
// -10312, POSITION with -19063). Arguments are columns, literals and expressions, whose
// length the call joins to the value, for parameters of length fields of different sizes,
// beside CHAR, INTEGER and VARBINARY parameters.
TEST_F(RoutineValues, AFunctionOfVarcharParametersRunsInAQuery) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA FV"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE TABLE FV.T (X VARCHAR(10), Y VARCHAR(10), C CHAR(4), L VARCHAR(1000))"));
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO FV.T VALUES ('c', 'abcabc', 'ab', 'long')"));
  // The function's parameters and body, the arguments of its call, and what it gives for the row.
  struct Case {
    std::string_view function;
    std::string_view arguments;
    std::string_view want;
  };
  const Case cases[] = {
      {"(A VARCHAR(10), B VARCHAR(10)) RETURNS INTEGER RETURN CHAR_LENGTH(B)", "(X, Y)", "6"},
      {"(A VARCHAR(10), B VARCHAR(10)) RETURNS INTEGER RETURN POSITION(A IN B)", "(X, Y)", "3"},
      {"(A VARCHAR(10), B VARCHAR(10)) RETURNS INTEGER RETURN POSITION(A IN B)", "('c', 'abcabc')", "3"},
      {"(A VARCHAR(10), B VARCHAR(10)) RETURNS VARCHAR(10) RETURN SUBSTRING(B FROM 2 FOR 3)", "(X, Y)",
       "bca"},
      {"(A VARCHAR(10)) RETURNS VARCHAR(10) RETURN UPPER(A)", "(Y)", "ABCABC"},
      {"(A VARCHAR(10), B VARCHAR(10)) RETURNS VARCHAR(20) RETURN A || B", "(Y, 'de')", "abcabcde"},
      {"(A VARCHAR(10)) RETURNS INTEGER RETURN CHAR_LENGTH(A)", "('ab  ')", "4"},
      {"(A VARCHAR(10)) RETURNS INTEGER RETURN CHAR_LENGTH(A)", "('')", "0"},
      {"(A VARCHAR(10)) RETURNS INTEGER RETURN CHAR_LENGTH(A)", "(X || Y)", "7"},
      {"(A VARCHAR(10)) RETURNS INTEGER RETURN CHAR_LENGTH(A)", "(C)", "4"},
      {"(A VARCHAR(5)) RETURNS INTEGER RETURN CHAR_LENGTH(A)", "(X)", "1"},
      {"(A VARCHAR(1000)) RETURNS VARCHAR(1000) RETURN A || '!'", "(L)", "long!"},
      {"(A CHAR(4), B VARCHAR(10)) RETURNS VARCHAR(20) RETURN A || B", "(C, X)", "ab  c"},
      {"(I INTEGER, B VARCHAR(10)) RETURNS INTEGER RETURN CHAR_LENGTH(B) + I", "(1, Y)", "7"},
      {"(A VARBINARY(10)) RETURNS INTEGER RETURN OCTET_LENGTH(A)", "(X'0102')", "2"},
  };
  for (const Case& c : cases) {
    const std::string name = next_name("FV");
    ASSERT_NO_FATAL_FAILURE(run("CREATE FUNCTION " + name + std::string(c.function)));
    EXPECT_EQ(value_of("SELECT " + name + std::string(c.arguments) + " FROM FV.T"), c.want)
        << c.function << " " << c.arguments;
  }
  // In a condition, over a column read through an index, and of a grouped value.
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE FUNCTION FV.POS(A VARCHAR(10), B VARCHAR(10)) RETURNS INTEGER RETURN POSITION(A IN B)"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE INDEX FV.I ON FV.T (X)"));
  EXPECT_EQ(value_of("SELECT C FROM FV.T WHERE FV.POS(X, Y) = 3"), "ab");
  EXPECT_EQ(value_of("SELECT COUNT(*) FROM FV.T WHERE FV.POS('z', Y) = 0"), "1");
  EXPECT_EQ(value_of("SELECT FV.POS(X, Y) FROM FV.T WHERE X = 'c'"), "3");
  EXPECT_EQ(value_of("SELECT FV.POS(X, MAX(Y)) FROM FV.T GROUP BY X"), "3");
  // Of a routine's variable, in a query of the routine.
  const std::string name = next_name("FV");
  EXPECT_EQ(out_of("CREATE PROCEDURE " + name +
                       "(OUT R INTEGER) BEGIN DECLARE A VARCHAR(10) DEFAULT 'c'; "
                       "SELECT FV.POS(A, Y) INTO R FROM FV.T; END",
                   "CALL " + name + "(?)"),
            "3");
}

// A function called in a routine's own expressions: its call gets a block of the routine's
// data for its run-time slot (before, the slot lay at the word the call's descriptor had in
// the program, over the routine's variables, so a VARCHAR argument read back a length the
// call had overwritten (-10312), and two of them left the routine's compound blocks unusable,
// logging without end), and an argument converted to its parameter's type no longer clears
// the target of the value (-19301, "no result target").
TEST_F(RoutineValues, AFunctionCalledInARoutineGetsItsArguments) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA FR"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE FUNCTION FR.LEN(B VARCHAR(10)) RETURNS INTEGER RETURN CHAR_LENGTH(B)"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE FUNCTION FR.CLEN(B CHAR(6)) RETURNS INTEGER RETURN CHAR_LENGTH(B)"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE FUNCTION FR.NEXT(X INTEGER) RETURNS INTEGER RETURN X + 1"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE FUNCTION FR.DNEXT(X DECIMAL(5,1)) RETURNS DECIMAL(6,1) RETURN X + 1"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE FUNCTION FR.POS(A VARCHAR(10), B VARCHAR(10)) RETURNS INTEGER RETURN POSITION(A IN B)"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE FUNCTION FR.CAT(A VARCHAR(10), B VARCHAR(10)) RETURNS VARCHAR(20) RETURN UPPER(A) || B"));
  const OutCase cases[] = {
      {"INTEGER", "DECLARE B VARCHAR(10) DEFAULT 'abcabc'; SET R = FR.LEN(B);", "6"},
      {"INTEGER", "DECLARE B VARCHAR(10) DEFAULT 'abcabc'; SET R = FR.LEN(B) + 1;", "7"},
      {"INTEGER", "DECLARE B VARCHAR(10) DEFAULT 'abcabc'; DECLARE K INTEGER; SET K = FR.LEN(B); SET R = K;",
       "6"},
      {"INTEGER",
       "DECLARE A VARCHAR(10) DEFAULT 'c'; DECLARE B VARCHAR(10) DEFAULT 'abcabc'; SET R = FR.POS(A, B);",
       "3"},
      {"VARCHAR(20)", "DECLARE A VARCHAR(10) DEFAULT 'ab'; SET R = FR.CAT(A, 'cd');", "ABcd"},
      {"INTEGER", "SET R = FR.LEN('abcabc');", "6"},
      {"INTEGER", "SET R = FR.CLEN('abcabc');", "6"},
      {"INTEGER", "SET R = FR.NEXT(1.5);", "2"},
      {"DECIMAL(6,1)", "SET R = FR.DNEXT(1);", "2.0"},
      {"INTEGER", "DECLARE X INTEGER DEFAULT 4; SET R = FR.NEXT(X);", "5"},
  };
  expect_outs("FR", cases);
}

// A VARCHAR variable of another maximum length than the routine's VARCHAR parameter goes
// through a temporary of the parameter's type: passed as it was, the callee read its length
// where its own shorter or longer parameter keeps it (-10312), and the copy of a longer one
// ran past the parameter's place. So for a function's call and a procedure's CALL.
TEST_F(RoutineValues, ARoutineGetsAVarcharArgumentOfAnotherLength) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA FL"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE FUNCTION FL.LEN(B VARCHAR(10)) RETURNS INTEGER RETURN CHAR_LENGTH(B)"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE PROCEDURE FL.PLEN(IN B VARCHAR(10), OUT R INTEGER) BEGIN SET R = CHAR_LENGTH(B); END"));
  const OutCase cases[] = {
      {"INTEGER", "DECLARE B VARCHAR(20) DEFAULT 'abcabc'; SET R = FL.LEN(B);", "6"},
      {"INTEGER", "DECLARE B VARCHAR(5) DEFAULT 'abc'; SET R = FL.LEN(B);", "3"},
      {"INTEGER", "DECLARE B VARCHAR(20) DEFAULT 'abcabc'; CALL FL.PLEN(B, R);", "6"},
      {"INTEGER", "DECLARE B VARCHAR(5) DEFAULT 'abc'; CALL FL.PLEN(B, R);", "3"},
      {"INTEGER", "DECLARE B VARCHAR(300) DEFAULT 'abcabc'; CALL FL.PLEN(B, R);", "6"},
      {"INTEGER", "DECLARE B VARCHAR(10) DEFAULT 'abcabc'; CALL FL.PLEN(B, R);", "6"},
      // Stored in the parameter as by an assignment: blanks beyond its length are dropped,
      // other characters refused.
      {"INTEGER", "DECLARE B VARCHAR(20) DEFAULT 'abcdefgh    '; SET R = FL.LEN(B);", "10"},
      {"INTEGER", "DECLARE B VARCHAR(20) DEFAULT 'abcdefghijkl'; SET R = FL.LEN(B);", "error -10311"},
      {"INTEGER", "DECLARE B VARCHAR(20) DEFAULT 'abcdefghijkl'; CALL FL.PLEN(B, R);", "error -10311"},
  };
  expect_outs("FL", cases);
}

// A procedure of one OUT parameter R of `type` running `body` leaves `want` in it, the value
// the same expression gives in a query. Arithmetic and concatenation are computed in a
// temporary that starts as a copy of the left operand, so it must be sized for the result:
// before, a sum of one-digit literals overflowed it, and a concatenation into it of a literal
// or a CHAR value failed, or of a VARCHAR ending in blanks was cut.
TEST_F(RoutineValues, ARoutinesArithmeticAndConcatenationGiveWhatAQueryGives) {
  const OutCase cases[] = {
      {"INTEGER", "SET R = 7 + 3 * 2;", "13"},
      {"INTEGER", "SET R = 9 + 1;", "10"},
      {"DECIMAL(9,2)", "SET R = (7 + 1) * (3 + 2);", "40.00"},
      {"DECIMAL(9,2)", "SET R = 7.5 / 2;", "3.75"},
      {"DECIMAL(9,2)", "SET R = 7 / 2;", "3.00"},
      {"DECIMAL(9,2)", "DECLARE D DECIMAL(9,2) DEFAULT 2.25; SET R = D * D * D;", "11.39"},
      {"INTEGER", "DECLARE X INTEGER DEFAULT 4; SET R = X * 3 - 1;", "11"},
      // The sum is exact; it is the store into R that finds it too large, as for a column.
      {"INTEGER", "DECLARE K INTEGER DEFAULT 1; SET R = K + 2147483647;", "error -10312"},
      {"VARCHAR(20)", "SET R = 'ab' || 'cd';", "abcd"},
      {"VARCHAR(20)", "SET R = 'a' || 'b' || 'c';", "abc"},
      {"VARCHAR(20)", "DECLARE C CHAR(3) DEFAULT 'ab'; SET R = C || 'cd';", "ab cd"},
      {"VARCHAR(20)", "DECLARE V VARCHAR(5) DEFAULT 'ab   '; SET R = V || 'cd';", "ab   cd"},
  };
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA RA"));
  expect_outs("RA", cases);
}

// COALESCE and NULLIF over the result of a function, a CAST, arithmetic or a CASE give in a
// routine what they give in a query, nested too, and NULLIF as a later operand of COALESCE
// compiles. Before, the copy of COALESCE's first operand, which opens the group of
// assignments that types the result, was made of the function's first argument instead of
// its result: COALESCE(CAST(A AS VARCHAR(5)), 'none') of a NULL A gave NULL, and NULLIF over
// a function, or inside COALESCE, failed the compile with "Internal inconsistency detected
// in PSM" (-19301).
TEST_F(RoutineValues, CoalesceAndNullIfOverAnExpressionGiveWhatAQueryGives) {
  const OutCase cases[] = {
      {"VARCHAR(20)", "DECLARE A INTEGER; SET R = COALESCE(CAST(A AS VARCHAR(5)), 'none');", "none"},
      {"VARCHAR(20)", "DECLARE A INTEGER DEFAULT 12; SET R = COALESCE(CAST(A AS VARCHAR(5)), 'none');", "12"},
      {"VARCHAR(20)", "DECLARE A INTEGER; SET R = COALESCE(CAST(A AS VARCHAR(5)), UPPER('none'));", "NONE"},
      {"VARCHAR(20)", "DECLARE A VARCHAR(9); SET R = COALESCE(UPPER(A), 'none');", "none"},
      {"VARCHAR(20)", "DECLARE A VARCHAR(9) DEFAULT 'abc'; SET R = COALESCE(UPPER(A), 'none');", "ABC"},
      {"VARCHAR(20)", "DECLARE A VARCHAR(9); SET R = COALESCE(SUBSTRING(A FROM 2 FOR 2), 'none');", "none"},
      {"VARCHAR(20)",
       "DECLARE A VARCHAR(9) DEFAULT 'abcd'; SET R = COALESCE(SUBSTRING(A FROM 2 FOR 2), 'none');", "bc"},
      {"INTEGER", "DECLARE A INTEGER; SET R = COALESCE(A + 1, -1);", "-1"},
      {"INTEGER", "DECLARE A INTEGER DEFAULT 4; SET R = COALESCE(A + 1, -1);", "5"},
      {"INTEGER", "DECLARE A INTEGER; SET R = COALESCE(-5, A);", "-5"},
      {"INTEGER", "DECLARE A INTEGER; DECLARE B INTEGER DEFAULT 3; SET R = COALESCE(A, ABS(B) * 2, 0);", "6"},
      {"VARCHAR(20)", "DECLARE A INTEGER; SET R = COALESCE(CASE WHEN A > 0 THEN 'pos' END, 'none');", "none"},
      {"VARCHAR(20)",
       "DECLARE A INTEGER DEFAULT 2; SET R = COALESCE(CASE WHEN A > 0 THEN 'pos' END, 'none');", "pos"},
      {"VARCHAR(20)",
       "DECLARE A INTEGER; SET R = CASE COALESCE(CAST(A AS VARCHAR(5)), 'n') WHEN 'n' THEN 'none' ELSE "
       "'some' END;",
       "none"},
      {"VARCHAR(20)", "DECLARE A VARCHAR(9) DEFAULT 'x'; SET R = NULLIF(UPPER(A), 'X');", "NULL"},
      {"VARCHAR(20)", "DECLARE A VARCHAR(9) DEFAULT 'y'; SET R = NULLIF(UPPER(A), 'X');", "Y"},
      {"VARCHAR(20)", "DECLARE A INTEGER DEFAULT 3; SET R = NULLIF(CAST(A AS VARCHAR(5)), '3');", "NULL"},
      {"INTEGER", "DECLARE A INTEGER DEFAULT 3; SET R = NULLIF(A * 2, 6);", "NULL"},
      {"INTEGER", "DECLARE A INTEGER DEFAULT 3; SET R = NULLIF(A * 2, 5);", "6"},
      {"INTEGER", "DECLARE A INTEGER; SET R = COALESCE(A, NULLIF(A, 1));", "NULL"},
      {"INTEGER", "DECLARE A INTEGER; SET R = COALESCE(A, NULLIF(A, 1), 7);", "7"},
      {"INTEGER", "DECLARE A INTEGER DEFAULT 2; SET R = COALESCE(NULLIF(A, 1), 7);", "2"},
      {"INTEGER", "DECLARE A INTEGER; SET R = COALESCE(COALESCE(A, NULLIF(A, 1)), 7);", "7"},
      {"INTEGER", "DECLARE A INTEGER; DECLARE B INTEGER DEFAULT 2; SET R = COALESCE(COALESCE(A, B), 7);",
       "2"},
      // Neighbours over plain values, as they were.
      {"INTEGER", "DECLARE A INTEGER; DECLARE B INTEGER DEFAULT 2; SET R = COALESCE(A, B);", "2"},
      {"INTEGER", "DECLARE A INTEGER DEFAULT 2; SET R = NULLIF(A, 2);", "NULL"},
  };
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA RX"));
  expect_outs("RX", cases);
}

// A number that a query, FETCH or CALL hands back into a routine's variable or parameter of
// the same storage size but fewer fraction or whole digits is stored as SET stores it, and
// as a query's CAST gives it: 2.25 from a DECIMAL(9,2) into a DECIMAL(9,1) is 2.2. Before,
// the statement wrote its own value into the target as it was, one the client could not read
// as the target's type.
TEST_F(RoutineValues, ANumberReadIntoARoutineTakesItsTargetsScale) {
  ASSERT_NO_FATAL_FAILURE(decimals("RW"));
  ASSERT_EQ(value_of("SELECT CAST(D AS DECIMAL(9,1)) FROM RW.T WHERE K = 1"), "2.2");
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE PROCEDURE RW.GIVE(OUT X DECIMAL(9,2)) BEGIN SELECT D INTO X FROM RW.T WHERE K = 1; END"));
  const OutCase cases[] = {
      {"DECIMAL(9,1)", "SELECT D INTO R FROM RW.T WHERE K = 1;", "2.2"},
      {"DECIMAL(9,1)", "SELECT D INTO R FROM RW.T WHERE K = 2;", "-7.9"},
      {"DECIMAL(8,0)", "SELECT D INTO R FROM RW.T WHERE K = 1;", "2"},
      {"DECIMAL(9,5)", "SELECT D INTO R FROM RW.T WHERE K = 2;", "-7.99000"},
      {"DECIMAL(9,1)", "DECLARE V DECIMAL(9,1); SELECT D INTO V FROM RW.T WHERE K = 1; SET R = V;", "2.2"},
      {"DECIMAL(9,1)",
       "DECLARE C CURSOR FOR SELECT D FROM RW.T WHERE K = 2; OPEN C; FETCH C INTO R; CLOSE C;", "-7.9"},
      {"DECIMAL(9,1)", "DECLARE V DECIMAL(9,1); CALL RW.GIVE(V); SET R = V;", "2.2"},
      // Neighbours that hold the value as it is.
      {"DECIMAL(9,2)", "SELECT D INTO R FROM RW.T WHERE K = 1;", "2.25"},
      {"DECIMAL(10,2)", "SELECT D INTO R FROM RW.T WHERE K = 2;", "-7.99"},
      {"INTEGER", "SELECT K INTO R FROM RW.T WHERE K = 2;", "2"},
      {"DECIMAL(9,2)",
       "DECLARE C CURSOR FOR SELECT D FROM RW.T WHERE K = 1; OPEN C; FETCH C INTO R; CLOSE C;", "2.25"},
  };
  expect_outs("RW", cases);
}

// MOD in a loop's conditions, and a function's or procedure's argument that is a NULL or
// of another type than its parameter: each argument of a function is stored into a
// temporary of its parameter's type before the call (a NULL sets it null), and the call
// keeps the called program's statement in a block of its own, apart from those temporaries.
TEST_F(RoutineValues, ModInALoopAndNullOrConvertedArgumentsRun) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA RY"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE FUNCTION RY.NEXT(X INTEGER) RETURNS INTEGER RETURN X + 1"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE FUNCTION RY.TWO(X INTEGER, Y VARCHAR(5)) RETURNS VARCHAR(20) RETURN COALESCE(Y, 'none')"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE PROCEDURE RY.INC(IN A INTEGER, OUT B INTEGER) BEGIN SET B = A + 1; END"));
  const OutCase cases[] = {
      {"INTEGER",
       "DECLARE I INTEGER DEFAULT 4; WHILE MOD(I, 3) <> 0 DO SET I = I + 1; END WHILE; "
       "SET R = I;",
       "6"},
      {"INTEGER",
       "DECLARE I INTEGER DEFAULT 0; SET R = 0; L: WHILE I < 9 DO SET I = I + 1; "
       "IF MOD(I, 2) = 0 THEN ITERATE L; END IF; SET R = R + I; END WHILE L;",
       "25"},
      {"INTEGER",
       "DECLARE I INTEGER DEFAULT 0; SET R = 0; REPEAT SET I = I + 1; "
       "IF MOD(I, 2) = 1 THEN SET R = R + 1; END IF; UNTIL MOD(I, 5) = 0 END REPEAT;",
       "3"},
      {"INTEGER", "SET R = RY.NEXT(4);", "5"},
      {"INTEGER", "DECLARE S SMALLINT DEFAULT 3; SET R = RY.NEXT(S);", "4"},
      {"INTEGER", "DECLARE S VARCHAR(5) DEFAULT '8'; SET R = RY.NEXT(S) + 1;", "10"},
      {"VARCHAR(20)", "SET R = RY.TWO(1, 'abc');", "abc"},
      {"VARCHAR(20)", "SET R = RY.TWO(1, NULL);", "none"},
      {"INTEGER", "IF RY.TWO(NULL, NULL) = 'none' THEN SET R = 1; END IF;", "1"},
      {"INTEGER", "CALL RY.INC(NULL, R);", "NULL"},
      {"INTEGER", "DECLARE S SMALLINT DEFAULT 3; CALL RY.INC(S, R);", "4"},
      {"INTEGER", "SET R = RY.NEXT(CAST(NULL AS INTEGER));", "NULL"},
      {"INTEGER", "SET R = COALESCE(RY.NEXT(NULL), 7);", "7"},
  };
  expect_outs("RY", cases);
}

// GET DIAGNOSTICS in a handler reads the condition it handles, and the statement items of
// the diagnostics area, into variables of the routine's own layout: texts into CHAR and
// VARCHAR (with their length), numbers into integers.
TEST_F(RoutineValues, GetDiagnosticsInAHandler) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA RG"));
  const std::string divide = " SET X = 1 / X;";
  const std::string on_error = "DECLARE X INTEGER DEFAULT 0; DECLARE EXIT HANDLER FOR SQLEXCEPTION ";
  const std::string s1 = on_error + "GET DIAGNOSTICS EXCEPTION 1 R = RETURNED_SQLSTATE;" + divide;
  const std::string s2 = "DECLARE N INTEGER DEFAULT 1; " + on_error +
                         "GET DIAGNOSTICS EXCEPTION N R = RETURNED_SQLSTATE;" + divide;
  const std::string s3 = on_error + "GET DIAGNOSTICS R = NUMBER;" + divide;
  const std::string s4 = on_error + "GET DIAGNOSTICS EXCEPTION 2 R = RETURNED_SQLSTATE;" + divide;
  const OutCase cases[] = {
      {"VARCHAR(10)", s1, "22012"},
      {"CHAR(5)", s1, "22012"},
      {"VARCHAR(10)", s2, "22012"},
      {"VARCHAR(4)", s1, "error -10311"},  // the SQLSTATE does not fit
      {"INTEGER", s3, "1"},
      {"VARCHAR(10)", s4, "error -14651"},  // there is no second condition
      {"VARCHAR(40)",
       "DECLARE EXIT HANDLER FOR SQLSTATE '45001' GET DIAGNOSTICS EXCEPTION 1 "
       "R = MESSAGE_TEXT; SIGNAL SQLSTATE '45001';",
       "Routine signaled SQLSTATE : 45001"},
      {"VARCHAR(10)",
       "DECLARE EXIT HANDLER FOR SQLSTATE '45001' GET DIAGNOSTICS EXCEPTION 1 "
       "R = RETURNED_SQLSTATE; SIGNAL SQLSTATE '45001';",
       "45001"},
      {"INTEGER", "DECLARE X INTEGER; SET X = 4; GET DIAGNOSTICS R = ROW_COUNT;", "0"},
  };
  expect_outs("RG", cases);
}

// Known fault of routines, left by design: SIGNAL ... SET MESSAGE_TEXT = 'boom' leaves
// 'boom' nowhere, so GET DIAGNOSTICS ... MESSAGE_TEXT in the handler gives the message of a
// signalled SQLSTATE, "Routine signaled SQLSTATE : 45001" (and -10311 in a target too short
// for that), and an unhandled SIGNAL reaches the client without it. The signal
// information item is only checked to be a character value (-12736); the routine compiler
// emits nothing for it (psm/spgce3_control.cpp raises the condition alone, with SDC naming
// only a declared condition), the condition record has no field for a text, and the message
// items are built from the message table with the SQLSTATE appended
// (server/requests/diagnostics.cpp). Carrying the text needs a new field in the condition
// record and an instruction that sets it: a change of the record's layout.
TEST_F(RoutineValues, DISABLED_MessageTextOfASignal) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA RM"));
  const OutCase cases[] = {
      {"VARCHAR(10)",
       "DECLARE EXIT HANDLER FOR SQLSTATE '45001' GET DIAGNOSTICS EXCEPTION 1 "
       "R = MESSAGE_TEXT; SIGNAL SQLSTATE '45001' SET MESSAGE_TEXT = 'boom';",
       "boom"},
  };
  expect_outs("RM", cases);
}

// A function takes each call's arguments whole, whatever an earlier call passed: by
// routines, each with its own call of the function, and by queries, in turns of a value, a
// NULL and a value. An integer literal was passed at its own length, shorter than an INTEGER
// parameter, and the callee read the bytes behind it as digits: a negative one failed with
// "The binary strings are of unequal length" (-10307) at once, any one after a call with a
// NULL had left the null's bytes there.
TEST_F(RoutineValues, AFunctionTakesItsArgumentsAfterACallWithANull) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA RN"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE RN.T (K INTEGER)"));
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO RN.T VALUES (1)"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE FUNCTION RN.NEXT(X INTEGER) RETURNS INTEGER RETURN X + 1"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE FUNCTION RN.HALF(X DECIMAL(9,2)) RETURNS DECIMAL(9,2) RETURN X / 2"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE FUNCTION RN.TAG(X VARCHAR(10)) RETURNS VARCHAR(20) RETURN '<' || X || '>'"));
  const OutCase called[] = {
      {"INTEGER", "SET R = RN.NEXT(-70);", "-69"},
      {"INTEGER", "DECLARE S SMALLINT DEFAULT -3; SET R = RN.NEXT(S);", "-2"},
      {"INTEGER", "SET R = RN.NEXT(4);", "5"},
      {"INTEGER", "SET R = RN.NEXT(CAST(NULL AS INTEGER));", "NULL"},
      {"INTEGER", "SET R = RN.NEXT(4);", "5"},
      {"INTEGER", "SET R = RN.NEXT(NULL);", "NULL"},
      {"INTEGER", "SET R = RN.NEXT(-70);", "-69"},
      {"INTEGER", "SET R = RN.NEXT(NULL);", "NULL"},
      {"INTEGER", "DECLARE S SMALLINT DEFAULT 3; SET R = RN.NEXT(S);", "4"},
      {"INTEGER", "SET R = RN.NEXT(2) + COALESCE(RN.NEXT(CAST(NULL AS INTEGER)), 10) + RN.NEXT(100);", "114"},
      {"DECIMAL(9,2)", "SET R = RN.HALF(5);", "2.50"},
      {"DECIMAL(9,2)", "SET R = RN.HALF(NULL);", "NULL"},
      {"DECIMAL(9,2)", "SET R = RN.HALF(3);", "1.50"},
      {"DECIMAL(9,2)", "SET R = RN.HALF(CAST(NULL AS DECIMAL(9,2)));", "NULL"},
      {"DECIMAL(9,2)", "SET R = RN.HALF(1234567.5);", "617283.75"},
      {"VARCHAR(20)", "SET R = RN.TAG('abcdefgh');", "<abcdefgh>"},
      {"VARCHAR(20)", "SET R = RN.TAG(NULL);", "NULL"},
      {"VARCHAR(20)", "SET R = RN.TAG('ab');", "<ab>"},
  };
  expect_outs("RN", called);
  const std::pair<std::string_view, std::string_view> queried[] = {
      {"RN.NEXT(CAST(NULL AS INTEGER))", "NULL"},      {"RN.NEXT(4)", "5"},
      {"RN.HALF(CAST(NULL AS DECIMAL(9,2)))", "NULL"}, {"RN.HALF(3)", "1.50"},
      {"RN.TAG(CAST(NULL AS VARCHAR(10)))", "NULL"},   {"RN.TAG('ab')", "<ab>"},
      {"RN.NEXT(CAST(NULL AS INTEGER))", "NULL"},
  };
  for (const auto& [call, want] : queried) {
    EXPECT_EQ(value_of("SELECT " + std::string(call) + " FROM RN.T"), want) << call;
  }
  // A routine's literal after a query's NULL.
  expect_outs("RN", std::span(called, 1));
}

// An argument reaches its parameter as an assignment of it to a variable of the parameter's
// type stores it, whether its place is longer or shorter than the parameter's: by a function
// called in a routine, by a procedure's CALL in a routine, and by a function called in a query.
// A number of another place size but a "compatible" type was passed as it was: a longer one
// was copied past the parameter's place (HALF(123456789012.5) wrote two bytes beyond the
// DECIMAL(9,2) parameter), a shorter one left the parameter's other bytes read as digits.
TEST_F(RoutineValues, ArgumentsOfAnotherSizeArriveAsAnAssignmentStoresThem) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA RZ"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE RZ.T (K INTEGER)"));
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO RZ.T VALUES (1)"));
  const std::string out_of_range = "error -10312";
  struct Case {
    std::string_view parameter;  // the parameter's type
    std::string_view variable;   // the argument's variable type, empty for the literal itself
    std::string_view argument;
    std::string want;  // "error": any error (a text too long for its parameter)
  };
  const Case cases[] = {
      {"DECIMAL(9,2)", "", "123456789012.5", out_of_range},
      {"DECIMAL(9,2)", "DECIMAL(15,1)", "123456789012.5", out_of_range},
      {"DECIMAL(9,2)", "DECIMAL(15,1)", "12.5", "12.50"},
      {"DECIMAL(9,2)", "DECIMAL(9,4)", "1.2345", "1.23"},
      {"DECIMAL(9,2)", "", "7", "7.00"},
      {"DECIMAL(9,2)", "SMALLINT", "-7", "-7.00"},
      {"DECIMAL(9,2)", "DECIMAL(9,2)", "-1234567.89", "-1234567.89"},
      {"DECIMAL(15,3)", "DECIMAL(5,1)", "-1234.5", "-1234.500"},
      {"NUMERIC(6,1)", "DECIMAL(12,4)", "12345.6789", "12345.6"},
      {"SMALLINT", "", "40000", out_of_range},
      {"SMALLINT", "BIGINT", "-123", "-123"},
      {"SMALLINT", "INTEGER", "100000", out_of_range},
      {"INTEGER", "BIGINT", "-2147483647", "-2147483647"},
      {"INTEGER", "BIGINT", "9000000000", out_of_range},
      {"INTEGER", "SMALLINT", "-32000", "-32000"},
      {"INTEGER", "", "12.9", "12"},
      {"BIGINT", "", "-5", "-5"},
      {"BIGINT", "INTEGER", "2000000000", "2000000000"},
      {"BIGINT", "DECIMAL(20,1)", "123456789012345.5", "123456789012345"},
      {"REAL", "DOUBLE PRECISION", "-2", "-2"},
      {"DOUBLE PRECISION", "REAL", "4", "4"},
      {"DOUBLE PRECISION", "", "3", "3"},
      {"CHAR(3)", "", "'a'", "a"},
      {"CHAR(3)", "CHAR(6)", "'abc'", "abc"},
      {"CHAR(3)", "VARCHAR(2)", "'xy'", "xy"},
      {"VARCHAR(5)", "VARCHAR(8)", "'abcdefgh'", "error"},
      {"VARCHAR(5)", "CHAR(2)", "'ab'", "ab"},
      {"VARCHAR(5)", "VARCHAR(20)", "'hello'", "hello"},
  };
  for (const Case& c : cases) {
    const std::string type(c.parameter);
    const std::string n = std::to_string(++routines_);
    ASSERT_NO_FATAL_FAILURE(
        run("CREATE FUNCTION RZ.F" + n + "(X " + type + ") RETURNS " + type + " RETURN X"));
    ASSERT_NO_FATAL_FAILURE(
        run("CREATE PROCEDURE RZ.P" + n + "(IN X " + type + ", OUT Y " + type + ") SET Y = X"));
    const std::string declared = c.variable.empty() ? ""
                                                    : "DECLARE A " + std::string(c.variable) + " DEFAULT " +
                                                          std::string(c.argument) + "; ";
    const std::string argument = c.variable.empty() ? std::string(c.argument) : "A";
    const std::string bodies[] = {
        declared + "DECLARE V " + type + "; SET V = " + argument + "; SET R = V;",
        declared + "SET R = RZ.F" + n + "(" + argument + ");",
        declared + "CALL RZ.P" + n + "(" + argument + ", R);",
    };
    for (const std::string& body : bodies) {
      const std::string name = next_name("RZ");
      const std::string got = out_of(
          "CREATE PROCEDURE " + name + "(OUT R " + type + ") BEGIN " + body + " END", "CALL " + name + "(?)");
      EXPECT_EQ(c.want == "error" ? got.substr(0, 5) : got, c.want) << body;
    }
    if (c.variable.empty()) {
      EXPECT_EQ(value_of("SELECT RZ.F" + n + "(" + std::string(c.argument) + ") FROM RZ.T"), c.want)
          << c.parameter << " " << c.argument;
    }
  }
}

// A procedure that calls one routine from several places, or through two routines that each
// call it, is compiled with the routine once: every call runs it, the CALL taken from the
// shared pool twice more gives the same, and the routines can be dropped after. Before, the
// second call of a routine not yet in the pool waited for ever for the pool entry that the
// first call's compile held, in the same session. A routine already in the pool keeps
// working. The cases share one schema and number their routines across the suite.
class SeveralCalls : public RoutineValues {
 protected:
  struct Case {
    std::array<std::string_view, 3> callees;  // created in order; $ is the case's number
    std::string_view body;                    // of the procedure called, with OUT parameter R
    std::string_view want;
    std::string_view pooled_first = {};  // a CALL run before, which leaves its routine in the pool
  };
  static constexpr std::string_view inc = "PROCEDURE RZ.INC$(INOUT A INTEGER) BEGIN SET A = A + 1; END";
  static constexpr std::string_view next = "FUNCTION RZ.NEXT$(X INTEGER) RETURNS INTEGER RETURN X + 1";

  // Each case's CALL runs once as compiled and then `pooled` more times from the shared pool.
  void check(std::span<const Case> cases, int pooled = 2) {
    if (number_ == 0) {
      ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA RZ"));
    }
    for (const Case& c : cases) {
      const std::string n = std::to_string(++number_);
      const auto numbered = [&n](std::string_view text) {
        std::string out;
        for (const char ch : text) out += ch == '$' ? n : std::string(1, ch);
        return out;
      };
      SCOPED_TRACE(numbered(c.body));
      std::vector<std::string> made;
      for (const std::string_view callee : c.callees) {
        if (callee.empty()) continue;
        const std::string definition = numbered(callee);
        ASSERT_NO_FATAL_FAILURE(run("CREATE " + definition));
        made.push_back(definition.substr(0, definition.find_first_of("( ", definition.find(' ') + 1)));
      }
      if (!c.pooled_first.empty()) {
        EXPECT_EQ(called(numbered(c.pooled_first)), "1");
      }
      const std::string name = "RZ.P" + n;
      const std::string call = "CALL " + name + "(?)";
      EXPECT_EQ(
          out_of("CREATE PROCEDURE " + name + "(OUT R INTEGER) BEGIN " + numbered(c.body) + " END", call),
          c.want);
      for (int again = 0; again < pooled; ++again) EXPECT_EQ(called(call), c.want);
      ASSERT_NO_FATAL_FAILURE(run("DROP PROCEDURE " + name));
      for (auto m = made.rbegin(); m != made.rend(); ++m) ASSERT_NO_FATAL_FAILURE(run("DROP " + *m));
    }
  }
  static inline int number_ = 0;

  // Schema `schema` with table ONE of the one row (5), function NEXT(X) = X + 1 and the
  // stored statement Q of `query`, where $ stands for the schema.
  void stored_query(const std::string& schema, std::string_view query) {
    std::string q;
    for (const char ch : query) q += ch == '$' ? schema : std::string(1, ch);
    ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA " + schema));
    ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE " + schema + ".ONE (A INTEGER)"));
    ASSERT_NO_FATAL_FAILURE(run("INSERT INTO " + schema + ".ONE VALUES (5)"));
    ASSERT_NO_FATAL_FAILURE(
        run("CREATE FUNCTION " + schema + ".NEXT(X INTEGER) RETURNS INTEGER RETURN X + 1"));
    ASSERT_NO_FATAL_FAILURE(run("CREATE STATEMENT " + schema + ".Q " + q));
  }
  // EXECUTE STATEMENT of `schema`.Q gives the one row `want`; committed.
  void executed(const std::string& schema, const std::string& want) {
    const Prepared p = road().prepare("EXECUTE STATEMENT " + schema + ".Q", 3, 118, 0);
    ASSERT_EQ(p.status, 0) << road().first_message().second;
    EXPECT_EQ(road_in_order(road().fetch_all(p, {}, 10).rows), std::vector<std::string>{want});
    EXPECT_EQ(road().release(p), 0);
    ASSERT_EQ(road().end_transaction(road_commit), 0);
  }
};

TEST_F(SeveralCalls, ARoutineCalledFromSeveralPlacesIsCompiledOnce) {
  const Case cases[] = {
      {{inc}, "SET R = 5; CALL RZ.INC$(R); CALL RZ.INC$(R);", "7"},
      {{inc}, "SET R = 5; CALL RZ.INC$(R); CALL RZ.INC$(R); SET R = R * 10; CALL RZ.INC$(R);", "71"},
      {{inc, "PROCEDURE RZ.B$(INOUT A INTEGER) BEGIN CALL RZ.INC$(A); END",
        "PROCEDURE RZ.C$(INOUT A INTEGER) BEGIN SET A = A * 10; CALL RZ.INC$(A); END"},
       "SET R = 5; CALL RZ.B$(R); CALL RZ.C$(R);",
       "61"},
      {{"PROCEDURE RZ.ONE$(OUT A INTEGER) BEGIN SET A = 1; END"},
       "DECLARE X INTEGER; CALL RZ.ONE$(R); CALL RZ.ONE$(X); SET R = R + X;",
       "2",
       "CALL RZ.ONE$(?)"},
  };
  check(cases);
}

// A compile that fails after sharing a routine's statement between two calls gives back every
// use it took of the routine's pool entry: the routines can be dropped after, where a use
// left behind would make DROP answer that the routine is in use.
TEST_F(SeveralCalls, AFailedCompileGivesBackTheUsesOfItsSharedCalls) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA RF"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE RF.T (A INTEGER)"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE RF.U (B INTEGER)"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE PROCEDURE RF.INC(INOUT A INTEGER) BEGIN SET A = A + 1; END"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE PROCEDURE RF.BAD(INOUT R INTEGER) BEGIN SELECT COUNT(A) INTO R FROM RF.T, RF.U; END"));
  // BAD's query no longer compiles: its column is ambiguous.
  ASSERT_NO_FATAL_FAILURE(run("ALTER TABLE RF.U ADD COLUMN A INTEGER"));
  const std::string ambiguous = "error -12204";
  EXPECT_EQ(out_of("CREATE PROCEDURE RF.P(OUT R INTEGER) BEGIN SET R = 5; CALL RF.INC(R); CALL RF.INC(R); "
                   "CALL RF.BAD(R); END",
                   "CALL RF.P(?)"),
            ambiguous);
  EXPECT_EQ(called("CALL RF.P(?)"), ambiguous);
  for (const std::string_view routine : {"RF.P", "RF.BAD", "RF.INC"}) {
    ASSERT_NO_FATAL_FAILURE(run("DROP PROCEDURE " + std::string(routine)));
  }
}

// A stored statement that calls a function from two places is compiled, and read back from
// the catalog when neither it nor the function is in the shared pool, the function's second
// call sharing the first call's statement there too. Before, both waited for ever.
TEST_F(SeveralCalls, AStoredStatementCallingAFunctionTwiceIsReadFromTheCatalog) {
  ASSERT_NO_FATAL_FAILURE(stored_query("RS", "SELECT $.NEXT(A) * $.NEXT(A + 4) FROM $.ONE"));
  ASSERT_NO_FATAL_FAILURE(restart());
  // The second run takes the statement from the pool.
  for (int again = 0; again < 2; ++again) ASSERT_NO_FATAL_FAILURE(executed("RS", "60"));
}

// A function that a procedure calls, dropped with the procedure after the CALL ran, leaves
// the session's end clean. Before, a function's call entry named as its slot the word of the
// data area at the entry's own position in the program, mostly past the data area's end: the
// release of the CALL never found the function's statement there, which stayed on the
// session's level naming the pool entry that the DROP freed, and the session's end freed its
// records again.
TEST_F(SeveralCalls, AFunctionDroppedAfterItsCallLeavesTheSessionsEndClean) {
  const Case cases[] = {
      {{next}, "SET R = RZ.NEXT$(5) * 11;", "66"},
      {{next}, "DECLARE X INTEGER DEFAULT 2; SET X = RZ.NEXT$(X); SET R = X * 10;", "30"},
      {{next}, "SET R = 0; IF RZ.NEXT$(R) = 1 THEN SET R = 9; END IF;", "9"},
      {{next, "FUNCTION RZ.TWICE$(X INTEGER) RETURNS INTEGER RETURN RZ.NEXT$(RZ.NEXT$(X))"},
       "SET R = RZ.TWICE$(3);",
       "5"},
      {{next, "PROCEDURE RZ.B$(INOUT A INTEGER) BEGIN SET A = RZ.NEXT$(A); END"},
       "SET R = 1; CALL RZ.B$(R);",
       "2"},
  };
  check(cases);
  ASSERT_NO_FATAL_FAILURE(restart());
}

// A function dropped while its caller's session stays open, and created again with another
// body, is called with the new body, and the session still ends clean.
TEST_F(SeveralCalls, AFunctionCreatedAgainAfterItsDropIsCalledAnew) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA RN"));
  const std::string call = "CALL RN.P(?)";
  for (const auto& [body, want] : {std::pair{"X + 1", "66"}, std::pair{"X * 2", "110"}}) {
    ASSERT_NO_FATAL_FAILURE(
        run(std::string("CREATE FUNCTION RN.F(X INTEGER) RETURNS INTEGER RETURN ") + body));
    EXPECT_EQ(out_of("CREATE PROCEDURE RN.P(OUT R INTEGER) BEGIN SET R = RN.F(5) * 11; END", call), want);
    EXPECT_EQ(called(call), want);
    ASSERT_NO_FATAL_FAILURE(run("DROP PROCEDURE RN.P"));
    ASSERT_NO_FATAL_FAILURE(run("DROP FUNCTION RN.F"));
  }
  ASSERT_NO_FATAL_FAILURE(restart());
}

// A stored statement whose query calls functions, dropped with them, run by EXECUTE
// STATEMENT before or not at all, leaves the session's end clean, and a function that calls
// another is recorded with its callee. Before, CREATE STATEMENT compiled the query without
// opening it: the functions' statements that the compile attached named no caller, so the
// release of the compile's statement left them on the session's level naming the pool
// entries that the DROP freed, and the session's end freed those again.
TEST_F(SeveralCalls, AStoredStatementCallingADroppedFunctionLeavesTheSessionsEndClean) {
  struct Stored {
    std::string_view schema;
    std::string_view query;
    std::string_view want;  // empty: never executed
    bool nested = false;    // TWICE(X) = NEXT(NEXT(X)) is created for the query
  };
  const Stored cases[] = {
      {"RD", "SELECT $.NEXT(A) * 11 FROM $.ONE", "66"},
      {"RE", "SELECT $.NEXT(A) * 11 FROM $.ONE", ""},
      {"RG", "SELECT $.NEXT(A) * $.NEXT(A + 4) FROM $.ONE", "60"},
      {"RH", "SELECT $.TWICE(A) * 10 FROM $.ONE", "70", true},
  };
  for (const Stored& c : cases) {
    SCOPED_TRACE(c.query);
    const std::string schema(c.schema);
    std::string query;
    for (const char ch : c.query) query += ch == '$' ? schema : std::string(1, ch);
    if (c.nested) {
      ASSERT_NO_FATAL_FAILURE(stored_query(schema, "SELECT A FROM $.ONE"));
      ASSERT_NO_FATAL_FAILURE(run("DROP STATEMENT " + schema + ".Q"));
      ASSERT_NO_FATAL_FAILURE(run("CREATE FUNCTION " + schema + ".TWICE(X INTEGER) RETURNS INTEGER RETURN " +
                                  schema + ".NEXT(" + schema + ".NEXT(X))"));
      ASSERT_NO_FATAL_FAILURE(run("CREATE STATEMENT " + schema + ".Q " + query));
    } else {
      ASSERT_NO_FATAL_FAILURE(stored_query(schema, c.query));
    }
    if (!c.want.empty()) {
      ASSERT_NO_FATAL_FAILURE(executed(schema, std::string(c.want)));
    }
    ASSERT_NO_FATAL_FAILURE(run("DROP STATEMENT " + schema + ".Q"));
    if (c.nested) {
      ASSERT_NO_FATAL_FAILURE(run("DROP FUNCTION " + schema + ".TWICE"));
    }
    ASSERT_NO_FATAL_FAILURE(run("DROP FUNCTION " + schema + ".NEXT"));
  }
  ASSERT_NO_FATAL_FAILURE(restart());
}

// A function's call in a routine's expression keeps the statement it calls in a block of
// the routine's data area, as a CALL does, so that the run finds it, returns to its caller
// and is found again when the routine's program is taken from the shared pool with a copy of
// its data area. Before, the call's block lay past the data area's end: the value came back
// only on the compile's run (NULL from the pool), and the driver could return to, or copy
// inputs through, another caller.
TEST_F(SeveralCalls, AFunctionCalledFromARoutineRunsFromThePool) {
  const Case cases[] = {
      {{next}, "SET R = RZ.NEXT$(5) * RZ.NEXT$(10);", "66"},
      {{next}, "SET R = RZ.NEXT$(5); SET R = RZ.NEXT$(R) * 10;", "70"},
      {{next, "PROCEDURE RZ.B$(INOUT A INTEGER) BEGIN SET A = RZ.NEXT$(A); END"},
       "SET R = 5; CALL RZ.B$(R);",
       "6"},
      {{next, "PROCEDURE RZ.B$(INOUT A INTEGER) BEGIN SET A = RZ.NEXT$(A); END"},
       "SET R = 5; CALL RZ.B$(R); SET R = RZ.NEXT$(R) * 10;",
       "70"},
      {{next, "PROCEDURE RZ.B$(INOUT A INTEGER) BEGIN SET A = RZ.NEXT$(A); END",
        "PROCEDURE RZ.C$(INOUT A INTEGER) BEGIN SET A = RZ.NEXT$(A) * 10; END"},
       "SET R = 5; CALL RZ.B$(R); CALL RZ.C$(R);",
       "70"},
  };
  check(cases);
}

// A routine that calls itself, down to several levels, through IN, OUT and INOUT parameters
// and as a function in an assignment and in a query, called directly or through another
// routine; each CALL runs as compiled and twice from the shared pool. The compiler counted
// the call's argument lists in the routine's descriptor words only for other routines: a
// routine's own call wrote its lists over the compound hierarchy that follows, so its output
// went to another place (the value the first recursive call was given came back) and the
// pool's copy failed with "Did not find the compound statement hierarchy entry". From the
// pool, the routine's call of itself named no routine: its slot was passed over and kept the
// statement of the compile's run, which the run copied (-11047, then a read past the pool).
TEST_F(SeveralCalls, ARoutineThatCallsItselfRuns) {
  constexpr std::string_view down =
      "PROCEDURE RZ.DOWN$(INOUT A INTEGER) BEGIN IF A > 0 THEN SET A = A - 1; CALL RZ.DOWN$(A); END IF; END";
  constexpr std::string_view sum =
      "PROCEDURE RZ.SUM$(IN N INTEGER, OUT S INTEGER) BEGIN IF N <= 0 THEN SET S = 0; "
      "ELSE CALL RZ.SUM$(N - 1, S); SET S = S + N; END IF; END";
  constexpr std::string_view factorial =
      "FUNCTION RZ.F$(N INTEGER) RETURNS INTEGER BEGIN IF N <= 1 THEN RETURN 1; END IF; "
      "RETURN N * RZ.F$(N - 1); END";
  const Case cases[] = {
      {{down}, "SET R = 0; CALL RZ.DOWN$(R);", "0"},
      {{down}, "SET R = 1; CALL RZ.DOWN$(R);", "0"},
      {{down}, "SET R = 2; CALL RZ.DOWN$(R);", "0"},
      {{down}, "SET R = 3; CALL RZ.DOWN$(R);", "0"},
      {{down}, "SET R = 4; CALL RZ.DOWN$(R);", "0"},
      {{down}, "SET R = 5; CALL RZ.DOWN$(R);", "0"},
      {{down}, "SET R = 3; CALL RZ.DOWN$(R); SET R = R + 2; CALL RZ.DOWN$(R);", "0"},
      {{sum}, "CALL RZ.SUM$(0, R);", "0"},
      {{sum}, "CALL RZ.SUM$(1, R);", "1"},
      {{sum}, "CALL RZ.SUM$(5, R);", "15"},
      {{sum, "PROCEDURE RZ.C$(OUT S INTEGER) BEGIN CALL RZ.SUM$(4, S); SET S = S * 10; END"},
       "CALL RZ.C$(R);",
       "100"},
      {{factorial}, "SET R = RZ.F$(1);", "1"},
      {{factorial}, "SET R = RZ.F$(5) + 1;", "121"},
      {{factorial, "FUNCTION RZ.C$(N INTEGER) RETURNS INTEGER RETURN RZ.F$(N) * 10"},
       "SET R = RZ.C$(4);",
       "240"},
      {{"TABLE RZ.T$ (K INTEGER)", factorial},
       "INSERT INTO RZ.T$ VALUES (4); SELECT RZ.F$(K) INTO R FROM RZ.T$;",
       "24"},
  };
  check(cases);
}

// A procedure whose insert fires a trigger that calls the procedure again, until the
// smallest key inserted is 0: called directly, from another routine, or from a query's
// function, down to several levels, as compiled and twice from the shared pool. The CALL's
// table starts with the one row of the depth; the rows are counted.
TEST_F(SeveralCalls, ARoutineThatCallsItselfThroughATriggerRuns) {
  constexpr std::string_view table = "TABLE RZ.T$ (K INTEGER)";
  constexpr std::string_view again =
      "PROCEDURE RZ.A$() MODIFIES SQL DATA BEGIN DECLARE N INTEGER; SELECT MIN(K) INTO N FROM RZ.T$; "
      "IF N > 0 THEN INSERT INTO RZ.T$ VALUES (N - 1); END IF; END";
  constexpr std::string_view trigger = "TRIGGER RZ.TR$ AFTER INSERT ON RZ.T$ FOR EACH STATEMENT CALL RZ.A$()";
  const Case cases[] = {
      {{table, again, trigger}, "INSERT INTO RZ.T$ VALUES (0); SELECT COUNT(*) INTO R FROM RZ.T$;", "1"},
      {{table, again, trigger}, "INSERT INTO RZ.T$ VALUES (1); SELECT COUNT(*) INTO R FROM RZ.T$;", "2"},
      {{table, again, trigger}, "INSERT INTO RZ.T$ VALUES (2); SELECT COUNT(*) INTO R FROM RZ.T$;", "3"},
      {{table, again, trigger}, "INSERT INTO RZ.T$ VALUES (4); SELECT COUNT(*) INTO R FROM RZ.T$;", "5"},
      {{table, again, trigger},
       "INSERT INTO RZ.T$ VALUES (3); CALL RZ.A$(); SELECT COUNT(*) * 10 + MIN(K) INTO R FROM RZ.T$;",
       "40"},
  };
  check(cases);
}

// A routine that calls itself, taken from the shared pool by a second session after the
// first ran it, and by the first again, gives each the same.
TEST_F(SeveralCalls, ARoutineThatCallsItselfRunsFromTwoSessionsOneAfterTheOther) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA RY"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE PROCEDURE RY.SUM(IN N INTEGER, OUT S INTEGER) BEGIN IF N <= 0 THEN SET S = 0; "
          "ELSE CALL RY.SUM(N - 1, S); SET S = S + N; END IF; END"));
  const std::int32_t first = road().session();
  const std::int32_t second = road().add_session("SYSADM", road_password);
  ASSERT_GT(second, 0);
  for (const std::int32_t session : {first, second, first, second}) {
    road().use(session);
    EXPECT_EQ(called("CALL RY.SUM(4, ?)"), "10") << session;
  }
  road().use(first);
}

// A trigger whose program went to the shared pool while compiled inside a recursion of the
// procedure A it calls (CALL A inserts, which fires TR, which calls A again) is fired later by
// procedure P outside that recursion: TR's call of A, which names no pool entry, gets a
// statement of A of its own, or shares the one of a CALL A that P made itself. Each P runs as
// compiled and twice from the pool on a table that starts with the one row (1); dropping
// everything after shows that no pool use of A stays behind.
TEST_F(SeveralCalls, ARoutineCompiledInsideARecursionRunsOutsideIt) {
  struct Case {
    std::string_view body;  // of P, with OUT parameter R; $ is the case's schema
    std::string_view want;
  };
  const Case cases[] = {
      {"INSERT INTO $.T VALUES (2); SELECT COUNT(*) INTO R FROM $.T;", "3"},
      {"INSERT INTO $.T VALUES (0); SELECT COUNT(*) INTO R FROM $.T;", "2"},
      {"INSERT INTO $.T VALUES (3); INSERT INTO $.T VALUES (4); "
       "SELECT COUNT(*) * 10 + MIN(K) INTO R FROM $.T;",
       "40"},
      // A neighbour: P's own CALL A is the statement TR's call shares.
      {"CALL $.A(); INSERT INTO $.T VALUES (2); SELECT COUNT(*) INTO R FROM $.T;", "3"},
  };
  int number = 0;
  for (const Case& c : cases) {
    const std::string schema = "RX" + std::to_string(++number);
    const auto named = [&schema](std::string_view text) {
      std::string out;
      for (const char ch : text) ch == '$' ? out.append(schema) : out.append(1, ch);
      return out;
    };
    SCOPED_TRACE(named(c.body));
    for (const std::string_view sql :
         {"CREATE SCHEMA $", "CREATE TABLE $.T (K INTEGER)", "INSERT INTO $.T VALUES (1)",
          "CREATE PROCEDURE $.A() MODIFIES SQL DATA BEGIN DECLARE N INTEGER; SELECT MIN(K) INTO N FROM $.T; "
          "IF N > 0 THEN INSERT INTO $.T VALUES (N - 1); END IF; END",
          "CREATE TRIGGER $.TR AFTER INSERT ON $.T FOR EACH STATEMENT CALL $.A()"}) {
      ASSERT_NO_FATAL_FAILURE(run(named(sql)));
    }
    EXPECT_EQ(called(named("CALL $.A()")), "");
    const std::string call = named("CALL $.P(?)");
    EXPECT_EQ(out_of(named("CREATE PROCEDURE $.P(OUT R INTEGER) BEGIN ") + named(c.body) + " END", call),
              c.want);
    for (int again = 0; again < 2; ++again) EXPECT_EQ(called(call), c.want);
    EXPECT_EQ(called(named("CALL $.A()")), "");
    for (const std::string_view sql : {"DROP PROCEDURE $.P", "DROP TRIGGER $.TR", "DROP PROCEDURE $.A"}) {
      ASSERT_NO_FATAL_FAILURE(run(named(sql)));
    }
  }
}

// An expression that computes onto a function's result after another temporary of it was
// typed: NEXT(N)'s result, placed when its call was generated, is added to by `+ NEXT(N - 1)`
// once the copy of N for N - 1 has been typed. Before, that typing reached the addition and
// derived the result's type again from its own, just forgotten: the compile of the routine
// failed (mostly -19301), in a RETURN, a SET, a condition or a CASE alike. Calls of constants
// only, as NEXT(5) * NEXT(10), ran: no typing came between them.
TEST_F(SeveralCalls, AFunctionCalledTwiceInOneExpressionRuns) {
  constexpr std::string_view add = "FUNCTION RZ.ADD$(A INTEGER, B INTEGER) RETURNS INTEGER RETURN A + B";
  const Case cases[] = {
      {{next, "FUNCTION RZ.C$(N INTEGER) RETURNS INTEGER RETURN RZ.NEXT$(N) + RZ.NEXT$(N - 1)"},
       "SET R = RZ.C$(4);",
       "9"},
      {{next,
        "FUNCTION RZ.C$(N INTEGER) RETURNS INTEGER RETURN RZ.NEXT$(N) + RZ.NEXT$(N - 1) * RZ.NEXT$(N + 1)"},
       "SET R = RZ.C$(4);",
       "29"},
      {{next, "FUNCTION RZ.C$(N INTEGER) RETURNS INTEGER RETURN RZ.NEXT$(N) * N"}, "SET R = RZ.C$(4);", "20"},
      {{next,
        "FUNCTION RZ.C$(N INTEGER) RETURNS INTEGER RETURN CASE WHEN N > 0 THEN RZ.NEXT$(N) + RZ.NEXT$(N - 1) "
        "ELSE RZ.NEXT$(N) * RZ.NEXT$(N) END"},
       "SET R = RZ.C$(4) * 10 + RZ.C$(-3);",
       "94"},
      {{next, add, "FUNCTION RZ.C$(N INTEGER) RETURNS INTEGER RETURN RZ.ADD$(RZ.NEXT$(N), RZ.NEXT$(N - 1))"},
       "SET R = RZ.C$(4);",
       "9"},
      {{next,
        "FUNCTION RZ.C$(N INTEGER) RETURNS INTEGER BEGIN DECLARE X INTEGER; SET X = RZ.NEXT$(N); "
        "RETURN X + RZ.NEXT$(N - 1); END"},
       "SET R = RZ.C$(4);",
       "9"},
      {{next}, "DECLARE N INTEGER DEFAULT 4; SET R = RZ.NEXT$(N) + RZ.NEXT$(N - 1);", "9"},
      {{next}, "DECLARE N INTEGER DEFAULT 4; SET R = RZ.NEXT$(N) + RZ.NEXT$(N - 1) + 1;", "10"},
      {{next},
       "DECLARE N INTEGER DEFAULT 4; SET R = 0; IF RZ.NEXT$(N) + RZ.NEXT$(N - 1) = 9 THEN SET R = 1; END IF;",
       "1"},
      {{next},
       "DECLARE N INTEGER DEFAULT 0; SET R = 0; WHILE RZ.NEXT$(N) + RZ.NEXT$(N - 1) < 8 DO SET N = N + 1; "
       "SET R = R + 1; END WHILE;",
       "4"},
  };
  check(cases);
}

// `query` with `@` for a schema's prefix, for the engine or (prefix empty) for SQLite.
std::string road_named(std::string_view query, std::string_view prefix) {
  std::string out;
  for (const char c : query) c == '@' ? out.append(prefix) : out.append(1, c);
  return out;
}

// A routine's SCROLL cursor run by a CALL: each FETCH of a sequence of orientations records
// its row, or that it found none (the NOT FOUND handler sets F), in SEEN under the fetch's
// number. Table T (K, G) has the keys 1 to 6 and an index on G.
class RoutineScrollCursor : public RequestRoad {
 protected:
  // Among the orientations: the cursor is closed and opened again, which fetches nothing.
  static constexpr std::string_view reopen = "CLOSE, OPEN";
  struct Fetches {
    std::string query;
    std::vector<std::string> orientations;
    bool hold = false;  // a cursor WITH HOLD
  };
  // Makes the schema's tables, here and in SQLite (without the schema).
  void tables(const std::string& schema) {
    schema_ = schema;
    for (const std::string& s :
         {"CREATE SCHEMA " + schema, "CREATE TABLE " + schema + ".T (K INTEGER PRIMARY KEY, G INTEGER)",
          "CREATE INDEX " + schema + ".TG ON " + schema + ".T (G)",
          "CREATE TABLE " + schema + ".U (K INTEGER, G INTEGER)",
          "CREATE TABLE " + schema + ".SEEN (N INTEGER, X INTEGER, F INTEGER)"}) {
      ASSERT_NO_FATAL_FAILURE(run(s));
    }
    oracle("CREATE TABLE T (K INTEGER PRIMARY KEY, G INTEGER)");
    oracle("CREATE TABLE U (K INTEGER, G INTEGER)");
    for (const std::string_view row : {"1, 30", "2, 10", "3, 40", "4, 20", "5, NULL", "6, 50"}) {
      ASSERT_NO_FATAL_FAILURE(run("INSERT INTO " + schema + ".T VALUES (" + std::string(row) + ")"));
      oracle("INSERT INTO T VALUES (" + std::string(row) + ")");
    }
    for (const std::string_view row : {"2, 10", "7, NULL", "7, 30", "9, 20"}) {
      ASSERT_NO_FATAL_FAILURE(run("INSERT INTO " + schema + ".U VALUES (" + std::string(row) + ")"));
      oracle("INSERT INTO U VALUES (" + std::string(row) + ")");
    }
  }
  // The value each fetch took, "-" when it found no row, or the failure of the CALL.
  std::vector<std::string> scrolled(const Fetches& f) {
    const std::string name = schema_ + ".P" + std::to_string(++procedures_);
    std::string create = "CREATE PROCEDURE " + name +
                         "() MODIFIES SQL DATA BEGIN DECLARE X INTEGER; DECLARE F INTEGER; DECLARE C SCROLL "
                         "CURSOR " +
                         (f.hold ? "WITH HOLD " : "") + "FOR " + road_named(f.query, schema_ + ".") +
                         "; DECLARE CONTINUE HANDLER FOR NOT FOUND SET F = 1; OPEN C;";
    int n = 0;
    for (const std::string& o : f.orientations) {
      if (o == reopen) {
        create += " CLOSE C; OPEN C;";
        continue;
      }
      create += " SET X = -1; SET F = 0; FETCH " + o + " FROM C INTO X; INSERT INTO " + schema_ +
                ".SEEN VALUES (" + std::to_string(++n) + ", X, F);";
    }
    run(create + " CLOSE C; END");
    const Prepared call = road().prepare("CALL " + name + "()", 3);
    std::int32_t status = call.status;
    if (status == 0 && call.statement != 0) {
      status = road().execute(call).status;
      EXPECT_EQ(road().release(call), 0);
    }
    std::vector<std::string> out;
    if (status != 0) {
      out.push_back("failed " + std::to_string(status));
    } else {
      const Prepared seen = road().prepare("SELECT N, X, F FROM " + schema_ + ".SEEN ORDER BY N", 7);
      EXPECT_EQ(seen.status, 0) << road().first_message().second;
      for (const Row& row : road().fetch_all(seen, {}, 50).rows) {
        const std::string shown = road_shown(row);
        out.push_back(shown.ends_with("|1")
                          ? "-"
                          : shown.substr(shown.find('|') + 1, shown.rfind('|') - shown.find('|') - 1));
      }
      EXPECT_EQ(road().release(seen), 0);
    }
    EXPECT_EQ(road().end_transaction(road_rollback), 0);
    return out;
  }
  // What each fetch of `orientations` takes from `rows`: the row number a fetch asks for is
  // counted from the current row; a number below 1 or above the rows finds nothing and leaves
  // the current row as it was, except that ABSOLUTE with a negative number beyond the first row
  // puts the cursor before it.
  static std::vector<std::string> positions(const std::vector<std::string>& rows,
                                            const std::vector<std::string>& orientations) {
    const auto n = static_cast<std::int32_t>(rows.size());
    std::int32_t current = 0;
    std::vector<std::string> out;
    for (const std::string& o : orientations) {
      if (o == reopen) {
        current = 0;
        continue;
      }
      const std::int32_t k = o.find(' ') == std::string::npos ? 0 : std::stoi(o.substr(o.find(' ') + 1));
      std::int32_t r = current + k;
      if (o == "NEXT") r = current + 1;
      if (o == "PRIOR") r = current - 1;
      if (o == "FIRST") r = 1;
      if (o == "LAST") r = n;
      if (o.starts_with("ABSOLUTE")) {
        r = k >= 0 ? k : n + k + 1;
        if (r <= 0 && k < 0) current = 0;
      }
      if (r < 1 || r > n) {
        out.emplace_back("-");
      } else {
        current = r;
        out.push_back(rows[static_cast<std::size_t>(r - 1)]);
      }
    }
    return out;
  }

  // Over each query, each sequence of orientations takes the rows of SQLite's order at the
  // positions it names.
  using Sequences = std::vector<std::vector<std::string>>;
  void expect_positions(std::initializer_list<std::string_view> queries, const Sequences& sequences) {
    for (const std::string_view query : queries) {
      const std::vector<std::string> rows = road_in_order(oracle(road_named(query, "")));
      for (const std::vector<std::string>& orientations : sequences) {
        SCOPED_TRACE(::testing::Message() << query << " :: " << ::testing::PrintToString(orientations));
        EXPECT_EQ(scrolled({std::string(query), orientations}), positions(rows, orientations));
      }
    }
  }

  // Sequences that pass either end and come back, by row numbers from either end.
  static const Sequences& every_sequence() {
    static const Sequences sequences = {
        {"NEXT", "NEXT", "PRIOR", "PRIOR", "NEXT", "LAST", "NEXT", "PRIOR"},
        {"LAST", "PRIOR", "FIRST", "PRIOR", "NEXT", "ABSOLUTE 3", "RELATIVE -1", "RELATIVE 0"},
        {"ABSOLUTE -1", "ABSOLUTE -2", "ABSOLUTE 0", "NEXT", "ABSOLUTE 99", "PRIOR", "ABSOLUTE -99", "NEXT"},
        {"RELATIVE 2", "RELATIVE 0", "RELATIVE -1", "RELATIVE 3", "RELATIVE 50", "RELATIVE -1", "RELATIVE 1"},
        {"FIRST", "ABSOLUTE 1", "NEXT", "LAST", "LAST", "ABSOLUTE -5", "LAST", "NEXT", "NEXT", "PRIOR"},
    };
    return sequences;
  }

  // Each case's orientations over `query` take the case's rows.
  using Cases = std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>;
  void expect_rows(std::string_view query, const Cases& cases) {
    for (const auto& [orientations, rows] : cases) {
      EXPECT_EQ(scrolled({std::string(query), orientations}), rows) << ::testing::PrintToString(orientations);
    }
  }

  std::string schema_;
  int procedures_ = 0;
};

// Over an order read by the primary key and over a sorted one, every fetch takes the row of
// SQLite's order at the position its orientation names, past either end and back.
TEST_F(RoutineScrollCursor, EachFetchTakesTheRowAtItsPosition) {
  ASSERT_NO_FATAL_FAILURE(tables("SCA"));
  expect_positions({"SELECT K FROM @T ORDER BY K", "SELECT K + 0 FROM @T ORDER BY 1"}, every_sequence());
}

// A row number below 1 finds nothing and keeps the cursor's row, as one past the rows does:
// the next fetch counts from that row. The check once compared the number's word with 0 byte
// by byte, so that a negative number was asked of the cursor and broke it.
TEST_F(RoutineScrollCursor, ARowNumberBelowOneKeepsTheCursorsRow) {
  ASSERT_NO_FATAL_FAILURE(tables("SCN"));
  expect_rows("SELECT K FROM @T ORDER BY K",
              {
                  {{"PRIOR", "NEXT"}, {"-", "1"}},
                  {{"RELATIVE -1", "NEXT"}, {"-", "1"}},
                  {{"NEXT", "RELATIVE -3", "NEXT"}, {"1", "-", "2"}},
                  {{"NEXT", "RELATIVE -3", "FIRST", "LAST"}, {"1", "-", "1", "6"}},
                  {{"FIRST", "RELATIVE -1", "RELATIVE 1"}, {"1", "-", "2"}},
                  {{"LAST", "RELATIVE -7", "PRIOR", "RELATIVE 2"}, {"6", "-", "5", "-"}},
                  {{"ABSOLUTE 3", "RELATIVE -3", "RELATIVE -2", "NEXT"}, {"3", "-", "1", "2"}},
              });
}

// Row numbers and row counts past 255 are compared as numbers: a fetch past row 256 finds
// its row, and the end is found at row 300, not earlier or later.
TEST_F(RoutineScrollCursor, RowNumbersPastAByteCountAsNumbers) {
  ASSERT_NO_FATAL_FAILURE(tables("SCM"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE SCM.W (K INTEGER PRIMARY KEY)"));
  ASSERT_NO_FATAL_FAILURE(
      run("INSERT INTO SCM.W SELECT A.K + 6 * (B.K - 1) + 36 * (C.K - 1) FROM SCM.T A, SCM.T B, SCM.T C"));
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO SCM.W SELECT K + 216 FROM SCM.W WHERE K <= 84"));
  std::vector<std::string> rows;
  for (int k = 1; k <= 300; ++k) rows.push_back(std::to_string(k));
  const std::vector<std::vector<std::string>> sequences = {
      {"ABSOLUTE 256", "NEXT", "ABSOLUTE 300", "NEXT", "PRIOR", "LAST", "ABSOLUTE -1", "RELATIVE -300",
       "NEXT"},
      {"LAST", "PRIOR", "ABSOLUTE -300", "ABSOLUTE 301", "RELATIVE -44", "ABSOLUTE 255", "RELATIVE 46"},
      {"RELATIVE 257", "RELATIVE 43", "RELATIVE 1", "ABSOLUTE -45", "ABSOLUTE 2", "RELATIVE -2", "PRIOR"},
      {"ABSOLUTE 255", "NEXT", "NEXT", "ABSOLUTE 300", "NEXT", "ABSOLUTE 257", "ABSOLUTE -1", "LAST",
       "ABSOLUTE -300"},
  };
  for (const std::vector<std::string>& orientations : sequences) {
    SCOPED_TRACE(::testing::PrintToString(orientations));
    EXPECT_EQ(scrolled({"SELECT K FROM @W ORDER BY K", orientations}), positions(rows, orientations));
  }
}

// A fetch that passes the end over rows never read counts them: ABSOLUTE 3 then takes row 3,
// and ABSOLUTE -1 and LAST the last row, over an order read by the primary key and over one
// read by the index on G alike.
TEST_F(RoutineScrollCursor, AFetchPastUnreadRowsCountsThem) {
  ASSERT_NO_FATAL_FAILURE(tables("SCP"));
  expect_positions({"SELECT K FROM @T ORDER BY K", "SELECT G FROM @T WHERE G > 0 ORDER BY G"},
                   {
                       {"ABSOLUTE 2", "ABSOLUTE 7", "ABSOLUTE 3", "ABSOLUTE -1", "LAST"},
                       {"ABSOLUTE 2", "RELATIVE 9", "ABSOLUTE -1", "LAST"},
                       {"NEXT", "ABSOLUTE 20", "PRIOR", "ABSOLUTE 4", "ABSOLUTE -2"},
                   });
}

// The row number a fetch reached comes back to the routine, which counts its next fetch from
// it; it once took the row's first value in its place, which equals the row number only while
// the rows are 1, 2, 3 ... in order. Over a descending order, values that are not their row
// numbers and an order of another column, every fetch takes the row its orientation names;
// so does a cursor WITH HOLD.
TEST_F(RoutineScrollCursor, ADescendingOrderScrollsInItsOwnOrder) {
  ASSERT_NO_FATAL_FAILURE(tables("SCD"));
  expect_rows("SELECT K FROM @T ORDER BY K DESC", {
                                                      {{"NEXT", "NEXT"}, {"6", "5"}},
                                                      {{"LAST", "PRIOR"}, {"1", "2"}},
                                                      {{"ABSOLUTE -1", "ABSOLUTE 2"}, {"1", "5"}},
                                                  });
  expect_positions({"SELECT K FROM @T ORDER BY K DESC", "SELECT K + 100 FROM @T ORDER BY 1",
                    "SELECT G + 0 FROM @T WHERE K <> 5 ORDER BY 1 DESC",
                    "SELECT G FROM @T WHERE G > 15 ORDER BY G DESC"},
                   every_sequence());
  EXPECT_EQ(
      scrolled({"SELECT K FROM @T ORDER BY K DESC", {"NEXT", "NEXT", "LAST", "PRIOR", "ABSOLUTE -1"}, true}),
      (std::vector<std::string>{"6", "5", "1", "2", "1"}));
}

// Over a range of the primary key, a range of the index on G and ranges without rows, every
// fetch takes the row at the position its orientation names. The cursor's row number is the
// row it reached, not the value it delivered (which once made the second NEXT skip ahead),
// and once its query has run out, a fetch past the rows does not read that query again
// (which failed the CALL with -16226 "Invalid function code" after a read through the index,
// and after LAST over no rows); opened again, the cursor reads its query afresh.
TEST_F(RoutineScrollCursor, AKeyRangeAndAnEmptyResultScroll) {
  ASSERT_NO_FATAL_FAILURE(tables("SCI"));
  const std::string reopened(reopen);
  expect_positions({"SELECT K FROM @T WHERE K > 2 ORDER BY K", "SELECT G FROM @T WHERE G > 0 ORDER BY G",
                    "SELECT K FROM @T WHERE K > 100 ORDER BY K", "SELECT G FROM @T WHERE G > 100 ORDER BY G"},
                   {
                       {"NEXT", "NEXT", "PRIOR"},
                       {"ABSOLUTE -1", "PRIOR", "FIRST", "RELATIVE 2"},
                       {"LAST", "NEXT", "PRIOR", "ABSOLUTE 9", "ABSOLUTE 8", "ABSOLUTE 1"},
                       {"ABSOLUTE 3", "RELATIVE 9", "NEXT", "ABSOLUTE -2", "NEXT"},
                       {"LAST", reopened, "NEXT", "NEXT", reopened, "ABSOLUTE 9", reopened, "LAST", "PRIOR"},
                   });
}

// Over a UNION whose second query has a duplicate row (7 twice) the fetches keep to its
// order, as they do over a UNION ALL in descending order that keeps both 7s; they once
// counted on from the row's value, so that NEXT skipped the second row and PRIOR moved forward.
TEST_F(RoutineScrollCursor, AUnionScrollsInItsOrder) {
  ASSERT_NO_FATAL_FAILURE(tables("SCU"));
  constexpr std::string_view query = "SELECT K FROM @T WHERE K > 3 UNION SELECT K FROM @U ORDER BY 1";
  ASSERT_EQ(road_in_order(oracle(road_named(query, ""))),
            (std::vector<std::string>{"2", "4", "5", "6", "7", "9"}));
  EXPECT_EQ(scrolled({std::string(query), {"NEXT", "NEXT", "PRIOR"}}),
            (std::vector<std::string>{"2", "4", "2"}));
  expect_positions({query, "SELECT K FROM @T WHERE K > 3 UNION ALL SELECT K FROM @U ORDER BY 1 DESC"},
                   every_sequence());
}

// The changes of a transaction rolled back leave both tables as they were: each query answers
// as SQLite's does, by the index on G and by a full scan (G + 0) alike, also while the
// changes are in place.
TEST_F(RequestRoad, ARollbackRestoresEveryTableAndIndexItTouched) {
  for (const std::string_view s :
       {"CREATE SCHEMA RB", "CREATE TABLE RB.T (K INTEGER PRIMARY KEY, V VARCHAR(10), G INTEGER)",
        "CREATE INDEX RB.TG ON RB.T (G)", "CREATE TABLE RB.U (K INTEGER, G INTEGER)",
        "CREATE INDEX RB.UG ON RB.U (G)"}) {
    ASSERT_NO_FATAL_FAILURE(run(s));
  }
  oracle("CREATE TABLE T (K INTEGER PRIMARY KEY, V VARCHAR(10), G INTEGER)");
  oracle("CREATE TABLE U (K INTEGER, G INTEGER)");
  const auto both = [&](const std::string& engine, const std::string& sqlite) {
    ASSERT_NO_FATAL_FAILURE(run(engine));
    oracle(sqlite);
  };
  for (int k = 1; k <= 12; ++k) {
    const std::string g = k % 5 == 0 ? "NULL" : std::to_string(k % 3);
    const std::string v = k % 4 == 0 ? "NULL" : "'v" + std::to_string(k % 3) + "'";
    const std::string t = " VALUES (" + std::to_string(k) + ", " + v + ", " + g + ")";
    const std::string u = " VALUES (" + std::to_string(k % 4) + ", " + g + ")";
    ASSERT_NO_FATAL_FAILURE(both("INSERT INTO RB.T" + t, "INSERT INTO T" + t));
    ASSERT_NO_FATAL_FAILURE(both("INSERT INTO RB.U" + u, "INSERT INTO U" + u));
  }
  const auto sorted = [](std::vector<std::string> rows) {
    std::ranges::sort(rows);
    return rows;
  };
  const auto agree = [&](const std::string& when) {
    for (int g = 0; g <= 3; ++g) {
      const std::string is = " = " + std::to_string(g);
      for (const std::string& q :
           {"SELECT K, V FROM @T WHERE G" + is, "SELECT K, V FROM @T WHERE G + 0" + is,
            "SELECT K FROM @U WHERE G" + is, "SELECT K FROM @U WHERE G + 0" + is,
            "SELECT K FROM @T WHERE G > " + std::to_string(g), "SELECT K, G FROM @T WHERE K" + is,
            std::string("SELECT G, COUNT(*) FROM @U GROUP BY G")}) {
        const Prepared p = road().prepare(road_named(q, "RB."), 7);
        ASSERT_EQ(p.status, 0) << q << ": " << road().first_message().second;
        EXPECT_EQ(sorted(road_in_order(road().fetch_all(p, {}, 7).rows)),
                  sorted(road_in_order(oracle(road_named(q, "")))))
            << when << ": " << q;
        EXPECT_EQ(road().release(p), 0);
      }
    }
  };
  ASSERT_NO_FATAL_FAILURE(agree("before"));
  const std::vector<std::string> changes = {"INSERT INTO @T VALUES (20, 'n', 1)",
                                            "UPDATE @T SET G = 3 WHERE G = 1",
                                            "DELETE FROM @T WHERE G = 2",
                                            "UPDATE @T SET K = K + 100 WHERE K < 4",
                                            "INSERT INTO @U SELECT K, G FROM @T WHERE G IS NOT NULL",
                                            "DELETE FROM @U WHERE G IS NULL",
                                            "UPDATE @U SET G = NULL WHERE K = 1",
                                            "UPDATE @T SET V = 'zz', G = 0 WHERE V IS NULL"};
  ASSERT_EQ(road().end_transaction(road_commit), 0);
  oracle("BEGIN");
  for (const std::string& c : changes) {
    const Prepared p = road().prepare(road_named(c, "RB."), 7);
    ASSERT_EQ(p.status, 0) << c << ": " << road().first_message().second;
    const Executed e = road().execute(p);
    EXPECT_EQ(e.status, 0) << c << ": " << road().first_message().second;
    EXPECT_EQ((std::vector<Row>{{std::to_string(e.rows)}}), oracle(road_named(c, ""))) << c;
    EXPECT_EQ(road().release(p), 0);
  }
  ASSERT_NO_FATAL_FAILURE(agree("changed"));
  ASSERT_EQ(road().end_transaction(road_rollback), 0);
  oracle("ROLLBACK");
  ASSERT_NO_FATAL_FAILURE(agree("rolled back"));
  ASSERT_EQ(road().end_transaction(road_commit), 0);
}

// A session finds its EXECUTE STATEMENT in the shared pool before any right is looked at.
// Once the right to the statement is revoked, from the user or from the group the user is a
// member of, or the membership itself, the user's sessions, the one that ran it and a new
// one, are refused with -12640 in both forms; the statement's owner still runs it.
TEST_F(RequestRoad, ARevokedStatementRightIsNotTakenFromThePool) {
  constexpr std::int32_t unknown_statement = -12640;
  ASSERT_NO_FATAL_FAILURE(keys_procedure("RVS"));
  for (const std::string_view s : {"CREATE STATEMENT RVS.Q SELECT K FROM RVS.T ORDER BY K",
                                   "CREATE IDENT RVA AS USER USING 'Rva12x'", "CREATE IDENT RVG AS GROUP"}) {
    ASSERT_NO_FATAL_FAILURE(run(s));
  }
  const std::int32_t owner = road().session();
  const std::string execute = "EXECUTE STATEMENT RVS.Q";
  const auto runs = [&](std::int32_t session, std::int32_t scroll) {
    road().use(session);
    const Prepared p = road().prepare(execute, 3, 118, scroll);
    const std::int32_t status = p.status;
    if (status == 0) {
      if (scroll == 0) {
        EXPECT_EQ(road_in_order(road().fetch_all(p, {}, 10).rows), (std::vector<std::string>{"1", "2", "3"}));
      }
      EXPECT_EQ(road().release(p), 0);
    } else {
      EXPECT_EQ(road().first_message().first, unknown_statement);
    }
    EXPECT_EQ(road().end_transaction(status == 0 ? road_commit : road_rollback), 0);
    road().use(owner);
    return status;
  };
  // The user's ways to the right, the revoke that takes the last one away, and what then
  // remains to be revoked.
  struct Case {
    std::vector<std::string_view> grants;
    std::string_view revoke;
    std::string_view remaining;
  };
  const Case cases[] = {
      {{"GRANT EXECUTE ON STATEMENT RVS.Q TO RVA"}, "REVOKE EXECUTE ON STATEMENT RVS.Q FROM RVA", ""},
      {{"GRANT EXECUTE ON STATEMENT RVS.Q TO RVG", "GRANT MEMBER ON GROUP RVG TO RVA"},
       "REVOKE EXECUTE ON STATEMENT RVS.Q FROM RVG",
       "REVOKE MEMBER ON GROUP RVG FROM RVA"},
      {{"GRANT EXECUTE ON STATEMENT RVS.Q TO RVG", "GRANT MEMBER ON GROUP RVG TO RVA"},
       "REVOKE MEMBER ON GROUP RVG FROM RVA",
       "REVOKE EXECUTE ON STATEMENT RVS.Q FROM RVG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.revoke);
    for (const std::string_view grant : c.grants) ASSERT_NO_FATAL_FAILURE(run(std::string(grant)));
    const std::int32_t user = road().add_session("RVA", "Rva12x");
    ASSERT_GT(user, 0);
    // Twice in each form: the second run takes the program from the pool.
    for (const std::int32_t scroll : {0, 0, 1, 1}) {
      EXPECT_EQ(runs(user, scroll), 0) << scroll;
    }
    ASSERT_NO_FATAL_FAILURE(run(std::string(c.revoke)));
    const std::int32_t later = road().add_session("RVA", "Rva12x");
    ASSERT_GT(later, 0);
    for (const std::int32_t session : {user, later}) {
      for (const std::int32_t scroll : {0, 1}) {
        EXPECT_EQ(runs(session, scroll), unknown_statement) << "session " << session << " scroll " << scroll;
      }
      EXPECT_EQ(road().disconnect(session), 0);
    }
    EXPECT_EQ(runs(owner, 0), 0);
    if (!c.remaining.empty()) {
      ASSERT_NO_FATAL_FAILURE(run(std::string(c.remaining)));
    }
  }
}

// Views after the catalog changes under them and views over grouped views: the rows each
// query answers (or its refusal's code) as a second user, a later compile or SQLite sees them.
class RightsAfterChanges : public RoutineValues {
 protected:
  std::vector<std::string> sorted(std::vector<std::string> rows) {
    std::ranges::sort(rows);
    return rows;
  }
};

// A change of a table takes the stored trees of the views over it, which are then compiled
// again from their text, with the rights of the schema's owner who made them (the schema
// here is not an ident's name). Each view answers as before, also for a user granted only
// the view, and after a restart; the recompile leaves the table free for the next change.
TEST_F(RightsAfterChanges, ViewsCompileAgainWithTheirOwnersRightsAfterAnAlter) {
  for (const std::string_view s :
       {"CREATE SCHEMA VAC", "CREATE TABLE VAC.T (A INTEGER PRIMARY KEY, B VARCHAR(10))",
        "INSERT INTO VAC.T VALUES (1, 'x')", "INSERT INTO VAC.T VALUES (2, 'y')",
        "CREATE TABLE SYSADM.VACT (A INTEGER)", "INSERT INTO SYSADM.VACT VALUES (5)",
        "CREATE VIEW VAC.V AS SELECT A FROM VAC.T", "CREATE VIEW VAC.STAR AS SELECT * FROM VAC.T",
        "CREATE VIEW VAC.W AS SELECT A, B FROM VAC.T WHERE A > 1",
        "CREATE VIEW VAC.VV AS SELECT A FROM VAC.V", "CREATE VIEW VAC.OTHER AS SELECT A FROM SYSADM.VACT",
        "CREATE VIEW SYSADM.VACV AS SELECT A FROM VAC.T", "CREATE IDENT VACU AS USER USING 'Vacu12x'",
        "GRANT SELECT ON VAC.W TO VACU"}) {
    ASSERT_NO_FATAL_FAILURE(run(s));
  }
  struct Case {
    std::string_view query;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"SELECT * FROM VAC.V", {"1", "2"}}, {"SELECT * FROM VAC.STAR", {"1|x", "2|y"}},
      {"SELECT * FROM VAC.W", {"2|y"}},    {"SELECT * FROM VAC.VV", {"1", "2"}},
      {"SELECT * FROM VAC.OTHER", {"5"}},  {"SELECT * FROM SYSADM.VACV", {"1", "2"}},
  };
  const std::int32_t owner = road().session();
  const auto answer_as_before = [&](const std::string& when) {
    SCOPED_TRACE(when);
    for (const Case& c : cases) EXPECT_EQ(rows_of(std::string(c.query)), c.rows) << c.query;
    const std::int32_t user = road().add_session("VACU", "Vacu12x");
    ASSERT_GT(user, 0);
    road().use(user);
    EXPECT_EQ(rows_of("SELECT * FROM VAC.W"), (std::vector<std::string>{"2|y"}));
    road().use(owner);
    EXPECT_EQ(road().disconnect(user), 0);
  };
  ASSERT_NO_FATAL_FAILURE(answer_as_before("created"));
  ASSERT_NO_FATAL_FAILURE(run("ALTER TABLE VAC.T ADD COLUMN C INTEGER DEFAULT 7"));
  ASSERT_NO_FATAL_FAILURE(run("ALTER TABLE SYSADM.VACT ADD COLUMN C INTEGER"));
  ASSERT_NO_FATAL_FAILURE(answer_as_before("after the first change"));
  ASSERT_NO_FATAL_FAILURE(run("ALTER TABLE VAC.T ALTER COLUMN B SET DEFAULT 'q'"));
  ASSERT_NO_FATAL_FAILURE(run("ALTER TABLE VAC.T ADD COLUMN D INTEGER"));
  ASSERT_NO_FATAL_FAILURE(run("ALTER TABLE SYSADM.VACT ADD COLUMN D INTEGER"));
  ASSERT_NO_FATAL_FAILURE(answer_as_before("after the later changes"));
  ASSERT_NO_FATAL_FAILURE(restart());
  ASSERT_NO_FATAL_FAILURE(answer_as_before("after a restart"));
  EXPECT_EQ(rows_of("SELECT * FROM VAC.T"), (std::vector<std::string>{"1|x|7|NULL", "2|y|7|NULL"}));
}

// A view over a grouped view with a WHERE clause reads the grouped view as a table; its
// columns over the grouped view's counts and sums have no base column behind them. Each
// view is created, and each query answers as SQLite's does.
TEST_F(RightsAfterChanges, AViewOverAGroupedViewWithAConditionAnswersAsSqliteDoes) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA VGW"));
  constexpr std::string_view table = "CREATE TABLE @T (A INTEGER PRIMARY KEY, B INTEGER, C VARCHAR(5))";
  ASSERT_NO_FATAL_FAILURE(run(road_named(table, "VGW.")));
  oracle(road_named(table, ""));
  for (int k = 1; k <= 12; ++k) {
    const std::string values = " VALUES (" + std::to_string(k) + ", " +
                               (k % 5 == 0 ? std::string("NULL") : std::to_string(k % 3)) + ", '" +
                               std::string(1, static_cast<char>('a' + k % 4)) + "')";
    ASSERT_NO_FATAL_FAILURE(run("INSERT INTO VGW.T" + values));
    oracle("INSERT INTO T" + values);
  }
  for (const std::string_view view : {
           "CREATE VIEW @V1 AS SELECT A, B, C FROM @T WHERE A > 2",
           "CREATE VIEW @G AS SELECT B, COUNT(*) AS N, SUM(A) AS S, MAX(C) AS M FROM @V1 GROUP BY B",
           "CREATE VIEW @BN AS SELECT B, N FROM @G WHERE N > 2",
           "CREATE VIEW @NS AS SELECT N, S FROM @G WHERE B IS NOT NULL",
           "CREATE VIEW @EVERY AS SELECT * FROM @G WHERE M > 'b'",
           "CREATE VIEW @OVER AS SELECT B, N FROM @BN WHERE B > 0",
       }) {
    ASSERT_NO_FATAL_FAILURE(run(road_named(view, "VGW.")));
    oracle(road_named(view, ""));
  }
  for (const std::string_view query :
       {"SELECT * FROM @BN", "SELECT * FROM @NS", "SELECT * FROM @EVERY", "SELECT * FROM @OVER",
        "SELECT SUM(N), MAX(S) FROM @NS", "SELECT O.B, T.A FROM @OVER O, @T T WHERE T.A = O.N"}) {
    EXPECT_EQ(sorted(rows_of(road_named(query, "VGW."))),
              sorted(road_in_order(oracle(road_named(query, "")))))
        << query;
  }
}

// A refusal reaches the client with its text, the value of the condition filled in: the
// refusals because of dependents, of a column that is a table's last, of a name already
// used and of a grant to oneself, the warning of a revoke that took nothing away and the
// parser's repairs. Once the dependent view is gone, the table drops.
TEST_F(RequestRoad, ARefusalForDependentsCarriesItsText) {
  for (const std::string_view s :
       {"CREATE SCHEMA DPT", "CREATE TABLE DPT.T (A INTEGER, B INTEGER)", "CREATE TABLE DPT.ONE (A INTEGER)",
        "CREATE VIEW DPT.V AS SELECT A FROM DPT.T", "CREATE INDEX DPT.I ON DPT.T (B)"}) {
    ASSERT_NO_FATAL_FAILURE(run(s));
  }
  struct Case {
    std::string_view sql;
    std::int32_t status;  // a warning leaves the statement's status at 0
    std::int32_t code;
    std::string_view text;
  };
  for (const Case& c :
       {Case{"DROP TABLE DPT.T RESTRICT", -12592, -12592, "Dependencies exist, RESTRICT specified"},
        Case{"ALTER TABLE DPT.T DROP COLUMN A RESTRICT", -12595, -12595,
             "Column A cannot be dropped, dependencies exist"},
        Case{"ALTER TABLE DPT.ONE DROP COLUMN A", -12594, -12594,
             "Column A cannot be dropped as it is the only column in table"},
        Case{"CREATE INDEX DPT.I ON DPT.T (A)", -12559, -12559, "Index named DPT.I already exists"},
        Case{"GRANT SELECT ON DPT.T TO SYSADM", -12520, -12520,
             "An ident cannot GRANT a privilege to itself"},
        Case{"REVOKE SELECT ON DPT.T FROM PUBLIC", 0, 56, "Privilege not revoked"},
        Case{"SELECT A FROM DPT.T ORDER A", -12101, -12101, "assumed missing"},
        Case{"SELECT A FROM FROM DPT.T", -12102, -12102, "ignored"},
        Case{"SELEC A FROM DPT.T", -12103, -12103, "assumed to mean"}}) {
    EXPECT_EQ(road().prepare(c.sql).status, c.status) << c.sql;
    const auto [code, text] = road().first_message();
    EXPECT_EQ(code, c.code) << c.sql;
    EXPECT_NE(text.find(c.text), std::string::npos) << c.sql << ": " << text;
    ASSERT_EQ(road().end_transaction(road_rollback), 0);
  }
  ASSERT_NO_FATAL_FAILURE(run("DROP VIEW DPT.V"));
  ASSERT_NO_FATAL_FAILURE(run("DROP TABLE DPT.T RESTRICT"));
}

// A routine is compiled again from its text after a change of a table it uses, and so are
// the views it reads, each with the rights of its owner: the owner of the schema it lives in
// (not an ident's name here). A user granted only the routine, and the owner, are answered
// as before the change, for a procedure and a function over a view, over a view over a
// view (also one in another schema), and over the table itself (reading it, and inserting a row the call
// takes back).
TEST_F(RightsAfterChanges, ARoutineOverAViewRunsForItsGranteeAfterAnAlter) {
  for (const std::string_view s :
       {"CREATE SCHEMA RWO",
        "CREATE TABLE RWO.T (A INTEGER PRIMARY KEY)",
        "INSERT INTO RWO.T VALUES (1)",
        "INSERT INTO RWO.T VALUES (2)",
        "CREATE TABLE RWO.ONE (K INTEGER)",
        "INSERT INTO RWO.ONE VALUES (0)",
        "CREATE VIEW RWO.V AS SELECT A FROM RWO.T",
        "CREATE VIEW RWO.VV AS SELECT A FROM RWO.V WHERE A > 1",
        "CREATE SCHEMA RWP",
        "CREATE VIEW RWP.W AS SELECT A FROM RWO.VV",
        "CREATE PROCEDURE RWO.P(OUT N INTEGER) READS SQL DATA BEGIN SELECT COUNT(*) INTO N FROM RWO.V; END",
        "CREATE PROCEDURE RWO.PV(OUT N INTEGER) READS SQL DATA BEGIN SELECT SUM(A) INTO N FROM RWO.VV; END",
        "CREATE PROCEDURE RWO.PW(OUT N INTEGER) READS SQL DATA BEGIN SELECT MIN(A) INTO N FROM RWP.W; END",
        "CREATE PROCEDURE RWO.PT(OUT N INTEGER) READS SQL DATA BEGIN SELECT MAX(A) INTO N FROM RWO.T; END",
        "CREATE PROCEDURE RWO.PI(OUT N INTEGER) MODIFIES SQL DATA BEGIN INSERT INTO RWO.T (A) VALUES (9); "
        "SELECT COUNT(*) INTO N FROM RWO.T; END",
        "CREATE FUNCTION RWO.F() RETURNS INTEGER READS SQL DATA BEGIN DECLARE N INTEGER; "
        "SELECT COUNT(*) INTO N FROM RWO.V; RETURN N; END",
        "CREATE IDENT RWOU AS USER USING 'Rwou12x'",
        "GRANT EXECUTE ON PROCEDURE RWO.P TO RWOU",
        "GRANT EXECUTE ON PROCEDURE RWO.PV TO RWOU",
        "GRANT EXECUTE ON PROCEDURE RWO.PT TO RWOU",
        "GRANT EXECUTE ON PROCEDURE RWO.PW TO RWOU",
        "GRANT EXECUTE ON PROCEDURE RWO.PI TO RWOU",
        "GRANT EXECUTE ON FUNCTION RWO.F TO RWOU",
        "GRANT SELECT ON RWO.ONE TO RWOU"}) {
    ASSERT_NO_FATAL_FAILURE(run(s));
  }
  const std::int32_t owner = road().session();
  const std::int32_t user = road().add_session("RWOU", "Rwou12x");
  ASSERT_GT(user, 0);
  const auto called = [&](std::string_view call) {
    const Prepared p = road().prepare(call, 3);
    std::string out = "error " + std::to_string(p.status);
    if (p.status == 0) {
      const Called c = road().call(p, {});
      out = c.status == 0 ? road_shown(c.outputs) : "error " + std::to_string(c.status);
      EXPECT_EQ(road().release(p), 0);
    }
    EXPECT_EQ(road().end_transaction(road_rollback), 0);
    return out;
  };
  const auto answer_as_before = [&](const std::string& when) {
    for (const std::int32_t session : {user, owner}) {
      SCOPED_TRACE(when + (session == user ? ", the grantee" : ", the owner"));
      road().use(session);
      EXPECT_EQ(called("CALL RWO.P(?)"), "2");
      EXPECT_EQ(called("CALL RWO.PV(?)"), "2");
      EXPECT_EQ(called("CALL RWO.PW(?)"), "2");
      EXPECT_EQ(called("CALL RWO.PT(?)"), "2");
      EXPECT_EQ(called("CALL RWO.PI(?)"), "3");
      EXPECT_EQ(rows_of("SELECT RWO.F() FROM RWO.ONE"), (std::vector<std::string>{"2"}));
    }
    road().use(owner);
  };
  ASSERT_NO_FATAL_FAILURE(answer_as_before("created"));
  ASSERT_NO_FATAL_FAILURE(run("ALTER TABLE RWO.T ADD COLUMN B INTEGER"));
  ASSERT_NO_FATAL_FAILURE(answer_as_before("after a change"));
  ASSERT_NO_FATAL_FAILURE(run("ALTER TABLE RWO.T ADD COLUMN C INTEGER"));
  ASSERT_NO_FATAL_FAILURE(answer_as_before("after a second change"));
}

// Procedures of one OUT parameter R over a table of the keys 1, 2, 3 with the values 10, 0
// and 20: each is called as created and once more from the shared pool.
class ForLoopBodies : public RoutineValues {
 protected:
  void SetUp() override {
    RoutineValues::SetUp();
    if (schema_made_) return;
    ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA FB"));
    ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE FB.T (K INTEGER PRIMARY KEY, V INTEGER)"));
    for (const std::string_view row : {"1, 10", "2, 0", "3, 20"}) {
      ASSERT_NO_FATAL_FAILURE(run("INSERT INTO FB.T VALUES (" + std::string(row) + ")"));
    }
    schema_made_ = true;
  }
  struct Case {
    std::string body;  // after SET R = 0
    std::string want;
  };
  void expect_bodies(std::span<const Case> cases) {
    for (const Case& c : cases) {
      const std::string name = "FB.P" + std::to_string(++made_);
      const std::string call = "CALL " + name + "(?)";
      EXPECT_EQ(out_of("CREATE PROCEDURE " + name + "(OUT R INTEGER) READS SQL DATA BEGIN SET R = 0; " +
                           c.body + " END",
                       call),
                c.want)
          << c.body;
      EXPECT_EQ(called(call), c.want) << c.body << " (from the pool)";
    }
  }
  static constexpr std::string_view all = "FOR X AS SELECT V AS VV FROM FB.T DO ";
  static inline bool schema_made_ = false;
  static inline int made_ = 0;
};

// The cursor of a FOR loop stays open to the loop's end whatever compounds end inside it: a
// BEGIN ... END of its body, labelled or holding declarations and handlers, and the body of
// a handler that takes a condition raised in the loop. Before, the end of any compound closed
// every FOR cursor, so the next row's fetch failed with "Invalid cursor state" (-14601).
TEST_F(ForLoopBodies, ALoopsCursorOutlivesTheCompoundsInsideIt) {
  const std::string l(all);
  const std::string divide = "SET R = R + 100 / VV;";
  const std::string on_error = "DECLARE CONTINUE HANDLER FOR SQLSTATE '22012' SET R = R + 1000; ";
  const std::string leave = "IF VV = 0 THEN LEAVE B; END IF; SET R = R + VV; ";
  const std::string keyed = "FOR X AS SELECT K AS KK, V AS VV FROM FB.T ORDER BY KK DO ";
  const Case cases[] = {
      {l + "BEGIN SET R = R + VV; END; END FOR;", "30"},
      {l + "B: BEGIN DECLARE Y INTEGER DEFAULT 1; SET R = R + VV * Y; END B; END FOR;", "30"},
      {l + "BEGIN " + on_error + divide + " END; END FOR;", "1015"},
      {l + "BEGIN DECLARE EXIT HANDLER FOR SQLEXCEPTION SET R = R + 1000; " + divide +
           " SET R = R + 1; END; END FOR;",
       "1017"},
      {"BEGIN " + on_error + l + divide + " END FOR; END;", "1015"},
      {"BEGIN DECLARE EXIT HANDLER FOR SQLSTATE '22012' SET R = R + 1000; " + l + divide + " END FOR; END;",
       "1010"},
      {"W: WHILE R < 100 DO " + l + "BEGIN SET R = R + VV; END; END FOR; END WHILE;", "120"},
      {"B: BEGIN " + keyed + "BEGIN " + leave + "END; END FOR; END B;", "10"},
  };
  expect_bodies(cases);
}

// A FOR loop over a query that reads one row by its key runs its body for that row, alone,
// nested in another loop and in a procedure that handles NOT FOUND, and not at all for a key
// that is not there. The query ends with its row, an outcome the loop took for the end
// before: the body never ran.
TEST_F(ForLoopBodies, ALoopOverOneRowByItsKeyRunsForThatRow) {
  const std::string l(all);
  const std::string by_key = "FOR Y AS SELECT K AS KK, V AS W FROM FB.T WHERE K = ";
  const Case cases[] = {
      {by_key + "3 DO SET R = R + KK + W; END FOR;", "23"},
      {by_key + "9 DO SET R = R + KK + W; END FOR;", "0"},
      {by_key + "1 AND V = 10 DO BEGIN SET R = R + KK; END; END FOR;", "1"},
      {l + by_key + "1 DO SET R = R + VV + KK; END FOR; END FOR;", "33"},
      {"BEGIN DECLARE CONTINUE HANDLER FOR NOT FOUND SET R = R + 1000; " + by_key +
           "2 DO SET R = R + KK; END FOR; END;",
       "2"},
  };
  expect_bodies(cases);
}

// A CONTINUE handler goes on after the statement that raised its condition also when that
// statement stands in an IF or a CASE, with or without ELSE, ELSEIF or further WHENs, nested
// or in a loop, and after the IF whose condition raised it, or after a CASE that no WHEN
// matched. Before, END IF and END CASE left the handled bracket of the statement open, and
// the CALL's compile failed with the internal -19301 ("Compound end before its begin").
TEST_F(ForLoopBodies, AContinueHandlerGoesOnAfterAConditionInsideAnIfOrACase) {
  const std::string handler = "BEGIN DECLARE CONTINUE HANDLER FOR SQLSTATE '45000' SET R = R + 1000; ";
  const std::string signal = "SIGNAL SQLSTATE '45000'; SET R = R + 1; ";
  const std::string after = "SET R = R + 10; END;";
  const Case cases[] = {
      {handler + "IF R = 0 THEN SIGNAL SQLSTATE '45000'; END IF; END;", "1000"},
      {handler + "IF R = 1 THEN SET R = 5; ELSE " + signal + "END IF; " + after, "1011"},
      {handler + "IF R = 1 THEN SET R = 5; ELSEIF R = 0 THEN " + signal + "ELSE SET R = 7; END IF; " + after,
       "1011"},
      {handler + "IF R = 0 THEN IF R = 0 THEN SIGNAL SQLSTATE '45000'; END IF; SET R = R + 1; END IF; " +
           after,
       "1011"},
      {handler + "CASE R WHEN 1 THEN SET R = 5; WHEN 0 THEN " + signal + "END CASE; " + after, "1011"},
      {handler + "CASE WHEN R = 1 THEN SET R = 5; WHEN R = 0 THEN " + signal + "ELSE SET R = 3; END CASE; " +
           after,
       "1011"},
      {"BEGIN DECLARE CONTINUE HANDLER FOR SQLSTATE '20000' SET R = R + 1000; CASE R WHEN 1 THEN SET R = 5; "
       "END CASE; " +
           after,
       "1010"},
      {"BEGIN DECLARE CONTINUE HANDLER FOR SQLSTATE '22012' SET R = R + 1000; IF 1 / R = 0 THEN SET R = 5; "
       "END IF; " +
           after,
       "1010"},
      {handler + std::string(all) +
           "IF VV = 0 THEN SIGNAL SQLSTATE '45000'; END IF; SET R = R + VV; END FOR; END;",
       "1030"},
  };
  expect_bodies(cases);
}

// Statement triggers over the old and new rows of their statement.
class TransitionTables : public RoutineValues {
 protected:
  // Deletes every row of `table` and commits; a DELETE of no rows answers "not found".
  void empty(const std::string& table) {
    const Prepared emptied = road().prepare("DELETE FROM " + table);
    ASSERT_EQ(emptied.status, 0);
    road().execute(emptied);
    EXPECT_EQ(road().release(emptied), 0);
    ASSERT_EQ(road().end_transaction(road_commit), 0);
  }
};

// A correlation name over a trigger's transition table (FROM OT O) stands for the table as
// the bare name does: in a join of both tables or with a real table, in a subquery of an
// INSERT, UPDATE or DELETE, in a FOR loop's query, and under the name of a real table. A
// column the table lacks is refused by either name. Before, every such trigger was refused
// at CREATE TRIGGER: the routine compiler's matching of names took the correlation name for
// a table of the catalog (-12773, and past that -12200 "Table OT not found").
TEST_F(TransitionTables, ACorrelationNameOverATransitionTable) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA TT"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE TT.T (K INTEGER PRIMARY KEY, V INTEGER)"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE TT.LOG (K INTEGER, D INTEGER)"));
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO TT.T VALUES (1, 10)"));
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO TT.T VALUES (2, 20)"));
  const std::string not_a_name = "error -12773";
  // The trigger's statement, and the log after UPDATE TT.T SET V = V + 5 over a log of (0, 0).
  const struct {
    std::string body;
    std::vector<std::string> log;
  } cases[] = {
      {"INSERT INTO TT.LOG SELECT OT.K, NT.V - OT.V FROM OT, NT WHERE OT.K = NT.K", {"0|0", "1|5", "2|5"}},
      {"INSERT INTO TT.LOG SELECT O.K, N.V - O.V FROM OT O, NT N WHERE O.K = N.K", {"0|0", "1|5", "2|5"}},
      {"INSERT INTO TT.LOG SELECT O.K, NT.V FROM OT O, NT WHERE O.K = NT.K", {"0|0", "1|15", "2|25"}},
      {"INSERT INTO TT.LOG SELECT K, V FROM NT N", {"0|0", "1|15", "2|25"}},
      {"INSERT INTO TT.LOG SELECT N.K, N.V FROM NT AS N WHERE N.K = 2", {"0|0", "2|25"}},
      {"INSERT INTO TT.LOG SELECT X.K, X.V + N.V FROM TT.T X, NT N WHERE X.K = N.K", {"0|0", "1|30", "2|50"}},
      {"INSERT INTO TT.LOG SELECT K, V FROM TT.T WHERE K IN (SELECT N.K FROM NT N WHERE N.V > 20)",
       {"0|0", "2|25"}},
      {"INSERT INTO TT.LOG SELECT T.K, T.V FROM OT T", {"0|0", "1|10", "2|20"}},
      {"INSERT INTO TT.LOG SELECT LOG.K, LOG.V FROM NT LOG WHERE LOG.K = 1", {"0|0", "1|15"}},
      {"UPDATE TT.LOG SET D = 7 WHERE EXISTS (SELECT N.K FROM NT N WHERE N.V > 20)", {"0|7"}},
      {"UPDATE TT.LOG SET D = 7 WHERE EXISTS (SELECT N.K FROM NT N WHERE N.V > 90)", {"0|0"}},
      {"DELETE FROM TT.LOG WHERE K NOT IN (SELECT O.K FROM OT O)", {}},
      {"BEGIN ATOMIC FOR X AS SELECT N.K AS KK FROM NT N DO INSERT INTO TT.LOG VALUES (KK, 9); END FOR; END",
       {"0|0", "1|9", "2|9"}},
      {"INSERT INTO TT.LOG SELECT OT.Z, 1 FROM OT", {not_a_name}},
      {"INSERT INTO TT.LOG SELECT O.Z, 1 FROM OT O", {not_a_name}},
  };
  int triggers = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_NO_FATAL_FAILURE(run("INSERT INTO TT.LOG VALUES (0, 0)"));
    const std::string trigger = "TT.C" + std::to_string(++triggers);
    const std::string refused = created("CREATE TRIGGER " + trigger +
                                     " AFTER UPDATE ON TT.T REFERENCING OLD TABLE AS OT NEW TABLE AS NT "
                                     "FOR EACH STATEMENT " +
                                     c.body);
    if (!refused.empty()) {
      EXPECT_EQ(std::vector<std::string>{refused}, c.log);
    } else {
      ASSERT_NO_FATAL_FAILURE(run("UPDATE TT.T SET V = V + 5"));
      EXPECT_EQ(rows_of("SELECT K, D FROM TT.LOG ORDER BY K, D"), c.log);
      ASSERT_NO_FATAL_FAILURE(run("DROP TRIGGER " + trigger));
      ASSERT_NO_FATAL_FAILURE(run("UPDATE TT.T SET V = K * 10"));
    }
    ASSERT_NO_FATAL_FAILURE(empty("TT.LOG"));
  }
}
}  // namespace
}  // namespace tavik::testing::road

namespace tavik::testing::road {
namespace {

// Definitions that another session meets while their transaction is still open.
class DefinitionsSeenFromAnotherSession : public RequestRoad {
 protected:
  // The rows of `sql` compiled in `session` and committed, or the compile's code.
  std::vector<std::string> rows_in(std::int32_t session, std::string_view sql) {
    road().use(session);
    const Prepared p = road().prepare(sql, 7);
    std::vector<std::string> out;
    if (p.status != 0) {
      out.push_back(std::to_string(p.status));
    } else {
      out = road_in_order(road().fetch_all(p, {}, 5).rows);
      EXPECT_EQ(road().release(p), 0) << sql;
    }
    EXPECT_EQ(road().end_transaction(road_commit), 0) << sql;
    return out;
  }
};

// A session that looks at a table while another session's ALTER TABLE or DROP TABLE of it
// waits for its end is refused, and may meanwhile have read the table's description as it
// was. After the COMMIT (or ROLLBACK) every session, the changing one too, compiles against
// the table as it now is: its rows in their new shape (or the old one), or no table, and a
// table made again under the name is found.
TEST_F(DefinitionsSeenFromAnotherSession, TheTableIsReadAsItIsAfterTheChangeEnds) {
  constexpr std::int32_t locked_by_other_user = -16001;
  constexpr std::int32_t no_such_table = -12200;
  const struct {
    std::string_view change;
    std::int32_t end;
    std::vector<std::string> rows;
  } cases[] = {
      {"ALTER TABLE SEEN.T1 ADD COLUMN N INTEGER DEFAULT 4", road_commit, {"1|a|4", "2|b|4"}},
      {"ALTER TABLE SEEN.T2 DROP COLUMN V", road_commit, {"1", "2"}},
      {"ALTER TABLE SEEN.T3 ADD COLUMN N INTEGER DEFAULT 4", road_rollback, {"1|a", "2|b"}},
      {"DROP TABLE SEEN.T4", road_commit, {std::to_string(no_such_table)}},
      {"DROP TABLE SEEN.T5", road_rollback, {"1|a", "2|b"}},
  };
  const std::int32_t changing = road().session();
  const std::int32_t looking = road().add_session("SYSADM", road_password);
  ASSERT_GT(looking, 0);
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA SEEN"));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    SCOPED_TRACE(c.change);
    const std::string table = "SEEN.T" + std::to_string(k + 1);
    const std::string query = "SELECT * FROM " + table + " ORDER BY K";
    road().use(changing);
    ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE " + table + " (K INTEGER PRIMARY KEY, V VARCHAR(10))"));
    ASSERT_NO_FATAL_FAILURE(run("INSERT INTO " + table + " VALUES (1, 'a')"));
    ASSERT_NO_FATAL_FAILURE(run("INSERT INTO " + table + " VALUES (2, 'b')"));
    EXPECT_EQ(rows_in(looking, query), (std::vector<std::string>{"1|a", "2|b"}));
    road().use(changing);
    const Prepared change = road().prepare(c.change);
    ASSERT_EQ(change.status, 0) << road().first_message().second;
    EXPECT_EQ(rows_in(looking, query), (std::vector<std::string>{std::to_string(locked_by_other_user)}));
    road().use(changing);
    ASSERT_EQ(road().end_transaction(c.end), 0);
    EXPECT_EQ(rows_in(changing, query), c.rows);
    EXPECT_EQ(rows_in(looking, query), c.rows);
  }
  road().use(changing);
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE SEEN.T4 (K INTEGER PRIMARY KEY, W INTEGER, X INTEGER)"));
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO SEEN.T4 VALUES (7, 8, 9)"));
  EXPECT_EQ(rows_in(looking, "SELECT * FROM SEEN.T4"), (std::vector<std::string>{"7|8|9"}));
}

// A built-in function of a NULL literal in a routine is NULL, as of a NULL variable: MOD of a
// NULL on either side, in a SET, an IF condition and a function's RETURN, and the other
// numeric functions. A NULL argument has no storage, and the machine was handed the word at
// offset 0 as a number of precision 0: the CALL failed with -10305, and the lengths of a
// NULL were 0.
TEST_F(RoutineValues, ABuiltInFunctionOfANullIsNull) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA NUL"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE FUNCTION NUL.MODNULL(X INTEGER) RETURNS INTEGER RETURN MOD(NULL, X)"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE FUNCTION NUL.ABSNULL(X INTEGER) RETURNS INTEGER RETURN ABS(NULL)"));
  const OutCase cases[] = {
      {"INTEGER", "SET R = MOD(NULL, 3);", "NULL"},
      {"INTEGER", "SET R = MOD(3, NULL);", "NULL"},
      {"INTEGER", "SET R = MOD(NULL, NULL);", "NULL"},
      {"INTEGER", "SET R = 5; IF MOD(NULL, 3) = 0 THEN SET R = 1; END IF;", "5"},
      {"INTEGER", "SET R = 5; IF MOD(NULL, 3) IS NULL THEN SET R = 1; END IF;", "1"},
      {"INTEGER", "SET R = NUL.MODNULL(3);", "NULL"},
      {"INTEGER", "SET R = NUL.ABSNULL(3);", "NULL"},
      {"INTEGER", "SET R = ABS(NULL);", "NULL"},
      {"INTEGER", "SET R = SIGN(NULL);", "NULL"},
      {"INTEGER", "SET R = CEILING(NULL);", "NULL"},
      {"INTEGER", "SET R = FLOOR(NULL);", "NULL"},
      {"DECIMAL(9,2)", "SET R = ROUND(NULL, 1);", "NULL"},
      {"DECIMAL(9,2)", "SET R = ROUND(1.5, NULL);", "NULL"},
      {"DECIMAL(9,2)", "SET R = TRUNCATE(NULL, 1);", "NULL"},
      {"DOUBLE PRECISION", "SET R = DSQRT(NULL);", "NULL"},
      {"DOUBLE PRECISION", "SET R = DATAN2(1, NULL);", "NULL"},
      {"INTEGER", "SET R = CHARACTER_LENGTH(NULL);", "NULL"},
      {"INTEGER", "SET R = OCTET_LENGTH(NULL);", "NULL"},
      {"INTEGER", "SET R = CHARACTER_LENGTH(REPEAT('a', NULL));", "NULL"},
      // Neighbours: NULL variables, values, and IRAND, whose NULL seed is no seed.
      {"INTEGER", "DECLARE A INTEGER; SET R = MOD(A, 3);", "NULL"},
      {"INTEGER", "DECLARE A INTEGER; SET R = MOD(7, A);", "NULL"},
      {"INTEGER", "DECLARE A DECIMAL(9,2); SET R = ABS(A);", "NULL"},
      {"INTEGER", "SET R = MOD(-7, 3);", "-1"},
      {"INTEGER", "SET R = ABS(-4) + SIGN(-4);", "3"},
      {"INTEGER", "SET R = CHARACTER_LENGTH('abc');", "3"},
      {"INTEGER", "SET R = 4; IF IRAND(NULL) IS NOT NULL THEN SET R = 1; END IF;", "1"},
  };
  expect_outs("NUL", cases);
}

// A string function of a NULL literal gives NULL of the function's own result type, as a
// built-in numeric function of one does: before, SUBSTRING, TRIM and REPEAT took their result
// type from the NULL argument, which has none, so the routine logged "Unknown data type" and
// its CALL failed (-19301), and TRIM(NULL FROM s) trimmed blanks. A NULL literal is a whole
// value expression, never an operand: 1 + NULL and -NULL are syntax errors at CREATE, and
// NULL + 1 and NULL || 'a', which the grammar lets through and whose CALL failed (-19301),
// are refused there too, "The keyword NULL cannot be used" as for a NULL field of a row.
TEST_F(RoutineValues, AStringFunctionOfANullIsNullAndANullIsNoOperand) {
  const EngineEventLines events(library_);
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA NUS"));
  const std::string syntax_error = "error -12740";
  const std::string no_null = "error -12836";
  const OutCase cases[] = {
      {"VARCHAR(20)", "SET R = SUBSTRING(NULL FROM 2);", "NULL"},
      {"VARCHAR(20)", "SET R = SUBSTRING(NULL FROM 2 FOR 1);", "NULL"},
      {"VARCHAR(20)", "SET R = SUBSTRING('abc' FROM NULL);", "NULL"},
      {"VARCHAR(20)", "SET R = TRIM(NULL);", "NULL"},
      {"VARCHAR(20)", "SET R = TRIM(LEADING FROM NULL);", "NULL"},
      {"VARCHAR(20)", "SET R = TRIM(NULL FROM ' a ');", "NULL"},
      {"VARCHAR(20)", "SET R = REPEAT(NULL, 2);", "NULL"},
      {"VARCHAR(20)", "SET R = REPLACE(NULL, 'a', 'b');", "NULL"},
      {"VARCHAR(20)", "SET R = REPLACE('abc', NULL, 'b');", "NULL"},
      {"VARCHAR(20)", "SET R = UPPER(NULL);", "NULL"},
      {"VARCHAR(20)", "SET R = LOWER(NULL);", "NULL"},
      {"INTEGER", "SET R = POSITION(NULL IN 'abc');", "NULL"},
      {"INTEGER", "SET R = POSITION('b' IN NULL);", "NULL"},
      {"INTEGER", "SET R = CHAR_LENGTH(SUBSTRING(NULL FROM 2));", "NULL"},
      {"INTEGER", "SET R = 5; IF TRIM(NULL) IS NULL THEN SET R = 1; END IF;", "1"},
      {"INTEGER", "SET R = NULL + 1;", no_null},
      {"INTEGER", "SET R = 5; IF NULL - 1 IS NULL THEN SET R = 1; END IF;", no_null},
      {"INTEGER", "SET R = 1 + NULL;", syntax_error},
      {"INTEGER", "SET R = -NULL;", syntax_error},
      {"INTEGER", "SET R = NULL * 2;", syntax_error},
      {"VARCHAR(20)", "SET R = NULL || 'a';", no_null},
      {"VARCHAR(20)", "SET R = 'a' || NULL;", syntax_error},
      // Neighbours: a NULL of a type is an operand, and NULL alone is a value.
      {"INTEGER", "SET R = CAST(NULL AS INTEGER) + 1;", "NULL"},
      {"VARCHAR(20)", "SET R = CAST(NULL AS VARCHAR(5)) || 'a';", "NULL"},
      {"VARCHAR(20)", "DECLARE V VARCHAR(5); SET R = SUBSTRING(V FROM 2) || TRIM(V);", "NULL"},
      {"INTEGER", "SET R = NULL;", "NULL"},
      {"VARCHAR(20)", "SET R = SUBSTRING('abcd' FROM 2) || TRIM('  x ') || REPEAT('y', 2);", "bcdxyy"},
      {"VARCHAR(20)", "SET R = UPPER('ab') || LOWER('CD');", "ABcd"},
      {"VARCHAR(20)", "SET R = TRIM('x' FROM 'xaxx') || TRIM(' b ');", "ab"},
  };
  expect_outs("NUS", cases);
  EXPECT_EQ(EngineEventLines::lines().find("<Error>"), std::string::npos) << EngineEventLines::lines();
}

// A routine whose INTO list does not fit its query, or whose COALESCE mixes a number and a
// text, is refused at its CREATE with the routine compiler's own diagnostic, as under compile
// option 7 it is: a FETCH with too many or too few targets -12760 or -12759, a SELECT INTO
// -12758 or -12757, the COALESCE -12748; with the targets that fit it runs.
//
// Left open: under compile option 3 the CREATE is accepted and every CALL of the routine fails
// with "Internal inconsistency detected in PSM" (-19301, the code generator's "out parameter
// mismatch" or "Unexpected target datatype class"). Option 3 sends the routine compiler
// request kind 3, which stores the definition without the semantic pass, and the CALL
// generates the stored routine's program (kind 10) without it too (spben3_c in
// psm/spcom3.cpp); the checks that refuse these (spsis3_c and spsfs3_c in psm/spsis3.cpp,
// the operand types in psm/spsem3.cpp) belong to that pass. Running the pass on kind 3 refuses
// them, and with them every other diagnostic of the pass that option 3 stores today.
TEST_F(RoutineValues, DISABLED_ARoutineWhoseIntoListOrCoalesceDoesNotFitIsRefusedAtItsCreate) {
  ASSERT_NO_FATAL_FAILURE(decimals("INTOF"));
  const std::string cursor = "DECLARE X, Y INTEGER; DECLARE C CURSOR FOR ";
  struct Case {
    std::string body;
    std::string want;
  };
  const Case cases[] = {
      {cursor + "SELECT K, D FROM INTOF.T WHERE K = 1; OPEN C; FETCH C INTO X; CLOSE C; SET R = X;",
       "error -12759"},
      {cursor + "SELECT K FROM INTOF.T WHERE K = 1; OPEN C; FETCH C INTO X, Y; CLOSE C; SET R = X;",
       "error -12760"},
      {"DECLARE X, Y INTEGER; SELECT K, K INTO X FROM INTOF.T WHERE K = 1; SET R = X;", "error -12757"},
      {"DECLARE X, Y INTEGER; SELECT K INTO X, Y FROM INTOF.T WHERE K = 1; SET R = X;", "error -12758"},
      {"DECLARE A INTEGER; SET R = COALESCE(A, 'x');", "error -12748"},
      {"DECLARE A VARCHAR(5); SET R = COALESCE(A, 1);", "error -12748"},
      // Neighbours that fit.
      {cursor + "SELECT K, K FROM INTOF.T WHERE K = 2; OPEN C; FETCH C INTO X, Y; CLOSE C; SET R = X + Y;", "4"},
      {"DECLARE X, Y INTEGER; SELECT K, K INTO X, Y FROM INTOF.T WHERE K = 1; SET R = X + Y;", "2"},
      {"DECLARE A INTEGER; SET R = COALESCE(A, 7);", "7"},
  };
  for (const std::int32_t option : {7, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("option " + std::to_string(option) + ": " + c.body);
      const std::string name = next_name("INTOF");
      const Prepared made = road().prepare(
          "CREATE PROCEDURE " + name + "(OUT R INTEGER) READS SQL DATA BEGIN " + c.body + " END", option);
      std::int32_t status = made.status;
      if (status == 0 && made.statement != 0) {
        status = road().execute(made).status;
        EXPECT_EQ(road().release(made), 0);
      }
      if (status != 0) {
        EXPECT_EQ(refusal(), c.want);
        continue;
      }
      EXPECT_EQ(road().end_transaction(road_commit), 0);
      EXPECT_EQ(called("CALL " + name + "(?)"), c.want);
    }
  }
}

// After the rows of a result-set procedure are fetched to their end, or a procedure's FETCH
// finds no row or it signals a warning, the session holds no condition: its message request
// answers code 0, as after a query's rows; a procedure that fails on a signalled SQLSTATE is
// answered -14043. The no-data condition that ends a CALL cursor's rows, and any other of
// class 01 or 02, is negative only by its packing: it was kept as the session's error, and the
// message request answered the packed SQLSTATE (02000 as -2147483520) as a native error over
// every later request until a statement failed or a CALL ran.
TEST_F(RequestRoad, NoConditionIsLeftAfterTheRowsOfAResultProcedure) {
  constexpr std::int32_t signalled = -14043;
  ASSERT_NO_FATAL_FAILURE(keys_procedure("NODATA"));
  ASSERT_NO_FATAL_FAILURE(run(
      "CREATE PROCEDURE NODATA.NONE(OUT X INTEGER) READS SQL DATA BEGIN DECLARE C CURSOR FOR SELECT K FROM "
      "NODATA.T WHERE K < 0; OPEN C; FETCH C INTO X; CLOSE C; END"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE PROCEDURE NODATA.WARN() BEGIN SIGNAL SQLSTATE '01001'; END"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE PROCEDURE NODATA.FAIL() BEGIN SIGNAL SQLSTATE '45001'; END"));
  struct Case {
    std::string_view sql;
    std::vector<std::string> rows;  // fetched as a cursor when there are any
    std::int32_t message;
  };
  const Case cases[] = {
      {"SELECT K FROM NODATA.T ORDER BY K", {"1", "2", "3"}, 0},
      {"CALL NODATA.KEYS()", {"1", "2", "3"}, 0},
      {"CALL NODATA.NONE(?)", {}, 0},
      {"CALL NODATA.WARN()", {}, 0},
      {"CALL NODATA.FAIL()", {}, signalled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const Prepared p = road().prepare(c.sql, c.rows.empty() ? 3 : 7);
    ASSERT_EQ(p.status, 0) << road().first_message().second;
    if (c.rows.empty()) {
      EXPECT_EQ(road().call(p, {}).status != 0, c.message != 0);
    } else {
      const Fetched f = road().fetch_all(p, {}, 10);
      EXPECT_EQ(f.status, 0);
      EXPECT_EQ(road_in_order(f.rows), c.rows);
    }
    EXPECT_EQ(road().release(p), 0);
    EXPECT_EQ(road().end_transaction(road_commit), 0);
    EXPECT_EQ(road().first_message().first, c.message) << road().first_message().second;
  }
}

// Routines that change the table their cursor reads. Each case's schema holds T (K, V), V
// indexed, of the rows (1, 10) to (5, 50), and U (K) whose CHECK refuses the key 3; the same
// T stands in SQLite.
class CursorChanges : public RoutineValues {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RoutineValues::SetUp());
    ASSERT_EQ(
        sqlite3_exec(oracle_, "CREATE TABLE T (K INTEGER PRIMARY KEY, V INTEGER)", nullptr, nullptr, nullptr),
        SQLITE_OK);
  }
  // Schema CC<number> as above, in SQLite too; its name.
  std::string tables() {
    const std::string schema = "CC" + std::to_string(++schemas_);
    run("CREATE SCHEMA " + schema);
    run("CREATE TABLE " + schema + ".T (K INTEGER PRIMARY KEY, V INTEGER)");
    run("CREATE INDEX " + schema + ".TV ON " + schema + ".T (V)");
    run("CREATE TABLE " + schema + ".U (K INTEGER PRIMARY KEY CHECK (K <> 3))");
    oracle("DELETE FROM T");
    for (int k = 1; k <= 5; ++k) {
      const std::string row = "(" + std::to_string(k) + ", " + std::to_string(10 * k) + ")";
      run("INSERT INTO " + schema + ".T VALUES " + row);
      oracle("INSERT INTO T VALUES " + row);
    }
    return schema;
  }
  // `text` with each $ read as `schema`.
  static std::string in(const std::string& schema, std::string_view text) {
    std::string out;
    for (const char ch : text) out += ch == '$' ? schema : std::string(1, ch);
    return out;
  }
  // Procedure `schema`.P(OUT N) of `body` created and called (option 3) in a transaction left
  // open: N, or the code of the call's first message.
  std::string called_in_transaction(const std::string& schema, std::string_view body) {
    const std::string refused =
        created("CREATE PROCEDURE " + schema + ".P(OUT N INTEGER) MODIFIES SQL DATA " + in(schema, body));
    if (!refused.empty()) return refused;
    const Prepared p = road().prepare("CALL " + schema + ".P(?)", 3);
    if (p.status != 0) return "error " + std::to_string(road().first_message().first);
    const Called result = road().call(p, {});
    const std::string out = result.status == 0 ? road_shown(result.outputs)
                                               : "error " + std::to_string(road().first_message().first);
    EXPECT_EQ(road().release(p), 0);
    return out;
  }
  static inline int schemas_ = 0;
};

// A loop over a cursor that changes the rows it reads, or inserts into their table, sees each
// row once, even after its key changed, and leaves the table as SQLite's set-based statement
// does: a FETCH loop, a REPEAT and a FOR, the FOR by its own cursor name too. Before, a
// positioned UPDATE or DELETE of the cursor a FOR names failed with an invalid cursor state:
// its fetch did not mark the cursor as standing on a row.
TEST_F(CursorChanges, ALoopChangingTheRowsItReadsSeesEachOnceAsASetBasedStatementDoes) {
  const std::string fetch_loop =
      "BEGIN DECLARE A INTEGER; DECLARE DONE INTEGER DEFAULT 0; DECLARE C CURSOR FOR SELECT K FROM $.T%; "
      "DECLARE CONTINUE HANDLER FOR NOT FOUND SET DONE = 1; SET N = 0; OPEN C; "
      "L: LOOP FETCH C INTO A; IF DONE = 1 OR N >= 40 THEN LEAVE L; END IF; SET N = N + 1; % END LOOP L; "
      "CLOSE C; END";
  const std::string for_loop =
      "BEGIN SET N = 0; FOR R AS C CURSOR FOR SELECT K FROM $.T DO SET N = N + 1; "
      "IF N < 40 THEN % END IF; END FOR; END";
  // `loop` with its first % replaced by `where` and its second by `step`.
  const auto with = [](std::string loop, std::string_view where, std::string_view step) {
    for (const std::string_view part : {where, step}) {
      const std::size_t at = loop.find('%');
      if (at != std::string::npos) loop.replace(at, 1, part);
    }
    return loop;
  };
  struct Case {
    std::string body;
    std::string_view set_based;
  };
  const Case cases[] = {
      {with(fetch_loop, "", "UPDATE $.T SET V = V + 1 WHERE CURRENT OF C;"), "UPDATE T SET V = V + 1"},
      {with(fetch_loop, "", "UPDATE $.T SET K = K + 10 WHERE CURRENT OF C;"), "UPDATE T SET K = K + 10"},
      {with(fetch_loop, " WHERE V > 0", "UPDATE $.T SET V = V + 100 WHERE CURRENT OF C;"),
       "UPDATE T SET V = V + 100 WHERE V > 0"},
      {with(fetch_loop, "", "UPDATE $.T SET K = K + 10 WHERE K = A;"), "UPDATE T SET K = K + 10"},
      {with(fetch_loop, "", "INSERT INTO $.T VALUES (A + 100, 0);"),
       "INSERT INTO T SELECT K + 100, 0 FROM T"},
      {"BEGIN DECLARE A INTEGER; DECLARE DONE INTEGER DEFAULT 0; DECLARE C CURSOR FOR SELECT K FROM $.T; "
       "DECLARE CONTINUE HANDLER FOR NOT FOUND SET DONE = 1; SET N = 0; OPEN C; REPEAT FETCH C INTO A; "
       "IF DONE = 0 THEN SET N = N + 1; DELETE FROM $.T WHERE CURRENT OF C; END IF; "
       "UNTIL DONE = 1 END REPEAT; CLOSE C; "
       "SELECT COUNT(*) INTO A FROM $.T; IF A <> 0 THEN SET N = -A; END IF; END",
       "DELETE FROM T"},
      {with(for_loop, "UPDATE $.T SET V = 0 WHERE CURRENT OF C;", ""), "UPDATE T SET V = 0"},
      {with(for_loop, "UPDATE $.T SET K = K + 10 WHERE CURRENT OF C;", ""), "UPDATE T SET K = K + 10"},
      {with(for_loop, "DELETE FROM $.T WHERE CURRENT OF C;", ""), "DELETE FROM T"},
      {with(for_loop, "INSERT INTO $.T VALUES (R.K + 100, R.K);", ""),
       "INSERT INTO T SELECT K + 100, K FROM T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string schema = tables();
    EXPECT_EQ(called_in_transaction(schema, c.body), "5") << "each row once";
    oracle(c.set_based);
    EXPECT_EQ(rows_of("SELECT K, V FROM " + schema + ".T ORDER BY K"),
              road_in_order(oracle("SELECT K, V FROM T ORDER BY K")));
  }
}

// What a routine's failed change leaves: the change itself undone, what the routine did before
// it kept unless an ATOMIC compound it failed in ends by it; a CONTINUE handler goes on with
// the next statement, an EXIT handler leaves its compound. COMMIT and ROLLBACK end the
// transaction inside the routine, and a ROLLBACK after the CALL undoes what it did.
TEST_F(CursorChanges, AFailedChangeInARoutineUndoesItselfAndWhatItsAtomicCompoundDid) {
  struct Case {
    std::string body;
    std::string called;
    std::vector<std::string> kept;
  };
  const std::string loop = "WHILE I < 5 DO SET I = I + 1; INSERT INTO $.U VALUES (I); END WHILE; END";
  const Case cases[] = {
      {"BEGIN DECLARE I INTEGER DEFAULT 0; " + loop, "error " + std::to_string(check_violated), {"1", "2"}},
      {"BEGIN DECLARE I INTEGER DEFAULT 0; DECLARE CONTINUE HANDLER FOR SQLEXCEPTION SET N = N + 100; "
       "SET N = 0; " +
           loop,
       "100",
       {"1", "2", "4", "5"}},
      {"BEGIN DECLARE I INTEGER DEFAULT 0; DECLARE EXIT HANDLER FOR SQLEXCEPTION SET N = -I; " + loop,
       "-3",
       {"1", "2"}},
      {"BEGIN DECLARE CONTINUE HANDLER FOR SQLEXCEPTION SET N = N + 100; SET N = 0; "
       "INSERT INTO $.U VALUES (1); INSERT INTO $.U VALUES (1); INSERT INTO $.U VALUES (2); END",
       "100",
       {"1", "2"}},
      {"BEGIN DECLARE CONTINUE HANDLER FOR SQLEXCEPTION SET N = N + 100; SET N = 0; "
       "INSERT INTO $.U SELECT K FROM $.T; INSERT INTO $.U VALUES (9); END",
       "100",
       {"9"}},
      {"BEGIN ATOMIC SET N = 0; INSERT INTO $.U VALUES (1); INSERT INTO $.U VALUES (3); END",
       "error " + std::to_string(check_violated),
       {}},
      {"BEGIN SET N = 0; INSERT INTO $.U VALUES (10); BEGIN ATOMIC INSERT INTO $.U VALUES (1); "
       "INSERT INTO $.U VALUES (3); END; END",
       "error " + std::to_string(check_violated),
       {"10"}},
      {"BEGIN SET N = 0; INSERT INTO $.U VALUES (1); COMMIT; INSERT INTO $.U VALUES (2); END",
       "0",
       {"1", "2"}},
      {"BEGIN SET N = 0; INSERT INTO $.U VALUES (1); ROLLBACK; INSERT INTO $.U VALUES (2); END", "0", {"2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string schema = tables();
    EXPECT_EQ(called_in_transaction(schema, c.body), c.called);
    EXPECT_EQ(rows_of("SELECT K FROM " + schema + ".U ORDER BY K"), c.kept);
  }
  const std::string schema = tables();
  EXPECT_EQ(called_in_transaction(schema,
                                  "BEGIN SET N = 0; INSERT INTO $.U VALUES (1); UPDATE $.T SET V = 0; "
                                  "DELETE FROM $.T WHERE K > 2; END"),
            "0");
  ASSERT_EQ(road().end_transaction(road_rollback), 0);
  EXPECT_EQ(rows_of("SELECT K FROM " + schema + ".U"), std::vector<std::string>{});
  EXPECT_EQ(rows_of("SELECT K, V FROM " + schema + ".T ORDER BY K"),
            road_in_order(oracle("SELECT K, V FROM T ORDER BY K")));
}

// A positioned UPDATE or DELETE works on the row as the transaction now has it, not as the
// cursor fetched it: an earlier change of that row in the transaction (through the same
// cursor, another cursor or a searched statement) is kept, and a row the transaction deleted
// after the fetch, or moved to another key, leaves the cursor on no row instead of coming
// back. Cursors over the whole
// table, over a key range and through an index of V; a cursor with nothing changed since its
// fetch works as before.
TEST_F(CursorChanges, APositionedChangeWorksOnTheRowAsTheTransactionHasIt) {
  const std::string whole = "SELECT K FROM $.T";
  const std::string key_range = "SELECT K FROM $.T WHERE K < 3";
  const std::string by_v = "SELECT K FROM $.T WHERE V = 10";
  const std::string update_off_row = "error " + std::to_string(-14041);
  const std::string delete_off_row = "error " + std::to_string(-14042);
  const std::string after_positioned_delete = "error " + std::to_string(-14601);
  struct Case {
    const std::string& cursor;
    std::string_view before;  // a change of the cursor's row after its fetch
    std::string_view positioned;
    const std::string& called;
    std::vector<std::string> rows;  // of T with K below 3
  };
  const std::string fine = "1";
  const Case cases[] = {
      {whole, "", "UPDATE $.T SET V = V + 1000", fine, {"1|1010", "2|20"}},
      {whole, "", "DELETE FROM $.T", fine, {"2|20"}},
      {whole,
       "UPDATE $.T SET V = V + 1 WHERE CURRENT OF C;",
       "UPDATE $.T SET V = V + 1000",
       fine,
       {"1|1011", "2|20"}},
      {whole,
       "UPDATE $.T SET V = V + 1 WHERE K = A;",
       "UPDATE $.T SET V = V + 1000",
       fine,
       {"1|1011", "2|20"}},
      {whole, "UPDATE $.T SET V = 7 WHERE K = A;", "UPDATE $.T SET K = -1", fine, {"-1|7", "2|20"}},
      {whole, "UPDATE $.T SET V = 7 WHERE K = A;", "DELETE FROM $.T", fine, {"2|20"}},
      {whole, "DELETE FROM $.T WHERE K = A;", "UPDATE $.T SET V = 0", update_off_row, {"2|20"}},
      {whole, "DELETE FROM $.T WHERE K = A;", "DELETE FROM $.T", delete_off_row, {"2|20"}},
      {whole,
       "DELETE FROM $.T WHERE CURRENT OF C;",
       "UPDATE $.T SET V = 0",
       after_positioned_delete,
       {"2|20"}},
      {whole,
       "OPEN D; FETCH D INTO B; UPDATE $.T SET V = V + 1 WHERE CURRENT OF D;",
       "UPDATE $.T SET V = V + 1000",
       fine,
       {"1|1011", "2|20"}},
      {key_range,
       "UPDATE $.T SET V = V + 1 WHERE K = A;",
       "UPDATE $.T SET V = V + 1000",
       fine,
       {"1|1011", "2|20"}},
      {key_range, "DELETE FROM $.T WHERE K = A;", "UPDATE $.T SET V = 0", update_off_row, {"2|20"}},
      {by_v,
       "UPDATE $.T SET K = 0 WHERE K = A;",
       "UPDATE $.T SET V = V + 1000",
       update_off_row,
       {"0|10", "2|20"}},
      {by_v,
       "UPDATE $.T SET V = V + 1 WHERE K = A;",
       "UPDATE $.T SET V = V + 1000",
       fine,
       {"1|1011", "2|20"}},
      {by_v, "DELETE FROM $.T WHERE K = A;", "DELETE FROM $.T", delete_off_row, {"2|20"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cursor) + " / " + std::string(c.before) + " / " + std::string(c.positioned));
    const std::string schema = tables();
    EXPECT_EQ(called_in_transaction(
                  schema, "BEGIN DECLARE A INTEGER; DECLARE B INTEGER; DECLARE C CURSOR FOR " + c.cursor +
                              "; DECLARE D CURSOR FOR " + whole + "; OPEN C; FETCH C INTO A; " +
                              std::string(c.before) + " " + std::string(c.positioned) +
                              " WHERE CURRENT OF C; CLOSE C; SET N = A; END"),
              c.called);
    EXPECT_EQ(rows_of("SELECT K, V FROM " + schema + ".T WHERE K < 3 ORDER BY K"), c.rows);
  }
}

// Expressions of a routine checked against the same expressions in a query: each case is
// computed by SELECT over a one-row table holding the operand, by SET in a procedure from a
// variable and from the literal, and by a function's RETURN called in a query.
class RoutineExpressionsAsQueries : public RoutineValues {
 protected:
  // An expression over the operand $0 of `operand_type`, whose value is `literal`, stored
  // into `type`.
  struct Case {
    std::string_view type;
    std::string_view expression;
    std::string_view operand_type;
    std::string_view literal;
    std::string_view want;
  };
  static std::string with(std::string_view expression, std::string_view operand) {
    std::string out(expression);
    for (std::size_t at = out.find("$0"); at != std::string::npos; at = out.find("$0", at + operand.size())) {
      out.replace(at, 2, operand);
    }
    return out;
  }
  void expect_as_queries(const std::string& schema, std::span<const Case> cases) {
    ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA " + schema));
    int table = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.type) + " := " + with(c.expression, c.literal));
      const std::string type(c.type);
      const std::string t = schema + ".T" + std::to_string(++table);
      ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE " + t + " (C " + std::string(c.operand_type) + ")"));
      ASSERT_NO_FATAL_FAILURE(run("INSERT INTO " + t + " VALUES (" + std::string(c.literal) + ")"));
      EXPECT_EQ(value_of("SELECT CAST(" + with(c.expression, "C") + " AS " + type + ") FROM " + t), c.want);
      std::string name = next_name(schema);
      EXPECT_EQ(out_of("CREATE PROCEDURE " + name + "(OUT R " + type + ") BEGIN DECLARE V " +
                           std::string(c.operand_type) + " DEFAULT " + std::string(c.literal) +
                           "; SET R = " + with(c.expression, "V") + "; END",
                       "CALL " + name + "(?)"),
                c.want);
      // A bare NULL operand is another matter (DISABLED_ABareNullOperandInARoutine).
      if (c.literal != "NULL") {
        name = next_name(schema);
        EXPECT_EQ(out_of("CREATE PROCEDURE " + name + "(OUT R " + type +
                             ") BEGIN SET R = " + with(c.expression, c.literal) + "; END",
                         "CALL " + name + "(?)"),
                  c.want);
      }
      name = next_name(schema);
      ASSERT_NO_FATAL_FAILURE(run("CREATE FUNCTION " + name + "(P " + std::string(c.operand_type) +
                                  ") RETURNS " + type + " RETURN " + with(c.expression, "P")));
      EXPECT_EQ(value_of("SELECT " + name + "(C) FROM " + t), c.want);
    }
  }
};

// EXTRACT, and the CAST of an interval to a number, hand the machine the datetime before the
// number it writes, a datetime or interval cast to text is written as a query writes it, and
// a timestamp cast to a TIME keeps its time. Before, a routine's EXTRACT of any field and its
// CAST of an interval to a number failed with -10305, the machine reading the number's place
// as the datetime; its text of a date was the typed literal DATE'2020-02-29', too long for a
// VARCHAR(30) of a timestamp; and a timestamp cast to a TIME was refused with -10325, cast as
// to a DATE.
TEST_F(RoutineExpressionsAsQueries, DatetimeFieldsAndTextsGiveWhatAQueryGives) {
  const Case cases[] = {
      {"INTEGER", "EXTRACT(YEAR FROM $0)", "DATE", "DATE '2020-02-29'", "2020"},
      {"INTEGER", "EXTRACT(DAY FROM $0) + 1", "DATE", "DATE '2020-02-29'", "30"},
      {"INTEGER", "EXTRACT(DAY FROM $0)", "TIMESTAMP", "TIMESTAMP '2021-12-31 23:59:59'", "31"},
      {"INTEGER", "EXTRACT(MINUTE FROM $0)", "TIME", "TIME '23:30:15'", "30"},
      {"DECIMAL(9,3)", "EXTRACT(SECOND FROM $0)", "TIMESTAMP(3)", "TIMESTAMP '2021-12-31 23:59:58.125'",
       "58.125"},
      {"INTEGER", "EXTRACT(HOUR FROM $0)", "INTERVAL DAY TO SECOND", "INTERVAL '-2 03:04:05' DAY TO SECOND",
       "-3"},
      {"INTEGER", "EXTRACT(MONTH FROM $0)", "INTERVAL YEAR TO MONTH", "INTERVAL '1-2' YEAR TO MONTH", "2"},
      {"INTEGER", "EXTRACT(MONTH FROM $0)", "DATE", "NULL", "NULL"},
      {"INTEGER", "CAST($0 AS INTEGER)", "INTERVAL MINUTE", "INTERVAL '90' MINUTE", "90"},
      {"DECIMAL(9,2)", "CAST($0 AS DECIMAL(9,2))", "INTERVAL DAY", "INTERVAL '3' DAY", "3.00"},
      {"VARCHAR(30)", "CAST($0 AS VARCHAR(30))", "DATE", "DATE '2020-02-29'", "2020-02-29"},
      {"VARCHAR(30)", "CAST($0 AS VARCHAR(30))", "TIME", "TIME '23:30:15'", "23:30:15"},
      {"VARCHAR(30)", "CAST($0 AS VARCHAR(30))", "TIMESTAMP(3)", "TIMESTAMP '2021-12-31 23:59:58.125'",
       "2021-12-31 23:59:58.125"},
      {"VARCHAR(30)", "CAST($0 AS VARCHAR(30))", "INTERVAL DAY", "INTERVAL '3' DAY", "3"},
      {"NVARCHAR(30)", "CAST($0 AS NVARCHAR(30))", "DATE", "DATE '2020-02-29'", "2020-02-29"},
      {"VARCHAR(30)", "'d=' || CAST($0 AS VARCHAR(12))", "DATE", "DATE '2020-02-29'", "d=2020-02-29"},
      {"VARCHAR(30)", "CAST($0 AS VARCHAR(30))", "DATE", "NULL", "NULL"},
      {"TIME", "CAST($0 AS TIME)", "TIMESTAMP", "TIMESTAMP '2021-12-31 23:59:59'", "235959"},
      {"DATE", "CAST($0 AS DATE)", "TIMESTAMP", "TIMESTAMP '2021-12-31 23:59:59'", "20211231"},
  };
  expect_as_queries("RQ", cases);
}

// A national literal N'..' (or U&'..') in a routine's expression is the value a query gives:
// its constant holds three bytes a character after the null byte. Before, only as many bytes
// as it has characters were copied, so N'xy' read as two zero characters, compared wrongly,
// held nothing POSITION could find, and cast to a number failed with -10310.
TEST_F(RoutineExpressionsAsQueries, ANationalLiteralInARoutine) {
  const OutCase cases[] = {
      {"NVARCHAR(10)", "SET R = N'xy';", "xy"},
      {"NVARCHAR(10)", "SET R = N'a''b';", "a'b"},
      {"VARCHAR(10)", "SET R = 'ab' || N'xy';", "abxy"},
      {"INTEGER", "IF N'xy' = 'xy' THEN SET R = 1; ELSE SET R = 0; END IF;", "1"},
      {"INTEGER", "IF 'ab' < N'xy' THEN SET R = 1; ELSE SET R = 0; END IF;", "1"},
      {"INTEGER", "IF N'xz' > N'xy' THEN SET R = 1; ELSE SET R = 0; END IF;", "1"},
      {"INTEGER", "SET R = POSITION('de' IN N'abcdef');", "4"},
      {"INTEGER", "SET R = CAST(N'-5' AS INTEGER);", "-5"},
      {"NVARCHAR(10)", "SET R = N'';", ""},
      {"INTEGER", "SET R = CHAR_LENGTH(N'');", "0"},
      {"INTEGER", "IF N'' = '' THEN SET R = 1; ELSE SET R = 0; END IF;", "1"},
      {"NVARCHAR(10)", "DECLARE V NVARCHAR(10) DEFAULT N'ab'; SET R = V || 'c';", "abc"},
      // Characters outside ASCII, as single-byte statement text carries them.
      {"INTEGER", "SET R = CHAR_LENGTH(N'\xC5\xE9x');", "3"},
      {"INTEGER",
       "SET R = POSITION(N'\xE9' IN N'a\xE9"
       "b');",
       "2"},
      {"INTEGER", "IF N'\xE9' = U&'\\00E9' THEN SET R = 1; ELSE SET R = 0; END IF;", "1"},
      {"INTEGER", "IF N'\xE9' = N'\xE8' THEN SET R = 1; ELSE SET R = 0; END IF;", "0"},
      // A Unicode literal's constant is laid out alike; a single-byte one keeps its own.
      {"INTEGER", "SET R = CHAR_LENGTH(U&'\\03A9x');", "2"},
      {"INTEGER", "IF U&'\\03A9x' = U&'\\03A8x' THEN SET R = 1; ELSE SET R = 0; END IF;", "0"},
      {"VARCHAR(10)", "SET R = 'ab' || 'xy';", "abxy"},
  };
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA RN"));
  expect_outs("RN", cases);
  // As an argument of a routine called from a routine.
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE FUNCTION RN.LEN(A NVARCHAR(10)) RETURNS INTEGER RETURN CHAR_LENGTH(A)"));
  ASSERT_NO_FATAL_FAILURE(
      run("CREATE PROCEDURE RN.TAIL(IN A NVARCHAR(10), OUT R NVARCHAR(10)) BEGIN SET R = A || 'z'; END"));
  const OutCase calls[] = {
      {"INTEGER", "SET R = RN.LEN(N'abc');", "3"},
      {"NVARCHAR(10)", "CALL RN.TAIL(N'xy', R);", "xyz"},
  };
  expect_outs("RN", calls);
}

// A bare NULL as the operand of an expression in a routine: a query refuses it (-12102,
// -12103), a routine refuses it (-12836 at the left of an operator) or gives NULL; before,
// CHAR_LENGTH(NULL) gave 0, POSITION(NULL IN 'ab') 1 and TRIM(BOTH NULL FROM ..) the text.
class BareNullOperands : public RoutineExpressionsAsQueries {
 protected:
  void expect_null_or_refused(std::span<const OutCase> cases) {
    for (const OutCase& c : cases) {
      const std::string name = next_name("RU");
      const std::string got = out_of("CREATE PROCEDURE " + name + "(OUT R " + std::string(c.type) + ") BEGIN " +
                                         std::string(c.body) + " END",
                                     "CALL " + name + "(?)");
      EXPECT_TRUE(got == c.want || got == "error -12102" || got == "error -12103" || got == "error -12836")
          << c.body << ": " << got;
    }
  }
};

TEST_F(BareNullOperands, AreRefusedOrGiveNull) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA RU"));
  const OutCase cases[] = {
      {"VARCHAR(10)", "SET R = NULL || 'ab';", "NULL"},
      {"INTEGER", "SET R = CHAR_LENGTH(NULL);", "NULL"},
      {"INTEGER", "SET R = POSITION(NULL IN 'ab');", "NULL"},
      {"VARCHAR(10)", "SET R = TRIM(BOTH NULL FROM 'xxabxx');", "NULL"},
      {"VARCHAR(10)", "SET R = UPPER(NULL);", "NULL"},
      {"INTEGER", "SET R = EXTRACT(MONTH FROM NULL);", "NULL"},
  };
  expect_null_or_refused(cases);
}

// Not mended: COALESCE over a bare NULL and a comparison with one fail inside the routine
// compiler (-19301): the untyped NULL reaches the operators' code generation without a type
// (spgce3).
TEST_F(BareNullOperands, DISABLED_InCoalesceAndComparisons) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA RU"));
  const OutCase cases[] = {
      {"INTEGER", "SET R = COALESCE(NULL, 42);", "42"},
      {"INTEGER", "IF 1 = NULL THEN SET R = 1; ELSE SET R = 0; END IF;", "0"},
  };
  expect_null_or_refused(cases);
}

// A routine computes these as a query does. Before, SUBSTRING without a length computed the
// length as the string's less the start, negative past the end and refused (-10313); an
// interval plus a datetime, with the interval first, found the interval's temporary too
// small for the datetime (-19301); a time cast to a timestamp lacked the current date the
// cast puts before the time (-10325).
TEST_F(RoutineExpressionsAsQueries, ARoutineComputesSubstringsIntervalSumsAndTimeCasts) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA RX"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE RX.T (A INTEGER)"));
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO RX.T VALUES (1)"));
  const std::string today = value_of("SELECT CAST(CAST(TIME '10:00:00' AS TIMESTAMP) AS DATE) FROM RX.T");
  const std::string today_at_ten = value_of("SELECT CAST(TIME '10:00:00' AS TIMESTAMP) FROM RX.T");
  const OutCase cases[] = {
      {"VARCHAR(10)", "SET R = SUBSTRING('' FROM 2);", ""},
      {"VARCHAR(10)", "DECLARE V VARCHAR(5) DEFAULT ''; SET R = SUBSTRING(V FROM 2);", ""},
      {"VARCHAR(10)", "DECLARE V VARCHAR(5) DEFAULT 'abc'; SET R = SUBSTRING(V FROM 5);", ""},
      {"VARCHAR(10)", "DECLARE V VARCHAR(5) DEFAULT 'abc'; SET R = SUBSTRING(V FROM 2);", "bc"},
      {"VARCHAR(10)", "DECLARE V VARCHAR(5) DEFAULT 'abc'; SET R = SUBSTRING(V FROM 0);", "abc"},
      {"VARCHAR(10)", "DECLARE V VARCHAR(5) DEFAULT 'abc'; SET R = SUBSTRING(V FROM 2 FOR 1);", "b"},
      {"DATE", "SET R = INTERVAL '1' DAY + DATE '2020-03-01';", "20200302"},
      {"DATE", "DECLARE D DATE DEFAULT DATE '2020-03-01'; SET R = INTERVAL '1' DAY + D;", "20200302"},
      {"DATE", "DECLARE I INTERVAL DAY DEFAULT INTERVAL '1' DAY; SET R = I + DATE '2020-02-28';", "20200229"},
      {"TIMESTAMP", "SET R = INTERVAL '1' MONTH + TIMESTAMP '2020-03-01 10:00:00';", "20200401100000.000000"},
      {"DATE", "SET R = DATE '2020-03-01' + INTERVAL '1' DAY;", "20200302"},
      {"DATE", "DECLARE T TIME DEFAULT TIME '10:00:00'; SET R = CAST(CAST(T AS TIMESTAMP) AS DATE);", today},
      {"TIMESTAMP", "SET R = CAST(TIME '10:00:00' AS TIMESTAMP);", today_at_ten},
      {"TIME", "SET R = CAST(CAST(TIME '10:00:00' AS TIMESTAMP) AS TIME);", "100000"},
      {"INTEGER",
       "SET R = EXTRACT(YEAR FROM CAST(TIME '10:00:00' AS TIMESTAMP)) - EXTRACT(YEAR FROM CURRENT_DATE);",
       "0"},
  };
  expect_outs("RX", cases);
}

// Not mended: expressions of a routine that a query computes but the routine does not.
// - The negation of a variable as a later branch of a CASE fails the compile with -19301
//   (the negation of a literal there, or of the variable in the first branch, is right).
// - A quotient of an INTEGER and a DECIMAL(5,2) variable is stored as a number the client
//   cannot read; the query gives -2.1530 (its quotient keeps three fraction digits).
// - UPPER and LOWER of an empty literal fail with -10311: the result takes the literal's
//   fixed character type of length 0 (spgst3's typing of the case functions), and
//   CHAR_LENGTH(UPPER('')) gives 15000; UPPER of an empty VARCHAR variable is right.
TEST_F(RoutineExpressionsAsQueries, DISABLED_ExpressionsARoutineDoesNotCompute) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA RV"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE RV.T (A INTEGER, B DECIMAL(5,2))"));
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO RV.T VALUES (-7, 3.25)"));
  const std::string quotient = value_of("SELECT CAST(A / B AS DECIMAL(18,4)) FROM RV.T");
  EXPECT_EQ(quotient, "-2.1530");
  const OutCase cases[] = {
      {"INTEGER", "DECLARE A INTEGER DEFAULT 12; SET R = CASE WHEN A > 0 THEN 1 ELSE -A END;", "1"},
      {"DECIMAL(18,4)", "DECLARE A INTEGER DEFAULT -7; DECLARE B DECIMAL(5,2) DEFAULT 3.25; SET R = A / B;",
       quotient},
      {"VARCHAR(10)", "SET R = UPPER('');", ""},
      {"VARCHAR(10)", "SET R = LOWER('');", ""},
  };
  expect_outs("RV", cases);
}

// Not mended: a routine accepts what a query refuses, and then gives a value.
// - EXTRACT of a field its operand lacks (YEAR of a TIME, HOUR of a DATE): the query refuses
//   it with -12278; the routine gives 0. spfex2_c checks the pair, but is not called for
//   these: the semantic walk (sptsc3_c) never visits the EXTRACT's node (kind 70).
// - DATE - DATE: the query refuses it (-12215); the routine gives a count of seconds.
// - CAST of a DATE to a TIME: the query refuses it (-12277); the routine fails with -19301.
// - MOD of a DECIMAL with a fraction: the query refuses it (-12214); the routine gives 1.50.
TEST_F(RoutineExpressionsAsQueries, DISABLED_ARoutineRefusesWhatAQueryRefuses) {
  const OutCase cases[] = {
      {"INTEGER", "DECLARE T TIME DEFAULT TIME '23:30:15'; SET R = EXTRACT(YEAR FROM T);", "error -12278"},
      {"INTEGER", "SET R = EXTRACT(HOUR FROM DATE '2020-02-29');", "error -12278"},
      {"INTERVAL DAY", "SET R = DATE '2020-03-01' - DATE '2020-02-01';", "error -12215"},
      {"TIME", "SET R = CAST(DATE '2020-02-29' AS TIME);", "error -12277"},
      {"DECIMAL(9,2)", "SET R = MOD(7.5, 2);", "error -12214"},
  };
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA RW2"));
  expect_outs("RW2", cases);
}

// A transition table is read-only: CREATE TRIGGER, stored without a check, refuses a
// statement that inserts into, updates or deletes from OLD TABLE or NEW TABLE, directly or
// through a cursor, with -12807; reading them, and changing another table from them, is
// still accepted and runs. Before, such a trigger was stored unchecked: UPDATE NT made the
// subject's next UPDATE recurse into -11047, and DELETE FROM OT ran.
TEST_F(TransitionTables, ATransitionTableIsNotChanged) {
  ASSERT_NO_FATAL_FAILURE(run("CREATE SCHEMA TC"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE TC.T (K INTEGER PRIMARY KEY, V INTEGER)"));
  ASSERT_NO_FATAL_FAILURE(run("CREATE TABLE TC.LOG (K INTEGER, D INTEGER)"));
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO TC.T VALUES (1, 10)"));
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO TC.T VALUES (2, 20)"));
  const std::string read_only = "error -12807";
  // The trigger's statement, and the log of (1, 0) after UPDATE TC.T SET V = V + 5 (or the
  // refusal).
  const struct {
    std::string body;
    std::vector<std::string> log;
  } cases[] = {
      {"UPDATE NT SET V = 0", {read_only}},
      {"UPDATE OT SET V = 0 WHERE K = 1", {read_only}},
      {"DELETE FROM OT", {read_only}},
      {"DELETE FROM NT WHERE K = 2", {read_only}},
      {"INSERT INTO NT VALUES (3, 30)", {read_only}},
      {"INSERT INTO OT SELECT K + 10, V FROM NT", {read_only}},
      {"BEGIN ATOMIC INSERT INTO TC.LOG VALUES (1, 1); DELETE FROM NT; END", {read_only}},
      {"BEGIN ATOMIC FOR X AS C CURSOR FOR SELECT K FROM NT DO DELETE FROM NT WHERE CURRENT OF C; END FOR; "
       "END",
       {read_only}},
      {"BEGIN ATOMIC FOR X AS C CURSOR FOR SELECT K, V FROM OT FOR UPDATE DO "
       "UPDATE OT SET V = 0 WHERE CURRENT OF C; END FOR; END",
       {read_only}},
      {"INSERT INTO TC.LOG SELECT K, V FROM NT", {"1|0", "1|15", "2|25"}},
      {"UPDATE TC.LOG SET D = 1 WHERE K IN (SELECT K FROM OT)", {"1|1"}},
      {"DELETE FROM TC.LOG WHERE K IN (SELECT K FROM NT)", {}},
      {"BEGIN ATOMIC FOR X AS SELECT K AS KK FROM OT DO INSERT INTO TC.LOG VALUES (KK, 9); END FOR; END",
       {"1|0", "1|9", "2|9"}},
  };
  int triggers = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_NO_FATAL_FAILURE(run("INSERT INTO TC.LOG VALUES (1, 0)"));
    const std::string trigger = "TC.C" + std::to_string(++triggers);
    const std::string refused = created("CREATE TRIGGER " + trigger +
                                     " AFTER UPDATE ON TC.T REFERENCING OLD TABLE AS OT NEW TABLE AS NT "
                                     "FOR EACH STATEMENT " +
                                     c.body);
    if (!refused.empty()) {
      EXPECT_EQ(std::vector<std::string>{refused}, c.log);
      ASSERT_EQ(road().end_transaction(road_rollback), 0);
    } else {
      ASSERT_NO_FATAL_FAILURE(run("UPDATE TC.T SET V = V + 5"));
      EXPECT_EQ(rows_of("SELECT K, D FROM TC.LOG ORDER BY K, D"), c.log);
      ASSERT_NO_FATAL_FAILURE(run("DROP TRIGGER " + trigger));
      ASSERT_NO_FATAL_FAILURE(run("UPDATE TC.T SET V = K * 10"));
    }
    ASSERT_NO_FATAL_FAILURE(empty("TC.LOG"));
  }
}
}  // namespace
}  // namespace tavik::testing::road
