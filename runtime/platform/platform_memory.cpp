// Platform memory (see platform_memory.h). Page-aligned areas keep the C allocator's
// address in a pointer-sized field just before the area, where mdrdal_c finds it.
#include "runtime/platform/platform_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/platform/status.h"
#include "runtime/platform/word_reservation.h"

namespace tavik {
namespace {

// Hands out memory counted in 32-bit words, in two families. One comes from the C allocator, plain
// or page-aligned, and goes back through mdrdal_c; the other is placed near a caller's base array
// by take_area, named by a word index and returned by give_area. Only the pool's extension areas
// are charged to a budget, the one value here that is changed atomically. An area must be released
// with the kind or count it was obtained with, since nothing here records them.
constexpr std::int32_t kind_page_aligned = 2;
constexpr std::int32_t kind_page_aligned_too = 3;
constexpr std::int64_t least_page = 512;

// Allocation and release both ask this, so the field before an area is read for just the kinds
// that wrote it.
bool page_aligned_kind(std::int32_t kind) { return kind == kind_page_aligned || kind == kind_page_aligned_too; }

constexpr std::int32_t malloc_refusal(int err) { return os_errno_word(os_op("malloc"), err); }

// A large page-aligned area (the kernel area with its page buffers) is cleared and laid out
// word by word at every engine start; in 4 KB pages that costs one page fault per page, which
// dominates the start with buffer pools of some size. Huge pages cut the faults; a refusal
// is harmless, so the answer is not checked.
constexpr std::uintptr_t huge_page_bytes = std::uintptr_t{2} << 20;

// Only whole huge pages inside the area are advised: the start is rounded up and the end down. A 5
// MB area starting at 1 MB gives the range from 2 MB to 6 MB.
void advise_huge_pages(std::uintptr_t start, std::int64_t bytes) {
#ifdef MADV_HUGEPAGE
  const std::uintptr_t first = (start + huge_page_bytes - 1) / huge_page_bytes * huge_page_bytes;
  const std::uintptr_t end = (start + static_cast<std::uintptr_t>(bytes)) / huge_page_bytes * huge_page_bytes;
  // A small area can have its end below first, and the unsigned difference would then wrap to a
  // huge length.
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)start;
  (void)bytes;
#endif
}

// A request for 0 words still asks for one, because malloc(0) may return null and would look like
// a refusal.
void* allocate_words(std::int64_t words) {
  return std::malloc(static_cast<std::size_t>(words > 0 ? words : 1) * 4);
}

// Works on integer addresses, since the two pointers need not belong to one array. An area 64
// words above the base gives 65, one 1024 words below it gives -1023.
std::int32_t index_of(const std::int32_t* base, const std::int32_t* area) {
  return static_cast<std::int32_t>(
      (reinterpret_cast<std::intptr_t>(area) - reinterpret_cast<std::intptr_t>(base)) / 4 + 1);
}

// Extension budget: changed only by compare-and-swap and atomic add.
std::atomic_ref<std::int32_t> budget_word(std::int32_t* budget) { return std::atomic_ref<std::int32_t>(*budget); }

}  // namespace
}  // namespace tavik

TAVIK_API std::int32_t mdrall(std::int32_t** address, std::int32_t* count) {
  using namespace tavik;
  *address = nullptr;
  if (*count < 0 || *count > max_request_words) {
    *count = 0;
    // The result is 0 here too, so the caller tells failure from success by the null address.
    return 0;
  }
  void* area = allocate_words(*count);
  if (area == nullptr) {
    *count = 0;
    return malloc_refusal(errno);
  }
  *address = static_cast<std::int32_t*>(area);
  return 0;
}

TAVIK_API void mdrall0(std::int32_t* status, std::int32_t** address, std::int32_t* count, std::int32_t kind) {
  using namespace tavik;
  *address = nullptr;
  if (*count < 0 || *count > max_request_words) {
    *count = 0;
    return set_status(status, memory_refused);
  }
  if (!page_aligned_kind(kind)) {
    std::int32_t refusal = mdrall(address, count);
    // The limit was checked above, so a null address here is a refusal by malloc and its error
    // word is passed on.
    return set_status(status, *address != nullptr ? 0 : memory_refused, *address != nullptr ? -1 : refusal);
  }
  // sysconf can return -1 without setting errno, and an older error would then be reported.
  errno = 0;
  const long sys_page = sysconf(_SC_PAGESIZE);
  if (sys_page <= 0) {
    const int err = errno;
    *count = 0;
    return set_status(status, memory_refused, os_errno_word(os_op("sysconf"), err));
  }
  const std::int64_t page = sys_page < least_page ? least_page : sys_page;
  // Room for the page rounding at both ends and the field before the area.
  const std::int64_t words = std::int64_t{*count} + (page + 2) / 2;
  // With 4096-byte pages and 8-byte pointers the extra is 2049 words, 8196 bytes: at most 4104
  // before the area starts and 4092 for rounding its count up.
  void* raw = allocate_words(words);
  if (raw == nullptr) {
    const int err = errno;
    *count = 0;
    return set_status(status, memory_refused, malloc_refusal(err));
  }
  const auto raw_at = reinterpret_cast<std::uintptr_t>(raw);
  // Moves up a page even when raw is already aligned, to leave room for the pointer: 0x10000 and
  // 0x10010 both give 0x11000.
  const auto start = (raw_at + static_cast<std::uintptr_t>(page) + sizeof(void*)) / static_cast<std::uintptr_t>(page) *
                     static_cast<std::uintptr_t>(page);
  std::memcpy(reinterpret_cast<void*>(start - sizeof(void*)), &raw, sizeof raw);
  // With 1024-word pages 1025 becomes 2048 and 0 stays 0. The rounded count can pass the limit
  // slightly: 250,000,000 becomes 250,000,384.
  const std::int64_t page_words = page / 4;
  *count = static_cast<std::int32_t>((std::int64_t{*count} + page_words - 1) / page_words * page_words);
  *address = reinterpret_cast<std::int32_t*>(start);
  advise_huge_pages(start, std::int64_t{*count} * 4);
  set_status(status, 0);
}

TAVIK_API void mdrdal_c(std::int32_t** address, std::int32_t, std::int32_t kind) {
  if (*address == nullptr) return;
  void* raw = *address;
  if (tavik::page_aligned_kind(kind)) {
    // With the wrong kind, free would get an address malloc never returned.
    std::memcpy(&raw, reinterpret_cast<char*>(*address) - sizeof(void*), sizeof raw);
  }
  std::free(raw);
  *address = nullptr;
}

TAVIK_API void mdramo(std::int32_t* status, std::int32_t* budget, std::int32_t* base, std::int32_t* index,
                      std::int32_t* count) {
  using namespace tavik;
  const std::int32_t words = *count;
  if (words < 1) {
    *count = 0;
    return set_status(status, memory_refused);
  }
  // Set in advance for both budget exits below; later outcomes overwrite it.
  set_status(status, budget_used_up);
  auto left = budget_word(budget);
  std::int32_t before = left.load();
  // A failed exchange reloads before, so each new value is tested again.
  do {
    if (before < 1) {
      *count = 0;
      return;
    }
  } while (!left.compare_exchange_weak(before, before - words));
  // The budget must stay above 0: 100 words from 101 pass, 100 from 100 are given back.
  if (before - words <= 0) {
    left.fetch_add(words);
    *count = 0;
    return;
  }
  std::int32_t* area = nullptr;
  if (words > max_request_words) {
    set_status(status, memory_refused);
  } else if (area = take_area(base, words); area == nullptr) {
    // errno has to be read before another call can change it.
    set_status(status, memory_refused, malloc_refusal(errno));
  }
  if (area == nullptr) {
    left.fetch_add(words);
    *count = 0;
    return;
  }
  *index = index_of(base, area);
  set_status(status, 0);
}

TAVIK_API void mdrdam_c(std::int32_t* budget, std::int32_t* base, std::int32_t index, std::int32_t count) {
  using namespace tavik;
  // The area goes back before the budget rises, so the words added are backed by free room.
  give_area(base, base + (index - 1), count);
  budget_word(budget).fetch_add(count);
}

// There is no status: *count 0 is the sign of failure, and *index is then left as it was.
TAVIK_API void mdrral(std::int32_t* base, std::int32_t* index, std::int32_t* count) {
  using namespace tavik;
  std::int32_t* area = *count > max_request_words ? nullptr : take_area(base, *count);
  if (area == nullptr) {
    *count = 0;
    return;
  }
  *index = index_of(base, area);
}

TAVIK_API void mdrmeminfo(std::int32_t* item) {
  constexpr std::int32_t separate_areas_returned = 3;
  *item = *item == separate_areas_returned ? 1 : -1;
}

TAVIK_API std::int32_t mdrvma_c(const void* address, std::int32_t boundary) {
  // A boundary of 16 gives the mask 15, so 0x1003 yields 3; a boundary of 1 gives 0.
  const auto mask = static_cast<std::uintptr_t>(static_cast<std::uint32_t>(boundary) - 1U);
  return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(address) & mask);
}
