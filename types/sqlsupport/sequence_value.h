// Sequence generators: advancing a sequence value by one or more steps, with a start
// value, an increment, a limit, wrap-around and exhaustion.
//
// The caller holds the state: the current value, a state word (negative: no value yet;
// 0: active; 1: exhausted) and a wrap counter. The limit is the maximum of an ascending
// sequence (start at or below the limit) and the minimum of a descending one. Without
// the no-repeat flag a sequence wraps forever; with it, a sequence that would repeat a
// value is exhausted. Callers validate the definition (a nonzero increment no larger
// than the range) before use.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

TAVIK_API void lrsequencevalue1_c(std::int32_t* value, std::int32_t no_repeat, std::int32_t* state,
                                  std::int32_t start, std::int32_t increment, std::int32_t limit,
                                  std::int32_t* wraps, std::int32_t steps);
TAVIK_API void lrsequencevalue1(std::int32_t* value, const std::int32_t* no_repeat, std::int32_t* state,
                                const std::int32_t* start, const std::int32_t* increment,
                                const std::int32_t* limit, std::int32_t* wraps, const std::int32_t* steps);
