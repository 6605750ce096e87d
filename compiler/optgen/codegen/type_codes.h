// The compiler's data type codes that the code generator tells apart (the front end's type
// codes; their storage widths are qqxwdt's).
#pragma once

#include <cstdint>

#include "compiler/front/values/compiler_types.h"

namespace tavik::compiler::codegen::type_code {

inline constexpr std::int32_t character = 4;
inline constexpr std::int32_t varchar = 8;
inline constexpr std::int32_t binary = 29;
inline constexpr std::int32_t varbinary = 30;
inline constexpr std::int32_t blob = 31;
inline constexpr std::int32_t nclob = 33;
inline constexpr std::int32_t nchar = 34;
inline constexpr std::int32_t nvarchar = 35;

// The varying types keep their current length in a length slot behind the value.
constexpr bool varying(std::int32_t type) { return type == varchar || type == varbinary || type == nvarchar; }

// The varying types whose length lies outside a temporary row's key.
using ctype::length_outside_key;

// The fixed-length type whose value moves as a varying type's value without its length.
constexpr std::int32_t without_length(std::int32_t type) {
  return type == varchar ? character : type == varbinary ? binary : type == nvarchar ? nchar : type;
}

// The varying type whose place takes a fixed-length type's value, with its length.
constexpr std::int32_t with_length(std::int32_t type) {
  return type == character ? varchar : type == binary ? varbinary : type == nchar ? nvarchar : type;
}

}  // namespace tavik::compiler::codegen::type_code
