// Sign-on with databank recovery (see signon.h).
#include "tools/sqlrun/session/signon.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "client/hli/utility_entry.h"
#include "client/tools/tool_services.h"
#include "runtime/platform/version_text.h"
#include "runtime/term/terminal_api.h"
#include "server/comm/comm_kernel.h"
#include "tools/sqlrun/control_block.h"
#include "tools/sqlrun/session/dispatch.h"
#include "tools/sqlrun/terminal_io.h"
#include "tools/sqlrun/utmisc.h"

namespace tavik::sqlrun {
namespace {

// Signs a user on, then repairs the databank if its recovery state calls for it. restoremb2_c
// connects with the given credentials or through the sign-on dialog, and keeps name and password
// for the loop that follows. Each pass of that loop asks for the recovery state, lets the
// repairing user act on it through a dialog, and signs on again before asking anew. The status it
// leaves is 0 for signed on, negative for a failure and positive for a cancelled sign-on.
constexpr std::int32_t signon_name_bytes = 128;
constexpr std::int32_t signon_version_chars = 18;
constexpr std::int32_t version_kind = 2;
constexpr std::int32_t screen_result_words = 8;
constexpr std::string_view repairing_user = "SYSADM";
constexpr std::string_view shadow_question = "Inaccessible shadow encountered. DROP or SET OFFLINE? (D/S): ";
constexpr std::string_view suspended_line = "TRANSDB shadow exists, but can not be transformed because it is suspended";

// Recovery states.
constexpr std::int32_t state_nothing = 1;
constexpr std::int32_t state_not_here = 2;
constexpr std::int32_t state_shadow_inaccessible = 3;
constexpr std::int32_t state_unrepairable = 4;
constexpr std::int32_t state_redefine = 5;
constexpr std::int32_t state_transdb_suspended = 6;
constexpr std::int32_t state_restore_sysdb = 7;
constexpr std::int32_t state_pick_shadow = 8;
constexpr std::int32_t state_transform_shadow = 9;
// Passed in place of a shadow number when the dialog has to ask which shadow to use.
constexpr std::int32_t ask_shadow = -1;

void signon_say(std::string_view text) {
  std::array<std::int32_t, status_words> s{};
  if (text.empty()) {
    ouremb2_c(s.data(), nullptr, -1, dest_screen_and_output_log);
    return;
  }
  oremb2_c(s.data(), reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()),
           dest_screen_and_output_log);
}

// The name must be followed by blanks to the end of its 128 bytes, so SYSADM2 does not pass. The
// comparison is case-sensitive, which is why command-line names are raised to capitals before this
// is called.
bool is_repairing_user(const std::uint8_t* ident) {
  const std::string_view name(reinterpret_cast<const char*>(ident), signon_name_bytes);
  return name.substr(0, repairing_user.size()) == repairing_user &&
         name.find_first_not_of(' ', repairing_user.size()) == std::string_view::npos;
}

// The D/S question: 'D', 'S', or 0 when it was interrupted.
char shadow_choice() {
  for (;;) {
    // The mode goes in as the kind of prompt and comes back as the kind of answer, so it has to be
    // set again for each attempt.
    std::int32_t mode = prompt_name;
    std::array<std::uint8_t, answer_size> answer{};
    std::int32_t length = 0;
    utpmt2_c(&mode, reinterpret_cast<const std::uint8_t*>(shadow_question.data()),
             static_cast<std::int32_t>(shadow_question.size()), answer.data(), &length);
    if (mode == answer_interrupted || mode < 0) return 0;
    if (mode == answer_given && (answer[0] == 'D' || answer[0] == 'S')) return static_cast<char>(answer[0]);
  }
}

}  // namespace
}  // namespace tavik::sqlrun

using namespace tavik::sqlrun;

void restoremb2_c(std::int32_t* status, const std::uint8_t* tool_name, std::uint8_t* ident, const std::uint8_t* db_name,
                  std::int32_t db_len, const std::int32_t* settings, std::uint8_t* user_and_password,
                  std::int32_t from_command_line) {
  *status = tool_start_mode;
  ckutl0_c(tool_start_mode);
  std::array<std::uint8_t, signon_name_bytes> password{};
  if (from_command_line > 0) {
    std::array<std::uint8_t, 2 * signon_name_bytes> names{};
    names.fill(' ');
    std::copy_n(db_name, std::clamp(db_len, 0, signon_name_bytes), names.begin());
    std::int32_t connected = 0;
    dynme2_c(&connected, tavik::tools::fixed_connect_to, names.data(), user_and_password);
    // Positive means cancelled to the caller, so a positive connect result is turned into a
    // failure. A negative one does not return yet: the recovery state below may explain it.
    if (connected > 0) {
      *status = -1;
      return;
    }
    *status = connected;
    // Only ASCII letters change: 's' (115) becomes 'S' (83). Other bytes are copied as they are.
    for (std::int32_t i = 0; i < signon_name_bytes; ++i) {
      const std::uint8_t c = user_and_password[i];
      ident[i] = c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - ('a' - 'A')) : c;
    }
    // Kept for signing on again after a repair; the ways out past this point blank it.
    std::copy_n(user_and_password + signon_name_bytes, signon_name_bytes, password.begin());
  } else {
    std::array<char, signon_version_chars> version{};
    version.fill(' ');
    std::int32_t length = signon_version_chars;
    mdrprv_c(version_kind, version.data(), &length);
    // The terminal is closed while the sign-on dialog runs and reopened before its result is
    // examined, so the caller finds it open whatever the outcome.
    mdrctf();
    std::fill_n(ident, signon_name_bytes, ' ');
    std::array<std::int32_t, screen_result_words> results{};
    std::int32_t result = 0;
    luhts3_c(&result, db_name, db_len, ident, signon_name_bytes, results.data(), settings, tool_name,
             reinterpret_cast<const std::uint8_t*>(version.data()));
    std::array<std::int32_t, 2> reopened{};
    mdrotf(reopened.data());
    // The dialog's signs are the reverse of this function's: its 1 is returned as a failure and
    // its -1 as cancelled.
    if (result == 1) {
      *status = -1;
      return;
    }
    if (result == -1) {
      *status = 1;
      return;
    }
    lugpw0(password.data());
    *status = result < 0 ? result : 0;
  }

  for (;;) {
    std::array<std::int32_t, tavik::hli::recovery::words> record{};
    std::int32_t operation = tavik::hli::operation_recovery_state;
    std::int32_t mode = 0;
    // The operation word is both request and result, so it is set anew on each pass.
    deutl4(&operation, &mode, record.data());
    std::int32_t result = operation;
    if (result == unknown_request) {
      *status = 0;
      break;
    }
    // With no recovery information a good sign-on is final. After a failed one its negative status
    // becomes the result, and the next test leaves the loop with that status unchanged.
    if (result == no_recovery_information) {
      if (*status == 0) break;
      result = *status;
    }
    if (result < 0) break;
    const std::int32_t state = record[tavik::hli::recovery::state];
    if (state == state_nothing) {
      *status = 0;
      break;
    }
    if (state == state_not_here || state == state_unrepairable) break;
    // Reported here only when sign-on worked; a negative status is left for the caller to print.
    if (*status >= 0) uterr2_c(&state, nullptr, 0);
    if (!is_repairing_user(ident)) {
      if (*status > 0) *status = 0;
      break;
    }
    // Together with the tests above this leaves state_transform_shadow as the only state that can
    // reach the default case below.
    if (state < state_shadow_inaccessible || state > state_transform_shadow) break;
    const std::int32_t databank = record[tavik::hli::recovery::databank];
    const std::int32_t shadow = record[tavik::hli::recovery::shadow];
    std::int32_t dialog = 0;
    switch (state) {
      case state_shadow_inaccessible: {
        const char choice = shadow_choice();
        if (choice == 0) {
          if (*status > 0) *status = 0;
          password.fill(' ');
          return;
        }
        if (choice == 'D') uhdsc3_c(&dialog, ident, databank, shadow);
        else ubsoc3_c(&dialog, ident, databank, shadow);
        break;
      }
      case state_redefine:
      case state_transdb_suspended:
        // A suspended TRANSDB shadow gets an explanation first, then the same dialog as a
        // redefinition.
        if (state == state_transdb_suspended) {
          signon_say("");
          signon_say(suspended_line);
        }
        ubtlw3_c(&dialog, ident, databank);
        // The user gave up in the dialog, which the caller reports as a cancelled connect.
        if (dialog > 0) {
          *status = 1;
          password.fill(' ');
          return;
        }
        break;
      case state_restore_sysdb: ubrst3_c(&dialog, ident, shadow); break;
      case state_pick_shadow: uhtsm3_c(&dialog, ident, databank, ask_shadow); break;
      default: uhtsm3_c(&dialog, ident, databank, shadow); break;
    }
    // Only a dialog that returns 0 leads to a new sign-on; otherwise the status from before the
    // repair stands.
    if (dialog != 0) break;
    // Restart the database and sign the same user on again.
    std::array<std::int32_t, user_and_password_bytes / 4> relogin{};
    auto* bytes = reinterpret_cast<std::uint8_t*>(relogin.data());
    // The same layout as the caller's credentials: name first, password directly behind it.
    std::copy_n(ident, signon_name_bytes, bytes);
    std::copy(password.begin(), password.end(), bytes + signon_name_bytes);
    std::int32_t restart = tavik::hli::operation_relogin;
    std::int32_t restart_mode = 0;
    deutl4(&restart, &restart_mode, relogin.data());
    // The record holds the password, so it is cleared as soon as the call has used it.
    relogin.fill(0);
    // A failed restart is reported but does not end the loop; the next pass asks for the recovery
    // state again and decides from that.
    if (restart < 0) uterr2_c(&restart, nullptr, 0);
  }
  password.fill(' ');
}

// STUB: the repair dialogs come with the administration dialogs; each refuses as not built.
void uhdsc3_c(std::int32_t* status, const std::uint8_t*, std::int32_t, std::int32_t) { *status = code_not_built; }
void ubsoc3_c(std::int32_t* status, const std::uint8_t*, std::int32_t, std::int32_t) { *status = code_not_built; }
void ubrst3_c(std::int32_t* status, const std::uint8_t*, std::int32_t) { *status = code_not_built; }
void ubtlw3_c(std::int32_t* status, const std::uint8_t*, std::int32_t) { *status = code_not_built; }
void uhtsm3_c(std::int32_t* status, const std::uint8_t*, std::int32_t, std::int32_t) { *status = code_not_built; }
