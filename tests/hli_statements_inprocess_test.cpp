// Statements and cursors of the host-language interface on the in-process road, at the level
// of the interface's operations: a table made by EXECUTE IMMEDIATE, rows inserted by
// statements prepared once per text, a cursor whose rows come in arrays of up to 100, and a
// held cursor that stays open over a COMMIT, each fetched value converted into a host
// variable. Requests are counted where the transport hands them to the channel. The database
// is a whole one, made by the database generator, so that it takes DDL.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/hli/connections.h"
#include "client/hli/cursors.h"
#include "client/hli/diagnostics.h"
#include "client/hli/dispatcher.h"
#include "client/hli/host_conversion.h"
#include "client/hli/messages.h"
#include "client/hli/sqlca.h"
#include "client/hli/sqlda.h"
#include "client/hli/lob_host.h"
#include "client/hli/lob_transfer.h"
#include "client/hli/positioned.h"
#include "client/hli/state.h"
#include "client/hli/statements.h"
#include "client/hli/transactions.h"
#include "client/request/channel_seam.h"
#include "server/comm/client_calls.h"
#include "tests/hli_database_test_support.h"
#include "types/cast/lob_value.h"
#include "types/cast/statement_descriptor.h"

namespace tavik::hli {
namespace {

// The request codes the transport sends, read where a message starts.
struct RequestCounter {
  static inline client::ChannelCalls real{};
  static inline std::vector<std::int32_t> codes;
  static inline bool receiving = true;

  static void note(const std::uint8_t* bytes, std::int32_t length) {
    if (receiving && length >= 8) {
      std::int32_t code = 0;
      std::memcpy(&code, bytes + 4, 4);
      codes.push_back(code);
    }
    receiving = false;
  }
  static void send(std::int32_t* r, std::uint8_t* b, std::int32_t o, std::int32_t n) {
    note(b + o, n);
    real.send(r, b, o, n);
  }
  static void send2(std::int32_t* r, std::uint8_t* b, std::int32_t o, std::int32_t n, std::uint8_t* b2,
                    std::int32_t o2, std::int32_t n2) {
    note(b + o, n);
    real.send2(r, b, o, n, b2, o2, n2);
  }
  static void receive(std::int32_t* r, std::uint8_t* b, std::int32_t o, std::int32_t m, std::int32_t t) {
    receiving = true;
    real.receive(r, b, o, m, t);
  }
  static void receive2(std::int32_t* r, std::uint8_t* b, std::int32_t o, std::int32_t m, std::uint8_t* b2,
                       std::int32_t o2, std::int32_t m2, std::int32_t t) {
    receiving = true;
    real.receive2(r, b, o, m, b2, o2, m2, t);
  }
  static std::int32_t count(std::int32_t code) {
    return static_cast<std::int32_t>(std::count(codes.begin(), codes.end(), code));
  }
};

// One operation's records: control record, statement area, parameter list and addresses.
struct Operation {
  std::array<std::int32_t, 5> control{};
  std::array<std::int32_t, 4> area{};
  std::vector<std::int32_t> params{0};
  std::vector<void*> addresses;
  std::string text;

  Operation(std::int32_t code, std::int32_t statement, std::string_view statement_text = {}) : text(statement_text) {
    control[0] = code;
    control[3] = 1;
    area[0] = statement;
    if (!text.empty()) {
      params = {1, 6, 1, static_cast<std::int32_t>(text.size()), 0};
      addresses.push_back(text.data());
    }
  }
};

std::int32_t prepare(std::int32_t& statement, std::string_view text, std::int32_t code = 1) {
  Operation op(code, statement, text);
  deprp3_c(op.control.data(), 0, op.area.data(), op.params.data(), op.addresses.data());
  statement = op.area[0];
  return op.control[1];
}

std::int32_t execute(std::int32_t statement, std::int32_t code = 5) {
  Operation op(code, statement);
  deexe3(op.control.data(), op.area.data(), op.area.data() + 2, op.params.data(), op.addresses.data());
  return op.control[1];
}

std::int32_t open(std::int32_t statement, std::int32_t mode) {
  Operation op(mode == 0 ? 13 : 91, statement);
  deopn3_c(op.control.data(), mode, op.area.data(), op.params.data(), op.addresses.data());
  return op.control[1];
}

std::int32_t fetch(std::int32_t statement) {
  Operation op(21, statement);
  defnr3(op.control.data(), op.area.data(), op.params.data(), op.addresses.data());
  return op.control[1];
}

// EXECUTE IMMEDIATE: the status of the PREPARE, else that of the EXECUTE.
std::int32_t prepare_and_run(std::string_view text) {
  std::int32_t statement = 0;
  const std::int32_t prepared = prepare(statement, text, 8);
  return prepared != 0 ? prepared : execute(statement, 8);
}

std::int32_t close(std::int32_t statement) {
  Operation op(101, statement);
  decls3_c(op.control.data(), 0, op.area.data(), op.params.data(), op.addresses.data());
  return op.control[1];
}

// The row in the parameter area converted by decvp3_c into the program's host variables:
// column a into an INTEGER, column b into a CHAR(21) C string. Each value's descriptor is
// made from the statement descriptor's output entry, as the value actions make it.
struct Row {
  std::int32_t a = 0;
  std::string b;
};
Row current_row(std::int32_t identifier, std::int32_t outputs = 2) {
  namespace sdesc = statement_descriptor;
  Row row;
  const std::int32_t* space = dynde3();
  const std::int32_t statement = find_statement(identifier);
  EXPECT_NE(statement, 0);
  if (statement == 0) return row;
  const std::int32_t descriptor = record(statement)[stmt::descriptor];
  std::int32_t section = 0;
  lrsndsndstmnth2_c(&section, space, descriptor, 1);
  EXPECT_NE(section, 0);
  EXPECT_EQ(section == 0 ? 0 : record(section)[sdesc::at_outputs], outputs);
  std::array<char, 21> b{};
  void* const host[2] = {&row.a, b.data()};
  const std::array<std::int32_t, 2> host_types{host_var::int32, host_var::c_string};
  const std::array<std::int32_t, 2> host_lengths{4, static_cast<std::int32_t>(b.size())};
  void* const no_indicator = nullptr;
  // The running offset is also where the input values of the next OPEN are assembled: the
  // row's values are read from the area's start and the offset is left as it was.
  const std::int32_t assembled = decom3().assembled_input_length;
  decom3().assembled_input_length = 0;
  for (std::int32_t n = 1; n <= 2 && section != 0; ++n) {
    std::int32_t entry = 0;
    lrsndsndentnth2_c(&entry, space, descriptor, section, n);
    EXPECT_NE(entry, 0) << n;
    if (entry == 0) break;
    const std::int32_t* e = record(entry);
    std::array<std::int32_t, value_desc::words> value{};
    value[value_desc::length] = e[sdesc::at_length];
    value[value_desc::scale] = e[sdesc::at_scale];
    value[value_desc::server_type] = e[sdesc::at_type];
    value[value_desc::char_width] = 1;
    std::array<std::int32_t, conv_status::words> status{0, conv_status::to_host, 0, 0};
    const auto k = static_cast<std::size_t>(n - 1);
    decvp3_c(status.data(), value.data(), &host[k], host_types[k], host_lengths[k], &no_indicator, 2, 0);
    EXPECT_EQ(status[conv_status::code], 0) << "column " << n;
    EXPECT_EQ(status[conv_status::truncated], 0) << "column " << n;
  }
  decom3().assembled_input_length = assembled;
  row.b.assign(b.data(), strnlen(b.data(), b.size()));
  return row;
}

// Requests are counted on every test's connection.
class HliStatementsInProcess : public tavik::testing::HliDatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HliDatabaseTest::SetUp());
    RequestCounter::real = client::install_channel({client::channel().open, RequestCounter::send,
                                                    RequestCounter::receive, RequestCounter::send2,
                                                    RequestCounter::receive2, client::channel().cancel,
                                                    client::channel().close, client::channel().mode});
  }
  void TearDown() override {
    client::install_channel(RequestCounter::real);
    HliDatabaseTest::TearDown();
  }
};

TEST_F(HliStatementsInProcess, TableRowsCursorAndHeldCursor) {
  const InterfaceEntry entry;
  std::int32_t create = 0;
  ASSERT_EQ(prepare(create, "CREATE TABLE t (a INTEGER NOT NULL PRIMARY KEY, b VARCHAR(20))", 8), 0);
  ASSERT_EQ(execute(create, 8), 0);

  RequestCounter::codes.clear();
  for (std::int32_t k = 1; k <= 250; ++k) {
    std::int32_t insert = 0;
    const std::string text = "INSERT INTO t VALUES (" + std::to_string(k) + ", 'row " + std::to_string(k) + "')";
    ASSERT_EQ(prepare(insert, text), 0) << k;
    ASSERT_EQ(execute(insert), 0) << k;
    ASSERT_EQ(interface_record()[iface::row_count], 1);
  }
  EXPECT_EQ(RequestCounter::count(118), 250);
  EXPECT_EQ(RequestCounter::count(37), 250);
  std::int32_t status = 0;
  deetr4(&status);
  ASSERT_EQ(status, 0);

  std::int32_t query = 0;
  ASSERT_EQ(prepare(query, "SELECT a, b FROM t ORDER BY a"), 0);
  ASSERT_EQ(open(query, 0), 0);
  RequestCounter::codes.clear();
  std::vector<std::int32_t> requests_after;
  for (std::int32_t k = 1; k <= 250; ++k) {
    ASSERT_EQ(fetch(query), 0) << k;
    const Row row = current_row(query);
    ASSERT_EQ(row.a, k);
    ASSERT_EQ(row.b, "row " + std::to_string(k));
    if (k == 1 || k == 100 || k == 101 || k == 200 || k == 201 || k == 250) {
      requests_after.push_back(static_cast<std::int32_t>(RequestCounter::codes.size()));
    }
  }
  EXPECT_EQ(fetch(query), 100);
  EXPECT_EQ(requests_after, (std::vector<std::int32_t>{1, 1, 2, 2, 3, 3})) << "100, 100 and 50 rows a request";
  EXPECT_EQ(RequestCounter::codes, (std::vector<std::int32_t>{96, 96, 96}));
  EXPECT_EQ(close(query), 0);

  // A held cursor keeps its place over a COMMIT.
  std::int32_t held = 0;
  ASSERT_EQ(prepare(held, "SELECT a, b FROM t WHERE a > 247"), 0);
  ASSERT_EQ(open(held, 2), 0);
  ASSERT_EQ(fetch(held), 0);
  EXPECT_EQ(current_row(held).a, 248);
  deetr4(&status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(fetch(held), 0);
  EXPECT_EQ(current_row(held).a, 249);
  ASSERT_EQ(fetch(held), 0);
  EXPECT_EQ(current_row(held).b, "row 250");
  EXPECT_EQ(fetch(held), 100);
  EXPECT_EQ(close(held), 0);
}

// A definition that the next statement rolls back is gone; one that any other statement
// follows is committed and can be used at once.
TEST_F(HliStatementsInProcess, DefinitionRolledBackOrKept) {
  const InterfaceEntry entry;
  const auto immediately = [](std::string_view text) {
    std::int32_t statement = 0;
    const std::int32_t prepared = prepare(statement, text, 8);
    return prepared != 0 ? prepared : execute(statement, 8);
  };
  ASSERT_EQ(immediately("CREATE TABLE gone (a INTEGER)"), 0);
  ASSERT_EQ(immediately("ROLLBACK"), 0);
  EXPECT_NE(immediately("INSERT INTO gone VALUES (1)"), 0);
  ASSERT_EQ(immediately("CREATE TABLE kept (a INTEGER)"), 0);
  EXPECT_EQ(immediately("INSERT INTO kept VALUES (1)"), 0);
  ASSERT_EQ(immediately("ROLLBACK"), 0);
  EXPECT_EQ(immediately("INSERT INTO kept VALUES (2)"), 0);
}

// On a connection whose program starts its transactions itself, a definition runs in a
// transaction it begins when there is none, and the program stays in a transaction after it:
// the next statement, or a START TRANSACTION, goes on without a COMMIT in between. Data
// changes with no definition before them still need the explicit start.
TEST_F(HliStatementsInProcess, DefinitionOnAConnectionOfExplicitStarts) {
  ASSERT_EQ(tavik::testing::disconnect_all(), 0);
  ASSERT_EQ(tavik::testing::connect_sysadm(0), 0);

  const InterfaceEntry entry;
  const auto start = [] {
    std::int32_t s = 0;
    destr4(&s);
    return s;
  };
  const auto end = [](std::int32_t mode) {
    std::int32_t s = mode;
    deetr4(&s);
    return s;
  };
  EXPECT_EQ(prepare_and_run("CREATE TABLE xs1 (a INTEGER NOT NULL PRIMARY KEY)"), 0);
  EXPECT_EQ(prepare_and_run("INSERT INTO xs1 VALUES (1)"), 0) << "the statement after the definition";
  EXPECT_EQ(end(0), 0);
  EXPECT_EQ(prepare_and_run("INSERT INTO xs1 VALUES (2)"), -14012) << "no transaction was started";

  EXPECT_EQ(prepare_and_run("CREATE TABLE xs2 (a INTEGER NOT NULL PRIMARY KEY)"), 0);
  EXPECT_EQ(start(), 0) << "START TRANSACTION after the definition";
  EXPECT_EQ(prepare_and_run("INSERT INTO xs2 VALUES (1)"), 0);
  EXPECT_EQ(end(1), 0);

  ASSERT_EQ(start(), 0);
  EXPECT_EQ(prepare_and_run("CREATE TABLE xs3 (a INTEGER NOT NULL PRIMARY KEY)"), 0);
  std::int32_t insert = 0;
  ASSERT_EQ(prepare(insert, "INSERT INTO xs3 VALUES (1)"), 0);
  EXPECT_EQ(execute(insert), 0) << "prepared and executed after the definition";
  EXPECT_EQ(end(0), 0);

  // What each transaction kept: xs2's row was rolled back, the tables were not.
  ASSERT_EQ(start(), 0);
  const struct {
    std::string_view text;
    std::int32_t code;
  } duplicates[] = {{"INSERT INTO xs1 VALUES (1)", -10101}, {"INSERT INTO xs2 VALUES (1)", 0},
                    {"INSERT INTO xs3 VALUES (1)", -10101}};
  for (const auto& d : duplicates) EXPECT_EQ(prepare_and_run(d.text), d.code) << d.text;
}

// A compile the engine refuses reports the engine's own code, not the compiler's bare
// "see the diagnostics".
TEST_F(HliStatementsInProcess, CompileErrorsReportTheirOwnCode) {
  const InterfaceEntry entry;
  ASSERT_EQ(prepare_and_run("CREATE TABLE known (a INTEGER NOT NULL PRIMARY KEY, b VARCHAR(20))"), 0);
  const struct {
    std::string_view text;
    std::int32_t code;
  } cases[] = {
      {"INSERT INTO unknown_table VALUES (1)", -12200},
      {"SELECT a FROM unknown_table", -12200},
      {"SELECT no_such_column FROM known", -12202},
  };
  for (const auto& c : cases) {
    std::int32_t statement = 0;
    EXPECT_EQ(prepare(statement, c.text), c.code) << c.text;
    EXPECT_EQ(decom3().deferred_error, 1) << c.text;
  }
}

// A row wider than the parameter area the interface starts with comes in whole: the area is
// sized from the statement's descriptor, and each fetch costs one request.
TEST_F(HliStatementsInProcess, ARowWiderThanTheFirstAreaIsFetched) {
  const InterfaceEntry entry;
  ASSERT_EQ(prepare_and_run("CREATE TABLE wide (a INTEGER NOT NULL PRIMARY KEY, b VARCHAR(1000), c VARCHAR(1000))"), 0);
  for (std::string_view text : {"INSERT INTO wide VALUES (1, 'b1', 'c1')", "INSERT INTO wide VALUES (2, 'b2', 'c2')"}) {
    std::int32_t insert = 0;
    ASSERT_EQ(prepare(insert, text), 0) << text;
    ASSERT_EQ(execute(insert), 0) << text;
  }
  const std::int32_t first_area = decom3().parameter_area_size;
  std::string columns = "a";
  for (std::int32_t k = 0; k < 10; ++k) columns += ", b, c";
  std::int32_t query = 0;
  ASSERT_EQ(prepare(query, "SELECT " + columns + " FROM wide"), 0);
  ASSERT_GT(4 * record(find_statement(query))[stmt::row_length], first_area);
  ASSERT_EQ(open(query, 0), 0);
  RequestCounter::codes.clear();
  EXPECT_EQ(fetch(query), 0);
  EXPECT_GT(decom3().parameter_area_size, first_area);
  EXPECT_EQ(current_row(query, 21).a, 1);
  EXPECT_EQ(current_row(query, 21).b, "b1");
  EXPECT_EQ(fetch(query), 0);
  EXPECT_EQ(current_row(query, 21).a, 2);
  EXPECT_EQ(current_row(query, 21).b, "b2");
  EXPECT_EQ(RequestCounter::codes, (std::vector<std::int32_t>{96, 96})) << "one request a row, none repeated";
  EXPECT_EQ(fetch(query), 100);
  EXPECT_EQ(close(query), 0);

  // Sorted, the same row is too long for the sort: the compile says so. In the order of
  // the primary key it needs no sort and is prepared.
  std::int32_t sorted = 0;
  EXPECT_EQ(prepare(sorted, "SELECT " + columns + " FROM wide ORDER BY 3"), -11114);
  std::int32_t by_key = 0;
  EXPECT_EQ(prepare(by_key, "SELECT " + columns + " FROM wide ORDER BY a"), 0);
}

// Rows of columns of every kind come several to a fetch request and are told apart by the
// row length the interface works out from the descriptor: each row's first columns read back
// as inserted.
TEST_F(HliStatementsInProcess, RowsOfEveryColumnKindComeApartInTheRowArray) {
  const InterfaceEntry entry;
  ASSERT_EQ(prepare_and_run("CREATE TABLE kinds (k INTEGER NOT NULL PRIMARY KEY, z INTEGER, v VARCHAR(7), "
                            "c1 CHAR(3), c2 NUMERIC(9,2), c3 DECIMAL(15,3), c4 FLOAT, c5 REAL, c6 DOUBLE PRECISION, "
                            "c7 DATE, c8 TIME, c9 TIMESTAMP, c10 SMALLINT, c11 BIGINT, c12 NCHAR(4), "
                            "c13 NCHAR VARYING(5), c14 BINARY(3), c15 VARBINARY(6))"),
            0);
  constexpr std::int32_t kinds_rows = 7;
  for (std::int32_t k = 1; k <= kinds_rows; ++k) {
    const std::string n = std::to_string(k);
    // Every other row leaves the later columns NULL.
    const std::string rest = k % 2 == 0 ? "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL"
                                        : "'ab', 1.5, 2.25, 1.0, 2.0, 3.0, DATE '2020-01-02', TIME '01:02:03', "
                                          "TIMESTAMP '2020-01-02 03:04:05', 7, 8, 'ab', 'cd', X'010203', X'0405'";
    ASSERT_EQ(prepare_and_run("INSERT INTO kinds VALUES (" + n + ", " + std::to_string(10 * k) + ", 'v" + n + "', " + rest + ")"), 0) << k;
  }
  std::int32_t query = 0;
  ASSERT_EQ(prepare(query, "SELECT z, v, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, c15, k FROM kinds ORDER BY k"), 0);
  ASSERT_EQ(open(query, 0), 0);
  RequestCounter::codes.clear();
  for (std::int32_t k = 1; k <= kinds_rows; ++k) {
    ASSERT_EQ(fetch(query), 0) << k;
    const Row row = current_row(query, 18);
    EXPECT_EQ(row.a, 10 * k) << k;
    EXPECT_EQ(row.b, "v" + std::to_string(k)) << k;
  }
  EXPECT_EQ(fetch(query), 100);
  EXPECT_EQ(RequestCounter::codes, std::vector<std::int32_t>{96}) << "all rows in one request";
  EXPECT_EQ(close(query), 0);
}

// A positioned UPDATE finds the cursor it names through the name the engine's descriptor
// carries, and changes the row the cursor is on.
TEST_F(HliStatementsInProcess, APositionedUpdateFindsItsCursor) {
  const InterfaceEntry entry;
  ASSERT_EQ(prepare_and_run("CREATE TABLE pos (a INTEGER NOT NULL PRIMARY KEY, b VARCHAR(20))"), 0);
  for (std::string_view text : {"INSERT INTO pos VALUES (1, 'one')", "INSERT INTO pos VALUES (2, 'two')"}) {
    std::int32_t insert = 0;
    ASSERT_EQ(prepare(insert, text), 0) << text;
    ASSERT_EQ(execute(insert), 0) << text;
  }
  std::int32_t cursor = 0;
  ASSERT_EQ(prepare(cursor, "SELECT a, b FROM pos FOR UPDATE"), 0);
  std::string name = "POSCUR";
  name.resize(128, ' ');
  Operation opening(13, cursor);
  opening.params = {1, 5, 1, static_cast<std::int32_t>(name.size()), 0};
  opening.addresses = {name.data()};
  deopn3_c(opening.control.data(), 0, opening.area.data(), opening.params.data(), opening.addresses.data());
  ASSERT_EQ(opening.control[1], 0);
  ASSERT_EQ(fetch(cursor), 0);
  const std::int32_t on_row = current_row(cursor).a;

  std::int32_t update = 0;
  ASSERT_EQ(prepare(update, "UPDATE pos SET b = 'changed' WHERE CURRENT OF POSCUR"), 0);
  EXPECT_EQ(record(find_statement(update))[stmt::referenced_cursor], find_statement(cursor));
  EXPECT_EQ(execute(update), 0);
  EXPECT_EQ(close(cursor), 0);

  std::int32_t check = 0;
  ASSERT_EQ(prepare(check, "SELECT a, b FROM pos WHERE b = 'changed'"), 0);
  ASSERT_EQ(open(check, 0), 0);
  ASSERT_EQ(fetch(check), 0);
  EXPECT_EQ(current_row(check).a, on_row) << "the row the cursor was on";
  EXPECT_EQ(fetch(check), 100);
  EXPECT_EQ(close(check), 0);
}


// A program's statement through the statement entry, as a precompiler emits it: one control
// record of the module, the statement's area, its parameter list and its host-variable
// addresses.
struct ProgramStatement {
  std::array<std::int32_t, 5> control{0, 0, 0, 1, 0};
  std::array<char, 5> state{};
  std::vector<std::int32_t> params{0};
  std::vector<void*> addresses;

  ProgramStatement& operand(std::int32_t kind, std::int32_t type, std::int32_t length, void* address,
                            std::int32_t fourth = 0) {
    params.insert(params.end(), {kind, type, length, fourth});
    ++params[0];
    addresses.push_back(address);
    return *this;
  }
  std::int32_t run(std::int32_t code, std::array<std::int32_t, 4>& area) {
    control[0] = code;
    dbapi4(control.data(), state.data(), area.data(), params.data(), addresses.data());
    return control[1];
  }
};

// Host data types of the program's variables.
constexpr std::int32_t program_integer = 4;
constexpr std::int32_t program_short = 5;
constexpr std::int32_t program_c_string = -3;
constexpr std::int32_t program_text = 1;

std::int32_t run_text(std::int32_t code, std::array<std::int32_t, 4>& area, std::string text) {
  ProgramStatement p;
  p.operand(6, program_text, static_cast<std::int32_t>(text.size()), text.data());
  return p.run(code, area);
}

// An SQLDA of n entries in the program's memory.
struct ProgramSqlda {
  std::vector<std::uint8_t> bytes;
  explicit ProgramSqlda(std::int32_t n)
      : bytes(static_cast<std::size_t>(TAVIK_SQLDA_HEADER_BYTES + n * TAVIK_SQLDA_ENTRY_BYTES), 0) {
    head()->sqln = static_cast<std::int16_t>(n);
  }
  tavik_sqlda* head() { return reinterpret_cast<tavik_sqlda*>(bytes.data()); }
  tavik_sqlvar& var(std::int32_t k) {
    return *reinterpret_cast<tavik_sqlvar*>(bytes.data() + TAVIK_SQLDA_HEADER_BYTES + k * TAVIK_SQLDA_ENTRY_BYTES);
  }
  std::string name(std::int32_t k) { return {var(k).sqlname, static_cast<std::size_t>(var(k).sqlnamel)}; }
};

// Rows inserted through a prepared INSERT with markers and host variables, one of them NULL by
// its indicator, come back through DESCRIBE, a dynamic cursor opened with a host variable and
// fetched into host variables with indicators, and through an SQLDA.
TEST_F(HliStatementsInProcess, ValuesThroughHostVariablesAndSqlda) {
  std::array<std::int32_t, 4> create{};
  ASSERT_EQ(run_text(8, create, "CREATE TABLE hv (k INTEGER NOT NULL PRIMARY KEY, txt VARCHAR(20), qty SMALLINT, "
                                "price NUMERIC(20,2), dt DATE)"),
            0);
  std::array<std::int32_t, 4> insert{};
  ASSERT_EQ(run_text(1, insert, "INSERT INTO hv (k, txt, qty) VALUES (?, ?, ?)"), 0);

  ProgramSqlda input(3);
  ProgramStatement describe_input;
  describe_input.operand(19, -902, 0, input.bytes.data());
  ASSERT_EQ(describe_input.run(4, insert), 0);
  EXPECT_EQ(input.head()->sqld, 3);

  std::int32_t k = 0;
  std::array<char, 21> name{};
  std::int16_t qty = 0;
  std::int16_t qty_indicator = 0;
  ProgramStatement execute;
  execute.operand(7, program_integer, 4, &k)
      .operand(7, program_c_string, 20, name.data())
      .operand(7, program_short, 2, &qty)
      .operand(8, program_short, 2, &qty_indicator);
  for (k = 1; k <= 30; ++k) {
    std::snprintf(name.data(), name.size(), "name %d", k);
    qty = static_cast<std::int16_t>(10 * k);
    qty_indicator = k == 7 ? -1 : 0;
    ASSERT_EQ(execute.run(6, insert), 0) << k;
    EXPECT_EQ(interface_record()[iface::row_count], 1);
  }
  ProgramStatement too_few;
  too_few.operand(7, program_integer, 4, &k);
  EXPECT_EQ(too_few.run(6, insert), -14331) << "one host variable for three markers";

  // The last row's values come from an SQLDA that DESCRIBE INPUT filled and the program
  // pointed at its variables.
  k = 31;
  std::snprintf(name.data(), name.size(), "name %d", k);
  qty = 310;
  input.var(0).sqltype = 496;
  input.var(0).sqldata = &k;
  input.var(1).sqltype = 464;
  input.var(1).sqllen = 20;
  input.var(1).sqldata = name.data();
  input.var(2).sqltype = 501;
  input.var(2).sqldata = &qty;
  input.var(2).sqlind = &qty_indicator;
  qty_indicator = 0;
  ASSERT_EQ(describe_input.run(7, insert), 0);
  EXPECT_EQ(interface_record()[iface::row_count], 1);

  std::array<std::int32_t, 4> query{};
  ASSERT_EQ(run_text(1, query, "SELECT k, txt, qty, price, dt FROM hv WHERE k > ? ORDER BY k"), 0);
  ProgramSqlda small(2);
  ProgramStatement describe_small;
  describe_small.operand(19, -902, 0, small.bytes.data());
  ASSERT_EQ(describe_small.run(3, query), 0);
  EXPECT_EQ(std::string_view(small.head()->sqldaid, 8), "SQLDA   ");
  EXPECT_EQ(small.head()->sqld, 5);
  EXPECT_EQ(small.head()->sqldabc, 128);
  EXPECT_EQ(small.var(0).sqltype, 0) << "no entry is written when they do not all fit";

  ProgramSqlda output(5);
  ProgramStatement describe;
  describe.operand(19, -902, 0, output.bytes.data());
  ASSERT_EQ(describe.run(3, query), 0);
  tavik_sqlca sqlca{};
  const std::array<std::int32_t, 5> program_area{1, TAVIK_SQLPCA_FORMAT, TAVIK_SQLPCA_MARKER, TAVIK_SQLCA_BYTES, 0};
  dbget4(describe.control.data(), describe.state.data(), query.data(), program_area.data(),
         reinterpret_cast<std::uint8_t*>(&sqlca));
  EXPECT_EQ(sqlca.sqlerrd[5], 1) << "the SQLCA shows the described statement as a query";
  ASSERT_EQ(output.head()->sqld, 5);
  EXPECT_EQ(output.head()->sqldabc, 56 * 5 + 16);
  const struct {
    std::int16_t sqltype;
    std::int16_t sqllen;
    std::string_view name;
  } described[] = {{496, 4, "K"}, {457, 20, "TXT"}, {501, 2, "QTY"}, {1485, 20 | (2 << 8), "PRICE"}, {453, 10, "DT"}};
  for (std::int32_t c = 0; c < 5; ++c) {
    const auto& want = described[c];
    EXPECT_EQ(output.var(c).sqltype, want.sqltype) << want.name;
    EXPECT_EQ(output.var(c).sqllen, want.sqllen) << want.name;
    EXPECT_EQ(output.name(c), want.name);
  }
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(output.var(1).sqldata), std::uintptr_t{TAVIK_SQLVAR_CHARACTER_MARK});

  std::array<std::int32_t, 4> three{};
  ASSERT_EQ(run_text(1, three, "SELECT k, txt, qty FROM hv WHERE k > ? ORDER BY k"), 0);
  std::int32_t from = 4;
  ProgramStatement opening;
  opening.operand(7, program_integer, 4, &from);
  ASSERT_EQ(opening.run(14, three), 0);
  std::int32_t got_k = 0;
  std::array<char, 21> got_name{};
  std::int16_t got_qty = 0;
  std::int16_t name_indicator = 0;
  std::int16_t got_indicator = 0;
  ProgramStatement fetching;
  fetching.operand(53, program_integer, 4, &got_k)
      .operand(53, program_c_string, 20, got_name.data())
      .operand(8, program_short, 2, &name_indicator)
      .operand(53, program_short, 2, &got_qty)
      .operand(8, program_short, 2, &got_indicator);
  ProgramStatement too_many_columns;
  for (std::int32_t expected = 5; expected <= 31; ++expected) {
    got_qty = 999;
    std::int32_t status = 0;
    if (expected == 6) {
      // Four host variables for the cursor's three columns match no row.
      too_many_columns.operand(53, program_integer, 4, &got_k)
          .operand(53, program_c_string, 20, got_name.data())
          .operand(53, program_short, 2, &got_qty)
          .operand(53, program_integer, 4, &from);
      status = too_many_columns.run(100, three);
      EXPECT_EQ(status, -14612);
      continue;
    }
    status = fetching.run(100, three);
    ASSERT_EQ(status, 0) << expected;
    EXPECT_EQ(got_k, expected);
    EXPECT_EQ(std::string(got_name.data()), "name " + std::to_string(expected));
    EXPECT_EQ(name_indicator, 0);
    if (expected == 7) {
      EXPECT_EQ(got_indicator, -1);
      EXPECT_EQ(got_qty, 999) << "a NULL leaves the host variable alone";
    } else {
      EXPECT_EQ(got_indicator, 0);
      EXPECT_EQ(got_qty, 10 * expected);
    }
  }
  EXPECT_EQ(fetching.run(100, three), 100);
  ProgramStatement closing;
  EXPECT_EQ(closing.run(101, three), 0);

  // The same cursor read into the SQLDA DESCRIBE filled, after the program pointed its entries
  // at its variables; the SQL types it cannot take directly are given another.
  from = 27;
  ASSERT_EQ(opening.run(14, query), 0) << "a cursor of the same host variables";
  std::array<char, 21> sqlda_name{};
  std::array<char, 23> price{};
  std::array<char, 11> day{};
  std::array<std::int16_t, 5> indicators{};
  output.var(0).sqldata = &got_k;
  output.var(1).sqltype = 465;
  output.var(1).sqldata = sqlda_name.data();
  output.var(2).sqldata = &got_qty;
  output.var(3).sqltype = 461;
  output.var(3).sqllen = 22;
  output.var(3).sqldata = price.data();
  output.var(4).sqldata = day.data();
  for (std::int32_t c = 0; c < 5; ++c) output.var(c).sqlind = &indicators[static_cast<std::size_t>(c)];
  ProgramStatement into_sqlda;
  into_sqlda.operand(19, -902, 0, output.bytes.data());
  for (std::int32_t expected = 28; expected <= 31; ++expected) {
    ASSERT_EQ(into_sqlda.run(22, query), 0) << expected;
    EXPECT_EQ(got_k, expected);
    EXPECT_EQ(std::string(sqlda_name.data()), "name " + std::to_string(expected));
    EXPECT_EQ(got_qty, 10 * expected);
    EXPECT_EQ(indicators, (std::array<std::int16_t, 5>{0, 0, 0, -1, -1})) << "price and day were not inserted";
  }
  EXPECT_EQ(into_sqlda.run(22, query), 100);
  EXPECT_EQ(closing.run(101, query), 0);
}

// A CALL through the program's entry: one host variable for each parameter, as the program
// names them in the CALL. EXECUTE reads the IN and INOUT values from theirs, one of them NULL
// by its indicator, and leaves what the procedure set in the OUT and INOUT parameters in
// theirs, NULL by their indicators.
TEST_F(HliStatementsInProcess, ACallLeavesItsOutAndInoutParametersInHostVariables) {
  std::array<std::int32_t, 4> create{};
  ASSERT_EQ(
      run_text(8, create,
               "CREATE PROCEDURE hvp(IN a INTEGER, OUT b VARCHAR(20), INOUT c DECIMAL(9,2), OUT d INTEGER) "
               "BEGIN SET d = a * 10; SET c = c * 2; IF a > 0 THEN SET b = 'positive'; END IF; END"),
      0);
  std::array<std::int32_t, 4> call{};
  ASSERT_EQ(run_text(1, call, "CALL hvp(?, ?, ?, ?)"), 0);

  std::int32_t a = 0;
  std::array<char, 21> b{};
  std::array<char, 21> c{};
  std::int32_t d = 0;
  std::array<std::int16_t, 3> indicators{};  // of b, c and d
  ProgramStatement execute;
  execute.operand(7, program_integer, 4, &a)
      .operand(7, program_c_string, 20, b.data())
      .operand(8, program_short, 2, &indicators[0])
      .operand(7, program_c_string, 20, c.data())
      .operand(8, program_short, 2, &indicators[1])
      .operand(7, program_integer, 4, &d)
      .operand(8, program_short, 2, &indicators[2]);
  struct Case {
    std::int32_t a;
    const char* c;      // nullptr: NULL
    const char* b_out;  // nullptr: NULL
    const char* c_out;
    std::int32_t d_out;
  };
  for (const Case& k : {Case{3, "1.25", "positive", "2.50", 30}, Case{-1, nullptr, nullptr, nullptr, -10}}) {
    a = k.a;
    b.fill('\0');
    c.fill('\0');
    if (k.c != nullptr) std::snprintf(c.data(), c.size(), "%s", k.c);
    indicators = {0, static_cast<std::int16_t>(k.c == nullptr ? -1 : 0), 0};
    ASSERT_EQ(execute.run(6, call), 0) << k.a;
    EXPECT_EQ(indicators[0] < 0, k.b_out == nullptr) << k.a;
    EXPECT_EQ(std::string(b.data()), k.b_out == nullptr ? "" : k.b_out) << k.a;
    EXPECT_EQ(indicators[1] < 0, k.c_out == nullptr) << k.a;
    if (k.c_out != nullptr) {
      EXPECT_EQ(std::string(c.data()), k.c_out) << k.a;
    }
    EXPECT_EQ(indicators[2], 0) << k.a;
    EXPECT_EQ(d, k.d_out) << k.a;
  }
}

namespace {

// A statement through the program's entry: EXECUTE IMMEDIATE of a text.
std::int32_t run_through_entry(std::string text, std::array<char, 5>& state) {
  std::array<std::int32_t, 5> control{8, 0, 0, 1, 0};
  std::array<std::int32_t, 4> area{};
  const std::array<std::int32_t, 5> params{1, 6, 1, static_cast<std::int32_t>(text.size()), 0};
  std::array<void*, 1> addresses{text.data()};
  dbapi4(control.data(), state.data(), area.data(), params.data(), addresses.data());
  return control[1];
}

struct RetrievedLine {
  std::string text;
  std::int32_t code;
};

std::vector<RetrievedLine> last_error_lines() {
  std::vector<RetrievedLine> lines;
  std::array<std::int32_t, retrieval::words> ret{1, 0, 0, 0, 0};
  for (int guard = 0; guard < 100; ++guard) {
    std::array<char, line_bytes> line{};
    std::int32_t length = 0;
    dberm4(ret.data(), line.data(), &length);
    if (ret[retrieval::result] != 0) break;
    lines.push_back({std::string(line.data(), static_cast<std::size_t>(length)), ret[retrieval::code]});
  }
  return lines;
}

// GET DIAGNOSTICS of condition 1: its native code, SQLSTATE and message text.
struct FirstCondition {
  std::int32_t status = -1;
  std::int32_t number = 0;
  std::int32_t native = 0;
  std::string sqlstate;
  std::string message;
};
FirstCondition first_condition() {
  FirstCondition out;
  std::array<std::int32_t, 5> control{75, 0, 0, 1, 0};
  std::array<char, 5> state{};
  std::array<std::int32_t, 4> area{};
  std::int32_t number = 0;
  std::array<char, 6> sqlstate{};
  std::array<char, 301> message{};
  {
    const std::array<std::int32_t, 5> params{1, diagnostics_item::number, 4, 4, 0};
    std::array<void*, 1> addresses{&number};
    dbapi4(control.data(), state.data(), area.data(), params.data(), addresses.data());
    if (control[1] != 0) return out;
  }
  std::int32_t condition = 1;
  const std::array<std::int32_t, 17> params{4,
                                            diagnostics_item::condition, 4, 4, 0,
                                            diagnostics_item::native_error, 4, 4, 0,
                                            diagnostics_item::returned_sqlstate, -1, 5, 0,
                                            diagnostics_item::message_text, -1, 300, 0};
  std::array<void*, 4> addresses{&condition, &out.native, sqlstate.data(), message.data()};
  dbapi4(control.data(), state.data(), area.data(), params.data(), addresses.data());
  out.status = control[1];
  out.number = number;
  out.sqlstate = sqlstate.data();
  out.message = message.data();
  out.message.erase(out.message.find_last_not_of(' ') + 1);
  return out;
}

}  // namespace

// A statement the engine refuses: its message lines and its diagnostics name the code the
// program got, with the same SQLSTATE.
TEST_F(HliStatementsInProcess, AFailedStatementHasItsTextAndDiagnostics) {
  std::array<char, 5> state{};
  ASSERT_EQ(run_through_entry("CREATE TABLE twice (a INTEGER NOT NULL PRIMARY KEY)", state), 0);
  ASSERT_EQ(run_through_entry("INSERT INTO twice VALUES (1)", state), 0);
  const std::int32_t failed = run_through_entry("INSERT INTO twice VALUES (1)", state);
  ASSERT_LT(failed, 0);
  const std::string failed_state(state.data(), state.size());

  const std::vector<RetrievedLine> lines = last_error_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].code, failed);
  EXPECT_TRUE(lines[0].text.starts_with("TAVIK/")) << lines[0].text;
  EXPECT_NE(lines[0].text.find(std::to_string(failed)), std::string::npos) << lines[0].text;

  // The same code formatted on request, by the engine's formatted-message request.
  std::array<std::int32_t, format_request::words> request{1, 1, failed, 5, 1, 0, 0, 0};
  const std::int32_t no_parameters = 0;
  std::array<char, line_bytes> formatted{};
  std::int32_t formatted_length = 0;
  demes4(request.data(), "", &no_parameters, formatted.data(), &formatted_length);
  const std::string first_formatted(formatted.data(), static_cast<std::size_t>(formatted_length));
  EXPECT_TRUE(first_formatted.starts_with("TAVIK/")) << first_formatted;
  EXPECT_NE(first_formatted.find(std::to_string(failed)), std::string::npos) << first_formatted;

  const FirstCondition c = first_condition();
  ASSERT_EQ(c.status, 0);
  EXPECT_GE(c.number, 1);
  EXPECT_EQ(c.native, failed);
  EXPECT_EQ(c.sqlstate, failed_state);
  // The engine's own text for a duplicate key, from the database's message table.
  EXPECT_NE(c.message.find("PRIMARY KEY constraint violation"), std::string::npos) << c.message;
}

// A connect refused for its password shows the password in no line and no diagnostics item.
TEST_F(HliStatementsInProcess, NoTextOfAFailedConnectShowsItsPassword) {
  std::string wrong = "Wrong77pw";
  std::string user = "SYSADM";
  std::string database = "sales";
  std::string name = "second";
  std::array<std::int32_t, 5> control{51, 0, 0, 1, 0};
  std::array<char, 5> state{};
  std::array<std::int32_t, 4> area{};
  const auto length = [](const std::string& s) { return static_cast<std::int32_t>(s.size()); };
  const std::array<std::int32_t, 17> params{4, 38, 1, length(user), 0, 39, 1, length(wrong), 0,
                                            40, 1, length(database), 0, 41, 1, length(name), 0};
  std::array<void*, 4> addresses{user.data(), wrong.data(), database.data(), name.data()};
  dbapi4(control.data(), state.data(), area.data(), params.data(), addresses.data());
  const std::int32_t status = control[1];
  ASSERT_NE(status, 0);
  const std::vector<RetrievedLine> lines = last_error_lines();
  EXPECT_FALSE(lines.empty());
  for (const RetrievedLine& l : lines) EXPECT_EQ(l.text.find(wrong), std::string::npos) << l.text;
  const FirstCondition c = first_condition();
  EXPECT_EQ(c.message.find(wrong), std::string::npos) << c.message;
  EXPECT_EQ(c.native, status);
}

// The value descriptor of the n-th output (inputs false) or input entry of a statement, as the
// value actions make it; its LOB number is the value's place among the outputs or inputs.
std::array<std::int32_t, value_desc::words> value_of_entry(std::int32_t identifier, bool inputs, std::int32_t n) {
  namespace sdesc = statement_descriptor;
  std::array<std::int32_t, value_desc::words> value{};
  const std::int32_t statement = find_statement(identifier);
  const std::int32_t descriptor = statement == 0 ? 0 : record(statement)[stmt::descriptor];
  std::int32_t section = 0;
  if (descriptor != 0) lrsndsndstmnth2_c(&section, dynde3(), descriptor, 1);
  std::int32_t entry = 0;
  if (section != 0) {
    if (inputs) {
      lrsndsndentinth2_c(&entry, dynde3(), descriptor, section, n);
    } else {
      lrsndsndentnth2_c(&entry, dynde3(), descriptor, section, n);
    }
  }
  EXPECT_NE(entry, 0) << n;
  if (entry == 0) return value;
  const std::int32_t* e = record(entry);
  value[value_desc::length] = e[sdesc::at_length];
  value[value_desc::scale] = e[sdesc::at_scale];
  value[value_desc::server_type] = e[sdesc::at_type];
  value[value_desc::lob_number] = n - 1;
  value[value_desc::char_width] = 1;
  return value;
}

// One host variable converted by decvp3_c for the statement: direction 1 into the value area
// at the running offset, 2 out of it.
std::int32_t convert_value(std::int32_t identifier, std::array<std::int32_t, value_desc::words>& value,
                           std::int32_t direction, void* host, std::int32_t host_type, std::int32_t host_length) {
  std::array<std::int32_t, conv_status::words> status{0, direction, 0, 0};
  void* const address = host;
  void* const no_indicator = nullptr;
  decvp3_c(status.data(), value.data(), &address, host_type, host_length, &no_indicator, 2, identifier);
  return status[conv_status::code];
}

// A binary value holder of `bytes` bytes.
std::vector<std::uint8_t> holder(std::int32_t bytes) {
  std::vector<std::uint8_t> h(static_cast<std::size_t>(bytes) + holder_header_bytes);
  debinsetlength1_c(h.data(), 0, 0, bytes);
  return h;
}

// A BLOB and a CLOB go to the engine in pieces while the row is assembled, and come back in
// pieces into host variables; a BLOB given as hexadecimal text stores its bytes.
TEST_F(HliStatementsInProcess, LobValuesTravelInPieces) {
  const InterfaceEntry entry;
  ASSERT_EQ(prepare_and_run("CREATE TABLE lobs (k INTEGER NOT NULL PRIMARY KEY, b BLOB(200000), c CLOB(1000))"), 0);
  std::int32_t insert = 0;
  ASSERT_EQ(prepare(insert, "INSERT INTO lobs VALUES (?, ?, ?)"), 0);

  constexpr std::int32_t big = 150000;  // three pieces
  std::vector<std::uint8_t> blob = holder(big);
  for (std::int32_t k = 0; k < big; ++k) blob[static_cast<std::size_t>(holder_header_bytes + k)] = static_cast<std::uint8_t>(k * 7);
  std::string clob = "  42";
  clob.resize(100, ' ');
  const std::string hex = "0A0B0C0D0E";
  const auto assemble = [&](std::int32_t key, bool as_hex) {
    Decom3& d = decom3();
    d.assembled_input_length = 0;
    d.pending_statement = find_statement(insert);
    d.pending_kind = pending_execute;
    auto k = value_of_entry(insert, true, 1);
    EXPECT_EQ(convert_value(insert, k, 1, &key, host_var::int32, 4), 0);
    auto b = value_of_entry(insert, true, 2);
    if (as_hex) {
      // The hexadecimal text goes through the LOB put itself: five bytes from ten digits.
      b[value_desc::offset] = d.assembled_input_length;
      d.assembled_input_length += lrlobcolumnsize1_c(b[value_desc::scale], b[value_desc::length]);
      std::int32_t st = 0;
      decvplobtosrv1_c(&st, b.data(), reinterpret_cast<std::uint8_t*>(record(d.parameter_data)), insert,
                       reinterpret_cast<const std::uint8_t*>(hex.data()), 0, 10, lob_width::bytes, lob_mode::hex);
      EXPECT_EQ(st, 0);
    } else {
      EXPECT_EQ(convert_value(insert, b, 1, blob.data(), host_var::binary, big), 0);
    }
    auto c = value_of_entry(insert, true, 3);
    EXPECT_EQ(convert_value(insert, c, 1, clob.data(), host_var::chars_any, 100), 0);
  };
  RequestCounter::codes.clear();
  assemble(1, false);
  EXPECT_EQ(RequestCounter::count(115), 3 + 1) << "three BLOB pieces and one CLOB piece";
  ASSERT_EQ(execute(insert), 0);
  assemble(2, true);
  ASSERT_EQ(execute(insert), 0);

  std::int32_t query = 0;
  ASSERT_EQ(prepare(query, "SELECT k, b, c FROM lobs ORDER BY k"), 0);
  ASSERT_EQ(open(query, 0), 0);
  // The row's BLOB into a binary holder of `capacity` bytes, its CLOB into a type 4 string of
  // 120 characters and, once more, into an integer.
  const auto read_row = [&](std::vector<std::uint8_t>& b_out, std::int32_t capacity, std::array<char, 120>& c_out,
                            std::int32_t& number) {
    decom3().assembled_input_length = 0;
    auto k = value_of_entry(query, false, 1);
    std::int32_t key = 0;
    EXPECT_EQ(convert_value(query, k, 2, &key, host_var::int32, 4), 0);
    auto b = value_of_entry(query, false, 2);
    EXPECT_EQ(convert_value(query, b, 2, b_out.data(), host_var::binary, capacity), 0);
    auto c = value_of_entry(query, false, 3);
    EXPECT_EQ(convert_value(query, c, 2, c_out.data(), host_var::chars_any, 120), 0);
    decom3().assembled_input_length = c[value_desc::offset];
    EXPECT_EQ(convert_value(query, c, 2, &number, host_var::int32, 4), 0);
    return key;
  };
  std::vector<std::uint8_t> b_out = holder(big + 10);
  std::array<char, 120> c_out{};
  std::int32_t number = 0;
  ASSERT_EQ(fetch(query), 0);
  RequestCounter::codes.clear();
  EXPECT_EQ(read_row(b_out, big + 10, c_out, number), 1);
  EXPECT_EQ(RequestCounter::count(116), 3 + 1 + 1) << "three BLOB pieces, the CLOB twice";
  std::int32_t st = 0;
  std::int32_t length = 0;
  debingetlength1_c(&st, &length, b_out.data(), 0);
  EXPECT_EQ(length, big);
  EXPECT_TRUE(std::equal(blob.begin() + holder_header_bytes, blob.end(), b_out.begin() + holder_header_bytes));
  EXPECT_EQ(std::string(c_out.data(), 100), clob);
  EXPECT_EQ(std::string(c_out.data() + 100, 20), std::string(20, ' '));
  EXPECT_EQ(number, 42);

  // Five bytes from ten hexadecimal digits, of which three fit the holder.
  ASSERT_EQ(fetch(query), 0);
  std::vector<std::uint8_t> small = holder(3);
  EXPECT_EQ(read_row(small, 3, c_out, number), 2);
  debingetlength1_c(&st, &length, small.data(), 0);
  EXPECT_EQ(length, 5) << "the full length";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(small.data()) + holder_header_bytes, 3), "\x0A\x0B\x0C");
  EXPECT_EQ(fetch(query), 100);
  EXPECT_EQ(close(query), 0);
}

// A program's BLOB and CLOB host variables: the INSERT's EXECUTE USING puts them in pieces
// and a cursor's FETCH INTO reads them back, both through the statement entry, each LOB
// found by its place among the statement's values.
TEST_F(HliStatementsInProcess, LobHostVariablesThroughTheStatementEntry) {
  constexpr std::int32_t program_blob = 30;
  constexpr std::int32_t program_clob = 40;
  std::array<std::int32_t, 4> create{};
  ASSERT_EQ(run_text(8, create, "CREATE TABLE lobhv (k INTEGER NOT NULL PRIMARY KEY, c CLOB(2000), "
                                "b BLOB(200000))"),
            0);
  std::array<std::int32_t, 4> insert{};
  ASSERT_EQ(run_text(1, insert, "INSERT INTO lobhv (k, c, b) VALUES (?, ?, ?)"), 0);

  constexpr std::int32_t blob_bytes = 70000;  // two pieces
  std::int32_t k = 0;
  std::vector<std::uint8_t> blob = holder(blob_bytes);
  std::vector<std::uint8_t> clob = holder(1500);
  ProgramStatement execute;
  execute.operand(7, program_integer, 4, &k)
      .operand(7, program_clob, 1500, clob.data())
      .operand(7, program_blob, blob_bytes, blob.data());
  const auto clob_text = [](std::int32_t row) {
    std::string t = "row " + std::to_string(row) + " ";
    while (t.size() < 1500) t += static_cast<char>('a' + t.size() % 26);
    return t;
  };
  for (k = 1; k <= 2; ++k) {
    for (std::int32_t i = 0; i < blob_bytes; ++i) {
      blob[static_cast<std::size_t>(holder_header_bytes + i)] = static_cast<std::uint8_t>(i * 7 + k);
    }
    const std::string t = clob_text(k);
    std::copy(t.begin(), t.end(), clob.begin() + holder_header_bytes);
    ASSERT_EQ(execute.run(6, insert), 0) << k;
  }

  std::array<std::int32_t, 4> query{};
  ASSERT_EQ(run_text(1, query, "SELECT k, c, b FROM lobhv WHERE k >= ? ORDER BY k"), 0);
  std::int32_t from = 1;
  ProgramStatement opening;
  opening.operand(7, program_integer, 4, &from);
  ASSERT_EQ(opening.run(14, query), 0);
  std::int32_t got_k = 0;
  std::vector<std::uint8_t> got_blob = holder(blob_bytes);
  std::vector<std::uint8_t> got_clob = holder(1500);
  std::int16_t blob_indicator = 5;
  ProgramStatement fetching;
  fetching.operand(53, program_integer, 4, &got_k)
      .operand(53, program_clob, 1500, got_clob.data())
      .operand(53, program_blob, blob_bytes, got_blob.data())
      .operand(8, program_short, 2, &blob_indicator);
  for (std::int32_t row = 1; row <= 2; ++row) {
    ASSERT_EQ(fetching.run(100, query), 0) << row;
    EXPECT_EQ(got_k, row);
    std::int32_t st = 0;
    std::int32_t length = 0;
    debingetlength1_c(&st, &length, got_blob.data(), 0);
    EXPECT_EQ(length, blob_bytes);
    bool same = true;
    for (std::int32_t i = 0; i < blob_bytes && same; ++i) {
      same = got_blob[static_cast<std::size_t>(holder_header_bytes + i)] == static_cast<std::uint8_t>(i * 7 + row);
    }
    EXPECT_TRUE(same) << "the BLOB of row " << row;
    EXPECT_EQ(blob_indicator, 0);
    debingetlength1_c(&st, &length, got_clob.data(), 0);
    EXPECT_EQ(length, 1500);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got_clob.data()) + holder_header_bytes, 1500), clob_text(row));
  }
  EXPECT_EQ(fetching.run(100, query), 100);
  ProgramStatement closing;
  EXPECT_EQ(closing.run(101, query), 0);
}

// One dbapi4 call with a statement text.
struct StatementCall {
  std::array<std::int32_t, 5> control{};
  std::array<char, 5> state{};
  std::array<std::int32_t, 4> area{};
  std::vector<std::int32_t> params{0};
  std::vector<void*> addresses;
  std::string text;
  std::string cursor_name;

  StatementCall(std::int32_t code, std::int32_t statement, std::string_view statement_text, std::int32_t cursor = 0,
                std::string_view name = {})
      : text(statement_text), cursor_name(name) {
    control = {code, 0, 0, 1, 0};
    area = {statement, 0, cursor, 0};
    params = {0};
    if (!text.empty()) {
      params[0]++;
      params.insert(params.end(), {6, 1, static_cast<std::int32_t>(text.size()), 0});
      addresses.push_back(text.data());
    }
    if (!cursor_name.empty()) {
      params[0]++;
      params.insert(params.end(), {5, 1, static_cast<std::int32_t>(cursor_name.size()), 0});
      addresses.push_back(cursor_name.data());
    }
  }
  std::int32_t run() {
    dbapi4(control.data(), state.data(), area.data(), params.data(), addresses.data());
    return control[1];
  }
};

// Positioned DELETE and UPDATE of a precompiled program on the cursor it declared: the
// DELETE leaves the cursor off its row until the next FETCH, and the same UPDATE compiled
// again for the same cursor sends no compile.
TEST_F(HliStatementsInProcess, StaticPositionedStatementsChangeTheCursorsRow) {
  {
    const InterfaceEntry entry;
    ASSERT_EQ(prepare_and_run("CREATE TABLE posd (a INTEGER NOT NULL PRIMARY KEY, b VARCHAR(20))"), 0);
    for (std::string_view text : {"INSERT INTO posd VALUES (1, 'one')", "INSERT INTO posd VALUES (2, 'two')",
                                  "INSERT INTO posd VALUES (3, 'three')"}) {
      ASSERT_EQ(prepare_and_run(text), 0) << text;
    }
  }
  StatementCall opening(11, 0, "SELECT a, b FROM posd FOR UPDATE", 0, "C1");
  ASSERT_EQ(opening.run(), 0);
  const std::int32_t cursor = opening.area[0];
  const auto fetch_row = [cursor] {
    const InterfaceEntry entry;
    const std::int32_t status = fetch(cursor);
    return status == 0 ? current_row(cursor).a : -status;
  };
  const std::int32_t deleted = fetch_row();
  ASSERT_GT(deleted, 0);

  StatementCall deleting(30, 0, "DELETE FROM posd WHERE CURRENT OF C1", cursor);
  ASSERT_EQ(deleting.run(), 0);
  EXPECT_EQ(interface_record()[iface::row_count], 1);
  StatementCall again(30, deleting.area[0], "DELETE FROM posd WHERE CURRENT OF C1", cursor);
  EXPECT_EQ(again.run(), -14042) << "no row under the cursor before the next FETCH";

  const std::int32_t updated = fetch_row();
  ASSERT_GT(updated, 0);
  StatementCall updating(29, 0, "UPDATE posd SET b = 'changed' WHERE CURRENT OF C1", cursor);
  ASSERT_EQ(updating.run(), 0);
  RequestCounter::codes.clear();
  StatementCall repeated(29, updating.area[0], "UPDATE posd SET b = 'changed' WHERE CURRENT OF C1", cursor);
  EXPECT_EQ(repeated.run(), 0);
  EXPECT_EQ(RequestCounter::count(118), 0) << "compiled once for this cursor";

  StatementCall closing(26, cursor, "");
  EXPECT_EQ(closing.run(), 0);
  const InterfaceEntry entry;
  std::int32_t check = 0;
  ASSERT_EQ(prepare(check, "SELECT a, b FROM posd ORDER BY a"), 0);
  ASSERT_EQ(open(check, 0), 0);
  std::vector<std::int32_t> left;
  while (fetch(check) == 0) {
    const Row row = current_row(check);
    left.push_back(row.a);
    EXPECT_EQ(row.b == "changed", row.a == updated) << row.a;
  }
  EXPECT_EQ(left.size(), 2u);
  EXPECT_EQ(std::ranges::find(left, deleted), left.end());
  EXPECT_EQ(close(check), 0);
}

// A positioned UPDATE through an ordered cursor is refused as read-only, and its message names
// the table.
TEST_F(HliStatementsInProcess, APositionedUpdateThroughAnOrderedCursorNamesItsTable) {
  {
    const InterfaceEntry entry;
    ASSERT_EQ(prepare_and_run("CREATE TABLE posro (a INTEGER NOT NULL PRIMARY KEY, b VARCHAR(20))"), 0);
    ASSERT_EQ(prepare_and_run("INSERT INTO posro VALUES (1, 'one')"), 0);
  }
  StatementCall opening(11, 0, "SELECT a, b FROM posro ORDER BY b", 0, "C2");
  ASSERT_EQ(opening.run(), 0);
  const std::int32_t cursor = opening.area[0];
  {
    const InterfaceEntry entry;
    ASSERT_EQ(fetch(cursor), 0);
  }
  StatementCall updating(29, 0, "UPDATE posro SET b = 'changed' WHERE CURRENT OF C2", cursor);
  EXPECT_EQ(updating.run(), -14404);
  std::string text;
  for (const RetrievedLine& l : last_error_lines()) text += l.text;
  EXPECT_NE(text.find("POSRO because"), std::string::npos) << text;
  StatementCall closing(26, cursor, "");
  EXPECT_EQ(closing.run(), 0);
}

// DEALLOCATE PREPARE refuses a cursor that is open, and releases a closed one with the named
// positioned statement prepared on it.
TEST_F(HliStatementsInProcess, DeallocatePrepareOfACursor) {
  const InterfaceEntry entry;
  ASSERT_EQ(prepare_and_run("CREATE TABLE rel (a INTEGER NOT NULL PRIMARY KEY, b VARCHAR(20))"), 0);
  ASSERT_EQ(prepare_and_run("INSERT INTO rel VALUES (1, 'one')"), 0);
  std::int32_t query = 0;
  ASSERT_EQ(prepare(query, "SELECT a, b FROM rel FOR UPDATE"), 0);
  std::string cursor_name = "RELCUR";
  cursor_name.resize(128, ' ');
  Operation opening(13, query);
  opening.params = {1, 5, 1, static_cast<std::int32_t>(cursor_name.size()), 0};
  opening.addresses = {cursor_name.data()};
  deopn3_c(opening.control.data(), 0, opening.area.data(), opening.params.data(), opening.addresses.data());
  ASSERT_EQ(opening.control[1], 0);
  ASSERT_EQ(fetch(query), 0);

  std::string text = "UPDATE rel SET b = 'x' WHERE CURRENT OF RELCUR";
  std::string statement_name = "RELUPD";
  Operation preparing(1, 0);
  preparing.params = {2, 6, 1, static_cast<std::int32_t>(text.size()), 0, 42, 1,
                      static_cast<std::int32_t>(statement_name.size()), 0};
  preparing.addresses = {text.data(), statement_name.data()};
  deprp3_c(preparing.control.data(), 0, preparing.area.data(), preparing.params.data(), preparing.addresses.data());
  ASSERT_EQ(preparing.control[1], 0);
  const std::int32_t update = preparing.area[0];
  ASSERT_NE(find_statement(update), 0);

  std::array<std::int32_t, 5> control{77, 0, 0, 1, 0};
  std::array<std::int32_t, 4> area{query, 0, 0, 0};
  const std::array<std::int32_t, 1> none{0};
  dedps3(control.data(), area.data(), none.data(), nullptr);
  EXPECT_EQ(control[1], -14601);
  EXPECT_EQ(close(query), 0);
  dedps3(control.data(), area.data(), none.data(), nullptr);
  EXPECT_EQ(control[1], 0);
  EXPECT_EQ(find_statement(query), 0);
  EXPECT_EQ(find_statement(update), 0) << "the positioned statement went with its cursor";
  dedps3(control.data(), area.data(), none.data(), nullptr);
  EXPECT_EQ(control[1], -14631);
}

// A prepared ENTER takes the ident and password from the host variables of its EXECUTE: a
// wrong password is refused and leaves the session's ident as it was; the right one makes the
// entered ident current until LEAVE; an EXECUTE without the values enters nobody.
TEST_F(HliStatementsInProcess, PreparedEnterTakesItsOperandsFromHostVariables) {
  std::array<std::int32_t, 4> create{};
  ASSERT_EQ(run_text(8, create, "CREATE IDENT EVE AS USER USING 'apple'"), 0);
  std::array<std::int32_t, 4> enter{};
  ASSERT_EQ(run_text(1, enter, "ENTER ? USING ?"), 0);
  const std::int32_t own = current_context_record()[ident::server_context];

  std::array<char, 8> who{"EVE"};
  std::array<char, 8> password{"pear"};
  ProgramStatement execute;
  execute.operand(7, program_c_string, 7, who.data()).operand(7, program_c_string, 7, password.data());
  EXPECT_EQ(execute.run(6, enter), 90) << "the engine refuses the wrong password";
  EXPECT_EQ(current_context_record()[ident::server_context], own);

  std::memcpy(password.data(), "apple", 6);
  ASSERT_EQ(execute.run(6, enter), 0);
  EXPECT_NE(current_context_record()[ident::server_context], own);
  const std::span<const std::uint8_t> common(reinterpret_cast<const std::uint8_t*>(&decom3()), sizeof(Decom3));
  // The CREATE IDENT text may still sit in the statement store; the values' area must not.
  const std::span<const std::uint8_t> area(reinterpret_cast<const std::uint8_t*>(parameter_area()),
                                           static_cast<std::size_t>(4 * decom3().parameter_area_capacity));
  const std::string_view clear = "apple";
  for (const auto& where : {common, area}) {
    EXPECT_TRUE(std::ranges::search(where, clear, {}, {}, [](char c) { return static_cast<std::uint8_t>(c); }).empty())
        << "the password stays nowhere";
  }
  std::array<std::int32_t, 4> leave{};
  ASSERT_EQ(run_text(8, leave, "LEAVE"), 0);
  EXPECT_EQ(current_context_record()[ident::server_context], own);

  ProgramStatement without;
  EXPECT_EQ(without.run(6, enter), -14331) << "no values to enter with";
  EXPECT_EQ(current_context_record()[ident::server_context], own);
}

// The first column of every row of a table, in key order.
std::vector<std::int32_t> keys_in(std::string_view table) {
  const InterfaceEntry entry;
  std::vector<std::int32_t> keys;
  std::int32_t query = 0;
  EXPECT_EQ(prepare(query, "SELECT a, b FROM " + std::string(table) + " ORDER BY a"), 0);
  EXPECT_EQ(open(query, 0), 0);
  for (int guard = 0; guard < 100 && fetch(query) == 0; ++guard) keys.push_back(current_row(query).a);
  EXPECT_EQ(close(query), 0);
  return keys;
}

// A text of several data changes runs all of them in one request, and its row count is the
// rows they changed together; a text prepared once runs all of them at each EXECUTE.
TEST_F(HliStatementsInProcess, EveryStatementOfATextOfSeveralRuns) {
  std::array<char, 5> state{};
  ASSERT_EQ(run_through_entry("CREATE TABLE several (a INTEGER NOT NULL PRIMARY KEY, b VARCHAR(20))", state), 0);
  const struct {
    std::string_view text;
    std::int32_t code;
    std::int32_t rows;
    std::vector<std::int32_t> keys;
  } cases[] = {
      {"INSERT INTO several VALUES (1, 'one'); INSERT INTO several VALUES (2, 'two')", 0, 2, {1, 2}},
      {"INSERT INTO several VALUES (3, 'three'); UPDATE several SET b = 'x' WHERE a < 3; "
       "DELETE FROM several WHERE a = 1",
       0, 4, {2, 3}},
      {"UPDATE several SET b = 'y' WHERE a = 99; UPDATE several SET b = 'z' WHERE a = 98", 100, 0, {2, 3}},
  };
  for (const auto& c : cases) {
    RequestCounter::codes.clear();
    EXPECT_EQ(run_through_entry(std::string(c.text), state), c.code) << c.text;
    EXPECT_EQ(interface_record()[iface::row_count], c.rows) << c.text;
    EXPECT_EQ(RequestCounter::count(73), 1) << c.text;
    EXPECT_EQ(RequestCounter::count(37), 0) << c.text;
    EXPECT_EQ(keys_in("several"), c.keys) << c.text;
  }
  {
    const InterfaceEntry entry;
    std::int32_t twice = 0;
    ASSERT_EQ(prepare(twice, "INSERT INTO several VALUES (4, 'four'); UPDATE several SET b = 'w' WHERE a > 1"), 0);
    EXPECT_EQ(execute(twice), 0);
    EXPECT_EQ(interface_record()[iface::row_count], 4);
    EXPECT_EQ(execute(twice), -10101) << "the second run meets the first's row";
  }
  EXPECT_EQ(keys_in("several"), (std::vector<std::int32_t>{2, 3, 4}));
}

// A statement that fails ends its text with its own error: the statements after it do not
// run, and what the statements before it changed is undone.
TEST_F(HliStatementsInProcess, AFailingStatementEndsItsText) {
  std::array<char, 5> state{};
  ASSERT_EQ(run_through_entry("CREATE TABLE stops (a INTEGER NOT NULL PRIMARY KEY, b VARCHAR(20))", state), 0);
  ASSERT_EQ(run_through_entry("INSERT INTO stops VALUES (1, 'one')", state), 0);
  for (const std::string_view text :
       {"INSERT INTO stops VALUES (5, 'five'); INSERT INTO stops VALUES (1, 'again'); INSERT INTO stops VALUES (6, 'six')",
        "INSERT INTO stops VALUES (1, 'again'); INSERT INTO stops VALUES (7, 'seven')"}) {
    EXPECT_EQ(run_through_entry(std::string(text), state), -10101) << text;
    const FirstCondition c = first_condition();
    EXPECT_EQ(c.native, -10101) << text;
    EXPECT_NE(c.message.find("PRIMARY KEY constraint violation"), std::string::npos) << c.message;
    EXPECT_EQ(keys_in("stops"), (std::vector<std::int32_t>{1})) << text;
  }
  ASSERT_EQ(run_through_entry("INSERT INTO stops VALUES (2, 'two'); INSERT INTO stops VALUES (3, 'three')", state), 0);
  EXPECT_EQ(keys_in("stops"), (std::vector<std::int32_t>{1, 2, 3})) << "the session goes on";
}

// A text of several statements that the interface cannot run as one batch of data changes
// (queries, whose rows after the first query's could not be fetched, or input values after
// the first statement's) is refused before anything runs, and leaves no statement behind.
TEST_F(HliStatementsInProcess, TextsOfSeveralStatementsThatCannotRunWholeAreRefused) {
  std::array<char, 5> state{};
  ASSERT_EQ(run_through_entry("CREATE TABLE refused (a INTEGER NOT NULL PRIMARY KEY, b VARCHAR(20))", state), 0);
  ASSERT_EQ(run_through_entry("INSERT INTO refused VALUES (1, 'one')", state), 0);
  for (const std::string_view text : {
           "SELECT a, b FROM refused; SELECT b, a FROM refused",
           "INSERT INTO refused VALUES (2, 'two'); SELECT a, b FROM refused",
           "SELECT a, b FROM refused; INSERT INTO refused VALUES (3, 'three')",
           "INSERT INTO refused VALUES (4, 'four'); INSERT INTO refused VALUES (?, 'five')",
       }) {
    EXPECT_EQ(run_through_entry(std::string(text), state), -12108) << text;
    const std::string message = first_condition().message;
    EXPECT_NE(message.find("Multiple statements not allowed"), std::string::npos) << text << ": " << message;
    {
      const InterfaceEntry entry;
      std::int32_t statement = 0;
      EXPECT_EQ(prepare(statement, text), -12108) << text;
      EXPECT_EQ(find_statement(statement), 0) << text;
    }
    EXPECT_EQ(keys_in("refused"), (std::vector<std::int32_t>{1})) << text;
  }
}

// A dynamic SCROLL cursor fetched with the orientations a program's FETCH passes: NEXT names
// none, PRIOR is RELATIVE -1, FIRST ABSOLUTE 1 and LAST ABSOLUTE -1. A fetch past the last row
// leaves the cursor after it, one before the first row before it.
class HliScrollCursor : public HliStatementsInProcess {
 protected:
  // OPEN of the prepared statement as a SCROLL cursor, or as a forward-only one, maybe WITH HOLD.
  static std::int32_t open_scroll(std::int32_t statement, bool hold = false, bool scroll = true) {
    Operation op(hold ? 91 : 13, statement);
    op.params = {0};
    for (const auto& [kind, wanted] : {std::pair{scroll_kind, scroll}, std::pair{hold_kind, hold}}) {
      if (!wanted) continue;
      ++op.params[0];
      op.params.insert(op.params.end(), {kind, 0, 0, 0});
    }
    deopn3_c(op.control.data(), hold ? 2 : 0, op.area.data(), op.params.data(), op.addresses.data());
    return op.control[1];
  }
  // A table of the keys 1 to 150, committed.
  static void held_table(const std::string& name) {
    const InterfaceEntry entry;
    ASSERT_EQ(prepare_and_run("CREATE TABLE " + name + " (a INTEGER NOT NULL PRIMARY KEY, b VARCHAR(20))"),
              0);
    for (std::int32_t k = 1; k <= 150; ++k) {
      ASSERT_EQ(prepare_and_run("INSERT INTO " + name + " VALUES (" + std::to_string(k) + ", 'r')"), 0) << k;
    }
    std::int32_t status = 0;
    deetr4(&status);
    ASSERT_EQ(status, 0);
  }
  // The first column of the row the fetch took, "-" when it found none, else its status.
  static std::string fetched(std::int32_t statement, std::string_view orientation) {
    Operation op(21, statement);
    const auto number = [&] { return std::stoi(std::string(orientation.substr(orientation.find(' ') + 1))); };
    if (orientation == "PRIOR") op.params = {1, relative_kind, 0, -1, 0};
    if (orientation == "FIRST") op.params = {1, absolute_kind, 0, 1, 0};
    if (orientation == "LAST") op.params = {1, absolute_kind, 0, -1, 0};
    if (orientation.starts_with("ABSOLUTE")) op.params = {1, absolute_kind, 0, number(), 0};
    if (orientation.starts_with("RELATIVE")) op.params = {1, relative_kind, 0, number(), 0};
    defnr3(op.control.data(), op.area.data(), op.params.data(), op.addresses.data());
    const std::int32_t status = op.control[1];
    if (status == 0) return std::to_string(current_row(statement).a);
    return status == 100 ? "-" : "failed " + std::to_string(status);
  }
  // What each fetch takes from `rows`.
  static std::vector<std::string> positions(const std::vector<std::int32_t>& rows,
                                            const std::vector<std::string_view>& orientations) {
    const auto n = static_cast<std::int32_t>(rows.size());
    std::int32_t current = 0;
    std::vector<std::string> out;
    for (const std::string_view o : orientations) {
      const std::int32_t k =
          o.find(' ') == std::string_view::npos ? 0 : std::stoi(std::string(o.substr(o.find(' ') + 1)));
      std::int32_t r = current + k;
      if (o == "NEXT") r = current + 1;
      if (o == "PRIOR") r = current - 1;
      if (o == "FIRST") r = 1;
      if (o == "LAST") r = n;
      if (o.starts_with("ABSOLUTE")) r = k >= 0 ? k : n + k + 1;
      current = std::clamp(r, 0, n + 1);
      out.push_back(r < 1 || r > n ? "-" : std::to_string(rows[static_cast<std::size_t>(r - 1)]));
    }
    return out;
  }

  static constexpr std::int32_t absolute_kind = 35;
  static constexpr std::int32_t relative_kind = 36;
  static constexpr std::int32_t scroll_kind = 37;
  static constexpr std::int32_t hold_kind = 45;
};

// Over key orders either way, a key range, an index order, UNIONs and an empty result, of more
// rows than one fetch request brings, each fetch takes the row its orientation names, past
// either end and back. A row number counted from the end (LAST, ABSOLUTE -n) before the row
// count was known once went out without its number, so that the engine took the row number of
// the fetch before, or none.
TEST_F(HliScrollCursor, EachFetchTakesTheRowItsOrientationNames) {
  {
    const InterfaceEntry entry;
    ASSERT_EQ(prepare_and_run("CREATE TABLE sc (a INTEGER NOT NULL PRIMARY KEY, b VARCHAR(20), g INTEGER)"),
              0);
    ASSERT_EQ(prepare_and_run("CREATE INDEX scg ON sc (g)"), 0);
    ASSERT_EQ(prepare_and_run("CREATE TABLE sc2 (a INTEGER, b VARCHAR(20))"), 0);
    // g runs through 1..250 in another order than a.
    for (std::int32_t k = 1; k <= 250; ++k) {
      const std::string row = std::to_string(k) + ", 'r', " + std::to_string(k * 37 % 251);
      ASSERT_EQ(prepare_and_run("INSERT INTO sc VALUES (" + row + ")"), 0) << k;
    }
    for (const std::string_view row : {"2, 'r'", "300, 'r'", "301, 'r'", "3, 'r'"}) {
      ASSERT_EQ(prepare_and_run("INSERT INTO sc2 VALUES (" + std::string(row) + ")"), 0) << row;
    }
  }
  const auto keys = [](std::int32_t from, std::int32_t to) {
    std::vector<std::int32_t> out;
    for (std::int32_t k = from; k != to; k += from < to ? 1 : -1) out.push_back(k);
    out.push_back(to);
    return out;
  };
  std::vector<std::int32_t> united = {301, 300};
  std::ranges::copy(keys(250, 201), std::back_inserter(united));
  united.insert(united.end(), {3, 2});
  const std::vector<std::pair<std::string_view, std::vector<std::int32_t>>> queries = {
      {"SELECT a, b FROM sc ORDER BY a", keys(1, 250)},
      {"SELECT a, b FROM sc ORDER BY a DESC", keys(250, 1)},
      {"SELECT a + 0, b FROM sc ORDER BY 1 DESC", keys(250, 1)},
      {"SELECT a, b FROM sc WHERE a BETWEEN 3 AND 7 ORDER BY a", keys(3, 7)},
      {"SELECT a, b FROM sc WHERE a BETWEEN 3 AND 7 ORDER BY a DESC", keys(7, 3)},
      {"SELECT g, b FROM sc WHERE g > 0 ORDER BY g", keys(1, 250)},
      {"SELECT g, b FROM sc WHERE g > 10 ORDER BY g DESC", keys(250, 11)},
      {"SELECT a, b FROM sc WHERE a < 5 UNION SELECT a, b FROM sc2 ORDER BY 1", {1, 2, 3, 4, 300, 301}},
      {"SELECT a, b FROM sc WHERE a > 200 UNION ALL SELECT a, b FROM sc2 ORDER BY 1 DESC", united},
      {"SELECT a, b FROM sc WHERE a > 1000 ORDER BY a", {}},
  };
  const std::vector<std::vector<std::string_view>> sequences = {
      {"NEXT", "NEXT", "PRIOR", "PRIOR", "NEXT", "LAST", "NEXT", "PRIOR"},
      {"LAST", "PRIOR", "FIRST", "PRIOR", "NEXT", "ABSOLUTE 3", "RELATIVE -1", "RELATIVE 0"},
      {"ABSOLUTE -1", "ABSOLUTE -2", "ABSOLUTE 0", "NEXT", "ABSOLUTE 999", "PRIOR", "ABSOLUTE -999", "NEXT"},
      {"RELATIVE 2", "RELATIVE 0", "RELATIVE -1", "RELATIVE 3", "RELATIVE 500", "RELATIVE -1", "RELATIVE 1"},
      {"FIRST", "ABSOLUTE 1", "NEXT", "LAST", "LAST", "ABSOLUTE -5", "LAST", "NEXT", "NEXT", "PRIOR"},
      {"ABSOLUTE 150", "NEXT", "ABSOLUTE 101", "PRIOR", "PRIOR", "ABSOLUTE 201", "RELATIVE -100",
       "ABSOLUTE 250", "NEXT", "PRIOR"},
      {"NEXT", "ABSOLUTE 120", "ABSOLUTE 3", "ABSOLUTE -1", "LAST", "ABSOLUTE 2", "RELATIVE 105", "PRIOR"},
  };
  for (const auto& [query, rows] : queries) {
    for (const std::vector<std::string_view>& orientations : sequences) {
      SCOPED_TRACE(::testing::Message() << query << " :: " << ::testing::PrintToString(orientations));
      const InterfaceEntry entry;
      std::int32_t statement = 0;
      ASSERT_EQ(prepare(statement, query), 0);
      ASSERT_EQ(open_scroll(statement), 0);
      std::vector<std::string> taken;
      for (const std::string_view o : orientations) taken.push_back(fetched(statement, o));
      EXPECT_EQ(taken, positions(rows, orientations));
      EXPECT_EQ(close(statement), 0);
    }
  }
}

// A SCROLL cursor opened WITH HOLD keeps its rows and its place over a COMMIT. Opening a
// prepared statement as a SCROLL cursor compiles it again, as a new statement on the engine;
// the cursor's holdability was once set only on the statement released before, so that the
// COMMIT closed the cursor and the next fetch failed (-14601) and lost it.
TEST_F(HliScrollCursor, AHeldScrollCursorKeepsItsRowsOverACommit) {
  ASSERT_NO_FATAL_FAILURE(held_table("held"));
  const InterfaceEntry entry;
  std::int32_t statement = 0;
  ASSERT_EQ(prepare(statement, "SELECT a, b FROM held ORDER BY a DESC"), 0);
  ASSERT_EQ(open_scroll(statement, true), 0);
  const std::vector<std::string_view> before = {"ABSOLUTE 100", "NEXT"};
  const std::vector<std::string_view> after = {"PRIOR", "LAST",         "ABSOLUTE -3", "RELATIVE -140",
                                               "NEXT",  "ABSOLUTE 151", "PRIOR"};
  std::vector<std::string> taken;
  for (const std::string_view o : before) taken.push_back(fetched(statement, o));
  std::int32_t status = 0;
  deetr4(&status);
  ASSERT_EQ(status, 0);
  for (const std::string_view o : after) taken.push_back(fetched(statement, o));
  std::vector<std::string_view> orientations = before;
  orientations.insert(orientations.end(), after.begin(), after.end());
  std::vector<std::int32_t> rows;
  for (std::int32_t k = 150; k >= 1; --k) rows.push_back(k);
  EXPECT_EQ(taken, positions(rows, orientations));
  EXPECT_EQ(close(statement), 0);
}

// A cursor opened and closed opens again with or without hold, forward-only or SCROLL, also
// after a COMMIT and more than once; held, it keeps its place over a COMMIT. A cursor closed
// without hold stays open on the engine until it runs again, and the engine changes the
// holdability of a closed statement only: an OPEN WITH HOLD after such a CLOSE once failed
// (-14601, "Invalid cursor state").
TEST_F(HliScrollCursor, ACursorClosedOpensAgainWithOrWithoutHold) {
  ASSERT_NO_FATAL_FAILURE(held_table("reheld"));
  struct Case {
    std::string_view name;
    std::vector<bool> holds;  // one OPEN ... CLOSE each
    bool commit_after_close;
    bool first_to_its_end = false;
  };
  const std::vector<Case> cases = {
      {"plain, then held", {false, true}, false},
      {"plain, then held twice", {false, true, true}, false},
      {"plain, COMMIT, then held", {false, true}, true},
      {"held, then plain, then held", {true, false, true}, false},
      {"plain twice", {false, false}, false},
      {"plain to its end, then held", {false, true}, false, true},
  };
  for (const bool scroll : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(scroll ? "SCROLL, " : "forward-only, ") + std::string(c.name));
      const InterfaceEntry entry;
      std::int32_t statement = 0;
      ASSERT_EQ(prepare(statement, "SELECT a, b FROM reheld ORDER BY a DESC"), 0);
      for (std::size_t round = 0; round < c.holds.size(); ++round) {
        const bool hold = c.holds[round];
        ASSERT_EQ(open_scroll(statement, hold, scroll), 0);
        EXPECT_EQ(fetched(statement, "NEXT"), "150");
        if (hold) {
          std::int32_t status = 0;
          deetr4(&status);
          ASSERT_EQ(status, 0);
        }
        EXPECT_EQ(fetched(statement, "NEXT"), "149");
        if (c.first_to_its_end && round == 0) {
          std::int32_t rows = 2;
          while (fetched(statement, "NEXT") != "-" && rows <= 150) ++rows;
          EXPECT_EQ(rows, 150);
        }
        ASSERT_EQ(close(statement), 0);
        if (c.commit_after_close) {
          std::int32_t status = 0;
          deetr4(&status);
          ASSERT_EQ(status, 0);
        }
      }
    }
  }
}

// A statement prepared before its table changed, used after the transaction ended.
class HliStatementAfterDefinition : public HliStatementsInProcess {
 protected:
  // EXECUTE IMMEDIATE of a definition in a transaction of its own.
  static void define(const std::string& text) {
    std::array<std::int32_t, 4> area{};
    ASSERT_EQ(run_text(8, area, "COMMIT"), 0);
    ASSERT_EQ(run_text(8, area, text), 0) << text;
    ASSERT_EQ(run_text(8, area, "COMMIT"), 0);
  }
  // The next row of a cursor, each column as text ("NULL" for a null), or the fetch's status.
  static std::string next_row(std::array<std::int32_t, 4>& area, std::int32_t columns) {
    std::vector<std::array<char, 41>> texts(static_cast<std::size_t>(columns));
    std::vector<std::int16_t> indicators(static_cast<std::size_t>(columns));
    ProgramStatement fetching;
    for (std::size_t c = 0; c < texts.size(); ++c) {
      fetching.operand(53, program_c_string, 40, texts[c].data())
          .operand(8, program_short, 2, &indicators[c]);
    }
    if (const std::int32_t status = fetching.run(100, area); status != 0) return std::to_string(status);
    std::string row;
    for (std::size_t c = 0; c < texts.size(); ++c) {
      row += (c == 0 ? "" : "|") + (indicators[c] < 0 ? std::string("NULL") : std::string(texts[c].data()));
    }
    return row;
  }
  // DESCRIBE OUTPUT (code 3) or INPUT (4) into an SQLDA: the entries' SQL types, or the status.
  static std::vector<std::int32_t> described(std::array<std::int32_t, 4>& area, std::int32_t code) {
    ProgramSqlda sqlda(8);
    ProgramStatement describe;
    describe.operand(19, -902, 0, sqlda.bytes.data());
    if (const std::int32_t status = describe.run(code, area); status != 0) return {status};
    std::vector<std::int32_t> types;
    for (std::int32_t c = 0; c < sqlda.head()->sqld && c < 8; ++c) types.push_back(sqlda.var(c).sqltype);
    return types;
  }
};

// A statement prepared on a table that is then dropped and created again with other column
// types is compiled again when it is next used after its transaction ended: EXECUTE USING
// and OPEN USING assemble their values for the types of the new compile and DESCRIBE shows
// them. The values were once assembled for the compile before, and the engine read them
// with the new one: an internal error (-19085, -19063) or a refusal of a value that fits.
TEST_F(HliStatementAfterDefinition, ValuesTakeTheTypesOfTheNewCompile) {
  const struct {
    std::string_view before;
    std::string_view after;
    std::int32_t inserted;  // the status of EXECUTE USING a = '12', b = 34
    std::string_view row;   // the row OPEN USING b = 34 finds
  } cases[] = {
      {"a INTEGER, b INTEGER", "a BIGINT, b INTEGER", 0, "12|34"},
      {"a INTEGER, b INTEGER", "a SMALLINT, b INTEGER", 0, "12|34"},
      {"a INTEGER, b INTEGER", "a DECIMAL(9,2), b INTEGER", 0, "12.00|34"},
      {"a INTEGER, b INTEGER", "a VARCHAR(10), b SMALLINT", 0, "12|34"},
      {"a VARCHAR(10), b INTEGER", "a CHAR(3), b DECIMAL(5,1)", 0, "12 |34.0"},
      {"a DECIMAL(5,2), b INTEGER", "a DECIMAL(15,4), b BIGINT", 0, "12.0000|34"},
      {"a VARCHAR(10), b INTEGER", "a DATE, b INTEGER", -10329, "100"},
      {"a INTEGER, b INTEGER", "b INTEGER", -12202, "-12202"},
  };
  std::int32_t n = 0;
  for (const auto& c : cases) {
    const std::string table = "re" + std::to_string(++n);
    SCOPED_TRACE(std::string(c.before) + " -> " + std::string(c.after));
    ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE " + table + " (" + std::string(c.before) + ")"));
    std::array<std::int32_t, 4> insert{};
    ASSERT_EQ(run_text(1, insert, "INSERT INTO " + table + " (a, b) VALUES (?, ?)"), 0);
    std::array<std::int32_t, 4> query{};
    ASSERT_EQ(run_text(1, query, "SELECT a, b FROM " + table + " WHERE b = ?"), 0);
    ASSERT_NO_FATAL_FAILURE(define("DROP TABLE " + table));
    ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE " + table + " (" + std::string(c.after) + ")"));

    std::array<char, 11> a{"12"};
    std::int32_t b = 34;
    ProgramStatement execute;
    execute.operand(7, program_c_string, 10, a.data()).operand(7, program_integer, 4, &b);
    EXPECT_EQ(execute.run(6, insert), c.inserted);
    ProgramStatement opening;
    opening.operand(7, program_integer, 4, &b);
    const std::int32_t opened = opening.run(14, query);
    EXPECT_EQ(opened == 0 ? next_row(query, 2) : std::to_string(opened), c.row);
    ProgramStatement closing;
    closing.run(101, query);
  }
}

// DESCRIBE of a statement whose transaction ended describes what its next EXECUTE or OPEN
// runs: SELECT * after ADD COLUMN has the new column, and the statement on a dropped table
// fails as its compile does. It once showed the columns of the compile before, and no
// columns at all after a compile that failed.
TEST_F(HliStatementAfterDefinition, DescribeShowsTheNewCompile) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE star (a INTEGER NOT NULL PRIMARY KEY, b VARCHAR(10))"));
  std::array<std::int32_t, 4> insert{};
  ASSERT_EQ(run_text(8, insert, "INSERT INTO star VALUES (1, 'one')"), 0);
  std::array<std::int32_t, 4> query{};
  ASSERT_EQ(run_text(1, query, "SELECT * FROM star"), 0);
  std::array<std::int32_t, 4> input{};
  ASSERT_EQ(run_text(1, input, "INSERT INTO star (a) VALUES (?)"), 0);
  EXPECT_EQ(described(query, 3), (std::vector<std::int32_t>{496, 457}));

  ASSERT_NO_FATAL_FAILURE(define("ALTER TABLE star ADD COLUMN c SMALLINT DEFAULT 9"));
  EXPECT_EQ(described(query, 3), (std::vector<std::int32_t>{496, 457, 501}));
  ProgramStatement opening;
  ASSERT_EQ(opening.run(13, query), 0);
  EXPECT_EQ(next_row(query, 3), "1|one|9");
  ProgramStatement closing;
  EXPECT_EQ(closing.run(101, query), 0);

  ASSERT_NO_FATAL_FAILURE(define("DROP TABLE star"));
  EXPECT_EQ(described(query, 3), (std::vector<std::int32_t>{-12200}));
  EXPECT_EQ(described(input, 4), (std::vector<std::int32_t>{-12200}));
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE star (x DATE, a VARCHAR(5))"));
  EXPECT_EQ(described(query, 3), (std::vector<std::int32_t>{453, 457}));
  EXPECT_EQ(described(input, 4), (std::vector<std::int32_t>{457}));
}

// An index or table that a statement of the session itself used, and keeps on the engine, is
// dropped: the engine answers that the session's own statement holds it, and the interface
// releases its other statements and runs the DROP again. The statements were once matched to
// the tables they read but never to their indexes, so that a DROP INDEX or DROP TABLE after
// an INSERT, or a DELETE or UPDATE that found no row, on a table with an index was refused
// with -16001, as if another user held the table.
TEST_F(HliStatementAfterDefinition, WhatTheSessionsOwnStatementUsedIsDropped) {
  const struct {
    std::string_view change;
    std::string_view drop;
  } cases[] = {
      {"INSERT INTO lk VALUES (1, 1)", "DROP INDEX lkc"},
      {"DELETE FROM lk WHERE c < 0", "DROP INDEX lkc"},
      {"UPDATE lk SET c = 2 WHERE c < 0", "DROP INDEX lkc"},
      {"INSERT INTO lk VALUES (1, 1)", "DROP TABLE lk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.change) + "; " + std::string(c.drop));
    ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE lk (a INTEGER NOT NULL PRIMARY KEY, c INTEGER)"));
    ASSERT_NO_FATAL_FAILURE(define("CREATE INDEX lkc ON lk (c)"));
    std::array<std::int32_t, 4> change{};
    const std::int32_t changed = run_text(8, change, std::string(c.change));
    EXPECT_TRUE(changed == 0 || changed == 100) << changed;
    std::array<std::int32_t, 4> other{};
    ASSERT_EQ(run_text(8, other, "COMMIT"), 0);
    EXPECT_EQ(run_text(8, other, std::string(c.drop)), 0);
    ASSERT_EQ(run_text(8, other, "COMMIT"), 0);
    if (c.drop != "DROP TABLE lk") {
      ASSERT_NO_FATAL_FAILURE(define("DROP TABLE lk"));
    }
  }
}

}  // namespace
}  // namespace tavik::hli
