// Terminal and log I/O: where written lines go, how READ file lines are echoed and
// logged, answers and secrets, long lines, and the small conversions.
#include "tools/sqlrun/terminal_io.h"

#include "tools/sqlrun/sqlrun_test_support.h"

namespace tavik::sqlrun::testing {
namespace {

using tavik::testing::file_contents;

// The cases share `term`, which supplies typed lines and records prompts, silent flags and written
// lines, and `iomb2`, which holds the switches and logs. Both keep their contents within a case,
// so loops clear or reopen what they compare.
class SqlrunTerminalIo : public SqlrunTest {};

// The records of a closed log; the text-file layer ends even a log that got nothing with
// a line terminator.
std::string written(const std::string& path) {
  std::string text = file_contents(path);
  // A lone line terminator can stand for an empty log because a written empty line is logged as a
  // blank plus terminator, " \n", and so stays distinguishable.
  return text == "\n" ? "" : text;
}

// The destination picks the logs, and OUTPUT only decides whether the terminal shows the line.
// With dest 3 and OUTPUT off the terminal gets nothing, yet the I/O log and the output log each
// hold "a\n".
TEST_F(SqlrunTerminalIo, WrittenLinesReachTheirDestinations) {
  struct Case {
    std::int32_t dest;
    bool output_on;
    std::string terminal, io_log, output_log;
  };
  // The terminal column is "" when no line may appear; the log columns hold the whole file
  // contents.
  const std::vector<Case> cases = {
      {dest_screen, true, "a", "a\n", ""},
      {dest_screen, false, "", "a\n", ""},  // OUTPUT OFF still logs
      {dest_output_log, true, "", "", "a\n"},
      {dest_screen_and_output_log, true, "a", "a\n", "a\n"},
      {dest_screen_and_output_log, false, "", "a\n", "a\n"},
  };
  for (const Case& c : cases) {
    // The trace number joins both inputs: 31 is dest 3 with OUTPUT on, 30 the same with it off.
    SCOPED_TRACE(c.dest * 10 + c.output_on);
    term.lines.clear();
    iomb2.output = c.output_on ? 1 : 0;
    // Both logs are reopened under the same names in each round; the expected contents hold one
    // record, so opening has to start the file afresh.
    open_log(iomb2.io_log, iomb2.io_log_state, dir / "io");
    open_log(iomb2.output_log, iomb2.output_log_state, dir / "out");
    write("a    ", c.dest);  // trailing blanks are dropped
    EXPECT_EQ(code(), 0);
    // Log records are buffered, so the logs have to be closed before their files are compared.
    close_log(iomb2.io_log, iomb2.io_log_state);
    close_log(iomb2.output_log, iomb2.output_log_state);
    EXPECT_EQ(term.lines.empty() ? "" : term.lines[0], c.terminal);
    EXPECT_EQ(written(dir / "io"), c.io_log);
    EXPECT_EQ(written(dir / "out"), c.output_log);
  }
}

// Covers three special paths of the writer: a negative length, a pending form feed and a log that
// is open but suspended.
TEST_F(SqlrunTerminalIo, EmptyLinesFormFeedAndSuspendedLogs) {
  open_log(iomb2.io_log, iomb2.io_log_state, dir / "io");
  open_log(iomb2.output_log, iomb2.output_log_state, dir / "out");
  // A negative length asks for that many empty lines and needs no text: -4 gives four on the
  // terminal and four " \n" records in each log.
  ouremb2_c(status(), nullptr, -4, dest_screen_and_output_log);
  EXPECT_EQ(term.lines, std::vector<std::string>(4, ""));
  // A due form feed goes out as a record of its own before the next output log line, and writing
  // it clears the flag, so it appears once.
  iomb2.form_feed_due = 1;
  write("page 2", dest_output_log);
  EXPECT_EQ(iomb2.form_feed_due, 0);
  // A suspended log stays open but takes no records; the line written now must be absent from the
  // file after the close.
  iomb2.output_log_state = log_suspended;
  write("not logged", dest_output_log);
  close_log(iomb2.io_log, iomb2.io_log_state);
  close_log(iomb2.output_log, iomb2.output_log_state);
  // The I/O log has just the four empty lines, since "page 2" went to the output log alone and the
  // form feed belongs to that log.
  EXPECT_EQ(file_contents(dir / "io"), " \n \n \n \n");
  EXPECT_EQ(file_contents(dir / "out"), " \n \n \n \n\f\npage 2\n");
}

TEST_F(SqlrunTerminalIo, TranslationForTerminalAndLogs) {
  // One character of each kind: a tab and the C1 control 0x85, which become carets everywhere,
  // then 0xE9, which Latin-1 can hold, and 0x20AC, which it cannot.
  const std::vector<std::uint32_t> line = {'a', '\t', 'b', 0x85, 0xE9, 0x20AC};
  open_log(iomb2.io_log, iomb2.io_log_state, dir / "latin1", text_latin1);
  open_log(iomb2.output_log, iomb2.output_log_state, dir / "utf8", text_utf8);
  ouremb2_c(status(), line.data(), static_cast<std::int32_t>(line.size()), dest_screen_and_output_log);
  close_log(iomb2.io_log, iomb2.io_log_state);
  close_log(iomb2.output_log, iomb2.output_log_state);
  // The test terminal's text shows characters above ASCII as decimal numbers in braces: 0xE9 is
  // {233} and 0x20AC is {8364}, so both reached the terminal unchanged.
  EXPECT_EQ(term.lines.at(0), "a^b^{233}{8364}");
  // The same line is encoded per log: Latin-1 stores 0xE9 as one byte and replaces 0x20AC with
  // 0xBF, while UTF-8 writes two and three bytes.
  EXPECT_EQ(file_contents(dir / "latin1"), "a^b^\xE9\xBF\n");
  EXPECT_EQ(file_contents(dir / "utf8"), "a^b^\xC3\xA9\xE2\x82\xAC\n");

  std::vector<std::uint32_t> out(line.size());
  translatemb2_c(out.data(), line.data(), static_cast<std::int32_t>(line.size()), translate_ascii);
  // ASCII mode has the caret as its only substitute, so the last three characters of the line all
  // turn into it.
  EXPECT_EQ(narrow(out), "a^b^^^");
}

// The edges of the ranges each mode shows: controls, DEL and the C1 controls as the caret
// everywhere, above ASCII or above Latin-1 as the mode's substitute.
TEST_F(SqlrunTerminalIo, TranslationAtTheRangeEdges) {
  // Neighbouring values lie on both sides of each limit: 0x1F and 0x20, 0x7E and 0x7F, 0x9F and
  // 0xA0, 0xFF and 0x100. The last value is the highest Unicode code point.
  const std::vector<std::uint32_t> line = {0x1F, 0x20, 0x7E, 0x7F, 0x9F, 0xA0, 0xFF, 0x100, 0x10FFFF};
  const struct {
    std::int32_t mode;
    std::vector<std::uint32_t> shown;
  } cases[] = {
      {translate_terminal, {'^', 0x20, 0x7E, '^', '^', 0xA0, 0xFF, 0x100, 0x10FFFF}},
      {translate_ascii, {'^', 0x20, 0x7E, '^', '^', '^', '^', '^', '^'}},
      {translate_latin1, {'^', 0x20, 0x7E, '^', '^', 0xA0, 0xFF, 191, 191}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint32_t> out(line.size());
    translatemb2_c(out.data(), line.data(), static_cast<std::int32_t>(line.size()), c.mode);
    EXPECT_EQ(out, c.shown) << "mode " << c.mode;
  }
}

// A line of printable ASCII goes out as it is; one character outside it, wherever it stands
// in a line of any length, is still translated on the terminal and in the log.
TEST_F(SqlrunTerminalIo, OneCharacterOutsidePrintableAsciiIsTranslatedWhereverItStands) {
  for (const std::uint32_t outside : {0x1Fu, 0x7Fu, 0x9Fu}) {
    for (std::size_t length = 1; length <= 21; ++length) {
      // `at == length` plants no outside character and so checks the unchanged line. Length 3
      // gives four rounds, with the character at 0, 1, 2 and nowhere.
      for (std::size_t at = 0; at <= length; ++at) {
        SCOPED_TRACE(std::to_string(outside) + " " + std::to_string(length) + " " + std::to_string(at));
        std::vector<std::uint32_t> line(length);
        // Even positions climb from 0x20 and odd ones fall from 0x7E. At the longest length they
        // reach 0x34 and 0x6B, so the filler never leaves printable ASCII.
        for (std::size_t k = 0; k < length; ++k) line[k] = k % 2 == 0 ? 0x20 + k : 0x7E - k;
        line.back() = 'z';  // no trailing blank to drop
        // The expected text is taken before the outside character is planted; the same position
        // then gets the caret.
        std::string shown(line.begin(), line.end());
        if (at < length) {
          line[at] = outside;
          shown[at] = '^';
        }
        term.lines.clear();
        open_log(iomb2.output_log, iomb2.output_log_state, dir / "out", text_latin1);
        ouremb2_c(status(), line.data(), static_cast<std::int32_t>(line.size()), dest_screen_and_output_log);
        close_log(iomb2.output_log, iomb2.output_log_state);
        // Has to be an ASSERT: the next check indexes the first line and must not run when none
        // was written.
        ASSERT_EQ(term.lines.size(), 1u);
        EXPECT_EQ(term.lines[0], shown);
        EXPECT_EQ(file_contents(dir / "out"), shown + "\n");
      }
    }
  }
}

// Closing the descriptor underneath the log makes a later flush fail. The loop stops at the first
// nonzero code, so that the failing write's status is the one examined; ten records of 900
// characters are its upper limit.
TEST_F(SqlrunTerminalIo, LogWriteErrorReportsTheOsError) {
  open_log(iomb2.output_log, iomb2.output_log_state, dir / "out");
  ::close(iomb2.output_log[text_descriptor]);
  // Records fill the log's buffer until a write reaches the closed descriptor.
  for (int i = 0; i < 10 && code() == 0; ++i) write(std::string(900, 'x'), dest_output_log);
  EXPECT_LT(code(), 0);
  EXPECT_NE(iomb2.os_error, 0);
  // A failed write does not switch the log off; its state stays active.
  EXPECT_EQ(iomb2.output_log_state, log_active);
  // The descriptor is already closed, so the log record is cleared by hand instead of being passed
  // to `close_log`.
  iomb2.output_log.fill(0);
  iomb2.output_log_state = log_inactive;
}

// The input log gets just the typed line, the I/O log the prompt and line joined. For a secret the
// I/O log keeps the prompt alone and the input log gets nothing.
TEST_F(SqlrunTerminalIo, TerminalLinesAreLoggedNotEchoed) {
  term.input = {wide("select 1;"), wide("secret")};
  open_log(iomb2.input_log, iomb2.input_log_state, dir / "in");
  open_log(iomb2.io_log, iomb2.io_log_state, dir / "io");
  EXPECT_EQ(read("SQL>"), "select 1;");
  EXPECT_EQ(read("Password: ", read_mode_secret), "secret");
  // The `read` helper returns "#" and the result code when the code is not 0; "#4" is
  // read_end_of_input. This read leaves no record in either log.
  EXPECT_EQ(read("SQL>"), "#4");  // end of input
  close_log(iomb2.input_log, iomb2.input_log_state);
  close_log(iomb2.io_log, iomb2.io_log_state);
  EXPECT_EQ(term.prompts, (std::vector<std::string>{"SQL>", "Password: ", "SQL>"}));
  EXPECT_EQ(term.silent_reads, (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(term.lines.empty());
  EXPECT_EQ(file_contents(dir / "in"), "select 1;\n");
  EXPECT_EQ(file_contents(dir / "io"), "SQL>select 1;\nPassword: \n");
}

// From the terminal, a line one character longer than `work32_size` is an error. A file line of
// that length is instead split over several reads.
TEST_F(SqlrunTerminalIo, TerminalReadErrorIsReported) {
  term.input = {wide(std::string(work32_size + 1, 'x'))};
  EXPECT_EQ(read("SQL>"), "#-806");
}

TEST_F(SqlrunTerminalIo, FileLinesAreEchoedInPiecesAndTheFileEnds) {
  // 200 characters: the first piece breaks after the last separator within 76.
  const std::string line = std::string(60, 'a') + "," + std::string(10, 'b') + "+" + std::string(128, 'c');
  push_read_file("f.sql", line + "\nsecond\n");
  // The caller gets the line whole; cutting it into pieces concerns the echo alone.
  EXPECT_EQ(read("SQL>"), line);
  ASSERT_EQ(term.lines.size(), 3u);
  // The "+" is character 60 + 1 + 10 + 1 = 72, so the first piece ends there. The 128 characters
  // left have no separator and are cut at 76, which leaves 52 for the third piece.
  EXPECT_EQ(term.lines[0], "SQL>" + line.substr(0, 72));
  EXPECT_EQ(term.lines[1], line.substr(72, 76));
  EXPECT_EQ(term.lines[2], line.substr(148));
  // With ECHO off the file line is still read and returned, but the count of terminal lines stays
  // at 3.
  iomb2.echo = 0;
  EXPECT_EQ(read("SQL>"), "second");
  EXPECT_EQ(term.lines.size(), 3u);
  // The end of a READ file is a result of its own, "#1", and takes the input level back to the
  // terminal. The caller has to read again to get the next line.
  EXPECT_EQ(read("SQL>"), "#1");
  EXPECT_EQ(iomb2.input_level, 1);
  // While a file supplies the lines the terminal is never prompted; the prompt shows up as the
  // start of the echo instead.
  EXPECT_TRUE(term.prompts.empty());
}

// Under read_all the file answers the password prompt too; under read_command it supplies commands
// only and the secret is asked for at the terminal. In neither case does the secret reach the echo
// or the I/O log.
TEST_F(SqlrunTerminalIo, SecretsComeFromTheFileOrTheTerminalByReadMode) {
  term.input = {wide("typed")};
  open_log(iomb2.io_log, iomb2.io_log_state, dir / "io");
  push_read_file("all.sql", "from-file\n", read_all);
  EXPECT_EQ(read("Password: ", read_mode_secret), "from-file");
  EXPECT_TRUE(term.lines.empty());  // no echo
  // This read uses up the end of the first file, so that the second one is pushed from terminal
  // level.
  EXPECT_EQ(read("SQL>"), "#1");
  push_read_file("command.sql", "connect\n", read_command);
  EXPECT_EQ(read("Password: ", read_mode_secret), "typed");
  // The secret typed in between took nothing from the file: its first line is still the next
  // command.
  EXPECT_EQ(read("SQL>"), "connect");
  close_log(iomb2.io_log, iomb2.io_log_state);
  // The ended file's read logs nothing.
  EXPECT_EQ(file_contents(dir / "io"), "Password: \nPassword: \nSQL>connect\n");
}

TEST_F(SqlrunTerminalIo, LongFileLinesContinueInTheNextRead) {
  // Four characters more than one read can return, so the line needs exactly two reads in line
  // mode.
  const std::string long_line = std::string(work32_size, 'x') + "tail";
  iomb2.echo = 0;
  push_read_file("long.sql", long_line + "\nnext\n" + long_line + "\nlast\n");
  EXPECT_EQ(read("SQL>"), std::string(work32_size, 'x'));
  // The flag tells the caller that the text just returned is not the end of its line; the read
  // that delivers the rest clears it.
  EXPECT_EQ(iomb2.read_continues, 1);
  EXPECT_EQ(read("SQL>"), "tail");
  EXPECT_EQ(iomb2.read_continues, 0);
  EXPECT_EQ(read("SQL>"), "next");
  // An answer keeps what fits and drops the rest of its line.
  EXPECT_EQ(read("Name: ", read_mode_answer), std::string(work32_size, 'x'));
  // Getting "last" and not "tail" shows that the answer read skipped the rest of its long line.
  EXPECT_EQ(read("SQL>"), "last");
  EXPECT_EQ(read("SQL>"), "#1");
}

// The 8-bit reader reports the length typed and fills the field up to its capacity with blanks:
// "abc" gives length 3 and five blanks. A character beyond Latin-1 arrives as the substitute byte
// 0xBF.
TEST_F(SqlrunTerminalIo, NarrowAndWideAnswersArePadded) {
  term.input = {wide("abc"), {'x', 0x20AC}};
  std::array<std::uint8_t, 8> field{};
  std::int32_t length = 0;
  rprmb2_c(status(), reinterpret_cast<const std::uint8_t*>("Name: "), 6, field.data(), 8, &length, read_mode_answer);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::string(field.begin(), field.end()), "abc     ");
  rprmb2_c(status(), reinterpret_cast<const std::uint8_t*>("Name: "), 6, field.data(), 8, &length, read_mode_answer);
  EXPECT_EQ(std::string(field.begin(), field.begin() + 2), "x\xBF");
  EXPECT_EQ(term.prompts.at(0), "Name: ");
}

// Only literals after USING of a CONNECT TO are masked. A doubled quote stays inside its literal,
// and a literal joined with "&" is masked as well. One left open hides the next line up to its
// closing quote, which is why "still secret'" is logged as a single quote.
TEST_F(SqlrunTerminalIo, PasswordsOfConnectCommandsAreMaskedInTheLogs) {
  struct Case {
    std::vector<std::string> lines;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {{"connect to 'db' user 'u' using 'pw';"}, "connect to 'db' user 'u' using '****';"},
      {{"CONNECT TO :db USER :u USING 'it''s' & 'more';"}, "CONNECT TO :db USER :u USING '****' & '****';"},
      {{"connect to 'db' user 'u'", "  using 'pw';", "select 'using' from t using 'x';"},
       "connect to 'db' user 'u'|  using '****';|select 'using' from t using 'x';"},
      {{"connect to 'db' using 'open", "still secret'", "-- using 'x'"},
       "connect to 'db' using '****|'|-- using 'x'"},
      {{"connect;", "insert into t values ('using', 'pw');"}, "connect;|insert into t values ('using', 'pw');"},
  };
  for (const Case& c : cases) {
    // All lines go through one shared mask, so without the reset a case would start in the
    // statement state the previous one left.
    log_password_mask().reset();
    std::string logged;
    for (const std::string& line : c.lines) {
      if (!logged.empty()) logged += "|";
      logged += narrow(log_password_mask().apply(wide(line)));
    }
    EXPECT_EQ(logged, c.logged);
  }
}

// Lines that no log takes are only followed; the last line is logged. Following must leave
// the mask where logging them would have: a ";" ends a statement only outside strings and
// comments, wherever it stands in the line.
TEST_F(SqlrunTerminalIo, FollowedLinesLeaveTheMaskWhereLoggedOnesWould) {
  struct Case {
    std::vector<std::string> followed;
    std::string last;
    std::string logged;
  };
  // A ";" inside a string or comment does not end the statement while more text follows, so a
  // later CONNECT is no command and stays unmasked. As the last nonblank character of a line it
  // does end it, even there: after "select 1 -- ;" the password is masked.
  const std::vector<Case> cases = {
      {{"insert into t values ('a;b', 1)"}, "connect to 'db' using 'pw';", "connect to 'db' using 'pw';"},
      {{"select \"a;b\" from t"}, "connect to 'db' using 'pw';", "connect to 'db' using 'pw';"},
      {{"select 1 -- ; not an end"}, "connect to 'db' using 'pw';", "connect to 'db' using 'pw';"},
      {{"select 'it''s;' from t"}, "connect to 'db' using 'pw';", "connect to 'db' using 'pw';"},
      {{"select 'a; connect to 'db' using"}, "'pw';", "'pw';"},
      {{"select \"a; connect to 'db' using"}, "'pw';", "'pw';"},
      {{"select 1 -- ; connect to 'db' using"}, "'pw';", "'pw';"},
      {{"select x-1 from t; connect to 'db' user 'u'"}, "using 'pw';", "using '****';"},
      {{"update t set a = 1;"}, "connect to 'db' using 'pw';", "connect to 'db' using '****';"},
      {{"select 1 from t", "where a = 'x;';", "  select 2 from t;"},
       "connect to 'db' using 'pw';",
       "connect to 'db' using '****';"},
      {{"insert into t values (1, 'x;');  "}, "connect to 'db' using 'pw';", "connect to 'db' using '****';"},
      {{"select 'open;"}, "connect to 'db' using 'pw';", "connect to 'db' using '****';"},
      {{"select 1 -- ;"}, "connect to 'db' using 'pw';", "connect to 'db' using '****';"},
      {{"select 1;\t"}, "connect to 'db' using 'pw';", "connect to 'db' using '****';"},
      {{"select 'a' from t"}, "using 'pw';", "using 'pw';"},
  };
  for (const Case& c : cases) {
    // Each case runs twice against the same expected text, once with `follow` and once with
    // `apply`, which proves that both leave the same state.
    for (const bool follow : {true, false}) {
      log_password_mask().reset();
      for (const std::string& line : c.followed) {
        if (follow)
          log_password_mask().follow(wide(line));
        else
          log_password_mask().apply(wide(line));
      }
      EXPECT_EQ(narrow(log_password_mask().apply(wide(c.last))), c.logged)
          << c.followed.front() << " " << follow;
    }
  }
}

// Masking touches the logs only: the caller still receives the real password, which it needs to
// connect.
TEST_F(SqlrunTerminalIo, InputLogGetsTheMaskedConnect) {
  term.input = {wide("connect to 'db' user 'u' using 'pw';")};
  open_log(iomb2.input_log, iomb2.input_log_state, dir / "in");
  open_log(iomb2.io_log, iomb2.io_log_state, dir / "io");
  EXPECT_EQ(read("SQL>"), "connect to 'db' user 'u' using 'pw';");
  close_log(iomb2.input_log, iomb2.input_log_state);
  close_log(iomb2.io_log, iomb2.io_log_state);
  EXPECT_EQ(file_contents(dir / "in"), "connect to 'db' user 'u' using '****';\n");
  EXPECT_EQ(file_contents(dir / "io"), "SQL>connect to 'db' user 'u' using '****';\n");
}

TEST_F(SqlrunTerminalIo, TheMaskFollowsLinesThatNoLogTakes) {
  log_password_mask().reset();
  term.input = {wide("connect to 'db' user 'u' using"), wide("'pw';")};
  EXPECT_EQ(read("SQL>"), "connect to 'db' user 'u' using");
  // The log is opened between the two halves of the command. Its only line can be masked solely
  // because the reader passed the first half to the mask while no log was open.
  open_log(iomb2.input_log, iomb2.input_log_state, dir / "in");
  EXPECT_EQ(read("SQL&"), "'pw';");
  close_log(iomb2.input_log, iomb2.input_log_state);
  EXPECT_EQ(file_contents(dir / "in"), "'****';\n");
}

TEST(SqlrunConversions, NumbersTextAndComparison) {
  std::array<std::uint32_t, 6> field{};
  // Starts at a value the conversion does not return here, so that the 0 checked below must have
  // been stored by the call.
  std::int32_t status = -7;
  convint2utf32mb2_c(-42, field.data(), 6, &status);
  EXPECT_EQ(narrow(field), "   -42");
  EXPECT_EQ(status, 0);
  // Seven digits do not fit in six places: the field is filled with nines and the status is 2.
  convint2utf32mb2_c(1234567, field.data(), 6, &status);
  EXPECT_EQ(narrow(field), "999999");
  EXPECT_EQ(status, 2);

  struct Case {
    std::string text;
    std::int32_t status, value;
  };
  // Leading blanks are allowed; a stray character, a number beyond 32 bits and an empty text each
  // give -1.
  for (const Case& c : {Case{"  17", 0, 17}, Case{"12a", -1, 0}, Case{"99999999999", -1, 0}, Case{"", -1, 0}}) {
    std::vector<std::uint32_t> text = wide(c.text);
    std::int32_t value = 0;
    convutf322intmb2_c(text.data(), static_cast<std::int32_t>(text.size()), &value, &status);
    EXPECT_EQ(status, c.status) << c.text;
    if (c.status == 0) {
      EXPECT_EQ(value, c.value);
    }
  }

  const std::vector<std::uint32_t> a = {'a', 'b', 'c'};
  // The result is 0 for equal texts, otherwise the position of the first difference counted from
  // 1, negative when the UTF-32 text is the smaller: "abc" against "abd" gives -3, against "aac"
  // 2.
  EXPECT_EQ(cuamb2_c(a.data(), reinterpret_cast<const std::uint8_t*>("abc"), 3), 0);
  EXPECT_EQ(cuamb2_c(a.data(), reinterpret_cast<const std::uint8_t*>("abd"), 3), -3);
  EXPECT_EQ(cuamb2_c(a.data(), reinterpret_cast<const std::uint8_t*>("aac"), 3), 2);

  std::array<std::uint32_t, 4> filled{};
  fillutfmb2_c(filled.data(), 3, '-');
  // Only three of the four cells were asked for, so the last must still be zero. The zero is
  // appended as a character because a string literal would end at it.
  EXPECT_EQ(narrow(filled), std::string("---") + '\0');
}

}  // namespace
}  // namespace tavik::sqlrun::testing
