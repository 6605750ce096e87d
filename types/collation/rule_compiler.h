// The rule compiler's work records and build steps (internal structures; the routines are
// exported under their own names). Work records and strings live in chunks that are
// freed when a compilation ends; the tailoring they produce belongs to the collation.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"
#include "types/collation/collation.h"
#include "types/collation/rule_runtime.h"

namespace tavik {

// A work string: a count followed by code points, canonically decomposed.
struct WorkString {
  std::int32_t count;
  std::uint32_t code_points[1];  // count of them (the chunk holds the rest)
};

struct CollationDifference {
  std::int32_t relation;  // 1 primary, 2 secondary, 3 tertiary, 4 identical
  CollationDifference* next;
  WorkString* string;
};

struct CollationRule {
  CollationRule* next;
  CollationDifference* differences;
  WorkString* reset;
};

}  // namespace tavik

TAVIK_API std::int32_t collatorgrmAction(std::int32_t action, std::intptr_t* values, tavik::CompiledCollation* collation);
TAVIK_API tavik::WorkString* string(tavik::CompiledCollation* collation, tavik::WorkString* string, std::uint32_t cp);
TAVIK_API void attribute(tavik::CompiledCollation* collation, tavik::RuleScanner* scanner);
TAVIK_API void generateDelta(tavik::CompiledCollation* collation, tavik::CollationRule* rules);
TAVIK_API void makeIndex(tavik::CompiledCollation* collation, tavik::CollationRule* rules);
TAVIK_API void generateRule(tavik::CompiledCollation* collation, tavik::CollationRule* rule);
TAVIK_API std::uint32_t addContraction(tavik::CompiledCollation* collation, std::uint32_t current, std::uint32_t value,
                                       std::uint32_t prefix, const std::uint32_t* code_points, std::int32_t count);

namespace tavik::collation {

constexpr std::uint32_t kNoPrefix = 0xFFFFFFFF;

// Growth of the tailoring's lists (the memory handle's recovery point on exhaustion).
void grow_slots(CompiledCollation& c, std::int32_t slots);
std::int32_t add_expansion(CompiledCollation& c, const std::uint32_t* elements, std::int32_t n);
// One element as a table value: itself, or a one-element expansion when its low byte
// would read as a tag.
std::uint32_t element_value(CompiledCollation& c, std::uint32_t element);
// Shrinks the tailoring's arrays to their used sizes.
void shrink_tailoring(CompiledCollation& c);

}  // namespace tavik::collation
