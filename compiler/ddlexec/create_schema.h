// CREATE SCHEMA: the schema and every object and privilege of its body in one dictionary
// transaction. The body runs kind by kind in a fixed order, so that what a statement names
// exists before it (tables before their indexes, views after the views they select from),
// whatever order the text gives; the first failing statement takes the whole schema back.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// The executor (the statement node and the DDL root).
TAVIK_API void qrecsc(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
// Runs the body statements of one DDL kind, in body order: 1 when all of them ran, 0 after
// a failure (the schema statement is then ended and rolled back).
TAVIK_API std::int32_t qrexsc(tavik::compiler::CompileContext* context, std::int32_t kind, std::int32_t body);
// Places the views of the body by their references to each other and creates them level
// by level: 1 or 0 as qrexsc.
TAVIK_API std::int32_t qressc(tavik::compiler::CompileContext* context, std::int32_t body);
