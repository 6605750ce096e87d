/*
 * Compiles small CREATE PROCEDURE texts through spdis5 and examines the pool block that comes
 * back. The fixture prepares a session with a name and path, and its generate helper widens the
 * text, fills the request and remembers the program block so that teardown can free it. The tests
 * then read positions out of the block's header words: program start and storage offset bound the
 * code, and the data area follows it in the same block. On that basis they load the code, count
 * its instructions against the debugger table, execute it, and follow handler descriptors to their
 * code.
 */
#include "psm/spcod3.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "exec/da2/mae_program.h"
#include "exec/da2/mae_test_support.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/handler_tables_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_tree_test_support.h"
#include "psm/spcom3.h"
#include "psm/spmemc.h"
#include "runtime/pool/sql_pool.h"
#include "services/messages/services_test_support.h"
#include "types/sqlsupport/handler_classes.h"

namespace tavik::psm {
namespace {

namespace cod_test_ub = exec::usr_block;
namespace cod_test_sd = exec::section_descriptor;
namespace cod_test_ehd = exec::ehd;
namespace cod_test_csh = exec::csh;

// Routine texts compiled for running (request kind 10) through the compile entry: the
// parse, the code generation pass and the hand-over of the program to the caller.
class GeneratedProgram : public tavik::testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this test
    // the code below would go on with services that never came up.
    if (HasFatalFailure()) return;
    stub_state() = StubState{};
    fake_.install();
    session_ = new_session();
    word(session_, cod_test_ub::tran_diag_size) = 10;
    const std::int32_t level = word(session_, cod_test_ub::lvl);
    auto* name = reinterpret_cast<std::uint8_t*>(&word(level, exec::lvl::name));
    // The name is a fixed field of 128 bytes padded with blanks. spdis4 trims it to get the
    // default schema, here the five bytes of ALICE.
    std::fill_n(name, 128, ' ');
    std::copy_n("ALICE", 5, name);
    auto* path = reinterpret_cast<std::uint8_t*>(&word(level, exec::lvl::path));
    std::fill_n(path, exec::lvl::path_bytes, 255);
    path[0] = 0;
    word(session_, cod_test_ub::next_read_write_mode) = 1;
  }
  void TearDown() override {
    // The blocks go back to the pool before the base class tears its services down.
    for (const std::int32_t block : blocks_) pool_free(block);
    stub_state() = StubState{};
    ServicesTest::TearDown();
  }

  // Compiles one text and returns the result words. Request words not set here stay 0, so the call
  // has no scrolling, no dictionary handle and no permission for more statements after the first.
  std::array<std::int32_t, result::words> generate(const std::string& text, std::int32_t debugging = 0) {
    std::vector<std::uint8_t> national;
    // Each character becomes three bytes, high bytes first: 'A' is 0, 0, 65. The length passed
    // below still counts characters, and the compiler multiplies by three where it needs bytes.
    for (const char c : text) national.insert(national.end(), {0, 0, static_cast<std::uint8_t>(c)});
    std::array<std::int32_t, request::words> req{};
    req[request::kind] = request::kind_generate;
    req[request::session] = session_;
    req[request::debugging] = debugging;
    std::array<std::int32_t, result::words> out{};
    std::int32_t position = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    // A first word of 0 means that no marker types are supplied: spdis4 retypes markers only when
    // it is above 0.
    const std::array<std::int32_t, 1> no_types = {0};
    const std::int32_t no_name = 0;
    spdis5(out.data(), national.data(), &position, &length, no_types.data(), req.data(), nullptr, &no_name);
    // The caller owns the program block. The data area needs no entry of its own, as it points
    // into this same block; a debugger table is a separate block, and the test that asks for one
    // must register it.
    if (out[result::program] != 0) blocks_.push_back(out[result::program]);
    return out;
  }
  // The words from position from up to but not including to, counted from the block's first word.
  // It is a view of pool memory, not a copy. A to below from gives an empty span, where the plain
  // difference would turn into a huge unsigned size.
  static std::span<const std::int32_t> words_of(std::int32_t block, std::int32_t from, std::int32_t to) {
    return {&word(block, from), static_cast<std::size_t>(std::max(to - from, 0))};
  }

  // What a refused compile left: the session's diagnostics and the event log's lines.
  std::string diagnostics() {
    std::string text;
    for (std::int32_t p = word(session_, cod_test_ub::dia_next); p != 0; p = word(p, exec::dia::next)) {
      if (word(p, exec::dia::error_number) != 0) text += " " + std::to_string(word(p, exec::dia::native_error));
    }
    for (const std::string& line : text_lines()) text += "\n" + line;
    return text;
  }

  compiler::fake::FakeDictionary fake_{testing::procedures_catalog()};
  std::int32_t session_ = 0;
  std::vector<std::int32_t> blocks_;
};

// The program handed over is loaded as the request layer loads it: the words from the
// program start to the data area, against a data area of the program's storage size.
TEST_F(GeneratedProgram, AProcedurePassesTheMachinesLoadCheck) {
  const auto out = generate("CREATE PROCEDURE p(IN a INTEGER, OUT b INTEGER) BEGIN SET b = a + 1; END");
  ASSERT_EQ(out[result::status], 0) << diagnostics();
  const std::int32_t block = out[result::program];
  ASSERT_NE(block, 0);
  const std::int32_t start = word(block, cod_test_sd::program_start);
  const std::int32_t end = word(block, cod_test_sd::storage_offset);
  // spcsd3_c allocates program and data as one block and returns block + c, where c is the number
  // of program words.
  EXPECT_EQ(out[result::data_area], block + end);
  ASSERT_GT(end, start);
  const std::int32_t data_words = word(block, cod_test_sd::storage_size);
  EXPECT_GT(data_words, 0);

  const auto code = words_of(block, start, end);
  // The data area's size is given in bytes, hence four times its words.
  const exec::ProgramCheck check = exec::load_program(code, {4 * data_words, 0}).check;
  EXPECT_EQ(check.code, 0) << "at " << check.position;
  EXPECT_EQ(code.front(), exec::op::beg);
  EXPECT_EQ(word(block, cod_test_sd::input_size), 1);
  EXPECT_EQ(word(block, cod_test_sd::output_size), 1);
  // The program's closing -1 lies outside the load span; inside it the load check fails.
  std::vector<std::int32_t> with_end(code.begin(), code.end());
  // Reading one word further than the load span would bring this same -1 in.
  with_end.push_back(-1);
  EXPECT_NE(exec::load_program(with_end, {4 * data_words, 0}).check.code, 0);
}

// With debugging on, the source-position table has an entry per instruction and ends
// with -1 after the last; without it there is none.
TEST_F(GeneratedProgram, TheSourcePositionTableIsClosedAfterItsLastEntry) {
  const std::string text = "CREATE PROCEDURE p(IN a INTEGER, OUT b INTEGER) BEGIN SET b = a + 1; END";
  EXPECT_EQ(generate(text)[result::debugger_positions], 0);
  const auto out = generate(text, 1);
  ASSERT_EQ(out[result::status], 0) << diagnostics();
  const std::int32_t table = out[result::debugger_positions];
  ASSERT_NE(table, 0);
  blocks_.push_back(table);
  const std::int32_t block = out[result::program];
  std::int32_t instructions = 0;
  // Instructions differ in length, so the walk advances by the length belonging to each opcode;
  // counting words would give the wrong total.
  for (std::int32_t p = word(block, cod_test_sd::program_start); p < word(block, cod_test_sd::storage_offset);) {
    p += exec::instruction_info(word(block, p)).length;
    ++instructions;
  }
  std::int32_t entries = 0;
  while (entries <= instructions && word(table, 3 * entries) != -1) ++entries;
  // An entry takes three words. The scan above gives up at instructions + 1 entries, so a table
  // without its -1 fails here instead of being read without end.
  EXPECT_EQ(entries, instructions);
  // Positions in the table count from 1 at the program's start, not from the block's first word.
  EXPECT_EQ(word(table, 0), 1) << "BEG at the program's first word";
}

// The program runs on the machine: the input parameter's value comes back plus one in the
// output parameter.
TEST_F(GeneratedProgram, AProcedureRunsOnTheMachine) {
  const auto out = generate("CREATE PROCEDURE p(IN a INTEGER, OUT b INTEGER) BEGIN SET b = a + 1; END");
  ASSERT_EQ(out[result::status], 0) << diagnostics();
  const std::int32_t block = out[result::program];
  const std::int32_t start = word(block, cod_test_sd::program_start);
  const std::int32_t end = word(block, cod_test_sd::storage_offset);
  const std::int32_t data_words = word(block, cod_test_sd::storage_size);
  // Copies first: the machine's session records take the SQL pool's place while it runs.
  const auto code = words_of(block, start, end);
  tavik::testing::Assembler program;
  program.code().assign(code.begin(), code.end());
  const auto data_span = words_of(block, end, end + data_words);
  // The span still points into the pool, so its words must be copied before the MaeRun below is
  // constructed.
  const std::vector<std::int32_t> data(data_span.begin(), data_span.end());
  // Two steps: the header word gives the position of the first input entry, and that entry's first
  // word is the parameter's offset in the data area.
  const std::int32_t in = word(block, word(block, cod_test_sd::input_start));
  const std::int32_t out_offset = word(block, word(block, cod_test_sd::output_start));
  tavik::testing::MaeRun mae(true, std::max(data_words, tavik::testing::MaeRun::data_words));
  mae.load(program);
  if (HasFatalFailure()) return;
  // The generated data image goes in before the argument; copied afterwards, it would overwrite
  // the 41.
  std::copy(data.begin(), data.end(), mae.data());
  tavik::testing::put_number(mae.data(), in, 10, 41);
  mae.run();
  EXPECT_EQ(mae.status(exec::rvec::rcode), 0);
  EXPECT_EQ(tavik::testing::number_at(mae.data(), out_offset, 10), 42);
}

// Two handlers of one compound: their descriptors chain from the compound's entry, carry
// their classes, type and conditions, and point at code that ends by going back (CONTINUE)
// or to the compound's end (EXIT).
TEST_F(GeneratedProgram, HandlersOfACompoundChainTheirDescriptorsAndEndTheirCode) {
  const auto out = generate(
      "CREATE PROCEDURE h(OUT b INTEGER) BEGIN "
      "DECLARE CONTINUE HANDLER FOR SQLEXCEPTION SET b = 2; "
      "DECLARE EXIT HANDLER FOR SQLSTATE '22012', NOT FOUND SET b = 3; "
      "SET b = 1; END");
  ASSERT_EQ(out[result::status], 0) << diagnostics();
  const std::int32_t block = out[result::program];
  const std::int32_t start = word(block, cod_test_sd::program_start);
  const std::int32_t end = word(block, cod_test_sd::storage_offset);
  const auto code = words_of(block, start, end);
  const exec::ProgramCheck check = exec::load_program(code, {4 * word(block, cod_test_sd::storage_size), 0}).check;
  EXPECT_EQ(check.code, 0) << "at " << check.position;

  const std::int32_t entry = word(block, cod_test_sd::compound_hierarchy);
  ASSERT_GT(entry, 0);
  const std::int32_t first = word(block, entry + cod_test_csh::ehd);
  ASSERT_GT(first, 0);
  const std::int32_t second = word(block, first + cod_test_ehd::next);
  ASSERT_GT(second, 0);
  EXPECT_EQ(word(block, second + cod_test_ehd::next), cod_test_ehd::end);

  // What one descriptor must hold: listed is its number of SQLSTATE values, classes must be set in
  // its class field and absent must not be.
  struct Expected {
    std::int32_t at, type, listed;
    std::vector<std::int32_t> classes, absent;
  };
  // The EXIT handler names two conditions but lists one SQLSTATE: NOT FOUND is recorded as a class
  // only, while '22012' sets the listed class and adds a pair.
  for (const Expected& e : {Expected{first, cod_test_ehd::type_continue, 0, {cod_test_ehd::class_sqlexception},
                                     {cod_test_ehd::class_listed, cod_test_ehd::class_not_found}},
                            Expected{second, cod_test_ehd::type_exit, 1,
                                     {cod_test_ehd::class_listed, cod_test_ehd::class_not_found},
                                     {cod_test_ehd::class_sqlexception}}}) {
    EXPECT_EQ(word(block, e.at + cod_test_ehd::handler_type), e.type);
    EXPECT_EQ(word(block, e.at + cod_test_ehd::sqlstates), e.listed);
    for (const std::int32_t c : e.classes) EXPECT_EQ(lrehdclasscheck1_c(&word(block, e.at + cod_test_ehd::klass), c), 1) << c;
    for (const std::int32_t c : e.absent) EXPECT_EQ(lrehdclasscheck1_c(&word(block, e.at + cod_test_ehd::klass), c), 0) << c;
  }
  EXPECT_EQ(word(block, second + cod_test_ehd::pairs), cod_test_ehd::pair_sqlstate);
  EXPECT_NE(word(block, second + cod_test_ehd::pairs + 1), 0);

  // The instructions by their positions; each handler's code runs from its address to the
  // next handler's, the last one's to the end.
  std::vector<std::pair<std::int32_t, std::int32_t>> instructions;  // (position, opcode)
  for (std::int32_t p = start; p < end;) {
    const std::int32_t op = word(block, p);
    // The length of a word that is no opcode means nothing, so the walk stops here rather than
    // continue from a wrong position.
    ASSERT_TRUE(exec::is_opcode(op)) << "at " << p;
    instructions.emplace_back(p, op);
    p += exec::instruction_info(op).length;
  }
  // Finds the last instruction that starts before a position. It relies on the list being in
  // ascending order and gives {0, 0} when there is none.
  const auto last_before = [&](std::int32_t position) {
    std::pair<std::int32_t, std::int32_t> last{0, 0};
    for (const auto& i : instructions) {
      if (i.first < position) last = i;
    }
    return last;
  };
  // A handler's address counts from 1 at the program's start, while the positions here count from
  // the block's first word. With start 20, address 5 is word 24.
  const std::int32_t first_code = start + word(block, first + cod_test_ehd::mae_address) - 1;
  const std::int32_t second_code = start + word(block, second + cod_test_ehd::mae_address) - 1;
  ASSERT_LT(first_code, second_code);
  EXPECT_GT(first_code, word(block, entry + cod_test_csh::end_position)) << "handlers follow the body";
  // The CONTINUE handler's code is followed directly by the EXIT handler's, so the instruction
  // before the second address is the one that ends the first.
  EXPECT_EQ(last_before(second_code).second, exec::op::jca);
  const auto [jump_at, jump] = last_before(end);
  ASSERT_EQ(jump, exec::op::jmp);
  // The jump's operand is relative to the jump's own position: a JMP at 90 with operand -30 goes
  // to 60. The compound's end position counts from the block's first word, so the two compare
  // directly.
  EXPECT_EQ(jump_at + word(block, jump_at + 1), word(block, entry + cod_test_csh::end_position));
}

}  // namespace
}  // namespace tavik::psm
