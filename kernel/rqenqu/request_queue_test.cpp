/*
 * Drives the queue through its exported calls and reads header words straight from the array by
 * the layout's offsets. One helper lays out a fresh queue, another joins the portions of q_print
 * into one text. Tests that put or get successfully register an ENQ/DEQ area first; the size and
 * damage tests need none, since their calls end before reaching a semaphore.
 */
#include "kernel/rqenqu/request_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kernel/rqenqu/enqdeq_test_area.h"
#include "kernel/rqenqu/request_queue_layout.h"

namespace tavik::kernel {
namespace {

// The arguments must be ones q_size accepts: a -1 turned into size_t would ask for an enormous
// vector. The nonzero fill exposes words that q_init leaves unset.
std::vector<std::int32_t> make_queue(std::int32_t entries, std::int32_t threads) {
  std::vector<std::int32_t> q(static_cast<std::size_t>(q_size(entries, threads)) / 4, 0x5A5A5A5A);
  EXPECT_EQ(q_init(q.data(), entries, threads), 0);
  return q;
}

std::string dump(const std::int32_t* queue, std::int32_t room) {
  std::string all;
  std::vector<char> buf(static_cast<std::size_t>(room));
  std::int32_t state = 0;
  do {
    std::int32_t length = room;
    q_print(queue, buf.data(), &length, &state);
    all.append(buf.data(), static_cast<std::size_t>(length));
    // An empty portion ends the loop even with a nonzero state, so a call that makes no progress
    // cannot hang the test.
    if (length == 0) break;
  } while (state != 0);
  return all;
}

// Integer division gives 1 entry a capacity of 3 x (8 / 3) = 6. The largest count is refused only
// because its byte size, computed in 64 bits, exceeds an int32.
TEST(RequestQueue, SizesFollowTheCapacityRule) {
  struct Case {
    std::int32_t entries, threads, size;
  };
  // C = 3 x ((entries + 7) / 3); size 24 (m + 1) + 56 + 8 C.
  for (const Case& c :
       {Case{128, 4, 24 * 5 + 56 + 8 * 135}, Case{1, 1, 48 + 56 + 8 * 6}, Case{2, 3, 96 + 56 + 8 * 9},
        Case{0, 1, -1}, Case{1, 0, -1}, Case{0x7FFFFFFF, 1, -1}}) {
    EXPECT_EQ(q_size(c.entries, c.threads), c.size) << c.entries << " " << c.threads;
  }
  EXPECT_EQ(q_init(nullptr, 1, 1), -1);
}

TEST(RequestQueue, KeepsOrderAndRefusesWhenFull) {
  EnqdeqTestArea area(2);
  ASSERT_TRUE(area.ok());
  ASSERT_EQ(enqdeq_attach(nullptr, 1), 0);
  std::vector<std::int32_t> q = make_queue(2, 1);  // capacity 9
  ASSERT_EQ(q[rq::capacity], 9);
  for (std::int32_t v = 0; v < 9; ++v) ASSERT_EQ(q_put(q.data(), 100 + v), 0) << v;
  EXPECT_EQ(q_put(q.data(), 999), 1);
  // A refused put returns before it touches the counters, so length and wakes_saved both stay at
  // 9.
  EXPECT_EQ(q[rq::length], 9);
  EXPECT_EQ(q[rq::wakes_saved], 9);  // the one thread never asked yet: busy from the start

  // Half out, refill: the free list is reused and the order stays first in, first out.
  std::int32_t value = 0;
  for (std::int32_t v = 0; v < 5; ++v) {
    q_get(q.data(), 1, &value);
    EXPECT_EQ(value, 100 + v);
  }
  // Gets push freed entries on the head of the free list, so 109 to 113 land in entries 4, 3, 2,
  // 1, 0; the links, not the positions, keep the order.
  for (std::int32_t v = 9; v < 14; ++v) ASSERT_EQ(q_put(q.data(), 100 + v), 0);
  EXPECT_EQ(q_put(q.data(), 999), 1);
  for (std::int32_t v = 5; v < 14; ++v) {
    q_get(q.data(), 1, &value);
    EXPECT_EQ(value, 100 + v);
  }
  EXPECT_EQ(q[rq::length], 0);
  EXPECT_EQ(q[rq::max_length], 9);
  EXPECT_EQ(q[rq::first], rq::none);
  EXPECT_EQ(q[rq::last], rq::none);
}

TEST(RequestQueue, SleepingServersAreWokenAndNothingIsLost) {
  constexpr std::int32_t servers = 3;
  constexpr std::int32_t producers = 3;
  constexpr std::int32_t per_producer = 2000;
  EnqdeqTestArea area(servers + producers);
  ASSERT_TRUE(area.ok());
  // Capacity is 3 x (11 / 3) = 9 for 6000 values, so producers can meet a full queue.
  std::vector<std::int32_t> q = make_queue(4, servers);
  std::atomic<std::int64_t> sum{0};
  std::atomic<std::int32_t> received{0};
  std::vector<std::thread> threads;
  for (std::int32_t s = 1; s <= servers; ++s) {
    threads.emplace_back([&, s] {
      ASSERT_EQ(enqdeq_attach(nullptr, s), 0);
      for (;;) {
        std::int32_t value = 0;
        q_get(q.data(), s, &value);
        if (value < 0) return;
        sum += value;
        ++received;
      }
    });
  }
  std::vector<std::thread> puts;
  for (std::int32_t p = 0; p < producers; ++p) {
    puts.emplace_back([&, p] {
      ASSERT_EQ(enqdeq_attach(nullptr, servers + 1 + p), 0);
      for (std::int32_t v = 1; v <= per_producer; ++v) {
        while (q_put(q.data(), v) != 0) std::this_thread::yield();  // full: the caller keeps it
      }
    });
  }
  // Joining the producers first places the stop values behind all real ones in the FIFO. Each
  // server returns after one negative value, so one per server is enough.
  for (std::thread& t : puts) t.join();
  // The main thread has no slot of its own: stop values go in through a helper thread.
  std::thread stopper([&] {
    for (std::int32_t s = 0; s < servers; ++s) {
      while (q_put(q.data(), -1) != 0) std::this_thread::yield();
    }
  });
  stopper.join();
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(received.load(), producers * per_producer);
  // A lost value and a different one delivered twice would leave the count right but change this
  // sum, 3 x 2001000 = 6003000.
  EXPECT_EQ(sum.load(), std::int64_t{producers} * per_producer * (per_producer + 1) / 2);
  EXPECT_LE(q[rq::max_length], q[rq::capacity]);
}

TEST(RequestQueue, DumpShowsHeaderSlotsAndEntriesInPortions) {
  EnqdeqTestArea area(1);
  ASSERT_TRUE(area.ok());
  ASSERT_EQ(enqdeq_attach(nullptr, 1), 0);
  std::vector<std::int32_t> q = make_queue(1, 2);  // capacity 6
  ASSERT_EQ(q_put(q.data(), 42), 0);
  const std::string whole = dump(q.data(), 4096);
  EXPECT_EQ(whole.rfind("\nDUMP OF RQ AREA:\n\nCapacity:     6\nServers:      2\nQueue length: 1\n", 0), 0u);
  EXPECT_NE(whole.find("Free list:    1\nFirst entry:  0\nLast entry:   0\nQueue sem:    1 0\n"),
            std::string::npos);
  EXPECT_NE(whole.find("\nServer   Busy   Semaphore\n     1      1           0          0\n"),
            std::string::npos);
  // Entry 0 left the free list and is the whole queue, hence link -1; entries 1 and 2 still carry
  // their free links.
  EXPECT_NE(whole.find("    0    -1          42         1     2           0         2     3           0\n"),
            std::string::npos);
  // A buffer with room for one line at a time gives the same text.
  EXPECT_EQ(dump(q.data(), 160), whole);
  // The message takes 22 bytes and is written whole or not at all, so a room of 10 yields nothing.
  EXPECT_EQ(dump(nullptr, 100), "RQ area not initiated\n");
  EXPECT_EQ(dump(nullptr, 10), "");
}

// Place words that disagree with the queue's shape are never followed: a put or get stops
// the process, and the dump ends after the header, which shows them.
TEST(RequestQueue, DamagedPlaceWordsAreNotFollowed) {
  for (const std::int32_t word : {rq::entry_array, rq::slot_array, rq::servers}) {
    std::vector<std::int32_t> q = make_queue(4, 2);
    // With 1000 servers the entries would have to start at word 14 + 6 x 1001 + 1 = 6021, but the
    // word says 33.
    q[static_cast<std::size_t>(word)] = word == rq::servers ? 1000 : 0x3FFF0000;
    // The death check runs the call in a child process, so this process and its queue carry on.
    EXPECT_DEATH(q_put(q.data(), 1), "") << word;
    std::int32_t value = 0;
    EXPECT_DEATH(q_get(q.data(), 1, &value), "") << word;
    const std::string text = dump(q.data(), 4096);
    EXPECT_EQ(text.find("Server   Busy"), std::string::npos) << word;
    EXPECT_NE(text.find("Queue sem:"), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace tavik::kernel
