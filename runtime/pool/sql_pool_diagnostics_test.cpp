// Diagnostics of the process's pool: the report of blocks still in use and the
// consistency check, each on a sound pool and on pools with one fault each.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pool/sql_pool.h"
#include "runtime/pool/sql_pool_test_support.h"

namespace {

using tavik::testing::Pool;
using Lines = std::vector<std::string>;

// A pool with one record in class 1 (20513, 4 words) and one in class 2 (51123, 52
// words), installed as the process's pool.
class SqlPoolDiagnostics : public tavik::testing::LogCapture {
 protected:
  void SetUp() override {
    LogCapture::SetUp();
    small = pool.alloc(1);
    medium = pool.alloc(200);
    dbdyn2 = pool.p();
    lines().clear();
  }
  void TearDown() override {
    dbdyn2 = nullptr;
    LogCapture::TearDown();
  }
  // The lines after the event's time stamp.
  static Lines report() { return Lines(lines().begin() + (lines().empty() ? 0 : 1), lines().end()); }

  Pool pool{51'200};
  std::int32_t small = 0;
  std::int32_t medium = 0;
};

const std::string intro = "The following indexes / lengths remain allocated in the SQLPOOL";

TEST_F(SqlPoolDiagnostics, LeakReportListsBlocksInUse) {
  ASSERT_EQ(small, 20'513);
  ASSERT_EQ(medium, 51'123);
  dgleak1_c(0);
  EXPECT_EQ(report(), (Lines{intro, "", "       20513           4", "       51123          52", "",
                             "The total number of allocated words is:                ", "          56"}));
  lines().clear();
  dgleak1_c(medium);
  EXPECT_EQ(report(), (Lines{intro, "", "       51123          52"}));
  lines().clear();
  dgleak1_c(71);  // a free block
  EXPECT_TRUE(lines().empty());
}

TEST_F(SqlPoolDiagnostics, TaggedFirstBlockShiftsTheReportedIndexes) {
  std::memcpy(pool.p() + small - 2, "BURS", 4);
  dgleak1_c(small + 4);
  EXPECT_EQ(report(), (Lines{intro, "", "       20517           4"}));
  lines().clear();
  dgleak1_c(medium + 4);
  EXPECT_EQ(report(), (Lines{intro, "", "       51127          52"}));
}

TEST_F(SqlPoolDiagnostics, LeakReportOfAnEmptyPoolIsSilent) {
  pool.free(small);
  pool.free(medium);
  dgleak1_c(0);
  EXPECT_TRUE(lines().empty());
}

TEST_F(SqlPoolDiagnostics, CheckReportsEachFault) {
  dgwcheck1();
  EXPECT_TRUE(lines().empty());
  const struct {
    const char* fault;
    std::int32_t element, value;
    Lines expected;
  } cases[] = {
      {"back tag", 51'118, 7, {"W( 51119 ) should reference previous DSA 20531", ""}},
      {"next link", 74, 9999,
       {"W( 75 ) does not reference the next free DSA 9999", "", "W( 75 ) does not reference the next free DSA 65", ""}},
      {"previous link", 75, 20'531,
       {"W( 76 ) does not reference the previous free DSA 20531", "",
        "W( 76 ) does not reference the previous free DSA 65", ""}},
      // The event log writes a blank after each piece; these texts begin with one too.
      {"size", 51'119, -40'000, {"The DSA 51119  is outside the EXT 20521  of size 30658", ""}},
  };
  for (const auto& c : cases) {
    const std::int32_t saved = pool.p()[c.element];
    pool.p()[c.element] = c.value;
    lines().clear();
    dgwcheck1();
    EXPECT_EQ(text_lines(), c.expected) << c.fault;
    pool.p()[c.element] = saved;
  }
}

}  // namespace
