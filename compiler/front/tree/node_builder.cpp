// Allocation and initialisation shared by all node constructors.
#include "compiler/front/tree/node_builder.h"

#include <array>
#include <cstring>

#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler {

std::uint8_t* new_zeroed_node(CompileContext& c, std::int32_t words, std::int32_t& node) {
  node = workspace_allocate(c, 4 * words);
  std::uint8_t* const bytes = workspace_bytes(c, node);
  std::memset(bytes, 0, static_cast<std::size_t>(4 * words));
  return bytes;
}

namespace {

// The nodes of the two fixed sizes are cleared by a copy of a constant empty node: the
// compiler writes that as a few wide stores, where a clear of this length becomes a call or a
// string instruction whose start costs more than the stores.
template <std::int32_t Bytes>
void clear_fixed_node(std::uint8_t* bytes) {
  static constexpr std::array<std::uint8_t, Bytes> empty{};
  std::memcpy(bytes, empty.data(), Bytes);
}

}  // namespace

std::uint8_t* new_expression_node(CompileContext& c, std::int32_t kind, std::int32_t& node) {
  node = workspace_allocate(c, expr::size_bytes);
  std::uint8_t* const bytes = workspace_bytes(c, node);
  clear_fixed_node<expr::size_bytes>(bytes);
  write_node_words(bytes, {{expr::kind, kind},
                           {expr::nullable, expr::initial_nullable},
                           {expr::analysis_16, expr::initial_analysis_16},
                           {expr::analysis_17, expr::initial_analysis_17}});
  return bytes;
}

std::uint8_t* new_statement_node(CompileContext& c, std::int32_t& node) {
  node = workspace_allocate(c, stmt::size_bytes);
  std::uint8_t* const bytes = workspace_bytes(c, node);
  clear_fixed_node<stmt::size_bytes>(bytes);
  return bytes;
}

void set_position(CompileContext& c, std::int32_t node, std::int32_t at, const std::int32_t* position) {
  write_node_position(workspace_bytes(c, node), at, position);
}

std::int32_t build_statement(CompileContext& c, std::int32_t kind, const std::int32_t* position,
                             std::initializer_list<NodeWord> set) {
  std::int32_t node = 0;
  std::uint8_t* const bytes = new_statement_node(c, node);
  write_node_words(bytes, set);
  write_node_words(bytes, {{stmt::kind, kind}});
  write_node_position(bytes, stmt::position, position);
  return node;
}

}  // namespace tavik::compiler
