// Critical sections (see critical_section.h).
//
// Enter, leave and delete read the table without taking entry 0, while another thread
// may be growing it. Growth therefore publishes the new pointer array before the new
// count, and never releases an array that a reader may still hold: a replaced array is
// kept, chained from its successor, for the life of the process (a few hundred bytes
// per growth).
#include "runtime/platform/critical_section.h"

#include <pthread.h>

#include <atomic>
#include <memory>

#include "runtime/platform/fatal.h"
#include "runtime/platform/status.h"

namespace tavik {
namespace {

enum EntryState : std::int32_t { never_used = 0, entry_free = 1, allocated = 2 };

struct Entry {
  pthread_mutex_t mutex;
  std::atomic<std::int32_t> state;
};

constexpr std::int32_t static_entries = 11;
constexpr std::int32_t growth = 10;

// The static table: entry 0 (the table lock; state 2 once the table is set up) and
// entry 1 (the initialisation lock, allocated from the start).
Entry cs_t[static_entries] = {
    {PTHREAD_MUTEX_INITIALIZER, never_used}, {PTHREAD_MUTEX_INITIALIZER, allocated},
    {PTHREAD_MUTEX_INITIALIZER, never_used}, {PTHREAD_MUTEX_INITIALIZER, never_used},
    {PTHREAD_MUTEX_INITIALIZER, never_used}, {PTHREAD_MUTEX_INITIALIZER, never_used},
    {PTHREAD_MUTEX_INITIALIZER, never_used}, {PTHREAD_MUTEX_INITIALIZER, never_used},
    {PTHREAD_MUTEX_INITIALIZER, never_used}, {PTHREAD_MUTEX_INITIALIZER, never_used},
    {PTHREAD_MUTEX_INITIALIZER, never_used},
};

// A pointer array: the entries, then one slot that keeps the replaced array reachable.
Entry* static_pointers[static_entries + 1] = {&cs_t[0], &cs_t[1], &cs_t[2], &cs_t[3], &cs_t[4], &cs_t[5],
                                              &cs_t[6], &cs_t[7], &cs_t[8], &cs_t[9], &cs_t[10], nullptr};

std::atomic<Entry**> cs_table{static_pointers};
std::atomic<std::int32_t> cs_size{static_entries};

// Growth routines; written under entry 0 by mdrts0's callers before they allocate.
std::atomic<void* (*)(std::int32_t)> alloc_routine{nullptr};
std::atomic<void (*)(void*)> free_routine{nullptr};

// Grows the table by `growth` entries; called with entry 0 held. False when it cannot.
bool grow_table() {
  auto alloc = alloc_routine.load();
  if (alloc == nullptr) return false;
  std::int32_t old_size = cs_size.load();
  std::int32_t new_size = old_size + growth;
  auto* pointers = static_cast<Entry**>(alloc(static_cast<std::int32_t>(sizeof(Entry*) * (new_size + 1))));
  if (pointers == nullptr) return false;
  auto* block = static_cast<Entry*>(alloc(static_cast<std::int32_t>(sizeof(Entry) * growth)));
  if (block == nullptr) {
    if (auto release = free_routine.load()) release(pointers);
    return false;
  }
  Entry** old_pointers = cs_table.load();
  for (std::int32_t i = 0; i < old_size; ++i) pointers[i] = old_pointers[i];
  for (std::int32_t i = 0; i < growth; ++i) {
    Entry* entry = std::construct_at(&block[i]);
    entry->state.store(never_used);
    pointers[old_size + i] = entry;
  }
  pointers[new_size] = reinterpret_cast<Entry*>(old_pointers);
  // Array first, count second: a reader that sees the new count sees the new array.
  cs_table.store(pointers, std::memory_order_release);
  cs_size.store(new_size, std::memory_order_release);
  return true;
}

// The entry of a number that enter, leave or delete may use, or the fatal stop.
Entry& valid_entry(std::int32_t number) {
  std::int32_t size = cs_size.load(std::memory_order_acquire);
  if (number < 1 || number >= size) mdrtcp_c(4);
  Entry** table = cs_table.load(std::memory_order_acquire);
  Entry& entry = *table[number];
  if (number != 1 && (table[0]->state.load() != allocated || entry.state.load() != allocated)) mdrtcp_c(4);
  return entry;
}

}  // namespace
}  // namespace tavik

TAVIK_API std::int32_t mdrtsa(std::int32_t* number, std::int32_t* os_word) {
  using namespace tavik;
  Entry& guard = *cs_table.load()[0];
  if (int rc = pthread_mutex_lock(&guard.mutex); rc != 0) {
    *number = -1;
    *os_word = os_errno_word(os_op("pthread_mutex_lock"), rc);
    return *os_word;
  }
  if (guard.state.load() == never_used) {
    Entry** table = cs_table.load();
    for (std::int32_t i = 2; i < cs_size.load(); ++i) table[i]->state.store(never_used);
    guard.state.store(allocated);
  }
  *number = -1;
  *os_word = -1;
  std::int32_t found = -1;
  for (std::int32_t i = 2; i < cs_size.load(); ++i) {
    if (cs_table.load()[i]->state.load() != allocated) {
      found = i;
      break;
    }
  }
  if (found < 0) {
    std::int32_t old_size = cs_size.load();
    if (grow_table()) found = old_size;
  }
  if (found >= 0) {
    Entry& entry = *cs_table.load()[found];
    if (entry.state.load() == entry_free) {
      entry.state.store(allocated);
      *number = found;
    } else if (int rc = pthread_mutex_init(&entry.mutex, nullptr); rc != 0) {
      *os_word = os_errno_word(os_op("pthread_mutex_init"), rc);
    } else {
      entry.state.store(allocated);
      *number = found;
    }
  }
  if (int rc = pthread_mutex_unlock(&guard.mutex); rc != 0) {
    *number = -1;
    *os_word = os_errno_word(os_op("pthread_mutex_unlock"), rc);
    return *os_word;
  }
  return 0;
}

TAVIK_API void mdrts0(void* (*alloc)(std::int32_t), void (*release)(void*)) {
  tavik::alloc_routine.store(alloc);
  tavik::free_routine.store(release);
}

TAVIK_API std::int32_t mdrtsb_c(std::int32_t number) {
  if (pthread_mutex_lock(&tavik::valid_entry(number).mutex) != 0) mdrtcp_c(4);
  return 0;
}

TAVIK_API std::int32_t mdrtse_c(std::int32_t number) {
  if (pthread_mutex_unlock(&tavik::valid_entry(number).mutex) != 0) mdrtcp_c(4);
  return 0;
}

TAVIK_API std::int32_t mdrtsd_c(std::int32_t number) {
  tavik::Entry& entry = tavik::valid_entry(number);
  if (number != 1) entry.state.store(tavik::entry_free);
  return 0;
}

TAVIK_API std::int32_t mdrtsb(const std::int32_t* number) { return mdrtsb_c(*number); }
TAVIK_API std::int32_t mdrtse(const std::int32_t* number) { return mdrtse_c(*number); }
TAVIK_API std::int32_t mdrtsd(const std::int32_t* number) { return mdrtsd_c(*number); }
