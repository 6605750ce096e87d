// Analysis of expressions in definitions: before a CHECK constraint, a domain's CHECK
// clauses or a default is stored, one explicit-stack walk gives every expression node a
// type class, refuses what a definition may not contain (subqueries, set functions, host
// variables, non-deterministic values in a check), resolves column references and reports
// every problem (severity 3, module "QRT"), going on after each, so that one statement
// reports all its problems. The executor then reads the compile context's highest
// severity.
//
// Modes: 0 a default; 1 a check over the statement's column definitions; 2 a domain's
// check (only VALUE may be named); 3 a check added to an existing table.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

namespace tavik::compiler::ddl {
// The text of a literal node as the front end stored it (empty without one).
std::string_view literal_bytes(CompileContext& c, std::int32_t node);
}  // namespace tavik::compiler::ddl

namespace tavik::compiler::ddl::analysis_mode {
inline constexpr std::int32_t default_value = 0;
inline constexpr std::int32_t column_check = 1;
inline constexpr std::int32_t domain_check = 2;
inline constexpr std::int32_t table_check = 3;
}  // namespace tavik::compiler::ddl::analysis_mode

// --- The walk and its drivers ------------------------------------------------------------------

TAVIK_API void qreana(tavik::compiler::CompileContext* context, std::int32_t node, std::int32_t mode,
                      std::int32_t root);
// The checks of a CREATE TABLE; *result -1 when the highest severity is above 2, else 0.
TAVIK_API void qratbl(tavik::compiler::CompileContext* context, std::int32_t* result, std::int32_t root);
// The checks and the default of a CREATE DOMAIN; *result as qratbl.
TAVIK_API void qradom(tavik::compiler::CompileContext* context, std::int32_t* result, std::int32_t root);
// Reports every column reference of the condition that names another column.
TAVIK_API void qrcfce(tavik::compiler::CompileContext* context, std::int32_t condition, const char* column);
// 1 when no UNIQUE constraint repeats the primary key or an earlier UNIQUE constraint.
TAVIK_API std::int32_t qratkp(tavik::compiler::CompileContext* context, std::int32_t key_columns,
                              std::int32_t uniques);
// Reports a construct that a definition may not contain.
TAVIK_API void qrilco(tavik::compiler::CompileContext* context, std::int32_t node);

// --- Leaf rules --------------------------------------------------------------------------------

TAVIK_API void qracol(tavik::compiler::CompileContext* context, std::int32_t node, std::int32_t mode,
                      std::int32_t root);
TAVIK_API void qraval(tavik::compiler::CompileContext* context, std::int32_t node);
// 1 when the default fits the target data-type node.
TAVIK_API std::int32_t qrvrng(tavik::compiler::CompileContext* context, std::int32_t type, std::int32_t value);

// --- Rules that consult the dictionary -----------------------------------------------------------

TAVIK_API void qracst(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qraufn(tavik::compiler::CompileContext* context, std::int32_t node);
