// 64-bit integer arithmetic on two forms of a 64-bit value:
//   native value: the machine's own 64-bit integer (on this target the low word first),
//     changed in place by the arithmetic below;
//   stored pair: two 32-bit words, the high word first. This is how 64-bit lengths and
//     positions sit in records and request blocks: part of the stored and exchanged
//     format, so its word order never follows the host.
// Arithmetic wraps modulo 2^64 (two's complement), as the machine's own would; division
// rounds toward zero. Comparisons return -1, 0 or 1 and order the values as signed
// 64-bit integers (high word signed, low word unsigned).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// a = a + b, a = a - b.
TAVIK_API void mdr64add(std::int64_t* a, const std::int64_t* b);
TAVIK_API void mdr64sub(std::int64_t* a, const std::int64_t* b);
// a = a + p, a = a - p for a stored pair p.
TAVIK_API void mdr64add2(std::int64_t* a, const std::int32_t* pair);
TAVIK_API void mdr64sub3(std::int64_t* a, const std::int32_t* pair);
// a = a + n, a = a - n for a signed 32-bit n.
TAVIK_API void mdr64add32(std::int64_t* a, const std::int32_t* n);
TAVIK_API void mdr64add321_c(std::int64_t* a, std::int32_t n);
TAVIK_API void mdr64sub321_c(std::int64_t* a, std::int32_t n);
// a + 1, a - 1, -a.
TAVIK_API void mdr64inc(std::int64_t* a);
TAVIK_API void mdr64dec(std::int64_t* a);
TAVIK_API void mdr64neg(std::int64_t* a);
// a times 2 and 4; a divided by 2 and 4 (signed, toward zero).
TAVIK_API void mdr64mul2(std::int64_t* a);
TAVIK_API void mdr64mul4(std::int64_t* a);
TAVIK_API void mdr64div2(std::int64_t* a);
TAVIK_API void mdr64div4(std::int64_t* a);
// a times n (the low 64 bits of the product); a divided by n toward zero. A divisor of 0
// leaves a unchanged (callers check for it first).
TAVIK_API void mdr64mul_c(std::int64_t* a, std::int32_t n);
TAVIK_API void mdr64div_c(std::int64_t* a, std::int32_t n);
// Comparisons: two native values; the sign of a; a with a signed 32-bit value; a with a
// stored pair; two stored pairs.
TAVIK_API std::int32_t mdr64cmp(const std::int64_t* a, const std::int64_t* b);
TAVIK_API std::int32_t mdr64cmp0(const std::int64_t* a);
TAVIK_API std::int32_t mdr64cmp321_c(const std::int64_t* a, std::int32_t n);
TAVIK_API std::int32_t mdr64cmp1(const std::int64_t* a, const std::int32_t* pair);
TAVIK_API std::int32_t mdr64cmp2(const std::int32_t* pair1, const std::int32_t* pair2);
// Copies and conversions between the forms.
TAVIK_API void mdr64from64(std::int64_t* target, const std::int64_t* source);
TAVIK_API void mdr64from32(std::int64_t* target, const std::int32_t* pair);
TAVIK_API void mdr32from64(std::int32_t* pair, const std::int64_t* source);
TAVIK_API void mdr64from322_c(std::int64_t* target, std::int32_t high, std::int32_t low);
TAVIK_API void mdr64from321_c(std::int64_t* target, std::int32_t n);
