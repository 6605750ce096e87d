#include "client/tools/column_layout.h"

#include <algorithm>

#include "client/hli/descriptor_areas.h"
#include "client/hli/row_cells.h"

namespace tavik::tools {

namespace {

namespace item = tavik::hli::item_type;

constexpr std::int32_t smallint_width = 6;
constexpr std::int32_t integer_width = 11;
constexpr std::int32_t bigint_width = 20;
constexpr std::int32_t floating_width = 23;
// A fixed-point number shows its sign and point besides its digits, and a zero before the point
// when every digit is a fraction digit ("-0.99").
constexpr std::int32_t decimal_sign_and_point = 2;
constexpr std::int32_t decimal_leading_zero = 1;
// A float shows every digit in exponent form: the sign, the point, "E", the exponent's sign and
// its three digits; a float of declared precision may have more digits than a double.
constexpr std::int32_t exponent_form_extra = 7;

}  // namespace

bool is_number(std::int32_t type) {
  switch (type) {
    case item::numeric:
    case item::decimal:
    case item::integer:
    case item::smallint:
    case item::float_type:
    case item::real:
    case item::double_type:
    case item::bigint:
    case item::integer_precision:
    case item::float_precision:
      return true;
    default:
      return false;
  }
}

bool is_binary(std::int32_t type) { return type == item::binary || type == item::varbinary || type == item::blob; }

std::int32_t display_width(const ColumnShape& column, const LayoutLimits& limits) {
  const std::int32_t n = std::max(column.length, 0);
  const auto at_most = [](std::int32_t width, std::int32_t limit) {
    return limit > 0 ? std::min(width, limit) : width;
  };
  const bool lob = column.type == item::blob || column.type == item::clob || column.type == item::nclob;
  std::int32_t width = 0;
  switch (column.type) {
    case item::smallint:
      width = smallint_width;
      break;
    case item::integer:
      width = integer_width;
      break;
    case item::integer_precision:
      width = column.precision + 1;  // digits and a sign
      break;
    case item::bigint:
      width = bigint_width;
      break;
    case item::float_type:
    case item::real:
    case item::double_type:
    case item::float_precision:
      width = std::max(floating_width, column.precision + exponent_form_extra);
      break;
    case item::numeric:
    case item::decimal:
      width = column.precision + decimal_sign_and_point +
              (column.scale >= column.precision ? decimal_leading_zero : 0);
      break;
    case item::binary:
    case item::varbinary:
    case item::blob: {
      // Two digits a byte; a cut keeps whole bytes.
      const std::int64_t digits = 2 * static_cast<std::int64_t>(n);
      const std::int32_t limit = limits.max_binary > 0 ? limits.max_binary : lob ? lob_width_without_limit : 0;
      width = static_cast<std::int32_t>(limit > 0 ? std::min<std::int64_t>(digits, limit) : digits) & ~1;
      break;
    }
    default:
      // Character and national texts and character LOBs; a datetime or interval comes with the
      // width of its literal.
      width = at_most(n, limits.max_character > 0 ? limits.max_character : lob ? lob_width_without_limit : 0);
      break;
  }
  return std::max(width, column.name_length);
}

std::int32_t place_columns(std::span<const ColumnShape> columns, const LayoutLimits& limits,
                           std::span<ColumnPlace> places) {
  std::int32_t next = 0;
  std::int32_t end = 0;
  for (std::size_t k = 0; k < columns.size() && k < places.size(); ++k) {
    ColumnPlace& p = places[k];
    p.offset = next;
    p.width = display_width(columns[k], limits);
    p.right_aligned = is_number(columns[k].type);
    end = p.offset + p.width;
    next = end + 1;
  }
  return end;
}

void put_fill(std::span<std::uint32_t> row, std::uint32_t fill) { std::fill(row.begin(), row.end(), fill); }

void put_value(std::span<std::uint32_t> row, const ColumnPlace& place, std::span<const std::uint32_t> value,
               bool null) {
  if (place.offset < 0 || place.width <= 0 || place.offset + place.width > std::ssize(row)) return;
  const std::span<std::uint32_t> cell =
      row.subspan(static_cast<std::size_t>(place.offset), static_cast<std::size_t>(place.width));
  if (null) {
    tavik::hli::put_cell_null(cell, place.right_aligned, null_mark);
  } else {
    tavik::hli::put_cell_text(cell, place.right_aligned, value);
  }
}

}  // namespace tavik::tools
