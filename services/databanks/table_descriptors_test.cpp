/*
 * Drives the opening and closing of a statement's permanent and temporary tables, the definition
 * lookup and statement control through their exported entry points, then checks the words left in
 * the session, the TDAs and the databank. The fixture keeps one databank use of its own, so a test
 * that has released everything sees uses() at 1, and its teardown requires that no TCB is left. A
 * test that opens tables must therefore close them, also those opened for a second session.
 * Failures are provoked by data alone: a lock holder, a wrong record length, a missing definition
 * or an unknown databank.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "services/databanks/databanks.h"
#include "services/databanks/databanks_test_support.h"
#include "services/lookups/lookups.h"
#include "services/messages/messages.h"

namespace tavik::testing {
namespace {

namespace ub = exec::usr_block;

class TableDescriptorsTest : public DatabanksTest {
 protected:
  // A fatal assertion in the base SetUp returns only from that function, hence the check before
  // anything here relies on it. The databank use taken here is the 1 that the tests expect from
  // uses() once their own tables are closed.
  void SetUp() override {
    DatabanksTest::SetUp();
    if (HasFatalFailure()) return;
    // The test's own use keeps the databank open in the kernel while tables are made.
    ASSERT_EQ(open(db::open_mode::shared)[ob::mode], 0);
    for (const std::int32_t t : {101, 102, 103}) define(t);
    usr_ = new_session();
  }
  // With system_ at 0 there is nothing to close, so the checks are skipped and only the base
  // teardown runs. Otherwise the fixture's own databank use is given back and a table left open by
  // the test shows up as a nonzero TCB count.
  void TearDown() override {
    if (system_ != 0) {
      close();
      EXPECT_EQ(tcb_count(), 0);
    }
    DatabanksTest::TearDown();
  }

  // handler[0] carries the mode in and the answer out: dsosd2_c tests it for -2 before overwriting
  // it. The first COM is part of the STM record, so its offset is the statement's plus stm::com.
  std::int32_t open_permanent(std::int32_t s, std::int32_t mode = 0) {
    std::int32_t handler[2] = {mode, usr_};
    dsosd2_c(handler, s + exec::stm::com);
    return handler[0];
  }
  // Descriptor and storage can be passed as 0 because dscsd2_c takes both from the COM whenever
  // that is nonzero.
  std::int32_t close_permanent(std::int32_t s) {
    std::int32_t handler[2] = {0, usr_};
    dscsd2_c(handler, s + exec::stm::com, 0, 0);
    return handler[0];
  }
  std::int32_t usr_ = 0;
};

// A statement's tables open with one databank use each table holds, and close again.
TEST_F(TableDescriptorsTest, AStatementsTablesOpenWithTheirDatabankAndClose) {
  // Each entry gives a table's TNAME and access mode, with an optional record length as the third
  // value.
  const std::int32_t s = statement(usr_, {{101, 4}, {102, 3}});
  ASSERT_EQ(open_permanent(s, -2), 0);
  for (std::int32_t k = 0; k < 2; ++k) {
    const std::int32_t* t = tda_of(s, k);
    ASSERT_NE(t[exec::tda::control_record], 0) << k;
    EXPECT_EQ(word(t[exec::tda::control_record], exec::tcb::dcb), open(db::open_mode::look_up)[ob::dcb]);
    EXPECT_EQ(t[exec::tda::transaction_flag], -1);  // named tables under -2
  }
  // Three uses are the fixture's one plus one for each of the two tables. The look-up opens in the
  // loop add none.
  EXPECT_EQ(uses(), 3);
  EXPECT_EQ(close_permanent(s), 0);
  EXPECT_EQ(uses(), 1);
  EXPECT_EQ(tcb_count(), 0);
}

// The third table held by another user: the first two are closed again and -16001 answered.
TEST_F(TableDescriptorsTest, AThirdTableLockedByAnotherUserLeavesAllClosed) {
  const std::int32_t other = new_session();
  // Mode 1 makes the other session the exclusive holder of 103, and this open goes through dsopt3
  // instead of straight to duopt1.
  const std::int32_t holder = statement(other, {{103, 1}});
  std::int32_t handler[2] = {0, other};
  dsosd2_c(handler, holder + exec::stm::com);
  ASSERT_EQ(handler[0], 0);

  const std::int32_t s = statement(usr_, {{101, 3}, {102, 3}, {103, 3}});
  // 101 and 102 are open when 103 fails. open_list then runs close_opened, which saves the
  // session's error words around its closes, so the words checked below still describe 103.
  EXPECT_EQ(open_permanent(s), db::code::locked_by_user);
  EXPECT_EQ(word(usr_, ub::rvec_rcode), db::code::locked_by_user);
  EXPECT_EQ(word(usr_, ub::rvec_tname), 103);
  EXPECT_EQ(word(usr_, ub::rvec_bitvec), exec::dscsu2[exec::su::class_duplicate]);
  for (std::int32_t k = 0; k < 3; ++k) EXPECT_EQ(tda_of(s, k)[exec::tda::control_record], 0) << k;
  // The single tables are looked up rather than the TCB count, because the holder still has 103
  // open here.
  EXPECT_EQ(tcb_of(101), 0);
  EXPECT_EQ(tcb_of(102), 0);

  // The holder's table must be closed as well, or the TCB check in TearDown fails.
  handler[0] = 0;
  dscsd2_c(handler, holder + exec::stm::com, 0, 0);
  EXPECT_EQ(handler[0], 0);
}

// What a table's definition says against its TDA.
TEST_F(TableDescriptorsTest, DefinitionFailuresEndTheOpenWithTheTableClosed) {
  struct Case {
    const char* what;
    std::int32_t tname;
    std::int32_t mode;
    std::int32_t reclen;
    std::int32_t error;
  };
  // The TDA's record length of 12 disagrees with the 8 of table 101, and 555 was never defined.
  // Each failure is tried with modes 3 and 1, since mode 1 takes a different first step but must
  // end with the same error and the same cleanup.
  const std::vector<Case> cases = {
      {"record length differs from the TDA", 101, 3, 12, db::code::dictionary_mismatch},
      {"exclusive, record length differs", 101, 1, 12, db::code::dictionary_mismatch},
      {"no definition", 555, 3, 8, db::code::dictionary_inconsistent},
      {"exclusive, no definition", 555, 1, 8, db::code::dictionary_inconsistent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int32_t s = statement(usr_, {{c.tname, c.mode, c.reclen}});
    EXPECT_EQ(open_permanent(s), c.error);
    EXPECT_EQ(word(usr_, ub::rvec_rcode), c.error);
    EXPECT_EQ(tda_of(s, 0)[exec::tda::control_record], 0);
    EXPECT_EQ(tcb_count(), 0);
    // For the table itself both failures leave the open loop before dsodb2, so only the fixture's
    // use remains.
    EXPECT_EQ(uses(), 1);
  }
  // A length mismatch would have left the class_16 bits here; a failed definition lookup writes 0.
  EXPECT_EQ(word(usr_, ub::rvec_bitvec), 0);  // the failed load of the last case
}

// A table whose databank cannot be opened: the databank's error with the databank named and
// no file (-1), the table closed again and no block of the databank left.
TEST_F(TableDescriptorsTest, ADatabankThatDoesNotOpenEndsTheTablesOpen) {
  constexpr std::int32_t elsewhere = 9;  // a databank without catalog rows
  const std::int32_t p = define_table(TableSpec(104).in(lid));
  // The definition's databank is changed before it goes into the catalog, so the lookup succeeds
  // and the open fails only at the next step, when dsodb2 is asked for databank 9.
  word(p, exec::tdef::lid) = elsewhere;
  define_in_catalog(p);
  const std::int32_t s = statement(usr_, {{104, 3}});
  // A value other than -1 is planted so that the -1 expected below must have been written by the
  // failing open.
  word(usr_, ub::rvec_seqno) = 77;
  EXPECT_EQ(open_permanent(s), db::code::bad_catalog_row);
  EXPECT_EQ(word(usr_, ub::rvec_rcode), db::code::bad_catalog_row);
  EXPECT_EQ(word(usr_, ub::rvec_lid), elsewhere);
  EXPECT_EQ(word(usr_, ub::rvec_seqno), -1);
  EXPECT_EQ(word(usr_, ub::rvec_bitvec), exec::dscsu2[exec::su::class_4]);
  EXPECT_EQ(tda_of(s, 0)[exec::tda::control_record], 0);
  EXPECT_EQ(tcb_count(), 0);
  EXPECT_EQ(uses(elsewhere), 0);
  EXPECT_EQ(open(db::open_mode::look_up, elsewhere)[ob::mode], db::open_mode::look_up);
}

// A table of an older release's SYSDB is described by its lengths alone, without a lookup.
TEST_F(TableDescriptorsTest, AnOlderReleasesTableIsDefinedByItsLengths) {
  constexpr std::int32_t old_sysdb = 2147400001;
  // dsltd2 is called directly with a control record filled by hand, so no table is opened and no
  // TDA is involved.
  std::array<std::int32_t, exec::ocr::words> control{};
  control[exec::ocr::lid] = old_sysdb;
  control[exec::ocr::tname] = 2147400013;
  control[exec::ocr::keylen] = 7;
  control[exec::ocr::reclen] = 14;
  std::int32_t status[2] = {0, usr_};
  dsltd2(status, control.data());
  ASSERT_EQ(status[0], 0);
  const std::int32_t r = control[exec::ocr::definition];
  ASSERT_NE(r, 0);
  namespace tdef = exec::tdef;
  // The lengths 7 and 14 come straight from the control record, and the expected constraint_sysid
  // is the TNAME plus one: 2147400013 gives 2147400014.
  EXPECT_EQ((std::vector<std::int32_t>{word(r, tdef::kind), word(r, tdef::tname), word(r, tdef::lid),
                                       word(r, tdef::type), word(r, tdef::keylen), word(r, tdef::reclen),
                                       word(r, tdef::three), word(r, tdef::constraint_sysid),
                                       word(r, tdef::first_entry)}),
            (std::vector<std::int32_t>{1, 2147400013, old_sysdb, 1, 7, 14, 3, 2147400014, tdef::end}));
  EXPECT_EQ(control[exec::ocr::lid], old_sysdb);
  EXPECT_EQ(control[exec::ocr::keylen], 7);
  EXPECT_EQ(control[exec::ocr::reclen], 14);
}

// The temporary tables open after the permanent ones are checked; a permanent table that
// another session holds for LOAD refuses the open.
TEST_F(TableDescriptorsTest, TemporaryTablesFollowTheCheckOfThePermanentOnes) {
  const std::int32_t s = statement(usr_, {{101, 3}}, {{102, 3}});
  ASSERT_EQ(open_permanent(s), 0);
  const std::int32_t com = s + exec::stm::com;
  const std::int32_t other = new_session();
  // The lock holder is written straight into the TCB of 101, which stands in for a LOAD by the
  // other session. check_permanent compares this word with the caller and refuses before any
  // temporary table is opened, so the error names 101 and not 102.
  word(tda_of(s, 0)[exec::tda::control_record], exec::tcb::locking_usr) = other;
  std::int32_t handler[2] = {0, usr_};
  dsostg2(handler, &com);
  EXPECT_EQ(handler[0], db::code::locked_by_user);
  EXPECT_EQ(word(usr_, ub::rvec_tname), 101);
  // TDA 1 is the temporary table, as the permanent ones are numbered first.
  EXPECT_EQ(tda_of(s, 1)[exec::tda::control_record], 0);

  // A table held by the calling session itself passes the check, which then also sets the row
  // buffer size of the permanent TDA.
  word(tda_of(s, 0)[exec::tda::control_record], exec::tcb::locking_usr) = usr_;
  handler[0] = 0;
  dsostg2(handler, &com);
  EXPECT_EQ(handler[0], 0);
  EXPECT_EQ(tda_of(s, 0)[exec::tda::row_buffer_words], exec::tda::row_buffer_size(8));
  EXPECT_NE(tda_of(s, 1)[exec::tda::control_record], 0);
  // The planted holder is taken out again before the table is closed.
  word(tda_of(s, 0)[exec::tda::control_record], exec::tcb::locking_usr) = 0;

  dscstg2_c(handler, com);
  EXPECT_EQ(handler[0], 0);
  EXPECT_EQ(close_permanent(s), 0);
}

// A temporary table that fails to open is reported as a table, whatever step failed.
TEST_F(TableDescriptorsTest, ATemporaryTableThatFailsIsReportedAsATable) {
  // 102 opens and 555 fails for want of a definition. open_tda reports that with a bit vector of 0
  // and no TNAME; for a temporary list open_list then overwrites the words through table_error,
  // which gives the 555 and class bits expected below.
  const std::int32_t s = statement(usr_, {}, {{102, 3}, {555, 3}});
  const std::int32_t com = s + exec::stm::com;
  std::int32_t handler[2] = {0, usr_};
  dsostg2(handler, &com);
  EXPECT_EQ(handler[0], db::code::dictionary_inconsistent);
  EXPECT_EQ(word(usr_, ub::rvec_rcode), db::code::dictionary_inconsistent);
  EXPECT_EQ(word(usr_, ub::rvec_tname), 555);
  EXPECT_EQ(word(usr_, ub::rvec_bitvec), exec::dscsu2[exec::su::class_duplicate]);
  for (std::int32_t k = 0; k < 2; ++k) EXPECT_EQ(tda_of(s, k)[exec::tda::control_record], 0) << k;
  EXPECT_EQ(tcb_count(), 0);
}

// Statement control: closing a cursor, setting and clearing WITH HOLD.
TEST_F(TableDescriptorsTest, StatementControlByStateAndProgramType) {
  namespace stm = exec::stm;
  struct Case {
    const char* what;
    std::int32_t operation;
    std::int32_t status;
    std::int32_t program_type;
    bool two_sections;
    std::int32_t answer;
    std::int32_t with_hold;  // after the request
    std::int32_t status_after;
  };
  // The state is tested first, then the second section, then the program type: status 3 is refused
  // for hold although type 1 is a query. Closing acts only on statuses 2, 3, 4 and 7, so status 5
  // is answered with 0 and left alone, as is operation 9.
  const std::vector<Case> cases = {
      {"hold on an open cursor", 2, 3, 1, false, db::code::invalid_cursor_state, 0, 3},
      {"hold on a closed query", 2, 5, 1, false, 0, 1, 5},
      {"hold on an insert", 2, 5, 3, false, db::code::hold_needs_select, 0, 5},
      {"hold with two sections", 2, 5, 1, true, db::code::not_implemented, 0, 5},
      {"clear hold", 3, 6, 1, false, 0, 0, 6},
      {"close an open cursor", 1, 3, 1, false, 0, 0, 5},
      {"close a closed statement", 1, 5, 1, false, 0, 0, 5},
      {"unknown operation", 9, 3, 1, false, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int32_t s = statement(usr_, {});
    word(s, stm::status) = c.status;
    // For the clear request the flag starts at 1, otherwise the expected 0 would prove nothing.
    word(s, stm::with_hold) = c.operation == 3 ? 1 : 0;
    word(word(s, stm::sd), exec::section_descriptor::program_type) = c.program_type;
    if (c.two_sections) word(s, stm::com + exec::com::next_com) = alloc(exec::com::words);
    // dsstm3 writes this word only for a negative answer, so an error of the previous case would
    // otherwise still be there.
    word(usr_, ub::rvec_rcode) = 0;
    std::int32_t handler[3] = {c.operation, usr_, s};
    dsstm3(handler);
    EXPECT_EQ(handler[0], c.answer);
    EXPECT_EQ(word(usr_, ub::rvec_rcode), c.answer < 0 ? c.answer : 0);
    EXPECT_EQ(word(s, stm::with_hold), c.with_hold);
    EXPECT_EQ(word(s, stm::status), c.status_after);
  }
  // A statement of no level of the session.
  const std::int32_t stray = alloc(stm::words);
  // The stray record is large enough for a statement but belongs to no level of the session, so
  // statement_of rejects it and dssec2 gives the answer.
  std::int32_t handler[3] = {1, usr_, stray};
  dsstm3(handler);
  EXPECT_EQ(handler[0], services::code::invalid_statement);
}

}  // namespace
}  // namespace tavik::testing
