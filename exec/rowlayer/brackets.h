// The transaction brackets of row work: the session's stack of transaction contexts (TP
// records, taken from the system's pool of contexts or the SQL pool) and the kernel
// transaction each begins and ends, the end-of-transaction record, roll-back to a mark,
// the hand-over of a held cursor's read set, the re-read of a cursor's row by its read-set
// position; the thread's touched-table list, one entry per table descriptor of the running
// statement; and the system databank's transaction mode at start.
//
// Most routines take the row-layer record: the address of the session's TRV_COND word, the
// kind or mode in word 0 on entry and the result there on return (layout from TRV_COND on:
// exec/records/request_layout.h, namespace usr). A thread is named by its THR record's
// SQL-pool index.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// --- Contexts and kernel transactions --------------------------------------------------------
// Begins a transaction of start kind word 0 (80, 81, 82, 85, 91, 92); word 1 the context.
TAVIK_API void dubtr1(std::int32_t* session);
// Ends the kernel transaction of the current context: word 0 0 commit, -1 prepare, 1 roll back.
TAVIK_API void dutra1(std::int32_t* session);
// Appends the end-of-transaction record (mode 1 ordinary, 2 XA with `payload`).
TAVIK_API void dudtr1_c(std::int32_t* session, std::int32_t mode, const std::uint8_t* payload,
                        std::int32_t length);
// Ends the current context: word 0 4 pools it with its queues, 3 frees it.
TAVIK_API void duetp1(std::int32_t* session);
// Hands the read set and the databank uses of context `giving` over to `receiving`.
TAVIK_API void duass1_c(std::int32_t* status, std::int32_t receiving, std::int32_t giving);
// Rolls the transaction back to a mark (cache, write set, read set, check set).
TAVIK_API void durol1_c(std::int32_t* session, std::int32_t mark);
// Rolls the check set back to a mark.
TAVIK_API void durcs0_c(std::int32_t* session, std::int32_t mark);
// Re-reads a cursor's row by the read-set position {page, position}; TDA word 19.
TAVIK_API void durrr1(std::int32_t* tda, std::int32_t* session, const std::int32_t* position);
// At engine start (kind 4): the system databank and its open tables get transaction mode 1.
TAVIK_API void dustt1(const std::int32_t* kind);

// --- The thread's touched-table list ---------------------------------------------------------------
// The entry of `key` (the TDA's index, or a small number of an internal caller), taken or
// added: TDA word 19 0, or -11002 with *entry 0.
TAVIK_API void dustc1_c(std::int32_t* tda, std::int32_t key, std::intptr_t thread, std::int32_t* entry);
// Frees every entry before a program runs.
TAVIK_API void duitc1_c(std::intptr_t thread);
// At a program's end: the scans of serializable transactions into the read set; word 0.
TAVIK_API void duetc1_c(std::int32_t* session, std::intptr_t thread);
