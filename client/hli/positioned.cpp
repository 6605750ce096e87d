/*
 * Compiles positioned UPDATE and DELETE statements against a cursor's current row, releases
 * prepared statements, and collects the strings of a connect. deupd3 and dedel3 share
 * compile_positioned, which checks the cursor, finds or allocates the statement's record and
 * leaves it in state 56 for reuse by the next call. dedrp3 and dedps3 share the lookup and the
 * release, but dedps3 first refuses a query whose cursor is in use. deccp3 reads the connect
 * strings from the parameter list or, when the list names an SQLDA, through decoc3 and decoc2_c.
 * The entry points report in control[1], with 0 for success.
 */
#include "client/hli/positioned.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "client/hli/connections.h"
#include "client/hli/params.h"
#include "client/hli/sqlda.h"
#include "client/hli/state.h"
#include "client/hli/statements.h"
#include "runtime/text/login_password.h"

namespace tavik::hli {
namespace {

namespace pc = positioned_code;

// Parameter-list kinds of the connect strings and of the SQLDA.
namespace connect_kind {
inline constexpr std::int32_t user = 38;
inline constexpr std::int32_t password = 39;
inline constexpr std::int32_t database = 40;
inline constexpr std::int32_t connection = 41;
inline constexpr std::int32_t sqlda = 19;
}  // namespace connect_kind

// The positioned statement's states that a compile for a cursor leaves.
constexpr std::int32_t positioned_compiled = 56;
constexpr std::int32_t static_cursor_open = 40;

// Gives 0 when there is no current connection record, so callers can compare owners without a null
// check.
std::int32_t owner_now() {
  const std::int32_t* c = current_connection_record();
  return c == nullptr ? 0 : c[conn::current_context];
}

// A pending open is kept in the shared decom3 fields, not in the statement's state word, so
// callers ask here as well as checking the state.
bool open_pending(std::int32_t statement) {
  const Decom3& d = decom3();
  return d.pending_statement == statement && d.pending_kind == pending_open;
}

// The status is dropped because callers on failure paths already have the one they return. derca3
// gets the address of this copy, so the caller's handle keeps its value.
void release_record(std::int32_t statement) {
  std::int32_t ignored = 0;
  derca3(&ignored, &statement);
}

// The compile shared by the positioned UPDATE and DELETE.
std::int32_t compile_positioned(std::int32_t* control, std::int32_t* area, std::int32_t* cursor_id,
                                const std::int32_t* params, void* const* addresses, bool update) {
  Decom3& d = decom3();
  const std::int32_t refusal = update ? pc::update_not_on_row : pc::delete_not_on_row;
  std::int32_t cursor = 0;
  std::int32_t looked = 0;
  deluc2_c(&looked, &cursor, cursor_id, params, addresses, control[3]);
  if (cursor == 0) return pc::unknown_cursor;
  const std::int32_t* c = record(cursor);
  if (open_pending(cursor)) return refusal;
  // A negative result is an error code. The table has one not-on-row code, the UPDATE's, which is
  // exchanged here for the DELETE's where needed; other negative codes pass through. A positive
  // result is still not enough: the cursor must also stand on a row.
  const std::int32_t allowed = next_state(c[stmt::state], Column::positioned);
  if (allowed < 0) return allowed == pc::update_not_on_row ? refusal : allowed;
  if (allowed == 0 || (c[stmt::position] != position::on_row && c[stmt::position] != position::on_last)) {
    return refusal;
  }

  std::int32_t* r = interface_record();
  const std::int32_t connection = r[iface::current_connection];
  if (connection == 0) return hli_code::not_connected;
  const std::int32_t owner = owner_now();
  std::int32_t h = 0;
  // A statement without an identifier gets the next one, written back to the program's area so
  // that the next execution finds the same record. h stays 0 here, which leads to the allocation
  // below, as does an identifier whose record is not found.
  if (area[0] <= 0) {
    area[0] = d.next_statement_identifier++;
    r[iface::current_statement] = area[0];
  } else {
    h = find_statement(area[0]);
  }
  if (h != 0) {
    std::int32_t* s = record(h);
    // A name given through the statement reference belongs to a dynamic statement: the
    // positioned compile does not take its record.
    if (s[stmt::name_kind] == 1) return pc::static_named;
    const std::int32_t state = s[stmt::state];
    if (state == positioned_compiled || state == stmt_state::static_closed || state == stmt_state::static_failed_fetch) {
      // Nothing is compiled again when the record was made for the same cursor and both it and the
      // cursor belong to the current owner. A difference in one of the three releases the old
      // engine statement and compiles anew.
      if (s[stmt::static_cursor] == *cursor_id && s[stmt::owner] == owner && record(cursor)[stmt::owner] == owner) {
        return 0;
      }
      derus3_c(h, owner);
      if (record(h)[stmt::server_statement] != 0) {
        if (const std::int32_t st = release_on_server(h); st != 0) {
          // The old engine statement could not be released: the failure is flagged in both shared
          // places, and the record goes, so the next call starts with a new one.
          d.deferred_error = 1;
          r[iface::deferred_request] = 1;
          release_record(h);
          return st;
        }
      }
      if (record(h)[stmt::input_types] != 0) record(h)[stmt::state] = stmt_state::compile_again;
    } else if (state != stmt_state::compile_again) {
      // Other states are refused before anything in the record is changed.
      return pc::record_busy;
    }
  } else {
    deustmallocate2_c(&h, area[0], owner, connection, control);
    if (h == 0) return hli_code::area_exhausted;
  }
  std::int32_t* s = record(h);
  s[stmt::server_session] = d.user_session;
  s[stmt::owner] = owner;
  s[stmt::static_cursor] = *cursor_id;
  // The engine binds the positioned statement to the cursor's statement it is compiled with.
  s[stmt::server_statement] = record(cursor)[stmt::server_statement];
  s[stmt::server_status] = compile_option::static_compile;
  if (update) s[stmt::scroll] = 0;
  // compile_call_text may already have released the record when it fails; this flag prevents a
  // second release.
  bool released = false;
  if (const std::int32_t st = compile_call_text(h, params, addresses, &released); st != 0) {
    if (!released) release_record(h);
    return st;
  }
  if (update) {
    std::int32_t st = 0;
    // An UPDATE has this further step. If it fails, the engine statement must go before the
    // record, because its number is read from the record.
    dedmd3(&st, &h);
    if (st != 0) {
      if (record(h)[stmt::server_statement] != 0) release_on_server(h);
      release_record(h);
      return st;
    }
  } else {
    // The DELETE path moves the cursor's own record to state 40; the UPDATE path leaves the
    // cursor's state alone.
    record(cursor)[stmt::state] = static_cursor_open;
  }
  record(h)[stmt::generation] = d.ddl_generation;
  // Set after the last step that can fail, because this state lets a later call return early
  // without compiling.
  record(h)[stmt::state] = positioned_compiled;
  return 0;
}

// DEALLOCATE PREPARE once the statement was found: its positioned statements, its engine
// statement and its record go.
void release_prepared(std::int32_t h) {
  // The record goes last: the state and engine statement number tested below are read from it. A
  // record waiting to be compiled again skips the engine release.
  drop_positioned_on(h);
  if (record(h)[stmt::state] != stmt_state::compile_again && record(h)[stmt::server_statement] != 0) {
    release_on_server(h);
  }
  release_record(h);
}

// Returns 0 when there is no such statement and then sets control[1]: the lookup's own negative
// status wins over the caller's not_found code. On success control[1] is not touched, so callers
// clear it first.
std::int32_t find_prepared(std::int32_t* control, std::int32_t* area, const std::int32_t* params,
                           void* const* addresses, std::int32_t not_found) {
  std::int32_t h = 0;
  std::int32_t status = 0;
  std::array<char, name_bytes> name{};
  std::int32_t length = 0;
  delus2_c(&status, &h, &area[0], name.data(), &length, params, addresses, control[3], not_found);
  if (h == 0) control[1] = status < 0 ? status : not_found;
  return h;
}

void wipe(char* buffer, std::int32_t bytes) {
  login::wipe({reinterpret_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(bytes)});
}

// The names read so far go to the interface record for the error texts.
void keep_names_for_errors(const char* database, std::int32_t database_length, const char* connection,
                           std::int32_t connection_length) {
  std::int32_t* r = interface_record();
  auto* db = reinterpret_cast<char*>(r + iface::database_name);
  auto* cn = reinterpret_cast<char*>(r + iface::connection_name);
  // Blanking both fields first removes what is left of a longer earlier name.
  std::memset(db, ' ', name_bytes);
  std::memset(cn, ' ', name_bytes);
  // The clamp keeps the copy inside the field whatever length a failed read left behind.
  std::memcpy(db, database, static_cast<std::size_t>(std::clamp(database_length, 0, name_bytes)));
  std::memcpy(cn, connection, static_cast<std::size_t>(std::clamp(connection_length, 0, name_bytes)));
}

}  // namespace
}  // namespace tavik::hli

using namespace tavik::hli;

void deupd3(std::int32_t* control, std::int32_t* area, std::int32_t* cursor, const std::int32_t* params,
            void* const* addresses) {
  control[1] = compile_positioned(control, area, cursor, params, addresses, true);
}

void dedel3(std::int32_t* control, std::int32_t* area, std::int32_t* cursor, const std::int32_t* params,
            void* const* addresses) {
  control[1] = compile_positioned(control, area, cursor, params, addresses, false);
}

void dedrp3(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses) {
  control[1] = 0;
  const std::int32_t h = find_prepared(control, area, params, addresses, positioned_code::unknown_static);
  if (h != 0) release_prepared(h);
}

void dedps3(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses) {
  control[1] = 0;
  const std::int32_t h = find_prepared(control, area, params, addresses, positioned_code::unknown_prepared);
  if (h == 0) return;
  const std::int32_t* s = record(h);
  // A query is refused while its open is pending, while its state allows a close, or while its
  // state does not allow an open. Statements of other classes are released without these checks.
  if (s[stmt::statement_class] == stmt_class::query &&
      (open_pending(h) || next_state(s[stmt::state], Column::close) > 0 ||
       next_state(s[stmt::state], Column::open) < 1)) {
    control[1] = positioned_code::cursor_in_use;
    return;
  }
  release_prepared(h);
}

// The four lengths are zeroed first, so a string that is not reached reports length 0. An SQLDA
// entry in the list takes precedence, and the single string entries are then not read.
void deccp3(std::int32_t* control, char* user, std::int32_t* user_length, char* password,
            std::int32_t* password_length, char* database, std::int32_t* database_length, char* connection,
            std::int32_t* connection_length, const std::int32_t* params, void* const* addresses) {
  *user_length = *password_length = *database_length = *connection_length = 0;
  control[1] = 0;
  std::int32_t index = 0;
  if (deppi2_c(params, addresses, connect_kind::sqlda, 1, &index) > 0) {
    // The address index is 1-based, and 0 means that the entry has no host variable; that case is
    // reported like a null address.
    const void* sqlda = index > 0 ? addresses[index - 1] : nullptr;
    if (sqlda == nullptr) {
      control[1] = param_code::null_address;
      interface_record()[iface::os_error] = -1;
      decom3().deferred_error = 0;
      return;
    }
    decoc3(control, user, user_length, password, password_length, database, database_length, connection,
           connection_length, params, addresses, sqlda);
    if (control[1] != 0) {
      wipe(password, most_password_bytes);
      *password_length = 0;
    }
    return;
  }
  std::int32_t status = 0;
  // The status is shared by the four calls: after the first failure the later ones return at once.
  // The length goes in as the buffer's size and comes back as the name's length.
  const auto read = [&](std::int32_t kind, char* buffer, std::int32_t* length, std::int32_t most, bool login) {
    if (status != 0) return;
    *length = most;
    degdn2_c(&status, params, addresses, kind, buffer, length);
    // The general code for a long name is replaced by one that tells login strings from database
    // and connection names.
    if (status == param_code::name_long) status = login ? hli_code::name_or_password_long : positioned_code::string_long;
    if (login && status == param_code::national_in) status = -14006;
  };
  // The database and connection names are read before the login strings, so they are already there
  // for the error text when the user or password fails.
  read(connect_kind::database, database, database_length, name_bytes, false);
  read(connect_kind::connection, connection, connection_length, name_bytes, false);
  read(connect_kind::user, user, user_length, name_bytes, true);
  read(connect_kind::password, password, password_length, most_password_bytes, true);
  if (status != 0) {
    // Whatever was read of a refused password goes.
    wipe(password, most_password_bytes);
    *password_length = 0;
    decom3().deferred_error = 0;
    interface_record()[iface::os_error] = -1;
    keep_names_for_errors(database, *database_length, connection, *connection_length);
  }
  control[1] = status;
}

void decoc3(std::int32_t* control, char* user, std::int32_t* user_length, char* password,
            std::int32_t* password_length, char* database, std::int32_t* database_length, char* connection,
            std::int32_t* connection_length, const std::int32_t* /*params*/, void* const* /*addresses*/,
            const void* sqlda) {
  *user_length = *password_length = *database_length = *connection_length = 0;
  control[1] = 0;
  struct Target {
    char* buffer;
    std::int32_t* length;
  };
  const Target u{user, user_length};
  const Target p{password, password_length};
  const Target db{database, database_length};
  const Target cn{connection, connection_length};
  std::array<Target, 4> order{};
  std::int32_t count = 0;
  // The operation in control[0] fixes which string each SQLDA entry holds. For 56, entries 1 to 4
  // are database, connection, user and password; for 51, entries 1 and 2 are user and password.
  // Other operations leave count at 0, so nothing is read and control[1] stays 0.
  switch (control[0]) {
    case 51: case 53: case 118: order = {u, p}; count = 2; break;
    case 56: case 119: case 120: order = {db, cn, u, p}; count = 4; break;
    case 58: case 73: order = {cn}; count = 1; break;
    default: break;
  }
  for (std::int32_t k = 0; k < count && control[1] == 0; ++k) {
    const Target& t = order[static_cast<std::size_t>(k)];
    // Each string is read into a local buffer first, so a refused entry does not change the
    // caller's. The buffer is wiped in every round, as it may have held the password.
    std::array<char, name_bytes> name{};
    std::int32_t length = 0;
    decoc2_c(control, k + 1, sqlda, name.data(), &length);
    if (control[1] == 0) {
      // The password buffer holds at most the longest password.
      if (t.buffer == password && length > most_password_bytes) {
        control[1] = hli_code::name_or_password_long;
        decom3().deferred_error = 0;
      } else {
        std::memcpy(t.buffer, name.data(), name_bytes);
        *t.length = length;
      }
    }
    wipe(name.data(), name_bytes);
  }
  if (control[1] != 0) keep_names_for_errors(database, *database_length, connection, *connection_length);
}

void decoc2_c(std::int32_t* control, std::int32_t variable, const void* sqlda, char* buffer, std::int32_t* length) {
  control[1] = 0;
  *length = 0;
  const auto fail = [control](std::int32_t code) {
    control[1] = code;
    decom3().deferred_error = 0;
  };
  const auto* bytes = static_cast<const std::uint8_t*>(sqlda);
  std::int32_t total = 0;
  std::int16_t entries = 0;
  // The fields are copied out bytewise, so the SQLDA's address needs no particular alignment.
  std::memcpy(&total, bytes + TAVIK_SQLDA_SQLDABC, 4);
  std::memcpy(&entries, bytes + TAVIK_SQLDA_SQLN, 2);
  // The entry size comes from the SQLDA's own total: a variable beyond the entries it holds
  // names nothing.
  if (entries <= 0 || variable < 1 || variable > entries) return;
  // If the total is the header plus 4n bytes for 4 entries, each entry takes n bytes and variable
  // 3 starts 2n bytes after the header. A size too small for the fields read below is treated like
  // a missing entry.
  const std::int32_t entry_bytes = (total - TAVIK_SQLDA_HEADER_BYTES) / entries;
  if (entry_bytes < TAVIK_SQLDA_ENTRY_BYTES) return;
  const std::uint8_t* entry = bytes + TAVIK_SQLDA_HEADER_BYTES + static_cast<std::ptrdiff_t>(entry_bytes) * (variable - 1);
  std::int16_t type = 0;
  std::int16_t declared = 0;
  const char* data = nullptr;
  std::memcpy(&type, entry + TAVIK_SQLVAR_SQLTYPE, 2);
  std::memcpy(&declared, entry + TAVIK_SQLVAR_SQLLEN, 2);
  std::memcpy(&data, entry + TAVIK_SQLVAR_SQLDATA, sizeof data);
  constexpr std::int16_t no_name_type = 999;
  // Tested before the data pointer, so an entry of this type may have a null one: it gives a blank
  // name of length 0 without an error.
  if (type == no_name_type) {
    std::memset(buffer, ' ', name_bytes);
    return;
  }
  if (data == nullptr) return fail(param_code::null_address);
  std::string_view text;
  // Clearing the lowest bit treats the odd, nullable form of a type like the even one: 449 is read
  // as 448.
  switch (type & ~1) {
    // The text follows a two-byte length, which is used instead of the declared one; a negative
    // length is refused before it could turn into a huge size.
    case 448: {
      std::int16_t n = 0;
      std::memcpy(&n, data, 2);
      if (n < 0) return fail(param_code::invalid);
      text = {data + 2, static_cast<std::size_t>(n)};
      break;
    }
    case 452: text = {data, static_cast<std::size_t>(std::max<std::int16_t>(declared, 0))}; break;
    case 460:
    case 464: {
      // The search for the zero stops at the declared length: "abc" and a zero in a field of 8
      // give 3 characters, and a field without a zero is taken whole. A negative declared length
      // counts as 0.
      const auto most = static_cast<std::size_t>(std::max<std::int16_t>(declared, 0));
      const void* end = std::memchr(data, 0, most);
      text = {data, end == nullptr ? most : static_cast<std::size_t>(static_cast<const char*>(end) - data)};
      break;
    }
    default: return fail(positioned_code::sqlda_type);
  }
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Tested after the trailing blanks are gone, so a field wider than name_bytes passes when the
  // excess is just blanks.
  if (text.size() > static_cast<std::size_t>(name_bytes)) return fail(positioned_code::string_long);
  std::memset(buffer, ' ', name_bytes);
  std::memcpy(buffer, text.data(), text.size());
  *length = static_cast<std::int32_t>(text.size());
}
