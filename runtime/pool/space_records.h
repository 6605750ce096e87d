// Records of the library containers in a space of 32-bit words (a word space or the SQL
// pool), taken and given back through the space dispatcher so that one container code
// serves both kinds of space. Inside this module only.
//
// A record is named by its 1-based index r: its first word is space[r - 1]. The
// containers chain records through that first word (0 ends a chain) and keep their
// contents in the words after it.
#pragma once

#include <cstdint>
#include <limits>

#include "runtime/platform/word_space.h"

namespace tavik::space_records {

inline constexpr std::int32_t bytes_per_word = 4;

// Result words of the containers' status records.
inline constexpr std::int32_t ok = 0;
inline constexpr std::int32_t no_space = -1;
inline constexpr std::int32_t not_found = -2;

// A record of `bytes` bytes (at least 1); 0 when the space has no room or the size does
// not fit a request.
inline std::int32_t take_bytes(std::int32_t* space, std::int64_t bytes) {
  if (bytes < 1 || bytes > std::numeric_limits<std::int32_t>::max()) return 0;
  std::int32_t record = 0;
  return lrspc9_c(space, &record, static_cast<std::int32_t>(bytes));
}

inline std::int32_t take_words(std::int32_t* space, std::int64_t words) {
  return take_bytes(space, words * bytes_per_word);
}

// Gives the record back and returns its first word (the next record of its chain).
inline std::int32_t give(std::int32_t* space, std::int32_t record) {
  lrspc9_c(space, &record, 0);
  return record;
}

// A header of `header_words` words and a second record of `bytes` bytes, both or neither.
inline bool take_pair(std::int32_t* space, std::int32_t header_words, std::int64_t bytes, std::int32_t& header,
                      std::int32_t& second) {
  header = take_words(space, header_words);
  if (header == 0) return false;
  second = take_bytes(space, bytes);
  if (second != 0) return true;
  give(space, header);
  header = 0;
  return false;
}

// Gives back every record of a chain linked through first words.
inline void give_chain(std::int32_t* space, std::int32_t record) {
  while (record != 0) record = give(space, record);
}

}  // namespace tavik::space_records
