// The optimizer's bit sets: one length byte N (the capacity, fixed when the set is
// initialised) followed by N member bytes; member m lies in bit m mod 8 of member byte
// m / 8, bit 0 the least significant. The optimizer describes tables, columns, predicate
// records, predicate groups and access paths with them.
//
// Errors leave through the compile context's diagnostics: a member outside the capacity
// is -19241, removing a member that is absent -19224, combining sets of different
// capacities -19242.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "compiler/front/workspace/compile_context.h"
#include "runtime/platform/api.h"

// --- Initialise and change ---------------------------------------------------------------------
TAVIK_API void qoinse(tavik::compiler::CompileContext* context, std::uint8_t* set, std::int32_t n);
TAVIK_API void qoamse(tavik::compiler::CompileContext* context, std::uint8_t* set, std::int32_t member);
TAVIK_API void qormse(tavik::compiler::CompileContext* context, std::uint8_t* set, std::int32_t member);

// --- Combine: a := a op b -----------------------------------------------------------------------
TAVIK_API void qoasse(tavik::compiler::CompileContext* context, std::uint8_t* a, const std::uint8_t* b);
TAVIK_API void qorsse(tavik::compiler::CompileContext* context, std::uint8_t* a, const std::uint8_t* b);
TAVIK_API void qolase(tavik::compiler::CompileContext* context, std::uint8_t* a, const std::uint8_t* b);

// --- Questions ----------------------------------------------------------------------------------
// 1 when the member is in the set.
TAVIK_API std::int32_t qomise(tavik::compiler::CompileContext* context, const std::uint8_t* set, std::int32_t member);
// 1 when b is a subset of a.
TAVIK_API std::int32_t qosise(tavik::compiler::CompileContext* context, const std::uint8_t* a, const std::uint8_t* b);
// 1 when the set has no member.
TAVIK_API std::int32_t qoemse(tavik::compiler::CompileContext* context, const std::uint8_t* set);
// The number of members.
TAVIK_API std::int32_t qonmse(tavik::compiler::CompileContext* context, const std::uint8_t* set);
// The smallest member above m (-1 starts at the beginning); -1 when there is none.
TAVIK_API std::int32_t qonise(tavik::compiler::CompileContext* context, const std::uint8_t* set, std::int32_t m);

namespace tavik::compiler::optimizer {

// Member bytes i .. i + count - 1 (count 1 to 8) as one word, member byte i in the lowest
// eight bits, so that bit k of the word is member 8 * i + k.
inline std::uint64_t bitset_word(const std::uint8_t* bytes, std::int32_t count) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // A whole word is one load. Only the last word of a set may be short (the group sets'
    // three bytes): a copy of a variable length would be a library call on every walk.
    if (count == 8) {
      std::memcpy(&word, bytes, 8);
      return word;
    }
  }
  for (std::int32_t i = 0; i < count; ++i) word |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  return word;
}

// The smallest member at or above start; -1 when there is none.
inline std::int32_t bitset_next(const std::uint8_t* set, std::int32_t start) {
  const std::int32_t n = set[0];
  std::int32_t index = start / 8;
  if (index >= n) return -1;
  std::uint64_t word = bitset_word(set + 1 + index, std::min(8, n - index)) & (~std::uint64_t{0} << (start % 8));
  while (word == 0) {
    index += 8;
    if (index >= n) return -1;
    word = bitset_word(set + 1 + index, std::min(8, n - index));
  }
  return 8 * index + std::countr_zero(word);
}

// Calls fn(member) for every member in ascending order. The members are read a word at a
// time; fn may change the set only at members it has already been given.
template <class Fn>
void for_each_member(CompileContext&, const std::uint8_t* set, Fn fn) {
  const std::int32_t n = set[0];
  for (std::int32_t index = 0; index < n; index += 8) {
    const std::int32_t count = std::min(8, n - index);
    for (std::uint64_t word = bitset_word(set + 1 + index, count); word != 0; word &= word - 1) {
      fn(8 * index + std::countr_zero(word));
    }
  }
}

}  // namespace tavik::compiler::optimizer
