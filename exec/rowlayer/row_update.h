// Row update of the row access layer: the current row of a table, left by the preceding
// read in the session's update scratch area (USR PFUREC, a TDA-shaped record whose row
// buffer holds the old row), is replaced by the new row the program built in the TDA. Every
// index entry, the PRIMARY KEY, UNIQUE and referential constraints, the transaction's write
// set and cache and the LOB directory stay consistent.
//
// The update operation in TDA word 1 (its magnitude u) says what kind of update it is: for
// named tables u lies in 50..400; 250..400 do nothing, 150..249 update rows the statement
// inserted itself (only the transaction cache changes), and a remainder u mod 50 of 3..6
// checks every change against the committed table first.
//
// `session` is the row-layer record; `tp` a transaction context's SQL-pool index (0 none).
// Results are in TDA word 19.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::exec::rowlayer {

// Index change flags of ducmx0_c, one per ICB in chain order.
namespace index_change {
inline constexpr std::int32_t none = 0;
inline constexpr std::int32_t moved = 1;     // the key changed: the entry moves
inline constexpr std::int32_t in_place = 2;  // only bytes that do not move the entry changed
}  // namespace index_change

// The marker a Level-2 caller leaves in TDA word 19.
inline constexpr std::int32_t level2_marker = 0x4cb2f;

// Bytes of the update scratch area before its row buffer.
inline constexpr std::int32_t scratch_header_bytes = 116;

namespace code {
inline constexpr std::int32_t update_not_prepared = -19049;  // "The internal update operation has not been prepared with the old record"
inline constexpr std::int32_t key_update_outside_transaction = -18041;
inline constexpr std::int32_t key_update_level2 = -18042;  // "Primary key columns may not be updated by Level2 applications"
inline constexpr std::int32_t rowid_update = -18043;       // "The rowid column may not be updated"
}  // namespace code

}  // namespace tavik::exec::rowlayer

// The PFU instruction: keeps the TDA's current row in the scratch area as the old row of the
// UPD that follows, and marks the get function (+50) with what the row is to the
// transaction: 1..50 a committed row, 3 or 4 (+100 by this cursor) a row the transaction
// changed, whose live image is kept, +200 a row it deleted (the UPD then does nothing).
TAVIK_API void dupfu1(std::int32_t* tda, std::int32_t* session);
// The UPD instruction: replaces the current row by the TDA's new row.
TAVIK_API void duupd1_c(std::int32_t* tda, std::int32_t* session, std::intptr_t thread);
// The row and its changed index entries: `flags` one per ICB, every index when `all_indexes`.
TAVIK_API void duupd0_c(std::int32_t* tda, std::int32_t* old_tda, std::int32_t* session, std::intptr_t thread,
                        std::int32_t tp, std::int32_t check, std::int32_t transactional, const std::int32_t* flags,
                        std::int32_t all_indexes);
// One index change: `block` is an access area over the ICB with the function (1 insert, 2
// update, 3 old image, 4 delete) in its word 19; the entry is built from the row of `row_tda`.
TAVIK_API void duexx0_c(std::int32_t* block, std::int32_t* row_tda, std::int32_t* session, std::int32_t tp,
                        std::int32_t check, std::int32_t transactional);
// The index change flags of the TCB's indexes between two rows: *status 0 or an error.
TAVIK_API void ducmx0_c(std::int32_t* status, std::int32_t tcb, const std::uint8_t* new_row,
                        const std::uint8_t* old_row, std::int32_t* flags);
// The TDA's row with its index entries in (index entries first): 0, 1 duplicate, or an error.
TAVIK_API void duins0_c(std::int32_t* tda, std::int32_t* session, std::int32_t tp, std::int32_t check,
                        std::int32_t transactional);
// The TDA's row with its index entries out (the row first).
TAVIK_API void dudel0_c(std::int32_t* tda, std::int32_t* session, std::int32_t tp, std::int32_t check,
                        std::int32_t transactional);
// The TDA's row out of the transaction cache only.
TAVIK_API void dutcdel0_c(std::int32_t* tda, std::int32_t* session, std::int32_t tp);
