// Critical sections: numbered, process-local locks over POSIX mutexes.
//
// Callers hold only the number. Number 0 guards the table itself, number 1 is the
// process-wide initialisation lock (valid from the start, never deleted); allocation
// hands out numbers from 2 up, lowest free first. The table starts as a static table of
// 11 entries and grows by 10 through the routines registered with mdrts0; an entry never
// moves, so its mutex keeps its address for the life of the process. Misuse (unknown,
// unallocated or deleted number, failing mutex operation) ends in the fatal stop.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Allocates a critical section: number >= 2 and OS word -1, or number -1. Returns 0, or
// the OS error word of a failed mutex operation.
TAVIK_API std::int32_t mdrtsa(std::int32_t* number, std::int32_t* os_word);
// Registers the routines that allocate and release the memory of a growing table.
TAVIK_API void mdrts0(void* (*alloc_routine)(std::int32_t size), void (*free_routine)(void* memory));

// Enter, leave and delete; each returns 0 or ends the process.
TAVIK_API std::int32_t mdrtsb_c(std::int32_t number);
TAVIK_API std::int32_t mdrtsb(const std::int32_t* number);
TAVIK_API std::int32_t mdrtse_c(std::int32_t number);
TAVIK_API std::int32_t mdrtse(const std::int32_t* number);
TAVIK_API std::int32_t mdrtsd_c(std::int32_t number);
TAVIK_API std::int32_t mdrtsd(const std::int32_t* number);
