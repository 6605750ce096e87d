// Catalog definition: the reader of dictionary/catalog/system.cat and the record layout of
// every SYSTEM table derived from it. Host-side only (catgen, imagegen); the engine sees
// the generated tables, never this code.
//
// Layout rule (a stored format): columns lie in ordinal order, each at its internal length
// (numbers (p + 4) / 2 bytes, TIMESTAMP(p) (p + 18) / 2, CHARACTER(n) and BINARY(n) n + 1,
// NATIONAL ... (n) 3n + 1, the first byte 0xFF meaning NULL); the length fields of the
// varying columns follow all columns in reverse column order, each a decimal number of
// (d + 4) / 2 bytes for the d digits of the column's maximum length.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::catgen {

// A malformed definition: the message names file line and what is wrong.
class DefinitionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The classes of the seed's COLUMNS loader, taken from the start of the type text.
enum class ColumnClass { national, character, binary, timestamp, numeric };

struct Column {
  std::string name;
  std::string type;         // the seed's data type text, e.g. "CHARACTER VARYING"
  std::int32_t length = 0;  // the seed's length field: characters, bytes or precision
  bool nullable = true;
  int line = 0;
  // Derived by lay_out().
  ColumnClass column_class = ColumnClass::numeric;
  bool varying = false;
  std::int32_t offset = 0;
  std::int32_t internal_length = 0;
  std::int32_t length_field = -1;  // byte position of the length field, -1 for fixed columns
  std::int32_t length_field_size = 0;
};

enum class ConstraintKind { primary_key, unique, index };

struct Constraint {
  ConstraintKind kind = ConstraintKind::index;
  std::int32_t sysid = 0;
  std::vector<int> columns;  // positions in Table::columns
  int line = 0;
};

// One item of an index descriptor: {byte offset in the table record, length, role}.
struct IndexItem {
  std::int32_t offset;
  std::int32_t length;
  std::int32_t role;  // 0 key part, 1 the table's primary key, 2 data carried in the index record
};

struct IndexLayout {
  std::int32_t key_length = 0;
  std::int32_t record_length = 0;
  std::vector<IndexItem> items;
};

struct Table {
  std::int32_t sysid = 0;
  std::string name;  // without the schema SYSTEM
  std::vector<Column> columns;
  Constraint primary_key;
  std::vector<Constraint> indexes;  // UNIQUE and INDEX constraints in definition order
  int line = 0;
  // Derived by lay_out().
  std::int32_t key_length = 0;
  std::int32_t record_length = 0;
};

struct Catalog {
  std::vector<Table> tables;  // in ascending sysid
};

// Reads a definition text (syntax: dictionary/catalog/README.md) and lays out every table;
// throws DefinitionError naming the file and line.
Catalog read_catalog(std::string_view text, std::string_view file_name);

// The class of a type text as the COLUMNS loader takes it.
ColumnClass classify(std::string_view type);
bool is_varying(std::string_view type);
// Bytes a column of the class takes in the record (without a length field).
std::int32_t internal_length(ColumnClass c, std::int32_t n);
// Bytes of the internal decimal form of a maximum length n.
std::int32_t length_field_size(std::int32_t n);

// The layout of an index table of a table: its key is the index columns followed by the
// table's primary key; its record carries in addition the length fields of the primary
// key's varying columns (one block) and of the index's varying columns.
IndexLayout index_layout(const Table& table, const Constraint& index);

}  // namespace tavik::catgen
