// Environment reader, user and node names, mode and platform codes. Expectations about
// the machine come from the same system calls, never from assumed names.
#include "runtime/platform/identity.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "runtime/platform/test_support.h"

namespace {

using tavik::testing::ScopedEnv;

// Reads a variable through the twin and returns exactly the bytes reported. The '#' filling makes
// a stray write visible, and the -7 shows whether the length was set.
std::string env_value(const std::string& name, std::int32_t name_length) {
  std::array<char, 80> buffer;
  buffer.fill('#');
  std::int32_t length = -7;
  mdrenv(buffer.data(), &length, name.data(), &name_length);
  // The byte right after the value must be untouched, which also proves that no terminator is
  // written. For a full value this is buffer[64], still inside the 80 bytes; std::max keeps a
  // negative length from being used as the index.
  EXPECT_EQ(buffer[std::max(length, 0)], '#') << "written past the value";
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

TEST(Environment, CopiesAtMostSixtyFourBytesOfTheValue) {
  ScopedEnv short_value("TAVIK_TEST_SHORT", "abc");
  ScopedEnv long_value("TAVIK_TEST_LONG", std::string(100, 'v').c_str());
  ScopedEnv unset("TAVIK_TEST_UNSET", nullptr);
  EXPECT_EQ(env_value("TAVIK_TEST_SHORT", 16), "abc");
  EXPECT_EQ(env_value("TAVIK_TEST_SHORTER", 16), "abc");  // the name is taken by its length
  EXPECT_EQ(env_value("TAVIK_TEST_LONG", 15), std::string(64, 'v'));
  EXPECT_EQ(env_value("TAVIK_TEST_UNSET", 16), "");
  // The variable is set, so the empty result comes from the length of 0.
  EXPECT_EQ(env_value("TAVIK_TEST_SHORT", 0), "");
}

TEST(Environment, NamesLongerThanSixtyFourAreNotLookedUp) {
  std::string name64 = "T" + std::string(63, 'N');
  std::string name65 = "T" + std::string(64, 'N');
  ScopedEnv a(name64, "yes");
  ScopedEnv b(name65, "yes");
  EXPECT_EQ(env_value(name64, 64), "yes");
  // This variable is set too, so the empty value is due to the limit on the name and not to a
  // failed lookup.
  EXPECT_EQ(env_value(name65, 65), "");
}

TEST(UserName, IsTheEffectiveUsersNameInCapitals) {
  std::array<char, tavik::user_name_field_bytes> field;
  std::int32_t flag = 9;
  mdrgun(&flag, field.data());
  const passwd* entry = getpwuid(geteuid());
  ASSERT_NE(entry, nullptr);
  std::string expected = entry->pw_name;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF, and char may be signed.
  for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Pads the expected name with blanks to the 128 bytes of the field.
  expected.resize(field.size(), ' ');
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(std::string(field.data(), field.size()), expected);
}

TEST(UserName, LongNamesAreCutToTheField) {
  std::array<char, tavik::user_name_field_bytes + 1> field;
  // One byte beyond the 128 of the field serves as a guard against writing too far.
  field.back() = '#';
  std::string name = "ab1_" + std::string(126, 'x');  // 130 characters
  EXPECT_EQ(tavik::fill_user_name_field(name, field.data()), 1);
  // Of the 130 characters 4 + 124 remain; the digit and the underscore pass unchanged.
  EXPECT_EQ(std::string(field.data(), 128), "AB1_" + std::string(124, 'X'));
  EXPECT_EQ(field.back(), '#');
  EXPECT_EQ(tavik::fill_user_name_field("db", field.data()), 0);
  // The field still held the long name, so the 126 blanks show that old contents are overwritten.
  EXPECT_EQ(std::string(field.data(), 128), "DB" + std::string(126, ' '));
}

TEST(NodeName, IsCutToTheGivenLength) {
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  std::string node = names.nodename;
  ASSERT_FALSE(node.empty());
  std::array<char, 300> buffer;
  buffer.fill('#');
  // Offset 4 plus 256 bytes stays within the 300 of the buffer.
  std::int32_t length = 256;
  mdrnod_c(buffer.data(), 4, &length);
  EXPECT_EQ(std::string(buffer.data() + 4, static_cast<std::size_t>(length)), node);

  buffer.fill('#');
  length = 1;
  std::int32_t offset = 2;
  mdrnod(buffer.data(), &offset, &length);
  EXPECT_EQ(length, 1);
  // With offset 2 and length 1 only the third byte may change. The '#' after it shows that no
  // terminator is added.
  EXPECT_EQ(std::string(buffer.data(), 4), std::string("##") + node[0] + "#");

  length = 0;
  mdrnod_c(buffer.data(), 0, &length);
  EXPECT_EQ(length, 0);
}

TEST(Mode, StandardInputFromAPipeIsBatch) {
  // Standard input belongs to the whole process, so it is saved here and put back for the tests
  // that follow.
  int saved = dup(STDIN_FILENO);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The read end of a pipe is never a terminal, so the result does not depend on how the tests are
  // started.
  dup2(fds[0], STDIN_FILENO);
  std::int32_t mode = -1;
  EXPECT_EQ(modmd0(&mode), 1);
  EXPECT_EQ(mode, 1);
  dup2(saved, STDIN_FILENO);
  close(saved);
  close(fds[0]);
  close(fds[1]);
}

TEST(PlatformCodes, AreFixedForThisBuild) {
  std::int32_t code = 0;
  EXPECT_EQ(mdrhw(&code), 14);
  EXPECT_EQ(code, 14);
  // A null pointer is allowed: the code is then only returned.
  EXPECT_EQ(mdrcsl(nullptr), 14);
  EXPECT_EQ(lv2loc(&code), 1);
  EXPECT_EQ(code, 1);
}

}  // namespace
