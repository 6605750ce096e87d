// The catalog tables, by name, that the executors' primitives and the compilers' readers use
// in the end-to-end fixtures beside those the dictionary work fixture describes itself.
#pragma once

#include <array>
#include <string_view>

namespace tavik::testing {

inline constexpr std::array<std::string_view, 25> end_to_end_catalog_tables = {
    "TABLE_PRIVILEGES", "COLUMN_PRIVILEGES", "SOURCE_DEFINITION", "OBJECT_OBJECT_USE", "COLUMN_OBJECT_USE",
    "CHECK_CONSTRAINTS", "TRIGGERS", "REFER_CONSTRAINTS", "SCHEMATA", "DOMAINS", "DOMAIN_CONSTRAINTS",
    "OBJECT_COLUMN_USE", "VIEWS", "AST_CODES", "LEVEL2_VIEWCOL", "ROUTINES", "SYNONYMS", "AST_SOURCES",
    "LEVEL2_VIEWRES", "LEVEL2_RESTRICT", "COLLATIONS", "COLLATE_DEFS", "EXEC_STATEMENTS",
    "STATEMENT_DESCRIPTORS", "STATEMENT_ROUTINE_USE"};

}  // namespace tavik::testing
