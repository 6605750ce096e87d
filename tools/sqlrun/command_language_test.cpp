// The command language: which texts are tool commands, with which action, and what
// their item actions record; the generated tables keep the fixed token codes.
#include "tools/sqlrun/command_language.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sqlrun_tables.h"
#include "tools/sqlrun/control_block.h"
#include "tools/sqlrun/sqlrun_test_support.h"

namespace tavik::sqlrun {
namespace {

using testing::parse;
using testing::Parsed;

// One command text with its expected outcome. Each list below goes through expect_commands, which
// parses the rows in order.
struct Case {
  std::string text;
  std::int32_t command;  // 0: not a tool command
  // Expected items in recording order, blank-separated: the kind, then ":" and the text if the
  // item has one, then "=" and the value for keywords and numbers. "6:30=30" is a number item with
  // text 30 and value 30; "4=0" is a keyword item with value 0.
  std::string items;
};

// A refused text is checked for its result and for command 0, but not for its items. The streamed
// text names the failing row, since all rows share these three checks.
void expect_commands(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Parsed p = parse(c.text);
    EXPECT_EQ(p.result, c.command == 0 ? command_not_tool : command_done) << c.text;
    EXPECT_EQ(p.command, c.command) << c.text;
    if (c.command != 0) {
      EXPECT_EQ(p.items, c.items) << c.text;
    }
  }
}

// Keyword values are the action number less 52, so DISCONNECT ALL giving 20 covers the top of that
// range, action 72. In 'it''s' the 5 characters between the outer quotes shrink to the 4 of it's,
// and 'a' & 'b' !! 'c' ends as one item because each later literal is moved behind the first. The
// bare "2:" in the CONNECT row is the empty string item that stands in when there is no AS, which
// keeps the items after it at the same index.
TEST(SqlrunCommandLanguage, SettingsAndSessionCommands) {
  expect_commands({
      {"exit", 2, ""},
      {"Set Lc 30", 10, "6:30=30"},
      {"SET LINEWIDTH 5000", 11, "6:5000=5000"},
      {"set maximum_character_length 10", 15, "6:10=10"},
      {"set echo off", 17, "4=0"},
      {"set log on", 18, "4=0 4=1"},
      {"set input, output log off", 18, "4=3 4=0"},
      {"set output on", 20, "4=1"},
      {"show settings", 21, ""},
      {"log output append 'a' & 'b' !! 'c'", 24, "4=2 4=3 2:abc"},
      {"log input on 'it''s' as latin1", 24, "4=1 4=2 2:it's 4=2"},
      {"close log", 25, "4=0"},
      {"close output, input log", 25, "4=3"},
      {"read 'f.sql'", 29, "4=1 2:f.sql"},
      {"read command input from 'f.sql' as utf16le", 29, "4=2 2:f.sql 4=6"},
      {"whenever sqlerror exit, rollback", 31, "4=6 4=12 4=13"},
      {"whenever warning commit, exit", 31, "4=8 4=14 4=12"},
      {"whenever error continue", 31, "4=6 4=11"},
      {"command", 28, ""},
      {"command 'ls -l'", 28, "2:ls -l"},
      {"get diagnostics", 33, ""},
      {"connect", 4, ""},
      {"connect to default", 5, "4=16"},
      {"connect to 'db' user :u using :pw", 5, "2:db 2: 1:U 1:PW"},
      {"connect to :db as 'c1'", 5, "1:DB 2:c1"},
      {"set connection default", 6, "4=17"},
      {"disconnect", 7, ""},
      {"disconnect all", 7, "4=20"},
      {"disconnect 'c1'", 7, "2:c1"},
  });
}

// A qualified name is first recorded as two name items and then merged, so a.b counts as one item.
// Plain names are upper-cased in the text itself; a delimited one keeps its case and its quotes.
TEST(SqlrunCommandLanguage, ListDescribeAndNames) {
  expect_commands({
      {"list", 9, ""},
      {"list tables", 9, "4=8"},
      {"list schemata", 9, "4=15"},
      {"list statements", 9, ""},
      {"describe table a.b full", 8, "4=7 3:A.B 4=1"},
      {"describe view \"My View\".x brief", 8, "4=8 3:\"My View\".X"},
      {"describe table list", 8, "4=7 3:LIST"},  // an unreserved keyword as a name
      {"describe statement s", 8, "3:S"},
      {"describe table set", 0, ""},  // a reserved one is not
  });
}

// Once action 80 sets item_suppress, strings, names and numbers are dropped, hence no item for the
// UNLOAD delimiter. The XA words 48 to 51 record the action number itself, and DEFAULT is 50 in
// XA_END but 49 in XA_COMPLETE.
TEST(SqlrunCommandLanguage, DeleteLoadUnloadAndXa) {
  expect_commands({
      {"delete from t", 32, "3:T"},
      {"delete from s.t as x where", 32, "3:S.T 3:X"},
      {"unload to 'f' from t null delimiter ','", 27, "2:f 3:T"},
      {"load from 'f' into t nonull, duplicates logfile 'l' (c pos(1:4))", 26, "2:f 3:T 2:l 3:C 6:1=1 6:4=4"},
      {"load from 'f' into t (c pos(1:4))", 26, "2:f 3:T"},
      {"xa_start new, tavik, 0", 35, "4=51 4=48 6:0=0"},
      {"xa_end default, 7, 1", 36, "4=50 6:7=7 6:1=1"},
      {"xa_recover ('a', 'b'), 1, 2", 41, "2:a 2:b 6:1=1 6:2=2"},
      {"xa_complete default, 1, 0", 44, "4=49 6:1=1 6:0=0"},
      {"xa_heuristic_commit 12", 46, "6:12=12"},
  });
  // clear_items leaves delete_without_where alone; actions 81 and 82 write it. The flag is
  // therefore read right after its own parse, and the second text must put it back to 0.
  parse("delete from t");
  EXPECT_EQ(iomb2.delete_without_where, 1);
  parse("delete from t where");
  EXPECT_EQ(iomb2.delete_without_where, 0);
}

// The whole text has to match: a valid start such as "set lc 30" is refused once "rows" or ";"
// follows. A DELETE ending in a bare WHERE is a tool command, while one with a condition is not.
TEST(SqlrunCommandLanguage, TextsThatAreNotToolCommands) {
  expect_commands({
      {"set lc 30 rows", 0, ""},
      {"select * from t", 0, ""},
      {"set lc = 30", 0, ""},
      {"delete from t where a = 1", 0, ""},
      {"log output on 'open", 0, ""},
      {"set lc 30;", 0, ""},
      {"help", 0, ""},
  });
}

TEST(SqlrunCommandLanguage, ItemActionFailures) {
  struct Failure {
    std::string text;
    std::int32_t result, status;
  };
  // One 'x' plus 100 more makes 101 string items, one above max_items, so the last add_item finds
  // the list full.
  std::string many = "xa_recover ('x'";
  for (int i = 0; i < 100; ++i) many += ", 'x'";
  many += "), 1, 2";
  // The condition is item 0 and the first action item 1, so "exit, rollback" already fills three
  // slots and a further COMMIT is refused by the count alone. The status tells the rows apart: a
  // full list sets only the command result and leaves the status at 0.
  for (const Failure& f : {Failure{"whenever sqlerror continue, commit", -1, status_whenever_order},
                           Failure{"whenever sqlerror exit, continue", -1, status_whenever_order},
                           Failure{"whenever sqlerror exit, exit", -1, status_whenever_order},
                           Failure{"whenever sqlerror commit, rollback", -1, status_whenever_order},
                           Failure{"whenever sqlerror exit, rollback, commit", -1, status_whenever_order},
                           Failure{"set lc 99999999999", -1, status_number_range},
                           Failure{many, command_items_full, 0}}) {
    const Parsed p = parse(f.text);
    EXPECT_EQ(p.result, f.result) << f.text;
    EXPECT_EQ(p.status, f.status) << f.text;
  }
}

TEST(SqlrunCommandLanguage, TablesKeepTheFixedTokenCodes) {
  // A token's text runs from its own offset to that of the next code, so the offset table needs
  // one entry beyond the last code.
  auto text_of = [](std::int32_t code) {
    const std::int16_t* off = sqlrunlex.txoff;
    return std::string(sqlrunlex.txtab + off[code], static_cast<std::size_t>(off[code + 1] - off[code]));
  };
  EXPECT_EQ(sqlrunlex.sinfo[0], 163);
  EXPECT_EQ(text_of(2), "!!");
  EXPECT_EQ(text_of(12), "<string>");
  EXPECT_EQ(text_of(13), "ALL");
  EXPECT_EQ(text_of(146), "XA_START");
  EXPECT_EQ(text_of(148), "[");
  EXPECT_EQ(text_of(162), "||");
  EXPECT_EQ(sqlrun_tok_STRING, 12);
}

}  // namespace
}  // namespace tavik::sqlrun
