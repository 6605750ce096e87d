/*
 * Checks the program frame that spgcs3_c builds, by compiling short routine texts and reading the
 * resulting program and data area word by word. A test calls prepare, which parses and checks a
 * text in a fresh control block and finds the routine symbol, may then change the control block or
 * the routine attribute, and passes the symbol to frame. A stub stands in for the node generator,
 * so the instructions read back come from the frame itself. The reading helpers go through the
 * emit slots of ccb_, which prepare replaces, so they describe the latest frame.
 */
#include "psm/spgcs3.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "exec/da2/mae_program.h"
#include "exec/da2/opcodes.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/call_status_layout.h"
#include "exec/records/routine_cursor_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/transition_table_layout.h"
#include "psm/ccb_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_tree_test_support.h"
#include "psm/spatt3.h"
#include "psm/spgci3.h"
#include "psm/spsem3.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::psm {
namespace {

namespace gcs_sd = exec::section_descriptor;
namespace gcs_f = frame::frame_ccb;
namespace gcs_op = exec::op;

// One decoded instruction: its position, opcode and operands.
struct GcsInstruction {
  // A word position in the program record, not counted from the first instruction. Branch checks
  // add a branch operand to it to get the target's position.
  std::int32_t position = 0;
  std::int32_t opcode = 0;
  // The words after the opcode: an instruction of length 3 has two, and operands.at(0) is the word
  // right behind the opcode.
  std::vector<std::int32_t> operands;
};

// The frame's tests plan the node code: by default a node generates nothing.
void gcs_no_node_code(std::int32_t* status, MemPool*, std::int32_t, std::int32_t*, std::int32_t, std::int32_t) {
  *status = 0;
}

// Routine texts through the parse and the semantic pass, then their program frames with
// the node code stubbed.
class RoutineFrame : public testing::TreeTest {
 protected:
  // The stub is set before each test, so a test that plugs in a generator of its own does not pass
  // it on to the next one.
  void SetUp() override {
    TreeTest::SetUp();
    fake_.install();
    stub_state().node_code = gcs_no_node_code;
  }
  // The debugging records come from the SQL pool, not from pool_, so the base class does not give
  // them back. A test that makes some lists them in sql_records_, and they are freed here.
  void TearDown() override {
    for (const std::int32_t r : sql_records_) pool_free(r);
    TreeTest::TearDown();
  }

  // Parses and checks the text in a fresh control block; answers the routine symbol.
  std::int32_t prepare(const std::string& text) {
    // A new control block for each text keeps the slots and diagnostics of one case out of the
    // next. It also means that a test must change control block words after this call, not before
    // it.
    ccb_ = new_record(&pool_, ccb::bytes);
    std::int32_t status = -1;
    spcst3_c(&status, &pool_, ccb_);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(parse(text), 0) << text;
    spsem3_c(&status, &pool_, ccb_);
    EXPECT_EQ(status, 0) << text;
    for (const auto& [code, parameter] : diagnostic_entries()) ADD_FAILURE() << text << ": " << code << " " << parameter;
    // The module's program list, as the code generation pass makes it.
    const std::int32_t list = record(12, {26, 0, -1});
    set(ccb_, ccb::program_list, list);
    set(ccb_, ccb::program_list + 1, ccb::slot_program_list);
    // The zero stamp starts a new walk, and sptra3_c fills it in for the calls that follow. Mode 2
    // reports symbols alone, each one once, so the loop can look at the type word without testing
    // the kind. It stops at the first trigger, procedure or function; an item of 0 means the walk
    // ran out.
    std::int32_t item = get(ccb_, ccb::root_symbol);
    std::int32_t kind = item_symbol;
    std::int32_t stamp = 0;
    for (;;) {
      sptra3_c(&status, &pool_, ccb_, &item, &kind, 2, &stamp);
      if (status != 0 || item == 0) break;
      const std::int32_t type = get(item, symbol::type);
      if (type == symbol_type::trigger || type == symbol_type::procedure || type == symbol_type::function) break;
    }
    EXPECT_NE(item, 0) << text << ": no routine symbol";
    return item;
  }
  // The status starts at 99, so a frame that returned without setting it would fail the tests'
  // comparison with 0.
  std::int32_t frame(std::int32_t routine) {
    std::int32_t status = 99;
    spgcs3_c(&status, &pool_, ccb_, &program_, routine);
    return status;
  }
  std::int32_t frame(const std::string& text) { return frame(prepare(text)); }
  // The routine attribute, whose words (frame::routine_words) size the areas. Tests overwrite
  // single words of it between prepare and frame to reach the size and count checks.
  std::int32_t aro(std::int32_t routine) {
    std::int32_t a = 0;
    spgsa3_c(&pool_, routine, attribute::routine, &a);
    return a;
  }
  // Reads through the slot on each call instead of keeping a position, because the emitter may
  // move the program when it grows.
  std::int32_t p(std::int32_t k) const { return get(get(ccb_, emit::program), k); }
  std::int32_t data_word(std::int32_t k) const { return get(get(ccb_, emit::data), k); }

  // Decodes from the start position in the section descriptor up to the next free position. The
  // opcode alone gives the length: an instruction of length 3 at 28 has its operands at 29 and 30,
  // and the next opcode is at 31.
  std::vector<GcsInstruction> instructions() const {
    std::vector<GcsInstruction> out;
    for (std::int32_t at = p(gcs_sd::program_start); at < get(ccb_, emit::next_position);) {
      std::array<std::int32_t, 2> status{};
      std::int32_t length = 0;
      std::int32_t branch = 0;
      dainf2_c(status.data(), p(at), &length, &branch);
      GcsInstruction i{at, p(at), {}};
      for (std::int32_t k = 1; k < length; ++k) i.operands.push_back(p(at + k));
      out.push_back(i);
      // A length of 0 would keep the loop on the same word for ever, so it moves on by at least
      // one.
      at += std::max(length, 1);
    }
    return out;
  }
  std::vector<std::int32_t> opcodes() const {
    std::vector<std::int32_t> out;
    for (const auto& i : instructions()) out.push_back(i.opcode);
    return out;
  }
  // The instructions as the machine loads them, against the data area they use.
  exec::ProgramCheck load() const {
    const std::int32_t start = p(gcs_sd::program_start);
    const std::int32_t end = get(ccb_, emit::next_position);
    const std::int32_t* code = address(const_cast<MemPool*>(&pool_), get(ccb_, emit::program), start);
    // Bytes in use, rounded up to whole words: 61 bytes give 60 / 4 + 1 = 16 words, and 64 bytes
    // give 63 / 4 + 1 = 16 as well.
    const std::int32_t data_words = (get(ccb_, emit::data_used) - 1) / 4 + 1;
    return exec::load_program(std::span(code, static_cast<std::size_t>(end - start)), {4 * data_words, 0}).check;
  }
  // Parameter list entries {offset, length} from the position, up to the end mark.
  std::vector<std::pair<std::int32_t, std::int32_t>> list_at(std::int32_t start) const {
    // The end mark is the sole stop, so start must be the position of a list; an empty list has
    // the mark as its first word.
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (std::int32_t e = start; p(e) != exec::parameter_entry::end; e += exec::parameter_entry::words) {
      out.emplace_back(p(e), p(e + 1));
    }
    return out;
  }

  compiler::fake::FakeDictionary fake_{testing::routine_catalog()};
  // Receives the program record from spgcs3_c, to be compared with the control block's slot and
  // the program list entry.
  std::int32_t program_ = 0;
  std::vector<std::int32_t> sql_records_;
};

TEST_F(RoutineFrame, EachRoutineKindStartsWithBegAndIprAndEndsByItsKind) {
  struct Case {
    std::string text;
    bool scroll;
    // The expected program type depends on the result items first: the scroll switch turns 84 into
    // 85 for a procedure that has them, while a procedure without them stays at 77 either way.
    std::int32_t type;
    std::int32_t last_opcode;
    // Compared only when the last opcode is END; the case that ends in JMP leaves it at 0.
    std::int32_t end_operand;
  };
  const std::vector<Case> cases = {
      {"CREATE FUNCTION f() RETURNS INTEGER BEGIN RETURN 1; END", false, 84, gcs_op::end, -14700},
      {"CREATE PROCEDURE p() BEGIN END", false, 77, gcs_op::end, 0},
      {"CREATE PROCEDURE p() BEGIN END", true, 77, gcs_op::end, 0},
      {"CREATE TRIGGER t AFTER INSERT ON tab BEGIN ATOMIC END", false, 77, gcs_op::end, 0},
      {"CREATE PROCEDURE p() VALUES (INTEGER) BEGIN END", false, 84, gcs_op::end, 1},
      {"CREATE PROCEDURE p() VALUES (INTEGER) BEGIN END", true, 85, gcs_op::jmp, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + (c.scroll ? " (scroll)" : ""));
    const std::int32_t routine = prepare(c.text);
    // Set after prepare, which makes a new control block, and before frame, which reads it.
    if (c.scroll) set(ccb_, ccb::scroll_form, gcs_f::scroll_switch);
    ASSERT_EQ(frame(routine), 0);
    EXPECT_EQ(program_, get(ccb_, emit::program));
    EXPECT_EQ(p(gcs_sd::program_type), c.type);
    const auto code = instructions();
    ASSERT_GE(code.size(), 3U);
    EXPECT_EQ(code[0].opcode, gcs_op::beg);
    EXPECT_EQ(code[0].position, p(gcs_sd::program_start));
    EXPECT_EQ(code[1].opcode, gcs_op::ipr);
    // IPR must name the same condition stack and call-status area as the control block, and the
    // statement count of the routine attribute, so that the prologue prepares the areas the rest
    // of the program uses.
    EXPECT_EQ(code[1].operands,
              (std::vector<std::int32_t>{get(ccb_, gcs_f::condition_stack), get(ccb_, gcs_f::call_status),
                                         get(aro(routine), frame::routine_words::sql_statements)}));
    EXPECT_EQ(code.back().opcode, c.last_opcode);
    if (c.last_opcode == gcs_op::end) {
      EXPECT_EQ(code.back().operands.at(0), c.end_operand);
    }
    EXPECT_EQ(load().code, 0) << "refused at " << load().position;
    // The program's entry in the module's program list.
    const std::int32_t entry = get(ccb_, emit::program_entry);
    EXPECT_EQ(get(entry, emit::entry_record), program_);
    EXPECT_EQ(get(entry, emit::entry_used), get(ccb_, emit::program_used));
    // Entries are four words long, so word 4 counted from this entry is where the next would
    // start. The end mark there shows that one entry was added and the list closed again.
    EXPECT_EQ(get(entry, 4), -1);
  }
}

// The text serves only to set up a control block. The frame is built for the hand-made symbol P2,
// which has no routine attribute to take sizes from.
TEST_F(RoutineFrame, WithoutARoutineAttributeTheAreasTakeTheirDefaults) {
  prepare("CREATE PROCEDURE p() BEGIN END");
  std::int32_t s = 0;
  std::int32_t status = 0;
  make_stored_symbol(&status, &pool_, &s, testing::text_bytes("P2"), 2, 0, 0, symbol_type::procedure);
  ASSERT_EQ(status, 0);
  set(s, symbol::identifier, 4711);
  ASSERT_EQ(frame(s), 0);
  // Section descriptor, one word each of the empty lists and of the CSH end: 1,000 bytes of
  // code besides; 8 bytes of condition stack and 52 reserved besides 4,000 bytes of data.
  EXPECT_EQ(get(ccb_, emit::program_capacity), 4 + 1000 + 92 + 4 + 4 + 4 + 4);
  // 8 + 52 + 4,000 makes a data area of 4,060 bytes.
  EXPECT_EQ(get(ccb_, emit::data_capacity), 8 + 52 + 4000);
  EXPECT_EQ(p(gcs_sd::section_id), 4711);
  EXPECT_EQ(p(gcs_sd::program_type), 77);
  for (const std::int32_t word : {gcs_sd::compound_stack, gcs_sd::compound_hierarchy, gcs_sd::call_status,
                                  gcs_sd::collation_list}) {
    // These header words hold -1 and not a position, even though a word for the CSH end is still
    // laid out, as the start position below shows.
    EXPECT_EQ(p(word), -1) << "header word " << word;
  }
  EXPECT_EQ(p(gcs_sd::program_start), 28) << "22 descriptor words, then one word each of five lists and the CSH end";
  EXPECT_EQ(list_at(p(gcs_sd::input_start)).size(), 0U);
  EXPECT_EQ(load().code, 0);
}

TEST_F(RoutineFrame, ParametersFillTheListsAndOutParametersStartNull) {
  ASSERT_EQ(frame("CREATE PROCEDURE p(IN a INTEGER, INOUT b INTEGER, OUT c VARCHAR(5), IN n NCHAR(3)) BEGIN END"), 0);
  // The lists keep declaration order: the inputs are a, b and n, the outputs b and c. So b is
  // in[1] and out[0], n is in[2] and c is out[1].
  const auto in = list_at(p(gcs_sd::input_start));
  const auto out = list_at(p(gcs_sd::output_start));
  ASSERT_EQ(in.size(), 3U);
  ASSERT_EQ(out.size(), 2U);
  EXPECT_EQ(p(gcs_sd::input_size), 3);
  EXPECT_EQ(p(gcs_sd::output_size), 2);
  EXPECT_EQ(in[1], out[0]) << "an INOUT parameter is one value in both lists";
  // NCHAR(3) takes three bytes a character and one byte more: 3 * 3 + 1 = 10.
  EXPECT_EQ(in[2].second, 3 * 3 + 1);
  for (const auto& [offset, size] : {in[0], in[1], out[1]}) EXPECT_GE(offset, 52) << "after the reserved bytes";
  EXPECT_NE(in[0].first, in[1].first);
  const auto code = instructions();
  // Both stay empty when the instruction is missing, which fails the comparisons below.
  std::vector<std::int32_t> snv;
  std::vector<std::int32_t> vdt;
  for (const auto& i : code) {
    if (i.opcode == gcs_op::snv) snv = i.operands;
    if (i.opcode == gcs_op::vdt) vdt = i.operands;
  }
  // c is VARCHAR(5), hence 6 bytes. The INOUT value b arrives with the call and must not be
  // nulled, so the one SNV seen last has to be that of c.
  EXPECT_EQ(snv, (std::vector<std::int32_t>{out[1].first, 6})) << "the OUT value nulled, length + 1 bytes";
  EXPECT_EQ(vdt, (std::vector<std::int32_t>{34, in[2].first, 3, -1})) << "the national input checked";
  EXPECT_EQ(load().code, 0) << "refused at " << load().position;
}

TEST_F(RoutineFrame, ATriggersTransitionTablesAreInputsOfTheirOwnAreas) {
  // The second text names NEW TABLE before OLD TABLE, yet the old table is expected first: the
  // order of the input list is fixed and does not follow the REFERENCING clause.
  const std::vector<std::pair<std::string, std::vector<std::int32_t>>> cases = {
      {"CREATE TRIGGER t AFTER DELETE ON tab REFERENCING OLD TABLE AS o FOR EACH STATEMENT BEGIN ATOMIC END",
       {ccb::old_table_used}},
      {"CREATE TRIGGER t AFTER UPDATE ON tab REFERENCING NEW TABLE AS n OLD TABLE AS o FOR EACH STATEMENT "
       "BEGIN ATOMIC END",
       {ccb::old_table_used, ccb::new_table_used}},
  };
  for (const auto& [text, words] : cases) {
    SCOPED_TRACE(text);
    ASSERT_EQ(frame(text), 0);
    const auto in = list_at(p(gcs_sd::input_start));
    ASSERT_EQ(in.size(), words.size());
    EXPECT_EQ(p(gcs_sd::input_size), static_cast<std::int32_t>(words.size()));
    for (std::size_t k = 0; k < words.size(); ++k) {
      // The control block word holds the data offset of the transition area, and the list entry
      // must repeat it together with the area's fixed size.
      EXPECT_EQ(in[k], std::make_pair(get(ccb_, words[k]), exec::transition_area::bytes));
      EXPECT_EQ(in[k].first % 4, 0) << "word-aligned";
    }
    EXPECT_EQ(load().code, 0);
  }
}

TEST_F(RoutineFrame, AScrollableResultSetKeepsItsRowsAndAnswersEachCall) {
  // The same text is framed in both forms. They share the row store and the lists but differ in
  // the OPN of the result-set block and in the tests at the start of a call.
  for (const std::int32_t implicit : {0, 1}) {
    SCOPED_TRACE(implicit == 0 ? "procedure" : "implicit procedure");
    const std::int32_t routine = prepare("CREATE PROCEDURE p(IN x INTEGER) VALUES (INTEGER, CHAR(3)) BEGIN END");
    set(ccb_, ccb::scroll_form, gcs_f::scroll_switch);
    set(ccb_, ccb::implicit_routine, implicit);
    ASSERT_EQ(frame(routine), 0);
    EXPECT_EQ(p(gcs_sd::program_type), 85);
    const auto in = list_at(p(gcs_sd::input_start));
    ASSERT_EQ(in.size(), 2U) << "the row number, then the parameter";
    EXPECT_EQ(in[0].second, 7);
    const auto out = list_at(p(gcs_sd::output_start));
    ASSERT_EQ(out.size(), 2U);
    // The length of one result row without its row number: the two output values added up.
    const std::int32_t rowlen = out[0].second + out[1].second;
    // The row store: its words and its place in the temporary table list.
    const std::int32_t t = p(gcs_sd::temporary_start);
    EXPECT_EQ(p(gcs_sd::temporary_size), 1);
    // The temporary table list names the row store by its position in words of the data area, so
    // its fields are read as data words from r on.
    const std::int32_t r = p(t);
    EXPECT_EQ(p(t + 1), -1);
    EXPECT_EQ(p(gcs_sd::collation_list), t + 2);
    EXPECT_EQ(p(t + 2), 0) << "an empty collation list";
    EXPECT_EQ(data_word(r + 3), 3);
    EXPECT_EQ(data_word(r + 21), 4);
    EXPECT_EQ(data_word(r + 22), 13);
    EXPECT_EQ(data_word(r + 24), -1);
    EXPECT_EQ(data_word(r + 25), 7);
    // A stored row is the result row with the 7-byte row number added, the same 7 bytes as the
    // first input.
    EXPECT_EQ(data_word(r + 26), rowlen + 7);
    const auto code = instructions();
    ASSERT_GE(code.size(), 3U);
    EXPECT_EQ(code[2].opcode, gcs_op::bcs);
    EXPECT_EQ(code[2].operands, (std::vector<std::int32_t>{get(ccb_, gcs_f::condition_stack), 0, -1}))
        << "a result-set compound without a mark";
    // Data word of the result-set block; the OPN operand and the access mode are compared with it
    // below.
    const std::int32_t w = get(ccb_, gcs_f::result_block);
    bool opened = false;
    std::int32_t sca_target = 0;
    std::int32_t jca_end = 0;
    for (const auto& i : code) {
      if (i.opcode == gcs_op::opn) opened = i.operands.at(0) == w;
      if (i.opcode == gcs_op::sca) sca_target = i.operands.at(1);
      // JCA is two words long, so its position + 2 is the instruction that follows it. That is
      // where SCA must send the next call.
      if (i.opcode == gcs_op::jca && jca_end == 0) jca_end = i.position + 2;
      if (i.opcode == gcs_op::gur) {
        EXPECT_EQ(i.operands.at(0), r + 1);
      }
    }
    EXPECT_EQ(opened, implicit == 1);
    // Where the first tests of a call go: a null row number runs the body on (JCA), a row
    // number not above 0 leaves without a row (EXN).
    std::int32_t jca = 0;
    // Zero means not found; the first occurrence is kept, because those are the targets of the
    // tests that open a call.
    std::int32_t exn = 0;
    for (const auto& i : code) {
      if (i.opcode == gcs_op::jca && jca == 0) jca = i.position;
      if (i.opcode == gcs_op::exn && exn == 0) exn = i.position;
    }
    for (std::size_t k = 0; k + 1 < code.size(); ++k) {
      if (code[k].opcode != gcs_op::sca) continue;
      const auto& first = code[k + 1];
      const auto& second = code[k + 2];
      if (implicit == 0) {
        EXPECT_EQ(first.opcode, gcs_op::tvt);
        // The last operand of a branch is a distance from the branch's own first word, so position
        // plus operand gives the target.
        EXPECT_EQ(first.position + first.operands.back(), jca);
        EXPECT_EQ(second.opcode, gcs_op::cnt);
        EXPECT_EQ(second.position + second.operands.back(), exn);
      } else {
        EXPECT_EQ(first.opcode, gcs_op::tvf);
      }
    }
    if (implicit == 1) {
      // Word 21 is the data_access word of the routine attribute: the implicit form copies it into
      // the block's access mode.
      EXPECT_EQ(data_word(w + exec::csdstg::access_mode), get(aro(routine), 21));
    }
    // The SCA operand counts from the first instruction, while positions count from the start of
    // the program record, hence the subtraction.
    EXPECT_EQ(sca_target, jca_end - p(gcs_sd::program_start)) << "JCA goes on after the block";
    EXPECT_EQ(code.back().opcode, gcs_op::jmp);
    // Every branch of the block lands on an instruction: the machine's own check.
    EXPECT_EQ(load().code, 0) << "refused at " << load().position;
  }
}

TEST_F(RoutineFrame, AreasNoRecordCanHoldFailAsAnExhaustedPool) {
  // Estimates of code, variables or compound statements beyond any record: nothing is
  // allocated and the compile fails with the pool's code.
  for (const std::int32_t word : {frame::routine_words::tree_size, frame::routine_words::variable_words,
                                  frame::routine_words::compound_entries}) {
    // The size set below is 1 << 30. In 4-byte words that makes 2^32 bytes, which a 32-bit size
    // would wrap to 0, so a frame that did not check its sums could ask for a small area and
    // succeed.
    const std::int32_t routine = prepare("CREATE PROCEDURE p() BEGIN END");
    set(aro(routine), word, 1 << 30);
    // A pool statistic read before and after: equal values show that the failed frame left nothing
    // allocated.
    const std::int64_t before = dgsta2_c(dbdyn2, 48);
    EXPECT_EQ(frame(routine), status_out_of_memory) << word;
    EXPECT_EQ(dgsta2_c(dbdyn2, 48), before) << word;
    // With the slot at 0, a later clean-up finds no program to free.
    EXPECT_EQ(get(ccb_, emit::program), 0) << word;
  }
}

TEST_F(RoutineFrame, CountsThatDisagreeWithTheRoutineAttributeAreInternalErrors) {
  struct Case {
    std::int32_t word;
    std::string line;
  };
  // The text has one IN and one OUT parameter. Each case raises one of the two counts to 2, so the
  // frame counts 1 where the attribute says 2.
  const std::vector<Case> cases = {
      {frame::routine_words::in_parameters, "SPGCS3: Counted IPARNO=1, not equal to ARO_IN_PARAM=2"},
      {frame::routine_words::out_parameters, "SPGCS3: Counted OPARNO=1, not equal to ARO_OUT_PARAM=2"},
  };
  for (const auto& c : cases) {
    // Prepared afresh for each case, since the changed count stays in the routine attribute.
    const std::int32_t routine = prepare("CREATE PROCEDURE p(IN a INTEGER, OUT b INTEGER) BEGIN END");
    // One more than the list holds; the lists keep their room.
    set(aro(routine), c.word, 2);
    EXPECT_EQ(frame(routine), status_internal) << c.line;
    EXPECT_TRUE(logged(c.line)) << c.line;
  }
}

// Records the nodes the stubbed node generator is given, in order, with the routine that
// got each (1 node code, 2 query cursor set-up, 3 result-procedure set-up).
std::vector<std::pair<std::int32_t, std::int32_t>>& gcs_nodes_seen() {
  // Static because the stub is a plain function and has no fixture to write to; each case clears
  // it before it builds a frame.
  static std::vector<std::pair<std::int32_t, std::int32_t>> seen;
  return seen;
}
// The tree the stub leaves in the control block, 0 for none, and below it the node kind it claims
// to come from.
std::int32_t gcs_pending_tree = 0;
std::int32_t gcs_pending_invoker = 0;

void gcs_record_node(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t*, std::int32_t node,
                     std::int32_t which) {
  // Word 3 of a node is its kind. Recording comes first, so the size is already 1 during the first
  // call.
  gcs_nodes_seen().emplace_back(rd(pool, node, 3), which);
  // The tree is left once, by the first body node and while the slot is empty. Left at each call,
  // it would be generated again after each node.
  if (gcs_pending_tree != 0 && which == 1 && rd(pool, ccb, gcs_f::pending_cursor) == 0 &&
      gcs_nodes_seen().size() == 1) {
    wr(pool, ccb, gcs_f::pending_cursor, gcs_pending_tree);
    wr(pool, ccb, gcs_f::cursor_invoker, gcs_pending_invoker);
  }
  *status = 0;
}

TEST_F(RoutineFrame, TheBodyAndAPendingCursorTreeAreGeneratedNodeByNode) {
  stub_state().node_code = gcs_record_node;
  // A pending tree of a query node (139) over a result-procedure node (146) and a node of
  // another kind, left by the first node of the body.
  struct Case {
    std::int32_t invoker;
    std::vector<std::pair<std::int32_t, std::int32_t>> tree_calls;  // kinds and routines, children first
    std::int32_t status;
  };
  // The tree 139(7, 146) is walked operands first: 7, 146, 139. For invoker 147 each node is
  // generated, 146 through routine 3, 139 through routine 2 and the other through routine 1. For
  // 148 only 146 and 139 are, both through routine 1. Another invoker is an internal error before
  // any tree node is generated.
  const std::vector<Case> cases = {
      {147, {{7, 1}, {146, 3}, {139, 2}}, 0},
      {148, {{146, 1}, {139, 1}}, 0},
      {150, {}, status_internal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.invoker);
    const std::int32_t routine = prepare("CREATE PROCEDURE p() BEGIN DECLARE x INTEGER; SET x = 1; END");
    gcs_nodes_seen().clear();
    const std::int32_t query = op(139, op(7), op(146));
    gcs_pending_tree = query;
    gcs_pending_invoker = c.invoker;
    EXPECT_EQ(frame(routine), c.status);
    ASSERT_FALSE(gcs_nodes_seen().empty());
    // The first record is the body node that left the tree, so the tree's own calls start one
    // behind it.
    const std::vector<std::pair<std::int32_t, std::int32_t>> tree(gcs_nodes_seen().begin() + 1,
                                                                   gcs_nodes_seen().begin() + 1 +
                                                                       static_cast<std::ptrdiff_t>(c.tree_calls.size()));
    EXPECT_EQ(tree, c.tree_calls);
    if (c.status == 0) {
      // The frame must clear the slot once the tree is generated, or the tree would be taken up
      // again at the next node.
      EXPECT_EQ(get(ccb_, gcs_f::pending_cursor), 0);
      EXPECT_GT(gcs_nodes_seen().size(), c.tree_calls.size() + 1) << "the body goes on after the tree";
    } else {
      EXPECT_TRUE(logged("SPGCS3: Unexpected cursor parse tree invoker"));
    }
  }
  // The plan is a global that outlives the test, so it is taken back here.
  gcs_pending_tree = 0;
}

TEST_F(RoutineFrame, DebuggingKeepsVariableDescriptionsAndSourcePositions) {
  // The nested compound gives the variable list more than the entry for the parameters.
  const std::int32_t routine = prepare("CREATE PROCEDURE p(IN abc INTEGER) BEGIN BEGIN END; END");
  set(ccb_, ccb::debugging, 1);
  ASSERT_EQ(frame(routine), 0);
  const std::int32_t compounds = get(aro(routine), frame::routine_words::compound_entries);
  const std::int32_t list = get(ccb_, ccb::debugger_variables);
  ASSERT_NE(list, 0);
  sql_records_.push_back(list);
  EXPECT_EQ(get(list, 0), 0);
  // With two compound entries, for example, the entries for compounds 0 to 2 fill words 0 to 5 and
  // the mark is word 6.
  EXPECT_EQ(get(list, 2 * compounds + 2), -1);
  namespace vd = frame::variable_description;
  const std::int32_t d = get(list, vd::list_chain);
  ASSERT_NE(d, 0);
  sql_records_.push_back(d);
  EXPECT_EQ(get(d, vd::name_length), 3);
  // The description keeps the name as the parser stores it, in upper case, with no end byte, so
  // the length of 3 bounds the read.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(address(&pool_, d, vd::name)), 3), "ABC");
  const auto in = list_at(p(gcs_sd::input_start));
  ASSERT_EQ(in.size(), 1U);
  // The debugger must find the value where the program does, so offset and size repeat the input
  // list entry.
  EXPECT_EQ(get(d, vd::offset), in[0].first);
  EXPECT_EQ(get(d, vd::size), in[0].second);
  const std::int32_t positions = get(ccb_, emit::positions);
  ASSERT_NE(positions, 0);
  sql_records_.push_back(positions);
  EXPECT_EQ(get(positions, 0), 1) << "BEG is the first instruction";
  EXPECT_EQ(get(positions, 1), 0) << "and has no source position";
  // The position record has one entry for each instruction, those without a source position
  // included.
  EXPECT_EQ(get(ccb_, emit::positions_used), static_cast<std::int32_t>(instructions().size()));
}

TEST_F(RoutineFrame, TheCleanUpGivesAFailedFramesAreasBackOnce) {
  const std::int32_t routine = prepare("CREATE PROCEDURE p(IN a INTEGER) BEGIN END");
  const std::int64_t before = dgsta2_c(dbdyn2, 31);
  set(aro(routine), frame::routine_words::in_parameters, 3);
  ASSERT_EQ(frame(routine), status_internal);
  ASSERT_NE(get(ccb_, emit::program), 0) << "the slots still name the program";
  // Shows that blocks were really allocated, so that the return to the first value below proves
  // something.
  ASSERT_GT(dgsta2_c(dbdyn2, 31), before);
  // The program can be reached both through the slots and through the module's program list. The
  // statistic must come back to exactly its first value, which a missed or a repeated release
  // would spoil.
  spcle3_c(&pool_, ccb_);
  EXPECT_EQ(get(ccb_, emit::program), 0);
  EXPECT_EQ(get(ccb_, emit::data), 0);
  EXPECT_EQ(dgsta2_c(dbdyn2, 31), before) << "program and data area given back to the SQL pool";
}

}  // namespace
}  // namespace tavik::psm
