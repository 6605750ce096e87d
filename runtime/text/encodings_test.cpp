// Moves between the character formats and the format-code routines (fill, compare, skip,
// search): exact destination bytes with their padding, status results, the unit order of
// each format, and that no byte outside the destination's whole units is touched.
#include "runtime/text/encodings.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Host-order (little-endian) UTF-16 and UCS-4 buffers and NCHAR storage form, as bytes.
Bytes utf16(std::initializer_list<std::uint32_t> units) {
  Bytes b;
  // The low byte goes first, so 0x20AC is stored as AC 20. Bits above the sixteenth are dropped by
  // the casts, so a character beyond U+FFFF has to be passed as its two surrogate units.
  for (auto u : units) b.insert(b.end(), {std::uint8_t(u), std::uint8_t(u >> 8)});
  return b;
}
// Four bytes for each value, lowest first: 0x1F600 becomes 00 F6 01 00. No range check is made,
// which lets the cases build units that are not code points, such as 0xFFFFFFFF.
Bytes ucs4(std::initializer_list<std::uint32_t> units) {
  Bytes b;
  for (auto u : units)
    b.insert(b.end(), {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)});
  return b;
}
// Three bytes for each code point, highest first, the reverse of the two builders above: 0x1F600
// becomes 01 F6 00. Surrogates and values past U+10FFFF go in unchecked, so a source field can
// hold what a move has to replace.
Bytes nchar(std::initializer_list<std::uint32_t> cps) {
  Bytes b;
  for (auto c : cps) b.insert(b.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
  return b;
}
// A hex escape takes in every hex digit that follows it, so expected texts with B, b or c right
// after \xBF are split into two literals; joined, the letter would become part of the escape.
Bytes latin1(const std::string& s) { return Bytes(s.begin(), s.end()); }

constexpr std::int32_t kOff = 2;       // fields sit after guard bytes, so offsets are used
// It is also an expected value: a refused format must leave the entire field at kGuard, and a
// 3-byte field filled with 2-byte units must keep it in its last byte.
constexpr std::uint8_t kGuard = 0xEE;  // what every destination byte holds beforehand

// A move under test: destination field (buffer, offset, byte length), source field, format.
using Move = std::function<std::int32_t(std::uint8_t*, std::int32_t, std::int32_t, const std::uint8_t*,
                                        std::int32_t, std::int32_t, std::int32_t)>;

// The parameter order of Move is that of mdrmct_c and mdrmnt_c, with the format last, so these two
// need no wrapper.
const Move kToLatin1 = mdrmct_c;
// mdrmtc_c takes the format fourth, between the destination and the source, so the wrapper moves
// it there from the last place.
const Move kFromLatin1 = [](std::uint8_t* d, std::int32_t doff, std::int32_t dlen, const std::uint8_t* s,
                            std::int32_t soff, std::int32_t slen,
                            std::int32_t f) { return mdrmtc_c(d, doff, dlen, f, s, soff, slen); };
const Move kToNchar = mdrmnt_c;
const Move kFromNchar = [](std::uint8_t* d, std::int32_t doff, std::int32_t dlen, const std::uint8_t* s,
                           std::int32_t soff, std::int32_t slen,
                           std::int32_t f) { return mdrmtn_c(d, doff, dlen, f, s, soff, slen); };
// mdrmnn_c counts characters where the other moves count bytes, hence the division by 3; the
// offsets stay in bytes. The format is ignored, so the rows that use this move may carry any value
// there.
const Move kNcharToNchar = [](std::uint8_t* d, std::int32_t doff, std::int32_t dlen, const std::uint8_t* s,
                              std::int32_t soff, std::int32_t slen,
                              std::int32_t) { return mdrmnn_c(d, doff, dlen / 3, s, soff, slen / 3); };

// One row of the table. Results as the rows show them: 0 when nothing was lost except blanks, 1
// when a non-blank was cut off, -1 when a character had no 8-bit form, -2 when an invalid code
// point was replaced, -4 when the format was refused and nothing was written. A cut outranks a
// replacement: A, EUR, B into 2 bytes gives 1, into 5 bytes -1.
struct MoveCase {
  const char* what;
  Move move;
  // 1 is 8-bit, 2 UTF-16, 3 the NCHAR storage form and 4 UCS-4. Moves to and from 8-bit fields
  // refuse 3 as they refuse unknown numbers, while the NCHAR moves accept it and check the code
  // points.
  std::int32_t format;
  Bytes src;
  // In bytes, also for the wider formats, so it need not be a multiple of the unit size. It must
  // equal the size of expected, because the two are compared as whole vectors.
  std::int32_t dst_len;
  Bytes expected;  // the dst_len destination bytes afterwards
  std::int32_t result;
};

// Surrogates are treated by source format. In UTF-16 the pair D83D DE00 is joined: 0x10000 + (0x3D
// << 10) + 0x200 = 0x1F600, one character, so an 8-bit field gets a single replacement byte. A
// lone UTF-16 surrogate is kept with result 0, but a surrogate in UCS-4 or NCHAR input becomes
// U+FFFD with result -2. On the way out a pair may be split: U+1F600 into 2 bytes leaves D83D
// alone and reports 1.
TEST(FormatMoves, WriteExactBytesPadAndReport) {
  const MoveCase cases[] = {
      // Into 8-bit fields.
      {"utf16 A EUR B into 5", kToLatin1, 2, utf16({'A', 0x20AC, 'B'}), 5,
       latin1("A\xBF"
              "B  "),
       -1},
      {"utf16 A EUR B into 2", kToLatin1, 2, utf16({'A', 0x20AC, 'B'}), 2, latin1("A\xBF"), 1},
      {"utf16 pair is one character", kToLatin1, 2, utf16({0xD83D, 0xDE00, 'x'}), 3, latin1("\xBFx "), -1},
      {"ucs4 above 255", kToLatin1, 4, ucs4({'a', 0x100}), 3, latin1("a\xBF "), -1},
      {"8-bit copy cut at blanks", kToLatin1, 1, latin1("ab  "), 2, latin1("ab"), 0},
      {"8-bit copy cut", kToLatin1, 1, latin1("abc"), 2, latin1("ab"), 1},
      {"8-bit copy padded", kToLatin1, 1, latin1("ab"), 4, latin1("ab  "), 0},
      {"nchar form refused", kToLatin1, 3, nchar({'A'}), 2, Bytes(2, kGuard), -4},
      {"bad format", kToLatin1, 5, latin1("A"), 2, Bytes(2, kGuard), -4},
      // From 8-bit fields.
      {"to utf16", kFromLatin1, 2, latin1("A\xE9"), 6, utf16({'A', 0xE9, ' '}), 0},
      {"to utf16, odd length", kFromLatin1, 2, latin1("A"), 3, Bytes{'A', 0, kGuard}, 0},
      {"to ucs4 cut", kFromLatin1, 4, latin1("AB"), 4, ucs4({'A'}), 1},
      {"to ucs4 cut at blanks", kFromLatin1, 4, latin1("AB  "), 8, ucs4({'A', 'B'}), 0},
      {"to ucs4, many bytes, padded", kFromLatin1, 4, latin1("abcdefghijklmnopq\xFF"), 80,
       ucs4({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h',  'i', 'j',
             'k', 'l', 'm', 'n', 'o', 'p', 'q', 0xFF, ' ', ' '}),
       0},
      {"to nchar form refused", kFromLatin1, 3, latin1("A"), 3, Bytes(3, kGuard), -4},
      // Into the NCHAR storage form.
      {"surrogate pair", kToNchar, 2, utf16({0xD83D, 0xDE00}), 3, Bytes{0x01, 0xF6, 0x00}, 0},
      {"lone high surrogate kept", kToNchar, 2, utf16({0xD83D, 'A'}), 6, nchar({0xD83D, 'A'}), 0},
      {"lone low surrogate kept", kToNchar, 2, utf16({0xDE00}), 3, nchar({0xDE00}), 0},
      {"pair cut by the source end", kToNchar, 2, utf16({0xD83D}), 6, nchar({0xD83D, ' '}), 0},
      {"odd source byte ignored", kToNchar, 2, Bytes{'A', 0, 'B'}, 6, nchar({'A', ' '}), 0},
      {"latin1 padded", kToNchar, 1, latin1("A"), 9, nchar({'A', ' ', ' '}), 0},
      {"latin1 cut", kToNchar, 1, latin1("ABC"), 6, nchar({'A', 'B'}), 1},
      {"latin1 cut at blanks", kToNchar, 1, latin1("AB "), 6, nchar({'A', 'B'}), 0},
      {"7 bytes hold two", kToNchar, 1, latin1("AB"), 7, Bytes{0, 0, 'A', 0, 0, 'B', kGuard}, 0},
      {"ucs4 above U+10FFFF", kToNchar, 4, ucs4({0x110000}), 3, nchar({0xFFFD}), -2},
      {"ucs4 U+FFFE", kToNchar, 4, ucs4({0xFFFE}), 3, nchar({0xFFFD}), -2},
      {"ucs4 U+FDD0", kToNchar, 4, ucs4({0xFDD0}), 3, nchar({0xFFFD}), -2},
      {"ucs4 U+1FFFF", kToNchar, 4, ucs4({0x1FFFF}), 3, nchar({0xFFFD}), -2},
      {"ucs4 surrogate", kToNchar, 4, ucs4({0xDC00}), 3, nchar({0xFFFD}), -2},
      {"ucs4 U+D7FF", kToNchar, 4, ucs4({0xD7FF, 0xD800}), 6, nchar({0xD7FF, 0xFFFD}), -2},
      {"ucs4 negative", kToNchar, 4, ucs4({0xFFFFFFFF}), 3, nchar({0xFFFD}), -2},
      {"ucs4 valid", kToNchar, 4, ucs4({0x10FFFD, 0xE9}), 6, nchar({0x10FFFD, 0xE9}), 0},
      {"replacement then cut", kToNchar, 4, ucs4({0xFFFF, 'x'}), 3, nchar({0xFFFD}), 1},
      {"ucs4 replacement padded", kToNchar, 4, ucs4({0xFFFF}), 9, nchar({0xFFFD, ' ', ' '}), -2},
      {"ucs4 cut at blanks", kToNchar, 4, ucs4({'a', ' ', ' '}), 3, nchar({'a'}), 0},
      {"ucs4 odd bytes ignored", kToNchar, 4, Bytes{'A', 0, 0, 0, 'B', 0, 0}, 7,
       Bytes{0, 0, 'A', 0, 0, ' ', kGuard}, 0},
      {"nchar checked", kToNchar, 3, nchar({0xD800, 'a'}), 9, nchar({0xFFFD, 'a', ' '}), -2},
      // Long texts go four characters at a time where all four are below U+0100.
      {"ucs4 long, one above 255 in the second four", kToNchar, 4,
       ucs4({'a', 'b', 'c', 'd', 'e', 0x20AC, 'g', 'h', 'i'}), 30,
       nchar({'a', 'b', 'c', 'd', 'e', 0x20AC, 'g', 'h', 'i', ' '}), 0},
      {"ucs4 long, a replacement in the third four", kToNchar, 4,
       ucs4({'a', 'b', 'c', 'd', 'e', 'f', 'g', 0xFF, 0xFFFF, 'j'}), 30,
       nchar({'a', 'b', 'c', 'd', 'e', 'f', 'g', 0xFF, 0xFFFD, 'j'}), -2},
      {"ucs4 long, cut at blanks", kToNchar, 4, ucs4({'a', 'b', 'c', 'd', 'e', ' ', ' ', ' ', ' '}), 15,
       nchar({'a', 'b', 'c', 'd', 'e'}), 0},
      // From the NCHAR storage form.
      {"pair into one unit", kFromNchar, 2, nchar({0x1F600}), 2, utf16({0xD83D}), 1},
      {"pair into two units", kFromNchar, 2, nchar({0x1F600}), 4, utf16({0xD83D, 0xDE00}), 0},
      {"pair then padding", kFromNchar, 2, nchar({0x1F600}), 6, utf16({0xD83D, 0xDE00, ' '}), 0},
      {"no pair beyond U+10FFFF", kFromNchar, 2, nchar({0xFFFFFF}), 4, utf16({0xFFFD, ' '}), -2},
      {"latin1 replacement padded", kFromNchar, 1, nchar({0xE9, 0x101}), 4, latin1("\xE9\xBF  "), -1},
      {"latin1 replacement and cut", kFromNchar, 1, nchar({0x101, 'x'}), 1, latin1("\xBF"), 1},
      {"latin1 long, a replacement in the second four", kFromNchar, 1,
       nchar({'a', 'b', 'c', 'd', 'e', 0x101, 'g', 'h', 'i'}), 9, latin1("abcde\xBFghi"), -1},
      {"latin1 long, a high byte only in the first four", kFromNchar, 1,
       nchar({'a', 0x10041, 'c', 'd', 'e', 'f', 'g', 0xFF}), 10,
       latin1("a\xBF"
              "cdefg\xFF  "),
       -1},
      {"latin1 long padded", kFromNchar, 1, nchar({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}), 12,
       latin1("abcdefghi   "), 0},
      {"latin1 high byte only", kFromNchar, 1, nchar({0x10041, 'b'}), 2,
       latin1("\xBF"
              "b"),
       -1},
      {"latin1 cut at blanks", kFromNchar, 1, nchar({'a', ' ', ' '}), 1, latin1("a"), 0},
      {"latin1 cut", kFromNchar, 1, nchar({'a', ' ', 'c'}), 2, latin1("a "), 1},
      {"latin1 exact", kFromNchar, 1, nchar({'a', 0xFF}), 2, latin1("a\xFF"), 0},
      {"latin1 odd source bytes ignored", kFromNchar, 1, Bytes{0, 0, 'a', 0, 0}, 3, latin1("a  "), 0},
      {"ucs4 unchecked", kFromNchar, 4, nchar({0x1F600, 0xFFFE}), 12, ucs4({0x1F600, 0xFFFE, ' '}), 0},
      {"nchar checked", kFromNchar, 3, nchar({0xFDEF}), 6, nchar({0xFFFD, ' '}), -2},
      {"cut at blanks", kFromNchar, 4, nchar({'a', ' ', ' '}), 4, ucs4({'a'}), 0},
      {"bad format", kFromNchar, 0, nchar({'a'}), 4, Bytes(4, kGuard), -4},
      // NCHAR storage form to itself.
      {"checked copy", kNcharToNchar, 0, nchar({0xFFFF, 'b'}), 9, nchar({0xFFFD, 'b', ' '}), -2},
      {"cut", kNcharToNchar, 0, nchar({'a', 'b'}), 3, nchar({'a'}), 1},
  };
  for (const MoveCase& c : cases) {
    // The source is shifted by kOff as well, behind filler that differs from the guard, so a move
    // that ignored either offset would give wrong bytes.
    Bytes src(kOff, 0x55);
    // With the filler byte added next, the source bytes 41 00 42 would yield a second unit 0x5542
    // if the move rounded the length up; the row expects a blank there instead.
    src.insert(src.end(), c.src.begin(), c.src.end());
    src.push_back(0x55);  // a unit-completing byte past the source length must not be read
    Bytes dst(kOff + c.dst_len + 2, kGuard);
    std::int32_t result = c.move(dst.data(), kOff, c.dst_len, src.data(), kOff,
                                 static_cast<std::int32_t>(c.src.size()), c.format);
    EXPECT_EQ(result, c.result) << c.what;
    // The comparison takes in the whole field, so padding and any leftover bytes of a partial unit
    // are checked along with the text.
    Bytes written(dst.begin() + kOff, dst.begin() + kOff + c.dst_len);
    EXPECT_EQ(written, c.expected) << c.what;
    EXPECT_EQ(dst[0], kGuard) << c.what;
    EXPECT_EQ(dst[kOff + c.dst_len], kGuard) << c.what;
  }
}

// The NCHAR moves that go four characters at a time against one character at a time: every
// length from 0 to 17 (none, part of and several whole fours, a rest behind them), one
// character that leaves the four-at-a-time way at every position (a high or middle byte set, a
// code point above U+00FF, an invalid one) among characters whose low byte is at or above 0x80,
// into a field of just their length and one with blanks behind.
TEST(FormatMoves, FourAtATimeMovesAgreeWithOneAtATime) {
  // Same layout as nchar() above, but for a vector filled at run time, which cannot be passed as
  // an initializer_list.
  const auto as_nchar = [](const std::vector<std::uint32_t>& cps) {
    Bytes b;
    for (auto c : cps) b.insert(b.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
    return b;
  };
  const auto as_ucs4 = [](const std::vector<std::uint32_t>& cps) {
    Bytes b;
    for (auto u : cps)
      b.insert(b.end(),
               {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)});
    return b;
  };
  for (std::size_t n = 0; n <= 17; ++n) {
    for (std::size_t odd = 0; odd <= n; ++odd) {  // odd == n: none
      // In 0x10041 only the high byte is set and in 0x141 only the middle one; both have the low
      // byte of 'A', so a test that skipped one of those bytes would let an 'A' through. All six
      // lack an 8-bit form, but just the last three are invalid as code points.
      for (const std::uint32_t other : {0x10041u, 0x141u, 0x100u, 0xD800u, 0xFFFEu, 0x110000u}) {
        std::vector<std::uint32_t> cps(n);
        // For n = 6 this gives E9, 'b', FF, E9, 'e', FF. The letters differ by position, so
        // characters stored in the wrong order within a group of four show up.
        for (std::size_t i = 0; i < n; ++i) cps[i] = i % 3 == 0 ? 0xE9 : i % 3 == 1 ? 'a' + i : 0xFF;
        if (odd < n) cps[odd] = other;
        // The field is never shorter than the text, so no cut can occur and the expected result
        // depends on replacements alone.
        for (const std::size_t pad : {std::size_t{0}, std::size_t{3}}) {
          const std::string what = std::to_string(n) + " at " + std::to_string(odd) + " other " +
                                   std::to_string(other) + " pad " + std::to_string(pad);
          // NCHAR to 8-bit: the low byte when the two high bytes are 0, else the replacement.
          Bytes narrow_expected;
          std::int32_t narrow_result = 0;
          for (const auto c : cps) {
            narrow_expected.push_back(c < 0x100 ? std::uint8_t(c) : tavik::kLatin1Replacement);
            if (c >= 0x100) narrow_result = -1;
          }
          narrow_expected.insert(narrow_expected.end(), pad, ' ');
          const Bytes from = as_nchar(cps);
          // The extra byte is the guard behind the field; it is left out of the length passed and
          // of the comparison.
          Bytes dst(n + pad + 1, kGuard);
          EXPECT_EQ(mdrmtn_c(dst.data(), 0, static_cast<std::int32_t>(n + pad), 1, from.data(), 0,
                             static_cast<std::int32_t>(from.size())),
                    narrow_result)
              << what;
          EXPECT_EQ(Bytes(dst.begin(), dst.end() - 1), narrow_expected) << what;
          EXPECT_EQ(dst.back(), kGuard) << what;
          // Four-byte units to NCHAR: every code point kept but the invalid ones.
          std::vector<std::uint32_t> kept;
          std::int32_t wide_result = 0;
          for (const auto c : cps) {
            // The other three values are ordinary code points above U+00FF: they must pass through
            // unchanged and leave the result at 0.
            const bool invalid = c == 0xD800 || c == 0xFFFE || c == 0x110000;
            kept.push_back(invalid ? 0xFFFD : c);
            if (invalid) wide_result = -2;
          }
          kept.insert(kept.end(), pad, ' ');
          const Bytes to = as_ucs4(cps);
          // Units shrink from four bytes to three: 17 characters with 3 blanks are 68 bytes in and
          // 60 out, plus the guard.
          Bytes wide(3 * (n + pad) + 1, kGuard);
          EXPECT_EQ(mdrmnt_c(wide.data(), 0, static_cast<std::int32_t>(3 * (n + pad)), to.data(), 0,
                             static_cast<std::int32_t>(to.size()), 4),
                    wide_result)
              << what;
          EXPECT_EQ(Bytes(wide.begin(), wide.end() - 1), as_nchar(kept)) << what;
          EXPECT_EQ(wide.back(), kGuard) << what;
        }
      }
    }
  }
}

// A negative length acts as zero on either side, and the result follows the usual rule: "abc" into
// no room loses non-blanks and gives 1, while an empty source loses nothing and gives 0.
TEST(FormatMoves, NegativeLengthsAreEmptyFields) {
  Bytes src = latin1("abc");
  Bytes dst(4, kGuard);
  EXPECT_EQ(mdrmnt_c(dst.data(), 0, -3, src.data(), 0, 3, 1), 1);  // no room: all of it cut
  EXPECT_EQ(dst, Bytes(4, kGuard));
  EXPECT_EQ(mdrmct_c(dst.data(), 0, 4, src.data(), 0, -1, 1), 0);  // no source: all blanks
  EXPECT_EQ(dst, latin1("    "));
}

// Instead of padding, mdrmtnnopad_c reports the bytes it stored. 'a' and U+1F600 in UTF-16 are
// three units, so 8 bytes of room give 6; with 4 bytes the pair is split, 4 are reported and the
// result is 1. Format 3 is refused here although mdrmtn_c accepts it.
TEST(FormatMoves, UnpaddedFromNcharReportsBytesProduced) {
  struct Case {
    std::int32_t format;
    Bytes src;
    std::int32_t dst_len;
    Bytes expected;
    std::int32_t produced;
    std::int32_t result;
  };
  const Case cases[] = {
      {1, nchar({'a', 0x20AC}), 5, latin1("a\xBF"), 2, -1},
      {2, nchar({'a', 0x1F600}), 8, utf16({'a', 0xD83D, 0xDE00}), 6, 0},
      {2, nchar({'a', 0x1F600}), 4, utf16({'a', 0xD83D}), 4, 1},
      {4, nchar({'a'}), 7, ucs4({'a'}), 4, 0},
      {3, nchar({'a'}), 6, {}, 0, -4},
  };
  for (const Case& c : cases) {
    Bytes dst(c.dst_len, kGuard);
    // No row expects -9, so the check on produced also proves that the routine sets it, even to 0
    // when the format is refused.
    std::int32_t produced = -9;
    EXPECT_EQ(mdrmtnnopad_c(&produced, dst.data(), 0, c.dst_len, c.format, c.src.data(), 0,
                            static_cast<std::int32_t>(c.src.size())),
              c.result);
    EXPECT_EQ(produced, c.produced) << c.format;
    Bytes expected = c.expected;
    expected.resize(c.dst_len, kGuard);  // nothing after the produced bytes is touched
    EXPECT_EQ(dst, expected) << c.format;
  }
}

// The count is in units of the format, not bytes: two of 0x1F600 in format 3 take six bytes, 01 F6
// 00 twice. A count of zero or less stores nothing and still returns 0; an unknown format stores
// nothing and returns -4.
TEST(FormatFill, StoresUnitsInTheFormatsOrder) {
  struct Case {
    std::int32_t format;
    std::int32_t count;
    std::int32_t value;
    Bytes expected;
    std::int32_t result;
  };
  const Case cases[] = {
      {1, 2, 'x', latin1("xx"), 0},
      {2, 2, 0x20AC, utf16({0x20AC, 0x20AC}), 0},
      {3, 2, 0x1F600, nchar({0x1F600, 0x1F600}), 0},
      {4, 1, 0x1F600, ucs4({0x1F600}), 0},
      {3, 0, 'x', {}, 0},
      {3, -1, 'x', {}, 0},
      {7, 2, 'x', {}, -4},
  };
  for (const Case& c : cases) {
    // The longest fill takes 6 of the 8 bytes behind the offset, so each row leaves guard bytes
    // that would show an overrun.
    Bytes buf(kOff + 8, kGuard);
    EXPECT_EQ(mdrflt_c(buf.data(), kOff, c.count, c.value, c.format), c.result);
    Bytes expected(kOff, kGuard);
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    expected.resize(kOff + 8, kGuard);
    EXPECT_EQ(buf, expected) << c.format << "/" << c.count;
  }
  // Reads one stored character back as a number: 10 FF FD gives 0x10FFFD.
  Bytes one = nchar({0x10FFFD});
  EXPECT_EQ(mdrcin_c(one.data(), 0), 0x10FFFD);
}

// The result is 2 when the first text is less, 3 when equal and 4 when greater. The first
// differing character decides, whatever the lengths: A C against A B Z gives 4. If one text runs
// out first, a tail of blanks counts as equal and any other tail makes the longer text greater,
// even a tab, whose code is below the blank's.
TEST(NcharCompare, BlankPaddedByCodePoint) {
  struct Case {
    Bytes a;
    Bytes b;
    std::int32_t result;
  };
  const Case cases[] = {
      {nchar({'A', 'B'}), nchar({'A', 'B', ' ', ' '}), 3},
      {nchar({'A', 'B'}), nchar({'A', 'B', 0x09}), 2},  // any non-blank makes the longer greater
      {nchar({'A', 'B', 0x09}), nchar({'A', 'B'}), 4},
      {nchar({'A', 'C'}), nchar({'A', 'B', 'Z'}), 4},
      {nchar({0x100}), nchar({0xFF}), 4},  // the high byte decides first
      {nchar({0xFF}), nchar({0x10000}), 2},
      {{}, nchar({' '}), 3},
  };
  for (const Case& c : cases) {
    // Lengths are passed as character counts, hence the division by 3.
    EXPECT_EQ(mdrcmn_c(c.a.data(), 0, static_cast<std::int32_t>(c.a.size() / 3), c.b.data(), 0,
                       static_cast<std::int32_t>(c.b.size() / 3)),
              c.result);
  }
  Bytes x = nchar({'x'});
  EXPECT_EQ(mdrcmn_c(x.data(), 0, -4, x.data(), 0, 0), 3);  // negative lengths count as 0
}

// Skip stops at the first unit that differs from the value, search at the first that equals it.
// The sign of n sets the direction, but the index is counted from the start either way: skipping
// blanks back over A B and three blanks passes 4, 3 and 2 and returns 1. With no stop the result
// is n going forwards and -1 going backwards.
TEST(FormatScan, SkipAndSearchCountFromZero) {
  const Bytes ab3 = nchar({'A', 'B', ' ', ' ', ' '});
  const Bytes blanks = nchar({' ', ' ', ' ', ' ', ' '});
  const Bytes u16 = utf16({'a', 0xD83D, 'a', 'b'});
  const Bytes u32 = ucs4({'a', 0x1F600, 'a'});
  struct Case {
    const char* what;
    // Both routines share this signature, so one table can drive them.
    std::int32_t (*routine)(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t);
    // A reference, so rows share the buffers declared above, which must outlive the table.
    const Bytes& buf;
    // Counted in units of the row's format: read as format 1, the five NCHAR characters are 15
    // units, and the search for 0 stops at the first byte.
    std::int32_t n;
    std::int32_t value;
    std::int32_t format;
    std::int32_t result;
  };
  const Case cases[] = {
      {"skip blanks backwards", mdrskct_c, ab3, -5, ' ', 3, 1},
      {"skip all blanks backwards", mdrskct_c, blanks, -5, ' ', 3, -1},
      {"skip all blanks forwards", mdrskct_c, blanks, 5, ' ', 3, 5},
      {"skip A", mdrskct_c, ab3, 5, 'A', 3, 1},
      {"skip over no characters", mdrskct_c, ab3, 0, 'A', 3, 0},
      {"search utf16 unit", mdrstct_c, u16, 4, 0xD83D, 2, 1},
      {"search last utf16", mdrstct_c, u16, -4, 'a', 2, 2},
      {"search absent", mdrstct_c, u16, 4, 'z', 2, 4},
      {"search absent backwards", mdrstct_c, u16, -4, 'z', 2, -1},
      {"search ucs4", mdrstct_c, u32, 3, 0x1F600, 4, 1},
      {"skip ucs4 backwards", mdrskct_c, u32, -3, 'a', 4, 1},
      {"search latin1", mdrstct_c, ab3, 15, 0, 1, 0},
      {"bad format", mdrstct_c, ab3, 5, 'A', 0, -4},
      {"bad format", mdrskct_c, ab3, 5, 'A', 5, -4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.routine(c.buf.data(), 0, c.n, c.value, c.format), c.result) << c.what;
}

}  // namespace
