// The node code generator: the MAE code of one node of a linearised routine. The code
// generation pass calls it once per node in post-order. Operand nodes leave their symbols
// in the control block's operand registers, operator and function nodes the operation;
// the node that completes a statement emits the instruction from what the registers hold.
//
// One table maps every node kind to its generator; it is built once. Kinds whose code is
// still to come are listed (node_kinds_still_to_generate) and refused with -19301 and a
// log line naming the kind, never passed over in silence.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// Generates the code of `node`. Status 0; -19301 for a tree or control block that the
// earlier passes left inconsistent (an unexpected kind among them), -19290 when a called
// routine fails.
TAVIK_API void spgce3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        std::int32_t node);

// Ends the statement being assembled with `opcode` and its operand words: -1 ends it
// without an instruction, 0 is an internal error. The registers and the statement's
// collation are cleared either way.
void end_statement(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t opcode,
                   const std::int32_t* operands);

// Operator and function-name nodes: they record the opcode and sub-code (and for a few the
// arguments or storage) of the assignment that follows.
void record_operation(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t node,
                      std::int32_t kind);
// The assignment node: gives a pending temporary its storage and emits the instruction of
// the recorded operation, store or conversion into the target.
void generate_assignment(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                         std::int32_t node);
// The kinds record_operation handles.
std::vector<std::int32_t> operation_node_kinds();

// Transaction and session statements, SIGNAL and RESIGNAL, compound and handler brackets,
// LEAVE, the status reset, row initialisation and the rollback to a mark.
void generate_control(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                      std::int32_t node, std::int32_t kind);
// The kinds generate_control handles.
std::vector<std::int32_t> control_node_kinds();
// Embedded SQL statements, cursor statements and RETURN.
void generate_sql_statement(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                            std::int32_t node);
std::vector<std::int32_t> sql_statement_node_kinds();

// Node kinds that belong to the tree but have no generator yet.
std::span<const std::int32_t> node_kinds_still_to_generate();

}  // namespace tavik::psm
