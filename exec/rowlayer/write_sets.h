// The records a transaction keeps for its commit: appends to its read set, write set and
// check set (kernel sequential queues described by seven words of the transaction context
// TP), the statement marks in them, the read-set records of rows and key ranges, and the
// evaluation of the check set at a statement's end; also the key-column collation list of
// an open table.
//
// A queued record is the image of a table descriptor area from its word 19 on (kind,
// transaction number, the table's identification, the cursor order number, the row); the
// TDA's words 4..18 serve as the kernel's append block meanwhile, so an append leaves the
// queue's descriptor in TDA words 5..11. Layouts: exec/records (TDA, TP, USR) and
// kernel/dkseqs/sequential_layout.h (the append block).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "runtime/platform/api.h"

// --- Appends --------------------------------------------------------------------------------
// Appends the TDA's record image (kind in TDA word 19, length in words in word 12) to the
// queue of seven words and moves the queue's end; the kernel's result in TDA word 4.
TAVIK_API void duwsr0(std::int32_t* tda, std::int32_t* queue);
TAVIK_API void duwsr1(std::int32_t* tda, std::int32_t* queue);
// A check-set record of the TDA (kind and length set by the caller), preceded by the mark
// of the session's SET_MARK_FLAG when the check set has none yet; 0 or an error in TDA word 4.
TAVIK_API void duwcs0(std::int32_t* tda, std::int32_t* session);
// The current row into the read set (WRR); `entry` is the touched-table entry. TDA word 19.
TAVIK_API void duwrr1_c(std::int32_t* tda, std::int32_t* session, std::int32_t entry);
// The index TDA's leading-column key range into the read set (WFR). TDA word 19.
TAVIK_API void duwfr1(std::int32_t* tda, std::int32_t* session);
// A mark into the write set, then the read set, of the session that status word 1 names.
TAVIK_API void duwmw1_c(std::int32_t* status, std::int32_t mark);

// --- Check-set evaluation -------------------------------------------------------------------
// Re-tests the check set of the session (row-layer record; result in its word 0) down to
// `mark`; a negative mode only rolls it back. A violation names its table's LID and TNAME.
TAVIK_API void duccs1_c(std::int32_t* session, std::int32_t mode, std::int32_t* result_lid,
                        std::int32_t* result_table, std::int32_t mark);

// --- Key-column collations --------------------------------------------------------------------
// Attaches the key description `collations` ({n, collation value, n segments of 4 words, -10})
// to the open table of the TDA at SQL-pool index `tda`; 0 or an error in status word 0.
TAVIK_API void duatc1_c(std::int32_t* status, std::int32_t tda, const std::int32_t* collations);

namespace tavik::exec::rowlayer {

// Appends the TDA's record image to the TP's queue that begins at TP word `queue`
// (tp::rs_queue, ws_queue, cs_queue) and takes the queue's new end back into the TP. The
// kernel's result (0 or a negative kernel status, not re-based), also left in TDA word 4.
std::int32_t append_tda(std::int32_t* tda, std::int32_t* tp, std::int32_t queue);
// Appends `words` as one record to that queue, the same way.
std::int32_t append_words(std::int32_t* tp, std::int32_t queue, std::span<const std::int32_t> words);
// Appends the mark record {22, transaction number, mark} to that queue.
std::int32_t append_mark(std::int32_t* tp, std::int32_t queue, std::int32_t mark);
// Rolls the TP's check set back to `mark` when its newest check-set mark carries it (the
// mark's entry freed; the queue emptied when no mark is left). 0 or a re-based error.
std::int32_t roll_back_check_set(std::int32_t* tp, std::int32_t mark);
// The mark of the newest entry of the TP's CHECK_SET_MARKS; none when the chain is empty.
std::optional<std::int32_t> newest_check_set_mark(const std::int32_t* tp);
// Words of a queued record image of a row whose key has `key_length` bytes: ten words of
// header and the key's words. A key-range record, and a check-set record of a constraint,
// is one word longer: the word after the key holds the range length, or the ICB until the
// evaluation puts the range length there.
constexpr std::int32_t key_record_words(std::int32_t key_length) { return (key_length - 1) / 4 + 11; }

}  // namespace tavik::exec::rowlayer
