// Seeding of the engine's random-number generator.
//
// It lives above the platform layer, beside the clock it reads: a seed of 0 reads the
// test monitor's clock (simulated under a test mode, so that recorded runs draw the same
// numbers on playback), and every seed passes through the password transform.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Seeds the engine generator (mdrran): 0 seeds from the clock, any other value
// reproducibly from itself.
TAVIK_API void mdrrst(const std::int32_t* seed);
