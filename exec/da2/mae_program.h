// Programs the interpreter may run: a MAE program that has passed the load-time check.
//
// The interpreter reads every operand in place and trusts it, so a program from disk is
// checked once, when it is loaded or published (exec/datop2/program_check.h), and only a
// checked program can be handed to the interpreter: load_program is the one way to make a
// MaeProgram. The handle also keeps what the run-time checks need that a bare code word
// cannot tell: the program's length, its declared storage and which positions start an
// instruction (JCA's stored target is checked when taken).
//
// A MaeProgram refers to the code; it does not own it. The code must stay unchanged and
// alive as long as the handle: runs never write into it, so one program may be run by
// several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "exec/datop2/program_check.h"

namespace tavik::exec {

struct LoadedProgram;
LoadedProgram load_program(std::span<const std::int32_t> code, const ProgramStorage& storage);

class MaeProgram {
 public:
  // Only load_program makes a key, so only a checked program becomes a handle.
  class Key {
    Key() = default;
    friend LoadedProgram load_program(std::span<const std::int32_t> code, const ProgramStorage& storage);
  };

  MaeProgram(Key, std::span<const std::int32_t> code, const ProgramStorage& storage, std::vector<bool> starts);
  MaeProgram(const MaeProgram&) = delete;
  MaeProgram& operator=(const MaeProgram&) = delete;

  // code()[p - 1] is the word at position p; position 1 is BEG.
  const std::int32_t* code() const { return code_.data(); }
  std::int32_t size() const { return static_cast<std::int32_t>(code_.size()); }
  const ProgramStorage& storage() const { return storage_; }
  // True when position p (1-based) starts an instruction.
  bool is_instruction_start(std::int32_t p) const {
    return p >= 1 && p <= size() && starts_[static_cast<std::size_t>(p - 1)];
  }

 private:
  std::span<const std::int32_t> code_;
  ProgramStorage storage_;
  std::vector<bool> starts_;
};

// The outcome of loading: the check, and the program when the check passed.
struct LoadedProgram {
  ProgramCheck check;
  std::unique_ptr<const MaeProgram> program;  // null when check.code is not 0
};

// Checks the code against its declared storage (check_program) and, when it passes, makes
// the handle.
LoadedProgram load_program(std::span<const std::int32_t> code, const ProgramStorage& storage);

}  // namespace tavik::exec
