// XA entries: lookup and creation, attach and detach, heuristic records, start-up recovery
// and the clean-up at session and system end (see the header).
#include "server/requests/xa_branches.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/xa_layout.h"
#include "exec/rowlayer/brackets.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dktras/transactions.h"
#include "kernel/dktras/write_set_layout.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool.h"
#include "services/databanks/databanks.h"
#include "services/engine/engine.h"
#include "services/messages/messages.h"
#include "services/stmtpool/pool_support.h"
#include "services/transactions/transactions.h"

namespace xa_ns = tavik::server::requests::xa;

namespace tavik::server::requests::xa {
namespace {

namespace ub = exec::usr_block;
namespace sy = exec::sys;
namespace xe = exec::xaent;
namespace st = exec::xa_state;
namespace tpw = exec::tp;
namespace bp = tavik::xa::branch_payload;
namespace xid = tavik::xa::xid;
namespace hb = kernel::ws::heuristic;
using services::stmtpool::w;
using services::stmtpool::system_record;

constexpr std::int32_t xa_event_severity = 3;
constexpr std::int32_t end_and_free = 3;
constexpr std::int32_t end_and_pool = 4;
constexpr std::int32_t shared_access = 3;

void xa_event(std::string_view source, std::int32_t error) {
  // The length goes along with the pointer because a string_view need not end in a zero byte.
  dsevl2_c(reinterpret_cast<const std::uint8_t*>(source.data()), static_cast<std::int32_t>(source.size()), error,
           xa_event_severity);
}

// Holds a two-word semaphore of the pool for a scope.
class XaHold {
 public:
  explicit XaHold(std::int32_t* semaphore) : semaphore_(semaphore) { mdrenq(semaphore_); }
  ~XaHold() { mdrdeq(semaphore_); }
  // Copying is ruled out because two objects on one semaphore would release it twice.
  XaHold(const XaHold&) = delete;
  XaHold& operator=(const XaHold&) = delete;

 private:
  std::int32_t* semaphore_;
};

// A session without a context counts as being in state 0, the same answer as a context with no
// open transaction, so callers need no null test of their own.
std::int32_t xa_state_of(std::int32_t context) { return context == 0 ? 0 : w(context, tpw::transaction_state); }

bool xa_same_identifier(std::int32_t entry, const std::int32_t* x) {
  // Both lengths are compared before the bytes. Without that, a global part "ab" with branch "c"
  // would match "a" with "bc", since the two parts lie one after the other and both give "abc".
  // Equal lengths also keep memcmp within the bytes that both identifiers hold.
  const std::int32_t g = x[xid::gtrid_length];
  const std::int32_t b = x[xid::bqual_length];
  return w(entry, xe::gtrid_length) == g && w(entry, xe::bqual_length) == b &&
         std::memcmp(&w(entry, xe::transaction_id), x + xid::data, static_cast<std::size_t>(g + b)) == 0;
}

// The entry of identifier `x` on the system's list (its semaphore held by the caller), 0 none.
std::int32_t xa_find(std::int32_t system, const std::int32_t* x) {
  // The semaphore matters beyond the walk itself: once it is released, the entry found can be
  // freed by dsxad2_c unless its use count was raised first.
  for (std::int32_t e = w(system, sy::first_xaent); e != 0; e = w(e, xe::next)) {
    if (xa_same_identifier(e, x)) return e;
  }
  return 0;
}

// Runs row-layer bracket `bracket` on the session with TRV_COND := kind; answers TRV_COND.
std::int32_t xa_row_call(std::int32_t usr, std::int32_t kind, void (*bracket)(std::int32_t*)) {
  // The one cell carries the request in and the status out, so the kind is gone after the call.
  std::int32_t* trv = &w(usr, ub::trv_cond);
  *trv = kind;
  bracket(trv);
  return *trv;
}

// Ends context `context` in the row layer with `kind` (3 frees, 4 pools), pushed for the
// moment on session `usr`.
void xa_end_context(std::int32_t usr, std::int32_t context, std::int32_t kind) {
  // The bracket is given only the session, so the context has to be on top of the session's chain
  // to be the one that is ended. Nothing here takes it off again and the status is dropped;
  // callers rely on duetp1 to leave the chain as it was below.
  w(context, tpw::next) = w(usr, ub::tp);
  w(usr, ub::tp) = context;
  xa_row_call(usr, kind, duetp1);
}

void xa_save_context(std::int32_t usr) {
  std::array<std::int32_t, exec::handler::words> h{0, usr, 0, 0};
  dstpsavectx2(h.data());
}
void xa_restore_context(std::int32_t usr) {
  std::array<std::int32_t, exec::handler::words> h{0, usr, 0, 0};
  dstprestorectx2(h.data());
}

}  // namespace
}  // namespace tavik::server::requests::xa

namespace xaw = tavik::xa;

// Answers the entry for the identifier in the payload, or 0 with the error in record[0] and the XA
// code in record[2]. On success record[0] still holds the operation code, so a caller must test
// the returned entry and not record[0]. The call checks and counts; joining session and entry is
// left to dsxaa2_c, except for the start operations, which set the session's entry here.
TAVIK_API std::int32_t dsxal2(std::int32_t* record, const std::int32_t* payload) {
  using namespace tavik::server::requests::xa;
  namespace ub = tavik::exec::usr_block;
  namespace sy = tavik::exec::sys;
  namespace xe = tavik::exec::xaent;
  namespace st = tavik::exec::xa_state;
  namespace bp = xaw::branch_payload;
  namespace xid = xaw::xid;
  namespace op = xaw::op;
  using tavik::services::stmtpool::w;
  const std::int32_t operation = record[0];
  const std::int32_t usr = record[1];
  record[2] = xaw::xa_ok;
  // Always answers 0, the "no entry" result, so that a case can report the error and leave in one
  // statement. The error is also put into the session, if there is one.
  const auto refuse = [&](std::int32_t error, std::int32_t xa_code) {
    record[0] = error;
    record[2] = xa_code;
    if (usr > 0) w(usr, ub::rvec_rcode) = error;
    return 0;
  };
  const std::int32_t system = tavik::services::stmtpool::system_record();
  if (system == 0) {
    xa_event("DSXAL2", xa_ns::code::invalid_system);
    return refuse(xa_ns::code::invalid_system, xaw::xaer_rmfail);
  }
  const std::int32_t* x = payload + bp::xid;
  // The payload has to declare enough used words for both parts, with the bytes rounded up to
  // whole words. With g = 5 and b = 4 that is (5 + 4 + 3) / 4 = 3 words after the identifier's
  // head.
  const std::int32_t g = x[xid::gtrid_length];
  const std::int32_t b = x[xid::bqual_length];
  // The lengths first: they bound every read of the identifier's bytes.
  if (!xid::lengths_valid(g, b) || payload[bp::used] < bp::xid + xid::data + (g + b + 3) / 4) {
    xa_event("DSXAL2", xa_ns::code::invalid_descriptor);
    return refuse(xa_ns::code::invalid_descriptor, xaw::xaer_inval);
  }
  // Starting is handled apart from the other operations because it needs an identifier that is not
  // yet listed, where most of the others need one that is.
  if (operation == op::start || operation == op::start_kept) {
    if (x[xid::format_id] == xid::null_format) {
      xa_event("DSXAL2", xa_ns::code::invalid_descriptor);
      return refuse(xa_ns::code::invalid_descriptor, xaw::xaer_inval);
    }
    // A session works for one branch at a time, and a transaction it opened outside XA must be
    // over before a branch can start.
    if (w(usr, ub::xaent) != 0) return refuse(xa_ns::code::already_associated, xaw::xaer_proto);
    if (xa_state_of(w(usr, ub::tp)) != 0) return refuse(xa_ns::code::mixed, xaw::xaer_outside);
    // The entry is filled in completely before it is linked, so other sessions never find a
    // half-built one and the list semaphore is held just for the search and the link.
    const std::int32_t e = tavik::pool_allocate(xe::words);
    if (e == 0) return refuse(xa_ns::code::pool_exhausted, xaw::xaer_rmerr);
    // This count stands for the creating session. The plain form of dsxad2_c gives it back.
    w(e, xe::usecount) = 1;
    w(e, xe::state) = operation == op::start ? st::active : st::active_kept;
    w(e, xe::usr) = usr;
    // Held by its creator, which is attached to it.
    w(e, xe::owner_s) = 0;
    w(e, xe::owner_s + 1) = 0;
    std::memcpy(&w(e, xe::xid), x, static_cast<std::size_t>(xid::wire_bytes(g, b)));
    {
      // Search and insertion happen under one hold. If they were separate, two sessions starting
      // the same identifier could both find nothing and both link an entry.
      XaHold list(&w(system, sy::xaent_s));
      if (xa_find(system, x) == 0) {
        w(e, xe::next) = w(system, sy::first_xaent);
        w(system, sy::first_xaent) = e;
        w(usr, ub::xaent) = e;
        return e;
      }
    }
    // The entry was never linked, so no other session can know of it and it can go straight back
    // to the pool.
    tavik::pool_free(e);
    return refuse(xa_ns::code::duplicate, xaw::xaer_dupid);
  }
  // The switch below treats whatever it does not name as release, so this range test is what keeps
  // unknown codes out. A new operation code inside the range needs its own case.
  if (operation < op::resume || operation > op::release) {
    xa_event("DSXAL2", xa_ns::code::invalid_function);
    return refuse(xa_ns::code::invalid_function, xaw::xaer_rmerr);
  }
  if (operation == op::heuristic_commit || operation == op::heuristic_rollback) {
    // The check answers 0 for an administrator, 1 for anyone else, or its own failure; the
    // 1 is no status of this request.
    std::int32_t check[2] = {0, usr};
    dscup2(check);
    if (check[0] != 0) return refuse(check[0] > 0 ? xa_ns::code::no_privilege : check[0], xaw::xaer_rmerr);
  }
  const std::int32_t flags = payload[bp::flags];
  // Held until the function returns, so reading the state and raising the use count are one step.
  // dsxad2_c lowers the count and unlinks under the same semaphore, so an entry cannot vanish
  // between the search and the hold.
  XaHold list(&w(system, sy::xaent_s));
  const std::int32_t e = xa_find(system, x);
  const std::int32_t state = e != 0 ? w(e, xe::state) : 0;
  const std::int32_t owner = e != 0 ? w(e, xe::usr) : 0;
  // A finished entry can stay listed while other sessions still count on it. Most operations must
  // treat it like a missing one. For a missing entry, state and owner read as 0.
  const bool finished = e == 0 || state == st::finished;
  // Used where the session is not yet the owner: the count keeps the entry alive while dsxaa2_c
  // waits for its semaphore. Where the session already owns the entry, the count from its start or
  // an earlier hold still applies and the entry is returned as it is.
  const auto hold = [&] {
    ++w(e, xe::usecount);
    return e;
  };
  const auto wrong_state = [&] { return refuse(xa_ns::code::invalid_state, xaw::xaer_proto); };
  // Answers -1 if the branch has no heuristic outcome. Otherwise it answers the 0 of refuse, which
  // is why callers test for r >= 0 and pass that 0 on.
  const auto heuristic_outcome = [&]() -> std::int32_t {
    if (state == st::heuristic_commit) return refuse(xa_ns::code::invalid_state, xaw::xa_heurcom);
    if (state == st::heuristic_rollback) return refuse(xa_ns::code::invalid_state, xaw::xa_heurrb);
    return -1;
  };
  switch (operation) {
    case op::resume:
    case op::join:
      if (e == 0) return refuse(xa_ns::code::not_found, xaw::xaer_nota);
      if (w(usr, ub::xaent) != 0) return refuse(xa_ns::code::already_associated, xaw::xaer_proto);
      if (xa_state_of(w(usr, ub::tp)) != 0) return refuse(xa_ns::code::mixed, xaw::xaer_outside);
      // Resume continues a suspended branch and join enters one that has been ended, so each
      // accepts exactly one state. A finished entry fails here as a wrong state.
      if (state != (operation == op::resume ? st::suspended : st::idle)) return wrong_state();
      return hold();
    case op::end:
      if (e == 0) return refuse(xa_ns::code::not_found, xaw::xaer_nota);
      // The owner ends its active branch under the count it already has.
      if (owner == usr) return state == st::active ? e : wrong_state();
      if (owner != 0) return refuse(xa_ns::code::not_owner, xaw::xaer_proto);
      // A suspended branch has no owner, so another session may end it and needs a count of its
      // own. Suspending it a second time is refused.
      if (state != st::suspended || (flags & xaw::flag::tmsuspend) != 0) return wrong_state();
      return hold();
    case op::prepare:
      if (finished) return refuse(xa_ns::code::not_found, xaw::xaer_nota);
      if (owner != 0) return refuse(xa_ns::code::not_owner, xaw::xaer_proto);
      if (state != st::idle) return wrong_state();
      return hold();
    case op::commit:
    case op::rollback:
      if (finished) return refuse(xa_ns::code::not_found, xaw::xaer_nota);
      if (owner != 0) return refuse(xa_ns::code::not_owner, xaw::xaer_proto);
      // Comes before the state test so that the transaction manager learns which way the branch
      // was decided, instead of getting a plain protocol error.
      if (const std::int32_t r = heuristic_outcome(); r >= 0) return r;
      // Idle is accepted beside prepared, which lets a branch be committed in one phase or rolled
      // back without a prepare.
      if (state != st::idle && state != st::prepared) return wrong_state();
      return hold();
    case op::heuristic_commit:
    case op::heuristic_rollback:
      if (finished) return refuse(xa_ns::code::not_found, xaw::xaer_nota);
      if (owner != 0) return refuse(xa_ns::code::not_owner, xaw::xaer_proto);
      // An administrator may decide only branches that are already prepared; an idle one is
      // refused.
      if (state != st::prepared && state != st::prepared_kept) return wrong_state();
      return hold();
    case op::forget:
      if (e == 0) return refuse(xa_ns::code::not_found, xaw::xaer_nota);
      // Only an entry that records a heuristic outcome can be forgotten. The owner is not looked
      // at.
      if (state != st::heuristic_commit && state != st::heuristic_rollback) return wrong_state();
      return hold();
    case op::prepare_kept:
      if (finished) return refuse(xa_ns::code::not_found, xaw::xaer_nota);
      if (state != st::active_kept) return wrong_state();
      // Kept branches stay with their session between calls, so ownership is required here and no
      // further count is taken.
      return owner == usr ? e : refuse(xa_ns::code::not_owner, xaw::xaer_proto);
    case op::commit_kept:
    case op::rollback_kept:
      if (finished) return refuse(xa_ns::code::not_found, xaw::xaer_nota);
      if (const std::int32_t r = heuristic_outcome(); r >= 0) return r;
      if (state != st::active_kept && state != st::prepared_kept) return wrong_state();
      return owner == usr ? e : refuse(xa_ns::code::not_owner, xaw::xaer_proto);
    case op::unenlist:
      // Neither state nor owner is tested, and no count is taken.
      return e == 0 ? refuse(xa_ns::code::not_found, xaw::xaer_nota) : e;
    default:  // op::release
      if (finished) return refuse(xa_ns::code::not_found, xaw::xaer_nota);
      return owner == usr ? e : refuse(xa_ns::code::not_owner, xaw::xaer_proto);
  }
}

// Makes the session the entry's owner and puts the branch's context on top of the session's chain.
// It can wait on OWNER_S, so the caller needs a count from dsxal2 beforehand to keep the entry
// from being freed meanwhile.
TAVIK_API void dsxaa2_c(std::int32_t usr, std::int32_t e, std::int32_t mode) {
  using namespace tavik::server::requests::xa;
  namespace ub = tavik::exec::usr_block;
  namespace xe = tavik::exec::xaent;
  namespace tpw = tavik::exec::tp;
  using tavik::services::stmtpool::w;
  // The modes from only_session upwards skip the semaphore and the take-over, but still push the
  // context and set the owner below.
  if (mode < xa_ns::mode::only_session) {
    const std::int32_t other = w(e, xe::usr);
    if (mode == xa_ns::mode::take_over && w(e, xe::state) == tavik::exec::xa_state::active_kept && other != 0 &&
        other != usr) {
      // The kept branch changes sessions: its OWNER_S goes with it.
      dstpclosestmts2_c(other);
      if (w(other, ub::xaent) == e) w(other, ub::xaent) = 0;
      // The context is removed from the former session only if it is on top there. Its state is
      // saved before the chain changes, and the context below it, if there is one, becomes current
      // again.
      if (const std::int32_t t = w(e, xe::tp); t != 0 && w(other, ub::tp) == t) {
        xa_save_context(other);
        w(other, ub::tp) = w(t, tpw::next);
        w(t, tpw::next) = 0;
        if (w(other, ub::tp) != 0) xa_restore_context(other);
      }
    } else if (other != usr) {
      // Also taken when the entry has no owner, because the matching dsxad2_c releases it in
      // either case. A session that already owns the entry skips it, since it would wait for
      // itself.
      mdrenq(&w(e, xe::owner_s));
    }
  }
  // Read after the semaphore is obtained, because the previous holder may have ended the context
  // and cleared this field while detaching.
  if (const std::int32_t t = w(e, xe::tp); t != 0 && w(usr, ub::tp) != t) {
    // The current context is saved while it is still on top; the restore after the push then loads
    // the branch's context.
    if (w(usr, ub::tp) != 0) xa_save_context(usr);
    w(t, tpw::next) = w(usr, ub::tp);
    w(usr, ub::tp) = t;
    xa_restore_context(usr);
  }
  w(e, xe::usr) = usr;
  if (w(usr, ub::xaent) != e) {
    // Remembers the entry the session had before, so that dsxad2_c can put it back. There is room
    // for one such entry.
    w(usr, ub::saved_xaent) = w(usr, ub::xaent);
    w(usr, ub::xaent) = e;
  }
}

// Undoes dsxaa2_c: takes the context off the session, gives up ownership and the count, and either
// releases OWNER_S or frees the entry. The caller sets the entry's new state before calling, since
// that state decides what happens to the context and the entry.
TAVIK_API void dsxad2_c(std::int32_t usr, std::int32_t e, std::int32_t mode) {
  using namespace tavik::server::requests::xa;
  namespace ub = tavik::exec::usr_block;
  namespace xe = tavik::exec::xaent;
  namespace st = tavik::exec::xa_state;
  namespace sy = tavik::exec::sys;
  namespace tpw = tavik::exec::tp;
  using tavik::services::stmtpool::w;
  if (mode >= xa_ns::mode::only_session) {
    // The session lets go of the entry; whoever holds it keeps it.
    if (w(usr, ub::xaent) == e) w(usr, ub::xaent) = 0;
    return;
  }
  w(usr, ub::xaent) = 0;
  if (const std::int32_t t = w(e, xe::tp); t != 0 && w(usr, ub::tp) == t) {
    xa_save_context(usr);
    w(usr, ub::tp) = w(t, tpw::next);
    w(t, tpw::next) = 0;
    if (w(usr, ub::tp) != 0) {
      xa_restore_context(usr);
      // The earlier entry comes back together with its context. The comparison keeps the entry
      // being left from being attached again.
      if (w(usr, ub::saved_xaent) != e) w(usr, ub::xaent) = w(usr, ub::saved_xaent);
    }
    // After a heuristic decision the transaction is over, so its context goes back to the pool.
    // The entry itself stays listed to report the outcome until it is forgotten.
    if (const std::int32_t s = w(e, xe::state); s == st::heuristic_commit || s == st::heuristic_rollback) {
      xa_end_context(usr, t, end_and_pool);
      w(e, xe::tp) = 0;
    }
  }
  w(usr, ub::saved_xaent) = 0;
  // Must come before OWNER_S is released; afterwards the field belongs to the next holder, whose
  // value would be wiped out.
  if (w(e, xe::usr) == usr) w(e, xe::usr) = 0;
  const std::int32_t system = tavik::services::stmtpool::system_record();
  bool free_it = false;
  {
    XaHold list(&w(system, sy::xaent_s));
    if (w(e, xe::usecount) > 0) --w(e, xe::usecount);
    // An entry is unlinked when it is finished and nobody counts on it. With a count of 2, the
    // first detach leaves 1 and wakes the waiting session through OWNER_S; that session's own
    // detach reaches 0 and frees the entry.
    if (w(e, xe::state) == st::finished && w(e, xe::usecount) == 0) {
      // Walks over the link cells and not the entries, so the head of the list and a later entry
      // are unlinked in the same way.
      for (std::int32_t* link = &w(system, sy::first_xaent); *link != 0; link = &w(*link, xe::next)) {
        if (*link == e) {
          *link = w(e, xe::next);
          free_it = true;
          break;
        }
      }
    }
  }
  if (!free_it) {
    mdrdeq(&w(e, xe::owner_s));
    return;
  }
  // The entry can no longer be found, so this runs without the list semaphore. OWNER_S is not
  // released because it disappears with the entry.
  if (const std::int32_t t = w(e, xe::tp); t != 0) xa_end_context(usr, t, end_and_pool);
  tavik::pool_free(e);
}

// Runs the heuristic-table operation given in record[0] for the identifier of entry e, and returns
// 0 or the error in the same word.
TAVIK_API void dsxah2_c(std::int32_t* record, std::int32_t outcome, std::int32_t e) {
  using namespace tavik::server::requests::xa;
  namespace xe = tavik::exec::xaent;
  namespace fb = tavik::kernel::fetch_block;
  namespace hb = tavik::kernel::ws::heuristic;
  using tavik::services::stmtpool::w;
  // Starts as zeros, so a short identifier is padded the same way each time and yields the same
  // key on writing and on later access.
  std::array<std::int32_t, fb::key + hb::record_bytes / 4> b{};
  b[fb::mode] = record[0];
  const std::int32_t g = w(e, xe::gtrid_length);
  const std::int32_t q = w(e, xe::bqual_length);
  std::memcpy(&b[fb::key], &w(e, xe::transaction_id), static_cast<std::size_t>(g + q));
  b[fb::key + hb::outcome] = outcome;
  // The same kind that dsxab2 looks for when it reads the outcomes back at start-up.
  b[fb::key + hb::kind] = 2;
  b[fb::key + hb::format_id] = w(e, xe::formatid);
  b[fb::key + hb::global_length] = g;
  b[fb::key + hb::branch_length] = q;
  dkmht1(b.data());
  const std::int32_t status = b[fb::mode];
  // Only a negative kernel status is an error; a positive one is answered as 0.
  record[0] = status < 0 ? status - xa_ns::code::kernel_rebase : 0;
  if (record[0] != 0 && record[1] > 0) w(record[1], tavik::exec::usr_block::rvec_rcode) = record[0];
}

// Classifies the session's transaction: 1 for none open, 2 for one that does not belong to a live
// XA entry, 3 for a kept branch and 4 for another XA branch.
TAVIK_API std::int32_t dsxaistransxa2_c(std::int32_t usr) {
  using namespace tavik::server::requests::xa;
  namespace ub = tavik::exec::usr_block;
  namespace xe = tavik::exec::xaent;
  namespace st = tavik::exec::xa_state;
  using tavik::services::stmtpool::w;
  const std::int32_t t = w(usr, ub::tp);
  if (t == 0 || xa_state_of(t) == 0) return 1;
  const std::int32_t e = w(usr, ub::xaent);
  // Having an entry is not enough: the transaction counts as the branch's only if the entry's
  // context is the one on top of the session.
  if (e == 0 || w(e, xe::tp) != t || w(e, xe::state) == st::finished) return 2;
  const std::int32_t s = w(e, xe::state);
  return s == st::active_kept || s == st::prepared_kept ? 3 : 4;
}

namespace tavik::server::requests::xa {
namespace {

// A request-114 payload for identifier bytes `x` of the kernel's records.
std::array<std::int32_t, bp::xid + xid::words> xa_payload_of(const std::uint8_t* x) {
  std::array<std::int32_t, bp::xid + xid::words> p{};
  // Declares the full size, so the length check in dsxal2 holds for each identifier with valid
  // lengths. The flags stay 0.
  p[bp::used] = static_cast<std::int32_t>(p.size());
  std::memcpy(&p[bp::xid], x, static_cast<std::size_t>(xid::bytes));
  return p;
}

// Re-creates the entry of a restored branch on the thread's session `usr`: 0, a skipped
// duplicate, or the error that ends the recovery.
std::int32_t xa_recover_prepared(std::int32_t usr, const std::int32_t* scan, const std::uint8_t* bytes) {
  namespace ps = kernel::ws::prepared_scan;
  namespace tl = kernel::ws::table_list;
  auto p = xa_payload_of(bytes);
  // Goes through the ordinary start, which refuses a session that still has an entry. That is why
  // each path after a successful start ends with dsxad2_c.
  std::int32_t r[3] = {xaw::op::start, usr, 0};
  const std::int32_t e = dsxal2(r, p.data());
  if (e == 0) {
    if (r[0] != xa_ns::code::duplicate) return r[0];
    xa_event("DSXAB2", xa_ns::code::duplicate);
    return 0;
  }
  // The restored transaction gets a context of its own on the kernel's state entry.
  const std::int32_t below = w(usr, ub::tp);
  w(usr, ub::tp) = scan[ps::tss];
  if (const std::int32_t s = xa_row_call(usr, services::transactions::start_kind::recovered, dubtr1); s < 0) {
    // If the bracket failed before it replaced the state entry by a context, the chain is put back
    // by hand.
    if (w(usr, ub::tp) == scan[ps::tss]) w(usr, ub::tp) = below;
    // Finished together with the single count from the start makes the detach below unlink and
    // free the entry.
    w(e, xe::state) = st::finished;
    dsxad2_c(usr, e, xa_ns::mode::plain);
    return s;
  }
  const std::int32_t t = w(usr, ub::tp);
  w(t, tpw::next) = below;
  w(t, tpw::transaction_number) = scan[ps::transaction];
  w(t, tpw::autocommit) = services::transactions::autocommit_off;
  // The kernel's table list becomes the context's TRB chain: the same link, the tables as
  // keys, the databanks' places taking the handles.
  static_assert(tl::slots == exec::trb::slots && tl::bytes == 4 * (exec::trb::words));
  std::int32_t first = 0;
  std::int32_t* link = &first;
  for (std::int32_t n = scan[ps::tables]; n != 0;) {
    const std::int32_t node = n + tl::link;
    // Read before the node is rewritten, since its link and databank places are reused for the
    // chain.
    const std::int32_t next = w(n, tl::link);
    *link = node;
    for (std::int32_t k = 0; k < tl::slots && w(n, tl::tables + k) != 0; ++k) {
      std::int32_t handler[2] = {0, usr};
      std::int32_t handle = 0;
      dspth2_c(handler, &handle, w(n, tl::tables + k), w(n, tl::databanks + k), shared_access);
      w(node, exec::trb::handle(k)) = handle;
      // The branch is still listed: its commit meets the table that could not be found.
      if (handler[0] < 0) xa_event("DSXAB2", handler[0]);
    }
    // The kernel's links point to the start of a node, the TRB chain's to its link word, so each
    // address is moved by that offset. The 0 that ends the list must stay 0.
    w(node, exec::trb::next) = next == 0 ? 0 : next + tl::link;
    link = &w(node, exec::trb::next);
    n = next;
  }
  w(t, tpw::trb) = first;
  // Context and state are set before the detach, which then takes the context off the session and
  // leaves a prepared, unowned entry that a later commit or rollback can pick up.
  w(e, xe::tp) = t;
  w(e, xe::state) = st::prepared;
  dsxad2_c(usr, e, xa_ns::mode::plain);
  return 0;
}

}  // namespace
}  // namespace tavik::server::requests::xa

// Rebuilds the XA list at start-up in two passes: first the prepared transactions the kernel
// restored, then the recorded heuristic outcomes. An error in the first pass ends the recovery
// with that status, while errors in the second are only reported.
TAVIK_API void dsxab2(std::int32_t* status) {
  using namespace tavik::server::requests::xa;
  namespace ub = tavik::exec::usr_block;
  namespace sy = tavik::exec::sys;
  namespace xe = tavik::exec::xaent;
  namespace st = tavik::exec::xa_state;
  namespace ps = tavik::kernel::ws::prepared_scan;
  namespace fb = tavik::kernel::fetch_block;
  namespace hb = tavik::kernel::ws::heuristic;
  namespace xid = xaw::xid;
  using tavik::services::stmtpool::w;
  status[0] = 0;
  const std::int32_t system = tavik::services::stmtpool::system_record();
  if (system == 0) {
    xa_event("DSXAB2", xa_ns::code::invalid_system);
    status[0] = xa_ns::code::invalid_system;
    return;
  }
  std::int32_t s[2] = {};
  std::intptr_t thread = 0;
  mdrthg_c(s, &thread, 1);
  if (s[0] != 0 || thread <= 0) {
    w(system, sy::rvec) = xa_ns::code::no_thread_variable;
    status[0] = xa_ns::code::no_thread_variable;
    return;
  }
  const std::int32_t usr = static_cast<std::int32_t>(thread) + tavik::exec::thr::usr_start;
  std::array<std::int32_t, ps::words> scan{};
  // The status word goes both ways: 1 begins the scan, 0 asks for the next transaction, and the
  // kernel's answer comes back in it.
  scan[ps::status] = 1;
  for (;;) {
    std::array<std::uint8_t, xid::bytes> bytes{};
    dkept1(scan.data(), bytes.data());
    const std::int32_t k = scan[ps::status];
    if (k == tavik::kernel::ws::prepared_none_left) break;
    if (k < 0) {
      w(system, sy::rvec) = k - xa_ns::code::kernel_rebase;
      status[0] = k - xa_ns::code::kernel_rebase;
      return;
    }
    // Set before the test below, so that a skipped transaction also moves the scan on.
    scan[ps::status] = 0;
    if (scan[ps::xa_value] != 2) continue;
    if (const std::int32_t r = xa_recover_prepared(usr, scan.data(), bytes.data()); r != 0) {
      status[0] = r;
      return;
    }
  }
  // The heuristic outcomes, in key order: each fetch continues from the record the last one
  // left in the block.
  std::array<std::int32_t, fb::key + hb::record_bytes / 4> b{};
  b[fb::mode] = tavik::kernel::ws::heuristic_op::first;
  for (;;) {
    dkmht1(b.data());
    if (const std::int32_t k = b[fb::mode]; k != 0) {
      // The end of the table, or a kernel error that leaves the outcomes unread.
      if (k < 0) xa_event("DSXAB2", k - xa_ns::code::kernel_rebase);
      break;
    }
    // Set before the test on the kind, so that each way back to the top of the loop asks for the
    // following record.
    b[fb::mode] = tavik::kernel::ws::heuristic_op::next;
    if (b[fb::key + hb::kind] != 2) continue;
    std::array<std::uint8_t, xid::bytes> bytes{};
    const std::int32_t head[3] = {b[fb::key + hb::format_id], b[fb::key + hb::global_length],
                                  b[fb::key + hb::branch_length]};
    // The record keeps the identifier's bytes first and its format and lengths after them. The
    // payload wants the three words in front, so the identifier is put together again here.
    std::memcpy(bytes.data(), head, sizeof head);
    std::memcpy(bytes.data() + 4 * xid::data, &b[fb::key], static_cast<std::size_t>(xid::data_bytes));
    auto p = xa_payload_of(bytes.data());
    std::int32_t r[3] = {xaw::op::start, usr, 0};
    const std::int32_t e = dsxal2(r, p.data());
    if (e == 0) {
      // An entry that cannot be created, for example because the identifier is already listed,
      // costs just this outcome; the loop goes on.
      xa_event("DSXAB2", r[0]);
      continue;
    }
    w(e, xe::state) =
        b[fb::key + hb::outcome] == hb::outcome_rolled_back ? st::heuristic_rollback : st::heuristic_commit;
    // The count drops to 0, but the state is not finished, so the entry stays on the list for a
    // later commit, rollback or forget to find.
    dsxad2_c(usr, e, xa_ns::mode::plain);
  }
}

// Cleans up at the end of a session: a branch it still owns is rolled back and its entry finished.
TAVIK_API void dsxac2_c(std::int32_t usr) {
  using namespace tavik::server::requests::xa;
  namespace ub = tavik::exec::usr_block;
  namespace xe = tavik::exec::xaent;
  namespace st = tavik::exec::xa_state;
  namespace tpw = tavik::exec::tp;
  using tavik::services::stmtpool::w;
  const std::int32_t e = w(usr, ub::xaent);
  w(usr, ub::xaent_enlist_pending) = 0;
  if (e == 0) return;
  // The entry now belongs to another session or to none, so only the reference is dropped and the
  // branch is left alone.
  if (w(e, xe::usr) != usr) {
    w(usr, ub::xaent) = 0;
    return;
  }
  if (const std::int32_t t = w(e, xe::tp); t != 0 && w(usr, ub::tp) == t) {
    const std::int32_t below = w(t, tpw::next);
    // Cut off from the contexts below it, the branch's context is the only one the rollback can
    // reach. The link is put back afterwards because dsxad2_c follows it to the session's previous
    // context.
    w(t, tpw::next) = 0;
    std::array<std::int32_t, tavik::exec::handler::words> end{tavik::services::transactions::end_kind::rollback, usr,
                                                              0, 0};
    dstpendtrans2(end.data());
    w(t, tpw::next) = below;
  }
  w(e, xe::state) = st::finished;
  dsxad2_c(usr, e, xa_ns::mode::plain);
}

// Empties the XA list and the pool of contexts at system end. Use counts and OWNER_S are not
// consulted, so sessions must be done with their branches by then.
TAVIK_API void dsxas2_c(std::int32_t system) {
  using namespace tavik::server::requests::xa;
  namespace sy = tavik::exec::sys;
  namespace xe = tavik::exec::xaent;
  namespace st = tavik::exec::xa_state;
  namespace tpw = tavik::exec::tp;
  using tavik::services::stmtpool::w;
  if (system == 0) return;
  const std::int32_t usr = system + sy::usr_start;
  for (;;) {
    std::int32_t e = 0;
    {
      // Each entry is unlinked under the semaphore and then worked on without it.
      XaHold list(&w(system, sy::xaent_s));
      e = w(system, sy::first_xaent);
      if (e != 0) w(system, sy::first_xaent) = w(e, xe::next);
    }
    if (e == 0) break;
    if (const std::int32_t t = w(e, xe::tp); t != 0) {
      const std::int32_t below = w(usr, tavik::exec::usr_block::tp);
      w(t, tpw::next) = below;
      // The calls below find the context through the session, so it is pushed first.
      w(usr, tavik::exec::usr_block::tp) = t;
      std::int32_t handles[2] = {0, usr};
      dstpfreetrb2(handles);
      // Relies on the numeric order of the states: those below prepared are ended in the kernel,
      // the others are kept there. A new state has to be placed on the right side of prepared.
      if (w(e, xe::state) < st::prepared) {
        xa_row_call(usr, end_and_free, duetp1);
      } else {
        // A prepared branch stays the kernel's, to be restored at the next start.
        std::int32_t saved = w(t, tpw::save_trs);
        while (saved != 0) saved = tavik::pool_free(saved);
        // The bracket is not run on this path, so the chain is put back by hand before the context
        // is freed.
        w(usr, tavik::exec::usr_block::tp) = below;
        tavik::pool_free(t);
      }
    }
    tavik::pool_free(e);
  }
  for (;;) {
    std::int32_t t = 0;
    {
      XaHold pooled(&w(system, sy::pooled_tp_s));
      t = w(system, sy::pooled_tp);
      if (t != 0) w(system, sy::pooled_tp) = w(t, tpw::next);
    }
    if (t == 0) break;
    // Freed and not pooled, as pooling would put the context back on the list this loop is
    // emptying.
    xa_end_context(usr, t, end_and_free);
  }
}
