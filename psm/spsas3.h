// Stores of a routine's values: the one MAE instruction that moves and converts a source
// value into a variable, parameter, temporary or result, chosen by the type classes and
// exact types of both sides and by the statement being generated. Preparatory steps (a
// range check, a conversion into a temporary, a rounding step) are emitted here; the last
// instruction is handed back for the caller to emit.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// Room the callers give the operand words of the instruction handed back.
inline constexpr std::int32_t store_operand_words = 14;

// The store of symbol `source` (0: no source, the target becomes null) into symbol
// `target`; a target code of 0 takes the target's declared type code.
TAVIK_API void spsas3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        std::int32_t source, std::int32_t target, std::int32_t target_code, std::int32_t* opcode,
                        std::int32_t* operands);
// The same for a target described by its type attribute, symbol type, code, byte offset and
// size; row types are copied whole when their fields match one to one, field by field
// otherwise.
TAVIK_API void spsad3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        std::int32_t source, std::int32_t target_type, std::int32_t target_symbol_type,
                        std::int32_t target_code, std::int32_t target_offset, std::int32_t target_size,
                        std::int32_t* opcode, std::int32_t* operands);
// The store of the `field`-th (from 1) scalar field of row `source`, nested rows depth first,
// into a scalar target described as for spsad3_c: how a RETURN's row reaches the routine's
// result items, each its own field. An untyped NULL field makes the target null.
void spsad_field_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                   std::int32_t source, std::int32_t field, std::int32_t target_type,
                   std::int32_t target_symbol_type, std::int32_t target_code, std::int32_t target_offset,
                   std::int32_t target_size, std::int32_t* opcode, std::int32_t* operands);
// The decision for one pair of scalar values.
TAVIK_API void spsad2_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        std::int32_t source, std::int32_t target_type, std::int32_t target_symbol_type,
                        std::int32_t target_code, std::int32_t target_offset, std::int32_t target_size,
                        std::int32_t* opcode, std::int32_t* operands);
// Emits the range check of a store into SMALLINT, INTEGER or BIGINT: a value outside the
// type raises -10312 when the statement runs. Nothing for a temporary (symbol type 1).
TAVIK_API void spvdr3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        std::int32_t target_symbol_type, std::int32_t target_code, std::int32_t source,
                        std::int32_t source_type);
// The datetime code of a type code: 1 DATE, 2 TIME, 3 TIMESTAMP, 4..16 the intervals, 0 for
// the other scalar types, -1 for the provisional interval results.
TAVIK_API std::int32_t spdtm3_c(std::int32_t code);
// Moves symbol `source` into symbol `target` and emits: bytes when passed_as_is holds, else
// the store of spsas3_c.
TAVIK_API void spmtm3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        std::int32_t target, std::int32_t source);
// Whether a value of type code, length and scale, in storage of the size of the target's,
// is a value of the target's type as it is: one type class and, for numbers, every digit
// kept. Else it is stored through spsas3_c, which converts it.
bool held_as_is(MemPool* pool, std::int32_t target_type, std::int32_t code, std::int32_t length,
                std::int32_t scale);
// Whether a value of the source type in a place of the source size is read as a value of the
// target type in a place of the target size as it is: equal sizes, and numbers of one storage
// form that keep every digit, or one type code, or two varying texts of one family. Anything
// else goes through an assignment, which converts, pads and checks it.
bool passed_as_is(std::int32_t target_code, std::int32_t target_length, std::int32_t target_scale,
                  std::int32_t target_size, std::int32_t source_code, std::int32_t source_length,
                  std::int32_t source_scale, std::int32_t source_size);
// Emits the pending moves back from a call's temporaries into their arguments and empties
// the list.
TAVIK_API void spptm3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program);
// Converts the source into a fresh varying temporary of the other character width (a
// single-byte source becomes national, any other single-byte) and copies the first `count`
// of the new operand words {value, length, length field, ...} over the caller's operands
// from operand number `position` (1 is operands[0]) on.
TAVIK_API void spimplcast3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t source,
                             std::int32_t* program, std::int32_t* operands, std::int32_t position,
                             std::int32_t count);

// Numeric arithmetic `target := target <opcode> source` for ADD, SUB, MUL or DIV: the
// operands {mode, target, precision, source, precision}, mode 1 when either side is an
// approximate FLOAT(p), FLOAT or DOUBLE PRECISION. A DIV into an exact integer or an interval
// without fraction is emitted here and the truncation that follows is handed back in its
// place (*opcode becomes TRN or DTT).
TAVIK_API void spnao3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        std::int32_t* opcode, std::int32_t target, std::int32_t source, std::int32_t* operands);
// Datetime arithmetic `first := first <operator> second` with ADD or SUB and one interval
// side: DTA with its function code and {function, datetime, precision, interval, precision}.
// An interval first operand is first saved in a temporary and the datetime copied into its
// storage, so that the result lands in the first operand's storage.
TAVIK_API void spdta3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        std::int32_t operation, std::int32_t first, std::int32_t second, std::int32_t* opcode,
                        std::int32_t* operands);
// The difference of two datetimes `first := first - second` as an interval of the check
// class `interval_class` (17 year-month, else day-time): DTD with its mode.
TAVIK_API void spdtd3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t interval_class,
                        std::int32_t first, std::int32_t second, std::int32_t* opcode, std::int32_t* operands);
// The type code of a LIKE predicate's pattern, from the first conditional jump on the sibling
// chain from the node, and its collation; 0 when there is none.
TAVIK_API void spgetliketype3_c(MemPool* pool, std::int32_t node, std::int32_t* type_code, std::int32_t* collation,
                                std::int32_t* explicit_collation);

}  // namespace tavik::psm
