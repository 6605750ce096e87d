/*
 * Builds each kind of clause node through its constructor and compares the stored words with
 * literal expected lists, so a moved, swapped or unset word fails. Nodes are known only by offset,
 * and the fixture's context c, which the constructors allocate from, is also what the tests read
 * back through. Some results depend on that context: the current position reaches a new value
 * holder, and the statement type changes one word of a table reference. Inputs are mostly distinct
 * small numbers, which makes an exchange of two arguments visible.
 */
#include "compiler/front/tree/clause_nodes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/values/context_fixture.h"

namespace tavik::compiler {
namespace {

using testing::ContextFixture;

class ClauseNodes : public ContextFixture {
 protected:
  // Reads from word 0 upward, so list index and word index agree. The count must stay within the
  // node, as nothing here checks it.
  std::vector<std::int32_t> words(std::int32_t node, std::int32_t count) {
    std::vector<std::int32_t> v;
    for (std::int32_t w = 0; w < count; ++w) v.push_back(word(node, w));
    return v;
  }
  // A zeroed four-word data type node.
  void expect_fresh_type(std::int32_t type) {
    // Offset 0 means no node. The word comparison still runs after a failure here, because EXPECT
    // does not end the test.
    EXPECT_NE(type, 0);
    EXPECT_EQ(words(type, 4), (std::vector<std::int32_t>{0, 0, 0, 0}));
  }
};

TEST_F(ClauseNodes, JoinsPutThePreservedOperandFirstAndMarkIt) {
  struct Case {
    std::int32_t join_type;
    bool a_preserved;  // A (left) preserved, B (right) preserved otherwise when marked
    bool marked;
  };
  // Join type 0 keeps the order and marks neither operand, 1 keeps it and marks A, 2 puts B in
  // word 12 and marks B.
  for (const Case& k : {Case{0, true, false}, Case{1, true, true}, Case{2, false, true}}) {
    // Both operands are made anew for each case, since the join writes its mark into one of them
    // and an old mark would spoil the next case. 300 and 304 can be plain numbers because they are
    // only compared as stored.
    const std::int32_t a = qqctdf(&c, 100, 0, 0);
    const std::int32_t b = qqctdf(&c, 104, 0, 0);
    const std::int32_t join = qqcjtb(&c, k.join_type, a, b, 300, 304);
    const std::int32_t first = k.a_preserved ? a : b;
    const std::int32_t second = k.a_preserved ? b : a;
    EXPECT_EQ(
        words(join, table_expr::size_words),
        (std::vector<std::int32_t>{1, -1, 0, 304, 0, 0, 0, 0, 0, 0, 0, k.join_type, first, second, 300, 0}));
    EXPECT_EQ(word(first, table_expr::preserved), k.marked ? 1 : 0) << k.join_type;
    EXPECT_EQ(word(second, table_expr::preserved), 0) << k.join_type;
  }
  EXPECT_EQ(words(qqctdf(&c, 100, 104, 108), table_expr::size_words),
            (std::vector<std::int32_t>{0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 104, 108, 0, 0}));
}

TEST_F(ClauseNodes, ValueItemsGetAHolderWithAFreshType) {
  // Set before the item is built, because a new holder takes its position from the context.
  c.current_position = {2, 30};
  const std::int32_t value = qqcnux(&c, nullptr);
  const std::int32_t item = qqcsel(&c, 2, 0, value, 400, 1, 0);
  const std::int32_t holder = word(item, select_item::holder);
  EXPECT_EQ(words(item, select_item::size_words),
            (std::vector<std::int32_t>{2, 0, value, 400, 1, 0, -1, -1, 0, holder}));
  EXPECT_EQ(word(holder, expr::kind), expr::kind_code::holder);
  // The new holder does not point to the value; only word 2 of the item does.
  EXPECT_EQ(word(holder, expr::operand), 0);
  EXPECT_EQ(word(holder, expr::position), 2);
  EXPECT_EQ(word(holder, expr::position + 1), 30);
  expect_fresh_type(word(holder, expr::data_type));

  // A given holder keeps its operand but gets a fresh type node of its own.
  const std::int32_t given = qqclvx(&c, nullptr, value);
  // Gives the holder a type with non-zero words, so that keeping the old node, or copying its
  // contents, would fail the checks below.
  set_word(c, given, expr::data_type, qqctyp(&c, 4, 10, -1, 0));
  const std::int32_t old_type = word(given, expr::data_type);
  const std::int32_t item2 = qqcsel(&c, 2, 0, value, 0, 0, given);
  EXPECT_EQ(word(item2, select_item::holder), given);
  EXPECT_EQ(word(given, expr::operand), value);
  EXPECT_NE(word(given, expr::data_type), old_type);
  expect_fresh_type(word(given, expr::data_type));

  EXPECT_EQ(words(qqcsel(&c, 0, 9, 0, 0, 0, 0), 10),
            (std::vector<std::int32_t>{0, 0, 9, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(words(qqcsel(&c, 1, 500, 0, 0, 0, 0), 10),
            (std::vector<std::int32_t>{1, 0, 500, 0, 0, 0, 0, 0, 0, 0}));
  // For kind 4 the caller's 500 is dropped and word 2 becomes -1.
  EXPECT_EQ(words(qqcsel(&c, 4, 500, 0, 0, 0, 0), 10),
            (std::vector<std::int32_t>{4, 0, -1, 0, 0, 0, 0, 0, 0, 0}));
  // Kind 7 stores nothing but its kind; the non-zero arguments would show up if one were kept.
  EXPECT_EQ(words(qqcsel(&c, 7, 500, 1, 1, 1, 1), 10),
            (std::vector<std::int32_t>{7, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ClauseNodes, ColumnDescriptors) {
  struct Case {
    std::int32_t type, length, collation, direction, number;
    std::array<std::int32_t, 5> expected;
  };
  // Expected words are form, width, collation, 0 and key number. A decimal of precision 15 gives
  // 15 / 2 + 2 = 9, and a national string of 5 gives 3 * 5 + 1 = 16. Descending order shows only
  // in the sign of the form, as 2 and -2 do for the two collated rows.
  const std::vector<Case> cases = {
      {4, 10, 138, 0, 3, {1, 11, 0, 0, 3}},   // byte-order collations count as none
      {8, 10, 136, 1, 1, {-1, 11, 0, 0, 1}},  // DESC negates the form
      {4, 10, 7, 0, 2, {2, 10, 7, 0, 2}},     // character with a collation: declared length
      {8, 10, 7, 1, 2, {-2, 10, 7, 0, 2}},
      {34, 5, 9, 2, 1, {3, 5, 9, 0, 1}},   // direction 2 (none written) sorts ascending
      {35, 5, 0, 0, 1, {1, 16, 0, 0, 1}},  // national without a collation: 3n + 1
      {3, 15, 0, 0, 4, {1, 9, 0, 0, 4}},   // decimal: p / 2 + 2
      {1, 10, 140, 0, 5, {1, 7, 0, 0, 5}},
      {30, 6, 0, 1, 2, {-1, 9, 0, 0, 2}},  // varbinary: its value, then its length word
  };
  for (const Case& k : cases) {
    const std::int32_t node = qqccll(&c, k.type, k.length, k.collation, k.direction, k.number);
    EXPECT_EQ(words(node, 5), std::vector<std::int32_t>(k.expected.begin(), k.expected.end())) << k.type;
  }
  // The five words are stored as given: -3 keeps its sign and no width is worked out again.
  EXPECT_EQ(words(qqccln(&c, -3, 4, 5, 6, 7), 5), (std::vector<std::int32_t>{-3, 4, 5, 6, 7}));
}

TEST_F(ClauseNodes, TableReferences) {
  std::array<std::uint8_t, table_ref::name_block_bytes> names{};
  // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so a copy shifted by a
  // few bytes does not compare equal.
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = static_cast<std::uint8_t>(i * 7);
  const std::int32_t description[9] = {21, 22, 23, 24, 25, 26, 27, 28, 29};
  const std::int32_t storage[3] = {2048, 4096, -1};

  for (std::int32_t type : {1, 5, 8}) {
    // Must precede the constructor call, which picks word 149 by the statement type: -1 for type
    // 1, the table identifier 77 for types 5 and 8.
    c.statement_type = type;
    const std::int32_t ref = qqcsco(&c, names.data(), 600, 77, description, 31, 2, storage, 33);
    EXPECT_EQ(std::memcmp(bytes(ref), names.data(), names.size()), 0);
    std::vector<std::int32_t> expected(table_ref::size_words, 0);
    expected[129] = 600;
    expected[132] = 77;
    // The nine description words fill 134 to 142, directly before word 143.
    for (std::int32_t i = 0; i < 9; ++i) expected[static_cast<std::size_t>(134 + i)] = description[i];
    expected[143] = 31;
    expected[144] = 2;
    expected[145] = 1;
    expected[148] = -1;
    expected[149] = type == 1 ? -1 : 77;  // positioned UPDATE and DELETE keep the id
    expected[189] = 2048;
    expected[190] = 4096;
    expected[191] = -1;
    expected[192] = 1;
    expected[195] = 33;
    // Starts at 129 because the 516 name bytes take words 0 to 128 (516 / 4 = 129) and were
    // compared above; those entries of the expected list stay 0 and are not used.
    for (std::int32_t w = 129; w < table_ref::size_words; ++w) {
      EXPECT_EQ(word(ref, w), expected[static_cast<std::size_t>(w)]) << "type " << type << " word " << w;
    }
  }
}

// The fixed-layout clause nodes: all their words.
TEST_F(ClauseNodes, SmallClauseNodes) {
  const std::int32_t pos[2] = {5, 6};
  struct Case {
    // Holds the call instead of its result, so each node is built inside the loop, just before its
    // words are read.
    std::function<std::int32_t()> make;
    std::vector<std::int32_t> expected;
  };
  // Argument order and word order differ in places: qqccod puts the default value 16 in word 3,
  // ahead of not_null 14, and the checks 15 in word 8, while qqcfky stores the referenced columns
  // 14 before the referenced table 13.
  const std::vector<Case> cases = {
      {[&] { return qqcoby(&c, 100, 1, 104); }, {100, 1, -1, 104, 0, 0}},
      {[&] { return qqcixc(&c, pos, 100, 104, 2); }, {5, 6, 100, 104, 2}},
      {[&] { return qqccod(&c, 11, 12, 13, 14, 15, 16, 17); }, {11, 12, 13, 16, 14, 0, 0, 0, 15, 17}},
      {[&] { return qqcaky(&c, 11, pos, 12); }, {11, 5, 6, 12}},
      {[&] { return qqcchk(&c, 0, pos, 12); }, {0, 5, 6, 12}},
      {[&] { return qqcfky(&c, 11, 12, 13, 14, 4); }, {11, 12, 14, 13, 4}},
      {[&] { return qqcvip(&c, 11); }, {11, 0}},
      {[&] { return qqcobj(&c, 16, 11); }, {16, 11}},
      {[&] { return qqctbp(&c, 4, 11); }, {4, 11}},
      {[&] { return qqcsyp(&c, 5); }, {5}},
      {[&] { return qqctmp(&c, 11, 12); }, {11, 12}},
  };
  for (const Case& k : cases) {
    const std::int32_t node = k.make();
    EXPECT_EQ(words(node, static_cast<std::int32_t>(k.expected.size())), k.expected);
  }
}

}  // namespace
}  // namespace tavik::compiler
