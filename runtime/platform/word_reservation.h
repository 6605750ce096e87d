// Reserved address ranges for word arrays that grow by extension areas.
//
// The SQL pool and the word spaces name every word, in the array and in its extension
// areas, by a 32-bit word index from the array's base. Two independent allocations on
// x86-64 can lie further apart than 2^31 words, so such an array is created inside one
// reserved range of address space (no access until used): the array is committed at
// creation and its extension areas are carved from the same range, committed as they
// are handed out. Every area then lies within reach of a 32-bit index from the base.
// A range is at most 4 GiB, so indexes and index sums stay far from overflow.
//
// Areas requested for a base that was not created here come from the C allocator and
// are refused when they lie out of reach of the base.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tavik {

inline constexpr std::size_t default_reservation_bytes = std::size_t{4} << 30;

// Creates a zeroed array of `words` words inside a fresh reservation of (about)
// `reservation_bytes` of address space, of which `below_bytes` lie below the array
// (room for extension areas with negative indexes). When the system refuses a large
// reservation a smaller one is tried, down to what the array itself needs. Returns the
// array's base, or null (errno set) when even that fails.
std::int32_t* reserve_word_array(std::int32_t words, std::size_t reservation_bytes = default_reservation_bytes,
                                 std::size_t below_bytes = 0);
// Returns the whole reservation of the array at `base` (its extension areas included).
void release_word_array(std::int32_t* base);

struct WordArrayRelease {
  void operator()(std::int32_t* base) const { release_word_array(base); }
};
// A reserved word array owned by its holder.
using ReservedWordArray = std::unique_ptr<std::int32_t, WordArrayRelease>;

// An extension area of `words` words for the array at `base`: from its reservation, or
// from the C allocator when the base has none. Null with errno set when refused (out of
// room, out of reach of the base, or no memory).
std::int32_t* take_area(const std::int32_t* base, std::int64_t words);
// Returns an area of take_area for the same base.
void give_area(const std::int32_t* base, std::int32_t* area, std::int64_t words);

}  // namespace tavik
