// Thread variables in both modes. The mode is chosen once per process, so each mode runs
// in a re-executed child process (the "threadsafe" death-test style).
#include "runtime/platform/thread_vars.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <thread>

#include <gtest/gtest.h>

namespace {

void check(bool ok, std::source_location where = std::source_location::current()) {
  if (!ok) {
    std::fprintf(stderr, "check at line %u failed\n", static_cast<unsigned>(where.line()));
    _exit(100);
  }
}

std::intptr_t read_slot(std::int32_t k, std::int32_t expected_code = 0) {
  std::int32_t status[2] = {7, 7};
  std::intptr_t value = -1;
  mdrthg_c(status, &value, k);
  check(status[0] == expected_code && status[1] == -1);
  return value;
}

void write_slot(std::int32_t k, std::intptr_t value) {
  std::int32_t status[2] = {7, 7};
  mdrths_c(status, value, k);
  check(status[0] == 0 && status[1] == -1);
}

// Sets the slots up in the given mode, checks the common rules and returns what another
// thread reads from slot 2 after this thread stored a value there.
std::intptr_t value_seen_by_another_thread(bool threaded) {
  read_slot(1, -2);  // not set up yet
  std::int32_t status[2] = {threaded ? 1 : 0, 0};
  mdrthi(status);
  check(status[0] == 0 && status[1] == -1);
  std::int32_t again[2] = {threaded ? 0 : 1, 0};
  mdrthi(again);
  check(again[0] == -2);
  read_slot(0, -1);
  read_slot(5, -1);
  check(read_slot(4) == 0);
  std::intptr_t address = reinterpret_cast<std::intptr_t>(&status);  // wider than 32 bits
  write_slot(2, address);
  check(read_slot(2) == address);
  std::intptr_t seen = -1;
  std::thread([&] { seen = read_slot(2); }).join();
  return seen;
}

class ThreadVariablesDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ThreadVariablesDeathTest, SingleThreadedSlotsAreSharedByAllThreads) {
  auto scenario = [] {
    std::intptr_t seen = value_seen_by_another_thread(false);
    check(seen != 0 && seen == read_slot(2));
    std::exit(0);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ThreadVariablesDeathTest, ThreadedSlotsBelongToEachThread) {
  auto scenario = [] {
    check(value_seen_by_another_thread(true) == 0);
    std::exit(0);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
