// Fast path of the decimal arithmetic (inside this module; mdrari_c runs it first).
//
// Why it exists: the general path (decimal_arith.cpp) serves every precision and every
// stored byte pattern with loops over a variable number of words and branches on signs
// and magnitudes. The fast path serves the common operands with fixed-size code instead:
// one 64-bit word of packed digits for all four operations when both precisions are at
// most 15, three words for sums, differences and products when both are at most 45.
// Sums and differences are formed in packed decimal, products and quotients in binary
// through base 10^8 limbs.
//
// When it falls back: a quotient with a precision above 15, any precision outside 1..45,
// an unknown operation or loss mode, and any operand that is NULL, zero or not well formed
// (a nibble above 9, a first digit 0) or has an exponent outside -512..511. It writes
// nothing before it decides and then hands the call, unchanged, to the general path.
//
// Its results are to agree byte for byte and status for status with the general path's:
// sums and differences are formed in the same window of max(p1, p2) digits (one more when
// magnitudes are subtracted), products and quotients are exact before the cut to the
// first operand's precision, and the exponent checks are the same. decimal_fast_test.cpp
// holds the two paths to that on edge cases and random operands.
#pragma once

#include <array>
#include <cstdint>

#include "types/decimal/decimal_arith.h"
#include "types/decimal/decimal_form.h"

namespace tavik {

// The general path (decimal_arith.cpp): mdrari_c without the fast path. The fast path must
// agree with it for every operand it accepts.
void arith_general(std::int32_t* status, std::uint8_t* first, const std::int32_t* first_desc,
                   const std::uint8_t* second, const std::int32_t* second_desc, std::int32_t operation,
                   std::int32_t loss_mode);

}  // namespace tavik

namespace tavik::fast {

inline constexpr std::int32_t small_precision = 15;  // digits in one word behind the exponent nibble
inline constexpr std::int32_t wide_precision = 45;

// The operations by operation code - 1, each with mdrari_c's arguments (decimal_fast.cpp):
// they run the operation or hand the call to arith_general. The one-word ones need both
// precisions within 15, the wide ones both within 45.
using Operation = void(std::int32_t* status, std::uint8_t* first, const std::int32_t* first_desc,
                       const std::uint8_t* second, const std::int32_t* second_desc, std::int32_t operation,
                       std::int32_t loss_mode);
extern const std::array<Operation*, 4> small_operations;
extern const std::array<Operation*, 4> wide_operations;

// a + b in place, the step of a running sum that the wide path takes first, worked on the
// stored bytes themselves: true when both are well formed and not zero, b's digits fall
// within a's precision once aligned by exponent, and the result keeps a's sign and first
// digit place (no carry past a's first digit; of two signs, a difference that neither goes
// below zero nor loses its first digit). Such a sum is exact and keeps a's exponent, as the
// general path's would. False, with a untouched, for anything else.
bool add_in_place(std::uint8_t* v1, int p1, const std::uint8_t* v2, int p2);

// mdrari_c: runs the fast path's operation for the precisions, or the general path.
inline void arith(std::int32_t* status, std::uint8_t* first, const std::int32_t* first_desc,
                  const std::uint8_t* second, const std::int32_t* second_desc, std::int32_t operation,
                  std::int32_t loss_mode) {
  const auto p1 = static_cast<std::uint32_t>(first_desc[desc_precision] - 1);
  const auto p2 = static_cast<std::uint32_t>(second_desc[desc_precision] - 1);
  const auto op = static_cast<std::uint32_t>(operation - dec_add);
  Operation* run = arith_general;
  if ((loss_mode == dec_loss_silent || loss_mode == dec_loss_report) && op < small_operations.size()) {
    if (p1 < small_precision && p2 < small_precision) {
      run = small_operations[op];
    } else if (p1 < wide_precision && p2 < wide_precision) {
      run = wide_operations[op];
    }
  }
  run(status, first, first_desc, second, second_desc, operation, loss_mode);
}

}  // namespace tavik::fast
