// Type rules of the operators and built-in functions in definitions (check constraints,
// domain checks, defaults). Each rule runs after the node's operands have their type
// classes: it checks the operand classes, writes the node's class and reports every
// refusal at the node it concerns (severity 3, module "QRT"); no rule stops the walk.
//
// Node words are those of the expression layout: the class in expr::type_class, the
// declared type in expr::data_type, operands from expr::operands on.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// Binary operators, unary operators and one-operand functions, LIKE.
TAVIK_API void qrabix(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qraunx(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qralik(tavik::compiler::CompileContext* context, std::int32_t node);
// String functions: SUBSTRING, TRIM, PASTE/REPEAT/REPLACE/TAIL, POSITION.
TAVIK_API void qrasub(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qratrm(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qrastf(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qrapos(tavik::compiler::CompileContext* context, std::int32_t node);
// EXTRACT, and the fields a datetime or interval type offers: 1 when the field can be
// extracted, with *length and *scale turned into the field's; else 0.
TAVIK_API void qraext(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API std::int32_t qrgext(std::int32_t type_code, std::int32_t field, std::int32_t* length,
                              std::int32_t* scale);
// Numeric functions.
TAVIK_API void qramfn(tavik::compiler::CompileContext* context, std::int32_t node);

namespace tavik::compiler::ddl {

// Message codes of the rules.
namespace rule_msg {
inline constexpr std::int32_t operand_type = -12530;    // "Operand not of type <%>"
inline constexpr std::int32_t not_comparable = -12531;  // "Operands not comparable"
inline constexpr std::int32_t extract_field = -12278;   // "Invalid EXTRACT field specification"
}  // namespace rule_msg

// Reports a refusal of the definition analysis at an expression node, with one item
// (letter 0: none).
void report_at_expression(CompileContext& c, std::int32_t node, std::int32_t code, char letter = 0,
                          std::string_view item = {});

}  // namespace tavik::compiler::ddl
