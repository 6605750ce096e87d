// The optimizing walk: the optimizer's second pass over the statement tree. It numbers
// the tables of every query block, tracks the nesting of query blocks as query levels,
// evaluates every condition on the operand stack, cuts each WHERE, ON and HAVING clause
// into boolean factors held as predicate records, collects the columns and set functions
// that grouping needs, detects constant subqueries and hands each finished query block
// to its solution routine.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"
#include "runtime/platform/api.h"

TAVIK_API void qotrav(tavik::compiler::CompileContext* context, std::int32_t root);
