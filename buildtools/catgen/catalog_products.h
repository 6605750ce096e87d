// What catgen derives from the catalog definition besides the record layouts: the boot's
// length tables, the table definition records and the structure rows of the seed. The
// generator writes them out and the check compares them; both use these functions, so the
// check sees exactly what the build gets.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "buildtools/catgen/catalog_definition.h"

namespace tavik::catgen {

inline constexpr int kSysidCount = 162;

// Entry sysid - 1 holds the value of table or index table sysid; 0 where none exists.
struct LengthTables {
  std::array<std::int32_t, kSysidCount> key_length{};
  std::array<std::int32_t, kSysidCount> record_length{};
  std::array<std::int32_t, kSysidCount> trecl{};  // base tables only
};
LengthTables length_tables(const Catalog& cat);

// The table definition record of a table (words as the row access layer reads them).
std::vector<std::int32_t> definition_record(const Table& t);

// Seed sections 4 to 7 (TABLES, TABLE_CONSTRAINTS, KEY_COLUMN_USAGE, COLUMNS): rows end
// with ';', fields are separated by ','.
struct SeedSections {
  std::string tables;
  std::string table_constraints;
  std::string key_column_usage;
  std::string columns;
};
SeedSections seed_sections(const Catalog& cat);

// Kind words of the definition record's index entries.
inline constexpr std::int32_t kEntryIndex = 3;
inline constexpr std::int32_t kEntryUnique = 5;

}  // namespace tavik::catgen
