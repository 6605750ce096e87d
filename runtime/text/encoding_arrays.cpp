// Conversions, fills and compares on plain arrays of one fixed format: 8-bit characters,
// UTF-16 units and UCS-4 code points in host order, with counts instead of byte fields.
// The terminal reader and the client interfaces keep their text in such arrays.
//
// Arrays of UTF-16 and UCS-4 units are typed arrays of the host's integers; only the
// in-place widening works on bytes and stores its units in the stated host order.
#include "runtime/text/encodings.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "runtime/text/widen.h"

namespace {

std::size_t count_of(std::int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// A valid surrogate pair starts at src[i] (i + 1 < n).
bool pair_at(const std::uint16_t* src, std::size_t i, std::size_t n) {
  return i + 1 < n && tavik::is_high_surrogate(src[i]) && tavik::is_low_surrogate(src[i + 1]);
}

// Widen n bytes at the start of buf to units of `size` bytes. Working from the last
// character backwards never overwrites a byte that is still to be read.
void widen_in_place(std::uint8_t* buf, std::int32_t n, int size) {
  for (std::size_t i = count_of(n); i-- > 0;) {
    tavik::store_unit(buf + i * size, size, buf[i], tavik::host_order);
  }
}

}  // namespace

// Sixteen characters a step: a group whose characters all lie below U+0100 (the rule for a
// statement's text) keeps each one's low byte, which the compiler does with vector
// instructions. Each group is read before its bytes are written, so dst may be the start of
// src's own storage (a text narrowed in place).
std::int32_t mdrmcu_c(std::uint8_t* dst, const std::uint32_t* src, std::int32_t n) {
  constexpr std::size_t group = 16;
  const auto one = [](std::uint32_t c) {
    return c > 0xFF ? tavik::kLatin1Replacement : static_cast<std::uint8_t>(c);
  };
  std::uint32_t beyond = 0;
  const std::size_t end = count_of(n);
  std::size_t i = 0;
  for (; i + group <= end; i += group) {
    std::array<std::uint32_t, group> wide;
    std::memcpy(wide.data(), src + i, sizeof wide);
    std::uint32_t all = 0;
    for (const std::uint32_t c : wide) all |= c;
    std::array<std::uint8_t, group> narrow;
    if (all <= 0xFF) {
      for (std::size_t k = 0; k < group; ++k) narrow[k] = static_cast<std::uint8_t>(wide[k]);
    } else {
      for (std::size_t k = 0; k < group; ++k) narrow[k] = one(wide[k]);
      beyond = 1;
    }
    std::memcpy(dst + i, narrow.data(), group);
  }
  for (; i < end; ++i) {
    if (src[i] > 0xFF) beyond = 1;
    dst[i] = one(src[i]);
  }
  return beyond != 0 ? -1 : 0;
}

std::int32_t mdrmcw_c(std::uint8_t* dst, const std::uint16_t* src, std::int32_t n) {
  std::size_t end = count_of(n);
  std::size_t produced = 0;
  for (std::size_t i = 0; i < end; ++i) {
    std::uint16_t u = src[i];
    if (pair_at(src, i, end)) {
      dst[produced++] = tavik::kLatin1Replacement;
      ++i;
    } else {
      dst[produced++] = u > 0xFF ? tavik::kLatin1Replacement : static_cast<std::uint8_t>(u);
    }
  }
  return static_cast<std::int32_t>(produced);
}

std::int32_t mdrmuc_c(std::uint32_t* dst, const std::uint8_t* src, std::int32_t n) {
  tavik::widen_bytes({src, count_of(n)}, dst);
  return 0;
}

std::int32_t mdrmuw_c(std::uint32_t* dst, std::int32_t capacity, const std::uint16_t* src, std::int32_t n) {
  std::size_t end = count_of(n);
  std::size_t room = count_of(capacity);
  std::size_t yielded = 0;
  for (std::size_t i = 0; i < end; ++i) {
    std::uint32_t cp = src[i];
    if (pair_at(src, i, end)) {
      cp = tavik::combine_surrogates(cp, src[i + 1]);
      ++i;
    }
    if (yielded < room) dst[yielded] = cp;
    ++yielded;
  }
  return static_cast<std::int32_t>(yielded);
}

std::int32_t mdrmwu_c(std::uint16_t* dst, std::int32_t capacity, const std::uint32_t* src, std::int32_t n) {
  std::size_t room = count_of(capacity);
  std::size_t needed = 0;
  auto put = [&](std::uint32_t unit) {
    if (needed < room) dst[needed] = static_cast<std::uint16_t>(unit);
    ++needed;
  };
  for (std::size_t i = 0, end = count_of(n); i < end; ++i) {
    std::uint32_t cp = src[i];
    if (cp <= 0xFFFF) {
      put(cp);
    } else if (cp <= tavik::kMaxCodePoint) {
      put(tavik::high_surrogate_of(cp));
      put(tavik::low_surrogate_of(cp));
    } else {
      // No surrogate pair expresses it; writing the formula's result would be garbage.
      put(tavik::kReplacementCharacter);
    }
  }
  return static_cast<std::int32_t>(needed);
}

void mdrmwcb_c(std::uint8_t* buf, std::int32_t n) { widen_in_place(buf, n, 2); }

void mdrmucb_c(std::uint8_t* buf, std::int32_t n) { widen_in_place(buf, n, 4); }

void mdrflc_c(std::uint8_t* buf, std::int32_t n, std::int32_t value) {
  std::fill_n(buf, count_of(n), static_cast<std::uint8_t>(value));
}

void mdrflw_c(std::uint16_t* buf, std::int32_t n, std::int32_t value) {
  std::fill_n(buf, count_of(n), static_cast<std::uint16_t>(value));
}

void mdrflu_c(std::uint32_t* buf, std::int32_t n, std::int32_t value) {
  std::fill_n(buf, count_of(n), static_cast<std::uint32_t>(value));
}

std::int32_t mdrclu_c(const std::uint32_t* a, const std::uint32_t* b, std::int32_t n) {
  std::size_t end = count_of(n);
  auto [pa, pb] = std::mismatch(a, a + end, b);
  if (pa == a + end) return 0;
  return *pa < *pb ? -1 : 1;
}
