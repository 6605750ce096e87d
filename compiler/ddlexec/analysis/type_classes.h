// Type classes of the definition analysis: the coarse classes in which checks, defaults
// and domain values are compared, and the comparability of two classes.
//
// Classes: 0 unknown (NULL, or an error below; compatible with everything), 1 integer,
// 2 approximate numeric, 3 exact numeric with scale, 4 character, 5 numeric (a declared
// numeric type), 6 truth value, 10 DATE, 11 TIME, 12 TIMESTAMP, 26 year-month interval,
// 27 day-time interval, 29 binary, 34 national character.
#pragma once

#include <cstdint>

#include "compiler/front/values/compiler_types.h"
#include "runtime/platform/api.h"

namespace tavik::compiler::ddl::type_class {
// The front end's classes, and the finer numeric classes that only definitions use; an
// unknown class here is the front end's "none".
using namespace tavik::compiler::tclass;
inline constexpr std::int32_t unknown = tclass::none;
inline constexpr std::int32_t integer = 1;
inline constexpr std::int32_t approximate = 2;
inline constexpr std::int32_t exact = 3;
}  // namespace tavik::compiler::ddl::type_class

// 1 when two classes are comparable (one of them unknown, or the same after the numeric
// classes count as numeric and national as character), else 0.
TAVIK_API std::int32_t qrcoty(std::int32_t a, std::int32_t b);
// The type class of a compiler data-type code.
TAVIK_API std::int32_t qrgbtp(std::int32_t code);
