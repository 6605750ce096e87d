// The section descriptor printer: the descriptor words, the lists and structures behind
// them, the two outputs and damaged descriptors.
#include "exec/dt2/descriptor_printer.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exec/dt2/dt2_test_support.h"
#include "exec/records/row_access_layout.h"
#include "runtime/pool/sql_pool_test_support.h"
#include "runtime/text/event_log_test_support.h"

namespace {

using namespace tavik::exec;
using namespace tavik::exec::testing;

// Checks the printed text line by line for descriptors laid out by hand in a small SQL pool. Each
// test fills single words of a zeroed block with word(), prints it and compares whole lines, so
// the word numbers in the tests are the ones that appear in the output. Most tests print into a
// record through printed(); the event log test calls dtdsd2_c itself with an empty output header
// and reads the captured log instead.
class DescriptorPrinter : public tavik::testing::LogCapture {
 protected:
  // A code block of `words` words, zero-filled, with no lists: sizes 0, offsets 0.
  std::int32_t block(std::int32_t words) {
    // alloc takes bytes, so the word count is multiplied by 4.
    const std::int32_t index = pool_.alloc(4 * words);
    EXPECT_GT(index, 0);
    return index;
  }
  // Counts like the printer's at(): the block index starts at 1 and k at 0. There is no range
  // check, so k must stay inside the block.
  std::int32_t& word(std::int32_t block, std::int32_t k) { return pool_.p()[block - 1 + k]; }
  Lines printed(std::int32_t block, std::int32_t storage = 0) {
    OutputRecord out(2000);
    dtdsd2_c(pool_.p(), block, out.data(), storage);
    // Trailing blanks are dropped, so a line the printer writes as a single blank is expected as
    // "" below; leading blanks stay and are compared.
    return trimmed(out.lines());
  }
  // Compares whole lines, so a wrong column or one extra character counts as missing.
  static bool has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  tavik::testing::Pool pool_{8192};
};

TEST_F(DescriptorPrinter, WordsAndEmptyListsIntoARecord) {
  const std::int32_t b = block(40);
  word(b, 0) = 300;
  word(b, 1) = 2;
  word(b, 17) = 12345678;  // wider than its 7 characters
  const Lines lines = printed(b);
  ASSERT_GE(lines.size(), 26U);
  EXPECT_EQ(lines[0], "SECTION DESCRIPTOR");  // no dump heading into a record
  // Two title lines come first, so word k stands in lines[k + 2]: word 17 is lines[19] and word 20
  // is lines[22].
  EXPECT_EQ(lines[2], "   0: Section identifier:                300");
  EXPECT_EQ(lines[3], "   1: Program is of type:                  2 - select update");
  EXPECT_EQ(lines[19], "  17: Compound stack storage offset: *******");
  EXPECT_EQ(lines[22], "  20: Current user name offset:            0");
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), (Lines{"", "PROGRAM", "-------"}));
  // The qualified name reads the captured event log, not the local lines; output into a record
  // must leave the log empty.
  EXPECT_TRUE(LogCapture::lines().empty());
}

TEST_F(DescriptorPrinter, TableListsAndCollations) {
  const std::int32_t b = block(80);
  word(b, 3) = 50;  // storage template at descriptor word 50
  word(b, 6) = 22;  // permanent list: the TDAs at template words 1 and 11 (0-based)
  word(b, 7) = 3;
  word(b, 22) = 1;
  word(b, 23) = 11;
  word(b, 24) = -1;
  // Entry 1 has mode 4, expected as R; entry 11 has mode 2, which has no letter and must appear as
  // "? (2)".
  word(b, 50 + 1 + tda::access_mode) = 4;
  word(b, 50 + 11 + tda::access_mode) = 2;
  word(b, 50 + 11 + tda::access_mode + 1) = 3;  // what a reading one word too far would show
  word(b, 8) = 25;  // temporary list 3, 7
  word(b, 9) = 3;
  word(b, 25) = 3;
  word(b, 26) = 7;
  word(b, 27) = -1;
  word(b, 21) = 30;  // collation descriptor pointers
  // A zero pointer for the first temporary table and a real one for the second: the first must
  // give its pointer line and nothing below it.
  word(b, 30) = 0;
  word(b, 31) = 40;
  word(b, 40) = 1;
  word(b, 41) = 2;
  word(b, 42) = -2;  // one package: REVERSE CHAR (5), id 6, reference 7
  word(b, 43) = 5;
  word(b, 44) = 6;
  word(b, 45) = 7;
  word(b, 46) = -10;
  const Lines lines = printed(b);
  EXPECT_TRUE(has(lines, "  21: Collation descriptor list:          30"));
  EXPECT_TRUE(has(lines, "  22: Permanent table list: 1 - R, 11 - ? (2), <EOL>"));
  EXPECT_TRUE(has(lines, "  25: Temporary table list: 3,7 <EOL>"));
  const auto at = std::find(lines.begin(), lines.end(), "  30: Collation descriptor pointer: 0");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(std::vector<std::string>(at + 1, at + 10),
            (Lines{"  31: Collation descriptor pointer: 40", "", "        40: Collation packages: 1",
                   "        41: Collation version: 2", "", "               42: Collation package type: REVERSE CHAR(5)",
                   "               44: Collation ID: 6", "               45: Collation reference: 7",
                   "                <EOL>"}));

  // Without room for word 21 before the lists there are no collation descriptors.
  word(b, 6) = 21;
  const Lines short_form = printed(b);
  // Searching for the bare word covers the line of word 21 itself as well as the pointer and
  // package lines.
  EXPECT_FALSE(std::any_of(short_form.begin(), short_form.end(),
                           [](const std::string& l) { return l.find("Collation") != std::string::npos; }));
  EXPECT_TRUE(has(short_form, "  25: Temporary table list: 3,7 <EOL>"));
}

TEST_F(DescriptorPrinter, CallStatusDescriptorsAndCompounds) {
  const std::int32_t b = block(120);
  const std::int32_t storage = block(20);
  // The descriptors are 9 words long: 30 to 38 and 39 to 47, with the end marker in word 48.
  word(b, 19) = 30;  // two CSDs: one without chains, one with an input chain
  word(b, 30) = 3;
  word(b, 31) = 0;
  // Must be -1 to suppress the "where current" line; the 0 left by the zeroed block would print
  // it.
  word(b, 35) = -1;
  word(b, 39) = 6;
  word(b, 40) = 5;
  word(b, 41) = 60;
  word(b, 44) = -1;
  word(b, 45) = 1234;
  word(b, 48) = -1;
  word(b, 60) = 70;  // chain: 60 -> 70
  word(b, 61) = 8;
  word(b, 62) = 4;
  word(b, 70) = 0;
  word(b, 71) = 12;
  word(b, 72) = 2;
  word(b, 18) = 90;  // one compound with one EHD entry at 100
  word(b, 90) = 1;
  word(b, 91) = 2;
  word(b, 92) = 0;
  word(b, 93) = 100;
  // The compound takes words 90 to 95, so this is the id of the next entry and ends the list.
  word(b, 96) = -1;
  // The EHD entry's next pointer: -1 is not above 0, so the chain ends after one line, which still
  // shows the value.
  word(b, 100) = -1;
  word(b, 101) = 3;
  word(b, 103) = 55;
  word(b, 104) = 1;
  // The second descriptor names storage word 5 in word 40. The first has 0 there, so it must not
  // print "Recursive invocation".
  word(storage, 5 + 7) = 1;  // RECURSIVE of the CSDSTG at storage word 5
  const Lines lines = printed(b, storage);
  const auto first = std::find(lines.begin(), lines.end(), "  30: Call status descriptor type: Procedure (3)");
  ASSERT_NE(first, lines.end());
  // Exactly four lines and then a blank: compound id, called program and chains are all 0 and must
  // leave no line.
  EXPECT_EQ(std::vector<std::string>(first + 1, first + 5),
            (Lines{"  31: CSDSTG structure, storage word offset:    0", "  32: Input parameters list start:    0",
                   "  33: Output parameters list start:    0", ""}));
  const auto second = std::find(lines.begin(), lines.end(), "  39: Call status descriptor type: Cursor with hold (6)");
  ASSERT_NE(second, lines.end());
  EXPECT_EQ(std::vector<std::string>(second + 1, second + 9),
            (Lines{"  40: CSDSTG structure, storage word offset:    5", "  41: Input parameters list start:   60",
                   "  42: Output parameters list start:    0",
                   "  45: Sys identification for called program:   1234", "      Recursive invocation",
                   "      Start  Byte-offset  Byte-length     Next-ptr",
                   "         60:           8            4           70",
                   "         70:          12            2            0"}));
  EXPECT_TRUE(has(lines, "         90:           1         2             0              100"));
  EXPECT_TRUE(has(lines, "      Start  Next          Class     MAE address      Nr of SQL-states"));
  EXPECT_TRUE(has(lines, "        100:          -1         3            55                1"));
}

TEST_F(DescriptorPrinter, EventLogOutputHasTheDumpHeading) {
  const std::int32_t b = block(40);
  word(b, 20) = 30;  // current user "SYSADM"
  word(b, 30) = 6;
  // The six bytes fill word 31 and half of word 32, directly behind the length in word 30.
  std::copy_n("SYSADM", 6, reinterpret_cast<char*>(&word(b, 31)));
  // A zeroed header has capacity 0, which selects the event log.
  std::int32_t log[listing::header_words] = {};
  dtdsd2_c(pool_.p(), b, log, 0);
  const auto text = text_lines();
  ASSERT_GE(text.size(), 5U);
  EXPECT_EQ(std::vector<std::string>(text.begin(), text.begin() + 2), (Lines{"MAE PROGRAM DUMP", "================"}));
  const auto section = std::find(text.begin(), text.end(), "SECTION DESCRIPTOR");
  ASSERT_NE(section, text.end());
  EXPECT_EQ(section[1], "------------------");
  EXPECT_NE(std::find(text.begin(), text.end(), "  30: Current user: SYSADM"), text.end());
}

TEST_F(DescriptorPrinter, DamagedDescriptorStopsAtTheFirstWordOutside) {
  const std::int32_t b = block(30);
  // Asks the pool for the record's real length, because the printer checks against that and not
  // against the 30 words requested.
  const std::int32_t words = tavik::sql_pool_record_words(pool_.p(), b);
  // The list starts at the last two words, 5 and 6 are accepted as entries, and the next read is
  // word number `words`, the first one outside. That is why the message shows the same number
  // twice.
  word(b, 10) = words - 2;  // a dynamic list without its end marker
  word(b, 11) = 1;
  word(b, words - 2) = 5;
  word(b, words - 1) = 6;
  const Lines lines = printed(b);
  EXPECT_EQ(lines.back(), "*** Damaged section descriptor: word " + std::to_string(words) + " lies outside its " +
                              std::to_string(words) + " words");
  // PROGRAM is written at the very end of a print, so its absence shows that nothing after the
  // damage was printed.
  EXPECT_FALSE(has(lines, "PROGRAM"));
}

}  // namespace
