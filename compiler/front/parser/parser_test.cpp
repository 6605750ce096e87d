// Tests of syntax analysis: error repair and its messages, the syntax actions of the
// statement frame and of names, the negation partners, the statement types, and the
// compile driver running the real parser.
#include "compiler/front/parser/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/driver/compile_records.h"
#include "compiler/front/grammar/sql_grammar.h"
#include "compiler/front/parser/action_test_support.h"
#include "compiler/front/parser/syntax_analysis.h"
#include "compiler/front/workspace/compile_test_support.h"
#include "compiler/front/workspace/diagnostics.h"
#include "runtime/parse/memory_pool.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::testing::Condition;
using tavik::compiler::testing::clear_reported;

// Reported conditions as code and parameter text, the compact form the tables below use.
struct Reported {
  std::int32_t code;
  std::int32_t severity;
  std::string text;
  bool operator==(const Reported&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Reported& r) {
  return out << "{" << r.code << ", " << r.severity << ", \"" << r.text << "\"}";
}

// One item of letter N.
std::string item(std::string_view value) { return "N\t" + std::string(value); }
std::string items(std::string_view a, std::string_view b) { return item(a) + '\xFF' + item(b); }

class ParserTest : public tavik::compiler::testing::ActionTest {
 protected:
  std::vector<Reported> reported() const {
    std::vector<Reported> out;
    for (const Condition& k : tavik::compiler::testing::reported()) out.push_back({k.code, k.severity, k.text});
    return out;
  }
  std::vector<std::int32_t> positions() const {
    std::vector<std::int32_t> out;
    for (const Condition& k : tavik::compiler::testing::reported()) out.push_back(k.position);
    return out;
  }

  parser::SyntaxRecord& record() { return parser::syntax_record(&c); }

  // Runs fn under the parser's own trap; true when the parse was aborted.
  template <class Fn>
  [[gnu::noinline]] bool aborts_parse(const Fn& fn) {
    if (setjmp(record().trap) != 0) return true;
    fn();
    return false;
  }
};

// Position (1-based) of the first occurrence of `what` in `sql`.
std::int32_t at(std::string_view sql, std::string_view what) {
  return static_cast<std::int32_t>(sql.find(what)) + 1;
}

// --- Repair and messages ---------------------------------------------------------------------

TEST_F(ParserTest, RepairsAreReportedWithTheirSymbols) {
  const struct {
    std::string_view sql;
    std::vector<Reported> expected;
  } cases[] = {
      // One missing keyword or name is inserted.
      {"SELECT a FROM t ORDER a", {{-12101, 3, item("'BY' ")}}},
      {"DROP TABLE", {{-12101, 3, item("IDENTIFIER ")}}},
      // Illegal characters are reported one by one and skipped.
      {"SELECT a @ FROM t", {{-12102, 3, item("UNKNOWN_TOKEN ")}}},
      {"SELECT a FROM t WHERE a IN (1 @ @ 2)",
       {{-12102, 3, item("UNKNOWN_TOKEN ")}, {-12102, 3, item("UNKNOWN_TOKEN ")}, {-12101, 3, item("',' ")}}},
      // A superfluous token is deleted; one deleted token gives no resume note.
      {"SELECT a FROM FROM t", {{-12102, 3, item("'FROM' ")}}},
      // With a second error within the look-ahead no single change costs 10 or less: the
      // beacon FROM pops the stack. Parsing goes on to the second error.
      {"SELECT a FROM FROM t ORDER a", {{-12104, 3, ""}, {-12101, 3, item("'BY' ")}}},
      // A wrong token is replaced: both texts in one condition.
      {"SELECT a FROM t WHERE a IN (1 2 3)", {{-12103, 3, items("INTEGER_LITERAL ", "',' ")}}},
      // Phrase-level repair skips five literals: three names, then "... ", and a resume
      // note of severity 1.
      {"SELECT a FROM t WHERE a IN (1 2 3 4 5 6)",
       {{-12102, 3, item("INTEGER_LITERAL INTEGER_LITERAL INTEGER_LITERAL ... ")}, {-12107, 1, ""}}},
      // A beacon keyword that fits lower on the stack: the construction is invalid. The
      // later repair names only the continuation terminals it shifted, none of the
      // reduce steps between them.
      {"SELECT a FROM t WHERE a = (1 2 3 4 WHERE 5)",
       {{-12104, 3, ""}, {-12107, 1, ""}, {-12103, 3, items("')' ", "'=' 'CURRENT_DATE' ")}}},
      // The continuation search finds the target through a second continuation ('INNER')
      // whose action reduces first: the repair applies that terminal until it is shifted,
      // as the search did, instead of taking the first continuations of the states the
      // reductions lead to, which here run round in a cycle.
      {"VISIBLE PRIVILEGES DOUBLE DO CURRENT_TIME LARGE CURRENT_VALUE JOIN \"q\"",
       {{-12101, 3, item("'JOIN' ")},
        {-12125, 3, ""},
        {-12103, 3, items("'CURRENT_TIME' 'LARGE' ", "'USING' '(' ")},
        {-12107, 1, ""},
        {-12101, 3, item("')' 'INNER' ")},
        {-12101, 3, item("'USING' '(' IDENTIFIER ... ")}}},
  };
  for (const auto& k : cases) {
    EXPECT_TRUE(analyse(k.sql)) << k.sql;
    EXPECT_EQ(reported(), k.expected) << k.sql;
    EXPECT_EQ(c.highest_severity, 3) << k.sql;
  }
}

TEST_F(ParserTest, MessagesStandAtTheErrorAndTheResumePoint) {
  std::string_view sql = "SELECT a FROM t WHERE a IN (1 2 3 4 5 6)";
  analyse(sql);
  EXPECT_EQ(positions(), (std::vector<std::int32_t>{at(sql, "2"), at(sql, ")")}));

  sql = "SELECT a @ FROM t";
  analyse(sql);
  EXPECT_EQ(positions(), std::vector<std::int32_t>{at(sql, "@")});
}

TEST_F(ParserTest, InsertedSymbolsMakeTokensOfTheirInsertionText) {
  const struct {
    std::int32_t code;
    std::string_view value;
  } cases[] = {{tok::identifier, "ID"},
               {tok::string_literal, "TEXT"},
               {tok::float_literal, "1.0E0"},
               {tok::host_identifier, ":HOST"},
               {9, "ALL"},
               {99, ""}};
  record().inserted.count = 0;
  for (const auto& k : cases) {
    TokenRecord token{};
    const VocabularyEntry& v = sql_vocabulary(k.code);
    qfisym(&c, k.code, v.name, v.insertion_text, &token);
    EXPECT_EQ(token.code, k.code);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(token.text.data()),
                               static_cast<std::size_t>(token.length)),
              k.value);
  }
  EXPECT_EQ(std::string_view(record().inserted.text.data()), "IDENTIFIER STRING_LITERAL FLOAT_LITERAL ... ");
  EXPECT_EQ(record().inserted.count, 6);
}

// Statements with an error every few tokens: each pair "n m" lacks a comma.
std::string errors_every_pair(int pairs) {
  std::string sql = "SELECT 1 2";
  for (int i = 1; i < pairs; ++i) sql += ", 1 2";
  return sql + " FROM t";
}

// Once the diagnostics area takes no more, the parse ends at the next error: the first
// conditions are kept and the rest of the text is never repaired.
TEST_F(ParserTest, RepairStopsOnceTheDiagnosticsAreFull) {
  tavik::compiler::testing::pool_word(session_, tavik::exec::usr_block::tran_diag_size) = 10;
  const std::string sql = errors_every_pair(2'000);
  c.diagnostics_full = 0;
  analyse(sql);
  EXPECT_EQ(reported().size(), 10u);
  EXPECT_EQ(reported().back().code, parser::err::assumed_missing);
  EXPECT_EQ(c.highest_severity, 3);
  EXPECT_LT(record().current.position, 200);
}

TEST_F(ParserTest, StackOverflowIsReportedOnceAndStopsTheParse) {
  const std::string sql = "SELECT " + std::string(300, '(') + "1" + std::string(300, ')') + " FROM t";
  EXPECT_TRUE(analyse(sql));
  EXPECT_EQ(reported(), (std::vector<Reported>{{-11113, 3, ""}}));
  EXPECT_EQ(c.highest_severity, 3);
}

// An empty production reduced on a full stack: its value would lie above the deepest entry.
TEST_F(ParserTest, AnEmptyProductionOnAFullStackRunsNoAction) {
  std::int32_t state = 0;  // DELETE FROM t on the end: reduces by the empty WHERE clause (465)
  for (std::int32_t s = 1; s <= sql_states && state == 0; ++s) {
    const ParseStep a = sql_action(s, tok::end);
    if (a.kind == tavik::lr_reduce && a.value == 465 && sql_continuation(s, 0) == tok::end) state = s;
  }
  ASSERT_NE(state, 0);
  parser::SyntaxRecord& p = record();
  p.depth = parser::max_depth;
  p.states[parser::max_depth] = state;
  p.current.code = tok::end;
  p.current.line = 1;
  p.current.position = 1;
  p.current.length = 0;
  p.scratch = {};
  p.scratch.negation.fill(7);
  const parser::ParseScratch before = p.scratch;
  const parser::RepairTarget target{-1, 0, 0};
  EXPECT_TRUE(aborts_parse([&] { reach(&c, &target); }));
  EXPECT_EQ(std::memcmp(&p.scratch, &before, sizeof before), 0);
  EXPECT_EQ(reported(), (std::vector<Reported>{{-11113, 3, ""}}));
}

// --- Actions -------------------------------------------------------------------------------

TEST_F(ParserTest, ProductionsAbove865RunNoAction) {
  parser::SyntaxRecord& p = record();
  p.depth = 10;
  for (auto& v : p.values) {
    for (std::size_t w = 0; w < v.word.size(); ++w) v.word[w] = static_cast<std::int32_t>(w) + 7;
    v.text = nullptr;
  }
  const auto before = p.values;
  c.statement_type = 55;
  for (std::int32_t production : {0, 866, 896, 1012, 1013}) qfsema(&c, production);
  for (std::size_t d = 0; d < before.size(); ++d) EXPECT_EQ(p.values[d].word, before[d].word) << d;
  EXPECT_EQ(c.statement_type, 55);
  EXPECT_TRUE(reported().empty());
}

// A keyword standing as a name becomes an IDENTIFIER token whose text the value takes;
// the production tells how the name was written.
TEST_F(ParserTest, IdentifiersRecordHowTheyWereWritten) {
  const struct {
    std::int32_t production, origin;
  } cases[] = {{811, 0},  {812, 1}, {813, 2}, {814, 2}, {815, 3}, {816, 4}, {817, 5}, {822, 10},
               {830, 18}, {831, 0}, {832, 1}, {833, 2}, {834, 3}, {836, 5}, {849, 18}};
  static const std::uint8_t word[] = "LOOP";
  parser::SyntaxRecord& p = record();
  for (const auto& k : cases) {
    clear_reported();
    p.depth = 3;
    p.tokens[4] = {161, 1, 9, 4, word};
    p.values[4] = {};
    qfsema(&c, k.production);
    EXPECT_EQ(p.tokens[4].terminal, tok::identifier) << k.production;
    EXPECT_EQ(p.values[4].word[parser::sv::ident_origin], k.origin) << k.production;
    EXPECT_EQ(p.values[4].word[parser::sv::text_len], 4) << k.production;
    EXPECT_EQ(p.values[4].text, word) << k.production;
    EXPECT_EQ(p.values[4].word[parser::sv::pos + 1], 9) << k.production;
    const std::vector<Reported> expected =
        k.origin == 1 ? std::vector<Reported>{{-12125, 3, ""}} : std::vector<Reported>{};
    EXPECT_EQ(reported(), expected) << k.production;
  }
}

// True when the workspace holds the zero-terminated string.
bool workspace_holds(const CompileContext& k, const std::string& text) {
  const std::uint8_t* begin = k.workspace_base;
  const std::uint8_t* end = begin + k.planned_size;
  const std::string needle = text + '\0';
  return std::search(begin, end, needle.begin(), needle.end()) != end;
}

TEST_F(ParserTest, OverlongNamesAreCutAndReportedOnce) {
  const struct {
    std::string sql;
    std::int32_t code;  // 0: nothing reported
  } cases[] = {
      {"DROP TABLE " + std::string(129, 'A'), -12120},        {"DROP TABLE " + std::string(128, 'A'), 0},
      {"DROP TABLE " + std::string(129, 'S') + ".T", -12154}, {"DROP VIEW " + std::string(200, 'V'), -12167},
      {"DROP DATABANK " + std::string(129, 'D'), -12160},
  };
  for (const auto& k : cases) {
    analyse(k.sql);
    const std::vector<Reported> expected =
        k.code == 0 ? std::vector<Reported>{} : std::vector<Reported>{{k.code, 3, ""}};
    EXPECT_EQ(reported(), expected) << k.sql;
  }
  analyse("DROP TABLE " + std::string(129, 'A'));
  EXPECT_TRUE(workspace_holds(c, std::string(128, 'A')));
  EXPECT_EQ(c.statement_type, 37);
}

TEST_F(ParserTest, ReservedWordsAsNamesAreReported) {
  const struct {
    std::string_view sql;
    std::int32_t type;
    std::vector<Reported> expected;
  } cases[] = {
      {"ALTER TABLE t DROP COLUMN loop", 35, {{-12125, 3, ""}}},
      {"DROP TABLE cursor", 37, {{-12125, 3, ""}}},
      {"DROP TABLE path", 37, {}},   // a non-reserved word
      {"DROP TABLE count", 37, {}},  // a function name
  };
  for (const auto& k : cases) {
    analyse(k.sql);
    EXPECT_EQ(c.statement_type, k.type) << k.sql;
    EXPECT_EQ(reported(), k.expected) << k.sql;
  }
  analyse("ALTER TABLE t DROP COLUMN loop");
  EXPECT_EQ(positions(), std::vector<std::int32_t>{27});
}

TEST_F(ParserTest, SeparatorGivesTheNextStatementPosition) {
  const struct {
    std::string_view sql;
    std::int32_t single;
    std::int32_t consumed;
    std::vector<Reported> expected;
  } cases[] = {
      {"COMMIT", 0, -1, {}},
      {"COMMIT; ROLLBACK", 0, 7, {}},
      {"COMMIT ;", 0, 8, {}},
      {"COMMIT; ROLLBACK", 1, -1, {{-12108, 3, ""}}},
  };
  for (const auto& k : cases) {
    c.single_statement_option = k.single;
    analyse(k.sql);
    EXPECT_EQ(c.consumed_length, k.consumed) << k.sql;
    EXPECT_EQ(reported(), k.expected) << k.sql;
    EXPECT_EQ(c.statement_type, 12) << k.sql;
  }
  c.single_statement_option = 0;
}

TEST_F(ParserTest, NegationSwapsOperatorPartners) {
  parser::SyntaxRecord& p = record();
  p.scratch.negation_depth = 0;
  parser::negation_push(&c, 0);
  for (std::int32_t op : {8, 10, 13, 102, 40}) EXPECT_EQ(qfnope(&c, op), op);
  parser::negation_push_top(&c, 1);
  const std::array<std::array<std::int32_t, 2>, 5> pairs = {
      {{8, 9}, {10, 11}, {12, 15}, {13, 14}, {102, 103}}};
  for (const auto& [a, b] : pairs) {
    EXPECT_EQ(qfnope(&c, a), b);
    EXPECT_EQ(qfnope(&c, b), a);
  }
  EXPECT_TRUE(tavik::compiler::testing::unwinds(c, [&] { qfnope(&c, 16); }));
  ASSERT_FALSE(reported().empty());
  EXPECT_EQ(reported().back(), (Reported{-19245, 5, item("QSA: qfnope")}));

  p.scratch.negation_depth = 0;
  EXPECT_TRUE(tavik::compiler::testing::unwinds(c, [&] { qfnope(&c, 8); }));
  EXPECT_EQ(reported().back(), (Reported{-19227, 5, item("QSA: qfntop")}));
  EXPECT_TRUE(tavik::compiler::testing::unwinds(c, [&] { parser::negation_pop(&c); }));
  EXPECT_EQ(reported().back(), (Reported{-19227, 5, item("QSA: qfnpop")}));
  for (std::int32_t i = 0; i < 255; ++i) parser::negation_push(&c, 0);
  EXPECT_TRUE(tavik::compiler::testing::unwinds(c, [&] { parser::negation_push(&c, 0); }));
  EXPECT_EQ(reported().back(), (Reported{-19226, 5, item("QSA: qfnpsh")}));
}

// --- Statement types ------------------------------------------------------------------------

TEST_F(ParserTest, StatementsGetTheirTypes) {
  const struct {
    std::string_view sql;
    std::int32_t read_only, variant;
    std::int32_t type;
    std::int32_t value;
    std::vector<std::int32_t> codes;
  } cases[] = {
      {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", 0, 0, 83, 0, {}},
      {"SET SESSION ISOLATION LEVEL READ COMMITTED", 0, 0, 89, 0, {}},
      {"SET SESSION DIAGNOSTICS SIZE 10", 0, 0, 104, 10, {}},
      {"SET TRANSACTION DIAGNOSTICS SIZE :h", 0, 0, 103, 0, {}},
      {"SET TRANSACTION DIAGNOSTICS SIZE 99999999999", 0, 0, 103, 0, {-12230}},
      {"LEAVE RETAIN", 0, 0, 48, 0, {}},
      {"COMMIT WORK", 0, 0, 12, 0, {}},
      {"UPDATE t SET a = 1", 0, 0, 7, 0, {}},
      {"UPDATE t SET a = 1 WHERE b = 2", 0, 0, 6, 0, {}},
      {"UPDATE t SET a = 1 WHERE CURRENT OF c", 0, 0, 5, 0, {}},
      {"DELETE FROM t", 0, 0, 10, 0, {}},
      {"DELETE FROM t WHERE a = 1", 0, 0, 9, 0, {}},
      {"DELETE FROM t WHERE CURRENT OF c", 0, 0, 8, 0, {}},
      {"INSERT INTO t DEFAULT VALUES", 0, 0, 3, 0, {}},
      {"INSERT INTO t VALUES (1, 2)", 0, 0, 3, 0, {}},
      {"INSERT INTO t SELECT a FROM u", 0, 0, 4, 0, {}},
      {"SELECT a FROM t", 0, 0, 2, 0, {}},
      {"SELECT a FROM t", 1, 0, 1, 0, {}},
      {"SELECT a FROM t", 0, 1, 58, 0, {}},
      {"SELECT a FROM t", 1, 1, 57, 0, {}},
      {"SELECT a FROM t FOR READ ONLY", 0, 1, 57, 0, {}},
      {"SELECT a FROM t FOR UPDATE", 1, 0, 2, 0, {-14016}},
      {"SELECT a FROM t FOR UPDATE OF a", 1, 1, 58, 0, {-14016}},
      {"CREATE SCHEMA s CREATE TABLE t (a INT)", 0, 0, 94, 0, {}},
      {"CREATE TABLE t (a INT)", 0, 0, 36, 0, {}},
      {"SET DATABANK d ONLINE RESET LOG", 0, 0, 65, 0, {}},
      {"SET DATABASE OFFLINE", 0, 0, 66, 0, {}},
      {"SET SHADOW s1, s2 OFFLINE", 0, 0, 69, 0, {}},
      {"CREATE BACKUP IN 'f' INCREMENTAL BACKUP IN 'g' FOR DATABANK d", 0, 0, 110, 0, {-12618}},
      {"CREATE EXCLUSIVE BACKUP IN 'f' INCREMENTAL BACKUP IN 'g' FOR DATABANK d", 0, 0, 60, 0, {}},
      {"CREATE ONLINE BACKUP IN 'f' FOR DATABANK d", 0, 0, 110, 0, {}},
      {"START LOAD FOR t", 0, 0, 100, 0, {}},
      {"DROP STATEMENT s", 0, 0, 112, 0, {}},
      {"ALTER SEQUENCE q RESTART WITH 5", 0, 0, 116, 0, {}},
  };
  for (const auto& k : cases) {
    c.read_only_cursor_option = k.read_only;
    c.cursor_variant_option = k.variant;
    analyse(k.sql);
    std::vector<std::int32_t> codes;
    for (const Reported& r : reported()) codes.push_back(r.code);
    EXPECT_EQ(c.statement_type, k.type) << k.sql;
    EXPECT_EQ(c.statement_value, k.value) << k.sql;
    EXPECT_EQ(codes, k.codes) << k.sql;
  }
}

// --- The compile driver with the real parser ---------------------------------------------------

class DriverParseTest : public tavik::compiler::testing::CompilerTest {
 protected:
  using Result = std::array<std::int32_t, result::words>;
  Result compile(std::string_view sql) {
    text_ = tavik::compiler::testing::text3_of(sql);
    std::int32_t offset = 0;
    std::int32_t length = static_cast<std::int32_t>(sql.size());
    options_ = {};
    options_[option::value] = 5;
    options_[option::session] = session_;
    Result r{};
    dqsqm2(r.data(), text_.data(), &offset, &length, nullptr, options_.data(), nullptr, nullptr);
    return r;
  }
  std::vector<std::int32_t> codes() const {
    std::vector<std::int32_t> out;
    for (const Condition& k : tavik::compiler::testing::reported()) out.push_back(k.code);
    return out;
  }
  std::vector<std::uint8_t> text_;
  std::array<std::int32_t, option::words> options_{};
};

TEST_F(DriverParseTest, HandedBackStatementsComeBackAfterSyntaxAnalysis) {
  const struct {
    std::string_view sql;
    std::int32_t type, option2;
  } cases[] = {{"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", 83, 5},
               {"SET SESSION DIAGNOSTICS SIZE 10", 104, 10}};
  for (const auto& k : cases) {
    const Result r = compile(k.sql);
    EXPECT_EQ(r[result::code], 0) << k.sql;
    EXPECT_EQ(r[result::type], k.type) << k.sql;
    EXPECT_EQ(r[result::descriptor], 0) << k.sql;
    EXPECT_EQ(options_[option::value], k.option2) << k.sql;
  }
}

TEST_F(DriverParseTest, SyntaxErrorsStopTheCompilation) {
  const Result r = compile("SELECT a FROM FROM t");
  EXPECT_EQ(r[result::code], -1);
  EXPECT_EQ(tavik::compiler::testing::reported().front().code, -12102);
}

// A statement that outgrows the first workspace is compiled again from its start: what the
// abandoned attempts reported goes with them.
TEST_F(DriverParseTest, ARestartedCompileReportsWhatAFirstAttemptWould) {
  std::string sql = "SELECT 1 2 FROM t WHERE a IN (1";
  for (int i = 2; i <= 3'000; ++i) sql += ", " + std::to_string(i);
  const Result r = compile(sql + ")");
  EXPECT_EQ(r[result::code], -1);
  EXPECT_EQ(codes(), std::vector<std::int32_t>{parser::err::assumed_missing});
}

// A session whose diagnostics area has no limit takes at most condition_ceiling conditions
// of one compilation, so the area's cost stays in proportion to the statement.
TEST_F(DriverParseTest, ACompilationReportsAtMostTheCeilingOfConditions) {
  EXPECT_EQ(compile(errors_every_pair(condition_ceiling + 200))[result::code], -1);
  const std::vector<std::int32_t> all = codes();
  EXPECT_EQ(all.size(), static_cast<std::size_t>(condition_ceiling));
  EXPECT_EQ(std::count(all.begin(), all.end(), parser::err::assumed_missing), condition_ceiling);
}

}  // namespace
