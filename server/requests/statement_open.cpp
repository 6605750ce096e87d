// Statement open, output values, push and pop (see the header).
#include "server/requests/statement_open.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "exec/dt2/dump_layout.h"
#include "exec/records/call_status_layout.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"
#include "services/transactions/transactions.h"

namespace tavik::server::requests::statement_open {
namespace {

namespace stm = exec::stm;
namespace com = exec::com;
namespace ub = exec::usr_block;
namespace sd = exec::section_descriptor;
namespace ss = saved_state;
using services::stmtpool::w;

constexpr std::int32_t opened = 2;
constexpr std::int32_t loaded = 1;

std::int32_t frame(std::int32_t s) { return w(s, stm::active_com); }
std::int32_t section(std::int32_t s) { return w(frame(s), com::sd); }
std::uint8_t* storage_bytes(std::int32_t s) { return reinterpret_cast<std::uint8_t*>(&w(w(frame(s), com::stg), 0)); }

// The pairs {byte offset, length} of a parameter list of the section, up to its negative
// offset.
struct Pair {
  std::int32_t offset;
  std::int32_t length;
};
// Calls f for the pairs in list order; the copies rely on that order, since packed values carry no
// offsets. A start of 0 or less means no list. The bound on at + 1 keeps both words of a pair
// inside the section record even if no negative offset ends the list. The words 20, 4, 40, 2, -1
// give two calls.
template <typename F>
void for_each_pair(std::int32_t s, std::int32_t list_word, F&& f) {
  const std::int32_t d = section(s);
  const std::int32_t words = sql_pool_record_words(dbdyn2, d);
  std::int32_t at = w(d, list_word);
  if (at <= 0) return;
  for (; at + 1 < words && w(d, at) >= 0; at += 2) f(Pair{w(d, at), w(d, at + 1)});
}

void fail(std::int32_t* r, std::int32_t error) {
  r[0] = error;
  w(r[1], ub::rvec_rcode) = error;
}

// The storage words of the dynamic list: storage word indexes of pool areas the statement owns.
std::span<std::int32_t> dynamic_list(std::int32_t s) {
  const std::int32_t d = section(s);
  const std::int32_t start = w(d, sd::dynamic_start);
  const std::int32_t count = w(d, sd::dynamic_size);
  // An absent list, or one that would run past the section record, becomes an empty span, so the
  // loops of push and pop do nothing.
  if (start <= 0 || count <= 0 || start + count > sql_pool_record_words(dbdyn2, d)) return {};
  return {&w(d, start), static_cast<std::size_t>(count)};
}

std::int32_t storage_words(std::int32_t s) { return w(section(s), sd::storage_size); }

}  // namespace

bool session_statement(std::int32_t usr, std::int32_t s) {
  // The record length is checked first: the level is read from s only once s is known to be long
  // enough for a statement.
  if (usr <= 0 || sql_pool_record_words(dbdyn2, s) < stm::words) return false;
  const std::int32_t level = w(s, stm::lvl);
  for (std::int32_t l = w(usr, ub::lvl); l != 0; l = w(l, exec::lvl::next)) {
    if (l == level) return w(l, exec::lvl::usr) != 0;
  }
  return false;
}

std::int32_t open_values(std::int32_t usr, std::int32_t s, std::int32_t* area) {
  const std::int32_t f = w(s, stm::active_com);
  if (w(w(f, com::sd), sd::input_start) > 0) {
    // The values are the last of the used words, so they start at the position less IPARSZ_W: 5 -
    // 2 = 3 is just allowed, while 4 - 2 = 2 would reach into the area's header and is refused
    // before anything is copied.
    const std::int32_t p = area[value_area::position] - w(f, com::iparsz_w);
    if (p < value_area::first_value) {
      w(usr, ub::rvec_rcode) = code::values_missing;
      return code::values_missing;
    }
    const auto* from = reinterpret_cast<const std::uint8_t*>(area + p);
    std::uint8_t* to = storage_bytes(s);
    for_each_pair(s, sd::input_start, [&](const Pair& pair) {
      std::memcpy(to + pair.offset, from, static_cast<std::size_t>(pair.length));
      from += pair.length;
    });
    // Moving the position back takes the values off the area; without an input list this block is
    // skipped and the position stays.
    area[value_area::position] = p;
  }
  // The hold request comes before the status change, so a refusal returns before the statement is
  // marked open here.
  if (w(s, stm::with_hold) == 1) {
    std::int32_t hold[3] = {services::transactions::hold_kind::open, usr, s};
    dstpwithhold2(hold);
    if (hold[0] < 0) {
      w(usr, ub::rvec_rcode) = hold[0];
      return hold[0];
    }
  }
  w(s, stm::status) = opened;
  w(s, stm::cursor_order_number) = dstpinccon2_c(usr);
  return 0;
}

// Copies the packed values of the output list from the statement storage to `to`.
void copy_outputs(std::int32_t s, std::uint8_t* to) {
  // The reverse of the input copy: values scattered over the storage are laid side by side without
  // padding. Nothing here checks the room at `to`; the caller must provide it.
  const std::uint8_t* from = storage_bytes(s);
  for_each_pair(s, sd::output_start, [&](const Pair& p) {
    std::memcpy(to, from + p.offset, static_cast<std::size_t>(p.length));
    to += p.length;
  });
}

}  // namespace tavik::server::requests::statement_open

namespace sop = tavik::server::requests::statement_open;

TAVIK_API void dsopn3(std::int32_t* r) { r[0] = sop::open_values(r[1], r[2], &r[3]); }

TAVIK_API void dsrop3(std::int32_t* r, std::int32_t* area) {
  namespace ub = tavik::exec::usr_block;
  namespace va = sop::value_area;
  using tavik::services::stmtpool::w;
  const std::int32_t s = r[2];
  const std::int32_t size = w(w(s, tavik::exec::stm::active_com), tavik::exec::com::oparsz_w);
  // Both terms are words. Position 10 and size 12 need 22; a capacity of 20 is refused before any
  // byte is copied, so the area and its position stay as they were.
  const std::int32_t needed = area[va::position] + size;
  if (needed > area[va::capacity]) {
    sop::fail(r, sop::code::reply_too_small);
    w(r[1], ub::rvec_pc) = needed;
    w(r[1], ub::rvec_bitvec) = tavik::exec::dscsu2[tavik::exec::su::class_16];
    return;
  }
  sop::copy_outputs(s, reinterpret_cast<std::uint8_t*>(area + area[va::position]));
  // The position moves by OPARSZ_W whole words even where the packed bytes end inside the last
  // one, so the next row starts on a word: 6 bytes take two words.
  area[va::position] = needed;
  r[0] = 0;
}

TAVIK_API void dsropsimple3(std::int32_t* r, std::uint8_t* buffer) {
  sop::copy_outputs(r[2], buffer);
  r[0] = 0;
}

TAVIK_API void dspsh3(std::int32_t* r) {
  namespace stm = tavik::exec::stm;
  namespace ss = sop::saved_state;
  using tavik::services::stmtpool::w;
  const std::int32_t s = r[2];
  if (!sop::session_statement(r[1], s)) return dssec2(r);
  if (w(sop::section(s), tavik::exec::section_descriptor::temporary_size) != 0) {
    return sop::fail(r, sop::code::temporary_tables);
  }
  const std::int32_t ids = 2 * w(s, stm::lridsz);
  const std::int32_t words = sop::storage_words(s);
  // The 16 bytes are the four header words before row_ids. Two row ids and 16 storage words take 4
  // * (4 + 16) + 16 = 96 bytes.
  const std::int32_t saved = tavik::services::stmtpool::allocate_bytes(4 * (ids + words) + 16);
  if (saved == 0) return sop::fail(r, tavik::services::code::pool_exhausted);
  w(saved, ss::status) = w(s, stm::status);
  w(saved, ss::pc) = w(s, stm::pc);
  w(saved, ss::row_id_words) = ids;
  if (ids > 0) std::copy_n(&w(w(s, stm::lrid), 0), ids, &w(saved, ss::row_ids));
  std::int32_t* live = &w(w(w(s, stm::active_com), tavik::exec::com::stg), 0);
  std::copy_n(live, words, &w(saved, ss::row_ids + ids));
  // This must follow the copy: from here the saved storage alone refers to these areas. Were the
  // live words left set, pop would free the areas and then restore words naming freed records.
  for (const std::int32_t k : sop::dynamic_list(s)) live[k] = 0;
  // Saved states form a chain from the statement's push word, newest first, so pushes nest and
  // pops undo them in reverse.
  w(saved, ss::next) = w(s, stm::push);
  w(s, stm::push) = saved;
  r[0] = 0;
}

TAVIK_API void dspop3(std::int32_t* r) {
  namespace stm = tavik::exec::stm;
  namespace ss = sop::saved_state;
  using tavik::services::stmtpool::w;
  const std::int32_t s = r[2];
  if (!sop::session_statement(r[1], s)) return dssec2(r);
  std::int32_t saved = w(s, stm::push);
  if (saved == 0) {
    r[0] = sop::code::nothing_to_pop;
    return;
  }
  std::int32_t* live = &w(w(w(s, stm::active_com), tavik::exec::com::stg), 0);
  // Areas made since the push are freed before the storage is overwritten below, which would lose
  // their indexes; a word of 0 owns nothing.
  for (const std::int32_t k : sop::dynamic_list(s)) {
    if (live[k] >= 1) tavik::services::stmtpool::free_record(live[k]);
  }
  w(s, stm::status) = w(saved, ss::status);
  w(s, stm::pc) = w(saved, ss::pc);
  const std::int32_t ids = w(saved, ss::row_id_words);
  if (const std::int32_t list = w(s, stm::lrid); ids > 0 && list != 0) {
    // The list may have been made anew since the push: no more than it holds comes back.
    namespace rl = tavik::exec::row_id_list;
    const std::int32_t rows = w(s, stm::lridsz);
    std::copy_n(&w(saved, ss::row_ids), std::clamp(ids, 0, rl::filled(rows)), &w(list, 0));
    // Any restored entry may name a row: the next batch clears the whole list.
    if (tavik::sql_pool_record_words(dbdyn2, list) > rl::filled(rows)) w(list, rl::filled(rows)) = rows;
  }
  // The storage copy begins after all the row-id words of the push, so ids counts here and not the
  // number restored above. The length is read from the section again and must still equal the one
  // at the push.
  std::copy_n(&w(saved, ss::row_ids + ids), sop::storage_words(s), live);
  w(s, stm::push) = w(saved, ss::next);
  tavik::services::stmtpool::free_record(saved);
  r[0] = 0;
}

namespace {
// The depth-first walk of dsocs3 from the top statement, whose own open is done.
void sop_open_called(std::int32_t* r, std::int32_t top) {
  namespace stm = tavik::exec::stm;
  namespace sd = tavik::exec::section_descriptor;
  namespace csd = tavik::exec::csd;
  using tavik::services::stmtpool::w;
  // The walk uses no recursion: calling_stm and calling_csd of an entered statement hold the way
  // back, and resume tells where its caller's list goes on.
  std::int32_t s = top;
  std::int32_t resume = -1;  // the call-list entry to continue after, -1 the first
  for (;;) {
    const std::int32_t d = sop::section(s);
    const std::int32_t list = w(d, sd::call_status);
    bool entered = false;
    if (list >= 0) {
      const std::int32_t words = tavik::sql_pool_record_words(dbdyn2, d);
      std::int32_t e = resume < 0 ? list : resume + csd::words;
      for (; e + csd::words <= words && w(d, e + csd::type) != csd::end; e += csd::words) {
        const std::int32_t* slot = &w(w(w(s, stm::active_com), tavik::exec::com::stg), w(d, e + csd::csdstg));
        // Before its first call a routine's statement stands only as the slot's original: it
        // is opened now all the same, or its tables would have no handles and its changes
        // no transaction when the call comes.
        const std::int32_t callee =
            slot[csd::csdstg_stm] != 0 ? slot[csd::csdstg_stm] : slot[csd::csdstg_original_stm];
        // An empty slot has nothing to open. A recursive one is not followed: entering a statement
        // already on the path would overwrite its way back.
        if (callee <= 0 || slot[csd::csdstg_recursive] != 0) continue;
        // A callee in another state is not opened again, but its own call list is still walked.
        if (w(callee, stm::status) == sop::loaded) {
          std::int32_t open[3] = {0, r[1], callee};
          dsost3(open);
          if (open[0] < 0) {
            r[0] = open[0];
            return;
          }
        }
        w(callee, stm::calling_stm) = s;
        w(callee, stm::calling_csd) = e;
        s = callee;
        resume = -1;
        entered = true;
        break;
      }
    }
    if (entered) continue;
    // The list of s is used up. At the top the walk is done; otherwise it climbs to the caller and
    // goes on after the entry it came from.
    if (s == top || w(s, stm::calling_stm) == 0) break;
    resume = w(s, stm::calling_csd);
    s = w(s, stm::calling_stm);
  }
  r[0] = 0;
  r[2] = top;
}
}  // namespace

TAVIK_API void dsocs3(std::int32_t* r) {
  using tavik::services::stmtpool::w;
  const std::int32_t top = r[2];
  if (w(top, tavik::exec::stm::status) == sop::loaded) {
    std::int32_t open[3] = {0, r[1], top};
    dsost3(open);
    if (open[0] < 0) {
      r[0] = open[0];
      return;
    }
  }
  sop_open_called(r, top);
}

TAVIK_API void dsocsx3(std::int32_t* r, const std::int32_t* reuse) {
  const std::int32_t top = r[2];
  std::int32_t open[3] = {0, r[1], top};
  // The top goes through dsostx3 whatever its status; the statements it calls still open through
  // dsost3, and only from the loaded state.
  dsostx3(open, reuse);
  if (open[0] < 0) {
    r[0] = open[0];
    return;
  }
  sop_open_called(r, top);
}
