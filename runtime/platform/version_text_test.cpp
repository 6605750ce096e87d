// Version texts by kind and buffer length, in normal and in test-monitor mode.
#include "runtime/platform/version_text.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "runtime/platform/test_support.h"

namespace {

using tavik::testing::ScopedEnv;

// Checks the version texts against expected strings for different kinds, buffer sizes and
// environment settings. This helper fills a buffer with a marker, makes the call and looks at the
// byte just past the returned length, so a write beyond the text shows up. The tests steer the
// routine through ScopedEnv, which works because the environment is read on each call, and which
// restores the old values before the next case.
std::string version(std::int32_t kind, std::int32_t length) {
  std::array<char, 320> buffer;
  buffer.fill('#');
  mdrprv_c(kind, buffer.data(), &length);
  EXPECT_EQ(buffer[static_cast<std::size_t>(std::max(length, 0))], '#') << "wrote past the text";
  return {buffer.data(), static_cast<std::size_t>(std::max(length, 0))};
}

TEST(VersionText, KindsAndLengths) {
  // A mode inherited from the surrounding environment would change the texts of kinds 2 and 3.
  ScopedEnv mode("TAVIK_TM_MODE", nullptr);
  const struct {
    std::int32_t kind, length;
    const char* text;
  } cases[] = {
      {1, 3, "V9"},  // the code keeps the last byte free
      {1, 5, "V921"},
      {1, 10, "V921C"},
      {2, 300, "9.2.1C"},
      {2, 4, "9.2."},  // cut to the buffer, the length stays
      {3, 300, "9.2.1C Nov  7 2003"},
      {4, 1000, "09.02.0001 Tavik SQL Engine 9.2.1   "},
      {4, 36, "09.02.0001 Tavik SQL Engine 9.2.1  "},
      {5, 300, ""},
      {0, 300, ""},
      {1, 0, ""},
      {2, 0, ""},
  };
  // Kind 4 has 36 characters: with length 36 the free last byte costs one, leaving 35, while 1000
  // leaves room for all of them.
  for (const auto& c : cases) {
    EXPECT_EQ(version(c.kind, c.length), c.text) << "kind " << c.kind << " length " << c.length;
  }
}

TEST(VersionText, LengthCappedAt300) {
  ScopedEnv mode("TAVIK_TM_MODE", "record");
  ScopedEnv value("TAVIK_TM_VERSION", std::string(64, 'v').c_str());
  std::array<char, 400> buffer{};
  std::int32_t length = 400;
  mdrprv_c(3, buffer.data(), &length);
  // A 64-character version, the 10-character suffix and the 20-character date give 94, which fits
  // the 128-byte text and is returned uncut.
  EXPECT_EQ(length, 64 + 10 + 20);
  std::int32_t twin_kind = 1;
  // The length is both input and output: the call above left 94 in it, so it is set again. The
  // routine lowers 1000 to 300, within the 400-byte buffer.
  length = 1000;
  mdrprv(&twin_kind, buffer.data(), &length);
  EXPECT_EQ(std::string(buffer.data(), 5), "V921C");
}

TEST(VersionText, TestModeTakesTheEnvironment) {
  const struct {
    const char* mode;
    const char* version;
    std::int32_t kind;
    const char* text;
  } cases[] = {
      {"RECORD", nullptr, 2, "8.X.YA Beta Test"},
      {"playback", "7.1.0", 2, "7.1.0 Beta Test"},
      {"TimMod", "7.1.0", 3, "7.1.0 Beta Test Dec 24 1997 TM mode"},
      {"RECORD", nullptr, 1, "V921C"},  // code and product line do not change
      {"RECORD", nullptr, 4, "09.02.0001 Tavik SQL Engine 9.2.1   "},
      {"NORMAL", "7.1.0", 2, "9.2.1C"},
      {"recording", "7.1.0", 2, "9.2.1C"},  // not a mode name
  };
  for (const auto& c : cases) {
    ScopedEnv mode("TAVIK_TM_MODE", c.mode);
    // A null version unsets the variable, which makes the routine fall back to 8.X.YA.
    ScopedEnv value("TAVIK_TM_VERSION", c.version);
    EXPECT_EQ(version(c.kind, 300), c.text) << c.mode << " kind " << c.kind;
  }
}

// Names match in any case but only at full length, so "RECORD " with its trailing blank (7
// characters against 6) counts as normal mode, as do an empty and an unset variable.
TEST(VersionText, ModeNames) {
  const struct {
    const char* value;
    std::int32_t mode;
  } cases[] = {{nullptr, 4},  {"record", 1}, {"PlayBack", 2}, {"TIMMOD", 3},
               {"normal", 4}, {"", 4},       {"RECORD ", 4}};
  for (const auto& c : cases) {
    ScopedEnv mode("TAVIK_TM_MODE", c.value);
    EXPECT_EQ(tavik::test_monitor_mode_from_env(), c.mode) << (c.value ? c.value : "(unset)");
  }
}

}  // namespace
