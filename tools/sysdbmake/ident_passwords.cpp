// Passwords of the built-in idents (see ident_passwords.h).
#include "tools/sysdbmake/ident_passwords.h"

#include <span>

#include "dictionary/images/image_loaders.h"
#include "runtime/text/stored_password.h"
#include "server/requests/execution_driver.h"
#include "server/requests/internal_statements.h"
#include "services/moves/value_moves.h"
#include "services/stmtobj/statement_objects.h"
#include "sysdbmake_images.h"
#include "tools/common/password_builder.h"
#include "tools/sysdbmake/create_request.h"

namespace {

namespace upw_images = tavik::img::sysdbmake;

// The words of a statement record.
constexpr int kRecordStatus = 0;
constexpr int kRecordSession = 1;
constexpr int kRecordStatement = 2;
// Asks the password update to load its statement first.
constexpr std::int32_t kLoadFirst = 1;
// The stored form cannot be made (no random bytes from the system).
constexpr std::int32_t kNoStoredForm = -1;
constexpr std::size_t kIdentFieldBytes = 128;

// Opens the loaded statement of `statement` and runs it once; the run's status.
std::int32_t run_loaded_statement(const std::int32_t* statement) {
  tavik::server::requests::driver::ExecutionRecord run{0, statement[kRecordSession], statement[kRecordStatement]};
  dsopi3_c(run.data(), run[kRecordSession]);
  if (run[kRecordStatus] != 0) return run[kRecordStatus];
  dsexe3(run.data());
  return run[kRecordStatus];
}

}  // namespace

void ugupw3(const char* ident, const char* password, std::int32_t* statement) {
  if (statement[kRecordStatus] == kLoadFirst) {
    statement[kRecordStatus] = 0;
    uglds3_c(statement, upw_images::upwsct, upw_images::upw_n, upw_images::upwstg, upw_images::upw_m);
    if (statement[kRecordStatus] != 0) return;
  }
  using tavik::sysdbmake::FieldText;
  const std::string_view name = FieldText(std::span<const char>(ident, kIdentFieldBytes));
  const std::string_view clear = FieldText(std::span<const char>(password, tavik::sysdbmake::kPasswordBytes));
  // The salted slow form that the connect checks: the clear password is kept nowhere.
  const auto stored = tavik::passwords::derive(name, clear);
  if (!stored) {
    statement[kRecordStatus] = kNoStoredForm;
    return;
  }
  std::int32_t status[2] = {};
  const std::int32_t stm = statement[kRecordStatement];
  dsmsv2_c(status, stm, 1, reinterpret_cast<const std::uint8_t*>(name.data()), 0, static_cast<std::int32_t>(name.size()));
  if (status[0] == 0) dsmsa2_c(status, stm, 3, stored->data(), 0);
  statement[kRecordStatus] = status[0] != 0 ? status[0] : run_loaded_statement(statement);
}

void ugrem3(std::int32_t* statement) {
  statement[kRecordStatus] = 0;
  uglds3_c(statement, upw_images::rsysct, upw_images::rsy_n, upw_images::rsystg, upw_images::rsy_m);
  if (statement[kRecordStatus] != 0) return;
  statement[kRecordStatus] = run_loaded_statement(statement);
  if (statement[kRecordStatus] != 0) return;
  std::int32_t release[3] = {0, statement[kRecordSession], statement[kRecordStatement]};
  dsrst3(release);
  statement[kRecordStatement] = 0;
  statement[kRecordStatus] = release[0];
}

void ugspn3_c(std::int32_t start, char* password) {
  tavik::tools::BuildPassword(start, std::span<char, tavik::tools::kPasswordLength>(password, tavik::tools::kPasswordLength));
}
