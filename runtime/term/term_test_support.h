// Test scaffolding for the terminal routines, whose state is per process: each run forks
// a child that calls the routines with its standard input and output on a
// pseudo-terminal (or on pipes) that the test drives, and reports back through a pipe of
// its own. Every wait is bounded; a child that does not finish in time is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tavik::testing {

// Wait until the child's output shows `expect` (after the previous match), then send;
// with hang_up the test's end of the terminal is closed after that.
struct Exchange {
  std::string expect;
  std::string send;
  bool hang_up = false;
};

struct ChildRun {
  std::string output;  // what the child wrote to its terminal (or standard output and error)
  std::string result;  // what the body returned
  int exit_code = -1;  // the exit status, or 128 + the signal
  bool timed_out = false;
};

struct PtySetup {
  bool kill_char = false;       // leave Ctrl-U as the terminal's kill character
  bool interrupt_char = false;  // leave Ctrl-C as the terminal's interrupt character
  bool echo = true;
  unsigned short rows = 24;
  unsigned short columns = 80;
};

using Body = std::function<std::string()>;

namespace detail {

constexpr auto run_limit = std::chrono::seconds(20);

// A child may end before it reads what the test sends: the write then fails instead of
// ending the test program.
inline void write_all(int fd, const std::string& text) {
  ::signal(SIGPIPE, SIG_IGN);
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    done += static_cast<std::size_t>(w);
  }
}

[[noreturn]] inline void finish_child(const Body& body, int result_fd) {
  std::string result = body();
  std::fflush(nullptr);
  write_all(result_fd, result);
  ::_exit(0);
}

// Reads the child's output and result until both end, sending the script as its cues
// appear; then collects the exit status.
inline ChildRun collect(pid_t pid, int output_fd, int result_fd, const std::vector<Exchange>& script,
                        std::chrono::seconds limit = run_limit) {
  ChildRun run;
  std::size_t step = 0, searched = 0;
  bool output_open = true, result_open = true;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (output_open || result_open) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      run.timed_out = true;
      break;
    }
    pollfd fds[2] = {{output_open ? output_fd : -1, POLLIN, 0}, {result_open ? result_fd : -1, POLLIN, 0}};
    if (::poll(fds, 2, 100) <= 0) continue;
    char buffer[4096];
    if (output_open && fds[0].revents != 0) {
      ssize_t n = ::read(output_fd, buffer, sizeof buffer);
      if (n > 0) {
        run.output.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        output_open = false;  // end of file, or EIO once the terminal's last user is gone
      }
    }
    if (result_open && fds[1].revents != 0) {
      ssize_t n = ::read(result_fd, buffer, sizeof buffer);
      if (n > 0) {
        run.result.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        result_open = false;
      }
    }
    while (step < script.size()) {
      std::size_t at = run.output.find(script[step].expect, searched);
      if (at == std::string::npos) break;
      searched = at + script[step].expect.size();
      write_all(output_fd, script[step].send);
      if (script[step].hang_up) {
        ::close(output_fd);
        output_fd = -1;
        output_open = false;
      }
      ++step;
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (output_fd >= 0) ::close(output_fd);
  ::close(result_fd);
  return run;
}

}  // namespace detail

// Runs the body on a fresh pseudo-terminal: canonical mode with echo, erase DEL, end of
// file Ctrl-D, the signal characters switched off (unless asked for) so that every key
// reaches the program.
inline ChildRun run_on_pty(const Body& body, const std::vector<Exchange>& script, PtySetup setup = {}) {
  int result_pipe[2];
  if (::pipe(result_pipe) != 0) return {};
  termios t{};
  t.c_iflag = ICRNL;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = CS8 | CREAD;
  t.c_lflag = ICANON | ISIG | IEXTEN | ECHOE | (setup.echo ? ECHO : 0);
  for (cc_t& c : t.c_cc) c = _POSIX_VDISABLE;
  t.c_cc[VEOF] = 0x04;
  t.c_cc[VERASE] = 0x7F;
  t.c_cc[VKILL] = setup.kill_char ? 0x15 : _POSIX_VDISABLE;
  t.c_cc[VINTR] = setup.interrupt_char ? 0x03 : _POSIX_VDISABLE;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  winsize size{setup.rows, setup.columns, 0, 0};
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, &t, &size);
  if (pid < 0) return {};
  if (pid == 0) {
    ::close(result_pipe[0]);
    detail::finish_child(body, result_pipe[1]);
  }
  ::close(result_pipe[1]);
  return detail::collect(pid, master, result_pipe[0], script);
}

// Runs the body with standard input from `input` and standard output and error into one
// pipe: no terminal anywhere. A child that runs longer than `limit` is killed.
inline ChildRun run_on_pipes(const Body& body, const std::string& input,
                             std::chrono::seconds limit = detail::run_limit) {
  int in[2], out[2], result_pipe[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(result_pipe) != 0) return {};
  pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
    ::close(result_pipe[0]);
    ::setsid();  // no controlling terminal either
    detail::finish_child(body, result_pipe[1]);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(result_pipe[1]);
  // A pipe holds far more than any test's input, so this write does not wait for the child.
  detail::write_all(in[1], input);
  ::close(in[1]);
  return detail::collect(pid, out[0], result_pipe[0], {}, limit);
}

// Sets variables in the child (a null value unsets).
inline void set_env(const std::vector<std::pair<const char*, const char*>>& vars) {
  for (const auto& [name, value] : vars) {
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
}

}  // namespace tavik::testing
