// The collation pool: the engine's table of compiled collations by collation id, a hash
// table in the SQL pool, and the engine-start and engine-end services that create and
// drop it.
//
// Layout (part of the SQL pool's dumped format): the system record's word 745 (SYS +744,
// CIP_LIST, counted from 0) holds the header's index (0: no pool). Header of 47 words:
// 1 bucket count (40), 2 chain-head stride (1), 3 semaphore stride (0), 4 zero, 5-6 the
// ENQ/DEQ semaphore, 7 zero, 8..47 the chain heads. Entry of 4 words: 1 next entry,
// 2 collation id, 3 zero (an address does not fit a word here; it is derived from word
// 4), 4 the compiled collation's word index ((byte distance from the pool base) / 4 + 1).
// Words are numbered from 1.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"
#include "types/collation/collation.h"

namespace tavik::collation_pool {

inline constexpr std::int32_t kAnchorWord = 745;
inline constexpr std::int32_t kHeaderWords = 47;
inline constexpr std::int32_t kBuckets = 40;
inline constexpr std::int32_t kEntryWords = 4;

}  // namespace tavik::collation_pool

// Status values: 0 done; 1 already there; -10361 rule error or not loaded; -11002 no room
// in the SQL pool; -19040 no collation pool.
TAVIK_API std::int32_t cspload2_c(std::int32_t id, const std::uint8_t* rules, std::int32_t length);
TAVIK_API void cspinsert1_c(std::int32_t* status, tavik::CompiledCollation** collation, std::int32_t id);
TAVIK_API void csplookup1_c(std::int32_t* status, tavik::CompiledCollation** collation, std::int32_t id);
TAVIK_API void csplookupindex1_c(std::int32_t* status, std::int32_t* index, std::int32_t id);

namespace tavik::collation_pool {
// For the engine's start: creates the pool header in the process's SQL pool unless it
// exists; 0, or -11002 when the SQL pool has no room.
std::int32_t create_pool();
// For the engine's end: drops every compiled collation, frees the entries and the header.
void drop_pool();
}  // namespace tavik::collation_pool
// The standalone utilities' own SQL pool: creates its collation pool header; 0 or -11002.
TAVIK_API std::int32_t llspoolini(std::int32_t* pool);
