// Type rules of the stored-routine language: the classes of the type codes, the test of
// an operand against a required class, the result type of one operation, the limits of
// a declared type, the argument classes and marker types of the built-in functions, and
// the check of an SQLSTATE value. Types are data-type attributes (kind 1): +4 usage,
// +6 type code, +7 length or precision, +8 scale or fractional precision, +13 collation
// id, +14 explicit-collation flag.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

namespace type_word {
inline constexpr std::int32_t usage = 4;
// Of a literal's type (a number or an interval): 1 when it was written with a leading "-",
// the rest of it standing in the literal's name.
inline constexpr std::int32_t literal_sign = 5;
inline constexpr std::int32_t code = 6;
inline constexpr std::int32_t length = 7;
inline constexpr std::int32_t scale = 8;
inline constexpr std::int32_t collation = 13;
inline constexpr std::int32_t explicit_collation = 14;
}  // namespace type_word

// Usage words the rules read or set.
namespace type_usage {
inline constexpr std::int32_t not_compared = 1;
inline constexpr std::int32_t literal = 2;
inline constexpr std::int32_t declared = 3;
// A declared variable's type before its first assignment, the DECLARE's initial value.
inline constexpr std::int32_t before_initial_value = 4;
inline constexpr std::int32_t from_context = 6;
}  // namespace type_usage

// The operand of spchktype2_c that stands for a missing (NULL) operand.
inline constexpr std::int32_t missing_operand = -1;

// Check class of a type code.
TAVIK_API std::int32_t spgdc3_c(std::int32_t code);
// Coarse class of a type code (0 for codes outside 1..44 but 0 itself).
std::int32_t coarse_type_class(std::int32_t code);
// Operator class of a node kind (0: the kind is not typed).
std::int32_t operator_class(std::int32_t node_kind);

// Reports the required class's diagnostic (at CCB +120) when the operand, a data-type
// attribute, 0 or missing_operand, is not accepted.
TAVIK_API void spchktype2_c(MemPool* pool, std::int32_t ccb, std::int32_t required, std::int32_t operand);

// Result type of one operation of the node kind: writes the result attribute and leaves
// *status 0, -12748 or -12781.
TAVIK_API void spchkexpr2_c(std::int32_t* status, MemPool* pool, std::int32_t result, std::int32_t left,
                            std::int32_t node_kind, std::int32_t right);
// Character or binary result (op 2 comparison, 4 concatenation).
TAVIK_API void spchr3_c(MemPool* pool, std::int32_t result, std::int32_t a, std::int32_t op, std::int32_t b);
// Numeric result (op 2 comparison, 5 "+", 6 "-", 7 "*", 8 "/").
TAVIK_API void spnum3_c(MemPool* pool, std::int32_t result, std::int32_t a, std::int32_t op, std::int32_t b);
// Precision and scale that hold both a and b; the type code is not touched.
TAVIK_API void spmax3(MemPool* pool, std::int32_t result, std::int32_t a, std::int32_t b);
// Interval times number: a's type, precision pa + pb at most 22.
TAVIK_API void spint3(MemPool* pool, std::int32_t result, std::int32_t a, std::int32_t b);
// Copies type code, length and scale.
TAVIK_API void spcop3(MemPool* pool, std::int32_t destination, std::int32_t source);

// Limits of a declared type: *status 1 for attribute 0, 0 when the code needs no check,
// otherwise non-zero exactly when a diagnostic was added.
TAVIK_API void spdsc3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t attribute);

// Required class of argument i (from 1) of a built-in function of the kind, for an
// argument of the given type (a data-type attribute, or missing_operand).
TAVIK_API std::int32_t builtin_argument_class(MemPool* pool, std::int32_t function_kind, std::int32_t i,
                                              std::int32_t argument);
// The type given to an untyped marker in argument i of n of the function kind: writes
// the attribute's code, length and scale; answers false when the position is not typed.
bool builtin_marker_type(MemPool* pool, std::int32_t function_kind, std::int32_t type, std::int32_t i,
                         std::int32_t n);
// Expected argument count of the function kind; -1 when the count is not checked.
std::int32_t builtin_argument_count(std::int32_t function_kind);

// Whether an EXTRACT of the field (type codes 15..20) accepts the source type code.
bool extract_field_accepts(std::int32_t field, std::int32_t source);

// SQLSTATE value check of a quoted character constant (symbol type 14); other symbols
// are not checked.
TAVIK_API void spvss3_c(MemPool* pool, std::int32_t ccb, std::int32_t symbol);

// Literal validity, parameter direction and collation of one operand reference; the node,
// when given, is the operation whose COLLATE also counts.
TAVIK_API void spchk3_c(MemPool* pool, std::int32_t ccb, std::int32_t reference, std::int32_t node);

// The string arguments of LIKE's pattern, POSITION, TRIM, PASTE and REPLACE: character and
// binary operands do not mix, and character operands agree on their collations.
TAVIK_API void spcheckstring3_c(MemPool* pool, std::int32_t ccb, std::int32_t node);

// Types the pending parameter marker of CCB +154 from the operation node; clears +154.
TAVIK_API void spdmt3_c(MemPool* pool, std::int32_t ccb, std::int32_t node);

}  // namespace tavik::psm
