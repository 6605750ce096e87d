// The SQL numeric functions on doubles, for the statement executor and the ODBC driver.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Evaluates function `function` (1 ACOS, 2 ASIN, 3 ATAN, 4 COS, 5 COT, 6 DEGREES, 7 LOG,
// 8 LOG10, 9 RADIANS, 10 SIN, 11 SQRT, 12 TAN, 13 EXP, 31 ATAN2, 32 POWER) of args[0]
// (and args[1] for 31 and 32) into *result. *code: 0 success, -2 overflow, -3 underflow,
// -5 unknown function, -6 argument outside the domain or a result that is no number.
TAVIK_API void mdrtrg_c(std::int32_t* code, std::int32_t function, double* result, const double* args);
