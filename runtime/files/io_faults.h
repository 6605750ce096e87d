// I/O fault seam of the file layer: tests make a chosen file transfer fail or come up
// short, or stop the process at a named crash point, so that error paths, recovery and
// "nothing lost" can be tried against real files.
//
// Every transfer routine of file_io.h asks the seam first (take_io_fault); crash points
// are calls of fault_point("name") where a crash matters, such as "commit.after-log-write".
// The seam is in every build. While nothing is armed each call costs one relaxed atomic
// load and a branch that always goes the same way.
//
// Faults are armed by the routines below, or in a child process by the environment
// variable TAVIK_IO_FAULTS, which is read once, at the first transfer or crash point:
//
//   TAVIK_IO_FAULTS = item { "," item }
//   item = kind ":" n ":" error    the n-th call of the kind (1 the first) fails with errno
//                                   `error`: a decimal number or a name (EIO, ENOSPC, ...)
//        | "short:" n ":" bytes     the n-th write writes only its first `bytes` bytes
//                                   (all of them when it has no more)
//        | "crash:" name            fault_point(name) ends the process (crash_exit_status)
//   kind = "read" | "write" | "sync" | "extend"
//
// for example TAVIK_IO_FAULTS=write:3:ENOSPC,crash:commit.after-log-write. A value that does
// not follow this form arms nothing. Calls are counted from the moment a fault is armed
// (for the variable, from the start of the process); each armed fault fires once.
// Arming and firing take a mutex, so transfers in any thread see the faults.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavik {

// The kinds of calls that can be made to fail.
enum class IoKind : std::uint8_t { read, write, sync, extend };

// Exit status of a process ended at an armed crash point.
inline constexpr int crash_exit_status = 86;
inline constexpr const char* io_faults_variable = "TAVIK_IO_FAULTS";

// --- Arming (tests) ---------------------------------------------------------------------------

// The nth call of the kind from now (1, or 0, the next one) fails with errno `error`.
void arm_io_failure(IoKind kind, std::uint32_t nth, int error);
// The nth write from now writes only its first `bytes` bytes (when it has more) and
// reports that count.
void arm_short_write(std::uint32_t nth, std::size_t bytes);
// fault_point(name) ends the process with _exit(crash_exit_status).
void arm_crash_point(std::string_view name);
// Arms the items of a value in the variable's form; false, arming nothing, when the value
// does not follow it.
bool arm_io_faults(std::string_view items);
// Disarms every fault, including those of the variable, which is not read after this.
void disarm_io_faults();

// While on, the file layer keeps, under every write it lets go without waiting for the
// disk, the bytes the file's last sync left there, so that a simulated machine stop can
// put them back and show a write the disk never promised as lost (the kernel's
// drop_unsynced_writes). Writes made while it is off keep no image. Not a fault:
// disarm_io_faults leaves it as it is.
void keep_synced_images(bool on);

// --- The seam (file routines and crash points) ------------------------------------------------

// A fault to apply to the call in hand: fail with `error`, or (error 0) write only
// `short_bytes` bytes.
struct IoFault {
  int error = 0;
  std::size_t short_bytes = 0;
};

namespace io_fault_detail {
// 0 while nothing is armed and the variable has been read; 1 sends the calls to the slow
// path, which reads the variable and looks for an armed fault.
inline std::atomic<int> state{1};
std::optional<IoFault> take_slow(IoKind kind);
void point_slow(std::string_view name);
bool images_slow();
}  // namespace io_fault_detail

// The fault armed for this call of the kind, or nothing; counts the call.
inline std::optional<IoFault> take_io_fault(IoKind kind) {
  if (io_fault_detail::state.load(std::memory_order_relaxed) == 0) [[likely]] {
    return std::nullopt;
  }
  return io_fault_detail::take_slow(kind);
}

// Whether the file layer keeps synced images now (keep_synced_images).
inline bool synced_images_kept() {
  if (io_fault_detail::state.load(std::memory_order_relaxed) == 0) [[likely]] {
    return false;
  }
  return io_fault_detail::images_slow();
}

// A named crash point: ends the process here when the name is armed.
inline void fault_point(std::string_view name) {
  if (io_fault_detail::state.load(std::memory_order_relaxed) == 0) [[likely]] {
    return;
  }
  io_fault_detail::point_slow(name);
}

}  // namespace tavik
