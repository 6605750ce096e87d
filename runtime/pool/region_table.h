// Region tables inside a space of 32-bit words: entries of fixed length, each with a
// lower and an upper bound word, searched for the entry whose open interval holds a value.
//
// Layout (W the space's words): header h, 4 words: W[h-1] the first entry record (0:
// none), W[h] the entry length L, W[h+1] and W[h+2] the positions of the lower and upper
// bound words in an entry (from 0). Entry records of L + 1 words are chained through
// their first words, newest first. Status, entries and trust as in hash_table.h.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Creates an empty table; -1 (header 0) when the space runs out or the positions do not
// lie inside an entry.
TAVIK_API void lrregioninit2_c(std::int32_t* status, std::int32_t* space, std::int32_t* header,
                               std::int32_t entry_length, std::int32_t lower, std::int32_t upper);
TAVIK_API void lrregioninit2(std::int32_t* status, std::int32_t* space, std::int32_t* header,
                             const std::int32_t* entry_length, const std::int32_t* lower, const std::int32_t* upper);
// Adds a copy of the entry in front of the others.
TAVIK_API void lrregionadd2_c(std::int32_t* status, std::int32_t* space, const std::int32_t* header,
                              const std::int32_t* entry, std::int32_t offset);
TAVIK_API void lrregionadd2(std::int32_t* status, std::int32_t* space, const std::int32_t* header,
                            const std::int32_t* entry, const std::int32_t* offset);
// Copies the newest entry with lower < value < upper (signed) over the given entry; -2
// when there is none.
TAVIK_API void lrregionfetch2_c(std::int32_t* status, std::int32_t* space, std::int32_t header, std::int32_t* entry,
                                std::int32_t offset, std::int32_t value);
TAVIK_API void lrregionfetch2(std::int32_t* status, std::int32_t* space, const std::int32_t* header,
                              std::int32_t* entry, const std::int32_t* offset, const std::int32_t* value);
// Frees the entries and the header and sets the header to 0 (nothing when it is 0).
TAVIK_API void lrregiondestr2(std::int32_t* status, std::int32_t* space, std::int32_t* header);
