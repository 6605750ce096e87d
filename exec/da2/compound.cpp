// Compound statements and diagnostics: the condition stack in the data area (IPR, BCS,
// SCA, JCA) and the session's diagnostics words (SDI, SDC).
//
// The stack is named by a 0-based data-area word index s: its count word is word s and
// entry i (1-based) the five words from word s + 5(i - 1) + 1 (the layout of the condition
// stack routines). The count is data the program can overwrite, so each access is held to
// the program's declared storage before the stack routines touch an entry.
#include <cstring>

#include "exec/da2/handlers.h"
#include "exec/da2/instructions.h"
#include "exec/da2/interpreter.h"
#include "exec/da2/mae_codes.h"
#include "exec/da2/opcodes.h"
#include "exec/datop2/program_check.h"
#include "exec/records/request_layout.h"
#include "types/sqlsupport/condition_stack.h"

namespace tavik::exec {
namespace {

constexpr std::int32_t entry_words = 5;
constexpr std::int32_t placeholder_condition = -1;  // an entry BCS replaces

// True when a stack at word s with `entries` entries lies inside the declared storage.
bool stack_fits(const Run& run, std::int32_t s, std::int64_t entries) {
  const std::int64_t last_word = std::int64_t{s} + entry_words * entries;
  return entries >= 0 && last_word < run.program.storage().data_bytes / 4;
}

// SCA and JCA on an empty stack, or a stack outside the storage: the run stops with the
// failing access reported for BEG.
void stack_failure(const Run& run, std::int32_t* pc) {
  daerr2_c(run.code, run.words, pc, err::invalid_program);
}

// The top entry can be read: the stack is not empty and lies inside the storage.
bool top_entry_readable(const Run& run, std::int32_t s) {
  const std::int32_t count = run.words[s];
  return count >= 1 && stack_fits(run, s, count);
}

}  // namespace

void run_bcs(const Run& run, const std::int32_t* instruction, std::int32_t* pc) {
  const std::int32_t s = instruction[1], condition = instruction[2], flag = instruction[3];
  const std::int32_t area = s + 1;
  // A count below 0 would push below the stack's first entry.
  const std::int32_t count = run.words[s];
  if (count < 0 || !stack_fits(run, s, std::int64_t{count} + 1)) return stack_failure(run, pc);
  std::int32_t status = 0;
  std::int32_t top = 0;
  lrcsspollcid1(&status, run.words, &area, &top);
  // A placeholder on top hands its words to the new entry; else the entry starts afresh.
  std::int32_t item_pointer = 0, sqlstate = 0, atomic = flag, sql_condition = 0;
  if (status == 0 && top == placeholder_condition) {
    lrcsspop1(&status, run.words, &area, &top, &item_pointer, &sqlstate, &atomic, &sql_condition);
  }
  lrcsspush1_c(&status, run.words, area, condition, item_pointer, sqlstate, atomic, sql_condition);
  if (run.session[usr::atomic] == 0) run.session[usr::atomic] = flag;
  *pc += instruction_info(op::bcs).length;
}

void run_sca(const Run& run, const std::int32_t* instruction, std::int32_t* pc) {
  const std::int32_t s = instruction[1];
  if (!top_entry_readable(run, s)) return stack_failure(run, pc);
  std::int32_t status = 0;
  // Any value is stored: JCA checks the position when it takes it.
  lrcsspokecip1_c(&status, run.words, s + 1, plus_one(instruction[2]));
  *pc += instruction_info(op::sca).length;
}

void run_jca(const Run& run, const std::int32_t* instruction, std::int32_t* pc) {
  const std::int32_t s = instruction[1];
  const std::int32_t area = s + 1;
  if (!top_entry_readable(run, s)) return stack_failure(run, pc);
  std::int32_t status = 0;
  std::int32_t target = 0;
  lrcsspollcip1(&status, run.words, &area, &target);
  // The stored position is data: it must name an instruction of this program.
  if (!run.program.is_instruction_start(target)) return daerr2_c(instruction, run.words, pc, err_invalid_program);
  *pc = target;
}

void run_sdi_item(const Run& run, const std::int32_t* instruction) {
  constexpr std::int32_t fields[] = {usr::current_table_sysid,      usr::current_routine_sysid,
                                     usr::current_trigger_sysid,    usr::current_constraint_sysid,
                                     usr::current_column_number,    usr::current_parameter_number};
  constexpr std::int32_t first_item = 2;
  const std::int32_t k = instruction[1] - first_item;
  if (k >= 0 && k < static_cast<std::int32_t>(std::size(fields))) run.session[fields[k]] = instruction[2];
}

void run_sdc(const Run& run, const std::int32_t* instruction) {
  constexpr std::int32_t condition_name = 9, cursor_name = 10;
  const std::int32_t kind = instruction[1], off = instruction[2], n = instruction[3];
  if (n > name_bytes || (kind != condition_name && kind != cursor_name)) return;
  const std::int32_t length_word = kind == condition_name ? usr::current_condition_name_length : usr::current_cursor_name_length;
  run.session[length_word] = n;
  if (n > 0) std::memcpy(run.session + length_word + 1, run.bytes + off, static_cast<std::size_t>(n));
}

}  // namespace tavik::exec

using namespace tavik::exec;

TAVIK_API void daipr2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const std::int32_t area = instruction[1] + 1;
  std::int32_t status = 0;
  lrcssinit1(&status, data_area, &area);
  *pc += instruction_info(op::ipr).length;
}
