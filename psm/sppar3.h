// The parse loop of the stored-routine compiler: the scanner and parser run on the
// generated tables, every reduction that carries an action number reaches the routine of
// its category, and syntax errors become diagnostics with the toolkit's repair texts.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/parse/parser.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// Statuses of the parse.
inline constexpr std::int32_t status_syntax_error = -12740;  // "Syntax error, <%> assumed to mean <%>"
inline constexpr std::int32_t status_unhandled = -19300;     // "<%> unhandled production"
inline constexpr std::int32_t status_null_operand = -12836;  // "The keyword NULL cannot be used <%>"

// Parses the `length` national characters of `text` into the compile's tree, symbols and
// attributes. *status := 0, or -1 after a reported failure. CCB +121 afterwards: just past
// a final `;` that ended the parse, 0 when the parse ran to the end of the text.
TAVIK_API void spcpt3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t* text,
                        std::int32_t length);

// The category (1..26) of an action number; 0 for a number no rule carries.
TAVIK_API std::int32_t spcat3_c(std::int32_t action);

// The trigger event clause: sets the trigger attribute (kind 18) on the chain at CCB +96
// by the action at CCB +123. Status 0.
TAVIK_API void spaat3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, Parser* parser);
// Links operands to the operator node of the rule being reduced, by the action; the value
// left for the rule's left-hand side is the node (0 for an action that links nothing).
TAVIK_API void spbno3_c(MemPool* pool, std::int32_t ccb, std::int32_t action, Parser* parser);
// Option keywords: one attribute of the kind the action at CCB +123 names, appended to
// the chain at CCB +96 and, for cursors, triggers, handlers and routines, kept as the
// latest of its kind.
TAVIK_API void spc1a3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, Parser* parser);

}  // namespace tavik::psm
