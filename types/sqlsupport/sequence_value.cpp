// Sequence advance. The arithmetic runs in 64 bits so that values near the 32-bit limits
// cannot overflow; a descending sequence is the ascending one with the signs mirrored.
#include "types/sqlsupport/sequence_value.h"

namespace {

using i64 = std::int64_t;

constexpr std::int32_t not_started_limit = 0;  // state words below it: no value yet
constexpr std::int32_t active = 0;
constexpr std::int32_t exhausted = 1;

// One sequence seen in ascending direction: `sign` is -1 for a descending one, whose
// values, start, increment and limit are all negated.
struct Sequence {
  i64 sign, start, increment, limit;
  bool no_repeat;

  i64 range() const { return limit - start + 1; }
  i64 view(std::int32_t v) const { return sign * v; }
  std::int32_t stored(i64 v) const { return static_cast<std::int32_t>(sign * v); }
};

// The no-repeat sequence has used up its values: it came back to its first value's
// phase (the wrap count reached the increment), or the range is a multiple of the
// increment, so every later cycle would repeat the first.
bool used_up(const Sequence& s, i64 wraps) {
  return wraps == s.increment || (s.increment != 0 && s.range() % s.increment == 0);
}

}  // namespace

void lrsequencevalue1_c(std::int32_t* value, std::int32_t no_repeat, std::int32_t* state, std::int32_t start,
                        std::int32_t increment, std::int32_t limit, std::int32_t* wraps, std::int32_t steps) {
  if (*state >= exhausted || steps < 1) return;
  const i64 sign = start <= limit ? 1 : -1;
  const Sequence s{sign, sign * start, sign * increment, sign * limit, no_repeat != 0};
  bool started = *state >= not_started_limit;
  i64 v = started ? s.view(*value) : s.start;
  i64 wrap_count = *wraps;

  if (sign > 0 && increment == 1 && s.limit - v >= steps) {
    v = started ? v + steps : s.start + steps - 1;
    started = true;
  } else {
    for (std::int32_t i = 0; i < steps; ++i) {
      if (!started) {
        v = s.start;
        started = true;
      } else if (v > s.limit - s.increment) {
        ++wrap_count;
        if (s.no_repeat && used_up(s, wrap_count)) {
          *state = exhausted;
          *wraps = static_cast<std::int32_t>(wrap_count);
          return;
        }
        v = s.start + s.increment - (s.limit - v + 1);
      } else {
        v += s.increment;
      }
    }
  }
  *value = s.stored(v);
  *wraps = static_cast<std::int32_t>(wrap_count);
  *state = s.no_repeat && wrap_count >= 1 && v == s.start ? exhausted : active;
}

void lrsequencevalue1(std::int32_t* value, const std::int32_t* no_repeat, std::int32_t* state,
                      const std::int32_t* start, const std::int32_t* increment, const std::int32_t* limit,
                      std::int32_t* wraps, const std::int32_t* steps) {
  lrsequencevalue1_c(value, *no_repeat, state, *start, *increment, *limit, wraps, *steps);
}
