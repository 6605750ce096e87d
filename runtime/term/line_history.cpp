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

constexpr std::int32_t default_lines = 23;
constexpr std::int32_t max_lines = 10000;
constexpr std::size_t slot_bytes = line_capacity;

}  // namespace

void History::allocate(std::int32_t lines) {
  size_ = std::max(lines, 0);
  count_ = 0;
  text_.assign(static_cast<std::size_t>(size_) * slot_bytes, 0);
  lengths_.assign(static_cast<std::size_t>(size_), 0);
}

std::span<const std::uint8_t> History::line(std::int32_t k) const {
  if (!enabled() || k < oldest() || k > newest()) return {};
  std::size_t slot = static_cast<std::size_t>(k % size_);
  return {text_.data() + slot * slot_bytes, lengths_[slot]};
}

void History::add(std::span<const std::uint8_t> text) {
  if (!enabled()) {
    ++count_;
    return;
  }
  ++count_;
  std::size_t slot = static_cast<std::size_t>(count_ % size_);
  std::size_t n = std::min(text.size(), slot_bytes);
  std::memcpy(text_.data() + slot * slot_bytes, text.data(), n);
  lengths_[slot] = static_cast<std::uint8_t>(n);
}

std::int32_t history_lines_from_env() {
  const char* value = std::getenv("TAVIK_HISTLINES");
  if (value == nullptr) return default_lines;
  std::string_view text = value;
  std::int32_t lines = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), lines);
  if (error == std::errc::result_out_of_range && !text.starts_with('-')) return max_lines;
  if (error != std::errc() || end != text.data() + text.size() || lines < 0) return default_lines;
  return std::min(lines, max_lines);
}

}  // namespace tavik::term
