// Predicates on native codes: errors that end the transaction, warnings, no data.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// 1 when the error ends the transaction, else 0.
TAVIK_API std::int32_t lristranserr1_c(std::int32_t code);
TAVIK_API std::int32_t lristranserr1(const std::int32_t* code);
// 1 for a warning or state (a code above 0), else 0.
TAVIK_API std::int32_t lriswarning1_c(std::int32_t code);
TAVIK_API std::int32_t lriswarning1(const std::int32_t* code);
// 1 for the no-data codes 100 and 101, else 0.
TAVIK_API std::int32_t lrisnodata1_c(std::int32_t code);
TAVIK_API std::int32_t lrisnodata1(const std::int32_t* code);
