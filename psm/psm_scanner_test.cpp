// The scanner of the stored-routine language on its generated tables, over national
// (3-byte) text, and the token hook that rewrites `)`, ATOMIC, FOR and newlines.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "psm/psm_test_support.h"
#include "psm/spmemc.h"
#include "runtime/parse/grammar_adaptors.h"

namespace tavik::psm {
namespace {

using testing::nchar;

struct Token {
  std::int32_t code;
  std::int32_t offset;
  std::int32_t length;
  bool operator==(const Token&) const = default;
};

class PsmScanner : public testing::CompilePoolTest {
 protected:
  // Every token up to <end>, as the scanner delivers them, with or without the hook.
  std::vector<Token> scan(const std::u32string& text, bool hooked = false) {
    text_ = nchar(text);
    Scanner* scanner = nullptr;
    spscn3(&scanner, &pool_);
    Parser* parser = nullptr;
    spprs3(&parser, &pool_);
    if (hooked) sphok3(scanner, parser);
    grsbu3(&scanner, reinterpret_cast<const char*>(text_.data()));
    grsun3(&scanner);
    const auto length = static_cast<std::int32_t>(text.size());
    grssi3(&scanner, &length);
    std::vector<Token> tokens;
    for (std::int32_t guard = 0; guard < 100; ++guard) {
      Token t{};
      grsca3(&scanner, &t.code);
      grsof3(&scanner, &t.offset);
      grsle3(&scanner, &t.length);
      if (t.code == 1) break;
      tokens.push_back(t);
    }
    grsde3(&scanner);
    grpde3(&parser);
    return tokens;
  }
  static std::vector<std::int32_t> codes(const std::vector<Token>& tokens) {
    std::vector<std::int32_t> out;
    for (const Token& t : tokens) out.push_back(t.code);
    return out;
  }
  std::vector<std::uint8_t> text_;
};

TEST_F(PsmScanner, TokenShapes) {
  struct Case {
    std::u32string text;
    std::vector<std::int32_t> codes;
  };
  const std::vector<Case> cases = {
      {U"select", {337}}, {U"Select", {337}}, {U"SELECT", {337}}, {U"\"select\"", {23}},
      {U"abc#1$", {27}}, {U"#x $x", {27, 27}}, {U"_abc", {26}},
      {U"12abc", {28, 27}}, {U"1.5.3", {22, 22}}, {U"1. .5", {22, 22}},
      {U"1E5", {24}}, {U"1.E5", {24}}, {U"1e-5", {24}}, {U"1E", {0}}, {U"1E+", {0}},
      {U"''", {30}}, {U"'it''s'", {30}}, {U"\"\"", {0}}, {U"'open", {0}}, {U"X'zz'", {25}},
      {U"N'a'", {29}}, {U"U&'a'", {32}}, {U"U&\"a\"", {31}}, {U"U&x", {0, 27}},
      {U"abc -- note\n", {27, 425, 425}}, {U"a\r\nb", {27, 425, 425, 27}}, {U"a\u2028b", {27, 425, 27}},
      {U"(a||b) <> <= >= ; ?", {2, 27, 20, 27, 3, 14, 13, 17, 11, 18}},
      {U"a|b", {27, 0, 27}}, {U"a & b", {27, 0, 27}}, {U"%", {0}},
      {U"\tx\u00a0y", {27, 27}},
      // Thirty-three characters: never a keyword, even if its first 32 were one.
      {U"CHARACTER_SET_CATALOGXXXXXXXXXXXX", {27}},
      {U"character_set_catalog", {71}},
      {U"a\u0100b", {27, 0, 27}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(codes(scan(c.text)), c.codes) << std::string(c.text.begin(), c.text.end());
  }
}

TEST_F(PsmScanner, OffsetsAndLengthsCountCharacters) {
  EXPECT_EQ(scan(U"x = 'a\u0100b' ; 1.5"),
            (std::vector<Token>{{27, 0, 1}, {15, 2, 1}, {30, 4, 5}, {11, 10, 1}, {22, 12, 3}}));
  // A character above U+00FF keeps its three bytes in the text of the string.
  EXPECT_EQ(text_[3 * 6 + 1], 0x01);
}

TEST_F(PsmScanner, TheHookRewritesFromContext) {
  struct Case {
    std::u32string text;
    std::vector<std::int32_t> codes;
  };
  const std::vector<Case> cases = {
      {U"ATOMIC :", {423, 10}},
      {U"ATOMIC\n:", {47, -1, 10}},
      {U"ATOMIC x", {47, 27}},
      {U"FOR EACH", {424, 144}},
      {U"FOR -- c\nEACH", {164, -1, -1, 144}},
      {U"FOR x", {164, 27}},
      {U"a\nb", {27, -1, 27}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(codes(scan(c.text, true)), c.codes) << std::string(c.text.begin(), c.text.end());
  }
  // The token given back after the look-ahead is delivered with its own place.
  EXPECT_EQ(scan(U"ATOMIC  :", true), (std::vector<Token>{{423, 0, 6}, {10, 8, 1}}));
}

// National and Unicode string literals are normalised in place, from a character offset.
TEST(PsmNormalisation, ComposesInPlaceAndRefusesNoncharacters) {
  std::vector<std::uint8_t> text = nchar(U"'xe\u0301'");
  std::int32_t length = 0;
  spnor3_c(text.data(), 1, 3, 3, &length);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(text.begin() + 3, text.begin() + 9), nchar(U"x\u00e9"));
  std::vector<std::uint8_t> bad = nchar(U"\ufdd0");
  spnor3_c(bad.data(), 0, 1, 1, &length);
  EXPECT_LT(length, 0);
}

}  // namespace
}  // namespace tavik::psm
