// Test support: catalog rows written straight into the catalog tables of a booted SYSDB, in
// the record layouts of the catalog definition, for the reader images and the descriptor
// caches built over them.
//
// `Record` is one row of a catalog table with every column NULL until set; `insert` writes
// rows through the kernel into SYSDB, which the engine's start has opened, with their
// entries in the tables' index tables as the row layer writes them. The row makers
// fill the columns the readers look at. `structure_rows` are a catalog table's rows in the
// bootstrap tables as the seed writes them, from which the table definition lookup builds
// its definition; `insert_catalog_structure` writes those of the catalog tables the reader
// images name (the six bootstrap tables boot with the start), or of the tables it is given
// (such as `compiler_reader_tables`, which only the compilers' readers name).
// `CatalogStructureTest` is the fixture of a started SYSDB with those rows written. Needs the
// modules dictionary_catalog (the generated layouts) and the kernel, and for the fixture
// dictionary_boot, dictionary_images and exec_rowlayer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/boot/generator_start_test_support.h"
#include "dictionary/images/internal_images.h"
#include "exec/da2/row_access_layer.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/statement_area_layout.h"
#include "exec/rowlayer/install.h"
#include "exec/rowlayer/row_reading.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "runtime/platform/identity.h"
#include "services/engine/engine_support.h"
#include "system_catalog.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::testing::catalog_rows {

inline constexpr std::int32_t sysdb = 1;
inline constexpr std::uint8_t null_byte = 0xFF;

// The catalog tables the reader images name.
inline constexpr std::int32_t objects = 11, databanks = 15, tables = 16, views = 17, table_constraints = 18;
inline constexpr std::int32_t key_column_usage = 20, check_constraints = 21, columns = 22, domains = 23;
inline constexpr std::int32_t domain_constraints = 24, table_privileges = 25, usage_privileges = 27;
inline constexpr std::int32_t triggers = 33, source_definition = 41, ast_codes = 42, ast_sources = 43;
inline constexpr std::array<std::int32_t, 16> catalog_tables = {objects,
                                                                databanks,
                                                                tables,
                                                                views,
                                                                table_constraints,
                                                                key_column_usage,
                                                                check_constraints,
                                                                columns,
                                                                domains,
                                                                domain_constraints,
                                                                table_privileges,
                                                                usage_privileges,
                                                                triggers,
                                                                source_definition,
                                                                ast_codes,
                                                                ast_sources};

// The catalog tables that only the compilers' readers name.
inline constexpr std::int32_t synonyms = 12, column_privileges = 26, routines = 29, parameters = 31;
inline constexpr std::int32_t sequences = 32, column_object_use = 40;
inline constexpr std::array<std::int32_t, 6> compiler_reader_tables = {synonyms,   column_privileges, routines,
                                                                       parameters, sequences,         column_object_use};

// The status record of a reader or a lookup: 0 and the session of the calling thread's
// record.
inline std::array<std::int32_t, 2> session_status() {
  namespace en = services::engine;
  return {0, en::pw(en::system_record(), exec::sys::thr) + exec::thr::usr_start};
}

// One catalog row in its table's record layout; every column starts NULL.
class Record {
 public:
  explicit Record(std::int32_t table) : layout_(*cat::find_table(table)) {
    bytes_.assign(static_cast<std::size_t>(layout_.record_length), null_byte);
    for (const cat::ColumnLayout& c : cat::columns_of(layout_)) {
      if (c.length_field >= 0) put_number(c.length_field, digits(c.length), 0);
    }
  }
  Record& number(std::string_view name, std::int32_t value) {
    const cat::ColumnLayout& c = column(name);
    put_number(c.offset, c.length, value);
    return *this;
  }
  // A CHAR (blank padded) or CHARACTER VARYING value.
  Record& text(std::string_view name, std::string_view value) {
    return value_bytes(name, std::vector<std::uint8_t>(value.begin(), value.end()), 1);
  }
  // A NATIONAL CHARACTER VARYING value of `characters` characters (3 bytes each): the
  // bytes of `fill` repeated.
  Record& national(std::string_view name, std::int32_t characters, std::uint8_t fill) {
    return value_bytes(name, std::vector<std::uint8_t>(static_cast<std::size_t>(3 * characters), fill), 3);
  }
  // A NATIONAL CHARACTER VARYING value given as its bytes, 3 a character.
  Record& national_text(std::string_view name, const std::vector<std::uint8_t>& bytes) {
    return value_bytes(name, bytes, 3);
  }
  Record& binary(std::string_view name, std::vector<std::uint8_t> value) {
    return value_bytes(name, value, 1);
  }
  // Sets a varying value's length, the bytes behind it left as they are: a value stored with
  // other bytes behind its length than a writer's padding.
  Record& length(std::string_view name, std::int32_t n) {
    const cat::ColumnLayout& c = column(name);
    EXPECT_GE(c.length_field, 0) << name;
    if (c.length_field >= 0) put_number(c.length_field, digits(c.length), n);
    return *this;
  }
  std::int32_t table() const { return layout_.sysid; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  static std::int32_t digits(std::int32_t v) { return static_cast<std::int32_t>(std::to_string(v).size()); }
  const cat::ColumnLayout& column(std::string_view name) const {
    for (const cat::ColumnLayout& c : cat::columns_of(layout_)) {
      if (c.name == name) return c;
    }
    ADD_FAILURE() << "no column " << name;
    return cat::columns_of(layout_).front();
  }
  void put_number(std::int32_t at, std::int32_t precision, std::int32_t value) {
    const std::int32_t desc[3] = {0, precision, 0};
    std::int32_t status = 0;
    mdrcxi_c(&status, bytes_.data() + at, desc, value);
    EXPECT_EQ(status, 0);
  }
  Record& value_bytes(std::string_view name, const std::vector<std::uint8_t>& value, std::int32_t unit) {
    const cat::ColumnLayout& c = column(name);
    std::uint8_t* at = bytes_.data() + c.offset;
    EXPECT_LE(value.size() + 1, static_cast<std::size_t>(c.internal_length)) << name;
    at[0] = exec::indicator_present;
    std::fill_n(at + 1, c.internal_length - 1, c.length_field >= 0 ? 0 : ' ');
    std::copy(value.begin(), value.end(), at + 1);
    if (c.length_field >= 0) {
      put_number(c.length_field, digits(c.length), static_cast<std::int32_t>(value.size()) / unit);
    }
    return *this;
  }
  const cat::TableLayout& layout_;
  std::vector<std::uint8_t> bytes_;
};

// Writes one record through the kernel into a base table or an index table.
inline constexpr std::int32_t base_table_type = 1;
inline constexpr std::int32_t index_table_type = 2;
inline void insert_record(std::int32_t table, std::int32_t type, std::int32_t key_length,
                          std::int32_t record_length, std::span<const std::uint8_t> bytes) {
  namespace ob = kernel::open_block;
  constexpr std::int32_t update_access = 3;
  std::array<std::int32_t, ob::words> o{};
  o[ob::mode] = update_access;
  o[ob::databank_id] = sysdb;
  o[ob::type] = type;
  o[ob::table_id] = table;
  o[ob::key_length] = key_length;
  o[ob::record_length] = record_length;
  dkopt1(o.data());
  ASSERT_EQ(o[ob::mode], 0) << table;
  namespace cb = kernel::change_block;
  std::vector<std::int32_t> c(static_cast<std::size_t>(cb::record + (record_length + 3) / 4), 0);
  c[cb::entry] = o[ob::entry];
  c[cb::check] = table;
  c[cb::record_length] = record_length;
  std::memcpy(&c[cb::record], bytes.data(), std::min(bytes.size(), static_cast<std::size_t>(record_length)));
  dkins1(c.data());
  EXPECT_EQ(c[cb::mode], 0) << table;
  std::array<std::int32_t, kernel::close_block::words> x{};
  x[kernel::close_block::databank_id] = sysdb;
  x[kernel::close_block::entry] = o[ob::entry];
  x[kernel::close_block::check] = table;
  dkclt1(x.data());
  ASSERT_EQ(x[kernel::close_block::mode], 0);
}

// Writes a row's entries into its table's index tables, built from the table's definition
// record, as the row layer keeps them: the readers that scan an index table find the row.
inline void insert_index_entries(const Record& r) {
  namespace td = exec::tdef;
  const auto def = cat::definition_of(*cat::find_table(r.table()));
  for (std::size_t e = td::first_entry; def[e] != td::end;
       e += static_cast<std::size_t>(td::index_xd + def[e + td::index_xd])) {
    std::vector<exec::rowlayer::IndexItem> items;
    for (std::size_t i = e + td::index_xd + 1; def[i] != td::end; i += 3) {
      items.push_back({def[i], def[i + 1], def[i + 2]});
    }
    std::vector<std::uint8_t> record(static_cast<std::size_t>(def[e + td::index_reclen]));
    exec::rowlayer::build_index_record(items, r.bytes().data(), record.data());
    ASSERT_NO_FATAL_FAILURE(insert_record(def[e + td::index_tname], index_table_type,
                                          def[e + td::index_keylen], def[e + td::index_reclen], record));
  }
}

// Writes the rows through the kernel, each into its table and its table's index tables.
inline void insert(const std::vector<Record>& rows) {
  for (const Record& r : rows) {
    const cat::TableLayout& layout = *cat::find_table(r.table());
    ASSERT_NO_FATAL_FAILURE(
        insert_record(r.table(), base_table_type, layout.key_length, layout.record_length, r.bytes()));
    ASSERT_NO_FATAL_FAILURE(insert_index_entries(r));
  }
}

// --- Row makers ----------------------------------------------------------------------------

// An OBJECTS row, of schema S1 unless another is named.
inline Record object(std::int32_t id, std::string_view type, std::string_view name,
                     std::string_view schema = "S1") {
  Record r(objects);
  r.number("OBJECT_SYSID", id)
      .text("OBJECT_TYPE", type)
      .text("OBJECT_SCHEMA", schema)
      .text("OBJECT_NAME", name);
  return r;
}
// The SCHEMA object of a schema: its OBJECT_SCHEMA is the schema's owner.
inline Record schema_object(std::int32_t id, std::string_view name, std::string_view owner) {
  return object(id, "SCHEMA", name, owner);
}
// A TABLES row of a base table of 21 bytes (the view's TABLES row looks the same).
inline Record table_row(std::int32_t id, std::int32_t columns_count) {
  Record r(tables);
  r.number("TABLE_SYSID", id).text("TABLE_TYPE", "BASE TABLE").number("TABLE_NOCOLS", columns_count);
  r.number("TABLE_RECLEN", 21).text("IS_LEVEL2_APPROVED", "NO");
  return r;
}
// An INTEGER column.
inline Record column(std::int32_t table, std::string_view name, std::int32_t position, std::int32_t offset,
                     std::int32_t length) {
  Record r(columns);
  r.number("TABLE_SYSID", table).text("COLUMN_NAME", name).number("ORDINAL_POSITION", position);
  r.text("DATA_TYPE", "INTEGER").number("NUMERIC_PRECISION", 10).number("NUMERIC_SCALE", 0);
  r.text("IS_NULLABLE", "YES").text("IS_UPDATABLE", "YES");
  r.number("INTERNAL_OFFSET", offset).number("INTERNAL_LENGTH", length);
  return r;
}
inline Record key_column(std::int32_t table, std::int32_t constraint, std::int32_t position,
                         std::string_view name, std::string_view type, std::string_view unique = "NO") {
  Record r(key_column_usage);
  r.number("TABLE_SYSID", table).number("CONSTRAINT_SYSID", constraint).number("ORDINAL_POSITION", position);
  r.text("COLUMN_NAME", name).text("KEY_TYPE", type).text("IS_UNIQUE", unique).text("IS_ASCENDING", "YES");
  return r;
}
// A constraint on databank 5.
inline Record constraint(std::int32_t table, std::string_view type, std::int32_t id, std::int32_t keycols = 0,
                         std::int32_t keylen = 0) {
  Record r(table_constraints);
  r.number("TABLE_SYSID", table).text("CONSTRAINT_TYPE", type).number("CONSTRAINT_SYSID", id);
  r.number("CONSTRAINT_KEYCOLS", keycols).number("CONSTRAINT_KEYLEN", keylen);
  r.number("CONSTRAINT_RECCOLS", keycols).number("CONSTRAINT_RECLEN", keylen);
  r.number("DATABANK_SYSID", 5).text("IS_CONSISTENT", "Y");
  return r;
}
// Piece `piece` of a long text of `total` characters: `characters` characters of `fill`.
inline Record source(std::int32_t object, std::string_view column_name, std::string_view type,
                     std::int32_t piece, std::int32_t total, std::int32_t characters, std::uint8_t fill) {
  Record r(source_definition);
  r.number("SOURCE_SYSID", object).text("COLUMN_NAME", column_name).text("SOURCE_TYPE", type);
  r.number("SEQUENCE_NO", piece)
      .number("SOURCE_LENGTH", total)
      .national("SOURCE_DEFINITION", characters, fill);
  return r;
}

// A stored syntax tree (a view's, or a check's) as its AST_CODES rows: pieces of 2,400
// bytes under the object's id, the tree version the compiler reads and this platform's
// structure code.
inline std::vector<Record> stored_tree(std::int32_t object, std::int32_t version,
                                       const std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t piece_bytes = 2400;
  std::int32_t platform = 0;
  const std::int32_t code = mdrcsl(&platform);
  std::vector<Record> rows;
  for (std::size_t at = 0, piece = 1; at < bytes.size(); at += piece_bytes, ++piece) {
    Record& r = rows.emplace_back(ast_codes);
    r.number("AST_SYSID", object).number("AST_VERSION", version).number("STRUCT_VERSION", code);
    r.number("SEQUENCE_NO", static_cast<std::int32_t>(piece));
    r.number("AST_LENGTH", static_cast<std::int32_t>(bytes.size()));
    std::vector<std::uint8_t> part(piece_bytes, 0);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), std::min(piece_bytes, bytes.size() - at),
                part.begin());
    r.binary("AST_CODE", part);
  }
  return rows;
}

// --- Structure rows of the catalog's own tables ------------------------------------------------

// The rows of a seed section whose first field is `table`, split at the commas.
inline std::vector<std::vector<std::string>> seed_rows(std::string_view section, std::int32_t table) {
  const std::string prefix = std::to_string(table) + ",";
  std::vector<std::vector<std::string>> rows;
  for (std::size_t at = 0; at < section.size();) {
    const std::size_t end = section.find(';', at);
    const std::string_view row = section.substr(at, end - at);
    at = end + 1;
    if (!row.starts_with(prefix)) continue;
    std::vector<std::string>& fields = rows.emplace_back();
    std::stringstream in{std::string(row)};
    for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
  }
  return rows;
}

// Catalog table `sysid`'s TABLES row, the TABLE_CONSTRAINTS rows of its key and index
// tables, their KEY_COLUMN_USAGE rows and its COLUMNS rows with the generated offsets.
inline std::vector<Record> structure_rows(std::int32_t sysid) {
  const cat::TableLayout& t = *cat::find_table(sysid);
  std::vector<Record> rows;
  Record& table = rows.emplace_back(tables);
  table.number("TABLE_SYSID", sysid).text("TABLE_TYPE", "BASE TABLE").number("TABLE_NOCOLS", t.column_count);
  table.number("TABLE_RECLEN", t.record_length).number("DATABANK_SYSID", sysdb);
  for (const std::vector<std::string>& f : seed_rows(cat::kSeedTableConstraints, sysid)) {
    Record& r = rows.emplace_back(table_constraints);
    r.number("TABLE_SYSID", sysid).number("CONSTRAINT_SYSID", std::stoi(f[1])).text("CONSTRAINT_TYPE", f[2]);
    r.number("CONSTRAINT_KEYCOLS", std::stoi(f[3])).number("CONSTRAINT_KEYLEN", std::stoi(f[4]));
    r.number("CONSTRAINT_RECCOLS", std::stoi(f[5])).number("CONSTRAINT_RECLEN", std::stoi(f[6]));
    r.number("DATABANK_SYSID", sysdb).text("IS_CONSISTENT", "YES");
  }
  std::int32_t position = 0;
  std::string constraint;
  for (const std::vector<std::string>& f : seed_rows(cat::kSeedKeyColumnUsage, sysid)) {
    position = f[2] == constraint ? position + 1 : 1;
    constraint = f[2];
    Record& r = rows.emplace_back(key_column_usage);
    r.number("TABLE_SYSID", sysid).number("CONSTRAINT_SYSID", std::stoi(f[2])).number("ORDINAL_POSITION", position);
    r.text("COLUMN_NAME", f[3]).text("KEY_TYPE", f[1]).text("IS_UNIQUE", f[4]).text("IS_ASCENDING", f[5]);
  }
  std::int32_t ordinal = 0;
  for (const cat::ColumnLayout& c : cat::columns_of(t)) {
    Record& r = rows.emplace_back(columns);
    r.number("TABLE_SYSID", sysid).text("COLUMN_NAME", c.name).number("ORDINAL_POSITION", ++ordinal);
    r.text("DATA_TYPE", c.type).number("CHAR_MAX_LENGTH", c.length).text("IS_NULLABLE", "YES");
    r.number("INTERNAL_OFFSET", c.offset).number("INTERNAL_LENGTH", c.internal_length);
    if (c.length_field >= 0) r.number("INTERNAL_VC_OFFSET", c.length_field);
  }
  return rows;
}

// The structure rows of catalog tables `tables`, by default those the reader images name;
// SYSDB must be open.
inline void insert_catalog_structure(std::span<const std::int32_t> tables = catalog_tables) {
  for (const std::int32_t t : tables) insert(structure_rows(t));
}

// A system databank made by the boot, after the generator's start, with the images
// registered, the row layer installed, the thread's statements open and the catalog tables
// the reader images name (beyond the six bootstrap ones) described by their structure rows.
class CatalogStructureTest : public GeneratorStartTest {
 protected:
  void SetUp() override {
    GeneratorStartTest::SetUp();
    if (HasFatalFailure()) return;
    images::register_internal_images();
    exec::rowlayer::install_row_layer();
    ASSERT_EQ(open_thread_statements(), 0);
    ASSERT_NO_FATAL_FAILURE(insert_catalog_structure());
  }
  void TearDown() override {
    exec::remove_row_access_layer();
    GeneratorStartTest::TearDown();
  }
};

}  // namespace tavik::testing::catalog_rows
