// The statement execution driver: the one loop that runs every opened statement of a
// session, whether a client's request, a stored routine's chain of callers and callees or
// one of the engine's internal statements.
//
// An execution record is six words shaped like words 2..7 of a request block, so that a
// request handler passes the address of its own word 2 and internal callers a local array:
// +0 the status (0 on entry; out 0 a row or a normal end, positive a warning or no data,
// negative an error, -16234 call again), +1 the session (USR index), +2 the statement
// (STM index), +3 out the statement's PC after the run (0 when it has ended), +4 out the
// row counter of the statement storage, +5 out bit 7 of the storage's flag word.
//
// The interpreter stops with a program action whenever a program needs something outside
// itself; the driver carries it out and resumes the program.
#pragma once

#include <array>
#include <cstdint>

#include "exec/dt2/dump_layout.h"
#include "exec/records/call_status_layout.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/statement_area_layout.h"
#include "runtime/platform/api.h"

namespace tavik::server::requests::driver {

namespace execution_record {
inline constexpr std::int32_t status = 0;
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t statement = 2;
inline constexpr std::int32_t pc = 3;
inline constexpr std::int32_t rows = 4;
inline constexpr std::int32_t flag = 5;
inline constexpr std::int32_t words = 6;
}  // namespace execution_record
using ExecutionRecord = std::array<std::int32_t, execution_record::words>;

// Program actions that the interpreter reports besides those of the execution machine's
// own table: the driver's answers to a yield and to a debugger interrupt.
namespace program_action {
inline constexpr std::int32_t yield = 20;
inline constexpr std::int32_t debugger_stop = 21;
}  // namespace program_action

// Answers of the driver.
namespace code {
inline constexpr std::int32_t pool_exhausted = -11002;       // "Internal DB dynamic storage area (SQLPOOL) exhausted"
inline constexpr std::int32_t too_many_recursions = -11047;  // "The maximum number of recursive invocations has been exceeded"
inline constexpr std::int32_t no_transaction = -14013;       // "No transaction started"
inline constexpr std::int32_t session_statement_in_trigger = -14024;  // "Session statements are not allowed in a trigger"
inline constexpr std::int32_t user_condition = -14044;       // "Routine signaled a condition"
inline constexpr std::int32_t no_program = -14201;           // "Compilation did not yield an executable program"
inline constexpr std::int32_t invalid_cursor_state = -14601;  // "Invalid cursor state"
inline constexpr std::int32_t cancelled = -16229;
inline constexpr std::int32_t must_yield = -16234;
inline constexpr std::int32_t debugger_interrupt = -18029;   // "Execution interrupted by debugger"
inline constexpr std::int32_t psm_inconsistency = -19301;    // "Internal inconsistency detected in PSM"
inline constexpr std::int32_t no_data = 100;
}  // namespace code

// Live recursive copies that one statement may have.
inline constexpr std::int32_t max_recursive_copies = 47;

// Statement savepoints by program type: -1 never, 0 only when the program calls a trigger,
// 2 always.
inline constexpr std::int32_t savepoint_never = -1;
inline constexpr std::int32_t savepoint_with_trigger = 0;
inline constexpr std::int32_t savepoint_always = 2;
constexpr std::int32_t savepoint_rule(std::int32_t program_type) {
  switch (program_type) {
    case 4: case 6: case 7: case 9: case 10:  // insert many, update and delete many or all
      return savepoint_always;
    case 3: case 5: case 8: case 73: case 74:  // the single-row changes
      return savepoint_with_trigger;
    default:
      return savepoint_never;
  }
}

// Session and transaction settings inside a program: the first operand of the instruction
// as the (item, value) pair of the settings request; `second` is its second operand.
struct SettingPair {
  std::int32_t item;
  std::int32_t value;
};
constexpr SettingPair setting_pair(std::int32_t first, std::int32_t second) {
  namespace sc = exec::stm_code;
  switch (first) {
    case sc::transaction_start_2: return {6, 2};
    case sc::transaction_view_2: return {7, 2};
    case sc::transaction_view_3: return {7, 3};
    case sc::next_read_write_31: return {9, 31};
    case sc::next_read_write_0: return {9, 0};
    case sc::session_read_write_31: return {12, 31};
    case sc::session_read_write_0: return {12, 0};
    case sc::transaction_diagnostics_size: return {13, second};
    case sc::session_diagnostics_size: return {14, second};
    default: break;
  }
  if (first >= sc::next_isolation_first && first <= sc::next_isolation_last) return {8, first - 1};
  if (first >= sc::session_isolation_first && first <= sc::session_isolation_last) return {11, first - 7};
  return {6, 1};  // transaction_start_1, and any code the driver does not know
}

// Kinds of the entries of a program's call list (exec::csd TYPE).
namespace call_type {
inline constexpr std::int32_t cursor = exec::csd::type_cursor;
inline constexpr std::int32_t cursor_2 = exec::csd::type_cursor_2;
inline constexpr std::int32_t procedure = exec::csd::type_procedure;
inline constexpr std::int32_t atomic = exec::csd::type_atomic;
inline constexpr std::int32_t trigger = exec::csd::type_trigger;
inline constexpr std::int32_t cursor_with_hold = exec::csd::type_cursor_with_hold;
inline constexpr std::int32_t scroll_with_hold = exec::csd::type_scroll_with_hold;
inline constexpr std::int32_t call_with_hold = exec::csd::type_call_with_hold;
inline constexpr std::int32_t scroll_call_with_hold = exec::csd::type_scroll_call_with_hold;
constexpr bool routine(std::int32_t type) { return exec::csd::routine_type(type); }
}  // namespace call_type

// The run-time slot of a call-list entry in the caller's storage (8 words).
namespace csdstg = exec::csdstg;

// A statement frame's words besides those of the command record: the saved ATOMIC and the
// statement savepoint (negative, 0 none).
inline constexpr std::int32_t frame_atomic = exec::com::frame_atomic;
inline constexpr std::int32_t frame_mark_id = exec::com::frame_mark_id;

// The compound stack in a routine's storage: a count word, then entries of five words
// {compound statement id, condition item, SQLSTATE word, atomic flag, condition id}.
inline constexpr std::int32_t compound_entry_words = 5;
inline constexpr std::int32_t compound_atomic = 3;

// The end kinds of dsexeend3_c.
inline constexpr std::int32_t end_program = 1;
inline constexpr std::int32_t end_suspension = 2;

// The statement storage and the section descriptor of the frame a statement runs.
std::int32_t* statement_storage(std::int32_t statement);
std::int32_t statement_section(std::int32_t statement);
// The operands of an instruction of the program a statement's frame runs, from its first
// operand at program position `position`: the argument of a service exit whose operands
// the driver reads (SEQ, GDI, GDC).
const std::int32_t* program_operands(std::int32_t statement, std::int32_t position);
// The statement that the CSD entry at section offset `offset` of `caller` calls: the
// compiled one attached to the caller (its slot set), or a recursive copy when the caller is
// a copy itself or the call is recursive; 0 with the error in r when no copy can be made.
std::int32_t take_callee(std::int32_t* r, std::int32_t caller, std::int32_t offset);
// Rolls the session's transaction back to the savepoint in `mark` and clears the word; false
// (status and RVEC_RCODE from the row layer) when the rollback fails.
bool roll_back_to(std::int32_t* r, std::int32_t& mark);
// Frees a recursive copy and lowers the live-copy count of its original.
void free_copy(std::int32_t usr, std::int32_t copy, std::int32_t original);

}  // namespace tavik::server::requests::driver

// Runs the statement of `record` to its next stop (see the header).
TAVIK_API void dsexe3(std::int32_t* record);
// One interpreter run of the record's statement; the program action and its argument.
TAVIK_API void dsexf3(std::int32_t* record, std::int32_t* action, std::int32_t* argument);
// Ends the record's current program (kind 1 an end or an error end, 2 a suspension) and
// returns to its caller, or sets *done when it is the request's own statement.
TAVIK_API void dsexeend3_c(std::int32_t* done, std::int32_t* record, std::int32_t kind);
