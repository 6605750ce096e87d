// Buffer pools and page access (see buffer_pool.h): get, put, write, discard, flush,
// ordering marks and the small pool queries.
//
// One source serves both builds. In the multi-user build (the area's build word) the
// partition semaphore guards the hash chains and the ring, a change hold takes the BCB's
// X-, W- and R-semaphores, a read hold takes one count off the R-semaphore while passing
// the W-semaphore, and users, dependent counts and counters change by atomic add. The
// pools are laid out with one partition, so the first partition record serves every
// page of its pool.
//
// A BCB's USERS and DEPENDENT_COUNT change by atomic add also without the partition
// semaphore (a release lowers USERS, a mark on another page raises DEPENDENT_COUNT), so
// every path the multi-user build runs reads and stores them atomically, under the
// semaphore too (count_of). Only the single-user build's own steps, with one thread,
// touch them plainly. A BCB's write dependency is read for pages not held as well, and is
// always loaded and stored atomically (dependency_of).
#include "kernel/dkpags/buffer_pool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "kernel/dirctio/dirctio.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkpags/page_alloc.h"
#include "kernel/dkpags/pool_internal.h"
#include "kernel/dkpags/write_dependents.h"
#include "runtime/platform/enqdeq.h"

namespace tavik::kernel {

using namespace pool_detail;

namespace {

// --- Records --------------------------------------------------------------------------------

std::int32_t partition_of(std::int32_t pool_desc) { return field(pool_desc, pool::first_partition); }

// The pool descriptor that holds a BCB: the first whose highest BCB is not below it.
std::int32_t pool_of_bcb(std::int32_t b) {
  for (std::int32_t p = kw(area::first_pool); p != 0; p = field(p, pool::next)) {
    if (field(p, pool::highest_frame) >= b) return p;
  }
  return 0;
}

// The BCB of the page held in `buffer`: word 0 of the page.
std::int32_t bcb_of(std::int32_t buffer) { return kw(buffer); }

// The bucket of a page: ((page id / blocks per page) + databank) mod hash size. Page ids
// and entry indexes are not negative, so the sum fits 32 unsigned bits and the division
// by the blocks per page (1, 8 or 32) is a shift: one 32-bit remainder per lookup.
std::int32_t bucket_of(std::int32_t pool_desc, std::int32_t databank, std::int32_t page) {
  const auto size = static_cast<std::uint32_t>(field(pool_desc, pool::hash_size));
  const auto units = static_cast<std::uint32_t>(field(pool_desc, pool::page_units));
  std::uint32_t r = 0;
  if (page >= 0 && databank >= 0) {
    r = ((static_cast<std::uint32_t>(page) >> std::countr_zero(units)) +
         static_cast<std::uint32_t>(databank)) %
        size;
  } else {
    const std::int64_t m = (std::int64_t{page} / units + databank) % size;
    r = static_cast<std::uint32_t>(m < 0 ? m + size : m);
  }
  return field(pool_desc, pool::hash_table) + static_cast<std::int32_t>(r);
}

// USERS or DEPENDENT_COUNT of BCB b (see the notes above).
std::int32_t count_of(std::int32_t b, std::int32_t word) {
  return std::atomic_ref<std::int32_t>(field(b, word)).load(std::memory_order_acquire);
}

bool is_free_for_replacement(std::int32_t b) {
  return count_of(b, bcb::users) == 0 && count_of(b, bcb::dependent_count) == 0;
}

// BCB b's write dependency (word 13): the BCB of the page that waits for b's, 0 for none.
// It is set and dropped by b's holder or by the completion of b's write, neither of which
// takes the partition semaphore, and read by the flush of the page it names, which does not
// hold b (flush_dependents_of). So it is stored with release and loaded with acquire: a
// flush that finds the word no longer naming its page also finds the write that dropped it
// complete, and the counts that fell before it (drop_dependency). A word read stale the
// other way (still naming the page) costs that flush only a hold of a page it then finds
// written; and a word comes to name a page only by a mark made while that page is held,
// so never during the page's own flush. On x86-64 both are plain moves.
std::int32_t dependency_of(std::int32_t b) {
  return std::atomic_ref<std::int32_t>(field(b, bcb::write_dependency)).load(std::memory_order_acquire);
}
void store_dependency(std::int32_t b, std::int32_t named) {
  std::atomic_ref<std::int32_t>(field(b, bcb::write_dependency)).store(named, std::memory_order_release);
}

// A page whose last write failed: still changed, and its buffer holds the only copy.
bool write_failed(std::int32_t b) { return field(b, bcb::io_status) < 0 && field(b, bcb::databank) != 0; }

// --- Errors ---------------------------------------------------------------------------------

// Reports a code under `function` with the report record naming the databank and the
// BCB's OS error word.
void report_page(std::int32_t function, std::int32_t code, std::int32_t kind, std::int32_t page,
                 std::int32_t databank, std::int32_t os_error) {
  std::array<std::int32_t, report::words> record{};
  record[report::entry] = databank;
  record[report::os_error] = os_error;
  dkerp0_c(function, code, kind, &page, record.data());
}

[[noreturn]] void internal_error(std::int32_t function, std::int32_t code, std::int32_t value) {
  dkerr0_c(function, code, report_internal, &value, csp_word(csp::no_databank));
  std::abort();  // the reporter has stopped the process already
}

// Fills the block's result words.
void set_result(std::int32_t* block, std::int32_t code, std::int32_t os_error) {
  block[request::code] = code;
  block[request::os_error] = os_error;
}

// --- Locks of the multi-user build ----------------------------------------------------------

// Holds the pool's partition semaphore in the multi-user build; nothing otherwise.
class PartitionLock {
 public:
  explicit PartitionLock(std::int32_t pool_desc) {
    if (multi_user()) {
      semaphore_ = &kw(partition_of(pool_desc) + partition_mu::semaphore);
      mdrenq(semaphore_);
    }
  }
  ~PartitionLock() { unlock(); }
  PartitionLock(const PartitionLock&) = delete;
  PartitionLock& operator=(const PartitionLock&) = delete;
  void unlock() {
    if (semaphore_ != nullptr) mdrdeq(std::exchange(semaphore_, nullptr));
  }

 private:
  std::int32_t* semaphore_ = nullptr;
};

std::int32_t* semaphore(std::int32_t b, std::int32_t word) { return &kw(b + word); }

void take_change_hold(std::int32_t b) {
  if (!multi_user()) return;
  mdrenq(semaphore(b, bcb_mu::x_semaphore));
  mdrenq(semaphore(b, bcb_mu::w_semaphore));
  mdrenq(semaphore(b, bcb_mu::r_semaphore));  // waits until no reader is left
}

// The change hold only when nobody has the page now: false, with nothing taken, while a
// change holder or a reader has it.
bool try_change_hold(std::int32_t b) {
  if (!multi_user()) return true;
  if (!try_enq(semaphore(b, bcb_mu::x_semaphore))) return false;
  if (try_enq(semaphore(b, bcb_mu::w_semaphore))) {
    if (try_enq(semaphore(b, bcb_mu::r_semaphore))) return true;
    mdrdeq(semaphore(b, bcb_mu::w_semaphore));
  }
  mdrdeq(semaphore(b, bcb_mu::x_semaphore));
  return false;
}

void release_change_hold(std::int32_t b) {
  if (!multi_user()) return;
  mdrdeq(semaphore(b, bcb_mu::r_semaphore));
  mdrdeq(semaphore(b, bcb_mu::w_semaphore));
  mdrdeq(semaphore(b, bcb_mu::x_semaphore));
}

void take_read_hold(std::int32_t b) {
  if (!multi_user()) return;
  mdrenq(semaphore(b, bcb_mu::w_semaphore));  // waits while a change holder has the page
  std::atomic_ref<std::int32_t>(*semaphore(b, bcb_mu::r_semaphore)).fetch_sub(1);
  mdrdeq(semaphore(b, bcb_mu::w_semaphore));
}

void release_read_hold(std::int32_t b) {
  if (multi_user()) mdrdeq(semaphore(b, bcb_mu::r_semaphore));
}

// Turns the change hold of a page just read into a read hold.
void downgrade_hold(std::int32_t b) {
  if (!multi_user()) return;
  mdrdeq(semaphore(b, bcb_mu::r_semaphore));
  std::atomic_ref<std::int32_t>(*semaphore(b, bcb_mu::r_semaphore)).fetch_sub(1);
  mdrdeq(semaphore(b, bcb_mu::w_semaphore));
  mdrdeq(semaphore(b, bcb_mu::x_semaphore));
}

// The holder is done with the page before it lets go, so USERS falls before the
// semaphores open: a waiter that gets the page, and anything that follows from it (a
// close forgetting the databank's pages), never sees a count that a release still owes.
// A victim search that meets the page meanwhile takes the change hold and so waits for
// the release to end.
void release_hold(std::int32_t b, bool read_hold) {
  if (!multi_user()) {  // no semaphores and no other thread: one store
    --field(b, bcb::users);
    return;
  }
  add(field(b, bcb::users), -1);
  if (read_hold) {
    release_read_hold(b);
  } else {
    release_change_hold(b);
  }
}

// One more user on a page. In the single-user build holds are exclusive.
void pin(std::int32_t b) {
  if (!multi_user() && field(b, bcb::users) != 0) {
    internal_error(fn::dkget0, err::internal_inconsistency, field(b, bcb::io_page_id));
  }
  add(field(b, bcb::users), 1);
}

// Takes one asynchronous I/O of the budget (kernel word 149) when one is left.
bool take_async_io() {
  std::atomic_ref<std::int32_t> left(kw(area::async_io_left));
  for (std::int32_t n = left.load(); n > 0;) {
    if (left.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

// --- Ring and hash --------------------------------------------------------------------------

void ring_unlink(std::int32_t b) {
  const std::int32_t next = field(b, bcb::ring_next);
  const std::int32_t prev = field(b, bcb::ring_prev);
  field(prev, bcb::ring_next) = next;
  field(next, bcb::ring_prev) = prev;
}

void ring_insert_after(std::int32_t at, std::int32_t b) {
  const std::int32_t next = field(at, bcb::ring_next);
  field(b, bcb::ring_next) = next;
  field(b, bcb::ring_prev) = at;
  field(at, bcb::ring_next) = b;
  field(next, bcb::ring_prev) = b;
}

// Moves b to the most recently used end: right after the victim head. Inlined: every hit
// takes this path.
[[gnu::always_inline]] inline void make_recent(std::int32_t part, std::int32_t b) {
  const std::int32_t head = field(part, partition::victim_head);
  if (b == head || field(head, bcb::ring_next) == b) return;
  ring_unlink(b);
  ring_insert_after(head, b);
}

// Moves b to just before the victim head: replaced next after it.
void make_next_victim(std::int32_t part, std::int32_t b) {
  const std::int32_t head = field(part, partition::victim_head);
  if (b == head) return;
  ring_unlink(b);
  ring_insert_after(field(head, bcb::ring_prev), b);
}

std::int32_t hash_find(std::int32_t bucket, std::int32_t databank, std::int32_t page) {
  for (std::int32_t b = kw(bucket); b != 0; b = field(b, bcb::hash_link)) {
    if (field(b, bcb::io_page_id) == page && field(b, bcb::databank) == databank) return b;
  }
  return 0;
}

void hash_unlink(std::int32_t bucket, std::int32_t b) {
  std::int32_t* link = &kw(bucket);
  while (*link != b) {
    if (*link == 0) internal_error(fn::dkget0, err::internal_inconsistency, b);
    link = &field(*link, bcb::hash_link);
  }
  *link = field(b, bcb::hash_link);
  field(b, bcb::hash_link) = 0;
}

void hash_insert(std::int32_t bucket, std::int32_t b) {
  field(b, bcb::hash_link) = kw(bucket);
  kw(bucket) = b;
}

// Gives b a new identity and moves it to the bucket of that identity.
void rehash(std::int32_t pool_desc, std::int32_t b, std::int32_t databank, std::int32_t page) {
  const std::int32_t old_bucket = bucket_of(pool_desc, field(b, bcb::databank), field(b, bcb::io_page_id));
  const std::int32_t new_bucket = bucket_of(pool_desc, databank, page);
  if (old_bucket != new_bucket) hash_unlink(old_bucket, b);
  field(b, bcb::databank) = databank;
  field(b, bcb::io_page_id) = page;
  if (old_bucket != new_bucket) hash_insert(new_bucket, b);
}

// Forgets the page of b: it keeps its buffer but names no page (databank 0 never
// matches a request).
void forget_identity(std::int32_t pool_desc, std::int32_t b) {
  rehash(pool_desc, b, 0, field(partition_of(pool_desc), partition::free_pid));
  field(b, bcb::io_status) = page_status::clean;
  field(b, bcb::io_channel) = 0;
  field(b, bcb::dependent_errors) = 0;
}

// --- Transfers ------------------------------------------------------------------------------

std::int32_t* io_block(std::int32_t b) { return &field(b, bcb::io_status); }

std::uint8_t* buffer_bytes(std::int32_t b) {
  return reinterpret_cast<std::uint8_t*>(&kw(field(b, bcb::buffer)));
}

// A page that must follow b counts b as an error while b's last write failed (not while
// b was only refused for its own dependents): the dependent errors of a page are the
// number of its dependents whose write has failed and not yet been made good.
bool failure_counted(std::int32_t b) {
  const std::int32_t status = field(b, bcb::io_status);
  return dependency_of(b) != 0 && status < 0 && status != err::dependent_io;
}

// Drops the write dependency of b: the page it names may now be written, and a failure of
// b counted against it is taken back. The named page's counts fall before b's word clears:
// that page's holder writes the pages that name it (flush mode 5 passes over a page whose
// word no longer does) and then reads its count to learn whether one is left unwritten,
// while in the multi-user build b's own holder may be completing b's write. A count that
// fell only after the word cleared would still show b, written, as unwritten (a move
// refused with -31 for nothing). So a count never shows more pages than the words naming
// the page, and a word still naming it after the count fell is that of a page written (or
// let off the wait).
void drop_dependency(std::int32_t b) {
  const std::int32_t other = dependency_of(b);
  if (other == 0) return;
  if (failure_counted(b)) add(field(other, bcb::dependent_errors), -1);
  add(field(other, bcb::dependent_count), -1);
  store_dependency(b, 0);
  unindex_dependency(b, other);
}

// The page of BCB `other` waits for b's: it is not written before b's page is on disk.
void set_dependency(std::int32_t b, std::int32_t other) {
  store_dependency(b, other);
  index_dependency(b, other);
  add(field(other, bcb::dependent_count), 1);
}

// A write of b that failed (its status already negative). The dependency stays, so the
// page it names still waits for b; the failure counts against that page until b is
// written or discarded.
void count_failure(std::int32_t b) {
  const std::int32_t other = dependency_of(b);
  if (other != 0) add(field(other, bcb::dependent_errors), 1);
}

// Sets b's I/O status for a new write attempt, taking back a failure counted before.
void set_write_status(std::int32_t b, std::int32_t status) {
  if (failure_counted(b)) add(field(dependency_of(b), bcb::dependent_errors), -1);
  field(b, bcb::io_status) = status;
}

// Appends a release list to the databank's pending release list.
void append_pending(std::int32_t databank, std::int32_t list) {
  if (list == 0) return;
  if (!is_databank_entry(databank)) {
    dkrpn0_c(0, list);  // no databank to free in: the records only go back
    return;
  }
  std::int32_t* semaphore = multi_user() ? &field(databank, dbce_words().semaphore) : nullptr;
  if (semaphore != nullptr) mdrenq(semaphore);
  std::int32_t* link = &field(databank, dbce::pending_release);
  while (*link != 0) link = &field(*link, release_record::link);
  *link = list;
  if (semaphore != nullptr) mdrdeq(semaphore);
}

// The bookkeeping of a write that reached the disk. The deferred release list is freed
// at once when the caller may allocate (free_now), else handed to the databank.
void complete_write(std::int32_t b, bool free_now) {
  drop_dependency(b);
  const std::int32_t list = take_release_list(b);
  const std::int32_t databank = field(b, bcb::databank);
  if (free_now) {
    dkrpn0_c(databank, list);
  } else {
    append_pending(databank, list);
  }
  add(kw(area::pages_written), 1);
  count_databank(databank, dbce::count_write);
}

// Whether b's write may complete without waiting for the disk: never for a page with a
// deferred release list (its completion hands the list to the allocator, which must not
// hand those pages out again before the page that let them go is on the disk) or with
// write dependents still unwritten or failed.
bool may_write_unforced(std::int32_t b) {
  return field(b, bcb::release_list) == 0 && count_of(b, bcb::dependent_count) == 0 &&
         field(b, bcb::dependent_errors) == 0;
}

// Writes b's page and waits for the transfer: the final status (0 written, negative
// failed). A page with dependents still unwritten is not written (-31): this path does
// not write them first, and the page must not reach the disk before them. The failed
// page stays changed: its status stays negative until a later write succeeds. A scratch
// page written only to make room (`making_room`) does not wait for the disk: it gets there
// with the next completion that syncs this file.
std::int32_t write_now(std::int32_t b, bool free_now, bool making_room = false) {
  if (field(b, bcb::dependent_errors) > 0 || count_of(b, bcb::dependent_count) > 0) {
    set_write_status(b, err::dependent_io);
    field(b, bcb::io_os_error) = -1;
    return err::dependent_io;
  }
  set_write_status(b, page_status::in_transfer);
  if (making_room && field(b, bcb::group_state) == group_state::scratch && may_write_unforced(b)) {
    write_unforced(io_block(b), buffer_bytes(b));
  } else {
    mdrdsw(io_block(b), buffer_bytes(b));
  }
  if (field(b, bcb::io_status) > 0) mdrdsa(io_block(b));
  if (field(b, bcb::io_status) < 0) {
    count_failure(b);
    return field(b, bcb::io_status);
  }
  complete_write(b, free_now);
  return 0;
}

// Completes b's outstanding asynchronous transfer (group state 1 or 2).
void finish_outstanding(std::int32_t pool_desc, std::int32_t b) {
  const std::int32_t state = field(b, bcb::group_state);
  if (state <= 0) return;
  mdrdsa(io_block(b));
  add(kw(area::async_io_left), 1);
  field(b, bcb::group_state) = group_state::none;
  if (state == group_state::prefetch_outstanding) {
    add(field(pool_desc, pool::prefetch_used), 1);
    kw(field(b, bcb::buffer)) = b;
    if (field(b, bcb::io_status) < 0) forget_identity(pool_desc, b);
    return;
  }
  if (field(b, bcb::io_status) < 0) {
    count_failure(b);
  } else {
    complete_write(b, false);
  }
}

// --- Replacement ----------------------------------------------------------------------------

// Why a victim scan found nothing.
struct ScanResult {
  std::int32_t bcb = 0;
  std::int32_t failed_page = 0;  // a changed page whose write failed again (0: none)
  std::int32_t failed_databank = 0;
  std::int32_t failed_os_error = -1;
};

// From `from` along the ring's previous links, at most once round, the first BCB free
// for replacement (other than `exclude`) whose page is clean or could be written now:
// changed pages are written behind, pages whose write failed are written again. A page
// that still cannot be written keeps its buffer and the scan goes on.
ScanResult find_replaceable(std::int32_t pool_desc, std::int32_t from, std::int32_t exclude) {
  ScanResult result;
  std::int32_t b = from;
  const std::int32_t ring_size = field(pool_desc, pool::configured_pages);
  for (std::int32_t seen = 0; seen <= ring_size; ++seen, b = field(b, bcb::ring_prev)) {
    if (b == exclude) {
      if (seen > 0) break;  // round once
      continue;
    }
    if (seen > 0 && b == from) break;
    if (!is_free_for_replacement(b)) continue;
    const std::int32_t status = field(b, bcb::io_status);
    if ((status > 0 && field(b, bcb::group_state) <= 0) || write_failed(b)) {
      const bool failed_before = status < 0;
      add(field(pool_desc, pool::pages_swapped_out), 1);
      count_databank(field(b, bcb::databank), dbce::count_swap);
      if (write_now(b, false, true) < 0) {
        report_page(fn::dkget0, err::io_error, failed_before ? report_repeated : report_error,
                    field(b, bcb::io_page_id), field(b, bcb::databank), field(b, bcb::io_os_error));
        result.failed_page = field(b, bcb::io_page_id);
        result.failed_databank = field(b, bcb::databank);
        result.failed_os_error = field(b, bcb::io_os_error);
        continue;
      }
    }
    result.bcb = b;
    return result;
  }
  return result;
}

// Logs the exhausted pool once per kernel area; later gets only return the code.
void report_exhausted(std::int32_t page_bytes) {
  static std::atomic<std::int32_t*> logged_for{nullptr};
  std::int32_t* area_now = dkshr1;
  const bool first = logged_for.exchange(area_now) != area_now;
  dkerr0_c(fn::dkget0, err::pool_exhausted, first ? report_error : report_caller_only, &page_bytes,
           csp_word(csp::no_databank));
}

// A get that found no buffer to take: the I/O error of a page that could not be written
// out of the way, or the exhausted pool.
std::int32_t fail_no_buffer(std::int32_t* block, std::int32_t pool_desc, const ScanResult& scan) {
  if (scan.failed_page != 0 || scan.failed_databank != 0) {
    set_result(block, err::io_error, scan.failed_os_error);
    return err::io_error;
  }
  report_exhausted(field(pool_desc, pool::page_bytes));
  set_result(block, err::pool_exhausted, -1);
  return err::pool_exhausted;
}

// Cleans the victim before it takes a new page: its transfer is complete, its release
// list goes to its old databank and its write dependency is dropped.
void clean_victim(std::int32_t pool_desc, std::int32_t v) {
  finish_outstanding(pool_desc, v);
  append_pending(field(v, bcb::databank), take_release_list(v));
  drop_dependency(v);
  if (field(v, bcb::group_state) < 0) field(v, bcb::group_state) = group_state::none;
}

bool is_read_mode(std::int32_t mode) { return mode == get_mode::read || mode == get_mode::read_if_held; }

std::int32_t flush_dependents(std::int32_t b);

// A found page, pinned: takes the hold and completes what is outstanding. 0 when the page
// changed identity while the hold was awaited (the get starts again). With `no_wait` (a
// change hold only) a page that another thread has, or that must wait for its dependents
// to be written, is let go at once: hold_busy.
constexpr std::int32_t retry_get = 0;
constexpr std::int32_t hold_busy = std::numeric_limits<std::int32_t>::min();

std::int32_t hold_found(std::int32_t* block, std::int32_t mode, std::int32_t pool_desc, std::int32_t b,
                        bool no_wait) {
  const bool read_hold = is_read_mode(mode);
  if (read_hold) {
    take_read_hold(b);
  } else if (!no_wait) {
    take_change_hold(b);
  } else if (!try_change_hold(b)) {
    add(field(b, bcb::users), -1);
    return hold_busy;
  }
  if (field(b, bcb::databank) != block[request::databank] ||
      field(b, bcb::io_page_id) != block[request::page_id]) {
    release_hold(b, read_hold);
    return retry_get;
  }
  const std::int32_t state = field(b, bcb::group_state);
  if (state == group_state::prefetch_outstanding || (!read_hold && state > 0)) {
    // A read hold in the multi-user build shares the page: the prefetch is completed
    // under the partition semaphore so that only one reader does it.
    PartitionLock lock(pool_desc);
    finish_outstanding(pool_desc, b);
    append_pending(field(b, bcb::databank), take_release_list(b));
    if (field(b, bcb::databank) != block[request::databank]) {  // the prefetch failed
      lock.unlock();
      release_hold(b, read_hold);
      return retry_get;
    }
  }
  // Written again before more use, after the pages that must precede it; readers of the
  // multi-user build share the I/O block, so there only the change holder writes.
  if (write_failed(b) && (!read_hold || !multi_user())) {
    if (count_of(b, bcb::dependent_count) > 0) {
      if (no_wait) {
        release_hold(b, false);
        return hold_busy;
      }
      flush_dependents(b);
    }
    write_now(b, false);
  }
  if (field(b, bcb::io_status) < 0) {
    release_hold(b, read_hold);
    set_result(block, err::io_error, field(b, bcb::io_os_error));
    report_page(fn::dkget0, err::io_error, report_caller_only, block[request::page_id],
                block[request::databank], field(b, bcb::io_os_error));
    return err::io_error;
  }
  if (mode >= get_mode::read) block[request::change_count] = field(b, bcb::change_count);
  return field(b, bcb::buffer);
}

}  // namespace

namespace pool_detail {

bool page_buffered(std::int32_t databank, std::int32_t page, std::int32_t bytes) {
  const std::int32_t pool_desc = pool_of_size(bytes);
  if (pool_desc == 0) return false;
  PartitionLock lock(pool_desc);
  return hash_find(bucket_of(pool_desc, databank, page), databank, page) != 0;
}

}  // namespace pool_detail

std::int32_t pool_of_size(std::int32_t bytes) {
  for (std::int32_t p = kw(area::first_pool); p != 0; p = field(p, pool::next)) {
    if (field(p, pool::page_bytes) == bytes) return p;
  }
  return 0;
}

void mark_scratch(std::int32_t buffer) {
  const std::int32_t b = bcb_of(buffer);
  std::int32_t& state = field(b, bcb::group_state);
  if (state == group_state::none && may_write_unforced(b)) state = group_state::scratch;
}

}  // namespace tavik::kernel

using namespace tavik::kernel;
using namespace tavik::kernel::pool_detail;

namespace tavik::kernel {
namespace {

// The hit of the single-user build: a page already buffered that is not the victim head,
// not held, with nothing outstanding and no failed write. The general get does the same
// for such a page (request counted, page made the most recent, pinned); this path leaves
// out the locks the build does not take and the spills of the general path's frame. 0
// when the page needs the general path.
std::int32_t single_user_hit(std::int32_t* block, std::int32_t mode, std::int32_t pool_desc) {
  const std::int32_t databank = block[request::databank];
  const std::int32_t page = block[request::page_id];
  const std::int32_t part = partition_of(pool_desc);
  const std::int32_t found = hash_find(bucket_of(pool_desc, databank, page), databank, page);
  if (found == 0 || found == field(part, partition::victim_head) || field(found, bcb::users) != 0 ||
      field(found, bcb::group_state) > 0 || field(found, bcb::io_status) < 0) {
    return 0;
  }
  ++field(pool_desc, pool::page_requests);
  make_recent(part, found);
  field(found, bcb::users) = 1;
  if (mode >= get_mode::read) block[request::change_count] = field(found, bcb::change_count);
  return field(found, bcb::buffer);
}

// Every other get. Kept out of line so that the hit above runs in a small frame.
// `no_wait`: see hold_found.
[[gnu::noinline]] std::int32_t get_page(std::int32_t* block, std::int32_t mode, std::int32_t pool_desc,
                                        bool no_wait = false) {
  const std::int32_t databank = block[request::databank];
  const std::int32_t page = block[request::page_id];
  if (pool_desc == 0) {
    set_result(block, err::block_size_unsupported, -1);
    dkerr0_c(fn::dkget0, err::block_size_unsupported, report_caller_only, &block[request::page_bytes],
             databank);
    return err::block_size_unsupported;
  }
  const std::int32_t part = partition_of(pool_desc);
  for (;;) {
    std::int32_t stamp = 0;
    if (multi_user()) {
      stamp = std::atomic_ref<std::int32_t>(field(pool_desc, pool::page_requests)).fetch_add(1);
    } else {
      stamp = field(pool_desc, pool::page_requests)++;
    }
    if (mode == get_mode::prefetch) add(field(pool_desc, pool::prefetch_requests), 1);

    PartitionLock lock(pool_desc);
    const std::int32_t bucket = bucket_of(pool_desc, databank, page);
    const std::int32_t found = hash_find(bucket, databank, page);
    const std::int32_t head = field(part, partition::victim_head);

    if (found != 0 && found != head) {
      make_recent(part, found);
      if (mode == get_mode::prefetch) return 0;
      pin(found);
      lock.unlock();
      const std::int32_t r = hold_found(block, mode, pool_desc, found, no_wait);
      if (r == retry_get) continue;
      return r;
    }
    if (found == 0 && (mode == get_mode::change_if_held || mode == get_mode::read_if_held)) return 0;

    if (found != 0) {
      // The victim head itself: it stays, and the head moves past it.
      pin(found);
      const ScanResult next = find_replaceable(pool_desc, field(found, bcb::ring_prev), found);
      if (next.bcb != 0) field(part, partition::victim_head) = next.bcb;
      lock.unlock();
      if (mode == get_mode::prefetch) {
        add(field(found, bcb::users), -1);
        return 0;
      }
      const std::int32_t r = hold_found(block, mode, pool_desc, found, no_wait);
      if (r == retry_get) continue;
      return r;
    }

    // A miss: the victim head takes the page, and a second free BCB becomes the head.
    const ScanResult victim = find_replaceable(pool_desc, head, 0);
    if (victim.bcb == 0) return fail_no_buffer(block, pool_desc, victim);
    const std::int32_t v = victim.bcb;
    pin(v);
    const ScanResult next = find_replaceable(pool_desc, field(v, bcb::ring_prev), v);
    if (next.bcb == 0) {
      add(field(v, bcb::users), -1);
      return fail_no_buffer(block, pool_desc, next);
    }
    field(part, partition::victim_head) = next.bcb;
    clean_victim(pool_desc, v);
    take_change_hold(v);  // free for replacement: nobody else holds it
    rehash(pool_desc, v, databank, page);
    field(v, bcb::change_count) = stamp;
    // The page's change counts start at the stamp and only rise: one below it matches
    // none of them, so no check of the buffer's former page stands for this one.
    buffer_mark(field(v, bcb::buffer))
        .store(static_cast<std::int32_t>(static_cast<std::uint32_t>(stamp) - 1U), std::memory_order_relaxed);
    field(v, bcb::io_status) = page_status::clean;
    field(v, bcb::io_os_error) = -1;
    field(v, bcb::io_channel) = is_databank_entry(databank) ? field(databank, dbce::file_slot) : 0;
    field(v, bcb::io_size) = field(pool_desc, pool::page_bytes);
    field(v, bcb::dependent_errors) = 0;
    field(v, bcb::list_position) = 0;
    lock.unlock();

    if (mode != get_mode::new_page) {
      if (mode != get_mode::prefetch) field(v, bcb::io_status) = page_status::in_transfer;
      mdrdsr(io_block(v), buffer_bytes(v));
      add(field(pool_desc, pool::page_faults), 1);
      count_databank(databank, dbce::count_read);
      if (mode == get_mode::prefetch && field(v, bcb::io_status) > 0 && take_async_io()) {
        field(v, bcb::group_state) = group_state::prefetch_outstanding;
        add(field(pool_desc, pool::prefetch_faults), 1);
        release_hold(v, false);
        return 0;
      }
      if (field(v, bcb::io_status) > 0) mdrdsa(io_block(v));
      kw(field(v, bcb::buffer)) = v;
      if (field(v, bcb::io_status) < 0) {
        // The buffer holds nothing usable: it names no page any more, so that the next
        // get reads again.
        const std::int32_t os_error = field(v, bcb::io_os_error);
        {
          PartitionLock relock(pool_desc);
          forget_identity(pool_desc, v);
        }
        release_hold(v, false);
        set_result(block, err::io_error, os_error);
        report_page(fn::dkget0, err::io_error, report_caller_only, page, databank, os_error);
        return err::io_error;
      }
    }
    if (mode == get_mode::prefetch) {
      release_hold(v, false);
      return 0;
    }
    if (mode >= get_mode::read) {
      block[request::change_count] = field(v, bcb::change_count);
      downgrade_hold(v);
    }
    return field(v, bcb::buffer);
  }
}

}  // namespace
}  // namespace tavik::kernel

TAVIK_API std::int32_t dkget0_c(std::int32_t* block, std::int32_t mode) {
  const std::int32_t pool_desc = pool_of_size(block[request::page_bytes]);
  if (mode == get_mode::prefetch) {
    if (kw(area::async_io_left) <= 0) return 0;
  } else if (pool_desc != 0 && !multi_user()) {
    if (const std::int32_t buffer = single_user_hit(block, mode, pool_desc); buffer != 0) return buffer;
  }
  return get_page(block, mode, pool_desc);
}

TAVIK_API void dkput0_c(std::int32_t mode, std::int32_t buffer) {
  const std::int32_t b = bcb_of(buffer);
  if (mode == put_mode::read_release) {  // the most frequent release, ahead of the switch
    release_hold(b, true);
    return;
  }
  switch (mode) {
    case put_mode::changed_keep:
      add(field(b, bcb::change_count), 1);
      field(b, bcb::io_status) = page_status::changed_kept;
      return;
    case put_mode::changed:
      add(field(b, bcb::change_count), 1);
      field(b, bcb::io_status) = page_status::changed;
      release_hold(b, false);
      return;
    case put_mode::changed_quiet:
      field(b, bcb::io_status) = page_status::changed_quiet;
      release_hold(b, false);
      return;
    case put_mode::change_release:
      release_hold(b, false);
      return;
    default:
      internal_error(fn::dkput0, err::bad_parameter, mode);
  }
}

namespace tavik::kernel {
namespace {

// Fills block words 0-4 with the page of b and a result, releases the hold and returns
// the code: how a write that was not made ends.
std::int32_t fail_write(std::int32_t* block, std::int32_t b, std::int32_t code, std::int32_t os_error) {
  block[request::databank] = field(b, bcb::databank);
  block[request::page_id] = field(b, bcb::io_page_id);
  const std::int32_t p = pool_of_bcb(b);
  block[request::page_bytes] = p != 0 ? field(p, pool::page_bytes) : 0;
  set_result(block, code, os_error);
  release_hold(b, false);
  return code;
}

bool is_list_page(std::int32_t buffer) { return kw(buffer + list_page::mark) == list_page_mark; }

// Writes every page that must reach the disk before b's page (flush mode 5).
std::int32_t flush_dependents(std::int32_t b) {
  std::array<std::int32_t, request::words> block{};
  block[request::databank] = field(b, bcb::databank);
  block[request::bcb] = b;
  return dkpag0_c(block.data(), flush_mode::dependents);
}

std::int32_t discard(std::int32_t* block, std::int32_t b) {
  const std::int32_t pool_desc = pool_of_size(block[request::page_bytes]);
  if (pool_desc == 0) {
    block[request::databank] = field(b, bcb::databank);
    block[request::page_id] = field(b, bcb::io_page_id);
    set_result(block, err::block_size_unsupported, -1);
    return err::block_size_unsupported;
  }
  add(field(b, bcb::change_count), 1);
  if (count_of(b, bcb::dependent_count) > 0) {
    const std::int32_t r = flush_dependents(b);
    if (r < 0) {
      set_result(block, r, -1);
      release_hold(b, false);
      return r;
    }
  }
  if (field(b, bcb::dependent_errors) > 0) {
    set_result(block, err::dependent_io, -1);
    release_hold(b, false);
    return err::dependent_io;
  }
  dkrpn0_c(field(b, bcb::databank), take_release_list(b));
  {
    PartitionLock lock(pool_desc);
    make_next_victim(partition_of(pool_desc), b);
    drop_dependency(b);
    forget_identity(pool_desc, b);
    if (field(b, bcb::group_state) < 0) field(b, bcb::group_state) = group_state::none;
  }
  release_hold(b, false);
  return 0;
}

// The first half of dkwrp0_c's write of held page b (mode behind, keep or through): the
// pages that must precede it, then the transfer started. 0, or the failure, with the hold
// gone with it. Writing the preceding pages waits for their holds: `before_dependents`
// runs first, for a caller to let go of the other pages it keeps.
template <typename BeforeDependents>
std::int32_t start_write(std::int32_t* block, std::int32_t b, std::int32_t mode,
                         BeforeDependents&& before_dependents) {
  add(field(b, bcb::change_count), 1);
  if (mode == write_mode::behind) set_write_status(b, page_status::changed);
  bool dependents_failed = false;
  if (count_of(b, bcb::dependent_count) > 0 && !is_list_page(field(b, bcb::buffer))) {
    before_dependents();
    dependents_failed = flush_dependents(b) < 0;
  }
  if (dependents_failed || field(b, bcb::dependent_errors) > 0) {
    if (field(b, bcb::io_status) != err::dependent_io) {
      std::int32_t page = field(b, bcb::io_page_id);
      dkerr0_c(fn::dkwrp0, err::dependent_io, report_caller_only, &page, field(b, bcb::databank));
    }
    set_write_status(b, err::dependent_io);
    return fail_write(block, b, err::dependent_io, -1);
  }
  if (mode != write_mode::behind) set_write_status(b, page_status::in_transfer);
  mdrdsw(io_block(b), buffer_bytes(b));
  return 0;
}

// The second half: waits for the transfer (the page is on the disk only then) and does
// the bookkeeping of the write, releasing the hold unless the mode keeps it. The page's
// deferred releases are carried out at once when `free_now`, else handed to its databank
// for its next allocation (as for a write completed behind: freeing takes the bitmap
// page, which another write still in hand may hold).
std::int32_t finish_write(std::int32_t* block, std::int32_t b, std::int32_t mode, bool free_now) {
  if (mode == write_mode::behind && field(b, bcb::io_status) > 0)
    field(b, bcb::group_state) = group_state::none;
  if (field(b, bcb::io_status) > 0) mdrdsa(io_block(b));
  if (field(b, bcb::io_status) < 0) {
    count_failure(b);
    const std::int32_t os_error = field(b, bcb::io_os_error);
    report_page(fn::dkwrp0, err::io_error, report_caller_only, field(b, bcb::io_page_id),
                field(b, bcb::databank), os_error);
    return fail_write(block, b, err::io_error, os_error);
  }
  complete_write(b, free_now);
  if (mode == write_mode::keep) {
    if (field(b, bcb::group_state) < 0) field(b, bcb::group_state) = group_state::none;
    return 0;
  }
  if (mode == write_mode::through) field(b, bcb::group_state) = group_state::none;
  release_hold(b, false);
  return 0;
}

// --- Flush ----------------------------------------------------------------------------------

constexpr std::size_t batch_limit = 100;
constexpr std::size_t set_aside_limit = 10;

struct PageName {
  std::int32_t page_bytes;
  std::int32_t databank;
  std::int32_t page;
  bool operator==(const PageName&) const = default;
};

// Whether a ring walk of flush mode 1, 2, 4, 6 or 7 takes b (mode 5 goes by the index of
// dependents instead).
bool selected(std::int32_t mode, const std::int32_t* block, std::int32_t b) {
  const std::int32_t status = field(b, bcb::io_status);
  const std::int32_t state = field(b, bcb::group_state);
  const std::int32_t sequence = field(b, bcb::group_sequence);
  const bool committing = state == group_state::commit || state == group_state::write_outstanding;
  // A page whose write failed is still changed: flushes write it again.
  const bool changed = status >= 1 || write_failed(b);
  switch (mode) {
    case flush_mode::databank:
      return field(b, bcb::databank) == block[request::databank] && changed;
    case flush_mode::groups_upto:
      return committing && sequence <= block[request::group];
    case flush_mode::group:
      return committing && sequence == block[request::group];
    case flush_mode::log_group:
      return state == group_state::log && sequence == block[request::group];
    case flush_mode::databank_settled:
      return field(b, bcb::databank) == block[request::databank] && changed &&
             state != group_state::prefetch_outstanding;
    default:
      return false;
  }
}

// Logs a flush error as an error of the page's databank and keeps it in the block.
void flush_error(std::int32_t* block, const PageName& name, const std::int32_t* page_block) {
  block[request::code] = page_block[request::code];
  block[request::os_error] = page_block[request::os_error];
  report_page(fn::dkpag0, page_block[request::code], report_error, name.page, name.databank,
              page_block[request::os_error]);
}

std::array<std::int32_t, request::words> page_block(const PageName& name) {
  std::array<std::int32_t, request::words> b{};
  b[request::databank] = name.databank;
  b[request::page_id] = name.page;
  b[request::page_bytes] = name.page_bytes;
  return b;
}

// A page of a batch whose write has been started and not yet waited for.
struct StartedWrite {
  PageName name;
  std::int32_t bcb;
};

// Waits for the started writes and does their bookkeeping, in the order they started.
void finish_batch(std::int32_t* block, std::vector<StartedWrite>& started) {
  for (const StartedWrite& s : started) {
    auto pb = page_block(s.name);
    if (finish_write(pb.data(), s.bcb, write_mode::behind, false) < 0) flush_error(block, s.name, pb.data());
  }
  started.clear();
}

// Writes a batch of pages without dependents. Nothing orders them among themselves, so
// every write is started before any is waited for: the file layer then brings a file's
// writes to the disk together, at the first wait, instead of one at a time. A started
// page keeps its hold until its wait; at most a quarter of its pool's buffers are held so
// at any time, so the pool always has buffers to replace.
// While it keeps started pages the batch never waits for another hold: their holders
// may wait for one of its pages, and a page's dependents (marked since the selection)
// may be among them. A page it cannot have at once, or that has dependents by now, is
// taken the waiting way only after the writes started so far are finished.
// With `unforced`, a page that may go so is written without waiting for the disk
// (write_unforced) and is complete at once: for pages whose caller's next forced write to
// the file syncs them before anything on the disk can name them.
void write_batch(std::int32_t* block, const std::vector<PageName>& batch, bool unforced = false) {
  std::vector<StartedWrite> started;
  const auto finish_started = [&] { finish_batch(block, started); };
  for (const PageName& name : batch) {
    const std::int32_t pool_desc = pool_of_size(name.page_bytes);
    const auto most = static_cast<std::size_t>(
        std::max<std::int32_t>(1, pool_desc != 0 ? field(pool_desc, pool::configured_pages) / 4 : 1));
    if (started.size() >= most) finish_started();
    auto pb = page_block(name);
    std::int32_t buffer = get_page(pb.data(), get_mode::change_if_held, pool_desc, true);
    if (buffer == hold_busy) {
      finish_started();
      buffer = dkget0_c(pb.data(), get_mode::change_if_held);
    }
    if (buffer <= 0) {
      if (buffer < 0) flush_error(block, name, pb.data());
      continue;
    }
    const std::int32_t b = bcb_of(buffer);
    if (unforced && field(b, bcb::io_status) >= 1 && may_write_unforced(b)) {
      add(field(b, bcb::change_count), 1);
      set_write_status(b, page_status::in_transfer);
      write_unforced(io_block(b), buffer_bytes(b));
      if (finish_write(pb.data(), b, write_mode::through, false) < 0) flush_error(block, name, pb.data());
    } else if (field(b, bcb::io_status) >= 1) {
      if (start_write(pb.data(), b, write_mode::behind, finish_started) < 0) {
        flush_error(block, name, pb.data());
      } else {
        started.push_back({name, b});
      }
    } else {
      dkput0_c(put_mode::change_release, buffer);
    }
  }
  finish_batch(block, started);
}

// A list page with dependents is written listing only the pages already on disk: it
// walks its list from the position kept in its BCB, writes the listed pages that are
// changed and writes itself with its last-word index cut to what it reached.
void flush_list_page(std::int32_t* block, std::int32_t buffer, const PageName& self) {
  const std::int32_t lb = bcb_of(buffer);
  const std::int32_t last = kw(buffer + list_page::last_word);
  std::int32_t reached = last;
  if (count_of(lb, bcb::dependent_count) > 0) {
    reached = field(lb, bcb::list_position);
    if (reached == 0) internal_error(fn::dkpag0, err::internal_inconsistency, self.page);
    const std::int32_t listed_bytes = kw(buffer + list_page::listed_page_bytes);
    for (std::int32_t k = reached + 1; k <= last; ++k) {
      const PageName name{listed_bytes, self.databank, kw(buffer + k)};
      auto pb = page_block(name);
      if (k < last) {
        const std::int32_t r = dkget0_c(pb.data(), get_mode::change_if_held);
        if (r < 0) {
          flush_error(block, name, pb.data());
          break;
        }
        if (r > 0) {
          if (field(bcb_of(r), bcb::io_status) >= 1 || write_failed(bcb_of(r))) {
            if (dkwrp0_c(pb.data(), write_mode::through, r) < 0) {
              flush_error(block, name, pb.data());
              break;
            }
          } else {
            dkput0_c(put_mode::change_release, r);
          }
        }
        reached = k;
      } else {
        // The last listed page is only looked at: while it is changed the list stops
        // before it.
        const std::int32_t r = dkget0_c(pb.data(), get_mode::read_if_held);
        bool changed = false;
        if (r > 0) {
          changed = field(bcb_of(r), bcb::io_status) >= 1 || write_failed(bcb_of(r));
          dkput0_c(put_mode::read_release, r);
        }
        if (!changed) reached = k;
      }
    }
  }
  if (reached == field(lb, bcb::list_position)) {
    dkput0_c(put_mode::change_release, buffer);
    return;
  }
  const std::int32_t saved = kw(buffer + list_page::last_word);
  kw(buffer + list_page::last_word) = reached;
  auto pb = page_block(self);
  const std::int32_t r = dkwrp0_c(pb.data(), write_mode::keep, buffer);
  if (r < 0) {
    kw(buffer + list_page::last_word) = saved;  // the hold went with the failure
    flush_error(block, self, pb.data());
    return;
  }
  kw(buffer + list_page::last_word) = saved;
  dkmrk0_c(reached == last ? 0 : reached, mark_code::list_position, buffer);
  dkput0_c(saved != reached ? put_mode::changed_quiet : put_mode::change_release, buffer);
}

void write_set_aside(std::int32_t* block, const PageName& name) {
  auto pb = page_block(name);
  const std::int32_t buffer = dkget0_c(pb.data(), get_mode::change_if_held);
  if (buffer <= 0) {
    if (buffer < 0) flush_error(block, name, pb.data());
    return;
  }
  const std::int32_t mark = kw(buffer + list_page::mark);
  if (mark != list_page_mark && mark < 1) internal_error(fn::dkpag0, err::corrupt_index_page, name.page);
  const std::int32_t b = bcb_of(buffer);
  if (field(b, bcb::io_status) == 0) {
    dkput0_c(put_mode::change_release, buffer);
  } else if (mark == list_page_mark) {
    flush_list_page(block, buffer, name);
  } else if (dkwrp0_c(pb.data(), write_mode::through, buffer) < 0) {
    flush_error(block, name, pb.data());
  }
}

PageName page_name(std::int32_t pool_desc, std::int32_t b) {
  return {field(pool_desc, pool::page_bytes), field(b, bcb::databank), field(b, bcb::io_page_id)};
}

// The pages a flush selected: a page with no dependents joins the batch; a page that
// others depend on is set aside (at most set_aside_limit per pass, `again` when more were
// met) and written after the batch, its own dependents first. The BCBs of the pages set
// aside are kept as they were at the selection, for the walk of their dependents.
struct Selection {
  std::vector<PageName> batch;
  std::vector<PageName> set_aside;
  std::vector<std::int32_t> set_aside_bcbs;
  bool again = false;

  void add(std::int32_t pool_desc, std::int32_t b) {
    if (count_of(b, bcb::dependent_count) == 0) {
      batch.push_back(page_name(pool_desc, b));
    } else if (set_aside.size() < set_aside_limit) {
      set_aside.push_back(page_name(pool_desc, b));
      set_aside_bcbs.push_back(b);
    } else {
      again = true;
    }
  }
};

// The pool of BCB b when b is one of the area's BCBs, else 0: an index entry is checked
// before its words are read.
std::int32_t pool_of_frame(std::int32_t b) {
  const std::int32_t p = pool_of_bcb(b);
  if (p == 0) return 0;
  const std::int32_t first = field(p, pool::hash_table) + field(p, pool::hash_size);
  return b >= first && (b - first) % bcb_words() == 0 ? p : 0;
}

// The pool of BCB b, an entry of the index of dependents, when b is one of the area's
// BCBs in pool `only_pool` (0: any), else 0.
std::int32_t dependent_pool(std::int32_t b, std::int32_t only_pool) {
  const std::int32_t p = pool_of_frame(b);
  return p != 0 && (only_pool == 0 || p == only_pool) ? p : 0;
}

// Adds to the batch of `selection` the pages that must reach the disk before a page it
// set aside and need no page before themselves. A page with no dependents may reach the
// disk at any time (the pool's replacement writes such pages whenever it needs room), so
// these go with the batch and share its syncs: the write of the page set aside then finds
// its dependents on the disk, instead of writing and syncing them alone before itself.
void add_dependents_of_set_aside(Selection& selection) {
  for (const std::int32_t named : selection.set_aside_bcbs) {
    for (const std::int32_t b : indexed_dependents(named)) {
      const std::int32_t p = dependent_pool(b, 0);
      if (p == 0) continue;
      PartitionLock lock(p);
      if (dependency_of(b) != named || count_of(b, bcb::dependent_count) != 0) continue;
      const PageName name = page_name(p, b);
      if (std::find(selection.batch.begin(), selection.batch.end(), name) == selection.batch.end())
        selection.batch.push_back(name);
    }
  }
}

// Flush mode 5: writes the pages whose write dependency names the BCB of block word 7,
// in the pool of block word 2 (every pool when 0 or no pool has that size). They are
// taken from the index of dependents rather than from a walk of every ring; a chain of
// dependencies (a selected page with dependents of its own) is written from its far end.
void flush_dependents_of(std::int32_t* block, bool unforced = false) {
  const std::int32_t named = block[request::bcb];
  if (count_of(named, bcb::dependent_count) <= 0) return;
  const std::int32_t only_pool = block[request::page_bytes] != 0 ? pool_of_size(block[request::page_bytes]) : 0;
  bool again = true;
  while (again) {
    Selection selection;
    for (const std::int32_t b : indexed_dependents(named)) {
      const std::int32_t p = dependent_pool(b, only_pool);
      if (p == 0) continue;
      {
        PartitionLock lock(p);
        if (dependency_of(b) == named) selection.add(p, b);
      }
      if (selection.batch.size() == batch_limit) {
        write_batch(block, selection.batch, unforced);
        selection.batch.clear();
      }
    }
    write_batch(block, selection.batch, unforced);
    for (const PageName& name : selection.set_aside) write_set_aside(block, name);
    again = selection.again && only_pool == 0;
  }
}

// Flush mode 3: forgets every page of a databank without writing it.
void forget_databank(std::int32_t databank) {
  for (std::int32_t p = kw(area::first_pool); p != 0; p = field(p, pool::next)) {
    PartitionLock lock(p);
    const std::int32_t part = partition_of(p);
    std::int32_t b = field(part, partition::victim_head);
    const std::int32_t ring_size = field(p, pool::configured_pages);
    for (std::int32_t seen = 0; seen < ring_size; ++seen) {
      const std::int32_t next = field(b, bcb::ring_next);
      if (field(b, bcb::databank) == databank) {
        if (count_of(b, bcb::users) != 0 && kw(area::state) == state_ready) {
          internal_error(fn::dkpag0, err::internal_inconsistency, field(b, bcb::io_page_id));
        }
        drop_dependency(b);
        std::atomic_ref<std::int32_t>(field(b, bcb::dependent_count)).store(0);
        forget_identity(p, b);
        make_next_victim(part, b);
      }
      b = next;
    }
  }
}

}  // namespace
}  // namespace tavik::kernel

TAVIK_API std::int32_t dkwrp0_c(std::int32_t* block, std::int32_t mode, std::int32_t buffer) {
  const std::int32_t b = bcb_of(buffer);
  if (mode == write_mode::discard) return discard(block, b);
  if (mode != write_mode::behind && mode != write_mode::keep && mode != write_mode::through) {
    internal_error(fn::dkwrp0, err::bad_parameter, mode);
  }
  if (const std::int32_t r = start_write(block, b, mode, [] {}); r < 0) return r;
  if (mode == write_mode::behind && field(b, bcb::io_status) > 0) {
    field(b, bcb::group_state) = group_state::write_outstanding;
    if (take_async_io()) {
      release_hold(b, false);
      return 1;
    }
  }
  return finish_write(block, b, mode, true);
}

namespace tavik::kernel {
namespace {

// dkwrp0_c's write through or keep (`mode`) of the held page in `buffer`, without waiting
// for the disk when the page may go so.
std::int32_t write_held_unforced(std::int32_t* block, std::int32_t buffer, std::int32_t mode) {
  const std::int32_t b = bcb_of(buffer);
  if (!may_write_unforced(b)) return dkwrp0_c(block, mode, buffer);
  add(field(b, bcb::change_count), 1);
  set_write_status(b, page_status::in_transfer);
  write_unforced(io_block(b), buffer_bytes(b));
  return finish_write(block, b, mode, true);
}

}  // namespace
}  // namespace tavik::kernel

std::int32_t tavik::kernel::write_through_unforced(std::int32_t* block, std::int32_t buffer) {
  return write_held_unforced(block, buffer, write_mode::through);
}

std::int32_t tavik::kernel::write_keep_unforced(std::int32_t* block, std::int32_t buffer) {
  return write_held_unforced(block, buffer, write_mode::keep);
}

std::int32_t tavik::kernel::write_through_unordered(std::int32_t* block, std::int32_t buffer) {
  const std::int32_t b = bcb_of(buffer);
  if (!may_write_unforced(b)) return dkwrp0_c(block, write_mode::through, buffer);
  add(field(b, bcb::change_count), 1);
  set_write_status(b, page_status::in_transfer);
  write_unordered(io_block(b), buffer_bytes(b));
  return finish_write(block, b, write_mode::through, true);
}

std::int32_t tavik::kernel::write_dependents_unforced(std::int32_t* block, std::int32_t buffer) {
  set_result(block, 0, -1);
  block[request::bcb] = bcb_of(buffer);
  flush_dependents_of(block, true);
  return block[request::code];
}

std::int32_t tavik::kernel::sync_unforced_pages(std::int32_t databank) {
  return is_databank_entry(databank) ? sync_unforced_writes(field(databank, dbce::file_slot)) : 0;
}

TAVIK_API std::int32_t dkpag0_c(std::int32_t* block, std::int32_t mode) {
  if (mode < flush_mode::databank || mode > flush_mode::databank_settled) {
    internal_error(fn::dkpag0, err::bad_parameter, mode);
  }
  set_result(block, 0, -1);
  if (mode == flush_mode::forget) {
    forget_databank(block[request::databank]);
    return 0;
  }
  if (mode == flush_mode::dependents) {
    flush_dependents_of(block);
    return block[request::code];
  }
  bool again = true;
  while (again) {
    Selection selection;
    // The pages of every pool go in one batch, written once the walk is over (or when it
    // fills), so that the pages of one file that several pools hold share one sync.
    for (std::int32_t p = kw(area::first_pool); p != 0; p = field(p, pool::next)) {
      const std::int32_t ring_size = field(p, pool::configured_pages);
      const std::int32_t part = partition_of(p);
      std::int32_t b = 0;
      std::int32_t seen = 0;
      while (seen < ring_size) {
        {
          PartitionLock lock(p);
          if (b == 0) b = field(part, partition::victim_head);
          for (; seen < ring_size && selection.batch.size() < batch_limit; ++seen, b = field(b, bcb::ring_next)) {
            if (selected(mode, block, b)) selection.add(p, b);
          }
        }
        if (selection.batch.size() >= batch_limit) {
          write_batch(block, selection.batch);
          selection.batch.clear();
        }
      }
    }
    add_dependents_of_set_aside(selection);
    write_batch(block, selection.batch);
    for (const PageName& name : selection.set_aside) write_set_aside(block, name);
    again = selection.again;
  }
  return block[request::code];
}

TAVIK_API void dkmrk0_c(std::int32_t value, std::int32_t code, std::int32_t buffer) {
  const std::int32_t b = bcb_of(buffer);
  std::int32_t& state = field(b, bcb::group_state);
  std::int32_t& sequence = field(b, bcb::group_sequence);
  // A scratch page joins a group as a page of none: the group's pages must reach the disk.
  const bool grouping =
      code == mark_code::join_commit || code == mark_code::set_commit || code == mark_code::join_log;
  if (grouping && state == group_state::scratch) state = group_state::none;
  switch (code) {
    case mark_code::join_commit:
      if (state == group_state::none || state == group_state::log || value < sequence) {
        sequence = value;
        state = group_state::commit;
      }
      return;
    case mark_code::precede: {
      // One dependency per pair: naming the same page again adds nothing, so that the
      // dependent count falls back to 0 when the dependent is written.
      const std::int32_t other = bcb_of(value);
      const std::int32_t current = dependency_of(b);
      if (current == other) return;
      if (current != 0) internal_error(fn::dkmrk0, err::internal_inconsistency, value);
      set_dependency(b, other);
      return;
    }
    case mark_code::list_position:
      field(b, bcb::list_position) = value;
      return;
    case mark_code::set_commit:
      if (state != group_state::none && state != group_state::log && sequence != 0) {
        internal_error(fn::dkmrk0, err::bad_parameter, value);
      }
      sequence = value;
      state = group_state::commit;
      return;
    case mark_code::drop_dependency:
      if (dependency_of(b) == bcb_of(value)) drop_dependency(b);
      return;
    case mark_code::join_log:
      if (state == group_state::none) {
        sequence = value;
        state = group_state::log;
      }
      return;
    default:
      internal_error(fn::dkmrk0, err::invalid_function_code, code);
  }
}

TAVIK_API std::int32_t dkgpa0_c(std::int32_t code, std::int32_t buffer) {
  const std::int32_t b = bcb_of(buffer);
  switch (code) {
    case bcb_field_code::list_position:
      return field(b, bcb::list_position);
    case bcb_field_code::dependent_count:
      return count_of(b, bcb::dependent_count);
    case bcb_field_code::write_dependency:
      return dependency_of(b);
    case bcb_field_code::bcb:
      return b;
    default:
      internal_error(fn::dkgpa0, err::invalid_function_code, code);
  }
}

TAVIK_API std::int32_t dkipd0_c(std::int32_t buffer) { return field(bcb_of(buffer), bcb::io_status); }

TAVIK_API std::int32_t dkcpr0_c(std::int32_t page_bytes, std::int32_t kind) {
  const std::int32_t p = pool_of_size(page_bytes);
  if (p == 0) {
    dkerr0_c(fn::dkcpr0, err::block_size_unsupported, report_caller_only, &page_bytes,
             csp_word(csp::no_databank));
    return err::block_size_unsupported;
  }
  const std::int32_t buffers = field(p, pool::configured_pages);
  std::int32_t n = std::min(buffers / 3, kw(area::async_io_left));
  if (kw(area::io_threads) != 0) n = std::min(n, kw(area::io_threads));
  switch (kind) {
    case 1:
      return std::min(n, 2);
    case 2:
      return std::min(n, 5);
    case 3:
      return std::min(n, 11);
    case 4:
      return n;
    case 5:
      return std::min(n, buffers / 16);
    default:
      return 0;
  }
}

TAVIK_API std::int32_t dkbsc0_c(std::int32_t length) {
  for (std::int32_t p = kw(area::first_pool); p != 0; p = field(p, pool::next)) {
    if (field(p, pool::suggested_record) >= length) return field(p, pool::page_bytes);
  }
  internal_error(fn::dkbsc0, err::block_size_unsupported, length);
}

TAVIK_API std::int32_t dkbsv0_c(std::int32_t function, std::int32_t size) {
  if (pool_of_size(size) != 0) return 0;
  dkerr0_c(function, err::block_size_unsupported, report_caller_only, &size, csp_word(csp::no_databank));
  return err::block_size_unsupported;
}

namespace tavik::kernel {
namespace {

// Sets the transfer size of the page in `buffer` when it is one word at least and fits the
// page: the size comes from a page word read from disk or from a caller, and a wrong one
// would run the transfer past the buffer. A size refused is logged (printing `value`, the
// number it came from) and the transfer size stays.
void set_transfer_size(std::int32_t function, std::int32_t buffer, std::int64_t size, std::int32_t value) {
  const std::int32_t b = bcb_of(buffer);
  const std::int32_t p = pool_of_bcb(b);
  if (p == 0 || size < 4 || size > field(p, pool::page_bytes)) {
    dkerr0_c(function, err::bad_parameter, report_error, &value, field(b, bcb::databank));
    return;
  }
  field(b, bcb::io_size) = static_cast<std::int32_t>(size);
}

}  // namespace
}  // namespace tavik::kernel

TAVIK_API void dkbsb0_c(std::int32_t size, std::int32_t buffer) {
  set_transfer_size(fn::dkbsb0, buffer, size, size);
}

TAVIK_API void dkbsw0_c(std::int32_t buffer) {
  const std::int32_t last_used = kw(buffer + filled_page::last_used_word);
  set_transfer_size(fn::dkbsw0, buffer, 4 * (std::int64_t{last_used} + 1), last_used);
}
