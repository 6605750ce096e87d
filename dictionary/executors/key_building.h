// What the executors that lay out records and keys share: the type classes of columns, the
// length prefix of a varying column, the estimate of an average length and the choice of a
// compressed form, the key description handed to the storage, and the reads of a column,
// a databank and a collation that go with them, the key column rows, a column privilege
// test, and the exclusive open of a table whose keys change.
//
// Internal to the module.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "dictionary/executors/executor_frame.h"
#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/schemata.h"
#include "dictionary/typecodes/type_codes.h"

namespace tavik::dictionary::executors {

// ddgdm1's kinds of databank.
namespace databank_kind {
inline constexpr std::int32_t null_type = 1;
inline constexpr std::int32_t trans_type = 2;
inline constexpr std::int32_t log_type = 3;
}  // namespace databank_kind

inline bool is_varying(std::int32_t code) {
  return code == typecodes::character_varying || code == typecodes::national_character_varying;
}
inline bool is_national(std::int32_t code) {
  return code == typecodes::national_character || code == typecodes::national_character_varying;
}
inline bool is_large_object(std::int32_t code) {
  return code == typecodes::binary_large_object || code == typecodes::character_large_object ||
         code == typecodes::national_char_large_object;
}
// The length prefix of a varying column: its declared length's size as an internal decimal.
std::int32_t length_prefix(std::int32_t code, std::int32_t length);
// The declared length of a varying column from its storage length, which holds it and one
// byte more, three bytes a character for a national one.
std::int32_t declared_length(std::int32_t type, std::int32_t storage);
// A column length from which only half of it counts in the estimate of an average length.
inline constexpr std::int32_t estimate_full_below = 21;
// What a column's length adds to the estimate of an average length.
std::int32_t estimated(std::int32_t length);
// Records longer than 75 bytes whose estimate is at most 74 % of their length are stored
// compressed.
bool compressed(std::int32_t record_length, std::int32_t estimate);
// The kernel's longest record.
std::int32_t max_record_length();

// A key description being built: collated character columns as segments of their own, runs
// of other columns merged into one segment of bytes.
class KeyDescription {
 public:
  // A descending collated column's segment has its kind negated.
  void add(std::int32_t type, std::int32_t length, std::int32_t collation, bool descending = false);
  void add_bytes(std::int32_t length) { run_ += length; }
  bool empty() const { return !collated_; }
  // The description; empty (one zero word) when no column has a collation.
  std::vector<std::int32_t> finish();

 private:
  void segment(std::int32_t kind, std::int32_t length, std::int32_t collation);
  void close_run();
  std::vector<std::int32_t> segments_;
  std::int32_t run_ = 0;
  bool collated_ = false;
};

// The key columns named by a caller: a buffer of the names one after the other and their
// lengths.
struct ColumnNames {
  const std::uint8_t* names = nullptr;
  const std::int32_t* lengths = nullptr;
  std::int32_t count = 0;

  bool valid() const {
    if (count < 0 || (count > 0 && (names == nullptr || lengths == nullptr))) return false;
    return std::all_of(lengths, lengths + count, [](std::int32_t n) { return n > 0 && n <= name_bytes; });
  }
  // Name k.
  Name at(std::int32_t k) const {
    std::int32_t offset = 0;
    for (std::int32_t j = 0; j < k; ++j) offset += lengths[j];
    return *Name::of(names + offset, lengths[k]);
  }
};

// A column of a table by name: 0 and its facts, 1 when the table has no such column.
std::int32_t read_column(std::int32_t usr, std::int32_t table, const Name& name,
                         std::array<std::int32_t, primitives::column_facts::words>& facts);
// A databank's description, by its id (not 0) or else by its name: 0, 1 when there is none.
std::int32_t read_databank(std::int32_t usr, std::int32_t id, const Name& name,
                           std::array<std::int32_t, primitives::records::databank_description::words>& description);
// The type a domain gives a column, which the current ident may use only with the USAGE
// privilege on it: 0, no_row when there is no such domain or no privilege, or an error.
struct DomainType {
  std::array<std::int32_t, typecodes::desc::words> desc{};
  std::int32_t id = 0;
  std::int32_t collation = 0;
  bool level2 = true;
  std::vector<std::uint8_t> default_text;  // its stored form
  std::int32_t default_length = 0;         // characters
};
std::int32_t domain_type(std::int32_t usr, const std::int32_t* area, const Name& schema, const Name& name,
                         DomainType& type);
// A new column: its position, name, domain (0 none), stored type description, the two words
// of a large object's length (low, high), NULL flag, internal offset and collation (0 none).
struct NewColumn {
  std::int32_t ordinal = 0;
  Name name;
  std::int32_t domain = 0;
  std::array<std::int32_t, typecodes::desc::words> desc{};
  std::int32_t lob_length_low = 0;
  std::int32_t lob_length_high = 0;
  bool nullable = true;
  std::int32_t offset = 0;
  std::int32_t collation = 0;
};
// Its COLUMNS row and, for a default longer than a COLUMNS row holds, its source-definition
// rows: 0, `name_taken` on a duplicate, or an error.
std::int32_t insert_column_rows(std::int32_t usr, std::int32_t table, const NewColumn& column,
                                std::span<const std::uint8_t> default_text, std::int32_t default_length,
                                std::int32_t name_taken);
// A collation in use is loaded in the collation pool.
std::int32_t load_collation(std::int32_t usr, std::int32_t collation);
// A column's collation that is not built in: recorded as used by the table, and loaded.
std::int32_t record_collation_use(std::int32_t usr, std::int32_t table, const Name& column, std::int32_t collation);
// The LOB directory of the work area's table databank, made when it has none yet: its id
// recorded in the databank's row and in the work area, the directory created in storage
// and entered into the transaction.
std::int32_t ensure_lob_directory(std::int32_t usr, std::int32_t* area);
// An index as the storage knows it.
struct IndexShape {
  std::int32_t table;
  std::int32_t index;
  std::int32_t databank;
  std::int32_t key_length;
  std::int32_t record_length;
};
// The index created empty, in the compressed form when `packed`, as a storage operation of
// the transaction, with its key description: the hand-off's status.
std::int32_t create_empty_index(std::int32_t usr, const IndexShape& index, bool packed, std::vector<std::int32_t>& key);
// One KEY_COLUMN_USAGE row of a key or index: the primitive's status.
std::int32_t insert_key_column(std::int32_t usr, std::int32_t table, std::int32_t kind, std::int32_t constraint,
                               std::int32_t position, std::int32_t collation, const Name& column,
                               bool descending = false);
// An ident's column privilege on a column (primitives::held), or an error.
std::int32_t column_privilege(std::int32_t usr, const Name& ident, std::int32_t table, const Name& column,
                              std::int32_t privilege);
// The primary-key column list of a table being defined or altered: a pool record named by
// the work area, and also as the executors' first area, which the end of the dictionary work
// frees, so that a statement that fails half way leaves no record behind. A header, then
// one entry per key column.
namespace key_list {
inline constexpr std::int32_t entries = 0;
inline constexpr std::int32_t collated = 1;
inline constexpr std::int32_t first_entry = 2;
inline constexpr std::int32_t type = 0;
inline constexpr std::int32_t length = 1;
inline constexpr std::int32_t collation = 2;
inline constexpr std::int32_t entry_words = 3;
constexpr std::int32_t bytes(std::int32_t key_columns) { return (key_columns * entry_words + first_entry) * 4; }
}  // namespace key_list
void free_key_list(std::int32_t* area);
void add_key_list_entry(std::int32_t* list, std::int32_t type, std::int32_t length, std::int32_t collation);
// Opens a base table exclusively for the rest of the transaction under `identity`: its
// access block into *tda; 1 when the transaction holds that identity already.
std::int32_t open_for_transaction(std::int32_t usr,
                                  const std::array<std::int32_t, primitives::records::base_table::words>& table,
                                  std::int32_t identity, std::int32_t* tda);
// Opens a base table, found by its id among the tables of `schema` (else of every schema),
// exclusively for the rest of the transaction under its id: 0 also when there is no base
// table of that id, or an error.
std::int32_t open_exclusively(std::int32_t usr, std::int32_t table, const Name& schema);

// The kind of a UNIQUE constraint in TABLE_CONSTRAINTS and KEY_COLUMN_USAGE.
inline constexpr std::int32_t unique_kind = 5;

// The figures of an index key being laid out: the key columns, to which the table's
// primary key is appended.
struct IndexKey {
  KeyDescription description;
  std::int32_t columns = 0;
  std::int32_t length = 0;    // the key columns' storage lengths
  std::int32_t prefixes = 0;  // the length prefixes of the varying columns in the key
  std::int32_t estimate = 0;
};

// (create_table.cpp) The TABLE_CONSTRAINTS row of index constraint `id` of `kind` on the
// work area's table, its key completed with the table's primary key, and its index created
// empty in storage. `too_long` when the index record is longer than the kernel's longest.
std::int32_t create_key_index(std::int32_t usr, const std::int32_t* area, std::int32_t kind, std::int32_t id,
                              IndexKey& key, std::int32_t too_long);

// An index build (at CREATE) or rebuild (when the table's key changed) as a storage
// operation of the transaction takes it: the index's extraction entries {offset, length,
// code}, where the code of a key column is its order (0 ascending, -1 descending) or its
// collation, and the key description, which the request carries only when a column is
// collated.
namespace index_build {
// Index kinds: the duplicate-key check of a build passes over the rows with a NULL key
// column for a UNIQUE constraint, never for a unique index.
inline constexpr std::int32_t plain = 3;
inline constexpr std::int32_t unique_constraint = 5;
inline constexpr std::int32_t unique = 6;
// Record attributes.
inline constexpr std::int32_t plain_record = 2;
inline constexpr std::int32_t compressed_record = 12;
// Entry codes beside a direction or a collation: the table's key, a length prefix.
inline constexpr std::int32_t table_key = 1;
inline constexpr std::int32_t varying_part = 2;
// The row layer's answer to equal keys of a unique index.
inline constexpr std::int32_t unique_violation = -10110;
}  // namespace index_build
struct IndexBuildRequest {
  std::int32_t databank = 0;
  std::int32_t index = 0;
  std::int32_t kind = index_build::plain;
  std::int32_t key_length = 0;
  std::int32_t record_length = 0;
  bool packed = false;
  std::span<const std::array<std::int32_t, 3>> entries;
  bool described = false;
  std::span<const std::int32_t> key;
};
// (create_index.cpp) The request's words for storage operation 11 (build), or 23 (rebuild).
std::vector<std::int32_t> index_build_words(const IndexBuildRequest& rq, bool rebuild);

}  // namespace tavik::dictionary::executors
