// The SQLSTATE side of the interface's outcome: the SQLSTATE of a status for the last
// statement, the validity check of the interface record, and the loading of an SQLSTATE
// table into the interface's error table.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::hli {

// The interface record's warning bits of the last statement (bit n has the value 2^n).
std::uint64_t warning_bits();

}  // namespace tavik::hli

// The five-character SQLSTATE of a status code for the interface record's last statement.
TAVIK_API void detec3_c(std::int32_t code, char* state);
// 0 when the interface record is valid, else -14002.
TAVIK_API void deuec3_c(std::int32_t* status);
// Loads an SQLSTATE table into the interface record's error table.
TAVIK_API void delec3_c(std::int32_t* status, std::int32_t unused, const std::int32_t* table);
