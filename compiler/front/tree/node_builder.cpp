// Allocation and initialisation shared by all node constructors.
#include "compiler/front/tree/node_builder.h"

#include <cstring>

#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler {

std::int32_t build_node(CompileContext& c, std::int32_t words, std::initializer_list<NodeWord> set) {
  const std::int32_t node = qqwsal(&c, 4 * words);
  std::memset(workspace_bytes(c, node), 0, static_cast<std::size_t>(4 * words));
  for (const NodeWord& w : set) set_word(c, node, w.word, w.value);
  return node;
}

void set_position(CompileContext& c, std::int32_t node, std::int32_t at, const std::int32_t* position) {
  set_word(c, node, at, position != nullptr ? position[0] : 0);
  set_word(c, node, at + 1, position != nullptr ? position[1] : 0);
}

std::int32_t build_expression(CompileContext& c, const std::int32_t* position, std::int32_t kind,
                              std::initializer_list<NodeWord> set) {
  const std::int32_t node = build_node(c, expr::size_words,
                                       {{expr::kind, kind},
                                        {expr::nullable, expr::initial_nullable},
                                        {expr::analysis_16, expr::initial_analysis_16},
                                        {expr::analysis_17, expr::initial_analysis_17}});
  set_position(c, node, expr::position, position);
  for (const NodeWord& w : set) set_word(c, node, w.word, w.value);
  return node;
}

std::int32_t build_statement(CompileContext& c, std::int32_t kind, const std::int32_t* position,
                             std::initializer_list<NodeWord> set) {
  const std::int32_t node = build_node(c, stmt::size_words, set);
  set_word(c, node, stmt::kind, kind);
  set_position(c, node, stmt::position, position);
  return node;
}

}  // namespace tavik::compiler
