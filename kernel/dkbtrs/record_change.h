// Record insert, update and delete: the routines that change a table's committed B-tree,
// and the stored length of a record. Each change descends from the table's root to the
// leaf in one pass, holding the databank root page and then at most the parent and the
// current page, and lets the split and merge routines (kernel/dkreos/page_reorganise.h)
// restructure a page before entering it; the leaf is then changed in place.
//
// Write modes of a change: 0 plain (pages released changed), -1 quiet (a wrong record
// length answers 0), -2 synchronous (every changed page written at once, children before
// the root page), n > 0 commit group n (changed pages join the group). A work databank
// always runs in mode 0. A table's first page waits in the pool for the root page that
// names it to be written after it; its last page is freed only after the root page that
// stops naming it is on disk.
//
// The block word numbers and results below are the kernel's calling contract with the
// layers above; they keep their values. Words are numbered from 0.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::kernel {

// Function numbers under which these routines report.
namespace fn {
inline constexpr std::int32_t dkins1 = 39;
inline constexpr std::int32_t dkind1 = 37;
inline constexpr std::int32_t dkupd1 = 56;
inline constexpr std::int32_t dkdel1 = 20;
inline constexpr std::int32_t dkpfu1 = 47;
inline constexpr std::int32_t dkins0 = -83;
}  // namespace fn

// Change block (dkins1, dkind1, dkins0_c, dkupd1, dkdel1) and length block (dkpfu1).
namespace change_block {
inline constexpr std::int32_t mode = 0;   // mode in, result out
inline constexpr std::int32_t entry = 4;  // table handle
inline constexpr std::int32_t check = 5;
inline constexpr std::int32_t record_length = 7;  // must equal the table's
inline constexpr std::int32_t stored_length = 8;  // update: the compressed length before; dkpfu1: out
inline constexpr std::int32_t record = 10;        // the record (key first); dkind1: the existing one out
}  // namespace change_block

// Modes of a change besides 0 and a commit group n > 0.
namespace change_mode {
inline constexpr std::int32_t plain = 0;
inline constexpr std::int32_t quiet = -1;
inline constexpr std::int32_t synchronous = -2;
}  // namespace change_mode

// Results besides 0 and the kernel errors.
inline constexpr std::int32_t change_key_exists = 1;  // insert: nothing inserted
inline constexpr std::int32_t change_no_record = 5;   // update, delete: no record with the key

// Room a compressed record may need beyond its plain length.
inline constexpr std::int32_t compress_room = 128;

}  // namespace tavik::kernel

// --- Insert -----------------------------------------------------------------------------------
TAVIK_API void dkins1(std::int32_t* block);
// Insert, or get the record with the key (result 1, the record in word 10 ...).
TAVIK_API void dkind1(std::int32_t* block);
TAVIK_API void dkins0_c(std::int32_t* block, std::int32_t return_existing);

// --- Update and delete --------------------------------------------------------------------------
TAVIK_API void dkupd1(std::int32_t* block);
TAVIK_API void dkdel1(std::int32_t* block);

// --- Stored length ------------------------------------------------------------------------------
TAVIK_API void dkpfu1(std::int32_t* block);
