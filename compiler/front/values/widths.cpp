// Storage widths of values by compiler data type: character and binary values take their
// length and a terminator, national characters three bytes each, large objects their
// descriptor, everything else an internal decimal number of p / 2 + 2 bytes.
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/value_routines.h"
#include "types/decimal/decimal_display.h"

namespace {

// The fixed part of a large-object descriptor, before the decimal of its maximum length.
constexpr std::int32_t lob_descriptor_bytes = 12;

}  // namespace

using namespace tavik::compiler;

std::int32_t qqxwdt(std::int32_t type, std::int32_t length, std::int32_t high) {
  switch (type) {
    case ctype::character:
    case ctype::varchar:
    case ctype::binary:
    case ctype::varbinary:
      return qqcwdt(length);
    case ctype::nchar:
    case ctype::nvarchar:
      return qquwdt(length);
    case ctype::blob:
    case ctype::clob:
    case ctype::nclob:
      return lob_descriptor_bytes + dglbl1_c(high, length);
    default:
      return qqnwdt(length);
  }
}

std::int32_t qqnwdt(std::int32_t precision) { return precision / 2 + 2; }

std::int32_t qqcwdt(std::int32_t length) { return length + 1; }

std::int32_t qquwdt(std::int32_t length) { return 3 * length + 1; }

std::int32_t qqlsiz(std::int32_t v) {
  std::int32_t digits = 1;
  for (; v > 9; v /= 10) ++digits;
  return digits;
}

std::int32_t qqlwdt(std::int32_t v) { return qqlsiz(v) / 2 + 2; }
