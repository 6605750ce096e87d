// The progress check: silent when the count matches, one line with both numbers otherwise.
#include "tools/sysdbmake/progress.h"

#include <string>

#include <gtest/gtest.h>

#include "runtime/term/term_test_support.h"
#include "runtime/term/terminal_api.h"

namespace {

using tavik::testing::run_on_pipes;

// Captures what the progress check writes after a given number of steps. Each run sets the
// expected number, counts the steps and makes the check between opening and closing the terminal
// on pipes, so an empty result means the check was silent. The counter is shared by the whole
// process, so each run has to set it first.
std::string CheckAfter(std::int32_t expected, std::int32_t ticks) {
  return run_on_pipes(
             [=] {
               std::int32_t status = 0;
               mdrotf(&status);
               ugpbb3_c(expected);
               for (std::int32_t i = 0; i < ticks; ++i) ugpbt3();
               ugpbe3();
               mdrctf();
               return std::string();
             },
             "")
      .output;
}

TEST(ProgressCounter, ChecksTheCountAgainstTheExpectedNumber) {
  EXPECT_EQ(CheckAfter(kCreateSteps, 522), "");
  EXPECT_EQ(CheckAfter(kCreateSteps, 520), "Progress bar out of synch. Value =      520, expected      522\n");
  // Setting the expected number starts a new count.
  EXPECT_EQ(run_on_pipes(
                [] {
                  std::int32_t status = 0;
                  mdrotf(&status);
                  ugpbb3_c(2);
                  ugpbt3();
                  // Drops the step counted above. If it were kept, the count would be 2 against an
                  // expected 1 and a line would be written.
                  ugpbb3_c(1);
                  ugpbt3();
                  ugpbe3();
                  return std::string();
                },
                "")
                .output,
            "");
}

}  // namespace
