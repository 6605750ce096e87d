// Report fields: integers that fit, overflow into asterisks and missing values, the stamp
// layout, and the positions they leave.
#include "runtime/term/report_fields.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ReportFields, Integers) {
  const struct {
    std::int32_t width, value;
    const char* field;  // between the two '|' of the line
  } cases[] = {
      {3, 12345, "***"},  {5, 12345, "12345"},
      {7, 42, "     42"}, {3, -42, "-42"},
      {2, -42, "**"},     {4, static_cast<std::int32_t>(0x80000000), "****"},  // the missing value
      {0, 7, ""},
  };
  for (const auto& c : cases) {
    std::array<std::uint8_t, 16> line;
    line.fill('|');
    std::int32_t position = 1;
    srvcci_c(line.data(), &position, c.width, c.value);
    std::string field(reinterpret_cast<const char*>(line.data()) + 1, std::string::size_type(position - 1));
    EXPECT_EQ(field, c.field) << c.width << " " << c.value;
    EXPECT_EQ(line[static_cast<std::size_t>(position)], '|');
  }
}

TEST(ReportFields, Stamp) {
  std::array<std::uint8_t, 24> line;
  line.fill('|');
  std::int32_t position = 2;
  srvtim(line.data(), &position, "2003123123595999");
  EXPECT_EQ(position, 21);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.data()), line.size()), "||2003-12-31 23:59:59|||");
}

}  // namespace
