// The administration entry of the interface: the databank-recovery state of the newest
// connection (operation 50), which also completes a connect that the server held back
// until the databanks were usable. The other administration operations are not built yet.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::hli {

// Words of the recovery state record of operation 50.
namespace recovery {
inline constexpr std::int32_t state = 0;
inline constexpr std::int32_t format = 1;
inline constexpr std::int32_t request_status = 2;
inline constexpr std::int32_t databank = 3;
inline constexpr std::int32_t shadow = 4;
inline constexpr std::int32_t attribute = 5;
inline constexpr std::int32_t words = 6;
}  // namespace recovery

inline constexpr std::int32_t operation_recovery_state = 50;
inline constexpr std::int32_t operation_relogin = 55;

}  // namespace tavik::hli

// operation: the operation code on entry, the status on return; mode: the first word of
// the request header; buffer: the operation's words.
TAVIK_API void deutl4(std::int32_t* operation, std::int32_t* mode, std::int32_t* buffer);
