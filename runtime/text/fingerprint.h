// A fast fingerprint of byte strings, for memos that find earlier work by its input: the
// shared pool's remembered keys, the interpreter's checked programs.
//
// A fingerprint is only a hint: different bytes may share one, so a memo that finds an
// entry under it compares the entry's own bytes before it uses the entry. It never leaves
// the process, so the host's byte order does not matter, and it may change from release to
// release.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace tavik {

// Four accumulators of eight bytes each, so that their multiplies overlap. Each absorbed
// string counts its length too, so where one string ends and the next begins matters.
class Fingerprint {
 public:
  void absorb(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    for (; n >= 32; p += 32, n -= 32) {
      for (std::size_t i = 0; i < acc_.size(); ++i) acc_[i] = step(acc_[i], load_word(p + 8 * i));
    }
    // The last whole words (three at most) and the tail go to different accumulators too.
    for (std::size_t i = 0; n >= 8; p += 8, n -= 8, ++i) acc_[i] = step(acc_[i], load_word(p));
    acc_[3] = step(acc_[3] ^ bytes.size(), load_tail(p, n));
  }
  std::uint64_t finish() const {
    std::uint64_t h =
        std::rotl(acc_[0], 1) + std::rotl(acc_[1], 7) + std::rotl(acc_[2], 12) + std::rotl(acc_[3], 18);
    h ^= h >> 33;
    h *= odd_b;
    h ^= h >> 29;
    h *= odd_a;
    return h ^ (h >> 32);
  }

 private:
  static constexpr std::uint64_t odd_a = 0x9E3779B97F4A7C15;
  static constexpr std::uint64_t odd_b = 0xC2B2AE3D27D4EB4F;

  static std::uint64_t load_word(const std::uint8_t* p) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  // The last bytes (fewer than eight) in the low bytes of a word, taken by two loads that may
  // overlap: a copy of a short key byte by byte cost more than the rest of its fingerprint.
  // On a little-endian host the word is the one a copy of the bytes into it makes.
  static std::uint64_t load_tail(const std::uint8_t* p, std::size_t n) {
    if (n >= 4) {
      std::uint32_t low = 0;
      std::uint32_t high = 0;
      std::memcpy(&low, p, sizeof low);
      std::memcpy(&high, p + n - sizeof high, sizeof high);
      return low | (std::uint64_t{high} << (8 * (n - sizeof high)));
    }
    if (n == 0) return 0;
    return std::uint64_t{p[0]} | (std::uint64_t{p[n / 2]} << (8 * (n / 2))) |
           (std::uint64_t{p[n - 1]} << (8 * (n - 1)));
  }
  static std::uint64_t step(std::uint64_t acc, std::uint64_t v) {
    return std::rotl(acc + v * odd_b, 31) * odd_a;
  }

  std::array<std::uint64_t, 4> acc_{1, 2, 3, 4};
};

}  // namespace tavik
