// Tests of SOUNDEX codes and packed SQLSTATE values.
#include "runtime/text/sqlstate_soundex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct SoundexCase {
  std::string name;
  const char* code;
};

TEST(Soundex, CodesOfNames) {
  const SoundexCase cases[] = {
      {"Moskowitz", "645740"},
      {"Auerbach", "097500"},
      {"Peters", "739400"},
      {"Jackson", "154600"},
      {"Schwarzenegger", "479465"},
      {"", "000000"},
      {"1234 -+", "000000"},
      {"Lee", "800000"},
      {"M\xFCller", "689000"},    // Latin-1 u umlaut counts as U
      {"MUELLER", "689000"},      // the group UE adds nothing either
      {"Cecilia", "448000"},      // C before E or I codes 4
      {"Mace", "650000"},         // ... but 5 right after a lone 6
      {"a b", "070000"},          // a blank neither ends nor splits a group
      {"S T", "200000"},          // one group ST
      {std::string("S\0T", 3), "430000"},  // NUL ends the group
      {"moskowitz", "645740"},    // either case
  };
  for (const SoundexCase& c : cases) {
    char out[7] = {'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(soundex(out, c.name.data(), static_cast<std::int32_t>(c.name.size())), out);
    EXPECT_STREQ(out, c.code) << c.name;
  }
}

TEST(Soundex, ByValueEntryUsesOffsets) {
  const std::string source = "##Peters##";
  std::uint8_t target[12];
  std::memset(target, 'x', sizeof target);
  mcsnx2_c(target, 3, reinterpret_cast<const std::uint8_t*>(source.data()), 2, 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(target), 10), std::string("xxx739400\0", 10));
  EXPECT_EQ(target[10], 'x');
}

TEST(PackedSqlstate, PacksAndUnpacks) {
  std::int32_t status[2] = {9, 9};
  std::int32_t packed = 0;
  lrsqlstateint2_c(status, &packed, "xxHY000", 2);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(static_cast<std::uint32_t>(packed), 0x80000891u);
  EXPECT_EQ(lrissqlstate2_c(packed), 1);

  lrsqlstateint2_c(status, &packed, "00000", 0);
  EXPECT_EQ(static_cast<std::uint32_t>(packed), 0x80000000u);

  std::int32_t lower = 0;
  const std::int32_t zero = 0;
  lrsqlstateint2(status, &lower, "hy0zz", &zero);
  lrsqlstateint2_c(status, &packed, "HY0ZZ", 0);
  EXPECT_EQ(lower, packed);

  char text[8] = "-------";
  lrintsqlstate2_c(status, text, 1, static_cast<std::int32_t>(0x80000891u));
  EXPECT_EQ(status[0], 0);
  EXPECT_STREQ(text, "-HY000-");
  const std::int32_t zz = packed;
  const std::int32_t one = 1;
  lrintsqlstate2(status, text, &one, &zz);
  EXPECT_STREQ(text, "-HY0ZZ-");
}

TEST(PackedSqlstate, RejectsBadInput) {
  std::int32_t status[2] = {0, 0};
  std::int32_t packed = 0;
  lrsqlstateint2_c(status, &packed, "42?00", 0);
  EXPECT_EQ(status[0], -1);

  char text[6] = "-----";
  lrintsqlstate2_c(status, text, 0, 0x40000891);  // top bits 01
  EXPECT_EQ(status[0], -1);
  EXPECT_STREQ(text, "-----");
  // A 6-bit group above 35 in the third character: the first two are written.
  lrintsqlstate2_c(status, text, 0, static_cast<std::int32_t>(0x80000000u | 36u << 12 | 17u | 34u << 6));
  EXPECT_EQ(status[0], -1);
  EXPECT_STREQ(text, "HY---");

  EXPECT_EQ(lrissqlstate2_c(-12345), 0);
  EXPECT_EQ(lrissqlstate2_c(12345), 0);
  const std::int32_t v = static_cast<std::int32_t>(0xBFFFFFFFu);
  EXPECT_EQ(lrissqlstate2(&v), 1);
}

}  // namespace
