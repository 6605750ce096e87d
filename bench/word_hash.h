// The hash the benchmarks' hash modes print: two builds that compile alike print the same
// values, so that a change meant to leave its results alone can be checked by comparing
// the lines of a run before and after it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "runtime/pool/sql_pool.h"

namespace tavik::bench {

// FNV-1a over 32-bit words.
class WordHash {
 public:
  void add(std::int32_t w) {
    for (int k = 0; k < 4; ++k) {
      h_ ^= static_cast<std::uint64_t>((static_cast<std::uint32_t>(w) >> (8 * k)) & 0xFFu);
      h_ *= 0x100000001B3u;
    }
  }
  // The words of an SQL-pool record in use, after their count; 0 alone for no record. The
  // pool rounds a record up to its size class, and further when the free block it takes is
  // too small to split, so the rounded size and the words past what was written depend on
  // the records the pool handed out earlier: when the caller knows how many words were
  // written, only those count.
  void add_block(std::int32_t handle, std::int32_t written = std::numeric_limits<std::int32_t>::max()) {
    if (handle == 0) return add(0);
    const std::int32_t words = std::min(sql_pool_record_words(dbdyn2, handle), written);
    add(words);
    for (std::int32_t k = 0; k < words; ++k) add(dbdyn2[handle - 1 + k]);
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 0xCBF29CE484222325u;
};

}  // namespace tavik::bench
