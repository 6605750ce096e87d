// The database generator's progress counter: one process-wide count of the steps a creation
// or upgrade has done, checked at the end of a successful run against the number the run
// was expected to take. Nothing is drawn while it counts; the check only reports a
// difference, which means a step was skipped or added without the expected number moving.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Steps of a creation with the full catalog and with the reduced one, and of an upgrade.
inline constexpr std::int32_t kCreateSteps = 522;
inline constexpr std::int32_t kReducedCreateSteps = 389;
inline constexpr std::int32_t kUpgradeSteps = 545;

// Sets the expected number and clears the count.
TAVIK_API void ugpbb3_c(std::int32_t expected);
// One step done.
TAVIK_API void ugpbt3();
// Writes "Progress bar out of synch. ..." when the count differs from the expected number.
TAVIK_API void ugpbe3();
