// Index build and table rewrite: the write-set operations that build a whole B-tree at
// once (create and rebuild an index, rewrite a table for an added, dropped or changed
// column), the services around them that store, attach and raise a table's key
// description, and the appends that feed a leaf chain directly (the table copy).
//
// Every operation reads its source in key order, hands the new records to the bulk load
// (bulk_load.h) and lays the index levels over the merged chain with dkbin1. Applied
// again (a write set applied twice, or replayed at restart) each recognises its own
// result and does nothing.
//
// The block word numbers below are the write set's layouts and the kernel's calling
// contract with the layers above; they keep their values. Words are numbered from 0.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::kernel {

namespace fn {
inline constexpr std::int32_t dkcrx1 = 17;
inline constexpr std::int32_t dkrcx1 = 58;
inline constexpr std::int32_t dkact1 = 3;
inline constexpr std::int32_t dkdct1 = 18;
inline constexpr std::int32_t dkmtc1 = -99;
inline constexpr std::int32_t dkatc1 = 69;
inline constexpr std::int32_t dkscv1 = -132;
inline constexpr std::int32_t dklos1 = -96;
inline constexpr std::int32_t dklos0 = -97;
}  // namespace fn

// The mode word of the write-set operations: a replay at restart; 0 an ordinary
// application; any other value a logged application (a commit group).
inline constexpr std::int32_t replay_mode = -1;

// dkcrx1: create an index (write-set code 11).
namespace create_index_block {
inline constexpr std::int32_t mode = 0;         // mode in, result out
inline constexpr std::int32_t duplicates = 1;   // out: base records dropped for an equal index key
inline constexpr std::int32_t create_mode = 2;  // passed to the table creation
inline constexpr std::int32_t kind = 3;         // 1, 2, 11, 12
inline constexpr std::int32_t entry = 4;        // handle of the base table
inline constexpr std::int32_t check = 5;
inline constexpr std::int32_t base_key_length = 6;
inline constexpr std::int32_t base_record_length = 7;  // as the write set expects it
inline constexpr std::int32_t table_id = 8;            // of the index
inline constexpr std::int32_t key_length = 9;
inline constexpr std::int32_t record_length = 10;
inline constexpr std::int32_t compression = 11;
// A non-zero part count: the parts follow it, and there is no type description. Zero:
// the part list (count, parts) stands at word (word parts_at + part_count) and the type
// description at word (word types_at + part_count), or none when word types_at is 0.
inline constexpr std::int32_t part_count = 12;
inline constexpr std::int32_t parts_at = 14;
inline constexpr std::int32_t types_at = 16;
inline constexpr std::int32_t type_words = 17;  // words of the type description, from its count on
inline constexpr std::int32_t words = 18;
}  // namespace create_index_block

// dkrcx1: rebuild an index (write-set code 23); words 0-10 as create_index_block.
namespace rebuild_index_block {
inline constexpr std::int32_t data_page_bytes = 11;   // 0: chosen from the record length
inline constexpr std::int32_t index_page_bytes = 12;  // 0: chosen from the key length
inline constexpr std::int32_t other_key_length = 13;  // lengths also taken as already rebuilt
inline constexpr std::int32_t other_record_length = 14;
inline constexpr std::int32_t part_count = 15;
inline constexpr std::int32_t parts_at = 17;
inline constexpr std::int32_t types_at = 19;
inline constexpr std::int32_t type_words = 20;
inline constexpr std::int32_t words = 21;
}  // namespace rebuild_index_block

// A key part: offset in the base record, length, order (-1 descending: stored complemented).
namespace key_part {
inline constexpr std::int32_t offset = 0;
inline constexpr std::int32_t length = 1;
inline constexpr std::int32_t order = 2;
inline constexpr std::int32_t words = 3;
inline constexpr std::int32_t descending = -1;
}  // namespace key_part

// A type description list: the segment count c, the collation value, c segments of
// key_desc::segment_words words (kind, length, collation id, 0), the end mark -10
// (kernel/dkfnd0s/btree_page_layout.h, key_desc, is the same layout).

// dkact1: rewrite with an added column (write-set code 10).
namespace add_column_block {
inline constexpr std::int32_t mode = 0;  // mode in, result out
inline constexpr std::int32_t type = 3;  // new type code: type modulo 100, above 10 compressed (method 1)
inline constexpr std::int32_t entry = 4;
inline constexpr std::int32_t check = 5;
inline constexpr std::int32_t key_length = 6;
inline constexpr std::int32_t record_length = 7;  // before the rewrite
inline constexpr std::int32_t offset = 8;         // where the new bytes go
inline constexpr std::int32_t new_key_length = 9;
inline constexpr std::int32_t new_record_length = 10;
inline constexpr std::int32_t data_page_bytes = 11;   // 0: chosen from the lengths
inline constexpr std::int32_t index_page_bytes = 12;  // 0: chosen from the lengths
inline constexpr std::int32_t bytes = 13;             // the bytes inserted
}  // namespace add_column_block

// dkdct1: rewrite with dropped or changed columns (write-set code 7); words 0-12 as
// add_column_block but word 8.
namespace drop_column_block {
inline constexpr std::int32_t number_rows = 8;  // > 0: each row gets a row number in front
inline constexpr std::int32_t first_cut = 13;   // offset and length of the first range cut out
inline constexpr std::int32_t first_cut_length = 14;
inline constexpr std::int32_t second_cut = 15;  // and of the second (length 0: none)
inline constexpr std::int32_t second_cut_length = 16;
inline constexpr std::int32_t words = 17;
}  // namespace drop_column_block
// The row number a numbered rewrite puts in front of each record: an internal decimal
// number of this precision.
inline constexpr std::int32_t row_number_precision = 20;
inline constexpr std::int32_t row_number_bytes = (row_number_precision + 4) / 2;

// dkmtc1: store or remove the key-description rows of a table.
namespace store_keys_block {
inline constexpr std::int32_t mode = 0;  // write mode in (a commit group is flushed afterwards), result out
inline constexpr std::int32_t entry = 4;
inline constexpr std::int32_t check = 5;
inline constexpr std::int32_t key_width = 6;       // the key's bytes the segments must cover
inline constexpr std::int32_t count = 15;          // segments; 0 or less: remove the rows
inline constexpr std::int32_t collation = 16;      // the rows' collation value; removal: -1 every row
inline constexpr std::int32_t first_segment = 17;  // segments, then the end mark
inline constexpr std::int32_t remove_all = -1;
}  // namespace store_keys_block

// dkatc1: attach (count > 0) or detach (count 0) a table's key description; the list
// from word `description` is a type description list, copied whole.
namespace attach_keys_block {
inline constexpr std::int32_t result = 0;
inline constexpr std::int32_t entry = 4;
inline constexpr std::int32_t check = 5;
inline constexpr std::int32_t description = 15;
}  // namespace attach_keys_block

// dkscv1: raise the table's collation value.
namespace collation_block {
inline constexpr std::int32_t mode = 0;  // write mode in, result out
inline constexpr std::int32_t entry = 4;
inline constexpr std::int32_t check = 5;
inline constexpr std::int32_t collation = 16;
}  // namespace collation_block

// dklos1, dklos0_c: the load block of bulk_load.h (word 0 the chain's current page, 0
// none yet, the chain's first page after the close; word 6 mode in, result out; 10, 11
// handle; 13 record length; 14 data page size, 0: the table's), and:
namespace leaf_chain_block {
// dklos0_c: the first source record to copy (byte offset or slot), 0 the page's first.
inline constexpr std::int32_t from = 1;
}  // namespace leaf_chain_block
namespace leaf_chain_mode {
inline constexpr std::int32_t append = 0;
inline constexpr std::int32_t close = 1;     // any positive value
inline constexpr std::int32_t discard = -1;  // any negative value
}  // namespace leaf_chain_mode

}  // namespace tavik::kernel

// Creates an index table and builds it from the records of its base table.
TAVIK_API void dkcrx1(std::int32_t* block);
// Rebuilds an index from the records of its base table.
TAVIK_API void dkrcx1(std::int32_t* block);
// Rewrites every record of a table with bytes inserted (an added column).
TAVIK_API void dkact1(std::int32_t* block);
// Rewrites every record of a table with byte ranges cut out, optionally numbered.
TAVIK_API void dkdct1(std::int32_t* block);
// Stores or removes the key-description rows of a table.
TAVIK_API void dkmtc1(std::int32_t* block);
// Attaches or detaches the key description of an open table.
TAVIK_API void dkatc1(std::int32_t* block);
// Raises the collation value in a table's directory record.
TAVIK_API void dkscv1(std::int32_t* block);
// Appends one record to a leaf chain, closes the chain or frees it.
TAVIK_API void dklos1(std::int32_t* block);
// Appends the records of a held data page from a given record on (the table copy).
TAVIK_API void dklos0_c(std::int32_t* block, std::int32_t source_buffer, std::int32_t source_page_bytes,
                        std::int32_t source_compression);
