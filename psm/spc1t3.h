// The statement list builder: the statement actions describe each statement, and each
// part of a control statement, as numbered operations; the builder makes the statement
// nodes, has each expression linearized, and links the nodes into the statement list of
// the declaration being compiled. Control statements leave no node of their own: they
// become labels, jumps, conditional jumps and scope exits between numbered labels.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/parse/parser.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// Operations of the builder.
namespace build {
inline constexpr std::int32_t condition = 1;
inline constexpr std::int32_t until_condition = 2;
inline constexpr std::int32_t branch_end = 3;
inline constexpr std::int32_t jump_back = 4;
inline constexpr std::int32_t loop_end_label = 7;
inline constexpr std::int32_t loop_start = 8;
inline constexpr std::int32_t false_label = 9;
inline constexpr std::int32_t leave = 10;
inline constexpr std::int32_t plain_statement = 11;
inline constexpr std::int32_t statement = 12;
inline constexpr std::int32_t initialisation = 13;
inline constexpr std::int32_t set = 14;
inline constexpr std::int32_t cursor_specification = 15;
inline constexpr std::int32_t call = 16;
inline constexpr std::int32_t return_value = 17;
inline constexpr std::int32_t case_operand = 18;
inline constexpr std::int32_t case_when = 19;
inline constexpr std::int32_t get_diagnostics = 20;
inline constexpr std::int32_t signal_item = 21;
inline constexpr std::int32_t handled_begin = 23;
inline constexpr std::int32_t handled_end = 24;
inline constexpr std::int32_t reset_diagnostics = 25;
inline constexpr std::int32_t named_node = 26;
}  // namespace build

// "The procedure <%> does not exist (or no execute privilege)"
inline constexpr std::int32_t status_no_procedure = -12743;

// One operation of the builder for the rule being reduced (its values through the
// parser's value stack; `action` its action number). Status 0, or -19290 on a failure,
// after which the nodes the operation made are deleted.
TAVIK_API void spc1t3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t operation,
                        Parser* parser, std::int32_t action);

}  // namespace tavik::psm
