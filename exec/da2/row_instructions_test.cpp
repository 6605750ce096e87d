// Row access instructions: scans, keyed reads and fetches through an index on a real
// table, changes branching on their positive statuses, the key fill of IGN and IGP, how
// every instruction steers by the status the row layer leaves, registration in the
// touched-table list, LSR's conditions, errors with table context, the cancel and yield
// check after the row instructions, the group buffers and the statement-local
// instructions (RSK, MPR).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "exec/da2/mae_codes.h"
#include "exec/da2/mae_test_support.h"
#include "exec/da2/row_layer_test_support.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/statement_area_layout.h"
#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dkhmrs/kernel_errors.h"

namespace tavik::exec {
namespace {

using testing::Assembler;
using testing::FixtureRowLayer;
using testing::MaeRun;
using Bytes = std::vector<std::uint8_t>;

// Assembles tiny programs, runs them in a MaeRun and reads the outcome from the status words, the
// TDA words and what FixtureRowLayer recorded. One fixture works on a kernel table with five rows,
// so scans and changes meet real keys. The remaining tests use made-up TDAs and, as a rule, script
// the status the layer leaves, which lets them reach errors a small table would not give. The
// row_instructions table holds the expected routine, registration and outcome of an instruction
// and drives three of those tests. Programs find their TDAs at the two word indexes below, so a
// test must fill these words before it runs.
constexpr std::int32_t table_tda = 100;  // word indexes of the TDAs in the data area
constexpr std::int32_t index_tda = 200;

// Hands back a reference into the run's data area, so a test both sets and checks TDA words
// through it. The program sees such a write at once.
std::int32_t& tda_word(MaeRun& run, std::int32_t w, std::int32_t k) { return run.data()[tda::word_of(w, k)]; }
// The data area is addressed in words and the key in bytes, hence the factor 4. After a successful
// read the whole record lies here, with the key as its first bytes.
std::uint8_t* key_area(MaeRun& run, std::int32_t w) {
  return run.bytes() + 4 * tda::word_of(w, tda::key_area);
}

// Adds an instruction given its operands but the branch (0 until set); its position.
std::int32_t add_branching(Assembler& a, std::string_view mnemonic, std::vector<std::int32_t> operands) {
  // The instruction table gives the branch as an operand number counted from 1, with 0 for none.
  // GNR called with {100} and branch 2 gets its placeholder at index 1, giving {100, 0}. The
  // caller patches the 0 once the target's position is known.
  const std::int32_t branch = instruction_info(opcode_of(mnemonic)).branch;
  if (branch != 0) operands.insert(operands.begin() + (branch - 1), 0);
  // Taken before the opcode is pushed, so it is the position of the opcode itself, which
  // Assembler::branch needs later.
  const std::int32_t at = a.next();
  a.code().push_back(opcode_of(mnemonic));
  a.code().insert(a.code().end(), operands.begin(), operands.end());
  return at;
}

// A program of one instruction, then END 0; its branch (when it has one) goes to a second
// END 1. The run's RCODE tells on (0) from branched (1).
Assembler one_instruction(std::string_view mnemonic, const std::vector<std::int32_t>& operands) {
  // The layout for GNR is the instruction at position 2, END 0 at 5 and END 1 at 7. An instruction
  // without a branch gets no second END, so for it an RCODE of 1 cannot come from branching.
  Assembler a;
  const std::int32_t at = add_branching(a, mnemonic, operands);
  a.add("END", {0});
  if (const std::int32_t branch = instruction_info(opcode_of(mnemonic)).branch; branch != 0) {
    a.branch(at, branch, a.add("END", {1}));
  }
  return a;
}

// --- On a real table --------------------------------------------------------------------------
// The fixture row layer reads and changes tables of a databank through the kernel; the
// run's SQL pool serves the kernel as well.
class RowInstructionsOnTable : public kernel::testing::TableTest {
 protected:
  static constexpr std::int32_t record_length = 24;
  static constexpr std::int32_t index_id = 4001;

  void SetUp() override {
    TableTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(make_table({.key_length = 8, .record_length = record_length, .pages = 100}));
    // The gaps between the keys matter: tests look for 35 and 60 as missing keys, and insert 60 as
    // a new one.
    for (const std::uint64_t k : {10, 20, 30, 40, 50}) ASSERT_EQ(insert(record(k)), 0);
    open_tda(table_tda, entry_, check_, 8, record_length);
  }

  // Points the TDA at a table handle, with the lengths the table was made with.
  void open_tda(std::int32_t w, std::int32_t entry, std::int32_t check, std::int32_t key_length,
                std::int32_t length) {
    // The handle is a pair, the table's entry and a check value. The check value is also what the
    // tests later find in the TNAME status word of an error.
    tda_word(run_, w, tda::handle) = entry;
    tda_word(run_, w, tda::handle_second) = check;
    tda_word(run_, w, tda::key_length) = key_length;
    tda_word(run_, w, tda::record_length) = length;
    // An arbitrary mark that the error tests expect back in the LID status word.
    tda_word(run_, w, tda::lid) = 77;
  }
  // The key is the leading shape_.key_length bytes of the record, so an expected key comes from
  // the same builder as the stored row.
  Bytes key_of(std::uint64_t k) const {
    const Bytes r = record(k);
    return {r.begin(), r.begin() + shape_.key_length};
  }
  std::vector<Bytes> keys_of(std::initializer_list<std::uint64_t> ks) const {
    std::vector<Bytes> out;
    for (const std::uint64_t k : ks) out.push_back(key_of(k));
    return out;
  }

  // A scan: `start` at t, then `fetch` (with the operands before its branch) until it
  // branches, counting the rows with SIC.
  void scan(std::string_view start, std::string_view fetch, const std::vector<std::int32_t>& fetch_operands,
            std::int32_t start_tda) {
    // The program is start, fetch, SIC, JMP back to the fetch, END 0. The fetch's branch leads to
    // END and so passes over SIC, which keeps the fetch that finds no row out of the count.
    Assembler a;
    a.add(start, {start_tda});
    const std::int32_t loop = add_branching(a, fetch, fetch_operands);
    a.add("SIC");
    a.branch(a.add("JMP", {0}), 1, loop);
    // The exit can be patched only here, because END has no position until the loop before it is
    // complete.
    a.branch(loop, instruction_info(opcode_of(fetch)).branch, a.add("END", {0}));
    run_.load(a);
    // The same run serves several scans in one test, so the counter of the scan before must be
    // cleared.
    run_.data()[rvec::counter] = 0;
    run_.run();
    EXPECT_EQ(run_.status(rvec::action), action::end);
    EXPECT_EQ(run_.status(rvec::rcode), 0);
  }

  MaeRun run_;  // made before the kernel fixture sets up: its pool is the process's
  // Its lists of calls, fetched keys and registrations grow over the whole test. A second scan
  // must therefore skip the entries of the first.
  FixtureRowLayer layer_;
};

TEST_F(RowInstructionsOnTable, ScansForwardAndBackward) {
  scan("IGN", "GNR", {table_tda}, table_tda);
  EXPECT_EQ(layer_.fetched(), keys_of({10, 20, 30, 40, 50}));
  // Six fetches ran, but the sixth branched past SIC, so five rows are counted.
  EXPECT_EQ(run_.status(rvec::counter), 5);
  EXPECT_GT(tda_word(run_, table_tda, tda::status), 0);  // the end of the table branched
  // Every fetch registered the table and was handed its entry.
  EXPECT_EQ(layer_.registrations(), 6);
  // Entries are handed out in order from first_entry, so the sixth registration, made by the fetch
  // that met the end, has first_entry + 5.
  EXPECT_EQ(layer_.calls().back().entry, FixtureRowLayer::first_entry + 5);
  // Each registration of the TDA after the first hands the layer what the one before answered.
  constexpr std::int32_t e = FixtureRowLayer::first_entry;
  // The first hint is 0 because nothing had registered this TDA yet. The last answer, e + 5, does
  // not appear, since no later registration used it.
  EXPECT_EQ(layer_.registration_hints(), (std::vector<std::int32_t>{0, e, e + 1, e + 2, e + 3, e + 4}));

  scan("IGP", "GPR", {table_tda}, table_tda);
  // The first five keys belong to the forward scan above.
  EXPECT_EQ(std::vector<Bytes>(layer_.fetched().begin() + 5, layer_.fetched().end()),
            keys_of({50, 40, 30, 20, 10}));
  EXPECT_EQ(run_.status(rvec::counter), 5);
}

TEST_F(RowInstructionsOnTable, GurReadsByTheKeyAndBranchesWhenItIsMissing) {
  struct Case {
    std::uint64_t key;
    std::int32_t rcode;  // 0 on, 1 branched
  };
  for (const Case c : {Case{30, 0}, Case{35, 1}, Case{50, 0}, Case{60, 1}}) {
    tda_word(run_, table_tda, tda::scan_start) = 5;  // whatever an earlier scan left
    // Just the 8 key bytes are set. On a hit the full 24-byte record must replace them, which the
    // comparison below checks.
    std::memcpy(key_area(run_, table_tda), key_of(c.key).data(), 8);
    run_.load(one_instruction("GUR", {table_tda}));
    run_.run();
    EXPECT_EQ(run_.status(rvec::rcode), c.rcode) << c.key;
    if (c.rcode == 0) {
      EXPECT_EQ(Bytes(key_area(run_, table_tda), key_area(run_, table_tda) + record_length), record(c.key))
          << c.key;
    }
  }
}

TEST_F(RowInstructionsOnTable, FetchesThroughAnIndexFollowTheIndexOrder) {
  // An index on the table: its key is a value that orders the rows backwards, then the
  // table's key.
  std::array<std::int32_t, kernel::create_block::words> c{};
  c[kernel::create_block::mode] = kernel::change_mode::synchronous;
  c[kernel::create_block::databank_id] = bank_id;
  c[kernel::create_block::type_status] = 11;
  c[kernel::create_block::table_id] = index_id;
  // The key is 8 bytes of ordering value plus the 8-byte table key, which makes up the whole
  // 16-byte index record. The table key at the end is what leads from an index row to its table
  // row.
  c[kernel::create_block::key_length] = 16;
  c[kernel::create_block::record_length] = 16;
  c[kernel::create_block::index_page_bytes] = 2048;
  c[kernel::create_block::data_page_bytes] = 2048;
  dkcrt1(c.data());
  // The mode word is both input and output: it goes in as the change mode and comes back as the
  // status, 0 for success. The entry is read only after this check.
  ASSERT_EQ(c[kernel::create_block::mode], 0);
  const std::int32_t index_entry = c[kernel::create_block::entry];
  for (const std::uint64_t k : {10, 20, 30, 40, 50}) {
    // Key 10 is stored under 90 and key 50 under 50. Reading the index upwards meets 50, 60, 70,
    // 80, 90, which are the table rows 50, 40, 30, 20, 10.
    Bytes row = key_of(100 - k);
    const Bytes key = key_of(k);
    row.insert(row.end(), key.begin(), key.end());
    auto b = block_for(row, 0);
    // block_for fills in the block for the fixture's own table. Entry and check are replaced so
    // that the insert goes to the index instead.
    b[kernel::change_block::entry] = index_entry;
    b[kernel::change_block::check] = index_id;
    dkins1(b.data());
    ASSERT_EQ(b[kernel::change_block::mode], 0);
  }
  open_tda(index_tda, index_entry, index_id, 16, 16);

  // IGN positions the index TDA, not the table's, because the scan runs over the index. The fetch
  // then takes the index operand first and the table second.
  scan("IGN", "GNX", {index_tda, table_tda}, index_tda);
  EXPECT_EQ(layer_.fetched(), keys_of({50, 40, 30, 20, 10}));
  EXPECT_EQ(run_.status(rvec::counter), 5);
  // The call names the table and the index.
  EXPECT_EQ(layer_.calls().back().tda, &tda_word(run_, table_tda, 0));
  EXPECT_EQ(layer_.calls().back().index_tda, &tda_word(run_, index_tda, 0));

  // Backwards through the index means upwards through the table, since the index holds the rows in
  // reverse.
  scan("IGP", "GPX", {index_tda, table_tda}, index_tda);
  EXPECT_EQ(std::vector<Bytes>(layer_.fetched().begin() + 5, layer_.fetched().end()),
            keys_of({10, 20, 30, 40, 50}));
}

TEST_F(RowInstructionsOnTable, ChangesBranchOnAnExistingOrMissingKey) {
  struct Case {
    const char* mnemonic;
    Bytes row;
    std::int32_t rcode;  // 0 on, 1 branched
  };
  // The cases share one table and build on each other. The refused INS must leave row 10 as it
  // was, and the UPD after it then changes that row. At the end 20 is gone, 60 is new and 10 has
  // its changed contents.
  const Case cases[] = {
      {"INS", record(60), 0},    {"INS", record(10, 9), 1},  // the key exists
      {"UPD", record(10, 1), 0}, {"UPD", record(70), 1},     // no such key
      {"DEL", record(20), 0},    {"DEL", record(80), 1},
  };
  for (const Case& c : cases) {
    // The whole record is copied, and its first 8 bytes serve as the key. UPD and DEL find their
    // row by it.
    std::memcpy(key_area(run_, table_tda), c.row.data(), c.row.size());
    run_.load(one_instruction(c.mnemonic, {table_tda}));
    run_.run();
    EXPECT_EQ(run_.status(rvec::action), action::end) << c.mnemonic;
    EXPECT_EQ(run_.status(rvec::rcode), c.rcode) << c.mnemonic;
  }
  const kernel::testing::TreeWalk walk = kernel::testing::walk_tree(entry_);
  EXPECT_EQ(walk.fault, "");
  EXPECT_EQ(walk.records,
            (std::vector<Bytes>{record(10, 1), record(30), record(40), record(50), record(60)}));
  // Changes do not register the table.
  EXPECT_EQ(layer_.registrations(), 0);

  // A wrong record length is a kernel error, re-based by the row layer.
  tda_word(run_, table_tda, tda::record_length) = record_length - 4;
  // The TDA now says 20 bytes while the table was made with 24. This must stop the run as an error
  // and not take the branch that a duplicate key takes.
  run_.load(one_instruction("INS", {table_tda}));
  run_.run();
  EXPECT_EQ(run_.status(rvec::action), action::error);
  // The kernel's own code is moved by a fixed offset, so that it stays apart from the codes of
  // this layer.
  EXPECT_EQ(run_.status(rvec::rcode), kernel::err::record_length_invalid + err::kernel_band);
  EXPECT_EQ(run_.status(rvec::bitvec), 30);
  EXPECT_EQ(run_.status(rvec::lid), 77);
  EXPECT_EQ(run_.status(rvec::tname), check_);
}

TEST_F(RowInstructionsOnTable, KeyFillStartsTheScan) {
  struct Case {
    const char* mnemonic;
    std::int32_t mark_before;
    std::uint8_t fill;
    std::int32_t mark_after;
    std::int32_t word_14;  // 55 unless cleared
  };
  // IGN fills the key with the lowest bytes and IGP with the highest, so that a scan starts before
  // or after the table's keys. The kept mark matters to IGN alone: it survives there and clears
  // the kernel block word, while IGP overwrites it and leaves that word at 55.
  const Case cases[] = {
      {"IGN", 0, 0x00, tda::scan_forward, 55},
      {"IGN", tda::scan_kept_by_ign, 0x00, tda::scan_kept_by_ign, 0},  // the 21 stays
      {"IGP", 0, 0xFF, tda::scan_backward, 55},
      {"IGP", tda::scan_kept_by_ign, 0xFF, tda::scan_backward, 55},
  };
  for (const Case& c : cases) {
    tda_word(run_, table_tda, tda::scan_start) = c.mark_before;
    // 55 and 3 are arbitrary nonzero values, so a word that is cleared can be told from one that
    // is left alone.
    tda_word(run_, table_tda, tda::kernel_block) = 55;
    tda_word(run_, table_tda, tda::block_word_1) = 3;
    // Twelve bytes are set although the key has 8. The last four must still be 0x5A afterwards,
    // which shows that the fill stops at the key length.
    std::memset(key_area(run_, table_tda), 0x5A, 12);
    run_.load(one_instruction(c.mnemonic, {table_tda}));
    run_.run();
    EXPECT_EQ(run_.status(rvec::rcode), 0) << c.mnemonic;
    EXPECT_EQ(Bytes(key_area(run_, table_tda), key_area(run_, table_tda) + 12),
              Bytes({c.fill, c.fill, c.fill, c.fill, c.fill, c.fill, c.fill, c.fill, 0x5A, 0x5A, 0x5A, 0x5A}))
        << c.mnemonic << " " << c.mark_before;
    EXPECT_EQ(tda_word(run_, table_tda, tda::scan_start), c.mark_after) << c.mnemonic << " " << c.mark_before;
    EXPECT_EQ(tda_word(run_, table_tda, tda::kernel_block), c.word_14) << c.mnemonic << " " << c.mark_before;
    EXPECT_EQ(tda_word(run_, table_tda, tda::status), 1);
    EXPECT_EQ(tda_word(run_, table_tda, tda::block_word_1), 0);
  }
  // Starting a scan reads no row, so no row routine is called. The first fetch does that.
  EXPECT_TRUE(layer_.calls().empty());

  // A handle the kernel refuses: its status re-based, the table named.
  tda_word(run_, table_tda, tda::handle_second) = check_ + 1;
  run_.load(one_instruction("IGN", {table_tda}));
  run_.run();
  EXPECT_EQ(run_.status(rvec::rcode), kernel::err::invalid_table_id + err::kernel_band);
  EXPECT_EQ(run_.status(rvec::opcode), opcode_of("IGN"));
  EXPECT_EQ(run_.status(rvec::bitvec), 30);
  EXPECT_EQ(run_.status(rvec::tname), check_ + 1);

  // A key length that reaches past the data area stops the run before any byte is filled.
  tda_word(run_, table_tda, tda::handle_second) = check_;
  // The valid check value is back in place, so the length is what gets refused. It equals the size
  // of the whole data area in bytes, and the key area begins inside that area, so the key would
  // run past the end.
  tda_word(run_, table_tda, tda::key_length) = 4 * MaeRun::data_words;
  run_.load(one_instruction("IGN", {table_tda}));
  run_.run();
  EXPECT_EQ(run_.status(rvec::rcode), err::invalid_program);
}

// --- Steering by the row layer's status -------------------------------------------------------
class RowInstructions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last two numbers come back as LID and TNAME in an error. The index TDA has other values,
    // so an error that names the wrong TDA shows up.
    testing::fill_tda(run_.data(), table_tda, 11, 12);
    testing::fill_tda(run_.data(), index_tda, 21, 22);
  }
  // Loads and runs the program; the position handed back.
  std::int32_t run(const Assembler& a) {
    run_.load(a);
    return run_.run();
  }
  MaeRun run_;
  FixtureRowLayer layer_;
};

// A negative status is an error in all three. A positive one takes the branch in three_way, is an
// error in two_way and is passed over like 0 in negative_only. With status 4, INS ends with RCODE
// 1, LSR with 4 and SRT with 0.
enum class Outcome { three_way, two_way, negative_only };

struct RowInstruction {
  const char* mnemonic;
  const char* routine;
  bool through_index;  // operands i, t
  bool registers;
  Outcome outcome;
};
// The routine is not unique to an instruction: GUR calls the same one as GNR and differs in the
// scan mark it sets first. An instruction added here is picked up by the steering, not-implemented
// and cancel tests, and the cancel test needs its name in the checked list too if the check
// follows it.
constexpr RowInstruction row_instructions[] = {
    {"GNR", "dugnr1_c", false, true, Outcome::three_way},
    {"GPR", "dugpr1_c", false, true, Outcome::three_way},
    {"GUR", "dugnr1_c", false, true, Outcome::three_way},
    {"GNX", "dugnx1_c", true, true, Outcome::three_way},
    {"GPX", "dugpx1_c", true, true, Outcome::three_way},
    {"GUX", "dugux1_c", true, true, Outcome::three_way},
    {"LSR", "duwrr1_c", false, true, Outcome::two_way},
    {"PFU", "dupfu1", false, false, Outcome::two_way},
    {"INS", "duins1_c", false, false, Outcome::three_way},
    {"IND", "duind1_c", false, false, Outcome::three_way},
    {"UPD", "duupd1_c", false, false, Outcome::three_way},
    {"DEL", "dudel1_c", false, false, Outcome::three_way},
    {"DLA", "dudla1_c", false, true, Outcome::three_way},
    {"FMS", "dufms1", false, false, Outcome::three_way},
    {"LOA", "duloa1", false, false, Outcome::two_way},
    {"DRP", "dudrp1_c", false, true, Outcome::two_way},
    {"WFR", "duwfr1", false, false, Outcome::two_way},
    {"REF", "durefresh1_c", false, false, Outcome::two_way},
    {"SRT", "dusrt1", false, false, Outcome::negative_only},
    {"MRG", "dumrg1", false, false, Outcome::negative_only},
};

// The session's transaction context, in the run's pool, in which LSR keeps a read set.
std::int32_t* give_transaction(MaeRun& run) {
  std::int32_t tp_record = 0;
  // The pool call answers nonzero on success and stores a word index counted from 1, which is why
  // the pointer below subtracts 1. The session record keeps the index, not the pointer.
  EXPECT_NE(dgspc2_c(dbdyn2, &tp_record, 4 * tp::words), 0);
  run.records().usr(usr::tp) = tp_record;
  std::int32_t* tp = dbdyn2 + (tp_record - 1);
  // State 1 and mode 0 are values under which LSR acts. The number 8 is what it compares with the
  // transaction noted in the TDA.
  tp[tp::transaction_state] = 1;
  tp[tp::transaction_number] = 8;
  tp[tp::read_write_mode] = 0;
  return tp;
}

// Each case has a run and a row layer of its own.
TEST(RowInstructionSteering, EachInstructionCallsItsRoutineAndSteersByTheStatus) {
  for (const RowInstruction& r : row_instructions) {
    for (const std::int32_t status : {0, 4, -16150, err::duplicate_key}) {
      SCOPED_TRACE(::testing::Message() << r.mnemonic << " status " << status);
      MaeRun run;
      testing::fill_tda(run.data(), table_tda, 11, 12);
      testing::fill_tda(run.data(), index_tda, 21, 22);
      tda_word(run, table_tda, tda::lob_test) = 1;  // LSR acts
      give_transaction(run);
      FixtureRowLayer layer;
      layer.script(status);
      run.load(one_instruction(r.mnemonic,
                               r.through_index ? std::vector{index_tda, table_tda} : std::vector{table_tda}));
      run.run();

      ASSERT_EQ(layer.calls().size(), 1U);
      EXPECT_EQ(layer.calls()[0].routine, r.routine);
      EXPECT_EQ(layer.calls()[0].tda, &tda_word(run, table_tda, 0));
      EXPECT_EQ(layer.calls()[0].index_tda, r.through_index ? &tda_word(run, index_tda, 0) : nullptr);
      EXPECT_EQ(layer.registrations(), r.registers ? 1 : 0);
      if (r.registers) {
        EXPECT_EQ(layer.calls()[0].entry, FixtureRowLayer::first_entry);
      }

      // Mirrors the Outcome rules: two_way accepts nothing but 0, and the other kinds fail on
      // negative values alone.
      const bool error = r.outcome == Outcome::two_way ? status != 0 : status < 0;
      if (!error) {
        EXPECT_EQ(run.status(rvec::action), action::end);
        EXPECT_EQ(run.status(rvec::rcode), r.outcome == Outcome::three_way && status > 0 ? 1 : 0);
        continue;
      }
      EXPECT_EQ(run.status(rvec::action), action::error);
      EXPECT_EQ(run.status(rvec::rcode), status);
      EXPECT_EQ(run.status(rvec::opcode), opcode_of(r.mnemonic));
      // The instruction under test is the first one added, and that stands at position 2.
      EXPECT_EQ(run.status(rvec::pc), 2);
      // Table context: operand 1, operand 2 through an index; none for GUX and IND;
      // class 8 for a duplicate key of the changes that report it.
      const std::string_view m = r.mnemonic;
      // Instructions outside this list of exceptions report the table TDA's 11 and 12 from
      // fill_tda. The exceptions leave LID, TNAME and SEQNO at 0 and give class 18.
      const bool context = m != "GUX" && m != "IND" && m != "FMS" && m != "WFR" && m != "REF" && m != "MRG";
      const bool duplicate_class = status == err::duplicate_key &&
                                   (m == "INS" || m == "UPD" || m == "DEL" || m == "DLA" || m == "DRP");
      // The duplicate class wins over the context class, but LID, TNAME and SEQNO are still
      // filled. IND is not among the instructions with that class, so a duplicate key there gives
      // 18.
      EXPECT_EQ(run.status(rvec::bitvec), duplicate_class ? 8 : context ? 30 : 18);
      EXPECT_EQ(run.status(rvec::lid), context ? 11 : 0);
      EXPECT_EQ(run.status(rvec::tname), context ? 12 : 0);
      EXPECT_EQ(run.status(rvec::seqno), context ? -1 : 0);
    }
  }
}

TEST_F(RowInstructions, DlaCountsTheDeletedRows) {
  run(one_instruction("DLA", {table_tda}));
  EXPECT_EQ(run_.status(rvec::rcode), 0);
  // The count comes from the row layer's answer. DLA is a single call, so there is no loop in the
  // program that could count with SIC.
  EXPECT_EQ(run_.status(rvec::counter), FixtureRowLayer::rows_deleted);
}

TEST_F(RowInstructions, RegistrationKeepsTheStatusWordOrStopsTheInstruction) {
  // GUR hands the row layer a search from the start of the scan; registration keeps that.
  layer_.script(0);
  // A leftover mark from some earlier use, which GUR must replace before it calls the row layer.
  tda_word(run_, table_tda, tda::scan_start) = 6;
  run(one_instruction("GUR", {table_tda}));
  ASSERT_EQ(layer_.calls().size(), 1U);
  EXPECT_EQ(layer_.calls()[0].status_seen, 2);
  EXPECT_EQ(tda_word(run_, table_tda, tda::scan_start), tda::scan_forward);

  layer_.refuse_registration(err::pool_exhausted);
  for (const char* m : {"GNR", "GNX", "DLA", "DRP"}) {
    const bool through_index = std::string_view(m) == "GNX";
    // Cleared so that the code checked below can only come from this run's refusal.
    tda_word(run_, index_tda, tda::status) = 0;
    run(one_instruction(m, through_index ? std::vector{index_tda, table_tda} : std::vector{table_tda}));
    EXPECT_EQ(run_.status(rvec::rcode), err::pool_exhausted) << m;
    EXPECT_EQ(run_.status(rvec::opcode), opcode_of(m)) << m;
    // Even for GNX the error names the table, although the refusal itself is left in the status
    // word of the index TDA.
    EXPECT_EQ(run_.status(rvec::lid), 11) << m;
    if (through_index) {
      EXPECT_EQ(tda_word(run_, index_tda, tda::status), err::pool_exhausted);
    }
  }
  EXPECT_EQ(layer_.calls().size(), 1U);  // no routine ran after a failed registration
}

TEST(RowInstructionSteering, LsrKeepsAReadSetOnlyWhenItWouldChange) {
  struct Case {
    const char* name;
    bool transaction;
    std::int32_t mode, state, mark, last_number, word_6;
    std::int32_t status;  // of the row layer
    bool called;
  };
  // The transaction number is 8 throughout. With a scan mark LSR acts even if the TDA already
  // notes 8. Without one it acts only if the noted number differs, so 8 is skipped and 7 is not.
  // The cases that must not call the layer script status 0, so they are expected to run on to END.
  const Case cases[] = {
      {"acts", true, 0, 1, 1, 8, 1, 0, true},
      {"no transaction", false, 0, 1, 1, 0, 1, 0, false},
      {"read-write mode 31", true, 31, 1, 1, 0, 1, 0, false},
      {"no scan mark and read under this transaction", true, 0, 1, 0, 8, 1, 0, false},
      {"no scan mark, read under another transaction", true, 0, 1, 0, 7, 1, 0, true},
      {"word 6 not positive", true, 0, 1, 1, 0, 0, 0, false},
      {"transaction state 0", true, 0, 0, 1, 0, 1, 0, false},
      {"a positive status is an error", true, 0, 1, 1, 0, 1, 4, true},
      {"an error", true, 0, 1, 1, 0, 1, -16150, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaeRun run;
    FixtureRowLayer layer;
    layer.script(c.status);
    if (c.transaction) {
      std::int32_t* tp = give_transaction(run);
      // Mode and state have no meaning without a transaction, so that case leaves them unused.
      tp[tp::read_write_mode] = c.mode;
      tp[tp::transaction_state] = c.state;
    }
    testing::fill_tda(run.data(), table_tda, 11, 12);
    tda_word(run, table_tda, tda::scan_start) = c.mark;
    tda_word(run, table_tda, tda::read_set_transaction) = c.last_number;
    tda_word(run, table_tda, tda::lob_test) = c.word_6;
    Assembler a;
    // SIC moves LSR away from the first position, so the PC check below proves that the error
    // reports where LSR really stands.
    a.add("SIC");
    const std::int32_t at = a.add("LSR", {table_tda});
    a.add("END", {0});
    run.load(a);
    run.run();
    EXPECT_EQ(layer.calls().size(), c.called ? 1U : 0U);
    EXPECT_EQ(layer.registrations(), c.called ? 1 : 0);
    if (c.status == 0) {
      EXPECT_EQ(run.status(rvec::action), action::end);
      continue;
    }
    EXPECT_EQ(run.status(rvec::rcode), c.status);
    EXPECT_EQ(run.status(rvec::pc), at);
    EXPECT_EQ(run.status(rvec::opcode), opcode_of("LSR"));
    EXPECT_EQ(run.status(rvec::bitvec), 30);
  }
}

TEST(RowInstructionSteering, WithoutTheRowLayerEveryRoutineAnswersNotImplemented) {
  for (const RowInstruction& r : row_instructions) {
    MaeRun run;
    // LSR does nothing unless this word is positive and a transaction exists. Without both it
    // would end with 0 and never reach its routine.
    tda_word(run, table_tda, tda::lob_test) = 1;
    give_transaction(run);
    run.load(one_instruction(r.mnemonic,
                             r.through_index ? std::vector{index_tda, table_tda} : std::vector{table_tda}));
    run.run();
    EXPECT_EQ(run.status(rvec::rcode), err::not_implemented) << r.mnemonic;
    EXPECT_EQ(run.status(rvec::opcode), opcode_of(r.mnemonic)) << r.mnemonic;
  }
}

// --- Cancel and yield after the row instructions ----------------------------------------------
TEST(RowInstructionSteering, OnlyTheCheckedInstructionsAreFollowedByTheCancelCheck) {
  // The unchecked rest of the table is LSR, PFU, WFR, REF and SRT. They must reach END 0 even with
  // a cancel pending.
  const std::vector<std::string_view> checked = {"GNR", "GPR", "GUR", "GNX", "GPX", "GUX", "INS", "IND",
                                                 "UPD", "DEL", "DLA", "DRP", "LOA", "MRG", "FMS"};
  for (const RowInstruction& r : row_instructions) {
    MaeRun run;
    FixtureRowLayer layer;
    layer.script(0);
    give_transaction(run);
    tda_word(run, table_tda, tda::lob_test) = 1;
    auto& rec = run.records();
    rec.cha(cha::interrupt_mode) = interrupt_cancel_only;
    rec.cha(cha::reqno) = 5;
    // A cancel counts for the current request, so its number has to match reqno.
    rec.cha(cha::reqno_cancel) = 5;
    run.load(one_instruction(r.mnemonic,
                             r.through_index ? std::vector{index_tda, table_tda} : std::vector{table_tda}));
    run.run();
    const bool is_checked = std::find(checked.begin(), checked.end(), r.mnemonic) != checked.end();
    EXPECT_EQ(layer.calls().size(), 1U) << r.mnemonic;  // the instruction ran first
    EXPECT_EQ(run.status(rvec::action), is_checked ? action::error : action::end) << r.mnemonic;
    EXPECT_EQ(run.status(rvec::rcode), is_checked ? err::cancel : 0) << r.mnemonic;
    if (is_checked) {
      // The check runs after the instruction is complete, so the error carries BEG as its opcode
      // and not that of the row instruction.
      EXPECT_EQ(run.status(rvec::opcode), opcode_of("BEG")) << r.mnemonic;
    }
  }
}

TEST_F(RowInstructions, AYieldAfterARowInstructionResumesWhereItWouldHaveGoneOn) {
  auto& rec = run_.records();
  rec.cha(cha::interrupt_mode) = interrupt_cancel_and_yield;
  rec.cha(cha::reqno) = 5;
  // As with a cancel, the interrupt is tied to the current request by its number.
  rec.cha(cha::interrupt_reqno) = 5;
  struct Case {
    std::int32_t status;
    std::int32_t resume;  // 2 + 3: on; the branch target otherwise
  };
  const Assembler a = one_instruction("GNR", {table_tda});
  // The branch operand is an offset from the instruction's own position. GNR stands at 2 and END 1
  // at 7, so the word holds 5 and the target is 2 + 5 = 7.
  const std::int32_t branch_target = 2 + a.code()[3];
  for (const Case c : {Case{0, 5}, Case{4, branch_target}}) {
    layer_.script(c.status);
    EXPECT_EQ(run(a), c.resume) << c.status;
    EXPECT_EQ(run_.status(0), err::yield) << c.status;
    // The caller calls again at the position handed back.
    run_.run(c.resume);
    EXPECT_EQ(run_.status(rvec::action), action::end) << c.status;
    EXPECT_EQ(run_.status(rvec::rcode), c.status == 0 ? 0 : 1) << c.status;
  }
  // One call for each case: the resumed run starts behind the fetch and must not repeat it, or a
  // row would be lost.
  EXPECT_EQ(layer_.calls().size(), 2U);
  EXPECT_EQ(rec.sys(sys::requeue_count), 2);
  EXPECT_EQ(rec.cha(cha::dbk_count), 0);
}

// --- Group buffers ------------------------------------------------------------------------------
TEST_F(RowInstructions, AgbMakesTheBufferOnceAndResetsItAfterwards) {
  // Slots are word indexes counted from 1, so the tests read them at slot - 1.
  constexpr std::int32_t slot = 300;
  tda_word(run_, table_tda, tda::key_length) = 10;
  Assembler a;
  a.add("AGB", {table_tda, slot, 1});
  // The slot is already filled by the AGB before, so this one reuses the buffer and sets its mode,
  // TDA and pending state anew. The checks below therefore find 3 and the index TDA, not 1 and the
  // table.
  a.add("AGB", {index_tda, slot, 3});
  a.add("END", {0});
  run(a);
  EXPECT_EQ(run_.status(rvec::rcode), 0);
  const std::int32_t buffer = run_.data()[slot - 1];
  ASSERT_GT(buffer, 0);
  const std::int32_t* b = dbdyn2 + (buffer - 1);
  EXPECT_EQ(b[group_buffer::mode], 3);
  EXPECT_EQ(b[group_buffer::pending], group_buffer::opened);
  EXPECT_EQ(b[group_buffer::tda], index_tda);

  // The next run finds the buffer in its slot and keeps it.
  run_.run();
  // The slot lies in the data area, which outlasts a run. A changed index here would mean that a
  // second buffer had been taken.
  EXPECT_EQ(run_.data()[slot - 1], buffer);
}

TEST_F(RowInstructions, AgeWritesAWaitingGroupByItsMode) {
  constexpr std::int32_t slot = 300;
  struct Case {
    std::int32_t mode, pending, status;
    const char* routine;  // "" none
    std::int32_t rcode, pending_after;
  };
  // Modes 1, 2 and 3 write by insert, load and update; mode 7 has no routine and fails without a
  // call. A positive status becomes a primary key violation, while a negative one is passed on as
  // it is. A group is marked written only on success, so after a failure it is still waiting.
  const Case cases[] = {
      {1, group_buffer::opened, 0, "", 0, group_buffer::opened},  // nothing waits
      {1, group_buffer::written, 0, "", 0, group_buffer::written},
      {1, group_buffer::waiting, 0, "duins1_c", 0, group_buffer::written},
      {2, group_buffer::waiting, 0, "duloa1", 0, group_buffer::written},
      {3, group_buffer::waiting, 0, "duupd1_c", 0, group_buffer::written},
      {1, group_buffer::waiting, 1, "duins1_c", err::primary_key_violation, group_buffer::waiting},
      {3, group_buffer::waiting, -16150, "duupd1_c", -16150, group_buffer::waiting},
      {7, group_buffer::waiting, 0, "", err::primary_key_violation, group_buffer::waiting},
  };
  Assembler setup;
  setup.add("AGB", {table_tda, slot, 1});
  setup.add("END", {0});
  run(setup);
  // Loading the next program leaves the data area and the pool alone, so this pointer stays good
  // for the cases below, which change the buffer directly.
  std::int32_t* b = dbdyn2 + (run_.data()[slot - 1] - 1);
  Assembler age;
  age.add("AGE", {slot});
  age.add("END", {0});
  run_.load(age);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "mode " << c.mode << " pending " << c.pending << " status " << c.status);
    const std::size_t calls = layer_.calls().size();
    layer_.script(c.status);
    b[group_buffer::mode] = c.mode;
    b[group_buffer::pending] = c.pending;
    run_.run();
    EXPECT_EQ(run_.status(rvec::rcode), c.rcode);
    EXPECT_EQ(b[group_buffer::pending], c.pending_after);
    const std::string_view expected = c.routine;
    ASSERT_EQ(layer_.calls().size(), calls + (expected.empty() ? 0 : 1));
    if (!expected.empty()) {
      EXPECT_EQ(layer_.calls().back().routine, expected);
      // AGE is given just the slot. The TDA it writes through is the one AGB stored in the buffer.
      EXPECT_EQ(layer_.calls().back().tda, &tda_word(run_, table_tda, 0));
    }
  }
}

// --- Statement-local instructions --------------------------------------------------------------
TEST_F(RowInstructions, RskClearsWordZeroAndMprCopiesThePrefetchedRow) {
  std::int32_t row = 0;
  // Room for the TDA words before the key area plus four words, exactly the 16 bytes of row text
  // copied below.
  ASSERT_NE(dgspc2_c(dbdyn2, &row, 4 * (tda::key_area + 4)), 0);
  run_.records().usr(usr::pfurec) = row;
  std::memcpy(dbdyn2 + (row - 1) + tda::key_area, "prefetched row..", 16);
  tda_word(run_, table_tda, tda::first_word) = 9;
  // Ten of the 16 bytes are to be copied. The result must be "prefetched" followed by six
  // untouched dashes, which shows that the copy stops at the record length.
  tda_word(run_, table_tda, tda::record_length) = 10;
  std::memset(key_area(run_, table_tda), '-', 16);
  Assembler a;
  a.add("RSK", {table_tda});
  a.add("MPR", {table_tda});
  a.add("END", {0});
  run(a);
  EXPECT_EQ(run_.status(rvec::rcode), 0);
  EXPECT_EQ(tda_word(run_, table_tda, tda::first_word), 0);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(key_area(run_, table_tda)), 16),
            "prefetched------");

  // A record length past the data area is refused; none copies nothing.
  for (const std::int32_t length : {4 * MaeRun::data_words, 0}) {
    std::memset(key_area(run_, table_tda), '-', 16);
    tda_word(run_, table_tda, tda::record_length) = length;
    run_.run();
    // Both lengths must leave the key area alone: the large one because it is refused before the
    // copy, and 0 because there is nothing to copy and that is no error.
    EXPECT_EQ(run_.status(rvec::rcode), length > 0 ? err::invalid_program : 0);
    EXPECT_EQ(key_area(run_, table_tda)[0], '-');
  }
}

}  // namespace
}  // namespace tavik::exec
