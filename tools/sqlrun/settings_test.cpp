// Settings, logs, READ files and SHOW SETTINGS, run from commands as the grammar reads them.
#include "tools/sqlrun/settings.h"

#include "tools/sqlrun/sqlrun_test_support.h"

namespace tavik::sqlrun::testing {
namespace {

using tavik::testing::file_contents;

// Commands take the same route here as in the tool: parse() records their items in the control
// block, then run_settings_command acts on those items. Results are read back from the global
// iomb2, which the base SetUp initialises before each test.
class SqlrunSettings : public SqlrunTest {
 protected:
  // Parses and runs a settings command: its status.
  std::int32_t run(const std::string& command) {
    Parsed p = parse(command);
    EXPECT_EQ(p.result, 0) << command;
    // The recorded items are offsets into this text. The member copy outlives the local Parsed, so
    // the pointer handed over below still refers to valid bytes after run() returns.
    last_text_ = p.text;
    return run_settings_command(p.command, reinterpret_cast<const std::uint8_t*>(last_text_.data()));
  }
  // The parameter is stored as UTF-32 in a byte buffer, and msg_param_len is taken as a number of
  // characters, not bytes.
  std::string message_parameter() {
    const auto* wide = reinterpret_cast<const std::uint32_t*>(iomb2.msg_param.data());
    return narrow({wide, static_cast<std::size_t>(iomb2.msg_param_len)});
  }
  // Apostrophes are not doubled, so the path must not contain one.
  std::string quoted(const std::string& path) { return "'" + path + "'"; }
  // The recorded lines are cleared first, so the result holds just what this one call displayed.
  std::vector<std::string> show() {
    term.lines.clear();
    shomb2(status());
    EXPECT_EQ(code(), 0);
    return term.lines;
  }

  std::string last_text_;
};

TEST_F(SqlrunSettings, NumericSettingsAndTheirRanges) {
  struct Case {
    std::string command;
    std::int32_t ControlBlock::*field;
    // For a rejected command this is the initial value, which shows that a value out of range
    // leaves the setting as it was.
    std::int32_t value;       // expected value after the command
    std::string rejected_as;  // the message parameter when it fails
  };
  // The cases sit on both sides of a limit where they can: 1000 is accepted as page width and 1001
  // is refused. A line count of 0 is accepted although 5 is too small.
  const std::vector<Case> cases = {
      {"set lc 5", &ControlBlock::linecount, 24, "LINECOUNT"},
      {"set lc 0", &ControlBlock::linecount, 0, ""},
      {"set linecount 10", &ControlBlock::linecount, 10, ""},
      {"set lw 19", &ControlBlock::linewidth, 80, "LINEWIDTH"},
      {"set lw 5000", &ControlBlock::linewidth, 5000, ""},
      {"set pw 1000", &ControlBlock::pagewidth, 1000, ""},
      {"set pw 1001", &ControlBlock::pagewidth, 132, "PAGEWIDTH"},
      {"set pl 9", &ControlBlock::pagelength, 45, "PAGELENGTH"},
      {"set ls 10", &ControlBlock::linespace, 0, "LINESPACES"},
      {"set linespace 9", &ControlBlock::linespace, 9, ""},
      {"set mc 0", &ControlBlock::max_character_length, 15000, "MAX_CHARACTER_LENGTH"},
      {"set mb 15001", &ControlBlock::max_binary_length, 15000, "MAX_BINARY_LENGTH"},
      {"set mb 1", &ControlBlock::max_binary_length, 1, ""},
  };
  for (const Case& c : cases) {
    // The block is initialised again for every case. Otherwise "set pw 1001" would find the 1000
    // of the case before it instead of 132.
    SetUp();
    EXPECT_EQ(run(c.command), c.rejected_as.empty() ? 0 : status_out_of_range) << c.command;
    EXPECT_EQ(iomb2.*c.field, c.value) << c.command;
    EXPECT_EQ(message_parameter(), c.rejected_as) << c.command;
  }
  EXPECT_EQ(run("set echo off"), 0);
  EXPECT_EQ(run("set msg off"), 0);
  EXPECT_EQ(run("set output off"), 0);
  EXPECT_EQ(iomb2.echo + iomb2.messages + iomb2.output, 0);
}

TEST_F(SqlrunSettings, LogsOpenAppendSuspendAndClose) {
  const std::string path = dir.write_file("out.log", "old\n");
  EXPECT_EQ(run("log output append " + quoted(path)), 0);
  EXPECT_EQ(iomb2.output_log_state, log_active);
  write("appended", dest_output_log);
  EXPECT_EQ(run("close output log"), 0);
  EXPECT_EQ(file_contents(path), "old\nappended\n");

  EXPECT_EQ(run("log output on " + quoted(path)), 0);  // truncates
  write("fresh", dest_output_log);
  // Suspending keeps the file open but stops the writes, because ouremb2_c writes to the log only
  // in the active state. Switching it on again therefore resumes without truncating, and "fresh"
  // is still there at the end.
  EXPECT_EQ(run("set output log off"), 0);
  EXPECT_EQ(iomb2.output_log_state, log_suspended);
  write("not logged", dest_output_log);
  EXPECT_EQ(run("set log on"), 0);
  EXPECT_EQ(iomb2.output_log_state, log_active);
  EXPECT_EQ(run("close log"), 0);
  EXPECT_EQ(iomb2.output_log_state, log_inactive);
  EXPECT_EQ(file_contents(path), "fresh\n");

  // Without a choice only open logs are touched; a named log must be open.
  EXPECT_EQ(run("set log off"), 0);
  EXPECT_EQ(run("close log"), 0);
  // Naming a log that is not open is an error, whereas the same commands without a choice have
  // just returned 0 with nothing open.
  EXPECT_EQ(run("set input log off"), status_log_not_open);
  EXPECT_EQ(run("close input, output log"), status_log_not_open);
  // The directory does not exist, so the open fails with a negative status and the log must stay
  // inactive.
  EXPECT_LT(run("log input on " + quoted(dir / "missing/in.log")), 0);
  EXPECT_EQ(iomb2.input_log_state, log_inactive);
}

TEST_F(SqlrunSettings, LogEncodingIsKept) {
  const std::string path = dir / "latin1.log";
  EXPECT_EQ(run("log input, output on " + quoted(path) + " as latin1"), 0);
  const std::vector<std::uint32_t> line = {'a', 0xE9, 0x20AC};
  // A line for the screen alone reaches the file because "input, output" names the combined log,
  // which ouremb2_c writes for screen output too.
  ouremb2_c(status(), line.data(), 3, dest_screen);
  EXPECT_EQ(run("close input, output log"), 0);
  // Character 0xE9 fits Latin-1 and is kept. 0x20AC lies above 255 and becomes the substitute 191,
  // which is the byte 0xBF.
  EXPECT_EQ(file_contents(path), "a\xE9\xBF\n");
}

TEST_F(SqlrunSettings, ReadOpensNestedLevels) {
  const std::string file = dir.write_file("f.sql", "x\n");
  EXPECT_EQ(run("whenever sqlerror continue"), 0);  // parsed only: WHENEVER runs elsewhere
  // Set before the file is opened, so that the check after the READ can tell a kept action from
  // one copied from level 1.
  level_record(iomb2, 2).sqlwarning_action = action_exit;
  EXPECT_EQ(run("read command " + quoted(file)), 0);
  EXPECT_EQ(iomb2.input_level, 2);
  EXPECT_EQ(level_record(iomb2, 2).read_mode, read_command);
  EXPECT_EQ(level_record(iomb2, 2).sqlwarning_action, action_exit);  // level 2 keeps its own
  level_record(iomb2, 2).sqlerror_action = action_continue;
  // Level 2 now holds action_continue, and each deeper level has to take it over from the one
  // before, up to the last level, 6.
  for (std::int32_t level = 3; level <= 6; ++level) {
    EXPECT_EQ(run("read " + quoted(file)), 0);
    EXPECT_EQ(iomb2.input_level, level);
    EXPECT_EQ(level_record(iomb2, level).read_mode, read_all);
    EXPECT_EQ(level_record(iomb2, level).sqlerror_action, action_continue);  // from the level below
  }
  EXPECT_EQ(run("read " + quoted(file)), status_too_many_levels);
  EXPECT_EQ(iomb2.input_level, 6);
  // The innermost file answers first. The loop that follows reads every open file to its end,
  // where the reader closes it and steps back one level, until the terminal level 1 is reached.
  EXPECT_EQ(read("SQL>"), "x");

  while (iomb2.input_level > 1) read("SQL>");
  EXPECT_LT(run("read " + quoted(dir / "missing.sql")), 0);
  EXPECT_NE(iomb2.os_error, 0);
  EXPECT_EQ(iomb2.input_level, 1);
}

TEST_F(SqlrunSettings, ShowSettingsLayout) {
  iomb2.linewidth = 80;
  const std::vector<std::string> lines = show();
  const std::vector<std::string> expected = {
      "",
      "   MESSAGES ON          ECHO     ON          OUTPUT ON",
      "",
      "   LINECOUNT = 24       LINEWIDTH = 80       LINESPACE = 0",
      "   PAGEWIDTH = 132      PAGELENGTH = 45      MAX_BINARY_LENGTH = 15000",
      "   MAX_CHARACTER_LENGTH = 15000",
      "",
      "   INPUT LOG inactive   OUTPUT LOG inactive  INPUT,OUTPUT LOG inactive",
      "",
  };
  EXPECT_EQ(lines, expected);
  // Columns 4, 25 and 46.
  EXPECT_EQ(lines[3].find("LINEWIDTH"), 24u);
  // find() counts from 0, so position 45 is column 46.
  EXPECT_EQ(lines[3].find("LINESPACE"), 45u);
}

TEST_F(SqlrunSettings, ShowSettingsOnANarrowLine) {
  iomb2.linewidth = 20;
  iomb2.echo = 0;
  // Just the state is set and no file is opened. Nothing tries to write to it, since ouremb2_c
  // skips a log that is not active.
  iomb2.output_log_state = log_suspended;
  const std::vector<std::string> lines = show();
  // With 20 columns each setting gets a line of its own. Three blanks and the 17 characters of
  // MAX_BINARY_LENGTH fill the line exactly, so its value is cut off.
  const std::vector<std::string> expected = {
      "",
      "   MESSAGES ON",
      "   ECHO     OFF",
      "   OUTPUT ON",
      "",
      "   LINECOUNT = 24",
      "   LINEWIDTH = 20",
      "   LINESPACE = 0",
      "   PAGEWIDTH = 132",
      "   PAGELENGTH = 45",
      "   MAX_BINARY_LENGTH",  // cut at the line width
      "   MAX_CHARACTER_LEN",
      "",
      "   INPUT LOG inactiv",
      "   OUTPUT LOG suspen",
      "   INPUT,OUTPUT LOG",
      "",
  };
  EXPECT_EQ(lines, expected);
}

// Stands in for the session, with fields a test can change between two displays. A connected value
// of 0 goes with the server and connection lines, and 1 with the message that there is no
// connection.
class FakeSession final : public SessionInquiry {
 public:
  bool explicit_start() override { return true; }
  std::int32_t transaction_mode() override { return 31; }
  std::int32_t isolation_level() override { return isolation; }
  std::int32_t connection(std::array<std::uint8_t, 128>& server, std::array<std::uint8_t, 128>& name) override {
    // Copies the characters of the name and leaves the rest of the array as the caller filled it.
    // A name must not exceed 128 characters.
    std::copy(server_name.begin(), server_name.end(), server.begin());
    std::copy(connection_name.begin(), connection_name.end(), name.begin());
    return connected;
  }
  std::int32_t isolation = 9;
  std::int32_t connected = 0;
  std::string server_name, connection_name;
};

TEST_F(SqlrunSettings, ShowSettingsOfTheSession) {
  FakeSession session;
  use_session_inquiry(&session);
  iomb2.linewidth = 30;
  session.server_name = "A_RATHER_LONG_SERVER_NAME_THAT_WRAPS";
  session.connection_name = "C1";
  std::vector<std::string> lines = show();
  // The comparison starts at the first session line, because the settings before it are covered by
  // the layout tests.
  auto from = std::find(lines.begin(), lines.end(), "   Transaction start explicit");
  ASSERT_NE(from, lines.end());
  // The label "   Server: " takes 11 of the 30 columns, so 19 characters of the name fit and the
  // other 17 continue below, indented by 11. The isolation level is cut at column 30 instead of
  // being wrapped.
  const std::vector<std::string> expected = {
      "   Transaction start explicit", "", "   Transaction mode read only", "", "   Isolation level serializabl",
      "", "   Server: A_RATHER_LONG_SERVE", "           R_NAME_THAT_WRAPS", "   Connection:C1", ""};
  EXPECT_EQ(std::vector<std::string>(from, from + static_cast<std::ptrdiff_t>(expected.size())), expected);

  session.connected = 1;
  session.isolation = 3;
  lines = show();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "   No connection established"), lines.end());
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("Isolation") != std::string::npos; }), 0);
  use_session_inquiry(nullptr);
}

}  // namespace
}  // namespace tavik::sqlrun::testing
