#include "server/requests/execution_driver.h"
#include "exec/records/statement_area_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "exec/datop2/instruction_set.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/sqlstate_soundex.h"
#include "server/requests/internal_statements.h"
#include "services/messages/messages.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_test_support.h"
#include "types/sqlsupport/handler_classes.h"

namespace tavik::server::requests::driver {
namespace {

namespace stm = exec::stm;
namespace ub = exec::usr_block;
namespace sd = exec::section_descriptor;

constexpr std::int32_t data_words = 64;
constexpr std::int32_t slot_word = 16;   // the call slot in the storage
constexpr std::int32_t value_word = 24;  // a value the program raises
constexpr std::int32_t stack_word = 32;  // the compound stack: a count, then 5-word entries

// A program image: the section descriptor, an optional call list and the program, whose
// words are mnemonics and operands.
struct Image {
  std::vector<std::int16_t> words;
};
struct Op {
  const char* mnemonic;
  std::vector<std::int32_t> operands;
};
// The tables of a routine's section: a call-list entry of `call` type for the slot at
// slot_word (0 none), and the compound hierarchy with the compounds' handler chains.
struct Handler {
  std::vector<std::int32_t> classes;  // 1 listed conditions, 2 exceptions, 3 warnings, 4 no data
  std::int32_t type;     // 1 EXIT, 2 CONTINUE, 3 UNDO
  std::int32_t start;    // the PC of the handler's code
  std::vector<std::int32_t> listed;  // pairs {kind, code}
};
struct Compound {
  std::int32_t id, type;
  std::int32_t surrounding;  // index in the list, -1 none
  std::vector<Handler> handlers;
};
struct Tables {
  std::int32_t call = 0;
  std::vector<Compound> compounds;
};
Image image(std::int32_t program_type, const std::vector<Op>& program, const Tables& tables) {
  Image m;
  auto& w = m.words;
  w.assign(sd::image_words, 0);
  w[sd::program_type] = static_cast<std::int16_t>(program_type);
  w[sd::compound_stack] = w[sd::compound_hierarchy] = w[sd::call_status] = -1;
  const auto put = [&w](std::int32_t v) { w.push_back(static_cast<std::int16_t>(v)); };
  if (tables.call != 0) {
    w[sd::call_status] = static_cast<std::int16_t>(w.size());
    const bool routine = call_type::routine(tables.call);
    for (const std::int32_t v : {tables.call, slot_word, -1, -1, -1, -1, 0, 0, routine ? 1 : 0, -1}) put(v);
  }
  if (!tables.compounds.empty()) {
    w[sd::compound_stack] = stack_word;
    const std::int32_t first = static_cast<std::int32_t>(w.size());
    w[sd::compound_hierarchy] = static_cast<std::int16_t>(first);
    const std::int32_t n = static_cast<std::int32_t>(tables.compounds.size());
    std::int32_t ehd = first + 6 * n + 1;
    for (const Compound& c : tables.compounds) {
      put(c.id);
      put(c.type);
      put(c.surrounding < 0 ? -1 : first + 6 * c.surrounding);
      put(c.handlers.empty() ? -1 : ehd);
      put(0);
      put(0);
      for (const Handler& h : c.handlers) ehd += 5 + static_cast<std::int32_t>(h.listed.size());
    }
    put(-1);
    for (const Compound& c : tables.compounds) {
      for (std::size_t k = 0; k < c.handlers.size(); ++k) {
        const Handler& h = c.handlers[k];
        const std::int32_t size = 5 + static_cast<std::int32_t>(h.listed.size());
        put(k + 1 < c.handlers.size() ? static_cast<std::int32_t>(w.size()) + size : -1);
        std::int32_t set = 0;
        for (const std::int32_t c : h.classes) lrehdclassadd1_c(&set, c);
        put(set);
        put(h.type);
        put(h.start);
        put(static_cast<std::int32_t>(h.listed.size()) / 2);
        for (const std::int32_t v : h.listed) put(v);
      }
    }
  }
  w[sd::program_start] = static_cast<std::int16_t>(w.size());
  for (const Op& op : program) {
    w.push_back(static_cast<std::int16_t>(exec::opcode_of(op.mnemonic)));
    for (const std::int32_t v : op.operands) w.push_back(static_cast<std::int16_t>(v));
  }
  return m;
}
Image image(std::int32_t program_type, const std::vector<Op>& program, bool with_call = false) {
  return image(program_type, program, Tables{with_call ? call_type::procedure : 0, {}});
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

// A statement's next row reuses the program its first row checked, without measuring the
// section record again; a program whose end the section moves past the record is measured,
// and refused, on the next row all the same.
TEST_F(ExecutionDriverTest, ANextRowRefusesAProgramMovedPastItsRecord) {
  load(image(1, {{"BEG", {}}, {"EXI", {2}}, {"EXI", {2}}, {"END", {1}}}));
  ExecutionRecord r = run();
  ASSERT_EQ(r[execution_record::status], 0);
  dsexe3(r.data());
  ASSERT_EQ(r[execution_record::status], 0) << "the second row runs the program checked for the first";
  ASSERT_NE(r[execution_record::pc], 0);
  const std::int32_t section = word(word(statement_, stm::active_com), exec::com::sd);
  word(section, sd::storage_offset) = sql_pool_record_words(dbdyn2, section) + 1;
  dsexe3(r.data());
  EXPECT_EQ(r[execution_record::status], services::code::invalid_parameter);
  release();
}

// SEE raises the value of a storage word: an error ends the program with the session's
// error record, a warning or no data without a handler lets it go on, a user condition is
// reported as the routine's signal.
TEST_F(ExecutionDriverTest, RaisedConditionsEndOrContinue) {
  const struct {
    std::int32_t kind, value, status;
  } cases[] = {
      {exec::see_kind::sqlstate, -12200, -12200},
      {exec::see_kind::sqlstate, 100, 0},
      {exec::see_kind::condition_key, -1, code::user_condition},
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
  load(image(1, {{"BEG", {}}, {"ETR", {exec::etr_code::commit}}, {"END", {0}}}));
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

// A routine call whose slot holds no statement, its program never attached, ends the run
// with the inconsistency and leaves the pool as it was.
TEST_F(ExecutionDriverTest, ACallWithoutItsStatementIsAnInconsistency) {
  load(image(77, {{"BEG", {}}, {"CAL", {sd::image_words}}, {"END", {0}}}, true));
  const std::int32_t probe = alloc(4);
  const ExecutionRecord r = run();
  EXPECT_EQ(r[execution_record::status], code::psm_inconsistency);
  EXPECT_GT(sql_pool_record_words(dbdyn2, probe), 0) << "the pool's bounds are intact";
  tavik::pool_free(probe);
  release();
  EXPECT_EQ(leaked(), 0);
}

// A routine raises a condition inside compound 10; its handler (code at PC 15 that ends
// with 7) takes it or not by the listed conditions, the condition classes and the kinds.
// Without a handler an exception ends the routine, and a warning or no data goes on to the
// END 0 after the raise. RESIGNAL inside a handler's body (compound 20, at PC 17) of a user
// condition raises the routine's signal, which no handler of compound 10 takes.
TEST_F(ExecutionDriverTest, HandlersTakeTheConditionsTheyName) {
  constexpr std::int32_t handler_code = 15, resignal_body = 17;
  constexpr std::int32_t exit_handler = 1, continue_handler = 2;
  const struct Case {
    const char* what;
    std::int32_t kind, value;
    Handler handler;
    std::int32_t status;
  } cases[] = {
      {"no data listed", 0, 100, {{1}, continue_handler, handler_code, {0, 0}}, 7},
      {"no data class", 0, 100, {{4}, continue_handler, handler_code, {}}, 7},
      {"no data, exception handler", 0, 100, {{2}, continue_handler, handler_code, {}}, 0},
      {"warning class", 0, 1, {{3}, continue_handler, handler_code, {}}, 7},
      {"exception class", 0, -12200, {{2}, exit_handler, handler_code, {}}, 7},
      {"exception, no-data handler", 0, -12200, {{4}, exit_handler, handler_code, {}}, -12200},
      {"cancel is never handled", 0, code::cancelled, {{2}, exit_handler, handler_code, {}}, code::cancelled},
      {"user condition listed", 1, 5, {{1}, exit_handler, handler_code, {1, 5}}, 7},
      {"other user condition", 1, 6, {{1}, exit_handler, handler_code, {1, 5}}, code::user_condition},
      {"user condition, resignalled", 1, 5, {{1}, exit_handler, resignal_body, {1, 5}}, code::user_condition},
  };
  for (const Case& c : cases) {
    Handler h = c.handler;
    // A no-data condition is listed by its encoded SQLSTATE "02000", which a word of the
    // image cannot hold: a marker stands for it until the section is in the pool.
    constexpr std::int32_t marker = 0x2bcd;
    const bool by_state = h.listed.size() == 2 && h.listed[0] == 0;
    if (by_state) h.listed[1] = marker;
    const Tables tables{0, {{10, 1, -1, {h}}, {20, 2, 0, {}}}};
    load(image(77,
               {{"BEG", {}},
                {"IPR", {stack_word, 0, 0}},
                {"BCS", {stack_word, 10, 0}},
                {"SEE", {c.kind, value_word}},
                {"END", {0}},
                {"END", {7}},
                {"BCS", {stack_word, 20, 0}},
                {"SEE", {4, 0}},
                {"END", {7}}},
               tables));
    if (by_state) {
      const std::int32_t section = word(word(statement_, stm::active_com), exec::com::sd);
      for (std::int32_t k = sd::image_words; k < sd::image_words + 64; ++k) {
        if (word(section, k) != marker) continue;
        std::array<std::int32_t, 2> status{};
        lrsqlstateint2_c(status.data(), &word(section, k), "02000", 0);
        break;
      }
    }
    data(value_word) = c.value;
    word(usr_, ub::rvec_rcode) = 0;
    const ExecutionRecord r = run();
    EXPECT_EQ(r[execution_record::status], c.status) << c.what;
    if (c.status < 0) {
      EXPECT_EQ(word(usr_, ub::rvec_rcode), c.status) << c.what;
    }
    release();
  }
  EXPECT_EQ(leaked(), 0);
}

// LEAVE ends every open compound from the innermost down to the one it names; the
// compounds outside it stay on the stack.
TEST_F(ExecutionDriverTest, LeaveEndsTheCompoundsDownToItsTarget) {
  const struct {
    std::int32_t target, left;
  } cases[] = {{30, 2}, {20, 1}, {10, 0}, {0, 0}};
  for (const auto& c : cases) {
    load(image(77,
               {{"BEG", {}},
                {"IPR", {stack_word, 0, 0}},
                {"BCS", {stack_word, 10, 0}},
                {"BCS", {stack_word, 20, 0}},
                {"BCS", {stack_word, 30, 0}},
                {"LEA", {c.target}},
                {"END", {0}}},
               Tables{0, {{10, 1, -1, {}}, {20, 1, 0, {}}, {30, 1, 1, {}}}}));
    const ExecutionRecord r = run();
    EXPECT_EQ(r[execution_record::status], 0) << c.target;
    EXPECT_EQ(data(stack_word), c.left) << c.target;
    release();
  }
  EXPECT_EQ(leaked(), 0);
}

// A routine's cursor opens once: opening it again, or closing it twice, is an invalid
// cursor state; open, close and open again is not.
TEST_F(ExecutionDriverTest, RoutineCursorsOpenAndCloseOnce) {
  const struct {
    std::vector<Op> steps;
    std::int32_t status;
  } cases[] = {
      {{{"OPN", {slot_word}}, {"OPN", {slot_word}}}, code::invalid_cursor_state},
      {{{"OPN", {slot_word}}, {"CLO", {slot_word}}, {"CLO", {slot_word}}}, code::invalid_cursor_state},
      {{{"CLO", {slot_word}}}, code::invalid_cursor_state},
      {{{"OPN", {slot_word}}, {"CLO", {slot_word}}, {"OPN", {slot_word}}, {"CLO", {slot_word}}}, 0},
  };
  for (const auto& c : cases) {
    const std::int32_t cursor = load(image(1, {{"BEG", {}}, {"EXI", {2}}, {"END", {1}}}));
    std::vector<Op> program{{"BEG", {}}};
    program.insert(program.end(), c.steps.begin(), c.steps.end());
    program.push_back({"END", {0}});
    load(image(77, program, Tables{call_type::cursor, {}}));
    data(slot_word + csdstg::original_stm) = cursor;
    const ExecutionRecord r = run();
    EXPECT_EQ(r[execution_record::status], c.status);
    // The cursor was loaded on its own: it is released on its own.
    data(slot_word + csdstg::stm) = 0;
    word(cursor, stm::calling_stm) = 0;
    release();
    statement_ = cursor;
    release();
  }
  EXPECT_EQ(leaked(), 0);
}

// A callee that must yield returns -16234 for the request; the next call of the request
// with its own statement resumes the callee where it stopped, and the chain then ends
// normally.
TEST_F(ExecutionDriverTest, AYieldInTheCalleeResumesInTheCallee) {
  namespace cha = exec::cha;
  const std::int32_t callee = load(image(77, {{"BEG", {}}, {"SIC", {}}, {"JMC", {2}}, {"SIC", {}}, {"END", {0}}}));
  const std::int32_t caller = load(image(77, {{"BEG", {}}, {"CAL", {sd::image_words}}, {"END", {0}}}, true));
  data(slot_word + csdstg::original_stm) = callee;
  for (const std::int32_t s : {caller, callee}) {
    word(word(word(s, stm::active_com), exec::com::sd), sd::section_id) = 300;  // polled for cancel and yield
  }
  const std::int32_t channel = alloc(cha::words);
  word(usr_, ub::cha) = channel;
  word(channel, cha::reqno) = 5;
  word(channel, cha::interrupt_reqno) = 5;  // the request's thread must yield
  ExecutionRecord r = run();
  EXPECT_EQ(r[execution_record::status], code::must_yield);
  EXPECT_EQ(word(channel, cha::lv_dsexe3_stm), callee);
  EXPECT_EQ(word(callee, stm::cha_when_requeued), channel);
  EXPECT_EQ(word(callee, stm::pc), 5) << "behind the jump that yielded";
  word(channel, cha::interrupt_reqno) = 0;
  r = {0, usr_, caller, 0, 0, 0};
  dsexe3(r.data());
  EXPECT_EQ(r[execution_record::status], 0);
  EXPECT_EQ(word(callee, stm::cha_when_requeued), 0);
  EXPECT_EQ(word(callee, stm::status), 5);
  EXPECT_EQ(word(caller, stm::status), 5);
  EXPECT_EQ(data(exec::rvec::reserved), 2) << "the callee's rows, counted before and after the yield";
  word(usr_, ub::cha) = 0;
  tavik::pool_free(channel);
  data(slot_word + csdstg::stm) = 0;
  word(callee, stm::calling_stm) = 0;
  release();
  statement_ = callee;
  release();
  EXPECT_EQ(leaked(), 0);
}

}  // namespace
}  // namespace tavik::server::requests::driver
