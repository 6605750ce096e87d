// Identifier unquoting: delimited identifiers of each quote kind, doubled quotes, case
// folding of regular identifiers and the keep-case flag.
#include "types/sqlsupport/identifier_unquote.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Source and target use different non-zero offsets, 2 and 1, so a routine that ignored or swapped
// them would fail the comparisons.
std::string unquote(const std::string& text, std::int32_t kind, std::int32_t keep_case) {
  const std::string source = "##" + text;  // the identifier starts at offset 2
  std::string target(source.size() + 3, '~');
  // If the routine left this value in place, its conversion to an unsigned size would make substr
  // return the whole rest of the target, filler included.
  std::int32_t length = -99;
  lrcde3_c(reinterpret_cast<const std::uint8_t*>(source.data()), 2, static_cast<std::int32_t>(text.size()),
           reinterpret_cast<std::uint8_t*>(target.data()), 1, &length, kind, keep_case);
  return target.substr(1, static_cast<std::size_t>(length));
}

TEST(IdentifierUnquote, StripsQuotesOrFoldsCase) {
  struct Case {
    const char* text;
    std::int32_t kind;
    std::int32_t keep_case;
    const char* expected;
  };
  // With kind 0 the blank itself is the quote, so the doubled blank inside " a  b " collapses to
  // one. A missing closing quote is accepted, and a quote of another kind is ordinary text.
  const Case cases[] = {
      {"\"Ab\"\"c\"", 1, 0, "Ab\"c"},
      {"abc", 1, 0, "ABC"},
      {"abc", 1, 1, "abc"},
      {"\"lower\"", 1, 0, "lower"},
      {"'it''s'", 2, 0, "it's"},
      {"\"x\"", 2, 0, "\"X\""},
      {"\"\"", 1, 0, ""},
      {"\"open", 1, 0, "open"},
      {" a  b ", 0, 0, "a b"},
      {"\xE9t\xE9", 1, 0, "\xC9T\xC9"},
      {"", 1, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(unquote(c.text, c.kind, c.keep_case), c.expected) << c.text;
}

// The 7 source bytes shrink to 4, and the remaining '~' bytes show that nothing is written behind
// the result.
TEST(IdentifierUnquote, WritesOnlyTheResult) {
  std::string target(8, '~');
  std::int32_t length = 0;
  const std::string source = "\"Ab\"\"c\"";
  const std::int32_t zero = 0, size = static_cast<std::int32_t>(source.size()), kind = 1;
  lrcde3(reinterpret_cast<const std::uint8_t*>(source.data()), &zero, &size,
         reinterpret_cast<std::uint8_t*>(target.data()), &zero, &length, &kind, &zero);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(target, "Ab\"c~~~~");
}

}  // namespace
