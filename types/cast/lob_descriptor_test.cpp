// LOB descriptors: the header that initialisation writes, exhaustion, and the filling and
// draining of pieces in each character format, with the failures that must leave the
// caller's position, offsets and counts alone.
#include "types/cast/lob_descriptor.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/platform/word_reservation.h"
#include "runtime/platform/word_space.h"

namespace {

using namespace tavik;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& s) { return {s.begin(), s.end()}; }
// The code units are copied as they lie in memory, so the test text has the host's byte order.
Bytes utf16(const std::u16string& s) {
  Bytes b(s.size() * 2);
  std::memcpy(b.data(), s.data(), b.size());
  return b;
}
Bytes ucs4(const std::u32string& s) {
  Bytes b(s.size() * 4);
  std::memcpy(b.data(), s.data(), b.size());
  return b;
}
// Each character becomes three bytes with the high byte first, whatever the host's byte order:
// U+20AC is stored as 00 20 AC.
Bytes national(const std::u32string& s) {
  Bytes b;
  for (char32_t c : s) b.insert(b.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
  return b;
}

// GoogleTest constructs a new fixture for each test, so descriptors made in one test take no room
// from another.
class LobDescriptor : public ::testing::Test {
 protected:
  static constexpr std::int32_t kWords = 20000;
  // No room for extension areas: a large request exhausts the space.
  LobDescriptor() : array_(reserve_word_array(kWords, kWords * 4)) {
    // The member initialiser has already reserved the words, so space() is usable here; the space
    // must be initialised before a descriptor can be allocated in it.
    std::int32_t size = kWords;
    lrspc2_c(space(), &size, -1);
  }
  std::int32_t* space() const { return array_.get(); }

  // Makes a descriptor for column 3. An index of 0 is reported as a test failure, because it means
  // that the space is exhausted; the start value of -1 is not a result, it only differs from 0.
  std::int32_t make(std::int64_t length, std::int32_t largest = 1000, std::int32_t prefix = 0,
                    std::int64_t position = 0) const {
    std::int32_t index = -1;
    lrlobdscinit2_c(&index, space(), largest, prefix, length, 3, position);
    EXPECT_NE(index, 0);
    return index;
  }
  // The index is 1-based, so header word 0 lies at space()[index - 1] and word k lies k words
  // further on.
  std::int32_t word(std::int32_t index, int k) const { return space()[index - 1 + k]; }
  std::uint8_t* data(std::int32_t index) const {
    return reinterpret_cast<std::uint8_t*>(space() + index - 1 + 14);
  }
  // The byte count comes from word 9 alone, the low half of the count, so a descriptor with no
  // piece gives an empty vector.
  Bytes piece(std::int32_t index) const { return {data(index), data(index) + word(index, 9)}; }
  // Plays the engine's reply: it fills the data area and sets the count, and leaves the position
  // words as they were. There is no check against the area's size, so the descriptor must have
  // been made large enough for b.
  void put_piece(std::int32_t index, const Bytes& b) const {
    std::memcpy(data(index), b.data(), b.size());
    space()[index - 1 + 9] = static_cast<std::int32_t>(b.size());
  }

  ReservedWordArray array_;
};

TEST_F(LobDescriptor, InitialisationWritesTheHeader) {
  const std::int32_t index = make(0x100000007, 1000, 5, 41);
  // The length 0x100000007 splits into 1 and 7. The area is limited to 1000 bytes, which is 250
  // words, and with 14 header words this gives 264. Position 41 shows as 42. The five prefix words
  // count neither in word 0 nor in word 2.
  const std::int32_t expected[] = {14, 11, 264, 1, 7, 0, 0, 42, 0, 0, 3, 0, 0, 0};
  for (int k = 0; k < 14; ++k) EXPECT_EQ(word(index, k), expected[k]) << "word " << k;

  // The area is rounded up to whole words: 5 bytes need 2 words, so the size word is 14 + 2 = 16
  // and the data size 8. A negative largest area acts like 0 and leaves the header alone.
  struct Case {
    std::int32_t largest;
    std::int64_t length;
    std::int32_t size_word, data_size;
  } cases[] = {
      {1000, 0, 14, 0},  // an empty LOB: no data area
      {1000, 5, 16, 8},  // the LOB is smaller; whole words
      {6, 100, 16, 8},   // the largest area asked for is smaller
      {-3, 100, 14, 0},
  };
  for (const Case& c : cases) {
    const std::int32_t i = make(c.length, c.largest);
    std::int32_t size = -1;
    // Goes through the by-reference twin, so the forwarding is tested along with the calculation.
    lrlobdscdatasize1(&size, space(), &i);
    EXPECT_EQ(word(i, 2), c.size_word) << c.largest << "/" << c.length;
    EXPECT_EQ(size, c.data_size);
  }
}

TEST_F(LobDescriptor, ExhaustedSpaceGivesIndexZero) {
  std::int32_t index = -1;
  // The LOB's length does not limit the area here, so 1048576 bytes, or 262144 words, are asked
  // for in a space of 20000. The index starts at -1 so that the 0 must have been written by the
  // call.
  lrlobdscinit2_c(&index, space(), 1 << 20, 5, std::int64_t{1} << 40, 1, 0);
  EXPECT_EQ(index, 0);
}

TEST_F(LobDescriptor, FillsPiecesFromCharacters) {
  struct Case {
    const char* what;
    std::int32_t lob_width, format, largest;
    Bytes source;
    std::int32_t taken;  // source bytes consumed
    Bytes stored;
  } cases[] = {
      {"UTF-16 into a national LOB", 3, 2, 1000, utf16(u"0123456789"), 20, national(U"0123456789")},
      {"UCS-4 into a character LOB", 1, 4, 1000, ucs4(U"AB"), 8, bytes_of("AB")},
      {"8-bit text longer than the area", 1, 1, 8, bytes_of("abcdefghijklmnopqrst"), 8, bytes_of("abcdefgh")},
      {"bytes", 1, 0, 1000, Bytes{0, 255, 7}, 3, Bytes{0, 255, 7}},
      {"national characters as they are", 3, 3, 1000, national(U"\u20ac"), 3, national(U"\u20ac")},
      // An area of 9 bytes takes whole words (12): 4 UTF-16 characters, 12 national bytes.
      {"UTF-16 into a small national area", 3, 2, 9, utf16(u"abcdefghij"), 8, national(U"abcd")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The LOB is longer than every area in the table, so c.largest alone decides the area's size.
    const std::int32_t index = make(1 << 20, c.largest);
    std::int64_t position = 100;
    // The status starts at 9, which no case expects, so a routine that fails to set it is noticed.
    std::int32_t offset = 0, remaining = static_cast<std::int32_t>(c.source.size()), status = 9;
    lrlobdscfromchar1_c(&status, space(), index, &position, c.lob_width, c.source.data(), &offset, &remaining,
                        c.format);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(offset, c.taken);
    EXPECT_EQ(remaining, static_cast<std::int32_t>(c.source.size()) - c.taken);
    // The position counts LOB bytes, not source bytes. In the last case 8 bytes of UTF-16 are
    // taken but 12 national bytes stored, so the position goes from 100 to 112.
    EXPECT_EQ(position, 100 + static_cast<std::int64_t>(c.stored.size()));
    // After a fill the header still names the start of the piece, while the caller's position has
    // already moved past it.
    EXPECT_EQ(word(index, 7), 101);  // the piece's first byte, 1-based
    EXPECT_EQ(word(index, 8), 0);
    EXPECT_EQ(piece(index), c.stored);
  }
}

TEST_F(LobDescriptor, SkippedSourceStillCountsThePiece) {
  const std::int32_t index = make(100);
  std::memset(data(index), 0xAB, 8);
  std::int64_t position = 0;
  std::int32_t offset = 2, remaining = 5, status = 9;
  // With format -1 the source is not read, so a null pointer will do. The offset moves from 2 to 7
  // and the piece counts 5 bytes, yet the data area keeps its old contents.
  lrlobdscfromchar1_c(&status, space(), index, &position, 1, nullptr, &offset, &remaining, -1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(offset, 7);
  EXPECT_EQ(remaining, 0);
  EXPECT_EQ(position, 5);
  EXPECT_EQ(word(index, 9), 5);
  EXPECT_EQ(data(index)[0], 0xAB);
}

// The first two cases fail in the character conversion, the other three because the format and the
// LOB width do not go together. Both kinds must leave the caller's values as they were, so that
// the call can be repeated.
TEST_F(LobDescriptor, FailedFillsLeaveTheCallerAlone) {
  struct Case {
    const char* what;
    std::int32_t lob_width, format;
    Bytes source;
    std::int32_t status;
  } cases[] = {
      {"a character beyond 8 bits", 1, 2, utf16(u"A\u20acB"), -1},
      {"an invalid code point", 3, 4, ucs4(U"\U0000FFFE"), -2},
      {"national characters into a character LOB", 1, 3, national(U"A"), -4},
      {"bytes into a national LOB", 3, 0, Bytes{1, 2, 3}, -4},
      {"an unknown LOB width", 2, 1, bytes_of("AB"), -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int32_t index = make(100);
    const auto size = static_cast<std::int32_t>(c.source.size());
    std::int64_t position = 7;
    std::int32_t offset = 0, remaining = size, status = 9;
    lrlobdscfromchar1_c(&status, space(), index, &position, c.lob_width, c.source.data(), &offset, &remaining,
                        c.format);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(position, 7);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(remaining, size);
    // Initialisation set the count to 0, and a failed fill must not announce a piece. What the
    // data area holds after a failure is not checked.
    EXPECT_EQ(word(index, 9), 0);
  }
}

// Unlike the character fill, which takes as much as fits, the hexadecimal fill takes all of the
// text or nothing: 20 digits make 10 bytes, which an area of 8 refuses with -3.
TEST_F(LobDescriptor, FillsFromHexadecimalText) {
  struct Case {
    const char* what;
    Bytes text;
    std::int32_t width, largest, status;
    Bytes stored;
  } cases[] = {
      {"8-bit digits", bytes_of("0aFF10"), 1, 1000, 0, Bytes{0x0A, 0xFF, 0x10}},
      {"UTF-16 digits", utf16(u"0A1b"), 2, 1000, 0, Bytes{0x0A, 0x1B}},
      {"national digits", national(U"7f"), 3, 1000, 0, Bytes{0x7F}},
      {"a bad digit", bytes_of("0g"), 1, 1000, -1, {}},
      {"an odd number of digits", bytes_of("0a1"), 1, 1000, -2, {}},
      {"more bytes than the area holds", bytes_of("00112233445566778899"), 1, 8, -3, {}},
      {"an unknown width", bytes_of("00"), 0, 1000, -14, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int32_t index = make(100, c.largest);
    std::int64_t position = 10;
    std::int32_t offset = 0, remaining = static_cast<std::int32_t>(c.text.size()), status = 9;
    lrlobdscfromhex1_c(&status, space(), index, &position, c.text.data(), &offset, &remaining, c.width);
    EXPECT_EQ(status, c.status);
    const bool done = c.status == 0;
    EXPECT_EQ(offset, done ? static_cast<std::int32_t>(c.text.size()) : 0);
    EXPECT_EQ(remaining, done ? 0 : static_cast<std::int32_t>(c.text.size()));
    // The failing cases list no stored bytes, so this also checks that the position stays at 10.
    EXPECT_EQ(position, 10 + static_cast<std::int64_t>(c.stored.size()));
    EXPECT_EQ(piece(index), c.stored);
  }
}

// Room and offset count target bytes, the position LOB bytes. HELLO into 6 bytes of UTF-16 writes
// three characters: the room falls by 6, the position rises by 3.
TEST_F(LobDescriptor, DrainsPiecesIntoCharacters) {
  struct Case {
    const char* what;
    std::int32_t lob_width, format;
    Bytes piece;
    std::int32_t room;
    Bytes written;
    std::int32_t consumed;  // LOB bytes the position advances by
  } cases[] = {
      {"8-bit text", 1, 1, bytes_of("HELLO"), 10, bytes_of("HELLO"), 5},
      {"UTF-16 into a short room", 1, 2, bytes_of("HELLO"), 6, utf16(u"HEL"), 3},
      {"national into 8-bit", 3, 1, national(U"H\u00e9"), 10, Bytes{'H', 0xE9}, 6},
      {"national into UCS-4", 3, 4, national(U"\u4e16\u754c"), 100, ucs4(U"\u4e16\u754c"), 6},
      {"character LOB into national", 1, 3, bytes_of("AB"), 100, national(U"AB"), 2},
      {"national as it is", 3, 3, national(U"AB"), 3, national(U"A"), 3},
      {"bytes", 1, 0, Bytes{0, 1, 2}, 100, Bytes{0, 1, 2}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int32_t index = make(1000);
    put_piece(index, c.piece);
    // Two bytes more than the expected output: one in front, skipped by the starting offset of 1,
    // and one behind that must keep its 0xEE.
    Bytes target(c.written.size() + 2, 0xEE);
    std::int64_t position = 20;
    std::int32_t offset = 1, room = c.room, status = 9;
    lrlobdsctochar1_c(&status, &position, c.lob_width, target.data(), &offset, &room, c.format, space(),
                      index);
    ASSERT_EQ(status, 0);
    const auto n = static_cast<std::int32_t>(c.written.size());
    EXPECT_EQ(Bytes(target.begin() + 1, target.begin() + 1 + n), c.written);
    EXPECT_EQ(target.back(), 0xEE);
    EXPECT_EQ(offset, 1 + n);
    EXPECT_EQ(room, c.room - n);
    EXPECT_EQ(position, 20 + c.consumed);
    // A drain leaves the header at the first byte not yet delivered, unlike a fill. With the short
    // room, 3 of 5 bytes are taken, so the position is 23 and word 7 shows 24.
    EXPECT_EQ(word(index, 7), 21 + c.consumed);
  }
}

TEST_F(LobDescriptor, FailedDrainsLeaveTheCallerAlone) {
  struct Case {
    const char* what;
    std::int32_t lob_width, format;
    Bytes piece;
    std::int32_t piece_count;  // header word 9 as the reply left it
    std::int32_t status;
  } cases[] = {
      {"a character beyond 8 bits", 3, 1, national(U"\u0101"), 3, -1},
      {"a national LOB as bytes", 3, 0, national(U"A"), 3, -4},
      {"a piece count beyond the area", 1, 1, bytes_of("A"), 1001, -5},
      {"a negative piece count", 1, 1, bytes_of("A"), -1, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int32_t index = make(1000);
    put_piece(index, c.piece);
    // Replaces the count that put_piece wrote. The area holds 1000 bytes, so 1001 is one too many,
    // and a negative count is refused with the same status.
    space()[index - 1 + 9] = c.piece_count;
    Bytes target(16, 0xEE);
    std::int64_t position = 5;
    std::int32_t offset = 0, room = 16, status = 9;
    lrlobdsctochar1_c(&status, &position, c.lob_width, target.data(), &offset, &room, c.format, space(),
                      index);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(position, 5);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(room, 16);
  }
}

// One LOB byte needs two digits of the given width. A room of 8 in UTF-16 holds 8 / 4 = 2 bytes,
// and in UCS-4 8 / 8 = 1. An odd room of 3 takes one byte and leaves 1 unused.
TEST_F(LobDescriptor, DrainsPiecesAsHexadecimalText) {
  struct Case {
    const char* what;
    std::int32_t width, room;
    Bytes written;
    std::int32_t consumed;
  } cases[] = {
      {"8-bit digits", 1, 100, bytes_of("48454C4C4F"), 5},
      {"UTF-16 digits in a short room", 2, 8, utf16(u"4845"), 2},
      {"national digits", 3, 12, national(U"4845"), 2},
      {"UCS-4 digits", 4, 8, ucs4(U"48"), 1},
      {"an odd room takes whole bytes", 1, 3, bytes_of("48"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int32_t index = make(1000);
    put_piece(index, bytes_of("HELLO"));
    Bytes target(c.written.size() + 1, 0xEE);
    std::int64_t position = 0;
    std::int32_t offset = 0, room = c.room, status = 9;
    lrlobdsctohex1_c(&status, &position, target.data(), &offset, &room, c.width, space(), index);
    ASSERT_EQ(status, 0);
    const auto n = static_cast<std::int32_t>(c.written.size());
    EXPECT_EQ(Bytes(target.begin(), target.begin() + n), c.written);
    EXPECT_EQ(target.back(), 0xEE);
    EXPECT_EQ(offset, n);
    EXPECT_EQ(room, c.room - n);
    EXPECT_EQ(position, c.consumed);
    EXPECT_EQ(word(index, 7), c.consumed + 1);
  }
}

// A transfer in several pieces through a small area arrives whole, in both directions.
TEST_F(LobDescriptor, PiecesRoundTrip) {
  const Bytes source = utf16(u"Gr\u00fc\u00dfe aus der Welt, \u4e16\u754c!");
  // The 9 bytes asked for become 12, which hold four national characters. The 23 characters of the
  // text therefore travel in six pieces, the last with three.
  const std::int32_t index = make(1000, 9);
  Bytes target(source.size(), 0);
  std::int64_t put_position = 0, get_position = 0;
  std::int32_t source_offset = 0, remaining = static_cast<std::int32_t>(source.size());
  std::int32_t target_offset = 0, room = static_cast<std::int32_t>(target.size());
  for (int pieces = 0; remaining > 0; ++pieces) {
    // Ends the test if the fills stop making progress, since the loop otherwise runs until nothing
    // remains.
    ASSERT_LT(pieces, 20);
    std::int32_t status = 9;
    lrlobdscfromchar1_c(&status, space(), index, &put_position, 3, source.data(), &source_offset, &remaining,
                        2);
    ASSERT_EQ(status, 0);
    // The piece must be drained before the next fill, which reuses the same data area. Each
    // direction keeps its own position, and the two agree again after every round.
    lrlobdsctochar1_c(&status, &get_position, 3, target.data(), &target_offset, &room, 2, space(), index);
    ASSERT_EQ(status, 0);
  }
  EXPECT_EQ(target, source);
  EXPECT_EQ(room, 0);
  // Every character of the text is one UTF-16 unit, so 46 source bytes become 23 * 3 = 69 LOB
  // bytes.
  EXPECT_EQ(put_position, static_cast<std::int64_t>(source.size() / 2 * 3));
  EXPECT_EQ(get_position, put_position);
}

}  // namespace
