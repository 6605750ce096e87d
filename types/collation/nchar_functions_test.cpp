// Tests of the NCHAR and CHAR value functions: normalisation in place with blanks and
// capacity limits, case folding, concatenation with NFC repair, and the single-character
// mappings.
#include "types/collation/nchar_functions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "types/collation/collation_test_support.h"

namespace {

using tavik::collation_test::from_nchar;
using tavik::collation_test::nchar;

struct FieldCase {
  std::u32string value;  // the field's first `length` characters
  std::int32_t capacity;
  std::int32_t result;
  std::int32_t length;  // after
  std::u32string field;  // the whole field after (capacity characters)
};

// A field of `capacity` characters holding value, the rest blanks.
std::vector<std::uint8_t> field(const std::u32string& value, std::int32_t capacity) {
  std::u32string padded = value;
  padded.resize(static_cast<std::size_t>(std::max<std::int32_t>(capacity, static_cast<std::int32_t>(value.size()))), U' ');
  return nchar(padded);
}

TEST(NcharFunctionsTest, Normalize) {
  const FieldCase cases[] = {
      {U"e\u0301", 2, 0, 1, U"\u00E9 "},             // the freed position becomes a blank
      {U"e\u0301x", 3, 0, 2, U"\u00E9x "},
      {U"ab  ", 6, 0, 4, U"ab    "},                   // trailing blanks are put back
      {U"e\u0301 ", 3, 0, 2, U"\u00E9  "},
      {U"\u0958", 1, 1, 2, U"\u0915"},                // needs two characters
      {U"\u0958a", 3, 0, 3, U"\u0915\u093Ca"},       // the grow pass makes room
      {U"a\uFFFF", 2, -2, -1, U"a\uFFFF"},            // a noncharacter
      {U"A\u0316\u0301", 3, 0, 2, U"\u00C1\u0316 "},
      {U"\uAC00\u11A8", 2, 0, 1, U"\uAC01 "},
  };
  for (const auto& c : cases) {
    auto f = field(c.value, c.capacity);
    std::int32_t length = static_cast<std::int32_t>(c.value.size());
    EXPECT_EQ(ncharnormalize_c(f.data(), 0, c.capacity, &length), c.result);
    EXPECT_EQ(length, c.length) << c.capacity << " " << c.value.size();
    EXPECT_EQ(from_nchar(f.data(), c.capacity), c.field);
  }
  auto f = nchar(U"xe\u0301");
  EXPECT_EQ(normalizeToNFC(f.data(), 3, 3), 2);
  EXPECT_EQ(from_nchar(f.data(), 3), U"x\u00E9 ");
  auto bad = nchar(U"\uFDD0");
  EXPECT_EQ(normalizeToNFC(bad.data(), 1, 1), -1);
}

TEST(NcharFunctionsTest, Fold) {
  const struct {
    std::u32string value;
    std::int32_t capacity;
    std::int32_t mode;
    std::int32_t result;
    std::int32_t length;
    std::u32string field;
  } cases[] = {
      {U"stra\u00DFe", 7, 1, 0, 7, U"STRASSE"},
      {U"stra\u00DFe", 6, 1, 1, 7, U"STRASS"},
      {U"STRA\u00DFE", 6, 2, 1, 7, U""},  // the full lowercase of U+00DF is "ss"
      {U"STRA\u00DFE", 7, 2, 0, 7, U"strasse"},
      {U"\u0130x", 2, 2, 0, 2, U"ix"},               // the simple mapping
      {U"\u1F88", 2, 2, 0, 2, U"\u1F00\u03B9"},      // the full folding: two characters
      {U"\u01C5", 1, 1, 0, 1, U"\u01C4"},
      {U"a\u0301 ", 3, 1, 0, 1, U"\u00C1  "},  // a full field gets no blanks back
      {U"a\u0301 ", 4, 1, 0, 2, U"\u00C1   "},
      {U"ab ", 3, 1, 0, 2, U"AB "},
  };
  for (const auto& c : cases) {
    auto f = field(c.value, c.capacity);
    std::int32_t length = static_cast<std::int32_t>(c.value.size());
    EXPECT_EQ(ncharfold_c(f.data(), 0, c.capacity, &length, c.mode), c.result);
    EXPECT_EQ(length, c.length);
    if (c.result == 0) {
      EXPECT_EQ(from_nchar(f.data(), c.capacity), c.field);
    }
  }
}

TEST(NcharFunctionsTest, CharFold) {
  const struct {
    std::string value;
    std::int32_t capacity;
    std::int32_t mode;
    std::int32_t result;
    std::int32_t length;
    std::string field;
  } cases[] = {
      {"stra\xDF" "e", 7, 1, 0, 7, "STRASSE"},
      {"stra\xDF" "e", 6, 1, 1, 7, "STRASS"},
      {"STRA\xDF" "E ", 8, 2, 0, 8, "strasse "},
      {"\xB5\xFF\xE9", 3, 1, 0, 3, "\xB5\xFF\xC9"},
      {"ab  ", 4, 1, 0, 4, "AB  "},
  };
  for (const auto& c : cases) {
    std::string f = c.value;
    f.resize(static_cast<std::size_t>(std::max<std::int32_t>(c.capacity, static_cast<std::int32_t>(f.size()))), ' ');
    std::int32_t length = static_cast<std::int32_t>(c.value.size());
    EXPECT_EQ(charfold_c(reinterpret_cast<std::uint8_t*>(f.data()), 0, c.capacity, &length, c.mode), c.result);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(f.substr(0, static_cast<std::size_t>(c.capacity)), c.field);
  }
}

TEST(NcharFunctionsTest, Concatenation) {
  const struct {
    std::u32string a, b, joined;
  } cases[] = {
      {U"e", U"\u0301", U"\u00E9"},
      {U"ab", U"cd", U"abcd"},
      {U"", U"\u0301x", U"\u0301x"},
      {U"xy", U"", U"xy"},
      {U"a\u0316", U"\u0301b", U"\u00E1\u0316b"},
      {U"\u1100", U"\u1161\u11A8z", U"\uAC01z"},
  };
  for (const auto& c : cases) {
    auto buffer = nchar(c.a + std::u32string(c.b.size(), U'#'));
    const auto second = nchar(c.b);
    const std::int32_t n = ncharconcat_c(buffer.data(), 0, static_cast<std::int32_t>(c.a.size()), second.data(), 0,
                                         static_cast<std::int32_t>(c.b.size()));
    EXPECT_EQ(from_nchar(buffer.data(), n), c.joined);
  }
}

TEST(NcharFunctionsTest, Mappings) {
  std::uint32_t out[3] = {};
  EXPECT_EQ(upper(0xDF, out), 2);
  EXPECT_EQ(out[0], 0x53u);
  EXPECT_EQ(upper(0x1C5, out), 1);  // the simple upper case of the simple lower case
  EXPECT_EQ(out[0], 0x1C4u);
  EXPECT_EQ(lower(0x1C5, out), 1);
  EXPECT_EQ(out[0], 0x1C6u);
  EXPECT_EQ(lower(0xDF, out), 2);
  std::uint32_t d[8] = {};
  const auto text = nchar(U"\u1E69\u0301a");
  EXPECT_EQ(decompose(d, 8, text.data(), 3), 5);
  EXPECT_EQ(std::vector<std::uint32_t>(d, d + 5), (std::vector<std::uint32_t>{'s', 0x323, 0x307, 0x301, 'a'}));
}

}  // namespace
