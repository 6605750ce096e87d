// The line editor's history: a ring of the last N lines read. Lines are numbered
// from 1 in the order of entry; line k lives in slot k modulo N, so the last N lines are
// kept, and the number after the newest stands for the empty new line.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tavik::term {

class History {
 public:
  // Allocates the ring once, for N lines (0: no history).
  void allocate(std::int32_t lines);
  bool enabled() const { return size_ > 0; }
  std::int32_t newest() const { return count_; }
  std::int32_t new_line() const { return count_ + 1; }
  std::int32_t oldest() const { return count_ >= size_ ? count_ - size_ + 1 : 1; }
  // Whether k names a kept line or the new line.
  bool reachable(std::int32_t k) const { return enabled() && k >= oldest() && k <= new_line(); }
  // Line k (empty for the new line); k must be reachable.
  std::span<const std::uint32_t> line(std::int32_t k) const;
  void add(std::span<const std::uint32_t> text);

 private:
  std::int32_t size_ = 0;
  std::int32_t count_ = 0;
  std::vector<std::vector<std::uint32_t>> lines_;
};

// Lines of history from TAVIK_HISTLINES: 23 when unset, negative or not a number; at
// most 10000, so that a mistyped value cannot take the machine's memory.
std::int32_t history_lines_from_env();

}  // namespace tavik::term
