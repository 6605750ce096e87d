// Text-file layer: byte-order-mark detection and placement, decoding of each encoding
// into lines (terminators, invalid and incomplete characters, characters split by a
// refill, the capacity), encoding with replacements, flush and close, the refused
// arguments, and that nothing is written past the block size given at open.
#include "runtime/files/seqfile_text.h"

#include <fcntl.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/files/seqfile_descriptor.h"
#include "runtime/platform/test_support.h"

namespace {

using tavik::testing::ScopedEnv;
using tavik::testing::TempDir;
using Chars = std::vector<std::int32_t>;

// The header takes 40 bytes, so 104 leaves exactly the 64-byte minimum; one byte less is refused
// at open, as the 103 case in RefusedRequests shows. It is also a whole number of words (26), so
// the guard begins right at the block's end.
constexpr std::int32_t kSmallestBlock = 104;  // a 64-byte buffer: refills come early
constexpr std::int32_t kGuard = 0x5A5A5A5A;
constexpr std::size_t kGuardWords = 8;

// Binary mode keeps the bytes as they are, zeros and carriage returns included. A file that cannot
// be opened gives an empty string rather than an error.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A control block of the given size, followed by guard words that must stay untouched.
class TextBlock {
 public:
  // The fill covers the whole vector, header included, so header words that a test does not set
  // hold 0x5A5A5A5A when the open runs. The division by 4 rounds down, so the size should be a
  // multiple of 4 for the guard to start exactly where the block ends.
  explicit TextBlock(std::int32_t bytes)
      : bytes_(bytes), words_(static_cast<std::size_t>(bytes) / 4 + kGuardWords, kGuard) {}
  std::int32_t* data() { return words_.data(); }
  std::int32_t& operator[](int i) { return words_[static_cast<std::size_t>(i)]; }
  std::int32_t status() const { return words_[tavik::text_status]; }
  // For a 104-byte block this checks words 26 to 33, which catches a write up to 32 bytes past the
  // end. An overrun that happens to store the guard value itself goes unnoticed.
  bool guards_intact() const {
    for (std::size_t i = static_cast<std::size_t>(bytes_) / 4; i < words_.size(); ++i) {
      if (words_[i] != kGuard) return false;
    }
    return true;
  }

 private:
  std::int32_t bytes_;
  std::vector<std::int32_t> words_;
};

// Fills the three header words that are inputs of the open and leaves the others at the guard
// pattern. The caller must check the status before using the block. Returning by value is harmless
// to the open file: a vector keeps its storage when it is moved, so the control block stays at the
// same address.
TextBlock open_text(const std::string& path, std::int32_t mode, std::int32_t encoding,
                    std::int32_t block_bytes = kSmallestBlock) {
  TextBlock b(block_bytes);
  b[tavik::text_status] = mode;
  b[tavik::text_length] = block_bytes;
  b[tavik::text_encoding] = encoding;
  mdrsanu(b.data(), path.c_str());
  return b;
}

// The defaulted equality compares status and characters together, so a wrong result code fails a
// test even when the text is right.
struct Line {
  std::int32_t status;
  Chars chars;
  bool operator==(const Line&) const = default;
};
// Used by googletest to print a mismatch: status in decimal, code points in hexadecimal, so {0,
// {0xE9}} shows as "0: e9". The switch back to decimal matters because the stream keeps its base
// for whatever follows.
std::ostream& operator<<(std::ostream& os, const Line& l) {
  os << l.status << ":";
  for (auto c : l.chars) os << " " << std::hex << c << std::dec;
  return os;
}

// The buffer has one element more than the capacity passed on, holding -7, which no decoded
// character can equal; a store past the capacity overwrites it. With capacity 0 the call still
// gets a valid pointer.
Line read_line(TextBlock& b, std::int32_t capacity = 100) {
  Chars buf(static_cast<std::size_t>(capacity) + 1, -7);
  mdrsaru_c(b.data(), buf.data(), capacity);
  EXPECT_EQ(buf[static_cast<std::size_t>(capacity)], -7) << "stored past the capacity";
  // After an error the length word is not taken as a count, so the line comes back empty and no
  // range is built from a stale value.
  std::int32_t n = b.status() < 0 ? 0 : b[tavik::text_length];
  return {b.status(), Chars(buf.begin(), buf.begin() + n)};
}

// Every line up to and including end of file (at most 20 calls).
std::vector<Line> read_lines(TextBlock& b, std::int32_t capacity = 100) {
  std::vector<Line> lines;
  // The bound stops a reader that never reports end of file. The result then lacks the final
  // end-of-file entry and the comparison in the test fails instead of hanging.
  for (int i = 0; i < 20; ++i) {
    lines.push_back(read_line(b, capacity));
    // Statuses 1 and 100 keep the loop going, since more text may follow them. The stopping entry,
    // an error included, is already stored and so shows up in the comparison.
    if (lines.back().status == tavik::text_end_of_file || lines.back().status < 0) break;
  }
  return lines;
}

// The status word is both request and result, so it must be set again before each write: the
// previous call has replaced it with a count or an error. An empty vector is passed as a null
// pointer with length 0.
std::int32_t write_chars(TextBlock& b, const Chars& chars, bool complete) {
  b[tavik::text_status] = complete ? 0 : 1;
  b[tavik::text_length] = static_cast<std::int32_t>(chars.size());
  mdrsawu(b.data(), chars.empty() ? nullptr : chars.data());
  return b.status();
}

std::int32_t close_text(TextBlock& b) {
  mdrsacu(b.data());
  return b.status();
}

// Meant for bytes below 0x80: where char is signed, a higher byte would turn into a negative code
// point.
Chars ascii(const std::string& s) { return Chars(s.begin(), s.end()); }

constexpr std::int32_t kEof = tavik::text_end_of_file;
constexpr std::int32_t kBad = tavik::text_invalid_char;
constexpr std::int32_t kFffd = 0xFFFD;

class TextFiles : public ::testing::Test {
 protected:
  TempDir dir;
  // Text files opened with encoding 0 follow the locale: keep it fixed.
  ScopedEnv lc_all{"LC_ALL", nullptr};
  ScopedEnv lc_ctype{"LC_CTYPE", nullptr};
  // LC_ALL and LC_CTYPE take precedence over LANG in the POSIX lookup, so this setting counts only
  // while those two do not interfere. The cases that open with encoding 0 and no mark expect 3,
  // UTF-8, because of it.
  ScopedEnv lang{"LANG", "C.UTF-8"};
};

// An invalid character ends the line before it and comes back alone in the next read. It takes the
// bytes examined with it: in C3 41 the 41 is lost, and in UTF-16LE a high surrogate followed by
// 'b' swallows the 'b', so 'c' is the next text. For a valid pair, D83D DE00 gives 0x10000 + 0x3D
// * 0x400 + 0x200 = 0x1F600.
TEST_F(TextFiles, DecodesLinesOfEachEncoding) {
  struct Case {
    const char* what;
    std::string bytes;
    std::int32_t encoding;    // requested
    std::int32_t in_use;      // after the open
    std::vector<Line> lines;  // ending with end of file
  };
  // Byte strings containing zeros carry an explicit length, because a plain literal would be cut
  // at the first zero. Literals are split where a hexadecimal digit follows an escape: "\xBF" and
  // "A" written together would be read as one escape. When adding a case, count the length by
  // hand, final zero bytes included.
  const Case cases[] = {
      {"utf-8 mark taken",
       "\xEF\xBB\xBF"
       "A\n",
       0,
       3,
       {{0, {'A'}}, {kEof, {}}}},
      {"utf-8 own mark skipped",
       "\xEF\xBB\xBF"
       "A\n",
       3,
       3,
       {{0, {'A'}}, {kEof, {}}}},
      {"foreign mark stays in the data",
       "\xEF\xBB\xBF"
       "A",
       5,
       5,
       {{0, {0xEFBB, 0xBF41}}, {kEof, {}}}},
      {"utf-32le before utf-16le", std::string("\xFF\xFE\0\0A\0\0\0", 8), 0, 9, {{0, {'A'}}, {kEof, {}}}},
      {"utf-32le mark is not utf-16le's",
       std::string("\xFF\xFE\0\0A\0", 6),
       6,
       6,
       {{0, {0xFEFF, 0, 'A'}}, {kEof, {}}}},
      {"utf-16 takes either order", std::string("\xFE\xFF\0A", 4), 4, 5, {{0, {'A'}}, {kEof, {}}}},
      {"utf-16 defaults to little-endian", std::string("A\0", 2), 4, 6, {{0, {'A'}}, {kEof, {}}}},
      {"utf-32 takes either order",
       std::string("\0\0\xFE\xFF\0\x01\xF6\0", 8),
       7,
       8,
       {{0, {0x1F600}}, {kEof, {}}}},
      {"utf-32 ignores a utf-16 mark", std::string("\xFE\xFF\0\0", 4), 7, 9, {{kBad, {kFffd}}, {kEof, {}}}},
      {"no mark: the locale", "\xC3\xA9", 0, 3, {{0, {0xE9}}, {kEof, {}}}},
      {"short file", "A", 0, 3, {{0, {'A'}}, {kEof, {}}}},
      {"latin-1 is not searched for a mark", "\xEF\xBB\xBF", 2, 2, {{0, {0xEF, 0xBB, 0xBF}}, {kEof, {}}}},
      {"latin-1 NEL ends a line",
       "a\x85"
       "b",
       2,
       2,
       {{0, {'a'}}, {0, {'b'}}, {kEof, {}}}},
      {"cr lf is one terminator", "a\r\nb", 3, 3, {{0, {'a'}}, {0, {'b'}}, {kEof, {}}}},
      {"cr cr is two", "a\r\rb", 3, 3, {{0, {'a'}}, {0, {}}, {0, {'b'}}, {kEof, {}}}},
      {"lf lf is two", "a\n\nb", 3, 3, {{0, {'a'}}, {0, {}}, {0, {'b'}}, {kEof, {}}}},
      {"other terminators",
       "a\fb\xE2\x80\xA8"
       "c\xE2\x80\xA9",
       3,
       3,
       {{0, {'a'}}, {0, {'b'}}, {0, {'c'}}, {kEof, {}}}},
      {"broken sequence consumes its byte", "\xC3\x41", 3, 3, {{kBad, {kFffd}}, {kEof, {}}}},
      {"invalid byte ends the line",
       "\x41\xC3\xA9\xFF\x42",
       3,
       3,
       {{0, {'A', 0xE9}}, {kBad, {kFffd}}, {0, {'B'}}, {kEof, {}}}},
      {"incomplete at the end", "A\xE2\x82", 3, 3, {{0, {'A'}}, {kBad, {kFffd}}, {kEof, {}}}},
      {"only an incomplete character", "\xF0\x9F", 3, 3, {{kBad, {kFffd}}, {kEof, {}}}},
      {"utf-8 four bytes", "\xF0\x9F\x98\x80", 3, 3, {{0, {0x1F600}}, {kEof, {}}}},
      {"utf-8 above U+10FFFF", "\xF4\x90\x80\x80", 3, 3, {{kBad, {kFffd}}, {kEof, {}}}},
      {"utf-8 surrogate", "\xED\xA0\x80", 3, 3, {{kBad, {kFffd}}, {kEof, {}}}},
      {"utf-8 noncharacter", "\xEF\xB7\x90", 3, 3, {{kBad, {kFffd}}, {kEof, {}}}},
      {"utf-16be pair", std::string("\xD8\x3D\xDE\x00\0\n", 6), 5, 5, {{0, {0x1F600}}, {kEof, {}}}},
      {"utf-16le lone low",
       std::string("\x00\xDC"
                   "b\0",
                   4),
       6,
       6,
       {{kBad, {kFffd}}, {0, {'b'}}, {kEof, {}}}},
      {"utf-16le high without low",
       std::string("a\0\x3D\xD8"
                   "b\0c\0",
                   8),
       6,
       6,
       {{0, {'a'}}, {kBad, {kFffd}}, {0, {'c'}}, {kEof, {}}}},
      {"utf-16le high at the end",
       std::string("a\0\x3D\xD8", 4),
       6,
       6,
       {{0, {'a'}}, {kBad, {kFffd}}, {kEof, {}}}},
      {"utf-16le odd byte at the end",
       std::string("a\0b", 3),
       6,
       6,
       {{0, {'a'}}, {kBad, {kFffd}}, {kEof, {}}}},
      {"utf-16le U+FFFE", std::string("\xFE\xFF", 2), 6, 6, {{kBad, {kFffd}}, {kEof, {}}}},
      {"utf-32be above U+10FFFF",
       std::string("\0\x11\0\0\0\0\0a", 8),
       8,
       8,
       {{kBad, {kFffd}}, {0, {'a'}}, {kEof, {}}}},
      {"empty file", "", 0, 3, {{kEof, {}}}},
  };
  for (const Case& c : cases) {
    std::string path = dir.write_file("in", c.bytes);
    TextBlock b = open_text(path, 1, c.encoding);
    // Fatal on purpose: the reads below need an open file.
    ASSERT_EQ(b.status(), 0) << c.what;
    EXPECT_EQ(b[tavik::text_encoding], c.in_use) << c.what;
    EXPECT_EQ(read_lines(b), c.lines) << c.what;
    EXPECT_EQ(read_line(b).status, kEof) << c.what;  // and it stays there
    EXPECT_EQ(close_text(b), 0);
    // Checked after the close, so it covers the open, all reads and the close of this case.
    EXPECT_TRUE(b.guards_intact()) << c.what;
  }
}

TEST_F(TextFiles, CapacityAndRefills) {
  // A two-byte character split by the refill of the 64-byte buffer, and long lines.
  std::string first(63, 'a');
  // The 63 letters and C3 fill the 64-byte buffer exactly, so A9 arrives only with the next refill
  // and the decoder has to carry the first byte over.
  std::string path = dir.write_file("in", first + "\xC3\xA9\n" + std::string(150, 'b') + "\nxyz");
  TextBlock b = open_text(path, 1, 3);
  Chars expected = ascii(first);
  expected.push_back(0xE9);
  EXPECT_EQ(read_line(b), (Line{0, expected}));
  EXPECT_EQ(read_line(b, 100), (Line{1, ascii(std::string(100, 'b'))}));
  // Status 1 although all 150 letters are now delivered: the terminator has not been read when the
  // capacity is met. The next call finds just that terminator and returns an empty line with
  // status 0.
  EXPECT_EQ(read_line(b, 50), (Line{1, ascii(std::string(50, 'b'))}));
  EXPECT_EQ(read_line(b, 50), (Line{0, {}}));  // the capacity was met exactly
  // Capacity 0 consumes nothing, so 'x' is still there for the next call.
  EXPECT_EQ(read_line(b, 0), (Line{1, {}}));
  EXPECT_EQ(read_line(b, 2), (Line{1, {'x', 'y'}}));
  EXPECT_EQ(read_line(b, 2), (Line{0, {'z'}}));
  // The line feed after 'z' was taken with that line, and a terminator at the end of the file does
  // not open another, empty line.
  EXPECT_EQ(read_line(b, 2), (Line{kEof, {}}));
  close_text(b);
  EXPECT_TRUE(b.guards_intact());

  // A pending invalid character waits for a call with room for it.
  path = dir.write_file("in",
                        "A\xFF"
                        "B");
  // The assignment overwrites the old control block together with its descriptor, so the first
  // file had to be closed and its guards checked before this point.
  b = open_text(path, 1, 3);
  EXPECT_EQ(read_line(b), (Line{0, {'A'}}));
  EXPECT_EQ(read_line(b, 0), (Line{1, {}}));
  EXPECT_EQ(read_line(b, 1), (Line{kBad, {kFffd}}));
  EXPECT_EQ(read_line(b), (Line{0, {'B'}}));
  close_text(b);
}

// Replacements are counted per character that cannot be represented: in Latin-1, 0x20AC becomes BF
// and counts 1, while U+FFFD also becomes BF but counts 0. In the UTF forms an invalid code point
// is written as U+FFFD, EF BF BD in UTF-8.
TEST_F(TextFiles, EncodesLinesWithMarksAndReplacements) {
  struct Case {
    const char* what;
    std::int32_t encoding;
    Chars chars;
    bool complete;
    // Expected status of the write, which on success is the number of replaced characters.
    std::int32_t replaced;
    std::string bytes;  // the file after the close
  };
  const Case cases[] = {
      {"latin-1 replacement", 2, {0xE9, 0x20AC}, true, 1, "\xE9\xBF\n"},
      {"latin-1 part of a line", 2, {'a'}, false, 0, "a\n"},
      {"latin-1 ignores the mark request", 102, {'a'}, true, 0, "a\n"},
      {"latin-1 U+FFFD is not counted", 2, {0xFFFD}, true, 0, "\xBF\n"},
      {"utf-16be with mark", 105, {0xE9, 0x20AC}, true, 0, std::string("\xFE\xFF\0\xE9\x20\xAC\0\n", 8)},
      {"utf-16le pair", 6, {0x1F600}, true, 0, std::string("\x3D\xD8\x00\xDE\n\0", 6)},
      {"utf-16 becomes little-endian",
       104,
       {'a'},
       true,
       0,
       std::string("\xFF\xFE"
                   "a\0\n\0",
                   6)},
      {"utf-32be with mark", 108, {0x1F600}, true, 0, std::string("\0\0\xFE\xFF\0\x01\xF6\0\0\0\0\n", 12)},
      {"utf-32 becomes little-endian", 7, {'a'}, false, 0, std::string("a\0\0\0\n\0\0\0", 8)},
      {"utf-8 with mark",
       103,
       {'a', 0xE9, 0x20AC, 0x1F600},
       true,
       0,
       "\xEF\xBB\xBF"
       "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n"},
      {"utf-8 by the locale", 0, {0xE9}, true, 0, "\xC3\xA9\n"},
      {"invalid code points",
       3,
       {-1, 0x110000, 0xD800, 0xFDD0, 0xFFFE, 0xFFFF},
       true,
       6,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\n"},
      {"nothing written: one terminator", 106, {}, false, 0, std::string("\xFF\xFE\n\0", 4)},
      {"empty complete line", 3, {}, true, 0, "\n"},
  };
  for (const Case& c : cases) {
    std::string path = dir / "out";
    TextBlock b = open_text(path, 2, c.encoding);
    ASSERT_EQ(b.status(), 0) << c.what;
    // One case skips the write altogether, so its file shows what open and close produce by
    // themselves: the mark FF FE and one terminator 0A 00.
    if (!c.chars.empty() || c.complete) {
      EXPECT_EQ(write_chars(b, c.chars, c.complete), c.replaced) << c.what;
    }
    // The close has to come before the file is compared, as short output may still sit in the
    // buffer and an incomplete line gets its terminator here.
    EXPECT_EQ(close_text(b), 0) << c.what;
    EXPECT_EQ(contents(path), c.bytes) << c.what;
    EXPECT_TRUE(b.guards_intact()) << c.what;
  }
}

// Each line takes 500 * 2 bytes, 4 for the surrogate pair and 2 for the terminator, 1006 in all,
// so a single write has to empty the 64-byte buffer many times.
TEST_F(TextFiles, LongWritesFlushAndStayInTheBlock) {
  std::string path = dir / "out";
  TextBlock b = open_text(path, 2, 5);
  Chars line(500, 0x20AC);
  line.push_back(0x1F600);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(write_chars(b, line, true), 0);
  // The flush acts on status 1 and refuses 0, which is what the last successful write left there.
  b[tavik::text_status] = 1;
  mdrsatu(b.data());
  EXPECT_EQ(b.status(), 0);
  EXPECT_EQ(b[tavik::text_buffer_pos], 0);
  EXPECT_EQ(close_text(b), 0);
  EXPECT_TRUE(b.guards_intact());

  b = open_text(path, 1, 5);
  // The capacity exceeds the 501 code points of a line, so each line arrives in one call with
  // status 0.
  std::vector<Line> lines = read_lines(b, 1000);
  EXPECT_EQ(lines, (std::vector<Line>{{0, line}, {0, line}, {0, line}, {kEof, {}}}));
  close_text(b);
}

TEST_F(TextFiles, FailedWritesKeepTheBytes) {
  // On Linux this device opens normally but fails each write with "no space left", which separates
  // buffering from the actual output.
  TextBlock b = open_text("/dev/full", 2, 3);
  ASSERT_EQ(b.status(), 0);
  // Succeeds because the 4 bytes, terminator included, fit in the buffer and nothing has to reach
  // the device yet.
  EXPECT_EQ(write_chars(b, ascii("abc"), true), 0);
  b[tavik::text_status] = 1;
  mdrsatu(b.data());
  EXPECT_EQ(b.status(), tavik::file_disk_full);
  EXPECT_EQ(b[tavik::text_buffer_pos], 4);  // "abc\n" still buffered
  // A line that fills the buffer needs a flush, which fails the same way.
  EXPECT_EQ(write_chars(b, ascii(std::string(100, 'x')), true), tavik::file_disk_full);
  // The close reports the failed write and still closes.
  EXPECT_EQ(close_text(b), tavik::file_disk_full);
  // Open modes run from 1 to 6, so a zero flags word means that no file is open, despite the
  // failed output.
  EXPECT_EQ(b[tavik::text_flags], 0);
  EXPECT_TRUE(b.guards_intact());
}

TEST_F(TextFiles, RefusedRequests) {
  std::string file = dir.write_file("f", "x\n");
  struct Case {
    const char* what;
    std::int32_t mode;
    std::int32_t encoding;
    std::int32_t block;
    std::int32_t status;
  };
  // The first case leaves 103 - 40 = 63 bytes of buffer, one too few. Encoding 203 has valid
  // units, 3, but its hundreds may only be 0 or 1.
  const Case cases[] = {
      {"buffer below 64 bytes", 1, 0, 103, tavik::file_no_memory},
      {"encoding 1", 1, 1, 104, tavik::file_illegal_argument},
      {"encoding 10", 1, 10, 104, tavik::file_illegal_argument},
      {"hundreds 2", 1, 203, 104, tavik::file_illegal_argument},
      {"negative encoding", 1, -3, 104, tavik::file_illegal_argument},
      {"mode 7", 7, 0, 104, tavik::file_illegal_argument},
      {"mode 0", 0, 0, 104, tavik::file_illegal_argument},
      {"missing file", 1, 0, 104, tavik::file_illegal_name},
  };
  for (const Case& c : cases) {
    // The comparison goes through std::string because comparing two char pointers would compare
    // addresses, not text.
    TextBlock b = open_text(c.what == std::string("missing file") ? dir / "missing" : file, c.mode,
                            c.encoding, c.block);
    EXPECT_EQ(b.status(), c.status) << c.what;
  }

  // Reading an output file, writing an input file, bad status words.
  TextBlock out = open_text(dir / "out", 2, 3);
  EXPECT_EQ(read_line(out).status, tavik::file_read_not_allowed);
  // On entry to a write the status word may be 0 or 1; 2 is refused.
  out[tavik::text_status] = 2;
  mdrsawu(out.data(), nullptr);
  EXPECT_EQ(out.status(), tavik::file_illegal_argument);
  out[tavik::text_status] = 0;
  mdrsatu(out.data());
  EXPECT_EQ(out.status(), tavik::file_illegal_argument);
  // A damaged header is refused rather than followed outside the block.
  out[tavik::text_buffer_pos] = 5000;
  EXPECT_EQ(write_chars(out, ascii("a"), true), tavik::file_illegal_argument);
  // Puts back a position inside the buffer, with nothing waiting, so that the close below can
  // succeed.
  out[tavik::text_buffer_pos] = 0;
  EXPECT_EQ(close_text(out), 0);
  // After the close the same block is refused by a write and by a second close, so the descriptor
  // is not closed twice.
  EXPECT_EQ(write_chars(out, ascii("a"), true), tavik::file_not_open);
  EXPECT_EQ(close_text(out), tavik::file_not_open);

  TextBlock in = open_text(file, 1, 3);
  EXPECT_EQ(write_chars(in, ascii("a"), true), tavik::file_write_not_allowed);
  in[tavik::text_status] = 1;
  mdrsatu(in.data());
  EXPECT_EQ(in.status(), tavik::file_write_not_allowed);
  close_text(in);

  // A read error while looking for a mark closes the file and reports it.
  TextBlock d = open_text(dir.path(), 1, 0);
  EXPECT_EQ(d.status(), tavik::file_protection);
  EXPECT_EQ(d[tavik::text_flags], 0);
}

TEST_F(TextFiles, StandardStreamsStayOpen) {
  TextBlock b = open_text("", 6, 3);  // standard error
  ASSERT_EQ(b.status(), 0);
  EXPECT_EQ(b[tavik::text_descriptor], 2);
  EXPECT_EQ(write_chars(b, {}, false), 0);  // nothing, and the line stays incomplete
  EXPECT_EQ(close_text(b), 0);              // writes one line terminator to standard error
  // F_GETFD returns -1 for a closed descriptor, so any other result shows that standard error
  // survived the close.
  EXPECT_NE(fcntl(2, F_GETFD), -1);
}

}  // namespace
