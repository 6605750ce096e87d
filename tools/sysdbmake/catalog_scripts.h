// The catalog scripts' run: connected as the ident SYSTEM, the scripts one after the other,
// then the disconnect.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Phases of a failure that ugcso3 reports.
inline constexpr std::int32_t kScriptPhaseConnect = 1;
inline constexpr std::int32_t kScriptPhaseDisconnect = 2;
inline constexpr std::int32_t kScriptPhaseScripts = 3;

// On entry *phase holds the reduced-catalog flag; on return *status is 0 or the failing
// code and *phase the step that failed.
TAVIK_API void ugcso3(std::int32_t* status, std::int32_t* phase);
