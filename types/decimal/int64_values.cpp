// 64-bit integer arithmetic on native values and stored pairs. Every operation runs on
// unsigned 64-bit words so that overflow wraps as defined behaviour.
#include "types/decimal/int64_values.h"

namespace {

using u64 = std::uint64_t;

// Reads the word back as two's complement, so 0xFFFFFFFFFFFFFFFF becomes -1.
constexpr std::int64_t from_bits(u64 bits) { return static_cast<std::int64_t>(bits); }
// A 32-bit argument is sign-extended by the parameter type before the cast, so a factor of -2
// enters mdr64mul_c as 2^64 - 2.
constexpr u64 bits(std::int64_t v) { return static_cast<u64>(v); }

// The stored pair: word 0 the high word, word 1 the low word.
std::int64_t pair_value(const std::int32_t* pair) {
  // The low word passes through uint32_t before it is widened: {0, -1} gives 4294967295. Widened
  // as signed, its copied sign bits would cover the high word and give -1.
  return from_bits((u64{static_cast<std::uint32_t>(pair[0])} << 32) | static_cast<std::uint32_t>(pair[1]));
}

// Compares rather than subtracts, because a difference such as the minimum less 1 would overflow
// and lose its sign.
constexpr std::int32_t compare(std::int64_t a, std::int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

void add(std::int64_t* a, std::int64_t b) { *a = from_bits(bits(*a) + bits(b)); }
void sub(std::int64_t* a, std::int64_t b) { *a = from_bits(bits(*a) - bits(b)); }

}  // namespace

void mdr64add(std::int64_t* a, const std::int64_t* b) { add(a, *b); }
void mdr64sub(std::int64_t* a, const std::int64_t* b) { sub(a, *b); }
void mdr64add2(std::int64_t* a, const std::int32_t* pair) { add(a, pair_value(pair)); }
void mdr64sub3(std::int64_t* a, const std::int32_t* pair) { sub(a, pair_value(pair)); }
void mdr64add32(std::int64_t* a, const std::int32_t* n) { add(a, *n); }
void mdr64add321_c(std::int64_t* a, std::int32_t n) { add(a, n); }
void mdr64sub321_c(std::int64_t* a, std::int32_t n) { sub(a, n); }
void mdr64inc(std::int64_t* a) { add(a, 1); }
void mdr64dec(std::int64_t* a) { sub(a, 1); }
// The most negative value maps to itself, since 2^64 - 2^63 is 2^63 again.
void mdr64neg(std::int64_t* a) { *a = from_bits(0 - bits(*a)); }
void mdr64mul2(std::int64_t* a) { *a = from_bits(bits(*a) << 1); }
void mdr64mul4(std::int64_t* a) { *a = from_bits(bits(*a) << 2); }
// Signed division gives -3 / 2 = -1; an arithmetic right shift would round down to -2.
void mdr64div2(std::int64_t* a) { *a /= 2; }
void mdr64div4(std::int64_t* a) { *a /= 4; }

// The low 64 bits of a product do not depend on signedness, so the unsigned product also serves
// negative factors.
void mdr64mul_c(std::int64_t* a, std::int32_t n) { *a = from_bits(bits(*a) * bits(n)); }

void mdr64div_c(std::int64_t* a, std::int32_t n) {
  if (n == 0) return;
  // The one quotient that does not fit (the most negative value by -1) wraps like the
  // other results.
  if (n == -1) {
    // Signed division of the minimum by -1 is undefined and traps on some processors; negation on
    // unsigned words avoids it.
    mdr64neg(a);
  } else {
    *a /= n;
  }
}

std::int32_t mdr64cmp(const std::int64_t* a, const std::int64_t* b) { return compare(*a, *b); }
std::int32_t mdr64cmp0(const std::int64_t* a) { return compare(*a, 0); }
std::int32_t mdr64cmp321_c(const std::int64_t* a, std::int32_t n) { return compare(*a, n); }
std::int32_t mdr64cmp1(const std::int64_t* a, const std::int32_t* pair) {
  return compare(*a, pair_value(pair));
}
std::int32_t mdr64cmp2(const std::int32_t* pair1, const std::int32_t* pair2) {
  return compare(pair_value(pair1), pair_value(pair2));
}

void mdr64from64(std::int64_t* target, const std::int64_t* source) { *target = *source; }
void mdr64from32(std::int64_t* target, const std::int32_t* pair) { *target = pair_value(pair); }

void mdr32from64(std::int32_t* pair, const std::int64_t* source) {
  // Shifting the unsigned form brings in zeros; -2 splits into {-1, -2}.
  pair[0] = static_cast<std::int32_t>(bits(*source) >> 32);
  pair[1] = static_cast<std::int32_t>(bits(*source) & 0xFFFFFFFFU);
}

void mdr64from322_c(std::int64_t* target, std::int32_t high, std::int32_t low) {
  const std::int32_t pair[2] = {high, low};
  *target = pair_value(pair);
}

void mdr64from321_c(std::int64_t* target, std::int32_t n) { *target = n; }
