// Layout of the clause nodes of the syntax tree: select-list items, table expressions
// (table primaries and joined tables), table references, column descriptors, ORDER BY
// items, index columns, column definitions, constraints, privilege and object nodes.
//
// Nodes are arrays of 32-bit words in a work-space area, named here by 0-based word
// index; references are byte offsets into the current area, 0 for none. Stored views
// carry select-list items, table expressions, table references and column descriptors:
// every word position and code below is part of a stored format.
#pragma once

#include <cstdint>

namespace tavik::compiler {

// --- Select-list item ------------------------------------------------------------------------
namespace select_item {
inline constexpr std::int32_t size_words = 10;
inline constexpr std::int32_t kind = 0;  // 0 *, 1 qualifier.*, 2 value, 3-5 optimizer items
inline constexpr std::int32_t reserved_1 = 1;
inline constexpr std::int32_t word_2 = 2;     // kind 0: caller's word; 1: qualifier; 2: value
inline constexpr std::int32_t expansion = 3;  // kinds 0 and 1, set by analysis
inline constexpr std::int32_t alias = 3;      // kind 2
inline constexpr std::int32_t alias_written = 4;
inline constexpr std::int32_t set_function_mark = 5;
inline constexpr std::int32_t analysis_6 = 6;  // -1 initially
inline constexpr std::int32_t analysis_7 = 7;  // -1 initially
inline constexpr std::int32_t analysis_8 = 8;
inline constexpr std::int32_t holder = 9;  // kind 34 value holder
namespace kind_code {
inline constexpr std::int32_t all_columns = 0;
inline constexpr std::int32_t table_columns = 1;
inline constexpr std::int32_t value = 2;
inline constexpr std::int32_t optimizer_first = 3;
inline constexpr std::int32_t optimizer_last = 5;
}  // namespace kind_code
}  // namespace select_item

// --- Table expression: form 0 table primary, form 1 joined table --------------------------
namespace table_expr {
inline constexpr std::int32_t size_words = 16;
inline constexpr std::int32_t form = 0;
inline constexpr std::int32_t select_items = 1;  // -1 until analysis sets a list
inline constexpr std::int32_t preserved = 2;     // 1 on the operand an outer join preserves
inline constexpr std::int32_t condition = 3;     // joined table: the ON condition
inline constexpr std::int32_t copy_slot = 4;
// Form 0.
inline constexpr std::int32_t table_name = 11;
inline constexpr std::int32_t correlation = 12;
inline constexpr std::int32_t index_hint = 13;
inline constexpr std::int32_t table_reference = 14;  // set by analysis
// Form 1.
inline constexpr std::int32_t join_type = 11;  // 0 inner, 1 LEFT, 2 RIGHT
inline constexpr std::int32_t preserved_operand = 12;
inline constexpr std::int32_t other_operand = 13;
inline constexpr std::int32_t using_columns = 14;
inline constexpr std::int32_t inner_chain = 15;  // set by analysis
namespace form_code {
inline constexpr std::int32_t primary = 0;
inline constexpr std::int32_t joined = 1;
}  // namespace form_code
namespace join_code {
inline constexpr std::int32_t inner = 0;
inline constexpr std::int32_t left = 1;
inline constexpr std::int32_t right = 2;
}  // namespace join_code
}  // namespace table_expr

// --- Table reference -----------------------------------------------------------------------
namespace table_ref {
inline constexpr std::int32_t size_words = 198;
inline constexpr std::int32_t names = 0;  // words 0-128: four 129-byte texts
inline constexpr std::int32_t name_field_bytes = 129;
inline constexpr std::int32_t name_block_bytes = 4 * name_field_bytes;
inline constexpr std::int32_t correlation = 129;  // string node or 0
inline constexpr std::int32_t outer_join_mark = 130;
inline constexpr std::int32_t transition_mark = 131;
inline constexpr std::int32_t table_id = 132;
inline constexpr std::int32_t primary_key_id = 133;
inline constexpr std::int32_t description = 134;  // words 134-142, in the order below
inline constexpr std::int32_t description_words = 9;
inline constexpr std::int32_t lid = 134;
inline constexpr std::int32_t attribute = 135;
inline constexpr std::int32_t cardinality = 136;
inline constexpr std::int32_t keylen = 137;
inline constexpr std::int32_t primary_key_count = 138;
inline constexpr std::int32_t reclen = 139;
inline constexpr std::int32_t check_clause = 140;
inline constexpr std::int32_t with_check_option = 141;
inline constexpr std::int32_t view_updatable = 142;
inline constexpr std::int32_t caller_word = 143;  // later the root of the view's copy
inline constexpr std::int32_t query_level = 144;
inline constexpr std::int32_t word_145 = 145;  // 1 initially
inline constexpr std::int32_t columns = 146;   // column references made for the table
inline constexpr std::int32_t index_hint = 147;
inline constexpr std::int32_t word_148 = 148;  // -1 initially
inline constexpr std::int32_t changed_table_id = 149;
inline constexpr std::int32_t expression_182 = 182;
inline constexpr std::int32_t expression_184 = 184;
inline constexpr std::int32_t expression_185 = 185;
inline constexpr std::int32_t storage_statistics = 189;  // words 189-191
inline constexpr std::int32_t storage_statistics_words = 3;
inline constexpr std::int32_t min_max_mark = 192;  // 1 initially
inline constexpr std::int32_t min_max = 193;
inline constexpr std::int32_t copy_slot = 194;
inline constexpr std::int32_t last_caller_word = 195;
inline constexpr std::int32_t column_descriptors = 197;
}  // namespace table_ref

// --- Column descriptor ---------------------------------------------------------------------
namespace column_desc {
inline constexpr std::int32_t size_words = 5;
inline constexpr std::int32_t form = 0;  // negated for a descending key
inline constexpr std::int32_t width = 1;
inline constexpr std::int32_t collation = 2;
inline constexpr std::int32_t reserved_3 = 3;
inline constexpr std::int32_t number = 4;
namespace form_code {
inline constexpr std::int32_t plain = 1;
inline constexpr std::int32_t character = 2;
inline constexpr std::int32_t national = 3;
}  // namespace form_code
inline constexpr std::int32_t descending = 1;  // the direction word of a descending key
}  // namespace column_desc

// --- ORDER BY item -------------------------------------------------------------------------
namespace order_item {
inline constexpr std::int32_t size_words = 6;
inline constexpr std::int32_t key = 0;
inline constexpr std::int32_t direction = 1;        // 0 ASC, 1 DESC, 2 none written
inline constexpr std::int32_t select_position = 2;  // -1 until analysis matches an item
inline constexpr std::int32_t collation_name = 3;
inline constexpr std::int32_t collation = 4;
inline constexpr std::int32_t coercibility = 5;
}  // namespace order_item

// --- Index column --------------------------------------------------------------------------
namespace index_column {
inline constexpr std::int32_t size_words = 5;
inline constexpr std::int32_t position = 0;  // words 0-1
inline constexpr std::int32_t name = 2;
inline constexpr std::int32_t collation = 3;
inline constexpr std::int32_t direction = 4;
}  // namespace index_column

// --- Column definition ---------------------------------------------------------------------
namespace column_def {
inline constexpr std::int32_t size_words = 10;
inline constexpr std::int32_t name = 0;
inline constexpr std::int32_t type = 1;
inline constexpr std::int32_t domain = 2;
inline constexpr std::int32_t default_value = 3;
inline constexpr std::int32_t not_null = 4;
inline constexpr std::int32_t key_name = 5;  // completed by the parser
inline constexpr std::int32_t key_kind = 6;  // 1 PRIMARY KEY, 2 UNIQUE
inline constexpr std::int32_t references = 7;
inline constexpr std::int32_t checks = 8;
inline constexpr std::int32_t collation = 9;
}  // namespace column_def

// --- Constraints ---------------------------------------------------------------------------
// Unique or primary key and check: name, position, column list or condition.
namespace constraint {
inline constexpr std::int32_t size_words = 4;
inline constexpr std::int32_t name = 0;
inline constexpr std::int32_t position = 1;  // words 1-2
inline constexpr std::int32_t body = 3;      // column list (key) or condition (check)
}  // namespace constraint
namespace foreign_key {
inline constexpr std::int32_t size_words = 5;
inline constexpr std::int32_t name = 0;
inline constexpr std::int32_t columns = 1;
inline constexpr std::int32_t referenced_columns = 2;
inline constexpr std::int32_t referenced_table = 3;
inline constexpr std::int32_t delete_rule = 4;  // 1 CASCADE, 2 SET NULL, 3 SET DEFAULT, 4 NO ACTION
}  // namespace foreign_key

// --- Privilege and object nodes ------------------------------------------------------------
namespace object_designator {
inline constexpr std::int32_t size_words = 2;
inline constexpr std::int32_t object_class = 0;  // 0 TABLE ... 16 COLLATION
inline constexpr std::int32_t name = 1;
}  // namespace object_designator
namespace table_privilege {
inline constexpr std::int32_t size_words = 2;
inline constexpr std::int32_t privilege = 0;  // 0 ALL ... 6 LOAD
inline constexpr std::int32_t columns = 1;
}  // namespace table_privilege
namespace system_privilege {
inline constexpr std::int32_t size_words = 1;
inline constexpr std::int32_t privilege = 0;  // 0 IDENT ... 5 STATISTICS
}  // namespace system_privilege
namespace view_column {
inline constexpr std::int32_t size_words = 2;
inline constexpr std::int32_t name = 0;
inline constexpr std::int32_t value = 1;  // set by analysis
}  // namespace view_column
namespace pair {
inline constexpr std::int32_t size_words = 2;
inline constexpr std::int32_t table_reference = 0;
inline constexpr std::int32_t word = 1;
}  // namespace pair

}  // namespace tavik::compiler
