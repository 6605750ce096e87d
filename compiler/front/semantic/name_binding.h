// Name binding: the table references of FROM lists and change targets, the column lists
// of joined tables, the binding of column references through the query levels, and the
// helpers the clause analysers share with them (exposed names, column identity of ORDER BY
// keys). The analysers that the walk calls through its table (qmajty, qmatdf, qmxfrm,
// qmbndc and the clause analysers) are declared in analysers.h.
//
// Names are compared as exact texts. A column list of a table expression (word 1) is a
// list of select-list items of kind 2 whose values are column references.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/workspace/workspace.h"
#include "runtime/platform/api.h"

// --- Table references and joined tables ------------------------------------------------------

// Resolves one table primary: the table reference, the statement key item, the index
// hint, views, privileges and the triggers of a change target.
TAVIK_API void qmastd(tavik::compiler::CompileContext* context, std::int32_t primary, std::int32_t* analysis,
                      std::int32_t in_join);
// 1 when the table expression, or a table primary inside it, exposes the name; the
// variable then holds that primary. Meeting stop_at sets *stop and ends the search.
TAVIK_API std::int32_t qmetdf(tavik::compiler::CompileContext* context, std::int32_t* table_expression,
                              const std::uint8_t* name, std::int32_t name_offset, std::int32_t name_length,
                              std::int32_t* stop, std::int32_t stop_at);
// Prepends the table expression's columns to the list, last column first.
TAVIK_API void qmgtcl(tavik::compiler::CompileContext* context, std::int32_t table_expression,
                      std::int32_t* list);
// Prepends a bound column reference, qualified by the qualified name, for every visible
// column of the table, last column first.
TAVIK_API void qmtbex(tavik::compiler::CompileContext* context, std::int32_t qualifier,
                      const std::int32_t* position, std::int32_t table_reference, std::int32_t* list);
// The column list of a join of the two operand lists (last column first), in result order,
// and, when `condition` is not null, the condition derived from the USING list.
TAVIK_API void qmmjcl(tavik::compiler::CompileContext* context, std::int32_t using_list,
                      std::int32_t inner_chain, std::int32_t left, std::int32_t right, std::int32_t join_type,
                      std::int32_t* result, std::int32_t* condition);
// The identifiers of the column names that both lists hold, in the left list's column order.
TAVIK_API std::int32_t qmcccn(tavik::compiler::CompileContext* context, std::int32_t left,
                              std::int32_t right);

// --- Column binding ------------------------------------------------------------------------------

// 1 when the table primary has the column (in ORDER BY: only when it also matches one
// select-list item); the description is written to `description`. Reports -12204 itself
// for two matching items and then sets *reported.
TAVIK_API std::int32_t qmfcit(tavik::compiler::CompileContext* context, std::int32_t primary,
                              const std::uint8_t* name, std::int32_t name_offset, std::int32_t name_length,
                              std::int32_t column, const std::int32_t* analysis, std::int32_t* description,
                              std::int32_t* reported);
// Fills a column reference from the column description of the table reference.
TAVIK_API void qmclat(tavik::compiler::CompileContext* context, std::int32_t column,
                      const std::int32_t* description, std::int32_t table_reference);
// The string node of the column identifier of a column reference; 0 for any other node.
TAVIK_API std::int32_t qmclab(tavik::compiler::CompileContext* context, std::int32_t node);
// 1 when the ORDER BY key (or a column reference) matches the select-list item at the
// 1-based position; items with an alias compare by name unless name_flag is set.
TAVIK_API std::int32_t qmeqob(tavik::compiler::CompileContext* context, std::int32_t key, std::int32_t item,
                              std::int32_t position, std::int32_t name_flag);

// --- Privileges and views (privileges.cpp, view_expansion.cpp) ------------------------------------

// Privilege check of a table primary: 1 when the access is allowed.
TAVIK_API std::int32_t qmaacc(tavik::compiler::CompileContext* context, const std::int32_t* position,
                              std::int32_t table_id, const std::uint8_t* name, std::int32_t name_offset,
                              std::int32_t name_length, std::int32_t* analysis);
// View expansion of a table reference; a view it expands gets its root in word 143.
TAVIK_API std::int32_t qmivie(tavik::compiler::CompileContext* context, std::int32_t table_reference,
                              const std::int32_t* position, std::int32_t* analysis, std::int32_t* in_out);
// 1 when the table reference stands for an expanded view.
TAVIK_API std::int32_t qmisvw(tavik::compiler::CompileContext* context, std::int32_t table_reference);
// The defining expression of a view column.
TAVIK_API std::int32_t qmvctr(tavik::compiler::CompileContext* context, std::int32_t column,
                              std::int32_t table_reference);

namespace tavik::compiler {

namespace err {
inline constexpr std::int32_t table_not_found = -12200;
inline constexpr std::int32_t ambiguous_table = -12201;
inline constexpr std::int32_t not_a_column = -12202;
inline constexpr std::int32_t no_such_table = -12203;
inline constexpr std::int32_t ambiguous_column = -12204;
inline constexpr std::int32_t index_not_usable = -12508;
inline constexpr std::int32_t no_such_object = -12517;
inline constexpr std::int32_t collation_not_character = -12636;
}  // namespace err

namespace binding {

// The zero-terminated text of a string node in the work space; empty for 0.
inline std::string_view string_text(CompileContext& c, std::int32_t string_node) {
  if (string_node == 0) return {};
  const auto* text = reinterpret_cast<const char*>(workspace_bytes(c, string_node));
  return {text, std::strlen(text)};
}
inline std::string_view identifier_text(CompileContext& c, std::int32_t identifier_node) {
  return identifier_node != 0 ? string_text(c, get_word(c, identifier_node, identifier::text))
                              : std::string_view{};
}
// The name part of a qualified name, without its schema.
inline std::string_view table_name_text(CompileContext& c, std::int32_t qualified) {
  if (qualified == 0) return {};
  const std::int32_t name = get_word(c, qualified, qualified_name::name);
  return name != 0 ? string_text(c, get_word(c, name, simple_name::text)) : std::string_view{};
}
// The correlation name of a table primary, or its table name without the schema.
inline std::string_view exposed_name(CompileContext& c, std::int32_t primary) {
  const std::int32_t correlation = get_word(c, primary, table_expr::correlation);
  return correlation != 0 ? identifier_text(c, correlation)
                          : table_name_text(c, get_word(c, primary, table_expr::table_name));
}
// The column identifier and the table qualifier (without schema) of a column reference.
inline std::string_view column_identifier(CompileContext& c, std::int32_t column) {
  const std::int32_t name = get_word(c, column, expr::column::name);
  return name != 0 ? identifier_text(c, get_word(c, name, column_name::column)) : std::string_view{};
}
inline std::string_view column_qualifier(CompileContext& c, std::int32_t column) {
  const std::int32_t name = get_word(c, column, expr::column::name);
  return name != 0 ? table_name_text(c, get_word(c, name, column_name::table)) : std::string_view{};
}
inline const std::uint8_t* bytes_of(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

// qmetdf on a text.
bool exposes(CompileContext& c, std::int32_t& table_expression, std::string_view name, std::int32_t& stop,
             std::int32_t stop_at);

}  // namespace binding
}  // namespace tavik::compiler
