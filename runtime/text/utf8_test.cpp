// UTF-8: the codec's rules and round trip, decoding a byte string (what is dropped, what
// is counted, never a byte past the length) and the locale test with its order of
// variables.
#include "runtime/text/utf8.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/platform/test_support.h"
#include "runtime/text/encodings.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Cps = std::vector<std::uint32_t>;

namespace utf8 = tavik::utf8;

constexpr utf8::Rules kWhole = {.on_break = utf8::OnBreak::whole_sequence, .reject_overlong = true};
constexpr utf8::Rules kAtByte = {.on_break = utf8::OnBreak::breaking_byte, .reject_overlong = false};

// One decode from the start of the bytes: what it gives and how many bytes it took.
struct Step {
  utf8::Decoded::Kind kind;
  std::uint32_t cp;
  std::size_t taken;
  bool operator==(const Step&) const = default;
};

Step decode_first(std::span<const std::uint8_t> bytes, utf8::Rules rules) {
  std::size_t at = 0;
  auto next = [&](std::uint8_t& b) {
    if (at == bytes.size()) return false;
    b = bytes[at++];
    return true;
  };
  const utf8::Decoded d = utf8::decode(next, rules);
  return {d.kind, d.cp, at};
}

TEST(Utf8Codec, RulesDecideWhatAMalformedSequenceTakes) {
  using K = utf8::Decoded;
  struct Case {
    const char* what;
    Bytes src;
    Step whole, at_byte;
  };
  const Case cases[] = {
      {"ascii", {'a', 'b'}, {K::character, 'a', 1}, {K::character, 'a', 1}},
      {"three bytes", {0xE2, 0x82, 0xAC, 'a'}, {K::character, 0x20AC, 3}, {K::character, 0x20AC, 3}},
      {"broken at the second byte", {0xE2, 'a', 'b', 'c'}, {K::invalid, 0, 3}, {K::invalid, 0, 2}},
      {"broken at the last byte", {0xF0, 0x9F, 0x98, 'a', 'b'}, {K::invalid, 0, 4}, {K::invalid, 0, 4}},
      {"broken sequence cut short", {0xE2, 'a'}, {K::incomplete, 0, 2}, {K::invalid, 0, 2}},
      {"overlong two bytes", {0xC0, 0x80}, {K::invalid, 0, 2}, {K::character, 0, 2}},
      {"overlong four bytes", {0xF0, 0x8F, 0xBF, 0xBF}, {K::invalid, 0, 4}, {K::character, 0xFFFF, 4}},
      {"continuation as lead", {0xBF, 0x80}, {K::invalid, 0, 1}, {K::invalid, 0, 1}},
      {"lead F8", {0xF8, 0x80}, {K::invalid, 0, 1}, {K::invalid, 0, 1}},
      {"incomplete", {0xF0, 0x9F, 0x98}, {K::incomplete, 0, 3}, {K::incomplete, 0, 3}},
      {"nothing", {}, {K::end, 0, 0}, {K::end, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_first(c.src, kWhole), c.whole) << c.what;
    EXPECT_EQ(decode_first(c.src, kAtByte), c.at_byte) << c.what;
  }
}

TEST(Utf8Codec, EveryScalarValueRoundTripsInTheShortestForm) {
  std::array<std::uint8_t, utf8::max_bytes> out{};
  for (std::uint32_t cp = 0; cp <= tavik::kMaxCodePoint; ++cp) {
    if (tavik::is_surrogate(cp)) continue;
    const std::size_t n = utf8::encode(cp, out);
    const std::size_t shortest = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    ASSERT_EQ(n, shortest) << std::hex << cp;
    const std::span<const std::uint8_t> bytes(out.data(), n);
    ASSERT_EQ(decode_first(bytes, kWhole), (Step{utf8::Decoded::character, cp, n})) << std::hex << cp;
  }
}

TEST(Utf8Codec, WhatIsNotAScalarValueIsWrittenAsTheReplacement) {
  std::array<std::uint8_t, utf8::max_bytes> out{};
  for (std::uint32_t cp : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
    ASSERT_EQ(utf8::encode(cp, out), 3u) << std::hex << cp;
    EXPECT_EQ(out[0], 0xEF);
    EXPECT_EQ(out[1], 0xBF);
    EXPECT_EQ(out[2], 0xBD);
  }
}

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
      {"ascii run then two bytes", {'a', 'b', 0xC3, 0xA9}, 3, {'a', 'b', 0xE9}},
      {"ascii run then a broken sequence", {'a', 0xE2, 'b', 'c', 'd'}, 2, {'a', 'd'}},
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

// An ASCII run longer than a word with a two-byte character inside it, decoded into rooms
// that end before, inside and after the runs: the count goes on past the room, and nothing
// is written beyond it.
TEST(Utf8Decode, LongAsciiRunsWhateverTheRoom) {
  Bytes src(9, 'x');
  src.push_back(0xC3);
  src.push_back(0xA9);
  src.insert(src.end(), 10, 'y');
  Cps all(9, 'x');
  all.push_back(0xE9);
  all.insert(all.end(), 10, 'y');
  for (const std::int32_t room : {0, 3, 8, 9, 12, 20, 25}) {
    Cps out(26, 0xEEEE);
    EXPECT_EQ(mdrmu8_c(out.data(), room, src.data(), static_cast<std::int32_t>(src.size())), 20) << room;
    const auto kept = static_cast<std::ptrdiff_t>(std::min(room, 20));
    EXPECT_EQ(Cps(out.begin(), out.begin() + kept), Cps(all.begin(), all.begin() + kept)) << room;
    EXPECT_EQ(out[static_cast<std::size_t>(kept)], 0xEEEEu) << room;
  }
}

// Lines of every length from 0 to 17 with one byte at or above 0x80 at each position (a
// two-byte character, or a lone continuation byte that is dropped), into rooms from none to
// more than the line: the eight-at-a-time run must hand over where a byte-by-byte decode would.
TEST(Utf8Decode, ANonAsciiByteAtEveryPositionOfARun) {
  for (std::size_t n = 0; n <= 17; ++n) {
    for (std::size_t at = 0; at <= n; ++at) {  // at == n: all ASCII
      for (const bool lone : {false, true}) {
        Bytes src;
        Cps all;
        for (std::size_t i = 0; i < n; ++i) {
          if (i == at) {
            if (lone) {
              src.push_back(0x80);
            } else {
              src.insert(src.end(), {0xC3, 0xA9});
              all.push_back(0xE9);
            }
          } else {
            src.push_back(static_cast<std::uint8_t>(i % 2 == 0 ? 0x7F : 'a' + i));
            all.push_back(src.back());
          }
        }
        for (std::int32_t room = 0; room <= static_cast<std::int32_t>(n) + 1; ++room) {
          const std::string what = std::to_string(n) + " at " + std::to_string(at) + (lone ? " lone" : "") +
                                   " room " + std::to_string(room);
          Cps out(n + 2, 0xEEEE);
          EXPECT_EQ(mdrmu8_c(out.data(), room, src.data(), static_cast<std::int32_t>(src.size())),
                    static_cast<std::int32_t>(all.size()))
              << what;
          const auto kept = std::min(static_cast<std::size_t>(room), all.size());
          EXPECT_EQ(Cps(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(kept)),
                    Cps(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(kept)))
              << what;
          EXPECT_EQ(out[kept], 0xEEEEu) << what;
        }
      }
    }
  }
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
