// Sequential files, descriptor layer: open, close, read, write and seek of a descriptor,
// translating errno into the file error codes (one table for opens, one for transfers and
// closes) and the OS error word of the failing operation.
#include "runtime/files/seqfile_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "runtime/files/file_io.h"
#include "runtime/platform/status.h"
#include "runtime/text/encodings.h"

namespace {

using tavik::os_op;

// Error code of a failed open and of a failed read, write or close, by errno. These
// codes reach clients (with the message texts of the client message table): they are
// part of the exchanged format. An errno not listed gives -21499.
struct ErrnoCodes {
  int err;
  std::int32_t open;
  std::int32_t transfer;
};
constexpr ErrnoCodes kErrnoCodes[] = {
    {EACCES, tavik::file_protection, tavik::file_unspecified},
    {EROFS, tavik::file_protection, tavik::file_unspecified},
    {ETXTBSY, tavik::file_protection, tavik::file_unspecified},
    {EAGAIN, tavik::file_locked, tavik::file_unspecified},
    {EDQUOT, tavik::file_disk_full, tavik::file_disk_full},
    {ENOSPC, tavik::file_disk_full, tavik::file_disk_full},
    {EMFILE, tavik::file_no_resource, tavik::file_unspecified},
    {ENFILE, tavik::file_no_resource, tavik::file_unspecified},
    {ENOMEM, tavik::file_no_resource, tavik::file_unspecified},
    {ENOSR, tavik::file_no_resource, tavik::file_unspecified},
    {EFAULT, tavik::file_illegal_name, tavik::file_illegal_argument},
    {EINVAL, tavik::file_unspecified, tavik::file_protection},
    {EISDIR, tavik::file_illegal_name, tavik::file_protection},
    {EBADF, tavik::file_unspecified, tavik::file_not_open},
    {EIO, tavik::file_illegal_name, tavik::file_unspecified},
    {ELOOP, tavik::file_illegal_name, tavik::file_unspecified},
    {EMULTIHOP, tavik::file_illegal_name, tavik::file_unspecified},
    {ENAMETOOLONG, tavik::file_illegal_name, tavik::file_unspecified},
    {ENODEV, tavik::file_illegal_name, tavik::file_unspecified},
    {ENOENT, tavik::file_illegal_name, tavik::file_unspecified},
    {ENOLINK, tavik::file_illegal_name, tavik::file_unspecified},
    {ENOTDIR, tavik::file_illegal_name, tavik::file_unspecified},
    {ENXIO, tavik::file_illegal_name, tavik::file_unspecified},
    {EOPNOTSUPP, tavik::file_illegal_name, tavik::file_unspecified},
};

const ErrnoCodes* codes_of(int err) {
  for (const ErrnoCodes& c : kErrnoCodes) {
    if (c.err == err) return &c;
  }
  return nullptr;
}

void open_failed(std::int32_t* status, int err) {
  const ErrnoCodes* c = codes_of(err);
  tavik::set_status(status, c ? c->open : tavik::file_unspecified, tavik::os_errno_word(os_op("open"), err));
}

void transfer_failed(std::int32_t* status, std::uint32_t op, int err) {
  const ErrnoCodes* c = codes_of(err);
  tavik::set_status(status, c ? c->transfer : tavik::file_unspecified, tavik::os_errno_word(op, err));
}

// Flags of the modes that open a file; none for the other modes.
std::optional<int> open_flags(std::int32_t mode) {
  switch (mode) {
    case 1:
    case 11:
      return O_RDONLY;
    case 2:
    case 10:
    case 12:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case 3:
      return O_WRONLY | O_CREAT | O_APPEND;
    default:
      return std::nullopt;
  }
}

// Platform condition "nothing was written" of the OS error word.
constexpr std::uint32_t kNothingWritten = 28;

bool is_standard_stream(std::int32_t mode) {
  return mode >= tavik::file_mode_stdin && mode <= tavik::file_mode_stderr;
}

}  // namespace

std::size_t tavik::write_all(std::int32_t* status, int fd, const std::uint8_t* bytes, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = tavik::file_write(fd, {bytes + done, n - done});
    if (w < 0) {
      transfer_failed(status, os_op("write"), errno);
      return done;
    }
    if (w == 0) {
      // No progress and no error: give up instead of spinning.
      tavik::set_status(status, file_unspecified,
                        os_word(os_class_platform, os_op("write"), kNothingWritten));
      return done;
    }
    done += static_cast<std::size_t>(w);
  }
  tavik::set_status(status, 0);
  return done;
}

void mdrsani_c(std::int32_t* status, std::int32_t* descriptor, const char* path, std::int32_t mode) {
  if (is_standard_stream(mode)) {
    *descriptor = mode - tavik::file_mode_stdin;
    return tavik::set_status(status, 0);
  }
  std::optional<int> flags = open_flags(mode);
  if (!flags) return tavik::set_status(status, tavik::file_illegal_argument);
  int fd;
  do {
    fd = ::open(path, *flags, 0777);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return open_failed(status, errno);
  *descriptor = fd;
  tavik::set_status(status, 0);
}

void mdrsaci(std::int32_t* request, const std::int32_t* descriptor) {
  // Only the standard streams stay open; every other mode owns its descriptor.
  if (!is_standard_stream(request[0]) && ::close(*descriptor) != 0 && errno != EINTR) {
    // An interrupted close has released the descriptor already on this platform, and a
    // second close could hit a descriptor that another thread has just been given.
    return transfer_failed(request, os_op("close"), errno);
  }
  tavik::set_status(request, 0);
}

void mdrsari_c(std::int32_t* status, std::int32_t descriptor, std::int32_t* count, std::uint8_t* buffer,
               std::int32_t length) {
  auto want = static_cast<std::size_t>(length > 0 ? length : 0);
  ssize_t got = tavik::file_read(descriptor, {buffer, want});
  if (got < 0) {
    *count = 0;
    return transfer_failed(status, os_op("read"), errno);
  }
  *count = static_cast<std::int32_t>(got);
  tavik::set_status(status, 0);
}

void mdrsawi_c(std::int32_t* status, std::int32_t descriptor, const std::uint8_t* buffer,
               std::int32_t length) {
  tavik::write_all(status, descriptor, buffer, static_cast<std::size_t>(length > 0 ? length : 0));
}

void mdrsasi_c(std::int32_t* status, std::int32_t descriptor, std::int32_t offset_low,
               std::int32_t offset_high) {
  auto offset = static_cast<off_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(offset_high)) << 32 |
                                   static_cast<std::uint32_t>(offset_low));
  if (::lseek(descriptor, offset, SEEK_SET) < 0) {
    return tavik::set_status(status, tavik::file_illegal_argument,
                             tavik::os_errno_word(os_op("lseek"), errno));
  }
  tavik::set_status(status, 0);
}

void mdrsati(std::int32_t* request) {
  switch (request[0]) {
    case 1:
      return tavik::set_status(request, 0);
    case 2:
      return tavik::set_status(request, tavutf8() != 0 ? 3 : 2);
    default:
      return tavik::set_status(request, tavik::file_illegal_argument);
  }
}

std::int32_t mdrdsq_c(std::int32_t what) {
  switch (what) {
    case 1:
      return 1000;
    case 2:
      return 6;
    default:
      return -1;
  }
}
