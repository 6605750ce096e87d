// OPEN, FETCH, CLOSE and the single-row fetch against scripted engine answers: which of them
// send a request, the rows served from the row array, scroll positions, a failed fetch, a
// cursor opened again while open, and the fetch requests of the older protocol levels.
#include "client/hli/cursors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "client/hli/connections.h"
#include "client/hli/state.h"
#include "client/hli/statement_test_support.h"
#include "client/hli/statements.h"
#include "client/hli/transactions.h"
#include "client/request/transport.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::hli {
namespace {

using testing::fetched_rows;
using testing::integer_descriptor;
using testing::integer_row_words;
using testing::OperationCall;
using testing::ScriptedConnection;
using testing::scripted_session;

// Drives the cursor calls against a connection that replies from a script and records what it is
// sent. A test queues the answers it expects to need, prepares a query, and then opens, fetches
// and closes through small wrappers that each build one call and return its status. It then
// compares the request codes, selected words of the requests and the fields of the statement
// record. The order of the queued answers has to match the order of the requests, so an answer is
// queued just before the call that should consume it. An exact list of codes also shows which
// calls were served locally.
constexpr std::int32_t cursor_server_statement = 44;
constexpr std::int32_t dynamic_open_code = 13;
constexpr std::int32_t reopen_code = 18;
constexpr std::int32_t fetch_code = 21;
constexpr std::int32_t dynamic_close_code = 101;
constexpr std::int32_t select_into_code = 38;

// Prepares a query of the type with one integer column; its statement identifier.
std::int32_t prepared_query(ScriptedConnection& c, std::int32_t level, std::int32_t type) {
  // The request code of the prepare depends on the protocol level: 85 below level 30 and 118 from
  // there on, so the answer has to be queued under the matching code. At level 29 the tests expect
  // 85 as the first code sent, at level 36 they expect 118.
  c.reply(level < 30 ? 85 : 118, {0, scripted_session, cursor_server_statement, 0}, integer_descriptor(type, 1));
  OperationCall call(1);
  call.text(6, 1, "SELECT a FROM t");
  deprp3_c(call.control.data(), 0, call.area.data(), call.params.data(), call.addresses.data());
  // EXPECT, not ASSERT: a fatal assertion returns without a value and so cannot be used in a
  // function that returns one. A failed prepare is therefore recorded as a failure, and the test
  // goes on with whatever identifier area word 0 holds.
  EXPECT_EQ(call.result(), 0);
  // The prepare leaves the client's identifier of the statement in area word 0. This is what the
  // other wrappers pass on, and it differs in role from cursor_server_statement, which is the
  // engine's number and shows up in the requests.
  return call.area[0];
}

// The mode goes straight to deopn3_c: 0 plain, 1 for a cursor that may be opened again while open,
// 2 for WITH HOLD. The operation code is a separate argument, because a reopenable cursor is
// opened with code 18 and SELECT ... INTO with code 11.
std::int32_t open_cursor(std::int32_t id, std::int32_t code = dynamic_open_code, std::int32_t mode = 0) {
  OperationCall call(code, id);
  deopn3_c(call.control.data(), mode, call.area.data(), call.params.data(), call.addresses.data());
  return call.result();
}

// Kind 0 adds no position and fetches the next row. Kind 35 counts from the start of the result,
// or from its end when the number is negative; kind 36 counts from the current row. With five
// rows, (35, -1) is row 5, and (36, -9) from there would be row -4, before the result.
std::int32_t fetch_row(std::int32_t id, std::int32_t kind = 0, std::int32_t row = 0) {
  OperationCall call(fetch_code, id);
  if (kind != 0) call.value(kind, row);
  defnr3(call.control.data(), call.area.data(), call.params.data(), call.addresses.data());
  return call.result();
}

std::int32_t close_cursor(std::int32_t id) {
  OperationCall call(dynamic_close_code, id);
  decls3_c(call.control.data(), 0, call.area.data(), call.params.data(), call.addresses.data());
  return call.result();
}

// Answers a fetch: status, more rows on the engine, the row count and the rows.
void answer_fetch(ScriptedConnection& c, std::int32_t code, std::int32_t status, std::int32_t rows,
                  std::int32_t more = 0, std::int32_t count = -1) {
  // The fourth word says whether the engine holds more rows beyond this batch, and the fifth is
  // the size of the whole result, with -1 when it is not given. The scroll tests pass 5 here,
  // because positions past the end can be settled locally once the size is known.
  c.reply(code, {status, scripted_session, cursor_server_statement, more, count, 0}, fetched_rows(rows, 1));
}

const std::int32_t* statement_of(std::int32_t id) { return record(find_statement(id)); }

// The 7 bytes of a row number as the scroll fetch sends it.
std::array<std::uint8_t, 7> orientation_of(std::int32_t n) {
  std::array<std::uint8_t, 7> v{};
  // The number is converted with a descriptor of precision 10 and scale 0, so the expected bytes
  // come from the decimal conversion itself and no byte pattern has to be written out in the
  // tests.
  const std::array<std::int32_t, 3> desc{0, 10, 0};
  std::int32_t status = 0;
  mdrcxi_c(&status, v.data(), desc.data(), n);
  return v;
}
std::array<std::uint8_t, 7> sent_orientation(const std::vector<std::int32_t>& words) {
  std::array<std::uint8_t, 7> v{};
  // The orientation follows eight words of request header and three words of the parameter area,
  // so it starts at byte 4 * 11 = 44 of the request.
  std::memcpy(v.data(), reinterpret_cast<const std::uint8_t*>(words.data()) + 4 * (8 + 3), v.size());
  return v;
}

TEST(CursorFetch, OpenAndCloseWithoutFetchSendNothing) {
  ScriptedConnection c(36);
  const std::int32_t id = prepared_query(c, 36, 1);
  EXPECT_EQ(open_cursor(id), 0);
  // The OPEN succeeds without a request and is remembered as the pending statement. The CLOSE has
  // to clear that mark, or a later request could carry an OPEN for a cursor that is closed again.
  EXPECT_EQ(decom3().pending_statement, find_statement(id));
  EXPECT_EQ(close_cursor(id), 0);
  EXPECT_EQ(c.codes(), std::vector<std::int32_t>{118});
  EXPECT_EQ(statement_of(id)[stmt::state], stmt_state::dynamic_closed);
  EXPECT_EQ(decom3().pending_statement, 0);
}

TEST(CursorFetch, OneRequestFillsTheRowArrayAndTheEndCostsNothing) {
  ScriptedConnection c(36);
  const std::int32_t id = prepared_query(c, 36, 1);
  ASSERT_EQ(open_cursor(id), 0);
  // Three rows and no more on the engine: the single answer has to serve three fetches and both
  // end-of-result calls that follow.
  answer_fetch(c, 96, 0, 3);
  const std::int32_t words = integer_row_words(1);
  struct Step {
    std::int32_t result;
    std::int32_t position;
    std::int32_t first_value;
  };
  // Rows lie integer_row_words(1) words apart in the answer and their values rise with the word
  // position, so the k-th row starts at 1000 + k * words. The third row is on_last, not on_row,
  // because the answer said that nothing follows it. A fetch after the end returns 100 again and
  // leaves the position after_last.
  const std::vector<Step> steps{{0, position::on_row, 1000},
                                {0, position::on_row, 1000 + words},
                                {0, position::on_last, 1000 + 2 * words},
                                {100, position::after_last, 0},
                                {100, position::after_last, 0}};
  for (std::size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(fetch_row(id), steps[k].result);
    EXPECT_EQ(statement_of(id)[stmt::position], steps[k].position);
    // Word 3 of the parameter area is the first word behind its three header words, where the
    // delivered row begins. It is checked for successful fetches only, since status 100 delivers
    // no row.
    if (steps[k].result == 0) {
      EXPECT_EQ(parameter_area()[3], steps[k].first_value);
    }
  }
  ASSERT_EQ(c.codes(), (std::vector<std::int32_t>{118, 96}));
  // The open travels with the fetch, which asks for the largest array and marks the
  // statement transaction of the extended fetch.
  const std::vector<std::int32_t> sent = c.sent(1);
  // Word 2 is 1 when the OPEN travels with the request, followed by the session and the engine's
  // statement number.
  EXPECT_EQ((std::vector<std::int32_t>{sent[2], sent[3], sent[4], sent[5], sent[6]}),
            (std::vector<std::int32_t>{1, scripted_session, cursor_server_statement, 30, 0}));
  // Word 2 of the parameter area is the room offered for the answer: three header words and 100
  // rows, the upper limit of the row array.
  EXPECT_EQ(sent[8 + 2], 3 + 100 * words);
}

TEST(CursorFetch, ACursorOpenedAfterCloseAsksTheEngineAgain) {
  ScriptedConnection c(36);
  const std::int32_t id = prepared_query(c, 36, 1);
  ASSERT_EQ(open_cursor(id), 0);
  // The batch ends the result: its status waits behind the saved row.
  answer_fetch(c, 96, 100, 2);
  ASSERT_EQ(fetch_row(id), 0);
  ASSERT_EQ(close_cursor(id), 0);
  ASSERT_EQ(open_cursor(id), 0);
  // If the CLOSE left the saved second row or the waiting status 100 in place, the fetch after the
  // new OPEN would be served from the old result and this answer would stay unused. The third code
  // in the list below shows that it was consumed.
  answer_fetch(c, 96, 0, 1, 1);
  EXPECT_EQ(fetch_row(id), 0);
  EXPECT_EQ(c.codes(), (std::vector<std::int32_t>{118, 96, 96}));
  EXPECT_EQ(c.sent(2)[2], 1) << "the new OPEN goes with it";
}

TEST(CursorFetch, ScrollPositionsInsideAndOutsideAKnownResult) {
  ScriptedConnection c(36);
  // Statement type 57 makes the cursor scrollable here; the forward-only cursor at the end of the
  // test has type 1.
  const std::int32_t id = prepared_query(c, 36, 57);
  ASSERT_EQ(open_cursor(id), 0);
  answer_fetch(c, 96, 0, 1, 1, 5);
  EXPECT_EQ(fetch_row(id, 35, 2), 0);
  EXPECT_EQ(statement_of(id)[stmt::row_count], 5);
  EXPECT_EQ(statement_of(id)[stmt::current_row], 2);
  // Row 9 of a result known to have five rows needs no request: the fetch returns 100 and the
  // current row becomes 5 + 1 = 6, one past the last.
  EXPECT_EQ(fetch_row(id, 35, 9), 100);
  EXPECT_EQ(statement_of(id)[stmt::position], position::after_last);
  EXPECT_EQ(statement_of(id)[stmt::current_row], 6);
  answer_fetch(c, 96, 0, 1, 0, 5);
  // -1 is turned into a row number before it is sent: 5 + 1 - 1 = 5. The request therefore carries
  // orientation 5, as checked below.
  EXPECT_EQ(fetch_row(id, 35, -1), 0);
  EXPECT_EQ(statement_of(id)[stmt::current_row], 5);
  // Nine rows back from row 5 is -4. The position returns to opened, as before the first fetch,
  // and again nothing is sent.
  EXPECT_EQ(fetch_row(id, 36, -9), 100) << "before the first row";
  EXPECT_EQ(statement_of(id)[stmt::position], position::opened);
  ASSERT_EQ(c.codes(), (std::vector<std::int32_t>{118, 96, 96}));
  EXPECT_EQ(sent_orientation(c.sent(1)), orientation_of(2));
  EXPECT_EQ(sent_orientation(c.sent(2)), orientation_of(5));
  EXPECT_EQ(c.sent(2)[2], 0) << "the cursor is open already";

  // A forward-only cursor takes no row number.
  const std::int32_t forward = prepared_query(c, 36, 1);
  ASSERT_EQ(open_cursor(forward), 0);
  // The refusal comes before any request, so no answer is queued for it.
  EXPECT_EQ(fetch_row(forward, 35, 1), -14039);
}

TEST(CursorFetch, AFailedFetchLeavesTheCursorClosed) {
  ScriptedConnection c(36);
  const std::int32_t id = prepared_query(c, 36, 1);
  ASSERT_EQ(open_cursor(id), 0);
  answer_fetch(c, 96, -16001, 0);
  EXPECT_EQ(fetch_row(id), -16001);
  EXPECT_EQ(statement_of(id)[stmt::state], stmt_state::dynamic_failed_fetch);
  EXPECT_EQ(statement_of(id)[stmt::position], position::closed);
  // The failure also sets the deferred error. The next fetch is refused with -14035 on the client
  // and the CLOSE succeeds locally, so the two codes listed at the end remain the only requests.
  EXPECT_NE(decom3().deferred_error, 0);
  EXPECT_EQ(fetch_row(id), -14035);
  EXPECT_EQ(close_cursor(id), 0);
  EXPECT_EQ(statement_of(id)[stmt::state], stmt_state::dynamic_closed);
  EXPECT_EQ(c.codes(), (std::vector<std::int32_t>{118, 96}));
}

// The engine keeps the room a row needs in its own error context and hands the area back as
// it came: the fetch goes once more in a grown area offering twice the room, and a second
// "too small" is the fetch's status.
TEST(CursorFetch, ATooSmallAnswerIsFetchedAgainWithTwiceTheRoom) {
  struct Row {
    const char* name;
    std::int32_t second;
    std::int32_t result;
  };
  for (const Row& row : {Row{"grown and fetched", 0, 0}, Row{"too small again", -19053, -19053}}) {
    SCOPED_TRACE(row.name);
    ScriptedConnection c(36);
    const std::int32_t id = prepared_query(c, 36, 1);
    ASSERT_EQ(open_cursor(id), 0);
    const std::int32_t before = decom3().parameter_area_size;
    const std::int32_t offered = 3 + 100 * integer_row_words(1);
    // The returned area has just its three header words and still names the offered room, so the
    // answer itself does not tell how much is needed. Doubling is the only step the client can
    // take from it.
    c.reply(96, {-19053, scripted_session, cursor_server_statement, 0, -1, 0}, {3, 3, offered});
    answer_fetch(c, 96, row.second, row.second == 0 ? 1 : 0);
    EXPECT_EQ(fetch_row(id), row.result);
    ASSERT_EQ(c.codes(), (std::vector<std::int32_t>{118, 96, 96}));
    EXPECT_EQ(c.sent(1)[8 + 2], offered);
    EXPECT_EQ(c.sent(2)[8 + 2], 2 * offered) << "the second request offers more room";
    EXPECT_EQ(decom3().parameter_area_size, 2 * before);
    // One row with nothing behind it puts the cursor on_last. The second refusal is treated like
    // another failed fetch and leaves the cursor closed.
    EXPECT_EQ(statement_of(id)[stmt::position], row.result == 0 ? position::on_last : position::closed);
  }
}

TEST(CursorFetch, ACursorOpenedAgainSavesAndRestoresItsPlace) {
  ScriptedConnection c(36);
  const std::int32_t id = prepared_query(c, 36, 1);
  ASSERT_EQ(open_cursor(id, reopen_code, 1), 0);
  ASSERT_EQ(open_cursor(id, reopen_code, 1), 0) << "still closed: nothing is saved";
  answer_fetch(c, 96, 0, 2, 1);
  ASSERT_EQ(fetch_row(id), 0);
  const std::int32_t state = statement_of(id)[stmt::state];
  const std::int32_t position = statement_of(id)[stmt::position];
  // The cursor now has a fetched row and a saved one, so opening it again has a place to save:
  // request 58 puts it aside on the engine. The two OPENs before the fetch sent nothing, as the
  // codes below show.
  c.reply(58, {0});
  ASSERT_EQ(open_cursor(id, reopen_code, 1), 0);
  EXPECT_EQ(statement_of(id)[stmt::position], position::opened);
  // The CLOSE of the inner cursor sends 57, which brings the outer place back. State and position
  // must equal the values noted before the second OPEN, since a program goes on fetching from the
  // outer cursor.
  c.reply(57, {0});
  EXPECT_EQ(close_cursor(id), 0);
  EXPECT_EQ(statement_of(id)[stmt::state], state);
  EXPECT_EQ(statement_of(id)[stmt::position], position);
  EXPECT_EQ(interface_record()[iface::deferred_request], 1);
  EXPECT_EQ(c.codes(), (std::vector<std::int32_t>{118, 96, 58, 57}));
  const std::vector<std::int32_t> push = c.sent(2);
  // Word 0 is the length of the request in bytes: 20 for its five words.
  EXPECT_EQ((std::vector<std::int32_t>{push[0], push[2], push[3], push[4]}),
            (std::vector<std::int32_t>{20, 0, scripted_session, cursor_server_statement}));

  // A cursor that may not be opened again refuses.
  const std::int32_t plain = prepared_query(c, 36, 1);
  ASSERT_EQ(open_cursor(plain), 0);
  answer_fetch(c, 96, 0, 1, 1);
  ASSERT_EQ(fetch_row(plain), 0);
  EXPECT_EQ(open_cursor(plain), -14202);
}

TEST(CursorFetch, SingleRowFetchCountsTheRows) {
  struct Row {
    std::int32_t rows;
    std::int32_t status;
    std::int32_t result;
  };
  // One row gives 0, two give -10108 and none gives 100. In the second case the engine reports
  // status 0, so the error comes from counting the rows on the client.
  for (const Row& row : {Row{1, 0, 0}, Row{2, 0, -10108}, Row{0, 100, 100}}) {
    SCOPED_TRACE(row.rows);
    ScriptedConnection c(36);
    const std::int32_t id = prepared_query(c, 36, 1);
    ASSERT_EQ(open_cursor(id, 11), 0);
    answer_fetch(c, 96, row.status, row.rows);
    OperationCall call(select_into_code, id);
    defur3(call.control.data(), call.area.data());
    EXPECT_EQ(call.result(), row.result);
    const std::vector<std::int32_t> sent = c.sent(1);
    EXPECT_EQ(sent[2], 1) << "the open goes with it";
    // The room is that of two rows, each with three extra words, less three: 2 * (words + 3) - 3.
    // Two rows are enough, since a second one already shows that the result is not a single row.
    EXPECT_EQ(sent[8 + 2], 2 * (integer_row_words(1) + 3) - 3) << "room for two rows";
  }
}

TEST(CursorFetch, ArraySizeStaysBetweenOneAndAHundred) {
  struct Row {
    std::int32_t requested;
    std::int32_t session_size;
    std::int32_t row_length;
    std::int32_t expected;
  };
  ScriptedConnection c(36);
  const std::int32_t id = prepared_query(c, 36, 1);
  const std::int32_t h = find_statement(id);
  // A size of 0 on both the statement and the session means the full 100, and 250 or 500 are cut
  // to 100. Rows of length 5000 bring the array down to a single row although nothing smaller was
  // asked for. No case sets both sizes, so their precedence is not covered here.
  for (const Row& row : {Row{0, 0, 5, 100}, Row{7, 0, 5, 7}, Row{0, 3, 5, 3}, Row{0, 250, 5, 100},
                         Row{500, 0, 5, 100}, Row{0, 0, 5000, 1}}) {
    // The fields are written straight into the records, which tests the calculation without a
    // prepare or a request for each case.
    record(h)[stmt::array_size] = row.requested;
    current_connection_record()[conn::fetch_array_size] = row.session_size;
    record(h)[stmt::row_length] = row.row_length;
    std::int32_t size = 0;
    deustmarraysize2_c(&size, h);
    EXPECT_EQ(size, row.expected) << row.requested << " " << row.session_size << " " << row.row_length;
  }
}

TEST(CursorFetch, OlderLevelsFetchWithRequest38) {
  ScriptedConnection c(29);
  const std::int32_t id = prepared_query(c, 29, 1);
  ASSERT_EQ(open_cursor(id), 0);
  answer_fetch(c, 38, 0, 1, 1);
  // Words the request leaves unset keep what the compile left; they are cleared to compare.
  std::fill(client::request_area() + 5, client::request_area() + 8, 0);
  EXPECT_EQ(fetch_row(id), 0);
  ASSERT_EQ(c.codes(), (std::vector<std::int32_t>{85, 38}));
  const std::int32_t capacity = 3 + 100 * integer_row_words(1);
  // The whole request is compared. Its first word is the length in bytes, 44 for eleven words:
  // eight of header and the three that open the parameter area, which ends in the room offered.
  EXPECT_EQ(c.sent(1), (std::vector<std::int32_t>{44, 38, 1, scripted_session, cursor_server_statement, 0, 0, 0, 3,
                                                  3, capacity}));
}

TEST(CursorFetch, BelowLevel20ARowFromTheEndAsksForTheCountFirst) {
  ScriptedConnection c(19);
  const std::int32_t id = prepared_query(c, 19, 57);
  ASSERT_EQ(open_cursor(id), 0);
  // Two answers are queued for one fetch: the first makes the size of the result known, the second
  // delivers the row.
  answer_fetch(c, 38, 0, 1, 1, 5);
  answer_fetch(c, 38, 0, 1, 1, 5);
  EXPECT_EQ(fetch_row(id, 35, -2), 0);
  ASSERT_EQ(c.codes(), (std::vector<std::int32_t>{85, 38, 38}));
  const std::vector<std::int32_t> first = c.sent(1);
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(first.data())[4 * (8 + 3)], 255) << "no orientation";
  // With five rows, -2 becomes 5 + 1 - 2 = 4, which is the row the second request names.
  EXPECT_EQ(sent_orientation(c.sent(2)), orientation_of(4));
  EXPECT_EQ(statement_of(id)[stmt::row_count], 5);
  EXPECT_EQ(statement_of(id)[stmt::current_row], 4);
}

TEST(CursorAllocate, NamesAScrollableCursorOnAPreparedStatement) {
  ScriptedConnection c(36);
  const std::int32_t query = prepared_query(c, 36, 1);
  const std::int32_t other = prepared_query(c, 36, 1);
  const auto allocate_cursor = [](std::int32_t id, const std::string& name, bool scroll) {
    OperationCall call(76, id);
    call.text(43, 1, name);
    if (scroll) call.value(37);
    deadc3(call.control.data(), call.area.data(), call.params.data(), call.addresses.data());
    return call.result();
  };
  // These two answers belong to the one successful row of the table, which sends 60 and then
  // compiles again with 118. The refused rows send nothing, so the answers can be queued before
  // the loop.
  c.reply(60, {0, scripted_session, 0});
  c.reply(118, {0, scripted_session, cursor_server_statement, 0}, integer_descriptor(57, 1));
  struct Row {
    const char* what;
    std::int32_t id;
    std::string name;
    bool scroll;
    std::int32_t result;
  };
  // The order of the rows matters: the last two are refused only because the fourth gave the name
  // C2 to the first query. Moved ahead of it, they would need answers of their own or give other
  // results.
  const std::vector<Row> rows{
      {"empty name", query, "", false, -14623},
      {"name beginning with a blank", query, " C2", false, -14623},
      {"unknown statement", 99999, "C2", false, -14631},
      {"scrollable: compiled again", query, "C2", true, 0},
      {"the name is taken", other, "C2", false, -14623},
      {"the statement has a cursor", query, "C3", true, -14624},
  };
  for (const Row& row : rows) EXPECT_EQ(allocate_cursor(row.id, row.name, row.scroll), row.result) << row.what;
  EXPECT_EQ(c.codes(), (std::vector<std::int32_t>{118, 118, 60, 118}));
  EXPECT_EQ(c.sent(3)[9 + 7], 1) << "compiled for a scrollable cursor";
  const std::int32_t* s = statement_of(query);
  EXPECT_EQ(s[stmt::scroll], 1);
  EXPECT_EQ(s[stmt::state], stmt_state::dynamic_closed);
  EXPECT_NE(s[stmt::cursor_name_entry], 0);
}

TEST(CursorAllocate, ExecuteCheckRefusesInputsAndResults) {
  ScriptedConnection c(36);
  const std::int32_t query = prepared_query(c, 36, 1);
  // The statement has no result column and one input, the reverse of the query, so that each mode
  // can be tried on both.
  c.reply(118, {0, scripted_session, cursor_server_statement, 0}, integer_descriptor(3, 0, 1));
  OperationCall insert(1);
  insert.text(6, 1, "INSERT INTO t VALUES (?)");
  deprp3_c(insert.control.data(), 0, insert.area.data(), insert.params.data(), insert.addresses.data());
  ASSERT_EQ(insert.result(), 0);
  struct Row {
    std::int32_t id;
    std::int32_t mode;
    std::int32_t result;
  };
  // Mode 1 refuses a statement with inputs (-14332), while modes 2 and 4 refuse one with a result
  // (-14333). The INSERT passes mode 4 and the query passes mode 1, which shows that each check
  // looks at one side only. An identifier that is not known gives -14032.
  for (const Row& row : {Row{insert.area[0], 1, -14332}, Row{insert.area[0], 4, 0}, Row{query, 1, 0},
                         Row{query, 2, -14333}, Row{query, 4, -14333}, Row{99999, 4, -14032}}) {
    OperationCall call(5, row.id);
    dechi2_c(call.control.data(), call.area.data(), call.params.data(), call.addresses.data(), row.mode);
    EXPECT_EQ(call.result(), row.result) << row.id << " mode " << row.mode;
  }
}

// The end of a transaction closes the cursors that are not held; a ROLLBACK, and a COMMIT the
// engine refuses, close the held ones too.
TEST(CursorTransactionEnd, CommitKeepsHeldCursorsOpenRollbackAndARefusedCommitCloseThem) {
  struct Case {
    const char* what;
    std::int32_t mode;
    std::int32_t answer;
    bool held_stays;
  };
  for (const Case& k : {Case{"commit", 0, 0, true}, Case{"rollback", 1, 0, false},
                        Case{"refused commit", 0, -8, false}}) {
    ScriptedConnection c(36);
    const std::int32_t plain = prepared_query(c, 36, 1);
    const std::int32_t held = prepared_query(c, 36, 1);
    ASSERT_EQ(open_cursor(plain), 0) << k.what;
    // Three rows arrive and one is delivered, so two saved rows are left for the end of the
    // transaction to release.
    answer_fetch(c, 96, 0, 3, 1);
    ASSERT_EQ(fetch_row(plain), 0) << k.what;
    // An OPEN WITH HOLD does not wait for the first fetch entirely: the holdability is set on the
    // engine at once by request 119, which needs its own answer ahead of that of the fetch.
    c.reply(119, {0, scripted_session, cursor_server_statement});
    ASSERT_EQ(open_cursor(held, dynamic_open_code, 2), 0) << k.what;
    answer_fetch(c, 96, 0, 1, 1);
    ASSERT_EQ(fetch_row(held), 0) << k.what;
    c.reply(47, {k.answer, scripted_session});
    // The status word is both input and output: it carries the mode in, 0 for COMMIT and 1 for
    // ROLLBACK, and the engine's answer out.
    std::int32_t status = k.mode;
    deetr4(&status);
    EXPECT_EQ(status, k.answer) << k.what;
    EXPECT_EQ(c.codes().back(), 47) << k.what;
    EXPECT_EQ(statement_of(plain)[stmt::position], position::closed) << k.what;
    EXPECT_EQ(statement_of(plain)[stmt::array], 0) << k.what << ": the saved rows go";
    EXPECT_EQ(statement_of(held)[stmt::position], k.held_stays ? position::on_row : position::closed) << k.what;
    if (k.held_stays) {
      // The held cursor received one row with more to come, so it has no saved row left. Going on
      // after the commit takes a new request, and this answer has to be there for it.
      answer_fetch(c, 96, 0, 1, 0);
      EXPECT_EQ(fetch_row(held), 0) << "the held cursor goes on after the commit";
    }
  }
}

// The engine changes the holdability of a closed statement only, and a cursor closed without
// hold stays open there until it runs again: an OPEN WITH HOLD of a cursor closed while it ran
// on the engine closes it there first (request 119, option 1), and asks nothing more of one
// that never ran there.
TEST(CursorHoldability, ACursorClosedWhileItRanIsClosedOnTheEngineBeforeItIsHeld) {
  for (const bool ran : {true, false}) {
    SCOPED_TRACE(ran ? "ran" : "never ran");
    ScriptedConnection c(36);
    const std::int32_t id = prepared_query(c, 36, 1);
    ASSERT_EQ(open_cursor(id), 0);
    if (ran) {
      answer_fetch(c, 96, 0, 1, 1);
      ASSERT_EQ(fetch_row(id), 0);
    }
    ASSERT_EQ(close_cursor(id), 0);
    // The extra answer is queued only when a close on the engine is expected. Both requests have
    // code 119 and are told apart by word 2, the option: 1 closes and 2 holds.
    if (ran) c.reply(119, {0, scripted_session, cursor_server_statement});
    c.reply(119, {0, scripted_session, cursor_server_statement});
    ASSERT_EQ(open_cursor(id, dynamic_open_code, 2), 0);
    const std::vector<std::int32_t> wanted =
        ran ? std::vector<std::int32_t>{118, 96, 119, 119} : std::vector<std::int32_t>{118, 119};
    ASSERT_EQ(c.codes(), wanted);
    if (ran) {
      EXPECT_EQ(c.sent(2)[2], 1) << "closed";
    }
    // The last request is the one that holds in both cases, at index 3 after a run and at index 1
    // without one.
    EXPECT_EQ(c.sent(wanted.size() - 1)[2], 2) << "then held";
  }
}

}  // namespace
}  // namespace tavik::hli
