// Event log: composition of events into lines, the sinks (also from many threads at
// once), and operator alerts (with a stand-in mail program placed first on PATH).
#include "runtime/text/event_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <barrier>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/platform/test_support.h"

namespace {

// These tests drive the event log through its C entry points and check what reaches a sink. Most
// run in log mode 3, where the fixture's routine copies each line into this vector; it has file
// scope because the registered routine is a plain function pointer with no room for a context
// argument. The memory buffer tests switch to mode 1 and point descriptor 1 at a temporary file.
// The alert tests add a script that stores its arguments and input in files, which are read back
// after the call.
std::vector<std::string> captured;

void capture_line(std::int32_t, const char* line, std::int32_t length) { captured.emplace_back(line, length); }

// Routes the log to the capture routine and turns alerts off for each test.
class EventLog : public ::testing::Test {
 protected:
  // The routine is registered before mode 3 is chosen, and TearDown leaves mode 3 before clearing
  // it, so mode 3 is not in force without a routine.
  void SetUp() override {
    captured.clear();
    mdrwolr(capture_line);
    mdrwol0(3, nullptr);
    mdropr0(0, nullptr, nullptr);
  }
  void TearDown() override {
    mdrwol0(0, nullptr);
    mdrwolr(nullptr);
    mdropr0(0, nullptr, nullptr);
  }

  // The message lines of one event (without the stamp line and the empty line after).
  static std::vector<std::string> message(std::int32_t severity, const std::string& text,
                                          std::vector<std::int32_t> integers, std::vector<std::int32_t> pieces) {
    // Clearing here lets one test compose several events and still find each stamp line at index
    // 0.
    captured.clear();
    EXPECT_EQ(dgevl1_c(0, severity, text.data(), integers.data(), pieces.data(),
                       static_cast<std::int32_t>(pieces.size())),
              0);
    EXPECT_GE(captured.size(), 2u);
    EXPECT_EQ(captured.back(), "");
    return {captured.begin() + 1, captured.end() - 1};
  }
};

TEST_F(EventLog, StampLineThenTheMessageAndAnEmptyLine) {
  std::string text = "abc   ";
  std::int32_t none = 0;
  EXPECT_EQ(dgevl2_c(0, 2, text.data(), &none, 6), 0);
  ASSERT_EQ(captured.size(), 3u);
  // "yyyy-mm-dd hh:mm:ss.hh" and the header.
  const std::string shape = "dddd-dd-dd dd:dd:dd.dd   <Warning>";
  // The size is asserted first because the loop indexes captured[0] by positions of the shape. A
  // 'd' stands for a digit, which works because the header itself contains no 'd'.
  ASSERT_EQ(captured[0].size(), shape.size());
  for (std::size_t i = 0; i < shape.size(); ++i) {
    EXPECT_TRUE(shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(captured[0][i])) != 0
                                : captured[0][i] == shape[i])
        << captured[0];
  }
  EXPECT_EQ(captured[1], "abc");
  EXPECT_EQ(captured[2], "");
  // The capture is not cleared in between, so the second event's stamp line is at index 3.
  // Severity 9 lies just past the last code, 8.
  dgevl2_c(0, 9, text.data(), &none, 3);
  EXPECT_TRUE(captured[3].ends_with("   <Unknown type>"));
}

TEST_F(EventLog, PiecesWrapAtEightyCharacters) {
  struct Case {
    std::string text;
    std::vector<std::int32_t> integers;
    std::vector<std::int32_t> pieces;
    std::vector<std::string> lines;
  };
  const std::string letters(100, 'x');
  // 70 letters, a blank, 12 letters, a blank and 2 letters make 86 bytes. The last blank within
  // the first 80 is the 71st byte, so the first line keeps it and the other 15 bytes move down.
  const std::string words = std::string(70, 'a') + " bbbbbbbbbbbb cc";
  // In the control character case the literal is split after \x7f, since a following 'c' would be
  // read as another hex digit.
  const Case cases[] = {
      {letters, {}, {100}, {std::string(80, 'x'), std::string(20, 'x')}},
      {words, {}, {static_cast<std::int32_t>(words.size())}, {std::string(70, 'a') + " ", "bbbbbbbbbbbb cc"}},
      {"", {1, 2, 3}, {-3}, {"1, 2, 3"}},
      {"Table ", {42, INT_MIN, -1000000000}, {6, -1, 0, -2}, {"Table 42 ", "<UNDEFINED>, <OVERFLOW>"}},
      {"a\tb\x7f" "c\xe9", {}, {6}, {"a^b^c\xe9"}},
      {"firstsecond", {}, {5, 0, 6}, {"first ", "second"}},  // a piece's blank stays before a line end
  };
  for (const auto& c : cases) EXPECT_EQ(message(1, c.text, c.integers, c.pieces), c.lines) << c.text;
}

TEST_F(EventLog, LongEventsAreCutToTheEventBuffer) {
  std::string text(2000, 'y');
  // Sixty line ends come before the long text, so line ends as well as text must count against the
  // event's limit.
  std::vector<std::int32_t> pieces(60, 0);
  pieces.push_back(2000);
  auto lines = message(1, text, {}, pieces);
  std::size_t bytes = 0;
  for (const auto& line : lines) {
    EXPECT_LE(line.size(), 80u);
    bytes += line.size() + 1;
  }
  EXPECT_LT(bytes, static_cast<std::size_t>(tavik::event_text_size));
}

TEST_F(EventLog, SinkRefusesLinesLongerThanEighty) {
  std::string line(81, 'z');
  std::int32_t status[2];
  mdrwol_c(status, 0, line.c_str(), 1);
  EXPECT_EQ(status[0], -1);
  EXPECT_EQ(status[1], -1);
  EXPECT_TRUE(captured.empty());
  dgwol1_c(line.data(), 81);  // the raw line writer cuts at 80 instead
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0], std::string(80, 'z'));
}

TEST_F(EventLog, MemoryBufferFillsUpAndDescriptorOneGetsEveryLine) {
  tavik::testing::TempDir dir;
  std::string out_path = dir / "out";
  int saved = dup(1);
  int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(out, 0);
  dup2(out, 1);
  // Three words hold twelve bytes, but word 1 allows nine, so the recorded size and not the array
  // sets the limit.
  std::int32_t memory[2 + 3] = {0, 9};  // nine bytes of text
  mdrwol0(1, memory);
  std::int32_t status[2];
  const char lines[] = "abcd\0efghij";
  // The negative count suppresses the closing empty line, which would otherwise show in the file
  // as a third newline.
  mdrwol_c(status, 0, lines, -2);
  // Descriptor 1 is restored before the checks, so that failure messages go to the real standard
  // output.
  dup2(saved, 1);
  close(saved);
  close(out);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(memory[0], 9);  // "abcd\0" and the first four bytes of "efghij"
  EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(memory + 2), "abcd\0efgh", 9), 0);
  std::ifstream written(out_path);
  std::stringstream content;
  content << written.rdbuf();
  EXPECT_EQ(content.str(), "abcd\nefghij\n");
}

TEST_F(EventLog, MemoryBufferKeepsEveryLineFromManyThreads) {
  // Eight threads log at once; every line must be in the memory buffer once and whole,
  // and each thread's lines in the order it wrote them.
  constexpr int threads = 8;
  constexpr int lines_per_thread = 300;
  tavik::testing::TempDir dir;
  int saved = dup(1);
  int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(out, 0);
  dup2(out, 1);
  constexpr std::size_t text_bytes = threads * lines_per_thread * 24;
  std::vector<std::int32_t> memory(2 + text_bytes / 4, 0);
  memory[1] = static_cast<std::int32_t>(text_bytes);
  mdrwol0(1, memory.data());
  // The barrier holds the threads until all eight have started, so that their writes overlap.
  std::barrier start(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([t, &start] {
      start.arrive_and_wait();
      for (int i = 0; i < lines_per_thread; ++i) {
        std::string line = "thread " + std::to_string(t) + " line " + std::to_string(i);
        std::int32_t status[2];
        mdrwol_c(status, 0, line.c_str(), -1);
      }
    });
  }
  for (std::thread& th : pool) th.join();
  dup2(saved, 1);
  close(saved);
  close(out);

  std::map<int, int> next_line;  // per thread
  std::size_t bytes = 0;
  int lines = 0;
  const char* text = reinterpret_cast<const char*>(memory.data() + 2);
  while (bytes < static_cast<std::size_t>(memory[0])) {
    std::string line(text + bytes);
    bytes += line.size() + 1;
    ++lines;
    int t = -1;
    int i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << "torn line: " << line;
    // Rebuilding the line catches stray bytes after the second number, which sscanf ignores.
    ASSERT_EQ(line, "thread " + std::to_string(t) + " line " + std::to_string(i));
    // A thread's counter starts at 0 in the map, so a lost, repeated or reordered line fails here;
    // lines missing at a thread's end show only in the total below.
    ASSERT_EQ(i, next_line[t]++) << "thread " << t;
  }
  EXPECT_EQ(lines, threads * lines_per_thread);
  EXPECT_EQ(bytes, static_cast<std::size_t>(memory[0]));
}

// A stand-in mail program: records its arguments and the message it reads.
class Alerts : public EventLog {
 protected:
  void SetUp() override {
    EventLog::SetUp();
    std::string script = "#!/bin/sh\necho \"$@\" > '" + (dir_ / "args") + "'\ncat > '" + (dir_ / "message") +
                         "'\nexit ${MAIL_EXIT:-0}\n";
    chmod(dir_.write_file("mail", script).c_str(), 0755);
    // The old PATH stays behind the test directory because the script still needs cat.
    path_.emplace("PATH", (dir_.path() + ":" + std::getenv("PATH")).c_str());
  }
  // A missing file reads as an empty string, which is how a test sees that the script never ran.
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
  // Members are destroyed in reverse order, so path_ goes before the directory it names.
  tavik::testing::TempDir dir_;
  std::optional<tavik::testing::ScopedEnv> path_;
};

TEST_F(Alerts, MailGoesToEachRecipientWithoutAShell) {
  mdropr0(1, "  ops@example.invalid 'x;touch pwned'", "sales");
  std::int32_t status[2];
  const char lines[] = "first\0second";
  mdropr_c(status, lines, 2);
  EXPECT_EQ(status[0], 0);
  // The recipient text is split at blanks alone: the quotes and the semicolon arrive as ordinary
  // characters, in two separate arguments. The leading "--" ends option parsing, so a recipient
  // cannot be taken for an option.
  EXPECT_EQ(read("args"), "-- ops@example.invalid 'x;touch pwned'\n");
  EXPECT_EQ(read("message"), "\a\r\nTavik database sales:\r\nfirst\r\nsecond");
  EXPECT_FALSE(std::ifstream("pwned").good());
}

TEST_F(Alerts, FailedMailRunIsReported) {
  // The script inherits this variable and exits with 1, which the alert call reports as -9.
  tavik::testing::ScopedEnv failing("MAIL_EXIT", "1");
  mdropr0(1, "ops", "db");
  std::int32_t status[2];
  mdropr_c(status, "line", 1);
  EXPECT_EQ(status[0], -9);
}

TEST_F(Alerts, EmptyRecipientsMeanSyslogOnlyAndLineCountIsChecked) {
  mdropr0(1, " \t", "db");
  std::int32_t status[2];
  mdropr_c(status, "line", 1);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(read("args"), "");  // the mail program never ran
  mdropr_c(status, "a\0b\0c\0d\0e", 5);
  EXPECT_EQ(status[0], -2);
  mdropr0(0, "ops", "db");
  // The same five lines that gave -2 now give 0, so with mode 0 the line count is not judged.
  mdropr_c(status, "a\0b\0c\0d\0e", 5);
  EXPECT_EQ(status[0], 0);  // alerts are off
}

// EXPECT_EXIT runs each call in a child process, so the test itself survives. SetUp has turned
// alerts off, so these errors send no mail.
TEST_F(EventLog, InternalAndFatalErrorsEndTheProcess) {
  std::string text = "broken chain";
  EXPECT_EXIT(dgass1_c(0, text.data(), 12), ::testing::KilledBySignal(SIGABRT), "");
  std::int32_t length = 12;
  EXPECT_EXIT(dgevl1_c(0, 5, text.data(), nullptr, &length, 1), ::testing::ExitedWithCode(3), "");
}

}  // namespace
