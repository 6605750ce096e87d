// The collation of a string operation, derived from its operands: the result node's
// coercibility (word 20) and collation (word 21) by the operation's group.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;

// Operation codes of qmcoll by group.
namespace collation_operation {
inline constexpr std::int32_t concat = 5;  // dyadic result: concatenation, PASTE, REPLACE
inline constexpr std::int32_t paste = 49;
inline constexpr std::int32_t max_min = 19;  // monadic result
inline constexpr std::int32_t case_change = 41;
inline constexpr std::int32_t repeat = 50;
inline constexpr std::int32_t tail = 52;
inline constexpr std::int32_t compare = 10;  // comparisons
inline constexpr std::int32_t like = 21;
inline constexpr std::int32_t order_by = -15;
}  // namespace collation_operation

// Coercibilities (word 20 of an expression node); a larger value is stronger.
namespace coercibility {
inline constexpr std::int32_t none = 0;
inline constexpr std::int32_t implicit = 2;
inline constexpr std::int32_t explicit_ = 3;
}  // namespace coercibility
}  // namespace tavik::compiler

// Sets the result node's coercibility and collation from the operands (second: 0 for
// none); a comparison of two different collations of equal strength is reported on the
// result node (module "QME"), an unknown operation is internal error -19257.
TAVIK_API void qmcoll(tavik::compiler::CompileContext* ctx, std::int32_t result, std::int32_t operation,
                      std::int32_t first, std::int32_t second);
