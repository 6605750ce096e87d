// ENQ/DEQ semaphores, the process's ENQ/DEQ area of sleep slots, and atomic words.
//
// The semaphore words change only by compare-and-swap and atomic add, so the
// uncontended ENQ and DEQ are one locked operation and one barrier. A thread that must
// wait pushes its slot on the semaphore's waiter list (linked through the slots' link
// words) and sleeps on its own slot's condition variable until a waker sets its link to
// -1; the slot mutex guards only that link word against a lost wake-up. A release
// wakes the whole list and the woken threads compete again. The count may go below 0
// only while an ENQ sits between its decrement and its undo; a DEQ that sees that
// leaves the waking to the ENQ, which sees the release when it undoes.
#include "runtime/platform/enqdeq.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string_view>

#include "runtime/platform/fatal.h"
#include "runtime/platform/spf.h"

namespace tavik {
namespace {

// Link word values of a slot.
constexpr std::int32_t link_detached = -999;
constexpr std::int32_t link_woken = -1;  // 0 is "attached" and ends a waiter list

// One sleep slot. Fields holding an address are pointer-sized; the order is kept.
struct EnqSlot {
  pthread_cond_t cond;
  pthread_mutex_t mutex;
  std::int32_t link;
  std::int32_t* wait;  // semaphore the thread sleeps on, null while it is awake
};

// The area's header, followed in memory by slots 0..n. Process-local, never stored.
struct EnqArea {
  pthread_key_t key;  // each thread's slot index, unless single-threaded
  std::int32_t n;
  std::int32_t* v_base;
  std::int32_t* w_base;
  std::int32_t single_thread;
  EnqSlot* slots;
  std::int32_t wakes;
  std::int32_t sleeps;
};
static_assert(sizeof(EnqArea) % alignof(EnqSlot) == 0, "slots follow the header unpadded");
constexpr std::size_t area_align = std::max(alignof(EnqArea), alignof(EnqSlot));

// The registered area, and the key created for it (deleted when an area replaces it,
// without touching the old area, which may be gone by then).
std::atomic<EnqArea*> enqctrl{nullptr};
pthread_key_t live_key;
bool key_live = false;

// Dump texts; operators and tools read them, so they keep this wording.
constexpr std::string_view dump_not_initiated = "ENQ/DEQ area not initiated\n";
constexpr const char* dump_heads[] = {
    "\nDUMP OF ENQ/DEQ AREA:\n\n",
    "Implementation: ENQPCAS/w with CAS only\n\n",
    "%d wakes, %d sleeps\n\n",
    "THIX   NEXT   WAITFOR\n",
};
constexpr const char* dump_slot = "%4d   %4d%s\n";
constexpr const char* dump_wait_v = "   V(%d) = %d,%d";
constexpr const char* dump_wait_w = "   W(%d) = %d,%d";
constexpr std::int32_t dump_line_room = 82;  // room checked before every line

template <typename T>
std::atomic_ref<T> at(T& word) {
  return std::atomic_ref<T>(word);
}

void fence() { std::atomic_thread_fence(std::memory_order_seq_cst); }

std::int32_t add_fenced(std::int32_t* word, std::int32_t value) {
  fence();
  std::int32_t old = at(*word).fetch_add(value);
  fence();
  return old;
}

// Contending without an area or without an own slot would corrupt the waiter lists
// and leave other threads asleep for ever; a broken link chain reads out of the area.
[[noreturn]] void lock_misuse() { mdrtcp_c(4); }

EnqSlot& slot_of(EnqArea& area, std::int32_t s) {
  if (s < 0 || s > area.n) lock_misuse();
  return area.slots[s];
}

// Wakes every thread on the list that starts at `head`, except slot x (0 = none).
// Returns whether x was on the list.
bool wake_list(EnqArea& area, std::int32_t head, std::int32_t x) {
  std::int32_t woken = 0;
  bool met = false;
  for (std::int32_t s = head; s != 0;) {
    EnqSlot& slot = slot_of(area, s);
    // Read the successor first: once woken, the thread may queue itself again.
    std::int32_t next = at(slot.link).load();
    if (s == x) {
      met = true;
    } else {
      pthread_mutex_lock(&slot.mutex);
      at(slot.link).store(link_woken);
      pthread_mutex_unlock(&slot.mutex);
      pthread_cond_signal(&slot.cond);
      ++woken;
    }
    s = next;
  }
  if (woken != 0) add_fenced(&area.wakes, woken);
  return met;
}

// The calling thread's slot index: stored under the key, 0 when single-threaded.
std::int32_t slot_index(const EnqArea& area) {
  if (area.single_thread != 0) return 0;
  return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(pthread_getspecific(area.key)));
}

// The slot index of the calling thread, for its first wait inside an ENQ.
std::int32_t own_slot(const EnqArea& area) {
  std::int32_t t = slot_index(area);
  if (t == 0 && area.single_thread == 0) lock_misuse();  // 0 ends a waiter list: cannot queue
  return t;
}

void sleep_until_woken(EnqArea& area, EnqSlot& slot, std::int32_t* semaphore) {
  add_fenced(&area.sleeps, 1);
  at(slot.wait).store(semaphore);
  pthread_mutex_lock(&slot.mutex);
  while (at(slot.link).load(std::memory_order_relaxed) != link_woken) {
    pthread_cond_wait(&slot.cond, &slot.mutex);
  }
  pthread_mutex_unlock(&slot.mutex);
  at(slot.wait).store(nullptr);
}

// Word index i of the dump's V(i)/W(i) for a semaphore at `address`; -1 outside.
std::int64_t word_index(const std::int32_t* address, const std::int32_t* base) {
  if (base == nullptr) return -1;
  auto a = reinterpret_cast<std::uintptr_t>(address);
  auto b = reinterpret_cast<std::uintptr_t>(base);
  if (a < b) return -1;
  return static_cast<std::int64_t>((a - b) / sizeof(std::int32_t)) + 1;
}

// Text of the dump line `line` (0-based) into out; returns its length.
std::size_t dump_line(EnqArea& area, std::int32_t line, std::span<char> out) {
  if (line < 2 || line == 3) return spfn(out, dump_heads[line]);
  if (line == 2) {
    return spfn(out, dump_heads[2], at(area.wakes).load(), at(area.sleeps).load());
  }
  std::int32_t s = line - 3;
  EnqSlot& slot = area.slots[s];
  char wait_text[64] = "";
  if (std::int32_t* sem = at(slot.wait).load(); sem != nullptr) {
    std::int64_t v = word_index(sem, area.v_base);
    std::int64_t w = word_index(sem, area.w_base);
    bool use_v = v >= 0 && (w < 0 || v < w);
    spfn(wait_text, use_v ? dump_wait_v : dump_wait_w, use_v ? v : w, at(sem[0]).load(),
         at(sem[1]).load());
  }
  return spfn(out, dump_slot, s, at(slot.link).load(), wait_text);
}

// The rest of an ENQ whose decrement found the semaphore held: queue, sleep or wake, and
// decrement again until the semaphore is ours.
[[gnu::noinline]] void wait_for(std::int32_t* semaphore) {
  auto count = at(semaphore[0]);
  auto head = at(semaphore[1]);
  EnqArea* area = enqctrl.load();
  if (area == nullptr) lock_misuse();
  const std::int32_t t = own_slot(*area);
  EnqSlot& me = area->slots[t];
  do {
    std::int32_t h = head.load();
    do {
      at(me.link).store(h);
      fence();
    } while (!head.compare_exchange_weak(h, t));
    // Undo the decrement. A count that was not below 0 means the holder released
    // inside our window and left the waking to us (then try again at once).
    if (count.fetch_add(1) >= 0 && wake_list(*area, head.exchange(0), t)) continue;
    sleep_until_woken(*area, me, semaphore);
  } while (count.fetch_sub(1) <= 0);
}

}  // namespace
}  // namespace tavik

using namespace tavik;

TAVIK_API std::int32_t enqdeq_size(std::int32_t n) {
  if (n < 0) return -1;
  auto size = static_cast<std::int64_t>(n + std::int64_t{1}) * std::int64_t{sizeof(EnqSlot)} +
              std::int64_t{sizeof(EnqArea)};
  return size > std::numeric_limits<std::int32_t>::max() ? -1 : static_cast<std::int32_t>(size);
}

TAVIK_API std::int32_t enqdeq_init(void* area_address, std::int32_t n, std::int32_t* v_base,
                                   std::int32_t* w_base, std::int32_t single_thread) {
  // The previous area (if any) is no longer reachable from here on.
  enqctrl.store(nullptr);
  if (key_live) {
    pthread_key_delete(live_key);
    key_live = false;
  }
  if (area_address == nullptr || n < 0 ||
      reinterpret_cast<std::uintptr_t>(area_address) % area_align != 0) {
    return -1;
  }
  EnqArea* area = std::construct_at(static_cast<EnqArea*>(area_address));
  area->n = n;
  area->v_base = v_base;
  area->w_base = w_base;
  area->single_thread = single_thread;
  area->slots = reinterpret_cast<EnqSlot*>(area + 1);
  for (std::int32_t i = 0; i <= n; ++i) {
    EnqSlot* slot = std::construct_at(area->slots + i);
    if (pthread_cond_init(&slot->cond, nullptr) != 0) return -1;
    if (pthread_mutex_init(&slot->mutex, nullptr) != 0) return -1;
    slot->link = link_detached;
    slot->wait = nullptr;
  }
  if (single_thread == 0) {
    if (pthread_key_create(&area->key, nullptr) != 0) return -1;
    live_key = area->key;
    key_live = true;
  }
  enqctrl.store(area);
  return 0;
}

TAVIK_API std::int32_t enqdeq_attach(void* /*ignored*/, std::int32_t i) {
  EnqArea* area = enqctrl.load();
  if (area == nullptr) return -1;
  // Slot 0 ends a waiter list, so only the single-thread mode may use it.
  std::int32_t lowest = area->single_thread != 0 ? 0 : 1;
  if (i < lowest || i > area->n) return -1;
  const bool keyed = area->single_thread == 0;
  // A thread that already has a slot is refused before it can claim a second one.
  if (keyed && pthread_getspecific(area->key) != nullptr) return -1;
  std::int32_t detached = link_detached;
  auto link = at(area->slots[i].link);
  if (!link.compare_exchange_strong(detached, 0)) return -1;
  if (keyed &&
      pthread_setspecific(area->key, reinterpret_cast<void*>(static_cast<std::intptr_t>(i))) != 0) {
    link.store(link_detached);
    return -1;
  }
  return 0;
}

TAVIK_API std::int32_t enqdeqix() {
  EnqArea* area = enqctrl.load();
  return area == nullptr ? 0 : slot_index(*area);
}

TAVIK_API void mdrenq(std::int32_t* semaphore) {
  // The locked decrement is itself a full barrier: the uncontended path is this one
  // instruction, kept apart from the waiting so that it needs no stack frame.
  if (at(semaphore[0]).fetch_sub(1) > 0) [[likely]] return;
  wait_for(semaphore);
}

namespace tavik {
bool try_enq(std::int32_t* semaphore) {
  // Free is a count of 1; taking it is the ENQ's decrement from there, and any other
  // count (held, or an ENQ in its window) is left alone.
  std::int32_t free_count = 1;
  return at(semaphore[0]).compare_exchange_strong(free_count, 0);
}
}  // namespace tavik

TAVIK_API void mdrdeq(std::int32_t* semaphore) {
  if (at(semaphore[0]).fetch_add(1) < 0) return;  // an ENQ in its window wakes instead
  // A count that was not negative means every waiter finished its push before our
  // increment (it undoes its decrement only after pushing), so a plain look at the list
  // head suffices when nobody waits; the exchange is for the contended case.
  auto head = at(semaphore[1]);
  if (head.load() == 0) return;
  std::int32_t list = head.exchange(0);
  if (list == 0) return;
  EnqArea* area = enqctrl.load();
  if (area == nullptr) lock_misuse();
  wake_list(*area, list, 0);
}

TAVIK_API void enqdeq_print(char* buffer, std::int32_t* length, std::int32_t* resume) {
  const std::int32_t capacity = *length;
  EnqArea* area = enqctrl.load();
  if (area == nullptr) {
    // Written only when it fits: the caller's buffer is no larger than it says.
    auto n = static_cast<std::int32_t>(dump_not_initiated.size());
    if (capacity >= n) std::memcpy(buffer, dump_not_initiated.data(), dump_not_initiated.size());
    *length = capacity >= n ? n : 0;
    *resume = 0;
    return;
  }
  *length = 0;
  if (capacity < dump_line_room) {
    *resume = 0;
    return;
  }
  std::int32_t used = 0;
  const std::int32_t lines = 4 + area->n;
  for (std::int32_t line = std::max(*resume, std::int32_t{0}); line < lines; ++line) {
    if (capacity - used < dump_line_room) {
      *length = used;
      *resume = line;
      return;
    }
    used += static_cast<std::int32_t>(
        dump_line(*area, line, std::span<char>(buffer + used, dump_line_room)));
  }
  *length = used;
  *resume = 0;
}

TAVIK_API std::int32_t mdrcas_c(std::int32_t* word, std::int32_t expected, std::int32_t value) {
  fence();
  bool swapped = at(*word).compare_exchange_strong(expected, value);
  fence();
  return swapped ? 0 : 1;
}

TAVIK_API std::int32_t mdrali_c(std::int32_t* word, std::int32_t value) {
  return add_fenced(word, value);
}

TAVIK_API std::int32_t mdrrai_c(std::int32_t* word, std::int32_t value) {
  return add_fenced(word, value);
}

TAVIK_API std::int32_t mdrinc(std::int32_t* word) { return at(*word).fetch_add(1); }

TAVIK_API std::int32_t mdrenc(std::int32_t* word) { return add_fenced(word, -1); }

TAVIK_API void mdrsts_c(std::int32_t* word, std::int32_t value) {
  fence();
  at(*word).store(value, std::memory_order_relaxed);
}

TAVIK_API std::int32_t cs(std::int32_t* word, std::int32_t expected, std::int32_t value) {
  return at(*word).compare_exchange_strong(expected, value) ? 0 : 2;
}

TAVIK_API std::int32_t stset(std::int32_t* word) {
  return at(*word).exchange(1) == 0 ? 0 : -1;
}
