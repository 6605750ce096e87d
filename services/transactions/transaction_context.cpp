// Begin (on request, implicitly before a statement, nested for catalog work), the LOAD
// check, save and restore of a context, its scope and the accessors of the top context.
#include <array>
#include <string_view>

#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/write_sets.h"
#include "services/databanks/databanks.h"
#include "services/ddlwork/ddl_record.h"
#include "services/messages/messages.h"
#include "services/stmtobj/statement_objects.h"
#include "server/requests/xa_branches.h"
#include "services/transactions/transaction_support.h"
#include "services/transactions/transactions.h"

namespace tavik::services::transactions {

namespace trs = tavik::exec::trs;
namespace sd = tavik::exec::section_descriptor;
namespace ltrs = tavik::exec::ltrs;

// The context is pushed before the row call so that it is the session's top context when duetp1
// runs; the answer is the row call's own.
std::int32_t end_context(std::int32_t usr, std::int32_t context) {
  push_context(usr, context);
  return row_call(usr, end_and_free, duetp1);
}

// An active COM takes precedence; without one the COM embedded in the statement record at stm::com
// is used. A COM without a section (sd not above 0) answers 0, which callers see as matching none
// of the program types they test for.
std::int32_t active_program_type(std::int32_t s) {
  const std::int32_t active = rec(s)[stm::active_com];
  const std::int32_t c = active != 0 ? active : s + stm::com;
  const std::int32_t d = rec(c)[exec::com::sd];
  return d > 0 ? rec(d)[sd::program_type] : 0;
}

// Walks the COM chain from the one embedded in the statement record, so one changing section
// anywhere in the chain is enough. COMs without a section are passed over.
bool changes_data(std::int32_t s) {
  for (std::int32_t c = s + stm::com; c != 0; c = rec(c)[exec::com::next_com]) {
    const std::int32_t d = rec(c)[exec::com::sd];
    if (d <= 0) continue;
    const std::int32_t type = rec(d)[sd::program_type];
    if (type == 2 || type == 16 || type == 58 || type == 59) return true;
  }
  return false;
}

// Writes the marks from the top of the session's stack down, releasing each one only after its
// write succeeded. A failed write therefore leaves that mark and those below it on the stack,
// where the next call starts with it again.
std::int32_t write_stacked_marks(std::int32_t usr) {
  namespace sm = tavik::exec::stacked_mark;
  // A reference to the session's word, so the stack is already shortened in the session when a
  // later mark fails.
  std::int32_t& head = rec(usr)[ub::stacked_mark];
  while (head != 0) {
    std::int32_t status[2] = {0, usr};
    duwmw1_c(status, rec(head)[sm::mark]);
    if (status[0] != 0) return status[0];
    head = release(head);
  }
  return 0;
}

// Answers 0 (read-write) only if the session's own mode allows writing and the statement changes
// data. A call without a statement (s = 0) gets read-only mode, and rec(0) is not touched because
// s is tested first.
std::int32_t next_mode_for(std::int32_t usr, std::int32_t s) {
  const bool may_write = rec(usr)[ub::session_read_write_mode] != read_only_mode;
  return may_write && s > 0 && changes_data(s) ? 0 : read_only_mode;
}

namespace {

constexpr std::int32_t event_error = 3;
constexpr std::int32_t begin_kind_max = 2;
constexpr std::int32_t begin_kind_load = 2;

void post(std::string_view source, std::int32_t error, std::int32_t argument) {
  // The length travels with the text because a string_view carries no promise of a terminating
  // zero; the argument goes in as a list of one.
  dsevi2_c(reinterpret_cast<const std::uint8_t*>(source.data()), static_cast<std::int32_t>(source.size()),
           error, event_error, &argument, 1);
}

// Stops a routine with `error` in the handler record and the session's RVEC_RCODE.
void fail(std::int32_t* record, std::int32_t error) {
  record[hr::status] = error;
  set_error(record[hr::usr], error);
}

// Whether statement `s` has no databank needs.
bool no_databanks(std::int32_t s) {
  const std::int32_t list = rec(s)[stm::ltrs];
  // The zero test must come first, as there is no list to read then. A list whose first pair is
  // the end marker counts as empty too.
  return list == 0 || rec(list)[ltrs::trs] == ltrs::end;
}

}  // namespace

}  // namespace tavik::services::transactions

using namespace tavik::services::transactions;
namespace exec = tavik::exec;
namespace trs = tavik::exec::trs;
namespace ltrs = tavik::exec::ltrs;

// --- Begin -----------------------------------------------------------------------------------

TAVIK_API void dsbtr3(std::int32_t* record) {
  // The status word brings the begin kind in and takes the result out, so the kind is copied
  // before dstpstarttrans2_c sets that word to 0.
  const std::int32_t kind = record[hr::status];
  const std::int32_t usr = record[hr::usr];
  if (kind > begin_kind_max && kind != nested_begin) {
    post("DSBTR3", code::invalid_function, kind);
    return fail(record, code::invalid_function);
  }
  const std::int32_t t = top_context(usr);
  std::int32_t start = start_kind::begin;
  if (kind == nested_begin) {
    start = start_kind::nested;
    // The nested context will lie on top of the running one and share the session's databank
    // entries, so their state is saved and cleared first. If nothing has begun there is nothing to
    // keep.
    if (state_of(t) != state_none) {
      Handler save(0, usr);
      dstpsavectx2(save.data());
      if (save.status() != 0) return fail(record, save.status());
    }
  } else if (state_of(t) == state_active && dstpscope2_c(usr) == scope_ddl_done) {
    // A definition's transaction waits for the next statement to commit it: this begin.
    Handler end(end_kind::commit, usr);
    dstpendtrans2(end.data());
    if (end.status() < 0) return fail(record, end.status());
  } else if (state_of(t) == state_active) {
    return fail(record, code::already_started);
  } else if (state_of(t) != state_none) {
    return fail(record, code::commit_phase_error);
  }
  // While a load is under way only the load's own begin and nested begins get through.
  if (rec(usr)[ub::loadcb] != 0 && kind != begin_kind_load && kind != nested_begin)
    return fail(record, code::already_started);
  dstpstarttrans2_c(record, start, 0);
  if (record[hr::status] < 0) return set_error(usr, record[hr::status]);
  // Only kind 0 takes the autocommit step. The status is zeroed for it because dstpautocommit2
  // reads that word as the statement's outcome, and a non-zero value would choose the commit of a
  // failed statement.
  if (kind == 0) {
    record[hr::status] = 0;
    dstpautocommit2(record);
  }
}

namespace tavik::services::transactions {

// Start mode 1 lets the next statement begin implicitly, so nothing is needed there. In the other
// modes a session left without a transaction gets a new one at once. A positive begin status is
// answered as 0, so callers need only test for negative values.
std::int32_t continue_after_kept_commit(std::int32_t usr) {
  if (rec(usr)[ub::transaction_start] == 1 || state_of(top_context(usr)) != state_none) return 0;
  constexpr std::int32_t without_autocommit = 1;
  // Kind 1 rather than 0, because dsbtr3 would pass a kind 0 begin on to dstpautocommit2, which
  // could commit the new transaction immediately.
  Handler begin(without_autocommit, usr);
  dsbtr3(begin.data());
  return begin.status() < 0 ? begin.status() : 0;
}

}  // namespace tavik::services::transactions

// Begins a transaction in two stages if a held cursor's context is on top: that context is lifted
// off, the transaction is begun or found below it, and the context is pushed back and made active
// in turn. A nested begin skips the lifting and simply goes on top.
TAVIK_API void dstpstarttrans2_c(std::int32_t* record, std::int32_t kind, std::int32_t scope) {
  const std::int32_t usr = record[hr::usr];
  record[hr::status] = 0;
  std::int32_t lifted = 0;
  if (const std::int32_t t = top_context(usr); t != 0 && rec(t)[tp::wht] != 0 && kind != start_kind::nested) {
    lifted = t;
    rec(usr)[ub::tp] = rec(t)[tp::next];
  }
  const auto put_back = [&](std::int32_t error) {
    // The test for the top matters on the last failure path, where the lifted context is already
    // back; pushing it again would link it to itself.
    if (lifted != 0 && top_context(usr) != lifted) push_context(usr, lifted);
    record[hr::status] = error;
  };
  const std::int32_t below = top_context(usr);
  bool begin = true;
  // A transaction already running below is an error for an ordinary begin, but with a lifted
  // context it is the one to join, so the row layer's begin is skipped for it.
  if (state_of(below) != state_none && kind != start_kind::nested) {
    if (state_of(below) == state_failed) return put_back(code::commit_phase_error);
    if (lifted == 0) return put_back(code::already_started);
    begin = false;  // the held cursor's context joins the running transaction
  }
  if (begin) {
    if (const std::int32_t r = row_call(usr, kind, dubtr1); r < 0) {
      set_error(usr, r);
      rec(usr)[ub::rvec_bitvec] = 0;
      return put_back(r);
    }
    if (const std::int32_t r = write_stacked_marks(usr); r != 0) return put_back(r);
    std::int32_t s = 0;
    // Setting the scope can fail only for a definition, whose DDL work is started by this call;
    // the other scopes leave s at 0.
    dstpsetscope2_c(&s, usr, scope);
    if (s != 0) return put_back(s);
  }
  if (lifted == 0) return;
  const std::int32_t now = top_context(usr);
  // A scope already recorded for the joined transaction stays; only an empty one takes the
  // caller's.
  if (now != 0 && rec(now)[tp::transaction_scope] == 0) rec(now)[tp::transaction_scope] = scope;
  // A zero link means the held cursor's context was alone on the stack, so the top one has just
  // been begun. It is marked as saved before the push, since dstpsavectx2 works on whichever
  // context is on top.
  if (rec(lifted)[tp::next] == 0 && now != 0) {
    Handler clear(save_clear_only, usr);
    dstpsavectx2(clear.data());
  }
  push_context(usr, lifted);
  // With tss set, marking the context active is enough; otherwise it needs its own dubtr1 call,
  // made while it is on top.
  if (rec(lifted)[tp::tss] != 0) {
    rec(lifted)[tp::transaction_state] = state_active;
    rec(lifted)[tp::transaction_scope] = scope;
    return;
  }
  if (const std::int32_t r = row_call(usr, kind, dubtr1); r < 0) {
    set_error(usr, r);
    return put_back(r);
  }
  rec(lifted)[tp::transaction_scope] = scope;
}

TAVIK_API void dstpstarttrans2(std::int32_t* record, const std::int32_t* kind, const std::int32_t* scope) {
  dstpstarttrans2_c(record, *kind, *scope);
}

// Readies the session for statement s: settles a finished definition's transaction, begins one if
// needed, binds the statement to the top context and raises the status of each databank it uses.
// *result is 1 if a transaction was begun here, 0 if not, negative on an error, which is then also
// in the session's error vector in the cases that go through failed.
TAVIK_API void dstpimplstart2_c(std::int32_t* result, std::int32_t s, std::int32_t usr) {
  *result = 0;
  const auto failed = [&](std::int32_t error) {
    *result = error;
    set_error(usr, error);
  };
  const std::int32_t scope = dstpscope2_c(usr);
  if (scope == scope_ddl_done) {
    Handler end(end_kind::commit, usr);
    dstpendtrans2(end.data());
    if (end.status() < 0) return failed(end.status());
    // The commit may have left the session without a transaction; in the explicit start modes the
    // state test further down would then refuse the statement.
    if (const std::int32_t r = continue_after_kept_commit(usr); r < 0) return failed(r);
  } else if (scope == scope_ddl_only) {
    return failed(code::mixing_ddl_dml);
  }
  // Comes after the scope checks, so even a statement without databanks commits a finished
  // definition or is refused among pure DDL. It gets no transaction and is not bound to one.
  if (no_databanks(s)) return;
  // scope still holds the value from before the commit, so after a finished definition the context
  // now on top is marked as DML.
  if (scope != scope_ddl && scope != scope_ddl_only) {
    std::int32_t ignored = 0;
    dstpsetscope2_c(&ignored, usr, scope_dml);
  }
  std::int32_t state = state_of(top_context(usr));
  // The missing begin is folded into state as an error code, so the branches below can tell it
  // from a context's real state. For example, start mode 2 without a transaction gives
  // handling_required, while mode 1 leaves state_none and begins implicitly.
  if (state == state_none && rec(usr)[ub::transaction_start] != 1) state = code::handling_required;
  if (state == state_none) {
    if (rec(usr)[ub::loadcb] != 0) {
      Handler check(0, usr, s);
      dstpcheckload2(check.data());
      // The statement works on the table being loaded: it runs without a transaction from here,
      // and *result stays 0.
      if (check.status() == 1) return;
      if (check.status() < 0) return failed(check.status());
    }
    Handler start(0, usr, s);
    dstpstarttrans2_c(start.data(), start_kind::implicit, scope_dml);
    if (start.status() < 0) return failed(start.status());
    *result = 1;
  } else if (state == code::handling_required) {
    // Only the first pair is examined; no_databanks has already made sure there is one.
    if (rec(rec(s)[stm::ltrs])[ltrs::level] == 1) return;  // a reading statement needs none
    return failed(code::handling_required);
  } else if (state < 0) {
    return failed(code::commit_phase_error);
  }
  // Read afresh, because the begin above may have put another context on top.
  const std::int32_t t = top_context(usr);
  std::int32_t& bound = rec(s)[stm::tp];
  if (bound == 0) bound = t;
  // A statement stays with the context it was first bound to; running it under a different one is
  // refused.
  if (bound != t) return failed(code::other_transaction);
  if (dsxaistransxa2_c(usr) == 4) {
    std::int32_t r = 0;
    dstpmarktrb2_c(&r, s, usr);
    if (r < 0) *result = r;
  }
  write_stacked_marks(usr);
  // Each pair names a databank entry of the session and the level the statement needs there. A
  // status is raised but not lowered: level 3 over status 1 gives 3, level 1 over status 3 leaves
  // 3.
  for (std::int32_t* pair = rec(rec(s)[stm::ltrs]); pair[ltrs::trs] != ltrs::end; pair += ltrs::pair_words) {
    std::int32_t level = pair[ltrs::level];
    std::int32_t& status = rec(pair[ltrs::trs])[trs::status];
    if (level <= status) continue;
    if (level == 3 && rec(t)[tp::read_write_mode] == read_only_mode) {
      const std::int32_t type = active_program_type(s);
      // In a read-only transaction level 3 is refused except for these four program types, which
      // go on with level 1. With status 0 such a databank ends at 1, and with status 1 it is left
      // as it is.
      if (type != 1 && type != 57 && type != 84 && type != 85) return failed(code::read_only);
      level = 1;
      if (level <= status) continue;
    }
    status = level;
  }
}

TAVIK_API void dstpimplstart2(std::int32_t* result, const std::int32_t* s, const std::int32_t* usr) {
  dstpimplstart2_c(result, *s, *usr);
}

// Decides whether s belongs to the running load and remembers the answer in the statement's
// loading_tname: the loaded table's handle word for yes, -1 for no. Later calls then skip the walk
// over the sections. Status 1 means it belongs, 0 that it needs a normal transaction, and an error
// that it uses the loaded table in a way not allowed.
TAVIK_API void dstpcheckload2(std::int32_t* record) {
  namespace tda = tavik::exec::tda;
  const std::int32_t usr = record[hr::usr];
  const std::int32_t s = record[hr::stm];
  std::int32_t& loading = rec(s)[stm::loading_tname];
  record[hr::status] = 0;
  const std::int32_t control = rec(usr)[ub::loadcb];
  if (loading < 0 || control == 0) return;
  const std::int32_t loaded = rec(rec(control)[0])[tda::handle_second];
  if (loading == loaded) {
    record[hr::status] = 1;
    return;
  }
  for (std::int32_t c = s + stm::com; c != 0; c = rec(c)[exec::com::next_com]) {
    const std::int32_t d = rec(c)[exec::com::sd];
    const std::int32_t stg = rec(c)[exec::com::stg];
    if (d <= 0 || stg <= 0) continue;
    namespace sd = tavik::exec::section_descriptor;
    const std::int32_t first = rec(d)[sd::permanent_start];
    // The slots hold offsets into the COM's storage, and a negative one ends the list before
    // permanent_size is reached.
    for (std::int32_t k = 0; first > 0 && k < rec(d)[sd::permanent_size]; ++k) {
      const std::int32_t entry = rec(d)[first + k];
      if (entry < 0) break;
      // One entry for another table settles it: the statement is not the load's, and the -1 ends
      // later calls at the first test.
      if (rec(stg + entry)[tda::handle_second] != loaded) {
        loading = -1;
        return;
      }
      // The table is the loaded one, but only program type 3 may use it meanwhile.
      if (rec(d)[sd::program_type] != 3) return fail(record, code::load_table);
    }
  }
  // Reached if no entry named another table, which includes a statement without permanent entries.
  loading = loaded;
  record[hr::status] = 1;
}

// --- Save and restore ------------------------------------------------------------------------

TAVIK_API void dstpsavectx2(std::int32_t* record) {
  namespace save = tavik::exec::trs_save;
  const std::int32_t usr = record[hr::usr];
  const std::int32_t t = top_context(usr);
  if (t == 0) return fail(record, code::handling_required);
  std::int32_t* ctx = rec(t);
  // Nothing of the session is copied or cleared here: the old copies are dropped and the context
  // merely counts as saved.
  if (ctx[tp::transaction_state] == state_none || record[hr::status] == save_clear_only) {
    release_chain(ctx[tp::save_trs]);
    ctx[tp::save_state] = 1;
    record[hr::status] = 0;
    return;
  }
  // link runs along the chain left by an earlier save, so its records are overwritten before new
  // ones are allocated. With three old copies and two databanks in use, two are reused and the
  // third is released after the loop.
  std::int32_t* link = &ctx[tp::save_trs];
  for (std::int32_t e = rec(usr)[ub::trs]; e != 0; e = rec(e)[trs::next]) {
    std::int32_t* entry = rec(e);
    if (entry[trs::status] <= 0) continue;
    if (*link == 0) {
      *link = allocate(save::words);
      if (*link == 0) {
        release_chain(ctx[tp::save_trs]);
        return fail(record, code::pool_exhausted);
      }
    }
    std::int32_t* copy = rec(*link);
    // A copy keeps the entry's word positions, which is why dstprestorectx2 can read it with the
    // trs offsets.
    for (std::int32_t k = save::first_copied; k < save::words; ++k) copy[k] = entry[k];
    // The entries belong to the session, not to the context, so they are emptied for whichever
    // context comes to the top next.
    entry[trs::status] = 0;
    entry[trs::cdb_count] = 0;
    entry[trs::delete_pending] = 0;
    link = &copy[save::next];
  }
  ctx[tp::save_atomic] = rec(usr)[ub::atomic];
  rec(usr)[ub::atomic] = 0;
  release_chain(*link);
  ctx[tp::save_state] = 1;
  record[hr::status] = 0;
}

// The counterpart of dstpsavectx2 for the context now on top. The saved chain is left in place,
// and the next save reuses its records.
TAVIK_API void dstprestorectx2(std::int32_t* record) {
  namespace save = tavik::exec::trs_save;
  const std::int32_t usr = record[hr::usr];
  const std::int32_t t = top_context(usr);
  if (t == 0) return fail(record, code::handling_required);
  std::int32_t* ctx = rec(t);
  ctx[tp::save_state] = 0;
  // Databanks the context did not use have no copy, so every status is cleared first; otherwise
  // they would keep the status another context gave them.
  for (std::int32_t e = rec(usr)[ub::trs]; e != 0; e = rec(e)[trs::next]) rec(e)[trs::status] = 0;
  for (std::int32_t c = ctx[tp::save_trs]; c != 0; c = rec(c)[save::next]) {
    const std::int32_t* copy = rec(c);
    std::int32_t e = rec(usr)[ub::trs];
    while (e != 0 && rec(e)[trs::dcb] != copy[trs::dcb]) e = rec(e)[trs::next];
    // The session no longer has an entry for this databank, so a new one is linked in at the head
    // of its list.
    if (e == 0) {
      e = allocate(trs::words);
      if (e == 0) return fail(record, code::pool_exhausted);
      rec(e)[trs::dcb] = copy[trs::dcb];
      rec(e)[trs::next] = rec(usr)[ub::trs];
      rec(usr)[ub::trs] = e;
    }
    for (const std::int32_t k : {trs::status, trs::cdb_count, trs::delete_pending, trs::delete_seqno})
      rec(e)[k] = copy[k];
  }
  rec(usr)[ub::atomic] = ctx[tp::save_atomic];
  record[hr::status] = 0;
}

// --- Scope, state and accessors ----------------------------------------------------------------

TAVIK_API void dstpsetscope2_c(std::int32_t* status, std::int32_t session, std::int32_t scope) {
  *status = 0;
  const std::int32_t t = top_context(session);
  if (t == 0) return;
  rec(t)[tp::transaction_scope] = scope;
  // A definition also starts its DDL work on this context, and only that can give a non-zero
  // status. Without a context the call does nothing and answers 0.
  if (scope == scope_ddl) *status = tavik::services::ddlwork::begin_ddl_statement(session, t);
}
TAVIK_API void dstpsetscope2(std::int32_t* status, const std::int32_t* session, const std::int32_t* scope) {
  dstpsetscope2_c(status, *session, *scope);
}

// Tells a definition what it would meet: 1 for an active transaction that may write, 0 if none is
// active and nothing stands against beginning one, otherwise the error. An active transaction is
// judged by its own mode, an inactive one by the mode set for the next. Without any context the
// answer is 0 before either is looked at.
TAVIK_API void dstpddlstate2_c(std::int32_t* result, std::int32_t session) {
  const std::int32_t t = top_context(session);
  if (t == 0) {
    *result = 0;
  } else if (state_of(t) == state_active) {
    *result = rec(t)[tp::read_write_mode] == read_only_mode ? code::read_only : 1;
  } else if (rec(session)[ub::transaction_start] == 2) {
    *result = code::handling_required;
  } else {
    *result = rec(session)[ub::next_read_write_mode] == read_only_mode ? code::read_only : 0;
  }
}
TAVIK_API void dstpddlstate2(std::int32_t* result, const std::int32_t* session) {
  dstpddlstate2_c(result, *session);
}

// A begun context's state is passed on as it is. Without one the answer is 0 where an implicit
// begin is allowed, otherwise handling_required.
TAVIK_API std::int32_t dstpimplstate2_c(std::int32_t session) {
  if (const std::int32_t state = state_of(top_context(session)); state != state_none) return state;
  return rec(session)[ub::transaction_start] == 1 ? 0 : code::handling_required;
}
TAVIK_API std::int32_t dstpimplstate2(const std::int32_t* session) { return dstpimplstate2_c(*session); }

TAVIK_API void dstpsynch2_c(std::int32_t session, std::int32_t type) {
  if (const std::int32_t t = top_context(session); t != 0) rec(t)[tp::transaction_type] = type;
}
TAVIK_API void dstpsynch2(const std::int32_t* session, const std::int32_t* type) {
  dstpsynch2_c(*session, *type);
}

TAVIK_API std::int32_t dstpinccon2_c(std::int32_t session) {
  const std::int32_t t = top_context(session);
  // Answers the number before counting up: a counter of 5 gives 5 and is left at 6. Without a
  // context the answer is 1 and nothing is counted.
  return t == 0 ? 1 : rec(t)[tp::cursor_order_counter]++;
}
TAVIK_API std::int32_t dstpinccon2(const std::int32_t* session) { return dstpinccon2_c(*session); }

TAVIK_API void dstpsetcon2_c(std::int32_t session, std::int32_t number) {
  rec(session)[ub::cursor_order_number] = number;
}
TAVIK_API void dstpsetcon2(const std::int32_t* session, const std::int32_t* number) {
  dstpsetcon2_c(*session, *number);
}

// Changes the running context and the mode for the next transaction together. *previous is the
// session's next mode, not the context's, so passing it back later sets both to that value.
TAVIK_API void dstpsetmode2_c(std::int32_t session, std::int32_t mode, std::int32_t* previous) {
  if (const std::int32_t t = top_context(session); t != 0) rec(t)[tp::read_write_mode] = mode;
  *previous = rec(session)[ub::next_read_write_mode];
  rec(session)[ub::next_read_write_mode] = mode;
}
TAVIK_API void dstpsetmode2(const std::int32_t* session, const std::int32_t* mode, std::int32_t* previous) {
  dstpsetmode2_c(*session, *mode, previous);
}

TAVIK_API std::int32_t dstpauc2_c(std::int32_t session) {
  // Session 0 has no record to read and counts as autocommit off.
  return session == 0 ? autocommit_off : rec(session)[ub::transaction_autocommit];
}
TAVIK_API std::int32_t dstpauc2(const std::int32_t* session) { return dstpauc2_c(*session); }
