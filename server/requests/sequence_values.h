// Sequence values for running programs: NEXT VALUE and CURRENT VALUE delivered into the
// program's storage.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::requests::sequence_values {
// The digits of the internal decimal a sequence value is stored as.
inline constexpr std::int32_t digits = 10;
// A conversion error e is answered as e - conversion_base.
inline constexpr std::int32_t conversion_base = 10300;
}  // namespace tavik::server::requests::sequence_values

// One value of `sequence` for a program: +0 in the operation (2 the current value, else the
// next), stored at `byte_offset` of `storage` as an internal decimal; +0 out 0 or the error.
TAVIK_API void dsseq3_c(std::int32_t* record, std::int32_t sequence, std::int32_t* storage,
                        std::int32_t byte_offset);
