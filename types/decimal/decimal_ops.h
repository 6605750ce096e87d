// Internal decimal numbers: setting, moving, checking, truncating, rounding, sign changes,
// sign test, comparison and the precision a value needs.
//
// Values are addressed as buffer + descriptor base; a descriptor is three words (base,
// precision 1..45, scale -1..p). Routines that write a value report through the numeric
// status word and make the value NULL on bad arguments; the sign test and the comparison
// return a compare class (types/decimal/numeric_status.h).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Zero and moves between precisions.
TAVIK_API void mdrszx(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc);
TAVIK_API void mdrmvx(std::int32_t* status, std::uint8_t* target, const std::int32_t* target_desc,
                      const std::uint8_t* source, const std::int32_t* source_desc);

// Fit check of a stored value against a target precision and scale (returns the code).
TAVIK_API std::int32_t mdrpcx_c(const std::uint8_t* value, const std::int32_t* desc,
                                std::int32_t target_precision, std::int32_t target_scale);

// Truncation to a target precision and scale, in place.
TAVIK_API void mdrtux_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                        std::int32_t target_precision, std::int32_t target_scale);
TAVIK_API void mdrtux(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                      const std::int32_t* target_precision, const std::int32_t* target_scale);

// ROUND and TRUNCATE in place: mode 1 round / 2 truncate to `count` significant digits,
// 3 round / 4 truncate to `count` decimal places.
TAVIK_API void mdrtnx_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                        std::int32_t mode, std::int32_t count);
TAVIK_API void mdrtnx(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                      const std::int32_t* mode, const std::int32_t* count);

// Absolute value and negation in place.
TAVIK_API void mdrabx(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc);
TAVIK_API void mdrnex(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc);

// Sign test and comparison (values of different precisions compare as numbers).
TAVIK_API std::int32_t mdrtsx(const std::uint8_t* value, const std::int32_t* desc);
TAVIK_API std::int32_t mdrcmx(const std::uint8_t* value1, const std::int32_t* desc1,
                              const std::uint8_t* value2, const std::int32_t* desc2);

// The precision and scale the value actually needs (scale -1: floating).
TAVIK_API void mdrprx(std::int32_t* status, const std::uint8_t* value, const std::int32_t* desc,
                      std::int32_t* out_precision, std::int32_t* out_scale);
