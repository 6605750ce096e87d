/*
 * Drives the attachment of compiled programs to statement objects through dqesc2_c, and the end of
 * a compile through dqend2, and checks the outcome word by word in the shared pool. Each case
 * builds a unit chain and a work record by hand, attaches, then follows the statement from the
 * third status word to its frames, data area and callees. Status word 0 carries the error code and
 * word 1 the session. What an attachment takes leaves the work record, so the cases keep their own
 * copies of the handles they check later.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "server/requests/compile_unit.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_test_support.h"

namespace tavik::server::requests::compile_unit {
namespace {

namespace cw = compile_work;
namespace stm = exec::stm;
namespace com = exec::com;

// Holds the session and the head of the unit chain. The chain goes to dqesc2_c by address, as
// sub-units may be linked to it, and dqend2 sets it to 0. A case that starts a second compile in
// the same body must clear chain_ first, or its new unit would be appended to the old chain.
class StatementAttachTest : public tavik::testing::SharedPoolTest {
 protected:
  void SetUp() override {
    SharedPoolTest::SetUp();
    // A fatal failure in the base class returns only from its own SetUp, so it has to be asked for
    // here before a session is taken from a pool that may not exist.
    if (HasFatalFailure()) return;
    usr_ = session();
  }
  // A unit of the compile, appended to the chain.
  std::int32_t add_unit(std::int32_t mark_value = mark_to_publish) {
    const std::int32_t u = alloc(words);
    // A zero in next ends the chain, so a unit must be cleared before it is linked, or the walk to
    // the last unit would run on into leftover words.
    std::fill_n(pool_record(u), words, 0);
    word(u, mark) = mark_value;
    if (chain_ == 0) {
      chain_ = u;
    } else {
      std::int32_t last = chain_;
      while (word(last, next) != 0) last = word(last, next);
      word(last, next) = u;
    }
    return u;
  }
  // Sets the program id and reference kind of the n-th call entry of a program made by
  // `program()`.
  static void name_call(std::int32_t sd, std::int32_t n, std::int32_t program_id, std::int32_t kind) {
    // Call entries follow the fixed image words of the section, csd::words apart: entry 4 starts 4
    // * csd::words after entry 0. The index counts entries, not slots, as two entries may name one
    // slot.
    const std::int32_t at = exec::section_descriptor::image_words + n * exec::csd::words;
    word(sd, at + exec::csd::called_program) = program_id;
    word(sd, at + exec::csd::type) = kind;
  }
  // The count covers the whole system, not this session, so the cases compare it with an earlier
  // reading and not with a fixed number.
  static std::int32_t statements() {
    return word(services::stmtpool::system_record(), exec::sys::st_statements);
  }

  std::int32_t usr_ = 0;
  std::int32_t chain_ = 0;
};

TEST_F(StatementAttachTest, StatementsOfOneTextShareOneObjectFrameByFrame) {
  std::int32_t status[3] = {0, usr_, 0};
  std::int32_t unit = add_unit(mark_published);
  const std::int32_t before = statements();
  std::array<std::int32_t, cw::words> work{};
  const std::int32_t compiled = program(4);
  work[cw::program] = compiled;
  // The same 77 is looked for in com::snd of the first frame below, which shows where the
  // descriptor goes.
  work[cw::descriptor] = 77;
  dqesc2_c(status, work.data(), 0, 9, &unit, &chain_, 0, 1);
  ASSERT_EQ(status[0], 0);
  const std::int32_t s = status[2];
  ASSERT_GT(s, 0);
  EXPECT_EQ(statements(), before + 1);
  EXPECT_EQ(word(s, stm::status), stm::status_loaded);
  // The first frame lies inside the statement object, at offset stm::com; only later frames are
  // reached through next_com.
  EXPECT_EQ(word(s, stm::active_com), s + stm::com);
  EXPECT_EQ(word(unit, statement), s);
  const std::int32_t level = word(usr_, exec::usr_block::lvl);
  if (level != 0) {
    EXPECT_EQ(word(level, exec::lvl::stm), s);
  }
  EXPECT_EQ(word(s, stm::sd), compiled);
  EXPECT_EQ(word(s, stm::stg), storage_of(compiled));
  EXPECT_EQ(word(s + stm::com, com::snd), 77);
  // The frame holds the program now: a failure after the attachment must not give it back
  // through the work record as well.
  for (const std::int32_t field : {cw::program, cw::descriptor, cw::shp, cw::data_area})
    EXPECT_EQ(work[field], 0) << field;

  // The text's next statement adds a frame to the same object.
  std::array<std::int32_t, cw::words> second{};
  const std::int32_t compiled_next = program(2);
  second[cw::program] = compiled_next;
  // The second part starts at 9, where the first ended, and goes in with the status, unit and
  // chain as the first call left them.
  dqesc2_c(status, second.data(), 9, 20, &unit, &chain_, 0, 1);
  ASSERT_EQ(status[0], 0);
  EXPECT_EQ(status[2], s);
  EXPECT_EQ(statements(), before + 1);
  const std::int32_t frame = word(s + stm::com, com::next_com);
  ASSERT_NE(frame, 0);
  EXPECT_EQ(word(frame, com::sd), compiled_next);
  EXPECT_EQ(second[cw::program], 0);
  EXPECT_EQ(word(frame, com::next_com), 0);
}

TEST_F(StatementAttachTest, PartWithoutProgramIsRefusedUnlessEmpty) {
  // Neither case has a program in its work record, so only the text range differs: 0 to 12 holds
  // text and gives -18021, while 12 to 12 is empty and succeeds without a statement.
  const struct {
    std::int32_t start, end, expected;
  } cases[] = {{0, 12, -18021}, {12, 12, 0}};
  for (const auto& c : cases) {
    std::int32_t status[3] = {0, usr_, 0};
    std::int32_t unit = add_unit();
    std::array<std::int32_t, cw::words> work{};
    dqesc2_c(status, work.data(), c.start, c.end, &unit, &chain_, 0, 1);
    EXPECT_EQ(status[0], c.expected) << c.start;
    EXPECT_EQ(status[2], 0) << "nothing is attached";
    // The code is also left in the session. The empty part does not look at that word, which may
    // still hold -18021 from the case before.
    if (c.expected != 0) {
      EXPECT_EQ(word(usr_, exec::usr_block::rvec_rcode), c.expected);
    }
  }
}

TEST_F(StatementAttachTest, StatementFromThePoolBringsItsEntrysProgramAndAFreshOneIsPublished) {
  // A fresh compile holding the entry is published on attachment.
  const tavik::testing::Opened first = open_text(usr_, "SELECT A FROM T");
  ASSERT_EQ(first.status, 1);
  std::int32_t status[3] = {0, usr_, 0};
  // The default mark, mark_to_publish, is what the attachment turns into mark_published as it puts
  // the program into the entry.
  std::int32_t unit = add_unit();
  std::array<std::int32_t, cw::words> work{};
  const std::int32_t compiled = program(3);
  work[cw::program] = compiled;
  work[cw::shp] = first.entry;
  dqesc2_c(status, work.data(), 0, 15, &unit, &chain_, 0, 1);
  ASSERT_EQ(status[0], 0);
  EXPECT_EQ(word(unit, mark), mark_published);
  EXPECT_EQ(shp(first.entry, exec::shp::sd), compiled);

  // The same text found in the pool.
  const tavik::testing::Opened again = open_text(usr_, "SELECT A FROM T");
  // Status 0, against 1 for the first open, depends on the publication above: the entry now has a
  // program to share.
  ASSERT_EQ(again.status, 0);
  std::int32_t status2[3] = {0, usr_, 0};
  chain_ = 0;
  std::int32_t pooled = add_unit(mark_published);
  std::array<std::int32_t, cw::words> taken{};
  // No program is set in this record, as it has to come from the entry; the attachment puts the
  // status word back to 0.
  taken[cw::status] = 5;
  taken[cw::shp] = again.entry;
  taken[cw::data_area] = again.area;
  dqesc2_c(status2, taken.data(), 0, 15, &pooled, &chain_, 0, 1);
  ASSERT_EQ(status2[0], 0);
  EXPECT_EQ(taken[cw::status], 0);
  EXPECT_EQ(word(status2[2], stm::sd), compiled);
  for (const std::int32_t field : {cw::program, cw::shp, cw::data_area}) EXPECT_EQ(taken[field], 0) << field;
  // The data area is the one this open returned, while a freshly compiled program brings its own,
  // as storage_of shows in the first case.
  EXPECT_EQ(word(status2[2], stm::stg), again.area);
  EXPECT_EQ(word(status2[2] + stm::com, com::shp), again.entry);
}

}  // namespace
}  // namespace tavik::server::requests::compile_unit

namespace tavik::server::requests::compile_unit {
namespace {

TEST_F(StatementAttachTest, EndFreesTheUnitsAndAfterAnErrorTheStatementsTheCompileMade) {
  for (const bool failed : {false, true}) {
    SCOPED_TRACE(failed);
    std::int32_t status[3] = {0, usr_, 0};
    chain_ = 0;
    // Read before the unit, the text copy and the program are allocated, so that each of them left
    // behind would show in the comparison at the end of the round.
    const std::int64_t before_units = leaked();
    std::int32_t unit = add_unit(mark_published);
    const std::int32_t copy = alloc(8);
    std::fill_n(pool_record(copy), 8, 0x41414141);
    word(unit, text) = copy;
    std::array<std::int32_t, cw::words> work{};
    work[cw::program] = program(2);
    dqesc2_c(status, work.data(), 0, 4, &unit, &chain_, 0, 1);
    ASSERT_EQ(status[0], 0);
    const std::int32_t s = status[2];
    // Read after the attachment, so it includes the new statement: a failed compile must end at
    // one less, a good one at the same count.
    const std::int32_t counted = statements();
    // The error is set between attachment and end, since dqend2 goes by the status word to choose
    // between keeping the statement and releasing it.
    if (failed) status[0] = -12330;
    dqend2(status, work.data(), &chain_);
    EXPECT_EQ(chain_, 0);
    EXPECT_EQ(std::count(pool_record(copy), pool_record(copy) + 8, 0x41414141), 0)
        << "the text copy is wiped before it is freed";
    EXPECT_EQ(status[2], failed ? 0 : s);
    EXPECT_EQ(statements(), failed ? counted - 1 : counted);
    // After success the statement outlives the compile and belongs to the caller, who has to
    // release it before the leak count can match.
    if (!failed) {
      std::int32_t release[3] = {0, usr_, s};
      dsrst3(release);
    }
    EXPECT_EQ(leaked(), before_units) << "units, statement and program are all given back";
  }
}

}  // namespace
}  // namespace tavik::server::requests::compile_unit

namespace tavik::server::requests::compile_unit {
namespace {

namespace csd = exec::csd;

TEST_F(StatementAttachTest, PooledRoutineGetsTheStatementsItCallsLinkedIntoItsDataArea) {
  // Routine 9 calls nothing; routine 7 calls 9; both are published numbered programs.
  const tavik::testing::Opened nine = open_routine(usr_, 9);
  ASSERT_EQ(nine.status, 1);
  const std::int32_t nine_sd = program(3);
  publish(usr_, nine.entry, nine_sd);
  const tavik::testing::Opened seven = open_routine(usr_, 7);
  ASSERT_EQ(seven.status, 1);
  // Each triple gives the slot in the caller's data area, the callee's pool entry and whether the
  // call is recursive. The callee must therefore be opened first, which is why 9 comes before 7
  // and 7 before the statement.
  const std::int32_t seven_sd = program(8, {{0, nine.entry, false}});
  name_call(seven_sd, 0, 9, 3);
  publish(usr_, seven.entry, seven_sd);

  // Routine 11, published, calls nothing either.
  const tavik::testing::Opened eleven = open_routine(usr_, 11);
  ASSERT_EQ(eleven.status, 1);
  publish(usr_, eleven.entry, program(3));
  const std::int32_t eleven_uses = word(eleven.entry, exec::shp::usecount);

  // The statement calls 7 through slot 0 (twice, as a cursor's open and fetch would), again
  // through slot 8, and recursively through slot 16; and through slot 24 routine 11, a call
  // that was recursive where the program was compiled, though 11 runs nowhere here.
  const tavik::testing::Opened first = open_text(usr_, "CALL P7()");
  ASSERT_EQ(first.status, 1);
  const std::int32_t top_sd = program(32, {{0, seven.entry, false},
                                           {0, seven.entry, false},
                                           {8, seven.entry, false},
                                           {16, seven.entry, true},
                                           {24, 0, true}});
  for (std::int32_t n = 0; n < 4; ++n) name_call(top_sd, n, 7, 3);
  name_call(top_sd, 4, 11, 3);
  publish(usr_, first.entry, top_sd);

  const tavik::testing::Opened again = open_text(usr_, "CALL P7()");
  ASSERT_EQ(again.status, 0);
  std::int32_t status[3] = {0, usr_, 0};
  std::int32_t unit = add_unit(mark_published);
  std::array<std::int32_t, cw::words> taken{};
  taken[cw::status] = 5;
  taken[cw::shp] = again.entry;
  taken[cw::data_area] = again.area;
  dqesc2_c(status, taken.data(), 0, 9, &unit, &chain_, 0, 1);
  ASSERT_EQ(status[0], 0);

  // Sub-units are linked at the end of the chain, so the statement's own calls come before those
  // of its callees. Five entries give four units: the repeated slot 0 and the recursive call add
  // none, and routine 7 adds one for 9.
  std::vector<std::int32_t> subs;
  for (std::int32_t u = word(unit, next); u != 0; u = word(u, next)) subs.push_back(u);
  ASSERT_EQ(subs.size(), 4U)
      << "slot 0 once, slot 8 sharing its object, routine 11, routine 9 under 7; not the recursion of 7";
  const std::int32_t called = subs[0];
  EXPECT_EQ(word(called, caller), unit);
  EXPECT_EQ(word(called, mark), mark_sub_unit);
  EXPECT_EQ(word(called, program_id), 7);
  EXPECT_EQ(word(called, reference_kind), 3);
  const std::int32_t s7 = word(called, statement);
  ASSERT_GT(s7, 0);
  EXPECT_EQ(word(s7, stm::sd), seven_sd);
  EXPECT_EQ(word(s7 + stm::com, com::shp), seven.entry);
  // The second call of 7 takes the object of the first, whose data area already gets its callee,
  // so no further unit for 9 follows.
  EXPECT_EQ(word(subs[1], reuse), 1);
  EXPECT_EQ(word(subs[1], statement), s7);
  EXPECT_EQ(word(subs[3], caller), called);
  EXPECT_EQ(word(subs[3], program_id), 9);
  const std::int32_t s9 = word(subs[3], statement);
  ASSERT_GT(s9, 0);
  EXPECT_NE(s9, s7);
  EXPECT_EQ(word(s9, stm::sd), nine_sd);

  const std::int32_t area = word(status[2], stm::stg);
  EXPECT_EQ(word(area, 0 + csd::csdstg_original_stm), s7);
  EXPECT_EQ(word(area, 8 + csd::csdstg_original_stm), s7);
  // The recursive entry names no pool entry: met where 7 does not run, it runs a copy of the
  // statement this open attached for 7, and never a word the data area held before.
  EXPECT_EQ(word(area, 16 + csd::csdstg_original_stm), s7);
  // Slots 0, 8 and 16 all name the same statement; the mark alone tells the run that a copy is
  // needed for slot 16.
  EXPECT_EQ(word(area, 16 + csd::csdstg_recursive), 1);
  EXPECT_EQ(word(area, 0 + csd::csdstg_recursive), 0);
  // Routine 11 runs nowhere: its call gets a statement of its own, holding a use of 11's
  // entry that the shared program does not name, and so gives back with the statement.
  const std::int32_t s11 = word(area, 24 + csd::csdstg_original_stm);
  EXPECT_EQ(word(subs[2], program_id), 11);
  EXPECT_EQ(word(subs[2], statement), s11);
  ASSERT_GT(s11, 0);
  // The flag stored in the program does not settle the mark: slots 16 and 24 were both compiled as
  // recursive, yet only 16 ends with 1.
  EXPECT_EQ(word(area, 24 + csd::csdstg_recursive), 0);
  EXPECT_EQ(word(s11 + stm::com, com::shp), eleven.entry);
  EXPECT_EQ(word(eleven.entry, exec::shp::usecount), eleven_uses + 1);
  EXPECT_EQ(word(word(s7, stm::stg), 0 + csd::csdstg_original_stm), s9);
  dqend2(status, taken.data(), &chain_);
  std::int32_t release[3] = {0, usr_, status[2]};
  dsrst3(release);
  EXPECT_EQ(release[0], 0);
  // Only the top statement is released by name; the use of routine 11's entry returns because the
  // callees are released with their caller.
  EXPECT_EQ(word(eleven.entry, exec::shp::usecount), eleven_uses);
}

}  // namespace
}  // namespace tavik::server::requests::compile_unit
