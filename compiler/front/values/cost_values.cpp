// Values for the optimizer's cost arithmetic: the value of a constant, a division capped
// far below overflow, and a comparison of zero-terminated texts.
#include <cmath>

#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "types/decimal/number_text.h"

namespace {

using namespace tavik::compiler;

// The largest value cost arithmetic deals in; costs beyond it compare as equal.
constexpr double cost_cap = 1.7e37;

// Bytes of a non-numeric constant that give its value, first byte most significant.
constexpr std::int32_t value_bytes = 8;

bool numeric_text(std::int32_t type) {
  return type == ctype::integer || type == ctype::approximate || type == ctype::decimal ||
         type == ctype::numeric;
}

}  // namespace

double qqsvtf(CompileContext* ctx, const std::uint8_t* value, std::int32_t offset, std::int32_t length,
              std::int32_t type) {
  if (numeric_text(type)) {
    double number = 0;
    std::int32_t status = 0;
    mdrcfc_c(&number, value, offset, length, &status);
    if (status == 1) return cost_cap;
    if (status != 0) internal_error(*ctx, "QCO: qcnstd", err::float_text);
    return number;
  }
  double result = 0;
  for (std::int32_t i = 0; i < value_bytes; ++i) {
    const std::uint8_t byte = i < length ? value[offset + i] : ' ';
    result = result * 256 + byte;
  }
  return result;
}

double qqsdiv(double a, double b) {
  const double s = (a < 0) != (b < 0) ? -1.0 : 1.0;
  if (b == 0) return s * cost_cap;
  if (std::fabs(a) < 1) return a / b;
  if (std::fabs(a) / std::fabs(b) >= cost_cap) return s * cost_cap;
  return a / b;
}

std::int32_t qqstcm(const std::uint8_t* a, const std::uint8_t* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return static_cast<std::int32_t>(*a) - static_cast<std::int32_t>(*b);
    if (*a == 0) return 0;
  }
}
