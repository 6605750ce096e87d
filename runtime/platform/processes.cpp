// Processes (see processes.h). Children are started with posix_spawn from argument
// vectors; the caller's signal state is put back when the child has ended.
#include "runtime/platform/processes.h"

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/platform/status.h"

namespace tavik {
namespace {

constexpr std::size_t command_chars = 539;

// While a child runs, the caller ignores the keyboard's SIGINT and SIGQUIT (they are
// meant for the child) and holds SIGCHLD back, so no handler reaps the child first;
// the child starts with the caller's mask and default actions for the two signals.
class ChildSignals {
 public:
  ChildSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int_);
    sigaction(SIGQUIT, &ignore, &old_quit_);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &block, &old_mask_);

    posix_spawnattr_init(&attr_);
    sigset_t defaults;
    sigemptyset(&defaults);
    if (old_int_.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
    if (old_quit_.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setsigmask(&attr_, &old_mask_);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~ChildSignals() {
    posix_spawnattr_destroy(&attr_);
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  ChildSignals(const ChildSignals&) = delete;
  ChildSignals& operator=(const ChildSignals&) = delete;

  const posix_spawnattr_t* attributes() const { return &attr_; }

 private:
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
  sigset_t old_mask_{};
  posix_spawnattr_t attr_{};
};

// Starts the program with the argument vector and waits for it: its wait status, or -1
// with the error number in *error. A program name without '/' is searched along PATH.
int run_and_wait(const char* program, char* const argv[], int* error) {
  ChildSignals signals;
  pid_t pid = 0;
  if (int rc = posix_spawnp(&pid, program, nullptr, signals.attributes(), argv, environ); rc != 0) {
    *error = rc;
    return -1;
  }
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) == -1) {
    if (errno != EINTR) {
      *error = errno;
      return -1;
    }
  }
  return wait_status;
}

}  // namespace
}  // namespace tavik

TAVIK_API void mdrosc_c(std::int32_t* status, const char* buffer, std::int32_t offset, std::int32_t length) {
  using namespace tavik;
  std::array<char, command_chars + 1> command{};
  std::array<char, 3> dash_c = {'-', 'c', '\0'};
  std::array<char, 3> sh = {'s', 'h', '\0'};
  const char* program = "/bin/sh";
  std::array<char*, 4> argv{};
  if (length < 1) {
    const char* shell = std::getenv("SHELL");
    if (shell != nullptr && shell[0] != '\0') program = shell;
    argv = {const_cast<char*>(program), nullptr};
  } else {
    std::size_t n = std::min(static_cast<std::size_t>(length), command_chars);
    std::memcpy(command.data(), buffer + offset, n);
    argv = {sh.data(), dash_c.data(), command.data(), nullptr};
  }
  int error = 0;
  if (run_and_wait(program, argv.data(), &error) < 0) {
    set_status(status, -1, error);
  } else {
    set_status(status, 0, 0);
  }
}

TAVIK_API void mdrosc(std::int32_t* status, const char* buffer, const std::int32_t* offset,
                      const std::int32_t* length) {
  mdrosc_c(status, buffer, *offset, *length);
}

TAVIK_API std::int32_t mdrslt_c(std::int32_t milliseconds) {
  if (milliseconds == 0) return sched_yield();
  timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
  return select(0, nullptr, nullptr, nullptr, &wait);
}

TAVIK_API std::int32_t mdrslt(const std::int32_t* milliseconds) { return mdrslt_c(*milliseconds); }

TAVIK_API std::int32_t mdrpid(std::int32_t* pid) {
  std::int32_t id = getpid();
  if (pid != nullptr) *pid = id;
  return id;
}

TAVIK_API std::int32_t mdrvua_c(std::int32_t pid) { return kill(pid, 0) == -1 && errno == ESRCH ? 1 : 0; }
