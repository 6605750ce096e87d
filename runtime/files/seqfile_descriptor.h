// Sequential files, descriptor layer: thin wrappers over open, close, read, write and seek
// of a file descriptor that report through a status record, with the file error codes
// below and the OS error word of the failing call.
//
// The layer keeps no state: everything is in the caller's words. Reads and writes go
// through file_io.h (and its fault seam). Calls interrupted by a signal are retried
// (except close, see mdrsaci).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik {

// File error codes of the descriptor and text-file layers. Their texts live in the client
// message table; the numbers reach clients and must not change.
enum FileError : std::int32_t {
  file_illegal_name = -21400,
  file_protection = -21402,
  file_locked = -21403,
  file_no_resource = -21404,
  file_disk_full = -21405,
  file_not_open = -21406,
  file_read_not_allowed = -21407,
  file_write_not_allowed = -21408,
  file_illegal_argument = -21410,
  file_no_memory = -21412,
  file_unspecified = -21499,
};

// Open modes of mdrsani_c. 4, 5 and 6 are the standard streams, which are never opened
// or closed here.
enum FileMode : std::int32_t {
  file_mode_read = 1,
  file_mode_write = 2,
  file_mode_append = 3,
  file_mode_stdin = 4,
  file_mode_stdout = 5,
  file_mode_stderr = 6,
};

// Writes the n bytes to fd, continuing after partial writes; returns the number written
// (n unless a write failed). The status record gets 0 or the write's error.
std::size_t write_all(std::int32_t* status, int fd, const std::uint8_t* bytes, std::size_t n);

}  // namespace tavik

// --- Open and close --------------------------------------------------------------------------

// Opens the path with the mode (1/11 read; 2/10/12 write, created, truncated; 3 write,
// created, appending; 4..6 the standard streams 0..2) into *descriptor.
TAVIK_API void mdrsani_c(std::int32_t* status, std::int32_t* descriptor, const char* path, std::int32_t mode);
// Closes the descriptor unless the open mode in request[0] is a standard stream (4..6).
// The request record is a status record: word 0 the mode on entry, the result on return.
TAVIK_API void mdrsaci(std::int32_t* request, const std::int32_t* descriptor);

// --- Transfer and positioning ----------------------------------------------------------------

// One read of at most `length` bytes; *count is 0 at end of file and after an error.
TAVIK_API void mdrsari_c(std::int32_t* status, std::int32_t descriptor, std::int32_t* count,
                         std::uint8_t* buffer, std::int32_t length);
// Writes all `length` bytes.
TAVIK_API void mdrsawi_c(std::int32_t* status, std::int32_t descriptor, const std::uint8_t* buffer,
                         std::int32_t length);
// Positions at the absolute 64-bit byte offset high << 32 | low.
TAVIK_API void mdrsasi_c(std::int32_t* status, std::int32_t descriptor, std::int32_t offset_low,
                         std::int32_t offset_high);

// --- Queries ---------------------------------------------------------------------------------

// Request record (a status record) whose word 0 is the request: 2 returns the default text
// encoding (3 UTF-8 or 2 Latin-1 by the locale), 1 returns 0; others -21410.
TAVIK_API void mdrsati(std::int32_t* request);
// Constants the storage kernel queries at start: 1000 for 1, 6 for 2, -1 otherwise.
TAVIK_API std::int32_t mdrdsq_c(std::int32_t what);
