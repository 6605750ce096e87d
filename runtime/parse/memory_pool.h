// Memory pool of the parser toolkit: a private heap that one owner sets up field by field
// for one compilation or translation and destroys as a whole.
//
// The pool draws large blocks from its owner's allocation routine and keeps a
// boundary-tag heap inside them. It never returns on failure: it leaves through the
// recovery point (a jump buffer, the pool's first field) that the owner armed with
// setjmp, with code 1 when no block can be had and 2 when its bookkeeping is damaged.
// Consequently every frame between the owner's setjmp and an allocating call must be
// trivially destructible: the toolkit's routines keep no objects with destructors on
// their frames, and callers must not either.
//
// The heap counts in 8-byte units so that records holding addresses are aligned and the
// word indexes that link free elements can span blocks anywhere in the address space.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <span>

#include "runtime/platform/api.h"

namespace tavik {

// Allocation routine with a space base: bytes > 0 allocates in the word space at base and
// stores the block's 1-based word index (0: no room); bytes == 0 frees that block.
using MemSpaceRoutine = void (*)(std::int32_t* base, std::int32_t* index, std::int32_t bytes);
// Allocation routine without a space base: the contract of realloc; (p, 0) frees p.
// Blocks must be aligned to 8 bytes.
using MemHeapRoutine = void* (*)(void* pointer, std::int32_t bytes);

// Which contract applies depends on MemPool::space_base.
union MemRoutine {
  MemSpaceRoutine space;
  MemHeapRoutine heap;
};

// Codes with which the pool leaves through its recovery point.
inline constexpr int mem_trap_exhausted = 1;
inline constexpr int mem_trap_corrupt = 2;

struct MemPool {
  std::jmp_buf recovery;       // armed by the owner; must stay the first field
  MemRoutine routine;
  std::int32_t* space_base;    // null: routine.heap applies
  void* first_block;           // null until the first allocation; set to null by the owner
  std::int32_t* stats;         // null, or blocks live, bytes in use, allocations, peak bytes
  std::int32_t min_extension;  // smallest growth in 32-bit words
};

// Gives an empty pool a first block that holds allocations of the given byte counts and an
// ordinary extension besides: an owner that knows its first large allocations takes one
// block from its allocation routine instead of one for each. A pool that has a block, or
// counts that one block could not hold, is left to extend as it goes.
void reserve_first_block(MemPool* pool, std::span<const std::int32_t> bytes);

}  // namespace tavik

TAVIK_API void* MemAlloc(tavik::MemPool* pool, void* old_block, std::int32_t bytes);
TAVIK_API void MemFree(tavik::MemPool* pool, void* block);
TAVIK_API void MemDestroy(tavik::MemPool* pool);
TAVIK_API void* SpaceAlloc(tavik::MemPool* pool, std::int32_t words);
TAVIK_API void SpaceFree(tavik::MemPool* pool, void* data);
TAVIK_API void SpaceExtend(tavik::MemPool* pool, std::int32_t words);
TAVIK_API void* BlockAlloc(tavik::MemPool* pool, std::int32_t bytes);
TAVIK_API void BlockFree(tavik::MemPool* pool, void* block);
TAVIK_API void* allocator(void* pointer, std::int32_t bytes);
TAVIK_API std::int32_t SetAlloc();
