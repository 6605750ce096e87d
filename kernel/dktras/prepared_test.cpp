// Tests of prepared (XA) transactions: the outcome of a transaction prepared in this run,
// a transaction restored at restart (its write set in TRANSDB's table of prepared write
// sets and its state entry in state 16, laid down here as the restart lays them down, and
// once through a real stop and start) blocking readers, listed for the XA layer,
// committed in execution order or rolled back, a commit that meets a table it cannot
// open kept for a later end, several ended at once by the sessions of the multi-user
// build, and the table of heuristic outcomes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/dkcxts/restart.h"
#include "kernel/dkcxts/restart_layout.h"
#include "kernel/dkdbfs/databank_services.h"
#include "kernel/dktras/transaction_internal.h"
#include "kernel/dktras/transaction_test_support.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::kernel::testing {
namespace {

namespace at = txn::area_txn;
namespace se = txn::state_entry;

// A change of a restored transaction: function code, account, balance; the table id
// (the accounts table unless told).
struct Change {
  std::int32_t code;
  std::int32_t account;
  std::int32_t balance;
  std::int32_t table = accounts;
  std::int32_t databank = bank;
};
// A databank the end record lists as changed that is not open.
constexpr std::int32_t closed_bank = 6;

class PreparedTest : public TransactionTest {
 protected:
  // Ends the transaction again with `kind` (its end record is in its write set already).
  static std::int32_t finish(Txn& t, std::int32_t kind) {
    std::array<std::int32_t, ws::end_block::words> b{};
    b[ws::end_block::kind] = kind;
    b[ws::end_block::write_set] = t.write_set;
    b[ws::end_block::read_set] = t.read_set;
    b[ws::end_block::tss] = t.end_tss != 0 ? t.end_tss : t.tss;
    dketr1(b.data());
    t.end_tss = b[ws::end_block::tss];
    return b[ws::end_block::kind];
  }

  // The records of transaction `number` in sequential table `entry`, in table order.
  static std::vector<std::vector<std::int32_t>> records_of(std::int32_t entry, std::int32_t number) {
    std::vector<std::vector<std::int32_t>> found;
    txn::detail::Cursor c(entry);
    while (c.next() == 0) {
      if (c.rec(ws::record::transaction) == number) found.emplace_back(c.record(), c.record() + c.length());
    }
    return found;
  }

  // Opens TRANSDB's table of prepared write sets, creating it when needed: its entry.
  std::int32_t open_prepared_table() {
    const TableCall o = open_table(3, databank_id::transdb, seq::table_type, restart::prepared_table_id);
    if (o.status == 0) return o.entry;
    const std::int32_t created =
        create_table(databank_id::transdb, restart::prepared_type_status, restart::prepared_table_id, 0, 0);
    EXPECT_GT(created, 0);
    close_table(created);
    return open_prepared_table();
  }
  static void close_table(std::int32_t entry) {
    EXPECT_EQ(testing::close_table(entry, kw(entry + table_entry::key)), 0);
  }

  // Lays down a prepared transaction as the restart restores it: its records and its end
  // record (outcome prepared, the bank changed, end word 14 `xa_value`, the XID) in table
  // 167, a state entry in state 16 at the end record's position that counts as in its
  // commit phase, and its changes in the table's cache. The restored transaction.
  Txn restore(std::int32_t number, const std::vector<Change>& changes, const std::string& xid,
              std::int32_t xa_value = 2, bool with_queues = true) {
    Txn r;
    r.number = number;
    std::array<std::int32_t, ws::begin_block::words> b{};
    b[ws::begin_block::mode] = -1;
    b[ws::begin_block::transaction] = number;
    dkbtr1(b.data());
    EXPECT_EQ(b[ws::begin_block::mode], 0);
    r.tss = b[ws::begin_block::tss];
    const std::int32_t table = open_prepared_table();
    for (const Change& c : changes) {
      if (c.code == ws::code::mark) {
        // A statement mark as the row layer writes it: code, transaction and mark value.
        std::vector<std::int32_t> mark(seq::mark_value_word + 1, 0);
        mark[seq::mark_code_word] = ws::code::mark;
        mark[ws::record::transaction] = number;
        mark[seq::mark_value_word] = c.balance;
        append(table, mark);
        continue;
      }
      auto rec = change_record(r, c.code, c.account, c.balance);
      rec[ws::record::table_kind] = ws::listed_table_kind;
      rec[ws::record::check] = c.table;
      rec[ws::record::entry] = 0;  // the handle of the run before the restart
      rec[ws::record::databank_id] = c.databank;
      const auto end = append(table, rec);
      if (c.table != accounts || c.databank != bank) continue;
      rec[ws::record::entry] = base_;
      std::vector<std::int32_t> block(static_cast<std::size_t>(txn::cache_block::record) + rec.size(), 0);
      std::copy(rec.begin(), rec.end(), block.begin() + txn::cache_block::record);
      block[txn::cache_block::position] = end[0];
      block[txn::cache_block::position + 1] =
          end[1] - static_cast<std::int32_t>(rec.size()) - seq::frame_words;
      block[txn::cache_block::tss] = r.tss;
      dkint1(block.data());
      EXPECT_EQ(block[txn::cache_block::mode], 0);
      ++r.statement;
    }
    const std::int32_t commit = txn::counter_next(kw(at::commit_counter));
    std::vector<std::int32_t> end(
        static_cast<std::size_t>(ws::end_record::databanks + 2 * ws::databank_item::words), 0);
    end[ws::record::code] = ws::code::end;
    end[ws::record::transaction] = number;
    end[ws::end_record::outcome] = ws::outcome::prepared;
    end[ws::end_record::commit_number] = commit;
    end[ws::end_record::xa_value] = xa_value;
    end[ws::end_record::xid_length] = static_cast<std::int32_t>(xid.size());
    end[ws::end_record::databanks + ws::databank_item::entry] = kw(base_ + table_entry::databank);
    end[ws::end_record::databanks + ws::databank_item::id] = bank;
    end[ws::end_record::databanks + ws::databank_item::access] = ws::access_changed;
    const std::int32_t second = ws::end_record::databanks + ws::databank_item::words;
    end[second + ws::databank_item::id] = closed_bank;
    end[second + ws::databank_item::access] = ws::access_changed;
    end.push_back(-1);
    const std::size_t xid_at = end.size();
    end.resize(xid_at + (xid.size() + 3) / 4, 0);
    std::memcpy(&end[xid_at], xid.data(), xid.size());
    const auto position = append(table, end);
    close_table(table);
    txn::state_word(r.tss, se::end_position) = position[0];
    txn::state_word(r.tss, se::end_position + 1) =
        position[1] - static_cast<std::int32_t>(end.size()) - seq::frame_words;
    txn::state_word(r.tss, se::commit) = commit;
    kw(at::commit_counter) = commit;
    ++kw(at::in_commit_phase);
    if (with_queues) {
      r.write_set = queue_table();
      r.read_set = queue_table();
    }
    return r;
  }

  // Stops the system (the databanks closed, the kernel area given back) and starts it
  // again: TRANSDB's open restores the prepared transactions, the bank's open enters
  // their changes into the caches. The accounts table is open again in base_.
  void restart() {
    ASSERT_EQ(close_databank(bank), 0);
    ASSERT_EQ(close_databank(databank_id::transdb), 0);
    release_kernel_area();
    ASSERT_NO_FATAL_FAILURE(lay_out_area());
    kw(area::system_stamp) = 4711;
    ASSERT_EQ(open_databank("TRANS", databank_id::transdb), 0);
    ASSERT_EQ(open_databank("BANK", bank), 0);
    reopen_accounts(3);
  }

  // Gives TRANSDB a copy (a shadow made empty, then rebuilt from the master: its
  // sequential tables copied, no other table), online: its control entry into `copy`.
  void add_transdb_copy(std::int32_t& copy) {
    auto r = request(-2, "TRANS1", databank_id::transdb, 200);
    r[open_request::sequence] = 1;
    r[open_request::kind] = 6;
    dkcrd1(r.data());
    ASSERT_EQ(r[open_request::mode], 0);
    copy = r[open_request::pages];
    std::array<std::int32_t, services_request::words> reread{0, 0, databank_id::transdb, 1};
    dkred1(reread.data());
    ASSERT_GE(reread[services_request::status], 0);
    kw(copy + dbce::error) = err::io_error;
    std::array<std::int32_t, restart::block::words> rebuild{5, copy, databank_id::transdb, 0};
    dkrsd1(rebuild.data());
    ASSERT_EQ(rebuild[0], 0);
    ASSERT_EQ(kw(copy + dbce::error), 0);
  }

  // One restored transaction as the enumeration lists it.
  struct Listed {
    std::int32_t tss;
    std::int32_t number;
    std::string xid;
    std::vector<std::int32_t> tables;  // table id, databank id, ...
  };
  // Runs a whole enumeration (the table lists freed): the transactions listed, or the
  // first status other than 0 and 1 as a failure.
  static std::vector<Listed> enumerate() {
    std::array<std::int32_t, ws::prepared_scan::words> scan{};
    std::array<std::uint8_t, ws::xid_max_bytes> xid{};
    std::vector<Listed> listed;
    scan[ws::prepared_scan::status] = 1;
    for (dkept1(scan.data(), xid.data()); scan[ws::prepared_scan::status] == 0;
         dkept1(scan.data(), xid.data())) {
      Listed l{scan[ws::prepared_scan::tss],
               scan[ws::prepared_scan::transaction],
               std::string(reinterpret_cast<const char*>(xid.data())),
               {}};
      for (std::int32_t node = scan[ws::prepared_scan::tables]; node > 0;) {
        const auto word = [&](std::int32_t w) { return dbdyn2[node - 1 + w]; };
        for (std::int32_t i = 0; i < ws::table_list::slots && word(ws::table_list::tables + i) != 0; ++i)
          l.tables.insert(l.tables.end(),
                          {word(ws::table_list::tables + i), word(ws::table_list::databanks + i)});
        std::int32_t allocation = node + ws::table_list::link;
        node = word(ws::table_list::link);
        dgspc2_c(dbdyn2, &allocation, 0);
      }
      listed.push_back(l);
      xid.fill(0);
      scan[ws::prepared_scan::status] = 0;
    }
    EXPECT_EQ(scan[ws::prepared_scan::status], ws::prepared_none_left);
    return listed;
  }

  std::int32_t prepared_table_records(std::int32_t number) {
    const std::int32_t table = open_prepared_table();
    const auto n = static_cast<std::int32_t>(records_of(table, number).size());
    close_table(table);
    return n;
  }
};

// --- Transactions prepared in this run ---------------------------------------------------------

TEST_F(PreparedTest, EndingAPreparedTransactionRewritesItsOutcomeInTheCommitSet) {
  struct Case {
    std::int32_t kind;
    std::int32_t outcome;
    std::int32_t aborts;   // kernel word 160 after the end
    std::int32_t commits;  // kernel word 162 after the end
  };
  for (const Case c : {Case{ws::end_rollback, ws::outcome::aborted, 1, 0},
                       Case{ws::end_commit, ws::outcome::committed, 0, 1}}) {
    SCOPED_TRACE(c.kind);
    kw(at::distributed_aborts) = 0;
    kw(at::distributed_commits) = 0;
    Txn t;
    ASSERT_EQ(begin(t), 0);
    ASSERT_EQ(change(t, ws::code::insert, 70 + c.kind, 7), 0);
    ASSERT_EQ(end(t, ws::end_prepare), 0);
    ASSERT_EQ(t.end_tss, t.tss);
    ASSERT_EQ(txn::state_word(t.tss, se::state), txn::state::prepared);
    ASSERT_EQ(kw(at::in_commit_phase), 1);
    const std::int32_t commit_set = kw(area_sysdb::commit_set_table);
    ASSERT_EQ(records_of(commit_set, t.number).back()[ws::end_record::outcome], ws::outcome::prepared);

    EXPECT_EQ(finish(t, c.kind), 0);
    const auto record = records_of(commit_set, t.number).back();
    EXPECT_EQ(record[ws::end_record::outcome], c.outcome);
    EXPECT_EQ(kw(at::distributed_aborts), c.aborts);
    EXPECT_EQ(kw(at::distributed_commits), c.commits);
    EXPECT_EQ(kw(at::in_commit_phase), 0);
    EXPECT_EQ(t.end_tss, 0);  // released, or handed to the commit driver
    EXPECT_EQ(committed(70 + c.kind), -1);
    if (c.kind == ws::end_commit) {
      EXPECT_EQ(txn::state_word(t.tss, se::state), txn::state::committed);
      EXPECT_EQ(record[ws::end_record::execution_number], txn::state_word(t.tss, se::execution));
      // The next commit applies it with its own.
      Txn next;
      ASSERT_EQ(begin(next), 0);
      ASSERT_EQ(change(next, ws::code::insert, 1, 1), 0);
      ASSERT_EQ(end(next), 0);
      EXPECT_EQ(committed(70 + c.kind), 7);
    } else {
      EXPECT_EQ(txn::state_word(t.tss, se::number), 0);
    }
  }
}

// A position that names no end record: the commit fails with -87, the roll back answers
// 0; either way the entry is released and no longer counts as in its commit phase.
TEST_F(PreparedTest, APreparedTransactionWhosePositionNamesNoEndRecordLeavesItsCommitPhase) {
  for (const auto& [kind, status] :
       {std::pair{ws::end_commit, err::commit_set_corrupt}, std::pair{ws::end_rollback, 0}}) {
    SCOPED_TRACE(kind);
    Txn t;
    ASSERT_EQ(begin(t), 0);
    ASSERT_EQ(change(t, ws::code::insert, 70, 7), 0);
    ASSERT_EQ(end(t, ws::end_prepare), 0);
    ASSERT_EQ(kw(at::in_commit_phase), 1);
    for (const std::int32_t w : {0, 1})
      txn::state_word(t.tss, se::end_position + w) = txn::state_word(t.tss, se::first_position + w);
    EXPECT_EQ(finish(t, kind), status);
    EXPECT_EQ(txn::state_word(t.tss, se::number), 0);
    EXPECT_EQ(kw(at::in_commit_phase), 0);
    EXPECT_EQ(committed(70), -1);
  }
}

// TRANSDB with a copy: the commit set's records are on both. A transaction committed after
// the prepared one puts its end record last; the prepared one's end then takes its outcome
// on the copy as well, and the later end record stays as it was.
TEST_F(PreparedTest, TheOutcomeIsRewrittenOnEveryCopyOfTheCommitSet) {
  std::int32_t copy = 0;
  ASSERT_NO_FATAL_FAILURE(add_transdb_copy(copy));
  std::int32_t on_copy = 0;
  for (std::int32_t e = kw(area_sysdb::commit_set_table); e > 0; e = kw(e + table_entry::next_copy)) {
    if (kw(e + table_entry::databank) == copy) on_copy = e;
  }
  ASSERT_GT(on_copy, 0);

  Txn prepared;
  ASSERT_EQ(begin(prepared), 0);
  ASSERT_EQ(change(prepared, ws::code::insert, 70, 7), 0);
  ASSERT_EQ(end(prepared, ws::end_prepare), 0);
  Txn later;
  ASSERT_EQ(begin(later), 0);
  ASSERT_EQ(change(later, ws::code::insert, 71, 7), 0);
  ASSERT_EQ(end(later), 0);
  ASSERT_EQ(finish(prepared, ws::end_commit), 0);
  for (const std::int32_t set : {kw(area_sysdb::commit_set_table), on_copy}) {
    SCOPED_TRACE(set);
    const auto ends = [&](std::int32_t number) {
      std::vector<std::int32_t> outcomes;
      for (const auto& rec : records_of(set, number))
        if (rec[ws::record::code] == ws::code::end) outcomes.push_back(rec[ws::end_record::outcome]);
      return outcomes;
    };
    EXPECT_EQ(ends(prepared.number), std::vector<std::int32_t>{ws::outcome::committed});
    EXPECT_EQ(ends(later.number), std::vector<std::int32_t>{ws::outcome::committed});
  }
}

// --- Transactions restored at restart ------------------------------------------------------------

TEST_F(PreparedTest, ARestoredTransactionMakesAReaderOfItsKeyFailWith6138) {
  restore(900, {{ws::code::insert, 7, 1}}, "");
  Txn reader;
  ASSERT_EQ(begin(reader), 0);
  read(reader, 7);
  ASSERT_EQ(change(reader, ws::code::insert, 7, 50), 0);
  EXPECT_EQ(end(reader), ws::conflict_prepared);
  EXPECT_EQ(committed(7), -1);
}

TEST_F(PreparedTest, TheEnumerationListsEachRestoredTransactionWithItsXidAndTables) {
  const Txn a = restore(900, {{ws::code::insert, 1, 1}, {ws::code::update, 1, 2}}, "global-1/branch-1");
  const Txn b = restore(901, {}, "", 1);
  std::array<std::int32_t, ws::prepared_scan::words> scan{};
  std::array<std::uint8_t, ws::xid_max_bytes> xid{};
  std::vector<Txn> seen;
  scan[ws::prepared_scan::status] = 1;
  for (dkept1(scan.data(), xid.data()); scan[ws::prepared_scan::status] == 0;
       dkept1(scan.data(), xid.data())) {
    const bool first = scan[ws::prepared_scan::transaction] == a.number;
    SCOPED_TRACE(scan[ws::prepared_scan::transaction]);
    EXPECT_EQ(scan[ws::prepared_scan::tss], first ? a.tss : b.tss);
    EXPECT_EQ(scan[ws::prepared_scan::xa_value], first ? 2 : 1);
    const std::int32_t node = scan[ws::prepared_scan::tables];
    if (first) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(xid.data()), 17), "global-1/branch-1");
      ASSERT_GT(node, 0);
      const auto word = [&](std::int32_t w) { return dbdyn2[node - 1 + w]; };
      EXPECT_EQ(word(ws::table_list::tables), accounts);  // listed once for its two changes
      EXPECT_EQ(word(ws::table_list::databanks), bank);
      EXPECT_EQ(word(ws::table_list::tables + 1), 0);
      EXPECT_EQ(word(ws::table_list::link), 0);
      std::int32_t allocation = node + ws::table_list::link;
      dgspc2_c(dbdyn2, &allocation, 0);
    } else {
      EXPECT_EQ(node, 0);
    }
    seen.push_back(first ? a : b);
    scan[ws::prepared_scan::status] = 0;
  }
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(scan[ws::prepared_scan::status], ws::prepared_none_left);
  scan[ws::prepared_scan::status] = 0;  // on after the end
  dkept1(scan.data(), xid.data());
  EXPECT_EQ(scan[ws::prepared_scan::status], ws::prepared_none_left);
}

// Ending one restored transaction deletes its records from the page that the other one
// shares, which moves the other one's end record: the enumeration still finds it.
TEST_F(PreparedTest, TheEnumerationFindsAnEndRecordMovedByTheEndOfAnotherTransaction) {
  for (const std::int32_t kind : {ws::end_rollback, ws::end_commit}) {
    SCOPED_TRACE(kind);
    Txn a = restore(900, {{ws::code::insert, 1, 1}}, "branch-a");
    const Txn b = restore(901, {{ws::code::insert, 2, 2}}, "branch-b");
    ASSERT_EQ(finish(a, kind), 0);
    const auto listed = enumerate();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].tss, b.tss);
    EXPECT_EQ(listed[0].number, b.number);
    EXPECT_EQ(listed[0].xid, "branch-b");
    EXPECT_EQ(listed[0].tables, (std::vector<std::int32_t>{accounts, bank}));
    Txn other = b;
    ASSERT_EQ(finish(other, ws::end_rollback), 0);
  }
}

// A scan goes on from the entry it returned last. Here that entry is ended and taken by a
// new transaction (its hash chain another now) before the scan goes on: the other
// transaction of its old chain is still listed.
TEST_F(PreparedTest, AScanGoesOnAfterItsLastEntryWasEndedAndTakenAgain) {
  const std::int32_t buckets = kw(kw(area::state_hash) + hash::bucket_count);
  const Txn behind = restore(900, {}, "");
  const Txn ahead = restore(900 + buckets, {}, "");  // the same chain, at its head
  std::array<std::int32_t, ws::prepared_scan::words> scan{};
  std::array<std::uint8_t, ws::xid_max_bytes> xid{};
  scan[ws::prepared_scan::status] = 1;
  dkept1(scan.data(), xid.data());
  ASSERT_EQ(scan[ws::prepared_scan::status], 0);
  ASSERT_EQ(scan[ws::prepared_scan::transaction], ahead.number);
  Txn ended = ahead;
  ASSERT_EQ(finish(ended, ws::end_rollback), 0);
  Txn fresh;
  ASSERT_EQ(begin(fresh), 0);
  ASSERT_EQ(fresh.tss, ahead.tss);
  std::vector<std::int32_t> listed;
  for (scan[ws::prepared_scan::status] = 0, dkept1(scan.data(), xid.data());
       scan[ws::prepared_scan::status] == 0; dkept1(scan.data(), xid.data())) {
    listed.push_back(scan[ws::prepared_scan::transaction]);
    scan[ws::prepared_scan::status] = 0;
  }
  EXPECT_EQ(scan[ws::prepared_scan::status], ws::prepared_none_left);
  EXPECT_EQ(listed, std::vector<std::int32_t>{behind.number});
}

TEST_F(PreparedTest, WithoutARestoredTransactionTheEnumerationAnswersNoneLeftAtOnce) {
  Txn active;
  ASSERT_EQ(begin(active), 0);
  std::array<std::int32_t, ws::prepared_scan::words> scan{};
  std::array<std::uint8_t, ws::xid_max_bytes> xid{};
  for (const std::int32_t start : {1, 0}) {
    scan[ws::prepared_scan::status] = start;
    dkept1(scan.data(), xid.data());
    EXPECT_EQ(scan[ws::prepared_scan::status], ws::prepared_none_left);
  }
}

// Two changes of one key: applied in reverse order the update would find no record and
// the insert would leave the first balance.
TEST_F(PreparedTest, ARestoredTransactionIsCommittedInExecutionOrderOrRolledBackAndLeavesTable167) {
  struct Case {
    std::int32_t kind;
    std::int32_t balance;  // of account 7 afterwards
  };
  for (const Case c : {Case{ws::end_commit, 2}, Case{ws::end_rollback, -1}}) {
    SCOPED_TRACE(c.kind);
    const std::int32_t number = 900 + c.kind;
    // The statement marks between the changes change nothing at commit.
    Txn r = restore(number, {{ws::code::mark, 0, 1}, {ws::code::insert, 7, 1}, {ws::code::mark, 0, 2},
                             {ws::code::update, 7, 2}},
                    "xid");
    // Another restored transaction stays as it is.
    const Txn other = restore(number + 10, {{ws::code::insert, 8, 8}}, "");
    ASSERT_EQ(kw(at::in_commit_phase), 2);
    EXPECT_EQ(finish(r, c.kind), 0);
    EXPECT_EQ(r.end_tss, 0);
    EXPECT_EQ(txn::state_word(r.tss, se::number), 0);
    EXPECT_EQ(committed(7), c.balance);
    EXPECT_EQ(committed(8), -1);
    EXPECT_EQ(prepared_table_records(number), 0);
    EXPECT_EQ(prepared_table_records(other.number), 2);
    EXPECT_EQ(kw(at::in_commit_phase), 1);
    Txn o = other;
    ASSERT_EQ(finish(o, ws::end_rollback), 0);
    // Account 7 back to no row for the next case.
    if (c.balance != -1) {
      Txn d;
      ASSERT_EQ(begin(d), 0);
      ASSERT_EQ(change(d, ws::code::erase, 7, 0), 0);
      ASSERT_EQ(end(d), 0);
    }
  }
}

// A restored transaction's commit ends with a flush of its commit group, after which its
// changes must be reachable on the disk. A page is in one commit group, the lowest of those
// its changes joined: a parent that an older group's change split a leaf under stays in that
// group when the commit splits another leaf under it and joins it to its own. The flush
// takes the pages of every group up to the commit's, so that parent reaches the disk too.
// Here an older group (1, below any commit's) fills the table's only leaf, splits it under
// a new root and fills the left half; the restored insert of account 500 splits that half.
TEST_F(PreparedTest, ACommitsFlushTakesAParentItsChangesShareWithAnOlderGroup) {
  constexpr std::int32_t older_group = 1;
  const auto insert_in_older_group = [&](std::int32_t account) {
    std::array<std::int32_t, change_block::record + record_words> b{};
    b[change_block::mode] = older_group;
    b[change_block::entry] = base_;
    b[change_block::check] = accounts;
    b[change_block::record_length] = record_bytes;
    const auto key = key_of(account);
    std::memcpy(&b[change_block::record], key.data(), key.size());
    b[change_block::record + 1] = account;
    dkins1(b.data());
    return b[change_block::mode];
  };
  // An ordinary commit first: the restored one then runs with execution number 2, group 2.
  Txn t;
  ASSERT_EQ(begin(t), 0);
  ASSERT_EQ(change(t, ws::code::insert, 2000, 1), 0);
  ASSERT_EQ(end(t), 0);
  constexpr std::int32_t per_leaf = (2048 - btree_page::header_bytes) / record_bytes;
  for (std::int32_t a = 1000; a <= 1000 + per_leaf; ++a) ASSERT_EQ(insert_in_older_group(a), 0);
  for (std::int32_t a = 1; a < per_leaf / 2; ++a) ASSERT_EQ(insert_in_older_group(a), 0);
  Txn r = restore(900, {{ws::code::insert, 500, 5}}, "");
  ASSERT_EQ(finish(r, ws::end_commit), 0);
  // A stop now: what the pool holds of the bank is lost, and the disk is read again.
  std::array<std::int32_t, request::words> forget{};
  forget[request::databank] = kw(base_ + table_entry::databank);
  ASSERT_EQ(dkpag0_c(forget.data(), flush_mode::forget), 0);
  EXPECT_EQ(committed(500), 5);
  EXPECT_EQ(committed(1), 1);  // in the leaf the insert split
}

TEST_F(PreparedTest, ACommitThatCannotOpenATableIsKeptAndCompletedByALaterEnd) {
  constexpr std::int32_t later_table = 501;
  Txn r = restore(900, {{ws::code::insert, 7, 1}, {ws::code::insert, 9, 3, later_table}}, "");
  EXPECT_LT(finish(r, ws::end_commit), 0);
  EXPECT_EQ(txn::state_word(r.tss, se::state), txn::state::restored);
  EXPECT_EQ(prepared_table_records(r.number), 3);
  // Once the table is there the commit completes; the change applied already stays.
  const std::int32_t created = create_table(bank, 11, later_table, key_bytes, record_bytes);
  ASSERT_GT(created, 0);
  close_table(created);
  EXPECT_EQ(finish(r, ws::end_commit), 0);
  EXPECT_EQ(committed(7), 1);
  EXPECT_EQ(prepared_table_records(r.number), 0);
  EXPECT_EQ(r.end_tss, 0);
}

TEST_F(PreparedTest, AChangeOfADatabankNotOpenGoesToItsRestartSetAfterAnAllCopiesMarker) {
  Txn r = restore(900, {{ws::code::insert, 5, 5, accounts, closed_bank}}, "");
  ASSERT_EQ(finish(r, ws::end_commit), 0);
  const TableCall o = open_table(3, databank_id::transdb, seq::table_type, closed_bank);
  ASSERT_EQ(o.status, 0);
  std::vector<std::int32_t> codes;
  txn::detail::Cursor c(o.entry);
  while (c.next() == 0) codes.push_back(c.rec(ws::record::code));
  close_table(o.entry);
  EXPECT_EQ(codes, (std::vector<std::int32_t>{ws::restart::marker_all_copies, ws::code::insert}));
}

TEST_F(PreparedTest, EndingAnEntryThatIsNeitherRestoredNorActiveIsRefused) {
  std::array<std::int32_t, ws::end_block::words> b{};
  b[ws::end_block::kind] = ws::end_commit;
  b[ws::end_block::tss] = kw(area::first_state_entry);  // free
  dkeid1(b.data(), nullptr);
  EXPECT_EQ(b[ws::end_block::kind], err::invalid_state_id);
  std::array<std::int32_t, ws::result_block::words> result{};
  b[ws::end_block::kind] = ws::end_commit;
  dkcxp1(b.data(), result.data(), nullptr);
  EXPECT_EQ(b[ws::end_block::kind], err::invalid_state_id);
}

TEST_F(PreparedTest, PreparedTransactionsSurviveARestartAndEndAsTheTransactionManagerDecides) {
  // One branch inserts account 7 and updates it (two changes of one key), the other
  // inserts account 8.
  Txn a;
  ASSERT_EQ(begin(a), 0);
  ASSERT_EQ(change(a, ws::code::insert, 7, 1), 0);
  ASSERT_EQ(change(a, ws::code::update, 7, 2), 0);
  ASSERT_EQ(end(a, ws::end_prepare), 0);
  Txn b;
  ASSERT_EQ(begin(b), 0);
  ASSERT_EQ(change(b, ws::code::insert, 8, 8), 0);
  ASSERT_EQ(end(b, ws::end_prepare), 0);
  ASSERT_NO_FATAL_FAILURE(restart());

  // Listed with their new state entries, in state 16.
  std::array<std::int32_t, ws::prepared_scan::words> scan{};
  std::array<std::uint8_t, ws::xid_max_bytes> xid{};
  Txn restored_a;
  Txn restored_b;
  for (scan[ws::prepared_scan::status] = 1, dkept1(scan.data(), xid.data());
       scan[ws::prepared_scan::status] == 0; dkept1(scan.data(), xid.data())) {
    Txn& r = scan[ws::prepared_scan::transaction] == a.number ? restored_a : restored_b;
    r.tss = scan[ws::prepared_scan::tss];
    r.number = scan[ws::prepared_scan::transaction];
    EXPECT_EQ(txn::state_word(r.tss, se::state), txn::state::restored);
    scan[ws::prepared_scan::status] = 0;
  }
  ASSERT_EQ(scan[ws::prepared_scan::status], ws::prepared_none_left);
  ASSERT_EQ(restored_a.number, a.number);
  ASSERT_EQ(restored_b.number, b.number);

  Txn reader;
  ASSERT_EQ(begin(reader), 0);
  read(reader, 7);
  ASSERT_EQ(change(reader, ws::code::insert, 7, 50), 0);
  EXPECT_EQ(end(reader), ws::conflict_prepared);

  for (Txn* r : {&restored_a, &restored_b}) {
    r->write_set = queue_table();
    r->read_set = queue_table();
  }
  EXPECT_EQ(finish(restored_a, ws::end_commit), 0);
  EXPECT_EQ(finish(restored_b, ws::end_rollback), 0);
  EXPECT_EQ(committed(7), 2);
  EXPECT_EQ(committed(8), -1);
  EXPECT_EQ(prepared_table_records(a.number), 0);
  EXPECT_EQ(prepared_table_records(b.number), 0);
  EXPECT_EQ(kw(at::in_commit_phase), 0);
}

// The multi-user build takes the semaphores of the kernel area around the same steps.
class PreparedMultiUserTest : public PreparedTest {
 protected:
  PreparedMultiUserTest() { build_ = build_multi_user; }
};

TEST_F(PreparedMultiUserTest, BothEndsRunUnderTheSemaphoresOfTheMultiUserBuild) {
  Txn r = restore(900, {{ws::code::insert, 7, 1}, {ws::code::update, 7, 2}}, "");
  EXPECT_EQ(finish(r, ws::end_commit), 0);
  EXPECT_EQ(committed(7), 2);
  Txn t;
  ASSERT_EQ(begin(t), 0);
  ASSERT_EQ(change(t, ws::code::insert, 70, 7), 0);
  ASSERT_EQ(end(t, ws::end_prepare), 0);
  EXPECT_EQ(finish(t, ws::end_commit), 0);
  // Handed to the background threads, which the server runs.
  EXPECT_EQ(txn::state_word(t.tss, se::state), txn::state::committed);
  EXPECT_EQ(t.end_tss, 0);
}

// Restored transactions ended by several sessions at once: each one's records are
// applied and removed from the table they share, none lost to another's deletes.
class PreparedThreadsTest : public PreparedTest {
 protected:
  PreparedThreadsTest() {
    build_ = build_multi_user;
    transactions_ = 40;
  }
};

TEST_F(PreparedThreadsTest, RestoredTransactionsEndedConcurrentlyEachApplyAndLeaveTable167) {
  constexpr std::int32_t count = 24;
  constexpr std::int32_t threads = 4;
  std::vector<Txn> restored;
  for (std::int32_t i = 0; i < count; ++i) {
    restored.push_back(
        restore(900 + i, {{ws::code::insert, 100 + i, 1}, {ws::code::update, 100 + i, 2}}, "", 2, false));
  }
  const auto kind_of = [](std::int32_t i) { return i % 2 == 0 ? ws::end_commit : ws::end_rollback; };
  std::vector<std::int32_t> status(count, 1);
  std::vector<std::thread> sessions;
  for (std::int32_t t = 0; t < threads; ++t) {
    // Each session's queues serve every end it makes.
    const std::int32_t write_set = queue_table();
    const std::int32_t read_set = queue_table();
    sessions.emplace_back([&, t, write_set, read_set] {
      EnqSlots::instance().attach();
      for (std::int32_t i = t; i < count; i += threads) {
        Txn& r = restored[static_cast<std::size_t>(i)];
        r.write_set = write_set;
        r.read_set = read_set;
        status[static_cast<std::size_t>(i)] = finish(r, kind_of(i));
      }
    });
  }
  for (auto& session : sessions) session.join();
  for (std::int32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(status[static_cast<std::size_t>(i)], 0);
    EXPECT_EQ(committed(100 + i), kind_of(i) == ws::end_commit ? 2 : -1);
    EXPECT_EQ(prepared_table_records(900 + i), 0);
  }
  EXPECT_EQ(kw(at::in_commit_phase), 0);
}

// --- Heuristic outcomes --------------------------------------------------------------------------

// TRANSDB has a copy: inserts and deletes reach the table on it as well.
TEST_F(PreparedTest, TheHeuristicTableIsReadInKeyOrderAndChangedByInsertAndDelete) {
  namespace h = ws::heuristic;
  namespace op = ws::heuristic_op;
  std::int32_t copy = 0;
  ASSERT_NO_FATAL_FAILURE(add_transdb_copy(copy));
  const std::int32_t table =
      create_table(databank_id::transdb, h::table_type * 10 + 1, h::table_id, h::key_bytes, h::record_bytes);
  ASSERT_GT(table, 0);
  const std::int32_t on_copy = kw(table + table_entry::next_copy);
  ASSERT_GT(on_copy, 0);
  ASSERT_EQ(kw(on_copy + table_entry::databank), copy);
  close_table(table);
  // One operation on the record whose key starts with `key` (0: none given), outcome
  // `outcome`: the status, and the first key byte and outcome of the record returned.
  struct Step {
    std::int32_t operation;
    char key;
    std::int32_t status;
    char key_out = 0;
    std::int32_t outcome_out = 0;
  };
  const Step steps[] = {
      {op::first, 0, fetch_not_found},
      {op::insert, 'b', 0},
      {op::insert, 'a', 0},
      {op::insert, 'a', change_key_exists},
      {op::first, 0, 0, 'a', h::outcome_committed},
      {op::next, 'a', 0, 'b', h::outcome_committed},
      {op::next, 'b', fetch_not_found},
      {op::erase, 'a', 0},
      {op::erase, 'a', change_no_record},
      {op::first, 0, 0, 'b', h::outcome_committed},
      {99, 'b', err::invalid_function_code},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.operation) + s.key);
    std::array<std::int32_t, fetch_block::key + h::record_bytes / 4 + 4> b{};
    b[fetch_block::mode] = s.operation;
    auto* record = reinterpret_cast<std::uint8_t*>(&b[fetch_block::key]);
    record[0] = static_cast<std::uint8_t>(s.key);
    b[fetch_block::key + h::outcome] = h::outcome_committed;
    b[fetch_block::key + h::kind] = 2;
    dkmht1(b.data());
    EXPECT_EQ(b[fetch_block::mode], s.status);
    if (s.key_out != 0) {
      EXPECT_EQ(record[0], static_cast<std::uint8_t>(s.key_out));
      EXPECT_EQ(b[fetch_block::key + h::outcome], s.outcome_out);
    }
  }
  // The copy holds what the table holds: 'b' alone.
  std::string keys;
  std::array<std::int32_t, fetch_block::key + h::record_bytes / 4 + 4> f{};
  f[fetch_block::entry] = on_copy;
  f[fetch_block::check] = h::table_id;
  f[fetch_block::key_length] = h::key_bytes;
  f[fetch_block::record_bytes] = h::record_bytes;
  for (f[fetch_block::mode] = fetch_mode::at_or_after, dkfet1(f.data()); f[fetch_block::mode] == 0;
       f[fetch_block::mode] = fetch_mode::after_restart, dkfet1(f.data())) {
    keys += static_cast<char>(*reinterpret_cast<const std::uint8_t*>(&f[fetch_block::key]));
  }
  EXPECT_EQ(keys, "b");
}

}  // namespace
}  // namespace tavik::kernel::testing
