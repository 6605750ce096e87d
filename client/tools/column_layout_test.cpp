#include "client/tools/column_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using tavik::tools::ColumnPlace;
using tavik::tools::ColumnShape;
using tavik::tools::LayoutLimits;

TEST(ColumnLayout, WidthsByType) {
  const LayoutLimits limits{20, 10};
  const struct {
    ColumnShape shape;
    std::int32_t width;
  } cases[] = {
      {{452, 4, 1}, 4},       // CHAR(4)
      {{449, 40, 1}, 10},     // VARCHAR(40) beyond the maximum character length
      {{452, 3, 7}, 7},       // the name is wider
      {{500, 2, 1}, 6},       // SMALLINT
      {{497, 4, 1}, 11},      // INTEGER, nullable
      {{1496, 8, 1}, 20},     // BIGINT
      {{484, 0x0207, 1}, 9},  // DECIMAL(7,2)
      {{480, 8, 1}, 23},      // DOUBLE PRECISION
      {{452, 10, 1}, 10},     // DATE, described with its literal's width
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tavik::tools::display_width(c.shape, limits), c.width)
        << c.shape.sqltype << " " << c.shape.sqllen;
  }
}

TEST(ColumnLayout, RowOfTextAndNumberWithNulls) {
  const std::array<ColumnShape, 2> shapes{{{453, 5, 1}, {497, 4, 1}}};
  std::array<ColumnPlace, 2> places{};
  const std::int32_t length = tavik::tools::place_columns(shapes, LayoutLimits{100, 100}, places);
  ASSERT_EQ(length, 5 + 1 + 11);
  EXPECT_EQ(places[1].offset, 6);
  EXPECT_TRUE(places[1].right_aligned);
  std::vector<std::uint32_t> row(static_cast<std::size_t>(length) + 3, U'#');
  std::span<std::uint32_t> line(row.data(), static_cast<std::size_t>(length));
  const auto render = [&] { return std::string(row.begin(), row.end()); };
  tavik::tools::put_fill(line, U' ');
  const std::vector<std::uint32_t> ab{U'a', U'b'}, n42{U'4', U'2'};
  tavik::tools::put_value(line, places[0], ab, false);
  tavik::tools::put_value(line, places[1], n42, false);
  EXPECT_EQ(render(), "ab             42###");
  tavik::tools::put_value(line, places[0], {}, true);
  tavik::tools::put_value(line, places[1], {}, true);
  EXPECT_EQ(render(), "-               -###") << "NULL text first, NULL number last, nothing past the row";
  const std::vector<std::uint32_t> too_long(8, U'x');
  tavik::tools::put_value(line, places[0], too_long, false);
  EXPECT_EQ(render(), "xxxxx           -###");
}

}  // namespace
