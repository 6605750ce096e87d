// Sequential files, channel layer: the process-wide channel table `sequent_io` and the
// record reads and writes on its channels.
//
// A channel is free or holds one open descriptor with its record format, access, record
// length, the resolved file name and a 1024-byte read buffer. A failed open leaves the
// channel free; a close frees it whatever happens to the descriptor. Results are the
// small codes of the control record's word 0, which the edit buffer and the tools turn
// into texts: they are part of the interface and must not change.
//
// Any thread may open a channel (the database location lookup and the pool trace do).
// One mutex guards the claim and the release of a channel; everything else in a claimed
// channel belongs to the thread that claimed it, which alone knows its number.
#include "runtime/files/seqfile_channel.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <span>

#include "runtime/files/file_io.h"
#include "runtime/platform/paths.h"

namespace {

// Results of the control record.
constexpr std::int32_t kOk = 0;
constexpr std::int32_t kAppendCreated = 2;
constexpr std::int32_t kBadName = -1;
constexpr std::int32_t kNotFound = -2;
constexpr std::int32_t kProtection = -3;  // also a failed read or close
constexpr std::int32_t kNoChannel = -5;
constexpr std::int32_t kDiskFull = -6;
constexpr std::int32_t kFailed = -9;  // also "channel not open"
constexpr std::int32_t kEndOfFile = 100;
constexpr std::int32_t kReadFailed = -3;
constexpr std::int32_t kWriteBlocked = -3;
constexpr std::int32_t kCloseFailed = -3;
constexpr std::int32_t kRecordCut = -1;
constexpr std::int32_t kDeleteFailed = 1;
constexpr std::int32_t kClosedNotHundred = 2;

enum Format : std::int32_t {
  text_lines = 0,
  carriage_control = 1,
  binary_records = 2,
  carriage_control_3 = 3
};
enum Access : std::int32_t { read_access = 1, write_access = 2, append_access = 3 };

constexpr std::size_t kReadBuffer = 1024;

struct Channel {
  std::int32_t format = 0;
  std::int32_t access = 0;
  std::int32_t record_length = 0;
  int fd = -1;
  bool in_use = false;
  bool written = false;  // a record has been written: the next one gets a separator
  std::array<char, tavik::path_capacity> name{};
  std::size_t read_pos = 0;
  std::size_t unread = 0;
  std::array<std::uint8_t, kReadBuffer> buffer{};
};

// The channel table: channel number k is element k - 1.
std::array<Channel, tavik::seq_channels> sequent_io;
// Guards the claim and the release of every channel of the table.
std::mutex sequent_io_lock;

// Marks the first free channel in use; null when every channel is taken.
Channel* claim_channel() {
  std::lock_guard lock(sequent_io_lock);
  for (Channel& c : sequent_io) {
    if (!c.in_use) {
      c.in_use = true;
      return &c;
    }
  }
  return nullptr;
}

// Clears the channel and puts it back for the next claim.
void release_channel(Channel& c) {
  std::lock_guard lock(sequent_io_lock);
  c = Channel{};
}

bool carriage_control_format(std::int32_t format) {
  return format == carriage_control || format == carriage_control_3;
}

std::size_t length_of(std::int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// The open channel of the control record, or the error result (-5, -9) in word 0.
Channel* open_channel(std::int32_t* control) {
  std::int32_t number = control[tavik::seq_channel];
  if (number < 1 || number > tavik::seq_channels) {
    control[tavik::seq_code] = kNoChannel;
    return nullptr;
  }
  Channel& c = sequent_io[static_cast<std::size_t>(number - 1)];
  if (!c.in_use) {
    control[tavik::seq_code] = kFailed;
    return nullptr;
  }
  return &c;
}

std::int32_t open_result_of(int err) {
  switch (err) {
    case ENOTDIR:
      return kBadName;
    case ENOENT:
    case ENXIO:
      return kNotFound;
    case EACCES:
    case EISDIR:
    case EROFS:
      return kProtection;
    case ENFILE:
    case EMFILE:
      return kNoChannel;
    case ENOSPC:
      return kDiskFull;
    default:
      return kFailed;
  }
}

int open_retrying(const char* path, int flags) {
  int fd;
  do {
    fd = ::open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes all of `bytes` in one write: 0, or the channel write error.
std::int32_t write_bytes(int fd, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return kOk;
  ssize_t w = tavik::file_write(fd, bytes);
  if (w >= 0) return static_cast<std::size_t>(w) == bytes.size() ? kOk : kFailed;
  switch (errno) {
    case EBADF:
    case EFBIG:
    case ENOSPC:
      return kDiskFull;
    case EAGAIN:
      return kWriteBlocked;
    default:
      return kFailed;
  }
}

enum class Fetch { byte, end, error };

// The next byte of the channel, refilling its buffer with one read when it is empty.
Fetch next_byte(Channel& c, std::uint8_t& b) {
  if (c.unread == 0) {
    ssize_t got = tavik::file_read(c.fd, c.buffer);
    if (got < 0) return Fetch::error;
    if (got == 0) return Fetch::end;
    c.read_pos = 0;
    c.unread = static_cast<std::size_t>(got);
  }
  b = c.buffer[c.read_pos++];
  --c.unread;
  return Fetch::byte;
}

// Carriage-control separator written before a record; empty for an unknown code.
std::span<const std::uint8_t> separator_of(std::int32_t code) {
  static constexpr std::uint8_t kLf[] = {'\n'};
  static constexpr std::uint8_t kLfFf[] = {'\n', '\f'};
  static constexpr std::uint8_t kLfLf[] = {'\n', '\n'};
  static constexpr std::uint8_t kCr[] = {'\r'};
  switch (code) {
    case 0:
      return kLf;
    case 1:
      return kLfFf;
    case 2:
      return kLfLf;
    case 3:
      return kCr;
    default:
      return {};
  }
}

constexpr std::int32_t kOverstrike = 3;
constexpr std::uint8_t kLineFeed[] = {'\n'};
constexpr std::uint8_t kCarriageReturn[] = {'\r'};

}  // namespace

void mdrsan(std::int32_t* control, const char* name) {
  std::int32_t code = control[tavik::seq_code];
  std::int32_t access = code % 10;
  std::int32_t format = code / 10 % 10;
  bool hundreds_one = code / 100 % 10 == 1;
  // Only the formats 0..3 have a meaning; other tens digits are refused like a bad access.
  if (code < 0 || access < read_access || access > append_access || format > carriage_control_3) {
    control[tavik::seq_code] = kFailed;
    return;
  }
  // The name ends at a blank or NUL within its first path_capacity bytes.
  std::array<char, tavik::path_capacity> path{};
  std::size_t len = 0;
  while (len < path.size() && name[len] != ' ' && name[len] != '\0') ++len;
  if (len == path.size()) {
    control[tavik::seq_code] = kBadName;
    return;
  }
  // The channel is claimed before the open, so that a write open never truncates a file
  // for which no channel is left.
  Channel* free = claim_channel();
  if (free == nullptr) {
    control[tavik::seq_code] = kNoChannel;
    return;
  }
  std::memcpy(path.data(), name, len);
  path[len] = '\0';
  const std::int32_t search_list = 0;
  if (mdrpth(&search_list, path.data()) != 0) {
    release_channel(*free);
    control[tavik::seq_code] = kBadName;
    return;
  }

  std::int32_t result = kOk;
  int fd;
  switch (access) {
    case read_access:
      fd = open_retrying(path.data(), O_RDONLY);
      break;
    case write_access:
      fd = open_retrying(path.data(), O_WRONLY | O_CREAT | O_TRUNC);
      break;
    default:
      fd = open_retrying(path.data(), O_WRONLY | O_APPEND);
      if (fd < 0) {
        // Never truncate here: the first open may have failed for a passing reason.
        fd = open_retrying(path.data(), O_WRONLY | O_CREAT | O_APPEND);
        result = kAppendCreated;
      }
      break;
  }
  if (fd < 0) {
    const int err = errno;
    release_channel(*free);
    control[tavik::seq_code] = open_result_of(err);
    return;
  }
  Channel& c = *free;
  c.format = format;
  c.access = access;
  c.record_length = control[tavik::seq_length];
  c.fd = fd;
  c.written = false;
  c.name = path;
  c.read_pos = 0;
  c.unread = 0;
  if (hundreds_one && format == carriage_control) result = 4;
  if (hundreds_one && format == carriage_control_3) result = 3;
  control[tavik::seq_channel] = static_cast<std::int32_t>(free - sequent_io.data()) + 1;
  control[tavik::seq_code] = result;
}

void mdrsao(std::int32_t* control, const char* name) {
  // One byte more than a name may have, so that a name without a blank is seen as too long.
  std::array<char, tavik::path_capacity + 1> copy{};
  for (std::size_t i = 0; i < tavik::path_capacity && name[i] != ' ' && name[i] != '\0'; ++i)
    copy[i] = name[i];
  mdrsan(control, copy.data());
}

void mdrsar(std::int32_t* control, std::uint8_t* record) {
  Channel* c = open_channel(control);
  if (c == nullptr) return;
  std::size_t room = length_of(c->record_length);
  std::size_t stored = 0;
  std::int32_t result = kOk;
  for (;;) {
    if (c->format == binary_records && stored == room) break;
    std::uint8_t b = 0;
    Fetch f = next_byte(*c, b);
    if (f != Fetch::byte) {
      result = f == Fetch::end ? kEndOfFile : kReadFailed;
      break;
    }
    if (c->format != binary_records && b == '\n') break;
    if (stored < room) {
      record[stored++] = b;
    } else {
      result = kRecordCut;  // the excess of the line is skipped
    }
  }
  control[tavik::seq_length] = static_cast<std::int32_t>(stored);
  control[tavik::seq_code] = result;
}

void mdrsaw(std::int32_t* control, const std::uint8_t* record) {
  Channel* c = open_channel(control);
  if (c == nullptr) return;
  std::int32_t cc = control[tavik::seq_code];
  bool carriage = carriage_control_format(c->format);
  auto fail = [&](std::int32_t error) {
    control[tavik::seq_code] = error;
    return error != kOk;
  };
  if (carriage && c->written) {
    std::span<const std::uint8_t> sep = separator_of(cc);
    if (sep.empty()) {
      control[tavik::seq_code] = kFailed;
      return;
    }
    if (fail(write_bytes(c->fd, sep))) return;
  }
  std::span<const std::uint8_t> rec(
      record, length_of(c->format == binary_records ? c->record_length : control[tavik::seq_length]));
  if (fail(write_bytes(c->fd, rec))) return;
  c->written = true;
  if (carriage && cc == kOverstrike) {
    if (fail(write_bytes(c->fd, kCarriageReturn)) || fail(write_bytes(c->fd, rec))) return;
  }
  if (c->format == text_lines && fail(write_bytes(c->fd, kLineFeed))) return;
  control[tavik::seq_code] = kOk;
}

void mdrsac(std::int32_t* control) {
  Channel* c = open_channel(control);
  if (c == nullptr) return;
  bool close_failed = false;
  if (carriage_control_format(c->format) && c->access != read_access && c->written) {
    // A lost final line feed is reported like a failed close.
    close_failed = write_bytes(c->fd, kLineFeed) != kOk;
  }
  // An interrupted close has released the descriptor already; it is not repeated.
  if (::close(c->fd) != 0 && errno != EINTR) close_failed = true;
  std::array<char, tavik::path_capacity> name = c->name;
  release_channel(*c);

  std::int32_t code = control[tavik::seq_code];
  bool remove = code % 10 == 1;
  std::int32_t rest = remove ? code - 1 : code;
  std::int32_t result = rest % 100 == 0 ? kOk : kClosedNotHundred;
  if (remove && ::unlink(name.data()) != 0) result = kDeleteFailed;
  control[tavik::seq_code] = close_failed ? kCloseFailed : result;
}

void mdrsai(std::int32_t* control, char* name) {
  Channel* c = open_channel(control);
  if (c == nullptr) return;
  std::strcpy(name, c->name.data());
  control[tavik::seq_code] = kOk;
}
