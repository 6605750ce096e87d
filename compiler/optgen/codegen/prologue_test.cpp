// The prologue's generators: rows kept for triggers, the propagation of select items into
// their output columns, UPDATE target slots and the key-only test of FROM elements.
#include "compiler/optgen/codegen/prologue.h"

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/optgen/codegen/codegen_test_support.h"
#include "compiler/optgen/codegen/expressions.h"
#include "compiler/optgen/codegen/node_words.h"
#include "compiler/optgen/codegen/storage.h"
#include "exec/records/row_access_layout.h"

namespace tavik::compiler::testing {
namespace {

namespace pnw = codegen::node_word;
using Words = std::vector<std::int32_t>;

// Builds small statement trees by hand, runs one generator over them and compares what it leaves
// behind: instruction words, slots written into the nodes, or a yes/no answer. The helpers make
// the nodes, open() starts the program, and only then are TDA numbers looked up and generators
// called. Storage positions such as 300 for a value and 100 for its column are made up, which
// works because the generated program is compared and not run.
class PrologueTest : public CodegenTest {
 protected:
  std::int32_t table(std::int32_t id, std::int32_t record_length) {
    const std::int32_t t = blank_node(table_ref::size_words);
    set_word(c, t, table_ref::table_id, id);
    set_word(c, t, table_ref::lid, 1);
    set_word(c, t, table_ref::keylen, 4);
    set_word(c, t, table_ref::reclen, record_length);
    set_word(c, t, codegen::sco_word::chosen_index, -1);
    return t;
  }

  // A value node of a type, placed at `at` (-1: not placed).
  std::int32_t value(std::int32_t kind, std::int32_t code, std::int32_t length, std::int32_t at,
                     std::int32_t slot = -1) {
    // Each value gets a type node of its own, so a test can detach one, as the UPDATE test does,
    // without changing another value.
    const std::int32_t type = blank_node(data_type::size_words);
    set_word(c, type, data_type::code, code);
    set_word(c, type, data_type::length, length);
    const std::int32_t n = blank_node(expr::size_words);
    set_word(c, n, expr::kind, kind);
    set_word(c, n, expr::data_type, type);
    set_word(c, n, pnw::value, at);
    set_word(c, n, pnw::length_slot, slot);
    set_word(c, n, pnw::length, length);
    return n;
  }

  // The expression is where qbprop moves from and the holder is the column it moves to.
  std::int32_t item(std::int32_t expression, std::int32_t column) {
    const std::int32_t i = blank_node(select_item::size_words);
    set_word(c, i, select_item::kind, select_item::kind_code::value);
    set_word(c, i, select_item::word_2, expression);
    set_word(c, i, select_item::holder, column);
    return i;
  }

  // Starts an empty program, so a second call within a test drops the words of the first. Tests
  // that look up TDA numbers pass their tables, and the list goes to qbctdl before qboppg.
  void open(std::int32_t tables = 0) {
    qbmemi(&c);
    qbopsd(&c);
    qbopst(&c, 2);
    if (tables != 0) qbctdl(&c, tables, 0);
    qboppg(&c);
  }
};

TEST_F(PrologueTest, TriggerRowsAreCopiedIntoTheTransitionTables) {
  const std::int32_t changed = table(70, 24);
  const std::int32_t old_table = table(0, -1);
  set_word(c, old_table, table_ref::transition_mark, 1);
  const std::int32_t record = blank_node(routine_call::size_words);
  set_word(c, record, codegen::call_word::old_table, old_table);
  c.routine_calls = record;
  const std::int32_t tables = new_cell(c, changed, new_cell(c, old_table, 0));
  struct Case {
    std::int32_t statement_type, kind;
    bool keeps_by_mpr;
  };
  // The statement type decides how the old row is kept: type 3 copies it from the changed table's
  // row, type 5 leaves that to MPR.
  for (const Case k : {Case{3, 12, false}, Case{5, 11, true}}) {
    c.statement_type = k.statement_type;
    open(tables);
    const std::int32_t t = qbgttd(&c, changed);
    const std::int32_t o = qbgttd(&c, old_table);
    oldvalue(&c, t, k.kind);
    // A TDA number counts words from 1 and the row lies 116 bytes behind the start of its TDA, so
    // TDA 1 would have its row at byte 116. The copy takes the whole record of 24 bytes.
    const Words expected = k.keeps_by_mpr
                               ? Words{opcode::mpr, o, opcode::ins, o, 3}
                               : Words{opcode::ref, t, opcode::mvb, 4 * (o - 1) + 116, 4 * (t - 1) + 116, 24,
                                       opcode::ins, o, 3};
    EXPECT_EQ(program(), expected) << k.kind;
    // The first use gave the transition table the changed table's lengths.
    EXPECT_EQ(codegen::storage_word(c, 4 * (o - 1 + exec::tda::record_length)), 24);
    EXPECT_EQ(get_word(c, old_table, table_ref::reclen), 24);
    // Back to -1, so that the next case also starts from a transition table without a length and
    // fills it in again.
    set_word(c, old_table, table_ref::reclen, -1);
  }
  // Without a NEW transition table nothing is kept of the new row.
  newvalue(&c, qbgttd(&c, changed));
  // The five words are the MPR and INS of the last case; newvalue must add none.
  EXPECT_EQ(program().size(), 5u);
  c.routine_calls = 0;
}

TEST_F(PrologueTest, SelectItemsMoveIntoTheirOutputColumns) {
  struct Case {
    std::int32_t code, length;
    bool null;
    Words expected;
  };
  std::vector<std::pair<Case, std::int32_t>> cases;
  const auto add = [&](Case k) {
    // A value that is not null is 20 long whatever the column's length, so a column of 10 cuts it
    // while columns of 25 and 30 are longer than it.
    const std::int32_t expression = k.null ? value(32, k.code, k.length, 300) : value(29, k.code, 20, 300, 330);
    cases.emplace_back(k, new_cell(c, item(expression, value(34, k.code, k.length, 100, 140)), 0));
  };
  add({4, 10, true, {opcode::snv, 100, 11}});
  add({34, 10, true, {opcode::snv, 100, 11}});
  // Only the varying type also has its length field at 140 set to null; the two cases above ignore
  // the slot although the column has one.
  add({8, 10, true, {opcode::snv, 100, 11, opcode::snv, 140, 3}});
  add({4, 10, false, {opcode::mvb, 100, 300, 11}});  // the value is cut to the column
  // With a column longer than the value, the move carries both lengths instead of one byte count.
  add({34, 25, false, {opcode::muc, 100, 25, 300, 20}});
  add({8, 30, false, {opcode::mvc, 100, 30, 300, 20, opcode::mvb, 140, 330, 3}});
  add({1, 10, false, {}});  // numbers are not moved here
  // Value and column share position 100, so there is nothing to move.
  const std::int32_t in_place = new_cell(c, item(value(29, 4, 10, 100), value(34, 4, 10, 100)), 0);
  open();
  for (const auto& [k, i] : cases) {
    // All cases go into one program, so each is compared from the address where its own
    // instructions begin.
    const std::int32_t start = qbgnia(&c);
    qbprop(&c, i);
    const Words all = program();
    EXPECT_EQ(Words(all.begin() + start, all.end()), k.expected) << k.code << " " << k.null;
  }
  const std::int32_t before = qbgnia(&c);
  qbprop(&c, in_place);
  EXPECT_EQ(qbgnia(&c), before);
}

TEST_F(PrologueTest, OutputLengthsAreCutToTheLimit) {
  // The column is already 100 long, as output_column in queries.cpp leaves it under this limit,
  // while the value keeps its 500.
  const std::int32_t list = new_cell(c, item(value(29, 8, 500, 300, 600), value(34, 8, 100, 100, 140)), 0);
  c.option6 = 100;
  open();
  qbprop(&c, list);
  // Counted before qbmemc appends the storage image, so that the resize below can cut the image
  // off again.
  const auto instructions = static_cast<std::size_t>(qbgnia(&c));
  std::int32_t area = 0;
  qbmemc(&c, &area);  // resolves the branches and appends the storage image
  Words p = program();
  p.resize(instructions);
  // CNT: the current length, when not above the limit, goes to the column; else the limit.
  ASSERT_EQ(p.size(), 4u + 7u + 4u + 2u + 4u);
  // The generator chooses where the constant for the limit is stored, so its address is read from
  // the CNT: the move takes words 0 to 3, CNT starts at 4 and its fourth operand is word 8.
  const std::int32_t limit = p[8];
  // Branch distances count from the branching instruction's own first word: 13 = 7 + 4 + 2 passes
  // CNT, the first MVB and JMP, and 6 = 2 + 4 passes JMP and the last MVB.
  EXPECT_EQ(Words(p.begin() + 4, p.end()), (Words{opcode::cnt, 3, 600, 3, limit, 3, 13,  //
                                                  opcode::mvb, 140, limit, 3,             //
                                                  opcode::jmp, 6,                         //
                                                  opcode::mvb, 140, 600, 3}));
  c.option6 = 0;
}

TEST_F(PrologueTest, KeyOnlyElementsAreTablesReadByKeyAndJoinsOfThem) {
  const auto primary = [&](std::int32_t unique) {
    const std::int32_t t = table(70, 4);
    set_word(c, t, codegen::sco_word::unique_row, unique);
    const std::int32_t e = blank_node(table_expr::size_words);
    set_word(c, e, table_expr::form, table_expr::form_code::primary);
    set_word(c, e, table_expr::table_reference, t);
    return e;
  };
  // One operand that is not read by key is enough to make the whole join fail the test.
  const auto join = [&](std::int32_t left, std::int32_t right) {
    const std::int32_t e = blank_node(table_expr::size_words);
    set_word(c, e, table_expr::form, table_expr::form_code::joined);
    set_word(c, e, table_expr::preserved_operand, left);
    set_word(c, e, table_expr::other_operand, right);
    return e;
  };
  const std::int32_t keyed = primary(1);
  const std::int32_t scanned = primary(0);
  const std::int32_t both = join(keyed, primary(1));
  const std::int32_t mixed = join(keyed, scanned);
  open();
  EXPECT_EQ(qbtguf(&c, keyed), 1);
  EXPECT_EQ(qbtguf(&c, scanned), 0);
  EXPECT_EQ(qbtguf(&c, both), 1);
  EXPECT_EQ(qbtguf(&c, mixed), 0);
}

TEST_F(PrologueTest, UpdateTargetsGetSlotsOfTheAssignedValuesLength) {
  const auto assignment = [&](std::int32_t target, std::int32_t source) {
    const std::int32_t a = blank_node(expr::size_words);
    set_word(c, a, pnw::first, target);
    set_word(c, a, pnw::second, source);
    return a;
  };
  const std::int32_t varchar = assignment(value(27, 8, 40, -1), value(29, 8, 5, -1));
  // A source without a type gives no length, so the slot falls back on the target's own length, 9.
  const std::int32_t untyped = value(32, 1, 0, -1);
  set_word(c, untyped, expr::data_type, 0);
  const std::int32_t decimal = assignment(value(27, 3, 9, -1), untyped);
  const std::int32_t list = new_cell(c, varchar, new_cell(c, decimal, 0));
  open();
  const std::int32_t first = w().storage.next_free;
  qboscl(&c, list);
  // The slot follows the source's length 5, not the target's 40: the value takes 6 bytes, one more
  // than its length, and the length field comes right behind it.
  EXPECT_EQ((Words{get_word(c, varchar, pnw::value), get_word(c, varchar, pnw::length_slot),
                   get_word(c, varchar, pnw::length)}),
            (Words{first, first + 6, 5}));
  // The length field of a value this short takes two bytes, not the three seen for longer columns
  // above, so the next slot starts at first + 8.
  EXPECT_EQ(get_word(c, decimal, pnw::value), first + 6 + 2);
  EXPECT_EQ(get_word(c, decimal, pnw::length), 9);
}

}  // namespace
}  // namespace tavik::compiler::testing
