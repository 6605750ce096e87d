// Scoped symbol table: buckets of entries plus one insertion chain (newest first), so
// that leaving a scope pops exactly the entries made inside it.
#include "runtime/parse/symbol_table.h"

#include "runtime/parse/tables.h"

#include <cstring>

using tavik::SymEntry;
using tavik::SymTable;

namespace {

// Lengths are compared first, so memcmp never reads past the shorter name; two empty names match
// without either pointer being read.
bool same_name(const SymEntry* e, const char* name, std::int32_t length) {
  return e->length == length && (length <= 0 || std::memcmp(e->name, name, static_cast<std::size_t>(length)) == 0);
}

// New entries go to the head of their bucket, so the first match is the innermost one, which is
// how shadowing works.
SymEntry* find(SymTable* table, const char* name, std::int32_t length) {
  SymEntry* e = table->buckets[SymHash(name, length, table->bucket_count)];
  while (e != nullptr && !same_name(e, name, length)) e = e->next;
  return e;
}

// The link field holds the address of the bucket head or of the preceding entry's next, so removal
// needs neither a rehash nor a bucket walk.
void unlink_from_bucket(SymEntry* e) {
  *e->link = e->next;
  if (e->next != nullptr) e->next->link = e->link;
}

void free_entry(SymTable* table, SymEntry* e) {
  MemFree(table->pool, e->name);
  MemFree(table->pool, e);
}

// Pops entries from the insertion chain while their level is deeper than level.
void pop_deeper(SymTable* table, std::int32_t level) {
  // Levels never rise from newest to oldest, so the loop can stop at the first entry that is not
  // deeper.
  while (table->newest != nullptr && table->newest->level > level) {
    SymEntry* e = table->newest;
    table->newest = e->inserted_before;
    unlink_from_bucket(e);
    free_entry(table, e);
  }
}

}  // namespace

std::int32_t SymHash(const char* name, std::int32_t length, std::int32_t n) {
  return tavik::table_hash(name, length, n);
}

SymTable* SymCreate(tavik::MemPool* pool, std::int32_t buckets) {
  const std::int32_t n = buckets < 1 ? 1 : buckets;
  auto* table = static_cast<SymTable*>(MemAlloc(pool, nullptr, sizeof(SymTable)));
  const auto bucket_bytes = static_cast<std::int32_t>(sizeof(SymEntry*)) * n;
  auto** heads = static_cast<SymEntry**>(MemAlloc(pool, nullptr, bucket_bytes));
  for (std::int32_t i = 0; i < n; ++i) heads[i] = nullptr;
  *table = SymTable{pool, nullptr, 0, n, heads};
  return table;
}

std::intptr_t SymInsert(SymTable* table, const char* name, std::int32_t length,
                        std::intptr_t value) {
  if (length < 0) length = 0;
  const SymEntry* existing = find(table, name, length);
  // Only an entry of an outer level may be shadowed: with "x" at level 0, a second "x" is refused
  // at level 0 but accepted at level 1.
  if (existing != nullptr && existing->level >= table->level) return 0;
  auto* e = static_cast<SymEntry*>(MemAlloc(table->pool, nullptr, sizeof(SymEntry)));
  char* copy = static_cast<char*>(MemAlloc(table->pool, nullptr, length > 0 ? length : 1));
  if (length > 0) std::memcpy(copy, name, static_cast<std::size_t>(length));
  SymEntry** head = &table->buckets[SymHash(name, length, table->bucket_count)];
  *e = SymEntry{*head, head, table->newest, table->level, length, copy, value};
  // The old head is now reached through the new entry's next, so its back pointer must move there.
  if (*head != nullptr) (*head)->link = &e->next;
  *head = e;
  table->newest = e;
  return value;
}

std::intptr_t SymSearch(SymTable* table, const char* name, std::int32_t length) {
  const SymEntry* e = find(table, name, length < 0 ? 0 : length);
  // A stored value of 0 looks the same as a missing name.
  return e != nullptr ? e->value : 0;
}

std::intptr_t SymDelete(SymTable* table, const char* name, std::int32_t length) {
  SymEntry* e = find(table, name, length < 0 ? 0 : length);
  if (e == nullptr) return 0;
  unlink_from_bucket(e);
  if (table->newest == e) {
    table->newest = e->inserted_before;
  } else {
    // The insertion chain is linked one way only, so the entry made just after this one is found
    // by walking from the newest.
    SymEntry* later = table->newest;
    while (later->inserted_before != e) later = later->inserted_before;
    later->inserted_before = e->inserted_before;
  }
  const std::intptr_t value = e->value;
  free_entry(table, e);
  return value;
}

SymTable* SymScope(SymTable* table) {
  table->level += 1;
  return table;
}

void SymReset(SymTable* table) {
  table->level -= 1;
  pop_deeper(table, table->level);
}

void SymDestroy(SymTable* table) {
  // Levels start at 0, so -1 pops the outermost entries too; this comes before the bucket array is
  // freed because unlinking writes into it.
  pop_deeper(table, -1);
  MemFree(table->pool, table->buckets);
  MemFree(table->pool, table);
}
