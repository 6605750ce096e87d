// Data-area storage of a routine's symbols: each variable, parameter and literal gets its
// bytes in the data area, and a literal its value there at compile time. A literal whose
// value does not convert is not a compile error: the program raises the error when the
// statement runs.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// Symbol words of the storage: the byte offset in the data area (0 while unassigned) and
// the size in bytes (0 while unassigned).
namespace storage_word {
inline constexpr std::int32_t offset = 8;
inline constexpr std::int32_t size = 9;
}  // namespace storage_word

// Storage and compile-time value of the symbol. A node carrying a pending-marker attribute
// gets no storage; the symbol is then remembered as the pending marker when unassigned.
TAVIK_API void spass3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        std::int32_t symbol, std::int32_t node);
// The constant of a literal text (offset and length in bytes) of the literal type: equal
// literals share one symbol and one stored value. *offset is its byte offset in the data
// area, *length the type's length.
TAVIK_API void spasy3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        const std::uint8_t* text, std::int32_t text_offset, std::int32_t length, std::int32_t type,
                        std::int32_t* offset, std::int32_t* type_length);

}  // namespace tavik::psm
