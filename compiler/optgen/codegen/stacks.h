// The code generator's stacks: the query stack (one record per query block being
// generated), the scan stack (one record per table scan), the scan queue (scan records
// parked across the steps of an outer join) and the generation stack (current targets
// saved by the expression generator). All are fixed arrays of the work area
// (work_area.h): a push or pop copies one record and allocates nothing.
//
// An overflow ends the compilation through qqfaer with its limit code; an underflow is an
// internal error. Nothing is partly pushed.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"
#include "runtime/platform/api.h"

// --- Query stack: 37 records ---------------------------------------------------------------------
TAVIK_API void qbqini(tavik::compiler::CompileContext* context);
// Pushes the current record and starts a fresh one a nesting level deeper.
TAVIK_API void qbqpsh(tavik::compiler::CompileContext* context);
TAVIK_API void qbqpop(tavik::compiler::CompileContext* context);
// Copies record n into out (0 the current one, 1 the one pushed last); *flag := -1 when
// there is no such record, else 0.
TAVIK_API void qbrqsk(tavik::compiler::CompileContext* context, std::int32_t n, std::int32_t* out,
                      std::int32_t* flag);

// --- Scan stack: 256 records, and the scan queue ----------------------------------------------------
TAVIK_API void qbsini(tavik::compiler::CompileContext* context);
TAVIK_API void qbspsh(tavik::compiler::CompileContext* context);
TAVIK_API void qbspop(tavik::compiler::CompileContext* context);
TAVIK_API void qbrssk(tavik::compiler::CompileContext* context, std::int32_t n, std::int32_t* out,
                      std::int32_t* flag);
// Parks a copy of the current scan record; takes the oldest parked one back.
TAVIK_API void qbssav(tavik::compiler::CompileContext* context);
TAVIK_API void qbsres(tavik::compiler::CompileContext* context);

// --- Generation stack: 128 saved targets of 5 words ---------------------------------------------------
TAVIK_API void qbgini(tavik::compiler::CompileContext* context);
TAVIK_API void qbgpsh(tavik::compiler::CompileContext* context, const std::int32_t* record);
TAVIK_API void qbgpop(tavik::compiler::CompileContext* context, std::int32_t* out);
