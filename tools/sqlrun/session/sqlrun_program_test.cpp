// The sqlrun program as a user runs it, on a database made by sysdbmake: batch runs with
// standard input a pipe, and interactive runs on a pseudo-terminal.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/term/term_test_support.h"

namespace {

namespace fs = std::filesystem;
using tavik::testing::ChildRun;
using tavik::testing::Exchange;

constexpr auto kProgramLimit = std::chrono::seconds(120);

class SqlrunProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root() = fs::temp_directory_path() / ("sqlrun_program_" + std::to_string(::getpid()));
    fs::remove_all(root());
    fs::create_directories(root() / "home");
    std::ofstream(locations()) << "LOCAL:\nDEMO " << (root() / "home").string() << "\n";
    const ChildRun made = tavik::testing::run_on_pipes(
        [] {
          tavik::testing::set_env({{"TAVIK_SQLHOSTS", locations().c_str()}, {"TAVIK_DATABASE", nullptr}});
          std::vector<char*> argv{const_cast<char*>(SYSDBMAKE), const_cast<char*>("-pSecret1"),
                                  const_cast<char*>("DEMO"), nullptr};
          ::execv(SYSDBMAKE, argv.data());
          return std::string("exec failed");
        },
        "", std::chrono::seconds(300));
    ASSERT_EQ(made.exit_code, 0) << made.output;
  }
  static void TearDownTestSuite() { fs::remove_all(root()); }

  static fs::path& root() {
    static fs::path path;
    return path;
  }
  static std::string locations() { return (root() / "sqlhosts").string(); }

  static tavik::testing::Body Program(std::vector<std::string> args) {
    return [args] {
      tavik::testing::set_env({{"TAVIK_SQLHOSTS", locations().c_str()}, {"TAVIK_NOEDIT", nullptr}});
      std::vector<char*> argv{const_cast<char*>(SQLRUN)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(SQLRUN, argv.data());
      return std::string("exec failed");
    };
  }
  static std::vector<std::string> SignOn() { return {"-s", "-uSYSADM", "-pSecret1", "DEMO"}; }

  // A batch run: the script on standard input.
  static ChildRun Batch(const std::string& script, std::vector<std::string> args = SignOn()) {
    return tavik::testing::run_on_pipes(Program(std::move(args)), script, kProgramLimit);
  }

  static std::vector<std::string> Lines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Prompts are shown before the line that follows them.
      while (line.rfind("SQL>", 0) == 0 || line.rfind("SQL&", 0) == 0) line.erase(0, 4);
      lines.push_back(line);
    }
    return lines;
  }
  static bool HasLine(const std::string& output, const std::string& wanted) {
    const std::vector<std::string> lines = Lines(output);
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
  }
  // Rows of the first result after `skip` earlier results, up to the line that counts them.
  static std::vector<std::string> ResultRows(const std::vector<std::string>& lines, int skip) {
    auto at = lines.begin();
    for (int n = 0; n <= skip; ++n) {
      at = std::find_if(at, lines.end(), [](const std::string& l) { return l.rfind("===", 0) == 0; });
      if (at == lines.end()) return {};
      ++at;
    }
    std::vector<std::string> rows;
    for (; at != lines.end() && !at->empty() && at->find(" found") == std::string::npos; ++at)
      rows.push_back(*at);
    return rows;
  }
};

TEST_F(SqlrunProgram, BatchRowCountsAreAlignedAndAOneRowInsertIsSilent) {
  const ChildRun run = Batch(
      "create table counts (id integer primary key, name varchar(20));\n"
      "insert into counts values (1, 'a');\n"
      "insert into counts values (2, 'b');\n"
      "insert into counts select id + 10, name from counts;\n"
      "select id from counts where id > 10;\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(HasLine(run.output, "                  2 rows inserted")) << run.output;
  EXPECT_TRUE(HasLine(run.output, "                  2 rows found")) << run.output;
  EXPECT_EQ(run.output.find("1 row inserted"), std::string::npos) << run.output;
}

TEST_F(SqlrunProgram, ALiteralOf45FractionDigitsKeepsThemAll) {
  const std::string fraction = "0.123456789012345678901234567890123456789012345";
  std::string script = "create table fraction_digits (v numeric(45,45));\n";
  script += "insert into fraction_digits values (" + fraction + ");\n";
  script += "select v from fraction_digits where v = " + fraction + ";\n";
  script += "select " + fraction + " from information_schema.ext_onerow;\n";
  const ChildRun run = Batch(script);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  // The column keeps a place for a sign in front of the zero.
  const std::string listed = " " + fraction;
  EXPECT_EQ(ResultRows(lines, 0), std::vector<std::string>{listed}) << run.output;
  EXPECT_EQ(ResultRows(lines, 1), std::vector<std::string>{listed}) << run.output;
}

TEST_F(SqlrunProgram, BatchEndsWithStatusTwoAfterRollingBackAFailure) {
  ASSERT_EQ(Batch("create table kept (id integer primary key);\n").exit_code, 0);
  const ChildRun failed = Batch(
      "start transaction;\n"
      "insert into kept values (1);\n"
      "select nosuch from kept;\n"
      "insert into kept values (2);\n");
  EXPECT_EQ(failed.exit_code, 2) << failed.output;
  const ChildRun after = Batch("select id from kept;\n");
  EXPECT_TRUE(HasLine(after.output, "                  0 rows found")) << after.output;
}

TEST_F(SqlrunProgram, ALineBreakInAnOpenStringDoesNotRun) {
  ASSERT_EQ(Batch("create table quoted (id integer primary key, t varchar(10));\n").exit_code, 0);
  const ChildRun run = Batch(
      "whenever sqlerror continue;\n"
      "insert into quoted values (1, 'a\nb');\n"
      "select id from quoted;\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("-805"), std::string::npos) << run.output;
  EXPECT_TRUE(HasLine(run.output, "                  0 rows found")) << run.output;
}

TEST_F(SqlrunProgram, BatchShowsNoPromptsAndTheToolsMessageTexts) {
  const ChildRun run = Batch(
      "whenever sqlerror continue;\n"
      "select *\n"
      "  from information_schema.ext_onerow;\n"
      "set linecount 5;\n"
      "insert into nowhere values ('a\nb');\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  for (const std::string_view prompt : {"SQL>", "SQL&"}) EXPECT_EQ(run.output.find(prompt), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Setting out of range: LINECOUNT"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Line break inside a quoted string or delimited identifier"), std::string::npos)
      << run.output;
}

TEST_F(SqlrunProgram, UsageErrorsAndOneQuery) {
  const ChildRun usage = Batch("", {"-x"});
  EXPECT_EQ(usage.exit_code, 3) << usage.output;
  EXPECT_NE(usage.output.find("usage"), std::string::npos) << usage.output;

  std::vector<std::string> args = SignOn();
  args.insert(args.begin(), "-q\"select * from information_schema.ext_onerow\"");
  const ChildRun query = Batch("select nosuch from nowhere;\n", args);
  EXPECT_EQ(query.exit_code, 0) << query.output;
  EXPECT_TRUE(HasLine(query.output, "                  1 row found")) << query.output;
}

TEST_F(SqlrunProgram, ShowSettingsMessageOffAndHelp) {
  const ChildRun run = Batch(
      "set linewidth 80;\n"
      "show settings;\n"
      "set message off;\n"
      "select * from information_schema.ext_onerow;\n"
      "  Help me;\n"
      "disconnect;\n"
      "show settings;\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  const auto counts = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.find("LINECOUNT") != std::string::npos; });
  ASSERT_NE(counts, lines.end()) << run.output;
  EXPECT_EQ(counts->find("LINECOUNT"), 3u);
  EXPECT_EQ(counts->find("LINEWIDTH"), 24u);
  EXPECT_EQ(counts->find("LINESPACE"), 45u);
  EXPECT_EQ(run.output.find("row found"), std::string::npos) << run.output;
  EXPECT_TRUE(HasLine(run.output, "For help on SQLRUN or SQL statements, please refer to the TAVIK User's Manual."));
  EXPECT_TRUE(HasLine(run.output, "   No connection established")) << run.output;
}

TEST_F(SqlrunProgram, MessageOffStillShowsErrors) {
  const ChildRun run = Batch("set message off;\nhelpx;\n");
  EXPECT_EQ(run.exit_code, 2) << run.output;
  EXPECT_EQ(run.output.find("For help on SQLRUN"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" 1:"), std::string::npos) << run.output;  // the error, marked under its line
}

TEST_F(SqlrunProgram, DiagnosticsOsErrorsAndAnEmptyUserAsksNoPassword) {
  const ChildRun run = Batch(
      "whenever sqlerror continue;\n"
      "select nosuch from information_schema.ext_onerow;\n"
      "get diagnostics;\n"
      "read 'no such file.sql';\n"
      "connect;\n"
      "\n"
      "show settings;\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("RETURNED_SQLSTATE: "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("OS error code: "), std::string::npos) << run.output;
  // No password was asked for: the line after the empty user name is read as a command.
  EXPECT_NE(run.output.find("LINECOUNT"), std::string::npos) << run.output;
}

TEST_F(SqlrunProgram, TerminalPromptsBlocksAndPendingTransactions) {
  const ChildRun run = tavik::testing::run_on_pty(
      Program(SignOn()),
      {
          {"SQL>", "select *\r"},
          {"SQL&", "from information_schema.ext_onerow;\r"},
          {"row found", "@\r"},
          {"  1@", "select * from information_schema.ext_onerow\r"},
          {"  2@", "@\r"},
          {"row found", "start transaction;\r"},
          {"SQL>", "exit;\r"},
          // Each line is typed once the prompt shows, so that the end of input is not
          // sent before the line editor reads.
          {"-801", ""},
          {"SQL>", "select * from information_schema.ext_onerow;\r"},
          {"row found", ""},
          {"SQL>", "\x04"},
      });
  EXPECT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // The refused EXIT leaves the session going: the next statement runs.
  const std::size_t refused = run.output.find("-801");
  ASSERT_NE(refused, std::string::npos) << run.output;
  EXPECT_NE(run.output.find("row found", refused), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("*** Warning *** Pending transaction,implicit rollback"), std::string::npos)
      << run.output;
}

TEST_F(SqlrunProgram, TwoErrorsOnATypedLineAreMarkedUnderTheirTokens) {
  const ChildRun run = tavik::testing::run_on_pty(
      Program(SignOn()), {{"SQL>", "select\r"},
                          {"SQL&", "  nosuch1 + nosuch2\r"},
                          {"SQL&", "  from information_schema.ext_onerow;\r"},
                          {"SQL>", "get diagnostics;\r"},
                          {"SQL>", "exit;\r"}});
  EXPECT_FALSE(run.timed_out) << run.output;
  // The line followed a four-character prompt: the markers stand under NOSUCH1 and NOSUCH2.
  const std::size_t marks = run.output.find(" 2:   1         2\r\n");
  ASSERT_NE(marks, std::string::npos) << run.output;
  const std::size_t first = run.output.find("NOSUCH1 is not a column", marks);
  EXPECT_NE(first, std::string::npos) << run.output;
  EXPECT_NE(run.output.find("NOSUCH2 is not a column", first), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("RETURNED_SQLSTATE: 42000", first), std::string::npos) << run.output;
}

TEST_F(SqlrunProgram, TheSignOnScreenAsksAndTheSessionEndsWithItsTime) {
  const ChildRun run = tavik::testing::run_on_pty(
      Program({"-s", "DEMO"}), {{"User: ", "sysadm\r"}, {"Password: ", "Secret1\r"}, {"SQL>", "exit;\r"}});
  EXPECT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output.find("Secret1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Session time"), std::string::npos) << run.output;
}

TEST_F(SqlrunProgram, PagingAsksToContinue) {
  ASSERT_EQ(Batch("create table paged (id integer primary key);\n"
                  "insert into paged values (1);\n"
                  "insert into paged select id + 1 from paged;\n"
                  "insert into paged select id + 2 from paged;\n"
                  "insert into paged select id + 4 from paged;\n"
                  "insert into paged select id + 8 from paged;\n"
                  "insert into paged select id + 16 from paged;\n")
                .exit_code,
            0);
  const ChildRun quit = tavik::testing::run_on_pty(
      Program(SignOn()), {{"SQL>", "set linecount 10;\r"}, {"SQL>", "select id from paged;\r"}, {"Continue ?", "q\r"},
                          {"SQL>", "select id from paged;\r"}, {"Continue ?", "g\r"}, {"rows found", "exit;\r"}});
  EXPECT_FALSE(quit.timed_out) << quit.output;
  // q stops with the interrupted message for the rows shown, without its header line.
  EXPECT_NE(quit.output.find("rows listed, listing interrupted"), std::string::npos) << quit.output;
  EXPECT_EQ(quit.output.find("7101"), std::string::npos) << quit.output;
  // After g the rest is listed without asking again.
  const std::string after_g = quit.output.substr(quit.output.rfind("Continue ?"));
  EXPECT_NE(after_g.find("32"), std::string::npos) << quit.output;
  EXPECT_EQ(std::count(quit.output.begin(), quit.output.end(), '?'), 2) << quit.output;
}

TEST_F(SqlrunProgram, CtrlCStopsALongListingAndTheSessionGoesOn) {
  ASSERT_EQ(Batch("create table crossed (id integer primary key);\n"
                  "insert into crossed values (1);\n"
                  "insert into crossed select id + 1 from crossed;\n"
                  "insert into crossed select id + 2 from crossed;\n"
                  "insert into crossed select id + 4 from crossed;\n"
                  "insert into crossed select id + 8 from crossed;\n"
                  "insert into crossed select id + 16 from crossed;\n"
                  "insert into crossed select id + 32 from crossed;\n")
                .exit_code,
            0);
  // 262,144 rows without paging: far more than are listed before the interrupt arrives.
  const ChildRun run = tavik::testing::run_on_pty(
      Program(SignOn()),
      {{"SQL>", "set linecount 0;\r"},
       {"SQL>", "select a.id, b.id, c.id from crossed a, crossed b, crossed c;\r"},
       {"=====", ""},
       {"\n", "\x03"},
       {"listing interrupted", ""},
       {"SQL>", "select * from information_schema.ext_onerow;\r"},
       {"row found", "exit;\r"}},
      tavik::testing::PtySetup{.interrupt_char = true});
  EXPECT_FALSE(run.timed_out) << run.output.substr(0, 2000);
  EXPECT_EQ(run.exit_code, 0) << run.output.substr(0, 2000);
  const std::size_t stopped = run.output.find("listed, listing interrupted");
  ASSERT_NE(stopped, std::string::npos) << run.output.substr(0, 2000);
  EXPECT_EQ(run.output.find("rows found"), std::string::npos);
  // The next statement runs.
  EXPECT_NE(run.output.find("1 row found", stopped), std::string::npos) << run.output.substr(stopped);
}

TEST_F(SqlrunProgram, NationalBinaryAndLobColumnsAndALongNameAreShown) {
  const ChildRun run = Batch(
      "create table shown (nv nvarchar(5), vb varbinary(4), c clob(50), bl blob(50), "
      "a_column_name_of_more_than_thirty_characters smallint);\n"
      "insert into shown values (n'\u03A9bc', x'0aff', 'some text', x'deadbeef', 7);\n"
      "select * from shown;\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("A_COLUMN_NAME_OF_MORE_THAN_THIRTY_CHARACTERS"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\u03A9bc"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("0AFF"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("some text"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("DEADBEEF"), std::string::npos) << run.output;
  EXPECT_TRUE(HasLine(run.output, "                  1 row found")) << run.output;
}

// Every value of a number column fits its column: the most negative and longest value of each
// type is listed whole, right-aligned in a column as wide as the type allows.
TEST_F(SqlrunProgram, TheLongestValueOfEachNumberTypeFitsItsColumn) {
  const std::string nines(45, '9');
  const struct {
    std::string type;
    std::string literal;
    std::string shown;
    std::size_t width;
  } cases[] = {
      {"smallint", "-32768", "-32768", 6},
      {"integer", "-2147483648", "-2147483648", 11},
      {"bigint", "-9223372036854775808", "-9223372036854775808", 20},
      {"integer(45)", "-" + nines, "-" + nines, 46},
      {"decimal(2,2)", "-0.99", "-0.99", 5},
      {"numeric(45,45)", "cast('-0." + nines + "' as numeric(45,45))", "-0." + nines, 48},
      {"decimal(5,0)", "-99999", "-99999.", 7},  // the point of the fixed form stays
      {"decimal(45,0)", "-" + nines, "-" + nines + ".", 47},
      {"numeric(10,3)", "-9999999.999", "-9999999.999", 12},
      {"real", "-1.234567E-37", "-1.234567E-037", 23},
      {"double precision", "-1.2345678901234567E-307", "-1.23456789012346E-307", 23},
      {"float", "-1E308", "-1.00000000000000E+308", 23},
      {"float(45)", "-1.23456789012345678901234567890123456789012345E-99",
       "-1.23456789012345678901234567890123456789012345E-099", 52},
  };
  std::string script = "set lw 400;\n";
  int k = 0;
  for (const auto& c : cases) {
    const std::string table = "widest" + std::to_string(k++);
    script += "create table " + table + " (v " + c.type + ");\n";
    script += "insert into " + table + " values (" + c.literal + ");\n";
    script += "select v from " + table + ";\n";
  }
  const ChildRun run = Batch(script);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  k = 0;
  for (const auto& c : cases) {
    const std::vector<std::string> rows = ResultRows(lines, k++);
    ASSERT_EQ(rows.size(), 1u) << c.type << "\n" << run.output;
    EXPECT_EQ(rows[0], std::string(c.width - std::min(c.width, c.shown.size()), ' ') + c.shown) << c.type;
  }
}

// Stored routines as a user runs them, each created from its text in one run and used in
// another: a procedure called with its arguments, the same CALL again (then taken from the
// shared pool), a SIGNAL that fails the CALL with its SQLSTATE, a CONTINUE handler that lets
// its procedure go on, a function in a query.
TEST_F(SqlrunProgram, RoutinesAreCreatedThenCalled) {
  const ChildRun made = Batch(
      "create schema s;\n"
      "create table s.t (k integer primary key, v varchar(20));\n"
      "create table s.cnt (n integer);\n"
      "insert into s.cnt values (0);\n"
      "create procedure s.addrow(in pk integer, in pv varchar(20)) modifies sql data "
      "begin insert into s.t values (pk, pv); end;\n"
      "create procedure s.bump() modifies sql data begin update s.cnt set n = n + 1; end;\n"
      "create procedure s.chk(in x integer) begin if x < 0 then signal sqlstate '45000'; end if; end;\n"
      "create procedure s.goes_on() modifies sql data begin declare continue handler for sqlstate '45000' "
      "begin end; call s.chk(-1); insert into s.t values (20, 'after'); end;\n"
      "create function s.twice(x integer) returns integer return x * 2;\n");
  ASSERT_EQ(made.exit_code, 0) << made.output;

  const ChildRun called = Batch(
      "call s.addrow(1, 'a');\n"
      "call s.addrow(2, cast('m' as varchar(20)));\n"
      "call s.bump();\n"
      "call s.bump();\n"
      "call s.chk(1);\n"
      "call s.goes_on();\n"
      "select k, v from s.t order by k;\n"
      "select n from s.cnt;\n"
      "select s.twice(k) from s.t where k = 20;\n");
  EXPECT_EQ(called.exit_code, 0) << called.output;
  EXPECT_TRUE(HasLine(called.output, "          1 a")) << called.output;
  EXPECT_TRUE(HasLine(called.output, "          2 m")) << called.output;
  EXPECT_TRUE(HasLine(called.output, "         20 after")) << called.output;
  EXPECT_TRUE(HasLine(called.output, "          2")) << called.output;
  EXPECT_TRUE(HasLine(called.output, "         40")) << called.output;

  const ChildRun signalled = Batch("call s.chk(-1);\n");
  EXPECT_EQ(signalled.exit_code, 2) << signalled.output;
  EXPECT_NE(signalled.output.find("Routine signaled SQLSTATE: 45000"), std::string::npos) << signalled.output;
}

// FOR loops over a query: the loop variable's fields read by qualified name and by the
// column's name alone, a loop naming its cursor, and a LEAVE out of a labelled loop; the
// statements after each loop see the routine's own variables again.
TEST_F(SqlrunProgram, ForLoopsReadEachRowOfTheirQuery) {
  const ChildRun made = Batch(
      "create schema f;\n"
      "create table f.t (k integer primary key, v varchar(20));\n"
      "create table f.sums (label varchar(10), total integer);\n"
      "insert into f.t values (1, 'a');\n"
      "insert into f.t values (2, 'b');\n"
      "insert into f.t values (4, 'c');\n"
      "create procedure f.qualified() modifies sql data begin declare x integer default 0; "
      "for r as select k, v from f.t do set x = x + r.k; end for; insert into f.sums values ('qualified', "
      "x); end;\n"
      "create procedure f.bare() modifies sql data begin declare x integer default 0; "
      "for r as select k * 10 as tens from f.t do set x = x + tens; end for; insert into f.sums values "
      "('bare', x); end;\n"
      "create procedure f.named() modifies sql data begin declare x integer default 0; "
      "for r as c1 cursor for select k from f.t do set x = x + k; end for; insert into f.sums values "
      "('named', x); end;\n"
      "create procedure f.early() modifies sql data begin declare x integer default 0; "
      "lp: for r as select k from f.t order by k do set x = x + k; if k = 2 then leave lp; end if; end for "
      "lp; "
      "insert into f.sums values ('early', x); end;\n");
  ASSERT_EQ(made.exit_code, 0) << made.output;

  const ChildRun called = Batch(
      "call f.qualified();\n"
      "call f.bare();\n"
      "call f.named();\n"
      "call f.early();\n"
      "select label, total from f.sums order by label;\n");
  EXPECT_EQ(called.exit_code, 0) << called.output;
  EXPECT_TRUE(HasLine(called.output, "bare                70")) << called.output;
  EXPECT_TRUE(HasLine(called.output, "early                3")) << called.output;
  EXPECT_TRUE(HasLine(called.output, "named                7")) << called.output;
  EXPECT_TRUE(HasLine(called.output, "qualified            7")) << called.output;
}

// A row value assigned to a ROW variable: each field's value is read where it lies, a
// constant's in its own storage, a computed one's in the row.
TEST_F(SqlrunProgram, RowValuesReachTheFieldsOfARowVariable) {
  const ChildRun made = Batch(
      "create schema rv;\n"
      "create table rv.sums (total integer);\n"
      "create procedure rv.constants() modifies sql data begin declare r row (a integer, b integer); "
      "set r = (5, 6); insert into rv.sums values (r.a * 10 + r.b); end;\n"
      "create procedure rv.mixed() modifies sql data begin declare r row (a integer, b integer, c integer); "
      "declare y integer default 5; set r = (100, y + 1, y); insert into rv.sums values (r.a + r.b + r.c); "
      "end;\n");
  ASSERT_EQ(made.exit_code, 0) << made.output;
  const ChildRun called =
      Batch("call rv.constants();\ncall rv.mixed();\nselect total from rv.sums order by total;\n");
  EXPECT_EQ(called.exit_code, 0) << called.output;
  EXPECT_TRUE(HasLine(called.output, "         56")) << called.output;
  EXPECT_TRUE(HasLine(called.output, "        111")) << called.output;
}

// The values of an INSERT are the routine's parameters even when they are named like the
// target's columns; the column list and a query's own tables still name columns.
TEST_F(SqlrunProgram, InsertedValuesNamedLikeTheTargetsColumnsAreTheParameters) {
  const ChildRun made = Batch(
      "create schema iv;\n"
      "create table iv.t (k integer primary key, v varchar(20));\n"
      "create table iv.src (k integer, v varchar(20));\n"
      "insert into iv.src values (1, 'from src');\n"
      "create procedure iv.plain(in k integer, in v varchar(20)) modifies sql data "
      "begin insert into iv.t values (k, v); end;\n"
      "create procedure iv.listed(in k integer, in v varchar(20)) modifies sql data "
      "begin insert into iv.t (k, v) values (k + 100, v); end;\n"
      "create procedure iv.queried(in k integer) modifies sql data "
      "begin insert into iv.t (k, v) select k + 200, v from iv.src; end;\n");
  ASSERT_EQ(made.exit_code, 0) << made.output;
  const ChildRun called = Batch(
      "call iv.plain(7, 'seven');\ncall iv.listed(7, 'listed');\ncall iv.queried(7);\n"
      "select k, v from iv.t order by k;\n");
  EXPECT_EQ(called.exit_code, 0) << called.output;
  EXPECT_TRUE(HasLine(called.output, "          7 seven")) << called.output;
  EXPECT_TRUE(HasLine(called.output, "        107 listed")) << called.output;
  EXPECT_TRUE(HasLine(called.output, "        201 from src")) << called.output;
}

// "No data" without a handler ends nothing: the routine goes on with its next statement and
// the CALL succeeds without a condition, unlike an exception.
TEST_F(SqlrunProgram, NoDataWithoutAHandlerLetsTheRoutineGoOn) {
  const ChildRun made = Batch(
      "create schema nd;\n"
      "create table nd.t (k integer primary key);\n"
      "create table nd.r (n integer);\n"
      "create procedure nd.none() modifies sql data begin declare x integer default 5; "
      "select k into x from nd.t where k = 9; update nd.t set k = 0 where k = 9; insert into nd.r values "
      "(x); end;\n");
  ASSERT_EQ(made.exit_code, 0) << made.output;
  const ChildRun called = Batch("call nd.none();\nselect n from nd.r;\n");
  EXPECT_EQ(called.exit_code, 0) << called.output;
  EXPECT_EQ(called.output.find("02000"), std::string::npos) << called.output;
  EXPECT_TRUE(HasLine(called.output, "          5")) << called.output;
}

// A single-row query that finds two rows fails with 21000 unless a handler takes it; one that
// finds none, and a searched UPDATE of no row, raise "no data" for a NOT FOUND handler. Two
// routines with the same query text each get its result description, and the first, called
// again after the second, its own statements.
TEST_F(SqlrunProgram, SingleRowQueriesAndChangesRaiseTheirConditions) {
  const ChildRun made = Batch(
      "create schema q;\n"
      "create table q.t (k integer primary key);\n"
      "insert into q.t values (1);\n"
      "insert into q.t values (2);\n"
      "create table q.r (n integer);\n"
      "create procedure q.two() modifies sql data begin declare x integer; "
      "select k into x from q.t; insert into q.r values (x); end;\n"
      "create procedure q.two_exit() modifies sql data begin declare x integer; "
      "declare exit handler for sqlexception insert into q.r values (-1); "
      "select k into x from q.t; insert into q.r values (100); end;\n"
      "create procedure q.two_continue() modifies sql data begin declare x integer; "
      "declare continue handler for sqlexception insert into q.r values (-5); "
      "select k into x from q.t; insert into q.r values (7); end;\n"
      "create procedure q.none() modifies sql data begin declare x integer default 5; "
      "declare continue handler for not found insert into q.r values (-2); "
      "select k into x from q.t where k = 9; insert into q.r values (x); end;\n"
      "create procedure q.nothing_changed() modifies sql data begin "
      "declare continue handler for sqlstate '02000' insert into q.r values (-3); "
      "update q.t set k = 0 where k = 9; end;\n"
      "create procedure q.one() modifies sql data begin declare x integer; "
      "select k into x from q.t where k = 2; insert into q.r values (x); end;\n");
  ASSERT_EQ(made.exit_code, 0) << made.output;

  const ChildRun two = Batch("call q.two();\n");
  EXPECT_EQ(two.exit_code, 2) << two.output;
  EXPECT_NE(two.output.find("SQLSTATE: 21000"), std::string::npos) << two.output;

  const ChildRun handled = Batch(
      "call q.two_exit();\n"
      "call q.two_continue();\n"
      "call q.two_exit();\n"
      "call q.none();\n"
      "call q.nothing_changed();\n"
      "call q.one();\n"
      "select n from q.r order by n;\n");
  EXPECT_EQ(handled.exit_code, 0) << handled.output;
  const std::vector<std::string> lines = Lines(handled.output);
  const auto at = std::find(lines.begin(), lines.end(), "===========");
  ASSERT_NE(at, lines.end()) << handled.output;
  const std::vector<std::string> rows(at + 1, std::min(at + 9, lines.end()));
  EXPECT_EQ(rows, (std::vector<std::string>{"         -5", "         -3", "         -2", "         -1",
                                            "         -1", "          2", "          5", "          7"}))
      << handled.output;
}

// Statement triggers fire once for each statement that changes their table, whatever the
// number of rows, and see the changed rows through their transition tables; several firing
// statements run one after the other in one session, two of them on one line and one inside a
// procedure. A trigger that fails
// undoes the statement that fired it, and only that statement.
TEST_F(SqlrunProgram, StatementTriggersFireWithTheirTransitionTables) {
  const ChildRun made = Batch(
      "create schema tg;\n"
      "create table tg.t (k integer primary key, v varchar(20));\n"
      "create table tg.cnt (n integer);\n"
      "insert into tg.cnt values (0);\n"
      "create table tg.log (k integer, what integer);\n"
      "create trigger tg.counted after insert on tg.t for each statement update tg.cnt set n = n + 1;\n"
      "create trigger tg.inserted after insert on tg.t referencing new table as nt for each statement "
      "insert into tg.log select k, 1 from nt;\n"
      "create trigger tg.updated after update on tg.t referencing old table as ot new table as nt "
      "for each statement begin atomic insert into tg.log select k, 2 from ot; "
      "insert into tg.log select k, 3 from nt; end;\n"
      "create trigger tg.deleted after delete on tg.t referencing old table as ot for each statement "
      "insert into tg.log select k, 4 from ot;\n"
      "create table tg.keep (k integer primary key);\n"
      "insert into tg.keep values (1);\n"
      "create trigger tg.refused before delete on tg.keep for each statement signal sqlstate '45000';\n"
      "create table tg.u (k integer primary key);\n"
      "insert into tg.u values (7);\n"
      "create table tg.x (k integer primary key);\n"
      "create trigger tg.clashes after insert on tg.x for each statement insert into tg.u values (7);\n"
      "create procedure tg.add(in pk integer) modifies sql data begin insert into tg.t values (pk, 'p'); "
      "end;\n");
  ASSERT_EQ(made.exit_code, 0) << made.output;

  const ChildRun run = Batch(
      "whenever sqlerror continue;\n"
      "insert into tg.t values (1, 'a'); insert into tg.t values (2, 'b');\n"
      "insert into tg.t select k + 10, v from tg.t;\n"
      "update tg.t set v = 'c' where k = 2;\n"
      "update tg.t set k = k + 100 where k > 10;\n"
      "delete from tg.t where k = 1;\n"
      "call tg.add(5);\n"
      "start transaction;\n"
      "insert into tg.keep values (2);\n"
      "delete from tg.keep;\n"
      "insert into tg.x values (5);\n"
      "insert into tg.x values (6);\n"
      "commit;\n"
      "select n from tg.cnt;\n"
      "select k, what from tg.log order by what, k;\n"
      "select k from tg.keep order by k;\n"
      "select k from tg.x;\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  EXPECT_EQ(ResultRows(lines, 0), (std::vector<std::string>{"          4"})) << run.output;
  EXPECT_EQ(ResultRows(lines, 1),
            (std::vector<std::string>{
                "          1           1", "          2           1", "          5           1",
                "         11           1", "         12           1", "          2           2",
                "         11           2", "         12           2", "          2           3",
                "        111           3", "        112           3", "          1           4"}))
      << run.output;
  EXPECT_NE(run.output.find("SQLSTATE: 45000"), std::string::npos) << run.output;
  EXPECT_EQ(ResultRows(lines, 2), (std::vector<std::string>{"          1", "          2"})) << run.output;
  EXPECT_EQ(ResultRows(lines, 3), std::vector<std::string>{}) << run.output;
}

// A trigger that names its columns (UPDATE OF) fires only for an UPDATE whose SET list assigns
// one of them, beside a trigger without a list that fires for every UPDATE; once dropped, its
// column list goes with it and the table's UPDATEs fire only the other.
TEST_F(SqlrunProgram, UpdateOfTriggersFireOnlyForTheirColumns) {
  const ChildRun made = Batch(
      "create schema uo;\n"
      "create table uo.t (k integer primary key, a integer, b integer, c integer);\n"
      "insert into uo.t values (1, 0, 0, 0);\n"
      "create table uo.log (what integer);\n"
      "create trigger uo.ab after update of (a, b) on uo.t for each statement "
      "insert into uo.log values (1);\n"
      "create trigger uo.every after update on uo.t for each statement insert into uo.log values (2);\n");
  ASSERT_EQ(made.exit_code, 0) << made.output;

  const ChildRun run = Batch(
      "update uo.t set a = 1;\n"
      "update uo.t set c = 1;\n"
      "update uo.t set c = 2, b = 2;\n"
      "drop trigger uo.ab;\n"
      "update uo.t set a = 3;\n"
      "select what from uo.log order by what;\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  EXPECT_EQ(ResultRows(lines, 0), (std::vector<std::string>{"          1", "          1", "          2",
                                                            "          2", "          2", "          2"}))
      << run.output;
}

// Positioned changes in a routine work on the row its cursor stands on: an UPDATE and a
// DELETE WHERE CURRENT OF change exactly that row, read back afterwards. One on a cursor that
// is open but has fetched no row, or whose row a positioned DELETE took, fails with the
// invalid cursor state and changes nothing (the failed CALL undoes its first DELETE).
TEST_F(SqlrunProgram, PositionedChangesInARoutineWorkOnTheCursorsRow) {
  const std::string at_row =
      "begin declare x integer default 0; declare c cursor for select k from pc.t for update; open c; "
      "lp: loop fetch c into x; if x = n then ";
  const std::string done = "leave lp; end if; end loop lp; close c; end;\n";
  const ChildRun made = Batch(
      "create schema pc;\n"
      "create table pc.t (k integer primary key, v varchar(20));\n"
      "insert into pc.t values (1, 'one');\n"
      "insert into pc.t values (2, 'two');\n"
      "insert into pc.t values (3, 'three');\n"
      "create procedure pc.mark(in n integer) modifies sql data " +
      at_row + "update pc.t set v = 'marked' where current of c; " + done +
      "create procedure pc.drop_one(in n integer) modifies sql data " + at_row +
      "delete from pc.t where current of c; " + done +
      "create procedure pc.drop_twice(in n integer) modifies sql data " + at_row +
      "delete from pc.t where current of c; delete from pc.t where current of c; " + done +
      "create procedure pc.maybe_on_row(in n integer) modifies sql data begin declare x integer; "
      "declare c cursor for select k from pc.t for update; open c; if n > 0 then fetch c into x; end if; "
      "update pc.t set v = 'lost' where current of c; close c; end;\n");
  ASSERT_EQ(made.exit_code, 0) << made.output;

  const ChildRun called = Batch(
      "call pc.mark(2);\n"
      "call pc.drop_one(3);\n"
      "select k, v from pc.t order by k;\n");
  EXPECT_EQ(called.exit_code, 0) << called.output;
  EXPECT_EQ(ResultRows(Lines(called.output), 0),
            (std::vector<std::string>{"          1 one", "          2 marked"}))
      << called.output;

  for (const std::string call : {"call pc.maybe_on_row(0);\n", "call pc.drop_twice(1);\n"}) {
    const ChildRun refused = Batch(call);
    EXPECT_EQ(refused.exit_code, 2) << call << refused.output;
    EXPECT_NE(refused.output.find("14601"), std::string::npos) << call << refused.output;
  }
  const ChildRun after = Batch("select k, v from pc.t order by k;\n");
  EXPECT_EQ(ResultRows(Lines(after.output), 0),
            (std::vector<std::string>{"          1 one", "          2 marked"}))
      << after.output;
}

// The referential actions of foreign keys are the triggers the dictionary generated for them:
// deleting referenced rows deletes the rows that refer to them (CASCADE) or clears their
// references (SET NULL), for a searched DELETE and for a DELETE of every row alike.
TEST_F(SqlrunProgram, ReferentialActionsRunThroughTheirGeneratedTriggers) {
  const ChildRun run = Batch(
      "create schema fk;\n"
      "create table fk.dept (id integer primary key);\n"
      "create table fk.emp (e integer primary key, dept integer references fk.dept on delete cascade);\n"
      "create table fk.temp (e integer primary key, dept integer references fk.dept on delete set null);\n"
      "insert into fk.dept values (1);\n"
      "insert into fk.dept values (2);\n"
      "insert into fk.dept values (3);\n"
      "insert into fk.emp values (10, 1);\n"
      "insert into fk.emp values (11, 2);\n"
      "insert into fk.emp values (12, 3);\n"
      "insert into fk.temp values (20, 1);\n"
      "insert into fk.temp values (21, 3);\n"
      "delete from fk.dept where id = 1;\n"
      "select e, dept from fk.emp order by e;\n"
      "select e, dept from fk.temp order by e;\n"
      "delete from fk.dept;\n"
      "select e from fk.emp;\n"
      "select e, dept from fk.temp order by e;\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  EXPECT_EQ(ResultRows(lines, 0),
            (std::vector<std::string>{"         11           2", "         12           3"}))
      << run.output;
  EXPECT_EQ(ResultRows(lines, 1),
            (std::vector<std::string>{"         20           -", "         21           3"}))
      << run.output;
  // An empty result shows no header: fk.emp's is only counted.
  EXPECT_TRUE(HasLine(run.output, "                  0 rows found")) << run.output;
  EXPECT_EQ(ResultRows(lines, 2),
            (std::vector<std::string>{"         20           -", "         21           -"}))
      << run.output;
}

// INSTEAD OF triggers take a view's changes: the triggers see the rows the INSERT and the
// DELETEs meant through their NEW and OLD TABLE, and the table under the view keeps its rows.
TEST_F(SqlrunProgram, InsteadOfTriggersTakeAViewsChanges) {
  const ChildRun made = Batch(
      "create schema io;\n"
      "create table io.base (k integer primary key);\n"
      "create table io.seen (k integer, what integer);\n"
      "create view io.vw as select k from io.base;\n"
      "create trigger io.added instead of insert on io.vw referencing new table as nt for each statement "
      "insert into io.seen select k, 1 from nt;\n"
      "create trigger io.removed instead of delete on io.vw referencing old table as ot for each statement "
      "insert into io.seen select k, 2 from ot;\n"
      "insert into io.base values (1);\n"
      "insert into io.base values (2);\n");
  ASSERT_EQ(made.exit_code, 0) << made.output;
  const ChildRun run = Batch(
      "insert into io.vw values (5);\n"
      "delete from io.vw;\n"
      "delete from io.vw where k = 1;\n"
      "select k, what from io.seen order by what, k;\n"
      "select k from io.base order by k;\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  EXPECT_EQ(ResultRows(lines, 0),
            (std::vector<std::string>{"          5           1", "          1           2",
                                      "          1           2", "          2           2"}))
      << run.output;
  EXPECT_EQ(ResultRows(lines, 1), (std::vector<std::string>{"          1", "          2"})) << run.output;
}

// An interval of every qualifier, positive and negative, stored in a column between other
// columns of the row, is found again by its literal and listed as the literal itself is.
TEST_F(SqlrunProgram, IntervalsOfEveryQualifierAreStoredFoundAndListed) {
  struct Case {
    std::string qualifier;
    std::string text;   // the literal's, without its sign
    std::string shown;  // the listing's, without its sign
  };
  const std::vector<Case> cases = {
      {"YEAR", "7", "7"},
      {"YEAR TO MONTH", "3-04", "3-04"},
      {"YEAR(4) TO MONTH", "1234-11", "1234-11"},
      {"MONTH", "11", "11"},
      {"DAY", "7", "7"},
      {"DAY TO HOUR", "1 02", "1 02"},
      {"DAY TO MINUTE", "1 02:03", "1 02:03"},
      {"DAY TO SECOND", "1 02:03:04.5", "1 02:03:04.500000"},
      {"DAY(3) TO SECOND(2)", "123 23:59:59.99", "123 23:59:59.99"},
      {"HOUR", "12", "12"},
      {"HOUR(5)", "12345", "12345"},
      {"HOUR TO MINUTE", "12:30", "12:30"},
      {"HOUR TO SECOND", "12:30:15.25", "12:30:15.250000"},
      {"MINUTE", "45", "45"},
      {"MINUTE TO SECOND", "45:30.5", "45:30.500000"},
      {"MINUTE(3) TO SECOND(0)", "123:45", "123:45"},
      {"SECOND", "12.345", "12.345000"},
      {"SECOND(2,3)", "12.345", "12.345"},
  };
  const auto literal = [](const Case& c, std::string_view sign) {
    return "interval '" + std::string(sign) + c.text + "' " + c.qualifier;
  };
  const auto column = [](std::size_t k) { return "c" + std::to_string(k); };
  std::string columns;
  std::string names;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    columns += ", " + column(k) + " interval " + cases[k].qualifier;
    names += column(k) + ", ";
  }
  std::string script = "create table ivs (k integer" + columns + ", z integer);\n";
  // The row's number goes last, and the first column is left NULL.
  for (const std::string_view sign : {"", "-"}) {
    std::string values;
    for (const Case& c : cases) values += literal(c, sign) + ", ";
    script += "insert into ivs (" + names + "z) values (" + values + (sign.empty() ? "1" : "-1") + ");\n";
  }
  for (std::size_t k = 0; k < cases.size(); ++k) {
    for (const std::string_view sign : {"", "-"}) {
      script +=
          "select z, " + column(k) + " from ivs where " + column(k) + " = " + literal(cases[k], sign) + ";\n";
      script += "select " + literal(cases[k], sign) + " from information_schema.ext_onerow;\n";
    }
  }
  const ChildRun run = Batch(script);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  const auto trimmed = [](std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::string();
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
  };
  int result = 0;
  for (const Case& c : cases) {
    for (const std::string_view sign : {"", "-"}) {
      SCOPED_TRACE(literal(c, sign));
      const std::vector<std::string> stored = ResultRows(lines, result++);
      const std::vector<std::string> selected = ResultRows(lines, result++);
      ASSERT_EQ(stored.size(), 1u) << run.output;
      ASSERT_EQ(selected.size(), 1u) << run.output;
      // The row's number, then its value.
      const std::string row = trimmed(stored[0]);
      const std::size_t gap = row.find(' ');
      ASSERT_NE(gap, std::string::npos) << row;
      EXPECT_EQ(row.substr(0, gap), sign.empty() ? "1" : "-1");
      EXPECT_EQ(trimmed(row.substr(gap)), std::string(sign) + c.shown);
      EXPECT_EQ(trimmed(selected[0]), std::string(sign) + c.shown);
    }
  }
}

// GET DIAGNOSTICS shows each condition at every LINEWIDTH the tool accepts: its labelled lines,
// each padded to the width, once overran the text they are put in from a width of 4,000 on,
// and the command failed (-2) showing nothing.
TEST_F(SqlrunProgram, GetDiagnosticsShowsTheConditionAtAnyLineWidth) {
  const std::vector<std::string_view> widths = {"80", "4000", "16000", "2147483647"};
  std::string script = "whenever sqlerror continue;\n";
  for (const std::string_view width : widths) {
    script += "set linewidth " + std::string(width) + ";\nselect nosuch from nowhere;\nget diagnostics;\n";
  }
  const ChildRun run = Batch(script);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "RETURNED_SQLSTATE: 42000"), std::ssize(widths))
      << run.output;
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& l) { return l.starts_with("MESSAGE: Table NOWHERE not found"); }),
      std::ssize(widths))
      << run.output;
}

}  // namespace
