#include "psm/psm_records.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "psm/psm_test_support.h"
#include "psm/spsym3.h"

namespace tavik::psm {
namespace {

TEST(RecordsTrimmedLength, TrailingBlanksGoInWholeWordsAndSingleBytes) {
  struct Case {
    std::string field;
    std::int32_t expected;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"        ", 0},
      {std::string(128, ' '), 0},
      {"A" + std::string(127, ' '), 1},
      {"APP" + std::string(125, ' '), 3},
      {"ABCDEFGH" + std::string(120, ' '), 8},
      {"ABCDEFGHI" + std::string(7, ' '), 9},
      {"A B     ", 3},
      {std::string(120, ' ') + "ABCDEFGH", 128},
      {"ABCDEFGHIJKLMNOP", 16},
      // Lengths that are no multiple of the words passed over: the blank run ends inside one.
      {"AB" + std::string(21, ' '), 2},
      {"ABCDEFGHIJ" + std::string(29, ' '), 10},
      {std::string(17, ' ') + "Z" + std::string(16, ' '), 18},
      // The last character one bit away from a blank, or with its top bit set, ends its word.
      {"ABCDEFG!" + std::string(8, ' '), 8},
      {"\xA0" + std::string(15, ' '), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trimmed_length(reinterpret_cast<const std::uint8_t*>(c.field.data()),
                             static_cast<std::int32_t>(c.field.size())),
              c.expected)
        << '"' << c.field << '"';
  }
  const std::uint8_t any = 'X';
  EXPECT_EQ(trimmed_length(&any, -1), 0);
}

// A compile pool as a compile opens it (no record counts, so small records come from its
// arena), beside the fixture's counting pool.
class RecordsArenaPoolTest : public testing::CompilePoolTest {
 protected:
  void SetUp() override {
    CompilePoolTest::SetUp();
    open_compile_pool(arena_pool_, 4096);
  }
  void TearDown() override {
    close_compile_pool(arena_pool_);
    CompilePoolTest::TearDown();
  }
  static bool zeroed(MemPool* pool, std::int32_t r, std::int32_t words) {
    for (std::int32_t k = 0; k < words; ++k) {
      if (rd(pool, r, k) != 0) return false;
    }
    return true;
  }
  static bool aligned(MemPool* pool, std::int32_t r) {
    return reinterpret_cast<std::uintptr_t>(address(pool, r, 0)) % 8 == 0;
  }
  MemPool arena_pool_{};
};

TEST_F(RecordsArenaPoolTest, AFreedRecordIsTakenAgainBySizeOnlyAndComesBackZeroed) {
  MemPool* pool = &arena_pool_;
  const std::int32_t a = new_record(pool, 12);
  const std::int32_t b = new_record(pool, 12);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_TRUE(aligned(pool, a) && aligned(pool, b));
  for (std::int32_t k = 0; k < 3; ++k) wr(pool, a, k, 77 + k);
  wr(pool, a, 0, b);
  EXPECT_EQ(free_record(pool, a), b) << "a freed record answers the next record of its chain";
  const std::int32_t other_size = new_record(pool, 40);
  EXPECT_NE(other_size, a);
  EXPECT_TRUE(zeroed(pool, other_size, 10));
  const std::int32_t again = new_record(pool, 16);  // the same two pairs of words
  EXPECT_EQ(again, a);
  EXPECT_TRUE(zeroed(pool, again, 4));
  EXPECT_NE(new_record(pool, 12), a) << "the record was taken off the free list";
}

TEST_F(RecordsArenaPoolTest, RecordsOfManyChunksAndLargeRecordsStayApartAndAligned) {
  MemPool* pool = &arena_pool_;
  std::vector<std::int32_t> records;
  for (std::int32_t n = 0; n < 3000; ++n) {
    // Every size the arena serves, up to an identifier's part record.
    const std::int32_t r = new_record(pool, 4 + 4 * (n % part::words));
    ASSERT_TRUE(aligned(pool, r));
    wr(pool, r, 0, n);
    records.push_back(r);
  }
  const std::int32_t large = new_record(pool, 4 * 500);
  ASSERT_TRUE(zeroed(pool, large, 500));
  for (std::int32_t n = 0; n < 3000; ++n) EXPECT_EQ(rd(pool, records[static_cast<std::size_t>(n)], 0), n);
  EXPECT_EQ(free_record(pool, large), 0);
  for (std::int32_t r : records) free_record(pool, r);
  const std::int32_t uncleared = new_uncleared_record(pool, 8);
  EXPECT_NE(uncleared, 0);
}

TEST_F(RecordsArenaPoolTest, RecordsCarvedWhereAnEarlierCompileWroteComeBackZeroed) {
  // An earlier compile's records with every word written, and its pool given back.
  const auto written = [this](std::int32_t words) {
    const std::int32_t r = new_uncleared_record(&arena_pool_, 4 * words);
    for (std::int32_t k = 0; k < words; ++k) wr(&arena_pool_, r, k, -1);
  };
  for (std::int32_t n = 0; n < 400; ++n) written(1 + n % 60);
  close_compile_pool(arena_pool_);
  open_compile_pool(arena_pool_, 4096);
  // Records of many sizes over several chunks, some between them written by their callers.
  for (std::int32_t n = 0; n < 400; ++n) {
    const std::int32_t words = 1 + n % 60;
    if (n % 3 == 0) {
      written(words);
      continue;
    }
    const std::int32_t r = new_record(&arena_pool_, 4 * words);
    ASSERT_TRUE(zeroed(&arena_pool_, r, words)) << "record " << n;
  }
}

TEST_F(RecordsArenaPoolTest, NestedPoolsKeepTheirOwnRecordsAndAReopenedPoolStartsAfresh) {
  const std::int32_t outer = new_record(&arena_pool_, 8);
  MemPool inner{};
  open_compile_pool(inner, 4096);
  const std::int32_t inner_record = new_record(&inner, 8);
  free_record(&inner, inner_record);
  EXPECT_NE(new_record(&arena_pool_, 8), inner_record) << "a free list belongs to its pool";
  EXPECT_EQ(new_record(&inner, 8), inner_record);
  close_compile_pool(inner);
  open_compile_pool(inner, 4096);
  const std::int32_t fresh = new_record(&inner, 8);
  EXPECT_NE(fresh, 0);
  EXPECT_TRUE(zeroed(&inner, fresh, 2));
  close_compile_pool(inner);
  EXPECT_EQ(free_record(&arena_pool_, outer), 0);
}

TEST_F(RecordsArenaPoolTest, AReopenedPoolForgetsTheFreeListsOfEverySize) {
  // Records of the smallest size and of one past the first 64 sizes, given back.
  constexpr std::array<std::int32_t, 2> sizes{8, 4 * 130};
  for (const std::int32_t bytes : sizes) free_record(&arena_pool_, new_record(&arena_pool_, bytes));
  close_compile_pool(arena_pool_);
  open_compile_pool(arena_pool_, 4096);
  // The reopened pool carves its first record where those were: a free list kept from
  // before would hand out a record inside it.
  std::vector<std::pair<std::int32_t, std::int32_t>> taken{{new_record(&arena_pool_, 4 * 200), 200}};
  for (const std::int32_t bytes : sizes) taken.emplace_back(new_record(&arena_pool_, bytes), bytes / 4);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    ASSERT_NE(taken[i].first, 0);
    for (std::size_t j = 0; j < i; ++j) {
      const bool apart = taken[i].first >= taken[j].first + taken[j].second ||
                         taken[j].first >= taken[i].first + taken[i].second;
      EXPECT_TRUE(apart) << "records " << j << " and " << i << " overlap";
    }
  }
}

}  // namespace
}  // namespace tavik::psm
