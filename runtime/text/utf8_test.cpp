// UTF-8 decoding (what is dropped, what is counted, never a byte past the length) and the
// locale test with its order of variables.
#include "runtime/text/encodings.h"

#include <vector>

#include <gtest/gtest.h>

#include "runtime/platform/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Cps = std::vector<std::uint32_t>;

TEST(Utf8Decode, DropsInvalidAndIncompleteSequences) {
  struct Case {
    const char* what;
    Bytes src;
    std::int32_t count;
    Cps stored;
  };
  const Case cases[] = {
      {"two characters", {0xC3, 0xA9, 0x41}, 2, {0xE9, 0x41}},
      {"overlong", {0xC0, 0x80}, 0, {}},
      {"overlong three bytes", {0xE0, 0x80, 0x80, 'a'}, 1, {'a'}},
      {"truncated at the end", {0xE2, 0x82}, 0, {}},
      {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, 1, {0x1F600}},
      {"surrogates accepted", {0xED, 0xA0, 0x80}, 1, {0xD800}},
      {"up to 0x1FFFFF accepted", {0xF7, 0xBF, 0xBF, 0xBF}, 1, {0x1FFFFF}},
      {"stray continuation skipped alone", {0x80, 'a', 'b'}, 2, {'a', 'b'}},
      {"lead F8 skipped alone", {0xF8, 'a'}, 1, {'a'}},
      {"broken sequence dropped whole", {0xE2, 'a', 'b', 'c'}, 1, {'c'}},
      {"empty", {}, 0, {}},
  };
  for (const Case& c : cases) {
    Cps out(4, 0xEEEE);
    EXPECT_EQ(mdrmu8_c(out.data(), 4, c.src.data(), static_cast<std::int32_t>(c.src.size())), c.count)
        << c.what;
    Cps stored(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.stored.size()));
    EXPECT_EQ(stored, c.stored) << c.what;
    EXPECT_EQ(out[c.stored.size()], 0xEEEEu) << c.what;
  }
}

TEST(Utf8Decode, CountsBeyondTheCapacity) {
  Bytes src = {'a', 'b', 'c'};
  Cps out(2, 0xEEEE);
  EXPECT_EQ(mdrmu8_c(out.data(), 1, src.data(), 3), 3);
  EXPECT_EQ(out, (Cps{'a', 0xEEEE}));
  EXPECT_EQ(mdrmu8_c(out.data(), 1, src.data(), -1), 0);
}

// The three locale variables, set for a scope and restored afterwards.
struct ScopedLocale {
  tavik::testing::ScopedEnv all, ctype, lang;
  ScopedLocale(const char* lc_all, const char* lc_ctype, const char* lang_)
      : all("LC_ALL", lc_all), ctype("LC_CTYPE", lc_ctype), lang("LANG", lang_) {}
};

TEST(LocaleTest, FirstSetVariableDecides) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    std::int32_t utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, "C.UTF-8", 1},
      {nullptr, nullptr, "en_US.ISO8859-1", 0},
      {nullptr, nullptr, "en_US.utf8", 1},
      {nullptr, nullptr, "de_DE.UTF_8", 1},
      {nullptr, nullptr, "x:Utf:8", 1},
      {nullptr, nullptr, "uutf8", 1},   // the broken match restarts at the second u
      {nullptr, nullptr, "utf--8", 0},  // one separator at most
      {nullptr, nullptr, "utf16", 0},
      {nullptr, nullptr, nullptr, 0},
      {"", nullptr, "C.UTF-8", 0},  // set but empty still decides
      {nullptr, "POSIX", "C.UTF-8", 0},
      {"en_US.UTF-8", "POSIX", "C", 1},
  };
  for (const Case& c : cases) {
    ScopedLocale locale(c.lc_all, c.lc_ctype, c.lang);
    EXPECT_EQ(tavutf8(), c.utf8) << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-")
                                 << " " << (c.lang ? c.lang : "-");
  }
}

}  // namespace
