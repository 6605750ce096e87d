// Built-in texts, event entries, the session's diagnostics area and its error record.
#include "services/messages/messages.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "services/messages/services_test_support.h"

namespace {

namespace ub = tavik::exec::usr_block;
namespace dia = tavik::exec::dia;
using tavik::testing::ServicesTest;

// The text may have at most 80 characters: the subtraction is unsigned, so a longer one would ask
// append for a huge count and make it throw.
std::string padded(std::string text) { return text.append(80 - text.size(), ' '); }

// The first four fields go into the request words in this order. The result is what the routine
// leaves in the first of them, in place of the kind.
struct TextCase {
  std::int32_t kind, language, code, line, offset;
  std::int32_t result;
  std::string text;  // the 80 characters written at offset, "" when nothing is
};

TEST(BuiltinTexts, AnswerTheTableOrNotFound) {
  const TextCase cases[] = {
      {1, 1, -16149, 1, 0, 0, padded("Databank <%>, file <%>, direct access I/O error -9,")},
      {2, 1, -16149, 1, 0, 0, padded("please refer to user's guide for an explanation")},
      {2, 1, -18009, 1, 5, 0, padded("please preprocess source code")},
      {1, 1, -18925, 1, 60, 0,
       padded("Machine dependent error -18925, refer to users guide for an explanation")},
      {1, 1, -18939, 1, 0, 0,
       padded("Machine dependent error -18939, refer to users guide for an explanation")},
      {1, 1, -19113, 1, 0, 0, padded("Invalid parameter value encountered")},
      {1, 1, -16150, 1, 0, 94, ""},  // inside the databank range, no text of its own
      {1, 1, -18919, 1, 0, 94, ""},
      {2, 1, -11002, 1, 0, 94, ""},
      {1, 2, -11002, 1, 0, 94, ""},
      {1, 1, -11002, 2, 0, 94, ""},
      {3, 1, -11002, 1, 0, 94, ""},
  };
  // The request is built anew for each case because the call overwrites its first word with the
  // result.
  for (const TextCase& c : cases) {
    std::array<std::int32_t, 4> request{c.kind, c.language, c.code, c.line};
    std::array<std::uint8_t, 160> destination{};
    // The marker byte shows every byte the routine touches. The largest offset, 60, plus 80
    // characters ends at 140, so 20 markers must survive behind the text.
    destination.fill('#');
    // Starts at a value other than 0, so that the check for 0 proves the routine set it, in the
    // not-found cases too.
    std::int32_t flag = 7;
    dsbmt2_c(request.data(), destination.data(), c.offset, &flag);
    EXPECT_EQ(request[0], c.result) << c.code;
    EXPECT_EQ(flag, 0);
    const std::string written(destination.begin(), destination.end());
    // For offset 5 this is 5 markers, the 80 characters and then 75 markers. For a text not found
    // at offset 0 it is 160 markers, so the destination must be untouched.
    const std::string expected = std::string(static_cast<std::size_t>(c.offset), '#') + c.text;
    EXPECT_EQ(written, expected + std::string(160 - expected.size(), '#')) << c.code;
  }
}

TEST(BuiltinTexts, MessageHeaderWithoutTheSeverityTable) {
  // Language 2 has no product name of its own here and gets question marks, yet the call still
  // succeeds with result 0.
  for (const auto& [language, header] :
       std::map<std::int32_t, std::string>{{1, "TAVIK/DB"}, {2, "TAVIK/??"}}) {
    std::array<std::int32_t, 4> request{-5, language, -11002, 1};
    std::array<std::uint8_t, 20> head{};
    std::array<std::uint8_t, 40> area{};
    std::int32_t severity = 0;
    dsbma2(request.data(), head.data(), area.data(), &severity);
    // The header is 8 characters and the area 20, so 12 blanks must follow. Both areas start as
    // zero bytes, which shows that the blanks were really written.
    EXPECT_EQ(std::string(head.begin(), head.end()), header + std::string(12, ' '));
    EXPECT_EQ(std::string(area.begin(), area.end()), std::string(40, ' '));
    EXPECT_EQ(severity, 4);
    EXPECT_EQ(request[0], 0);
  }
}

class Events : public ServicesTest {
 protected:
  // Posts one event entry and answers the log lines it produced. Clearing the captured lines first
  // keeps the entries of earlier calls in the same test out of the answer.
  std::vector<std::string> post(std::string_view source, std::int32_t code, std::int32_t severity,
                                std::vector<std::int32_t> values, std::int32_t options) {
    lines().clear();
    dsevp2_c(reinterpret_cast<const std::uint8_t*>(source.data()), static_cast<std::int32_t>(source.size()),
             code, severity, values.data(), static_cast<std::int32_t>(values.size()), options);
    // Empty lines at the end are dropped, so the tests compare and count only up to the last line
    // that has text.
    std::vector<std::string> text = text_lines();
    while (!text.empty() && text.back().empty()) text.pop_back();
    return text;
  }
};

TEST_F(Events, HeaderAndBuiltinTexts) {
  // Severity 3 reads "error" and shows the code in the header. Severity 1 in the next check reads
  // "information" and shows no code, and an empty source drops the "in function" part.
  EXPECT_EQ(post("DSCSL2", -19040, 3, {}, 0),
            (std::vector<std::string>{"TAVIK/DB server error -19040 in function DSCSL2",
                                      "Invalid internal system identifier"}));
  // This code has a text of kind 1 and one of kind 2 in the built-in table, and the entry shows
  // both, in that order.
  EXPECT_EQ(post("", -16149, 1, {}, 0),
            (std::vector<std::string>{"TAVIK/DB server information",
                                      "Databank <%>, file <%>, direct access I/O error -9,",
                                      "please refer to user's guide for an explanation"}));
  // A severity outside the named ones falls back to the neutral word "message", and with code 5 no
  // text line follows the header.
  EXPECT_EQ(post("X", 5, 9, {}, 0), (std::vector<std::string>{"TAVIK/DB server message in function X"}));
}

TEST_F(Events, ParameterValuesContinueShortLinesOrStartTheirOwn) {
  // The text has 26 characters, so the value is added behind it. The text of the next check has
  // 54, and there the value goes to a line of its own.
  EXPECT_EQ(post("DUASS1", -16001, 2, {7}, tavik::services::event_option::show_values),
            (std::vector<std::string>{"TAVIK/DB server warning -16001 in function DUASS1",
                                      "Table locked by other user. Parameter value = 7."}));
  EXPECT_EQ(post("DUASS1", -16156, 2, {-8}, tavik::services::event_option::show_values),
            (std::vector<std::string>{"TAVIK/DB server warning -16156 in function DUASS1",
                                      "The databank <%> belongs to some other system databank",
                                      "Parameter value = -8"}));
  // Several values are set in columns of 12 characters, six to a line, so the seventh starts a
  // second line.
  EXPECT_EQ(post("", 1, 1, {1, 2, 3, 4, 5, 6, 7}, tavik::services::event_option::show_values),
            (std::vector<std::string>{
                "TAVIK/DB server information. Parameter values:",
                "           1           2           3           4           5           6", "           7"}));
}

TEST_F(Events, OperatingSystemErrorText) {
  const std::vector<std::string> text =
      post("DKOPN1", -16184, 3, {9}, tavik::services::event_option::os_error);
  // Stops the test here if a line is missing, because the checks below index into the vector.
  ASSERT_EQ(text.size(), 3U);
  EXPECT_EQ(text[1], "I/O error, OS error message:");
  // Only the quotes and the length are checked, since the wording of the message depends on the
  // platform.
  EXPECT_EQ(text[2].front(), '\'');
  EXPECT_EQ(text[2].back(), '\'');
  EXPECT_LE(text[2].size(), 81U);
  // -1: no operating-system error to show.
  EXPECT_EQ(post("DKOPN1", -16184, 3, {-1}, tavik::services::event_option::os_error).size(), 2U);
}

TEST_F(Events, AnEntryNeverExceedsSixLinesAfterTheHeaderNor500Characters) {
  std::vector<std::int32_t> values(60);
  // Each value gives away its own index, and with its sign it takes 11 characters, which leaves
  // one blank in a column of 12.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = -2000000000 + static_cast<std::int32_t>(i);
  // A header of 73 characters, a text line of 80, the explanation continued to 66 and four
  // lines of values would pass 500.
  const std::string source(30, 'S');
  const std::vector<std::string> text =
      post(source, -16147, 2, values, tavik::services::event_option::show_values);
  std::size_t characters = 0;
  for (const std::string& line : text) characters += line.size();
  EXPECT_LE(characters, 500U);
  ASSERT_EQ(text.size(), 7U);
  EXPECT_EQ(text[3].substr(0, 12), " -2000000000");
  // This is the value with index 18: the three lines before it hold six values each, so none was
  // skipped or repeated.
  EXPECT_EQ(text[6].substr(0, 12), " -1999999982");
  // With the lengths named above, 73 + 80 + 66 + 3 * 72 = 435 characters come first, which leaves
  // 65 for a line that would need 72.
  EXPECT_LT(text.back().size(), 72U);  // the last line is cut
}

class Diagnostics : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    session_ = new_session();
    // Gives the area room for ten reports, enough for the three of each rank case. The test of a
    // full area lowers it to 2.
    word(session_, ub::tran_diag_size) = 10;
  }
  std::int32_t report(std::int32_t position, std::int32_t code, std::string_view text) {
    // The status starts at 55, so 0 proves that the report was taken, and 55 coming back means the
    // routine left it alone.
    std::array<std::int32_t, 3> status{55, session_, 0};
    dsrep2_c(status.data(), position, code, 3, reinterpret_cast<const std::uint8_t*>(text.data()), 0,
             static_cast<std::int32_t>(text.size()));
    return status[0];
  }
  // Rank by position, over every record in use.
  std::map<std::int32_t, std::int32_t> ranks() {
    std::map<std::int32_t, std::int32_t> r;
    // The first record lies inside the session itself. Starting at this address lets the same dia
    // offsets read it and the chained pool records alike, until a link of 0 ends the walk.
    for (std::int32_t p = session_ + ub::dia_next; p != 0; p = word(p, dia::next)) {
      // A rank of 0 marks a record not in use, such as the inline one before any report. Positions
      // are the map's keys, so a test must not report two errors at one position.
      if (word(p, dia::error_number) != 0) r[word(p, dia::position)] = word(p, dia::error_number);
    }
    return r;
  }
  std::int32_t session_ = 0;
};

TEST_F(Diagnostics, RanksFollowThePositionInTheStatement) {
  const struct {
    std::array<std::int32_t, 3> positions;
    std::map<std::int32_t, std::int32_t> ranks;
  } cases[] = {
      {{30, 10, 20}, {{30, 3}, {10, 1}, {20, 2}}},
      {{40, 50, 10}, {{40, 1}, {50, 3}, {10, 2}}},  // the walk meets position 50 first
  };
  for (const auto& c : cases) {
    word(session_, ub::dia_added_flag) = 1;  // a new statement: the next report starts afresh
    // The code is derived from the position, so position 30 reports -10530 and each report can be
    // told from the others.
    for (const std::int32_t position : c.positions) EXPECT_EQ(report(position, -10500 - position, "name"), 0);
    EXPECT_EQ(ranks(), c.ranks);
    EXPECT_EQ(word(session_, ub::total_error_count), 3);
    // The return code stays that of the report made first, not of the one ranked first: in the
    // first case it is -10530, although position 10 has rank 1.
    EXPECT_EQ(word(session_, ub::rvec_rcode), -10500 - c.positions[0]);
  }
}

TEST_F(Diagnostics, FirstWithoutTextStaysInlineAndAFullAreaDropsTheRest) {
  word(session_, ub::tran_diag_size) = 2;
  // Counted after the session has been built, so that its own records do not disturb the
  // comparisons below.
  const std::int64_t before = records_in_use();
  EXPECT_EQ(report(12, -10200, ""), 0);
  EXPECT_EQ(records_in_use(), before);
  EXPECT_EQ(word(session_, ub::dia_native_error), -10200);
  EXPECT_EQ(word(session_, ub::dia_error_number), 1);
  EXPECT_EQ(report(4, -10300, "T1"), 0);
  const std::int32_t second = word(session_, ub::dia_next);
  // Without a second record the checks below would read words that belong to no record.
  ASSERT_NE(second, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&word(second, dia::substitution)), 2), "T1");
  EXPECT_EQ(word(second, dia::substitution_length), 2);
  // Position 4 was reported later but lies earlier in the statement, so it takes rank 1 and moves
  // position 12 from 1 to 2.
  EXPECT_EQ(ranks(), (std::map<std::int32_t, std::int32_t>{{4, 1}, {12, 2}}));
  EXPECT_EQ(report(1, -10400, "T2"), 55);  // dropped: area and result unchanged
  EXPECT_EQ(word(session_, ub::total_error_count), 2);
  EXPECT_EQ(ranks(), (std::map<std::int32_t, std::int32_t>{{4, 1}, {12, 2}}));
  // The next statement's first report frees the chain.
  word(session_, ub::dia_added_flag) = 1;
  EXPECT_EQ(report(3, -10500, ""), 0);
  EXPECT_EQ(records_in_use(), before);
  // The first report of a statement turns the flag from 1 to 2, so that the following ones add to
  // the area instead of clearing it.
  EXPECT_EQ(word(session_, ub::dia_added_flag), 2);
  EXPECT_EQ(ranks(), (std::map<std::int32_t, std::int32_t>{{3, 1}}));
}

TEST_F(Diagnostics, ErrorRecordSavedOnceAndRestored) {
  // Each of the 12 words gets a value that names its place, so a shifted or short copy would show.
  for (std::int32_t k = 0; k < 12; ++k) word(session_, ub::rvec_rcode + k) = 100 + k;
  std::array<std::int32_t, 12> buffer{};
  dserr2_c(0, session_, buffer.data());
  word(session_, ub::rvec_rcode) = -1;
  dserr2_c(0, session_, buffer.data());  // the first error is kept
  EXPECT_EQ(buffer[0], 100);
  EXPECT_EQ(buffer[11], 111);
  // A first argument of 1 copies the buffer back into the session, where 0 saved from it. The -1
  // written in between must give way to 100.
  dserr2_c(1, session_, buffer.data());
  EXPECT_EQ(word(session_, ub::rvec_rcode), 100);
  EXPECT_EQ(word(session_, ub::rvec_rows), 111);
}

}  // namespace
