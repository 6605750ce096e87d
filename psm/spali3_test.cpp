/*
 * Stores integers with spali3_c in a small data area and reads them back with mdrcix, using the
 * same offset and digit count for the descriptor, so that size, place and value are checked
 * together.
 */
#include "psm/spali3.h"

#include <array>
#include <cstdint>

#include <gtest/gtest.h>

#include "psm/psm_records.h"
#include "psm/psm_test_support.h"
#include "psm/spgci3.h"
#include "runtime/pool/sql_pool.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::psm {
namespace {

// Only 8 of the data area's 60 bytes are free at the start, which forces it to grow during the
// test.
class IntegerConstants : public testing::CompilePoolTest {
 protected:
  void SetUp() override {
    CompilePoolTest::SetUp();
    program_ = pool_allocate_bytes(400);
    set(ccb_, emit::program, program_);
    set(ccb_, emit::program_capacity, 400);
    set(ccb_, emit::data, pool_allocate_bytes(60));
    set(ccb_, emit::data_capacity, 60);
    set(ccb_, emit::data_used, 52);
  }
  // Frees the records the CCB names now, since growth may have replaced those set up at the start.
  void TearDown() override {
    pool_free(get(ccb_, emit::program));
    pool_free(get(ccb_, emit::data));
    CompilePoolTest::TearDown();
  }
  std::int32_t program_ = 0;
};

TEST_F(IntegerConstants, ValuesAreStoredAsDecimalsOfTheirDigits) {
  // Digit counts are 1, 3, 1, 10 and 10: the sign adds none and zero still has one.
  for (const std::int32_t value : {5, -123, 0, 2147483647, -2147483647}) {
    std::int32_t status = 99;
    std::int32_t offset = -1;
    const std::int32_t before = get(ccb_, emit::data_used);
    spali3_c(&status, &pool_, ccb_, &program_, &offset, value);
    ASSERT_EQ(status, 0) << value;
    EXPECT_EQ(offset, before) << "byte-aligned, right after the last reservation";
    const std::array<std::int32_t, 3> desc = {offset, integer_constant_digits(value), 0};
    std::array<std::int32_t, 2> st{};
    std::int32_t back = 0;
    mdrcix(st.data(), &back, reinterpret_cast<const std::uint8_t*>(address(&pool_, get(ccb_, emit::data), 0)),
           desc.data());
    EXPECT_EQ(st[0], 0) << value;
    EXPECT_EQ(back, value);
  }
  EXPECT_GT(get(ccb_, emit::data_capacity), 60) << "the data area grew on the way";
}

}  // namespace
}  // namespace tavik::psm
