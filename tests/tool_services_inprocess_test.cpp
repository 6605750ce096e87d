// The client tool services on the in-process road: the dynamic-SQL module's statements,
// parameters, rows laid out in columns and diagnostics, the fixed statements and the sign-on
// screen, through the real interface, request layer and engine on a generated database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "client/hli/inquiries.h"
#include "client/tools/tool_services.h"
#include "runtime/term/term_test_support.h"
#include "tests/engine_home_test_support.h"

namespace {

namespace tt = tavik::tools;

// SignOnScreen types this text at the password prompt and searches the terminal output for it as a
// literal, so a change here must be made there too.
constexpr std::string_view tools_password = "Secret1";
constexpr std::string_view tools_database = "sales";

// A blank-padded record of 128-byte fields.
std::vector<std::uint8_t> fields(std::initializer_list<std::string_view> texts) {
  // The whole record starts as blanks, so a short or empty text needs no padding of its own.
  // fields({"SYSADM", "Secret1"}) gives 256 bytes with the user at 0 and the password at 128, and
  // no terminating zero anywhere.
  std::vector<std::uint8_t> bytes(texts.size() * tt::fixed_text_bytes, ' ');
  std::size_t at = 0;
  for (std::string_view t : texts) {
    // A text longer than its field is cut, so it cannot run into the next one.
    std::memcpy(bytes.data() + at, t.data(), std::min<std::size_t>(t.size(), tt::fixed_text_bytes));
    at += tt::fixed_text_bytes;
  }
  return bytes;
}

// Runs one numbered statement and hands back its status. The two records are taken by value, so
// the call gets writable buffers of its own, and anything it writes into them is lost on return. A
// test that needs the output, such as the current names, calls dynme2_c itself.
std::int32_t fixed(std::int32_t number, std::vector<std::uint8_t> a1 = fields({"", ""}),
                   std::vector<std::uint8_t> a2 = fields({"", ""})) {
  // The start value is one that no check expects exactly, so a status the call never sets cannot
  // pass for 0 or 1.
  std::int32_t status = -99;
  dynme2_c(&status, number, a1.data(), a2.data());
  return status;
}

// The first record carries the database name and an empty second field, the second record the user
// and the password. The result is 0 on success and negative when the sign-on is refused.
std::int32_t connect_as(std::string_view password) {
  return fixed(tt::fixed_connect_to, fields({tools_database, ""}), fields({"SYSADM", password}));
}

// One word of the session inquiry (items 5 and 7).
std::int32_t inquiry_word(std::int32_t item) {
  std::array<std::int32_t, 3> status{};
  std::int32_t value = -1;
  const std::int32_t length = 4;
  dbinq4(status.data(), &item, nullptr, reinterpret_cast<char*>(&value), &length);
  // A failed inquiry gives -1, which cannot be mistaken for the 0 or 1 the tests compare with.
  return status[0] == 0 ? value : -1;
}

// Turns each byte into one character, which is right for ASCII only. Statements with other
// characters are written as U"" literals and go straight to the wide overload of prepared.
std::u32string wide(std::string_view s) { return std::u32string(s.begin(), s.end()); }
// Takes exactly n characters, since the module's output is counted and not terminated. Everything
// from 128 up becomes '?', so rows with national characters are compared as u32string and go
// through here only for failure messages.
std::string narrow(const std::uint32_t* text, std::int32_t n) {
  std::string s;
  for (std::int32_t i = 0; i < n; ++i) s += text[i] < 128 ? static_cast<char>(text[i]) : '?';
  return s;
}

// Prepares a statement on a zeroed handle and returns that handle. The outcome lies in its status
// word, which the caller has to check before using the other words. The length passed is in
// characters, not bytes.
std::array<std::int32_t, tt::handle_words> prepared(std::u32string_view t) {
  std::array<std::int32_t, tt::handle_words> h{};
  uni_cmpmi4_c(h.data(), reinterpret_cast<const std::uint32_t*>(t.data()),
               static_cast<std::int32_t>(t.size()));
  return h;
}
// The widened copy is a temporary that lives until the inner call has returned, long enough for
// the prepare to read it.
std::array<std::int32_t, tt::handle_words> prepared(std::string_view text) { return prepared(wide(text)); }

// One generated database serves all tests of the suite, so what a test commits stays for the later
// ones. Each test therefore uses table names of its own, makes its own connection and ends it
// again.
class ToolServicesInProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The mode is set before the database is made and before any test connects. The last argument
    // replaces a value inherited from the caller's environment.
    setenv("TAVIK_MODE", "single", 1);
    // A fatal failure inside a helper returns from that helper only. The macro makes this function
    // stop as well, and a home left empty is then caught by SetUp and skipped by the removal in
    // TearDownTestSuite.
    ASSERT_NO_FATAL_FAILURE(
        tavik::testing::generated_database(SYSDBMAKE, tools_database, tools_password, library_, home_));
  }
  static void TearDownTestSuite() {
    unsetenv("TAVIK_SQLHOSTS");
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }
  void SetUp() override { ASSERT_FALSE(home_.empty()) << "no database"; }

  static inline void* library_ = nullptr;
  static inline std::string home_;
};

// The sign-on screen in a pseudo-terminal; it runs first, so that the child it forks starts
// from a process in which no engine has started yet.
TEST_F(ToolServicesInProcess, SignOnScreen) {
  using tavik::testing::Exchange;
  // Runs in the forked child, whose only way to report is the returned string: status, first 6
  // bytes of the user, first 7 of the password, and whether the password was wiped, joined by '|'.
  // The checks themselves are made in the parent.
  const auto screen = [] {
    std::array<std::uint8_t, tt::fixed_text_bytes> user{};
    std::array<std::int32_t, 2> results{};
    std::int32_t status = -99;
    const std::string db(tools_database);
    luhts3_c(&status, reinterpret_cast<const std::uint8_t*>(db.data()), static_cast<std::int32_t>(db.size()),
             user.data(), static_cast<std::int32_t>(user.size()), results.data(), nullptr, nullptr, nullptr);
    std::array<std::uint8_t, tt::fixed_text_bytes> password{};
    // The sign-on call does not return the password; it is fetched separately here. The second
    // fetch below has to give nothing but zero bytes, because the password is handed out once.
    lugpw0(password.data());
    std::array<std::uint8_t, tt::fixed_text_bytes> again{};
    lugpw0(again.data());
    const bool wiped = std::all_of(again.begin(), again.end(), [](std::uint8_t b) { return b == 0; });
    // Only a successful sign-on leaves a connection to end before the child finishes.
    if (status == 0) fixed(tt::fixed_disconnect_all);
    // The 6 and 7 bytes are the lengths of "SYSADM" and "Secret1". After a failed sign-on these
    // parts carry no expected value, so those cases compare only the start of the string.
    return std::to_string(status) + "|" + std::string(user.begin(), user.begin() + 6) + "|" +
           std::string(password.begin(), password.begin() + 7) + "|" + (wiped ? "wiped" : "kept");
  };
  // The user is typed in lower case and comes back as SYSADM, while the password keeps its case.
  const auto good = tavik::testing::run_on_pty(screen, {{"User: ", "sysadm\n"}, {"Password: ", "Secret1\n"}});
  EXPECT_EQ(good.result, "0|SYSADM|Secret1|wiped") << good.output;
  EXPECT_EQ(good.output.find("Secret1"), std::string::npos) << "the password is not echoed";

  // Character 4 is Ctrl-D, the end of input on a terminal. Giving up at the user prompt yields
  // status 1, the same as answering the password prompt with "!" below; a refused password instead
  // yields a negative code.
  const auto ended = tavik::testing::run_on_pty(screen, {{"User: ", "\x04"}});
  EXPECT_EQ(ended.result.substr(0, 2), "1|") << ended.output << ended.exit_code;
  const auto bang = tavik::testing::run_on_pty(screen, {{"User: ", "SYSADM\n"}, {"Password: ", "!\n"}});
  EXPECT_EQ(bang.result.substr(0, 2), "1|") << bang.output;

  const auto bad = tavik::testing::run_on_pty(screen, {{"User: ", "SYSADM\n"}, {"Password: ", "nope\n"}});
  EXPECT_EQ(bad.result.substr(0, 7), "-14006|") << bad.output;
  EXPECT_NE(bad.output.find("error -14006"), std::string::npos)
      << "the diagnostic is printed: " << bad.output;
}

TEST_F(ToolServicesInProcess, FixedStatementsConnectSwitchAndDisconnect) {
  // The refused attempt comes first, so the connect after it also shows that a failure does not
  // block the next sign-on.
  EXPECT_LT(connect_as("wrong"), 0);
  ASSERT_EQ(connect_as(tools_password), 0);
  auto server = fields({""});
  auto connection = fields({""});
  // The status pointer may be null. The call is then repeated with a status to check the result.
  dynme2_c(nullptr, tt::fixed_current_names, server.data(), connection.data());
  std::int32_t status = -99;
  dynme2_c(&status, tt::fixed_current_names, server.data(), connection.data());
  EXPECT_EQ(status, 0);
  // Six characters are compared for a five-letter name: the blank after "sales" shows that the
  // name ends there and the field is padded.
  EXPECT_EQ(std::string(server.begin(), server.begin() + 6), "sales ");

  // The probe runs while a transaction is active, which it leaves so.
  EXPECT_EQ(fixed(tt::fixed_start_transaction), 0);
  EXPECT_EQ(fixed(tt::fixed_probe), 0) << "the connection is usable";
  EXPECT_EQ(inquiry_word(5), 1);
  EXPECT_EQ(fixed(tt::fixed_rollback), 0);

  // Item 7 of the inquiry follows the transaction mode: 1 after the explicit start, 0 after the
  // implicit one. Item 5 follows the transaction itself: 1 once started, 0 after the rollback.
  EXPECT_EQ(fixed(tt::fixed_start_explicit), 0);
  EXPECT_EQ(inquiry_word(7), 1);
  EXPECT_EQ(fixed(tt::fixed_start_implicit), 0);
  EXPECT_EQ(inquiry_word(7), 0);
  EXPECT_EQ(fixed(tt::fixed_start_transaction), 0);
  EXPECT_EQ(inquiry_word(5), 1);
  EXPECT_EQ(fixed(tt::fixed_rollback), 0);
  EXPECT_EQ(inquiry_word(5), 0);

  // The inquiry just showed that no transaction is active, so this checks that a rollback with
  // nothing to undo still succeeds.
  EXPECT_EQ(fixed(tt::fixed_rollback), 0);
  EXPECT_EQ(fixed(tt::fixed_disconnect_all), 0);
  // Without a connection, asking for the names is not an error but gives the positive status 1,
  // whereas the probe fails with a negative one.
  EXPECT_EQ(fixed(tt::fixed_current_names), 1);
  EXPECT_LT(fixed(tt::fixed_probe), 0) << "no usable connection";

  // The sign-off: one line with the session's time, then every connection is ended.
  ASSERT_EQ(connect_as(tools_password), 0);
  ::testing::internal::CaptureStdout();
  byes3();
  // The capture works on the file descriptor, so text still held in the stdio buffer must be
  // pushed out before it is read.
  std::fflush(stdout);
  const std::string said = ::testing::internal::GetCapturedStdout();
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The last digit of the seconds is left open, so any session under ten seconds passes.
  EXPECT_EQ(said.rfind("Session time 00:00:0", 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(fixed(tt::fixed_current_names), 1);
}

TEST_F(ToolServicesInProcess, DynamicStatementsParametersRowsAndDiagnostics) {
  ASSERT_EQ(connect_as(tools_password), 0);
  // The module is started once a connection exists, and is ended again before that connection
  // goes.
  uni_inimi4();
  auto create = prepared("CREATE TABLE tools_t (n INTEGER, s VARCHAR(8))");
  ASSERT_EQ(create[tt::handle_status], 0);
  EXPECT_EQ(create[tt::handle_columns], 0);
  // Execution works on the prepared handle and overwrites its status word, so the status is
  // checked once after the prepare and once more here.
  uni_exemi4(create.data());
  ASSERT_EQ(create[tt::handle_status], 0);

  auto insert = prepared("INSERT INTO tools_t VALUES (7, 'seven')");
  ASSERT_EQ(insert[tt::handle_status], 0);
  EXPECT_EQ(insert[tt::handle_kind], tt::kind_insert);
  EXPECT_EQ(insert[tt::handle_inputs], 0);
  EXPECT_EQ(insert[tt::handle_columns], 0);
  uni_exemi4(insert.data());
  EXPECT_EQ(insert[tt::handle_status], 0);
  EXPECT_EQ(insert[tt::handle_row_count], 1);

  // A parameterised INSERT: a number, and a NULL through flag 0.
  auto with_inputs = prepared("INSERT INTO tools_t VALUES (?, ?)");
  ASSERT_EQ(with_inputs[tt::handle_status], 0);
  ASSERT_EQ(with_inputs[tt::handle_inputs], 2);
  std::array<std::uint32_t, 32> name{};
  // The length goes in as the size of the buffer and is set afresh before the next call, which
  // must not see what this one left in it.
  std::int32_t name_length = static_cast<std::int32_t>(name.size());
  std::int32_t nullable = -1;
  uni_gdvmi4_c(with_inputs.data(), 2, name.data(), &name_length, &nullable);
  EXPECT_EQ(with_inputs[tt::handle_status], 0);
  EXPECT_EQ(nullable, 1);
  name_length = static_cast<std::int32_t>(name.size());
  uni_gdvmi4_c(with_inputs.data(), 3, name.data(), &name_length, &nullable);
  // Parameters count from 1. A position past the last one gives a positive status, not a negative
  // error.
  EXPECT_GT(with_inputs[tt::handle_status], 0) << "no third parameter";
  const std::u32string twelve = U"12";
  // Values are passed as text whatever the column's type, here two characters for an INTEGER. The
  // last argument is 1 for a value and 0 for NULL, which needs neither text nor length. This
  // execution inserts (12, NULL).
  uni_sdvmi4_c(with_inputs.data(), 1, reinterpret_cast<const std::uint32_t*>(twelve.data()), 2, 1);
  uni_sdvmi4_c(with_inputs.data(), 2, nullptr, 0, 0);
  uni_exemi4(with_inputs.data());
  EXPECT_EQ(with_inputs[tt::handle_status], 0);
  // The same handle is executed again with new values and no second prepare. It inserts (NULL,
  // 'x'), so the table then holds three rows.
  uni_sdvmi4_c(with_inputs.data(), 1, nullptr, 0, 0);
  const std::u32string text = U"x";
  uni_sdvmi4_c(with_inputs.data(), 2, reinterpret_cast<const std::uint32_t*>(text.data()), 1, 1);
  uni_exemi4(with_inputs.data());
  EXPECT_EQ(with_inputs[tt::handle_status], 0);

  // A query with an input value is described for both its columns and its inputs.
  auto filtered = prepared("SELECT s FROM tools_t WHERE n = ?");
  ASSERT_EQ(filtered[tt::handle_status], 0);
  EXPECT_EQ(filtered[tt::handle_kind], tt::kind_query);
  EXPECT_EQ(filtered[tt::handle_columns], 1);
  EXPECT_EQ(filtered[tt::handle_inputs], 1);

  auto query = prepared("SELECT s, n FROM tools_t ORDER BY n");
  ASSERT_EQ(query[tt::handle_status], 0);
  EXPECT_EQ(query[tt::handle_kind], tt::kind_query);
  EXPECT_EQ(query[tt::handle_columns], 2);
  uni_opnmi4(query.data());
  ASSERT_EQ(query[tt::handle_status], 0);
  // Both limits exceed every column width in this table, so nothing is cut. The first applies to
  // binary columns, the second to character columns.
  const std::int32_t big = 100, chars = 100;
  uni_mxlmi4(query.data(), &big, &chars);
  std::vector<std::uint32_t> header(4000, U' ');
  // Four characters cannot hold the 20-character header. The refusal does not spoil the open
  // query: the next call, with the full size, succeeds on the same handle.
  std::int32_t header_length = 4;
  uni_hdrmi4_c(query.data(), header.data(), &header_length, 80);
  EXPECT_LT(query[tt::handle_status], 0) << "a header longer than the buffer is refused";
  header_length = static_cast<std::int32_t>(header.size());
  uni_hdrmi4_c(query.data(), header.data(), &header_length, 80);
  ASSERT_EQ(query[tt::handle_status], 0);
  EXPECT_EQ(narrow(header.data(), header_length), "S        N          ");
  std::int32_t status = -1, offset = -1, length = -1;
  // This call takes no handle and answers from the layout the module holds. Columns count from 1
  // but offsets from 0: S takes 8 positions and one blank follows, so N starts at 9 and is 11
  // long. A column past the last gives status 1.
  uni_oflmi4_c(&status, &offset, &length, 2);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(offset, 9);
  EXPECT_EQ(length, 11);
  uni_oflmi4_c(&status, &offset, &length, 3);
  EXPECT_EQ(status, 1);

  // One line for every row, as a listing keeps it: each row is laid out whole, the blank
  // between the cells too, and nothing of the row before shows through.
  std::vector<std::string> rows;
  std::array<std::uint32_t, 64> row{};
  // The marks are set once, outside the loop, so any position a fetch fails to write would show up
  // as '#' or as a character of the row before.
  row.fill(U'#');
  for (;;) {
    // The fetch replaces the buffer size with the length of the row, so the size has to be
    // restored on every round.
    std::int32_t row_length = static_cast<std::int32_t>(row.size());
    uni_fetmi4_c(query.data(), 6, row.data(), &row_length, U' ');
    // The loop stops on errors as well as at the end of the rows; the check for 100, the SQL code
    // for no more data, tells the two apart.
    if (query[tt::handle_status] != 0) break;
    rows.push_back(narrow(row.data(), row_length));
  }
  EXPECT_EQ(query[tt::handle_status], 100);
  // S is VARCHAR(8), N an INTEGER of 11 positions, one blank between them.
  const auto laid_out = [](std::string s, std::string n) {
    // Text is set to the left and numbers to the right, so ("seven", "7") becomes "seven", 3
    // blanks, the separator, 10 blanks and "7", 20 characters in all. The arguments must fit 8 and
    // 11 positions, or the unsigned subtraction wraps.
    return s + std::string(8 - s.size(), ' ') + " " + std::string(11 - n.size(), ' ') + n;
  };
  // A NULL is shown as "-" aligned like its column, and the row whose n is NULL sorts last.
  EXPECT_EQ(rows,
            (std::vector<std::string>{laid_out("seven", "7"), laid_out("-", "12"), laid_out("x", "-")}));
  uni_clomi4(query.data());
  EXPECT_EQ(query[tt::handle_status], 0);

  // A row longer than the caller's buffer is refused, and nothing is written past the buffer.
  uni_opnmi4(query.data());
  ASSERT_EQ(query[tt::handle_status], 0);
  std::array<std::uint32_t, 24> small{};
  small.fill(U'#');
  // The call is told of 12 positions for a 20-character row, while the array has 24. The upper 12
  // keep their marks only if the call respects the size it was given.
  std::int32_t small_length = 12;
  uni_fetmi4_c(query.data(), 6, small.data(), &small_length, U' ');
  EXPECT_LT(query[tt::handle_status], 0);
  EXPECT_TRUE(std::all_of(small.begin() + 12, small.end(), [](std::uint32_t c) { return c == U'#'; }));
  uni_clomi4(query.data());

  // A failing statement: its diagnostics as lines of the given width.
  auto failing = prepared("SELECT nothing FROM no_such_table");
  ASSERT_LT(failing[tt::handle_status], 0);
  // The failed prepare left a negative status. Setting it to 1 means that the 0 expected below
  // must come from the diagnostics call itself.
  failing[tt::handle_status] = 1;
  std::vector<std::uint32_t> lines(2000, 0);
  std::int32_t lines_length = static_cast<std::int32_t>(lines.size());
  uni_gdimi4_c(failing.data(), lines.data(), &lines_length, 60);
  ASSERT_EQ(failing[tt::handle_status], 0);
  ASSERT_GE(lines_length, 4 * 60);
  // The lines follow one another without line ends, each filled to 60 characters, so line k starts
  // at offset 60 * k and the second one is read at 60.
  EXPECT_EQ(lines_length % 60, 0);
  EXPECT_EQ(narrow(lines.data(), 19), "RETURNED_SQLSTATE: ");
  EXPECT_EQ(narrow(lines.data() + 60, 14), "CLASS_ORIGIN: ");

  // Widths and alignment of a date, a decimal and a double.
  ASSERT_EQ(fixed(tt::fixed_commit), 0);
  auto typed = prepared("CREATE TABLE tools_w (d DATE, x DECIMAL(7,2), f DOUBLE PRECISION)");
  uni_exemi4(typed.data());
  ASSERT_EQ(typed[tt::handle_status], 0);
  auto typed_row = prepared("INSERT INTO tools_w VALUES (DATE '2024-01-02', 12.5, 1.5E3)");
  uni_exemi4(typed_row.data());
  ASSERT_EQ(typed_row[tt::handle_status], 0);
  auto typed_query = prepared("SELECT d, x, f FROM tools_w");
  uni_opnmi4(typed_query.data());
  uni_mxlmi4(typed_query.data(), &big, &chars);
  header_length = static_cast<std::int32_t>(header.size());
  uni_hdrmi4_c(typed_query.data(), header.data(), &header_length, 80);
  ASSERT_EQ(typed_query[tt::handle_status], 0);
  // The widths are 10 for the date, 9 for DECIMAL(7,2), that is 7 digits, sign and point, and 23
  // for the double. With two separating blanks the line has 44 characters.
  EXPECT_EQ(narrow(header.data(), header_length),
            "D" + std::string(10, ' ') + "X" + std::string(9, ' ') + "F" + std::string(22, ' '));
  std::array<std::uint32_t, 64> typed_line{};
  std::int32_t typed_length = static_cast<std::int32_t>(typed_line.size());
  uni_fetmi4_c(typed_query.data(), 6, typed_line.data(), &typed_length, U' ');
  ASSERT_EQ(typed_query[tt::handle_status], 0);
  // The decimal is shown with its full scale, 12.5 as 12.50, and both numbers are set to the right
  // of their columns.
  EXPECT_EQ(narrow(typed_line.data(), typed_length), "2024-01-02     12.50   1.50000000000000E+003");
  uni_clomi4(typed_query.data());
  // The maximum character length narrows a text column, and its values are cut to it.
  auto narrowed = prepared("SELECT s, n FROM tools_t ORDER BY n");
  uni_opnmi4(narrowed.data());
  const std::int32_t three = 3;
  // The limit of 3 narrows S but leaves the INTEGER column at 11. The line is therefore "sev", the
  // separator, 10 blanks and "7", and cutting the value still gives status 0.
  uni_mxlmi4(narrowed.data(), &three, &three);
  header_length = static_cast<std::int32_t>(header.size());
  uni_hdrmi4_c(narrowed.data(), header.data(), &header_length, 80);
  std::array<std::uint32_t, 64> narrowed_line{};
  std::int32_t narrowed_length = static_cast<std::int32_t>(narrowed_line.size());
  uni_fetmi4_c(narrowed.data(), 6, narrowed_line.data(), &narrowed_length, U' ');
  EXPECT_EQ(narrowed[tt::handle_status], 0);
  EXPECT_EQ(narrow(narrowed_line.data(), narrowed_length), "sev" + std::string(11, ' ') + "7");
  uni_clomi4(narrowed.data());

  // Around a change of connection the module ends and starts again; in between it refuses.
  uni_endmi4();
  // The commit keeps the rows of tools_t past the disconnect, since the query after the new
  // sign-on looks for n = 7.
  EXPECT_EQ(fixed(tt::fixed_commit), 0);
  EXPECT_EQ(fixed(tt::fixed_disconnect_all), 0);
  EXPECT_LT(prepared("SELECT n FROM tools_t")[tt::handle_status], 0);
  ASSERT_EQ(connect_as(tools_password), 0);
  uni_inimi4();
  // The statement is prepared anew after the restart; no handle from before uni_endmi4 is used
  // again.
  auto again = prepared("SELECT n FROM tools_t WHERE n = 7");
  ASSERT_EQ(again[tt::handle_status], 0);
  uni_opnmi4(again.data());
  header_length = static_cast<std::int32_t>(header.size());
  // The header text is not checked here, but as with the other newly prepared queries that are
  // fetched from, the header call comes before the first fetch.
  uni_hdrmi4_c(again.data(), header.data(), &header_length, 80);
  std::array<std::uint32_t, 16> again_line{};
  std::int32_t again_length = static_cast<std::int32_t>(again_line.size());
  uni_fetmi4_c(again.data(), 6, again_line.data(), &again_length, U' ');
  EXPECT_EQ(again[tt::handle_status], 0);
  EXPECT_EQ(narrow(again_line.data(), again_length), std::string(10, ' ') + "7");
  uni_clomi4(again.data());
  uni_endmi4();
  EXPECT_EQ(fixed(tt::fixed_rollback), 0);
  EXPECT_EQ(fixed(tt::fixed_disconnect_all), 0);
}

// National, binary and LOB columns and a name longer than the short name fields: the header
// shows the whole name, a national value keeps its non-Latin-1 character, a binary value shows
// two hexadecimal digits a byte, and a LOB is cut to the maximum lengths.
TEST_F(ToolServicesInProcess, NationalBinaryAndLobColumnsWithALongName) {
  ASSERT_EQ(connect_as(tools_password), 0);
  uni_inimi4();
  const std::string long_name = "a_column_name_of_more_than_thirty_characters";
  auto create = prepared("CREATE TABLE tools_n (k INTEGER, nc NCHAR(3), nv NVARCHAR(5), b BINARY(2), vb VARBINARY(4), "
                         "c CLOB(100), bl BLOB(100), " + long_name + " SMALLINT)");
  uni_exemi4(create.data());
  ASSERT_EQ(create[tt::handle_status], 0);
  // The national values hold a Greek omega, written as a national literal.
  auto insert = prepared(U"INSERT INTO tools_n VALUES (1, N'x\u03A9', N'\u03A9bc', X'0AFF', X'01', "
                         U"'clob text longer than the limit', X'DEADBEEF', 5)");
  uni_exemi4(insert.data());
  ASSERT_EQ(insert[tt::handle_status], 0);
  // Only k is given, so the other seven columns are NULL and the second row shows how each type
  // presents it.
  auto nulls = prepared("INSERT INTO tools_n (k) VALUES (2)");
  uni_exemi4(nulls.data());
  ASSERT_EQ(nulls[tt::handle_status], 0);

  auto query = prepared("SELECT nc, nv, b, vb, c, bl, " + long_name + ", k FROM tools_n ORDER BY k");
  ASSERT_EQ(query[tt::handle_status], 0);
  EXPECT_EQ(query[tt::handle_kind], tt::kind_query);
  ASSERT_EQ(query[tt::handle_columns], 8);
  uni_opnmi4(query.data());
  ASSERT_EQ(query[tt::handle_status], 0);
  // The limits count characters shown, not bytes: with 6, X'DEADBEEF' appears as DEADBE, its first
  // three bytes.
  const std::int32_t max_binary = 6, max_character = 10;
  uni_mxlmi4(query.data(), &max_binary, &max_character);
  std::vector<std::uint32_t> header(4000, U' ');
  std::int32_t header_length = static_cast<std::int32_t>(header.size());
  uni_hdrmi4_c(query.data(), header.data(), &header_length, 80);
  ASSERT_EQ(query[tt::handle_status], 0);
  // Widths: NCHAR(3) 3 (its name is shorter), NVARCHAR(5) 5, BINARY(2) 4, VARBINARY(4) 8 cut
  // to the binary maximum 6, CLOB 10 and BLOB 6 by the maximum lengths, the long name's own.
  const auto pad = [](std::string s, std::size_t w) { return s + std::string(w - s.size(), ' '); };
  const std::string upper_long = [&] {
    std::string u = long_name;
    // The name was written without quotes and comes back in upper case. The cast to unsigned char
    // is needed because toupper is undefined for negative values.
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
  }();
  // The eight widths 3, 5, 4, 6, 10, 6, 44 and 11 with seven blanks make 96 characters, which the
  // 128-character row buffer below can hold.
  EXPECT_EQ(narrow(header.data(), header_length), pad("NC", 3) + " " + pad("NV", 5) + " " + pad("B", 4) + " " +
                                                      pad("VB", 6) + " " + pad("C", 10) + " " + pad("BL", 6) +
                                                      " " + upper_long + " " + pad("K", 11));

  std::vector<std::u32string> rows;
  for (;;) {
    std::array<std::uint32_t, 128> row{};
    std::int32_t row_length = static_cast<std::int32_t>(row.size());
    uni_fetmi4_c(query.data(), 6, row.data(), &row_length, U' ');
    // Unlike the loop of the previous test, this one keeps a row that comes with any positive
    // status other than 100.
    if (query[tt::handle_status] < 0 || query[tt::handle_status] == 100) break;
    rows.emplace_back(row.begin(), row.begin() + row_length);
  }
  EXPECT_EQ(query[tt::handle_status], 100);
  const auto wpad = [](std::u32string s, std::size_t w) { return s + std::u32string(w - s.size(), U' '); };
  // The SMALLINT is set to the right in a column as wide as its 44-character name, so 43 blanks
  // stand before its single digit.
  const std::u32string number_column(long_name.size() - 1, U' ');
  // The CLOB cut to 10 characters is "clob text" and its blank; with the separator, two blanks
  // therefore stand before DEADBE. X'01' gives two digits and is padded to 6.
  const std::u32string first = wpad(U"x\u03A9", 3) + U" " + wpad(U"\u03A9bc", 5) + U" 0AFF " + wpad(U"01", 6) +
                               U" clob text  DEADBE " + number_column + U"5 " +
                               std::u32string(10, U' ') + U"1";
  // The "-" for NULL stands at the left in the text and binary columns and at the right in the
  // numeric one.
  const std::u32string second = wpad(U"-", 3) + U" " + wpad(U"-", 5) + U" " + wpad(U"-", 4) + U" " +
                                wpad(U"-", 6) + U" " + wpad(U"-", 10) + U" " + wpad(U"-", 6) + U" " +
                                number_column + U"- " + std::u32string(10, U' ') + U"2";
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0] == first) << narrow(reinterpret_cast<const std::uint32_t*>(rows[0].data()),
                                          static_cast<std::int32_t>(rows[0].size()));
  EXPECT_TRUE(rows[1] == second) << narrow(reinterpret_cast<const std::uint32_t*>(rows[1].data()),
                                           static_cast<std::int32_t>(rows[1].size()));
  uni_clomi4(query.data());

  // A national parameter: its name and a value with the non-Latin-1 character.
  auto with_input = prepared("SELECT k FROM tools_n WHERE nv = ?");
  ASSERT_EQ(with_input[tt::handle_status], 0);
  ASSERT_EQ(with_input[tt::handle_inputs], 1);
  const std::u32string omega = U"\u03A9bc";
  // The length 3 counts characters, with the omega as one. The value is set before the open,
  // because the query needs it to select its row.
  uni_sdvmi4_c(with_input.data(), 1, reinterpret_cast<const std::uint32_t*>(omega.data()), 3, 1);
  uni_opnmi4(with_input.data());
  ASSERT_EQ(with_input[tt::handle_status], 0);
  header_length = static_cast<std::int32_t>(header.size());
  uni_hdrmi4_c(with_input.data(), header.data(), &header_length, 80);
  std::array<std::uint32_t, 16> line{};
  std::int32_t line_length = static_cast<std::int32_t>(line.size());
  uni_fetmi4_c(with_input.data(), 6, line.data(), &line_length, U' ');
  EXPECT_EQ(with_input[tt::handle_status], 0);
  EXPECT_EQ(narrow(line.data(), line_length), std::string(10, ' ') + "1");
  uni_clomi4(with_input.data());
  // The order is the same as in the previous test: the cursor is closed, the module ended, the
  // transaction rolled back, and only then the connection dropped.
  uni_endmi4();
  EXPECT_EQ(fixed(tt::fixed_rollback), 0);
  EXPECT_EQ(fixed(tt::fixed_disconnect_all), 0);
}

}  // namespace
