// Record moves: range checks and out-of-range fills of the stores, sign and zero
// extension of the loads, odd offsets, bad sizes, and nothing written outside the field.
#include "types/decimal/record_moves.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr std::int32_t offset = 3;  // an odd offset: fields are not aligned in records
// Above 0x7F on purpose of the last integer check: as a signed byte it is negative, so sign and
// zero extension give different results.
constexpr std::uint8_t guard = 0xAA;

using Record = std::array<std::uint8_t, 16>;

// Filling the whole record with the guard makes a stray write visible, unless it happens to write
// 0xAA itself.
Record fresh() {
  Record r;
  r.fill(guard);
  return r;
}

// Checks the bytes before and behind the field. With size 0 no byte is exempt, so the call then
// asserts that the whole record is unchanged.
bool outside_untouched(const Record& r, std::int32_t size) {
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(r.size()); ++i) {
    if ((i < offset || i >= offset + size) && r[static_cast<std::size_t>(i)] != guard) return false;
  }
  return true;
}

TEST(RecordMoves, IntegerStoresCheckTheRangeAndLoadBack) {
  struct Case {
    bool is_signed;
    std::int32_t size;
    // 64 bits hold both -2147483648 and 4294967295, so signed and unsigned cases can share one
    // table.
    std::int64_t value;
    std::int32_t status;
    std::int64_t stored;  // as loaded back with the same signedness
  };
  // The 1- and 2-byte rows take a limit of the range and a value beyond it. The 4-byte rows hold
  // extremes that must pass unchanged, since a 4-byte store has no range check.
  const Case cases[] = {
      {true, 1, 127, 0, 127},
      {true, 1, -128, 0, -128},
      {true, 1, 200, -2, -128},
      {true, 1, -129, -3, -128},
      {true, 2, 32767, 0, 32767},
      {true, 2, 40000, -2, -32768},
      {true, 2, -40000, -3, -32768},
      {true, 4, -2147483648, 0, -2147483648},
      {false, 1, 255, 0, 255},
      {false, 1, 300, -2, 0xFF},
      {false, 2, 65535, 0, 65535},
      {false, 2, 65536, -2, 0xFFFF},
      {false, 4, 0xFFFFFFFF, 0, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    Record r = fresh();
    // 99 is none of the expected statuses, so a call that forgot to set its status would fail the
    // comparison.
    std::int32_t status = 99;
    std::int64_t back = 0;
    if (c.is_signed) {
      // The cast picks the store's parameter type. The signed rows all fit an int32, so the value
      // reaches the range check unchanged.
      mdrmri_c(&status, r.data(), offset, c.size, static_cast<std::int32_t>(c.value));
      std::int32_t loaded = 0;
      std::int32_t load_status = 99;
      mdrmir_c(&load_status, &loaded, r.data(), offset, c.size);
      EXPECT_EQ(load_status, 0);
      back = loaded;
    } else {
      mdrmru_c(&status, r.data(), offset, c.size, static_cast<std::uint32_t>(c.value));
      std::uint32_t loaded = 0;
      std::int32_t load_status = 99;
      mdrmur_c(&load_status, &loaded, r.data(), offset, c.size);
      EXPECT_EQ(load_status, 0);
      back = loaded;
    }
    EXPECT_EQ(status, c.status) << c.value << " in " << c.size;
    EXPECT_EQ(back, c.stored) << c.value << " in " << c.size;
    EXPECT_TRUE(outside_untouched(r, c.size));
  }
  // The same byte reads signed and unsigned.
  const Record r = fresh();
  std::int32_t status = 0;
  std::int32_t signed_back = 0;
  std::uint32_t unsigned_back = 0;
  mdrmir_c(&status, &signed_back, r.data(), offset, 1);
  mdrmur_c(&status, &unsigned_back, r.data(), offset, 1);
  // The guard byte 0xAA must come back as -86 here and as 170 from the unsigned load.
  EXPECT_EQ(signed_back, static_cast<std::int8_t>(guard));
  EXPECT_EQ(unsigned_back, guard);
}

TEST(RecordMoves, RealStoresCheckTheSinglePrecisionRange) {
  // The fill for both overflow directions, which is why 3.5E+38 is also expected to read back as a
  // negative number.
  constexpr float lowest = -std::numeric_limits<float>::max();
  struct Case {
    std::int32_t size;
    double value;
    std::int32_t status;
    double stored;
  };
  // The largest float is accepted as a positive value but refused as a negative one. 0.1 is
  // compared with the widened 0.1F, because the store rounds to single precision. The values
  // 1.0E-39 and -1.0E-40 lie below the smallest normal float and read back as 0.
  const Case cases[] = {
      {4, 1.5, 0, 1.5},
      {4, 0.1, 0, static_cast<double>(0.1F)},
      {4, 3.4028234663852886E+38, 0, 3.4028234663852886E+38},
      {4, 3.5E+38, -2, lowest},
      {4, -3.4028234663852886E+38, -3, lowest},
      {4, -1.0E+300, -3, lowest},
      {4, 1.0E-39, 0, 0.0},
      {4, -1.0E-40, 0, 0.0},
      {8, -1.0E+300, 0, -1.0E+300},
  };
  for (const Case& c : cases) {
    Record r = fresh();
    std::int32_t status = 99;
    mdrmrf_c(&status, r.data(), offset, c.size, c.value);
    EXPECT_EQ(status, c.status) << c.value << " in " << c.size;
    double back = 0;
    mdrmfr_c(&status, &back, r.data(), offset, c.size);
    EXPECT_EQ(back, c.stored) << c.value << " in " << c.size;
    EXPECT_TRUE(outside_untouched(r, c.size));
  }
}

TEST(RecordMoves, BadSizesMoveNothing) {
  // Size 8 is wrong for integers but valid for reals, hence the exception for the real calls
  // further down.
  for (const std::int32_t size : {0, 3, 8, -1}) {
    Record r = fresh();
    std::int32_t status = 0;
    // The targets start at 7 so that a load which wrote anything despite the bad size would show
    // up.
    std::int32_t integer = 7;
    std::uint32_t unsigned_integer = 7;
    double real = 7;
    mdrmri_c(&status, r.data(), offset, size, 1);
    EXPECT_EQ(status, -5);
    mdrmru_c(&status, r.data(), offset, size, 1);
    EXPECT_EQ(status, -5);
    mdrmir_c(&status, &integer, r.data(), offset, size);
    EXPECT_EQ(status, -5);
    mdrmur_c(&status, &unsigned_integer, r.data(), offset, size);
    EXPECT_EQ(status, -5);
    // Size 0 is passed instead of the tested size, because no byte at all may have changed.
    EXPECT_TRUE(outside_untouched(r, 0));
    EXPECT_EQ(integer, 7);
    EXPECT_EQ(unsigned_integer, 7U);
    if (size != 8) {
      mdrmrf_c(&status, r.data(), offset, size, 1.0);
      EXPECT_EQ(status, -5);
      mdrmfr_c(&status, &real, r.data(), offset, size);
      EXPECT_EQ(status, -5);
      EXPECT_EQ(real, 7.0);
      EXPECT_TRUE(outside_untouched(r, 0));
    }
  }
}

}  // namespace
