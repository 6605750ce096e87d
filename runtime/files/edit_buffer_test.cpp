// Edit buffer: line insertion and removal at the capacity limit, reading (long lines, the
// last line without line feed, a full buffer, open failures), writing (trailing blanks,
// open and write failures), argument fields and the keyword compare.
#include "runtime/files/edit_buffer.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/files/test_contents.h"
#include "runtime/platform/test_support.h"

namespace {

using tavik::testing::TempDir;
using tavik::testing::file_contents;

// An edit buffer of `slots` line slots in an area that starts at an odd address, as a
// caller's byte array may.
class EditBuffer : public ::testing::Test {
 protected:
  // May be called again within a test: the area is refilled with 0xAA and initialised anew, so
  // earlier lines are gone and references from header() or line() must not be kept. Because
  // eb_min_area includes the worst alignment loss, the capacity comes out as exactly `slots`.
  void make(std::int32_t slots) {
    size_ = tavik::eb_min_area + slots * static_cast<std::int32_t>(sizeof(tavik::EbLine));
    storage_.assign(static_cast<std::size_t>(size_) + 2, 0xAA);  // a guard byte on each side
    eb_init(area(), size_);
  }
  // Skips the front guard byte. The vector's memory is aligned, so this address is odd and
  // eb_header moves up by 3 bytes; the last slot then ends right before the back guard byte.
  void* area() { return storage_.data() + 1; }
  tavik::EbHeader& header() { return tavik::eb_header(area()); }
  std::string message() { return header().message; }
  std::int32_t count() { return header().count; }
  // The span is not range-checked, so n must be below count().
  tavik::EbLine& line(std::size_t n) { return tavik::eb_lines(header())[n]; }
  std::string text(std::size_t n) {
    const auto* t = reinterpret_cast<const char*>(line(n).text);
    std::string s(t, tavik::eb_line_width);
    // For an all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
    // empty.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  std::vector<std::string> texts() {
    std::vector<std::string> all;
    for (std::size_t n = 0; n < static_cast<std::size_t>(count()); ++n) all.push_back(text(n));
    return all;
  }
  // Goes through eb_getarg, which clears the message as well; check message() before calling this.
  std::string argument(std::int32_t n, std::int32_t k) {
    eb_getarg(area(), n, k);
    return header().argument;
  }
  void SetUp() override { make(8); }
  void TearDown() override {
    // Nothing may be written outside the area.
    EXPECT_EQ(storage_.front(), 0xAA);
    EXPECT_EQ(storage_.back(), 0xAA);
  }

  TempDir dir_;
  // Bytes given to eb_init, without the two guard bytes.
  std::int32_t size_ = 0;
  std::vector<std::uint8_t> storage_;
};

TEST_F(EditBuffer, InitFitsWholeSlotsAfterTheHeader) {
  // With 1276 header bytes and 1088 per line, size_ is 1279 + 8 * 1088 = 9983; less 3 bytes of
  // alignment and the header, 8704 remain, exactly 8 slots.
  EXPECT_EQ(header().capacity, 8);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(message(), "");
  // Exactly eb_min_area bytes, the smallest size that eb_init accepts.
  make(0);
  EXPECT_EQ(header().capacity, 0);
}

TEST_F(EditBuffer, AddAndDeleteKeepLineOrderAndStopAtCapacity) {
  make(3);
  eb_addline(area(), 0, "b");
  // Inserting at 0 pushes "b" to slot 1, whole slot included, so the state and arguments checked
  // below have been moved once.
  eb_addline(area(), 0, "a");
  eb_addline(area(), 2, "c");
  EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(line(1).state, 0);
  EXPECT_EQ(line(1).args[6].start, tavik::eb_absent);

  eb_addline(area(), 3, "d");
  EXPECT_EQ(message(), "No space left in editor buffer");
  EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b", "c"}));

  eb_delline(area(), 3);
  eb_delline(area(), -1);
  EXPECT_EQ(count(), 3);
  eb_delline(area(), 1);
  EXPECT_EQ(texts(), (std::vector<std::string>{"a", "c"}));
  // eb_delline leaves the message alone, so the text from the refused add is still there until
  // this call.
  eb_addline(area(), 1, "b");
  EXPECT_EQ(message(), "") << "a successful add clears the message";
  EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b", "c"}));

  // A text longer than a line is cut at 1000 bytes.
  eb_delline(area(), 2);
  eb_addline(area(), 2, std::string(1500, 'x').c_str());
  EXPECT_EQ(text(2), std::string(1000, 'x'));
}

TEST_F(EditBuffer, ReadKeepsLongLinesCutAndTheLastLineWithoutLineFeed) {
  std::string file = dir_.write_file("cfg", "one\n" + std::string(1200, 'L') + "\n\nlast");
  eb_readfile(area(), file.c_str(), 1);
  EXPECT_EQ(message(), "");
  // The 200 bytes cut from the long line do not turn up as a line of their own, and the empty line
  // is kept.
  EXPECT_EQ(texts(), (std::vector<std::string>{"one", std::string(1000, 'L'), "", "last"}));
}

TEST_F(EditBuffer, ReadIntoAFullBufferStopsWithTheMessage) {
  make(2);
  std::string file = dir_.write_file("cfg", "a\nb\nc\n");
  eb_readfile(area(), file.c_str(), 1);
  EXPECT_EQ(message(), "No space left in editor buffer");
  EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b"}));
  // The channel was closed: all of them are still free for later opens.
  for (int i = 0; i < 30; ++i) eb_readfile(area(), file.c_str(), 1);
  eb_delline(area(), 1);
  eb_readfile(area(), file.c_str(), 1);
  EXPECT_EQ(texts(), (std::vector<std::string>{"a", "a"}));
}

TEST_F(EditBuffer, OpenFailuresAreReportedOnlyWhenAsked) {
  std::string missing = dir_ / "cfg";
  eb_readfile(area(), missing.c_str(), 0);
  EXPECT_EQ(message(), "");
  EXPECT_EQ(count(), 0);

  eb_readfile(area(), missing.c_str(), 1);
  // Code -2 selects entry 1 of the open error texts.
  EXPECT_EQ(message(), "Open failed: " + missing + ", code -2 - file not found");

  // A name longer than the message field is cut, never written past it.
  std::string long_name = dir_.path() + "/" + std::string(200, 'n') + "/" + std::string(200, 'n');
  eb_readfile(area(), long_name.c_str(), 1);
  // 255 characters plus the terminating zero; the cut also takes the code and the error text at
  // the end.
  EXPECT_EQ(message().size(), static_cast<std::size_t>(tavik::eb_message_size - 1));
  EXPECT_EQ(message().rfind("Open failed: ", 0), 0u);

  // eb_writefile has no report flag; its open failures always set the message.
  eb_writefile(area(), (dir_ / "no/such/dir").c_str());
  EXPECT_EQ(message(), "Open failed: " + (dir_ / "no/such/dir") + ", code -2 - file not found");
}

TEST_F(EditBuffer, WriteDropsTrailingBlanksAndReportsAFullDisk) {
  eb_addline(area(), 0, ("0123456789" + std::string(990, ' ')).c_str());
  eb_addline(area(), 1, "   ");
  eb_addline(area(), 2, "  x");
  // The old 29 bytes exceed the 16 written below, so leftovers would show if the file were not
  // truncated.
  std::string file = dir_.write_file("out", "old contents that are longer\n");
  eb_writefile(area(), file.c_str());
  EXPECT_EQ(message(), "");
  EXPECT_EQ(file_contents(file), "0123456789\n\n  x\n");

  // On Linux this device can be opened but fails each write for lack of space, which gets past the
  // open and into the write error path.
  std::ofstream probe("/dev/full");
  if (!probe) GTEST_SKIP() << "no writable /dev/full";
  eb_writefile(area(), "/dev/full");
  EXPECT_EQ(message(), "Error -6 writing file /dev/full - no disk space");
}

TEST_F(EditBuffer, SetArgumentResizesItsFieldAndShiftsTheRest) {
  struct Case {
    const char* what;
    std::int32_t start, length, width;  // argument 0
    std::string value;
    std::string expected_text;
    std::int32_t expected_length;
    std::int32_t expected_next_start;  // argument 1, which starts at 19 (length 4)
  };
  const std::string tail = "NEXT";
  // First case: the field grows from 18 to 25, so everything from column 18 on moves by 7 and
  // argument 1 goes from 19 to 26. Second: the width keeps the field at 18, so nothing moves.
  // Third: 18 shrinks to 3, and 19 - 15 = 4. Fourth: 14 shrinks to 1, and 19 - 13 = 6.
  const Case cases[] = {
      {"wider than the field", 0, 18, 18, std::string(25, 'n'), std::string(25, 'n') + " NEXT", 25, 26},
      {"shorter than the width", 0, 18, 18, "ab", "ab" + std::string(17, ' ') + "NEXT", 18, 19},
      {"narrower than before", 0, 18, 0, "abc", "abc NEXT", 3, 4},
      {"field in the middle", 5, 14, 0, "x", "     xNEXT", 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make(1);
    eb_addline(area(), 0, (std::string(19, ' ') + tail).c_str());
    // A new line has only absent arguments, so the descriptors are set by hand, as the layers
    // above the buffer do.
    line(0).args[0] = {c.start, c.length, c.width};
    line(0).args[1] = {19, 4, 4};
    line(0).args[2] = {0, 0, 0};  // does not start after argument 0: never moves
    eb_setarg(area(), 0, 0, c.value.c_str());
    EXPECT_EQ(text(0), c.expected_text);
    EXPECT_EQ(line(0).args[0].length, c.expected_length);
    EXPECT_EQ(line(0).args[1].start, c.expected_next_start);
    // Reads through the shifted descriptor, which shows that text and start column moved together.
    EXPECT_EQ(argument(0, 1), "NEXT");
    EXPECT_EQ(line(0).args[2].start, 0);
  }
}

TEST_F(EditBuffer, SetArgumentNeverWritesPastTheLine) {
  make(1);
  std::string start = "F" + std::string(980, ' ') + "ENDTEXT89012345678X";  // 1000 bytes
  eb_addline(area(), 0, start.c_str());
  line(0).args[0] = {0, 1, 0};
  line(0).args[1] = {990, 10, 10};
  // The field grows from 1 to 15, a shift of 14: "ENDTEXT..." moves from column 981 to 995,
  // leaving room for 5 of its bytes.
  eb_setarg(area(), 0, 0, std::string(15, 'w').c_str());
  EXPECT_EQ(text(0), std::string(15, 'w') + std::string(980, ' ') + "ENDTE") << "bytes past 1000 are lost";
  EXPECT_EQ(line(0).args[1].start, 1000) << "990 + 14, capped at the line's end";
  EXPECT_EQ(line(0).args[1].length, 0);

  // A value longer than the room left is cut at the end of the line.
  line(0).args[2] = {995, 0, 0};
  // The room is 1000 - 995 = 5 bytes, which limits both the field and the copy.
  eb_setarg(area(), 0, 2, std::string(50, 'z').c_str());
  EXPECT_EQ(line(0).args[2].length, 5);
  EXPECT_EQ(text(0).substr(995), "zzzzz");
}

TEST_F(EditBuffer, MissingLinesAndArgumentsAreLeftAlone) {
  eb_addline(area(), 0, "text  here");
  line(0).args[0] = {0, 6, 0};
  EXPECT_EQ(argument(0, 0), "text") << "trailing blanks removed";
  // In order: an absent argument, a line equal to the count, a negative line, and an argument
  // number one past the last.
  for (auto [n, k] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 7}}) {
    eb_setarg(area(), n, k, "zzz");
    EXPECT_EQ(argument(n, k), "");
  }
  EXPECT_EQ(text(0), "text  here");
}

TEST(EditBufferCompare, KeywordCompare) {
  struct Case {
    std::string field;
    const char* keyword;
    std::int32_t exact;
    std::int32_t expected;
  };
  // The byte 0xE9 is -23 as a signed value and 233 as an unsigned one, so it sorts below 'A' (65)
  // without case and above it in the exact compare.
  const Case cases[] = {
      {"Tables      ", "TABLES", 0, 0},
      {"Tables      ", "TABLES", 1, 1},
      {"TABLES      ", "TABLES", 1, 0},
      {"TABLE", "TABLES", 0, -1},   // the field ends first
      {"TABLE", "TABLES", 1, -1},
      {"TABLES2", "TABLES", 0, 1},  // more after the keyword
      {"TABLES   2", "TABLES", 1, 1},
      {"ABC", "abd", 0, -1},
      {"\xe9", "A", 0, -1},         // upper-cased bytes compare signed ...
      {"\xe9", "A", 1, 1},          // ... exact bytes unsigned
      {"", "", 0, 0},
  };
  for (const Case& c : cases) {
    // The length is passed separately, so the field's padding blanks count as part of it and no
    // terminating zero is needed.
    EXPECT_EQ(eb_spccmp(c.field.data(), static_cast<std::int32_t>(c.field.size()), c.keyword, c.exact), c.expected)
        << "'" << c.field << "' " << c.keyword << " exact " << c.exact;
  }
}

}  // namespace
