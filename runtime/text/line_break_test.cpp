// Line breaking: breaks at the last blank of each window, the spare room left untouched,
// words longer than the width, and the capacity limit.
#include "runtime/text/line_break.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct Broken {
  std::string text;
  std::int32_t lines;
};

// Breaks text in a buffer whose spare capacity holds blanks (which must not be taken for
// the text's own) and is followed by guard bytes that must stay untouched.
Broken break_lines(const std::string& text, std::int32_t width, const std::string& separator,
                   std::int32_t spare = 64) {
  const std::int32_t offset = 2;
  std::int32_t length = static_cast<std::int32_t>(text.size());
  std::int32_t capacity = length + spare;
  std::string buffer = "##" + text + std::string(static_cast<std::size_t>(spare), ' ') + "####";
  std::int32_t lines = -1;
  std::int32_t separator_length = static_cast<std::int32_t>(separator.size());
  std::int32_t returned = dgbrl1(buffer.data(), &offset, &length, &capacity, &lines, &width, separator.data(),
                                 &separator_length);
  EXPECT_EQ(returned, lines);
  EXPECT_EQ(buffer.substr(0, 2), "##");
  EXPECT_EQ(buffer.substr(buffer.size() - 4), "####");
  std::size_t end = static_cast<std::size_t>(offset + length);
  EXPECT_EQ(buffer.find_first_not_of(' ', end), buffer.size() - 4) << "spare room changed";
  return {buffer.substr(offset, static_cast<std::size_t>(length)), lines};
}

TEST(LineBreak, BreaksAtTheLastBlankOfEachWindow) {
  struct Case {
    std::string text;
    std::int32_t width;
    std::string separator;
    std::string expected;
    std::int32_t lines;
  } cases[] = {
      {"short text", 79, "\xFF         ", "short text", 1},
      {"", 79, "|", "", 0},
      // The continuation line counts its separator, so "ccc ddd" is broken too; the
      // blank after the text in the spare room is not used for it.
      {"aaa bbb ccc ddd", 8, "|+", "aaa bbb|+ccc|+ddd", 3},
      {"aaa bbb cc dd", 8, "\n", "aaa bbb\ncc dd", 2},
      {"abcdefghij", 4, "\n", "abcd\nefgh\nij", 3},  // no blank: the word is broken at the width
      {"abcdefgh", 8, "\n", "abcdefgh", 1},          // exactly one line without a blank
      {"ab cdefghijk", 4, "\n", "ab\ncdef\nghij\nk", 4},
  };
  for (const auto& c : cases) {
    Broken got = break_lines(c.text, c.width, c.separator);
    EXPECT_EQ(got.text, c.expected) << c.text;
    EXPECT_EQ(got.lines, c.lines) << c.text;
  }
}

TEST(LineBreak, StopsWhenTheSeparatorNoLongerFits) {
  EXPECT_EQ(break_lines("aaa bbb ccc ddd", 8, "|+", 0).lines, 1);
  Broken one = break_lines("aaa bbb ccc ddd", 8, "|+", 1);  // room for one break
  EXPECT_EQ(one.text, "aaa bbb|+ccc ddd");
  EXPECT_EQ(one.lines, 2);
  EXPECT_EQ(break_lines("abcdefghij", 4, "\n", 0).lines, 1);  // insertion needs a whole separator
}

TEST(LineBreak, MessageLinesAreMarkedAndIndented) {
  std::string message =
      "Database or network service not started. Error when connecting to database SALES on "
      "server-one.example.net using TCP to service 1360 while the server was starting up";
  const std::string separator = "\xFF         ";
  Broken got = break_lines(message, 79, separator);
  EXPECT_EQ(got.lines, 3);
  // Each separator stands where a blank was; the first line keeps within the width.
  std::string joined = got.text;
  for (std::size_t at; (at = joined.find(separator)) != std::string::npos;) joined.replace(at, separator.size(), " ");
  EXPECT_EQ(joined, message);
  EXPECT_LE(got.text.find('\xFF'), 79U);
}

}  // namespace
