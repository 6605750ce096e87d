// The password transform and the connection check value.
//
// The transform reads the 8-byte block as a little-endian number x below the prime
// p = 2^64 - 59 and evaluates the sparse polynomial
//   x^(2^24 + 17) + c1 x^(2^24 + 3) + c2 x^3 + c3 x^2 + c4 x + c5   (mod p),
// written back little-endian. Finding x from the result means finding a root of a
// polynomial of degree above 16 million over a 64-bit field, which is what makes the
// transform one-way; reading and writing the bytes in a fixed order makes it independent
// of the host. The prime, the exponents and the coefficients are part of the stored
// password format: changing any of them locks every user out.
#include "runtime/text/password.h"

#include <array>
#include <ctime>

namespace {

constexpr std::uint64_t kPrime = 0xFFFFFFFFFFFFFFC5ULL;  // 2^64 - 59
constexpr int kHighExponentSquarings = 24;                 // x^(2^24)
constexpr std::array<std::uint64_t, 5> kCoefficients = {
    0x9E3779B97F4A7C15ULL, 0xBF58476D1CE4E5B9ULL, 0x94D049BB133111EBULL,
    0x2545F4914F6CDD1DULL, 0xD6E8FEB86659FD93ULL,
};

// One step of the transform: a * b mod p.
std::uint64_t epwmul(std::uint64_t a, std::uint64_t b) {
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(a) * b % kPrime);
}

std::uint64_t epwadd(std::uint64_t a, std::uint64_t b) {
  return static_cast<std::uint64_t>((static_cast<unsigned __int128>(a) + b) % kPrime);
}

std::uint64_t transform(std::uint64_t x) {
  x %= kPrime;
  std::uint64_t x2 = epwmul(x, x);
  std::uint64_t x3 = epwmul(x2, x);
  std::uint64_t x16 = x;
  for (int i = 0; i < 4; ++i) x16 = epwmul(x16, x16);
  std::uint64_t high = x16;  // x^(2^24), continuing from x^16
  for (int i = 4; i < kHighExponentSquarings; ++i) high = epwmul(high, high);

  std::uint64_t sum = epwmul(high, epwmul(x16, x));                       // x^(2^24 + 17)
  sum = epwadd(sum, epwmul(kCoefficients[0], epwmul(high, x3)));          // c1 x^(2^24 + 3)
  sum = epwadd(sum, epwmul(kCoefficients[1], x3));
  sum = epwadd(sum, epwmul(kCoefficients[2], x2));
  sum = epwadd(sum, epwmul(kCoefficients[3], x));
  return epwadd(sum, kCoefficients[4]);
}

std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

void store_le(std::uint8_t* p, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

TAVIK_API void mdrepw(std::uint8_t* block) { store_le(block, transform(load_le64(block)), 8); }

TAVIK_API void lrtime(std::int32_t* time_word) {
  *time_word = static_cast<std::int32_t>(static_cast<std::int64_t>(std::time(nullptr)) / tavik::kTimeWordPeriodSeconds);
}

TAVIK_API void lrvac0(const std::int32_t* key, const std::int32_t* time_word, std::int32_t* check) {
  std::uint8_t block[8];
  store_le(block, static_cast<std::uint32_t>(*key), 4);
  store_le(block + 4, static_cast<std::uint32_t>(*time_word), 4);
  mdrepw(block);
  const std::uint64_t mixed = load_le64(block);
  *check = static_cast<std::int32_t>(static_cast<std::uint32_t>(mixed ^ (mixed >> 32)));
}

TAVIK_API void tavvar(const std::int32_t* key, std::int32_t* check) {
  std::int32_t now = 0;
  lrtime(&now);
  lrvac0(key, &now, check);
}
