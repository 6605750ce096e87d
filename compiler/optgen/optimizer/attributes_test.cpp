#include "compiler/optgen/optimizer/attributes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/optgen/optimizer/optimizer_test_support.h"

namespace tavik::compiler::optimizer {
namespace {

namespace ct = tavik::compiler::testing;

// What the code generator stub saw of the optimized tree.
struct Seen {
  std::string where;      // of the outer query, or of the change statement
  std::int32_t scalar = -1;  // root word 50
  std::int32_t routine_calls = 0;  // records on the compile context's chain
  std::int32_t distinct_records = 0;
};
Seen& seen() {
  static Seen s;
  return s;
}

void read_tree(CompileContext& c) {
  Seen& s = seen();
  s = {};
  const std::int32_t query = ct::statement_of(c);
  if (get_word(c, query, stmt::kind) == stmt::kind_code::query_spec) {
    s.where = ct::render(c, get_word(c, query, stmt::query_spec::where));
  }
  s.scalar = get_word(c, c.root, stmt::root::last);
  std::vector<std::int32_t> records;
  for (std::int32_t r = c.routine_calls; r != 0 && records.size() < 10; r = get_word(c, r, 0)) records.push_back(r);
  s.routine_calls = static_cast<std::int32_t>(records.size());
  std::sort(records.begin(), records.end());
  s.distinct_records = static_cast<std::int32_t>(std::unique(records.begin(), records.end()) - records.begin());
}

fake::Catalog attribute_catalog() {
  fake::Catalog k = ct::binding_catalog();
  fake::Table t;
  t.schema = "APP";
  t.name = "T";
  t.owner = "ALICE";
  t.id = 1090;
  t.primary_key_id = 1090;
  std::int32_t offset = 0;
  for (const auto& [name, nullable] : {std::pair{"Y", 1}, std::pair{"Z", 1}, std::pair{"N", 0}}) {
    fake::Column col;
    col.name = name;
    col.record_offset = offset;
    col.null_option = nullable;
    offset += 4;
    t.columns.push_back(col);
  }
  k.tables.push_back(t);
  fake::Routine f;
  f.schema = "APP";
  f.name = "F1";
  f.id = 4101;
  f.details = {4102, 4103, 4104};
  f.data_access = 3;
  f.result = {tavik::dict_type::integer, 10, 0};
  f.parameters = {{"P", 1, 0, tavik::dict_type::integer, 10, 0}};
  k.routines.push_back(f);
  return k;
}

class AttributeTest : public ct::OptimizerTest {
 protected:
  void SetUp() override {
    OptimizerTest::SetUp();
    install(attribute_catalog());
    tavik::compiler::stubs::stub_state().code_generator = read_tree;
  }
};

TEST_F(AttributeTest, QuantifiedComparisonsMoveIntoTheSubquery) {
  struct Case {
    std::string_view sql;
    std::string where;
  };
  const Case cases[] = {
      {"SELECT N FROM T WHERE Y > ALL (SELECT Z FROM T)",
       "NOT EXISTS (WHERE ((Y <= Z OR Y IS NULL) OR Z IS NULL))"},
      {"SELECT N FROM T WHERE N > ALL (SELECT N FROM T)", "NOT EXISTS (WHERE N <= N)"},
      {"SELECT N FROM T WHERE N = ALL (SELECT Z FROM T)", "NOT EXISTS (WHERE (N <> Z OR Z IS NULL))"},
      {"SELECT N FROM T WHERE Y = ANY (SELECT Z FROM T WHERE N = 1)", "EXISTS (WHERE (N = ? AND Y = Z))"},
      {"SELECT N FROM T WHERE Y IN (SELECT Z FROM T)", "EXISTS (WHERE Y = Z)"},
      {"SELECT N FROM T WHERE Y < SOME (SELECT MAX(Z) FROM T GROUP BY N)", "EXISTS (WHERE  HAVING Y < MAX(Z))"},
      {"SELECT N FROM T WHERE Y <> ALL (SELECT MAX(Z) FROM T)",
       "NOT EXISTS (WHERE  HAVING ((Y = MAX(Z) OR Y IS NULL) OR MAX(Z) IS NULL))"},
  };
  for (const Case& k : cases) {
    const ct::Compiled r = run(k.sql);
    EXPECT_FALSE(r.internal_error) << k.sql;
    EXPECT_EQ(seen().where, k.where) << k.sql;
  }
}

}  // namespace
}  // namespace tavik::compiler::optimizer

namespace tavik::compiler::optimizer {
namespace {

// A query with `depth` subqueries nested one in the other.
std::string nested_query(std::int32_t depth) {
  std::string sql = "SELECT N FROM T";
  for (std::int32_t i = 0; i < depth; ++i) sql += " WHERE EXISTS (SELECT N FROM T";
  return sql + std::string(static_cast<std::size_t>(depth), ')');
}

TEST_F(AttributeTest, DeepestNestingTheParserTakesCompiles) {
  // The parser refuses one level more as too complex; every level it takes has its level
  // and quantifier records.
  const ct::Compiled r = compile(nested_query(27), {.mode = mode_normal});
  EXPECT_EQ(r.codes, std::vector<std::int32_t>{});
  EXPECT_EQ(r.code, 0);
}

// BETWEEN and an IN list repeat their first operand in each comparison they become: the
// call nodes they make share one routine-call record, and the chain gets a copy for each
// further node rather than closing on itself.
TEST_F(AttributeTest, CallsThatShareARecordLeaveOneRecordEach) {
  const struct {
    std::string_view sql;
    std::int32_t records;
  } cases[] = {
      {"SELECT F1(Y) FROM T", 1},
      {"SELECT F1(Y) FROM T WHERE F1(Z) > 0", 2},
      {"SELECT N FROM T WHERE F1(Y) BETWEEN 1 AND 2", 2},
      {"SELECT N FROM T WHERE F1(Y) IN (1, 2, 3)", 3},
  };
  for (const auto& k : cases) {
    const ct::Compiled r = compile(k.sql, {.mode = mode_normal});
    EXPECT_EQ(r.codes, std::vector<std::int32_t>{}) << k.sql;
    EXPECT_EQ(seen().routine_calls, k.records) << k.sql;
    EXPECT_EQ(seen().distinct_records, k.records) << k.sql;
  }
}

}  // namespace
}  // namespace tavik::compiler::optimizer
