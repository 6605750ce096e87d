// The parse-action framework of the stored-routine compiler: the pre-step of every
// dispatched action (scopes, saved attribute chains, per-reduction counters), the tables
// from action number to symbol type, lookup class and node kind, the identifier collector,
// the bare operator and keyword nodes, and the opening of a handler's body.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/parse/parser.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// Statuses the identifier collector reports.
inline constexpr std::int32_t status_name_too_long = -12737;       // "Too long name <%>"
inline constexpr std::int32_t status_host_name_too_long = -12162;  // "Host Variable or Parameter Marker name too long"
inline constexpr std::int32_t longest_name = 128;

TAVIK_API void spmis3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t action);
// Per action number, whether the pre-step does anything for it: a parse passes the others by
// without a call.
inline constexpr std::int32_t pre_step_last_action = 382;
extern const std::array<bool, pre_step_last_action + 1> pre_step_actions;
inline bool has_pre_step(std::int32_t action) {
  return action >= 0 && action <= pre_step_last_action && pre_step_actions[static_cast<std::size_t>(action)];
}
// Symbol type (0: nothing to declare) and lookup class of a declaring, looking-up or
// literal action.
TAVIK_API std::int32_t sptyp3_c(std::int32_t action);
TAVIK_API std::int32_t spslt3_c(std::int32_t action);
// Node kind of an operator, keyword or statement action; 0 for any other.
TAVIK_API std::int32_t sptpp3_c(std::int32_t action);
// Takes the identifier or host-variable token at CCB +120/+121 of the source text as the
// next part of the name being read.
TAVIK_API void spsid3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t* text);
// A bare node of the action's kind becomes the value of the reduced rule.
TAVIK_API void spc1n3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, Parser* parser);
// Opens a handler's body as a compound statement.
TAVIK_API void spppt3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb);

}  // namespace tavik::psm
