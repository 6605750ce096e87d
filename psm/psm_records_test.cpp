#include "psm/psm_records.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavik::psm {
namespace {

TEST(RecordsTrimmedLength, TrailingBlanksGoInWholeWordsAndSingleBytes) {
  struct Case {
    std::string field;
    std::int32_t expected;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"        ", 0},
      {std::string(128, ' '), 0},
      {"A" + std::string(127, ' '), 1},
      {"APP" + std::string(125, ' '), 3},
      {"ABCDEFGH" + std::string(120, ' '), 8},
      {"ABCDEFGHI" + std::string(7, ' '), 9},
      {"A B     ", 3},
      {std::string(120, ' ') + "ABCDEFGH", 128},
      {"ABCDEFGHIJKLMNOP", 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trimmed_length(reinterpret_cast<const std::uint8_t*>(c.field.data()),
                             static_cast<std::int32_t>(c.field.size())),
              c.expected)
        << '"' << c.field << '"';
  }
  const std::uint8_t any = 'X';
  EXPECT_EQ(trimmed_length(&any, -1), 0);
}

}  // namespace
}  // namespace tavik::psm
