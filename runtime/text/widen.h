// Widening of 8-bit characters to UCS-4 code points, each byte its own code point. Inline, so
// that a caller that widens short texts row after row (a listed value into its cell) pays no
// call for it; mdrmuc_c is the same routine for callers by name.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <span>

namespace tavik {

// Eight and then four bytes a step: the texts widened are mostly short, for which a loop of one
// byte a step costs more than the steps.
inline void widen_bytes(std::span<const std::uint8_t> in, std::uint32_t* out) {
  const std::uint8_t* src = in.data();
  const std::size_t n = in.size();
  const __m128i zero = _mm_setzero_si128();
  const auto store = [](std::uint32_t* at, __m128i units) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), units);
  };
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i halves =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i)), zero);
    store(out + i, _mm_unpacklo_epi16(halves, zero));
    store(out + i + 4, _mm_unpackhi_epi16(halves, zero));
  }
  if (i + 4 <= n) {
    std::int32_t four = 0;
    std::memcpy(&four, src + i, sizeof four);
    store(out + i, _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero));
    i += 4;
  }
  for (; i < n; ++i) out[i] = src[i];
}

}  // namespace tavik
