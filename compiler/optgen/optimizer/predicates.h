// Predicate evaluation and selectivity: each operator of a WHERE, ON or HAVING clause,
// once its operands are on the operand stack, is estimated here: its cost, and for a
// predicate its selectivity from a rule table over the operand kinds and the comparison,
// read against the column statistics (lowest and highest value, distinct count). The
// open predicate record learns which tables and columns the predicate restricts and how.
#pragma once

#include <cstdint>

#include "compiler/optgen/optimizer/work_area.h"
#include "runtime/platform/api.h"

namespace tavik::compiler::optimizer {
// The operator of a CAST to a character type, which keeps a character column operand.
inline constexpr std::int32_t cast_to_character = 99;
}  // namespace tavik::compiler::optimizer

// Evaluates one operator (a node kind, or 99 for a CAST to a character type) over the
// operand stack; negated is the NOT of LIKE, EXISTS and IS NULL.
TAVIK_API void qorsem(tavik::compiler::CompileContext* context, std::int32_t op, std::int32_t negated);
// The fraction of a's value range inside b's (two column entries).
TAVIK_API float qoolf(tavik::compiler::CompileContext* context, const tavik::compiler::optimizer::OperandEntry* a,
                      const tavik::compiler::optimizer::OperandEntry* b);
// Column-to-column estimates: a = b, a < b, a > b.
TAVIK_API float qosr3(tavik::compiler::CompileContext* context, const tavik::compiler::optimizer::OperandEntry* a,
                      const tavik::compiler::optimizer::OperandEntry* b);
TAVIK_API float qosr10(tavik::compiler::CompileContext* context, const tavik::compiler::optimizer::OperandEntry* a,
                       const tavik::compiler::optimizer::OperandEntry* b);
TAVIK_API float qosr11(tavik::compiler::CompileContext* context, const tavik::compiler::optimizer::OperandEntry* a,
                       const tavik::compiler::optimizer::OperandEntry* b);
