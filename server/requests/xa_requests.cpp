// Requests 114 (a branch operation) and 113 (the recovery scan) of a transaction manager.
#include <array>
#include <cstring>
#include <string_view>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/xa_layout.h"
#include "kernel/dktras/write_set_layout.h"
#include "runtime/platform/enqdeq.h"
#include "server/requests/xa_branches.h"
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
namespace ek = services::transactions::end_kind;
namespace xop = tavik::xa::op;
using services::stmtpool::w;

constexpr std::int32_t request_event_severity = 3;
constexpr std::int32_t conflict = -10001;
constexpr std::int32_t conflict_other = -10002;
constexpr std::int32_t without_autocommit = 1;
constexpr std::int32_t end_mode_plain = 1;
constexpr std::int32_t end_mode_xa = 2;
// Any non-zero transaction state keeps the context counted as holding a transaction: end_branch
// reports `ended` for state 0 alone.
constexpr std::int32_t doomed = 2;
constexpr std::int32_t heuristic_record = 12;
constexpr std::int32_t heuristic_forget = 13;

void request_event(std::string_view source, std::int32_t error) {
  dsevl2_c(reinterpret_cast<const std::uint8_t*>(source.data()), static_cast<std::int32_t>(source.size()), error,
           request_event_severity);
}

// Ends the branch's transaction with `kind` on session `usr`, to which it is attached. Its
// context stands alone for the end, so that the end neither frees it nor restores the
// session's own context below it. The identifier goes into the end record of a prepare or
// commit. The end's status; `ended` tells whether the context has no transaction left.
std::int32_t end_branch(std::int32_t usr, std::int32_t e, std::int32_t kind, bool* ended = nullptr) {
  const std::int32_t t = w(e, xe::tp);
  const std::int32_t below = t != 0 ? w(t, tpw::next) : 0;
  if (t != 0) w(t, tpw::next) = 0;
  std::array<std::int32_t, exec::handler::words> h{kind, usr, 0, 0};
  // The length follows from the two part lengths of the identifier, so the end record gets the
  // used bytes and not the whole identifier area.
  const std::int32_t bytes = tavik::xa::xid::wire_bytes(w(e, xe::gtrid_length), w(e, xe::bqual_length));
  if (kind == ek::rollback) {
    dstpendxtrans2_c(h.data(), end_mode_plain, nullptr, 0);
  } else {
    dstpendxtrans2_c(h.data(), end_mode_xa, reinterpret_cast<const std::uint8_t*>(&w(e, xe::xid)), bytes);
  }
  // The link goes back whatever the end returned; without it the session's contexts below this one
  // would drop off its stack once the branch is detached.
  if (t != 0) w(t, tpw::next) = below;
  if (ended != nullptr) *ended = t == 0 || w(t, tpw::transaction_state) == 0;
  return h[0];
}

bool deadlock(std::int32_t status) { return status == conflict || status == conflict_other; }

// Gives back the hold dsxal2 took for an operation refused after the lookup.
void release_hold(std::int32_t e) {
  // USECOUNT is shared between sessions, so it changes under XAENT_S. The count stops at 0, and
  // the entry is neither detached nor freed here.
  const std::int32_t system = services::stmtpool::system_record();
  mdrenq(&w(system, sy::xaent_s));
  if (w(e, xe::usecount) > 0) --w(e, xe::usecount);
  mdrdeq(&w(system, sy::xaent_s));
}

}  // namespace

// Word 0 carries the operation in and the status out, so it is read before success is preset; the
// cases below then write an answer just where it differs from 0 and XA_OK. The caller must already
// hold `entry` through dsxal2.
void perform(std::int32_t* r, const std::int32_t* p, std::int32_t e) {
  const std::int32_t operation = r[0];
  const std::int32_t usr = r[1];
  const std::int32_t flags = p[tavik::xa::branch_payload::flags];
  r[0] = 0;
  r[2] = tavik::xa::xa_ok;
  const auto refuse = [&](std::int32_t error, std::int32_t xa_code) {
    r[0] = error;
    r[2] = xa_code;
    if (error != 0) w(usr, ub::rvec_rcode) = error;
  };
  // This refers into the entry itself. Set it before dsxad2_c, not after: detaching a finished
  // entry can remove it from the list, and the state at that moment decides whether it stays.
  std::int32_t& state = w(e, xe::state);
  switch (operation) {
    case xop::start:
    case xop::start_kept: {
      std::array<std::int32_t, exec::handler::words> begin{without_autocommit, usr, 0, 0};
      dsbtr3(begin.data());
      if (begin[0] < 0) {
        // No transaction exists for the entry yet, so it is marked finished and goes with the
        // detach instead of blocking the identifier for a later start.
        state = st::finished;
        dsxad2_c(usr, e, xa_ns::mode::plain);
        return refuse(begin[0], tavik::xa::xaer_rmerr);
      }
      // The begin leaves the new context on top of the session's stack. Storing it in the entry is
      // what lets another session attach the branch and carry on with the same transaction.
      const std::int32_t t = w(usr, ub::tp);
      w(t, tpw::autocommit) = services::transactions::autocommit_off;
      w(e, xe::tp) = t;
      state = operation == xop::start ? st::active : st::active_kept;
      return;
    }
    case xop::resume:
    case xop::join:
      if ((flags & tavik::xa::flag::tmnowait) != 0 && w(e, xe::usr) != 0) {
        // The entry is attached to some session and the caller does not want to wait. This session
        // never attached it, so the lookup's hold is returned without a detach.
        release_hold(e);
        return refuse(xa_ns::code::in_use, tavik::xa::xa_retry);
      }
      dsxaa2_c(usr, e, xa_ns::mode::plain);
      state = st::active;
      return;
    case xop::end:
      if ((flags & tavik::xa::flag::tmsuspend) != 0) {
        // The comparison relies on the numeric order of the states: the active ones lie below
        // `suspended`. A branch already suspended is not asked to close statements again.
        if ((flags & tavik::xa::flag::tmmigrate) != 0 && state < st::suspended) dstpclosestmts2_c(usr);
        state = st::suspended;
      } else {
        if (state == st::suspended) {
          // Ending a suspended branch attaches it first. Its state goes from suspended to active,
          // which makes the test below close the statements, and then to idle.
          dsxaa2_c(usr, e, xa_ns::mode::plain);
          state = st::active;
        }
        if (state < st::suspended) dstpclosestmts2_c(usr);
        state = st::idle;
      }
      // This must come before the detach, while the entry is still certain to be there. The branch
      // becomes idle or suspended as usual; the failure is kept in its context.
      if ((flags & tavik::xa::flag::tmfail) != 0 && w(e, xe::tp) != 0) w(w(e, xe::tp), tpw::transaction_state) = doomed;
      if (w(usr, ub::xaent) == e) dsxad2_c(usr, e, xa_ns::mode::plain);
      return;
    case xop::prepare:
    case xop::prepare_kept: {
      if (operation == xop::prepare) dsxaa2_c(usr, e, xa_ns::mode::take_over);
      bool ended = false;
      const std::int32_t s = end_branch(usr, e, ek::xa_prepare, &ended);
      bool stays = false;
      // Status 1, or status 0 with no transaction left in the context, means there is nothing to
      // commit later. The entry is finished at once, and a commit that follows gets XAER_NOTA.
      if (s == 1 || (s == 0 && ended)) {
        r[2] = tavik::xa::xa_rdonly;
        state = st::finished;
      } else if (deadlock(s)) {
        // The conflict codes -10001 and -10002 are negative too, so they are tested ahead of the
        // general error branch, which would answer XAER_RMERR and leave the state unchanged.
        refuse(s, tavik::xa::xa_rbdeadlock);
        state = st::finished;
      } else if (s < 0) {
        refuse(s, tavik::xa::xaer_rmerr);
      } else {
        state = operation == xop::prepare ? st::prepared : st::prepared_kept;
        // A kept branch that was prepared stays attached to its session; its other outcomes are
        // detached below like those of a plain prepare.
        stays = operation == xop::prepare_kept;
      }
      if (!stays) dsxad2_c(usr, e, xa_ns::mode::plain);
      return;
    }
    case xop::commit:
    case xop::heuristic_commit:
    case xop::commit_kept: {
      if (operation != xop::commit_kept) dsxaa2_c(usr, e, xa_ns::mode::take_over);
      if (operation == xop::heuristic_commit) {
        // The outcome is recorded before the transaction ends. If recording fails, the branch is
        // detached with its transaction and state untouched, so no heuristic commit happens
        // without a record of it.
        std::int32_t h[2] = {heuristic_record, usr};
        dsxah2_c(h, tavik::kernel::ws::heuristic::outcome_committed, e);
        if (h[0] != 0) {
          dsxad2_c(usr, e, xa_ns::mode::plain);
          return refuse(h[0], tavik::xa::xaer_rmerr);
        }
      }
      // This picks the end kind: a prepared branch takes the second phase, an idle one commits in
      // one phase. It is read before the state is overwritten below.
      const bool prepared = state == st::prepared || state == st::prepared_kept;
      const std::int32_t s = end_branch(usr, e, prepared ? ek::xa_commit_prepared : ek::commit);
      if (deadlock(s)) {
        refuse(s, tavik::xa::xa_rbdeadlock);
        state = st::finished;
      } else if (s < 0) {
        refuse(s, tavik::xa::xa_rbrollback);
      } else {
        // A heuristic outcome keeps its own state rather than `finished`, so the recovery scan can
        // list the entry until a forget.
        state = operation == xop::heuristic_commit ? st::heuristic_commit : st::finished;
      }
      dsxad2_c(usr, e, xa_ns::mode::plain);
      return;
    }
    case xop::rollback:
    case xop::heuristic_rollback:
    case xop::rollback_kept: {
      if (operation != xop::rollback_kept) dsxaa2_c(usr, e, xa_ns::mode::take_over);
      if (state == st::finished) {
        // Finished by another holder while this one waited for the branch.
        dsxad2_c(usr, e, xa_ns::mode::plain);
        // A heuristic rollback cannot claim an outcome someone else already decided, so it is
        // refused; the other rollbacks keep the preset XA_OK.
        if (operation == xop::heuristic_rollback) refuse(xa_ns::code::not_found, tavik::xa::xaer_nota);
        return;
      }
      if (operation == xop::heuristic_rollback) {
        std::int32_t h[2] = {heuristic_record, usr};
        dsxah2_c(h, tavik::kernel::ws::heuristic::outcome_rolled_back, e);
        if (h[0] != 0) {
          dsxad2_c(usr, e, xa_ns::mode::plain);
          return refuse(h[0], tavik::xa::xaer_rmerr);
        }
      }
      end_branch(usr, e, ek::rollback);
      state = operation == xop::heuristic_rollback ? st::heuristic_rollback : st::finished;
      dsxad2_c(usr, e, xa_ns::mode::plain);
      return;
    }
    case xop::forget: {
      dsxaa2_c(usr, e, xa_ns::mode::take_over);
      std::int32_t h[2] = {heuristic_forget, usr};
      // The outcome passed here does not limit what is forgotten: a heuristically committed branch
      // is removed by the same call.
      dsxah2_c(h, tavik::kernel::ws::heuristic::outcome_rolled_back, e);
      if (h[0] == 0) {
        state = st::finished;
      } else {
        // The state stays heuristic on failure, so the entry is still listed by the scan and the
        // forget can be repeated.
        refuse(h[0], tavik::xa::xaer_rmerr);
      }
      dsxad2_c(usr, e, xa_ns::mode::plain);
      return;
    }
    case xop::unenlist:
      // The branch is attached elsewhere or nowhere, so its transaction must not be touched; just
      // this session's word is cleared.
      if (w(e, xe::usr) != usr) return dsxad2_c(usr, e, xa_ns::mode::only_session);
      end_branch(usr, e, ek::rollback);
      dstpclosestmts2_c(usr);
      state = st::idle;
      dsxad2_c(usr, e, xa_ns::mode::plain);
      return;
    case xop::release:
      dsxad2_c(usr, e, xa_ns::mode::plain);
      return;
    default:
      request_event("DSXAT3", xa_ns::code::invalid_function);
      // The lookup's hold has to be returned here too, or it would keep the entry alive after its
      // branch finished.
      release_hold(e);
      return refuse(xa_ns::code::invalid_function, tavik::xa::xaer_rmerr);
  }
}

}  // namespace tavik::server::requests::xa


TAVIK_API void dsxat3(std::int32_t* r) {
  using namespace tavik::server::requests::xa;
  namespace bp = tavik::xa::branch_payload;
  using tavik::services::stmtpool::w;
  // Offsets are defined in words of the request block, while `r` starts at block word 2: the
  // payload at word 6 is therefore r + 4.
  constexpr std::int32_t payload_offset = tavik::xa::branch_request::payload - tavik::xa::branch_request::operation;
  const std::int32_t* p = r + payload_offset;
  if (p[bp::used] < bp::least_words) {
    request_event("DSXAT3", xa_ns::code::invalid_descriptor);
    r[0] = xa_ns::code::invalid_descriptor;
    r[2] = tavik::xa::xaer_rmerr;
    if (tavik::services::stmtpool::system_record() != 0 && r[1] > 0)
      w(r[1], tavik::exec::usr_block::rvec_rcode) = xa_ns::code::invalid_descriptor;
    return;
  }
  // The lookup overwrites its operation word with a status. A copy keeps r[0] intact for the
  // rollback_kept test below and for perform.
  std::int32_t look[3] = {r[0], r[1], 0};
  const std::int32_t e = dsxal2(look, p);
  if (e == 0) {
    // Rolling back a kept branch that is gone leaves nothing to do.
    if (r[0] == tavik::xa::op::rollback_kept && look[0] == xa_ns::code::not_found) {
      r[0] = 0;
      r[2] = tavik::xa::xa_ok;
      return;
    }
    r[0] = look[0];
    r[2] = look[2];
    return;
  }
  perform(r, p, e);
}

// The cursor runs through two ranges. Up to `highest` it is the last transaction number returned;
// above it, cursor - highest counts the heuristic entries returned. With prepared numbers 5 and 9
// and two heuristic entries it starts at 4 and goes 5, 9, 10, 11.
TAVIK_API void dsxar3(std::int32_t* r) {
  using namespace tavik::server::requests::xa;
  namespace xe = tavik::exec::xaent;
  namespace st = tavik::exec::xa_state;
  namespace sy = tavik::exec::sys;
  namespace rp = tavik::xa::recover_payload;
  namespace xid = tavik::xa::xid;
  using tavik::services::stmtpool::w;
  constexpr std::int32_t payload_offset = tavik::xa::recover_request::payload - tavik::xa::recover_request::cursor;
  constexpr std::int32_t highest_word = tavik::xa::recover_request::highest - tavik::xa::recover_request::cursor;
  std::int32_t* p = r + payload_offset;
  const std::int32_t usr = r[1];
  const auto refuse = [&](std::int32_t error, std::int32_t xa_code) {
    r[0] = error;
    r[2] = xa_code;
    if (usr > 0 && tavik::services::stmtpool::system_record() != 0) w(usr, tavik::exec::usr_block::rvec_rcode) = error;
  };
  const std::int32_t system = tavik::services::stmtpool::system_record();
  if (system == 0) {
    request_event("DSXAR3", xa_ns::code::invalid_system);
    return refuse(xa_ns::code::invalid_system, tavik::xa::xaer_rmfail);
  }
  if (r[0] < 0) return refuse(xa_ns::code::invalid_function, tavik::xa::xaer_rmerr);
  if (p[rp::capacity] < rp::first_entry) return refuse(xa_ns::code::does_not_fit, tavik::xa::xaer_rmerr);
  const std::int32_t room = (p[rp::capacity] - rp::first_entry) / rp::room_words;
  p[rp::three] = 3;
  p[rp::zero] = 0;
  r[2] = tavik::xa::xa_ok;

  // Held over the whole walk, so that entries are not unlinked while their fields and identifiers
  // are copied. Each return after this point must release it first.
  mdrenq(&w(system, sy::xaent_s));
  // Needs an entry with a context; is_prepared checks that before this is called.
  const auto number_of = [](std::int32_t e) { return w(w(e, xe::tp), tavik::exec::tp::transaction_number); };
  const auto is_prepared = [](std::int32_t e) {
    const std::int32_t s = w(e, xe::state);
    return (s == st::prepared || s == st::prepared_kept) && w(e, xe::tp) != 0;
  };
  const auto is_heuristic = [](std::int32_t e) {
    const std::int32_t s = w(e, xe::state);
    return s == st::heuristic_commit || s == st::heuristic_rollback;
  };
  std::int32_t heuristics = 0;
  for (std::int32_t e = w(system, sy::first_xaent); e != 0; e = w(e, xe::next)) heuristics += is_heuristic(e) ? 1 : 0;
  std::int32_t highest = 0;
  std::int32_t cursor = 0;
  if (r[0] == 0) {
    bool any = false;
    std::int32_t lowest = 0;
    for (std::int32_t e = w(system, sy::first_xaent); e != 0; e = w(e, xe::next)) {
      if (!is_prepared(e)) continue;
      const std::int32_t n = number_of(e);
      if (!any || n < lowest) lowest = n;
      if (!any || n > highest) highest = n;
      any = true;
    }
    if (!any && heuristics == 0) {
      mdrdeq(&w(system, sy::xaent_s));
      p[rp::used] = p[rp::text] = rp::three;
      return;
    }
    if (!any) {
      // With heuristic entries alone the cursor becomes 1, equal to `highest`, so the prepared
      // range is empty. It is also not 0, which a following call would take for a new scan.
      lowest = 2;
      highest = 1;
    }
    // The caller hands this bound back on later calls, so branches with higher numbers prepared
    // meanwhile stay out of this scan.
    r[highest_word] = highest;
    cursor = lowest - 1;
  } else {
    highest = r[highest_word];
    cursor = r[0];
  }
  // The next prepared entry after the cursor (0 none), and the heuristic entry that follows
  // the ones already returned (0 none).
  const auto next_prepared = [&]() {
    std::int32_t found = 0;
    for (std::int32_t e = w(system, sy::first_xaent); e != 0; e = w(e, xe::next)) {
      if (!is_prepared(e)) continue;
      const std::int32_t n = number_of(e);
      // The list is not sorted by number, so each call searches it for the smallest number above
      // the cursor.
      if (n > cursor && n <= highest && (found == 0 || n < number_of(found))) found = e;
    }
    return found;
  };
  const auto next_heuristic = [&]() {
    // Cursor 11 with highest 9 skips two entries. While the cursor is still below `highest` the
    // count is negative and the first heuristic entry is found.
    std::int32_t skip = cursor - highest;
    for (std::int32_t e = w(system, sy::first_xaent); e != 0; e = w(e, xe::next)) {
      if (!is_heuristic(e)) continue;
      if (skip-- > 0) continue;
      return e;
    }
    return 0;
  };
  // Identifiers are first written behind a descriptor array of full size, as the number of entries
  // found is not known yet.
  auto* text = reinterpret_cast<std::uint8_t*>(&p[rp::first_entry + rp::entry_words * room]);
  std::int32_t k = 0;
  std::int32_t bytes = 0;
  while (k < room) {
    std::int32_t e = 0;
    std::int32_t kind = rp::kind_prepared;
    if (cursor < highest) {
      e = next_prepared();
      // When no prepared entry is left, the jump to `highest` starts the heuristic count at 0, and
      // the same pass goes on with those entries.
      cursor = e != 0 ? number_of(e) : highest;
    }
    if (e == 0) {
      e = next_heuristic();
      if (e == 0) break;
      ++cursor;
      kind = w(e, xe::state) == st::heuristic_rollback ? rp::kind_heuristic_rollback : rp::kind_heuristic_commit;
    }
    std::int32_t* entry = &p[rp::first_entry + rp::entry_words * k];
    entry[0] = kind;
    entry[1] = w(e, xe::formatid);
    entry[2] = w(e, xe::gtrid_length);
    entry[3] = w(e, xe::bqual_length);
    const std::int32_t n = entry[2] + entry[3];
    // Global part and qualifier lie next to each other in the entry and are packed without
    // padding; the two lengths are what separates them for the reader.
    std::memcpy(text + bytes, &w(e, xe::transaction_id), static_cast<std::size_t>(n));
    bytes += n;
    ++k;
  }
  std::int32_t next_cursor = cursor;
  if (k == room) {
    // A full reply looks ahead, so the last one can return cursor 0. A reply with room to spare
    // keeps its cursor, and the next call with it finds nothing unless new entries qualify.
    const bool more = (cursor < highest && next_prepared() != 0) || next_heuristic() != 0;
    next_cursor = more ? cursor : 0;
  }
  mdrdeq(&w(system, sy::xaent_s));
  if (k < room && bytes > 0) {
    // Closes the gap left by unused descriptors. Source and target may overlap, hence memmove.
    std::memmove(&p[rp::first_entry + rp::entry_words * k], text, static_cast<std::size_t>(bytes));
  }
  r[0] = next_cursor;
  p[rp::text] = rp::first_entry + rp::entry_words * k;
  // The text counts as at least one word, even when empty: 0 to 4 bytes give 1 word, 5 bytes give
  // 1 + 4 / 4 = 2.
  p[rp::used] = rp::first_entry + 1 + rp::entry_words * k + (bytes > 0 ? (bytes - 1) / 4 : 0);
}
