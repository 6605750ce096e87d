// The C program in the form a precompiler emits (hli_program.c) run against a database the
// database generator makes: it connects in process through the client library alone and
// reports every check it makes; its exit status and what it said are checked here.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "tests/engine_home_test_support.h"

namespace {

constexpr std::string_view program_database = "program";
constexpr std::string_view program_password = "Secret1";

TEST(HliProgram, RunsFromConnectToDisconnect) {
  setenv("TAVIK_MODE", "single", 1);
  void* library = nullptr;
  std::string home;
  ASSERT_NO_FATAL_FAILURE(
      tavik::testing::generated_database(SYSDBMAKE, program_database, program_password, library, home));
  const std::string out = home + "/program.out";
  std::array<int, 2> input{};
  ASSERT_EQ(pipe(input.data()), 0);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, input[0], 0);
  posix_spawn_file_actions_addclose(&files, input[1]);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  std::string program = HLI_PROGRAM;
  std::string database(program_database);
  std::string user = "SYSADM";
  std::array<char*, 4> argv{program.data(), database.data(), user.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  close(input[0]);
  const std::string line = std::string(program_password) + "\n";
  EXPECT_EQ(write(input[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  close(input[1]);
  ASSERT_EQ(spawned, 0) << program;
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  std::ifstream said_file(out);
  const std::string said(std::istreambuf_iterator<char>(said_file), {});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ended with " << status << ":\n" << said;
  unsetenv("TAVIK_SQLHOSTS");
  std::filesystem::remove_all(home);
}

}  // namespace
