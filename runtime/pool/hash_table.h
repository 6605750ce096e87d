// Hash tables of fixed-length entries inside a space of 32-bit words (a word space or
// the SQL pool), keyed by one entry word and optionally by a second one with a wildcard.
//
// Layout (W the space's words; records as in space_records.h; dumps of the space read
// it, so it stays as it is):
//   header h, 5 words: W[h-1] the bucket array's record, W[h] the number of buckets n,
//     W[h+1] the entry length L, W[h+2] the key position k1, W[h+3] the second key
//     position k2 or -1;
//   bucket array: n words, word b the first entry record of bucket b (0: empty);
//   entry record r: W[r-1] the next record of the chain, W[r .. r+L-1] the entry.
// An entry goes to bucket |word k1| mod n. Two entries match when their words k1 are
// equal and, with k2 >= 0, their words k2 are equal or either is 0x7FFFFFFF.
//
// Entries given by callers are word arrays E with a 1-based offset o (word i is
// E[o-1+i]). Every routine takes a status record first, of which only the result word is
// set (0 success, -1 no space, -2 not found), and the space's words second. Headers are
// trusted: an index that is not a hash table is not detected. No locks: one thread at a
// time, under whatever guards the space.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// The wildcard value of the second key word.
namespace tavik {
inline constexpr std::int32_t hash_wildcard = 0x7FFFFFFF;
}

// Creates a table of n buckets for entries of L words; -1 (header 0, nothing allocated)
// when the space runs out or n, L, k1 or k2 do not describe a table.
TAVIK_API void lrhashinit2_c(std::int32_t* status, std::int32_t* space, std::int32_t* header, std::int32_t buckets,
                             std::int32_t entry_length, std::int32_t key1, std::int32_t key2);
TAVIK_API void lrhashinit2(std::int32_t* status, std::int32_t* space, std::int32_t* header,
                           const std::int32_t* buckets, const std::int32_t* entry_length, const std::int32_t* key1,
                           const std::int32_t* key2);
// Adds the entry at the head of its chain, even when an equal key is present.
TAVIK_API void lrhashinsert2_c(std::int32_t* status, std::int32_t* space, std::int32_t header,
                               const std::int32_t* entry, std::int32_t offset);
TAVIK_API void lrhashinsert2(std::int32_t* status, std::int32_t* space, const std::int32_t* header,
                             const std::int32_t* entry, const std::int32_t* offset);
// Overwrites the first matching entry, or appends the entry at the end of its chain.
TAVIK_API void lrhashreplace2_c(std::int32_t* status, std::int32_t* space, std::int32_t header,
                                const std::int32_t* entry, std::int32_t offset);
TAVIK_API void lrhashreplace2(std::int32_t* status, std::int32_t* space, const std::int32_t* header,
                              const std::int32_t* entry, const std::int32_t* offset);
// Removes every matching entry.
TAVIK_API void lrhashremove2_c(std::int32_t* status, std::int32_t* space, std::int32_t header,
                               const std::int32_t* entry, std::int32_t offset);
TAVIK_API void lrhashremove2(std::int32_t* status, std::int32_t* space, const std::int32_t* header,
                             const std::int32_t* entry, const std::int32_t* offset);
// Copies the first matching entry over the given one; -2 when none matches.
TAVIK_API void lrhashfetch2_c(std::int32_t* status, std::int32_t* space, std::int32_t header, std::int32_t* entry,
                              std::int32_t offset);
TAVIK_API void lrhashfetch2(std::int32_t* status, std::int32_t* space, const std::int32_t* header,
                            std::int32_t* entry, const std::int32_t* offset);
// Frees the entries, the bucket array and the header and sets the header to 0 (nothing
// when it is 0).
TAVIK_API void lrhashdestroy2(std::int32_t* status, std::int32_t* space, std::int32_t* header);
