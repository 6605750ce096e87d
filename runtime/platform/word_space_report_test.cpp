// Leak reports of a word space on standard output.
#include <string>

#include <gtest/gtest.h>

#include "runtime/platform/word_reservation.h"
#include "runtime/platform/word_space.h"

namespace {

using namespace tavik;

// Takes a plain function pointer, so the lambdas passed in must not capture; everything they need
// comes through w and arg.
std::string captured(void (*report)(std::int32_t*, std::int32_t), std::int32_t* w, std::int32_t arg) {
  testing::internal::CaptureStdout();
  report(w, arg);
  return testing::internal::GetCapturedStdout();
}

struct ReportTest : testing::Test {
  void SetUp() override {
    // The size goes in through the in/out record argument, so it needs a variable; the negative n
    // selects formatting. It must match the words reserved for the array, which exists before
    // SetUp runs.
    std::int32_t size = 1000;
    lrspc2_c(w(), &size, -1);
  }
  std::int32_t* w() { return array.get(); }
  std::int32_t alloc(std::int32_t n) {
    std::int32_t r = 0;
    return lrspc2_c(w(), &r, n);
  }
  ReservedWordArray array{reserve_word_array(1000)};
};

const char heading[] =
    "TAVIK/DB warning\n"
    "The following indexes / lengths remain allocated in the client dynamic area\n";

// Formatting leaves one free block at 15 with 982 words, ending before the sentinel at 999. Two
// words plus two of overhead put the first block at 995, so its record is 997. Ten words plus two
// put the next at 983, record 985.
TEST_F(ReportTest, LeakReportListsRecordsInUse) {
  auto leak = [](std::int32_t* w, std::int32_t r) { lrleak1_c(r, w); };
  EXPECT_EQ(captured(leak, w(), 0), "");
  ASSERT_EQ(alloc(8), 997);   // 2 words at the tail of the free block
  ASSERT_EQ(alloc(40), 985);  // 10 words before it
  EXPECT_EQ(captured(leak, w(), 0), std::string(heading) +
                                        "         985          10\n"
                                        "         997           2\n"
                                        "\n"
                                        "The total number of allocated words is:                \n"
                                        "          12\n");
  EXPECT_EQ(captured(leak, w(), 997), std::string(heading) + "         997           2\n");
  EXPECT_EQ(captured(leak, w(), 15), "");  // the free block is not reported
}

TEST_F(ReportTest, SummaryCountsWordsAndBlocks) {
  alloc(8);
  alloc(40);
  auto summary = [](std::int32_t* w, std::int32_t) { lrleaksummary1(w); };
  // The three extents are the two records and the free block left in front of them; sentinels are
  // not counted. The 12 words are 2 and 10.
  EXPECT_EQ(captured(summary, w(), 0),
            "\nThe total number of allocated words is:            \n          12\n"
            "\nThe total number of extents is:                    \n           3\n"
            "\nThe total number of allocated extents is:          \n           2\n");
}

}  // namespace
