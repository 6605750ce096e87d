// Line I/O: what each log and the one-shot file receive (silent lines as a placeholder,
// nothing while logging is off), echo and terminal output, log write errors reported on
// the terminal, and lines assembled piece by piece.
#include "runtime/term/line_io.h"

#include <string>

#include <gtest/gtest.h>

#include "runtime/platform/test_support.h"
#include "runtime/term/line_io_test_support.h"

namespace {

using namespace tavik::testing;

void write(const std::string& text) { dgwtt1_c(text.data(), static_cast<std::int32_t>(text.size())); }

// The three command-file lines go through the cases in turn: a plain read, a silent read, and a
// read while logging is off. A fourth read then meets the end of input. Status -22 comes back as
// 0, which is the leading "0 " of the expected result.
TEST(LineIo, LogsAndTheOneShotFile) {
  TempDir dir;
  // The blanks after "select 1" are there to be dropped: the logs are expected to hold the line
  // without them.
  std::string commands = dir.write_file("commands", "select 1   \nsecret\nquiet\n");
  std::string one_shot = dir.write_file("one-shot", "old\n");
  ChildRun run = run_on_pipes(
      [&] {
        clean_line_io_env();
        std::int32_t status = -22;  // no terminal
        dgotf1(&status);
        std::string r = std::to_string(status) + " ";
        // These two logs are opened through the pointer form and the others through the `_c` form,
        // so that both entry points run.
        const std::int32_t input = 1, output = 2;
        dglog1(&input, name_field(dir / "in.log").data());
        dglog1(&output, name_field(dir / "out.log").data());
        dglog1_c(3, name_field(dir / "inout.log").data());
        dglog1_c(5, name_field(one_shot).data());
        dglog1_c(4, name_field(commands).data());
        r += read_one("SQL> ");
        write("1 row");
        // The caller still gets "secret", while the input log gets the placeholder and the in/out
        // log only the prompt.
        r += read_one("Password: ", true);
        // From here to operation 6, neither "hidden" nor the line "quiet" may show up in a log or
        // in the one-shot file.
        dglog1_c(-6, "");
        write("hidden");
        r += read_one("SQL> ");
        dglog1_c(6, "");
        write("back");
        dglog1_c(-5, "");
        write("no one-shot");
        // The in/out log stays open at the end of input: it records the bare prompt and later
        // "after".
        r += read_one("SQL> ");  // the end of input closes the input log
        write("after");
        dgctf1();
        return r;
      },
      "");
  EXPECT_EQ(run.result, "0 0:select 1|0:secret|0:quiet|4:|");
  EXPECT_EQ(file_contents(dir / "in.log"), "select 1\n********\n");
  EXPECT_EQ(file_contents(dir / "out.log"), "1 row\nback\nno one-shot\nafter\n");
  EXPECT_EQ(file_contents(dir / "inout.log"),
            "SQL> select 1\n1 row\nPassword: \nback\nno one-shot\nSQL> \nafter\n");
  // "old" was in the file beforehand, so this also checks that the one-shot file is appended to.
  EXPECT_EQ(file_contents(one_shot), "old\n1 row\nback\n");
}

TEST(LineIo, EchoAndTerminalOutput) {
  TempDir dir;
  std::string commands = dir.write_file("commands", "one\ntwo\nthree\n");
  ChildRun run = run_on_pipes(
      [&] {
        clean_line_io_env();
        std::int32_t status = 0;
        dgotf1(&status);
        dglog1_c(4, name_field(commands).data());
        std::string r = read_one("> ");
        r += read_one("Password: ", true);
        // With echo off the third line is still read, but neither it nor its prompt appears in the
        // output.
        const std::int32_t echo = 1, off = 0;
        dgopt1(&echo, &off);
        r += read_one("> ");
        write("shown");
        dgopt1_c(2, 0);
        write("not shown");
        dgctf1();
        return r;
      },
      "");
  EXPECT_EQ(run.result, "0:one|0:two|0:three|");
  // A silent line is echoed as its prompt alone.
  EXPECT_EQ(run.output, "> one\nPassword: \nshown\n");
}

TEST(LineIo, LogWriteErrorsAreReportedOnTheTerminal) {
  ChildRun run = run_on_pipes(
      [] {
        clean_line_io_env();
        std::int32_t status = 0;
        dgotf1(&status);
        // On Linux this device can be opened but fails each write with "no space left", so the
        // errors come from writing and not from opening.
        std::string full = name_field("/dev/full");
        for (std::int32_t log = 1; log <= 3; ++log) dglog1_c(log, full.data());
        std::string r = read_one("");
        write("x");
        dgctf1();
        return r;
      },
      "hello\n");
  EXPECT_EQ(run.result, "0:hello|");
  // The read fails on the input and in/out logs, the write on the output log. The in/out message
  // is expected once, although "x" is a line for that log too.
  EXPECT_EQ(run.output,
            "hello\nInput log file disk space exhausted\nInput, output log file disk space exhausted\n"
            "x\nOutput log file disk space exhausted\n");
}

TEST(LineIo, AssembledLines) {
  TempDir dir;
  ChildRun run = run_on_pipes(
      [&] {
        clean_line_io_env();
        std::int32_t status = -22;
        dgotf1(&status);
        dglog1_c(2, name_field(dir / "out.log").data());
        std::string a(10000, 'a'), b(7000, 'b'), c(20000, 'c');
        dgwtt2_c(1, a.data(), 0, 10000);
        // 10,000 + 7,000 is past 16,000, so the first piece goes out as a line of its own; more =
        // 0 then writes the second.
        dgwtt2_c(0, b.data(), 0, 7000);  // does not fit behind the first piece
        const std::int32_t more = 1, offset = 2, length = 3;
        // Offset 2 and length 3 pick "xyz" out of "--xyz"; the next piece makes it "xyz!".
        dgwtt2(&more, "--xyz", &offset, &length);
        dgwtt2_c(1, "!", 0, 1);
        dgwtt2_c(0, c.data(), 0, 20000);  // cut to a whole line of its own
        dgctf1();
        return std::string();
      },
      "");
  EXPECT_EQ(file_contents(dir / "out.log"), std::string(10000, 'a') + "\n" + std::string(7000, 'b') +
                                                "\nxyz!\n" + std::string(16000, 'c') + "\n");
}

}  // namespace
