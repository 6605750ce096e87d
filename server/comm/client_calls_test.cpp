/*
 * Covers how environment values become client settings and how the mode word is swapped. The two
 * parsing functions get their values as arguments, so those cases hold whatever the environment
 * has set. The mode word is the process's own state: its first value comes from the environment,
 * so the last test accepts either mode and restores it at the end.
 */
#include "server/comm/client_calls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavik::server::comm {
namespace {

TEST(ClientSettings, ChannelLimitFromTheEnvironment) {
  struct Case {
    std::optional<std::string_view> value;
    std::int32_t limit;
  };
  // "-3" parses and is clamped to 1, while "12x" stops before its end and gives the default.
  const Case cases[] = {
      {std::nullopt, 50}, {"0", 1}, {"200000", 100000}, {"x", 50},  {"", 50},
      {"12", 12},         {"-3", 1}, {"12x", 50},        {"99999999999", 50},  // overflow is no number
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value.value_or("unset"));
    EXPECT_EQ(client_channel_limit(k.value), k.limit);
  }
}

TEST(ClientSettings, FirstConnectionMode) {
  struct Case {
    std::optional<std::string_view> value;
    std::int32_t mode;
  };
  const Case cases[] = {
      {std::nullopt, connection_mode::server}, {"single", connection_mode::single},
      {"SINGLE", connection_mode::single},     {"SiNgLe", connection_mode::single},
      {"singleuser", connection_mode::server}, {"server", connection_mode::server},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value.value_or("unset"));
    EXPECT_EQ(client_first_mode(k.value), k.mode);
  }
}

TEST(ClientSettings, ModeWordSwapsAndReports) {
  std::int32_t mode = 0;
  dsmod0(&mode);
  const std::int32_t first = mode;
  EXPECT_TRUE(first == connection_mode::server || first == connection_mode::single);
  mode = connection_mode::single;
  dsmod0(&mode);
  EXPECT_EQ(mode, first);
  mode = 0;
  dsmod0(&mode);
  EXPECT_EQ(mode, connection_mode::single);
  // The mode outlives the test, so the first one is put back.
  mode = first;
  dsmod0(&mode);
}

}  // namespace
}  // namespace tavik::server::comm
