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

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "exec/datop2/program_check.h"

namespace tavik::exec {

struct LoadedProgram;
LoadedProgram load_program(std::span<const std::int32_t> code, const ProgramStorage& storage);

class MaeProgram {
 public:
  // Only load_program and CheckedPrograms make a key, each after the check has passed, so only
  // a checked program becomes a handle.
  class Key {
    Key() = default;
    friend LoadedProgram load_program(std::span<const std::int32_t> code, const ProgramStorage& storage);
    friend class CheckedPrograms;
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
  // A kept program hands its start flags' storage to the next program checked in its place.
  friend class CheckedPrograms;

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

// Programs checked once and kept, for a caller that runs the same program again and again
// (a cursor's fetches, the engine's internal statements): the check reads every
// instruction, which would otherwise cost a sizeable share of each short run.
//
// A kept program is a copy of the code that passed the check, and the handle runs that
// copy: the words a caller passes are only compared with it, never run, so nothing written
// into the caller's words after the check can reach the interpreter. A program is found
// again by the caller's key (a slot chosen by it) and is reused only when its code words
// and its declared storage are equal to the ones it was checked with; anything else is
// checked afresh. The check is a function of the words and the storage alone, so equal
// words need no second check whatever record they came from: a key met for the first time
// finds a kept program of equal words and storage (the one found last, else one by their
// fingerprint), as the statements of a stream of INSERTs that differ only in their literals
// do, and its slot shares it.
//
// Not shared between threads: each thread keeps its own (see the execution driver).
class CheckedPrograms {
 public:
  explicit CheckedPrograms(std::size_t slots = default_slots);

  // The checked program for `code` under `storage`, or null with the check's error in
  // *check. The handle keeps the kept copy alive on its own, so a later load that takes
  // the same slot does not pull it from under a run still using it.
  //
  // `stamp`, when given, is the caller's word that the code cannot have changed: while it
  // holds the value it had when these very words (same address and length) were last found
  // equal to the kept copy, they are taken as equal without comparing them again. Without
  // it, or with another value, the words are compared.
  std::shared_ptr<const MaeProgram> load(std::int32_t key, std::span<const std::int32_t> code,
                                         const ProgramStorage& storage, ProgramCheck* check,
                                         const std::uint64_t* stamp = nullptr);

  // The kept program of `key` when these very words (same address and length) were last
  // found equal to it under this `stamp` and `storage` is the one it was checked with, else
  // null. It only looks: a caller with checks of its own on the words' place (that they lie
  // inside their record) made them when the words were confirmed, and needs them again only
  // when this finds nothing.
  std::shared_ptr<const MaeProgram> confirmed(std::int32_t key, std::span<const std::int32_t> code,
                                              const ProgramStorage& storage, std::uint64_t stamp) const;

  // How many times a program was checked (a kept one found again is not).
  std::uint64_t checks() const { return checks_; }

  static constexpr std::size_t default_slots = 64;

 private:
  // The handle lives inside the kept record, so that a program checked in its place reuses
  // the record instead of allocating a handle of its own.
  struct Kept {
    std::vector<std::int32_t> code;
    ProgramStorage storage;
    std::optional<MaeProgram> program;
  };
  struct Slot {
    std::int32_t key = 0;
    std::shared_ptr<Kept> kept;  // handed out only as the const program it holds
    // The words last found equal to the kept copy and the caller's stamp then (none when
    // the caller gave none).
    const std::int32_t* confirmed_words = nullptr;
    std::size_t confirmed_size = 0;
    std::optional<std::uint64_t> confirmed_stamp;

    bool confirmed(std::span<const std::int32_t> code, const std::uint64_t* stamp) const {
      return stamp != nullptr && confirmed_stamp == *stamp && confirmed_words == code.data() &&
             confirmed_size == code.size();
    }
    void confirm(std::span<const std::int32_t> code, const std::uint64_t* stamp) {
      confirmed_words = code.data();
      confirmed_size = code.size();
      confirmed_stamp = stamp != nullptr ? std::optional<std::uint64_t>(*stamp) : std::nullopt;
    }
  };
  // A slot that kept a program last checked, under the fingerprint of its words and storage
  // (a hint: the slot may keep other words by now, which the comparison finds).
  struct Checked {
    std::uint64_t fingerprint = 0;
    std::size_t slot = 0;
  };
  // The kept program of slot `at` when it has these words and this storage, else null.
  const std::shared_ptr<Kept>* same_program(std::size_t at, std::span<const std::int32_t> code,
                                            const ProgramStorage& storage) const;

  std::vector<Slot> slots_;
  std::vector<Checked> checked_;
  std::size_t last_found_ = 0;  // the slot of the program last checked or found by its words
  std::uint64_t checks_ = 0;
};

}  // namespace tavik::exec
