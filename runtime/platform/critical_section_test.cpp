// Critical sections. The table is process-wide, so the scenarios that depend on a fresh
// table run in a re-executed child process (the "threadsafe" death-test style) and
// report the first failed check through their exit status.
#include "runtime/platform/critical_section.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Ends the child with a message naming the line of the first failed check.
void check(bool ok, std::source_location where = std::source_location::current()) {
  if (!ok) {
    std::fprintf(stderr, "check at line %u failed\n", static_cast<unsigned>(where.line()));
    _exit(100);
  }
}

std::int32_t allocate() {
  std::int32_t number = 0, os_word = 0;
  check(mdrtsa(&number, &os_word) == 0);
  return number;
}

void* test_alloc(std::int32_t size) { return std::malloc(static_cast<std::size_t>(size)); }

class CriticalSectionDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CriticalSectionDeathTest, StaticTableHandsOutNineNumbers) {
  auto scenario = [] {
    check(mdrtsb_c(1) == 0 && mdrtse_c(1) == 0);  // the initialisation lock needs no allocation
    check(mdrtsd_c(1) == 0 && mdrtsb_c(1) == 0 && mdrtse_c(1) == 0);  // and is never deleted
    for (std::int32_t expected = 2; expected <= 10; ++expected) check(allocate() == expected);
    std::int32_t number = 0, os_word = 0;
    check(mdrtsa(&number, &os_word) == 0 && number == -1 && os_word == -1);
    // A deleted number is handed out again, lowest first.
    check(mdrtsd_c(7) == 0 && mdrtsd_c(4) == 0);
    check(allocate() == 4 && allocate() == 7);
    check(mdrtsb_c(4) == 0 && mdrtse_c(4) == 0);
    std::exit(0);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

TEST_F(CriticalSectionDeathTest, RegisteredRoutinesGrowTheTableByTen) {
  auto scenario = [] {
    mdrts0(test_alloc, std::free);
    for (std::int32_t i = 0; i < 9; ++i) allocate();
    check(allocate() == 11);
    for (std::int32_t expected = 12; expected <= 20; ++expected) check(allocate() == expected);
    check(allocate() == 21);  // the second growth
    check(mdrtsb_c(20) == 0 && mdrtse_c(20) == 0);
    std::exit(0);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

TEST_F(CriticalSectionDeathTest, MisuseEndsTheProcessWithStatusFour) {
  auto number_zero = [] { mdrtsb_c(0); };
  auto beyond_table = [] { mdrtse_c(11); };
  auto before_setup = [] { mdrtsb_c(2); };
  auto deleted = [] {
    std::int32_t n = allocate();
    mdrtsd_c(n);
    mdrtsb_c(n);
  };
  auto unallocated = [] {
    allocate();
    mdrtsb_c(3);
  };
  EXPECT_EXIT(number_zero(), ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_EXIT(beyond_table(), ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_EXIT(before_setup(), ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_EXIT(deleted(), ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_EXIT(unallocated(), ::testing::KilledBySignal(SIGABRT), "");
}

// Threads enter and leave their sections while others allocate and grow the table.
TEST_F(CriticalSectionDeathTest, EnterWhileAnotherThreadGrowsTheTable) {
  auto scenario = [] {
    mdrts0(test_alloc, std::free);
    std::int32_t shared = allocate();
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 20000; ++i) {
          mdrtsb_c(shared);
          ++counter;
          mdrtse_c(shared);
        }
      });
    }
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) allocate();
    });
    for (auto& thread : threads) thread.join();
    check(counter == 4 * 20000);
    std::exit(0);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
