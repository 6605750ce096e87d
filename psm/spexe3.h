// The expression linearizer: rewrites an expression or condition tree into a flat chain of
// simple statements that code generation translates one node at a time. Every operation
// is computed into a compiler temporary in two-address form (t := t op x), comparisons
// become conditional jumps to numbered labels with AND, OR and NOT folded into the jumps'
// sense and targets, and IN, BETWEEN, LIKE, NULLIF, COALESCE, both CASE forms, ROW value
// constructors and subqueries are rewritten into comparisons, assignments, argument
// nodes, jumps and labels.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// Linearizes the tree at `root`. *out receives the chain of nodes to run before the root
// (0 when none); the root itself stays, its operands made simple, for the caller to
// append, while a condition's root is consumed into its jumps, whose false label the
// false-label stack CCB +42 then holds. Status 0, or -19290 (out deleted, 0) after a
// failure; -19301 when a stack the rewrite relies on is empty.
TAVIK_API void spexe3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t root,
                        std::int32_t* out);

// Moves the references to routine variables and parameters in the tested value of a
// subquery predicate of the kind onto the query attribute, in text order, records the
// span of the tested value's text in the attribute, and deletes the tree.
TAVIK_API void spgol3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t tree,
                        std::int32_t kind, std::int32_t query);

// Node kinds the linearizer and the statement builder make or rewrite.
namespace node_kind {
inline constexpr std::int32_t value = 1;
inline constexpr std::int32_t null = 2;
inline constexpr std::int32_t less = 4;
inline constexpr std::int32_t less_equal = 5;
inline constexpr std::int32_t greater = 6;
inline constexpr std::int32_t greater_equal = 7;
inline constexpr std::int32_t equal = 8;
inline constexpr std::int32_t not_equal = 9;
inline constexpr std::int32_t is_null = 10;
inline constexpr std::int32_t is_not_null = 11;
inline constexpr std::int32_t logical_not = 12;
inline constexpr std::int32_t logical_and = 13;
inline constexpr std::int32_t logical_or = 14;
inline constexpr std::int32_t like_test = 15;
inline constexpr std::int32_t not_like_test = 16;
inline constexpr std::int32_t like = 17;
inline constexpr std::int32_t not_like = 18;
inline constexpr std::int32_t concatenation = 19;
inline constexpr std::int32_t null_if = 20;
inline constexpr std::int32_t coalesce = 21;
inline constexpr std::int32_t searched_case = 22;
inline constexpr std::int32_t in_list = 23;
inline constexpr std::int32_t not_in_list = 24;
inline constexpr std::int32_t between = 25;
inline constexpr std::int32_t not_between = 26;
inline constexpr std::int32_t simple_case = 27;
inline constexpr std::int32_t exists = 28;
inline constexpr std::int32_t quantified_any = 29;
inline constexpr std::int32_t quantified_all = 30;
inline constexpr std::int32_t scalar_subquery = 31;
inline constexpr std::int32_t function_call = 34;
inline constexpr std::int32_t external_call = 35;
inline constexpr std::int32_t date_snapshot = 36;
inline constexpr std::int32_t plus = 124;
inline constexpr std::int32_t unary_plus = 125;
inline constexpr std::int32_t minus = 126;
inline constexpr std::int32_t unary_minus = 127;
inline constexpr std::int32_t times = 128;
inline constexpr std::int32_t label = 130;
inline constexpr std::int32_t jump_if_false = 131;
inline constexpr std::int32_t jump_if_true = 132;
inline constexpr std::int32_t jump = 133;
inline constexpr std::int32_t assignment = 135;
inline constexpr std::int32_t return_value = 136;
inline constexpr std::int32_t single_row_query = 138;
inline constexpr std::int32_t select = 139;
inline constexpr std::int32_t call = 145;
inline constexpr std::int32_t signal = 171;
inline constexpr std::int32_t resignal = 172;
inline constexpr std::int32_t handler_statement_begin = 175;
inline constexpr std::int32_t handler_statement_end = 176;
inline constexpr std::int32_t argument = 177;
inline constexpr std::int32_t leave = 178;
inline constexpr std::int32_t reset_diagnostics = 179;
inline constexpr std::int32_t overlaps = 181;
inline constexpr std::int32_t not_overlaps = 182;
inline constexpr std::int32_t row_initialisation = 183;
inline constexpr std::int32_t row_constructor = 187;
}  // namespace node_kind

// Attribute kinds beyond spatt3.h's.
namespace attribute_kind {
inline constexpr std::int32_t label = 7;
inline constexpr std::int32_t item = 9;
inline constexpr std::int32_t item_count = 14;
inline constexpr std::int32_t assignment_group = 16;  // 1 opens a group of assignments to one temporary, 2 closes it
}  // namespace attribute_kind

// The symbol type of the linearizer's temporaries.
inline constexpr std::int32_t temporary_symbol_type = 1;

}  // namespace tavik::psm
