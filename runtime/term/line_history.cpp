// The line editor's history ring (see line_history.h).
#include "runtime/term/line_history.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "runtime/term/editor_keys.h"

namespace tavik::term {
namespace {

// Stores entered lines in a ring that is sized once by allocate, usually from
// history_lines_from_env. add raises the count and overwrites the slot of the oldest line when the
// ring is full; line finds a kept line by the same modulo.
constexpr std::int32_t default_lines = 23;
constexpr std::int32_t max_lines = 10000;

}  // namespace

void History::allocate(std::int32_t lines) {
  size_ = std::max(lines, 0);
  count_ = 0;
  lines_.assign(static_cast<std::size_t>(size_), {});
}

std::span<const std::uint32_t> History::line(std::int32_t k) const {
  if (!enabled() || k < oldest() || k > newest()) return {};
  return lines_[static_cast<std::size_t>(k % size_)];
}

void History::add(std::span<const std::uint32_t> text) {
  if (!enabled()) {
    // Lines are still counted without a ring, but there is no slot to store them in.
    ++count_;
    return;
  }
  ++count_;
  lines_[static_cast<std::size_t>(count_ % size_)].assign(text.begin(), text.end());
}

std::int32_t history_lines_from_env() {
  const char* value = std::getenv("TAVIK_HISTLINES");
  if (value == nullptr) return default_lines;
  std::string_view text = value;
  std::int32_t lines = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), lines);
  // A negative number out of range falls through to the default.
  if (error == std::errc::result_out_of_range && !text.starts_with('-')) return max_lines;
  if (error != std::errc() || end != text.data() + text.size() || lines < 0) return default_lines;
  return std::min(lines, max_lines);
}

}  // namespace tavik::term
