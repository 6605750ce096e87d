// Tests of the SQL numeric functions.
#include "runtime/platform/sql_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Runs the numeric entry point over one table of arguments and checks both the code and the value
// it leaves. The result is preset to the marker before each call, so a row that expects the marker
// shows that a failing function wrote nothing. Both arguments are passed for every row;
// one-argument functions ignore y.
constexpr double kUnwritten = -12345.0;  // marks a result the routine left alone

struct MathCase {
  const char* name;
  std::int32_t function;
  double x, y;
  std::int32_t code;
  double result;  // kUnwritten: not written
};

TEST(SqlMath, ResultsAndCodes) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double pi = std::numbers::pi;
  // ATAN2(0, 0) is the one row that fails and still writes a result, 0.0 with code -6. COT(1e-310)
  // has a tangent of about 1e-310, whose reciprocal 1e310 exceeds the largest double (about
  // 1.8e308), hence -2.
  const MathCase cases[] = {
      {"ACOS(1)", 1, 1, 0, 0, 0.0},
      {"ACOS(2)", 1, 2, 0, -6, kUnwritten},
      {"ASIN(-1.5)", 2, -1.5, 0, -6, kUnwritten},
      {"ATAN(1)", 3, 1, 0, 0, pi / 4},
      {"COS(pi/2)", 4, pi / 2, 0, 0, 0.0},
      {"COS(0)", 4, 0, 0, 0, 1.0},
      {"COT(0)", 5, 0, 0, -6, kUnwritten},
      {"COT(pi/4)", 5, pi / 4, 0, 0, 1 / std::tan(pi / 4)},
      {"COT(1e-310)", 5, 1e-310, 0, -2, kUnwritten},
      {"DEGREES(1e306)", 6, 1e306, 0, -2, kUnwritten},
      {"DEGREES(-1e306)", 6, -1e306, 0, -3, kUnwritten},
      {"DEGREES(NaN)", 6, nan, 0, -3, kUnwritten},
      {"DEGREES(3.14159265358979)", 6, 3.14159265358979, 0, 0, 180.0},
      {"LOG(0)", 7, 0, 0, -6, kUnwritten},
      {"LOG(-1)", 7, -1, 0, -6, kUnwritten},
      {"LOG(e)", 7, std::numbers::e, 0, 0, 1.0},
      {"LOG10(1000)", 8, 1000, 0, 0, 3.0},
      {"LOG10(0)", 8, 0, 0, -6, kUnwritten},
      {"RADIANS(180)", 9, 180, 0, 0, 3.14159265358979},
      {"RADIANS(6e307)", 9, 6e307, 0, -2, kUnwritten},
      {"SIN(pi)", 10, pi, 0, 0, 0.0},
      {"SIN(pi/2)", 10, pi / 2, 0, 0, 1.0},
      {"SQRT(-1)", 11, -1, 0, -6, kUnwritten},
      {"SQRT(16)", 11, 16, 0, 0, 4.0},
      {"TAN(0)", 12, 0, 0, 0, 0.0},
      {"EXP(1000)", 13, 1000, 0, -2, kUnwritten},
      {"EXP(-1000)", 13, -1000, 0, -3, kUnwritten},
      {"EXP(0)", 13, 0, 0, 0, 1.0},
      {"ATAN2(0, 0)", 31, 0, 0, -6, 0.0},
      {"ATAN2(1, 0)", 31, 1, 0, 0, pi / 2},
      {"ATAN2(0, -1)", 31, 0, -1, 0, pi},
      {"POWER(2, 10)", 32, 2, 10, 0, 1024.0},
      {"POWER(10, 400)", 32, 10, 400, -2, kUnwritten},
      {"POWER(-8, 0.5)", 32, -8, 0.5, -6, kUnwritten},
      {"function 20", 20, 1, 1, -5, kUnwritten},
  };
  for (const MathCase& c : cases) {
    const double args[2] = {c.x, c.y};
    // No row expects 99, so a call that stored no code would fail the comparison.
    std::int32_t code = 99;
    double result = kUnwritten;
    mdrtrg_c(&code, c.function, &result, args);
    EXPECT_EQ(code, c.code) << c.name;
    // The comparison allows 4 units in the last place, which is next to nothing around zero.
    // COS(pi/2) comes out of the library as about 6e-17 and matches 0.0 only because values below
    // 5e-16 are snapped to zero.
    EXPECT_DOUBLE_EQ(result, c.result) << c.name;
  }
}

}  // namespace
