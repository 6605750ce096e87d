// Decimal arithmetic: the cases that show each rule, CEILING and FLOOR, and a randomized
// comparison with a plain digit-string model of the same rules.
#include "types/decimal/decimal_arith.h"

#include <algorithm>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "types/decimal/decimal_test_support.h"

namespace {

using dectest::hex;
using dectest::parse;

// One call of mdrari_c and its outcome. The operands are exact text at precisions pa and pb, "."
// again standing for NULL; op and loss take the codes of decimal_arith.h as plain numbers.
struct ArithCase {
  const char* a;
  std::int32_t pa;
  const char* b;
  std::int32_t pb;
  std::int32_t op;
  std::int32_t loss;
  std::string expected;  // exact text at precision pa; "." for NULL
  std::int32_t status;
};

class Arithmetic : public ::testing::TestWithParam<ArithCase> {};

// Runs one case and compares stored bytes, not text, so exponent, digits, sign complement and
// spare nibble must all match what the parser stores for the expected value.
TEST_P(Arithmetic, GivesResultInTheFirstField) {
  const ArithCase& c = GetParam();
  dectest::Value a = dectest::value(c.a, c.pa);
  dectest::Value b = dectest::value(c.b, c.pb);
  // The second operand is input only; its whole buffer is kept to show that the call leaves it as
  // it was.
  const std::vector<std::uint8_t> b_before = b.bytes;
  // 99 is none of the expected codes, so a call that forgot to set the status would fail the case.
  std::int32_t status = 99;
  mdrari_c(&status, a.data(), a.dp(), b.data(), b.dp(), c.op, c.loss);
  EXPECT_EQ(status, c.status);
  if (c.expected == ".") {
    // NULL fills the whole field with 0xFF. A field of precision p has (p + 4) / 2 bytes: 2 at
    // precision 1 and 24 at precision 45, the longest.
    EXPECT_EQ(hex(a), hex(std::vector<std::uint8_t>(24, 0xFF).data(), (c.pa + 4) / 2));
  } else {
    EXPECT_EQ(hex(a), hex(parse(c.expected, c.pa))) << dectest::text(a);
  }
  EXPECT_EQ(a.bytes[static_cast<std::size_t>((c.pa + 4) / 2)], 0xAA);  // nothing written past the field
  EXPECT_EQ(b.bytes, b_before);
}

// Must stay a named object at namespace scope: the case keeps only the pointer from c_str().
// Adding 1 carries through all sixteen digits, so the result gains a place and becomes 1E16.
const std::string nines16(16, '9');

INSTANTIATE_TEST_SUITE_P(
    Cases, Arithmetic,
    ::testing::Values(
        ArithCase{"0.1", 1, "0.2", 1, 1, 2, "0.3", 0}, ArithCase{"9", 1, "1", 1, 1, 2, "10", 0},
        ArithCase{"1", 1, "1", 1, 2, 2, "0", 0}, ArithCase{"-5", 1, "3", 1, 1, 2, "-2", 0},
        ArithCase{"5", 1, "-3", 1, 1, 2, "2", 0}, ArithCase{"3", 1, "5", 1, 2, 2, "-2", 0},
        ArithCase{"-5", 1, "-5", 1, 2, 2, "0", 0}, ArithCase{"99.9", 3, "0.1", 1, 1, 2, "100", 0},
        ArithCase{nines16.c_str(), 16, "1", 1, 1, 2, "1E16", 0},
        ArithCase{"-0.000000000000000000000000000000000000000000001", 45, "1", 1, 1, 2,
                  "0.999999999999999999999999999999999999999999999", 0},
        // digits lost: reported in loss mode 2 only; the result is cut, never rounded
        ArithCase{"1", 45, "1E-50", 1, 2, 2, "1", -1}, ArithCase{"1", 45, "1E-50", 1, 2, 1, "1", 0},
        ArithCase{"123.45", 5, "0.001", 1, 2, 2, "123.44", -1},
        ArithCase{"123.45", 5, "0.001", 1, 2, 1, "123.44", 0},
        // the smaller operand is cut to the window before subtracting
        ArithCase{"1.0", 2, "0.005", 1, 2, 2, "1.0", -1},
        ArithCase{"1.00", 3, "0.0123", 3, 2, 2, "0.988", -1},
        ArithCase{"10", 10, "3", 10, 4, 2, "3.333333333", -1},
        ArithCase{"1", 45, "7", 1, 4, 2, "0.142857142857142857142857142857142857142857142", -1},
        ArithCase{"1", 1, "0", 1, 4, 2, ".", -4}, ArithCase{"0", 1, "0", 1, 4, 2, ".", -4},
        ArithCase{"0", 1, "5", 1, 4, 2, "0", 0}, ArithCase{"0", 3, "5", 1, 3, 2, "0", 0},
        ArithCase{"5", 1, "0", 1, 3, 2, "0", 0}, ArithCase{"5", 1, "0", 1, 2, 2, "5", 0},
        ArithCase{"0", 3, "5", 1, 2, 2, "-5", 0}, ArithCase{"0", 3, "123.456", 6, 1, 2, "123", -1},
        ArithCase{"12345678901234567890", 45, "98765432109876543210", 20, 3, 2,
                  "1219326311370217952237463801111263526900", 0},
        ArithCase{"1219326311370217952237463801111263526900", 45, "98765432109876543210", 20, 4, 2,
                  "12345678901234567890", 0},
        ArithCase{"-2.5", 2, "4", 1, 3, 2, "-10", 0}, ArithCase{"-7", 1, "-2", 1, 4, 2, "3", -1},
        // exponent out of range: overflow makes the result NULL, underflow zero
        ArithCase{"1E600", 1, "1E600", 1, 3, 2, ".", -2}, ArithCase{"-1E600", 1, "1E600", 1, 3, 2, ".", -3},
        ArithCase{"1E-600", 1, "1E-600", 1, 3, 2, "0", -1}, ArithCase{"1E-600", 1, "1E600", 1, 4, 2, "0", -1},
        ArithCase{"4E999", 1, "5E999", 1, 1, 2, "9E999", 0}, ArithCase{"9E999", 1, "9E999", 1, 1, 2, ".", -2},
        ArithCase{"5E999", 1, "1E-2", 1, 4, 2, ".", -2},
        // NULL operands and bad arguments
        ArithCase{"1", 1, ".", 1, 1, 2, ".", 1}, ArithCase{".", 1, "1", 1, 1, 2, ".", 1},
        ArithCase{"1", 1, "1", 1, 5, 2, ".", -5}, ArithCase{"1", 1, "1", 1, 1, 3, ".", -5},
        ArithCase{"1", 1, "1", 46, 1, 2, ".", -5}));

TEST(Arithmetic, EvenPrecisionResultsKeepTheSpareNibbleZero) {
  dectest::Value a = parse("1.23", 4);
  dectest::Value b = parse("4.56789", 6);
  std::int32_t status = 99;
  mdrari_c(&status, a.data(), a.dp(), b.data(), b.dp(), 1, 2);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(hex(a), "C0 15 79 70");
  a = parse("-1.23", 4);
  mdrari_c(&status, a.data(), a.dp(), b.data(), b.dp(), 2, 2);
  EXPECT_EQ(hex(a), hex(parse("-5.797", 4)));
  // A negative value is stored with its bits complemented, so a spare nibble of zero reads as F
  // here.
  EXPECT_EQ(a.bytes[3] & 0x0F, 0x0F);
}

// Passing the same field twice works on the general path because multiply turns both operands into
// limbs before pack_result writes the first byte of the result.
TEST(Arithmetic, OperandsMayShareTheField) {
  dectest::Value a = parse("-12.5", 3);
  std::int32_t status = 99;
  mdrari_c(&status, a.data(), a.dp(), a.data(), a.dp(), 3, 2);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(hex(a), hex(parse("156", 3)));  // 156.25 cut to three digits
}

// Damaged stored bytes (digits above 9, a first digit 0) in either operand make the result
// NULL with status -7 for every operation, whichever path serves the precisions; before,
// a damaged divisor kept the long division running without end and an all-zero digit
// field read past the limbs it had.
TEST(Arithmetic, DamagedOperandsAreRefused) {
  // Places raw bytes in the buffer without the parser, which gives only well-formed values. It
  // leaves the descriptor alone, so the caller has to set the precision that fits the byte count.
  auto from_hex = [](const std::string& text) {
    dectest::Value v;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
      v.bytes[i / 2] = static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16));
    return v;
  };
  // Each precision matches its byte count, for example 14 bytes at 24. In the last case the
  // complement of 3F EF is C0 10: exponent C01, then a first digit of 0, which no nonzero value
  // may have.
  const struct {
    std::string damaged;  // stored bytes
    std::int32_t precision;
  } cases[] = {
      {"4E9A8E3849B4090010001B6563DC", 24},  // digits above 9, negative
      {"C01A", 1},                           // first digit above 9
      {"C0000000", 4},                       // exponent of a nonzero value, no digits
      {"C01234F6", 5},                       // a later digit above 9
      {"3FEF", 1},                           // negative, first digit 0 once complemented
  };
  for (const auto& c : cases) {
    // Precision of the intact operand: beside a short damaged one, 5 stays within a single
    // 16-digit word and 24 needs two.
    for (const std::int32_t p : {5, 24}) {
      for (std::int32_t op = 1; op <= 4; ++op) {
        for (const bool damaged_first : {false, true}) {
          // Both operands are built anew for every call, since the refused call overwrites the
          // first one with NULL.
          dectest::Value bad = from_hex(c.damaged);
          bad.d = dectest::desc(c.precision);
          dectest::Value good = parse("1.234", p);
          dectest::Value& first = damaged_first ? bad : good;
          const dectest::Value& second = damaged_first ? good : bad;
          std::int32_t status = 99;
          mdrari_c(&status, first.data(), first.dp(), second.bytes.data(), second.dp(), op, 2);
          EXPECT_EQ(status, -7) << c.damaged << " op " << op << " p " << p << " first " << damaged_first;
          // The length comes from the first operand's own descriptor, because either the damaged
          // or the intact value may be in that place.
          EXPECT_EQ(hex(first), hex(std::vector<std::uint8_t>(24, 0xFF).data(), (first.d[1] + 4) / 2));
        }
      }
    }
  }
}

// One CEILING (ceiling true) or FLOOR call; "." stands for NULL in both value and expected.
struct RoundCase {
  const char* value;
  std::int32_t precision;
  bool ceiling;
  const char* expected;
  std::int32_t status;
};

class CeilingFloor : public ::testing::TestWithParam<RoundCase> {};

TEST_P(CeilingFloor, RoundsToAnInteger) {
  const RoundCase& c = GetParam();
  dectest::Value v = dectest::value(c.value, c.precision);
  std::int32_t status = 99;
  (c.ceiling ? mdrcex : mdrflx)(&status, v.data(), v.dp());
  EXPECT_EQ(status, c.status);
  if (std::string(c.expected) == ".") {
    EXPECT_EQ(v.bytes[0], 0xFF);
  } else {
    EXPECT_EQ(hex(v), hex(parse(c.expected, c.precision))) << dectest::text(v);
  }
}

// 1E50 at precision 1 has exponent 51, beyond its digits, and is returned unchanged before any
// truncation. 0.5 truncates to zero, so its step is the addition 0 + 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CeilingFloor,
    ::testing::Values(RoundCase{"1.5", 2, true, "2", 0}, RoundCase{"-1.5", 2, true, "-1", 0},
                      RoundCase{"1.5", 2, false, "1", 0}, RoundCase{"-1.5", 2, false, "-2", 0},
                      RoundCase{"0.5", 1, true, "1", 0}, RoundCase{"-0.5", 1, false, "-1", 0},
                      RoundCase{"-0.5", 1, true, "0", 0}, RoundCase{"99.5", 3, true, "100", 0},
                      RoundCase{"-99.5", 3, false, "-100", 0}, RoundCase{"2", 1, true, "2", 0},
                      RoundCase{"1E50", 1, false, "1E50", 0}, RoundCase{"0", 1, true, "0", 0},
                      RoundCase{".", 1, true, ".", 1}));

// ---- A plain model of the rules on digit strings (non-negative integers) ----

std::string strip(std::string s) {
  // Zero, and an empty string too, becomes "0". The length comparison in big_cmp and the remainder
  // test in big_div depend on this single form.
  const auto i = s.find_first_not_of('0');
  return i == std::string::npos ? "0" : s.substr(i);
}

// Without leading zeros the longer number is the larger, and at equal length the text order is the
// numeric order.
int big_cmp(const std::string& a, const std::string& b) {
  const std::string x = strip(a);
  const std::string y = strip(b);
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return x.compare(y) < 0 ? -1 : x.compare(y) > 0 ? 1 : 0;
}

std::string big_add(const std::string& a, const std::string& b) {
  std::string r;
  int carry = 0;
  // Runs from the units up and goes on while a carry is left, so 99 + 1 gets its third digit.
  for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry != 0; ++i) {
    const int x = i < a.size() ? a[a.size() - 1 - i] - '0' : 0;
    const int y = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
    const int s = x + y + carry;
    r += static_cast<char>('0' + s % 10);
    carry = s / 10;
  }
  std::reverse(r.begin(), r.end());
  return strip(r);
}

// Requires a >= b, because a borrow left after the first digit of a is dropped. 100 - 1 yields 9,
// 9, 0 from the units up and is stripped to 99.
std::string big_sub(const std::string& a, const std::string& b) {  // a >= b
  std::string r;
  int borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    int d = a[a.size() - 1 - i] - '0' - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    borrow = d < 0 ? 1 : 0;
    r += static_cast<char>('0' + d + 10 * borrow);
  }
  std::reverse(r.begin(), r.end());
  return strip(r);
}

std::string big_mul(const std::string& a, const std::string& b) {
  // The product of digits i and j belongs in slot i + j + 1; slot 0 is room for the last carry.
  // Carries are settled only afterwards, as the sums of at most 45 products up to 81 fit easily in
  // an int.
  std::vector<int> acc(a.size() + b.size(), 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < b.size(); ++j) acc[i + j + 1] += (a[i] - '0') * (b[j] - '0');
  }
  for (std::size_t k = acc.size() - 1; k > 0; --k) {
    acc[k - 1] += acc[k] / 10;
    acc[k] %= 10;
  }
  std::string r;
  for (int d : acc) r += static_cast<char>('0' + d);
  return strip(r);
}

// Quotient of a by b; `exact` tells whether the remainder is 0.
std::string big_div(const std::string& a, const std::string& b, bool& exact) {
  std::string q;
  std::string rem = "0";
  for (char c : a) {
    rem = strip(rem + c);
    int d = 0;
    // The remainder was below b before the next digit was appended, so it is now below 10 b and
    // this loop counts at most 9.
    while (big_cmp(rem, b) >= 0) {
      rem = big_sub(rem, b);
      ++d;
    }
    q += static_cast<char>('0' + d);
  }
  exact = rem == "0";
  return strip(q);
}

// A value 0.digits x 10^e; digits empty for zero.
struct Model {
  bool negative = false;
  int e = 0;
  std::string digits;
  // Set when something other than zero was cut off; the tests expect status -1 for it in loss mode
  // 2.
  bool lost = false;
};

// A value from an integer string times 10^scale_exp.
Model from_integer(const std::string& integer, int scale_exp, bool negative) {
  Model m;
  m.digits = strip(integer);
  // Zero has no digits, exponent 0 and no sign, whatever sign was asked for.
  if (m.digits == "0") {
    m.digits.clear();
    return m;
  }
  m.negative = negative;
  // The point stands before the first digit, so the digit count goes into the exponent: 125 with
  // scale_exp -2 is 0.125E1, or 1.25.
  m.e = static_cast<int>(m.digits.size()) + scale_exp;
  return m;
}

Model cut(Model m, int p) {
  if (static_cast<int>(m.digits.size()) > p) {
    // Only a nonzero digit beyond p counts as a loss, and a loss noted earlier is kept. The
    // exponent stays, since digits are cut from the end of a fraction.
    m.lost |= m.digits.find_first_not_of('0', static_cast<std::size_t>(p)) != std::string::npos;
    m.digits.resize(static_cast<std::size_t>(p));
  }
  while (!m.digits.empty() && m.digits.back() == '0') m.digits.pop_back();
  return m;
}

// Computes what mdrari_c should give, with whole-number arithmetic on the digit strings. Both
// operands must be nonzero: an empty divisor would keep big_div subtracting forever.
Model model(const Model& a, int pa, const Model& b, int pb, int op) {
  const int na = static_cast<int>(a.digits.size());
  const int nb = static_cast<int>(b.digits.size());
  if (op == 3) {
    // Each operand is its digits as an integer times 10^(e - digit count). For 2.5 x 4 that is 25
    // x 4 = 100 with scale -1, which becomes 0.1E2.
    return cut(from_integer(big_mul(a.digits, b.digits), a.e - na + b.e - nb, a.negative != b.negative), pa);
  }
  if (op == 4) {
    // With k zeros appended the quotient has at least pa + na + 2 digits, so the cut always has
    // enough. For 10 / 3 at precision 10, k is 13 and the quotient is thirteen threes.
    const int k = pa + nb + 2;  // quotient digits to spare
    bool exact = true;
    const std::string q = big_div(a.digits + std::string(static_cast<std::size_t>(k), '0'), b.digits, exact);
    Model m = from_integer(q, a.e - na - k - (b.e - nb), a.negative != b.negative);
    // A remainder is a loss even if every quotient digit fits; cut adds the loss of nonzero digits
    // it drops.
    m.lost = !exact;
    return cut(m, pa);
  }
  const bool b_neg = b.negative != (op == 2);
  const bool subtract = a.negative != b_neg;
  const int window = std::max(pa, pb) + (subtract ? 1 : 0);
  int order = a.e != b.e ? (a.e < b.e ? -1 : 1) : a.digits.compare(b.digits);
  if (a.e == b.e) {
    std::string x = a.digits;
    std::string y = b.digits;
    // Padded to one length, fractions compare as text in numeric order, and "5" equals "50". 47 is
    // more than the 45 digits an operand can have.
    x.resize(47, '0');
    y.resize(47, '0');
    order = x.compare(y);
  }
  if (subtract && order == 0) return Model{};
  const Model& l = order >= 0 ? a : b;
  const Model& s = order >= 0 ? b : a;
  const bool negative = order >= 0 ? a.negative : b_neg;
  const int shift = l.e - s.e;
  // The smaller operand starts beyond the window, so the larger one is the result. The smaller is
  // not zero, hence the loss is certain.
  if (shift >= window) {
    Model m = l;
    m.negative = negative;
    m.lost = true;
    return cut(m, pa);
  }
  // Zeros in front line the smaller operand up with the larger one's exponent.
  std::string sd = std::string(static_cast<std::size_t>(shift), '0') + s.digits;
  bool lost = false;
  if (static_cast<int>(sd.size()) > window) {
    lost = sd.find_first_not_of('0', static_cast<std::size_t>(window)) != std::string::npos;
    sd.resize(static_cast<std::size_t>(window));
  }
  sd.resize(static_cast<std::size_t>(window), '0');
  std::string ld = l.digits;
  // This only pads: the window is never shorter than either precision, so the larger operand loses
  // nothing.
  ld.resize(static_cast<std::size_t>(window), '0');
  const std::string r = subtract ? big_sub(ld, sd) : big_add(ld, sd);
  // The integer r counts units of 10^(l.e - window), so a carry or cancelled leading digits
  // correct the exponent by themselves. For 99.9 + 0.1 at precisions 3 and 1, 999 + 001 = 1000 and
  // the exponent is 4 + 2 - 3 = 3, giving 0.1E3.
  Model m = from_integer(r, l.e - window, negative);
  m.lost = lost;
  return cut(m, pa);
}

// Writes the value in a form the parser takes, such as -0.156E3, so that model and result can be
// compared as stored bytes.
std::string model_text(const Model& m) {
  if (m.digits.empty()) return "0";
  return std::string(m.negative ? "-" : "") + "0." + m.digits + "E" + std::to_string(m.e);
}

// Operands whose long division meets a quotient estimate one too large, which only the
// subtraction shows (it goes below zero and the divisor is added back): rare enough that
// random operands do not find them.
TEST(Arithmetic, LongDivisionTakesBackAnEstimateOneTooLarge) {
  const struct {
    const char* a;
    int pa;
    const char* b;
    int pb;
  } cases[] = {
      {"999090000990909999909009900090000000909999", 45, "90000000900000909900000990990999909009", 38},
      {"19009009909000909009099090909000009999", 38, "190090099090009099990900000009", 31},
      {"9990900909990099", 16, "99990000000000990990009090909009", 38},
  };
  for (const auto& c : cases) {
    // Sign and exponent are arbitrary here: the estimates depend on the digits alone.
    const Model ma{true, 3, c.a};
    const Model mb{false, -2, c.b};
    dectest::Value a = parse(model_text(ma), c.pa);
    dectest::Value b = parse(model_text(mb), c.pb);
    std::int32_t status = 99;
    mdrari_c(&status, a.data(), a.dp(), b.data(), b.dp(), 4, 2);
    const Model expected = model(ma, c.pa, mb, c.pb, 4);
    EXPECT_EQ(hex(a), hex(parse(model_text(expected), c.pa))) << c.a << " / " << c.b;
    EXPECT_EQ(status, expected.lost ? -1 : 0);
  }
}

TEST(Arithmetic, AgreesWithADigitStringModel) {
  // The fixed seed and plain remainders of the generator's output give the same operands on every
  // run.
  std::mt19937 rng(2024);
  auto random_value = [&](int p, Model& m) {
    m = Model{};
    m.negative = rng() % 2 == 0;
    // Exponents from -30 to 30 allow shifts beyond the window, yet keep every result far from
    // overflow and underflow.
    m.e = static_cast<int>(rng() % 61) - 30;
    const int n = 1 + static_cast<int>(rng() % static_cast<unsigned>(p));
    const bool full = rng() % 2 == 0;  // all p digits, often nines, to provoke carries
    for (int i = 0; i < (full ? p : n); ++i)
      m.digits += static_cast<char>('0' + (rng() % 4 == 0 ? 9 : rng() % 10));
    // A first digit of 1 to 9 keeps the value normalised and nonzero, and it also ends the removal
    // of trailing zeros.
    m.digits[0] = static_cast<char>('1' + rng() % 9);
    while (m.digits.back() == '0') m.digits.pop_back();
  };
  for (int iter = 0; iter < 4000; ++iter) {
    // Precisions at the edges of the 16-digit words are picked more often.
    static constexpr int edges[] = {1, 2, 15, 16, 31, 32, 44, 45};
    // In the general path 15 digits need one word, 16 and 31 need two, and 32 needs three, as one
    // more nibble is wanted.
    auto precision = [&] { return rng() % 2 == 0 ? edges[rng() % 8] : 1 + static_cast<int>(rng() % 45); };
    const int pa = precision();
    const int pb = rng() % 3 == 0 ? pa : precision();
    const int op = 1 + static_cast<int>(rng() % 4);
    Model ma;
    Model mb;
    random_value(pa, ma);
    random_value(pb, mb);
    // Nearly equal exponents make the digits overlap, which brings out carries and the cancelling
    // of leading digits.
    if (op <= 2 && rng() % 4 == 0) mb.e = ma.e - static_cast<int>(rng() % 3);  // close exponents
    dectest::Value a = parse(model_text(ma), pa);
    dectest::Value b = parse(model_text(mb), pb);
    // No operand has more digits than its precision, so parsing must be exact; otherwise the model
    // and the call would start from different values.
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    std::int32_t status = 99;
    mdrari_c(&status, a.data(), a.dp(), b.data(), b.dp(), op, 2);
    const Model expected = model(ma, pa, mb, pb, op);
    const std::string what = model_text(ma) + " op " + std::to_string(op) + " " + model_text(mb) + " at " +
                             std::to_string(pa) + "/" + std::to_string(pb);
    // Stops at the first mismatch and prints operands, operation and precisions, enough to repeat
    // the case alone.
    ASSERT_EQ(hex(a), hex(parse(model_text(expected), pa))) << what << " gave " << dectest::text(a);
    ASSERT_EQ(status, expected.lost ? -1 : 0) << what;
  }
}

}  // namespace
