// Threaded databank file I/O (thread_io.h) over the thread I/O area (thread_io_layout.h).
//
// File entries, IOCBs and descriptors are claimed with atomic exchange or compare-and-
// swap and never locked; the request queue is guarded by its semaphore; a thread waiting
// for a transfer sleeps on the IOCB's semaphore, which the I/O thread releases when the
// result is in the IOCB. Running out of IOCBs or descriptors is never an error: the
// claimer counts the wait, yields the processor and tries again. Every word of the area is
// read and written atomically, since the dump reads it while the threads work; counters
// are approximate.
//
// Descriptor 0 of a file is the direct layer's (kernel/dirctio): it opens, creates, locks
// and closes the file, and extends and truncates it. The further descriptors are opened on
// the same open file through /proc/self/fd, which also reaches a temporary file that has
// no name any more. Transfers are positioned (pread/pwrite), so descriptors share no file
// position.
#include "kernel/tio/thread_io.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "kernel/dirctio/dirctio.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/rqenqu/request_queue.h"
#include "kernel/tio/thread_io_layout.h"
#include "runtime/files/file_io.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/platform/paths.h"
#include "runtime/platform/spf.h"
#include "runtime/platform/status.h"

namespace tavik::kernel::tio {
namespace {

// --- Reasons of class-14 OS error words of this layer (exchanged; keep their values) -----
namespace reason {
inline constexpr std::int32_t no_area = 2;
inline constexpr std::int32_t no_free_slot = 3;
inline constexpr std::int32_t too_many_threads = 4;  // more than 63 I/O threads
inline constexpr std::int32_t bad_shape = 5;         // area address, files or threads
inline constexpr std::int32_t bad_slot = 6;
inline constexpr std::int32_t queue_full = 14;
inline constexpr std::int32_t bad_page = 17;  // negative page or count, or no buffer
inline constexpr std::int32_t bad_handle = 21;
inline constexpr std::int32_t empty_read = 27;
inline constexpr std::int32_t empty_write = 28;
}  // namespace reason

constexpr std::int32_t reason_word(std::uint32_t operation, std::int32_t code) {
  return os_word(os_class_platform, operation, static_cast<std::uint32_t>(code));
}

// The process's area (the global `io`), null until mio_init, and its shape as mio_init laid
// it out. The shape is kept here, outside the area, and every place in the area is computed
// from it: the header's own words are written for the dump and the tools but never used
// to address, so a stray write into the header cannot send a transfer outside the area.
std::atomic<std::int32_t*> io{nullptr};
std::atomic<std::int32_t> io_files{0};
std::atomic<std::int32_t> io_threads{0};

// One area, addressed through its word array; false when there is none.
class Area {
 public:
  Area() = default;
  Area(std::int32_t* words, std::int32_t files, std::int32_t threads)
      : w_(words), files_(files), threads_(threads), shape_(area_shape(files, threads)) {}

  explicit operator bool() const { return w_ != nullptr; }

  std::atomic_ref<std::int32_t> word(std::int64_t i) const { return std::atomic_ref(w_[i]); }
  std::int32_t get(std::int64_t i) const { return word(i).load(std::memory_order_relaxed); }
  void set(std::int64_t i, std::int32_t v) const { word(i).store(v, std::memory_order_relaxed); }
  void count(std::int64_t i) const { word(i).fetch_add(1, std::memory_order_relaxed); }
  std::int32_t* at(std::int64_t i) const { return w_ + i; }

  std::int32_t files() const { return files_; }
  std::int32_t threads() const { return threads_; }
  const AreaShape& shape() const { return shape_; }
  // Element of file entry s (1..F) and of IOCB k (0..127).
  std::int64_t entry(std::int32_t s) const {
    return shape_.entries + std::int64_t{s - 1} * shape_.entry_words;
  }
  std::int64_t iocb(std::int32_t k) const { return shape_.iocbs + std::int64_t{iocb::words} * k; }
  std::int32_t* queue() const { return w_ + shape_.queue; }
  std::atomic_ref<const std::uint8_t*> buffer(std::int32_t k) const {
    auto* table = reinterpret_cast<const std::uint8_t**>(reinterpret_cast<std::byte*>(w_) + shape_.buffers);
    return std::atomic_ref(table[k]);
  }

  // Entry of an open slot, or -1.
  std::int64_t open_entry(std::int32_t s) const {
    if (s < 1 || s > files()) return -1;
    const std::int64_t e = entry(s);
    return get(e + fentry::in_use) == 1 ? e : -1;
  }

 private:
  std::int32_t* w_ = nullptr;
  std::int32_t files_ = 0;
  std::int32_t threads_ = 0;
  AreaShape shape_{};
};

Area registered_area() {
  std::int32_t* words = io.load();
  return words == nullptr ? Area() : Area(words, io_files.load(), io_threads.load());
}

// --- Descriptors -----------------------------------------------------------------------------

// Bitmap words with descriptors 0..n-1 free.
std::int32_t free_bits(std::int32_t n, std::int32_t half) {
  const std::int32_t in_half = std::clamp(n - 32 * half, 0, 32);
  return static_cast<std::int32_t>(in_half == 32 ? ~0u : (1u << in_half) - 1);
}

// The lowest free descriptor of entry e, taken by compare-and-swap; -1 when none is free.
// Only bits of descriptors that exist count: a stray bit beyond them would name a word
// outside the entry's descriptors as a file descriptor.
std::int32_t try_take_descriptor(const Area& a, std::int64_t e) {
  for (std::int32_t half = 0; half < 2; ++half) {
    auto bits = a.word(e + fentry::free_low + half);
    const auto valid = static_cast<std::uint32_t>(free_bits(a.threads(), half));
    std::int32_t v = bits.load();
    while ((static_cast<std::uint32_t>(v) & valid) != 0) {
      const auto u = static_cast<std::uint32_t>(v);
      const int bit = std::countr_zero(u & valid);
      if (bits.compare_exchange_weak(v, static_cast<std::int32_t>(u & ~(1u << bit)))) {
        const std::int32_t d = 32 * half + bit;
        std::int32_t high = a.get(e + fentry::highest_used);
        while (high < d && !a.word(e + fentry::highest_used).compare_exchange_weak(high, d)) {
        }
        return d;
      }
    }
  }
  return -1;
}

// A free descriptor of entry e, waiting (counting, yielding) while all are busy; -1 once
// the file is closed meanwhile, whose descriptors would never come free again.
std::int32_t take_descriptor(const Area& a, std::int64_t e) {
  for (;;) {
    if (const std::int32_t d = try_take_descriptor(a, e); d >= 0) return d;
    if (a.get(e + fentry::in_use) != 1) return -1;
    a.count(e + fentry::no_descriptor);
    sched_yield();
  }
}

void release_descriptor(const Area& a, std::int64_t e, std::int32_t d) {
  a.word(e + fentry::free_low + d / 32).fetch_or(static_cast<std::int32_t>(1u << (d % 32)));
}

// --- Transfers --------------------------------------------------------------------------------

struct Result {
  std::int32_t status;
  std::int32_t os;
};

// Moves `bytes` at `page` of entry e through descriptor d, continuing after partial
// transfers at the first byte not yet moved.
Result transfer(const Area& a, std::int64_t e, std::int32_t d, std::int32_t page, std::int32_t bytes,
                const std::uint8_t* buffer, bool write) {
  const std::uint32_t op = write ? os_op("mdrdmw") : os_op("mdrdmr");
  // A device moves whole blocks: a count that is not a multiple would have to be rounded
  // up past the end of the caller's buffer.
  const std::int32_t granularity = a.get(e + fentry::granularity);
  if (granularity > 0 && bytes % granularity != 0) return {err::file_open, reason_word(op, reason::bad_page)};
  const int fd = a.get(e + fentry::descriptors + d);
  const std::int64_t offset = file_page_offset(page);
  const auto count = static_cast<std::size_t>(bytes);
  std::size_t done = 0;
  std::int32_t calls = 0;
  while (done < count) {
    const ssize_t n = write ? file_write(fd, std::span(buffer + done, count - done),
                                         offset + static_cast<std::int64_t>(done))
                            : file_read(fd, std::span(const_cast<std::uint8_t*>(buffer) + done, count - done),
                                        offset + static_cast<std::int64_t>(done));
    ++calls;
    if (n < 0) return {err::file_open, os_errno_word(write ? os_op("write") : os_op("read"), errno)};
    if (n == 0) return {err::file_open, reason_word(op, write ? reason::empty_write : reason::empty_read)};
    done += static_cast<std::size_t>(n);
  }
  if (calls > 1) a.count(e + fentry::split);
  a.count(e + (write ? fentry::writes : fentry::reads));
  return {0, -1};
}

// A free IOCB, claimed by atomic exchange; waits (counting, yielding) while all are busy.
std::int32_t take_iocb(const Area& a) {
  for (;;) {
    const std::int32_t start = std::clamp(a.get(head::search_index), 0, iocb_count - 1);
    for (std::int32_t i = 0; i < 2 * iocb_count; ++i) {
      const std::int32_t k = (start + i) % iocb_count;
      if (a.word(a.iocb(k) + iocb::in_use).exchange(1) == 0) {
        a.set(head::search_index, k);
        return k;
      }
    }
    a.count(head::iocb_waits);
    sched_yield();
  }
}

void start_transfer(std::int32_t* request, const std::uint8_t* buffer, bool write) {
  const std::uint32_t op = write ? os_op("mdrdmw") : os_op("mdrdmr");
  const Area a = registered_area();
  if (!a) return set_status(request, err::file_open, reason_word(op, reason::no_area));
  const std::int64_t e = a.open_entry(request[fcb::slot]);
  if (e < 0) return set_status(request, err::file_open, reason_word(op, reason::bad_slot));
  if (request[fcb::page] < 0 || request[fcb::bytes] < 0 || (buffer == nullptr && request[fcb::bytes] > 0)) {
    return set_status(request, err::file_open, reason_word(op, reason::bad_page));
  }

  if (request[fcb::status] == sync_mode) {
    a.count(e + fentry::sync_attempts);
    if (const std::int32_t d = try_take_descriptor(a, e); d >= 0) {
      const Result r = transfer(a, e, d, request[fcb::page], request[fcb::bytes], buffer, write);
      release_descriptor(a, e, d);
      return set_status(request, r.status, r.os);
    }
    a.count(e + fentry::no_descriptor);
    a.count(e + fentry::sync_queued);
  }

  const std::int32_t k = take_iocb(a);
  const std::int64_t b = a.iocb(k);
  a.set(b + iocb::semaphore, 0);  // held until the I/O thread has put the result in
  a.set(b + iocb::semaphore + 1, 0);
  a.set(b + iocb::direction, write ? direction_write : direction_read);
  for (std::int32_t i = 0; i < fcb::words; ++i) a.set(b + iocb::request + i, request[i]);
  a.buffer(k).store(buffer);
  // The queue holds more entries than there are IOCBs, so a put cannot find it full
  // unless the area was overwritten.
  if (q_put(a.queue(), k) != 0) {
    a.word(b + iocb::in_use).store(0);
    return set_status(request, err::file_open, reason_word(op, reason::queue_full));
  }
  set_status(request, handle_base + k);
}

// IOCB index of a handle in flight, or -1.
std::int32_t handle_iocb(const Area& a, std::int32_t status) {
  const std::int32_t k = status - handle_base;
  if (k < 0 || k >= iocb_count || a.get(a.iocb(k) + iocb::in_use) != 1) return -1;
  return k;
}

// --- Open and close -------------------------------------------------------------------------

void free_entry(const Area& a, std::int64_t e) { a.word(e + fentry::in_use).store(0); }

// Closes descriptors 1..n-1 of entry e that are open.
void close_further(const Area& a, std::int64_t e, std::int32_t n) {
  for (std::int32_t d = 1; d < n; ++d) {
    if (const std::int32_t fd = a.get(e + fentry::descriptors + d); fd >= 0) ::close(fd);
    a.set(e + fentry::descriptors + d, -1);
  }
}

void open_file(std::int32_t* request, const std::uint8_t* name, std::int32_t offset, std::int32_t length) {
  constexpr std::uint32_t op = os_op("mdrdmo");
  const Area a = registered_area();
  if (!a) return set_status(request, err::file_open, reason_word(op, reason::no_area));
  std::int32_t mode = request[fcb::status];
  if (mode >= open_mode::as_given_base) mode -= open_mode::as_given_offset;  // still resolved

  std::int32_t s = 1;
  while (s <= a.files() && a.word(a.entry(s) + fentry::in_use).exchange(1) != 0) ++s;
  if (s > a.files()) return set_status(request, err::file_open_7, reason_word(op, reason::no_free_slot));
  const std::int64_t e = a.entry(s);

  // The direct layer opens, creates and locks the file and decides on synchronous writes
  // (by the mode and TAVIK_BOOSTIO), for both layers alike; the further descriptors copy
  // its flags.
  std::array<std::int32_t, fcb::words> direct{mode, -1, 0, request[fcb::page], request[fcb::bytes]};
  mdrdso(direct.data(), name, &offset, &length);
  if (direct[fcb::status] != 0) {
    free_entry(a, e);
    return set_status(request, direct[fcb::status], direct[fcb::os_error]);
  }
  const FileSlotUse use = file_slot_use(direct[fcb::slot]);
  const std::int32_t n = a.threads();
  a.set(e + fentry::direct_slot, direct[fcb::slot]);
  a.set(e + fentry::descriptors, use.fd);
  for (std::int32_t d = 1; d < n; ++d) a.set(e + fentry::descriptors + d, -1);

  // The further descriptors: the same file with the same access and synchronous writes.
  // A failure closes what this open has opened and removes a file it created (a
  // temporary one has no name left to remove).
  auto fail = [&](int failure) {
    close_further(a, e, n);
    const bool created = open_mode::creates_file(mode) && mode != open_mode::temporary;
    std::array<std::int32_t, fcb::words> close{created ? close_and_remove : 0, -1, direct[fcb::slot], 0, 0};
    mdrdsc(close.data());
    a.set(e + fentry::descriptors, -1);
    free_entry(a, e);
    set_status(request, err::file_open_7, os_errno_word(os_op("open"), failure));
  };
  const int access = ::fcntl(use.fd, F_GETFL);
  if (access < 0) return fail(errno);
  const std::string again = "/proc/self/fd/" + std::to_string(use.fd);
  for (std::int32_t d = 1; d < n; ++d) {
    const int fd = ::open(again.c_str(), (access & (O_ACCMODE | O_DSYNC | O_SYNC)) | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    a.set(e + fentry::descriptors + d, fd);
  }

  a.set(e + fentry::granularity, use.granularity);
  a.set(e + fentry::highest_used, -1);
  for (std::int32_t w = fentry::no_descriptor; w <= fentry::split; ++w) a.set(e + w, 0);
  std::array<std::int32_t, fentry::path_bytes / 4> path{};
  const std::string opened = file_slot_path(direct[fcb::slot]);
  std::memcpy(path.data(), opened.data(), std::min(opened.size(), std::size_t{fentry::path_bytes - 1}));
  for (std::size_t i = 0; i < path.size(); ++i)
    a.set(e + fentry::path_byte / 4 + static_cast<std::int64_t>(i), path[i]);
  a.set(e + fentry::free_low, free_bits(n, 0));
  a.set(e + fentry::free_high, free_bits(n, 1));
  request[fcb::slot] = s;
  set_status(request, 0);
}

void close_file(std::int32_t* request) {
  const Area a = registered_area();
  if (!a) return set_status(request, err::file_open, reason_word(os_op("mdrdmc"), reason::no_area));
  const std::int64_t e = a.open_entry(request[fcb::slot]);
  if (e < 0) return set_status(request, err::file_open, reason_word(os_op("mdrdmc"), reason::bad_slot));
  // Every descriptor is claimed before any is closed: a transfer still running on one ends
  // first, and none can be taken afterwards and used under a number that the next open
  // anywhere in the process may already have been given.
  for (std::int32_t d = 0; d < a.threads(); ++d) take_descriptor(a, e);
  // The direct layer releases the lock, closes descriptor 0 and removes the file in mode 1.
  std::array<std::int32_t, fcb::words> direct{request[fcb::status], -1, a.get(e + fentry::direct_slot), 0, 0};
  mdrdsc(direct.data());
  a.set(e + fentry::descriptors, -1);
  close_further(a, e, a.threads());
  free_entry(a, e);
  set_status(request, direct[fcb::status], direct[fcb::os_error]);
}

// Extension or truncation by the direct layer, while holding a descriptor of the file as
// a transfer would.
void resize_file(std::int32_t* request, void (*operation)(std::int32_t*), std::uint32_t op) {
  const Area a = registered_area();
  if (!a) return set_status(request, err::file_open, reason_word(op, reason::no_area));
  const std::int64_t e = a.open_entry(request[fcb::slot]);
  if (e < 0) return set_status(request, err::file_open, reason_word(op, reason::bad_slot));
  const std::int32_t d = take_descriptor(a, e);
  if (d < 0) return set_status(request, err::file_open, reason_word(op, reason::bad_slot));
  std::array<std::int32_t, fcb::words> direct{request[fcb::status], request[fcb::os_error],
                                              a.get(e + fentry::direct_slot), request[fcb::page],
                                              request[fcb::bytes]};
  operation(direct.data());
  release_descriptor(a, e, d);
  set_status(request, direct[fcb::status], direct[fcb::os_error]);
}

// --- Dump -------------------------------------------------------------------------------------

constexpr std::int32_t line_room = 80;
constexpr std::int32_t descriptors_per_line = 9;
constexpr const char* head_lines[] = {"MIO size:   %d\n", "Max async:  %d\n", "Fentry size:%d\n",
                                      "Max files:  %d\n", "I/O threads:%d\n", "Last free:  %d\n",
                                      "IOCB waits: %d\n"};

std::int32_t descriptor_lines(std::int32_t n) {
  return (n + descriptors_per_line - 1) / descriptors_per_line;
}

// The buffer as "V(n)", its word number in the kernel area; "-" outside it.
std::string buffer_text(const std::uint8_t* buffer) {
  const std::int32_t* base = dkshr1;
  if (base == nullptr || buffer == nullptr) return "-";
  const auto b = reinterpret_cast<std::uintptr_t>(buffer);
  const auto lo = reinterpret_cast<std::uintptr_t>(base);
  const std::uintptr_t n = (b - lo) / 4 + 1;
  if (b < lo || n > static_cast<std::uintptr_t>(std::max(kw(area::size_words), 0))) return "-";
  return "V(" + std::to_string(n) + ")";
}

// Text of dump line `line` into out (which holds any line); its length, or -1 past the end.
std::int32_t dump_line(const Area& a, std::int32_t line, std::span<char> out) {
  auto put = [&](const char* format, auto... args) {
    return static_cast<std::int32_t>(spfn(out, format, args...));
  };
  if (line == 0) return put("\nDUMP OF THREAD I/O AREA:\n\n");
  if (line <= 7) {
    const std::int32_t values[] = {static_cast<std::int32_t>(a.shape().bytes),
                                   iocb_count,
                                   a.get(head::entry_bytes),
                                   a.files(),
                                   a.threads(),
                                   a.get(head::search_index),
                                   a.get(head::iocb_waits)};
    return put(head_lines[line - 1], values[line - 1]);
  }
  if (line == 8) return put("\nFCB(3) blsize path\n");
  if (line == 9) return put("         Maxq Qfull      Reads     Writes  Sync hint   Hint ign  Split I/O\n");
  line -= 10;
  const std::int32_t n = a.threads();
  const std::int32_t per_entry = 2 + descriptor_lines(n);
  if (line < a.files() * per_entry) {
    const std::int64_t e = a.entry(line / per_entry + 1);
    if (a.get(e + fentry::in_use) != 1) return 0;
    const std::int32_t part = line % per_entry;
    if (part == 0) {
      std::array<std::int32_t, fentry::path_bytes / 4> path{};
      for (std::size_t i = 0; i < path.size(); ++i)
        path[i] = a.get(e + fentry::path_byte / 4 + static_cast<std::int64_t>(i));
      std::array<char, fentry::path_bytes> text{};
      std::memcpy(text.data(), path.data(), text.size() - 1);
      return put("%6d  %5d %s\n", a.get(e + fentry::descriptors), a.get(e + fentry::granularity),
                 text.data());
    }
    if (part == 1) {
      return put("        %5d %5d %10d %10d %10d %10d %10d\n", a.get(e + fentry::highest_used),
                 a.get(e + fentry::no_descriptor), a.get(e + fentry::reads), a.get(e + fentry::writes),
                 a.get(e + fentry::sync_attempts), a.get(e + fentry::sync_queued), a.get(e + fentry::split));
    }
    std::string items;
    const std::int32_t first = (part - 2) * descriptors_per_line;
    for (std::int32_t d = first; d < std::min(n, first + descriptors_per_line); ++d) {
      const bool free =
          (static_cast<std::uint32_t>(a.get(e + fentry::free_low + d / 32)) >> (d % 32) & 1u) != 0;
      std::array<char, 24> item{};
      spfn(item, " %c%d", free ? ' ' : '*', a.get(e + fentry::descriptors + d));
      items += item.data();
    }
    return put("       %s\n", items.c_str());
  }
  line -= a.files() * per_entry;
  if (line == 0) return put("  Ix     FCB(1)     FCB(2) FCB(3) FCB(4) FCB(5) Sem(1) R/W  Buffer\n");
  const std::int32_t k = line - 1;
  if (k >= iocb_count) return -1;
  const std::int64_t b = a.iocb(k);
  if (a.get(b + iocb::in_use) != 1) return put(" %4d  Unused\n", k);
  const std::int64_t r = b + iocb::request;
  return put("%4d %10d %10d %6d %6d %6d %6d   %c  %s\n", k, a.get(r + fcb::status), a.get(r + fcb::os_error),
             a.get(r + fcb::slot), a.get(r + fcb::page), a.get(r + fcb::bytes), a.get(b + iocb::semaphore),
             a.get(b + iocb::direction) == direction_write ? 'W' : 'R',
             buffer_text(a.buffer(k).load()).c_str());
}

}  // namespace
}  // namespace tavik::kernel::tio

using namespace tavik;
using namespace tavik::kernel;
using namespace tavik::kernel::tio;

TAVIK_API void mdrdmo(std::int32_t* request, const std::uint8_t* name, const std::int32_t* offset,
                      const std::int32_t* length) {
  open_file(request, name, *offset, *length);
}

TAVIK_API void mdrdmc(std::int32_t* request) { close_file(request); }

TAVIK_API void mdrdmr(std::int32_t* request, std::uint8_t* buffer) { start_transfer(request, buffer, false); }

TAVIK_API void mdrdmw(std::int32_t* request, const std::uint8_t* buffer) {
  start_transfer(request, buffer, true);
}

TAVIK_API void mdrdma(std::int32_t* request) {
  const std::int32_t status = request[fcb::status];
  if (status <= 0) return;  // complete, or failed with its own OS word
  const Area a = registered_area();
  const std::int32_t k = a ? handle_iocb(a, status) : -1;
  if (k < 0) return set_status(request, err::file_open, reason_word(os_op("mdrdma"), reason::bad_handle));
  const std::int64_t b = a.iocb(k);
  mdrenq(a.at(b + iocb::semaphore));
  set_status(request, a.get(b + iocb::request + fcb::status), a.get(b + iocb::request + fcb::os_error));
  a.word(b + iocb::in_use).store(0);
}

TAVIK_API void mdrdmp(const std::int32_t* request, std::int32_t* answer) {
  const std::int32_t status = request[fcb::status];
  if (status == 0) return set_status(answer, 0);
  const Area a = registered_area();
  const std::int32_t k = a ? handle_iocb(a, status) : -1;
  if (k < 0) return set_status(answer, err::file_open, reason_word(os_op("mdrdmp"), reason::bad_handle));
  set_status(answer, a.get(a.iocb(k) + iocb::semaphore) > 0 ? 0 : 1);
}

TAVIK_API void mdrdmx(std::int32_t* request) { resize_file(request, mdrdsx, os_op("mdrdmx")); }

TAVIK_API void mdrdmt(std::int32_t* request) { resize_file(request, mdrdst, os_op("mdrdmt")); }

TAVIK_API std::int32_t mdrdmq_c(std::int32_t query) {
  switch (query) {
    case 1: {
      const Area a = registered_area();
      return a ? a.files() : -1;
    }
    case 2:
      return iocb_count;
    case 4:
      return direct_alignment;
    default:
      return -1;
  }
}

TAVIK_API void mdrdmd_c(std::int32_t* status, const char* text, std::int32_t length) {
  mdrdsd_c(status, text, length);
}

TAVIK_API std::int32_t mio_size(std::int32_t files, std::int32_t threads) {
  if (files < 1 || threads < 1 || threads > max_io_threads) return -1;
  const std::int64_t bytes = area_shape(files, threads).bytes;
  return bytes > std::numeric_limits<std::int32_t>::max() ? -1 : static_cast<std::int32_t>(bytes);
}

TAVIK_API void mio_init(std::int32_t* status, void* address, std::int32_t value, std::int32_t files,
                        std::int32_t threads) {
  io.store(nullptr);
  if (threads > max_io_threads)
    return set_status(status, err::file_open, reason_word(0, reason::too_many_threads));
  const std::int32_t bytes = mio_size(files, threads);
  if (address == nullptr || bytes < 0 || reinterpret_cast<std::uintptr_t>(address) % alignof(void*) != 0) {
    return set_status(status, err::file_open, reason_word(0, reason::bad_shape));
  }
  std::memset(address, 0, static_cast<std::size_t>(bytes));
  auto* words = static_cast<std::int32_t*>(address);
  const Area a(words, files, threads);
  const AreaShape& shape = a.shape();
  a.set(head::iocb_array, static_cast<std::int32_t>(shape.iocbs + 1));
  a.set(head::file_entries, static_cast<std::int32_t>(shape.entries + 1));
  a.set(head::queue, static_cast<std::int32_t>(shape.queue + 1));
  a.set(head::entry_bytes, static_cast<std::int32_t>(4 * shape.entry_words));
  a.set(head::creation_value, value);
  a.set(head::files, files);
  a.set(head::threads, threads);
  for (std::int32_t s = 1; s <= files; ++s) {
    const std::int64_t e = a.entry(s);
    a.set(e + fentry::highest_used, -1);
    for (std::int32_t d = 0; d < threads; ++d) a.set(e + fentry::descriptors + d, -1);
  }
  q_init(a.queue(), iocb_count, threads);
  io_files.store(files);
  io_threads.store(threads);
  io.store(words);
  set_status(status, 0);
}

TAVIK_API void mio_attach(std::int32_t* status) {
  if (io.load() == nullptr) return set_status(status, err::file_open, reason_word(0, reason::no_area));
  set_status(status, 0);
}

TAVIK_API void mio_main(std::int32_t* result, std::int32_t thread) {
  const Area a = registered_area();
  if (!a || thread < 1 || thread > a.threads())
    return set_status(result, err::file_open, reason_word(0, a ? reason::bad_shape : reason::no_area));
  std::int32_t k = -1;
  q_get(a.queue(), thread, &k);
  if (k < 0 || k >= iocb_count || a.get(a.iocb(k) + iocb::in_use) != 1) return set_status(result, 1);

  const std::int64_t b = a.iocb(k);
  const std::int64_t r = b + iocb::request;
  // Checked when queued; checked again, since a bad slot here would index past the area.
  // A file closed while its transfer waited in the queue is reported as a bad slot.
  const bool write = a.get(b + iocb::direction) == direction_write;
  const std::int64_t e = a.open_entry(a.get(r + fcb::slot));
  const std::int32_t d = e < 0 ? -1 : take_descriptor(a, e);
  Result done{err::file_open, reason_word(write ? os_op("mdrdmw") : os_op("mdrdmr"), reason::bad_slot)};
  if (d >= 0) {
    done = transfer(a, e, d, a.get(r + fcb::page), a.get(r + fcb::bytes), a.buffer(k).load(), write);
    release_descriptor(a, e, d);
  }
  a.set(r + fcb::status, done.status);
  a.set(r + fcb::os_error, done.os);
  mdrdeq(a.at(b + iocb::semaphore));
  set_status(result, 0);
}

TAVIK_API void mio_print(char* text, std::int32_t* length, std::int32_t* state) {
  const std::int32_t room = *length;
  *length = 0;
  const Area a = registered_area();
  if (!a) {
    constexpr std::string_view missing = "I/O area not initiated\n";
    if (room >= static_cast<std::int32_t>(missing.size())) {
      std::memcpy(text, missing.data(), missing.size());
      *length = static_cast<std::int32_t>(missing.size());
    }
    *state = 0;
    return;
  }
  std::array<char, 512> line{};
  std::int32_t used = 0;
  for (std::int32_t n = std::max(*state, 0);; ++n) {
    if (room - used < line_room) {
      *length = used;
      *state = n;
      return;
    }
    std::int32_t size = dump_line(a, n, line);
    if (size < 0) break;
    // A long path may make a line longer than the room one line is given: it goes to the
    // next call unless it already starts a buffer, which then holds as much as fits.
    if (size > room - used) {
      if (used > 0) {
        *length = used;
        *state = n;
        return;
      }
      size = room;
    }
    std::memcpy(text + used, line.data(), static_cast<std::size_t>(size));
    used += size;
  }
  *length = used;
  *state = 0;
}
