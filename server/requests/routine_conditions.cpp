// Conditions, handlers and cursors of programs (see the header).
#include "server/requests/routine_conditions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "exec/dt2/dump_layout.h"
#include "exec/records/call_status_layout.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/handler_tables_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/statement_area_layout.h"
#include "exec/rowlayer/brackets.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/sqlstate_soundex.h"
#include "server/requests/diagnostics.h"
#include "server/requests/execution_driver.h"
#include "server/requests/statement_close.h"
#include "services/messages/messages.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"
#include "services/transactions/transactions.h"
#include "types/sqlsupport/condition_stack.h"
#include "types/sqlsupport/handler_classes.h"

namespace tavik::server::requests::conditions {
namespace {

namespace drv = driver;
namespace er = driver::execution_record;
namespace stm = exec::stm;
namespace com = exec::com;
namespace ub = exec::usr_block;
namespace sd = exec::section_descriptor;
namespace csh = exec::compound_entry;
namespace ehd = exec::ehd_entry;
using services::stmtpool::w;

// While dstpscope2_c gives this value, raise_condition does not pass the condition on to dssdi3_c.
constexpr std::int32_t scope_quiet = 3;
constexpr std::string_view user_state = "45000";
// A raise with this status skips the handler search, so no handler of the program can take it and
// keep the program running.
constexpr std::int32_t cancelled = -16229;
constexpr std::int32_t with_hold_in_procedure = -14725;  // "WITH HOLD cursors can not be used with result procedures"

// Words of a CSH entry besides those of the dump layout.
constexpr std::int32_t csh_savepoint = 5;  // storage offset of the compound's savepoint word, 0 none
constexpr std::int32_t handler_body = 2;   // compound type of a handler's body

// Words of an EHD entry besides those of the dump layout: the handler type, then the pairs
// {kind, code} of the listed conditions.
constexpr std::int32_t ehd_handler_type = 2;
// Pair k has its kind at word 5 + 2k and its code at word 6 + 2k of the entry: pair 0 lies at 5
// and 6, pair 2 at 9 and 10.
constexpr std::int32_t ehd_pairs = 5;
namespace handler_type {
constexpr std::int32_t exit = 1;
constexpr std::int32_t undo = 3;
}  // namespace handler_type
namespace condition_class {
constexpr std::int32_t listed = 1;
constexpr std::int32_t exception = 2;
constexpr std::int32_t warning = 3;
constexpr std::int32_t not_found = 4;
}  // namespace condition_class

// Statement states of cursors.
constexpr std::int32_t attached = 1;
constexpr std::int32_t running = 3;
constexpr std::int32_t must_close = 4;
constexpr std::int32_t closed = 5;
constexpr std::int32_t closed_idle = 6;
constexpr std::int32_t closed_by_end = 7;
// open_cursor closes a cursor in this state first and then treats it as closed, so it can be
// opened again.
constexpr std::int32_t last_closed_state = 9;
constexpr std::int32_t first_instruction = 2;
constexpr std::int32_t needs_transaction = exec::csdstg::needs_transaction;
constexpr std::int32_t begin_transaction = 1;

// One entry of a compound stack.
struct StackEntry {
  // For a handler that starts, raise_condition pushes id -1, the condition's code in state and the
  // kind of the raise in condition.
  std::int32_t id = 0, item = 0, state = 0, atomic = 0, condition = 0;
};

std::int32_t section_word(std::int32_t s, std::int32_t k) { return w(drv::statement_section(s), k); }

bool transaction_active(std::int32_t usr) { return dstpstate2_c(usr) == 1; }

// The error goes to the request and to the session's RVEC_RCODE together, so both report the same
// one.
void fail(std::int32_t* r, std::int32_t error) {
  r[er::status] = error;
  w(r[er::session], ub::rvec_rcode) = error;
}

// The compound stack of a statement's storage: the space and the area index of the condition
// stack routines; area 0 when the program has none.
struct CompoundStack {
  std::int32_t* space = nullptr;
  std::int32_t area = 0;

  // The area index is one-based, which keeps 0 free for "no stack": offset 0 gives area 1, whose
  // count is space[0]. A negative offset leaves space null, so callers test count() before they
  // poll or pop.
  explicit CompoundStack(std::int32_t s) {
    const std::int32_t offset = section_word(s, sd::compound_stack);
    if (offset < 0) return;
    space = drv::statement_storage(s);
    area = offset + 1;
  }
  bool exists() const { return area != 0; }
  std::int32_t count() const { return exists() ? space[area - 1] : 0; }
  std::int32_t top_id() const {
    std::int32_t status = 0, id = 0;
    lrcsspollcid1(&status, space, &area, &id);
    return status == 0 ? id : 0;
  }
  std::int32_t top_item() const {
    std::int32_t status = 0, item = 0;
    lrcsspollcip1(&status, space, &area, &item);
    return status == 0 ? item : 0;
  }
  // Tests the count itself, because end_compound asks after the last compound may have been
  // popped.
  std::int32_t top_atomic() const {
    std::int32_t status = 0, atomic = 0;
    if (count() > 0) lrcsspollatomic1(&status, space, &area, &atomic);
    return status == 0 ? atomic : 0;
  }
  bool pop(StackEntry& e) {
    std::int32_t status = 0;
    lrcsspop1(&status, space, &area, &e.id, &e.item, &e.state, &e.atomic, &e.condition);
    return status == 0;
  }
  void push(const StackEntry& e) {
    std::int32_t status = 0;
    lrcsspush1_c(&status, space, area, e.id, e.item, e.state, e.atomic, e.condition);
  }
};

// The CSH entry (a section offset) of compound `id`, -1 when the hierarchy has none.
std::int32_t find_compound(std::int32_t s, std::int32_t id) {
  const std::int32_t d = drv::statement_section(s);
  // The size of the pool record bounds the scan: an entry is read only when it fits whole, so a
  // table without its end mark cannot lead past the record.
  const std::int32_t words = sql_pool_record_words(dbdyn2, d);
  const std::int32_t start = w(d, sd::compound_hierarchy);
  if (start <= 0) return -1;
  for (std::int32_t h = start; h + csh::words <= words && w(d, h + csh::id) != csh::end; h += csh::words) {
    if (w(d, h + csh::id) == id) return h;
  }
  return -1;
}

// The CSH entry that surrounds entry h, -1 at the outermost compound.
std::int32_t surrounding(std::int32_t s, std::int32_t h) {
  const std::int32_t d = drv::statement_section(s);
  const std::int32_t next = w(d, h + csh::surrounding);
  // A link whose entry would not fit in the section ends the walk just as the outermost compound
  // does.
  return next > 0 && next + csh::words <= sql_pool_record_words(dbdyn2, d) ? next : -1;
}

// Rolls back to the savepoint of compound `id` and clears its word; false (status and
// RVEC_RCODE from the row layer) when the rollback fails.
bool roll_back_compound(std::int32_t* r, std::int32_t id) {
  const std::int32_t s = r[er::statement];
  const std::int32_t h = find_compound(s, id);
  // An unknown compound and one without a savepoint both give slot 0 and count as success, since
  // there is nothing to take back.
  const std::int32_t slot = h < 0 ? 0 : section_word(s, h + csh_savepoint);
  if (slot <= 0) return true;
  return drv::roll_back_to(r, drv::statement_storage(s)[slot]);
}

// The statement savepoint of a failing program that no handler takes.
void roll_back_statement(std::int32_t* r) {
  const std::int32_t usr = r[er::session];
  const std::int32_t f = w(r[er::statement], stm::active_com);
  std::int32_t& mark = w(f, drv::frame_mark_id);
  // Without a mark there is nothing to roll back, and a frame inside a recursion leaves the
  // statement's changes alone.
  if (mark == 0 || w(f, com::recursive_depth) != 0) return;
  durol1_c(&w(usr, ub::trv_cond), mark);
  // The mark is cleared even when the rollback failed, so it is not used a second time; the
  // rollback's error then replaces the status in r.
  mark = 0;
  if (w(usr, ub::trv_cond) < 0) r[er::status] = w(usr, ub::trv_cond);
}

// Packs a five-character SQLSTATE into the integer form in which raise_condition compares it with
// the listed pairs; 0 when the conversion fails.
std::int32_t encoded(const std::array<char, 6>& state) {
  std::array<std::int32_t, 2> status{};
  std::int32_t packed = 0;
  lrsqlstateint2_c(status.data(), &packed, state.data(), 0);
  return status[0] == 0 ? packed : 0;
}

// A handler's listed kinds and SIGNAL's raise kinds are one numbering: a pair matches the
// raise of its own kind.
static_assert(exec::ehd::pair_sqlstate == exec::see_kind::sqlstate &&
              exec::ehd::pair_condition_key == exec::see_kind::condition_key);

// Whether a listed condition of kind `listed` names a condition raised with kind `kind`.
bool kinds_match(std::int32_t listed, std::int32_t kind) {
  namespace sk = exec::see_kind;
  // Kind 5 matches a pair of either kind, and a RESIGNAL matches what the corresponding SIGNAL
  // would. The caller compares the codes as well, so this alone never selects a handler.
  return listed == kind || kind == 5 || (kind == sk::resignal_sqlstate && listed == sk::sqlstate) ||
         (kind == sk::resignal_condition_key && listed == sk::condition_key);
}

// Both members stay -1 when no handler takes the condition.
struct Choice {
  std::int32_t ehd = -1;       // the handler's EHD (a section offset)
  std::int32_t compound = -1;  // the compound that declares it
};

// The handler that takes the condition, searched outward from compound entry h.
Choice search_handler(std::int32_t s, std::int32_t h, std::int32_t code, std::int32_t kind, std::string_view klass) {
  const std::int32_t d = drv::statement_section(s);
  const std::int32_t words = sql_pool_record_words(dbdyn2, d);
  // The class is the first two characters of the state: "02000" looks for a not-found handler,
  // "01" for a warning handler, and other classes for an exception handler.
  const std::int32_t wanted = klass == "02"   ? condition_class::not_found
                              : klass == "01" ? condition_class::warning
                                              : condition_class::exception;
  // A damaged chain could loop: no compound has more handlers than the section has words.
  for (std::int32_t steps = 0; h >= 0 && steps < words; ++steps) {
    // The choice starts afresh for each compound, so a match in an inner compound wins over a
    // better one further out.
    Choice chosen;
    std::int32_t guard = 0;
    for (std::int32_t e = w(d, h + csh::ehd); e > 0 && e + ehd_pairs <= words && guard < words;
         e = w(d, e + ehd::next), ++guard) {
      const std::int32_t n = w(d, e + ehd::sqlstates);
      // A pair is read only while its code word still lies inside the section, whatever count the
      // entry claims.
      for (std::int32_t k = 0; k < n && e + ehd_pairs + 2 * k + 1 < words; ++k) {
        // A listed condition replaces an earlier choice, so it beats a general class handler
        // wherever that stands in the chain. If the chain has a class handler first and then one
        // listing "75001", a raise of "75001" ends with the second. Between two handlers that list
        // the same condition, the later one wins.
        if (w(d, e + ehd_pairs + 2 * k + 1) == code && kinds_match(w(d, e + ehd_pairs + 2 * k), kind)) {
          chosen = {e, w(d, h + csh::id)};
        }
      }
      // Class handlers count only while nothing is chosen, so the first suitable one in the chain
      // is kept.
      if (chosen.ehd < 0 && lrehdclasscheck1_c(&w(d, e + ehd::klass), wanted) != 0) {
        chosen = {e, w(d, h + csh::id)};
      }
    }
    if (chosen.ehd >= 0) return chosen;
    // The handlers of a compound do not take the conditions of their own bodies.
    if (w(d, h + csh::type) == handler_body) h = surrounding(s, h);
    // For a body B declared in compound A inside O, the handlers of B are searched, the step
    // before moves to A and this one to O, so those of A are not asked. The test on h keeps
    // surrounding from reading in front of the table.
    if (h >= 0) h = surrounding(s, h);
  }
  return {};
}

// Raises the condition of r (dsexeerror3_c).
void raise_condition(std::int32_t* done, std::int32_t* r, std::int32_t kind, std::int32_t object) {
  *done = 0;
  const std::int32_t usr = r[er::session];
  const std::int32_t s = r[er::statement];
  if (kind == exec::see_kind::resignal_current) {
    std::int32_t handled = 0, handled_kind = 0;
    std::array<char, 6> ignored{};
    // Mode 1 leaves the code 0 when no handler is active instead of falling back to the last
    // return code. The condition is then raised again with the kind it had at first.
    dsexegetexc3_c(r, s, 1, 1, &handled, ignored.data(), &handled_kind);
    r[er::status] = handled;
    kind = handled_kind;
  }
  std::array<char, 6> state{};
  // For a condition key this keeps the key itself, while the status below becomes the general user
  // condition with state 45000. Comparing the status instead would make all condition keys look
  // alike.
  std::int32_t code = r[er::status];  // what the listed conditions are compared with
  if (kind == exec::see_kind::condition_key || kind == exec::see_kind::resignal_condition_key) {
    std::copy(user_state.begin(), user_state.end(), state.begin());
    r[er::status] = diagnostics::code::user_condition;
  } else {
    state = diagnostics::sqlstate_of(r[er::status]);
    // An ordinary error number is turned into its packed SQLSTATE, so that a handler listing that
    // state matches it; a status that is already packed, such as "75001", stays as it is.
    if (lrissqlstate2_c(code) == 0) code = encoded(state);
  }
  if (std::string_view(state.data(), 5) == "00000") {
    services::stmtpool::post_event("The SQLSTATE 00000 was sent to the exception handler. This is not expected.",
                                   r[er::status], 1);
    *done = 1;
    return;
  }
  const std::string_view klass(state.data(), 2);
  const bool exception = !diagnostics::completion_class(klass);
  // An exception has no place to go on from unless a handler sets one below. A completion
  // condition keeps its pc, so without a handler the program continues after the raising
  // statement.
  if (exception) w(s, stm::pc) = 0;

  CompoundStack stack(s);
  Choice chosen;
  if (stack.count() > 0 && r[er::status] != cancelled) {
    // The search starts at the compound on top of the stack. When the hierarchy lacks it there is
    // nothing to walk, so the program ends; only an exception is also written to RVEC_RCODE.
    const std::int32_t h = find_compound(s, stack.top_id());
    if (h < 0) {
      services::stmtpool::post_event("Did not find the compound statement hierarchy entry. It is probably corrupt.",
                                     r[er::status], 1);
      if (exception) w(usr, ub::rvec_rcode) = r[er::status];
      *done = 1;
      return;
    }
    chosen = search_handler(s, h, code, kind, klass);
  }
  if (chosen.ehd >= 0) {
    const std::int32_t d = drv::statement_section(s);
    const std::int32_t type = w(d, chosen.ehd + ehd_handler_type);
    // Read before the pops below, which would leave the item of the handler's compound on top
    // instead of the raising one's.
    const std::int32_t item = stack.top_item();
    // A handler of another type leaves the compounds and their cursors open.
    if (type == handler_type::exit || type == handler_type::undo) {
      // The compounds between the handler's and the raising one end now: their cursors
      // close, and an UNDO handler first takes back an atomic compound's changes.
      StackEntry e;
      // The declaring compound itself stays: with compounds 1, 2, 3 on the stack and the handler
      // declared in 1, this pops 3 and then 2.
      while (stack.count() > 0 && stack.top_id() != chosen.compound && stack.pop(e)) {
        if (type == handler_type::undo && e.atomic != 0 && transaction_active(usr) && !roll_back_compound(r, e.id)) {
          *done = 1;
          return;
        }
        // Closing cursors must not change the status, because the handler's stack entry below
        // records it as the condition being handled.
        const std::int32_t kept = r[er::status];
        dsexeendcomp3_c(r, s, e.id);
        r[er::status] = kept;
      }
    }
    const std::int32_t start = w(d, chosen.ehd + ehd::mae_address);
    r[er::pc] = start;
    w(s, stm::pc) = start;
    w(s, stm::status) = running;
    // This entry is how handled_condition and a later RESIGNAL can learn what the handler is
    // handling. For a condition key it holds the key, otherwise the status, together with the
    // kind.
    stack.push({-1, item, kind == exec::see_kind::condition_key || kind == exec::see_kind::resignal_condition_key ? code : r[er::status], 0, kind});
  } else if (exception) {
    // Leaving the compounds may roll back and overwrite the status, so the raised error is put
    // back before it reaches RVEC_RCODE. roll_back_statement comes last, because a failure there
    // is meant to replace it.
    const std::int32_t kept = r[er::status];
    dsexeleave3_c(r, s, 0);
    r[er::status] = kept;
    w(usr, ub::rvec_rcode) = kept;
    *done = 1;
    roll_back_statement(r);
  }
  // A completion condition that no handler takes is not recorded here. A RESIGNAL passes 1 where a
  // first raise passes 0, and a raise of kind 5 is skipped when the session already counts
  // conditions, so that it is not added twice.
  if ((chosen.ehd >= 0 || exception) && dstpscope2_c(usr) != scope_quiet) {
    if (kind == exec::see_kind::resignal_sqlstate || kind == exec::see_kind::resignal_condition_key) {
      dssdi3_c(r, kind, 1, object);
    } else if (!(kind == 5 && w(usr, ub::total_error_count) != 0)) {
      dssdi3_c(r, kind, 0, object);
    }
  }
  // A cleared status lets the program go on, either in the handler or after an unhandled
  // completion condition.
  if (*done != 1) r[er::status] = 0;
}

// The condition the innermost handler is handling (dsexegetexc3_c).
void handled_condition(std::int32_t s, std::int32_t mode, std::int32_t no_state, std::int32_t* code,
                       char* sqlstate, std::int32_t* condition) {
  *code = 0;
  *condition = 0;
  bool found = false;
  CompoundStack stack(s);
  if (stack.count() > 0) {
    const std::int32_t d = drv::statement_section(s);
    std::int32_t h = find_compound(s, stack.top_id());
    // Walks outward from the current compound to the nearest handler body. The step limit, 66 for
    // a stack of two, stops a chain that loops.
    for (std::int32_t steps = 0; h >= 0 && w(d, h + csh::type) != handler_body && steps < stack.count() + 64; ++steps) {
      h = surrounding(s, h);
    }
    if (h >= 0) {
      std::int32_t status = 0;
      lrcsspollsqlcid1_c(&status, stack.space, stack.area, w(d, h + csh::id), code, condition);
      found = status == 0;
    }
  }
  const std::int32_t* storage = drv::statement_storage(s);
  if (!found && mode == 0) *code = storage[exec::rvec::rcode];
  if (no_state != 0) return;
  std::array<char, 6> state{};
  const std::int32_t end_kind = storage[exec::rvec::return_status];
  // A nonzero condition has no state of its own to show and gives five blanks. With code 0, an end
  // kind of 2 or 4 in the storage gives "02000", the state for no data.
  if (*condition != 0) {
    state = {' ', ' ', ' ', ' ', ' ', 0};
  } else if (*code == 0 && (end_kind == 2 || end_kind == 4)) {
    std::copy_n("02000", 5, state.begin());
  } else {
    state = diagnostics::sqlstate_of(*code);
  }
  std::memcpy(sqlstate, state.data(), 5);
}

// The CSD entry (a section offset) whose run-time slot lies at storage word `offset`.
std::int32_t csd_of_slot(std::int32_t s, std::int32_t offset) {
  const std::int32_t d = drv::statement_section(s);
  const std::int32_t start = w(d, sd::call_status);
  if (start <= 0) return -1;
  const std::int32_t words = sql_pool_record_words(dbdyn2, d);
  for (std::int32_t e = start; e + exec::csd::words <= words && w(d, e + exec::csd::type) != exec::csd::end;
       e += exec::csd::words) {
    // The offset of the run-time slot is unique to the search here: the first entry that names it
    // is returned, and -1 when none does.
    if (w(d, e + exec::csd::csdstg) == offset) return e;
  }
  return -1;
}

// Such a statement is freed after it is closed, while others stay in their slot for the next open.
bool recursive_copy(std::int32_t s) { return w(w(s, stm::active_com), com::recursive_stm) != 0; }

// Closes statement s and every statement reachable through its call slots, depth first;
// recursive copies among them are freed and their slots cleared. `path` holds the
// statements being closed above, so that a program calling itself is closed once.
void close_reachable(std::int32_t usr, std::int32_t s, std::vector<std::int32_t>& path) {
  std::array<std::int32_t, 3> close{0, usr, s};
  dscls3(close.data());
  path.push_back(s);
  const std::int32_t d = drv::statement_section(s);
  const std::int32_t start = w(d, sd::call_status);
  const std::int32_t words = sql_pool_record_words(dbdyn2, d);
  for (std::int32_t e = start; start > 0 && e + exec::csd::words <= words && w(d, e + exec::csd::type) != exec::csd::end;
       e += exec::csd::words) {
    std::int32_t* slot = drv::statement_storage(s) + w(d, e + exec::csd::csdstg);
    const std::int32_t callee = slot[drv::csdstg::stm];
    // The first test passes over empty slots and the -1 of a cursor opened without a statement.
    // The second stops A calling B calling A from descending forever.
    if (callee <= 0 || std::find(path.begin(), path.end(), callee) != path.end()) continue;
    close_reachable(usr, callee, path);
    if (recursive_copy(callee)) {
      // Freed only after its own callees are closed, since their slots lie in its storage.
      drv::free_copy(usr, callee, slot[drv::csdstg::original_stm]);
      slot[drv::csdstg::stm] = 0;
    }
  }
  // The path holds just the current chain, so a statement reached through two different callers is
  // visited under both.
  path.pop_back();
}

// Closes the cursor of a routine's slot (dsexecrsrclose3_c).
void close_cursor(std::int32_t* r, std::int32_t* slot) {
  const std::int32_t usr = r[er::session];
  // A reference, so that the assignments below clear the slot itself.
  std::int32_t& cursor = slot[drv::csdstg::stm];
  if (cursor == 0) return fail(r, drv::code::invalid_cursor_state);
  // -1 is what open_cursor stores when it takes no statement. Closing then just empties the slot,
  // but only inside a transaction.
  if (cursor == -1) {
    if (!transaction_active(usr)) return fail(r, drv::code::invalid_cursor_state);
    cursor = 0;
    return;
  }
  // The state is read before closing, which may change it. State 5 is refused at once; 6 to 9 are
  // still closed, so that copies are freed, and are refused afterwards.
  const std::int32_t state = w(cursor, stm::status);
  const bool refused = state >= closed && state <= last_closed_state;
  if (state == closed) return fail(r, drv::code::invalid_cursor_state);
  std::vector<std::int32_t> path;
  close_reachable(usr, cursor, path);
  if (recursive_copy(cursor)) {
    drv::free_copy(usr, cursor, slot[drv::csdstg::original_stm]);
    cursor = 0;
  }
  if (refused) fail(r, drv::code::invalid_cursor_state);
}

// Opens the cursor of a routine's slot (dsexecrsropen3_c).
void open_cursor(std::int32_t* r, std::int32_t* slot) {
  namespace slotw = drv::csdstg;
  const std::int32_t usr = r[er::session];
  const std::int32_t s = r[er::statement];
  // The distance of the slot from the start of the storage identifies its call entry: a slot 40
  // words in belongs to the entry whose csdstg is 40.
  const std::int32_t entry = csd_of_slot(s, static_cast<std::int32_t>(slot - drv::statement_storage(s)));
  if (entry < 0) return fail(r, drv::code::psm_inconsistency);
  std::int32_t cursor = slot[slotw::stm];
  // An open mark counts as an open cursor only within an active transaction; without one the mark
  // simply stands for this open.
  if (cursor == -1) {
    if (transaction_active(usr)) fail(r, drv::code::invalid_cursor_state);
    return;
  }
  if (cursor > 0) {
    std::int32_t state = w(cursor, stm::status);
    if (state == closed_by_end) {
      std::array<std::int32_t, 3> close{0, usr, cursor};
      dscls3(close.data());
      state = closed;
    }
    // Only states 1, 5 and 6 may be opened, so a cursor that is running (3) is refused.
    if (state != attached && state != closed && state != closed_idle) return fail(r, drv::code::invalid_cursor_state);
  }
  if (slot[slotw::access_mode] == needs_transaction && !transaction_active(usr) &&
      w(usr, ub::transaction_start) == 1) {
    // The first word carries the kind of begin in and the status out; a negative one ends the open
    // before the cursor is touched.
    std::array<std::int32_t, 3> begin{begin_transaction, usr, s};
    dsbtr3(begin.data());
    if (begin[0] < 0) return fail(r, begin[0]);
  }
  const std::int32_t type = section_word(s, entry + exec::csd::type);
  if (type == drv::call_type::call_with_hold || type == drv::call_type::scroll_call_with_hold) {
    return fail(r, with_hold_in_procedure);
  }
  // Outside recursion, a slot without an original statement gets only the open mark, and no callee
  // is taken here.
  if (!recursive_copy(s) && slot[slotw::recursive] == 0 && slot[slotw::original_stm] == 0) {
    slot[slotw::stm] = -1;
    return;
  }
  // In a recursive program each open takes its own callee, so that the levels do not share a
  // cursor's state.
  if (cursor <= 0 || recursive_copy(s) || slot[slotw::recursive] != 0) {
    cursor = drv::take_callee(r, s, entry);
    if (cursor == 0) return;
  }
  w(cursor, stm::calling_csd) = entry;
  drv::statement_storage(cursor)[exec::rvec::counter] = 0;
  w(cursor, stm::pc) = first_instruction;
  w(cursor, stm::status) = running;
  w(cursor, stm::cursor_order_number) = dstpinccon2_c(usr);
  if (type == drv::call_type::cursor_with_hold || type == drv::call_type::scroll_with_hold) {
    w(cursor, stm::with_hold) = 1;
    std::array<std::int32_t, 3> hold{services::transactions::hold_kind::open, usr, cursor};
    dstpwithhold2(hold.data());
    if (hold[0] < 0) return fail(r, hold[0]);
  }
  // A reopened cursor must not inherit the row position or the end-of-query mark of its previous
  // run.
  slot[slotw::row_position] = slot[slotw::fetch_abs_neg] = slot[slotw::end_of_query] = slot[slotw::rows] = 0;
}

// The end of compound `id` (dsexeendcomp3_c).
void end_compound(std::int32_t* r, std::int32_t s, std::int32_t id) {
  const std::int32_t d = drv::statement_section(s);
  const std::int32_t start = w(d, sd::call_status);
  const std::int32_t words = sql_pool_record_words(dbdyn2, d);
  for (std::int32_t e = start; start > 0 && e + exec::csd::words <= words && w(d, e + exec::csd::type) != exec::csd::end;
       e += exec::csd::words) {
    const std::int32_t type = w(d, e + exec::csd::type);
    const std::int32_t declared = w(d, e + exec::csd::compound_id);
    const bool cursor = type == drv::call_type::cursor || type == drv::call_type::cursor_2 ||
                        type == drv::call_type::cursor_with_hold || type == drv::call_type::scroll_with_hold;
    // An entry declared with -1 belongs to no particular compound and is closed at the end of
    // whichever ends first.
    if (!cursor || (declared != id && declared != -1)) continue;
    std::int32_t* slot = drv::statement_storage(s) + w(d, e + exec::csd::csdstg);
    const std::int32_t callee = slot[drv::csdstg::stm];
    if (callee <= 0) continue;
    const std::int32_t state = w(callee, stm::status);
    // Cursors in states 5 and above are already closed, and close_cursor would report them as
    // errors.
    if (state < attached || state > must_close) continue;
    const std::int32_t kept = r[er::status];
    close_cursor(r, slot);
    r[er::status] = kept;
  }
  // raise_condition and leave pop the ending compound before they call this, so the value is that
  // of the compound now on top, or 0 when none is left.
  w(r[er::session], ub::atomic) = CompoundStack(s).top_atomic();
}

// LEAVE (dsexeleave3_c).
void leave(std::int32_t* r, std::int32_t s, std::int32_t id) {
  CompoundStack stack(s);
  if (!stack.exists()) return;
  const std::int32_t usr = r[er::session];
  StackEntry e;
  while (stack.count() > 0 && stack.pop(e)) {
    // Compounds with an id of at least the given one end, the named one included. For id 2 and a
    // stack of 1, 2, 3, entries 3 and 2 are ended, and 1 is popped, found smaller and pushed back.
    if (e.id < id) {
      stack.push(e);
      break;
    }
    end_compound(r, s, e.id);
    // Changes are taken back only when the program leaves because of an error; a plain LEAVE keeps
    // them. The cursors are closed before that.
    if (r[er::status] < 0 && transaction_active(usr)) roll_back_compound(r, e.id);
  }
}

}  // namespace
}  // namespace tavik::server::requests::conditions

namespace rcond = tavik::server::requests::conditions;

// With *done 1 the program is over and r keeps the error. With 0 the status is cleared and
// execution goes on, at the handler's first instruction if one was found.
TAVIK_API void dsexeerror3_c(std::int32_t* done, std::int32_t* r, std::int32_t kind, std::int32_t object) {
  rcond::raise_condition(done, r, kind, object);
}

// Mode 0 falls back to the storage's return code when no handler is active; other modes give 0.
// With no_state nonzero sqlstate is left untouched, otherwise exactly five characters are written
// without a terminator.
TAVIK_API void dsexegetexc3_c(std::int32_t*, std::int32_t statement, std::int32_t mode, std::int32_t no_state,
                              std::int32_t* code, char* sqlstate, std::int32_t* condition) {
  rcond::handled_condition(statement, mode, no_state, code, sqlstate, condition);
}

// The slot must lie in the storage of the statement named in r, because its call entry is found
// from that distance.
TAVIK_API void dsexecrsropen3_c(std::int32_t* r, std::int32_t* slot) { rcond::open_cursor(r, slot); }
TAVIK_API void dsexecrsrclose3_c(std::int32_t* r, std::int32_t* slot) { rcond::close_cursor(r, slot); }
TAVIK_API void dsexeendcomp3_c(std::int32_t* r, std::int32_t statement, std::int32_t id) {
  rcond::end_compound(r, statement, id);
}
TAVIK_API void dsexeleave3_c(std::int32_t* r, std::int32_t statement, std::int32_t id) {
  rcond::leave(r, statement, id);
}
