// String assignments and casts: a string value into a target of another length or
// character set, each in two strengths (cut characters stop the program, or the
// assignment completes and posts warning 54), and the casts between text and numbers.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "exec/da2/mae_codes.h"
#include "exec/da2/string_handlers.h"
#include "exec/da2/string_values.h"
#include "exec/records/engine_services_layout.h"
#include "runtime/text/bytes.h"
#include "runtime/text/encodings.h"
#include "types/decimal/decimal_text.h"

namespace tavik::exec::str {
namespace {

// What an assignment does when characters are cut.
enum class Cut : std::uint8_t { error, warning };

// Ends an assignment of `kept` characters: sets the length, then continues or posts the
// warning when characters were cut.
void complete(const Call& c, const Value& result, std::int32_t kept, bool cut, std::int32_t warning) {
  if (!c.finish(result, kept)) return;
  if (cut) return c.warn(warning);
  c.next();
}

// MTV, MVW, MPV and MPW: CHAR or binary values of the same kind.
void assign_bytes(const Call& c, bool binary, Cut cut) {
  const Value result = c.value(1), source = c.value(4);
  if (c.is_null(source)) return c.null_result(result, char_unit);
  const auto n = c.length(source);
  if (!n) return;
  const std::uint8_t fill = binary ? zero_byte : blank;
  const std::int32_t m = result.maximum();
  const bool cut_off = *n > m;
  if (cut_off && cut == Cut::error) {
    // Only padding may be cut: the source's bytes after the result's maximum.
    std::int32_t other = 0;
    mdrskc_c(c.bytes(), source.offset + 1 + m, source.maximum() - m, &fill, &other);
    if (other != 0) return c.fail(err::string_truncated);
  }
  const std::int32_t kept = std::min(*n, m);
  // Source and result may overlap.
  if (kept > 0) std::memmove(c.bytes() + result.offset + 1, c.bytes() + source.offset + 1, static_cast<std::size_t>(kept));
  c.pad(result, kept, char_unit, binary);
  complete(c, result, kept, cut_off && cut == Cut::warning, err::warning_truncated);
}

// MTP and MTW: fixed-length binary values, indicator byte and data moved together.
void assign_fixed_binary(const Call& c, Cut cut) {
  const std::int32_t result_length = c.operand(2), source_length = c.operand(4);
  const std::int32_t result_descriptor[2] = {result_length, -1};
  const Value result = {c.operand(1), result_descriptor};
  if (c.is_null(c.operand(3))) return c.null_result(result, char_unit);
  const std::int32_t moved = std::max(std::min(result_length, source_length) + 1, 0);
  std::memmove(c.bytes() + result.offset, c.bytes() + c.operand(3), static_cast<std::size_t>(moved));
  c.pad(result, moved - 1, char_unit, true);
  if (result_length == source_length) return c.next();
  const bool shorter = result_length < source_length;
  if (cut == Cut::error) return c.fail(shorter ? err::string_truncated : err_unequal_binary);
  c.warn(shorter ? err::warning_truncated : warning_zero_bits);
}

// The moves between character sets: a status 0, 1 (non-blank characters cut) or an error.
enum class Conversion : std::uint8_t { widen, narrow, national };

std::int32_t convert(const Call& c, Conversion how, const Value& result, const Value& source, std::int32_t n) {
  std::uint8_t* b = c.bytes();
  const std::int32_t m = result.maximum();
  switch (how) {
    case Conversion::widen: {
      const std::int32_t status = mdrmnt_c(b, result.offset + 1, m * nchar_unit, b, source.offset + 1, n, 1);
      return status < 0 ? err::nchar_band + status : status;
    }
    case Conversion::narrow: {
      // A character above U+00FF that CHAR cannot hold is cut as well.
      const std::int32_t status = mdrmtn_c(b, result.offset + 1, m, 1, b, source.offset + 1, n * nchar_unit);
      if (status == 1 || status == -1) return 1;
      return status < 0 ? err::nchar_band + status : status;
    }
    case Conversion::national: {
      const std::int32_t status = mdrmnn_c(b, result.offset + 1, m, b, source.offset + 1, n);
      if (status == -2) return err_assignment;
      return status < 0 ? err::bad_decimal : status;
    }
  }
  return err::bad_decimal;
}

// CCU to MUW: `fixed` values are given as (offset, length) pairs without length fields.
void assign_converted(const Call& c, Conversion how, Cut cut, bool fixed) {
  const std::int32_t result_fixed[2] = {c.operand(2), -1};
  const std::int32_t source_fixed[2] = {c.operand(4), -1};
  const Value result = fixed ? Value{c.operand(1), result_fixed} : c.value(1);
  const Value source = fixed ? Value{c.operand(3), source_fixed} : c.value(4);
  if (c.is_null(source)) return c.null_result(result, how == Conversion::narrow ? char_unit : nchar_unit);
  const auto n = c.length(source);
  if (!n) return;
  const std::int32_t status = convert(c, how, result, source, *n);
  if (status < 0) return c.fail(status);
  const bool cut_off = status == 1;
  if (cut_off && cut == Cut::error) return c.fail(err::string_truncated);
  complete(c, result, std::min(*n, result.maximum()), cut_off, err::warning_truncated);
}

// The exponent form as CNC shows it: trailing zeros and a trailing point of the mantissa,
// a "+" sign and up to two leading zeros of the exponent dropped ("1.2340E+002" becomes
// "1.234E2"). The text ends in "E", a sign and three digits.
std::string shortened_exponent_form(std::string_view text, char point) {
  constexpr std::size_t exponent_length = 5;
  if (text.size() < exponent_length) return std::string(text);
  std::string_view mantissa = text.substr(0, text.size() - exponent_length);
  const std::string_view exponent = text.substr(text.size() - exponent_length);
  while (!mantissa.empty() && mantissa.back() == ' ') mantissa.remove_suffix(1);
  if (mantissa.find(point) != std::string_view::npos) {
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.remove_suffix(1);
    if (!mantissa.empty() && mantissa.back() == point) mantissa.remove_suffix(1);
  }
  std::string_view digits = exponent.substr(2);
  for (int k = 0; k < 2 && digits.front() == '0'; ++k) digits.remove_prefix(1);
  std::string shown(mantissa);
  shown += exponent[0];
  if (exponent[1] == '-') shown += '-';
  shown += digits;
  return shown;
}

}  // namespace
}  // namespace tavik::exec::str

using namespace tavik;
using namespace tavik::exec;
using namespace tavik::exec::str;

TAVIK_API void damtv2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  assign_bytes(Call(instruction, data_area, pc), false, Cut::error);
}
TAVIK_API void damvw2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  assign_bytes(Call(instruction, data_area, pc), false, Cut::warning);
}
TAVIK_API void dampv2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  assign_bytes(Call(instruction, data_area, pc), true, Cut::error);
}
TAVIK_API void dampw2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  assign_bytes(Call(instruction, data_area, pc), true, Cut::warning);
}
TAVIK_API void damtp2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  assign_fixed_binary(Call(instruction, data_area, pc), Cut::error);
}
TAVIK_API void damtw2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  assign_fixed_binary(Call(instruction, data_area, pc), Cut::warning);
}
TAVIK_API void daccu2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  assign_converted(Call(instruction, data_area, pc), Conversion::widen, Cut::error, false);
}
TAVIK_API void daccw2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  assign_converted(Call(instruction, data_area, pc), Conversion::widen, Cut::warning, false);
}
TAVIK_API void dacuc2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  assign_converted(Call(instruction, data_area, pc), Conversion::narrow, Cut::error, false);
}
TAVIK_API void dacuw2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  assign_converted(Call(instruction, data_area, pc), Conversion::narrow, Cut::warning, false);
}
TAVIK_API void damtu2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  assign_converted(Call(instruction, data_area, pc), Conversion::national, Cut::error, false);
}
TAVIK_API void damuv2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  assign_converted(Call(instruction, data_area, pc), Conversion::national, Cut::warning, false);
}
TAVIK_API void damus2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  assign_converted(Call(instruction, data_area, pc), Conversion::national, Cut::error, true);
}
TAVIK_API void damuw2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  assign_converted(Call(instruction, data_area, pc), Conversion::national, Cut::warning, true);
}

TAVIK_API void daccn2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Call c(instruction, data_area, pc);
  // The length is an operand: a negative one is no text, as the program check sized it.
  const std::int32_t source = c.operand(4), length = std::max(c.operand(5), 0);
  if (c.is_null(source)) return c.null_number(c.operand(1), c.operand(2));
  std::int32_t last = 0;  // the last non-blank character
  mdrskc_c(c.bytes(), source + 1, -length, &blank, &last);
  const std::int32_t desc[3] = {c.operand(1), c.operand(2), c.operand(3)};
  std::int32_t status = 0;
  // An all-blank text is parsed whole: the parser reports it as no number.
  mdrcxc_c(&status, c.bytes(), desc, c.bytes(), source + 1, last > 0 ? last : length);
  if (status == 1) return c.fail(err_cast_text);
  if (status < -1) return c.fail(err::out_of_range);
  c.next();
}

TAVIK_API void dacnc2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Call c(instruction, data_area, pc);
  const Value result = c.value(1);
  if (c.is_null(c.operand(5))) return c.null_result(result, char_unit);
  constexpr std::int32_t work_length = 53;
  constexpr std::int32_t integer_form = -2, exponent_form = -1;
  const std::int32_t mode = c.operand(4) == 0 ? integer_form : c.operand(4);
  std::array<std::uint8_t, work_length> work{};
  const std::int32_t desc[3] = {c.operand(5), c.operand(6), -1};
  std::int32_t status = 0;
  mdrccx_c(&status, work.data(), 0, work_length, mode, c.bytes(), desc);
  if (status == 1) return c.fail(err_cast_text);
  if (status < -1) return c.fail(err::out_of_range);
  std::string_view text(reinterpret_cast<const char*>(work.data()), work.size());
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  const std::string shown =
      mode == exponent_form ? shortened_exponent_form(text, static_cast<char>(dscsp2_byte(sp::decimal_point_byte)))
                            : std::string(text);
  const auto n = static_cast<std::int32_t>(shown.size());
  if (n > result.maximum()) return c.fail(err::string_truncated);
  mdrmvc_c(c.bytes(), result.offset + 1, result.maximum(), reinterpret_cast<const std::uint8_t*>(shown.data()), 0, n,
           &blank);
  if (c.finish(result, n)) c.next();
}

TAVIK_API void daifu2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Call c(instruction, data_area, pc);
  const auto source = first_character_source(c);
  if (!source) return;
  // One character into a 4-byte unit in host order.
  std::array<std::uint8_t, 4> unit{};
  const std::int32_t status = mdrmtn_c(unit.data(), 0, 4, 4, c.bytes(), source->offset + 1, nchar_unit);
  if (status != 0) return c.fail(err::decimal_band + status);
  std::uint32_t code_point = 0;
  std::memcpy(&code_point, unit.data(), unit.size());
  if (c.set_integer(c.operand(1), c.operand(2), static_cast<std::int32_t>(code_point))) c.next();
}

TAVIK_API void daufi2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Call c(instruction, data_area, pc);
  const Value result = c.value(1);
  const auto code = character_code(c, nchar_unit);
  if (!code) return;
  std::array<std::uint8_t, 4> unit{};
  const auto code_point = static_cast<std::uint32_t>(*code);
  std::memcpy(unit.data(), &code_point, unit.size());
  const std::int32_t status =
      mdrmnt_c(c.bytes(), result.offset + 1, result.maximum() * nchar_unit, unit.data(), 0, 4, 4);
  if (status == -2) return c.fail(err_unicode_char);
  if (status < 0) return c.null_result(result, nchar_unit);
  if (status == 1) return c.fail(err::string_truncated);  // a result of no characters
  if (c.finish(result, 1)) c.next();
}
