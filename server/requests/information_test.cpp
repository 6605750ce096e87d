/*
 * Calls dsinf3 and dsinfo3 directly on a block of words and checks what they leave there and in
 * the session record. The fixture's ask marks the block with -7, fills in item, session and
 * capacity, and returns the item word, which the call has replaced by its status. Several tests
 * first plant values in the session or system record and then compare the reply's word count, form
 * word and contents. The load, level and area references they plant are set back to 0 before the
 * test ends.
 */
#include "server/requests/information.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "services/stmtpool/pool_test_support.h"

namespace tavik::server::requests::information {
namespace {

namespace r = record;
namespace ub = exec::usr_block;

class InformationTest : public testing::SharedPoolTest {
 protected:
  // A failed ASSERT in the base SetUp leaves that function but not this one, so the failure is
  // tested here before a session is requested.
  void SetUp() override {
    SharedPoolTest::SetUp();
    if (HasFatalFailure()) return;
    usr_ = session();
  }
  // Asks for `item` with a buffer of `capacity` words from word 4 (the rest of the block).
  std::int32_t ask(std::int32_t item, std::int32_t capacity = 100) {
    // The -7 marks let untouched_after tell a word the call wrote from one it left alone.
    block_.fill(-7);
    block_[r::item] = item;
    block_[r::session] = usr_;
    block_[r::capacity] = capacity;
    dsinf3(block_.data());
    return block_[r::item];
  }
  // The value word holds the text's length in bytes, so this view is meaningful after a text item
  // that succeeded and not after a refusal.
  std::string_view text() const {
    return {reinterpret_cast<const char*>(&block_[r::text]), static_cast<std::size_t>(block_[r::value])};
  }
  // The words of the block after the reply the client asked room for.
  bool untouched_after(std::int32_t words) const {
    // The reply's length counts the word that holds it, so the first word outside the reply is at
    // reply_words + words. A refused item has length 3 and must leave the marks intact from
    // reply_words + 3 on.
    for (std::size_t k = static_cast<std::size_t>(r::reply_words + words); k < block_.size(); ++k) {
      if (block_[k] != -7) return false;
    }
    return true;
  }
  // Writes a blank-padded name of 128 bytes; an empty `text` therefore leaves a field of blanks
  // alone.
  void name(std::int32_t p, std::int32_t at, std::string_view text) {
    auto* bytes = reinterpret_cast<char*>(&word(p, at));
    std::memset(bytes, ' ', 128);
    std::memcpy(bytes, text.data(), text.size());
  }

  std::int32_t usr_ = 0;
  // Longer than the 100 words ask offers by default, so a write somewhat past the buffer lands
  // inside the array and shows as a lost mark.
  std::array<std::int32_t, 120> block_{};
};

TEST_F(InformationTest, TextAndValueItems) {
  struct Case {
    std::int32_t item;
    std::int32_t reply_words;
    std::int32_t value;
    std::string_view text;
  };
  // A text reply takes 4 words plus the text rounded up to whole words: item 1 has 36 bytes, so 4
  // + 9 = 13, and item 4 has 129, so 4 + 33 = 37. Items 6 to 17 carry a plain number in the value
  // word and end there. For items 4 and 5 the table gives the length without the text.
  const std::array cases{
      Case{1, 13, 36, "09.02.0001 Tavik SQL Engine 9.2.1   "},
      Case{4, 37, 129, {}},
      Case{5, 29, 99, {}},
      Case{25, 11, 25, "Tavik SQL Engine 9.2.1   "},
      Case{6, 4, 32, {}},
      Case{7, 4, 252, {}},
      Case{9, 4, 16000, {}},
      Case{10, 4, 15000, {}},
      Case{17, 4, 128, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ask(c.item), 0) << c.item;
    EXPECT_EQ(block_[r::reply_words], c.reply_words) << c.item;
    EXPECT_EQ(block_[r::form], 4) << c.item;
    EXPECT_EQ(block_[r::value], c.value) << c.item;
    if (!c.text.empty()) {
      EXPECT_EQ(text(), c.text);
    }
  }
  ask(4);
  EXPECT_TRUE(text().starts_with("BOTH,CALL,DO,")) << text();
  EXPECT_TRUE(text().ends_with(",UNTIL,WHILE")) << text();

  word(usr_, ub::transaction_timeout) = 600;
  ask(28);
  EXPECT_EQ(block_[r::value], 600);
}

// A buffer smaller than a fixed reply is refused with the size it needs, and nothing is
// written beyond it.
TEST_F(InformationTest, FixedRepliesRespectTheCapacity) {
  // Each pair is an item and its exact reply size. One word less must be refused, with the
  // capacity word changed to the size needed; the exact size must succeed and fill no word beyond
  // it.
  for (const auto [item, size] : std::array<std::array<std::int32_t, 2>, 5>{{{1, 13}, {4, 37}, {5, 29}, {25, 11}, {3, 25}}}) {
    EXPECT_EQ(ask(item, size - 1), code::reply_too_small) << item;
    EXPECT_EQ(block_[r::capacity], size) << item;
    EXPECT_EQ(block_[r::reply_words], 3) << item;
    EXPECT_EQ(block_[r::form], 3) << item;
    EXPECT_EQ(word(usr_, ub::rvec_rcode), code::reply_too_small);
    EXPECT_TRUE(untouched_after(3)) << item;

    EXPECT_EQ(ask(item, size), 0) << item;
    EXPECT_EQ(block_[r::reply_words], size) << item;
    EXPECT_TRUE(untouched_after(size)) << item;
  }
}

TEST_F(InformationTest, ConditionClassRecord) {
  ASSERT_EQ(ask(3, 25), 0);
  EXPECT_EQ(block_[r::reply_words], 25);
  EXPECT_EQ(block_[r::form], 15);
  EXPECT_EQ(block_[r::capacity], 25);
  EXPECT_EQ(block_[r::reply_words + 7], -19723);
  // The form word, 15, is the distance from the length word to the text. The 40 bytes take 10
  // words, which gives the full length of 25.
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(&block_[r::reply_words + 15]), 40),
            "!ISO 9075|!ODBC|TEST_SUBCLASS|S1000AB789");
}

TEST_F(InformationTest, UnknownItems) {
  // Items 26 and 27 belong to dsinfo3 and are unknown to dsinf3. As the status overwrites the item
  // word, the item asked for is looked up in the session's rvec_opcode.
  for (const std::int32_t item : {0, 26, 27, 29, 99, -1}) {
    EXPECT_EQ(ask(item), code::unknown_item) << item;
    EXPECT_EQ(block_[r::reply_words], 3);
    EXPECT_EQ(block_[r::form], 3);
    EXPECT_EQ(word(usr_, ub::rvec_rcode), code::unknown_item);
    EXPECT_EQ(word(usr_, ub::rvec_opcode), item);
    EXPECT_EQ(word(usr_, ub::rvec_bitvec), exec::dscsu2[exec::su::class_no_table]);
  }
}

TEST_F(InformationTest, TransactionSummary) {
  word(usr_, ub::next_isolation_level) = 3;
  word(usr_, ub::transaction_view) = 2;
  word(usr_, ub::transaction_start) = 3;
  word(usr_, ub::session_read_write_mode) = 1;
  ASSERT_EQ(ask(19), 0);
  EXPECT_EQ(block_[r::reply_words], 8);
  EXPECT_EQ(block_[r::form], 8);
  // The leading 0 says that no transaction is in progress; the words after it come from the
  // session fields set above.
  EXPECT_EQ((std::array{block_[5], block_[6], block_[7], block_[8], block_[9]}), (std::array{0, 3, 2, 2, 1}));

  // A LOAD in progress counts as a transaction.
  word(usr_, ub::loadcb) = 1;
  ask(19);
  EXPECT_EQ(block_[r::value], 1);
  word(usr_, ub::loadcb) = 0;
}

TEST_F(InformationTest, SessionSummary) {
  EXPECT_EQ(ask(23, session_summary_words - 1), code::bad_argument);
  EXPECT_EQ(block_[r::reply_words], 3);
  EXPECT_EQ(word(usr_, ub::rvec_rcode), code::bad_argument);

  // A single level with no next is the session's outermost one. Its name is not reported, so the
  // second length stays 0.
  const std::int32_t outer = alloc(exec::lvl::words);
  word(usr_, ub::lvl) = outer;
  name(usr_, ub::name, "ALICE");
  name(outer, exec::lvl::name, "OUTER");
  ASSERT_EQ(ask(23, session_summary_words), 0);
  EXPECT_EQ(block_[8], 5);
  EXPECT_EQ(block_[9], 0) << "no ENTER in force";
  // The names start 8 words in and are rounded up to whole words: 5 bytes give 1 + 9 = 10. With
  // PAYROLL added the 12 bytes give 2 + 9 = 11.
  EXPECT_EQ(block_[r::reply_words], (5 - 1) / 4 + 9);
  EXPECT_EQ(block_[r::form], 8);

  const std::int32_t entered = alloc(exec::lvl::words);
  // The link to an outer level is what makes this one an ENTER in force, so its name now follows
  // the user's without a gap.
  word(entered, exec::lvl::next) = outer;
  word(usr_, ub::lvl) = entered;
  name(entered, exec::lvl::name, "PAYROLL");
  ASSERT_EQ(ask(23, session_summary_words), 0);
  EXPECT_EQ(block_[9], 7);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(&block_[10]), 12), "ALICEPAYROLL");
  EXPECT_EQ(block_[r::reply_words], (5 + 7 - 1) / 4 + 9);

  // An all-blank user name counts in full.
  name(usr_, ub::name, "");
  ask(23, session_summary_words);
  // With no nonblank character to end the name, its length is the whole field: 128 + 7 = 135 bytes
  // take 34 words, 42 with the 8 before them.
  EXPECT_EQ(block_[8], 128);
  EXPECT_EQ(block_[r::reply_words], (128 + 7 - 1) / 4 + 9);
  word(usr_, ub::lvl) = 0;
}

TEST_F(InformationTest, ImplementationInformation) {
  // Without an area the reply length is 0, not the 3 of a refused item, and the status is still 0.
  ASSERT_EQ(sys(exec::sys::siia), 0);
  EXPECT_EQ(ask(22), 0);
  EXPECT_EQ(block_[r::reply_words], 0);
  EXPECT_EQ(block_[r::form], 0);

  // The area's first word is its length, its second the value of word 5.
  constexpr std::int32_t length = 6;
  const std::int32_t area = alloc(length + 1);
  // The system record points at the area's second word, so the length lies one word below it.
  // item(1) is the word at area + 1 and item(6) the one at area + 6, the last of the 7 allocated.
  const auto item = [&](std::int32_t k) -> std::int32_t& { return word(area + 2, k - 2); };
  item(1) = length;
  item(2) = 44;
  for (std::int32_t k = 4; k <= length; ++k) item(k) = 100 + k;
  sys(exec::sys::siia) = area + 2;
  EXPECT_EQ(ask(22, length - 1), code::reply_too_small);
  EXPECT_EQ(block_[r::capacity], length);
  ASSERT_EQ(ask(22, length), 0);
  EXPECT_EQ(block_[r::reply_words], length);
  EXPECT_EQ(block_[r::form], 44);
  EXPECT_EQ((std::array{block_[5], block_[6], block_[7]}), (std::array{104, 105, 106}));
  EXPECT_TRUE(untouched_after(length));
  sys(exec::sys::siia) = 0;
}

// Request 112 serves its own items only.
TEST_F(InformationTest, BulkRequestItems) {
  // Items 1, 2, 25 and 28 are answered by dsinf3; here they must be refused like an item neither
  // request knows.
  for (const std::int32_t item : {1, 2, 26 - 1, 28, 32}) {
    block_.fill(0);
    block_[r::item] = item;
    block_[r::session] = usr_;
    dsinfo3(block_.data());
    EXPECT_EQ(block_[r::item], code::unknown_item) << item;
    EXPECT_EQ(block_[r::reply_words], 3);
    EXPECT_EQ(word(usr_, ub::rvec_opcode), item);
  }
}

// Items 27 and 30 rewrite the escape clauses of the text in place, one long past the
// frame's work area included; a result beyond the buffer is refused and posted.
TEST_F(InformationTest, EscapeClausesAreRewrittenInPlace) {
  const std::string tail = " where c = '" + std::string(2000, 'x') + "'";
  struct Case {
    const char* what;
    std::int32_t item;
    std::string text;
    std::string rewritten;
    std::int32_t capacity;
    std::int32_t status;
  };
  const Case cases[] = {
      {"a short text", 27, "select {fn UCASE(name)} from t", "select UPPER(name) from t", 100, 0},
      {"a 2,000-byte text", 27, "select {fn UCASE(name)} from t" + tail, "select UPPER(name) from t" + tail, 600, 0},
      {"3-byte characters", 30, "select {fn UCASE(name)} from t", "select UPPER(name) from t", 100, 0},
      {"a buffer too small", 27, "select {fn UCASE(name)} from t", "", 8, -168},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Item 30 takes 3 bytes a character with the code in the last one; the first two stay 0 from
    // the block's initial fill. The value word counts characters, not bytes.
    const std::int32_t width = k.item == 30 ? 3 : 1;
    std::vector<std::int32_t> block(700, 0);
    block[r::item] = k.item;
    block[r::session] = usr_;
    block[r::capacity] = k.capacity;
    auto* text = reinterpret_cast<std::uint8_t*>(&block[r::text]);
    for (std::size_t i = 0; i < k.text.size(); ++i) text[width * i + width - 1] = static_cast<std::uint8_t>(k.text[i]);
    block[r::value] = static_cast<std::int32_t>(k.text.size());
    // Cleared for each case, so that a count of 1 after the refusal can come from that case alone.
    word(usr_, ub::total_error_count) = 0;
    word(usr_, ub::tran_diag_size) = 10;
    dsinfo3(block.data());
    EXPECT_EQ(block[r::item], k.status);
    if (k.status != 0) {
      EXPECT_EQ(word(usr_, ub::rvec_rcode), k.status);
      EXPECT_EQ(word(usr_, ub::total_error_count), 1) << "the failure is a condition of the session";
      EXPECT_EQ(block[r::reply_words], 3);
      continue;
    }
    const auto length = static_cast<std::int32_t>(k.rewritten.size());
    EXPECT_EQ(block[r::value], length);
    // The 25 characters of the short result give 25 / 4 + 5 = 11 words, which is why a capacity of
    // 8 is refused. At 3 bytes each they are 75 bytes and give 23.
    EXPECT_EQ(block[r::reply_words], width * length / 4 + 5);
    std::string shown;
    for (std::int32_t i = 0; i < length; ++i) shown += static_cast<char>(text[width * i + width - 1]);
    EXPECT_EQ(shown, k.rewritten);
  }
}

TEST_F(InformationTest, WithoutASystemRecord) {
  // EXPECT lets the test go on after a failed check, so the system record is put back in either
  // case.
  set_sql_pool_system_record(dbdyn2, 0);
  EXPECT_EQ(ask(1), -19040);
  EXPECT_EQ(block_[r::reply_words], 3);
  set_sql_pool_system_record(dbdyn2, system_);
}

}  // namespace
}  // namespace tavik::server::requests::information
