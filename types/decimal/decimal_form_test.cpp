// Stored form: byte layout, the work form round trip and the byte order of values.
#include "types/decimal/decimal_form.h"

#include <algorithm>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "types/decimal/decimal_test_support.h"

namespace {

using dectest::hex;
using dectest::parse;

// One decimal text, the precision it is parsed at, and the exact stored bytes as spaced hex. The
// byte count must be (precision + 4) / 2, because the test compares that many bytes after
// repacking.
struct LayoutCase {
  const char* text;
  std::int32_t precision;
  const char* bytes;
};

class StoredLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(StoredLayout, IsByteExact) {
  const LayoutCase& c = GetParam();
  const dectest::Value v = parse(c.text, c.precision);
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(hex(v), c.bytes);
  // Unpacking and packing again gives the same bytes.
  tavik::WorkForm wa;
  tavik::movetowa(v.bytes.data(), c.precision, wa);
  // 24 bytes hold the widest case, precision 45: (45 + 4) / 2 = 24.
  std::uint8_t again[24];
  bool lost = false;
  ASSERT_TRUE(tavik::movefromwa(wa, again, lost));
  EXPECT_FALSE(lost);
  EXPECT_EQ(hex(again, (c.precision + 4) / 2), c.bytes);
}

// The exponent counts from a point before the first digit: 123.45 is 0.12345E3. Its field is 0xC00
// + 3 = C03, and the digits follow directly, giving C0 31 23 45. A negative value inverts each of
// these bytes, giving 3F CE DC BA. 1E998 has exponent 999, so its field is FE7.
INSTANTIATE_TEST_SUITE_P(
    Examples, StoredLayout,
    ::testing::Values(LayoutCase{"1", 1, "C0 11"}, LayoutCase{"-1", 1, "3F EE"},
                      LayoutCase{"123.45", 5, "C0 31 23 45"}, LayoutCase{"-123.45", 5, "3F CE DC BA"},
                      LayoutCase{"0", 1, "80 00"}, LayoutCase{"-0", 4, "80 00 00 00"},
                      LayoutCase{"0", 45,
                                 "80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
                      // even precision: the spare nibble is 0 (F in a negative value)
                      LayoutCase{"12", 2, "C0 21 20"}, LayoutCase{"-12", 2, "3F DE DF"},
                      LayoutCase{"0.001", 3, "BF E1 00"}, LayoutCase{"1E998", 1, "FE 71"},
                      LayoutCase{"1E-999", 1, "81 A1"}));

TEST(StoredForm, NullFillsEveryByteAndZeroUnpacksWithExponentZero) {
  std::uint8_t v[24];
  std::memset(v, 0, sizeof v);
  tavik::setnull(v, 45);
  EXPECT_TRUE(std::all_of(v, v + 24, [](std::uint8_t b) { return b == 0xFF; }));
  tavik::setnull(v + 1, 0);  // no valid precision: one byte
  tavik::setzero(v, 3);
  // Precision 3 takes three bytes, so the fourth must still hold the FF from setnull: setzero
  // writes nothing past the field.
  EXPECT_EQ(hex(v, 4), "80 00 00 FF");
  tavik::WorkForm wa;
  tavik::movetowa(v, 3, wa);
  EXPECT_EQ(wa.sign, 1);
  EXPECT_EQ(wa.exponent, 0);
  // A fresh WorkForm holds NUL characters, not '0'. This passes only because movetowa resets the
  // digits before it returns early for zero.
  EXPECT_TRUE(wa.all_zero());
}

TEST(StoredForm, PackingClearsTheSpareNibbleAndNormalises) {
  tavik::WorkForm wa;
  wa.reset(4, true, 3);
  std::memcpy(wa.digits.data(), "12345", 5);  // a digit in the spare position
  std::uint8_t v[24];
  bool lost = false;
  ASSERT_TRUE(tavik::movefromwa(wa, v, lost));
  EXPECT_TRUE(lost);
  EXPECT_EQ(hex(v, 4), hex(parse("-123.4", 4).bytes.data(), 4));
  wa.reset(3, false, 3);
  std::memcpy(wa.digits.data(), "0123", 4);  // a leading 0 moves into the exponent
  // movefromwa only ever raises this flag, so it has to be cleared between calls.
  lost = false;
  ASSERT_TRUE(tavik::movefromwa(wa, v, lost));
  EXPECT_FALSE(lost);
  // 0.0123E3 becomes 0.123E2: the digits move one place left and the exponent drops from 3 to 2.
  // The 3 that stood behind the precision is therefore kept.
  EXPECT_EQ(hex(v, 3), hex(parse("12.3", 3).bytes.data(), 3));
  // 0xC00 + 1008 is FF0, whose first byte would be the FF that marks NULL.
  wa.reset(1, false, 1008);
  wa.digits[0] = '1';
  EXPECT_FALSE(tavik::movefromwa(wa, v, lost));  // would encode as NULL: refused
  EXPECT_EQ(hex(v, 2), "FF FF");
}

// The digits up to the last one that is not '0', wherever in the work form it stands (the
// count reads eight digits at a time from the end).
TEST(StoredForm, SignificantDigitsEndAtTheLastDigitThatIsNotZero) {
  tavik::WorkForm wa;
  wa.reset(45);
  EXPECT_EQ(wa.significant(), 0);
  // Covers both loops of significant(): whole words are read from position 45 down to 6, and the
  // first six digits one at a time. At k = 0 the 7 replaces the 1, so the count is 1.
  for (int k = 0; k < tavik::dec_work_digits; ++k) {
    wa.reset(45);
    wa.digits[0] = '1';
    wa.digits[static_cast<std::size_t>(k)] = '7';
    EXPECT_EQ(wa.significant(), k + 1) << k;
  }
}

// The numeric order of (negative, exponent, digits), the way the test builds values.
struct Num {
  bool negative;
  int exponent;
  std::string digits;  // normalised, no trailing zeros; empty for zero
};

// Exponents can be compared before digits because the first digit is never 0. With trailing zeros
// removed, plain string order ranks the digits: "12" is a prefix of "123" and sorts below it. The
// result is reduced to -1, 0 or 1 to match the sign taken from memcmp.
int numeric_order(const Num& a, const Num& b) {
  auto signum = [](const Num& n) { return n.digits.empty() ? 0 : n.negative ? -1 : 1; };
  if (signum(a) != signum(b)) return signum(a) < signum(b) ? -1 : 1;
  if (signum(a) == 0) return 0;
  int mag = a.exponent != b.exponent ? (a.exponent < b.exponent ? -1 : 1) : a.digits.compare(b.digits);
  mag = mag < 0 ? -1 : mag > 0 ? 1 : 0;
  return a.negative ? -mag : mag;
}

TEST(StoredForm, ByteOrderIsNumericOrder) {
  // At precision 1 the keys are 3F EE, 3F FA, 80 00, C0 05 and C0 11. Inverting negative values
  // makes the larger magnitude sort lower, and NULL's FF bytes sort above every number here.
  const char* ordered[] = {"-1", "-0.5", "0", "0.5", "1"};
  for (std::int32_t p : {1, 2, 7, 45}) {
    std::vector<std::vector<std::uint8_t>> keys;
    for (const char* t : ordered) keys.push_back(parse(t, p).bytes);
    std::vector<std::uint8_t> null_key(24, 0);
    tavik::setnull(null_key.data(), p);
    keys.push_back(null_key);
    const std::size_t len = static_cast<std::size_t>((p + 4) / 2);
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
      EXPECT_LT(std::memcmp(keys[i].data(), keys[i + 1].data(), len), 0) << "p " << p << " at " << i;
    }
  }

  std::mt19937 rng(12345);
  for (int iter = 0; iter < 2000; ++iter) {
    const std::int32_t p = 1 + static_cast<std::int32_t>(rng() % 45);
    Num n[2];
    std::vector<std::uint8_t> key[2];
    for (int k = 0; k < 2; ++k) {
      n[k].negative = rng() % 2 == 0;
      n[k].exponent = static_cast<int>(rng() % 41) - 20;
      // Now and then takes an exponent from the ends of the range, so that keys far apart are
      // compared too.
      if (rng() % 10 == 0) n[k].exponent = k == 0 ? 999 : -998;
      // No digits means zero, possibly written with a minus sign; both spellings must give the
      // same key. Otherwise there are at most p digits, so parsing loses nothing and status 0 can
      // be required.
      const int count = rng() % 8 == 0 ? 0 : 1 + static_cast<int>(rng() % static_cast<unsigned>(p));
      for (int i = 0; i < count; ++i) n[k].digits += static_cast<char>('0' + rng() % 10);
      if (!n[k].digits.empty()) n[k].digits[0] = static_cast<char>('1' + rng() % 9);
      while (!n[k].digits.empty() && n[k].digits.back() == '0') n[k].digits.pop_back();
      const std::string t = std::string(n[k].negative ? "-" : "") + "0." +
                            (n[k].digits.empty() ? "0" : n[k].digits) + "E" + std::to_string(n[k].exponent);
      const dectest::Value v = parse(t, p);
      ASSERT_EQ(v.status, 0) << t;
      key[k] = v.bytes;
    }
    const int byte_order = std::memcmp(key[0].data(), key[1].data(), static_cast<std::size_t>((p + 4) / 2));
    EXPECT_EQ((byte_order > 0) - (byte_order < 0), numeric_order(n[0], n[1]))
        << n[0].digits << "E" << n[0].exponent << " vs " << n[1].digits << "E" << n[1].exponent;
  }
}

}  // namespace
