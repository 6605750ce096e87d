// The cast matrix: which compiler type codes a value may be cast between. CAST analysis
// (qmacst, analysers.h) checks every explicit cast against it; the DDL executors call it
// too.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// 1 when a value of the source code may be cast to the target code: always when either
// code is 0 (not known yet), never to a target outside 1-35. A source outside 1-35 is
// accepted only by the character and national targets, whose exclusions all lie inside
// 1-35.
TAVIK_API std::int32_t qmcctp(std::int32_t target, std::int32_t source);
