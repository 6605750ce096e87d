// Expression actions of the stored-routine compiler: values and literals, predicates,
// operand lists and CASE expressions, diagnostics items, built-in functions and calls of
// stored functions become expression trees while they are parsed. Inside an embedded SQL
// statement no trees are built: only the argument counts of calls are kept, and each
// stored function the SQL text calls is recorded as a usage of the routine.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/parse/parser.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// Statuses of the expression actions.
inline constexpr std::int32_t status_set_function = -12213;  // "Set function not specified in a SELECT clause ..."
inline constexpr std::int32_t status_domain_in_psm = -12747;  // "Use of domains in PSM control statements not allowed"
inline constexpr std::int32_t status_no_function = -12831;  // "The function <%> does not exist ..."

// Values: a variable, parameter or literal as a value or an assignment target, COLLATE,
// and sequence values. The node becomes the rule's value.
TAVIK_API void spcnn3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t action,
                        Parser* parser);
// Predicates, value and argument lists and CASE expressions.
TAVIK_API void spiex3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t action,
                        Parser* parser);
// Diagnostics items, built-in functions and calls of functions by name.
TAVIK_API void spcfi3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t action,
                        Parser* parser);

// Appends `count` values of the rule being reduced (positions first, first + step, ...)
// to the operand list *list, each as an item (kind 9). A new list starts with an
// item-count record (kind 14) holding the count; an existing one has the count added to
// its first item-count record.
TAVIK_API void sppar3_c(std::int32_t* status, MemPool* pool, std::int32_t first, std::int32_t step,
                        std::int32_t count, Parser* parser, std::int32_t* list);

}  // namespace tavik::psm
