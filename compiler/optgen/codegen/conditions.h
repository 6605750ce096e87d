// Search conditions: AND, OR, the six comparisons, IS NULL, LIKE, EXISTS and the scalar
// subquery as a value.
//
// In the branching modes (3 and 13, and 5 for comparisons) a condition never produces a truth
// value: it branches to the true or false label of the condition context or falls through.
// A comparison met while a scan's start or stop key is built moves its value into the key
// buffer instead, and in mode 13 a comparison on an index key part becomes a key skip test.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"

namespace tavik::compiler::codegen {

// Words of the marker bookkeeping (GeneratorWords::or_bookkeeping). A condition the
// optimizer gave a marker is guarded so that it only runs while its marker holds a value;
// the set-function code fills the registered markers and unregisters them.
namespace marker_word {
inline constexpr std::int32_t pending = 0;       // a guard is due before the next comparison
inline constexpr std::int32_t first_marker = 1;  // a TFN is due before the next null skip test
inline constexpr std::int32_t last = 2;          // the marker registered last
inline constexpr std::int32_t registered = 3;    // three slots of registered markers, 0 free
inline constexpr std::int32_t slots = 3;
}  // namespace marker_word

// True for the node kinds generated here.
bool condition_kind(std::int32_t kind);

// One step of the generation of such a node (the expression generator's protocol).
void generate_condition(CompileContext& c, std::int32_t node, std::int32_t sub);

}  // namespace tavik::compiler::codegen
