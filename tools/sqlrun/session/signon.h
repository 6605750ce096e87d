// Sign-on of the SQL tool with the repair of databanks the engine could not open: the
// recovery state is asked after the connect, and SYSADM is led through the dialog of
// each state until nothing is left to repair.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::sqlrun {

// The in-process start mode of an interactive tool.
inline constexpr std::int32_t tool_start_mode = -245;
inline constexpr std::int32_t unknown_request = -18551;
inline constexpr std::int32_t no_recovery_information = -18011;
inline constexpr std::int32_t user_and_password_bytes = 256;

}  // namespace tavik::sqlrun

TAVIK_API void restoremb2_c(std::int32_t* status, const std::uint8_t* tool_name, std::uint8_t* ident,
                            const std::uint8_t* db_name, std::int32_t db_len, const std::int32_t* settings,
                            std::uint8_t* user_and_password, std::int32_t from_command_line);

// STUB entries of the repair dialogs: each answers -18009.
TAVIK_API void uhdsc3_c(std::int32_t* status, const std::uint8_t* ident, std::int32_t databank, std::int32_t shadow);
TAVIK_API void ubsoc3_c(std::int32_t* status, const std::uint8_t* ident, std::int32_t databank, std::int32_t shadow);
TAVIK_API void ubrst3_c(std::int32_t* status, const std::uint8_t* ident, std::int32_t shadow);
TAVIK_API void ubtlw3_c(std::int32_t* status, const std::uint8_t* ident, std::int32_t databank);
TAVIK_API void uhtsm3_c(std::int32_t* status, const std::uint8_t* ident, std::int32_t databank, std::int32_t shadow);
