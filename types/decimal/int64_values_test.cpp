// 64-bit arithmetic on native values and stored pairs: wrapping, rounding toward zero,
// signed/unsigned word comparison and the high-word-first pair layout.
#include "types/decimal/int64_values.h"

#include <array>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();

// Builds the pair operands with mdr32from64, itself one of the routines under test. The literal
// pairs in the round-trip test fix the word order independently, so an error made alike in both
// directions would still show there.
std::array<std::int32_t, 2> pair_of(std::int64_t v) {
  std::array<std::int32_t, 2> p{};
  mdr32from64(p.data(), &v);
  return p;
}

// One signature for all operations: captureless lambdas convert to the plain function pointer and
// adapt the argument forms. One-operand operations ignore b, and their rows carry 0 there.
struct ArithCase {
  const char* name;
  void (*op)(std::int64_t* a, std::int64_t b);
  std::int64_t a;
  std::int64_t b;
  std::int64_t expected;
};

// Many rows sit where a carry or borrow crosses the 32-bit word boundary, such as 4294967295 + 1,
// or where the result leaves the signed range. For the multiplication row, 3 * (2^63 - 1) is 3 *
// 2^63 - 3; less one full 2^64 that leaves 2^63 - 3, which is max64 - 2.
const ArithCase arith_cases[] = {
    {"add", [](std::int64_t* a, std::int64_t b) { mdr64add(a, &b); }, 4294967295, 1, 4294967296},
    {"add wraps", [](std::int64_t* a, std::int64_t b) { mdr64add(a, &b); }, max64, 1, min64},
    {"sub", [](std::int64_t* a, std::int64_t b) { mdr64sub(a, &b); }, 0, 4294967296, -4294967296},
    {"add pair", [](std::int64_t* a, std::int64_t b) { mdr64add2(a, pair_of(b).data()); }, 10, -4294967306,
     -4294967296},
    {"sub pair", [](std::int64_t* a, std::int64_t b) { mdr64sub3(a, pair_of(b).data()); }, 10, 4294967306,
     -4294967296},
    {"add32 by reference",
     [](std::int64_t* a, std::int64_t b) {
       // The routine reads a 32-bit word through the pointer, so the operand needs a 32-bit object
       // of its own.
       const auto n = static_cast<std::int32_t>(b);
       mdr64add32(a, &n);
     },
     4294967296, -1, 4294967295},
    {"add321", [](std::int64_t* a, std::int64_t b) { mdr64add321_c(a, static_cast<std::int32_t>(b)); }, -1, 2,
     1},
    {"sub321", [](std::int64_t* a, std::int64_t b) { mdr64sub321_c(a, static_cast<std::int32_t>(b)); }, 0,
     -2147483648, 2147483648},
    {"inc", [](std::int64_t* a, std::int64_t) { mdr64inc(a); }, 4294967295, 0, 4294967296},
    {"dec", [](std::int64_t* a, std::int64_t) { mdr64dec(a); }, 0, 0, -1},
    {"neg", [](std::int64_t* a, std::int64_t) { mdr64neg(a); }, 5, 0, -5},
    {"neg of the minimum wraps", [](std::int64_t* a, std::int64_t) { mdr64neg(a); }, min64, 0, min64},
    {"mul2", [](std::int64_t* a, std::int64_t) { mdr64mul2(a); }, -3, 0, -6},
    {"mul4 wraps", [](std::int64_t* a, std::int64_t) { mdr64mul4(a); }, max64, 0, -4},
    {"div2 toward zero", [](std::int64_t* a, std::int64_t) { mdr64div2(a); }, -3, 0, -1},
    {"div4 toward zero", [](std::int64_t* a, std::int64_t) { mdr64div4(a); }, -5, 0, -1},
    {"mul keeps the low 64 bits",
     [](std::int64_t* a, std::int64_t b) { mdr64mul_c(a, static_cast<std::int32_t>(b)); }, max64, 3,
     max64 - 2},
    {"mul negative", [](std::int64_t* a, std::int64_t b) { mdr64mul_c(a, static_cast<std::int32_t>(b)); },
     4294967296, -2, -8589934592},
    {"div toward zero", [](std::int64_t* a, std::int64_t b) { mdr64div_c(a, static_cast<std::int32_t>(b)); },
     -7, 2, -3},
    {"div of the minimum by -1 wraps",
     [](std::int64_t* a, std::int64_t b) { mdr64div_c(a, static_cast<std::int32_t>(b)); }, min64, -1, min64},
    {"div by 0 leaves the value",
     [](std::int64_t* a, std::int64_t b) { mdr64div_c(a, static_cast<std::int32_t>(b)); }, 42, 0, 42},
};

TEST(Int64Values, Arithmetic) {
  for (const ArithCase& c : arith_cases) {
    // The operations change their operand in place, so each works on a copy and the table stays
    // intact.
    std::int64_t a = c.a;
    c.op(&a, c.b);
    EXPECT_EQ(a, c.expected) << c.name;
  }
}

TEST(Int64Values, ComparisonsOrderHighSignedLowUnsigned) {
  struct Case {
    std::int64_t a, b;
    std::int32_t expected;
  };
  // The last row depends on the unsigned low word: -4294967296 is {-1, 0} and -1 is {-1, -1}. The
  // high words tie, and 0 is below 0xFFFFFFFF; with signed low words the order would turn round.
  // The first row depends on the signed high word.
  const Case cases[] = {
      {-1, 1, -1}, {4294967296, 4294967295, 1}, {min64, max64, -1}, {7, 7, 0}, {-4294967296, -1, -1}};
  for (const Case& c : cases) {
    const auto pa = pair_of(c.a);
    const auto pb = pair_of(c.b);
    EXPECT_EQ(mdr64cmp(&c.a, &c.b), c.expected) << c.a << " " << c.b;
    EXPECT_EQ(mdr64cmp1(&c.a, pb.data()), c.expected) << c.a << " " << c.b;
    EXPECT_EQ(mdr64cmp2(pa.data(), pb.data()), c.expected) << c.a << " " << c.b;
  }
  // The low word of 4294967296 is zero, so a sign test that looked at the low word alone would
  // report 0 instead of 1.
  const std::int64_t values[] = {-5, 0, 4294967296};
  EXPECT_EQ(mdr64cmp0(&values[0]), -1);
  EXPECT_EQ(mdr64cmp0(&values[1]), 0);
  EXPECT_EQ(mdr64cmp0(&values[2]), 1);
  EXPECT_EQ(mdr64cmp321_c(&values[2], 2147483647), 1);
  EXPECT_EQ(mdr64cmp321_c(&values[0], -5), 0);
  EXPECT_EQ(mdr64cmp321_c(&values[1], 1), -1);
}

TEST(Int64Values, StoredPairIsHighWordFirstAndRoundTrips) {
  // Distinct words make a swap visible: the low-word-first order would give {2, 1}.
  EXPECT_EQ(pair_of(0x0000000100000002), (std::array<std::int32_t, 2>{1, 2}));
  EXPECT_EQ(pair_of(-2), (std::array<std::int32_t, 2>{-1, -2}));
  for (const std::int64_t v : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{4294967295}, min64, max64}) {
    const auto p = pair_of(v);
    // 99 is not among the tested values, so a conversion that wrote nothing would fail the first
    // check.
    std::int64_t back = 99;
    mdr64from32(&back, p.data());
    EXPECT_EQ(back, v);
    mdr64from322_c(&back, p[0], p[1]);
    EXPECT_EQ(back, v);
    std::int64_t copy = 0;
    mdr64from64(&copy, &v);
    EXPECT_EQ(copy, v);
  }
  std::int64_t widened = 0;
  // The sign must fill the high word; with zeros there, -5 would arrive as 4294967291.
  mdr64from321_c(&widened, -5);
  EXPECT_EQ(widened, -5);
}

}  // namespace
