#include "compiler/front/tree/leaf_nodes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/clause_nodes.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/values/context_fixture.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler {
namespace {

using testing::ContextFixture;
using testing::unwinds;

class LeafNodes : public ContextFixture {
 protected:
  std::int32_t str(std::string_view text) {
    return qqcstr(&c, reinterpret_cast<const std::uint8_t*>(text.data()), 0,
                  static_cast<std::int32_t>(text.size()));
  }
  std::vector<std::int32_t> words(std::int32_t node, std::int32_t count) {
    std::vector<std::int32_t> v;
    for (std::int32_t w = 0; w < count; ++w) v.push_back(word(node, w));
    return v;
  }
  std::string text_at(const std::uint8_t* p) { return reinterpret_cast<const char*>(p); }
};

TEST_F(LeafNodes, StringsAndDataValuesAreCopiedWithATerminator) {
  const std::uint8_t source[] = "xxHELLOyy";
  const std::int32_t s = qqcstr(&c, source, 2, 5);
  EXPECT_EQ(text_at(bytes(s)), "HELLO");
  EXPECT_EQ(bytes(s)[7], 0);  // the allocation's padding is cleared too
  EXPECT_EQ(str(""), s + 8);  // an empty string takes its terminator's word

  std::array<std::uint8_t, 9> block{};
  const std::int32_t n = 3;
  std::memcpy(block.data(), &n, 4);
  std::memcpy(block.data() + 4, "abcZZ", 5);
  const std::int32_t v = qqcdat(&c, block.data());
  EXPECT_EQ(std::memcmp(bytes(v), block.data(), 7), 0);
  EXPECT_EQ(bytes(v)[7], 0);  // n + 5 bytes taken, the last one a zero byte
  EXPECT_EQ(qqctyp(&c, 1, 10, 0, 201), v + 8);
}

// The workspace is not cleared beforehand: whatever an earlier attempt left where a text
// goes, the zero byte and the rest of its last granule come out cleared, for every length
// modulo four.
TEST_F(LeafNodes, TheRestOfATextsLastGranuleIsClearedOverStaleBytes) {
  for (std::int32_t n = 0; n <= 9; ++n) {
    const std::int32_t used = area_word(c, c.current_area, ws::header_used);
    std::memset(qqwsad(&c, qqwsal(&c, 16)), 0xAB, 16);
    set_area_word(c, c.current_area, ws::header_used, used);  // the stale bytes are taken again
    const std::string text(static_cast<std::size_t>(n), 'x');
    const std::int32_t s = str(text);
    ASSERT_EQ(s, used) << n;
    EXPECT_EQ(text_at(bytes(s)), text) << n;
    for (std::int32_t i = n; i < (n + 4) / 4 * 4; ++i) EXPECT_EQ(bytes(s)[i], 0) << n << " " << i;
  }
}

// A length word that no workspace can hold (a damaged stored tree, say) is a full
// workspace like any other: the compilation restarts, nothing is copied.
TEST_F(LeafNodes, LengthsBeyondAnyWorkspaceRestart) {
  for (std::int32_t n : {2'147'483'647, 2'147'483'643, 1'000'000'000}) {
    std::array<std::uint8_t, 8> block{};
    std::memcpy(block.data(), &n, 4);
    c.restart_requested = 0;
    EXPECT_TRUE(unwinds(c, [&] { qqcdat(&c, block.data()); })) << n;
    EXPECT_EQ(c.restart_requested, 1) << n;
    c.restart_requested = 0;
    EXPECT_TRUE(unwinds(c, [&] { qqcstr(&c, block.data(), 0, n); })) << n;
    EXPECT_EQ(c.restart_requested, 1) << n;
  }
}

TEST_F(LeafNodes, NameNodes) {
  const std::int32_t pos[2] = {8, 9};
  const std::int32_t text = str("T");
  EXPECT_EQ(words(qqcid(&c, pos, text), 3), (std::vector<std::int32_t>{8, 9, text}));
  const std::int32_t simple = qqcsnm(&c, pos, text, 0);
  EXPECT_EQ(words(simple, 4), (std::vector<std::int32_t>{8, 9, text, 0}));
  EXPECT_EQ(words(qqcnm(&c, nullptr, 0, simple), 4), (std::vector<std::int32_t>{0, 0, 0, simple}));
  EXPECT_EQ(words(qqccnm(&c, 11, 12), 2), (std::vector<std::int32_t>{11, 12}));
  EXPECT_EQ(words(qqctyp(&c, 12, 20, 6, 0), 4), (std::vector<std::int32_t>{12, 20, 6, 0}));
}

TEST_F(LeafNodes, QualifiedNamesIntoTheNameBlock) {
  const std::string long_name(200, 'L');
  const std::int32_t schema = qqcsnm(&c, nullptr, str("SCH"), str("NODE"));
  const std::int32_t table = qqcsnm(&c, nullptr, str(long_name), 0);
  std::array<std::uint8_t, table_ref::name_block_bytes> block;
  block.fill(0xEE);
  qqrrnm(&c, block.data(), qqcnm(&c, nullptr, schema, table));
  EXPECT_EQ(text_at(block.data()), "SCH");
  EXPECT_EQ(text_at(block.data() + 129), "NODE");
  EXPECT_EQ(text_at(block.data() + 258), long_name.substr(0, 128));
  EXPECT_EQ(text_at(block.data() + 387), "");
  EXPECT_EQ(block[128], 0);  // fields are zero-padded to their end
  EXPECT_EQ(block[515], 0);

  block.fill(0xEE);
  qqrrnm(&c, block.data(), qqcnm(&c, nullptr, 0, table));
  EXPECT_EQ(text_at(block.data()), "");
  EXPECT_EQ(text_at(block.data() + 258), long_name.substr(0, 128));
  block.fill(0xEE);
  qqrrnm(&c, block.data(), 0);
  EXPECT_EQ(block, (std::array<std::uint8_t, table_ref::name_block_bytes>{}));
}

TEST_F(LeafNodes, StatisticsLieOnAnEightByteBoundary) {
  EXPECT_EQ(qqctyp(&c, 0, 0, 0, 0), 16);
  const std::int32_t cell = qqcsyp(&c, 0);  // leaves the area's used count at 36
  EXPECT_EQ(cell, 32);
  const std::int32_t stats = qqcmsc(&c, 7, 203, 1000, -1.5, 2.5e10);
  EXPECT_EQ(stats, 40);
  // The word skipped to reach the boundary lies inside the area and so inside a stored
  // view image: it must not carry the block's old bytes.
  EXPECT_EQ(word(36, 0), 0);
  double low, high;
  std::memcpy(&low, bytes(stats), 8);
  std::memcpy(&high, bytes(stats) + 8, 8);
  EXPECT_EQ(low, -1.5);
  EXPECT_EQ(high, 2.5e10);
  EXPECT_EQ(word(stats, 4), 203);
  EXPECT_EQ(word(stats, 5), 7);
  EXPECT_EQ(word(stats, 6), 1000);
}

TEST_F(LeafNodes, CatalogObjectNodes) {
  EXPECT_EQ(words(qqccal(&c, 90, 91, 92, 93, 4), 15),
            (std::vector<std::int32_t>{0, 90, 92, 93, 0, 91, 0, 0, 0, 0, 4, 0, 0, 0, 0}));

  std::array<std::int32_t, 13> trigger{};
  for (std::int32_t i = 0; i < 13; ++i) trigger[static_cast<std::size_t>(i)] = 50 + i;
  const std::vector<std::int32_t> node = words(qqctrg(&c, trigger.data()), 15);
  EXPECT_EQ(node.front(), 0);
  EXPECT_EQ(std::vector<std::int32_t>(node.begin() + 1, node.end() - 1),
            std::vector<std::int32_t>(trigger.begin(), trigger.end()));
  EXPECT_EQ(node.back(), 0);

  const std::uint8_t name[] = "..COLUMN_X";
  const std::int32_t ref = qqcref(&c, 12, 6, name, 2, 8);
  EXPECT_EQ(words(ref, 3), (std::vector<std::int32_t>{0, 12, 6}));
  EXPECT_EQ(text_at(bytes(ref) + 12), "COLUMN_X");
  const std::string long_name(300, 'n');
  const std::int32_t cut = qqcref(&c, 1, 2, reinterpret_cast<const std::uint8_t*>(long_name.data()), 0, 300);
  EXPECT_EQ(text_at(bytes(cut) + 12), long_name.substr(0, 131));
  EXPECT_EQ(qqcref(&c, 1, 2, name, 0, 0), cut + 144);
}

}  // namespace
}  // namespace tavik::compiler
