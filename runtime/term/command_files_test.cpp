// Command files: nesting and resuming, the end of the outermost file with and without the
// stop option, the nesting limit, open failures with their messages and the pending
// error, and the message texts for every open result.
#include <array>
#include <string>

#include <gtest/gtest.h>

#include "runtime/platform/test_support.h"
#include "runtime/term/line_io_state.h"
#include "runtime/term/line_io_test_support.h"

namespace {

using namespace tavik::testing;

TEST(CommandFiles, NestedFilesResumeTheirOuterInput) {
  TempDir dir;
  std::string outer = dir.write_file("outer", "a\n@" + (dir / "inner") + "\nb");  // no final line feed
  dir.write_file("inner", "x\ny\n");
  const struct {
    bool stop;
    const char* result;
  } cases[] = {
      {false, "0:a|0:@|0:x|0:y|0:b|0:typed|4:|"},
      {true, "0:a|0:@|0:x|0:y|0:b|4:|"},  // the terminal is not read
  };
  for (const auto& c : cases) {
    ChildRun run = run_on_pipes(
        [&] {
          clean_line_io_env();
          std::int32_t status = 0;
          dgotf1(&status);
          dgopt1_c(3, c.stop ? 1 : 0);
          dglog1_c(4, name_field(outer).data());
          std::string r = read_script("> ");
          dgctf1();
          return r;
        },
        "typed\n");
    std::string expected = c.result;
    expected.replace(expected.find('@') + 1, 0, dir / "inner");
    EXPECT_EQ(run.result, expected) << c.stop;
    // Echo shows each command-file line after the prompt.
    EXPECT_NE(run.output.find("> a\n> @" + (dir / "inner") + "\n> x\n> y\n> b\n"), std::string::npos)
        << run.output;
  }
}

TEST(CommandFiles, NestingStopsAtTenInputs) {
  TempDir dir;
  std::string self = dir / "self";
  dir.write_file("self", "@" + self + "\n");
  ChildRun run = run_on_pipes(
      [&] {
        clean_line_io_env();
        std::int32_t status = 0;
        dgotf1(&status);
        dglog1_c(4, name_field(self).data());
        return read_script("");
      },
      "");
  // Nine files are open with the terminal; the tenth is refused, then all end in turn.
  std::string expected;
  for (int i = 0; i < 9; ++i) expected += "0:@" + self + "|";
  EXPECT_EQ(run.result, expected + "4:|");
  std::string message = "Error opening " + self + ", maximum number of opened files exceeded\n";
  EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find(message), run.output.rfind(message));
}

TEST(CommandFiles, OpenFailureIsPendingWithTheStopOption) {
  TempDir dir;
  std::string missing = dir / "missing";
  std::string outer = dir.write_file("outer", "@" + missing + "\nnext\n");
  for (bool stop : {false, true}) {
    ChildRun run = run_on_pipes(
        [&] {
          clean_line_io_env();
          std::int32_t status = 0;
          dgotf1(&status);
          dgopt1_c(3, stop ? 1 : 0);
          dglog1_c(4, name_field(outer).data());
          std::string r = read_script("");
          // The pending error is reported once; reading then goes on.
          return r + read_script("");
        },
        "");
    std::string first = "0:@" + missing + "|";
    EXPECT_EQ(run.result, stop ? first + "1:|0:next|4:|" : first + "0:next|4:|4:|") << stop;
    EXPECT_NE(run.output.find("Error opening " + missing + ", file not found\n"), std::string::npos)
        << run.output;
  }
}

TEST(CommandFiles, OpenErrorTexts) {
  const std::string name = "cmd.sql";
  const struct {
    std::int32_t code;
    const char* reason;
  } cases[] = {
      {-1, ", filename syntax error"},
      {-2, ", file not found"},
      {-3, ", file protection violation"},
      {-4, ", file locked"},
      {-5, ", maximum number of opened files exceeded"},
      {-6, ", file create error, disk space exhausted"},
      {-7, ", MDRSAN error -7"},
      {-8, ", MDRSAN error -8"},
      {-9, ", MDRSAN, 'other error'"},
      {-10, ", MDRSAN, illegal access option"},
      {-11, ", unexpected error code from MDRSAN        -11"},
      {7, ", unexpected error code from MDRSAN          7"},
  };
  std::array<char, 160> out;
  for (const auto& c : cases) {
    EXPECT_EQ(tavik::lineio::open_error_text(c.code, name_field(name).data(), out),
              "Error opening " + name + c.reason);
  }
  // The name ends at its first blank and shows at most 63 characters.
  EXPECT_EQ(tavik::lineio::open_error_text(-2, std::string(64, 'n').data(), out),
            "Error opening " + std::string(63, 'n') + ", file not found");
  EXPECT_EQ(tavik::lineio::open_error_text(-2, "a b", out), "Error opening a, file not found");
}

}  // namespace
