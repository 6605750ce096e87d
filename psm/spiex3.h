// Expression actions of the stored-routine compiler: operand lists of predicates, CASE
// expressions and calls.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/parse/parser.h"

namespace tavik::psm {

// Appends `count` values of the rule being reduced (positions first, first + step, ...)
// to the operand list *list, each as an item (kind 9). A new list starts with an
// item-count record (kind 14) holding the count; an existing one has the count added to
// its first item-count record.
void sppar3_c(std::int32_t* status, MemPool* pool, std::int32_t first, std::int32_t step, std::int32_t count,
              Parser* parser, std::int32_t* list);

}  // namespace tavik::psm
