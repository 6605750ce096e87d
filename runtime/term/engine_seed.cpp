// Seeding of the engine's random-number generator.
//
// The seed word (the clock's digits from the last digit of the minutes to the tenths of
// a second, or 123 s - 1) is passed through the password transform as the first word of
// an 8-byte block whose second word is 0, so that one seed always gives one state.
#include "runtime/term/engine_seed.h"

#include <cstdint>

#include "runtime/platform/random_words.h"
#include "runtime/term/sim_clock.h"
#include "runtime/text/number_field.h"
#include "runtime/text/password.h"

namespace {

constexpr std::int32_t kClockDigitsOffset = 11;  // in CCYYMMDDHHMMSSHH
constexpr std::int32_t kClockDigits = 4;

std::int32_t clock_seed_digits() {
  char stamp[16];
  mdrpdt(stamp);
  std::int32_t digits = 0;
  std::int32_t status = 0;
  mdrcic_c(&digits, reinterpret_cast<const std::uint8_t*>(stamp), kClockDigitsOffset, kClockDigits, &status);
  return status == 0 ? digits : 0;
}

}  // namespace

TAVIK_API void mdrrst(const std::int32_t* seed) {
  const std::int32_t word = tavik::engine_seed_word(*seed, *seed == 0 ? clock_seed_digits() : 0);
  std::uint8_t block[8] = {};
  for (int i = 0; i < 4; ++i) block[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(word) >> (8 * i));
  mdrepw(block);
  std::uint32_t transformed = 0;
  for (int i = 3; i >= 0; --i) transformed = transformed << 8 | block[i];
  tavik::set_engine_generator_state(static_cast<std::int32_t>(transformed));
}
