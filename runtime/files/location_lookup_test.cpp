// Location lookup: sections, quoting, comments and case of the location file, long lines
// and homes, open failures, and the component selection of mdrdbp. Every test reads a file
// of its own through the lookup's path seam, never the machine's.
#include "runtime/files/location_lookup.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "runtime/platform/test_support.h"

namespace {

using tavik::testing::TempDir;

// Points the lookup at a file in a temporary directory for each test and puts the earlier path
// back afterwards. The file does not exist until a test calls hosts(), so a test that skips it
// meets an open failure. The hook takes path_ as a bare pointer, so path_ must not change or go
// away between SetUp and TearDown.
class LocationLookup : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = tavik::set_location_file(path_.c_str()); }
  void TearDown() override { tavik::set_location_file(saved_); }
  void hosts(const std::string& text) { dir_.write_file("sqlhosts", text); }

  struct Result {
    std::int32_t status;
    std::string text;  // the home, or the name as left in the buffer
  };
  // dgllm1 writes the home over the name, so the buffer is padded to at least 500 bytes however
  // short the name is. `length` goes in as the name's size and comes back as the size of the text.
  // The 99 is no status of dgllm1, so a call that sets none shows up.
  Result lookup(const std::string& name) {
    std::string buffer = name;
    buffer.resize(std::max<std::size_t>(name.size(), tavik::location_home_max), '#');
    std::int32_t length = static_cast<std::int32_t>(name.size());
    std::int32_t status = 99;
    dgllm1(&status, buffer.data(), &length);
    return {status, buffer.substr(0, static_cast<std::size_t>(length))};
  }
  // The destination gets one byte more than `size`, so that even size 0 leaves a byte to look at.
  // After a failure the text is that first byte: "#" means nothing was written there.
  Result component(const std::string& name, std::int32_t k, std::int32_t size = 100) {
    std::string out(static_cast<std::size_t>(size) + 1, '#');
    std::int32_t status = 99;
    mdrdbp(&status, name.c_str(), k, size, out.data());
    return {status, status == 0 ? std::string(out.c_str()) : out.substr(0, 1)};
  }

  // Must stay declared before path_, whose initialiser uses it.
  TempDir dir_;
  std::string path_ = dir_ / "sqlhosts";
  const char* saved_ = nullptr;
};

TEST_F(LocationLookup, FindsTheHomeOfALocalDatabase) {
  struct Case {
    const char* what;
    std::string file;
    const char* name;
    std::int32_t status;
    std::string home;
  };
  // For a name not found, the last column is the name lower-cased in the buffer. The length
  // limits: "mydb /" and 594 more characters make a line of exactly 600, which is read, and its
  // home of 595 characters is cut to 500, "/" and 499 "h"; a line of 601 stops the search before
  // the good line after it.
  const Case cases[] = {
      {"case ignored", "LOCAL:\nmydb /home/mydb\n", "MyDB", 0, "/home/mydb"},
      {"remote and default only", "REMOTE:\nmydb node tcp\nDEFAULT:\nmydb /x\n", "MyDb", -21191, "mydb"},
      {"local before any header", "mydb\t/data/x\nREMOTE:\n", "mydb", 0, "/data/x"},
      {"back to local", "REMOTE:\nother n\nLOCAL:\nmydb /l\n", "mydb", 0, "/l"},
      {"headers are upper case", "REMOTE:\nlocal:\nmydb /l\n", "mydb", -21191, "mydb"},
      {"quoted name", "'my db' /data/x\n", "my db", 0, "/data/x"},
      {"quotes doubled", "'it''s' '/a b'\n", "IT'S", 0, "/a b"},
      {"unclosed quote", "mydb '/open end  \n", "mydb", 0, "/open end  "},
      {"comment", "mydb /data/x -- comment\n", "mydb", 0, "/data/x"},
      {"comment hides the home", "mydb --/data/x\nmydb /y\n", "mydb", 0, "/y"},
      {"no home: later lines", "mydb\nmydbx /a\nmyd /b\nmydb /c\n", "mydb", 0, "/c"},
      {"last line without line feed", "other /o\nmydb /last", "mydb", 0, "/last"},
      {"Latin-1 case", "\xc5sa /h\n", "\xe5SA", 0, "/h"},
      {"long line ends the search", std::string(601, 'x') + "\nmydb /h\n", "mydb", -21191, "mydb"},
      {"line of 600 is read", "mydb /" + std::string(594, 'h') + "\n", "mydb", 0, "/" + std::string(499, 'h')},
      {"empty name", "'' /x\n", "", -21191, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hosts(c.file);
    Result r = lookup(c.name);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.text, c.home);
  }
}

TEST_F(LocationLookup, OpenFailuresGiveTheirOwnCodes) {
  // No file has been written yet: open result -2 gives -21180 - 2.
  EXPECT_EQ(lookup("mydb").status, -21182);
  // A path that goes through a plain file as if it were a directory fails differently: open result
  // -1 gives -21181.
  const std::string under_a_file = dir_.make_file("plain") + "/sqlhosts";
  tavik::set_location_file(under_a_file.c_str());
  EXPECT_EQ(lookup("mydb").status, -21181);
  // Takes the hook off under_a_file before that string is destroyed.
  tavik::set_location_file(path_.c_str());
}

TEST_F(LocationLookup, ComponentsOfTheHome) {
  hosts("LOCAL:\nmulti /a:/b:/c\nshort /data\ngap /a::/c\n");
  struct Case {
    const char* name;
    std::int32_t k;
    std::int32_t size;
    std::int32_t status;
    std::string text;
  };
  // An empty component still counts: in "/a::/c" the second is empty and gives -1, not "/c".
  // "/data" needs 6 bytes with its terminator, so size 5 fails and 6 succeeds.
  const Case cases[] = {
      {"multi", 0, 100, 0, "/a:/b:/c"},
      {"multi", 1, 100, 0, "/a"},
      {"multi", 2, 100, 0, "/b"},
      {"multi", 3, 100, 0, "/c"},
      {"multi", 4, 100, -1, "#"},
      {"multi", -1, 100, -1, "#"},
      {"short", 1, 100, 0, "/data"},
      {"short", 2, 100, -1, "#"},
      {"short", 0, 5, -1, "#"},  // no room for the terminator
      {"short", 0, 6, 0, "/data"},
      {"short", 0, 0, -1, "#"},
      {"gap", 2, 100, -1, "#"},
      {"unknown", 1, 100, -21191, "#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.k) + " " + std::to_string(c.size));
    Result r = component(c.name, c.k, c.size);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.text, c.text);
  }
}

TEST(LocationFilePath, TheEnvironmentNamesTheFileUnlessTheHookDoes) {
  // The hook outranks the environment, so it is cleared first and kept for the end.
  const char* saved_hook = tavik::set_location_file(nullptr);
  const char* saved_env = std::getenv("TAVIK_SQLHOSTS");
  // A copy, since setenv and unsetenv may invalidate the text getenv returned.
  const std::string kept = saved_env == nullptr ? "" : saved_env;
  struct Case {
    const char* env;  // null: unset
    const char* hook;
    std::string path;
  };
  const Case cases[] = {
      {nullptr, nullptr, "/etc/sqlhosts"},
      {"", nullptr, "/etc/sqlhosts"},
      {"/home/me/sqlhosts", nullptr, "/home/me/sqlhosts"},
      {"/home/me/sqlhosts", "/tmp/test-hosts", "/tmp/test-hosts"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.env == nullptr ? "unset" : k.env);
    // Unset and empty are separate cases, and setenv takes no null value.
    if (k.env == nullptr) {
      unsetenv("TAVIK_SQLHOSTS");
    } else {
      setenv("TAVIK_SQLHOSTS", k.env, 1);
    }
    tavik::set_location_file(k.hook);
    EXPECT_EQ(tavik::location_file_path(), k.path);
  }
  // `kept` is empty both for an unset and for an empty variable; only the null test tells them
  // apart.
  if (saved_env == nullptr) {
    unsetenv("TAVIK_SQLHOSTS");
  } else {
    setenv("TAVIK_SQLHOSTS", kept.c_str(), 1);
  }
  tavik::set_location_file(saved_hook);
}

}  // namespace
