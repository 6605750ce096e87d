// Fatal stop and keyboard-interrupt checking. The stops run in child processes
// (death tests); the interrupt tests raise SIGINT at the test process itself.
#include "runtime/platform/fatal.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

void dump_to_stderr() { std::fputs("DUMP\n", stderr); }

TEST(FatalStopDeathTest, SmallStatusExitsWithoutTheDumpRoutine) {
  mdrtcp_setup(dump_to_stderr);
  for (std::int32_t status : {0, 1, 3}) {
    EXPECT_EXIT(mdrtcp_c(status), ::testing::ExitedWithCode(status), ::testing::Not(::testing::HasSubstr("DUMP")));
  }
  std::int32_t by_reference = 2;
  EXPECT_EXIT(mdrxit(&by_reference), ::testing::ExitedWithCode(2), "");
  mdrtcp_setup(nullptr);
}

TEST(FatalStopDeathTest, LargeStatusDumpsOnceAndAborts) {
  mdrtcp_setup(dump_to_stderr);
  EXPECT_EXIT(mdrtcp_c(4), ::testing::KilledBySignal(SIGABRT), "^DUMP\n$");
  mdrtcp_setup(nullptr);
  EXPECT_EXIT(mdrtcp_c(9), ::testing::KilledBySignal(SIGABRT), "");
}

TEST(FatalStopDeathTest, LevelsOutsideOneToFourBecomeFour) {
  mdrtcp_setup(dump_to_stderr);
  EXPECT_EXIT(lrtcp1_c(2), ::testing::ExitedWithCode(2), ::testing::Not(::testing::HasSubstr("DUMP")));
  for (std::int32_t level : {0, 4, 7, -1}) {
    EXPECT_EXIT(lrtcp1_c(level), ::testing::KilledBySignal(SIGABRT), "DUMP");
  }
  mdrtcp_setup(nullptr);
}

// Leaves SIGINT at its default disposition whatever a test did.
class KeyboardInterrupt : public ::testing::Test {
 protected:
  void TearDown() override {
    std::int32_t status[2];
    mdrdki_c(status, 1);
    std::signal(SIGINT, SIG_DFL);
  }
};

TEST_F(KeyboardInterrupt, OneInterruptIsReportedOnce) {
  std::int32_t status[2];
  EXPECT_EQ(mdrxki_c(1), -1);  // checking is off
  mdreki_c(status, 1);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(mdrxki_c(1), 0);
  std::raise(SIGINT);
  EXPECT_EQ(mdrxki_c(2), 0);  // another mode never consumes
  EXPECT_EQ(mdrxki_c(1), 1);
  EXPECT_EQ(mdrxki_c(1), 0);
  mdreki_c(status, 1);
  EXPECT_EQ(status[0], 1);  // already on
  mdrdki_c(status, 1);
  EXPECT_EQ(status[0], 0);
  mdrdki_c(status, 1);
  EXPECT_EQ(status[0], -1);  // already off
}

TEST_F(KeyboardInterrupt, OnlyTakenOverFromTheDefaultDisposition) {
  std::signal(SIGINT, SIG_IGN);
  std::int32_t status[2];
  mdreki_c(status, 1);
  EXPECT_EQ(status[0], -1);
  EXPECT_EQ(mdrxki_c(1), -1);
  struct sigaction current = {};
  sigaction(SIGINT, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_IGN);
  mdreki_c(status, 3);  // any other mode does nothing
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(mdrxki_c(1), -1);
}

void announce_exit_handlers() { std::fputs("exit handlers ran\n", stderr); }

TEST(KeyboardInterruptDeathTest, DoubleInterruptStopsTheProgramFromTheHandler) {
  // Exit handlers and stdio may need locks that the interrupted thread holds, so the
  // handler ends the process without them, after its message.
  auto twice = [] {
    std::atexit(announce_exit_handlers);
    std::int32_t status[2];
    mdreki_c(status, 1);
    std::raise(SIGINT);
    std::raise(SIGINT);
    std::fputs("still running\n", stderr);
  };
  EXPECT_EXIT(twice(), ::testing::ExitedWithCode(2),
              ::testing::AllOf(::testing::HasSubstr("Interrupted: program stopped\n"),
                               ::testing::Not(::testing::HasSubstr("exit handlers ran")),
                               ::testing::Not(::testing::HasSubstr("still running"))));
}

TEST(PlatformStubs, HostLookupByAddressIsNotOffered) {
  std::int32_t status[2] = {0, 0};
  mdrhba_c(status, 1, 2, 3);
  EXPECT_EQ(status[0], -21007);
  EXPECT_EQ(status[1], -1);
  EXPECT_EQ(VGStart(), 0);
}

}  // namespace
