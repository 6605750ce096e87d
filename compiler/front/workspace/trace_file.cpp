// The optimizer's trace file (trace_file.h).
#include "compiler/front/workspace/trace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace tavik::compiler {
namespace {

// Lets one compile context at a time use a process-wide trace file. A context calls acquire_trace,
// which blocks while another owns the file, keeps its stream in trace_handle, and ends with
// release_trace, which closes the stream and wakes the waiters.
struct TraceHolder {
  std::mutex mutex;
  std::condition_variable released;
  const CompileContext* owner = nullptr;
  std::FILE* file = nullptr;
};

TraceHolder& trace_holder() {
  static TraceHolder holder;
  return holder;
}

}  // namespace

std::FILE* open_trace_file(const char* name, bool for_writing) {
  // Non-blocking, so that a FIFO put in the file's place cannot hold the open.
  const int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (for_writing ? O_WRONLY | O_CREAT : O_RDONLY);
  const int fd = ::open(name, flags, S_IRUSR | S_IWUSR);
  if (fd < 0) return nullptr;
  struct stat facts {};
  // Truncation waits until the descriptor proves to be a regular file; O_TRUNC at the open would
  // act before that check.
  if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) || (for_writing && ::ftruncate(fd, 0) != 0)) {
    ::close(fd);
    return nullptr;
  }
  const int blocking = ::fcntl(fd, F_GETFL);
  if (blocking == -1 || ::fcntl(fd, F_SETFL, blocking & ~O_NONBLOCK) == -1) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, for_writing ? "w" : "r");
  // On success the stream owns the descriptor, so it is closed here only on failure.
  if (file == nullptr) ::close(fd);
  return file;
}

void acquire_trace(const CompileContext* owner) {
  TraceHolder& h = trace_holder();
  std::unique_lock lock(h.mutex);
  // The current owner passes at once; acquisitions are not counted, so one release ends them all.
  h.released.wait(lock, [&] { return h.owner == nullptr || h.owner == owner; });
  h.owner = owner;
}

std::FILE*& trace_handle() { return trace_holder().file; }

void release_trace(const CompileContext* owner) {
  TraceHolder& h = trace_holder();
  {
    std::lock_guard lock(h.mutex);
    // A null owner releases whichever context holds the trace; another context's release changes
    // nothing.
    if (h.owner == nullptr || (owner != nullptr && h.owner != owner)) return;
    if (h.file != nullptr) std::fclose(h.file);
    h.file = nullptr;
    h.owner = nullptr;
  }
  h.released.notify_all();
}

}  // namespace tavik::compiler
