// The write dependencies of the buffer pools read the other way round: for each BCB, the
// BCBs whose write dependency (BCB word 13) names it. Word 13 stays the truth; this
// index only lets the write of a page find the pages that must reach the disk before it
// without walking the ring of every buffer, which for a pool of many buffers costs more
// than the writes themselves.
//
// The index lives in the process beside the kernel area it describes (the area is
// private to the process) and starts empty for each new area. Every change of a word 13
// goes through the buffer pool's set and drop of a dependency, which keep the index in
// step; a reader still checks each BCB it is given against its word 13. Not exported.
#pragma once

#include <cstdint>
#include <vector>

namespace tavik::kernel::pool_detail {

// BCB `dependent`'s write dependency now names BCB `named`.
void index_dependency(std::int32_t dependent, std::int32_t named);
// BCB `dependent`'s write dependency on BCB `named` is dropped.
void unindex_dependency(std::int32_t dependent, std::int32_t named);
// The BCBs recorded as naming BCB `named`, each once, in no particular order.
std::vector<std::int32_t> indexed_dependents(std::int32_t named);

}  // namespace tavik::kernel::pool_detail
