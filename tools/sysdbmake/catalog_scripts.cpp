// The catalog scripts' run (see catalog_scripts.h).
#include "tools/sysdbmake/catalog_scripts.h"

#include <array>

#include "tools/sysdbmake/connection.h"
#include "tools/sysdbmake/create_request.h"
#include "tools/sysdbmake/forward_stubs.h"
#include "tools/sysdbmake/ident_passwords.h"

void ugcso3(std::int32_t* status, std::int32_t* phase) {
  using namespace tavik::sysdbmake;
  const std::int32_t reduced_catalog = *phase;
  *status = 0;
  *phase = kScriptPhaseConnect;
  std::array<char, 128> ident{};
  PasswordField password{};
  FillField(ident, kSystemIdent);
  FillField(password, kSystemBuiltInPassword);
  std::array<std::int32_t, kConnectionRecordWords> connection{};
  ugcon2(connection.data(), ident.data(), password.data());
  FillField(password, "");
  if (connection[0] != 0) {
    *status = connection[0];
    return;
  }
  *phase = kScriptPhaseScripts;
  const std::int32_t scripts = RunCatalogScripts(connection.data(), reduced_catalog);
  if (scripts < 0) {
    ugdco2(connection.data());
    *status = scripts;
    return;
  }
  *phase = kScriptPhaseDisconnect;
  ugdco2(connection.data());
  *status = connection[0];
}
