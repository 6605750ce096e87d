/*
 * Checks reading and updating a sequence against a small hand-made statement instead of a compiled
 * one. The program in that statement delivers a row but moves nothing into the result slots, so a
 * test writes the slots first and then looks at what dsseq2 makes of them. The two services get
 * their statement by different routes: dsseq2 through the thread's THR record, dsusq2_c by loading
 * the image registered under update_statement_id. Tests that load a statement themselves must also
 * release it, and the registered image is cleared in TearDown.
 */
#include "server/requests/internal_statements.h"
#include "services/sequences/sequences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "exec/da2/row_access_layer.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_seams.h"
#include "services/stmtpool/pool_test_support.h"
#include "exec/records/row_access_layout.h"
#include "runtime/platform/thread_vars.h"
#include "services/moves/value_moves.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::testing {
namespace {

namespace sd = exec::section_descriptor;
namespace seq = services::sequences;

// Slots {byte offset, length} of the hand-made sequence statement, numbered as its results
// come: 1-2 the schema (varying), 3-4 the name, 5 the id, 6 a flag, 7-10 numbers, 11 a flag,
// 12 a number; its parameters: 1 id, 2 a, 3 the flag, 4 b.
// The slots lie behind the data area's run-time words.
constexpr std::int16_t first = 64;
// Each length counts the leading null byte, and the slots are packed without gaps: slot 12 starts
// at byte 64 + 73 = 137 and ends just before 144, where the first parameter begins.
constexpr std::array<std::array<std::int16_t, 2>, 12> results{{{first + 0, 11},
                                                                {first + 11, 4},
                                                                {first + 15, 11},
                                                                {first + 26, 4},
                                                                {first + 30, 7},
                                                                {first + 37, 4},
                                                                {first + 41, 7},
                                                                {first + 48, 7},
                                                                {first + 55, 7},
                                                                {first + 62, 7},
                                                                {first + 69, 4},
                                                                {first + 73, 7}}};
constexpr std::array<std::array<std::int16_t, 2>, 4> parameters{
    {{first + 80, 7}, {first + 87, 7}, {first + 94, 4}, {first + 98, 7}}};
// Must cover the last slot: parameter 4 starts at byte 64 + 98 = 162 and takes 7 bytes, so 169
// bytes are needed and 48 words give 192.
constexpr std::int32_t data_words = 48;
constexpr std::array<std::int32_t, 2> data = {-data_words, 0};  // 48 words of 0

// An image with the slot tables above whose program, behind them, delivers one row (EXI)
// and ends; with `prepare` it first prepares an update (PFU) of a TDA at data word 1.
std::vector<std::int16_t> image(bool prepare = false) {
  std::vector<std::int16_t> w(sd::image_words, 0);
  w[sd::program_type] = 1;
  w[sd::compound_stack] = w[sd::compound_hierarchy] = w[sd::call_status] = -1;
  // Each start is taken from w.size() just before its table is appended, so it is the zero-based
  // index of the table's first word; appending first would make it point behind the table. The
  // size counts slots, not words: 12 for the results, which occupy 24 words.
  w[sd::output_start] = static_cast<std::int16_t>(w.size());
  w[sd::output_size] = static_cast<std::int16_t>(results.size());
  for (const auto& s : results) w.insert(w.end(), s.begin(), s.end());
  w[sd::input_start] = static_cast<std::int16_t>(w.size());
  w[sd::input_size] = static_cast<std::int16_t>(parameters.size());
  for (const auto& s : parameters) w.insert(w.end(), s.begin(), s.end());
  w[sd::program_start] = static_cast<std::int16_t>(w.size());
  w.push_back(static_cast<std::int16_t>(exec::opcode_of("BEG")));
  if (prepare) {
    w.push_back(static_cast<std::int16_t>(exec::opcode_of("PFU")));
    w.push_back(1);
  }
  for (const std::int32_t op : {exec::opcode_of("EXI"), 2, exec::opcode_of("END"), 1}) {
    w.push_back(static_cast<std::int16_t>(op));
  }
  return w;
}

class SequencesTest : public SharedPoolTest {
 protected:
  void SetUp() override {
    SharedPoolTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this test
    // session() would run on a pool that was not set up.
    if (HasFatalFailure()) return;
    usr_ = session();
    image_ = image();
  }
  void TearDown() override {
    // Replaces whatever a test registered with an empty image, also when the test failed, so that
    // AnUpdateWithoutItsStatementAnswersTheLoadError finds nothing to load whatever ran before it.
    services::stmtpool::seams::register_internal_image(seq::update_statement_id, {});
    SharedPoolTest::TearDown();
  }
  // The hand-made statement loaded for the session.
  std::int32_t load() {
    // The session goes in as the second word and the statement's index comes back in the third. A
    // failed load is reported but does not end the test.
    std::array<std::int32_t, 3> r{-1, usr_, 0};
    dslmo3_c(r.data(), -244, image_.data(), static_cast<std::int32_t>(image_.size()), data.data(), data_words);
    EXPECT_EQ(r[0], 0);
    return r[2];
  }
  void release(std::int32_t stm) {
    std::array<std::int32_t, 3> r{0, usr_, stm};
    dsrst3(r.data());
  }
  // Goes from the statement to its active command, from there to the command's storage, and adds
  // the byte offset. The address therefore belongs to whichever command is active at the time of
  // the call.
  static std::uint8_t* slot(std::int32_t stm, std::array<std::int16_t, 2> s) {
    const std::int32_t com = word(stm, exec::stm::active_com);
    return reinterpret_cast<std::uint8_t*>(&word(word(com, exec::com::stg), 0)) + s[0];
  }
  static void put_number(std::int32_t stm, std::int32_t k, std::int32_t v) {
    const auto s = results[static_cast<std::size_t>(k - 1)];
    std::array<std::int32_t, 2> st{};
    // The second descriptor word follows from the slot length: 2 * 7 - 3 = 11 for a 7-byte slot, 5
    // for a 4-byte one.
    const std::array<std::int32_t, 3> d{0, 2 * s[1] - 3, 0};
    mdrcxi_c(st.data(), slot(stm, s), d.data(), v);
  }
  // Byte 0 is the null indicator, 0 meaning a value is present; the text follows, padded with
  // blanks. The text may have at most length - 1 bytes, which is 10 for the schema slot.
  static void put_text(std::int32_t stm, std::int32_t k, const std::string& text) {
    const auto s = results[static_cast<std::size_t>(k - 1)];
    std::uint8_t* at = slot(stm, s);
    at[0] = 0;
    std::memset(at + 1, ' ', static_cast<std::size_t>(s[1] - 1));
    std::memcpy(at + 1, text.data(), text.size());
  }
  // A varying value takes two neighbouring slots, the text in k and its length in k + 1: "SYSTEM"
  // in slot 1 puts 6 into slot 2.
  static void put_varying(std::int32_t stm, std::int32_t k, const std::string& text) {
    put_text(stm, k, text);
    put_number(stm, k + 1, static_cast<std::int32_t>(text.size()));
  }
  // The internal decimal form of v in a slot of `length` bytes.
  static std::string number(std::int32_t v, std::int32_t length) {
    std::string b(static_cast<std::size_t>(length), '\0');
    std::array<std::int32_t, 2> st{};
    // Has to match the descriptor in put_number, since the tests compare these bytes with a slot
    // one by one, null byte included.
    const std::array<std::int32_t, 3> d{0, 2 * length - 3, 0};
    mdrcxi_c(st.data(), reinterpret_cast<std::uint8_t*>(b.data()), d.data(), v);
    return b;
  }
  // The test thread's THR record.
  static std::int32_t thread() {
    std::array<std::int32_t, 2> st{};
    std::intptr_t value = 0;
    mdrthg_c(st.data(), &value, 1);
    return static_cast<std::int32_t>(value);
  }
  std::int32_t usr_ = 0;
  std::vector<std::int16_t> image_;
};

TEST_F(SequencesTest, ReadingASequenceMovesItsResults) {
  const std::int32_t stm = load();
  ASSERT_NE(stm, 0);
  // A reference into the pool, so assigning to it is what lets dsseq2 find the statement.
  std::int32_t& statement = word(thread(), exec::thr::stm_mos_sequence);
  statement = stm;
  put_varying(stm, 1, "SYSTEM");
  put_varying(stm, 3, "SEQ1");
  put_number(stm, 5, 77);
  put_text(stm, 6, "YES");
  for (std::int32_t k = 7; k <= 10; ++k) put_number(stm, k, 100 + k);
  put_text(stm, 11, "N");
  put_number(stm, 12, -5);
  std::array<std::int32_t, 2> status{-9, usr_};
  std::array<std::uint8_t, seq::name_buffer_bytes> names{};
  // Word 0 carries the id asked for on entry and the id found on return. The -1 in the others
  // makes a word that dsseq2 leaves unwritten show up in the comparison.
  std::array<std::int32_t, seq::record_words> rec{41, -1, -1, -1, -1, -1, -1, -1, -1};
  dsseq2(status.data(), names.data(), rec.data());
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(rec, (std::array<std::int32_t, seq::record_words>{77, 1, 107, 108, 109, 110, 1, 0, -5}));
  const std::string text(reinterpret_cast<const char*>(names.data()), names.size());
  // Two fields of 128 bytes, each padded with blanks: 6 + 122 and 4 + 124.
  EXPECT_EQ(text, "SYSTEM" + std::string(122, ' ') + "SEQ1" + std::string(124, ' '));
  EXPECT_EQ(std::memcmp(slot(stm, parameters[0]), number(41, 7).data(), 7), 0) << "the id asked for";

  // A NULL flag is no "Y".
  slot(stm, results[5])[0] = 0xFF;
  slot(stm, results[5])[1] = 'Y';
  dsseq2(status.data(), names.data(), rec.data());
  EXPECT_EQ(rec[1], 0);
  // Cleared before the release, so the thread's record never names a statement that is gone.
  statement = 0;
  release(stm);
}

TEST_F(SequencesTest, AThreadWithoutTheSequenceStatementIsRefused) {
  std::array<std::int32_t, 2> status{0, usr_};
  std::array<std::uint8_t, seq::name_buffer_bytes> names{};
  std::array<std::int32_t, seq::record_words> rec{};
  dsseq2(status.data(), names.data(), rec.data());
  EXPECT_EQ(status[0], seq::invalid_program);
  EXPECT_EQ(word(usr_, exec::usr_block::rvec_rcode), seq::invalid_program);
}

TEST_F(SequencesTest, TheFlagParameterIsYesOrNoWithABlank) {
  const std::int32_t stm = load();
  // Only values above 0 give "YES"; -1 counts as no, and 7 is as good as 1. "NO" needs its blank
  // to fill the three characters behind the null byte.
  for (const auto& [f, expected] : {std::pair{-1, "NO "}, std::pair{0, "NO "}, std::pair{1, "YES"}, std::pair{7, "YES"}}) {
    SCOPED_TRACE(f);
    ASSERT_EQ(seq::set_update_parameters(stm, 41, 1, f, 2), 0);
    const std::uint8_t* flag = slot(stm, parameters[2]);
    EXPECT_EQ(flag[0], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(flag) + 1, 3), expected);
  }
  EXPECT_EQ(std::memcmp(slot(stm, parameters[0]), number(41, 7).data(), 7), 0);
  EXPECT_EQ(std::memcmp(slot(stm, parameters[3]), number(2, 7).data(), 7), 0);
  release(stm);
}

TEST_F(SequencesTest, AnUpdateRunsTheStatementAndLeavesTheScratchAreaAsItWas) {
  const std::int32_t scratch = alloc(exec::tda::key_area + 4);
  word(scratch, exec::tda::record_length) = 16;
  // Four different words, matching the record length of 16 bytes, so a partly restored or shifted
  // row is noticed. The copy taken next includes the header words before the key area too.
  for (std::int32_t k = 0; k < 4; ++k) word(scratch, exec::tda::key_area + k) = 0x5a5a0000 + k;
  std::vector<std::int32_t> before(&word(scratch, 0), &word(scratch, 0) + exec::tda::key_area + 4);
  word(usr_, exec::usr_block::pfurec) = scratch;
  // Counted after the scratch area is allocated, so that only records left behind by the update
  // can change the number.
  const std::int64_t records = records_in_use();

  // The program's PFU overwrites the scratch area, as a real one copies its row there.
  const exec::RowAccessLayer kept = exec::row_access_layer();
  exec::RowAccessLayer layer = kept;
  layer.dupfu1 = [](std::int32_t* tda, std::int32_t* session) {
    std::int32_t* area = &word(session[exec::usr::pfurec], 0);
    // Overwrites header and row alike with -1, so the final comparison holds only if the update
    // puts back the whole area.
    std::fill(area, area + exec::tda::key_area + 4, -1);
    tda[exec::tda::status] = 0;
  };
  exec::install_row_access_layer(layer);
  const std::vector<std::int16_t> preparing = image(true);
  std::array<std::int32_t, 3> status{-9, usr_, 1234};
  services::stmtpool::seams::register_internal_image(seq::update_statement_id,
                                                     {preparing, data.data(), data_words});
  dsusq2_c(status.data(), 41, 1, 0, 2);
  // Put back right after the run, because the installed layer would otherwise stay in force for
  // later tests.
  exec::install_row_access_layer(kept);
  EXPECT_EQ(status[0], 0) << "the run delivered its row";
  EXPECT_EQ(status[2], 1234) << "the caller's statement word";
  EXPECT_EQ(std::vector<std::int32_t>(&word(scratch, 0), &word(scratch, 0) + exec::tda::key_area + 4), before);
  EXPECT_EQ(records_in_use(), records) << "the statement was released";
}

TEST_F(SequencesTest, AnUpdateWithoutItsStatementAnswersTheLoadError) {
  std::array<std::int32_t, 3> status{-9, usr_, 1234};
  dsusq2_c(status.data(), 41, 1, 1, 2);
  // With no image registered the load fails. The same negative code must reach the status and the
  // session's error record, while the caller's statement word keeps its 1234.
  EXPECT_LT(status[0], 0);
  EXPECT_EQ(word(usr_, exec::usr_block::rvec_rcode), status[0]);
  EXPECT_EQ(status[2], 1234);
}

}  // namespace
}  // namespace tavik::testing
