// A script as the generator runs it: its heading, then its statements until one fails; and
// the scripts built into the program.
#include "tools/sysdbmake/catalog_scripts.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/term/term_test_support.h"
#include "runtime/term/terminal_api.h"
#include "tools/sysdbmake/progress.h"
#include "tools/sysdbmake/script_blobs.h"

namespace tavik::sysdbmake {
namespace {

std::vector<std::string> catalog_script_ran;

std::int32_t CatalogScriptFakeRun(std::int32_t*, const char* text, std::int32_t length) {
  catalog_script_ran.emplace_back(text, static_cast<std::size_t>(length));
  return catalog_script_ran.back().starts_with("FAIL") ? -10402 : 0;
}

// Runs the script in a child whose terminal output the test reads.
tavik::testing::ChildRun RunScriptInChild(std::string_view heading, const std::vector<std::string_view>& statements) {
  return tavik::testing::run_on_pipes(
      [&] {
        std::int32_t terminal = 0;
        mdrotf(&terminal);
        const ScriptBlob blob = BuildScriptBlob(statements);
        const BuiltScript script{blob.words, blob.first_entry, static_cast<std::int32_t>(statements.size())};
        std::int32_t connection[3] = {};
        catalog_script_ran.clear();
        const std::int32_t status = RunScript(connection, heading, script, CatalogScriptFakeRun);
        mdrctf();
        return std::to_string(status) + " " + std::to_string(catalog_script_ran.size());
      },
      "");
}

TEST(CatalogScripts, HeadingThenStatementsUntilOneFails) {
  const struct {
    std::string_view heading;
    std::vector<std::string_view> statements;
    std::string output;
    std::string result;  // the status and the number of statements run
  } cases[] = {
      // A table that starts with two equal entries runs nothing.
      {"Creating COLLATIONS", {}, "Creating COLLATIONS\n", "0 0"},
      {"Creating TAVIK system views", {"A", "B"}, "Creating TAVIK system views\n", "0 2"},
      // The stored statements have no heading.
      {"", {"A"}, "", "0 1"},
      {"Creating INFO_SCHEM schema", {"A", "FAIL", "B"}, "Creating INFO_SCHEM schema\n", "-10402 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading);
    const auto run = RunScriptInChild(c.heading, c.statements);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.result, c.result);
  }
}

TEST(CatalogScripts, BuiltScriptsEndTheirTables) {
  for (const BuiltScript* script : {&kinfschScript, &kodbschScript, &ktavschScript, &kinsschScript, &kfipschScript,
                                    &kinfcolScript, &kxstatmScript}) {
    ASSERT_GE(script->first_entry, 1);
    const auto first = static_cast<std::size_t>(script->first_entry);
    ASSERT_EQ(script->words.size(), first + static_cast<std::size_t>(script->statements) + 1);
    EXPECT_EQ(script->words[script->words.size() - 1], script->words[script->words.size() - 2]);
    EXPECT_EQ(script->words[script->words.size() - 1], script->first_entry);
  }
  EXPECT_EQ(kfipschScript.statements, 5);
}

}  // namespace
}  // namespace tavik::sysdbmake
