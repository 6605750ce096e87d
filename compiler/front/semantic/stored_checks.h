// Stored check trees and the range checks of the predefined numeric types: the violation
// predicates that analysis attaches to assignments and CASTs. Each returns the root of a
// tree copied into the current work-space area, or 0 for no predicate.
//
// Until stored trees are read, both are forward stubs (analyser_stubs.cpp) that give no
// predicate.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// The check tree of one check constraint of a table.
TAVIK_API std::int32_t qmrtch(tavik::compiler::CompileContext* context, std::int32_t table_id,
                              std::int32_t constraint_id);
// The violation predicate over the value node of a domain constraint (owner: the domain)
// or, for a subcode 201-208, of the range of that numeric type; below 1: none.
TAVIK_API std::int32_t qmrdch(tavik::compiler::CompileContext* context, std::int32_t owner,
                              std::int32_t constraint, std::int32_t value);
