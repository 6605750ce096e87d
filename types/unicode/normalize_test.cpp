// Tests of canonical normalization: the single-code-point routines, NFD and NFC of chosen
// texts and of every line of NormalizationTest.txt, truncation at the capacity, and NFC
// in place against the separate-area result.
#include "types/unicode/normalize.h"

#include <gtest/gtest.h>

#include <set>

#include "types/unicode/unicode_test_support.h"

namespace {

using namespace tavik::unicode_test;

Text nfd(const Text& in) { return rewrite_separately(unichrNormalizeToNFD, in); }
Text nfc(const Text& in) { return rewrite_separately(unichrNormalizeToNFC, in); }

TEST(NormalizeTest, SingleCodePointRoutines) {
  std::uint32_t out[4] = {};
  ASSERT_EQ(unichrDecompose(out, 0x344), 2);  // a mark that decomposes
  EXPECT_EQ(Text(out, out + 2), (Text{0x308, 0x301}));
  ASSERT_EQ(unichrDecompose(out, 0x1F82), 4);  // three levels deep
  EXPECT_EQ(Text(out, out + 4), (Text{0x3B1, 0x313, 0x300, 0x345}));
  ASSERT_EQ(unichrDecompose(out, 0xAC01), 3);
  EXPECT_EQ(Text(out, out + 3), (Text{0x1100, 0x1161, 0x11A8}));
  ASSERT_EQ(unichrDecompose(out, 0x1D160), 3);  // supplementary pair of pairs
  EXPECT_EQ(Text(out, out + 3), (Text{0x1D158, 0x1D165, 0x1D16E}));
  ASSERT_EQ(unichrDecompose(out, 0x2F800), 1);  // supplementary singleton
  EXPECT_EQ(out[0], 0x4E3Du);
  ASSERT_EQ(unichrDecompose(out, 0x41), 1);
  EXPECT_EQ(out[0], 0x41u);

  EXPECT_EQ(unichrCompose(0x41, 0x30A), 0xC5u);
  EXPECT_EQ(unichrCompose(0x1100, 0x1161), 0xAC00u);
  EXPECT_EQ(unichrCompose(0xAC00, 0x11A8), 0xAC01u);
  EXPECT_EQ(unichrCompose(0xAC00, 0x11A7), 0u);  // not a trailing consonant
  EXPECT_EQ(unichrCompose(0xAC01, 0x11A8), 0u);  // already has one
  EXPECT_EQ(unichrCompose(0x915, 0x93C), 0u);    // U+0958 is excluded
  EXPECT_EQ(unichrCompose(0x41, 0x41), 0u);
  EXPECT_EQ(unichrCompose(0xFFFFFFFF, 0x301), 0u);

  EXPECT_EQ(unichrMaybeNFC(0x301), 1);
  EXPECT_EQ(unichrMaybeNFC(0x1161), 1);  // a vowel that composes with a leading consonant
  EXPECT_EQ(unichrMaybeNFC(0x345), 1);
  EXPECT_EQ(unichrMaybeNFC(0x41), 0);

  EXPECT_EQ(unichrCheckNFC(out, 0xC5), 0);
  ASSERT_EQ(unichrCheckNFC(out, 0x212B), 1);  // singleton
  EXPECT_EQ(out[0], 0xC5u);
  ASSERT_EQ(unichrCheckNFC(out, 0x1F71), 1);  // singleton whose target stays composed
  EXPECT_EQ(out[0], 0x3ACu);
  ASSERT_EQ(unichrCheckNFC(out, 0x344), 2);
  EXPECT_EQ(Text(out, out + 2), (Text{0x308, 0x301}));
  ASSERT_EQ(unichrCheckNFC(out, 0xFB2C), 3);
  EXPECT_EQ(Text(out, out + 3), (Text{0x5E9, 0x5BC, 0x5C1}));

  Text order = {0x61, 0x301, 0x316, 0x300, 0x62, 0x301, 0x316, 0x345, 0x300};
  unichrCombiningClassOrder(order.data(), static_cast<std::int32_t>(order.size()));
  EXPECT_EQ(order, (Text{0x61, 0x316, 0x301, 0x300, 0x62, 0x316, 0x301, 0x300, 0x345}));
}

struct TextCase {
  Text in;
  Text nfd;
  Text nfc;
};

TEST(NormalizeTest, ChosenTexts) {
  const TextCase cases[] = {
      {{0xC5}, {0x41, 0x30A}, {0xC5}},
      {{0x41, 0x30A}, {0x41, 0x30A}, {0xC5}},
      {{0x212B}, {0x41, 0x30A}, {0xC5}},
      {{0xAC01}, {0x1100, 0x1161, 0x11A8}, {0xAC01}},
      {{0x1100, 0x1161, 0x11A8}, {0x1100, 0x1161, 0x11A8}, {0xAC01}},
      {{0xAC00, 0x11A7}, {0x1100, 0x1161, 0x11A7}, {0xAC00, 0x11A7}},
      {{0x61, 0x301, 0x316}, {0x61, 0x316, 0x301}, {0xE1, 0x316}},
      {{0x61, 0x301, 0x300}, {0x61, 0x301, 0x300}, {0xE1, 0x300}},
      {{0x41, 0x316, 0x301}, {0x41, 0x316, 0x301}, {0xC1, 0x316}},
      {{0x41, 0x301, 0x301}, {0x41, 0x301, 0x301}, {0xC1, 0x301}},
      {{0x344}, {0x308, 0x301}, {0x308, 0x301}},
      // A code point whose decomposition starts with a mark is ordered with the marks before it.
      {{0x61, 0xF74, 0xF73}, {0x61, 0xF71, 0xF72, 0xF74}, {0x61, 0xF71, 0xF72, 0xF74}},
      {{}, {}, {}},
      {{0x110000, 0xFFFFFFFF, 0x301}, {0x110000, 0xFFFFFFFF, 0x301}, {0x110000, 0xFFFFFFFF, 0x301}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nfd(c.in), c.nfd);
    EXPECT_EQ(nfc(c.in), c.nfc);
  }
}

// Fifteen code points make a segment at most: after a letter and fourteen marks the next
// mark starts a segment of its own, so NFC orders and composes the two runs apart.
TEST(NormalizeTest, LongRunOfMarks) {
  const Text acutes(13, 0x301);
  Text text = {0x61, 0x316};
  text.insert(text.end(), acutes.begin(), acutes.end());
  text.push_back(0x316);
  Text decomposed = {0x61, 0x316, 0x316};
  decomposed.insert(decomposed.end(), acutes.begin(), acutes.end());
  EXPECT_EQ(nfd(text), decomposed);
  Text composed = {0xE1, 0x316};
  composed.insert(composed.end(), acutes.begin() + 1, acutes.end());
  composed.push_back(0x316);
  EXPECT_EQ(nfc(text), composed);
}

// Every line of the conformance file, NFC and NFD columns: c2 = NFC(c1..c3), c3 = NFD(c1..c3).
// Code points the file does not list on their own are left alone by both.
TEST(NormalizeTest, ConformanceFile) {
  int lines = 0;
  int failures = 0;
  std::set<std::uint32_t> part1;
  const bool read = for_each_record("NormalizationTest.txt", [&](const std::vector<std::string>& f, const std::string& line) {
    ASSERT_GE(f.size(), 5u) << line;
    ++lines;
    const Text c[] = {parse_code_points(f[0]), parse_code_points(f[1]), parse_code_points(f[2])};
    if (c[0].size() == 1) part1.insert(c[0][0]);
    for (const auto& column : c) {
      if ((nfc(column) != c[1] || nfd(column) != c[2]) && ++failures <= 10) ADD_FAILURE() << line;
    }
  });
  ASSERT_TRUE(read) << "cannot read " << data_path("NormalizationTest.txt");
  EXPECT_GT(lines, 17000);
  for (std::uint32_t cp = 0; cp < 0x110000; ++cp) {
    if (part1.count(cp) != 0) continue;
    std::uint32_t composed[4] = {};
    std::uint32_t decomposed[4] = {};
    const bool unchanged = unichrNormalizeToNFC(composed, 4, &cp, 1) == 1 && composed[0] == cp &&
                           unichrNormalizeToNFD(decomposed, 4, &cp, 1) == 1 && decomposed[0] == cp;
    if (!unchanged && ++failures <= 10) ADD_FAILURE() << std::hex << cp;
  }
  EXPECT_EQ(failures, 0);
}

// A short output keeps exactly the first code points of the full result (marks that sort
// before stored ones displace them) and the length returned is the full length.
TEST(NormalizeTest, ShortOutputStoresThePrefix) {
  const Text texts[] = {
      {0x61, 0x301, 0x300, 0x316, 0x315, 0x301, 0x62},
      {0x1E0A, 0x323, 0x344, 0xAC01, 0x1D160, 0x316},
      {0x61, 0xF74, 0xF73, 0x41, 0x30A, 0x344, 0x344, 0x344},
  };
  for (const auto normalize : {unichrNormalizeToNFD, unichrNormalizeToNFC}) {
    for (const auto& text : texts) {
      const auto full = rewrite_separately(normalize, text);
      for (std::size_t cap = 0; cap <= full.size(); ++cap) {
        Text out(cap + 1, 0xBEEF);
        EXPECT_EQ(normalize(out.data(), static_cast<std::int32_t>(cap), text.data(), static_cast<std::int32_t>(text.size())),
                  static_cast<std::int32_t>(full.size()));
        EXPECT_EQ(Text(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(cap)),
                  Text(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cap)));
        EXPECT_EQ(out[cap], 0xBEEFu) << "wrote past the capacity " << cap;
      }
    }
  }
}

TEST(NormalizeTest, OverlappingAreas) {
  Text buf = {0x41, 0x30A, 0x42, 0, 0, 0, 0, 0};
  EXPECT_EQ(unichrNormalizeToNFD(buf.data(), 8, buf.data(), 3), -1);      // no in-place NFD
  EXPECT_EQ(unichrNormalizeToNFD(buf.data() + 1, 7, buf.data(), 3), -1);
  EXPECT_EQ(unichrNormalizeToNFC(buf.data() + 1, 7, buf.data(), 3), -1);  // partly
  EXPECT_EQ(unichrNormalizeToNFC(buf.data() + 3, 5, buf.data(), 3), 2);   // adjacent is fine
  EXPECT_EQ(buf, (Text{0x41, 0x30A, 0x42, 0xC5, 0x42, 0, 0, 0}));
  EXPECT_EQ(unichrNormalizeToNFD(nullptr, 0, buf.data() + 3, 2), 3);      // length only
  EXPECT_EQ(unichrNormalizeToNFC(buf.data(), 8, buf.data(), -5), 0);
}

TEST(NormalizeTest, InPlaceGrowthMovesTheRestRight) {
  const Text text = {0x344, 0x41, 0x30A, 0x42};  // grows by one, then shrinks by one
  std::int32_t n = 0;
  EXPECT_EQ(rewrite_in_place(unichrNormalizeToNFC, text, 4, &n), (Text{0x308, 0x301, 0xC5, 0x42}));
  EXPECT_EQ(n, 4);
  EXPECT_EQ(rewrite_in_place(unichrNormalizeToNFC, {0x344, 0x62, 0x63}, 4, &n), (Text{0x308, 0x301, 0x62, 0x63}));
  EXPECT_EQ(n, 4);
  EXPECT_EQ(rewrite_in_place(unichrNormalizeToNFC, {0x344, 0x62, 0x63}, 3, &n), (Text{0x308, 0x301, 0x62}));
  EXPECT_EQ(n, 4);
  EXPECT_EQ(rewrite_in_place(unichrNormalizeToNFC, {0x41, 0x30A, 0x344}, 0, &n), Text{});
  EXPECT_EQ(n, 3);
}

// Values above the code space pass through unchanged; when one sits in a text that needs
// more room in place than the area has, the growing segments may stay unexpanded, but
// the text stays canonically equivalent and within the area.
TEST(NormalizeTest, InPlaceWithValuesBeyondTheCodeSpace) {
  const Text text = {0x344, 0x344, 0x344, 0x40000000, 0x41, 0x30A, 0x41, 0x30A, 0x41, 0x30A};
  std::int32_t n = 0;
  const auto got = rewrite_in_place(unichrNormalizeToNFC, text, text.size(), &n);
  EXPECT_EQ(static_cast<std::size_t>(n), got.size());
  EXPECT_EQ(nfd(got), nfd(text));
}

// In place must give what a separate output gives, whatever mix of growing and shrinking
// segments and however tight the area.
TEST(NormalizeTest, InPlaceMatchesSeparateOutput) {
  expect_in_place_matches_separate(unichrNormalizeToNFC, {{0x344}, {0xF73}, {0x958}, {0xFB2C}, {0x1D160}},
                                   {{0x41, 0x30A}, {0x1100, 0x1161, 0x11A8}, {0x212B}, {0x301}, {0x316},
                                    {0x61}, {0xAC00}, {0x110000}});
}

}  // namespace
