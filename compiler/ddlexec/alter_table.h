// ALTER TABLE: columns added (with their defaults, key constraints, foreign keys and
// checks), a column's default set or dropped, its type, domain or collation changed, a
// column dropped; table constraints added or dropped. Each statement runs between the
// catalog's begin and end of the table change inside one dictionary transaction.
//
// A check constraint written in the statement must also hold for the rows the table
// already has. That check is the caller of the compile's: the executor leaves the
// transaction open, marks the compile context (row_conversion_needed) and puts the table id
// into the statement value, which the compile driver hands to its caller.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// The executors (the statement node and the DDL root): column changes and table constraints.
TAVIK_API void qreatb(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
TAVIK_API void qreatc(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
