// Wide characters of width 1..4: positions returned by the walk in both directions, fills
// that stop at whole characters, and the conversions to and from 8-bit text, including
// the escape forms and where they stop.
#include "runtime/text/encodings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Characters of the given width in host (little-endian) order.
Bytes wide(std::initializer_list<std::uint32_t> chars, int width) {
  Bytes b;
  for (auto c : chars) {
    // Low byte first, the order in which the walk and the conversions read a character: 0x10000 at
    // width 3 becomes 00 00 01.
    for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(c >> (8 * i)));
  }
  return b;
}
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(WideWalk, PositionsJustPastTheCharacterFromTheFieldStart) {
  const Bytes w2 = wide({' ', 'a', ' ', 'b', ' ', ' '}, 2);
  const Bytes w3 = wide({0x10000, 'x', 0x10000}, 3);
  const Bytes w4 = wide({' ', ' '}, 4);
  struct Case {
    const char* what;
    // The skip and search routines share one signature, so a single table can drive both.
    decltype(&mdrskcw_c) routine;
    // A reference to one of the locals above, which outlive the table.
    const Bytes& field;
    std::int32_t n;
    std::int32_t value;
    std::int32_t width;
    // Distance in bytes from the field start to the end of the character found. A hit gives at
    // least the width, so 0 can only mean that nothing was found.
    std::int32_t result;
  };
  // In w2 the forward skip stops at 'a', character 1, and gives (1 + 1) * 2 = 4. The backward skip
  // starts at byte 10, passes two blanks and stops at 'b', giving 12 - 2 * 2 = 8: the position is
  // still counted from the front of the field.
  const Case cases[] = {
      {"skip blanks forwards", mdrskcw_c, w2, 12, ' ', 2, 4},
      {"skip blanks backwards", mdrskcw_c, w2, -12, ' ', 2, 8},
      {"search forwards", mdrstcw_c, w2, 12, 'b', 2, 8},
      {"search backwards", mdrstcw_c, w2, -12, ' ', 2, 12},
      {"search absent", mdrstcw_c, w2, 12, 'z', 2, 0},
      {"all blanks", mdrskcw_c, w4, 8, ' ', 4, 0},
      {"all blanks backwards", mdrskcw_c, w4, -8, ' ', 4, 0},
      {"width 3", mdrstcw_c, w3, 9, 0x10000, 3, 3},
      {"width 3 backwards", mdrstcw_c, w3, -9, 0x10000, 3, 9},
      {"width 3 skip backwards", mdrskcw_c, w3, -9, 0x10000, 3, 6},
      {"partial character ignored", mdrstcw_c, w2, 3, 'a', 2, 0},
      {"field shorter than a character", mdrskcw_c, w2, -1, 'z', 2, 0},
      {"empty field", mdrskcw_c, w2, 0, 'z', 2, 0},
      {"width 0", mdrskcw_c, w2, 12, 'z', 0, 0},
      {"width 5 reads -1", mdrstcw_c, w2, 10, -1, 5, 5},
  };
  for (const Case& c : cases) {
    // No case expects -99, so the second check shows that the result is stored through the pointer
    // too, even when it is 0.
    std::int32_t result = -99;
    EXPECT_EQ(c.routine(c.field.data(), 0, c.n, c.value, c.width, &result), c.result) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
  }
  // The by-reference twins forward.
  std::int32_t off = 2, n = -10, value = ' ', width = 2, result = 0;
  // The field is now bytes 2 to 11. Going back over two blanks reaches 'b', whose end lies 10 - 2
  // * 2 = 6 bytes from the field's start, not from the buffer's.
  EXPECT_EQ(mdrskcw(w2.data(), &off, &n, &value, &width, &result), 6);
  EXPECT_EQ(mdrstcw(w2.data(), &off, &n, &value, &width, &result), 10);
}

TEST(WideWalk, CallsTheConditionOnEveryWholeCharacter) {
  const Bytes w1 = text("abc");
  EXPECT_EQ(walk_wchars(w1.data(), 3, 'c', 1, stw_condition), 3);
  // Called directly, a backward walk needs the address of the last character, hence the + 2; the
  // routines taking an offset work that out themselves. 'a' is the third character visited and
  // ends at 3 - 2 = 1.
  EXPECT_EQ(walk_wchars(w1.data() + 2, -3, 'a', 1, stw_condition), 1);
  EXPECT_EQ(walk_wchars(w1.data() + 2, -3, 'c', 1, skw_condition), 2);
}

TEST(WideFill, WholeCharactersOnly) {
  Bytes buf(9, 0xEE);
  // 7 / 3 gives two whole characters, bytes 1 to 6. Byte 7 belongs to the field but cannot hold a
  // character, so it keeps its 0xEE.
  mdrmvfw_c(buf.data(), 1, 7, 0x1F600, 3);
  EXPECT_EQ(buf, (Bytes{0xEE, 0x00, 0xF6, 0x01, 0x00, 0xF6, 0x01, 0xEE, 0xEE}));
  std::int32_t off = 0, n = 4, value = 'x', width = 2;
  mdrmvfw(buf.data(), &off, &n, &value, &width);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 4), (Bytes{'x', 0, 'x', 0}));
  Bytes same = buf;
  mdrmvfw_c(buf.data(), 0, 8, 'y', 5);  // a width above 4 writes nothing
  mdrmvfw_c(buf.data(), 0, 0, 'y', 1);
  EXPECT_EQ(buf, same);
}

TEST(WideToLatin1, StopsAtTheFirstCharacterAbove255) {
  // 9 is neither status the conversion sets, so a call that left the status alone would fail the
  // check.
  std::int32_t status[2] = {9, 9};
  Bytes dst(4, '.');
  Bytes src = wide({'a', 0xE9, 0x100, 'b'}, 2);
  mdrucslatin1_c(status, dst.data(), 0, 4, src.data(), 0, 8, 2);
  EXPECT_EQ(status[0], -1);
  // The two characters converted before 0x100 stay in the destination; the failure does not undo
  // them.
  EXPECT_EQ(dst, text("a\xE9.."));
  // The destination ends first.
  mdrucslatin1_c(status, dst.data(), 0, 2, src.data(), 0, 8, 2);
  // With room for two characters the loop ends before it reads 0x100, so the same source succeeds.
  EXPECT_EQ(status[0], 0);
  // Width 1 copies min(destination, source).
  Bytes narrow = text("xyz");
  mdrucslatin1_c(status, dst.data(), 0, 4, narrow.data(), 0, 3, 1);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(dst, text("xyz."));
}

TEST(Latin1ToWide, OneCharacterPerByteWhileRoomRemains) {
  std::int32_t status[2] = {9, 9};
  Bytes dst(7, 0xEE);
  Bytes src = text("a\xE9z");
  mdrlatin1ucs_c(status, dst.data(), 0, 7, src.data(), 0, 3, 4);  // room for one whole character
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(dst, (Bytes{'a', 0, 0, 0, 0xEE, 0xEE, 0xEE}));
  // 6 / 2 gives three slots for three source bytes; the last byte of the buffer lies outside the
  // given length.
  mdrlatin1ucs_c(status, dst.data(), 0, 6, src.data(), 0, 3, 2);
  EXPECT_EQ(dst, (Bytes{'a', 0, 0xE9, 0, 'z', 0, 0xEE}));
}

TEST(WideToLatin1Escaped, HexEscapesCutToTheDestination) {
  struct Case {
    Bytes src;
    std::int32_t width;
    std::int32_t dst_len;
    std::string expected;
  };
  const Case cases[] = {
      {wide({'a', 0x20AC, 'b'}, 2), 2, 10, "a\\x20ACb"},
      {wide({0x1F600}, 4), 4, 20, "\\x0001F600"},
      {wide({0x10000}, 3), 3, 20, "\\x010000"},
      {wide({'a', 0x20AC, 'b'}, 2), 2, 4, "a\\x2"},
      {text("abc"), 1, 2, "ab"},
  };
  for (const Case& c : cases) {
    std::int32_t status[2] = {9, 9};
    std::int32_t count = -1;
    Bytes dst(c.dst_len, 0xEE);
    mdrucslatin1i_c(status, &count, dst.data(), 0, c.dst_len, c.src.data(), 0,
                    static_cast<std::int32_t>(c.src.size()), c.width);
    // An escape cut short by the destination is not an error: the status stays 0 and the count
    // covers just the bytes stored.
    EXPECT_EQ(status[0], 0);
    // Fatal, because the next line uses the count as an iterator offset into dst.
    ASSERT_EQ(count, static_cast<std::int32_t>(c.expected.size())) << c.expected;
    EXPECT_EQ(std::string(dst.begin(), dst.begin() + count), c.expected);
  }
}

TEST(Latin1EscapedToWide, ReadsEscapes) {
  struct Case {
    std::string src;
    std::int32_t width;
    // The characters converted before the end or before a malformed escape; the count must match
    // them in both cases.
    std::vector<std::uint32_t> chars;
    std::int32_t status;
  };
  // The digits that \x takes depend on the width, two per byte: \xe9 is complete at width 1, while
  // at width 2 \x{41} has two of its four digits and is valid only through the closing brace.
  const Case cases[] = {
      {R"(a\\b\"c\n\r)", 2, {'a', '\\', 'b', '"', 'c', 10, 13}, 0},
      {R"(""x"y)", 2, {'"', 'x', '"', 'y'}, 0},
      {R"(\u20ACz)", 2, {0x20AC, 'z'}, 0},
      {R"(\U0001f600)", 4, {0x1F600}, 0},
      {R"(\xe9\xE9)", 1, {0xE9, 0xE9}, 0},
      {R"(\x{41}B)", 2, {'A', 'B'}, 0},
      {R"(\x{0041}B)", 2, {'A', 'B'}, 0},  // full count, then the closing brace
      {R"(\x{}B)", 2, {0, 'B'}, 0},
      {R"(\x{4)", 2, {4}, 0},        // source ends during the digits
      {R"(\u)", 2, {0}, 0},          // source ends after the letter
      {R"(\q)", 2, {'\\', 'q'}, 0},  // any other character: the backslash stands for itself
      {"a\\", 2, {'a', '\\'}, 0},
      {R"(a\u12 b)", 2, {'a'}, -1},  // stopped before the count: malformed
      {R"(\x1})", 2, {}, -1},        // closing brace without an opening one
  };
  for (const Case& c : cases) {
    std::int32_t status[2] = {9, 9};
    std::int32_t count = -1;
    // The longest result is seven characters of width 2, or 14 bytes, so in this table the source
    // ends the conversion, or a malformed escape does, but not the room.
    Bytes dst(40, 0xEE);
    mdrlatin1ucsi_c(status, &count, dst.data(), 0, 40, reinterpret_cast<const std::uint8_t*>(c.src.data()), 0,
                    static_cast<std::int32_t>(c.src.size()), c.width);
    EXPECT_EQ(status[0], c.status) << c.src;
    Bytes expected;
    for (auto ch : c.chars) {
      for (int i = 0; i < c.width; ++i) expected.push_back(static_cast<std::uint8_t>(ch >> (8 * i)));
    }
    EXPECT_EQ(count, static_cast<std::int32_t>(c.chars.size())) << c.src;
    EXPECT_EQ(Bytes(dst.begin(), dst.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected)
        << c.src;
  }
  // The destination ends first: fewer than w bytes left stop the conversion.
  std::int32_t status[2];
  std::int32_t count = 0;
  Bytes dst(5, 0xEE);
  mdrlatin1ucsi_c(status, &count, dst.data(), 0, 5, reinterpret_cast<const std::uint8_t*>("abc"), 0, 3, 2);
  // 5 / 2 leaves two slots, so 'c' is not converted and the odd last byte is not touched.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(dst[4], 0xEE);
}

}  // namespace
