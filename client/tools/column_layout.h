// The column layout of the dynamic-SQL module's header and rows, by the rule written in
// tool_services.h: column widths by type, places one blank apart, alignment and NULL marks.
#pragma once

#include <cstdint>
#include <span>

namespace tavik::tools {

// A result column as DESCRIBE gives it (SQLDA type and length).
struct ColumnShape {
  std::int32_t sqltype = 0;  // the SQLDA type, odd when nullable
  std::int32_t sqllen = 0;   // length; for DECIMAL the precision in the low byte, the scale in the high byte
  std::int32_t name_length = 0;
};

struct LayoutLimits {
  std::int32_t max_binary = 0;
  std::int32_t max_character = 0;
};

struct ColumnPlace {
  std::int32_t offset = 0;
  std::int32_t width = 0;
  bool right_aligned = false;
};

// The width a value of the column needs to be shown.
std::int32_t display_width(const ColumnShape& column, const LayoutLimits& limits);
bool is_number(std::int32_t sqltype);
// Places the columns one after another; returns the row length.
std::int32_t place_columns(std::span<const ColumnShape> columns, const LayoutLimits& limits,
                           std::span<ColumnPlace> places);
// Writes one value into its column of a row buffer that holds at least the row length.
void put_value(std::span<std::uint32_t> row, const ColumnPlace& place, std::span<const std::uint32_t> value,
               bool null);
// Fills a row buffer with `fill`.
void put_fill(std::span<std::uint32_t> row, std::uint32_t fill);

}  // namespace tavik::tools
