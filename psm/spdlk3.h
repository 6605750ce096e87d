// Dictionary lookups of the stored-routine compiler: schema-level names of a routine
// (procedures, functions, domains, collations, tables, columns, sequences) resolved in the
// catalog, and the language's built-in functions. The catalog is reached only through the
// front end's table of reader functions.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "exec/records/request_layout.h"
#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

inline constexpr std::int32_t status_dictionary_read = -12753;  // "Failed to read data dictionary"
inline constexpr std::int32_t first_stored_routine = 256;       // ids below are built-in codes
inline constexpr std::int32_t key_bytes = 256;                  // name, then schema
inline constexpr std::int32_t name_bytes = 128;

// The search key of a symbol: its name and schema; for a column its name in the column key
// and its table's id.
TAVIK_API void spgob3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t symbol,
                        std::uint8_t* key, std::uint8_t* column_key, std::int32_t* table_id);
// Resolves the symbol in the catalog: status 0 found, 1 not found (+5 := -1), -12753 a
// reader failed.
TAVIK_API void spddl3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* symbol,
                        const std::uint8_t* key, std::int32_t table_id, std::int32_t arguments);
// Whether the table of `table_id` has a column named like symbol s, asked of the catalog
// as spddl3_c asks it for a column symbol, without a search key: 0 found (s's +5 := the
// table's id), 1 not found (s unchanged), -12753 a reader failed.
std::int32_t find_column(MemPool* pool, std::int32_t ccb, std::int32_t s, std::int32_t table_id);

// The catalog's answers to find_column and to spddl3_c's table lookups, kept while an
// object of this class lives on the thread: the statements of a routine name the same tables
// and columns, each statement resolves its tables again, and each name reference is tried
// against every table of its statement. The compile entry holds one for its compile (a
// compile inside it, its own); without one every lookup asks the catalog. Failed reads are
// not kept, and neither is a table not found, which the compile may yet create.
class CatalogAnswers {
 public:
  CatalogAnswers();
  ~CatalogAnswers();
  CatalogAnswers(const CatalogAnswers&) = delete;
  CatalogAnswers& operator=(const CatalogAnswers&) = delete;

  // The innermost kept answers of the thread; null when there are none.
  static CatalogAnswers* current();
  // The answer kept for the column `name` of the table (0 found, 1 not found); -1 when none.
  std::int32_t find_column(std::int32_t table_id, std::span<const std::uint8_t> name) const;
  // Keeps the answer while there is room; a full set keeps what it has.
  void keep_column(std::int32_t table_id, std::span<const std::uint8_t> name, std::int32_t answer);
  // The id and kind of the table found under the search key (name, then schema) along the
  // session's SQL path `path` (a routine declared with a schema moves the path during its
  // compile); false when none is kept.
  bool find_table(std::span<const std::uint8_t, key_bytes> key, std::span<const std::uint8_t> path,
                  std::int32_t* id, std::int32_t* kind) const;
  void keep_table(std::span<const std::uint8_t, key_bytes> key, std::span<const std::uint8_t> path,
                  std::int32_t id, std::int32_t kind);

 private:
  struct Column {
    std::int32_t table_id;
    std::int32_t answer;
    std::int32_t length;
    std::array<std::uint8_t, name_bytes> name;
  };
  struct Table {
    std::int32_t id;
    std::int32_t kind;
    std::int32_t path_length;
    std::array<std::uint8_t, key_bytes> key;
    std::array<std::uint8_t, exec::lvl::path_bytes> path;
  };
  static constexpr std::size_t column_slots = 32;
  static constexpr std::size_t table_slots = 8;
  // Only the first answers, as many as counted, are ever read: the others are left unwritten.
  std::array<Column, column_slots> columns_;
  std::array<Table, table_slots> tables_;
  std::size_t column_count_ = 0;
  std::size_t table_count_ = 0;
  CatalogAnswers* outer_ = nullptr;
};

TAVIK_API void spbdo3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t symbol,
                        std::int32_t arguments);

// The table that reference A denotes (a correlation or transition name stands for its
// table), with its id, resolved when not yet known; nothing unless B is 0 or has A's name.
TAVIK_API void spgta3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t a, std::int32_t b,
                        std::int32_t* table, std::int32_t* table_id);
// A column of the trigger's table (the symbol referenced from CCB +28) as a variable of the
// routine, and its use recorded on the routine symbol; *reference a new reference to it.
TAVIK_API void spgca3_c(std::int32_t* status, std::int32_t* reference, MemPool* pool, std::int32_t ccb,
                        const std::uint8_t* name, std::int32_t name_length, std::int32_t* flag,
                        std::int32_t position);

// A built-in function by name and argument count (description word 4 on entry), else the
// routine from the catalog: description word 0 the code or the id, 0 when not found. The
// status record's first word on entry is the catalog mode, its second the session.
TAVIK_API void splpr3_c(std::int32_t* status, std::int32_t symbol_type, std::uint8_t* schema,
                        std::int32_t schema_length, std::uint8_t* name, std::int32_t name_length,
                        std::int32_t* description);
// The expression node kind of a built-in function; 0 for none.
TAVIK_API std::int32_t spmap3_c(std::int32_t code);

}  // namespace tavik::psm
