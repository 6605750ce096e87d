// The SQL numeric functions on doubles.
//
// The C math library signals its failures through errno, NaN and infinities; each
// function turns them into the engine's small result codes. DEGREES and RADIANS use the
// 15-digit value 3.14159265358979 for pi, as these functions always have (results in
// existing data depend on it), and test for overflow before they multiply.
#include "runtime/platform/sql_math.h"

#include <cerrno>
#include <cmath>
#include <optional>

namespace {

constexpr std::int32_t kOverflow = -2;
constexpr std::int32_t kUnderflow = -3;
constexpr std::int32_t kUnknownFunction = -5;
constexpr std::int32_t kDomain = -6;

constexpr double kPi15 = 3.14159265358979;
constexpr double kDegreesLimit = 9.98718408256842e305;   // largest double / 180
constexpr double kRadiansLimit = 5.722234971514062e307;  // largest double / pi
constexpr double kSnapToZero = 5e-16;                     // sine and cosine noise around 0

// The outcome of one function: a code, and the result when there is one to write.
struct Outcome {
  std::int32_t code;
  std::optional<double> value;
};

Outcome failure(std::int32_t code) { return {code, std::nullopt}; }

bool domain_failure(double r) { return errno == EDOM || std::isnan(r); }

Outcome plain(double r) {
  if (domain_failure(r)) return failure(kDomain);
  return {0, r};
}

Outcome logarithm(double r) {
  if (domain_failure(r) || errno == ERANGE || (std::isinf(r) && r < 0)) return failure(kDomain);
  return {0, r};
}

Outcome trigonometric(double r) {
  if (domain_failure(r)) return failure(kDomain);
  return {0, std::fabs(r) < kSnapToZero ? 0.0 : r};
}

// x * factor / divisor unless the product would overflow (a NaN argument counts as a
// negative overflow).
Outcome scale_angle(double x, double limit, double factor, double divisor) {
  if (x > 0) {
    if (x >= limit) return failure(kOverflow);
  } else if (!(x > -limit)) {
    return failure(kUnderflow);
  }
  return {0, x * factor / divisor};
}

Outcome cotangent(double x) {
  double t = std::tan(x);
  if (t == 0 || domain_failure(t)) return failure(kDomain);
  double r = 1 / t;
  // The reciprocal of a subnormal tangent does not fit in a double.
  if (std::isinf(r)) return failure(kOverflow);
  return {0, r};
}

Outcome exponential(double x) {
  double r = std::exp(x);
  if (r == 0) return failure(kUnderflow);
  // The library reports underflow to a subnormal result as a range error too.
  if (std::isinf(r) || errno == ERANGE) return failure(r > 1 ? kOverflow : kUnderflow);
  return {0, r};
}

Outcome arc_tangent2(double y, double x) {
  if (y == 0 && x == 0) return {kDomain, 0.0};  // the conventional 0, flagged
  double r = std::atan2(y, x);
  if (domain_failure(r) || errno == ERANGE) return failure(kDomain);
  return {0, r};
}

Outcome power(double x, double y) {
  double r = std::pow(x, y);
  if (errno == ERANGE) return failure(kOverflow);
  return plain(r);
}

Outcome evaluate(std::int32_t function, const double* args) {
  switch (function) {
    case 1: return plain(std::acos(args[0]));
    case 2: return plain(std::asin(args[0]));
    case 3: return plain(std::atan2(args[0], 1.0));
    case 4: return trigonometric(std::cos(args[0]));
    case 5: return cotangent(args[0]);
    case 6: return scale_angle(args[0], kDegreesLimit, 180, kPi15);
    case 7: return logarithm(std::log(args[0]));
    case 8: return logarithm(std::log10(args[0]));
    case 9: return scale_angle(args[0], kRadiansLimit, kPi15, 180);
    case 10: return trigonometric(std::sin(args[0]));
    case 11: return plain(std::sqrt(args[0]));
    case 12: return plain(std::tan(args[0]));
    case 13: return exponential(args[0]);
    case 31: return arc_tangent2(args[0], args[1]);
    case 32: return power(args[0], args[1]);
    default: return failure(kUnknownFunction);
  }
}

}  // namespace

TAVIK_API void mdrtrg_c(std::int32_t* code, std::int32_t function, double* result, const double* args) {
  *code = 0;
  errno = 0;
  const Outcome outcome = evaluate(function, args);
  *code = outcome.code;
  if (outcome.value) *result = *outcome.value;
}
