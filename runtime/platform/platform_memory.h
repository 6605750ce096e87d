// Platform memory: word-count allocation with a size limit, page-aligned areas, and the
// extension areas of the SQL pool and the word spaces.
//
// Counts are 32-bit words. A request above 250,000,000 words is refused. Extension
// areas are named by the 1-based word index of their first word from the array's base
// (negative below the base); they come from the base's reserved range
// (word_reservation.h). The pool's extension budget changes only by compare-and-swap,
// since several pool classes extend at once.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik {
// Largest count of words one request may ask for.
inline constexpr std::int32_t max_request_words = 250'000'000;
// Result codes of the area routines.
inline constexpr std::int32_t memory_refused = -21109;  // too large, or the platform refused
inline constexpr std::int32_t budget_used_up = -21110;
}  // namespace tavik

// Allocates *count words with the C allocator into *address. A count above the limit or
// a refusal sets *count to 0 (and *address to null); a refusal returns its OS error word.
TAVIK_API std::int32_t mdrall(std::int32_t** address, std::int32_t* count);
// As mdrall with a status record. Kinds 2 and 3 give an area that starts on a page
// boundary, its count rounded up to whole pages; other kinds a plain area.
TAVIK_API void mdrall0(std::int32_t* status, std::int32_t** address, std::int32_t* count, std::int32_t kind);
// Releases an area of mdrall0 (or mdrall, kind 0) of the same kind and clears *address;
// nothing when *address is null.
TAVIK_API void mdrdal_c(std::int32_t** address, std::int32_t ignored, std::int32_t kind);

// Requests an extension area of *count words for the pool at `base`, lowering *budget by
// the count: -21110 when the budget is used up, -21109 when the request is too large or
// refused (OS error word of the refusal). On success *index names the area's first word;
// otherwise *count is 0 and the budget unchanged.
TAVIK_API void mdramo(std::int32_t* status, std::int32_t* budget, std::int32_t* base, std::int32_t* index,
                      std::int32_t* count);
// Returns such an area and adds its count back to the budget.
TAVIK_API void mdrdam_c(std::int32_t* budget, std::int32_t* base, std::int32_t index, std::int32_t count);
// Requests an extension area of a word space: *index on success, *count 0 when too large
// or refused.
TAVIK_API void mdrral(std::int32_t* base, std::int32_t* index, std::int32_t* count);

// Memory information: item 3 (separately allocated areas can be returned) answers 1,
// every other item -1.
TAVIK_API void mdrmeminfo(std::int32_t* item);
// Misalignment of the address to the boundary (a power of two).
TAVIK_API std::int32_t mdrvma_c(const void* address, std::int32_t boundary);
