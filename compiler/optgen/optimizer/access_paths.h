// Access path records: one per way of reading a table (its primary key, an internal
// primary key, or one of its indexes), read from the dictionary once per table and
// compile, and kept in the compile context's access path array while the optimizer runs.
//
// A record is access_path_words words. After the table id it holds the dictionary's index
// list entry whole (kind, index id, key columns, directions, column numbers, offsets and
// collations), then the key-column set, the statistics the costs use and the index-only
// flag. The records of one table are consecutive.
#pragma once

#include <cstdint>

#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/optgen/optimizer/work_area.h"
#include "runtime/platform/api.h"

// The record number of the k-th path of the SCO's table, -1 when the table has fewer; the
// first call for a table reads its indexes.
TAVIK_API std::int32_t qogidx(tavik::compiler::CompileContext* context, std::int32_t sco, std::int32_t k);
// The position of a record among its table's records (0 the first).
TAVIK_API std::int32_t qogixp(tavik::compiler::CompileContext* context, std::int32_t record);
// The record with that index id; internal error -19267 when there is none.
TAVIK_API std::int32_t qofixn(tavik::compiler::CompileContext* context, std::int32_t index_id);
// The position 0..9 of the column among the path's leading key columns, -1 when absent.
TAVIK_API std::int32_t qogfld(tavik::compiler::CompileContext* context, std::int32_t record, std::int32_t column);

namespace tavik::compiler::optimizer {

// Words of an access path record.
namespace access_path {
namespace entry = tavik::compiler::index_list_entry;
inline constexpr std::int32_t table_id = 0;
inline constexpr std::int32_t index_entry = 1;  // the index list entry, entry::words words
inline constexpr std::int32_t kind = index_entry + entry::index_type;
inline constexpr std::int32_t index_id = index_entry + entry::index_id;
inline constexpr std::int32_t key_count = index_entry + entry::column_count;
inline constexpr std::int32_t description_word = index_entry + entry::column_count + 1;
inline constexpr std::int32_t index_only_allowed = index_entry + entry::clean;
inline constexpr std::int32_t descending = index_entry + entry::descending;
inline constexpr std::int32_t column = index_entry + entry::colno;
inline constexpr std::int32_t key_word = index_entry + entry::col_offset;
inline constexpr std::int32_t collation = index_entry + entry::order;
inline constexpr std::int32_t key_set = index_entry + entry::words;  // a ScoSet, packed in words
inline constexpr std::int32_t key_set_words = (sco_set_bytes + 1 + 3) / 4;
inline constexpr std::int32_t entry_count = key_set + key_set_words;
inline constexpr std::int32_t entry_count_extra = entry_count + 1;
inline constexpr std::int32_t entry_length = entry_count + 2;
inline constexpr std::int32_t entry_length_extra = entry_count + 3;
inline constexpr std::int32_t w60 = entry_count + 4;
inline constexpr std::int32_t x_length = entry_count + 5;
inline constexpr std::int32_t statistics_a = entry_count + 6;
inline constexpr std::int32_t statistics_b = entry_count + 7;
inline constexpr std::int32_t index_only = entry_count + 8;
static_assert(index_only < access_path_words);
inline constexpr std::int32_t tested_key_columns = 10;
}  // namespace access_path

// Path kinds.
namespace path_kind {
inline constexpr std::int32_t primary = 1;
inline constexpr std::int32_t secondary = 2;
inline constexpr std::int32_t foreign = 3;
inline constexpr std::int32_t unique = 4;
inline constexpr std::int32_t alternate = 5;
inline constexpr std::int32_t internal_primary = 6;
}  // namespace path_kind

inline constexpr std::int32_t err_no_such_index = -19267;
inline constexpr std::int32_t index_batch = 10;

// The words of a record.
inline std::int32_t* access_path_record(CompileContext& c, std::int32_t record) {
  return c.access_paths + static_cast<std::ptrdiff_t>(record) * access_path_words;
}
inline std::uint8_t* access_path_key_set(CompileContext& c, std::int32_t record) {
  return reinterpret_cast<std::uint8_t*>(access_path_record(c, record) + access_path::key_set);
}

}  // namespace tavik::compiler::optimizer
