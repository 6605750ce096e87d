/*
 * Opens, switches and ends database connections, and enters and leaves idents within them.
 * Connections form a chain of records in a shared area, linked by index with 0 as the end, and
 * each holds its own chain of ident contexts. The interface record names the current connection
 * and the last error, while the request layer has a selected channel of its own, so code that
 * touches another connection must select the current one again. A failed connect may leave its
 * record for the error texts until detic3 drops it. The outer entry points take the interface lock
 * and pass on to the inner routines.
 */
#include "client/hli/connections.h"
#include "client/hli/descriptor_areas.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "client/hli/level2_records.h"
#include "client/hli/params.h"
#include "client/hli/state.h"
#include "client/hli/statements.h"
#include "client/hli/transactions.h"
#include "client/request/connect.h"
#include "client/request/engine_stubs.h"
#include "client/request/request_block.h"
#include "runtime/term/sim_clock.h"
#include "runtime/text/login_password.h"
#include "runtime/text/password.h"

namespace tavik::hli {
namespace {

namespace cs = client::connect_status;

// Words of the login block.
namespace login_block {
// These are indexes of 32-bit words, not bytes. The user starts at 9 and the password at 41, 32
// words or 128 bytes later; the date starts at 73, and its 16 bytes end the block at word 77.
inline constexpr std::int32_t length = 0;
inline constexpr std::int32_t version = 1;
inline constexpr std::int32_t start_mode = 3;
inline constexpr std::int32_t clock_mode = 5;
inline constexpr std::int32_t user_length = 6;
inline constexpr std::int32_t password_length = 7;
inline constexpr std::int32_t date_length = 8;
inline constexpr std::int32_t user = 9;
inline constexpr std::int32_t password = 41;
inline constexpr std::int32_t date = 73;
inline constexpr std::int32_t words = 77;
inline constexpr std::int32_t version_value = 9;
inline constexpr std::int32_t date_bytes = 16;
}  // namespace login_block

// Fields of the login of old engines and of ENTER.
constexpr std::int32_t short_field = 20;
constexpr std::int32_t enter_password = 18;
// The engine's level picks the form of a request: below 20 the login is two 20-byte fields, from
// 20 a login block, and from 25 a block that may carry check words. ENTER uses a block above level
// 24. A server that reports level 0 is taken as 36.
constexpr std::int32_t old_login_level = 20;
constexpr std::int32_t checked_login_level = 25;
constexpr std::int32_t enter_block_level = 24;
constexpr std::int32_t default_level = 36;

// Byte offsets in the parameter area's data used by the connect.
constexpr std::int32_t data_database = 0;
// The area holds database name, connection name, service and protocol in a row. ENTER uses the
// first bytes of the same area for ident and password, so the contents last only for one
// operation.
constexpr std::int32_t data_connection = name_bytes;
constexpr std::int32_t data_service = 2 * name_bytes;
constexpr std::int32_t data_protocol = data_service + client::target_bytes::service;

std::int32_t* iface_record() { return interface_record(); }

// The offset is in words and is applied before the cast: word 9 is byte 36 of the record.
char* text_at(std::int32_t* record, std::int32_t word) { return reinterpret_cast<char*>(record + word); }

char* parameter_data() { return reinterpret_cast<char*>(record(decom3().parameter_data)); }

// Copies a text blank-padded into a field of `bytes` bytes.
void put_text(char* field, std::int32_t bytes, std::string_view text) {
  // Blanks go in first and the text over them, so 5 bytes in a field of 20 leave 15 blanks, and a
  // longer text is cut. An empty view may have a null pointer, which memcpy must not be given.
  std::memset(field, ' ', static_cast<std::size_t>(bytes));
  if (!text.empty()) std::memcpy(field, text.data(), std::min(text.size(), static_cast<std::size_t>(bytes)));
}

// Copies n bytes of a caller's text, which may be a null pointer when n is 0.
void copy_in(char* target, const char* source, std::int32_t n) {
  if (n > 0) std::memcpy(target, source, static_cast<std::size_t>(n));
}

// A NUL-terminated text of at most `bytes` bytes.
std::string_view c_text(const char* text, std::int32_t bytes) {
  // The search stops at the field's size, so a text that fills its field without a NUL is still
  // read correctly.
  return {text, strnlen(text, static_cast<std::size_t>(bytes))};
}

void wipe(void* bytes, std::size_t n) { login::wipe({static_cast<std::uint8_t*>(bytes), n}); }

// A prepared ENTER's ident and password are its two input values, CHARACTER(128) and
// CHARACTER(18) in the value area that EXECUTE ... USING assembled: each a NULL byte, then the
// blank-padded text. The password's bytes in the area are wiped once copied, and the area is
// given up whatever the outcome.
std::int32_t take_enter_values(std::int32_t statement, std::span<char, name_bytes> name,
                               std::span<char, enter_password> secret) {
  Decom3& d = decom3();
  // With 128-byte names the ident's NULL byte is at 0 and its text at 1 to 128, the password's
  // NULL byte is at 129 and its text at 130 to 147, and the values end at 148.
  constexpr std::int32_t ident_at = 0;
  constexpr std::int32_t password_at = ident_at + 1 + name_bytes;
  constexpr std::int32_t values_end = password_at + 1 + enter_password;
  char* data = parameter_data();
  // The values count only if they were assembled for this very statement, with exactly the
  // expected length and two inputs. Otherwise the area may hold the values of something else, and
  // the test below stops before it reads them.
  const bool assembled = d.pending_statement == statement && d.pending_kind == pending_execute &&
                         d.assembled_input_length == values_end && input_count(statement) == 2;
  // Clearing the assembled length keeps a later execute from taking the wiped bytes for input. A
  // pending statement other than this one is left alone.
  const auto give_up = [&] {
    if (data != nullptr && d.assembled_input_length > 0) wipe(data, static_cast<std::size_t>(d.assembled_input_length));
    d.assembled_input_length = 0;
    if (d.pending_statement == statement) d.pending_statement = 0;
  };
  // Without both values, or with a NULL one, there is nobody to enter.
  constexpr auto null_value = static_cast<char>(0xFF);
  if (!assembled || data[ident_at] == null_value || data[password_at] == null_value) {
    give_up();
    return stmt_code::input_missing;
  }
  // Both copies must be made before give_up, which wipes the source.
  std::memcpy(name.data(), data + ident_at + 1, name_bytes);
  std::memcpy(secret.data(), data + password_at + 1, enter_password);
  give_up();
  return 0;
}

// Statement context words kept in a connection record while it is not current.
constexpr std::array<std::int32_t, 4> context_words{iface::error_statement, iface::client_error, iface::server_error,
                                                    iface::os_error};

// Word k of the saved context belongs to context_words[k], and restore_context reads by the same
// order. A change to the array changes both sides together, but the record needs room for each of
// its words.
void save_context(std::int32_t* connection) {
  std::int32_t* r = iface_record();
  for (std::size_t k = 0; k < context_words.size(); ++k) connection[conn::saved_context + k] = r[context_words[k]];
}

void restore_context(const std::int32_t* connection) {
  std::int32_t* r = iface_record();
  for (std::size_t k = 0; k < context_words.size(); ++k) r[context_words[k]] = connection[conn::saved_context + k];
}

void clear_context() {
  std::int32_t* r = iface_record();
  for (const std::int32_t w : context_words) r[w] = 0;
  // The operating system word rests at -1 instead of 0, the value the connect also passes when it
  // has no system error to record.
  r[iface::os_error] = -1;
}

// Selects the channel of a connection record in the request layer.
void select_channel(const std::int32_t* connection) {
  std::int32_t s[2] = {0, connection[conn::channel]};
  dsnec4(s);
}

void select_current_channel() {
  if (const std::int32_t* c = current_connection_record(); c != nullptr) select_channel(c);
}

// Returns the record's index, not its address, because links and the current connection are kept
// as indexes; 0 means that no open connection uses the channel.
std::int32_t find_by_channel(std::int32_t channel) {
  for (std::int32_t c = iface_record()[iface::connection_chain]; c != 0; c = record(c)[conn::link]) {
    if (record(c)[conn::channel] == channel) return c;
  }
  return 0;
}

bool unlink_connection(std::int32_t index) {
  // The loop holds the address of the link rather than the record, so the head of the chain and a
  // later entry are removed by the same assignment. The record itself is neither released nor
  // cleared.
  for (std::int32_t* at = &iface_record()[iface::connection_chain]; *at != 0; at = &record(*at)[conn::link]) {
    if (*at == index) {
      *at = record(index)[conn::link];
      return true;
    }
  }
  return false;
}

// Ends a connection's session and its network connection; the record stays.
void end_connection(std::int32_t* c) {
  select_channel(c);
  // The session ends first because its request still needs the network connection. A connection
  // that never logged in, or whose session is 0, has only its channel closed.
  if (c[conn::state] == conn_state::logged_in && c[conn::session] != 0) {
    std::array<std::int32_t, 2> r{0, c[conn::session]};
    dseus4(r.data());
  }
  // The request carries -1 in the place of a channel number, which is why the channel is selected
  // at the top of the function.
  std::int32_t s[2] = {0, -1};
  dsnee4(s);
}

void forget_current(std::int32_t index) {
  std::int32_t* r = iface_record();
  // Ending a connection that is not current must not disturb the current one. For the current one
  // the state falls back to ready even if others remain in the chain; the program then has to
  // choose one.
  if (r[iface::current_connection] == index) {
    r[iface::current_connection] = 0;
    decom3().state = interface_state::ready;
    decom3().user_session = 0;
  }
}

// Copies the names of a connect into the interface record.
void copy_connect_names(const char* database, const char* connection) {
  std::int32_t* r = iface_record();
  // Full fields are copied, so both arguments must point to name_bytes readable bytes, already
  // blank-padded. Service and protocol come from the parameter area, where the connect left them
  // as NUL-terminated texts.
  std::memcpy(text_at(r, iface::database_name), database, name_bytes);
  std::memcpy(text_at(r, iface::connection_name), connection, name_bytes);
  const char* data = parameter_data();
  put_text(text_at(r, iface::service_text), short_text_bytes, c_text(data + data_service, client::target_bytes::service));
  put_text(text_at(r, iface::protocol_text), short_text_bytes,
           c_text(data + data_protocol, client::target_bytes::protocol));
}

// Asks the server whether the connection's user has a transaction open: 0, -14005 or -19056.
std::int32_t transaction_check(const std::int32_t* c) {
  // Without a session there is no user who could have a transaction, so no request is sent.
  // Otherwise the answer comes from the selected channel, and callers have to select this
  // connection first.
  if (c[conn::session] == 0) return 0;
  std::array<std::int32_t, 12> r{0, c[conn::session]};
  std::array<std::int32_t, 3> state{};
  std::array<char, short_field> first{};
  std::array<char, short_field> second{};
  dsius4(r.data(), state.data(), first.data(), second.data());
  if (r[0] != 0) return hli_code::user_state_failed;
  return dbinq4_check_c(state.data(), 5) != 0 ? hli_code::transaction_active : 0;
}

// The login of a fresh connection record; returns the login status, the reply in `reply`.
std::int32_t send_login(std::int32_t type, const std::int32_t* c, std::string_view user, std::string_view password,
                   std::int32_t connection_identifier, std::int32_t check_word, std::array<std::int32_t, 3>& reply) {
  // Pads user and password to full fields, scrambles the password with the user's name and sends
  // the form that suits the engine's level. The caller finds the session in reply[1] and the
  // server's context in reply[2]. The local copies of the password are wiped before the return.
  reply = {};
  std::array<char, name_bytes> user_field{};
  std::array<char, name_bytes> password_field{};
  put_text(user_field.data(), name_bytes, user);
  put_text(password_field.data(), name_bytes, password);
  std::int32_t length = name_bytes;
  detrm3_c(1, user_field.data(), user_field.data(), &length);
  // The length is passed by pointer and may have been changed by the first call, so it is set
  // again.
  length = name_bytes;
  detrm3_c(1, password_field.data(), password_field.data(), &length);
  const auto user_bytes = std::as_bytes(std::span(user_field));
  const auto name = std::span(reinterpret_cast<const std::uint8_t*>(user_bytes.data()), user_bytes.size());

  // Old engines see only the first 20 bytes of each field. The scrambling must use the same 20
  // bytes of the name, whereas the block below uses the whole field; mixing the two would give a
  // password the server cannot match.
  if (c[conn::level] < old_login_level) {
    std::array<char, short_field> u{};
    std::array<char, short_field> p{};
    std::memcpy(u.data(), user_field.data(), short_field);
    std::memcpy(p.data(), password_field.data(), short_field);
    login::scramble_password({reinterpret_cast<std::uint8_t*>(p.data()), p.size()},
                             name.first(static_cast<std::size_t>(short_field)));
    dsbus4(reply.data(), u.data(), p.data());
    wipe(p.data(), p.size());
  } else {
    std::array<std::int32_t, login_block::words> block{};
    block[login_block::length] = login_block::words;
    block[login_block::version] = login_block::version_value;
    block[login_block::start_mode] = type == 1 ? 1 : 2;
    block[login_block::user_length] = name_bytes;
    block[login_block::password_length] = name_bytes;
    std::int32_t clock = 0;
    std::array<char, login_block::date_bytes> date{};
    mdrpds(&clock, date.data());
    char* date_field = reinterpret_cast<char*>(block.data() + login_block::date);
    // A clock of 0 sends a blank date, with clock mode and date length left at 0 from the
    // initialisation. A value of 100 selects clock_mode_100 and other values clock_mode_1, both
    // with the 16-byte date.
    if (clock == 0) {
      std::memset(date_field, ' ', login_block::date_bytes);
    } else {
      block[login_block::clock_mode] = clock == 100 ? login::clock_mode_100 : login::clock_mode_1;
      block[login_block::date_length] = login_block::date_bytes;
      std::memcpy(date_field, date.data(), date.size());
    }
    std::memcpy(block.data() + login_block::user, user_field.data(), name_bytes);
    auto* scrambled = reinterpret_cast<std::uint8_t*>(block.data() + login_block::password);
    std::memcpy(scrambled, password_field.data(), name_bytes);
    // The scrambling works in place inside the block, so the plain password must be copied there
    // first and the block must not be sent before this line.
    login::scramble_password({scrambled, static_cast<std::size_t>(name_bytes)}, name);
    // The checked login needs both an identifier and a level of at least 25. decon4 passes -1 as
    // identifier, so its connects take the plain form at whatever level.
    if (connection_identifier >= 0 && c[conn::level] >= checked_login_level) {
      std::int32_t now = 0;
      lrtime(&now);
      const std::array<std::int32_t, 3> check{connection_identifier, check_word, now};
      dsbvc4(reply.data(), check.data(), block.data());
    } else {
      dsbuc4(reply.data(), block.data());
    }
    wipe(scrambled, name_bytes);
  }
  wipe(password_field.data(), password_field.size());
  return reply[0];
}

// A connect's failure recorded: the status, code 51, and the names.
void fail_connect(std::int32_t status, bool client_side, std::int32_t os, const char* database, const char* connection) {
  record_error(statement_code::connect, client_side ? status : 0, client_side ? 0 : status, os);
  copy_connect_names(database, connection);
}

// Puts back the connection that was current before a failing connect.
void restore_previous(std::int32_t state, std::int32_t previous) {
  // Only a connect that began with an open connection has something to put back; from other states
  // the caller resets the state itself.
  if (state != interface_state::connected && state != interface_state::connected_without_login) return;
  Decom3& d = decom3();
  d.state = state;
  iface_record()[iface::current_connection] = previous;
  if (previous != 0) {
    d.user_session = record(previous)[conn::session];
    // Undoes what the connect did on its way: the cursors were marked as unusable, and the request
    // layer was moved to another channel.
    level2::mark_cursors(record(previous)[conn::context_chain], true);
    select_channel(record(previous));
  }
}

// Ends the ident context in `slot` of connection `connection`: its statements, its Level-2
// cursors and the databanks opened under it go with it, and the slot takes the next context.
// 0, or the first failure.
std::int32_t free_context(std::int32_t& slot, std::int32_t connection) {
  drop_context_statements(slot);
  const std::int32_t result = level2::free_cursors(slot, connection);
  level2::close_databanks(slot, connection);
  // The link has to be read before the record is released. Since slot refers to the chain head or
  // to a link inside it, writing next there keeps the chain whole. A cursor failure is returned
  // only after everything has been freed.
  const std::int32_t next = record(slot)[ident::link];
  std::int32_t index = slot;
  release(index);
  slot = next;
  return result;
}

}  // namespace

// Overwrites all four words together, so no part of an earlier error survives next to the new one.
// They are the same words that save_context keeps per connection.
void record_error(std::int32_t code, std::int32_t client, std::int32_t server, std::int32_t os) {
  std::int32_t* r = iface_record();
  r[iface::error_statement] = code;
  r[iface::client_error] = client;
  r[iface::server_error] = server;
  r[iface::os_error] = os;
}

std::int32_t* current_connection_record() {
  std::int32_t* r = iface_record();
  // A null interface record is allowed for, so the function can be called before the interface has
  // been set up; both cases look like having no current connection.
  return r == nullptr || r[iface::current_connection] == 0 ? nullptr : record(r[iface::current_connection]);
}

std::int32_t* current_context_record() {
  const std::int32_t* c = current_connection_record();
  return c == nullptr || c[conn::current_context] == 0 ? nullptr : record(c[conn::current_context]);
}

}  // namespace tavik::hli

// Drops the record that a failed connect left behind for the error texts. Connect, disconnect and
// SET CONNECTION call it before their real work, so the texts last until the next such operation.
void detic3() {
  using namespace tavik::hli;
  std::int32_t* r = iface_record();
  // The word is cleared while it is read, which makes a second call do nothing. If the record is
  // no longer in the chain it has been ended elsewhere, and it must not be released twice.
  const std::int32_t failed = std::exchange(r[iface::failed_connection], 0);
  if (failed == 0 || !unlink_connection(failed)) return;
  std::int32_t* c = record(failed);
  end_connection(c);
  forget_current(failed);
  if (c[conn::context_chain] != 0) free_context(c[conn::context_chain], failed);
  std::int32_t index = failed;
  release(index);
  // end_connection left the failed connection's channel selected, so requests would go there
  // without this.
  select_current_channel();
}

// Connects in four stages: prepare the name fields, open the network connection, chain a new
// record with its first context, and log in unless type is 2. What was current at the start is
// remembered, so that a failure can put it back.
void decon3_c(std::int32_t* status, std::int32_t type, const char* user, std::int32_t user_length,
              const char* password, std::int32_t password_length, const char* database, std::int32_t database_length,
              const char* connection, std::int32_t connection_length, std::int32_t connection_identifier,
              std::int32_t check_word) {
  using namespace tavik::hli;
  using namespace tavik;
  Decom3& d = decom3();
  std::int32_t* r = iface_record();
  const std::int32_t before = d.state;
  const std::int32_t previous = r[iface::current_connection];
  d.deferred_error = 0;
  r[iface::connect_attempted] = 1;

  char* data = parameter_data();
  char* database_field = data + data_database;
  char* connection_field = data + data_connection;
  // The zeros make service and protocol empty texts until dsneb4 fills them; the two name fields
  // are then set to blanks, their normal padding.
  std::memset(data, 0, static_cast<std::size_t>(2 * name_bytes + 2 * client::target_bytes::service));
  std::memset(database_field, ' ', 2 * name_bytes);
  std::int32_t db_length = std::clamp(database_length, 0, name_bytes);
  std::int32_t name_length = std::clamp(connection_length, 0, name_bytes);
  if (database_length > name_bytes || connection_length > name_bytes) {
    *status = database_length > name_bytes ? client::connect_code::name_too_long
                                           : client::connect_code::connection_name_too_long;
    // Nothing has been copied yet, so the interface record gets blank names, and the previous
    // connection is still untouched.
    return fail_connect(*status, true, -1, database_field, connection_field);
  }
  if (database_length >= 0) {
    copy_in(database_field, database, db_length);
    detrm3_c(2, database_field, database_field, &db_length);
    copy_in(connection_field, connection, name_length);
    detrm3_c(2, connection_field, connection_field, &name_length);
  }

  if (before == interface_state::connected) {
    delop3_c(status, d.pending_statement);
    // A nonzero deferred_error marks a failure that came from the server. It was cleared at the
    // start, so a value found here was set by closing the pending statement.
    if (*status != 0) return fail_connect(*status, d.deferred_error == 0, -1, database_field, connection_field);
    // The cursors belong to a connection that is no longer current.
    if (previous != 0) level2::mark_cursors(record(previous)[conn::context_chain], false);
  }
  detic3();
  d.state = interface_state::connecting;

  std::array<std::int32_t, cs::words> net{};
  char* service = data + data_service;
  char* protocol = data + data_protocol;
  dsneb4(net.data(), database_field, &db_length, connection_field, &name_length, service, protocol);
  const std::int32_t net_status = net[cs::status];
  // A negative status may still come with an open channel. With -1 and a word of 3 the channel is
  // 3, with -1 and 0 there is none; the first must be closed or kept in a record, the second
  // counts as fatal below.
  const std::int32_t channel = net[cs::status] < 0 && net[cs::name_record] <= 0 ? 0 : net[cs::name_record];
  const auto finish_failure = [&] { restore_previous(before, previous); };
  // No record is made for a connection that exists already; the attempt is only reported and the
  // earlier connection becomes current again.
  if (net_status == hli_code::already_connected) {
    *status = net_status;
    fail_connect(net_status, true, -1, database_field, connection_field);
    return finish_failure();
  }
  // These failures end the connect before a record exists. Other negative statuses with an open
  // channel go on, because the login may add information and the error texts need the channel.
  const bool fatal = (net_status <= -18500 && net_status >= -18699) || (net_status <= -21000 && net_status >= -21999) ||
                     net_status == hli_code::area_exhausted || net_status == hli_code::not_connected ||
                     (net_status < 0 && channel == 0);
  if (fatal) {
    *status = net_status;
    if (channel != 0) {
      std::int32_t s[2] = {0, -1};
      dsnee4(s);
    }
    fail_connect(net_status, true, net[cs::os_word], database_field, connection_field);
    // restore_previous handles only the two connected states, so the others, such as ready, are
    // put back here. Otherwise the state would stay at connecting.
    if (before != interface_state::connected && before != interface_state::connected_without_login) {
      d.state = before;
    }
    return finish_failure();
  }

  const std::int32_t index = allocate(conn::bytes);
  // Both records are obtained before anything is chained, so running out of space leaves no
  // half-built connection in the chain; only the network connection has to be closed.
  const std::int32_t context = index == 0 ? 0 : allocate(ident::bytes);
  if (context == 0) {
    std::int32_t free_index = index;
    release(free_index);
    std::int32_t s[2] = {0, -1};
    dsnee4(s);
    *status = hli_code::area_exhausted;
    fail_connect(*status, true, -1, database_field, connection_field);
    d.state = before;
    return finish_failure();
  }
  std::int32_t* c = record(index);
  c[conn::self] = index;
  c[conn::current_context] = context;
  c[conn::context_chain] = context;
  c[conn::error_mode] = 1;
  c[conn::channel] = channel;
  c[conn::level] = net[cs::level] == 0 ? default_level : net[cs::level];
  c[conn::state] = conn_state::connecting;
  // The new record takes the old head as its link before it becomes the head, so the chain keeps
  // its other connections.
  c[conn::link] = r[iface::connection_chain];
  r[iface::connection_chain] = index;
  r[iface::error_statement] = statement_code::connect;

  std::int32_t result = 0;
  std::array<std::int32_t, 3> reply{};
  // For type 2 nothing is sent: result and reply stay zero, and the connection begins with session
  // 0, which later makes transaction_check and end_connection skip their session requests.
  if (type != 2) {
    result = send_login(type, c, {user, static_cast<std::size_t>(std::max(user_length, 0))},
                   {password, static_cast<std::size_t>(std::max(password_length, 0))}, connection_identifier,
                   check_word, reply);
    c[conn::session] = reply[1];
    record(context)[ident::server_context] = reply[2];
  }
  const std::int32_t login_status = result;
  bool notice = false;
  if (net_status < 0) {
    c[conn::state] = conn_state::failed;
    // A notice counts as a usable connection but must still reach the caller. For other network
    // errors the network status wins, unless the login gave a positive status: with login 0 and
    // network -1 the result is -1.
    if (net_status == hli_code::connected_with_notice) {
      result = net_status;
      notice = true;
    } else if (login_status <= 0) {
      result = net_status;
    }
  }
  if (login_status == 0 && (net_status >= 0 || notice)) {
    std::memcpy(text_at(c, conn::database_name), database_field, name_bytes);
    std::memcpy(text_at(c, conn::connection_name), connection_field, name_bytes);
    copy_connect_names(database_field, connection_field);
    put_text(text_at(r, iface::node_name), short_text_bytes,
             {reinterpret_cast<const char*>(net.data() + cs::node),
              static_cast<std::size_t>(std::clamp(net[cs::node_length], 0, short_text_bytes))});
    if (type == 2) {
      d.state = interface_state::connected_without_login;
    } else {
      if (!notice) c[conn::state] = conn_state::logged_in;
      d.state = interface_state::connected;
    }
    r[iface::current_connection] = index;
    d.user_session = c[conn::session];
    if (c[conn::level] < old_login_level) {
      std::int32_t ignored = 0;
      // Engines below level 20 need these extra calls after the login, the second one only for
      // type 1. Their status does not affect the connect.
      destt3(&ignored, 2);
      if (type == 1) destt3(&ignored, 3);
    }
    if (!notice) {
      if (before == interface_state::connected) {
        save_context(c);
        clear_context();
      }
      r[iface::error_statement] = statement_code::connect;
      r[iface::client_error] = 0;
      r[iface::server_error] = 0;
      *status = 0;
      return;
    }
  }
  // The failure: the record stays for the error texts, its channel open.
  if (login_status > 0) c[conn::self] = 0;
  *status = result;
  fail_connect(result, result == hli_code::catalog_incompatible, net[cs::os_word], database_field, connection_field);
  // Remembers the record so that detic3 can end it later; a successful connect returns before this
  // point.
  r[iface::failed_connection] = index;
  // With a notice the new connection has already become the current one, and restoring the old one
  // would undo that.
  if (!notice) finish_failure();
}

// The slot is the address of a chain head or link. It holds the following context afterwards, so a
// caller can repeat the call until it reads 0. An empty slot is a success, and a failure is also
// recorded as a client error.
void derla3_c(std::int32_t* status, std::int32_t* slot, std::int32_t connection) {
  using namespace tavik::hli;
  *status = 0;
  if (*slot == 0) return;
  *status = free_context(*slot, connection);
  if (*status != 0) iface_record()[iface::client_error] = *status;
}

// Kind 1 ends the current connection and 5 does so without asking for an open transaction. Kind 3
// takes a name, 2 looks up the empty name and is also used for negative kinds, and 4 ends all
// connections. The first part finds a channel, the loop ends connections, and the rest repairs the
// shared state.
void dedis3_c(std::int32_t* status, std::int32_t kind, const char* name, std::int32_t name_length) {
  using namespace tavik::hli;
  using namespace tavik;
  Decom3& d = decom3();
  std::int32_t* r = iface_record();
  if (kind < 0) kind = 2;
  detic3();
  std::array<char, name_bytes> given{};
  given.fill(' ');
  std::int32_t given_length = std::clamp(name_length, 0, name_bytes);
  if (kind == 3 && name != nullptr) {
    copy_in(given.data(), name, given_length);
    detrm3_c(2, given.data(), given.data(), &given_length);
  } else {
    given_length = 0;
  }
  std::array<char, name_bytes> ended_connection{};
  std::array<char, name_bytes> ended_database{};
  ended_connection.fill(' ');
  ended_database.fill(' ');
  bool ended_any = false;

  std::int32_t result = 0;
  std::int32_t channel = 0;
  bool run = kind >= 1 && kind <= 5;
  if (kind == 2 || kind == 3) {
    // The lookup works on a copy because dsnes4 may change its argument, while the trimmed name
    // given by the caller is still needed for the record at the end.
    std::array<char, name_bytes> lookup = given;
    std::int32_t length = given_length;
    std::int32_t s[2] = {0, 0};
    dsnes4(s, lookup.data(), &length);
    if (s[0] != 0) {
      result = hli_code::connection_not_open;
      run = false;
    }
    channel = s[1];
  } else if (kind == 4) {
    // All connections are asked before the first one is ended, so one open transaction stops the
    // whole operation with nothing disconnected.
    for (std::int32_t c = r[iface::connection_chain]; c != 0 && result == 0; c = record(c)[conn::link]) {
      select_channel(record(c));
      result = transaction_check(record(c));
    }
    if (r[iface::connection_chain] != 0) select_channel(record(r[iface::connection_chain]));
    if (result != 0) run = false;
    // With an empty chain the channel stays 0 and run stays true; the loop then finds no record
    // and reports connection_not_open.
    if (r[iface::connection_chain] != 0) channel = record(r[iface::connection_chain])[conn::channel];
  } else if (kind == 1 || kind == 5) {
    const std::int32_t* c = current_connection_record();
    if (d.state != interface_state::connected && d.state != interface_state::connected_without_login) {
      result = hli_code::connection_not_open;
      run = false;
    } else {
      channel = c[conn::channel];
    }
  }

  while (run) {
    const std::int32_t index = find_by_channel(channel);
    if (index == 0) {
      result = hli_code::connection_not_open;
      break;
    }
    std::int32_t* c = record(index);
    // Kind 4 has made this check above for all connections, and kind 5 skips it on purpose of its
    // number alone.
    if (kind == 1 || kind == 2 || kind == 3) {
      select_channel(c);
      result = transaction_check(c);
      if (result != 0) break;
    }
    // The record leaves the chain first, so that an empty chain in the next statement means this
    // was the last connection.
    unlink_connection(index);
    // The descriptor areas of the connection end with it, all of them with the last one.
    release_channel_descriptors(r[iface::connection_chain] == 0 ? 0 : c[conn::channel]);
    // Each call frees the head context and moves the head to the next, so the loop ends at 0. This
    // happens while the session is still open. The status is ignored because the connection goes
    // away in any case.
    while (c[conn::context_chain] != 0) {
      std::int32_t ignored = 0;
      derla3_c(&ignored, &c[conn::context_chain], index);
    }
    // The names are needed after the loop, and the record is released a few lines below.
    std::memcpy(ended_connection.data(), text_at(c, conn::connection_name), name_bytes);
    std::memcpy(ended_database.data(), text_at(c, conn::database_name), name_bytes);
    ended_any = true;
    end_connection(c);
    forget_current(index);
    std::int32_t freed = index;
    release(freed);
    // Kind 4 continues with whatever connection is now at the head, so three connections take
    // three rounds; the other kinds stop after one.
    if (kind != 4 || r[iface::connection_chain] == 0) break;
    channel = record(r[iface::connection_chain])[conn::channel];
  }

  if (run && result == 0) {
    // Another connection was ended and the current one lives on. The loop left the ended channel
    // selected, so the current one must be selected again.
    if (const std::int32_t* now = current_connection_record(); now != nullptr) {
      d.user_session = now[conn::session];
      select_channel(now);
      restore_context(now);
    } else if (r[iface::connection_chain] == 0) {
      d.state = interface_state::ready;
      r[iface::position_corrections] = 0;
      d.user_session = 0;
      d.pending_statement = 0;
      d.assembled_input_length = 0;
      clear_context();
    }
  }
  record_error(statement_code::disconnect, result, 0, r[iface::os_error]);
  // The record names the connection that is current now, or else the last one ended, provided the
  // chain is empty. In the remaining cases it shows the name the caller gave, with a blank
  // database.
  if (const std::int32_t* now = current_connection_record(); now != nullptr) {
    std::memcpy(text_at(r, iface::connection_name), text_at(const_cast<std::int32_t*>(now), conn::connection_name),
                name_bytes);
    std::memcpy(text_at(r, iface::database_name), text_at(const_cast<std::int32_t*>(now), conn::database_name),
                name_bytes);
  } else if (r[iface::connection_chain] == 0 && ended_any) {
    std::memcpy(text_at(r, iface::connection_name), ended_connection.data(), name_bytes);
    std::memcpy(text_at(r, iface::database_name), ended_database.data(), name_bytes);
  } else {
    std::memcpy(text_at(r, iface::connection_name), given.data(), name_bytes);
    std::memset(text_at(r, iface::database_name), ' ', name_bytes);
  }
  // An open transaction stops the operation after another channel may have been selected for the
  // check, so the current connection's channel is put back.
  if ((kind == 2 || kind == 3 || kind == 4) && result != 0 && result != hli_code::connection_not_open) {
    select_current_channel();
  }
  *status = result;
}

// Makes another open connection current. The old connection's error words are stored in its record
// and the new one's are brought back, and only the new connection's cursors stay usable.
void descn3_c(std::int32_t* status, const char* name, std::int32_t name_length) {
  using namespace tavik::hli;
  Decom3& d = decom3();
  if (d.state < 0) {
    *status = hli_code::initialisation_failed;
    return;
  }
  std::int32_t* r = iface_record();
  // The pending statement belongs to the connection being left, so it must be closed while that
  // one is still selected. If this fails, the switch does not take place.
  if (d.state == interface_state::connected && d.pending_statement != 0) {
    delop3_c(status, d.pending_statement);
    if (*status != 0) {
      record_error(statement_code::set_connection, d.deferred_error == 0 ? *status : 0,
                   d.deferred_error == 0 ? 0 : *status);
      return;
    }
  }
  detic3();
  if (std::int32_t* c = current_connection_record(); c != nullptr) save_context(c);
  std::array<char, name_bytes> wanted{};
  wanted.fill(' ');
  std::int32_t length = std::clamp(name_length, 0, name_bytes);
  copy_in(wanted.data(), name, length);
  detrm3_c(2, wanted.data(), wanted.data(), &length);
  // dsnes4 receives wanted as a changeable buffer, so the trimmed name is kept separately for the
  // error record.
  const std::array<char, name_bytes> given = wanted;
  std::int32_t s[2] = {0, 0};
  dsnes4(s, wanted.data(), &length);
  if (s[0] != 0) {
    std::memcpy(text_at(r, iface::connection_name), given.data(), name_bytes);
    std::memset(text_at(r, iface::database_name), ' ', name_bytes);
    // Blanks three short text fields in one go, starting at node_name, which relies on their lying
    // next to each other in the interface record.
    std::memset(text_at(r, iface::node_name), ' ', 3 * short_text_bytes);
    record_error(statement_code::set_connection, s[0], 0);
    *status = s[0];
    return;
  }
  if (const std::int32_t* old = current_connection_record(); old != nullptr) {
    level2::mark_cursors(old[conn::context_chain], false);
  }
  const std::int32_t index = find_by_channel(s[1]);
  if (index == 0) {
    record_error(statement_code::set_connection, hli_code::connection_not_open, 0);
    *status = hli_code::connection_not_open;
    return;
  }
  std::int32_t* c = record(index);
  restore_context(c);
  d.user_session = c[conn::session];
  r[iface::current_connection] = index;
  // A connection made without a login is not in this state, so the interface state is then left as
  // it was.
  if (c[conn::state] == conn_state::logged_in) d.state = interface_state::connected;
  level2::mark_cursors(c[conn::context_chain], true);
  std::memcpy(text_at(r, iface::connection_name), text_at(c, conn::connection_name), name_bytes);
  std::memcpy(text_at(r, iface::database_name), text_at(c, conn::database_name), name_bytes);
  *status = 0;
}

// Puts ident and password into the parameter area and lets deent3_c do the work with statement 0.
// The caller must supply full fields of name_bytes and 18 bytes, since both are copied whole. The
// second status word passes through as the mode.
void deent4(std::int32_t* status, const char* ident, const char* password) {
  using namespace tavik::hli;
  deini3_c(0, 0);
  Decom3& d = decom3();
  if (d.state < 0) {
    status[0] = hli_code::connection_not_open;
    return;
  }
  if (d.state != interface_state::connected) {
    status[0] = hli_code::not_connected;
    record_error(iface_record()[iface::error_statement], hli_code::not_connected, 0);
    return;
  }
  // The pending statement is closed before its parameter area is overwritten with the ident and
  // password.
  delop3_c(status, d.pending_statement);
  if (status[0] != 0) return;
  char* data = parameter_data();
  std::memcpy(data, ident, name_bytes);
  std::memcpy(data + name_bytes, password, enter_password);
  deent3_c(status, 0);
}

// Enters an ident on the current connection. Statement 0 means the values lie in the parameter
// area, otherwise they are the inputs of a prepared ENTER. On entry status[1] is the mode; on
// return it is set to the retained code if an earlier context was taken up again.
void deent3_c(std::int32_t* status, std::int32_t statement) {
  using namespace tavik::hli;
  using namespace tavik;
  Decom3& d = decom3();
  std::int32_t* r = iface_record();
  std::int32_t* c = current_connection_record();
  if (d.state != interface_state::connected || c == nullptr) {
    status[0] = hli_code::not_connected;
    return;
  }
  delop3_c(status, d.pending_statement);
  if (status[0] != 0) return;
  char* data = parameter_data();
  std::array<char, name_bytes> name{};
  std::array<char, enter_password> secret{};
  if (statement != 0) {
    if (const std::int32_t taken = take_enter_values(statement, name, secret); taken != 0) {
      status[0] = taken;
      return;
    }
  } else {
    std::memcpy(name.data(), data, name_bytes);
    std::memcpy(secret.data(), data + name_bytes, enter_password);
    // The secret is now held locally, so the shared area must not keep a readable copy.
    wipe(data + name_bytes, enter_password);
  }
  std::int32_t name_length = name_bytes;
  detrm3_c(3, name.data(), name.data(), &name_length);
  std::int32_t secret_length = enter_password;
  detrm3_c(1, secret.data(), secret.data(), &secret_length);
  // The name's trimmed length is used, not the full field as in the login block, so trailing
  // blanks do not take part in the scrambling.
  login::scramble_password({reinterpret_cast<std::uint8_t*>(secret.data()), secret.size()},
                           {reinterpret_cast<const std::uint8_t*>(name.data()), static_cast<std::size_t>(name_length)});
  const std::int32_t mode = status[1];
  // The array is request and reply in one: mode and session go in, and the status comes back in
  // the first word and the server's context in the third.
  std::array<std::int32_t, 3> reply{mode, d.user_session, 0};
  if (c[conn::level] > enter_block_level) {
    std::array<std::int32_t, 6 + (name_bytes + enter_password + 3) / 4> block{};
    // Five header words plus name and password rounded up to words. A name of 8 bytes makes 26
    // bytes, or 7 words, and the total is 12, as (8 + 17) / 4 + 6 gives.
    block[0] = (name_length + 17) / 4 + 6;
    block[1] = 5;
    block[3] = name_length;
    block[4] = enter_password;
    auto* bytes = reinterpret_cast<char*>(block.data() + 5);
    std::memcpy(bytes, name.data(), static_cast<std::size_t>(name_length));
    // The password follows the name directly, without padding, so the server finds it only through
    // the name length in block[3].
    std::memcpy(bytes + name_length, secret.data(), enter_password);
    dsenter4(reply.data(), block.data());
    wipe(block.data(), sizeof block);
  } else if (name_length > enter_password) {
    wipe(secret.data(), secret.size());
    status[0] = hli_code::name_or_password_long;
    return;
  } else {
    std::array<char, short_field> n{};
    std::array<char, short_field> p{};
    std::memset(n.data(), ' ', n.size());
    std::memcpy(n.data(), name.data(), static_cast<std::size_t>(name_length));
    std::memset(p.data(), ' ', p.size());
    // The secret has 18 bytes and the field 20, so the last two bytes stay blank.
    std::memcpy(p.data(), secret.data(), secret.size());
    dsent4(reply.data(), n.data(), p.data());
    wipe(p.data(), p.size());
  }
  wipe(secret.data(), secret.size());
  // By now the server has entered the ident, so a failure on this side has to leave it again.
  // Otherwise the two sides would disagree about the current ident.
  const auto undo = [&](std::int32_t code) {
    std::array<std::int32_t, 3> leave{0, d.user_session, 0};
    dslea4(leave.data());
    status[0] = code;
  };
  if (reply[0] == 0) {
    const std::int32_t context = allocate(ident::bytes);
    if (context == 0) return undo(hli_code::area_exhausted);
    record(context)[ident::server_context] = reply[2];
    // The new context goes to the head of the chain, with the one entered before behind it.
    record(context)[ident::link] = c[conn::context_chain];
    c[conn::context_chain] = context;
    c[conn::current_context] = context;
    // The server still had this ident from an earlier LEAVE with retain, so its context must be in
    // the chain already. No new record is made; its cursors become usable again.
    status[0] = 0;
  } else if (reply[0] == hli_code::retained) {
    std::int32_t found = 0;
    for (std::int32_t k = c[conn::context_chain]; k != 0; k = record(k)[ident::link]) {
      if (record(k)[ident::server_context] == reply[2]) found = k;
    }
    if (found == 0) return undo(hli_code::retained_context_missing);
    level2::mark_cursors(found, true);
    c[conn::current_context] = found;
    status[0] = 0;
    status[1] = hli_code::retained;
  } else {
    status[0] = reply[0];
    r[iface::server_error] = 1;
    r[iface::client_error] = 0;
  }
}

// Leaves the current ident. On entry *status is also an input: 1 asks for the context to be
// retained, anything else has it freed.
void delea4(std::int32_t* status) {
  using namespace tavik::hli;
  deini3_c(0, 0);
  Decom3& d = decom3();
  if (d.state < 0) {
    *status = hli_code::connection_not_open;
    return;
  }
  std::int32_t* r = iface_record();
  std::int32_t* c = current_connection_record();
  if (d.state != interface_state::connected || c == nullptr) {
    *status = hli_code::not_connected;
    r[iface::client_error] = hli_code::not_connected;
    return;
  }
  // Must be read before *status is used for results.
  const bool retain = *status == 1;
  std::array<std::int32_t, 3> reply{retain ? 1 : 0, d.user_session, 0};
  // The context is remembered now, because the current one is replaced before the old one is freed
  // or its cursors are marked.
  const std::int32_t left = c[conn::current_context];
  dslea4(reply.data());
  if (reply[0] != 0) {
    *status = reply[0];
    r[iface::server_error] = 1;
    r[iface::client_error] = 0;
    return;
  }
  // The engine names the context it went back to in the reply's third word; the second still
  // holds the session.
  std::int32_t back = 0;
  for (std::int32_t k = c[conn::context_chain]; k != 0; k = record(k)[ident::link]) {
    // The context being left is excluded, so a reply that names it again counts as a missing
    // context and not as a return to itself.
    if (record(k)[ident::server_context] == reply[2] && k != left) back = k;
  }
  if (back == 0) {
    *status = hli_code::left_context_missing;
    r[iface::client_error] = *status;
    return;
  }
  c[conn::current_context] = back;
  *status = 0;
  if (retain) {
    delop3_c(status, d.pending_statement);
    // The context stays for a later ENTER of its ident; until then its cursors are refused.
    level2::mark_cursors(left, false);
    return;
  }
  // Searches by the address of the link, so that derla3_c can write the following context into it
  // and the chain stays connected wherever the left one stood.
  for (std::int32_t* at = &c[conn::context_chain]; *at != 0; at = &record(*at)[ident::link]) {
    if (*at == left) {
      derla3_c(status, at, r[iface::current_connection]);
      // The context's statements were dropped with it, so the pending one and its assembled input
      // must not be used any more.
      d.pending_statement = 0;
      d.assembled_input_length = 0;
      return;
    }
  }
  *status = hli_code::left_context_missing;
  r[iface::client_error] = *status;
}

void decon4(std::int32_t* status, const std::int32_t* type, const char* user, const std::int32_t* user_length,
            const char* password, const std::int32_t* password_length, const char* database,
            const std::int32_t* database_length, const char* connection, const std::int32_t* connection_length) {
  using namespace tavik::hli;
  // The entry object lives until the return, so the whole connect runs under the interface lock,
  // including the requests to the server.
  const InterfaceEntry entry;
  if (!entry.usable()) {
    *status = hli_code::area_exhausted;
    return;
  }
  // The two -1 values mean that there is no connection identifier or check word, which selects the
  // login without a check.
  decon3_c(status, *type, user, *user_length, password, *password_length, database, *database_length, connection,
           *connection_length, -1, -1);
}

// The short form takes user and password as fixed fields of 8 bytes, so both pointers must offer
// that many. Empty names leave database and connection blank.
void conde4(std::int32_t* status, const char* user, const char* password) {
  const std::int32_t type = 0;
  const std::int32_t eight = 8;
  const std::int32_t none = 0;
  decon4(status, &type, user, &eight, password, &eight, "", &none, "", &none);
}

void dedis4(std::int32_t* status, const std::int32_t* kind, const char* name, const std::int32_t* name_length) {
  using namespace tavik::hli;
  const InterfaceEntry entry;
  if (!entry.usable()) {
    *status = hli_code::connection_not_open;
    return;
  }
  dedis3_c(status, *kind, name, *name_length);
}

// Ends the current connection by kind 1, so an open transaction prevents it. The status is local;
// dedis3_c leaves the outcome in the interface record.
void disde4() {
  std::int32_t status = 0;
  const std::int32_t kind = 1;
  const std::int32_t none = 0;
  dedis4(&status, &kind, "", &none);
}

void descn4_c(std::int32_t* status, const char* name, std::int32_t name_length) {
  using namespace tavik::hli;
  // Held for the whole switch, since descn3_c changes the current connection and the selected
  // channel in several steps.
  const InterfaceEntry entry;
  descn3_c(status, name, name_length);
}

void descn4(std::int32_t* status, const char* name, const std::int32_t* name_length) {
  descn4_c(status, name, *name_length);
}

void degst4(std::int32_t* status, std::int32_t* buffer) {
  using namespace tavik::hli;
  // The request goes through the process-wide buffer, which only the lock's holder may use.
  const InterfaceEntry entry;
  if (!entry.usable()) {
    *status = hli_code::connection_not_open;
    return;
  }
  if (current_connection_record() == nullptr) {
    *status = hli_code::not_connected;
    return;
  }
  // *status is an input as well, sent as the first word next to the session; the same word then
  // brings back the result.
  std::array<std::int32_t, 2> r{*status, decom3().user_session};
  dsgst4(r.data(), buffer);
  *status = r[0];
}
