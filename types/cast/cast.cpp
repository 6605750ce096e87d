// The cast between dictionary data types: selection of the conversion by the pair of
// classes, and the conversions of numbers, dates, times, intervals and LOB column values.
//
// Supported pairs: character and national in any combination, binary to binary, numeric
// to numeric, and each date-time, interval and LOB class to itself. Any other pair is
// refused before a byte is written.
#include "types/cast/cast.h"

#include <algorithm>
#include <cstring>

#include "runtime/platform/status.h"
#include "types/cast/cast_internal.h"
#include "types/cast/lob_value.h"
#include "types/decimal/decimal_ops.h"
#include "types/decimal/decimal_stored.h"
#include "types/decimal/direct_integer.h"
#include "types/decimal/numeric_status.h"

namespace {

using namespace tavik;
using cast::Operand;
namespace cc = conv_class;

using Target = Operand<std::uint8_t>;
using Source = Operand<const std::uint8_t>;

// Numeric status of a move or cut below -1 as a cast result.
constexpr std::int32_t arithmetic_failure(std::int32_t s) { return cast_arithmetic_base + s; }

bool is_text_class(std::int32_t c) { return c == cc::character || c == cc::national; }
bool is_chrono_class(std::int32_t c) { return c >= cc::date && c <= cc::year_month_interval; }
bool is_lob_class(std::int32_t c) {
  return c == cc::character_lob || c == cc::binary_lob || c == cc::national_lob;
}

// Numbers and the date-time classes: the digits moved to the target precision, then cut
// to its precision and scale. An approximate target, and any date-time target, takes a
// move that lost trailing digits as it is. For an exact numeric target the cut and the
// range check still run, so the value never passes the target's limits, and the loss is
// reported as the warning -1.
std::int32_t cast_digits(const Target& t, const Source& s, bool numeric) {
  const std::int32_t tdesc[3] = {t.offset, t.type.length, t.type.scale};
  const std::int32_t sdesc[3] = {s.offset, s.type.length, s.type.scale};
  std::int32_t st = 0;
  mdrmvx(&st, t.record, tdesc, s.record, sdesc);
  const bool lost = st == num_lost && numeric && t.type.kind != conv_kind_approximate;
  if (st < num_lost) return arithmetic_failure(st);
  mdrtux_c(&st, t.record, tdesc, t.type.length, t.type.scale);
  if (st == num_over_pos || st == num_over_neg) return cast_out_of_range;
  if (st < num_lost) return arithmetic_failure(st);
  if (numeric && t.type.range_check != 0) {
    std::int32_t range[2];
    lrcof1_c(range, t.record, tdesc, t.desc[col_type]);
    if (range[0] != 0) return range[0];
  }
  return lost ? cast_digits_lost : 0;
}

// LOB column values: the id is copied and the length number moved to the target's
// precision, after checking that the length is within the target's maximum.
std::int32_t cast_lob(const Target& t, const Source& s) {
  const std::uint8_t* length = s.record + s.offset + lob_id_bytes;
  if (length[0] == dec_null_byte) {
    const std::int32_t bytes = lob_id_bytes + t.desc[col_length_size];
    std::memset(t.record + t.offset, dec_null_byte, static_cast<std::size_t>(std::max(bytes, 0)));
    return 0;
  }
  constexpr std::int32_t kMaxDigits = 19;  // every 64-bit length fits
  std::uint8_t maximum[stored_length(kMaxDigits)];
  const std::int32_t max_desc[3] = {0, kMaxDigits, 0};
  std::int32_t st = 0;
  mdrcxu64_c(&st, maximum, max_desc,
             static_cast<std::uint64_t>(static_cast<std::uint32_t>(t.desc[col_scale])) << 32 |
                 static_cast<std::uint32_t>(t.desc[col_length]));
  const std::int32_t sdesc[3] = {s.offset + lob_id_bytes, s.type.length, 0};
  if (mdrcmx(maximum, max_desc, s.record, sdesc) == cmp_less) return cast_truncated;
  std::memcpy(t.record + t.offset, s.record + s.offset, lob_id_bytes);
  const std::int32_t tdesc[3] = {t.offset + lob_id_bytes, t.type.length, 0};
  mdrmvx(&st, t.record, tdesc, s.record, sdesc);
  return st == 0 ? 0 : cast_varchar_length_base + st;
}

std::int32_t cast_value(const Target& t, const Source& s) {
  const std::int32_t tc = t.type.cls;
  const std::int32_t sc = s.type.cls;
  if (is_text_class(tc) && is_text_class(sc)) return cast::cast_text(t, s);
  if (tc == cc::binary && sc == cc::binary) return cast::cast_text(t, s);
  if (tc == cc::numeric && sc == cc::numeric) return cast_digits(t, s, true);
  if (tc == sc && is_chrono_class(tc)) return cast_digits(t, s, false);
  if (tc == sc && is_lob_class(tc)) return cast_lob(t, s);
  return cast_not_supported;
}

}  // namespace

TAVIK_API void lrcast1_c(std::int32_t* status, std::uint8_t* target, std::int32_t target_offset,
                         const std::int32_t* target_desc, const std::uint8_t* source, std::int32_t source_offset,
                         const std::int32_t* source_desc) {
  const cast::TypeClass tt = cast::classify(target_desc);
  const cast::TypeClass st = cast::classify(source_desc);
  if (tt.status != 0 || st.status != 0) return set_status(status, cast_not_valid);
  set_status(status, cast_value({target, target_offset, target_desc, tt}, {source, source_offset, source_desc, st}));
}

TAVIK_API void lrcast1(std::int32_t* status, std::uint8_t* target, const std::int32_t* target_offset,
                       const std::int32_t* target_desc, const std::uint8_t* source, const std::int32_t* source_offset,
                       const std::int32_t* source_desc) {
  lrcast1_c(status, target, *target_offset, target_desc, source, *source_offset, source_desc);
}
