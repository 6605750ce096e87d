// The interpreter's contract: entry, END and suspension, service exits, error recording
// with and without table context, the collation exit, cancel and yield, the rebuilt older
// instructions, the load-time refusal of damaged programs and the per-run outcome words.
#include "exec/da2/interpreter.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <thread>

#include "exec/da2/mae_codes.h"
#include "exec/da2/mae_test_support.h"
#include "exec/da2/row_access_layer.h"
#include "exec/da2/run.h"
#include "exec/datop2/program_check.h"
#include "exec/records/request_layout.h"

namespace tavik::exec {
namespace {

using testing::Assembler;
using testing::MaeRun;

// END hands its operand to the caller as RVEC_RCODE and derives the return status from it: 1 gives
// 2, while 0 and 7 both give 1. A program counter of 0 tells the caller that there is nothing to
// resume.
TEST(Interpreter, EndReportsItsOperandAndReturnStatus) {
  struct Case {
    std::int32_t result, return_status;
  };
  for (const Case& c : {Case{1, 2}, Case{0, 1}, Case{7, 1}}) {
    MaeRun run;
    Assembler a;
    a.add("END", {c.result});
    run.load(a);
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(run.status(rvec::action), action::end);
    EXPECT_EQ(run.status(rvec::rcode), c.result);
    EXPECT_EQ(run.status(rvec::return_status), c.return_status);
    EXPECT_EQ(run.status(rvec::pc), 0);
  }
}

// The operand of EXI and EXN is a return point counted from the instruction's own position: at 10
// with operand 5 the caller gets 15 back. The two differ in what they report, result 0 with status
// 3 against result 1 with status 4.
TEST(Interpreter, SuspensionsResumeAfterTheirReturnPoint) {
  struct Case {
    const char* mnemonic;
    std::int32_t rcode, return_status;
  };
  for (const Case& c : {Case{"EXI", 0, 3}, Case{"EXN", 1, 4}}) {
    MaeRun run;
    Assembler a;
    // The padding puts the suspension at 10 and the END at 15, exactly on the return point. A
    // wrong resume position would therefore not start on the END.
    a.pad_to(10);
    a.add(c.mnemonic, {5});
    a.pad_to(15);
    a.add("END", {0});
    run.load(a);
    EXPECT_EQ(run.run(), 15) << c.mnemonic;
    EXPECT_EQ(run.status(rvec::action), action::suspend);
    EXPECT_EQ(run.status(rvec::rcode), c.rcode);
    EXPECT_EQ(run.status(rvec::return_status), c.return_status);
    // The resumed run goes on from the return point.
    EXPECT_EQ(run.run(15), 0);
    EXPECT_EQ(run.status(rvec::action), action::end);
  }
}

// A service exit stops the run with result code 0 and leaves the position behind the instruction
// for the next call. BRK is the exception, resuming on itself. The argument is either an operand
// or a code position: STM passes its own position, SEQ, GDI and GDC that of their first operand,
// and ECS its operand plus 1.
TEST(Interpreter, ServiceExitsNameActionArgumentAndResumePosition) {
  constexpr std::int32_t at = 57;
  struct Case {
    const char* mnemonic;
    std::initializer_list<std::int32_t> operands;
    std::int32_t action, arg, resume;
  };
  const std::int32_t unchanged = 0;  // the entry clears RVEC_ARG
  const Case cases[] = {
      {"STM", {3, 4}, action::statement, at, at + 3},
      {"CAL", {11}, action::call_routine, 11, at + 2},
      {"STR", {}, action::start_transaction, unchanged, at + 1},
      {"ETR", {12}, action::end_transaction, 12, at + 2},
      {"OPN", {13}, action::open_cursor, 13, at + 2},
      {"CLO", {14}, action::close_cursor, 14, at + 2},
      {"ECS", {300}, action::end_compound, 301, at + 2},
      {"LEA", {15}, action::leave, 15, at + 2},
      {"SMK", {16}, action::set_mark, 16, at + 2},
      {"RMK", {17}, action::rollback_to_mark, 17, at + 2},
      {"SEQ", {1, 2, 3}, action::sequence, at + 1, at + 4},
      {"CAC", {19}, action::service_19, 19, at + 2},
      {"BRK", {}, action::debugger_break, 0, at},
      {"GDI", {1, 2, 3, 4, 5}, action::get_diagnostics, at + 1, at + 6},
      {"GDC", {1, 2, 3, 4, 5, 6}, action::get_diagnostics, at + 1, at + 7},
      {"SDI", {1, 0}, action::clear_diagnostics, unchanged, at + 3},
  };
  for (const Case& c : cases) {
    MaeRun run;
    Assembler a;
    a.pad_to(at);
    a.add(c.mnemonic, c.operands);
    a.add("END", {0});
    run.load(a);
    EXPECT_EQ(run.run(), c.resume) << c.mnemonic;
    EXPECT_EQ(run.status(rvec::action), c.action) << c.mnemonic;
    EXPECT_EQ(run.status(rvec::arg), c.arg) << c.mnemonic;
    EXPECT_EQ(run.status(rvec::rcode), 0) << c.mnemonic;
    // BEG sits at 1 and the padding fills positions 2 to 56, so 55 instructions have counted by
    // the time the exit at 57 is reached.
    EXPECT_EQ(run.status(rvec::counter), at - 2) << c.mnemonic;  // the SICs before it ran
  }
}

// SEE takes its error code from the data area: operand 2 is a word index, so word 100 supplies
// -12345, while operand 1 becomes the argument. Unlike an error recorded for a failing
// instruction, it leaves the resume position behind its own three words.
TEST(Interpreter, SeeStopsWithTheCodeOfADataWord) {
  MaeRun run;
  Assembler a;
  const std::int32_t at = a.add("SEE", {77, 100});
  a.add("END", {0});
  run.load(a);
  run.data()[100] = -12345;
  EXPECT_EQ(run.run(), at + 3);
  EXPECT_EQ(run.status(rvec::action), action::error);
  EXPECT_EQ(run.status(rvec::rcode), -12345);
  EXPECT_EQ(run.status(rvec::arg), 77);
}

// The entry looks at the first word again although the program passed its check at load. It
// reports the word it found, here JMP, as the opcode, and position 1.
TEST(Interpreter, StopsAtEntryWhenTheFirstWordIsNotBeg) {
  MaeRun run;
  Assembler a;
  a.add("END", {0});
  run.load(a);
  run.code()[0] = opcode_of("JMP");  // the code changed after it was checked
  EXPECT_EQ(run.run(), 1);
  EXPECT_EQ(run.status(rvec::rcode), err::invalid_program);
  EXPECT_EQ(run.status(rvec::action), action::error);
  EXPECT_EQ(run.status(rvec::opcode), opcode_of("JMP"));
  EXPECT_EQ(run.status(rvec::arg), 0);
}

// An invalid word met during the run is reported as found, even when negative, together with its
// position. The caller's counter also gets that position, because it is filled from RVEC_PC and
// not from the internal counter that the error sets to 1.
TEST(Interpreter, WordsThatAreNoRunnableOpcodeStopTheRun) {
  for (const std::int32_t word : {0, 222, 57, -3}) {
    MaeRun run;
    Assembler a;
    a.add("SIC");
    const std::int32_t at = a.add("JMP", {0});  // a two-word place for the bad word
    a.add("END", {0});
    run.load(a);
    // Positions count from 1 and the code vector from 0, hence the minus 1. The bad word goes in
    // after the load because the load check would refuse it; JMP with distance 0 passes that
    // check, its target being its own first word.
    run.code()[static_cast<std::size_t>(at - 1)] = word;
    EXPECT_EQ(run.run(), at) << word;
    EXPECT_EQ(run.status(rvec::rcode), err_invalid_program);
    EXPECT_EQ(run.status(rvec::opcode), word);
    EXPECT_EQ(run.status(rvec::bitvec), 18);
    EXPECT_EQ(run.status(rvec::pc), at);
    EXPECT_EQ(run.status(rvec::action), action::error);
    EXPECT_EQ(run.status(rvec::counter), 1);  // what ran before the failure stays
  }
}

// A start position must be the first word of an instruction other than BEG. Here JMP fills 2 and 3
// and END fills 4 and 5, so 1 is BEG, 3 is an operand, and 0 and 99 lie outside. The failure
// belongs to the entry, so it is recorded against BEG.
TEST(Interpreter, StartingAtBegOrOutsideAnInstructionIsInvalid) {
  for (const std::int32_t start : {1, 3, 0, 99}) {
    MaeRun run;
    Assembler a;
    a.add("JMP", {2});
    a.add("END", {0});
    run.load(a);
    run.run(start);
    EXPECT_EQ(run.status(rvec::rcode), err_invalid_program) << start;
    EXPECT_EQ(run.status(rvec::opcode), opcode_of("BEG"));
    EXPECT_EQ(run.status(rvec::action), action::error);
  }
}

TEST(Interpreter, DamagedProgramsAreRefusedAtLoad) {
  struct Case {
    const char* damage;
    std::vector<std::int32_t> code;
  };
  // The programs are written as raw words so that they can be malformed in ways the instruction
  // helper is not needed for; the first word of each is position 1 and branch distances count from
  // the branching instruction.
  const std::int32_t beg = opcode_of("BEG"), jmp = opcode_of("JMP"), end = opcode_of("END"),
                     mvb = opcode_of("MVB"), cvi = opcode_of("CVI"), jca = opcode_of("JCA");
  const Case cases[] = {
      {"no opcode", {beg, 222, end, 0}},
      {"refused opcode", {beg, 57, end, 0}},
      {"instruction past the end", {beg, end}},
      {"branch into an instruction", {beg, jmp, 1, end, 0}},
      {"branch outside the program", {beg, jmp, 40, end, 0}},
      {"bytes outside the data area", {beg, mvb, 4 * MaeRun::data_words - 2, 300, 4, end, 0}},
      {"CVI value above 16 bits", {beg, cvi, 300, 65536, end, 0}},
      {"condition stack word outside", {beg, jca, MaeRun::data_words, end, 0}},
      {"last instruction runs on past the end", {beg, opcode_of("SIC")}},
      {"last instruction branches or runs on", {beg, end, 0, opcode_of("TFN"), -2}},
  };
  // Each program breaks one rule. JMP at 2 with distance 1 lands on 3, its own operand. The four
  // bytes of MVB begin two before the end of the data area. In the last case TFN at 4 with
  // distance -2 branches correctly to the END at 2, but when it does not branch it runs off the
  // end.
  for (const Case& c : cases) {
    const auto loaded = load_program(c.code, {4 * MaeRun::data_words, 0});
    EXPECT_EQ(loaded.check.code, err_invalid_program) << c.damage;
    EXPECT_EQ(loaded.program, nullptr) << c.damage;
  }
  // Every run writes the result vector and the constant-area word.
  const std::vector<std::int32_t> sound = {beg, end, 0};
  // The limit is exact: a data area of just the header size is accepted, and one byte less is
  // refused even though the program itself touches no data of its own.
  EXPECT_NE(load_program(sound, {data_area_header_bytes, 0}).program, nullptr);
  EXPECT_EQ(load_program(sound, {data_area_header_bytes - 1, 0}).check.code, err_invalid_program);
}

// Which operand names the table depends on the instruction: GNX reads the second, the other row
// instructions here the first, and GUX has no table context despite the same error code.
// RVEC_BITVEC follows the code as well, being 8 for -10105 and -10106 but 30 for -16150.
TEST(ErrorRecording, RowInstructionsReportTheirTable) {
  struct Case {
    const char* mnemonic;
    std::int32_t code;
    std::int32_t tda;  // 0: no table context
    std::int32_t bitvec;
  };
  constexpr std::int32_t first = 100, second = 200;
  const Case cases[] = {
      {"GNR", -16150, first, 30},   {"AGH", -16150, first, 30},         {"INS", -10105, first, 8},
      {"DLA", -10106, first, 8},    {"UPD", -16150, first, 30},         {"GNX", -16150, second, 30},
      {"GUX", -16150, 0, 18},       {"MVC", err::string_truncated, 0, 18},
  };
  for (const Case& c : cases) {
    std::vector<std::int32_t> data(400, 0);
    testing::fill_tda(data.data(), first, 11, 12);
    testing::fill_tda(data.data(), second, 21, 22);
    // The value 5 marks words the recording must leave alone. Without table context it has to
    // survive, whereas zeros could not tell an untouched word from a cleared one.
    data[rvec::lid] = data[rvec::seqno] = data[rvec::tname] = 5;
    // Both table areas are present in every case, so reading the wrong operand shows up as 21 and
    // 22 in place of 11 and 12.
    const std::int32_t instruction[] = {opcode_of(c.mnemonic), first, second, 0, 0, 0};
    std::int32_t pc = 33;
    daerr2_c(instruction, data.data(), &pc, c.code);
    EXPECT_EQ(pc, 1) << c.mnemonic;
    EXPECT_EQ(data[rvec::rcode], c.code) << c.mnemonic;
    EXPECT_EQ(data[rvec::opcode], instruction[0]) << c.mnemonic;
    EXPECT_EQ(data[rvec::pc], 33) << c.mnemonic;
    EXPECT_EQ(data[rvec::bitvec], c.bitvec) << c.mnemonic;
    const bool context = c.tda != 0;
    EXPECT_EQ(data[rvec::lid], context ? (c.tda == first ? 11 : 21) : 5) << c.mnemonic;
    EXPECT_EQ(data[rvec::tname], context ? (c.tda == first ? 12 : 22) : 5) << c.mnemonic;
    // With table context the sequence number becomes -1, so a value from an earlier instruction
    // cannot be mistaken for this one's.
    EXPECT_EQ(data[rvec::seqno], context ? -1 : 5) << c.mnemonic;
  }
}

// A missing collation is a request to the caller and not an error: the result code stays 0, and
// the resume position is the failing instruction itself, so that it runs again once the collation
// is loaded. The run is driven by hand because the handler's call has to fall between entry and
// loop.
TEST(ErrorRecording, MissingCollationAsksTheCallerToLoadItAndResume) {
  MaeRun run;
  Assembler a;
  a.pad_to(30);
  const std::int32_t at = a.add("END", {0});
  run.load(a);
  std::int32_t status[rvec::words] = {};
  std::int32_t counter = 2;
  exec::Run r(run.program(), status, run.data(), &counter, run.user_name(), run.records().session());
  ASSERT_TRUE(start_run(r));
  // A handler at 30 finds collation 7 not loaded.
  r.pc = at;
  danotfoundcollation2_c(err::collation_not_loaded, 7, run.data(), run.program().code() + at - 1, &r.pc);
  EXPECT_EQ(r.pc, 1);
  // The counter value 1 left by the handler makes the loop stop at once and copy the result vector
  // out. Only this copy turns the recorded position 30 into the caller's counter.
  run_loop(r);
  EXPECT_EQ(status[rvec::action], action::load_collation);
  EXPECT_EQ(status[rvec::arg], 7);
  EXPECT_EQ(status[rvec::pc], 30);
  EXPECT_EQ(status[rvec::rcode], 0);
  EXPECT_EQ(counter, 30);

  // Any other status is an error of the instruction.
  std::int32_t pc = at;
  danotfoundcollation2_c(-19040, 7, run.data(), run.program().code() + at - 1, &pc);
  EXPECT_EQ(pc, 1);
  // No loop runs after this second call, so the outcome is read from the result vector in the data
  // area and not from the status record.
  EXPECT_EQ(run.rvec(rvec::rcode), -19040);
  EXPECT_EQ(run.rvec(rvec::opcode), opcode_of("END"));
}

// The touched-table list of the row access layer, as tests set it up.
std::int32_t touched_left = 0;
int touched_ends = 0;
void count_begin(std::intptr_t) {}
// Stands in for the row layer's end of the touched-table list. It leaves the chosen error in
// TRV_COND, where the interpreter looks for it after the call, and counts calls so that a test can
// see whether the list was ended.
void leave_error(std::int32_t* session, std::intptr_t) {
  ++touched_ends;
  session[usr::trv_cond] = touched_left;
}

// Installs a pair of row layer hooks around each test. They are installed globally, so the
// teardown must remove them or later tests would run with them; the two globals are reset for the
// same reason.
class WithTouchedTables : public ::testing::Test {
 protected:
  void SetUp() override {
    touched_left = 0;
    touched_ends = 0;
    install_row_access_layer({.duitc1_c = count_begin, .duetc1_c = leave_error});
  }
  void TearDown() override { remove_row_access_layer(); }
};

// The program reaches its END normally, but ending the list leaves -16150 behind, and that
// replaces the successful finish. No instruction is at fault any more, so the error is recorded
// against BEG at position 1.
TEST_F(WithTouchedTables, AnErrorLeftByTheRowLayerTurnsTheFinishIntoAnErrorStop) {
  MaeRun run;
  Assembler a;
  a.add("END", {0});
  run.load(a);
  touched_left = -16150;
  EXPECT_EQ(run.run(), 1);
  EXPECT_EQ(touched_ends, 1);
  EXPECT_EQ(run.status(rvec::rcode), -16150);
  EXPECT_EQ(run.status(rvec::opcode), opcode_of("BEG"));
  EXPECT_EQ(run.status(rvec::action), action::error);
}

// A run that stops on an error leaves the list to others: the end hook is called on the way out of
// END, not on the way out of an error stop.
TEST_F(WithTouchedTables, AnErrorStopDoesNotEndTheList) {
  MaeRun run;
  Assembler a;
  a.add("SCA", {300, 5});  // on an empty condition stack
  a.add("END", {0});
  run.load(a);
  run.run();
  EXPECT_EQ(run.status(rvec::rcode), err::invalid_program);
  EXPECT_EQ(touched_ends, 0);
}

// Cancel and yield: the request layer's words in the connection record.
class CancelAndYield : public ::testing::Test {
 protected:
  // A request is cancelled when the cancel word names its number and asked to yield when the
  // interrupt word does; the tests use 0 for no such request. The mode decides which of the two
  // words is looked at.
  void set(std::int32_t mode, std::int32_t reqno, std::int32_t cancel, std::int32_t yield_reqno) {
    auto& r = run.records();
    r.cha(cha::interrupt_mode) = mode;
    r.cha(cha::reqno) = reqno;
    r.cha(cha::reqno_cancel) = cancel;
    r.cha(cha::interrupt_reqno) = yield_reqno;
  }
  MaeRun run;
};

// A yield writes only word 0 of the status record, so an error met at the same moment would be
// lost. It is kept in the connection record instead, and the caller is given position 1. The next
// call, started at 1, reports the saved error with its original opcode and position and then
// clears it.
TEST_F(CancelAndYield, AnErrorAtAYieldIsSavedAndReportedByTheNextCall) {
  Assembler a;
  const std::int32_t at = a.add("GNR", {100, 3});  // fails until the row layer is built
  a.add("END", {0});
  run.load(a);
  set(interrupt_cancel_and_yield, 5, 0, 5);
  EXPECT_EQ(run.run(), 1);
  EXPECT_EQ(run.status(0), err::yield);
  EXPECT_EQ(run.records().sys(sys::requeue_count), 1);
  EXPECT_EQ(run.records().cha(cha::lv_damae2_rcode), err::not_implemented);
  EXPECT_EQ(run.records().cha(cha::lv_damae2_bitvec), 30);

  set(interrupt_cancel_and_yield, 6, 0, 0);
  // Position 1 is otherwise an invalid start. It is accepted here because an error is waiting in
  // the connection record.
  EXPECT_EQ(run.run(1), at);
  EXPECT_EQ(run.status(rvec::action), action::error);
  EXPECT_EQ(run.status(rvec::rcode), err::not_implemented);
  EXPECT_EQ(run.status(rvec::bitvec), 30);
  EXPECT_EQ(run.status(rvec::opcode), opcode_of("GNR"));
  EXPECT_EQ(run.records().cha(cha::lv_damae2_rcode), 0);
}

// A cancelled GNR never reaches its handler: the error is recorded against BEG and the row counter
// stays 0. A cancel word of 4 does not touch request 5, and with interrupts off even a matching
// word is ignored. In both of these the instruction is counted before it fails.
TEST_F(CancelAndYield, RowInstructionsAreCheckedAgainstTheKeysReadAtEntry) {
  struct Case {
    std::int32_t mode, cancel;
    std::int32_t rcode, opcode, dbk_count;
  };
  const Case cases[] = {
      {interrupt_cancel_only, 5, err::cancel, opcode_of("BEG"), 0},
      {interrupt_cancel_and_yield, 5, err::cancel, opcode_of("BEG"), 0},
      {interrupt_none, 5, err::not_implemented, opcode_of("GNR"), 1},  // no checks: counted
      {interrupt_cancel_only, 4, err::not_implemented, opcode_of("GNR"), 1},
  };
  for (const Case& c : cases) {
    // Each case needs its own run, since the counter must start from zero and the fixture's
    // records would carry it over.
    MaeRun fresh;
    Assembler a;
    a.add("GNR", {100, 3});
    a.add("END", {0});
    fresh.load(a);
    auto& r = fresh.records();
    r.cha(cha::interrupt_mode) = c.mode;
    r.cha(cha::reqno) = 5;
    r.cha(cha::reqno_cancel) = c.cancel;
    r.cha(cha::interrupt_reqno) = 0;
    fresh.run();
    EXPECT_EQ(fresh.status(rvec::rcode), c.rcode) << c.mode << " " << c.cancel;
    EXPECT_EQ(fresh.status(rvec::opcode), c.opcode) << c.mode << " " << c.cancel;
    EXPECT_EQ(fresh.status(rvec::action), action::error);
    EXPECT_EQ(r.cha(cha::dbk_count), c.dbk_count) << c.mode << " " << c.cancel;
  }
}

// JMC looks for a cancel or yield on each pass, which is what makes a loop without row
// instructions interruptible. Unlike a row instruction, it records the cancel under its own opcode
// and position.
TEST_F(CancelAndYield, CheckedJumps) {
  Assembler a;
  const std::int32_t loop = a.add("SIC");
  const std::int32_t jmc = a.add("JMC", {0});
  // The loop has no way out of its own, so each run below has to set a cancel or a yield first. It
  // still loads without an END, because JMC does not run on past the last word.
  a.branch(jmc, 1, loop);
  run.load(a);

  // Cancel: recorded for JMC itself and counted in the system record.
  set(interrupt_cancel_only, 8, 8, 0);
  EXPECT_EQ(run.run(), jmc);
  EXPECT_EQ(run.status(rvec::rcode), err::cancel);
  EXPECT_EQ(run.status(rvec::opcode), opcode_of("JMC"));
  EXPECT_EQ(run.records().sys(sys::st_cancel_count), 1);

  // Yield in mode 1: the jump is taken first, the caller resumes at its target.
  set(interrupt_cancel_and_yield, 8, 0, 8);
  // The caller gets 2, the SIC, and not 3, the JMC. Resuming at the JMC would take the same jump a
  // second time.
  EXPECT_EQ(run.run(), loop);
  EXPECT_EQ(run.status(0), err::yield);
  EXPECT_EQ(run.records().cha(cha::jmc_count), 1);
  EXPECT_EQ(run.records().sys(sys::requeue_count), 1);
}

// The row counter and the request layer's counters run for as long as a session lives:
// they wrap rather than overflow.
TEST_F(CancelAndYield, CountersWrap) {
  // The smallest value is written as a difference because 2147483648 does not fit an int, so
  // negating it would not give an int constant.
  constexpr std::int32_t largest = 2147483647, wrapped = -2147483647 - 1;
  Assembler a;
  a.add("SIC");
  const std::int32_t jmc = a.add("JMC", {0});
  // JMC and GNR are both on the path so that one run moves three counters: SIC the row counter,
  // JMC its own, and GNR the one for row instructions.
  a.branch(jmc, 1, a.add("GNR", {100, 3}));  // fails until the row layer is built
  a.add("END", {0});
  run.load(a);
  set(interrupt_cancel_and_yield, 5, 0, 0);
  // The entry clears other words of the result vector but keeps the counter, so this preset
  // survives until SIC adds 1 to it.
  run.data()[rvec::counter] = largest;
  run.records().cha(cha::jmc_count) = largest;
  run.records().cha(cha::dbk_count) = largest;
  run.run();
  EXPECT_EQ(run.status(rvec::counter), wrapped);
  EXPECT_EQ(run.records().cha(cha::jmc_count), wrapped);
  EXPECT_EQ(run.records().cha(cha::dbk_count), wrapped);

  set(interrupt_cancel_and_yield, 5, 0, 5);
  // The requeue counter moves only on a yield, so it needs a second run in which the interrupt
  // word names request 5.
  run.records().sys(sys::requeue_count) = largest;
  run.run();
  EXPECT_EQ(run.status(0), err::yield);
  EXPECT_EQ(run.records().sys(sys::requeue_count), wrapped);
}

// With no connection record there are no request words to test or counters to raise, so JMC must
// do without them. Ending with 2 and not 1 proves that it still jumps and does not just fall
// through.
TEST(CheckedJump, WithoutConnectionIsAPlainJump) {
  MaeRun run(false);
  Assembler a;
  const std::int32_t jmc = a.add("JMC", {0});
  a.add("END", {1});
  const std::int32_t end = a.add("END", {2});
  a.branch(jmc, 1, end);
  run.load(a);
  run.run();
  EXPECT_EQ(run.status(rvec::rcode), 2);
}

// An older instruction runs through the handler of its extended form, on an image laid out like
// that form. Word 0 keeps the older opcode so that errors name what the program really contains.
TEST(RebuiltInstructions, ImagesKeepTheOlderOpcodeAndMapTheOperands) {
  struct Case {
    const char* older;
    std::vector<std::int32_t> image;  // words 1.. of the extended form
  };
  // Operand k of the older instruction holds 10 k.
  const Case cases[] = {
      {"APC", {10, 20, -1, 30, 40, -1, 1}},
      {"MCT", {10, 20, 30, -1, 40, 1, 0, 50}},
      {"MUF", {10, 20, 30, 40, 50, 3, 0, 60}},
      {"SUT", {10, 20, 30, 40, 50, 3, 0, 60, 70}},
      {"RPL", {30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 1, 10}},
      {"SCH", {10, 40, 50, 60, 69, -1, 80, 89, -1, 1, 20}},
      {"SOH", {10, 40, 50, 60, 69, 80, 90, 99, 110, 1, 20}},
      {"TLU", {10, 20, 30, 40, 3}},
      {"TRM", {10, 40, 1, -1, 50, 60, 70, 1, 20}},
      {"TVU", {10, 40, 50, 60, 70, 80, 90, 3, 20}},
  };
  for (const Case& c : cases) {
    const std::int32_t op = opcode_of(c.older);
    std::vector<std::int32_t> older(static_cast<std::size_t>(instruction_info(op).length));
    older[0] = op;
    // The values make the mapping readable: 40 in an image is operand 4, and 69 is operand 7 less
    // 1. The -1 entries are inserted, as in APC, where they mark a fixed-length value. Some
    // operands move, such as operand 1 of RPL, which goes last, and some are dropped, such as
    // operand 3 of TRM.
    for (std::size_t k = 1; k < older.size(); ++k) older[k] = static_cast<std::int32_t>(10 * k);
    std::int32_t image[image_words] = {};
    const std::int32_t length = rebuild_image(older.data(), image);
    EXPECT_EQ(length, instruction_info(instruction_info(op).rebuilt_as).length) << c.older;
    EXPECT_EQ(image[0], op) << c.older;
    EXPECT_EQ(std::vector<std::int32_t>(image + 1, image + length), c.image) << c.older;
  }
}

// An extended handler that falls through, branches or stops with a warning.
std::int32_t handler_step = 0;
// Imitates the ways a handler can leave: a positive step moves the counter, and a negative one
// records a warning that resumes that many words further on. From 20, a step of -6 stores 26 in
// RVEC_PC and sets the counter to 1.
void stepping_handler(const std::int32_t*, std::int32_t* data_area, std::int32_t* pc) {
  if (handler_step < 0) {
    data_area[rvec::rcode] = err::warning_truncated;
    data_area[rvec::pc] = *pc - handler_step;
    *pc = 1;
    return;
  }
  *pc += handler_step;
}

// The handler steps over the extended form, which can be longer than what the program holds. APC
// at 20 has 5 words and its image 8, so a counter of 28 must become 25, or the run would land
// inside a later instruction. A step of 3 is a branch and stays 23.
TEST(RebuiltInstructions, AFallThroughContinuesAfterTheOlderInstruction) {
  struct Case {
    const char* older;
    std::int32_t step;  // what the handler adds; < 0 a warning exit resuming at -step
    std::int32_t pc, rvec_pc;
  };
  constexpr std::int32_t at = 20;
  const Case cases[] = {
      {"APC", 8, at + 5, 0},   // fell through APX's 8 words
      {"APC", 3, at + 3, 0},   // a branch stays relative to the same position
      {"RPL", 15, at + 15, 0}, // same length
      {"TLU", 6, at + 5, 0},
      {"TLU", -6, 1, at + 5},  // TLU's warning resumes after the older instruction too
      {"APC", -8, 1, at + 8},  // others leave RVEC_PC to the handler
  };
  for (const Case& c : cases) {
    std::vector<std::int32_t> older(static_cast<std::size_t>(instruction_info(opcode_of(c.older)).length), 0);
    older[0] = opcode_of(c.older);
    std::vector<std::int32_t> data(64, 0);
    std::int32_t pc = at;
    handler_step = c.step;
    run_rebuilt(older.data(), data.data(), &pc, stepping_handler);
    EXPECT_EQ(pc, c.pc) << c.older << " " << c.step;
    EXPECT_EQ(data[rvec::pc], c.rvec_pc) << c.older << " " << c.step;
  }
}

// The handler works on the rebuilt image, which is not part of the program. The error must
// nevertheless carry the ACV opcode and the position of ACV in the program.
TEST(RebuiltInstructions, ErrorsNameTheOlderInstruction) {
  MaeRun run;
  Assembler a;
  // A varying first value of maximum 4 that holds 3 characters cannot take 2 more.
  const std::int32_t at = a.add("ACV", {300, 4, 296, 310, 4, 306});
  a.add("END", {0});
  run.load(a);
  run.put_text(300, "abc ");
  run.put_text(310, "de  ");
  // The descriptors repeat the operands of ACV: maximum 4 with the length field at byte 296 for
  // the first value, and at 306 for the second. Both lengths have to be stored before the run,
  // which reads them as internal decimals.
  const std::int32_t first[2] = {4, 296}, second[2] = {4, 306};
  ASSERT_EQ(dascl1_c(run.data(), first, 3), 0);
  ASSERT_EQ(dascl1_c(run.data(), second, 2), 0);
  run.run();
  EXPECT_EQ(run.status(rvec::rcode), err::string_truncated);
  EXPECT_EQ(run.status(rvec::opcode), opcode_of("ACV"));
  EXPECT_EQ(run.status(rvec::pc), at);
}

// A fixed first value has no length field to check or update, so its full 4 characters count and
// the second value follows them. The result is 8 characters long, where the varying case above
// stops with a truncation error.
TEST(RebuiltInstructions, ApcAppendsBehindAFixedValue) {
  MaeRun run;
  Assembler a;
  a.add("APC", {300, 4, 310, 4});
  a.add("END", {0});
  run.load(a);
  run.put_text(300, "abcd");
  run.put_text(310, "efgh");
  run.run();
  EXPECT_EQ(run.status(rvec::action), action::end);
  EXPECT_EQ(run.text_at(301, 8), "abcdefgh");
}

// NN2 test 6 on a value of class `kind`: its outcome branches to END 0 or END 1.
Assembler nn2_program(std::int32_t value_offset, std::int32_t& nn2_at) {
  // The branch operands 6 and 7 start as 0 and are filled in once both END positions are known.
  // Outcome 0 leaves through operand 6 to END 10, and outcome 1 through operand 7 to END 11.
  Assembler a;
  nn2_at = a.add("NN2", {6, value_offset, 0, 0, 0, 0, 0, 0});
  const std::int32_t br1 = a.add("END", {10});
  const std::int32_t br2 = a.add("END", {11});
  a.branch(nn2_at, 6, br1);
  a.branch(nn2_at, 7, br2);
  return a;
}

// The outcome of NN2 belongs to its operand 8, but it is kept in the run while the program word
// remains 0. The case with outcome 1 is the telling one, because 0 equals what the program itself
// holds there.
TEST(OutcomeWords, StayWithTheRun) {
  constexpr std::int32_t value = 400;
  struct Case {
    std::uint8_t indicator;
    std::int32_t outcome, rcode;
  };
  for (const Case& c : {Case{1, 1, 11}, Case{0xFF, 0, 10}}) {
    MaeRun run;
    std::int32_t nn2_at = 0;
    run.load(nn2_program(value, nn2_at));
    const std::vector<std::int32_t> before = run.code();
    run.bytes()[value] = c.indicator;
    std::int32_t status[rvec::words] = {};
    std::int32_t counter = 2;
    // The run object is built here, and not by the helper, because the outcomes live in it and
    // must still be readable after the loop ends.
    exec::Run r(run.program(), status, run.data(), &counter, run.user_name(), run.records().session());
    ASSERT_TRUE(start_run(r));
    run_loop(r);
    EXPECT_EQ(status[rvec::rcode], c.rcode);
    EXPECT_EQ(r.outcomes.read(r.code, nn2_at + 8), c.outcome);
    EXPECT_EQ(run.code(), before);  // the program is unchanged
  }
}

// The two threads drive opposite outcomes through the same NN2. If an outcome were kept in the
// program, one thread could branch on the other's result and end with the wrong code.
TEST(OutcomeWords, TwoThreadsRunOneReadOnlyProgramOnDifferentData) {
  // The program sits in a page that cannot be written: a write into it would fault.
  std::int32_t nn2_at = 0;
  constexpr std::int32_t value = 400;
  const std::vector<std::int32_t> code = nn2_program(value, nn2_at).code();
  const std::size_t page = 4096;
  void* area = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  std::memcpy(area, code.data(), code.size() * sizeof(std::int32_t));
  // The protection comes after the copy, which still needs to write, and before the load, so
  // checking the program is covered as well as running it.
  ASSERT_EQ(mprotect(area, page, PROT_READ), 0);
  const std::span<const std::int32_t> shared(static_cast<const std::int32_t*>(area), code.size());
  const auto loaded = load_program(shared, {4 * MaeRun::data_words, 0});
  ASSERT_NE(loaded.program, nullptr);

  testing::RequestRecords records(false);
  std::int32_t st[2] = {0, -1};
  mdrthi(st);
  auto runner = [&](std::uint8_t indicator, std::int32_t expected, std::int32_t* mismatches) {
    // Data area, session record and name are local to each thread, which leaves the program as the
    // thing the two interpreters share.
    std::vector<std::int32_t> data(MaeRun::data_words, 0);
    std::vector<std::int32_t> session(usr::words, 0);
    std::uint8_t name[128];
    std::memset(name, ' ', sizeof name);
    reinterpret_cast<std::uint8_t*>(data.data())[value] = indicator;
    for (int i = 0; i < 2000; ++i) {
      std::int32_t status[rvec::words] = {};
      // END sets the counter to 0, so it has to be put back to 2 for each of the 2000 runs. The
      // repetition gives the threads time to overlap.
      std::int32_t pc = 2;
      damae2(status, loaded.program.get(), data.data(), &pc, name, session.data());
      *mismatches += status[rvec::rcode] != expected;
    }
  };
  // Each thread adds to its own total, and the totals are read after the joins, so no atomics are
  // needed. The page is unmapped after the joins too, when no run can be reading it.
  std::int32_t null_mismatches = 0, other_mismatches = 0;
  std::thread null_side(runner, std::uint8_t{0xFF}, 10, &null_mismatches);
  std::thread other_side(runner, std::uint8_t{1}, 11, &other_mismatches);
  null_side.join();
  other_side.join();
  EXPECT_EQ(null_mismatches, 0);
  EXPECT_EQ(other_mismatches, 0);
  munmap(area, page);
}

}  // namespace
}  // namespace tavik::exec
