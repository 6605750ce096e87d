// Tests of the transaction brackets, the touched-table list and the records a transaction
// keeps (marks, read-set rows, the end record, the check set), through the real kernel.
#include "exec/rowlayer/brackets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/engine_fixture.h"
#include "exec/rowlayer/queues.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/write_sets.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dktras/write_set_layout.h"
#include "runtime/platform/thread_vars.h"

namespace tavik::testing {
namespace {

using namespace tavik::exec;
namespace rl = tavik::exec::rowlayer;
namespace ws = kernel::ws;
namespace seq = kernel::seq;

constexpr std::int32_t table = 600;
constexpr std::int32_t begin_kind = 81;

class BracketTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    usr_ = session();
  }

  // A session whose SQLDB is TRANSDB, as in this kernel.
  std::int32_t session() {
    const std::int32_t usr = new_session();
    word(usr, usr_block::sqldb_did) = word(usr, usr_block::transdb_did);
    return usr;
  }
  std::int32_t* r(std::int32_t usr = 0) { return trv(usr != 0 ? usr : usr_); }
  std::int32_t tp_index(std::int32_t usr = 0) { return r(usr)[usr::tp]; }
  std::int32_t* ctx(std::int32_t usr = 0) { return rl::record(tp_index(usr)); }
  std::int32_t begin(std::int32_t kind = begin_kind, std::int32_t usr = 0) {
    r(usr)[usr::trv_cond] = kind;
    dubtr1(r(usr));
    return r(usr)[usr::trv_cond];
  }
  std::int32_t end_kernel(std::int32_t mode, std::int32_t usr = 0) {
    r(usr)[usr::trv_cond] = mode;
    dutra1(r(usr));
    return r(usr)[usr::trv_cond];
  }
  std::int32_t end_context(std::int32_t kind, std::int32_t usr = 0) {
    r(usr)[usr::trv_cond] = kind;
    duetp1(r(usr));
    return r(usr)[usr::trv_cond];
  }
  std::int32_t mark(std::int32_t value, std::int32_t usr = 0) {
    std::array<std::int32_t, session_status::words> s{0, usr != 0 ? usr : usr_, 0};
    duwmw1_c(s.data(), value);
    return s[session_status::code];
  }
  // The records of a TP queue, oldest first.
  static std::vector<std::vector<std::int32_t>> records(const std::int32_t* tp, std::int32_t queue) {
    return queued_records(tp, queue);
  }
  static std::vector<std::int32_t> kinds(const std::vector<std::vector<std::int32_t>>& recs) {
    std::vector<std::int32_t> k;
    for (const auto& rec : recs) k.push_back(rec[ws::record::code]);
    return k;
  }
  std::int32_t thread() const {
    std::array<std::int32_t, 2> s{};
    std::intptr_t value = 0;
    mdrthg_c(s.data(), &value, 1);
    return static_cast<std::int32_t>(value);
  }
  // An open table of 4-byte keys and 8-byte records holding the committed rows `keys`.
  TableAccess open_table(std::initializer_list<std::int32_t> keys) {
    define_table(TableSpec(table));
    TableAccess a = access(table, 3);
    EXPECT_EQ(open(a), 0);
    for (const std::int32_t k : keys) {
      set_row(a, k, 10 * k);
      std::int32_t* block = a.t() + tda::status;
      block[kernel::change_block::mode] = 0;
      dkins1(block);
      EXPECT_EQ(block[kernel::change_block::mode], 0);
    }
    return a;
  }
  static void set_row(TableAccess& a, std::int32_t key, std::int32_t value) {
    const auto big = static_cast<std::uint32_t>(key);
    const std::array<std::uint8_t, 4> k{static_cast<std::uint8_t>(big >> 24),
                                        static_cast<std::uint8_t>(big >> 16),
                                        static_cast<std::uint8_t>(big >> 8), static_cast<std::uint8_t>(big)};
    std::memcpy(a.t() + tda::key_area, k.data(), k.size());
    a.tda[tda::key_area + 1] = value;
  }

  std::int32_t usr_ = 0;
};

// --- Contexts ---------------------------------------------------------------------------------------

TEST_F(BracketTest, BeginMakesAContextAndAnIdleContextIsReused) {
  r()[usr::next_isolation_level] = 9;
  ASSERT_EQ(begin(), 0);
  const std::int32_t first = tp_index();
  const std::int32_t* c = ctx();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c[tp::transaction_state], 1);
  EXPECT_NE(c[tp::tss], 0);
  EXPECT_NE(c[tp::transaction_number], 0);
  EXPECT_EQ(c[tp::cursor_order_counter], 2);
  EXPECT_EQ(c[tp::ftr_start], begin_kind);
  EXPECT_EQ(c[tp::isolation_level], 9);
  EXPECT_EQ(r()[usr::next_isolation_level], 8);  // back to the session's
  for (const std::int32_t q : {tp::ws_queue, tp::rs_queue}) {
    EXPECT_GT(c[q + tp::queue_tbl], 0);
    EXPECT_EQ(c[q + tp::queue_lid], 2);
    EXPECT_EQ(c[q + tp::queue_type], rl::queue_type);
    EXPECT_EQ(c[q + tp::queue_tname], -1);
  }
  EXPECT_NE(c[tp::ws_qtbl], c[tp::rs_qtbl]);
  const std::int32_t write_set = c[tp::ws_qtbl];

  EXPECT_EQ(end_kernel(1), 0);
  EXPECT_EQ(ctx()[tp::tss], 0);
  // The engine services mark the ended context idle; the next begin takes it again.
  ctx()[tp::transaction_state] = 0;
  ASSERT_EQ(begin(), 0);
  EXPECT_EQ(tp_index(), first);
  EXPECT_EQ(ctx()[tp::ws_qtbl], write_set);
  EXPECT_EQ(ctx()[tp::next], 0);
  EXPECT_EQ(end_kernel(1), 0);
  EXPECT_EQ(end_context(3), 0);
  EXPECT_EQ(tp_index(), 0);
}

TEST_F(BracketTest, PooledContextIsTakenAgainWithItsQueuesEmptied) {
  ASSERT_EQ(begin(), 0);
  ASSERT_EQ(mark(7), 0);
  const std::int32_t pooled = tp_index();
  const std::int32_t write_set = ctx()[tp::ws_qtbl];
  const std::int32_t read_set = ctx()[tp::rs_qtbl];
  EXPECT_EQ(records(ctx(), tp::ws_queue).size(), 1U);
  // A DDL record that its transaction's end did not release goes with the transaction,
  // not to the next user of the context; so do the entries its release left (a failed
  // sequence restart stops the release).
  const std::int32_t ddl_record = alloc(ddl::words);
  const std::int32_t restart = alloc(ddl_sequence::words);
  const std::int32_t next_restart = alloc(ddl_sequence::words);
  word(restart, ddl::next) = next_restart;
  word(ddl_record, ddl::sequences) = restart;
  ctx()[tp::ddltra] = ddl_record;
  // Ending the context rolls its open transaction back first.
  EXPECT_EQ(end_context(4), 0);
  EXPECT_EQ(tp_index(), 0);
  EXPECT_EQ(sys(sys::pooled_tp), pooled);
  for (const std::int32_t freed : {ddl_record, restart, next_restart})
    EXPECT_EQ(sql_pool_record_words(dbdyn2, freed), 0) << freed;
  EXPECT_EQ(word(pooled, tp::ddltra), 0);

  const std::int32_t other = session();
  ASSERT_EQ(begin(begin_kind, other), 0);
  EXPECT_EQ(tp_index(other), pooled);
  EXPECT_EQ(sys(sys::pooled_tp), 0);
  EXPECT_EQ(ctx(other)[tp::ws_qtbl], write_set);
  EXPECT_EQ(ctx(other)[tp::rs_qtbl], read_set);
  EXPECT_TRUE(records(ctx(other), tp::ws_queue).empty());
  EXPECT_TRUE(records(ctx(other), tp::rs_queue).empty());
  EXPECT_EQ(end_context(3, other), 0);
  EXPECT_EQ(tp_index(other), 0);
}

TEST_F(BracketTest, BeginKindsChooseTheContext) {
  // 92 needs an active context below the current one.
  EXPECT_EQ(begin(92), rl::code::hold_mismatch);
  ASSERT_EQ(begin(), 0);
  const std::int32_t outer = tp_index();
  EXPECT_EQ(begin(92), rl::code::hold_mismatch);
  // 85 pushes a new context over an active one.
  ASSERT_EQ(begin(85), 0);
  const std::int32_t inner = tp_index();
  EXPECT_NE(inner, outer);
  EXPECT_EQ(ctx()[tp::next], outer);
  EXPECT_EQ(ctx()[tp::ftr_start], 85);
  EXPECT_EQ(end_kernel(1), 0);
  // 92 takes the current context again, on the transaction below.
  ASSERT_EQ(begin(92), 0);
  EXPECT_EQ(tp_index(), inner);
  EXPECT_EQ(ctx()[tp::ftr_start], 92);
  EXPECT_NE(ctx()[tp::tss], 0);
  EXPECT_EQ(end_kernel(1), 0);
  EXPECT_EQ(end_context(3), 0);
  EXPECT_EQ(tp_index(), outer);
  // 91 makes the only context, on the TSS found in word 1, without a kernel begin.
  const std::int32_t tss = ctx()[tp::tss];
  r()[usr::tp] = tss;
  ASSERT_EQ(begin(91), 0);
  EXPECT_NE(tp_index(), outer);
  EXPECT_EQ(ctx()[tp::next], 0);
  EXPECT_EQ(ctx()[tp::tss], tss);
  EXPECT_EQ(ctx()[tp::transaction_number], 0);
  ctx()[tp::tss] = 0;  // the kernel transaction stays the outer context's
  EXPECT_EQ(end_context(3), 0);
  EXPECT_EQ(tp_index(), 0);
  r()[usr::tp] = outer;
  EXPECT_EQ(end_kernel(1), 0);
  EXPECT_EQ(end_context(3), 0);
}

TEST_F(BracketTest, EndingHoldContextsFreesTheCommitRecordsOnlyTheyNeeded) {
  // Commit records x1 -> x2 -> x3; the older held cursor needs them from x1, the newer
  // from x3.
  std::array<std::int32_t, 3> x{};
  for (auto& rec : x) rec = alloc(whtrl::words);
  word(x[0], whtrl::next) = x[1];
  word(x[1], whtrl::next) = x[2];
  const std::int32_t older = alloc(wht::words);
  const std::int32_t newer = alloc(wht::words);
  word(newer, wht::next) = older;
  word(newer, wht::whtrl) = x[2];
  word(older, wht::whtrl) = x[0];
  std::int32_t& newest_record = r()[usr::from_trv_cond(usr_block::whtrl)];
  r()[usr::wht] = newer;
  newest_record = x[2];
  const auto in_use = [](std::int32_t p) { return sql_pool_record_words(dbdyn2, p) > 0; };

  ASSERT_EQ(begin(), 0);
  ctx()[tp::wht] = older;
  EXPECT_EQ(end_context(3), 0);
  EXPECT_EQ(r()[usr::wht], newer);
  EXPECT_EQ(word(newer, wht::next), 0);
  EXPECT_FALSE(in_use(x[0]));
  EXPECT_FALSE(in_use(x[1]));
  EXPECT_TRUE(in_use(x[2]));
  EXPECT_FALSE(in_use(older));

  ASSERT_EQ(begin(), 0);
  ctx()[tp::wht] = newer;
  EXPECT_EQ(end_context(3), 0);
  EXPECT_EQ(r()[usr::wht], 0);
  EXPECT_FALSE(in_use(x[2]));
  EXPECT_EQ(newest_record, 0);
}

// --- End of transactions ------------------------------------------------------------------------------

TEST_F(BracketTest, EndRecordListsTheDatabanksTheTransactionUsed) {
  const std::int32_t bank_dcb = open_dcb(kernel::testing::bank);
  const std::int32_t did = word(bank_dcb, dcb::did);
  const std::int32_t transdb = r()[usr::transdb_did];
  const std::int32_t logdb = r()[usr::logdb_did];
  struct Case {
    const char* what;
    std::int32_t status;      // of the session's use of the bank, 0 none
    std::int32_t trans_mode;  // of the bank
    std::vector<std::int32_t> list;
  };
  const Case cases[] = {
      {"no databank", 0, 3, {-1}},
      {"read only", 1, 3, {did, 5, 0, 1, -1, 0, -1}},
      {"changed, not logged", 3, 2, {did, 5, 0, 3, -1, 0, transdb, 2, 0, 3, -1, 0, -1}},
      {"changed and logged", 3, 3, {did, 5, 0, 3, -1, 3, logdb, 3, 0, 3, -1, 0, transdb, 2, 0, 3, -1, 0, -1}},
  };
  const std::int32_t use = alloc(trs::words);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(begin(), 0);
    word(use, trs::dcb) = bank_dcb;
    word(use, trs::status) = c.status;
    word(bank_dcb, dcb::trans_mode) = c.trans_mode;
    r()[usr::trs] = use;
    r()[usr::progid] = 17;
    ctx()[tp::transaction_read_count] = 4;
    dudtr1_c(r(), 1, nullptr, 0);
    ASSERT_EQ(r()[usr::trv_cond], 0);
    const auto recs = records(ctx(), tp::ws_queue);
    ASSERT_EQ(recs.size(), 1U);
    const auto& e = recs[0];
    EXPECT_EQ(e[ws::record::code], ws::code::end);
    EXPECT_EQ(e[ws::record::transaction], ctx()[tp::transaction_number]);
    EXPECT_EQ(e[ws::end_record::program], 17);
    EXPECT_EQ(e[ws::end_record::read_count], 4);
    EXPECT_EQ(e[ws::end_record::xa_value], 1);
    EXPECT_EQ(e[ws::end_record::xid_length], 0);
    EXPECT_EQ(std::vector<std::int32_t>(e.begin() + ws::end_record::databanks, e.end()), c.list);
    EXPECT_EQ(end_kernel(1), 0);
    ctx()[tp::transaction_state] = 0;
  }
  // An XA identification follows the list, padded to whole words.
  ASSERT_EQ(begin(), 0);
  r()[usr::trs] = 0;
  const std::string xid = "xid-1";
  dudtr1_c(r(), 2, reinterpret_cast<const std::uint8_t*>(xid.data()), static_cast<std::int32_t>(xid.size()));
  ASSERT_EQ(r()[usr::trv_cond], 0);
  auto e = records(ctx(), tp::ws_queue).at(0);
  EXPECT_EQ(e[ws::end_record::xa_value], 2);
  EXPECT_EQ(e[ws::end_record::xid_length], 5);
  ASSERT_EQ(e.size(), static_cast<std::size_t>(ws::end_record::databanks + 1 + 2));
  EXPECT_EQ(std::memcmp(&e[ws::end_record::databanks + 1], xid.data(), xid.size()), 0);
  // One that does not fit the kernel's largest record is refused.
  const std::vector<std::uint8_t> huge(static_cast<std::size_t>(rl::largest_record_words()) * 4);
  dudtr1_c(r(), 2, huge.data(), static_cast<std::int32_t>(huge.size()));
  EXPECT_EQ(r()[usr::trv_cond], rl::code::too_many_databanks);
  EXPECT_EQ(ctx()[tp::transaction_state], 0);
  ctx()[tp::transaction_state] = 1;
  // A transaction that touched nothing commits.
  EXPECT_EQ(end_kernel(0), 0);
  EXPECT_EQ(ctx()[tp::tss], 0);
  EXPECT_EQ(end_context(3), 0);
}

TEST_F(BracketTest, RollBackToAMarkAndAFailedOneDooms) {
  ASSERT_EQ(begin(), 0);
  ASSERT_EQ(mark(7), 0);
  ASSERT_EQ(mark(8), 0);
  EXPECT_EQ(kinds(records(ctx(), tp::rs_queue)), (std::vector<std::int32_t>{22, 22}));
  durol1_c(r(), 8);
  ASSERT_EQ(r()[usr::trv_cond], 0);
  // The statement of mark 8 is undone, its mark with it.
  for (const std::int32_t q : {tp::ws_queue, tp::rs_queue}) {
    const auto recs = records(ctx(), q);
    ASSERT_EQ(recs.size(), 1U);
    EXPECT_EQ(recs[0][seq::mark_value_word], 7);
  }
  ASSERT_EQ(mark(9), 0);
  EXPECT_EQ(records(ctx(), tp::ws_queue).size(), 2U);
  // A mark that was never written: the roll-back fails and the transaction is doomed.
  durol1_c(r(), 99);
  EXPECT_LT(r()[usr::trv_cond], 0);
  EXPECT_EQ(ctx()[tp::transaction_state], 2);
  EXPECT_EQ(end_kernel(0), rl::code::transaction_aborted);
  EXPECT_EQ(end_context(3), 0);
}

// --- Touched-table list -----------------------------------------------------------------------------------

TEST_F(BracketTest, TouchedEntriesAreFoundByKeyAndReusedAfterTheListIsFreed) {
  std::vector<std::int32_t> t(tda::key_area, 0);
  const std::int32_t thr = thread();
  std::array<std::int32_t, 4> e{};
  dustc1_c(t.data(), 10, thr, &e[0]);
  dustc1_c(t.data(), 11, thr, &e[1]);
  EXPECT_EQ(t[tda::status], 0);
  ASSERT_GT(e[0], 0);
  ASSERT_GT(e[1], 0);
  EXPECT_NE(e[0], e[1]);
  EXPECT_EQ(word(e[0], touched::merge_state), touched::merge_start);
  word(e[0], touched::scan_kind) = 2;
  dustc1_c(t.data(), 10, thr, &e[2]);
  EXPECT_EQ(e[2], e[0]);
  EXPECT_EQ(word(e[0], touched::scan_kind), 2);  // found, not taken afresh

  duitc1_c(thr);
  EXPECT_EQ(word(e[0], touched::key), 0);
  EXPECT_EQ(word(e[0], touched::scan_kind), 0);
  dustc1_c(t.data(), 12, thr, &e[2]);
  dustc1_c(t.data(), 13, thr, &e[3]);
  EXPECT_EQ(e[2], e[0]);
  EXPECT_EQ(e[3], e[1]);
  EXPECT_EQ(word(e[2], touched::key), 12);
  // Key 0 asks for any free entry as a work area: taken afresh like any other.
  duitc1_c(thr);
  word(e[0], touched::merge_state) = touched::merge_committed_ended;
  word(e[0], touched::scan_kind) = 2;
  dustc1_c(t.data(), 0, thr, &e[2]);
  EXPECT_EQ(e[2], e[0]);
  EXPECT_EQ(word(e[0], touched::merge_state), touched::merge_start);
  EXPECT_EQ(word(e[0], touched::scan_kind), 0);
}

// The interpreter registers with the entry its last registration answered: the answer and the
// entries' words are the walk's whatever that entry carries now (the same key, another key, a
// key freed by an emptied list, or key 0, which is always taken afresh).
TEST_F(BracketTest, ARegistrationFromTheLastEntryAnswersAsTheWalk) {
  std::vector<std::int32_t> t(tda::key_area, 0);
  const std::int32_t thr = thread();
  struct Case {
    const char* what;
    std::int32_t hint;  // the entry of keys 10, 11, 12 in list order, -1 none
    std::int32_t key;
    bool emptied;  // the list emptied and key 12 taken again (the first entry) before
  };
  const Case cases[] = {
      {"the same key", 1, 11, false},
      {"another key's entry", 0, 12, false},
      {"no earlier entry", -1, 11, false},
      {"a key not taken", 2, 13, false},
      {"a key freed by the emptied list", 1, 11, true},
      {"key 0 from an entry of the key", 1, 0, false},
  };
  // The list as each case finds it: its entries in order, each with words a fresh take clears.
  const auto lay_out = [&](const Case& c) {
    duitc1_c(thr);
    std::array<std::int32_t, 3> e{};
    for (std::int32_t i = 0; i < 3; ++i) dustc1_c(t.data(), 10 + i, thr, &e[static_cast<std::size_t>(i)]);
    if (c.emptied) {
      duitc1_c(thr);
      std::int32_t again = 0;
      dustc1_c(t.data(), 12, thr, &again);
    }
    for (const std::int32_t x : e) {
      word(x, touched::scan_kind) = 2;
      word(x, touched::merge_state) = touched::merge_committed_ended;
    }
    return e;
  };
  const auto words_of = [&](const std::array<std::int32_t, 3>& e) {
    std::vector<std::int32_t> w;
    for (const std::int32_t x : e) {
      for (const std::int32_t k : {touched::key, touched::scan_kind, touched::merge_state})
        w.push_back(word(x, k));
    }
    return w;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = lay_out(c);
    std::int32_t walked = 0;
    dustc1_c(t.data(), c.key, thr, &walked);
    const std::vector<std::int32_t> after_walk = words_of(e);
    e = lay_out(c);
    std::int32_t hinted = c.hint < 0 ? 0 : e[static_cast<std::size_t>(c.hint)];
    t[tda::status] = -1;
    rl::register_again(t.data(), c.key, thr, &hinted);
    EXPECT_EQ(t[tda::status], 0);
    EXPECT_EQ(hinted, walked);
    EXPECT_EQ(words_of(e), after_walk);
  }
  duitc1_c(thr);
}

TEST_F(BracketTest, SerializableScansGoIntoTheReadSetAtTheProgramsEnd) {
  r()[usr::next_isolation_level] = 9;
  ASSERT_EQ(begin(), 0);
  std::vector<std::int32_t> t(tda::key_area, 0);
  const std::int32_t thr = thread();
  const std::int32_t controlled = alloc(tcb::words);
  const std::int32_t uncontrolled = alloc(tcb::words);
  word(controlled, tcb::trans_mode) = 3;
  word(uncontrolled, tcb::trans_mode) = 1;
  // Scans started on both tables; a third entry continues the controlled one's scan.
  std::array<std::int32_t, 3> e{};
  for (std::int32_t i = 0; i < 3; ++i) dustc1_c(t.data(), 20 + i, thr, &e[static_cast<std::size_t>(i)]);
  word(e[0], touched::tcb) = controlled;
  word(e[1], touched::tcb) = uncontrolled;
  word(e[0], touched::scan_kind) = 1;
  word(e[1], touched::scan_kind) = 1;
  word(e[0], touched::area_word(tda::lid)) = 5;
  duetc1_c(r(), thr);
  EXPECT_EQ(r()[usr::trv_cond], 0);
  EXPECT_EQ(kinds(records(ctx(), tp::rs_queue)), std::vector<std::int32_t>{-6});
  EXPECT_EQ(records(ctx(), tp::rs_queue)[0].size(), 10U);
  // Taken over by a continued scan: nothing more.
  word(e[2], touched::scan_kind) = 2;
  word(e[2], touched::area_word(tda::handle_second)) = 5;
  duetc1_c(r(), thr);
  EXPECT_EQ(records(ctx(), tp::rs_queue).size(), 1U);
  duitc1_c(thr);
  EXPECT_EQ(end_context(3), 0);
}

// --- Read set
// -----------------------------------------------------------------------------------------------

TEST_F(BracketTest, ARowInTheReadSetIsReadAgainByItsPosition) {
  TableAccess a = open_table({1, 2, 3});
  std::int32_t* t = a.t();
  std::vector<std::int32_t> tx(tda::key_area, 0);
  std::int32_t entry = 0;
  dustc1_c(tx.data(), 1, thread(), &entry);
  // Without a transaction: refused.
  const std::array<std::int32_t, 2> nowhere{0, 0};
  t[tda::transaction_flag] = 2;
  durrr1(t, r(), nowhere.data());
  EXPECT_EQ(t[tda::status], rl::code::transaction_required);

  ASSERT_EQ(begin(), 0);
  set_row(a, 2, 20);
  t[tda::get_function] = 11;
  const std::int32_t row_words = t[tda::row_buffer_words];
  duwrr1_c(t, r(), entry);
  ASSERT_EQ(t[tda::status], 0);
  EXPECT_EQ(t[tda::get_function], -11);
  EXPECT_EQ(t[tda::row_buffer_words], row_words);
  EXPECT_EQ(t[tda::read_set_transaction], ctx()[tp::transaction_number]);
  EXPECT_EQ(ctx()[tp::transaction_read_count], 1);
  EXPECT_EQ(word(entry, touched::scan_kind), 2);
  const std::array<std::int32_t, 2> after{ctx()[tp::rs_queue + tp::queue_page],
                                          ctx()[tp::rs_queue + tp::queue_pos]};
  const auto recs = records(ctx(), tp::rs_queue);
  ASSERT_EQ(recs.size(), 1U);
  EXPECT_EQ(recs[0][ws::record::code], 0);
  EXPECT_EQ(recs[0].size(), static_cast<std::size_t>(rl::key_record_words(4)));

  // Not once the transaction has ended.
  ctx()[tp::transaction_state] = 0;
  duwrr1_c(t, r(), entry);
  EXPECT_EQ(t[tda::status], rl::code::transaction_required);
  EXPECT_EQ(records(ctx(), tp::rs_queue).size(), 1U);
  ctx()[tp::transaction_state] = 1;

  set_row(a, 3, 0);
  t[tda::get_function] = 1;
  durrr1(t, r(), after.data());
  EXPECT_EQ(t[tda::status], 0);
  EXPECT_EQ(t[tda::key_area + 1], 20);
  EXPECT_EQ(t[tda::get_function], -11);
  // A record of another table is refused; before the first record is the end.
  t[tda::lid] = 6;
  durrr1(t, r(), after.data());
  EXPECT_EQ(t[tda::status], rl::code::invalid_read_set_record);
  t[tda::lid] = 5;
  const std::array<std::int32_t, 2> first{recs.empty() ? 0 : after[0], 4};
  durrr1(t, r(), first.data());
  EXPECT_EQ(t[tda::status], rl::code::end_of_data);
  EXPECT_EQ(end_context(3), 0);
  EXPECT_EQ(close(a), 0);
}

TEST_F(BracketTest, AnEmptyIndexRangeGoesIntoTheReadSetWithItsLength) {
  // An index on a 4-byte value column (leading) and the table's 4-byte key.
  const std::int32_t index = alloc(icb::words + xd::words(2));
  const std::array<std::int32_t, 8> descriptor{xd::words(2), 4, 4, 0, 0, 4, xd::kind_base_key, xd::end};
  std::copy(descriptor.begin(), descriptor.end(), &word(index, icb::xd));
  std::vector<std::int32_t> t(tda::key_area + 4, 0);
  t[tda::control_record] = index;
  t[tda::key_length] = 8;
  t[tda::record_length] = 8;
  t[tda::key_area + 2] = 4711;  // the row's word after the key
  duwfr1(t.data(), r());
  EXPECT_EQ(t[tda::status], rl::code::transaction_required);

  ASSERT_EQ(begin(), 0);
  t[tda::transaction_flag] = 2;
  duwfr1(t.data(), r());
  ASSERT_EQ(t[tda::status], 0);
  EXPECT_EQ(t[tda::key_area + 2], 4711);
  EXPECT_EQ(ctx()[tp::transaction_read_count], 1);
  const auto recs = records(ctx(), tp::rs_queue);
  ASSERT_EQ(recs.size(), 1U);
  EXPECT_EQ(recs[0][ws::record::code], ws::read_code::prefix);
  ASSERT_EQ(recs[0].size(), static_cast<std::size_t>(rl::key_record_words(8) + 1));
  EXPECT_EQ(recs[0].back(), 4);
  // Not in a read-only transaction.
  ctx()[tp::read_write_mode] = 31;
  duwfr1(t.data(), r());
  EXPECT_EQ(t[tda::status], rl::code::transaction_required);
  EXPECT_EQ(end_context(3), 0);
}

TEST_F(BracketTest, KeyColumnCollationsAreAttachedToTheOpenTable) {
  TableAccess a = open_table({});
  const std::int32_t in_pool = alloc(static_cast<std::int32_t>(a.tda.size()));
  std::copy(a.tda.begin(), a.tda.end(), &word(in_pool, 0));
  const std::int32_t entry = a.tda[tda::handle];
  // One 4-byte binary segment; then none, which removes the description.
  const std::array<std::int32_t, 7> one{1, 0, 1, 4, 0, 0, -10};
  std::int32_t status = -1;
  duatc1_c(&status, in_pool, one.data());
  EXPECT_EQ(status, 0);
  EXPECT_NE(kernel::kw(entry + kernel::table_entry::key_description), 0);
  const std::array<std::int32_t, 1> none{0};
  duatc1_c(&status, in_pool, none.data());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(kernel::kw(entry + kernel::table_entry::key_description), 0);
  const std::array<std::int32_t, 1> too_many{253};
  duatc1_c(&status, in_pool, too_many.data());
  EXPECT_EQ(status, rl::code::du_inconsistent);
  EXPECT_EQ(close(a), 0);
}

// --- Check set
// ------------------------------------------------------------------------------------------------

TEST_F(BracketTest, CheckSetRecordsAreTestedDownToTheirMark) {
  TableAccess a = open_table({1});
  std::int32_t* t = a.t();
  ASSERT_EQ(begin(), 0);
  r()[usr::set_mark_flag] = -5;
  const auto write = [&](std::int32_t kind) {
    set_row(a, 1, 10);
    t[tda::status] = kind;
    t[tda::row_buffer_words] = rl::key_record_words(4);
    duwcs0(t, r());
    return t[tda::append_block];
  };
  ASSERT_EQ(write(-13), 0);
  ASSERT_EQ(write(-13), 0);
  // One mark for the statement, then the records.
  EXPECT_EQ(kinds(records(ctx(), tp::cs_queue)), (std::vector<std::int32_t>{22, -13, -13}));
  const std::int32_t marks = ctx()[tp::check_set_marks];
  ASSERT_NE(marks, 0);
  EXPECT_EQ(word(marks, 0), 0);
  EXPECT_EQ(word(marks, 1), -5);

  std::int32_t lid = 0;
  std::int32_t tname = 0;
  // Another mark: nothing to evaluate.
  duccs1_c(r(), 0, &lid, &tname, -6);
  EXPECT_EQ(r()[usr::trv_cond], 0);
  EXPECT_EQ(ctx()[tp::check_set_marks], marks);
  // The committed key is still there and the statement did not delete it.
  duccs1_c(r(), 0, &lid, &tname, -5);
  EXPECT_EQ(r()[usr::trv_cond], rl::code::primary_key_violation);
  EXPECT_EQ(lid, kernel::testing::bank);
  EXPECT_EQ(tname, table);
  EXPECT_EQ(r()[usr::current_table_sysid], table);
  // Evaluated: the check set is back before its mark.
  EXPECT_EQ(ctx()[tp::check_set_marks], 0);
  EXPECT_TRUE(records(ctx(), tp::cs_queue).empty());

  // A record of an unknown kind; a negative mode only rolls back.
  ASSERT_EQ(write(7), 0);
  duccs1_c(r(), 0, &lid, &tname, -5);
  EXPECT_EQ(r()[usr::trv_cond], rl::code::invalid_function);
  ASSERT_EQ(write(7), 0);
  duccs1_c(r(), -1, &lid, &tname, -5);
  EXPECT_EQ(r()[usr::trv_cond], 0);
  EXPECT_EQ(ctx()[tp::check_set_marks], 0);
  EXPECT_EQ(end_context(3), 0);
  EXPECT_EQ(close(a), 0);
}

// --- Hand-over and the system databank
// -------------------------------------------------------------------------

TEST_F(BracketTest, HandOverJoinsTheReadSetsAndTheDatabankUses) {
  const std::int32_t giver = session();
  ASSERT_EQ(begin(), 0);
  ASSERT_EQ(begin(begin_kind, giver), 0);
  ASSERT_EQ(mark(3, giver), 0);
  ASSERT_EQ(mark(4, giver), 0);
  // Save records {DCB, STATUS}: the receiver's 70 is raised, the giver's 71 moves over.
  const auto save = [&](std::int32_t* c, std::int32_t d, std::int32_t status) {
    const std::int32_t s = alloc(trs::words);
    word(s, trs::dcb) = d;
    word(s, trs::status) = status;
    word(s, trs::next) = c[tp::save_trs];
    c[tp::save_trs] = s;
  };
  save(ctx(), 70, 1);
  save(ctx(giver), 70, 3);
  save(ctx(giver), 71, 1);
  std::int32_t status = -1;
  duass1_c(&status, tp_index(), tp_index(giver));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(kinds(records(ctx(), tp::rs_queue)), (std::vector<std::int32_t>{22, 22}));
  const std::int32_t head = ctx()[tp::save_trs];
  EXPECT_EQ(word(head, trs::dcb), 71);
  EXPECT_EQ(word(word(head, trs::next), trs::status), 3);
  EXPECT_EQ(word(ctx(giver)[tp::save_trs], trs::next), 0);

  duass1_c(&status, 0, tp_index(giver));
  EXPECT_EQ(status, rl::code::du_inconsistent);
  bool posted = false;
  for (const auto& line : lines()) posted = posted || line.find("in function DUASS1") != std::string::npos;
  EXPECT_TRUE(posted);
  EXPECT_EQ(end_context(3, giver), 0);
  EXPECT_EQ(end_context(3), 0);
}

TEST_F(BracketTest, SystemDatabankAndItsTablesGetTransactionModeOne) {
  const std::int32_t system_dcb = alloc(dcb::words);
  word(system_dcb, dcb::lid) = 1;
  word(system_dcb, dcb::trans_mode) = 3;
  const std::int32_t list = sys(sys::dcb_list);
  std::int32_t& head = word(list, hash_list::head_of(1, 1));
  head = system_dcb;
  TableAccess a = open_table({});
  const std::int32_t user_table = tcb_of(table);
  ASSERT_NE(user_table, 0);
  // Pretend the table is the system databank's for the moment.
  word(user_table, tcb::lid) = 1;
  const std::int32_t kind_other = 3;
  dustt1(&kind_other);
  EXPECT_EQ(word(system_dcb, dcb::trans_mode), 3);
  const std::int32_t kind_start = 4;
  dustt1(&kind_start);
  EXPECT_EQ(word(system_dcb, dcb::trans_mode), 1);
  EXPECT_EQ(word(user_table, tcb::trans_mode), 1);
  word(user_table, tcb::lid) = kernel::testing::bank;
  head = 0;
  EXPECT_EQ(close(a), 0);
}

}  // namespace
}  // namespace tavik::testing
