// Terminal lines of 32-bit characters (see terminal_api.h): through the line editor when
// standard input is a terminal (unless TAVIK_NOEDIT is set), otherwise UTF-8 on the
// terminal in a UTF-8 locale or the 8-bit terminal routines with widening and narrowing.
#include <emmintrin.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "runtime/term/editor_state.h"
#include "runtime/term/line_editor.h"
#include "runtime/term/terminal.h"
#include "runtime/term/terminal_api.h"
#include "runtime/text/encodings.h"
#include "runtime/text/utf8.h"

namespace {

constexpr std::int32_t wide_too_long = -1;
constexpr std::int32_t wide_end = -2;
constexpr std::int32_t wide_error = -3;
constexpr std::int32_t max_narrow = 255;
constexpr std::int32_t editor_normal = 1;
constexpr std::int32_t editor_silent = 2;
constexpr std::int32_t editor_end_of_file = -2;
// Code points below it are ASCII: one UTF-8 byte of the same value.
constexpr std::uint32_t ascii_end = 0x80;

bool utf8_locale() {
  static const bool utf8 = tavutf8() != 0;
  return utf8;
}

// The prompt set by mode 1 writes, shown by the next read (or written before the next
// line).
std::vector<std::uint32_t>& pending_prompt() {
  static std::vector<std::uint32_t> prompt;
  return prompt;
}

// Lines are edited when standard input is a terminal and TAVIK_NOEDIT is unset; the
// editor starts with the first such read and keeps its history for the process.
bool editing() {
  static const bool wanted = isatty(0) != 0 && std::getenv("TAVIK_NOEDIT") == nullptr;
  static bool started = false;
  if (wanted && !started) started = tavik::term::editor().started || mdeeb0() == 0;
  return wanted && started;
}

void put_utf8(std::span<const std::uint32_t> text, bool line_end);

void write_pending() {
  std::vector<std::uint32_t>& prompt = pending_prompt();
  if (prompt.empty()) return;
  if (utf8_locale()) {
    put_utf8(prompt, false);
  } else {
    std::array<std::uint8_t, max_narrow> narrow{};
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(prompt.size(), max_narrow));
    mdrmcu_c(narrow.data(), prompt.data(), n);
    mdrwtt_c(1, reinterpret_cast<const char*>(narrow.data()), n);
  }
  prompt.clear();
}

// A line read through the editor, in the window's width.
std::int32_t read_edited(bool silent, std::uint32_t* buffer, std::int32_t capacity) {
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  gshmd0(&rows, &columns);
  std::fflush(stdout);  // what was written through standard output comes first
  std::vector<std::uint32_t>& prompt = pending_prompt();
  const std::int32_t n = tavik::term::read_wide(prompt, buffer, capacity, silent ? editor_silent : editor_normal,
                                                utf8_locale(), columns);
  prompt.clear();
  if (n == editor_end_of_file) return wide_end;
  return n < 0 ? wide_end : n;
}

// Writes code points as UTF-8, then a line feed when `line_end` is set; what is not a Unicode
// scalar value becomes U+FFFD. The bytes go to the stream a buffer at a time: a result listing
// writes every character through here, most of them ASCII, which take one byte without the
// encoder. Characters go into the buffer in batches that fit it whatever their encoded length,
// so that the room is checked once a batch rather than once a character. The buffer is only
// read up to what was put in it.
void put_utf8(std::span<const std::uint32_t> text, bool line_end) {
  std::array<std::uint8_t, 1024> buffer;
  std::size_t used = 0;
  while (!text.empty()) {
    const std::size_t batch = std::min(text.size(), (buffer.size() - used) / tavik::utf8::max_bytes);
    if (batch == 0) {
      std::fwrite(buffer.data(), 1, used, stdout);
      used = 0;
      continue;
    }
    const std::span<const std::uint32_t> chunk = text.first(batch);
    // Each character goes in as one byte while the loop notes whether all were ASCII, as most
    // of a listing is: one pass without branches. A batch that was not is encoded again over
    // those bytes.
    std::uint32_t bits = 0;
    std::uint8_t* narrow = buffer.data() + used;
    for (std::size_t i = 0; i < batch; ++i) {
      bits |= chunk[i];
      narrow[i] = static_cast<std::uint8_t>(chunk[i]);
    }
    if (bits < ascii_end) {
      used += batch;
    } else {
      for (const std::uint32_t c : chunk) {
        if (c < ascii_end) {
          buffer[used++] = static_cast<std::uint8_t>(c);
        } else {
          used += tavik::utf8::encode(c, std::span<std::uint8_t, tavik::utf8::max_bytes>(
                                             buffer.data() + used, tavik::utf8::max_bytes));
        }
      }
    }
    text = text.subspan(batch);
  }
  if (line_end) {
    if (used == buffer.size()) {
      std::fwrite(buffer.data(), 1, used, stdout);
      used = 0;
    }
    buffer[used++] = '\n';
  }
  std::fwrite(buffer.data(), 1, used, stdout);
}

// Echo off for the scope, when standard input is a terminal.
class NoEcho {
 public:
  explicit NoEcho(bool wanted) {
    if (!wanted || tcgetattr(0, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = tcsetattr(0, TCSADRAIN, &quiet) == 0;
  }
  ~NoEcho() {
    if (active_) tcsetattr(0, TCSANOW, &saved_);
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

// The bytes of the UTF-8 lines read on this thread: kept from line to line (a script runs
// thousands of them through here) and grown to the largest line asked for; null when that
// room cannot be had.
char* utf8_line_room(std::size_t size) {
  struct Room {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
  };
  thread_local Room room;
  if (room.size < size) {
    room.bytes.reset(new (std::nothrow) char[size]);
    room.size = room.bytes ? size : 0;
  }
  return room.bytes.get();
}

std::int32_t read_utf8(bool silent, std::uint32_t* buffer, std::int32_t capacity) {
  const std::size_t size = 4 * static_cast<std::size_t>(std::max(capacity, 0)) + 2;  // line feed and NUL
  char* const bytes = utf8_line_room(size);
  if (bytes == nullptr) return wide_too_long;
  bool got;
  {
    // Echo goes off before the prompt shows, so that nothing typed after it is echoed.
    NoEcho quiet(silent);
    write_pending();
    std::fflush(stdout);
    got = std::fgets(bytes, static_cast<int>(std::min<std::size_t>(size, INT32_MAX)), stdin) != nullptr;
  }
  if (!got) {
    std::clearerr(stdin);
    return wide_end;
  }
  std::size_t n = std::strlen(bytes);
  bool whole = n > 0 && bytes[n - 1] == '\n';
  if (whole) {
    --n;
  } else if (n + 1 == size) {
    // The rest of an over-long line is dropped, so that it does not come back as a line.
    int c;
    do {
      c = std::getc(stdin);
    } while (c != EOF && c != '\n');
    std::clearerr(stdin);
    return wide_too_long;
  }
  std::int32_t count =
      mdrmu8_c(buffer, capacity, reinterpret_cast<const std::uint8_t*>(bytes), static_cast<std::int32_t>(n));
  return count > capacity ? wide_too_long : count;
}

std::int32_t read_narrow(bool silent, std::uint32_t* buffer, std::int32_t capacity) {
  std::array<char, tavik::term::terminal_line> line{};
  std::int32_t status = silent ? tavik::term::silent_request : 0;
  write_pending();
  mdrrft(line.data(), &status);
  if (status == tavik::term::read_end_of_input || status == 1) return wide_end;
  if (status != tavik::term::read_ok && status != tavik::term::read_cut) return wide_error;
  std::int32_t n = tavik::term::terminal_line;
  while (n > 0 && line[static_cast<std::size_t>(n - 1)] == ' ') --n;
  std::int32_t stored = std::clamp(capacity, 0, n);
  mdrmuc_c(buffer, reinterpret_cast<const std::uint8_t*>(line.data()), stored);
  return n > capacity || status == tavik::term::read_cut ? wide_too_long : n;
}

}  // namespace

TAVIK_API void mdrrftu_c(std::int32_t* status, std::uint32_t* buffer, std::int32_t capacity) {
  const bool silent = *status == tavik::term::silent_request;
  if (capacity >= 0 && capacity <= tavik::term::wide_line_capacity && editing()) {
    *status = read_edited(silent, buffer, capacity);
    return;
  }
  *status = utf8_locale() ? read_utf8(silent, buffer, capacity) : read_narrow(silent, buffer, capacity);
}

namespace tavik::term {

bool narrow_printable_ascii(std::span<const std::uint32_t> text, std::uint8_t* out) {
  // The characters are packed to bytes first and the bytes tested: the packs saturate, so that a
  // character below 2^31 and above 126 becomes a byte above 126 and one from 2^31 on (negative
  // as a signed word) the byte 0, while 0 to 126 stay as they are. A byte b is printable when
  // b + 0x60, read signed, is at most -34 (32 becomes -128, 126 becomes -34). The test is or-ed
  // up over the whole line with no early exit; the bytes of a line that fails are not used.
  const __m128i shift = _mm_set1_epi8(0x60);
  const __m128i highest = _mm_set1_epi8(-34);
  __m128i failed = _mm_setzero_si128();
  const auto load = [](const std::uint32_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  const auto test = [&](__m128i bytes) {
    failed = _mm_or_si128(failed, _mm_cmpgt_epi8(_mm_add_epi8(bytes, shift), highest));
    return bytes;
  };
  const std::uint32_t* in = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i low = _mm_packs_epi32(load(in + i), load(in + i + 4));
    const __m128i high = _mm_packs_epi32(load(in + i + 8), load(in + i + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), test(_mm_packus_epi16(low, high)));
  }
  for (; i + 4 <= n; i += 4) {
    // Four characters, each byte four times over.
    const __m128i words = _mm_packs_epi32(load(in + i), load(in + i));
    const auto four = static_cast<std::uint32_t>(_mm_cvtsi128_si32(test(_mm_packus_epi16(words, words))));
    std::memcpy(out + i, &four, sizeof four);
  }
  std::uint32_t tests = 0;
  for (; i < n; ++i) {
    tests |= printable_ascii_test(in[i]);
    out[i] = static_cast<std::uint8_t>(in[i]);
  }
  return _mm_movemask_epi8(failed) == 0 && printable_ascii_passed(tests);
}

bool write_printable_line(std::span<const std::uint32_t> text) {
  // Room for the longest line a tool lays out and its line feed; the caller's own, so that
  // threads writing lines at once never share it. Only what the narrowing puts in it is read.
  std::array<std::uint8_t, wide_line_capacity + 1> bytes;
  if (text.size() >= bytes.size()) return false;
  if (!narrow_printable_ascii(text, bytes.data())) return false;
  write_pending();
  if (utf8_locale()) {
    // Printable ASCII is its own UTF-8.
    bytes[text.size()] = '\n';
    std::fwrite(bytes.data(), 1, text.size() + 1, stdout);
  } else {
    mdrwtt_c(0, reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::int32_t>(std::min<std::size_t>(text.size(), max_narrow)));
  }
  return true;
}

}  // namespace tavik::term

TAVIK_API void mdrwttu_c(std::int32_t mode, const std::uint32_t* text, std::int32_t length) {
  if (mode == 1) {
    std::vector<std::uint32_t>& prompt = pending_prompt();
    const auto room = static_cast<std::int32_t>(max_narrow - prompt.size());
    prompt.insert(prompt.end(), text, text + std::clamp(length, 0, room));
    return;
  }
  write_pending();
  if (utf8_locale()) {
    put_utf8({text, static_cast<std::size_t>(std::max(length, 0))}, mode == 0 || mode == 2);
    if (mode == 2) std::fflush(stdout);
    return;
  }
  std::array<std::uint8_t, max_narrow> narrow{};
  std::int32_t n = std::clamp(length, 0, max_narrow);
  mdrmcu_c(narrow.data(), text, n);
  mdrwtt_c(mode, reinterpret_cast<const char*>(narrow.data()), n);
}
