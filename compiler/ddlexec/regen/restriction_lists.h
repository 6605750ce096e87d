// Level-2 restriction lists: the condition of a view (its search condition) or of a domain
// (its check) as an AND of clauses, each an OR of simple predicates comparing a column or
// VALUE with a constant, so that the record interface can apply the restriction without
// SQL. A condition that is not that simple, or too large, gets no list; its object is then
// not restrictable at Level 2.
//
// The lists are built in a fixed area of entries, each naming one predicate node; clauses
// chain through their first entries' next-clause links, the predicates of a clause through
// next-alternative links. The subconditions that wait for their AND or OR sit on the
// compile context's restriction operand stack.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

namespace tavik::compiler::ddl {

inline constexpr std::int32_t restriction_entries = 400;
// A combination that leaves this many entries in use makes the condition too large.
inline constexpr std::int32_t restriction_entry_limit = 200;
// The longest value a restriction row takes, a leading minus sign included.
inline constexpr std::int32_t restriction_value_bytes = 64;
inline constexpr std::int32_t no_entry = -1;

struct RestrictionEntry {
  std::int32_t node;              // offset of the predicate node; 0 = free
  std::int32_t next_clause;       // entry number, no_entry for none
  std::int32_t next_alternative;  // entry number, no_entry for none
};

struct RestrictionArea {
  std::array<RestrictionEntry, restriction_entries> entries;
  std::int32_t free_hint;  // no free entry lies below it
  std::int32_t in_use;
};

}  // namespace tavik::compiler::ddl

using tavik::compiler::CompileContext;
using tavik::compiler::ddl::RestrictionArea;

// --- Conversion ---------------------------------------------------------------------------------

// 1 with *first the list's first entry when the condition was converted, else 0. The
// complement flag is nonzero for a domain's check, whose tree holds the complement of the
// condition as written.
TAVIK_API std::int32_t qrchl2(CompileContext* context, RestrictionArea* area, std::int32_t* first,
                              std::int32_t condition, std::int32_t complement);
// The conversion of a condition that qrchl2 accepted.
TAVIK_API std::int32_t qrcel2(CompileContext* context, RestrictionArea* area, std::int32_t* first,
                              std::int32_t condition, std::int32_t complement);

// --- Writing the rows ------------------------------------------------------------------------------

// Hand the list's rows to the catalog; a first entry of no_entry writes nothing. *status 0,
// or the catalog's status that stopped the writing.
TAVIK_API void qrwl2v(CompileContext* context, std::int32_t* status, std::int32_t view_id, RestrictionArea* area,
                      std::int32_t first);
TAVIK_API void qrwl2d(CompileContext* context, std::int32_t* status, std::int32_t domain_id,
                      RestrictionArea* area, std::int32_t first);

// --- Building blocks --------------------------------------------------------------------------------

// Clears the area and the operand stack.
TAVIK_API void qrinpo(CompileContext* context, RestrictionArea* area);
// Takes a free entry with both links none; no_entry when none can be taken.
TAVIK_API std::int32_t qranod(RestrictionArea* area);
// The AND and the OR of two lists; qrore answers no_entry when it runs out of entries.
TAVIK_API std::int32_t qrande(RestrictionArea* area, std::int32_t left, std::int32_t right);
TAVIK_API std::int32_t qrore(RestrictionArea* area, std::int32_t left, std::int32_t right);
// The operand stack; popping an empty stack is an internal error.
TAVIK_API void qrspsh(CompileContext* context, std::int32_t entry);
TAVIK_API std::int32_t qrspop(CompileContext* context);
