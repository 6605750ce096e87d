#include "dictionary/ddwork/dd_work.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/ddwork/dd_work_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/install.h"
#include "exec/rowlayer/row_test_support.h"
#include "rows_images.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool_layout.h"
#include "server/requests/execution_driver.h"
#include "server/requests/internal_statements.h"
#include "services/databanks/databanks.h"
#include "services/lookups/tablex_test_support.h"
#include "services/moves/value_moves.h"
#include "services/stmtobj/statement_objects.h"
#include "services/transactions/transactions.h"

namespace tavik::testing {
namespace {

namespace ub = exec::usr_block;
namespace tp = exec::tp;
namespace dw = dictionary::ddwork;
namespace rows = img::rows;

constexpr std::int32_t sysdb = 1;
constexpr std::int32_t synonyms = 12;
constexpr std::int32_t synonym_row_bytes = 14;
constexpr std::int32_t autocommit_on = 89;
constexpr std::int32_t autocommit_off = 88;
constexpr std::string_view ident = "TAVIK";
constexpr std::int32_t first_pc = 2;

// A session of a client at a protocol level, with SYSTEM.SYNONYMS of SYSDB defined for the
// `isy` image (slot 12).
class Bracket : public RowTest {
 protected:
  void SetUp() override {
    RowTest::SetUp();
    if (HasFatalFailure()) return;
    sys(exec::sys::mode) = 1;
    exec::rowlayer::install_row_layer();
    ASSERT_NO_FATAL_FAILURE(create_bank(sysdb, 2));  // the test kernel has no LOGDB
    TableSpec spec(synonyms);
    spec.in(sysdb).record(synonym_row_bytes).keylen = 7;
    install_shared_pool_lists();  // the TABLEX stand-in loads through the shared pool
    ASSERT_NO_FATAL_FAILURE(tablex_.load(thread_record()));
    tablex_.define_pool_record(define_table(spec));
    ASSERT_NE(open_dcb(sysdb), 0);
    cha_ = alloc(exec::cha::words);
    u(ub::cha) = cha_;
    auto* name = reinterpret_cast<char*>(&word(u(ub::lvl), exec::lvl::name));
    std::memset(name, ' ', exec::name_bytes);
    std::memcpy(name, ident.data(), ident.size());
    client(22, 1, autocommit_on);
  }
  void TearDown() override {
    if (system_ != 0) {
      if (u(ub::dducom) != 0) call(ddedd3, 0);
      while (top() != 0 && word(top(), tp::transaction_state) != 0) call(dstpendtrans2, 87);
      std::array<std::int32_t, services::databanks::close_block::words> all{2, 0, -1};
      dscdb2(all.data());
    }
    RowTest::TearDown();
  }

  std::int32_t& u(std::int32_t k) const { return word(usr_, k); }
  TablexStandIn tablex_;
  std::int32_t top() const { return u(ub::tp); }
  std::int32_t scope() const { return dstpscope2_c(usr_); }
  bool active() const { return top() != 0 && word(top(), tp::transaction_state) == 1; }
  void client(std::int32_t level, std::int32_t start, std::int32_t autocommit) {
    word(cha_, exec::cha::protocol_version) = level;
    u(ub::transaction_start) = start;
    u(ub::transaction_autocommit) = autocommit;
  }
  // A status-record routine with word 0 `status` in; the result.
  std::int32_t call(void (*routine)(std::int32_t*), std::int32_t status) {
    std::array<std::int32_t, 4> r{status, usr_, 0, 0};
    routine(r.data());
    return r[0];
  }
  // The calling thread's THR (thread variable 1).
  static std::int32_t thread_record() {
    std::int32_t s[2] = {};
    std::intptr_t thr = 0;
    mdrthg_c(s, &thr, 1);
    return static_cast<std::int32_t>(thr);
  }
  std::int32_t* slot(std::int32_t k) {
    return &word(word(u(ub::dducom), dw::work_area::slot_table), k * dw::slot::words);
  }
  // Loads `isy` into the slot (as the slot protocol does) and runs it with (a, b).
  std::int32_t run_isy(std::int32_t* s, std::int32_t a, std::int32_t b) {
    if (s[dw::slot::statement] == 0) {
      s[dw::slot::result] = 0;
      s[dw::slot::session] = usr_;
      ddldp1_c(s, rows::isysct, rows::isy_n, rows::isystg, rows::isy_m);
      if (s[dw::slot::result] != 0) return s[dw::slot::result];
    }
    std::int32_t status[2] = {};
    dsmsi2_c(status, s[dw::slot::statement], 1, a);
    EXPECT_EQ(status[0], 0);
    dsmsi2_c(status, s[dw::slot::statement], 2, b);
    EXPECT_EQ(status[0], 0);
    dsopi3_c(s, usr_);
    if (s[dw::slot::result] != 0) return s[dw::slot::result];
    // The request layer's execute: the statement's databanks join the transaction at the
    // statement's levels, then the program runs from the instruction after BEG.
    std::int32_t joined = 0;
    dstpimplstart2_c(&joined, s[dw::slot::statement], usr_);
    if (joined < 0) return joined;
    word(s[dw::slot::statement], exec::stm::pc) = first_pc;
    dsexe3(s);
    return s[dw::slot::result];
  }
  // The committed rows of SYNONYMS, read through another session's transaction.
  std::vector<std::vector<std::uint8_t>> committed_synonyms() {
    TableAccess a = access(synonyms, 3);
    EXPECT_EQ(open(a), 0);
    std::int32_t* other = other_session();
    begin(other);
    std::int32_t* t = a.t();
    std::memset(exec::rowlayer::row_of(t), 0, synonym_row_bytes);
    t[exec::tda::get_function] = 1;
    t[exec::tda::status] = 1;
    std::swap(s_, other);
    const std::int32_t e = entry(7);
    std::vector<std::vector<std::uint8_t>> rows;
    for (int guard = 0; guard < 100; ++guard) {
      dugnr1_c(t, s_, e);
      if (t[exec::tda::status] != 0) break;
      const std::uint8_t* r = exec::rowlayer::row_of(t);
      rows.emplace_back(r, r + synonym_row_bytes);
    }
    std::swap(s_, other);
    other[exec::usr::trv_cond] = 1;
    dutra1(other);
    close(a);
    return rows;
  }

  std::int32_t cha_ = 0;
};

// Begin and end of dictionary work for the client kinds and transaction states.
TEST_F(Bracket, BeginAndEndByClientAndScope) {
  struct Case {
    const char* what;
    std::int32_t level, start, autocommit;
    std::int32_t mode;
    std::int32_t scope_before;  // of a transaction begun first; 0 none
    std::int32_t wht, xaent;
    std::int32_t begin_result;
    std::int32_t end_flag;
    std::int32_t end_result;
    bool active_after;
    std::int32_t scope_after;
  };
  const Case cases[] = {
      {"level 21, explicit start, outside a transaction", 21, 2, autocommit_on, 1, 0, 0, 0, 0, 0, 0, false,
       0},
      {"level 21, explicit start, failing DDL", 21, 2, autocommit_on, 1, 0, 0, 0, 0, 1, 0, false, 0},
      {"level 21, explicit start, after DML", 21, 2, autocommit_on, 1, 1, 0, 0, -14017, 0, 0, true, 1},
      {"DML then DDL", 22, 1, autocommit_on, 1, 1, 0, 0, -14017, 0, 0, true, 1},
      {"a held cursor", 22, 1, autocommit_on, 1, 0, 1, 0, -14017, 0, 0, false, 0},
      {"a backup transaction", 22, 1, autocommit_on, 1, 4, 0, 0, -14017, 0, 0, true, 4},
      {"an XA enlistment", 22, 1, autocommit_on, 1, 0, 0, 1, -14054, 0, 0, false, 0},
      {"kept DDL transaction committed first", 22, 1, autocommit_off, 1, 2, 0, 0, 0, 0, 0, true, 2},
      {"explicit start required", 22, 2, autocommit_on, 1, 0, 0, 0, -14012, 0, 0, false, 0},
      {"autocommit off, success keeps scope 2", 22, 1, autocommit_off, 1, 0, 0, 0, 0, 0, 0, true, 2},
      {"autocommit off, failure keeps scope 3", 22, 1, autocommit_off, 1, 0, 0, 0, 0, 1, 0, true, 3},
      {"autocommit off at level 21 ends", 21, 1, autocommit_off, 1, 0, 0, 0, 0, 0, 0, false, 0},
      {"generator mode skips a held cursor", 22, 1, autocommit_on, -242, 0, 1, 0, 0, 0, 0, false, 0},
      {"generator mode skips XA", 22, 1, autocommit_off, 242, 0, 0, 1, 0, 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    client(c.level, c.start, c.autocommit);
    sys(exec::sys::mode) = c.mode;
    std::int32_t before = 0;
    if (c.scope_before != 0) {
      u(ub::transaction_start) = 1;
      ASSERT_EQ(call(dsbtr3, 1), 0);
      u(ub::transaction_start) = c.start;
      std::int32_t r = 0;
      dstpsetscope2_c(&r, usr_, c.scope_before);
      before = word(top(), tp::transaction_number);
    }
    u(ub::wht) = c.wht;
    u(ub::xaent) = c.xaent;
    EXPECT_EQ(call(ddbtr3, 0), c.begin_result);
    EXPECT_EQ(u(ub::transaction_start), c.start);
    if (c.begin_result == 0) {
      EXPECT_EQ(scope(), 3);
      EXPECT_NE(u(ub::dducom), 0);
      if (c.scope_before == 2) {
        EXPECT_NE(word(top(), tp::transaction_number), before) << "the kept transaction ended first";
      }
      EXPECT_EQ(call(ddetr3, c.end_flag), c.end_result);
      EXPECT_EQ(u(ub::dducom), 0);
    } else {
      EXPECT_EQ(u(ub::dducom), 0);
    }
    EXPECT_EQ(u(ub::transaction_start), c.start);
    EXPECT_EQ(active(), c.active_after);
    if (c.active_after) {
      EXPECT_EQ(scope(), c.scope_after);
    }
    u(ub::wht) = 0;
    u(ub::xaent) = 0;
    if (active()) call(dstpendtrans2, 87);
  }
}

TEST_F(Bracket, EndWithoutBeginAndTheWorkArea) {
  EXPECT_EQ(call(ddetr3, 0), -19075);
  EXPECT_EQ(call(ddedd3, 0), -19075);
  const std::int32_t thr = thread_record();
  std::int32_t set[2] = {};
  mdrths_c(set, 0, 1);
  EXPECT_EQ(call(ddbdd3, 0), -19080);
  EXPECT_EQ(u(ub::dducom), 0);
  mdrths_c(set, thr, 1);
  ASSERT_EQ(call(ddbdd3, 0), 0);
  const std::int32_t area = u(ub::dducom);
  ASSERT_NE(area, 0);
  EXPECT_EQ(call(ddbdd3, 0), 0);  // a second create reuses it
  EXPECT_EQ(u(ub::dducom), area);
  EXPECT_EQ(word(area, dw::work_area::ident_name_length), 5);
  EXPECT_EQ(word(area, dw::work_area::default_schema_length), 5);
  EXPECT_EQ(std::memcmp(&word(area, dw::work_area::default_schema), &word(area, dw::work_area::ident_name),
                        dw::work_area::name_bytes),
            0);
  for (std::int32_t k = 0; k < dw::slot::count; ++k) EXPECT_EQ(slot(k)[dw::slot::statement], 0);
  // The copy list is freed link by link.
  const std::int32_t first = alloc(4);
  word(first, 0) = alloc(4);
  word(area, dw::work_area::copy_list) = first;
  word(area, dw::work_area::executor_area_1) = alloc(40);
  const std::int64_t used = dgsta2_c(dbdyn2, 31);
  EXPECT_EQ(call(ddedd3, 0), 0);
  EXPECT_EQ(u(ub::dducom), 0);
  EXPECT_LT(dgsta2_c(dbdyn2, 31), used);
  std::array<std::uint8_t, 128> name{};
  std::int32_t length = 0;
  std::array<std::int32_t, 2> s{-1, usr_};
  ddcus2(s.data(), name.data(), &length);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(name.data()), 6), "TAVIK ");
}

// A pool with room for the work area but not for its slot table: the area is not left
// behind on the session without one.
TEST_F(Bracket, NoRoomForTheSlotTableLeavesNoWorkArea) {
  const std::int32_t budget = dbdyn2[sql_pool::at_budget];
  dbdyn2[sql_pool::at_budget] = 400;  // words: the area's 198 fit, the table's 810 do not
  for (const auto& [bytes, fits] :
       {std::pair{dw::work_area::bytes, true}, std::pair{dw::slot::table_bytes, false}}) {
    std::int32_t probe = 0;
    dgspc2_c(dbdyn2, &probe, bytes);
    ASSERT_EQ(probe != 0, fits) << bytes;
    if (probe != 0) dgspc2_c(dbdyn2, &probe, 0);
  }
  const std::int64_t used = dgsta2_c(dbdyn2, 31);
  EXPECT_EQ(call(ddbdd3, 0), -11002);
  EXPECT_EQ(u(ub::dducom), 0);
  EXPECT_EQ(dgsta2_c(dbdyn2, 31), used);
  dbdyn2[sql_pool::at_budget] = budget;
  EXPECT_EQ(call(ddbdd3, 0), 0);
}

TEST_F(Bracket, SlotLoadsOpenCountAndClose) {
  ASSERT_EQ(call(ddbtr3, 0), 0);
  // The thread's own copy of the session's transaction context, for the executors.
  std::int32_t& thread_tp = word(thread_record() + exec::thr::usr_start, ub::tp);
  EXPECT_EQ(thread_tp, top());
  const std::int32_t statements_before = sys(exec::sys::st_statements);
  std::int32_t* opened = slot(12);
  opened[dw::slot::result] = 0;
  opened[dw::slot::session] = usr_;
  ddldp1_c(opened, rows::isysct, rows::isy_n, rows::isystg, rows::isy_m);
  ASSERT_EQ(opened[dw::slot::result], 0);
  const std::int32_t stm = opened[dw::slot::statement];
  ASSERT_NE(stm, 0);
  EXPECT_EQ(word(stm, exec::stm::status), 5);
  EXPECT_EQ(word(stm, exec::stm::lvl), u(ub::lvl));
  EXPECT_EQ(word(stm, exec::stm::stg), word(stm, exec::stm::sd) + rows::isy_n);
  // The data area the machine checks operands against is every word the storage expanded
  // to, also the last one the image uses only in part.
  EXPECT_EQ(word(word(stm, exec::stm::sd), exec::section_descriptor::storage_size), rows::isy_m);
  EXPECT_NE(word(word(stm, exec::stm::stg), 12 + exec::tda::control_record), 0);
  EXPECT_EQ(sys(exec::sys::st_statements), statements_before + 1);

  std::int32_t* loaded = slot(13);
  loaded[dw::slot::result] = -3;
  loaded[dw::slot::session] = usr_;
  ddldp1_c(loaded, rows::isysct, rows::isy_n, rows::isystg, rows::isy_m);
  EXPECT_EQ(loaded[dw::slot::result], 0);
  ASSERT_NE(loaded[dw::slot::statement], 0);
  EXPECT_EQ(word(loaded[dw::slot::statement], exec::stm::status), 1);
  EXPECT_EQ(word(word(loaded[dw::slot::statement], exec::stm::stg), 12 + exec::tda::control_record), 0);
  EXPECT_EQ(sys(exec::sys::st_statements), statements_before + 2);

  ddcdp1(opened);
  EXPECT_EQ(opened[dw::slot::statement], 0);
  EXPECT_EQ(tcb_of(synonyms), 0);
  // The release takes each statement off the count again, the one never opened too.
  EXPECT_EQ(sys(exec::sys::st_statements), statements_before + 1);
  EXPECT_EQ(call(ddetr3, 0), 0);  // closes the other slot with the area
  EXPECT_EQ(sys(exec::sys::st_statements), statements_before);
  EXPECT_EQ(thread_tp, 0);
}

// An open that fails gives both records back and keeps its code in the slot.
TEST_F(Bracket, AFailedOpenLeavesAnEmptySlot) {
  ASSERT_EQ(call(ddbtr3, 0), 0);
  std::int32_t* first = slot(12);
  first[dw::slot::result] = 0;
  first[dw::slot::session] = usr_;
  ddldp1_c(first, rows::isysct, rows::isy_n, rows::isystg, rows::isy_m);
  ASSERT_EQ(first[dw::slot::result], 0);
  const std::int32_t tcb = tcb_of(synonyms);
  ASSERT_NE(tcb, 0);
  word(tcb, exec::tcb::locking_usr) = new_session();  // another session loads the table
  const std::int32_t statements = sys(exec::sys::st_statements);
  const std::int64_t used = dgsta2_c(dbdyn2, 31);
  std::int32_t* second = slot(13);
  second[dw::slot::result] = 0;
  second[dw::slot::session] = usr_;
  ddldp1_c(second, rows::isysct, rows::isy_n, rows::isystg, rows::isy_m);
  EXPECT_EQ(second[dw::slot::result], services::databanks::code::locked_by_user);
  EXPECT_EQ(second[dw::slot::statement], 0);
  EXPECT_EQ(dgsta2_c(dbdyn2, 31), used);
  EXPECT_EQ(sys(exec::sys::st_statements), statements);
  word(tcb, exec::tcb::locking_usr) = 0;
  EXPECT_EQ(call(ddetr3, 0), 0);
}

// With autocommit off above level 21 the transaction outlives each bracket: a failed
// bracket takes back its own rows and leaves the transaction open in DDL scope, and the
// next bracket runs on in it.
TEST_F(Bracket, AFailureInAKeptTransactionRollsBackToItsMark) {
  client(22, 1, autocommit_off);
  for (const auto& [key, flag] : {std::pair{7, 0}, std::pair{8, 1}, std::pair{9, 0}}) {
    ASSERT_EQ(call(ddbtr3, 0), 0) << key;
    EXPECT_EQ(run_isy(slot(12), key, 2), 0) << key;
    EXPECT_EQ(call(ddetr3, flag), 0) << key;
    EXPECT_TRUE(active()) << key;
    EXPECT_EQ(scope(), flag == 0 ? 2 : 3) << key;
  }
  EXPECT_EQ(call(dstpendtrans2, 84), 0);
  EXPECT_EQ(committed_synonyms().size(), 2u) << "the rows of keys 7 and 9";
}

TEST_F(Bracket, AFailingCommitStillFreesTheWorkArea) {
  ASSERT_EQ(call(ddbtr3, 0), 0);
  word(top(), tp::wht) = 1;  // a commit refuses while a held cursor's context is on top
  EXPECT_EQ(call(ddetr3, 0), services::transactions::code::hold_commit);
  EXPECT_EQ(u(ub::dducom), 0);
  word(top(), tp::wht) = 0;
}

// isy inserts a synonym row and ends 2 for a duplicate, leaving the first row: inside
// dictionary work through a slot of the work area, and in a plain slot of the session's
// own transaction.
TEST_F(Bracket, IsyInsertsAndRefusesADuplicate) {
  for (const bool bracket : {true, false}) {
    SCOPED_TRACE(bracket ? "in dictionary work" : "own transaction");
    std::array<std::int32_t, dw::slot::words> own{};
    std::int32_t* s = own.data();
    if (bracket) {
      ASSERT_EQ(call(ddbtr3, 0), 0);
      s = slot(12);
    } else {
      ASSERT_EQ(call(dsbtr3, 1), 0);
    }
    const std::int32_t key = bracket ? 1 : 5;
    EXPECT_EQ(run_isy(s, key, 2), 0);
    EXPECT_EQ(run_isy(s, key, 3), 2);
    if (bracket) {
      EXPECT_EQ(call(ddetr3, 0), 0);
    } else {
      ddcdp1(s);
      EXPECT_EQ(call(dstpendtrans2, 84), 0);
    }
  }
  const auto rows = committed_synonyms();
  ASSERT_EQ(rows.size(), 2u);
  // The second insert of each key changed nothing: the rows differ only in their keys.
  EXPECT_NE(rows[0], rows[1]);
  EXPECT_TRUE(std::equal(rows[0].begin() + 7, rows[0].end(), rows[1].begin() + 7));
}

}  // namespace
}  // namespace tavik::testing
