// Range limits of the fixed-size numeric types and the range check of converted values.
//
// The limits are internal decimal numbers built once per process on first use (the
// engine start asks for them through lrcoi1); afterwards they are only read, so the
// check needs no lock.
#include <array>
#include <cstring>
#include <string_view>

#include "runtime/platform/status.h"
#include "types/cast/cast.h"
#include "types/cast/type_codes.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_ops.h"
#include "types/decimal/decimal_stored.h"
#include "types/decimal/decimal_text.h"
#include "types/decimal/numeric_status.h"

namespace {

namespace dt = tavik::dict_type;
using Number = std::array<std::uint8_t, tavik::dec_max_bytes>;

// A limit pairs its decimal numbers with the one descriptor they were all written under, so mdrcmx
// can compare a converted value with any of them. Both bounds are inclusive.
struct Limit {
  // Base, precision and scale. The base stays 0 because each Number is a record of its own that
  // starts with the value.
  std::int32_t desc[3] = {0, 0, 0};
  Number upper{}, lower{};
  bool floating = false;
  // Floating types: the smallest magnitudes on each side, and zero.
  Number smallest_positive{}, smallest_negative{}, zero{};
};

// check compares against these numbers whatever status says, so the engine start should look at
// the status from lrcoi1 first.
struct Limits {
  std::int32_t status = 0;  // of the first failing step
  Limit smallint, integer, bigint, real, double_precision;
};

// Records the first failing status of the build.
struct Builder {
  std::int32_t status = 0;
  void note(std::int32_t s) {
    // Later steps still run after a failure, and a later success must not hide the first error.
    if (status == 0 && s != 0) status = s;
  }
  void parse(Number& out, const Limit& l, std::string_view text) {
    std::int32_t s = 0;
    mdrcxc_c(&s, out.data(), l.desc, reinterpret_cast<const std::uint8_t*>(text.data()), 0,
             static_cast<std::int32_t>(text.size()));
    note(s);
  }
  void from_int(Number& out, const Limit& l, std::int32_t v) {
    std::int32_t s = 0;
    mdrcxi_c(&s, out.data(), l.desc, v);
    note(s);
  }
  // Base and scale keep their zeros, which makes the limit a whole number.
  Limit integral(std::int32_t precision) {
    Limit l;
    l.desc[tavik::desc_precision] = precision;
    return l;
  }
  Limit floating(std::int32_t precision, std::string_view max, std::string_view min, std::string_view small,
                 std::string_view negative_small) {
    Limit l;
    l.desc[tavik::desc_precision] = precision;
    // Scale -1 marks the floating form. The descriptor must be complete before the parses below,
    // since they write by it.
    l.desc[tavik::desc_scale] = -1;
    l.floating = true;
    parse(l.upper, l, max);
    parse(l.lower, l, min);
    parse(l.smallest_positive, l, small);
    parse(l.smallest_negative, l, negative_small);
    std::int32_t s = 0;
    mdrszx(&s, l.zero.data(), l.desc);
    note(s);
    return l;
  }
};

// Each limit gets its descriptor first and its bounds second, because parse and from_int read
// l.desc.
Limits build() {
  Builder b;
  Limits l;
  l.smallint = b.integral(5);
  b.from_int(l.smallint.upper, l.smallint, 32767);
  b.from_int(l.smallint.lower, l.smallint, -32768);
  l.integer = b.integral(10);
  b.from_int(l.integer.upper, l.integer, 2147483647);
  // The digits 2147483648 exceed a 32-bit int before the minus applies, so this bound goes in as
  // text, as the bigint bounds do.
  b.parse(l.integer.lower, l.integer, "-2147483648");
  l.bigint = b.integral(19);
  b.parse(l.bigint.upper, l.bigint, "9223372036854775807");
  b.parse(l.bigint.lower, l.bigint, "-9223372036854775808");
  l.real = b.floating(7, "1.0E38", "-1.0E38", "1.0E-38", "-1.0E-38");
  l.double_precision = b.floating(16, "1.0E308", "-1.0E308", "1.0E-308", "-1.0E-308");
  l.status = b.status;
  return l;
}

const Limits& limits() {
  // A function-local static is initialized once even when several threads arrive together.
  static const Limits built = build();
  return built;
}

// Null means the type has no fixed range, and lrcof1_c then reports 0 without reading the value.
const Limit* limit_of(std::int32_t code) {
  const Limits& l = limits();
  switch (code) {
    case dt::smallint: return &l.smallint;
    case dt::integer: return &l.integer;
    case dt::bigint: return &l.bigint;
    case dt::real: return &l.real;
    case dt::float_:
    case dt::double_precision: return &l.double_precision;
    default: return nullptr;
  }
}

std::int32_t check(const std::uint8_t* record, const std::int32_t* desc, const Limit& l) {
  using namespace tavik;
  const auto compare = [&](const Number& n) { return mdrcmx(record, desc, n.data(), l.desc); };
  std::int32_t c = compare(l.upper);
  // NULL has no magnitude and passes; this has to be settled before the order results are looked
  // at.
  if (c == cmp_null) return 0;
  if (c == cmp_bad) return cast_range_bad_value;
  // Only strictly greater fails: for smallint 32767 passes and 32768 gives cast_range_positive.
  if (c == cmp_greater) return cast_range_positive;
  c = compare(l.lower);
  if (c == cmp_bad) return cast_range_bad_value;
  if (c == cmp_less) return cast_range_negative;
  if (!l.floating) return 0;
  // A floating value must also stay clear of the gap around zero. For real, 1.0E-38 equals the
  // smallest positive and passes, 9.0E-39 lies between it and zero and loses its significance, and
  // an exact zero is accepted.
  const std::int32_t above = compare(l.smallest_positive);
  const std::int32_t below = compare(l.smallest_negative);
  if (above == cmp_greater || above == cmp_equal || below == cmp_less || below == cmp_equal ||
      compare(l.zero) == cmp_equal) {
    return 0;
  }
  return cast_range_significance;
}

}  // namespace

TAVIK_API void lrcoi1(std::int32_t* status) { tavik::set_status(status, limits().status); }

TAVIK_API void lrcof1_c(std::int32_t* status, const std::uint8_t* record, const std::int32_t* conv_desc,
                        std::int32_t type_code) {
  const Limit* l = limit_of(type_code);
  tavik::set_status(status, l ? check(record, conv_desc, *l) : 0);
}

TAVIK_API void lrcof1(std::int32_t* status, const std::uint8_t* record, const std::int32_t* conv_desc,
                      const std::int32_t* type_code) {
  lrcof1_c(status, record, conv_desc, *type_code);
}
