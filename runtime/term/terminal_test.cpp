// The terminal routines on pipes and on a pseudo-terminal: prompts, line reads with cut
// lines and end of input, silent input, the editor and TAVIK_NOEDIT, the interactive
// test, the window size and lines of 32-bit characters, also written by two threads at once.
#include "runtime/term/terminal.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <latch>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/text/utf8.h"

#include "runtime/term/editor_keys.h"
#include "runtime/term/term_test_support.h"
#include "runtime/term/terminal_api.h"

namespace {

using namespace tavik::testing;

const char* const terminal_vars[] = {"TAVIK_TM_MODE", "TAVIK_NOEDIT", "TAVIK_HISTLINES", "COLUMNS", "LC_ALL",
                                     "LC_CTYPE",      "LANG"};

void clean_env() {
  for (const char* name : terminal_vars) unsetenv(name);
}

// Reads lines until a status other than 0 and -1 (or `most` lines), each reported as
// "<status>:<line>|" with trailing blanks removed; `prompts` are written (mode 1) before
// the reads.
std::string read_lines(const std::vector<std::string>& prompts, bool silent = false, std::size_t most = 100) {
  std::string r;
  for (std::size_t i = 0; i < most; ++i) {
    if (i < prompts.size()) mdrwtt_c(1, prompts[i].data(), static_cast<std::int32_t>(prompts[i].size()));
    std::array<char, 81> line;
    line.fill('#');
    std::int32_t status = silent ? tavik::term::silent_request : 0;
    mdrrft(line.data(), &status);
    if (line[80] != '#') return "wrote past the buffer";
    std::string text(line.data(), 80);
    text.erase(text.find_last_not_of(' ') + 1);
    r += std::to_string(status) + ":" + text + "|";
    if (status != 0 && status != -1) return r;
  }
  return r;
}

TEST(Terminal, LinesFromAPipe) {
  ChildRun run = run_on_pipes(
      [] {
        clean_env();
        std::int32_t status = -9;
        mdrotf(&status);
        std::string r = std::to_string(status) + " ";
        r += read_lines({"Name: ", "Long: "});
        mdrwtt_c(0, "Bye", 3);
        mdrlft_c(2);
        mdrlft_c(0);
        mdrctf();
        return r;
      },
      "hello  \n" + std::string(100, 'x') + "\nlast");
  EXPECT_EQ(run.result, "0 0:hello|-1:" + std::string(80, 'x') + "|0:last|4:|");
  // Lines read from a pipe are written back after their prompt.
  EXPECT_EQ(run.output, "Name: hello  \nLong: " + std::string(80, 'x') + "\nlast\nBye\n\r\n\n");
}

TEST(Terminal, SilentInputFromAPipeIsNotWrittenBack) {
  ChildRun run = run_on_pipes(
      [] {
        clean_env();
        std::int32_t status;
        mdrotf(&status);
        return read_lines({"Password: "}, true);
      },
      "secret\n");
  EXPECT_EQ(run.result, "0:secret|4:|");
  EXPECT_EQ(run.output, "Password: \n");
}

TEST(Terminal, PromptIsCutAt255AndWrittenOnce) {
  ChildRun run = run_on_pipes(
      [] {
        clean_env();
        std::string part(200, 'p');
        mdrwtt_c(1, part.data(), 200);
        mdrwtt_c(1, part.data(), 200);
        mdrwtt_c(2, "!", 1);
        mdrwtt_c(0, "again", 5);
        return std::string();
      },
      "");
  EXPECT_EQ(run.output, std::string(255, 'p') + "!\nagain\n");
}

TEST(Terminal, NoStandardInput) {
  ChildRun run = run_on_pipes(
      [] {
        clean_env();
        ::close(0);
        std::int32_t status = 0;
        mdrotf(&status);
        return std::to_string(status);
      },
      "");
  EXPECT_EQ(run.result, "-1");
}

TEST(Terminal, EditorOnATerminal) {
  ChildRun run = run_on_pty(
      [] {
        clean_env();
        std::int32_t status;
        mdrotf(&status);
        std::string r = read_lines({"Name: ", "Password: ", "More: "});
        mdrwtt_c(0, "done", 4);
        mdrctf();
        return r;
      },
      {{"Name: ", "bob\r"}, {"Password: ", "\x10\r"}, {"More: ", "\x04"}});
  // The second line is fetched from the history; Ctrl-D on an empty line ends the input.
  EXPECT_EQ(run.result, "0:bob|0:bob|4:|");
  EXPECT_NE(run.output.find("done\r\n\r"), std::string::npos) << run.output;
}

TEST(Terminal, NoEditWithEchoAndSilentInput) {
  ChildRun run = run_on_pty(
      [] {
        clean_env();
        setenv("TAVIK_NOEDIT", "1", 1);
        std::int32_t status;
        mdrotf(&status);
        std::string r = read_lines({"Name: "}, false, 1);
        r += read_lines({"Password: "}, true, 1);
        termios t{};
        tcgetattr(0, &t);
        r += (t.c_lflag & ECHO) != 0 ? "echo" : "no echo";
        return r;
      },
      {{"Name: ", "bob\n"}, {"Password: ", "secret\n"}});
  EXPECT_EQ(run.result, "0:bob|0:secret|echo");
  EXPECT_NE(run.output.find("bob"), std::string::npos);
  EXPECT_EQ(run.output.find("secret"), std::string::npos) << run.output;
}

TEST(Terminal, InteractiveTestAndWindowSize) {
  auto probe = [] {
    std::int32_t rows = 0, columns = 0;
    gshmd0(&rows, &columns);
    return std::to_string(xtilr0_c()) + std::to_string(xtilr0()) + " " + std::to_string(rows) + "x" +
           std::to_string(columns);
  };
  auto with_mode = [&](const char* mode) {
    return [=] {
      clean_env();
      if (mode != nullptr) setenv("TAVIK_TM_MODE", mode, 1);
      return probe();
    };
  };
  EXPECT_EQ(run_on_pipes(with_mode(nullptr), "").result, "11 24x80");
  EXPECT_EQ(run_on_pipes(with_mode("TimMod"), "").result, "00 24x80");
  EXPECT_EQ(run_on_pty(with_mode(nullptr), {}, PtySetup{.rows = 5, .columns = 10}).result, "00 10x20");
  EXPECT_EQ(run_on_pty(with_mode(nullptr), {}, PtySetup{.rows = 30, .columns = 100}).result, "00 30x100");
}

// Wide reads through pipes with the locale of `lc_all`: "<status>:<code points>|" each.
ChildRun wide_reads(const char* lc_all, std::int32_t capacity, const std::string& input) {
  return run_on_pipes(
      [=] {
        clean_env();
        setenv("LC_ALL", lc_all, 1);
        std::string r;
        for (;;) {
          std::array<std::uint32_t, 100> chars{};
          std::int32_t status = 0;
          mdrrftu_c(&status, chars.data(), capacity);
          r += std::to_string(status) + ":";
          for (std::int32_t i = 0; i < std::min(status, capacity); ++i) r += std::to_string(chars[i]) + ",";
          r += "|";
          if (status == -2) return r;
        }
      },
      input);
}

TEST(Terminal, WideLines) {
  const struct {
    const char* locale;
    std::int32_t capacity;
    std::string input, result;
  } cases[] = {
      {"C", 10, "h\xe9llo   \n", "5:104,233,108,108,111,|-2:|"},
      {"C", 3, "h\xe9llo\nab\n", "-1:|2:97,98,|-2:|"},
      {"C", 10, std::string(100, 'x') + "\n", "-1:|-2:|"},
      {"en_US.UTF-8", 10, "h\xc3\xa9llo\n\n", "5:104,233,108,108,111,|0:|-2:|"},
      {"en_US.UTF-8", 3, "abcd\nxyz\n", "-1:|3:120,121,122,|-2:|"},
      // More than four bytes a character: the rest of the line is dropped, not read again.
      {"en_US.UTF-8", 2, std::string(30, 'x') + "\nok\n", "-1:|2:111,107,|-2:|"},
      {"en_US.UTF-8", 5, "\xe2\x82\xac!", "2:8364,33,|-2:|"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wide_reads(c.locale, c.capacity, c.input).result, c.result) << c.locale << " " << c.input;
  }
}

// Wide reads on a terminal go through the line editor: one read per exchange, with the
// prompt "P<n>>" for the n-th (the exchange waits for it, so that keys are never typed
// before the read), each reported as "<status>:<text as UTF-8>|"; a read of the silent
// entries is silent.
ChildRun edited_reads(const std::vector<Exchange>& script, std::vector<std::pair<const char*, const char*>> env,
                      std::vector<bool> silent = {}) {
  const std::size_t reads = script.size();
  return run_on_pty(
      [=] {
        clean_env();
        setenv("LC_ALL", "en_US.UTF-8", 1);
        set_env(env);
        std::string r;
        for (std::size_t i = 0; i < reads; ++i) {
          const std::uint32_t prompt[] = {'P', static_cast<std::uint32_t>('1' + i), '>'};
          mdrwttu_c(1, prompt, 3);
          std::vector<std::uint32_t> chars(16000);
          std::int32_t status = i < silent.size() && silent[i] ? tavik::term::silent_request : 0;
          mdrrftu_c(&status, chars.data(), 16000);
          r += std::to_string(status) + ":";
          for (std::int32_t k = 0; k < status; ++k) {
            std::array<std::uint8_t, 4> bytes{};
            r.append(reinterpret_cast<const char*>(bytes.data()), tavik::utf8::encode(chars[static_cast<std::size_t>(k)], bytes));
          }
          r += "|";
        }
        return r;
      },
      script);
}

TEST(Terminal, WideLinesAreEdited) {
  const std::string up = "\x1b[A";
  const std::string long_line = std::string(150, 'a') + "\xc3\xa9" + std::string(149, 'b');
  ChildRun run = edited_reads({{"P1>", long_line + "\r"},
                               {"P2>", "select 1\r"},
                               {"P3>", up + "\x01" "x" "\x05" "y\r"},
                               {"P4>", "secret\r"},
                               {"P5>", up + "\r"}},
                              {}, {false, false, false, true, false});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.result, "300:" + long_line + "|8:select 1|10:xselect 1y|6:secret|10:xselect 1y|");
  EXPECT_EQ(run.output.find("secret"), std::string::npos) << run.output;
}

TEST(Terminal, WideEditHistoryLengthAndNoEdit) {
  const std::string up = "\x1b[A";
  ChildRun kept = edited_reads({{"P1>", "one\r"}, {"P2>", "two\r"}, {"P3>", up + up + "\r"}},
                               {{"TAVIK_HISTLINES", "1"}});
  EXPECT_EQ(kept.result, "3:one|3:two|3:two|");
  // Without the editor the keys arrive as typed.
  ChildRun plain = edited_reads({{"P1>", up + "x\n"}}, {{"TAVIK_NOEDIT", "1"}});
  EXPECT_EQ(plain.result, "4:\x1b[Ax|");
}

TEST(Terminal, WideSilentReadOnATerminal) {
  ChildRun run = run_on_pty(
      [] {
        clean_env();
        setenv("LC_ALL", "de_DE.utf8", 1);
        const std::uint32_t prompt[] = {'P', 0xE4, 's', 's', ':', ' '};
        mdrwttu_c(1, prompt, 6);
        std::array<std::uint32_t, 20> chars{};
        std::int32_t status = tavik::term::silent_request;
        mdrrftu_c(&status, chars.data(), 20);
        termios t{};
        tcgetattr(0, &t);
        return std::to_string(status) + " " + std::to_string(chars[1]) + ((t.c_lflag & ECHO) != 0 ? " echo" : "");
      },
      {{"P\xc3\xa4ss: ", "p\xc3\xa4sswort\n"}});
  EXPECT_EQ(run.result, "8 228 echo");
  EXPECT_EQ(run.output.find("sswort"), std::string::npos) << run.output;
}

TEST(Terminal, WideWrites) {
  auto write = [](const char* locale) {
    return run_on_pipes(
        [=] {
          clean_env();
          setenv("LC_ALL", locale, 1);
          const std::uint32_t text[] = {'H', 0xE9, 0x20AC, 0x1F600, 0xD800};
          mdrwttu_c(1, text, 2);
          mdrwttu_c(0, text, 5);
          return std::string();
        },
        "");
  };
  EXPECT_EQ(write("en_US.UTF-8").output, "H\xc3\xa9H\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xef\xbf\xbd\n");
  EXPECT_EQ(write("C").output, "H\xe9H\xe9\xbf\xbf\xbf\n");
}

// Lines longer than the writer's buffer, among them one whose characters fill it to the last
// byte before the line feed, come out whole and in order.
TEST(Terminal, WideWritesLongerThanTheBuffer) {
  const auto run = run_on_pipes(
      [] {
        clean_env();
        setenv("LC_ALL", "en_US.UTF-8", 1);
        const std::vector<std::uint32_t> faces(256, 0x1F600);
        mdrwttu_c(0, faces.data(), static_cast<std::int32_t>(faces.size()));
        std::vector<std::uint32_t> mixed;
        for (int i = 0; i < 700; ++i) mixed.push_back(i % 3 == 0 ? 0x20AC : 'a' + i % 26);
        mdrwttu_c(0, mixed.data(), static_cast<std::int32_t>(mixed.size()));
        std::vector<std::uint32_t> plain;
        for (int i = 0; i < 2000; ++i) plain.push_back(i == 1999 ? 0xE9 : 'a' + i % 26);
        mdrwttu_c(0, plain.data(), static_cast<std::int32_t>(plain.size()));
        return std::string();
      },
      "");
  std::string expected;
  for (int i = 0; i < 256; ++i) expected += "\xf0\x9f\x98\x80";
  expected += '\n';
  for (int i = 0; i < 700; ++i)
    expected += i % 3 == 0 ? std::string("\xe2\x82\xac") : std::string(1, static_cast<char>('a' + i % 26));
  expected += '\n';
  // Whole batches of ASCII, then one that ends in a character of two bytes.
  for (int i = 0; i < 1999; ++i) expected += static_cast<char>('a' + i % 26);
  expected += "\xc3\xa9\n";
  EXPECT_EQ(run.output, expected);
}

// The test word answers as a plain range test does for every 32-bit value, also those whose
// differences wrap (below 32, above 126, from 2^31 on); alone and amid printable characters.
TEST(Terminal, PrintableAsciiTestMatchesTheRangeForEveryKindOfValue) {
  for (const std::uint32_t c :
       {0x0u, 0x1Fu, 0x20u, 0x41u, 0x7Eu, 0x7Fu, 0x9Fu, 0xFFu, 0x20ACu, 0x10FFFFu, 0x7FFFFFFFu, 0x80000000u,
        0x8000001Fu, 0x80000020u, 0x8000007Eu, 0x8000007Fu, 0x8000009Eu, 0xFFFFFFDFu, 0xFFFFFFFFu}) {
    const bool expected = c >= 0x20 && c <= 0x7E;
    const std::array<std::uint32_t, 5> line{'a', ' ', c, '~', 'z'};
    EXPECT_EQ(tavik::term::printable_ascii_passed(tavik::term::printable_ascii_test(c)), expected) << c;
    EXPECT_EQ(tavik::term::printable_ascii(line), expected) << c;
  }
  EXPECT_TRUE(tavik::term::printable_ascii({}));
}

// The narrowing answers as the test words do for a line of any length with one character of
// every kind at any place in it (among the groups of sixteen, of four, the last few), including
// the characters whose low bits are printable and those the packing to bytes saturates; the
// bytes of a printable line are its characters.
TEST(Terminal, NarrowingAnswersAsTheTestWordsWhereverTheCharacterStands) {
  for (const std::uint32_t c :
       {0x0u,     0x1Fu,     0x20u,       0x41u,       0x7Eu,       0x7Fu,       0x80u,      0x9Fu,
        0xA0u,    0xFFu,     0x100u,      0x141u,      0x20ACu,     0x7FFFu,     0x8000u,    0xFFFFu,
        0x10041u, 0x10FFFFu, 0x7FFFFFFFu, 0x80000000u, 0x80000041u, 0xFFFFFF41u, 0xFFFFFFFFu}) {
    for (std::size_t length = 1; length <= 40; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        std::vector<std::uint32_t> line(length);
        for (std::size_t i = 0; i < length; ++i) line[i] = ' ' + static_cast<std::uint32_t>(i % 95);
        line[at] = c;
        std::vector<std::uint8_t> bytes(length);
        const bool printable = tavik::term::narrow_printable_ascii(line, bytes.data());
        ASSERT_EQ(printable, tavik::term::printable_ascii(line)) << c << " at " << at << " of " << length;
        if (printable) {
          EXPECT_TRUE(std::equal(line.begin(), line.end(), bytes.begin())) << c << " of " << length;
        }
      }
    }
  }
  std::uint8_t unused = 0;
  EXPECT_TRUE(tavik::term::narrow_printable_ascii({}, &unused));
}

// A printable ASCII line comes out as mode 0 writes it, after the pending prompt, in either kind
// of locale; a line with anything else (a control character, DEL, a character above ASCII) is
// not written at all and is left to the caller.
TEST(Terminal, PrintableLinesAreWrittenAsModeZeroWritesThem) {
  auto write = [](const char* locale) {
    return run_on_pipes(
        [=] {
          clean_env();
          setenv("LC_ALL", locale, 1);
          const std::uint32_t prompt[] = {'>', ' '};
          mdrwttu_c(1, prompt, 2);
          std::string answers;
          const std::vector<std::vector<std::uint32_t>> lines = {
              {' ', 'a', '~', ' '}, {}, {'a', 0x09}, {'a', 0x7F}, {'a', 0xE9}, {0x20AC}, {'z'}};
          for (const auto& line : lines) answers += tavik::term::write_printable_line(line) ? '1' : '0';
          return answers;
        },
        "");
  };
  for (const char* locale : {"en_US.UTF-8", "C"}) {
    const auto run = write(locale);
    EXPECT_EQ(run.result, "1100001") << locale;
    EXPECT_EQ(run.output,
              "> "
              " a~ \n\nz\n")
        << locale;
  }
}

// A printable line comes out as mode 0 writes the same line, at every length up to the longest a
// tool lays out: whole in a UTF-8 locale, cut where the 8-bit terminal routines cut it in another.
TEST(Terminal, PrintableLinesOfAnyLengthAreWrittenAsModeZeroWritesThem) {
  const std::vector<std::size_t> lengths = {1, 254, 255, 256, 300, 4000, tavik::term::wide_line_capacity - 1};
  auto write = [&](const char* locale, bool printable_path) {
    return run_on_pipes(
        [=] {
          clean_env();
          setenv("LC_ALL", locale, 1);
          std::string answers;
          for (const std::size_t n : lengths) {
            std::vector<std::uint32_t> line(n);
            for (std::size_t i = 0; i < n; ++i) line[i] = 'a' + static_cast<std::uint32_t>(i % 26);
            if (printable_path) {
              answers += tavik::term::write_printable_line(line) ? '1' : '0';
            } else {
              mdrwttu_c(0, line.data(), static_cast<std::int32_t>(n));
            }
          }
          return answers;
        },
        "");
  };
  for (const char* locale : {"en_US.UTF-8", "C"}) {
    const auto printable = write(locale, true);
    const auto general = write(locale, false);
    EXPECT_EQ(printable.result, std::string(lengths.size(), '1')) << locale;
    EXPECT_FALSE(general.output.empty()) << locale;
    EXPECT_EQ(printable.output, general.output) << locale;
  }
}

// Two threads that write printable lines at once each write their own characters: every line
// comes out whole, of one thread's letter alone.
TEST(Terminal, TwoThreadsWritingPrintableLinesAtOnceWriteTheirOwnLines) {
  constexpr int lines = 200;
  constexpr std::size_t width = 3000;
  const auto run = run_on_pipes(
      [] {
        clean_env();
        setenv("LC_ALL", "en_US.UTF-8", 1);
        std::latch start(2);
        std::vector<std::thread> writers;
        for (const std::uint32_t letter : {'a', 'b'}) {
          writers.emplace_back([&start, letter] {
            const std::vector<std::uint32_t> line(width, letter);
            start.arrive_and_wait();
            for (int i = 0; i < lines; ++i) tavik::term::write_printable_line(line);
          });
        }
        for (std::thread& writer : writers) writer.join();
        std::fflush(stdout);
        return std::string();
      },
      "");
  int a_lines = 0;
  int b_lines = 0;
  std::size_t at = 0;
  while (at < run.output.size()) {
    const std::size_t end = run.output.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "a line cut off at " << at;
    const std::string_view line(run.output.data() + at, end - at);
    ASSERT_EQ(line.size(), width) << "line at " << at;
    const char letter = line.front();
    ASSERT_EQ(line.find_first_not_of(letter), std::string_view::npos) << "mixed line at " << at;
    ++(letter == 'a' ? a_lines : b_lines);
    at = end + 1;
  }
  EXPECT_EQ(a_lines, lines);
  EXPECT_EQ(b_lines, lines);
}

}  // namespace
