// The older boundary-tag allocator inside a caller-given array of words.
//
// Layout of the array (S words, request unit u bytes): element 0 S, 1 u, 2 0, 3 the
// rover; 4..7 the list anchor, a four-word block always in use (4 a statistic, 5 and 6
// the free-list links, 7 the value -1); blocks from 8 on; S-1 the end marker -1. A block
// of s words (header and footer counted) holds s in its first and last word when free
// and -s when in use; free blocks link next at +1 and previous at +2. Record index
// r = block + 2. The array has no lock and never grows.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// n > 0: allocates a record of n bytes (not cleared), its index or 0 when none fits;
// n = 0: frees the record *record (0: nothing), clears it, and stores its first word in
// *record; n < 0: formats the array of *record words with unit -n, or leaves an array
// too small for a block (or a unit below 1) as it is and sets *record to -21109
// (memory_refused, platform_memory.h). Returns *record.
TAVIK_API std::int32_t space1_c(std::int32_t* array, std::int32_t* record, std::int32_t n);
TAVIK_API std::int32_t space1(std::int32_t* array, std::int32_t* record, const std::int32_t* n);
TAVIK_API std::int32_t lrspc1_c(std::int32_t* array, std::int32_t* record, std::int32_t n);
TAVIK_API std::int32_t lrspc1(std::int32_t* array, std::int32_t* record, const std::int32_t* n);
