// The tool's own settings, its three logs and nested READ files: the SET, LOG, CLOSE LOG
// and READ commands run from the item list the grammar recorded, and SHOW SETTINGS.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::sqlrun {

// Command failures besides the open errors of the files.
inline constexpr std::int32_t status_out_of_range = -1500;  // msg_param names the setting
inline constexpr std::int32_t status_log_not_open = -4;
inline constexpr std::int32_t status_too_many_levels = -3;

// Runs a settings, log or READ command (action numbers 10 to 20, 24, 25 and 29) on the
// item list of `iomb2` and the command text it points into: 0, or the failure.
std::int32_t run_settings_command(std::int32_t command, const std::uint8_t* text);

// What SHOW SETTINGS asks the server and the precompiled module about the session.
class SessionInquiry {
 public:
  virtual ~SessionInquiry() = default;
  virtual bool explicit_start() = 0;            // the transaction start is explicit
  virtual std::int32_t transaction_mode() = 0;  // 31 read only
  virtual std::int32_t isolation_level() = 0;   // 6 to 9
  // The server and connection names (blank-padded); 0, 1 when there is no connection,
  // negative on an error.
  virtual std::int32_t connection(std::array<std::uint8_t, 128>& server, std::array<std::uint8_t, 128>& name) = 0;
};

// Installs what SHOW SETTINGS asks about the session; without one it shows the tool's own
// settings and logs only.
void use_session_inquiry(SessionInquiry* inquiry);

}  // namespace tavik::sqlrun

// SHOW SETTINGS: the settings, the session and the logs, to the screen and the OUTPUT LOG.
TAVIK_API void shomb2(std::int32_t* status);
