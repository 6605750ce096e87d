// The session's diagnostics area: the conditions the last statement raised, kept in the
// condition records of the session (the first inside USR, the others chained from it).
#pragma once

#include <array>
#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::requests::diagnostics {

namespace code {
inline constexpr std::int32_t user_condition = -14044;          // "Routine signaled a condition"
inline constexpr std::int32_t trigger_failed = -14703;
inline constexpr std::int32_t with_hold_in_procedure = -14725;
}  // namespace code

// The five SQLSTATE characters (and a NUL) of an error number or an encoded SQLSTATE.
std::array<char, 6> sqlstate_of(std::int32_t error);

// Adds the condition of record +0 (see dssdi3_c).
void add_condition(const std::int32_t* record, std::int32_t kind, std::int32_t keep, std::int32_t object);

}  // namespace tavik::server::requests::diagnostics
