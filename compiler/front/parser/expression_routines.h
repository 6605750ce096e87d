// The parser's routines behind the expression actions: the LIKE-prefix analysis, the
// COALESCE expansion, national literals, LOB lengths, and the recognition of function
// calls by name.
#pragma once

#include <array>
#include <cstdint>

#include "compiler/front/workspace/compile_context.h"
#include "runtime/platform/api.h"

namespace tavik::compiler::parser {

// A bound buffer of qfopli: a 4-byte length and the bound's bytes.
inline constexpr std::int32_t like_bound_bytes = 15'000;
inline constexpr std::int32_t like_buffer_bytes = 4 + like_bound_bytes;

// National literals hold at most this many characters after normalisation.
inline constexpr std::int32_t national_literal_chars = 5'000;

// The constant prefix of a LIKE pattern as qfopli finds it: its bytes (at most
// like_bound_bytes) into `prefix`, the pattern's nationality into `national`, and its
// length in bytes; -1 when the pattern gives no range. Adds 1 to position[1] for every
// pattern character it examines.
std::int32_t like_prefix(CompileContext& c, std::int32_t pattern, std::int32_t escape, std::uint8_t* prefix,
                         bool& national, std::int32_t* position);

// The source position (words 0-1) of an expression node.
std::array<std::int32_t, 2> expression_position(CompileContext& c, std::int32_t node);

}  // namespace tavik::compiler::parser

// 1 when the LIKE pattern (a literal) is a constant prefix followed only by percent signs:
// both buffers then hold the bounds of the prefix range, 15,000 bytes each; 0 otherwise.
// The escape is a literal node or 0. Adds 1 to position[1] for every pattern character
// it examines.
TAVIK_API std::int32_t qfopli(tavik::compiler::CompileContext* context, std::int32_t pattern, std::int32_t escape,
                              std::uint8_t* lower, std::uint8_t* upper, std::int32_t* position);
// CASE WHEN a1 IS NOT NULL THEN a1 ELSE (the same over a2 ...) END over the list of at
// least two arguments.
TAVIK_API std::int32_t qftrco(tavik::compiler::CompileContext* context, const std::int32_t* position,
                              std::int32_t arguments, std::int32_t count);
// The national literal (3 bytes a character) in normalisation form C as a counted string
// of the work space.
TAVIK_API std::int32_t qfcdtn(tavik::compiler::CompileContext* context, const std::uint8_t* text,
                              std::int32_t offset, std::int32_t length);
// The number text times the unit factor (0 none, 1 K, 2 M, 3 G) as a signed 64-bit value
// in two words; 0 on success, non-zero when the text, the unit or the product is invalid.
TAVIK_API std::int32_t qfcosb(std::int32_t* high, std::int32_t* low, const std::uint8_t* text, std::int32_t offset,
                              std::int32_t length, std::int32_t unit);
// The expression node of a call written name(arguments): a function of the catalog with
// that arity, a built-in function, or a call of a user-defined function for analysis to
// resolve. The arguments are a list in source order.
TAVIK_API std::int32_t qffunc(tavik::compiler::CompileContext* context, const std::int32_t* position,
                              std::int32_t name, std::int32_t arguments, std::int32_t count);
