// Expression typing rules: what every analyser of semantic analysis shares when it gives
// an expression node its data type, type class and evaluation class. The class of a type
// code, the evaluation-class combination table (`ecl`), the typing of operands whose type
// is not yet known (parameter markers, NULL), the typing of parameter markers by their
// context, the implicit cast between character and national character, the result types
// of arithmetic and concatenation, the union of two types (UNION columns, CASE results),
// the interval union and the precision of an EXTRACT field. (The completion of a bound
// column reference, qmacol, is an analyser: analysers.h.)
//
// Data types are the four-word data type nodes of leaf_layout.h {code, length or
// precision, scale, subcode}; type codes, subcodes and type classes are compiler_types.h.
// Node arguments are node references (offsets into the current area). Diagnostics are
// reported and the analysis goes on; internal errors leave through the phase trap.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;

// Evaluation classes (word 7 of an expression node): where the value can be computed.
namespace eval_class {
inline constexpr std::int32_t none = 0;          // not analysed, or could not be typed
inline constexpr std::int32_t set_function = 1;
inline constexpr std::int32_t mixed_set = 2;     // a set function mixed with a current column
inline constexpr std::int32_t fixed = 3;         // fixed for one execution: literals, markers ...
inline constexpr std::int32_t unused_4 = 4;      // given by no analyser; kept in the table
inline constexpr std::int32_t column = 5;        // a column of the current query specification
inline constexpr std::int32_t outer_column = 6;  // a column of an enclosing query
inline constexpr std::int32_t outer = 7;         // an expression over an outer reference
inline constexpr std::int32_t row = 8;           // an expression over current columns
inline constexpr std::int32_t count = 9;  // the number of classes: rows and columns of ecl
}  // namespace eval_class

// Modes of qmdunk: what an operand of unknown type becomes when nothing else decides.
namespace unknown_mode {
inline constexpr std::int32_t error = 0;     // -12262
inline constexpr std::int32_t varchar = 1;   // VARCHAR(15000), or NVARCHAR(5000) beside a national
inline constexpr std::int32_t decimal = 2;   // DECIMAL(45,0)
inline constexpr std::int32_t integer = 3;   // INTEGER
inline constexpr std::int32_t national = 4;  // NVARCHAR(5000)
inline constexpr std::int32_t binary = 5;    // BINARY(15000)
}  // namespace unknown_mode

// Modes of qmtpun.
namespace union_mode {
inline constexpr std::int32_t case_ = 0;
inline constexpr std::int32_t union_ = 1;
}  // namespace union_mode

// The type class of a compiler type code (0 for a code that has none).
std::int32_t type_class_of(std::int32_t code);

// Gives a parameter marker the type of the source node by the marker typing rule: the
// source's code, its length capped by the code's kind, and the class that goes with it.
void type_marker_from(CompileContext& c, std::int32_t marker, std::int32_t source);

// Class-combination table: the evaluation class of an expression of two operands is the
// entry at row = the first operand's class, column = the second's; one operand takes the
// diagonal. Not symmetric (rows 3 and 4).
inline constexpr std::array<std::array<std::int32_t, eval_class::count>, eval_class::count> ecl = {{
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 1, 1, 2, 1, 1, 2},
    {0, 2, 2, 2, 2, 2, 2, 2, 2},
    {0, 1, 2, 3, 8, 8, 7, 7, 8},
    {0, 1, 2, 4, 4, 8, 7, 7, 8},
    {0, 2, 2, 8, 8, 8, 7, 7, 8},
    {0, 1, 2, 7, 7, 7, 7, 7, 7},
    {0, 1, 2, 7, 7, 7, 7, 7, 7},
    {0, 2, 2, 8, 8, 8, 7, 7, 8},
}};

// ecl[a][b], with 0 for a class outside 0-8 (a node whose words were never analysed).
constexpr std::int32_t combine_eval_class(std::int32_t a, std::int32_t b) {
  if (a < 0 || a >= eval_class::count || b < 0 || b >= eval_class::count) return eval_class::none;
  return ecl[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
}

}  // namespace tavik::compiler

// --- Operands of unknown type --------------------------------------------------------------
// Types the operands of class 7 (parameter markers without a type) of the operation `op`
// (an expression kind) from the other operand or by the mode, and passes the collation on
// to the first operand. a and b may be the same node. Mode 0 reports -12262; a mode the
// operand cannot take is internal error -19220.
TAVIK_API void qmdunk(tavik::compiler::CompileContext* ctx, std::int32_t op, std::int32_t a, std::int32_t b,
                      std::int32_t mode);
// In compile mode 1, gives a parameter marker operand of `op` the other operand's type.
TAVIK_API void qmchos(tavik::compiler::CompileContext* ctx, std::int32_t op, std::int32_t a, std::int32_t b);
// Puts an implicit CAST between character and national character above the operand and
// returns the node that now stands in the operand's place (the operand itself when no cast
// is made).
TAVIK_API std::int32_t qmicst(tavik::compiler::CompileContext* ctx, std::int32_t operand);

// --- Result types ------------------------------------------------------------------------------
// New data type node of an arithmetic operation (1 +, 2 -, 3 *, 4 /) of the two data type
// nodes, or 0; a decimal division of negative scale reports -12266 and gives 0.
TAVIK_API std::int32_t qmopnt(tavik::compiler::CompileContext* ctx, std::int32_t op, std::int32_t type_a,
                              std::int32_t type_b);
// New data type node of a concatenation of the two data type nodes, or 0.
TAVIK_API std::int32_t qmopst(tavik::compiler::CompileContext* ctx, std::int32_t type_a, std::int32_t type_b);
// The common type of two values: four words into `result` and the type class into
// `result_class`. A data type node of 0 gives class 0 and leaves `result` alone.
TAVIK_API void qmtpun(tavik::compiler::CompileContext* ctx, std::int32_t type_a, std::int32_t type_b,
                      std::int32_t* result, std::int32_t* result_class, std::int32_t mode);
// The interval type code that covers both interval codes, or 0.
TAVIK_API std::int32_t qmityp(std::int32_t a, std::int32_t b);
// 1 when the field (13 YEAR ... 18 SECOND) belongs to the source type, with the field's
// precision and scale replacing the source's; 0 otherwise (both left as they were).
TAVIK_API std::int32_t qmgext(std::int32_t source, std::int32_t field, std::int32_t* precision, std::int32_t* scale);
