// The session's SQL path, the command records and table descriptors of statements, the
// scroll position, the preparation of positioned statements, pool records for the
// compilers, the system's exclusive mode and the thread's record (see sessions.h).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>

#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/write_sets.h"
#include "runtime/platform/thread_vars.h"
#include "services/messages/messages.h"
#include "services/sessions/session_support.h"
#include "services/sessions/sessions.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::services::sessions {
namespace {

namespace ub = exec::usr_block;
namespace stm = exec::stm;
namespace tda = exec::tda;

constexpr std::int32_t read_only_context = 31;  // TP READ_WRITE_MODE of a read-only transaction

bool one_of(std::int32_t v, std::initializer_list<std::int32_t> set) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

std::uint8_t* path_of(std::int32_t session) {
  return reinterpret_cast<std::uint8_t*>(record(record(session)[ub::lvl]) + exec::lvl::path);
}

std::int32_t program_type(std::int32_t statement) {
  const std::int32_t d = record(statement)[stm::sd];
  return d > 0 ? record(d)[exec::section_descriptor::program_type] : 0;
}

// The row-layer record of a session: its words from TRV_COND on.
std::int32_t* row_layer_record(std::int32_t session) { return record(session) + ub::trv_cond; }

// The row of a cursor with a row-id list into dp: re-read by its read-set position, under
// the cursor's own transaction context when it has one, and then kept in that context's
// read set too. 0 or the error.
std::int32_t reread_listed_row(std::int32_t session, std::int32_t c, std::int32_t* dp, std::int32_t row) {
  const std::int32_t* cursor = record(c);
  // The list record itself bounds the row too: LRIDSZ is never trusted past it.
  if (row < 1 || row > cursor[stm::lridsz] || 2 * row > sql_pool_record_words(dbdyn2, cursor[stm::lrid])) {
    return code::bad_record_number;
  }
  const std::int32_t* entry = record(cursor[stm::lrid]) + 2 * (row - 1);
  if (entry[0] == 0 || entry[1] == 0) return code::no_matching_record;
  const std::int32_t own = cursor[stm::tp];
  const bool owns_context = own != 0 && record(own)[exec::tp::owner_stm] == c;
  std::int32_t& session_context = record(session)[ub::tp];
  const std::int32_t outer = session_context;
  if (owns_context) session_context = own;
  durrr1(dp, row_layer_record(session), entry);
  session_context = outer;
  // 100: the read set holds no record before the entry's position, so nothing was read and
  // dp still holds the row of an earlier call; going on would change that row.
  if (dp[tda::status] > 0) return code::no_matching_record;
  if (dp[tda::status] < 0) return dp[tda::status];
  if (owns_context) duwsr1(dp, record(own) + exec::tp::rs_queue);
  return 0;
}

// The table of statement p, or 0: the first of its own command's list.
std::int32_t table_of(std::int32_t p) {
  const std::int32_t t = find_table(own_command(p), [](std::int32_t) { return true; });
  return t != 0 ? record(t)[tda::handle_second] : 0;
}

// Steps of the positioned statement p on row `row` of cursor c; 0 or the error.
std::int32_t prepare_positioned(std::int32_t session, std::int32_t row, std::int32_t c, std::int32_t p) {
  const std::int32_t tc = program_type(c);
  const std::int32_t tp = program_type(p);
  constexpr std::int32_t update = 5;
  constexpr std::int32_t remove = 8;
  if (one_of(tc, {1, 16, 57, 59}) && tp == update) return code::update_read_only;
  if (one_of(tc, {1, 57}) && tp == remove) return code::delete_read_only;
  if (!one_of(tc, {2, 16, 58, 59}) || !one_of(tp, {update, remove})) return code::unexpected_type;

  const auto first = [](std::int32_t) { return true; };
  const std::int32_t dc_index = find_table(own_command(c), first);
  const std::int32_t dp_index = find_table(own_command(p), first);
  if (dc_index == 0 || dp_index == 0) return code::other_table;
  std::int32_t* dc = record(dc_index);
  std::int32_t* dp = record(dp_index);
  if (dc[tda::handle_second] != dp[tda::handle_second]) return code::other_table;

  const std::int32_t context = record(session)[ub::tp];
  if (context != 0 && record(context)[exec::tp::read_write_mode] == read_only_context) return code::read_only;

  if (record(c)[stm::lrid] != 0) {
    if (const std::int32_t r = reread_listed_row(session, c, dp, row); r != 0) return r;
  } else {
    if (row != 1) return code::bad_record_number;
    std::memcpy(dp + tda::key_area, dc + tda::key_area,
                static_cast<std::size_t>(std::max(0, dp[tda::record_length])));
  }

  // The change works on the row as the transaction has it now, not as the cursor fetched it:
  // a change of that row since the fetch (through this cursor, another one or a searched
  // statement) is kept, and a row deleted since, or moved to another key, leaves the cursor
  // on no row. A cursor through an index needs the base row read in any case; over the table
  // itself the row is read again only when the transaction has changes of its own.
  const std::int32_t not_on_row = tp == update ? code::update_not_on_row : code::delete_not_on_row;
  const bool own_changes = context != 0 && record(context)[exec::tp::tss] != 0;
  if (dc[tda::base_tname] == 0 && !own_changes) return 0;
  exec::rowlayer::read_own_changes(dp, row_layer_record(session));
  if (dp[tda::status] == exec::rowlayer::code::end_of_data) return not_on_row;
  if (dp[tda::status] < 0) return dp[tda::status];
  return 0;
}

}  // namespace
}  // namespace tavik::services::sessions

// --- The session's SQL path ------------------------------------------------------------------

TAVIK_API void dsgph2(std::int32_t* status, std::uint8_t* path) {
  using namespace tavik::services::sessions;
  std::memcpy(path, path_of(status[1]), tavik::exec::lvl::path_bytes);
  status[0] = 0;
}

TAVIK_API void dssph2(std::int32_t* status, const std::uint8_t* path) {
  using namespace tavik::services::sessions;
  std::memcpy(path_of(status[1]), path, tavik::exec::lvl::path_bytes);
  status[0] = 0;
}

// --- Statements ------------------------------------------------------------------------------

TAVIK_API void dsenc2(std::int32_t* status) {
  using namespace tavik::services::sessions;
  namespace stm = tavik::exec::stm;
  const std::int32_t s = status[2];
  std::int32_t command = own_command(s);
  for (std::int32_t k = 1; k < status[0]; ++k) {
    command = record(command)[tavik::exec::com::next_com];
    if (command == 0) command = own_command(s);
  }
  record(s)[stm::active_com] = command;
  status[0] = 0;
}

TAVIK_API void dssrn2(std::int32_t* status) {
  using namespace tavik::services::sessions;
  constexpr std::int32_t row_number = 4;
  const auto fail = [status](std::int32_t code) {
    answer(status, code);
    if (status[1] > 0) record(status[1])[tavik::exec::usr_block::rvec_bitvec] = 0;
    status[row_number] = -1;
  };
  const auto slot = scroll_slot(status[2]);
  if (!slot) return fail(code::scroll_corrupt);
  std::int32_t converted = 0;
  std::int32_t row = 0;
  mdrcix(&converted, &row, slot->area, slot->descriptor.data());
  if (converted != 0) return fail(converted - scroll_conversion_base);
  status[0] = 0;
  status[row_number] = row;
}

TAVIK_API void dspru2_c(std::int32_t* status, std::int32_t c, std::int32_t p) {
  using namespace tavik::services::sessions;
  namespace ub = tavik::exec::usr_block;
  const std::int32_t r = prepare_positioned(status[1], status[0], c, p);
  if (r == 0) {
    status[0] = 0;
    return;
  }
  answer(status, r);
  if (status[1] <= 0) return;
  // The read-only refusals name the statement's table in their message; no other error of
  // the preparation has parts.
  std::int32_t* user = record(status[1]);
  const bool names_table = r == code::update_read_only || r == code::delete_read_only;
  user[ub::rvec_bitvec] = names_table ? tavik::exec::dscsu2[tavik::exec::su::class_duplicate] : 0;
  if (names_table) user[ub::rvec_tname] = table_of(p);
}

TAVIK_API void dspru2(std::int32_t* status, const std::int32_t* c, const std::int32_t* p) {
  dspru2_c(status, *c, *p);
}

TAVIK_API void dsfindlobtda2_c(std::int32_t* status, std::int32_t* tda, std::int32_t statement) {
  using namespace tavik::services::sessions;
  constexpr std::int32_t read_access = 4;
  *tda = find_table(own_command(statement),
                    [](std::int32_t t) { return record(t)[tavik::exec::tda::access_mode] < read_access; });
  status[0] = *tda != 0 ? 0 : tavik::services::code::invalid_parameter;
}

TAVIK_API void dsfindlobtda2(std::int32_t* status, std::int32_t* tda, const std::int32_t* statement) {
  dsfindlobtda2_c(status, tda, *statement);
}

TAVIK_API void dsfindtnametda2_c(std::int32_t* status, std::int32_t* tda, std::int32_t statement,
                                 std::int32_t tname) {
  using namespace tavik::services::sessions;
  *tda = find_table(own_command(statement),
                    [tname](std::int32_t t) { return record(t)[tavik::exec::tda::handle_second] == tname; });
  status[0] = *tda != 0 ? 0 : tavik::services::code::invalid_parameter;
}

TAVIK_API void dsfindtnametda2(std::int32_t* status, std::int32_t* tda, const std::int32_t* statement,
                               const std::int32_t* tname) {
  dsfindtnametda2_c(status, tda, *statement, *tname);
}

// --- Pool records for the compilers ----------------------------------------------------------

TAVIK_API void dsaps2(std::int32_t* record, const std::int32_t* size) {
  *record = 0;
  if (*size > 0 && dbdyn2 != nullptr) dgspa2_c(dbdyn2, record, *size);
}

TAVIK_API void dscop2(const std::int32_t* record, const std::int32_t* offset, const void* source,
                      const std::int32_t* length) {
  // In pieces of at most 32,764 bytes at consecutive offsets: together one whole copy.
  constexpr std::int32_t piece = 32764;
  auto* target = reinterpret_cast<std::uint8_t*>(tavik::services::sessions::record(*record)) + *offset;
  const auto* from = static_cast<const std::uint8_t*>(source);
  for (std::int32_t done = 0; done < *length; done += piece) {
    std::memcpy(target + done, from + done, static_cast<std::size_t>(std::min(piece, *length - done)));
  }
}

// --- The system ------------------------------------------------------------------------------

TAVIK_API void dsslm2(std::int32_t* status) {
  using namespace tavik::services::sessions;
  namespace sys = tavik::exec::sys;
  const std::int32_t system = tavik::sql_pool_system_record(dbdyn2);
  if (system == 0) {
    status[0] = tavik::services::code::invalid_system;
    return;
  }
  const std::int32_t session = status[1];
  std::int32_t* s = record(system);
  tavik::exec::rowlayer::Hold hold(s + sys::s);
  if (status[0] == 1) {
    // The holder's session index marks the mode: the connect handlers test it for non-zero,
    // and only that session (or its clean-up) may switch it off again.
    if (session <= 0) {
      status[0] = tavik::services::code::invalid_parameter;
    } else if (s[sys::usecount] > 1) {
      status[0] = code::not_exclusive;
    } else {
      s[sys::system_exclusive] = session;
      status[0] = 0;
    }
    return;
  }
  if (s[sys::system_exclusive] != 0 && s[sys::system_exclusive] != session) {
    status[0] = tavik::services::code::invalid_parameter;
    return;
  }
  s[sys::system_exclusive] = 0;
  status[0] = 0;
}

TAVIK_API void dsith2(std::int32_t* status) {
  // Called at engine start before other threads use thread variables; the atomic flag only
  // keeps a second start in the same process from asking again.
  static std::atomic<bool> done{false};
  if (done.load()) {
    status[0] = 0;
    return;
  }
  mdrthi(status);
  // -2: the variables were set up before, by a start that did not come through here.
  constexpr std::int32_t already_set_up = -2;
  if (status[0] == already_set_up) status[0] = 0;
  if (status[0] == 0) done.store(true);
}

TAVIK_API void dsthg2_c(std::int32_t* status, std::int32_t* thr, std::int32_t u) {
  using namespace tavik::services::sessions;
  namespace thr_ = tavik::exec::thr;
  constexpr std::int32_t thread_record_variable = 1;
  std::int32_t s[2] = {};
  std::intptr_t value = 0;
  mdrthg_c(s, &value, thread_record_variable);
  *thr = s[0] == 0 && value > 0 ? static_cast<std::int32_t>(value) : 0;
  if (*thr == 0) {
    status[0] = code::no_thread_variable;
    return;
  }
  record(*thr)[thr_::usr_start + tavik::exec::usr_block::cha] = record(u)[tavik::exec::usr_block::cha];
  status[0] = 0;
}

TAVIK_API void dsthg2(std::int32_t* status, std::int32_t* thr, const std::int32_t* u) {
  dsthg2_c(status, thr, *u);
}
