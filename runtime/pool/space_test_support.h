// Test scaffolding of the container tests: a formatted word space in its own reservation.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/platform/word_reservation.h"
#include "runtime/platform/word_space.h"

namespace tavik::testing {

struct WordSpace {
  // A space of `words` words; a reservation of exactly its size leaves no room to grow.
  explicit WordSpace(std::int32_t words, std::size_t reservation = default_reservation_bytes)
      : array(reserve_word_array(words, reservation)), size(words) {
    std::int32_t n = words;
    lrspc2_c(w(), &n, -1);
  }
  static WordSpace without_growth(std::int32_t words) {
    return WordSpace(words, static_cast<std::size_t>(words) * 4);
  }
  std::int32_t* w() const { return array.get(); }
  // True when no record is in use: the format area is one free block again (at element
  // 15, of the space's size less 18 words of overhead).
  bool all_free() const { return w()[15] == size - 18; }

  ReservedWordArray array;
  std::int32_t size;
};

}  // namespace tavik::testing
