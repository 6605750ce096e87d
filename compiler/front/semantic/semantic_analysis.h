// Semantic analysis: the entry qqmean, the non-recursive walk qmsema that visits a
// statement's tree in a fixed order and hands every node to its analyser, and the
// routines of the analysis context (module qmecxt) that nest the context for subqueries.
//
// The analysis context is the 27-word record of analysis_layout.h, passed by the address
// of its first word. The walk reports through the compiler diagnostics with module tag
// "QME"; user errors let it go on, internal errors (severity 5) and the resource limits
// (-11107 the traversal stack, -11108 a FROM clause too wide; severity 4) leave the phase
// through the phase trap.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;

namespace err {
inline constexpr std::int32_t expression_switch = -19207;       // "QME: qmsema"
inline constexpr std::int32_t main_switch = -19220;             // "QME: qmsema", "QMA: qmsema"
inline constexpr std::int32_t query_result_underflow = -19234;  // "QME: qmqrpp"
inline constexpr std::int32_t query_stack_underflow = -19235;   // "QME: qmqres", "QME: qmqget", "QME: qmqput"
inline constexpr std::int32_t statement_switch = -19244;        // "QME: qmsema"
inline constexpr std::int32_t union_too_complicated = -19246;   // "QME: qmqrph"
inline constexpr std::int32_t too_many_subqueries = -19247;     // "QME: qmqset"
inline constexpr std::int32_t too_many_tables = -11108;  // resource limit: a FROM clause too wide
inline constexpr std::int32_t non_ascii_literal = -12109;
inline constexpr std::int32_t distinct_twice = -12207;
inline constexpr std::int32_t too_many_references = -12240;
inline constexpr std::int32_t undetermined_union_column = -12243;
inline constexpr std::int32_t not_updatable = -12245;
inline constexpr std::int32_t marker_in_select_list = -12264;
inline constexpr std::int32_t lob_not_allowed = -12643;
}  // namespace err
}  // namespace tavik::compiler

// --- Driver and walk ---------------------------------------------------------------------

// Runs semantic analysis over the statement root. Works above the traversal-stack entries
// a caller has pushed, so a DDL executor may run it for each view of a schema body.
TAVIK_API void qqmean(tavik::compiler::CompileContext* context, std::int32_t root);
// The walk: returns when it pops the end entry that qqmean pushed below the root.
TAVIK_API void qmsema(tavik::compiler::CompileContext* context, std::int32_t root);

// --- Analysis context (module qmecxt) ----------------------------------------------------

// Starts a statement: level -1, only the given flag set, the save stack emptied.
TAVIK_API void qmqini(tavik::compiler::CompileContext* context, std::int32_t node, std::int32_t flag,
                      std::int32_t* analysis);
// Enters a query level owned by the node; the level's context is saved first.
TAVIK_API void qmqset(tavik::compiler::CompileContext* context, std::int32_t node, std::int32_t* analysis);
// Leaves a query level: the saved context comes back.
TAVIK_API void qmqres(tavik::compiler::CompileContext* context, std::int32_t* analysis);
// Copies the context saved when level + 1 was entered (levels below 0 read the first) into
// the record, or writes the record over it.
TAVIK_API void qmqget(tavik::compiler::CompileContext* context, std::int32_t* record, std::int32_t level);
TAVIK_API void qmqput(tavik::compiler::CompileContext* context, const std::int32_t* record,
                      std::int32_t level);
// The query-result stack, on which nested queries leave their select lists.
TAVIK_API void qmqri(tavik::compiler::CompileContext* context);
TAVIK_API void qmqrph(tavik::compiler::CompileContext* context, std::int32_t select_list);
TAVIK_API void qmqrpp(tavik::compiler::CompileContext* context, std::int32_t* select_list);
// Set, clear and test context flag n.
TAVIK_API void qmseev(std::int32_t* analysis, std::int32_t n);
TAVIK_API void qmreev(std::int32_t* analysis, std::int32_t n);
TAVIK_API std::int32_t qminev(const std::int32_t* analysis, std::int32_t n);
