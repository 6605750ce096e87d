// The engine services' computed constants: dscsu2 filled at engine start.
#pragma once

#include "runtime/platform/api.h"

// Fills the server work block dscsu2 (exec/records/engine_services_layout.h): its masks and
// decimal one, and the NULL form of dscsp2 as it comes out of the data-type conversions.
TAVIK_API void dscsr2();
