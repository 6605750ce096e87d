// ENQ/DEQ semaphores and atomic word operations.
//
// A semaphore is two 32-bit words inside the structure it guards: the count (1 free,
// 0 held) and the head of its waiter list (a slot index, 0 = none); set one up by
// storing 1 and 0. Semaphores are not recursive. Threads that find a semaphore held
// queue through their own sleep slot in the process's ENQ/DEQ area, which must be
// registered with enqdeq_init and stay alive while it is registered; every thread that
// may contend for a semaphore attaches to its own slot first (enqdeq_attach).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Byte size of an area with slots 0..n; -1 when n is negative or the size exceeds a word.
TAVIK_API std::int32_t enqdeq_size(std::int32_t n);
// Registers the area (enqdeq_size(n) bytes, suitably aligned for pointers) with slots
// 0..n. v_base and w_base are the word areas whose semaphores the dump names V(i) and
// W(i) (null = none). A non-zero single_thread makes every caller use slot 0.
// Registering again replaces the previous area. Returns 0, or -1 on failure (a null or
// misaligned area, n < 0, or a thread object that cannot be created), after which no
// area is registered.
TAVIK_API std::int32_t enqdeq_init(void* area, std::int32_t n, std::int32_t* v_base,
                                   std::int32_t* w_base, std::int32_t single_thread);
// Claims slot i for the calling thread; 0, or -1 when the slot is taken or out of range,
// the thread already has a slot, or no area is registered.
TAVIK_API std::int32_t enqdeq_attach(void* ignored, std::int32_t i);
// The calling thread's slot index (0 when none, or in single-thread mode).
TAVIK_API std::int32_t enqdeqix();

// Returns when the calling thread holds the semaphore.
TAVIK_API void mdrenq(std::int32_t* semaphore);
// Takes the semaphore only when it is free now: true when the calling thread holds it,
// false (and nothing taken, nobody queued) otherwise. For a caller that must not wait
// while it keeps other semaphores.
namespace tavik {
bool try_enq(std::int32_t* semaphore);
// The two words of a semaphore.
namespace semaphore_word {
inline constexpr std::int32_t count = 0;
inline constexpr std::int32_t waiters = 1;
}  // namespace semaphore_word
}  // namespace tavik
// Releases the semaphore and wakes its queued threads.
//
// The release frees the count first and reads the waiter word after it: from the moment
// the count is free another thread may take the semaphore, finish its work and free the
// structure the semaphore lives in, while this call still reads (and may clear) a word
// of it. A semaphore inside a record that other threads can free is therefore given back
// only while the caller still keeps the record alive: while it holds a use or reference
// count of the record, or a lock that every removal of the record must take before it
// frees it. Giving up the use first and releasing after is a use-after-free under threads.
TAVIK_API void mdrdeq(std::int32_t* semaphore);

// Dump of the area, resumable: *length holds the buffer's capacity on entry and the bytes
// written on return; *resume is 0 at the start and, on return, the line to continue from
// with a fresh buffer (0 when complete).
TAVIK_API void enqdeq_print(char* buffer, std::int32_t* length, std::int32_t* resume);

// Atomic word operations. Those with barriers fence fully before and after.
// Compare-and-swap: 0 when swapped, 1 otherwise.
TAVIK_API std::int32_t mdrcas_c(std::int32_t* word, std::int32_t expected, std::int32_t value);
// Add with barriers; both return the old value.
TAVIK_API std::int32_t mdrali_c(std::int32_t* word, std::int32_t value);
TAVIK_API std::int32_t mdrrai_c(std::int32_t* word, std::int32_t value);
// Increment (the locked operation only) and decrement (with barriers); old value.
TAVIK_API std::int32_t mdrinc(std::int32_t* word);
TAVIK_API std::int32_t mdrenc(std::int32_t* word);
// Full barrier, then a plain store.
TAVIK_API void mdrsts_c(std::int32_t* word, std::int32_t value);
// Compare-and-swap: 0 when swapped, 2 otherwise.
TAVIK_API std::int32_t cs(std::int32_t* word, std::int32_t expected, std::int32_t value);
// Test-and-set: stores 1; 0 when the word was 0 before, -1 otherwise.
TAVIK_API std::int32_t stset(std::int32_t* word);
