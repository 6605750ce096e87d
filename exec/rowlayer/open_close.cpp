// The stepwise open and close of a table. Each step may ask the caller to open a databank
// first (TDA word 19 = 1 with the open control record's LID word set), so the state of one
// open or close lives in the caller's open control record between the steps.
//
// Locks: a TCB's S guards building its chains, opening its kernel tables and removing it,
// and is held between steps while the opener that needs it works; its FK_S is held for the
// walk over the constraint partners. A walk that holds a table's FK_S may take a partner's
// S, so nobody waits for an FK_S while holding an S: the open and the close give the
// table's S back before they wait for its FK_S. S comes before the bucket lock, and no step
// holds two bucket locks.
//
// The words and their rules:
// - TNAME is set before a TCB is chained and never changes; the other identification words
//   change under S while the table is built or opened in the kernel.
// - The bucket lock guards the chain, OUTER_ACCESS_MODE and REMOVAL_USECOUNT. USECOUNT and
//   REFERENCE_USECOUNT change atomically (a close lowers them without the lock) and are
//   read atomically, also under the lock; so is a DCB's EXCLUSIVE_TABLES, changed by CAS.
// - FK_OPEN_STATUS of an ICB or FICB of a table is read and written under that table's
//   FK_S, which every walk over its constraints holds while it looks at one.
// - The pointers of a constraint pair (the child ICB's REFCB, the parent FICB's ICB) are
//   set and cleared by the walks of either table, so they are read and written atomically.
//   A walk follows its block's pointer only while that block's status is "linked": the
//   link then holds a reference use of the partner, which keeps the partner's blocks, and
//   the status cannot change under the walk's FK_S. Setting a pair never rewrites a pointer
//   that already holds the value, so the row operations of a statement that has the table
//   open read them plainly.
//
// A release of a semaphore still reads its words after another thread may have taken it,
// and S and FK_S live in the TCB: a step gives them back only while the block cannot be
// freed, that is while its use count or its pending removal still counts it, or under the
// bucket lock, which every removal holds when it takes the block off its chain.
#include <array>
#include <atomic>
#include <optional>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/rowlayer/bulk_loads.h"
#include "exec/rowlayer/control_block_support.h"
#include "exec/rowlayer/control_blocks.h"
#include "kernel/dkbtrs/bulk_load.h"
#include "kernel/dkbtrs/table_handle.h"
#include "runtime/platform/enqdeq.h"

namespace tavik::exec::rowlayer {
namespace {

using cb::raise_use;
using cb::w;

constexpr bool index_typed(const std::int32_t* t) {
  return t[tda::table_kind] == icb::index_type || t[tda::table_kind] == 12;
}

// The mode of the step: the TDA's, or the read access 4 a constraint partner needs.
std::int32_t step_mode(const std::int32_t* t, const std::int32_t* r) {
  return r[ocr::state] == ocr::partner_pending ? 4 : t[tda::access_mode];
}

// TDA word 6 from the table: the flag of the control record when set, else 2 for a
// databank under transaction control.
std::int32_t transaction_flag(std::int32_t h, const std::int32_t* r) {
  if (r[ocr::flag_named] != 0) return w(h, tcb::tname) == tcb::unnamed ? 0 : -1;
  const std::int32_t mode = w(h, tcb::trans_mode);
  return mode == 2 || mode == 3 ? 2 : 0;
}

// Changes EXCLUSIVE_TABLES of a DCB by delta unless it is negative (a databank lock):
// false then.
bool change_exclusive(std::int32_t d, std::int32_t delta) {
  std::int32_t* word = &w(d, dcb::exclusive_tables);
  for (;;) {
    const std::int32_t old = cb::atomic_word(d, dcb::exclusive_tables);
    if (old < 0) return false;
    if (mdrcas_c(word, old, old + delta) == 0) return true;
  }
}

// Lowers a use count atomically: the count left.
std::int32_t lower_use(std::int32_t h, std::int32_t count_word) {
  return mdrali_c(&w(h, count_word), -1) - 1;
}

// --- Find or build a TCB (duopb0) ----------------------------------------------------------

void find_or_build(std::int32_t* t, std::int32_t* r) {
  const std::int32_t m = step_mode(t, r);
  const bool partner = r[ocr::state] == ocr::partner_pending;
  r[ocr::held_tcb] = 0;
  r[ocr::lid] = 0;
  r[ocr::dcb] = 0;
  r[ocr::found_tcb] = 0;
  const std::int32_t list = tcb_list();
  if (list == 0) {
    t[tda::status] = code::invalid_system;
    return;
  }
  const std::int32_t tname = r[ocr::tname];
  std::int32_t h = 0;
  std::int32_t* lock = nullptr;
  if (tname != tcb::unnamed) {
    lock = bucket_lock_of_tname(tname);
    mdrenq(lock);
    h = find_tcb(tname);
  }
  if (h != 0) {
    const std::int32_t outer = w(h, tcb::outer_access_mode);
    if (m + outer <= 5 || (m == 1 && (cb::atomic_word(h, tcb::usecount) > 0 ||
                                      cb::atomic_word(h, tcb::reference_usecount) > 0))) {
      mdrdeq(lock);
      t[tda::status] = code::table_locked_by_cursor;
      return;
    }
    if (m == 1) w(h, tcb::outer_access_mode) = 1;
    if (partner) {
      raise_use(h, tcb::reference_usecount);
    } else {
      raise_use(h, tcb::usecount);
      t[tda::control_record] = h;
    }
    mdrdeq(lock);
    if (m < outer) {
      mdrenq(&w(h, tcb::s));
      r[ocr::held_tcb] = h;
    }
    r[ocr::dcb] = w(h, tcb::dcb);
    r[ocr::lid] = w(h, tcb::lid);
  } else {
    h = cb::allocate(tcb::words);
    if (h == 0) {
      if (lock != nullptr) mdrdeq(lock);
      t[tda::status] = code::pool_exhausted;
      return;
    }
    w(h, tcb::tname) = tname;
    if (tname == tcb::unnamed) {
      lock = cb::lock_of_bucket(list, cb::bucket_of_tcb(h));
      mdrenq(lock);
    }
    if (partner) {
      w(h, tcb::reference_usecount) = 1;
    } else {
      w(h, tcb::usecount) = 1;
      t[tda::control_record] = h;
    }
    w(h, tcb::removal_usecount) = 1;
    w(h, tcb::outer_access_mode) = m == 1 ? 1 : 5;
    w(h, tcb::s) = 0;  // created held by this opener
    w(h, tcb::fk_s) = 1;
    std::int32_t& head = cb::head_of_bucket(list, cb::bucket_of_tcb(h));
    w(h, tcb::next) = head;
    head = h;
    mdrdeq(lock);
    w(h, tcb::ixtype) = tcb::primary_key;
    w(h, tcb::open_status) = tcb::status_built;
    r[ocr::built_tcb] = h;
    r[ocr::held_tcb] = h;
  }
  t[tda::status] = 1;
  r[ocr::found_tcb] = h;
}

// --- Kernel-open step (duopt0) ---------------------------------------------------------------

void fail_open(std::int32_t* t, std::int32_t* r, std::int32_t h, std::int32_t error) {
  w(h, tcb::open_status) = tcb::status_failed;
  {
    Hold bucket(tcb_bucket_lock(h));
    w(h, tcb::outer_access_mode) = tcb::status_failed;
  }
  mdrdeq(&w(h, tcb::s));
  r[ocr::held_tcb] = 0;
  t[tda::status] = error;
}

void kernel_open_step(std::int32_t* t, std::int32_t* r) {
  const std::int32_t h = r[ocr::held_tcb];
  if (h == 0) return;
  if (r[ocr::state] != ocr::at_once && w(h, tcb::open_status) == tcb::status_built &&
      w(h, tcb::tname) != tcb::unnamed) {
    std::int32_t* d = record(r[ocr::definition]);
    if (d != nullptr) {
      d[tdef::lid] = r[ocr::lid];
      d[tdef::type] = r[ocr::type];
      d[tdef::keylen] = r[ocr::keylen];
      d[tdef::reclen] = r[ocr::reclen];
    }
    if (const std::int32_t e = cb::build_chains(h, r[ocr::dcb], d); e != 0) return fail_open(t, r, h, e);
    w(h, tcb::open_status) = tcb::status_rebuilt;
    r[ocr::built_tcb] = h;
  }
  const std::int32_t m = step_mode(t, r);
  if (m + w(h, tcb::open_status) <= 5) {
    mdrdeq(&w(h, tcb::s));
    r[ocr::held_tcb] = 0;
    t[tda::status] = code::table_locked_by_cursor;
    // TDA word 2 keeps the table, so that the close gives back the use this open took.
    return;
  }
  if (w(h, tcb::lid) == 0) {
    w(h, tcb::lid) = r[ocr::lid];
    w(h, tcb::dcb) = r[ocr::dcb];
    w(h, tcb::trans_mode) = r[ocr::trans_mode];
  }
  const std::int32_t d = w(h, tcb::dcb);
  const bool exclusive = m == 1 && t[tda::handle_second] != tcb::unnamed && d != 0;
  if (exclusive && !change_exclusive(d, 1)) return fail_open(t, r, h, code::table_locked_by_user);
  if (w(h, tcb::tbl) == 0) {
    w(h, tcb::type) = r[ocr::type];
    w(h, tcb::keylen) = r[ocr::keylen];
    w(h, tcb::reclen) = r[ocr::reclen];
    if (const std::int32_t e = cb::open_table(m, h); e != 0) {
      if (exclusive) change_exclusive(d, -1);
      return fail_open(t, r, h, e);
    }
    r[ocr::built_tcb] = h;
  }
  for (std::int32_t i = w(h, tcb::icb); i != 0; i = w(i, icb::next)) {
    if (w(i, icb::tbl) != 0) continue;
    if (const std::int32_t e = cb::open_index(m, i); e != 0) return fail_open(t, r, h, e);
    r[ocr::built_tcb] = h;
  }
  t[tda::status] = 0;
}

// --- The partner walk --------------------------------------------------------------------------

}  // namespace

namespace cb {

// The partner of the walk position's constraint: a foreign key's parent or a referencing
// child; 0 when its blocks are not linked.
std::int32_t linked_partner(const std::int32_t* r) {
  if (r[ocr::current_icb] != 0) return cb::table_of_referenced(r[ocr::current_icb]);
  const std::int32_t child = cb::pair_link(r[ocr::current_ficb], ficb::icb).load();
  return child == 0 ? 0 : w(child, icb::tcb);
}

// FK_OPEN_STATUS of the walk position's ICB or FICB.
std::int32_t& position_status(const std::int32_t* r) {
  return r[ocr::current_icb] != 0 ? w(r[ocr::current_icb], icb::fk_open_status)
                                  : w(r[ocr::current_ficb], ficb::fk_open_status);
}

// Advances the walk over H's constraints past the position (from the start when both
// position words are 0) to the next one whose partner is another table and, when
// `linked_only`, whose FK_OPEN_STATUS is not 0. Record word 4 becomes the partner's TNAME,
// 0 at the end.
void advance(std::int32_t* r, std::int32_t h, bool linked_only) {
  const std::int32_t self = w(h, tcb::tname);
  if (r[ocr::current_ficb] == 0) {
    std::int32_t i = r[ocr::current_icb] == 0 ? w(h, tcb::icb) : w(r[ocr::current_icb], icb::next);
    for (; i != 0; i = w(i, icb::next)) {
      if (icb::is_foreign_key(w(i, icb::ixtype)) && w(i, icb::fk_tname) != self &&
          (!linked_only || w(i, icb::fk_open_status) != icb::fk_unlinked)) {
        r[ocr::current_icb] = i;
        r[ocr::tname] = w(i, icb::fk_tname);
        return;
      }
    }
    r[ocr::current_icb] = 0;
  }
  std::int32_t f = r[ocr::current_ficb] == 0 ? w(h, tcb::ficb) : w(r[ocr::current_ficb], ficb::next);
  for (; f != 0; f = w(f, ficb::next)) {
    if (w(f, ficb::fk_tname) != self && (!linked_only || w(f, ficb::fk_open_status) != icb::fk_unlinked)) {
      r[ocr::current_ficb] = f;
      r[ocr::tname] = w(f, ficb::fk_tname);
      return;
    }
  }
  r[ocr::current_ficb] = 0;
  r[ocr::tname] = 0;
}

}  // namespace cb

namespace {

using cb::advance;
using cb::linked_partner;
using cb::position_status;

// Sets a pointer of a constraint pair unless it holds the value already: the other table's
// statements may be reading it.
void set_pair_link(std::int32_t p, std::int32_t k, std::int32_t value) {
  const std::atomic_ref<std::int32_t> link = cb::pair_link(p, k);
  if (link.load() != value) link.store(value);
}

// Links the walk position's constraint with the partner P': the child's ICB and the
// parent's FICB point at each other. 0 or -19077.
std::int32_t link(std::int32_t* r, std::int32_t partner) {
  std::int32_t i = r[ocr::current_icb];
  std::int32_t f = r[ocr::current_ficb];
  if (i != 0) {
    f = w(partner, tcb::ficb);
    for (std::int32_t steps = 0; f != 0 && steps < 1000 && w(f, ficb::fk_xname) != w(i, icb::tname);
         ++steps) {
      f = w(f, ficb::next);
    }
    if (f != 0 && w(f, ficb::fk_xname) != w(i, icb::tname)) f = 0;
  } else {
    i = w(partner, tcb::icb);
    for (std::int32_t steps = 0; i != 0 && steps < 32 && w(i, icb::tname) != w(f, ficb::fk_xname); ++steps) {
      i = w(i, icb::next);
    }
    if (i != 0 && w(i, icb::tname) != w(f, ficb::fk_xname)) i = 0;
  }
  if (i == 0 || f == 0) {
    position_status(r) = icb::fk_failed;
    return code::du_inconsistent;
  }
  position_status(r) = icb::fk_linked;
  set_pair_link(i, icb::refcb, w(f, ficb::refcb));
  set_pair_link(f, ficb::icb, i);
  return 0;
}

// Lowers OPEN_STATUS of a table to `mode` when greater; the table then counts as one this
// open settled, whose OUTER_ACCESS_MODE follows at the end of the walk.
void settle_modes(std::int32_t* r, std::int32_t h, std::int32_t mode) {
  if (w(h, tcb::open_status) > mode) {
    w(h, tcb::open_status) = mode;
    r[ocr::built_tcb] = h;
  }
}

void partner_step(std::int32_t* t, std::int32_t* r) {
  const std::int32_t h = t[tda::control_record];
  const std::int32_t m = t[tda::access_mode];
  const std::int32_t p = r[ocr::held_tcb];
  r[ocr::dcb] = 0;
  r[ocr::lid] = 0;
  r[ocr::tname] = 0;
  std::int32_t& state = r[ocr::state];
  if (state == ocr::partner_pending) {
    if (r[ocr::partner_linked] != 2) {
      if (const std::int32_t e = link(r, r[ocr::found_tcb]); e != 0) {
        t[tda::status] = e;
        if (p != 0 && w(p, tcb::open_status) != 4) {
          w(p, tcb::open_status) = tcb::status_failed;
          Hold bucket(tcb_bucket_lock(p));
          w(p, tcb::outer_access_mode) = tcb::status_failed;
        }
        if (p != 0) mdrdeq(&w(p, tcb::s));
        r[ocr::held_tcb] = 0;
        return;
      }
    }
    if (p != 0) {
      settle_modes(r, p, 4);
      if (r[ocr::built_tcb] == p) {
        Hold bucket(tcb_bucket_lock(p));
        cb::lower_to(w(p, tcb::outer_access_mode), 4);
      }
      mdrdeq(&w(p, tcb::s));
      r[ocr::held_tcb] = 0;
    }
    r[ocr::found_tcb] = 0;
    advance(r, h, false);
  } else if (state == ocr::partner_walk) {
    advance(r, h, false);
  } else {
    r[ocr::current_icb] = 0;
    r[ocr::current_ficb] = 0;
    r[ocr::found_tcb] = 0;
    advance(r, h, false);
    state = ocr::partner_walk;
    if (p != 0) {
      // S goes before FK_S is waited for: a holder of S never waits for an FK_S, so the
      // walks that hold an FK_S may wait for a partner's S without closing a cycle.
      settle_modes(r, h, m);
      mdrdeq(&w(h, tcb::s));
      r[ocr::held_tcb] = 0;
      if (r[ocr::tname] != 0 && m != 4) {
        mdrenq(&w(h, tcb::fk_s));
        state = ocr::partner_pending;
      }
    }
  }
  if (r[ocr::tname] != 0 && m != 4) {
    r[ocr::partner_linked] = 0;
    t[tda::status] = 1;
    // A walk in a compatible mode holds no FK_S between its steps: it takes it for the look
    // at the link. An unlinked partner's databank is found by its TNAME.
    std::optional<Hold> look;
    if (state == ocr::partner_walk) look.emplace(&w(h, tcb::fk_s));
    if (position_status(r) != icb::fk_linked) return;
    r[ocr::partner_linked] = 2;
    if (const std::int32_t partner = linked_partner(r); partner != 0) {
      r[ocr::dcb] = w(partner, tcb::dcb);
      r[ocr::lid] = w(partner, tcb::lid);
    }
    return;
  }
  if (state == ocr::partner_pending) mdrdeq(&w(h, tcb::fk_s));
  if (r[ocr::built_tcb] != 0) {
    Hold bucket(tcb_bucket_lock(h));
    cb::lower_to(w(h, tcb::outer_access_mode), m);
  }
  t[tda::row_buffer_words] = tda::row_buffer_size(w(h, tcb::reclen));
  t[tda::transaction_flag] = transaction_flag(h, r);
  t[tda::handle] = w(h, tcb::tbl);
  t[tda::status] = 0;
}

// --- Open through an index (duopx0) ------------------------------------------------------------

void open_through_index(std::int32_t* t, std::int32_t* r) {
  if (tcb_list() == 0) {
    t[tda::status] = code::invalid_system;
    return;
  }
  std::int32_t h = 0;
  std::int32_t i = 0;
  {
    Hold bucket(bucket_lock_of_tname(t[tda::base_tname]));
    h = find_tcb(t[tda::base_tname]);
    if (h != 0) {
      i = w(h, tcb::icb);
      while (i != 0 && w(i, icb::tname) != t[tda::handle_second]) i = w(i, icb::next);
    }
    if (i != 0) raise_use(h, tcb::usecount);
  }
  if (i == 0) {
    t[tda::status] = code::base_not_open;
    return;
  }
  t[tda::control_record] = i;
  t[tda::handle] = w(i, icb::tbl);
  t[tda::row_buffer_words] = w(i, icb::qreclen);
  t[tda::transaction_flag] = transaction_flag(h, r);
  r[ocr::dcb] = w(h, tcb::dcb);
  t[tda::status] = 0;
}

// --- Close ---------------------------------------------------------------------------------------

}  // namespace

namespace cb {

void next_partner_to_release(std::int32_t* r, bool from_start, std::int32_t h) {
  if (from_start) {
    r[ocr::current_icb] = 0;
    r[ocr::current_ficb] = 0;
  }
  for (;;) {
    advance(r, h, true);
    if (r[ocr::tname] == 0) {
      r[ocr::found_tcb] = 0;
      return;
    }
    std::int32_t partner = position_status(r) == icb::fk_linked ? linked_partner(r) : 0;
    if (partner == 0) {
      Hold bucket(bucket_lock_of_tname(r[ocr::tname]));
      partner = find_tcb(r[ocr::tname]);
    }
    if (partner != 0) {
      r[ocr::found_tcb] = partner;
      r[ocr::tname] = 0;
      return;
    }
    position_status(r) = icb::fk_unlinked;
  }
}

}  // namespace cb

namespace {

using cb::next_partner_to_release;

// Unlinks the constraint pair of the walk position from the partner R that is being
// removed (duscb0). The pair is found in R's chains by name: a pointer of a block whose own
// status is not "linked" may name blocks that are gone. A partner whose open failed before
// its chains were built has nothing to unlink.
void unlink_pair(const std::int32_t* r, std::int32_t rt) {
  std::int32_t i = r[ocr::current_icb];
  std::int32_t f = r[ocr::current_ficb];
  if (i != 0) {
    w(i, icb::fk_open_status) = icb::fk_unlinked;
    f = w(rt, tcb::ficb);
    for (std::int32_t steps = 0; f != 0 && steps < 1000 && w(f, ficb::fk_xname) != w(i, icb::tname);
         ++steps) {
      f = w(f, ficb::next);
    }
    if (f != 0 && w(f, ficb::fk_xname) != w(i, icb::tname)) f = 0;
  } else if (f != 0) {
    w(f, ficb::fk_open_status) = icb::fk_unlinked;
    i = w(rt, tcb::icb);
    while (i != 0 && w(i, icb::tname) != w(f, ficb::fk_xname)) i = w(i, icb::next);
  }
  if (f != 0 && i != 0 && cb::pair_link(f, ficb::icb).load() == i) {
    cb::pair_link(f, ficb::icb).store(0);
    cb::pair_link(i, icb::refcb).store(0);
  }
}

void keep_error(std::int32_t* r, std::int32_t error) {
  if (error != 0 && r[ocr::first_error] == 0) r[ocr::first_error] = error;
}

// After the release of a partner, or at the end of the close.
void after_release(std::int32_t* t, std::int32_t* r, std::int32_t h) {
  if (r[ocr::state] == ocr::releasing_partners) {
    t[tda::status] = 1;
    next_partner_to_release(r, false, h);
  } else {
    t[tda::status] = r[ocr::first_error];
    t[tda::control_record] = 0;
  }
}

// Removal of R (steps 7 to 10 of a close step).
void remove_table(std::int32_t* t, std::int32_t* r, std::int32_t h, std::int32_t rt) {
  const bool releasing = r[ocr::state] == ocr::releasing_partners;
  mdrenq(&w(rt, tcb::s));
  std::int32_t* bucket = tcb_bucket_lock(rt);
  mdrenq(bucket);
  --w(rt, tcb::removal_usecount);  // a partner's reference count or the table's use count reached 0
  if (releasing && cb::atomic_word(rt, tcb::usecount) <= 0) unlink_pair(r, rt);
  if (cb::atomic_word(rt, tcb::reference_usecount) > 0 || cb::atomic_word(rt, tcb::usecount) > 0 ||
      w(rt, tcb::removal_usecount) > 0) {
    mdrdeq(&w(rt, tcb::s));  // while the bucket keeps R alive (see the lock notes above)
    mdrdeq(bucket);
    after_release(t, r, h);
    return;
  }
  {
    const std::int32_t list = tcb_list();
    std::int32_t* link = &cb::head_of_bucket(list, cb::bucket_of_tcb(rt));
    while (*link != 0 && *link != rt) link = &w(*link, tcb::next);
    if (*link == rt) {
      *link = w(rt, tcb::next);
    } else {
      keep_error(r, code::table_list_inconsistent);
    }
  }
  mdrdeq(bucket);
  const std::int32_t option = r[ocr::state] == ocr::close_discard ? kernel::table_close_remove : 0;
  // The indexes' loads of a load or merge still pending go back while the indexes are open.
  const std::int32_t pending = t[tda::get_function];
  if (rt == t[tda::control_record] && t[tda::cache_block] != 0 &&
      (pending == tda::load_pending || pending == tda::merge_pending)) {
    discard_index_loads(rt);
  }
  for (std::int32_t i = w(rt, tcb::icb); i != 0; i = w(i, icb::next)) {
    if (w(i, icb::tbl) != 0) keep_error(r, cb::close_index(option, i));
  }
  cb::free_chains(rt);
  if (w(rt, tcb::tbl) != 0) {
    if (t[tda::access_mode] == 1 && t[tda::handle_second] != tcb::unnamed && rt == t[tda::control_record] &&
        w(rt, tcb::dcb) != 0) {
      change_exclusive(w(rt, tcb::dcb), -1);
    }
    const std::int32_t operation = t[tda::get_function];
    if (t[tda::cache_block] != 0 && (operation == tda::load_pending || operation == tda::merge_pending)) {
      t[tda::status] = -1;
      if (operation == tda::load_pending) {
        dkloa1(t + tda::cache_block);
      } else {
        dkmrg1(t + tda::cache_block);
      }
      if (t[tda::status] < 0 && t[tda::status] != -1) keep_error(r, rebase(t[tda::status]));
      t[tda::cache_block] = 0;
      t[tda::handle] = 0;
      t[tda::get_function] = 0;
    }
    keep_error(r, cb::close_table(option, rt));
  }
  r[ocr::lid] = w(rt, tcb::lid);
  cb::release(rt);
  after_release(t, r, h);
}

void close_step(std::int32_t* t, std::int32_t* r) {
  std::int32_t h = t[tda::control_record];
  r[ocr::lid] = 0;
  r[ocr::dcb] = 0;
  std::int32_t& state = r[ocr::state];
  if (h == 0) {
    t[tda::get_function] = 0;
    t[tda::cache_block] = 0;
    t[tda::row_buffer_words] = 0;
    t[tda::handle] = 0;
    r[ocr::first_error] = 0;
    t[tda::status] = 0;
    return;
  }
  const auto user_gone = [&]() {
    // An index-typed TDA opened through its base table holds an ICB, whose kind (3..8)
    // tells it from a TCB (1 or 2).
    if (index_typed(t) && w(h, icb::ixtype) >= icb::kind_index) {
      h = w(h, icb::tcb);
      t[tda::control_record] = h;
    }
    if (lower_use(h, tcb::usecount) > 0) {
      t[tda::status] = 0;
      t[tda::control_record] = 0;
      return false;
    }
    return true;
  };
  switch (state) {
    case ocr::stepwise:
    case ocr::at_once:
    case ocr::partner_walk:
      r[ocr::first_error] = 0;
      if (r[ocr::held_tcb] != 0) mdrdeq(&w(r[ocr::held_tcb], tcb::s));
      r[ocr::held_tcb] = 0;
      state = ocr::close;
      if (!user_gone()) return;
      break;
    case ocr::partner_pending:
      r[ocr::first_error] = 0;
      if (r[ocr::held_tcb] != 0) {
        position_status(r) = icb::fk_failed;
        mdrdeq(&w(r[ocr::held_tcb], tcb::s));
        r[ocr::held_tcb] = 0;
      } else if (r[ocr::found_tcb] != 0 && position_status(r) == icb::fk_unlinked) {
        // The partner was found and counted but its kernel open failed.
        position_status(r) = icb::fk_failed;
      }
      state = ocr::releasing_partners;
      // The open's use of H is given back only after the walk: until then no other close
      // can remove H under it.
      r[ocr::use_held] = 1;
      t[tda::status] = 1;
      next_partner_to_release(r, true, h);
      return;
    case ocr::close:
    case ocr::close_discard:
      r[ocr::first_error] = 0;
      if (t[tda::cache_block] == 0) {
        t[tda::get_function] = 0;
        t[tda::handle] = 0;
      }
      t[tda::row_buffer_words] = 0;
      if (!user_gone()) return;
      if (state == ocr::close_discard) return remove_table(t, r, h, h);
      break;
    case ocr::releasing_partners: {
      const std::int32_t p = r[ocr::found_tcb];
      if (p != 0) {
        const std::int32_t left = lower_use(p, tcb::reference_usecount);
        position_status(r) = icb::fk_unlinked;
        if (left > 0) {
          t[tda::status] = 1;
          next_partner_to_release(r, false, h);
          return;
        }
        return remove_table(t, r, h, p);
      }
      w(h, tcb::fk_access_mode) = tcb::in_constraint;
      // A failed open gives its use back while it still holds FK_S: an opener that links
      // partners after this walk has its own use and releases them at its own close, and
      // the removal below never meets links this walk has not seen. The bucket is held
      // until FK_S is back: once the use is given, another close may remove H.
      bool others_use = false;
      {
        Hold bucket(tcb_bucket_lock(h));
        others_use = r[ocr::use_held] != 0 && lower_use(h, tcb::usecount) > 0;
        mdrdeq(&w(h, tcb::fk_s));
      }
      r[ocr::use_held] = 0;
      state = ocr::released;
      if (others_use) {  // H is theirs now
        t[tda::status] = r[ocr::first_error];
        t[tda::control_record] = 0;
        return;
      }
      return remove_table(t, r, h, h);
    }
    default:
      cb::internal_error("DUCLT1: Invalid function code");
  }
  // The last user of H has gone: release its partners first when it has any. The look at
  // the links is made under FK_S, as every walk's; nothing else is held (see the lock order).
  std::array<std::int32_t, ocr::words> probe{};
  {
    Hold look(&w(h, tcb::fk_s));
    next_partner_to_release(probe.data(), true, h);
  }
  if (probe[ocr::found_tcb] == 0) return remove_table(t, r, h, h);
  mdrenq(&w(h, tcb::s));
  std::int32_t* bucket = tcb_bucket_lock(h);
  mdrenq(bucket);
  if (cb::atomic_word(h, tcb::usecount) > 0) {
    --w(h, tcb::removal_usecount);
    mdrdeq(&w(h, tcb::s));  // while the bucket keeps H alive
    mdrdeq(bucket);
    t[tda::status] = r[ocr::first_error];
    t[tda::control_record] = 0;
    return;
  }
  if (w(h, tcb::outer_access_mode) >= 1 && w(h, tcb::outer_access_mode) <= 3)
    w(h, tcb::outer_access_mode) = 4;
  mdrdeq(bucket);
  if (w(h, tcb::open_status) >= 1 && w(h, tcb::open_status) <= 3) w(h, tcb::open_status) = 4;
  mdrdeq(&w(h, tcb::s));  // before the wait for FK_S (see the lock order above)
  mdrenq(&w(h, tcb::fk_s));
  {
    // Without S an opener may have come in, and even have walked the partners before us
    // taking them as linked: the links are then its own, and it releases them at its close.
    Hold again(bucket);
    if (cb::atomic_word(h, tcb::usecount) > 0) {
      --w(h, tcb::removal_usecount);
      mdrdeq(&w(h, tcb::fk_s));
      t[tda::status] = r[ocr::first_error];
      t[tda::control_record] = 0;
      return;
    }
  }
  state = ocr::releasing_partners;
  t[tda::status] = 1;
  next_partner_to_release(r, true, h);
}

}  // namespace
}  // namespace tavik::exec::rowlayer

using namespace tavik::exec;
using namespace tavik::exec::rowlayer;

TAVIK_API void duopt1(std::int32_t* t, std::int32_t* r) {
  for (const std::int32_t k : {tda::status, tda::get_function, tda::control_record, tda::row_buffer_words,
                               tda::transaction_flag, tda::cache_block, tda::handle}) {
    t[k] = 0;
  }
  r[ocr::current_icb] = 0;
  r[ocr::current_ficb] = 0;
  r[ocr::built_tcb] = 0;
  r[ocr::tname] = t[tda::handle_second];
  r[ocr::type] = t[tda::table_kind];
  r[ocr::keylen] = t[tda::key_length];
  r[ocr::reclen] = t[tda::record_length];
  if (index_typed(t) && r[ocr::state] != ocr::at_once) {
    r[ocr::lid] = t[tda::lid];
    open_through_index(t, r);
    return;
  }
  const std::int32_t given_dcb = r[ocr::dcb];
  find_or_build(t, r);
  if (t[tda::status] < 0) return;
  r[ocr::lid] = t[tda::lid];
  if (r[ocr::state] != ocr::at_once) return;
  r[ocr::dcb] = given_dcb;
  t[tda::status] = 0;
  kernel_open_step(t, r);
  if (t[tda::status] == 0) partner_step(t, r);
}

TAVIK_API void duopf1(std::int32_t* t, std::int32_t* r) {
  t[tda::status] = 0;
  if (r[ocr::held_tcb] != 0) {
    kernel_open_step(t, r);
    if (t[tda::status] != 0) return;
  }
  partner_step(t, r);
  if (t[tda::status] > 0 && r[ocr::state] == ocr::partner_pending && r[ocr::partner_linked] != 2) {
    find_or_build(t, r);
  }
}

TAVIK_API void duclt1(std::int32_t* t, std::int32_t* r) {
  do {
    close_step(t, r);
  } while (t[tda::status] > 0 && r[ocr::lid] == 0);
}
