// Layout of the thread I/O area: the one block that holds all state of the threaded
// databank file I/O of the multi-user server (file entries with one descriptor per I/O
// thread, the I/O control blocks of transfers in flight, and their request queue).
//
// The area is a word array laid out by mio_init, followed by a table of buffer addresses:
//   header (9 words) | 128 IOCBs of 25 words | F file entries of 94 + N words |
//   request queue for 128 entries and N threads | padding | 128 buffer addresses.
// Header words that name a part hold its 1-based word index in the area, never an
// address; a transfer's buffer address, which does not fit a word, lives in the table
// outside the word array at the IOCB's index. The dump and the inspection tools read
// these offsets: they are part of the exchanged layout and keep their places.
#pragma once

#include <cstdint>

#include "kernel/rqenqu/request_queue_layout.h"

namespace tavik::kernel::tio {

inline constexpr std::int32_t iocb_count = 128;
inline constexpr std::int32_t handle_base = 1000;   // a queued transfer's status: 1000 + IOCB index
inline constexpr std::int32_t max_io_threads = 63;  // the free-descriptor bitmap is two words
inline constexpr std::int32_t sync_mode = 11;       // request mode: do the transfer at once if possible
inline constexpr std::int32_t direct_alignment = 2048;

// --- Header (element offsets) -------------------------------------------------------------
namespace head {
inline constexpr std::int32_t iocb_array = 0;      // word index of IOCB 0
inline constexpr std::int32_t file_entries = 1;    // word index of file entry 1
inline constexpr std::int32_t queue = 2;           // word index of the request queue
inline constexpr std::int32_t entry_bytes = 3;     // 376 + 4N
inline constexpr std::int32_t creation_value = 4;  // given to mio_init, kept for the server
inline constexpr std::int32_t files = 5;           // F
inline constexpr std::int32_t threads = 6;         // N
inline constexpr std::int32_t search_index = 7;    // where the next search for a free IOCB starts
inline constexpr std::int32_t iocb_waits = 8;      // times a free IOCB had to be waited for
inline constexpr std::int32_t words = 9;
}  // namespace head

// --- File entry (offsets inside an entry; entries are numbered 1..F, the slots) -----------
namespace fentry {
inline constexpr std::int32_t in_use = 0;          // taken by an atomic exchange 0 -> 1
inline constexpr std::int32_t direct_slot = 1;     // the direct layer's slot holding descriptor 0
inline constexpr std::int32_t free_low = 16;       // bit d set: descriptor d (0..31) is free
inline constexpr std::int32_t free_high = 17;      // descriptors 32..62
inline constexpr std::int32_t granularity = 18;    // transfer granularity in bytes, 0 for files
inline constexpr std::int32_t highest_used = 19;   // highest descriptor index used, -1 at first
inline constexpr std::int32_t no_descriptor = 20;  // times no descriptor was free
inline constexpr std::int32_t reads = 21;
inline constexpr std::int32_t writes = 22;
inline constexpr std::int32_t sync_attempts = 23;  // mode 11 requests
inline constexpr std::int32_t sync_queued = 24;    // mode 11 requests that had to be queued
inline constexpr std::int32_t split = 25;          // transfers that took more than one call
inline constexpr std::int32_t path_byte = 104;     // bytes 104-375: the path, zero-terminated
inline constexpr std::int32_t path_bytes = 272;
inline constexpr std::int32_t descriptors = 94;  // words 94..93 + N, -1 when closed
inline constexpr std::int32_t fixed_words = 94;
}  // namespace fentry

// --- I/O control block (offsets inside an IOCB; IOCBs are numbered 0..127) ----------------
namespace iocb {
inline constexpr std::int32_t semaphore = 0;  // words 0-1: held (count 0) while in flight
inline constexpr std::int32_t in_use = 2;
inline constexpr std::int32_t direction = 18;  // direction_read or direction_write
inline constexpr std::int32_t request = 19;    // words 19-23: the file request record
inline constexpr std::int32_t words = 25;      // word 24 is kept free: the buffer lives outside
}  // namespace iocb
inline constexpr std::int32_t direction_read = 0;
inline constexpr std::int32_t direction_write = 1;

// Places of the parts for F files and N threads, in words (0-based elements) and bytes.
struct AreaShape {
  std::int64_t iocbs;        // element of IOCB 0
  std::int64_t entries;      // element of file entry 1
  std::int64_t entry_words;  // 94 + N
  std::int64_t queue;        // element of the request queue
  std::int64_t words;        // the word array
  std::int64_t buffers;      // byte offset of the buffer address table
  std::int64_t bytes;        // the whole area
};

constexpr AreaShape area_shape(std::int64_t files, std::int64_t threads) {
  AreaShape s{};
  s.iocbs = head::words;
  s.entries = s.iocbs + std::int64_t{iocb::words} * iocb_count;
  s.entry_words = fentry::fixed_words + threads;
  s.queue = s.entries + s.entry_words * files;
  s.words = s.queue + rq::queue_words(rq::capacity_for(iocb_count), threads);
  constexpr auto address_bytes = static_cast<std::int64_t>(sizeof(void*));
  s.buffers = (s.words * 4 + address_bytes - 1) / address_bytes * address_bytes;
  s.bytes = s.buffers + address_bytes * iocb_count;
  return s;
}

}  // namespace tavik::kernel::tio
