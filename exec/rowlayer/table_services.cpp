// The layer's boot and end, the lookups on open tables, the databank lock, exclusive
// opening for LOAD, LOAD work tables and the tables of transactions pending at start.
#include <array>
#include <climits>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/rowlayer/control_block_support.h"
#include "exec/rowlayer/control_blocks.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkonls/databank_copies.h"
#include "runtime/platform/enqdeq.h"

namespace tavik::exec::rowlayer {
namespace {

using cb::w;

// A result of 0 stands for a layer without a system record, so the callers test for it before they
// read any word of it.
std::int32_t system_record() { return dbdyn2 == nullptr ? 0 : sql_pool_system_record(dbdyn2); }

// The items of an index descriptor: {offset, length, kind} in order.
template <typename F>
void for_each_item(std::int32_t i, F&& f) {
  const std::int32_t descriptor = i + icb::xd;
  const std::int32_t words = w(descriptor, xd::length) - w(i, icb::qreclen);
  for (std::int32_t k = xd::first_item; k + xd::item_words <= words && w(descriptor, k) != xd::end;
       k += xd::item_words) {
    if (!f(w(descriptor, k + xd::item_offset), w(descriptor, k + xd::item_length),
           w(descriptor, k + xd::item_kind))) {
      return;
    }
  }
}

// The place of a column among the leading items of an index: the sum of the lengths
// before it and its length; found false when it is not among them (sum: all leading ones).
struct Place {
  bool found = false;
  std::int32_t sum = 0;
  std::int32_t length = 0;
};
// With leading items at column offsets 0 and 12 of lengths 4 and 8, column offset 12 gives found,
// sum 4 and length 8. Column offset 20 gives not found with sum 12. The first item that is not
// leading ends the walk, so a column behind it counts as not found.
Place place_in_index(std::int32_t i, std::int32_t column_offset) {
  Place p;
  for_each_item(i, [&](std::int32_t offset, std::int32_t length, std::int32_t kind) {
    if (!xd::is_leading(kind)) return false;
    if (offset == column_offset) {
      p.found = true;
      p.length = length;
      return false;
    }
    p.sum += length;
    return true;
  });
  return p;
}

// The TDA's table: the ICB's TCB for an index-typed TDA.
std::int32_t table_of(const std::int32_t* t) {
  // A TDA without a control record yields 0, which the callers report as an inconsistency.
  const std::int32_t h = t[tda::control_record];
  return h != 0 && w(h, icb::ixtype) >= icb::kind_index ? w(h, icb::tcb) : h;
}

// H and each of its partners in the order of the release walk, which looks at the links
// under H's FK_S as every walk does.
template <typename F>
void for_table_and_partners(std::int32_t h, F&& f) {
  // H itself is handled before FK_S is taken, while the partners are handled under it. A callback
  // that takes a bucket lock therefore takes it after FK_S, and code that holds a bucket lock must
  // not wait for FK_S. When the callback returns false, the walk ends and the lock goes with the
  // scope.
  if (!f(h)) return;
  Hold links(&w(h, tcb::fk_s));
  std::array<std::int32_t, ocr::words> walk{};
  for (cb::next_partner_to_release(walk.data(), true, h); walk[ocr::found_tcb] != 0;
       cb::next_partner_to_release(walk.data(), false, h)) {
    if (!f(walk[ocr::found_tcb])) return;
  }
}

}  // namespace
}  // namespace tavik::exec::rowlayer

using namespace tavik::exec;
using namespace tavik::exec::rowlayer;
using cb::w;

// --- Boot and end --------------------------------------------------------------------------

TAVIK_API void dubeg1(std::int32_t* status) {
  const std::int32_t system = system_record();
  if (system == 0) {
    *status = code::invalid_system;
    return;
  }
  *status = 0;
  // A second call finds the list in place and succeeds without touching it, so the tables already
  // chained there stay.
  if (w(system, sys::tcb_list) != 0) return;
  const std::int32_t list = cb::allocate(hash_list::tcb_words);
  if (list == 0) {
    *status = code::pool_exhausted;
    return;
  }
  w(list, hash_list::bucket_count) = hash_list::tcb_buckets;
  w(list, hash_list::head_stride) = hash_list::tcb_stride;
  w(list, hash_list::lock_stride) = hash_list::tcb_stride;
  // Lock words start at 1 here, as S and FK_S do in a new TCB; a bucket left at 0 would not be in
  // the state Hold expects.
  for (std::int32_t b = 0; b < hash_list::tcb_buckets; ++b) *cb::lock_of_bucket(list, b) = 1;
  // The list is hung into the system record last, when its strides and locks are set, since the
  // lookups work from those words.
  w(system, sys::tcb_list) = list;
}

// Brings a primary table into the layer: build the TCB and its ICB chain, open the table and its
// indexes, then enter it in its bucket. Status 0 means newly booted, 1 that a TCB of this name was
// already there; other values are errors, after which nothing of the new block is kept.
TAVIK_API void duboot1(std::int32_t* status, const std::int32_t* definition, const std::int32_t* dcb) {
  const std::int32_t list = tcb_list();
  if (list == 0) {
    *status = code::invalid_system;
    return;
  }
  if (definition[tdef::kind] != tcb::primary_key) {
    *status = code::du_inconsistent;
    return;
  }
  const std::int32_t tname = definition[tdef::tname];
  {
    Hold bucket(bucket_lock_of_tname(tname));
    if (find_tcb(tname) != 0) {
      *status = 1;
      return;
    }
  }
  const std::int32_t t = cb::allocate(tcb::words);
  if (t == 0) {
    *status = code::pool_exhausted;
    return;
  }
  w(t, tcb::tname) = tname;
  // The removal count holds one for all uses together, not one per use. It starts at 1 because
  // USECOUNT does; the undo in dupth1_c shows the pairing when the last use goes.
  w(t, tcb::removal_usecount) = 1;
  w(t, tcb::usecount) = 1;
  w(t, tcb::s) = 1;
  w(t, tcb::fk_s) = 1;
  std::int32_t r = cb::build_chains(t, *dcb, definition);
  if (r == 0) r = cb::open_table(3, t);
  if (r == 0) {
    w(t, tcb::outer_access_mode) = 3;
    w(t, tcb::open_status) = 3;
    w(t, tcb::fk_access_mode) = tcb::booted;
    // The first index that fails to open ends the loop and leaves its error in r. An index whose
    // TBL is already set is passed over.
    for (std::int32_t i = w(t, tcb::icb); i != 0 && r == 0; i = w(i, icb::next)) {
      if (w(i, icb::tbl) == 0) r = cb::open_index(3, i);
    }
  }
  // The undo runs against the order of building: indexes, table, chains, block. TBL tells what was
  // really opened, so the same code serves a failure at any step. The chains are freed after the
  // loop because it reads NEXT from the ICBs. The TCB is not in its bucket yet and needs no
  // unlinking.
  if (r != 0) {
    for (std::int32_t i = w(t, tcb::icb); i != 0; i = w(i, icb::next)) {
      if (w(i, icb::tbl) != 0) cb::close_index(tavik::kernel::table_close_remove, i);
    }
    if (w(t, tcb::tbl) != 0) cb::close_table(tavik::kernel::table_close_remove, t);
    cb::free_chains(t);
    cb::release(t);
    *status = r > 0 ? code::du_inconsistent : r;
    return;
  }
  // The TCB enters its bucket at the end, so a lookup by name meets it with its table and indexes
  // open.
  Hold bucket(bucket_lock_of_tname(tname));
  std::int32_t& head = cb::head_of_bucket(list, cb::bucket_of_tcb(t));
  w(t, tcb::next) = head;
  head = t;
  *status = 0;
}

// Closes every table in the list whatever its use counts say, so no user of a TCB may be left when
// this is called. Status 1 means there was no list to end.
TAVIK_API void duend1(std::int32_t* status) {
  const std::int32_t system = system_record();
  const std::int32_t list = tcb_list();
  if (list == 0) {
    *status = 1;
    return;
  }
  for (std::int32_t b = 0; b < w(list, hash_list::bucket_count); ++b) {
    Hold bucket(cb::lock_of_bucket(list, b));
    std::int32_t& head = cb::head_of_bucket(list, b);
    for (std::int32_t t = head; t != 0;) {
      // The link is read before the block is released, as it lies in that block.
      const std::int32_t next = w(t, tcb::next);
      constexpr std::int32_t lob_directory_type = 6;
      // The databank's DCB points back to the TCB of its LOB directory; the pointer is cleared
      // while DCB and TCB are both still at hand, or it would name a released block.
      if (w(t, tcb::type) == lob_directory_type && w(t, tcb::dcb) != 0)
        w(w(t, tcb::dcb), dcb::lobdir_tcb) = 0;
      for (std::int32_t i = w(t, tcb::icb); i != 0; i = w(i, icb::next)) {
        if (w(i, icb::tbl) != 0) cb::close_index(0, i);
      }
      if (w(t, tcb::tbl) != 0) cb::close_table(0, t);
      cb::free_chains(t);
      cb::release(t);
      t = next;
    }
    head = 0;
  }
  // The system record lets go of the list before its memory is given back. This comes after the
  // loop because the bucket locks lie in the list and each Hold must have ended.
  w(system, sys::tcb_list) = 0;
  cb::release(list);
  *status = 0;
}

// --- Further uses of an open table ---------------------------------------------------------

TAVIK_API void duostx1_c(std::int32_t* t, std::int32_t flag, std::int32_t tcb) {
  // The words this call fills are cleared first, so a TDA returned with an error carries no handle
  // or control record from an earlier use.
  for (const std::int32_t k : {tda::get_function, tda::control_record, tda::row_buffer_words,
                               tda::transaction_flag, tda::cache_block, tda::handle}) {
    t[k] = 0;
  }
  if (tcb_list() == 0) {
    t[tda::status] = code::invalid_system;
    return;
  }
  if (t[tda::access_mode] != 3 && t[tda::access_mode] != 4)
    cb::internal_error("DUOSTX1: Invalid function code");
  // The TDA must already describe the same table: record length, databank and key length are
  // compared, not filled in.
  if (t[tda::record_length] != w(tcb, tcb::reclen) || t[tda::lid] != w(tcb, tcb::lid) ||
      t[tda::key_length] != w(tcb, tcb::keylen)) {
    cb::internal_error("DUOSTX1: Invalid parameter");
  }
  // A differing name is accepted in one case: the TCB is unnamed and the TDA carries a positive
  // number. The TDA then takes over the unnamed mark, so both agree from here on.
  if (t[tda::handle_second] != w(tcb, tcb::tname)) {
    if (w(tcb, tcb::tname) != tcb::unnamed || t[tda::handle_second] <= 0) {
      cb::internal_error("DUOSTX1: Invalid table name");
    }
    t[tda::handle_second] = tcb::unnamed;
  }
  {
    Hold bucket(tcb_bucket_lock(tcb));
    cb::raise_use(tcb, tcb::usecount);
  }
  t[tda::handle] = w(tcb, tcb::tbl);
  const std::int32_t mode = w(tcb, tcb::trans_mode);
  // With a flag, the word becomes 0 for an unnamed table and -1 for any other. Without one,
  // transaction modes 2 and 3 give 2 and the rest give 0.
  t[tda::transaction_flag] =
      flag != 0 ? (w(tcb, tcb::tname) == tcb::unnamed ? 0 : -1) : (mode == 2 || mode == 3 ? 2 : 0);
  t[tda::row_buffer_words] = tda::row_buffer_size(w(tcb, tcb::reclen));
  t[tda::control_record] = tcb;
  t[tda::status] = 0;
}

TAVIK_API void duoth1(std::int32_t* status, std::int32_t* tcb, const std::int32_t* t) {
  const std::int32_t h = table_of(t);
  if (h == 0) {
    *status = code::du_inconsistent;
    return;
  }
  {
    Hold bucket(tcb_bucket_lock(h));
    // For a TDA on an index the use is counted on the table's TCB, which is also what the caller
    // gets back.
    cb::raise_use(h, tcb::usecount);
  }
  *tcb = h;
  *status = 0;
}

// Points the TDA at a TCB but, unlike duostx1_c, raises no use count and sets no kernel handle.
// The caller must hold a use of the table by other means.
TAVIK_API void dugtd1_c(std::int32_t* t, std::int32_t tcb) {
  if (tcb == 0) {
    t[tda::status] = code::du_inconsistent;
    return;
  }
  t[tda::control_record] = tcb;
  t[tda::handle_second] = w(tcb, tcb::tname);
  t[tda::status] = 0;
}

// --- Lookups ---------------------------------------------------------------------------------

TAVIK_API void dutcbuc1_c(std::int32_t* status, std::int32_t tname) {
  if (tcb_list() == 0) {
    *status = code::invalid_system;
    return;
  }
  // The status word doubles as the answer: USECOUNT 2 and a reference count of 1 give 3. A result
  // of 0 can mean either no TCB of that name or one without uses.
  Hold bucket(bucket_lock_of_tname(tname));
  const std::int32_t t = find_tcb(tname);
  *status = t == 0 ? 0 : cb::atomic_word(t, tcb::usecount) + cb::atomic_word(t, tcb::reference_usecount);
}

TAVIK_API std::int32_t dutrm1_c(std::int32_t tcb, std::int32_t* result) {
  *result = w(tcb, tcb::trans_mode);
  return *result;
}

TAVIK_API void duidi1_c(std::int32_t* tname, std::int32_t* offset, std::int32_t tcb,
                        std::int32_t column_offset) {
  *tname = 0;
  *offset = INT_MAX;
  // Searches for the index in which the column stands nearest the front, measured in the lengths
  // before it. The comparison is strict, so of equal places the first in the chain wins. If no
  // index leads with the column, the name stays 0 and the offset INT_MAX.
  for (std::int32_t i = w(tcb, tcb::icb); i != 0; i = w(i, icb::next)) {
    const Place p = place_in_index(i, column_offset);
    if (p.found && p.sum < *offset) {
      *tname = w(i, icb::tname);
      *offset = p.sum;
    }
  }
}

TAVIK_API void duido1_c(std::int32_t* offset, std::int32_t* length, std::int32_t index_tname,
                        std::int32_t tcb, std::int32_t column_offset) {
  std::int32_t i = w(tcb, tcb::icb);
  while (i != 0 && w(i, icb::tname) != index_tname) i = w(i, icb::next);
  *offset = 0;
  *length = 0;
  // An unknown index name leaves offset and length 0, the same length as for a column that is not
  // among the leading items.
  if (i == 0) return;
  // A column outside the leading items is placed behind them all: with leading lengths 4 and 8 and
  // column offset 30 the result is offset 42 and length 0.
  const Place p = place_in_index(i, column_offset);
  *offset = p.found ? p.sum : p.sum + column_offset;
  *length = p.found ? p.length : 0;
}

TAVIK_API void dugetindexbtr1_c(std::int32_t* block, std::int32_t tcb, std::int32_t* icb_cursor) {
  // The cursor is an ICB: 0 starts with the table's first index, any other value moves to the one
  // after it. At the end of the chain the cursor is left alone, so a repeated call reports the end
  // again. The ICB must still exist at the next call.
  const std::int32_t i = *icb_cursor == 0 ? w(tcb, tcb::icb) : w(*icb_cursor, icb::next);
  if (i == 0) {
    block[ktb::result] = code::du_inconsistent;
    return;
  }
  *icb_cursor = i;
  cb::fill_block(block, i);
  block[ktb::result] = 0;
}

// --- Locks -----------------------------------------------------------------------------------

TAVIK_API void dullt1_c(std::int32_t* status, std::int32_t* tname, std::int32_t lid) {
  const std::int32_t list = tcb_list();
  *tname = 0;
  if (list == 0) {
    *status = code::invalid_system;
    return;
  }
  // Just one bucket is locked at a time, so the answer holds for the moment each bucket was looked
  // at; a table may change its mode behind the scan. When no table matches, the status is 1 and
  // the name 0.
  for (std::int32_t b = 0; b < w(list, hash_list::bucket_count); ++b) {
    Hold bucket(cb::lock_of_bucket(list, b));
    for (std::int32_t t = cb::head_of_bucket(list, b); t != 0; t = w(t, tcb::next)) {
      if (w(t, tcb::lid) == lid && w(t, tcb::outer_access_mode) == 1) {
        *tname = w(t, tcb::tname);
        *status = 0;
        return;
      }
    }
  }
  *status = 1;
}

// On entry status[0] chooses the action: 0 unlocks, anything else locks. The databank's word is -1
// while the databank is locked, 0 when free and positive while tables in it are held exclusively.
// Unlocking stores 0 whatever was there, so the caller must be the one that locked.
TAVIK_API void dulat1_c(std::int32_t* status, std::int32_t dcb) {
  std::int32_t* word = &w(dcb, dcb::exclusive_tables);
  if (status[0] == 0) {
    mdrsts_c(word, 0);
    status[0] = status[1] = 0;
    return;
  }
  for (;;) {
    const std::int32_t old = cb::atomic_word(dcb, dcb::exclusive_tables);
    if (old < 0) {
      status[0] = code::databank_locked;
      status[1] = 0;
      return;
    }
    // The table's name goes to status[1] as a hint for the message. The lookup's own status is
    // dropped, so the name may be 0 if the table was given up in the meantime.
    if (old > 0) {
      std::int32_t found = 0;
      dullt1_c(&found, &status[1], w(dcb, dcb::lid));
      status[0] = code::table_locked_by_user;
      return;
    }
    // The lock is taken only if the word is still 0. If it changed since it was read, the loop
    // reads it again and decides afresh.
    if (mdrcas_c(word, 0, -1) == 0) break;
  }
  status[0] = status[1] = 0;
}

TAVIK_API void duexclclose1_c(std::int32_t* status, std::int32_t usr, std::int32_t tcb) {
  for_table_and_partners(tcb, [&](std::int32_t t) {
    Hold bucket(tcb_bucket_lock(t));
    // Only marks of this user are removed, which lets duexclopen1_c use the call to undo a walk
    // that stopped halfway and leaves other holders' marks in place.
    if (w(t, tcb::locking_usr) == usr) w(t, tcb::locking_usr) = 0;
    return true;
  });
  w(usr, usr_block::locked_tcb) = 0;
  *status = 0;
}

TAVIK_API void duexclopen1_c(std::int32_t* status, std::int32_t usr, std::int32_t tcb) {
  if (tcb_list() == 0) {
    *status = code::invalid_system;
    return;
  }
  // A user can hold one table exclusively at a time, since there is a single word to remember it;
  // a second request is refused, even for the same table.
  if (w(usr, usr_block::locked_tcb) != 0) {
    *status = code::table_locked_by_cursor;
    return;
  }
  w(usr, usr_block::locked_tcb) = tcb;
  bool refused = false;
  for_table_and_partners(tcb, [&](std::int32_t t) {
    // The table may have one use, the caller's own, but a partner none. A table with USECOUNT 1
    // and a partner with 0 are both taken; a partner with 1 refuses the whole request.
    const std::int32_t limit = t == tcb ? 1 : 0;
    Hold bucket(tcb_bucket_lock(t));
    const std::int32_t holder = w(t, tcb::locking_usr);
    // Test and mark happen under the same bucket lock. A block already marked by this user passes
    // too, so one that the walk meets twice does not refuse the request.
    if (cb::atomic_word(t, tcb::usecount) <= limit && holder == 0) {
      w(t, tcb::locking_usr) = usr;
    } else if (holder != usr) {
      refused = true;
    }
    return !refused;
  });
  if (!refused) {
    *status = 0;
    return;
  }
  std::int32_t ignored = 0;
  // Takes back the marks set before the refusal and clears the user's word, so a later attempt is
  // not turned away by it.
  duexclclose1_c(&ignored, usr, tcb);
  *status = code::table_locked_by_cursor;
}

// --- Transactions pending at start --------------------------------------------------------------

TAVIK_API void dupth1_c(std::int32_t* status, std::int32_t* result, std::int32_t tname, std::int32_t owner,
                        std::int32_t mode) {
  const std::int32_t list = tcb_list();
  if (list == 0) {
    *status = code::invalid_system;
    return;
  }
  // The bucket stays locked to the end of the call, so finding or building the TCB, taking the use
  // and attaching the handle are one step for other callers.
  Hold bucket(bucket_lock_of_tname(tname));
  std::int32_t t = find_tcb(tname);
  // 5 is the outer mode a block built here carries; for a block that was found it is replaced by
  // the mode read there.
  std::int32_t outer = 5;
  const bool built = t == 0;
  if (built) {
    t = cb::allocate(tcb::words);
    if (t == 0) {
      *status = code::pool_exhausted;
      return;
    }
    w(t, tcb::tname) = tname;
    w(t, tcb::usecount) = 1;
    w(t, tcb::removal_usecount) = 1;
    w(t, tcb::outer_access_mode) = 5;
    // The block is a stand for the name: it has this status and no open table or index behind it.
    w(t, tcb::open_status) = tcb::status_built;
    w(t, tcb::ixtype) = tcb::primary_key;
    w(t, tcb::s) = 1;
    w(t, tcb::fk_s) = 1;
    std::int32_t& head = cb::head_of_bucket(list, cb::bucket_of_tcb(t));
    w(t, tcb::next) = head;
    head = t;
  } else {
    outer = w(t, tcb::outer_access_mode);
    // The request passes if the two modes add up to more than 5: mode 3 against outer 3 gives 6
    // and passes, mode 2 against 3 gives 5 and is refused. Mode 1 thus needs outer 5, and in
    // addition no uses or references at all.
    if (mode + outer <= 5 || (mode == 1 && (cb::atomic_word(t, tcb::usecount) >= 1 ||
                                            cb::atomic_word(t, tcb::reference_usecount) >= 1))) {
      *status = code::table_locked_by_cursor;
      return;
    }
    if (mode == 1) w(t, tcb::outer_access_mode) = 1;
    cb::raise_use(t, tcb::usecount);
  }
  *status = 0;
  *result = t;
  // Tested on the mode from before this call, so a change to 1 just above does not matter. For
  // other modes the caller gets the TCB with status 0; from here on the result is a handle and the
  // status 1.
  if (outer != 5) return;
  if (const std::int32_t h = w(t, tcb::rath); h != 0) {
    // A table has one handle, shared by its callers. The owner stays that of the first call.
    ++w(h, rath::users);
    *result = h;
    *status = 1;
    return;
  }
  const std::int32_t h = cb::allocate(rath::words);
  if (h == 0) {
    // The use this call took is given back: the caller gets no handle to end it with. A
    // block built here has no other holder, so nobody would ever remove it: it goes again,
    // still first in its chain since the bucket has been held throughout.
    if (built) {
      std::int32_t& head = cb::head_of_bucket(list, cb::bucket_of_tcb(t));
      head = w(t, tcb::next);
      cb::release(t);
    } else {
      w(t, tcb::outer_access_mode) = outer;  // an exclusive mode set above goes with the use
      // If this was the last use, the one removal count that stood for the uses goes too.
      if (mdrali_c(&w(t, tcb::usecount), -1) == 1) --w(t, tcb::removal_usecount);
    }
    *status = code::pool_exhausted;
    return;
  }
  w(h, rath::owner) = owner;
  w(h, rath::kind) = rath::table_handle_kind;
  w(h, rath::tname) = tname;
  w(h, rath::tcb) = t;
  w(h, rath::users) = 1;
  // The TCB points to the handle once it is filled; dueth1 clears this word again with the last
  // user.
  w(t, tcb::rath) = h;
  *result = h;
  *status = 1;
}

// Ends one caller's share of a handle from dupth1_c and returns its TCB. The table's USECOUNT is
// not lowered here.
TAVIK_API void dueth1(std::int32_t* status, std::int32_t* handle, std::int32_t* next, std::int32_t* tcb) {
  const std::int32_t h = *handle;
  // The kind word is checked because dupth1_c also returns plain TCBs, with status 0, and those
  // must not be ended here.
  if (h == 0 || w(h, rath::kind) != rath::table_handle_kind) {
    *status = code::du_inconsistent;
    return;
  }
  *tcb = w(h, rath::tcb);
  *next = 0;
  {
    // The same bucket lock under which dupth1_c counts users, so a handle cannot gain a user while
    // the last one releases it.
    Hold bucket(bucket_lock_of_tname(w(h, rath::tname)));
    if (--w(h, rath::users) <= 0) {
      // The TCB forgets the handle and its NEXT is read out before the record is released.
      w(*tcb, tcb::rath) = 0;
      *next = w(h, rath::next);
      cb::release(h);
    }
  }
  *handle = 0;
  *status = 0;
}

// --- LOAD work tables ----------------------------------------------------------------------------
// The LOADCB record: word 0 the loaded table's TDA (not used here), word 1 the kernel table
// block of the table's work table, from word 2 one block per index, ending with 0; each
// block is an SQL-pool record of ktb::words words that the start allocates and the end frees.

namespace {

// Reads the catalog status of a table and creates its work table from it into a new
// block: the block's index, or 0 with the error in *error.
std::int32_t create_work_table(const std::int32_t* source, std::int32_t tname, std::int32_t* error) {
  std::array<std::int32_t, tavik::kernel::status_block::words> s{};
  s[tavik::kernel::status_block::databank_id] = source[ktb::lid];
  s[tavik::kernel::status_block::type] = source[ktb::type];
  s[tavik::kernel::status_block::table_id] = source[ktb::tname];
  dkgts1(s.data());
  // Only a negative result is an error here, whereas the create below fails on any value other
  // than 0.
  if (s[tavik::kernel::status_block::result] < 0) {
    *error = rebase(s[tavik::kernel::status_block::result]);
    return 0;
  }
  const std::int32_t b = cb::allocate(ktb::words);
  if (b == 0) {
    *error = code::pool_exhausted;
    return 0;
  }
  std::int32_t* block = record(b);
  block[ktb::lid] = source[ktb::lid];
  // The work table's type is derived from the source's: type 3 becomes 34.
  block[ktb::type] = source[ktb::type] * 10 + 4;
  block[ktb::tname] = tname;
  block[ktb::keylen] = source[ktb::keylen];
  block[ktb::reclen] = source[ktb::reclen];
  block[ktb::create_option] = s[tavik::kernel::status_block::compression];
  dkcrt1(block);
  if (block[ktb::result] != 0) {
    *error = rebase(block[ktb::result]);
    // A block whose table was not created is released at once, so a result of 0 leaves the caller
    // nothing to drop.
    cb::release(b);
    return 0;
  }
  return b;
}

// Copies the records of the table of `source` into the work table of block b: 0 or the error.
std::int32_t copy_into(std::int32_t* source, std::int32_t b) {
  // The kernel reports in the source's block, not in the work table's, so the result is read
  // there.
  dkcpl1(source, record(b));
  return source[ktb::result] == 0 ? 0 : rebase(source[ktb::result]);
}

}  // namespace

TAVIK_API void duloadstart1_c(std::int32_t* t, std::int32_t* loadcb_word, std::int32_t first_work_table) {
  std::int32_t* lc = record(*loadcb_word);
  const std::int32_t h = table_of(t);
  if (lc == nullptr || h == 0) {
    t[tda::status] = code::du_inconsistent;
    return;
  }
  std::int32_t error = 0;
  std::array<std::int32_t, ktb::words> source{};
  // From its status word on, the TDA is laid out like a kernel table block, so the words are
  // copied by the same numbers. The copy keeps the TDA's own words away from the creation.
  for (std::int32_t k = ktb::lid; k <= ktb::reclen; ++k) source[k] = t[tda::status + k];
  std::int32_t& table_block = lc[loadcb::table_block];
  table_block = create_work_table(source.data(), first_work_table, &error);
  if (table_block == 0) {
    t[tda::status] = error;
    return;
  }
  if (const std::int32_t e = copy_into(t + tda::status, table_block); e != 0) {
    t[tda::status] = e;
    return;
  }
  // Index k (1, 2, ...) gets work table number first + 1 + k.
  std::int32_t slot = loadcb::first_index_block;
  for (std::int32_t i = w(h, tcb::icb); i != 0; i = w(i, icb::next), ++slot) {
    std::array<std::int32_t, ktb::words> index{};
    cb::fill_block(index.data(), i);
    const std::int32_t k = slot - loadcb::first_index_block + 1;
    // With first work table 100 the table gets 100, its indexes 102, 103 and so on; 101 is not
    // given out here.
    const std::int32_t b = create_work_table(index.data(), first_work_table + 1 + k, &error);
    // The block is entered and a 0 put behind it before the records are copied. If the copy fails,
    // duloadend1_c finds this work table and its walk ends after it. The record needs one word
    // more than there are blocks.
    lc[slot] = b;
    lc[slot + 1] = 0;
    if (b == 0) {
      t[tda::status] = error;
      return;
    }
    // The work table's block keeps the name of the index it belongs to. It is set after the
    // creation, which therefore does not see it in this word.
    record(b)[ktb::index_page_size] = w(i, icb::tname);
    if (const std::int32_t e = copy_into(index.data(), b); e != 0) {
      t[tda::status] = e;
      return;
    }
  }
  // Needed for a table without indexes, where the loop has set no end mark.
  lc[slot] = 0;
  t[tda::status] = 0;
}

TAVIK_API void duloadend1_c(std::int32_t* t, std::int32_t, std::int32_t* loadcb_word) {
  std::int32_t* lc = record(*loadcb_word);
  if (lc == nullptr) return;
  t[tda::status] = 0;
  // Drops one work table and clears its word in the record, so a repeated end finds nothing left.
  const auto drop = [&](std::int32_t& b) {
    if (b == 0) return;
    std::array<std::int32_t, tavik::kernel::drop_block::words> d{};
    d[tavik::kernel::drop_block::databank_id] = record(b)[ktb::lid];
    d[tavik::kernel::drop_block::entry] = record(b)[ktb::tbl];
    d[tavik::kernel::drop_block::check] = record(b)[ktb::tname];
    dkdrp1(d.data());
    // The kernel returns its result in the mode word. An error does not stop the remaining drops,
    // and the block is released all the same; of several errors the last one stays in the status.
    if (d[tavik::kernel::drop_block::mode] != 0) t[tda::status] = rebase(d[tavik::kernel::drop_block::mode]);
    cb::release(b);
    b = 0;
  };
  // The walk relies on the 0 behind the last index block; each word is cleared after it was
  // tested, so clearing does not end the loop early.
  for (std::int32_t slot = loadcb::first_index_block; lc[slot] != 0; ++slot) drop(lc[slot]);
  drop(lc[loadcb::table_block]);
}
