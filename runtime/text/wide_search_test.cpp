// The search for one character in a text of four-byte characters.
#include "runtime/text/wide_search.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavik {
namespace {

// Its first place, the end when it is absent, and no match with a character that only shares
// its low bits or reads as negative in the library's wide type.
TEST(WideSearch, FindsTheFirstPlaceOrTheEnd) {
  struct Case {
    std::vector<std::uint32_t> text;
    std::size_t at;  // the text's size: not found
  };
  const std::vector<Case> cases = {
      {{}, 0},
      {{';'}, 0},
      {{'a', 'b', ';'}, 2},
      {{'a', ';', 'b', ';'}, 1},
      {{'a', 0x13B, 0x8000003B, 'b'}, 4},
      {std::vector<std::uint32_t>(100, 'x'), 100},
  };
  for (const Case& c : cases) {
    const std::span<const std::uint32_t> text(c.text);
    EXPECT_EQ(static_cast<std::size_t>(find_wide(text, ';') - text.begin()), c.at) << c.text.size();
  }
  // A character above the library type's positive range is found as itself.
  const std::vector<std::uint32_t> high = {'a', 0x8000003B, ';'};
  EXPECT_EQ(find_wide(high, 0x8000003B) - std::span<const std::uint32_t>(high).begin(), 1);
}

}  // namespace
}  // namespace tavik
