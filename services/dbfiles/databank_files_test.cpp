/*
 * Runs the databank file operations, backup marks, log services and table statistics against the
 * kernel and checks both the answers and what is left in the control blocks. FileOperationTest
 * builds an SQL pool by hand with a system record and an empty DCB list; MarkTest builds on
 * LogTest and adds a session whose write set is read back record by record. The estimates of
 * deeper tables need no databank: they are computed from a status block filled in by the test. In
 * the file and utility blocks word 0 takes the request and is overwritten by the answer, so a test
 * that reuses a block sets that word again where the call reads it.
 */
#include "services/dbfiles/databank_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/rowlayer/storage_operations.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/control_blocks.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/databank_open.h"
#include "kernel/dkdbfs/databank_services.h"
#include "kernel/dkdbfs/databank_test_support.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "runtime/pool/sql_pool.h"
#include "services/databanks/databanks.h"
#include "runtime/pool/sql_pool_test_support.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/dbfiles/dbfiles_support.h"
#include "services/dbfiles/log_test_support.h"

namespace tavik::testing {
namespace {

namespace df = services::dbfiles;
namespace fb = df::file_block;
using Block = std::array<std::int32_t, fb::words>;

// The kernel with its databank folder, and an SQL pool holding the system record and its
// DCB list: what a file operation needs before the engine has started.
class FileOperationTest : public kernel::testing::DatabankTest {
 protected:
  // The order matters: the pool must be current and the system record registered, with its DCB
  // list in place, before the row access layer is started on them.
  void SetUp() override {
    DatabankTest::SetUp();
    if (HasFatalFailure()) return;
    saved_pool_ = dbdyn2;
    dbdyn2 = pool_.p();
    system_ = pool_.alloc(4 * exec::sys::words);
    ASSERT_NE(system_, 0);
    set_sql_pool_system_record(dbdyn2, system_);
    sys(exec::sys::s) = 1;
    const std::int32_t n = exec::dcb::list_buckets;
    // The list is laid out for a single lock: the bucket heads stand one word apart and lock 1
    // covers them, which is also how dcb_of computes a head.
    const std::int32_t list = pool_.alloc(4 * exec::hash_list::words_one_lock(n));
    pool_word(list, exec::hash_list::bucket_count) = n;
    pool_word(list, exec::hash_list::head_stride) = 1;
    pool_word(list, exec::hash_list::first_lock) = 1;
    sys(exec::sys::dcb_list) = list;
    // The row access layer's tables: LOGDB's file brings its LOB directory table.
    std::int32_t started = -1;
    dubeg1(&started);
    ASSERT_EQ(started, 0);
    // Set only once dubeg1 has succeeded, so that TearDown does not end a layer that never began.
    row_layer_ = true;
  }
  // Undoes SetUp in reverse. The LOB directories are closed while the DCBs can still be found in
  // the pool and the row layer still runs; only then is the system record withdrawn and the former
  // pool put back, before the kernel itself goes down.
  void TearDown() override {
    if (row_layer_) {
      for (const std::int32_t lid : {df::transdb, df::logdb}) {
        // A test that made neither TRANSDB nor LOGDB has no DCB here, and there is nothing to
        // close.
        if (const std::int32_t d = dcb_of(lid); d != 0) {
          std::array<std::int32_t, 2> closed{};
          dsclslobdir2_c(closed.data(), d);
        }
      }
      std::int32_t ended = -1;
      duend1(&ended);
    }
    set_sql_pool_system_record(dbdyn2, 0);
    dbdyn2 = saved_pool_;
    DatabankTest::TearDown();
  }

  // Pool pointers are word indexes counted from 1, with 0 for none, hence the -1: word 0 of a
  // block at pointer p is p()[p - 1].
  std::int32_t& pool_word(std::int32_t p, std::int32_t k) const { return pool_.p()[p - 1 + k]; }
  std::int32_t& sys(std::int32_t k) const { return pool_word(system_, k); }

  // A file block of function `function` for databank `lid` in file `file`.
  Block file_block(std::int32_t function, std::int32_t lid, const std::string& file, std::int32_t kind = 1,
                   std::int32_t size = 100) const {
    Block b{};
    b[fb::function] = function;
    b[fb::lid] = lid;
    b[fb::seqno] = -1;
    b[fb::kind] = kind;
    b[fb::size] = size;
    const std::string name = path(file);
    std::memset(&b[fb::dname], ' ', 4 * (fb::words - fb::dname));  // names end at a blank
    // A shadow's name goes into its own field and the databank name stays blank. `file` must fit
    // the 128 bytes of either field, and the full path the 256 bytes of the file name, as neither
    // copy checks a length.
    std::memcpy(&b[kind == df::file_kind::shadow ? fb::shadow_name : fb::dname], file.data(), file.size());
    std::memcpy(&b[fb::file_name], name.data(), name.size());
    return b;
  }
  // The DCB of `lid` in the list, 0 when none.
  std::int32_t dcb_of(std::int32_t lid) const {
    const std::int32_t list = sys(exec::sys::dcb_list);
    // Only the chain of the bucket that `lid` hashes to is walked, so a DCB hung into another
    // bucket would not be found.
    for (std::int32_t d = pool_word(list, exec::hash_list::head_of(1, exec::hash_list::bucket_of(lid, exec::dcb::list_buckets))); d != 0;
         d = pool_word(d, exec::dcb::next)) {
      if (pool_word(d, exec::dcb::lid) == lid) return d;
    }
    return 0;
  }
  // A probe by opening: any nonzero status counts as absent, whatever its reason. A table that
  // opens is closed at once, so the probe leaves no user behind. Sequential tables are asked for
  // with key and record length 0.
  static bool table_exists(std::int32_t lid, std::int32_t tname, std::int32_t keylen, std::int32_t reclen) {
    const kernel::testing::TableCall o = kernel::testing::open_table(3, lid, kernel::open_any_type, tname, keylen, reclen);
    if (o.status != 0) return false;
    EXPECT_EQ(kernel::testing::close_table(o.entry, tname), 0);
    return true;
  }

  Pool pool_{1 << 16};
  // The pool that was current before the test; dbdyn2 is a global, so leaving it on pool_ would
  // let later tests use freed memory.
  std::int32_t* saved_pool_ = nullptr;
  std::int32_t system_ = 0;
  // Tells TearDown whether dubeg1 succeeded, which matters when SetUp stops half way.
  bool row_layer_ = false;
};

TEST_F(FileOperationTest, CreatingTransdbMakesItsTablesAndMovesTheSystemIdentifiersAShadowDoesNeither) {
  Block b = file_block(3, df::transdb, "TRANS");
  dscrl2(b.data());
  ASSERT_EQ(b[fb::function], 0);
  const std::int32_t d = dcb_of(df::transdb);
  ASSERT_NE(d, 0);
  const std::int32_t did = pool_word(d, exec::dcb::did);
  EXPECT_GT(did, 0);
  // Both system identifiers follow the one file: creating TRANSDB sets the transdb and the sqldb
  // word to the DCB's new identifier.
  EXPECT_EQ(sys(exec::sys::transdb_did), did);
  EXPECT_EQ(sys(exec::sys::sqldb_did), did);
  // The two tables are the entries of transdb_tables: 10 is sequential and has no lengths, 5 has a
  // 128-byte key in a 148-byte record.
  EXPECT_TRUE(table_exists(df::transdb, 10, 0, 0));
  EXPECT_TRUE(table_exists(df::transdb, 5, 128, 148));

  // Cleared so that a write by the shadow's creation would show; comparing against the old
  // identifier could not tell an untouched word from one rewritten with the same value.
  sys(exec::sys::transdb_did) = 0;
  sys(exec::sys::sqldb_did) = 0;
  Block shadow = file_block(3, df::transdb, "TRANSSH", df::file_kind::shadow);
  shadow[fb::seqno] = 5;
  dscrl2(shadow.data());
  EXPECT_EQ(shadow[fb::function], 0);
  EXPECT_EQ(sys(exec::sys::transdb_did), 0);
  EXPECT_EQ(sys(exec::sys::sqldb_did), 0);
  // The DCB keeps the identifier of the master file, although the shadow was created under the
  // same LID.
  EXPECT_EQ(pool_word(d, exec::dcb::did), did);
}

// Whenever LOGDB's file changes, not only when it is created, the system record follows it.
TEST_F(FileOperationTest, ReopeningLogdbMovesItsIdentifierInTheSystemRecord) {
  Block create = file_block(3, df::logdb, "LOG");
  dscrl2(create.data());
  ASSERT_EQ(create[fb::function], 0);
  const std::int32_t d = dcb_of(df::logdb);
  ASSERT_NE(d, 0);
  EXPECT_EQ(sys(exec::sys::logdb_did), pool_word(d, exec::dcb::did));

  pool_word(d, exec::dcb::refcount) = 0;  // its user gone: the next file operation takes it
  // Cleared first, so that the equality below proves that the reopen wrote the word and did not
  // just find the value left by the create.
  sys(exec::sys::logdb_did) = 0;
  // Function 1 opens the file that function 3 created above; the DCB is the same one, so `d` stays
  // valid across the call.
  Block reopen = file_block(1, df::logdb, "LOG");
  dscrl2(reopen.data());
  ASSERT_EQ(reopen[fb::function], 0);
  EXPECT_GT(pool_word(d, exec::dcb::did), 0);
  EXPECT_EQ(sys(exec::sys::logdb_did), pool_word(d, exec::dcb::did));
  EXPECT_NE(pool_word(d, exec::dcb::lobdir_tcb), 0) << "LOGDB's LOB directory is open again";
  // The LOB directory's control block is kept in two places, the DCB and the system record, and
  // both must name the same one after a reopen.
  EXPECT_EQ(sys(exec::sys::logdb_lobdir_tcb), pool_word(d, exec::dcb::lobdir_tcb));
}

TEST_F(FileOperationTest, ACreateOfFewerThanFourPagesMakesFour) {
  struct Case {
    std::int32_t size;
    std::int64_t pages;
  };
  // Each case takes its own LID and file, since the create leaves its databank held and a second
  // operation on the same LID would be refused.
  std::int32_t lid = 10;
  // 0 and 3 are raised to the minimum, 4 is the minimum itself and 9 is taken as asked.
  for (const Case c : {Case{0, 4}, Case{3, 4}, Case{4, 4}, Case{9, 9}}) {
    SCOPED_TRACE(c.size);
    const std::string file = "BANK" + std::to_string(lid);
    Block b = file_block(3, lid, file, 1, c.size);
    dscrl2(b.data());
    ASSERT_EQ(b[fb::function], 0);
    EXPECT_EQ(file_pages(file), c.pages);
    ++lid;
  }
}

TEST_F(FileOperationTest, RefusalsLeaveTheBlocksAsTheyWere) {
  // 13 is the first code past the valid range 1..12. The refusal comes without a DCB for the LID
  // being left in the list.
  Block bad = file_block(13, 10, "X");
  dscrl2(bad.data());
  EXPECT_EQ(bad[fb::function], df::code::bad_function);
  EXPECT_EQ(dcb_of(10), 0);

  Block b = file_block(3, 10, "BANK10");
  dscrl2(b.data());
  ASSERT_EQ(b[fb::function], 0);
  // Held by the create: a second operation on it is refused and the block stays.
  Block again = file_block(1, 10, "BANK10");
  dscrl2(again.data());
  EXPECT_EQ(again[fb::function], df::code::databank_locked);
  // The refused call must not take away the DCB, because the create that made it still holds it.
  EXPECT_NE(dcb_of(10), 0);
  // A shadow needs the databank held exclusively.
  pool_word(dcb_of(10), exec::dcb::access_mode) = 3;
  // Access mode 3 in the DCB stands for a databank that is open but not exclusively, so the answer
  // differs from the locked one above although the databank is in use both times.
  Block shadow = file_block(3, 10, "BANK10SH", df::file_kind::shadow);
  dscrl2(shadow.data());
  EXPECT_EQ(shadow[fb::function], df::code::exclusive_required);
  // A failed open gives its DCB back.
  Block missing = file_block(1, 11, "NOFILE");
  dscrl2(missing.data());
  // Only the sign is checked, as the kernel error depends on why the file could not be opened;
  // what counts is that no DCB for LID 11 remains.
  EXPECT_LT(missing[fb::function], 0);
  EXPECT_EQ(dcb_of(11), 0);
}

// --- Table statistics ----------------------------------------------------------------------------

TEST_F(FileOperationTest, ATableOfOneLevelEstimatesItsLeafCountThreeTimes) {
  Block b = file_block(3, 10, "BANK10");
  dscrl2(b.data());
  ASSERT_EQ(b[fb::function], 0);
  // Key of 4 bytes and record of 8, the two lengths the statistics must report back below.
  const kernel::testing::TableCall t = kernel::testing::create_table(10, 11, 700, 4, 8);
  ASSERT_EQ(t.status, 0);
  for (std::int32_t key = 1; key <= 3; ++key) {
    std::array<std::int32_t, kernel::change_block::record + 2> r{};
    r[kernel::change_block::entry] = t.entry;
    r[kernel::change_block::check] = 700;
    r[kernel::change_block::record_length] = 8;
    // On a little-endian machine the shift puts the number into the last of the four key bytes, so
    // key 1 is stored as 00 00 00 01 and the keys ascend in byte order. The second record word
    // stays 0.
    r[kernel::change_block::record] = key << 24;
    dkins1(r.data());
    ASSERT_EQ(r[kernel::change_block::mode], 0);
  }
  std::array<std::int32_t, 2> status{0, 0};
  const std::array<std::int32_t, 3> table{10, 700, 1};
  std::array<std::int32_t, df::statistics::words> out{};
  dsstt2(status.data(), table.data(), out.data());
  ASSERT_EQ(status[0], 0);
  EXPECT_EQ(out[df::statistics::levels], 1);
  EXPECT_EQ(out[df::statistics::key_length], 4);
  EXPECT_EQ(out[df::statistics::record_length], 8);
  EXPECT_GT(out[df::statistics::low], 0);
  // With a single level there is no page to multiply by, so the low, high and middle estimates all
  // come from the same leaf count.
  EXPECT_EQ(out[df::statistics::high], out[df::statistics::low]);
  EXPECT_EQ(out[df::statistics::mid], out[df::statistics::low]);
  EXPECT_EQ(kernel::testing::close_table(t.entry, 700), 0);

  const std::array<std::int32_t, 3> none{10, 701, 1};
  dsstt2(status.data(), none.data(), out.data());
  // Kernel errors are negative and rebase adds them to kernel_base, so a rebased error lies below
  // -16140; -19, for example, becomes -16159.
  EXPECT_LT(status[0], df::code::kernel_base);
}

// The estimates of deeper tables from the kernel's figures: inner levels multiply by the
// entries of half-full and of full index pages, the leaf level by the records of data
// pages (of a compressed table: up to 20 times as many, the kernel's figure for the middle).
// Estimates beyond a word stay at the largest word.
TEST(TableStatistics, DeeperTablesMultiplyTheirRootCountLevelByLevel) {
  namespace sb = kernel::status_block;
  namespace st = df::statistics;
  struct Case {
    std::int32_t type;
    std::int32_t r;  // the kernel's result word
    std::int32_t levels;
    std::int32_t page_bytes;  // index and data pages
    std::array<std::int32_t, 3> low_high_mid;
  };
  // Two root entries, 4-byte keys (8 bytes an index entry), 8-byte records: a 2K page holds
  // 128 entries or records half full and 254 full.
  constexpr std::int32_t most = INT32_MAX;
  // The root count is multiplied once for each level below the root, with 191 as the mean of 128
  // and 254. Three levels give 2 * 128 * 128 = 32768 low, 2 * 254 * 254 = 129032 high and 2 * 191
  // * 191 = 72962 in the middle. For the compressed type 11 the high value is 20 times larger, and
  // the middle uses the result word 5 for its leaf level: 2 * 191 * 5 = 1910. With 64K pages four
  // multiplications by thousands pass INT32_MAX, so all three stay there.
  for (const Case c : {Case{1, 0, 2, 2048, {2 * 128, 2 * 254, 2 * 191}},
                       Case{1, 0, 3, 2048, {2 * 128 * 128, 2 * 254 * 254, 2 * 191 * 191}},
                       Case{11, 5, 3, 2048, {2 * 128 * 128, 2 * 254 * 254 * 20, 2 * 191 * 5}},
                       Case{1, 0, 5, 65536, {most, most, most}}}) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " levels " << c.levels);
    std::array<std::int32_t, sb::words> k{};
    // The result word is not just a status here: for a compressed table it carries the kernel's
    // figure used for the middle estimate.
    k[sb::result] = c.r;
    k[sb::type] = c.type;
    k[sb::key_length] = 4;
    k[sb::record_length] = 8;
    k[sb::index_page_bytes] = c.page_bytes;
    k[sb::data_page_bytes] = c.page_bytes;
    k[sb::height] = c.levels;
    k[sb::root_entries] = 2;
    std::array<std::int32_t, st::words> out{};
    // Called directly on the hand-filled block, because tables of three to five levels would take
    // far too many rows to build.
    df::estimate(k.data(), out.data());
    EXPECT_EQ(out[st::levels], c.levels);
    EXPECT_EQ((std::array<std::int32_t, 3>{out[st::low], out[st::high], out[st::mid]}), c.low_high_mid);
  }
}

// --- Marks and the log -----------------------------------------------------------------------------

class MarkTest : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    if (HasFatalFailure()) return;
    usr_ = new_session();
    s_ = trv(usr_);
    s_[exec::usr::sqldb_did] = s_[exec::usr::transdb_did];
  }
  // Ends a transaction the test left open before LogTest removes what it rests on. `s_` is still
  // null when SetUp stopped early, and a zero `tp` means no transaction was begun.
  void TearDown() override {
    if (s_ != nullptr && s_[exec::usr::tp] != 0) {
      // `trv_cond` carries the request in and the answer out, so it has to be set anew before each
      // of the two calls.
      s_[exec::usr::trv_cond] = 1;
      dutra1(s_);
      s_[exec::usr::trv_cond] = 3;
      duetp1(s_);
    }
    LogTest::TearDown();
  }
  void begin() {
    s_[exec::usr::trv_cond] = 80;
    dubtr1(s_);
    ASSERT_EQ(s_[exec::usr::trv_cond], 0);
  }
  // The records of the transaction's write set.
  std::vector<std::vector<std::int32_t>> write_set() const {
    const std::int32_t* tp = &word(s_[exec::usr::tp], 0);
    std::vector<std::int32_t> b(kernel::seq::block::data + 4008, 0);
    // The table is addressed by its entry and the key word stored in that entry; the key is read
    // from the kernel because the write set's table has no fixed number here.
    b[kernel::seq::block::entry] = tp[exec::tp::ws_qtbl];
    b[kernel::seq::block::check] = kernel::kw(tp[exec::tp::ws_qtbl] + kernel::table_entry::key);
    std::vector<std::vector<std::int32_t>> out;
    // Word 0 is overwritten by the result of each read, so every turn sets it again: the first
    // read starts at position 0, the later ones advance. Any nonzero result ends the list, an
    // error just as the end of the table.
    for (b[0] = kernel::seq::read_at; (dkgns1(b.data()), b[0]) == 0; b[0] = kernel::seq::read_advance) {
      const auto* r = &b[kernel::seq::block::data];
      // The words are copied out because the next read reuses the same buffer.
      out.emplace_back(r, r + b[kernel::seq::block::length]);
    }
    return out;
  }
  std::int32_t usr_ = 0;
  std::int32_t* s_ = nullptr;
};

TEST_F(MarkTest, BackupMarksGoIntoTheWriteSetOfTheSessionsTransaction) {
  namespace ut = df::utility_block;
  std::array<std::int32_t, ut::values> mark{};
  mark[ut::session] = usr_;
  mark[ut::lid] = lid;
  mark[ut::seqno] = 77;
  // The five fields get 100 to 104, so that the record checked below shows their order as well as
  // their presence.
  for (std::int32_t k = 0; k < ut::mark_fields; ++k) mark[ut::number + k] = 100 + k;
  // Outside a transaction: refused, the session's error words name the databank.
  dslom2(mark.data());
  EXPECT_EQ(mark[ut::mode], df::code::transaction_required);
  EXPECT_EQ(word(usr_, exec::usr_block::rvec_rcode), df::code::transaction_required);
  EXPECT_EQ(word(usr_, exec::usr_block::rvec_lid), lid);
  EXPECT_EQ(word(usr_, exec::usr_block::rvec_attribute), word(bank_dcb_, exec::dcb::trans_mode));

  begin();
  dslom2(mark.data());
  ASSERT_EQ(mark[ut::mode], 0);
  std::array<std::int32_t, ut::values> registry{};
  registry[ut::session] = usr_;
  registry[ut::lid] = lid;
  // The identification is exactly 16 bytes, words 8-11, without a terminating zero.
  std::memcpy(&registry[ut::ident], "BACKUP0000000001", 16);
  dsilt2(registry.data());
  ASSERT_EQ(registry[ut::mode], 0);
  EXPECT_EQ(registry[ut::number], 1);  // not in the registry: header stamp 0 plus one

  const std::int32_t did = word(bank_dcb_, exec::dcb::did);
  const std::int32_t t = word(s_[exec::usr::tp], exec::tp::transaction_number);
  const auto records = write_set();
  ASSERT_EQ(records.size(), 2u);
  // The mark of operation 15 is the code, the transaction number, the LID, the sequence number 77
  // and then the five fields as given.
  EXPECT_EQ(records[0], (std::vector<std::int32_t>{df::operation::state_mark, t, lid, 77, 100, 101, 102, 103, 104}));
  // The mark of operation 13 holds the file identifier in word 4 and the new number in word 5,
  // followed by the 16-byte identification in words 6-9, one word later than in a mark of
  // operation 15.
  std::vector<std::int32_t> expected{df::operation::registry_mark, t, lid, 0, did, 1, 0, 0, 0, 0};
  std::memcpy(&expected[6], "BACKUP0000000001", 16);
  EXPECT_EQ(records[1], expected);
  EXPECT_EQ(word(s_[exec::usr::tp], exec::tp::transaction_type), 128);
  const std::int32_t trs = s_[exec::usr::trs];
  ASSERT_NE(trs, 0);
  // The session's transaction entry points to the databank's DCB: writing a mark takes the
  // databank into the transaction.
  EXPECT_EQ(word(trs, exec::trs::dcb), bank_dcb_);
  EXPECT_EQ(word(trs, exec::trs::status), 3);

  // A databank that is not open.
  mark[ut::lid] = 9;
  dslom2(mark.data());
  EXPECT_EQ(mark[ut::mode], df::code::not_opened);
}

// The online copy: the databank's tables reach its copy of the sequence number asked for,
// and the count's sign goes on to the kernel (negative: a converting copy, into which the
// records of sequential tables are not copied). A databank that is not open, or a copy
// that is not there, is named in the session's error words.
TEST_F(MarkTest, TheOnlineCopyFillsTheCopyAndPassesTheCountsSignOn) {
  namespace ut = df::utility_block;
  namespace sb = kernel::seq::block;
  constexpr std::int32_t journal = 710;
  // Type and status are packed as type * 10 + status, so 51 is a sequential table, and like all of
  // these it has no key or record length.
  const std::int32_t table = create_table(lid, 51, journal, 0, 0);
  ASSERT_GT(table, 0);
  for (std::int32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(kernel::testing::append_record(table, std::array<std::int32_t, 2>{i, i}).status, 0);
  }
  // Count and LID list are given separately, because the count may be negative while the list
  // still holds one LID.
  const auto copy_block = [&](std::int32_t sequence, std::int32_t count, std::vector<std::int32_t> lids) {
    std::vector<std::int32_t> b(static_cast<std::size_t>(ut::values) + lids.size(), 0);
    b[ut::session] = usr_;
    b[ut::seqno] = sequence;
    b[ut::count] = count;
    std::copy(lids.begin(), lids.end(), b.begin() + ut::values);
    return b;
  };

  struct Case {
    std::int32_t sequence;
    std::int32_t count;
    std::int32_t records;  // of the sequential table in the copy
  };
  // Both copies are filled from the same three records; only the sign of the count differs, and
  // with -1 the copy's sequential table stays empty.
  for (const Case k : {Case{1, 1, 3}, Case{2, -1, 0}}) {
    SCOPED_TRACE(k.count);
    auto r = request(kernel::create_mode::synchronous, "COPY" + std::to_string(k.sequence), lid, 200);
    r[kernel::open_request::sequence] = k.sequence;
    // The copy's file has to exist under its sequence number before dsocd2 is called, which fills
    // a copy but does not create one.
    r[kernel::open_request::kind] = kernel::databank_kind::new_copy;
    dkcrd1(r.data());
    ASSERT_EQ(r[kernel::open_request::mode], 0);
    auto b = copy_block(k.sequence, k.count, {lid});
    dsocd2(b.data());
    ASSERT_EQ(b[ut::mode], 0);
    const std::int32_t copy = r[kernel::open_request::entry];
    // A table has one entry per copy of its databank, chained through `next_copy`. The walk starts
    // at the entry of the original and stops at the one whose databank is the new copy; a chain
    // that ends first fails the assertion.
    std::int32_t on_copy = table;
    while (on_copy > 0 && kernel::kw(on_copy + kernel::table_entry::databank) != copy) {
      on_copy = kernel::kw(on_copy + kernel::table_entry::next_copy);
    }
    ASSERT_GT(on_copy, 0);
    std::vector<std::int32_t> read(sb::data + 8, 0);
    read[sb::entry] = on_copy;
    read[sb::check] = journal;
    std::int32_t records = 0;
    // The fresh buffer supplies mode 0 and position 0 for the first read. The call replaces the
    // mode with its result, so the body asks for the next record before the loop calls again.
    for (dkgxn0(read.data()); read[sb::mode] == 0; dkgxn0(read.data())) {
      ++records;
      read[sb::mode] = kernel::seq::read_advance;
    }
    EXPECT_EQ(records, k.records);
  }

  struct Refusal {
    std::int32_t sequence;
    std::vector<std::int32_t> lids;
    std::int32_t answer;
    std::int32_t named;      // RVEC_LID
    std::int32_t attribute;  // RVEC_ATTRIBUTE: the databank's option, 0 when it is not open
  };
  // The databank's registry stamp (header word 9) as the copy of `sequence` holds it; a
  // refused copy leaves the copies' headers alone.
  const auto stamp = [&](std::int32_t sequence, std::int32_t function = kernel::root_function::read_header,
                         std::int32_t value = 0) {
    // One request serves reading and writing; the defaults read the header, and the timestamp word
    // carries the value in or out.
    std::array<std::int32_t, kernel::root_request::words> h{};
    h[kernel::root_request::function] = function;
    h[kernel::root_request::entry] = word(bank_dcb_, exec::dcb::did);
    h[kernel::root_request::id] = lid;
    h[kernel::root_request::timestamp] = value;
    h[kernel::root_request::sequence] = sequence;
    dkroo1(h.data());
    EXPECT_EQ(h[kernel::root_request::function], 0);
    return h[kernel::root_request::timestamp];
  };
  const std::int32_t copied = stamp(1);
  // The stamp written under sequence -1 is now 5 ahead of the one in copy 1, so a refused call
  // that still refreshed the copy's header would be noticed.
  stamp(-1, kernel::root_function::write_timestamp, copied + 5);
  const std::int32_t option = word(bank_dcb_, exec::dcb::trans_mode);
  // In the first case the good LID comes before LID 9, which is not open, and copy 1 must still be
  // untouched. In the second no copy 7 was ever created, so the kernel's error is answered rebased
  // and names the databank itself.
  for (const Refusal& k : {Refusal{1, {lid, 9}, df::code::not_opened, 9, 0},
                           Refusal{7, {lid}, df::code::rebase(kernel::err::invalid_sequence), lid, option}}) {
    SCOPED_TRACE(k.sequence);
    auto b = copy_block(k.sequence, static_cast<std::int32_t>(k.lids.size()), k.lids);
    dsocd2(b.data());
    EXPECT_EQ(b[ut::mode], k.answer);
    EXPECT_EQ(word(usr_, exec::usr_block::rvec_rcode), k.answer);
    EXPECT_EQ(word(usr_, exec::usr_block::rvec_lid), k.named);
    EXPECT_EQ(word(usr_, exec::usr_block::rvec_seqno), k.sequence);
    EXPECT_EQ(word(usr_, exec::usr_block::rvec_attribute), k.attribute);
    EXPECT_EQ(stamp(1), copied);
  }
  EXPECT_EQ(kernel::testing::close_table(table, journal), 0);
}

TEST_F(MarkTest, TheDatabankServicesOperationsGoIntoTheWriteSetInTheirLayout) {
  std::array<std::int32_t, exec::tda::header_words> tda{};
  // Each word holds its own index, 1000 + k here and 500 + k in the parameters, so an expected
  // value tells where it came from: 1021 is TDA word 21, 502 is parameter word 2.
  for (std::int32_t k = 0; k < exec::tda::header_words; ++k) tda[static_cast<std::size_t>(k)] = 1000 + k;
  std::array<std::int32_t, 32> p{};
  for (std::int32_t k = 0; k < 32; ++k) p[static_cast<std::size_t>(k)] = 500 + k;
  const auto tail = [&](std::int32_t first, std::int32_t count) {
    return std::vector<std::int32_t>(p.begin() + first, p.begin() + first + count);
  };
  struct Case {
    std::int32_t code;
    std::vector<std::int32_t> words;  // after the code and the transaction number
  };
  // Operation 19 logs TDA words 21 and 1 and then all 32 parameter words.
  std::vector<std::int32_t> code_19{1021, 1001};
  const auto all = tail(0, 32);
  code_19.insert(code_19.end(), all.begin(), all.end());
  // Parameter words are not simply copied in order: operation 14 puts words 1 and 2 ahead of word
  // 0 and goes on with 3 to 7. Operation 8 takes its eight words from the TDA alone.
  const std::vector<Case> cases{
      {df::operation::mark_dropped, {1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028}},
      {df::operation::registry_io_mark, {501, 502, 500, 503, 504, 505, 506, 507}},
      {df::operation::clear_restart, code_19},
  };
  begin();
  const std::int32_t t = word(s_[exec::usr::tp], exec::tp::transaction_number);
  for (const Case& c : cases) {
    // The status word is the operation code on the way in and the answer on the way out, so it is
    // set for every case.
    tda[exec::tda::status] = c.code;
    dulpo1(tda.data(), s_, p.data());
    EXPECT_EQ(tda[exec::tda::status], 0) << c.code;
  }
  const auto records = write_set();
  ASSERT_EQ(records.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::vector<std::int32_t> expected{cases[i].code, t};
    expected.insert(expected.end(), cases[i].words.begin(), cases[i].words.end());
    EXPECT_EQ(records[i], expected) << cases[i].code;
  }
}

TEST_F(MarkTest, ABackupTakesTheDatabanksLogRecordsUpToItsMark) {
  namespace ut = df::utility_block;
  constexpr std::int32_t backup = 7;
  create_bank(backup);
  make_table(backup, 1);  // a table, so the bank's entry is known
  const std::int32_t entry = create_table(backup, 11, 2, 4, 8);
  ASSERT_GT(entry, 0);
  // The databank's identifier is read from the entry of a table in it, which is why a table is
  // created just to be closed again.
  const std::int32_t backup_did = kernel::kw(entry + kernel::table_entry::databank);
  ASSERT_EQ(kernel::testing::close_table(entry, 2), 0);
  add_dcb(backup, backup_did, exclusive);
  std::vector<std::int32_t> stop(9, 0);
  stop[0] = df::operation::state_mark;
  stop[2] = lid;
  std::memcpy(&stop[5], "BACKUP0000000002", 16);
  // Same operation and LID but another identification: the search must read past this mark and
  // stop only at the one asked for.
  std::vector<std::int32_t> earlier = stop;
  std::memcpy(&earlier[5], "BACKUP0000000001", 16);
  // Expected of these six records: key 1 is copied, the earlier mark is read but not copied, the
  // record of the other databank is left out, key 3 is copied, and the wanted mark ends the run
  // before key 4.
  log({change(1, 1, 601, 1), earlier, change(1, 1, 601, 2, 0, lid + 1), change(2, 1, 601, 3), stop,
       change(3, 1, 601, 4)});
  std::array<std::int32_t, ut::values> b{};
  b[ut::session] = 0;
  b[ut::lid] = backup;
  b[ut::source_lid] = lid;
  std::memcpy(&b[ut::ident], "BACKUP0000000002", 16);
  dscrb2(b.data());
  EXPECT_EQ(b[ut::mode], 3);  // two changes and the earlier mark read before the stop
  const kernel::testing::TableCall o = kernel::testing::open_table(3, backup, 5, df::backup_log_tname);
  ASSERT_EQ(o.status, 0);
  std::vector<std::int32_t> r(kernel::seq::block::data + 64, 0);
  r[kernel::seq::block::entry] = o.entry;
  r[kernel::seq::block::check] = df::backup_log_tname;
  std::vector<std::int32_t> keys;
  for (r[0] = kernel::seq::read_at; (dkgns1(r.data()), r[0]) == 0; r[0] = kernel::seq::read_advance) {
    // The key number stands in the top byte of its word; the shift binds tighter than the mask,
    // which removes a sign extension.
    keys.push_back(r[kernel::seq::block::data + kernel::ws::record::key] >> 24 & 0xFF);
  }
  EXPECT_EQ(keys, (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(kernel::testing::close_table(o.entry, df::backup_log_tname), 0);

  // Table 9 is there now: a second backup into the same databank is refused.
  dscrb2(b.data());
  // The copy is never appended to an existing table 9, so a backup databank takes log records
  // once.
  EXPECT_EQ(b[ut::mode], df::code::backup_log_locked);
}

TEST_F(MarkTest, LogRecordsAreDroppedUpToTheBackupMarkOrAllWithoutOne) {
  namespace ut = df::utility_block;
  std::vector<std::int32_t> mark(9, 0);
  mark[df::log_record::code] = df::operation::state_mark;
  mark[df::log_record::lid] = lid;
  mark[df::log_record::mark_seqno] = 3;
  std::memcpy(&mark[df::log_record::ident], "BACKUP0000000001", 16);
  constexpr std::int32_t other = lid + 1;
  // The first call drops the change and end record of transaction 1. The change of transaction 4
  // belongs to the other databank and stays, as do the mark and what follows it, which leaves the
  // codes 1, 15, 1, 21, 21.
  log({change(1, 1, 601, 1), end(1), change(4, 1, 601, 9, 0, other), mark, change(2, 1, 601, 2), end(2), end(4)});
  std::array<std::int32_t, ut::values + 1> b{};
  b[ut::mode] = 1;
  b[ut::lid] = lid;
  b[ut::seqno] = 3;
  b[ut::count] = 1;
  b[ut::values] = lid;
  dsdrl2(b.data());
  ASSERT_EQ(b[ut::mode], 0);
  // The bank's transaction before its mark goes; the other databank's stays.
  EXPECT_EQ(log_codes(), (std::vector<std::int32_t>{1, 15, 1, 21, 21}));
  // No mark with that sequence number: every record of the bank goes.
  b[ut::mode] = 1;
  b[ut::seqno] = 9;
  dsdrl2(b.data());
  ASSERT_EQ(b[ut::mode], 0);
  // What remains is the other databank's change and the end record of transaction 4; the bank's
  // mark went along with its changes.
  EXPECT_EQ(log_codes(), (std::vector<std::int32_t>{1, 21}));
  // The whole log only while LOGDB is offline; its LOB directory goes too, and the
  // directory's table is given back.
  b[ut::mode] = 3;
  dsdrl2(b.data());
  EXPECT_EQ(b[ut::mode], df::code::logdb_not_offline);
  const df::FixedTable& lobs = df::logdb_tables[1];
  const auto directory_users = [&] {
    // The use count is read from the kernel's entry without opening the table, so looking does not
    // change it; a table nobody has open counts 0.
    const std::int32_t e = kernel::find_open_table(sys(exec::sys::logdb_did), lobs.tname);
    return e == 0 ? 0 : kernel::kw(e + kernel::table_entry::use_count);
  };
  // The records of the directory, after one is put there.
  const auto directory_records = [&](bool put_one) {
    const kernel::testing::TableCall o = kernel::testing::open_table(shared, df::logdb, kernel::open_any_type,
                                                                     lobs.tname, lobs.keylen, lobs.reclen);
    EXPECT_EQ(o.status, 0);
    // 11 words hold the 44-byte record behind the key's place in the fetch block.
    std::array<std::int32_t, kernel::fetch_block::key + 11> r{};
    if (put_one) {
      r[kernel::change_block::entry] = o.entry;
      r[kernel::change_block::check] = lobs.tname;
      r[kernel::change_block::record_length] = lobs.reclen;
      r[kernel::change_block::record] = 1;
      dkins1(r.data());
      EXPECT_EQ(r[kernel::change_block::mode], 0);
      // The change and the fetch block share this buffer with different layouts, so leftovers of
      // the insert are cleared before the scan.
      r = {};
    }
    std::int32_t n = 0;
    // Together with the zeroed key this starts the scan at the first record.
    r[kernel::fetch_block::mode] = kernel::fetch_mode::at_or_after;
    for (;;) {
      // The input words are set again on every turn, so the scan does not depend on what a fetch
      // leaves in them. Any nonzero mode ends the count.
      r[kernel::fetch_block::entry] = o.entry;
      r[kernel::fetch_block::check] = lobs.tname;
      r[kernel::fetch_block::key_length] = lobs.keylen;
      r[kernel::fetch_block::record_bytes] = lobs.reclen;
      dkfet1(r.data());
      if (r[kernel::fetch_block::mode] != 0) break;
      ++n;
      r[kernel::fetch_block::mode] = kernel::fetch_mode::next;
    }
    EXPECT_EQ(kernel::testing::close_table(o.entry, lobs.tname), 0);
    return n;
  };
  ASSERT_EQ(directory_records(true), 1);
  // Taken while the directory is filled but before the drop, as the reference for the last check:
  // emptying the directory must not leave an additional user on its table.
  const std::int32_t users = directory_users();
  // The same call that was refused above goes through once the system record marks the database
  // offline.
  sys(exec::sys::database_offline) = 1;
  b[ut::mode] = 3;
  dsdrl2(b.data());
  EXPECT_EQ(b[ut::mode], 0);
  EXPECT_TRUE(log_codes().empty());
  EXPECT_EQ(directory_records(false), 0);
  EXPECT_EQ(directory_users(), users);
}

}  // namespace
}  // namespace tavik::testing
