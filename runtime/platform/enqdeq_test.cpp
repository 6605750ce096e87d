// ENQ/DEQ semaphores: the semaphore words, waking of sleepers, slot attachment, the
// resumable dump, and the atomic word operations.
#include "runtime/platform/enqdeq.h"

#include <pthread.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/platform/fatal.h"

namespace {

// An area registered for the test's duration. The destructor unregisters it (init
// refuses a null area and leaves none registered) before the memory goes.
class RegisteredArea {
 public:
  RegisteredArea(std::int32_t n, std::int32_t single_thread, std::int32_t* v_base = nullptr,
                 std::int32_t* w_base = nullptr)
      : mem_((enqdeq_size(n) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)) {
    EXPECT_EQ(enqdeq_init(mem_.data(), n, v_base, w_base, single_thread), 0);
  }
  ~RegisteredArea() { enqdeq_init(nullptr, 0, nullptr, nullptr, 0); }
  RegisteredArea(const RegisteredArea&) = delete;
  RegisteredArea& operator=(const RegisteredArea&) = delete;

 private:
  std::vector<std::max_align_t> mem_;
};

// The whole dump, collected in portions of `capacity` bytes.
std::string full_dump(std::int32_t capacity = 4096) {
  std::string text;
  std::vector<char> buf(capacity);
  std::int32_t resume = 0;
  do {
    std::int32_t length = capacity;
    enqdeq_print(buf.data(), &length, &resume);
    text.append(buf.data(), length);
  } while (resume != 0);
  return text;
}

int wakes_in_dump() {
  std::string text = full_dump();
  std::size_t at = text.find(" wakes, ");
  if (at == std::string::npos) return -1;
  return std::stoi(text.substr(text.rfind('\n', at) + 1));
}

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Polls until `done` holds; fails after a generous bound instead of hanging.
bool eventually(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(EnqDeqSize, OneHeaderAndOneSlotPerThreadPlusSlotZero) {
  const std::int32_t slot = enqdeq_size(1) - enqdeq_size(0);
  EXPECT_GE(static_cast<std::size_t>(slot),
            sizeof(pthread_cond_t) + sizeof(pthread_mutex_t) + 4 + sizeof(void*));
  EXPECT_GE(enqdeq_size(0) - slot, 32);  // the header: eight words, some widened to pointers
  for (std::int32_t n : {2, 7, 100}) EXPECT_EQ(enqdeq_size(n), enqdeq_size(0) + n * slot) << n;
  EXPECT_EQ(enqdeq_size(-1), -1);
  EXPECT_EQ(enqdeq_size(INT_MAX), -1);
}

TEST(EnqDeq, UncontendedEnqAndDeqChangeOnlyTheCount) {
  RegisteredArea area(1, 1);
  ASSERT_EQ(enqdeq_attach(nullptr, 1), 0);
  std::int32_t sem[2] = {1, 0};
  mdrenq(sem);
  EXPECT_EQ(sem[0], 0);
  EXPECT_EQ(sem[1], 0);
  mdrdeq(sem);
  EXPECT_EQ(sem[0], 1);
  EXPECT_EQ(sem[1], 0);
  EXPECT_EQ(wakes_in_dump(), 0);
}

// A try takes only a free semaphore; a held one, or one an ENQ is between its decrement
// and its undo on (count below 0), stays as it was.
TEST(EnqDeq, TryTakesOnlyAFreeSemaphore) {
  RegisteredArea area(1, 1);
  ASSERT_EQ(enqdeq_attach(nullptr, 1), 0);
  std::int32_t sem[2] = {1, 0};
  EXPECT_TRUE(tavik::try_enq(sem));
  EXPECT_EQ(sem[0], 0);
  EXPECT_FALSE(tavik::try_enq(sem));
  EXPECT_EQ(sem[0], 0);
  mdrdeq(sem);
  EXPECT_EQ(sem[0], 1);
  std::int32_t busy[2] = {-1, 0};
  EXPECT_FALSE(tavik::try_enq(busy));
  EXPECT_EQ(busy[0], -1);
}

TEST(EnqDeq, DeqWakesEverySleeperAndEachGetsTheSemaphoreOnce) {
  // The semaphore sits at word 5 of the W area and word 3 of the V area: V is nearer.
  std::int32_t words[8] = {};
  std::int32_t* sem = words + 4;
  sem[0] = 1;
  RegisteredArea area(2, 0, words + 2, words);
  int inside = 0;  // guarded by the semaphore
  mdrenq(sem);
  std::vector<std::thread> sleepers;
  for (std::int32_t slot : {1, 2}) {
    sleepers.emplace_back([sem, slot, &inside] {
      EXPECT_EQ(enqdeq_attach(nullptr, slot), 0);
      mdrenq(sem);
      ++inside;
      mdrdeq(sem);
    });
  }
  // Both asleep: both slot lines name the semaphore, held (0) with a waiter at the head.
  auto asleep = [] {
    std::string text = full_dump();
    return occurrences(text, "   V(3) = 0,1\n") + occurrences(text, "   V(3) = 0,2\n") == 2;
  };
  ASSERT_TRUE(eventually(asleep)) << full_dump();
  EXPECT_NE(full_dump().find("0 wakes, 2 sleeps\n"), std::string::npos);
  mdrdeq(sem);
  // One DEQ woke both. A woken thread that loses the race sleeps again and is woken by
  // the other's DEQ, which may already have happened: the count is at least 2.
  EXPECT_GE(wakes_in_dump(), 2);
  for (auto& t : sleepers) t.join();
  EXPECT_EQ(inside, 2);
  EXPECT_EQ(sem[0], 1);
  EXPECT_EQ(sem[1], 0);
  EXPECT_EQ(full_dump().find("V("), std::string::npos);
}

TEST(EnqDeq, ManyThreadsKeepAPlainCounterExact) {
  constexpr std::int32_t threads = 8;
  constexpr int rounds = 20000;
  RegisteredArea area(threads, 0);
  std::int32_t sem[2] = {1, 0};
  long counter = 0;  // plain on purpose: only the semaphore protects it
  std::vector<std::thread> workers;
  for (std::int32_t slot = 1; slot <= threads; ++slot) {
    workers.emplace_back([&, slot] {
      ASSERT_EQ(enqdeq_attach(nullptr, slot), 0);
      for (int i = 0; i < rounds; ++i) {
        mdrenq(sem);
        ++counter;
        mdrdeq(sem);
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(counter, long{threads} * rounds);
  EXPECT_EQ(sem[0], 1);
  EXPECT_EQ(sem[1], 0);
}

// The fatal stop's dump routine leaves this mark, so that the stop is told apart from
// any other way of dying.
void mark_fatal_stop() { std::fputs("fatal stop\n", stderr); }

TEST(EnqDeqDeathTest, ContendingWithoutASlotStops) {
  RegisteredArea area(1, 0);
  std::int32_t sem[2] = {1, 0};
  mdrenq(sem);
  EXPECT_EXIT(
      {
        mdrtcp_setup(mark_fatal_stop);
        mdrenq(sem);
      },
      ::testing::KilledBySignal(SIGABRT), "^fatal stop\n$");
}

TEST(EnqDeqAttach, SlotsAreClaimedOnceByOneThreadEach) {
  EXPECT_EQ(enqdeq_init(nullptr, 1, nullptr, nullptr, 0), -1);
  EXPECT_EQ(enqdeq_attach(nullptr, 1), -1);  // nothing registered
  EXPECT_EQ(enqdeqix(), 0);
  {
    RegisteredArea area(2, 0);
    for (std::int32_t bad : {-1, 0, 3}) EXPECT_EQ(enqdeq_attach(nullptr, bad), -1) << bad;
    EXPECT_EQ(enqdeq_attach(nullptr, 1), 0);
    EXPECT_EQ(enqdeqix(), 1);
    EXPECT_EQ(enqdeq_attach(nullptr, 2), -1);  // this thread has a slot already
    std::thread([] {
      EXPECT_EQ(enqdeqix(), 0);
      EXPECT_EQ(enqdeq_attach(nullptr, 1), -1);  // taken
      EXPECT_EQ(enqdeq_attach(nullptr, 2), 0);   // not spent by the refusal above
      EXPECT_EQ(enqdeqix(), 2);
    }).join();
  }
  RegisteredArea single(1, 1);
  EXPECT_EQ(enqdeq_attach(nullptr, 0), 0);
  EXPECT_EQ(enqdeq_attach(nullptr, 0), -1);
  EXPECT_EQ(enqdeq_attach(nullptr, 1), 0);
  EXPECT_EQ(enqdeqix(), 0);
}

TEST(EnqDeqPrint, ResumesAtTheLineThatDidNotFit) {
  std::int32_t length = 100;
  std::int32_t resume = 5;
  char buf[200];
  ASSERT_EQ(enqdeq_init(nullptr, 1, nullptr, nullptr, 0), -1);
  enqdeq_print(buf, &length, &resume);
  EXPECT_EQ(std::string(buf, length), "ENQ/DEQ area not initiated\n");
  EXPECT_EQ(resume, 0);
  length = 10;
  enqdeq_print(buf, &length, &resume);
  EXPECT_EQ(length, 0);

  RegisteredArea area(2, 0);
  length = 81;
  enqdeq_print(buf, &length, &resume);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(resume, 0);

  length = 160;  // three heading lines, then less than a line's room is left
  enqdeq_print(buf, &length, &resume);
  EXPECT_EQ(std::string(buf, length),
            "\nDUMP OF ENQ/DEQ AREA:\n\nImplementation: ENQPCAS/w with CAS only\n\n"
            "0 wakes, 0 sleeps\n\n");
  EXPECT_EQ(resume, 3);
  length = 200;
  enqdeq_print(buf, &length, &resume);
  EXPECT_EQ(std::string(buf, length), "THIX   NEXT   WAITFOR\n   1   -999\n   2   -999\n");
  EXPECT_EQ(resume, 0);
}

TEST(AtomicWords, ReturnTheOldValueOrTheOutcome) {
  struct Case {
    const char* name;
    std::function<std::int32_t(std::int32_t*)> op;
    std::int32_t before, result, after;
  };
  const Case cases[] = {
      {"mdrcas_c swaps", [](std::int32_t* w) { return mdrcas_c(w, 5, 9); }, 5, 0, 9},
      {"mdrcas_c differs", [](std::int32_t* w) { return mdrcas_c(w, 4, 9); }, 5, 1, 5},
      {"cs swaps", [](std::int32_t* w) { return cs(w, 5, 9); }, 5, 0, 9},
      {"cs differs", [](std::int32_t* w) { return cs(w, 4, 9); }, 5, 2, 5},
      {"stset on 0", [](std::int32_t* w) { return stset(w); }, 0, 0, 1},
      {"stset on 1", [](std::int32_t* w) { return stset(w); }, 1, -1, 1},
      {"mdrali_c", [](std::int32_t* w) { return mdrali_c(w, -7); }, 5, 5, -2},
      {"mdrali_c wraps", [](std::int32_t* w) { return mdrali_c(w, 1); }, INT_MAX, INT_MAX, INT_MIN},
      {"mdrrai_c", [](std::int32_t* w) { return mdrrai_c(w, 3); }, 5, 5, 8},
      {"mdrinc", [](std::int32_t* w) { return mdrinc(w); }, 5, 5, 6},
      {"mdrenc", [](std::int32_t* w) { return mdrenc(w); }, 5, 5, 4},
      {"mdrsts_c", [](std::int32_t* w) { mdrsts_c(w, 42); return 0; }, 5, 0, 42},
  };
  for (const Case& c : cases) {
    std::int32_t word = c.before;
    EXPECT_EQ(c.op(&word), c.result) << c.name;
    EXPECT_EQ(word, c.after) << c.name;
  }
}

}  // namespace
