// Session end, reset and the clean-up that both run.
#include <array>
#include <cstdint>
#include <cstring>

#include "dictionary/ddwork/dd_work.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/rowlayer/brackets.h"
#include "server/requests/databank_requests.h"
#include "server/requests/load_requests.h"
#include "server/requests/statement_close.h"
#include "server/session/channels.h"
#include "server/requests/xa_branches.h"
#include "server/session/session_support.h"
#include "services/databanks/databanks.h"
#include "services/ddlwork/ddl_record.h"
#include "services/sequences/sequences.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/shared_pool.h"
#include "services/transactions/settings_requests.h"

namespace tavik::server::session {
namespace {

namespace ub = exec::usr_block;
namespace sy = exec::sys;
namespace lv = exec::lvl;
namespace cl = exec::cln_record;

// Ending gives up everything the session holds; a reset keeps the login's own level and the pfurec
// chain, since the session goes on.
constexpr std::int32_t cleanup_ending = 1;
constexpr std::int32_t cleanup_reset = 2;
constexpr std::int32_t ddl_scope = 2;
constexpr std::int32_t rollback_kind = 88;
constexpr std::int32_t context_freed = 3;
constexpr std::int32_t exclusive_off = 3;

// The first error of the clean-up is its answer; the clean-up goes on after it.
void keep_first(std::int32_t& first, std::int32_t status) {
  // Only negative statuses count as errors. Statuses 0, -5, -7 in turn leave -5.
  if (first == 0 && status < 0) first = status;
}

// The chain cell of channel `channel` that holds session u, nullptr when none does.
std::int32_t* session_cell(std::int32_t channel, std::int32_t u) {
  for (std::int32_t* cell = &w(channel, exec::cha::usr); *cell != 0; cell = &w(*cell, ub::next)) {
    if (*cell == u) return cell;
  }
  return nullptr;
}

// Gives back the session's use of each sequence on its list. The shared entry is found through the
// hash bucket of its id, and the bucket's lock is held for one sequence at a time.
void release_sequence_uses(std::int32_t system, std::int32_t u) {
  namespace se = services::sequences;
  std::int32_t& uses = w(u, ub::sequence_lcb);
  const std::int32_t list = w(system, sy::gseq_list);
  if (list != 0) {
    for (std::int32_t s = uses; s != 0; s = w(s, se::session_entry::next)) {
      const std::int32_t id = w(s, se::session_entry::id);
      const auto bucket = services::stmtpool::bucket(list, id);
      const exec::rowlayer::Hold hold(bucket.lock);
      for (std::int32_t e = *bucket.head; e != 0; e = w(e, se::entry::next)) {
        if (w(e, se::entry::id) != id) continue;
        // Only the last user returns the reserve. A use count of 2 drops to 1 and the reserve
        // stays for the other session; a count of 1 drops to 0 and, with values left, the current
        // value is saved.
        if (--w(e, se::entry::use_count) < 1 && w(e, se::entry::left) > 0 && w(e, se::entry::has_value) != 0) {
          // The values reserved for the sessions go back: the catalog keeps the last one
          // handed out.
          std::int32_t save[2] = {0, u};
          dssequencesave3_c(save, id, w(e, se::entry::current), w(e, se::entry::exhausted),
                            w(e, se::entry::cycle_count));
          // With nothing left, a later release of this entry does not save the same reserve again.
          w(e, se::entry::left) = 0;
        }
        break;
      }
    }
  }
  // The session's own entries are freed even when the system has no shared list.
  free_chain(uses);
}

void release_diagnostics(std::int32_t u) {
  free_chain(w(u, ub::dia_next));
  w(u, ub::dia_added_flag) = 1;
  w(u, ub::dia_native_error) = 0;
  w(u, ub::dia_error_number) = 0;
}

// Closes each databank as often as the entry's cdb_count says: a count of 3 makes three calls and
// leaves 0. The entries themselves stay on the chain, and dscuc2_c frees them later.
void release_databank_uses(std::int32_t u) {
  namespace cb = services::databanks::close_block;
  namespace trs = exec::trs;
  for (std::int32_t e = w(u, ub::trs); e != 0; e = w(e, trs::next)) {
    w(e, trs::status) = 0;
    bool first = true;
    for (; w(e, trs::cdb_count) > 0; --w(e, trs::cdb_count)) {
      std::int32_t close[cb::words] = {0, w(w(e, trs::dcb), exec::dcb::lid), cb::release_one};
      // A pending delete travels with the first close of its entry only, and only while trv_cond
      // is 0. The flag is cleared so that it is passed on once.
      if (first && w(e, trs::delete_pending) == 1 && w(u, ub::trv_cond) == 0) {
        close[cb::mode] = 3;
        close[cb::value] = w(e, trs::delete_seqno);
        w(e, trs::delete_pending) = 0;
      }
      first = false;
      dscdb2(close);
    }
  }
}

void end_transactions(std::int32_t u) {
  // The loop does not write ub::tp itself; it relies on the calls below to move it on, and would
  // not end otherwise.
  while (w(u, ub::tp) != 0) {
    const std::int32_t tp = w(u, ub::tp);
    // The DDL part hangs on the transaction record, so it is released while that record still
    // exists.
    if (w(tp, exec::tp::ddltra) != 0) {
      std::int32_t handler[2] = {rollback_kind, u};
      dstpdeallocddl2_c(handler, tp);
    }
    w(tp, exec::tp::owner_stm) = 0;
    std::int32_t handler[2] = {0, u};
    dstpfreetrb2(handler);
    w(u, ub::trv_cond) = context_freed;
    duetp1(&w(u, ub::trv_cond));
  }
}

// Releases the statements of chain `head`: those no other statement calls first when
// asked, each through dsrst3; one that stays on the chain is taken off it.
void release_statements(std::int32_t u, std::int32_t& head, bool uncalled_only) {
  // Each round searches from the head again, because dsrst3 may have changed the chain.
  for (;;) {
    std::int32_t* cell = &head;
    while (*cell != 0 && uncalled_only && w(*cell, exec::stm::calling_stm) != 0) cell = &w(*cell, exec::stm::next);
    const std::int32_t stm = *cell;
    if (stm == 0) return;
    std::int32_t block[3] = {0, u, stm};
    dsrst3(block);
    // Without this a statement that dsrst3 leaves linked would be found again in the next round,
    // and the loop would not end.
    if (*cell == stm) *cell = w(stm, exec::stm::next);
  }
}

// Frees the session's levels from the innermost outwards, statements first. On a reset the login's
// own level survives and becomes the current one again, which undoes any ENTER.
void release_levels(std::int32_t u, std::int32_t mode) {
  std::int32_t kept = 0;
  for (std::int32_t level = w(u, ub::lvl); level != 0;) {
    release_statements(u, w(level, lv::stm), true);
    // The second pass takes the statements still marked as called by another, which the first pass
    // left alone.
    release_statements(u, w(level, lv::stm), false);
    release_statements(u, w(level, lv::cucb), false);
    // The link is read before the level may be freed.
    const std::int32_t outer = w(level, lv::next);
    // Only the outermost level can stay, and only if it belongs to the login's ident. With levels
    // 7, 3, 1 and userid 1, a reset frees 7 and 3 and keeps 1.
    if (mode == cleanup_reset && outer == 0 && w(level, lv::id) == w(u, ub::userid)) {
      kept = level;
    } else {
      free_record(level);
    }
    level = outer;
  }
  // When nothing is kept this sets the chain to 0, so the session does not point at freed levels.
  w(u, ub::lvl) = kept;
  if (kept != 0) {
    w(kept, lv::usr) = u;
    // The current user may still be an ident that was entered, so name and length are taken again
    // from the kept level.
    std::memcpy(&w(u, ub::current_user), &w(kept, lv::name), exec::name_bytes);
    std::int32_t n = exec::name_bytes;
    const auto* name = reinterpret_cast<const std::uint8_t*>(&w(kept, lv::name));
    while (n > 0 && name[n - 1] == ' ') --n;
    w(u, ub::current_user_length) = n;
    w(u, ub::progid) = 0;
  }
}

}  // namespace
}  // namespace tavik::server::session

using namespace tavik::server::session;

// Ends the session given in status[1]. Once past the first check, status[1] comes back as 0 on
// each path, as the caller's session number is no longer to be used.
TAVIK_API void dseuc3(std::int32_t* status) {
  namespace ub = tavik::exec::usr_block;
  const std::int32_t u = status[1];
  status[0] = 0;
  if (system_record() == 0 || u <= 0) {
    dssec2(status);
    return;
  }
  const std::int32_t channel = w(u, ub::cha);
  if (channel == 0) {
    status[0] = code::invalid_parameter;
    status[1] = 0;
    return;
  }
  // The session must be on its channel's chain. The cell found is what dseuc2 later unlinks
  // through.
  std::int32_t* cell = session_cell(channel, u);
  if (cell == nullptr) {
    status[0] = code::invalid_parameter;
    status[1] = 0;
    return;
  }
  if (w(channel, tavik::exec::cha::dbs) != 0) {
    std::int32_t s[2] = {0, u};
    std::int32_t partner = 0;
    dsdbg2_c(s, tavik::services::debugger::detach, &partner);
    if (s[0] > 0) {
      // The debugger still holds the session: it leaves the channel without ending.
      *cell = w(u, ub::next);
      status[1] = 0;
      return;
    }
    // A detach that names a partner session ends that one first; it is looked up on its own
    // channel, which may be a different one.
    if (s[0] == 0 && partner > 0) {
      if (std::int32_t* other = session_cell(w(partner, ub::cha), partner); other != nullptr) {
        std::int32_t e[2] = {};
        dseuc2(e, other);
        status[0] = e[0];
      }
      // The cell must be sought again. If the partner stood just before this session on the same
      // channel, the old cell lay inside the partner's record, which has now been freed.
      cell = session_cell(channel, u);
      if (cell == nullptr) {
        status[1] = 0;
        return;
      }
    }
  }
  std::int32_t e[2] = {};
  dseuc2(e, cell);
  // An error from this session's own end replaces the partner's; a 0 leaves the partner's error
  // standing.
  if (e[0] != 0) status[0] = e[0];
  status[1] = 0;
}

TAVIK_API void dseus3(std::int32_t* status) { dseuc3(status); }

// Ends the session that `cell` links. The cell must be the real link on the channel's chain, not a
// copy of the session number, because the session is unlinked by writing through it.
TAVIK_API void dseuc2(std::int32_t* status, std::int32_t* cell) {
  namespace ub = tavik::exec::usr_block;
  status[0] = 0;
  const std::int32_t system = system_record();
  if (system == 0) {
    status[0] = code::invalid_system;
    return;
  }
  const std::int32_t u = *cell;
  // Sessions with id 0 or -1 are left out of the system's use count, so ending one must not lower
  // it.
  if (const std::int32_t id = w(u, ub::id); id != 0 && id != -1) {
    const SystemHold hold(system);
    --w(system, tavik::exec::sys::usecount);
  }
  std::int32_t clean[2] = {0, u};
  // The clean-up works on the session record, so it runs before the unlink and the free.
  dscuc2_c(clean, cleanup_ending);
  *cell = w(u, ub::next);
  free_record(u);
}

// Releases what the session holds, in a fixed order, and goes on after errors so that one failed
// step does not strand the rest. `mode` decides what a reset keeps.
TAVIK_API void dscuc2_c(std::int32_t* status, std::int32_t mode) {
  namespace ub = tavik::exec::usr_block;
  const std::int32_t u = status[1];
  const std::int32_t system = system_record();
  if (system == 0) {
    status[0] = code::invalid_system;
    return;
  }
  std::int32_t first = 0;
  if (w(u, ub::loadcb) != 0) {
    // The connection's end abandons a LOAD still running: its work tables are dropped.
    std::array<std::int32_t, tavik::exec::handler::words> s{tavik::server::requests::load::abandon, u};
    dsendload3_c(s.data(), 0);
    keep_first(first, s[0]);
  }
  release_sequence_uses(system, u);
  release_diagnostics(u);
  {
    std::int32_t s[2] = {0, u};
    dsrbs2_c(s, u);
    keep_first(first, s[0]);
  }
  if (dstpscope2_c(u) == ddl_scope) {
    std::int32_t s[2] = {0, u};
    dsetr3(s);
    keep_first(first, s[0]);
  }
  {
    // dscln3 sets its status to 0 whatever it meets, so there is nothing to keep.
    std::int32_t s[2] = {0, u};
    dscln3(s);
  }
  // Runs before end_transactions, which sets trv_cond to a nonzero value; after that a pending
  // delete would no longer be passed on.
  release_databank_uses(u);
  if (w(u, ub::xaent) != 0 || w(u, ub::xaent_enlist_pending) != 0) dsxac2_c(u);
  end_transactions(u);
  release_levels(u, mode);
  // Freed only now, since release_databank_uses walks these entries.
  free_chain(w(u, ub::trs));
  if (mode == cleanup_ending) free_chain(w(u, ub::pfurec));
  free_chain(w(u, ub::stacked_mark));
  status[0] = first;
}

// Works through the session's clean-up records, calling the routine that fits each kind. Errors of
// single closes are dropped, and a record of unknown kind is simply freed with the chain.
TAVIK_API void dscln3(std::int32_t* status) {
  namespace ub = tavik::exec::usr_block;
  namespace cl = tavik::exec::cln_record;
  const std::int32_t u = status[1];
  // The closes of kinds 3 and 4 free their own node: the link is taken first.
  for (std::int32_t r = w(u, ub::cln), next = 0; r != 0; r = next) {
    next = w(r, cl::next);
    std::int32_t s[4] = {0, u, 0, 0};
    switch (w(r, cl::kind)) {
      case cl::kind_close_databank: {
        std::int32_t close[3] = {w(r, cl::argument), w(r, cl::argument + 1), w(r, cl::argument + 2)};
        dscdb2(close);
        break;
      }
      case cl::kind_drop_lock:
        dscsx2(s, &w(r, cl::argument));
        break;
      case cl::kind_request_close:
        s[2] = w(r, cl::argument);
        dscll3(s);
        break;
      case cl::kind_databank_use: {
        // The session goes in second place here, between the record's first and second argument
        // words.
        std::int32_t use[4] = {w(r, cl::argument), u, w(r, cl::argument + 1), w(r, cl::argument + 2)};
        dscdb3(use);
        break;
      }
      case cl::kind_exclusive: {
        std::int32_t off[2] = {exclusive_off, u};
        dsslm2(off);
        break;
      }
      default:
        break;
    }
  }
  // Frees the nodes that the closes left on the chain and clears the session's link.
  free_chain(w(u, ub::cln));
  status[0] = 0;
}

// Brings a session back to its state after login, then applies the options in the record:
// record[1] is the index where they end, record[3] the words each one takes, and the first stands
// at index 4.
TAVIK_API void dsruc3(std::int32_t* status, std::int32_t* record) {
  namespace ub = tavik::exec::usr_block;
  constexpr std::int32_t record_end = 1;
  constexpr std::int32_t option_length = 3;
  constexpr std::int32_t first_option = 4;
  constexpr std::int32_t option_autocommit = 2;
  constexpr std::int32_t option_start = 3;
  constexpr std::int32_t autocommit_on = 89;
  const std::int32_t u = status[1];
  if (system_record() == 0 || u <= 0) {
    dssec2(status);
    return;
  }
  const std::int32_t step = record[option_length];
  const std::int32_t end = record[record_end];
  // A step below 2 would leave no room for the option's value, and a step of 0 would keep the loop
  // below from ending.
  if (step < 2 || record[0] < end || end < first_option) {
    status[0] = code::invalid_parameter;
    w(u, ub::rvec_rcode) = code::invalid_parameter;
    return;
  }
  w(u, ub::rvec_rcode) = 0;
  w(u, ub::rvec_bitvec) = 0;
  std::int32_t clean[2] = {0, u};
  dscuc2_c(clean, cleanup_reset);
  std::int32_t defaults[2] = {0, u};
  // Defaults come after the clean-up and before the options, so an option sent by the caller has
  // the last word.
  dsiuc2(defaults);
  w(u, ub::transaction_start) = 1;
  w(u, ub::transaction_autocommit) = autocommit_on;
  w(u, ub::transaction_view) = 2;
  w(u, ub::atomic) = 0;
  w(u, ub::total_error_count) = 0;
  // With step 2 and end 8 the options stand at 4 and 6. Unknown option numbers are skipped, and of
  // a repeated option the last one counts.
  for (std::int32_t k = first_option; k < end; k += step) {
    if (record[k] == option_autocommit) w(u, ub::transaction_autocommit) = record[k + 1];
    if (record[k] == option_start) w(u, ub::transaction_start) = record[k + 1];
  }
  // An error of the clean-up is reported although the reset has been carried through.
  status[0] = clean[0];
}
