// String assignments and casts: cut characters as errors or warnings, binary and national
// values, text to number and number to text.
#include <gtest/gtest.h>

#include <string>

#include "exec/da2/mae_codes.h"
#include "exec/da2/string_handlers.h"
#include "exec/da2/string_test_support.h"
#include "types/decimal/decimal_text.h"

namespace tavik::exec {
namespace {

using testing::Outcome;
using testing::StringArea;
using testing::StringHandler;

// Offsets name the indicator byte of a value; its text starts one byte later. The length fields
// lie ten bytes before their values.
constexpr std::int32_t res = 100, res_lf = 90;
constexpr std::int32_t src = 200, src_lf = 190, src_max = 8;
constexpr std::int32_t num = 300;
// The sign tells the two outcomes apart: a negative code is an error, a positive one is a warning
// after which the cut value is still stored.
constexpr std::int32_t truncated = -10311, warning_cut = 54;

TEST(StringAssignments, CutCharactersByStrength) {
  struct Case {
    StringHandler* handler;
    const char* mnemonic;
    std::string source;  // varying, maximum 8
    std::int32_t result_max;
    std::int32_t code;
    std::string stored;
  };
  // The lengths are passed because the values hold zero bytes; built from the literals alone, the
  // strings would both stop after "ab".
  const std::string zeros("ab\0\0\0", 5), bytes("ab\0c", 4);
  const Case cases[] = {
      {damtv2, "MTV", "abc  ", 3, 0, "abc"},
      {damtv2, "MTV", "abcde", 3, truncated, ""},
      {damvw2, "MVW", "abcde", 3, warning_cut, "abc"},
      {damvw2, "MVW", "ab", 3, 0, "ab"},
      {dampv2, "MPV", zeros, 2, 0, "ab"},
      {dampv2, "MPV", bytes, 2, truncated, ""},
      {dampw2, "MPW", bytes, 2, warning_cut, "ab"},
  };
  for (const Case& c : cases) {
    StringArea a;
    // The fill character follows the handler: a zero byte for MPV and MPW, a blank for the others.
    // It is also what may be lost at the end without a cut: "abc  " fits three characters, and
    // "ab" with three zero bytes fits two.
    a.put(src, src_max, src_lf, c.source, c.handler == dampv2 || c.handler == dampw2 ? '\0' : ' ');
    const Outcome o = a.run(c.handler, c.mnemonic, {res, c.result_max, res_lf, src, src_max, src_lf});
    EXPECT_EQ(o.code, c.code) << c.mnemonic << " " << c.source;
    if (c.code == warning_cut) {
      // One word for the instruction code and six for its operands make the step of 7. A warning
      // therefore does not hold the program at the instruction.
      EXPECT_EQ(a.data()[rvec::pc], StringArea::start_pc + 7);  // resumes after it
    }
    // After an error the result is not looked at, so the empty `stored` of those rows is no
    // expectation.
    if (c.code != truncated) {
      EXPECT_EQ(a.text(res, c.result_max, res_lf), c.stored) << c.mnemonic;
    }
  }
}

TEST(StringAssignments, FixedBinaryValuesOfOtherLengths) {
  struct Case {
    StringHandler* handler;
    const char* mnemonic;
    std::int32_t result_length;
    std::int32_t code;
  };
  // The source has 4 bytes throughout. A result of 6 is an error for MTP and warning 58 for MTW, a
  // result of 2 cuts two bytes, and only the equal length gives 0.
  const Case cases[] = {{damtp2, "MTP", 6, -10307}, {damtw2, "MTW", 6, 58}, {damtp2, "MTP", 2, truncated},
                        {damtw2, "MTW", 2, warning_cut}, {damtp2, "MTP", 4, 0}};
  for (const Case& c : cases) {
    StringArea a;
    a.put(src, 4, -1, "\x01\x02\x03\x04");
    // Filling the result with x first makes the two zero bytes at its end the work of the handler
    // and not of a fresh area.
    a.put(res, 6, -1, "xxxxxx");
    EXPECT_EQ(a.run(c.handler, c.mnemonic, {res, c.result_length, src, 4}).code, c.code) << c.mnemonic;
    if (c.code == 58) {
      EXPECT_EQ(a.text(res, 6, -1), std::string("\x01\x02\x03\x04\0\0", 6));
    }
  }
}

TEST(StringAssignments, BetweenCharacterSets) {
  StringArea a;
  // CHAR into NCHAR: Latin-1 bytes become their code points.
  a.put(src, src_max, src_lf, "a\xE9");
  // Lengths and maxima count characters in both sets, so 4 is room for four NCHAR characters.
  EXPECT_EQ(a.run(daccu2, "CCU", {res, 4, res_lf, src, src_max, src_lf}).code, 0);
  EXPECT_EQ(a.national(res, 4, res_lf), U"a\u00E9");
  a.put(src, src_max, src_lf, "abcde");
  // Five characters into four: CCU stops with the error, CCW keeps "abcd" and warns.
  EXPECT_EQ(a.run(daccu2, "CCU", {res, 4, res_lf, src, src_max, src_lf}).code, truncated);
  EXPECT_EQ(a.run(daccw2, "CCW", {res, 4, res_lf, src, src_max, src_lf}).code, warning_cut);
  EXPECT_EQ(a.national(res, 4, res_lf), U"abcd");

  // NCHAR into CHAR: a character above U+00FF cannot be held.
  a.put_national(src, src_max, src_lf, U"a\u0100");
  // U+0100 is the first code point past the range of CHAR. The result has room for both
  // characters, so the codes for a cut come from the value and not from its length.
  EXPECT_EQ(a.run(dacuc2, "CUC", {res, 4, res_lf, src, src_max, src_lf}).code, truncated);
  EXPECT_EQ(a.run(dacuw2, "CUW", {res, 4, res_lf, src, src_max, src_lf}).code, warning_cut);
  a.put_national(src, src_max, src_lf, U"a\u00E9 ");
  // Three characters go into two without an error because the one left out is a blank.
  EXPECT_EQ(a.run(dacuc2, "CUC", {res, 2, res_lf, src, src_max, src_lf}).code, 0);
  EXPECT_EQ(a.text(res, 2, res_lf), "a\xE9");

  // NCHAR to NCHAR, varying and fixed.
  a.put_national(src, src_max, src_lf, U"\u4E2D\u6587x");
  EXPECT_EQ(a.run(damtu2, "MTU", {res, 2, res_lf, src, src_max, src_lf}).code, truncated);
  EXPECT_EQ(a.run(damuv2, "MUV", {res, 2, res_lf, src, src_max, src_lf}).code, warning_cut);
  EXPECT_EQ(a.national(res, 2, res_lf), U"\u4E2D\u6587");
  // The fixed source is three characters wide and "ab" leaves its last one blank, so the move into
  // two gives 0. With "abc" in the same place a real character is lost.
  a.put_national(src, 3, -1, U"ab");
  EXPECT_EQ(a.run(damus2, "MUS", {res, 2, src, 3}).code, 0);
  EXPECT_EQ(a.national(res, 2, -1), U"ab");
  a.put_national(src, 3, -1, U"abc");
  EXPECT_EQ(a.run(damus2, "MUS", {res, 2, src, 3}).code, truncated);
  EXPECT_EQ(a.run(damuw2, "MUW", {res, 2, src, 3}).code, warning_cut);
  a.put_null(src);
  // A NULL source is no error: the code is 0, and the indicators of the result and of its length
  // field are both set to NULL.
  EXPECT_EQ(a.run(damtu2, "MTU", {res, 2, res_lf, src, src_max, src_lf}).code, 0);
  EXPECT_TRUE(a.is_null(res));
  EXPECT_TRUE(a.is_null(res_lf));
}

TEST(StringCasts, TextToNumber) {
  struct Case {
    const char* text;
    std::int32_t precision;
    std::int32_t code;
    std::int32_t value;
  };
  // Blanks around the digits are skipped, but a text of blanks alone is an error and not zero. Six
  // digits do not fit precision 3, which has a code of its own. The value 0 in failing rows is
  // never compared.
  const Case cases[] = {{"  42  ", 5, 0, 42}, {"-7", 5, 0, -7}, {"x1", 5, -10310, 0}, {"      ", 5, -10310, 0},
                        {"123456", 3, -10312, 0}};
  for (const Case& c : cases) {
    StringArea a;
    a.put(src, 6, -1, c.text);
    EXPECT_EQ(a.run(daccn2, "CCN", {num, c.precision, 0, src, 6}).code, c.code) << c.text;
    if (c.code == 0) {
      EXPECT_EQ(a.number(num, c.precision), c.value) << c.text;
    }
  }
}

TEST(StringCasts, NumberToText) {
  // 12.5 and 1234 as DECIMAL(5,1) and DECIMAL(5,0).
  auto cast = [](const char* number, std::int32_t scale, std::int32_t form, std::int32_t max) {
    StringArea a;
    // The descriptor is offset, precision and scale. The number is stored through it, while the
    // CNC instruction below names only the offset and the precision 5.
    const std::int32_t desc[3] = {num, 5, scale};
    std::int32_t status = 0;
    mdrcxc_c(&status, a.bytes(), desc, reinterpret_cast<const std::uint8_t*>(number), 0,
             static_cast<std::int32_t>(std::char_traits<char>::length(number)));
    EXPECT_EQ(status, 0);
    // `form` carries the scale for plain notation, or -1 for the notation with an exponent: 1234
    // gives "1234" with 0 and "1.234E3" with -1.
    const Outcome o = a.run(dacnc2, "CNC", {res, max, res_lf, form, num, 5});
    // An error comes back as text, so that one comparison covers both outcomes.
    return o.code != 0 ? "error " + std::to_string(o.code) : a.text(res, max, res_lf);
  };
  // "12.5" takes four characters and the result holds three; the number is refused, not shortened.
  EXPECT_EQ(cast("12.5", 1, 1, 3), "error -10311");
  EXPECT_EQ(cast("12.5", 1, 1, 10), "12.5");
  EXPECT_EQ(cast("1234", 0, 0, 10), "1234");
  EXPECT_EQ(cast("1234", 0, -1, 10), "1.234E3");
  EXPECT_EQ(cast("0.5", 1, -1, 10), "5E-1");
}

TEST(StringCasts, CodePoints) {
  StringArea a;
  a.put_national(src, src_max, src_lf, U"\u00E9x");
  EXPECT_EQ(a.run(daifu2, "IFU", {num, 7, src, src_max, src_lf}).code, 0);
  // Only the first character counts: the x after it does not change the result.
  EXPECT_EQ(a.number(num, 7), 0xE9);
  a.put_national(src, src_max, src_lf, U"");
  a.run(daifu2, "IFU", {num, 7, src, src_max, src_lf});
  // An empty string has no first character; the number becomes NULL, which its indicator byte 0xFF
  // shows.
  EXPECT_EQ(a.bytes()[num], 0xFF);

  a.put_number(num, 7, 0x4E2D);
  EXPECT_EQ(a.run(daufi2, "UFI", {res, 3, res_lf, num, 7}).code, 0);
  EXPECT_EQ(a.national(res, 3, res_lf), U"\u4E2D");
  // 0x110000 is one past the last Unicode code point. As 1114112 it still fits the precision of 7,
  // so the error is about the character and not about the number.
  a.put_number(num, 7, 0x110000);
  EXPECT_EQ(a.run(daufi2, "UFI", {res, 3, res_lf, num, 7}).code, -10403);
}

}  // namespace
}  // namespace tavik::exec
