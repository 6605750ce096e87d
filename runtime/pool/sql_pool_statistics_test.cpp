// Statistics of the SQL pool: the codes of dgsta2_c and the per-class balance of dgspd2.
#include <gtest/gtest.h>

#include "runtime/pool/sql_pool.h"
#include "runtime/pool/sql_pool_test_support.h"

namespace {

using tavik::testing::Pool;
using tavik::testing::unlimited;

class SqlPoolStatistics : public tavik::testing::LogCapture {};

// Callers pass used_words as record words alone; the 12 header words that code 31 also counts are
// added here. The expected value for code 47 is fixed, so the pool must start with 51'200 words
// and the unlimited budget.
void expect_statistics(const Pool& pool, std::int64_t pool_words, std::int64_t used_words, std::int64_t allocations,
                       std::int64_t frees) {
  const struct {
    std::int32_t code;
    std::int64_t value;
  } cases[] = {{30, pool_words * 4},
               {31, (12 + used_words) * 4},
               {47, (51'200 + std::int64_t{unlimited}) * 4},  // what the pool may reach stays the same
               {48, allocations},
               {49, frees},
               {0, 0},
               {50, 0}};
  for (const auto& c : cases) EXPECT_EQ(dgsta2_c(pool.p(), c.code), c.value) << "code " << c.code;
}

TEST_F(SqlPoolStatistics, CodesFollowAllocationsAndAreas) {
  Pool pool(51'200);
  expect_statistics(pool, 51'200, 0, 0, 0);
  const std::int32_t small = pool.alloc(1);
  pool.alloc(200);  // 52 words
  // Above class 2's limit of 500 bytes, so it goes to class 3; 260 less the 16 words of extension
  // overhead leaves 244.
  pool.alloc(600);  // 244 words in an area of 260
  expect_statistics(pool, 51'200 + 260, 4 + 52 + 244, 3, 0);
  pool.free(small);
  // The free takes 4 words off the use count, but the total keeps the 260 of the large record's
  // area, which is still in use.
  expect_statistics(pool, 51'200 + 260, 52 + 244, 3, 1);
}

TEST_F(SqlPoolStatistics, BalancePerClass) {
  Pool pool(51'200);
  const std::int32_t r1 = pool.alloc(1);
  const std::int32_t r2 = pool.alloc(200);
  const std::int32_t r3 = pool.alloc(600);
  pool.free(r1);
  std::int32_t classes = 0;
  std::int32_t allocations[50] = {};
  std::int32_t frees[50] = {};
  std::int32_t in_use[50] = {};
  std::int32_t leak = 0;
  dgspd2(pool.p(), &classes, allocations, frees, in_use, &leak);
  EXPECT_EQ(classes, 3);
  EXPECT_EQ(allocations[0], 1);
  EXPECT_EQ(frees[0], 1);
  EXPECT_EQ(in_use[0], 0);  // running totals balance after class 1
  EXPECT_EQ(allocations[1], 1);
  // Running totals are now 2 allocated against 1 freed, so class 2's blocks are searched for a
  // record in use.
  EXPECT_EQ(in_use[1], r2);
  EXPECT_EQ(in_use[2], r3);
  EXPECT_EQ(leak, 1);
  pool.free(r2);
  pool.free(r3);
  // Totals now match after each class, 1/1, 2/2 and 3/3, so no search runs.
  dgspd2(pool.p(), &classes, allocations, frees, in_use, &leak);
  EXPECT_EQ(in_use[1], 0);
  EXPECT_EQ(in_use[2], 0);
  EXPECT_EQ(leak, 0);
}

}  // namespace
