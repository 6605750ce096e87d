// Tests of the special case mappings and the two foldings: chosen texts, in-place folding
// against the separate-area result, and the foldings of CaseFolding.txt.
#include "types/unicode/case_map.h"

#include <gtest/gtest.h>


#include "types/unicode/normalize.h"
#include "types/unicode/unicode_db.h"
#include "types/unicode/unicode_test_support.h"

namespace {

using namespace tavik::unicode_test;

Text upper(const Text& in) { return rewrite_separately(unichrFoldToUpperCase, in); }
Text lower(const Text& in) { return rewrite_separately(unichrFoldToLowerCase, in); }

struct SpecialCase {
  std::uint32_t cp;
  Text upper;  // empty: no special mapping
  Text lower;
};

TEST(CaseMapTest, SpecialMappings) {
  const SpecialCase cases[] = {
      {0xDF, {0x53, 0x53, 0}, {0x73, 0x73, 0}},
      {0x1F80, {0x1F08, 0x399, 0}, {0x1F00, 0x3B9, 0}},
      {0x1F88, {0x1F08, 0x399, 0}, {0x1F00, 0x3B9, 0}},  // shares the entry of U+1F80
      {0x390, {0x399, 0x308, 0x301}, {0x3B9, 0x308, 0x301}},
      {0xFB03, {0x46, 0x46, 0x49}, {0x66, 0x66, 0x69}},
      {0x130, {}, {}},  // its one special line keeps a one-code-point uppercase
      {0x41, {}, {}},
      {0xFFFFFFFF, {}, {}},
  };
  for (const auto& c : cases) {
    std::uint32_t out[3] = {7, 7, 7};
    EXPECT_EQ(unichrToSpecialUpperCase(out, c.cp), c.upper.empty() ? 0 : 2 + (c.upper[2] != 0)) << std::hex << c.cp;
    if (!c.upper.empty()) {
      EXPECT_EQ(Text(out, out + 3), c.upper) << std::hex << c.cp;
    }
    EXPECT_EQ(unichrToSpecialLowerCase(out, c.cp), c.lower.empty() ? 0 : 2 + (c.lower[2] != 0)) << std::hex << c.cp;
    if (!c.lower.empty()) {
      EXPECT_EQ(Text(out, out + 3), c.lower) << std::hex << c.cp;
    }
  }
  int count = 0;
  std::uint32_t first = 0;
  for (std::uint32_t cp = 0x10FFFF; cp > 0; --cp) {
    std::uint32_t out[3];
    if (unichrToSpecialUpperCase(out, cp) != 0) {
      ++count;
      first = cp;
    }
  }
  EXPECT_EQ(count, 102);
  EXPECT_EQ(first, 0xDFu);
}

struct FoldCase {
  Text in;
  Text upper;
  Text lower;
};

TEST(CaseMapTest, ChosenTexts) {
  const FoldCase cases[] = {
      {{0xDF}, {0x53, 0x53}, {0x73, 0x73}},
      {{0x130}, {0x49}, {0x69}},
      {{0x1C5}, {0x1C4}, {0x1C6}},
      {{0x3A3}, {0x3A3}, {0x3C3}},
      {{0x1F0}, {0x4A, 0x30C}, {0x1F0}},     // lowercase would end in a mark: kept
      {{0x390}, {0x399, 0x308, 0x301}, {0x390}},  // one code point: not composed
      {{0x1FB7}, {0x391, 0x342, 0x399}, {0x1FB6, 0x3B9}},
      {{0xFB03}, {0x46, 0x46, 0x49}, {0x66, 0x66, 0x69}},
      // A segment of several code points is put into NFC after folding its first.
      {{0x69, 0x307}, {0x130}, {0x69, 0x307}},
      {{0x41, 0x30A}, {0xC5}, {0xE5}},
      {{0x390, 0x301}, {0x3AA, 0x301, 0x301}, {0x390, 0x301}},
      {{0x61, 0x42, 0xDF}, {0x41, 0x42, 0x53, 0x53}, {0x61, 0x62, 0x73, 0x73}},
      {{}, {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(upper(c.in), c.upper);
    EXPECT_EQ(lower(c.in), c.lower);
  }
}

TEST(CaseMapTest, InPlaceMatchesSeparateOutput) {
  const std::vector<Text> growing = {{0xDF}, {0xFB03}, {0x390}, {0x1F80}, {0x1FB7}, {0x344}};
  const std::vector<Text> other = {{0x69, 0x307}, {0x41, 0x30A}, {0x301}, {0x316}, {0x61}, {0x130}, {0x1F0}};
  expect_in_place_matches_separate(unichrFoldToUpperCase, growing, other);
  expect_in_place_matches_separate(unichrFoldToLowerCase, growing, other);
}

TEST(CaseMapTest, ShortOutputAndOverlap) {
  const Text text = {0x61, 0xDF, 0x62};
  std::uint32_t out[2] = {7, 7};
  EXPECT_EQ(unichrFoldToUpperCase(out, 2, text.data(), 3), 4);
  EXPECT_EQ(Text(out, out + 2), (Text{0x41, 0x53}));
  EXPECT_EQ(unichrFoldToLowerCase(nullptr, 0, text.data(), 3), 4);
  Text buf = {0x61, 0xDF, 0x62, 0, 0};
  EXPECT_EQ(unichrFoldToUpperCase(buf.data() + 1, 4, buf.data(), 3), -1);
}

// The simple foldings (C) of CaseFolding.txt are the lowercase folding of the code point;
// a full folding (F) of a code point with a special mapping is its lowercase folding up to
// composition, except where it ends in a mark, which the folding leaves alone.
TEST(CaseMapTest, AgreesWithCaseFolding) {
  int checked = 0;
  const bool read = for_each_record("CaseFolding.txt", [&](const std::vector<std::string>& f, const std::string& line) {
    const auto cp = parse_code_points(f[0])[0];
    const auto status = f[1].find_first_not_of(' ');
    const auto mapping = parse_code_points(f[2]);
    std::uint32_t special[3];
    if (f[1][status] == 'C') {
      EXPECT_EQ(lower({cp}), mapping) << line;
    } else if (f[1][status] == 'F' && unichrToSpecialUpperCase(special, cp) != 0) {
      const bool ends_in_mark = unichrCombiningClass(mapping.back()) != 0;
      Text composed(mapping.size());
      composed.resize(static_cast<std::size_t>(unichrNormalizeToNFC(composed.data(), static_cast<std::int32_t>(composed.size()),
                                                                    mapping.data(), static_cast<std::int32_t>(mapping.size()))));
      EXPECT_EQ(lower({cp}), ends_in_mark ? Text{cp} : composed) << line;
    } else {
      return;
    }
    ++checked;
  });
  ASSERT_TRUE(read) << "cannot read " << data_path("CaseFolding.txt");
  EXPECT_GT(checked, 800);
}

}  // namespace
