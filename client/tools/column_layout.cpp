#include "client/tools/column_layout.h"

#include <algorithm>

namespace tavik::tools {

namespace {

// SQLDA types, even forms.
namespace sqlda_type {
inline constexpr std::int32_t varchar = 448;
inline constexpr std::int32_t fixed_char = 452;
inline constexpr std::int32_t national = 456;
inline constexpr std::int32_t c_string = 460;
inline constexpr std::int32_t wide_string = 464;
inline constexpr std::int32_t floating = 480;
inline constexpr std::int32_t decimal = 484;
inline constexpr std::int32_t integer_10 = 492;
inline constexpr std::int32_t integer = 496;
inline constexpr std::int32_t smallint = 500;
inline constexpr std::int32_t long_floating = 1480;
inline constexpr std::int32_t long_decimal = 1484;
inline constexpr std::int32_t bigint = 1496;
}  // namespace sqlda_type

constexpr std::int32_t smallint_width = 6;
constexpr std::int32_t integer_width = 11;
constexpr std::int32_t bigint_width = 20;
constexpr std::int32_t floating_width = 23;
constexpr std::uint32_t null_mark = U'-';

}  // namespace

bool is_number(std::int32_t sqltype) {
  switch (sqltype & ~1) {
    case sqlda_type::floating:
    case sqlda_type::decimal:
    case sqlda_type::integer_10:
    case sqlda_type::integer:
    case sqlda_type::smallint:
    case sqlda_type::long_floating:
    case sqlda_type::long_decimal:
    case sqlda_type::bigint:
      return true;
    default:
      return false;
  }
}

std::int32_t display_width(const ColumnShape& column, const LayoutLimits& limits) {
  const std::int32_t n = std::max(column.sqllen, 0);
  std::int32_t width = 0;
  switch (column.sqltype & ~1) {
    case sqlda_type::smallint:
      width = smallint_width;
      break;
    case sqlda_type::integer:
    case sqlda_type::integer_10:
      width = integer_width;
      break;
    case sqlda_type::bigint:
      width = bigint_width;
      break;
    case sqlda_type::floating:
    case sqlda_type::long_floating:
      width = floating_width;
      break;
    case sqlda_type::decimal:
    case sqlda_type::long_decimal:
      width = (n & 0xff) + 2;
      break;  // precision in the low byte
    default:
      // Character and national texts; a datetime or interval already comes with the width of
      // its literal. DESCRIBE gives binary columns the character types, so they are sized as
      // characters here.
      width = limits.max_character > 0 ? std::min(n, limits.max_character) : n;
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
    p.right_aligned = is_number(columns[k].sqltype);
    end = p.offset + p.width;
    next = end + 1;
  }
  return end;
}

void put_fill(std::span<std::uint32_t> row, std::uint32_t fill) { std::fill(row.begin(), row.end(), fill); }

void put_value(std::span<std::uint32_t> row, const ColumnPlace& place, std::span<const std::uint32_t> value,
               bool null) {
  if (place.offset < 0 || place.width <= 0 || place.offset + place.width > std::ssize(row)) return;
  std::uint32_t* cell = row.data() + place.offset;
  std::fill(cell, cell + place.width, U' ');
  if (null) {
    cell[place.right_aligned ? place.width - 1 : 0] = null_mark;
    return;
  }
  const auto n =
      static_cast<std::int32_t>(std::min<std::size_t>(value.size(), static_cast<std::size_t>(place.width)));
  std::uint32_t* at = place.right_aligned ? cell + (place.width - n) : cell;
  std::copy_n(value.data(), n, at);
}

}  // namespace tavik::tools
