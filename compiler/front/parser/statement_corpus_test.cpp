// End to end through the compile driver with the real parser and the semantic-analysis
// stub: a corpus that builds every statement kind compiles without a diagnostic, and every
// reference in each tree lies inside the area and leads to a node of the layout that its
// field implies.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/driver/compile_records.h"
#include "compiler/front/parser/tree_check_test_support.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/workspace/compile_test_support.h"
#include "compiler/front/workspace/workspace.h"

namespace {

using namespace tavik::compiler;

constexpr std::string_view corpus[] = {
    "CREATE TABLE S.T (A INT NOT NULL PRIMARY KEY, B CHAR(10) DEFAULT 'x' REFERENCES P (K) ON DELETE "
    "CASCADE, "
    "C DM COLLATE S.C UNIQUE, D DECIMAL(5, 2) CHECK (D BETWEEN 0 AND 9), UNIQUE (B), "
    "CONSTRAINT K CHECK (A > 0 AND B LIKE 'a%'), FOREIGN KEY (C) REFERENCES Q) IN BANK",
    "CREATE UNIQUE INDEX I ON T (A DESC, B COLLATE C)",
    "CREATE VIEW V (X, Y) AS SELECT A, COUNT(*) FROM T1 LEFT JOIN T2 ON T1.K = T2.K GROUP BY A "
    "HAVING COUNT(*) > 1 WITH CHECK OPTION",
    "CREATE SYNONYM Y FOR S.T",
    "CREATE IDENT U AS USER USING 'PW' WITHOUT SCHEMA",
    "CREATE IDENT G AS GROUP",
    "CREATE DATABANK D OF 10 PAGES IN 'f' WITH LOG OPTION",
    "CREATE DOMAIN DM AS DECIMAL(10, 2) DEFAULT 0 CHECK (VALUE BETWEEN 0 AND 100)",
    "CREATE SHADOW H FOR D IN 'g'",
    "DROP TABLE T CASCADE",
    "DROP INDEX I",
    "DROP IDENT U",
    "DROP SHADOW H",
    "DROP DATABANK D",
    "DROP SCHEMA S",
    "ALTER TABLE T ADD COLUMN E INT NOT NULL REFERENCES P",
    "ALTER TABLE T ADD (E INT DEFAULT 1, F DM)",
    "ALTER TABLE T ALTER E SET DEFAULT CURRENT_DATE",
    "ALTER TABLE T ALTER COLUMN E VARCHAR(20) COLLATE C",
    "ALTER TABLE T DROP E RESTRICT",
    "ALTER IDENT U IDENTIFIED BY 'NEW'",
    "ALTER DATABANK D ADD 5 PAGES",
    "ALTER DATABANK D TO TRANS OPTION",
    "ALTER SHADOW H INTO 'h'",
    "COMMENT ON COLUMN S.T.A IS 'text'",
    "COMMENT ON IDENT U IS N'x'",
    "COMMENT ON DATABANK D IS 'd'",
    "GRANT IDENT, SHADOW TO U",
    "GRANT EXECUTE ON FUNCTION F TO U WITH GRANT OPTION",
    "GRANT SELECT, UPDATE (A) ON T TO U, PUBLIC",
    "REVOKE SCHEMA FROM U",
    "REVOKE USAGE ON DOMAIN DM FROM U RESTRICT",
    "REVOKE ALL PRIVILEGES ON T FROM U CASCADE",
    "SELECT DISTINCT A AS X, B + 1, T.* FROM T WHERE A IN (SELECT K FROM U) ORDER BY 1 DESC, B",
    "SELECT * FROM {ORDER} T {INDEX I} X NATURAL JOIN U WHERE CASE A WHEN 1 THEN B ELSE C END = 2 FOR UPDATE "
    "OF B",
    "SELECT A FROM T UNION ALL SELECT B FROM U UNION (V RIGHT JOIN W USING (K))",
    "DELETE FROM T WHERE A IS NULL OR NOT B < 2",
    "DELETE FROM T WHERE CURRENT OF CUR",
    "UPDATE T SET A = A + 1, B = DEFAULT WHERE NOT EXISTS (SELECT * FROM U)",
    "UPDATE T SET A = NULL WHERE CURRENT OF CUR",
    "INSERT INTO T (A, B) VALUES (1, CAST(NULL AS INT))",
    "INSERT INTO T SELECT * FROM U",
    "INSERT INTO T DEFAULT VALUES",
    "COMMIT",
    "ROLLBACK WORK",
    "START TRANSACTION",
    "SET PATH S1, S2",
    "ENTER 'P' USING 'PW'",
    "CREATE ONLINE BACKUP IN 'b' FOR DATABANK D",
    "CREATE INCREMENTAL BACKUP IN 'i' FOR DATABANK D",
    "ALTER DATABANK D RESTORE BETWEEN TIMESTAMP '2001-01-01 00:00:00' AND TIMESTAMP '2002-01-01 00:00:00' "
    "USING 'b'",
    "SET DATABANK D ONLINE PRESERVE LOG",
    "SET SHADOW H1, H2 OFFLINE",
    "UPDATE STATISTICS FOR TABLE T, U WITH INDEX CHECK",
    "DELETE STATISTICS FOR IDENT U",
    "CREATE SEQUENCE Q INITIAL_VALUE = 1 INCREMENT = 1 MAX_VALUE = 100",
    "CREATE SCHEMA S AUTHORIZATION U CREATE TABLE T (A INT) CREATE VIEW V AS SELECT * FROM T "
    "CREATE INDEX I ON T (A) CREATE DOMAIN DM INT CREATE SYNONYM Y FOR T CREATE SEQUENCE Q "
    "CREATE COLLATION C FROM BASE GRANT SELECT ON V TO PUBLIC",
    "START LOAD FOR T",
    "COMMIT LOAD FOR T",
    "ROLLBACK LOAD FOR T",
    "ALTER TABLE T ADD CONSTRAINT FK FOREIGN KEY (A) REFERENCES P (K) ON DELETE SET DEFAULT",
    "ALTER TABLE T ADD UNIQUE (A, B)",
    "ALTER TABLE T DROP CONSTRAINT FK",
    "START BACKUP",
    "COMMIT BACKUP",
    "ROLLBACK BACKUP",
    "COMMIT BACKUP FOR EXPORT",
    "CREATE COLLATION C FROM S.BASE USING 'a < b'",
    "ALTER SEQUENCE Q RESTART WITH 10",
};

// What the semantic-analysis stub found in the trees it was given.
struct Findings {
  std::set<std::int32_t> kinds;
  std::vector<std::string> problems;
  std::int32_t trees = 0;
};

Findings& findings() {
  static Findings f;
  return f;
}

void check_tree(CompileContext& c) {
  tavik::compiler::testing::TreeChecker checker(c);
  checker.check_root(c.root);
  Findings& f = findings();
  ++f.trees;
  f.kinds.insert(checker.statement_kinds().begin(), checker.statement_kinds().end());
  f.problems.insert(f.problems.end(), checker.problems().begin(), checker.problems().end());
}

class StatementCorpusTest : public tavik::compiler::testing::CompilerTest {};

TEST_F(StatementCorpusTest, EveryStatementKindBuildsAWellFormedTree) {
  findings() = {};
  for (std::string_view sql : corpus) {
    SCOPED_TRACE(sql);
    stubs::reset_stubs();
    stubs::stub_state().semantic = check_tree;
    const std::vector<std::uint8_t> text = tavik::compiler::testing::text3_of(sql);
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(sql.size());
    std::array<std::int32_t, option::words> options{};
    std::array<std::int32_t, result::words> r{};
    const std::int32_t trees = findings().trees;
    dqsqm2(r.data(), text.data(), &offset, &length, nullptr, options.data(), nullptr, nullptr);
    EXPECT_GE(r[result::code], 0);
    EXPECT_EQ(findings().trees, trees + 1);
    for (const stubs::Condition& k : stubs::stub_state().conditions) ADD_FAILURE() << k.code << " " << k.text;
  }
  for (const std::string& p : findings().problems) ADD_FAILURE() << p;
  std::set<std::int32_t> all;
  for (std::int32_t kind = stmt::kind_code::create_table; kind <= stmt::kind_code::alter_sequence; ++kind)
    all.insert(kind);
  EXPECT_EQ(findings().kinds, all);
}

// The checker itself finds a reference that leaves the area and a node of the wrong layout.
void corrupt_and_check(CompileContext& c) {
  const std::int32_t table = get_word(c, c.root, stmt::root::statement);
  const std::int32_t columns = get_word(c, table, stmt::create_table::columns);
  const std::int32_t column = get_word(c, columns, ws::cell_element);
  set_word(c, column, column_def::type, 1 << 30);   // outside the area
  set_word(c, column, column_def::domain, column);  // a column definition where a name belongs
  check_tree(c);
}

TEST_F(StatementCorpusTest, TheCheckFindsBrokenReferences) {
  findings() = {};
  stubs::reset_stubs();
  stubs::stub_state().semantic = corrupt_and_check;
  constexpr std::string_view sql = "CREATE TABLE T (A INT)";
  const std::vector<std::uint8_t> text = tavik::compiler::testing::text3_of(sql);
  std::int32_t offset = 0;
  const auto length = static_cast<std::int32_t>(sql.size());
  std::array<std::int32_t, option::words> options{};
  std::array<std::int32_t, result::words> r{};
  dqsqm2(r.data(), text.data(), &offset, &length, nullptr, options.data(), nullptr, nullptr);
  ASSERT_EQ(findings().problems.size(), 2u);
  EXPECT_NE(findings().problems[0].find("outside the area"), std::string::npos) << findings().problems[0];
  EXPECT_NE(findings().problems[1].find("without name"), std::string::npos) << findings().problems[1];
}

}  // namespace
