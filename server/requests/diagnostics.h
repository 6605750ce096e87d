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

// Formats the message of request 53 (see dsmes3).
void format_message(std::int32_t* record);

}  // namespace tavik::server::requests::diagnostics

// Request 53: the formatted text of one message. `record` is the request from its status
// word: +1 the message kind, +2 the error number (or an encoded SQLSTATE), +3 the message
// part of the heading (negative: a number without a text of its own falls back to its
// group's message), +4 the part of the lines; the reply from +5, its capacity in words in
// +7. Needs no session.
TAVIK_API void dsmes3(std::int32_t* record);
