/*
 * Parses small stored procedures and checks what the expression actions leave behind: jumps and
 * temporaries, literal symbols, diagnostics, routine usages and the text kept for subqueries. Each
 * test goes through list(), which wraps its statements in a procedure with four INT variables,
 * drops earlier diagnostics, parses and returns the body as text. The tests then read the tree,
 * diagnostics and attributes of that parse, so list() has to run first. Function names are looked
 * up in a fake dictionary whose one routine is F.
 */
#include "psm/spiex3.h"

#include <string>
#include <string_view>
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

// A stored function F of two parameters.
fake::Catalog iex_catalog() {
  fake::Catalog k;
  // The tests call F without a schema, so APP, where F lives, has to be on the path; the user's
  // own name is a different one.
  k.path = {"APP"};
  k.ident = "ALICE";
  fake::Routine f;
  f.schema = "APP";
  f.name = "F";
  // The usage test recognises F by this id, so the two have to change together.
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
  }
  // The statement list of a routine whose body declares x, v, a and b before the statements.
  std::string list(const std::string& statements, std::int32_t expected_status = 0) {
    set(ccb_, ccb::diagnostics, 0);
    EXPECT_EQ(parse("CREATE PROCEDURE p() BEGIN DECLARE x, v, a, b INT; " + statements + " END"), expected_status)
        << statements;
    // A parse expected to fail gives no list to compare; its callers look at the diagnostics
    // instead.
    if (expected_status != 0) return "";
    // Without the BEGIN and END nodes and the declaration's initialisations.
    std::string made = body_dump();
    constexpr std::string_view head = "#173; X := NULL; V := NULL; A := NULL; B := NULL; ";
    constexpr std::string_view tail = "; #174";
    // Cut only when both ends match. Otherwise the whole dump is returned, so a changed frame
    // shows up in the caller's comparison.
    if (made.starts_with(head) && made.ends_with(tail)) made = made.substr(head.size(), made.size() - head.size() - tail.size());
    return made;
  }
  fake::FakeDictionary fake_{iex_catalog()};
};

TEST_F(Expressions, PredicatesListsAndCaseExpressionsBecomeJumpsAndAssignments) {
  struct Case {
    std::string statement;
    std::string list;
  };
  // Label and temporary numbers run on from case to case, so adding or moving a case renumbers
  // those after it. In the first case x = 0 jumps to L2 and assigns, while x = 5 passes the first
  // test, fails (> X 10) and leaves through L1. COALESCE copies B only when A is null, and
  // adjacent literals are joined from the right: 'b' with 'c', then 'a' with the result.
  const std::vector<Case> cases = {
      {"IF x NOT BETWEEN 1 AND 10 THEN SET x = 1; END IF;", "if (< X 1) L2; ifnot (> X 10) L1; L2:; X := 1; L1:"},
      {"IF x BETWEEN 1 AND 10 THEN SET x = 1; END IF;", "ifnot (>= X 1) L3; ifnot (<= X 10) L3; X := 1; L3:"},
      {"IF x IN (5) THEN SET x = 1; END IF;", "ifnot (= X 5) L4; X := 1; L4:"},
      {"IF x NOT IN (1, 2) THEN SET x = 1; END IF;", "ifnot (<> X 2) L5; ifnot (<> X 1) L5; X := 1; L5:"},
      {"IF x LIKE 'a%' THEN SET x = 1; END IF;", "arg 'a%'; _1 := #17; ifnot (like X _1) L6; X := 1; L6:"},
      {"SET x = CASE v WHEN 1 THEN 2 END;", "ifnot (= V 1) L7; _2 := 2; goto L8; L7:; _2 := NULL; L8:; X := _2"},
      {"SET x = CASE WHEN v < 1 THEN 2 ELSE 3 END;", "ifnot (< V 1) L9; _3 := 2; goto L10; L9:; _3 := 3; L10:; X := _3"},
      {"SET x = COALESCE(a, b);", "_4 := A; ifnot (isnull _4) L11; _5 := B; _4 := _5; L11:; X := _4"},
      {"SET x = NULLIF(a, b);", "_6 := A; ifnot (= _6 B) L12; _6 := NULL; L12:; X := _6"},
      {"SET x = ABS(a);", "arg A; _7 := #34( #37); X := _7"},
      {"SET x = F(a, b);", "arg A; arg B; _8 := #35; X := _8"},
      {"SET x = 'a' 'b' 'c';", "_9 := 'b'; _9 := (|| _9 'c'); _10 := 'a'; _10 := (|| _10 _9); X := _10"},
      {"SET x = SUBSTRING(a FROM 1 FOR 2);", "arg A; arg 1; arg 2; _11 := #34( #84); X := _11"},
      {"SET x = a + b * 2;", "_12 := B; _12 := (* _12 2); _13 := A; _13 := (+ _13 _12); X := _13"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list(c.statement), c.list) << c.statement;
    EXPECT_TRUE(diagnostic_codes().empty()) << c.statement;
  }
}

TEST_F(Expressions, AHexadecimalLiteralMakesItsContinuationsBinary) {
  list("SET x = X'0A0B' 'CD';");
  // The two parts are joined by a concatenation: the first copied to a temporary, the
  // continuation its second operand.
  std::int32_t concatenation = 0;
  std::int32_t first = 0;
  for (std::int32_t n = body(); n != 0; n = get(n, node::next)) {
    if (get(n, node::kind) != node_kind::assignment) continue;
    const std::int32_t value = get(n, node::second);
    // The concatenation holds the continuation as its second operand; the first part has to be
    // picked up from its own assignment to the temporary.
    if (get(value, node::kind) == 19) concatenation = value;
    if (get(value, node::kind) == node_kind::value && first == 0) first = testing::value_symbol(&pool_, value);
  }
  ASSERT_NE(concatenation, 0);
  const std::int32_t s = testing::value_symbol(&pool_, get(concatenation, node::second));
  EXPECT_EQ(get(s, symbol::type), symbol_type::hex_literal);
  EXPECT_EQ(get(first, symbol::type), symbol_type::hex_literal);
  std::int32_t type = 0;
  spgsa3_c(&pool_, s, attribute::data_type, &type);
  EXPECT_EQ(get(type, attribute::type_code), 29);
  // 'CD' is two hexadecimal digits, hence one byte; taken as characters it would have length 2.
  EXPECT_EQ(get(type, attribute::type_length), 1);
}

TEST_F(Expressions, ErrorsOfFunctionCalls) {
  struct Case {
    std::string statement;
    std::int32_t status;
    std::vector<std::int32_t> reported;
  };
  // An unknown function or a misplaced set function is recorded while the parse still returns 0; a
  // domain in CAST ends it with -1. Checking the status alone would miss the first two.
  const std::vector<Case> cases = {
      {"SET x = nowhere(1);", 0, {status_no_function}},
      {"SET x = COUNT(*);", 0, {status_set_function}},
      {"SET x = CAST(a AS mydomain);", -1, {status_domain_in_psm}},
  };
  for (const Case& c : cases) {
    list(c.statement, c.status);
    EXPECT_EQ(diagnostic_codes(), c.reported) << c.statement;
  }
}

TEST_F(Expressions, AnUnknownFunctionIsReportedOnceHoweverOftenItIsCalled) {
  use_schema("APP");
  // Two calls share one expression and the third stands in a separate statement, so the single
  // report has to hold across statements.
  list("SET x = elsewhere(1) + elsewhere(2); SET v = elsewhere(3);");
  EXPECT_EQ(diagnostic_codes(), (std::vector<std::int32_t>{status_no_function}));
}

TEST_F(Expressions, AFunctionCalledInsideEmbeddedSqlIsLookedUpByItsArgumentsAndUsed) {
  list("SELECT a INTO x FROM t WHERE F(a, b) > 0;");
  EXPECT_TRUE(diagnostic_codes().empty());
  bool used = false;
  // Usages hang on the routine symbol's attribute chain among other kinds, so kind, role and the
  // referenced routine's id all have to match.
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
      {"SET x = (SELECT a FROM t);", node_kind::single_row_query, "SELECT a FROM t"},
      {"IF EXISTS (SELECT a FROM t) THEN SET x = 1; END IF;", node_kind::single_row_query, "SELECT a FROM t)"},
  };
  for (const Case& c : cases) {
    // Has to be spelled exactly as list() builds it: the offsets read below count from the start
    // of the whole procedure text.
    const std::string text = "CREATE PROCEDURE p() BEGIN DECLARE x, v, a, b INT; " + c.statement + " END";
    list(c.statement);
    // The node that carries the subquery's statement.
    std::int32_t n = body();
    std::int32_t q = 0;
    for (; n != 0; n = get(n, node::next)) {
      spgpa3_c(&pool_, n, attribute::sql_statement, &q);
      // Leaves n on the node that carries the statement, whose kind is checked next.
      if (q != 0) break;
    }
    ASSERT_NE(q, 0) << c.statement;
    EXPECT_EQ(get(n, node::kind), c.kind) << c.statement;
    // Words 2 and 3 of the statement attribute are used as start and length. The EXISTS text is
    // one character longer because it includes the parenthesis.
    EXPECT_EQ(text.substr(static_cast<std::size_t>(get(q, 2)), static_cast<std::size_t>(get(q, 3))), c.text)
        << c.statement;
  }
  // Checked after both forms: whatever a subquery saved on this stack has to be taken off again by
  // its end.
  EXPECT_EQ(spsiz3_c(&pool_, ccb_ + ccb::saved_attribute_stack), 0);
}

}  // namespace
}  // namespace tavik::psm
