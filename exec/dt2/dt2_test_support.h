// Test support of the listing tests: an output record whose stored lines read back as
// strings.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "exec/dt2/dump_layout.h"
#include "exec/dt2/listing_output.h"

namespace tavik::exec::testing {

using Lines = std::vector<std::string>;

// A listing output descriptor of `capacity` words (capacity 0: the three header words of
// an event-log descriptor) followed by two guard words.
struct OutputRecord {
  explicit OutputRecord(std::int32_t capacity)
      : words(static_cast<std::size_t>(std::max(capacity, listing::header_words)) + 2, 0) {
    words[listing::capacity] = capacity;
    words[words.size() - 2] = guard;
    words[words.size() - 1] = guard;
    dtini(words.data());
  }
  std::int32_t* data() { return words.data(); }
  // The stored lines (before dtend).
  Lines lines() const {
    Lines result;
    const auto* bytes = reinterpret_cast<const char*>(words.data()) + listing::text_offset_bytes;
    const std::int32_t stored = std::min<std::int32_t>(words[listing::position],
                                                       4 * (words[listing::capacity] - listing::header_words));
    std::string current;
    for (std::int32_t i = 0; i < stored; ++i) {
      if (static_cast<std::uint8_t>(bytes[i]) == listing::line_end) {
        result.push_back(current);
        current.clear();
      } else {
        current.push_back(bytes[i]);
      }
    }
    return result;
  }
  bool guards_intact() const { return words[words.size() - 2] == guard && words[words.size() - 1] == guard; }

  static constexpr std::int32_t guard = 0x5A5A5A5A;
  std::vector<std::int32_t> words;
};

// Lines without trailing blanks.
inline std::string trimmed(const std::string& line) { return line.substr(0, line.find_last_not_of(' ') + 1); }
inline Lines trimmed(const Lines& lines) {
  Lines result;
  for (const auto& line : lines) result.push_back(trimmed(line));
  return result;
}

}  // namespace tavik::exec::testing
