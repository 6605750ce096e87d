// The expression generator's framework: qbeexp, one step of the walk for one expression node
// and one sub-action, and what every family of node kinds shares: where a value is placed,
// how a value moves between locations, the operator table and the tests the families use.
//
// qbeexp is not recursive. A node that needs an operand first pushes itself with its next
// sub-action and then the operand with sub-action 0; the final visit (27) finds the last
// operand's location in the current target and the earlier ones on the generation stack.
// Values are placed once per node (node words 17 to 19): the allocation pass (evaluation
// mode 0) only places them, a later pass generates into the place, and mode 10 reuses it.
// Conditions compile into branches to the labels of the condition context.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"
#include "compiler/optgen/codegen/work_area.h"
#include "runtime/platform/api.h"

// One step of the generation of an expression node.
TAVIK_API void qbeexp(tavik::compiler::CompileContext* context, std::int32_t node, std::int32_t sub);
// 1 when a condition may use the optimizer's key-part annotation of its first comparison.
TAVIK_API std::int32_t qbcond(tavik::compiler::CompileContext* context, std::int32_t node);
// 1 when a query level being generated reads the given query's result.
TAVIK_API std::int32_t qblchk(tavik::compiler::CompileContext* context, std::int32_t query);
// Byte offset of a column in the key of its table's chosen index (0 when it is not among the
// first ten key columns); *flag := 1 for a descending key part, else 0.
TAVIK_API std::int32_t qbgixo(tavik::compiler::CompileContext* context, std::int32_t column, std::int32_t* flag);

namespace tavik::compiler::codegen {

// Node words of code generation (0-based).
namespace node_word {
inline constexpr std::int32_t annotation = 4;       // a comparison's access annotation; -1 refused
inline constexpr std::int32_t value = 16;           // -1: not placed yet
inline constexpr std::int32_t length_slot = 17;     // -1: none
inline constexpr std::int32_t length = 18;
inline constexpr std::int32_t first = 22;
inline constexpr std::int32_t second = 23;
inline constexpr std::int32_t third = 24;
inline constexpr std::int32_t fourth = 25;
}  // namespace node_word

// Sub-actions every family shares.
namespace sub_action {
inline constexpr std::int32_t first_visit = 0;
inline constexpr std::int32_t second_operand = 18;
inline constexpr std::int32_t final_visit = 27;
inline constexpr std::int32_t third_operand = 35;
inline constexpr std::int32_t fourth_operand = 36;
}  // namespace sub_action

// Evaluation modes (query record word 1) the framework tells apart.
namespace mode {
inline constexpr std::int32_t allocate = 0;
inline constexpr std::int32_t reuse = 10;
}  // namespace mode

// Flag of the current target.
namespace target_flag {
inline constexpr std::int32_t in_place = 0;
inline constexpr std::int32_t null_constant = 5;
}  // namespace target_flag

// A value's location: {value offset, length-slot offset or -1, length or precision}.
struct Location {
  std::int32_t value;
  std::int32_t length_slot;
  std::int32_t length;
};

// The operator table: the opcode of an arithmetic kind, the condition code of a comparison,
// the code of a set function; 0 for every other kind.
std::int32_t exop(std::int32_t kind);

// True when a value kind is the node's generation at all.
bool generated_kind(std::int32_t kind);

// True when the node is the value of the select item that a query feeding a result table
// computes straight into the table's row (its operands are placed apart).
bool computed_in_target_row(CompileContext& c, std::int32_t node);

// Places the node's result (node words 17 to 19, unless placed before) and makes it the
// current target with flag 0.
Location place_result(CompileContext& c, std::int32_t node);

// The first visit of a value node: in the allocation pass the result is placed, in the reuse
// pass the placed location becomes the current target. True when the visit ends there.
bool value_first_visit(CompileContext& c, std::int32_t node);

// Moves a value into a location of the given type code (the length slot too for varying
// types; a source without one gets a constant holding its length).
void move_value(CompileContext& c, std::int32_t type_code, const Location& destination, const Location& source);

// Pushes (1, sub, node).
void push_expression(CompileContext& c, std::int32_t sub, std::int32_t node);

}  // namespace tavik::compiler::codegen
