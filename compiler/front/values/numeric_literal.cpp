// Classification of numeric literal texts: integer, decimal or floating point, with the
// precision and scale the literal needs. A table-driven scan over seven character classes.
#include <array>

#include "compiler/front/values/value_routines.h"

namespace {

enum CharClass : std::uint8_t { other, end, blank, sign, point, digit, exponent, class_count };

constexpr CharClass classify(std::uint8_t c) {
  if (c == ' ') return blank;
  if (c == '+' || c == '-') return sign;
  if (c == '.') return point;
  if (c >= '0' && c <= '9') return digit;
  if (c == 'E' || c == 'e') return exponent;
  return other;
}

// States: 0 start, 1 after the sign, 2 integer digits, 3 point without digits before it,
// 4 point after digits, 5 fraction digits, 6 after E, 7 after the exponent sign,
// 8 exponent digits, 9 trailing blanks.
constexpr std::int8_t reject = -1;
constexpr std::int8_t accept = -2;
constexpr std::int8_t integer_digits = 2;
constexpr std::int8_t fraction_digits = 5;
constexpr std::int8_t after_exponent = 6;

constexpr std::int8_t R = reject;
constexpr std::int8_t A = accept;
//                                                other end blank sign point digit  E
constexpr std::array<std::array<std::int8_t, class_count>, 10> next_state = {{
    {R, R, 0, 1, 3, 2, R},  // 0
    {R, R, R, R, 3, 2, R},  // 1
    {R, A, 9, R, 4, 2, 6},  // 2
    {R, R, R, R, R, 5, R},  // 3
    {R, A, 9, R, R, 5, 6},  // 4
    {R, A, 9, R, R, 5, 6},  // 5
    {R, R, R, 7, R, 8, R},  // 6
    {R, R, R, R, R, 8, R},  // 7
    {R, A, 9, R, R, 8, R},  // 8
    {R, A, 9, R, R, R, R},  // 9
}};

}  // namespace

void qqmprx(std::int32_t* status, std::int32_t* precision, std::int32_t* scale, const std::uint8_t* text,
            std::int32_t offset, std::int32_t length) {
  *precision = 0;
  *scale = 0;
  if (length < 1) {
    *status = -8;
    return;
  }
  std::int32_t whole = 0;
  std::int32_t fraction = 0;
  bool floating = false;
  std::int8_t state = 0;
  for (std::int32_t i = 0; i <= length; ++i) {
    const CharClass c = i == length ? end : classify(text[offset + i]);
    state = next_state[state][c];
    if (state == reject) {
      *status = 1;
      return;
    }
    if (state == accept) break;
    if (c == digit && state == integer_digits) ++whole;
    if (c == digit && state == fraction_digits) ++fraction;
    if (state == after_exponent) floating = true;
  }
  *status = 0;
  *precision = whole + fraction;
  *scale = floating ? -1 : fraction;
}
