// The execute and fetch requests (see the header).
#include "server/requests/row_requests.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/event_log.h"
#include "server/requests/execution_driver.h"
#include "server/requests/row_payload.h"
#include "server/requests/statement_open.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/request_stubs.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"
#include "services/transactions/transactions.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::server::requests::row_requests {
namespace {

namespace stm = exec::stm;
namespace com = exec::com;
namespace ub = exec::usr_block;
namespace sd = exec::section_descriptor;
namespace rp = row_payload;
namespace er = driver::execution_record;
using services::stmtpool::w;

constexpr std::int32_t saved_words = 7;

std::int32_t frame_of(std::int32_t s) { return w(s, stm::active_com); }
std::int32_t section_of(std::int32_t f) { return w(f, com::sd); }
std::int32_t type_of(std::int32_t f) { return w(section_of(f), sd::program_type); }
std::int32_t input_words(std::int32_t s) { return w(frame_of(s), com::iparsz_w); }
std::int32_t output_words(std::int32_t s) { return w(frame_of(s), com::oparsz_w); }

void record_error(std::int32_t* r, std::int32_t error) {
  r[er::status] = error;
  w(r[er::session], ub::rvec_rcode) = error;
}

// A request-shape error, logged under the handler's name with the offending word.
void log_shape(std::string_view handler, std::int32_t word) {
  const std::array<std::int32_t, 3> pieces{static_cast<std::int32_t>(handler.size()), -1, 0};
  dgevl1_c(0, event_warning, handler.data(), &word, pieces.data(), static_cast<std::int32_t>(pieces.size()));
}

// The loop state of a request across a yield: the words of the session's connection
// record. A session without one never yields, and has none.
std::span<std::int32_t> loop_words(std::int32_t usr) {
  const std::int32_t channel = w(usr, ub::cha);
  if (channel == 0) return {};
  return {&w(channel, exec::cha::lv_1), saved_words};
}
bool resumed(std::int32_t usr, std::int32_t s) { return w(s, stm::cha_when_requeued) != 0 && w(usr, ub::cha) != 0; }
void save_loop(std::int32_t usr, std::int32_t s, std::span<const std::int32_t> state) {
  const auto words = loop_words(usr);
  std::copy_n(state.begin(), std::min(state.size(), words.size()), words.begin());
  w(s, stm::cha_when_requeued) = w(usr, ub::cha);
}
std::int32_t saved(std::int32_t usr, std::int32_t k) {
  const auto words = loop_words(usr);
  return words.empty() ? 0 : words[static_cast<std::size_t>(k)];
}

// Closes the statement; its status.
std::int32_t close_statement(std::int32_t usr, std::int32_t s) {
  std::int32_t close[3] = {0, usr, s};
  dscls3(close);
  return close[0];
}

// Brings a statement to be re-run or newly opened to its open state with the next input
// set of the payload.
std::int32_t close_and_open(std::int32_t usr, std::int32_t s, std::int32_t* payload) {
  if (w(s, stm::status) == status::to_close) {
    if (const std::int32_t c = close_statement(usr, s); c < 0) return c;
  }
  if (w(s, stm::status) == status::closed) return statement_open::open_values(usr, s, payload);
  return 0;
}

// The session's transaction is still active.
bool transaction_active(std::int32_t usr) {
  const std::int32_t tp = w(usr, ub::tp);
  return tp != 0 && w(tp, exec::tp::transaction_state) == 1;
}

// The commit of autocommit after an array request; `statement_status` non-zero when the
// executions did not all succeed.
std::int32_t autocommit(std::int32_t usr, std::int32_t s, std::int32_t statement_status) {
  std::int32_t end[4] = {statement_status, usr, s, 0};
  dstpautocommit2(end);
  return end[0];
}

// The error context of an output row that does not fit.
void row_does_not_fit(std::int32_t* r, std::int32_t needed) {
  record_error(r, rp::code::does_not_fit);
  w(r[er::session], ub::rvec_pc) = needed;
  w(r[er::session], ub::rvec_bitvec) = exec::dscsu2[exec::su::class_16];
}

// --- 37 ----------------------------------------------------------------------------------------

void execute_sets(std::int32_t* r, std::int32_t* payload) {
  const std::int32_t usr = r[er::session];
  const std::int32_t s = r[er::statement];
  std::int32_t executions = 0;
  if (resumed(usr, s)) {
    executions = saved(usr, 0);
  } else {
    if (const std::int32_t bad = rp::check(payload); bad != 0) return record_error(r, bad);
    if (r[er::status] == 1 && w(s, stm::status) != status::closed) w(s, stm::status) = status::to_close;
  }
  r[er::status] = 0;
  for (;;) {
    if (const std::int32_t c = close_and_open(usr, s, payload); c != 0) {
      r[er::status] = c;
      break;
    }
    dsexe3(r);
    if (r[er::status] != 0) break;
    ++executions;
    if (payload[rp::used] < rp::header_words + 1) return;
  }
  if (r[er::status] == code::must_yield) {
    const std::array<std::int32_t, 1> state{executions};
    return save_loop(usr, s, state);
  }
  if (r[er::status] < 0) r[er::rows] = executions;
}

// --- 93 ----------------------------------------------------------------------------------------

void execute_rows(std::int32_t* r, std::int32_t* payload) {
  const std::int32_t usr = r[er::session];
  const std::int32_t s = r[er::statement];
  w(usr, ub::transaction_ended) = 0;
  std::int32_t executions = 0;
  std::int32_t total = 0;
  const auto finish = [&] {
    if (w(usr, ub::transaction_ended) > 0 ||
        w(usr, ub::transaction_autocommit) != services::transactions::autocommit_off) {
      r[er::flag] += ended_flag;
    }
    w(usr, ub::transaction_ended) = -1;
    if (transaction_active(usr)) r[er::flag] += active_flag;
  };
  const std::int32_t in = input_words(s);
  const std::int32_t out = output_words(s);
  if (resumed(usr, s)) {
    executions = saved(usr, 0);
    total = saved(usr, 1);
  } else {
    total = r[er::pc];
    // Every set the client announces must have arrived before the first is taken.
    std::int32_t bad = total < 1 ? rp::code::bad_descriptor : rp::check(payload, total, in);
    if (bad == 0 && std::int64_t{rp::header_words} + std::int64_t{total} * out > payload[rp::capacity]) {
      bad = rp::code::does_not_fit;
      row_does_not_fit(r, static_cast<std::int32_t>(std::min<std::int64_t>(
                              rp::header_words + std::int64_t{total} * out, INT32_MAX)));
      return finish();
    }
    if (bad != 0) {
      record_error(r, bad);
      return finish();
    }
    if (r[er::status] == 1 && w(s, stm::status) != status::closed) w(s, stm::status) = status::to_close;
    if (const std::int32_t c = close_and_open(usr, s, payload); c != 0) {
      r[er::status] = c;
      r[er::rows] = 0;
      return finish();
    }
  }
  r[er::flag] = 0;
  for (;;) {
    dsexe3(r);
    if (r[er::status] == code::must_yield) {
      const std::array<std::int32_t, 2> state{executions, total};
      save_loop(usr, s, state);
      return finish();
    }
    if (r[er::status] < 0) break;
    // Where the row of this execution goes; its set is the one just taken.
    const std::int32_t left = total - executions - 1;
    std::int64_t at = payload[rp::used];
    std::int64_t needed = at + out;
    if (in > out) {
      at = std::int64_t{payload[rp::capacity]} - std::int64_t{executions + 1} * out - 1;
      needed = at < payload[rp::used] ? payload[rp::used] + std::int64_t{executions + 1} * out + 1 : 0;
    } else if (in < out) {
      at = rp::header_words + std::int64_t{left} * out;
      needed = at + out > payload[rp::capacity] ? at + out : 0;
    } else {
      needed = 0;
    }
    if (needed != 0) {
      row_does_not_fit(r, static_cast<std::int32_t>(std::min<std::int64_t>(needed, INT32_MAX)));
      return finish();
    }
    std::int32_t row[3] = {0, usr, s};
    dsropsimple3(row, reinterpret_cast<std::uint8_t*>(payload + at));
    if (const std::int32_t c = close_statement(usr, s); c < 0) {
      r[er::status] = c;
      break;
    }
    ++executions;
    if (executions == total) {
      if (in > out) {
        const std::int32_t* lowest = payload + (payload[rp::capacity] - total * out - 1);
        std::memmove(payload + rp::first_data, lowest, static_cast<std::size_t>(total * out) * 4);
      }
      payload[rp::used] = rp::header_words + total * out;
      if (const std::int32_t c = autocommit(usr, s, 0); c < 0) record_error(r, c);
      return finish();
    }
    if (const std::int32_t c = statement_open::open_values(usr, s, payload); c != 0) {
      r[er::status] = c;
      break;
    }
  }
  const std::int32_t error = r[er::status];
  if (error < 0) r[er::rows] = executions;
  autocommit(usr, s, 0);
  r[er::status] = error;
  finish();
}

// --- 38 and 96 ---------------------------------------------------------------------------------

// The loop state of a fetch, as it is kept across a yield.
struct Fetch {
  std::int32_t scrollable = 0;
  std::int32_t mode = 0;  // 0 forward, 1 window, 2 limited
  std::int32_t position = 0;
  std::int32_t row_position = -1;
  std::int32_t max_rows = 0;
  std::int32_t next_row_id = 0;
  std::int32_t frame = 0;
  std::array<std::int32_t, saved_words> words() const {
    return {scrollable, mode, position, row_position, max_rows, next_row_id, frame};
  }
  static Fetch from(std::int32_t usr) {
    return {saved(usr, 0), saved(usr, 1), saved(usr, 2), saved(usr, 3), saved(usr, 4), saved(usr, 5), saved(usr, 6)};
  }
};
constexpr std::int32_t forward_mode = 0;
constexpr std::int32_t window_mode = 1;
constexpr std::int32_t limited_mode = 2;
constexpr std::int32_t row_id_words = 2;

std::int32_t current_row(std::int32_t usr, std::int32_t s, std::int32_t* error) {
  std::int32_t rn[5] = {0, usr, s, 0, -1};
  dssrn2(rn);
  *error = rn[0];
  return rn[4];
}
std::int32_t move_cursor(std::int32_t usr, std::int32_t s, std::int32_t delta, std::int32_t* payload) {
  std::int32_t move[3] = {delta, usr, s};
  dsops2(move, payload);
  return move[0];
}

// Sizes the statement's row-id list for the rows a batch can hold; 0 or -11002.
std::int32_t prepare_row_ids(std::int32_t s, std::int32_t rows) {
  const std::int32_t d = section_of(frame_of(s));
  if (w(d, sd::read_set_offset) < 0 || w(s, stm::ltrs) == 0) return 0;
  if (w(s, stm::lridsz) == rows && w(s, stm::lrid) != 0) {
    std::fill_n(&w(w(s, stm::lrid), 0), row_id_words * rows, 0);
    return 0;
  }
  if (w(s, stm::lrid) != 0) services::stmtpool::free_record(w(s, stm::lrid));
  w(s, stm::lrid) = 0;
  w(s, stm::lridsz) = 0;
  if (rows <= 0) return 0;
  const std::int32_t list = services::stmtpool::allocate_bytes(4 * row_id_words * rows);
  if (list == 0) return code::pool_exhausted;
  std::fill_n(&w(list, 0), row_id_words * rows, 0);
  w(s, stm::lrid) = list;
  w(s, stm::lridsz) = rows;
  return 0;
}
void keep_row_id(std::int32_t s, std::int32_t slot) {
  const std::int32_t list = w(s, stm::lrid);
  if (list == 0 || slot >= w(s, stm::lridsz)) return;
  const std::int32_t offset = w(section_of(frame_of(s)), sd::read_set_offset);
  const auto* from = reinterpret_cast<const std::uint8_t*>(&w(w(frame_of(s), com::stg), 0)) + offset;
  std::memcpy(&w(list, row_id_words * slot), from, 4 * row_id_words);
}

void fetch(std::int32_t* r, std::int32_t* payload, bool extended) {
  const std::string_view name = extended ? "DSAXF3" : "DSARF3";
  const std::int32_t usr = r[er::session];
  const std::int32_t s = r[er::statement];
  const auto early = [&](std::int32_t error, std::int32_t offending) {
    log_shape(name, offending);
    record_error(r, error);
    payload[rp::used] = rp::header_words;
    r[er::rows] = -1;
  };
  Fetch f;
  const std::int32_t out = output_words(s);
  std::int32_t kind = extended ? r[er::pc] : fetch_kind;
  if (resumed(usr, s)) {
    f = Fetch::from(usr);
  } else {
    if (extended) {
      if (payload[rp::shape] != rp::extended_shape) return early(rp::code::bad_descriptor, payload[rp::shape]);
      if (r[er::status] < 0) return early(code::invalid_function, r[er::status]);
      if (kind < first_fetch_kind || kind > last_fetch_kind) return early(code::invalid_function_2, kind);
      if (r[er::rows] != 0) return early(code::invalid_function_3, r[er::rows]);
      if (status::refused(w(s, stm::status))) return early(code::invalid_status, w(s, stm::status));
    }
    if (w(s, stm::status) == status::wrong_for_cursor && r[er::status] < 1) {
      return early(code::invalid_cursor_state, r[er::status]);
    }
    if (const std::int32_t bad = rp::check(payload); bad != 0) return early(bad, payload[rp::used]);
    f.frame = r[er::status];
    if (f.frame >= 1) {
      std::int32_t select[3] = {f.frame, usr, s};
      dsenc2(select);
      if (select[0] != 0) return early(select[0], f.frame);
    }
    const auto wrong_type = [&] {
      log_shape(name, code::invalid_status);
      record_error(r, code::invalid_sequence);
      r[er::rows] = -1;
    };
    if (extended && !fetch_type(type_of(frame_of(s)), true)) return wrong_type();
    f.scrollable = scrollable_type(type_of(frame_of(s))) ? 1 : 0;
    if (f.scrollable != 0) {
      // The position's seven bytes must have arrived.
      if (payload[rp::used] < rp::first_data + 2) return early(rp::code::bad_descriptor, payload[rp::used]);
      f.max_rows = out > 0 ? (payload[rp::capacity] - rp::header_words) / out : 0;
      // The requested position: NULL reads backward over a whole batch; a negative value
      // backward by that much, and is left as NULL for the open that follows.
      std::int32_t converted = 0;
      std::int32_t wanted = 0;
      const std::array<std::int32_t, 3> desc{0, 10, 0};
      auto* at = reinterpret_cast<std::uint8_t*>(payload + rp::first_data);
      mdrcix(&converted, &wanted, at, desc.data());
      if (converted == 1) {
        f.mode = window_mode;
        f.position = -f.max_rows;
      } else if (converted != 0) {
        record_error(r, converted - 10300);
        r[er::rows] = -1;
        return;
      } else if (wanted < 0) {
        std::fill_n(at, 6, std::uint8_t{0xFF});
        f.mode = window_mode;
        f.position = wanted;
      } else {
        f.position = wanted;
      }
    }
    if (out > 0) {
      if (const std::int32_t e = prepare_row_ids(s, (payload[rp::capacity] - rp::header_words) / out); e != 0) {
        record_error(r, e);
        r[er::rows] = -1;
        return;
      }
    }
    if (f.frame >= 1) w(s, stm::status) = status::to_close;
    if (w(s, stm::status) == status::to_close) {
      if (const std::int32_t c = close_statement(usr, s); c < 0) return early(c, c);
    }
    if (!extended && !fetch_type(type_of(frame_of(s)), false)) return wrong_type();
    if (w(s, stm::status) == status::closed) {
      if (const std::int32_t c = statement_open::open_values(usr, s, payload); c != 0) {
        r[er::status] = c;
        r[er::rows] = -1;
        return;
      }
      for (std::int32_t fr = s + stm::com; fr != 0; fr = w(fr, com::next_com)) {
        if (!fetch_type(type_of(fr), false)) {
          w(s, stm::cursor_order_number) = f.frame + w(s, stm::cursor_order_base) - 1;
          break;
        }
      }
    } else if (f.scrollable != 0) {
      if (const std::int32_t c = move_cursor(usr, s, 0, payload); c != 0) {
        record_error(r, c);
        r[er::rows] = -1;
        return;
      }
    }
    r[er::pc] = kind;
    std::int32_t begin[4] = {0, usr, s, kind};
    dstpbeginstmt2(begin);
    if (begin[0] < 0) {
      r[er::status] = begin[0];
      r[er::rows] = -1;
      return;
    }
  }
  std::int32_t run_status = 0;
  for (;;) {
    if (f.scrollable != 0 && f.position <= -2) {
      std::int32_t error = 0;
      const std::int32_t c = current_row(usr, s, &error);
      if (error != 0) {
        r[er::status] = error;
        break;
      }
      f.row_position = c;
      std::int32_t step = f.position + 1;
      bool stop = false;
      if (c + step < 1) {
        if (f.position == -f.max_rows || -f.position < f.max_rows) {
          step = 1 - c;
        } else {
          stop = true;
        }
      }
      f.position = 0;
      if (stop) break;
      const std::int32_t rows = 1 - step;
      if (rows < f.max_rows) {
        f.max_rows = rows;
        f.mode = limited_mode;
      } else {
        f.mode = window_mode;
      }
      if (step != 0) {
        if (const std::int32_t m = move_cursor(usr, s, step, payload); m != 0) {
          r[er::status] = m;
          break;
        }
        continue;
      }
    }
    dsexe3(r);
    if (r[er::status] < 0) break;
    if (r[er::status] == 0) {
      std::int32_t row[3] = {0, usr, s};
      dsrop3(row, payload);
      if (row[0] != 0) {
        r[er::status] = row[0];
        break;
      }
      keep_row_id(s, f.next_row_id++);
    }
    if (r[er::status] != 0) run_status = r[er::status];
    const bool fits = std::int64_t{payload[rp::used]} + out <= payload[rp::capacity];
    if (r[er::status] != 0 || r[er::pc] == 0 || !fits) break;
    if (f.scrollable == 0) continue;
    if (f.mode == limited_mode && f.next_row_id >= f.max_rows) break;
    if (const std::int32_t m = move_cursor(usr, s, 1, payload); m != 0) {
      r[er::status] = m;
      break;
    }
  }
  const std::int32_t outcome = r[er::status];
  const std::int32_t pc = r[er::pc];
  if (outcome == code::must_yield) {
    // The kind stays in w5 for the pass that continues.
    r[er::pc] = kind;
    return save_loop(usr, s, f.words());
  }
  // A scrollable cursor read other than forward, or stopped by its program, is kept over
  // a commit so that the client can scroll on.
  if (f.scrollable != 0 && (f.mode != forward_mode || run_status != 0 || outcome != 0)) {
    dstpsetstmtwh2_c(s);
    if (f.row_position < 0) {
      std::int32_t ignored = 0;
      f.row_position = current_row(usr, s, &ignored);
    }
  }
  std::int32_t end[4] = {std::min(outcome, 0), usr, s, pc};
  const std::int32_t result_block[1] = {pc == 0 ? 3 : 0};
  dstpendstmt2_c(end, kind, result_block);
  r[er::rows] = f.row_position;
  if (outcome < 0) {
    r[er::status] = outcome;
    return;
  }
  if (end[0] < 0) {
    r[er::status] = end[0];
    return;
  }
  if (pc == 0) {
    if (const std::int32_t c = close_statement(usr, s); c < 0) {
      r[er::status] = c;
      return;
    }
  }
  r[er::status] = 0;
}

// --- 68 ----------------------------------------------------------------------------------------

bool same_level(std::int32_t usr, std::int32_t s, std::int32_t cursor) {
  return statement_open::session_statement(usr, cursor) && w(cursor, stm::lvl) == w(s, stm::lvl);
}

void positioned(std::int32_t* r, std::int32_t* payload) {
  const std::int32_t usr = r[er::session];
  const std::int32_t s = r[er::statement];
  const std::int32_t cursor = r[er::pc];
  if (!resumed(usr, s)) {
    if (const std::int32_t bad = rp::check(payload); bad != 0) return record_error(r, bad);
    const std::int32_t row = r[er::status] == 0 ? 1 : r[er::status];
    if (w(s, stm::status) != status::closed) w(s, stm::status) = status::to_close;
    if (const std::int32_t c = close_and_open(usr, s, payload); c != 0) {
      r[er::status] = c;
      return;
    }
    std::int32_t bind[2] = {row, usr};
    dspru2_c(bind, cursor, s);
    if (bind[0] != 0) {
      record_error(r, bind[0]);
      w(usr, ub::rvec_bitvec) = 0;
      return;
    }
  }
  driver::ExecutionRecord run{0, usr, s, 0, 0, 0};
  dsexe3(run.data());
  if (run[er::status] == code::must_yield) save_loop(usr, s, {});
  r[er::status] = run[er::status];
}

// The checks every handler makes first: the statement belongs to the session; for 68 also
// the cursor, on the statement's level.
bool valid(std::int32_t* r, bool with_cursor) {
  if (!statement_open::session_statement(r[er::session], r[er::statement]) ||
      (with_cursor && !same_level(r[er::session], r[er::statement], r[er::pc]))) {
    dssec2(r);
    return false;
  }
  return true;
}

}  // namespace
}  // namespace tavik::server::requests::row_requests

namespace rr = tavik::server::requests::row_requests;

TAVIK_API void dsare3(std::int32_t* r, std::int32_t* payload) {
  if (rr::valid(r, false)) rr::execute_sets(r, payload);
}
TAVIK_API void dsarc3(std::int32_t* r, std::int32_t* payload) {
  if (rr::valid(r, false)) rr::execute_rows(r, payload);
}
TAVIK_API void dsarf3(std::int32_t* r, std::int32_t* payload) {
  if (rr::valid(r, false)) rr::fetch(r, payload, false);
}
TAVIK_API void dsaxf3(std::int32_t* r, std::int32_t* payload) {
  if (rr::valid(r, false)) rr::fetch(r, payload, true);
}
TAVIK_API void dsexc3(std::int32_t* r, std::int32_t* payload) {
  if (rr::valid(r, true)) rr::positioned(r, payload);
}
