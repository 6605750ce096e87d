// The expression framework: placement of results, the allocation pass, value moves between
// types, the kinds the generator refuses, and the tests qbcond, qblchk and qbgixo.
#include "compiler/optgen/codegen/expressions.h"

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/optgen/codegen/codegen_test_support.h"
#include "compiler/optgen/codegen/stacks.h"
#include "compiler/optgen/codegen/storage.h"

namespace tavik::compiler::testing {
namespace {

namespace nw = codegen::node_word;
namespace ek = expr::kind_code;
using Words = std::vector<std::int32_t>;
using opcode::mvc;
using opcode::mvn;
using opcode::muc;

class ExpressionsTest : public CodegenTest {
 protected:
  // An expression node of a kind and type, not placed yet.
  std::int32_t expression(std::int32_t kind, std::int32_t type_code = 1, std::int32_t length = 5,
                          std::initializer_list<std::pair<std::int32_t, std::int32_t>> words = {}) {
    const std::int32_t type = blank_node(data_type::size_words);
    set_word(c, type, data_type::code, type_code);
    set_word(c, type, data_type::length, length);
    const std::int32_t n = blank_node(expr::size_words);
    set_word(c, n, expr::kind, kind);
    set_word(c, n, expr::data_type, type);
    set_word(c, n, nw::value, -1);
    set_word(c, n, nw::length_slot, -1);
    // Applied last, so a test can override the defaults above, as when it passes a value word of
    // 200 to get a node that counts as placed.
    for (const auto& [w, v] : words) set_word(c, n, w, v);
    return n;
  }

  // Generator words are not set here; a test that depends on them, such as the one with the target
  // row, assigns them itself.
  void open() {
    qbmemi(&c);
    qbopsd(&c);
    qbopst(&c, 2);
    qboppg(&c);
    qbqini(&c);
  }
};

TEST_F(ExpressionsTest, ResultsArePlacedOnceAndWhereTheWalkPutThem) {
  const std::int32_t fresh = expression(ek::add, 8, 20);
  const std::int32_t placed = expression(ek::add, 1, 5, {{nw::value, 200}, {nw::length, 5}});
  const std::int32_t table = blank_node(table_ref::size_words);
  set_word(c, table, table_ref::reclen, 40);
  set_word(c, table, table_ref::table_id, 7);
  set_word(c, table, 149, -1);
  const std::int32_t in_row = expression(ek::add, 8, 20);
  const std::int32_t operand = expression(ek::add, 8, 20);
  open();
  std::int32_t tda = 0;
  qbcrtd(&c, table, codegen::tda_permanent, &tda, nullptr);

  // Taken after the result table's area has been created, so the differences below count only what
  // place_result reserves.
  const std::int32_t before = w().storage.next_free;
  const codegen::Location at = codegen::place_result(c, fresh);
  EXPECT_EQ(at.value, before);
  EXPECT_EQ(at.length_slot, before + 21);  // a VARCHAR(20) value, then its length slot
  EXPECT_EQ(get_word(c, fresh, nw::value), at.value);
  EXPECT_EQ(w().target, (codegen::TargetRecord{at.value, at.length_slot, 20, 0, 0}));
  // Placed nodes keep their place, and a second placement reserves nothing.
  codegen::place_result(c, fresh);
  EXPECT_EQ(codegen::place_result(c, placed).value, 200);
  // Three placements have run since `before`, yet only the first one shows: 21 bytes for the value
  // and 3 for its length slot.
  EXPECT_EQ(w().storage.next_free, before + 21 + 3);

  // The item's value is computed straight into the row of the query's result table; an
  // operand of it is placed apart, or it would overwrite the item's place before the item
  // is computed from it.
  w().q(2) = 4;
  w().q(6) = table;
  w().gen.target_row = {8, 30, 12};
  w().gen.target_row_item = in_row;
  const std::int32_t free_before_operand = w().storage.next_free;
  const codegen::Location apart = codegen::place_result(c, operand);
  // The result-table mode is already on here, so the node comparison alone keeps the operand out
  // of the row.
  EXPECT_EQ(apart.value, free_before_operand);
  const codegen::Location row = codegen::place_result(c, in_row);
  const std::int32_t buffer = 4 * tda + codegen::tda_header_bytes;
  // The type says VARCHAR(20), but the expected length is 12, because the row's description wins
  // over the node's type.
  EXPECT_EQ((Words{row.value, row.length_slot, row.length}), (Words{buffer + 8, buffer + 30, 12}));
}

TEST_F(ExpressionsTest, TheAllocationPassPlacesWithoutVisitingOperands) {
  const std::int32_t left = expression(ek::column);
  // Both operands are the same unplaced column, so a visit to either side would show up in that
  // one node.
  const std::int32_t sum = expression(ek::add, 1, 9, {{nw::first, left}, {nw::second, left}});
  open();
  const std::int32_t depth = c.traversal_depth;
  w().q(1) = codegen::mode::allocate;
  qbeexp(&c, sum, 0);
  // An unchanged depth shows that neither the sum nor an operand was pushed: the allocation pass
  // ends within this single step.
  EXPECT_EQ(c.traversal_depth, depth);
  EXPECT_EQ(get_word(c, left, nw::value), -1);
  EXPECT_NE(get_word(c, sum, nw::value), -1);
  // No instruction has been emitted either; only storage was reserved.
  EXPECT_EQ(qbgnia(&c), 0);
  // The reuse pass takes the placed value as it is.
  w().target = {};
  // The target was cleared just before, so the value checked below can only come from the node's
  // own words.
  w().q(1) = codegen::mode::reuse;
  EXPECT_TRUE(codegen::value_first_visit(c, sum));
  EXPECT_EQ(w().target[0], get_word(c, sum, nw::value));
}

TEST_F(ExpressionsTest, KindsOutsideTheFamiliesAreRefused) {
  // The first eight fall into gaps between the generated ranges; 102 is one past the end of the
  // table and exercises the bounds check instead.
  const std::vector<std::int32_t> kinds = {24, 28, 33, 45, 57, 79, 96, 100, 102};
  std::vector<std::int32_t> nodes;
  for (const std::int32_t k : kinds) nodes.push_back(expression(k));
  open();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(exit_code([&] { qbeexp(&c, nodes[i], 0); }), codegen::err::switch_case) << kinds[i];
  }
}

TEST_F(ExpressionsTest, MovesChooseTheInstructionByTheDestinationType) {
  open();
  struct Case {
    std::int32_t type;
    codegen::Location destination, source;
    Words expected;  // the moves emitted
  };
  // Has to be read before the cases are built, since its value is copied into the expected words.
  // It stays right while the cases run because the first three create no constant.
  const std::int32_t constant_length = w().storage.next_free;  // the first constant made below
  // The expected words are those found in the block, which can differ from the opcode move_value
  // asks for. The first case requests mvc for 10 characters and the block holds mvb with 11 bytes,
  // the indicator included; with precisions 9 and 5 the mvn stays as it is.
  const std::vector<Case> cases = {
      {4, {100, -1, 10}, {200, -1, 20}, {opcode::mvb, 100, 200, 11}},
      {34, {100, -1, 10}, {200, -1, 5}, {muc, 100, 10, 200, 5}},
      {1, {100, -1, 9}, {200, -1, 5}, {mvn, 100, 9, 200, 5}},
      // A varying source without a length slot gets a constant holding its length.
      {8, {100, 150, 30}, {200, -1, 40}, {opcode::mvb, 100, 200, 31, opcode::mvb, 150, constant_length, 3}},
  };
  for (const Case& k : cases) {
    // Each case begins at the current end of the program, so only its own instructions are
    // compared.
    const std::int32_t start = qbgnia(&c);
    codegen::move_value(c, k.type, k.destination, k.source);
    Words emitted;
    for (std::int32_t i = start; i < qbgnia(&c); ++i) {
      emitted.push_back(codegen::block_word(c, w().block.program_start + i));
    }
    EXPECT_EQ(emitted, k.expected) << k.type;
  }
}

TEST_F(ExpressionsTest, KeyAnnotationsAreUsedOnlyWhenTheyNameTheComparedTable) {
  const std::int32_t table = blank_node(table_ref::size_words);
  const std::int32_t other = blank_node(table_ref::size_words);
  const std::int32_t column = expression(ek::column, 1, 5, {{expr::column::table_reference, table}});
  // Only the two words qbcond reads are filled: the kind in word 0 and the table in word 14.
  const auto part = [&](std::int32_t kind, std::int32_t t) {
    const std::int32_t p = blank_node(16);
    set_word(c, p, 0, kind);
    set_word(c, p, 14, t);
    return p;
  };
  const auto annotation = [&](std::int32_t first, std::int32_t second) {
    const std::int32_t r = blank_node(16);
    set_word(c, r, 0, 1);
    set_word(c, r, 12, first);
    set_word(c, r, 13, second);
    return r;
  };
  // The first part names the right table but has kind 1, so the answer 1 has to come from the
  // second part.
  const std::int32_t matching = expression(ek::eq, 1, 1, {{nw::first, column}, {nw::annotation, annotation(part(1, table), part(0, table))}});
  // Here the column is the second operand, so the search for the table must go past an empty first
  // side. The only part names another table, and the 0 in the other place is skipped.
  const std::int32_t elsewhere = expression(ek::lt, 1, 1, {{nw::second, column}, {nw::annotation, annotation(part(0, other), 0)}});
  // The 5 is not a record; it only has to be positive for qbcond to descend to `matching` and use
  // the annotation there.
  const std::int32_t both = expression(ek::and_, 1, 1, {{nw::first, matching}, {nw::annotation, 5}});
  const std::int32_t plain = expression(ek::eq, 1, 1, {{nw::first, column}});
  const std::int32_t refused = expression(ek::eq, 1, 1, {{nw::first, column}, {nw::annotation, -1}});
  open();
  EXPECT_EQ(qbcond(&c, 0), 0);
  EXPECT_EQ(qbcond(&c, plain), 1);
  EXPECT_EQ(qbcond(&c, refused), 0);
  EXPECT_EQ(qbcond(&c, matching), 1);
  EXPECT_EQ(qbcond(&c, elsewhere), 0);
  EXPECT_EQ(qbcond(&c, both), 1);
}

TEST_F(ExpressionsTest, IndexOffsetsAreFoundAmongTheFirstTenKeyColumns) {
  const std::int32_t table = blank_node(table_ref::size_words);
  for (std::int32_t i = 0; i < 10; ++i) {
    // The numbers run from 20 to 29 and the offsets from 0 to 36, so number, slot and offset
    // cannot be mistaken for one another: column 23 is slot 3 at offset 12.
    set_word(c, table, 162 + i, 20 + i);   // column numbers
    set_word(c, table, 172 + i, 4 * i);    // their offsets in the key
  }
  set_word(c, table, 152 + 3, 1);  // the fourth key part is descending
  const auto column = [&](std::int32_t number) {
    return expression(ek::column, 1, 5, {{expr::column::table_reference, table}, {expr::column::ordinal, number}});
  };
  const std::int32_t fourth = column(23);
  const std::int32_t first = column(20);
  const std::int32_t absent = column(30);
  open();
  // Neither 0 nor 1, so it shows whether qbgixo wrote the flag at all.
  std::int32_t flag = -5;
  EXPECT_EQ(qbgixo(&c, fourth, &flag), 12);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(qbgixo(&c, first, &flag), 0);
  EXPECT_EQ(flag, 0);
  // Reset because the previous lookup left 0. Column 30 is just past the last key column; the
  // offset is 0 as for column 20, and only the untouched flag tells them apart.
  flag = -5;
  EXPECT_EQ(qbgixo(&c, absent, &flag), 0);
  EXPECT_EQ(flag, -5);
}

TEST_F(ExpressionsTest, ResultReadersAreFoundOnTheQueryLevels) {
  open();
  // q counts from 1 and the level records from 0: q(3) and q(26) are the words qblchk reads as
  // level[2] and level[25].
  w().q(3) = 3;
  w().q(26) = 900;
  qbqpsh(&c);
  // Mode 1 lies outside the accepted range of 2 to 4, so this level must not match even though its
  // query number does.
  w().q(3) = 1;
  w().q(26) = 800;
  qbqpsh(&c);
  // Query 900 was pushed first and another level lies above it, so the search has to cover the
  // whole stack and not just its top.
  EXPECT_EQ(qblchk(&c, 900), 1);
  EXPECT_EQ(qblchk(&c, 800), 0);  // that level is not grouped into a result
  EXPECT_EQ(qblchk(&c, 700), 0);
}

}  // namespace
}  // namespace tavik::compiler::testing
