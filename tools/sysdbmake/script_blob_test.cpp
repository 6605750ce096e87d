// The script loop over blobs: statements run in order until one fails, each counted, and a
// failing statement is shown in full with its code.
#include "tools/sysdbmake/script_blob.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/term/term_test_support.h"
#include "runtime/term/terminal_api.h"
#include "tools/sysdbmake/progress.h"

namespace tavik::sysdbmake {
namespace {

// What the fake connection ran, and the status each statement gets by its first word.
std::vector<std::string> script_ran;

std::int32_t FakeRun(std::int32_t* connection, const char* text, std::int32_t length) {
  const std::string statement(text, static_cast<std::size_t>(length));
  script_ran.push_back(statement);
  ++connection[0];
  if (statement.starts_with("WARN")) return 100;
  if (statement.starts_with("FAIL")) {
    ReportFailedStatement(statement, -10402);
    return -10402;
  }
  return 0;
}

TEST(ScriptBlob, LaysOutTextsAndTable) {
  const std::vector<std::string_view> statements = {"CREATE", "VIEW V AS SELECT 1"};
  const ScriptBlob blob = BuildScriptBlob(statements);
  // Two words of the first text, five of the second, then the table 1, 3, 8, 8.
  ASSERT_EQ(blob.words.size(), 11u);
  EXPECT_EQ(blob.first_entry, 8);
  EXPECT_EQ(std::vector<std::int32_t>(blob.words.begin() + 7, blob.words.end()), (std::vector<std::int32_t>{1, 3, 8, 8}));
  // Little-endian text bytes, blank-padded to the word.
  EXPECT_EQ(blob.words[0], 'C' | 'R' << 8 | 'E' << 16 | 'A' << 24);
  EXPECT_EQ(blob.words[1], 'T' | 'E' << 8 | ' ' << 16 | ' ' << 24);
}

TEST(ScriptBlob, SourceSplitsAtSlashLines) {
  const struct {
    std::string_view source;
    std::vector<std::string> statements;
  } cases[] = {
      {"", {}},
      {"-- only a comment\n\n/\n", {}},
      {"CREATE SCHEMA A\n/\nGRANT X\n", {"CREATE SCHEMA A", "GRANT X"}},
      // A routine body keeps its ";" and its line breaks; a "/" inside a line is text.
      {"CREATE FUNCTION F() RETURNS INT\nBEGIN\n  RETURN 4 / 2;\nEND\n/\n", {"CREATE FUNCTION F() RETURNS INT\nBEGIN\n  RETURN 4 / 2;\nEND"}},
      // Blank lines around a statement and line ends of another system are dropped; a "/"
      // line may carry trailing blanks.
      {"\r\n\nSELECT 1\r\n\n/  \r\n-- next\nSELECT 2\n/\n\n", {"SELECT 1", "SELECT 2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(SplitScriptSource(c.source), c.statements);
  }
}

TEST(ScriptBlob, RunsUntilAStatementFails) {
  const struct {
    std::vector<std::string_view> statements;
    std::int32_t status;
    std::vector<std::string> ran;
  } cases[] = {
      {{}, 0, {}},
      {{"A", "WARN", "B"}, 0, {"A   ", "WARN", "B   "}},
      {{"A", "FAIL", "B"}, -10402, {"A   ", "FAIL"}},
  };
  for (const auto& c : cases) {
    script_ran.clear();
    const ScriptBlob blob = BuildScriptBlob(c.statements);
    std::int32_t connection[3] = {};
    ugpbb3_c(0);
    EXPECT_EQ(RunScriptBlob(connection, blob.words.data(), blob.words.size(), blob.first_entry, FakeRun), c.status);
    EXPECT_EQ(script_ran, c.ran);
  }
  // A table entry that points outside the texts is not followed.
  std::vector<std::int32_t> broken = {0x20202041, 1, 9, 9};
  std::int32_t connection[3] = {};
  script_ran.clear();
  EXPECT_EQ(RunScriptBlob(connection, broken.data(), broken.size(), 2, FakeRun), -1);
  EXPECT_TRUE(script_ran.empty());
}

TEST(ScriptBlob, FailedStatementIsShownInFullWithItsCode) {
  const std::string text = "FAIL " + std::string(300, 'x');
  const auto run = tavik::testing::run_on_pipes(
      [&] {
        std::int32_t status = 0;
        mdrotf(&status);
        ReportFailedStatement(text, -10402);
        mdrctf();
        return std::string();
      },
      "");
  EXPECT_EQ(run.output, "Unexpected error when executing the following statement:\n" + text.substr(0, 255) + "\n" +
                            text.substr(255) + "\nError code:      -10402\n");
}

}  // namespace
}  // namespace tavik::sysdbmake
