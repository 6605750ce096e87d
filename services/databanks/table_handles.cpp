// Transaction-bound table handles: while an XA branch runs, every table one of its
// statements touches keeps a handle in the TRB records of the transaction context, so that
// the table outlives the statements until the transaction ends.
#include <array>
#include <cstdint>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "services/databanks/databank_support.h"
#include "services/databanks/databanks.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::services::databanks {

namespace {

namespace trb = exec::trb;
namespace tda = exec::tda;
namespace usr_block = exec::usr_block;
using stmtpool::w;

inline constexpr std::int32_t severity_error = 3;

// A session of 0 or less means there is none to inform; the error then reaches the caller only
// through the return value.
void set_rcode(std::int32_t usr, std::int32_t error) {
  if (usr > 0) w(usr, usr_block::rvec_rcode) = error;
}

// Takes the error `error` as the session's and keeps the first such record in `keeper`.
void keep(std::int32_t usr, std::array<std::int32_t, 12>& keeper, std::int32_t& first, std::int32_t error) {
  if (first == 0) first = error;
  if (usr > 0) dserr2_c(0, usr, keeper.data());
}

// Only a negative status is an error, recorded in the session and posted as an event. Zero or a
// positive status goes back unchanged, which is why mark_tables tests for less than 0.
std::int32_t open_handle(std::int32_t usr, std::int32_t* handle, const std::int32_t* t) {
  std::int32_t status = 0;
  duoth1(&status, handle, t);
  if (status < 0) {
    set_rcode(usr, status);
    stmtpool::post_event("DSOTH2", status, severity_error);
  }
  return status;
}

// Works in two stages. A handle whose record is of table_handle_kind is first ended by dueth1, and
// the databank use that goes with it is released. Whatever *handle then still holds is taken as a
// TCB and closed through close_table. An error in the first stage returns before the table is
// closed.
std::int32_t close_handle(std::int32_t usr, std::int32_t* handle) {
  if (*handle != 0 && w(*handle, exec::rath::kind) == exec::rath::table_handle_kind) {
    std::int32_t status = 0;
    std::int32_t dcb = 0;
    std::int32_t tcb = 0;
    dueth1(&status, handle, &dcb, &tcb);
    if (status >= 0 && dcb != 0) {
      std::array<std::int32_t, close_block::words> close{0, w(dcb, exec::dcb::lid), close_block::release_one};
      dscdb2(close.data());
      status = close[close_block::mode];
    }
    if (status < 0) {
      set_rcode(usr, status);
      return status;
    }
  }
  // Tested again because dueth1 is given the handle's address; zero here, or from the start, means
  // no table is left to close.
  if (*handle == 0) return 0;
  const std::int32_t tcb = *handle;
  // The close loop works on a TDA, so one is built from the TCB. Its size depends on the table's
  // record length, which must be read before the TCB is closed.
  std::vector<std::int32_t> t(static_cast<std::size_t>(tda::header_words + tda::row_buffer_size(w(tcb, exec::tcb::reclen))));
  dugtd1_c(t.data(), tcb);
  *handle = 0;
  if (t[tda::status] != 0) return t[tda::status];
  std::array<std::int32_t, exec::ocr::words> control{};
  return close_table(usr, t.data(), control.data());
}

// The slot of `key` in the TRB chain of `tp`: the record and slot, present when the key is
// there, else the first free slot (record 0 when every record is full); `last` the chain's end.
struct Slot {
  std::int32_t record = 0;
  std::int32_t slot = 0;
  bool present = false;
  std::int32_t last = 0;
};
// Keys fill each record from slot 0 without gaps, so the first zero key ends the search of that
// record. The search still goes on through the later records, since the key may be there, while
// the first free slot found is remembered. If every record is full, record stays 0 and last is
// where a new one must be linked.
Slot find_slot(std::int32_t tp, std::int32_t key) {
  Slot out;
  for (std::int32_t r = w(tp, exec::tp::trb); r != 0; out.last = r, r = w(r, trb::next)) {
    for (std::int32_t k = 0; k < trb::slots; ++k) {
      const std::int32_t held = w(r, trb::key(k));
      if (held == key) return {r, k, true, 0};
      if (held == 0) {
        if (out.record == 0) {
          out.record = r;
          out.slot = k;
        }
        break;
      }
    }
  }
  return out;
}

// Walks the COM chain of the statement and the permanent list of each section, up to its negative
// end entry. A table already in the chain is skipped, so one used by two sections gets a single
// handle. Without a transaction context there is nothing to do and the answer is 0. An error ends
// the walk, but handles made before it stay in the chain for free_handles.
std::int32_t mark_tables(std::int32_t stm, std::int32_t usr) {
  const std::int32_t tp = w(usr, usr_block::tp);
  if (tp == 0) return 0;
  namespace sdl = exec::section_descriptor;
  for (std::int32_t c = stm + exec::stm::com; c != 0; c = w(c, exec::com::next_com)) {
    const std::int32_t sd = w(c, exec::com::sd);
    if (sd == 0 || w(sd, sdl::permanent_size) <= 0) continue;
    const std::int32_t list = sd + w(sd, sdl::permanent_start);
    const std::int32_t stg = w(c, exec::com::stg);
    for (std::int32_t i = 0; w(list, i) >= 0; ++i) {
      std::int32_t* t = &w(stg, w(list, i));
      const std::int32_t key = t[tda::handle_second];
      Slot s = find_slot(tp, key);
      if (s.present) continue;
      if (s.record == 0) {
        // The record size is in words of four bytes, the allocation in bytes. The new record is
        // linked at the chain's end, or as its head when there was none.
        s.record = stmtpool::allocate_bytes(4 * trb::words);
        if (s.record == 0) {
          set_rcode(usr, stmtpool::code::pool_exhausted);
          return stmtpool::code::pool_exhausted;
        }
        (s.last == 0 ? w(tp, exec::tp::trb) : w(s.last, trb::next)) = s.record;
        s.slot = 0;
      }
      if (const std::int32_t e = open_handle(usr, &w(s.record, trb::handle(s.slot)), t); e < 0) return e;
      // The key is written only after the handle has opened. After a failure the slot still counts
      // as free, and free_handles does not try to close it.
      w(s.record, trb::key(s.slot)) = key;
    }
  }
  return 0;
}

std::int32_t free_handles(std::int32_t usr) {
  const std::int32_t tp = usr > 0 ? w(usr, usr_block::tp) : 0;
  if (tp == 0) return 0;
  std::int32_t r = w(tp, exec::tp::trb);
  // The chain is taken off the context before its handles are closed, so the context no longer
  // points to records that are being freed.
  w(tp, exec::tp::trb) = 0;
  std::int32_t answer = 0;
  while (r != 0) {
    for (std::int32_t k = 0; k < trb::slots && w(r, trb::key(k)) != 0; ++k) {
      // A failing handle does not stop the others from being closed; with several failures the
      // last one is answered.
      if (const std::int32_t e = close_handle(usr, &w(r, trb::handle(k))); e < 0) answer = e;
    }
    // The link has to be read before the record is freed.
    const std::int32_t next = w(r, trb::next);
    stmtpool::free_record(r);
    r = next;
  }
  return answer;
}

}  // namespace

// Repeats the row layer's close steps until the status is no longer positive, giving back one
// databank use after each step that leaves a databank in the control record. The first error is
// returned.
std::int32_t close_table(std::int32_t usr, std::int32_t* t, std::int32_t* control, bool keep_state) {
  std::array<std::int32_t, 12> keeper{};
  std::int32_t first = 0;
  // open_tda passes keep_state after a failed open, so that duclt1 goes on from the state that
  // open reached instead of starting a fresh close.
  if (!keep_state) control[exec::ocr::state] = exec::ocr::close;
  // The body runs before the status is tested, so a TDA that comes in with status 0, as from
  // close_list, still gets its close step.
  do {
    duclt1(t, control);
    if (t[tda::status] < 0) {
      set_rcode(usr, t[tda::status]);
      keep(usr, keeper, first, t[tda::status]);
    }
    // This is done even when the step above failed: a negative status ends the loop, but only
    // after the databank use has been released.
    if (control[exec::ocr::lid] != 0) {
      std::array<std::int32_t, close_block::words> close{0, control[exec::ocr::lid], close_block::release_one};
      dscdb2(close.data());
      if (const std::int32_t e = close[close_block::mode]; e < 0) {
        if (usr > 0) {
          w(usr, usr_block::rvec_rcode) = e;
          w(usr, usr_block::rvec_lid) = t[tda::lid];
          w(usr, usr_block::rvec_seqno) = -1;
          w(usr, usr_block::rvec_bitvec) = exec::dscsu2[exec::su::class_4];
        }
        keep(usr, keeper, first, e);
      }
    }
  } while (t[tda::status] > 0);
  if (first != 0 && usr > 0) dserr2_c(1, usr, keeper.data());
  return first;
}

}  // namespace tavik::services::databanks

namespace db = tavik::services::databanks;

TAVIK_API void dstpmarktrb2_c(std::int32_t* result, std::int32_t stm, std::int32_t usr) {
  *result = db::mark_tables(stm, usr);
}
TAVIK_API void dstpmarktrb2(std::int32_t* result, const std::int32_t* stm, const std::int32_t* usr) {
  dstpmarktrb2_c(result, *stm, *usr);
}

TAVIK_API void dstpfreetrb2(std::int32_t* handler) { handler[0] = db::free_handles(handler[1]); }

TAVIK_API void dsoth2(std::int32_t* handler, std::int32_t* handle, const std::int32_t* tda) {
  handler[0] = db::open_handle(handler[1], handle, tda);
}

TAVIK_API void dscth2(std::int32_t* handler, std::int32_t* handle) {
  handler[0] = db::close_handle(handler[1], handle);
}

// *handle is written only when dupth1_c did not fail. Status 0 completes the request; a positive
// status means the new handle must still be bound to databank lid, and the answer of that binding
// becomes the caller's. The handle is already stored by then, even if the binding fails.
TAVIK_API void dspth2_c(std::int32_t* handler, std::int32_t* handle, std::int32_t tname, std::int32_t lid,
                        std::int32_t mode) {
  std::int32_t status = 0;
  std::int32_t result = 0;
  dupth1_c(&status, &result, tname, lid, mode);
  if (status < 0) {
    db::set_rcode(handler[1], status);
    handler[0] = status;
    return;
  }
  *handle = result;
  if (status == 0) {
    handler[0] = 0;
    return;
  }
  handler[0] = db::bind_placeholder(lid, result);
}
TAVIK_API void dspth2(std::int32_t* handler, std::int32_t* handle, const std::int32_t* tname, const std::int32_t* lid,
                      const std::int32_t* mode) {
  dspth2_c(handler, handle, *tname, *lid, *mode);
}
