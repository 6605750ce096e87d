#include "psm/spiex3.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "psm/ccb_layout.h"
#include "psm/psm_tree_test_support.h"
#include "runtime/parse/grammar_adaptors.h"

namespace tavik::psm {
namespace {

namespace fake = compiler::fake;

// The trees the statement rules receive: a SET's value, an IF's condition and a RETURN's
// value, dumped as they arrive.
std::vector<std::string> iex_trees;
std::vector<std::int32_t> iex_roots;

void iex_keep_trees(MemPool* pool, std::int32_t, std::int32_t action, Parser* parser) {
  constexpr std::int32_t set_statement = 86;
  constexpr std::int32_t if_head = 97;
  std::int32_t position = 0;
  if (action == set_statement) position = 3;
  if (action == if_head) position = 1;
  if (position == 0) return;
  const auto tree = static_cast<std::int32_t>(grgva3_c(parser, position));
  iex_trees.push_back(testing::dump_node(pool, tree));
  iex_roots.push_back(tree);
}

// A stored function F of two parameters.
fake::Catalog iex_catalog() {
  fake::Catalog k;
  k.path = {"APP"};
  k.ident = "ALICE";
  fake::Routine f;
  f.schema = "APP";
  f.name = "F";
  f.id = 500;
  f.parameters = {{"A", 1}, {"B", 1}};
  f.results = {{"R", dict_type::integer, 10, 0}};
  k.routines.push_back(f);
  return k;
}

class Expressions : public testing::TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    fake_.install();
    stub_state().statement = iex_keep_trees;
    iex_trees.clear();
  }
  // The trees of the statements in the body, which declares x, v, a and b.
  std::vector<std::string> trees(const std::string& body, std::int32_t expected_status = 0) {
    iex_trees.clear();
    iex_roots.clear();
    set(ccb_, ccb::diagnostics, 0);
    EXPECT_EQ(parse("CREATE PROCEDURE p() BEGIN DECLARE x, v, a, b INT; " + body + " END"), expected_status) << body;
    return iex_trees;
  }
  fake::FakeDictionary fake_{iex_catalog()};
};

TEST_F(Expressions, PredicatesListsAndCaseExpressionsBuildTheirNodes) {
  struct Case {
    std::string statement;
    std::string tree;
  };
  const std::vector<Case> cases = {
      {"IF x NOT BETWEEN 1 AND 10 THEN SET x = 1; END IF;", "#26 [X, 1, 10]"},
      {"IF x BETWEEN 1 AND 10 THEN SET x = 1; END IF;", "#25 [X, 1, 10]"},
      {"IF x IN (5) THEN SET x = 1; END IF;", "(= X 5)"},
      {"IF x NOT IN (1, 2) THEN SET x = 1; END IF;", "#24( X [1, 2])"},
      {"IF x LIKE 'a%' THEN SET x = 1; END IF;", "#17 [X, 'a%']"},
      {"SET x = CASE v WHEN 1 THEN 2 END;", "#27 [V, 1, 2, NULL]"},
      {"SET x = CASE WHEN v < 1 THEN 2 ELSE 3 END;", "#22 [(< V 1), 2, 3]"},
      {"SET x = COALESCE(a, b);", "#21 [A, B]"},
      {"SET x = NULLIF(a, b);", "#20 [A, B]"},
      {"SET x = ABS(a);", "#34( #37 [A])"},
      {"SET x = F(a, b);", "#35 [A, B]"},
      {"SET x = 'a' 'b' 'c';", "(|| 'a' (|| 'b' 'c'))"},
      {"SET x = SUBSTRING(a FROM 1 FOR 2);", "#34( #84 [A, 1, 2])"},
      {"SET x = a + b * 2;", "(+ A (* B 2))"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> made = trees(c.statement);
    ASSERT_FALSE(made.empty()) << c.statement;
    EXPECT_EQ(made.front(), c.tree) << c.statement;
    EXPECT_TRUE(diagnostic_codes().empty()) << c.statement;
  }
}

TEST_F(Expressions, AHexadecimalLiteralMakesItsContinuationsBinary) {
  ASSERT_EQ(trees("SET x = X'0A0B' 'CD';").size(), 1U);
  const std::int32_t concatenation = iex_roots.front();
  ASSERT_EQ(get(concatenation, node::kind), 19);
  const std::int32_t s = node_symbol(&pool_, get(concatenation, node::second));
  EXPECT_EQ(get(s, symbol::type), symbol_type::hex_literal);
  EXPECT_EQ(get(node_symbol(&pool_, get(concatenation, node::first)), symbol::type), symbol_type::hex_literal);
  std::int32_t type = 0;
  spgsa3_c(&pool_, s, attribute::data_type, &type);
  EXPECT_EQ(get(type, attribute::type_code), 29);
  EXPECT_EQ(get(type, attribute::type_length), 1);
}

TEST_F(Expressions, ErrorsOfFunctionCalls) {
  struct Case {
    std::string statement;
    std::int32_t status;
    std::vector<std::int32_t> reported;
  };
  const std::vector<Case> cases = {
      {"SET x = nowhere(1);", 0, {status_no_function}},
      {"SET x = COUNT(*);", 0, {status_set_function}},
      {"SET x = CAST(a AS mydomain);", -1, {status_domain_in_psm}},
  };
  for (const Case& c : cases) {
    trees(c.statement, c.status);
    EXPECT_EQ(diagnostic_codes(), c.reported) << c.statement;
  }
}

TEST_F(Expressions, AFunctionCalledInsideEmbeddedSqlIsLookedUpByItsArgumentsAndUsed) {
  trees("SELECT a INTO x FROM t WHERE F(a, b) > 0;");
  EXPECT_TRUE(diagnostic_codes().empty());
  bool used = false;
  for (std::int32_t r = get(get(ccb_, ccb::routine_symbol), symbol::attributes); r != 0; r = get(r, attribute::next)) {
    if (get(r, attribute::kind) == attribute::reference && get(r, attribute::role) == 8 &&
        get(get(r, attribute::symbol), symbol::routine) == 500) {
      used = true;
    }
  }
  EXPECT_TRUE(used) << "F is one of the routine's usages";
}

TEST_F(Expressions, ASubqueryKeepsItsTextWithTheClosingParenthesisOnlyForAPredicate) {
  struct Case {
    std::string statement;
    std::int32_t kind;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"SET x = (SELECT a FROM t);", 31, "SELECT a FROM t"},
      {"IF EXISTS (SELECT a FROM t) THEN SET x = 1; END IF;", 28, "SELECT a FROM t)"},
  };
  for (const Case& c : cases) {
    const std::string body = "CREATE PROCEDURE p() BEGIN DECLARE x, v, a, b INT; " + c.statement + " END";
    trees(c.statement);
    ASSERT_FALSE(iex_roots.empty()) << c.statement;
    const std::int32_t n = iex_roots.front();
    EXPECT_EQ(get(n, node::kind), c.kind) << c.statement;
    const std::int32_t q = get(n, node::attributes);
    ASSERT_EQ(get(q, attribute::kind), attribute::sql_statement) << c.statement;
    EXPECT_EQ(body.substr(static_cast<std::size_t>(get(q, 2)), static_cast<std::size_t>(get(q, 3))), c.text)
        << c.statement;
  }
  EXPECT_EQ(spsiz3_c(&pool_, ccb_ + ccb::saved_attribute_stack), 0);
}

}  // namespace
}  // namespace tavik::psm
