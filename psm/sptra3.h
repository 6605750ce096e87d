// Tree nodes: 7-word records (+0 next, +1 and +2 children, +3 node kind, +4 attribute
// list, +5 source offset, +6 source line) shared by the parse actions, the builders, the
// semantic pass and the code generator.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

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
TAVIK_API void spasn2_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t source,
                        std::int32_t* result, std::int32_t kind, std::int32_t first, std::int32_t second,
                        std::int32_t attribute_kind, std::int32_t attribute_value);
// Frees the node record alone (not its children nor its attributes); nothing for 0.
TAVIK_API void spdtr3_c(MemPool* pool, std::int32_t node);
// B's first attribute takes the source position of A's first attribute, when both have one.
TAVIK_API void spcof3_c(MemPool* pool, std::int32_t a, std::int32_t b);
// The node's label attribute (kind 7), when it has one, takes the label.
TAVIK_API void spppv3_c(MemPool* pool, std::int32_t node, std::int32_t label);

}  // namespace tavik::psm

namespace tavik::psm {

// Operand classes of nodes, which tell the expression linearizer how to treat an operand.
namespace operand_class {
inline constexpr std::int32_t leaf = 1;
inline constexpr std::int32_t value = 2;
inline constexpr std::int32_t temporary = 3;
inline constexpr std::int32_t absent = 4;
inline constexpr std::int32_t subquery = 5;
inline constexpr std::int32_t comparison = 6;
inline constexpr std::int32_t arithmetic = 7;
inline constexpr std::int32_t logic = 8;
inline constexpr std::int32_t assignment = 9;
inline constexpr std::int32_t call = 10;
inline constexpr std::int32_t rewritten = 11;
}  // namespace operand_class

// The operand class of a node.
TAVIK_API std::int32_t spcno3_c(MemPool* pool, std::int32_t node);

// The symbol the node's first own reference (role 1) denotes, or 0.
std::int32_t node_symbol(MemPool* pool, std::int32_t node);
// A value node (kind 1) referring to symbol s, the reference at `source`.
std::int32_t reference_node(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t s,
                            std::int32_t source);
// Gives the jump node the label: its label attribute takes it, or a new one is added.
void label_jump(std::int32_t* status, MemPool* pool, std::int32_t jump, std::int32_t label);

}  // namespace tavik::psm
