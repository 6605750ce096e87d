// Layout of a translation table and of its entries (see error_translation.h), shared by
// the loader and the translation routines of this module. Word positions are relative to
// the table's record index h and to an entry's first word.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace tavik::error_table {

inline constexpr int at_codes = -1;       // hash table of code entries
inline constexpr int at_origins = 0;      // string store of origin texts
inline constexpr int at_ranges = 1;       // region table of range entries
inline constexpr int at_negative_default = 2;
inline constexpr int at_nonnegative_default = 4;
inline constexpr std::int32_t record_words = 7;

inline constexpr std::int32_t code_buckets = 503;
inline constexpr std::int32_t code_entry_words = 7;
inline constexpr std::int32_t range_entry_words = 8;

// Entries: words 0 and 1 the code and qualifier (code entry) or the lowest and highest
// code (range entry), then the fields below; word 7 of a range entry is 0.
inline constexpr int at_state = 2;
inline constexpr int at_origin_offset = 4;
inline constexpr int at_class_origin = 5;
inline constexpr int at_subclass_origin = 6;

inline constexpr int state_length = 5;

// A state in two words: its five bytes, then zero bytes.
inline void put_state(std::int32_t* words, const char* state) {
  char bytes[8] = {};
  std::memcpy(bytes, state, state_length);
  std::memcpy(words, bytes, sizeof bytes);
}
inline void put_state(std::int32_t* words, std::string_view state) { put_state(words, state.data()); }
inline void get_state(const std::int32_t* words, char* state) { std::memcpy(state, words, state_length); }

}  // namespace tavik::error_table
