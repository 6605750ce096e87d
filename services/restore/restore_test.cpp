#include "services/restore/restore.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "exec/records/request_layout.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkdbfs/databank_services.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dklobs/lob_storage.h"
#include "services/dbfiles/databank_files.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/dbfiles/log_test_support.h"
#include "services/restore/restore_layout.h"

namespace tavik::testing {
namespace {

namespace rb = services::restore::restore_block;
namespace code = services::restore::code;
namespace ws = kernel::ws;
using Rows = std::vector<std::array<std::int32_t, 2>>;

constexpr std::int32_t people = 601;
constexpr std::int32_t places = 602;
constexpr std::int32_t insert = ws::code::insert;

class RestoreTest : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    if (HasFatalFailure()) return;
    usr_ = new_session();
    make_table(lid, people);
    make_table(lid, places);
  }

  // The databank's header word 9 and 10 (registry stamp and sequence) through operation 1.
  std::array<std::int32_t, 2> header() const {
    namespace rr = kernel::root_request;
    std::array<std::int32_t, rr::words> r{};
    r[rr::function] = kernel::root_function::read_header;
    r[rr::entry] = word(bank_dcb_, exec::dcb::did);
    r[rr::id] = lid;
    dkroo1(r.data());
    EXPECT_EQ(r[rr::function], 0);
    return {r[rr::timestamp], r[rr::sequence]};
  }
  // Writes the header's registry stamp (h1); the registry holds no record of the bank (h4 0).
  void set_h1(std::int32_t value) const {
    namespace rr = kernel::root_request;
    std::array<std::int32_t, rr::words> r{};
    r[rr::function] = kernel::root_function::write_timestamp;
    r[rr::entry] = word(bank_dcb_, exec::dcb::did);
    r[rr::id] = lid;
    r[rr::timestamp] = value;
    dkroo1(r.data());
    ASSERT_EQ(r[rr::function], 0);
  }

  std::array<std::int32_t, rb::words> block(std::int32_t mode) const {
    std::array<std::int32_t, rb::words> b{};
    b[rb::mode] = mode;
    b[rb::session] = usr_;
    b[rb::lid] = lid;
    b[rb::seqno] = header()[1];
    std::memcpy(&b[rb::low], services::restore::no_low_bound, 16);
    std::memcpy(&b[rb::high], services::restore::no_high_bound, 16);
    return b;
  }
  // dsrst2 in plain mode: block word 0 afterwards.
  std::int32_t restore(std::int32_t mode = 0) {
    set_h1(1);
    auto b = block(mode);
    dsrst2(b.data());
    return b[rb::mode];
  }
  std::int32_t rcode() const { return word(usr_, exec::usr_block::rvec_rcode); }

  // Logging on for the bank, as for a logged databank with the system databank's kind:
  // its changes and the end records of its transactions reach the log.
  void log_the_bank(bool on) {
    constexpr std::int32_t logged_kind = 3;
    using kernel::kw;
    const std::int32_t master = kw(base_ + kernel::table_entry::databank);
    if (on) own_kind_ = kw(master + kernel::dbce::kind);
    kw(master + kernel::dbce::kind) = on ? logged_kind : own_kind_;
    kw(kernel::area_sysdb::system_entry) = on ? master : 0;
    logged_bank_ = on;
  }
  // The rows of the kernel's table, deleted: the databank as its backup held it before.
  void lose(const Rows& lost) {
    const kernel::testing::TableCall o =
        kernel::testing::open_table(exclusive, lid, 1, kernel::testing::accounts, 4, 8);
    ASSERT_EQ(o.status, 0);
    for (const auto& row : lost) {
      std::array<std::int32_t, kernel::change_block::record + 2> r{};
      r[kernel::change_block::entry] = o.entry;
      r[kernel::change_block::check] = kernel::testing::accounts;
      r[kernel::change_block::record_length] = 8;
      r[kernel::change_block::record] =
          static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(row[0])));
      dkdel1(r.data());
      ASSERT_EQ(r[kernel::change_block::mode], 0);
    }
    ASSERT_EQ(kernel::testing::close_table(o.entry, kernel::testing::accounts), 0);
    ASSERT_TRUE(rows(kernel::testing::accounts).empty());
  }
  // The time stamps of the end records in LOGDB's log, in log order.
  static std::vector<std::string> logged_stamps() {
    namespace df = services::dbfiles;
    const kernel::testing::TableCall o = kernel::testing::open_table(shared, df::logdb, 5, df::log_tname);
    EXPECT_EQ(o.status, 0);
    std::vector<std::int32_t> b(kernel::seq::block::data + 64, 0);
    b[kernel::seq::block::entry] = o.entry;
    b[kernel::seq::block::check] = df::log_tname;
    const std::int32_t* rec = b.data() + kernel::seq::block::data;
    std::vector<std::string> stamps;
    for (b[0] = kernel::seq::read_at; (dkgns1(b.data()), b[0]) == 0; b[0] = kernel::seq::read_advance) {
      if (rec[ws::record::code] == ws::code::end) stamps.emplace_back(ws::end_record::time_stamp_text(rec));
    }
    EXPECT_EQ(kernel::testing::close_table(o.entry, df::log_tname), 0);
    return stamps;
  }

  std::int32_t usr_ = 0;
  std::int32_t own_kind_ = 0;
};

TEST_F(RestoreTest, InterleavedTransactionsAreReplayedWholeAndOneWithoutEndIsNot) {
  log({change(1, insert, people, 1, 10),
       change(2, insert, people, 2, 20),
       change(9, insert, people, 9, 90),  // never ended
       change(1, insert, places, 3, 30),
       change(1, insert, people, 7, 70, lid + 1),  // another databank's
       end(1),
       change(2, insert, people, 4, 40),
       change(2, ws::code::update, people, 1, 11),
       change(2, ws::code::erase, places, 3),
       end(2)});
  EXPECT_EQ(restore(), 6);
  EXPECT_EQ(rows(people), (Rows{{1, 11}, {2, 20}, {4, 40}}));
  EXPECT_TRUE(rows(places).empty());
}

TEST_F(RestoreTest, HeaderNumbersChooseTheModeOrRefuseTheRestore) {
  log({change(1, insert, people, 1, 10), end(1)});
  struct Case {
    std::int32_t h1;  // h4 is 0: the databank is not in LOGDB's registry
    std::int32_t mode;
    std::int32_t answer;
    std::int32_t h1_after;  // plain mode leaves the header, a continued restore finishes it
  };
  for (const Case c : {Case{1, 0, 1, 1}, Case{1, 2, 1, 1}, Case{0, 0, code::wrong_sequence, 0},
                       Case{0, 1, 1, 1}, Case{2, 1, code::wrong_sequence, 2}}) {
    SCOPED_TRACE(::testing::Message() << "h1 " << c.h1 << " mode " << c.mode);
    set_h1(c.h1);
    auto b = block(c.mode);
    dsrst2(b.data());
    EXPECT_EQ(b[rb::mode], c.answer);
    EXPECT_EQ(header()[0], c.h1_after);
  }
}

// A table of the log that is gone (dropped later) or whose rows changed length: its
// records are skipped and counted, the others restored, and the restore warns.
struct Skipped {
  std::int32_t tname;
  std::int32_t reclen;
  std::int32_t warning;
};
class SkippedTableTest : public RestoreTest, public ::testing::WithParamInterface<Skipped> {};

TEST_P(SkippedTableTest, RecordsAreSkippedWithAWarningAndTheOtherTablesRestored) {
  const Skipped c = GetParam();
  log({change(1, insert, c.tname, 5, 50, lid, c.reclen), change(1, insert, people, 1, 10),
       change(1, insert, c.tname, 6, 60, lid, c.reclen), end(1)});
  EXPECT_EQ(restore(), c.warning);
  EXPECT_EQ(rcode(), c.warning);
  EXPECT_EQ(rows(people), (Rows{{1, 10}}));
  if (c.warning == code::records_skipped) {
    EXPECT_EQ(word(usr_, exec::usr_block::rvec_tname), places);
  }
}
INSTANTIATE_TEST_SUITE_P(Tables, SkippedTableTest,
                         ::testing::Values(Skipped{603, 8, code::table_missing},
                                           Skipped{places, 12, code::records_skipped}));

// A record shorter than the words its operation needs is not applied (its missing words
// would come from the record read before it): the restore warns of an invalid log record
// and goes on. An end record cut short cannot say which transaction ended.
struct Cut {
  bool end_record;  // else the second change record is cut
  Rows rows;
};
class CutRecordTest : public RestoreTest, public ::testing::WithParamInterface<Cut> {};

TEST_P(CutRecordTest, IsAnInvalidLogRecord) {
  const Cut c = GetParam();
  auto second = change(1, insert, people, 2, 20);
  auto last = end(1);
  (c.end_record ? last : second).pop_back();
  log({change(1, insert, people, 1, 10), second, change(1, insert, people, 3, 30), last,
       change(2, insert, people, 4, 40), end(2)});
  EXPECT_EQ(restore(), code::invalid_log_record);
  EXPECT_EQ(rcode(), code::invalid_log_record);
  EXPECT_EQ(rows(people), c.rows);
}
INSTANTIATE_TEST_SUITE_P(Records, CutRecordTest,
                         ::testing::Values(Cut{false, {{1, 10}, {3, 30}, {4, 40}}}, Cut{true, {{4, 40}}}));

// A log that cannot be read ends the restore with the kernel's error, naming the log's
// databank, not the one restored.
TEST_F(RestoreTest, AnUnreadableLogNamesTheLogsDatabank) {
  namespace tb = services::dbfiles::table_block;
  std::vector<std::int32_t> log_block(tb::words, 0);
  log_block[tb::lid] = services::dbfiles::logdb;
  log_block[tb::tname] = services::dbfiles::log_tname;  // no handle: the read fails
  auto b = block(0);
  std::int32_t level = 0;
  std::array<std::int32_t, kernel::replay_work::words> lobs{};
  const std::int32_t answer = dsrtl2_c(b.data(), log_block.data(), &level, lobs.data());
  EXPECT_EQ(answer, services::dbfiles::code::rebase(kernel::err::invalid_table_id));
  EXPECT_EQ(word(usr_, exec::usr_block::rvec_lid), services::dbfiles::logdb);
  EXPECT_EQ(word(usr_, exec::usr_block::rvec_seqno), -1);
}

// Identification bounds of the transactions to apply, each applied when given.
struct Bounds {
  const char* low;
  const char* high;
  std::vector<std::int32_t> keys;  // of the transactions replayed
};
class BoundsTest : public RestoreTest, public ::testing::WithParamInterface<Bounds> {};

TEST_P(BoundsTest, OnlyTransactionsWithinTheBoundsAreReplayed) {
  const Bounds c = GetParam();
  log({change(1, insert, people, 1), end(1, "2026000000000001"), change(5, insert, people, 5),
       end(5, "2026000000000005"), change(9, insert, people, 9), end(9, "2026000000000009")});
  set_h1(1);
  auto b = block(0);
  std::memcpy(&b[rb::low], c.low, 16);
  std::memcpy(&b[rb::high], c.high, 16);
  dsrst2(b.data());
  EXPECT_EQ(b[rb::mode], static_cast<std::int32_t>(c.keys.size()));
  std::vector<std::int32_t> keys;
  for (const auto& row : rows(people)) keys.push_back(row[0]);
  EXPECT_EQ(keys, c.keys);
}
INSTANTIATE_TEST_SUITE_P(
    Identifications, BoundsTest,
    ::testing::Values(Bounds{"2026000000000003", services::restore::no_high_bound, {5, 9}},
                      Bounds{services::restore::no_low_bound, "2026000000000005", {1, 5}},
                      Bounds{"2026000000000002", "2026000000000008", {5}},
                      Bounds{services::restore::no_low_bound, services::restore::no_high_bound, {1, 5, 9}}));

TEST_F(RestoreTest, ABackupsCopyOfTheLogReplaysEveryTransactionInIt) {
  constexpr std::int32_t backup = 7;
  create_bank(backup);
  const std::int32_t copy = create_table(backup, 51, services::dbfiles::backup_log_tname, 0, 0);
  ASSERT_GT(copy, 0);
  const std::int32_t backup_did = kernel::kw(copy + kernel::table_entry::databank);
  ASSERT_EQ(kernel::testing::close_table(copy, services::dbfiles::backup_log_tname), 0);
  append(backup, services::dbfiles::backup_log_tname,
         {change(1, insert, people, 1, 10), end(1), change(2, insert, people, 2, 20), end(2),
          change(3, insert, places, 3, 30), change(3, ws::code::update, people, 2, 21), end(3)});
  namespace rr = kernel::root_request;
  std::array<std::int32_t, rr::words> r{};
  r[rr::function] = kernel::root_function::read_header;
  r[rr::entry] = backup_did;
  r[rr::id] = backup;
  r[rr::sequence] = -1;
  dkroo1(r.data());
  ASSERT_EQ(r[rr::function], 0);
  std::array<std::int32_t, rr::words> own = r;
  own[rr::function] = kernel::root_function::read_header;
  own[rr::entry] = word(bank_dcb_, exec::dcb::did);
  own[rr::id] = lid;
  dkroo1(own.data());
  ASSERT_EQ(own[rr::function], 0);
  ASSERT_EQ(own[rr::timestamp], r[rr::timestamp]);

  add_dcb(backup, backup_did, exclusive);
  auto b = block(1);
  b[rb::backup_lid] = backup;
  dsres2(b.data());
  EXPECT_EQ(b[rb::mode], 4);
  EXPECT_EQ(rows(people), (Rows{{1, 10}, {2, 21}}));
  EXPECT_EQ(rows(places), (Rows{{3, 30}}));
  EXPECT_EQ(header()[0], own[rr::timestamp] + 1);  // finished

  // Not held exclusively: refused before anything is read.
  word(bank_dcb_, exec::dcb::access_mode) = shared;
  b = block(1);
  b[rb::backup_lid] = backup;
  dsres2(b.data());
  EXPECT_EQ(b[rb::mode], services::dbfiles::code::exclusive_required);
}

// A backup that is a copy of LOGDB (its header names LOGDB) holds the log itself: its
// table 8 is read, opened without a name, and only the committed transactions of the
// databank are replayed.
TEST_F(RestoreTest, ABackupOfLogdbReplaysTheDatabanksTransactionsFromItsLog) {
  constexpr std::int32_t backup = 7;
  create_bank(backup);
  const std::int32_t log_copy = create_table(backup, 51, services::dbfiles::log_tname, 0, 0);
  ASSERT_GT(log_copy, 0);
  const std::int32_t backup_did = kernel::kw(log_copy + kernel::table_entry::databank);
  ASSERT_EQ(kernel::testing::close_table(log_copy, services::dbfiles::log_tname), 0);
  append(backup, services::dbfiles::log_tname,
         {change(1, insert, people, 1, 10), change(2, insert, people, 2, 20), end(1),
          change(3, insert, places, 3, 30, lid + 1), end(3)});
  namespace rr = kernel::root_request;
  std::array<std::int32_t, rr::words> r{};
  r[rr::function] = kernel::root_function::read_header;
  r[rr::entry] = backup_did;
  r[rr::id] = backup;
  r[rr::sequence] = -1;
  dkroo1(r.data());
  ASSERT_EQ(r[rr::function], 0);
  r[rr::function] = kernel::root_function::write_stamp_and_id;
  r[rr::identifier] = services::dbfiles::logdb;
  dkroo1(r.data());
  ASSERT_EQ(r[rr::function], 0);
  add_dcb(backup, backup_did, exclusive);

  set_h1(0);  // the backup's registry does not know the databank: its number is 0
  auto b = block(1);
  b[rb::backup_lid] = backup;
  dsres2(b.data());
  EXPECT_EQ(b[rb::mode], 1);
  EXPECT_EQ(rows(people), (Rows{{1, 10}}));
  EXPECT_EQ(header()[0], 1);  // finished
}

TEST_F(RestoreTest, ADatabankRestoredFromLogdbEqualsItsStateBeforeTheLoss) {
  using Kernel = kernel::testing::TransactionTest;
  log_the_bank(true);
  // Commits of this kind are applied at once rather than by the background writer.
  constexpr std::int32_t applied_at_once = ws::special_kind_1;
  kernel::testing::Txn a;
  kernel::testing::Txn b;
  kernel::testing::Txn lost;
  kernel::testing::Txn c;
  ASSERT_EQ(begin(a), 0);
  ASSERT_EQ(Kernel::change(a, insert, 1, 100), 0);
  ASSERT_EQ(Kernel::change(a, insert, 2, 200), 0);
  ASSERT_EQ(begin(b), 0);
  ASSERT_EQ(Kernel::change(b, insert, 3, 300), 0);
  ASSERT_EQ(Kernel::end(a, ws::end_commit, applied_at_once), 0);
  ASSERT_EQ(Kernel::change(b, ws::code::update, 3, 350), 0);
  ASSERT_EQ(begin(lost), 0);
  ASSERT_EQ(Kernel::change(lost, insert, 4, 400), 0);
  ASSERT_EQ(Kernel::end(lost, ws::end_rollback), 0);
  ASSERT_EQ(Kernel::end(b, ws::end_commit, applied_at_once), 0);
  ASSERT_EQ(begin(c), 0);
  ASSERT_EQ(Kernel::change(c, ws::code::erase, 1, 0), 0);
  ASSERT_EQ(Kernel::change(c, insert, 5, 500), 0);
  ASSERT_EQ(Kernel::end(c, ws::end_commit, applied_at_once), 0);
  log_the_bank(false);
  ASSERT_EQ(kernel::testing::close_table(base_, kernel::testing::accounts), 0);
  const Rows before = rows(kernel::testing::accounts);
  ASSERT_EQ(before, (Rows{{2, 200}, {3, 350}, {5, 500}}));

  // The loss: the databank is back to its backup, taken before the first transaction.
  lose(before);

  EXPECT_EQ(restore(), 6);  // the rolled-back transaction was never logged
  EXPECT_EQ(rows(kernel::testing::accounts), before);
}

// The time stamps the kernel logs with the end records bound a restore: three transactions
// committed a few hundredths of a second apart, restored between the stamps of their end
// records (-1: no bound).
struct StampBounds {
  const char* name;
  std::int32_t low;   // the transaction whose stamp is the lowest to apply
  std::int32_t high;  // the highest
  Rows restored;
};
void PrintTo(const StampBounds& c, std::ostream* os) { *os << c.name; }
class StampBoundsTest : public RestoreTest, public ::testing::WithParamInterface<StampBounds> {};

TEST_P(StampBoundsTest, TheLoggedTimeStampsPickTheTransactions) {
  using Kernel = kernel::testing::TransactionTest;
  const StampBounds& c = GetParam();
  log_the_bank(true);
  constexpr std::int32_t applied_at_once = ws::special_kind_1;
  for (std::int32_t key = 1; key <= 3; ++key) {
    // Stamps count hundredths of a second.
    if (key > 1) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    kernel::testing::Txn t;
    ASSERT_EQ(begin(t), 0);
    ASSERT_EQ(Kernel::change(t, insert, key, 100 * key), 0);
    ASSERT_EQ(Kernel::end(t, ws::end_commit, applied_at_once), 0);
  }
  log_the_bank(false);
  ASSERT_EQ(kernel::testing::close_table(base_, kernel::testing::accounts), 0);
  const std::vector<std::string> stamps = logged_stamps();
  ASSERT_EQ(stamps.size(), 3u);
  EXPECT_TRUE(stamps[0] < stamps[1] && stamps[1] < stamps[2]) << stamps[0] << ' ' << stamps[1] << ' ' << stamps[2];
  lose(rows(kernel::testing::accounts));

  set_h1(1);
  auto b = block(0);
  const auto bound = [&](std::int32_t word, std::int32_t transaction) {
    if (transaction < 0) return;
    const std::string& stamp = stamps[static_cast<std::size_t>(transaction)];
    std::memcpy(&b[word], stamp.data(), stamp.size());
  };
  bound(rb::low, c.low);
  bound(rb::high, c.high);
  dsrst2(b.data());
  EXPECT_EQ(b[rb::mode], static_cast<std::int32_t>(c.restored.size()));
  EXPECT_EQ(rows(kernel::testing::accounts), c.restored);
}
INSTANTIATE_TEST_SUITE_P(Stamps, StampBoundsTest,
                         ::testing::Values(StampBounds{"FromTheSecond", 1, -1, Rows{{2, 200}, {3, 300}}},
                                           StampBounds{"UpToTheSecond", -1, 1, Rows{{1, 100}, {2, 200}}},
                                           StampBounds{"OnlyTheSecond", 1, 1, Rows{{2, 200}}}),
                         [](const ::testing::TestParamInfo<StampBounds>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tavik::testing
