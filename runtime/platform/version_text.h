// Version texts of the product by kind, and the test-monitor mode that replaces some of
// them by a version from the environment.
//
// The texts are printed by the tools, reported to clients and written into dump files,
// whose readers compare them: they are part of the exchanged format.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik {

// Test-monitor modes of TAVIK_TM_MODE.
inline constexpr std::int32_t tm_record = 1;
inline constexpr std::int32_t tm_playback = 2;
inline constexpr std::int32_t tm_timmod = 3;
inline constexpr std::int32_t tm_normal = 4;

// The mode named by TAVIK_TM_MODE ("RECORD", "PLAYBACK", "TIMMOD", "NORMAL" in any case);
// tm_normal when it is unset or names none of them. Reads the environment on each call.
std::int32_t test_monitor_mode_from_env();

}  // namespace tavik

// The version text of the kind (1 code, 2 release, 3 release and build date, 4 product
// line; anything else empty) into the buffer, without terminator. *length: the buffer
// size on entry (capped at 300), the characters written on return; a text cut to the
// buffer leaves it unchanged. Under a test mode kinds 2 and 3 carry TAVIK_TM_VERSION.
TAVIK_API void mdrprv_c(std::int32_t kind, char* buffer, std::int32_t* length);
TAVIK_API void mdrprv(const std::int32_t* kind, char* buffer, std::int32_t* length);
