// Tests of restart: commits secured but not applied when the engine stopped reach the
// restart sets at TRANSDB's open and the databanks at theirs, never twice; prepared
// transactions come back in state 16 and hold their changes against new readers; the
// segments of a restart set bring a shadow up to date and leave what cannot be done;
// LOGDB's restart set is replayed into the log; restart sets open as sequential tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/dirctio/dirctio.h"
#include "kernel/dkcxts/restart.h"
#include "kernel/dkcxts/restart_layout.h"
#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkdbfs/databank_services.h"
#include "kernel/dkenvs/kernel_start.h"
#include "kernel/dklobs/lob_storage.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/page_alloc.h"
#include "kernel/dktras/transaction_internal.h"
#include "kernel/dktras/transaction_test_support.h"
#include "kernel/dktras/transactions.h"
#include "kernel/dkveds/verification_layout.h"
#include "runtime/files/io_faults.h"
#include "runtime/platform/status.h"
#include "runtime/platform/test_support.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::kernel::testing {
namespace {

namespace at = txn::area_txn;
namespace se = txn::state_entry;
using txn::detail::Cursor;

class RestartTest : public TransactionTest {
 protected:
  RestartTest() { stop_drops_unsynced_writes_ = true; }

  // The stop's choice of the unsynced pages that reached the disk (drop_unsynced_writes):
  // 0 loses every unforced one and keeps the rest.
  std::uint32_t crash_seed_ = 0;

  // Logging on: commits wait to be applied with every fifth (nothing of ours is of the
  // logged kind).
  static void logging(bool on) { kw(area_sysdb::registry_table) = on ? 1 : 0; }

  // One committed change in a transaction of its own: the status.
  std::int32_t commit_one(std::int32_t code, std::int32_t account, std::int32_t balance) {
    Txn t;
    if (const std::int32_t s = begin(t); s != 0) return s;
    if (const std::int32_t s = change(t, code, account, balance); s != 0) return s;
    return end(t);
  }

  // The engine stops at once: every databank file is closed under the buffer pool, so
  // whatever was not written is lost, and so is what was written without waiting for the
  // disk and not synced since; the kernel area starts afresh. TRANSDB is
  // opened again (the commit set redistributed), then the bank unless told otherwise.
  void crash_and_reopen(bool open_bank = true) {
    ASSERT_EQ(crash_and_open_transdb(), 0);
    if (open_bank) reopen_bank();
  }
  // The stop, then TRANSDB's open: its status.
  std::int32_t crash_and_open_transdb() {
    for (const std::int32_t id : {bank, static_cast<std::int32_t>(databank_id::logdb),
                                  static_cast<std::int32_t>(databank_id::transdb)}) {
      for (std::int32_t e = databank_detail::head_entry(id); e > 0; e = kw(e + dbce::next_copy)) {
        std::array<std::int32_t, fcb::words> close{0, -1, kw(e + dbce::file_slot)};
        if (close[fcb::slot] <= 0) continue;
        drop_unsynced_writes(close[fcb::slot], crash_seed_);
        mdrdsc(close.data());
      }
    }
    lay_out_area();
    kw(area::system_stamp) = 4711;
    return open_databank("TRANS", databank_id::transdb);
  }
  void reopen_bank() {
    ASSERT_EQ(open_databank("BANK", bank), 0);
    reopen_accounts(1);
  }

  // The records of sequential table `table_id` of TRANSDB (empty when there is none).
  static std::vector<std::vector<std::int32_t>> records_of(std::int32_t table_id) {
    // Opened beside any user.
    const TableCall o = open_table(access_conflict_sum - 1, databank_id::transdb, seq::table_type, table_id);
    std::vector<std::vector<std::int32_t>> out;
    if (o.status != 0) return out;
    Cursor c(o.entry);
    while (c.next() == 0) out.emplace_back(c.record(), c.record() + c.length());
    // Removed from the open tables, as the replay leaves a restart set: a record routed
    // later opens a segment of its own.
    close_table(o.entry, table_id, table_close_remove);
    return out;
  }

  // Creates TRANSDB's table of prepared write sets holding `records`, its pages written out
  // as a restart would find them.
  void lay_down_prepared_table(const std::vector<std::vector<std::int32_t>>& records) {
    const TableCall created = testing::create_table(databank_id::transdb, restart::prepared_type_status,
                                                    restart::prepared_table_id, 0, 0);
    ASSERT_EQ(created.status, 0);
    for (const auto& r : records) append(created.entry, r);
    std::array<std::int32_t, request::words> flush{};
    flush[request::databank] = databank_detail::head_entry(databank_id::transdb);
    ASSERT_GE(dkpag0_c(flush.data(), flush_mode::databank), 0);
  }

  // Routes a record to restart set `id` as the commit does, with marker copy `sequence`.
  static void route(const std::vector<std::int32_t>& r, std::int32_t id, std::int32_t sequence) {
    Cursor c;
    std::copy(r.begin(), r.end(), c.record());
    c[seq::block::length] = static_cast<std::int32_t>(r.size());
    c[seq::block::mode] = 1;
    ASSERT_EQ(dkars1_c(c.data(), id, sequence), 0);
  }
  static std::int32_t replay(std::int32_t id) {
    std::array<std::int32_t, restart::block::words> b{restart::replay_at_open,
                                                      databank_detail::head_entry(id), id, 0};
    dkrsd1(b.data());
    return b[restart::block::mode];
  }
};

// The tests that stop the engine, each under a few stops: one that loses every unforced
// write and keeps the forced ones not completed yet, and stops of a disk that wrote some
// of the unsynced pages and not others, each page chosen by the seed.
class RestartAfterStopTest : public RestartTest, public ::testing::WithParamInterface<std::uint32_t> {
 protected:
  RestartAfterStopTest() { crash_seed_ = GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Seeds, RestartAfterStopTest, ::testing::Values(0u, 1u, 2u));

TEST_F(RestartTest, ARestartSetOpensAsTheCompressedSequentialTableItWasCreatedAs) {
  route(change_record(Txn{}, ws::code::insert, 1, 1), bank, -1);
  const TableCall o = open_table(1, databank_id::transdb, seq::table_type, bank);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(kw(o.entry + table_entry::type_digit), seq::table_type);
  EXPECT_NE(kw(o.entry + table_entry::compression), 0);
  close_table(o.entry, bank, table_close_remove);
  const auto records = records_of(bank);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0][ws::record::code], restart::marker_all_copies);
  EXPECT_EQ(records[1][ws::record::code], ws::code::insert);
}

// A record as long as a table's longest takes its place in a restart set.
TEST_F(RestartTest, ARestartSetTakesTheLongestRecord) {
  std::vector<std::int32_t> r(ws::record::key + 16000 / 4, 0);
  r[ws::record::code] = ws::code::insert;
  r[ws::record::databank_id] = bank;
  std::uint32_t x = 12345;
  for (std::size_t i = ws::record::key; i < r.size(); ++i)
    r[i] = static_cast<std::int32_t>(x = x * 1103515245u + 12345u);
  route(r, bank, -1);
  const auto records = records_of(bank);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1], r);
}

TEST_P(RestartAfterStopTest, CommitsSecuredButNotAppliedAreReplayedInExecutionOrderAtReopen) {
  logging(true);  // the commits wait in state 17 for the fifth
  ASSERT_EQ(commit_one(ws::code::insert, 1, 10), 0);
  ASSERT_EQ(commit_one(ws::code::update, 1, 20), 0);
  ASSERT_EQ(commit_one(ws::code::insert, 2, 5), 0);
  ASSERT_EQ(committed(1), -1);  // nothing applied yet
  crash_and_reopen(false);

  // TRANSDB's open moved them into the bank's restart set and emptied the commit set.
  EXPECT_TRUE(records_of(ws::commit_set_table_id).empty());
  const auto records = records_of(bank);
  const std::int32_t codes[] = {restart::marker_all_copies, ws::code::insert, ws::code::update,
                                ws::code::insert};
  ASSERT_EQ(records.size(), std::size(codes));
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i][ws::record::code], codes[i]) << i;

  reopen_bank();
  EXPECT_EQ(committed(1), 20);
  EXPECT_EQ(committed(2), 5);
  EXPECT_TRUE(records_of(bank).empty());  // replayed to every copy: dropped
  // A second stop finds nothing left to do.
  crash_and_reopen();
  EXPECT_EQ(committed(1), 20);
  EXPECT_TRUE(records_of(bank).empty());
}

// An open transaction's write set outgrows the pool, which writes its data pages out of
// the way without waiting for the disk. A machine stop may lose such pages while the index
// page that lists them reached the disk: the data pages are emptied in the file before the
// stop to show it. TRANSDB and the bank still open cleanly after the unclean stop, the
// committed change is there and the open transaction's are gone.
TEST_P(RestartAfterStopTest, AWriteSetWhoseDataPagesNeverReachedTheDiskOpensCleanlyAfterACrash) {
  ASSERT_EQ(commit_one(ws::code::insert, 1, 10), 0);
  Txn open;
  open.write_set = queue_table(databank_id::transdb, tdr::status_dropped);
  ASSERT_EQ(begin(open), 0);
  const std::int32_t transdb = databank_detail::head_entry(databank_id::transdb);
  const std::int32_t swaps_before = kw(transdb + databank_detail::entry_layout().counters + dbce::count_swap);
  std::vector<std::int32_t> data_pages;
  constexpr std::int32_t accounts_written = 8000;  // some 300 data pages: more than the pool holds
  for (std::int32_t account = 2; account < accounts_written; ++account) {
    const auto at = append(open.write_set, change_record(open, ws::code::insert, account, account));
    if (data_pages.empty() || data_pages.back() != at[0]) data_pages.push_back(at[0]);
  }
  EXPECT_GT(kw(transdb + databank_detail::entry_layout().counters + dbce::count_swap), swaps_before);
  std::array<std::int32_t, request::words> flush{};
  flush[request::databank] = transdb;
  ASSERT_GE(dkpag0_c(flush.data(), flush_mode::databank), 0);
  const std::vector<std::uint8_t> lost(2048, 0);
  for (const std::int32_t page : data_pages) {
    // Forced: an unforced emptying would itself be dropped at the stop.
    std::array<std::int32_t, fcb::words> write{0, -1, kw(transdb + dbce::file_slot), page, 2048};
    mdrdsw(write.data(), lost.data());
    mdrdsa(write.data());
    ASSERT_EQ(write[fcb::status], 0) << page;
  }
  crash_and_reopen();
  EXPECT_EQ(committed(1), 10);
  for (const std::int32_t account : {2, 3, accounts_written / 2, accounts_written - 1}) {
    EXPECT_EQ(committed(account), -1) << account;
  }
  // The space of the lost write set is free again: a new transaction runs and commits.
  ASSERT_EQ(commit_one(ws::code::insert, 2, 20), 0);
  EXPECT_EQ(committed(2), 20);
}

// A commit whose write set fills many commit-set pages (written without waiting for the
// disk, made durable by the end record's write through) survives a crash before it is
// applied: every change is replayed at reopen.
TEST_P(RestartAfterStopTest, ACommitOfManyCommitSetPagesIsReplayedWholeAfterACrash) {
  logging(true);  // the commit waits for its batch
  Txn t;
  ASSERT_EQ(begin(t), 0);
  constexpr std::int32_t last_account = 3000;  // some ten data pages of the commit set
  for (std::int32_t account = 1; account <= last_account; ++account) {
    ASSERT_EQ(change(t, ws::code::insert, account, account * 3), 0);
  }
  ASSERT_EQ(end(t), 0);
  ASSERT_GE(kw(area_commit::pages), 8);
  ASSERT_EQ(committed(1), -1);
  crash_and_reopen();
  for (std::int32_t account = 1; account <= last_account; ++account) {
    ASSERT_EQ(committed(account), account * 3) << account;
  }
}

// The same commit with TRANSDB grown by one page at a time, its free pages taken first:
// each commit-set page's allocation writes the bitmap page without syncing first the
// commit-set pages that went unforced before it. The k-th sync of the commit fails, for
// every k up to the first that comes after it, and the machine stop keeps each unsynced
// page or not as its seed chooses: a commit reported done is there whole after the
// restart, and one that failed is there whole or not at all.
TEST_P(RestartAfterStopTest, ACommitWhoseSyncFailsAnywhereIsWholeOrAbsentAfterAMachineStop) {
  constexpr std::int32_t last_account = 1500;
  constexpr std::uint32_t most = 100;
  std::uint32_t failing = 1;
  for (;; ++failing) {
    SCOPED_TRACE(::testing::Message() << "sync " << failing << " fails");
    if (failing > 1) {
      TearDown();
      SetUp();
    }
    const tavik::testing::ScopedEnv one_page("TAVIK_EXTEND", "1");
    logging(true);  // the commit waits for its batch
    Txn t;
    ASSERT_EQ(begin(t), 0);
    for (std::int32_t account = 1; account <= last_account; ++account) {
      ASSERT_EQ(change(t, ws::code::insert, account, account * 3), 0);
    }
    const std::int32_t transdb = kw(area::transdb_entry);
    const std::int64_t pages = file_page_count(kw(transdb + dbce::file_slot));
    std::array<std::int32_t, request::words> taken{};
    taken[request::databank] = transdb;
    taken[request::page_bytes] = databank_page_bytes;
    do {
      ASSERT_EQ(dkhld0_c(taken.data(), allocate_only), 0);
    } while (taken[request::page_id] < pages - 1);
    arm_io_failure(IoKind::sync, failing, EIO);
    const std::int32_t status = end(t);
    disarm_io_faults();
    crash_and_reopen();
    if (HasFatalFailure()) return;
    const bool there = committed(1) == 3;
    for (std::int32_t account = 1; account <= last_account; ++account) {
      ASSERT_EQ(committed(account), there ? account * 3 : -1) << account;
    }
    if (status == 0) {
      EXPECT_TRUE(there);
      break;
    }
    ASSERT_LT(failing, most) << "every commit failed";
  }
  EXPECT_GT(failing, 1u) << "no sync of the commit failed";
}

// A clean stop applies what waits, closes the bank and empties the commit set before
// TRANSDB closes: the next start routes nothing to the bank's restart set.
TEST_F(RestartTest, ACleanStopLeavesNothingToReplay) {
  logging(true);
  ASSERT_EQ(commit_one(ws::code::insert, 1, 10), 0);
  ASSERT_EQ(commit_one(ws::code::update, 1, 20), 0);
  dkend1();
  ASSERT_EQ(open_databank("TRANS", databank_id::transdb), 0);
  EXPECT_TRUE(records_of(bank).empty());
  reopen_bank();
  EXPECT_EQ(committed(1), 20);
}

TEST_P(RestartAfterStopTest, ACommitAppliedBeforeALaterOneIsNotReplayedAgain) {
  ASSERT_EQ(commit_one(ws::code::insert, 1, 100), 0);  // logging off: applied at once
  // Changed since outside any transaction: a replay of the commit would undo it.
  std::vector<std::int32_t> b(change_block::record + record_words, 0);
  b[change_block::mode] = change_mode::synchronous;
  b[change_block::entry] = base_;
  b[change_block::check] = accounts;
  b[change_block::record_length] = record_bytes;
  const auto key = key_of(1);
  std::memcpy(&b[change_block::record], key.data(), key.size());
  b[change_block::record + 1] = 555;
  dkupd1(b.data());
  ASSERT_EQ(b[change_block::mode], 0);
  logging(true);
  ASSERT_EQ(commit_one(ws::code::insert, 2, 7), 0);  // waits: its end record names 1 applied
  crash_and_reopen();
  EXPECT_EQ(committed(1), 555);
  EXPECT_EQ(committed(2), 7);
}

// A restart stopped again, before or after the bank's open, is repeated: the commits
// reach the bank once, and the restart set holds them once.
TEST_P(RestartAfterStopTest, ARestartStoppedAgainIsRepeatedWithoutDoublingTheRestartSet) {
  for (const bool bank_opened : {false, true}) {
    SCOPED_TRACE(bank_opened ? "stopped after the bank's open" : "stopped before the bank's open");
    logging(true);
    ASSERT_EQ(commit_one(ws::code::insert, 1, 10), 0);
    ASSERT_EQ(commit_one(ws::code::update, 1, 20), 0);
    ASSERT_EQ(commit_one(ws::code::erase, 1, 0), 0);
    ASSERT_EQ(commit_one(ws::code::insert, 1, 30), 0);
    crash_and_reopen(bank_opened);
    crash_and_reopen(false);
    const auto records = records_of(bank);
    if (bank_opened) {
      EXPECT_TRUE(records.empty());
    } else {
      ASSERT_EQ(records.size(), 5u);  // the marker and the four changes
    }
    reopen_bank();
    EXPECT_EQ(committed(1), 30);
    EXPECT_TRUE(records_of(bank).empty());
    logging(false);
    ASSERT_EQ(commit_one(ws::code::erase, 1, 0), 0);
  }
}

// A restart set replayed and dropped at the bank's open stays dropped through a later
// stop: its old records must not come back over newer commits.
TEST_P(RestartAfterStopTest, AReplayedRestartSetStaysDroppedThroughALaterStop) {
  ASSERT_EQ(commit_one(ws::code::insert, 1, 1), 0);  // logging off: applied at once
  logging(true);
  ASSERT_EQ(commit_one(ws::code::update, 1, 10), 0);  // secured, waits
  crash_and_reopen();  // replayed at the bank's open, the set dropped
  ASSERT_EQ(committed(1), 10);
  logging(false);
  ASSERT_EQ(commit_one(ws::code::update, 1, 20), 0);
  ASSERT_EQ(commit_one(ws::code::insert, 2, 5), 0);  // its end record names the update applied
  crash_and_reopen();
  EXPECT_EQ(committed(1), 20);
  EXPECT_EQ(committed(2), 5);
}

TEST_P(RestartAfterStopTest, APreparedTransactionComesBackInState16AndFailsANewReaderOfItsKey) {
  ASSERT_EQ(commit_one(ws::code::insert, 3, 30), 0);
  Txn prepared;
  ASSERT_EQ(begin(prepared), 0);
  ASSERT_EQ(change(prepared, ws::code::update, 3, 31), 0);
  ASSERT_EQ(end(prepared, ws::end_prepare), 0);
  crash_and_reopen();

  const std::int32_t tss = dkhml0_c(kw(area::state_hash), prepared.number);
  ASSERT_GT(tss, 0);
  EXPECT_EQ(txn::state_word(tss, se::state), txn::state::restored);
  EXPECT_EQ(records_of(restart::prepared_table_id).back()[ws::record::code], ws::code::end);
  EXPECT_EQ(committed(3), 30);  // not applied while its outcome is open
  Txn reader;
  ASSERT_EQ(begin(reader), 0);
  EXPECT_EQ(read(reader, 3), 30);
  ASSERT_EQ(change(reader, ws::code::insert, 4, 1), 0);
  EXPECT_EQ(end(reader), ws::conflict_prepared);
}

// A commit set whose records are cut short on disk is refused at TRANSDB's open (an
// internal error, which stops the engine) rather than read past their ends.
class DamagedCommitSetTest : public RestartTest,
                             public ::testing::WithParamInterface<std::vector<std::int32_t>> {};

TEST_P(DamagedCommitSetTest, IsRefusedAtReopen) {
  logging(true);
  ASSERT_EQ(commit_one(ws::code::insert, 1, 10), 0);
  append(kw(area_sysdb::commit_set_table), GetParam());
  std::array<std::int32_t, request::words> flush{};
  flush[request::databank] = databank_detail::head_entry(databank_id::transdb);
  ASSERT_GE(dkpag0_c(flush.data(), flush_mode::databank), 0);
  EXPECT_EXIT(crash_and_open_transdb(), ::testing::KilledBySignal(SIGABRT), "");
}

INSTANTIATE_TEST_SUITE_P(
    Records, DamagedCommitSetTest,
    ::testing::Values(std::vector<std::int32_t>{ws::code::insert},                                   // no number
                      std::vector<std::int32_t>{ws::code::insert, 77},                               // no databank
                      std::vector<std::int32_t>{ws::code::end, 77, ws::outcome::committed, 5, 2}));  // no numbers

class MultiUserRestartTest : public RestartTest {
 protected:
  MultiUserRestartTest() { build_ = build_multi_user; }
};

// The multi-user build leaves applying to background threads: none ran before the stop.
TEST_F(MultiUserRestartTest, CommitsSecuredForTheBackgroundThreadsAreReplayedAtReopen) {
  ASSERT_EQ(commit_one(ws::code::insert, 1, 10), 0);
  ASSERT_EQ(commit_one(ws::code::update, 1, 11), 0);
  ASSERT_EQ(committed(1), -1);
  crash_and_reopen();
  EXPECT_EQ(committed(1), 11);
  EXPECT_TRUE(records_of(bank).empty());
}

// The pages of a LOB run whose directory insert waits in the restart set are allocated
// again; those of a run whose delete waits there leave the list of doubly claimed pages.
TEST_F(RestartTest, LobRunsOfTheRestartSetAreMarkedAllocatedOrNoLongerDoublyClaimed) {
  constexpr std::int32_t first = 150;
  constexpr std::int32_t freed = 160;
  const auto lob_record = [&](std::int32_t code, std::int32_t page) {
    std::vector<std::int32_t> r(ws::record::key + lob_directory::record_bytes / 4, 0);
    r[ws::record::code] = code;
    r[ws::record::databank_id] = bank;
    r[ws::record::table_kind] = ws::lob_directory_kind;
    const std::span<std::uint8_t> record(reinterpret_cast<std::uint8_t*>(&r[ws::record::key]),
                                         lob_directory::record_bytes);
    set_page_field(record, lob_directory::first_page, page);
    set_page_field(record, lob_directory::page_bytes, 2048);
    set_page_field(record, lob_directory::page_count, 3);
    return r;
  };
  route(lob_record(ws::code::insert, first), bank, -1);
  route(lob_record(ws::code::erase, freed), bank, -1);
  const std::int32_t entry = databank_detail::head_entry(bank);
  // The verification found page 161 claimed twice.
  namespace dc = verify::double_claim;
  std::int32_t list = 0;
  ASSERT_GT(dgspc2_c(dbdyn2, &list, dc::words * 4), 0);
  dbdyn2[list - 1 + dc::capacity] = dc::entries_per_record;
  dbdyn2[list - 1 + dc::count] = 1;
  dbdyn2[list - 1 + dc::first] = freed + 1;
  kw(entry + dbce::double_claims) = list;
  const auto allocated = [&](std::int32_t page) {
    std::array<std::int32_t, request::words> get{};
    get[request::databank] = entry;
    get[request::page_bytes] = 2048;
    const std::int32_t buffer = dkget0_c(get.data(), get_mode::read);
    EXPECT_GT(buffer, 0);
    const auto* bits = reinterpret_cast<const std::uint8_t*>(&kw(buffer));
    const bool set = (bits[bitmap_byte(page)] & bitmap_mask(page)) != 0;
    const std::int32_t free = page_field({bits, 16}, bitmap::free_count);
    dkput0_c(put_mode::read_release, buffer);
    return std::pair{set, free};
  };
  const std::int32_t free_before = allocated(first).second;
  ASSERT_FALSE(allocated(first).first);

  std::array<std::int32_t, restart::block::words> b{restart::replay_at_open, entry, bank, 0};
  dkrsl1(b.data());
  EXPECT_EQ(b[0], 0);
  for (const std::int32_t page : {first, first + 1, first + 2}) EXPECT_TRUE(allocated(page).first) << page;
  EXPECT_FALSE(allocated(first + 3).first);
  EXPECT_EQ(allocated(first).second, free_before - 3);
  EXPECT_EQ(kw(entry + dbce::double_claims), 0);
  EXPECT_EQ(records_of(bank).size(), 3u);  // the restart set stays for the replay
  // Once more: the pages are allocated already and count once.
  dkrsl1(b.data());
  EXPECT_EQ(allocated(first).second, free_before - 3);
  // A run past the file's end is damage.
  route(lob_record(ws::code::insert, 100000), bank, -1);
  dkrsl1(b.data());
  EXPECT_EQ(b[0], err::corrupt);
}

// A copy of TRANSDB that missed changes is rebuilt from the master: its sequential
// tables copied page by page, its error cleared, its header flagged sound again.
TEST_F(RestartTest, ACopyOfTransdbIsRebuiltFromTheMaster) {
  ASSERT_EQ(commit_one(ws::code::insert, 9, 90), 0);
  route(change_record(Txn{}, ws::code::insert, 9, 91), 77, -1);
  auto r = request(-2, "TRANS1", databank_id::transdb, 200);
  r[open_request::sequence] = 1;
  r[open_request::kind] = 6;  // a shadow, made empty
  dkcrd1(r.data());
  ASSERT_EQ(r[open_request::mode], 0);
  const std::int32_t copy = r[open_request::pages];  // the control entry
  ASSERT_GT(copy, 0);
  std::array<std::int32_t, services_request::words> reread{0, 0, databank_id::transdb, 1};
  dkred1(reread.data());
  ASSERT_GE(reread[services_request::status], 0);
  kw(copy + dbce::error) = err::io_error;

  std::array<std::int32_t, restart::block::words> b{5, copy, databank_id::transdb, 0};
  dkrsd1(b.data());  // through a re-read during operation: rebuilt
  ASSERT_EQ(b[0], 0);
  EXPECT_EQ(kw(copy + dbce::error), 0);
  {
    databank_detail::HeldPage header_page(copy, header_page_id, get_mode::read);
    ASSERT_EQ(header_page.result(), 0);
    EXPECT_EQ(page_field(header_page.bytes(), header::check_flag), check_flag::open);
  }
  for (const std::int32_t table : {static_cast<std::int32_t>(ws::commit_set_table_id), 77}) {
    SCOPED_TRACE(table);
    const TableCall o = open_table(access_conflict_sum - 1, databank_id::transdb, seq::table_type, table);
    ASSERT_EQ(o.status, 0);
    std::array<std::int32_t, 2> reading{};  // the master's entry, the copy's
    for (std::int32_t e = find_open_table(databank_detail::head_entry(databank_id::transdb), table); e > 0;
         e = kw(e + table_entry::next_copy)) {
      reading[kw(e + table_entry::databank) == copy ? 1 : 0] = e;
    }
    ASSERT_GT(reading[1], 0);
    Cursor m(reading[0]);
    Cursor c(reading[1]);
    std::int32_t records = 0;
    for (; m.next() == 0; ++records) {
      ASSERT_EQ(c.next(), 0);
      EXPECT_EQ(std::vector<std::int32_t>(c.record(), c.record() + c.length()),
                std::vector<std::int32_t>(m.record(), m.record() + m.length()));
    }
    EXPECT_GT(records, 0);
    EXPECT_EQ(c.next(), seq::end_of_table);
    close_table(o.entry, table);
  }
}

TEST_F(RestartTest, ARestartSetMarkedDoneWholeIsDroppedAndTheNextRecordStartsAnew) {
  std::array<std::int32_t, restart::block::words> b{};
  // The next record comes after the set was met again, or straight after the marking.
  for (const std::int32_t id : {78, 77}) {
    SCOPED_TRACE(id);
    route(change_record(Txn{}, ws::code::insert, 1, 1), id, -1);
    b = {0, 0, id, -1};
    dktsc1(b.data());
    EXPECT_EQ(b[0], 0);
    if (id == 78) {
      EXPECT_TRUE(records_of(id).empty());
    }
    route(change_record(Txn{}, ws::code::insert, 2, 2), id, 4);
    const auto records = records_of(id);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0][ws::record::code], restart::marker_one_copy);
  }
  // Without a restart set nothing is to be done.
  b = {0, 0, 79, -1};
  dktsc1(b.data());
  EXPECT_EQ(b[0], 0);
}

// A restart set holding a record shorter than a marker is damaged: the replay ends with
// -88 and the set stays.
TEST_F(RestartTest, ARestartSetRecordCutShortEndsTheReplay) {
  for (const std::vector<std::int32_t>& cut : {std::vector<std::int32_t>{restart::marker_one_copy},
                                                std::vector<std::int32_t>{restart::marker_one_copy, 0, bank}}) {
    SCOPED_TRACE(cut.size());
    route(change_record(Txn{}, ws::code::insert, 1, 1), bank, -1);
    const TableCall o = open_table(access_conflict_sum - 1, databank_id::transdb, seq::table_type, bank);
    ASSERT_EQ(o.status, 0);
    append(o.entry, cut);
    close_table(o.entry, bank, table_close_remove);
    EXPECT_EQ(replay(bank), err::restart_set_corrupt);
    EXPECT_EQ(records_of(bank).size(), 3u);
    std::array<std::int32_t, restart::block::words> drop{0, 0, bank, -1};
    dktsc1(drop.data());
    ASSERT_EQ(drop[0], 0);
  }
}

// A restart that stopped after filling table 167 but before emptying the commit set
// leaves each prepared transaction there once.
TEST_P(RestartAfterStopTest, APreparedTransactionAlreadyInTable167IsNotAddedAgain) {
  Txn prepared;
  ASSERT_EQ(begin(prepared), 0);
  ASSERT_EQ(change(prepared, ws::code::insert, 3, 31), 0);
  ASSERT_EQ(end(prepared, ws::end_prepare), 0);
  ASSERT_NO_FATAL_FAILURE(lay_down_prepared_table(records_of(ws::commit_set_table_id)));
  crash_and_reopen();
  std::int32_t ends = 0;
  for (const auto& r : records_of(restart::prepared_table_id))
    ends += r[ws::record::code] == ws::code::end && r[ws::record::transaction] == prepared.number ? 1 : 0;
  EXPECT_EQ(ends, 1);
}

// Table 167 holding a record cut short is damage: TRANSDB's open ends with -88.
class DamagedPreparedTableTest : public RestartTest,
                                 public ::testing::WithParamInterface<std::vector<std::int32_t>> {};

TEST_P(DamagedPreparedTableTest, EndsTheRestore) {
  ASSERT_NO_FATAL_FAILURE(lay_down_prepared_table({GetParam()}));
  EXPECT_EQ(crash_and_open_transdb(), err::restart_set_corrupt);
}

INSTANTIATE_TEST_SUITE_P(
    Records, DamagedPreparedTableTest,
    ::testing::Values(std::vector<std::int32_t>{ws::code::insert},                  // no transaction number
                      std::vector<std::int32_t>{ws::code::insert, 77, 2, 1},        // a change without its handle
                      std::vector<std::int32_t>{ws::code::end, 77, ws::outcome::prepared, 5, 0}));  // no databanks

// A bank with a shadow (sequence number 1) holding the same table.
class ShadowRestartTest : public RestartTest {
 protected:
  void SetUp() override {
    RestartTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(close_databank(bank), 0);
    auto r = request(-2, "SHADOW", bank, 200);
    r[open_request::sequence] = shadow_sequence;
    dkcrd1(r.data());
    ASSERT_EQ(r[open_request::mode], 0);
    ASSERT_GT(create_table(bank, 11, accounts, key_bytes, record_bytes), 0);
    ASSERT_EQ(close_databank(bank), 0);
    reopen_bank();
    auto s = request(5, "SHADOW", bank, 0);
    s[open_request::sequence] = shadow_sequence;
    s[open_request::kind] = kind_shadow;
    dkopd1(s.data());
    ASSERT_EQ(s[open_request::mode], 0);
    shadow_ = s[open_request::entry];
    // Re-read, the shadow comes online with its own entries of the open tables.
    std::array<std::int32_t, services_request::words> reread{0, 0, bank, shadow_sequence};
    dkred1(reread.data());
    ASSERT_GE(reread[services_request::status], 0);
    ASSERT_EQ(kw(shadow_ + dbce::offline), offline_accessible);
    for (std::int32_t e = base_; e > 0; e = kw(e + table_entry::next_copy)) {
      if (kw(e + table_entry::databank) == shadow_) on_shadow_ = e;
    }
    ASSERT_GT(on_shadow_, 0);
  }
  static constexpr std::int32_t shadow_sequence = 1;
  std::int32_t shadow_ = 0;
  std::int32_t on_shadow_ = 0;
};

TEST_F(ShadowRestartTest, AnOfflineShadowCatchesUpThroughItsMarker31SegmentsAndTheSetIsDropped) {
  kw(shadow_ + dbce::offline) = offline_shadow_unused;
  kw(shadow_ + dbce::check_pending) = 1;
  ASSERT_EQ(commit_one(ws::code::insert, 5, 50), 0);
  ASSERT_EQ(commit_one(ws::code::insert, 6, 60), 0);
  EXPECT_EQ(balance_in(base_, 5), 50);
  const auto routed = records_of(bank);
  ASSERT_EQ(routed.size(), 3u);
  EXPECT_EQ(routed[0][ws::record::code], restart::marker_one_copy);
  EXPECT_EQ(routed[0][restart::marker_sequence], shadow_sequence);

  kw(shadow_ + dbce::offline) = offline_accessible;
  kw(shadow_ + dbce::check_pending) = 0;
  EXPECT_EQ(replay(bank), 0);
  EXPECT_EQ(balance_in(on_shadow_, 5), 50);
  EXPECT_EQ(balance_in(on_shadow_, 6), 60);
  EXPECT_TRUE(records_of(bank).empty());
}

TEST_F(ShadowRestartTest, SegmentsEndAsTheirCopiesAllow) {
  struct Case {
    const char* what;
    std::int32_t marker_sequence;  // -1: marker 32
    bool shadow_online;
    std::int32_t on_master;  // the balance the replay leaves (-1 none)
    std::int32_t on_shadow;
    std::int32_t marker_after;  // 0: the set is dropped
  };
  const Case cases[] = {
      {"the shadow is back", shadow_sequence, true, -1, 70, 0},
      {"a copy that is no more counts as done", 9, true, -1, -1, 0},
      {"the shadow is still out", shadow_sequence, false, -1, -1, restart::marker_one_copy},
      {"every copy but the shadow", -1, false, 70, -1, restart::marker_one_copy},
  };
  std::int32_t account = 70;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    route(change_record(Txn{}, ws::code::insert, account, 70), bank, c.marker_sequence);
    kw(shadow_ + dbce::offline) = c.shadow_online ? offline_accessible : offline_shadow_unused;
    EXPECT_EQ(replay(bank), 0);
    kw(shadow_ + dbce::offline) = offline_accessible;
    EXPECT_EQ(balance_in(base_, account), c.on_master);
    EXPECT_EQ(balance_in(on_shadow_, account), c.on_shadow);
    const auto left = records_of(bank);
    if (c.marker_after == 0) {
      EXPECT_TRUE(left.empty());
    } else {
      ASSERT_EQ(left.size(), 2u);
      EXPECT_EQ(left[0][ws::record::code], c.marker_after);
      EXPECT_EQ(left[0][restart::marker_sequence], shadow_sequence);
      // Marked done for the shadow (dktsc1), the segment is passed over and the set goes.
      std::array<std::int32_t, restart::block::words> done{0, 0, bank, shadow_sequence};
      dktsc1(done.data());
      EXPECT_EQ(done[0], 0);
      EXPECT_EQ(records_of(bank)[0][ws::record::code], restart::marker_done);
      EXPECT_EQ(replay(bank), 0);
      EXPECT_EQ(balance_in(on_shadow_, account), c.on_shadow);
      EXPECT_TRUE(records_of(bank).empty());
    }
    ++account;
  }
}

TEST_F(RestartTest, LogdbsRestartSetIsReplayedIntoTheLogWithItsEndRecordStamped) {
  ASSERT_EQ(create_databank("LOG", databank_id::logdb, 100), 0);
  ASSERT_GT(create_table(databank_id::logdb, seq::table_type * 10 + 1, ws::restart::log_table, 0, 0), 0);
  ASSERT_EQ(close_databank(databank_id::logdb), 0);
  // Records waiting for the log while LOGDB was not open: marker 32.
  auto change = change_record(Txn{}, ws::code::insert, 8, 80);
  change[ws::record::transaction] = 12;
  route(change, restart::logdb_set_id, -1);
  std::vector<std::int32_t> end(ws::end_record::logged_words, 0);
  end[ws::record::code] = ws::code::end;
  end[ws::record::transaction] = 12;
  route(end, restart::logdb_set_id, -1);
  ASSERT_EQ(open_databank("LOG", databank_id::logdb), 0);  // replays it
  const std::int32_t log = kw(area_sysdb::registry_table);
  ASSERT_GT(log, 0);
  Cursor c(log);
  ASSERT_EQ(c.next(), 0);
  EXPECT_EQ(c.rec(ws::record::code), ws::code::insert);
  EXPECT_EQ(c.rec(ws::record::transaction), 12);
  EXPECT_EQ(c.rec(ws::record::key), change[ws::record::key]);
  ASSERT_EQ(c.next(), 0);
  EXPECT_EQ(c.rec(ws::record::code), ws::code::end);
  const std::string_view stamp = ws::end_record::time_stamp_text(c.record());
  EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string_view::npos) << stamp;
  EXPECT_EQ(c.next(), seq::end_of_table);
  EXPECT_TRUE(records_of(restart::logdb_set_id).empty());
  EXPECT_EQ(close_databank(databank_id::logdb), 0);
}

// Appends `words` to the sequential table at `entry` in commit group `group`: the block
// after the call.
std::vector<std::int32_t> group_append(std::int32_t entry, std::int32_t group,
                                       std::span<const std::int32_t> words) {
  std::vector<std::int32_t> b(seq::block::data + words.size(), 0);
  b[seq::block::mode] = group;
  b[seq::block::entry] = entry;
  b[seq::block::check] = kw(entry + table_entry::key);
  b[seq::block::length] = static_cast<std::int32_t>(words.size());
  std::copy(words.begin(), words.end(), b.begin() + seq::block::data);
  dkaps1(b.data());
  return b;
}

// A group append writes the data page it leaves full without waiting for the disk: the
// forced write of the group's next page syncs it. When the append fails after that write
// (here the next page's extension of a full databank), no such page follows: the failed
// append has synced the page, so a machine stop keeps it. When that sync fails too, the
// failure stays with the file: the next forced write fails with it, and nothing was
// promised for the page.
TEST_F(RestartTest, AGroupAppendFailingAfterItsFullPageWentUnforcedLeavesThePageSynced) {
  const tavik::testing::ScopedEnv one_page("TAVIK_EXTEND", "1");
  struct Case {
    const char* name;
    std::int32_t id;
    const char* faults;
    bool synced;
  };
  constexpr std::int32_t group = 7;
  for (const Case c : {Case{"the extension fails", bank + 1, "extend:1:ENOSPC", true},
                       Case{"and the sync after it", bank + 2, "extend:1:ENOSPC,sync:1:EIO", false}}) {
    SCOPED_TRACE(c.name);
    const std::string file = "SEQ" + std::to_string(c.id);
    ASSERT_EQ(create_databank(file, c.id, header_page_id + 1), 0);
    const std::int32_t table = create_table(c.id, seq::table_type * 10 + 1, 900, 0, 0);
    ASSERT_GT(table, 0);
    const std::int32_t slot = kw(databank_detail::head_entry(c.id) + dbce::file_slot);
    const auto first = group_append(table, group, std::vector<std::int32_t>(4, 1));
    ASSERT_EQ(first[seq::block::mode], 0);
    // Records of over half a page: the second leaves the first's page full.
    std::vector<std::int32_t> half(static_cast<std::size_t>(first[seq::block::page_bytes] / 8 + 8));
    for (std::size_t i = 0; i < half.size(); ++i) half[i] = static_cast<std::int32_t>(i * 31 + 5);
    const auto kept = group_append(table, group, half);
    ASSERT_EQ(kept[seq::block::mode], 0);
    ASSERT_EQ(kept[seq::block::page], first[seq::block::page]);
    ASSERT_TRUE(arm_io_faults(c.faults));
    EXPECT_LT(group_append(table, group, half)[seq::block::mode], 0);
    std::array<std::int32_t, request::words> flush{};
    flush[request::databank] = databank_detail::head_entry(c.id);
    if (c.synced) {
      EXPECT_EQ(drop_unsynced_writes(slot), 0);
      // The full page in the file holds the record.
      std::vector<std::int32_t> page(static_cast<std::size_t>(kept[seq::block::page_bytes] / 4));
      std::array<std::int32_t, fcb::words> read{0, -1, slot, kept[seq::block::page],
                                                kept[seq::block::page_bytes]};
      mdrdsr(read.data(), reinterpret_cast<std::uint8_t*>(page.data()));
      mdrdsa(read.data());
      ASSERT_EQ(read[fcb::status], 0);
      EXPECT_TRUE(std::search(page.begin(), page.end(), half.begin(), half.end()) != page.end());
    } else {
      EXPECT_LT(dkpag0_c(flush.data(), flush_mode::databank), 0);
      EXPECT_EQ(flush[request::os_error], tavik::os_errno_word(tavik::os_op("mdrdsa"), EIO));
      EXPECT_GT(drop_unsynced_writes(slot), 0);
    }
    disarm_io_faults();
    close_databank(c.id);
  }
}

// The group append of the test above fails and so does its sync of the full page, which a
// machine stop then loses: the flush that follows must not move the index page listing that
// page into the file.
TEST_F(RestartTest, AfterAFailedSyncNoIndexPageListingTheLostPageReachesTheFile) {
  const tavik::testing::ScopedEnv one_page("TAVIK_EXTEND", "1");
  constexpr std::int32_t group = 7;
  const std::int32_t id = bank + 3;
  ASSERT_EQ(create_databank("SEQREV", id, header_page_id + 1), 0);
  const std::int32_t table = create_table(id, seq::table_type * 10 + 1, 900, 0, 0);
  ASSERT_GT(table, 0);
  const std::int32_t slot = kw(databank_detail::head_entry(id) + dbce::file_slot);
  const auto first = group_append(table, group, std::vector<std::int32_t>(4, 1));
  ASSERT_EQ(first[seq::block::mode], 0);
  std::vector<std::int32_t> half(static_cast<std::size_t>(first[seq::block::page_bytes] / 8 + 8), 5);
  const auto kept = group_append(table, group, half);
  ASSERT_EQ(kept[seq::block::page], first[seq::block::page]);
  ASSERT_TRUE(arm_io_faults("extend:1:ENOSPC,sync:1:EIO"));
  EXPECT_LT(group_append(table, group, half)[seq::block::mode], 0);
  const auto file_words = [slot](std::int32_t page) {
    std::vector<std::int32_t> words(file_page_bytes / 4);
    std::array<std::int32_t, fcb::words> read{0, -1, slot, page, file_page_bytes};
    mdrdsr(read.data(), reinterpret_cast<std::uint8_t*>(words.data()));
    EXPECT_EQ(read[fcb::status], 1);  // moved (its completion would fail with the file)
    return words;
  };
  const std::int32_t owner = file_words(kept[seq::block::page])[seq::data_page::owner];
  std::array<std::int32_t, request::words> flush{};
  flush[request::databank] = databank_detail::head_entry(id);
  EXPECT_LT(dkpag0_c(flush.data(), flush_mode::databank), 0);
  EXPECT_GT(drop_unsynced_writes(slot), 0);
  disarm_io_faults();
  EXPECT_NE(file_words(kept[seq::block::page])[seq::data_page::mark], seq::data_page_mark);  // lost
  const auto ix = file_words(owner);
  bool listed = false;
  for (std::int32_t w = seq::index_page::first_entry; w <= ix[seq::index_page::entry_end] && w < 512; ++w)
    listed = listed || ix[static_cast<std::size_t>(w)] == kept[seq::block::page];
  EXPECT_FALSE(listed) << "the file's index page " << owner << " lists lost page " << kept[seq::block::page];
  close_databank(id);
}

// A logged apply appends every change to the log in the commit group, the log's full pages
// unforced; the group's flush after the apply makes them durable before the commit set is
// trimmed. A machine stop right after the apply loses no record of the commits: the log
// holds them, or, when LOGDB filled up (its extension failed) in the middle of the apply
// after some pages went unforced, the commits stay in the commit set and reach the log at
// the next start.
class RestartLogTest : public RestartAfterStopTest {
 protected:
  void apply_then_stop(bool log_fills_up) {
    std::int32_t applied = 0;
    // A log that fills up does so some 14 log pages on.
    apply_then_stop(
        log_fills_up, [] { arm_io_failure(IoKind::extend, 3, ENOSPC); }, applied);
    EXPECT_EQ(applied < 0, log_fills_up);
  }

  // The same with `arm` called before the apply, and LOGDB extended by one page at a time
  // when `one_page`: the apply's status in `applied`.
  template <typename Arm>
  void apply_then_stop(bool one_page, Arm&& arm, std::int32_t& applied) {
    const tavik::testing::ScopedEnv one_page_extensions("TAVIK_EXTEND", one_page ? "1" : nullptr);
    ASSERT_EQ(create_databank("LOG", databank_id::logdb, header_page_id + 1), 0);
    ASSERT_GT(create_table(databank_id::logdb, seq::table_type * 10 + 1, ws::restart::log_table, 0, 0), 0);
    ASSERT_EQ(close_databank(databank_id::logdb), 0);
    ASSERT_EQ(open_databank("LOG", databank_id::logdb), 0);
    constexpr std::int32_t logged_kind = 3;
    kw(kw(base_ + table_entry::databank) + dbce::kind) = logged_kind;
    logged_bank_ = true;
    // Two commits wait for their batch; a log that fills up does so in the second's apply.
    for (const auto& [from, to] : {std::pair{1, first_last}, std::pair{first_last + 1, last_account}}) {
      Txn t;
      ASSERT_EQ(begin(t), 0);
      for (std::int32_t account = from; account <= to; ++account) {
        ASSERT_EQ(change(t, ws::code::insert, account, account * 2), 0);
      }
      ASSERT_EQ(end(t), 0);
    }
    if (one_page) arm();
    applied = apply_secured_commits();
    disarm_io_faults();
    logged_bank_ = false;
    crash_and_reopen();
    ASSERT_EQ(open_databank("LOG", databank_id::logdb), 0);
    std::vector<bool> logged(last_account + 1, false);
    Cursor c(kw(area_sysdb::registry_table));
    std::int32_t read = 0;
    while ((read = c.next()) == 0) {
      if (c.rec(ws::record::code) != ws::code::insert) continue;
      const auto* key = reinterpret_cast<const std::uint8_t*>(&c.record()[ws::record::key]);
      const std::int32_t account = key[0] << 24 | key[1] << 16 | key[2] << 8 | key[3];
      if (account >= 1 && account <= last_account) logged[static_cast<std::size_t>(account)] = true;
    }
    EXPECT_EQ(read, seq::end_of_table);
    EXPECT_EQ(std::count(logged.begin() + 1, logged.end(), true), last_account);
    for (std::int32_t account = 1; account <= last_account; ++account) {
      ASSERT_EQ(committed(account), account * 2) << account;
    }
    EXPECT_EQ(close_databank(databank_id::logdb), 0);
  }

  static constexpr std::int32_t first_last = 200;
  static constexpr std::int32_t last_account = 700;
};

TEST_P(RestartLogTest, AnApplyWhoseLogPagesWentUnforcedLosesNothingAtAMachineStop) { apply_then_stop(false); }

TEST_P(RestartLogTest, ALogFillingUpInAnApplyLosesNoRecordOfItsCommitsAtAMachineStop) {
  apply_then_stop(true);
}

// The k-th sync from the apply on fails, whichever file it syncs, for every k up to the
// first that comes after the apply; or the machine stops there, every sync from the k-th
// on failing. LOGDB grows by one page at a time, so each new log page's allocation writes
// the bitmap page without syncing first the log pages that went unforced before it: for
// some k it is that write's completion whose sync fails, with the log pages and the bitmap
// page each on the disk or not as the stop's seed chooses. The apply fails, and after the
// machine stop every commit is in the log and in the table.
TEST_P(RestartLogTest, ASyncFailingAnywhereInALoggedApplyLosesNoCommitAtAMachineStop) {
  constexpr std::uint32_t most = 100;
  for (const bool every_later_one : {false, true}) {
    std::uint32_t failing = 1;
    for (;; ++failing) {
      SCOPED_TRACE(::testing::Message()
                   << "sync " << failing << (every_later_one ? " and every later one" : "") << " fails");
      if (failing > 1 || every_later_one) {
        TearDown();
        SetUp();
      }
      std::int32_t applied = 0;
      const auto arm = [failing, every_later_one] {
        for (std::uint32_t k = failing; k < (every_later_one ? failing + most : failing + 1); ++k)
          arm_io_failure(IoKind::sync, k, EIO);
      };
      apply_then_stop(true, arm, applied);
      if (HasFatalFailure() || applied >= 0) break;
      ASSERT_LT(failing, most) << "every apply failed";
    }
    EXPECT_GT(failing, 1u) << "no sync of the apply failed";
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RestartLogTest, ::testing::Values(0u, 1u, 2u));

}  // namespace
}  // namespace tavik::kernel::testing
