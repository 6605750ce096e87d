// Shell commands, the user's shell, sleeping and process ids. Commands leave marker
// files in a scratch directory; SHELL and standard input are restored after each test.
#include "runtime/platform/processes.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "runtime/platform/test_support.h"

namespace {

using tavik::testing::ScopedEnv;
using tavik::testing::TempDir;

// Exercises the process routines against the real operating system. The helper presets both status
// words to 9, so a word the routine leaves unwritten cannot pass for a result, and returns them as
// a pair for one comparison. Since a command's exit status is not reported, the command tests look
// for marker files to learn what really ran. The remaining tests check the sleep against a steady
// clock and the existence test against the test's own process and a finished child.
std::pair<std::int32_t, std::int32_t> run(const std::string& buffer, std::int32_t offset, std::int32_t length) {
  std::int32_t status[2] = {9, 9};
  mdrosc_c(status, buffer.data(), offset, length);
  return {status[0], status[1]};
}

TEST(ShellCommand, RunsTheGivenPartOfTheText) {
  TempDir tmp;
  std::string command = "touch " + (tmp / "ran");
  // Offset 2 skips "XX" and the length stops before the second touch, so reading past the length
  // would create "beyond".
  std::string buffer = "XX" + command + "; touch " + (tmp / "beyond");
  EXPECT_EQ(run(buffer, 2, static_cast<std::int32_t>(command.size())), std::make_pair(0, 0));
  EXPECT_TRUE(std::filesystem::exists(tmp / "ran"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "beyond"));
  // The exit status of a command that ran is not a failure.
  std::int32_t status[2];
  std::int32_t offset = 0, length = 6;
  mdrosc(status, "exit 3", &offset, &length);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(status[1], 0);
}

TEST(ShellCommand, TextBeyondFiveHundredThirtyNineBytesIsCut) {
  TempDir tmp;
  // "true" (4 bytes) and 535 blanks fill the 539 accepted bytes exactly. The cut text is still a
  // valid command, so only the missing marker shows the cut.
  std::string buffer = "true" + std::string(535, ' ') + "; touch " + (tmp / "cut");  // ';' is byte 540
  EXPECT_EQ(run(buffer, 0, static_cast<std::int32_t>(buffer.size())), std::make_pair(0, 0));
  EXPECT_FALSE(std::filesystem::exists(tmp / "cut"));
}

TEST(ShellCommand, StartsTheShellNamedBySHELL) {
  TempDir tmp;
  // The script derives the marker's directory from $0, its own path.
  std::string shell = tmp.write_file("fake shell", "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
  chmod(shell.c_str(), 0755);
  ScopedEnv env("SHELL", shell.c_str());  // a blank in the name is no word boundary
  EXPECT_EQ(run("", 0, 0), std::make_pair(0, 0));
  EXPECT_TRUE(std::filesystem::exists(tmp / "started"));
}

TEST(ShellCommand, SHELLIsAProgramNameNotACommandLine) {
  TempDir tmp;
  std::string value = "/nonexistent/sh; touch " + (tmp / "injected");
  ScopedEnv env("SHELL", value.c_str());
  // Length -1 selects the shell just as 0 does. The whole value is looked up as one program name,
  // hence ENOENT.
  EXPECT_EQ(run("", 0, -1), std::make_pair(-1, ENOENT));
  EXPECT_FALSE(std::filesystem::exists(tmp / "injected"));
}

TEST(ShellCommand, WithoutSHELLTheStandardShellReadsStandardInput) {
  TempDir tmp;
  ScopedEnv env("SHELL", nullptr);
  std::string script = "touch " + (tmp / "from-stdin") + "\n";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
  // Closing the write end lets the shell meet end of file after the script; otherwise it would
  // wait for more input, and the test with it.
  close(fds[1]);
  int saved = dup(STDIN_FILENO);
  dup2(fds[0], STDIN_FILENO);
  // The result is kept and checked only after standard input is back in place.
  auto result = run("", 0, 0);
  dup2(saved, STDIN_FILENO);
  close(saved);
  close(fds[0]);
  EXPECT_EQ(result, std::make_pair(0, 0));
  EXPECT_TRUE(std::filesystem::exists(tmp / "from-stdin"));
}

TEST(Sleep, ZeroYieldsAndOtherValuesSleepAtLeastThatLong) {
  EXPECT_EQ(mdrslt_c(0), 0);
  auto start = std::chrono::steady_clock::now();
  std::int32_t ms = 120;
  EXPECT_EQ(mdrslt(&ms), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
}

TEST(Processes, OwnIdExistsAndAReapedChildDoesNot) {
  std::int32_t pid = 0;
  EXPECT_EQ(mdrpid(&pid), getpid());
  EXPECT_EQ(pid, getpid());
  EXPECT_EQ(mdrvua_c(pid), 0);

  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  int status = 0;
  // A finished child keeps its process id until it is waited for, so the wait must come before the
  // existence test.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(mdrvua_c(child), 1);
}

}  // namespace
