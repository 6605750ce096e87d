// Index repair scans of the row access layer: the steps with which the data dictionary brings
// an index whose ICB is marked DIRTY back in line with its table. The table phase walks the
// table (TDA T) and inserts the index entries that are missing; the index phase walks each
// dirty index (TDA X, pointed at one ICB after the other) and deletes the entries whose row
// is missing or different, and clears DIRTY once the whole index is verified. Each step runs
// in the session's transaction: its changes go to the write set and the transaction cache
// like any other change, and what it relied on goes to the read set.
//
// The steps take X, T, the row-layer record (`session`) and the thread's THR record, whose
// touched-table list holds the scans' positions; they report in X's status word (19).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// --- Index repair --------------------------------------------------------------------------
// Prepares a phase: X word 19 0 the table phase, else the index phase (X pointed at the first
// dirty index; 4 when none is dirty).
TAVIK_API void duiii1_c(std::int32_t* x, std::int32_t* t, std::int32_t* session, std::intptr_t thread);
// Table phase: the next row with a missing index entry (X 0; T the row, X the index), or T's
// final status (100 at the end).
TAVIK_API void duiit1_c(std::int32_t* x, std::int32_t* t, std::int32_t* session, std::intptr_t thread);
// Table phase: inserts the missing index entries of T's row.
TAVIK_API void duiif1_c(std::int32_t* x, std::int32_t* t, std::int32_t* session, std::intptr_t thread);
// Index phase: the next entry of X whose row is missing or different (X 0), or 100 once the
// index is verified (its DIRTY cleared).
TAVIK_API void duiiv1_c(std::int32_t* x, std::int32_t* t, std::int32_t* session, std::intptr_t thread);
// Index phase: deletes X's current entry when its row is missing or different.
TAVIK_API void duiic1_c(std::int32_t* x, std::int32_t* t, std::int32_t* session, std::intptr_t thread);
// The table's indexes (status word): all with `flag` 1 or more, else the dirty ones; 0 for a
// table outside transaction control.
TAVIK_API void duidc1_c(std::int32_t* tda, std::int32_t flag);
