// Parameter files: the canonical layout of the lines read, string and integer lookups with
// defaults, added parameters and range messages, and the rewrite of the file (parameters
// never asked for dropped, comments and the last line without line feed kept).
#include "runtime/files/param_file.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/files/edit_buffer.h"
#include "runtime/files/test_contents.h"
#include "runtime/platform/test_support.h"

namespace {

using tavik::testing::TempDir;
using tavik::testing::file_contents;

// A parameter line in the canonical columns (name 0, value 19, comment 39).
std::string canonical(const std::string& name, const std::string& value, const std::string& comment) {
  // Pads without ever cutting: the name fills 18 columns, the blank that follows is column 18, and
  // the value starts at 19. A name over 18 characters pushes the value right, and a value over 20
  // pushes the comment past 39.
  std::string line = name;
  line.resize(std::max<std::size_t>(line.size(), 18), ' ');
  line += ' ' + value;
  line.resize(std::max<std::size_t>(line.size(), 39), ' ');
  line += comment;
  // Trailing blanks go because lines() trims them too. A string of blanks only gives npos, and
  // npos + 1 wraps to 0, so the result is empty.
  return line.substr(0, line.find_last_not_of(' ') + 1);
}

// Each test gets its own directory and buffer. dir_ must stay declared before file_, whose
// initialiser uses it.
class ParamFile : public ::testing::Test {
 protected:
  // Opens the file holding `text` (no file when null) in a buffer of `slots` lines.
  void open(const char* text, std::int32_t slots = 20, std::int32_t report = 1) {
    // With null text, a file left by an earlier open() or param_write in the same test stays and
    // is read again; this is how a rewritten file is checked.
    if (text != nullptr) dir_.write_file("defs", text);
    std::int32_t size = tavik::eb_min_area + slots * static_cast<std::int32_t>(sizeof(tavik::EbLine));
    // Zeroing the area drops the previous lines and messages. References from header() do not
    // outlive this call, as the vector may reallocate.
    area_.assign(static_cast<std::size_t>(size), 0);
    param_open(area_.data(), size, "ignored", file_.c_str(), report);
  }
  tavik::EbHeader& header() { return tavik::eb_header(area_.data()); }
  std::string message() { return header().message; }
  std::vector<std::string> lines() {
    std::vector<std::string> all;
    for (const tavik::EbLine& l : tavik::eb_lines(header())) {
      std::string s(reinterpret_cast<const char*>(l.text), tavik::eb_line_width);
      // Trims blanks but not tabs, so the line " \t " reads back as " \t".
      all.push_back(s.substr(0, s.find_last_not_of(' ') + 1));
    }
    return all;
  }
  std::int32_t state(std::size_t n) { return tavik::eb_lines(header())[n].state; }
  // Copies the text into a string, since the pointer param_str returns is valid only until the
  // next call on the buffer.
  std::string str(const char* name, const char* def = "dflt", const char* comment = "note") {
    return param_str(area_.data(), name, def, comment);
  }

  TempDir dir_;
  std::string file_ = dir_ / "defs";
  std::vector<std::uint8_t> area_;
};

TEST_F(ParamFile, LinesAreReadIntoTheCanonicalColumns) {
  struct Case {
    const char* line;
    std::string expected;
    std::int32_t state;
  };
  // The 24-character name exceeds its field by 6, so its value starts at column 25 and its comment
  // at 45. The 23-character value ends at column 41 and the comment follows at 42 with no blank
  // between. Lines with nothing before the comment mark, or only blanks and tabs, stay untouched
  // in state 0.
  const Case cases[] = {
      {"TABLES 5000 # my note", canonical("TABLES", "5000", "# my note"), 1},
      {" \tUsers\t 10  20 \t! two words  ", canonical("Users", "10  20", "! two words"), 1},
      {"DumpPath --", canonical("DumpPath", "", "--"), 1},
      {"Oper", "Oper", 1},
      {"AVeryLongParameterName25 1 #c", "AVeryLongParameterName25 1" + std::string(18, ' ') + " #c", 1},
      {"Value 12345678901234567890#c", canonical("Value", "12345678901234567890", "#c"), 1},
      {"Value 12345678901234567890123 #c", canonical("Value", "12345678901234567890123", "") + "#c", 1},
      {"# TABLES 5000", "# TABLES 5000", 0},
      {"  -- indented comment", "  -- indented comment", 0},
      {" \t ", " \t", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    open((std::string(c.line) + "\n").c_str());
    // Stops the test here, since lines()[0] below needs a line to exist.
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0], c.expected);
    EXPECT_EQ(state(0), c.state);
  }
  // The value field ends at column 39, so a value of 20 characters meets the comment.
  open("Value 12345678901234567890#c\n");
  EXPECT_EQ(lines()[0].substr(19), "12345678901234567890#c");
}

TEST_F(ParamFile, StringLookupIgnoresCaseAndSuppliesDefaults) {
  open("# header\nTABLES 5000 # my note\nOper\nUnused 1\n");
  EXPECT_EQ(str("tables"), "5000");
  EXPECT_EQ(state(1), 2);
  EXPECT_EQ(str("Oper", "root"), "root") << "an empty value takes the default";
  EXPECT_EQ(lines()[2], canonical("Oper", "root", ""));
  // Filling an empty value with its default alters the line but does not mark the buffer changed,
  // so this alone would not make param_write rewrite the file.
  EXPECT_EQ(header().changed, 0);
  EXPECT_EQ(state(3), 1);

  EXPECT_EQ(str("$Debug", "d"), "d");
  EXPECT_EQ(lines().size(), 4u) << "names beginning with $ are never added";
  EXPECT_EQ(str("DumpPath", ".", "Path for dump directory"), ".");
  EXPECT_EQ(lines().back(), canonical("DumpPath", ".", "# Path for dump directory"));
  EXPECT_EQ(state(4), 2);
  EXPECT_EQ(header().changed, 1);
  // The stored "." wins over the new default "other", because the line added above is now found.
  EXPECT_EQ(str("dumppath", "other"), ".") << "found once added";
}

TEST_F(ParamFile, IntegerLimitsAndMessages) {
  struct Case {
    const char* value;
    std::int32_t minimum, maximum;
    std::int32_t expected;
    std::string message;
  };
  // The message depends on which limits are given, not on which one failed, so "abc" with both
  // limits gets the range text. Zero is a real limit; only negative ones are ignored. Text that is
  // not numeric yields INT32_MIN, and a number too large yields 2147483647 with the numeric
  // complaint.
  const Case cases[] = {
      {"5000", 500, 1000000, 5000, ""},
      {"100", 500, 1000000, 100, "Parameter TABLES, value 100. Valid range is 500 to 1000000."},
      {"2000000", 500, 1000000, 2000000, "Parameter TABLES, value 2000000. Valid range is 500 to 1000000."},
      {"abc", 500, 1000000, INT32_MIN, "Parameter TABLES, value abc. Valid range is 500 to 1000000."},
      {"-7", -1, -1, -7, ""},
      {"abc", -1, -1, INT32_MIN, "Parameter TABLES, value abc. A numeric value was expected."},
      {"99999999999", -1, -1, 2147483647, "Parameter TABLES, value 99999999999. A numeric value was expected."},
      {"5", 10, -1, 5, "Parameter TABLES, value 5. Minimum value is 10."},
      {"50", -1, 10, 50, "Parameter TABLES, value 50. Maximum value is 10."},
      {"0", 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    open(("TABLES " + std::string(c.value) + "\n").c_str());
    // Must run before message() is read. param_int skips its range check while a message stands,
    // so each case starts from a fresh buffer.
    EXPECT_EQ(param_int(area_.data(), "TABLES", c.minimum, c.maximum, 4000, "Max # of tables (%d-%d)"), c.expected);
    EXPECT_EQ(message(), c.message);
  }
}

TEST_F(ParamFile, MissingIntegerIsAddedWithItsRangeInTheComment) {
  open(nullptr, 20, 0);
  EXPECT_EQ(message(), "") << "a missing file is no error without the report flag";
  // The default takes the same path as a stored value: printed as "4000", returned by param_str,
  // parsed back and checked against 500 to 1000000.
  EXPECT_EQ(param_int(area_.data(), "Tables", 500, 1000000, 4000, "Max # of tables (%d-%d)"), 4000);
  EXPECT_EQ(message(), "");
  EXPECT_EQ(lines(), (std::vector<std::string>{canonical("Tables", "4000", "# Max # of tables (500-1000000)")}));
  EXPECT_EQ(header().changed, 1);
}

TEST_F(ParamFile, AFullBufferKeepsItsComplaint) {
  open("A 1\n", 1);
  // The single slot is taken by A, so B cannot be added. The default 3 still comes back, and
  // changed stays 0, so a later param_write would leave the file alone.
  EXPECT_EQ(param_int(area_.data(), "B", 0, 10, 3, "%d-%d"), 3);
  EXPECT_EQ(message(), "No space left in editor buffer");
  EXPECT_EQ(header().changed, 0);
}

TEST_F(ParamFile, WriteDropsParametersNeverAskedForAndKeepsTheLastLine) {
  // The last line has no line feed: it is a setting like the others.
  open("-- generated\nTABLES 5000 # my note\nOld 1\n! keep me\nUsers 7");
  EXPECT_EQ(param_int(area_.data(), "TABLES", 500, 1000000, 4000, "(%d-%d)"), 5000);
  EXPECT_EQ(param_int(area_.data(), "Users", 1, 5000, 2, "(%d-%d)"), 7);
  // Old is still unused here, but with changed at 0 param_write returns before dropping anything.
  param_write(area_.data(), "ignored", file_.c_str());
  EXPECT_EQ(file_contents(file_), "-- generated\nTABLES 5000 # my note\nOld 1\n! keep me\nUsers 7")
      << "an unchanged buffer is not written";

  // Adding Oper sets changed, which lets the next write go through and drop Old.
  param_str(area_.data(), "Oper", "", "Receivers for messages");
  param_write(area_.data(), "ignored", file_.c_str());
  EXPECT_EQ(message(), "");
  EXPECT_EQ(header().changed, 0);
  EXPECT_EQ(file_contents(file_), "-- generated\n" + canonical("TABLES", "5000", "# my note") + "\n! keep me\n" +
                                 canonical("Users", "7", "") + "\n" +
                                 canonical("Oper", "", "# Receivers for messages") + "\n");

  // Read back, the file gives the same values.
  open(nullptr);
  EXPECT_EQ(param_int(area_.data(), "users", 1, 5000, 2, "(%d-%d)"), 7);
  EXPECT_EQ(param_int(area_.data(), "tables", 500, 1000000, 4000, "(%d-%d)"), 5000);
}

TEST_F(ParamFile, AFailedWriteKeepsTheBufferChanged) {
  open(nullptr, 20, 0);
  param_str(area_.data(), "Oper", "x", "c");
  std::string bad = dir_ / "no/such/dir";
  param_write(area_.data(), nullptr, bad.c_str());
  EXPECT_EQ(message(), "Open failed: " + bad + ", code -2 - file not found");
  EXPECT_EQ(header().changed, 1);
  // param_write looks only at changed, not at the earlier message, so a second attempt with a good
  // path writes the file.
  param_write(area_.data(), nullptr, file_.c_str());
  EXPECT_EQ(file_contents(file_), canonical("Oper", "x", "# c") + "\n");
}

TEST_F(ParamFile, HeaderCommentOnlyForANewFile) {
  open(nullptr, 20, 0);
  param_comment(area_.data(), "TAVIK version 1 parameters generated now");
  EXPECT_EQ(lines(), (std::vector<std::string>{"-- TAVIK version 1 parameters generated now"}));
  EXPECT_EQ(header().changed, 1);
  // State 0 keeps the header line through param_write, which drops only lines in state 1.
  EXPECT_EQ(state(0), 0);

  open("A 1\n");
  // Does nothing, as the buffer already has a line; the header comment has to be added before any
  // parameter.
  param_comment(area_.data(), "again");
  EXPECT_EQ(lines(), (std::vector<std::string>{canonical("A", "1", "")}));
  EXPECT_EQ(header().changed, 0);
  param_close(area_.data());
}

}  // namespace
