#include "server/requests/message_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/images/thread_images_fixture.h"
#include "services/messages/messages.h"
#include "services/stmtpool/pool_support.h"
#include "runtime/text/sqlstate_soundex.h"

namespace tavik::testing {
namespace {

namespace mp = server::requests::message_texts::message_payload;
namespace ub = exec::usr_block;

const std::string next_line = "\xFF         ";

// A normal start on a catalog with the texts of two messages, their severities and the
// name of request function 7; a session of a channel, made by hand, holds the conditions.
class MessageTextsTest : public ThreadImages {
 protected:
  static constexpr std::int32_t level_active = -14022;
  static constexpr std::int32_t file_missing = -16142;
  static constexpr std::int32_t by_sqlstate = -14043;
  void SetUp() override {
    ThreadImages::SetUp();
    if (HasFatalFailure()) return;
    message(level_active, {"Cannot perform ENTER operation because program level <%>", "is already active"});
    message(file_missing, {"Databank <%>, file <%> not found"});
    message(by_sqlstate, {"Routine signaled SQLSTATE"});
    write("SEVERITY", {{"MODULE_ID", 1}, {"MESSAGE_ID", level_active}, {"SEVERITY", 3}, {"MODULE_NAME", "DB"}});
    write("SEVERITY", {{"MODULE_ID", 1}, {"MESSAGE_ID", file_missing}, {"SEVERITY", 4}, {"MODULE_NAME", "KN"}});
    write("SEVERITY", {{"MODULE_ID", 1}, {"MESSAGE_ID", by_sqlstate}, {"SEVERITY", 3}, {"MODULE_NAME", "DB"}});
    write("API_FUNCTION", {{"MODULE_ID", 1}, {"FUNCTION_NO", 7}, {"FUNCTION_TEXT", "ENTER"}});
    write("SERVER_INFO", {{"ATTRIBUTE_NAME", "CATALOG_VERSION"}, {"ATTRIBUTE_VALUE", "01.00.00"}});
    ASSERT_NO_FATAL_FAILURE(system_databanks());
    ASSERT_EQ(start(en::start_mode::normal), 0);
    session_ = services::stmtpool::allocate_bytes(4 * ub::words);
    channel_ = services::stmtpool::allocate_bytes(4 * exec::cha::words);
    ASSERT_TRUE(session_ != 0 && channel_ != 0);
    std::fill_n(&pw(session_, 0), ub::words, 0);
    std::fill_n(&pw(channel_, 0), exec::cha::words, 0);
    pw(session_, ub::id) = 501;
    pw(session_, ub::tran_diag_size) = 10;
    pw(channel_, exec::cha::usr) = session_;
  }
  void TearDown() override {
    if (session_ != 0) {
      pw(session_, ub::dia_added_flag) = 1;
      condition(0, -1, "");  // frees the allocated condition records
      services::stmtpool::free_record(session_);
      services::stmtpool::free_record(channel_);
    }
    ThreadImages::TearDown();
  }
  void message(std::int32_t number, std::vector<std::string> lines) {
    std::int32_t n = 0;
    for (const std::string& line : lines) {
      write("MESSAGE", {{"MODULE_ID", 1},
                        {"MESSAGE_ID", number},
                        {"LANGUAGE_ID", 1},
                        {"LINE_NO", ++n},
                        {"MESSAGE_TEXT", line}});
    }
  }
  void condition(std::int32_t position, std::int32_t number, std::string_view substitution) {
    std::int32_t status[2] = {0, session_};
    dsrep2_c(status, position, number, 3, reinterpret_cast<const std::uint8_t*>(substitution.data()), 0,
             static_cast<std::int32_t>(substitution.size()));
    ASSERT_EQ(status[0], 0);
  }

  struct Reply {
    std::int32_t status;
    std::vector<std::int32_t> payload;
    // Condition i's {code, position, severity} and its text.
    std::array<std::int32_t, 3> entry(std::int32_t i) const {
      const std::int32_t* e = &payload[static_cast<std::size_t>(mp::first_entry + mp::entry_words * i)];
      return {e[mp::entry_code], e[mp::entry_position], e[mp::entry_severity]};
    }
    std::string text(std::int32_t i) const {
      const auto end = [&](std::int32_t k) {
        return k < 0 ? 0 : payload[static_cast<std::size_t>(mp::first_entry + mp::entry_words * k + mp::entry_end)];
      };
      const auto* area = reinterpret_cast<const char*>(&payload[static_cast<std::size_t>(payload[mp::text_start])]);
      return std::string(area + end(i - 1), area + end(i));
    }
  };
  Reply ask(std::int32_t capacity, std::int32_t session = 0) {
    std::vector<std::int32_t> payload(static_cast<std::size_t>(capacity) + 4, 0);
    payload[mp::capacity] = capacity;
    std::array<std::int32_t, 3> record{channel_, session == 0 ? session_ : session, 7};
    dserm3(record.data(), payload.data());
    return {record[0], payload};
  }

  std::int32_t session_ = 0;
  std::int32_t channel_ = 0;
};

TEST_F(MessageTextsTest, EveryConditionGetsItsHeaderAndFilledLines) {
  std::array<std::int32_t, 2> packed{};
  std::int32_t status[2] = {};
  lrsqlstateint2_c(status, packed.data(), "75001", 0);
  const std::string table(80, 'T');
  condition(5, packed[0], "");
  condition(12, level_active, "N\tADAM");
  condition(30, file_missing, "A\tS1." + table + "\xFF" "B\tF1");
  const Reply r = ask(200);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.payload[mp::text_start], 4 * 3 + 4);
  EXPECT_EQ(r.payload[mp::first_entry + 3 * mp::entry_words], -1);
  // The conditions in the order of their position in the statement.
  EXPECT_EQ(r.entry(0), (std::array<std::int32_t, 3>{by_sqlstate, 5, 3}));
  EXPECT_EQ(r.text(0), "TAVIK/DB error -14043 in function ENTER" + next_line + "Routine signaled SQLSTATE: 75001");
  EXPECT_EQ(r.entry(1), (std::array<std::int32_t, 3>{level_active, 12, 3}));
  EXPECT_EQ(r.text(1), "TAVIK/DB error -14022 in function ENTER" + next_line +
                           "Cannot perform ENTER operation because program level ADAM" + next_line + "is already active");
  // A value that would pass the line's limit is broken at the last blank, a blank-free one
  // at the limit.
  EXPECT_EQ(r.entry(2), (std::array<std::int32_t, 3>{file_missing, 30, 4}));
  EXPECT_EQ(r.text(2), "TAVIK/KN fatal error -16142 in function ENTER" + next_line + "Databank" + next_line +
                           "S1." + table.substr(0, 67) + next_line + table.substr(67) + ", file F1 not found");
  const std::int32_t text_bytes = r.payload[mp::first_entry + 2 * mp::entry_words + mp::entry_end];
  EXPECT_EQ(r.payload[mp::used], (text_bytes - 1) / 4 + 1 + 4 * 3 + 4);
}

TEST_F(MessageTextsTest, WithoutConditionsTheErrorRecordGivesTheOneEntry) {
  pw(session_, ub::rvec_rcode) = level_active;
  const Reply r = ask(60);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.payload[mp::text_start], 8);
  EXPECT_EQ(r.entry(0), (std::array<std::int32_t, 3>{level_active, -1, 3}));
  // No value for the placeholder: it is left out and the line ends there.
  EXPECT_EQ(r.text(0), "TAVIK/DB error -14022 in function ENTER" + next_line +
                           "Cannot perform ENTER operation because program level" + next_line + "is already active");
  EXPECT_EQ(r.payload[mp::first_entry + mp::entry_words], -1);
}

// Conditions the area had no room for are not shown: the table holds the ones it kept.
TEST_F(MessageTextsTest, OnlyTheKeptConditionsAreShown) {
  condition(12, level_active, "N\tADAM");
  pw(session_, ub::total_error_count) = 3;
  const Reply r = ask(60);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.payload[mp::text_start], 8);
  EXPECT_EQ(r.entry(0)[0], level_active);
  EXPECT_EQ(r.payload[mp::first_entry + mp::entry_words], -1);
  pw(session_, ub::total_error_count) = 1;
}

TEST_F(MessageTextsTest, TooSmallPayloads) {
  condition(12, level_active, "N\tADAM");
  condition(30, file_missing, "A\tS1\xFF" "B\tF1");
  // The table of two conditions and its end mark leave no room for text.
  const Reply none = ask(4 * 2 + 5);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.payload[mp::used], mp::first_entry);
  EXPECT_EQ(none.payload[mp::first_entry], 0);
  // Room for three words of text: the first condition's text is cut there, the second has
  // none left.
  const Reply cut = ask(4 * 2 + 5 + 3);
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.text(0), "TAVIK/DB err");
  EXPECT_EQ(cut.text(1), "");
  EXPECT_EQ(cut.entry(1)[0], file_missing);
  EXPECT_EQ(cut.payload[mp::used], (12 - 1) / 4 + 1 + 4 * 2 + 4);
}

// The session is the one asked for when the channel has it; otherwise a session of the
// channel whose connect failed, and otherwise its first.
TEST_F(MessageTextsTest, AnotherChannelsSessionIsNeverRead) {
  const std::int32_t other = services::stmtpool::allocate_bytes(4 * ub::words);
  ASSERT_NE(other, 0);
  std::fill_n(&pw(other, 0), ub::words, 0);
  pw(other, ub::rvec_rcode) = file_missing;
  pw(session_, ub::rvec_rcode) = level_active;
  EXPECT_EQ(ask(60, other).entry(0)[0], level_active);
  // A refused connect's session on the channel is the one whose error the client asks.
  pw(other, ub::id) = -1;
  pw(session_, ub::next) = other;
  EXPECT_EQ(ask(60, 12345).entry(0)[0], file_missing);
  EXPECT_EQ(ask(60, session_).entry(0)[0], level_active);
  pw(session_, ub::next) = 0;
  services::stmtpool::free_record(other);
}

TEST_F(MessageTextsTest, LinesAndAttributesFromTheCatalog) {
  namespace lr = server::requests::message_texts::line_record;
  std::array<std::uint8_t, lr::line_bytes> line{};
  std::array<std::int32_t, 4> request{2, 1, level_active, 1};
  dsgmt3(request.data(), line.data());
  EXPECT_EQ(request[0], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.data()), 17), "is already active");
  request = {3, 1, level_active, 1};
  dsgmt3(request.data(), line.data());
  EXPECT_EQ(request[0], 94);

  std::array<std::uint8_t, 20> tag{};
  std::array<std::uint8_t, 40> function{};
  std::int32_t severity = -1;
  std::array<std::int32_t, 4> attributes{99, 1, level_active, 8};
  dsgma3(attributes.data(), tag.data(), function.data(), &severity);
  EXPECT_EQ(attributes[0], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tag.data()), 20), "TAVIK/DB" + std::string(12, ' '));
  EXPECT_EQ(severity, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(function.data()), 40), std::string(40, ' '));
}

}  // namespace
}  // namespace tavik::testing
