// Buffer pools in the multi-user build: threads getting, changing, ordering and releasing
// pages of one pool at once, with a pool small enough that pages are replaced (and
// written behind) while others are held.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/page_alloc.h"
#include "kernel/dkpags/pool_test_support.h"
#include "runtime/platform/enqdeq.h"

namespace tavik::kernel {
namespace {

using testing::buffer_bytes;
using testing::PoolSizes;
using testing::PoolTest;
using testing::TestArea;
using testing::TestDatabank;
using testing::wait_or_stop;

constexpr std::int32_t thread_count = 8;
constexpr std::int32_t pages_per_thread = 8;
constexpr std::int32_t rounds = 300;
constexpr std::int32_t shared_page = 2;
constexpr std::int32_t first_page = 10;

// The ENQ/DEQ area of the test, with a slot per thread.
class EnqArea {
 public:
  EnqArea()
      : memory_((enqdeq_size(thread_count + 1) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)) {
    EXPECT_EQ(enqdeq_init(memory_.data(), thread_count + 1, nullptr, nullptr, 0), 0);
  }
  ~EnqArea() { enqdeq_init(nullptr, 0, nullptr, nullptr, 0); }
  EnqArea(const EnqArea&) = delete;
  EnqArea& operator=(const EnqArea&) = delete;

 private:
  std::vector<std::max_align_t> memory_;
};

// Word 1 of page p: the round that last changed it (page formats keep word 0 for the pool).
std::int32_t stamp_of(std::span<const std::uint8_t> page) { return page_field(page, 4); }

// One thread's work: pairs of its own pages changed together, the second made to wait
// for the first, written through now and then (which writes the first before it); the
// shared page read by everyone meanwhile and changed by each now and then.
void work(const TestDatabank& bank, std::int32_t t, std::int32_t* failures) {
  if (enqdeq_attach(nullptr, t + 1) != 0) ++*failures;
  const std::int32_t base = first_page + t * pages_per_thread;
  for (std::int32_t round = 1; round <= rounds; ++round) {
    const std::int32_t a = base + (round % (pages_per_thread / 2)) * 2;
    auto block_a = bank.block(a);
    auto block_b = bank.block(a + 1);
    const std::int32_t buffer_a = dkget0_c(block_a.data(), get_mode::change);
    const std::int32_t buffer_b = dkget0_c(block_b.data(), get_mode::change);
    if (buffer_a <= 0 || buffer_b <= 0) {
      ++*failures;
      return;
    }
    set_page_field(buffer_bytes(buffer_a), 4, round);
    set_page_field(buffer_bytes(buffer_b), 4, round);
    dkmrk0_c(buffer_b, mark_code::precede, buffer_a);
    dkput0_c(put_mode::changed, buffer_a);

    // Now and then a change hold on the shared page, which readers wait for.
    auto shared = bank.block(shared_page);
    if (round % 5 == t % 5) {
      const std::int32_t held = dkget0_c(shared.data(), get_mode::change);
      if (held <= 0) {
        ++*failures;
      } else {
        set_page_field(buffer_bytes(held), 4, -1);
        std::this_thread::yield();
        set_page_field(buffer_bytes(held), 4, 77);
        dkput0_c(put_mode::changed, held);
      }
    }
    const std::int32_t buffer_s = dkget0_c(shared.data(), get_mode::read);
    if (buffer_s <= 0 || stamp_of(buffer_bytes(buffer_s)) != 77) ++*failures;
    if (buffer_s > 0) dkput0_c(put_mode::read_release, buffer_s);

    if (round % 3 == 0) {
      if (dkwrp0_c(block_b.data(), write_mode::through, buffer_b) != 0) ++*failures;
    } else {
      dkput0_c(put_mode::changed, buffer_b);
    }
  }
}

class MultiUserPoolTest : public PoolTest {};

TEST_F(MultiUserPoolTest, EightThreadsChangePagesWithWriteDependencies) {
  EnqArea enq;
  TestArea area(PoolSizes{40, 4, 0}, build_multi_user);
  ASSERT_TRUE(multi_user());
  TestDatabank bank(first_page + thread_count * pages_per_thread + 8);
  std::vector<std::uint8_t> shared(databank_page_bytes);
  set_page_field(shared, 4, 77);
  bank.write_page(shared_page, shared);

  std::array<std::int32_t, thread_count> failures{};
  std::vector<std::thread> threads;
  for (std::int32_t t = 0; t < thread_count; ++t) {
    threads.emplace_back(work, std::cref(bank), t, &failures[static_cast<std::size_t>(t)]);
  }
  for (auto& thread : threads) thread.join();
  for (std::int32_t t = 0; t < thread_count; ++t) EXPECT_EQ(failures[static_cast<std::size_t>(t)], 0) << t;
  // Pages were replaced, and changed ones written behind, while others were held.
  EXPECT_GT(TestArea::pool_word(databank_page_bytes, pool::pages_swapped_out), 0);

  // Every last change reaches the file.
  auto flush = bank.block(0);
  EXPECT_EQ(dkpag0_c(flush.data(), flush_mode::databank), 0);
  // Nothing is held, and with every page written nothing waits for another.
  const std::int32_t pool_desc = TestArea::pool(databank_page_bytes);
  for (std::int32_t b = kw(pool_desc + pool::highest_frame), seen = 0;
       seen < kw(pool_desc + pool::configured_pages); ++seen, b = kw(b + bcb::ring_next)) {
    EXPECT_EQ(kw(b + bcb::users), 0);
    EXPECT_EQ(kw(b + bcb::dependent_count), 0);
  }
  for (std::int32_t t = 0; t < thread_count; ++t) {
    for (std::int32_t i = 0; i < pages_per_thread; ++i) {
      const std::int32_t page = first_page + t * pages_per_thread + i;
      const std::int32_t pair = i / 2;
      // The last round r <= rounds with r % 4 == pair.
      const std::int32_t last = rounds - ((rounds - pair) % (pages_per_thread / 2));
      EXPECT_EQ(stamp_of(bank.read_page(page)), last) << page;
    }
  }
}

// Whether a thread waits for the change hold of the page in `buffer` (a waiter queued on
// its X-semaphore).
bool change_hold_awaited(std::int32_t buffer) {
  return std::atomic_ref<std::int32_t>(kw(kw(buffer) + bcb_mu::x_semaphore + semaphore_word::waiters))
             .load() != 0;
}

// Flushes the databank on one thread while `holder` (which returns when it has let go of
// every page) works on another, each with its own ENQ/DEQ slot. The flush starts once
// the holder has set its pages up (`ready`). The flush's result.
std::int32_t flush_beside(const TestDatabank& bank, std::atomic<bool>& ready,
                          const std::function<void()>& holder) {
  std::atomic<bool> flushed{false};
  std::int32_t result = 1;
  std::thread flusher([&] {
    EXPECT_EQ(enqdeq_attach(nullptr, 1), 0);
    while (!ready.load()) std::this_thread::yield();
    auto block = bank.block(0);
    result = dkpag0_c(block.data(), flush_mode::databank);
    flushed.store(true);
  });
  std::thread other([&] {
    EXPECT_EQ(enqdeq_attach(nullptr, 2), 0);
    holder();
  });
  wait_or_stop([&] { return flushed.load(); }, "the flush's end");
  flusher.join();
  other.join();
  return result;
}

// A flush batches changed pages O and Q, neither with dependents when selected, and
// keeps the hold of each page whose write it has started. Two ways its holds could meet
// another thread's:
// - While it waits for O, O's holder marks that O precedes Q. Q then needs O written
//   first, and O's write is the flush's own, started and held.
// - It has started O when Q's holder, whom it waits for, asks for O.
// Either way the flush completes what it started before it waits, and both pages reach
// the file, O first.
TEST_F(MultiUserPoolTest, AFlushKeepingStartedWritesNeverWaitsForAnotherHold) {
  constexpr std::int32_t page_o = first_page;
  constexpr std::int32_t page_q = first_page + 1;
  for (const bool marked_while_waiting : {true, false}) {
    SCOPED_TRACE(marked_while_waiting ? "dependency marked meanwhile" : "holder asks for a started page");
    EnqArea enq;
    TestArea area(PoolSizes{40, 4, 0}, build_multi_user);
    TestDatabank bank(first_page + 4);
    std::atomic<bool> ready{false};
    const auto change = [&](std::int32_t page, std::int32_t put) {
      auto block = bank.block(page);
      const std::int32_t buffer = dkget0_c(block.data(), get_mode::change);
      EXPECT_GT(buffer, 0) << page;
      set_page_field(buffer_bytes(buffer), 4, page);
      dkput0_c(put, buffer);
      return buffer;
    };
    // The last page got is the first the flush walks to: O, then Q.
    const std::int32_t result = flush_beside(bank, ready, [&] {
      if (marked_while_waiting) {
        const std::int32_t buffer_q = change(page_q, put_mode::changed);
        const std::int32_t buffer_o = change(page_o, put_mode::changed_keep);
        ready.store(true);
        wait_or_stop([&] { return change_hold_awaited(buffer_o); }, "the flush's wait for O");
        dkmrk0_c(buffer_q, mark_code::precede, buffer_o);
        dkput0_c(put_mode::changed, buffer_o);
      } else {
        const std::int32_t buffer_q = change(page_q, put_mode::changed_keep);
        change(page_o, put_mode::changed);
        ready.store(true);
        wait_or_stop([&] { return change_hold_awaited(buffer_q); }, "the flush's wait for Q");
        auto block_o = bank.block(page_o);
        const std::int32_t buffer_o = dkget0_c(block_o.data(), get_mode::change);
        EXPECT_GT(buffer_o, 0);
        if (buffer_o > 0) dkput0_c(put_mode::change_release, buffer_o);
        dkput0_c(put_mode::changed, buffer_q);
      }
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(stamp_of(bank.read_page(page_o)), page_o);
    EXPECT_EQ(stamp_of(bank.read_page(page_q)), page_q);
    const std::int32_t pool_desc = TestArea::pool(databank_page_bytes);
    for (std::int32_t b = kw(pool_desc + pool::highest_frame), seen = 0;
         seen < kw(pool_desc + pool::configured_pages); ++seen, b = kw(b + bcb::ring_next)) {
      EXPECT_EQ(kw(b + bcb::users), 0);
      EXPECT_EQ(kw(b + bcb::dependent_count), 0);
    }
  }
}

// Release records come from the open-table area, shared by every thread: each thread
// fills two records at a time and gives them back, and no record is handed out twice
// nor lost.
void use_release_records(const TestDatabank& bank, std::int32_t t, std::int32_t* failures) {
  if (enqdeq_attach(nullptr, t + 1) != 0) ++*failures;
  auto block = bank.block(first_page + t);
  const std::int32_t buffer = dkget0_c(block.data(), get_mode::change);
  if (buffer <= 0) {
    ++*failures;
    return;
  }
  const std::int32_t b = kw(buffer);
  constexpr std::int32_t listed = release_record::slots + 1;
  for (std::int32_t round = 0; round < 400; ++round) {
    const std::int32_t first_id = (t + 1) * 100000 + round * listed + 1;
    for (std::int32_t i = 0; i < listed; ++i) {
      if (dkrpl0_c(buffer, first_id + i, databank_page_bytes) != 0) ++*failures;
    }
    std::this_thread::yield();
    std::vector<std::int32_t> seen;
    for (std::int32_t r = kw(b + bcb::release_list); r != 0; r = kw(r + release_record::link)) {
      for (std::int32_t i = 0; i < release_record::slots; ++i) {
        if (const std::int32_t id = kw(r + release_record::first_page + i); id != 0) seen.push_back(id);
      }
    }
    std::sort(seen.begin(), seen.end());
    std::vector<std::int32_t> wanted(listed);
    for (std::int32_t i = 0; i < listed; ++i) wanted[static_cast<std::size_t>(i)] = first_id + i;
    if (seen != wanted) ++*failures;
    dkrpn0_c(0, std::exchange(kw(b + bcb::release_list), 0));  // no databank: the records only go back
  }
  dkput0_c(put_mode::change_release, buffer);
}

TEST_F(MultiUserPoolTest, ThreadsTakeAndGiveBackReleaseRecords) {
  EnqArea enq;
  TestArea area(PoolSizes{40, 4, 0}, build_multi_user);
  TestDatabank bank(first_page + thread_count + 1);
  const std::int32_t table_area = kw(area::table_hash);
  const std::int32_t in_use = dkhmu0_c(table_area);
  std::array<std::int32_t, thread_count> failures{};
  std::vector<std::thread> threads;
  for (std::int32_t t = 0; t < thread_count; ++t) {
    threads.emplace_back(use_release_records, std::cref(bank), t, &failures[static_cast<std::size_t>(t)]);
  }
  for (auto& thread : threads) thread.join();
  for (std::int32_t t = 0; t < thread_count; ++t) EXPECT_EQ(failures[static_cast<std::size_t>(t)], 0) << t;
  EXPECT_EQ(dkhmu0_c(table_area), in_use);
}

// A page about to move writes first the pages that must reach the disk before it, and is
// refused (-31) when one is still unwritten after that. Meanwhile a dependent's own holder
// may be writing it: once that write is complete the dependent no longer counts, whoever
// wrote it. One thread marks page L to precede its held page X and lets L go; another
// writes L through at once while the first moves X. No move is refused, and every one
// takes X to a new id with its bytes.
TEST_F(MultiUserPoolTest, AMoveIsNotRefusedForADependentItsHolderHasWritten) {
  constexpr std::int32_t moves = 3000;
  EnqArea enq;
  TestArea area(PoolSizes{40, 4, 0}, build_multi_user);
  TestDatabank bank(16);
  // X and L are pages of the bitmap's: each move takes a free id and the old one is freed.
  auto x_block = bank.block(0);
  const std::int32_t x = dkhld0_c(x_block.data(), allocate_with_buffer);
  auto l_block = bank.block(0);
  const std::int32_t l = dkhld0_c(l_block.data(), allocate_with_buffer);
  ASSERT_GT(x, 0);
  ASSERT_GT(l, 0);
  dkput0_c(put_mode::changed, l);
  std::atomic<std::int32_t> l_released{0};  // the last round whose L the writer may take
  std::atomic<std::int32_t> l_written{0};
  std::atomic<std::int32_t> refused{0};
  std::atomic<std::int32_t> failures{0};
  std::thread mover([&] {
    if (enqdeq_attach(nullptr, 1) != 0) ++failures;
    for (std::int32_t round = 1; round <= moves; ++round) {
      set_page_field(buffer_bytes(x), 4, round);
      const std::int32_t l_held = dkget0_c(l_block.data(), get_mode::change);
      if (l_held != l) {
        ++failures;
        l_released.store(moves);
        break;
      }
      dkmrk0_c(x, mark_code::precede, l);
      dkput0_c(put_mode::changed, l);
      l_released.store(round);
      auto old_block = bank.block(kw(kw(x) + bcb::io_page_id));
      auto to = bank.block(0);
      const std::int32_t moved = dkhld0_c(to.data(), x);
      if (moved == err::dependent_io) {
        ++refused;
      } else if (moved != x || to[request::page_id] == old_block[request::page_id] ||
                 stamp_of(buffer_bytes(x)) != round || dkfre0_c(old_block.data(), 0) != 0) {
        ++failures;
      }
      while (l_written.load() != round) std::this_thread::yield();
    }
    dkput0_c(put_mode::changed, x);
  });
  std::thread writer([&] {
    if (enqdeq_attach(nullptr, 2) != 0) ++failures;
    for (std::int32_t round = 1; round <= moves; ++round) {
      while (l_released.load() < round) std::this_thread::yield();
      const std::int32_t l_held = dkget0_c(l_block.data(), get_mode::change);
      if (l_held != l || dkwrp0_c(l_block.data(), write_mode::through, l) != 0) ++failures;
      l_written.store(round);
    }
  });
  std::atomic<bool> done{false};
  std::thread joiner([&] {
    mover.join();
    writer.join();
    done.store(true);
  });
  wait_or_stop([&] { return done.load(); }, "the moves' end");
  joiner.join();
  EXPECT_EQ(refused.load(), 0);
  EXPECT_EQ(failures.load(), 0);
}

// What a replacement decision depends on after a get and its release: the pages of the
// ring from the victim head on (-1 for a buffer naming no page) and the pool's counters.
struct PoolState {
  std::vector<std::int32_t> ring;
  std::int32_t requests = 0;
  std::int32_t faults = 0;
  bool operator==(const PoolState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PoolState& state) {
  for (std::int32_t page : state.ring) out << page << ' ';
  return out << "requests " << state.requests << " faults " << state.faults;
}

// The pool's state after each get of a fixed script, in the given build.
std::vector<PoolState> replay_gets(std::int32_t build) {
  struct Get {
    std::int32_t page;
    std::int32_t mode;
  };
  // Misses fill six of the eight buffers; then hits (one on the page already most recent,
  // one on the page just before the victim head, one on the victim head itself), misses
  // that replace, and gets of pages replaced or kept.
  constexpr std::array script{
      Get{1, get_mode::read},    Get{2, get_mode::read},    Get{3, get_mode::change},
      Get{4, get_mode::read},    Get{5, get_mode::read},    Get{6, get_mode::read},
      Get{3, get_mode::read},    Get{3, get_mode::read},    Get{1, get_mode::change},
      Get{5, get_mode::read},    Get{7, get_mode::read},    Get{8, get_mode::read},
      Get{9, get_mode::change},  Get{10, get_mode::read},   Get{2, get_mode::read},
      Get{1, get_mode::read},    Get{3, get_mode::change},  Get{11, get_mode::read},
      Get{4, get_mode::read},    Get{6, get_mode::read},
  };
  EnqArea enq;
  TestArea area(PoolSizes{8, 4, 0}, build);
  TestDatabank bank(16);
  const std::int32_t pool_desc = TestArea::pool(databank_page_bytes);
  std::vector<PoolState> states;
  for (const Get& get : script) {
    auto block = bank.block(get.page);
    const std::int32_t buffer = dkget0_c(block.data(), get.mode);
    EXPECT_GT(buffer, 0) << get.page;
    if (buffer <= 0) break;
    dkput0_c(get.mode == get_mode::read ? put_mode::read_release : put_mode::change_release, buffer);
    PoolState state;
    const std::int32_t head = kw(kw(pool_desc + pool::first_partition) + partition::victim_head);
    std::int32_t b = head;
    do {
      state.ring.push_back(kw(b + bcb::databank) != 0 ? kw(b + bcb::io_page_id) : -1);
      EXPECT_EQ(kw(b + bcb::users), 0);
      b = kw(b + bcb::ring_next);
    } while (b != head);
    state.requests = kw(pool_desc + pool::page_requests);
    state.faults = kw(pool_desc + pool::page_faults);
    states.push_back(std::move(state));
  }
  return states;
}

// The single-user build serves hits without the locks; what it decides must not differ:
// the same script leaves the same ring and counters after every get in both builds.
TEST_F(MultiUserPoolTest, HitsReplaceInTheSameOrderInBothBuilds) {
  const auto single = replay_gets(build_single_user);
  const auto multi = replay_gets(build_multi_user);
  ASSERT_EQ(single.size(), multi.size());
  for (std::size_t step = 0; step < single.size(); ++step) EXPECT_EQ(single[step], multi[step]) << step;
  // A hit makes its page the most recent, the one after the victim head (step 6, page 3);
  // a hit on it again counts the request and moves nothing (step 7).
  ASSERT_GT(single.size(), 7u);
  EXPECT_EQ(single[6].ring[1], 3);
  EXPECT_EQ(single[7].ring, single[6].ring);
  EXPECT_EQ(single[7].requests, single[6].requests + 1);
  EXPECT_EQ(single[7].faults, single[6].faults);
}

}  // namespace
}  // namespace tavik::kernel
