// Decimal moves, fit check, truncation, rounding, sign changes, sign test, comparison and
// needed precision.
#include "types/decimal/decimal_ops.h"

#include <string>

#include <gtest/gtest.h>

#include "types/decimal/decimal_stored.h"
#include "types/decimal/decimal_test_support.h"

namespace {

using dectest::hex;
using dectest::value;

// Expects the value to hold `expected` (an exact text of its precision, "." for NULL).
void expect_value(dectest::Value& v, const std::string& expected) {
  // Compares bytes, not text, so a wrong spare nibble or wrong padding of a negative value fails
  // too. The expected text is packed at the precision in the value's own descriptor.
  EXPECT_EQ(hex(v), hex(value(expected, v.d[1]))) << dectest::text(v);
}

// One move between two precisions; status 0 is exact, -1 means digits were lost and -5 is a bad
// argument.
struct MoveCase {
  const char* source;
  std::int32_t source_precision;
  std::int32_t target_precision;
  const char* expected;
  std::int32_t status;
};

class Move : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Move, CopiesIntoTheTargetPrecision) {
  const MoveCase& c = GetParam();
  dectest::Value s = value(c.source, c.source_precision);
  // The target starts out as a 7 of precision 1 and only its descriptor is changed, so leftovers
  // of the old content show up in the comparison.
  dectest::Value t = value("7", 1);
  t.d = dectest::desc(c.target_precision);
  // 99 is not an expected status in any case, so it shows when the routine fails to write one.
  std::int32_t status = 99;
  mdrmvx(&status, t.data(), t.dp(), s.data(), s.dp());
  EXPECT_EQ(status, c.status);
  // For precision 46 there is no valid form to compare with; only the status is checked then.
  if (c.target_precision <= 45) expect_value(t, c.expected);
  // The longest value, precision 45, takes 24 bytes, so byte 24 is the first one a move must leave
  // alone.
  EXPECT_EQ(t.bytes[24], 0xAA);
}

// From precision 45 to 10 the bytes 7 to 23 are left behind: two steps of eight and a single one,
// which holds the final 1. The negative value with only zeros there must stay exact, since its
// dropped bytes are all FF. 12.3 to precision 2 loses a digit without losing a byte.
INSTANTIATE_TEST_SUITE_P(Cases, Move,
                         ::testing::Values(MoveCase{"1.5", 2, 1, "1", -1}, MoveCase{"-1.5", 2, 1, "-1", -1},
                                           MoveCase{"1", 1, 45, "1", 0}, MoveCase{"-1", 1, 45, "-1", 0},
                                           // A digit lost in the last byte of a long source.
                                           MoveCase{"1.00000000000000000000000000000000000000000001", 45, 10,
                                                    "1", -1},
                                           MoveCase{"-1.00000000000000000000000000000000000000000001", 45, 10,
                                                    "-1", -1},
                                           MoveCase{"-1.00000000000000000000000000000000000000000000", 45, 10,
                                                    "-1", 0},
                                           MoveCase{"1.00000000000000000000000000001", 30, 10, "1", -1},
                                           MoveCase{"12.34", 4, 3, "12.3", -1},
                                           MoveCase{"12.3", 3, 2, "12", -1},
                                           MoveCase{"-12.3", 3, 2, "-12", -1},
                                           MoveCase{"12.00", 4, 2, "12", 0}, MoveCase{"0", 1, 4, "0", 0},
                                           MoveCase{".", 3, 5, ".", 0}, MoveCase{"1", 1, 46, ".", -5},
                                           MoveCase{"1", 0, 3, ".", -5}));

// One fit check. The hex form allows stored bytes that no text would produce, such as a digit
// above 9.
struct FitCase {
  const char* value;  // text, or "#hex bytes"
  std::int32_t precision;
  std::int32_t target_precision;
  std::int32_t target_scale;
  std::int32_t code;
};

class FitCheck : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitCheck, ReturnsTheCode) {
  const FitCase& c = GetParam();
  // A hex case starts from a zero of the same precision to get the buffer and descriptor, and then
  // overwrites the bytes.
  dectest::Value v = value(c.value[0] == '#' ? "0" : c.value, c.precision);
  if (c.value[0] == '#') {
    const std::string h = c.value + 1;
    // Each byte takes three characters, two hex digits and a blank, so byte i starts at 3 * i; "FF
    // FF FE" has 8 characters and gives three bytes.
    for (std::size_t i = 0; 3 * i < h.size(); ++i)
      v.bytes[i] = static_cast<std::uint8_t>(std::stoi(h.substr(3 * i, 2), nullptr, 16));
  }
  EXPECT_EQ(mdrpcx_c(v.data(), v.dp(), c.target_precision, c.target_scale), c.code);
}

// The hex cases break one rule each: FF FF FE is a NULL with a wrong last byte, 80 00 01 a zero
// with a wrong tail, FE F1 has an exponent out of range, C0 1A a digit above 9, C0 10 a first
// digit 0 and C0 21 21 a filled spare nibble. 3F ED is the complement of C0 12, a proper negative
// value, and must pass.
INSTANTIATE_TEST_SUITE_P(Cases, FitCheck,
                         ::testing::Values(FitCase{"12.5", 3, 3, 1, 0}, FitCase{"12.5", 3, 3, 0, -1},
                                           FitCase{"12.5", 3, 2, 1, -2}, FitCase{"-12.5", 3, 2, 1, -3},
                                           FitCase{"12.5", 3, 2, -1, -1}, FitCase{"12.5", 3, 3, -1, 0},
                                           FitCase{"0.05", 2, 2, 1, -1}, FitCase{".", 3, 5, 2, 1},
                                           FitCase{"#FF FF FE", 2, 5, 2, -7}, FitCase{"0", 3, 1, 0, 0},
                                           FitCase{"#80 00 01", 2, 5, 2, -7}, FitCase{"#FE F1", 1, 5, -1, -7},
                                           FitCase{"#C0 1A", 1, 5, -1, -7}, FitCase{"#C0 10", 1, 5, -1, -7},
                                           FitCase{"#C0 21 21", 2, 5, -1, -7}, FitCase{"#3F ED", 1, 5, -1, 0},
                                           FitCase{"1", 1, 0, 0, -5}, FitCase{"1", 1, 3, 4, -5},
                                           FitCase{"1", 1, 3, -2, -5}, FitCase{"1", 46, 3, 0, -5}));

// One truncation; the expected text "." stands for a value that was made NULL by an overflow or a
// bad target, or was NULL before.
struct TruncCase {
  const char* value;
  std::int32_t precision;
  std::int32_t target_precision;
  std::int32_t target_scale;
  const char* expected;
  std::int32_t status;
};

class Truncate : public ::testing::TestWithParam<TruncCase> {};

TEST_P(Truncate, CutsInPlace) {
  const TruncCase& c = GetParam();
  dectest::Value v = value(c.value, c.precision);
  std::int32_t status = 99;
  // Calls the by-reference form, which forwards to mdrtux_c, so the cases cover both.
  mdrtux(&status, v.data(), v.dp(), &c.target_precision, &c.target_scale);
  EXPECT_EQ(status, c.status);
  expect_value(v, c.expected);
}

// 123.456 has three integer digits, but precision 4 with scale 2 has room for two, hence NULL and
// -2, or -3 for a negative value. With scale -1 the same precision keeps four digits wherever the
// point is.
INSTANTIATE_TEST_SUITE_P(
    Cases, Truncate,
    ::testing::Values(TruncCase{"123.456", 6, 6, 2, "123.45", -1},
                      TruncCase{"123.456", 6, 4, -1, "123.4", -1}, TruncCase{"123.4", 6, 4, 1, "123.4", 0},
                      TruncCase{"123.456", 6, 4, 2, ".", -2}, TruncCase{"-123.4", 6, 4, 2, ".", -3},
                      TruncCase{"0.0012", 3, 3, 2, "0", -1}, TruncCase{".", 3, 3, 2, ".", 1},
                      TruncCase{"0", 3, 3, 2, "0", 0}, TruncCase{"1", 3, 3, 4, ".", -5},
                      TruncCase{"1", 3, 46, 0, ".", -5}));

// A value whose digits all stay keeps its bytes; stored bytes that are not the packed form
// of their digits (a first digit 0, a digit in an even precision's spare nibble) still come
// back packed.
TEST(Truncate, DigitsThatStayKeepOrPackTheirBytes) {
  // Builds stored bytes by hand, because the text helper is used here for packed values and could
  // not stand for the unpacked ones.
  const auto stored = [](std::int32_t exponent, std::initializer_list<std::uint8_t> digit_bytes,
                         std::int32_t p) {
    dectest::Value v = value("0", p);
    const std::int32_t f = exponent + tavik::dec_exponent_bias;
    // The twelve-bit exponent field is split as in the stored form: its upper eight bits fill byte
    // 0, its lower four the high nibble of byte 1.
    v.bytes[0] = static_cast<std::uint8_t>(f >> 4);
    v.bytes[1] = static_cast<std::uint8_t>((f & 0x0F) << 4);
    std::size_t at = 1;
    // OR, not assignment: byte 1 already holds the end of the exponent, and the first digit byte
    // adds only its low nibble.
    for (const std::uint8_t b : digit_bytes) v.bytes[at++] |= b;
    return v;
  };
  struct Case {
    const char* what;
    dectest::Value v;
    const char* expected;
    std::int32_t status;
  };
  // Exponent 3 with digits 0 1 2 5 0 reads as 012.50 and packs to 12.5 without loss. The digits 1
  // 2 with a 3 in the spare nibble come back as 12, and the dropped 3 gives -1.
  Case cases[] = {
      {"packed", value("12.5", 3), "12.5", 0},
      {"a first digit 0", stored(3, {0x00, 0x12, 0x50}, 5), "12.5", 0},
      {"a digit in the spare nibble", stored(2, {0x01, 0x23}, 2), "12", -1},
  };
  for (Case& c : cases) {
    std::int32_t status = 99;
    // Precision 5 and scale 2 hold each of these values, so a change of bytes can come only from
    // the packing.
    mdrtux_c(&status, c.v.data(), c.v.dp(), 5, 2);
    EXPECT_EQ(status, c.status) << c.what;
    expect_value(c.v, c.expected);
  }
}

// One ROUND or TRUNCATE; the count may be negative, which for decimal places means positions left
// of the point.
struct RoundCase {
  const char* value;
  std::int32_t precision;
  std::int32_t mode;
  std::int32_t count;
  const char* expected;
  std::int32_t status;
};

class RoundTruncate : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundTruncate, ChangesTheValueInPlace) {
  const RoundCase& c = GetParam();
  dectest::Value v = value(c.value, c.precision);
  std::int32_t status = 99;
  mdrtnx_c(&status, v.data(), v.dp(), c.mode, c.count);
  EXPECT_EQ(status, c.status);
  expect_value(v, c.expected);
}

// For the rounding modes, -1 appears only where the magnitude went up: 123.456 to two digits gives
// 120 with status 0, 125.456 gives 130 with -1. A cut right before the first digit lets that digit
// decide, so 5 becomes 10 and 4 becomes 0; a cut further left gives 0. 999.5 and 9.99 carry
// through all their nines and gain an integer digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundTruncate,
    ::testing::Values(
        // significant digits
        RoundCase{"123.456", 6, 1, 2, "120", 0}, RoundCase{"123.456", 6, 1, 3, "123", 0},
        RoundCase{"125.456", 6, 1, 2, "130", -1}, RoundCase{"123.456", 6, 1, 10, "123.456", 0},
        RoundCase{"123.456", 6, 2, 2, "120", -1}, RoundCase{"123.456", 6, 2, -1, "0", -1},
        RoundCase{"5", 1, 1, 0, "10", -1}, RoundCase{"4", 1, 1, 0, "0", 0}, RoundCase{"4", 1, 1, -1, "0", 0},
        // decimal places
        RoundCase{"123.456", 6, 3, 2, "123.46", -1}, RoundCase{"123.456", 6, 3, 0, "123", 0},
        RoundCase{"123.456", 6, 3, -1, "120", 0}, RoundCase{"123.456", 6, 3, -3, "0", 0},
        RoundCase{"623.456", 6, 3, -3, "1000", -1}, RoundCase{"123.456", 6, 3, -4, "0", 0},
        RoundCase{"123.456", 6, 4, 1, "123.4", -1}, RoundCase{"123.456", 6, 4, -2, "100", -1},
        RoundCase{"123.456", 6, 4, 5, "123.456", 0}, RoundCase{"999.5", 4, 3, 0, "1000", -1},
        RoundCase{"-0.5", 1, 3, 0, "-1", -1}, RoundCase{"-2.449", 4, 3, 1, "-2.4", 0},
        RoundCase{"9.99", 4, 3, 1, "10.0", -1},
        // NULL, zero and bad modes
        RoundCase{".", 3, 1, 1, ".", 1}, RoundCase{"0", 3, 3, 1, "0", 0}, RoundCase{"1", 3, 5, 1, ".", -5},
        RoundCase{"1", 3, 0, 1, ".", -5}));

TEST(RoundTruncate, ByReferenceTwinForwards) {
  // 1.25 to one place is an exact half and goes away from zero to 1.3, so the check also shows
  // that mode and count arrive in the right order.
  dectest::Value v = value("1.25", 3);
  const std::int32_t mode = 3;
  const std::int32_t count = 1;
  std::int32_t status = 99;
  mdrtnx(&status, v.data(), v.dp(), &mode, &count);
  EXPECT_EQ(status, -1);
  expect_value(v, "1.3");
}

// One sign change; abs picks between mdrabx and mdrnex.
struct SignCase {
  const char* value;
  std::int32_t precision;
  bool abs;
  const char* expected;
  std::int32_t status;
};

class SignChange : public ::testing::TestWithParam<SignCase> {};

TEST_P(SignChange, ComplementsTheBytes) {
  const SignCase& c = GetParam();
  dectest::Value v = value(c.value, c.precision);
  std::int32_t status = 99;
  (c.abs ? mdrabx : mdrnex)(&status, v.data(), v.dp());
  EXPECT_EQ(status, c.status);
  expect_value(v, c.expected);
}

// ABS of a positive value and both operations on zero must leave the bytes as they are;
// complementing a zero would give a different, negative pattern. NULL stays NULL with status 1.
INSTANTIATE_TEST_SUITE_P(Cases, SignChange,
                         ::testing::Values(SignCase{"-1.5", 2, true, "1.5", 0},
                                           SignCase{"1.5", 2, true, "1.5", 0}, SignCase{"0", 4, true, "0", 0},
                                           SignCase{"0", 4, false, "0", 0},
                                           SignCase{"1.5", 2, false, "-1.5", 0},
                                           SignCase{"-1.5", 2, false, "1.5", 0},
                                           SignCase{".", 2, false, ".", 1}, SignCase{".", 2, true, ".", 1},
                                           SignCase{"1", 46, true, ".", -5}));

// One comparison; the class is 1 if either side is NULL, 2 for less, 3 for equal, 4 for greater
// and -5 for a bad precision.
struct CompareCase {
  const char* a;
  std::int32_t pa;
  const char* b;
  std::int32_t pb;
  std::int32_t cls;
};

class Compare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(Compare, GivesTheClass) {
  const CompareCase& c = GetParam();
  dectest::Value a = value(c.a, c.pa);
  dectest::Value b = value(c.b, c.pb);
  EXPECT_EQ(mdrcmx(a.data(), a.dp(), b.data(), b.dp()), c.cls);
}

// Equal numbers must compare equal at any two precisions, for negative values as well, whose
// missing digits count as F nibbles. With a negative sign the order turns round: -1 is greater
// than -1.001. In 2 against 10 the exponent decides, not the first digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Compare,
    ::testing::Values(CompareCase{"1.0", 1, "1.000", 4, 3}, CompareCase{"-1", 1, "-1", 5, 3},
                      CompareCase{"1", 1, "1.001", 4, 2}, CompareCase{"1.001", 4, "1", 1, 4},
                      CompareCase{"-1", 1, "-1.001", 4, 4}, CompareCase{"-1.001", 4, "-1", 1, 2},
                      CompareCase{"-1", 1, "1", 1, 2}, CompareCase{"0", 1, "-1", 1, 4},
                      CompareCase{"0", 1, "0", 45, 3}, CompareCase{"2", 1, "10", 2, 2},
                      CompareCase{"-0.5", 3, "0.5", 3, 2}, CompareCase{".", 1, "1", 1, 1},
                      CompareCase{"1", 1, ".", 3, 1}, CompareCase{"1", 0, "1", 1, -5},
                      CompareCase{"1", 1, "1", 46, -5}));

TEST(SignTest, GivesTheClassOfTheSign) {
  const std::pair<const char*, std::int32_t> cases[] = {{"-1", 2}, {"0", 3}, {"1", 4}, {".", 1}};
  for (const auto& [text, cls] : cases) {
    dectest::Value v = value(text, 3);
    EXPECT_EQ(mdrtsx(v.data(), v.dp()), cls) << text;
  }
  dectest::Value v = value("1", 3);
  // Precision 0 lies below the valid range, so the class must be -5 even though the stored bytes
  // are still a proper 1.
  v.d[1] = 0;
  EXPECT_EQ(mdrtsx(v.data(), v.dp()), -5);
}

// One value with the smallest precision and scale that hold it; scale -1 means only a floating
// type can.
struct NeedCase {
  const char* value;
  std::int32_t precision;
  std::int32_t out_precision;
  std::int32_t out_scale;
};

class NeededPrecision : public ::testing::TestWithParam<NeedCase> {};

TEST_P(NeededPrecision, IsTheSmallestThatHoldsTheValue) {
  const NeedCase& c = GetParam();
  dectest::Value v = value(c.value, c.precision);
  std::int32_t status = 99;
  // -9 is neither a possible precision nor a possible scale, so an output that was not written is
  // noticed.
  std::int32_t p = -9;
  std::int32_t s = -9;
  mdrprx(&status, v.data(), v.dp(), &p, &s);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(p, c.out_precision);
  EXPECT_EQ(s, c.out_scale);
}

INSTANTIATE_TEST_SUITE_P(Cases, NeededPrecision,
                         ::testing::Values(NeedCase{"123.45", 5, 5, 2}, NeedCase{"0.00123", 5, 5, 5},
                                           NeedCase{"1E50", 1, 1, -1}, NeedCase{"120", 5, 3, 0},
                                           NeedCase{"12.5", 3, 3, 1}, NeedCase{"0", 3, 1, 0},
                                           NeedCase{"1E-50", 1, 1, -1}, NeedCase{"-0.5", 1, 1, 1}));

// A NULL has no digits to measure: the status is 1 and the outputs must keep their old values.
TEST(NeededPrecision, NullLeavesTheOutputs) {
  dectest::Value v = value(".", 3);
  std::int32_t status = 99;
  std::int32_t p = -9;
  std::int32_t s = -9;
  mdrprx(&status, v.data(), v.dp(), &p, &s);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(p, -9);
  EXPECT_EQ(s, -9);
}

TEST(SetZero, WritesZeroOrNullForABadPrecision) {
  dectest::Value v = value("12", 4);
  std::int32_t status = 99;
  mdrszx(&status, v.data(), v.dp());
  EXPECT_EQ(status, 0);
  // Precision 4 takes four bytes: 80 marks the zero and the rest must be cleared, so no digit of
  // the earlier 12 may remain.
  EXPECT_EQ(hex(v), "80 00 00 00");
  // Only the descriptor changes. Precision 46 has no valid length, so just the first byte is
  // checked for the NULL mark.
  v.d[1] = 46;
  mdrszx(&status, v.data(), v.dp());
  EXPECT_EQ(status, -5);
  EXPECT_EQ(v.bytes[0], 0xFF);
}

}  // namespace
