/*
 * Builds small expression and condition trees by hand, runs the linearizer over them and compares
 * a text dump of the resulting chain with the expected one. In a dump _1 is a temporary, L1 a
 * label, and the steps stand in running order, separated by semicolons. The table-driven tests
 * build their trees inside lambdas, so that the counters are reset before a tree is built and its
 * labels and temporaries start again at 1. The remaining tests look beyond the dump, at the
 * stacks, attributes and CCB words the rewrite leaves behind.
 */
#include "psm/spexe3.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "psm/ccb_layout.h"
#include "psm/psm_tree_test_support.h"
#include "psm/spatt3.h"
#include "psm/spgen3.h"
#include "psm/sptra3.h"

namespace tavik::psm {
namespace {

namespace nk = node_kind;

class Linearizer : public testing::TreeTest {
 protected:
  // A fresh numbering of labels and temporaries for each case.
  void restart() {
    set(ccb_, ccb::label_counter, 0);
    set(ccb_, ccb::temporary_counter, 0);
    // A linearized condition leaves its false label on this stack, so it is reset together with
    // the counters; otherwise the label of one case would still be there in the next.
    sprsp3_c(&pool_, ccb_ + ccb::false_label_stack);
  }
  // Builds a subquery node of the given kind with an SQL statement attribute of value 0. The
  // tested value, if there is one, hangs on the node's next link, which is where the predicate
  // test below puts its b + a.
  std::int32_t subquery(std::int32_t kind, std::int32_t tested = 0) {
    const std::int32_t n = op(kind);
    set(n, node::next, tested);
    std::int32_t status = 0;
    sppta3_c(&status, &pool_, 0, n, attribute::sql_statement, 0);
    EXPECT_EQ(status, 0);
    return n;
  }
};

// The left operand of an operation must already be the target. In x := x + 1 it is, and 1 + x gets
// there by swapping, but 1 - x cannot be swapped, so 1 is first copied into _1.
TEST_F(Linearizer, ExpressionsBecomeTwoAddressAssignmentsAndJumps) {
  struct Case {
    const char* what;
    std::function<std::int32_t()> tree;
    std::string dump;
  };
  // For (a AND b) OR c, a failing a < 1 skips to L1, where c is still tried; a true b > 2 jumps to
  // L3 past the rest; a failing c = 3 leaves through L2. So the false label of a whole condition
  // need not be L1.
  const std::vector<Case> cases = {
      {"x + 1 needs no temporary", [&] { return assign("x", op(124, v("x"), v("1"))); }, "x := (+ x 1)"},
      {"1 + x is turned round", [&] { return assign("x", op(124, v("1"), v("x"))); }, "x := (+ x 1)"},
      {"1 - x cannot be turned round", [&] { return assign("x", op(126, v("1"), v("x"))); },
       "_1 := 1; _1 := (- _1 x); x := _1"},
      {"a temporary carries on", [&] { return assign("y", op(128, op(124, v("a"), v("b")), v("c"))); },
       "_1 := a; _1 := (+ _1 b); _1 := (* _1 c); y := _1"},
      {"a signed literal is a literal", [&] { return assign("y", op(127, v("5"))); }, "y := -5"},
      {"two signs fold twice", [&] { return assign("y", op(127, op(127, v("5")))); }, "y := 5"},
      {"a signed literal with no parent stays the root", [&] { return op(127, v("2")); }, "-2"},
      {"a signed WHEN value",
       [&] { return assign("y", listed(nk::simple_case, {v("v"), op(127, v("2")), v("'p'"), v("'q'")})); },
       "ifnot (= v -2) L1; _1 := 'p'; goto L2; L1:; _1 := 'q'; L2:; y := _1"},
      {"a AND b", [&] { return op(13, op(4, v("a"), v("1")), op(6, v("b"), v("2"))); },
       "ifnot (< a 1) L1; ifnot (> b 2) L1"},
      {"a OR b", [&] { return op(14, op(4, v("a"), v("1")), op(6, v("b"), v("2"))); },
       "if (< a 1) L2; ifnot (> b 2) L1; L2:"},
      {"(a AND b) OR c", [&] { return op(14, op(13, op(4, v("a"), v("1")), op(6, v("b"), v("2"))), op(8, v("c"), v("3"))); },
       "ifnot (< a 1) L1; if (> b 2) L3; L1:; ifnot (= c 3) L2; L3:"},
      {"NOT (a < b)", [&] { return op(12, op(4, v("a"), v("b"))); }, "ifnot (>= a b) L1"},
      {"NOT (a OR b)", [&] { return op(12, op(14, op(4, v("a"), v("1")), op(6, v("b"), v("2")))); },
       "ifnot (>= a 1) L1; ifnot (<= b 2) L1"},
      {"BETWEEN", [&] { return listed(nk::between, {v("x"), v("1"), v("5")}); },
       "ifnot (>= x 1) L1; ifnot (<= x 5) L1"},
      {"NOT BETWEEN", [&] { return listed(nk::not_between, {v("x"), v("1"), v("5")}); },
       "if (< x 1) L2; ifnot (> x 5) L1; L2:"},
      {"IN tests from the last item", [&] { return listed(nk::in_list, {v("1"), v("2"), v("3")}, v("x")); },
       "if (= x 3) L2; if (= x 2) L2; ifnot (= x 1) L1; L2:"},
      {"NOT IN", [&] { return listed(nk::not_in_list, {v("1"), v("2"), v("3")}, v("x")); },
       "ifnot (<> x 3) L1; ifnot (<> x 2) L1; ifnot (<> x 1) L1"},
      {"COALESCE copies its first operand", [&] { return assign("y", listed(nk::coalesce, {v("v"), v("0")})); },
       "_1 := v; ifnot (isnull _1) L1; _2 := 0; _1 := _2; L1:; y := _1"},
      {"NULLIF", [&] { return assign("y", listed(nk::null_if, {v("v"), v("0")})); },
       "_1 := v; ifnot (= _1 0) L1; _1 := NULL; L1:; y := _1"},
      {"searched CASE",
       [&] { return assign("y", listed(nk::searched_case, {op(4, v("a"), v("1")), v("'p'"), v("'q'")})); },
       "ifnot (< a 1) L1; _1 := 'p'; goto L2; L1:; _1 := 'q'; L2:; y := _1"},
      {"simple CASE",
       [&] { return assign("y", listed(nk::simple_case, {v("v"), v("1"), v("'p'"), v("'q'")})); },
       "ifnot (= v 1) L1; _1 := 'p'; goto L2; L1:; _1 := 'q'; L2:; y := _1"},
      {"a CASE in a WHEN of another CASE has labels of its own",
       [&] {
         // The inner CASE is the left operand of the outer WHEN and is linearized first. It takes
         // L1, L2 and _1, which leaves L3, L4 and _2 for the outer one.
         const std::int32_t inner = listed(nk::searched_case, {op(4, v("a"), v("1")), v("1"), v("2")});
         return assign("y", listed(nk::searched_case, {op(8, inner, v("1")), v("'p'"), v("'q'")}));
       },
       "ifnot (< a 1) L1; _1 := 1; goto L2; L1:; _1 := 2; L2:; ifnot (= _1 1) L3; _2 := 'p'; goto L4; L3:; "
       "_2 := 'q'; L4:; y := _2"},
      {"LIKE prepares its pattern", [&] { return listed(nk::like, {v("s"), v("'a%'")}); },
       "arg 'a%'; _1 := #17; ifnot (like s _1) L1"},
      {"a function call is computed into a temporary",
       [&] { return assign("y", op(124, listed(nk::function_call, {v("a"), v("b")}, op(88)), v("1"))); },
       "arg a; arg b; _1 := #34( #88); _1 := (+ _1 1); y := _1"},
      {"a scalar subquery is a single-row query", [&] { return assign("y", subquery(nk::scalar_subquery)); },
       "_1 := NULL; query _1; y := _1"},
      {"EXISTS", [&] { return subquery(nk::exists); }, "_1 := NULL; query _1; ifnot (notnull _1) L1"},
  };
  for (const Case& c : cases) {
    // Must come before c.tree() and linearize, because the expected dumps count labels and
    // temporaries from 1.
    restart();
    EXPECT_EQ(linearize(c.tree()), c.dump) << c.what;
  }
}

// The operand of COALESCE or NULLIF that a function computes is the function's value: its
// temporary, which COALESCE copies into the one its group of assignments types, never a copy
// of the function's argument.
TEST_F(Linearizer, CoalesceAndNullIfTakeAFunctionsValue) {
  const auto function = [&] { return listed(nk::function_call, {v("a")}, op(88)); };
  restart();
  // COALESCE needs a second temporary: _1 holds the function's value and _2 collects the result.
  // NULLIF, below, overwrites _1 itself with NULL when the values are equal.
  EXPECT_EQ(linearize(assign("y", listed(nk::coalesce, {function(), v("0")}))),
            "arg a; _1 := #34( #88); _2 := _1; ifnot (isnull _2) L1; _3 := 0; _2 := _3; L1:; y := _2");
  restart();
  EXPECT_EQ(linearize(assign("y", listed(nk::null_if, {function(), v("0")}))),
            "arg a; _1 := #34( #88); ifnot (= _1 0) L1; _1 := NULL; L1:; y := _1");
}

// A CALL's arguments become argument nodes in text order, whether they are plain values
// taken as they stand or need steps of their own first, and the items that listed them
// are taken off the CALL.
TEST_F(Linearizer, ACallTakesItsArgumentsInTextOrder) {
  struct Case {
    const char* what;
    std::function<std::int32_t()> tree;
    std::string dump;
  };
  // Only builds the CALL; the argument nodes in the dump come from linearizing the items listed
  // here.
  const auto call = [&](std::initializer_list<std::int32_t> arguments) {
    return listed(nk::call, arguments);
  };
  const std::vector<Case> cases = {
      {"plain values",
       [&] {
         return call({v("a"), v("1"), v("'p'")});
       },
       "arg a; arg 1; arg 'p'; #145"},
      {"a computed argument",
       [&] {
         return call({v("a"), op(124, v("b"), v("1")), v("c")});
       },
       "arg a; _1 := b; _1 := (+ _1 1); arg _1; arg c; #145"},
      {"no argument", [&] { return call({}); }, "#145"},
  };
  for (const Case& c : cases) {
    restart();
    // The root is kept in a variable because its attributes are looked at again after the rewrite.
    const std::int32_t root = c.tree();
    EXPECT_EQ(linearize(root), c.dump) << c.what;
    // An item left on the CALL would list an argument that already has its own argument node in
    // the chain.
    EXPECT_EQ(node_attribute_of_kind(&pool_, root, attribute_kind::item), 0) << c.what;
    // The walk has to pop all that it pushed, even when a computed argument such as b + 1 put
    // extra steps between two plain ones.
    EXPECT_EQ(spsiz3_c(&pool_, ccb_ + ccb::walk_stack), 0) << c.what;
  }
}

// Both parts of the AND jump to the same false label, so exactly one label, number 1, is left on
// the stack. The statement that owns the condition has to define it.
TEST_F(Linearizer, AConditionLeavesItsFalseLabelForTheStatement) {
  linearize(op(13, op(4, v("a"), v("1")), op(6, v("b"), v("2"))));
  EXPECT_EQ(top_of(ccb::false_label_stack), 1);
  EXPECT_EQ(spsiz3_c(&pool_, ccb_ + ccb::false_label_stack), 1);
  EXPECT_EQ(spsiz3_c(&pool_, ccb_ + ccb::walk_stack), 0);
}

TEST_F(Linearizer, ASubqueryPredicateTakesTheVariablesOfItsTestedValueInTextOrder) {
  // b + a IN (SELECT ...), with a before b in the text.
  const std::int32_t b = v("b", 20);
  // Text positions run against the order of the tree: b stands at 20 but is the left operand, a at
  // 10 is the right one. Sorting by position and walking the tree therefore give different
  // results, and the test can tell them apart.
  const std::int32_t a = v("a", 10);
  for (std::int32_t n : {a, b}) set(get(n, node::attributes), attribute::value, 1);
  const std::int32_t n = subquery(32, op(124, b, a));
  // Read before linearizing; the query attribute is the first one on the node, and the moved
  // references are later found by following its next links.
  const std::int32_t query = get(n, node::attributes);
  EXPECT_EQ(linearize(n), "_1 := NULL; query _1; ifnot (notnull _1) L1");
  std::vector<std::string> chain;
  for (std::int32_t r = get(query, attribute::next); r != 0; r = get(r, attribute::next)) {
    chain.push_back(testing::symbol_name(&pool_, get(r, attribute::symbol)) + "/" +
                    std::to_string(get(r, attribute::role)));
  }
  // The query's result temporary comes first, with role 2. The variables of the tested value
  // follow with role 1, a before b although the tree has b first.
  EXPECT_EQ(chain, (std::vector<std::string>{"_1/2", "a/1", "b/1"}));
  EXPECT_EQ(get(query, 7), 10);  // the tested value's text: from a to the end of b
  // The length of the span: b ends at 20 + 1 = 21, and 21 - 10 = 11.
  EXPECT_EQ(get(query, 8), 11);
  EXPECT_EQ(get(query, 14), 32);
  EXPECT_EQ(get(ccb_, ccb::first_subquery), n);
}

TEST_F(Linearizer, AShapeTheActionsNeverMakeIsAnInternalError) {
  // BETWEEN with its upper bound missing: the rewrite pops an empty operand stack.
  linearize(listed(nk::between, {v("x"), v("1")}), status_internal);
  // The status alone would not tell which internal error was met, so the logged text is checked as
  // well.
  EXPECT_TRUE(logged("SPEXE3: Stack empty"));
}

TEST_F(Linearizer, TheTreeCheckerFindsAStrayReference) {
  const std::int32_t tree = op(8, v("a"), v("1"));
  // The sound tree must give an empty message first, so that the message after the change can come
  // only from the changed link.
  EXPECT_EQ(check(tree), "");
  set(get(tree, node::second), node::first, 0x7ffffff0);
  // 2147483632 is 0x7ffffff0 in decimal, the value written over the operand's first link.
  EXPECT_EQ(check(tree), "node 2147483632 outside the pool");
}

}  // namespace
}  // namespace tavik::psm
