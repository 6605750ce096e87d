// The editor's pending keys and output buffer (see editor_keys.h).
#include "runtime/term/editor_keys.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "runtime/text/utf8.h"

namespace tavik::term {
namespace {

// A failing read of the terminal is tried this often before the input counts as ended.
constexpr int read_attempts = 16;
constexpr std::size_t max_read_size = 70;

}  // namespace

void Output::put(char c) {
  if (used_ == buffer_.size()) flush();
  buffer_[used_++] = c;
}

void Output::put(std::string_view text) {
  for (char c : text) put(c);
}

void Output::put_char(std::uint32_t c) {
  if (!utf8_ || c < 0x80) {
    put(static_cast<char>(c));
    return;
  }
  std::array<std::uint8_t, utf8::max_bytes> bytes{};
  const std::size_t n = utf8::encode(c, bytes);
  for (std::size_t i = 0; i < n; ++i) put(static_cast<char>(bytes[i]));
}

void Output::flush() {
  std::size_t done = 0;
  while (done < used_) {
    ssize_t w = ::write(1, buffer_.data() + done, used_ - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;  // the terminal is gone: what is left is lost
    done += static_cast<std::size_t>(w);
  }
  used_ = 0;
}

void Keys::push(std::int32_t key) {
  if (depth_ < stack_.size()) stack_[depth_++] = key;
}

void Keys::drop() {
  if (depth_ > 0) --depth_;
}

std::optional<std::int32_t> Keys::next() {
  if (depth_ == 0) {
    out_.flush();
    std::array<std::uint8_t, max_read_size> bytes{};
    std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(read_size_), bytes.size());
    ssize_t got = -1;
    for (int attempt = 0; attempt < read_attempts && got < 0; ++attempt) got = ::read(0, bytes.data(), size);
    if (got <= 0) return std::nullopt;
    for (ssize_t i = got; i > 0; --i) push(bytes[static_cast<std::size_t>(i - 1)]);
  }
  return stack_[--depth_];
}

}  // namespace tavik::term
