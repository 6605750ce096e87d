// What the control-block routines share among their sources: words of SQL-pool records,
// allocation, the TCB hash table's buckets and the kernel opens and closes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/row_support.h"
#include "runtime/platform/enqdeq.h"

namespace tavik::exec::rowlayer::cb {

// Word k of the SQL-pool record at index p.
inline std::int32_t& w(std::int32_t p, std::int32_t k) { return dbdyn2[p - 1 + k]; }

// A cleared record of `words` words, 0 when the pool is exhausted; frees one record.
std::int32_t allocate(std::int32_t words);
void release(std::int32_t p);

// An internal error: the event at the internal-error severity, which stops the engine.
[[noreturn]] void internal_error(std::string_view text);

// The bucket of a TCB and of a TNAME; their locks and chain heads.
std::int32_t bucket_of_tcb(std::int32_t tcb);
std::int32_t* lock_of_bucket(std::int32_t list, std::int32_t bucket);
std::int32_t& head_of_bucket(std::int32_t list, std::int32_t bucket);

// Raises a use count of TCB h atomically; REMOVAL_USECOUNT follows when the count was 0.
inline void raise_use(std::int32_t h, std::int32_t count_word) {
  if (mdrali_c(&w(h, count_word), 1) <= 0) ++w(h, tcb::removal_usecount);
}

// Word k of record p where sessions change it atomically without a lock (a TCB's USECOUNT
// and REFERENCE_USECOUNT, a DCB's EXCLUSIVE_TABLES): it is read atomically too.
inline std::int32_t atomic_word(std::int32_t p, std::int32_t k) {
  return std::atomic_ref<std::int32_t>(w(p, k)).load();
}

// A pointer word of a constraint pair: an ICB's REFCB or an FICB's ICB. The walkers of
// both tables of the pair change it, each under its own FK_S, so it is read and written
// atomically.
inline std::atomic_ref<std::int32_t> pair_link(std::int32_t p, std::int32_t k) {
  return std::atomic_ref<std::int32_t>(w(p, k));
}

// Lowers `word` to `value` when it is greater.
inline void lower_to(std::int32_t& word, std::int32_t value) {
  if (word > value) word = value;
}

// The kernel identification of a TCB or an ICB (words 13..18) into a kernel table block.
void fill_block(std::int32_t* block, std::int32_t control_block);

// Kernel open and close of a table (TCB) and of an index (ICB); 0 or the re-based error.
std::int32_t open_table(std::int32_t mode, std::int32_t tcb);
std::int32_t open_index(std::int32_t mode, std::int32_t icb);
std::int32_t close_table(std::int32_t option, std::int32_t tcb);
std::int32_t close_index(std::int32_t option, std::int32_t icb);

// Builds the chains of a TCB from a table definition; frees them. 0 or the error.
std::int32_t build_chains(std::int32_t tcb, std::int32_t dcb, const std::int32_t* definition);
void free_chains(std::int32_t tcb);
// One ICB built from the index entry of a table definition at `entry` and put at the head
// of the TCB's chain: 0 or -11002.
std::int32_t add_index_entry(std::int32_t tcb, const std::int32_t* entry);

// The TCB of the table that holds the block a foreign key references: the block itself
// when it is a TCB (the referenced key is the parent's primary key), else the ICB's TCB.
std::int32_t table_of_referenced(std::int32_t icb);

// The partner walk over a table's constraints (the open control record's words 4, 10, 11):
// advances past the position (from the start when both position words are 0) to the next
// constraint whose partner is another table and, when `linked_only`, whose FK_OPEN_STATUS is
// not 0; word 4 the partner's TNAME, 0 at the end.
void advance(std::int32_t* control, std::int32_t h, bool linked_only);
// The next partner to release (the walk over linked constraints, partners looked up by
// TNAME when not linked): word 9 its TCB, 0 at the end.
void next_partner_to_release(std::int32_t* control, bool from_start, std::int32_t h);
// The walk position's partner when linked, else 0; its FK_OPEN_STATUS.
std::int32_t linked_partner(const std::int32_t* control);
std::int32_t& position_status(const std::int32_t* control);

}  // namespace tavik::exec::rowlayer::cb
