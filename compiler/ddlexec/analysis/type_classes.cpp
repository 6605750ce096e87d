// The type classes of declared types and their comparability.
#include "compiler/ddlexec/analysis/type_classes.h"

namespace tc = tavik::compiler::ddl::type_class;

namespace {

// Folds the classes that count as one for comparison: 1, 2 and 3 become 5, and 34 becomes 4.
std::int32_t comparable_form(std::int32_t c) {
  if (c == tc::integer || c == tc::approximate || c == tc::exact) return tc::numeric;
  if (c == tc::national) return tc::character;
  return c;
}

}  // namespace

// Classes 1 and 3 both fold to 5 and compare; 26 and 27 stay apart. The relation is not
// transitive: 0 goes with 1 and with 4, yet 1 and 4 do not compare.
std::int32_t qrcoty(std::int32_t a, std::int32_t b) {
  const std::int32_t x = comparable_form(a);
  const std::int32_t y = comparable_form(b);
  return x == tc::unknown || y == tc::unknown || x == y ? 1 : 0;
}

// Numeric codes all give 5, never the finer 1, 2 or 3.
std::int32_t qrgbtp(std::int32_t code) {
  switch (code) {
    case 1: case 2: case 3: case 5: return tc::numeric;
    case 4: case 8: return tc::character;
    case 10: return tc::date;
    case 11: return tc::time;
    case 12: return tc::timestamp;
    case 13: case 14: case 19: case 26: return tc::year_month;
    case 15: case 16: case 17: case 18: case 20: case 21: case 22: case 23: case 24: case 25: case 27:
      return tc::day_time;
    case 29: case 30: return tc::binary;
    case 34: case 35: return tc::national;
    default: return tc::unknown;
  }
}
