// Direct databank file I/O (see dirctio.h): the process-wide file table and the open,
// close, transfer, extension and truncation of databank files.
//
// The file table `tavik_filetable` holds 1001 slots of 272 bytes (slot 0 unused); free
// slots form a list headed by `free_slot`, formatted on first use. Although the single-
// user engine calls this layer from one thread, the table and its free list are guarded
// by one mutex and each slot's positioning and transfer by a mutex of the slot: a
// transfer positions the shared file offset and then reads or writes, and two threads
// doing so on one slot would exchange each other's pages.
#include "kernel/dirctio/dirctio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/dkhmrs/kernel_errors.h"
#include "runtime/files/file_io.h"
#include "runtime/files/io_faults.h"
#include "runtime/platform/device_probe.h"
#include "runtime/platform/paths.h"
#include "runtime/platform/status.h"

namespace tavik::kernel {
namespace {

// One slot of the file table.
struct FileSlot {
  std::int32_t fd = -1;          // -1 while free
  std::int32_t next_free = -1;   // -1 while in use
  std::int32_t granularity = 0;  // 0 for ordinary files; a character device's block size
  std::array<char, file_path_bytes> path{};
};
static_assert(sizeof(FileSlot) == 272);

// The writes of a file opened with synchronous writes. mdrdsw writes through a second
// descriptor of the file that lacks the synchronous flag and notes the write as pending;
// mdrdsa, which completes a transfer, forces the file's data to the disk when any write
// is pending, so that one sync completes every write started before it. A write counts
// as on the disk only once mdrdsa has returned for it, which is when its callers count it
// so (the buffer pool, the LOB and databank services all complete what they write), and a
// caller that waits for a write before the next one still gets them in that order.
// write_unforced writes through the same descriptor without noting the write as pending:
// no completion waits for it, and it reaches the disk with the next completion that syncs
// this file. A forced write, and the descriptor handed out for the writes complete at
// return (which sync only their own range), first sync the unforced writes made before
// them, so that no forced write reaches the disk before an unforced one written earlier:
// a page that lists another never arrives without it. write_unordered, for a page that
// lists none, is the one forced write that leaves them to its own completion.
// The slot's own descriptor keeps the synchronous flag for the transfers that are
// complete at return (vectored writes) and for the threaded file layer, which copies it.
struct DeferredWrites {
  int fd = -1;              // -1: the file's writes need no completion (unsynced file, device)
  bool pending = false;     // a forced write went to fd since the last sync
  bool unforced = false;    // an unforced write went to fd since the last sync
  std::int32_t failed = 0;  // the OS word of a failed sync, 0 when none
  // Tests only (keep_synced_images): the bytes the last sync left under each file page an
  // unforced write has changed since, by page number; and under each page that only forced
  // writes not completed yet have changed since (a stop may lose those too).
  std::map<std::int32_t, std::vector<std::uint8_t>> synced_images;
  std::map<std::int32_t, std::vector<std::uint8_t>> forced_images;
};

// Tests only: the file a slot had open, for the images its close leaves unsynced.
using FileIdentity = std::pair<dev_t, ino_t>;

std::optional<FileIdentity> identity_of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

struct FileTable {
  FileTable() {
    for (std::int32_t s = 1; s <= file_slots; ++s) slots[static_cast<std::size_t>(s)].next_free = s + 1;
    free_slot = 1;  // slot 1000 links to 1001, which ends the list
  }

  std::array<FileSlot, file_slots + 1> slots;
  std::int32_t free_slot = 0;
  std::mutex lock;                                        // slots' allocation and the path lists
  std::array<std::mutex, file_slots + 1> transfer_locks;  // a slot's positioning and transfer
  std::array<DeferredWrites, file_slots + 1> deferred;    // under the slot's transfer lock
  // Tests only (keep_synced_images), under `lock`: what closed files left unsynced, by file.
  // A stop after the close loses it as it would have while the file was open, so the next
  // open of the file takes it up; a create forgets it.
  std::map<FileIdentity, DeferredWrites> closed_unsynced;
};

FileTable& tavik_filetable() {
  static FileTable table;
  return table;
}

FileSlot& slot_of(std::int32_t s) { return tavik_filetable().slots[static_cast<std::size_t>(s)]; }
std::mutex& transfer_lock(std::int32_t s) {
  return tavik_filetable().transfer_locks[static_cast<std::size_t>(s)];
}
DeferredWrites& deferred_of(std::int32_t s) {
  return tavik_filetable().deferred[static_cast<std::size_t>(s)];
}

// Syncs the file of `deferred` (its transfer lock held), which completes every write made
// to it so far; a failure stays with the open file. False when the file has failed.
// What a failed sync should have made durable stays noted: nothing promises it, and a
// clean close must not report it on the disk.
bool sync_deferred(DeferredWrites& deferred, std::uint32_t op) {
  if (deferred.failed != 0) return false;
  if (file_sync(deferred.fd) != 0) {
    deferred.failed = os_errno_word(op, errno);
    return false;  // nothing is promised: the images stay, a simulated stop drops it all
  }
  deferred.pending = false;
  deferred.unforced = false;
  deferred.synced_images.clear();
  deferred.forced_images.clear();
  return true;
}

// Tests only: before a write of `bytes` at file page `page`, keeps what the file holds
// there for each page that has no image yet, which is what the last sync left (bytes past
// the end of the file read as zeros): under `synced_images` for an unforced write, under
// `forced_images` for a forced one, unless an unforced write has changed the page since
// that sync (whose image is older).
void keep_images_under(DeferredWrites& deferred, int fd, std::int32_t page, std::size_t bytes, bool forced) {
  auto& images = forced ? deferred.forced_images : deferred.synced_images;
  const auto pages = static_cast<std::int32_t>((bytes + file_page_bytes - 1) / file_page_bytes);
  for (std::int32_t p = page; p < page + pages; ++p) {
    if (images.contains(p) || (forced && deferred.synced_images.contains(p))) continue;
    std::vector<std::uint8_t> image(file_page_bytes, 0);
    const ssize_t n = ::pread(fd, image.data(), image.size(), file_page_offset(p));
    if (n < 0) continue;  // nothing known to put back
    images.emplace(p, std::move(image));
  }
}

// Syncs the unforced writes of the file of `deferred` before a write that must not reach
// the disk ahead of them. False when that sync has failed, or any sync of the file had
// failed before: what it should have forced may never reach the disk, so no write that
// may list it can go to the file after it.
bool settle_unforced(DeferredWrites& deferred) {
  return deferred.fd < 0 ||
         (deferred.failed == 0 && (!deferred.unforced || sync_deferred(deferred, os_op("mdrdsa"))));
}

constexpr std::int32_t reason_word(std::uint32_t operation, std::int32_t reason) {
  return os_word(os_class_platform, operation, static_cast<std::uint32_t>(reason));
}

bool valid_slot_number(std::int32_t s) { return s >= 1 && s <= file_slots; }

// --- Environment ---------------------------------------------------------------------------

bool boost_io() { return std::getenv("TAVIK_BOOSTIO") != nullptr; }

std::int32_t extend_pages() {
  const char* text = std::getenv("TAVIK_EXTEND");
  if (text == nullptr) return default_extend_pages;
  const std::string_view value = text;
  std::int32_t pages = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), pages);
  if (error != std::errc{} || end != value.data() + value.size() || pages < 1) return default_extend_pages;
  return pages;
}

// --- Names -------------------------------------------------------------------------------

// The name in a field: the bytes before the first blank, with only blanks after them.
// Nothing for an empty name, a field longer than 256 bytes or one holding a zero byte:
// the name would not be the one the caller meant.
std::optional<std::string_view> field_name(const std::uint8_t* text, std::int32_t offset,
                                           std::int32_t length) {
  if (text == nullptr || offset < 0 || length < 1 || length > file_name_field_bytes) return std::nullopt;
  const std::string_view field(reinterpret_cast<const char*>(text) + offset,
                               static_cast<std::size_t>(length));
  if (field.find('\0') != std::string_view::npos) return std::nullopt;
  const std::size_t blank = std::min(field.find(' '), field.size());
  if (blank == 0 || field.find_first_not_of(' ', blank) != std::string_view::npos) return std::nullopt;
  return field.substr(0, blank);
}

// --- Open ----------------------------------------------------------------------------------

constexpr std::uint32_t op_open = os_op("mdrdso");

// Status of a failed open(2).
std::int32_t open_error(int e) {
  switch (e) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return err::file_not_found;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EISDIR:
    case ETXTBSY:
    case EROFS:
      return err::file_protection;
    case ENOTDIR:
      return err::filename_syntax;
    case EMFILE:
    case ENFILE:
      return err::too_many_files;
    case ENOSPC:
      return err::disk_full_on_create;
    default:
      return err::file_open;
  }
}

// Status of a refused removal before a create (mode -2).
std::int32_t remove_error(int e) {
  switch (e) {
    case EACCES:
    case EPERM:
    case EBUSY:
    case EROFS:
      return err::file_protection;
    case ENOTDIR:
      return err::filename_syntax;
    default:
      return err::file_open;
  }
}

// What an open has acquired so far; undone unless the open completes.
class PendingOpen {
 public:
  PendingOpen(std::int32_t* request, const char* path) : request_(request), path_(path) {}
  PendingOpen(const PendingOpen&) = delete;
  PendingOpen& operator=(const PendingOpen&) = delete;
  ~PendingOpen() {
    if (done_) return;
    if (fd_ >= 0) ::close(fd_);
    if (deferred_fd_ >= 0) ::close(deferred_fd_);
    if (created_) ::unlink(path_);
    if (slot_ > 0) {
      FileTable& table = tavik_filetable();
      const std::scoped_lock guard(table.lock);
      slot_of(slot_) = FileSlot{};
      slot_of(slot_).next_free = table.free_slot;
      table.free_slot = slot_;
    }
  }

  void fail(std::int32_t code, std::int32_t os) { set_status(request_, code, os); }

  bool open(int flags, bool creating) {
    fd_ = ::open(path_, flags | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd_ < 0) {
      const int e = errno;
      fail(open_error(e), os_errno_word(os_op("open"), e));
      return false;
    }
    // A create is exclusive, or (temporary files) unlinked at once: the file is ours.
    created_ = creating;
    return true;
  }

  // For a file opened with synchronous writes, the descriptor its page writes go through
  // (see DeferredWrites): the same open file description's file, without the flag. Opened
  // through the descriptor rather than the name, so that it is the file just opened (a
  // temporary one has no name left).
  bool open_deferred(int flags) {
    if ((flags & O_DSYNC) == 0) return true;
    const std::string again = "/proc/self/fd/" + std::to_string(fd_);
    deferred_fd_ = ::open(again.c_str(), (flags & O_ACCMODE) | O_CLOEXEC);
    if (deferred_fd_ >= 0) return true;
    const int e = errno;
    fail(open_error(e), os_errno_word(os_op("open"), e));
    return false;
  }

  // Takes the temporary file's name away; it lives until closed.
  bool unlink_now() {
    created_ = false;
    if (::unlink(path_) == 0) return true;
    const int e = errno;
    fail(err::file_open, os_errno_word(os_op("unlink"), e));
    return false;
  }

  bool take_slot() {
    FileTable& table = tavik_filetable();
    const std::scoped_lock guard(table.lock);
    if (table.free_slot > file_slots) {
      fail(err::file_open_7, reason_word(op_open, io_reason::no_free_slot));
      return false;
    }
    slot_ = table.free_slot;
    table.free_slot = slot_of(slot_).next_free;
    slot_of(slot_).next_free = -1;
    return true;
  }

  // Advisory lock of the first page, held by this open file (not by the process, so that
  // closing another descriptor of the file in this process cannot drop it).
  bool lock(bool for_write) {
    struct flock range {};
    range.l_type = for_write ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = file_page_bytes;
    if (::fcntl(fd_, F_OFD_SETLK, &range) == 0) return true;
    const int e = errno;
    fail(e == EAGAIN || e == EACCES ? err::file_locked : err::file_open, os_errno_word(os_op("fcntl"), e));
    return false;
  }

  // Fills a new file with zero pages, so that its space is really allocated.
  bool fill(std::int32_t pages) {
    const std::int64_t bytes = file_page_offset(pages);
    if (file_extend(fd_, 0, bytes) == bytes) return true;
    const int e = errno;
    fail(err::disk_full_on_create, os_errno_word(os_op("write"), e));
    return false;
  }

  void complete(std::int32_t granularity) {
    FileSlot& slot = slot_of(slot_);
    {
      const std::scoped_lock guard(tavik_filetable().lock, transfer_lock(slot_));
      slot.fd = fd_;
      slot.granularity = granularity;
      std::string_view(path_).copy(slot.path.data(), slot.path.size() - 1);
      deferred_of(slot_) = DeferredWrites{};
      auto& left = tavik_filetable().closed_unsynced;
      if (const auto file = left.empty() ? std::nullopt : identity_of(fd_)) {
        if (auto found = left.find(*file); found != left.end()) {
          if (!created_ && deferred_fd_ >= 0 && synced_images_kept()) {
            deferred_of(slot_) = std::move(found->second);
            deferred_of(slot_).failed = 0;  // a sync failure stays with the open file only
          }
          left.erase(found);
        }
      }
      deferred_of(slot_).fd = deferred_fd_;
    }
    request_[fcb::slot] = slot_;
    set_status(request_, 0);
    done_ = true;
  }

  int fd() const { return fd_; }

 private:
  std::int32_t* request_;
  const char* path_;
  int fd_ = -1;
  int deferred_fd_ = -1;
  bool created_ = false;
  std::int32_t slot_ = 0;
  bool done_ = false;
};

bool write_lock_mode(std::int32_t mode) { return mode <= 0; }

void open_device(PendingOpen& pending, std::int32_t mode, std::int32_t pages) {
  const bool creating =
      mode == open_mode::create || mode == open_mode::replace || mode == open_mode::create_unsynced;
  const bool existing = mode == open_mode::read_write || mode == open_mode::read_write_unsynced;
  if (mode == open_mode::temporary) {
    return pending.fail(err::file_open, reason_word(op_open, io_reason::device_no_temporary));
  }
  if (!existing && !creating && mode < open_mode::read_only) {
    return pending.fail(err::file_open, reason_word(op_open, io_reason::bad_mode));
  }
  if (!pending.open(mode >= open_mode::read_only ? O_RDONLY : O_RDWR, false)) return;

  const std::int32_t fd = pending.fd();
  std::int32_t granularity = 0;
  std::int32_t os = -1;
  const std::int64_t size = mdrgps(&fd, &granularity, &os);
  if (size < 0) return pending.fail(err::file_open, os);
  // Pages are transferred whole at page offsets: a block size that does not divide a
  // page would make a transfer spill over into its neighbour.
  if (granularity <= 0 || file_page_bytes % granularity != 0 ||
      (creating && size < file_page_offset(pages))) {
    return pending.fail(err::file_open, reason_word(op_open, io_reason::device_too_small));
  }
  if (pending.take_slot() && pending.lock(write_lock_mode(mode))) pending.complete(granularity);
}

void open_ordinary(PendingOpen& pending, const char* path, std::int32_t mode, std::int32_t pages) {
  const int sync = boost_io() ? 0 : O_DSYNC;
  // A create never follows a symbolic link: it would make or truncate a file elsewhere.
  const int create = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
  int flags = 0;
  switch (mode) {
    case open_mode::read_write:
      flags = O_RDWR | sync;
      break;
    case open_mode::create:
    case open_mode::replace:
      flags = create | sync;
      break;
    case open_mode::temporary:
      flags = create | sync;
      break;
    case open_mode::create_unsynced:
      flags = create;
      break;
    case open_mode::read_write_unsynced:
      flags = O_RDWR;
      break;
    default:
      if (mode < open_mode::read_only) {
        return pending.fail(err::file_open, reason_word(op_open, io_reason::bad_mode));
      }
      flags = O_RDONLY;
      break;
  }

  if (mode == open_mode::replace && ::unlink(path) != 0 && errno != ENOENT) {
    const int e = errno;
    return pending.fail(remove_error(e), os_errno_word(os_op("unlink"), e));
  }
  // A temporary create replaces a plain file of that name by removing its name first, never
  // by truncating it: truncation would also empty every hard link to the same data. What
  // is left there (a link, a directory) makes the exclusive create fail.
  struct stat existing {};
  if (mode == open_mode::temporary && ::lstat(path, &existing) == 0 && S_ISREG(existing.st_mode) &&
      ::unlink(path) != 0 && errno != ENOENT) {
    const int e = errno;
    return pending.fail(remove_error(e), os_errno_word(os_op("unlink"), e));
  }
  const bool creating = open_mode::creates_file(mode);
  if (!pending.open(flags, creating) || !pending.open_deferred(flags)) return;
  if (mode == open_mode::temporary && !pending.unlink_now()) return;
  if (!pending.take_slot() || !pending.lock(write_lock_mode(mode))) return;
  if (creating && !pending.fill(pages)) return;
  pending.complete(0);
}

void open_file(std::int32_t* request, const std::uint8_t* text, std::int32_t offset, std::int32_t length) {
  std::int32_t mode = request[fcb::status];
  const bool resolve = mode < open_mode::as_given_base;
  if (!resolve) mode -= open_mode::as_given_offset;
  const std::int32_t pages = request[fcb::page];
  if (open_mode::creates_file(mode) && pages < 0) {
    return set_status(request, err::file_open, reason_word(op_open, io_reason::bad_page_count));
  }
  const std::optional<std::string_view> name = field_name(text, offset, length);
  if (!name) return set_status(request, err::filename_syntax, reason_word(op_open, io_reason::bad_name));

  std::array<char, file_path_bytes> path{};
  name->copy(path.data(), name->size());
  if (resolve) {
    const std::int32_t databank_list = 1;
    const std::scoped_lock guard(tavik_filetable().lock);  // the search lists are not locked
    if (mdrpth(&databank_list, path.data()) != 0) {
      return set_status(request, err::filename_syntax, reason_word(op_open, io_reason::bad_name));
    }
  }
  // Accepted for older set-ups; synchronous writes are chosen by TAVIK_BOOSTIO alone.
  [[maybe_unused]] const char* altersync = std::getenv("TAVIK_ALTERSYNC");

  struct stat info {};
  if (::stat(path.data(), &info) != 0) {
    const int e = errno;
    if (e == ENOENT && !open_mode::creates_file(mode))
      return set_status(request, err::file_not_found, os_errno_word(os_op("stat"), e));
    info.st_mode = 0;  // missing for a create, or a fault the open reports
  }
  // Only files and character devices hold databanks; a pipe, for one, would block the open.
  if (S_ISDIR(info.st_mode)) {
    return set_status(request, err::file_protection, os_errno_word(os_op("open"), EISDIR));
  }
  if (info.st_mode != 0 && !S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode)) {
    return set_status(request, err::file_open, reason_word(op_open, io_reason::bad_mode));
  }
  PendingOpen pending(request, path.data());
  if (S_ISCHR(info.st_mode)) {
    open_device(pending, mode, pages);
  } else {
    open_ordinary(pending, path.data(), mode, pages);
  }
}

// --- Close ---------------------------------------------------------------------------------

void close_file(std::int32_t* request) {
  constexpr std::uint32_t op = os_op("mdrdsc");
  const std::int32_t s = request[fcb::slot];
  if (!valid_slot_number(s)) return set_status(request, err::file_open, reason_word(op, io_reason::bad_slot));

  FileTable& table = tavik_filetable();
  FileSlot closed;
  DeferredWrites closed_deferred;
  {
    const std::scoped_lock guard(table.lock, transfer_lock(s));
    if (slot_of(s).fd < 0) return set_status(request, err::file_open, reason_word(op, io_reason::bad_slot));
    closed = slot_of(s);
    closed_deferred = std::exchange(deferred_of(s), DeferredWrites{});
    slot_of(s) = FileSlot{};
    slot_of(s).next_free = table.free_slot;
    table.free_slot = s;
  }
  // A clean close leaves no unforced write behind: each was reported complete when it was
  // made, on the promise that the file's next sync takes it, and a close may be the last
  // thing done to the file. A removed file needs none of it.
  const bool removing = request[fcb::status] == close_and_remove;
  std::int32_t unsynced = 0;
  if (!removing && closed_deferred.fd >= 0 && closed_deferred.unforced && !sync_deferred(closed_deferred, op))
    unsynced = closed_deferred.failed;
  if (!removing && (!closed_deferred.synced_images.empty() || !closed_deferred.forced_images.empty())) {
    if (const auto file = identity_of(closed.fd)) {
      const std::scoped_lock guard(table.lock);
      table.closed_unsynced.insert_or_assign(*file, std::move(closed_deferred));
    }
  }

  struct flock range {};
  range.l_type = F_UNLCK;
  range.l_whence = SEEK_SET;
  range.l_len = file_page_bytes;
  ::fcntl(closed.fd, F_OFD_SETLK, &range);
  // Writes never completed are not waited for here: whoever wrote them did not count them
  // as on the disk.
  if (closed_deferred.fd >= 0) ::close(closed_deferred.fd);
  if (::close(closed.fd) != 0) {
    const int e = errno;
    return set_status(request, err::file_open, os_errno_word(os_op("close"), e));
  }
  if (unsynced != 0) return set_status(request, err::file_open, unsynced);
  if (!removing) return set_status(request, 0);
  if (closed.granularity > 0) return set_status(request, 1, reason_word(op, io_reason::not_removable));
  if (::unlink(closed.path.data()) != 0) {
    const int e = errno;
    return set_status(request, 1, os_errno_word(os_op("unlink"), e));
  }
  set_status(request, 0);
}

// --- Transfers -----------------------------------------------------------------------------

// Checks the slot, page and byte count of a request; the slot's fd, or -1 after setting
// the failure. The caller holds the slot's transfer lock.
int checked_fd(std::int32_t* request, std::uint32_t op) {
  const std::int32_t s = request[fcb::slot];
  if (!valid_slot_number(s) || slot_of(s).fd < 0) {
    set_status(request, err::file_open, reason_word(op, io_reason::bad_slot));
    return -1;
  }
  if (request[fcb::page] < 0 || request[fcb::bytes] < 0) {
    set_status(request, err::file_open, reason_word(op, io_reason::bad_page));
    return -1;
  }
  return slot_of(s).fd;
}

// Moves the request's byte count at its page of its slot's file with `move` (a positioned
// read or write through the fault seam, one system call): status 1 when all were moved.
// A write that is `forced` waits for the file's next sync (DeferredWrites) and, when
// `ordered`, first syncs the unforced writes made before it; one that is not forced
// leaves the file's syncs as they are.
template <typename Move>
void transfer(std::int32_t* request, std::uint32_t op, bool write, Move move, bool forced = true,
              bool ordered = true) {
  const std::int32_t s = request[fcb::slot];
  if (!valid_slot_number(s)) return set_status(request, err::file_open, reason_word(op, io_reason::bad_slot));
  const std::scoped_lock guard(transfer_lock(s));
  int fd = checked_fd(request, op);
  if (fd < 0) return;
  DeferredWrites& deferred = deferred_of(s);
  if (write && deferred.fd >= 0) fd = deferred.fd;
  if (write && forced && !(ordered ? settle_unforced(deferred) : deferred.fd < 0 || deferred.failed == 0))
    return set_status(request, err::file_open, deferred.failed);
  if (write && deferred.fd >= 0 && synced_images_kept())
    keep_images_under(deferred, fd, request[fcb::page], static_cast<std::size_t>(request[fcb::bytes]),
                      forced);

  // A device transfers whole blocks: a count that is not a multiple would have to be
  // rounded up past the end of the caller's buffer.
  const auto count = static_cast<std::size_t>(request[fcb::bytes]);
  const std::int32_t granularity = slot_of(s).granularity;
  if (granularity > 0 && count % static_cast<std::size_t>(granularity) != 0) {
    return set_status(request, err::file_open, reason_word(op, io_reason::bad_page));
  }
  const ssize_t done = move(fd, count, file_page_offset(request[fcb::page]));
  if (done < 0) {
    const int e = errno;
    return set_status(request, err::file_open, os_errno_word(write ? os_op("write") : os_op("read"), e));
  }
  if (write && deferred.fd >= 0) {  // also the part of a short write
    if (forced) {
      deferred.pending = true;
    } else {
      deferred.unforced = true;
    }
  }
  if (static_cast<std::size_t>(done) != count) {
    return set_status(request, err::file_open,
                      reason_word(op, write ? io_reason::short_write : io_reason::short_read));
  }
  set_status(request, 1);
}

// Completes a transfer (mdrdsa): a write to a file with synchronous writes is on the disk
// when this returns 0. A sync that fails leaves it unknown which of the file's pending
// writes arrived, and a later sync may succeed without bringing them back, so the failure
// stays with the open file: every later completion fails with it until the file is closed.
void complete_transfer(std::int32_t* request) {
  if (request[fcb::status] <= 0) return;
  const std::int32_t s = request[fcb::slot];
  if (!valid_slot_number(s)) return set_status(request, 0, 1);
  const std::scoped_lock guard(transfer_lock(s));
  DeferredWrites& deferred = deferred_of(s);
  if (deferred.fd >= 0 && deferred.pending) sync_deferred(deferred, os_op("mdrdsa"));
  if (deferred.fd >= 0 && deferred.failed != 0) return set_status(request, err::file_open, deferred.failed);
  set_status(request, 0, 1);
}

// --- Size ----------------------------------------------------------------------------------

void extend_file(std::int32_t* request) {
  constexpr std::uint32_t op = os_op("mdrdsx");
  const std::int32_t s = request[fcb::slot];
  if (!valid_slot_number(s)) return set_status(request, err::file_open, reason_word(op, io_reason::bad_slot));
  const std::scoped_lock guard(transfer_lock(s));
  std::int32_t fd = checked_fd(request, op);
  if (fd < 0) return;
  const std::int64_t offset = file_page_offset(request[fcb::page]);
  const std::int64_t wanted = request[fcb::bytes];

  if (slot_of(s).granularity > 0) {  // a device has all its space already
    std::int32_t block = 0;
    std::int32_t os = -1;
    const std::int64_t size = mdrgps(&fd, &block, &os);
    if (size < 0) return set_status(request, err::file_open, os);
    if (size - offset < wanted) return set_status(request, err::disk_full_on_create, -1);
    const std::int64_t pages = size / file_page_bytes - request[fcb::page];
    if (pages <= 0) return set_status(request, err::file_open, reason_word(op, io_reason::bad_page));
    return set_status(request, static_cast<std::int32_t>(
                                   std::min<std::int64_t>(pages, std::numeric_limits<std::int32_t>::max())));
  }

  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int e = errno;
    return set_status(request, err::file_open, os_errno_word(os_op("fstat"), e));
  }
  // The extension starts at or before the end: a later start would leave a hole of pages
  // that were never written.
  if (offset > info.st_size) return set_status(request, err::file_open, reason_word(op, io_reason::bad_page));

  const std::int64_t step =
      std::max<std::int64_t>(extend_pages(), (wanted + file_page_bytes - 1) / file_page_bytes);
  const std::int64_t written = file_extend(fd, offset, step * file_page_bytes);
  const std::int64_t pages = written / file_page_bytes;
  if (written == step * file_page_bytes) return set_status(request, static_cast<std::int32_t>(pages));
  const std::int32_t os = os_errno_word(os_op("write"), errno);
  if (pages == 0 || written < wanted) return set_status(request, err::disk_full_on_create, os);
  set_status(request, static_cast<std::int32_t>(pages), os);
}

void truncate_file(std::int32_t* request) {
  constexpr std::uint32_t op = os_op("mdrdst");
  const std::int32_t s = request[fcb::slot];
  if (!valid_slot_number(s)) return set_status(request, err::file_open, reason_word(op, io_reason::bad_slot));
  const std::scoped_lock guard(transfer_lock(s));
  const int fd = checked_fd(request, op);
  if (fd < 0) return;
  if (slot_of(s).granularity > 0) return set_status(request, 1);
  if (::ftruncate(fd, file_page_offset(request[fcb::page])) != 0) {
    const int e = errno;
    return set_status(request, err::file_open, os_errno_word(os_op("ftruncate"), e));
  }
  for (auto* images : {&deferred_of(s).synced_images, &deferred_of(s).forced_images})
    images->erase(images->lower_bound(request[fcb::page]), images->end());
  set_status(request, 0);
}

}  // namespace

// No sync: complete at return, as after mdrdsa. A file whose sync has failed refuses it as
// it refuses every completion.
void write_unforced(std::int32_t* request, const std::uint8_t* buffer) {
  transfer(
      request, os_op("mdrdsw"), true,
      [buffer](int fd, std::size_t n, std::int64_t offset) {
        return file_write(fd, {buffer, n}, offset);
      },
      false);
  if (request[fcb::status] <= 0) return;
  const std::int32_t s = request[fcb::slot];
  const std::scoped_lock guard(transfer_lock(s));
  const DeferredWrites& deferred = deferred_of(s);
  if (deferred.fd >= 0 && deferred.failed != 0) return set_status(request, err::file_open, deferred.failed);
  set_status(request, 0, 1);
}

void write_unordered(std::int32_t* request, const std::uint8_t* buffer) {
  transfer(
      request, os_op("mdrdsw"), true,
      [buffer](int fd, std::size_t n, std::int64_t offset) {
        return file_write(fd, {buffer, n}, offset);
      },
      true, false);
}

std::int32_t sync_unforced_writes(std::int32_t slot) {
  if (!valid_slot_number(slot)) return 0;
  const std::scoped_lock guard(transfer_lock(slot));
  DeferredWrites& deferred = deferred_of(slot);
  return settle_unforced(deferred) ? 0 : deferred.failed;
}

std::int32_t drop_unsynced_writes(std::int32_t slot, std::uint32_t keep_seed) {
  if (!valid_slot_number(slot)) return 0;
  const std::scoped_lock guard(transfer_lock(slot));
  DeferredWrites& deferred = deferred_of(slot);
  const int fd = slot_of(slot).fd;
  // Under a seed each page's fate is its own: the disk wrote it or it did not, whatever
  // it did with the file's other pages.
  const auto lost = [keep_seed, slot](std::int32_t page) {
    if (keep_seed == 0) return true;
    std::uint64_t z =
        (std::uint64_t{keep_seed} << 32 | static_cast<std::uint32_t>(slot)) * 0x9E3779B97F4A7C15u +
        static_cast<std::uint32_t>(page);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return ((z ^ (z >> 31)) & 1u) == 0;
  };
  // The oldest image of a page is what the last sync left: a page that a forced write
  // changed before an unforced one has it among the forced images.
  std::map<std::int32_t, const std::vector<std::uint8_t>*> oldest;
  for (const auto& [page, image] : deferred.synced_images) oldest.emplace(page, &image);
  if (keep_seed != 0) {
    for (const auto& [page, image] : deferred.forced_images) oldest.insert_or_assign(page, &image);
  }
  std::int32_t restored = 0;
  // Straight to the file, past the fault seam: this is no transfer of the engine's.
  for (const auto& [page, image] : oldest) {
    if (fd >= 0 && lost(page) &&
        ::pwrite(fd, image->data(), image->size(), file_page_offset(page)) ==
            static_cast<ssize_t>(image->size()))
      ++restored;
  }
  deferred.synced_images.clear();
  deferred.forced_images.clear();
  deferred.unforced = false;
  return restored;
}

std::string file_slot_path(std::int32_t slot) {
  if (!valid_slot_number(slot)) return {};
  const std::scoped_lock guard(transfer_lock(slot));
  // A copy: the slot may be closed and reused as soon as the lock is released.
  return slot_of(slot).fd < 0 ? std::string{} : std::string(slot_of(slot).path.data());
}

FileSlotUse file_slot_use(std::int32_t slot, bool for_writes) {
  if (!valid_slot_number(slot)) return {};
  const std::scoped_lock guard(transfer_lock(slot));
  // Its writes sync their own range only: what went unforced before goes to the disk
  // first, and a file whose sync has failed refuses them as it refuses every forced write.
  if (DeferredWrites& deferred = deferred_of(slot); for_writes && !settle_unforced(deferred))
    return {-1, 0, deferred.failed};
  return {slot_of(slot).fd, slot_of(slot).granularity};
}

std::int64_t file_page_count(std::int32_t slot) {
  if (!valid_slot_number(slot)) return -1;
  const std::scoped_lock guard(transfer_lock(slot));
  std::int32_t fd = slot_of(slot).fd;
  if (fd < 0) return -1;
  std::int64_t size = -1;
  if (slot_of(slot).granularity > 0) {
    std::int32_t block = 0;
    std::int32_t os = -1;
    size = mdrgps(&fd, &block, &os);
  } else if (struct stat info{}; ::fstat(fd, &info) == 0) {
    size = info.st_size;
  }
  return size < 0 ? -1 : size / file_page_bytes;
}

}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API void mdrdso(std::int32_t* request, const std::uint8_t* name, const std::int32_t* offset,
                      const std::int32_t* length) {
  open_file(request, name, *offset, *length);
}

TAVIK_API void mdrdsc(std::int32_t* request) { close_file(request); }

TAVIK_API void mdrdsr(std::int32_t* request, std::uint8_t* buffer) {
  transfer(request, tavik::os_op("mdrdsr"), false, [buffer](int fd, std::size_t n, std::int64_t offset) {
    return tavik::file_read(fd, {buffer, n}, offset);
  });
}

TAVIK_API void mdrdsw(std::int32_t* request, const std::uint8_t* buffer) {
  transfer(request, tavik::os_op("mdrdsw"), true, [buffer](int fd, std::size_t n, std::int64_t offset) {
    return tavik::file_write(fd, {buffer, n}, offset);
  });
}

TAVIK_API void mdrdsa(std::int32_t* request) { complete_transfer(request); }

TAVIK_API void mdrdsx(std::int32_t* request) { extend_file(request); }

TAVIK_API void mdrdst(std::int32_t* request) { truncate_file(request); }
