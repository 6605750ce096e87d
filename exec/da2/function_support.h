// Small steps that the numeric, datetime, set-function, key-bound and LOB handlers share:
// the descriptors of numbers in the data area, the NULL form of a number, the two ends of
// a handler (continue after the instruction, or stop with a re-based status) and the
// decimal constant one of the server work block.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "exec/da2/interpreter.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/engine_services_layout.h"
#include "types/decimal/decimal_stored.h"

namespace tavik::exec::fn {

using Desc = std::array<std::int32_t, 3>;

// The descriptor of the number (offset, precision); the scale floats.
constexpr Desc number(std::int32_t offset, std::int32_t precision) { return {offset, precision, -1}; }

inline std::uint8_t* bytes_of(std::int32_t* data_area) { return reinterpret_cast<std::uint8_t*>(data_area); }

// Every byte of a number of precision p at byte `at` becomes the NULL byte.
inline void set_null_number(std::uint8_t* bytes, std::int32_t at, std::int32_t precision) {
  if (valid_precision(precision)) std::memset(bytes + at, dec_null_byte, static_cast<std::size_t>(stored_length(precision)));
}

// On to the next instruction.
inline void next(const std::int32_t* instruction, std::int32_t* pc) { *pc += instruction_info(instruction[0]).length; }

// A status below `worst_accepted` stops the program with the status re-based into `band`;
// any other continues after the instruction.
inline void continue_unless_below(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc,
                                  std::int32_t status, std::int32_t worst_accepted, std::int32_t band) {
  if (status < worst_accepted) return daerr2_c(instruction, data_area, pc, band + status);
  next(instruction, pc);
}

// The decimal constant one of dscsu2 and its descriptor (base 0 at the constant).
inline const std::uint8_t* one_value() { return reinterpret_cast<const std::uint8_t*>(dscsu2.data() + su::one); }
inline const std::int32_t* one_descriptor() { return dscsu2.data() + su::one_descriptor; }

}  // namespace tavik::exec::fn
