// Reserved address ranges (see word_reservation.h).
//
// A reservation is one anonymous mapping without access. Its free address space is a
// list of ranges sorted by address that never touch (freed areas merge with their
// neighbours); an area is cut first-fit from the front of the lowest range that holds
// it, so areas asked for one after another lie next to each other and the word-array
// allocators can join them. Commitment goes by 64 KiB granules, tracked in a bitmap,
// so most requests need no system call; freed areas stay committed for reuse. Large
// freed areas hand their pages back to the system, but not one by one: handing pages
// back costs a page-table flush on every processor running the process, and a compile
// that takes and returns the same large records each time would pay it on every
// return. They are noted instead, and once what of them is still free passes a bound,
// it goes back in one sweep. One lock guards all
// reservations: requests come from pool extensions, which are rare next to
// allocations, and from separate areas, which the pool already serialises. It is held
// for a few list operations, so it is a spin lock whose release is a plain store: the
// SQL pool takes and returns an area for every large record, and a mutex would add a
// second locked instruction and a library call to both.
#include "runtime/platform/word_reservation.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace tavik {
namespace {

constexpr std::size_t max_reservation = std::size_t{4} << 30;
constexpr std::size_t commit_granule = std::size_t{64} << 10;
// A freed area of at least this size returns its whole pages to the system...
constexpr std::size_t return_threshold = std::size_t{128} << 10;
// ...once such areas, still free, amount to more than half of this. This bounds the
// memory a reservation keeps in hand beyond what is in use and in small areas.
constexpr std::size_t retain_bytes = std::size_t{16} << 20;
// An area from the C allocator must lie, end to end, within this many words of the base,
// which leaves index arithmetic (index + size + a few) far below 2^31.
constexpr std::int64_t heap_reach_words = std::int64_t{1} << 30;

struct FreeRange {
  std::size_t offset;  // from the start of the reservation
  std::size_t bytes;
};

struct Reservation {
  char* lo = nullptr;
  std::size_t size = 0;
  std::int32_t* base = nullptr;
  std::vector<FreeRange> free;           // sorted by offset; neighbours never touch
  std::vector<std::uint64_t> committed;  // one bit per commit granule
  std::vector<FreeRange> retained;       // large areas freed since the last return
  std::size_t retained_bytes = 0;
};

// A waiter that finds the lock held yields rather than spin through its time slice (the
// holder may be in mprotect or madvise).
class SpinLock {
 public:
  void lock() {
    while (held_.exchange(true, std::memory_order_acquire)) {
      while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

SpinLock reservations_lock;
std::vector<std::unique_ptr<Reservation>> reservations;

std::size_t page_size() {
  static const std::size_t size = [] {
    long p = sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<std::size_t>(p) : std::size_t{4096};
  }();
  return size;
}

std::size_t round_up(std::size_t value, std::size_t multiple) { return (value + multiple - 1) / multiple * multiple; }

Reservation* find(const std::int32_t* base) {
  for (auto& r : reservations) {
    if (r->base == base) return r.get();
  }
  return nullptr;
}

bool is_committed(const Reservation& r, std::size_t granule) {
  return (r.committed[granule / 64] >> (granule % 64) & 1) != 0;
}

// Makes [offset, offset + bytes) accessible; false (errno set) when the system refuses.
bool commit(Reservation& r, std::size_t offset, std::size_t bytes) {
  const std::size_t last = (offset + bytes - 1) / commit_granule;
  for (std::size_t g = offset / commit_granule; g <= last;) {
    if (is_committed(r, g)) {
      ++g;
      continue;
    }
    std::size_t end = g;
    while (end <= last && !is_committed(r, end)) ++end;
    const std::size_t from = g * commit_granule;
    const std::size_t to = std::min(end * commit_granule, r.size);
    if (mprotect(r.lo + from, to - from, PROT_READ | PROT_WRITE) != 0) return false;
    for (; g < end; ++g) r.committed[g / 64] |= std::uint64_t{1} << (g % 64);
  }
  return true;
}

// Returns [offset, offset + bytes) to the free list, merged with touching ranges.
void put_back(Reservation& r, std::size_t offset, std::size_t bytes) {
  auto next = std::lower_bound(r.free.begin(), r.free.end(), offset,
                               [](const FreeRange& f, std::size_t o) { return f.offset < o; });
  const bool joins_next = next != r.free.end() && offset + bytes == next->offset;
  if (next != r.free.begin()) {
    auto prev = next - 1;
    if (prev->offset + prev->bytes == offset) {
      prev->bytes += bytes;
      if (joins_next) {
        prev->bytes += next->bytes;
        r.free.erase(next);
      }
      return;
    }
  }
  if (joins_next) {
    next->offset = offset;
    next->bytes += bytes;
    return;
  }
  r.free.insert(next, FreeRange{offset, bytes});
}

// Called when the retained bytes pass the bound. They are counted once per return, so
// an area taken and returned again and again is counted many times: first the parts of
// the retained areas still free are gathered once each. When they hold more than half
// the bound, their whole pages go back to the system; otherwise they stay, counted
// once, so the memory kept free in hand stays below the bound.
void settle_retained(Reservation& r) {
  std::sort(r.retained.begin(), r.retained.end(),
            [](const FreeRange& a, const FreeRange& b) { return a.offset < b.offset; });
  std::vector<FreeRange> still_free;
  std::size_t total = 0;
  std::size_t done = 0;  // retained areas may overlap (returned, taken, returned again)
  for (const FreeRange& area : r.retained) {
    const std::size_t from = std::max(area.offset, done);
    const std::size_t to = area.offset + area.bytes;
    if (from >= to) continue;
    done = to;
    auto f = std::upper_bound(r.free.begin(), r.free.end(), from,
                              [](std::size_t o, const FreeRange& range) { return o < range.offset; });
    if (f != r.free.begin()) --f;
    for (; f != r.free.end() && f->offset < to; ++f) {
      const std::size_t first = std::max(from, f->offset);
      const std::size_t last = std::min(to, f->offset + f->bytes);
      if (first >= last) continue;
      still_free.push_back(FreeRange{first, last - first});
      total += last - first;
    }
  }
  if (total <= retain_bytes / 2) {
    r.retained = std::move(still_free);
    r.retained_bytes = total;
    return;
  }
  const std::size_t page = page_size();
  for (const FreeRange& part : still_free) {
    const std::size_t first = round_up(part.offset, page);
    const std::size_t last = (part.offset + part.bytes) / page * page;
    // The pages stay accessible and read as zeros when used again.
    if (first < last) madvise(r.lo + first, last - first, MADV_DONTNEED);
  }
  r.retained.clear();
  r.retained_bytes = 0;
}

// An area of the reservation; null with errno set when no free range holds it or the
// system refuses to commit it.
std::int32_t* carve(Reservation& r, std::size_t bytes) {
  auto it = std::find_if(r.free.begin(), r.free.end(), [bytes](const FreeRange& f) { return f.bytes >= bytes; });
  if (it == r.free.end()) {
    errno = ENOMEM;
    return nullptr;
  }
  const std::size_t offset = it->offset;
  it->offset += bytes;
  it->bytes -= bytes;
  if (it->bytes == 0) r.free.erase(it);
  if (!commit(r, offset, bytes)) {
    const int err = errno;
    put_back(r, offset, bytes);
    errno = err;
    return nullptr;
  }
  return reinterpret_cast<std::int32_t*>(r.lo + offset);
}

// An area from the C allocator, kept only when all of it lies within reach of the base.
std::int32_t* heap_area(const std::int32_t* base, std::size_t bytes) {
  void* area = std::malloc(bytes);
  if (area == nullptr) return nullptr;
  const auto distance = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(area) -
                                                  reinterpret_cast<std::intptr_t>(base));
  const std::int64_t words = static_cast<std::int64_t>(bytes / 4);
  if (distance % 4 != 0 || distance / 4 < -heap_reach_words || distance / 4 + words > heap_reach_words) {
    std::free(area);
    errno = ENOMEM;
    return nullptr;
  }
  return static_cast<std::int32_t*>(area);
}

}  // namespace

std::int32_t* reserve_word_array(std::int32_t words, std::size_t reservation_bytes, std::size_t below_bytes) {
  const std::size_t page = page_size();
  const std::size_t below = round_up(below_bytes, page);
  if (words < 1 || below > max_reservation) {
    errno = EINVAL;
    return nullptr;
  }
  const std::size_t array_bytes = static_cast<std::size_t>(words) * 4;
  const std::size_t needed = below + round_up(array_bytes, page);
  if (needed > max_reservation) {
    errno = ENOMEM;
    return nullptr;
  }
  // Sanitizers and address-space limits may refuse a large range; halve down to need.
  std::size_t size = std::clamp(round_up(reservation_bytes, page), needed, max_reservation);
  void* lo = MAP_FAILED;
  for (;;) {
    lo = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (lo != MAP_FAILED || size == needed) break;
    size = std::max(round_up(size / 2, page), needed);
  }
  if (lo == MAP_FAILED) return nullptr;

  auto r = std::make_unique<Reservation>();
  r->lo = static_cast<char*>(lo);
  r->size = size;
  r->base = reinterpret_cast<std::int32_t*>(r->lo + below);
  r->committed.assign((size / commit_granule + 64) / 64, 0);
  r->free.reserve(64);
  if (below > 0) r->free.push_back(FreeRange{0, below});
  if (below + array_bytes < size) r->free.push_back(FreeRange{below + array_bytes, size - below - array_bytes});
  if (!commit(*r, below, array_bytes)) {
    const int err = errno;
    munmap(lo, size);
    errno = err;
    return nullptr;
  }
  std::int32_t* base = r->base;
  std::lock_guard guard(reservations_lock);
  reservations.push_back(std::move(r));
  return base;
}

void release_word_array(std::int32_t* base) {
  std::unique_ptr<Reservation> gone;
  {
    std::lock_guard guard(reservations_lock);
    auto it = std::find_if(reservations.begin(), reservations.end(), [base](const auto& r) { return r->base == base; });
    if (it == reservations.end()) return;
    gone = std::move(*it);
    reservations.erase(it);
  }
  munmap(gone->lo, gone->size);
}

std::int32_t* take_area(const std::int32_t* base, std::int64_t words) {
  if (words < 1 || words > heap_reach_words) {
    errno = ENOMEM;
    return nullptr;
  }
  const auto bytes = static_cast<std::size_t>(words) * 4;
  {
    std::lock_guard guard(reservations_lock);
    if (Reservation* r = find(base)) return carve(*r, bytes);
  }
  return heap_area(base, bytes);
}

void give_area(const std::int32_t* base, std::int32_t* area, std::int64_t words) {
  if (area == nullptr || words < 1) return;
  const auto bytes = static_cast<std::size_t>(words) * 4;
  {
    std::lock_guard guard(reservations_lock);
    if (Reservation* r = find(base)) {
      char* start = reinterpret_cast<char*>(area);
      const auto offset = static_cast<std::size_t>(start - r->lo);
      put_back(*r, offset, bytes);
      if (bytes >= return_threshold) {
        r->retained.push_back(FreeRange{offset, bytes});
        r->retained_bytes += bytes;
        if (r->retained_bytes > retain_bytes) settle_retained(*r);
      }
      return;
    }
  }
  std::free(area);
}

}  // namespace tavik
