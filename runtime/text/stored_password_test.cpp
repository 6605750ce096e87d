// Tests of the stored password form: the key derivation against a published vector, and
// derive/matches over the cases a catalog holds (padded names and passwords, groups,
// NULL, values of another format or cost).
#include "runtime/text/stored_password.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace tavik::passwords {
namespace {

namespace pf = password_form;

// Lowers the cost for the tests and puts the setting back.
class StoredPasswordTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(set_cost(pf::min_cost)); }
  void TearDown() override { set_cost(saved_); }

 private:
  int saved_ = cost();
};

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// RFC 7914 section 11: PBKDF2-HMAC-SHA-256 of "passwd" and "salt", 1 iteration, 64 bytes.
TEST(Pbkdf2Sha256, PublishedVector) {
  constexpr std::array<std::uint8_t, 64> expected = {
      0x55, 0xac, 0x04, 0x6e, 0x56, 0xe3, 0x08, 0x9f, 0xec, 0x16, 0x91, 0xc2, 0x25, 0x44, 0xb6, 0x05,
      0xf9, 0x41, 0x85, 0x21, 0x6d, 0xde, 0x04, 0x65, 0xe6, 0x8b, 0x9d, 0x57, 0xc2, 0x0d, 0xac, 0xbc,
      0x49, 0xca, 0x9c, 0xcc, 0xf1, 0x79, 0xb6, 0x45, 0x99, 0x16, 0x64, 0xb3, 0x9d, 0x77, 0xef, 0x31,
      0x7c, 0x71, 0xb8, 0x45, 0xb1, 0xe3, 0x0b, 0xd5, 0x09, 0x11, 0x20, 0x41, 0xd3, 0xa1, 0x97, 0x83};
  std::array<std::uint8_t, 64> out{};
  ASSERT_TRUE(pbkdf2_sha256(bytes_of("passwd"), bytes_of("salt"), 1, out));
  EXPECT_EQ(out, expected);
}

// The stored value is the layout's, and its digest is the derivation of the password
// without trailing blanks, salted by the random bytes and the name without trailing blanks.
TEST_F(StoredPasswordTest, DeriveWritesTheLayout) {
  const std::optional<Stored> stored = derive("ADAM   ", "secret  ");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ((*stored)[pf::format], pf::format_pbkdf2_sha256);
  EXPECT_EQ((*stored)[pf::cost], pf::min_cost);
  std::vector<std::uint8_t> salt(stored->begin() + pf::random, stored->begin() + pf::digest);
  salt.insert(salt.end(), {'A', 'D', 'A', 'M'});
  std::array<std::uint8_t, pf::digest_bytes> digest{};
  ASSERT_TRUE(pbkdf2_sha256(bytes_of("secret"), salt, 1U << pf::min_cost, digest));
  EXPECT_TRUE(std::equal(digest.begin(), digest.end(), stored->begin() + pf::digest));
}

TEST_F(StoredPasswordTest, SamePasswordStoresDifferentValues) {
  const std::optional<Stored> adam = derive("ADAM", "secret");
  const std::optional<Stored> eve = derive("EVE", "secret");
  const std::optional<Stored> adam_again = derive("ADAM", "secret");
  ASSERT_TRUE(adam && eve && adam_again);
  EXPECT_NE(*adam, *eve);
  EXPECT_NE(*adam, *adam_again);
}

TEST_F(StoredPasswordTest, MatchesOnlyTheRightPasswordOfTheRightIdent) {
  const Stored adam = derive("ADAM", "secret").value();
  const Stored eve = derive("EVE", "secret").value();
  const Stored empty = derive("EMPTY", "").value();
  struct Case {
    std::string name, password;
    const Stored& stored;
    bool match;
  } cases[] = {
      {"ADAM", "secret", adam, true},
      {"ADAM" + std::string(124, ' '), "secret" + std::string(12, ' '), adam, true},  // padded
      {"ADAM", "Secret", adam, false},
      {"ADAM", "secre", adam, false},
      {"ADAM", " secret", adam, false},  // leading blanks count
      {"ADAM", "", adam, false},
      {"ADAM", "secret", eve, false},  // another ident's value
      {"EVE", "secret", eve, true},
      {"EMPTY", "", empty, true},
      {"EMPTY", std::string(18, ' '), empty, true},
      {"EMPTY", "x", empty, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches(c.name, c.password, c.stored), c.match) << "'" << c.name << "' '" << c.password << "'";
  }
}

TEST_F(StoredPasswordTest, ValuesNotOfTheFormNeverMatch) {
  const Stored good = derive("ADAM", "secret").value();
  const auto changed = [&](std::size_t at, std::uint8_t value) {
    Stored s = good;
    s[at] = value;
    return s;
  };
  Stored group{};
  group.fill(' ');
  const Stored zero{};
  const Stored format_2 = changed(pf::format, 2);
  const Stored cost_9 = changed(pf::cost, 9);
  const Stored cost_21 = changed(pf::cost, 21);
  const Stored other_random = changed(pf::random, static_cast<std::uint8_t>(good[pf::random] ^ 1));
  const Stored other_digest = changed(pf::length - 1, static_cast<std::uint8_t>(good[pf::length - 1] ^ 1));
  struct Case {
    const char* what;
    std::span<const std::uint8_t> stored;
  } cases[] = {
      {"a GROUP's blanks", group},
      {"zero bytes", zero},
      {"NULL", {}},
      {"one byte short", std::span(good).first(pf::length - 1)},
      {"unknown format", format_2},
      {"cost below the range", cost_9},
      {"cost above the range", cost_21},
      {"another salt", other_random},
      {"another digest", other_digest},
  };
  ASSERT_TRUE(matches("ADAM", "secret", good));
  for (const Case& c : cases) EXPECT_FALSE(matches("ADAM", "secret", c.stored)) << c.what;
}

TEST_F(StoredPasswordTest, CostOutsideTheRangeIsRefused) {
  for (const int c : {pf::min_cost - 1, pf::max_cost + 1, 0, -1, 255}) {
    EXPECT_FALSE(set_cost(c)) << c;
    EXPECT_EQ(cost(), pf::min_cost) << c;
  }
  ASSERT_TRUE(set_cost(pf::min_cost + 1));
  const Stored stored = derive("ADAM", "secret").value();
  EXPECT_EQ(stored[pf::cost], pf::min_cost + 1);
  // A value keeps the cost it was stored with when the setting changes.
  ASSERT_TRUE(set_cost(pf::min_cost));
  EXPECT_TRUE(matches("ADAM", "secret", stored));
}

}  // namespace
}  // namespace tavik::passwords
