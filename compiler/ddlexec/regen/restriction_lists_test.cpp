// Tests of the Level-2 restriction lists: conditions parsed from SQL, converted, and the
// rows that reach the recording fake of the dictionary operations.
#include "compiler/ddlexec/regen/restriction_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/ddlexec/adapters/dictionary_operations.h"
#include "compiler/ddlexec/adapters/operations_fake.h"
#include "compiler/ddlexec/ddl_test_support.h"
#include "compiler/front/semantic/stored_tree_test_support.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/workspace/workspace.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::ddl::testing::OperationsFake;
using Rows = std::vector<std::string>;

// "AND" or "OR", the dictionary's operator code and the value ("NULL" for length -1).
std::string row_text(std::int32_t logical, std::int32_t op, std::int32_t length, const std::string& value) {
  return std::string(logical == 1 ? "AND " : "OR ") + std::to_string(op) + " " + (length == -1 ? "NULL" : value);
}

// The rows handed to the catalog by the conversion under test, read through operations of
// the test's own (the statement's own executor, which runs after it, writes its rows too).
Rows written;
bool capturing = false;
std::string value_of(const std::int32_t* length, const std::uint8_t* value) {
  return *length > 0 ? std::string(reinterpret_cast<const char*>(value), static_cast<std::size_t>(*length)) : "";
}
void keep_view_row(std::int32_t* status, const std::int32_t*, const std::int32_t* logical, const std::int32_t*,
                   const std::int32_t*, const std::int32_t* op, const std::int32_t* length, const std::uint8_t* value) {
  if (capturing) written.push_back(row_text(*logical, *op, *length, value_of(length, value)));
  status[0] = 0;
}
void keep_domain_row(std::int32_t* status, const std::int32_t*, const std::int32_t* logical, const std::int32_t* op,
                     const std::int32_t* length, const std::uint8_t* value) {
  if (capturing) written.push_back(row_text(*logical, *op, *length, value_of(length, value)));
  status[0] = 0;
}

class RestrictionListTest : public tavik::compiler::testing::DdlTest {
 protected:
  // The condition of a view's WHERE (complement 0) or of a domain's first check
  // (complement 2), converted and written; {"no list"} when not converted.
  Rows convert(const std::string& sql, bool domain) {
    auto table = ddl::dictionary_operations();
    table.ddvwr3 = keep_view_row;
    table.ddrst3 = keep_domain_row;
    ddl::install_operations(table);
    written.clear();
    Rows out;
    tavik::compiler::testing::run_probe(session_, sql, false, [&](CompileContext& cc) {
      const std::int32_t ddl = get_word(cc, cc.root, stmt::root::statement);
      std::int32_t condition = 0;
      if (domain) {
        const std::int32_t checks = get_word(cc, ddl, stmt::create_domain::checks);
        condition = get_word(cc, get_word(cc, checks, ws::cell_element), constraint::body);
      } else {
        condition = get_word(cc, get_word(cc, ddl, stmt::create_view::query), stmt::query_spec::where);
      }
      ddl::RestrictionArea area;
      std::int32_t first = -1;
      if (qrchl2(&cc, &area, &first, condition, domain ? 2 : 0) == 0) {
        out.push_back("no list");
        return;
      }
      EXPECT_EQ(cc.restriction_depth, 0);
      std::int32_t status = 0;
      capturing = true;
      if (domain) {
        qrwl2d(&cc, &status, 7, &area, first);
      } else {
        qrwl2v(&cc, &status, 7, &area, first);
      }
      capturing = false;
      EXPECT_EQ(status, 0);
    });
    return out.empty() ? written : out;
  }
  Rows view(const std::string& condition) { return convert("CREATE VIEW V AS SELECT A FROM T WHERE " + condition, false); }
  Rows domain(const std::string& check) { return convert("CREATE DOMAIN D CHAR(80) CHECK (" + check + ")", true); }
  OperationsFake operations;
};

const Rows no_list = {"no list"};

// Operators as the view adapter stores them: 1 "=", 3 "<", 6 ">", 9 LIKE.
TEST_F(RestrictionListTest, ViewConditionsBecomeClausesOfAlternatives) {
  const struct {
    std::string condition;
    Rows rows;
  } cases[] = {
      {"A = 1 AND B = 2", {"AND 1 1", "AND 1 2"}},
      {"A = 1 OR B = 2", {"AND 1 1", "OR 1 2"}},
      {"(A = 1 OR B = 2) AND C = 3", {"AND 1 1", "OR 1 2", "AND 1 3"}},
      {"(A = 1 AND B = 2) OR C = 3", {"AND 1 1", "OR 1 3", "AND 1 2", "OR 1 3"}},
      // Written the other way round: the comparison is mirrored.
      {"5 < A", {"AND 6 5"}},
      // A LIKE with a constant prefix, which the parser wraps in the prefix's range.
      {"A LIKE 'x%'", {"AND 9 x%"}},
      {"A LIKE 'x_' AND B LIKE '%y'", {"AND 9 x_", "AND 9 %y"}},
      {"A NOT LIKE 'x%' ESCAPE '!'", {"AND 10 x%"}},
      {"B IS NULL OR B IS NOT NULL", {"AND 1 NULL", "OR 2 NULL"}},
      {"C = USER", {"AND 1 "}},
      // Signs over a literal the parser does not fold.
      {"A = -'5'", {"AND 1 -5"}},
      {"A = -(-'5')", {"AND 1 5"}},
      {"A = -5", {"AND 1 -5"}},
      // Shapes a list cannot hold.
      {"A = B", no_list},
      {"A + 1 = 2", no_list},
      {"A = 1 OR EXISTS (SELECT * FROM T)", no_list},
      {"A IN (SELECT B FROM T)", no_list},
      {"1 = 2", no_list},
      {"A LIKE B", no_list},
  };
  for (const auto& k : cases) EXPECT_EQ(view(k.condition), k.rows) << k.condition;
}

// A value is stored whole or the condition gets no list: a cut value would restrict
// differently from the condition.
TEST_F(RestrictionListTest, ValuesLongerThanARowHoldsGiveNoList) {
  const std::string chars64(64, 'x');
  const std::string digits64(64, '9');
  EXPECT_EQ(view("A = '" + chars64 + "'"), Rows{"AND 1 " + chars64});
  EXPECT_EQ(view("A = '" + chars64 + "x'"), no_list);
  EXPECT_EQ(view("A = " + digits64.substr(1)), Rows{"AND 1 " + digits64.substr(1)});
  EXPECT_EQ(view("A = -" + digits64.substr(1)), Rows{"AND 1 -" + digits64.substr(1)});
  EXPECT_EQ(view("A = -" + digits64), no_list);
}

TEST_F(RestrictionListTest, LimitsOfTheConversion) {
  std::string right = "A = 21";
  std::string left = "A = 1";
  for (int k = 20; k >= 1; --k) right = "A = " + std::to_string(k) + " AND (" + right + ")";
  for (int k = 2; k <= 21; ++k) left = "(" + left + ") AND A = " + std::to_string(k);
  // Nested to the right, 20 converted predicates wait when the last one is reached.
  EXPECT_EQ(view(right), no_list);
  EXPECT_EQ(view(left).size(), 21u);
  // An OR of two conjunctions of 15 needs 225 clauses of two predicates.
  std::string conjunction = "A = 1";
  for (int k = 2; k <= 15; ++k) conjunction += " AND A = " + std::to_string(k);
  EXPECT_EQ(view("(" + conjunction + ") OR (" + conjunction + ")"), no_list);
}

// A domain's tree holds the complement of its check; the adapter stores the complemented
// operators again: the check VALUE > 0 AND VALUE IS NOT NULL is held as
// VALUE <= 0 OR VALUE IS NULL and stored as two clauses, ">" (6) and "<>" NULL (2).
TEST_F(RestrictionListTest, DomainChecksAreComplementedBack) {
  EXPECT_EQ(domain("VALUE > 0 AND VALUE IS NOT NULL"), (Rows{"AND 6 0", "AND 2 NULL"}));
  EXPECT_EQ(domain("VALUE = 'a' OR VALUE = 'b'"), (Rows{"AND 1 a", "OR 1 b"}));
  // A LIKE with a constant prefix is stored as the LIKE alone (9), the prefix range left out.
  EXPECT_EQ(domain("VALUE LIKE 'x%'"), (Rows{"AND 9 x%"}));
  EXPECT_EQ(domain("-VALUE = 1"), no_list);
}

TEST_F(RestrictionListTest, BuildingBlocks) {
  ddl::RestrictionArea area;
  qrinpo(&c, &area);
  // The last free entry is never taken.
  std::int32_t taken = 0;
  for (std::int32_t e = qranod(&area); e != ddl::no_entry; e = qranod(&area)) {
    area.entries[static_cast<std::size_t>(e)].node = 1;
    ++taken;
  }
  EXPECT_EQ(taken, ddl::restriction_entries - 1);
  EXPECT_EQ(area.in_use, ddl::restriction_entries - 1);
  // Popping an empty operand stack is an internal error.
  tavik::compiler::testing::clear_reported();
  EXPECT_TRUE(tavik::compiler::testing::unwinds(c, [&] { qrspop(&c); }));
  ASSERT_EQ(tavik::compiler::testing::reported().size(), 1u);
  EXPECT_EQ(tavik::compiler::testing::reported()[0].code, -19243);
}

}  // namespace
