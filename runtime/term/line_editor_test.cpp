// The line editor driven through a pseudo-terminal: editing keys and repeat counts, the
// kill buffer, history with search (TAVIK_HISTLINES), the scrolling display (COLUMNS),
// silent input, key bindings and the terminal settings around a read.
#include "runtime/term/line_editor.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/term/key_recogniser.h"
#include "runtime/term/term_test_support.h"

namespace {

using namespace tavik::testing;

// Runs the editor on a pseudo-terminal through run_on_pty, plays scripted keys to it and checks
// the returned lines, the raw terminal output or both. Most tests go through edit, which starts
// the editor, performs one read per scripted entry and joins the results into one string. Tests
// that need other prompts, settings or signals pass their own function to run_on_pty. These
// variables are cleared before the editor starts, so that the caller's environment cannot change a
// result.
const char* const editor_vars[] = {"TAVIK_HISTLINES", "COLUMNS", "TAVIK_TM_MODE", "TAVIK_NOEDIT"};

// Starts the editor and reads one line per entry of `lines` with the prompt "> "; each
// result is reported as "<length>:<text>|".
ChildRun edit(const std::vector<std::string>& lines,
              std::vector<std::pair<const char*, const char*>> env = {}, PtySetup setup = {},
              std::int32_t mode = 1) {
  std::vector<Exchange> script;
  // The prompt is paired with the keys that answer it, one exchange for each mdeer0 call below.
  for (const std::string& keys : lines) script.push_back({"> ", keys});
  std::size_t reads = lines.size();
  return run_on_pty(
      [&, reads] {
        // Clearing has to come before set_env, or it would remove the values the test asked for.
        // Both have to precede mdeeb0, which reads COLUMNS and TAVIK_HISTLINES on its first call.
        for (const char* name : editor_vars) unsetenv(name);
        set_env(env);
        if (mdeeb0() != 0) return std::string("no editor");
        std::string result;
        for (std::size_t i = 0; i < reads; ++i) {
          std::array<char, 80> line{};
          std::int32_t n = mdeer0("> ", 2, line.data(), 80, mode);
          // A negative status stands with empty text: end of file on an empty line gives "-2:|".
          // The length must be raised to 0 here, as -2 converted to size_t would be huge.
          result += std::to_string(n) + ":" +
                    std::string(line.data(), static_cast<std::size_t>(std::max(n, 0))) + "|";
        }
        mdeee0();
        return result;
      },
      script, setup);
}

std::string line_of(const std::string& keys) {
  ChildRun run = edit({keys});
  // A timeout is recorded as a failure, but the result is still returned for the caller's own
  // comparison.
  EXPECT_FALSE(run.timed_out);
  return run.result;
}

TEST(LineEditor, EditingKeys) {
  const std::string esc = "\x1b";
  // The cases are key bytes and the line they must produce. In "abc\x02\x02X" the cursor goes from
  // 3 back to 1, so X lands behind the a and the line is "aXbc". Some literals are split, as in
  // "\x15" "12x", because a hex escape takes in the hex digits that follow it.
  const struct {
    const char* what;
    // This is a std::string because some cases contain a zero byte, which sets the mark. It is
    // added as std::string(1, '\0'), since a plain literal would be cut off there.
    std::string keys;
    std::string result;
  } cases[] = {
      {"plain line", "abc\r", "3:abc|"},
      {"line feed accepts", "abc\n", "3:abc|"},
      {"cursor left and insert", "abc\x02\x02X\r", "4:aXbc|"},
      {"cursor keys", "ac" + esc + "[Db" + esc + "OC!\r", "4:abc!|"},
      {"Ctrl-U 1 2 x inserts twelve",
       "\x15"
       "12x\r",
       "12:xxxxxxxxxxxx|"},
      {"Ctrl-U without digits counts 0", "a\x15x\r", "1:a|"},
      {"ESC 3 Ctrl-B moves three left", "abcdef" + esc + "3\x02X\r", "7:abcXdef|"},
      {"Ctrl-D deletes under the cursor", "abc\x01\x04\r", "2:bc|"},
      {"Ctrl-D on an empty line ends the file", "\x04", "-2:|"},
      {"erase character", "abc\x7f\r", "2:ab|"},
      {"Ctrl-H", "abc\x08\x08\r", "1:a|"},
      {"transpose", "ab\x14\r", "2:ba|"},
      {"transpose needs two characters", "a\x14\r", "1:a|"},
      {"start, end",
       "bc\x01"
       "a\x05"
       "d\r",
       "4:abcd|"},
      {"kill to end and yank twice", "abc def\x01\x0b\x19\x19\r", "14:abc defabc def|"},
      {"kill region and yank", "abcdef\x01\x06\x06" + std::string(1, '\0') + "\x05\x17\x19\x19\r",
       "10:abcdefcdef|"},
      {"exchange cursor and mark", "abc\x01" + std::string(1, '\0') + "\x05\x18\x18X\r", "4:Xabc|"},
      {"copy region keeps the text", "abc\x01" + esc + " \x05" + esc + "p\x19\r", "6:abcabc|"},
      {"copy region with the mark behind", "abc" + std::string(1, '\0') + "\x01" + esc + "pX\r", "4:Xabc|"},
      {"upper-case a character", "abc\x01\x03\r", "3:Abc|"},
      {"upper-case a word", "hello world\x01" + esc + "u\r", "11:HELLO world|"},
      {"lower-case a word", "ABC DEF\x01" + esc + "l\r", "7:abc DEF|"},
      {"capitalise two words", "hELLO wORLD\x01" + esc + "2" + esc + "c\r", "11:Hello World|"},
      {"word forward", "abc def\x01" + esc + "fX\r", "8:abcX def|"},
      {"word backward", "abc def" + esc + "bX\r", "8:abc Xdef|"},
      {"delete word forward", "abc def\x01" + esc + "d\r", "4: def|"},
      {"delete word backward", "abc def" + esc + "\x7f\r", "4:abc |"},
      {"delete word backward with h", "abc def" + esc + "h\x19\r", "7:abc def|"},
      {"find a character",
       "abcabc\x01\x1d"
       "cX\r",
       "7:abXcabc|"},
      {"find the second",
       "abcabc\x01\x15"
       "2\x1d"
       "cX\r",
       "7:abcabXc|"},
      {"find wraps round",
       "abcabc\x1d"
       "aX\r",
       "7:Xabcabc|"},
      {"literal control key", "\x11\x01\r", "1:\x01|"},
      {"backslash typed twice", "a\\\\b\r", "3:a\\b|"},
      {"unbound ESC sequence rings and drops", "ab" + esc + "zc\r", "3:abc|"},
      {"ESC [ with an unknown end", "ab" + esc + "[Z\r", "3:abZ|"},
      {"a tab is one character", "a\tb\r", "3:a\tb|"},
  };
  // EXPECT_EQ lets the remaining cases run after a failure, and the label tells which one failed.
  for (const auto& c : cases) EXPECT_EQ(line_of(c.keys), c.result) << c.what;
}

TEST(LineEditor, FullLineRingsTheBell) {
  // 80 of the 81 characters fit. After Ctrl-A moves to the start, y must be refused as well, so a
  // full line takes no insertion in the middle.
  ChildRun run = edit({std::string(81, 'x') + "\x01y\r"});
  EXPECT_EQ(run.result, "80:" + std::string(80, 'x') + "|");
  EXPECT_NE(run.output.find('\a'), std::string::npos);
}

TEST(LineEditor, TerminalKillCharacterKillsTheLine) {
  // With kill_char set, byte 0x15 discards "abc" and leaves "d", whereas in the EditingKeys cases
  // the same byte starts a repeat count. mdeeb0 takes the kill character from the terminal
  // settings, so the setup must be in place before it runs.
  ChildRun run = edit({"abc\x15"
                       "d\r"},
                      {}, PtySetup{.kill_char = true});
  EXPECT_EQ(run.result, "1:d|");
}

TEST(LineEditor, HistoryMovesAndBounds) {
  const std::string esc = "\x1b";
  // The lines of a case are read in order within one run, and the last one is compared. In a
  // search the first return ends the search text and the second accepts the line found. For
  // "search forward with count 0", three Ctrl-P go back to "ab 1", Ctrl-U without digits makes the
  // count 0, and the search then runs forward to "ab 2".
  const struct {
    const char* what;
    std::vector<std::string> lines;
    const char* histlines;
    std::string last;
  } cases[] = {
      {"previous twice", {"one\r", "two\r", "three\r", "\x10\x10\r"}, nullptr, "3:two|"},
      {"previous with a count", {"one\r", "two\r", "three\r", esc + "3\x10\r"}, nullptr, "3:one|"},
      {"up-arrow and down-arrow",
       {"one\r", "two\r", esc + "[A" + esc + "[A" + esc + "[B\r"},
       nullptr,
       "3:two|"},
      {"next beyond the new line rings",
       {"one\r",
        "\x0e"
        "x\r"},
       nullptr,
       "1:x|"},
      {"oldest and newest", {"one\r", "two\r", "three\r", esc + "<" + esc + ">\r"}, nullptr, "5:three|"},
      {"no history", {"one\r", "x\x10\r"}, "0", "1:x|"},
      {"search backward", {"select 1\r", "insert 2\r", "select 3\r", "\x12ins\r\r"}, nullptr, "8:insert 2|"},
      {"search again in the same direction",
       {"select 1\r", "select 2\r", "x\r", "\x12sel\r\x12\r\r"},
       nullptr,
       "8:select 1|"},
      {"search forward with count 0",
       {"ab 1\r", "ab 2\r", "ab 3\r",
        "\x10\x10\x10\x15\x12"
        "ab\r\r"},
       nullptr,
       "4:ab 2|"},
      {"fetch by number",
       {"one\r", "two\r", "three\r",
        "\x18\x12"
        "2\r\r"},
       nullptr,
       "3:two|"},
      {"fetch a number not kept",
       {"one\r",
        "\x18\x12"
        "7\rx\r"},
       nullptr,
       "1:x|"},
  };
  for (const auto& c : cases) {
    ChildRun run = edit(c.lines, {{"TAVIK_HISTLINES", c.histlines}});
    // An assertion is used because the result of a run that timed out may lack the separators
    // needed below.
    ASSERT_FALSE(run.timed_out) << c.what;
    // Starting at size - 2 skips the closing bar, so the bar before the last entry is found: in
    // "3:one|3:two|" the search starts at 10, finds 5, and the text from 6 is "3:two|".
    std::size_t last = run.result.rfind('|', run.result.size() - 2);
    EXPECT_EQ(run.result.substr(last + 1), c.last) << c.what << ": " << run.result;
  }
}

TEST(LineEditor, HistoryKeepsTheLastLines) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 30; ++i) lines.push_back("l" + std::to_string(i) + "\r");
  // With the default of 23 lines, 30 entries leave 30 - 23 + 1 = 8 as the oldest number.
  lines.push_back("\x1b<\x10\r");  // line 8 is the oldest kept; one more back rings
  ChildRun run = edit(lines);
  EXPECT_TRUE(run.result.ends_with("|2:l8|")) << run.result;
  EXPECT_NE(run.output.find('\a'), std::string::npos);

  lines.back() = "\x1b<\r";
  run = edit(lines, {{"TAVIK_HISTLINES", "5"}});
  EXPECT_TRUE(run.result.ends_with("|3:l26|")) << run.result;
}

TEST(LineEditor, AcceptAndNextStartsWithTheFollowingLine) {
  // Three Ctrl-P reach "a". Ctrl-O accepts it and makes the next read start with "b", which a bare
  // return accepts. That return is a plain one, so the last read starts empty and gives "0:".
  ChildRun run = edit({"a\r", "b\r", "c\r", "\x10\x10\x10\x0f", "\r", "\r"});
  EXPECT_TRUE(run.result.ends_with("|1:a|1:b|0:|")) << run.result;
}

TEST(LineEditor, ListsTheHistory) {
  // Ctrl-X Ctrl-H prints the numbered lines, and the return then ends the read with an empty line.
  ChildRun run = edit({"one\r", "two\r", "\x18\x08\r"});
  // The terminal turns each line feed into carriage return and line feed.
  EXPECT_NE(run.output.find("\r\n\r1: one\r\n\r2: two"), std::string::npos) << run.output;
}

TEST(LineEditor, SilentInputIsNotShownAndHasNoHistory) {
  // Mode 2 reads twice. Ctrl-P in the second read must ring instead of fetching "secret", and x is
  // still accepted after it.
  ChildRun run = edit({"secret\r", "\x10x\r"}, {}, {}, 2);
  EXPECT_EQ(run.result, "6:secret|1:x|");
  // This covers both the editor's display and the terminal's own echo, since the whole output is
  // searched.
  EXPECT_EQ(run.output.find("secret"), std::string::npos);
  EXPECT_NE(run.output.find('\a'), std::string::npos);
}

TEST(LineEditor, WindowScrollsWithMarkers) {
  std::string text;
  // The letters repeat after 26, so a window that is off by one column does not match the expected
  // text.
  for (int i = 0; i < 80; ++i) text += static_cast<char>('a' + i % 26);
  // COLUMNS 40 and the prompt "> ": a window of 37 columns, 36 of them for text.
  const struct {
    const char* what;
    std::string keys;
    // For 50 characters the offset is 50 - 18 - 1 = 31, which leaves 19 characters, 17 blanks and
    // "<". With the cursor at 40 of 80 it is 40 - 18 - 1 = 21, and text hidden on both sides gives
    // "*".
    std::string shown;
  } cases[] = {
      {"cursor at the end of 50", text.substr(0, 50) + "\r",
       text.substr(31, 19) + std::string(17, ' ') + "<"},
      {"cursor at the start of 50", text.substr(0, 50) + "\x01\r", text.substr(0, 36) + ">"},
      {"cursor in the middle of 80",
       text + "\x01\x1b"
              "40\x06\r",
       text.substr(21, 36) + "*"},
      {"short line", "abc\r", "abc"},
  };
  for (const auto& c : cases) {
    ChildRun run = edit({c.keys}, {{"COLUMNS", "40"}});
    EXPECT_NE(run.output.find(c.shown), std::string::npos) << c.what << ": " << run.output;
  }
  // A tab takes the columns up to the next multiple of 8; control characters show as ^X.
  ChildRun run = edit({"a\tb\x01\r"});
  // The tab stop counts from the start of the line, not of the screen: a is followed by seven
  // blanks although the prompt already takes two columns.
  EXPECT_NE(run.output.find("a       b"), std::string::npos) << run.output;
  run = edit({"a\x11\x01\r"});  // Ctrl-Q shows a backslash until the next key comes
  // One backspace returns to the backslash, and the caret form of byte 1 overwrites it.
  EXPECT_NE(run.output.find("a\\\b^A"), std::string::npos) << run.output;
}

TEST(LineEditor, NarrowPromptRoomStartsANewLine) {
  ChildRun run = run_on_pty(
      [] {
        for (const char* name : editor_vars) unsetenv(name);
        // 20 columns less 14 for the prompt leave 6, so the window moves to a line of its own.
        setenv("COLUMNS", "20", 1);
        if (mdeeb0() != 0) return std::string("no editor");
        std::array<char, 80> line{};
        std::string prompt = "a long prompt:";  // 14 columns: fewer than 15 remain
        std::int32_t n = mdeer0(prompt.data(), static_cast<std::int32_t>(prompt.size()), line.data(), 80, 1);
        return std::string(line.data(), static_cast<std::size_t>(std::max(n, 0)));
      },
      {{"prompt:", "0123456789abcdefghij\r"}});
  EXPECT_EQ(run.result, "0123456789abcdefghij");
  // The window of 18 columns has 17 for text; the cursor at 20 puts the window at 10.
  EXPECT_NE(run.output.find("abcdefghij       <"), std::string::npos) << run.output;
}

TEST(LineEditor, RejectedRequestsAndTerminalSettings) {
  ChildRun run = run_on_pty(
      [] {
        for (const char* name : editor_vars) unsetenv(name);
        // Both arrays are larger than the sizes passed below, 256 and 81, so a request accepted by
        // mistake would still stay inside them.
        std::array<char, 300> prompt{};
        std::array<char, 100> line{};
        std::string result = std::to_string(mdeer0("", 0, line.data(), 80, 1));  // not started
        // From here on the editor is started, so each further -1 has its own cause: capacity 81,
        // prompt length 256, mode 3, echo off.
        mdeeb0();
        result += " " + std::to_string(mdeer0("", 0, line.data(), 81, 1));
        result += " " + std::to_string(mdeer0(prompt.data(), 256, line.data(), 80, 1));
        result += " " + std::to_string(mdeer0("", 0, line.data(), 80, 3));
        termios t{};
        tcgetattr(1, &t);
        termios quiet = t;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(1, TCSANOW, &quiet);
        result += " " + std::to_string(mdeer0("", 0, line.data(), 80, 1));  // echo off: no editing
        // Echo must be back on, or the last read would be refused as well.
        tcsetattr(1, TCSANOW, &t);
        std::int32_t n = mdeer0("> ", 2, line.data(), 80, 1);
        // The settings are read again after the successful read, which has to leave both ICANON
        // and ECHO set.
        tcgetattr(1, &t);
        result += " " + std::to_string(n) +
                  ((t.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO) ? " restored" : " raw");
        mdeee0();
        return result;
      },
      {{"> ", "ok\r"}});
  EXPECT_EQ(run.result, "-1 -1 -1 -1 -1 2 restored");
}

TEST(LineEditor, InputEndingGivesMinusOne) {
  // Keys without Enter, then the terminal goes away.
  std::vector<Exchange> script = {{"> ", "abc", true}};
  ChildRun run = run_on_pty(
      [] {
        for (const char* name : editor_vars) unsetenv(name);
        // By default SIGHUP would end the process when the terminal goes away, before it could
        // report the status.
        signal(SIGHUP, SIG_IGN);
        mdeeb0();
        std::array<char, 80> line{};
        std::int32_t n = mdeer0("> ", 2, line.data(), 80, 1);
        return std::to_string(n);
      },
      script);
  EXPECT_FALSE(run.timed_out);
  // The three characters typed before the end are not returned as a line.
  EXPECT_EQ(run.result, "-1");
}

}  // namespace
