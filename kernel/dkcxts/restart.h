// Log and restart: the redistribution of TRANSDB's commit set at its first open into
// per-databank restart sets and the table of prepared transactions, the replay of a
// databank's restart set (LOGDB's into the log) when the databank opens, the marking of
// restart segments done, and the restoring of prepared transactions.
//
// Blocks: kernel/dkcxts/restart_layout.h (restart::block). Every routine returns its
// status in word 0 of its block (dkrst1: of its status record).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Redistributes the commit set at the first open of TRANSDB.
TAVIK_API void dkrst1(std::int32_t* status);
// Replays the restart set of the databank in block word 2 (LOGDB's through dkrel1).
TAVIK_API void dkrsd1(std::int32_t* block);
// Replays LOGDB's restart set into the log.
TAVIK_API void dkrel1(std::int32_t* block);
// Rebuilds the copy of TRANSDB whose control entry is in block word 1 from the master
// (block word 0: the mode of the creates).
TAVIK_API void dkret1(std::int32_t* block);
// Restores the prepared transactions' state entries (TRANSDB) and the cache entries of
// their changes to the databank in block word 2.
TAVIK_API void dkrtc1(std::int32_t* block);
// Marks the restart segments of the databank in block word 2 done for the copy with the
// sequence number in word 3 (-1: the whole restart set).
TAVIK_API void dktsc1(std::int32_t* block);
// Replays the LOB page allocations of the databank in block word 2 (entry in word 1).
TAVIK_API void dkrsl1(std::int32_t* block);
// Marks the pages of a LOB run allocated in their bitmap pages (flag 1), or removes them
// from the databank's list of doubly claimed pages (flag 0); `hold` keeps the bitmap page
// held between calls (restart::bitmap_hold). Status.
TAVIK_API std::int32_t dklpi0_c(std::int32_t* hold, const std::int32_t* run, std::int32_t flag);
