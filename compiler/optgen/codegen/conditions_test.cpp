// Search conditions: the control flow of AND and OR, the comparison forms (branch, key skip,
// key move), the null tests, LIKE and the subqueries.
//
// Leaves are not generated here: the walk loop of the fixture names their preset places in
// the current target, as the leaf generator does, so that only the condition code is under
// test.
#include "compiler/optgen/codegen/conditions.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/traversal.h"
#include "compiler/optgen/codegen/codegen_test_support.h"
#include "compiler/optgen/codegen/expressions.h"
#include "compiler/optgen/codegen/stacks.h"
#include "compiler/optgen/codegen/storage.h"
#include "compiler/optgen/codegen/walk.h"

namespace tavik::compiler::testing {
namespace {

namespace nw = codegen::node_word;
namespace ek = expr::kind_code;
using Words = std::vector<std::int32_t>;

// Mnemonics are looked up when called, so the expected word lists below name their instructions
// and follow() can compare against the same codes.
std::int32_t cond_op(const char* mnemonic) { return exec::opcode_of(mnemonic); }

// run() copies this word into target word 3. The fixtures put 1 there for a plain value, -1 for a
// descending key part and null_constant for the NULL keyword.
constexpr std::int32_t leaf_flag_word = expr::copy_slot;  // the fixture's current-target flag of a leaf
constexpr std::int32_t cond_integer = 1;
constexpr std::int32_t cond_character = 4;

class ConditionsTest : public CodegenTest {
 protected:
  // Builds a data type node and an expression node pointing to it. Value place and length slot
  // start at -1, meaning none assigned yet; `words` is applied last, so a pair given by the caller
  // replaces these defaults, as leaf() does for the value place.
  std::int32_t node(std::int32_t kind, std::int32_t type_code, std::int32_t length,
                    std::initializer_list<std::pair<std::int32_t, std::int32_t>> words = {}) {
    const std::int32_t type = blank_node(data_type::size_words);
    set_word(c, type, data_type::code, type_code);
    set_word(c, type, data_type::length, length);
    const std::int32_t n = blank_node(expr::size_words);
    set_word(c, n, expr::kind, kind);
    set_word(c, n, expr::data_type, type);
    set_word(c, n, nw::value, -1);
    set_word(c, n, nw::length_slot, -1);
    for (const auto& [w, v] : words) set_word(c, n, w, v);
    return n;
  }

  // A leaf whose value lies at `at`.
  std::int32_t leaf(std::int32_t kind, std::int32_t type_code, std::int32_t length, std::int32_t at,
                    std::int32_t flag = 1) {
    // The length is stored twice: in the data type, and in the node's own length word, which run()
    // passes on in the target.
    return node(kind, type_code, length, {{nw::value, at}, {nw::length, length}, {leaf_flag_word, flag}});
  }
  std::int32_t column(std::int32_t at, std::int32_t type_code = cond_integer, std::int32_t table = 0) {
    const std::int32_t n = leaf(ek::column, type_code, type_code == cond_integer ? 9 : 10, at);
    set_word(c, n, expr::column::table_reference, table);
    return n;
  }
  std::int32_t number(std::int32_t at) { return leaf(ek::literal, cond_integer, 9, at); }
  // The place 40 never shows up in an expected instruction: a comparison with this leaf becomes a
  // null test that names only the other operand.
  std::int32_t null() { return leaf(ek::null_value, cond_character, 2, 40, codegen::target_flag::null_constant); }
  // The operands are stored after `words`, so a pair in the list cannot replace them. The node
  // gets an integer type of length 1, whatever the operand types are.
  std::int32_t compare(std::int32_t kind, std::int32_t left, std::int32_t right,
                       std::initializer_list<std::pair<std::int32_t, std::int32_t>> words = {}) {
    const std::int32_t n = node(kind, cond_integer, 1, words);
    set_word(c, n, nw::first, left);
    set_word(c, n, nw::second, right);
    return n;
  }
  // AND and OR keep their operands in the same two words as a comparison, so the same builder
  // serves both.
  std::int32_t both(std::int32_t kind, std::int32_t left, std::int32_t right) { return compare(kind, left, right); }

  // Puts the generator back to an empty program with no open condition, marker, pending key
  // compare or target. It leaves the node tree alone: the tests build nodes before calling it, and
  // whatever a run wrote into a node, such as an assigned place or a consumed marker word, is
  // still there afterwards.
  void open() {
    qbmemi(&c);
    qbopsd(&c);
    qbopst(&c, 2);
    qboppg(&c);
    qbqini(&c);
    qbsini(&c);
    qbgini(&c);
    w().condition_top = -1;
    w().gen.or_bookkeeping.fill(0);
    w().gen.walk_flag = 0;
    w().key_compare = {0, -90'000, 0, 0, 0, 0, 0, 0};
    w().target = {};
  }

  // Generates `n` in `mode` under the context {sense, true, false}; statement entries
  // (subqueries) are recorded in `statements` instead of generated.
  void run(std::int32_t n, std::int32_t mode, std::int32_t sense = 0, std::int32_t true_label = 0,
           std::int32_t false_label = 0) {
    // Mode and condition context must be in place before the walk, since the generator reads them
    // on the first visit. The end entry is pushed first and so lies at the bottom of the stack; it
    // stops the loop once everything the expression pushed above it has been handled.
    w().q(1) = mode;
    w().condition = {sense, true_label, false_label};
    traversal_push(c, codegen::action::end, 0, 0);
    traversal_push(c, codegen::action::expression, 0, n);
    TraversalEntry e{};
    while (traversal_pop(c, e) && e.action != codegen::action::end) {
      if (e.action == codegen::action::statement) {
        // Nothing is generated for the subquery, so a caller that needs its result has to set the
        // query words by hand.
        statements.push_back(e.node);
        continue;
      }
      const std::int32_t kind = get_word(c, e.node, expr::kind);
      if (kind == ek::column || kind == ek::literal || kind == ek::null_value) {
        // Words are place, length slot, length, flag and 0; column(100) gives {100, -1, 9, 1, 0}.
        // Each leaf overwrites the whole target, so the condition code has to take over the left
        // operand's place before the right operand is visited.
        w().target = {get_word(c, e.node, nw::value), get_word(c, e.node, nw::length_slot),
                      get_word(c, e.node, nw::length), get_word(c, e.node, leaf_flag_word), 0};
      } else {
        qbeexp(&c, e.node, e.sub_action);
      }
    }
  }

  // The instructions emitted from `start` on, each as its words.
  std::vector<Words> instructions(std::int32_t start = 0) {
    // Only the opcode tells how long an instruction is, so `start` must be the first word of one;
    // from any other word an operand would be read as an opcode and the split would be wrong from
    // there on. A numeric compare such as CNF takes seven words.
    const Words all = program();
    std::vector<Words> out;
    for (std::size_t i = static_cast<std::size_t>(start); i < all.size();) {
      const auto length = static_cast<std::size_t>(exec::instruction_info(all[i]).length);
      out.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(i), all.begin() + static_cast<std::ptrdiff_t>(i + length));
      i += length;
    }
    return out;
  }

  // The label the branch of the instruction at `index` was registered to, 0 none.
  std::int32_t branch_of(std::int32_t index) {
    // A patch is found by the offset of its instruction's first word, not by that of its branch
    // operand. Label 0 can serve as "none" because follow() then takes the operand as a relative
    // distance.
    for (std::int32_t p = 0; p < w().patch_count; ++p) {
      if (w().patches[static_cast<std::size_t>(p)].instruction == index) return w().patches[static_cast<std::size_t>(p)].label;
    }
    return 0;
  }

  // Runs the emitted control flow from the program start to its END, deciding each numeric
  // compare by `holds` (by the compared value's offset) and each null test by `is_null`.
  std::int32_t follow(const std::function<bool(std::int32_t)>& holds,
                      const std::function<bool(std::int32_t)>& is_null = [](std::int32_t) { return false; }) {
    // Works as a small interpreter: END returns its operand, the compare and null-test branches
    // ask the callbacks, and every other instruction is stepped over by its length. Both callbacks
    // get word 2, the offset of the tested value, which is how a test tells one comparison from
    // another.
    const Words p = program();
    std::int32_t pc = 0;
    // The limit turns a wrong backward branch into a failure instead of a hang. The -2 returned
    // then differs from the 0 and 1 that where() puts into its END instructions.
    for (int steps = 0; steps < 1'000; ++steps) {
      const std::int32_t o = p[static_cast<std::size_t>(pc)];
      const auto at = [&](std::int32_t k) { return p[static_cast<std::size_t>(pc + k)]; };
      bool jump = false;
      if (o == cond_op("END")) return at(1);
      if (o == cond_op("JMP")) jump = true;
      if (o == cond_op("CNF") || o == cond_op("CNT")) jump = holds(at(2)) == (o == cond_op("CNT"));
      // Word 1 is 1 to ask for NULL and 2 to ask for a value. With 100 holding NULL, TVF 1 100
      // finds its test true and falls through, while TVT 1 100 jumps; with word 2 set to 2 both do
      // the opposite.
      if (o == cond_op("TVF") || o == cond_op("TVT")) jump = (is_null(at(2)) == (at(1) == 1)) == (o == cond_op("TVT"));
      if (jump) {
        // A registered branch goes to its label, any other is relative already.
        const std::int32_t label = branch_of(pc);
        // Branch operands of registered branches are still 0 here, as the block is not closed, so
        // the target comes from the label table, which holds absolute offsets. Branches without a
        // patch carry a distance from their own first word.
        pc = label != 0 ? w().labels[static_cast<std::size_t>(label)] : pc + at(exec::instruction_info(o).branch);
      } else {
        pc += exec::instruction_info(o).length;
      }
    }
    return -2;
  }

  // Generates a WHERE condition as the walk does, then END 1 at its true label and END 0
  // at its false label.
  void where(std::int32_t condition) {
    // With sense 0 a true condition falls through and a false one branches to f. END 1 therefore
    // has to follow the condition directly; with the two END instructions swapped, a fall-through
    // would report false.
    const std::int32_t t = qbglno(&c);
    const std::int32_t f = qbglno(&c);
    run(condition, 3, 0, t, f);
    qbptla(&c, t, qbgnia(&c));
    qbemt2(&c, opcode::end, 1);
    qbptla(&c, f, qbgnia(&c));
    qbemt2(&c, opcode::end, 0);
  }

  std::vector<std::int32_t> statements;
};

// Checks behaviour rather than instruction words: each nesting is generated once, then its code is
// followed for all 16 truth combinations of a to d and compared with the same formula in C++.
TEST_F(ConditionsTest, AndAndOrBranchToTheRightContinuation) {
  struct Case {
    std::string text;
    std::function<std::int32_t(std::int32_t, std::int32_t, std::int32_t, std::int32_t)> build;
    std::function<bool(bool, bool, bool, bool)> truth;
  };
  // Each comparison reads its own value: a at 100, b at 200, c at 300, d at 400.
  const std::vector<Case> cases = {
      {"a AND b AND c", [&](auto a, auto b, auto cc, auto) { return both(ek::and_, both(ek::and_, a, b), cc); },
       [](bool a, bool b, bool cc, bool) { return a && b && cc; }},
      {"(a AND b) OR c", [&](auto a, auto b, auto cc, auto) { return both(ek::or_, both(ek::and_, a, b), cc); },
       [](bool a, bool b, bool cc, bool) { return (a && b) || cc; }},
      {"a OR (b AND c)", [&](auto a, auto b, auto cc, auto) { return both(ek::or_, a, both(ek::and_, b, cc)); },
       [](bool a, bool b, bool cc, bool) { return a || (b && cc); }},
      {"(a OR b) AND (c OR d)",
       [&](auto a, auto b, auto cc, auto d) { return both(ek::and_, both(ek::or_, a, b), both(ek::or_, cc, d)); },
       [](bool a, bool b, bool cc, bool d) { return (a || b) && (cc || d); }},
      {"a OR b OR (c AND d)",
       [&](auto a, auto b, auto cc, auto d) { return both(ek::or_, both(ek::or_, a, b), both(ek::and_, cc, d)); },
       [](bool a, bool b, bool cc, bool d) { return a || b || (cc && d); }},
  };
  std::vector<std::int32_t> roots;
  for (const Case& k : cases) {
    std::vector<std::int32_t> leaves;
    // All four comparisons are built for each case, even where the formula ignores d. Each case
    // has its own nodes, since generation may write into them.
    for (std::int32_t v = 100; v <= 400; v += 100) leaves.push_back(compare(ek::gt, column(v), number(900)));
    roots.push_back(k.build(leaves[0], leaves[1], leaves[2], leaves[3]));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    open();
    where(roots[i]);
    for (int bits = 0; bits < 16; ++bits) {
      // Offset 100 maps to bit 0 and 400 to bit 3. For bits = 5, a and c hold: "a AND b AND c"
      // must end at 0, "(a AND b) OR c" at 1.
      const auto holds = [&](std::int32_t offset) { return ((bits >> (offset / 100 - 1)) & 1) != 0; };
      EXPECT_EQ(follow(holds), cases[i].truth(holds(100), holds(200), holds(300), holds(400)) ? 1 : 0)
          << cases[i].text << " with " << bits;
    }
    // Back at the value open() set, so every context pushed for a nested AND or OR has been
    // popped.
    EXPECT_EQ(w().condition_top, -1) << cases[i].text;
  }
}

// Sense 0 must give the opcode that branches on false, registered to label 12, and sense 1 the one
// that branches on true, registered to label 11. Operand types select the instruction: numeric,
// character with collation words, or plain bytes.
TEST_F(ConditionsTest, ComparisonsBranchByOperandTypeAndSense) {
  struct Case {
    const char* text;
    std::int32_t comparison;
    std::int32_t sense;
    Words expected;  // the instruction, its branch operand 0 until the block is closed
  };
  // Expected in the word before the branch operand of the character compare; the national
  // comparison is given no collation and has 0 there.
  const std::int32_t collated = 7;
  const std::vector<Case> cases = {
      {"x = 5", compare(ek::eq, column(100), number(200)), 0, {cond_op("CNF"), 1, 100, 9, 200, 9, 0}},
      {"x <= 5 true", compare(ek::le, column(100), number(200)), 1, {cond_op("CNT"), 3, 100, 9, 200, 9, 0}},
      {"s < t", compare(ek::lt, column(100, cond_character), column(200, cond_character), {{expr::collation, collated}}), 0,
       {cond_op("CXF"), 5, 100, 10, -1, 200, 10, -1, 1, collated, 0}},
      {"national s >= t", compare(ek::ge, column(100, 34), column(200, 34)), 1,
       {cond_op("CXT"), 2, 100, 10, -1, 200, 10, -1, 3, 0, 0}},
      {"binary b <> c", compare(ek::ne, column(100, 29), column(200, 29)), 0,
       {cond_op("CPF"), 6, 100, 10, -1, 200, 10, -1, 0}},
      // The null keyword tests for NULL with = and for a value with every other operator.
      {"x = NULL", compare(ek::eq, column(100), null()), 0, {cond_op("TVF"), 1, 100, 0}},
      {"x <> NULL", compare(ek::ne, column(100), null()), 0, {cond_op("TVF"), 2, 100, 0}},
      {"x = NULL true", compare(ek::eq, column(100), null()), 1, {cond_op("TVT"), 1, 100, 0}},
  };
  for (const Case& k : cases) {
    open();
    run(k.comparison, 3, k.sense, 11, 12);
    // Stops the test on a mismatch, because the checks below read the first patch, which belongs
    // to this one instruction.
    ASSERT_EQ(instructions(), std::vector<Words>{k.expected}) << k.text;
    EXPECT_EQ(w().patches[0].position, exec::instruction_info(k.expected[0]).branch) << k.text;
    EXPECT_EQ(w().patches[0].label, k.sense == 0 ? 12 : 11) << k.text;
  }
}

// Joins IS NULL, IS NOT NULL and "= NULL" with AND, each on its own column. Only bits = 5, with
// 100 and 300 NULL and 200 holding a value, may reach END 1.
TEST_F(ConditionsTest, NullTestsFollowTheirOperand) {
  const std::int32_t is_null = node(ek::is_null, cond_integer, 1, {{expr::predicate::operand, column(100)}});
  const std::int32_t not_null =
      node(ek::is_null, cond_integer, 1, {{expr::predicate::operand, column(200)}, {expr::predicate::negated, 1}});
  const std::int32_t written = compare(ek::eq, column(300), null());
  const std::int32_t condition = both(ek::and_, both(ek::and_, is_null, not_null), written);
  open();
  where(condition);
  for (int bits = 0; bits < 8; ++bits) {
    const auto nulls = [&](std::int32_t offset) { return ((bits >> (offset / 100 - 1)) & 1) != 0; };
    const bool expected = nulls(100) && !nulls(200) && nulls(300);
    EXPECT_EQ(follow([](std::int32_t) { return true; }, nulls), expected ? 1 : 0) << bits;
  }
}

TEST_F(ConditionsTest, TheKeyedColumnIsMovedToTheLeft) {
  const std::int32_t table = blank_node(table_ref::size_words);
  const std::int32_t key_column = column(100, cond_integer, table);
  const std::int32_t written = compare(ek::lt, number(200), key_column);  // 5 < t.c
  open();
  w().s(11) = table;
  run(written, codegen::mode::allocate + 1);  // building the start key
  EXPECT_EQ(get_word(c, written, expr::kind), ek::gt);
  EXPECT_EQ(get_word(c, written, nw::first), key_column);
  // The value goes into the key part; the comparison is not tested here.
  EXPECT_EQ(instructions(), (std::vector<Words>{{opcode::mvb, 100, 200, 6}}));
  // The key move leaves its own flag in the target: 4 for this >, where the = moves of the next
  // test leave 3.
  EXPECT_EQ(w().target[3], 4);
}

// The byte count follows the key part, not the source: a value of length 20 moved into a part of
// length 10 still copies 11 bytes. As that may cut the value, a pending compare is recorded with
// both places and full lengths. For a descending part TRL comes after the move, because it works
// on the copy at 100 and leaves the source at 200 alone.
TEST_F(ConditionsTest, KeyMovesInvertDescendingPartsAndRecordShortKeys) {
  struct Case {
    const char* text;
    std::int32_t left_type, left_length, right_length, flag;
    bool pending;
    std::vector<Words> expected;
    Words key_compare;  // operand position and opcode
  };
  const std::vector<Case> cases = {
      {"equal lengths", cond_character, 10, 10, 1, true, {{opcode::mvb, 100, 200, 11}}, {0}},
      {"key part shorter", cond_character, 10, 20, 1, true, {{opcode::mvb, 100, 200, 11}}, {10, cond_op("CXF")}},
      {"no compare pending", cond_character, 10, 20, 1, false, {{opcode::mvb, 100, 200, 11}}, {0}},
      {"descending", cond_integer, 9, 9, -1, false,
       {{opcode::mvb, 100, 200, 6}, {cond_op("TRL"), 1, 100, 6}}, {0}},
  };
  std::vector<std::int32_t> nodes;
  for (const Case& k : cases) {
    nodes.push_back(compare(ek::eq, leaf(ek::column, k.left_type, k.left_length, 100, k.flag),
                            leaf(ek::literal, k.left_type, k.right_length, 200)));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& k = cases[i];
    const std::int32_t n = nodes[i];
    open();
    // Word 0 is 1 while a compare is pending. Afterwards it is 0 if none is needed, or the
    // position of the compare's branch operand: 10, the last word of the CXF form in the
    // comparison test.
    w().key_compare[0] = k.pending ? 1 : 0;
    run(n, 1);
    EXPECT_EQ(instructions(), k.expected) << k.text;
    EXPECT_EQ(w().key_compare[0], k.key_compare[0]) << k.text;
    if (k.key_compare.size() > 1) {
      EXPECT_EQ(w().key_compare[1], k.key_compare[1]) << k.text;
      EXPECT_EQ((Words{w().key_compare[2], w().key_compare[3], w().key_compare[4], w().key_compare[5]}),
                (Words{100, 10, 200, 20}));
    }
    EXPECT_EQ(w().target[3], 3) << k.text;
  }
}

// In mode 13 the > code 4 becomes a skip test whose last word is the save area; a descending part
// negates the code to -4. With annotation -1 the ordinary CNF appears, without the save area,
// although one is set.
TEST_F(ConditionsTest, KeySkipTestsUseTheScanKeySaveArea) {
  struct Case {
    const char* text;
    std::int32_t flag;        // of the left operand: -1 a descending key part
    std::int32_t annotation;  // -1: the optimizer's key annotation was refused
    std::int32_t rsk;
    std::vector<Words> expected;
  };
  const std::int32_t save = 77;
  const std::vector<Case> cases = {
      {"skip", 1, 0, 0, {{cond_op("SNF"), 4, 100, 9, 200, 9, 0, save}}},
      {"descending key part", -1, 0, 1, {{cond_op("SNF"), -4, 100, 9, 200, 9, 0, save}, {cond_op("RSK"), save}}},
      {"refused", 1, -1, 0, {{cond_op("CNF"), 4, 100, 9, 200, 9, 0}}},
  };
  std::vector<std::int32_t> nodes;
  for (const Case& k : cases) {
    // Word 25 asks for an RSK on the save area after the skip test.
    nodes.push_back(compare(ek::gt, leaf(ek::column, cond_integer, 9, 100, k.flag), number(200),
                            {{nw::annotation, k.annotation}, {25, k.rsk}}));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& k = cases[i];
    const std::int32_t n = nodes[i];
    open();
    w().s(7) = save;
    run(n, 13, 0, 21, 22);
    EXPECT_EQ(instructions(), k.expected) << k.text;
  }
}

TEST_F(ConditionsTest, AMarkedComparisonRunsOnlyWhileItsMarkerHoldsAValue) {
  // Word 14 holds the marker's place and word 26 says a guard is due. Two equal nodes are needed
  // because generating the first one clears its word 26.
  const std::int32_t marked = compare(ek::eq, column(100), number(200), {{14, 500}, {26, 1}});
  const std::int32_t dropped = compare(ek::eq, column(100), number(200), {{14, 500}, {26, 1}});
  open();
  where(marked);
  EXPECT_EQ(get_word(c, marked, 26), 0);  // consumed
  EXPECT_EQ(w().gen.or_bookkeeping[codegen::marker_word::registered], 500);
  // Marker not NULL: the comparison decides; NULL: it is skipped and the row qualifies.
  const auto marker_null = [](bool null) { return [null](std::int32_t at) { return at == 500 && null; }; };
  EXPECT_EQ(follow([](std::int32_t) { return false; }, marker_null(false)), 0);
  EXPECT_EQ(follow([](std::int32_t) { return true; }, marker_null(false)), 1);
  // The comparison is false here, so a result of 1 can only come from the guard jumping past it.
  EXPECT_EQ(follow([](std::int32_t) { return false; }, marker_null(true)), 1);
  // Read by a unique key, the marked condition is not generated at all.
  open();
  w().s(2) = 2;
  run(dropped, 3, 0, 1, 2);
  EXPECT_EQ(qbgnia(&c), 0);
}

TEST_F(ConditionsTest, LikeCompilesAConstantPatternOnceAndAVaryingOneBeforeEachMatch) {
  const auto make = [&](bool constant_pattern) {
    const std::int32_t value = column(100, cond_character);
    const std::int32_t pattern = leaf(constant_pattern ? ek::literal : ek::column, cond_character, 5, 200);
    // The evaluation class changes together with the node kind: the literal gets 3 and is compiled
    // in the earlier pass, the column gets 5 and is compiled right before its match.
    set_word(c, pattern, expr::eval_class, constant_pattern ? 3 : 5);
    return node(ek::like, cond_integer, 1, {{expr::like::value, value}, {expr::like::pattern, pattern}});
  };
  const std::int32_t constant = make(true);
  const std::int32_t varying = make(false);
  const std::int32_t alone = make(true);
  open();
  run(constant, 1);  // the pass before the condition
  const std::vector<Words> compiled = instructions();
  ASSERT_EQ(compiled.size(), 1U);
  EXPECT_EQ(compiled[0][0], cond_op("IMX"));
  // The generator picks the slot for the compiled pattern and keeps it in the LIKE node, so the
  // test reads it from there. The match generated next must name the same slot, hence no open()
  // between the two runs.
  const std::int32_t slot = get_word(c, constant, nw::value);
  EXPECT_EQ((Words(compiled[0].begin() + 1, compiled[0].begin() + 4)), (Words{2, slot, 0}));
  const std::int32_t before = qbgnia(&c);
  run(constant, 3, 0, 1, 2);
  EXPECT_EQ(instructions(before), (std::vector<Words>{{cond_op("MXF"), 1, 100, 10, -1, slot, 1, 0, 0}}));

  open();
  run(varying, 1);
  EXPECT_EQ(qbgnia(&c), 0);
  run(varying, 3, 1, 1, 2);
  const std::vector<Words> matched = instructions();
  ASSERT_EQ(matched.size(), 2U);
  EXPECT_EQ(matched[0][0], cond_op("RMX"));
  EXPECT_EQ(matched[1][0], cond_op("MXT"));
  // Whatever the pattern compilation put on the generation stack has been released again.
  EXPECT_EQ(w().stacks.generation_top, -1);

  // A constant pattern that no pass compiled before is compiled with its match.
  open();
  // Needs a node of its own: `constant` already carries a slot from its first pass and would give
  // only the match.
  run(alone, 3, 0, 1, 2);
  const std::vector<Words> both = instructions();
  ASSERT_EQ(both.size(), 2U);
  EXPECT_EQ(both[0][0], cond_op("IMX"));
  EXPECT_EQ(both[1][0], cond_op("MXF"));
}

// Covers both ways to decide EXISTS. A subquery already evaluated leaves a flag at 600 that is
// NULL when no row was found; one still to be run reports through its no-row exit and the code
// after it.
TEST_F(ConditionsTest, ExistsRunsItsSubqueryOrTestsTheEvaluatedFlag) {
  const auto exists = [&](std::int32_t negated, std::int32_t evaluated) {
    const std::int32_t query = blank_node(stmt::size_words);
    set_word(c, query, stmt::kind, stmt::kind_code::query_spec);
    set_word(c, query, stmt::query_spec::constant_subquery, evaluated);
    set_word(c, query, stmt::query_spec::constant_subquery + 1, 600);
    const std::int32_t holder = node(ek::subquery, cond_integer, 1, {{expr::operand, query}});
    return node(ek::exists, cond_integer, 1, {{expr::predicate::operand, holder}, {expr::predicate::negated, negated}});
  };
  struct Case {
    const char* text;
    std::int32_t n, sense;
    std::vector<Words> expected;
    Words branches;  // labels of the branches, in order
  };
  // The first branch is taken on NULL, meaning no row: to label 2 for EXISTS, to label 1 for NOT
  // EXISTS. The JMP for the opposite outcome is left out where that outcome may fall through,
  // which is true under sense 0 and false under sense 1.
  const std::vector<Case> cases = {
      {"EXISTS", exists(0, 2), 0, {{cond_op("TVT"), 1, 600, 0}}, {2}},
      {"EXISTS when true", exists(0, 2), 1, {{cond_op("TVT"), 1, 600, 0}, {opcode::jmp, 0}}, {2, 1}},
      {"NOT EXISTS", exists(1, 2), 0, {{cond_op("TVT"), 1, 600, 0}, {opcode::jmp, 0}}, {1, 2}},
      {"NOT EXISTS when true", exists(1, 2), 1, {{cond_op("TVT"), 1, 600, 0}}, {1}},
  };
  const std::int32_t run_it = exists(1, 0);
  for (const Case& k : cases) {
    open();
    run(k.n, 3, k.sense, 1, 2);
    EXPECT_EQ(instructions(), k.expected) << k.text;
    Words labels;
    for (std::int32_t p = 0; p < w().patch_count; ++p) labels.push_back(w().patches[static_cast<std::size_t>(p)].label);
    EXPECT_EQ(labels, k.branches) << k.text;
  }

  // A subquery to run: its query is generated as an existence query with the no-row exit.
  open();
  w().q(1) = 3;
  w().condition = {0, 1, 2};
  // Called directly rather than through run(), so that the query and scan words can be checked
  // between the first and the final visit.
  qbeexp(&c, run_it, 0);
  EXPECT_EQ(w().q(2), 6);
  EXPECT_EQ(w().q(10), 1);  // NOT EXISTS: no row found makes the condition true
  EXPECT_EQ(w().s(codegen::scan_word::query_nesting), w().q(codegen::query_word::nesting));
  TraversalEntry e{};
  ASSERT_TRUE(traversal_pop(c, e));
  EXPECT_EQ(e.action, codegen::action::statement);
  // Overwrites the context on purpose. The final visit must go back to the saved {0, 1, 2}: a
  // found row makes NOT EXISTS false, so the JMP has to be registered to label 2 and not to 9.
  w().condition = {1, 8, 9};  // the subquery's own conditions
  qbeexp(&c, run_it, codegen::final_visit);
  EXPECT_EQ(w().stacks.query_top, -1);
  EXPECT_EQ(w().stacks.scan_top, -1);
  EXPECT_EQ(instructions(), (std::vector<Words>{{opcode::jmp, 0}}));  // a row was found
  EXPECT_EQ(w().patches[0].label, 2);
}

TEST_F(ConditionsTest, AScalarSubqueryDeliversItsValueIntoItsPlace) {
  const std::int32_t query = blank_node(stmt::size_words);
  set_word(c, query, stmt::kind, stmt::kind_code::query_spec);
  const std::int32_t value = node(ek::subquery, cond_integer, 9, {{expr::operand, query}});
  open();
  // The allocation pass gives the subquery its place and stores it in the node, where it outlasts
  // the second open() below; both moves are checked against it.
  run(value, codegen::mode::allocate);
  const std::int32_t place = get_word(c, value, nw::value);
  ASSERT_NE(place, -1);
  w().q(1) = 3;
  qbeexp(&c, value, 0);
  EXPECT_EQ(w().q(2), 5);
  EXPECT_NE(w().q(9), 0);
  // The subquery leaves its value at query words 17 to 21.
  w().q(17) = 700;
  // Words 17 to 19 are place, length slot and length, and word 21 is the byte count, so the
  // expected move copies 6 bytes from 700.
  w().q(18) = -1;
  w().q(19) = 9;
  w().q(21) = 6;
  qbeexp(&c, value, codegen::final_visit);
  EXPECT_EQ(instructions(), (std::vector<Words>{{opcode::mvb, place, 700, 6}}));
  EXPECT_EQ(w().target[0], place);
  EXPECT_EQ(w().stacks.query_top, -1);

  // Evaluated once before the program's rows: its place names the computed value.
  set_word(c, query, stmt::query_spec::constant_subquery + 1, 800);
  // Word +1 is the place of the computed value and word +3 its length. The value is still moved
  // into the subquery's place, but the target names 800 itself, unlike the run above, where it
  // names the place.
  set_word(c, query, stmt::query_spec::constant_subquery + 3, 9);
  open();
  w().q(1) = 3;
  qbeexp(&c, value, 0);
  EXPECT_EQ(instructions(), (std::vector<Words>{{opcode::mvb, place, 800, 6}}));
  EXPECT_EQ(w().target[0], 800);
}

}  // namespace
}  // namespace tavik::compiler::testing
