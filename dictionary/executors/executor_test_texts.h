// Texts as the executors' tests hand them over: names as byte buffers with byte lengths,
// and national texts in their stored form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::testing::executor_texts {

inline const std::uint8_t* bytes_of(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
inline std::int32_t length_of(std::string_view s) { return static_cast<std::int32_t>(s.size()); }

// A text in the national stored form, three bytes a character.
inline std::string national(std::string_view text) {
  std::string out;
  for (const char ch : text) out += std::string{'\0', '\0', ch};
  return out;
}

// Names as the executors take a list of them: one after the other, their lengths into
// `lengths`.
inline std::string joined(const std::vector<std::string>& list, std::vector<std::int32_t>& lengths) {
  std::string all;
  for (const std::string& c : list) {
    all += c;
    lengths.push_back(length_of(c));
  }
  lengths.push_back(0);  // an empty list still has a length array
  return all;
}

}  // namespace tavik::testing::executor_texts
