#include "client/hli/inquiries.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace tavik::hli {
namespace {

TEST(Language, OnlyEnglishInCapitalsIsKnown) {
  struct Case {
    std::string text;
    std::int32_t status;
  };
  for (const Case& c : {Case{"ENGLISH", 0}, Case{"ENGLISH    ", 0}, Case{"english", -18005}, Case{"GERMAN", -18005}}) {
    std::int32_t status = 1;
    const auto length = static_cast<std::int32_t>(c.text.size());
    delan4(&status, c.text.data(), &length);
    EXPECT_EQ(status, c.status) << c.text;
  }
}

TEST(Inquiries, RefusedWithoutConnectionOrWithACommandForAnotherItem) {
  std::array<std::int32_t, 3> status{};
  std::array<char, 8> buffer{};
  const std::int32_t length = 8;
  const std::int32_t item = 4;
  dbinq4(status.data(), &item, nullptr, buffer.data(), &length);
  EXPECT_EQ(status[0], -14002);
  EXPECT_EQ(status[2], 0);
  const std::array<std::int32_t, 2> command{2, 7};
  dbinq4(status.data(), &item, command.data(), buffer.data(), &length);
  EXPECT_EQ(status[0], -19901);
  EXPECT_EQ(std::string(buffer.data(), 8), "        ");
}

}  // namespace
}  // namespace tavik::hli
