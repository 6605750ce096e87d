/*
 * Checks the expression constructors by building nodes in a real compile context and comparing
 * every word of each node, so a write to a wrong word fails as surely as a missing one. Illegal
 * codes and the null cell are checked through the exit code and the recorded condition. Operands
 * are mostly made-up offsets such as 100 or 104, which works because the constructors store them
 * without following them. The exception is the value holder, which reads its operand and so gets a
 * real node.
 */
#include "compiler/front/tree/expression_nodes.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <vector>

#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/values/context_fixture.h"

namespace tavik::compiler {
namespace {

using testing::ContextFixture;

// Two different nonzero values, so a lost or swapped position word shows up.
constexpr std::int32_t pos[2] = {7, 42};

class ExpressionNodes : public ContextFixture {
 protected:
  // Checks all 40 words of an expression node: the header as every constructor leaves it,
  // with the words in `expected` (header or operand words) overriding it, and 0 elsewhere.
  void expect_node(std::int32_t node, std::int32_t kind, const std::map<std::int32_t, std::int32_t>& expected,
                   const std::int32_t* position = pos) {
    // The header values that are not 0 in a fresh node: nullable starts at 1 and two analysis
    // words at -1.
    std::map<std::int32_t, std::int32_t> all = {
        {expr::position, position[0]}, {expr::position + 1, position[1]}, {expr::kind, kind},
        {expr::nullable, 1},           {expr::analysis_16, -1},           {expr::analysis_17, -1}};
    // Assignment replaces a header default where the test names the same word; insert would keep
    // the default.
    for (const auto& [w, v] : expected) all[w] = v;
    for (std::int32_t w = 0; w < expr::size_words; ++w) {
      const auto it = all.find(w);
      EXPECT_EQ(word(node, w), it == all.end() ? 0 : it->second) << "kind " << kind << " word " << w;
    }
  }
};

TEST_F(ExpressionNodes, BinaryOperatorsAndTheCodesRejected) {
  // Both ends of each accepted range are included: 0 and 5, 8 and 15, 102 and 103.
  for (std::int32_t op : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 102, 103}) {
    const std::int32_t node = qqcbix(&c, pos, op, 100, 104, 5, 108);
    expect_node(node, op,
                {{expr::binary::left, 100},
                 {expr::binary::right, 104},
                 {expr::binary::extra, 5},
                 {expr::linked, 108}});
  }
  // Picks codes next to the accepted ones: -1 below the first range, 6 and 7 in the gap, 16 above
  // the second range, 101 just below 102.
  for (std::int32_t op : {6, 7, 16, 101, -1}) {
    EXPECT_EQ(exit_code([&] { qqcbix(&c, pos, op, 100, 104, 0, 0); }), -19229) << op;
    EXPECT_EQ(last_condition().severity, severity_internal);
    EXPECT_EQ(last_condition().text, "N\tQST: qqcbix");
  }
}

TEST_F(ExpressionNodes, SetFunctions) {
  // COUNT(*): quantifier 0 and no argument.
  expect_node(qqcfnx(&c, pos, expr::kind_code::count, 0, 0), 16,
              {{expr::set_function::analysis_24, -1}, {expr::set_function::analysis_30, -1}});
  expect_node(qqcfnx(&c, pos, expr::kind_code::min, 2, 200), 20,
              {{expr::set_function::quantifier, 2},
               {expr::set_function::argument, 200},
               {expr::set_function::analysis_24, -1},
               {expr::set_function::analysis_30, -1}});
  // The direct neighbours of the valid range 16-20.
  for (std::int32_t kind : {15, 21}) {
    EXPECT_EQ(exit_code([&] { qqcfnx(&c, pos, kind, 0, 0); }), -19268) << kind;
    EXPECT_EQ(last_condition().text, "N\tQST: qqcfnx");
  }
}

TEST_F(ExpressionNodes, LiteralsKeepTheFixedFormOfVaryingTypes) {
  // Pairs of the type passed and the type stored. The first three are varying types that change;
  // the other six, among them the targets 4, 34 and 29, must come back unchanged.
  const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {
      {8, 4}, {35, 34}, {30, 29}, {4, 4}, {1, 1}, {3, 3}, {12, 12}, {34, 34}, {29, 29}};
  for (const auto& [type, stored] : cases) {
    expect_node(qqcvax(&c, pos, type, 300, 1), expr::kind_code::literal,
                {{expr::type_class, stored}, {expr::literal::value, 300}, {expr::literal::mark, 1}});
  }
}

// Every other constructor: its kind and the words it takes, all 40 words checked.
TEST_F(ExpressionNodes, EveryConstructorWritesItsLayout) {
  struct Case {
    std::function<std::int32_t()> make;
    std::int32_t kind;
    std::map<std::int32_t, std::int32_t> words;
  };
  // Kinds and word positions are written as plain numbers on purpose of comparison: a changed
  // layout constant would move constructor and named test together, but not these literals.
  // Arguments of 0 have no entry, since expect_node already demands 0 there.
  const std::vector<Case> cases = {
      {[&] { return qqcasx(&c, pos, 100, 104); }, 0, {{22, 100}, {23, 104}}},
      {[&] { return qqcunx(&c, pos, 7, 100); }, 7, {{22, 100}}},
      {[&] { return qqcunx(&c, pos, 38, 0); }, 38, {}},
      {[&] { return qqclix(&c, pos, 100, 1, 0, 104, 108); }, 21, {{22, 100}, {23, 1}, {25, 104}, {26, 108}}},
      {[&] { return qqcisx(&c, pos, 100, 1); }, 23, {{22, 100}, {23, 1}}},
      {[&] { return qqcexx(&c, pos, 1, 100); }, 22, {{22, 100}, {23, 1}}},
      {[&] { return qqcolx(&c, pos, 1, 100, 104, 108, 112); },
       96,
       {{22, 1}, {23, 100}, {24, 104}, {25, 108}, {26, 112}}},
      {[&] { return qqcqux(&c, pos, 100); }, 26, {{22, 100}}},
      {[&] { return qqccmx(&c, pos, 100); }, 27, {{22, 100}, {24, -1}, {25, -1}, {26, -1}, {37, -1}}},
      {[&] { return qqcnux(&c, pos); }, 32, {}},
      {[&] { return qqcdef(&c, pos); }, 97, {}},
      {[&] { return qqcusx(&c, pos, 3); }, 31, {{22, 3}}},
      {[&] { return qqchox(&c, pos, 100, 104, 2); }, 30, {{22, 100}, {23, 104}, {24, 2}}},
      {[&] { return qqcseq(&c, pos, 2, 100); }, 75, {{8, 1}, {22, 2}, {23, 100}}},
      {[&] { return qqccst(&c, pos, 100, 104, 108, 112); }, 35, {{22, 100}, {24, 104}, {25, 108}, {29, 112}}},
      {[&] { return qqccas(&c, pos, 100, 104, 108); }, 36, {{19, 108}, {22, 100}, {23, 104}}},
      {[&] { return qqcswc(&c, pos, 0, 104); }, 37, {{23, 104}}},
      {[&] { return qqcmfn(&c, pos, 91, 100, 104); }, 91, {{22, 100}, {23, 104}}},
      {[&] { return qqcsfn(&c, pos, 49, 100, 104, 108, 112); },
       49,
       {{22, 100}, {23, 104}, {24, 108}, {25, 112}}},
      {[&] { return qqcsub(&c, pos, 100, 104, 0); }, 43, {{22, 100}, {23, 104}}},
      {[&] { return qqctrm(&c, pos, 46, 100, 104); }, 44, {{22, 46}, {23, 100}, {24, 104}}},
      {[&] { return qqcext(&c, pos, 15, 100); }, 62, {{22, 15}, {23, 100}}},
      {[&] { return qqcpos(&c, pos, 100, 104); }, 63, {{22, 100}, {23, 104}}},
      {[&] { return qqcufn(&c, pos, 100, 104, 3); }, 98, {{22, 100}, {23, 104}, {24, 3}}},
  };
  // Each node is built only here, when its lambda runs, and is checked before the next one is
  // made.
  for (const Case& k : cases) expect_node(k.make(), k.kind, k.words);
}

TEST_F(ExpressionNodes, HoldersAndUnionColumns) {
  const std::int32_t operand = qqcvax(&c, pos, 4, 0, 0);
  // 640 is just a recognisable offset with no type node behind it; the holder must copy the number
  // without reading there.
  set_word(c, operand, expr::data_type, 640);
  expect_node(qqclvx(&c, pos, operand), expr::kind_code::holder,
              {{expr::operand, operand}, {expr::data_type, 640}});
  // A null position must give 0 in both position words. The temporary array lives until the end of
  // the full expression, so its pointer stays valid throughout the check.
  expect_node(qqclvx(&c, nullptr, 0), expr::kind_code::holder, {}, std::array<std::int32_t, 2>{0, 0}.data());

  // Differs from pos, so the check below passes only if the position comes from the context.
  c.current_position = {3, 9};
  expect_node(qqcuex(&c), expr::kind_code::union_column, {}, c.current_position.data());
}

TEST_F(ExpressionNodes, ListCells) {
  // Starting from list 0, the second cell must point to the first, and the first must end the
  // chain with 0.
  const std::int32_t first = qqclst(&c, 0, 100);
  const std::int32_t list = qqclst(&c, first, 104);
  EXPECT_EQ(qqclst(&c, list, 0), list);
  EXPECT_EQ(word(list, ws::cell_element), 104);
  EXPECT_EQ(word(list, ws::cell_next), first);
  EXPECT_EQ(word(first, ws::cell_next), 0);
  // An element 0 allocates nothing: the next cell follows the last one directly.
  EXPECT_EQ(qqclst(&c, 0, 108), list + ws::cell_bytes);

  // Links the first cell back to the list's head, which makes a ring. That does no harm here,
  // because the test reads single words and never walks the list.
  qqwlst(&c, first, list, 112);
  EXPECT_EQ(word(first, ws::cell_element), 112);
  EXPECT_EQ(word(first, ws::cell_next), list);
  EXPECT_EQ(exit_code([&] { qqwlst(&c, 0, 0, 100); }), -19233);
  EXPECT_EQ(last_condition().text, "N\tQST: qqwlst");
}

}  // namespace
}  // namespace tavik::compiler
