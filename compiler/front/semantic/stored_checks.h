// Stored check trees, stored view definitions and the range checks of the predefined
// numeric types. The checks are violation predicates (true exactly for a value that breaks
// the constraint) that analysis attaches to assignments and CASTs. Each routine returns the
// root of a tree copied into the current work-space area, or 0 for no predicate.
//
// A stored tree that the dictionary does not have in a usable form (missing, of another
// version, or failing the image checks) hands the compilation back: the id whose stored
// text rebuilds the tree goes to the compile context's value word (option word 2) and the
// phase is left with unwind code -1, so that dqsqm2 ends with result 1 and no diagnostic.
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
// Whether the range predicate of subcode `declared` (201-208) can never hold over a column
// once `value` is assigned to it, so that none is needed: the value is an integer literal
// inside the exact type's range, its value compared as a number.
namespace tavik::compiler::stored {
bool assigned_within_range(CompileContext& c, std::int32_t declared, std::int32_t value);
// Whether the analysis attaches the range predicates of the subcodes at all: only the code
// generator reads them, and a describe-only compile (mode 8) of a statement that defines
// nothing ends after the analysis with the statement's description, keeping no tree.
bool range_checks_wanted(const CompileContext& c);
}
// The copied definition of a view: its statement root (statement kind 0) over the view's
// query, in the current work-space area.
TAVIK_API std::int32_t qmrvie(tavik::compiler::CompileContext* context, std::int32_t view_id);
