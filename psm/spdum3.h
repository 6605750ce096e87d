// Empty hooks of the stored-routine compiler: exported entry points that take no
// arguments and do nothing, kept so that tools that look them up find them.
#pragma once

#include "runtime/platform/api.h"

TAVIK_API void spdms3_c();
TAVIK_API void spdua3_c();
TAVIK_API void spdum3_c();
TAVIK_API void spdum2_c();
TAVIK_API void spdus3_c();
TAVIK_API void spdut3_c();
