// Identifier unquoting: a delimited identifier loses its quotes (a doubled quote
// character inside becomes one); a regular identifier is copied and folded to upper case
// through the process's case tables unless the caller keeps the case.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Quote kinds: 0 blank, 1 double quote, 2 apostrophe. The target must hold source length
// bytes; *result_length receives the bytes written.
TAVIK_API void lrcde3_c(const std::uint8_t* source, std::int32_t source_offset, std::int32_t source_length,
                        std::uint8_t* target, std::int32_t target_offset, std::int32_t* result_length,
                        std::int32_t quote_kind, std::int32_t keep_case);
TAVIK_API void lrcde3(const std::uint8_t* source, const std::int32_t* source_offset,
                      const std::int32_t* source_length, std::uint8_t* target, const std::int32_t* target_offset,
                      std::int32_t* result_length, const std::int32_t* quote_kind, const std::int32_t* keep_case);
