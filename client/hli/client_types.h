// The host type code of the conversions (host_conversion.h) for a host data type of the
// precompiler's parameter lists.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// *result receives the host type code, 0 when the host data type has none; the fourth word is
// the character width of the wide string types.
TAVIK_API void declienttype2_c(std::int32_t* result, std::int32_t host_data_type, std::int32_t host_length,
                               std::int32_t fourth);
