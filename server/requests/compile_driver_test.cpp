#include "server/requests/compile_driver.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "dictionary/images/thread_images_fixture.h"
#include "server/requests/compile_record.h"
#include "server/requests/compile_requests.h"
#include "server/requests/diagnostics.h"

namespace tavik::testing::compile_driver_test {
namespace {

namespace crec = server::requests::compile_record;
namespace sd = statement_descriptor;

// The words of a compile record that the tests vary.
struct Record {
  std::int32_t options = 1;
  std::int32_t flag = 0;
  std::int32_t statement = -1;
  std::int32_t trailing = 0;
};

// The thread's session of a normal start on the booted SYSDB, with a diagnostics area.
class CompileDriver : public DictionaryWorkTest {
 protected:
  void SetUp() override {
    DictionaryWorkTest::SetUp();
    if (HasFatalFailure()) return;
    pw(usr_, usr_block::tran_diag_size) = 10;
  }

  struct Compiled {
    std::int32_t status = 0;
    std::int32_t statement = 0;
    std::array<std::int32_t, 256> reply{};
    std::int32_t class_word() const { return reply[static_cast<std::size_t>(reply[sd::at_first_section])]; }
  };
  // The compile record of `sql` in the national form, compiled by the driver.
  Compiled compile(std::string_view sql, Record r = {}) {
    const auto characters = static_cast<std::int32_t>(sql.size());
    std::vector<std::int32_t> record(static_cast<std::size_t>(crec::header_words + characters), 0);
    record[crec::length] = static_cast<std::int32_t>(record.size());
    record[crec::text_offset] = crec::header_words;
    record[crec::text_length] = characters;
    record[crec::options] = r.options;
    record[crec::statement] = r.statement;
    record[crec::flag] = r.flag;
    record[crec::trailing] = r.trailing;
    auto* text = reinterpret_cast<std::uint8_t*>(record.data() + crec::header_words);
    for (std::size_t k = 0; k < sql.size(); ++k) text[3 * k + 2] = static_cast<std::uint8_t>(sql[k]);
    Compiled c;
    c.reply[crec::length] = 0;
    c.reply[server::requests::compile_reply::capacity] = static_cast<std::int32_t>(c.reply.size());
    std::int32_t status[3] = {0, usr_, 0};
    dqcpl2(status, record.data(), c.reply.data());
    c.status = status[0];
    c.statement = status[2];
    return c;
  }
  std::int32_t first_condition() const {
    const std::int32_t c = server::requests::diagnostics::condition_numbered(usr_, 1);
    return c == 0 ? 0 : pw(c, exec::dia::native_error);
  }
};

TEST_F(CompileDriver, MalformedRecordsAndTheRestrictedIdentAreRefused) {
  const struct {
    const char* what;
    Record record;
    std::int32_t expected;
  } cases[] = {{"option 8", {.options = 8}, -16183},
               {"option 4", {.options = 4}, -16183},
               {"flag 2", {.flag = 2}, -16183},
               {"statement word 0", {.statement = 0}, -16183}};
  for (const auto& c : cases) {
    const Compiled r = compile("COMMIT", c.record);
    EXPECT_EQ(r.status, c.expected) << c.what;
    EXPECT_EQ(pw(usr_, usr_block::rvec_rcode), c.expected) << c.what;
  }
  const std::int32_t ident = pw(usr_, usr_block::id);
  pw(usr_, usr_block::id) = 142;
  EXPECT_EQ(compile("COMMIT").status, -12506);
  pw(usr_, usr_block::id) = ident;
}

TEST_F(CompileDriver, StatementWithoutProgramIsAnsweredAloneNotAmongOthers) {
  const Compiled alone = compile("COMMIT");
  ASSERT_EQ(alone.status, 0);
  EXPECT_EQ(alone.statement, 0) << "nothing to attach";
  EXPECT_EQ(alone.class_word(), 12);

  // Blanks and one ";" at the end are cut when word 10 asks for it.
  const Compiled trailing = compile("COMMIT ;  ", {.trailing = 2});
  EXPECT_EQ(trailing.status, 0);
  EXPECT_EQ(trailing.class_word(), 12);

  // In a text of several statements a part without a program cannot be attached.
  EXPECT_EQ(compile("COMMIT; COMMIT").status, -18021);
  EXPECT_EQ(first_condition(), -18021);
}

TEST_F(CompileDriver, StoredStatementFormsOutsideTheirPlace) {
  // Restriction mode 1 admits queries only.
  const Compiled restricted = compile("CREATE STATEMENT S1 SELECT * FROM T", {.options = 1 + 256});
  EXPECT_EQ(restricted.status, -12330);
  EXPECT_EQ(first_condition(), -12330);
  // A stored-statement form after a first statement.
  EXPECT_EQ(compile("COMMIT; CREATE STATEMENT S1 COMMIT").status, -18021);
}

TEST_F(CompileDriver, DatabaseGeneratorScriptStatementOnItsOwnChannel) {
  // The generator's call: its own channel at protocol level 20, the 8-bit text after the
  // twelve header words, option 3, flag 1, word 10 1 and word 11 -1.
  const std::int32_t channel = pool_allocate(exec::cha::words);
  std::fill_n(&pw(channel, 0), exec::cha::words, 0);
  pw(channel, exec::cha::channelno) = -666;
  pw(channel, exec::cha::protocol_version) = 20;
  pw(usr_, usr_block::cha) = channel;
  constexpr std::string_view sql = "COMMIT";
  const auto characters = static_cast<std::int32_t>(sql.size());
  const std::int32_t text_words = (characters + 3) / 4;
  std::vector<std::int32_t> record = {12 + text_words, 12, characters, 7, 3, -1, 1, 0, 0, 0, 1, -1};
  record.resize(static_cast<std::size_t>(12 + text_words), 0);
  std::memcpy(record.data() + 12, sql.data(), sql.size());
  std::array<std::int32_t, 64> reply{};
  reply[server::requests::compile_reply::capacity] = static_cast<std::int32_t>(reply.size());
  std::int32_t status[3] = {0, usr_, 0};
  dqcpm3(status, record.data(), reply.data());
  pw(usr_, usr_block::cha) = 0;
  pool_free(channel);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(status[1], usr_);
  EXPECT_EQ(reply[static_cast<std::size_t>(reply[sd::at_first_section])], 12);
}

TEST_F(CompileDriver, RetryAreaOfAClientsCountNeverWraps) {
  namespace cq = server::requests::compile_requests;
  constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(cq::retry_area_bytes(10, 12), 10 * 3 + 12 * 4 + 36);
  EXPECT_EQ(cq::retry_area_bytes(most, most), std::int64_t{most} * 7 + 36);
  EXPECT_EQ(cq::retry_area_bytes(-5, 12), 12 * 4 + 36) << "a negative count asks for nothing";
  EXPECT_FALSE(cq::fits_the_pool((cq::retry_area_bytes(most / 3 + 1, 12) + 3) / 4));
  EXPECT_TRUE(cq::fits_the_pool(64));
}

}  // namespace
}  // namespace tavik::testing::compile_driver_test
