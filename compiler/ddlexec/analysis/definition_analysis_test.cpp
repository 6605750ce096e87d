// Tests of the definition analysis over statements parsed from SQL text: the refusals of
// checks and defaults, column references, VALUE in domains, UNIQUE against the key, and
// the ranges of defaults.
#include "compiler/ddlexec/analysis/definition_analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/ddlexec/ddl_test_support.h"
#include "compiler/front/semantic/stored_tree_test_support.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/statement_layout.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::testing::reported;

// The drivers take the DDL statement's own node, which hangs off the root of the compile, so the
// root itself would be the wrong argument.
std::int32_t ddl_root(CompileContext& k) { return get_word(k, k.root, stmt::root::statement); }

class DefinitionAnalysisTest : public tavik::compiler::testing::DdlTest {
 protected:
  // The codes that the analysis reports for the statement, in order, and its result.
  std::vector<std::int32_t> codes(std::string_view sql, void (*driver)(CompileContext*, std::int32_t*, std::int32_t),
                                  std::int32_t* result = nullptr) {
    // Empties the list behind reported(), so that the codes gathered below belong to this
    // statement alone and not to an earlier row of the same test.
    tavik::compiler::testing::clear_reported();
    // 99 is a value that no driver here answers, so a driver that leaves its result unset fails
    // the caller's comparison.
    std::int32_t answer = 99;
    // A statement that never gets as far as the probe would give an empty list and look like an
    // accepted one; the flag tells the two apart.
    bool reached = false;
    tavik::compiler::testing::run_probe(session_, sql, false, [&](CompileContext& k) {
      reached = true;
      driver(&k, &answer, ddl_root(k));
    });
    EXPECT_TRUE(reached) << sql;
    if (result != nullptr) *result = answer;
    std::vector<std::int32_t> out;
    for (const auto& r : reported()) out.push_back(r.code);
    return out;
  }
  std::vector<std::int32_t> table(std::string_view sql, std::int32_t* result = nullptr) {
    return codes(sql, qratbl, result);
  }
  std::vector<std::int32_t> domain(std::string_view sql, std::int32_t* result = nullptr) {
    return codes(sql, qradom, result);
  }
};

using Codes = std::vector<std::int32_t>;

// Column checks and table checks differ: a check written on column A that names B gives -12574
// although B exists, while an unknown C in a table check gives -12573. A refused operand is
// reported once: A + B with a CHAR column gives only -12530, because the sum then has class 0 and
// the comparison above it stays silent.
TEST_F(DefinitionAnalysisTest, ChecksOfATable) {
  const struct {
    const char* sql;
    Codes codes;
  } cases[] = {
      {"CREATE TABLE T (PRICE DECIMAL(8,2) CHECK (PRICE > 0))", {}},
      {"CREATE TABLE T (CREATED DATE CHECK (CREATED < CURRENT_DATE))", {-12854}},
      {"CREATE TABLE T (A INT, CHECK (A > (SELECT 1 FROM T)))", {-12571}},
      {"CREATE TABLE T (A INT, CHECK (A > COUNT(*)))", {-12570}},
      {"CREATE TABLE T (A INT, CHECK (A = USER))", {-12854}},
      {"CREATE TABLE T (A INT CHECK (B > 0), B INT)", {-12574}},
      {"CREATE TABLE T (A INT, CHECK (C > 0))", {-12573}},
      {"CREATE TABLE T (A INT, CHECK (T.A > 0))", {-12537}},
      {"CREATE TABLE T (A INT, CHECK (A > 'x'))", {-12531}},
      {"CREATE TABLE T (A INT, B CHAR(2), CHECK (A + B > 0))", {-12530}},
      {"CREATE TABLE T (A INT, CHECK (A > 1 AND CASE WHEN A > 2 THEN 1 ELSE 0 END = 1))", {}},
      {"CREATE TABLE T (D DATE, CHECK (D + INTERVAL '1' DAY > D))", {}},
  };
  for (const auto& k : cases) {
    std::int32_t result = 0;
    EXPECT_EQ(table(k.sql, &result), k.codes) << k.sql;
    // Reports of the analysis have severity 3, above the driver's limit of 2, so one code is
    // enough to turn the result from 0 to -1.
    EXPECT_EQ(result, k.codes.empty() ? 0 : -1) << k.sql;
  }
}

TEST_F(DefinitionAnalysisTest, DomainChecksNameOnlyValue) {
  EXPECT_EQ(domain("CREATE DOMAIN D AS INTEGER CHECK (VALUE > 0)"), Codes{});
  EXPECT_EQ(domain("CREATE DOMAIN D AS INTEGER CHECK (X > 0)"), Codes{-12535});
  // VALUE takes the domain's type, so EXTRACT reads a declared type.
  EXPECT_EQ(domain("CREATE DOMAIN D AS TIME(2) CHECK (EXTRACT(SECOND FROM VALUE) < 30)"), Codes{});
  // A TIME offers only hour, minute and second to EXTRACT, so YEAR is refused although the operand
  // is a datetime.
  EXPECT_EQ(domain("CREATE DOMAIN D AS TIME CHECK (EXTRACT(YEAR FROM VALUE) < 30)"), Codes{-12278});
}

// The rows sit on both sides of a limit: USER needs room for 128 characters, so 127 is refused.
// DECIMAL(3,1) leaves two digits before the point, so 12.5 fits and 123.5 does not. A default of
// the wrong kind gives -12538 instead of the range code -12542.
TEST_F(DefinitionAnalysisTest, DomainDefaultsFitTheirType) {
  const struct {
    const char* sql;
    Codes codes;
  } cases[] = {
      {"CREATE DOMAIN D AS DATE DEFAULT CURRENT_DATE", {}},
      {"CREATE DOMAIN D AS VARCHAR(128) DEFAULT USER", {}},
      {"CREATE DOMAIN D AS VARCHAR(127) DEFAULT USER", {-12542}},
      {"CREATE DOMAIN D AS CHAR(4) DEFAULT 'abcd'", {}},
      {"CREATE DOMAIN D AS CHAR(3) DEFAULT 'abcd'", {-12542}},
      {"CREATE DOMAIN D AS CHAR(2) DEFAULT 'abc'", {-12542}},
      {"CREATE DOMAIN D AS INTEGER DEFAULT 'x'", {-12538}},
      {"CREATE DOMAIN D AS DECIMAL(3,1) DEFAULT 12.5", {}},
      {"CREATE DOMAIN D AS DECIMAL(3,1) DEFAULT 123.5", {-12542}},
      {"CREATE DOMAIN D AS INTERVAL HOUR DEFAULT INTERVAL '5' DAY", {-12542}},
      {"CREATE DOMAIN D AS NCHAR(2) DEFAULT N'abc'", {-12542}},
      {"CREATE DOMAIN D AS INTEGER DEFAULT 1.5E3", {}},
      {"CREATE DOMAIN D AS INTEGER DEFAULT NULL", {}},
  };
  for (const auto& k : cases) EXPECT_EQ(domain(k.sql), k.codes) << k.sql;
}

// UNIQUE constraints of the CREATE TABLE against its key and each other.
void unique_check(CompileContext* k, std::int32_t* result, std::int32_t root) {
  *result = qratkp(k, get_word(*k, root, stmt::create_table::key_columns), get_word(*k, root, stmt::create_table::uniques));
}

// Column order does not matter: UNIQUE (A, B) repeats PRIMARY KEY (B, A). Sharing only some
// columns is no repeat, so UNIQUE (A, B) beside the key (A) passes.
TEST_F(DefinitionAnalysisTest, UniqueConstraintsThatRepeatTheKeyOrEachOther) {
  const struct {
    const char* sql;
    Codes codes;
  } cases[] = {
      {"CREATE TABLE T (A INT, B INT, PRIMARY KEY (B, A), UNIQUE (A, B))", {-12582}},
      {"CREATE TABLE T (A INT, B INT, UNIQUE (A), UNIQUE (A))", {-12583}},
      {"CREATE TABLE T (A INT, B INT, PRIMARY KEY (A), UNIQUE (A, B), UNIQUE (B))", {}},
  };
  for (const auto& k : cases) {
    std::int32_t result = 0;
    EXPECT_EQ(codes(k.sql, unique_check, &result), k.codes) << k.sql;
    // qratkp answers 1 for no repeat and 0 for a repeat, unlike the 0 and -1 of the table and
    // domain drivers.
    EXPECT_EQ(result, k.codes.empty() ? 1 : 0);
  }
}

// A condition nested deeper than the traversal stack holds.
class DeepConditionTest : public tavik::compiler::testing::DdlTest {
 protected:
  // The test builds its tree by hand from two nodes per stack entry, so the workspace must be
  // large enough for all of them to be allocated before the walk starts.
  DeepConditionTest() { workspace_bytes_ = 1'000'000; }
};

TEST_F(DeepConditionTest, ANestingDeeperThanTheTraversalStackEndsTheCompile) {
  // One leaf serves as the second operand of every level, so each level costs a single new node.
  const std::int32_t leaf = qqwsal(&c, expr::size_bytes);
  set_word(c, leaf, expr::kind, expr::kind_code::null_value);
  std::int32_t condition = leaf;
  for (int level = 0; level < 2 * tavik::compiler::traversal_entries; ++level) {
    const std::int32_t n = qqwsal(&c, expr::size_bytes);
    set_word(c, n, expr::kind, 8);  // AND
    // The condition built so far becomes the first operand, so the depth grows by one with each
    // round.
    set_word(c, n, expr::operands, condition);
    set_word(c, n, expr::operands + 1, leaf);
    condition = n;
  }
  // The walk must leave by unwinding instead of returning. The tree holds only AND and null nodes
  // and names no column, so 0 is passed as the root.
  EXPECT_TRUE(tavik::compiler::testing::unwinds(c, [&] { qreana(&c, condition, 1, 0); }));
  const auto conditions = reported();
  // Stops the test here on an empty list, since back() on an empty vector is undefined.
  ASSERT_FALSE(conditions.empty());
  EXPECT_EQ(conditions.back().code, -11107);
}

}  // namespace
