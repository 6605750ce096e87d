// Fatal stop, exit and keyboard-interrupt hooks (see fatal.h).
//
// Owns the process-wide dump routine and the keyboard-interrupt state. The interrupt
// state is written by the SIGINT handler and read by mdrxki_c without a lock, so it is
// kept in lock-free atomics. The handler may interrupt a thread inside malloc, stdio or
// any lock, so it does only async-signal-safe work: when it stops the program it writes
// a prepared message with write(2) and ends with _exit, running no exit handlers.
#include "runtime/platform/fatal.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "runtime/platform/status.h"

namespace tavik {
namespace {

std::atomic<void (*)()> dump_routine{nullptr};

// Keyboard-interrupt state.
volatile std::sig_atomic_t mdr_kicflag = 0;  // checking is on
volatile std::sig_atomic_t mdr_kioccur = 0;  // an interrupt arrived and is unconsumed
std::atomic<std::time_t> mdr_kitime{0};      // time of the last interrupt, in seconds
static_assert(std::atomic<std::time_t>::is_always_lock_free, "the SIGINT handler may not take a lock");
// Non-zero when another part of the program owns SIGINT; nothing in the system sets it.
constexpr int fmd_kicflag = 0;

// The handler is installed one-shot (System V semantics) and re-installs itself.
void mdr_onintr(int);

bool install_interrupt_handler(struct sigaction* previous) {
  struct sigaction action = {};
  action.sa_handler = mdr_onintr;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  return sigaction(SIGINT, &action, previous) == 0;
}

void restore_default_interrupt() {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

// Ends the program from inside the handler: the status of an orderly stop, but without
// exit handlers or stdio flushing, which could wait forever on a lock that the
// interrupted thread holds.
[[noreturn]] void stop_on_interrupt() {
  constexpr int interrupted_status = 2;
  static constexpr char message[] = "\nInterrupted: program stopped\n";
  // Nothing can be done about a failed write here; the exit status tells the story.
  [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
  ::_exit(interrupted_status);
}

void mdr_onintr(int) {
  std::time_t now = std::time(nullptr);
  install_interrupt_handler(nullptr);
  if (mdr_kicflag == 0) stop_on_interrupt();
  // A second interrupt within the same second as an unconsumed one stops the program.
  if (mdr_kioccur != 0 && mdr_kitime.load() == now) stop_on_interrupt();
  mdr_kioccur = 1;
  mdr_kitime.store(now);
}

}  // namespace
}  // namespace tavik

TAVIK_API void mdrtcp_c(std::int32_t status) {
  if (status < 4) std::exit(status);
  if (auto routine = tavik::dump_routine.load()) routine();
  std::abort();
}

TAVIK_API void mdrtcp(const std::int32_t* status) { mdrtcp_c(*status); }
TAVIK_API void mdrxit(const std::int32_t* status) { mdrtcp_c(*status); }

TAVIK_API void mdrtcp_setup(void (*routine)()) { tavik::dump_routine.store(routine); }

TAVIK_API void lrtcp1_c(std::int32_t level) { mdrtcp_c(level >= 1 && level <= 4 ? level : 4); }
TAVIK_API void lrtcp1(const std::int32_t* level) { lrtcp1_c(*level); }

TAVIK_API void mdreki_c(std::int32_t* status, std::int32_t mode) {
  using namespace tavik;
  set_status(status, 0);
  if (mode != 1) return;
  if (mdr_kicflag != 0) {
    status[0] = 1;
    return;
  }
  mdr_kioccur = 0;
  mdr_kicflag = 1;
  if (fmd_kicflag != 0) return;
  struct sigaction previous = {};
  if (!install_interrupt_handler(&previous)) {
    mdr_kicflag = 0;
    status[0] = -1;
    return;
  }
  // Checking is only taken over from the default disposition; an ignored SIGINT or
  // another program part's handler is put back untouched.
  bool was_default = !(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_DFL;
  if (!was_default) {
    sigaction(SIGINT, &previous, nullptr);
    mdr_kicflag = 0;
    status[0] = -1;
  }
}

TAVIK_API void mdreki(std::int32_t* status, const std::int32_t* mode) { mdreki_c(status, *mode); }

TAVIK_API void mdrdki_c(std::int32_t* status, std::int32_t mode) {
  using namespace tavik;
  set_status(status, 0);
  if (mode != 1) return;
  if (mdr_kicflag == 0) {
    status[0] = -1;
    return;
  }
  mdr_kicflag = 0;
  mdr_kioccur = 0;
  if (fmd_kicflag == 0) restore_default_interrupt();
}

TAVIK_API void mdrdki(std::int32_t* status, const std::int32_t* mode) { mdrdki_c(status, *mode); }

TAVIK_API std::int32_t mdrxki_c(std::int32_t mode) {
  using namespace tavik;
  if (mode != 1) return 0;
  if (mdr_kicflag == 0) return -1;
  if (mdr_kioccur == 0) return 0;
  mdr_kioccur = 0;
  return 1;
}

TAVIK_API std::int32_t mdrxki(const std::int32_t* mode) { return mdrxki_c(*mode); }

TAVIK_API void lrsetexceptionhandler_c() {}

TAVIK_API void lrsetexceptionhandlerenv_c(std::int32_t flag) {
  // The setting is read for compatibility; this platform installs no handler.
  if (flag == 0) static_cast<void>(std::getenv("TAVIK_CATCH_SIGNALS"));
}

TAVIK_API std::int32_t VGStart() { return 0; }

TAVIK_API void mdrhba_c(std::int32_t* status, ...) {
  // Looking up a host name by address is not offered on this platform.
  tavik::set_status(status, -21007);
}
