// Query statements and select lists: the walk's handlers of the SELECT statement, the query
// specification and the set operation (action 4), the select list (10) and its items (9) and
// the subqueries whose value is kept (20).
//
// They order the generation of a query's parts: the select list is described first (its
// output columns and the output parameter list), then the program start, then the tables.
// The outermost query delivers each row with EXI; a subquery leaves its value or its
// existence flag for the query around it.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"

namespace tavik::compiler::codegen {

void select_statement(CompileContext& c, std::int32_t root, std::int32_t sub, std::int32_t node);
void query_specification(CompileContext& c, std::int32_t root, std::int32_t sub, std::int32_t node);
void set_operation(CompileContext& c, std::int32_t sub, std::int32_t node);
void select_list(CompileContext& c, std::int32_t sub, std::int32_t list);
void select_item(CompileContext& c, std::int32_t sub, std::int32_t item);
void kept_subquery(CompileContext& c, std::int32_t sub, std::int32_t node);

}  // namespace tavik::compiler::codegen
