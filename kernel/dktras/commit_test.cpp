// Tests of commit and apply: batches with logging on, special kinds applied at once, the
// commit set bookkeeping, the write set's own end record after securing, the statuses an
// apply lets pass, an unknown function code, a create with a key description, a failed
// apply that keeps its records, a change the log cannot take kept for the restart, restart
// sets (given back after their marker; LOGDB's catch-up of log records a copy missed), the
// multi-user hand-over to a background thread run from the test, and the group-commit
// wait.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "kernel/dkbtrs/index_build.h"
#include "kernel/dkenvs/kernel_start.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkfnd0s/key_search.h"
#include "kernel/dktras/transaction_internal.h"
#include "kernel/dktras/transaction_test_support.h"
#include "runtime/files/io_faults.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/test_support.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::kernel::testing {
namespace {

namespace at = txn::area_txn;
namespace se = txn::state_entry;

// Entries in a state.
std::int32_t entries_in_state(std::int32_t state) {
  std::int32_t n = 0;
  for (std::int32_t e = kw(area::first_state_entry); e <= kw(area::last_state_entry);
       e += state_entry_words()) {
    if (txn::state_word(e, se::number) != 0 && txn::state_word(e, se::state) == state) ++n;
  }
  return n;
}

class CommitTest : public TransactionTest {
 protected:
  // Logging on: the log table's word is set (nothing of ours is of the logged kind).
  static void logging_on() { kw(area_sysdb::registry_table) = 1; }

  // One committed change in a transaction of its own.
  std::int32_t commit_one(std::int32_t code, std::int32_t account, std::int32_t balance,
                          std::int32_t transaction_kind = ws::ordinary_kind) {
    Txn t;
    if (const std::int32_t s = begin(t); s != 0) return s;
    if (const std::int32_t s = change(t, code, account, balance); s != 0) return s;
    return end(t, ws::end_commit, transaction_kind);
  }

  // Creates LOGDB of `pages` pages with its log and opens it, which turns logging on: the
  // log's open-table entry.
  std::int32_t open_logdb(std::int32_t pages = 100) {
    EXPECT_EQ(create_databank("LOG", databank_id::logdb, pages), 0);
    EXPECT_GT(create_table(databank_id::logdb, seq::table_type * 10 + 1, ws::restart::log_table, 0, 0), 0);
    EXPECT_EQ(close_databank(databank_id::logdb), 0);
    EXPECT_EQ(open_databank("LOG", databank_id::logdb), 0);
    return kw(area_sysdb::registry_table);
  }

  // Appends `marks` statement marks (never applied) of 12000 bytes: no two share one of
  // the write set's 16K data pages.
  static void pad_write_set(const Txn& t, std::int32_t marks) {
    std::vector<std::int32_t> mark(3000, 0);
    mark[ws::record::code] = ws::code::mark;
    mark[ws::record::transaction] = t.number;
    for (std::int32_t i = 0; i < marks; ++i) append(t.write_set, mark);
  }

  // A shadow copy of the bank out of use, sequence number 7, chained after the bank's entry.
  std::int32_t add_offline_shadow(std::int32_t check_pending) {
    const std::int32_t shadow = dkhma0_c(kw(area::databank_hash));
    EXPECT_GT(shadow, 0);
    if (shadow <= 0) return 0;
    kw(shadow + dbce::id) = bank;
    kw(shadow + dbce::offline) = offline_shadow_unused;
    kw(shadow + dbce::sequence) = 7;
    kw(shadow + dbce::check_pending) = check_pending;
    kw(kw(base_ + table_entry::databank) + dbce::next_copy) = shadow;
    return shadow;
  }
  void remove_shadow(std::int32_t shadow) {
    kw(kw(base_ + table_entry::databank) + dbce::next_copy) = 0;
    kw(shadow + dbce::id) = 0;
    dkhmp0_c(kw(area::databank_hash), shadow);
  }
};

TEST_F(CommitTest, WithLoggingOnFourCommitsWaitAndTheFifthAppliesAllInExecutionOrder) {
  logging_on();
  // The insert first, then updates: applied out of order, an update would meet no row.
  ASSERT_EQ(commit_one(ws::code::insert, 7, 1), 0);
  for (std::int32_t balance = 2; balance <= 4; ++balance)
    ASSERT_EQ(commit_one(ws::code::update, 7, balance), 0);
  EXPECT_EQ(entries_in_state(txn::state::committed), 4);
  EXPECT_EQ(committed(7), -1);
  EXPECT_EQ(kw(at::applied_execution), 0);
  ASSERT_EQ(commit_one(ws::code::update, 7, 5), 0);
  EXPECT_EQ(entries_in_state(txn::state::committed), 0);
  EXPECT_EQ(committed(7), 5);
  EXPECT_EQ(kw(at::applied_execution), 5);
  EXPECT_EQ(kw(at::secured_execution), 5);
  EXPECT_EQ(kw(at::secured_count), 5);
  EXPECT_EQ(kw(area_commit::limit_page), kw(area_commit::end_page));
  EXPECT_EQ(kw(area_commit::limit_word), kw(area_commit::end_word));
}

// A stop with commits waiting for their batch applies them before the databanks close:
// their records name open-table entries that a start in the same process no longer has.
TEST_F(CommitTest, TheKernelStopAppliesTheCommitsWaitingForTheirBatch) {
  logging_on();
  ASSERT_EQ(commit_one(ws::code::insert, 7, 1), 0);
  ASSERT_EQ(commit_one(ws::code::update, 7, 2), 0);
  ASSERT_EQ(entries_in_state(txn::state::committed), 2);
  dkend1();
  EXPECT_EQ(entries_in_state(txn::state::committed), 0);
  EXPECT_EQ(kw(at::applied_execution), 2);
  ASSERT_EQ(open_databank("TRANS", databank_id::transdb), 0);
  ASSERT_EQ(open_databank("BANK", bank), 0);
  reopen_accounts(1);
  EXPECT_EQ(committed(7), 2);
}

TEST_F(CommitTest, ASpecialKindAppliesAtOnceWithTheCommitsWaiting) {
  logging_on();
  ASSERT_EQ(commit_one(ws::code::insert, 1, 10), 0);
  EXPECT_EQ(committed(1), -1);
  ASSERT_EQ(commit_one(ws::code::insert, 2, 20, ws::special_kind_1), 0);
  EXPECT_EQ(committed(1), 10);
  EXPECT_EQ(committed(2), 20);
  EXPECT_EQ(kw(at::special_commit), kw(at::commit_counter));
}

TEST_F(CommitTest, LoggingOffAppliesEachCommitAndKeepsItsRecordsInTheCommitSet) {
  ASSERT_EQ(commit_one(ws::code::insert, 4, 40), 0);
  EXPECT_EQ(committed(4), 40);
  ASSERT_EQ(commit_one(ws::code::erase, 4, 0), 0);
  EXPECT_EQ(committed(4), -1);
  // The commit set holds both transactions: change, end record, change, end record.
  txn::detail::Cursor c(kw(area_sysdb::commit_set_table));
  std::vector<std::int32_t> codes;
  while (c.next() == 0) codes.push_back(c.rec(ws::record::code));
  EXPECT_EQ(codes,
            (std::vector<std::int32_t>{ws::code::insert, ws::code::end, ws::code::erase, ws::code::end}));
  EXPECT_EQ(kw(at::in_commit_phase), 0);
  EXPECT_EQ(kw(txn::area_txn::entries_in_use), 0);
}

// The log and restart-set appends of a commit take a cursor with room for their record alone.
TEST_F(CommitTest, AnAppendOnlyCursorAppendsItsRecordAndRefusesToRead) {
  const std::int32_t set = kw(area_sysdb::commit_set_table);
  const std::vector<std::int32_t> record = change_record(Txn{}, ws::code::insert, 7, 70);
  const auto length = static_cast<std::int32_t>(record.size());
  txn::detail::Cursor out{txn::detail::Cursor::AppendOnly{length}};
  std::copy(record.begin(), record.end(), out.record());
  ASSERT_EQ(out.append_to(set, length, 0, nullptr, nullptr), 0);
  EXPECT_EQ(out.next(), err::bad_parameter);
  EXPECT_EQ(out.previous(), err::bad_parameter);
  txn::detail::Cursor c(set);
  ASSERT_EQ(c.next(), 0);
  EXPECT_EQ(std::vector<std::int32_t>(c.record(), c.record() + c.length()), record);
  EXPECT_EQ(c.next(), seq::end_of_table);
}

TEST_F(CommitTest, ACommitWhoseCommitSetWriteFailsIsNotReportedAndChangesNothing) {
  Txn t;
  ASSERT_EQ(begin(t), 0);
  ASSERT_EQ(change(t, ws::code::insert, 13, 130), 0);
  arm_io_failure(IoKind::write, 1, EIO);
  EXPECT_LT(end(t), 0);
  disarm_io_faults();
  EXPECT_EQ(t.end_tss, 0);  // released
  EXPECT_EQ(kw(at::in_commit_phase), 0);
  EXPECT_EQ(kw(at::secured_count), 0);
  EXPECT_EQ(kw(txn::area_txn::entries_in_use), 0);
  EXPECT_EQ(committed(13), -1);
}

TEST_F(CommitTest, WithoutAUsableCopyOfTransdbACommitIsRefused) {
  // Nothing could be written to the commit set: reporting the commit would promise a
  // change that no disk holds. With logging on the commit would wait unapplied.
  logging_on();
  Txn t;
  t.write_set = queue_table(bank);  // the write set stays readable
  t.read_set = queue_table(bank);
  ASSERT_EQ(begin(t), 0);
  ASSERT_EQ(change(t, ws::code::insert, 14, 140), 0);
  const std::int32_t transdb = kw(area::transdb_entry);
  kw(transdb + dbce::offline) = offline_shadow_unused;
  const std::int32_t status = end(t);
  kw(transdb + dbce::offline) = offline_accessible;
  EXPECT_EQ(status, err::inaccessible);
  EXPECT_EQ(t.end_tss, 0);  // released
  EXPECT_EQ(kw(at::in_commit_phase), 0);
  EXPECT_EQ(kw(at::secured_count), 0);
  EXPECT_EQ(committed(14), -1);
}

TEST_F(CommitTest, AnOlderAppliedEntryGoesWithTheNewerOneReaderSeeTheLatestValue) {
  ASSERT_EQ(commit_one(ws::code::insert, 50, 1), 0);
  Txn old_reader;  // keeps the next commit's entry (its snapshot may need it)
  ASSERT_EQ(begin(old_reader), 0);
  ASSERT_EQ(commit_one(ws::code::update, 50, 2), 0);
  EXPECT_EQ(entries_in_state(txn::state::applied), 1);
  ASSERT_EQ(end(old_reader, ws::end_rollback), 0);
  ASSERT_EQ(commit_one(ws::code::update, 50, 3), 0);
  EXPECT_EQ(entries_in_state(txn::state::applied), 0);
  Txn reader;
  ASSERT_EQ(begin(reader), 0);
  EXPECT_EQ(read(reader, 50), 3);
  EXPECT_EQ(end(reader, ws::end_rollback), 0);
}

TEST(ApplyStatus, OnlyAlreadyThereAndNotFoundLetTheRecordGo) {
  struct Case {
    std::int32_t status;
    ApplyOutcome outcome;
  };
  for (const Case c :
       {Case{0, ApplyOutcome::done}, Case{change_key_exists, ApplyOutcome::benign},
        Case{change_no_record, ApplyOutcome::benign}, Case{err::invalid_table_id, ApplyOutcome::benign},
        Case{err::root_entry_missing, ApplyOutcome::benign},
        Case{err::disk_full_21, ApplyOutcome::kept_for_restart},
        Case{err::data_io_undefined, ApplyOutcome::kept_for_restart},
        Case{err::io_error, ApplyOutcome::kept_for_restart},
        // Errors nobody foresaw keep the record too: a change is never dropped unseen.
        Case{err::corrupt_data_page, ApplyOutcome::kept_for_restart},
        Case{err::record_length_invalid, ApplyOutcome::kept_for_restart},
        Case{err::internal_inconsistency, ApplyOutcome::kept_for_restart}}) {
    EXPECT_EQ(classify_apply_status(c.status), c.outcome) << c.status;
  }
}

TEST_F(CommitTest, AnUnknownFunctionCodeIsAnInternalError) {
  txn::detail::Cursor c;
  c.rec(ws::record::code) = 27;
  c[seq::block::length] = ws::record::key;
  EXPECT_DEATH(dkptr1_c(c.data(), 1), "");
}

TEST_F(CommitTest, AShortLobDirectoryRecordIsReadWithinItsBlock) {
  // The LOB cache step builds a cache block from the record: a record shorter than that
  // block's words must not make it write or read past its end.
  Txn t;
  ASSERT_EQ(begin(t), 0);
  auto r = change_record(t, ws::code::erase, 8, 80);
  r[ws::record::table_kind] = ws::lob_directory_kind;
  txn::detail::Cursor c;
  std::copy(r.begin(), r.end(), c.record());
  c[seq::block::length] = static_cast<std::int32_t>(r.size());
  dkptr1_c(c.data(), 1);
  EXPECT_EQ(c.rec(ws::record::code), ws::code::erase);
  EXPECT_EQ(end(t, ws::end_rollback), 0);
}

TEST_F(CommitTest, PassiveCodesAreNotApplied) {
  for (const std::int32_t code : {ws::code::old_image, 52, ws::code::cancelled, ws::code::mark}) {
    Txn t;
    ASSERT_EQ(begin(t), 0);
    auto r = change_record(t, code, 8, 80);
    txn::detail::Cursor c;
    std::copy(r.begin(), r.end(), c.record());
    c[seq::block::length] = static_cast<std::int32_t>(r.size());
    EXPECT_EQ(dkptr1_c(c.data(), 1), 0) << code;
    EXPECT_EQ(committed(8), -1) << code;
    EXPECT_EQ(end(t, ws::end_rollback), 0);
  }
}

// The clock's date-time digits now, the form of a logged end record's time stamp.
std::string clock_digits() {
  std::string digits(ws::end_record::time_stamp_bytes, ' ');
  pdtmd0(digits.data());
  return digits;
}

// The open-table entry of the restart set of databank `id`, 0 when there is none.
std::int32_t restart_set(std::int32_t id) {
  for (std::int32_t e = kw(area::first_table_entry); e <= kw(area::last_table_entry);
       e += table_entry_words) {
    if (kw(e + table_entry::key) == id && kw(e + table_entry::databank) == kw(area::transdb_entry)) return e;
  }
  return 0;
}

TEST_F(CommitTest, ChangesOfADatabankWithAnOfflineShadowGoToItsRestartSet) {
  const std::int32_t shadow = add_offline_shadow(1);
  ASSERT_GT(shadow, 0);
  // Check pending: the apply routes each record; none: the commit catches up after it.
  for (const std::int32_t pending : {1, 0}) {
    kw(shadow + dbce::check_pending) = pending;
    if (pending == 0) {
      // What a securing that failed half way leaves in the commit set: a change without
      // its end record. The catch-up must not take it for the next transaction's.
      Txn failed;
      failed.number = 777777;
      const auto end =
          append(kw(area_sysdb::commit_set_table), change_record(failed, ws::code::insert, 99, 9));
      kw(area_commit::end_page) = end[0];
      kw(area_commit::end_word) = end[1];
    }
    ASSERT_EQ(commit_one(ws::code::insert, 30 + pending, 1), 0);
    EXPECT_EQ(committed(30 + pending), 1);
  }
  remove_shadow(shadow);

  const std::int32_t set = restart_set(bank);
  ASSERT_GT(set, 0);
  txn::detail::Cursor c(set);
  ASSERT_EQ(c.next(), 0);
  EXPECT_EQ(c.rec(ws::record::code), ws::restart::marker_one_copy);
  EXPECT_EQ(c.rec(ws::restart::marker_databank_id), bank);
  EXPECT_EQ(c.rec(ws::restart::marker_sequence), 7);
  for (const std::int32_t account : {31, 30}) {
    ASSERT_EQ(c.next(), 0);
    // The replay reads the function code: the record keeps it.
    EXPECT_EQ(c.rec(ws::record::code), ws::code::insert);
    EXPECT_EQ(c.rec(ws::record::check), accounts);
    EXPECT_EQ(c.rec(ws::record::key), change_record(Txn{}, ws::code::insert, account, 0)[ws::record::key]);
  }
  EXPECT_EQ(c.next(), seq::end_of_table);
}

// The catch-up's records reach the restart set in the flush that follows it. Whichever
// write of the apply fails: either the failure is counted, the commit set is kept and the
// restart routes the change to the restart set again, or the records are in the file.
TEST_F(CommitTest, AFailedFlushAfterTheCatchUpKeepsTheCommitSetForTheRestart) {
  const std::int32_t key = change_record(Txn{}, ws::code::insert, 30, 0)[ws::record::key];
  const auto holds_the_change = [key](std::int32_t set) {
    txn::detail::Cursor c(set);
    while (c.next() == 0) {
      if (c.rec(ws::record::code) == ws::code::insert && c.rec(ws::record::key) == key) return true;
    }
    return false;
  };
  bool failed = false;
  for (std::uint32_t failing = 1; failing <= 10; ++failing) {
    SCOPED_TRACE(::testing::Message() << "write " << failing << " fails");
    if (failing > 1) {
      TearDown();
      SetUp();
    }
    logging_on();  // the commit waits for its batch
    ASSERT_EQ(commit_one(ws::code::insert, 30, 1), 0);
    const std::int32_t shadow = add_offline_shadow(0);
    ASSERT_GT(shadow, 0);
    arm_io_failure(IoKind::write, failing, EIO);
    const std::int32_t status = apply_secured_commits();
    disarm_io_faults();
    remove_shadow(shadow);
    if (kw(area_commit::apply_failures) != 0) {
      failed = true;
      EXPECT_NE(status, 0);
      EXPECT_FALSE(kw(area_commit::limit_page) == kw(area_commit::end_page) &&
                   kw(area_commit::limit_word) == kw(area_commit::end_word));
      EXPECT_EQ(kw(at::secured_execution), 0);
      dkend1();
      ASSERT_EQ(open_databank("TRANS", databank_id::transdb), 0);
      const TableCall set = open_table(1, databank_id::transdb, open_anonymous, bank);
      ASSERT_EQ(set.status, 0);
      EXPECT_TRUE(holds_the_change(set.entry));
      continue;
    }
    EXPECT_EQ(status, 0);
    // What the file holds, as a stop of the machine would leave it: the pool's pages dropped.
    std::array<std::int32_t, request::words> forget{};
    forget[request::databank] = kw(area::transdb_entry);
    ASSERT_EQ(dkpag0_c(forget.data(), flush_mode::forget), 0);
    const std::int32_t set = restart_set(bank);
    ASSERT_GT(set, 0);
    EXPECT_TRUE(holds_the_change(set)) << "the caught-up record is not in the file";
  }
  EXPECT_TRUE(failed);
}

TEST_F(CommitTest, WithoutLogdbALoggedRecordGoesToItsRestartSetAfterMarker32) {
  Txn t;
  ASSERT_EQ(begin(t), 0);
  const auto r = change_record(t, ws::code::insert, 40, 4);
  txn::detail::Cursor c;
  std::copy(r.begin(), r.end(), c.record());
  c[seq::block::length] = static_cast<std::int32_t>(r.size());
  dkptl0_c(c.data(), 9);
  EXPECT_EQ(c.rec(ws::record::code), ws::code::insert);
  const std::int32_t set = restart_set(ws::restart::logdb_table);
  ASSERT_GT(set, 0);
  txn::detail::Cursor read(set);
  ASSERT_EQ(read.next(), 0);
  EXPECT_EQ(read.rec(ws::record::code), ws::restart::marker_all_copies);
  ASSERT_EQ(read.next(), 0);
  EXPECT_EQ(read.rec(ws::record::code), ws::code::insert);  // the function code stays for the log
  EXPECT_EQ(read.rec(ws::record::transaction), 9);          // word 1 carries the execution number
  EXPECT_EQ(end(t, ws::end_rollback), 0);
}

TEST_F(CommitTest, ARestartSetIsGivenBackAfterItsMarkerAndStartsANewSegmentWhenMetAgain) {
  constexpr std::int32_t id = 77;
  const auto route = [&](std::int32_t sequence, std::int32_t account) {
    const auto r = change_record(Txn{}, ws::code::insert, account, 0);
    txn::detail::Cursor c;
    std::copy(r.begin(), r.end(), c.record());
    c[seq::block::length] = static_cast<std::int32_t>(r.size());
    c[seq::block::mode] = 5;
    return dkars1_c(c.data(), id, sequence);
  };
  ASSERT_EQ(route(-1, 1), 0);
  const std::int32_t set = restart_set(id);
  ASSERT_GT(set, 0);
  // Given back: nobody holds it, so the replay at the databank's open can take it.
  EXPECT_EQ(kw(set + table_entry::use_count), 0);
  EXPECT_EQ(kw(set + table_entry::access_mode), table_entry::unused_mode);
  ASSERT_EQ(route(4, 2), 0);  // the set is found: the record joins the segment
  EXPECT_EQ(kw(set + table_entry::use_count), 0);
  // Its entry removed (as the replay's close does), the next record opens a new segment.
  std::array<std::int32_t, close_block::words> close{};
  close[close_block::mode] = table_close_remove;
  close[close_block::entry] = set;
  close[close_block::check] = id;
  dkclt1(close.data());
  ASSERT_EQ(close[close_block::mode], 0);
  ASSERT_EQ(restart_set(id), 0);
  ASSERT_EQ(route(4, 3), 0);

  struct Expected {
    std::int32_t code;
    std::int32_t word2;  // a marker's databank identifier; a change's first key word
    std::int32_t word3;  // a marker's sequence number
  };
  const auto key = [&](std::int32_t account) {
    return change_record(Txn{}, ws::code::insert, account, 0)[ws::record::key];
  };
  txn::detail::Cursor c(restart_set(id));
  for (const Expected& e :
       {Expected{ws::restart::marker_all_copies, id, -1}, Expected{ws::code::insert, key(1), 0},
        Expected{ws::code::insert, key(2), 0}, Expected{ws::restart::marker_one_copy, id, 4},
        Expected{ws::code::insert, key(3), 0}}) {
    ASSERT_EQ(c.next(), 0);
    EXPECT_EQ(c.rec(ws::record::code), e.code);
    if (e.code == ws::code::insert) {
      EXPECT_EQ(c.rec(ws::record::key), e.word2);
    } else {
      EXPECT_EQ(c.rec(ws::restart::marker_databank_id), e.word2);
      EXPECT_EQ(c.rec(ws::restart::marker_sequence), e.word3);
    }
  }
  EXPECT_EQ(c.next(), seq::end_of_table);
}

TEST_F(CommitTest, LogRecordsALogdbCopyMissedReachLogdbsRestartSetOnceWithTheirEndRecord) {
  // LOGDB with its log (logging on), and a shadow of it out of use, sequence number 9.
  const std::int32_t log = open_logdb();
  const std::int32_t logdb = kw(area::logdb_entry);
  ASSERT_GT(logdb, 0);
  ASSERT_GT(log, 0);
  const std::int32_t shadow = dkhma0_c(kw(area::databank_hash));
  ASSERT_GT(shadow, 0);
  kw(shadow + dbce::id) = databank_id::logdb;
  kw(shadow + dbce::offline) = offline_shadow_unused;
  kw(shadow + dbce::sequence) = 9;
  kw(logdb + dbce::next_copy) = shadow;
  constexpr std::int32_t logged_kind = 3;
  const std::int32_t master = kw(base_ + table_entry::databank);
  const std::int32_t own_kind = kw(master + dbce::kind);
  kw(master + dbce::kind) = logged_kind;
  logged_bank_ = true;
  // Check pending: the log routes each record; none: the commit catches up after it.
  std::array<std::int32_t, 2> execution{};
  for (const std::int32_t pending : {1, 0}) {
    kw(shadow + dbce::check_pending) = pending;
    ASSERT_EQ(commit_one(ws::code::insert, 50 + pending, 5, ws::special_kind_1), 0);
    execution[static_cast<std::size_t>(pending)] = kw(at::execution_counter);
    EXPECT_EQ(committed(50 + pending), 5);
  }
  kw(master + dbce::kind) = own_kind;
  kw(logdb + dbce::next_copy) = 0;
  kw(shadow + dbce::id) = 0;
  dkhmp0_c(kw(area::databank_hash), shadow);

  const auto key = [&](std::int32_t account) {
    return change_record(Txn{}, ws::code::insert, account, 0)[ws::record::key];
  };
  // The master's log holds both changes.
  txn::detail::Cursor in_log(log);
  for (const std::int32_t account : {51, 50}) {
    ASSERT_EQ(in_log.next(), 0);
    EXPECT_EQ(in_log.rec(ws::record::key), key(account));
  }
  EXPECT_EQ(in_log.next(), seq::end_of_table);
  // The restart set: each change once, in the log's form, the caught-up one with its end.
  struct Expected {
    std::int32_t code;
    std::int32_t account;
    std::int32_t execution;
  };
  txn::detail::Cursor c(restart_set(ws::restart::logdb_table));
  ASSERT_EQ(c.next(), 0);
  EXPECT_EQ(c.rec(ws::record::code), ws::restart::marker_one_copy);
  EXPECT_EQ(c.rec(ws::restart::marker_databank_id), databank_id::logdb);
  EXPECT_EQ(c.rec(ws::restart::marker_sequence), 9);
  for (const Expected& e :
       {Expected{ws::code::insert, 51, execution[1]}, Expected{ws::code::insert, 50, execution[0]},
        Expected{ws::code::end, 0, execution[0]}}) {
    ASSERT_EQ(c.next(), 0);
    EXPECT_EQ(c.rec(ws::record::code), e.code);
    EXPECT_EQ(c.rec(ws::record::transaction), e.execution);
    if (e.code == ws::code::insert) {
      EXPECT_EQ(c.rec(ws::record::key), key(e.account));
    } else {
      EXPECT_EQ(c.length(), ws::end_record::logged_words);
    }
  }
  EXPECT_EQ(c.next(), seq::end_of_table);
  EXPECT_EQ(restart_set(bank), 0);
  logged_bank_ = false;
  EXPECT_EQ(close_databank(databank_id::logdb), 0);
}

// A logged transaction's end record follows its changes into the log with the clock's 16
// date-time digits in words 16-19, which order as text (a restore from the log bounds its
// transactions by them).
TEST_F(CommitTest, TheLoggedEndRecordCarriesTheClocksDateTimeDigits) {
  const std::int32_t log = open_logdb();
  ASSERT_GT(log, 0);
  constexpr std::int32_t logged_kind = 3;
  const std::int32_t master = kw(base_ + table_entry::databank);
  const std::int32_t own_kind = kw(master + dbce::kind);
  const std::int32_t system = kw(area_sysdb::system_entry);
  kw(master + dbce::kind) = logged_kind;
  kw(area_sysdb::system_entry) = master;  // end records are logged with the system databank's
  logged_bank_ = true;
  const std::string before = clock_digits();
  ASSERT_EQ(commit_one(ws::code::insert, 60, 6, ws::special_kind_1), 0);
  const std::string after = clock_digits();
  logged_bank_ = false;
  kw(area_sysdb::system_entry) = system;
  kw(master + dbce::kind) = own_kind;

  txn::detail::Cursor c(log);
  ASSERT_EQ(c.next(), 0);
  EXPECT_EQ(c.rec(ws::record::code), ws::code::insert);
  ASSERT_EQ(c.next(), 0);
  ASSERT_EQ(c.rec(ws::record::code), ws::code::end);
  EXPECT_EQ(c.length(), ws::end_record::logged_words);
  const std::string_view stamp = ws::end_record::time_stamp_text(c.record());
  EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string_view::npos) << stamp;
  EXPECT_LE(before, stamp);
  EXPECT_GE(after, stamp);
  EXPECT_EQ(c.next(), seq::end_of_table);
  EXPECT_EQ(close_databank(databank_id::logdb), 0);
}

// A change the log could not take is missing from it: the commit counts as not applied,
// so that the commit set keeps it, and the restart hands it to LOGDB's restart set.
TEST_F(CommitTest, AChangeTheLogCannotTakeKeepsItsCommitForTheRestart) {
  // LOGDB's file grows a page at a time from the least a databank holds: the log's first
  // append has to grow it.
  const tavik::testing::ScopedEnv one_page("TAVIK_EXTEND", "1");
  const std::int32_t log = open_logdb(header_page_id + 1);
  ASSERT_GT(log, 0);
  constexpr std::int32_t logged_kind = 3;
  kw(kw(base_ + table_entry::databank) + dbce::kind) = logged_kind;
  logged_bank_ = true;
  ASSERT_EQ(commit_one(ws::code::insert, 70, 7), 0);  // waits for its batch
  ASSERT_EQ(entries_in_state(txn::state::committed), 1);
  const std::int32_t execution = kw(at::execution_counter);
  arm_io_failure(IoKind::extend, 1, ENOSPC);
  EXPECT_EQ(apply_secured_commits(), err::disk_full_22);  // LOGDB's own full-disk code
  disarm_io_faults();
  logged_bank_ = false;
  EXPECT_EQ(committed(70), 7);  // the table took it
  txn::detail::Cursor in_log(log);
  EXPECT_EQ(in_log.next(), seq::end_of_table);
  EXPECT_EQ(kw(area_commit::apply_failures), 1);
  EXPECT_FALSE(kw(area_commit::limit_page) == kw(area_commit::end_page) &&
               kw(area_commit::limit_word) == kw(area_commit::end_word));
  EXPECT_EQ(kw(at::secured_execution), 0);

  // LOGDB, out of use since, had its copy's records caught up after the apply; a clean
  // stop keeps the commit set all the same, and the restart routes the change again.
  dkend1();
  ASSERT_EQ(open_databank("TRANS", databank_id::transdb), 0);
  const TableCall set = open_table(1, databank_id::transdb, open_anonymous, ws::restart::logdb_table);
  ASSERT_EQ(set.status, 0);
  txn::detail::Cursor c(set.entry);
  for (const std::int32_t marker : {ws::restart::marker_one_copy, ws::restart::marker_all_copies}) {
    ASSERT_EQ(c.next(), 0);
    EXPECT_EQ(c.rec(ws::record::code), marker);
    EXPECT_EQ(c.rec(ws::restart::marker_databank_id), databank_id::logdb);
    for (const std::int32_t code : {ws::code::insert, ws::code::end}) {
      ASSERT_EQ(c.next(), 0);
      EXPECT_EQ(c.rec(ws::record::code), code) << marker;
      EXPECT_EQ(c.rec(ws::record::transaction), execution) << marker;
    }
  }
  EXPECT_EQ(c.next(), seq::end_of_table);
}

// The data pages a write set's records lie on.
std::int32_t data_pages_of(std::int32_t write_set) {
  txn::detail::Cursor c(write_set);
  std::int32_t pages = 0;
  for (std::int32_t page = 0; c.next() == 0;) {
    if (c[seq::block::page] != page) ++pages;
    page = c[seq::block::page];
  }
  return pages;
}

TEST_F(CommitTest, TheWriteSetsOwnEndRecordTakesTheOutcomeNumbersAndDataPages) {
  for (const std::int32_t padding : {0, 2}) {
    Txn t;
    ASSERT_EQ(begin(t), 0);
    ASSERT_EQ(change(t, ws::code::insert, 60 + padding, padding), 0);
    pad_write_set(t, padding);
    ASSERT_EQ(end(t), 0);
    EXPECT_EQ(committed(60 + padding), padding);
    const std::int32_t pages = data_pages_of(t.write_set);
    EXPECT_EQ(pages > 1, padding > 0);
    txn::detail::Cursor own(t.write_set);
    ASSERT_EQ(own.previous(), 0);
    ASSERT_EQ(own.rec(ws::record::code), ws::code::end);
    EXPECT_EQ(own.rec(ws::end_record::outcome), ws::outcome::committed);
    EXPECT_EQ(own.rec(ws::end_record::execution_number), kw(at::execution_counter));
    EXPECT_EQ(own.rec(ws::end_record::commit_number), kw(at::commit_counter));
    EXPECT_EQ(own.rec(ws::end_record::data_pages), pages);
    // The same words as the commit set's copy.
    txn::detail::Cursor secured(kw(area_sysdb::commit_set_table));
    ASSERT_EQ(secured.previous(), 0);
    ASSERT_EQ(secured.length(), own.length());
    for (std::int32_t w = 0; w < own.length(); ++w) EXPECT_EQ(secured.rec(w), own.rec(w)) << w;
  }
}

TEST_F(CommitTest, ACreateWithAKeyDescriptionStoresAttachesAndRaisesIt) {
  constexpr std::int32_t collation = 3;
  // Two byte segments, the second descending, over the 4-byte key; the width word 6 is
  // the key length, which the segments must cover.
  const std::vector<std::int32_t> description{
      2, collation, key_desc::kind_bytes, 2, 0, 0, -key_desc::kind_bytes, 2, 0, 0, key_desc::end_mark};
  struct Case {
    const char* name;
    std::int32_t code;
    std::int32_t key_length;
    std::int32_t status;
    bool described;
  };
  std::int32_t table_id = 700;
  for (const Case& k : {Case{"described", ws::code::create_keyed_table, 4, 0, true},
                        // Segments that do not cover the key: the table stays, undescribed.
                        Case{"refused", ws::code::create_keyed_table, 6, err::bad_parameter, false},
                        Case{"plain create", ws::code::create_table, 4, 0, false}}) {
    ++table_id;
    txn::detail::Cursor c;
    c.rec(ws::record::code) = k.code;
    c.rec(create_block::databank_id) = bank;
    c.rec(create_block::type_status) = 11;
    c.rec(create_block::table_id) = table_id;
    c.rec(create_block::key_length) = k.key_length;
    c.rec(create_block::record_length) = record_bytes;
    std::copy(description.begin(), description.end(), c.record() + ws::create_record::key_description);
    c[seq::block::length] =
        ws::create_record::key_description + static_cast<std::int32_t>(description.size());
    EXPECT_EQ(dkptr1_c(c.data(), 1), k.status) << k.name;
    EXPECT_EQ(c.rec(ws::record::code), k.code) << k.name;
    const std::int32_t entry = c.rec(create_block::entry);
    ASSERT_TRUE(valid_table_handle(entry, table_id)) << k.name;

    const std::int32_t* attached = key_description_words(kw(entry + table_entry::key_description));
    EXPECT_EQ(attached != nullptr, k.described) << k.name;
    if (attached != nullptr) {
      EXPECT_EQ(attached[key_desc::segment_count], 2);
      EXPECT_EQ(attached[key_desc::segment_word(1) + key_desc::kind], -key_desc::kind_bytes);
    }
    std::int32_t stored = 0;
    dkltc0_c(&stored, kw(entry + table_entry::databank), table_id, collation);
    EXPECT_EQ(stored != 0, k.described) << k.name;
    if (stored != 0) dgspc2_c(dbdyn2, &stored, 0);
    std::array<std::int32_t, compare_block::record> b{};
    b[compare_block::entry] = entry;
    b[compare_block::check] = table_id;
    std::int32_t value = -1;
    dkgcv1(b.data(), &value);
    EXPECT_EQ(value == collation, k.described) << k.name;
  }
}

class MultiUserCommitTest : public CommitTest {
 protected:
  MultiUserCommitTest() { build_ = build_multi_user; }
};

TEST_F(MultiUserCommitTest, ABackgroundThreadAppliesWhatTheCommitterSecured) {
  std::thread background([] {
    EnqSlots::instance().attach();
    run_background_thread();
  });
  Txn t;
  ASSERT_EQ(begin(t), 0);
  ASSERT_EQ(change(t, ws::code::insert, 11, 110), 0);
  ASSERT_EQ(end(t), 0);
  EXPECT_EQ(t.end_tss, 0);  // handed over
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (committed(11) != 110 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop_background_threads(1);
  background.join();
  EXPECT_EQ(committed(11), 110);
  EXPECT_EQ(entries_in_state(txn::state::committed), 0);
}

TEST_F(MultiUserCommitTest, AnApplyThatCannotWriteKeepsItsRecordsAndReportsIt) {
  ASSERT_EQ(commit_one(ws::code::insert, 12, 120), 0);
  EXPECT_EQ(entries_in_state(txn::state::committed), 1);
  arm_io_failure(IoKind::write, 1, EIO);
  EXPECT_LT(apply_secured_commits(), 0);
  disarm_io_faults();
  EXPECT_EQ(kw(area_commit::apply_failures), 1);
  // The commit set is not given up: its applied limit stays before the record.
  EXPECT_FALSE(kw(area_commit::limit_page) == kw(area_commit::end_page) &&
               kw(area_commit::limit_word) == kw(area_commit::end_word));
  // Nor may the highest applied execution number pass it, also after later commits
  // apply: a restart passes over every transaction at or below that number.
  EXPECT_EQ(kw(at::secured_execution), 0);
  // The failed write took the bank out of use; commits of other databanks would go on.
  kw(kw(base_ + table_entry::databank) + dbce::error) = 0;
  ASSERT_EQ(commit_one(ws::code::insert, 13, 130), 0);
  EXPECT_EQ(apply_secured_commits(), 0);
  EXPECT_EQ(committed(13), 130);
  EXPECT_EQ(kw(at::secured_execution), 0);
  txn::detail::Cursor c(kw(area_sysdb::commit_set_table));
  std::vector<std::int32_t> applied_numbers;
  while (c.next() == 0) {
    if (c.rec(ws::record::code) == ws::code::end)
      applied_numbers.push_back(c.rec(ws::end_record::applied_number));
  }
  EXPECT_EQ(applied_numbers, (std::vector<std::int32_t>{0, 0}));
}

TEST_F(MultiUserCommitTest, AOnePageCommitWaitsTheGroupCommitTimeWhileOthersAreInTheirCommitPhase) {
  // Long enough that a commit which does not wait never comes near it, even on a loaded machine.
  constexpr std::int32_t pause = 1000;
  kw(area_commit_mu::group_commit_sleep) = pause;
  struct Case {
    std::int32_t others;   // other transactions between validation and securing
    std::int32_t padding;  // statement marks that spread the write set over more pages
    bool waits;
  };
  std::int32_t account = 0;
  for (const Case k : {Case{1, 0, true}, Case{0, 0, false}, Case{1, 2, false}}) {
    Txn t;
    ASSERT_EQ(begin(t), 0);
    ASSERT_EQ(change(t, ws::code::insert, ++account, k.padding), 0);
    pad_write_set(t, k.padding);
    txn::detail::count(at::in_commit_phase, k.others);
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t status = end(t);
    const auto waited = std::chrono::steady_clock::now() - start;
    txn::detail::count(at::in_commit_phase, -k.others);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(waited >= std::chrono::milliseconds(pause), k.waits) << k.others << " " << k.padding;
    EXPECT_EQ(apply_secured_commits(), 0);
    EXPECT_EQ(committed(account), k.padding);
  }
}

}  // namespace
}  // namespace tavik::kernel::testing
