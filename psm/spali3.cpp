/*
 * Stores an integer constant in a routine's data area as a decimal of just its digits: the size is
 * worked out first, then the bytes are reserved, then the value is converted into them.
 */
#include "psm/spali3.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "psm/psm_records.h"
#include "psm/spgci3.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_display.h"

namespace tavik::psm {

namespace {
// The display routines count no digits for a negative number: its magnitude's are taken.
std::int32_t ali_magnitude(std::int32_t value) {
  // INT32_MIN can't be negated without overflow; INT32_MAX stands in for it, as both have 10
  // digits.
  return value == INT32_MIN ? INT32_MAX : (value < 0 ? -value : value);
}
}  // namespace

// Zero still takes one digit; -123 takes 3.
std::int32_t integer_constant_digits(std::int32_t value) { return std::max(dgvpr1_c(ali_magnitude(value)), 1); }

void spali3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t* offset,
              std::int32_t value) {
  const std::int32_t digits = integer_constant_digits(value);
  const std::int32_t bytes = std::max(dgvbl1_c(ali_magnitude(value)), dgvbl1_c(1));
  spall3_c(status, pool, ccb, program, offset, bytes, emit::data_area, emit::bytes_mode);
  if (*status != 0) return;
  // Scale 0. The area's address is taken only after the reservation, which may have grown it.
  const std::array<std::int32_t, 3> desc = {*offset, digits, 0};
  std::array<std::int32_t, 2> converted{};
  mdrcxi_c(converted.data(), reinterpret_cast<std::uint8_t*>(address(pool, rd(pool, ccb, emit::data), 0)),
           desc.data(), value);
  *status = converted[0] == 0 ? 0 : status_internal;
}

}  // namespace tavik::psm
