// Check-text rewriting: turns the check condition of a domain into a table check of one
// column that used the domain, by putting the column's name, as a delimited identifier,
// wherever the condition says VALUE. DROP DOMAIN moves a domain's checks onto its columns
// this way.
//
// The text is read with the check-text scanner (token description check_text.tokens, table
// set chklex), so VALUE inside a string literal, a delimited identifier, a longer name or
// a comment stays as it is; every other byte is copied unchanged. The result goes into an
// SQL-pool area that starts at 1,024 bytes and is doubled, and the text rewritten again,
// until the result fits.
//
// The scanner lives in a parser-toolkit memory pool, which leaves through its recovery
// point when it cannot grow; the rewriter leaves the same way when the SQL pool has no
// area for the result. Every frame between `ddeditcheck2`'s trap and those exits holds
// only trivially destructible objects.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/parse/scanner.h"
#include "runtime/platform/api.h"

namespace tavik::dictionary::checktext {

// Size of the first result area, in bytes; each further try doubles it.
inline constexpr std::int32_t first_area_bytes = 1024;
// The largest result area tried: a result that needs more is a failure.
inline constexpr std::int32_t last_area_bytes = 1 << 30;

}  // namespace tavik::dictionary::checktext

// --- The scanner ----------------------------------------------------------------------------
// Creates the check-text scanner in the memory pool, stores it in *scanner and returns it.
// A pool that cannot grow leaves through its recovery point.
TAVIK_API tavik::Scanner* ddscn2(tavik::Scanner** scanner, tavik::MemPool* pool);

// --- Rewriting ------------------------------------------------------------------------------
// Rewrites the check text (*text_length bytes) for the column (*name_length bytes), using
// the memory pool for the scanner. *result_area receives the SQL-pool record holding the
// rewritten text, *result_length its bytes. The routine leaves through the pool's recovery
// point when the memory pool or the SQL pool is exhausted; *result_area names the area held
// at every moment (0 when none), and the owner of the recovery point frees it.
TAVIK_API void ddeditcheck1(std::int32_t* result_area, std::int32_t* result_length, const std::uint8_t* text,
                            const std::int32_t* text_length, const std::uint8_t* name,
                            const std::int32_t* name_length, tavik::MemPool* pool);
// As ddeditcheck1, in a memory pool of its own whose blocks come from the SQL pool; the
// pool is destroyed on every path. Any failure (an exhausted pool, a negative text length,
// an empty column name, no SQL pool) gives *result_area 0 and *result_length 0, and
// leaves nothing allocated; the caller reports -11002.
TAVIK_API void ddeditcheck2(std::int32_t* result_area, std::int32_t* result_length, const std::uint8_t* text,
                            const std::int32_t* text_length, const std::uint8_t* name,
                            const std::int32_t* name_length);
