// Constructors of expression nodes (expression_layout.h) and of list cells.
//
// Each takes the compile context first and, where it has one, the address of a two-word
// source position (null: position 0). It allocates its node in the current work-space
// area, sets every word (words it does not name are 0, the header words their initial
// values) and returns the node's offset. A constructor either returns a complete node or
// does not return: lack of workspace restarts the compilation, and an illegal operator
// or kind is an internal error.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// --- Operators ----------------------------------------------------------------------------
// Binary operator 0-5, 8-15, 102 or 103 (word 26 the extra word, word 19 the linked
// expression); any other is internal error -19229.
TAVIK_API std::int32_t qqcbix(tavik::compiler::CompileContext* ctx, const std::int32_t* pos, std::int32_t op,
                              std::int32_t left, std::int32_t right, std::int32_t extra, std::int32_t linked);
// Unary operators, single-operand functions and the quantified subquery operands.
TAVIK_API std::int32_t qqcunx(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t kind, std::int32_t operand);
// Set function of kind 16-20; any other kind is internal error -19268.
TAVIK_API std::int32_t qqcfnx(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t kind, std::int32_t quantifier, std::int32_t argument);
TAVIK_API std::int32_t qqcasx(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t target, std::int32_t value);

// --- Predicates ---------------------------------------------------------------------------
TAVIK_API std::int32_t qqclix(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t value, std::int32_t negated, std::int32_t like4,
                              std::int32_t pattern, std::int32_t escape);
TAVIK_API std::int32_t qqcisx(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t operand, std::int32_t not_null);
TAVIK_API std::int32_t qqcexx(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t negated, std::int32_t subquery);
TAVIK_API std::int32_t qqcolx(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t negated, std::int32_t start1, std::int32_t end1,
                              std::int32_t start2, std::int32_t end2);

// --- Values ---------------------------------------------------------------------------------
TAVIK_API std::int32_t qqcqux(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t query);
TAVIK_API std::int32_t qqccmx(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t column_name);
TAVIK_API std::int32_t qqcnux(tavik::compiler::CompileContext* ctx, const std::int32_t* pos);
TAVIK_API std::int32_t qqcdef(tavik::compiler::CompileContext* ctx, const std::int32_t* pos);
TAVIK_API std::int32_t qqcusx(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t which);
// Literal: word 8 holds the type code, VARCHAR, NCHAR VARYING and VARBINARY stored as
// CHARACTER, NCHAR and BINARY.
TAVIK_API std::int32_t qqcvax(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t type, std::int32_t value, std::int32_t mark);
// Value holder; with an operand it shares the operand's data type node.
TAVIK_API std::int32_t qqclvx(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t operand);
TAVIK_API std::int32_t qqchox(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t name, std::int32_t indicator, std::int32_t number);
TAVIK_API std::int32_t qqcseq(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t which, std::int32_t name);
// Result column of a query expression, at the compile context's current position.
TAVIK_API std::int32_t qqcuex(tavik::compiler::CompileContext* ctx);

// --- CAST and CASE -------------------------------------------------------------------------
TAVIK_API std::int32_t qqccst(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t operand, std::int32_t type, std::int32_t domain,
                              std::int32_t collation);
TAVIK_API std::int32_t qqccas(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t whens, std::int32_t operand, std::int32_t holder);
TAVIK_API std::int32_t qqcswc(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t condition, std::int32_t result);

// --- Functions ------------------------------------------------------------------------------
TAVIK_API std::int32_t qqcmfn(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t kind, std::int32_t first, std::int32_t second);
TAVIK_API std::int32_t qqcsfn(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t kind, std::int32_t first, std::int32_t second, std::int32_t third,
                              std::int32_t fourth);
TAVIK_API std::int32_t qqcsub(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t string, std::int32_t start, std::int32_t length);
TAVIK_API std::int32_t qqctrm(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t specification, std::int32_t character, std::int32_t source);
TAVIK_API std::int32_t qqcext(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t field, std::int32_t source);
TAVIK_API std::int32_t qqcpos(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t searched_for, std::int32_t searched_in);
TAVIK_API std::int32_t qqcufn(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t name, std::int32_t arguments, std::int32_t argument_count);

// --- List cells -------------------------------------------------------------------------------
// Prepends the element (a new cell {element, list}); element 0 returns the list as it is.
TAVIK_API std::int32_t qqclst(tavik::compiler::CompileContext* ctx, std::int32_t list, std::int32_t element);
// Overwrites the cell with {element, next}; cell 0 is internal error -19233.
TAVIK_API void qqwlst(tavik::compiler::CompileContext* ctx, std::int32_t cell, std::int32_t next,
                      std::int32_t element);
