// The statement reader and the printers that need no server: prompts, block mode, comment
// and semicolon handling, quotes across lines, over-long statements and READ lines; line
// numbers of positions; row-count lines and MESSAGE OFF.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/sqlrun/control_block.h"
#include "tools/sqlrun/session/dispatch.h"
#include "tools/sqlrun/session/session.h"
#include "tools/sqlrun/session/statement.h"
#include "tools/sqlrun/sqlrun_test_support.h"
#include "tools/sqlrun/utmisc.h"

namespace tavik::sqlrun {
namespace {

using testing::narrow;
using testing::wide;

class SqlrunReader : public testing::SqlrunTest {
 protected:
  // Reads one statement: its text, or "#<code>" for a status.
  std::string next(std::int32_t query_flag = 0) {
    std::int32_t length = 0;
    rcomb2_c(status(), lstack, &length, query_flag);
    if (code() != 0) return "#" + std::to_string(code());
    return narrow({lstack, static_cast<std::size_t>(length)});
  }
  void type(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) term.input.push_back(wide(l));
  }
};

TEST_F(SqlrunReader, StatementsEndAtASemicolonOutsideCommentsAndBlocksEndAtAnAt) {
  type({"select 1;", "", "select 'a;b'", "  from t; -- done", "select 2 -- a note;", ";", "@", "begin", "",
        "  x := 1;", "end;", "@", "-- only a comment", "select 3 --(* kept *) ;"});
  EXPECT_EQ(next(), "select 1");
  EXPECT_EQ(next(), "select 'a;b'\n  from t");
  EXPECT_EQ(next(), "select 2\n");
  EXPECT_EQ(next(), "begin\n\n  x := 1;\nend");
  EXPECT_EQ(next(), "select 3 --(* kept *) ");
  EXPECT_EQ(next(), "#4");
  EXPECT_EQ(term.prompts, (std::vector<std::string>{"SQL>", "SQL>", "SQL>", "SQL&", "SQL>", "SQL&", "SQL>", "  1@",
                                                    "  2@", "  3@", "  4@", "  5@", "SQL>", "SQL>", "SQL>"}));
}

TEST_F(SqlrunReader, ALineBreakInsideQuotesFailsWithoutRunning) {
  struct Case {
    std::string text;
    std::int32_t broken;
  };
  const std::vector<Case> cases{
      {"select 'a\nb'", 1},          {"select \"a\nb\" from t", 1},
      {"select 'it''s'\nfrom t", 0}, {"select 1 -- it's\nfrom t", 0},
      {"select 'a' || 'b'\n", 0},    {"select '--'\n, 'x\ny'", 1},
      {"select 'open", 0},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint32_t> text = wide(c.text);
    std::int32_t broken = -1;
    checkstringmb2_c(&broken, text.data(), static_cast<std::int32_t>(text.size()));
    EXPECT_EQ(broken, c.broken) << c.text;
  }
  type({"insert into t values ('a", "b');"});
  EXPECT_EQ(next(), "#-805");
  EXPECT_EQ(session_status()[status_class], class_tool);
}

TEST_F(SqlrunReader, AStatementPastTheLimitFailsAndALongReadLineIsJoined) {
  // A READ line longer than the work line comes back whole.
  const std::string long_value(20000, 'v');
  push_read_file("long.sql", "select '" + long_value + "' from t;\nselect 2;\n");
  EXPECT_EQ(next(), "select '" + long_value + "' from t");
  EXPECT_EQ(next(), "select 2");
  // 17 lines of 19,000 characters pass 319,999 characters: -999, and reading goes on after.
  std::string many;
  for (int i = 0; i < 17; ++i) many += std::string(19000, 'x') + "\n";
  push_read_file("many.sql", many + ";\nselect 3;\n");
  EXPECT_EQ(next(), "#-999");
  std::string rest;
  do {
    rest = next();
  } while (rest != "select 3" && rest[0] != '#');
  EXPECT_EQ(rest, "select 3");
}

TEST_F(SqlrunReader, PositionsMapToLinesWhateverEndsThem) {
  const std::vector<std::uint32_t> text = wide("ab\ncd\r\nef\n\rgh\rij");
  struct Case {
    std::int32_t position, line, start, end;
  };
  for (const Case& c : std::vector<Case>{{1, 1, 1, 2}, {2, 1, 1, 2}, {4, 2, 4, 5}, {8, 3, 8, 9},
                                         {12, 4, 12, 13}, {15, 5, 15, 16}}) {
    std::int32_t line = 0, start = 0, end = 0;
    fcrmb2_c(text.data(), static_cast<std::int32_t>(text.size()), c.position, &line, &start, &end);
    EXPECT_EQ(line, c.line) << c.position;
    EXPECT_EQ(start, c.start) << c.position;
    EXPECT_EQ(end, c.end) << c.position;
  }
}

TEST_F(SqlrunReader, RowCountsPrintAlignedAndMessageOffSilencesThem) {
  const auto print = [&](std::int32_t code, std::int32_t count) {
    term.lines.clear();
    auto* param = reinterpret_cast<std::uint32_t*>(iomb2.msg_param.data());
    std::array<std::uint32_t, 10> digits{};
    std::int32_t ignored = 0;
    convint2utf32mb2_c(count, digits.data(), 10, &ignored);
    std::copy(digits.begin(), digits.end(), param);
    iomb2.msg_param_len = 10;
    session_status()[status_class] = class_tool;
    session_status()[status_code] = code;
    errmb2_c(status(), nullptr, 0);
    return term.lines;
  };
  EXPECT_EQ(print(3000, 2), (std::vector<std::string>{"", "                  2 rows inserted", ""}));
  EXPECT_EQ(print(7001, 1), (std::vector<std::string>{"", "                  1 row found", ""}));
  iomb2.messages = 0;
  EXPECT_TRUE(print(5000, 12).empty());
  EXPECT_FALSE(print(-805, 0).empty());
}

TEST_F(SqlrunReader, HelpInAnyCaseButNotAsPartOfAWord) {
  struct Case {
    std::string text;
    bool help;
  };
  for (const Case& c : std::vector<Case>{{"HELP", true}, {"help me please", true}, {"   hElP", true},
                                         {"helpx", false}, {"select help from t", false}}) {
    term.lines.clear();
    std::vector<std::uint32_t> text = wide(c.text);
    text.resize(text.size() + 1);
    std::int32_t result = 0;
    paemb2(&result, status(), text.data(), static_cast<std::int32_t>(c.text.size()), &grammar_pool());
    EXPECT_EQ(result, c.help ? command_done : command_not_tool) << c.text;
    EXPECT_EQ(term.lines.size(), c.help ? 4u : 0u) << c.text;
  }
  EXPECT_EQ(term.lines.size(), 0u);
}

// The diagnostics of a failed statement, as the interface gives them, one line a call.
struct ScriptedDiagnostic {
  std::string text;
  std::int32_t position, continuation;
};
std::vector<ScriptedDiagnostic>& scripted_diagnostics() {
  static std::vector<ScriptedDiagnostic> lines;
  return lines;
}
void scripted_message_lines(std::int32_t* request, std::uint8_t* line, std::int32_t* length) {
  const std::vector<ScriptedDiagnostic>& lines = scripted_diagnostics();
  static std::size_t next = 0;
  if (request[0] != 0) next = 0;
  if (next >= lines.size()) {
    request[0] = 1;
    return;
  }
  const ScriptedDiagnostic& l = lines[next++];
  request[0] = 0;
  request[1] = -1000;
  request[2] = l.position;
  request[3] = 3;
  request[4] = l.continuation;
  std::copy(l.text.begin(), l.text.end(), line);
  *length = static_cast<std::int32_t>(l.text.size());
}

TEST_F(SqlrunReader, TwoDiagnosticsOnTheSecondLineAreMarkedThenListed) {
  scripted_diagnostics() = {{"first message", 15, 0}, {"  its second line", 15, 1}, {"second message", 20, 0}};
  use_message_lines(scripted_message_lines);
  std::vector<std::uint32_t> text = wide("select a\nfrom bad, worse\nwhere 1 = 1");
  session_status()[status_class] = class_server;
  session_status()[status_code] = -1000;
  ersmb2_c(status(), text.data(), static_cast<std::int32_t>(text.size()));
  use_message_lines(nullptr);
  EXPECT_EQ(term.lines, (std::vector<std::string>{" 2:      1    2", "first message", "  its second line",
                                                  "second message"}));
  EXPECT_EQ(session_status()[status_severity], 3);
  EXPECT_EQ(code(), 0);
}

// A statement that ends too early is marked where it ended, just after its last character
// (where the typed semicolon stood), and a position past that stays on the line.
TEST_F(SqlrunReader, AnErrorAtTheEndOfTheStatementIsMarkedAfterIt) {
  struct Case {
    std::int32_t position;
    std::string markers;
  };
  const std::string statement = "select a from t where";
  for (const Case& c : std::vector<Case>{{22, " 1:" + std::string(22, ' ') + "1"},
                                         {40, " 1:" + std::string(22, ' ') + "1"},
                                         {21, " 1:" + std::string(21, ' ') + "1"}}) {
    term.lines.clear();
    scripted_diagnostics() = {{"unexpected end", c.position, 0}};
    use_message_lines(scripted_message_lines);
    std::vector<std::uint32_t> text = wide(statement);
    session_status()[status_class] = class_server;
    session_status()[status_code] = -1000;
    ersmb2_c(status(), text.data(), static_cast<std::int32_t>(text.size()));
    use_message_lines(nullptr);
    EXPECT_EQ(term.lines, (std::vector<std::string>{c.markers, "unexpected end"})) << c.position;
  }
}

// A refused command value is marked under its token, on the line the token is on.
TEST_F(SqlrunReader, ACommandErrorIsMarkedUnderItsTokenOnItsLine) {
  struct Case {
    std::string text;
    std::string markers;
  };
  for (const Case& c : std::vector<Case>{{"set linewidth 2", "  1:" + std::string(14, ' ') + "1"},
                                         {"set linewidth\n2", "  2:1"},
                                         {"set linewidth\n  2", "  2:  1"}}) {
    term.lines.clear();
    std::vector<std::uint32_t> text = wide(c.text);
    text.resize(text.size() + 1);
    const auto length = static_cast<std::int32_t>(c.text.size());
    std::int32_t result = 0;
    paemb2(&result, status(), text.data(), length, &grammar_pool());
    ASSERT_LT(code(), 0) << c.text;
    ASSERT_EQ(session_status()[status_class], class_tool) << c.text;
    errmb2_c(status(), text.data(), length);
    ASSERT_FALSE(term.lines.empty()) << c.text;
    EXPECT_EQ(term.lines[0], c.markers) << c.text;
  }
}

// The parse driver narrows the text in place, character by character into its first bytes: a
// character beyond U+00FF becomes U+00BF, wherever it stands among the groups the driver
// narrows together and their tail, and the text is then no tool command.
TEST_F(SqlrunReader, TheParseDriverNarrowsTheTextInPlace) {
  constexpr std::uint32_t euro = 0x20AC;
  for (const std::size_t length : {1U, 15U, 16U, 17U, 33U, 40U}) {
    for (std::size_t at = 0; at <= length; at += 7) {
      std::vector<std::uint32_t> text = wide(std::string(length, 'x'));
      for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<std::uint32_t>('a' + i % 26);
      std::string expected(length, ' ');
      for (std::size_t i = 0; i < length; ++i) expected[i] = static_cast<char>(text[i]);
      if (at < length) {
        text[at] = euro;
        expected[at] = static_cast<char>(0xBF);
      }
      text[0] = 'z';  // no command starts with it
      expected[0] = 'z';
      text.resize(length + 1);
      std::int32_t result = 0;
      paemb2(&result, status(), text.data(), static_cast<std::int32_t>(length), &grammar_pool());
      EXPECT_EQ(result, command_not_tool) << length << " " << at;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data()), length), expected)
          << length << " " << at;
    }
  }
}

// Each command finds an empty item list: whatever a command with more items left behind,
// every slot past the count of the one parsed last holds zero words.
TEST_F(SqlrunReader, EachCommandsItemsEndInZeroWords) {
  for (const std::string text :
       {"whenever sqlerror exit, rollback", "set linewidth 90", "insert into t values (1, 'a')",
        "whenever sqlwarning continue", "select 1 from t", "set linewidth 2"}) {
    std::vector<std::uint32_t> wide_text = wide(text);
    wide_text.resize(wide_text.size() + 1);
    std::int32_t result = 0;
    paemb2(&result, status(), wide_text.data(), static_cast<std::int32_t>(text.size()), &grammar_pool());
    for (const auto* items : {&iomb2.item_kind, &iomb2.item_offset, &iomb2.item_length, &iomb2.item_value}) {
      EXPECT_TRUE(std::all_of(items->begin() + iomb2.item_count, items->end(), [](std::int32_t w) {
        return w == 0;
      })) << text;
    }
  }
}

// The parse driver keeps its parser and scanner from one input to the next: an input that
// stopped part-way, one refused at its first word and a destroyed pool leave nothing behind.
TEST_F(SqlrunReader, EveryInputParsesAsIfItCameFirst) {
  struct Case {
    std::string text;
    std::int32_t result;
    std::int32_t linewidth;  // 0: not looked at
  };
  const std::vector<Case> cases{
      {"set linewidth 100", command_done, 100},        {"insert into t values (1, 'a')", command_not_tool, 0},
      {"set linewidth", command_not_tool, 0},          {"set linewidth 120", command_done, 120},
      {"set linewidth 2", command_items_full, 0},      {"set linewidth 90", command_done, 90},
      {"set linewidth 95 extra", command_not_tool, 0}, {"select 1 from t", command_not_tool, 0},
  };
  const auto run = [&](const Case& c) {
    std::vector<std::uint32_t> text = wide(c.text);
    text.resize(text.size() + 1);
    std::int32_t result = 0;
    paemb2(&result, status(), text.data(), static_cast<std::int32_t>(c.text.size()), &grammar_pool());
    EXPECT_EQ(result, c.result) << c.text;
    if (c.linewidth != 0) {
      EXPECT_EQ(iomb2.linewidth, c.linewidth) << c.text;
    }
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) run(c);
    for (auto c = cases.rbegin(); c != cases.rend(); ++c) run(*c);
    MemDestroy(&grammar_pool());
  }
}

}  // namespace
}  // namespace tavik::sqlrun
