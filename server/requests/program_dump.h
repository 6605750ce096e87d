// The listing of a statement's compiled programs: request 44 writes it to the server's
// log, request 112's item 31 into its reply.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::requests::program_dump {
// Modes: the statement alone, or with every statement it calls; from separators_only on,
// only a separator line per section descriptor, its dashes showing the nesting depth.
inline constexpr std::int32_t statement_only = 0;
inline constexpr std::int32_t with_calls = 1;
inline constexpr std::int32_t separators_only = 2;
// A call chain deeper than this is not followed further.
inline constexpr std::int32_t deepest_call = 64;
}  // namespace tavik::server::requests::program_dump

// Lists statement record[2] of session record[1] (a statement of the session's own levels)
// into the listing output descriptor `listing` (capacity 0: the server's log): record[0] :=
// 0, 1 for a statement without a program, or the refusal of a statement that is not the
// session's. `flag` filters the instructions as the program lister does.
TAVIK_API void dsdmp2_c(std::int32_t* record, std::int32_t mode, std::int32_t flag, std::int32_t* listing);
// Request 44 from its status word: +1 the session, +2 the statement; `mode` is block word 5.
TAVIK_API void dsdmp3_c(std::int32_t* record, std::int32_t mode);
