/*
 * Answers requests for server statistics and the ping. A statistics request lists item numbers;
 * dkgbs1 answers them in place, then values the engine counts itself replace or add to the
 * kernel's, and a time stamp goes behind the last answer. The table engine_items decides which
 * items are the engine's and whether a value comes from the system record, the pool or a small
 * calculation. Both request handlers return their result in a word of the request that held an
 * input.
 */
#include "server/requests/statistics.h"

#include <algorithm>
#include <array>
#include <limits>

#include "exec/records/request_layout.h"
#include "kernel/dkenvs/kernel_start.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/term/statement_clock.h"
#include "services/sessions/sessions.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::server::requests::statistics {
namespace {

namespace sys = exec::sys;
namespace ub = exec::usr_block;
using services::stmtpool::system_record;
using services::stmtpool::w;

std::int32_t gst_sys(std::int32_t k) { return w(system_record(), k); }

// Pool figures are 64-bit but an answer has 32 bits: they are held between 0 and the largest
// 32-bit value instead of wrapping, so 3,000,000,000 is given as 2,147,483,647.
std::int32_t gst_pool(std::int32_t code) {
  const std::int64_t v = dgsta2_c(dbdyn2, code);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max()));
}

// How the engine answers an item that it counts itself.
enum class Source : std::uint8_t { word, pool, login_open, sql_compiled, psm_compiled };

struct EngineItem {
  std::int32_t item;
  Source source;
  std::int32_t at = 0;  // the system word, or the pool's statistics code
  bool adds = false;    // added to the kernel's own value
};

// Items not in this table keep the kernel's answer. Item 29 alone has adds set, so its answer is
// the sum of both counts.
constexpr std::array engine_items{
    EngineItem{1, Source::word, sys::usecount},
    EngineItem{29, Source::word, sys::st_cancel_count, true},
    EngineItem{30, Source::pool, 30},
    EngineItem{31, Source::pool, 31},
    EngineItem{47, Source::pool, 47},
    EngineItem{48, Source::pool, 48},
    EngineItem{49, Source::pool, 49},
    EngineItem{32, Source::word, sys::st_sql_compilations},
    EngineItem{33, Source::word, sys::st_psm_compilations},
    EngineItem{34, Source::word, sys::st_compiled_sql},
    EngineItem{35, Source::word, sys::st_compiled_psm},
    EngineItem{36, Source::word, sys::st_shared_sql},
    EngineItem{37, Source::word, sys::st_shared_psm},
    EngineItem{38, Source::word, sys::st_statements},
    EngineItem{39, Source::word, sys::st_logins},
    EngineItem{40, Source::word, sys::st_cleanups},
    EngineItem{41, Source::login_open},
    EngineItem{42, Source::word, sys::st_rejected_logins},
    EngineItem{43, Source::word, sys::st_requests},
    EngineItem{44, Source::word, sys::st_split_transfers},
    EngineItem{45, Source::word, sys::st_communications},
    EngineItem{46, Source::word, sys::st_wake_user_count},
    EngineItem{50, Source::word, sys::st_request_threads_active},
    EngineItem{52, Source::word, sys::requeue_count},
    EngineItem{53, Source::sql_compiled},
    EngineItem{54, Source::psm_compiled},
};

const EngineItem* gst_engine_item(std::int32_t item) {
  const auto* found = std::find_if(engine_items.begin(), engine_items.end(),
                                   [item](const EngineItem& e) { return e.item == item; });
  return found == engine_items.end() ? nullptr : found;
}

std::int32_t gst_value(const EngineItem& e) {
  switch (e.source) {
    case Source::word:
      return gst_sys(e.at);
    case Source::pool:
      return gst_pool(e.at);
    case Source::login_open:
      // A login_mode of 0 is answered as 1, and 1 as 0.
      return 1 - gst_sys(sys::login_mode);
    case Source::sql_compiled:
      return gst_sys(sys::st_sql_compilations) - gst_sys(sys::st_sql_reuse);
    case Source::psm_compiled:
      return gst_sys(sys::st_psm_compilations) - gst_sys(sys::st_psm_reuse);
  }
  return 0;
}

// The result is the session's error, or the system's for the system's own requests.
std::int32_t gst_fail(std::int32_t session, std::int32_t error) {
  if (session > 0) {
    w(session, ub::rvec_rcode) = error;
  } else {
    w(system_record(), sys::rvec) = error;
  }
  return error;
}

std::int32_t gst_run(std::int32_t* rec) {
  namespace sr = statistics_record;
  namespace pl = payload;
  const std::int32_t session = rec[sr::session];
  std::int32_t* p = &rec[sr::payload];
  if (rec[sr::mode] != 0) return gst_fail(session, code::bad_parameter);
  // The upper bound also protects the items array below, which has room for pl::longest words.
  if (p[pl::used] < pl::shortest || p[pl::used] > pl::longest) return code::output_overflow;
  const std::int32_t count = p[pl::used] - pl::first_item;
  // The kernel answers in place with up to two words an item; a buffer that cannot take
  // that is refused before anything is written beyond it.
  if (p[pl::capacity] < pl::first_item + 2 * count) {
    // The size needed goes back in the capacity word: three items need pl::first_item + 6.
    p[pl::capacity] = pl::first_item + 2 * count;
    return gst_fail(session, code::output_overflow);
  }
  std::array<std::int32_t, pl::longest> items{};
  // The item numbers are kept aside because the kernel's answers overwrite them, and the loop
  // below must know which answer belongs to which item.
  std::copy_n(p + pl::first_item, count, items.begin());
  dkgbs1(p);
  if (p[pl::used] < 0) return gst_fail(session, p[pl::used] + code::kernel_error_base);

  std::int32_t at = pl::first_item;
  for (std::int32_t i = 0; i < count; ++i) {
    // An answer is a count n followed by n values. An engine value is stored only where the kernel
    // left a word for it; a count of 0 takes one word and is stepped over.
    const std::int32_t n = p[at];
    if (const EngineItem* e = gst_engine_item(items[static_cast<std::size_t>(i)]); e != nullptr && n > 0) {
      p[at + 1] = e->adds ? p[at + 1] + gst_value(*e) : gst_value(*e);
    }
    at += n > 0 ? n + 1 : 1;
  }

  if (p[pl::used] + pl::stamp_words > p[pl::capacity]) {
    const std::int32_t used = p[pl::used];
    p[pl::used] = p[pl::capacity];
    p[pl::capacity] = used;
    return gst_fail(session, code::output_overflow);
  }
  // A request of the system itself has no session, so its clock settings come from the block at
  // usr_start of the system record.
  const std::int32_t clock_session = session > 0 ? session : system_record() + sys::usr_start;
  auto* stamp = reinterpret_cast<char*>(&p[p[pl::used]]);
  const std::int32_t step = w(clock_session, ub::simulation_mode);
  dgpds1_c(stamp, step, reinterpret_cast<char*>(&w(clock_session, ub::simulation_time)));
  p[pl::before_stamp] = p[pl::used];
  p[pl::used] += pl::stamp_words;
  return 0;
}

}  // namespace
}  // namespace tavik::server::requests::statistics

TAVIK_API void dsgst3(std::int32_t* rec) {
  namespace st = tavik::server::requests::statistics;
  if (tavik::services::stmtpool::system_record() == 0) {
    // gst_run takes its counters from the system record, so it must not run without one; dssec2
    // sets the result instead.
    std::array<std::int32_t, 2> s{0, rec[st::statistics_record::session]};
    dssec2(s.data());
    rec[st::statistics_record::mode] = s[0];
    return;
  }
  rec[st::statistics_record::mode] = st::gst_run(rec);
}

// Gives the record's index plus the word's offset, less one: record 100 and offset 7 give 106.
// Items outside the switch give 0, even some the table answers from a system word, such as 32.
TAVIK_API std::int32_t dsgsi3_c(std::int32_t item) {
  namespace sys = tavik::exec::sys;
  const std::int32_t system = tavik::services::stmtpool::system_record();
  if (system == 0) return 0;
  switch (item) {
    case 1: return system - 1 + sys::usecount;
    case 43: return system - 1 + sys::st_requests;
    case 44: return system - 1 + sys::st_split_transfers;
    case 45: return system - 1 + sys::st_communications;
    case 46: return system - 1 + sys::st_wake_user_count;
    case 50: return system - 1 + sys::st_request_threads_active;
    default: return 0;
  }
}

TAVIK_API void dspin3(std::int32_t* rec) {
  namespace pr = tavik::server::requests::statistics::ping_record;
  namespace code = tavik::server::requests::statistics::code;
  // The kernel's ping needs no buffer of the client's block size: only the round trips count.
  for (std::int32_t n = 0; n < rec[pr::repetitions]; ++n) {
    std::array<std::int32_t, 2> s{};
    dkpin1(s.data());
  }
  std::int32_t* p = &rec[pr::payload];
  const std::int32_t used = p[0];
  // The max keeps the index at 0 when used is 0 or negative; such a request fails the test below
  // and has its first word cleared.
  std::int32_t& last = p[std::max(used - 1, 0)];
  // The last word must hold the negated length and is answered with its sign turned: with 4 words
  // used, -4 in the fourth becomes 4.
  if (used > 0 && last == -used) {
    last = used;
    rec[pr::repetitions] = 0;
    return;
  }
  last = 0;
  rec[pr::repetitions] = code::bad_parameter;
  if (const std::int32_t session = rec[pr::session]; session > 0) {
    tavik::services::stmtpool::w(session, tavik::exec::usr_block::rvec_rcode) = code::bad_parameter;
  }
}
