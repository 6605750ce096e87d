// Tests of hexadecimal conversions, literal classification and network length numbers.
#include "types/cast/hex_literal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// Text of 8-bit characters in the given width (2: UTF-16 host order, 3: NCHAR form).
std::vector<std::uint8_t> widen(const std::string& s, int width) {
  // A width outside 1 to 3 matches none of the branches below and gives an empty vector, so
  // callers must pass a format listed here.
  std::vector<std::uint8_t> out;
  // Taking the characters as unsigned char keeps a value above 0x7F from turning negative.
  for (unsigned char c : s) {
    // The low byte goes first, which is the host order of a little-endian machine.
    if (width == 2) out.insert(out.end(), {c, 0});
    if (width == 3) out.insert(out.end(), {0, 0, c});
    if (width == 1) out.push_back(c);
  }
  return out;
}

// Source offset 1 skips 0xEE, so the input is 1F A0. With room 3 the byte 1F takes two places and
// A0 gets only its high digit, giving "1FA"; with room 10 the count of 2 bytes ends the output
// instead.
TEST(BytesToHex, WritesWhileRoomIsLeft) {
  const std::uint8_t src[] = {0xEE, 0x1F, 0xA0};
  struct Case {
    std::int32_t room;
    const char* text;
  } cases[] = {{3, "1FA"}, {4, "1FA0"}, {10, "1FA0"}, {1, "1"}, {0, ""}, {-2, ""}};
  for (const Case& c : cases) {
    // The zeroed buffer terminates whatever is written, so the text can be read back as a C string
    // from position 1.
    char out[8] = {};
    std::int32_t pos = 1;  // the running position is the caller's
    lrchc1_c(reinterpret_cast<std::uint8_t*>(out), &pos, c.room, src, 1, 2);
    EXPECT_EQ(std::string(out + 1), c.text) << c.room;
    EXPECT_EQ(pos, 1 + static_cast<std::int32_t>(std::string(c.text).size()));
  }
}

TEST(HexToBytes, DigitValues) {
  const std::pair<std::uint8_t, std::int32_t> cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15},
                                                         {'g', -1}, {' ', -1}, {0xC1, -1}};
  for (auto [character, expected] : cases) {
    // The start value 99 is no valid result, so an output that was never set would show up.
    std::int32_t value = 99;
    lrcch0(&value, &character);
    EXPECT_EQ(value, expected) << character;
  }
}

// The target length is the capacity passed to the routine, and the bytes are those expected even
// when the status is an error, because pairs before the failing one stay stored.
struct HexCase {
  std::string text;
  int width;
  std::int32_t target_len;
  std::int32_t status;
  std::vector<std::uint8_t> bytes;  // expected start of the target
};

// The width 7 text has 14 characters because one pair then takes 2 * 7 bytes; a shorter text would
// end in -2 before the move could report -4, which becomes -14.
TEST(HexToBytes, StatusesAndBytes) {
  const HexCase cases[] = {
      {"0a1B", 1, 8, 0, {0x0A, 0x1B}},
      {"0a1", 1, 8, -2, {0x0A}},
      {"0g", 1, 8, -1, {}},
      {"", 1, 8, 0, {}},
      {"0A 1", 1, 8, -1, {0x0A}},  // blanks are not skipped
      {"0A1B", 1, 1, -3, {0x0A}},
      {"0a1B", 2, 8, 0, {0x0A, 0x1B}},
      {"0a1B", 3, 8, 0, {0x0A, 0x1B}},
      {"0a1", 3, 8, -2, {0x0A}},
      {"0a0a0a0a0a0a0a", 7, 8, -14, {}},  // no such character format
      {"0a", 0, 8, -14, {}},
  };
  for (const HexCase& c : cases) {
    // Unknown widths get plain 8-bit text, since widen would return nothing for them and an empty
    // source ends with status 0.
    std::vector<std::uint8_t> src = widen(c.text, c.width < 1 || c.width > 3 ? 1 : c.width);
    // One guard byte lies before the target at offset 1, and the capacity of 8 follows it.
    std::vector<std::uint8_t> target(9, 0xEE);
    std::int32_t status = 99;
    lrcch2_c(&status, target.data(), 1, c.target_len, src.data(), 0, static_cast<std::int32_t>(src.size()),
             c.width);
    EXPECT_EQ(status, c.status) << c.text << " width " << c.width;
    EXPECT_EQ(target[0], 0xEE);
    EXPECT_EQ(std::vector<std::uint8_t>(target.begin() + 1, target.begin() + 1 + c.bytes.size()), c.bytes)
        << c.text;
    // The byte after the last stored one keeps its fill, as lrcch2_c does not zero the rest of the
    // target the way lrcch3_c does.
    EXPECT_EQ(target[1 + c.bytes.size()], 0xEE) << c.text;
  }
}

// The status of the move is lowered by 10, so -11 stays distinct from the -1 that a narrowed
// character gives when it is no digit.
TEST(HexToBytes, WideCharacterThatIsNoLatin1LetterFailsInTheMove) {
  const std::uint8_t src[] = {'0', 0, 0x00, 0x30};  // "0" and U+3000 in UTF-16
  std::uint8_t target[2] = {};
  std::int32_t status = 0;
  lrcch2_c(&status, target, 0, 2, src, 0, 4, 2);
  EXPECT_EQ(status, -11);  // the move replaced a character (-1)
}

struct LiteralShapeCase {
  std::string text;
  int width;
  std::int32_t target_len;
  std::int32_t status;
  std::int32_t count;
  std::vector<std::uint8_t> target;  // the whole target afterwards, on success
};

// In "X'0AF'" the shape is accepted and 0A is stored before the lone F gives -2, yet the count
// stays 0. "X'" fails earlier, because the quoted form needs at least three characters.
TEST(HexLiteral, BareAndQuotedForms) {
  const LiteralShapeCase cases[] = {
      {"X'0AFF'   ", 1, 4, 0, 2, {0x0A, 0xFF, 0, 0}},
      {"  x'0aff'", 1, 4, 0, 2, {0x0A, 0xFF, 0, 0}},
      {"0AFF  ", 1, 3, 0, 2, {0x0A, 0xFF, 0}},
      {"X''", 1, 2, 0, 0, {0, 0}},
      {"X'0AFF'", 3, 4, 0, 2, {0x0A, 0xFF, 0, 0}},
      {"X'0AFF' ", 2, 2, 0, 2, {0x0A, 0xFF}},
      {"  0AFF", 1, 4, -1, 0, {}},  // a leading blank is no digit and no X'
      {"X'0AF'", 1, 4, -2, 0, {}},
      {"X'0AFF", 1, 4, -1, 0, {}},
      {"Y'0AFF'", 1, 4, -1, 0, {}},
      {"X'", 1, 4, -1, 0, {}},
      {"    ", 1, 4, -1, 0, {}},
      {"X'0AFF'", 1, 1, -3, 0, {}},
  };
  for (const LiteralShapeCase& c : cases) {
    std::vector<std::uint8_t> src = widen(c.text, c.width);
    std::vector<std::uint8_t> target(c.target_len + 1, 0xEE);
    std::int32_t status = 99;
    std::int32_t count = 99;
    lrcch3_c(&status, &count, 0, target.data(), c.target_len, src.data(), 0, static_cast<std::int32_t>(src.size()),
             c.width);
    EXPECT_EQ(status, c.status) << c.text << " width " << c.width;
    EXPECT_EQ(count, c.count) << c.text;
    EXPECT_EQ(target[c.target_len], 0xEE) << c.text;  // nothing written past the target
    // After an error the target may hold some converted bytes and has had no zero fill, so its
    // content is compared on success only.
    if (c.status == 0) {
      EXPECT_EQ(std::vector<std::uint8_t>(target.begin(), target.begin() + c.target_len), c.target) << c.text;
    }
  }
}

// The length is what the routine leaves in its in-out argument: a character count, or the negative
// code of a special value.
struct LiteralCase {
  std::string text;
  std::int32_t length;
  std::string result;  // the first `length` characters afterwards, when length >= 0
};

// In "X'0AF'" the last digit has no partner and becomes the high half of F0. "CURRENT_TIME" has 12
// characters where the table wants 15, so it falls through to the typed literals and, having no
// quote, ends with length 0.
const LiteralCase kLiteralCases[] = {
    {"'it''s'", 4, "it's"},
    {"''", 0, ""},
    {"'", 0, ""},
    {"'a'b'", 3, "a'b"},
    {"-12.5", 5, "-12.5"},
    {"X'0AFF'", 2, "\x0A\xFF"},
    {"X'0AF'", 2, std::string("\x0A\xF0", 2)},
    {"X''", 0, ""},
    {"NULL", -1, ""},
    {"USER", -2, ""},
    {"CURRENT_DATE", -3, ""},
    {"LOCALTIME(0)", -4, ""},
    {"CURRENT_TIME(3)", -4, ""},
    {"LOCALTIMESTAMP(6)", -5, ""},
    {"CURRENT_TIMESTAMP(6)", -5, ""},
    {"CURRENT_USER", -6, ""},
    {"SESSION_USER", -7, ""},
    {"SYSTEM_USER", -8, ""},
    {"NEXT_VALUE OF seq1", -9, ""},
    {"CURRENT_VALUE", -10, ""},
    {"CURRENT_TIME", 0, ""},  // without its precision it is no special value
    {"USERS", 0, ""},
    {"DATE'2001-01-01'", 10, "2001-01-01"},
    {"TIMESTAMP '2001-01-01 10:00:00'", 19, "2001-01-01 10:00:00"},
    {"TRUE", 0, ""},
};

TEST(Literal, EightBitTexts) {
  for (const LiteralCase& c : kLiteralCases) {
    std::vector<std::uint8_t> text = bytes_of(c.text);
    std::int32_t length = static_cast<std::int32_t>(text.size());
    lrlit0(text.data(), &length);
    EXPECT_EQ(length, c.length) << c.text;
    // A negative code leaves no text to compare.
    if (length > 0) {
      EXPECT_EQ(std::string(text.begin(), text.begin() + length), c.result) << c.text;
    }
  }
  std::uint8_t untouched[] = {'\''};
  std::int32_t zero = 0;
  lrlit0(untouched, &zero);
  EXPECT_EQ(zero, 0);
}

TEST(Literal, WideTextsAlsoUnquoteNationalStrings) {
  std::vector<LiteralCase> cases(std::begin(kLiteralCases), std::end(kLiteralCases));
  // National strings are added here only, because lrlit0 does not take N'..' as a form of its own.
  // The closing quote is dropped by position: 7 characters give the range 2 to 6, hence 4.
  cases.push_back({"N'caf\xE9'", 4, "caf\xE9"});
  cases.push_back({"N'", 0, ""});
  for (const LiteralCase& c : cases) {
    std::vector<std::uint32_t> text(c.text.begin(), c.text.end());
    // Where char is signed, 0xE9 widens to 0xFFFFFFE9; the mask brings back the character value.
    for (std::uint32_t& ch : text) ch &= 0xFF;
    std::int32_t length = static_cast<std::int32_t>(text.size());
    lrlitu(text.data(), &length);
    EXPECT_EQ(length, c.length) << c.text;
    for (std::int32_t i = 0; i < length; ++i) EXPECT_EQ(text[i], static_cast<unsigned char>(c.result[i])) << c.text;
  }
}

// A length above the maximum is capped when written, so 12 in a value of at most 10 reads back as
// 10.
TEST(NetworkVarchar, LengthNumberPlaceAndRoundTrip) {
  struct Case {
    std::int32_t code, max_len, length;
    std::int32_t offset, stored;
  } cases[] = {
      {40, 10, 7, 31, 7},  // national: 3n + 1
      {11, 10, 12, 11, 10},
      {35, 5, 0, 6, 0},
      {11, 1000, 999, 1001, 999},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lrnetgetvarcharoffset1(&c.code, &c.max_len), c.offset);
    // The value starts at offset 4, and 8 bytes are kept for the number behind its characters.
    std::vector<std::uint8_t> buf(4 + c.offset + 8, 0xEE);
    std::int32_t status = 99;
    lrnetsetvarcharlength1_c(&status, buf.data(), 4, c.max_len, c.code, c.length);
    EXPECT_EQ(status, 0);
    // Starting from -1 makes the stored length 0 of the third case a real reading.
    std::int32_t length = -1;
    // Reading needs the same offset, maximum and code as writing, since the place and precision of
    // the number are derived from them.
    lrnetgetvarcharlength1_c(&status, &length, buf.data(), 4, c.max_len, c.code);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(length, c.stored);
  }
  // The length number of a 10-character value has precision 2: (2 + 4) / 2 = 3 bytes.
  std::vector<std::uint8_t> buf(40, 0xEE);
  std::int32_t status = 0;
  lrnetsetvarcharlength1_c(&status, buf.data(), 0, 10, 40, 7);
  const std::uint8_t seven[] = {0xC0, 0x17, 0x00};  // exponent 1, digit 7, spare digit
  // Code 40 with maximum 10 puts the number at 3 * 10 + 1 = 31, so it fills bytes 31 to 33 and
  // byte 34 must keep its fill.
  EXPECT_EQ(std::vector<std::uint8_t>(buf.begin() + 31, buf.begin() + 34), std::vector<std::uint8_t>(seven, seven + 3));
  EXPECT_EQ(buf[34], 0xEE);
}

}  // namespace
