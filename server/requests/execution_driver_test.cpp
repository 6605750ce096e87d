#include "server/requests/execution_driver.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "exec/datop2/instruction_set.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "server/requests/internal_statements.h"
#include "services/stmtobj/request_stubs.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_test_support.h"

namespace tavik::server::requests::driver {
namespace {

namespace stm = exec::stm;
namespace ub = exec::usr_block;
namespace sd = exec::section_descriptor;

constexpr std::int32_t data_words = 32;
constexpr std::int32_t slot_word = 16;   // the call slot in the storage
constexpr std::int32_t value_word = 24;  // a value the program raises

// A program image: the section descriptor, an optional call list and the program, whose
// words are mnemonics and operands.
struct Image {
  std::vector<std::int16_t> words;
};
struct Op {
  const char* mnemonic;
  std::vector<std::int32_t> operands;
};
Image image(std::int32_t program_type, const std::vector<Op>& program, bool with_call = false) {
  Image m;
  auto& w = m.words;
  w.assign(sd::image_words, 0);
  w[sd::program_type] = static_cast<std::int16_t>(program_type);
  w[sd::compound_stack] = w[sd::compound_hierarchy] = w[sd::call_status] = -1;
  if (with_call) {
    w[sd::call_status] = static_cast<std::int16_t>(w.size());
    for (const std::int32_t v : {call_type::procedure, slot_word, -1, -1, -1, -1, 0, 0, 1, -1}) {
      w.push_back(static_cast<std::int16_t>(v));
    }
  }
  w[sd::program_start] = static_cast<std::int16_t>(w.size());
  for (const Op& op : program) {
    w.push_back(static_cast<std::int16_t>(exec::opcode_of(op.mnemonic)));
    for (const std::int32_t v : op.operands) w.push_back(static_cast<std::int16_t>(v));
  }
  return m;
}

class ExecutionDriverTest : public testing::SharedPoolTest {
 protected:
  void SetUp() override {
    SharedPoolTest::SetUp();
    if (HasFatalFailure()) return;
    usr_ = session();
  }

  // Loads and opens the image as an internal statement ready to run.
  std::int32_t load(const Image& m) {
    const std::array<std::int32_t, 2> storage{-data_words, 0};
    std::int32_t record[6] = {-1, usr_, 0};
    dslmo3_c(record, --id_, m.words.data(), static_cast<std::int32_t>(m.words.size()), storage.data(), data_words);
    EXPECT_EQ(record[0], 0);
    statement_ = record[2];
    return statement_;
  }
  std::int32_t& data(std::int32_t k) { return word(word(word(statement_, stm::active_com), exec::com::stg), k); }

  ExecutionRecord run() {
    ExecutionRecord r{0, usr_, statement_, 0, 0, 0};
    std::int32_t opened[3] = {0, usr_, statement_};
    dsopi3_c(opened, usr_);
    dsexe3(r.data());
    return r;
  }

  void release() {
    std::int32_t record[3] = {0, usr_, statement_};
    dsrst3(record);
    EXPECT_EQ(record[0], 0);
  }

  std::int32_t usr_ = 0;
  std::int32_t statement_ = 0;
  std::int32_t id_ = -400;
};

// One image serves every session: the second load finds the shared-pool entry, and each
// session gets a statement of its own, numbered in its own order.
TEST_F(ExecutionDriverTest, InternalStatementIsSharedAcrossSessions) {
  const Image m = image(1, {{"BEG", {}}, {"END", {0}}});
  const std::array<std::int32_t, 2> storage{-data_words, 0};
  const std::int32_t other = new_session();
  std::array<std::int32_t, 2> statements{};
  for (std::size_t k = 0; k < statements.size(); ++k) {
    std::int32_t record[6] = {-1, k == 0 ? usr_ : other, 0};
    dslmo3_c(record, -399, m.words.data(), static_cast<std::int32_t>(m.words.size()), storage.data(), data_words);
    ASSERT_EQ(record[0], 0);
    statements[k] = record[2];
    dsopi3_c(record, record[1]);
    EXPECT_EQ(word(record[2], stm::cursor_order_number), 1) << "no transaction";
    EXPECT_EQ(word(record[2], stm::status), 2);
  }
  EXPECT_NE(statements[0], statements[1]);
  EXPECT_EQ(entries(exec::sys::shp_psm_list).size(), 1U);
  for (std::size_t k = 0; k < statements.size(); ++k) {
    std::int32_t record[3] = {0, k == 0 ? usr_ : other, statements[k]};
    dsrst3(record);
  }
}

TEST(ExecutionTables, SavepointsFollowTheProgramType) {
  const struct {
    std::int32_t type, rule;
  } cases[] = {{1, savepoint_never},          {3, savepoint_with_trigger}, {4, savepoint_always},
               {5, savepoint_with_trigger},   {6, savepoint_always},       {7, savepoint_always},
               {8, savepoint_with_trigger},   {9, savepoint_always},       {10, savepoint_always},
               {15, savepoint_never},         {73, savepoint_with_trigger}, {74, savepoint_with_trigger},
               {77, savepoint_never},         {117, savepoint_never}};
  for (const auto& c : cases) EXPECT_EQ(savepoint_rule(c.type), c.rule) << c.type;
}

TEST(ExecutionTables, SettingsOfProgramsBecomePairsOfTheSettingsRequest) {
  const struct {
    std::int32_t first, second, item, value;
  } cases[] = {{1, 0, 6, 2},   {2, 0, 6, 1},   {3, 0, 7, 2},   {4, 0, 7, 3},  {5, 0, 9, 31},
               {6, 0, 9, 0},   {7, 0, 8, 6},   {10, 0, 8, 9},  {11, 0, 12, 31}, {12, 0, 12, 0},
               {13, 0, 11, 6}, {16, 0, 11, 9}, {17, 44, 13, 44}, {18, 5, 14, 5}, {99, 0, 6, 1}};
  for (const auto& c : cases) {
    const SettingPair p = setting_pair(c.first, c.second);
    EXPECT_EQ(p.item, c.item) << c.first;
    EXPECT_EQ(p.value, c.value) << c.first;
  }
}

// A program that delivers rows suspends with them and ends closed; the record carries the
// PC and the row counter back.
TEST_F(ExecutionDriverTest, RowsSuspendAndTheEndClosesTheStatement) {
  load(image(1, {{"BEG", {}}, {"EXI", {2}}, {"END", {1}}}));
  ExecutionRecord r = run();
  EXPECT_EQ(r[execution_record::status], 0);
  EXPECT_NE(r[execution_record::pc], 0) << "more rows may follow";
  EXPECT_EQ(word(statement_, stm::status), 3);
  dsexe3(r.data());
  EXPECT_EQ(r[execution_record::status], 1);
  EXPECT_EQ(r[execution_record::pc], 0);
  EXPECT_EQ(word(statement_, stm::status), 5);
  release();
  EXPECT_EQ(leaked(), 0);
}

// SEE raises the value of a storage word: an error ends the program with the session's
// error record, a warning or no data without a handler lets it go on, a user condition is
// reported as the routine's signal.
TEST_F(ExecutionDriverTest, RaisedConditionsEndOrContinue) {
  const struct {
    std::int32_t kind, value, status;
  } cases[] = {
      {0, -12200, -12200},
      {0, 100, 0},
      {1, -1, code::user_condition},
  };
  for (const auto& c : cases) {
    load(image(1, {{"BEG", {}}, {"SEE", {c.kind, value_word}}, {"END", {0}}}));
    data(value_word) = c.value;
    word(usr_, ub::rvec_rcode) = 0;
    const ExecutionRecord r = run();
    EXPECT_EQ(r[execution_record::status], c.status) << c.value;
    if (c.status < 0) {
      EXPECT_EQ(word(usr_, ub::rvec_rcode), c.status);
      EXPECT_EQ(word(statement_, stm::pc), 0);
    }
    EXPECT_EQ(word(statement_, stm::status), 5);
    release();
  }
  EXPECT_EQ(leaked(), 0);
}

// COMMIT inside a program of a session enlisted in a distributed transaction is refused.
TEST_F(ExecutionDriverTest, CommitOfAnEnlistedSessionIsRefused) {
  load(image(1, {{"BEG", {}}, {"ETR", {1}}, {"END", {0}}}));
  const std::int32_t tp = alloc(exec::tp::words);
  word(usr_, ub::tp) = tp;
  word(usr_, ub::xaent) = 1;
  const ExecutionRecord r = run();
  EXPECT_EQ(r[execution_record::status], code::no_transaction);
  EXPECT_EQ(word(usr_, ub::rvec_rcode), code::no_transaction);
  word(usr_, ub::xaent) = 0;
  word(usr_, ub::tp) = 0;
  release();
}

// A single-row change without trigger calls takes no statement savepoint even inside a
// transaction.
TEST_F(ExecutionDriverTest, SingleRowChangeWithoutTriggerTakesNoSavepoint) {
  load(image(5, {{"BEG", {}}, {"END", {0}}}));
  const std::int32_t tp = alloc(exec::tp::words);
  word(tp, exec::tp::transaction_state) = 1;
  word(usr_, ub::tp) = tp;
  const ExecutionRecord r = run();
  EXPECT_EQ(r[execution_record::status], 0);
  EXPECT_EQ(word(usr_, ub::mark_id), 0);
  word(usr_, ub::tp) = 0;
  release();
}

// A routine that calls itself gets a recursive copy per call, up to the limit; the call
// past it fails, and every copy returns with the error and is freed on the way back.
TEST_F(ExecutionDriverTest, RecursiveCopiesStopAtTheLimitAndAreFreed) {
  load(image(77, {{"BEG", {}}, {"CAL", {sd::image_words}}, {"END", {0}}}, true));
  data(slot_word + csdstg::original_stm) = statement_;
  data(slot_word + csdstg::recursive) = 1;
  const std::int32_t statements = sys(exec::sys::st_statements);
  const ExecutionRecord r = run();
  EXPECT_EQ(r[execution_record::status], code::too_many_recursions);
  EXPECT_EQ(word(usr_, ub::rvec_rcode), code::too_many_recursions);
  EXPECT_EQ(word(statement_ + stm::com, exec::com::recursive_depth), 0);
  EXPECT_EQ(sys(exec::sys::st_statements), statements);
  std::int32_t live = 0;
  for (std::int32_t s = word(word(usr_, ub::lvl), exec::lvl::stm); s != 0; s = word(s, stm::next)) ++live;
  EXPECT_EQ(live, 1) << "only the statement itself";
  release();
  EXPECT_EQ(leaked(), 0);
}

}  // namespace
}  // namespace tavik::server::requests::driver
