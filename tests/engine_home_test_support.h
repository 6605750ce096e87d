// Test support of the programs that load the engine library by its bare name: a database
// home in a folder of its own, either a SYSDB the library's own boot made, one that takes
// logins, or a whole database the database generator made.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "server/comm/comm_kernel.h"

namespace tavik::testing {

inline void load_engine_library(void*& library) {
  library = dlopen(server::comm::engine_library, RTLD_NOW);
  ASSERT_NE(library, nullptr) << dlerror();
}

// Every line the event log of the engine library `library` writes while the capture lives:
// the library's log goes to a routine of the test, and back to standard output after.
class EngineEventLines {
 public:
  explicit EngineEventLines(void* library)
      : mode_(reinterpret_cast<Mode>(dlsym(library, "mdrwol0"))),
        routine_(reinterpret_cast<Routine>(dlsym(library, "mdrwolr"))) {
    if (!bound()) return;
    lines().clear();
    routine_([](std::int32_t, const char* line, std::int32_t length) {
      lines().append(line, static_cast<std::size_t>(std::max(length, 0))).push_back('\n');
    });
    mode_(log_to_routine, nullptr);
  }
  ~EngineEventLines() {
    if (!bound()) return;
    mode_(log_to_standard_output, nullptr);
    routine_(nullptr);
  }
  EngineEventLines(const EngineEventLines&) = delete;
  EngineEventLines& operator=(const EngineEventLines&) = delete;
  bool bound() const { return mode_ != nullptr && routine_ != nullptr; }
  static std::string& lines() {
    static std::string text;
    return text;
  }

 private:
  using Mode = void (*)(std::int32_t, std::int32_t*);
  using Routine = void (*)(void (*)(std::int32_t, const char*, std::int32_t));
  static constexpr std::int32_t log_to_standard_output = 0;
  static constexpr std::int32_t log_to_routine = 3;
  Mode mode_;
  Routine routine_;
};

// Loads the engine library into `library` and boots a SYSDB in a fresh folder, `home`; the
// kernel is stopped afterwards, so that the engine start finds it as in a home of its own.
inline void boot_engine_home(void*& library, std::string& home) {
  using BootMemory = void (*)(std::int32_t*);
  using Boot = void (*)(std::int32_t*, std::int32_t, std::int32_t, const std::uint8_t*, std::int32_t,
                        const std::uint8_t*, std::int32_t, std::int32_t);
  using KernelStop = void (*)();
  ASSERT_NO_FATAL_FAILURE(load_engine_library(library));
  char folder[] = "/tmp/tavik-inprocess-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  home = folder;
  auto memory = reinterpret_cast<BootMemory>(dlsym(library, "ugmpo3"));
  auto boot = reinterpret_cast<Boot>(dlsym(library, "ugboo3_c"));
  auto stop = reinterpret_cast<KernelStop>(dlsym(library, "dkend1"));
  ASSERT_TRUE(memory && boot && stop);
  std::int32_t s[2] = {-1, -1};
  memory(s);
  ASSERT_EQ(s[0], 0);
  std::array<std::uint8_t, 256> file{};
  file.fill(' ');
  constexpr std::string_view sysdb = "sysdb92.dbf";
  std::copy(sysdb.begin(), sysdb.end(), file.begin());
  boot(s, 200, 4711, file.data(), 0, reinterpret_cast<const std::uint8_t*>(home.data()), 0,
       static_cast<std::int32_t>(home.size()));
  ASSERT_EQ(s[0], 0);
  stop();
}

// Loads the engine library into `library` and has the program `maker` make a home that a
// normal start opens and that takes logins: the idents ADAM ("secret") and EVE ("apple").
// The maker writes the catalog rows through the engine's modules linked into it, which is
// why it runs as a process of its own; the folder it made comes back as `home`.
inline void login_engine_home(const char* maker, void*& library, std::string& home) {
  ASSERT_NO_FATAL_FAILURE(load_engine_library(library));
  char answer[] = "/tmp/tavik-home-XXXXXX";
  const int fd = mkstemp(answer);
  ASSERT_GE(fd, 0);
  close(fd);
  std::array<char*, 3> argv{const_cast<char*>(maker), answer, nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, maker, nullptr, nullptr, argv.data(), environ), 0) << maker;
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  std::ifstream in(answer);
  home.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::remove(answer);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << maker << " ended with " << status;
  ASSERT_FALSE(home.empty());
}

// Loads the engine library into `library` and has the database generator `program` make the
// database `name` in a fresh folder, `home`, with SYSADM's password `password`: the whole
// catalog, so that the database takes DDL and statements on the catalog. The location file
// that names the database (a default entry and a local one) is `home`/sqlhosts, and
// TAVIK_SQLHOSTS names it from here on. The generator runs as a process of its own because
// it starts the engine inside itself; what it wrote is in `home`/sysdbmake.out. The folder is
// made in `parent`.
inline void generated_database(const char* program, std::string_view name, std::string_view password,
                               void*& library, std::string& home, std::string_view parent = "/tmp") {
  ASSERT_NO_FATAL_FAILURE(load_engine_library(library));
  std::string folder = std::string(parent) + "/tavik-database-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  home = folder;
  const std::string hosts = home + "/sqlhosts";
  std::ofstream(hosts) << "DEFAULT:\n" << name << "\nLOCAL:\n" << name << " '" << home << "'\n";
  setenv("TAVIK_SQLHOSTS", hosts.c_str(), 1);
  unsetenv("TAVIK_DATABASE");
  const std::string out = home + "/sysdbmake.out";
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  const std::string switch_p = "-p";
  std::string secret(password);
  std::string database(name);
  std::array<char*, 5> argv{const_cast<char*>(program), const_cast<char*>(switch_p.c_str()), secret.data(),
                            database.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program, &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  ASSERT_EQ(spawned, 0) << program;
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  std::ifstream in(out);
  const std::string said(std::istreambuf_iterator<char>(in), {});
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program << " ended with " << status << ":\n" << said;
  ASSERT_TRUE(std::filesystem::exists(home + "/sysdb92.dbf")) << said;
}

}  // namespace tavik::testing
