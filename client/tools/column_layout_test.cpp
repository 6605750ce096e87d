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
      {{1, 4, 0, 0, 1}, 4},          // CHAR(4)
      {{12, 40, 0, 0, 1}, 10},       // VARCHAR(40) beyond the maximum character length
      {{1, 3, 0, 0, 7}, 7},          // the name is wider
      {{-9, 6, 0, 0, 1}, 6},         // NVARCHAR(6)
      {{5, 0, 5, 0, 1}, 6},          // SMALLINT
      {{4, 0, 10, 0, 1}, 11},        // INTEGER
      {{-5, 0, 19, 0, 1}, 20},       // BIGINT
      {{3, 0, 7, 2, 1}, 9},          // DECIMAL(7,2): "-12345.67"
      {{3, 0, 7, 0, 1}, 9},          // DECIMAL(7,0): "-1234567."
      {{3, 0, 2, 2, 1}, 5},          // DECIMAL(2,2): "-0.99", a zero before the point
      {{2, 0, 45, 45, 1}, 48},       // NUMERIC(45,45)
      {{-11, 0, 45, 0, 1}, 46},      // INTEGER(45)
      {{6, 0, 10, -1, 1}, 23},       // FLOAT(10)
      {{6, 0, 45, -1, 1}, 52},       // FLOAT(45): every digit in exponent form
      {{-12, 0, 45, -1, 1}, 52},     // the same described with its precision's type
      {{8, 0, 16, -1, 1}, 23},       // DOUBLE PRECISION
      {{9, 10, 0, 0, 1}, 10},        // DATE, described with its literal's width
      {{-2, 3, 0, 0, 1}, 6},         // BINARY(3): two hexadecimal digits a byte
      {{-3, 15, 0, 0, 1}, 20},       // VARBINARY(15) beyond the maximum binary length
      {{30, 1 << 30, 0, 0, 1}, 20},  // BLOB
      {{40, 1 << 30, 0, 0, 1}, 10},  // CLOB
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tavik::tools::display_width(c.shape, limits), c.width)
        << c.shape.type << " " << c.shape.length;
  }
  // Without maximum lengths a text is as wide as it is declared, a LOB has a bounded width,
  // and an odd binary limit keeps whole bytes.
  EXPECT_EQ(tavik::tools::display_width({12, 400, 0, 0, 1}, LayoutLimits{}), 400);
  EXPECT_EQ(tavik::tools::display_width({30, 1 << 30, 0, 0, 1}, LayoutLimits{}),
            tavik::tools::lob_width_without_limit);
  EXPECT_EQ(tavik::tools::display_width({-2, 8, 0, 0, 1}, LayoutLimits{7, 0}), 6);
}

TEST(ColumnLayout, RowOfTextAndNumberWithNulls) {
  const std::array<ColumnShape, 2> shapes{{{12, 5, 0, 0, 1}, {4, 0, 10, 0, 1}}};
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
