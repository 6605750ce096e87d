// Threaded databank file I/O: the multi-user server's form of the direct file layer
// (kernel/dirctio). Reads and writes may be handed to a pool of N I/O threads through a
// request queue and completed later; every open file holds one descriptor per I/O thread
// so that transfers of one file run in parallel. All state lies in the thread I/O area
// (thread_io_layout.h), which the server program formats (mio_init) before the kernel
// starts; it then runs N threads that call mio_main with indexes 1..N in a loop.
//
// The calls take the same five-word file request record as the direct layer (fcb in
// kernel/dirctio/dirctio.h) and report in its first two words. After mdrdmr or mdrdmw a
// status of 1000 + k means the transfer is queued in IOCB k and must be completed with
// mdrdma; 0 means it is complete; a negative status is a file error (-1..-9).
//
// Every thread that calls into this layer, and every I/O thread, must be attached to a
// slot of the process's ENQ/DEQ area: waits for completion and for work sleep there.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// --- Open and close (slots are file entries 1..F) ------------------------------------------

// As mdrdso: opens the named file (always resolved through the databank directory list;
// synchronous writes as mdrdso chooses them, by the mode and TAVIK_BOOSTIO), then N - 1
// further descriptors of it with the same flags. -7 when no file entry is free or a descriptor
// cannot be opened.
TAVIK_API void mdrdmo(std::int32_t* request, const std::uint8_t* name, const std::int32_t* offset,
                      const std::int32_t* length);
// Closes all descriptors of the slot (mode 1 also removes the file) and frees the entry;
// waits first for transfers that still hold one of them. Transfers still queued for the
// slot are to be completed before: the slot number may name another file afterwards.
TAVIK_API void mdrdmc(std::int32_t* request);

// --- Page transfers ------------------------------------------------------------------------

// Reads or writes word 4 bytes at page word 3. Mode 11 in word 0 asks for the transfer at
// once on the calling thread when a descriptor is free; otherwise it is queued.
TAVIK_API void mdrdmr(std::int32_t* request, std::uint8_t* buffer);
TAVIK_API void mdrdmw(std::int32_t* request, const std::uint8_t* buffer);
// Waits for a queued transfer and puts its result in the request (frees the IOCB). A
// status of 0 or below is left as it is; any other value that names no IOCB in flight
// gives -9.
TAVIK_API void mdrdma(std::int32_t* request);
// Without waiting, answers in `answer` (a status record) whether the request's transfer is
// complete: 0 yes, 1 still in flight, -9 for a status that is no handle. The request is
// left as it is, so that mdrdma still collects the result.
TAVIK_API void mdrdmp(const std::int32_t* request, std::int32_t* answer);

// --- Size ----------------------------------------------------------------------------------

// As mdrdsx and mdrdst, for a slot of this layer.
TAVIK_API void mdrdmx(std::int32_t* request);
TAVIK_API void mdrdmt(std::int32_t* request);

// --- Queries ---------------------------------------------------------------------------------

// 1: the number of file entries F (-1 without an area); 2: the IOCBs, 128; 4: the buffer
// alignment of direct transfers, 2048; others -1.
TAVIK_API std::int32_t mdrdmq_c(std::int32_t query);
// Sets the databank directory list, as mdrdsd_c.
TAVIK_API void mdrdmd_c(std::int32_t* status, const char* text, std::int32_t length);

// --- The area and the I/O threads (called by the server program, words by value) -----------

// Byte size of the area for `files` entries and `threads` I/O threads; -1 when either is
// below 1, threads exceed 63 or the size exceeds a word.
TAVIK_API std::int32_t mio_size(std::int32_t files, std::int32_t threads);
// Formats the area (mio_size bytes at `address`, aligned for addresses) and makes it the
// process's area. Status -9 for a null or misaligned address, files or threads below 1,
// or more than 63 threads (OS word reason 4: one file's descriptors are tracked in a
// 63-bit map); no area is then in use. A null address just removes the area.
TAVIK_API void mio_init(std::int32_t* status, void* address, std::int32_t value, std::int32_t files,
                        std::int32_t threads);
// Status 0 when the area is there, -9 otherwise.
TAVIK_API void mio_attach(std::int32_t* status);
// One step of I/O thread `thread` (1..N): waits for a queued transfer and performs it.
// Status 0 after a transfer, 1 when the value taken from the queue named no IOCB in flight
// (the server may queue such values to stop its threads), -9 without an area or for a bad
// thread index.
TAVIK_API void mio_main(std::int32_t* result, std::int32_t thread);

// --- Dump ----------------------------------------------------------------------------------

// Text of the area for the inspection commands, in portions: *length holds the capacity
// of `text` on entry and the bytes written on return; *state is the line to start from (0
// at first) and, on return, the line to continue from (0 when complete).
TAVIK_API void mio_print(char* text, std::int32_t* length, std::int32_t* state);
