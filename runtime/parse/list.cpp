// List of the parser toolkit: pool-allocated cells appended at the end, one iterator.
#include "runtime/parse/list.h"

using tavik::List;
using tavik::ListCell;

namespace {

// A null object and the end of the list both come back as nullptr, so a walk by LisFirst and
// LisNext cannot tell them apart.
void* object_of(const ListCell* cell) { return cell != nullptr ? cell->object : nullptr; }

}  // namespace

List* LisCreate(tavik::MemPool* pool) {
  auto* list = static_cast<List*>(MemAlloc(pool, nullptr, sizeof(List)));
  *list = List{pool, nullptr, nullptr, nullptr, 0};
  return list;
}

void LisAppend(List* list, void* object) {
  if (list == nullptr) return;
  auto* cell = static_cast<ListCell*>(MemAlloc(list->pool, nullptr, sizeof(ListCell)));
  *cell = ListCell{nullptr, object};
  if (list->last != nullptr) {
    list->last->next = cell;
  } else {
    list->first = cell;
  }
  // The iterator is left alone: standing on the old last cell, it reaches the new one with
  // LisNext, but once past the end it stays there until LisFirst or LisLast.
  list->last = cell;
  list->count += 1;
}

void* LisFirst(List* list) {
  if (list == nullptr) return nullptr;
  list->current = list->first;
  return object_of(list->current);
}

void* LisLast(List* list) {
  if (list == nullptr) return nullptr;
  list->current = list->last;
  return object_of(list->current);
}

void* LisNext(List* list) {
  if (list == nullptr || list->current == nullptr) return nullptr;
  list->current = list->current->next;
  return object_of(list->current);
}

std::int32_t LisCount(List* list) { return list != nullptr ? list->count : 0; }

// The caller holds the position, so such walks can nest and leave current alone. The list must not
// be null here.
ListCell* LisIterate(List* list) { return list->first; }

ListCell* LisMore(ListCell* cell) { return cell->next; }

void* LisObject(ListCell* cell) { return cell->object; }

void LisDestroy(List* list) {
  if (list == nullptr) return;
  ListCell* cell = list->first;
  while (cell != nullptr) {
    // The link is read first because the pool may overwrite a freed cell. The objects themselves
    // are not freed.
    ListCell* next = cell->next;
    MemFree(list->pool, cell);
    cell = next;
  }
  MemFree(list->pool, list);
}
