// Record and playback through the keyboard and screen files: what each file holds,
// silent input (kept in the keyboard file only, both files owner-only), the end of the
// keyboard file, cut records, the silent and step flags, and files that cannot be opened.
#include "runtime/term/test_monitor.h"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/platform/test_support.h"
#include "runtime/term/term_test_support.h"
#include "runtime/term/terminal_api.h"

namespace {

using namespace tavik::testing;
using Env = std::vector<std::pair<const char*, const char*>>;

// Drives a fixed login dialogue through the public terminal routines with piped input and checks
// the reads, the terminal output and the record files it leaves. Each run gets its own child
// process, since the monitor keeps its mode and open files in static state that a second run would
// inherit. The dialogue changes into a temporary directory first, so that the default file names
// land there; the tests then compare the result string, the output and the files' contents and
// permissions.
const char* const monitor_vars[] = {
    "TAVIK_TM_MODE", "TAVIK_TM_KEYBOARD", "TAVIK_TM_SCREEN", "TAVIK_TM_SILENT", "TAVIK_TM_STEP",
    "TAVIK_NOEDIT",  "TAVIK_PATH",        "LC_ALL",          "TAVIK_TM_INCSEC", "TAVIK_TM_STARTTIME"};

// A file that does not exist reads as an empty string, which the test of the modes without files
// relies on.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

unsigned permissions(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A login dialogue: user name, password (silent), a message, an empty line, then reads
// until the input ends. Reports each read as "<status>:<line>|".
ChildRun dialogue(const TempDir& dir, const Env& env, const std::string& input) {
  std::string where = dir.path();
  return run_on_pipes(
      [=] {
        // Cleared before anything else so that the surrounding environment cannot change a case;
        // the mode is read only once, so this has to precede mdrotf.
        for (const char* name : monitor_vars) unsetenv(name);
        set_env(env);
        if (::chdir(where.c_str()) != 0) return std::string("no directory");
        std::int32_t status = -9;
        mdrotf(&status);
        std::string r = std::to_string(status) + " ";
        const char* prompts[] = {"User: ", "Password: ", nullptr, nullptr};
        for (int i = 0; i < 4; ++i) {
          if (prompts[i] != nullptr)
            mdrwtt_c(1, prompts[i], static_cast<std::int32_t>(std::strlen(prompts[i])));
          std::array<char, 80> line{};
          // The status is also the request, so it is set anew before each read; 11111 asks for
          // silent input.
          status = i == 1 ? 11111 : 0;
          mdrrft(line.data(), &status);
          std::string text(line.data(), 80);
          // For an all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the
          // whole text is erased.
          text.erase(text.find_last_not_of(' ') + 1);
          r += std::to_string(status) + ":" + text + "|";
          if (i == 1) {
            mdrwtt_c(0, "Welcome", 7);
            mdrlft_c(1);
          }
          // -1 marks a cut line, after which the dialogue goes on; any other nonzero status ends
          // it.
          if (status != 0 && status != -1) break;
        }
        mdrctf();
        return r;
      },
      input);
}

TEST(TestMonitor, RecordKeepsPasswordsOutOfTheScreenFile) {
  TempDir dir;
  // A world-readable file of the same name is replaced, not reused.
  dir.write_file("screen.rec", "old contents\n");
  ::chmod((dir / "screen.rec").c_str(), 0644);
  ChildRun run =
      dialogue(dir, {{"TAVIK_TM_MODE", "RECORD"}, {"TAVIK_TM_KEYBOARD", "keys.rec"}}, "alice   \ns3cret\n");
  EXPECT_EQ(run.result, "0 0:alice|0:s3cret|4:|");
  EXPECT_EQ(contents(dir / "keys.rec"), "alice\ns3cret\n");
  EXPECT_EQ(contents(dir / "screen.rec"), "User: alice\nPassword: \nWelcome\n\n");
  EXPECT_EQ(permissions(dir / "keys.rec"), 0600u);
  EXPECT_EQ(permissions(dir / "screen.rec"), 0600u);
  // The terminal shows what a user would see: the password is not written back.
  EXPECT_EQ(run.output, "User: alice   \nPassword: \nWelcome\n\n");
}

TEST(TestMonitor, PlaybackReplaysTheKeyboardFile) {
  const struct {
    const char* what;
    Env env;
    std::string keyboard;
    std::string result, screen, output;
  } cases[] = {
      {"playback",
       {{"TAVIK_TM_MODE", "playback"}},
       "alice\ns3cret\n",
       "0 0:alice|0:s3cret|1:|",
       "User: alice\nPassword: \nWelcome\n\n",
       "User: alice\nPassword: \nWelcome\n\n"},
      {"silent flag",
       {{"TAVIK_TM_MODE", "PLAYBACK"}, {"TAVIK_TM_SILENT", "1"}},
       "alice\ns3cret\n",
       "0 0:alice|0:s3cret|1:|",
       "User: alice\nPassword: \nWelcome\n\n",
       ""},
      {"cut record and a last line without line feed",
       {{"TAVIK_TM_MODE", "PLAYBACK"}},
       std::string(100, 'a') + "\nend",
       "0 -1:" + std::string(80, 'a') + "|0:end|1:|",
       "User: " + std::string(80, 'a') + "\nPassword: \nWelcome\n\n",
       "User: " + std::string(80, 'a') + "\nPassword: \nWelcome\n\n"},
      {"empty keyboard file", {{"TAVIK_TM_MODE", "PLAYBACK"}}, "", "0 1:|", "", ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write_file("kboard.rec", c.keyboard);
    ChildRun run = dialogue(dir, c.env, "typed lines are not read\n");
    // In the cut case 100 characters come back as the first 80 with status -1, and the remaining
    // 20 do not turn up as a line of their own.
    EXPECT_EQ(run.result, c.result) << c.what;
    EXPECT_EQ(contents(dir / "screen.ply"), c.screen) << c.what;
    EXPECT_EQ(permissions(dir / "screen.ply"), 0600u) << c.what;
    EXPECT_EQ(run.output, c.output) << c.what;
  }
}

TEST(TestMonitor, StepFlagWaitsForEnter) {
  TempDir dir;
  dir.write_file("kboard.rec", "alice\ns3cret\n");
  // One Enter for each of the two played lines; the third read finds the end of the file and does
  // not wait.
  ChildRun run = dialogue(dir, {{"TAVIK_TM_MODE", "PLAYBACK"}, {"TAVIK_TM_STEP", "1"}}, "\n\n");
  EXPECT_EQ(run.result, "0 0:alice|0:s3cret|1:|");
  // Each line is shown as a prompt and Enter read after it (written back from the pipe).
  EXPECT_EQ(run.output, "User: alice\nPassword: \nWelcome\n\n");

  // The keyboard file was only read, so it serves again; with no input the first wait for Enter
  // stops the process.
  run = dialogue(dir, {{"TAVIK_TM_MODE", "PLAYBACK"}, {"TAVIK_TM_STEP", "1"}}, "");
  EXPECT_EQ(run.exit_code, 2);
}

TEST(TestMonitor, FilesThatCannotBeOpenedEndTheProcess) {
  const struct {
    Env env;
    const char* message;
  } cases[] = {
      {{{"TAVIK_TM_MODE", "PLAYBACK"}}, "BESTM0: Error opening keyboard-file.\n"},
      {{{"TAVIK_TM_MODE", "RECORD"}, {"TAVIK_TM_SCREEN", "no/such/dir/screen"}},
       "BESTM0: Error opening screen-file.\n"},
  };
  // The first case has no kboard.rec; the second fails on the screen file, which is opened before
  // the keyboard file.
  for (const auto& c : cases) {
    TempDir dir;
    ChildRun run = dialogue(dir, c.env, "");
    EXPECT_EQ(run.exit_code, 2) << c.message;
    EXPECT_EQ(run.output, c.message);
  }
}

TEST(TestMonitor, ModesOutsideRecordAndPlaybackUseNoFiles) {
  // An unknown name such as replay counts as NORMAL.
  for (const char* mode : {"TIMMOD", "NORMAL", "replay"}) {
    TempDir dir;
    ChildRun run = dialogue(dir, {{"TAVIK_TM_MODE", mode}}, "bob\npw\n");
    EXPECT_EQ(run.result, "0 0:bob|0:pw|4:|") << mode;
    EXPECT_EQ(contents(dir / "kboard.rec") + contents(dir / "screen.rec"), "") << mode;
  }
  // The mode is taken once per process.
  ChildRun run = run_on_pipes(
      [] {
        setenv("TAVIK_TM_MODE", "Record", 1);
        std::int32_t mode = -1;
        std::string r = std::to_string(begtm0(&mode));
        r += std::to_string(mode);
        setenv("TAVIK_TM_MODE", "NORMAL", 1);
        // The three digits are the returned mode, the stored one and the mode after the change,
        // which would be 0 if it were read again.
        return r + std::to_string(begtm0(nullptr));
      },
      "");
  EXPECT_EQ(run.result, "111");
}

}  // namespace
