// Every routine text the grammar accepts, parsed with all its actions: the tree it builds
// holds together (every link inside the compile pool, node and attribute kinds in range,
// every label defined once).
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "psm/ccb_layout.h"
#include "psm/psm_grammar_texts.h"
#include "psm/psm_tree_test_support.h"
#include "psm/spexe3.h"
#include "psm/sptra3.h"

namespace tavik::psm {
namespace {

namespace fake = compiler::fake;

class TreeWalk : public testing::TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    fake_.install();
    use_schema("APP");
  }
  void fresh() {
    TearDown();
    SetUp();
  }
  fake::FakeDictionary fake_{testing::routine_catalog()};
};

TEST_F(TreeWalk, EveryAcceptedTextBuildsATreeThatHoldsTogether) {
  std::int32_t walked = 0;
  for (const auto& c : testing::grammar_texts()) {
    if (!c.accepted) continue;
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse(c.text), 0);
    EXPECT_NE(get(ccb_, ccb::root_symbol), 0) << "nothing was built";
    EXPECT_EQ(check_whole_compile(), "");
    ++walked;
    fresh();
  }
  EXPECT_GT(walked, 10);
}

TEST_F(TreeWalk, AStrayLinkPlantedInAParsedTreeIsFound) {
  ASSERT_EQ(parse("CREATE PROCEDURE p(x INT) WHILE x < 3 DO SET x = x + 1; END WHILE"), 0);
  ASSERT_EQ(check_whole_compile(), "");
  // The loop's condition jump: its condition is sent out of the pool.
  std::int32_t jump = body();
  while (jump != 0 && get(jump, node::kind) != node_kind::jump_if_false) jump = get(jump, node::next);
  ASSERT_NE(jump, 0);
  set(get(jump, node::first), node::second, 0x7ffffff0);
  EXPECT_NE(check_whole_compile().find("outside the pool"), std::string::npos);
  set(get(jump, node::first), node::second, 0);
  // A label defined twice.
  std::int32_t label = body();
  while (label != 0 && get(label, node::kind) != node_kind::label) label = get(label, node::next);
  ASSERT_NE(label, 0);
  std::int32_t copy = 0;
  std::int32_t status = 0;
  spasn2_c(&status, &pool_, ccb_, 0, &copy, node_kind::label, 0, 0, attribute_kind::label,
           testing::label_of(&pool_, label));
  ASSERT_EQ(status, 0);
  set(copy, node::next, get(label, node::next));
  set(label, node::next, copy);
  EXPECT_NE(check_whole_compile().find("defined twice"), std::string::npos);
}

}  // namespace
}  // namespace tavik::psm
