// Length fields of varying values: the current length kept as an internal decimal number
// of as many digits as the value's maximum length has.
#include <array>

#include "exec/da2/interpreter.h"
#include "exec/da2/mae_codes.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_display.h"

namespace {

constexpr std::int32_t fixed_length = -1;  // a length-field offset of -1: no field

std::array<std::int32_t, 3> length_field(const std::int32_t* descriptor) {
  return {descriptor[1], dgvpr1_c(descriptor[0]), 0};
}

}  // namespace

TAVIK_API std::int32_t dagcl1(const std::int32_t* data_area, const std::int32_t* descriptor) {
  if (descriptor[1] == fixed_length) return descriptor[0];
  const auto field = length_field(descriptor);
  std::int32_t status = 0;
  std::int32_t length = 0;
  mdrcix(&status, &length, reinterpret_cast<const std::uint8_t*>(data_area), field.data());
  if (status != 0) return tavik::exec::err::length_field_band + status;
  // The field is data the program can overwrite: a length beyond the value's maximum would
  // send the handlers past the value.
  return length < 0 || length > descriptor[0] ? tavik::exec::err::out_of_range : length;
}

TAVIK_API std::int32_t dascl1_c(std::int32_t* data_area, const std::int32_t* descriptor, std::int32_t length) {
  if (descriptor[1] == fixed_length) return 0;
  const auto field = length_field(descriptor);
  std::int32_t status = 0;
  mdrcxi_c(&status, reinterpret_cast<std::uint8_t*>(data_area), field.data(), length);
  return status != 0 ? tavik::exec::err::length_field_band + status : 0;
}
