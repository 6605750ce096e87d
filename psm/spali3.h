// Integer constants of a routine's data area: a small integer operand stored once as an
// internal decimal number of just its digits.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// Reserves the constant's bytes in the data area and writes `value` there; *offset is its
// byte offset. Status 0, or the allocator's -19290.
TAVIK_API void spali3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        std::int32_t* offset, std::int32_t value);

// The digits of the constant `value` as spali3_c stores it (at least 1, the sign apart).
std::int32_t integer_constant_digits(std::int32_t value);

}  // namespace tavik::psm
