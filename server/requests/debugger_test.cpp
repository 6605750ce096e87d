// The debugger's breakpoints in a shared program run through the execution driver: set and
// removed, met by the debugged session and passed by another, and the debugger's requests.
#include "server/requests/debugger.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/statement_area_layout.h"
#include "psm/spcom3.h"
#include "psm/spmemc.h"
#include "runtime/platform/enqdeq.h"
#include "server/requests/execution_driver.h"
#include "server/requests/internal_statements.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_test_support.h"
#include "types/cast/type_codes.h"
#include "types/datetime/datetime_form.h"
#include "types/datetime/datetime_parse.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_text.h"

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
    word(word(statement_, dstm::active_com), exec::com::dbginf) = alloc(exec::dbginf::words);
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

// The watched values by their variables' types: each value's text follows its type, a NULL
// reads "<NULL>", and before the statement passed its first instruction a value is one
// blank.
TEST_F(DebuggerTest, WatchedValuesAsText) {
  namespace dt = tavik::dict_type;
  namespace vd = exec::variable_descriptor;
  namespace di = exec::dbginf;
  const std::int32_t frame = word(statement_, dstm::active_com);
  const std::int32_t info = word(frame, exec::com::dbginf);
  auto* data = reinterpret_cast<std::uint8_t*>(&word(word(frame, exec::com::stg), 0));
  std::int32_t status = 0;
  // Year-month intervals of leading precision 2: their stored precision and scale.
  std::int32_t fraction = 0, leading = 2, precision = -1, scale = -1;
  mdrdtx_c(&status, dt::interval_year_to_month - tavik::datetime_code_offset, &fraction, &leading, &precision,
           &scale);
  ASSERT_EQ(status, 0);
  struct Watched {
    std::int32_t type, offset, length, scale;
    std::string text;
  };
  const Watched cases[] = {
      {dt::character, 0, 4, 0, "abcd"},
      {dt::varchar, 8, 3, 0, "<NULL>"},
      {dt::integer, 16, 10, 0, "42"},
      {dt::decimal, 32, 5, 2, "-123.45"},
      {dt::date, 48, 8, 0, "2026-12-16"},
      {dt::interval_year_to_month, 64, precision, scale, "12-03"},
      {dt::binary, 80, 2, 0, "0xAB01"},
      {dt::nchar, 88, 2, 0, "A\xBF"},
      {dt::blob, 100, 4, 0, "<Unknown datatype>"},
  };
  std::memcpy(data, "\0abcd", 5);
  data[8] = exec::indicator_null;
  const std::int32_t integer_desc[3] = {16, 10, 0};
  mdrcxi_c(&status, data, integer_desc, 42);
  const std::int32_t decimal_desc[3] = {32, 5, 2};
  mdrcxc_c(&status, data, decimal_desc, reinterpret_cast<const std::uint8_t*>("-123.45"), 0, 7);
  const auto put_datetime = [&](const Watched& c, std::string_view text) {
    std::int32_t cls_status = 0;
    const std::int32_t format = c.type - tavik::datetime_code_offset;
    std::int32_t desc[4] = {c.offset, c.length, c.scale, mdrdtm_c(&cls_status, format)};
    std::int32_t parsed = 0;
    mdrtdc_c(&parsed, data, desc, reinterpret_cast<const std::uint8_t*>(text.data()), 0,
             static_cast<std::int32_t>(text.size()), format);
    EXPECT_EQ(parsed, 0) << text;
  };
  put_datetime(cases[4], "2026-12-16");
  put_datetime(cases[5], "12-03");
  const std::uint8_t binary[] = {0, 0xAB, 0x01};
  std::memcpy(data + 80, binary, sizeof(binary));
  const std::uint8_t national[] = {0, 0, 0, 'A', 0, 1, 0};  // U+0100 has no 8-bit form
  std::memcpy(data + 88, national, sizeof(national));
  data[100] = 0;

  // One variable descriptor and one watch per case.
  const std::int32_t pairs = alloc(3);
  word(pairs, 0) = 1;
  word(pairs, 2) = -1;
  word(info, di::variables) = pairs;
  for (const Watched& c : cases) {
    const std::int32_t v = alloc(vd::name + 1);
    word(v, vd::type) = c.type;
    word(v, vd::length) = c.length;
    word(v, vd::scale) = c.scale;
    word(v, vd::offset) = c.offset;
    word(v, vd::next) = word(pairs, 1);
    word(pairs, 1) = v;
    const std::int32_t node = alloc(exec::watch_node::words);
    word(node, exec::watch_node::stm) = statement_;
    word(node, exec::watch_node::offset) = c.offset;
    word(node, exec::watch_node::length) = c.length;
    word(node, exec::watch_node::next) = word(info, di::watches);
    word(info, di::watches) = node;
  }
  word(block_, ddbs::start_stm) = statement_;
  word(statement_, dstm::status) = 3;
  // The texts by offset, as the reply lists them after its entries.
  const auto texts = [&](std::int32_t pc) {
    word(statement_, dstm::pc) = pc;
    std::vector<std::int32_t> p(200, 0);
    p[payload::capacity] = 200;
    std::int32_t s = -1;
    dsgvs3_c(&s, p.data(), statement_, block_);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(p[payload::command], 108);
    std::map<std::int32_t, std::string> by_offset;
    const char* text = reinterpret_cast<const char*>(&p[static_cast<std::size_t>(p[payload::second])]);
    for (std::int32_t k = payload::first; p[static_cast<std::size_t>(k)] != 0; k += 4) {
      const auto length = static_cast<std::size_t>(p[static_cast<std::size_t>(k) + 3]);
      by_offset[p[static_cast<std::size_t>(k) + 1]] = std::string(text, length);
      text += length;
    }
    return by_offset;
  };
  const std::map<std::int32_t, std::string> running = texts(3);
  ASSERT_EQ(running.size(), std::size(cases));
  for (const Watched& c : cases) EXPECT_EQ(running.at(c.offset), c.text) << "type " << c.type;
  const std::map<std::int32_t, std::string> first = texts(2);
  for (const Watched& c : cases) {
    EXPECT_EQ(first.at(c.offset), c.type == dt::varchar ? "<NULL>" : " ") << "type " << c.type;
  }
  // A payload too small for the entries and texts.
  std::vector<std::int32_t> small(20, 0);
  small[payload::capacity] = 20;
  dsgvs3_c(&status, small.data(), statement_, block_);
  EXPECT_EQ(status, code::too_small);
  // A value that would reach past the data area is not read.
  const std::int32_t past = alloc(vd::name + 1);
  word(past, vd::type) = dt::character;
  word(past, vd::length) = 8;
  word(past, vd::offset) = 4 * debugger_data_words - 4;
  word(past, vd::next) = word(pairs, 1);
  word(pairs, 1) = past;
  std::vector<std::int32_t> outside(60, 0);
  outside[payload::capacity] = 60;
  const std::int32_t far = alloc(exec::watch_node::words);
  word(far, exec::watch_node::stm) = statement_;
  word(far, exec::watch_node::offset) = 4 * debugger_data_words - 4;
  word(far, exec::watch_node::length) = 8;
  word(info, di::watches) = far;
  word(statement_, dstm::pc) = 3;
  dsgvs3_c(&status, outside.data(), statement_, block_);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(outside[payload::first + 3], 1);
  EXPECT_EQ(reinterpret_cast<const char*>(&outside[static_cast<std::size_t>(outside[payload::second])])[0],
            ' ');
}

// A procedure compiled with debugging by the routine compiler and loaded as a statement:
// its own line table and variable descriptions drive the debugger. The line table is one
// record of {address, line, statement} entries; freeing the debug information walks it as
// such (as a chain it would free whatever its first address names).
class CompiledRoutineDebugTest : public DebuggerTest {
 protected:
  static constexpr std::int32_t routine_section = 601;
  // The routine this fixture compiles.
  std::string_view routine_text =
      "CREATE PROCEDURE p()\n"
      "BEGIN\n"
      "  DECLARE x INTEGER;\n"
      "  SET x = 41;\n"
      "  SET x = x + 1;\n"
      "  SET x = x * 2;\n"
      "END";

  void SetUp() override {
    DebuggerTest::SetUp();
    if (HasFatalFailure()) return;
    compiler::fake::Catalog catalog;
    catalog.path = {"APP"};
    catalog.ident = "ALICE";
    fake_ = std::make_unique<compiler::fake::FakeDictionary>(catalog);
    fake_->install();
    word(debuggee_, dub::tran_diag_size) = 10;
    const std::int32_t level = word(debuggee_, dub::lvl);
    auto* name = reinterpret_cast<std::uint8_t*>(&word(level, exec::lvl::name));
    std::fill_n(name, 128, ' ');
    std::copy_n("ALICE", 5, name);
    auto* path = reinterpret_cast<std::uint8_t*>(&word(level, exec::lvl::path));
    std::fill_n(path, exec::lvl::path_bytes, 255);
    path[0] = 0;
    word(debuggee_, dub::next_read_write_mode) = 1;

    compiled_ = compile();
    ASSERT_EQ(compiled_[psm::result::status], 0);
    routine_ = load_compiled(compiled_);
    ASSERT_NE(routine_, 0);
    routine_program_ = word(word(routine_, dstm::active_com), exec::com::shp);
  }
  void TearDown() override {
    if (routine_ != 0) {
      std::int32_t release[3] = {0, debuggee_, routine_};
      dsrst3(release);
    }
    if (compiled_[psm::result::program] != 0) pool_free(compiled_[psm::result::program]);
    fake_.reset();
    DebuggerTest::TearDown();
  }

  std::array<std::int32_t, psm::result::words> compile() {
    std::vector<std::uint8_t> national;
    for (const char c : routine_text) national.insert(national.end(), {0, 0, static_cast<std::uint8_t>(c)});
    std::array<std::int32_t, psm::request::words> request{};
    request[psm::request::kind] = psm::request::kind_generate;
    request[psm::request::session] = debuggee_;
    request[psm::request::debugging] = 1;
    std::array<std::int32_t, psm::result::words> out{};
    std::int32_t position = 0;
    const auto length = static_cast<std::int32_t>(routine_text.size());
    const std::array<std::int32_t, 1> no_types = {0};
    const std::int32_t no_name = 0;
    spdis5(out.data(), national.data(), &position, &length, no_types.data(), request.data(), nullptr,
           &no_name);
    return out;
  }
  // Loads the compiled program as the debugged session's statement, its section id the
  // routine's, and hands the frame the compiler's debug information.
  std::int32_t load_compiled(const std::array<std::int32_t, psm::result::words>& out) {
    const std::int32_t block = out[psm::result::program];
    const std::int32_t n = word(block, dsd::storage_offset);
    const std::int32_t m = word(block, dsd::storage_size);
    std::vector<std::int16_t> section;
    for (std::int32_t k = 0; k < n; ++k) {
      const std::int32_t v = k == dsd::section_id ? routine_section : word(block, k);
      EXPECT_TRUE(v >= INT16_MIN && v <= INT16_MAX) << "word " << k;
      section.push_back(static_cast<std::int16_t>(v));
    }
    std::vector<std::int32_t> storage{m};
    for (std::int32_t k = 0; k < m; ++k) storage.push_back(word(block, n + k));
    std::int32_t record[6] = {-1, debuggee_, 0};
    dslmo3_c(record, -778, section.data(), n, storage.data(), m);
    EXPECT_EQ(record[0], 0);
    if (record[2] == 0) return 0;
    const std::int32_t information = alloc(exec::dbginf::words);
    word(information, exec::dbginf::variables) = out[psm::result::debugger_variables];
    word(information, exec::dbginf::lines) = out[psm::result::debugger_positions];
    word(word(record[2], dstm::active_com), exec::com::dbginf) = information;
    return record[2];
  }
  // The address of the first instruction of source line `line`.
  std::int32_t address_of_line(std::int32_t line) const {
    const std::int32_t table =
        word(word(word(routine_, dstm::active_com), exec::com::dbginf), exec::dbginf::lines);
    for (std::int32_t e = 0; word(table, e * exec::dbginf::line_words) > 0; ++e) {
      if (word(table, e * exec::dbginf::line_words + 1) == line)
        return word(table, e * exec::dbginf::line_words);
    }
    return 0;
  }

  std::unique_ptr<compiler::fake::FakeDictionary> fake_;
  std::array<std::int32_t, psm::result::words> compiled_{};
  std::int32_t routine_ = 0;
  std::int32_t routine_program_ = 0;
};

// The debugger stops the procedure at the first instruction of line 5, reads x there (41),
// steps over the line to the next, reads x again (42) and lets the procedure end. Its line
// table and variables come back through commands 111 and 113, its listing through 102, and
// command 12 sets (and a second time removes) a breakpoint at the routine's start.
TEST_F(CompiledRoutineDebugTest, StepsOverALineAndWatchesAVariable) {
  const std::int32_t line_5 = address_of_line(5);
  ASSERT_GT(line_5, 2);
  std::int32_t status = 0;
  word(block_, ddbs::start_stm) = routine_;

  // The variables: x with its storage place.
  auto p = request(debugger_, 113, {routine_}, &status, 80);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(p[payload::first + 8], -1) << "one variable";
  // The entry: the group, then descriptor words 2..8 (type, length, scale, offset, ...).
  EXPECT_EQ(p[payload::first + 2], tavik::dict_type::integer);
  const std::int32_t x_length = p[payload::first + 3];
  const std::int32_t x_offset = p[payload::first + 5];
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[payload::first + 9]), 1), "X");
  // The line table: its entries as compiled, closed by the end word.
  p = request(debugger_, 111, {routine_}, &status, 400);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(p[payload::first], routine_program_);
  EXPECT_EQ(p[payload::first + 1], 1) << "BEG at the first word";
  // The listing of the program.
  p = request(debugger_, 102, {routine_, 1022}, &status, 2000);
  ASSERT_EQ(status, 0);
  const std::string listing(reinterpret_cast<const char*>(&p[3]), 4 * (p.size() - 3));
  EXPECT_NE(listing.find("BEG"), std::string::npos);
  // Command 12: the routine's section names its program; twice removes the breakpoint.
  p = request(debugger_, 12, {routine_section}, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(p[payload::first], routine_);
  EXPECT_EQ(p[payload::first + 1], 2);
  EXPECT_EQ(p[payload::first + 2], reason::set);
  p = request(debugger_, 12, {routine_section}, &status);
  EXPECT_EQ(p[payload::first + 2], reason::removed);
  EXPECT_EQ(instances(), 0);
  // Command 11: the routine is in the call tree, but without its catalog row it is not listed.
  p = request(debugger_, 11, {}, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(p[payload::command], 11);
  EXPECT_EQ(p[payload::first], -1);
  EXPECT_EQ(p[payload::second], 2 * 1 + 5) << "the pairs found before the catalog's check";

  request(debugger_, 1151, {routine_, line_5}, &status);
  ASSERT_EQ(status, 0);
  std::int32_t debuggee_status = -1;
  std::thread debuggee([&] {
    attach_thread();
    std::int32_t s = 0;
    request(debuggee_, 1141, {}, &s);
    debuggee_status = run(debuggee_, routine_)[driver::execution_record::status];
    request(debuggee_, 1142, {}, &s);
    detach_thread();
  });
  // The watched value of x in the reply of a stop.
  const auto x_now = [&] {
    std::int32_t s = 0;
    auto v = request(debugger_, 108, {0}, &s, 60);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(v[payload::command], 108);
    return std::string(reinterpret_cast<const char*>(&v[static_cast<std::size_t>(v[payload::second])]),
                       static_cast<std::size_t>(v[payload::first + 3]));
  };
  p = request(debugger_, 101, {1011}, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(p[payload::command], stop_event);
  EXPECT_EQ(p[payload::first + 1], line_5);
  p = request(debugger_, 109, {routine_, x_offset, x_length}, &status, 60);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(x_now(), "41");
  p = request(debugger_, 101, {1014}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(p[payload::command], stop_event);
  if (p[payload::command] == stop_event) {
    EXPECT_EQ(p[payload::first + 1], address_of_line(6)) << "the next line's first instruction";
    EXPECT_EQ(x_now(), "42");
    // Continued, the procedure runs to its end (a run that did not stop has ended already).
    p = request(debugger_, 101, {1011}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(p[payload::used], 3) << "the procedure ended";
  }
  debuggee.join();
  EXPECT_EQ(debuggee_status, 0);
}

// A DATE variable of a compiled procedure, described by the compiler, reads as its date.
class CompiledDateRoutineDebugTest : public CompiledRoutineDebugTest {
 protected:
  CompiledDateRoutineDebugTest() {
    routine_text =
        "CREATE PROCEDURE p()\n"
        "BEGIN\n"
        "  DECLARE d DATE;\n"
        "  SET d = DATE '2026-12-16';\n"
        "  SET d = NULL;\n"
        "END";
  }
};

TEST_F(CompiledDateRoutineDebugTest, ADateVariableReadsAsItsDate) {
  std::int32_t status = 0;
  word(block_, ddbs::start_stm) = routine_;
  auto p = request(debugger_, 113, {routine_}, &status, 80);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(p[payload::first + 2], tavik::dict_type::date);
  const std::int32_t d_length = p[payload::first + 3];
  const std::int32_t d_offset = p[payload::first + 5];
  request(debugger_, 1151, {routine_, address_of_line(5)}, &status);
  ASSERT_EQ(status, 0);
  std::thread debuggee([&] {
    attach_thread();
    std::int32_t s = 0;
    request(debuggee_, 1141, {}, &s);
    run(debuggee_, routine_);
    request(debuggee_, 1142, {}, &s);
    detach_thread();
  });
  p = request(debugger_, 101, {1011}, &status);
  EXPECT_EQ(p[payload::command], stop_event);
  if (p[payload::command] == stop_event) {
    p = request(debugger_, 109, {routine_, d_offset, d_length}, &status, 60);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[static_cast<std::size_t>(p[payload::second])]),
                          static_cast<std::size_t>(p[payload::first + 3])),
              "2026-12-16");
    request(debugger_, 101, {1011}, &status);
  }
  debuggee.join();
}

}  // namespace
}  // namespace tavik::server::requests::debugger
