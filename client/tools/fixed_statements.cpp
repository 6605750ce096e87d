// The fixed statements of the tool services and the session's sign-off. Each fixed statement
// is one static statement of the module, run through the statement entry with its statement
// code; its text arguments are 128-byte blank-padded fields, its status the SQLCODE.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/hli/state.h"
#include "client/tools/module_calls.h"
#include "client/tools/session_clock.h"
#include "client/tools/tool_services.h"
#include "runtime/term/terminal_api.h"

namespace {

using tavik::tools::Operand;
namespace op = tavik::tools::operand;

// Statement codes of the statement entry.
namespace fixed_code {
inline constexpr std::int32_t single_row_select = 38;
inline constexpr std::int32_t connect = 51;
inline constexpr std::int32_t disconnect_current = 52;
inline constexpr std::int32_t enter = 53;
inline constexpr std::int32_t disconnect_default = 57;
inline constexpr std::int32_t disconnect_named = 58;
inline constexpr std::int32_t disconnect_all = 59;
inline constexpr std::int32_t start_transaction = 61;
inline constexpr std::int32_t commit = 62;
inline constexpr std::int32_t rollback = 63;
inline constexpr std::int32_t changes_visible = 65;
inline constexpr std::int32_t start_implicit = 66;
inline constexpr std::int32_t start_explicit = 67;
inline constexpr std::int32_t set_connection_default = 72;
inline constexpr std::int32_t set_connection = 73;
inline constexpr std::int32_t set_transaction = 108;
inline constexpr std::int32_t connect_to = 119;
}  // namespace fixed_code

constexpr std::int32_t fixed_field = tavik::tools::fixed_text_bytes;
constexpr std::int32_t not_connected = 1;
constexpr std::int32_t unknown_number = -1;

tavik::tools::ModuleCalls& fixed_module() {
  static tavik::tools::ModuleCalls module;
  return module;
}

Operand text_field(std::int32_t kind, std::uint8_t* bytes) {
  return {kind, op::fixed_text, fixed_field, 0, bytes};
}

// A statement of the module given by its text (blank-padded to its length).
std::int32_t run_text(std::int32_t statement_code, std::string text) {
  return fixed_module()
      .run(statement_code, nullptr,
           {{op::statement_text, op::fixed_text, static_cast<std::int32_t>(text.size()), 0, text.data()}})
      .sqlcode;
}

// The probe of a usable connection: a literal read into a variable of ours from the one-row
// view every database has succeeds exactly while the connection can run a statement. It is
// run with a transaction active, so the implicit transaction a query starts changes nothing.
std::int32_t run_probe() {
  std::string text = "SELECT 1 FROM information_schema.ext_onerow";
  std::int32_t probe = 0;
  return fixed_module()
      .run(fixed_code::single_row_select, nullptr,
           {{op::statement_text, op::fixed_text, static_cast<std::int32_t>(text.size()), 0, text.data()},
            {op::output_variable, op::integer, 4, 0, &probe}})
      .sqlcode;
}

// Server (database) and connection names of the current connection, blank-padded.
std::int32_t current_names(std::uint8_t* server, std::uint8_t* connection) {
  using namespace tavik::hli;
  if (server != nullptr) std::memset(server, ' ', fixed_field);
  if (connection != nullptr) std::memset(connection, ' ', fixed_field);
  const InterfaceEntry entry;
  const std::int32_t* r = interface_record();
  if (!entry.usable() || r == nullptr) return not_connected;
  if (decom3().state != interface_state::connected &&
      decom3().state != interface_state::connected_without_login) {
    return not_connected;
  }
  const std::int32_t current = r[iface::current_connection];
  if (current == 0 || !valid_record(current, conn::self)) return not_connected;
  const auto* c = reinterpret_cast<const std::uint8_t*>(record(current));
  if (server != nullptr) std::memcpy(server, c + 4 * conn::database_name, fixed_field);
  if (connection != nullptr) std::memcpy(connection, c + 4 * conn::connection_name, fixed_field);
  return 0;
}

}  // namespace

void dynme2_c(std::int32_t* status, std::int32_t number, std::uint8_t* area1, std::uint8_t* area2) {
  namespace t = tavik::tools;
  auto& m = fixed_module();
  const auto plain = [&m](std::int32_t c) { return m.run(c, nullptr, {}).sqlcode; };
  std::int32_t result = unknown_number;
  switch (number) {
    case t::fixed_start_explicit:
      result = plain(fixed_code::start_explicit);
      break;
    case t::fixed_start_implicit:
      result = plain(fixed_code::start_implicit);
      break;
    case t::fixed_changes_visible:
      result = plain(fixed_code::changes_visible);
      break;
    case t::fixed_start_transaction:
      result = plain(fixed_code::start_transaction);
      break;
    case t::fixed_commit:
      result = plain(fixed_code::commit);
      break;
    case t::fixed_rollback:
      result = plain(fixed_code::rollback);
      break;
    case t::fixed_connect_user:
      result =
          m.run(fixed_code::connect, nullptr, {text_field(op::user, area1), text_field(op::password, area2)})
              .sqlcode;
      if (result == 0) tavik::tools::session_started();
      break;
    case t::fixed_disconnect:
    case t::fixed_disconnect_current:
      result = plain(fixed_code::disconnect_current);
      break;
    case t::fixed_enter:
      result =
          m.run(fixed_code::enter, nullptr, {text_field(op::user, area1), text_field(op::password, area2)})
              .sqlcode;
      break;
    case t::fixed_disconnect_named:
      result = m.run(fixed_code::disconnect_named, nullptr, {text_field(op::connection, area1)}).sqlcode;
      break;
    case t::fixed_set_connection:
      result = m.run(fixed_code::set_connection, nullptr, {text_field(op::connection, area1)}).sqlcode;
      break;
    case t::fixed_set_connection_default:
      result = plain(fixed_code::set_connection_default);
      break;
    case t::fixed_disconnect_default:
      result = plain(fixed_code::disconnect_default);
      break;
    case t::fixed_disconnect_all:
      result = plain(fixed_code::disconnect_all);
      break;
    case t::fixed_connect_to:
      // Database and connection name share the first 256 bytes, user and password the second.
      result = m.run(fixed_code::connect_to, nullptr,
                     {text_field(op::database, area1), text_field(op::connection, area1 + fixed_field),
                      text_field(op::user, area2), text_field(op::password, area2 + fixed_field)})
                   .sqlcode;
      if (result == 0) tavik::tools::session_started();
      break;
    case t::fixed_current_names:
      result = current_names(area1, area2);
      break;
    case t::fixed_read_only:
      result = run_text(fixed_code::set_transaction, "SET TRANSACTION READ ONLY");
      break;
    case t::fixed_probe:
      result = run_probe();
      break;
    default:
      break;
  }
  if (status != nullptr) *status = result;
}

void byes3() {
  const auto seconds = tavik::tools::session_seconds();
  char line[64];
  const int n = std::snprintf(line, sizeof line, "Session time %02lld:%02lld:%02lld", seconds / 3600,
                              seconds / 60 % 60, seconds % 60);
  std::u32string wide(line, line + std::max(n, 0));
  mdrwttu_c(2, reinterpret_cast<const std::uint32_t*>(wide.data()), static_cast<std::int32_t>(wide.size()));
  std::int32_t status = 0;
  dynme2_c(&status, tavik::tools::fixed_disconnect_all, nullptr, nullptr);
}
