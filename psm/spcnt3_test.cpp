#include "psm/spcnt3.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "psm/ccb_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_tree_test_support.h"
#include "psm/spatt3.h"
#include "psm/spgen3.h"
#include "psm/spsym3.h"
#include "psm/sptra3.h"

namespace tavik::psm {
namespace {

// Routines parsed through the statement rules, read back as their statement lists.
class StatementRules : public testing::TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    fake_.install();
  }
  // The list of the routine, or "" when the parse failed with the expected status.
  std::string list(const std::string& text, std::int32_t expected_status = 0) {
    set(ccb_, ccb::diagnostics, 0);
    set(ccb_, ccb::label_counter, 0);
    EXPECT_EQ(parse(text), expected_status) << text;
    EXPECT_EQ(spsiz3_c(&pool_, ccb_ + ccb::jump_stack), 0) << text << ": every branch end was patched";
    return expected_status == 0 ? body_dump() : "";
  }
  compiler::fake::FakeDictionary fake_{testing::routine_catalog()};
};

TEST_F(StatementRules, ControlStatementsBecomeLabelsAndJumps) {
  struct Case {
    std::string text;
    std::string list;
  };
  const std::vector<Case> cases = {
      // Without ELSE, no matching WHEN raises SQLSTATE '20000' (the SIGNAL, 171).
      {"CREATE PROCEDURE p(x INT) CASE x WHEN 1 THEN SET x = 2; END CASE", "ifnot (= X 1) L1; X := 2; goto L2; L1:; #171; L2:"},
      // Each branch jumps to the one end label.
      {"CREATE PROCEDURE p(x INT) IF x = 1 THEN SET x = 2; ELSEIF x = 2 THEN SET x = 3; "
       "ELSEIF x = 3 THEN SET x = 4; ELSE SET x = 5; END IF",
       "ifnot (= X 1) L1; X := 2; goto L4; L1:; ifnot (= X 2) L2; X := 3; goto L4; L2:; ifnot (= X 3) L3; X := 4; goto L4; L3:; X := 5; L4:"},
      // LEAVE leaves the label's block and jumps to its end; ITERATE to its loop's start.
      {"CREATE PROCEDURE p(x INT) l: BEGIN LEAVE l; END", "#173; leave 4; goto L1; #174; L1:"},
      {"CREATE PROCEDURE p(x INT) l: LOOP SET x = x + 1; ITERATE l; END LOOP", "L3:; _1 := X; _1 := (+ _1 1); X := _1; leave 6; goto L2; L2:; goto L3; L1:"},
      {"CREATE PROCEDURE p(x INT) WHILE x < 3 DO SET x = x + 1; END WHILE", "L1:; ifnot (< X 3) L2; _2 := X; _2 := (+ _2 1); X := _2; goto L1; L2:"},
      {"CREATE PROCEDURE p(x INT) REPEAT SET x = x + 1; UNTIL x > 3 END REPEAT", "L1:; _3 := X; _3 := (+ _3 1); X := _3; ifnot (<= X 3) L2; goto L1; L2:"},
      // Under a CONTINUE handler every statement is bracketed (175, 176); under EXIT none is.
      {"CREATE PROCEDURE p(x INT) BEGIN DECLARE CONTINUE HANDLER FOR SQLEXCEPTION SET x = 0; SET x = 1; CALL q(); END",
       "#173; #175; X := 1; #176; #175; #145; #176; #174"},
      {"CREATE PROCEDURE p(x INT) BEGIN DECLARE EXIT HANDLER FOR SQLEXCEPTION SET x = 0; SET x = 1; END", "#173; X := 1; #174"},
      // A FOR loop lies between the nodes 188 and 189.
      {"CREATE PROCEDURE p(x INT) FOR r AS SELECT a FROM t DO SET x = 1; END FOR", "#139; L1:; #188; X := 1; goto L1; #189"},
      // A trigger's WHEN wraps its body in an IF.
      {"CREATE TRIGGER t AFTER UPDATE ON tab FOR EACH ROW WHEN (1 = 1) CALL q()", "ifnot (= 1 1) L1; #145; L1:"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list(c.text), c.list) << c.text;
    EXPECT_TRUE(diagnostic_codes().empty()) << c.text;
  }
}

TEST_F(StatementRules, IterateNeedsTheLabelOfALoop) {
  list("CREATE PROCEDURE p(x INT) l: BEGIN ITERATE l; END");
  EXPECT_EQ(diagnostic_entries(),
            (std::vector<std::pair<std::int32_t, std::string>>{{status_iterate_on_compound, "L"}}));
}

TEST_F(StatementRules, TheNamesOfOneDeclarationAreInitialisedInTextOrder) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"DECLARE a, b INT DEFAULT 5;", "#173; A := 5; B := 5; #174"},
      {"DECLARE a, b, c INT; DECLARE d INT DEFAULT 1;", "#173; A := NULL; B := NULL; C := NULL; D := 1; #174"},
  };
  for (const auto& [declarations, made] : cases) {
    EXPECT_EQ(list("CREATE PROCEDURE p() BEGIN " + declarations + " END"), made) << declarations;
    EXPECT_TRUE(diagnostic_codes().empty()) << declarations;
  }
}

TEST_F(StatementRules, TheFetchNodeOfAForLoopCarriesItsLoopVariable) {
  for (const std::string form : {"r AS SELECT a FROM t", "r AS k CURSOR FOR SELECT a FROM t"}) {
    ASSERT_EQ(parse("CREATE PROCEDURE p(x INT) FOR " + form + " DO SET x = 1; END FOR"), 0) << form;
    // The loop's fetch node, wherever the walk from the root finds it.
    std::int32_t fetch = 0;
    std::int32_t item = get(ccb_, ccb::root_symbol);
    std::int32_t kind = item_symbol;
    std::int32_t stamp = 0;
    for (std::int32_t status = 0; status == 0 && fetch == 0;) {
      sptra3_c(&status, &pool_, ccb_, &item, &kind, 1, &stamp);
      if (item == 0) break;
      if (kind == item_node && get(item, node::kind) == 188) fetch = item;
    }
    ASSERT_NE(fetch, 0) << form;
    std::int32_t loop_variable = 0;
    for (std::int32_t a = get(fetch, node::attributes); a != 0; a = get(a, attribute::next)) {
      if (get(a, attribute::kind) == attribute::reference) loop_variable = get(a, attribute::symbol);
    }
    ASSERT_NE(loop_variable, 0) << form;
    EXPECT_EQ(get(loop_variable, symbol::type), symbol_type::loop_variable) << form;
    EXPECT_EQ(testing::symbol_name(&pool_, loop_variable), "R") << form;
  }
}

// The embedded statements compiled, counted by the SQL compile's stand-in.
std::int32_t cnt_compiles = 0;
void cnt_count_compile(std::int32_t* status, MemPool*, std::int32_t) {
  ++cnt_compiles;
  *status = 0;
}

TEST_F(StatementRules, EachEmbeddedQueryIsCompiledOnceAndCounted) {
  stub_state().compile_sql = cnt_count_compile;
  cnt_compiles = 0;
  list("CREATE PROCEDURE p(x INT) BEGIN SELECT a INTO x FROM t; SET x = (SELECT b FROM u); "
       "IF x = 1 THEN SET x = 2; END IF; END");
  EXPECT_EQ(cnt_compiles, 2) << "the SELECT INTO and the scalar subquery";
  EXPECT_EQ(get(ccb_, ccb::first_subquery), 0);
}

}  // namespace
}  // namespace tavik::psm
