// Request queue (request_queue.h): a FIFO of words in a word array, laid out by
// request_queue_layout.h. The header, the lists and the busy flags change only while the
// queue semaphore is held; the dump reads them without it, so every access is atomic.
//
// No lost wake-up: a server thread marks itself idle while it holds the queue semaphore
// and sleeps after releasing it; a put that chose it releases its slot semaphore, which
// counts, so a wake given between the two is found by the sleep.
#include "kernel/rqenqu/request_queue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <span>

#include "kernel/rqenqu/request_queue_layout.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/platform/fatal.h"
#include "runtime/platform/spf.h"

namespace tavik::kernel::rq {
namespace {

// One queue, addressed through its word array.
class Queue {
 public:
  explicit Queue(std::int32_t* words) : w_(words) {}

  std::int32_t get(std::int32_t offset) const {
    return std::atomic_ref(w_[offset]).load(std::memory_order_relaxed);
  }
  void set(std::int32_t offset, std::int32_t value) const {
    std::atomic_ref(w_[offset]).store(value, std::memory_order_relaxed);
  }

  // The place words agree with the thread count and the capacity is a whole number of
  // dump rows: the shape that q_init gives. The entry and slot places are followed only
  // when this holds.
  bool well_formed() const {
    const std::int64_t m = get(servers);
    const std::int32_t c = get(capacity);
    return m >= 1 && c >= 3 && c % 3 == 0 && get(slot_array) == header_words + 1 &&
           get(entry_array) == header_words + slot_words * (m + 1) + 1;
  }

  std::int32_t* semaphore() const { return w_ + queue_semaphore; }
  std::int32_t slot(std::int32_t i) const { return get(slot_array) - 1 + slot_words * i; }
  std::int32_t entry(std::int32_t e) const { return get(entry_array) - 1 + entry_words * e; }
  std::int32_t* slot_semaphore_of(std::int32_t i) const { return w_ + slot(i) + rq::slot_semaphore; }

 private:
  std::int32_t* w_;
};

// The queue's lists are kept by this module alone; an entry number outside the capacity,
// or place words that disagree with its shape, mean the queue's memory was overwritten,
// and following them would write elsewhere.
[[noreturn]] void damaged() { mdrtcp_c(4); }

void check_shape(const Queue& q) {
  if (!q.well_formed()) damaged();
}

std::int32_t checked_entry(const Queue& q, std::int32_t e) {
  if (e < 0 || e >= q.get(capacity)) damaged();
  return e;
}

// --- Dump --------------------------------------------------------------------------------

constexpr std::int32_t line_room = 160;
constexpr const char* head_lines[] = {
    "\nDUMP OF RQ AREA:\n\n", "Capacity:     %d\n", "Servers:      %d\n",
    "Queue length: %d\n",     "Max Q length: %d\n", "Wakes saved:  %d\n",
    "Free list:    %d\n",     "First entry:  %d\n", "Last entry:   %d\n",
};
constexpr std::int32_t head_values[] = {0,           capacity,  servers, length, max_length,
                                        wakes_saved, free_head, first,   last};
constexpr std::int32_t head_count = 9;

// Text of dump line `line` into out; its length, or -1 past the last line.
std::int32_t dump_line(const Queue& q, std::int32_t line, std::span<char> out) {
  if (line == 0) return static_cast<std::int32_t>(spfn(out, head_lines[0]));
  if (line < head_count)
    return static_cast<std::int32_t>(spfn(out, head_lines[line], q.get(head_values[line])));
  line -= head_count;
  if (line == 0) {
    return static_cast<std::int32_t>(
        spfn(out, "Queue sem:    %d %d\n", q.get(queue_semaphore), q.get(queue_semaphore + 1)));
  }
  if (!q.well_formed()) return -1;  // the header shows the damage; its places are not followed
  if (line == 1) return static_cast<std::int32_t>(spfn(out, "\nServer   Busy   Semaphore\n"));
  line -= 2;
  const std::int32_t m = q.get(servers);
  if (line < m) {
    const std::int32_t s = q.slot(line + 1);
    return static_cast<std::int32_t>(spfn(out, "%6d   %4d  %10d %10d\n", line + 1, q.get(s + slot_busy),
                                          q.get(s + rq::slot_semaphore), q.get(s + rq::slot_semaphore + 1)));
  }
  line -= m;
  if (line == 0) {
    return static_cast<std::int32_t>(
        spfn(out, "\n  Rqe  Link       Value       Rqe  Link       Value       Rqe  Link       Value\n"));
  }
  const std::int32_t e = 3 * (line - 1);
  if (e >= q.get(capacity)) return -1;
  auto link = [&](std::int32_t i) { return q.get(q.entry(e + i) + entry_link); };
  auto value = [&](std::int32_t i) { return q.get(q.entry(e + i) + entry_value); };
  return static_cast<std::int32_t>(spfn(out, "%5d %5d %11d     %5d %5d %11d     %5d %5d %11d\n", e, link(0),
                                        value(0), e + 1, link(1), value(1), e + 2, link(2), value(2)));
}

}  // namespace
}  // namespace tavik::kernel::rq

using namespace tavik::kernel::rq;

TAVIK_API std::int32_t q_size(std::int32_t entries, std::int32_t threads) {
  if (entries < 1 || threads < 1) return -1;
  const std::int64_t bytes = 4 * queue_words(capacity_for(entries), threads);
  return bytes > std::numeric_limits<std::int32_t>::max() ? -1 : static_cast<std::int32_t>(bytes);
}

TAVIK_API std::int32_t q_init(std::int32_t* queue, std::int32_t entries, std::int32_t threads) {
  const std::int32_t bytes = q_size(entries, threads);
  if (queue == nullptr || bytes < 0) return -1;
  std::memset(queue, 0, static_cast<std::size_t>(bytes));
  const auto c = static_cast<std::int32_t>(capacity_for(entries));
  Queue q(queue);
  q.set(queue_semaphore, 1);
  q.set(capacity, c);
  q.set(servers, threads);
  q.set(free_head, 0);
  q.set(first, none);
  q.set(last, none);
  q.set(slot_array, header_words + 1);
  q.set(entry_array, header_words + slot_words * (threads + 1) + 1);
  for (std::int32_t i = 0; i <= threads; ++i)
    q.set(q.slot(i) + slot_busy, 1);  // busy until its first get; its semaphore starts held
  for (std::int32_t e = 0; e < c; ++e) q.set(q.entry(e) + entry_link, e + 1 < c ? e + 1 : none);
  return 0;
}

TAVIK_API std::int32_t q_put(std::int32_t* queue, std::int32_t value) {
  const Queue q(queue);
  check_shape(q);
  mdrenq(q.semaphore());
  const std::int32_t e = q.get(free_head);
  if (e == none) {
    mdrdeq(q.semaphore());
    return 1;
  }
  const std::int32_t at = q.entry(checked_entry(q, e));
  q.set(free_head, q.get(at + entry_link));
  q.set(at + entry_link, none);
  q.set(at + entry_value, value);
  if (const std::int32_t tail = q.get(last); tail == none) {
    q.set(first, e);
  } else {
    q.set(q.entry(checked_entry(q, tail)) + entry_link, e);
  }
  q.set(last, e);
  const std::int32_t n = q.get(length) + 1;
  q.set(length, n);
  q.set(max_length, std::max(n, q.get(max_length)));

  std::int32_t idle = 0;
  for (std::int32_t i = 1; i <= q.get(servers) && idle == 0; ++i) {
    if (q.get(q.slot(i) + slot_busy) == 0) idle = i;
  }
  if (idle != 0) q.set(q.slot(idle) + slot_busy, 1);
  mdrdeq(q.semaphore());
  if (idle != 0) {
    mdrdeq(q.slot_semaphore_of(idle));
  } else {
    mdrinc(queue + wakes_saved);
  }
  return 0;
}

TAVIK_API void q_get(std::int32_t* queue, std::int32_t thread, std::int32_t* value) {
  const Queue q(queue);
  check_shape(q);
  if (thread < 1 || thread > q.get(servers)) damaged();
  for (;;) {
    mdrenq(q.semaphore());
    q.set(q.slot(thread) + slot_busy, 1);
    const std::int32_t e = q.get(first);
    if (e != none) {
      const std::int32_t at = q.entry(checked_entry(q, e));
      *value = q.get(at + entry_value);
      const std::int32_t next = q.get(at + entry_link);
      q.set(first, next);
      if (next == none) q.set(last, none);
      q.set(at + entry_link, q.get(free_head));
      q.set(free_head, e);
      q.set(length, q.get(length) - 1);
      mdrdeq(q.semaphore());
      return;
    }
    q.set(q.slot(thread) + slot_busy, 0);
    mdrdeq(q.semaphore());
    mdrenq(q.slot_semaphore_of(thread));
  }
}

TAVIK_API void q_print(const std::int32_t* queue, char* text, std::int32_t* length, std::int32_t* state) {
  const std::int32_t room = *length;
  *length = 0;
  if (queue == nullptr) {
    constexpr std::string_view missing = "RQ area not initiated\n";
    if (room >= static_cast<std::int32_t>(missing.size())) {
      std::memcpy(text, missing.data(), missing.size());
      *length = static_cast<std::int32_t>(missing.size());
    }
    *state = 0;
    return;
  }
  // The dump only reads; the words are not const because the queue's accessors serve both.
  const Queue q(const_cast<std::int32_t*>(queue));
  std::array<char, line_room> line{};
  std::int32_t used = 0;
  for (std::int32_t n = std::max(*state, 0);; ++n) {
    if (room - used < line_room) {
      *length = used;
      *state = n;
      return;
    }
    const std::int32_t size = dump_line(q, n, line);
    if (size < 0) break;
    std::memcpy(text + used, line.data(), static_cast<std::size_t>(size));
    used += size;
  }
  *length = used;
  *state = 0;
}
