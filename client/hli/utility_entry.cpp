/*
 * Answers one administration operation per call, with the code word doubling as the returned
 * status. Operation 50 asks the server over the newest connection and checks the reply against the
 * connection's protocol level before the caller may rely on it. A usable reply can also move the
 * interface, the connection record and the current connection from connecting to connected
 * together. Other codes end in an error without a request, and failures are recorded as well as
 * returned.
 */
#include "client/hli/utility_entry.h"

#include <array>

#include "client/hli/connections.h"
#include "client/hli/state.h"
#include "client/request/connect.h"
#include "client/request/utility_stubs.h"

namespace tavik::hli {
namespace {

constexpr std::int32_t unknown_operation = -18011;
constexpr std::int32_t first_operation = 27;
constexpr std::int32_t last_operation = 55;
constexpr std::int32_t status_request_level = 15;
constexpr std::int32_t status_details_level = 20;
constexpr std::int32_t recovery_header_mode = 2;
constexpr std::int32_t no_repair = 1;
constexpr std::int32_t cannot_recover = 2;
constexpr std::int32_t unrepairable = 4;
constexpr std::int32_t usable_format = 2;

// Operation codes that name a request of the table; the rest are unknown.
constexpr std::array<std::int32_t, 20> known_operations{27, 28, 29, 32, 34, 35, 37, 38, 39, 40, 42,
                                                        44, 45, 47, 48, 50, 51, 53, 54, 55};

bool known(std::int32_t code) {
  for (std::int32_t k : known_operations) {
    if (k == code) return true;
  }
  return false;
}

std::int32_t recovery_state(std::int32_t* buffer) {
  Decom3& d = decom3();
  std::int32_t* r = interface_record();
  // Cleared first, because the exits before the request write no other format.
  buffer[recovery::format] = 0;
  const bool in_connect = d.state == interface_state::connecting || d.state == interface_state::connected;
  if (!in_connect || r == nullptr || r[iface::connection_chain] == 0) {
    buffer[recovery::state] = cannot_recover;
    record_error(0, hli_code::not_connected, 0);
    return hli_code::not_connected;
  }
  std::int32_t* c = record(r[iface::connection_chain]);
  // Below level 15 nothing is sent: a connected interface reports state 1 and returns 0, while a
  // connecting one gets state 2 and -18011.
  if (c[conn::level] < status_request_level) {
    if (d.state == interface_state::connected) {
      buffer[recovery::state] = no_repair;
      return 0;
    }
    buffer[recovery::state] = cannot_recover;
    record_error(0, unknown_operation, 0);
    return unknown_operation;
  }
  std::int32_t select[2] = {0, c[conn::channel]};
  dsnec4(select);
  // The first word carries the mode out and the status back.
  std::array<std::int32_t, 2> request{recovery_header_mode, c[conn::session]};
  dxgbs4(request.data(), buffer);
  const std::int32_t status = request[0];
  // Levels 15 to 19 lose the format whatever the reply held, so only state 1 passes the check
  // below and a held-back connect is not completed.
  if (c[conn::level] < status_details_level) buffer[recovery::format] = 0;
  buffer[recovery::request_status] = status;
  if (status < 0) {
    record_error(0, 0, status);
    return status;
  }
  // Format 3 is refused in any state; format 1 passes with state 1 but not with state 5.
  if (buffer[recovery::format] > usable_format || (buffer[recovery::state] != no_repair &&
                                                   buffer[recovery::format] < usable_format)) {
    buffer[recovery::state] = cannot_recover;
    record_error(0, unknown_operation, 0);
    return unknown_operation;
  }
  if (buffer[recovery::format] == usable_format && buffer[recovery::state] != cannot_recover &&
      buffer[recovery::state] != unrepairable && d.state == interface_state::connecting &&
      c[conn::state] == conn_state::connecting) {
    // The server now lets the held-back connect in.
    d.user_session = c[conn::session];
    c[conn::state] = conn_state::logged_in;
    d.state = interface_state::connected;
    r[iface::current_connection] = r[iface::connection_chain];
    // A failure noted for another connection stays.
    if (r[iface::failed_connection] == r[iface::connection_chain]) r[iface::failed_connection] = 0;
  }
  return 0;
}

}  // namespace
}  // namespace tavik::hli

void deutl4(std::int32_t* operation, std::int32_t* /*mode*/, std::int32_t* buffer) {
  using namespace tavik::hli;
  const InterfaceEntry entry;
  const std::int32_t code = *operation;
  if (code == operation_recovery_state) {
    *operation = recovery_state(buffer);
    return;
  }
  // Code 30 is within the range but not in the table, so it counts as unknown; 55 is listed and
  // gets the not-built status.
  if (code >= first_operation && code <= last_operation && known(code)) {
    // STUB: the administration dialogs' operations come with those dialogs.
    *operation = hli_code::not_built;
    record_error(0, hli_code::not_built, 0);
    return;
  }
  *operation = unknown_operation;
  record_error(0, unknown_operation, 0);
}
