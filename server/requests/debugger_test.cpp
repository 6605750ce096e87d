// The debugger's breakpoints in a shared program run through the execution driver: set and
// removed, met by the debugged session and passed by another, and the debugger's requests.
#include "server/requests/debugger.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "exec/datop2/instruction_set.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/platform/enqdeq.h"
#include "server/requests/execution_driver.h"
#include "server/requests/internal_statements.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_test_support.h"

namespace tavik::server::requests::debugger {
namespace {

namespace dstm = exec::stm;
namespace dub = exec::usr_block;
namespace dsd = exec::section_descriptor;
namespace ddbs = exec::dbs;
namespace dbis = exec::bis;
using driver::ExecutionRecord;

constexpr std::int32_t debugger_data_words = 64;
// BEG at 1, SIC at 2, JMC (two words) at 3, SIC at 5, END (two words) at 6.
constexpr std::int32_t jump_address = 3;
constexpr std::int32_t after_jump = 5;

std::vector<std::int16_t> debugger_image() {
  std::vector<std::int16_t> words(dsd::image_words, 0);
  words[dsd::program_type] = 1;
  words[dsd::compound_stack] = words[dsd::compound_hierarchy] = words[dsd::call_status] = -1;
  words[dsd::program_start] = static_cast<std::int16_t>(words.size());
  for (const auto& [mnemonic, operands] : std::vector<std::pair<const char*, std::vector<std::int16_t>>>{
           {"BEG", {}}, {"SIC", {}}, {"JMC", {2}}, {"SIC", {}}, {"END", {0}}}) {
    words.push_back(static_cast<std::int16_t>(exec::opcode_of(mnemonic)));
    words.insert(words.end(), operands.begin(), operands.end());
  }
  return words;
}

class DebuggerTest : public testing::SharedPoolTest {
 protected:
  void SetUp() override {
    SharedPoolTest::SetUp();
    if (HasFatalFailure()) return;
    debuggee_ = with_channel(session());
    debugger_ = with_channel(session());
    other_ = session();
    block_ = alloc(ddbs::words);
    word(block_, ddbs::usecount) = 2;
    word(block_, ddbs::usr_debuggee) = debuggee_;
    word(block_, ddbs::usr_debugger) = debugger_;
    sys(exec::sys::dbs) = block_;
    for (const std::int32_t u : {debuggee_, debugger_}) word(word(u, dub::cha), exec::cha::dbs) = block_;
    statement_ = load(debuggee_);
    program_ = word(word(statement_, dstm::active_com), exec::com::shp);
    ASSERT_NE(program_, 0);
    ASSERT_EQ(word(word(statement_, dstm::active_com), exec::com::sd), word(program_, exec::shp::sd))
        << "the statement runs the shared program";
    // Debug information without variables or lines.
    word(word(statement_, dstm::active_com), exec::com::dbginf) = alloc(3);
  }

  std::int32_t with_channel(std::int32_t usr) {
    word(usr, dub::cha) = alloc(exec::cha::words);
    return usr;
  }
  std::int32_t load(std::int32_t usr) {
    const std::vector<std::int16_t> m = debugger_image();
    const std::array<std::int32_t, 2> storage{-debugger_data_words, 0};
    std::int32_t record[6] = {-1, usr, 0};
    dslmo3_c(record, -777, m.data(), static_cast<std::int32_t>(m.size()), storage.data(), debugger_data_words);
    EXPECT_EQ(record[0], 0);
    return record[2];
  }
  ExecutionRecord run(std::int32_t usr, std::int32_t s) {
    ExecutionRecord r{0, usr, s, 0, 0, 0};
    std::int32_t opened[3] = {0, usr, s};
    dsopi3_c(opened, usr);
    dsexe3(r.data());
    return r;
  }
  std::int32_t program_word(std::int32_t address) {
    const std::int32_t d = word(program_, exec::shp::sd);
    return word(d, word(d, dsd::program_start) + address - 1);
  }
  // Request 97 of `usr`: command and parameters; the reply payload.
  std::vector<std::int32_t> request(std::int32_t usr, std::int32_t command, std::vector<std::int32_t> parameters,
                                    std::int32_t* status, std::int32_t capacity = 40) {
    std::vector<std::int32_t> r(2 + static_cast<std::size_t>(capacity), 0);
    r[1] = usr;
    std::int32_t* p = &r[2];
    p[payload::used] = p[payload::second] = 4 + static_cast<std::int32_t>(parameters.size());
    p[payload::capacity] = capacity;
    p[payload::command] = command;
    std::copy(parameters.begin(), parameters.end(), p + payload::first);
    dsdbg3(r.data());
    *status = r[0];
    return {r.begin() + 2, r.end()};
  }
  std::int32_t instances() const {
    std::int32_t n = 0;
    for (std::int32_t i = word(block_, ddbs::bis); i != 0; i = word(i, dbis::next)) ++n;
    return n;
  }

  std::int32_t debuggee_ = 0;
  std::int32_t debugger_ = 0;
  std::int32_t other_ = 0;
  std::int32_t block_ = 0;
  std::int32_t statement_ = 0;
  std::int32_t program_ = 0;
};

TEST_F(DebuggerTest, SettingABreakpointTwiceRemovesItAndRestoresTheInstruction) {
  const std::int32_t jump = program_word(jump_address);
  std::int32_t status = 0;
  auto p = request(debugger_, 1151, {statement_, jump_address}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(p[payload::command], stop_event);
  EXPECT_EQ(p[payload::first + 2], reason::set);
  EXPECT_EQ(program_word(jump_address), exec::breakpoint_opcode);
  // A step's instance at the same place copies the saved word and keeps BRK there.
  std::int32_t added = 0;
  dsaddbis2_c(&status, &added, block_, program_, jump_address, exec::breakpoint_kind::over_line);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(word(word(block_, ddbs::bis), dbis::saved), jump);
  p = request(debugger_, 1151, {statement_, jump_address}, &status);
  EXPECT_EQ(p[payload::first + 2], reason::removed);
  EXPECT_EQ(program_word(jump_address), exec::breakpoint_opcode) << "the step's instance still stands there";
  dsrembis2_c(&status, block_, program_, jump_address, 1);
  EXPECT_EQ(status, code::invalid_parameter) << "no permanent instance left";
  p = request(debugger_, 1152, {}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(instances(), 0);
  EXPECT_EQ(program_word(jump_address), jump) << "removing all gives the words back";
  // Addresses outside the code are refused.
  for (const std::int32_t address : {0, 400}) {
    dsaddbis2_c(&status, &added, block_, program_, address, 1);
    EXPECT_EQ(status, code::invalid_parameter) << address;
  }
}

// The debugged session stops at the breakpoint, is let go at once (its signal given ahead),
// passes the instruction and arms the breakpoint again behind it; a session that is not
// debugged runs the same program as if no breakpoint were set.
TEST_F(DebuggerTest, OnlyTheDebuggedSessionStopsAtABreakpoint) {
  std::int32_t status = 0;
  request(debugger_, 1151, {statement_, jump_address}, &status);
  ASSERT_EQ(status, 0);
  const std::int32_t other_statement = load(other_);
  ExecutionRecord r = run(other_, other_statement);
  EXPECT_EQ(r[driver::execution_record::status], 0) << "ran to its end";
  EXPECT_EQ(word(other_statement, dstm::status), 5);
  EXPECT_EQ(program_word(jump_address), exec::breakpoint_opcode);

  mdrdeq(&word(block_, ddbs::e_s));
  r = run(debuggee_, statement_);
  EXPECT_EQ(r[driver::execution_record::status], 0);
  EXPECT_EQ(word(statement_, dstm::status), 5);
  EXPECT_EQ(word(block_, ddbs::current_stm), statement_);
  EXPECT_EQ(word(block_, ddbs::ic_s), 1) << "the debugger was told of the stop";
  EXPECT_EQ(program_word(jump_address), exec::breakpoint_opcode) << "armed again";
  EXPECT_NE(program_word(after_jump), exec::breakpoint_opcode);
  EXPECT_EQ(instances(), 1);

  // The debugger ended: the next stop ends the debugged program.
  word(block_, ddbs::terminate_flag) = 1;
  word(block_, ddbs::ic_s) = 0;
  mdrdeq(&word(block_, ddbs::e_s));
  r = run(debuggee_, statement_);
  EXPECT_EQ(r[driver::execution_record::status], code::ended_by_debugger);
}

TEST_F(DebuggerTest, CommandsOfTheDebugger) {
  std::int32_t status = 0;
  word(block_, ddbs::start_stm) = statement_;
  auto p = request(debugger_, 13, {0, 0}, &status);
  EXPECT_EQ(status, 0);
  const std::string name(reinterpret_cast<const char*>(&p[payload::first + 1]), 12);
  EXPECT_EQ(name, std::string("DML-program") + '\xFF');
  EXPECT_EQ(p[payload::used], 6 + 1 + 11 / 4) << "from the second word as sent";
  p = request(debugger_, 3, {}, &status);
  EXPECT_EQ(p[payload::command], check_value);
  p = request(debugger_, 1161, {statement_}, &status);
  EXPECT_EQ(p[payload::first], program_);
  p = request(debugger_, 999, {}, &status);
  EXPECT_EQ(status, code::invalid_parameter) << "an unknown command";
  // The requests that read the debugged session belong to the attached debugger only.
  for (const std::int32_t command : {102, 108, 109, 113}) {
    SCOPED_TRACE(command);
    request(debuggee_, command, {statement_, 1022, 4}, &status);
    EXPECT_EQ(status, code::invalid_parameter);
    request(other_, command, {statement_, 1022, 4}, &status);
    EXPECT_EQ(status, code::invalid_parameter);
  }
  // The debugger's variable list: a frame without variables is refused, one with a variable
  // gives its entry and name.
  request(debugger_, 113, {statement_}, &status);
  EXPECT_EQ(status, code::invalid_parameter);
  namespace vd = exec::variable_descriptor;
  const std::int32_t variable = alloc(vd::name + 1);
  word(variable, vd::type) = 1;
  word(variable, vd::length) = 4;
  word(variable, vd::offset) = 80;
  word(variable, vd::name_length) = 3;
  std::memcpy(&word(variable, vd::name), "ABC", 3);
  const std::int32_t pairs = alloc(4);
  word(pairs, 0) = 7;
  word(pairs, 1) = variable;
  word(pairs, 2) = -1;
  word(word(word(statement_, dstm::active_com), exec::com::dbginf), exec::dbginf::variables) = pairs;
  p = request(debugger_, 113, {statement_}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(p[payload::command], statement_);
  EXPECT_EQ(p[payload::first], 7);
  EXPECT_EQ(p[payload::first + 2], 1) << "the descriptor's type";
  EXPECT_EQ(p[payload::first + 8], -1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[payload::first + 9]), 3), "ABC");
  request(debugger_, 113, {statement_}, &status, 12);
  EXPECT_EQ(status, code::too_small);
}

// The debugged session runs on a thread of its own. The debugger lets it start, meets it at
// the breakpoint, steps over a line (the jump of line 2 and the instruction after it are one
// line), reads a variable and lets it run to its end.
TEST_F(DebuggerTest, RunControlStepsOverALineAndReadsAVariable) {
  namespace di = exec::dbginf;
  const std::int32_t info = word(word(statement_, dstm::active_com), exec::com::dbginf);
  const std::int32_t lines = alloc(5 * di::line_words);
  const std::int32_t table[] = {2, 1, 0, 3, 2, 0, 5, 2, 0, 6, 3, 0, 0, 0, 0};
  for (std::int32_t k = 0; k < 15; ++k) word(lines, k) = table[k];
  word(info, di::lines) = lines;
  namespace vd = exec::variable_descriptor;
  const std::int32_t variable = alloc(vd::name + 1);
  word(variable, vd::type) = 1;
  word(variable, vd::length) = 4;
  word(variable, vd::offset) = 80;
  word(variable, vd::name_length) = 1;
  std::memcpy(&word(variable, vd::name), "X", 1);
  const std::int32_t pairs = alloc(3);
  word(pairs, 0) = 1;
  word(pairs, 1) = variable;
  word(pairs, 2) = -1;
  word(info, di::variables) = pairs;
  std::int32_t status = 0;
  request(debugger_, 1151, {statement_, 2}, &status);
  ASSERT_EQ(status, 0);

  std::int32_t debuggee_status = -1;
  std::thread debuggee([&] {
    attach_thread();
    std::int32_t s = 0;
    request(debuggee_, 1141, {}, &s);  // waits until the debugger lets it start
    debuggee_status = run(debuggee_, statement_)[driver::execution_record::status];
    request(debuggee_, 1142, {}, &s);  // the request ended: the debugger's wait ends
    detach_thread();
  });
  struct Step {
    std::int32_t sub;
    std::int32_t pc;  // 0: the plain reply of a finished program
  };
  for (const Step& k : {Step{1011, 2}, Step{1014, 3}, Step{1014, 6}, Step{1011, 0}}) {
    SCOPED_TRACE(k.sub);
    auto p = request(debugger_, 101, {k.sub}, &status);
    EXPECT_EQ(status, 0);
    if (k.pc == 0) {
      EXPECT_EQ(p[payload::used], 3);
      continue;
    }
    EXPECT_EQ(p[payload::command], stop_event);
    EXPECT_EQ(p[payload::first], statement_);
    EXPECT_EQ(p[payload::first + 1], k.pc);
    EXPECT_EQ(p[payload::first + 2], reason::stopped);
    if (k.pc == 3) {
      p = request(debugger_, 113, {0}, &status);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(p[payload::first], 1);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[payload::first + 9]), 1), "X");
    }
  }
  debuggee.join();
  EXPECT_EQ(debuggee_status, 0);
  EXPECT_EQ(word(statement_, dstm::status), 5);
  EXPECT_EQ(instances(), 1) << "the breakpoint stays, the steps' instances went";
  EXPECT_EQ(program_word(2), exec::breakpoint_opcode);
}

}  // namespace
}  // namespace tavik::server::requests::debugger
