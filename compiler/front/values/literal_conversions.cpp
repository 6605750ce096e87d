// Conversions of literal texts into internal values for the compiler: datetime and
// interval literals, decimal numbers, counted integer texts, and integers written as
// text. The conversions themselves are the data-type library's; this file fixes the
// descriptors and codes the compiler hands them.
#include <cstring>

#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "runtime/text/number_field.h"
#include "types/datetime/datetime_parse.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_ops.h"
#include "types/decimal/decimal_text.h"

namespace {

using namespace tavik::compiler;

// Conversion codes of the datetime converter: the compiler type plus this offset (33-48).
constexpr std::int32_t datetime_code_offset = 23;
// Codes above this one are intervals, whose code is negated when they take no sign.
constexpr std::int32_t last_unsigned_code = ctype::timestamp + datetime_code_offset;

// Field classes of the datetime converter.
constexpr std::int32_t field_date = 1;
constexpr std::int32_t field_time = 2;
constexpr std::int32_t field_timestamp = 3;
constexpr std::int32_t field_year_month = 4;
constexpr std::int32_t field_day_time = 5;

constexpr std::int32_t field_class(std::int32_t type) {
  switch (type) {
    case ctype::date:
      return field_date;
    case ctype::time:
      return field_time;
    case ctype::timestamp:
      return field_timestamp;
    case ctype::interval_year:
    case ctype::interval_month:
    case ctype::interval_year_to_month:
      return field_year_month;
    default:
      return field_day_time;
  }
}

// Width of the integer text that qqcois writes, before its zero byte.
constexpr std::int32_t integer_text_chars = 11;

}  // namespace

void qqmtdc(std::int32_t* status, std::uint8_t* destination, std::int32_t length, const std::uint8_t* text,
            std::int32_t offset, std::int32_t text_length, std::int32_t* value_length, std::int32_t type,
            std::int32_t signed_) {
  std::int32_t code = 0;
  if (type >= ctype::first_datetime && type <= ctype::last_datetime) {
    code = type + datetime_code_offset;
    if (code > last_unsigned_code && signed_ == 0) code = -code;
  }
  std::int32_t desc[4] = {0, length, *value_length, field_class(type)};
  dgtdc1_c(status, destination, desc, text, offset, text_length, code);
  *value_length = desc[2];
}

void qqmcxc(std::int32_t* status, std::uint8_t* destination, std::int32_t precision, const std::uint8_t* text,
            std::int32_t offset, std::int32_t length, std::int32_t scale) {
  const std::int32_t desc[3] = {0, precision, scale};
  mdrcxc_c(status, destination, desc, text, offset, length);
}

void qqmcxi(std::int32_t* status, std::uint8_t* destination, std::int32_t precision, std::int32_t scale,
            std::int32_t value) {
  const std::int32_t desc[3] = {0, precision, scale};
  mdrcxi_c(status, destination, desc, value);
}

void qqmtrx(std::int32_t* status, std::uint8_t* value, std::int32_t precision, std::int32_t a,
            std::int32_t b) {
  const std::int32_t desc[3] = {0, precision, 0};
  mdrtux_c(status, value, desc, a, b);
}

void qqcosi(std::int32_t* status, std::int32_t* result, const std::uint8_t* counted) {
  std::int32_t length;
  std::memcpy(&length, counted + data_value::length, sizeof length);
  mdrcic_c(result, counted, data_value::first_byte, length, status);
  if (*status != 0) {
    *status = -1;
    *result = -1;
  }
}

void qqcois(CompileContext* ctx, std::uint8_t* buffer, std::int32_t offset, std::int32_t value) {
  std::int32_t status = 0;
  mdrcci_c(buffer, offset, integer_text_chars, value, &status);
  if (status != 0) internal_error(*ctx, "QCO: qqcois", err::integer_text);
  buffer[offset + integer_text_chars] = 0;
}
