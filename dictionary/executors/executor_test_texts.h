// Texts as the executors' tests hand them over: names as byte buffers with byte lengths,
// and national texts in their stored form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavik::testing::executor_texts {

inline const std::uint8_t* bytes_of(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
inline std::int32_t length_of(std::string_view s) { return static_cast<std::int32_t>(s.size()); }

// A text in the national stored form, three bytes a character.
inline std::string national(std::string_view text) {
  std::string out;
  for (const char ch : text) out += std::string{'\0', '\0', ch};
  return out;
}

}  // namespace tavik::testing::executor_texts
