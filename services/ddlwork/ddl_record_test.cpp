/*
 * Runs the DDL record routines against a real databank and checks what they leave behind: entries
 * in the record, the databank's use count, directory status digits and collation tables. The first
 * fixture gives each test a session in a transaction whose record is already built; helpers fill a
 * fresh handler per call and hand back its word 0. Tests register or open objects, may run the
 * drop phase, then release the record with a commit or rollback end kind. Release takes the record
 * away, so a test that goes round again first calls begin_ddl_statement. The last fixture uses the
 * row layer instead, to check the rollback mark against real rows.
 */
#include "services/ddlwork/ddl_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/row_test_support.h"
#include "kernel/dkbtrs/index_build.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/character_keys.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "services/databanks/databanks_test_support.h"

namespace tavik::testing {
namespace {

namespace ddlw = services::ddlwork;
namespace ub = exec::usr_block;
namespace ddl = exec::ddl;
namespace dt = exec::ddl_table;

constexpr std::int32_t rollback = ddlw::end_rollback;
// 84 is neither of the end kinds that roll back (87 and 88), so release takes it with commit
// semantics.
constexpr std::int32_t commit = 84;

// A session of the databank fixture inside a transaction whose DDL record is built.
class DdlRecordTest : public DatabanksTest {
 protected:
  void SetUp() override {
    DatabanksTest::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function; without this test the session
    // would be built on a half-made fixture.
    if (HasFatalFailure()) return;
    usr_ = new_session();
    word(usr_, ub::sqldb_did) = word(usr_, ub::transdb_did);
    std::int32_t* s = trv(usr_);
    // trv_cond carries the request in and the condition out, which is why the same word is
    // compared with 0 after the call.
    s[exec::usr::trv_cond] = 80;
    dubtr1(s);
    ASSERT_EQ(s[exec::usr::trv_cond], 0);
    ASSERT_EQ(ddlw::begin_ddl_statement(usr_, tp()), 0);
    ASSERT_NE(record(), 0);
  }
  void TearDown() override {
    // usr_ is still 0 when SetUp stopped before it had a session, and then there is no transaction
    // to end.
    if (usr_ != 0) {
      // record() reads through tp(), so the context is tested first. The record goes before the
      // transaction that holds it is ended.
      if (tp() != 0 && record() != 0) release(rollback);
      std::int32_t* s = trv(usr_);
      // The tp word is read again after each duetp1, and the request is set anew for each pass,
      // until the session has no transaction context left.
      while (s[exec::usr::tp] != 0) {
        s[exec::usr::trv_cond] = 3;
        duetp1(s);
      }
    }
    DatabanksTest::TearDown();
  }
  std::int32_t tp() const { return word(usr_, ub::tp); }
  // Reads through the context word, so it may be called only while tp() is not 0.
  std::int32_t record() const { return word(tp(), exec::tp::ddltra); }
  // Word 0 is both input and result, so a handler that has been through a call must not be reused
  // as it stands: a leftover negative result would turn dstpdrop2 into the release after a failed
  // phase.
  std::array<std::int32_t, exec::handler::words> handler(std::int32_t status = 0) const {
    return {status, usr_, 0, 0};
  }
  // The end kind goes in through word 0 and the result comes back in the same word. Afterwards the
  // context names no record until begin_ddl_statement builds another.
  std::int32_t release(std::int32_t end_kind) {
    auto h = handler(end_kind);
    dstpdeallocddl2_c(h.data(), tp());
    return h[0];
  }
  std::int32_t stack_table(std::int32_t tname, std::int32_t bank = lid) {
    auto h = handler();
    // tname travels as w1, the duplicate key, and the databank as w2. Key length 4 and record
    // length 8 are fixed here; a test that needs another length calls the routine itself.
    dstpstacktable2_c(h.data(), 0, tname, bank, 4, 8, 1);
    return h[0];
  }
  std::int32_t stack_databank(std::int32_t key) {
    auto h = handler();
    const std::array<std::int32_t, exec::ddl_databank::name_words> name{};
    dstpstackdb2_c(h.data(), key, name.data());
    return h[0];
  }
  // Opens table `tname` of the databank exclusively for the DDL statement and closes it
  // again: the open's result.
  std::int32_t open_status(std::int32_t tname, std::int32_t reclen = 8) {
    // An earlier release may have taken the record, so callers can use this in a loop. Nothing
    // below closes the table: it stays open under the record until the caller's release.
    if (record() == 0) {
      EXPECT_EQ(ddlw::begin_ddl_statement(usr_, tp()), 0);
    }
    auto h = handler();
    std::int32_t t = 0;
    std::int32_t dcb = 0;
    std::array<std::int32_t, exec::ocr::words> control{};
    dstpopenxtable2_c(h.data(), &t, &dcb, control.data(), lid, tname, tname, 4, reclen, 1);
    // Kept before the second open, whose answer of 1 must not replace the result of the first.
    const std::int32_t r = h[0];
    if (r == 0) {
      EXPECT_NE(dcb, 0);
      // The entry just made is at the head of the opened list and holds the same TDA that the
      // caller received.
      EXPECT_EQ(word(word(record(), ddl::opened_tables), exec::ddl_opened::tda), t);
      auto again = handler();
      dstpopenxtable2_c(again.data(), &t, &dcb, control.data(), lid, tname, tname, 4, reclen, 1);
      EXPECT_EQ(again[0], 1) << "open already";
    }
    return r;
  }
  // The status digit of table `tname` in the databank's directory, -1 when it is not there.
  std::int32_t directory_status(std::int32_t tname) {
    const Block b = DatabanksTest::open(services::databanks::open_mode::shared);
    EXPECT_EQ(b[0], 0);
    // The position is handed to dknte1 on each pass and is not changed here, so it is the call
    // that moves it through the directory.
    std::array<std::int32_t, kernel::directory_position::words> at{b[ob::did], 0,
                                                                   kernel::directory_position::start_offset};
    std::int32_t status = -1;
    // Ends on a databank word that is not positive, on a nonzero result, or after 1000 steps, so a
    // directory that never reports its end cannot hang the test.
    for (int guard = 0; guard < 1000 && at[kernel::directory_position::databank] > 0; ++guard) {
      std::array<std::int32_t, kernel::next_table_block::words> r{};
      dknte1(r.data(), at.data());
      if (r[0] != 0) break;
      // The status is the last decimal digit: a word of 21 would give 1. The walk goes on after a
      // match, so the last entry with this id decides.
      if (r[kernel::next_table_block::table_id] == tname) status = r[kernel::next_table_block::type_status] % 10;
    }
    EXPECT_EQ(DatabanksTest::close(), 0);
    return status;
  }
  // Table `tname` of the databank, made while the test holds the databank open.
  void make_table(std::int32_t tname) {
    // ASSERT leaves only this helper; the calling test carries on with the failure recorded.
    ASSERT_EQ(DatabanksTest::open(services::databanks::open_mode::shared)[0], 0);
    define(tname);
    ASSERT_EQ(DatabanksTest::close(), 0);
  }
  // Table `tname` referenced by table `child` through its foreign-key index `child_fk` (the
  // child's row: its key, then the parent's key), both of the databank.
  void make_parent_and_child(std::int32_t tname, std::int32_t child, std::int32_t child_fk) {
    ASSERT_EQ(DatabanksTest::open(services::databanks::open_mode::shared)[0], 0);
    // The index key is the 4 bytes at offset 4 of the child's row, which hold the parent's key,
    // then the 4 bytes at offset 0, the child's own key. With 61, 62 and 63, index 63 of table 62
    // points to table 61.
    const IndexSpec fk{exec::icb::kind_foreign_key, child_fk, tname, tname, {{4, 4, 0}, {0, 4, exec::xd::kind_base_key}}};
    for (const TableSpec& spec : {TableSpec(tname).in(lid).referenced({child_fk, child, tname}),
                                  TableSpec(child).in(lid).record(12).index(fk)}) {
      define_in_catalog(define_table(spec));
    }
    ASSERT_EQ(DatabanksTest::close(), 0);
  }
  std::int32_t usr_ = 0;
};

TEST_F(DdlRecordTest, EveryRoutineNeedsTheRecord) {
  std::array<std::int32_t, exec::ddl_databank::name_words> name{};
  std::int32_t tda = 0;
  std::int32_t dcb = 0;
  std::array<std::int32_t, exec::ocr::words> control{};
  const std::vector<std::function<void(std::int32_t*)>> calls = {
      [](std::int32_t* h) { dstpstacktable2_c(h, 0, 1, 2, 4, 8, 1); },
      [&](std::int32_t* h) { dstpstackdb2_c(h, 1, name.data()); },
      [](std::int32_t* h) { dstpopenxroutine2_c(h, 1); },
      [](std::int32_t* h) { dstpstacksequence2_c(h, 1); },
      [](std::int32_t* h) { dstpstackcollation2_c(h, 1, ddlw::collation_created); },
      [](std::int32_t* h) { dstpstacklobdir2_c(h, 1, 2); },
      [&](std::int32_t* h) { dstpopenxtable2_c(h, &tda, &dcb, control.data(), lid, 61, 1, 4, 8, 1); },
      [](std::int32_t* h) { dstpdrop2(h); },
  };
  // This session never goes through begin_ddl_statement, unlike usr_, so each call in the list has
  // to answer -19075.
  const std::int32_t other = new_session();
  for (std::size_t k = 0; k < calls.size(); ++k) {
    SCOPED_TRACE(k);
    std::array<std::int32_t, exec::handler::words> h{0, other, 0, 0};
    calls[k](h.data());
    EXPECT_EQ(h[0], ddlw::code::no_ddl_record);
  }
  // Starts at -1 so that the 0 expected below must have been written by the call. The mark
  // rollback is the exception here: a session without a record is no error to it.
  std::int32_t r = -1;
  dstprollbmark2_c(&r, other);
  EXPECT_EQ(r, 0) << "nothing to roll back to";
}

TEST_F(DdlRecordTest, DuplicateTablesAndDatabanksAreRefused) {
  EXPECT_EQ(stack_table(61), 0);
  EXPECT_EQ(stack_table(62), 0);
  // The refused third call adds no entry, so the head of the list is still 62, the last one
  // accepted.
  EXPECT_EQ(stack_table(61), 1);
  EXPECT_EQ(stack_databank(7), 0);
  EXPECT_EQ(stack_databank(7), 1);
  const std::int32_t e = word(record(), ddl::tables);
  EXPECT_EQ(word(e, dt::tname), 62) << "newest first";
  EXPECT_EQ(word(e, dt::lid), lid);
  EXPECT_EQ(word(e, dt::reclen), 8);
  EXPECT_EQ(word(record(), ddl::mark), word(usr_, ub::mark_id));
  EXPECT_EQ(release(commit), 0);
  // The context itself may be gone after the release; the test for 0 avoids reading through it.
  EXPECT_EQ(tp() != 0 ? word(tp(), exec::tp::ddltra) : 0, 0);
}

TEST_F(DdlRecordTest, ATableOpenedForTheStatementIsRecordedOnceAndClosedAtTheEnd) {
  make_table(61);
  EXPECT_EQ(open_status(61), 0);
  EXPECT_EQ(release(commit), 0);
  EXPECT_EQ(uses(), 0) << "the databank use went with the table";
}

// The exclusive open goes on through the table's referential partner, whose databank use
// the close gives back with the table's.
TEST_F(DdlRecordTest, ATableWithAReferentialPartnerIsOpenedAndClosedWhole) {
  make_parent_and_child(61, 62, 63);
  // The child comes first with its 12-byte row, then the parent with 8, so the partner is reached
  // from both sides of the foreign key. Each pass gets its own record from open_status.
  for (const auto& [tname, reclen] : {std::pair{62, 12}, std::pair{61, 8}}) {
    SCOPED_TRACE(tname);
    EXPECT_EQ(open_status(tname, reclen), 0);
    EXPECT_EQ(release(commit), 0);
    EXPECT_EQ(uses(), 0);
    EXPECT_EQ(tcb_of(61), 0);
    EXPECT_EQ(tcb_of(62), 0);
  }
}

// A collation created in the transaction goes at rollback, one dropped in it at commit.
TEST_F(DdlRecordTest, CollationsAreFreedByTheEndThatUndoesOrCompletesThem) {
  struct Case {
    std::int32_t kind;
    std::int32_t end;
    bool freed;
  };
  for (const Case c : {Case{ddlw::collation_created, rollback, true}, Case{ddlw::collation_created, commit, false},
                       Case{ddlw::collation_dropped, commit, true}, Case{ddlw::collation_dropped, rollback, false}}) {
    // Kind and end share one number in the trace: a created collation at rollback shows as 113087,
    // a dropped one at commit as 114084.
    SCOPED_TRACE(c.kind * 1000 + c.end);
    if (record() == 0) {
      ASSERT_EQ(ddlw::begin_ddl_statement(usr_, tp()), 0);
    }
    const std::array<std::uint8_t, kernel::translate_table::table_bytes> table{};
    std::array<std::int32_t, 2> s{};
    dkcol1_c(s.data(), kernel::register_translate_table, 40, table.data());
    ASSERT_EQ(s[0], 0);
    auto h = handler();
    dstpstackcollation2_c(h.data(), 40, c.kind);
    ASSERT_EQ(h[0], 0);
    ASSERT_EQ(release(c.end), 0);
    // Mode 0 with no table only asks for collation 40; unknown_collation as the answer shows that
    // the release freed it.
    dkcol1_c(s.data(), 0, 40, nullptr);
    EXPECT_EQ(s[0], c.freed ? kernel::unknown_collation : 0);
    // Takes away a table that outlived its case, so that the next case can register number 40
    // again.
    if (!c.freed) dkcol1_c(s.data(), kernel::drop_translate_table, 40, nullptr);
  }
}

TEST_F(DdlRecordTest, ADatabankDroppedWithOneOfItsTablesIsDroppedOnce) {
  make_table(61);
  ASSERT_EQ(stack_table(61), 0);
  // The key is the databank id that the entry of table 61 carries, which is what ties the two
  // registrations together.
  ASSERT_EQ(stack_databank(lid), 0);
  auto h = handler();
  dstpdrop2(h.data());
  EXPECT_EQ(h[0], 0);
  EXPECT_EQ(word(record(), ddl::databanks), 0);
  const std::int32_t e = word(record(), ddl::tables);
  ASSERT_NE(e, 0);
  EXPECT_EQ(word(e, dt::tda), dt::not_handled) << "the table goes with its databank";
  EXPECT_EQ(release(commit), 0);
}

TEST_F(DdlRecordTest, ATableIsDroppedThroughAnExclusiveOpenHeldToTheEnd) {
  make_table(61);
  ASSERT_EQ(stack_table(61), 0);
  auto h = handler();
  dstpdrop2(h.data());
  ASSERT_EQ(h[0], 0);
  const std::int32_t e = word(record(), ddl::tables);
  EXPECT_GT(word(e, dt::tda), 0) << "the dropped table stays open";
  EXPECT_EQ(word(tp(), exec::tp::transaction_type), 129);
  const std::int32_t during = uses();
  // A fresh handler, so that word 0 enters as 0 and the second call is a full drop phase.
  h = handler();
  dstpdrop2(h.data());
  EXPECT_EQ(h[0], 0) << "a second phase passes the handled entry over";
  EXPECT_EQ(uses(), during);
  EXPECT_EQ(release(rollback), 0);
  // The transaction changed the databank: its use is given back at the transaction's end.
  std::int32_t closes = -1;
  // Looks for the session's transaction entry of this databank; closes stays -1 when there is
  // none, which fails the check as well. A count of 1 is the one close still owed, so uses() has
  // not gone down yet.
  for (std::int32_t t = word(usr_, ub::trs); t != 0; t = word(t, exec::trs::next)) {
    if (word(word(t, exec::trs::dcb), exec::dcb::lid) == lid) closes = word(t, exec::trs::cdb_count);
  }
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(uses(), during);
  EXPECT_EQ(directory_status(61), kernel::tdr::status_normal) << "rolled back";
}

// A drop phase that ends for want of pool space (here: the table's drop TDA cannot be had)
// gives back the databank use it took for the table.
TEST_F(DdlRecordTest, ADropPhaseEndingForWantOfPoolGivesTheDatabankBack) {
  make_table(61);
  const std::int32_t before = uses();
  auto h = handler();
  // Called directly because stack_table fixes the record length at 8. A length of 1 << 30, or
  // 1073741824 bytes, is what makes the TDA request fail.
  dstpstacktable2_c(h.data(), 0, 61, lid, 4, 1 << 30, 1);
  ASSERT_EQ(h[0], 0);
  h = handler();
  dstpdrop2(h.data());
  EXPECT_EQ(h[0], ddlw::code::pool_exhausted);
  // The failed phase also empties the table list, so no entry is left for a later phase or the
  // release.
  EXPECT_EQ(word(record(), ddl::tables), 0);
  EXPECT_EQ(uses(), before);
}

// A table whose collation cannot be loaded (its root entry names a collation value for
// which the databank holds no key description) cannot be opened for the drop phase: its root
// entry goes when the transaction commits, and a rollback leaves it.
TEST_F(DdlRecordTest, ARootEntryLeftByTheDropPhaseGoesAtCommitOnly) {
  make_table(61);
  {
    ASSERT_EQ(DatabanksTest::open(services::databanks::open_mode::shared)[0], 0);
    TableAccess a = access(61, 3);
    ASSERT_EQ(EngineTest::open(a), 0);
    namespace cb = kernel::collation_block;
    std::array<std::int32_t, cb::collation + 1> b{};
    b[cb::mode] = kernel::change_mode::synchronous;
    b[cb::entry] = a.tda[exec::tda::handle];
    b[cb::check] = a.tda[exec::tda::handle_second];
    b[cb::collation] = 1;
    dkscv1(b.data());
    ASSERT_EQ(b[cb::mode], 0);
    ASSERT_EQ(EngineTest::close(a), 0);
    // The kernel keeps a closed table's entry: the next open must read the root entry again.
    std::array<std::int32_t, kernel::close_block::words> unused{};
    unused[kernel::close_block::mode] = kernel::close_unused_of_databank;
    unused[kernel::close_block::databank_id] = lid;
    dkclt1(unused.data());
    ASSERT_EQ(unused[kernel::close_block::mode], 0);
    ASSERT_EQ(DatabanksTest::close(), 0);
  }
  const std::int32_t before = uses();
  // Rollback has to come first: it leaves the root entry in place for the second pass, while
  // commit marks the table dropped.
  for (const std::int32_t end : {rollback, commit}) {
    SCOPED_TRACE(end);
    if (record() == 0) {
      ASSERT_EQ(ddlw::begin_ddl_statement(usr_, tp()), 0);
    }
    ASSERT_EQ(stack_table(61), 0);
    auto h = handler();
    dstpdrop2(h.data());
    EXPECT_EQ(h[0], 0);
    EXPECT_EQ(word(word(record(), ddl::tables), dt::tda), dt::root_entry_pending);
    EXPECT_EQ(uses(), before);
    EXPECT_EQ(directory_status(61), kernel::tdr::status_normal) << "nothing removed before the end";
    ASSERT_EQ(release(end), 0);
    // After commit the directory still lists table 61, with the dropped digit, so the expected
    // value is not the -1 of a missing entry.
    EXPECT_EQ(directory_status(61), end == rollback ? kernel::tdr::status_normal : kernel::tdr::status_dropped);
    EXPECT_EQ(uses(), before);
  }
}

// A failed DDL statement inside a user transaction undoes its own changes only.
class DdlMarkTest : public RowTest {};

TEST_F(DdlMarkTest, AFailedDdlStatementRollsBackToItsOwnMark) {
  constexpr std::int32_t tname = 800;
  define_table(TableSpec(tname));
  TableAccess a = open_table(tname);
  begin();
  ASSERT_EQ(insert(a, {1, 10}), 0);
  statement();
  // The mark is written here, between the two inserts: row 1 lies before it and row 2 after it.
  ASSERT_EQ(ddlw::begin_ddl_statement(usr_, s_[exec::usr::tp]), 0);
  ASSERT_EQ(insert(a, {2, 20}), 0);
  statement();
  std::int32_t r = -1;
  dstprollbmark2_c(&r, usr_);
  // A session without a DDL record would answer 0 too, so it is the scan below, finding only {1,
  // 10}, that proves the rollback.
  EXPECT_EQ(r, 0);
  statement();
  EXPECT_EQ(scan(a, true), (std::vector<Row>{{1, 10}}));
  // The record is released by hand before end(), since this fixture has no TearDown of its own to
  // do it.
  std::array<std::int32_t, exec::handler::words> h{rollback, usr_, 0, 0};
  dstpdeallocddl2_c(h.data(), s_[exec::usr::tp]);
  EXPECT_EQ(h[0], 0);
  EXPECT_EQ(end(), 0);
  EXPECT_EQ(close(a), 0);
}

}  // namespace
}  // namespace tavik::testing
