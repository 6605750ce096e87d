// Status record and OS error word: how every routine of the platform layer reports.
//
// A status record is two 32-bit words passed by address: the result code (0 success,
// negative an error number, positive a warning or state) and the OS error word (-1 when
// the failure has no operating-system cause). The OS error word is
// class << 28 | operation << 16 | code; the operation is an index into the table of
// operation names below. Both the word layout and the names reach logs and clients:
// they are part of the system's external format and must not be renumbered.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tavik {

// Result code and OS error word of a status record.
inline void set_status(std::int32_t* status, std::int32_t code, std::int32_t os_word = -1) {
  status[0] = code;
  status[1] = os_word;
}

// Classes of the OS error word.
inline constexpr std::uint32_t os_class_errno = 5;     // code is an errno value
inline constexpr std::uint32_t os_class_loader = 7;    // dynamic loader; code 1: dlerror() has a text
inline constexpr std::uint32_t os_class_platform = 14; // the platform layer's own condition 0..29
inline constexpr std::uint32_t os_class_none = 15;     // no message available

// Operation names, indexed by the operation field (12 bits, 0..127 used).
inline constexpr std::array<std::string_view, 128> os_operation_names = {
    "unknown", "connect", "bind", "accept", "listen", "send", "recv", "close",
    "gethostbyname", "getservbyname", "read", "write", "open", "lseek", "stat", "fstat",
    "fcntl", "unlink", "shmat", "shmget", "shmctl", "semget", "semctl", "semop",
    "ftok", "setsockopt", "getsockopt", "creat", "pipe", "ioctl", "mdrdmc", "mdrdmo",
    "mdrdmr", "mdrdmw", "mdrdmx", "mdrdma", "mdrgps", "rm_file", "mdrrsm", "mdrwsm",
    "multi_dir", "fattach", "sendmsg", "recvmsg", "chmod", "fchmod", "mmap", "pthread_mutex_lock",
    "pthread_mutex_unlock", "pthread_mutex_init", "chdir", "pthread_key_create",
    "pthread_setspecific", "pthread_cond_init", "pthread_cond_wait", "socket",
    "pthread_attr_init", "pthread_attr_setstacksize", "pthread_create", "fopen", "fprintf",
    "fputs", "malloc", "fread", "fwrite", "fseek", "pthread_attr_setdetachstate", "mlock",
    "kill", "munmap", "mkdir", "dlopen", "dlsym", "aio_read", "aio_write", "aio_error",
    "aio_return", "aio_suspend", "mdrdmp", "mdrdsc", "mdrdso", "mdrdsr", "mdrdsw", "mdrdsx",
    "mdrdsa", "pthread_sigmask", "sigwait", "sigtimedwait", "sigemptyset", "sigaddset", "fork",
    "execl", "start_server", "sysconf", "sigaction", "mdrdbp", "select", "shl_findsym",
    "shl_load", "tcs_await_server", "time", "serv_accept", "getpeername", "flock", "execlp",
    "getpwuid", "setgid", "setuid", "recv_fd", "cli_connect", "link", "mdrdmt", "mdrdst",
    "local_read", "socket_read", "socket_write", "CKRead0", "CKWrite0", "CKCommSrv0",
    "cancel_requests", "ftruncate", "pread", "pwrite", "pthread_attr_getschedparam",
    "pthread_attr_setschedparam", "sigprocmask", "poll", "opendir",
};

// Index of an operation name; used at compile time, so a misspelt name does not build.
consteval std::uint32_t os_op(std::string_view name) {
  for (std::uint32_t i = 0; i < os_operation_names.size(); ++i) {
    if (os_operation_names[i] == name) return i;
  }
  throw "unknown operation name";
}

constexpr std::int32_t os_word(std::uint32_t cls, std::uint32_t operation, std::uint32_t code) {
  return static_cast<std::int32_t>(cls << 28 | (operation & 0xFFF) << 16 | (code & 0xFFFF));
}

// OS error word of a failed system call: errno (or a pthread result) in operation `op`.
constexpr std::int32_t os_errno_word(std::uint32_t op, int err) {
  return os_word(os_class_errno, op, static_cast<std::uint32_t>(err));
}

}  // namespace tavik
