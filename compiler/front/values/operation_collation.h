// The collation of a string operation, derived from its operands: the result node's
// coercibility (word 20) and collation (word 21) by the operation's group. Beside it the
// class-compatibility tests of UNION columns and assignments, and the tests whether two
// column references name the same column (ORDER BY, GROUP BY, UPDATE, the optimizer).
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

// --- Class compatibility -----------------------------------------------------------------------
// 1 when two UNION columns of type classes a and b may be combined, else 0.
TAVIK_API std::int32_t qmcoty(std::int32_t a, std::int32_t b);
// 1 when a value of the source type class may be assigned to the target type class, else 0.
TAVIK_API std::int32_t qmcaty(std::int32_t target, std::int32_t source);

// --- Column identity ---------------------------------------------------------------------------
// 1 when both column references (kind 27) have a column name, the same table reference and
// the same column identifier, else 0.
TAVIK_API std::int32_t qmeqcl(tavik::compiler::CompileContext* ctx, std::int32_t a, std::int32_t b);
// 1 when an element of the list before the stop element (0: the whole list) names the same
// column as the column reference, else 0.
TAVIK_API std::int32_t qmicol(tavik::compiler::CompileContext* ctx, std::int32_t list, std::int32_t stop,
                              std::int32_t column);
// 1 when the expression is a column reference without table qualifier whose column name
// equals the alias of the select-list item, else 0.
TAVIK_API std::int32_t qmecen(tavik::compiler::CompileContext* ctx, std::int32_t expression, std::int32_t item);
