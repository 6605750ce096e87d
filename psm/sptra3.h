// Tree nodes: 7-word records (+0 next, +1 and +2 children, +3 node kind, +4 attribute
// list, +5 source offset, +6 source line) shared by the parse actions, the builders, the
// semantic pass and the code generator.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"

namespace tavik::psm {

namespace node {
inline constexpr std::int32_t words = 7;
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t first = 1;
inline constexpr std::int32_t second = 2;
inline constexpr std::int32_t kind = 3;
inline constexpr std::int32_t attributes = 4;
inline constexpr std::int32_t source = 5;
inline constexpr std::int32_t line = 6;
}  // namespace node

// Makes a node. A non-zero attribute kind puts a new attribute of that kind and value on
// its list; with kind 0 a non-zero value is an existing chain that becomes its list.
void spasn2_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t source, std::int32_t* result,
              std::int32_t kind, std::int32_t first, std::int32_t second, std::int32_t attribute_kind,
              std::int32_t attribute_value);
// Frees the node record alone (not its children nor its attributes); nothing for 0.
void spdtr3_c(MemPool* pool, std::int32_t node);
// B's first attribute takes the source position of A's first attribute, when both have one.
void spcof3_c(MemPool* pool, std::int32_t a, std::int32_t b);
// The node's label attribute (kind 7), when it has one, takes the label.
void spppv3_c(MemPool* pool, std::int32_t node, std::int32_t label);

}  // namespace tavik::psm
