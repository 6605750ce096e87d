// Row insert and delete of the row access layer: a row and all its index entries go into
// or out of the table, after the table's PRIMARY KEY, UNIQUE and referential checks
// (constraint_checks.h). A change of a table under transaction control (TDA word 6
// positive) is appended to the transaction's write set and entered into the kernel's
// transaction cache; other tables are changed in their B-trees at once. Also delete all,
// the emptying of a table, the insert during LOAD and the kernel's installation values.
//
// `session` is the row-layer record; `number` is the TDA's number in its statement, the
// key under which the table's touched-table entry is registered (the constraint lookups
// use the entry's access area). Results are in the TDA's status word (19).
#pragma once

#include <cstdint>
#include <vector>

#include "exec/rowlayer/constraint_checks.h"
#include "runtime/platform/api.h"

namespace tavik::exec::rowlayer {

// The touched-table key the changes register under when the caller has no number of its
// own for the TDA (the interpreter's change instructions).
inline constexpr std::int32_t change_key = -3;

// The calling thread's THR record (thread variable 1), 0 when it has none.
std::intptr_t current_thread_record();
// The calling thread's touched-table list emptied and the TDA registered in it under
// `key` (*entry): 0, -18515 without a thread record, or the registration's error.
std::int32_t register_alone(std::int32_t* tda, std::int32_t key, std::int32_t& entry);
// The interpreter's registration, dustc1_c's answer for a caller whose *entry holds what an
// earlier registration on the same thread answered, or 0: that entry again at once while it
// still carries `key`, else the list's walk.
void register_again(std::int32_t* tda, std::int32_t key, std::intptr_t thread, std::int32_t* entry);

// A generated key of the two words the kernel's key generator gives (high, low) as the
// DECIMAL(20) number at `at`: high in ten digits after leading blanks, low in ten digits with
// leading zeros. False when the text cannot be made.
bool put_generated_key(std::uint8_t* at, std::int32_t high, std::int32_t low);

// The change routines with the calling thread's THR record given (the interpreter passes
// it), instead of read from thread variable 1.
void insert_row(std::int32_t* tda, std::int32_t* session, std::int32_t number, std::intptr_t thread);
void insert_or_deliver_row(std::int32_t* tda, std::int32_t* session, std::int32_t number, std::intptr_t thread);
void delete_row(std::int32_t* tda, std::int32_t* session, std::int32_t number, std::intptr_t thread);

// What the row update shares with insert and delete. A transactional change of the area's
// B-tree (TDA-shaped: function `operation` in its word 19) appended to the TP's queue at
// `queue` and entered into the transaction cache, checked against the committed table first
// when `check`: 0, or a re-based error that doomed the transaction.
std::int32_t queue_change(std::int32_t* area, std::int32_t* tp, const std::int32_t* session, std::int32_t operation,
                          std::int32_t queue, bool check);
// A kernel change (dkins1, dkupd1, dkdel1) of the area's B-tree at once with `mode`: the
// kernel's answer, not re-based.
std::int32_t change_at_once(std::int32_t* area, std::int32_t mode, void (*routine)(std::int32_t*));
// The ICBs of a TCB in chain order, and the byte offsets of its LOB columns. A table without
// any answers without a call: an update of a grouping table asks for both on every row.
std::vector<std::int32_t> chained_indexes(const std::int32_t* table);
std::vector<std::int32_t> chained_lob_offsets(const std::int32_t* table);
inline std::vector<std::int32_t> table_indexes(const std::int32_t* table) {
  return table[tcb::icb] != 0 ? chained_indexes(table) : std::vector<std::int32_t>{};
}
inline std::vector<std::int32_t> table_lob_offsets(const std::int32_t* table) {
  return table[tcb::lobcols] > 0 ? chained_lob_offsets(table) : std::vector<std::int32_t>{};
}
// An access area over ICB `icb` holding the index record of the TDA's row: the whole
// record, or (`key_only`) the items before the first of kind 2.
AccessArea index_record_area(const std::int32_t* tda, std::int32_t icb, bool key_only);

}  // namespace tavik::exec::rowlayer

// --- Insert --------------------------------------------------------------------------------------
// 0 inserted; 1 the key exists; 3 inserted by this statement before; negative an error.
TAVIK_API void duins1_c(std::int32_t* tda, std::int32_t* session, std::int32_t number);
// As duins1_c; an existing key delivers the existing row (status 1, continuation code in word 1).
TAVIK_API void duind1_c(std::int32_t* tda, std::int32_t* session, std::int32_t number);
// Into the work tables of the session's LOAD.
TAVIK_API void duinl0_c(std::int32_t* tda, std::int32_t* session, std::int32_t number);

// --- Delete --------------------------------------------------------------------------------------
TAVIK_API void dudel1_c(std::int32_t* tda, std::int32_t* session, std::int32_t number);
// Every row; *count the rows deleted; 0 when one was, 100 when none.
TAVIK_API void dudla1_c(std::int32_t* tda, std::int32_t* session, std::int32_t* count, std::int32_t number,
                        std::int32_t entry);
// Empties the table (its indexes too).
TAVIK_API void dudrp1_c(std::int32_t* tda, std::int32_t* session, std::int32_t number, std::int32_t entry);

// --- Kernel installation values ------------------------------------------------------------------
TAVIK_API std::int32_t duipv1_c(std::int32_t selector);
