// The semantic pass of the stored-routine compiler: after the parse, every symbol of the
// compilation is checked (declarations, conditions, handlers, the trigger) and every
// statement list walked bottom-up (access class, determinism, argument counts, the
// statements a trigger may not hold, RETURN and CALL rules). Violations are diagnostics at
// CCB +120; only a failing called routine ends the pass with its status.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// The DIAGNOSTICS SIZE of SET TRANSACTION or SET SESSION must be a positive integer literal:
// what the size's symbol is, by the rule the pass reports and the code generation of a
// routine stored unchecked refuses.
inline constexpr std::int32_t status_diagnostics_size =
    -12846;  // "The value for diagnostics size must be positive"
// A literal beyond the integer range does not convert, and counts as the 0 a failed
// conversion gives: it is refused with its text, as 0 is.
struct DiagnosticsSize {
  enum class Fault { none, not_a_literal, negative, zero, too_large };
  Fault fault = Fault::none;
  std::int64_t value = 0;  // the literal's digits, up to the first beyond 10^12
};
DiagnosticsSize diagnostics_size_of(MemPool* pool, std::int32_t s);

// A result-set procedure hands on each row once, as it returns it, and no row can be read
// again: a CALL of one asked to scroll, as a client's cursor or as a routine's SCROLL cursor,
// is refused with this status, by the pass and by the code generation of a routine stored
// unchecked.
inline constexpr std::int32_t status_not_scrollable = -12646;  // "Precompiled statement is not scrollable"
// The statuses above: what the pass reports of the user's text, which a code generation
// that meets the same text ends with as it is, never as a fault of its own.
constexpr bool is_check_status(std::int32_t status) {
  return status == status_diagnostics_size || status == status_not_scrollable;
}

TAVIK_API void spsem3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb);
// Checks one symbol and the attributes on its chain; marks it done (+8 := 1).
TAVIK_API void spssc3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t symbol);
// Checks one attribute of the owner symbol.
TAVIK_API void spasc3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t attribute,
                        std::int32_t owner);
// Checks the statement list that starts at the node.
TAVIK_API void sptsc3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t first,
                        std::int32_t owner);
// Duplicate check of one condition value of a handler against the handlers of its scope.
TAVIK_API void spces3_c(MemPool* pool, std::int32_t ccb, std::int32_t handler, std::int32_t value);


// Operand check of one binary operation node: types the result record from the left and
// right references, reporting what does not fit.
TAVIK_API void spchkexpr3_c(MemPool* pool, std::int32_t ccb, std::int32_t result, std::int32_t left,
                            std::int32_t operation, std::int32_t right);
// Checks the symbol's type against the check class of the expected type (a data-type
// attribute); an untyped symbol that passes takes the expected type. *out is the number of
// diagnostics the check added.
TAVIK_API void spchktype3_c(std::int32_t* out, MemPool* pool, std::int32_t ccb, std::int32_t expected,
                            std::int32_t symbol);
// Required class of argument i (from 1) of a call node, for an argument of the given type
// (a data-type attribute, or -1 for a missing one).
TAVIK_API std::int32_t spgft3_c(MemPool* pool, std::int32_t ccb, std::int32_t call, std::int32_t i,
                                std::int32_t argument);
// The type an untyped marker gets in argument i of the call's n arguments, written into
// the data-type attribute; positions that are not typed are left alone.
TAVIK_API void spgfa3_c(MemPool* pool, std::int32_t call, std::int32_t type, std::int32_t i, std::int32_t arguments);
// The field of an EXTRACT node against the type of its source reference.
TAVIK_API void spfex2_c(MemPool* pool, std::int32_t ccb, std::int32_t extract, std::int32_t source_reference);

}  // namespace tavik::psm
