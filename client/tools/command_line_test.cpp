/*
 * Checks lrtav_args, which splits program arguments into four texts, and rucme2, which shortens a
 * statement line. parse_command_line and cut_comment wrap them so that the tests compare plain
 * strings and lengths. Parsing a mode option also changes a connection mode kept for the process
 * and reached through dsmod0, so tests that parse one here pass a mode back afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/tools/tool_services.h"
#include "server/comm/client_calls.h"

namespace {

// The parsed command line: lengths as lrtav_args returns them and the texts they cover.
struct ParsedLine {
  std::int32_t database_length = 0, user_length = 0, password_length = 0, query_length = 0;
  std::string database, user, password, query;
};

constexpr std::int32_t command_line_buffer = 16;

ParsedLine parse_command_line(std::vector<std::string> words) {
  // The program name goes in before the loop takes pointers, since an insertion may move the
  // strings argv points into.
  words.insert(words.begin(), "/usr/bin/sqlrun");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  auto argc = static_cast<std::int32_t>(argv.size());
  std::array<std::uint8_t, command_line_buffer> d{}, u{}, p{}, q{};
  ParsedLine r;
  // Each length goes in as its buffer's capacity and comes back as the text's length, or -1 for an
  // option not given.
  r.database_length = r.user_length = r.password_length = r.query_length = command_line_buffer;
  lrtav_args(&argc, argv.data(), d.data(), &r.database_length, u.data(), &r.user_length, p.data(),
             &r.password_length, q.data(), &r.query_length);
  const auto text = [](const auto& b, std::int32_t n) {
    // A length of -1 becomes an empty string, so only the lengths tell an absent option from one
    // without text.
    return std::string(b.begin(), b.begin() + std::max(n, 0));
  };
  r.database = text(d, r.database_length);
  r.user = text(u, r.user_length);
  r.password = text(p, r.password_length);
  r.query = text(q, r.query_length);
  return r;
}

TEST(LrtavArgs, LengthsAndValues) {
  const struct {
    std::vector<std::string> words;
    // An absent option gives -1 and one without text 0, while an unnamed database gives 0; sixteen
    // characters after -u fill the buffer exactly and are accepted.
    std::int32_t database, user, password, query;
    std::string query_text;
  } cases[] = {
      {{"-uSYSADM", "-pSecret1", "DEMO"}, 4, 6, 7, -1, ""},
      {{"-u"}, 0, 0, -1, -1, ""},
      {{}, 0, -1, -1, -1, ""},
      {{"-qselect 1"}, 0, -1, -1, 8, "select 1"},
      {{"-q"}, 0, -1, -1, 0, ""},
      {{"-s", "SALES", "-p"}, 5, -1, 0, -1, ""},
      {{"-u0123456789abcdef"}, 0, 16, -1, -1, ""},
  };
  const std::int32_t before = tavik::server::comm::connection_mode::undecided;
  std::int32_t saved = before;
  dsmod0(&saved);
  for (const auto& c : cases) {
    const ParsedLine r = parse_command_line(c.words);
    const std::string label = c.words.empty() ? "(none)" : c.words.front();
    EXPECT_EQ(r.database_length, c.database) << label;
    EXPECT_EQ(r.user_length, c.user) << label;
    EXPECT_EQ(r.password_length, c.password) << label;
    EXPECT_EQ(r.query_length, c.query) << label;
    EXPECT_EQ(r.query, c.query_text) << label;
  }
  const ParsedLine all = parse_command_line({"-uSYSADM", "-pSecret1", "DEMO"});
  EXPECT_EQ(all.user, "SYSADM");
  EXPECT_EQ(all.password, "Secret1");
  EXPECT_EQ(all.database, "DEMO");
  // The -s case has changed the mode; it is put back only if one was already decided when the test
  // began.
  if (saved != before) dsmod0(&saved);
}

TEST(LrtavArgs, ModeOptionsSetTheConnectionMode) {
  namespace mode = tavik::server::comm::connection_mode;
  std::int32_t saved = 0;
  dsmod0(&saved);
  for (const auto& [option, expected] : {std::pair{"-s", mode::single}, std::pair{"-m", mode::server}}) {
    parse_command_line({option});
    std::int32_t now = 0;
    dsmod0(&now);
    EXPECT_EQ(now, expected) << option;
  }
  // A call with zero reads the mode, so zero cannot be passed to set one; server is passed
  // instead.
  std::int32_t back = saved == 0 ? mode::server : saved;
  dsmod0(&back);
}

using LrtavArgsDeathTest = ::testing::Test;

TEST_F(LrtavArgsDeathTest, UsageLineAndExitStatusThree) {
  // This style runs the test binary anew for each expected exit, so a mode set by -s stays in the
  // child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string usage =
      "usage sqlrun \\[-s!-m\\] \\[-u\\[username\\]\\] \\[-p\\[password\\]\\] \\[-qquery\\] \\[database\\]";
  const std::vector<std::vector<std::string>> bad = {
      {"?"},
      {"-x"},
      {"DEMO", "OTHER"},
      {"-u0123456789abcdefg"},      // one byte over the user buffer
      {"-qselect * from a_table"},  // a query over its buffer is never cut
      {"SALES_DATABASE_LONG"},
      {"-s", "-m"},
  };
  for (const auto& words : bad) {
    EXPECT_EXIT(parse_command_line(words), ::testing::ExitedWithCode(3), usage) << words.front();
  }
}

// The text of a UTF-32 line after rucme2.
std::string cut_comment(std::string_view text) {
  std::u32string line(text.begin(), text.end());
  auto length = static_cast<std::int32_t>(line.size());
  rucme2(reinterpret_cast<std::uint32_t*>(line.data()), &length);
  return std::string(text.substr(0, static_cast<std::size_t>(length)));
}

TEST(Rucme2, CutsCommentsOutsideQuotes) {
  const struct {
    // Quotes protect hyphens, even when left open. A section from --(* to *)-- is kept whole: in
    // "a --(**)---- c" the first two hyphens after *) close it and the next two start the comment,
    // leaving ten characters.
    std::string_view line, kept;
  } cases[] = {
      {"select 1 -- note", "select 1 "},
      {"select 'a--b' from t", "select 'a--b' from t"},
      {"select \"x--y\" from t -- c", "select \"x--y\" from t "},
      {"select 'it''s--' x", "select 'it''s--' x"},
      {"select --(* hint *)-- a -- tail", "select --(* hint *)-- a "},
      {"select --(* open section", "select --(* open section"},
      {"-- all comment", ""},
      {"select 1 - 2", "select 1 - 2"},
      {"select 1 -", "select 1 -"},
      {"select 'open -- x", "select 'open -- x"},
      {"a --(**)---- c", "a --(**)--"},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_comment(c.line), c.kept) << c.line;
}

}  // namespace
