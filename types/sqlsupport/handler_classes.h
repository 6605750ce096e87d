// Handler condition classes: the set of condition classes a stored-routine handler
// catches, one 32-bit word per handler in which bit c (c taken modulo 32) stands for
// class c. The compiled routines keep these words, so the bit assignment is fixed.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Empties a set.
TAVIK_API void lrehdclassinit1_c(std::int32_t* set);
TAVIK_API void lrehdclassinit1(std::int32_t* set);
// Words of a set: 1.
TAVIK_API std::int32_t lrehdclasssize1_c();
TAVIK_API std::int32_t lrehdclasssize1();
// Adds class c.
TAVIK_API void lrehdclassadd1_c(std::int32_t* set, std::int32_t condition_class);
TAVIK_API void lrehdclassadd1(std::int32_t* set, const std::int32_t* condition_class);
// 1 when the set holds class c, else 0.
TAVIK_API std::int32_t lrehdclasscheck1_c(const std::int32_t* set, std::int32_t condition_class);
TAVIK_API std::int32_t lrehdclasscheck1(const std::int32_t* set, const std::int32_t* condition_class);
