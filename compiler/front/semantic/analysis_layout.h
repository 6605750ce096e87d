// Layout of the records of semantic analysis: the 27-word analysis context that the walk
// carries and hands to every analyser, its context flags, the 32-word statement summary
// that the walk gathers for the later phases, and the codes of the walk's traversal-stack
// entries. The records live in the compile context (compile_context.h holds their sizes);
// this header is the one place that names their words.
//
// The analysis context is passed to analysers as the address of its first word, so the
// positions below are an interface between the walk and every analyser: none may move.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"

namespace tavik::compiler::analysis {

// --- Analysis context --------------------------------------------------------------------
inline constexpr std::int32_t words = analysis_context_words;
namespace ctx {
inline constexpr std::int32_t level = 0;         // -1 after qmqini, 0 for the outermost query
inline constexpr std::int32_t flags = 1;         // word flags + n holds flag n
inline constexpr std::int32_t nested_kind = 17;  // expression context kind of a nested query
inline constexpr std::int32_t distinct_count = 18;
inline constexpr std::int32_t select_count = 19;
inline constexpr std::int32_t from_list = 20;
inline constexpr std::int32_t from_count = 21;
inline constexpr std::int32_t grouped = 22;
inline constexpr std::int32_t view_columns = 23;  // column references bound to a view expression
inline constexpr std::int32_t owner = 24;         // statement or query node of the level
inline constexpr std::int32_t join_conditions = 25;
inline constexpr std::int32_t column_privilege = 26;
}  // namespace ctx

// Context flags (0-15).
namespace flag {
inline constexpr std::int32_t count = 16;
inline constexpr std::int32_t subquery = 0;
inline constexpr std::int32_t set_function = 1;
inline constexpr std::int32_t having = 2;
inline constexpr std::int32_t having_subquery = 3;
inline constexpr std::int32_t condition = 4;
inline constexpr std::int32_t condition_subquery = 5;
inline constexpr std::int32_t group_by = 6;
inline constexpr std::int32_t select_list = 7;
inline constexpr std::int32_t delete_ = 8;
inline constexpr std::int32_t update = 9;
inline constexpr std::int32_t insert = 10;
inline constexpr std::int32_t view = 11;
inline constexpr std::int32_t order_by = 12;
inline constexpr std::int32_t for_update = 13;
inline constexpr std::int32_t union_ = 14;
inline constexpr std::int32_t result_query = 15;
}  // namespace flag

// Expression context kinds: the kind of predicate the walk entered last.
namespace context_kind {
inline constexpr std::int32_t comparison = 0;
inline constexpr std::int32_t like = 3;
inline constexpr std::int32_t exists = 4;
inline constexpr std::int32_t quantifier = 5;
inline constexpr std::int32_t none = 6;
}  // namespace context_kind

// --- Statement summary -------------------------------------------------------------------
namespace summary {
inline constexpr std::int32_t words = statement_summary_words;
inline constexpr std::int32_t statement = 0;  // the latest change statement or outermost query
inline constexpr std::int32_t table_references = 1;
inline constexpr std::int32_t temporary_references = 2;  // transition rows, materialised views
inline constexpr std::int32_t reference_count = 3;
inline constexpr std::int32_t prepared = 4;  // LIKE predicates and first grouping expressions
inline constexpr std::int32_t host_variables = 5;
inline constexpr std::int32_t constant_area = 6;
inline constexpr std::int32_t user_mark = 7;  // USER or CURRENT_USER
inline constexpr std::int32_t session_user_mark = 8;
inline constexpr std::int32_t system_user_mark = 9;
inline constexpr std::int32_t program_mark = 10;
inline constexpr std::int32_t date_needed = 11;
inline constexpr std::int32_t typed_null = 12;
inline constexpr std::int32_t typed_null_length = 13;
inline constexpr std::int32_t trim_constant = 14;  // four more bytes of constant area
inline constexpr std::int32_t table_not_found = 15;
// 16-27: the block that view analysis and the updatability tests read as one.
inline constexpr std::int32_t distinct = 16;
inline constexpr std::int32_t set_functions = 17;
inline constexpr std::int32_t group_by = 18;
inline constexpr std::int32_t having = 19;
inline constexpr std::int32_t nested_query = 20;
inline constexpr std::int32_t several_tables = 21;
inline constexpr std::int32_t union_ = 22;
inline constexpr std::int32_t view_not_updatable = 23;
inline constexpr std::int32_t view_in_join = 24;
inline constexpr std::int32_t item_not_column = 25;
inline constexpr std::int32_t column_twice = 26;
inline constexpr std::int32_t order_by = 27;
inline constexpr std::int32_t union_columns = 28;
inline constexpr std::int32_t outer_queries = 29;
inline constexpr std::int32_t view_references = 30;
inline constexpr std::int32_t on_table = 31;  // joined table whose ON condition is analysed

inline constexpr std::int32_t block_first = distinct;
inline constexpr std::int32_t initial_typed_null_length = 2;
inline constexpr std::int32_t trim_constant_bytes = 4;
}  // namespace summary

// Most table references one statement may make.
inline constexpr std::int32_t max_table_references = 256;

// --- Traversal-stack entries of the walk -------------------------------------------------
namespace action {
inline constexpr std::int32_t end = 0;
inline constexpr std::int32_t expression = 1;
inline constexpr std::int32_t statement = 4;
inline constexpr std::int32_t order_item = 6;
inline constexpr std::int32_t order_by = 7;
inline constexpr std::int32_t for_update = 8;
inline constexpr std::int32_t select_item = 9;
inline constexpr std::int32_t select_list = 10;
inline constexpr std::int32_t condition = 14;
inline constexpr std::int32_t group_by = 15;
inline constexpr std::int32_t having = 16;
}  // namespace action
namespace visit {
inline constexpr std::int32_t enter = 1;
inline constexpr std::int32_t leave = 2;
inline constexpr std::int32_t second_pass = 3;
// An expression entry whose node word is the ON table to put back once an ON condition,
// which may sit in a subquery of another ON condition, has been left.
inline constexpr std::int32_t restore_on_table = 4;
}  // namespace visit

}  // namespace tavik::compiler::analysis
