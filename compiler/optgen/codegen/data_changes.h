// Data-change statements: DELETE, UPDATE and INSERT, each one program of a prologue, a loop
// over the rows to change, a row body (new values, constraint checks, row triggers, kept
// transition rows, the row operation) and an epilogue with the statement triggers and the
// failure exits. The walk's handler of statement kinds 22 to 26.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"

namespace tavik::compiler::codegen {

void data_change(CompileContext& c, std::int32_t root, std::int32_t sub, std::int32_t node);

}  // namespace tavik::compiler::codegen
