// Table and index control blocks: the TCBs that every session shares through the TCB hash
// table of SYS, with their ICB and FICB chains; the stepwise open and close of a table and
// of the tables linked to it by referential constraints; the boot and end of the layer;
// exclusive opening for LOAD, the databank lock, LOAD work tables, tables of transactions
// pending at start, and the small lookups the other parts of the engine use.
//
// Layouts: exec/records/row_access_layout.h (TDA, TCB, ICB, FICB, the open control record,
// the table definition record). Every routine on a TDA reports in TDA word 19; the others
// in the first word of their status record.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// --- Boot and end ----------------------------------------------------------------------------
TAVIK_API void dubeg1(std::int32_t* status);
TAVIK_API void duboot1(std::int32_t* status, const std::int32_t* definition, const std::int32_t* dcb);
TAVIK_API void duend1(std::int32_t* status);

// --- Open and close --------------------------------------------------------------------------
TAVIK_API void duopt1(std::int32_t* tda, std::int32_t* control);
TAVIK_API void duopf1(std::int32_t* tda, std::int32_t* control);
TAVIK_API void duclt1(std::int32_t* tda, std::int32_t* control);
TAVIK_API void duostx1_c(std::int32_t* tda, std::int32_t flag, std::int32_t tcb);
TAVIK_API void duoth1(std::int32_t* status, std::int32_t* tcb, const std::int32_t* tda);
TAVIK_API void dugtd1_c(std::int32_t* tda, std::int32_t tcb);

// --- Lookups ---------------------------------------------------------------------------------
TAVIK_API void dutcbuc1_c(std::int32_t* status, std::int32_t tname);
TAVIK_API std::int32_t dutrm1_c(std::int32_t tcb, std::int32_t* result);
TAVIK_API void duidi1_c(std::int32_t* tname, std::int32_t* offset, std::int32_t tcb,
                        std::int32_t column_offset);
TAVIK_API void duido1_c(std::int32_t* offset, std::int32_t* length, std::int32_t index_tname,
                        std::int32_t tcb, std::int32_t column_offset);
TAVIK_API void dugetindexbtr1_c(std::int32_t* block, std::int32_t tcb, std::int32_t* icb_cursor);

// --- Locks ------------------------------------------------------------------------------------
TAVIK_API void dulat1_c(std::int32_t* status, std::int32_t dcb);
TAVIK_API void dullt1_c(std::int32_t* status, std::int32_t* tname, std::int32_t lid);
TAVIK_API void duexclopen1_c(std::int32_t* status, std::int32_t usr, std::int32_t tcb);
TAVIK_API void duexclclose1_c(std::int32_t* status, std::int32_t usr, std::int32_t tcb);

// --- LOAD work tables and transactions pending at start ---------------------------------------
TAVIK_API void duloadstart1_c(std::int32_t* tda, std::int32_t* loadcb_word, std::int32_t first_work_table);
TAVIK_API void duloadend1_c(std::int32_t* tda, std::int32_t ignored, std::int32_t* loadcb_word);
TAVIK_API void dupth1_c(std::int32_t* status, std::int32_t* result, std::int32_t tname, std::int32_t owner,
                        std::int32_t mode);
TAVIK_API void dueth1(std::int32_t* status, std::int32_t* handle, std::int32_t* next, std::int32_t* tcb);

namespace tavik::exec::rowlayer {

// Holds a two-word ENQ/DEQ semaphore for its lifetime.
class Hold {
 public:
  explicit Hold(std::int32_t* semaphore);
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  std::int32_t* semaphore_;
};

// SYS TCB_LIST, 0 without a system record or a hash table.
std::int32_t tcb_list();
// The lock of the bucket of a TCB (by its TNAME, or by its index for an unnamed table) and
// of a TNAME; null without a hash table.
std::int32_t* tcb_bucket_lock(std::int32_t tcb);
std::int32_t* bucket_lock_of_tname(std::int32_t tname);
// The TCB of a TNAME, 0 when none; the caller holds the bucket's lock.
std::int32_t find_tcb(std::int32_t tname);
// The DCB of a LID in SYS DCB_LIST (taken under the list's lock), 0 when none.
std::int32_t find_dcb(std::int32_t lid);
// Closes the table of `tda` from the control record's state on, step by step until the
// close is done: the first error of a step, or 0.
std::int32_t close_until_done(std::int32_t* tda, std::int32_t* control);

}  // namespace tavik::exec::rowlayer
