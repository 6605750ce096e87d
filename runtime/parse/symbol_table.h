// Scoped symbol table of the parser toolkit: a hash table of names with values in a
// memory pool; an inner scope shadows the entries of the outer ones until it is left.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik {

struct SymEntry {
  SymEntry* next;       // next entry in the same bucket
  SymEntry** link;      // the word that points to this entry
  SymEntry* inserted_before;
  std::int32_t level;
  std::int32_t length;
  char* name;           // copy, not NUL-terminated
  std::intptr_t value;
};

struct SymTable {
  MemPool* pool;
  SymEntry* newest;     // head of the insertion chain
  std::int32_t level;
  std::int32_t bucket_count;
  SymEntry** buckets;
};

}  // namespace tavik

TAVIK_API tavik::SymTable* SymCreate(tavik::MemPool* pool, std::int32_t buckets);
TAVIK_API std::intptr_t SymInsert(tavik::SymTable* table, const char* name, std::int32_t length,
                                  std::intptr_t value);
TAVIK_API std::intptr_t SymSearch(tavik::SymTable* table, const char* name, std::int32_t length);
TAVIK_API std::intptr_t SymDelete(tavik::SymTable* table, const char* name, std::int32_t length);
TAVIK_API tavik::SymTable* SymScope(tavik::SymTable* table);
TAVIK_API void SymReset(tavik::SymTable* table);
TAVIK_API void SymDestroy(tavik::SymTable* table);
// h = h * 31 + signed byte over the name from its last byte to its first, modulo n.
TAVIK_API std::int32_t SymHash(const char* name, std::int32_t length, std::int32_t n);
