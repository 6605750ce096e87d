#include "runtime/text/login_password.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::login {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(LoginPassword, ScrambledWithTheNameAndBack) {
  struct Case {
    std::string_view name, password;
    std::vector<std::uint8_t> scrambled;
  };
  const Case cases[] = {
      // 's' ^ 'A' ^ 0xA5, 'e' ^ 'B' ^ 0xA5, 'c' ^ 'A' ^ 0xA5: the name repeats.
      {"AB", "sec", {0x73 ^ 0x41 ^ 0xA5, 0x65 ^ 0x42 ^ 0xA5, 0x63 ^ 0x41 ^ 0xA5}},
      // Trailing blanks of the name do not count.
      {"AB  ", "sec", {0x73 ^ 0x41 ^ 0xA5, 0x65 ^ 0x42 ^ 0xA5, 0x63 ^ 0x41 ^ 0xA5}},
      {"", "ab", {0x61 ^ 0xA5, 0x62 ^ 0xA5}},
      {"   ", "ab", {0x61 ^ 0xA5, 0x62 ^ 0xA5}},
      {"X", "", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + "/" + std::string(k.password));
    auto p = bytes(k.password);
    const auto name = bytes(k.name);
    scramble_password(p, name);
    EXPECT_EQ(p, k.scrambled);
    scramble_password(p, name);
    EXPECT_EQ(p, bytes(k.password));
  }
  // A password taken in parts scrambles as the whole.
  {
    auto whole = bytes("correct horse");
    auto parts = whole;
    scramble_password(whole, bytes("ANNA"));
    scramble_password(std::span(parts).first(5), bytes("ANNA"));
    scramble_password(std::span(parts).subspan(5), bytes("ANNA"), 5);
    EXPECT_EQ(parts, whole);
  }
  // Longer than the fixed mask and than the name: every byte is scrambled the same way.
  const std::string longer(100, 'p');
  auto p = bytes(longer);
  scramble_password(p, bytes("NAME"));
  for (std::size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(p[i], static_cast<std::uint8_t>('p' ^ "NAME"[i % 4] ^ 0xA5)) << i;
  }
}

}  // namespace
}  // namespace tavik::login
