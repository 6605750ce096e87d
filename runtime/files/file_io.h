// File transfers: the one place where the file layers call read, write, fdatasync and
// the zero-filling extension of a file. The descriptor and channel layers transfer
// through here, and so do the storage kernel's databank files (whole pages at positions
// it has set).
//
// Each routine passes the I/O fault seam first (io_faults.h), so that tests can make any
// of these calls fail or come up short, and retries a call interrupted by a signal.
// Results are those of the system calls: a count, or -1 with errno set.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>

namespace tavik {

// One read of at most buffer.size() bytes at the file position: the bytes read, 0 at end
// of file, or -1.
ssize_t file_read(int fd, std::span<std::uint8_t> buffer);
// One write at the file position: the bytes written, which may be fewer than given, or -1.
ssize_t file_write(int fd, std::span<const std::uint8_t> bytes);
// The same at byte `offset`, leaving the file position alone: one system call for a page
// where a seek and a transfer would take two.
ssize_t file_read(int fd, std::span<std::uint8_t> buffer, std::int64_t offset);
ssize_t file_write(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset);
// Forces the file's data (and the size it needs to be read back) to the disk: 0 or -1.
int file_sync(int fd);
// Writes `length` zero bytes at byte `offset`, in writes of up to 1 MiB, without moving the
// file position: the space is really allocated, so a later page write cannot find the
// disk full. Returns the bytes written: `length`, or fewer with errno set by the write
// that failed.
std::int64_t file_extend(int fd, std::int64_t offset, std::int64_t length);

}  // namespace tavik
