// MIN and MAX through an index: for a query's table whose MIN and MAX set functions one index
// can answer, a condition the code generator evaluates against each function's value holder,
// added to the query's WHERE clause, and the index and reading direction preset for the table.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"
#include "runtime/platform/api.h"

// Adds the conditions of the query's tables whose MIN and MAX an index answers.
TAVIK_API void qomnmx(tavik::compiler::CompileContext* context, std::int32_t query);
// 1 when one index answers the table's MIN and MAX list; the condition goes to the out word.
TAVIK_API std::int32_t qocsco(tavik::compiler::CompileContext* context, std::int32_t table, std::int32_t* condition);
