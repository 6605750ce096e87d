// The code generator's entry and its walk. qqbeag opens the code block, walks the optimised
// tree and closes the block; the compile driver copies the block into the SQL pool.
//
// The walk is not recursive: it is one loop over the compile context's traversal stack,
// whose entries name an action, a sub-action and a node. A handler emits instructions,
// changes the generator state and pushes further entries: first a continuation of itself
// with a later sub-action, then the parts to be generated before it. Expressions are
// generated through action 1 (qbeexp). Nothing of a failed generation is kept: the code
// block is abandoned with the workspace.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"
#include "runtime/platform/api.h"

// Generates the program of the statement at `root`; *program_area receives the code block's
// area offset.
TAVIK_API void qqbeag(tavik::compiler::CompileContext* context, std::int32_t root, std::int32_t* program_area);
// The walk over the traversal stack, down to the end entry qqbeag pushed first.
TAVIK_API void qbtrav(tavik::compiler::CompileContext* context, std::int32_t root);

namespace tavik::compiler::codegen {

// Actions of the walk's entries.
namespace action {
inline constexpr std::int32_t end = 0;
inline constexpr std::int32_t expression = 1;
inline constexpr std::int32_t expression_list = 2;
inline constexpr std::int32_t statement = 4;
inline constexpr std::int32_t select_item = 9;
inline constexpr std::int32_t select_list = 10;
inline constexpr std::int32_t from_element = 12;
inline constexpr std::int32_t from_list = 13;
inline constexpr std::int32_t table_scan = 17;
inline constexpr std::int32_t subquery = 20;
inline constexpr std::int32_t expression_list_too = 22;
inline constexpr std::int32_t outer_join = 38;
inline constexpr std::int32_t check_item = 42;
inline constexpr std::int32_t last = 42;
}  // namespace action

// The sub-action of a node's final visit, after everything it pushed is generated.
inline constexpr std::int32_t final_visit = 27;

// Ends a program: END with `code`, then the failure exits whose labels were used, each an END
// at its label: a duplicate row in a temporary result (`duplicate_label`, 0 none), a domain
// check, a type check.
void program_exits(CompileContext& c, std::int32_t code, std::int32_t duplicate_label);
// The failure exits of the domain and type checks whose labels were used, each an END at its
// label.
void check_exits(CompileContext& c);

}  // namespace tavik::compiler::codegen
