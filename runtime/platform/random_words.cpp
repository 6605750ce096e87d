// Pseudo-random numbers and small word routines.
#include "runtime/platform/random_words.h"

#include <array>
#include <cstdlib>

#include "runtime/platform/word_space.h"

namespace {

// --- Engine generator: state := (state * 2188 + 177149) mod 3^12 ---------------------------

constexpr std::int32_t kEngineModulus = 531441;
// 2188 is 3^7 + 1 and the increment is no multiple of 3, so with a modulus of 3^12 the sequence
// passes through all 531441 states before it repeats.
constexpr std::int32_t kEngineMultiplier = 2188;
constexpr std::int32_t kEngineIncrement = 177149;
constexpr std::int32_t kClockSeedFallback = 4321;

// The process-wide generator state (the seeding builds its own transform block).
std::int32_t mdrrnd = 0;

// --- Subtractive generator (lags 55 and 24) -----------------------------------------------------

constexpr std::int32_t kModulus = 2147483647;
constexpr std::int32_t kTableSize = 55;
constexpr std::int32_t kRecordWords = kTableSize + 1;
constexpr std::int32_t kShortLag = 24;
constexpr std::int32_t kLongLagOffset = kTableSize - kShortLag;  // 31

// The record: element 0 the next index, elements 1..55 the table.
std::int32_t* record_words(std::int32_t* space, std::int32_t record) { return space + record - 1; }

// The remainder takes the sign of v, so a negative one is moved up by the modulus: -5 becomes
// 2147483642. The 64-bit parameter lets callers pass a difference of two words without overflow.
std::int32_t reduced(std::int64_t v) {
  v %= kModulus;
  return static_cast<std::int32_t>(v < 0 ? v + kModulus : v);
}

// Works in place, so the order of the loops matters. Elements 1..24 subtract the old elements
// 32..55; elements 25..55 then subtract the new elements 1..31. For example, a[1] becomes a[1] -
// a[32], and a[25] later subtracts that new a[1].
void refill(std::int32_t* a) {
  for (std::int32_t i = 1; i <= kShortLag; ++i) a[i] = reduced(std::int64_t{a[i]} - a[i + kLongLagOffset]);
  for (std::int32_t i = kShortLag + 1; i <= kTableSize; ++i) a[i] = reduced(std::int64_t{a[i]} - a[i - kShortLag]);
  a[0] = 1;
}

// Puts the seed in element 55 and spreads a difference sequence over the others. With seed 10,
// a[21] = 1, a[42] = 10 - 1 = 9, and a[8] = 1 - 9, reduced to 2147483639.
void seed_table(std::int32_t* a, std::int32_t seed) {
  // A seed outside 0..2147483646 is taken modulo 2147483647, so that every table element,
  // and with it every number handed out, stays in range.
  const std::int32_t s = reduced(seed);
  a[kTableSize] = s;
  std::int32_t k = 1;
  std::int32_t j = s;
  for (std::int32_t i = 1; i < kTableSize; ++i) {
    // 21 and 55 share no factor, so i = 1..54 reaches the elements 1..54 once each (21, 42, 8,
    // ...) and leaves the index in a[0] alone.
    std::int32_t p = 21 * i % kTableSize;
    a[p] = k;
    k = reduced(std::int64_t{j} - k);
    j = a[p];
  }
  // Mixes the regular starting pattern; the last round also leaves the index at 1, so the table is
  // ready for reading.
  for (int round = 0; round < 3; ++round) refill(a);
}

// --- Flags ----------------------------------------------------------------------------------------

// One-time flags as a word-addressed bit map: flag i is 1 << (i % 32) of word i / 32.
std::array<std::uint32_t, 256> lrcom0{};
std::int32_t first_call_word = 0;
constexpr std::int32_t kFirstCallKey = -512;

// Unsigned, so that the right shifts bring in zeros and not copies of the sign bit. 0x11223344
// gives 0x11 | 0x2200 | 0x330000 | 0x44000000 = 0x44332211.
std::uint32_t reverse_bytes(std::uint32_t w) {
  return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}

}  // namespace

namespace tavik {

// The clock digits count only for seed 0. Seed 2 gives 245 whatever the clock reads.
std::int32_t engine_seed_word(std::int32_t seed, std::int32_t clock_digits) {
  if (seed == 0) return clock_digits == 0 ? kClockSeedFallback : clock_digits;
  // The seed word wraps modulo 2^32, as a 32-bit product does; unsigned arithmetic keeps
  // the wrap defined.
  return static_cast<std::int32_t>(123u * static_cast<std::uint32_t>(seed) - 1u);
}

void set_engine_generator_state(std::int32_t transformed) {
  // llabs works in 64 bits, so the most negative word has a magnitude too.
  std::int32_t state = static_cast<std::int32_t>(std::llabs(transformed) % kEngineModulus);
  // The increment cannot reach the modulus, because the largest multiple of 3 below it is 531438.
  // A word of 531441 gives remainder 0 and so state 1.
  if (state % 3 == 0) ++state;
  mdrrnd = state;
}

std::int32_t engine_generator_state() { return mdrrnd; }

}  // namespace tavik

TAVIK_API void mdrran(float* value) {
  // The largest state, 531440, gives 1162967869 before the reduction, which still fits in 32 bits.
  // This holds only while the state stays below the modulus.
  mdrrnd = (mdrrnd * kEngineMultiplier + kEngineIncrement) % kEngineModulus;
  *value = static_cast<float>(static_cast<double>(mdrrnd) / kEngineModulus);
}

TAVIK_API void lrrandinit2_c(std::int32_t* record, std::int32_t* space, std::int32_t seed) {
  *record = 0;
  // The size is passed in bytes: 56 words are 224.
  lrspc9_c(space, record, kRecordWords * 4);
  // Record 0 must not reach the seeding, since record_words would then point one word before the
  // space.
  if (*record != 0) lrrandseed2_c(space, *record, seed);
}

TAVIK_API void lrrandseed2_c(std::int32_t* space, std::int32_t record, std::int32_t seed) {
  seed_table(record_words(space, record), seed);
}

// Numbers of the current table not yet handed out are lost.
TAVIK_API void lrrandgenerate2_c(std::int32_t* space, std::int32_t record) { refill(record_words(space, record)); }

TAVIK_API std::int32_t lrrand2_c(std::int32_t* space, std::int32_t record) {
  std::int32_t* a = record_words(space, record);
  if (a[0] < 1 || a[0] > kTableSize) refill(a);  // 56: used up (and any damaged index)
  // After element 55 the index rests at 56; the refill waits for the next call.
  return a[a[0]++];
}

TAVIK_API void lrrandclose2(std::int32_t* space, std::int32_t* record) {
  // Makes a second close of the same variable harmless to the space.
  if (*record == 0) return;
  lrspc9_c(space, record, 0);
  *record = 0;  // freeing hands back the record's first word, which is no record index
}

TAVIK_API std::int32_t lrtfc0_c(std::int32_t flag) {
  if (flag < 1 || flag > 255) return -1;
  std::uint32_t& word = lrcom0[flag / 32];
  // The unsigned 1 matters for flags such as 31, whose bit is the top one. Flag 33 is bit 1 of
  // word 1.
  const std::uint32_t bit = 1u << (flag % 32);
  const bool was_set = (word & bit) != 0;
  word |= bit;
  return was_set ? 1 : 0;
}

// A wrong key leaves the word untouched.
TAVIK_API std::int32_t mdrtfc_c(std::int32_t key) {
  if (key != kFirstCallKey) return -1;
  std::int32_t old = first_call_word;
  first_call_word = 1;
  return old;
}

TAVIK_API std::int32_t mdrmrb_c(std::int32_t word) {
  return static_cast<std::int32_t>(reverse_bytes(static_cast<std::uint32_t>(word)));
}

// With n zero or negative nothing is changed. A second call with the same n restores the words.
TAVIK_API void mdrswb_c(std::int32_t* words, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) words[i] = mdrmrb_c(words[i]);
}

TAVIK_API std::int32_t icomp_c(std::int32_t word) { return ~word; }

TAVIK_API void mdradl(std::int32_t* word, const std::int32_t* value) {
  *word = static_cast<std::int32_t>(static_cast<std::uint32_t>(*word) + static_cast<std::uint32_t>(*value));
}

TAVIK_API std::int32_t mdrcmp(const std::int32_t* a, const std::int32_t* b) {
  constexpr std::int32_t kQuarter = 1073741824;
  if (*a == *b) return 0;
  // The order is turned round only when both values lie strictly beyond the quarter marks on
  // opposite sides. For 2147483646 and -2147483647 the plain order is 1 and the result -1.
  // Comparing without a subtraction avoids overflow.
  const bool wrapped = (*a < -kQuarter && *b > kQuarter) || (*b < -kQuarter && *a > kQuarter);
  const std::int32_t order = *a < *b ? -1 : 1;
  return wrapped ? -order : order;
}

// --- By-reference twins --------------------------------------------------------------------------

TAVIK_API void lrrandinit2(std::int32_t* record, std::int32_t* space, const std::int32_t* seed) {
  // The twins only dereference and forward, so both forms work on the same records and flags.
  lrrandinit2_c(record, space, *seed);
}
TAVIK_API void lrrandseed2(std::int32_t* space, const std::int32_t* record, const std::int32_t* seed) {
  lrrandseed2_c(space, *record, *seed);
}
TAVIK_API void lrrandgenerate2(std::int32_t* space, const std::int32_t* record) {
  lrrandgenerate2_c(space, *record);
}
TAVIK_API std::int32_t lrrand2(std::int32_t* space, const std::int32_t* record) { return lrrand2_c(space, *record); }
TAVIK_API std::int32_t lrtfc0(const std::int32_t* flag) { return lrtfc0_c(*flag); }
