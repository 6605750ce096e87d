// The statement rules: every statement, and every part of a control statement, becomes
// operations of the statement list builder, with the bookkeeping that ties the parts of
// one control statement together (branch ends waiting for the end label, loop labels,
// false exits, the operand of a simple CASE, the waiting label and the innermost compound
// statement). After a statement rule the embedded SQL the builder attached is compiled.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/parse/parser.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// "The label <%> can not be used for an iterate statement"
inline constexpr std::int32_t status_iterate_on_compound = -12857;

// The statement rule of the action (any other action does nothing). Status 0 or the first
// failure's code.
TAVIK_API void spcnt3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t action,
                        Parser* parser);

// Compiles the embedded SQL of the nodes the builder left from CCB +81 on and makes the
// last of them the latest statement node.
TAVIK_API void spcpa3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t* text);

}  // namespace tavik::psm
