// Layout of a LIKE pattern program: header words, opcodes, instruction sizes, the
// backtracking entry and the codes the compilers and matchers return.
//
// This layout is part of a stored and exchanged format: self-contained programs are kept
// and run without their pattern, and the execution machine runs external programs with
// a matcher of its own. Change nothing here without changing every reader.
//
// A program is an array of signed 32-bit words addressed by 1-based word index:
//   word 1  program length (external: first word after the last instruction;
//           self-contained: last word of the copied pattern), or a negative error code
//   word 2  backtracking storage the matcher needs, in words (0: never backtracks)
//   word 3  1-based word index at which the literal text starts
//   word 4  RETRY, the instruction every failed instruction continues at
//   word 5… instructions: an opcode word followed by its operands
// A literal operand is a byte offset (from the start of word 3's word of the literal
// area) and a byte length.
#pragma once

#include <cstdint>
#include <optional>

namespace tavik::like {

inline constexpr std::int32_t word_length = 1;
inline constexpr std::int32_t word_storage = 2;
inline constexpr std::int32_t word_strings = 3;
inline constexpr std::int32_t word_retry = 4;
inline constexpr std::int32_t first_instruction = 5;

// Word 3 of a freshly compiled external program: the caller must place the literal area.
inline constexpr std::int32_t strings_unplaced = -10000;

inline constexpr std::int32_t op_retry = 1;  // pop the newest entry and resume it
inline constexpr std::int32_t op_exit = 2;   // match
inline constexpr std::int32_t op_eos = 3;    // match at the end of the value
inline constexpr std::int32_t op_eosr = 4;   // k: match within k bytes of the end
inline constexpr std::int32_t op_smc = 5;    // offset, length: search to the end
inline constexpr std::int32_t op_rsmc = 6;   // offset, length, window: search in a window
inline constexpr std::int32_t op_clb = 7;    // offset, length: compare in place
inline constexpr std::int32_t op_fstep = 8;  // n: step over n bytes
inline constexpr std::int32_t op_fpos = 9;   // n: move to n bytes before the end

// Words of the instruction with this opcode, operands included; 0 for an unknown opcode.
constexpr std::int32_t instruction_words(std::int32_t opcode) {
  constexpr std::int32_t words[] = {0, 1, 1, 1, 2, 3, 4, 3, 2, 2};
  return opcode >= op_retry && opcode <= op_fpos ? words[opcode] : 0;
}

// A backtracking entry: instruction index, position to resume at, skip count.
inline constexpr std::int32_t entry_words = 3;

// Word 1 after a failed compile.
inline constexpr std::int32_t error_bad_escape = -10314;     // external, mode 3
inline constexpr std::int32_t error_program_full = -11011;   // external
inline constexpr std::int32_t error_self_contained = -1;     // any self-contained failure

// Matcher results.
inline constexpr std::int32_t result_match = 1;
inline constexpr std::int32_t result_no_match = 2;
inline constexpr std::int32_t result_invalid = -1;

// Where literal operands are read: base + offset. `size` is the area's extent in bytes,
// or -1 when only the caller knows it (the external form's data area).
struct LiteralArea {
  const std::uint8_t* base;
  std::int64_t size;
};

// The string storage of a self-contained program (words 3 to 1), or nothing when those
// words do not describe a text area after the instructions.
inline std::optional<LiteralArea> self_contained_text(const std::int32_t* program) {
  const std::int32_t strings = program[word_strings - 1];
  const std::int32_t last = program[word_length - 1];
  if (strings < first_instruction || last < strings - 1) return std::nullopt;
  return LiteralArea{reinterpret_cast<const std::uint8_t*>(program + strings - 1),
                     (static_cast<std::int64_t>(last) - strings + 1) * static_cast<std::int64_t>(sizeof(std::int32_t))};
}

}  // namespace tavik::like
