// Channels and connect.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/text/login_password.h"
#include "runtime/text/stored_password.h"
#include "server/comm/comm_kernel.h"
#include "server/requests/execution_driver.h"
#include "server/session/channels.h"
#include "server/session/session_support.h"
#include "services/engine/engine.h"
#include "services/moves/value_moves.h"
#include "services/sessions/sessions.h"

namespace tavik::server::session {
namespace {

namespace sy = exec::sys;
namespace ub = exec::usr_block;
namespace ch = exec::cha;
namespace lv = exec::lvl;
namespace cr = connect_record;
namespace es = services::engine;

constexpr std::int32_t connect_first_pc = 2;
constexpr std::int32_t client_node_bytes = 128;
constexpr std::int32_t session_seed = 987654321;
constexpr std::int32_t session_gbs_action = 1000;
constexpr std::int32_t autocommit_off = 88;
constexpr std::int32_t simulated_clock_mode_1 = 1;
constexpr std::int32_t simulated_clock_mode_100 = 100;

std::uint8_t* bytes_at(std::int32_t record, std::int32_t k) { return reinterpret_cast<std::uint8_t*>(&w(record, k)); }

// Counts the bytes up to the last one that is not a blank: "AB  " gives 2, and an empty or
// all-blank text gives 0.
std::int32_t significant(std::span<const std::uint8_t> text) {
  auto n = static_cast<std::int32_t>(text.size());
  while (n > 0 && text[static_cast<std::size_t>(n - 1)] == ' ') --n;
  return n;
}

// A 128-byte name field: the text, blank padded.
void put_name(std::uint8_t* field, std::span<const std::uint8_t> text) {
  // A text longer than the field is cut to its size, so the padding length below cannot go
  // negative.
  const std::size_t n = std::min<std::size_t>(text.size(), exec::name_bytes);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, ' ', exec::name_bytes - n);
}

// A refused connect before the session exists: the system's own session keeps the error
// while the system runs normally.
void refuse_early(std::int32_t* status, std::int32_t system, std::int32_t error) {
  // Zeros for the session and its level tell the caller that nothing was created, so connect uses
  // this only before the session exists or after it has been freed.
  status[0] = error;
  status[1] = 0;
  status[2] = 0;
  if (system != 0 && w(system, sy::system_status) == es::system_status::running) {
    w(system + sy::usr_start, ub::rvec_rcode) = error;
  }
}

// Returns 0 when the pool has no room. Otherwise the session goes to the head of the channel's
// chain at once, before any password check, so ending the channel also finds sessions whose
// connect was refused.
std::int32_t new_session(std::int32_t channel) {
  const std::int32_t u = allocate_bytes(4 * ub::words);
  if (u == 0) return 0;
  w(u, ub::gbs_action) = session_gbs_action;
  // An id of -1 marks a session without an admitted ident. connect replaces it with the ident's
  // sysid and puts -1 back on each later refusal.
  w(u, ub::id) = -1;
  w(u, ub::usr) = u;
  w(u, ub::transaction_view) = 2;
  w(u, ub::transaction_autocommit) = autocommit_off;
  w(u, ub::transaction_ended) = -1;
  w(u, ub::seed) = session_seed;
  constexpr std::string_view placeholder = not_connected_name;
  put_name(bytes_at(u, ub::name),
           {reinterpret_cast<const std::uint8_t*>(placeholder.data()), placeholder.size()});
  w(u, ub::cha) = channel;
  // The old head is saved in the new record before the head is overwritten, or the channel's
  // earlier sessions would drop off the chain.
  w(u, ub::next) = w(channel, ch::usr);
  w(channel, ch::usr) = u;
  return u;
}

void unlink_session(std::int32_t channel, std::int32_t u) {
  // Walks the cells that hold the links, not the records, so the head and a middle entry are
  // removed the same way. A session that is not on the chain changes nothing.
  for (std::int32_t* cell = &w(channel, ch::usr); *cell != 0; cell = &w(*cell, ub::next)) {
    if (*cell == u) {
      *cell = w(u, ub::next);
      return;
    }
  }
}

// Runs the thread's ident statement for the name: 0 found, 90 no such ident, or an error.
// Sets statement parameter k to the node the communication kernel reports for the channel,
// blank padded; null when the kernel knows none.
void set_client_node(std::int32_t* status, std::int32_t stm, std::int32_t k, std::int32_t channel_number) {
  std::array<char, client_node_bytes> node{};
  std::array<char, client_node_bytes> user{};
  // Both lengths go in as the buffers' sizes and come back as the lengths reported. Only the node
  // is used here; the other outputs are there because the call requires them.
  std::int32_t node_length = client_node_bytes;
  std::int32_t user_length = client_node_bytes;
  std::int32_t maxsnd = 0, maxrcv = 0, is_local = 0, type = 0;
  ckgci0_c(channel_number, &maxsnd, &maxrcv, &is_local, node.data(), 0, &node_length, user.data(), 0, &user_length,
           &type);
  // Only a length of 1 to 128 is used as it stands. Anything else would make the move below read
  // outside the node buffer, so the parameter becomes null.
  if (node_length <= 0 || node_length > client_node_bytes) return dsmsn2_c(status, stm, k);
  dsmscl2_c(status, stm, k, reinterpret_cast<const std::uint8_t*>(node.data()), 0, node_length);
}

// Binds the parameters, runs the statement and reads its outputs: 1 the sysid, 2 the name as
// stored, 4 the password, 5 the grant flag. The password is not judged here; check_ident compares
// it afterwards and wipes the stored form. On an error the ident may be only partly filled.
std::int32_t look_up_ident(std::int32_t thr, std::int32_t stm, std::span<const std::uint8_t> name,
                           const IdentCheck& check, Ident& ident) {
  constexpr std::int32_t granted_output = 5;
  std::int32_t s = 0;
  dsmsv2_c(&s, stm, 1, name.data(), 0, static_cast<std::int32_t>(name.size()));
  // From here on each step runs only while s is 0, so the first failing move is kept and reported
  // below as users_corrupt.
  if (s == 0) dsmsn2_c(&s, stm, 3);
  if (s == 0 && check.holder.empty()) dsmsn2_c(&s, stm, 4);
  if (s == 0 && !check.holder.empty()) {
    dsmsv2_c(&s, stm, 4, check.holder.data(), 0, static_cast<std::int32_t>(check.holder.size()));
  }
  if (s == 0 && check.channel_number.has_value()) set_client_node(&s, stm, 6, *check.channel_number);
  if (s == 0 && !check.channel_number.has_value()) dsmsn2_c(&s, stm, 6);
  if (s != 0) return code::users_corrupt;
  // The driver takes three words: the status it fills in, the session to run under, which lies
  // inside the thread's own record, and the statement.
  std::array<std::int32_t, 6> run{0, thr + exec::thr::usr_start, stm};
  w(stm, exec::stm::pc) = connect_first_pc;
  // The statement runs unopened: it reads as of the session's current statement.
  w(stm, exec::stm::cursor_order_number) = w(run[1], exec::usr_block::cursor_order_number);
  dsexe3(run.data());
  // A positive status, such as no row for the name, is the client's failure and gets the same
  // answer as a wrong password. A negative one is an error in the lookup itself.
  if (run[0] > 0) return code::login_failure;
  if (run[0] < 0) return code::users_corrupt;
  dsmis2_c(&s, stm, 1, &ident.sysid);
  if (s != 0) return code::users_corrupt;
  dsmvs2_c(&s, stm, 2, ident.name.data(), 0, &ident.name_length);
  // The length is checked here because check_ident and connect both use it as the size of a view
  // into the 128-byte name.
  if (s != 0 || ident.name_length < 0 || ident.name_length > exec::name_bytes) return code::users_corrupt;
  s = 0;
  dsmas2_c(&s, stm, 4, ident.stored.data(), 0);
  // A non-zero status from this move is not an error: it means that there is no stored password.
  // It has to be cleared afterwards, or the grant flag below would be skipped and discarded.
  ident.has_password = s == 0;
  s = 0;
  std::int32_t granted = 0;
  if (!check.holder.empty()) dsmis2_c(&s, stm, granted_output, &granted);
  // Without a holder the flag stays 0, so a plain connect can never be admitted by grant and
  // always goes through the password comparison.
  ident.granted = s == 0 && granted == 1;
  return 0;
}

// The checks of the system's state under SYS S; 0 accepts and counts the session.
std::int32_t admit(std::int32_t system, std::int32_t u, bool privileged, std::int32_t channel) {
  // The hold lasts until return, so reading the use count, deciding on it and storing it are one
  // step. Two privileged connects arriving together cannot both find themselves alone.
  const SystemHold hold(system);
  // The count includes the session now asking. With usecount 0 a privileged ident gets 1 and is
  // alone, so it may enter an offline database; with usecount 3 it gets 4 and receives
  // database_offline_not_alone.
  const std::int32_t count = w(system, sy::usecount) + 1;
  // connect tested this already without the hold. The test is repeated because logins may have
  // been disabled while the password was being checked.
  if (w(system, sy::login_mode) != 0) return code::logins_disabled;
  const std::int32_t state = w(system, sy::system_status);
  const bool alone = privileged && count == 1;
  if (state == es::system_status::running || (state == es::system_status::recovery_only && alone)) {
    if (w(system, sy::system_exclusive) != 0) return code::exclusive_access;
    if (w(system, sy::database_offline) != 0 && !alone) {
      return privileged ? code::database_offline_not_alone : code::database_offline;
    }
    if (w(system, sy::sysdb_offline) != 0 && !alone) {
      return privileged ? code::sysdb_offline_not_alone : code::sysdb_offline;
    }
  } else if (state == es::system_status::recovery_only && privileged) {
    // Reached only by a privileged ident that is not the first user: recovery-only mode takes one
    // such session at a time.
    return code::exclusive_access;
  } else {
    // The session is given the system's own error, and the connect is refused with that code if it
    // is non-zero.
    exec::copy_system_error_to_session(&w(system, 0), &w(u, 0));
    if (w(system, sy::rvec) != 0) return w(system, sy::rvec);
  }
  // Stored only once every check has passed, so a refusal leaves the count untouched. From here on
  // a connect that fails must take its one back, as connect does when no level can be allocated.
  w(system, sy::usecount) = count;
  // The in-process caller is the one local channel the engine knows of itself.
  w(u, ub::local) = w(channel, ch::channelno) == in_process_channel ? 1 : 0;
  return 0;
}

void count_rejected(std::int32_t system) { services::stmtpool::count(w(system, sy::st_rejected_logins), 1); }

// The password's length without trailing blanks, read through the scrambling a part at a
// time so that no clear copy of more than one part exists.
std::int32_t password_length(std::span<const std::uint8_t> sent, std::span<const std::uint8_t> name) {
  // Works backwards in windows of up to 18 bytes. For 40 bytes sent with an 8-character password,
  // the first window covers bytes 22 to 39 and the second 4 to 21, both blank... the second
  // excepted at byte 7, where first is 4 and k is 4, giving 8. An all-blank or empty password
  // gives 0.
  std::array<std::uint8_t, password_limit> part{};
  std::size_t end = sent.size();
  std::int32_t length = 0;
  while (end > 0 && length == 0) {
    const std::size_t first = end > part.size() ? end - part.size() : 0;
    const std::span<std::uint8_t> clear = std::span(part).first(end - first);
    std::copy(sent.begin() + static_cast<std::ptrdiff_t>(first), sent.begin() + static_cast<std::ptrdiff_t>(end),
              clear.begin());
    // The window's offset is passed along so that each part is unscrambled according to its place
    // in the whole password, not as if it started at byte 0.
    login::scramble_password(clear, name, first);
    for (std::size_t k = clear.size(); k > 0; --k) {
      if (clear[k - 1] != ' ') {
        length = static_cast<std::int32_t>(first + k);
        break;
      }
    }
    end = first;
  }
  login::wipe(part);
  return length;
}

}  // namespace

// The password's length is settled first, then the ident is looked up, and the password is
// compared only if no grant admitted the ident. Once the clear copy exists there is no early
// return: every result runs through the two wipes at the end, and a new exit must do the same.
std::int32_t check_ident(std::span<const std::uint8_t> name, std::span<const std::uint8_t> sent,
                         const IdentCheck& check, Ident& ident) {
  std::int32_t s[2] = {};
  std::intptr_t thr_value = 0;
  mdrthg_c(s, &thr_value, 1);
  const auto thr = static_cast<std::int32_t>(thr_value);
  if (s[0] != 0 || thr <= 0 || w(thr, exec::thr::stm_mos_ident) == 0) return code::sysdb_initialization;
  const std::int32_t length = password_length(sent, name);
  // Tested before the copy because the clear buffer holds exactly 18 bytes. Only significant
  // characters count, so a longer field padded with blanks still passes.
  if (length > password_limit) return code::login_failure;
  std::array<std::uint8_t, password_limit> password{};
  const std::span<std::uint8_t> clear = std::span(password).first(static_cast<std::size_t>(length));
  std::copy_n(sent.begin(), length, clear.begin());
  login::scramble_password(clear, name);
  std::int32_t result = look_up_ident(thr, w(thr, exec::thr::stm_mos_ident), name, check, ident);
  if (result == 0 && !ident.granted) {
    // The comparison uses the name as the catalog returned it, while the unscrambling above uses
    // the name as the client sent it.
    const std::string_view stored_name(reinterpret_cast<const char*>(ident.name.data()),
                                       static_cast<std::size_t>(ident.name_length));
    const std::string_view typed(reinterpret_cast<const char*>(clear.data()), clear.size());
    const std::span<const std::uint8_t> stored =
        ident.has_password ? std::span<const std::uint8_t>(ident.stored) : std::span<const std::uint8_t>();
    if (!passwords::matches(stored_name, typed, stored)) result = code::login_failure;
  }
  login::wipe(password);
  login::wipe(ident.stored);
  return result;
}

// The text needs room for 36 bytes, the name at 0 and the password at 18. The password is copied
// still scrambled, and the blanks that pad the name stay in; connect trims them later.
void take_fixed_fields(std::uint8_t* text, const std::int32_t* name, std::int32_t* password) {
  auto* sent = reinterpret_cast<std::uint8_t*>(password);
  std::memcpy(text, name, old_field_bytes);
  std::memcpy(text + old_field_bytes, sent, old_field_bytes);
  login::wipe({sent, static_cast<std::size_t>(old_field_bytes)});
}

void fill_level_path(std::int32_t level) {
  namespace lv = exec::lvl;
  // After byte 0 the level's name, then 255 to the end.
  auto* path = reinterpret_cast<std::uint8_t*>(&w(level, lv::path));
  // The whole rest is filled first and the name then laid over its start. In the other order the
  // fill would erase the name.
  std::memset(path + 1, 255, lv::path_bytes - 1);
  std::memcpy(path + 1, &w(level, lv::name), exec::name_bytes);
}

namespace {

// Fills a session whose ident was admitted and gives it its first level: the level, or 0
// when the pool has no room for it.
std::int32_t open_session(std::int32_t system, std::int32_t u, const Ident& ident, const std::int32_t* record,
                          std::span<const std::uint8_t> clock_text) {
  // Allocated before the session is touched, so a return of 0 leaves only the session record and
  // the use count for connect to undo.
  const std::int32_t level = allocate_bytes(4 * lv::words);
  if (level == 0) return 0;
  w(u, ub::lvl) = level;
  w(u, ub::transdb_did) = w(system, sy::transdb_did);
  w(u, ub::logdb_did) = w(system, sy::logdb_did);
  w(u, ub::sqldb_did) = w(system, sy::sqldb_did);
  w(u, ub::userid) = ident.sysid;
  w(u, ub::transaction_start) = record[cr::transaction_start];
  auto* clock = reinterpret_cast<char*>(bytes_at(u, ub::simulation_time));
  pdtmd0(clock);
  const std::int32_t clock_mode = record[cr::clock_mode];
  w(u, ub::simulation_mode) = clock_mode == login::clock_mode_1     ? simulated_clock_mode_1
                              : clock_mode == login::clock_mode_100 ? simulated_clock_mode_100
                                                                    : 0;
  // The text that pdtmd0 wrote stays unless a simulated clock was asked for. In that case the
  // client's text replaces it, cut or blank padded to the field's size.
  if (w(u, ub::simulation_mode) != 0) {
    const std::size_t n = std::min<std::size_t>(clock_text.size(), exec::simulation_time_bytes);
    std::memset(clock, ' ', exec::simulation_time_bytes);
    std::memcpy(clock, clock_text.data(), n);
  }
  w(level, lv::usr) = u;
  w(level, lv::id) = ident.sysid;
  // The session's name is the source of all three copies, so connect must have replaced the
  // placeholder with the ident's name before this runs.
  std::memcpy(bytes_at(level, lv::name), bytes_at(u, ub::name), exec::name_bytes);
  std::memcpy(bytes_at(u, ub::current_user), bytes_at(u, ub::name), exec::name_bytes);
  std::memcpy(bytes_at(u, ub::current_connected_ident), bytes_at(u, ub::name), exec::name_bytes);
  const std::int32_t name_length = significant({bytes_at(u, ub::name), exec::name_bytes});
  w(u, ub::current_user_length) = name_length;
  w(u, ub::current_connected_ident_length) = name_length;
  // Comes after the level is attached and named, because dsiuc2 builds the level's path from that
  // name.
  std::int32_t defaults[2] = {0, u};
  dsiuc2(defaults);
  if (w(system, sy::system_status) != es::system_status::running) {
    exec::copy_system_error_to_session(&w(system, 0), &w(u, 0));
  }
  services::stmtpool::count(w(system, sy::st_logins), 1);
  return level;
}

}  // namespace

// A refusal shows in one of two ways. Before the session exists, status[1] is 0. After that, the
// session stays on the channel's chain with id -1 and holds the error, and status[1] names it.
// Success returns the session in status[1] and its level in status[2].
void connect(std::int32_t* status, std::int32_t* record, std::int32_t available) {
  // status[0] carries the channel in and the result out, so it is read before anything can write
  // to it.
  const std::int32_t channel = status[0];
  // Taken before the length word is cleared below. A length under 9, even a negative one, makes
  // the room for texts negative, and the fit test then fails.
  const std::int32_t words = std::min(record[cr::length], available);
  record[cr::length] = 0;
  record[1] = 0;
  status[2] = 0;
  const std::int32_t system = system_record();
  if (system == 0) {
    std::int32_t s[2] = {0, 0};
    dssec2(s);
    status[0] = s[0];
    status[1] = 0;
    return;
  }
  const std::int32_t name_length = record[cr::name_length];
  const std::int32_t sent_length = record[cr::password_length];
  const std::int32_t clock_length = record[cr::clock_length];
  const std::int32_t mode = record[cr::clock_mode];
  // Summed in 64 bits, since three large 32-bit lengths could wrap to a small total and pass the
  // test. A record of 18 words has room for 4 * (18 - 9) = 36 bytes of text.
  const std::int64_t texts = static_cast<std::int64_t>(name_length) + sent_length + clock_length;
  const bool fits = name_length >= 0 && sent_length >= 0 && clock_length >= 0 &&
                    texts <= 4 * (static_cast<std::int64_t>(words) - cr::header_words);
  auto* text = reinterpret_cast<std::uint8_t*>(record + cr::text);
  // Built before the checks so that every return from here on wipes the password. When the lengths
  // do not fit there is no valid range to point at, and the view stays empty.
  const SentPassword sent_password(fits ? std::span(text + name_length, static_cast<std::size_t>(sent_length))
                                        : std::span<std::uint8_t>());
  const std::span<const std::uint8_t> sent = sent_password.bytes();

  // The fit test stands first because the views of name, password and clock text made further down
  // rely on it. The name limit is separate: a long record could otherwise hold a name larger than
  // the session's field.
  if (!fits || name_length > exec::name_bytes ||
      (mode != 0 && mode != login::clock_mode_1 && mode != login::clock_mode_100) ||
      record[cr::transaction_start] < 1 || record[cr::transaction_start] > 3 || channel == 0) {
    return refuse_early(status, system, code::invalid_parameter);
  }
  const std::int32_t u = new_session(channel);
  if (u == 0) return refuse_early(status, system, code::pool_exhausted);
  status[1] = u;
  const auto refuse = [&](std::int32_t error) {
    w(u, ub::id) = -1;
    w(u, ub::rvec_rcode) = error;
    status[0] = error;
  };
  // Turns the client away before any password work. admit makes the binding test under the hold.
  if (w(system, sy::login_mode) != 0) return refuse(code::logins_disabled);

  // Fixed-width name fields of the older clients and the generator are blank padded.
  const std::span<const std::uint8_t> field(text, static_cast<std::size_t>(name_length));
  const std::span<const std::uint8_t> name = field.first(static_cast<std::size_t>(significant(field)));
  Ident ident;
  if (const std::int32_t e = check_ident(name, sent, {.holder = {}, .channel_number = w(channel, ch::channelno)}, ident); e != 0) {
    // Only a wrong ident or password counts as a rejected login; a damaged catalog or a system
    // that is still starting does not.
    if (e == code::login_failure) count_rejected(system);
    return refuse(e);
  }
  put_name(bytes_at(u, ub::name), std::span<const std::uint8_t>(ident.name).first(static_cast<std::size_t>(ident.name_length)));
  w(u, ub::id) = ident.sysid;
  // The session carries the ident's name and sysid by now, and dscup2 is asked about that session.
  // A result of 0 means privileged; any other only makes the ident an ordinary one and does not
  // refuse the connect.
  std::int32_t privilege[2] = {0, u};
  dscup2(privilege);
  // Cleared because the session's code becomes the connect's status at the end, and nothing left
  // from the privilege check may show up there.
  w(u, ub::rvec_rcode) = 0;
  if (const std::int32_t e = admit(system, u, privilege[0] == 0, channel); e != 0) return refuse(e);

  const std::span<const std::uint8_t> clock_text(text + name_length + sent_length, static_cast<std::size_t>(clock_length));
  const std::int32_t level = open_session(system, u, ident, record, clock_text);
  // admit has already counted this session, so the count is taken back under the hold. The record
  // then leaves the channel's chain before it is freed, or the chain would lead into released
  // memory.
  if (level == 0) {
    {
      const SystemHold hold(system);
      --w(system, sy::usecount);
    }
    w(u, ub::id) = -1;
    unlink_session(channel, u);
    free_record(u);
    return refuse_early(status, system, code::pool_exhausted);
  }
  status[2] = level;
  // The session's code can be non-zero here although the connect succeeded, since open_session
  // copies the system's error into the session when the system is not running normally.
  status[0] = w(u, ub::rvec_rcode);
}

}  // namespace tavik::server::session

using namespace tavik::server::session;

// Takes a record from the free list if there is one and allocates otherwise, then files it under
// its channel number. *cha stays 0 on every failure.
TAVIK_API void dsbch3_c(std::int32_t* status, std::int32_t* cha, std::int32_t channel, std::int32_t level) {
  namespace sy = tavik::exec::sys;
  namespace ch = tavik::exec::cha;
  *cha = 0;
  const std::int32_t system = system_record();
  if (system == 0) {
    status[0] = code::invalid_system;
    return;
  }
  std::int32_t c = 0;
  {
    const SystemHold hold(system);
    c = w(system, sy::free_cha);
    if (c != 0) w(system, sy::free_cha) = w(c, ch::next);
  }
  if (c != 0) {
    // A recycled record still holds its former channel's fields and its free-list link, so it is
    // cleared before use.
    std::fill_n(&w(c, 0), ch::words, 0);
  } else {
    c = allocate_bytes(4 * ch::words);
    if (c == 0) {
      w(system, sy::rvec) = code::pool_exhausted;
      status[0] = code::pool_exhausted;
      return;
    }
  }
  w(c, ch::channelno) = channel;
  w(c, ch::reqno) = 1;
  w(c, ch::protocol_version) = level;
  {
    // The bucket follows from the channel number, and dsech3_c finds it again from the number in
    // the record. That field must therefore not change while the channel is listed.
    const auto bucket = tavik::services::stmtpool::bucket(w(system, sy::cha_list), channel);
    const tavik::exec::rowlayer::Hold hold(bucket.lock);
    w(c, ch::next) = *bucket.head;
    *bucket.head = c;
  }
  tavik::services::stmtpool::count(w(system, sy::cha_count), 1);
  *cha = c;
  status[0] = 0;
}

TAVIK_API void dsech3_c(std::int32_t cha) {
  namespace sy = tavik::exec::sys;
  namespace ch = tavik::exec::cha;
  const std::int32_t system = system_record();
  if (system == 0 || cha == 0) return;
  free_chain(w(cha, ch::memdump_tbuf));
  // Takes the head of the chain each time, relying on dseus3 to remove the session it ends. The
  // clean-up is counted once per channel: three sessions left over add 1, not 3.
  for (bool first = true; w(cha, ch::usr) != 0; first = false) {
    if (first) tavik::services::stmtpool::count(w(system, sy::st_cleanups), 1);
    std::int32_t s[2] = {};
    mdrths_c(s, 0, 2);
    std::int32_t end[2] = {0, w(cha, ch::usr)};
    dseus3(end);
    // A session that could not be ended may still be the head, and going on would try the same one
    // forever.
    if (end[0] != 0) break;
  }
  bool listed = false;
  {
    const auto bucket = tavik::services::stmtpool::bucket(w(system, sy::cha_list), w(cha, ch::channelno));
    const tavik::exec::rowlayer::Hold hold(bucket.lock);
    for (std::int32_t* cell = bucket.head; *cell != 0; cell = &w(*cell, ch::next)) {
      if (*cell == cha) {
        *cell = w(cha, ch::next);
        listed = true;
        break;
      }
    }
  }
  // A channel that is not on its bucket's chain was ended already: it is on the free list.
  if (!listed) return;
  {
    // The bucket chain and the free list share the next field, so the record joins the free list
    // only after it has left the bucket.
    const SystemHold hold(system);
    w(cha, ch::next) = w(system, sy::free_cha);
    w(system, sy::free_cha) = cha;
  }
  // Reached only by the call that took the channel off its chain, so ending it twice does not
  // lower the count twice.
  tavik::services::stmtpool::count(w(system, sy::cha_count), -1);
}

TAVIK_API void dsbvc3(std::int32_t* status, std::int32_t*, std::int32_t* record) {
  // The record's length serves as both bounds, so here it alone limits the texts. A caller that
  // knows how much the block really holds calls connect directly.
  connect(status, record, record[connect_record::length]);
}

TAVIK_API void dsbuc3(std::int32_t* status, std::int32_t* record) {
  constexpr std::int32_t older_start_mode = 2;
  // Modes 1 and 3 pass unchanged, and connect refuses any other value.
  if (record[connect_record::transaction_start] == older_start_mode) record[connect_record::transaction_start] = 3;
  connect(status, record, record[connect_record::length]);
}

TAVIK_API void dsbus3(std::int32_t* status, std::int32_t* name, std::int32_t* password) {
  namespace cr = connect_record;
  // Nine header words and nine words of text: 36 bytes, exactly the 18-byte name and the 18-byte
  // password. The clock mode and clock length stay 0, so no simulated clock is set.
  constexpr std::int32_t record_words = 18;
  constexpr std::int32_t oldest_start_mode = 3;
  std::array<std::int32_t, record_words> record{};
  record[cr::length] = record_words;
  record[cr::transaction_start] = oldest_start_mode;
  record[cr::name_length] = old_field_bytes;
  record[cr::password_length] = old_field_bytes;
  take_fixed_fields(reinterpret_cast<std::uint8_t*>(record.data() + cr::text), name, password);
  connect(status, record.data(), record_words);
  // Clears the whole local copy however connect returned; take_fixed_fields has already wiped the
  // password in the request.
  tavik::login::wipe({reinterpret_cast<std::uint8_t*>(record.data()), sizeof(record)});
}

// Expects a valid session in status[1] and always reports 0. Only settings are written; the ident,
// the names and the chain links stay as they are, which lets a reset use it on a connected
// session.
TAVIK_API void dsiuc2(std::int32_t* status) {
  namespace ub = tavik::exec::usr_block;
  namespace lv = tavik::exec::lvl;
  const std::int32_t u = status[1];
  constexpr std::int32_t diagnostics_size = 50;
  constexpr std::int32_t serializable = 8;
  w(u, ub::tran_diag_size) = diagnostics_size;
  w(u, ub::sess_diag_size) = diagnostics_size;
  w(u, ub::next_diag_size) = 0;
  w(u, ub::lvl2_digits_in_exp) = 0;
  w(u, ub::alternate_user) = 0;
  w(u, ub::session_isolation_level) = serializable;
  w(u, ub::next_isolation_level) = serializable;
  w(u, ub::session_read_write_mode) = 0;
  w(u, ub::next_read_write_mode) = 0;
  w(u, ub::transaction_timeout) = 0;
  // A session without a level is allowed and gets the settings only.
  if (const std::int32_t level = w(u, ub::lvl); level != 0) fill_level_path(level);
  status[0] = 0;
}
