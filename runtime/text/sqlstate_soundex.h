// SOUNDEX codes of names and SQLSTATE values packed into one 32-bit word.
//
// A packed SQLSTATE carries the bit pattern 10 in its top two bits, so a status word
// can hold either a native error number or an SQLSTATE and the two are told apart by
// those bits. The packing (six bits per character, first character lowest) is part of
// the exchanged format: status words travel to clients and into logs.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Writes the six-digit SOUNDEX code of name[0..length) and a NUL into out (7 bytes).
TAVIK_API char* soundex(char* out, const char* name, std::int32_t length);
// The same for the SQL function: the code of source + source_offset (length bytes) at
// target + target_offset, followed by a NUL.
TAVIK_API void mcsnx2_c(std::uint8_t* target, std::int32_t target_offset, const std::uint8_t* source,
                        std::int32_t source_offset, std::int32_t length);

TAVIK_API void lrsqlstateint2_c(std::int32_t* status, std::int32_t* packed, const char* buffer,
                                std::int32_t offset);
TAVIK_API void lrsqlstateint2(std::int32_t* status, std::int32_t* packed, const char* buffer,
                              const std::int32_t* offset);
TAVIK_API void lrintsqlstate2_c(std::int32_t* status, char* buffer, std::int32_t offset,
                                std::int32_t packed);
TAVIK_API void lrintsqlstate2(std::int32_t* status, char* buffer, const std::int32_t* offset,
                              const std::int32_t* packed);
TAVIK_API std::int32_t lrissqlstate2_c(std::int32_t value);
TAVIK_API std::int32_t lrissqlstate2(const std::int32_t* value);
