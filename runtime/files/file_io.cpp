// File transfers (see file_io.h): the system calls behind the I/O fault seam.
#include "runtime/files/file_io.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "runtime/files/io_faults.h"

namespace tavik {
namespace {

// Applies a fault that makes the call fail: -1 with its errno.
bool failed_by(const std::optional<IoFault>& fault) {
  if (!fault || fault->error == 0) return false;
  errno = fault->error;
  return true;
}

template <typename Call>
auto retrying(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

}  // namespace

ssize_t file_read(int fd, std::span<std::uint8_t> buffer) {
  if (failed_by(take_io_fault(IoKind::read))) return -1;
  return retrying([&] { return ::read(fd, buffer.data(), buffer.size()); });
}

ssize_t file_read(int fd, std::span<std::uint8_t> buffer, std::int64_t offset) {
  if (failed_by(take_io_fault(IoKind::read))) return -1;
  return retrying([&] { return ::pread(fd, buffer.data(), buffer.size(), offset); });
}

namespace {

// The bytes a write may transfer: all, or none (-1 with errno) when the seam fails it,
// or the first few of a short write.
std::optional<std::span<const std::uint8_t>> bytes_to_write(std::span<const std::uint8_t> bytes) {
  const std::optional<IoFault> fault = take_io_fault(IoKind::write);
  if (failed_by(fault)) return std::nullopt;
  if (fault) return bytes.first(std::min(bytes.size(), fault->short_bytes));
  return bytes;
}

}  // namespace

ssize_t file_write(int fd, std::span<const std::uint8_t> bytes) {
  const auto to_write = bytes_to_write(bytes);
  if (!to_write) return -1;
  return retrying([&] { return ::write(fd, to_write->data(), to_write->size()); });
}

ssize_t file_write(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset) {
  const auto to_write = bytes_to_write(bytes);
  if (!to_write) return -1;
  return retrying([&] { return ::pwrite(fd, to_write->data(), to_write->size(), offset); });
}

int file_sync(int fd) {
  if (failed_by(take_io_fault(IoKind::sync))) return -1;
  return retrying([&] { return ::fdatasync(fd); });
}

std::int64_t file_extend(int fd, std::int64_t offset, std::int64_t length) {
  if (failed_by(take_io_fault(IoKind::extend))) return 0;
  // Writes of up to 1 MiB, gathered from one block of zeros: the system caches a file's
  // new pages in units as large as the write that added them, and the pages of large
  // units are read later at a good deal less cost than those of 64 KiB ones.
  static constexpr std::array<std::uint8_t, 65536> zeros{};
  constexpr std::size_t blocks_per_write = 16;
  std::array<iovec, blocks_per_write> pieces{};
  for (iovec& piece : pieces) piece = {const_cast<std::uint8_t*>(zeros.data()), zeros.size()};
  std::int64_t done = 0;
  while (done < length) {
    const auto n =
        static_cast<std::size_t>(std::min<std::int64_t>(length - done, zeros.size() * blocks_per_write));
    const std::size_t count = (n + zeros.size() - 1) / zeros.size();
    pieces[count - 1].iov_len = n - (count - 1) * zeros.size();
    const ssize_t w =
        retrying([&] { return ::pwritev(fd, pieces.data(), static_cast<int>(count), offset + done); });
    pieces[count - 1].iov_len = zeros.size();
    if (w < 0) break;
    if (w == 0) {  // no progress and no error: give up rather than spin
      errno = EIO;
      break;
    }
    done += w;
  }
  return done;
}

}  // namespace tavik
