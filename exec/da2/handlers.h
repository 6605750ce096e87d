// Instruction handlers of the moves, arithmetic, compares, compound statements and group
// buffers.
//
// Every handler is called by the interpreter with the address of its instruction's opcode
// word, the statement data area and the address of the program counter (which holds the
// instruction's position). It leaves the counter at the next position to run: its own
// position plus its length, its position plus a branch operand, or 1 after recording an
// error through daerr2_c. Operands are read in place from the instruction; values are
// addressed by byte offset in the data area (interpreter.h).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// --- Arithmetic and conversions -----------------------------------------------------------
TAVIK_API void daari2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);  // ADD SUB MUL
TAVIK_API void dadiv2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dacin2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dacni2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void damv22(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// Datetimes and intervals.
TAVIK_API void dadta2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dadtc2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dadtd2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dadtt2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);

// --- Compare and branch ---------------------------------------------------------------------
TAVIK_API void dacbf2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dacbt2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dacnf2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dacnt2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// NN2 writes its outcome into `outcome`, the run's copy of its operand 8: never into the
// program, which other runs may share.
TAVIK_API void dann22(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc,
                      std::int32_t* outcome);

// Compare routines of the string and key-bound handlers. `first` and `second` each point to
// three operand words: value offset, maximum length, length-field offset (-1 none).
// Results: 1 a side is NULL, 2 less, 3 equal, 4 greater, or a negative status.
// kind 1 CHAR (blank padded), any other NCHAR (U+0020 padded); collation 0 none.
TAVIK_API std::int32_t dacmpx1_c(const std::int32_t* data_area, const std::int32_t* first,
                                 const std::int32_t* second, std::int32_t kind, std::int32_t collation);
// Varying binary values: bytes over the smaller maximum, then the current lengths.
TAVIK_API std::int32_t dacmpvarbin1(const std::int32_t* first, const std::int32_t* second,
                                    const std::int32_t* data_area);

// --- Compound statements ----------------------------------------------------------------------
TAVIK_API void daipr2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);

// --- Group buffers of the row instructions ---------------------------------------------------
// AGB t, slot, mode: the slot's group buffer (allocated in the SQL pool on first use) set
// to the mode, pending, for TDA t.
TAVIK_API void daagb2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// AGE slot: writes a waiting group through the row access layer by the buffer's mode.
// session: the session record from TRV_COND on; thread: the run's thread context.
TAVIK_API void daage2_c(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc,
                        std::int32_t* session, std::intptr_t thread);
