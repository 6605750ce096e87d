// Decimal values to and from 32-bit, 64-bit and 128-bit integers, the numeric structure
// and doubles.
#include "types/decimal/decimal_binary.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "types/decimal/decimal_stored.h"
#include "types/decimal/decimal_test_support.h"

namespace {

using dectest::hex;
using dectest::value;
using i128 = __int128;

// The integer of a text, wrapping modulo 2^128 (so the largest magnitude fits too).
i128 parse_int(const std::string& s) {
  // The arithmetic is unsigned because overflow of a signed __int128 is undefined, while unsigned
  // overflow simply wraps.
  unsigned __int128 v = 0;
  for (char c : s) {
    if (c != '-') v = v * 10 + static_cast<unsigned>(c - '0');
  }
  // The sign is applied once, after the digits, as a two's complement negation. The largest
  // magnitude, 2^128 - 1, comes back as -1 in the signed type; the numeric case casts it to
  // unsigned again and regains the full value.
  return static_cast<i128>(s[0] == '-' ? 0 - v : v);
}

// Digits come out lowest first and are put in front, so 120 grows as "0", "20", "120". The loop
// body runs before the test so that zero gives "0" and not an empty string.
std::string magnitude_text(unsigned __int128 m) {
  std::string out;
  do {
    out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m != 0);
  return out;
}

// The negation happens on the unsigned bits because the smallest 64-bit integer has no positive
// counterpart: -9223372036854775808 gives the magnitude 9223372036854775808. Narrower integers,
// signed or unsigned, widen to 64 bits without changing value.
std::string int_text(std::int64_t v) {
  const auto bits = static_cast<std::uint64_t>(v);
  return v < 0 ? "-" + magnitude_text(0 - bits) : magnitude_text(bits);
}

// The 32-bit results: the error marker is told from INT_MIN by the status.
bool error_status(std::int32_t status) { return status != 0 && status != -1; }

// Selects the conversion a case runs, in either direction. Adding a kind needs a branch in both
// switches below; without one the status stays at 99 and the case fails.
enum class Kind { i32, u32, s64, u64, numeric };

struct ToDecimalCase {
  Kind kind;
  const char* input;   // the integer (the numeric structure's magnitude and sign)
  std::uint8_t scale;  // numeric structure only
  std::uint8_t sign;   // numeric structure only: 1 positive, 0 negative
  std::int32_t precision;
  std::int32_t scale_word;
  const char* expected;  // exact text at the precision; "." for NULL, "untouched"
  std::int32_t status;
};

class BinaryToDecimal : public ::testing::TestWithParam<ToDecimalCase> {};

TEST_P(BinaryToDecimal, StoresTheValue) {
  const ToDecimalCase& c = GetParam();
  // The buffer starts with a stored 7 rather than zeros, so a conversion that writes nothing can
  // be told from one that stores zero. The snapshot is taken before the call for the "untouched"
  // comparison.
  dectest::Value v = value("7", 1);
  const std::vector<std::uint8_t> before = v.bytes;
  // Only the descriptor changes here; the bytes still hold the 7 until the conversion writes them
  // under the case's own precision and scale.
  v.d = dectest::desc(c.precision, c.scale_word);
  const i128 in = parse_int(c.input);
  std::int32_t status = 99;
  switch (c.kind) {
    case Kind::i32: {
      const auto x = static_cast<std::int32_t>(in);
      mdrcxi(&status, v.data(), v.dp(), &x);
      break;
    }
    case Kind::u32: {
      const auto x = static_cast<std::uint32_t>(in);
      mdrcxu(&status, v.data(), v.dp(), &x);
      break;
    }
    case Kind::s64: {
      // Keeps the low 64 bits in two's complement. The conversion takes the sign from the high
      // word alone, so -1 must arrive as two words of -1; the low word is plain bits even when it
      // looks negative.
      const auto bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(in));
      const auto high = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32));
      const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
      mdrsbiginttointernal_c(&status, v.data(), v.dp(), &high, &low);
      break;
    }
    case Kind::u64: {
      const auto bits = static_cast<std::uint64_t>(in);
      mdrubiginttointernal_c(&status, v.data(), v.dp(), static_cast<std::uint32_t>(bits >> 32),
                             static_cast<std::uint32_t>(bits));
      break;
    }
    case Kind::numeric: {
      // Back to unsigned before splitting, since a right shift of a negative value would copy the
      // sign bit. For 2^128 - 1 this yields four words of 0xFFFFFFFF.
      const auto m = static_cast<unsigned __int128>(in);
      mdrnumerictointernal_c(&status, v.data(), v.dp(), static_cast<std::uint32_t>(m >> 96),
                             static_cast<std::uint32_t>(m >> 64), static_cast<std::uint32_t>(m >> 32),
                             static_cast<std::uint32_t>(m), c.sign, c.scale);
      break;
    }
  }
  EXPECT_EQ(status, c.status);
  if (std::string(c.expected) == "untouched") {
    // A sign byte above 1 is refused before the common conversion frame is entered, so not even
    // NULL is stored. The whole buffer is compared to prove it.
    EXPECT_EQ(v.bytes, before);
  } else {
    // The stored bytes are compared, not a printed text, so an encoding that merely prints the
    // same number does not pass. The text form appears only in the failure message.
    EXPECT_EQ(hex(v), hex(value(c.expected, c.precision))) << dectest::text(v);
  }
}

// Surplus digits are cut, not rounded: 12345 with scale 3 is 12.345, has two integer digits, and
// at scale 2 keeps four digits, 12.34, with status -1. The magnitude 1 with scale 5 lies wholly
// below the second decimal and becomes 0, also with -1. On overflow the leading digits are still
// stored: -2147483648 at precision 9 gives -2147483640 with -3, and 123 at precision 4, scale 2,
// exceeds its two integer digits and gives -2. Precision 46 and scale 5 at precision 4 are out of
// range and store NULL.
INSTANTIATE_TEST_SUITE_P(
    Cases, BinaryToDecimal,
    ::testing::Values(
        ToDecimalCase{Kind::i32, "2147483647", 0, 1, 10, 0, "2147483647", 0},
        ToDecimalCase{Kind::i32, "-2147483648", 0, 1, 10, 0, "-2147483648", 0},
        ToDecimalCase{Kind::i32, "-2147483648", 0, 1, 9, 0, "-2147483640", -3},
        ToDecimalCase{Kind::i32, "12345", 0, 1, 3, -1, "12300", -1},
        ToDecimalCase{Kind::i32, "123", 0, 1, 4, 2, "123", -2},
        ToDecimalCase{Kind::i32, "0", 0, 1, 4, 2, "0", 0},
        ToDecimalCase{Kind::i32, "5", 0, 1, 46, 0, ".", -5},
        ToDecimalCase{Kind::i32, "5", 0, 1, 4, 5, ".", -5},
        ToDecimalCase{Kind::u32, "4294967295", 0, 1, 10, 0, "4294967295", 0},
        ToDecimalCase{Kind::s64, "9223372036854775807", 0, 1, 19, 0, "9223372036854775807", 0},
        ToDecimalCase{Kind::s64, "-9223372036854775808", 0, 1, 19, 0, "-9223372036854775808", 0},
        ToDecimalCase{Kind::s64, "-1", 0, 1, 1, -1, "-1", 0},
        ToDecimalCase{Kind::u64, "18446744073709551615", 0, 1, 20, 0, "18446744073709551615", 0},
        ToDecimalCase{Kind::numeric, "12345", 3, 1, 5, 3, "12.345", 0},
        ToDecimalCase{Kind::numeric, "12345", 3, 1, 5, 2, "12.34", -1},
        ToDecimalCase{Kind::numeric, "12345", 3, 0, 5, 3, "-12.345", 0},
        ToDecimalCase{Kind::numeric, "1", 5, 1, 3, 2, "0", -1},
        ToDecimalCase{Kind::numeric, "340282366920938463463374607431768211455", 0, 1, 45, 0,
                      "340282366920938463463374607431768211455", 0},
        ToDecimalCase{Kind::numeric, "12345", 3, 2, 5, 3, "untouched", -5}));

struct FromDecimalCase {
  Kind kind;
  const char* value;
  std::int32_t precision;
  std::int8_t scale;     // numeric structure only
  const char* expected;  // the integer, or "marker" (0x80000000) / "unwritten"
  std::int32_t status;
};

class DecimalToBinary : public ::testing::TestWithParam<FromDecimalCase> {};

TEST_P(DecimalToBinary, GivesTheInteger) {
  const FromDecimalCase& c = GetParam();
  dectest::Value v = value(c.value, c.precision);
  std::int32_t status = 99;
  std::string got;
  switch (c.kind) {
    case Kind::i32: {
      std::int32_t x = 7;
      mdrcix(&status, &x, v.data(), v.dp());
      // Status and value are both checked: an error that left x alone would show up as "7" and
      // fail the case instead of passing as "marker".
      got = error_status(status) && x == std::numeric_limits<std::int32_t>::min() ? "marker" : int_text(x);
      break;
    }
    case Kind::u32: {
      std::uint32_t x = 7;
      mdrcux(&status, &x, v.data(), v.dp());
      // 0x80000000 is also the ordinary unsigned value 2147483648, so here too the status decides
      // whether it stands for an error.
      got = error_status(status) && x == 0x80000000U ? "marker" : int_text(x);
      break;
    }
    case Kind::s64: {
      std::int32_t high = 7;
      std::int32_t low = 7;
      mdrinternaltosbigint(&status, &high, &low, v.data(), v.dp());
      const auto bits =
          (std::uint64_t{static_cast<std::uint32_t>(high)} << 32) | static_cast<std::uint32_t>(low);
      // Two words still at 7 mean that nothing was written. Read as a number they would be
      // 30064771079, which no case expects, and if just one word had been written the result would
      // appear as a number.
      got = (high == 7 && low == 7) ? "unwritten" : int_text(static_cast<std::int64_t>(bits));
      break;
    }
    case Kind::u64: {
      std::uint32_t high = 7;
      std::uint32_t low = 7;
      mdrinternaltoubigint(&status, &high, &low, v.data(), v.dp());
      got = (high == 7 && low == 7) ? "unwritten" : magnitude_text((std::uint64_t{high} << 32) | low);
      break;
    }
    case Kind::numeric: {
      std::uint32_t w[4] = {7, 7, 7, 7};
      std::uint8_t sign = 7;
      mdrinternaltonumeric(&status, &w[0], &w[1], &w[2], &w[3], &sign, &c.scale, v.data(), v.dp());
      const auto m = (static_cast<unsigned __int128>(w[0]) << 96) |
                     (static_cast<unsigned __int128>(w[1]) << 64) |
                     (static_cast<unsigned __int128>(w[2]) << 32) | w[3];
      // The sign byte serves as the sign of a write, because a successful conversion sets it to 0
      // or 1 together with the four words. A zero value gets 1, so it prints without a minus.
      got = sign == 7 ? "unwritten" : (sign == 0 ? "-" : "") + magnitude_text(m);
      break;
    }
  }
  EXPECT_EQ(got, c.expected);
  EXPECT_EQ(status, c.status);
}

// The range test comes before truncation and uses the unscaled value: 2147483647.9 still fits and
// is cut to 2147483647 with -1, while -0.7 is refused for an unsigned target although its integer
// part is zero. For the numeric structure the scale shifts the cut: 12.345 has two integer digits,
// scale 2 makes it four, so 1234 remains and the dropped 5 gives -1. Scale -1 leaves one digit of
// 12.5. With scale 40, 12.5 would need 42 digits, more than the 39 of the bound.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalToBinary,
    ::testing::Values(
        FromDecimalCase{Kind::i32, "2147483647", 10, 0, "2147483647", 0},
        FromDecimalCase{Kind::i32, "-2147483648", 10, 0, "-2147483648", 0},
        FromDecimalCase{Kind::i32, "2147483648", 10, 0, "marker", -2},
        FromDecimalCase{Kind::i32, "-2147483649", 10, 0, "marker", -3},
        FromDecimalCase{Kind::i32, "2147483647.9", 11, 0, "2147483647", -1},
        FromDecimalCase{Kind::i32, "0.7", 1, 0, "0", -1}, FromDecimalCase{Kind::i32, "-0.7", 1, 0, "0", -1},
        FromDecimalCase{Kind::i32, "-123.9", 4, 0, "-123", -1},
        FromDecimalCase{Kind::i32, "1E50", 1, 0, "marker", -2}, FromDecimalCase{Kind::i32, "0", 1, 0, "0", 0},
        FromDecimalCase{Kind::i32, ".", 3, 0, "marker", 1},
        FromDecimalCase{Kind::u32, "4294967295", 10, 0, "4294967295", 0},
        FromDecimalCase{Kind::u32, "4294967296", 10, 0, "marker", -2},
        FromDecimalCase{Kind::u32, "-0.7", 1, 0, "marker", -3},
        FromDecimalCase{Kind::s64, "9223372036854775807", 19, 0, "9223372036854775807", 0},
        FromDecimalCase{Kind::s64, "-9223372036854775808", 19, 0, "-9223372036854775808", 0},
        FromDecimalCase{Kind::s64, "9223372036854775808", 19, 0, "unwritten", -2},
        FromDecimalCase{Kind::s64, "-9223372036854775809", 19, 0, "unwritten", -3},
        FromDecimalCase{Kind::s64, "-1.5", 2, 0, "-1", -1},
        FromDecimalCase{Kind::s64, ".", 2, 0, "unwritten", 1},
        FromDecimalCase{Kind::u64, "18446744073709551615", 20, 0, "18446744073709551615", 0},
        FromDecimalCase{Kind::u64, "18446744073709551616", 20, 0, "unwritten", -2},
        FromDecimalCase{Kind::u64, "-1", 1, 0, "unwritten", -3},
        FromDecimalCase{Kind::numeric, "12.345", 5, 2, "1234", -1},
        FromDecimalCase{Kind::numeric, "12.345", 5, 3, "12345", 0},
        FromDecimalCase{Kind::numeric, "-12.345", 5, 3, "-12345", 0},
        FromDecimalCase{Kind::numeric, "12.5", 3, -1, "1", -1},
        FromDecimalCase{Kind::numeric, "0.05", 2, 1, "0", -1},
        FromDecimalCase{Kind::numeric, "0", 2, 1, "0", 0},
        FromDecimalCase{Kind::numeric, "340282366920938463463374607431768211455", 39, 0,
                        "340282366920938463463374607431768211455", 0},
        FromDecimalCase{Kind::numeric, "340282366920938463463374607431768211456", 39, 0, "unwritten", -2},
        FromDecimalCase{Kind::numeric, "-1E39", 1, 0, "unwritten", -3},
        // value x 10^scale beyond 39 digits: an overflow, not a wrapped result
        FromDecimalCase{Kind::numeric, "12.5", 3, 40, "unwritten", -2},
        FromDecimalCase{Kind::numeric, "1", 3, 5, "100000", 0}));

TEST(Digits128, WritesAndReadsDigitStrings) {
  std::uint8_t buf[48] = {};
  std::int32_t status = 99;
  std::int32_t length = 0;
  const std::int32_t offset = 2;
  const std::uint32_t max = 0xFFFFFFFFU;
  mdrcc128b(&status, &length, buf, &offset, &max, &max, &max, &max);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + 2), static_cast<std::size_t>(length)),
            "340282366920938463463374607431768211455");
  // Zero is written here as one digit "0", whereas bigint_to_str at the end of this test reports
  // length 0 for it.
  mdrcc128b_c(&status, &length, buf, 0, 0, 0, 0, 0);
  EXPECT_EQ(length, 1);
  EXPECT_EQ(buf[0], '0');

  std::uint32_t w[4] = {1, 1, 1, 1};
  const std::string text = "x340282366920938463463374607431768211455";
  // Reading starts at index 1, past the 'x'. Characters are not checked, so including it would
  // count as a digit of 72 and spoil the result.
  mdrc128bc_c(&status, &w[0], &w[1], &w[2], &w[3], dectest::bytes_of(text), 1, 39);
  EXPECT_EQ(status, 0);
  // The AND equals the maximum only if all four words are 0xFFFFFFFF; the OR below is zero in the
  // same way only if the three upper words are.
  EXPECT_EQ(w[0] & w[1] & w[2] & w[3], max);
  const std::int32_t len = 4;
  mdrc128bc(&status, &w[0], &w[1], &w[2], &w[3], dectest::bytes_of("x0042"), 1, &len);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(w[3], 42U);
  EXPECT_EQ(w[0] | w[1] | w[2], 0U);
  // More than 40 characters, or a value beyond 128 bits: nothing written.
  const std::string too_long(41, '1');
  mdrc128bc_c(&status, &w[0], &w[1], &w[2], &w[3], dectest::bytes_of(too_long), 0, 41);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(w[3], 42U);
  // This is 2^128, one above the maximum. Before the last digit the accumulated value ends in
  // 21145, while (max - 6) / 10 ends in 21144, so the step is refused before it can wrap. With a
  // last digit of 5 the two are equal and the value is accepted.
  mdrc128bc_c(&status, &w[0], &w[1], &w[2], &w[3],
              dectest::bytes_of("340282366920938463463374607431768211456"), 0, 39);
  EXPECT_EQ(status, -2);
  EXPECT_EQ(w[3], 42U);

  // Exactly enough for the longest 64-bit value, which has 20 digits; no terminator is written, so
  // the length is needed to build the string.
  std::uint8_t digits[20];
  bigint_to_str(digits, &length, 0xFFFFFFFFU, 0xFFFFFFFFU);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(digits), static_cast<std::size_t>(length)),
            "18446744073709551615");
  bigint_to_str(digits, &length, 0, 0);
  EXPECT_EQ(length, 0);
}

struct FromDoubleCase {
  double number;
  std::int32_t precision;
  std::int32_t scale;
  const char* expected;
  std::int32_t status;
};

class DoubleToDecimal : public ::testing::TestWithParam<FromDoubleCase> {};

TEST_P(DoubleToDecimal, RoundsHalfAwayFromZero) {
  const FromDoubleCase& c = GetParam();
  dectest::Value v = value("7", 1);
  v.d = dectest::desc(c.precision, c.scale);
  std::int32_t status = 99;
  mdrcxf(&status, v.data(), v.dp(), c.number);
  // Rounding is not reported: mdrcxf turns the lost-digits status into 0, so 1/3 at five digits
  // expects 0 here, unlike the integer conversions, which would return -1.
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(hex(v), hex(value(c.expected, c.precision))) << dectest::text(v);
}

// The double is first written with 16 significant digits and then rounded by the text parser, so
// 0.05 arrives as 5.000000000000000E-02 and becomes 0.1 at one decimal. 99.96 carries into a new
// integer digit, 100.0, which still fits precision 4 with scale 1. Negative zero is stored as
// plain zero, and 1e300 keeps its digits but reports overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleToDecimal,
    ::testing::Values(FromDoubleCase{0.1, 5, -1, "0.1", 0}, FromDoubleCase{1e300, 10, 0, "1E300", -2},
                      FromDoubleCase{2.5, 1, -1, "3", 0}, FromDoubleCase{-2.5, 1, -1, "-3", 0},
                      FromDoubleCase{1.0 / 3, 5, -1, "0.33333", 0},
                      FromDoubleCase{2.0 / 3, 5, -1, "0.66667", 0},
                      FromDoubleCase{123.456, 5, 2, "123.46", 0}, FromDoubleCase{0.05, 3, 1, "0.1", 0},
                      FromDoubleCase{0.04, 3, 1, "0", 0}, FromDoubleCase{-0.0, 3, 1, "0", 0},
                      FromDoubleCase{99.96, 4, 1, "100.0", 0},
                      FromDoubleCase{std::numeric_limits<double>::infinity(), 5, -1, ".", 1},
                      FromDoubleCase{std::nan(""), 5, -1, ".", 1}, FromDoubleCase{1.0, 46, -1, ".", -5}));

struct ToDoubleCase {
  const char* value;
  std::int32_t precision;
  double expected;
  std::int32_t status;
};

class DecimalToDouble : public ::testing::TestWithParam<ToDoubleCase> {};

TEST_P(DecimalToDouble, ReadsAllDigits) {
  const ToDoubleCase& c = GetParam();
  dectest::Value v = value(c.value, c.precision);
  double d = 7.0;
  std::int32_t status = 99;
  mdrcfx(&status, &d, v.data(), v.dp());
  // Exact equality is intended: std::from_chars returns the double nearest to the decimal text, so
  // it should match the compiler's reading of the same literal.
  EXPECT_EQ(d, c.expected);
  EXPECT_EQ(status, c.status);
}

constexpr double marker = -1.7976931348623157E+308;

// A text outside the range of double is settled by the exponent of the stored value: 1E400 has a
// positive one and gives the marker with -2, or -3 when negative, while 1E-400 quietly becomes 0
// with status 0. Precision 46 fails before any digits are read.
INSTANTIATE_TEST_SUITE_P(Cases, DecimalToDouble,
                         ::testing::Values(ToDoubleCase{"0.1", 5, 0.1, 0},
                                           ToDoubleCase{"-123.45", 5, -123.45, 0},
                                           ToDoubleCase{"0", 3, 0.0, 0},
                                           ToDoubleCase{"12345678901234567890123456789012345678901234.5", 45,
                                                        12345678901234567890123456789012345678901234.5, 0},
                                           ToDoubleCase{"1E400", 1, marker, -2},
                                           ToDoubleCase{"-1E400", 1, marker, -3},
                                           ToDoubleCase{"1E-400", 1, 0.0, 0}, ToDoubleCase{".", 3, marker, 1},
                                           ToDoubleCase{"1", 46, marker, -5}));

}  // namespace

// Integers of up to nine digits take a path of their own in both directions: the bytes and
// statuses agree with the text parser's, and fractions still report lost digits.
TEST(SmallIntegers, AgreeWithTheTextForm) {
  std::uint32_t seed = 7;
  // A small generator with a fixed seed, so a failure repeats on the next run. It relies on 32-bit
  // unsigned wraparound, and the shift drops the low bits, which repeat after short periods in a
  // generator of this kind.
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245U + 12345U;
    return (seed >> 8) % n;
  };
  for (int k = 0; k < 20000; ++k) {
    const auto p = static_cast<std::int32_t>(1 + next(12));
    // These are the two scales the short write path accepts; any other goes to the general path.
    const std::int32_t s = next(2) == 0 ? -1 : 0;
    std::int64_t x = next(10);
    // One digit plus up to eight more. Precisions run from 1 to 12, so some integers have more
    // digits than fit, and those, like zero, leave the short path for the general one.
    for (std::uint32_t d = next(9); d > 0; --d) x = x * 10 + next(10);  // up to 9 digits
    if (next(2) == 0) x = -x;
    const std::string text = int_text(x);
    dectest::Value parsed = dectest::parse(text, p, s);
    dectest::Value stored;
    stored.d = dectest::desc(p, s);
    mdrcxi_c(&stored.status, stored.data(), stored.dp(), static_cast<std::int32_t>(x));
    EXPECT_EQ(stored.status, parsed.status) << text << " p " << p;
    // Bytes and the way back are compared only for exact results; when digits do not fit, just the
    // statuses must agree.
    if (parsed.status == 0) {
      EXPECT_EQ(hex(stored.data(), (p + 4) / 2), hex(parsed.data(), (p + 4) / 2)) << text << " p " << p;
      std::int32_t back = 0, status = 99;
      // Reads the parser's bytes, not those just stored, so the reading path is tested
      // independently of the writing path.
      mdrcix(&status, &back, parsed.data(), parsed.dp());
      EXPECT_EQ(status, 0);
      EXPECT_EQ(back, x);
    }
  }
  dectest::Value fraction = value("12.5", 5);
  std::int32_t back = 0, status = 99;
  // The nonzero digit after the integer part makes the short path decline, and the general path
  // then truncates 12.5 to 12 and reports the loss.
  mdrcix(&status, &back, fraction.data(), fraction.dp());
  EXPECT_EQ(status, -1);
  EXPECT_EQ(back, 12);
}

// The nine-digit path of mdrcix answers as the general conversion does for any stored
// bytes of up to nine integer digits, malformed ones included (digit nibbles above 9, a
// leading zero digit, fraction digits, a spare nibble that is not 0, a complemented zero):
// the 64-bit conversion, which always takes the general path, is the reference.
TEST(SmallIntegers, ReadAnyBytesAsTheGeneralPath) {
  std::uint32_t seed = 11;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245U + 12345U;
    // The result is signed, unlike in the test above, because 2 is subtracted from it below and an
    // unsigned 0 - 2 would wrap.
    return static_cast<int>((seed >> 8) % n);
  };
  for (int k = 0; k < 50000; ++k) {
    const auto p = static_cast<std::int32_t>(1 + next(12));
    std::array<std::uint8_t, tavik::dec_max_bytes> v{};
    const int field = next(12) - 2 + tavik::dec_exponent_bias;  // exponents -2 to 9
    tavik::set_exponent_field(v.data(), field);
    const int nibbles = p % 2 == 0 ? p + 1 : p;  // an even precision's spare position too
    // About one nibble in eight is drawn from 0 to 15 and the rest from 0 to 9, so malformed
    // digits occur often while many values stay well formed.
    for (int i = 1; i <= nibbles; ++i) tavik::set_digit(v.data(), i, next(8) == 0 ? next(16) : next(10));
    if (next(50) == 0) v = {tavik::dec_zero_byte};
    // Complementing comes last, as in the short write path, because the exponent and digits are
    // set in their positive form. Applied to the zero byte it produces the complemented zero.
    if (next(2) == 0) tavik::complement(v.data(), p);
    const std::int32_t desc[3] = {0, p, 0};
    std::int32_t narrow_status = 99, narrow = 0;
    mdrcix(&narrow_status, &narrow, v.data(), desc);
    std::int32_t wide_status = 99, high = 0, low = 0;
    mdrinternaltosbigint(&wide_status, &high, &low, v.data(), desc);
    if (narrow_status != 0 && narrow_status != -1) continue;  // no 32-bit result to compare
    // The low word passes through an unsigned type so that its top bit does not spread into the
    // upper half; -5, for example, arrives as the words -1 and -5 and is joined to -5 again.
    const auto wide = static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32 |
                                                static_cast<std::uint32_t>(low));
    EXPECT_EQ(wide_status, narrow_status) << hex(v.data(), (p + 4) / 2) << " p " << p;
    EXPECT_EQ(wide, narrow) << hex(v.data(), (p + 4) / 2) << " p " << p;
  }
}
