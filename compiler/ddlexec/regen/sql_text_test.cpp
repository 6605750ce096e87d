// Tests of SQL text regeneration: checks parsed and analysed from SQL text are printed
// back as they were written, in the normalised form; hand-built trees cover what a
// check cannot hold.
#include "compiler/ddlexec/regen/sql_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/ddlexec/analysis/definition_analysis.h"
#include "compiler/ddlexec/ddl_test_support.h"
#include "compiler/front/parser/tree_dump_test_support.h"
#include "compiler/front/semantic/stored_tree_test_support.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/workspace/diagnostics.h"

namespace {

using namespace tavik::compiler;
namespace ddl = tavik::compiler::ddl;
// The buffer every caller gives the printer.
constexpr std::int32_t stored_text_bytes = 90'009;

// 8-bit text of a buffer in the NCHAR storage form (characters above 255 as '?').
std::string narrow(const std::vector<std::uint8_t>& buffer, std::int32_t bytes) {
  // A character takes three bytes, so nine bytes give three characters, read at offsets 0, 3 and
  // 6. The loop condition ignores an incomplete group at the end, and a count of zero or less
  // gives an empty string.
  std::string out;
  for (std::int32_t k = 0; k + 2 < bytes; k += 3)
    out += buffer[k] == 0 && buffer[k + 1] == 0 ? static_cast<char>(buffer[k + 2]) : '?';
  return out;
}

// Fixture for the printing tests. Its helper compiles a CREATE TABLE, runs the table analysis,
// then prints the condition of the first check into a guarded buffer, so a test needs only the SQL
// and the expected text.
class SqlTextTest : public tavik::compiler::testing::DdlTest {
 protected:
  // The text of the first table check of a CREATE TABLE, analysed and printed as a
  // stored check is; `bytes` receives qrprin's answer.
  std::string check_text(std::string_view sql, std::int32_t buffer_bytes = stored_text_bytes,
                         std::int32_t* bytes = nullptr) {
    std::string text;
    // Shows that the probe ran the lambda at all. Without it a statement that never got that far
    // would only look like an empty text.
    bool reached = false;
    tavik::compiler::testing::run_probe(session_, sql, false, [&](CompileContext& k) {
      reached = true;
      const std::int32_t root = get_word(k, k.root, stmt::root::statement);
      std::int32_t result = 0;
      // The analysis has to come before the printing, because the expected texts are those of the
      // analysed condition.
      qratbl(&k, &result, root);
      // A failed ASSERT inside the lambda leaves only the lambda. The helper then still returns,
      // with an empty text.
      ASSERT_EQ(result, 0) << sql;
      const std::int32_t checks = get_word(k, root, stmt::create_table::checks);
      ASSERT_NE(checks, 0) << sql;
      const std::int32_t check = get_word(k, checks, ws::cell_element);
      const std::int32_t condition = get_word(k, check, constraint::body);
      // The sixteen extra bytes hold 0xEE and lie beyond the size told to the printer. The loop
      // below finds any of them that changed.
      std::vector<std::uint8_t> buffer(static_cast<std::size_t>(buffer_bytes) + 16, 0xEE);
      const std::int32_t depth = k.traversal_depth;
      const std::int32_t answer = qrprin(&k, condition, 1, buffer.data(), buffer_bytes);
      EXPECT_EQ(k.traversal_depth, depth) << "the walk leaves the stack as it found it";
      for (std::size_t b = static_cast<std::size_t>(buffer_bytes); b < buffer.size(); ++b)
        EXPECT_EQ(buffer[b], 0xEE) << "written past the buffer";
      if (bytes != nullptr) *bytes = answer;
      text = narrow(buffer, answer);
    });
    EXPECT_TRUE(reached) << sql;
    return text;
  }
};

// Checks as written and as stored: the corpus of the printer and of the round trip.
const struct {
  // The expected text is not always the wording of the SQL: NOT (X > 0) becomes "X" <= 0, a CASE
  // without ELSE gains else NULL, and nested operators get their own parentheses, as in "X" + (1 *
  // 2). An apostrophe in a literal and a quote in a name stay doubled.
  const char* sql;
  const char* text;
} check_corpus[] = {
    {"CREATE TABLE T (X INT, Y INT, CHECK (X > 0 AND Y IS NULL))", R"(("X" > 0 and "Y" is null))"},
    {"CREATE TABLE T (X INT, Y INT, CHECK (X = 1 OR Y <> 2))", R"(("X" = 1 or "Y" <> 2))"},
    {"CREATE TABLE T (X INT, CHECK (X < 1 OR X >= 2 OR X <= 3))", R"((("X" < 1 or "X" >= 2) or "X" <= 3))"},
    {"CREATE TABLE T (X INT, CHECK (NOT (X > 0)))", R"("X" <= 0)"},
    {"CREATE TABLE T (S CHAR(9), CHECK (S LIKE 'a%' AND S NOT LIKE 'b%'))",
     R"(("S" like 'a%' and "S" not like 'b%'))"},
    {"CREATE TABLE T (S CHAR(9), CHECK (S IS NOT NULL))", R"("S" is not null)"},
    {"CREATE TABLE T (X INT, CHECK (X + 1 * 2 > -X))", R"(("X" + (1 * 2)) > -"X")"},
    {"CREATE TABLE T (X INT, CHECK (CASE WHEN X > 2 THEN 1 ELSE 0 END = 1))",
     R"(case when "X" > 2 then 1 else 0 end = 1)"},
    {"CREATE TABLE T (X INT, CHECK (CASE WHEN X > 2 OR X < 0 THEN 1 END = 1))",
     R"(case when ("X" > 2 or "X" < 0) then 1 else NULL end = 1)"},
    {"CREATE TABLE T (S CHAR(9), CHECK (UPPER(S) = SUBSTRING(S FROM 1 FOR 2)))",
     R"(UPPER("S") = SUBSTRING("S" from 1 for 2))"},
    {"CREATE TABLE T (S CHAR(9), CHECK (S = 'O''Brien'))", R"("S" = 'O''Brien')"},
    {"CREATE TABLE T (X INT, CHECK (CAST(X AS DECIMAL(5,2)) > 0 AND CAST(X AS NUMERIC(4,1)) < 9))",
     R"((cast("X" as DEC(5,2)) > 0 and cast("X" as NUMERIC(4,1)) < 9))"},
    {"CREATE TABLE T (D DATE, CHECK (EXTRACT(YEAR FROM D) > 2000))", R"(EXTRACT(YEAR from "D") > 2000)"},
    {"CREATE TABLE T (S CHAR(9), CHECK (TRIM(LEADING 'x' FROM S) <> ''))", R"(TRIM(LEADING 'x' from "S") <> '')"},
    {"CREATE TABLE T (X INT, CHECK (MOD(X, 2) = ABS(X)))", R"(MOD("X",2) = ABS("X"))"},
    {R"(CREATE TABLE T ("A""B" INT, CHECK ("A""B" > 0)))", R"("A""B" > 0)"},
};

TEST_F(SqlTextTest, ChecksReadAsWritten) {
  // EXPECT rather than ASSERT lets the remaining entries run after a mismatch, and the SQL in the
  // message tells which one failed.
  for (const auto& k : check_corpus) EXPECT_EQ(check_text(k.sql), k.text) << k.sql;
}

TEST_F(SqlTextTest, ColumnsOfACheckAreRecorded) {
  tavik::compiler::testing::run_probe(session_, "CREATE TABLE T (X INT, Y INT, CHECK (X > Y OR X > 0))", false,
                                      [&](CompileContext& k) {
    const std::int32_t root = get_word(k, k.root, stmt::root::statement);
    std::int32_t result = 0;
    qratbl(&k, &result, root);
    const std::int32_t check = get_word(k, get_word(k, root, stmt::create_table::checks), ws::cell_element);
    std::vector<std::uint8_t> buffer(stored_text_bytes);
    // Emptying the list here means that what is found afterwards was recorded by the printing, not
    // by the analysis before it.
    k.referenced_objects = 0;
    qrprin(&k, get_word(k, check, constraint::body), 1, buffer.data(), stored_text_bytes);
    std::vector<std::string> names;
    // The records form a linked list in the workspace, and a next word of 0 ends it. X stands
    // twice in the check but is expected once, so a repeated column must not add a second record.
    for (std::int32_t r = k.referenced_objects; r != 0; r = get_word(k, r, object_ref::next)) {
      EXPECT_EQ(get_word(k, r, object_ref::kind), 6);
      EXPECT_EQ(get_word(k, r, object_ref::id), 0);
      names.emplace_back(reinterpret_cast<const char*>(qqwsad(&k, r + object_ref::name_byte)));
    }
    // Sorting keeps the test independent of the order in which the columns were recorded.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"X", "Y"}));
  });
}

// A text that cannot be stored whole is reported, never cut: the answer says so and
// nothing is written past the buffer.
TEST_F(SqlTextTest, TextThatDoesNotFitIsReported) {
  const std::string small = "CREATE TABLE T (X INT, Y INT, CHECK (X > 0 AND Y IS NULL))";
  const std::string whole = R"(("X" > 0 and "Y" is null))";
  // The text has 25 characters, so it needs 75 bytes at three bytes a character.
  const auto need = static_cast<std::int32_t>(3 * whole.size());
  const struct {
    std::int32_t buffer;
    bool fits;
  } cases[] = {{need + 1, true}, {need, false}, {need - 3, false}, {4, false}};
  for (const auto& k : cases) {
    std::int32_t answer = 0;
    const std::string text = check_text(small, k.buffer, &answer);
    if (k.fits) {
      EXPECT_EQ(text, whole);
      // The answer counts the text only, 75, and leaves out the spare byte that the buffer must
      // have.
      EXPECT_EQ(answer, need);
    } else {
      EXPECT_EQ(answer, ddl::print::text_does_not_fit) << k.buffer;
    }
  }

  // 5,000 national apostrophes, the most a literal holds, double to 10,000: the text is
  // stored whole in the buffer every caller gives, and refused in one too small for it.
  const std::string apostrophes(10'000, '\'');
  const std::string sql = "CREATE TABLE T (N NCHAR(5000), CHECK (N <> N'" + apostrophes + "'))";
  std::int32_t answer = 0;
  EXPECT_EQ(check_text(sql, stored_text_bytes, &answer), "\"N\" <> N'" + apostrophes + "'");
  // The 10,010 characters are nine for "N" <> N' in front, the 10,000 apostrophes and the closing
  // one.
  EXPECT_EQ(answer, 3 * 10'010);
  // This buffer has exactly the 30,030 bytes of the text, one short of what the printer accepts.
  check_text(sql, 3 * 10'010, &answer);
  EXPECT_EQ(answer, ddl::print::text_does_not_fit);
}

// Here the query is printed straight from the view's tree, with no analysis call in the probe, and
// qrprin gets 4 where the checks pass 1. Joins and unions come out in parentheses, a plain select
// without them.
TEST_F(SqlTextTest, ViewQueries) {
  const struct {
    const char* sql;
    const char* text;
  } cases[] = {
      {"CREATE VIEW V AS SELECT X FROM S.T WHERE X > 0", R"(select "X" from "S"."T" where "X" > 0)"},
      {"CREATE VIEW V AS SELECT DISTINCT X AS Y, COUNT(*), COUNT(DISTINCT Z) FROM S.T AS Q GROUP BY X HAVING "
       "COUNT(*) > 1",
       R"(select distinct "X" as "Y",COUNT(*),COUNT(distinct "Z") from "S"."T" as "Q" group by "X" having COUNT(*) > 1)"},
      {"CREATE VIEW V AS SELECT X FROM S.T UNION ALL SELECT X FROM S.U",
       R"((select "X" from "S"."T" union all select "X" from "S"."U"))"},
      {"CREATE VIEW V AS SELECT X FROM S.T LEFT JOIN S.U ON X = Y", R"(select "X" from ("S"."T" left join "S"."U" on "X" = "Y"))"},
      {"CREATE VIEW V AS SELECT X FROM S.T RIGHT JOIN S.U ON X = Y", R"(select "X" from ("S"."T" right join "S"."U" on "X" = "Y"))"},
  };
  for (const auto& k : cases) {
    // Stays empty if the probe never runs its lambda, and the comparison below then fails because
    // no expected text is empty.
    std::string text;
    tavik::compiler::testing::run_probe(session_, k.sql, false, [&](CompileContext& c) {
      const std::int32_t root = get_word(c, c.root, stmt::root::statement);
      std::vector<std::uint8_t> buffer(stored_text_bytes);
      const std::int32_t answer =
          qrprin(&c, get_word(c, root, stmt::create_view::query), 4, buffer.data(), stored_text_bytes);
      text = narrow(buffer, answer);
    });
    EXPECT_EQ(text, k.text) << k.sql;
  }
}

// The table every check of the corpus is stored for, as the catalog holds it once created.
fake::Catalog stored_check_catalog() {
  namespace dt = tavik::dict_type;
  fake::Catalog k;
  // The path and ident name the same owner as the table, the one that the ALTER TABLE of the round
  // trip writes out.
  k.path = {"OWNER"};
  k.ident = "OWNER";
  fake::Table t;
  t.schema = t.owner = "OWNER";
  t.name = "T";
  t.id = 2001;
  t.primary_key_id = 2001;
  t.reclen = 64;
  const struct {
    const char* name;
    std::int32_t type, size, blen;
  } columns[] = {{"X", dt::integer, 10, 4}, {"Y", dt::integer, 10, 4}, {"S", dt::character, 9, 9},
                 {"D", dt::date, 10, 4},    {"A\"B", dt::integer, 10, 4}};
  std::int32_t offset = 0;
  for (const auto& c : columns) {
    fake::Column column;
    column.name = c.name;
    column.type = c.type;
    column.size = c.size;
    column.blen = c.blen;
    // Columns are laid end to end: with lengths 4, 4, 9, 4 and 4 the offsets are 0, 4, 8, 17 and
    // 21. The total of 25 stays within the record length of 64 set above.
    column.record_offset = offset;
    offset += c.blen;
    t.columns.push_back(column);
  }
  k.tables.push_back(t);
  return k;
}

// Unlike SqlTextTest, this fixture starts with a catalog that already holds T, because an ALTER
// TABLE needs an existing table to find its columns in.
class StoredCheckTest : public tavik::compiler::testing::DdlTest {
 protected:
  StoredCheckTest() : DdlTest("OWNER", stored_check_catalog()) {}
};

// A stored check is compiled again from its source, the ALTER TABLE that adds it: the
// condition analysed from the stored text is the condition first analysed.
TEST_F(StoredCheckTest, TheStoredTextGivesTheConditionAgain) {
  for (const auto& k : check_corpus) {
    SCOPED_TRACE(k.sql);
    std::string first;
    std::string text;
    tavik::compiler::testing::run_probe(session_, k.sql, false, [&](CompileContext& c) {
      const std::int32_t root = get_word(c, c.root, stmt::root::statement);
      std::int32_t result = 0;
      qratbl(&c, &result, root);
      ASSERT_EQ(result, 0);
      const std::int32_t check = get_word(c, get_word(c, root, stmt::create_table::checks), ws::cell_element);
      const std::int32_t condition = get_word(c, check, constraint::body);
      std::vector<std::uint8_t> buffer(stored_text_bytes);
      // The buffer goes to narrow by reference and the call of qrprin is finished before narrow
      // starts reading, so it sees the printed bytes.
      text = narrow(buffer, qrprin(&c, condition, 1, buffer.data(), stored_text_bytes));
      // The dump is taken after the analysis, so it is the analysed condition that the second pass
      // has to reproduce.
      first = tavik::compiler::testing::dump_expression(c, condition);
    });
    // Guards the comparison at the end: two empty dumps would be equal and prove nothing. This
    // ASSERT stands outside the lambda, so a failure ends the whole test.
    ASSERT_FALSE(first.empty());
    // The parentheses of the check are added here, as the stored text is the bare condition: "X"
    // <= 0 becomes add check("X" <= 0).
    const std::string source = R"(alter table "OWNER"."T" add check()" + text + ")";
    std::string again;
    tavik::compiler::testing::run_probe(session_, source, false, [&](CompileContext& c) {
      const std::int32_t root = get_word(c, c.root, stmt::root::statement);
      ASSERT_EQ(get_word(c, root, stmt::kind), stmt::kind_code::alter_constraint);
      const std::int32_t condition = get_word(c, get_word(c, root, stmt::alter_constraint::check), constraint::body);
      // The condition is analysed directly in the table check mode, whereas the first pass reached
      // it through qratbl. Both ways must give the same tree.
      qreana(&c, condition, ddl::analysis_mode::table_check, root);
      // Warnings are allowed, but anything more severe means that the stored text did not compile
      // cleanly.
      EXPECT_LE(c.highest_severity, severity_warning);
      again = tavik::compiler::testing::dump_expression(c, condition);
    });
    EXPECT_EQ(again, first) << source;
  }
}

}  // namespace
