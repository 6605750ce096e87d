// Catalog row primitives: the data dictionary reads and changes its catalog through about
// 130 primitives, each of which runs one precompiled statement image in its own statement
// slot of the session's dictionary work area (dictionary/ddwork), under the session's
// transaction. Every primitive takes a status record first: word 0 the result (on entry,
// for some members, a cursor's first-call mark, a mode or an open code), word 1 the caller's
// session (USR index). Results: 0 done (a cursor delivered a row), 1 no such row or no
// further row, 2 a duplicate key on insertion, 3..5 member answers, -19075 outside
// dictionary work, -19089 an argument outside its code table, -19007 a catalog row that
// must be there is missing, and the executor's and the row layer's errors.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::dictionary::primitives::code {
inline constexpr std::int32_t inconsistent = -19007;  // "Inconsistency detected when trying to update dictionary"
inline constexpr std::int32_t no_work_area = -19075;  // "Invalid internal DDU identifier"
inline constexpr std::int32_t invalid_parameter = -19089;  // "Invalid parameter encountered in DDU"
}  // namespace tavik::dictionary::primitives::code

// --- Shared helpers ----------------------------------------------------------------------
// `count` consecutive new object ids from the internal id sequence: *first the first.
TAVIK_API void ddsid1_c(std::int32_t* status, std::int32_t count, std::int32_t* first);
// A catalog data type (30-byte name and interval qualifier, blank-padded) and its six
// values {maximum length high word, low word, numeric precision, scale, datetime precision,
// interval precision} as the engine's type triple {code, [1], [2]}.
TAVIK_API void ddeps1(const std::uint8_t* type_name, const std::uint8_t* interval, const std::int32_t* values,
                      std::int32_t* triple);
