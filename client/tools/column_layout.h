// The column layout of the dynamic-SQL module's header and rows.
//
// Every result column has a width: the larger of its name's length and its display width.
// Display widths by type: character and national n characters, at most the maximum
// character length; binary 2n hexadecimal digits, at most the maximum binary length;
// SMALLINT 6, INTEGER 11, BIGINT 20; DECIMAL and NUMERIC precision + 2; REAL, FLOAT and
// DOUBLE PRECISION 23; DATE 10; TIME 8 and TIMESTAMP 19, each + precision + 1 when the
// fractional precision is not 0; intervals the length of their literal text; LOBs up to the
// maximum lengths. Columns follow one another with one blank between them, the first at
// offset 0; a row is as long as the end of its last column. Numbers are right-aligned, all
// other values left-aligned and blank-padded; a NULL shows "-" in the column's first position,
// for a number in its last. Values wider than their column are cut to it. Nothing is ever
// written past the length of the caller's buffer: a header or row that does not fit is refused.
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
