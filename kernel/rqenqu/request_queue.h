// Request queue: hands words (such as the index of an I/O control block) from any number
// of producer threads to m server threads. The queue is guarded by its own ENQ/DEQ
// semaphore; a server thread that finds it empty sleeps on the semaphore of its thread
// slot, and a put wakes one idle thread. Every thread that puts or gets must be attached
// to an ENQ/DEQ slot of the process (runtime/platform/enqdeq.h).
//
// Words are passed by value: the server program calls these from C.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// --- Set-up ------------------------------------------------------------------------------

// Byte size of a queue for `entries` entries and `threads` server threads:
// 24 (threads + 1) + 56 + 8 C; -1 when either is below 1 or the size exceeds a word.
TAVIK_API std::int32_t q_size(std::int32_t entries, std::int32_t threads);
// Lays the queue out in q_size(entries, threads) bytes at `queue`: every entry free, every
// thread busy until its first get. 0, or -1 for the arguments q_size refuses.
TAVIK_API std::int32_t q_init(std::int32_t* queue, std::int32_t entries, std::int32_t threads);

// --- Put and get ---------------------------------------------------------------------------

// Appends `value` and wakes an idle server thread: 0, or 1 when the queue is full (the
// value is not kept).
TAVIK_API std::int32_t q_put(std::int32_t* queue, std::int32_t value);
// Server thread `thread` (1..m) takes the first value, sleeping while the queue is empty.
TAVIK_API void q_get(std::int32_t* queue, std::int32_t thread, std::int32_t* value);

// --- Dump ----------------------------------------------------------------------------------

// Text of the queue for the inspection commands, in portions: *length holds the capacity
// of `text` on entry and the bytes written on return; *state is the line to start from
// (0 at first) and, on return, the line to continue from (0 when complete).
TAVIK_API void q_print(const std::int32_t* queue, char* text, std::int32_t* length, std::int32_t* state);
