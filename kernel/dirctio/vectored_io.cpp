// Direct databank file I/O, vectored (see vectored_io.h): positioned scatter and gather
// transfers behind the I/O fault seam.
//
// The slot's descriptor is taken under the slot's lock (file_slot_use), as the threaded
// file layer takes it; the transfer itself is positioned, so it shares no file offset with
// another thread's, and a slot is not closed while its databank's pages are being moved.
#include "kernel/dirctio/vectored_io.h"

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/dirctio/dirctio.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "runtime/files/io_faults.h"
#include "runtime/platform/status.h"

namespace tavik::kernel {
namespace {

constexpr std::int32_t reason_word(std::uint32_t operation, std::int32_t reason) {
  return os_word(os_class_platform, operation, static_cast<std::uint32_t>(reason));
}

// The most pieces one system call takes.
constexpr std::size_t pieces_per_call = IOV_MAX;

// One vectored call over `pieces` at `offset`, after the fault seam: the bytes moved, or
// -1 with errno. A short write armed in the seam moves only the armed number of bytes.
ssize_t vectored_call(int fd, std::span<iovec> pieces, std::int64_t offset, bool write) {
  const std::optional<IoFault> fault = take_io_fault(write ? IoKind::write : IoKind::read);
  if (fault && fault->error != 0) {
    errno = fault->error;
    return -1;
  }
  std::size_t count = pieces.size();
  std::optional<std::size_t> cut_length;  // the length of the piece the short write cuts
  if (fault && write) {
    std::size_t left = fault->short_bytes;
    count = 0;
    while (count < pieces.size() && pieces[count].iov_len <= left) left -= pieces[count++].iov_len;
    if (count < pieces.size() && left > 0) {
      cut_length = std::exchange(pieces[count].iov_len, left);
      ++count;
    }
  }
  ssize_t moved = 0;
  do {
    moved = write ? ::pwritev(fd, pieces.data(), static_cast<int>(count), offset)
                  : ::preadv(fd, pieces.data(), static_cast<int>(count), offset);
  } while (moved < 0 && errno == EINTR);
  if (cut_length) pieces[count - 1].iov_len = *cut_length;
  return moved;
}

void transfer(std::int32_t* request, std::span<const iovec> pieces, bool write) {
  const std::uint32_t op = write ? os_op("mdrdsw") : os_op("mdrdsr");
  const FileSlotUse slot = file_slot_use(request[fcb::slot], write);
  if (slot.failed != 0) return set_status(request, err::file_open, slot.failed);
  if (slot.fd < 0) return set_status(request, err::file_open, reason_word(op, io_reason::bad_slot));
  std::size_t total = 0;
  for (const iovec& piece : pieces) total += piece.iov_len;
  if (request[fcb::page] < 0 || request[fcb::bytes] < 0 ||
      total != static_cast<std::size_t>(request[fcb::bytes])) {
    return set_status(request, err::file_open, reason_word(op, io_reason::bad_page));
  }
  // A device transfers whole blocks only.
  if (slot.granularity > 0 && total % static_cast<std::size_t>(slot.granularity) != 0) {
    return set_status(request, err::file_open, reason_word(op, io_reason::bad_page));
  }

  // The pieces still to move; the first one is cut at the front after a short call.
  thread_local std::vector<iovec> left;
  left.assign(pieces.begin(), pieces.end());
  std::size_t first = 0;
  std::int64_t offset = file_page_offset(request[fcb::page]);
  for (std::size_t remaining = total; remaining > 0;) {
    while (left[first].iov_len == 0) ++first;
    const std::size_t count = std::min(left.size() - first, pieces_per_call);
    const ssize_t moved = vectored_call(slot.fd, std::span(left).subspan(first, count), offset, write);
    if (moved < 0) {
      const int e = errno;
      return set_status(request, err::file_open, os_errno_word(write ? os_op("write") : os_op("read"), e));
    }
    if (moved == 0) {  // the end of the file, or a write that makes no progress
      return set_status(request, err::file_open,
                        reason_word(op, write ? io_reason::short_write : io_reason::short_read));
    }
    auto done = static_cast<std::size_t>(moved);
    remaining -= done;
    offset += moved;
    for (; first < left.size() && done >= left[first].iov_len; ++first) done -= left[first].iov_len;
    if (done > 0) {
      left[first].iov_base = static_cast<std::uint8_t*>(left[first].iov_base) + done;
      left[first].iov_len -= done;
    }
  }
  set_status(request, 1);
}

}  // namespace

void file_read_vectored(std::int32_t* request, std::span<const iovec> pieces) {
  transfer(request, pieces, false);
}

void file_write_vectored(std::int32_t* request, std::span<const iovec> pieces) {
  transfer(request, pieces, true);
}

}  // namespace tavik::kernel
