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

// The cell of a pending move back from a call's temporary into the argument it stands for:
// chained in front of the control block's list after the call.
namespace pending_move {
inline constexpr std::int32_t list = 10;  // control-block word of the list's first cell
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t temporary = 1;
inline constexpr std::int32_t target = 2;
inline constexpr std::int32_t words = 3;
}  // namespace pending_move

// An output argument of a call: the parameter-list entry at the program word `entry`
// receives {next, byte offset, parameter size}. An argument of another size than the
// parameter's type, or any argument while the current cursor scrolls, goes through a
// temporary of the parameter's type that is moved back after the call.
TAVIK_API void spitm3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        std::int32_t argument, std::int32_t code, std::int32_t length, std::int32_t scale,
                        std::int32_t entry);

// An input argument of a call: the parameter-list entry at the program word `entry`
// receives {next, byte offset, size}. The argument itself is passed when its type fits the
// parameter's (one class and size, compatible numbers, both single-byte or binary text, both
// national); otherwise, and always for a check flag of 0, its value is stored into a
// temporary of the parameter's type first. A non-zero fixed offset is the offset entered.
TAVIK_API void spctm3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        std::int32_t argument, std::int32_t check, std::int32_t code, std::int32_t length,
                        std::int32_t scale, std::int32_t entry, std::int32_t fixed_offset);

}  // namespace tavik::psm
