// Canonical decomposition, composition and ordering of code points: the building blocks
// of NFD, NFC and the case foldings (internal to the module).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavik::unicode {

// Longest full canonical decomposition of one code point (the table generator checks it).
constexpr std::size_t kMaxDecomposition = 4;

// Writes the full canonical decomposition of cp (itself when it has none) to out and
// returns its length, 1..kMaxDecomposition. Hangul syllables are decomposed arithmetically.
std::size_t decompose(std::uint32_t cp, std::uint32_t* out);

// The primary composite of the pair, or 0. Composition exclusions are not composites.
std::uint32_t compose_pair(std::uint32_t first, std::uint32_t second);

// Composes a canonically ordered sequence in place and returns its new length: each code
// point combines with the last starter unless a code point of equal or higher class, or
// a starter, stands between them.
std::size_t compose(std::uint32_t* data, std::size_t size);

// Appends code points to out[0..capacity) keeping every run of marks (non-zero combining
// class) in canonical order: a mark moves left past marks of greater class, never past a
// starter or a mark of equal or smaller class. Code points past the capacity are counted
// and not stored; the stored part is exactly the first `capacity` code points of the
// ordered whole.
class CanonicalWriter {
 public:
  CanonicalWriter(std::uint32_t* out, std::size_t capacity) : out_(out), capacity_(capacity) {}
  void put(std::uint32_t cp);
  void put_decomposed(std::uint32_t cp);
  std::size_t count() const { return count_; }

 private:
  static constexpr std::uint32_t kNoClass = 256;  // above every combining class

  std::uint32_t* out_;
  std::size_t capacity_;
  std::size_t count_ = 0;
  std::size_t run_start_ = 0;               // first position after the last starter
  std::uint32_t lowest_dropped_ = kNoClass;  // lowest class among the run's unstored marks
};

}  // namespace tavik::unicode
