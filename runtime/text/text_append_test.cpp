// Text-buffer append routines: positions, truncation at the buffer end and national
// buffers.
#include "runtime/text/text_append.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/text/bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string text_of(const std::uint8_t* p, std::int32_t n) { return std::string(reinterpret_cast<const char*>(p), n); }
const std::uint8_t* bytes(const char* s) { return reinterpret_cast<const std::uint8_t*>(s); }

TEST(TextAppend, EightBitAppendsAdvanceAndStopAtTheEnd) {
  struct Case {
    const char* what;
    std::int32_t start, len;
    // Lambdas without captures convert to this pointer type, so a row can hold its own call with
    // fixed arguments and leave buffer, position and length to the loop.
    void (*append)(std::uint8_t*, std::int32_t*, std::int32_t);
    std::string expected;  // the bytes from the start position on
  };
  // The cut rows follow from the room: "no room" starts at 1 of 5, so 123456 gets four stars, and
  // "aligned cut" shrinks its width from 5 to 3, too narrow for 12345.
  const Case cases[] = {
      {"bytes", 2, 8, [](std::uint8_t* b, std::int32_t* p, std::int32_t l) { dgapc1_c(b, p, l, bytes("xabcdef"), 1, 6); },
       "abcdef"},
      {"bytes cut", 2, 5, [](std::uint8_t* b, std::int32_t* p, std::int32_t l) { dgapc1_c(b, p, l, bytes("abcdef"), 0, 6); },
       "abc"},
      {"at the end", 5, 5, [](std::uint8_t* b, std::int32_t* p, std::int32_t l) { dgapc1_c(b, p, l, bytes("abc"), 0, 3); },
       ""},
      {"integer", 0, 20, [](std::uint8_t* b, std::int32_t* p, std::int32_t) { dgcci1_c(b, p, -42); }, "-42"},
      {"marker", 0, 20, [](std::uint8_t* b, std::int32_t* p, std::int32_t) { dgcci1_c(b, p, INT32_MIN); }, "***"},
      {"fits room", 1, 9, [](std::uint8_t* b, std::int32_t* p, std::int32_t l) { dgapi1_c(b, p, l, 123456); }, "123456"},
      {"no room", 1, 5, [](std::uint8_t* b, std::int32_t* p, std::int32_t l) { dgapi1_c(b, p, l, 123456); }, "****"},
      {"aligned", 0, 20, [](std::uint8_t* b, std::int32_t* p, std::int32_t l) { dgapj1_c(b, p, l, 5, 7); }, "    7"},
      {"aligned cut", 0, 3, [](std::uint8_t* b, std::int32_t* p, std::int32_t l) { dgapj1_c(b, p, l, 5, 12345); }, "***"},
  };
  for (const auto& c : cases) {
    // The filler occurs in none of the expected texts, so a stray write shows up.
    Bytes buf(32, '#');
    std::int32_t pos = c.start;
    c.append(buf.data(), &pos, c.len);
    EXPECT_EQ(pos, c.start + static_cast<std::int32_t>(c.expected.size())) << c.what;
    EXPECT_EQ(text_of(buf.data() + c.start, static_cast<std::int32_t>(c.expected.size())), c.expected) << c.what;
    // The byte at the new position must still be filler, which catches a routine that writes more
    // than it advances.
    EXPECT_EQ(buf[pos], '#') << c.what;
  }
}

TEST(TextAppend, NationalBuffers) {
  // Space for four characters, while the call below is given a length of 3, so byte 9 serves as a
  // guard.
  Bytes buf(12, 0xEE);
  std::int32_t pos = 1;
  dgtapc1_c(buf.data(), &pos, 3, 0, bytes("AB"), 0, 2);
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(Bytes(buf.begin() + 3, buf.begin() + 9), (Bytes{0, 0, 'A', 0, 0, 'B'}));
  EXPECT_EQ(buf[9], 0xEE);

  pos = 0;
  dgtapc1_c(buf.data(), &pos, 4, 1, bytes("xyz"), 0, 3);  // mode 1: plain bytes
  EXPECT_EQ(text_of(buf.data(), 3), "xyz");

  Bytes national = {0, 0, 'a', 0, 0x01, 0x00, 0, 0, 'c'};
  Bytes out(9, 0);
  pos = 1;
  // Five characters are asked for, but from position 1 of 3 only two fit. The cut also keeps the
  // read inside the source, which has just two characters left after offset 1.
  dgnapn1_c(out.data(), &pos, 3, national.data(), 1, 5);
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(Bytes(out.begin() + 3, out.end()), (Bytes{0, 0x01, 0x00, 0, 0, 'c'}));

  Bytes wide = {'a', 'b', 'c', 0, 0, 0, 0, 0, 0};
  dgmncb1_c(wide.data(), 0, 3);
  EXPECT_EQ(wide, (Bytes{0, 0, 'a', 0, 0, 'b', 0, 0, 'c'}));

  Bytes filled(9, 0);
  // The bytes are in little-endian order, so the expected result holds on such a host.
  const std::uint8_t utf16_euro[2] = {0xAC, 0x20};  // U+20AC in host order
  // The offset 3 is in bytes, so the first character stays zero.
  dgnfill1_c(filled.data(), 3, 2, utf16_euro, 2);
  EXPECT_EQ(filled, (Bytes{0, 0, 0, 0, 0x20, 0xAC, 0, 0x20, 0xAC}));
}

TEST(TextAppend, NationalSearchCountsOnlyCharacterBoundaries) {
  const Bytes pattern = {0, 0, 0x41};
  struct Case {
    Bytes text;
    std::int32_t expected;
  };
  const Case cases[] = {
      {{0, 0, 0, 0x41, 0, 0}, 0},          // only at byte 1
      {{0, 0, 0x42, 0, 0, 0x41}, 2},       // second character
      {{0, 0, 0x41, 0, 0, 0x41}, 1},
  };
  for (const auto& c : cases) {
    // Starting from -1 shows that the routine really stores its 0 when nothing is found.
    std::int32_t result = -1;
    dgnsmc1_c(c.text.data(), 0, 2, pattern.data(), 0, 1, &result);
    EXPECT_EQ(result, c.expected);
  }
  std::int32_t result = -1;
  dgnsmc1_c(pattern.data(), 0, 1, pattern.data(), 0, 0, &result);
  EXPECT_EQ(result, 0);
}

TEST(TextAppend, ZeroBasedSkipAndSearch) {
  const std::uint8_t blank = ' ', x = 'X';
  std::int32_t r = -1;
  dgskc1_c(bytes("     "), 0, 5, &blank, &r);
  EXPECT_EQ(r, 5);
  dgskc1_c(bytes("  X"), 0, 3, &blank, &r);
  EXPECT_EQ(r, 2);
  dgstc1_c(bytes("abXc"), 0, 4, &x, &r);
  EXPECT_EQ(r, 2);
  dgstc1_c(bytes("abc"), 0, 3, &x, &r);
  EXPECT_EQ(r, 3);
}

TEST(TextAppend, CaseTablesAreFixedLatin1) {
  // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
  // and 'e' is one.
  std::uint8_t name[] = "stra\xDF" "e \xE9\xF7";
  // A session's change to the process case table does not reach identifier folding.
  const std::uint8_t from = 'e', to = '?';
  mdrsct_c(&from, &to, 2);
  // Must run while the process table still maps 'e' to '?', otherwise the test would prove
  // nothing.
  dgupp1_c(name, 0, 9);
  const std::uint8_t back = 'E';
  // Puts the mapping of 'e' back before the checks, since the table is shared by the whole process
  // and later tests could see the change.
  mdrsct_c(&from, &back, 2);
  // E9 becomes C9, while DF, which has no capital in Latin-1, and the division sign F7 stay as
  // they are.
  EXPECT_EQ(text_of(name, 9), "STRA\xDF" "E \xC9\xF7");
  dglos1_c(name, 0, 9);
  EXPECT_EQ(text_of(name, 9), "stra\xDF" "e \xE9\xF7");
}

}  // namespace
