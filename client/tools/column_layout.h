// The column layout of the dynamic-SQL module's header and rows, by the rule written in
// tool_services.h: column widths by type, places one blank apart, alignment and NULL marks.
#pragma once

#include <cstdint>
#include <span>

namespace tavik::tools {

// A result column as DESCRIBE into a descriptor area gives it.
struct ColumnShape {
  std::int32_t type = 0;       // the item's TYPE code
  std::int32_t length = 0;     // characters or bytes; a datetime or interval the width of its literal
  std::int32_t precision = 0;  // of a number
  std::int32_t scale = 0;      // of a DECIMAL or NUMERIC
  std::int32_t name_length = 0;
};

struct LayoutLimits {
  std::int32_t max_binary = 0;
  std::int32_t max_character = 0;
};

// What a NULL shows as, at the end of its column that values are aligned to.
inline constexpr std::uint32_t null_mark = U'-';

// A LOB column's width when no maximum length is set: a LOB may be gigabytes long.
inline constexpr std::int32_t lob_width_without_limit = 15000;

struct ColumnPlace {
  std::int32_t offset = 0;
  std::int32_t width = 0;
  bool right_aligned = false;
};

// The width a value of the column needs to be shown.
std::int32_t display_width(const ColumnShape& column, const LayoutLimits& limits);
bool is_number(std::int32_t type);
// BINARY, VARBINARY and BLOB: shown as two hexadecimal digits a byte.
bool is_binary(std::int32_t type);
// Places the columns one after another; returns the row length.
std::int32_t place_columns(std::span<const ColumnShape> columns, const LayoutLimits& limits,
                           std::span<ColumnPlace> places);
// Writes one value into its column of a row buffer that holds at least the row length.
void put_value(std::span<std::uint32_t> row, const ColumnPlace& place, std::span<const std::uint32_t> value,
               bool null);
// Fills a row buffer with `fill`.
void put_fill(std::span<std::uint32_t> row, std::uint32_t fill);

}  // namespace tavik::tools
