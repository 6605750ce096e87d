// Unicode 4.0 canonical normalization: the exported routines of normalize.h.
#include "types/unicode/normalize.h"

#include "types/unicode/canonical.h"
#include "types/unicode/properties.h"
#include "types/unicode/segments.h"

namespace {

using namespace tavik::unicode;

// Below U+00C0 nothing decomposes and nothing is a mark.
constexpr std::uint32_t kFirstDecomposable = 0xC0;

// A lone code point needs no decomposing when NFC keeps it or replaces it by its singleton.
void nfc_segment(std::span<const std::uint32_t> segment, Work& result) {
  // A lone U+212B takes case 1 and becomes U+00C5. The entry is stored without decomposing it, as
  // a singleton's target may itself be a composed character.
  if (segment.size() == 1) {
    const auto cp = segment[0];
    switch (quick_check_no(cp)) {
      case 0:
        result.cp[0] = cp;
        result.size = 1;
        return;
      case 1:
        result.cp[0] = decomposition_entry(cp);
        result.size = 1;
        return;
      default:
        break;
    }
  }
  // Also reached by a lone code point with a longer replacement, such as U+0344, which gives
  // U+0308 U+0301.
  compose_normalized(segment, result);
}

}  // namespace

std::int32_t unichrDecompose(std::uint32_t* out, std::uint32_t cp) {
  return static_cast<std::int32_t>(decompose(cp, out));
}

std::uint32_t unichrCompose(std::uint32_t first, std::uint32_t second) { return compose_pair(first, second); }

void unichrCombiningClassOrder(std::uint32_t* sequence, std::int32_t length) {
  const auto n = count_of(length);
  // Before step i the writer holds i code points, so a put changes nothing beyond index i. In
  // U+0061 U+0301 U+0316 the last mark moves in front of U+0301.
  CanonicalWriter writer(sequence, n);
  for (std::size_t i = 0; i < n; ++i) writer.put(sequence[i]);  // reads each before any write reaches it
}

std::int32_t unichrMaybeNFC(std::uint32_t cp) { return may_combine(cp) ? 1 : 0; }

std::int32_t unichrCheckNFC(std::uint32_t* out, std::uint32_t cp) {
  switch (quick_check_no(cp)) {
    case 0:
      return 0;
    case 1:
      out[0] = decomposition_entry(cp);
      return 1;
    default:
      return static_cast<std::int32_t>(decompose(cp, out));
  }
}

std::int32_t unichrNormalizeToNFD(std::uint32_t* output, std::int32_t capacity, const std::uint32_t* input,
                                  std::int32_t length) {
  const auto cap = count_of(capacity);
  const auto len = count_of(length);
  // One code point can become four, so writing over the input could destroy code points not yet
  // read.
  if (areas_overlap(output, cap, input, len)) return -1;
  CanonicalWriter writer(output, cap);
  for (std::size_t i = 0; i < len; ++i) {
    if (input[i] < kFirstDecomposable) {
      // This still goes through the writer, because a starter must end the run of marks before it.
      writer.put(input[i]);
    } else {
      writer.put_decomposed(input[i]);
    }
  }
  return result_word(writer.count());
}

std::int32_t unichrNormalizeToNFC(std::uint32_t* output, std::int32_t capacity, const std::uint32_t* input,
                                  std::int32_t length) {
  // Marks are ordered within one segment, so a very long run can come out in another order than
  // NFD gives.
  return rewrite_segments(nfc_segment, output, capacity, input, length);
}
