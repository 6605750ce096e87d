// Test-only: how the tree dump (tree_dump_test_support.h) reads a node: the shape of each
// field and the schema of each node kind.
#pragma once

#include <cstdint>
#include <span>

namespace tavik::compiler::testing {

// How a field's word is read.
enum class Shape : std::uint8_t {
  word,        // a number
  expr,        // expression node
  stmt,        // statement node (any kind, root included)
  str,         // string node
  ident,       // identifier node
  sname,       // simple name
  qname,       // qualified name
  cname,       // column name
  value,       // data value node
  type,        // data type node
  select_item,
  table_expr,
  order_item,
  index_column,
  column_def,
  key,         // unique or primary key constraint: a column list
  check,       // check constraint: a condition
  foreign_key,
  object,      // object designator
  table_priv,
  system_priv,
  view_column,
  secret,      // a password: prints *** whatever it holds
};

struct Field {
  std::int32_t word;
  const char* label;  // nullptr: positional
  Shape shape;
  bool list = false;  // a list of cells whose elements have the shape
};

struct Schema {
  std::int32_t kind;
  const char* name;
  std::span<const Field> fields;
};

}  // namespace tavik::compiler::testing
