// What the parts of the cast share inside this module: the classification of a column
// type descriptor and the conversions of character, national and binary values.
#pragma once

#include <cstdint>

namespace tavik::cast {

// A classified column type: what lrgetconvtype1_c reports.
struct TypeClass {
  std::int32_t status = 0;  // 0, or -19101 for an unknown code
  std::int32_t cls = 0;
  std::int32_t length = 0;  // converted precision or storage length in bytes
  std::int32_t scale = 0;
  std::int32_t kind = 0;
  std::int32_t range_check = 0;
};

TypeClass classify(const std::int32_t* column_desc);

// One side of a conversion.
template <typename Byte>
struct Operand {
  Byte* record;
  std::int32_t offset;
  const std::int32_t* desc;
  TypeClass type;
};

// Character, national and binary values (same or crossing character classes); returns
// the result code.
std::int32_t cast_text(const Operand<std::uint8_t>& target, const Operand<const std::uint8_t>& source);

}  // namespace tavik::cast
