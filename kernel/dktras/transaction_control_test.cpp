// Tests of transaction begin, validation and end: conflicts between transactions that
// read and change one key, reads of changes secured before the reader began, read-only
// ends, refused state entries, the counters across their 32-bit wrap, and a read set kept
// in the work databank, emptied where it lies at each begin.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "kernel/dktras/transaction_internal.h"
#include "kernel/dktras/transaction_test_support.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::kernel::testing {
namespace {

namespace at = txn::area_txn;

// Two transactions that both read key 7 and update it, not yet ended.
class TwoUpdatersTest : public TransactionTest {
 protected:
  // Commits key 7 as 100, then begins `first` and `second`, each reading key 7 and
  // updating it (to 110 and 120).
  void update_one_key(Txn& first, Txn& second) {
    Txn setup;
    ASSERT_EQ(begin(setup), 0);
    ASSERT_EQ(change(setup, ws::code::insert, 7, 100), 0);
    ASSERT_EQ(end(setup), 0);
    ASSERT_EQ(committed(7), 100);
    ASSERT_EQ(begin(first), 0);
    ASSERT_EQ(begin(second), 0);
    ASSERT_EQ(read(first, 7), 100);
    ASSERT_EQ(read(second, 7), 100);
    ASSERT_EQ(change(first, ws::code::update, 7, 110), 0);
    ASSERT_EQ(change(second, ws::code::update, 7, 120), 0);
  }
};

TEST_F(TwoUpdatersTest, TheSecondOfTwoTransactionsUpdatingOneKeyEndsWithAConflict) {
  Txn first;
  Txn second;
  ASSERT_NO_FATAL_FAILURE(update_one_key(first, second));
  const std::int32_t aborts = kw(area::transaction_aborts);
  const std::int32_t in_use = kw(at::entries_in_use);
  EXPECT_EQ(end(first), 0);
  EXPECT_EQ(end(second), ws::conflict_committed);
  EXPECT_EQ(kw(area::transaction_aborts), aborts + 1);
  EXPECT_EQ(kw(at::in_commit_phase), 0);
  EXPECT_EQ(second.end_tss, 0);  // released
  EXPECT_LT(kw(at::entries_in_use), in_use);
  EXPECT_EQ(committed(7), 110);
}

TEST_F(TransactionTest, AReadOfAChangeSecuredBeforeTheReaderBeganValidates) {
  Txn writer;
  ASSERT_EQ(begin(writer), 0);
  ASSERT_EQ(change(writer, ws::code::insert, 3, 50), 0);
  ASSERT_EQ(end(writer), 0);
  // A transaction that began earlier and committed in between makes the reader's
  // numbers non-consecutive, so its read set is checked.
  Txn other;
  ASSERT_EQ(begin(other), 0);
  Txn reader;
  ASSERT_EQ(begin(reader), 0);
  ASSERT_EQ(change(other, ws::code::insert, 4, 1), 0);
  ASSERT_EQ(end(other), 0);
  EXPECT_EQ(read(reader, 3), 50);
  ASSERT_EQ(change(reader, ws::code::update, 3, 60), 0);
  const std::int32_t checks = kw(area::transaction_checks);
  EXPECT_EQ(end(reader), 0);
  EXPECT_EQ(kw(area::transaction_checks), checks + 1);
  EXPECT_EQ(committed(3), 60);
}

TEST_F(TransactionTest, AnEmptyReadSetValidatesWithoutAConsecutiveNumber) {
  Txn late;
  Txn early;
  ASSERT_EQ(begin(early), 0);
  ASSERT_EQ(begin(late), 0);
  ASSERT_EQ(change(early, ws::code::insert, 1, 1), 0);
  ASSERT_EQ(end(early), 0);
  ASSERT_EQ(change(late, ws::code::insert, 2, 2), 0);
  const std::int32_t checks = kw(area::transaction_checks);
  EXPECT_EQ(end(late), 0);
  EXPECT_EQ(kw(area::transaction_checks), checks + 1);
}

TEST_F(TransactionTest, ReadOnlyEndsAnswerByKindAndCountAReadCommit) {
  struct Case {
    std::int32_t kind;
    std::int32_t status;
  };
  for (const Case c : {Case{ws::end_prepare, ws::read_only_prepared}, Case{ws::end_commit, 0}}) {
    Txn t;
    ASSERT_EQ(begin(t), 0);
    read(t, 9);
    const std::int32_t reads = kw(area::read_commits);
    const std::int32_t in_use = kw(at::entries_in_use);
    EXPECT_EQ(end(t, c.kind), c.status) << c.kind;
    EXPECT_EQ(kw(area::read_commits), reads + 1) << c.kind;
    EXPECT_EQ(kw(at::entries_in_use), in_use - 1) << c.kind;
    EXPECT_EQ(t.end_tss, 0) << c.kind;
  }
}

TEST_F(TransactionTest, EndRefusesEntriesNotActiveAndHandlesNotAnonymous) {
  Txn t;
  ASSERT_EQ(begin(t), 0);
  txn::state_word(t.tss, txn::state_entry::state) = txn::state::validated;
  EXPECT_EQ(end(t), err::invalid_state_id);
  txn::state_word(t.tss, txn::state_entry::state) = txn::state::active_zero;
  std::array<std::int32_t, ws::end_block::words> b{};
  b[ws::end_block::write_set] = base_;  // a named table
  b[ws::end_block::read_set] = t.read_set;
  b[ws::end_block::tss] = t.tss;
  dketr1(b.data());
  EXPECT_EQ(b[ws::end_block::kind], err::invalid_table_id);
  EXPECT_EQ(end(t, ws::end_rollback), 0);
  EXPECT_EQ(end(t, ws::end_rollback), err::invalid_state_id);  // released
}

TEST_F(TransactionTest, BeginGivesDistinctNumbersAndRunsOutOfEntries) {
  Txn queues;  // one pair of queues serves every entry's roll-back
  ASSERT_EQ(begin(queues), 0);
  std::vector<Txn> open(static_cast<std::size_t>(kw(area::state_entry_count) - 1));
  for (Txn& t : open) {
    std::array<std::int32_t, ws::begin_block::words> b{};
    dkbtr1(b.data());
    ASSERT_EQ(b[ws::begin_block::mode], 0);
    t = queues;
    t.tss = b[ws::begin_block::tss];
    t.number = b[ws::begin_block::transaction];
  }
  EXPECT_NE(open[0].number, open[1].number);
  EXPECT_EQ(txn::state_word(open[0].tss, txn::state_entry::state), txn::state::active_zero);
  std::array<std::int32_t, ws::begin_block::words> b{};
  b[ws::begin_block::mode] = 1;
  dkbtr1(b.data());
  EXPECT_EQ(b[ws::begin_block::mode], err::state_entries_exhausted);
  for (Txn& t : open) EXPECT_EQ(end(t, ws::end_rollback), 0);
  EXPECT_EQ(end(queues, ws::end_rollback), 0);
  EXPECT_EQ(kw(txn::area_txn::entries_in_use), 0);
}

TEST_F(TwoUpdatersTest, CountersAcrossTheWrapKeepConflictsAndConsecutiveCommits) {
  // Every counter a step below the wrap: the commits below run across it.
  for (const std::int32_t w :
       {at::transaction_counter, at::commit_counter, at::execution_counter, at::secured_count}) {
    kw(w) = std::numeric_limits<std::int32_t>::max() - 1;
  }
  Txn first;
  Txn second;
  ASSERT_NO_FATAL_FAILURE(update_one_key(first, second));
  const std::int32_t checks = kw(area::transaction_checks);
  EXPECT_EQ(end(first), 0);
  EXPECT_EQ(kw(area::transaction_checks), checks);  // consecutive across the wrap
  EXPECT_LT(kw(at::commit_counter), 0);
  EXPECT_EQ(end(second), ws::conflict_committed);
  Txn after;
  ASSERT_EQ(begin(after), 0);
  EXPECT_EQ(read(after, 7), 110);
  ASSERT_EQ(change(after, ws::code::update, 7, 130), 0);
  EXPECT_EQ(end(after), 0);
  EXPECT_EQ(committed(7), 130);
}

}  // namespace
}  // namespace tavik::kernel::testing

namespace tavik::kernel::testing {
namespace {

// A record of the SQL pool, named by its index as the engine's chains name it; word 0 is
// the chain link.
class PoolRecord {
 public:
  explicit PoolRecord(std::int32_t words) {
    dgspc2_c(dbdyn2, &index_, words * 4);
    EXPECT_GT(index_, 0);
  }
  ~PoolRecord() { dgspc2_c(dbdyn2, &index_, 0); }
  PoolRecord(const PoolRecord&) = delete;
  PoolRecord& operator=(const PoolRecord&) = delete;
  std::int32_t at() const { return index_; }
  std::int32_t& word(std::int32_t k) const { return dbdyn2[index_ - 1 + k]; }

 private:
  std::int32_t index_ = 0;
};

TEST_F(TransactionTest, AHeldCursorConflictsWithACommitSinceUnlessExempted) {
  Txn held;
  ASSERT_EQ(begin(held), 0);
  note_read(held, 5);
  const std::int32_t commit_before = txn::state_word(held.tss, txn::state_entry::commit);
  Txn writer;
  ASSERT_EQ(begin(writer), 0);
  ASSERT_EQ(change(writer, ws::code::insert, 5, 1), 0);
  ASSERT_EQ(end(writer), 0);
  Txn later;  // a later commit: the writer's commit number lies below the new count
  ASSERT_EQ(begin(later), 0);
  ASSERT_EQ(change(later, ws::code::insert, 6, 1), 0);
  ASSERT_EQ(end(later), 0);

  // The check reads word k + 1 of each record (word 0 is the chain link).
  PoolRecord cursor(8), tables(42), element(2), bank_word(2), exemption(2);
  bank_word.word(1) = kw(base_ + table_entry::databank);
  element.word(1) = bank_word.at();
  tables.word(2) = 1;
  tables.word(10) = held.read_set;
  tables.word(28) = held.tss;
  tables.word(33) = element.at();
  cursor.word(2) = tables.at();
  exemption.word(1) = writer.number;
  struct Case {
    std::int32_t exemptions;
    std::int32_t status;
  };
  for (const Case c : {Case{0, ws::conflict_committed}, Case{exemption.at(), 0}}) {
    txn::state_word(held.tss, txn::state_entry::commit) = commit_before;
    cursor.word(5) = c.exemptions;
    std::array<std::int32_t, 1> block{cursor.at()};
    dkcwh1(block.data());
    EXPECT_EQ(block[0], c.status) << c.exemptions;
  }
  std::array<std::int32_t, 1> again{cursor.at()};
  dkcwh1(again.data());
  EXPECT_EQ(again[0], 0);  // nothing committed since the last check
  EXPECT_EQ(end(held, ws::end_rollback), 0);
}

// A read set kept in the work databank is emptied where it lies at each begin: its first
// data page stays, holding the last transaction's records past its used mark, and the
// pages after it go. Validation reads the reads since the begin alone: another
// transaction's commit of a key only the last transaction read is no conflict; of a key
// this one read, it is. The last transaction's reads fill one data page or several.
TEST_F(TransactionTest, AReadSetEmptiedWhereItLiesIsValidatedWithTheReadsSinceItsBeginOnly) {
  constexpr std::int32_t work_bank = 6;
  ASSERT_EQ(create_databank("WORK", work_bank, 200), 0);
  kw(txn::detail::databank_by_id(work_bank) + dbce::kind) = databank_kind::work;
  Txn setup;
  ASSERT_EQ(begin(setup), 0);
  for (std::int32_t account = 1; account <= 3; ++account) {
    ASSERT_EQ(change(setup, ws::code::insert, account, 10 * account), 0);
  }
  ASSERT_EQ(end(setup), 0);
  std::int32_t balance = 10;
  std::int32_t second = 20;
  // The commit of account 1 by another transaction.
  const auto commit_account_1 = [&] {
    Txn other;
    ASSERT_EQ(begin(other), 0);
    ASSERT_EQ(change(other, ws::code::update, 1, ++balance), 0);
    ASSERT_EQ(end(other), 0);
  };
  for (const std::int32_t reads : {1, 400}) {
    SCOPED_TRACE(reads);
    Txn t;
    t.read_set = queue_table(work_bank);
    ASSERT_EQ(begin(t), 0);
    for (std::int32_t i = 0; i < reads; ++i) ASSERT_EQ(read(t, 1), balance);
    ASSERT_EQ(end(t), 0);

    ASSERT_EQ(begin(t), 0);
    EXPECT_EQ(read(t, 2), second);
    ASSERT_NO_FATAL_FAILURE(commit_account_1());
    ASSERT_EQ(change(t, ws::code::update, 2, ++second), 0);
    const std::int32_t checks = kw(area::transaction_checks);
    EXPECT_EQ(end(t), 0);
    EXPECT_EQ(kw(area::transaction_checks), checks + 1);

    ASSERT_EQ(begin(t), 0);
    EXPECT_EQ(read(t, 1), balance);
    ASSERT_NO_FATAL_FAILURE(commit_account_1());
    ASSERT_EQ(change(t, ws::code::update, 3, 31), 0);
    EXPECT_EQ(end(t), ws::conflict_committed);
    EXPECT_EQ(committed(1), balance);
    EXPECT_EQ(committed(2), second);
    EXPECT_EQ(committed(3), 30);
  }
  EXPECT_EQ(close_databank(work_bank), 0);
}

}  // namespace
}  // namespace tavik::kernel::testing

namespace tavik::kernel::testing {
namespace {

// The end of a transaction reads its write set's end record and its read set's records
// into buffers that are not cleared first: each record is read no further than its length.
// A record cut short is refused as a damaged set (-66) before anything of the transaction
// is secured, also right after a transaction whose full records of the same shapes were
// read, and checked, in the same buffers' place.
class CutRecordsTest : public TransactionTest {
 protected:
  // Key 7 committed, then a reader begins and another transaction commits key 7 again: the
  // reader's record of key 7 conflicts when it is checked. The writer's queues are reused
  // when it is given.
  void commit_behind_reader(Txn& reader) {
    Txn writer;
    commit_behind_reader(reader, writer);
  }
  void commit_behind_reader(Txn& reader, Txn& writer) {
    if (committed(7) < 0) {
      Txn setup;
      ASSERT_EQ(begin(setup), 0);
      ASSERT_EQ(change(setup, ws::code::insert, 7, 100), 0);
      ASSERT_EQ(end(setup), 0);
    }
    ASSERT_EQ(begin(reader), 0);
    ASSERT_EQ(begin(writer), 0);
    ASSERT_EQ(change(writer, ws::code::update, 7, committed(7) + 1), 0);
    ASSERT_EQ(end(writer), 0);
  }
  std::vector<std::int32_t> full_end(const Txn& t) const {
    return end_record(t.number, ws::ordinary_kind, kw(base_ + table_entry::databank), bank, true, false);
  }
};

TEST_F(CutRecordsTest, AReadSetRecordIsCheckedNoFurtherThanItsLength) {
  const std::int32_t key_words = (key_bytes + 3) / 4;
  struct Case {
    const char* what;
    std::int32_t code;
    std::int32_t words;
    std::int32_t key_length;
    std::int32_t status;
  };
  const Case cases[] = {
      {"whole", ws::read_code::by_key_only, ws::record::key + key_words, key_bytes, ws::conflict_committed},
      {"key cut", ws::read_code::by_key_only, ws::record::key + key_words - 1, key_bytes,
       err::write_set_corrupt},
      {"prefix length missing", ws::read_code::prefix, ws::record::key + key_words, key_bytes,
       err::write_set_corrupt},
      {"words before the key cut", ws::read_code::by_key_only, ws::record::key - 1, key_bytes,
       err::write_set_corrupt},
      {"key length below 0", ws::read_code::by_key_only, ws::record::key + key_words, -1,
       err::write_set_corrupt},
      {"whole again", ws::read_code::by_key_only, ws::record::key + key_words, key_bytes,
       ws::conflict_committed},
  };
  std::int32_t account = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Txn reader;
    ASSERT_NO_FATAL_FAILURE(commit_behind_reader(reader));
    auto r = change_record(reader, c.code, 7, 0);
    r[ws::record::key_length] = c.key_length;
    r.resize(static_cast<std::size_t>(c.words));
    append(reader.read_set, r);
    ASSERT_EQ(change(reader, ws::code::insert, ++account, 1), 0);
    EXPECT_EQ(end(reader), c.status);
    EXPECT_EQ(reader.end_tss, 0);
    EXPECT_EQ(committed(account), -1);
  }
  EXPECT_EQ(kw(txn::area_txn::in_commit_phase), 0);
}

// The walk over a table's cache reads the key and the tag after it where the read-set record's
// lengths put them, and sizes its buffers by them: a record whose key length is not the cache's,
// or whose lengths no table has, is refused as a damaged set, by key and at isolation level 9
// (whole table) alike. Before, a longer key validated with the conflict missed, a shorter one
// ended in a record length error, and a record length below 0 threw out of the validation.
TEST_F(CutRecordsTest, AReadSetRecordWhoseLengthsAreNotItsCachesIsRefused) {
  struct Case {
    const char* what;
    std::int32_t key_length;
    std::int32_t record_length;
    std::int32_t status;
  };
  const Case cases[] = {
      {"the table's", key_bytes, record_bytes, ws::conflict_committed},
      {"key longer than the cache's", 2 * key_bytes, 2 * key_bytes, err::write_set_corrupt},
      {"key shorter than the cache's", 1, 1, err::write_set_corrupt},
      {"key past the cache record", 400, 400, err::write_set_corrupt},
      {"record length below 0", key_bytes, -100, err::write_set_corrupt},
      {"record length below the key", key_bytes, key_bytes - 1, err::write_set_corrupt},
      {"record length past any record", key_bytes, std::numeric_limits<std::int32_t>::max(),
       err::write_set_corrupt},
      {"the table's again", key_bytes, record_bytes, ws::conflict_committed},
  };
  const struct {
    std::int32_t code;
    std::int32_t isolation;
  } checks[] = {{ws::read_code::by_key_only, 0}, {ws::read_code::whole_table, ws::whole_table_isolation}};
  std::int32_t account = 60;
  Txn reader;  // the same queues throughout: the fixture's table room holds a few dozen
  Txn writer;
  for (const auto check : checks) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at isolation " + std::to_string(check.isolation));
      ASSERT_NO_FATAL_FAILURE(commit_behind_reader(reader, writer));
      auto r = change_record(reader, check.code, 7, 0);
      r[ws::record::key_length] = c.key_length;
      r[ws::record::record_length] = c.record_length;
      r.resize(static_cast<std::size_t>(ws::record::key + (c.key_length + 3) / 4));
      append(reader.read_set, r);
      ASSERT_EQ(change(reader, ws::code::insert, ++account, 1), 0);
      EXPECT_EQ(end(reader, ws::end_commit, ws::ordinary_kind, check.isolation), c.status);
      EXPECT_EQ(reader.end_tss, 0);
      EXPECT_EQ(committed(account), -1);
    }
  }
  EXPECT_EQ(kw(txn::area_txn::in_commit_phase), 0);
}

TEST_F(CutRecordsTest, AnEndRecordCutShortIsRefusedBeforeAnythingIsSecured) {
  struct Case {
    const char* what;
    std::int32_t words;  // of the end record; 0 whole
    std::int32_t status;
  };
  const Case cases[] = {
      {"whole", 0, 0},
      {"fixed words cut", ws::end_record::xa_value, err::write_set_corrupt},
      {"databank entry cut", ws::end_record::databanks + ws::databank_item::access, err::write_set_corrupt},
      {"whole again", 0, 0},
  };
  std::int32_t account = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Txn t;
    ASSERT_EQ(begin(t), 0);
    ASSERT_EQ(change(t, ws::code::insert, ++account, 1), 0);
    auto r = full_end(t);
    if (c.words != 0) r.resize(static_cast<std::size_t>(c.words));
    const std::int32_t secured = kw(txn::area_txn::secured_count);
    EXPECT_EQ(end_with(t, r), c.status);
    EXPECT_EQ(t.end_tss, 0);
    EXPECT_EQ(committed(account), c.status == 0 ? 1 : -1);
    EXPECT_EQ(kw(txn::area_txn::secured_count) != secured, c.status == 0);
  }
}

}  // namespace
}  // namespace tavik::kernel::testing
