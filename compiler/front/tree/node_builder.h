// The one way every node constructor makes its node: allocate it in the current area of
// the statement workspace, clear all its words, then set the words the constructor
// defines. Nothing of the allocator's previous contents survives in a node, so stored
// images of views and checks are the same for the same statement.
//
// The workspace may restart the compilation from inside the allocation (a long jump to
// the phase trap): the frames here hold nothing with a destructor.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/workspace/compile_context.h"

namespace tavik::compiler {

// One word of a node and its value.
struct NodeWord {
  std::int32_t word;
  std::int32_t value;
};

// The bytes of a new node of `words` words, all cleared; its offset goes to `node`.
std::uint8_t* new_zeroed_node(CompileContext& c, std::int32_t words, std::int32_t& node);
// The bytes of a new expression node with the common header's fixed words set (kind,
// nullable, the analysis words that start at -1); its offset goes to `node`.
std::uint8_t* new_expression_node(CompileContext& c, std::int32_t kind, std::int32_t& node);
// The bytes of a new statement node, all cleared; its offset goes to `node`.
std::uint8_t* new_statement_node(CompileContext& c, std::int32_t& node);

// Writes the listed words of a node whose bytes start at `node_bytes`. In line, so that a
// constructor's list becomes direct stores; and through the node's address, found once: a
// store through the workspace's bytes could change the context for all the compiler knows,
// which would make it read the base and the current area again for every word.
inline void write_node_words(std::uint8_t* node_bytes, std::initializer_list<NodeWord> set) {
  for (const NodeWord& w : set) std::memcpy(node_bytes + 4 * w.word, &w.value, sizeof w.value);
}

// Writes a source position (two words; none: 0, 0) at word `at` of the node's bytes.
inline void write_node_position(std::uint8_t* node_bytes, std::int32_t at, const std::int32_t* position) {
  write_node_words(node_bytes, {{at, position != nullptr ? position[0] : 0},
                                {at + 1, position != nullptr ? position[1] : 0}});
}

// A zeroed node of `words` words with the given words set; returns its offset.
inline std::int32_t build_node(CompileContext& c, std::int32_t words, std::initializer_list<NodeWord> set) {
  std::int32_t node = 0;
  write_node_words(new_zeroed_node(c, words, node), set);
  return node;
}

// Writes a source position (two words; none: 0, 0) at word `at` of a node.
void set_position(CompileContext& c, std::int32_t node, std::int32_t at, const std::int32_t* position);

// An expression node: the common header (position, kind, nullable, the analysis words
// that start at -1), then the kind's own words.
inline std::int32_t build_expression(CompileContext& c, const std::int32_t* position, std::int32_t kind,
                                     std::initializer_list<NodeWord> set) {
  std::int32_t node = 0;
  std::uint8_t* const bytes = new_expression_node(c, kind, node);
  write_node_position(bytes, expr::position, position);
  write_node_words(bytes, set);
  return node;
}

// A statement node of the given kind at the position, with its parts.
std::int32_t build_statement(CompileContext& c, std::int32_t kind, const std::int32_t* position,
                             std::initializer_list<NodeWord> set);

}  // namespace tavik::compiler
