// CREATE TABLE: the table row, its columns (key columns first), its UNIQUE and FOREIGN
// KEY constraints and its checks, created in one dictionary transaction.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// The executor of CREATE TABLE (the statement node and the DDL root).
TAVIK_API void qrectb(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
// Creates every column; *status 0, or nonzero after the refusal was reported.
TAVIK_API void qrctbc(tavik::compiler::CompileContext* context, std::int32_t* status, std::int32_t* table_id,
                      std::int32_t root);
// Creates one column: its 1-based place in the definition list and 1 for a key column.
TAVIK_API void qrctcc(tavik::compiler::CompileContext* context, std::int32_t* status, std::int32_t* table_id,
                      std::int32_t definition, std::int32_t* column_number, std::int32_t* key_flag,
                      const std::int32_t* position);
// The UNIQUE and the FOREIGN KEY constraints; `table` is the table's name pair.
TAVIK_API void qrctak(tavik::compiler::CompileContext* context, std::int32_t* status, std::int32_t* table_id,
                      const char* table, std::int32_t root);
TAVIK_API void qrctfk(tavik::compiler::CompileContext* context, std::int32_t* status, std::int32_t* table_id,
                      const char* table, std::int32_t root);
