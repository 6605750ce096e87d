// Edit buffer: the header and line slots in the caller's area, file reading and writing
// through the channel layer, line insertion and removal, and the argument fields.
//
// Invariants: 0 <= count <= capacity; every line slot in use holds exactly 1000 text bytes;
// an argument that exists has 0 <= start <= 1000 and start + length <= 1000. A failing
// operation leaves the lines as they were.
#include "runtime/files/edit_buffer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/files/seqfile_channel.h"

namespace {

using tavik::EbArgument;
using tavik::EbHeader;
using tavik::EbLine;
using tavik::eb_line_width;

// Message texts and channel codes. The texts reach the operator through the tools' logs
// and replies; callers compare them, so they must not change.
constexpr const char* kOpenFailed = "Open failed: %s, code %d";
constexpr const char* kWriteFailed = "Error %d writing file %s";
constexpr const char* kNoDiskSpace = " - no disk space";
constexpr const char* kBufferFull = "No space left in editor buffer";

// Texts of the channel open results -1..-6 (index -result - 1).
constexpr std::array<const char*, 6> mdrsan_error = {
    "file name syntax error",    "file not found",      "file protection violation",
    "file locked",               "Too many open files", "file create error (disk space)",
};

constexpr std::int32_t kOpenReadText = 1;   // access read, text lines
constexpr std::int32_t kOpenWriteText = 2;  // access write (created or truncated), text lines
constexpr std::int32_t kRecordCut = -1;
constexpr std::int32_t kEndOfFile = 100;
constexpr std::int32_t kDiskFull = -6;
constexpr std::uint8_t kBlank = ' ';

std::size_t to_size(std::int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// Length of a C string, counted up to `limit` bytes (a longer string is cut there anyway).
std::size_t bounded_length(const char* text, std::size_t limit) {
  return text == nullptr ? 0 : strnlen(text, limit);
}

std::span<const std::uint8_t> c_string_bytes(const char* text, std::size_t limit) {
  return {reinterpret_cast<const std::uint8_t*>(text), bounded_length(text, limit)};
}

// Lines are numbered from 0; the slot of line n.
EbLine* line_of(EbHeader& h, std::int32_t n) {
  if (n < 0 || n >= h.count) return nullptr;
  return &tavik::eb_lines(h)[static_cast<std::size_t>(n)];
}

void set_open_failure(EbHeader& h, const char* file, std::int32_t result) {
  const char* suffix = result <= -1 && result >= -6 ? mdrsan_error[static_cast<std::size_t>(-result - 1)] : nullptr;
  if (suffix != nullptr) {
    std::array<char, tavik::eb_message_size> head{};
    std::snprintf(head.data(), head.size(), kOpenFailed, file, result);
    tavik::eb_message(h, "%s - %s", head.data(), suffix);
  } else {
    tavik::eb_message(h, kOpenFailed, file, result);
  }
}

// Clears the message and opens the file with the control record's open code; a failure
// becomes the message when `report` is set.
bool open_channel(EbHeader& h, std::int32_t* control, const char* file, bool report) {
  h.message[0] = '\0';
  mdrsan(control, file);
  const std::int32_t result = control[tavik::seq_code];
  if (result != 0 && report) set_open_failure(h, file, result);
  return result == 0;
}

// Text length without trailing blanks.
std::size_t trimmed_length(const std::uint8_t* text, std::size_t n) {
  while (n > 0 && text[n - 1] == kBlank) --n;
  return n;
}

}  // namespace

namespace tavik {

EbHeader& eb_header(void* area) {
  auto address = reinterpret_cast<std::uintptr_t>(area);
  std::uintptr_t aligned = (address + alignof(EbHeader) - 1) & ~static_cast<std::uintptr_t>(alignof(EbHeader) - 1);
  return *reinterpret_cast<EbHeader*>(aligned);
}

std::span<EbLine> eb_lines(EbHeader& header) {
  auto* first = reinterpret_cast<EbLine*>(reinterpret_cast<std::uint8_t*>(&header) + header.first_line);
  return {first, to_size(header.count)};
}

void eb_message(EbHeader& header, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(header.message, sizeof header.message, format, args);
  va_end(args);
}

void eb_insert(EbHeader& h, std::int32_t n, std::span<const std::uint8_t> text) {
  if (n < 0 || n > h.count) return;
  if (h.count >= h.capacity) {
    eb_message(h, "%s", kBufferFull);
    return;
  }
  ++h.count;
  std::span<EbLine> lines = eb_lines(h);
  std::size_t at = static_cast<std::size_t>(n);
  std::memmove(&lines[at + 1], &lines[at], (lines.size() - 1 - at) * sizeof(EbLine));
  EbLine& line = lines[at];
  line.state = 0;
  for (EbArgument& a : line.args) a = {eb_absent, 0, 0};
  std::size_t used = std::min(text.size(), static_cast<std::size_t>(eb_line_width));
  if (used > 0) std::memcpy(line.text, text.data(), used);
  std::memset(line.text + used, kBlank, sizeof line.text - used);
  h.message[0] = '\0';
}

void eb_set_argument(EbLine& line, std::int32_t k, std::span<const std::uint8_t> text) {
  if (k < 0 || k >= eb_arguments) return;
  EbArgument& arg = line.args[k];
  if (arg.start < 0 || arg.start > eb_line_width) return;
  const std::int32_t s = arg.start;
  const std::int32_t room = eb_line_width - s;
  const std::int32_t c = std::clamp(arg.length, 0, room);
  const auto wanted = static_cast<std::int32_t>(std::min(text.size(), static_cast<std::size_t>(room)));
  const std::int32_t w = std::min(std::max(wanted, arg.width), room);

  if (w != c) {
    // The rest of the line follows the field: bytes pushed past the end are lost, bytes
    // freed at the end become blanks.
    std::uint8_t* t = line.text;
    const std::int32_t tail = eb_line_width - (s + std::max(w, c));
    std::memmove(t + s + w, t + s + c, to_size(tail));
    if (w < c) std::memset(t + eb_line_width - (c - w), kBlank, to_size(c - w));
    const std::int32_t delta = w - c;
    for (std::int32_t j = 0; j < eb_arguments; ++j) {
      EbArgument& other = line.args[j];
      if (j == k || other.start <= s) continue;
      other.start = std::clamp(other.start + delta, 0, eb_line_width);
      other.length = std::clamp(other.length, 0, eb_line_width - other.start);
    }
    arg.length = w;
  }
  const std::size_t copied = std::min(text.size(), to_size(w));
  if (copied > 0) std::memcpy(line.text + s, text.data(), copied);
  std::memset(line.text + s + copied, kBlank, to_size(w) - copied);
}

}  // namespace tavik

void eb_init(void* area, std::int32_t size) {
  using namespace tavik;
  if (area == nullptr || size < eb_min_area) return;
  EbHeader& h = eb_header(area);
  auto lost = static_cast<std::int32_t>(reinterpret_cast<std::uint8_t*>(&h) - static_cast<std::uint8_t*>(area));
  h.message[0] = '\0';
  h.argument[0] = '\0';
  h.first_line = static_cast<std::int32_t>(sizeof(EbHeader));
  h.capacity = (size - lost - h.first_line) / static_cast<std::int32_t>(sizeof(EbLine));
  h.count = 0;
  h.changed = 0;
}

void eb_readfile(void* area, const char* file, std::int32_t report) {
  using namespace tavik;
  EbHeader& h = eb_header(area);
  std::int32_t control[3] = {kOpenReadText, 0, eb_line_width};
  if (!open_channel(h, control, file, report != 0)) return;
  std::array<std::uint8_t, eb_line_width> record{};
  for (;;) {
    mdrsar(control, record.data());
    const std::int32_t result = control[seq_code];
    const std::size_t stored = std::min(to_size(control[seq_length]), record.size());
    // A last line without line feed arrives together with the end of file; it is a line
    // of the file like any other and is kept.
    const bool line = result == 0 || result == kRecordCut || (result == kEndOfFile && stored > 0);
    if (!line) break;
    eb_insert(h, h.count, {record.data(), stored});
    if (h.message[0] != '\0' || result == kEndOfFile) break;
  }
  mdrsac(control);
}

void eb_writefile(void* area, const char* file) {
  using namespace tavik;
  EbHeader& h = eb_header(area);
  std::int32_t control[3] = {kOpenWriteText, 0, eb_line_width};
  if (!open_channel(h, control, file, true)) return;
  for (EbLine& line : eb_lines(h)) {
    control[seq_code] = 0;
    control[seq_length] = static_cast<std::int32_t>(trimmed_length(line.text, sizeof line.text));
    mdrsaw(control, line.text);
    if (const std::int32_t result = control[seq_code]; result != 0) {
      eb_message(h, kWriteFailed, result, file);
      if (result == kDiskFull) {
        std::size_t used = std::strlen(h.message);
        std::snprintf(h.message + used, sizeof h.message - used, "%s", kNoDiskSpace);
      }
      break;
    }
  }
  control[seq_code] = 0;
  mdrsac(control);
}

void eb_addline(void* area, std::int32_t n, const char* text) {
  tavik::eb_insert(tavik::eb_header(area), n, c_string_bytes(text, eb_line_width));
}

void eb_delline(void* area, std::int32_t n) {
  EbHeader& h = tavik::eb_header(area);
  if (line_of(h, n) == nullptr) return;
  std::span<EbLine> lines = tavik::eb_lines(h);
  std::size_t at = static_cast<std::size_t>(n);
  std::memmove(&lines[at], &lines[at + 1], (lines.size() - 1 - at) * sizeof(EbLine));
  --h.count;
}

void eb_getarg(void* area, std::int32_t n, std::int32_t k) {
  EbHeader& h = tavik::eb_header(area);
  h.message[0] = '\0';
  h.argument[0] = '\0';
  const EbLine* line = line_of(h, n);
  if (line == nullptr || k < 0 || k >= tavik::eb_arguments) return;
  const EbArgument& arg = line->args[k];
  if (arg.start < 0 || arg.start > eb_line_width) return;
  std::size_t length = to_size(std::min(arg.length, eb_line_width - arg.start));
  length = trimmed_length(line->text + arg.start, length);
  std::memcpy(h.argument, line->text + arg.start, length);
  h.argument[length] = '\0';
}

void eb_setarg(void* area, std::int32_t n, std::int32_t k, const char* text) {
  EbHeader& h = tavik::eb_header(area);
  EbLine* line = line_of(h, n);
  if (line == nullptr) return;
  tavik::eb_set_argument(*line, k, c_string_bytes(text, eb_line_width));
}

std::int32_t eb_spccmp(const char* field, std::int32_t length, const char* keyword, std::int32_t exact) {
  const std::size_t n = to_size(length);
  const std::size_t key_length = keyword == nullptr ? 0 : std::strlen(keyword);
  const auto* f = reinterpret_cast<const unsigned char*>(field);
  const auto* key = reinterpret_cast<const unsigned char*>(keyword);
  if (exact == 0) {
    for (std::size_t i = 0; i < key_length; ++i) {
      if (i >= n) return -1;
      // Upper-cased bytes compare as signed values.
      auto fc = static_cast<signed char>(std::toupper(f[i]));
      auto kc = static_cast<signed char>(std::toupper(key[i]));
      if (fc != kc) return fc < kc ? -1 : 1;
    }
  } else {
    const std::size_t common = std::min(key_length, n);
    if (const int d = common > 0 ? std::memcmp(f, key, common) : 0; d != 0) return d < 0 ? -1 : 1;
    if (key_length > n) return -1;
  }
  for (std::size_t i = key_length; i < n; ++i) {
    if (f[i] != kBlank) return 1;
  }
  return 0;
}
