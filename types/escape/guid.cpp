// GUID literal cleaning: the ODBC text form of a GUID lists its first three fields
// (4, 2 and 2 bytes) most significant byte first, while the engine's binary form holds
// them in little-endian order, so those byte pairs are reversed field by field.
#include <utility>

#include "types/escape/translation_context.h"

namespace {

// Character exchanges of the reordering, positions counted from the literal's opening
// apostrophe: the pairs 1-2 3-4 5-6 7-8 reversed, 9-10 with 11-12, 13-14 with 15-16.
constexpr std::pair<std::int32_t, std::int32_t> exchanges[] = {
    {1, 7}, {2, 8}, {3, 5}, {4, 6}, {9, 11}, {10, 12}, {13, 15}, {14, 16},
};

}  // namespace

void lrnascleanguid1_c(std::uint8_t* output, std::int32_t output_offset, std::int32_t capacity,
                       std::int32_t* count, const std::uint8_t* input, std::int32_t input_offset,
                       std::int32_t input_length) {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < input_length; ++i) {
    const std::uint8_t c = input[input_offset + i];
    if (c == '-') continue;
    if (n < capacity) output[output_offset + n] = c;
    ++n;
  }
  *count = n;
  if (n > capacity) return;
  // A shorter text is reordered in the positions it has.
  std::uint8_t* text = output + output_offset;
  for (const auto& [a, b] : exchanges) {
    if (b < n) std::swap(text[a], text[b]);
  }
}
