// Layout of the request queue: a bounded FIFO of words that kernel threads fill and a
// fixed set of server threads drain, sleeping on their own semaphores while it is empty.
//
// The queue is one word array laid out by q_init in memory the caller provides: a header
// of 14 words, m + 1 thread slots of 6 words (slot 0 unused) and C entries of 2 words.
// Places inside it are 1-based word indexes of that array (never addresses); entries are
// numbered 0..C-1 and -1 ends a chain. The dumps and the thread I/O area rely on these
// offsets: they are part of the exchanged layout and keep their places.
#pragma once

#include <cstdint>

namespace tavik::kernel::rq {

// --- Header (element offsets) ----------------------------------------------------------
inline constexpr std::int32_t queue_semaphore = 0;  // words 0-1: ENQ/DEQ semaphore, 1 when free
inline constexpr std::int32_t capacity = 4;         // C = 3 x ((entries + 7) / 3)
inline constexpr std::int32_t servers = 5;          // m, the server threads
inline constexpr std::int32_t length = 6;           // entries queued now
inline constexpr std::int32_t max_length = 7;       // greatest length seen
inline constexpr std::int32_t wakes_saved = 8;      // puts that found no idle thread to wake
inline constexpr std::int32_t free_head = 9;        // first free entry, -1 when none
inline constexpr std::int32_t first = 10;           // first queued entry, -1 when empty
inline constexpr std::int32_t last = 11;            // last queued entry, -1 when empty
inline constexpr std::int32_t entry_array = 12;     // word index of entry 0
inline constexpr std::int32_t slot_array = 13;      // word index of thread slot 0
inline constexpr std::int32_t header_words = 14;

// --- Thread slot (offsets inside a slot) -----------------------------------------------
inline constexpr std::int32_t slot_semaphore = 0;  // words 0-1: the thread sleeps here (0 at start)
inline constexpr std::int32_t slot_busy = 4;       // 1 while the thread works or looks, 0 asleep
inline constexpr std::int32_t slot_words = 6;

// --- Entry (offsets inside an entry) ----------------------------------------------------
inline constexpr std::int32_t entry_link = 0;
inline constexpr std::int32_t entry_value = 1;
inline constexpr std::int32_t entry_words = 2;

inline constexpr std::int32_t none = -1;

// Capacity for a number of entries: a multiple of three, so the dump's rows come out full.
constexpr std::int64_t capacity_for(std::int64_t entries) { return 3 * ((entries + 7) / 3); }

// Words of a queue with C entries and m threads.
constexpr std::int64_t queue_words(std::int64_t c, std::int64_t m) {
  return header_words + slot_words * (m + 1) + entry_words * c;
}

}  // namespace tavik::kernel::rq
