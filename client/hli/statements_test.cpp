// PREPARE, EXECUTE and the compile request against scripted engine answers: the request and
// payload each protocol level sends, the reuse of a prepared text, the scroll and reply-area
// retries and their bounds, the compile again under another ident, and what an execution
// reports.
#include "client/hli/statements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "client/hli/cursors.h"
#include "client/hli/dispatcher.h"
#include "client/hli/state.h"
#include "client/hli/statement_test_support.h"

namespace tavik::hli {
namespace {

using testing::integer_descriptor;
using testing::OperationCall;
using testing::ScriptedConnection;
using testing::scripted_session;

constexpr std::int32_t prepare_code = 1;
constexpr std::int32_t execute_code = 5;
constexpr std::int32_t server_statement_id = 31;

// The words of a statement text as they go out: the bytes back to back, then zero words up
// to `words`.
std::vector<std::int32_t> sent_text_words(const std::vector<std::uint8_t>& bytes, std::size_t words) {
  std::vector<std::int32_t> w(words, 0);
  std::memcpy(w.data(), bytes.data(), bytes.size());
  return w;
}

std::vector<std::uint8_t> one_byte_text(const std::string& t) { return {t.begin(), t.end()}; }
std::vector<std::uint8_t> three_byte_text(const std::string& t) {
  std::vector<std::uint8_t> b;
  for (const char c : t) b.insert(b.end(), {0, 0, static_cast<std::uint8_t>(c)});
  return b;
}

void answer_compile_request(ScriptedConnection& c, std::int32_t level, std::int32_t status, std::int32_t type,
                    std::int32_t outputs = 1, const std::string& name = {}) {
  const std::int32_t code = level < 8 ? 66 : level < 15 ? 69 : level < 30 ? 85 : 118;
  const std::int32_t kept = status < 0 ? 0 : server_statement_id;
  if (level < 15) {
    // The older name descriptor of a statement without columns.
    c.reply(code, {status, scripted_session, kept, type}, {7, 7, 7, 0, 0, 0, 0});
  } else {
    c.reply(code, {status, scripted_session, kept, 0}, integer_descriptor(type, outputs, 0, name));
  }
}

std::int32_t prepare_text(const std::string& text, std::int32_t* identifier = nullptr, std::int32_t length = -1) {
  OperationCall call(prepare_code, identifier == nullptr ? 0 : *identifier);
  call.text(6, 1, text, length);
  deprp3_c(call.control.data(), 0, call.area.data(), call.params.data(), call.addresses.data());
  if (identifier != nullptr) *identifier = call.area[0];
  return call.result();
}

std::int32_t execute_statement(std::int32_t identifier, std::int32_t cursor = 0) {
  OperationCall call(execute_code, identifier);
  call.area[2] = cursor;
  deexe3(call.control.data(), call.area.data(), call.area.data() + 2, call.params.data(), call.addresses.data());
  return call.result();
}

TEST(StatementCompile, EachLevelSendsItsRequestAndPayload) {
  const std::string text = "SELECT 1";
  std::u16string wide;
  for (const char ch : text) wide.push_back(static_cast<char16_t>(ch));
  wide.push_back(0);
  const std::string wide_bytes(reinterpret_cast<const char*>(wide.data()), 2 * wide.size());
  struct Row {
    std::int32_t level;
    bool wide_text;
    std::int32_t code;
    std::vector<std::int32_t> header;  // w2.. before the result buffer's header
    std::vector<std::int32_t> payload;  // the payload's header words
    std::vector<std::uint8_t> bytes;
    std::size_t sent_text_words;
  };
  const std::vector<std::int32_t> late{7, 2, -1, 0, 0, 0, 0, 1, -1};
  const auto late_payload = [&](std::int32_t total) {
    std::vector<std::int32_t> p{total, 12, 8};
    p.insert(p.end(), late.begin(), late.end());
    return p;
  };
  const std::vector<Row> rows{
      {7, false, 66, {2, scripted_session, 0, -1}, {7, 4, 8, -1}, one_byte_text(text), 3},
      {12, false, 69, {2, scripted_session, 0, -1, 0, 0}, {7, 4, 8, -1}, one_byte_text(text), 3},
      {20, false, 85, {0, scripted_session, 0, 0}, late_payload(15), one_byte_text(text), 3},
      {29, true, 85, {0, scripted_session, 0, 0}, late_payload(15), one_byte_text(text), 3},
      {30, true, 118, {0, scripted_session, 0, 0}, late_payload(19), three_byte_text(text), 7},
      {36, false, 118, {0, scripted_session, 0, 0}, late_payload(18), three_byte_text(text), 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.level);
    ScriptedConnection c(row.level);
    answer_compile_request(c, row.level, 0, 1);
    OperationCall call(prepare_code);
    if (row.wide_text) {
      call.text(6, -8, wide_bytes, 8, 2);
    } else {
      call.text(6, 1, text);
    }
    deprp3_c(call.control.data(), 0, call.area.data(), call.params.data(), call.addresses.data());
    EXPECT_EQ(call.result(), 0);
    ASSERT_EQ(c.codes(), std::vector<std::int32_t>{row.code});
    std::vector<std::int32_t> expected{0, row.code};
    expected.insert(expected.end(), row.header.begin(), row.header.end());
    const std::int32_t capacity = decom3().compile_reply_size / 4;
    expected.insert(expected.end(), {3, 3, capacity});
    expected.insert(expected.end(), row.payload.begin(), row.payload.end());
    const auto words = sent_text_words(row.bytes, row.sent_text_words);
    expected.insert(expected.end(), words.begin(), words.end());
    expected[0] = static_cast<std::int32_t>(4 * expected.size());
    EXPECT_EQ(c.sent(0), expected);
  }
}

// A wide text ends at its first character whose bytes are all zero: a character with a zero
// low byte (U+0100) belongs to the text, whatever the width of the host's characters, and
// wherever the host's text starts (at an odd address too, off its characters' alignment).
TEST(StatementCompile, AWideTextEndsAtItsZeroCharacterOnly) {
  const std::u32string text = U"SELECT '\u0100'";
  std::vector<std::uint8_t> national;  // as it goes out: three bytes a character
  for (const char32_t ch : text) {
    national.insert(national.end(), {static_cast<std::uint8_t>(ch >> 16), static_cast<std::uint8_t>(ch >> 8),
                                     static_cast<std::uint8_t>(ch)});
  }
  struct Row {
    std::int32_t type;
    std::int32_t unit;
  };
  // The host's text, `shift` bytes into its buffer; the call's address moves with it.
  const auto place = [](OperationCall& call, std::int32_t type, const std::string& host, std::int32_t length,
                        std::int32_t unit, std::size_t shift) {
    call.text(6, type, std::string(shift, '\x7f') + host, length, unit);
    call.addresses.back() = static_cast<char*>(call.addresses.back()) + shift;
  };
  for (const std::size_t shift : {std::size_t{0}, std::size_t{1}}) {
    for (const Row row : {Row{-8, 2}, Row{-9, 4}, Row{-10, 4}}) {
      SCOPED_TRACE(::testing::Message() << "unit " << row.unit << ", shift " << shift);
      std::string host;  // the host's characters, low byte first
      for (const char32_t ch : text) {
        for (std::int32_t b = 0; b < row.unit; ++b) host.push_back(static_cast<char>(ch >> (8 * b)));
      }
      host.append(static_cast<std::size_t>(row.unit), '\0');
      ScriptedConnection c(36);
      answer_compile_request(c, 36, 0, 1);
      OperationCall call(prepare_code);
      place(call, row.type, host, static_cast<std::int32_t>(text.size()), row.unit, shift);
      deprp3_c(call.control.data(), 0, call.area.data(), call.params.data(), call.addresses.data());
      EXPECT_EQ(call.result(), 0);
      ASSERT_EQ(c.codes(), std::vector<std::int32_t>{118});
      const std::vector<std::int32_t> sent = c.sent(0);
      const auto* begin = reinterpret_cast<const std::uint8_t*>(sent.data());
      const auto* end = begin + 4 * sent.size();
      EXPECT_NE(std::search(begin, end, national.begin(), national.end()), end);
      if (row.type == -10) continue;
      // A bounded text must end within its length and one character more.
      OperationCall cut(prepare_code);
      place(cut, row.type, host, static_cast<std::int32_t>(text.size()) - 1, row.unit, shift);
      deprp3_c(cut.control.data(), 0, cut.area.data(), cut.params.data(), cut.addresses.data());
      EXPECT_EQ(cut.result(), param_code::no_terminator);
    }
  }
}

TEST(StatementCompile, SameTextIsCompiledOnceUntilADefinitionRuns) {
  ScriptedConnection c(36);
  answer_compile_request(c, 36, 0, 1);
  std::int32_t query = 0;
  ASSERT_EQ(prepare_text("SELECT a FROM t", &query), 0);
  EXPECT_EQ(prepare_text("SELECT a FROM t", &query), 0);
  // The characters beyond the length are not part of the text.
  EXPECT_EQ(prepare_text("SELECT a FROM tXYZ", &query, 15), 0);
  EXPECT_EQ(c.codes(), std::vector<std::int32_t>{118});

  // A definition prepared and executed: compiled with option 3 when it runs.
  answer_compile_request(c, 36, 0, 20, 0);
  c.reply(60, {0, scripted_session, 0});
  std::int32_t definition = 0;
  ASSERT_EQ(prepare_text("CREATE TABLE u (a INTEGER)", &definition), 0);
  answer_compile_request(c, 36, 0, 20, 0);
  EXPECT_EQ(execute_statement(definition), 0);
  EXPECT_EQ(c.sent(3)[13], 3) << "payload word 4, the compile option";

  answer_compile_request(c, 36, 0, 1);
  EXPECT_EQ(prepare_text("SELECT a FROM t", &query), 0);
  EXPECT_EQ(c.codes(), (std::vector<std::int32_t>{118, 118, 60, 118, 118}));
  EXPECT_EQ(c.sent(4)[4], server_statement_id) << "the compile request releases the old statement";
}

// A statement prepared again with another text: from level 15 the compile request names the
// old server statement, which the engine releases before it compiles; below, a release
// request goes first. A release that fails there is answered as a failed compile naming the
// old statement, which goes to a release request of its own.
TEST(StatementCompile, APreparedStatementsOldServerStatementGoesWithItsNextCompile) {
  struct Row {
    std::int32_t level;
    std::vector<std::int32_t> codes;  // of the second PREPARE
    std::int32_t named;               // w4 of its compile request
  };
  for (const Row& row :
       {Row{36, {118}, server_statement_id}, Row{20, {85}, server_statement_id}, Row{12, {60, 69}, 0}}) {
    SCOPED_TRACE(row.level);
    ScriptedConnection c(row.level);
    answer_compile_request(c, row.level, 0, 3, 0);
    std::int32_t id = 0;
    ASSERT_EQ(prepare_text("INSERT INTO t VALUES (1)", &id), 0);
    if (row.level < 15) c.reply(60, {0, scripted_session, 0});
    answer_compile_request(c, row.level, 0, 3, 0);
    EXPECT_EQ(prepare_text("INSERT INTO t VALUES (2)", &id), 0);
    std::vector<std::int32_t> codes = c.codes();
    codes.erase(codes.begin());
    EXPECT_EQ(codes, row.codes);
    EXPECT_EQ(c.sent(c.codes().size() - 1)[4], row.named);
    EXPECT_EQ(record(find_statement(id))[stmt::server_statement], server_statement_id);
  }

  constexpr std::int32_t not_held = -19039;
  ScriptedConnection c(36);
  answer_compile_request(c, 36, 0, 3, 0);
  std::int32_t id = 0;
  ASSERT_EQ(prepare_text("INSERT INTO t VALUES (1)", &id), 0);
  c.reply(118, {not_held, scripted_session, server_statement_id, 0}, {3, 3, 3});
  c.reply(60, {not_held, scripted_session, server_statement_id});
  EXPECT_EQ(prepare_text("INSERT INTO t VALUES (2)", &id), not_held);
  EXPECT_EQ(c.codes(), (std::vector<std::int32_t>{118, 118, 60}));
  EXPECT_EQ(c.sent(2)[4], server_statement_id);
  EXPECT_EQ(find_statement(id), 0) << "the record is released, as after a failed release request";
  EXPECT_EQ(decom3().deferred_error, 1);
}

TEST(StatementCompile, ScrollAnswersAreFollowedOnceEach) {
  struct Row {
    const char* name;
    std::vector<std::int32_t> answers;
    std::int32_t result;
    std::int32_t scroll;
  };
  const std::vector<Row> rows{
      {"scrollable asked", {-12647, 0}, 0, 1},
      {"the same answer again", {-12647, -12647}, -12647, 1},
      {"forward only when not scrollable", {-12646}, -12646, 0},
      {"back and forth", {-12647, -12646, -12647}, -12647, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedConnection c(36);
    for (const std::int32_t a : row.answers) answer_compile_request(c, 36, a, 1);
    std::int32_t id = 0;
    EXPECT_EQ(prepare_text("SELECT a FROM t", &id), row.result);
    EXPECT_EQ(c.codes().size(), std::min<std::size_t>(row.answers.size(), 3));
    for (std::size_t k = 1; k < c.codes().size(); ++k) {
      EXPECT_EQ(c.sent(k)[9 + 7], k % 2 == 1 ? 1 : 0) << "payload word 7 of request " << k;
    }
    if (row.result == 0) {
      const std::int32_t h = find_statement(id);
      ASSERT_NE(h, 0);
      EXPECT_EQ(record(h)[stmt::scroll], row.scroll);
    }
  }
}

TEST(StatementCompile, ATooSmallReplyAreaGrowsOnce) {
  struct Row {
    const char* name;
    std::int32_t second;
    std::int32_t result;
  };
  for (const Row& row : {Row{"grown and answered", 0, 0}, Row{"too small again", -19053, -19053}}) {
    SCOPED_TRACE(row.name);
    ScriptedConnection c(36);
    const std::int32_t before = decom3().compile_reply_size;
    // The engine states the words it needs in the reply's capacity word.
    c.reply(118, {-19053, scripted_session, 0, 0}, {3, 3, before / 4 + 500});
    answer_compile_request(c, 36, row.second, 1);
    std::int32_t id = 0;
    EXPECT_EQ(prepare_text("SELECT a FROM t", &id), row.result);
    EXPECT_EQ(c.codes(), (std::vector<std::int32_t>{118, 118}));
    EXPECT_EQ(decom3().compile_reply_size, std::max(2 * before, 4 * (before / 4 + 500)));
    EXPECT_EQ(c.sent(1)[8], decom3().compile_reply_size / 4) << "the grown capacity goes out";
  }
}

TEST(StatementExecute, AnotherIdentCompilesAgainBeforeTheExecution) {
  ScriptedConnection c(36);
  answer_compile_request(c, 36, 0, 3, 0);
  std::int32_t id = 0;
  ASSERT_EQ(prepare_text("INSERT INTO t VALUES (1)", &id), 0);
  c.enter_other_ident();
  c.reply(60, {0, scripted_session, 0});
  answer_compile_request(c, 36, 0, 3, 0);
  c.reply(37, {0, scripted_session, server_statement_id, 0, 1, 0});
  EXPECT_EQ(execute_statement(id), 0);
  EXPECT_EQ(c.codes(), (std::vector<std::int32_t>{118, 60, 118, 37}));
  EXPECT_EQ(interface_record()[iface::row_count], 1);
}

TEST(StatementExecute, ADataChangeWithoutRowsReportsByType) {
  struct Row {
    std::int32_t type;
    std::int32_t rows;
    std::int32_t result;
  };
  for (const Row& row : {Row{10, 0, 0}, Row{9, 0, 100}, Row{9, 2, 0}}) {
    SCOPED_TRACE(row.type);
    ScriptedConnection c(36);
    answer_compile_request(c, 36, 0, row.type, 0);
    std::int32_t id = 0;
    ASSERT_EQ(prepare_text("DELETE FROM t", &id), 0);
    c.reply(37, {0, scripted_session, server_statement_id, 0, row.rows, 0});
    EXPECT_EQ(execute_statement(id), row.result);
    const std::vector<std::int32_t> sent = c.sent(1);
    EXPECT_EQ((std::vector<std::int32_t>{sent[1], sent[2], sent[3], sent[4]}),
              (std::vector<std::int32_t>{37, 1, scripted_session, server_statement_id}));
    EXPECT_EQ(interface_record()[iface::row_count], row.rows);
  }
}

TEST(StatementExecute, APositionedUpdateNeedsTheCursorOnARow) {
  ScriptedConnection c(36);
  answer_compile_request(c, 36, 0, 1);
  std::int32_t cursor = 0;
  ASSERT_EQ(prepare_text("SELECT a FROM t", &cursor), 0);
  OperationCall open(13, cursor);
  open.text(5, 1, std::string("C1") + std::string(126, ' '));
  deopn3_c(open.control.data(), 0, open.area.data(), open.params.data(), open.addresses.data());
  ASSERT_EQ(open.result(), 0);

  answer_compile_request(c, 36, 0, 5, 0, std::string("C1") + std::string(126, ' '));
  std::int32_t update = 0;
  ASSERT_EQ(prepare_text("UPDATE t SET a = 2 WHERE CURRENT OF C1", &update), 0);
  EXPECT_EQ(record(find_statement(update))[stmt::referenced_cursor], find_statement(cursor));
  // The cursor's OPEN goes out first; the cursor is then open but on no row.
  c.reply(55, {0});
  EXPECT_EQ(execute_statement(update, cursor), -14041);
  EXPECT_EQ(c.codes(), (std::vector<std::int32_t>{118, 118, 55}));
}

TEST(StatementExecute, ATooSmallParameterAreaGrowsOnce) {
  struct Row {
    const char* name;
    std::int32_t second;
    std::int32_t result;
  };
  for (const Row& row : {Row{"grown and executed", 0, 0}, Row{"too small again", -19053, -19053}}) {
    SCOPED_TRACE(row.name);
    ScriptedConnection c(36);
    answer_compile_request(c, 36, 0, 3, 0);
    std::int32_t id = 0;
    ASSERT_EQ(prepare_text("INSERT INTO t VALUES (1)", &id), 0);
    const std::int32_t before = decom3().parameter_area_size;
    c.reply(37, {-19053, scripted_session, server_statement_id, 0, 0, 0});
    c.reply(37, {row.second, scripted_session, server_statement_id, 0, 1, 0});
    EXPECT_EQ(execute_statement(id), row.result);
    EXPECT_EQ(c.codes(), (std::vector<std::int32_t>{118, 37, 37}));
    EXPECT_EQ(decom3().parameter_area_size, 2 * before);
    EXPECT_EQ(c.sent(2)[8 + 2], decom3().parameter_area_capacity) << "the grown area is offered";
  }
}

// The dispatcher's lists reach the operations: PREPARE, OPEN and CLOSE of a cursor, and a
// SELECT ... INTO whose later action fails closes the cursor the call opened.
TEST(StatementDispatch, ActionListsRunTheOperations) {
  ScriptedConnection c(36);
  const auto run = [](std::int32_t code, std::array<std::int32_t, 4>& area, const std::vector<std::int32_t>& params,
                      const std::vector<void*>& addresses) {
    std::array<std::int32_t, 5> control{code, 0, 0, 1, 0};
    std::array<char, 5> state{};
    dbapi4(control.data(), state.data(), area.data(), params.data(), addresses.data());
    return control[1];
  };
  std::string text = "SELECT a FROM t";
  const std::vector<std::int32_t> with_text{1, 6, 1, static_cast<std::int32_t>(text.size()), 0};
  const std::vector<void*> text_address{text.data()};
  const std::vector<std::int32_t> none{0};

  answer_compile_request(c, 36, 0, 1);
  std::array<std::int32_t, 4> cursor{};
  EXPECT_EQ(run(1, cursor, with_text, text_address), 0);
  EXPECT_EQ(run(13, cursor, none, {}), 0);
  EXPECT_EQ(run(26, cursor, none, {}), 0);
  EXPECT_EQ(record(find_statement(cursor[0]))[stmt::state], stmt_state::dynamic_closed);

  answer_compile_request(c, 36, 0, 1);
  c.reply(96, {0, scripted_session, server_statement_id, 0, -1, 0}, testing::fetched_rows(1, 1));
  std::array<std::int32_t, 4> single{};
  EXPECT_EQ(run(38, single, with_text, text_address), -14612) << "a value and no host variable for it";
  const std::int32_t* s = record(find_statement(single[0]));
  EXPECT_EQ(s[stmt::state], stmt_state::static_closed);
  EXPECT_EQ(s[stmt::position], position::closed_running) << "closed while its cursor ran on the engine";
  EXPECT_EQ(c.codes(), (std::vector<std::int32_t>{118, 118, 96}));
}

// EXECUTE of a prepared call runs the list of the call codes in the same call: the call is
// opened and its single row fetched (request 93) where another statement is executed.
TEST(StatementDispatch, ExecuteOfACallRunsTheCallList) {
  struct Case {
    std::int32_t code;
    std::int32_t type;
    std::int32_t ran;
    std::int32_t request;  // 0: the list ends before a request
    std::int32_t status;
  };
  // Code 82 takes its values from a descriptor area; without one the call list stops at them.
  for (const Case& k : {Case{6, 3, 6, 37, -8}, Case{6, 77, 123, 93, -8}, Case{7, 105, 124, 93, -8},
                        Case{82, 77, 125, 0, -14641}}) {
    ScriptedConnection c(36);
    const std::int32_t id = testing::prepared_with(k.type, integer_descriptor(k.type, 0));
    record(find_statement(id))[stmt::statement_class] = class_of(k.type);
    // The engine refuses the request; the call ends with its status.
    if (k.request != 0) c.reply(k.request, {-8, scripted_session, 0, 0, -1, 0}, {3, 3, 3});
    std::array<std::int32_t, 5> control{k.code, 0, 0, 1, 0};
    std::array<char, 5> state{};
    std::array<std::int32_t, 4> area{id, 0, 0, 0};
    const std::vector<std::int32_t> params{0};
    dbapi4(control.data(), state.data(), area.data(), params.data(), nullptr);
    EXPECT_EQ(control[0], k.ran) << k.code << " of type " << k.type;
    EXPECT_EQ(control[1], k.status) << k.code << " of type " << k.type;
    EXPECT_EQ(c.codes(), k.request == 0 ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{k.request})
        << k.code << " of type " << k.type;
  }
}

// Statement and cursor names are compared byte for byte as blank-padded texts and seen from
// the module that declared them; an entry of module 0 is seen from every module, and a lookup
// from module 0 sees every entry.
TEST(NameLookups, NamesMatchByteForByteWithinTheirModule) {
  const ScriptedConnection c(36);
  const std::int32_t channel = record(interface_record()[iface::current_connection])[conn::channel];
  const auto named = [channel](std::int32_t table, std::int32_t field, std::int32_t module, std::string name) {
    const std::int32_t h = find_statement(testing::prepared_with(1, integer_descriptor(1, 1)));
    name.resize(name_bytes, ' ');
    record(h)[field] = add_name_entry(table, module, channel, h, 1, name.data());
    return h;
  };
  const std::int32_t s3 = named(decom3().statement_names, stmt::statement_name_entry, 3, "S1");
  const std::int32_t s0 = named(decom3().statement_names, stmt::statement_name_entry, 0, "S0");
  const std::int32_t c3 = named(decom3().cursor_names, stmt::cursor_name_entry, 3, "C1");
  const std::int32_t c0 = named(decom3().cursor_names, stmt::cursor_name_entry, 0, "C0");
  const std::string too_long(129, 'n');
  struct Case {
    bool cursor;
    std::string name;
    std::int32_t module;
    std::int32_t status;
    std::int32_t found;
  };
  for (const Case& k : {Case{false, "S1", 3, 0, s3}, Case{false, "s1", 3, -14032, 0}, Case{false, "S1", 4, -14032, 0},
                        Case{false, "S1", 0, 0, s3}, Case{false, "S0", 4, 0, s0}, Case{false, too_long, 3, -14631, 0},
                        Case{true, "C1", 3, 0, c3}, Case{true, "c1", 3, -14621, 0}, Case{true, "C1", 4, -14621, 0},
                        Case{true, "C0", 4, 0, c0}, Case{true, too_long, 3, -14623, 0}}) {
    OperationCall call(k.cursor ? 21 : execute_code);
    call.text(k.cursor ? 43 : 42, 1, k.name);
    std::int32_t status = 1;
    std::int32_t found = -1;
    std::int32_t identifier = 0;
    if (k.cursor) {
      deluc2_c(&status, &found, &identifier, call.params.data(), call.addresses.data(), k.module);
    } else {
      std::array<char, name_bytes> name{};
      std::int32_t length = 0;
      delus2_c(&status, &found, &identifier, name.data(), &length, call.params.data(), call.addresses.data(), k.module,
               -14032);
    }
    EXPECT_EQ(status, k.status) << k.name << " from module " << k.module;
    EXPECT_EQ(found, k.found) << k.name << " from module " << k.module;
  }
}

}  // namespace
}  // namespace tavik::hli
