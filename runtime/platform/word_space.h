// Word spaces: arrays of 32-bit words used as heaps with 1-based record indexes, grown
// on demand by extension areas from the platform, and the dispatcher that lets a
// container allocate in either a word space or a space with its own allocation routine
// (the engine registers the SQL pool).
//
// Header of a word space W: 0 the upper bound (1-based index of the last word of the
// highest area), 1 the lower bound (of the lowest area; negative for areas below the
// base), 2 and 3 free for the owner, 4 the rover, 5 0, 6 the size of the last extension
// area requested, 7 the element of the first area's size word; the first area from 8.
// Areas are chained in ascending index order; a block at h holds its size at h (> 0
// free, < 0 in use, 0 a sentinel), the back tag of the preceding block at h-1 and its
// body at h+1 ..; a record's index is h + 2. A word space has no lock: one thread at a
// time. Create it with reserve_word_array (word_reservation.h) so that its extension
// areas stay within reach of 32-bit indexes.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// An allocation routine of a space: base, record index (in/out), size; as lrspc2_c.
using SpaceRoutine = std::int32_t (*)(std::int32_t* base, std::int32_t* record, std::int32_t n);

// n > 0: allocates n bytes, zero-filled, into *record (0 when no memory); n = 0: frees
// the record *record (0: nothing) and stores its first word into *record, and ends the
// process with an internal error when the index lies outside the space or names no
// record in use (freed already); n < 0: formats the space of *record words, or leaves a
// space too small for a record as it is and sets *record to -21109 (memory_refused,
// platform_memory.h). Returns *record.
TAVIK_API std::int32_t lrspc2_c(std::int32_t* base, std::int32_t* record, std::int32_t n);
TAVIK_API std::int32_t lrspc2(std::int32_t* base, std::int32_t* record, const std::int32_t* n);
// As lrspc2_c through the routine registered for the base, if any.
TAVIK_API std::int32_t lrspc9_c(std::int32_t* base, std::int32_t* record, std::int32_t n);
// Registers the routine for the base: into the first slot while it is empty, otherwise
// into the second (replacing it). Register before other threads allocate.
TAVIK_API void lrsetspacefunc0(std::int32_t* base, SpaceRoutine routine);

// Writes the records still in use (all when record is 0) to standard output.
TAVIK_API void lrleak1_c(std::int32_t record, std::int32_t* base);
TAVIK_API void lrleak1(const std::int32_t* record, std::int32_t* base);
// Writes the words in use, the number of blocks and of blocks in use to standard output.
TAVIK_API void lrleaksummary1(std::int32_t* base);
