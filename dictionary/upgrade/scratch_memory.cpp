// The upgrade's scratch memory: one process-wide pool of the parser toolkit over the C
// allocator, and the upgrade's large work buffers as records of the SQL pool.
//
// The buffers come from the SQL pool rather than the C allocator because the upgrade
// addresses them like pool records, by a 32-bit word index relative to the pool's base:
// a malloc block can lie further from that base than such an index reaches.
#include "dictionary/upgrade/scratch_memory.h"

#include "dictionary/upgrade/source_rewriter.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::dictionary::upgrade {
namespace scratch {

constexpr std::int32_t scratch_block_bytes = 65536;

// The pool object and the pointer through which it is reached (null when not set up).
MemPool memory{};
MemPool* mem = nullptr;

}  // namespace scratch

MemPool* scratch_pool() { return scratch::mem; }

}  // namespace tavik::dictionary::upgrade

namespace rw_scratch = tavik::dictionary::upgrade::scratch;

TAVIK_API tavik::MemPool* getmem() {
  if (rw_scratch::mem != nullptr) MemDestroy(rw_scratch::mem);
  rw_scratch::memory.routine.heap = allocator;
  rw_scratch::memory.space_base = nullptr;
  rw_scratch::memory.first_block = nullptr;
  rw_scratch::memory.stats = nullptr;
  rw_scratch::memory.min_extension = rw_scratch::scratch_block_bytes / 4;  // in 32-bit words
  rw_scratch::mem = &rw_scratch::memory;
  return rw_scratch::mem;
}

TAVIK_API void usemem_c(std::int32_t* base, std::int32_t* index, std::int32_t size) {
  if (index == nullptr) return;
  if (base == nullptr || size < 0) {
    // A negative size would ask the pool allocator to format the pool.
    *index = 0;
    return;
  }
  if (size > 0) {
    dgspa2_c(base, index, size);
    return;
  }
  if (*index != 0) dgspc2_c(base, index, 0);
  *index = 0;
}

TAVIK_API void usemem(std::int32_t* base, std::int32_t* index, const std::int32_t* size) {
  usemem_c(base, index, *size);
}

TAVIK_API void clrmem() {
  if (rw_scratch::mem == nullptr) return;
  MemDestroy(rw_scratch::mem);
  rw_scratch::mem = nullptr;
}
