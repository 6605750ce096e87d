/*
 * Sends transaction requests to a test session as handler records, whose first word carries the
 * request kind in and the result out, and then reads the session block, the context stack and the
 * kernel to see what changed. The first fixture adds a table, one databank and helpers for
 * statements, databank uses and rows to the row-layer fixture; a second one derives from it for
 * cursors held over a commit. Much of the state is written straight into control block words, so a
 * test that forces a value usually has to put it back before its next request. Rows are judged by
 * what a separate transaction can read, which tells a real commit from a status that merely says
 * so.
 */
#include "services/transactions/transactions.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "exec/records/section_descriptor_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/queues.h"
#include "exec/rowlayer/row_test_support.h"
#include "server/requests/statement_close.h"
#include "services/databanks/databanks.h"
#include "services/transactions/settings_requests.h"

namespace tavik::testing {
namespace {

namespace ub = exec::usr_block;
namespace tp = exec::tp;
namespace stm = exec::stm;
namespace wht = exec::wht;
namespace trs = exec::trs;
namespace sd = exec::section_descriptor;
namespace code = services::transactions::code;
namespace end_kind = services::transactions::end_kind;

constexpr std::int32_t table = 700;
// With this value a begin of kind 0 succeeds without opening a transaction, while with 88 the same
// begin opens one; the first test below checks both.
constexpr std::int32_t autocommit_on = 89;

// Shared ground for the context tests: one session, one open table and the block of the test
// databank. The helpers return block addresses as plain 32-bit integers, and word() reaches the
// fields behind them.
class TransactionContextTest : public RowTest {
 protected:
  void SetUp() override {
    RowTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the lines below would run on a half-built session.
    if (HasFatalFailure()) return;
    sys(exec::sys::mode) = 1;
    define_table(TableSpec(table));
    a_ = open_table(table);
    bank_dcb_ = exec::rowlayer::find_dcb(kernel::testing::bank);
    word(bank_dcb_, exec::dcb::trans_mode) = 2;  // the test kernel has no LOGDB
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when SetUp gave up early, so the table may never have been
    // opened. The close comes before the base TearDown because it still needs the session.
    if (!a_.tda.empty()) close(a_);
    RowTest::TearDown();
  }

  // Returns a reference although the method is const, so tests both read and set session words
  // through it.
  std::int32_t& u(std::int32_t k) const { return word(usr_, k); }
  std::int32_t top() const { return u(ub::tp); }
  // Answers 0 for an empty stack as well as for a context whose transaction is over; tests that
  // care about the difference look at top() too.
  std::int32_t state() const { return top() == 0 ? 0 : word(top(), tp::transaction_state); }

  // Runs a handler-record routine: +0 `status` in, the result out.
  std::int32_t call(void (*routine)(std::int32_t*), std::int32_t status, std::int32_t s = 0,
                    std::int32_t operation = 0) {
    // The word order is the handler record's: status, session, statement, operation. The routine
    // overwrites the first word, so the kind passed in is gone once it returns.
    std::array<std::int32_t, 4> r{status, usr_, s, operation};
    routine(r.data());
    return r[0];
  }
  std::int32_t begin_request(std::int32_t kind) { return call(dsbtr3, kind); }
  std::int32_t end_request(std::int32_t kind, std::int32_t s = 0) { return call(dstpendtrans2, kind, s); }

  // The session's use of the test bank (made on first use) with access `status`.
  std::int32_t bank_use(std::int32_t status) {
    // The session's uses form a chain through trs::next, and the databank block's address
    // identifies the entry, so a second call finds the first call's entry instead of adding
    // another.
    std::int32_t e = u(ub::trs);
    while (e != 0 && word(e, trs::dcb) != bank_dcb_) e = word(e, trs::next);
    if (e == 0) {
      e = alloc(trs::words);
      word(e, trs::dcb) = bank_dcb_;
      // One statement is counted as using the databank. The close test sets this to 0 and then
      // expects the entry to be gone after the transaction.
      word(e, trs::stm_count) = 1;
      word(e, trs::next) = u(ub::trs);
      u(ub::trs) = e;
    }
    // Also overwrites the access of an entry that already exists. make_statement asks for access
    // 0, so a statement made after bank_use(3) takes the access back to 0.
    word(e, trs::status) = status;
    return e;
  }

  // A statement of the session's level: program type `type`, one databank need at
  // `level` (none with 0).
  std::int32_t make_statement(std::int32_t level, std::int32_t type = 2) {
    // The new statement goes to the head of the level's list and stays there for the rest of the
    // test, so a statement left bound to an ended context has to be unbound by hand.
    const std::int32_t s = alloc(stm::words);
    const std::int32_t lvl = u(ub::lvl);
    word(s, stm::lvl) = lvl;
    word(s, stm::next) = word(lvl, exec::lvl::stm);
    word(lvl, exec::lvl::stm) = s;
    const std::int32_t d = alloc(sd::image_words);
    word(d, sd::program_type) = type;
    word(s, stm::sd) = d;
    if (level > 0) {
      // The needs are pairs of use and level closed by an end mark, so one need takes three words.
      // Level 0 leaves the list pointer 0, which the hold code reads as a statement without a
      // databank.
      const std::int32_t list = alloc(3);
      word(list, 0) = bank_use(0);
      word(list, 1) = level;
      word(list, 2) = exec::ltrs::end;
      word(s, stm::ltrs) = list;
    }
    return s;
  }

  // Records write access first and then inserts {key, key}, so that committed_rows() shows which
  // call wrote a row. Returns the insert's status, 0 on success; a transaction must already be
  // running.
  std::int32_t insert_row(std::int32_t key) {
    bank_use(3);
    RowTest::statement();
    return insert(a_, {key, key});
  }
  // The rows committed, read in a transaction of their own.
  std::vector<Row> committed_rows() { return committed(a_); }

  TableAccess a_;
  std::int32_t bank_dcb_ = 0;
};

// --- Begin ---------------------------------------------------------------------------------------

TEST_F(TransactionContextTest, BeginKindsAndAutocommit) {
  struct Case {
    std::int32_t autocommit, kind, status, state;
  };
  // Kind 0 depends on the autocommit word: 89 leaves state 0 and 88 gives state 1. Kinds 1 and 2
  // begin explicitly, kind 1 even with 89, and kind 3 is refused without leaving a context.
  for (const Case c : {Case{autocommit_on, 0, 0, 0}, Case{88, 0, 0, 1}, Case{autocommit_on, 1, 0, 1},
                       Case{88, 2, 0, 1}, Case{88, 3, code::invalid_function, 0}}) {
    u(ub::transaction_autocommit) = c.autocommit;
    EXPECT_EQ(begin_request(c.kind), c.status) << c.kind;
    EXPECT_EQ(state(), c.state) << c.autocommit << " " << c.kind;
    // A second begin has to be refused while the first is active. The rollback then clears the
    // session, so that each case starts without a transaction.
    if (c.state != 0) {
      EXPECT_EQ(word(top(), tp::ftr_start), services::transactions::start_kind::begin);
      EXPECT_EQ(begin_request(1), code::already_started);
      EXPECT_EQ(end_request(end_kind::rollback), 0);
    }
  }
  // No transaction is active here, yet a set load word alone makes kind 1 answer already_started.
  // The error must reach the session's return word as well as the record.
  u(ub::loadcb) = 1;
  EXPECT_EQ(begin_request(1), code::already_started);
  EXPECT_EQ(u(ub::rvec_rcode), code::already_started);
  EXPECT_EQ(begin_request(2), 0) << "a LOAD may begin with kind 2";
  u(ub::loadcb) = 0;
  EXPECT_EQ(end_request(end_kind::rollback), 0);
}

TEST_F(TransactionContextTest, NestedBeginSavesTheOuterTransactionAndRestoresIt) {
  ASSERT_EQ(begin_request(1), 0);
  const std::int32_t outer = top();
  // Access 3 is given before the nested begin, so that its disappearance and its return can both
  // be seen.
  const std::int32_t use = bank_use(3);
  ASSERT_EQ(begin_request(services::transactions::nested_begin), 0);
  const std::int32_t inner = top();
  ASSERT_NE(inner, outer);
  EXPECT_EQ(word(inner, tp::next), outer);
  EXPECT_EQ(word(inner, tp::ftr_start), services::transactions::start_kind::nested);
  EXPECT_EQ(word(outer, tp::save_state), 1);
  EXPECT_EQ(word(use, trs::status), 0) << "saved with the outer context";
  // The commit ends only the inner context. The outer one comes back to the top still active, with
  // its save mark cleared.
  EXPECT_EQ(end_request(end_kind::commit), 0);
  EXPECT_EQ(top(), outer);
  EXPECT_EQ(state(), 1);
  EXPECT_EQ(word(outer, tp::save_state), 0);
  // The entry is looked up again from the session's list and not through `use`, so the check holds
  // for whatever entry the restore put there.
  EXPECT_EQ(word(u(ub::trs), trs::status), 3) << "restored";
  EXPECT_EQ(end_request(end_kind::rollback), 0);
}

TEST_F(TransactionContextTest, ImplicitStartFollowsTheStartModeAndTheDatabankNeeds) {
  struct Case {
    std::int32_t start, level, type, next_mode, result, access;
  };
  // With start mode 1 a level 3 need starts a transaction (result 1, access 3). With mode 2, level
  // 1 passes with 0 and nothing started, while level 3 is refused. Read-write mode 31 refuses
  // program type 2, but lets type 1 start with access 1 although its need says 3.
  for (const Case c :
       {Case{1, 3, 2, 0, 1, 3}, Case{2, 1, 1, 0, 0, 0}, Case{2, 3, 2, 0, code::handling_required, 0},
        Case{1, 3, 2, 31, code::read_only, 0}, Case{1, 3, 1, 31, 1, 1}}) {
    u(ub::transaction_start) = c.start;
    u(ub::next_read_write_mode) = c.next_mode;
    const std::int32_t s = make_statement(c.level, c.type);
    // The 99 is no expected answer, so a routine that never writes its result fails the
    // comparison.
    std::int32_t result = 99;
    dstpimplstart2_c(&result, s, usr_);
    EXPECT_EQ(result, c.result) << c.start << " " << c.level << " " << c.next_mode;
    // Follows the statement's need list to its first use and reads the access there; a refused
    // start must leave it at the 0 make_statement wrote.
    EXPECT_EQ(word(word(word(s, stm::ltrs), 0), trs::status), c.access);
    if (state() != 0) {
      EXPECT_EQ(word(s, stm::tp), top());
      EXPECT_EQ(word(top(), tp::transaction_scope), 1);
      EXPECT_EQ(end_request(end_kind::rollback), 0);
    }
    // The read-write mode must not leak into the next case, and the statement stays in the level's
    // list, so its pointer to the ended context is cleared.
    u(ub::next_read_write_mode) = 0;
    word(s, stm::tp) = 0;
  }
  ASSERT_EQ(begin_request(1), 0);
  // Scope 4 is written over a running transaction to make it look like one that an ordinary data
  // statement may not join; the refusal must not end it, so a rollback follows.
  word(top(), tp::transaction_scope) = 4;
  std::int32_t result = 0;
  dstpimplstart2_c(&result, make_statement(3), usr_);
  EXPECT_EQ(result, code::mixing_ddl_dml);
  EXPECT_EQ(end_request(end_kind::rollback), 0);
}

// --- End ---------------------------------------------------------------------------------------

TEST_F(TransactionContextTest, XaPrepareOfAnIdleSessionAnswersOneAndAWriterStaysPrepared) {
  // With no transaction open the answer is 1 and not an error code; the same request with work to
  // prepare answers 0.
  EXPECT_EQ(end_request(end_kind::xa_prepare), 1);
  ASSERT_EQ(begin_request(1), 0);
  ASSERT_EQ(insert_row(5), 0);
  EXPECT_EQ(end_request(end_kind::xa_prepare), 0);
  EXPECT_EQ(state(), 1) << "prepared";
  // The prepared row is invisible to other transactions until the second request commits it, even
  // though the first one succeeded.
  EXPECT_TRUE(committed_rows().empty());
  EXPECT_EQ(end_request(end_kind::xa_commit_prepared), 0);
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(committed_rows(), (std::vector<Row>{{5, 5}}));
  EXPECT_EQ(u(ub::mark_id), 1000);
}

TEST_F(TransactionContextTest, AfterAFailedCommitBeginsAreRefusedUntilTheRollback) {
  // Taken before any transaction begins and compared after the rollback, this reading shows
  // whether the refused commit left an entry behind in the kernel.
  const std::int32_t entries = dkhmu0_c(kernel::kw(kernel::area::state_hash));
  ASSERT_EQ(begin_request(1), 0);
  ASSERT_EQ(insert_row(6), 0);
  // The real read set address is kept because the bogus 1 may stand only for the commit; the
  // rollback below needs the true one back.
  const std::int32_t read_set = word(top(), tp::rs_qtbl);
  word(top(), tp::rs_qtbl) = 1;  // the kernel refuses the end
  EXPECT_LT(end_request(end_kind::commit_request), 0);
  // State -1 is neither active nor idle: begins of kind 1 and kind 0 are both refused in it, and
  // the rollback brings the state to 0 and lets a begin through again.
  EXPECT_EQ(state(), -1);
  word(top(), tp::rs_qtbl) = read_set;
  EXPECT_EQ(begin_request(1), code::commit_phase_error);
  EXPECT_EQ(begin_request(0), code::commit_phase_error);
  EXPECT_EQ(end_request(end_kind::rollback), 0);
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(word(top(), tp::tss), 0) << "the kernel transaction the refused end left is rolled back";
  EXPECT_EQ(dkhmu0_c(kernel::kw(kernel::area::state_hash)), entries);
  EXPECT_EQ(begin_request(1), 0);
  EXPECT_EQ(end_request(end_kind::rollback), 0);
}

// An end that fails before the kernel commit (an end record too large for the kernel, or a
// failed statement's commit whose fresh context cannot begin) leaves no transaction: its
// kernel transaction is rolled back, and the session's stack of contexts is as it was.
TEST_F(TransactionContextTest, AnEndFailingBeforeTheKernelCommitRollsBackAndKeepsTheStack) {
  const std::int32_t entries = dkhmu0_c(kernel::kw(kernel::area::state_hash));
  // A buffer of the full largest_record_bytes() is already more than the kernel takes as an end
  // record, so the end fails before the commit.
  const std::vector<std::uint8_t> oversized(static_cast<std::size_t>(exec::rowlayer::largest_record_bytes()));
  struct Case {
    const char* what;
    std::int32_t kind;
    std::int32_t key;
  };
  for (const Case c : {Case{"end record too large", end_kind::commit, 11},
                       Case{"fresh context cannot begin", end_kind::commit_failed_statement, 12}}) {
    ASSERT_EQ(begin_request(1), 0) << c.what;
    const std::int32_t context = top();
    ASSERT_EQ(insert_row(c.key), 0) << c.what;
    // The statement has no databank need. Only the failed-statement end uses it, but both cases
    // pass the same record shape.
    std::array<std::int32_t, 4> r{c.kind, usr_, make_statement(0), 0};
    // The first case calls the inner end routine directly, because that is where a caller can hand
    // in its own end record and length.
    if (c.kind == end_kind::commit) {
      dstpendxtrans2_c(r.data(), 2, oversized.data(), static_cast<std::int32_t>(oversized.size()));
    } else {
      u(ub::sqldb_did) = u(ub::transdb_did) + 1;  // the fresh read set would go to a databank not there
      dstpendtrans2(r.data());
      // Put back before the checks, since the begin of the following round and the final read of
      // committed rows need the databank that exists.
      u(ub::sqldb_did) = u(ub::transdb_did);
    }
    EXPECT_LT(r[0], 0) << c.what;
    // The stack must hold the same single context as before the end, now idle, with no kernel
    // transaction and nothing linked below it.
    EXPECT_EQ(top(), context) << c.what;
    EXPECT_EQ(word(context, tp::next), 0) << c.what;
    EXPECT_EQ(state(), 0) << c.what;
    EXPECT_EQ(word(context, tp::tss), 0) << c.what << ": the kernel transaction is ended";
    EXPECT_EQ(dkhmu0_c(kernel::kw(kernel::area::state_hash)), entries) << c.what;
  }
  EXPECT_TRUE(committed_rows().empty());
}

TEST_F(TransactionContextTest, AConflictingTransactionEndsWithTheConflictAndLeavesNothing) {
  // The session begins first and the other session then commits key 9, so that commit falls inside
  // this transaction's lifetime. The insert of the same key still answers 0; the conflict shows
  // only at the commit.
  ASSERT_EQ(begin_request(1), 0);
  std::int32_t* other = other_session();
  begin(other);
  ASSERT_EQ(insert(a_, {9, 2}, other), 0);
  EXPECT_EQ(end(0, true, other), 0);
  ASSERT_EQ(insert_row(9), 0);
  EXPECT_EQ(end_request(end_kind::commit_request), code::conflict);
  EXPECT_EQ(u(ub::rvec_rcode), code::conflict);
  EXPECT_EQ(state(), 0);
  // Only the other session's {9, 2} remains, so the {9, 9} of the refused transaction was not
  // merged or written over it.
  EXPECT_EQ(committed_rows(), (std::vector<Row>{{9, 2}}));
}

TEST_F(TransactionContextTest, EndingTheTransactionEndsItsCursorsAndClearsTheirRowIds) {
  namespace rl = exec::row_id_list;
  // Lists as the fetch leaves them: the count of entries its batches filled after the
  // entries, and the entries past the count 0.
  struct Case {
    std::int32_t with_hold, status_after, filled;
  };
  // The plain cursor goes from status 3 to 7, and the one declared with hold keeps 3. Both still
  // lose their context and their row ids, since those belonged to the ended transaction.
  const Case cases[] = {{0, 7, 3}, {1, 3, 1}};
  constexpr std::int32_t rows = 3;
  ASSERT_EQ(begin_request(1), 0);
  std::vector<std::int32_t> ids;
  std::vector<std::int32_t> statements;
  for (const Case& c : cases) {
    const std::int32_t s = make_statement(1);
    word(s, stm::status) = 3;
    word(s, stm::with_hold) = c.with_hold;
    word(s, stm::tp) = top();
    const std::int32_t list = alloc(rl::words(rows));
    // rl::filled(n) is the index just behind n entries. For the case with one filled entry, the
    // words of that entry get 100 and up, the words of the other two stay 0, and the count behind
    // all three is 1.
    for (std::int32_t k = 0; k < rl::filled(rows); ++k)
      word(list, k) = k < rl::filled(c.filled) ? 100 + k : 0;
    word(list, rl::filled(rows)) = c.filled;
    word(s, stm::lrid) = list;
    word(s, stm::lridsz) = rows;
    ids.push_back(list);
    statements.push_back(s);
  }
  EXPECT_EQ(end_request(end_kind::commit_request), 0);
  for (std::size_t i = 0; i < statements.size(); ++i) {
    EXPECT_EQ(word(statements[i], stm::status), cases[i].status_after);
    EXPECT_EQ(word(statements[i], stm::tp), 0);
    for (std::int32_t k = 0; k < rl::filled(rows); ++k)
      EXPECT_EQ(word(ids[i], k), 0) << "every entry reads as 0";
    EXPECT_EQ(word(ids[i], rl::filled(rows)), 0) << "and none counts as filled";
  }
}

// --- Databank uses ------------------------------------------------------------------------------

TEST_F(TransactionContextTest, ClosesDuringATransactionWaitForItsEnd) {
  // Three references are added because three closes below succeed; each takes one back, which
  // leaves the databank with the count it had before the test.
  word(bank_dcb_, exec::dcb::refcount) += 3;
  const std::int32_t references = word(bank_dcb_, exec::dcb::refcount);
  const std::int32_t lid = kernel::testing::bank;
  const auto close_bank = [&](std::int32_t mode, std::int32_t seqno) {
    std::array<std::int32_t, 4> r{mode, usr_, lid, seqno};
    dscdb3(r.data());
    return r[0];
  };
  ASSERT_EQ(begin_request(1), 0);
  const std::int32_t use = bank_use(3);
  // With no statement counted, the entry lives only for the waiting closes, so the end of the
  // transaction has to remove it.
  word(use, trs::stm_count) = 0;
  // Mode 3 with sequence number 7 asks for a delete, mode 0 with -1 is a plain close. Both are
  // counted, and the later plain close must not wipe out the pending delete or its number.
  EXPECT_EQ(close_bank(3, 7), 0);
  EXPECT_EQ(close_bank(0, -1), 0);
  EXPECT_EQ(word(use, trs::cdb_count), 2);
  EXPECT_EQ(word(use, trs::delete_pending), 1);
  EXPECT_EQ(word(use, trs::delete_seqno), 7);
  EXPECT_EQ(word(bank_dcb_, exec::dcb::refcount), references) << "deferred";
  EXPECT_EQ(end_request(end_kind::rollback), 0);
  // The rollback drops the delete and carries out both waiting closes as plain ones, hence two
  // references fewer.
  EXPECT_EQ(word(bank_dcb_, exec::dcb::refcount), references - 2) << "plain closes after a rollback";
  EXPECT_EQ(u(ub::trs), 0) << "no statement uses it any more";
  EXPECT_EQ(close_bank(0, -1), 0);
  EXPECT_EQ(word(bank_dcb_, exec::dcb::refcount), references - 3) << "closed at once";
  EXPECT_EQ(close_bank(2, -1), services::databanks::code::bad_close_mode);
}

TEST_F(TransactionContextTest, TransactionViewAnswersTheOldView) {
  struct Case {
    std::int32_t before, request, answer, after;
  };
  // Request 0 selects view 3 and request 1 selects view 2, and the answer uses the same coding for
  // the view before. From view 2, request 0 answers 1 and leaves 3; repeating the current view
  // answers its own code.
  for (const Case c : {Case{2, 0, 1, 3}, Case{3, 1, 0, 2}, Case{2, 1, 1, 2}, Case{3, 0, 0, 3}}) {
    u(ub::transaction_view) = c.before;
    EXPECT_EQ(call(dssvt3, c.request), c.answer);
    EXPECT_EQ(u(ub::transaction_view), c.after);
  }
}

// --- Statement contexts ----------------------------------------------------------------------------

TEST_F(TransactionContextTest, AStatementContextIsParkedWithItsStatementAndCommittedWithIt) {
  u(ub::transaction_autocommit) = autocommit_on;
  const std::int32_t s = make_statement(3);
  EXPECT_EQ(call(dstpbeginstmt2, 0, s, 30), 0);
  const std::int32_t own = top();
  ASSERT_NE(own, 0);
  EXPECT_EQ(word(own, tp::owner_stm), s);
  EXPECT_EQ(word(own, tp::read_write_mode), 0) << "the statement changes data";
  ASSERT_EQ(insert_row(3), 0);
  // The block's first word tells the end of the statement how the fetch went: 0 here, so the
  // context is parked, and 3 further down for a fetch that reached the end.
  std::array<std::int32_t, 1> block{0};
  std::array<std::int32_t, 4> r{0, usr_, s, 30};
  dstpendstmt2_c(r.data(), 30, block.data());
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(top(), 0) << "parked";
  EXPECT_EQ(word(s, stm::tp), own);
  // The stack is empty at this point, so the commit can find its context only through the
  // statement it is given.
  EXPECT_EQ(call(dstpcommitstmt2, 0, s), 0);
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(word(s, stm::tp), 0);
  EXPECT_EQ(committed_rows(), (std::vector<Row>{{3, 3}}));

  // A fetch that reached the end of a read-only statement commits at once.
  const std::int32_t reader = make_statement(1, 1);
  u(ub::session_read_write_mode) = 31;
  EXPECT_EQ(call(dstpbeginstmt2, 0, reader, 32), 0);
  EXPECT_EQ(state(), 1);
  block[0] = 3;
  // The record is filled again because the previous call wrote its result over the first word.
  r = {0, usr_, reader, 0};
  dstpendstmt2_c(r.data(), 32, block.data());
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(state(), 0);
}

// A read-only cursor whose statement context commits at every fetch (WITH_HOLD 2) stays
// open over those commits; only its binding to the ended context goes.
TEST_F(TransactionContextTest, AReadOnlyCursorCommittedAsItGoesStaysOpen) {
  u(ub::transaction_autocommit) = autocommit_on;
  u(ub::session_read_write_mode) = 31;
  const std::int32_t reader = make_statement(1, 1);
  ASSERT_EQ(call(dstpbeginstmt2, 0, reader, 32), 0);
  // Has to run while the statement's context is open; it turns the cursor into with-hold kind 2,
  // the kind that commits at every fetch.
  dstpsetstmtwh2_c(reader);
  ASSERT_EQ(word(reader, stm::with_hold), 2);
  word(reader, stm::tp) = top();
  word(reader, stm::status) = 3;
  // The fetch has not reached the end here, so the commit comes from the with-hold kind and not
  // from an exhausted cursor.
  std::array<std::int32_t, 1> block{0};
  std::array<std::int32_t, 4> r{0, usr_, reader, 32};
  dstpendstmt2_c(r.data(), 32, block.data());
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(state(), 0) << "committed";
  EXPECT_EQ(word(reader, stm::status), 3) << "the cursor goes on";
  EXPECT_EQ(word(reader, stm::tp), 0);
}

// --- WITH HOLD ---------------------------------------------------------------------------------------

class WithHoldTest : public TransactionContextTest {
 protected:
  std::int32_t hold(std::int32_t s) {
    return call(dstpwithhold2, services::transactions::hold_kind::open, s);
  }
  std::int32_t release_hold(std::int32_t s) {
    return call(dstpwithhold2, services::transactions::hold_kind::close, s);
  }
  // Stands in for an open cursor by setting the status to 3 by hand. It reads one databank at
  // level 1, so a hold inside a transaction begins a kernel transaction for it.
  std::int32_t held_cursor() {
    const std::int32_t s = make_statement(1, 1);
    word(s, stm::with_hold) = 1;
    word(s, stm::status) = 3;
    return s;
  }
  // Counts the records in the session's list, including those whose cursor has already been
  // detached.
  std::int32_t held_count() const {
    std::int32_t n = 0;
    for (std::int32_t w = u(ub::wht); w != 0; w = word(w, wht::next)) ++n;
    return n;
  }
};

TEST_F(WithHoldTest, AHoldInAutocommitCreatesNothing) {
  u(ub::transaction_autocommit) = autocommit_on;
  const std::int32_t s = held_cursor();
  EXPECT_EQ(hold(s), 0);
  EXPECT_EQ(u(ub::wht), 0);
  EXPECT_EQ(word(s, stm::tp), 0);
  EXPECT_EQ(call(dstpwithhold2, 2, s), code::invalid_parameter);
}

// The request layer passes the with-hold record as three words (kind, session, statement): a
// refused kind logs those and reads nothing behind them.
TEST_F(WithHoldTest, ARefusedKindReadsOnlyTheThreeWordsOfItsRecord) {
  const std::int32_t s = held_cursor();
  for (const std::int32_t kind : {9, -1}) {
    std::array<std::int32_t, 3> record{kind, usr_, s};
    dstpwithhold2(record.data());
    EXPECT_EQ(record[0], code::invalid_parameter) << kind;
  }
}

TEST_F(WithHoldTest, ACursorClosedBeforeTheCommitLosesItsContextAndTheOtherSurvives) {
  ASSERT_EQ(begin_request(1), 0);
  const std::int32_t closed = held_cursor();
  const std::int32_t kept = held_cursor();
  ASSERT_EQ(hold(closed), 0);
  ASSERT_EQ(hold(kept), 0);
  ASSERT_EQ(held_count(), 2);
  const std::int32_t kept_context = word(kept, stm::tp);
  EXPECT_NE(word(kept_context, tp::tss), 0) << "begun over the running transaction";
  // The cursor is already bound to its hold context, and a second hold must not replace that
  // binding.
  EXPECT_EQ(hold(kept), code::other_transaction);
  // A read count above 0 makes the close of `closed` detach its context instead of ending it; with
  // 0 the list would shrink to one record at once.
  for (const std::int32_t s : {closed, kept}) word(word(s, stm::tp), tp::transaction_read_count) = 1;
  EXPECT_EQ(release_hold(closed), 0);
  EXPECT_EQ(word(closed, stm::tp), 0);
  EXPECT_EQ(held_count(), 2) << "detached, kept for the end of the transaction";
  ASSERT_EQ(insert_row(4), 0);
  // Read before the commit, because the number identifies the ended transaction in the list
  // checked afterwards.
  const std::int32_t number = word(top(), tp::transaction_number);

  EXPECT_EQ(end_request(end_kind::commit_request), 0);
  // The hand-over ends the detached context and marks the other record 3, survived, while the
  // cursor keeps the same context address.
  ASSERT_EQ(held_count(), 1);
  EXPECT_EQ(word(u(ub::wht), wht::stm), kept);
  EXPECT_EQ(word(u(ub::wht), wht::status), 3);
  EXPECT_EQ(word(kept, stm::status), 3);
  EXPECT_EQ(word(kept, stm::tp), kept_context);
  ASSERT_NE(u(ub::whtrl), 0);
  EXPECT_EQ(word(u(ub::whtrl), exec::whtrl::transaction_number), number);
  EXPECT_EQ(committed_rows(), (std::vector<Row>{{4, 4}}));

  // No transaction is active any more, so this close ends the context directly, and the last
  // record takes the list of transaction numbers with it.
  EXPECT_EQ(release_hold(kept), 0);
  EXPECT_EQ(u(ub::wht), 0);
  EXPECT_EQ(u(ub::whtrl), 0);
}

TEST_F(WithHoldTest, ARefusedHandOverRollsBackAndEndsEveryHoldContext) {
  ASSERT_EQ(begin_request(1), 0);
  const std::int32_t s = held_cursor();
  ASSERT_EQ(hold(s), 0);
  ASSERT_EQ(hold(held_cursor()), 0);
  // A databank the kernel does not know in the held cursor's uses.
  const std::int32_t ctx = word(s, stm::tp);
  const std::int32_t bogus = alloc(exec::dcb::words);
  word(bogus, exec::dcb::did) = 1;
  const std::int32_t use = alloc(exec::trs_save::words);
  word(use, trs::dcb) = bogus;
  word(ctx, tp::save_trs) = use;
  word(ctx, tp::transaction_read_count) = 1;
  ASSERT_EQ(insert_row(8), 0);

  // -45 is the kernel's own refusal, and hand_over subtracts the kernel offset from it, which
  // makes -16185.
  EXPECT_EQ(end_request(end_kind::commit_request), -45 - 16140);
  EXPECT_EQ(u(ub::wht), 0);
  // Clean-up unbinds the cursor from its context and turns its status from open, 3, to ended, 7,
  // so a later fetch cannot go on with it.
  EXPECT_EQ(word(s, stm::tp), 0);
  EXPECT_EQ(word(s, stm::status), 7);
  EXPECT_EQ(state(), 0);
  EXPECT_TRUE(committed_rows().empty());
}

// A held cursor opened while no transaction runs has a context not begun yet; a fetch
// brings it to the top and the end of the fetch takes it off again, still the cursor's, so
// that the commit that follows is not refused and the cursor stays held.
TEST_F(WithHoldTest, AHeldContextNotBegunGoesBackWithItsCursorAfterAFetch) {
  const std::int32_t s = held_cursor();
  ASSERT_EQ(hold(s), 0);
  const std::int32_t ctx = word(s, stm::tp);
  // This needs start mode 1: without a running transaction, a hold on a cursor with databank needs
  // creates a context in that mode only.
  ASSERT_NE(ctx, 0);
  EXPECT_EQ(word(ctx, tp::tss), 0) << "nothing to share";
  const std::int32_t before = top();
  EXPECT_EQ(call(dstpbeginstmt2, 0, s, 30), 0);
  EXPECT_EQ(top(), ctx);
  std::array<std::int32_t, 1> block{0};
  std::array<std::int32_t, 4> r{0, usr_, s, 30};
  dstpendstmt2_c(r.data(), 30, block.data());
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(top(), before);
  EXPECT_EQ(word(s, stm::tp), ctx);
  EXPECT_EQ(word(ctx, tp::owner_stm), s);

  EXPECT_EQ(end_request(end_kind::commit_request), 0);
  ASSERT_EQ(held_count(), 1);
  EXPECT_EQ(word(u(ub::wht), wht::stm), s);
  EXPECT_EQ(word(s, stm::tp), ctx);
  EXPECT_EQ(release_hold(s), 0);
}

TEST_F(WithHoldTest, TheEndOfATransactionWhoseTopIsAHoldContextIsRefused) {
  ASSERT_EQ(begin_request(1), 0);
  const std::int32_t s = held_cursor();
  ASSERT_EQ(hold(s), 0);
  const std::int32_t ctx = word(s, stm::tp);
  // Puts the hold context on top by hand, the position it has while a fetch runs. In that place
  // neither the close of the cursor nor a commit may end it.
  word(ctx, tp::next) = top();
  u(ub::tp) = ctx;
  EXPECT_EQ(release_hold(s), code::invalid_parameter);
  EXPECT_EQ(end_request(end_kind::commit_request), code::hold_commit);
  // Takes the context off again and clears its link, so that the rollback finds the real
  // transaction on top and can end the hold along with it.
  u(ub::tp) = word(ctx, tp::next);
  word(ctx, tp::next) = 0;
  EXPECT_EQ(end_request(end_kind::rollback), 0);
  EXPECT_EQ(u(ub::wht), 0);
}

// --- The end-transaction and settings requests -----------------------------------------------

// Code 47: 0 commits, any other value rolls back; a backup's transaction goes on; an XA
// branch's transaction begun by a client is not the session's to end.
TEST_F(TransactionContextTest, EndTransactionRequest) {
  ASSERT_EQ(begin_request(1), 0);
  EXPECT_EQ(call(dsetr3, 5), 0);
  EXPECT_EQ(state(), 0) << "rolled back";
  EXPECT_EQ(call(dsetr3, 0), 0) << "no transaction: the commit answers the context's 0";

  ASSERT_EQ(begin_request(1), 0);
  word(top(), tp::transaction_scope) = 4;
  EXPECT_EQ(call(dsetr3, 0), 0);
  EXPECT_EQ(state(), 1) << "the backup's transaction continues";
  // Restores the ordinary scope, since with scope 4 the last commit of this test would again leave
  // the transaction open.
  word(top(), tp::transaction_scope) = 1;

  u(ub::xaent) = 1;
  EXPECT_EQ(call(dsetr3, 0), code::not_started);
  EXPECT_EQ(u(ub::rvec_rcode), code::not_started);
  // The refusal leaves the branch's transaction untouched; once the XA word is cleared, the same
  // request commits it.
  EXPECT_EQ(state(), 1);
  u(ub::xaent) = 0;
  EXPECT_EQ(call(dsetr3, 0), 0);
  EXPECT_EQ(state(), 0);
}

// Code 87 applies its pairs in order; the first failing one ends the request and those
// before it stay applied.
TEST_F(TransactionContextTest, SettingsRequestAppliesPairsUntilOneFails) {
  namespace st = services::transactions::settings;
  const auto settings = [&](std::vector<std::int32_t> pairs) {
    // The third word counts single words on top of count_base, not pairs, so two pairs add 4. The
    // vector comes by value because the request takes a pointer it could write through.
    std::array<std::int32_t, 3> record{0, usr_, static_cast<std::int32_t>(st::count_base + pairs.size())};
    dsstr3(record.data(), pairs.data());
    return record[0];
  };
  u(ub::transaction_start) = 1;
  // The pair 6, 2 is applied and stays, then the pair 8, 5 fails. For a bad value the session
  // reports the value, for an unknown item, as with 16 below, the item number.
  EXPECT_EQ(settings({6, 2, 8, 5}), st::code::invalid_item);
  EXPECT_EQ(u(ub::transaction_start), 2);
  EXPECT_EQ(u(ub::rvec_opcode), 5) << "the value out of range";
  EXPECT_EQ(u(ub::rvec_rcode), st::code::invalid_item);
  EXPECT_EQ(settings({16, 1}), st::code::invalid_item);
  EXPECT_EQ(u(ub::rvec_opcode), 16) << "the unknown item";
  EXPECT_EQ(settings({13, 0}), st::code::diagnostics_size);
  EXPECT_EQ(settings({9, 15}), st::code::invalid_item) << "0 or 31, nothing between";

  // Items 11 and 12 set the session's value and the one for the next transaction together, which
  // is why both words are checked.
  EXPECT_EQ(settings({11, 7, 12, 31, 14, 40, 15, 0}), 0);
  EXPECT_EQ(u(ub::session_isolation_level), 7);
  EXPECT_EQ(u(ub::next_isolation_level), 7);
  EXPECT_EQ(u(ub::session_read_write_mode), 31);
  EXPECT_EQ(u(ub::next_read_write_mode), 31);
  EXPECT_EQ(u(ub::sess_diag_size), 40);

  // The 1 is no real record, only a sign that something is held, so it has to go back to 0 before
  // any request walks the list.
  u(ub::wht) = 1;
  EXPECT_EQ(settings({8, 9}), st::code::held_isolation);
  EXPECT_EQ(settings({8, 7}), 0) << "unchanged while held";
  u(ub::wht) = 0;

  ASSERT_EQ(begin_request(1), 0);
  // Setting the view is allowed inside a transaction and is kept; changing the isolation level is
  // not, so the request stops at its second pair.
  EXPECT_EQ(settings({7, 3, 8, 6}), st::code::already_started);
  EXPECT_EQ(u(ub::transaction_view), 3);
  EXPECT_EQ(settings({14, 0}), st::code::diagnostics_size) << "also inside a transaction";

  // A finished DDL statement's transaction is committed first.
  word(top(), tp::transaction_scope) = 2;
  // The same item that was refused above now passes, because scope 2 lets the request commit the
  // transaction before it applies the level.
  EXPECT_EQ(settings({8, 6}), 0);
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(u(ub::next_isolation_level), 6);
}

TEST_F(TransactionContextTest, StartModeRequestTakesOnlyKnownModes) {
  u(ub::transaction_start) = 2;
  // The answer is the mode before the request, whether or not the new one was taken: 7 and 0 leave
  // the mode alone, 3 replaces it.
  EXPECT_EQ(call(dssts3, 7), 2);
  EXPECT_EQ(u(ub::transaction_start), 2);
  EXPECT_EQ(call(dssts3, 3), 2);
  EXPECT_EQ(call(dssts3, 0), 3);
  EXPECT_EQ(u(ub::transaction_start), 3);
}

}  // namespace
}  // namespace tavik::testing
