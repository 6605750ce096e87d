// Inside the interpreter: the state of one run, the routines the dispatch loop calls for
// the instructions it runs itself (the row access layer is reached through
// row_access_layer.h).
//
// A run lives for one call of damae2. Its state is the caller's storage (data area,
// session, connection record) plus what the run keeps for itself: the position, the
// cancel and yield keys read at entry, the row layer's touched-table entry, and the
// outcome words that NN2 (and the key-range compares) leave for later instructions.
// Those words belong to the program's instruction in the classic design; here each run
// holds its own copy, so runs of one shared program never see each other's outcomes and
// the program is never written.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "exec/da2/mae_program.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::exec {

// The run's copies of program words that instructions write (NN2's operand 8 and those of
// CC2 and CN2): a few per program, looked up by position.
class OutcomeWords {
 public:
  // The run's word at `position`, the program's own word until the run writes it.
  std::int32_t read(const std::int32_t* code, std::int32_t position) const;
  // The run's copy of the word at `position`, made from the program's word on first use.
  std::int32_t& slot(const std::int32_t* code, std::int32_t position);

 private:
  std::vector<std::pair<std::int32_t, std::int32_t>> words_;  // position, value
};

struct Run {
  const MaeProgram& program;
  const std::int32_t* code;  // code[p - 1] is position p
  std::int32_t* words;       // the data area by word ...
  std::uint8_t* bytes;       // ... and by byte
  std::int32_t* status;      // the caller's status record
  std::int32_t* caller_pc;
  const std::uint8_t* user_name;
  std::int32_t* session;     // from TRV_COND on
  std::int32_t* connection = nullptr;  // the CHA record, null when the session has none
  std::intptr_t thread = 0;
  std::int32_t cancel_key = -1;
  std::int32_t yield_key = -1;
  std::int32_t pc = 0;
  std::int32_t touched_entry = 0;  // the row layer's touched-table entry of the last registration
  OutcomeWords outcomes;

  Run(const MaeProgram& p, std::int32_t* status_record, std::int32_t* data_area, std::int32_t* counter,
      const std::uint8_t* name, std::int32_t* session_record);
  std::int32_t& rvec(std::int32_t word) const { return words[word]; }
};

// The entry steps of a call; false when the run already stopped (its result copied out).
bool start_run(Run& run);
// Runs instructions from run.pc until the run returns to its caller.
void run_loop(Run& run);

// --- Places held in data-area words ------------------------------------------------------------
// The load-time check holds operands to the data area; words the program writes as it runs
// (a TDA's key length, a key bound record) are checked where a handler would follow them.
inline bool inside(const Run& run, std::int64_t at, std::int64_t bytes) {
  return at >= 0 && bytes >= 0 && at + bytes <= run.program.storage().data_bytes;
}
// ISN, ISP and SKP: the TDA's key buffer and, for SKP, the places its bound record names
// (key_bounds.cpp).
bool key_places_inside(const Run& run, const std::int32_t* ins);
// RP2: builds the start key from its chain of compares, reading the outcomes the run keeps
// for them (key_bounds.cpp).
void key_start_from_chain(const Run& run, const std::int32_t* ins, std::int32_t* pc);
// AGH: the group change, once its TDA and the key it saves are found in the data area
// (set_functions.cpp).
void run_group_change(Run& run, const std::int32_t* ins, std::int32_t* pc);

// --- Ends of a run ---------------------------------------------------------------------------
// END, EXI, EXN, the service exits and the collation exit: ends the touched-table list and
// copies out (an error left by the row layer turns it into an error stop).
void finish(Run& run);
// An error stop recorded with BEG as the failing instruction, copied out.
void stop_at_beg(Run& run, std::int32_t code);
// Gives up the thread; the caller calls again with the stored position.
void yield(Run& run, std::int32_t position);

// --- Rebuilt older instructions ---------------------------------------------------------------
inline constexpr std::int32_t image_words = 16;
// Builds the image of the older instruction at `instruction` in the form of its extended
// instruction (the older opcode kept in word 0); returns the extended length.
std::int32_t rebuild_image(const std::int32_t* instruction, std::int32_t* image);
using Handler = void(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// Runs a rebuilt instruction through `handler` and moves a fall-through to the older
// instruction's end.
void run_rebuilt(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc, Handler* handler);

}  // namespace tavik::exec
