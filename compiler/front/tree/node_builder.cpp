// Allocation and initialisation shared by all node constructors.
#include "compiler/front/tree/node_builder.h"

#include <cstring>

#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler {

namespace {

// Writes the listed words of a node whose bytes start at `node_bytes`. The address is found
// once: a store through the workspace's bytes could change the context for all the compiler
// knows, which would make it read the base and the current area again for every word.
void write_node_words(std::uint8_t* node_bytes, std::initializer_list<NodeWord> set) {
  for (const NodeWord& w : set) std::memcpy(node_bytes + 4 * w.word, &w.value, sizeof w.value);
}

void write_node_position(std::uint8_t* node_bytes, std::int32_t at, const std::int32_t* position) {
  write_node_words(node_bytes, {{at, position != nullptr ? position[0] : 0},
                                {at + 1, position != nullptr ? position[1] : 0}});
}

// A zeroed node of a size known here, so that its clear is a few stores rather than a call.
template <std::int32_t Words>
std::uint8_t* zeroed_node(CompileContext& c, std::int32_t& node) {
  node = qqwsal(&c, 4 * Words);
  std::uint8_t* const bytes = workspace_bytes(c, node);
  std::memset(bytes, 0, 4 * Words);
  return bytes;
}

}  // namespace

std::int32_t build_node(CompileContext& c, std::int32_t words, std::initializer_list<NodeWord> set) {
  const std::int32_t node = qqwsal(&c, 4 * words);
  std::uint8_t* const bytes = workspace_bytes(c, node);
  std::memset(bytes, 0, static_cast<std::size_t>(4 * words));
  write_node_words(bytes, set);
  return node;
}

void set_position(CompileContext& c, std::int32_t node, std::int32_t at, const std::int32_t* position) {
  write_node_position(workspace_bytes(c, node), at, position);
}

std::int32_t build_expression(CompileContext& c, const std::int32_t* position, std::int32_t kind,
                              std::initializer_list<NodeWord> set) {
  std::int32_t node = 0;
  std::uint8_t* const bytes = zeroed_node<expr::size_words>(c, node);
  write_node_words(bytes, {{expr::kind, kind},
                           {expr::nullable, expr::initial_nullable},
                           {expr::analysis_16, expr::initial_analysis_16},
                           {expr::analysis_17, expr::initial_analysis_17}});
  write_node_position(bytes, expr::position, position);
  write_node_words(bytes, set);
  return node;
}

std::int32_t build_statement(CompileContext& c, std::int32_t kind, const std::int32_t* position,
                             std::initializer_list<NodeWord> set) {
  std::int32_t node = 0;
  std::uint8_t* const bytes = zeroed_node<stmt::size_words>(c, node);
  write_node_words(bytes, set);
  write_node_words(bytes, {{stmt::kind, kind}});
  write_node_position(bytes, stmt::position, position);
  return node;
}

}  // namespace tavik::compiler
