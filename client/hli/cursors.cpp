/*
 * Opens, fetches from, closes and names cursors, keeping each statement in a record reached by an
 * integer handle. An OPEN is not sent when it is asked for: the statement becomes the one pending
 * statement, and its first fetch carries the open flag and the assembled input, unless other work
 * sends the OPEN ahead through delop3_c. Pending OPENs, fetch requests and returned rows share one
 * parameter area. A reply with several rows leaves the first there and moves the rest to an array
 * on the statement, which later fetches read before asking the engine again. Moves between states
 * are looked up with next_state, where a value below 1 is a refusal that becomes the result.
 */
#include "client/hli/cursors.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "client/hli/connections.h"
#include "client/hli/params.h"
#include "client/hli/state.h"
#include "client/hli/statements.h"
#include "client/hli/transactions.h"
#include "client/request/engine_stubs.h"
#include "client/request/request_block.h"
#include "runtime/text/bytes.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::hli {
namespace {

// Parameter-list kinds the cursor operations read.
namespace cursor_kind {
inline constexpr std::int32_t cursor_name = 5;
inline constexpr std::int32_t absolute = 35;
inline constexpr std::int32_t relative = 36;
inline constexpr std::int32_t scroll = 37;
inline constexpr std::int32_t reference_cursor = 43;
inline constexpr std::int32_t reopenable = 44;
inline constexpr std::int32_t hold = 45;
}  // namespace cursor_kind

// Words of a fetch request's header record.
namespace fetch_header {
inline constexpr std::int32_t status = 0;  // the open flag on the way out
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t statement = 2;
inline constexpr std::int32_t more_rows = 3;  // the statement-transaction kind of request 96 on the way out
// In a reply a value below zero means the count is not known yet; fetch_cursor_row then keeps the
// count it has stored.
inline constexpr std::int32_t row_count = 4;
// The two fetch paths read this word differently: fetch_cursor_row tests bit 0, while defur3 reads
// it as decimal digits.
inline constexpr std::int32_t flags = 5;
inline constexpr std::int32_t words = 6;
}  // namespace fetch_header

// Word 0 of the parameter area counts this header as well as the data, so a length equal to
// area_header means that no data is there.
constexpr std::int32_t area_header = client::word_buffer::data;
constexpr std::int32_t most_rows = 100;
constexpr std::int32_t extended_fetch_level = 30;
constexpr std::int32_t held_close_level = 32;
constexpr std::int32_t holdability_level = 35;
constexpr std::int32_t scroll_count_level = 20;
constexpr std::int32_t extended_fetch_kind = 30;
constexpr std::int32_t orientation_byte = 12;
// Room set aside for the row number in front of the input. Rounded up to words it takes (7 + 3) /
// 4 = 2, the same 2 words that a scrolling fetch without an OPEN sends.
constexpr std::int32_t orientation_bytes = 7;
// Ten digits are enough for the magnitude of a 32-bit row number.
constexpr std::int32_t orientation_precision = 10;
constexpr std::uint8_t null_indicator = 255;
constexpr std::int32_t row_warning_bit = 2;
// Goes out in word 0 of the same request that sets holdability, where deustmsetholdability3_c
// sends 2 or 3 instead.
constexpr std::int32_t close_cursor_option = 1;

// Codes in control[0] for which OPEN finds its statement by cursor and enters the cursor's name in
// the name table.
constexpr std::array<std::int32_t, 11> dynamic_open_codes{13, 14, 15, 18, 19, 20, 87, 91, 92, 93, 94};
constexpr std::array<std::int32_t, 2> dynamic_close_codes{101, 102};

Decom3& dk() { return decom3(); }
// Keep the handle rather than the pointer: the code calls this again after calls that allocate,
// release or send, and handle 0 stands for no record.
std::int32_t* at(std::int32_t index) { return record(index); }

void set_row_warning() { interface_record()[iface::warning_bits] |= 1 << row_warning_bit; }

// Without a connection the level is 0, so each comparison with a level takes the branch for the
// oldest engine.
std::int32_t level_now() {
  const std::int32_t* c = current_connection_record();
  return c == nullptr ? 0 : c[conn::level];
}

bool has(const std::int32_t* params, void* const* /*addresses*/, std::int32_t kind) {
  std::int32_t index = 0;
  return params != nullptr && find_param(params, kind, 1, &index) > 0;
}

// Whether the call's list names an absolute or a relative row: every fetch asks both, and one
// walk of the list answers them.
struct FetchOrientationKinds {
  bool absolute = false;
  bool relative = false;
};
FetchOrientationKinds fetch_orientation_kinds(const std::int32_t* params) {
  FetchOrientationKinds found;
  if (params == nullptr) return found;
  // params[0] holds the number of entries, and the entries are numbered from 1.
  for (std::int32_t position = 1; position <= params[0]; ++position) {
    const std::int32_t kind = param_entry(params, position)[param::kind];
    found.absolute = found.absolute || kind == cursor_kind::absolute;
    found.relative = found.relative || kind == cursor_kind::relative;
  }
  return found;
}

// Looks a cursor up by the call's reference: by cursor for the codes that name a cursor,
// by statement otherwise.
std::int32_t look_up(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses,
                     bool by_cursor) {
  std::int32_t status = 0;
  std::int32_t h = 0;
  // The lookups take the identifier by address, so they get a copy and area[0] keeps the caller's
  // value.
  std::int32_t identifier = area[0];
  if (by_cursor) {
    deluc2_c(&status, &h, &identifier, params, addresses, control[3]);
  } else {
    std::array<char, name_bytes> name{};
    std::int32_t length = 0;
    delus2_c(&status, &h, &identifier, name.data(), &length, params, addresses, control[3], stmt_code::unknown_statement);
  }
  // A lookup that could not look (no interface record, no connection) says so; "not found"
  // is the caller's own code.
  if (h == 0 && status < 0 && status != stmt_code::unknown_statement && status != stmt_code::cursor_not_found) control[1] = status;
  return h;
}

// Runs the fetch request the level asks for with the header record.
void send_fetch(std::array<std::int32_t, fetch_header::words>& h) {
  if (level_now() < extended_fetch_level) {
    send_with_parameter_area(h.data(), dsarf4);
  } else {
    h[fetch_header::more_rows] = extended_fetch_kind;
    h[fetch_header::row_count] = 0;
    send_with_parameter_area(h.data(), dsaxf4);
  }
}

// Clears the pending OPEN when it is the statement's.
bool take_pending(std::int32_t h) {
  Decom3& d = dk();
  if (d.pending_statement != h) return false;
  d.pending_statement = 0;
  d.assembled_input_length = 0;
  // The kind can still be read here because clearing the pending statement leaves pending_kind
  // alone.
  return d.pending_kind == pending_open;
}

// Closes the statement's cursor on the engine (request 119); a statement whose cursor is not
// open there is left as it is.
std::int32_t close_on_server(std::int32_t h) {
  // Word 0 carries the option out and the status back.
  std::array<std::int32_t, server_context_words> r{close_cursor_option, dk().user_session,
                                                   at(h)[stmt::server_statement]};
  dsstm4(r.data());
  return r[0];
}

// CLOSE after the statement was found.
std::int32_t close_statement(std::int32_t h, std::int32_t mode) {
  // Fetched rows that were not read yet are dropped first. With no saved context the cursor is
  // closed, and a mode other than 0 also releases the statement on the engine and hands the record
  // to derca3. With a saved context the CLOSE ends just the innermost OPEN and brings back the one
  // before it.
  Decom3& d = dk();
  deustmreleasearray2_c(h);
  std::int32_t* s = at(h);
  if (d.pending_statement == h) {
    const bool open_pending = d.pending_kind == pending_open;
    take_pending(h);
    // The waiting OPEN was not sent, but it counts as done, so that the CLOSE is looked up from
    // the open state, as a fetch would do it.
    if (open_pending) {
      const std::int32_t opened = next_state(s[stmt::state], Column::open);
      if (opened < 1) return opened;
      s[stmt::state] = opened;
    }
  }
  const std::int32_t closed = next_state(s[stmt::state], Column::close);
  if (closed < 1) return closed;
  s[stmt::position] = position::closed;
  // A value above zero is the handle of the newest saved context.
  if (s[stmt::saved_contexts] <= 0) {
    s[stmt::state] = closed;
    deustmclosearray2_c(h);
    if (mode == 0) {
      // Cursors with holdability 1 or 2 are closed on the engine at once. For the others no
      // request goes out, and decls3_c notes in the position that the engine may still have them
      // open.
      if (level_now() >= held_close_level && (s[stmt::holdability] == 1 || s[stmt::holdability] == 2)) {
        close_on_server(h);
      }
    } else {
      if (at(h)[stmt::server_statement] != 0) release_on_server(h);
      std::int32_t ignored = 0;
      std::int32_t slot = h;
      derca3(&ignored, &slot);
    }
    return 0;
  }
  // The saved contexts form a stack linked through `previous`. After three OPENs of a reopenable
  // cursor the stack is B, then A, then 0: the first CLOSE restores what B holds and leaves A on
  // top, the second restores A and leaves 0, and the third takes the plain path above.
  const std::int32_t top = s[stmt::saved_contexts];
  s[stmt::position] = at(top)[saved_context::position];
  s[stmt::state] = at(top)[saved_context::state];
  // The link must be read before the release, which ends the record's life.
  const std::int32_t previous = at(top)[saved_context::previous];
  std::int32_t slot = top;
  release(slot);
  s = at(h);
  s[stmt::saved_contexts] = previous;
  std::array<std::int32_t, server_context_words> r{0, d.user_session, s[stmt::server_statement]};
  dspop4(r.data());
  if (r[0] < 0) {
    d.deferred_error = 1;
    return r[0];
  }
  interface_record()[iface::deferred_request] = 1;
  return 0;
}

// Compiles a cursor again with another scroll flag before it is opened (from the state the
// end of a transaction leaves) or when a cursor is allocated on it (from state 0); a failed
// release sets the deferred-request flag as the caller says.
std::int32_t recompile_for_scroll(std::int32_t h, std::int32_t wanted, bool allocating = false) {
  Decom3& d = dk();
  // The compile below works with the same shared pending fields. Both values are put back once it
  // has succeeded, so that the OPEN still finds the input its caller assembled.
  const std::int32_t pending = d.pending_statement;
  const std::int32_t assembled = d.assembled_input_length;
  std::int32_t* s = at(h);
  // The flag is set before the compile and compared after it; a statement that comes out with a
  // different flag is refused.
  s[stmt::scroll] = wanted;
  const std::int32_t owner = current_connection_record()[conn::current_context];
  if (s[stmt::owner] != owner) derus3_c(h, owner);
  if (at(h)[stmt::server_statement] != 0) {
    // The engine's old statement goes before a new one is compiled. If it can't be released, the
    // record is handed to derca3 and the handle must not be used again.
    const std::int32_t st = release_on_server(h);
    if (st != 0) {
      d.deferred_error = 1;
      interface_record()[iface::deferred_request] = allocating ? 1 : 0;
      std::int32_t ignored = 0;
      std::int32_t slot = h;
      derca3(&ignored, &slot);
      return st;
    }
  }
  s = at(h);
  s[stmt::server_statement] = 0;
  s[stmt::state] = allocating ? stmt_state::allocated : next_state(s[stmt::state], Column::transaction_end);
  // This word has two uses: it takes the compile option in and brings the compile's status back,
  // which is tested below.
  s[stmt::server_status] = compile_option::prepare;
  if (s[stmt::text] == 0) return stmt_code::unknown_open;
  const std::int32_t* text = at(s[stmt::text]);
  // The text record starts with its length, so the characters begin one word in. A stored width of
  // 0 counts as 1.
  decmd3_c(h, reinterpret_cast<const std::uint8_t*>(text + 1), 0, text[0], s[stmt::text_width] == 0 ? 1 : s[stmt::text_width]);
  // The compile goes by identifier, so this checks that the identifier still leads to the same
  // record before the code relies on h again.
  if (find_statement(at(h)[stmt::identifier]) != h) return stmt_code::unknown_open;
  s = at(h);
  if (s[stmt::server_status] != 0) return s[stmt::server_status];
  if (s[stmt::scroll] != wanted) return wanted == 1 ? stmt_code::wanted_forward : stmt_code::wanted_scroll;
  std::int32_t st = 0;
  dedmd3(&st, &h);
  if (st != 0) {
    std::int32_t ignored = 0;
    std::int32_t slot = h;
    derca3(&ignored, &slot);
    return st;
  }
  s = at(h);
  s[stmt::generation] = d.ddl_generation;
  s[stmt::state] = stmt_state::dynamic_closed;
  d.pending_statement = pending;
  d.assembled_input_length = assembled;
  return 0;
}

// The state a fetch moves statement h to, below 1 when it is refused, with `result` then
// saying why: its own pending OPEN counts as done first, another statement's pending OPEN
// is sent first.
std::int32_t state_after_fetch(std::int32_t h, bool open_pending, std::int32_t& result) {
  Decom3& d = dk();
  // The state is worked out in a local; the callers store it once they see a value of at least 1.
  std::int32_t state = at(h)[stmt::state];
  if (open_pending) {
    state = next_state(state, Column::open);
    if (state < 1) {
      result = state;
      return state;
    }
  } else if (d.pending_statement != 0) {
    // If what waits is not an OPEN, delop3_c returns status 0 without sending, and the fetch goes
    // on.
    std::int32_t st = 0;
    delop3_c(&st, d.pending_statement);
    if (st != 0) {
      result = st;
      // The callers test for a value below 1, so 0 stops them while `result` holds the engine's
      // status.
      return 0;
    }
  }
  const std::int32_t fetched = next_state(state, Column::fetch);
  if (fetched < 1) result = fetched;
  return fetched;
}

}  // namespace
}  // namespace tavik::hli

using namespace tavik::hli;

// Sends the pending OPEN as a request of its own, for callers that cannot leave it to the
// statement's first fetch. It does nothing and reports 0 unless `statement` is the pending one and
// what waits is an OPEN. Once the request has gone out the pending mark and the input length are
// cleared whatever the answer, but the state moves on only for status 0.
void delop3_c(std::int32_t* status, std::int32_t statement) {
  Decom3& d = dk();
  *status = 0;
  if (d.pending_kind != pending_open || statement == 0 || d.pending_statement != statement) return;
  std::int32_t* s = at(statement);
  const std::int32_t type = s[stmt::type];
  const std::int32_t next = next_state(s[stmt::state], type < 3 || type == 16 ? Column::open : Column::execute);
  // A refusal by the state table returns before anything is changed, so the OPEN is still pending.
  if (next < 1) {
    *status = next;
    return;
  }
  s[stmt::position] = position::opened;
  std::int32_t* p = parameter_area();
  // The input length is in bytes and word 0 counts words, rounded up: 5 bytes give (5 + 3) / 4 = 2
  // words after the header. Word 2 tells how many words the area can take.
  p[0] = (d.assembled_input_length + 3) / 4 + area_header;
  p[2] = d.parameter_area_capacity;
  std::array<std::int32_t, server_context_words> r{0, d.user_session, s[stmt::server_statement]};
  dsopn4(r.data(), p);
  d.assembled_input_length = 0;
  d.pending_statement = 0;
  if (r[0] == 0) {
    at(statement)[stmt::state] = next;
  } else {
    *status = r[0];
    d.deferred_error = 1;
  }
}

// Applies the end of a transaction to the statements of a context: rows are dropped, positions
// become closed and states move by the transaction_end column. `mode` has two meanings: the
// statement whose handle equals it is skipped, which is how defur3 leaves out the one it is
// running, and the value 1 takes in cursors with a holdability, which are otherwise passed over.
void decla3_c(std::int32_t mode, std::int32_t context) {
  Decom3& d = dk();
  if (context == 0) return;
  // The link is read after the body has run, so the body must not free statement records.
  for (std::int32_t h = at(context)[ident::statements]; h != 0; h = at(h)[stmt::owner_link]) {
    if (h == mode) continue;
    std::int32_t* s = at(h);
    if (s[stmt::holdability] != 0 && mode != 1) continue;
    // An OPEN that waits across the end of the transaction is dropped, so no later fetch or
    // delop3_c sends it.
    if (d.pending_statement == h) {
      d.pending_statement = 0;
      d.assembled_input_length = 0;
    }
    deustmreleasearray2_c(h);
    s = at(h);
    s[stmt::state] = next_state(s[stmt::state], Column::transaction_end);
    s[stmt::position] = position::closed;
    if (s[stmt::state] == stmt_state::static_closed && (s[stmt::type] < 3 || s[stmt::type] == 16)) {
      while (at(h)[stmt::saved_contexts] > 0) {
        release(at(h)[stmt::saved_contexts]);
        std::array<std::int32_t, server_context_words> r{0, d.user_session, at(h)[stmt::server_statement]};
        dspop4(r.data());
        if (r[0] != 0) break;
      }
    }
  }
}

// Gives a prepared query or routine call a cursor name and fixes its options. The name is read
// first, then the statement is found and its class checked, the options are stored, the statement
// is compiled again if its scroll flag differs from the one asked for, and the name is entered
// last. A routine call can be neither held nor reopenable.
void deadc3(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses) {
  Decom3& d = dk();
  std::int32_t& result = control[1];
  result = 0;
  std::int32_t* r = interface_record();
  if (r == nullptr) {
    result = hli_code::bad_interface_record;
    return;
  }
  const std::int32_t* c = current_connection_record();
  if (c == nullptr) {
    result = hli_code::not_connected;
    return;
  }
  std::array<char, name_bytes> name{};
  // The hash and the comparison below cover all name_bytes characters, so a short name must be
  // padded with blanks to match its other uses.
  name.fill(' ');
  std::int32_t length = name_bytes;
  std::int32_t st = 0;
  degdn2_c(&st, params, addresses, cursor_kind::reference_cursor, name.data(), &length);
  if (st != 0 || length == 0 || name[0] == ' ') {
    result = stmt_code::cursor_name_unknown;
    return;
  }
  std::int32_t h = 0;
  std::int32_t identifier = area[0];
  std::array<char, name_bytes> statement_name{};
  std::int32_t statement_length = 0;
  delus2_c(&st, &h, &identifier, statement_name.data(), &statement_length, params, addresses, control[3],
           stmt_code::statement_name_bad);
  if (h == 0) {
    result = stmt_code::statement_name_bad;
    return;
  }
  std::int32_t* s = at(h);
  const bool call = s[stmt::statement_class] == stmt_class::routine_call;
  if (s[stmt::statement_class] != stmt_class::query && !call) {
    result = stmt_code::not_a_query;
    return;
  }
  if (has(params, addresses, cursor_kind::hold)) {
    if (call) {
      result = stmt_code::held_call;
      return;
    }
    // 3 records the wish to hold without telling the engine; the first OPEN turns it into 2 and
    // sends it.
    s[stmt::holdability] = 3;
  } else {
    s[stmt::holdability] = 0;
  }
  if (has(params, addresses, cursor_kind::reopenable)) {
    if (call) {
      result = stmt_code::reopen_call;
      return;
    }
    s[stmt::reopenable] = 1;
  }
  const std::int32_t scroll = has(params, addresses, cursor_kind::scroll) ? 1 : 0;
  if (scroll != s[stmt::scroll]) {
    if (const std::int32_t changed = recompile_for_scroll(h, scroll, true); changed != 0) {
      result = changed;
      return;
    }
  }
  std::int32_t hv = 0;
  hash_c(&hv, reinterpret_cast<const std::uint8_t*>(name.data()), 0, name_bytes);
  std::int32_t& head = at(d.cursor_names)[name_bucket(hv)];
  // Two names clash only when kind, module, channel and the padded name all agree, so another
  // module or connection may use the same name.
  for (std::int32_t e = head; e != 0; e = at(e)[name_entry::link]) {
    const std::int32_t* n = at(e);
    if (n[name_entry::kind] == allocated_cursor_name && n[name_entry::module] == control[3] &&
        n[name_entry::channel] == c[conn::channel] && std::memcmp(n + name_entry::name, name.data(), name_bytes) == 0) {
      result = stmt_code::cursor_name_unknown;
      return;
    }
  }
  // A statement carries at most one name entry, so a second name for the same statement is
  // refused.
  if (at(h)[stmt::cursor_name_entry] != 0) {
    result = stmt_code::cursor_named_already;
    return;
  }
  const std::int32_t e =
      add_name_entry(d.cursor_names, control[3], c[conn::channel], h, allocated_cursor_name, name.data());
  if (e == 0) {
    result = hli_code::area_exhausted;
    return;
  }
  at(h)[stmt::cursor_name_entry] = e;
}

// Tells the engine whether the cursor outlives its transaction, and stores the value when the
// engine agrees. Below holdability_level no request is sent: 0 is just stored, and any other value
// is refused.
void deustmsetholdability3_c(std::int32_t* status, std::int32_t statement, std::int32_t holdability) {
  *status = 0;
  std::int32_t* s = at(statement);
  if (level_now() < holdability_level) {
    if (holdability != 0) {
      *status = stmt_code::holdability_level;
      return;
    }
    s[stmt::holdability] = 0;
    return;
  }
  // Holdability 0 sends 3 - 0 = 3, while 1 and 2 both send 3 - 1 = 2: the engine is not told the
  // difference between them, which matters to deopn3_c.
  std::array<std::int32_t, server_context_words> r{3 - std::min(holdability, 1), dk().user_session,
                                                    s[stmt::server_statement]};
  dsstm4(r.data());
  *status = r[0];
  if (r[0] == 0) at(statement)[stmt::holdability] = holdability;
}

// Chooses how many rows one fetch asks for: the statement's own setting if it is above zero, else
// the connection's, else as many as the parameter area holds. The result lies between 1 and
// most_rows.
void deustmarraysize2_c(std::int32_t* size, std::int32_t statement) {
  const std::int32_t* s = at(statement);
  std::int32_t n = s[stmt::array_size];
  const std::int32_t* c = current_connection_record();
  if (n <= 0 && c != nullptr) n = c[conn::fetch_array_size];
  // The area's size is in bytes and the row length in words. With 32768 bytes and rows of 200
  // words this gives 8192 / 200 = 40; rows of 20 words would give 409, which is cut to 100.
  if (n <= 0) n = s[stmt::row_length] <= 0 ? 1 : (dk().parameter_area_size / 4) / s[stmt::row_length];
  *size = std::clamp(n, 1, most_rows);
}

// Puts away what a fetch brought beyond its first row, which stays in the parameter area for the
// caller. The reply's status is moved behind the stored rows and the header is rewritten to look
// like a success with more to come, so the caller delivers the first row now and meets the status
// when the array is used up.
void deustmsavearray2_c(std::int32_t* handle, std::int32_t statement, std::int32_t area, std::int32_t* header) {
  std::int32_t* s = at(statement);
  const std::int32_t* p = at(area);
  // row_length already includes the area header. With 10 words of data in a row and five rows
  // returned, the area is 50 words beyond the header, and 40 words are left to store.
  const std::int32_t extra = std::max(p[0] - s[stmt::row_length], 0);
  // An array that is large enough is used again; a smaller one is released and replaced.
  if (s[stmt::array] != 0 && s[stmt::array_allocated] < extra) deustmreleasearray2_c(statement);
  s = at(statement);
  if (s[stmt::array] == 0) {
    // Even with nothing to store an array is made, because fetch_cursor_row looks for a stored end
    // status only on a statement that has one.
    const std::int32_t array = allocate(std::max(4 * extra, 1));
    if (array == 0) {
      *handle = 0;
      return;
    }
    s = at(statement);
    s[stmt::array] = array;
    s[stmt::array_allocated] = std::max(extra, 1);
  }
  if (extra > 0) std::memcpy(at(s[stmt::array]), at(area) + s[stmt::row_length], 4 * static_cast<std::size_t>(extra));
  s[stmt::array_used] = extra;
  s[stmt::read_position] = 0;
  s[stmt::end_status] = header[fetch_header::status];
  // The bit is 1 when the engine said that no rows follow this batch. deustmgetrow2_c subtracts 1
  // from it, which gives 0 for no more rows and -1 for more.
  deustmsetarraystatus2_c(statement, header[fetch_header::more_rows] == 0 ? 1 : 0);
  header[fetch_header::status] = 0;
  header[fetch_header::more_rows] = -1;
  *handle = at(statement)[stmt::array];
}

// Delivers the next stored row as if a request had just been answered, filling both the area and
// the header. Status 0 means the header is to be used, either with a row or with the end status
// kept from the batch; status -1 means the array has nothing left and the engine must be asked.
void deustmgetrow2_c(std::int32_t* status, std::int32_t* header, std::int32_t area, std::int32_t statement) {
  *status = -1;
  header[fetch_header::status] = 0;
  std::int32_t* s = at(statement);
  header[fetch_header::more_rows] = deustmgetarraystatus2_c(statement) - 1;
  std::int32_t* p = at(area);
  if (s[stmt::array] != 0 && s[stmt::read_position] < s[stmt::array_used]) {
    // Stored rows lie one after another without headers, so the header length is taken off and
    // written anew into the area.
    const std::int32_t words = s[stmt::row_length] - area_header;
    std::memcpy(p + area_header, at(s[stmt::array]) + s[stmt::read_position], 4 * static_cast<std::size_t>(words));
    s[stmt::read_position] += words;
    // While rows or an end status are still waiting the row must not look like the last one, or
    // the next fetch would report the end and the status would be lost.
    if (s[stmt::read_position] < s[stmt::array_used] || s[stmt::end_status] != 0) header[fetch_header::more_rows] = -1;
    p[0] = s[stmt::row_length];
    p[1] = area_header;
    header[fetch_header::row_count] = 0;
    header[fetch_header::flags] = 0;
    *status = 0;
    return;
  }
  header[fetch_header::status] = s[stmt::end_status];
  // The end status is handed out once; the fetch after it finds 0 here and gets -1.
  s[stmt::end_status] = 0;
  if (header[fetch_header::status] != 0) {
    // The end status is the fetch's outcome; the area holds no row for it.
    p[0] = area_header;
    *status = 0;
  }
}

// Frees the array and forgets its rows and the end status. deustmclosearray2_c is the lighter form
// that keeps the storage for the next batch.
void deustmreleasearray2_c(std::int32_t statement) {
  std::int32_t* s = at(statement);
  if (s[stmt::array] != 0) {
    std::int32_t slot = s[stmt::array];
    release(slot);
  }
  s[stmt::array] = 0;
  s[stmt::array_used] = 0;
  s[stmt::array_allocated] = 0;
  s[stmt::read_position] = 0;
  s[stmt::end_status] = 0;
}

// Marks the stored rows as read but keeps the storage, so that a cursor opened again can fill it
// without a new allocation.
void deustmclosearray2_c(std::int32_t statement) {
  std::int32_t* s = at(statement);
  if (s[stmt::array] == 0) return;
  s[stmt::read_position] = s[stmt::array_used];
  // The status that ended the batch belongs to the cursor as it was: the next OPEN's first
  // FETCH must ask the engine.
  s[stmt::end_status] = 0;
}

// The fetch status and the array status share the statement's status_bits word, each with its own
// position and width.
void deustmsetfetchstatus2_c(std::int32_t statement, std::int32_t value) {
  mdrsbts0_c(&at(statement)[stmt::status_bits], fetch_bits::fetch_status_at, fetch_bits::fetch_status_width, value);
}
std::int32_t deustmgetfetchstatus2_c(std::int32_t statement) {
  return mdrxbts0_c(at(statement)[stmt::status_bits], fetch_bits::fetch_status_at, fetch_bits::fetch_status_width);
}
void deustmsetarraystatus2_c(std::int32_t statement, std::int32_t value) {
  mdrsbts0_c(&at(statement)[stmt::status_bits], fetch_bits::array_status_at, 1, value);
}
std::int32_t deustmgetarraystatus2_c(std::int32_t statement) {
  return mdrxbts0_c(at(statement)[stmt::status_bits], fetch_bits::array_status_at, 1);
}

// Checks an OPEN, prepares the statement for it and leaves it pending; no open request is sent for
// it here. On the way the engine may still be asked to send another statement's waiting OPEN,
// change holdability, compile the statement again, or save the present context when a reopenable
// cursor is already open. The input must already be assembled when this is called, since a
// statement with parameters and no input is refused.
void deopn3_c(std::int32_t* control, std::int32_t mode, std::int32_t* area, const std::int32_t* params,
              void* const* addresses) {
  Decom3& d = dk();
  std::int32_t& result = control[1];
  result = 0;
  const bool dynamic = std::ranges::find(dynamic_open_codes, control[0]) != dynamic_open_codes.end();
  std::int32_t h = look_up(control, area, params, addresses, dynamic);
  if (h == 0) {
    if (result == 0) result = dynamic ? stmt_code::unknown_open : stmt_code::unknown_statement;
    return;
  }
  if (dynamic && at(h)[stmt::cursor_name_entry] == 0) {
    // A dynamic cursor enters its name at its first OPEN. A name that is absent or can't be read
    // is not an error here; the statement then simply stays without an entry.
    std::array<char, name_bytes> name{};
    name.fill(' ');
    std::int32_t length = name_bytes;
    std::int32_t st = 0;
    degdn2_c(&st, params, addresses, cursor_kind::cursor_name, name.data(), &length);
    if (st == 0 && length > 0) {
      std::int32_t hv = 0;
      hash_c(&hv, reinterpret_cast<const std::uint8_t*>(name.data()), 0, name_bytes);
      bool known = false;
      for (std::int32_t e = at(d.cursor_names)[name_bucket(hv)]; e != 0; e = at(e)[name_entry::link]) {
        // The match is on the statement and not on the name, so a statement that already has an
        // entry in this bucket is not entered twice.
        known = known || at(e)[name_entry::statement] == h;
      }
      if (!known) {
        const std::int32_t e = add_name_entry(d.cursor_names, control[3], current_connection_record()[conn::channel],
                                              h, declared_cursor_name, name.data());
        if (e == 0) {
          result = hli_code::area_exhausted;
          return;
        }
        at(h)[stmt::cursor_name_entry] = e;
      }
    }
  }
  if (d.pending_statement == h) {
    // Its own OPEN still waits: the new OPEN, with the input written for it, takes its
    // place and nothing goes out.
    d.pending_statement = 0;
  } else if (d.pending_statement != 0 && d.pending_kind == pending_open) {
    std::int32_t st = 0;
    // There is room for one pending statement only, so the other cursor's OPEN goes out before
    // this one takes the place.
    delop3_c(&st, d.pending_statement);
    if (st != 0) {
      result = st;
      return;
    }
  }
  const std::int32_t opened = next_state(at(h)[stmt::state], Column::open);
  if (opened < 1) {
    result = opened;
    return;
  }
  const std::int32_t current = at(h)[stmt::holdability];
  // Holdability 1 lasts for one OPEN and 2 stays with the cursor. A hold in the list, or a mode
  // other than 0 and 1, asks for 1; without them 1 falls back to 0, while 0 and 2 stay. An
  // allocated cursor's 3 becomes 2 whatever the list says. So a cursor goes from 0 to 1 when
  // opened with hold and back to 0 at the next OPEN without it, while one allocated with hold goes
  // from 3 to 2 and stays there.
  std::int32_t wanted = 1;
  if (!has(params, addresses, cursor_kind::hold) && (mode == 0 || mode == 1)) wanted = current == 1 ? 0 : current;
  if (current == 3) wanted = 2;
  if (wanted != current) {
    // The engine changes the holdability of a closed statement only: a cursor closed while it
    // ran there is closed there first.
    std::int32_t st = 0;
    if (at(h)[stmt::position] == position::closed_running && level_now() >= holdability_level) {
      st = close_on_server(h);
    }
    if (st == 0) deustmsetholdability3_c(&st, h, wanted);
    if (st != 0) {
      result = st;
      return;
    }
  }
  // A cursor named by reference got its scroll flag in deadc3, so the list of this call is not
  // compared for it.
  if (opened == stmt_state::dynamic_open && !has(params, addresses, cursor_kind::reference_cursor)) {
    const std::int32_t scroll = has(params, addresses, cursor_kind::scroll) ? 1 : 0;
    if (scroll != at(h)[stmt::scroll]) {
      if (const std::int32_t st = recompile_for_scroll(h, scroll); st != 0) {
        result = st;
        return;
      }
      // The statement compiled again is a new one on the engine: it is held as the cursor is.
      if (const std::int32_t held = at(h)[stmt::holdability]; held == 1 || held == 2) {
        std::int32_t st = 0;
        deustmsetholdability3_c(&st, h, held);
        if (st != 0) {
          result = st;
          return;
        }
      }
    }
  }
  if (needs_compile_again(h)) {
    // Preparing again can return another handle, so h is replaced before its record is read below;
    // on 0 the result has already been set.
    h = prepare_again(control, h, &result, stmt_code::unknown_open);
    if (h == 0) return;
  }
  std::int32_t* s = at(h);
  if (s[stmt::statement_class] != stmt_class::query && s[stmt::statement_class] != stmt_class::routine_call) {
    result = stmt_code::not_a_query;
    return;
  }
  if (d.assembled_input_length == 0 && input_count(h) > 0) {
    result = stmt_code::open_input_missing;
    return;
  }
  std::int32_t* r = interface_record();
  r[iface::deferred_request] = 0;
  s = at(h);
  const bool reopenable = mode == 1 || s[stmt::reopenable] != 0 || has(params, addresses, cursor_kind::reopenable);
  if (reopenable && s[stmt::statement_class] == stmt_class::routine_call) {
    s[stmt::reopenable] = 0;
    result = stmt_code::reopen_call;
    return;
  }
  bool pushed = false;
  switch (s[stmt::state]) {
    case stmt_state::compiled:
    case stmt_state::dynamic_closed:
    case stmt_state::dynamic_failed_fetch:
      s[stmt::state] = s[stmt::state] == stmt_state::compiled ? stmt_state::static_closed : stmt_state::dynamic_closed;
      // Marks that a second OPEN is allowed although nothing is saved yet; without this mark the
      // default case below answers already_open.
      if (reopenable) s[stmt::saved_contexts] = reopen_allowed;
      break;
    case stmt_state::static_closed:
    case stmt_state::static_failed_fetch:
      break;
    default: {
      if (s[stmt::saved_contexts] == 0) {
        result = stmt_code::already_open;
        r[iface::deferred_request] = 0;
        return;
      }
      // The record is allocated before the engine is asked to save its context, so running out of
      // room leaves the engine's side as it was.
      const std::int32_t saved = allocate(saved_context::bytes);
      if (saved == 0) {
        result = hli_code::area_exhausted;
        r[iface::deferred_request] = 0;
        return;
      }
      s = at(h);
      std::array<std::int32_t, server_context_words> rr{0, d.user_session, s[stmt::server_statement]};
      dspsh4(rr.data());
      if (rr[0] != 0) {
        std::int32_t slot = saved;
        release(slot);
        result = rr[0];
        d.deferred_error = 1;
        r[iface::deferred_request] = 0;
        std::int32_t ignored = 0;
        derca3(&ignored, &h);
        return;
      }
      s = at(h);
      std::int32_t* c = at(saved);
      // The reopen_allowed mark is no handle, so the first saved context ends the chain with 0
      // instead.
      c[saved_context::previous] = s[stmt::saved_contexts] == reopen_allowed ? 0 : s[stmt::saved_contexts];
      c[saved_context::state] = s[stmt::state];
      c[saved_context::position] = s[stmt::position];
      s[stmt::state] = opened;
      s[stmt::saved_contexts] = saved;
      pushed = true;
      break;
    }
  }
  // Rows still stored belong to the earlier OPEN and must not be delivered for this one.
  deustmclosearray2_c(h);
  s = at(h);
  s[stmt::position] = position::opened;
  d.pending_statement = h;
  d.pending_kind = pending_open;
  if (!pushed) {
    // Row 0 is the place before the first row, and a count of -1 means unknown until a reply tells
    // it.
    s[stmt::current_row] = 0;
    s[stmt::row_count] = -1;
  }
}

// Fetches one row into the parameter area and leaves the outcome in control[1]. The row comes from
// the statement's array when one is stored there, otherwise from a request that also carries the
// cursor's pending OPEN. `statement` receives the handle even when the fetch is then refused, and
// 0 when no statement was found.
void tavik::hli::fetch_cursor_row(std::int32_t* control, std::int32_t* area, const std::int32_t* params,
                                  void* const* addresses, std::int32_t& statement) {
  Decom3& d = dk();
  std::int32_t& result = control[1];
  result = 0;
  const std::int32_t h = look_up(control, area, params, addresses, true);
  statement = h;
  if (h == 0) {
    if (result == 0) result = stmt_code::unknown_cursor;
    return;
  }
  const bool open_pending = d.pending_statement == h && d.pending_kind == pending_open;
  const std::int32_t fetched = state_after_fetch(h, open_pending, result);
  if (fetched < 1) return;
  std::int32_t* s = at(h);
  s[stmt::state] = fetched;
  const std::int32_t type = s[stmt::type];
  const bool scroll = scrollable_type(type);
  if (!scroll && !forward_type(type)) {
    result = stmt_code::not_a_cursor;
    return;
  }
  const auto [absolute, relative] = fetch_orientation_kinds(params);
  std::int32_t n = 0;
  bool from_end = false;
  if (!scroll && (absolute || relative)) {
    result = stmt_code::forward_only;
    return;
  }
  if (scroll) {
    // Without an orientation a scrolling cursor moves to the next row; a relative value is counted
    // from the current row.
    n = s[stmt::current_row] + 1;
    if (absolute || relative) {
      std::int32_t index = 0;
      const std::int32_t position =
          deppi2_c(params, addresses, absolute ? cursor_kind::absolute : cursor_kind::relative, 1, &index);
      std::int32_t st = 0;
      const std::int32_t value = degiv2_c(&st, params, addresses, position, index);
      if (st != 0) {
        result = st;
        return;
      }
      n = absolute ? value : s[stmt::current_row] + value;
      if (absolute && n < 0) {
        // With 10 rows known, -1 becomes -1 + 10 + 1 = 10 and -10 becomes 1. -11 stays negative
        // and ends below as no row. With the count unknown the number is kept as one counted from
        // the end.
        if (s[stmt::row_count] >= 0 && -n <= s[stmt::row_count]) {
          n += s[stmt::row_count] + 1;
        } else if (s[stmt::row_count] < 0) {
          from_end = true;
        }
      }
    }
  }
  std::int32_t* p = parameter_area();
  p[1] = area_header;
  p[2] = s[stmt::row_length];
  std::int32_t open_flag = 0;
  // Turns the waiting OPEN into part of this fetch. For a scrolling cursor the input moves up by 7
  // bytes to make room for the row number in front; memmove is needed because the two ranges can
  // overlap. The length is again rounded up to words: 5 bytes of input make 12 bytes, and (5 + 10)
  // / 4 = 3.
  const auto set_up_open = [&] {
    if (scroll) {
      auto* data = reinterpret_cast<std::uint8_t*>(p + area_header);
      std::memmove(data + orientation_bytes, data, static_cast<std::size_t>(d.assembled_input_length));
      p[0] = (d.assembled_input_length + 10) / 4 + area_header;
    } else {
      p[0] = (d.assembled_input_length + 3) / 4 + area_header;
    }
    open_flag = 1;
    d.pending_statement = 0;
    d.assembled_input_length = 0;
  };
  if (open_pending) {
    set_up_open();
  } else {
    p[0] = area_header + (scroll ? 2 : 0);
  }
  auto* bytes = reinterpret_cast<std::uint8_t*>(p);
  std::array<std::int32_t, fetch_header::words> header{};
  // Closes the cursor after a failed request and keeps the statement. The closed state is then
  // changed to its failed-fetch form, which deopn3_c accepts for a new OPEN. The result is set
  // after the close so that it holds the engine's status.
  const auto fail = [&](std::int32_t status) {
    close_statement(h, 0);
    result = status;
    d.deferred_error = 1;
    std::int32_t* c = at(h);
    if (c[stmt::state] == stmt_state::static_closed) c[stmt::state] = stmt_state::static_failed_fetch;
    if (c[stmt::state] == stmt_state::dynamic_closed) c[stmt::state] = stmt_state::dynamic_failed_fetch;
  };
  if (scroll) {
    // Below the level that counts rows from the end, the last row is asked for by a NULL
    // orientation; every other fetch names its row number, one counted from the end as well.
    bool null_orientation = false;
    if (level_now() < scroll_count_level && from_end && s[stmt::row_count] < 0) {
      bytes[orientation_byte] = null_indicator;
      null_orientation = n == -1;
      if (n != -1) {
        // The engine tells the row count in the answer to a fetch with no orientation.
        header = {open_flag, d.user_session, s[stmt::server_statement], 0, 0, 0};
        p[2] = s[stmt::row_length];
        dsarf4(header.data(), p);
        if (header[0] < 0) return fail(header[0]);
        s = at(h);
        // The fetch without an orientation landed on the last row, so the count is also the
        // current row. With 50 rows, -3 becomes -3 + 50 + 1 = 48 and from here on is an ordinary
        // row number.
        if (header[fetch_header::row_count] > 0) {
          s[stmt::row_count] = header[fetch_header::row_count];
          s[stmt::current_row] = header[fetch_header::row_count];
          n += s[stmt::row_count] + 1;
          from_end = false;
        }
        set_up_open();
        s[stmt::position] = header[fetch_header::more_rows] != 0 ? position::on_row : position::on_last;
      }
    }
    if (!from_end) {
      // The current row is left one past the end, so that a relative -1 comes back to the last
      // row: with 10 rows, asking for row 14 leaves 11, and 11 - 1 is 10.
      if (s[stmt::row_count] >= 0 && s[stmt::row_count] < n) {
        s[stmt::position] = position::after_last;
        s[stmt::current_row] = s[stmt::row_count] + 1;
        result = stmt_code::no_row;
        return;
      }
      if (n < 1) {
        s[stmt::position] = position::opened;
        s[stmt::current_row] = 0;
        result = stmt_code::no_row;
        return;
      }
    }
    if (!null_orientation) {
      // Describes where the row number goes in the area, its precision and a scale of 0. From
      // scroll_count_level up a number counted from the end is sent as it is, with its minus sign.
      const std::array<std::int32_t, 3> desc{orientation_byte, orientation_precision, 0};
      std::int32_t st = 0;
      mdrcxi_c(&st, bytes, desc.data(), n);
      if (st != 0) {
        result = stmt_code::row_number;
        return;
      }
    }
  } else if (s[stmt::position] == position::on_last || s[stmt::position] == position::after_last) {
    // The last row delivered came with word that none follow, so the end is reported without
    // asking the engine.
    s[stmt::position] = position::after_last;
    result = stmt_code::no_row;
    return;
  }
  std::int32_t delivered = -1;
  // When this fetch carries an OPEN the array is passed by, since the request has to go out for
  // the cursor to be opened at all.
  if (s[stmt::array] != 0 && open_flag == 0) deustmgetrow2_c(&delivered, header.data(), d.parameter_area, h);
  if (delivered != 0) {
    s = at(h);
    std::int32_t k = 1;
    // Several rows are asked for only when the cursor is forward, not reopenable and not held. For
    // a reopenable one, opening it again or closing the inner OPEN would throw away rows fetched
    // ahead.
    if (!scroll && s[stmt::saved_contexts] == 0 && s[stmt::holdability] == 0) deustmarraysize2_c(&k, h);
    p = parameter_area();
    // Room for k rows behind a single header: three rows with 10 words of data each need 30 words
    // and one header.
    p[2] = (s[stmt::row_length] - area_header) * k + area_header;
    header = {open_flag, d.user_session, s[stmt::server_statement], 0, 0, 0};
    send_fetch(header);
    p = parameter_area();
    s = at(h);
    const std::int32_t row_words = s[stmt::row_length] - area_header;
    if ((row_words > 0 && p[0] - area_header > row_words) || header[0] != 0) {
      // A failure that came with at most one row is not put off: the header stays negative and
      // fail() below closes the cursor at once. If more rows came before the failure, they are
      // delivered first, and the stored status reaches fail() in the fetch that finds the array
      // used up.
      if (header[0] >= 0 || p[0] > s[stmt::row_length]) {
        std::int32_t handle = 0;
        deustmsavearray2_c(&handle, h, d.parameter_area, header.data());
        if (handle == 0) {
          result = hli_code::area_exhausted;
          return;
        }
      }
    }
  }
  if (header[0] < 0) return fail(header[0]);
  s = at(h);
  if (scroll) {
    if (header[fetch_header::row_count] < 0) {
      s[stmt::current_row] = n;
    } else {
      s[stmt::row_count] = header[fetch_header::row_count];
      // A row counted from the end becomes an ordinary number now that the count is known: -3 of
      // 10 rows is 8. Below scroll_count_level the request was for the last row, so the count
      // itself is the row. A number past the end is cut to one after the last, so 14 of 10 rows
      // gives 11.
      if (n < 0) n = level_now() < scroll_count_level ? s[stmt::row_count] : n + s[stmt::row_count] + 1;
      s[stmt::current_row] = std::min(n, s[stmt::row_count] + 1);
    }
  }
  if ((header[fetch_header::flags] & 1) != 0) set_row_warning();
  if (parameter_area()[0] > area_header) {
    // The area now holds the row, so no input is left in it for a later OPEN to count.
    d.assembled_input_length = 0;
    s[stmt::position] = header[fetch_header::more_rows] != 0 ? position::on_row : position::on_last;
  } else {
    result = stmt_code::no_row;
    s[stmt::position] = position::after_last;
  }
}

// Fetches a row for callers that have no use for the statement's handle.
void defnr3(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses) {
  std::int32_t statement = 0;
  fetch_cursor_row(control, area, params, addresses, statement);
}

// Runs a statement that must give exactly one row: none gives no_row and several give more_rows.
// It sends a pending OPEN with the request, as fetch_cursor_row does, but finds the statement by
// identifier alone, stores no rows, and drops the statement when the request fails.
void defur3(std::int32_t* control, std::int32_t* area) {
  Decom3& d = dk();
  std::int32_t& result = control[1];
  result = 0;
  const std::int32_t h = find_statement(area[0]);
  if (h == 0 || (at(h)[stmt::name_kind] == 1 && (control[0] == 38 || control[0] == 40))) {
    result = stmt_code::unknown_cursor;
    return;
  }
  const bool open_pending = d.pending_statement == h && d.pending_kind == pending_open;
  const std::int32_t fetched = state_after_fetch(h, open_pending, result);
  if (fetched < 1) return;
  std::int32_t* s = at(h);
  s[stmt::state] = fetched;
  if (s[stmt::position] == position::on_last || s[stmt::position] == position::after_last) {
    result = stmt_code::no_row;
    return;
  }
  std::array<std::int32_t, fetch_header::words> header{0, d.user_session, s[stmt::server_statement], 0, 0, 0};
  std::int32_t* p = parameter_area();
  p[1] = area_header;
  // Asks for room for two rows, since a second row is what shows that there are too many: with 10
  // words of data in a row this is 20 words and one header.
  p[2] = 2 * s[stmt::row_length] - area_header;
  if (open_pending) {
    p[0] = (d.assembled_input_length + 3) / 4 + area_header;
    // The area also carries the input out, so the room must not be less than the input's own
    // length.
    p[2] = std::max(p[0], p[2]);
    header[0] = 1;
    d.pending_statement = 0;
    d.assembled_input_length = 0;
  } else {
    p[0] = area_header;
  }
  const std::int32_t type = s[stmt::type];
  if (call_with_parameters(type)) {
    header[3] = 1;
    send_with_parameter_area(header.data(), dsarc4);
  } else {
    send_fetch(header);
  }
  if (header[0] < 0) {
    result = header[0];
    // Unlike a failed cursor fetch, which keeps the statement, this gives it up on the engine and
    // in the client; h must not be used after derca3.
    if (at(h)[stmt::server_statement] != 0) release_on_server(h);
    std::int32_t ignored = 0;
    std::int32_t slot = h;
    derca3(&ignored, &slot);
    d.deferred_error = 1;
    return;
  }
  // The hundreds digit says that the call ended the transaction, so the context's other statements
  // are moved on to match, with h itself left out. Flags of 101 bring both this and the row
  // warning, and 100 brings this alone.
  if (call_with_parameters(type) && (header[fetch_header::flags] / 100) % 10 != 0) {
    decla3_c(h, current_connection_record()[conn::current_context]);
  }
  if (header[fetch_header::flags] % 10 != 0) set_row_warning();
  s = at(h);
  const std::int32_t row_words = s[stmt::row_length] - area_header;
  // A statement without output columns has no row words; it counts as 0 rows, which also avoids a
  // division by zero.
  const std::int32_t rows = row_words <= 0 ? 0 : (parameter_area()[0] - area_header) / row_words;
  if (rows == 1) {
    // With the last row noted, another call for the same statement ends early with no_row.
    if (header[fetch_header::more_rows] == 0) s[stmt::position] = position::on_last;
  } else {
    result = rows > 1 ? stmt_code::more_rows : stmt_code::no_row;
  }
}

// Closes the cursor found by the call's reference, by cursor for the dynamic codes and by
// statement for the others. close_statement does the work; what is added here is the note that the
// engine may still have the cursor open.
void decls3_c(std::int32_t* control, std::int32_t mode, std::int32_t* area, const std::int32_t* params,
              void* const* addresses) {
  std::int32_t& result = control[1];
  result = 0;
  const bool dynamic = std::ranges::find(dynamic_close_codes, control[0]) != dynamic_close_codes.end();
  const std::int32_t h = look_up(control, area, params, addresses, dynamic);
  if (h == 0) {
    if (result == 0) result = stmt_code::unknown_cursor;
    return;
  }
  const std::int32_t* s = at(h);
  // This must be worked out before the close, which clears the pending OPEN and overwrites the
  // position. It is true when the cursor was opened on the engine and close_statement is going to
  // send nothing for it: it is not held, it has no saved context, and its OPEN is no longer
  // waiting.
  const bool running = s[stmt::position] != position::closed &&
                       s[stmt::position] != position::closed_running && s[stmt::holdability] != 1 &&
                       s[stmt::holdability] != 2 && s[stmt::saved_contexts] <= 0 &&
                       !(dk().pending_statement == h && dk().pending_kind == pending_open);
  result = close_statement(h, mode);
  // deopn3_c looks for this position and closes the cursor on the engine before it changes
  // holdability. With a mode other than 0 the record has gone to derca3, so it must not be touched
  // here.
  if (result == 0 && mode == 0 && running) at(h)[stmt::position] = position::closed_running;
}
