// The MAE program lister: one line per instruction with fixed columns for its position,
// mnemonic, opcode and operands, then free-form operand texts. Mnemonics, lengths and
// opcodes come from the one instruction table (exec/datop2/instruction_set.h); this module
// only fixes how each instruction is shown.
//
// One decoder serves three uses, chosen by the mode word of the decode result
// (dump_layout.h): listing a whole program for the statement dumps, printing the
// instruction about to run with live values for the tracer, and scanning a program for
// where its instructions end. Programs and data areas may come from a damaged dump: the
// lister reads nothing past the program or the data area it is given, and a program that
// runs past its end is listed up to there, followed by a line naming the damage.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::exec {

// True for the row instructions, whose TDA column marks the trace block.
bool is_row_instruction(std::int32_t op);

}  // namespace tavik::exec

// --- One instruction ------------------------------------------------------------------
// result: the decode result (words 0..2 out, word 3 the mode in). instruction: the opcode
// word; available: the program words from it to the program's end. data: the statement
// data area of data_words words. pc: the instruction's 1-based position. trace: a trace
// block (null or a private one of zeros for listings). filter 1 prints only row instructions.
TAVIK_API void dttin2_c(std::int32_t* result, const std::int32_t* instruction, std::int32_t available,
                        const std::int32_t* data, std::int32_t data_words, std::int32_t pc, std::int32_t* trace,
                        std::int32_t filter, std::int32_t* output);

// --- Whole programs -------------------------------------------------------------------
// Lists the program of program_words words from position 1. mode 0 stops after the last
// reachable end-type instruction, mode 1 at a word -1 following an instruction, any other
// mode only at an unknown opcode (or the program's end).
TAVIK_API void dtdmp2_c(const std::int32_t* program, std::int32_t program_words, const std::int32_t* data,
                        std::int32_t data_words, std::int32_t mode, std::int32_t filter, std::int32_t* output);
// The 1-based position just past the program's last instruction, or the negative status
// of an instruction that cannot be decoded.
TAVIK_API void dteop2(std::int32_t* result, const std::int32_t* program, const std::int32_t* program_words,
                      const std::int32_t* data, const std::int32_t* data_words, std::int32_t* output);

// --- Writers of the listing line ---------------------------------------------------------
// The pieces the decoder builds a line from, for callers that compose lines of their own.
// Each takes the line (a buffer of 160 characters) and its current length, writes into it
// and stores the new length; fixed columns widen a shorter line with blanks, appended
// numbers and texts grow it up to 160 characters. data is a statement data area of
// data_words words; a TDA or index operand is a 1-based word index into it, and nothing
// outside it is read.

// The mnemonic (text at offset, length) into columns 6..10 and the opcode into 12..14.
TAVIK_API void dtins2_c(char* line, std::int32_t* line_length, const char* mnemonic, std::int32_t offset,
                        std::int32_t length, std::int32_t opcode);
// A number right-aligned in columns column..column + width - 1, '*' over them when it
// does not fit; a field outside the 160 characters is not written.
TAVIK_API void dtcci2_c(char* line, std::int32_t* line_length, std::int32_t value, std::int32_t column,
                        std::int32_t width);
// An appended number in decimal, left out when it does not fit; an appended text, cut at 160.
TAVIK_API void dtapi2_c(char* line, std::int32_t* line_length, std::int32_t value);
TAVIK_API void dtapc2_c(char* line, std::int32_t* line_length, const char* text, std::int32_t offset,
                        std::int32_t length);
// The TDA column of a row instruction: also stores the operand into the trace block's
// word 5 and, with its r-trace on, sets its word 0. dtcid2_c writes the column only.
TAVIK_API void dttda2_c(char* line, std::int32_t* line_length, std::int32_t operand, std::int32_t* trace);
TAVIK_API void dtcid2_c(char* line, std::int32_t* line_length, std::int32_t operand);
// pc + offset into the EIP column; the operand into the IDA column.
TAVIK_API void dteip2_c(char* line, std::int32_t* line_length, std::int32_t pc, std::int32_t offset);
TAVIK_API void dtida2_c(char* line, std::int32_t* line_length, std::int32_t operand);
// " tableid=" and word 24 of the TDA.
TAVIK_API void dttid2_c(char* line, std::int32_t* line_length, const std::int32_t* data,
                        std::int32_t data_words, std::int32_t tda);
// "Ix-Only" in the Optype column when word 0 of the TDA is non-zero, and " indexid=" with
// word 24 of the index operand's area appended.
TAVIK_API void dtiid2_c(char* line, std::int32_t* line_length, const std::int32_t* data,
                        std::int32_t data_words, std::int32_t tda, std::int32_t index);
// The TDA's scan state (word 19) in the Optype column, only when mode is the run-time
// mode (0): "next", "next(p)" or "current".
TAVIK_API void dttdc2_c(char* line, std::int32_t* line_length, const std::int32_t* data,
                        std::int32_t data_words, std::int32_t tda, std::int32_t mode);
// A datetime field code as its text in the TDA column.
TAVIK_API void dtdtx2_c(char* line, std::int32_t* line_length, std::int32_t code);
// Optype decoders: the code's text in the Optype column (cut to its 7 characters), or the
// number when the decoder has no text for it. dtcop2_c: comparisons, a negative code
// marked "(R)"; dtfop2_c set functions; dtaop2_c exactness; dtmop2_c LIKE; dtdao2_c,
// dtddo2_c, dtdtt2_c and dtdty2_c datetime arithmetic, differences, conversions and
// types; dttrm2_c transaction modes; dttro2_c TRIM sides; dttrr2_c transaction ends;
// dtpop2_c rounding; dtilf2_c insert or load.
TAVIK_API void dtcop2_c(char* line, std::int32_t* line_length, std::int32_t code);
TAVIK_API void dtfop2_c(char* line, std::int32_t* line_length, std::int32_t code);
TAVIK_API void dtaop2_c(char* line, std::int32_t* line_length, std::int32_t code);
TAVIK_API void dtmop2_c(char* line, std::int32_t* line_length, std::int32_t code);
TAVIK_API void dtdao2_c(char* line, std::int32_t* line_length, std::int32_t code);
TAVIK_API void dtddo2_c(char* line, std::int32_t* line_length, std::int32_t code);
TAVIK_API void dtdtt2_c(char* line, std::int32_t* line_length, std::int32_t code);
TAVIK_API void dtdty2_c(char* line, std::int32_t* line_length, std::int32_t code);
TAVIK_API void dttrm2_c(char* line, std::int32_t* line_length, std::int32_t code);
TAVIK_API void dttro2_c(char* line, std::int32_t* line_length, std::int32_t code);
TAVIK_API void dttrr2_c(char* line, std::int32_t* line_length, std::int32_t code);
TAVIK_API void dtpop2_c(char* line, std::int32_t* line_length, std::int32_t code);
TAVIK_API void dtilf2_c(char* line, std::int32_t* line_length, std::int32_t code);
