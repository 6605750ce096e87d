// Texts of OS error words (see os_error_text.h and the word layout in status.h).
#include "runtime/platform/os_error_text.h"

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "runtime/platform/spf.h"
#include "runtime/platform/status.h"

namespace tavik {
namespace {

// Conditions of the platform layer's own checks (class 14), by code. Texts are fixed,
// misspellings included: operators and scripts match on them.
constexpr std::string_view platform_conditions[30] = {
    "error unknown",
    "invalid arguments",
    "invalid block size, must be 512, 1024, 1536 or 2048",
    "no slot available in internal file table, open denied",
    "malloc() failed",
    "attemp to remove unallocated file control block",
    "illegal file identifier",
    "can't delete file",
    "can't create file with negative size",
    "unable to create raw device file for temporary use",
    "requested size is larger than raw device size",
    "moving the file pointer failed",
    "call to read() returned wrong number of bytes",
    "call to write() returned wrong number of bytes",
    "routine called with negative block number",
    "can't extend a raw device file",
    "illegal file table index",
    "trying to operate beyond end of file",
    "minimum extend byte count not fulfilled",
    "call returned unsuccessful completion",
    "",
    "illegal argument",
    "directory cannot be found",
    "server has disappered",
    "sanity check",
    "other error",
    "error or hangup detected on stream or associated fd",
    "end of file",
    "nothing was written",
    "file name too long",
};

// The # operator takes the name as written, before macro expansion, so ENOENT gives both its
// number and the text "[ENOENT] ". The blank at the end separates it from the message that
// follows.
#define TAVIK_ERRNO(name) ErrnoMnemonic{name, "[" #name "] "}
// Alphabetical; searched from the start, so of two names with one value the first wins.
constexpr ErrnoMnemonic errno_mnemonics[] = {
    TAVIK_ERRNO(E2BIG), TAVIK_ERRNO(EACCES), TAVIK_ERRNO(EADDRINUSE), TAVIK_ERRNO(EADDRNOTAVAIL),
    TAVIK_ERRNO(EAFNOSUPPORT), TAVIK_ERRNO(EAGAIN), TAVIK_ERRNO(EALREADY), TAVIK_ERRNO(EBADF),
    TAVIK_ERRNO(EBADMSG), TAVIK_ERRNO(EBUSY), TAVIK_ERRNO(ECANCELED), TAVIK_ERRNO(ECHILD),
    TAVIK_ERRNO(ECONNABORTED), TAVIK_ERRNO(ECONNREFUSED), TAVIK_ERRNO(ECONNRESET), TAVIK_ERRNO(EDEADLK),
    TAVIK_ERRNO(EDESTADDRREQ), TAVIK_ERRNO(EDOM), TAVIK_ERRNO(EDQUOT), TAVIK_ERRNO(EEXIST),
    TAVIK_ERRNO(EFAULT), TAVIK_ERRNO(EFBIG), TAVIK_ERRNO(EHOSTDOWN), TAVIK_ERRNO(EHOSTUNREACH),
    TAVIK_ERRNO(EIDRM), TAVIK_ERRNO(EILSEQ), TAVIK_ERRNO(EINPROGRESS), TAVIK_ERRNO(EINTR),
    TAVIK_ERRNO(EINVAL), TAVIK_ERRNO(EIO), TAVIK_ERRNO(EISCONN), TAVIK_ERRNO(EISDIR),
    TAVIK_ERRNO(ELOOP), TAVIK_ERRNO(EMFILE), TAVIK_ERRNO(EMLINK), TAVIK_ERRNO(EMSGSIZE),
    TAVIK_ERRNO(ENAMETOOLONG), TAVIK_ERRNO(ENETDOWN), TAVIK_ERRNO(ENETRESET), TAVIK_ERRNO(ENETUNREACH),
    TAVIK_ERRNO(ENFILE), TAVIK_ERRNO(ENOBUFS), TAVIK_ERRNO(ENODATA), TAVIK_ERRNO(ENODEV),
    TAVIK_ERRNO(ENOENT), TAVIK_ERRNO(ENOEXEC), TAVIK_ERRNO(ENOLCK), TAVIK_ERRNO(ENOMEM),
    TAVIK_ERRNO(ENOMSG), TAVIK_ERRNO(ENOPROTOOPT), TAVIK_ERRNO(ENOSPC), TAVIK_ERRNO(ENOSR),
    TAVIK_ERRNO(ENOSTR), TAVIK_ERRNO(ENOSYS), TAVIK_ERRNO(ENOTBLK), TAVIK_ERRNO(ENOTCONN),
    TAVIK_ERRNO(ENOTDIR), TAVIK_ERRNO(ENOTEMPTY), TAVIK_ERRNO(ENOTSOCK), TAVIK_ERRNO(ENOTTY),
    TAVIK_ERRNO(ENXIO), TAVIK_ERRNO(EOPNOTSUPP), TAVIK_ERRNO(EPERM), TAVIK_ERRNO(EPFNOSUPPORT),
    TAVIK_ERRNO(EPIPE), TAVIK_ERRNO(EPROTO), TAVIK_ERRNO(EPROTONOSUPPORT), TAVIK_ERRNO(EPROTOTYPE),
    TAVIK_ERRNO(ERANGE), TAVIK_ERRNO(EREMOTE), TAVIK_ERRNO(EROFS), TAVIK_ERRNO(ESHUTDOWN),
    TAVIK_ERRNO(ESOCKTNOSUPPORT), TAVIK_ERRNO(ESPIPE), TAVIK_ERRNO(ESRCH), TAVIK_ERRNO(ESTALE),
    TAVIK_ERRNO(ETIME), TAVIK_ERRNO(ETIMEDOUT), TAVIK_ERRNO(ETOOMANYREFS), TAVIK_ERRNO(EUSERS),
    TAVIK_ERRNO(EWOULDBLOCK), TAVIK_ERRNO(EXDEV), ErrnoMnemonic{0, ""},
};
#undef TAVIK_ERRNO
// 82 names and the end pair. Adding or removing a name means changing this number and the count in
// the test.
static_assert(std::size(errno_mnemonics) == 83);

// Appends pieces of text to the caller's field, cutting at the capacity.
class TextField {
 public:
  // The caller guarantees that capacity bytes can be written at start; nothing here can check it.
  TextField(char* start, std::int32_t capacity) : start_(start), capacity_(capacity) {}

  // Copies what fits and remembers whether anything was lost. With capacity 4, "open" fits exactly
  // and sets no mark; the ": " after it finds no room and does. An empty piece never counts as
  // cut.
  void append(std::string_view piece) {
    // used_ grows by at most the room left, so the difference cannot be negative when it is cast.
    auto room = static_cast<std::size_t>(capacity_ - used_);
    auto n = std::min(room, piece.size());
    if (n < piece.size()) cut_ = true;
    std::memcpy(start_ + used_, piece.data(), n);
    used_ += static_cast<std::int32_t>(n);
  }
  std::int32_t used() const { return used_; }
  bool cut() const { return cut_; }

 private:
  char* start_;
  std::int32_t capacity_;
  std::int32_t used_ = 0;
  bool cut_ = false;
};

// The operation is used as an index without a check, so callers must first limit it to 127.
void append_operation(TextField& field, std::uint32_t operation) {
  field.append(os_operation_names[operation]);
  field.append(": ");
}

// Gives an empty view for a code without a name, which makes mdrerm_c print the number instead.
std::string_view errno_mnemonic(std::uint32_t code) {
  for (const auto& pair : errno_mnemonics) {
    // Stops at the end pair before comparing its value 0, so code 0 has no mnemonic and appears as
    // "[0]".
    if (pair.text[0] == '\0') break;
    if (static_cast<std::uint32_t>(pair.value) == code) return pair.text;
  }
  return {};
}

}  // namespace
}  // namespace tavik

TAVIK_API void mdrerm_c(std::int32_t* status, char* buffer, std::int32_t offset, std::int32_t* used,
                        std::int32_t capacity, std::int32_t os_word) {
  using namespace tavik;
  // A refused capacity changes status[0] alone. set_status is not used here because it would also
  // write the second word, and *used and the buffer keep their contents.
  if (capacity < 1 || capacity > 32767) {
    status[0] = -1;
    return;
  }
  set_status(status, 0);
  *used = 0;
  // A zero word stands for no error and leaves an empty text with result 0.
  if (os_word == 0) return;

  // Unsigned, so that the shifts bring in zeros when the top bit is set. 0xE00A001E splits into
  // class 14 (top 4 bits), operation 10 (next 12) and code 30 (low 16).
  auto word = static_cast<std::uint32_t>(os_word);
  std::uint32_t cls = word >> 28;
  std::uint32_t operation = (word >> 16) & 0xFFF;
  std::uint32_t code = word & 0xFFFF;
  TextField field(buffer + offset, capacity);
  bool known = false;

  // The operation has 12 bits and can reach 4095, but names are looked up only to 127. Anything
  // above falls through to the numeric form at the end, and so do unknown classes.
  if (cls == os_class_errno && operation <= 127) {
    append_operation(field, operation);
    if (auto mnemonic = errno_mnemonic(code); !mnemonic.empty()) {
      field.append(mnemonic);
    } else {
      char number[24];
      // This form has no blank after the bracket, unlike the mnemonics, so the message follows
      // directly, as in "read: [200]" and then the text.
      field.append({number, spfn(number, "[%d]", code)});
    }
    // Must stay in scope until the append below, as the returned text may lie in it.
    char message[256];
    // The GNU form returns the text, which may or may not live in `message`.
    if (const char* text = strerror_r(static_cast<int>(code), message, sizeof message)) field.append(text);
    known = true;
  } else if (cls == os_class_loader && operation <= 127) {
    append_operation(field, operation);
    if (code == 1) {
      // dlerror gives the latest loader error and clears it. The text therefore belongs to this
      // word only if no other loader call came between, and a second call for the same word gives
      // just the operation.
      if (const char* text = dlerror()) field.append(text);
    }
    known = true;
  } else if (cls == os_class_platform && operation <= 127 && code <= 29) {
    append_operation(field, operation);
    // The branch admits codes to 29, the last index of the table. Code 20 has an empty text and
    // leaves only the operation and ": ".
    field.append(platform_conditions[code]);
    known = true;
  } else if (cls == os_class_none) {
    // The class alone decides here; operation and code are ignored. The word -1 arrives this way,
    // as all its bits are set and its class is 15.
    field.append("No OS message available");
    known = true;
  }
  if (!known) {
    // The longest text has 41 characters (8 hex digits, then 15, 4095 and 65535), so 64 bytes are
    // enough.
    char text[64];
    field.append({text, spfn(text, "OS status code %X (%d, %d, %d)", word, cls, operation, code)});
  }
  *used = field.used();
  // The part that fits is still delivered, with *used equal to the capacity. Only the first status
  // word changes.
  if (field.cut()) status[0] = -2;
}

TAVIK_API void mdrerm(std::int32_t* status, char* buffer, const std::int32_t* offset, std::int32_t* used,
                      const std::int32_t* capacity, const std::int32_t* os_word) {
  mdrerm_c(status, buffer, *offset, used, *capacity, *os_word);
}

// The table has static storage: callers walk it up to the end pair and must not free it.
TAVIK_API const ErrnoMnemonic* get_errtxt() { return tavik::errno_mnemonics; }
