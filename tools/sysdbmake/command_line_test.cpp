// What the command line fills in for the creation when it is accepted.
#include "tools/sysdbmake/command_line.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavik::sysdbmake {
namespace {

namespace fs = std::filesystem;

// Runs ParseCommandLine against a small location file and checks the request it fills in. SetUp
// writes one entry, demo at /data/demo, and points TAVIK_SQLHOSTS at it; TearDown clears the
// variable and deletes the file. The process id in the file's name keeps test processes running
// side by side from sharing it. SetUp also clears TAVIK_DATABASE, so a value from the caller's
// shell cannot supply a name.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = fs::temp_directory_path() / ("sysdbmake_hosts_" + std::to_string(::getpid()));
    std::ofstream(file_) << "demo /data/demo\n";
    ::setenv("TAVIK_SQLHOSTS", file_.c_str(), 1);
    ::unsetenv("TAVIK_DATABASE");
  }
  void TearDown() override {
    ::unsetenv("TAVIK_SQLHOSTS");
    fs::remove(file_);
  }
  static std::string File(const CreateRequest& r, SystemDatabank k) {
    return std::string(FieldText(r.files[static_cast<std::size_t>(k)]));
  }
  fs::path file_;
};

TEST_F(CommandLine, FillsTheCreationFromTheArguments) {
  CreateRequest r;
  const std::vector<std::string_view> args = {"-p", "Secret1", "demo", "5000"};
  const ParsedCommand command = ParseCommandLine(args, r);
  EXPECT_EQ(command.action, CommandAction::create);
  EXPECT_EQ(r.mode, kModeNoPrompt);
  EXPECT_EQ(r.name, "DEMO");
  EXPECT_EQ(r.home, "/data/demo");
  // The first argument after the name is the size of SYSDB; the other three sizes keep their
  // defaults.
  EXPECT_EQ(r.sizes, (std::array<std::int32_t, kSystemDatabanks>{5000, 1000, 1000, 1000}));
  EXPECT_EQ(File(r, SystemDatabank::sysdb), "sysdb92.dbf");
  EXPECT_EQ(File(r, SystemDatabank::sqldb), "sqldb.dbf");
  // Seven characters and eleven blanks make up the 18-byte field.
  EXPECT_EQ(std::string(r.password.data(), r.password.size()), "Secret1           ");
  EXPECT_EQ(r.reduced_catalog, 0);

  // The password right behind -p, cut to 18; empty arguments keep the defaults.
  CreateRequest cut;
  // Counted after the name, the second argument is the file of TRANSDB and the fifth, 7, the size
  // of LOGDB.
  const std::vector<std::string_view> more = {"-e", "-pABCDEFGHIJKLMNOPQRST", "demo", "", "t.dbf", "", "", "7"};
  ASSERT_EQ(ParseCommandLine(more, cut).action, CommandAction::create);
  EXPECT_EQ(std::string(cut.password.data(), cut.password.size()), "ABCDEFGHIJKLMNOPQR");
  EXPECT_EQ(cut.reduced_catalog, 1);
  EXPECT_EQ(File(cut, SystemDatabank::transdb), "t.dbf");
  EXPECT_EQ(cut.sizes, (std::array<std::int32_t, kSystemDatabanks>{4000, 1000, 7, 1000}));
}

TEST_F(CommandLine, DatabaseFromTheEnvironment) {
  ::setenv("TAVIK_DATABASE", "Demo", 1);
  CreateRequest r;
  const std::vector<std::string_view> args = {"-p", "x"};
  EXPECT_EQ(ParseCommandLine(args, r).action, CommandAction::create);
  // Demo from the environment finds the entry demo and is stored in upper case.
  EXPECT_EQ(r.name, "DEMO");
  EXPECT_EQ(r.home, "/data/demo");
  ::unsetenv("TAVIK_DATABASE");
  CreateRequest none;
  EXPECT_EQ(ParseCommandLine(args, none).action, CommandAction::create);
  EXPECT_EQ(none.name, "");
  EXPECT_EQ(none.home, "");
}

}  // namespace
}  // namespace tavik::sysdbmake
