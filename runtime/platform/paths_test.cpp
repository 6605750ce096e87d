// Search lists and path composition, on a scratch tree under /tmp. Each test works in
// its own directory and puts TAVIK_PATH, the current directory and list 0 back.
#include "runtime/platform/paths.h"

#include <array>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "runtime/platform/test_support.h"

namespace {

using tavik::testing::ScopedCwd;
using tavik::testing::ScopedEnv;
using tavik::testing::TempDir;

// Runs path resolution, list setting and path composition against real directories and compares
// the exact texts returned. The fixture makes a scratch tree, moves into its "work" directory and
// forgets list 0, so a test has to set TAVIK_PATH before its first lookup on that list. List 1 is
// not reset between tests, so each test that uses it sets it first. The database home test needs
// no files and stands outside the fixture.
class SearchPath : public ::testing::Test {
 protected:
  SearchPath() : cwd_(tmp_.make_dir("work")) { tavik::reset_search_path(); }
  // Runs before the members are destroyed. Without it list 0 would keep this test's directories
  // for the next lookup in the process.
  ~SearchPath() override { tavik::reset_search_path(); }

  // mdrpth on a copy of the name; returns the result and the resolved name.
  std::pair<std::int32_t, std::string> resolve(std::int32_t list, const std::string& name) {
    // std::string::copy writes no terminator: the zero fill and the limit of 255 characters supply
    // it.
    std::array<char, tavik::path_capacity> field{};
    name.copy(field.data(), field.size() - 1);
    std::int32_t rc = mdrpth(&list, field.data());
    return {rc, field.data()};
  }
  void set_list1(const std::string& text) {
    // The 9s are values the call has to overwrite, so an untouched status fails the check.
    std::int32_t status[2] = {9, 9};
    mdrdsd_c(status, text.data(), static_cast<std::int32_t>(text.size()));
    EXPECT_EQ(status[0], 0);
  }

  // The order of these two matters: cwd_ is built from tmp_, and is destroyed before it, so the
  // process has left the tree when the tree goes.
  TempDir tmp_;
  ScopedCwd cwd_;
};

TEST_F(SearchPath, UnsetTavikPathLeavesNamesAlone) {
  ScopedEnv env("TAVIK_PATH", nullptr);
  // The file exists in the current directory, so a result of "x" and not "./x" shows that an unset
  // list does not even search ".".
  tmp_.make_file("work/x");
  EXPECT_EQ(resolve(0, "x"), std::make_pair(0, std::string("x")));
}

TEST_F(SearchPath, EmptyEntriesAndTheEndOfTheListAreTheCurrentDirectory) {
  std::string a = tmp_.make_dir("a"), b = tmp_.make_dir("b");
  ScopedEnv env("TAVIK_PATH", (a + "::" + b).c_str());  // a, ".", b, "."
  tmp_.make_file("work/x");
  tmp_.make_file("b/x");
  tmp_.make_file("b/y");
  tmp_.make_file("a/z");
  EXPECT_EQ(resolve(0, "x").second, "./x");       // "." comes before b
  EXPECT_EQ(resolve(0, "y").second, b + "/y");    // found in the third entry only
  EXPECT_EQ(resolve(0, "z").second, a + "/z");
  EXPECT_EQ(resolve(0, "new").second, a + "/new");  // not found: the first writable entry
  EXPECT_EQ(resolve(0, "/abs/x").second, "/abs/x");
  EXPECT_EQ(resolve(0, "").second, "");
}

TEST_F(SearchPath, TheCurrentDirectoryIsSearchedLast) {
  std::string a = tmp_.make_dir("a", std::filesystem::perms(0555));
  ScopedEnv env("TAVIK_PATH", a.c_str());
  tmp_.make_file("work/x");
  EXPECT_EQ(resolve(0, "x").second, "./x");
  EXPECT_EQ(resolve(0, "new").second, "./new");  // a is not writable
}

TEST_F(SearchPath, NewFilesGoWhereTheirDirectoryIsWritable) {
  std::string a = tmp_.make_dir("a"), b = tmp_.make_dir("b"), c = tmp_.make_dir("c");
  tmp_.make_dir("a/sub", std::filesystem::perms(0555));  // no write bit for any class
  tmp_.make_dir("b/sub");
  set_list1(a + ":" + b + ":" + c);
  // The directory that would hold the file decides, not the list entry: a is writable but a/sub is
  // not, so b/sub takes the new file.
  EXPECT_EQ(resolve(1, "sub/f").second, b + "/sub/f");
  EXPECT_EQ(resolve(1, "nosuch/f").second, a + "/nosuch/f");  // no entry has the directory
  tmp_.make_dir("c/sub");
  tmp_.make_file("c/sub/g");
  EXPECT_EQ(resolve(1, "sub/g").second, c + "/sub/g");  // an existing file wins
}

TEST_F(SearchPath, OnlyTwentyEntriesAreTaken) {
  std::string text;
  // These 19 entries name nothing that exists, which makes a the 20th entry and b the 21st. The
  // whole text must stay within the 600 characters mdrdsd_c takes, or the cut could fall before a.
  for (int i = 0; i < 19; ++i) text += tmp_ / ("none" + std::to_string(i)) + ":";
  std::string a = tmp_.make_dir("a"), b = tmp_.make_dir("b");
  tmp_.make_file("b/f");
  set_list1(text + a + ":" + b);
  // The file is only in b, which was dropped, so the name counts as new and goes to a.
  EXPECT_EQ(resolve(1, "f").second, a + "/f");
  set_list1(a + ":" + b);
  // With b inside the limit the same file is found, so the limit alone explains the result before.
  EXPECT_EQ(resolve(1, "f").second, b + "/f");
}

TEST_F(SearchPath, OverlongPathsAreRefusedAndTheNameKept) {
  std::string deep = tmp_.make_dir(std::string(200, 'd'));
  set_list1(deep);
  // The directory name, a slash and these 60 characters already make 261, above the 255 a field
  // can hold.
  std::string name(60, 'n');
  EXPECT_EQ(resolve(1, name), std::make_pair(-1, name));
  tmp_.make_file(std::string(200, 'd') + "/" + name);
  // An existing file does not change the answer: the path is still too long to store.
  EXPECT_EQ(resolve(1, name), std::make_pair(-1, name));

  std::array<char, tavik::path_capacity> unterminated;
  unterminated.fill('u');
  std::int32_t list = 1;
  EXPECT_EQ(mdrpth(&list, unterminated.data()), -1);
  // A field with no terminator is refused, and its last byte shows that none was written into it.
  EXPECT_EQ(unterminated.back(), 'u');
}

TEST_F(SearchPath, AnEmptyListTextLeavesOnlyTheCurrentDirectory) {
  tmp_.make_file("work/x");
  set_list1("");
  EXPECT_EQ(resolve(1, "x").second, "./x");
  std::int32_t status[2];
  std::int32_t length = 0;
  mdrdsd(status, "", &length);
  EXPECT_EQ(resolve(1, "y").second, "./y");
}

TEST_F(SearchPath, ComposesDirectoryPaths) {
  // Read from the system, so that the expected texts match even if the scratch path contains a
  // symbolic link.
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    const char* list;
    const char* subdir;
    std::string expected;
  } cases[] = {
      {"/data/db:/other", "sub", "/data/db/sub/"},
      {"/data/", "sub/", "/data/sub/"},
      {"/data", nullptr, "/data/"},
      {"", nullptr, cwd + "/"},
      {".", "", cwd + "/"},
      {":/other", "s", cwd + "/s/"},
      {"./rel:/other", "s", cwd + "/rel/s/"},
      {"../up", nullptr, "../up/"},
  };
  for (const auto& c : cases) {
    std::array<char, tavik::path_capacity> out;
    // With no zero byte in the buffer, the terminator has to come from mdrcpt.
    out.fill('?');
    std::int32_t status[2] = {9, 9};
    mdrcpt(status, out.data(), c.list, c.subdir);
    EXPECT_EQ(status[0], 0) << c.list;
    EXPECT_EQ(status[1], -1);
    EXPECT_EQ(std::string(out.data()), c.expected) << c.list;
  }

  std::array<char, tavik::path_capacity> out;
  std::int32_t status[2];
  // The result would take 201 + 1 + 60 + 1 = 263 characters.
  std::string long_list = "/" + std::string(200, 'l');
  mdrcpt(status, out.data(), long_list.c_str(), std::string(60, 's').c_str());
  EXPECT_EQ(status[0], -1);
  EXPECT_STREQ(out.data(), "");
}

TEST_F(SearchPath, ACurrentDirectoryBeyondHundredBytesIsLeftAsDot) {
  // The name alone has 110 characters, so the limit is passed wherever the scratch tree lies.
  std::string deep = tmp_.make_dir(std::string(110, 'd'));
  ScopedCwd inside(deep);
  std::array<char, tavik::path_capacity> out;
  std::int32_t status[2];
  mdrcpt(status, out.data(), "./x", nullptr);
  EXPECT_STREQ(out.data(), "./x/");
}

// The cases sit on the edges: 255 characters just fit with their terminator, 256 do not. ":x"
// gives an empty home with result 0, so an empty text alone does not mean failure.
TEST(DatabaseHome, IsTheLocationBeforeItsFirstColon) {
  struct Case {
    std::string location;
    std::int32_t result;
    std::string home;
  } cases[] = {
      {"/home/db:tcp:1360", 0, "/home/db"},
      {"/home/db", 0, "/home/db"},
      {":x", 0, ""},
      {std::string(255, 'h'), 0, std::string(255, 'h')},
      {std::string(256, 'h') + ":x", -1, ""},
  };
  for (const auto& c : cases) {
    std::array<char, tavik::path_capacity> home;
    home.fill('?');
    EXPECT_EQ(mdrdbh(c.location.c_str(), home.data()), c.result);
    EXPECT_EQ(std::string(home.data()), c.home);
  }
}

}  // namespace
