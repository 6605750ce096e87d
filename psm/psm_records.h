// Records of a stored-routine compile: 32-bit words in the SQL pool, taken from the
// compile's memory pool and named by the 1-based word index of their first word; "+k"
// is word k counted from 0. Every access goes through the routines below, which refuse
// the index 0: word k of "record 0" would be one of the SQL pool's header words, which
// every session shares.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/parse/memory_pool.h"
#include "runtime/text/encodings.h"

namespace tavik::psm {

// Statuses of the compiler's routines.
inline constexpr std::int32_t status_internal = -19301;       // the compiler's own structures are inconsistent
inline constexpr std::int32_t status_out_of_memory = -19290;  // "Out of memory"

// Word k of record r; 0 for the index 0 (or below).
inline std::int32_t rd(const MemPool* pool, std::int32_t r, std::int32_t k) {
  return r > 0 ? pool->space_base[r - 1 + k] : 0;
}
// Stores v in word k of record r: 0, or status_internal for the index 0 (nothing stored).
inline std::int32_t wr(MemPool* pool, std::int32_t r, std::int32_t k, std::int32_t v) {
  if (r <= 0) return status_internal;
  pool->space_base[r - 1 + k] = v;
  return 0;
}
// The address of word k of record r, for copies of whole ranges; null for the index 0.
inline std::int32_t* address(MemPool* pool, std::int32_t r, std::int32_t k) {
  return r > 0 ? pool->space_base + (r - 1 + k) : nullptr;
}

// Sets up a compile pool whose chunks come from the SQL pool at dbdyn2, at least
// `min_words` words each. The caller arms the trap (pool.recovery) before the first
// allocation.
void open_compile_pool(MemPool& pool, std::int32_t min_words);
// Gives a pool set up by open_compile_pool back whole, with the small records it carved;
// such a pool is given back only this way, which also ends the pool's arena of small records.
void close_compile_pool(MemPool& pool);

// A zero-filled record of `bytes` bytes from the compile pool. An exhausted pool leaves
// through its trap; 0 only for a count below 1.
std::int32_t new_record(MemPool* pool, std::int32_t bytes);
// The same record left as the pool hands it out, not zero-filled: for a large record whose
// owner writes each word before it reads it.
std::int32_t new_uncleared_record(MemPool* pool, std::int32_t bytes);
// Gives record r back to the compile pool; answers its +0 (the next record of a chain).
// While the pool is being closed, the record stays where it is: the pool goes back whole.
std::int32_t free_record(MemPool* pool, std::int32_t r);
// Marks the pool as being closed (true) or not (false). The clean-up at the end of a
// compile then only gives back what lives outside the pool (programs, data areas and
// descriptors taken from the SQL pool) instead of freeing every record one by one.
void set_pool_closing(const MemPool* pool, bool closing);

// The length of a blank-padded field without its trailing blanks.
std::int32_t trimmed_length(const std::uint8_t* field, std::int32_t bytes);

// A character of a routine's text (three bytes, most significant first) as one byte: itself
// below 256, else the replacement character, as the storage form's move to 8 bits gives it.
inline std::uint8_t narrowed_char(const std::uint8_t* unit) {
  return (unit[0] | unit[1]) == 0 ? unit[2] : kLatin1Replacement;
}

// An internal-error line in the event log (severity 3); `number`, when given, follows
// the text as a second item.
void internal_error(std::string_view text);
void internal_error(std::string_view text, std::int32_t number);
// A trace line in the event log (severity 7): something unexpected that does no harm.
void trace_line(std::string_view text);

}  // namespace tavik::psm
