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
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/write_sets.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/event_log.h"
#include "server/requests/execution_driver.h"
#include "server/requests/row_payload.h"
#include "server/requests/statement_open.h"
#include "services/sessions/sessions.h"
#include "server/requests/statement_close.h"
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

// Room for loop state in the connection record. Fetch, positioned_rows and batch each fill all
// seven words, so one more value needs a larger area there as well as a new number here.
constexpr std::int32_t saved_words = 7;

// These helpers read through the statement's active frame. Their answers change when batch moves
// active_com or a fetch selects another frame.
std::int32_t frame_of(std::int32_t s) { return w(s, stm::active_com); }
std::int32_t section_of(std::int32_t f) { return w(f, com::sd); }
std::int32_t type_of(std::int32_t f) { return w(section_of(f), sd::program_type); }
std::int32_t input_words(std::int32_t s) { return w(frame_of(s), com::iparsz_w); }
std::int32_t output_words(std::int32_t s) { return w(frame_of(s), com::oparsz_w); }

// The error goes to two places: the request's record and the return code of the session's error
// vector. Paths that set just r[er::status] leave the session's code as the called routine left
// it.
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
// True from save_loop on, for as long as the statement's mark stands. The handlers test it first
// and then skip their checks and opening steps, since a repeated open would take a second input
// set for the same execution.
bool resumed(std::int32_t usr, std::int32_t s) { return w(s, stm::cha_when_requeued) != 0 && w(usr, ub::cha) != 0; }
// Stores as many words as both sides have and marks the statement. An empty state is valid: it
// stores nothing and just leaves the mark, which is enough for a handler with no loop counters.
void save_loop(std::int32_t usr, std::int32_t s, std::span<const std::int32_t> state) {
  const auto words = loop_words(usr);
  std::copy_n(state.begin(), std::min(state.size(), words.size()), words.begin());
  w(s, stm::cha_when_requeued) = w(usr, ub::cha);
}
// Reads 0 for a session without a connection record, the same as a counter that has not started.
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
  // The status is read again after the close, so a statement that was to be closed goes on to be
  // opened in the same call. In other states nothing is opened and no input set is taken.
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
  // The client gets the needed words through the session's error vector; the payload's capacity
  // word is left as it was.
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
    // An incoming status of 1 asks for a new run of a statement that may still be open. Marking it
    // makes close_and_open close it before the next set is taken.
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
    // Fewer than four used words means that just the three header words are left, so the stacked
    // input sets are used up. The request ends here with status 0.
    if (payload[rp::used] < rp::header_words + 1) return;
  }
  if (r[er::status] == code::must_yield) {
    const std::array<std::int32_t, 1> state{executions};
    return save_loop(usr, s, state);
  }
  // Tells the client how many sets went through: when the third of five fails, the answer is 2.
  if (r[er::status] < 0) r[er::rows] = executions;
}

// --- 93 ----------------------------------------------------------------------------------------

void execute_rows(std::int32_t* r, std::int32_t* payload) {
  const std::int32_t usr = r[er::session];
  const std::int32_t s = r[er::statement];
  // Zeroed so that `finish` can tell whether a transaction ended during this request. `finish`
  // puts it back to -1 on each way out, the yield included.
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
    // The number of sets arrives in the pc word. It is read before the first run, because the
    // record is reused for each execution, and it travels in the saved state after a yield.
    total = r[er::pc];
    // Every set the client announces must have arrived before the first is taken.
    std::int32_t bad = total < 1 ? rp::code::bad_descriptor : rp::check(payload, total, in);
    // The room for all output rows is tested before the first execution, so a short buffer is
    // refused before any row is changed. Ten rows of 4 words need 3 + 40 = 43 words. The sum is
    // made in 64 bits because the count comes from the client.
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
    // Output rows share the buffer with input sets not yet taken, so the place depends on which of
    // the two is larger. Sets are taken from the top, the last one first, and the rows are
    // therefore laid down from high to low, which leaves them in the order of the input sets.
    std::int64_t at = payload[rp::used];
    std::int64_t needed = at + out;
    if (in > out) {
      // Larger inputs: rows are stacked down from the end of the buffer, clear of the waiting
      // sets. With capacity 100 and 2 output words the first row goes to word 97 and the second to
      // 95. Reaching below the used part would overwrite a waiting set.
      at = std::int64_t{payload[rp::capacity]} - std::int64_t{executions + 1} * out - 1;
      needed = at < payload[rp::used] ? payload[rp::used] + std::int64_t{executions + 1} * out + 1 : 0;
    } else if (in < out) {
      // Larger outputs: each row goes straight to its final place. With 3 sets and 5 output words
      // the rows start at words 13, 8 and 3. The waiting sets end at or below that point, because
      // each of them is shorter than a row.
      at = rp::header_words + std::int64_t{left} * out;
      needed = at + out > payload[rp::capacity] ? at + out : 0;
    } else {
      // Equal sizes: taking the set lowered the used end to where that set began, and the row
      // fills exactly its place.
      needed = 0;
    }
    if (needed != 0) {
      row_does_not_fit(r, static_cast<std::int32_t>(std::min<std::int64_t>(needed, INT32_MAX)));
      return finish();
    }
    std::int32_t row[3] = {0, usr, s};
    dsropsimple3(row, reinterpret_cast<std::uint8_t*>(payload + at));
    // The statement has to be closed before open_values can bind the next set to it.
    if (const std::int32_t c = close_statement(usr, s); c < 0) {
      r[er::status] = c;
      break;
    }
    ++executions;
    if (executions == total) {
      if (in > out) {
        // The stack built at the end of the buffer is moved down behind the header in one piece.
        // In the example above two rows start at word 95, the place of the last one written. The
        // ranges can overlap, hence memmove.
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
  // Kept aside so that the error of the execution is what the client sees, whatever the commit
  // call answers.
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
  // Limited mode stops after max_rows rows even when the buffer has room for more; the other two
  // run until the buffer is full or the rows end.
  std::int32_t mode = 0;  // 0 forward, 1 window, 2 limited
  // Requested position. Values of -2 and below start one backward move, after which it is 0, so a
  // continued fetch does not move back again.
  std::int32_t position = 0;
  // Row number answered to the client; -1 as long as it has not been looked up.
  std::int32_t row_position = -1;
  std::int32_t max_rows = 0;
  std::int32_t next_row_id = 0;
  std::int32_t frame = 0;
  // The order here must match `from`, which reads the same words back by index.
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

std::int32_t current_row(std::int32_t usr, std::int32_t s, std::int32_t* error) {
  std::int32_t rn[5] = {0, usr, s, 0, -1};
  dssrn2(rn);
  *error = rn[0];
  return rn[4];
}
// Word 0 carries the distance in and the status out, so a delta of 0 is a valid call and still
// reports errors.
std::int32_t move_cursor(std::int32_t usr, std::int32_t s, std::int32_t delta, std::int32_t* payload) {
  std::int32_t move[3] = {delta, usr, s};
  dsops2(move, payload);
  return move[0];
}

// Sizes the statement's row-id list for the rows a batch can hold; 0 or -11002. A list of
// the same size is kept, and only the entries the earlier batches may have filled are
// cleared: a point query's batch holds one row in room for a thousand.
std::int32_t prepare_row_ids(std::int32_t s, std::int32_t rows) {
  namespace rl = exec::row_id_list;
  const std::int32_t d = section_of(frame_of(s));
  // Without a read set in the section, or without a row-id area wanted by the statement, the fetch
  // runs with no list and keep_row_id has nothing to do.
  if (w(d, sd::read_set_offset) < 0 || w(s, stm::ltrs) == 0) return 0;
  if (const std::int32_t list = w(s, stm::lrid); w(s, stm::lridsz) == rows && list != 0) {
    // rl::filled(k) is the word offset of entry k; at k = rows it lies behind the last entry,
    // where the count of filled entries is kept. The clamp bounds the clearing to the list itself.
    std::int32_t& filled = w(list, rl::filled(rows));
    std::fill_n(&w(list, 0), rl::filled(std::clamp(filled, 0, rows)), 0);
    filled = 0;
    return 0;
  }
  if (w(s, stm::lrid) != 0) services::stmtpool::free_record(w(s, stm::lrid));
  // Both words are zeroed before the new list is allocated, so a failed allocation does not leave
  // the statement pointing at freed memory.
  w(s, stm::lrid) = 0;
  w(s, stm::lridsz) = 0;
  if (rows <= 0) return 0;
  const std::int32_t list = services::stmtpool::allocate_bytes(4 * rl::words(rows));
  if (list == 0) return code::pool_exhausted;
  std::fill_n(&w(list, 0), rl::words(rows), 0);
  w(s, stm::lrid) = list;
  w(s, stm::lridsz) = rows;
  return 0;
}
// Copies the row id of the row just read from the frame's storage into entry `slot`. A slot beyond
// the list is ignored, and the filled count is raised so that the next batch knows how much to
// clear.
void keep_row_id(std::int32_t s, std::int32_t slot) {
  namespace rl = exec::row_id_list;
  const std::int32_t list = w(s, stm::lrid);
  const std::int32_t rows = w(s, stm::lridsz);
  if (list == 0 || slot >= rows) return;
  const std::int32_t offset = w(section_of(frame_of(s)), sd::read_set_offset);
  const auto* from = reinterpret_cast<const std::uint8_t*>(&w(w(frame_of(s), com::stg), 0)) + offset;
  std::memcpy(&w(list, rl::filled(slot)), from, 4 * rl::entry_words);
  std::int32_t& filled = w(list, rl::filled(rows));
  filled = std::max(filled, slot + 1);
}

// Serves both fetch requests. A first pass checks the request, selects and opens the cursor and
// begins the statement; a pass after a yield takes the saved state and goes straight to the loop.
// The loop runs the program once a row and appends the row to the payload until the rows end, the
// buffer is full or an error stops it. The statement is then ended, and closed when nothing more
// can follow.
void fetch(std::int32_t* r, std::int32_t* payload, bool extended) {
  const std::string_view name = extended ? "DSAXF3" : "DSARF3";
  const std::int32_t usr = r[er::session];
  const std::int32_t s = r[er::statement];
  // Refusals before the loop leave an empty payload and row position -1, so the client does not
  // read its own input back as rows.
  const auto early = [&](std::int32_t error, std::int32_t offending) {
    log_shape(name, offending);
    record_error(r, error);
    payload[rp::used] = rp::header_words;
    r[er::rows] = -1;
  };
  Fetch f;
  const std::int32_t out = output_words(s);
  // The extended request names its kind in the pc word; the plain one has a fixed kind. A yield
  // writes the kind back to that word, so the continuing pass reads it here again.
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
    // The status word arrives carrying a frame number: 1 or more selects that frame of the
    // statement and forces a new open below, 0 stays with the current one.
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
    // The extended request is refused before an open cursor is disturbed; the plain one is tested
    // after the close further down.
    if (extended && !fetch_type(type_of(frame_of(s)), true)) return wrong_type();
    f.scrollable = scrollable_type(type_of(frame_of(s))) ? 1 : 0;
    if (f.scrollable != 0) {
      // The position's seven bytes must have arrived.
      if (payload[rp::used] < rp::first_data + 2) return early(rp::code::bad_descriptor, payload[rp::used]);
      // Rows that fit in one batch: a capacity of 1003 words with 10 words a row gives 100. A row
      // without output words would divide by zero, so it counts as 0.
      f.max_rows = out > 0 ? (payload[rp::capacity] - rp::header_words) / out : 0;
      // The requested position: NULL reads backward over a whole batch; a negative value
      // backward by that much, and is left as NULL for the open that follows.
      std::int32_t converted = 0;
      std::int32_t wanted = 0;
      const std::array<std::int32_t, 3> desc{0, 10, 0};
      auto* at = reinterpret_cast<std::uint8_t*>(payload + rp::first_data);
      mdrcix(&converted, &wanted, at, desc.data());
      if (converted == 1) {
        // NULL asks for the batch that ends at the current row, which is the same as a position of
        // minus one full batch.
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
    // Selecting a frame always means a fresh run, so what is open is closed before the input
    // values are taken from the payload.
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
          // In a statement that mixes cursors with other frames, the cursors were numbered by the
          // batch request, which left its base in cursor_order_base. Base 10 and frame 2 give
          // number 11.
          w(s, stm::cursor_order_number) = f.frame + w(s, stm::cursor_order_base) - 1;
          break;
        }
      }
    } else if (f.scrollable != 0) {
      // A scrollable cursor that is already open is not opened again; the position in the payload
      // is handed over with a distance of 0.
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
      // The client gets the row where the cursor stood before the backward move.
      f.row_position = c;
      // The window ends at the current row, so the start lies one row less back than the position
      // says. From row 50 with position -10 the step is -9, and rows 41 to 50 are read.
      std::int32_t step = f.position + 1;
      bool stop = false;
      if (c + step < 1) {
        // The window would begin before row 1. If it is no longer than a batch it is cut to start
        // at row 1: from row 4 with position -10 and room for 10 rows the step becomes -3. A
        // longer jump reads nothing.
        if (f.position == -f.max_rows || -f.position < f.max_rows) {
          step = 1 - c;
        } else {
          stop = true;
        }
      }
      f.position = 0;
      if (stop) break;
      // Rows from the new start up to the old current row. In the cut example that is 1 + 3 = 4,
      // fewer than the batch holds, so limited mode ends after 4 rows and does not run past the
      // row the client came from.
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
        // The position is 0 by now, so the next pass skips this block and reads the row moved to.
        continue;
      }
    }
    dsexe3(r);
    if (r[er::status] < 0) break;
    // Status 0 delivers a row. A positive status ends the loop without one, and is remembered in
    // run_status.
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
    // Looks ahead: room is tested for the next row, not for the one just written. The sum is made
    // in 64 bits so that it cannot wrap.
    const bool fits = std::int64_t{payload[rp::used]} + out <= payload[rp::capacity];
    if (r[er::status] != 0 || r[er::pc] == 0 || !fits) break;
    // A forward cursor reaches its next row by running again; a scrollable one stays on its row
    // until it is moved.
    if (f.scrollable == 0) continue;
    if (f.mode == limited_mode && f.next_row_id >= f.max_rows) break;
    if (const std::int32_t m = move_cursor(usr, s, 1, payload); m != 0) {
      r[er::status] = m;
      break;
    }
  }
  // Both words are copied out before the closing calls, which decide on them and then overwrite
  // the record.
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
  // A positive outcome, such as the end of the rows, is no failure, so the statement is ended with
  // 0.
  std::int32_t end[4] = {std::min(outcome, 0), usr, s, pc};
  const std::int32_t result_block[1] = {pc == 0 ? 3 : 0};
  dstpendstmt2_c(end, kind, result_block);
  r[er::rows] = f.row_position;
  // An error of the loop is answered before an error of ending the statement, since it came first.
  if (outcome < 0) {
    r[er::status] = outcome;
    return;
  }
  if (end[0] < 0) {
    r[er::status] = end[0];
    return;
  }
  // The run left 0 in the pc word, so there is nothing to continue and the statement is closed
  // now. Otherwise it stays open for the next fetch.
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
  // The session test comes first, so the level word is read just for a cursor that belongs to this
  // session.
  return statement_open::session_statement(usr, cursor) && w(cursor, stm::lvl) == w(s, stm::lvl);
}

// Runs a statement once on one row of another statement's cursor. The cursor comes in the pc word
// and the row in the status word. The statement is opened before the row is bound to it, and a
// pass after a yield skips both and goes on with the run.
void positioned(std::int32_t* r, std::int32_t* payload) {
  const std::int32_t usr = r[er::session];
  const std::int32_t s = r[er::statement];
  const std::int32_t cursor = r[er::pc];
  if (!resumed(usr, s)) {
    if (const std::int32_t bad = rp::check(payload); bad != 0) return record_error(r, bad);
    // Row numbers count from 1; a 0 from the client means the first row of the cursor's batch.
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
      return;
    }
  }
  // A record of its own keeps the cursor and the other request words out of the run; just the
  // status is copied back.
  driver::ExecutionRecord run{0, usr, s, 0, 0, 0};
  dsexe3(run.data());
  // There are no counters to keep, so an empty state is saved and the statement is merely marked.
  if (run[er::status] == code::must_yield) save_loop(usr, s, {});
  r[er::status] = run[er::status];
}

// --- 72 and 73: result pairs --------------------------------------------------------------------

constexpr std::int32_t pair_words = 2;
// A frame whose program is a cursor: in a batch it only takes a cursor order number.
constexpr bool cursor_frame_type(std::int32_t type) {
  return type == 1 || type == 2 || type == 16 || type == 57 || type == 58 || type == 59;
}

// The {row counter, flag} pairs of executions, in a pool area (0 for the small area of a
// single execution, whose two words travel in the loop state).
struct Pairs {
  std::int32_t area = 0;
  std::array<std::int32_t, pair_words> small{};
  // Callers use one slot number for both homes of the pairs. The small area has room for slot 0
  // alone, which is why larger requests must allocate.
  std::int32_t* at(std::int32_t slot) { return area != 0 ? &w(area, slot) : small.data() + slot; }
  void release() {
    if (area != 0) services::stmtpool::free_record(area);
    // Zeroed after the free, so a second release does nothing.
    area = 0;
  }
  // Runs the statement once on a fresh record and appends its pair at `slot`; 0, or the
  // run's error or must_yield.
  std::int32_t run(std::int32_t usr, std::int32_t s, std::int32_t& slot) {
    driver::ExecutionRecord record{0, usr, s, 0, 0, 0};
    dsexe3(record.data());
    // A failed or yielded run appends no pair and leaves `slot` alone, so a continued run writes
    // its pair to the same slot. A positive status counts as a completed execution.
    if (record[er::status] < 0) return record[er::status];
    at(slot)[0] = record[er::rows];
    at(slot)[1] = record[er::flag];
    slot += pair_words;
    return 0;
  }
};

// Copies `words` pair words to the payload's data and sets the reply's used words.
void reply_pairs(std::int32_t* payload, Pairs& pairs, std::int32_t words) {
  if (words > 0) std::copy_n(pairs.at(0), words, payload + rp::first_data);
  // Used and shape words are equal in the reply: three executions give 6 pair words and 9 in both.
  payload[rp::used] = payload[rp::shape] = rp::header_words + words;
}

// Runs the statement for consecutive rows of a cursor, with one input set and one {counter, flag}
// pair for each. The pairs are gathered apart from the payload, because the payload still holds
// the sets not yet taken, and are copied into it after the last run.
void positioned_rows(std::int32_t* r, std::int32_t* payload) {
  const std::int32_t usr = r[er::session];
  const std::int32_t s = r[er::statement];
  const std::int32_t cursor = r[er::pc];
  Pairs pairs;
  std::int32_t slot = 0;
  std::int32_t first_row = 0;
  std::int32_t left = 0;
  std::int32_t done = 0;
  if (resumed(usr, s)) {
    pairs.area = saved(usr, 0);
    slot = saved(usr, 1);
    first_row = saved(usr, 2);
    left = saved(usr, 3);
    done = saved(usr, 4);
    // A single execution has no pool area, so its two words come back from the saved state itself.
    pairs.small = {saved(usr, 5), saved(usr, 6)};
  } else {
    if (status::refused(w(s, stm::status))) return record_error(r, code::invalid_status);
    const std::int32_t n = r[er::rows];
    if (n < 1) return record_error(r, code::invalid_function);
    // Every set and every pair must fit before the first row is touched.
    std::int32_t bad = rp::check(payload, n, input_words(s));
    if (bad == 0 && rp::header_words + std::int64_t{pair_words} * n > payload[rp::capacity]) {
      // The refusal tells the client the capacity to come back with: for 100 rows, 3 + 200 = 203
      // words.
      payload[rp::capacity] = static_cast<std::int32_t>(
          std::min<std::int64_t>(rp::header_words + std::int64_t{pair_words} * n, INT32_MAX));
      bad = rp::code::does_not_fit;
    }
    if (bad != 0) return record_error(r, bad);
    first_row = r[er::status] == 0 ? 1 : r[er::status];
    if (w(s, stm::status) != status::closed) w(s, stm::status) = status::to_close;
    if (n > 1) {
      pairs.area = services::stmtpool::allocate_bytes(4 * pair_words * n);
      if (pairs.area == 0) {
        record_error(r, code::pool_exhausted);
        r[er::rows] = 0;
        payload[rp::used] = rp::header_words;
        return;
      }
    }
    std::int32_t started = 0;
    dstpimplstart2_c(&started, s, usr);
    if (started < 0) {
      // From the allocation on, each way out other than a yield has to release the area.
      pairs.release();
      return record_error(r, started);
    }
    left = n;
  }
  std::int32_t error = 0;
  bool yielded = false;
  while (left > 0) {
    // On a pass that continues after a yield, the row under way is already open and bound; opening
    // it again would take the input set of another row.
    if (!resumed(usr, s)) {
      if (const std::int32_t c = close_and_open(usr, s, payload); c != 0) {
        error = c;
        break;
      }
      // Rows follow on from the first: with first_row 5 and two rows done, this is row 7.
      std::int32_t bind[2] = {first_row + done, usr};
      dspru2_c(bind, cursor, s);
      if (bind[0] != 0) {
        error = bind[0];
        w(usr, ub::rvec_rcode) = error;
        break;
      }
    }
    if (const std::int32_t e = pairs.run(usr, s, slot); e != 0) {
      yielded = e == code::must_yield;
      error = e;
      break;
    }
    ++done;
    --left;
  }
  if (yielded) {
    // The area is not released here: its number goes into the saved state, and the pass that
    // continues takes it over.
    const std::array<std::int32_t, saved_words> state{pairs.area, slot,  first_row,     left,
                                                      done,       pairs.small[0], pairs.small[1]};
    r[er::status] = code::must_yield;
    return save_loop(usr, s, state);
  }
  // Also done after an error, so the client receives the pairs of the rows that succeeded. The
  // copy must come before the release, since it reads from the area.
  reply_pairs(payload, pairs, slot);
  pairs.release();
  r[er::rows] = done;
  r[er::flag] = 0;
  if (error != 0) {
    r[er::status] = error;
    return;
  }
  r[er::status] = autocommit(usr, s, 0);
}

// Runs the whole chain of frames once for each of n repetitions. Cursor frames are not run and
// just take a cursor order number; each other frame is opened with its input values, run, and adds
// a pair. A repetition that fails after its first frame is undone as a whole, together with its
// pairs, while earlier repetitions stand in the reply.
void batch(std::int32_t* r, std::int32_t* payload) {
  const std::int32_t usr = r[er::session];
  const std::int32_t s = r[er::statement];
  const auto refuse = [&](std::int32_t error, std::int32_t offending) {
    log_shape("DSARX3", offending);
    record_error(r, error);
    payload[rp::used] = rp::header_words;
  };
  const bool chained = w(s + stm::com, com::next_com) != 0;
  std::int32_t base = 0;
  std::int32_t left = 0;
  std::int32_t done = 0;
  Pairs pairs;
  std::int32_t slot = 0;
  std::int32_t slot_at_mark = 0;
  std::int32_t cursor_seen = 0;
  std::int32_t others = 0;
  // Counts the frames that will produce a pair, which fixes the size of the reply before anything
  // runs.
  for (std::int32_t fr = s + stm::com; fr != 0; fr = w(fr, com::next_com)) {
    if (!cursor_frame_type(type_of(fr))) ++others;
  }
  const bool again = resumed(usr, s);
  if (again) {
    base = saved(usr, 0);
    left = saved(usr, 1);
    done = saved(usr, 2);
    pairs.area = saved(usr, 3);
    slot = saved(usr, 4);
    slot_at_mark = saved(usr, 5);
    cursor_seen = saved(usr, 6);
  } else {
    // The unsigned comparison refuses negative values together with those above 2.
    if (static_cast<std::uint32_t>(r[er::status]) > 2) return refuse(code::invalid_function, r[er::status]);
    if (const std::int32_t bad = rp::check(payload); bad != 0) return refuse(bad, payload[rp::used]);
    if (payload[rp::shape] != rp::extended_shape) return refuse(rp::code::bad_descriptor, payload[rp::shape]);
    if (status::refused(w(s, stm::status))) return refuse(code::invalid_status, w(s, stm::status));
    if (r[er::pc] != 0) return refuse(code::invalid_function_2, r[er::pc]);
    const std::int32_t n = r[er::rows];
    if (n < 1) return refuse(code::invalid_function_3, n);
    std::int32_t commit[4] = {0, usr, s, 0};
    dstpcommitstmt2(commit);
    if (commit[0] < 0) return refuse(commit[0], commit[0]);
    std::int32_t first[3] = {1, usr, s};
    dsenc2(first);
    const std::int32_t tp = w(usr, ub::tp);
    // Order number base for the cursors of this batch, read before the loop takes the first
    // number. It is kept in the statement at the end so that a later fetch can find its cursor.
    base = tp != 0 ? w(tp, exec::tp::cursor_order_counter) : 2;
    // Two words for each pair: three frames, one of them a cursor, repeated 10 times give 2 * 2 *
    // 10 = 40 words, and a capacity of 43 is needed.
    const std::int64_t words = std::int64_t{pair_words} * others * n;
    if (words > std::int64_t{payload[rp::capacity]} - rp::header_words) {
      record_error(r, rp::code::does_not_fit);
      w(usr, ub::rvec_pc) = static_cast<std::int32_t>(std::min<std::int64_t>(words + rp::header_words, INT32_MAX));
      payload[rp::used] = rp::header_words;
      return;
    }
    // Even a single pair gets a pool area here, because this loop's saved state has no free words
    // for the small one. A statement of cursors alone needs none.
    if (words > 0) {
      pairs.area = services::stmtpool::allocate_bytes(static_cast<std::int32_t>(4 * words));
      if (pairs.area == 0) {
        record_error(r, code::pool_exhausted);
        payload[rp::used] = rp::header_words;
        return;
      }
    }
    if (chained && w(s, stm::status) != status::cursor_open) {
      std::int32_t started = 0;
      dstpimplstart2_c(&started, s, usr);
      if (started < 0) {
        pairs.release();
        return record_error(r, started);
      }
    }
    if (w(s, stm::status) != status::closed) w(s, stm::status) = status::to_close;
    left = n;
  }
  const std::int32_t first_frame = s + stm::com;
  std::int32_t error = 0;
  bool yielded = false;
  // Stays set until the interrupted frame is run again. Until then the mark, the order number and
  // the open are skipped, as they were done before the yield.
  bool resuming = again;
  while (left > 0) {
    if (!resuming) {
      // Start of this repetition's pairs, to which the error path falls back.
      slot_at_mark = slot;
      // With several frames, a later one can fail after an earlier one has changed data. The mark
      // gives durol1_c a point to return to; a single frame needs none.
      if (chained && transaction_active(usr)) {
        std::int32_t mark[2] = {0, usr};
        duwmw1_c(mark, 1);
        if (const std::int32_t m = w(usr, ub::trv_cond); m < 0) {
          error = m;
          break;
        }
      }
    }
    // Starts at the active frame, not at the head of the chain: after a yield that is the frame
    // that was interrupted. After a full repetition the first frame is made active again for the
    // next one.
    for (std::int32_t fr = frame_of(s); fr != 0; fr = w(fr, com::next_com)) {
      // The run and the frame helpers work on the active frame, so it must be set before either is
      // used.
      w(s, stm::active_com) = fr;
      if (cursor_frame_type(type_of(fr))) {
        if (!resuming) w(s, stm::cursor_order_number) = dstpinccon2_c(usr);
        cursor_seen = 1;
        continue;
      }
      if (!resuming) {
        if (w(s, stm::status) == status::to_close) {
          if (const std::int32_t c = close_statement(usr, s); c < 0) {
            error = c;
            break;
          }
        }
        if (w(s, stm::status) == status::closed) {
          if (w(s, stm::lobs_not_completed) > 0) {
            error = -19118;  // "Client and server disagreed on LOB length"
            w(usr, ub::rvec_rcode) = error;
            break;
          }
          if (const std::int32_t c = statement_open::open_values(usr, s, payload); c != 0) {
            error = c;
            break;
          }
        }
      }
      // The interrupted run goes on in the next line; the frames after it are opened in the normal
      // way.
      resuming = false;
      if (const std::int32_t e = pairs.run(usr, s, slot); e != 0) {
        yielded = e == code::must_yield;
        error = e;
        break;
      }
    }
    if (yielded || error != 0) break;
    w(s, stm::active_com) = first_frame;
    ++done;
    --left;
  }
  if (yielded) {
    const std::array<std::int32_t, saved_words> state{base, left, done, pairs.area, slot, slot_at_mark, cursor_seen};
    r[er::status] = code::must_yield;
    return save_loop(usr, s, state);
  }
  const bool mixed = cursor_seen != 0 && others > 0;
  if (error != 0) {
    // A failure in the first frame has no earlier frame of the same repetition to undo.
    if (chained && frame_of(s) != first_frame) {
      if (transaction_active(usr)) {
        durol1_c(&w(usr, ub::trv_cond), 1);
        // When the undo itself fails, its error replaces the one that led to it.
        if (const std::int32_t undo = w(usr, ub::trv_cond); undo < 0) error = undo;
      }
      // Drops the pairs of the undone repetition. With two such frames, a failure in the second
      // frame of the third repetition takes the slot from 10 back to 8, and the reply holds the
      // two complete repetitions.
      slot = slot_at_mark;
    }
    if (error == -19118) {
      std::int32_t end[4] = {services::transactions::end_kind::rollback, usr, s, 0};
      dstpendtrans2(end);
    }
    // Restored for the next request, which would otherwise start its work at the frame that
    // failed.
    w(s, stm::active_com) = first_frame;
    w(s, stm::cursor_order_base) = mixed ? base : 0;
    autocommit(usr, s, mixed && done > 0 ? 1 : 0);
    reply_pairs(payload, pairs, slot);
    pairs.release();
    r[er::status] = error;
    r[er::rows] = done;
    return;
  }
  reply_pairs(payload, pairs, slot);
  pairs.release();
  r[er::rows] = done;
  w(s, stm::cursor_order_base) = mixed ? base : 0;
  // A statement with both cursors and other frames passes 1, since its cursors are still to be
  // fetched from.
  r[er::status] = autocommit(usr, s, mixed ? 1 : 0);
}

// The frames an early batch runs: none when a frame needs input values or is of a kind
// the batch cannot run.
std::int32_t early_frames(std::int32_t s) {
  std::int32_t k = 0;
  for (std::int32_t fr = s + stm::com; fr != 0; fr = w(fr, com::next_com)) {
    switch (type_of(fr)) {
      case 1: case 2: case 16: case 57: case 58: case 59: case 84: case 85:
        break;
      case 3: case 4: case 6: case 7: case 9: case 10:
        // One frame that needs input values rules out the whole early run, because the client has
        // had no chance to send any.
        if (w(section_of(fr), sd::input_size) > 0) return 0;
        ++k;
        break;
      default:
        return 0;
    }
  }
  return k;
}

// Runs the batch of a freshly compiled statement and inserts its reply into the compile
// reply at word P[1].
void early_batch(std::int32_t* record, std::int32_t* payload) {
  const std::int32_t n = record[0];
  const std::int32_t usr = record[er::session];
  const std::int32_t s = record[er::statement];
  // A refusal here is silent: the compile reply stays as it is.
  if (n <= 0 || !statement_open::session_statement(usr, s)) return;
  const std::int32_t k = early_frames(s);
  if (k == 0) return;
  // The reply's own header is included, as the batch runs on a payload of its own: one frame run
  // once needs 2 + 3 = 5 words.
  const std::int64_t need = std::int64_t{pair_words} * k * n + rp::header_words;
  // In a compile reply this word is the place to insert at. It must lie inside the used part,
  // behind the header and behind the words that will announce the result.
  const std::int32_t at = payload[rp::shape];
  if (need > std::int64_t{payload[rp::capacity]} - payload[rp::used] || at < rp::header_words ||
      at > payload[rp::used] || at <= early_result_words) {
    return;
  }
  const std::int32_t area = services::stmtpool::allocate_bytes(static_cast<std::int32_t>(4 * need));
  if (area == 0) return;
  std::int32_t* temporary = &w(area, 0);
  // The value 3 serves twice: as the used length of an empty payload and as the shape word that
  // batch demands.
  temporary[rp::used] = temporary[rp::shape] = rp::header_words;
  temporary[rp::capacity] = static_cast<std::int32_t>(need);
  std::array<std::int32_t, driver::execution_record::words> run{1, usr, s, 0, n, 0};
  batch(run.data(), temporary);
  const std::int32_t m = std::clamp(temporary[rp::used], 0, static_cast<std::int32_t>(need));
  if (m >= rp::header_words) {
    // Opens a gap of m words. With the insert position at 20, 50 used words and m = 5, words 20 to
    // 49 move to 25 to 54. Source and target overlap, hence memmove.
    std::memmove(payload + at + m, payload + at, static_cast<std::size_t>(payload[rp::used] - at) * 4);
    // The three header words of the temporary payload are not copied; status, pc and row count
    // take their place, so the block still has m words.
    payload[at] = run[er::status];
    payload[at + 1] = run[er::pc];
    payload[at + 2] = run[er::rows];
    std::copy_n(temporary + rp::first_data, m - rp::header_words, payload + at + rp::header_words);
    payload[rp::used] += m;
    // The insert position moves behind the new block, to 25 in the example, and the used words
    // become 55.
    payload[rp::shape] += m;
    payload[early_result_at] = at;
    payload[early_result_words] = m;
  }
  services::stmtpool::free_record(area);
}

// The checks every handler makes first: the statement belongs to the session; for 68 also
// the cursor, on the statement's level.
bool valid(std::int32_t* r, bool with_cursor) {
  // The order matters: the level test reads the statement's record, which must first be known to
  // belong to the session.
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
// Shares the loop of the plain fetch; the flag adds the stricter checks and takes the kind from
// the request.
TAVIK_API void dsaxf3(std::int32_t* r, std::int32_t* payload) {
  if (rr::valid(r, false)) rr::fetch(r, payload, true);
}
// The pc word carries a cursor in this request and the next, so it is tested along with the
// statement before it is used.
TAVIK_API void dsexc3(std::int32_t* r, std::int32_t* payload) {
  if (rr::valid(r, true)) rr::positioned(r, payload);
}
TAVIK_API void dsaxc3(std::int32_t* r, std::int32_t* payload) {
  if (rr::valid(r, true)) rr::positioned_rows(r, payload);
}
TAVIK_API void dsarx3(std::int32_t* r, std::int32_t* payload) {
  if (rr::valid(r, false)) rr::batch(r, payload);
}
// Skips `valid`, because early_batch makes its own session test and leaves the reply unchanged on
// a mismatch.
TAVIK_API void dsearlyarx3(std::int32_t* record, std::int32_t* payload) { rr::early_batch(record, payload); }
