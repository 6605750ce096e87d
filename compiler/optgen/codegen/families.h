// The families of expression node kinds that qbeexp hands each step to, and the few pieces
// of generator state they share: the NULL constant and the read-through-index flag that a
// comparison sets for the column it is about to generate.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"
#include "compiler/optgen/codegen/expressions.h"

namespace tavik::compiler::codegen {

// One step of a node of each family; false when the kind is not the family's.
bool generate_leaf(CompileContext& c, std::int32_t kind, std::int32_t node, std::int32_t sub);
bool generate_set_function(CompileContext& c, std::int32_t kind, std::int32_t node, std::int32_t sub);
bool generate_arithmetic(CompileContext& c, std::int32_t kind, std::int32_t node, std::int32_t sub);
bool generate_string_function(CompileContext& c, std::int32_t kind, std::int32_t node, std::int32_t sub);

// The two-byte NULL constant of the compilation, made on first use.
Location null_constant(CompileContext& c);

// Set (1) by a comparison whose column is to be read from the key of the chosen index;
// the column consumes it.
inline std::int32_t& read_through_index(WorkArea& w) { return w.gen.expression_start[1]; }

// The default trim characters of TRIM, one constant per class of string (0 or -1: none yet),
// are kept in gen.expression_start[2] (character), gen.expression_end[0] (binary) and
// gen.expression_end[1] (national).

// Query record words of a DISTINCT set function's previous value {value, length slot,
// length, width, type code}.
namespace distinct_word {
inline constexpr std::int32_t value = 17;
inline constexpr std::int32_t length_slot = 18;
inline constexpr std::int32_t length = 19;
inline constexpr std::int32_t width = 20;
inline constexpr std::int32_t type = 21;
}  // namespace distinct_word

}  // namespace tavik::compiler::codegen
