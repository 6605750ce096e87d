// The small session requests (see the header).
#include "server/requests/session_requests.h"

#include <algorithm>
#include <cstring>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "server/requests/statement_open.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::server::requests::session_requests {
namespace {

namespace ub = exec::usr_block;
namespace lv = exec::lvl;
using services::stmtpool::w;

constexpr std::int32_t statement_reply_word = 3;

std::uint8_t* session_bytes(std::int32_t p, std::int32_t word) { return reinterpret_cast<std::uint8_t*>(&w(p, word)); }

// Leaves the error in the session's rvec_rcode as well and hands it back, so that a caller can put
// the same value into record[0].
std::int32_t session_fail(std::int32_t usr, std::int32_t error) {
  w(usr, ub::rvec_rcode) = error;
  return error;
}

// tp is a record index, and 0 means the session has none, so it is tested before the state is read
// through it.
bool transaction_running(std::int32_t usr) {
  const std::int32_t tp = w(usr, ub::tp);
  return tp != 0 && w(tp, exec::tp::transaction_state) != 0;
}

// Releases every statement of the level and of its cursor chain; 0 or the first failure.
std::int32_t release_level_statements(std::int32_t usr, std::int32_t level) {
  constexpr std::int32_t closed_cursor = 6;
  constexpr std::int32_t cursor_area = 35;
  // Both loops read the head of their chain anew on every pass, so they end only if dsrst3 unlinks
  // what it releases. A failed release returns at once and leaves the rest of the chains in place.
  while (w(level, lv::stm) != 0) {
    std::int32_t release[3] = {0, usr, w(level, lv::stm)};
    dsrst3(release);
    if (release[0] != 0) return release[0];
  }
  while (w(level, lv::cucb) != 0) {
    const std::int32_t c = w(level, lv::cucb);
    // A cursor whose area still reads a row is closed before its release.
    if (const std::int32_t area = w(c, cursor_area); area > 0 && w(area, 0) == -1 && w(area, 15) > 1) {
      w(c, exec::stm::status) = closed_cursor;
    }
    std::int32_t release[3] = {0, usr, c};
    dsrst3(release);
    if (release[0] != 0) return release[0];
  }
  return 0;
}

// Makes the session's current level's ident its current user.
void adopt_level(std::int32_t usr) {
  // The new level must already be in ub::lvl and must not be 0. Under the session's own ident
  // progid becomes 0: with session ident 5, a level of ident 8 gives 8 and a level of ident 5
  // gives 0.
  const std::int32_t level = w(usr, ub::lvl);
  w(usr, ub::progid) = w(level, lv::id) == w(usr, ub::id) ? 0 : w(level, lv::id);
  std::memcpy(session_bytes(usr, ub::current_user), session_bytes(level, lv::name), exec::name_bytes);
  // Trailing blanks do not count: OWNER padded with blanks gives 5, a wholly blank name gives 0.
  std::int32_t length = exec::name_bytes;
  const std::uint8_t* name = session_bytes(level, lv::name);
  while (length > 0 && name[length - 1] == ' ') --length;
  w(usr, ub::current_user_length) = length;
}

}  // namespace
}  // namespace tavik::server::requests::session_requests

namespace ssr = tavik::server::requests::session_requests;

TAVIK_API void dsgvm3(std::int32_t* record, std::int32_t* words) {
  if (tavik::server::requests::statement_open::session_statement(record[1], record[2])) {
    record[0] = 0;
  } else {
    dssec2(record);
  }
  words[0] = ssr::statement_reply_word;
  words[1] = ssr::statement_reply_word;
}

TAVIK_API void dsius3(std::int32_t* record, std::int32_t* state, std::int32_t* user, std::int32_t* ident) {
  namespace ub = tavik::exec::usr_block;
  using tavik::services::stmtpool::w;
  const std::int32_t usr = record[1];
  const std::int32_t tp = w(usr, ub::tp);
  std::int32_t transaction = tp != 0 ? w(tp, tavik::exec::tp::transaction_state) : 0;
  // A nonzero loadcb is reported as state 1, but only while no transaction state is set; a running
  // transaction keeps its own state.
  if (transaction == 0 && w(usr, ub::loadcb) != 0) transaction = 1;
  state[0] = transaction;
  state[1] = w(usr, ub::transaction_view);
  state[2] = w(usr, ub::transaction_start) == 3 ? 2 : w(usr, ub::transaction_start);
  // Copying 18 bytes leaves the last two of the 20-byte field as the caller passed them.
  std::memcpy(user, ssr::session_bytes(usr, ub::name), ssr::name_field_bytes);
  const std::int32_t level = w(usr, ub::lvl);
  auto* to = reinterpret_cast<std::uint8_t*>(ident);
  if (level != 0 && w(level, tavik::exec::lvl::id) != w(usr, ub::id)) {
    std::memcpy(to, ssr::session_bytes(level, tavik::exec::lvl::name), ssr::name_field_bytes);
  } else {
    std::fill_n(to, ssr::name_field_bytes, std::uint8_t{' '});
  }
  record[0] = 0;
}

TAVIK_API void dslea3(std::int32_t* record) {
  namespace ub = tavik::exec::usr_block;
  namespace lv = tavik::exec::lvl;
  using tavik::services::stmtpool::w;
  const std::int32_t usr = record[1];
  const std::int32_t level = w(usr, ub::lvl);
  if (ssr::transaction_running(usr)) {
    record[0] = ssr::session_fail(usr, ssr::code::transaction_running);
    return;
  }
  // Level 0 must be ruled out before its words are read. A level with the session's own ident, or
  // with nothing behind it, cannot be left.
  if (level == 0 || w(level, lv::id) == w(usr, ub::id) || w(level, lv::next) == 0) {
    record[0] = ssr::session_fail(usr, ssr::code::no_enter);
    return;
  }
  const std::int32_t next = w(level, lv::next);
  if (record[0] >= 1) {
    // Kept for reuse at the end of the chain.
    w(level, lv::usr) = 0;
    std::int32_t last = next;
    while (w(last, lv::next) != 0) last = w(last, lv::next);
    w(last, lv::next) = level;
    // The left level still points at next here; without this 0 the chain would be a ring and a
    // later walk to its end would not stop.
    w(level, lv::next) = 0;
  } else {
    // The statements go before the level that anchors them. A failed release returns with the
    // level still current.
    if (const std::int32_t r = ssr::release_level_statements(usr, level); r != 0) {
      record[0] = r;
      return;
    }
    w(level, lv::usr) = 0;
    tavik::services::stmtpool::free_record(level);
  }
  // adopt_level reads the current level from the session, so next must be stored first.
  w(usr, ub::lvl) = next;
  ssr::adopt_level(usr);
  record[0] = 0;
  record[2] = next;
}

TAVIK_API void dslgt3(std::int32_t* record, const std::int32_t* values) {
  namespace stm = tavik::exec::stm;
  namespace com = tavik::exec::com;
  namespace sd = tavik::exec::section_descriptor;
  namespace tda = tavik::exec::tda;
  using tavik::services::stmtpool::w;
  if (!tavik::server::requests::statement_open::session_statement(record[1], record[2])) return dssec2(record);
  const std::int32_t frame = w(record[2], stm::active_com);
  const std::int32_t d = w(frame, com::sd);
  const std::int32_t list = w(d, sd::permanent_start);
  const std::int32_t outputs = w(d, sd::output_start);
  if (list <= 0 || w(d, sd::permanent_size) <= 0 || outputs <= 0) {
    record[0] = ssr::session_fail(record[1], tavik::services::sessions::code::other_table);
    return;
  }
  // Two steps lead to the table's words: the descriptor's word at list holds an offset, which is
  // then applied to the frame's data area. With 40 there, t points at word 40 of stg.
  std::int32_t* t = &w(w(frame, com::stg), w(d, list));
  t[tda::lid] = values[0];
  t[tda::handle_second] = values[1];
  t[tda::table_kind] = values[2];
  t[tda::key_length] = values[3];
  t[tda::record_length] = values[4];
  w(d, outputs + 1) = values[4];
  record[0] = 0;
}
