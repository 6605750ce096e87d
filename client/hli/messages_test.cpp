/*
 * Checks the message texts a program gets back for an error, read line by line through dberm4,
 * composed through demes4 or looked up through debmt3. For dberm4 a test puts error codes into the
 * global interface record with RecordedError, fetches lines until the result is no longer 0, and
 * compares them. Two tests also script a connection, so that the reply to request 46 supplies
 * either the text or a failure. Because the record outlives a test, the RecordedError must stay
 * alive while lines are fetched, and names are set after it is built.
 */
#include "client/hli/messages.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "client/hli/state.h"
#include "client/hli/statement_test_support.h"

namespace tavik::hli {
namespace {

// The interface record's error of the last statement, as the statement entries leave it,
// cleared again when the test ends.
class RecordedError {
 public:
  // deini3_c runs first and the error words follow, so the values of the test are the last ones
  // written. Both names start blank and os_error starts at -1, so a test that wants a name or a
  // system error sets it after construction.
  RecordedError(std::int32_t client, std::int32_t server, std::int32_t statement) {
    deini3_c(0, 0);
    std::int32_t* r = interface_record();
    r[iface::client_error] = client;
    r[iface::server_error] = server;
    r[iface::error_statement] = statement;
    r[iface::os_error] = -1;
    set_name(iface::connection_name, "");
    set_name(iface::database_name, "");
  }
  // Also blanks service_text, which the constructor leaves alone, so that a service name set by
  // one test does not reach the next. The position corrections are not reset here; the test that
  // chains them releases them itself.
  ~RecordedError() {
    std::int32_t* r = interface_record();
    r[iface::client_error] = r[iface::server_error] = r[iface::error_statement] = 0;
    r[iface::os_error] = -1;
    set_name(iface::connection_name, "");
    set_name(iface::database_name, "");
    set_name(iface::service_text, "", short_text_bytes);
  }
  RecordedError(const RecordedError&) = delete;
  RecordedError& operator=(const RecordedError&) = delete;

  // The place is counted in 32-bit words and the length in bytes, because the cast to char comes
  // after the pointer has moved. The field is blanked first and gets no terminator, so an empty
  // name leaves it all blank. The copy is not limited by the field length, so the name must fit.
  static void set_name(std::int32_t word, const std::string& name, std::int32_t bytes = name_bytes) {
    char* field = reinterpret_cast<char*>(interface_record() + word);
    std::memset(field, ' ', static_cast<std::size_t>(bytes));
    std::memcpy(field, name.data(), name.size());
  }
};

struct MessageLine {
  std::string text;
  std::int32_t code;
  std::int32_t position;
  std::int32_t message_class;
  std::int32_t continuation;
};

// Every line of the last error, through the program's entry; the final result is kept.
std::vector<MessageLine> error_lines(std::int32_t* end_result = nullptr) {
  std::vector<MessageLine> lines;
  // The leading 1 asks for the first line. A successful call leaves 0 in the result word, and
  // handing that 0 back asks for the next line, so the block has to live across the passes.
  std::array<std::int32_t, retrieval::words> ret{1, 0, 0, 0, 0};
  // The limit ends the loop even if dberm4 keeps returning 0, so a text that does not end shows up
  // as a wrong list of lines and not as a hanging test.
  for (int guard = 0; guard < 50; ++guard) {
    std::array<char, line_bytes> line{};
    // If a call returned 0 without setting the length, the -1 would turn into a huge size_t and
    // the std::string constructor would throw, so the omission cannot pass as an empty line.
    std::int32_t length = -1;
    dberm4(ret.data(), line.data(), &length);
    // Leaves before the push: the call that reports the end brings no line, and its result stays
    // in the block for end_result.
    if (ret[retrieval::result] != 0) break;
    EXPECT_LE(length, line_bytes);
    lines.push_back({std::string(line.data(), static_cast<std::size_t>(length)), ret[retrieval::code],
                     ret[retrieval::position], ret[retrieval::message_class], ret[retrieval::continuation]});
  }
  if (end_result != nullptr) *end_result = ret[retrieval::result];
  return lines;
}

std::vector<std::string> line_texts(const std::vector<MessageLine>& lines) {
  std::vector<std::string> t;
  for (const MessageLine& l : lines) t.push_back(l.text);
  return t;
}

// Locally composed texts indent the lines below the header by nine blanks, and these count towards
// the line length. Lines sent by the engine are compared without it.
const std::string message_indent(9, ' ');

TEST(ErrorTexts, ClientErrorsTakeTheBuiltInTexts) {
  struct Case {
    std::int32_t code;
    std::int32_t statement;
    std::vector<std::string> lines;
  };
  // The header varies in two ways: the statement code adds "in function" and a name if it has one,
  // and the severity reads "error" or "fatal error". Code 51 gives CONNECT, while 0 and 9 give no
  // function part.
  const Case cases[] = {
      {-18522, 0, {"TAVIK/DB fatal error -18522", message_indent + "Failed to open /etc/sqlhosts, file not found"}},
      {-18522, 51,
       {"TAVIK/DB fatal error -18522 in function CONNECT",
        message_indent + "Failed to open /etc/sqlhosts, file not found"}},
      // The first name of the name text; an unused statement code names no function.
      {-18522, 76,
       {"TAVIK/DB fatal error -18522 in function ALLOCATE CURSOR",
        message_indent + "Failed to open /etc/sqlhosts, file not found"}},
      {-18522, 9, {"TAVIK/DB fatal error -18522", message_indent + "Failed to open /etc/sqlhosts, file not found"}},
      {-18930, 0,
       {"TAVIK/DB fatal error -18930", message_indent + "Machine dependent error -18930,",
        message_indent + "please refer to users guide for explanation"}},
      {-18009, 0,
       {"TAVIK/DB fatal error -18009", message_indent + "Embedded SQL and TAVIK/DB versions are incompatible,",
        message_indent + "please preprocess source code"}},
      {-14006, 0, {"TAVIK/DB error -14006", message_indent + "Login failure"}},
      {-16162, 0, {"TAVIK/DB fatal error -16162", message_indent + "Databank LOGDB disk space exhausted"}},
      // A code the table does not know gets its header line only.
      {-17777, 0, {"TAVIK/DB fatal error -17777"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " in statement " + std::to_string(c.statement));
    // Built anew for each row and destroyed at the end of the pass, so no row sees the codes of
    // the row before.
    const RecordedError error(c.code, 0, c.statement);
    std::int32_t end = 0;
    const std::vector<MessageLine> lines = error_lines(&end);
    EXPECT_EQ(line_texts(lines), c.lines);
    EXPECT_EQ(end, 1);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      EXPECT_EQ(lines[k].code, c.code);
      // The class goes with the wording of the header: 3 for the one row that says "error", 4 for
      // the rows that say "fatal error".
      EXPECT_EQ(lines[k].message_class, c.code == -14006 ? 3 : 4);
      // The header starts the message with 0, and the indented lines below it are marked 1 as its
      // continuation.
      EXPECT_EQ(lines[k].continuation, k == 0 ? 0 : 1);
    }
  }
}

TEST(ErrorTexts, AfterTheLastLineTheResultStaysOneUntilARestart) {
  const RecordedError error(-14501, 0, 0);
  std::array<std::int32_t, retrieval::words> ret{1, 0, 0, 0, 0};
  std::array<char, line_bytes> line{};
  std::int32_t length = 0;
  std::vector<std::int32_t> results;
  for (int k = 0; k < 4; ++k) {
    // Without this the 1 left by the end of the text would be read as a request to start over, and
    // the header would come back in the fourth call.
    if (k > 0) ret[retrieval::result] = 0;  // go on with the same text
    dberm4(ret.data(), line.data(), &length);
    results.push_back(ret[retrieval::result]);
  }
  // The header and one body line give 0 twice. The third call finds no more and gives 1, and the
  // fourth gives 1 again although the test had put 0 in the word.
  EXPECT_EQ(results, (std::vector<std::int32_t>{0, 0, 1, 1}));
  EXPECT_EQ(length, 0);
  ret[retrieval::result] = 1;
  dberm4(ret.data(), line.data(), &length);
  EXPECT_EQ(ret[retrieval::result], 0);
  EXPECT_EQ(std::string(line.data(), static_cast<std::size_t>(length)), "TAVIK/DB fatal error -14501");
}

TEST(ErrorTexts, NamesAreFilledIntoTheirPlaces) {
  // With the indent, "Could not connect to database " and the name would need 9 + 30 + 70 = 109
  // characters. On a line of its own the name and its comma take 9 + 71 = 80, which just fits.
  const std::string long_name(70, 'd');
  struct Case {
    const char* what;
    std::int32_t code;
    std::string connection;
    std::string database;
    std::vector<std::string> body;
  };
  // Blank names are treated differently: a blank connection name is replaced by a phrase of its
  // own, while a blank database name is filled in as nothing and leaves two blanks side by side.
  const Case cases[] = {
      {"blank connection name", -18508, "", "sales",
       {"Already connected to database not specified (DEFAULT database)"}},
      {"named connection", -18508, "c1", "sales", {"Already connected to database c1"}},
      {"database", -18500, "c1", "sales", {"Database sales not found in /etc/sqlhosts"}},
      {"unknown connection", -18507, "c9", "", {"Unknown connection name c9 specified"}},
      // A name that would make the line longer than 80 moves to a line of its own.
      {"long database name", -18601, "", long_name,
       {"Could not connect to database ", long_name + ",", "unknown node"}},
      {"no name at all", -18500, "", "", {"Database  not found in /etc/sqlhosts"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordedError error(c.code, 0, 0);
    RecordedError::set_name(iface::connection_name, c.connection);
    RecordedError::set_name(iface::database_name, c.database);
    const std::vector<MessageLine> lines = error_lines();
    // An assertion that stops the test, because the loop below indexes lines by the expected body
    // and would run past a shorter result.
    ASSERT_EQ(lines.size(), c.body.size() + 1);
    for (std::size_t k = 0; k < c.body.size(); ++k) EXPECT_EQ(lines[k + 1].text, message_indent + c.body[k]);
  }
}

// A communication error recorded by a request is the client's own and takes the texts of the
// communication layer with the connection's parameter texts.
TEST(ErrorTexts, CommunicationErrorsTakeTheirParameterTexts) {
  const RecordedError error(0, -21004, 0);
  // The field length is passed because set_name otherwise blanks name_bytes, the length of the two
  // name fields.
  RecordedError::set_name(iface::service_text, "tavikdb", short_text_bytes);
  std::int32_t end = 0;
  EXPECT_EQ(line_texts(error_lines(&end)),
            (std::vector<std::string>{"TAVIK/DB fatal error -21004",
                                      message_indent + "Error when binding socket address for service tavikdb"}));
  EXPECT_EQ(end, 1);
}

TEST(ErrorTexts, AConnectErrorWithAnOsErrorAddsItsText) {
  const RecordedError error(-18522, 0, 51);
  interface_record()[iface::os_error] = 0x05000002;  // class 5, errno 2
  const std::vector<MessageLine> lines = error_lines();
  // One line more than the same error gives without a system error. The body line also gains a
  // lead-in to the quoted text.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].text, message_indent + "Failed to open /etc/sqlhosts, file not found, OS Error message:");
  // The system's wording is left open; the test pins the quotes around it and a length of at most
  // 9 + 2 + 68 = 79.
  EXPECT_EQ(lines[2].text.substr(0, 10), message_indent + "\"");
  EXPECT_EQ(lines[2].text.back(), '"');
  EXPECT_LE(lines[2].text.size(), 9u + 2u + 68u);
}

// The engine's texts of a server-side error come by request 46.
TEST(ErrorTexts, EngineTextsComeByTheMessageRequest) {
  const std::string long_line(100, 'x');
  // The byte 0xFF ends a line in the engine's text, including the last one, so this text holds
  // three lines.
  std::string text = "TAVIK/DB error -12345";
  text += '\xFF';
  text += long_line + '\xFF' + "next" + '\xFF';
  // Rounds the text up to whole words: 21 + 1 + 100 + 1 + 4 + 1 = 128 bytes take 32 words, which
  // makes 40 with the eight words in front.
  std::vector<std::int32_t> area(8 + (text.size() + 3) / 4, 0);
  area[0] = static_cast<std::int32_t>(area.size());
  area[1] = 8;
  area[2] = 250;
  area[3] = -12345;
  area[4] = 17;
  area[5] = static_cast<std::int32_t>(text.size());
  area[6] = 3;
  area[7] = -1;
  std::memcpy(area.data() + 8, text.data(), text.size());

  testing::ScriptedConnection c(36);
  const RecordedError error(0, -12345, 1);
  // The statement text was rewritten: positions from 10 on moved by 5, from 20 on by 9.
  std::array<std::int32_t, 2> pairs{allocate(12), allocate(12)};
  // Chains the two records: the first points to the second, and the second ends the chain with 0.
  // Index 0 can stand for "no link" because the head of the chain is not linked to from anywhere.
  for (const auto& [at, link, start, offset] : {std::array{0, 1, 10, 5}, std::array{1, 0, 20, 9}}) {
    std::int32_t* p = record(pairs[static_cast<std::size_t>(at)]);
    p[0] = link == 0 ? 0 : pairs[static_cast<std::size_t>(link)];
    p[1] = start;
    p[2] = offset;
  }
  interface_record()[iface::position_corrections] = pairs[0];
  c.reply(46, {0, 0, 1}, area);
  std::int32_t end = 0;
  const std::vector<MessageLine> lines = error_lines(&end);
  // A single request serves the whole message; the later lines come out of the reply already
  // received.
  EXPECT_EQ(c.codes(), (std::vector<std::int32_t>{46}));
  EXPECT_EQ(c.sent(0)[4], 1) << "the statement code goes with the request";
  // A line longer than 80 is cut, and the next call goes on with the next line.
  EXPECT_EQ(line_texts(lines), (std::vector<std::string>{"TAVIK/DB error -12345", long_line.substr(0, 80), "next"}));
  EXPECT_EQ(end, 1);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].code, -12345);
  EXPECT_EQ(lines[0].message_class, 3);
  // Position 17 lies at or after 10 but before 20, so the first correction applies and the second
  // does not: 17 + 5 = 22.
  EXPECT_EQ(lines[0].position, 17 + 5);
  while (interface_record()[iface::position_corrections] != 0) release(interface_record()[iface::position_corrections]);
}

TEST(ErrorTexts, AFailedMessageRequestFallsBackToTheLocalText) {
  struct Case {
    std::int32_t server;
    std::int32_t end;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {-16142, 1,
       {"TAVIK/DB fatal error -16142 in function PREPARE", message_indent + "Cannot open databank, file not found"}},
      // Below 90 the server-side word is no error code: the request's failure is reported.
      {1, -14002, {}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.server);
    testing::ScriptedConnection c(36);
    const RecordedError error(0, row.server, 1);
    // The reply carries the failure -14002 and no text. For -16142 the built-in text hides this
    // failure and the end result is the usual 1; for 1 there is no text, so -14002 itself becomes
    // the result.
    c.reply(46, {-14002, 0, 1}, {3, 0, 250});
    std::int32_t end = 0;
    EXPECT_EQ(line_texts(error_lines(&end)), row.lines);
    EXPECT_EQ(end, row.end);
  }
}

TEST(ErrorTexts, FormattedMessagesTakeTheirParameters) {
  deini3_c(0, 0);
  // Not connected: the text is composed from the built-in table.
  std::array<std::int32_t, format_request::words> request{1, 1, -18500, 43, 1, 0, 0, 0};
  std::string parameters = "mydb";
  // The 0xFF ends the first parameter. The text of this code has one place to fill, so what
  // follows must not appear in it.
  parameters += '\xFF';
  parameters += "ignored";
  const auto parameters_length = static_cast<std::int32_t>(parameters.size());
  std::vector<std::string> lines;
  // The request block is reused from call to call, since it carries the place reached in the text.
  // Two lines are expected, and the third call should end the loop.
  for (int guard = 0; guard < 5; ++guard) {
    std::array<char, line_bytes> line{};
    std::int32_t length = 0;
    demes4(request.data(), parameters.data(), &parameters_length, line.data(), &length);
    if (request[format_request::restart] != 0) break;
    lines.emplace_back(line.data(), static_cast<std::size_t>(length));
    EXPECT_EQ(request[format_request::message_class], 4);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"TAVIK/DB fatal error -18500",
                                             message_indent + "Database mydb not found in /etc/sqlhosts"}));
}

TEST(ErrorTexts, TheBuiltInTableAnswersByLine) {
  struct Case {
    std::int32_t line;
    std::int32_t kind;
    std::int32_t code;
    std::int32_t found;
    std::string text;
  };
  const Case cases[] = {
      {1, 1, 90, 0, "Login failure"},
      {2, 1, -18506, 0, "can be connected at a time"},
      {2, 1, -16148, 0, "please refer to users guide for explanation"},
      {1, 1, -18920, 0, "Machine dependent error -18920,"},
      {3, 1, -18920, 94, ""},
      {2, 1, -18522, 94, ""},
      {1, 2, -18522, 94, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The first word is the line number going in and the outcome coming out, 0 for found and 94
    // for no such line, so the block is built again for each row.
    std::array<std::int32_t, 4> request{c.line, c.kind, c.code, 1};
    std::array<char, line_bytes> line{};
    // Filled with a character that is not in the expected texts, so a byte left unwritten after
    // the text would differ from the blank padding compared below.
    line.fill('?');
    debmt3(request.data(), line.data());
    EXPECT_EQ(request[0], c.found);
    if (c.found != 0) continue;
    std::string padded = c.text;
    padded.resize(line_bytes, ' ');
    EXPECT_EQ(std::string(line.data(), line.size()), padded);
  }
}

}  // namespace
}  // namespace tavik::hli
