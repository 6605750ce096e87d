/*
 * Calls the inquiry entries through their C interface and compares status codes, result buffers
 * and the requests sent. The language check and the dbinq4 refusals set up no connection. The size
 * and statement-information tests open a ScriptedConnection, queue the engine's reply before the
 * call and read the sent codes and words back from it afterwards. The statement test also steers
 * dbgvm4 through the last-call word of the interface record, which it clears again at its end.
 */
#include "client/hli/inquiries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "client/hli/state.h"
#include "client/hli/statement_test_support.h"
#include "client/hli/statements.h"

namespace tavik::hli {
namespace {

TEST(Language, OnlyEnglishInCapitalsIsKnown) {
  struct Case {
    std::string text;
    std::int32_t status;
  };
  for (const Case& c : {Case{"ENGLISH", 0}, Case{"ENGLISH    ", 0}, Case{"english", -18005}, Case{"GERMAN", -18005}}) {
    // Starts at 1, which no case expects, so that a 0 can only have been written by delan4.
    std::int32_t status = 1;
    const auto length = static_cast<std::int32_t>(c.text.size());
    delan4(&status, c.text.data(), &length);
    EXPECT_EQ(status, c.status) << c.text;
  }
}

TEST(Inquiries, RefusedWithoutConnectionOrWithACommandForAnotherItem) {
  std::array<std::int32_t, 3> status{};
  std::array<char, 8> buffer{};
  const std::int32_t length = 8;
  const std::int32_t item = 4;
  dbinq4(status.data(), &item, nullptr, buffer.data(), &length);
  EXPECT_EQ(status[0], -14002);
  EXPECT_EQ(status[2], 0);
  // There is still no connection here, so the expected -19901 also shows that a command block not
  // fitting item 4 is reported ahead of the missing connection.
  const std::array<std::int32_t, 2> command{2, 7};
  dbinq4(status.data(), &item, command.data(), buffer.data(), &length);
  EXPECT_EQ(status[0], -19901);
  EXPECT_EQ(std::string(buffer.data(), 8), "        ");
}

// From level 25 on the size request carries a 128-byte name field; the short entry fills it
// with the first 18 characters of the name.
TEST(Inquiries, TheShortSizeEntrySendsEighteenCharacters) {
  testing::ScriptedConnection c(36);
  c.reply(101, std::vector<std::int32_t>(50, 0));
  std::int32_t status = -1;
  std::array<char, 64> first{};
  std::array<char, 64> second{};
  // The name has 24 characters and no length is passed; the expected field stops after the 18th,
  // R, and 110 blanks fill it to 128.
  dbsiz4(&status, "ABCDEFGHIJKLMNOPQRSTUVWX", first.data(), second.data());
  EXPECT_EQ(status, 0);
  ASSERT_EQ(c.codes(), std::vector<std::int32_t>{101});
  const std::vector<std::int32_t> sent = c.sent(0);
  const std::string bytes(reinterpret_cast<const char*>(sent.data()), 4 * sent.size());
  std::string field = "ABCDEFGHIJKLMNOPQR";
  field.resize(128, ' ');
  EXPECT_NE(bytes.find(field), std::string::npos);
  EXPECT_EQ(bytes.find("ABCDEFGHIJKLMNOPQRS"), std::string::npos);
}

// The information words of the last call's statement come from the engine; without such a
// statement the answer is empty and nothing is sent.
TEST(Inquiries, StatementInformationOfTheLastCall) {
  testing::ScriptedConnection c(36);
  std::array<std::int32_t, 16> buffer{0, 3, 16};
  std::int32_t status = -1;
  interface_record()[iface::last_call_statement] = 0;
  dbgvm4(&status, buffer.data());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(buffer[0], 12);
  EXPECT_EQ(buffer[1], 3);
  EXPECT_TRUE(c.codes().empty());

  const std::int32_t id = testing::prepared_with(1, testing::integer_descriptor(1, 1));
  constexpr std::int32_t engine_statement = 77;
  // The engine's statement number is stored by hand, so that the request can be checked to carry
  // 77 and not the client's statement id.
  record(find_statement(id))[stmt::server_statement] = engine_statement;
  interface_record()[iface::last_call_statement] = id;
  buffer = {0, 3, 16};
  c.reply(49, {0, testing::scripted_session, engine_statement}, {5, 3, 5, 0x41424344, 0x45464748});
  dbgvm4(&status, buffer.data());
  EXPECT_EQ(status, 0);
  ASSERT_EQ(c.codes(), std::vector<std::int32_t>{49});
  EXPECT_EQ(c.sent(0)[3], testing::scripted_session);
  EXPECT_EQ(c.sent(0)[4], engine_statement);
  EXPECT_EQ(buffer[0], 5);
  EXPECT_EQ(buffer[3], 0x41424344);
  EXPECT_EQ(buffer[4], 0x45464748);

  // A negative status in the engine's reply has to reach the caller unchanged.
  c.reply(49, {-14035, testing::scripted_session, engine_statement}, {3, 3, 3});
  dbgvm4(&status, buffer.data());
  EXPECT_EQ(status, -14035);
  interface_record()[iface::last_call_statement] = 0;
}

}  // namespace
}  // namespace tavik::hli
