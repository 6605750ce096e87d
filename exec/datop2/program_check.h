// Load-time check of MAE programs.
//
// Programs come from disk (stored statements, catalog images) and the interpreter trusts
// every operand it reads, so a program is checked once, when it is loaded or published,
// against the storage it declares: the first word is BEG, every instruction is a runnable
// opcode lying wholly inside the code, every branch and return point names an instruction
// start, and every operand that addresses the statement data area stays inside it. A
// program that fails is refused with the interpreter's invalid-program error and the
// position of the first failing instruction; it never runs. What only a run can tell -
// lengths held in length fields, a TDA's record length, condition-stack entries, JCA's
// stored target - the interpreter checks where it reads them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tavik::exec {

// The storage a program declares for its runs.
struct ProgramStorage {
  std::int32_t data_bytes = 0;     // size of the statement data area in bytes
  // 1-based word index of the program's constant area inside the data area (the value the
  // caller puts into data-area word 12), 0 when the program has none.
  std::int32_t constant_word = 0;
};

inline constexpr std::int32_t err_invalid_program = -19018;

struct ProgramCheck {
  std::int32_t code = 0;      // 0, or err_invalid_program
  std::int32_t position = 0;  // 1-based position of the failing instruction (0 when sound)
};

// Programs are 32-bit words; section descriptors of catalog images decode through the same
// table in 16-bit words. When `starts` is given and the program is sound, it receives one
// flag per code word, set where an instruction starts (flag p - 1 for position p), for the
// checks that only a run can make (JCA's stored target). `room`, when given, lends its storage
// to the flags (its flags do not matter): a caller that checks program after program hands
// back the flags of the one before and so spares their allocation.
ProgramCheck check_program(std::span<const std::int32_t> code, const ProgramStorage& storage,
                           std::vector<bool>* starts = nullptr, std::vector<bool> room = {});
ProgramCheck check_program(std::span<const std::int16_t> code, const ProgramStorage& storage,
                           std::vector<bool>* starts = nullptr);

}  // namespace tavik::exec
