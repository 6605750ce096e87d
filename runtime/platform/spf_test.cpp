// Formatted printing: the conversions and quirks that existing format strings rely on.
#include "runtime/platform/spf.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

namespace {

// Pins down the formatter's output, including its departures from printf, with a table of format,
// argument and expected text run through the bounded entry. Two further tests cover the cut at the
// end of a small buffer and the variadic C entry, which reads its arguments by conversion letter.
struct Case {
  const char* format;
  tavik::SpfArg arg;
  std::string expected;
};

class SpfCases : public ::testing::TestWithParam<Case> {};

TEST_P(SpfCases, FormatsAsTheLogsExpect) {
  const Case& c = GetParam();
  char buf[128];
  std::size_t n = tavik::spfn(buf, c.format, {c.arg});
  // Building the string from n bytes checks the returned count together with the text.
  EXPECT_EQ(std::string(buf, n), c.expected);
  EXPECT_EQ(buf[n], '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, SpfCases,
    ::testing::Values(Case{"%4d", 7, "   7"}, Case{"%04d", 7, "0007"}, Case{"%-4d", 7, "%-4d"},
                      Case{"%d", 0, "0"}, Case{"%05d", -5, "-00005"}, Case{"%1d", 12345, "12345"},
                      Case{"%d", INT_MIN, "-2147483648"}, Case{"%ld", 42, "42d"}, Case{"%P", -3, "-3"},
                      Case{"%X", static_cast<std::int32_t>(0xE00A001E), "E00A001E"},
                      Case{"%8x", 255, "      ff"}, Case{"%x", -1, "ffffffff"}, Case{"%5s", "ab", "   ab"},
                      Case{"%1s", "abc", "abc"}, Case{"%3c", 'Q', "Q"}, Case{"100%%", 0, "100%"},
                      Case{"%S", "A\x07\xE9\n", "A.\xE9\n"}, Case{"end %", 1, "end "},
                      Case{"%y", 1, "%y"}));

TEST(Spf, CutsToTheBufferAndTerminates) {
  char buf[6];
  std::size_t n = tavik::spfn(buf, "%d-%s", 1234, "abcdef");
  // Six bytes hold "1234-" and the NUL. The count is what was stored, not the 11 bytes of the full
  // text.
  EXPECT_EQ(n, 5u);
  EXPECT_STREQ(buf, "1234-");
}

TEST(Spf, CVariadicEntryReadsTypedArguments) {
  char buf[64];
  EXPECT_EQ(spf(buf, "%d", 123), 3);
  // 3 + 1 + 5 + 1 + 8 + 1 + 1 = 20; the sign makes "-0012" five characters.
  EXPECT_EQ(spf(buf, "%s=%04d/%X/%c", "key", -12, 0xE00A001Eu, 'z'), 20);
  EXPECT_STREQ(buf, "key=-0012/E00A001E/z");
}

}  // namespace
