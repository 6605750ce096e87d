// The one way every node constructor makes its node: allocate it in the current area of
// the statement workspace, clear all its words, then set the words the constructor
// defines. Nothing of the allocator's previous contents survives in a node, so stored
// images of views and checks are the same for the same statement.
//
// The workspace may restart the compilation from inside the allocation (a long jump to
// the phase trap): the frames here hold nothing with a destructor.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "compiler/front/workspace/compile_context.h"

namespace tavik::compiler {

// One word of a node and its value.
struct NodeWord {
  std::int32_t word;
  std::int32_t value;
};

// A zeroed node of `words` words with the given words set; returns its offset.
std::int32_t build_node(CompileContext& c, std::int32_t words, std::initializer_list<NodeWord> set);

// Writes a source position (two words; none: 0, 0) at word `at` of a node.
void set_position(CompileContext& c, std::int32_t node, std::int32_t at, const std::int32_t* position);

// An expression node: the common header (position, kind, nullable, the analysis words
// that start at -1), then the kind's own words.
std::int32_t build_expression(CompileContext& c, const std::int32_t* position, std::int32_t kind,
                              std::initializer_list<NodeWord> set);

// A statement node of the given kind at the position, with its parts.
std::int32_t build_statement(CompileContext& c, std::int32_t kind, const std::int32_t* position,
                             std::initializer_list<NodeWord> set);

}  // namespace tavik::compiler
