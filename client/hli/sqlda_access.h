// Reading and writing the fields of a program's SQLDA at the byte positions of sqlda.h. The
// SQLDA is the program's memory: every field is copied byte-wise, so neither its alignment
// nor the size of its entries is assumed beyond what its header says.
#pragma once

#include <cstdint>
#include <cstring>

#include "client/hli/sqlda.h"

namespace tavik::hli::sqlda {

template <class T>
T get(const void* base, std::int32_t at) {
  T v{};
  std::memcpy(&v, static_cast<const std::uint8_t*>(base) + at, sizeof v);
  return v;
}

template <class T>
void put(void* base, std::int32_t at, T v) {
  std::memcpy(static_cast<std::uint8_t*>(base) + at, &v, sizeof v);
}

inline std::int32_t total_size(const void* s) { return get<std::int32_t>(s, TAVIK_SQLDA_SQLDABC); }
inline std::int32_t allocated(const void* s) { return get<std::int16_t>(s, TAVIK_SQLDA_SQLN); }
inline std::int32_t used(const void* s) { return get<std::int16_t>(s, TAVIK_SQLDA_SQLD); }

// The bytes of one entry, derived from the total size and the entries allocated; 0 when they
// do not describe whole entries of at least the layout's size (an SQLDA no DESCRIBE sized).
inline std::int32_t entry_stride(const void* s) {
  const std::int32_t n = allocated(s);
  if (n <= 0) return 0;
  const std::int32_t stride = (total_size(s) - TAVIK_SQLDA_HEADER_BYTES) / n;
  return stride < TAVIK_SQLDA_ENTRY_BYTES ? 0 : stride;
}

// The first byte of the entry k (0-based).
inline std::uint8_t* entry(void* s, std::int32_t stride, std::int32_t k) {
  return static_cast<std::uint8_t*>(s) + TAVIK_SQLDA_HEADER_BYTES + static_cast<std::ptrdiff_t>(stride) * k;
}
inline const std::uint8_t* entry(const void* s, std::int32_t stride, std::int32_t k) {
  return static_cast<const std::uint8_t*>(s) + TAVIK_SQLDA_HEADER_BYTES + static_cast<std::ptrdiff_t>(stride) * k;
}

}  // namespace tavik::hli::sqlda
