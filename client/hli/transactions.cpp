/*
 * Passes transaction requests to the engine stubs for the current connection and turns their
 * replies into the caller's status. Each request is a two-word array: the first word takes the
 * argument out and brings the reply back, the second names the user session. A missing connection
 * and an engine error go to separate fields of the shared interface record, and setting one clears
 * the other.
 */
#include "client/hli/transactions.h"

#include <array>

#include "client/hli/connections.h"
#include "client/hli/state.h"
#include "client/request/engine_stubs.h"

namespace tavik::hli {
namespace {

// The connection check of the transaction entries: false after recording -14002.
bool connected(std::int32_t* status) {
  if (decom3().state == interface_state::connected && current_connection_record() != nullptr) return true;
  *status = hli_code::not_connected;
  std::int32_t* r = interface_record();
  r[iface::client_error] = hli_code::not_connected;
  r[iface::server_error] = 0;
  return false;
}

void server_error(std::int32_t status) {
  std::int32_t* r = interface_record();
  r[iface::server_error] = status;
  r[iface::client_error] = 0;
}

}  // namespace
}  // namespace tavik::hli

void deetr4(std::int32_t* status) {
  using namespace tavik::hli;
  deini3_c(0, 0);
  if (decom3().state < 0) {
    *status = hli_code::connection_not_open;
    return;
  }
  // On entry *status is an argument: 1 selects mode 1, any other value mode 0. The result later
  // replaces it.
  const std::int32_t mode = *status == 1 ? 1 : 0;
  if (!connected(status)) return;
  const std::int32_t* context = current_context_record();
  const std::int32_t context_index = current_connection_record()[conn::current_context];
  decla3_c(mode, context == nullptr ? 0 : context_index);
  std::array<std::int32_t, 2> r{mode, decom3().user_session};
  dsetr4(r.data());
  *status = r[0];
  if (r[0] != 0) {
    server_error(r[0]);
    decla3_c(1, context_index);
  }
}

void destr4(std::int32_t* status) {
  using namespace tavik::hli;
  deini3_c(0, 0);
  if (decom3().state < 0) {
    *status = hli_code::connection_not_open;
    return;
  }
  if (!connected(status)) return;
  std::array<std::int32_t, 2> r{0, decom3().user_session};
  dsbtr4(r.data());
  *status = r[0];
  if (r[0] != 0) server_error(r[0]);
}

void destt3(std::int32_t* status, std::int32_t option) {
  using namespace tavik::hli;
  // An option out of range returns with *status untouched and no request sent.
  if (option < 1 || option > 4) return;
  if (!connected(status)) return;
  // Options 1 and 2 set the visibility of changes, 3 and 4 how transactions start; the
  // reply is the setting before, counted from the option's pair.
  constexpr std::array<std::int32_t, 4> values{0, 1, 1, 2};
  // Option 4 sends values[3] = 2; a reply of 1 then returns 1 + 2 = 3, the option that sets the
  // old value again.
  const auto k = static_cast<std::size_t>(option - 1);
  std::array<std::int32_t, 2> r{values[k], decom3().user_session};
  if (option <= 2) {
    dssvt4(r.data());
  } else {
    dssts4(r.data());
  }
  // Zero and above are old settings here, so only a negative reply is an error.
  if (r[0] < 0) {
    *status = r[0];
    server_error(r[0]);
    decom3().deferred_error = r[0];
    return;
  }
  *status = r[0] + (option <= 2 ? 1 : 2);
}

void destt4(std::int32_t* status, const std::int32_t* option) {
  using namespace tavik::hli;
  const InterfaceEntry entry;
  if (!entry.usable()) {
    *status = hli_code::connection_not_open;
    return;
  }
  destt3(status, *option);
}

void sttde4(std::int32_t* status, const std::int32_t* option) { destt4(status, option); }
