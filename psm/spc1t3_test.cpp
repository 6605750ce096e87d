/*
 * Runs the statement list builder one operation at a time and compares the resulting statement
 * list, dumped as text, with the expected nodes. The fixture creates a parser for the psm grammar
 * and opens a procedure symbol as the outermost declaration, from which the finished list is read
 * back. A build call loads the rule's values into the parser and then runs the operation. Labels,
 * temporaries, the list tail and the stacks stay in the control block between calls, so the
 * numbers a test expects depend on the calls before it.
 */
#include "psm/spc1t3.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "psm/ccb_layout.h"
#include "psm/psm_tree_test_support.h"
#include "psm/spatt3.h"
#include "psm/spexe3.h"
#include "psm/spgen3.h"
#include "psm_tables.h"
#include "runtime/parse/grammar_adaptors.h"

namespace tavik::psm {
namespace {

namespace nk = node_kind;

class StatementBuilder : public testing::TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    parser_ = PrsCreate(&pool_, &psmgrm);
    ASSERT_NE(parser_, nullptr);
    routine_ = variable("P", symbol_type::procedure);
    // The routine lies at the bottom of the declaration stack, so a statement list built in a test
    // hangs on it and list_of(routine_) can read it.
    push(ccb::open_declaration_stack, routine_);
  }
  void push(std::int32_t stack, std::int32_t v) {
    std::int32_t status = 0;
    sppus3_c(&status, &pool_, ccb_ + stack, v);
    ASSERT_EQ(status, 0);
  }
  // One operation with the rule's values.
  void build(std::int32_t operation, std::vector<std::int32_t> values = {}, std::int32_t action = 0) {
    // The position in the vector is the value's index in the rule, counted from 0; the tests put a
    // 0 at index 0 when the value they need stands at 1 or later.
    for (std::size_t k = 0; k < values.size(); ++k) grpva3_c(parser_, static_cast<std::int32_t>(k), values[k]);
    // Starting from -9 proves that the operation writes the status itself; an untouched value
    // would fail the check.
    std::int32_t status = -9;
    spc1t3_c(&status, &pool_, ccb_, operation, parser_, action);
    EXPECT_EQ(status, 0) << "operation " << operation;
  }
  // The statement list hung on the symbol (its first subtree attribute).
  std::string list_of(std::int32_t s) {
    for (std::int32_t a = get(s, symbol::attributes); a != 0; a = get(a, attribute::next)) {
      if (get(a, attribute::kind) == attribute_kind::item) {
        EXPECT_EQ(check(get(a, attribute::value)), "");
        return testing::dump_list(&pool_, get(a, attribute::value));
      }
    }
    return "(no list)";
  }
  // A declaration bracket for the variables, opened inside the routine.
  std::int32_t declaration(std::vector<std::int32_t> variables) {
    const std::int32_t bracket = variable("#" + std::to_string(++brackets_), symbol_type::bracket);
    std::int32_t status = 0;
    // The initialisation operation is given no variables in its values; it finds them through
    // these references on the bracket.
    for (std::int32_t s : variables) {
      std::int32_t r = 0;
      spbat3_c(&status, &pool_, 40, attribute::reference, &r, s);
      spale3_c(&pool_, bracket + symbol::attributes, r);
    }
    EXPECT_EQ(status, 0);
    push(ccb::open_declaration_stack, bracket);
    // Opening a declaration parks the tail of the enclosing list on the node stack. Whoever closes
    // the declaration must pop it back, or later statements lose their place in that list.
    push(ccb::node_stack, get(ccb_, ccb::latest_statement));
    set(ccb_, ccb::latest_statement, 0);
    return bracket;
  }
  std::int32_t typed(std::string_view name, std::int32_t code) {
    const std::int32_t s = variable(name);
    std::int32_t status = 0;
    std::int32_t type = 0;
    spbat3_c(&status, &pool_, 0, attribute::data_type, &type, code);
    set(s, symbol::attributes, type);
    return s;
  }

  Parser* parser_ = nullptr;
  std::int32_t brackets_ = 0;
  std::int32_t routine_ = 0;
};

TEST_F(StatementBuilder, ControlStatementsBecomeLabelsAndJumps) {
  // LOOP: a loop start, a body, the jump back, and no label left for LEAVE.
  build(build::loop_start);
  build(build::named_node, {}, 170);
  build(build::jump_back);
  build(build::loop_end_label);
  // IF a < 1 THEN ... ELSE ... END IF, with two branch ends in a row.
  build(build::condition, {0, op(nk::less, v("a"), v("1"))});
  build(build::named_node, {}, 168);
  build(build::branch_end);
  build(build::branch_end);
  build(build::false_label);
  build(build::named_node, {}, 169);
  build(build::false_label);
  // The loop start takes L1, the IF's false label L2 and the last label L3. Two branch ends in a
  // row leave a single `goto ?`, and the loop end adds nothing because no LEAVE asked for a label.
  EXPECT_EQ(list_of(routine_), "L1:; #170; goto L1; ifnot (< a 1) L2; #168; goto ?; L2:; #169; L3:");
  // The one entry still on the jump stack matches the `goto ?` whose target is not known yet.
  EXPECT_EQ(spsiz3_c(&pool_, ccb_ + ccb::jump_stack), 1);
  // The count grows by 8 for each node: the nine nodes of the list make 72.
  EXPECT_EQ(get(ccb_, ccb::statement_count), 8 * 9);
}

TEST_F(StatementBuilder, StatementsWithValues) {
  // SET x = 1 - x
  build(build::set, {0, v("x"), op(nk::assignment), op(126, v("1"), v("x"))});
  // CASE v WHEN 1 THEN ...
  build(build::case_operand, {0, v("v")});
  build(build::case_when, {0, v("1")});
  // REPEAT ... UNTIL a < 1
  push(ccb::loop_stack, 7);
  // The 7 pushed above is the label of the loop's start. UNTIL a < 1 is tested in its negated
  // form: `ifnot (>= a 1) L2` leaves the loop when a < 1, and otherwise `goto L7` repeats it.
  build(build::until_condition, {0, op(nk::less, v("a"), v("1"))});
  // RETURN a + 1
  build(build::return_value, {0, op(124, v("a"), v("1"))});
  EXPECT_EQ(list_of(routine_),
            "_1 := 1; _1 := (- _1 x); x := _1; ifnot (= v 1) L1; ifnot (>= a 1) L2; goto L7; "
            "_2 := a; _2 := (+ _2 1); arg _2; #136");
}

TEST_F(StatementBuilder, ResignalOutsideEveryHandlerSignals0K000) {
  for (std::int32_t handlers : {0, 1}) {
    set(ccb_, ccb::open_handlers, handlers);
    std::int32_t status = 0;
    std::int32_t item = 0;
    spbat3_c(&status, &pool_, 0, 22, &item, 0);
    set(ccb_, ccb::object_attributes, item);
    set(ccb_, ccb::latest_statement, 0);
    build(build::statement, {}, 113);
    const std::int32_t n = get(ccb_, ccb::latest_statement);
    // Whether the item is moved to the node or dropped, it must not stay in the control block,
    // where the next statement would pick it up.
    EXPECT_EQ(get(ccb_, ccb::object_attributes), 0);
    const std::int32_t first = get(n, node::attributes);
    if (handlers == 0) {
      EXPECT_EQ(get(n, node::kind), nk::signal);
      EXPECT_EQ(get(first, attribute::kind), attribute::reference);
      EXPECT_EQ(testing::symbol_name(&pool_, get(first, attribute::symbol)), "'0K000'");
      EXPECT_EQ(get(first, attribute::next), 0);
    } else {
      EXPECT_EQ(get(n, node::kind), nk::resignal);
      EXPECT_EQ(first, item);
    }
  }
}

TEST_F(StatementBuilder, DeclarationsInitialiseTheirVariablesInTheEnclosingList) {
  struct Case {
    const char* what;
    std::vector<const char*> variables;
    bool row;
    const char* value;
  };
  const std::vector<Case> cases = {
      {"DEFAULT shared", {"a", "b"}, false, "5"},
      {"no DEFAULT", {"c", "d"}, false, nullptr},
      {"ROW without DEFAULT", {"r"}, true, nullptr},
      {"ROW with DEFAULT", {"s"}, true, "7"},
  };
  for (const Case& c : cases) {
    std::vector<std::int32_t> symbols;
    for (const char* name : c.variables) symbols.push_back(typed(name, c.row ? attribute::row_type_code : 7));
    const std::int32_t bracket = declaration(symbols);
    // Action 84 is used for a declaration without DEFAULT and 85 for one with a value.
    build(build::initialisation, {0, c.value == nullptr ? 0 : v(c.value)}, c.value == nullptr ? 84 : 85);
    // The initialising statements belong to the enclosing list, so the bracket's own tail must
    // still be 0 and its list absent.
    EXPECT_EQ(get(ccb_, ccb::latest_statement), 0) << c.what;
    EXPECT_EQ(list_of(bracket), "(no list)") << c.what;
    std::int32_t type = 0;
    spgsa3_c(&pool_, symbols.front(), attribute::data_type, &type);
    // The first variable's type is marked as initialised by an assignment.
    EXPECT_EQ(get(type, 4), c.row && c.value == nullptr ? 0 : 4) << c.what;
    // The declaration closes: its bracket leaves the stack, the enclosing tail returns.
    sppop3_c(&pool_, ccb_ + ccb::open_declaration_stack);
    set(ccb_, ccb::latest_statement, sppop3_c(&pool_, ccb_ + ccb::node_stack));
  }
  EXPECT_EQ(list_of(routine_), "a := 5; b := 5; c := NULL; d := NULL; #183; #183; s := 7");
}

TEST_F(StatementBuilder, InsideAContinueHandlerTheInitialisationIsBracketed) {
  set(ccb_, ccb::continue_handler, 1);
  declaration({typed("a", 7)});
  build(build::initialisation, {}, 84);
  // The nodes #175 and #176 stand around the assignment because continue_handler is set; the test
  // before this one has no such pair.
  EXPECT_EQ(list_of(routine_), "#175; a := NULL; #176");
}

TEST_F(StatementBuilder, ACallOfAnUnknownProcedureIsReportedOnce) {
  compiler::fake::Catalog catalog;
  catalog.path = {"APP"};
  compiler::fake::FakeDictionary fake(catalog);
  fake.install();
  const std::int32_t procedure = variable("NOWHERE", symbol_type::procedure);
  set(procedure, symbol::routine, -1);
  std::int32_t status = 0;
  std::int32_t reference = 0;
  spbat3_c(&status, &pool_, 0, attribute::reference, &reference, procedure);
  set(ccb_, ccb::object_attributes, reference);
  push(ccb::saved_attribute_stack, 0);
  // A missing procedure is a diagnostic and not a failure: the status stays 0, the call node #145
  // is still made, and the routine word goes from -1 to -2.
  build(build::call);
  EXPECT_EQ(diagnostic_codes(), (std::vector<std::int32_t>{status_no_procedure}));
  EXPECT_EQ(get(procedure, symbol::routine), -2);
  EXPECT_EQ(list_of(routine_), "#145");
}

}  // namespace
}  // namespace tavik::psm
