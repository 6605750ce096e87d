// Special case mappings and case folding: the exported routines of case_map.h.
#include "types/unicode/case_map.h"

#include <algorithm>
#include <span>

#include "types/unicode/canonical.h"
#include "types/unicode/properties.h"
#include "types/unicode/segments.h"

namespace {

using namespace tavik::unicode;
namespace ud = tavik::unidata;

constexpr std::uint32_t kSmallIota = 0x3B9;

// The special uppercase entry of cp (2 or 3 code points), or an empty span.
std::span<const std::uint32_t> special_uppercase(std::uint32_t cp) {
  if ((ud::property_word(cp) & ud::kSpecialCasing) == 0) return {};
  const auto* end = ud::special_codes + ud::kSpecialCount;
  const auto* at = std::lower_bound(ud::special_codes, end, cp);
  if (at == end || *at != cp) return {};
  const auto* entry = ud::special_upper[at - ud::special_codes];
  return {entry, entry[2] != 0 ? 3u : 2u};
}

std::size_t special_lowercase(std::uint32_t cp, std::uint32_t* out) {
  const auto upper = special_uppercase(cp);
  std::transform(upper.begin(), upper.end(), out, to_lower);
  return upper.size();
}

// Fold to upper case of one code point: its special uppercase, else the uppercase of its
// lowercase (so U+0130 gives U+0049 and U+01C5 gives U+01C4).
std::size_t fold_upper(std::uint32_t cp, std::uint32_t* out) {
  const auto upper = special_uppercase(cp);
  if (!upper.empty()) return static_cast<std::size_t>(std::copy(upper.begin(), upper.end(), out) - out);
  out[0] = to_upper(to_lower(cp));
  return 1;
}

// Fold to lower case of one code point: its special lowercase, unless that ends in a mark
// (U+01F0, U+0390, U+1E96 stay as they are); a lowercase ending in iota has its first two
// code points composed (U+1FB7 gives U+1FB6 U+03B9). Else the lowercase of its uppercase.
std::size_t fold_lower(std::uint32_t cp, std::uint32_t* out) {
  const auto n = special_lowercase(cp, out);
  if (n == 0) {
    out[0] = to_lower(to_upper(cp));
    return 1;
  }
  if (combining_class(out[n - 1]) != 0) {
    out[0] = cp;
    return 1;
  }
  if (n == 3 && out[2] == kSmallIota) {
    if (const auto composite = compose_pair(out[0], out[1]); composite != 0) {
      out[0] = composite;
      out[1] = kSmallIota;
      return 2;
    }
  }
  return n;
}

template <std::size_t (*Fold)(std::uint32_t, std::uint32_t*)>
void fold_segment(std::span<const std::uint32_t> segment, Work& result) {
  std::uint32_t folded[kSegmentMax + 2];
  const auto n = Fold(segment[0], folded);
  if (segment.size() == 1) {
    std::copy_n(folded, n, result.cp.begin());
    result.size = n;
    return;
  }
  const auto end = std::copy(segment.begin() + 1, segment.end(), folded + n);
  compose_normalized({folded, end}, result);
}

}  // namespace

std::int32_t unichrToSpecialUpperCase(std::uint32_t* out, std::uint32_t cp) {
  const auto upper = special_uppercase(cp);
  if (upper.empty()) return 0;
  out[2] = 0;
  std::copy(upper.begin(), upper.end(), out);
  return static_cast<std::int32_t>(upper.size());
}

std::int32_t unichrToSpecialLowerCase(std::uint32_t* out, std::uint32_t cp) {
  std::uint32_t lower[3] = {0, 0, 0};
  const auto n = special_lowercase(cp, lower);
  if (n == 0) return 0;
  std::copy_n(lower, 3, out);
  return static_cast<std::int32_t>(n);
}

std::int32_t unichrFoldToUpperCase(std::uint32_t* output, std::int32_t capacity, const std::uint32_t* input,
                                   std::int32_t length) {
  return rewrite_segments(fold_segment<fold_upper>, output, capacity, input, length);
}

std::int32_t unichrFoldToLowerCase(std::uint32_t* output, std::int32_t capacity, const std::uint32_t* input,
                                   std::int32_t length) {
  return rewrite_segments(fold_segment<fold_lower>, output, capacity, input, length);
}
