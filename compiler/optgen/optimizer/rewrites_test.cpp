/*
 * Checks how the rows of temporary tables are laid out, by building small select lists and reading
 * back what the layout wrote. Each test makes value items that carry little more than a type,
 * chains them into a list and passes it to qoarof or lay_out_row. The lengths come back in a
 * RowLayout, while offsets, length words and cut lengths are read from the item nodes themselves.
 * Since the layout marks the items, a list serves for one layout only.
 */
#include "compiler/optgen/optimizer/rewrites.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/clause_nodes.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/optimizer/primitive_test_support.h"

namespace tavik::compiler {
namespace {

namespace row_si = select_item;

class RowLayoutTest : public testing::OptimizerPrimitiveTest {
 protected:
  void SetUp() override {
    OptimizerPrimitiveTest::SetUp();
    qqwsop(&c);
    // The row limit is the kernel's, asked through the catalog readers.
    dictionary_.install();
  }

  // A value item of the given type, not yet laid out.
  std::int32_t value_item(std::int32_t code, std::int32_t length) {
    // The expression gets a data type and no operands, as the layout is tested on type and length
    // alone.
    const std::int32_t e = qqccmx(&c, nullptr, 0);
    set_word(c, e, expr::data_type, qqctyp(&c, code, length, 0, 0));
    const std::int32_t item = qqcsel(&c, row_si::kind_code::value, 0, e, 0, 0, 0);
    return item;
  }
  std::int32_t list_of(const std::vector<std::int32_t>& items) {
    std::int32_t list = 0;
    // Each cell is put in front of the list so far, so walking the vector backwards leaves the
    // list in the vector's order. An empty vector gives list 0.
    for (auto it = items.rbegin(); it != items.rend(); ++it) list = qqclst(&c, list, *it);
    return list;
  }

  fake::FakeDictionary dictionary_{fake::Catalog{}};
};

TEST_F(RowLayoutTest, PlacesValuesLengthWordsAndEngineItems) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::int32_t, std::int32_t>> items;  // type code and length; code 0: a sequence item
    std::int32_t keys;
    bool at_end;
    std::vector<std::int32_t> offsets;
    // Compared for value items only, so the entry of a sequence item is a mere placeholder.
    std::vector<std::int32_t> length_words;  // -1: none
    std::int32_t key_length, row_length;
  };
  // In these rows a character or binary value takes its length plus one byte, and INTEGER 10 and
  // the sequence item take 7 each. A length word takes 3 bytes for the declared lengths 10 and 20,
  // but 2 for 3 and 6. With two VARCHARs of 3 and 20 the values end at 4 and 25; the second length
  // word comes first, at 25, the other at 28, and the row ends at 30.
  const std::vector<Case> cases = {
      {"varchar, length word behind it", {{ctype::varchar, 10}}, 1, false, {0}, {11}, 11, 14},
      {"varchar, length word at the end",
       {{ctype::varchar, 10}, {ctype::integer, 10}},
       1,
       true,
       {0, 11},
       {18, -1},
       11,
       21},
      {"key of a number and a sequence",
       {{ctype::integer, 10}, {0, 0}, {ctype::character, 4}},
       2,
       true,
       {0, 7, 14},
       {-1, -1, -1},
       14,
       19},
      {"two length words at the end in reverse order",
       {{ctype::varchar, 3}, {ctype::varchar, 20}},
       2,
       true,
       {0, 4},
       {28, 25},
       25,
       30},
      // A varbinary's length word tells X'01' from X'0100': it belongs to the key, and the
      // key still ends with the value behind it.
      {"varbinary key", {{ctype::varbinary, 6}, {ctype::integer, 10}}, 1, true, {0, 9}, {7, -1}, 9, 16},
      {"varbinary, number key",
       {{ctype::varbinary, 6}, {ctype::integer, 10}},
       2,
       true,
       {0, 9},
       {7, -1},
       16,
       16},
  };
  for (const Case& k : cases) {
    // Every case needs fresh items, because laying an item out a second time is an internal error.
    std::vector<std::int32_t> items;
    for (const auto& [code, length] : k.items) {
      items.push_back(code == 0 ? qqcsel(&c, 3, 0, 0, 0, 0, 0) : value_item(code, length));
    }
    // Starting from -1 shows whether qoarof writes all three outputs, above all the 0 for a row
    // without a read-set slot.
    optimizer::RowLayout layout{-1, -1, -1};
    qoarof(&c, list_of(items), k.keys, &layout.key_length, &layout.row_length, &layout.extra_offset,
           k.at_end ? 1 : 0, 0);
    EXPECT_EQ(layout.key_length, k.key_length) << k.what;
    EXPECT_EQ(layout.row_length, k.row_length) << k.what;
    EXPECT_EQ(layout.extra_offset, 0) << k.what;
    for (std::size_t i = 0; i < items.size(); ++i) {
      // A sequence item keeps its offset in another word than a value item does, and has no length
      // word to check.
      const bool engine = get_word(c, items[i], row_si::kind) != row_si::kind_code::value;
      EXPECT_EQ(get_word(c, items[i], engine ? row_si::word_2 : row_si::analysis_6), k.offsets[i]) << k.what << " item " << i;
      if (!engine) {
        EXPECT_EQ(get_word(c, items[i], row_si::analysis_7), k.length_words[i]) << k.what << " item " << i;
      }
    }
  }
}

// The rows a positioned change reads carry the read-set slot of their row behind the values.
TEST_F(RowLayoutTest, ARowOfAPositionedChangeEndsWithItsReadSetSlot) {
  c.statement_type = 58;
  optimizer::RowLayout layout{};
  qoarof(&c, list_of({value_item(ctype::varchar, 10)}), 1, &layout.key_length, &layout.row_length,
         &layout.extra_offset, 0, 0);
  // The value fills bytes 0 to 10 and its length word 11 to 13, so the slot starts at 14; its 8
  // bytes end the row at 22 and stay outside the key.
  EXPECT_EQ(layout.key_length, 11);
  EXPECT_EQ(layout.extra_offset, 14);
  EXPECT_EQ(layout.row_length, 22);
}

TEST_F(RowLayoutTest, TheLengthLimitCutsCharacterValuesOnly) {
  c.option6 = 100;
  const std::int32_t text = value_item(ctype::character, 1000);
  const std::int32_t number = value_item(ctype::integer, 10);
  const std::int32_t list = list_of({text, number});
  const optimizer::RowLayout layout = optimizer::lay_out_row(c, list, 1, true, true);
  // The cut length is kept in the item: 1000 becomes 100, which with its extra byte puts the
  // number at 101, and its 7 bytes end the row at 108.
  EXPECT_EQ(get_word(c, text, row_si::analysis_8), 100);
  EXPECT_EQ(get_word(c, number, row_si::analysis_6), 101);
  EXPECT_EQ(layout.key_length, 101);
  EXPECT_EQ(layout.row_length, 108);
}

// The kernel takes temporary rows of up to 16,000 bytes: a longer row is refused when the
// statement is compiled, with its length and the limit, and the layout is still complete.
TEST_F(RowLayoutTest, ARowLongerThanTheKernelTakesIsRefused) {
  struct Case {
    std::int32_t text_length;  // of each of 16 CHAR items
    std::int32_t row_length;
    bool refused;
  };
  // Each CHAR takes one byte more than its length: 16 times 1,000 is exactly the limit and still
  // accepted, 16 times 1,001 is 16,016 and refused.
  for (const Case& k : {Case{999, 16'000, false}, Case{1'000, 16'016, true}}) {
    std::vector<std::int32_t> items;
    for (std::int32_t n = 0; n < 16; ++n) items.push_back(value_item(ctype::character, k.text_length));
    const optimizer::RowLayout layout = optimizer::lay_out_row(c, list_of(items), 1, true, false);
    EXPECT_EQ(layout.row_length, k.row_length);
    const std::vector<testing::Condition> conditions = testing::reported();
    // This must be an ASSERT, as the checks below index the first condition and would read past an
    // empty vector.
    ASSERT_EQ(conditions.size(), k.refused ? 1U : 0U) << k.text_length;
    if (!k.refused) continue;
    EXPECT_EQ(conditions[0].code, -11114);
    EXPECT_EQ(conditions[0].severity, 3);
    EXPECT_NE(conditions[0].text.find("16016"), std::string::npos) << conditions[0].text;
    EXPECT_NE(conditions[0].text.find("16000"), std::string::npos) << conditions[0].text;
  }
}

TEST_F(RowLayoutTest, AnItemLaidOutTwiceIsAnInternalError) {
  const std::int32_t list = list_of({value_item(ctype::integer, 5)});
  optimizer::lay_out_row(c, list, 1, false, false);
  // The first layout left its offsets in the item, and the second call has to stop on them instead
  // of overwriting them.
  EXPECT_EQ(exit_code([&] { optimizer::lay_out_row(c, list, 1, false, false); }), -19221);
}

}  // namespace
}  // namespace tavik::compiler
