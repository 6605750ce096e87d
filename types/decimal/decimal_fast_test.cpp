// Fast path of the decimal arithmetic: mdrari_c, which tries it first, must give the
// general path's bytes and status. The cases sit at its edges: the one-word limit (15
// digits against 16), three-word sums and products up to 45 digits, the exponent window
// (-512..511), carries, cancellation, equal magnitudes, the spare nibble of even
// precisions, results that overflow or underflow, a field shared by both operands, and
// malformed operands that it must hand on untouched.
#include "types/decimal/decimal_fast.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "types/decimal/decimal_arith.h"
#include "types/decimal/decimal_test_support.h"

namespace {

using dectest::hex;

// Runs the operation through mdrari_c and through the general path alone on copies of
// the operands and expects the same bytes (the whole buffers, so nothing is written past
// the field) and the same status. Returns mdrari_c's result.
dectest::Value run_both(const dectest::Value& a, const dectest::Value& b, std::int32_t op, std::int32_t loss,
                        bool shared = false) {
  dectest::Value x = a;
  dectest::Value y = b;
  dectest::Value gx = a;
  dectest::Value gy = b;
  std::int32_t status = 99;
  std::int32_t general = 98;
  if (shared) {
    mdrari_c(&status, x.data(), x.dp(), x.data(), x.dp(), op, loss);
    tavik::arith_general(&general, gx.data(), gx.dp(), gx.data(), gx.dp(), op, loss);
  } else {
    mdrari_c(&status, x.data(), x.dp(), y.data(), y.dp(), op, loss);
    tavik::arith_general(&general, gx.data(), gx.dp(), gy.data(), gy.dp(), op, loss);
  }
  const std::string what = dectest::text(a) + " op " + std::to_string(op) + " " + dectest::text(b) + " at " +
                           std::to_string(a.d[1]) + "/" + std::to_string(b.d[1]) + " loss " +
                           std::to_string(loss);
  EXPECT_EQ(x.bytes, gx.bytes) << what;
  EXPECT_EQ(y.bytes, b.bytes) << what;
  EXPECT_EQ(status, general) << what;
  x.status = status;
  return x;
}

struct EdgeCase {
  const char* a;
  std::int32_t pa;
  const char* b;
  std::int32_t pb;
  std::int32_t op;
  const char* expected;  // exact text at precision pa; "." for NULL
  std::int32_t status;   // in loss mode 2
};

class FastPathEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(FastPathEdges, AgreeWithTheGeneralPath) {
  const EdgeCase& c = GetParam();
  const dectest::Value a = dectest::parse(c.a, c.pa);
  const dectest::Value b = dectest::parse(c.b, c.pb);
  ASSERT_EQ(a.status, 0);
  ASSERT_EQ(b.status, 0);
  run_both(a, b, c.op, dec_loss_silent);
  const dectest::Value r = run_both(a, b, c.op, dec_loss_report);
  EXPECT_EQ(r.status, c.status);
  if (std::string(c.expected) == ".") {
    EXPECT_EQ(r.bytes[0], 0xFF);
  } else {
    EXPECT_EQ(hex(r), hex(dectest::parse(c.expected, c.pa))) << dectest::text(r);
  }
}

const std::string n15(15, '9');
const std::string n38(38, '9');
const std::string n45(45, '9');
const std::string square38 = n38.substr(0, 37) + "8E38";  // (10^38 - 1)^2 cut to 38 digits
const std::string square45 = n45.substr(0, 44) + "8E45";

INSTANTIATE_TEST_SUITE_P(
    Cases, FastPathEdges,
    ::testing::Values(
        // carries into a new first digit, at one word and across the 15/16 limit
        EdgeCase{n15.c_str(), 15, "1", 1, 1, "1E15", 0}, EdgeCase{n15.c_str(), 15, "1", 16, 1, "1E15", 0},
        EdgeCase{"9.5", 2, "0.5", 1, 1, "10", 0}, EdgeCase{"-9.5", 2, "-0.7", 1, 1, "-10", -1},
        // cancellation: the guard digit of a difference, and equal magnitudes
        EdgeCase{"1", 15, "0.000000000000001", 15, 2, "0.999999999999999", 0},
        EdgeCase{"1", 15, "0.0000000000000001", 15, 2, "1", -1},
        EdgeCase{"1000000000000000", 15, "1", 15, 2, "999999999999999", 0},
        EdgeCase{"123.45", 5, "123.45", 5, 2, "0", 0}, EdgeCase{"-123.45", 5, "123.45", 14, 1, "0", 0},
        EdgeCase{"0.5", 1, "0.49999999999999", 14, 2, "1E-14", 0},
        // the smaller operand wholly beyond the window, and cut at it
        EdgeCase{"1E40", 15, "1", 15, 1, "1E40", -1}, EdgeCase{"1.0", 2, "0.005", 1, 2, "1.0", -1},
        // even precisions keep the spare nibble 0
        EdgeCase{"1.23", 14, "4.56789", 6, 1, "5.79789", 0}, EdgeCase{"99", 2, "99", 2, 3, "9800", -1},
        // products and quotients, one word
        EdgeCase{n15.c_str(), 15, n15.c_str(), 15, 3, "999999999999998000000000000000", -1},
        EdgeCase{"-2.5", 2, "4", 1, 3, "-10", 0}, EdgeCase{"10", 10, "3", 10, 4, "3.333333333", -1},
        EdgeCase{"1", 15, "7", 1, 4, "0.142857142857142", -1}, EdgeCase{"9", 1, "0.3", 1, 4, "30", 0},
        EdgeCase{"1", 15, n15.c_str(), 15, 4, "1.00000000000000E-15", -1},
        EdgeCase{n15.c_str(), 15, "1.1", 2, 4, "909090909090908", -1},
        // sums and differences of up to 45 digits: carries and borrows across words, the
        // smaller operand inside, at and beyond the window
        EdgeCase{n38.c_str(), 38, "1", 1, 1, "1E38", 0}, EdgeCase{n45.c_str(), 45, "1", 45, 1, "1E45", 0},
        EdgeCase{"1", 45, "1E-44", 45, 2, "0.99999999999999999999999999999999999999999999", 0},
        EdgeCase{"1E40", 45, "1", 45, 1, "10000000000000000000000000000000000000001", 0},
        EdgeCase{"1E45", 45, "1", 38, 1, "1E45", -1}, EdgeCase{"-1E50", 45, "-1", 45, 2, "-1E50", -1},
        EdgeCase{"12345678901234567890.123", 38, "-12345678901234567890.122", 38, 1, "0.001", 0},
        // a running sum of 20 digits whose digits fit its first word, of either sign, and sums
        // that reach past that word: a carry, a digit shifted behind it, a digit already there
        // in either operand
        EdgeCase{"1234567890123", 20, "5", 10, 1, "1234567890128", 0},
        EdgeCase{"-1000", 20, "250", 10, 1, "-750", 0}, EdgeCase{"-1000", 20, "-250", 10, 1, "-1250", 0},
        EdgeCase{"9999999999999", 20, "1", 10, 1, "10000000000000", 0},
        EdgeCase{"123456789012", 20, "0.5", 10, 1, "123456789012.5", 0},
        EdgeCase{"12345678901234", 20, "10", 10, 1, "12345678901244", 0},
        EdgeCase{"10000000000000", 20, "1000000000000.5", 20, 1, "11000000000000.5", 0},
        // products of up to 45 digits
        EdgeCase{n38.c_str(), 38, n38.c_str(), 38, 3, square38.c_str(), -1},
        EdgeCase{n45.c_str(), 45, n45.c_str(), 45, 3, square45.c_str(), -1},
        EdgeCase{"12345678901234567890", 45, "98765432109876543210", 20, 3,
                 "1219326311370217952237463801111263526900", 0},
        EdgeCase{"0.5", 16, "0.2", 1, 3, "0.1", 0}, EdgeCase{"-3", 1, "0.5", 45, 3, "-1", -1},
        // the exponent window: 1E510 (e = 511) is inside, 1E511 (e = 512) outside
        EdgeCase{"1E510", 15, "1E510", 15, 1, "2E510", 0}, EdgeCase{"1E511", 15, "1E511", 15, 1, "2E511", 0},
        EdgeCase{"1E-512", 15, "1E-513", 15, 1, "1.1E-512", 0},
        EdgeCase{"1E-513", 15, "1", 15, 3, "1E-513", 0}, EdgeCase{"1E-514", 15, "1", 15, 3, "1E-514", 0},
        // results beyond the exponent range: overflow makes NULL, underflow zero
        EdgeCase{"5E510", 15, "5E510", 15, 3, ".", -2}, EdgeCase{"-5E510", 38, "5E510", 38, 3, ".", -3},
        EdgeCase{"1E-510", 15, "1E-510", 15, 3, "0", -1}, EdgeCase{"1E-510", 15, "1E510", 15, 4, "0", -1},
        EdgeCase{"1E510", 15, "1E-510", 15, 4, ".", -2}));

TEST(FastPath, AFieldSharedByBothOperands) {
  for (const char* text : {"-12.5", "99999", "0.001"}) {
    for (std::int32_t op = 1; op <= 4; ++op)
      run_both(dectest::parse(text, 5), dectest::parse(text, 5), op, 2, true);
  }
  run_both(dectest::parse(n38, 38), dectest::parse(n38, 38), 3, 2, true);
}

// Operands that are not well formed go to the general path unchanged, which refuses them:
// a nibble above 9, a first digit 0. A spare nibble that is not 0 is taken as a digit, as
// the general path takes it.
TEST(FastPath, MalformedOperandsGetTheGeneralResult) {
  struct Damage {
    std::size_t byte;
    std::uint8_t set;  // or-ed into the byte of the positive value
  };
  for (const Damage d : {Damage{2, 0xA0}, Damage{1, 0x0F}, Damage{8, 0x05}}) {
    dectest::Value bad = dectest::parse("1.2345678901234", 14);
    bad.bytes[d.byte] = static_cast<std::uint8_t>(bad.bytes[d.byte] | d.set);
    const dectest::Value good = dectest::parse("7.5", 3);
    for (std::int32_t op = 1; op <= 4; ++op) {
      run_both(bad, good, op, 2);
      run_both(good, bad, op, 2);
    }
  }
  dectest::Value no_first_digit = dectest::parse("5", 15);
  no_first_digit.bytes[1] &= 0xF0;  // d1 = 0 with a nonzero exponent
  dectest::Value wide_bad = dectest::parse("1.2345678901234567890123456789", 38);
  wide_bad.bytes[17] = 0xC0;  // beyond the first word of digits
  for (std::int32_t op = 1; op <= 4; ++op) {
    run_both(no_first_digit, dectest::parse("5", 15), op, 2);
    run_both(dectest::parse("5", 15), no_first_digit, op, 2);
    run_both(wide_bad, dectest::parse("-7.5", 38), op, 2);
    run_both(dectest::parse("-7.5", 38), wide_bad, op, 2);
  }
}

// Random well-formed operands at the edge precisions, all four operations and both loss
// modes; values often all nines (carries), with exponents near each other (cancellation)
// and near the window's edges.
TEST(FastPath, AgreesWithTheGeneralPathOnRandomOperands) {
  std::mt19937 rng(7);
  static constexpr std::int32_t precisions[] = {1, 2, 14, 15, 16, 17, 31, 32, 38, 44, 45};
  auto pick = [&] { return precisions[rng() % std::size(precisions)]; };
  auto random_text = [&](std::int32_t p, int e) {
    std::string t = rng() % 2 == 0 ? "-0." : "0.";
    const int n = rng() % 2 == 0 ? p : 1 + static_cast<int>(rng() % static_cast<unsigned>(p));
    for (int i = 0; i < n; ++i)
      t += static_cast<char>('0' + (rng() % 3 == 0 ? 9 : (i == 0 ? 1 : 0) + rng() % 9));
    return t + "E" + std::to_string(e);
  };
  for (int iter = 0; iter < 20000; ++iter) {
    const std::int32_t pa = pick();
    const std::int32_t pb = rng() % 3 == 0 ? pa : pick();
    const std::int32_t op = 1 + static_cast<std::int32_t>(rng() % 4);
    int ea = static_cast<int>(rng() % 41) - 20;
    if (rng() % 8 == 0) ea = (rng() % 2 == 0 ? 511 : -512) - static_cast<int>(rng() % 3) + 1;
    const int eb = rng() % 2 == 0 ? ea - static_cast<int>(rng() % 3) : static_cast<int>(rng() % 41) - 20;
    const dectest::Value a = dectest::parse(random_text(pa, ea), pa);
    const dectest::Value b = dectest::parse(random_text(pb, eb), pb);
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    run_both(a, b, op, 1 + static_cast<std::int32_t>(rng() % 2));
    if (HasFailure()) return;
  }
}

// Stored bytes of precision `p` made directly, not through a text: exponent `e` and `digits`
// leading digits drawn from `rng`, a third of them nines (for carries), the first never 0.
dectest::Value stored_digits(std::mt19937_64& rng, std::int32_t p, int e, int digits) {
  const auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  dectest::Value v;
  v.d = dectest::desc(p, -1);
  std::fill_n(v.bytes.begin(), tavik::stored_length(p), 0);
  tavik::set_exponent_field(v.data(), e + tavik::dec_exponent_bias);
  for (int i = 1; i <= digits; ++i) {
    const int d = below(3) == 0 ? 9 : below(10);
    tavik::set_digit(v.data(), i, i == 1 && d == 0 ? 1 : d);
  }
  return v;
}

// The in-place step of a running sum against the general path, on stored bytes made
// directly: mostly operands whose second one falls within the first's digits (the case it
// takes), of either sign, with nines for carries up to and past the first digit, the last
// digit at the first's precision and one behind it, second operands that copy the first's
// leading digits (differences that lose their first digit, reach zero or go below it), and
// among them zero, NULL and damaged operands and digits in the spare nibble, which it must
// leave alone. mdrari_c must give the general path's bytes and status whichever way it goes,
// and so must a count's step of one (dec_add_one_in_place) on the first operand.
TEST(FastPath, AnInPlaceSumAgreesWithTheGeneralPath) {
  std::mt19937_64 rng(52);
  const auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const auto make = [&](std::int32_t p, int e, int digits) {
    dectest::Value v = stored_digits(rng, p, e, digits);
    switch (below(64)) {
      case 0: tavik::setnull(v.data(), p); break;
      case 1: tavik::setzero(v.data(), p); break;
      case 2: if (p % 2 == 0) tavik::set_digit(v.data(), p + 1, 1 + below(9)); break;
      case 3: tavik::set_digit(v.data(), 1 + below(p), 10 + below(6)); break;
      default: break;
    }
    if (below(8) == 0 && !tavik::is_null(v.data()) && !tavik::is_zero(v.data())) tavik::complement(v.data(), p);
    return v;
  };
  const dectest::Value one = dectest::parse("1", 1);
  int taken = 0;
  constexpr int cases = 2000000;
  for (int iter = 0; iter < cases; ++iter) {
    const std::int32_t pa = 16 + below(30);
    const std::int32_t pb = below(2) == 0 ? 10 : 1 + below(45);
    int ea = below(41) - 20;
    if (below(16) == 0) ea = tavik::dec_max_exponent - below(2);
    const int na = below(2) == 0 ? pa : 1 + below(pa);
    const int nb = below(2) == 0 ? std::min(pb, 1 + below(4)) : 1 + below(pb);
    // The second operand's last digit lands at most two places behind the first's last.
    const int eb = below(16) == 0 ? ea + 1 + below(3) : ea - below(std::max(pa - nb, 0) + 3);
    const dectest::Value a = make(pa, ea, na);
    dectest::Value b = make(pb, eb, nb);
    if (below(8) == 0 && !tavik::is_null(a.bytes.data()) && !tavik::is_zero(a.bytes.data())) {
      // The first operand's leading digits, one of them perhaps moved by one, of either sign.
      std::fill_n(b.bytes.begin(), tavik::stored_length(pb), 0);
      tavik::set_exponent_field(b.data(), tavik::exponent_field(a.bytes.data()));
      const int n = std::min({pa, pb, 1 + below(pa)});
      for (int i = 1; i <= n; ++i) tavik::set_digit(b.data(), i, tavik::digit_at(a.bytes.data(), i));
      const int at = 1 + below(n);
      const int d = tavik::digit_at(b.data(), at) + (below(2) == 0 ? 1 : -1);
      if (below(2) == 0 && d >= 0 && d <= 9 && (at > 1 || d > 0)) tavik::set_digit(b.data(), at, d);
      if (below(2) == 0) tavik::complement(b.data(), pb);
    }
    const std::int32_t loss = 1 + below(2);
    dectest::Value x = a;
    dectest::Value g = a;
    dectest::Value y = a;
    std::int32_t status = 99;
    std::int32_t general = 98;
    mdrari_c(&status, x.data(), x.dp(), b.bytes.data(), b.dp(), dec_add, loss);
    tavik::arith_general(&general, g.data(), g.dp(), b.bytes.data(), b.dp(), dec_add, loss);
    const bool fast = tavik::fast::add_in_place(y.data(), pa, b.bytes.data(), pb);
    taken += fast ? 1 : 0;
    const std::string what = hex(a.bytes.data(), tavik::stored_length(pa)) + " + " +
                             hex(b.bytes.data(), tavik::stored_length(pb)) + " at " + std::to_string(pa) + "/" +
                             std::to_string(pb) + " loss " + std::to_string(loss);
    ASSERT_EQ(x.bytes, g.bytes) << what;
    ASSERT_EQ(status, general) << what;
    if (fast) {
      ASSERT_EQ(y.bytes, g.bytes) << what;
      ASSERT_EQ(general, 0) << what;
    } else {
      ASSERT_EQ(y.bytes, a.bytes) << what;
    }
    dectest::Value c = a;
    dectest::Value gc = a;
    tavik::arith_general(&general, gc.data(), gc.dp(), one.bytes.data(), one.dp(), dec_add, loss);
    if (dec_add_one_in_place(c.data(), pa)) {
      ASSERT_EQ(c.bytes, gc.bytes) << what << " plus one";
      ASSERT_EQ(general, 0) << what << " plus one";
    } else {
      ASSERT_EQ(c.bytes, a.bytes) << what << " plus one";
    }
  }
  // The generator is meant to reach the in-place step most of the time.
  EXPECT_GT(taken, cases / 4);
}

// A running sum's step taken in place (dec_add_in_place) only where mdrari_c's addition takes
// the wide path, which tries the same step first: both precisions within one word are the
// one-word path's and beyond 45 digits the general path's, and the sum is left untouched for
// them. Where it is taken, the bytes are mdrari_c's, with status 0.
TEST(FastPath, ARunningSumStepInPlaceTakesWhatTheWidePathTakesFirst) {
  struct Case {
    std::int32_t pa, pb;
    const char* a;
    const char* b;
    bool taken;
  };
  const Case cases[] = {
      {31, 10, "4567", "891", true},    // a SUM of INTEGER values
      {16, 15, "-4567", "-891", true},  // the narrowest pair the wide path takes
      {15, 16, "4567", "891", true},
      {45, 45, "4567", "891", true},
      {15, 15, "4567", "891", false},  // one word each: the one-word path's
      {10, 10, "4567", "891", false},
      {46, 10, "4567", "891", false},  // beyond the wide path
      {31, 46, "4567", "891", false},
      {31, 10, "9999", "1", false},  // a carry past the first digit moves the exponent
      {31, 10, "4567", ".", false},  // NULL is mdrari_c's
  };
  for (const Case& c : cases) {
    const dectest::Value a = dectest::value(c.a, c.pa);
    const dectest::Value b = dectest::value(c.b, c.pb);
    dectest::Value in_place = a;
    dectest::Value by_call = a;
    std::int32_t status = 99;
    mdrari_c(&status, by_call.data(), by_call.dp(), b.bytes.data(), b.dp(), dec_add, dec_loss_silent);
    const std::string what =
        std::string(c.a) + " + " + c.b + " at " + std::to_string(c.pa) + "/" + std::to_string(c.pb);
    ASSERT_EQ(dec_add_in_place(in_place.data(), c.pa, b.bytes.data(), c.pb), c.taken) << what;
    if (c.taken) {
      EXPECT_EQ(in_place.bytes, by_call.bytes) << what;
      EXPECT_EQ(status, 0) << what;
    } else {
      EXPECT_EQ(in_place.bytes, a.bytes) << what;
    }
  }
}

// The in-place sum within the first stored word, where one operand is short (its bytes end in
// that word or just behind it: precisions 12 to 15) and the other long: its digits up to and
// past the thirteenth, the last digit the word holds, of either sign.
TEST(FastPath, AFirstWordSumOfAShortAndALongOperandAgreesWithTheGeneralPath) {
  std::mt19937_64 rng(1217);
  const auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const auto make = [&](std::int32_t p, int e, int digits) {
    dectest::Value v = stored_digits(rng, p, e, digits);
    if (below(3) == 0) tavik::complement(v.data(), p);
    return v;
  };
  for (int iter = 0; iter < 200000; ++iter) {
    const bool short_first = below(2) == 0;
    const std::int32_t short_p = 12 + below(4);
    const std::int32_t long_p = 14 + below(32);
    const std::int32_t pa = short_first ? short_p : long_p;
    const std::int32_t pb = short_first ? long_p : short_p;
    const int ea = below(15);
    const int eb = ea - below(3);
    const int na = 1 + below(std::min(pa, 15));
    const int nb = 1 + below(std::min(pb, 15));
    const dectest::Value a = make(pa, ea, na);
    const dectest::Value b = make(pb, eb, nb);
    dectest::Value x = a;
    dectest::Value g = a;
    std::int32_t status = 99;
    std::int32_t general = 98;
    const std::int32_t loss = 1 + below(2);
    mdrari_c(&status, x.data(), x.dp(), b.bytes.data(), b.dp(), dec_add, loss);
    tavik::arith_general(&general, g.data(), g.dp(), b.bytes.data(), b.dp(), dec_add, loss);
    const std::string what = hex(a.bytes.data(), tavik::stored_length(pa)) + " + " +
                             hex(b.bytes.data(), tavik::stored_length(pb)) + " at " + std::to_string(pa) +
                             "/" + std::to_string(pb);
    ASSERT_EQ(x.bytes, g.bytes) << what;
    ASSERT_EQ(status, general) << what;
  }
}

}  // namespace
