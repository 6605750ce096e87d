// List of the parser toolkit: a singly linked list of objects whose record and cells are
// taken from a memory pool. Cells are only ever appended; the list is freed as a whole.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik {

struct ListCell {
  ListCell* next;
  void* object;
};

struct List {
  MemPool* pool;
  ListCell* first;
  ListCell* current;  // the iterator
  ListCell* last;
  std::int32_t count;
};

}  // namespace tavik

TAVIK_API tavik::List* LisCreate(tavik::MemPool* pool);
TAVIK_API void LisAppend(tavik::List* list, void* object);
TAVIK_API void* LisFirst(tavik::List* list);
TAVIK_API void* LisLast(tavik::List* list);
TAVIK_API void* LisNext(tavik::List* list);
TAVIK_API std::int32_t LisCount(tavik::List* list);
TAVIK_API tavik::ListCell* LisIterate(tavik::List* list);
TAVIK_API tavik::ListCell* LisMore(tavik::ListCell* cell);
TAVIK_API void* LisObject(tavik::ListCell* cell);
TAVIK_API void LisDestroy(tavik::List* list);
