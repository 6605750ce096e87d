// What the statement walk (semantic_walk.cpp) and the expression walk (expression_walk.cpp)
// share: word access to the walk's records in the compile context and the two halves of
// the dispatch.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "compiler/front/semantic/analysis_layout.h"
#include "compiler/front/values/traversal.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/compile_context.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler::analysis {

inline std::int32_t* context_words(CompileContext& c) { return c.analysis.data(); }
inline std::int32_t& context_word(CompileContext& c, std::int32_t word) {
  return c.analysis[static_cast<std::size_t>(word)];
}
inline std::int32_t& summary_word(CompileContext& c, std::int32_t word) {
  return c.summary[static_cast<std::size_t>(word)];
}
inline bool flag_set(const CompileContext& c, std::int32_t n) {
  return c.analysis[static_cast<std::size_t>(ctx::flags + n)] != 0;
}
inline void set_flag(CompileContext& c, std::int32_t n, bool on) {
  c.analysis[static_cast<std::size_t>(ctx::flags + n)] = on ? 1 : 0;
}

// Reports at the two-word source position that starts at the node's word `position`.
inline void report_at(CompileContext& c, std::int32_t node, std::int32_t position, std::int32_t code,
                      std::int32_t severity = severity_error, std::string_view items = {}) {
  const std::array<std::int32_t, 2> where = {get_word(c, node, position), get_word(c, node, position + 1)};
  report(c, where.data(), "QME", code, severity, items);
}

// Pushes an entry for the node unless the node reference is 0.
inline void push_when_set(CompileContext& c, std::int32_t action, std::int32_t node) {
  if (node != 0) traversal_push(c, action, visit::enter, node);
}

// Pushes an entry for every element of the list (0: none), so that they are visited in
// list order; returns their number.
inline std::int32_t push_list(CompileContext& c, std::int32_t action, std::int32_t list) {
  std::int32_t count = 0;
  if (list != 0) qqxlps(&c, action, visit::enter, list, &count);
  return count;
}

// What the walk remembers between entries, on the frame of qmsema (nothing with a
// destructor: internal errors jump past it).
struct WalkState {
  std::int32_t result_list = 0;   // select list of the outermost query without UNION
  std::int32_t insert_error = 0;  // qmains found that columns and values do not pair up
};

// One entry of each half; the expression walk also runs the LIKE bound adjustment.
void walk_statement(CompileContext& c, WalkState& state, std::int32_t action, std::int32_t sub_action,
                    std::int32_t node);
void walk_expression(CompileContext& c, std::int32_t sub_action, std::int32_t node);

}  // namespace tavik::compiler::analysis
