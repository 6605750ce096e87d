// The optimizer's bit sets: one length byte N (the capacity, fixed when the set is
// initialised) followed by N member bytes; member m lies in bit m mod 8 of member byte
// m / 8, bit 0 the least significant. The optimizer describes tables, columns, predicate
// records, predicate groups and access paths with them.
//
// Errors leave through the compile context's diagnostics: a member outside the capacity
// is -19241, removing a member that is absent -19224, combining sets of different
// capacities -19242.
#pragma once

#include <cstdint>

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

// Calls fn(member) for every member in ascending order.
template <class Fn>
void for_each_member(CompileContext& c, const std::uint8_t* set, Fn fn) {
  for (std::int32_t m = qonise(&c, set, -1); m >= 0; m = qonise(&c, set, m)) fn(m);
}

}  // namespace tavik::compiler::optimizer
