// The statement execution driver (see the header).
#include "server/requests/execution_driver.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "exec/da2/interpreter.h"
#include "exec/da2/mae_program.h"
#include "exec/records/call_status_layout.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/statement_area_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/write_sets.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/sqlstate_soundex.h"
#include "server/requests/debugger.h"
#include "server/requests/diagnostics.h"
#include "server/requests/routine_conditions.h"
#include "server/requests/sequence_values.h"
#include "server/requests/statement_close.h"
#include "services/lookups/lookups.h"
#include "services/messages/messages.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"
#include "services/stmtpool/shared_pool.h"
#include "services/transactions/settings_requests.h"
#include "services/transactions/transactions.h"
#include "types/sqlsupport/error_translation.h"

namespace tavik::server::requests::driver {
namespace {

namespace stm = exec::stm;
namespace com = exec::com;
namespace ub = exec::usr_block;
namespace cha = exec::cha;
namespace rv = exec::rvec;
namespace act = exec::action;
namespace sd = exec::section_descriptor;
namespace er = execution_record;
using services::stmtpool::w;

constexpr std::int32_t running = 3;          // STATUS of a running statement or open cursor
constexpr std::int32_t must_close = 4;       // STATUS after the program has ended
constexpr std::int32_t closed = 5;
constexpr std::int32_t closed_by_end = 7;    // closed by the end of its transaction
constexpr std::int32_t attached = 1;
constexpr std::int32_t opened = 2;
constexpr std::int32_t first_instruction = 2;  // the PC of the instruction after BEG
constexpr std::int32_t flag_bit = 7;           // the storage flag word's bit reported in +5
constexpr std::int32_t level2_program = 15;
constexpr std::int32_t poll_sections = 1;      // INTERRUPT_MODE for programs with a section id
constexpr std::int32_t poll_level2 = 2;
constexpr std::int32_t routine_sections = 255;  // section ids above this are stored routines
constexpr std::int32_t commit_kind = 1962;
constexpr std::int32_t rollback_kind = 87;
constexpr std::int32_t xa_local_start = 82;   // TP FTR_START of a local transaction of an XA session
constexpr std::int32_t scope_none = 4;        // a transaction scope that ETR leaves alone
constexpr std::int32_t scope_quiet = 3;       // a scope whose errors keep the diagnostics area
constexpr std::int32_t trigger_view = 2;
constexpr std::int32_t restored_view = 3;
constexpr std::int32_t hold_statement_begin = 30;
constexpr std::int32_t end_statement_hold = 32;
constexpr std::int32_t sequence_conversion_base = 10300;
constexpr std::int32_t settings_header = 4;   // request word 4 of the settings request: 4 + 2n

// Words of the SQL-pool record at p, from its word 0.
std::int32_t* rec(std::int32_t p) { return dbdyn2 + (p - 1); }

// The frame (command record) a statement runs.
std::int32_t frame(std::int32_t s) { return w(s, stm::active_com); }
std::int32_t* storage(std::int32_t s) { return rec(w(frame(s), com::stg)); }
std::int32_t section(std::int32_t s) { return w(frame(s), com::sd); }
std::int32_t program_type(std::int32_t s) { return w(section(s), sd::program_type); }
std::int32_t section_id(std::int32_t s) { return w(section(s), sd::section_id); }

bool transaction_active(std::int32_t usr) { return dstpstate2_c(usr) == 1; }

bool uses_databanks(std::int32_t s) {
  const std::int32_t list = w(s, stm::ltrs);
  return list != 0 && w(list, exec::ltrs::trs) != exec::ltrs::end;
}

// The error into the session's RVEC_RCODE and the record's status.
void fail(std::int32_t* r, std::int32_t error) {
  r[er::status] = error;
  w(r[er::session], ub::rvec_rcode) = error;
}

// A call whose slot holds no statement: an inconsistency of the program's attachment.
void no_statement_to_call(std::int32_t* r) {
  services::stmtpool::post_event("There was no STM structure for the calling program specified.",
                                 code::psm_inconsistency, 1);
  fail(r, code::psm_inconsistency);
}

// The programs this thread has checked. A statement runs its program once per fetch or
// resumption, and the engine's internal statements run the same programs again and again:
// each is checked when first met and only compared with its checked copy after that.
exec::CheckedPrograms& checked_programs() {
  thread_local exec::CheckedPrograms programs;
  return programs;
}

// The program of the statement's active frame, checked for the interpreter; null (with the
// check's error in *error) when it does not pass or its section does not describe it.
// The program a run of statement `s` loads for session `usr`. While debugger breakpoints
// stand in the shared program, the run gets a copy of it in `copy` (see debugger.h), which
// is checked on every run: its words change with the breakpoints.
std::shared_ptr<const exec::MaeProgram> frame_program(std::int32_t s, std::int32_t* error, std::int32_t usr,
                                                      std::int32_t system, std::vector<std::int32_t>& copy) {
  const std::int32_t d = section(s);
  const std::int32_t stg = w(frame(s), com::stg);
  *error = services::code::invalid_parameter;
  if (d == 0 || stg == 0) return nullptr;
  const std::int32_t* image = rec(d);
  const std::int32_t start = image[sd::program_start];
  const std::int32_t end = image[sd::storage_offset];
  if (start < sd::image_words || end <= start) return nullptr;
  const std::int32_t data_words = image[sd::storage_size];
  const std::int32_t constants = data_words > exec::constant_area_word ? rec(stg)[exec::constant_area_word] : 0;
  std::span<const std::int32_t> code(image + start, static_cast<std::size_t>(end - start));
  const exec::ProgramStorage declared{4 * data_words, constants};
  // Breakpoints stand only in a debugger block: while there is none, as in every run outside a
  // debugging session, the run spares the call and its walk.
  const bool breakpoints = w(system, exec::sys::dbs) != 0;
  // The section record holds its program unchanged for as long as it lives (breakpoints take
  // a copy, below), so while no record of the pool was freed, and no pool formatted anew in
  // its place, the words are the ones last compared, and a statement's next row needs no
  // second comparison. Nor does it need the record's size again: the words were found inside
  // the record before they were first compared, and the record is still the same allocation.
  const std::uint64_t stamp = sql_pool_stamp(dbdyn2);
  exec::CheckedPrograms& programs = checked_programs();
  if (!breakpoints) {
    if (auto program = programs.confirmed(d, code, declared, stamp)) {
      *error = 0;
      return program;
    }
  }
  if (end > sql_pool_record_words(dbdyn2, d)) return nullptr;
  std::vector<std::int32_t> armed;
  if (!breakpoints || !debugger::program_for_run(usr, w(frame(s), com::shp), code, copy, armed)) {
    exec::ProgramCheck check;
    auto program = programs.load(d, code, declared, &check, &stamp);
    *error = check.code;
    return program;
  }
  auto loaded = exec::load_program(copy, declared);
  *error = loaded.check.code;
  if (loaded.program != nullptr) {
    for (const std::int32_t address : armed) {
      if (loaded.program->is_instruction_start(address)) copy[static_cast<std::size_t>(address - 1)] = exec::breakpoint_opcode;
    }
  }
  return std::move(loaded.program);
}

// Whether the program's call list holds a trigger call.
bool calls_trigger(std::int32_t s) {
  const std::int32_t offset = w(section(s), sd::call_status);
  if (offset <= 0) return false;
  const std::int32_t words = sql_pool_record_words(dbdyn2, section(s));
  for (std::int32_t e = offset; e + exec::csd::words <= words; e += exec::csd::words) {
    const std::int32_t type = w(section(s), e + exec::csd::type);
    if (type == exec::csd::end) return false;
    if (type == call_type::trigger) return true;
  }
  return false;
}

// Whether the statement's program type asks for a statement savepoint.
bool wants_savepoint(std::int32_t s) {
  const std::int32_t rule = savepoint_rule(program_type(s));
  return rule == savepoint_always || (rule == savepoint_with_trigger && calls_trigger(s));
}

}  // namespace

bool roll_back_to(std::int32_t* r, std::int32_t& mark) {
  if (mark == 0) return true;
  const std::int32_t usr = r[er::session];
  durol1_c(&w(usr, ub::trv_cond), mark);
  mark = 0;
  if (w(usr, ub::trv_cond) < 0) {
    fail(r, w(usr, ub::trv_cond));
    return false;
  }
  return true;
}

namespace {

// Rolls back to the statement savepoint and clears it (see roll_back_to).
bool roll_back_statement(std::int32_t* r, std::int32_t s) { return roll_back_to(r, w(frame(s), frame_mark_id)); }

// The native error of the session's RVEC_RCODE as an encoded SQLSTATE, or 0 when it is no
// native error.
std::int32_t encoded_state_of_native(std::int32_t native) {
  if (native >= 0 || lrissqlstate2_c(native) != 0) return 0;
  const std::int32_t system = sql_pool_system_record(dbdyn2);
  const std::int32_t table = system == 0 ? 0 : w(system, exec::sys::error_translation_table);
  if (table == 0) return 0;  // not built yet: nothing to compare with
  std::array<char, 6> state{};
  lrxlateerror2_c(native, 0, 0, dbdyn2, table, state.data());
  std::array<std::int32_t, 2> status{};
  std::int32_t packed = 0;
  lrsqlstateint2_c(status.data(), &packed, state.data(), 0);
  return status[0] == 0 ? packed : 0;
}

// The user name of a statement's section, or null (length in *length).
const std::uint8_t* section_user(std::int32_t s, std::int32_t* length) {
  const std::int32_t d = section(s);
  if (sql_pool_record_words(dbdyn2, d) <= sd::current_user) return nullptr;
  const std::int32_t offset = w(d, sd::current_user);
  if (offset <= 0) return nullptr;
  *length = std::clamp(w(d, offset), 0, exec::name_bytes);
  return reinterpret_cast<const std::uint8_t*>(&w(d, offset + 1));
}

void set_current_user(std::int32_t usr, const std::uint8_t* name, std::int32_t length) {
  auto* target = reinterpret_cast<std::uint8_t*>(&w(usr, ub::current_user));
  std::memset(target, ' ', exec::name_bytes);
  std::memcpy(target, name, static_cast<std::size_t>(length));
  w(usr, ub::current_user_length) = length;
}

// The routine and trigger ids of the session for the statement now running.
void set_current_routine(std::int32_t usr, std::int32_t s, std::int32_t type) {
  if (type == call_type::trigger) {
    w(usr, ub::current_trigger_sysid) = section_id(s);
    return;
  }
  w(usr, ub::current_trigger_sysid) = 0;
  if ((type == call_type::procedure || type == call_type::atomic) && section_id(s) > routine_sections) {
    w(usr, ub::current_routine_sysid) = section_id(s);
  }
}

// The CSD entry (an index into the section) of a statement's call, and its slot in the
// caller's storage.
std::int32_t* csd_entry(std::int32_t caller, std::int32_t offset) { return &w(section(caller), offset); }
std::int32_t* csd_slot(std::int32_t caller, const std::int32_t* entry) {
  return storage(caller) + entry[exec::csd::csdstg];
}

// Copies parameter bytes of the caller's chain at `vector` (a section offset) to the callee's
// input list. The two lists come from different programs, so each place is checked against
// its storage, and no more is copied than the shorter of the argument and the parameter: an
// argument longer than its parameter's place would otherwise be written past it.
void copy_inputs(std::int32_t caller, std::int32_t vector, std::int32_t callee) {
  namespace ce = exec::chain_entry;
  namespace pe = exec::parameter_entry;
  if (vector < 0) return;
  auto* from = reinterpret_cast<std::uint8_t*>(storage(caller));
  auto* to = reinterpret_cast<std::uint8_t*>(storage(callee));
  const std::int64_t from_bytes = 4 * static_cast<std::int64_t>(w(section(caller), sd::storage_size));
  const std::int64_t to_bytes = 4 * static_cast<std::int64_t>(w(section(callee), sd::storage_size));
  const auto inside = [](std::int32_t at, std::int32_t length, std::int64_t bytes) {
    return at >= 0 && length >= 0 && static_cast<std::int64_t>(at) + length <= bytes;
  };
  std::int32_t pair = w(section(callee), sd::input_start);
  for (std::int32_t e = vector; e >= 0; e = w(section(caller), e + ce::next)) {
    if (pair <= 0 || w(section(callee), pair + pe::offset) < 0) return;
    const std::int32_t source = w(section(caller), e + ce::offset);
    const std::int32_t target = w(section(callee), pair + pe::offset);
    const std::int32_t length =
        std::min(w(section(caller), e + ce::length), w(section(callee), pair + pe::length));
    if (inside(source, length, from_bytes) && inside(target, length, to_bytes))
      std::memcpy(to + target, from + source, static_cast<std::size_t>(length));
    pair += pe::words;
  }
}

// Scatters the callee's output pairs onto the caller's PARAMV_OUT vector.
void scatter_outputs(std::int32_t caller, std::int32_t vector, std::int32_t callee) {
  if (vector < 0) return;
  auto* to = reinterpret_cast<std::uint8_t*>(storage(caller));
  const auto* from = reinterpret_cast<const std::uint8_t*>(storage(callee));
  std::int32_t pair = w(section(callee), sd::output_start);
  if (pair <= 0) return;
  std::int32_t taken = 0;
  for (std::int32_t e = vector; e >= 0; e = w(section(caller), e)) {
    const std::int32_t at = w(section(callee), pair);
    if (at < 0) return;
    const std::int32_t left = w(section(callee), pair + 1) - taken;
    const std::int32_t length = w(section(caller), e + 2);
    if (length > left) continue;
    std::memcpy(to + w(section(caller), e + 1), from + at + taken, static_cast<std::size_t>(length));
    if (length < left) {
      taken += length;
    } else {
      taken = 0;
      pair += 2;
    }
  }
}

// A recursive copy of `original` for a call from `caller`: a new statement with storage of
// its own, opened; 0 with the error in r when it cannot be made.
std::int32_t recursive_copy(std::int32_t* r, std::int32_t original, std::int32_t caller) {
  std::int32_t& depth = w(frame(original), com::recursive_depth);
  if (depth >= max_recursive_copies) {
    fail(r, code::too_many_recursions);
    return 0;
  }
  const std::int32_t words = w(section(original), sd::storage_size);
  std::int32_t copy = services::stmtpool::allocate_bytes(stm::bytes);
  std::int32_t stg = copy == 0 ? 0 : services::stmtpool::allocate_bytes(4 * words);
  if (stg == 0) {
    services::stmtpool::free_record(copy);
    fail(r, code::pool_exhausted);
    return 0;
  }
  ++depth;
  std::copy_n(storage(original), words, rec(stg));
  dsstg2_c(section(original), stg);
  std::copy_n(rec(original), stm::words, rec(copy));
  w(copy, stm::status) = attached;
  // The copy opens its own tables and joins the transaction on its own.
  w(copy, stm::ltrs) = 0;
  w(copy, stm::tp) = 0;
  w(copy, stm::push) = 0;
  w(copy, stm::lrid) = 0;
  w(copy, stm::lridsz) = 0;
  const std::int32_t level = w(copy, stm::lvl);
  w(copy, stm::next) = w(level, exec::lvl::stm);
  w(level, exec::lvl::stm) = copy;
  w(copy, stm::active_com) = copy + stm::com;
  w(copy, stm::stg) = stg;
  w(copy, stm::com + com::next_com) = 0;
  w(copy, stm::com + com::recursive_depth) = 0;
  // Its frame starts without the saved ATOMIC and the statement savepoint of its original's
  // run: a refused copy that rolled back to that savepoint would take with it the
  // savepoints of the calls between, whose own rollbacks would then fail.
  w(copy, stm::com + frame_atomic) = 0;
  w(copy, stm::com + frame_mark_id) = 0;
  std::int32_t open[3] = {0, r[er::session], copy};
  dsost3(open);
  w(copy, stm::com + com::recursive_stm) = caller;
  if (open[0] < 0) {
    r[er::status] = open[0];
    return 0;
  }
  return copy;
}

}  // namespace

// Frees a recursive copy made by recursive_copy and lowers its original's depth. The copy
// shares its original's section and shared-pool entry, so only what it owns goes: its
// tables, its storage and the statement itself.
void free_copy(std::int32_t usr, std::int32_t copy, std::int32_t original) {
  if (original > 0) --w(frame(original), com::recursive_depth);
  std::int32_t block[3] = {0, usr, copy};
  dscst3(block);
  for (std::int32_t* link = &w(w(copy, stm::lvl), exec::lvl::stm); *link != 0; link = &w(*link, stm::next)) {
    if (*link == copy) {
      *link = w(copy, stm::next);
      break;
    }
  }
  services::stmtpool::free_record(w(copy, stm::stg));
  services::stmtpool::free_record(copy);
}

std::int32_t take_callee(std::int32_t* r, std::int32_t caller, std::int32_t offset) {
  const std::int32_t* entry = csd_entry(caller, offset);
  std::int32_t* slot = csd_slot(caller, entry);
  // A call whose program was never attached has no statement to run or copy: its words are
  // not to be written through index 0, which is the pool's own header.
  if (slot[csdstg::original_stm] <= 0) {
    no_statement_to_call(r);
    return 0;
  }
  if (w(frame(caller), com::recursive_stm) == 0 && slot[csdstg::recursive] == 0) {
    const std::int32_t callee = slot[csdstg::original_stm];
    if (slot[csdstg::stm] == 0) {
      if (const std::int32_t previous = w(callee, stm::calling_stm); previous != 0) {
        const std::int32_t* old = csd_entry(previous, w(callee, stm::calling_csd));
        csd_slot(previous, old)[csdstg::stm] = 0;
      }
      w(callee, stm::calling_stm) = caller;
      w(callee, stm::status) = attached;
      w(callee, stm::calling_csd) = offset;
      slot[csdstg::stm] = callee;
    }
    return callee;
  }
  const std::int32_t callee = recursive_copy(r, slot[csdstg::original_stm], caller);
  if (callee == 0) return 0;
  w(callee, stm::calling_stm) = caller;
  slot[csdstg::stm] = callee;
  return callee;
}

std::int32_t* statement_storage(std::int32_t s) { return storage(s); }
const std::int32_t* program_operands(std::int32_t s, std::int32_t position) {
  return &w(w(frame(s), com::pgm), position - 1);
}
std::int32_t statement_section(std::int32_t s) { return section(s); }

namespace {

// Calls a sub-program through the CSD entry at section offset `offset` (action 3): the loop
// goes on in the callee.
bool call(std::int32_t* r, std::int32_t offset) {
  const std::int32_t usr = r[er::session];
  const std::int32_t caller = r[er::statement];
  const std::int32_t* entry = csd_entry(caller, offset);
  std::int32_t* slot = csd_slot(caller, entry);
  const std::int32_t type = entry[exec::csd::type];
  std::int32_t callee = 0;
  if (call_type::routine(type)) {
    callee = take_callee(r, caller, offset);
    if (callee == 0) return true;
  } else {
    callee = slot[csdstg::stm];
    const bool cursor = type == call_type::cursor || type == call_type::cursor_2 ||
                        type == call_type::cursor_with_hold || type == call_type::scroll_with_hold;
    // A routine's cursor that its OPEN never reached has no statement in its slot: fetching
    // from it is the user's error, as closing it is, not an inconsistency.
    if (callee <= 0 && cursor) {
      fail(r, code::invalid_cursor_state);
      return true;
    }
    if (callee <= 0) {
      no_statement_to_call(r);
      return true;
    }
    if ((type == call_type::cursor || type == call_type::cursor_with_hold) && slot[csdstg::end_of_query] != 0) {
      slot[csdstg::end_of_query] = 2;
      r[er::status] = code::no_data;
      return true;
    }
    const std::int32_t state = w(callee, stm::status);
    if (cursor && state != opened && state != running) {
      fail(r, code::invalid_cursor_state);
      return true;
    }
  }
  if (const std::int32_t related = entry[exec::csd::where_current]; related != -1) {
    const std::int32_t* other = storage(caller) + related;
    const std::int32_t cursor = other[csdstg::stm];
    const bool usable = cursor > 0 && (w(cursor, stm::status) == running || w(cursor, stm::status) == must_close) &&
                        other[csdstg::rows] != 0;
    const std::int32_t t = usable ? program_type(cursor) : 0;
    if (!usable || (other[csdstg::end_of_query] == 2 && t != 57 && t != 58 && t != 59 && t != 85)) {
      fail(r, code::invalid_cursor_state);
      return true;
    }
    std::int32_t status[2] = {1, usr};
    dspru2_c(status, cursor, callee);
    if (status[0] < 0) {
      fail(r, status[0]);
      return true;
    }
  }
  if (type == call_type::cursor_with_hold || type == call_type::scroll_with_hold) {
    r[er::pc] = hold_statement_begin;
    dstpbeginstmt2(r);
    if (r[er::status] < 0) return true;
  }
  w(callee, stm::calling_csd) = offset;
  copy_inputs(caller, entry[exec::csd::input_chain], callee);
  if (call_type::routine(type)) {
    w(callee, stm::status) = opened;
    w(callee, stm::cursor_order_number) = dstpinccon2_c(usr);
  }
  if (type == call_type::trigger) {
    w(callee, stm::visibility) = w(usr, ub::transaction_view);
    w(usr, ub::transaction_view) = trigger_view;
  }
  set_current_routine(usr, callee, type);
  r[er::status] = 0;
  r[er::statement] = callee;
  r[er::pc] = r[er::rows] = r[er::flag] = 0;
  w(usr, ub::rvec_rcode) = 0;
  if (type == call_type::atomic) {
    w(frame(callee), frame_atomic) = w(usr, ub::atomic);
    w(usr, ub::atomic) = -1;
  }
  std::int32_t length = 0;
  if (const std::uint8_t* name = section_user(callee, &length); name != nullptr) set_current_user(usr, name, length);
  return false;
}

// A session or transaction setting of a program (action 4).
bool session_setting(std::int32_t* r, std::int32_t position) {
  for (std::int32_t s = r[er::statement]; s != 0; s = w(s, stm::calling_stm)) {
    const std::int32_t view = w(s, stm::visibility);
    if (view == 2 || view == 3) {
      fail(r, code::session_statement_in_trigger);
      return true;
    }
  }
  const std::int32_t* operands = &w(w(frame(r[er::statement]), com::pgm), position);
  const SettingPair pair = setting_pair(operands[0], operands[1]);
  std::array<std::int32_t, 5> block{0, r[er::session], settings_header + 2, 0, 0};
  std::array<std::int32_t, 2> list{pair.item, pair.value};
  dsstr3(block.data(), list.data());
  r[er::status] = block[0];
  return r[er::status] < 0;
}

// COMMIT or ROLLBACK inside a program (action 6).
bool end_transaction(std::int32_t* r, std::int32_t argument) {
  const std::int32_t usr = r[er::session];
  const std::int32_t t = w(usr, ub::tp);
  if (w(usr, ub::xaent) != 0 && t != 0 && w(t, exec::tp::ftr_start) != xa_local_start) {
    fail(r, code::no_transaction);
    return true;
  }
  if (dstpscope2_c(usr) != scope_none) {
    std::array<std::int32_t, 3> block{argument == exec::etr_code::commit ? commit_kind : rollback_kind, usr,
                                      r[er::statement]};
    dstpendtrans2(block.data());
    if (block[0] < 0) {
      r[er::status] = block[0];
      return true;
    }
  }
  if (w(usr, ub::transaction_ended) == 0) w(usr, ub::transaction_ended) = 1;
  for (std::int32_t s = r[er::statement]; s != 0; s = w(s, stm::calling_stm)) w(s, stm::status) = running;
  return false;
}

// SMK (action 16): a savepoint whose id goes to the storage word at `offset`.
void set_savepoint(std::int32_t* r, std::int32_t offset) {
  const std::int32_t usr = r[er::session];
  const std::int32_t id = ++w(usr, ub::mark_id);
  storage(r[er::statement])[offset] = id;
  if (transaction_active(usr)) {
    std::int32_t status[2] = {0, usr};
    duwmw1_c(status, id);
    r[er::status] = w(usr, ub::trv_cond);
    return;
  }
  const std::int32_t node = services::stmtpool::allocate_bytes(8);
  if (node == 0) {
    fail(r, code::pool_exhausted);
    return;
  }
  w(node, 0) = w(usr, ub::stacked_mark);
  w(node, 1) = id;
  w(usr, ub::stacked_mark) = node;
}

// RMK (action 17).
void roll_back_savepoint(std::int32_t* r, std::int32_t offset) {
  const std::int32_t usr = r[er::session];
  std::int32_t& id = storage(r[er::statement])[offset];
  if (!transaction_active(usr) || id == 0) return;
  durol1_c(&w(usr, ub::trv_cond), id);
  r[er::status] = w(usr, ub::trv_cond);
  id = 0;
}

// SEQ (action 18).
// The sequence in *object; true when the result must be raised.
bool sequence_value(std::int32_t* r, std::int32_t position, std::int32_t* object) {
  const std::int32_t* words = program_operands(r[er::statement], position);
  r[er::status] = words[0];
  const std::int32_t sequence = words[2];
  dsseq3_c(r, sequence, storage(r[er::statement]), words[1]);
  *object = sequence;
  return r[er::status] < 0;
}

// SDI (action 11): the diagnostics area is cleared.
void clear_diagnostics(std::int32_t usr) {
  w(usr, ub::total_error_count) = 0;
  w(usr, ub::dia_error_number) = 0;
  w(usr, ub::dia_native_error) = 0;
  services::stmtpool::free_chain(w(usr, ub::dia_next));
}

// ECS (action 12): the top entry of the compound stack is popped and its compound ended.
void end_compound(std::int32_t* r) {
  const std::int32_t s = r[er::statement];
  const std::int32_t offset = w(section(s), sd::compound_stack);
  if (offset < 0) return;
  std::int32_t* stack = storage(s) + offset;
  if (stack[0] <= 0) return;
  const std::int32_t id = stack[1 + (stack[0] - 1) * compound_entry_words];
  --stack[0];
  dsexeendcomp3_c(r, s, id);
}

}  // namespace


// One run of the interpreter (dsexf3).
void execute_once(std::int32_t* r, std::int32_t* action, std::int32_t* argument) {
  *action = exec::action::error;
  *argument = 0;
  const std::int32_t system = sql_pool_system_record(dbdyn2);
  if (system == 0) return dssec2(r);
  const std::int32_t usr = r[execution_record::session];
  const std::int32_t s = r[execution_record::statement];
  const std::int32_t f = w(s, stm::active_com);
  if (w(f, com::pgm) == 0) {
    r[0] = code::no_program;
    w(usr, ub::rvec_rcode) = r[0];
    return;
  }
  std::int32_t error = 0;
  std::vector<std::int32_t> program_copy;
  const auto program = frame_program(s, &error, usr, system, program_copy);
  if (program == nullptr) {
    r[0] = error;
    w(usr, ub::rvec_rcode) = error;
    return;
  }
  std::int32_t* header = storage(s);
  if (w(s, stm::cha_when_requeued) != 0) {
    w(s, stm::cha_when_requeued) = 0;
  } else {
    if (w(s, stm::status) != running) {
      if (w(s, stm::status) != closed_by_end && w(s, stm::with_hold) != 1) w(s, stm::pc) = first_instruction;
      w(s, stm::status) = running;
      header[rv::counter] = 0;
      // A statement that uses no databank (the engine's catalog statements run inside the
      // session's DDL work) needs no transaction and must leave the session's own alone.
      if (uses_databanks(s)) {
        std::int32_t started = 0;
        dstpimplstart2_c(&started, s, usr);
        if (started < 0) {
          r[0] = started;
          return;
        }
      }
    }
    if (const std::int32_t cursor = w(s, stm::declare_stm); cursor != 0) {
      std::int32_t status[2] = {1, usr};
      dspru2_c(status, cursor, s);
      if (status[0] < 0) {
        w(usr, ub::rvec_rcode) = status[0];
        r[0] = status[0];
        return;
      }
    }
    if (r[0] < 0) {
      *argument = 5;
      return;
    }
    std::int32_t& mark = w(f, frame_mark_id);
    if (savepoint_rule(program_type(s)) != savepoint_never && transaction_active(usr) && mark == 0 &&
        wants_savepoint(s)) {
      mark = -++w(usr, ub::mark_id);
      std::int32_t status[2] = {0, usr};
      duwmw1_c(status, mark);
      if (w(usr, ub::trv_cond) < 0) {
        mark = 0;
        r[0] = w(usr, ub::trv_cond);
        w(usr, ub::rvec_rcode) = r[0];
        return;
      }
    }
    w(usr, ub::cursor_order_number) = w(s, stm::cursor_order_number);
  }
  const std::int32_t channel = w(usr, ub::cha);
  if (channel != 0) {
    if (section_id(s) >= 1) {
      w(channel, exec::cha::interrupt_mode) = poll_sections;
    } else if (program_type(s) == level2_program) {
      w(channel, exec::cha::interrupt_mode) = poll_level2;
    }
  }
  w(usr, ub::set_mark_flag) = w(f, frame_mark_id);
  std::array<std::int32_t, rv::words> copy{};
  const std::int32_t level = w(s, stm::lvl);
  const auto* name = reinterpret_cast<const std::uint8_t*>(level != 0 ? &w(level, exec::lvl::name)
                                                                      : &w(usr, ub::current_user));
  damae2(copy.data(), program.get(), header, &w(s, stm::pc), name, &w(usr, ub::trv_cond));
  w(usr, ub::set_mark_flag) = 0;
  if (channel != 0) w(channel, exec::cha::interrupt_mode) = 0;
  // A yield answers in the status record alone: the storage keeps the state to resume from.
  std::int32_t result = copy[0] == code::must_yield ? code::must_yield : header[rv::rcode];
  if (result == code::must_yield || result == code::debugger_interrupt) {
    *action = result == code::must_yield ? program_action::yield : program_action::debugger_stop;
    r[0] = result;
    return;
  }
  r[execution_record::pc] = w(s, stm::pc);
  r[execution_record::rows] = header[rv::counter];
  r[execution_record::flag] = (header[rv::bitvec] >> flag_bit) & 1;
  *action = header[rv::action];
  *argument = header[rv::arg];
  if (w(s, stm::pc) == 0) w(s, stm::status) = must_close;
  if (*action == exec::action::end && w(f, frame_mark_id) < 0) {
    std::int32_t lid = 0;
    std::int32_t table = 0;
    duccs1_c(&w(usr, ub::trv_cond), 0, &lid, &table, w(f, frame_mark_id));
    if (w(usr, ub::trv_cond) < 0) {
      namespace su = exec::su;
      result = header[rv::rcode] = w(usr, ub::trv_cond);
      header[rv::lid] = lid;
      header[rv::tname] = table;
      const std::int32_t kind = lid != 0 && table != 0 ? su::class_table
                                : lid != 0             ? su::class_4
                                : table != 0           ? su::class_duplicate
                                                       : -1;
      header[rv::bitvec] = kind < 0 ? 0 : exec::dscsu2[static_cast<std::size_t>(kind)];
    }
  }
  // A packed SQLSTATE is negative by its packing alone: the no-data condition a CALL
  // cursor's program raises at the end of the procedure's rows is no error of the statement,
  // and the session keeps no code of it.
  const bool completion =
      lrissqlstate2_c(result) != 0 && diagnostics::completion_class(diagnostics::sqlstate_of(result).data());
  if (result < 0 && !completion) {
    if (savepoint_rule(program_type(s)) != savepoint_never && transaction_active(usr) &&
        w(f, frame_mark_id) != 0 && !roll_back_statement(r, s)) {
      return;
    }
    const std::int32_t native = w(usr, ub::rvec_rcode);
    if (const std::int32_t encoded = encoded_state_of_native(native); encoded != 0 && result == encoded) {
      result = header[rv::rcode] = native;
    }
    std::copy_n(header, rv::words, &w(usr, ub::rvec_rcode));
  }
  r[0] = result;
}

// The end of the current program (dsexeend3_c).
void end_current(std::int32_t* done, std::int32_t* r, std::int32_t kind) {
  const std::int32_t usr = r[execution_record::session];
  const std::int32_t s = r[execution_record::statement];
  const std::int32_t f = w(s, stm::active_com);
  const std::int32_t atomic = w(f, frame_atomic);
  w(f, frame_atomic) = 0;
  w(f, frame_mark_id) = 0;
  const std::int32_t caller_of_copy = w(f, com::recursive_stm);
  const std::int32_t caller = caller_of_copy != 0 ? caller_of_copy : w(s, stm::calling_stm);
  if (caller == 0) {
    *done = 1;
    if (kind == end_program) w(s, stm::status) = closed;
    w(usr, ub::atomic) = 0;
    if (r[0] < 0 && w(usr, ub::total_error_count) == 0 && dstpscope2_c(usr) != scope_quiet) {
      dssdi3_c(r, 0, 0, 0);
    }
    return;
  }
  *done = 0;
  if (w(s, stm::with_hold) == 1) {
    std::array<std::int32_t, 3> block{0, usr, s};
    const std::int32_t state[1] = {r[0]};
    dstpendstmt2_c(block.data(), end_statement_hold, state);
  }
  const std::int32_t offset = w(s, stm::calling_csd);
  const std::int32_t* entry = csd_entry(caller, offset);
  const std::int32_t type = entry[exec::csd::type];
  const std::int32_t* callee_header = storage(s);
  std::int32_t* caller_header = storage(caller);
  if (type == call_type::cursor_2 || type == call_type::scroll_with_hold) {
    // A scrollable cursor's program answers with the row it reached in its first input, the
    // row number it was asked for (the row count once it passed the end, the last row for a
    // null): the caller's row number takes it back, not a value of the row.
    namespace ce = exec::chain_entry;
    namespace pe = exec::parameter_entry;
    const std::int32_t pair = w(section(s), sd::input_start);
    const std::int32_t target = entry[exec::csd::input_chain];
    if (pair > 0 && w(section(s), pair + pe::offset) >= 0 && target >= 0) {
      std::memcpy(reinterpret_cast<std::uint8_t*>(caller_header) + w(section(caller), target + ce::offset),
                  reinterpret_cast<const std::uint8_t*>(callee_header) + w(section(s), pair + pe::offset),
                  static_cast<std::size_t>(
                      std::min(w(section(s), pair + pe::length), w(section(caller), target + ce::length))));
    }
  }
  const std::int32_t end_kind = callee_header[rv::return_status];
  const bool delivered = end_kind == exec::return_status::end_other || end_kind == exec::return_status::exi;
  if (delivered) scatter_outputs(caller, entry[exec::csd::output_chain], s);
  caller_header[rv::return_status] = end_kind;
  caller_header[rv::reserved] = call_type::routine(type) ? callee_header[rv::counter] : delivered ? 1 : 0;
  if (call_type::routine(type)) {
    std::array<std::int32_t, execution_record::words> close{r[0], usr, s, 0, 0, 0};
    dscls3(close.data());
    if (caller_of_copy != 0) {
      std::int32_t* slot = csd_slot(caller, entry);
      free_copy(usr, s, slot[csdstg::original_stm]);
      slot[csdstg::stm] = 0;
    }
  }
  if (w(s, stm::visibility) == restored_view) w(usr, ub::transaction_view) = restored_view;
  r[execution_record::statement] = caller;
  r[execution_record::pc] = r[execution_record::rows] = r[execution_record::flag] = 0;
  const std::int32_t caller_type =
      w(caller, stm::calling_stm) == 0 && w(w(caller, stm::active_com), com::recursive_stm) == 0
          ? 0
          : csd_entry(w(caller, stm::calling_stm) != 0 ? w(caller, stm::calling_stm)
                                                            : w(w(caller, stm::active_com), com::recursive_stm),
                           w(caller, stm::calling_csd))[exec::csd::type];
  if (caller_type == 0) {
    w(usr, ub::current_routine_sysid) = 0;
    w(usr, ub::current_trigger_sysid) = 0;
  } else {
    set_current_routine(usr, caller, caller_type);
  }
  std::int32_t length = 0;
  const std::uint8_t* name = section_user(caller, &length);
  if (name == nullptr && w(caller, stm::calling_stm) != 0) name = section_user(w(caller, stm::calling_stm), &length);
  if (name == nullptr) {
    const std::int32_t level = w(caller, stm::lvl) != 0 ? w(caller, stm::lvl) : w(usr, ub::lvl);
    name = reinterpret_cast<const std::uint8_t*>(&w(level, exec::lvl::name));
    length = exec::name_bytes;
    while (length > 0 && name[length - 1] == ' ') --length;
  }
  set_current_user(usr, name, length);
  const std::int32_t stack = w(section(caller), sd::compound_stack);
  if (stack < 0) {
    w(usr, ub::atomic) = type == call_type::atomic ? atomic : 0;
  } else {
    const std::int32_t* entries = caller_header + stack;
    w(usr, ub::atomic) = entries[0] > 0 ? entries[1 + (entries[0] - 1) * compound_entry_words + compound_atomic] : 0;
  }
}

// The loop (dsexe3).
void execute(std::int32_t* request) {
  const std::int32_t usr = request[execution_record::session];
  std::int32_t s = request[execution_record::statement];
  const std::int32_t channel = usr > 0 ? w(usr, ub::cha) : 0;
  if (channel != 0 && w(s, stm::cha_when_requeued) != 0) {
    const std::int32_t saved = w(channel, exec::cha::lv_dsexe3_stm);
    if (saved != 0 && saved != s) {
      w(s, stm::cha_when_requeued) = 0;
      s = saved;
    }
  }
  request[execution_record::status] = 0;
  ExecutionRecord r{0, usr, s, 0, 0, 0};
  for (;;) {
    bool end_after_error = false;
    std::int32_t end = 0;  // set when a raised condition ends the program
    std::int32_t done = 0;
    std::int32_t action = 0;
    std::int32_t argument = 0;
    if (r[0] == code::cancelled) {
      end_after_error = true;
    } else {
      execute_once(r.data(), &action, &argument);
    }
    if (!end_after_error) {
      const std::int32_t current = r[execution_record::statement];
      bool raise = false;
      std::int32_t object = 0;
      switch (action) {
        case act::end:
        case act::suspend:
          end_current(&done, r.data(), action == act::end ? end_program : end_suspension);
          break;
        case act::call_routine:
          raise = call(r.data(), argument);
          break;
        case act::statement:
          raise = session_setting(r.data(), argument);
          break;
        case act::start_transaction: {
          std::array<std::int32_t, 3> block{1, usr, current};
          dsbtr3(block.data());
          r[0] = block[0];
          raise = r[0] < 0;
          break;
        }
        case act::end_transaction:
          raise = end_transaction(r.data(), argument);
          break;
        case act::open_cursor:
          dsexecrsropen3_c(r.data(), storage(current) + argument);
          break;
        case act::close_cursor:
          dsexecrsrclose3_c(r.data(), storage(current) + argument);
          break;
        case act::error:
          dsexeerror3_c(&end, r.data(), argument, 0);
          break;
        case act::clear_diagnostics:
          clear_diagnostics(usr);
          break;
        case act::end_compound:
          end_compound(r.data());
          break;
        case act::leave:
          dsexeleave3_c(r.data(), current, argument);
          end_after_error = r[0] < 0;
          break;
        case act::set_mark:
          set_savepoint(r.data(), argument);
          break;
        case act::rollback_to_mark:
          roll_back_savepoint(r.data(), argument);
          break;
        case act::sequence:
          raise = sequence_value(r.data(), argument, &object);
          break;
        case program_action::yield:
          if (channel != 0) {
            w(channel, exec::cha::lv_dsexe3_stm) = current;
            w(current, stm::cha_when_requeued) = channel;
            w(request[execution_record::statement], stm::cha_when_requeued) = channel;
          }
          request[execution_record::status] = code::must_yield;
          return;
        case program_action::debugger_stop:
          dsbreak2_c(&done, r.data(), action);
          break;
        case act::get_diagnostics:
          dsdia3_c(r.data(), argument, storage(current));
          raise = r[0] < 0;
          break;
        case act::load_collation:
          dscol2_c(r.data(), 1, argument);
          raise = r[0] < 0;
          object = argument;
          break;
        default:
          break;
      }
      if (raise) dsexeerror3_c(&end, r.data(), 0, object);
      end_after_error = end_after_error || end == 1;
    }
    if (end_after_error) end_current(&done, r.data(), end_program);
    if (done == 1) {
      request[execution_record::status] = r[0];
      request[execution_record::pc] = r[execution_record::pc];
      request[execution_record::rows] = r[execution_record::rows];
      request[execution_record::flag] = r[execution_record::flag];
      return;
    }
  }
}

}  // namespace tavik::server::requests::driver

TAVIK_API void dsexe3(std::int32_t* record) { tavik::server::requests::driver::execute(record); }

TAVIK_API void dsexf3(std::int32_t* record, std::int32_t* action, std::int32_t* argument) {
  tavik::server::requests::driver::execute_once(record, action, argument);
}

TAVIK_API void dsexeend3_c(std::int32_t* done, std::int32_t* record, std::int32_t kind) {
  tavik::server::requests::driver::end_current(done, record, kind);
}
