// The MAE instruction set: the one table of the engine's abstract-machine opcodes.
//
// A MAE program is an array of 32-bit words: an opcode word 1..221 followed by a fixed
// number of operand words, BEG (41) first. This header owns the table of every opcode -
// mnemonic, length in words, position of its relative branch operand, how the interpreter
// runs it and what each operand word names - and everything else is derived from it: the
// `opinf` entries and the mnemonic string that other subsystems read through `datop2_c`
// and `dainf2_c`, the interpreter's decode, the lister's mnemonics and the load-time check
// of programs read from disk (program_check.h).
//
// The rows are a format shared by every code generator, the stored statements and the
// catalog images: lengths, branch positions and operand meanings cannot change without
// converting every stored program.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/platform/api.h"

namespace tavik::exec {

inline constexpr std::int32_t first_opcode = 1;
inline constexpr std::int32_t last_opcode = 221;
inline constexpr std::int32_t opcode_count = last_opcode;
inline constexpr std::int32_t mnemonic_length = 3;
inline constexpr std::int32_t longest_instruction = 15;  // RPL, RPU, RPX

// Branch-operand entry of the instructions whose targets are not at one fixed operand
// (NN2, CC2, CN2 carry two targets, RP2 a chain, MV2 none).
inline constexpr std::int16_t branch_varies = -1;

// How the interpreter runs an opcode.
enum class Execution : std::uint8_t {
  interpreter,  // inline in the dispatch loop
  handler,      // through its own handler
  rebuilt,      // rebuilt as the extended instruction `rebuilt_as` and run by its handler
  refused,      // listed, but stops a program like a word that is no opcode
};

// What one operand word names. The table gives each instruction's operands as tokens
// separated by blanks, one token per operand word: a kind letter, then for a sized kind
// the number of the operand that gives its size ("c3": a character value whose length is
// operand 3), for 'f' the size in bytes, for 'j' the range of codes ("j1:6"); a trailing
// '?' lets the operand be -1 (not given). The load-time check (program_check.h) holds
// every operand of a program read from disk to its kind.
enum class Operand : char {
  // Plain numbers.
  literal = 'i',          // used as it is: modes, ids, flags, words read by the caller, unused
  code = 'j',             // a code that indexes a table: must lie in the token's range
  count = 'n',            // byte or character count of a sized value
  precision = 'p',        // decimal precision of a number
  maximum = 'm',          // maximum length of a character value (characters)
  length_or_precision = 'e',  // a length or a precision (set-function accumulators)
  char_kind = 'q',        // 1 CHAR; any other value NCHAR (3 bytes a character) for 'c' and 'y'
  fold_function = 'Q',    // TRL's function: 4 and 5 work on NCHAR (3 bytes a character)
  cvi_value = 'u',        // CVI's value: -1 or 0..65535
  // Program positions.
  branch = 'b',           // relative branch: the instruction at position + operand
  return_point = 'r',     // relative resume position of EXI and EXN
  item_pointer = 'a',     // SCA's absolute position less one; JCA checks it when it jumps
  chain_head = 'H',       // RP2: relative position of the first compare entry of its chain
  chain_end = 'N',        // RP2: relative position after its embedded compare entries
  key_target_length = 'T',  // RP2: bytes filled at the first entry's value
  // Byte offsets into the statement data area.
  value = 'v',            // a value whose size the instruction does not fix: must start inside
  fixed = 'f',            // a value of the token's number of bytes
  bytes = 'y',            // bytes counted by the size operand (times 3 for NCHAR kind)
  text = 'c',             // indicator byte and the characters counted by the size operand
  national = 'g',         // indicator byte and 3 bytes per character counted by the size operand
  number = 'x',           // internal decimal number, or datetime or interval internal form, of
                          // the size operand's precision: both take p / 2 + 2 bytes
  accumulator = 'A',      // set-function value whose size operand is a byte length for MAX and
                          // MIN (the instruction's first operand 1 or 2), else a precision
  length_field = 'l',     // -1, or the length field of the value whose maximum is the size operand
  lob_value = 'B',        // LOB column value: 12 id bytes and a length of the maximum's digits
                          // (the size operand and the next one are its low and high words)
  // Byte offsets into the constant area.
  constant_text = 'k',    // indicator byte and the characters counted by the size operand
  constant_number = 'K',  // internal decimal number of the size operand's precision
  constant_bytes = 'h',   // bytes counted by the size operand
  // Word indexes of records in the statement data area.
  tda = 't',              // 1-based: a table descriptor area
  slot = 's',             // 1-based: one word (compiled pattern)
  group_slot = 'G',       // 1-based: group-buffer word of AGH and AGE, whose error reports read
                          // table context at it as if it named a TDA
  scan_position = 'S',    // 1-based: two words
  key_bound = 'R',        // 1-based: a ten-word key bound record
  data_word = 'w',        // 0-based: one word (CIN, CNI, SEE, the condition stack's count word)
};

// One row of the instruction table.
struct InstructionInfo {
  std::string_view mnemonic;   // three upper-case letters or digits
  std::int16_t length;         // words, opcode word included
  std::int16_t branch;         // 1-based operand number of the branch operand, 0 none, branch_varies
  Execution execution;
  std::uint8_t rebuilt_as;     // opcode of the extended instruction when execution is rebuilt
  std::string_view operands;   // one token per operand word (Operand)
};

namespace detail {
inline constexpr auto interpreter = Execution::interpreter;
inline constexpr auto handler = Execution::handler;
inline constexpr auto rebuilt = Execution::rebuilt;
inline constexpr auto refused = Execution::refused;

// Row k - 1 is opcode k: mnemonic, words, branch operand, execution, rebuilt as, operands.
inline constexpr std::array<InstructionInfo, opcode_count> instruction_table{{
    {"IGN", 2, 0, interpreter, 0, "t"},  // 1
    {"IGP", 2, 0, interpreter, 0, "t"},  // 2
    {"GNR", 3, 2, interpreter, 0, "t b"},  // 3
    {"GPR", 3, 2, interpreter, 0, "t b"},  // 4
    {"GUR", 3, 2, interpreter, 0, "t b"},  // 5
    {"GNX", 4, 3, interpreter, 0, "t t b"},  // 6
    {"GPX", 4, 3, interpreter, 0, "t t b"},  // 7
    {"LSR", 2, 0, interpreter, 0, "t"},  // 8
    {"PFU", 2, 0, interpreter, 0, "t"},  // 9
    {"INS", 3, 2, interpreter, 0, "t b"},  // 10
    {"UPD", 3, 2, interpreter, 0, "t b"},  // 11
    {"DEL", 3, 2, interpreter, 0, "t b"},  // 12
    {"LOA", 2, 0, interpreter, 0, "t"},  // 13
    {"SRT", 2, 0, interpreter, 0, "t"},  // 14
    {"DRP", 2, 0, interpreter, 0, "t"},  // 15
    {"CBF", 6, 5, handler, 0, "j1:6 y4 y4 n b"},  // 16
    {"CBT", 6, 5, handler, 0, "j1:6 y4 y4 n b"},  // 17
    {"CCF", 7, 6, interpreter, 0, "j1:6 c3 n c5 n b"},  // 18
    {"CCT", 7, 6, interpreter, 0, "j1:6 c3 n c5 n b"},  // 19
    {"CNF", 7, 6, handler, 0, "j1:6 x3 p x5 p b"},  // 20
    {"CNT", 7, 6, handler, 0, "j1:6 x3 p x5 p b"},  // 21
    {"MCF", 6, 5, rebuilt, 206, "i c3 m s b"},  // 22 as MXF
    {"MCT", 6, 5, rebuilt, 207, "i c3 m s b"},  // 23 as MXT
    {"TVF", 4, 3, interpreter, 0, "j1:2 v b"},  // 24
    {"TVT", 4, 3, interpreter, 0, "j1:2 v b"},  // 25
    {"IMC", 6, 0, handler, 0, "i s i v v?"},  // 26
    {"RMC", 6, 0, handler, 0, "i s i v v?"},  // 27
    {"SNV", 3, 0, interpreter, 0, "y2 n"},  // 28
    {"SZV", 3, 0, handler, 0, "x2 p"},  // 29
    {"SIV", 3, 0, handler, 0, "x2 p"},  // 30
    {"MVC", 5, 0, interpreter, 0, "c2 n c4 n"},  // 31
    {"MVN", 5, 0, interpreter, 0, "x2 p x4 p"},  // 32
    {"ADD", 6, 0, handler, 0, "i x3 p x5 p"},  // 33
    {"SUB", 6, 0, handler, 0, "i x3 p x5 p"},  // 34
    {"MUL", 6, 0, handler, 0, "i x3 p x5 p"},  // 35
    {"DIV", 6, 0, handler, 0, "i x3 p x5 p"},  // 36
    {"TRN", 5, 0, handler, 0, "x2 p i i"},  // 37
    {"SFB", 6, 0, handler, 0, "i x3 p A5 e"},  // 38
    {"SFH", 8, 0, handler, 0, "i x3 p A5 e A7 e"},  // 39
    {"SFE", 6, 0, handler, 0, "i x3 p A5 e"},  // 40
    {"BEG", 1, 0, interpreter, 0, ""},  // 41
    {"JMP", 2, 1, interpreter, 0, "b"},  // 42
    {"EXI", 2, 0, interpreter, 0, "r"},  // 43
    {"END", 2, 0, interpreter, 0, "i"},  // 44
    {"ISN", 3, 0, handler, 0, "t S"},  // 45
    {"ISP", 3, 0, handler, 0, "t S"},  // 46
    {"SKP", 3, 0, handler, 0, "t R"},  // 47
    {"SBF", 7, 5, handler, 0, "i y4 y4 n b R"},  // 48
    {"SBT", 7, 5, handler, 0, "i y4 y4 n b R"},  // 49
    {"SCF", 8, 6, rebuilt, 204, "i c3 m c5 m b R"},  // 50 as SXF
    {"SCT", 8, 6, rebuilt, 205, "i c3 m c5 m b R"},  // 51 as SXT
    {"SNF", 8, 6, handler, 0, "i x3 p x5 p b R"},  // 52
    {"SNT", 8, 6, handler, 0, "i x3 p x5 p b R"},  // 53
    {"SIC", 1, 0, interpreter, 0, ""},  // 54
    {"MVB", 4, 0, interpreter, 0, "y3 y3 n"},  // 55
    {"NN2", 9, -1, handler, 0, "j1:14 v i i i b b i"},  // 56
    {"CB2", 1, 0, refused, 0, ""},  // 57
    {"RP2", 8, -1, handler, 0, "H t i i T i N"},  // 58
    {"MV2", 4, -1, handler, 0, "y3 h3 n"},  // 59
    {"CC2", 9, -1, handler, 0, "i c5 k4 n n b b i"},  // 60
    {"CN2", 9, -1, handler, 0, "i x5 K4 p p b b i"},  // 61
    {"SRS", 3, 0, handler, 0, "x2 p"},  // 62
    {"TRL", 4, 0, handler, 0, "Q y3 n"},  // 63
    {"APC", 5, 0, rebuilt, 216, "c2 m c4 m"},  // 64 as APX
    {"LGI", 1, 0, refused, 0, ""},  // 65
    {"RSK", 2, 0, interpreter, 0, "R"},  // 66: the key bound record a scan skips by (its first word)
    {"SMF", 7, 5, refused, 0, "i i i i b i"},  // 67
    {"SMT", 7, 5, refused, 0, "i i i i b i"},  // 68
    {"SUN", 3, 0, interpreter, 0, "c2 n"},  // 69
    {"MTC", 5, 0, interpreter, 0, "c2 n c4 n"},  // 70
    {"GUX", 4, 3, interpreter, 0, "t t b"},  // 71
    {"TFN", 2, 1, interpreter, 0, "b"},  // 72
    {"IND", 3, 2, interpreter, 0, "t b"},  // 73
    {"EXN", 2, 0, interpreter, 0, "r"},  // 74
    {"SUS", 11, 0, handler, 0, "c2 m l2 c5 m l5 x8 p x10? p"},  // 75
    {"TRM", 8, 0, rebuilt, 212, "i i i f2 c6 m l6"},  // 76 as TRX
    {"ACV", 7, 0, rebuilt, 216, "c2 m l2 c5 m l5"},  // 77 as APX
    {"MVF", 7, 6, rebuilt, 206, "i c3 m l3 s b"},  // 78 as MXF
    {"MVT", 7, 6, rebuilt, 207, "i c3 m l3 s b"},  // 79 as MXT
    {"CCN", 6, 0, handler, 0, "x2 p i c5 n"},  // 80
    {"CNC", 7, 0, handler, 0, "c2 m l2 i x6 p"},  // 81
    {"SDT", 3, 0, interpreter, 0, "c2 n"},  // 82
    {"SVB", 7, 0, handler, 0, "i x3 p c5 n l5"},  // 83
    {"SVH", 10, 0, handler, 0, "i x3 p c5 n l5 c8 n l8"},  // 84
    {"SVE", 7, 0, handler, 0, "i x3 p A5 e l5"},  // 85
    {"TRG", 6, 0, handler, 0, "i x3 p x5 p"},  // 86
    {"TRT", 8, 0, handler, 0, "i x3 p x5 p x7 p"},  // 87
    {"NFC", 4, 0, handler, 0, "i x3 p"},  // 88
    {"MOD", 5, 0, handler, 0, "x2 p x4 p"},  // 89
    {"TRU", 7, 0, handler, 0, "i x3 p i x6 p"},  // 90
    {"ASC", 6, 0, handler, 0, "x2 p c4 m l4"},  // 91
    {"CHR", 6, 0, handler, 0, "c2 m l2 x5 p"},  // 92
    {"CHL", 6, 0, handler, 0, "x2 p c4 m l4"},  // 93
    {"POS", 9, 0, rebuilt, 210, "x2 p c4 m l4 c7 m l7"},  // 94 as POX
    {"REP", 9, 0, handler, 0, "c2 m l2 c5 m l5 x8 p"},  // 95
    {"RPL", 15, 0, rebuilt, 211, "i i c4 m l4 c7 m l7 c10 m l10 c13 m l13"},  // 96 as RPX
    {"DTA", 6, 0, handler, 0, "j1:10 x3 p x5 p"},  // 97
    {"DTD", 9, 0, handler, 0, "j1:5 x3 p i x6 p x8 p"},  // 98
    {"TDC", 8, 0, handler, 0, "i x3 p i c6 m l6"},  // 99
    {"TCD", 8, 0, handler, 0, "i c3 m l3 x6 p i"},  // 100
    {"TDN", 7, 0, handler, 0, "i x3 p i x6 p"},  // 101
    {"TND", 8, 0, handler, 0, "i i x4 p i x7 p"},  // 102
    {"TDD", 6, 0, handler, 0, "i x3 p x5 p"},  // 103
    {"DTC", 6, 0, handler, 0, "i x3 p y5 n"},  // 104
    {"DTW", 7, 0, handler, 0, "i i x4 p x6 p"},  // 105
    {"DTT", 6, 0, handler, 0, "x2 p i i i"},  // 106
    {"PST", 14, 0, handler, 0, "c2 m l2 c5 m l5 x8 p x10 p c12 m l12"},  // 107
    {"TAL", 9, 0, handler, 0, "c2 m l2 c5 m l5 x8 p"},  // 108
    {"IPR", 4, 0, handler, 0, "w i i"},  // 109
    {"BCS", 4, 0, interpreter, 0, "w i i"},  // 110
    {"ECS", 2, 0, interpreter, 0, "w"},  // 111
    {"SCA", 3, 2, interpreter, 0, "w a"},  // 112
    {"JCA", 2, 0, interpreter, 0, "w"},  // 113
    {"OPN", 2, 0, interpreter, 0, "i"},  // 114
    {"CLO", 2, 0, interpreter, 0, "i"},  // 115
    {"STR", 1, 0, interpreter, 0, ""},  // 116
    {"ETR", 2, 0, interpreter, 0, "i"},  // 117
    {"STM", 3, 0, interpreter, 0, "i i"},  // 118
    {"SEE", 3, 0, interpreter, 0, "i w"},  // 119
    {"GEE", 4, 0, refused, 0, "i i i"},  // 120
    {"CAL", 2, 0, interpreter, 0, "i"},  // 121
    {"LEA", 2, 0, interpreter, 0, "i"},  // 122
    {"SDV", 3, 0, handler, 0, "x2 p"},  // 123
    {"CIN", 4, 0, handler, 0, "x2 p w"},  // 124
    {"CNI", 4, 0, handler, 0, "w x3 p"},  // 125
    {"CVI", 3, 0, interpreter, 0, "f3 u"},  // 126
    {"DLA", 3, 2, interpreter, 0, "t b"},  // 127
    {"IMV", 10, 0, rebuilt, 208, "i s i c5 m l5 c8? m l8"},  // 128 as IMX
    {"RMV", 10, 0, rebuilt, 209, "i s i c5 m l5 c8? m l8"},  // 129 as RMX
    {"TRV", 10, 0, rebuilt, 212, "i i i c5 m l5 c8 m l8"},  // 130 as TRX
    {"MTV", 7, 0, handler, 0, "c2 m l2 c5 m l5"},  // 131
    {"MCW", 5, 0, interpreter, 0, "c2 n c4 n"},  // 132
    {"MVW", 7, 0, handler, 0, "c2 m l2 c5 m l5"},  // 133
    {"JMC", 2, 1, interpreter, 0, "b"},  // 134
    {"SNX", 7, 0, handler, 0, "c2 m l2 c5 m l5"},  // 135
    {"SMK", 2, 0, interpreter, 0, "i"},  // 136
    {"RMK", 2, 0, interpreter, 0, "i"},  // 137
    {"SEQ", 4, 0, interpreter, 0, "i i i"},  // 138
    {"CAC", 2, 0, interpreter, 0, "i"},  // 139
    {"BRK", 1, 0, interpreter, 0, ""},  // 140
    {"GDI", 6, 0, interpreter, 0, "i i i i i"},  // 141
    {"SDI", 3, 0, interpreter, 0, "i i"},  // 142
    {"GDC", 7, 0, interpreter, 0, "i i i i i i"},  // 143
    {"SDC", 4, 0, interpreter, 0, "i y3 n"},  // 144
    {"UOP", 5, 0, interpreter, 0, "i f129 m l3"},  // 145
    {"TCH", 8, 0, handler, 0, "i c3 m l3 c6 m l6"},  // 146
    {"THC", 8, 0, handler, 0, "i c3 m l3 c6 m l6"},  // 147
    {"MVP", 5, 0, interpreter, 0, "c2 n c4 n"},  // 148
    {"CPT", 9, 8, handler, 0, "i c3 m l3 c6 m l6 b"},  // 149
    {"CPF", 9, 8, handler, 0, "i c3 m l3 c6 m l6 b"},  // 150
    {"REF", 2, 0, interpreter, 0, "t"},  // 151
    {"WFR", 2, 0, interpreter, 0, "t"},  // 152
    {"MPV", 7, 0, handler, 0, "c2 m l2 c5 m l5"},  // 153
    {"MTP", 5, 0, handler, 0, "c2 n c4 n"},  // 154
    {"SPF", 10, 8, handler, 0, "i c3 m l3 c6 m l6 b R"},  // 155
    {"SPT", 10, 8, handler, 0, "i c3 m l3 c6 m l6 b R"},  // 156
    {"MRG", 2, 0, interpreter, 0, "t"},  // 157
    {"FMS", 3, 2, interpreter, 0, "t b"},  // 158
    {"RAS", 3, 0, interpreter, 0, "x2 p"},  // 159
    {"RAN", 3, 0, interpreter, 0, "x2 p"},  // 160
    {"MPW", 7, 0, handler, 0, "c2 m l2 c5 m l5"},  // 161
    {"MTW", 5, 0, handler, 0, "c2 n c4 n"},  // 162
    {"AGB", 4, 0, handler, 0, "t s i"},  // 163
    {"AGH", 3, 2, handler, 0, "G b"},  // 164
    {"AGE", 2, 0, handler, 0, "G"},  // 165
    {"MPR", 2, 0, interpreter, 0, "t"},  // 166
    {"MLO", 7, 0, handler, 0, "B2 i i B5 i i"},  // 167
    {"COC", 8, 0, handler, 0, "i i c4 n c6 n i"},  // 168
    {"COV", 10, 0, handler, 0, "i i c4 m l4 c7 m l7 i"},  // 169
    {"SCH", 10, 0, rebuilt, 214, "i i i x5 p y7 n y9 n"},  // 170 as SHX
    {"SOH", 12, 0, rebuilt, 214, "i i i x5 p y7 n l7 y10 n l10"},  // 171 as SHX
    {"ILB", 9, 0, handler, 0, "t B3 i i c6 m l6 q"},  // 172
    {"CUC", 7, 0, handler, 0, "c2 m l2 g5 m l5"},  // 173
    {"CCU", 7, 0, handler, 0, "g2 m l2 c5 m l5"},  // 174
    {"CUH", 8, 0, handler, 0, "i i i i i i i"},  // 175
    {"CHU", 8, 0, handler, 0, "i i i i i i i"},  // 176
    {"CUF", 9, 8, rebuilt, 202, "i g3 m l3 g6 m l6 b"},  // 177 as CXF
    {"CUT", 9, 8, rebuilt, 203, "i g3 m l3 g6 m l6 b"},  // 178 as CXT
    {"SUF", 8, 6, rebuilt, 204, "i g3 m g5 m b R"},  // 179 as SXF
    {"SUT", 8, 6, rebuilt, 205, "i g3 m g5 m b R"},  // 180 as SXT
    {"MUS", 5, 0, handler, 0, "g2 n g4 n"},  // 181
    {"AUV", 7, 0, rebuilt, 216, "g2 m l2 g5 m l5"},  // 182 as APX
    {"MTU", 7, 0, handler, 0, "g2 m l2 g5 m l5"},  // 183
    {"MUW", 5, 0, handler, 0, "g2 n g4 n"},  // 184
    {"MUV", 7, 0, handler, 0, "g2 m l2 g5 m l5"},  // 185
    {"TLU", 5, 0, rebuilt, 217, "i g3 m l3"},  // 186 as ULX
    {"USU", 11, 0, handler, 0, "g2 m l2 g5 m l5 x8 p x10? p"},  // 187
    {"UNL", 6, 0, handler, 0, "x2 p g4 m l4"},  // 188
    {"POU", 9, 0, rebuilt, 210, "x2 p g4 m l4 g7 m l7"},  // 189 as POX
    {"REU", 9, 0, handler, 0, "g2 m l2 g5 m l5 x8 p"},  // 190
    {"RPU", 15, 0, rebuilt, 211, "i i g4 m l4 g7 m l7 g10 m l10 g13 m l13"},  // 191 as RPX
    {"PSU", 14, 0, handler, 0, "g2 m l2 g5 m l5 x8 p x10 p g12 m l12"},  // 192
    {"TAU", 9, 0, handler, 0, "g2 m l2 g5 m l5 x8 p"},  // 193
    {"TVU", 10, 0, rebuilt, 212, "i i i g5 m l5 g8 m l8"},  // 194 as TRX
    {"MUC", 5, 0, interpreter, 0, "g2 n g4 n"},  // 195
    {"CCW", 7, 0, handler, 0, "g2 m l2 c5 m l5"},  // 196
    {"CUW", 7, 0, handler, 0, "c2 m l2 g5 m l5"},  // 197
    {"MUF", 7, 6, rebuilt, 206, "i g3 m l3 s b"},  // 198 as MXF
    {"MUT", 7, 6, rebuilt, 207, "i g3 m l3 s b"},  // 199 as MXT
    {"IMU", 10, 0, rebuilt, 208, "i s i g5 m l5 g8? m l8"},  // 200 as IMX
    {"RMU", 10, 0, rebuilt, 209, "i s i g5 m l5 g8? m l8"},  // 201 as RMX
    {"CXF", 11, 10, handler, 0, "i c3 m l3 c6 m l6 q i b"},  // 202
    {"CXT", 11, 10, handler, 0, "i c3 m l3 c6 m l6 q i b"},  // 203
    {"SXF", 10, 8, handler, 0, "i c3 m c5 m q i b R"},  // 204
    {"SXT", 10, 8, handler, 0, "i c3 m c5 m q i b R"},  // 205
    {"MXF", 9, 8, handler, 0, "i c3 m l3 s q i b"},  // 206
    {"MXT", 9, 8, handler, 0, "i c3 m l3 s q i b"},  // 207
    {"IMX", 11, 0, handler, 0, "i s i c5 m l5 c8? m l8 q"},  // 208
    {"RMX", 11, 0, handler, 0, "i s i c5 m l5 c8? m l8 q"},  // 209
    {"POX", 11, 0, handler, 0, "x2 p c4 m l4 c7 m l7 q i"},  // 210
    {"RPX", 15, 0, handler, 0, "c2 m l2 c5 m l5 c8 m l8 c11 m l11 q i"},  // 211
    {"TRX", 10, 0, handler, 0, "i c3 m l3 c6 m l6 q i"},  // 212
    {"SBX", 8, 0, handler, 0, "i x3 p c5 m l5 q"},  // 213
    {"SHX", 12, 0, handler, 0, "i x3 p c5 m l5 c8 m l8 q i"},  // 214
    {"SEX", 8, 0, handler, 0, "i x3 p A5 e l5 i"},  // 215
    {"APX", 8, 0, handler, 0, "c2 m l2 c5 m l5 q"},  // 216
    {"ULX", 6, 0, handler, 0, "i c3 m l3 q"},  // 217
    {"VDT", 5, 0, handler, 0, "i g3 m l3"},  // 218
    {"LCS", 1, 0, refused, 0, ""},  // 219
    {"IFU", 6, 0, handler, 0, "x2 p g4 m l4"},  // 220
    {"UFI", 6, 0, handler, 0, "g2 m l2 x5 p"},  // 221
}};
}  // namespace detail

// --- Decode ------------------------------------------------------------------------------
constexpr bool is_opcode(std::int32_t word) { return word >= first_opcode && word <= last_opcode; }

// The row of an opcode; `op` must satisfy is_opcode.
constexpr const InstructionInfo& instruction_info(std::int32_t op) {
  return detail::instruction_table[static_cast<std::size_t>(op - 1)];
}

// True for a word the interpreter runs: an opcode that is not refused.
constexpr bool is_runnable(std::int32_t word) {
  return is_opcode(word) && instruction_info(word).execution != Execution::refused;
}

constexpr bool is_refused(std::int32_t op) {
  return is_opcode(op) && instruction_info(op).execution == Execution::refused;
}

// The opcode of a mnemonic, 0 when there is none.
constexpr std::int32_t opcode_of(std::string_view mnemonic) {
  for (std::int32_t op = first_opcode; op <= last_opcode; ++op) {
    if (instruction_info(op).mnemonic == mnemonic) return op;
  }
  return 0;
}

// The opcode of a mnemonic the table must hold: a misspelt one stops the build.
consteval std::int32_t known_opcode(std::string_view mnemonic) {
  const std::int32_t op = opcode_of(mnemonic);
  if (op == 0) throw "unknown mnemonic";
  return op;
}

// Opcodes the interpreter and the code generators name, taken from the table by mnemonic:
// the numbers live only in the table.
namespace op {
inline constexpr std::int32_t beg = known_opcode("BEG");
inline constexpr std::int32_t jmp = known_opcode("JMP");
inline constexpr std::int32_t exi = known_opcode("EXI");
inline constexpr std::int32_t end = known_opcode("END");
inline constexpr std::int32_t nn2 = known_opcode("NN2");
inline constexpr std::int32_t rp2 = known_opcode("RP2");
inline constexpr std::int32_t mv2 = known_opcode("MV2");
inline constexpr std::int32_t cc2 = known_opcode("CC2");
inline constexpr std::int32_t cn2 = known_opcode("CN2");
inline constexpr std::int32_t exn = known_opcode("EXN");
inline constexpr std::int32_t jca = known_opcode("JCA");
inline constexpr std::int32_t cvi = known_opcode("CVI");
}  // namespace op

// --- The exchanged tables ----------------------------------------------------------------
// `opinf`: per opcode (opcode 1 first) its length and branch operand number as two signed
// 16-bit numbers, 884 bytes.
struct OpinfEntry {
  std::int16_t length;
  std::int16_t branch;
};
inline constexpr std::int32_t mnemonic_string_length = opcode_count * mnemonic_length;  // 663

// The table entries and the mnemonic string, built from the instruction table.
const std::array<OpinfEntry, opcode_count>& opinf();
std::string_view mnemonic_string();

}  // namespace tavik::exec

// --- Lookups for other subsystems --------------------------------------------------------
// Status word 0, or 1 for a word outside 1..221 (buffer untouched).
TAVIK_API void datop2_c(std::int32_t* status, std::uint8_t* buffer, std::int32_t offset, std::int32_t opcode);
// Status 0, -19901 when the branch number is -1 (results still stored), -19078 for a word
// outside 1..221 (results not written).
TAVIK_API void dainf2_c(std::int32_t* status, std::int32_t opcode, std::int32_t* length, std::int32_t* branch);
