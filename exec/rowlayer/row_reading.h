// Row reading of the row access layer: the get operations of the executor (next and
// previous row in key order, through an index, the unique lookup through an index, the
// index-only read, the re-read of the current row, the storage-order read) and the
// repositioning of a cursor after its own transaction changed rows.
//
// Every read runs on the statement's table descriptor area (TDA, exec/records/
// row_access_layout.h) and reports in its status word: 0 a row, 100 no more rows, negative
// an engine error. A table under transaction control (TDA word 6 positive) is read as the
// committed B-tree merged with the transaction's own changes from the kernel's transaction
// cache; the scan that was not delivered keeps its waiting row in the touched-table entry's
// second access area, and the entry's merge state (40..44) says which scan waits. The
// continuation code left in TDA word 1 tells the next call which scans still run.
//
// `session` is the row-layer record (the session from its TRV_COND word on); `entry` is
// the SQL-pool index of the table's touched-table entry.
#pragma once

#include <cstdint>
#include <span>

#include "exec/records/row_access_layout.h"
#include "runtime/platform/api.h"

namespace tavik::exec::rowlayer {

// One item of an index descriptor: where a column of the base record goes in the index
// record. Without member initializers: the room for a descriptor's items (max_index_items of
// them) is taken for each row read or changed through an index, and clearing it cost more
// than the rest of an index step; only the items index_items writes are read.
struct IndexItem {
  std::int32_t offset;  // in the base record
  std::int32_t length;  // bytes
  std::int32_t kind;    // 0, -1, -2 leading columns (-1 stored inverted), 1 base key, 2 rest
};

// The items of the index descriptor of ICB `icb` (up to the -1 that ends them), at most
// `items.size()`; answers the number read.
std::int32_t index_items(std::int32_t icb, std::span<IndexItem> items);
// Most items an index descriptor holds.
inline constexpr std::int32_t max_index_items = 256;
// The bytes an item takes in the index record.
constexpr std::int32_t item_width(const IndexItem& item) {
  return item.kind == xd::seven_byte_kind || item.kind == -xd::seven_byte_kind ? 7 : item.length;
}
// Builds the index record of the base row `row` into `out`, item after item, the bytes of
// items of kind -1 inverted; answers its length. `count` items, or all with -1.
std::int32_t build_index_record(std::span<const IndexItem> items, const std::uint8_t* row, std::uint8_t* out);

// Continuation codes left in TDA word 1 after a forward read; the backward code is one
// more. The executor hands them back as the next call's get function.
namespace next_code {
inline constexpr std::int32_t cache_own_active = 3;         // a cache row the transaction changed, committed scan runs
inline constexpr std::int32_t cache_own_ended = 5;
inline constexpr std::int32_t cache_committed_active = 7;   // a cache row without change order number
inline constexpr std::int32_t cache_committed_ended = 9;
inline constexpr std::int32_t committed_cache_active = 11;  // a committed row, cache scan runs
inline constexpr std::int32_t committed_cache_ended = 13;
}  // namespace next_code

// The row buffer of a TDA-shaped area.
inline std::uint8_t* row_of(std::int32_t* area) { return reinterpret_cast<std::uint8_t*>(area + tda::key_area); }

}  // namespace tavik::exec::rowlayer

// --- Key-order reads and the merged scan -------------------------------------------------------
TAVIK_API void dugnr1_c(std::int32_t* tda, std::int32_t* session, std::int32_t entry);
TAVIK_API void dugpr1_c(std::int32_t* tda, std::int32_t* session, std::int32_t entry);
TAVIK_API void dugrt0_c(std::int32_t* tda, std::int32_t* session, std::int32_t entry);

// --- Reads through an index ----------------------------------------------------------------------
TAVIK_API void dugnx1_c(std::int32_t* tda, std::int32_t* index_tda, std::int32_t* session, std::int32_t entry);
TAVIK_API void dugpx1_c(std::int32_t* tda, std::int32_t* index_tda, std::int32_t* session, std::int32_t entry);
// With `key_length` n > 0 only index entries whose first n key bytes equal `key` come.
TAVIK_API void dugrx0_c(std::int32_t* tda, std::int32_t* index_tda, std::int32_t* session, std::int32_t entry,
                        const std::uint8_t* key, std::int32_t key_length);
TAVIK_API void dugux1_c(std::int32_t* tda, std::int32_t* index_tda, std::int32_t* session, std::int32_t entry);
TAVIK_API void dugxl0_c(std::int32_t* tda, std::int32_t* index_tda, std::int32_t* session, std::int32_t entry);

// --- The current row, repositioning, storage order -----------------------------------------------
TAVIK_API void dugur1(std::int32_t* tda, std::int32_t* session);
TAVIK_API void durefresh1_c(std::int32_t* tda, std::int32_t* session);
TAVIK_API void dufms1(std::int32_t* tda);

namespace tavik::exec::rowlayer {
// Reads the row under the key in `a` as the transaction has it now (dugur1): the read takes
// its cursor order limit from the session, and every change of the transaction, the running
// statement's too, is to be seen. Status 100: the transaction has no such row.
void read_own_changes(std::int32_t* a, std::int32_t* session);
}  // namespace tavik::exec::rowlayer

// --- One index column of a record against a key ----------------------------------------------------
// *result: -1, 0 or 1, or a re-based kernel error. `item` is the descriptor item (three
// words), `work` a buffer of at least the item's length.
TAVIK_API void ducmp0_c(std::int32_t* result, const std::uint8_t* key, const std::uint8_t* record, std::uint8_t* work,
                        const std::int32_t* item, std::int32_t key_offset, std::int32_t icb);
