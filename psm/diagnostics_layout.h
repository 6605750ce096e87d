// The diagnostic list of a compile (one block of the compile pool at CCB +18): a header
// of three words, entries of four words in ascending order of position ended by -1, then
// the text area, which starts at byte 4 × (+1) and holds the entries' texts one after
// another in order of recording.
#pragma once

#include <cstdint>

namespace tavik::psm::diagnostic_list {

inline constexpr std::int32_t size_bytes = 0;    // total size of the record in bytes
inline constexpr std::int32_t text_word = 1;     // words before the text area
inline constexpr std::int32_t size_copy = 2;     // copy of +0
inline constexpr std::int32_t first_entry = 3;
inline constexpr std::int32_t header_bytes = 12;
inline constexpr std::int32_t end_mark = -1;
// An empty list counts as this many bytes when a new one is sized.
inline constexpr std::int32_t empty_bytes = 16;

// Entry words.
inline constexpr std::int32_t entry_words = 4;
inline constexpr std::int32_t entry_bytes = 16;
inline constexpr std::int32_t code = 0;
inline constexpr std::int32_t position = 1;   // the error position + 1, in characters
inline constexpr std::int32_t text_offset = 2;  // bytes into the text area
inline constexpr std::int32_t text_length = 3;  // bytes; -m: m bytes reserved for the source excerpt

// A reserved excerpt holds at most this many characters.
inline constexpr std::int32_t excerpt_limit = 18;

}  // namespace tavik::psm::diagnostic_list
