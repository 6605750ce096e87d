// Bulk load, sort and merge of the row access layer: the executor's LOA feeds rows into the
// kernel's bulk loader instead of inserting them one at a time, and SRT or MRG finish the
// sorted runs. Only tables outside transaction control are loaded this way (work tables,
// sorted results, the Level-2 store and sort requests).
//
// The table's load block is the kernel's, kept in the TDA from word 13 on (word 13 the load,
// 0 while none is open; word 27 its page size); each index keeps its load in its ICB (SORTID,
// SORT_BLKSIZ) and is loaded through a private block. The first LOA into a table that holds
// rows moves them into the load and empties the B-trees, so the sorted result holds the old
// and the new rows. SRT builds every B-tree from its merged run; MRG leaves the table's
// merged chain at TDA word 13 for the storage-order read and the close to complete
// (TDA word 1 = 21). Any failure discards every load and leaves the table and its indexes
// empty. Results in the TDA's status word (19): 0, or a kernel error re-based.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::exec::rowlayer {

// Discards the loads of the table's indexes (those whose SORTID names one) and clears their
// load words; `table` is the TCB's pool index. For an emptying of the table while a load is
// pending.
void discard_index_loads(std::int32_t table);

}  // namespace tavik::exec::rowlayer

// --- Load, sort, merge ---------------------------------------------------------------------
// LOA: the TDA's row into the table's load and its index records into the indexes' loads;
// -16192 for a table under transaction control.
TAVIK_API void duloa1(std::int32_t* tda, std::int32_t* session);
// SRT: ends the loads, merges the runs and builds the B-trees; TDA word 1 = 0.
TAVIK_API void dusrt1(std::int32_t* tda);
// MRG: ends the loads and merges the runs; the table's final merge stays pending (word 1 = 21).
TAVIK_API void dumrg1(std::int32_t* tda);
// Discards every load of the table and its indexes and empties their B-trees; the status word
// keeps its value.
TAVIK_API void dudsr0(std::int32_t* tda);
