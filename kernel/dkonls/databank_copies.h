// Databank copies: filling a copy of a databank (a shadow, or a copy being brought up to
// date) table by table, the LOB directory with its LOB pages, the start and the end of a
// copy's creation, the tables of a copy opened, LOGDB's extra root pages, the copy of one
// table into an empty one (also when a LOAD starts), and the root-page refresh at commit.
//
// A copy is a databank control entry chained behind the databank's first entry
// (dbce::next_copy), and every open table has an open-table entry per copy, so that the
// table routines reach all copies. The block word numbers below are the kernel's calling
// contract with the layers above; they keep their values. Words are numbered from 0.
#pragma once

#include <cstdint>

#include "kernel/dkfnd0s/btree_page_layout.h"
#include "runtime/platform/api.h"

namespace tavik::kernel {

namespace fn {
inline constexpr std::int32_t dkocd1 = 44;
inline constexpr std::int32_t dkcpl1 = 67;
inline constexpr std::int32_t dksdc1 = -125;
inline constexpr std::int32_t dkedc1 = -48;
inline constexpr std::int32_t dkcll1 = -16;
inline constexpr std::int32_t dkubl0 = -134;
inline constexpr std::int32_t dkota0 = -101;
inline constexpr std::int32_t dkctp0 = -30;
inline constexpr std::int32_t dkcpt1 = -23;
inline constexpr std::int32_t dkcpi0 = -22;
inline constexpr std::int32_t dkcpt0 = -24;
inline constexpr std::int32_t dkiot0 = -85;
}  // namespace fn

// dkocd1: the databanks to copy into their copies of one sequence number.
namespace copy_block {
inline constexpr std::int32_t status = 0;    // transaction mark in; given back on success, else the error
inline constexpr std::int32_t count = 1;     // n databanks; negative: copy with conversion
inline constexpr std::int32_t sequence = 2;  // of the copies
inline constexpr std::int32_t ids = 3;       // n databank identifiers
}  // namespace copy_block

// Conversion of a copy (dkocd1 with a negative count): 64K pages become 16K pages for
// keys and records of at most this length; RLE-compressed tables become LZM-compressed.
inline constexpr std::int32_t convert_page_limit = 3000;
// Record length from which a converted table is created in the copy with the creation
// mode that compresses it there (create_mode::converting_copy, kernel/dkbtrs/table_handle.h).
inline constexpr std::int32_t convert_compress_length = 100;

// dksdc1, dkedc1: the copy's creation.
namespace creation_block {
inline constexpr std::int32_t status = 0;       // dkedc1: -1 in: no root-page update
inline constexpr std::int32_t databank_id = 2;
inline constexpr std::int32_t sequence = 3;
inline constexpr std::int32_t passed_on = 4;    // dkedc1: -1 keeps the log; the root page's further sequence
inline constexpr std::int32_t conversion = 5;   // dkedc1: -1 a copy with conversion
inline constexpr std::int32_t words = 6;
inline constexpr std::int32_t unset = -1;
}  // namespace creation_block

// dkota0_c's status block.
namespace open_copy_block {
inline constexpr std::int32_t status = 0;
inline constexpr std::int32_t count = 1;  // dkocd1's count word: negative converts
}  // namespace open_copy_block

// A table handle block (dkcpl1, dkcpt1, dkcll1_c): the words used here.
namespace handle_block {
inline constexpr std::int32_t mode = 0;  // mode in, result out
inline constexpr std::int32_t databank_id = 2;
inline constexpr std::int32_t entry = 4;
inline constexpr std::int32_t check = 5;
inline constexpr std::int32_t words = 6;
}  // namespace handle_block
// dkcpl1 modes.
namespace table_copy_mode {
inline constexpr std::int32_t load = 0;     // the source into the empty target of the same databank
inline constexpr std::int32_t shadows = 1;  // the target into its copies on the shadows
}  // namespace table_copy_mode
// dkcpl1: the databank has a copy being created or out of use; nothing copied.
inline constexpr std::int32_t table_copy_refused = 1;

// The load block of a page-by-page table copy (dkcpt0_c): the leaf chain's load block
// (kernel/dkbtrs/bulk_load.h, load_block; handle of the target), with the key of the
// last record copied in the record area.
namespace copy_load {
inline constexpr std::int32_t next_page = 2;  // 0 before the first page, 1 after it, -1 at the end
inline constexpr std::int32_t last_key = 16;  // the load block's record area
inline constexpr std::int32_t last_page = -1;
inline constexpr std::int32_t words = last_key + max_record_bytes / 4 + 1;
}  // namespace copy_load
// dkcpt0_c: the copy is complete.
inline constexpr std::int32_t table_copy_done = 4;

// The log databank's extra root pages: page 1's word 4 names the first of a chain of
// 2048-byte pages chained through their word 3. Byte offsets.
namespace extra_root {
inline constexpr std::size_t first = 16;   // in page 1
inline constexpr std::size_t next = 12;    // in each page of the chain
inline constexpr std::size_t copied = 16;  // words 4 to 511 are copied
}  // namespace extra_root

}  // namespace tavik::kernel

// Copies every table of the listed databanks into their copies of the block's sequence
// number, up to four databanks side by side.
TAVIK_API void dkocd1(std::int32_t* block);
// Marks a copy as being created; ordinary writes skip it from now on.
TAVIK_API void dksdc1(std::int32_t* block);
// Ends the creation of a copy: fills it and brings its root page up to date.
TAVIK_API void dkedc1(std::int32_t* block);
// Copies the LOB directory records of the databank of the handle (block words 4-5), and
// the LOB pages of its own ones, into its copy with sequence number `sequence`.
TAVIK_API std::int32_t dkcll1_c(std::int32_t* block, std::int32_t sequence);
// Applies one LOB directory record (the logged block's record) to a copy's LOB directory.
TAVIK_API void dkubl0(std::int32_t* block);
// Opens every open table of the databank in its copy `copy` (a control entry).
TAVIK_API void dkota0_c(std::int32_t* status, std::int32_t copy);
// Copies the chain of extra root pages of `databank`'s page 1 into `copy`.
TAVIK_API void dkctp0_c(std::int32_t* status, std::int32_t databank, std::int32_t copy);
// Copies one table into an empty table (mode 0) or into its copies on the shadows (mode 1).
TAVIK_API void dkcpl1(std::int32_t* source, std::int32_t* target);
// Copies the source table page by page into the empty target table.
TAVIK_API void dkcpt1(std::int32_t* source, std::int32_t* target);
// The open-table entry of the source's table on databank `target` (a control entry),
// given the source's key description: the entry, or -43 when the table has none there,
// -96 when the SQL pool has no room for the description.
TAVIK_API std::int32_t dkcpi0_c(std::int32_t* source, std::int32_t target);
// One step of a table copy: the next source data page appended to the target's leaf
// chain (0), or at the end the levels built (table_copy_done), or an error (the chain
// freed).
TAVIK_API std::int32_t dkcpt0_c(std::int32_t* source, std::int32_t* load);
// Refreshes the root pages of all user databanks and their copies.
TAVIK_API void dkiot0();
