// The tracing service that lists one operation of a compiled LIKE or NOT LIKE pattern as a
// line of the engine's log.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// One log line for pattern operation `operation` of a pattern of `kind` (1 LIKE, 2 NOT
// LIKE, any other an unknown operation). `pattern` is the pattern text the operand words
// point into by 0-based offsets; `operands` holds at least three words (a start offset, a
// position or length less one, a second start offset); `end_position` is read by
// operation 1 only. Answers 0.
TAVIK_API std::int32_t dtptr2_c(std::int32_t operation, const std::uint8_t* pattern, std::int32_t kind,
                                const std::int32_t* operands, std::int32_t end_position);
