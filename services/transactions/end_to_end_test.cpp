// Sessions changing rows under their constraints through the transaction services and the
// real kernel: statement contexts in autocommit, explicit transactions, a held cursor.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "exec/records/section_descriptor_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/row_test_support.h"
#include "exec/rowlayer/row_update.h"
#include "exec/rowlayer/write_sets.h"
#include "services/transactions/transactions.h"

namespace tavik::testing {
namespace {

namespace ub = exec::usr_block;
namespace tp = exec::tp;
namespace stm = exec::stm;
namespace trs = exec::trs;
namespace sd = exec::section_descriptor;
namespace end_kind = services::transactions::end_kind;
namespace row_code = exec::rowlayer::code;

constexpr std::int32_t parent = 710;  // PRIMARY KEY on the key, UNIQUE on the value
constexpr std::int32_t parent_unique = 711;
constexpr std::int32_t child = 720;  // its third word refers to a parent
constexpr std::int32_t child_fk = 721;
// The 4-byte columns of the rows: the key, the value and the child's reference.
constexpr std::int32_t key_column = 0;
constexpr std::int32_t value_column = 4;
constexpr std::int32_t ref_column = 8;
constexpr std::int32_t widest_row_words = 3;
constexpr std::int32_t plain_update = 51;
// Every change checked against the committed table as it is recorded.
constexpr std::int32_t checked_update = 53;

enum class Savepoint { none, statement };

class EndToEndTest : public RowTest {
 protected:
  void SetUp() override {
    RowTest::SetUp();
    if (HasFatalFailure()) return;
    sys(exec::sys::mode) = 1;
    IndexSpec unique;
    unique.kind = exec::icb::kind_unique_constraint;
    unique.tname = parent_unique;
    unique.items = {{4, 4, 0}, {0, 4, 1}};
    IndexSpec fk;
    fk.kind = exec::icb::kind_foreign_key;
    fk.tname = child_fk;
    fk.fk_tname = parent;
    fk.fk_xname = parent;
    fk.items = {{8, 4, 0}, {0, 4, 1}};
    define_table(TableSpec(parent).index(unique).referenced({child_fk, child, parent}));
    define_table(TableSpec(child).record(12).index(fk));
    p_ = open_table(parent);
    c_ = open_table(child);
    word(exec::rowlayer::find_dcb(kernel::testing::bank), exec::dcb::trans_mode) = 2;  // no LOGDB here
  }
  void TearDown() override {
    if (!p_.tda.empty()) {
      close(p_);
      close(c_);
    }
    RowTest::TearDown();
  }

  std::int32_t& u(std::int32_t k) const { return word(usr_, k); }
  std::int32_t call(void (*routine)(std::int32_t*), std::int32_t status, std::int32_t s = 0,
                    std::int32_t operation = 0) {
    std::array<std::int32_t, 4> r{status, usr_, s, operation};
    routine(r.data());
    return r[0];
  }

  // The session's use of the test bank, as the statement open makes it.
  std::int32_t bank_use() {
    if (u(ub::trs) == 0) {
      const std::int32_t e = alloc(trs::words);
      word(e, trs::dcb) = exec::rowlayer::find_dcb(kernel::testing::bank);
      word(e, trs::stm_count) = 1;
      u(ub::trs) = e;
    }
    return u(ub::trs);
  }
  // A statement of the session's level with program type `type` needing the bank at `level`.
  std::int32_t make_statement(std::int32_t type, std::int32_t level) {
    const std::int32_t s = alloc(stm::words);
    const std::int32_t lvl = u(ub::lvl);
    word(s, stm::lvl) = lvl;
    word(s, stm::next) = word(lvl, exec::lvl::stm);
    word(lvl, exec::lvl::stm) = s;
    const std::int32_t d = alloc(sd::image_words);
    word(d, sd::program_type) = type;
    word(s, stm::sd) = d;
    const std::int32_t list = alloc(3);
    word(list, 0) = bank_use();
    word(list, 1) = level;
    word(list, 2) = exec::ltrs::end;
    word(s, stm::ltrs) = list;
    return s;
  }

  // The work of a statement in its transaction. Under a savepoint of its own, the
  // statement's mark is written first, its constraint violations wait in the check set until
  // its end, and a failed statement is rolled back to the mark, leaving nothing behind.
  template <typename Change>
  std::int32_t statement_work(Change change, Savepoint savepoint) {
    if (savepoint == Savepoint::none) {
      RowTest::statement();
      return change();
    }
    // A savepoint's mark is negative: SET_MARK_FLAG below zero defers the checks.
    const std::int32_t mark = -++u(ub::mark_id);
    std::array<std::int32_t, exec::session_status::words> marked{0, usr_, 0};
    duwmw1_c(marked.data(), mark);
    EXPECT_EQ(marked[exec::session_status::code], 0);
    s_[exec::usr::set_mark_flag] = mark;
    RowTest::statement();
    std::int32_t r = change();
    if (r >= 0) {
      std::int32_t lid = 0;
      std::int32_t table = 0;
      duccs1_c(s_, 0, &lid, &table, mark);
      if (s_[exec::usr::trv_cond] < 0) r = s_[exec::usr::trv_cond];
    }
    s_[exec::usr::set_mark_flag] = 0;
    if (r < 0) {
      durol1_c(s_, mark);
      EXPECT_EQ(s_[exec::usr::trv_cond], 0) << "the roll-back to the statement's mark";
    }
    return r;
  }
  // One statement of the explicit session: the implicit start, then the change.
  template <typename Change>
  std::int32_t run(Change change, Savepoint savepoint = Savepoint::none) {
    const std::int32_t s = make_statement(2, 3);
    std::int32_t started = 0;
    dstpimplstart2_c(&started, s, usr_);
    if (started < 0) return started;
    const std::int32_t r = statement_work(change, savepoint);
    word(s, stm::tp) = 0;
    return r;
  }
  // One statement in autocommit: its own context, the change, and the commit after it.
  template <typename Change>
  std::int32_t autocommit(Change change, Savepoint savepoint = Savepoint::none) {
    const std::int32_t s = make_statement(2, 3);
    EXPECT_EQ(call(dstpbeginstmt2, 0, s, 30), 0);
    word(bank_use(), trs::status) = 3;
    std::int32_t r = statement_work(change, savepoint);
    // The commit after a statement that went through can still refuse it.
    const std::int32_t ended = call(dstpautocommit2, r, s);
    if (r < 0) {
      EXPECT_EQ(ended, 0) << "the commit after a failed statement";
    }
    if (ended != 0) r = ended;
    if (word(s, stm::tp) != 0) {
      EXPECT_EQ(call(dstpcommitstmt2, 0, s), 0) << "the fresh context after a failure";
    }
    return r;
  }

  std::int32_t insert_child(std::int32_t key, std::int32_t ref) {
    set_row(c_, {key, 0});
    put_key(exec::rowlayer::row_of(c_.t()) + ref_column, ref);
    duins1_c(c_.t(), s_, 1);
    return c_.tda[exec::tda::status];
  }
  std::int32_t erase_child(std::int32_t key, std::int32_t ref) {
    set_row(c_, {key, 0});
    put_key(exec::rowlayer::row_of(c_.t()) + ref_column, ref);
    dudel1_c(c_.t(), s_, 1);
    return c_.tda[exec::tda::status];
  }
  // UPD of the row under `key` as the executor runs it: the row read, kept in the update
  // scratch area as the old row, the 4-byte column at `column` set to `value` in the TDA.
  std::int32_t update(TableAccess& a, std::int32_t key, std::int32_t column, std::int32_t value,
                     std::int32_t operation = plain_update) {
    std::uint8_t* bytes = exec::rowlayer::row_of(a.t());
    put_key(bytes, key);
    dugur1(a.t(), s_);
    if (a.tda[exec::tda::status] != 0) return a.tda[exec::tda::status];
    if (u(ub::pfurec) == 0) u(ub::pfurec) = alloc(exec::tda::key_area + widest_row_words);
    std::memcpy(&word(u(ub::pfurec), exec::tda::key_area), bytes,
                static_cast<std::size_t>(a.tda[exec::tda::record_length]));
    put_key(bytes + column, value);
    a.tda[exec::tda::get_function] = operation;
    a.tda[exec::tda::status] = 0;
    duupd1_c(a.t(), s_, exec::rowlayer::current_thread_record());
    return a.tda[exec::tda::status];
  }
  // The parent a child row refers to, as the session reads it.
  std::int32_t parent_of(std::int32_t key) {
    put_key(exec::rowlayer::row_of(c_.t()), key);
    dugur1(c_.t(), s_);
    EXPECT_EQ(c_.tda[exec::tda::status], 0);
    return get_key(exec::rowlayer::row_of(c_.t()) + ref_column);
  }

  TableAccess p_;
  TableAccess c_;
};

TEST_F(EndToEndTest, AutocommitAndExplicitSessionsKeepTheirConstraints) {
  u(ub::transaction_autocommit) = 89;
  EXPECT_EQ(autocommit([&] { return insert(p_, {1, 10}); }), 0);
  EXPECT_EQ(autocommit([&] { return insert(p_, {2, 20}); }), 0);
  EXPECT_EQ(autocommit([&] { return insert(p_, {1, 30}); }), 1) << "the key exists";
  EXPECT_EQ(autocommit([&] { return insert(p_, {3, 10}); }), row_code::unique_violation);
  EXPECT_EQ(committed(p_), (std::vector<Row>{{1, 10}, {2, 20}}));

  u(ub::transaction_autocommit) = 88;
  u(ub::transaction_start) = 2;
  EXPECT_EQ(run([&] { return insert_child(1, 1); }), services::transactions::code::handling_required);
  ASSERT_EQ(call(dsbtr3, 1), 0);
  EXPECT_EQ(run([&] { return insert_child(1, 1); }), 0);
  EXPECT_EQ(run([&] { return insert_child(2, 9); }), row_code::parent_missing);
  EXPECT_EQ(run([&] { return erase(p_, 1); }), row_code::child_present);
  EXPECT_EQ(run([&] { return erase(p_, 2); }), 0);
  EXPECT_TRUE(committed(c_).empty()) << "not yet committed";
  EXPECT_EQ(call(dstpendtrans2, end_kind::commit_request), 0);
  EXPECT_EQ(committed(c_), (std::vector<Row>{{1, 0}}));
  EXPECT_EQ(committed(p_), (std::vector<Row>{{1, 10}}));

  ASSERT_EQ(call(dsbtr3, 1), 0);
  EXPECT_EQ(run([&] { return erase_child(1, 1); }), 0);
  EXPECT_EQ(run([&] { return erase(p_, 1); }), 0);
  EXPECT_EQ(call(dstpendtrans2, end_kind::rollback), 0);
  EXPECT_EQ(committed(p_), (std::vector<Row>{{1, 10}})) << "rolled back";
  ASSERT_EQ(call(dsbtr3, 1), 0);
  EXPECT_EQ(run([&] { return erase_child(1, 1); }), 0);
  EXPECT_EQ(run([&] { return erase(p_, 1); }), 0);
  EXPECT_EQ(call(dstpendtrans2, end_kind::commit_request), 0);
  EXPECT_TRUE(committed(p_).empty());
  EXPECT_TRUE(committed(c_).empty());
}

// Refused updates, each a statement in autocommit: checked at once, or under the
// statement's savepoint at its end. A new key that another row holds is always left to the
// deferred check, since the update replaces the row under it: without a savepoint the commit
// runs that check, so the replaced row is not lost.
TEST_F(EndToEndTest, UpdatesInAutocommitKeepTheirConstraints) {
  u(ub::transaction_autocommit) = 89;
  for (const std::int32_t k : {1, 2, 3}) ASSERT_EQ(autocommit([&] { return insert(p_, {k, 10 * k}); }), 0);
  ASSERT_EQ(autocommit([&] { return insert_child(1, 1); }), 0);
  EXPECT_EQ(autocommit([&] { return update(c_, 1, value_column, 7); }), 0) << "a column of no index";
  EXPECT_EQ(autocommit([&] { return update(p_, 2, value_column, 25); }), 0) << "a free UNIQUE value";
  struct Refused {
    const char* what;
    TableAccess* table;
    std::int32_t key;
    std::int32_t column;
    std::int32_t value;
    std::int32_t expected;
  };
  const Refused refused[] = {
      {"a UNIQUE value another row holds", &p_, 2, value_column, 10, row_code::unique_violation},
      {"the key of a parent a child refers to", &p_, 1, key_column, 5, row_code::child_present},
      {"a reference to no parent", &c_, 1, ref_column, 9, row_code::parent_missing},
      {"a key another row holds", &p_, 2, key_column, 3, row_code::primary_key_violation},
  };
  for (const Savepoint savepoint : {Savepoint::none, Savepoint::statement}) {
    for (const Refused& r : refused) {
      SCOPED_TRACE(r.what);
      EXPECT_EQ(autocommit([&] { return update(*r.table, r.key, r.column, r.value); }, savepoint),
                r.expected);
    }
  }
  EXPECT_EQ(committed(p_), (std::vector<Row>{{1, 10}, {2, 25}, {3, 30}}));
  EXPECT_EQ(committed(c_), (std::vector<Row>{{1, 7}}));
}

TEST_F(EndToEndTest, UpdatesInATransactionCommitOrRollBackWithIt) {
  constexpr Savepoint marked = Savepoint::statement;
  u(ub::transaction_autocommit) = 88;
  ASSERT_EQ(call(dsbtr3, 1), 0);
  for (const std::int32_t k : {1, 2, 3}) ASSERT_EQ(run([&] { return insert(p_, {k, 10 * k}); }), 0);
  ASSERT_EQ(run([&] { return insert_child(1, 1); }), 0);
  ASSERT_EQ(call(dstpendtrans2, end_kind::commit_request), 0);
  const auto rows = [&] {
    std::vector<Row> seen;
    EXPECT_EQ(run([&] { return seen = scan(p_, true), 0; }), 0);
    return seen;
  };

  ASSERT_EQ(call(dsbtr3, 1), 0);
  // One statement changes row 3 and then fails on row 2: row 3 is rolled back with it.
  EXPECT_EQ(run(
                [&] {
                  const std::int32_t r = update(p_, 3, value_column, 31);
                  return r != 0 ? r : update(p_, 2, value_column, 10);
                },
                marked),
            row_code::unique_violation);
  EXPECT_EQ(rows(), (std::vector<Row>{{1, 10}, {2, 20}, {3, 30}}));
  EXPECT_EQ(run([&] { return update(p_, 1, key_column, 5); }, marked), row_code::child_present);
  EXPECT_EQ(run([&] { return update(p_, 3, key_column, 4); }, marked), 0) << "a key no child refers to";
  EXPECT_EQ(run([&] { return update(c_, 1, ref_column, 2); }, marked), 0);
  EXPECT_EQ(run([&] { return update(p_, 1, key_column, 5); }, marked), 0) << "its child has moved";
  EXPECT_EQ(run([&] { return update(p_, 2, key_column, 6); }, marked), row_code::child_present)
      << "the moved child is seen";
  EXPECT_EQ(rows(), (std::vector<Row>{{2, 20}, {4, 30}, {5, 10}}));
  EXPECT_EQ(committed(p_), (std::vector<Row>{{1, 10}, {2, 20}, {3, 30}})) << "not yet committed";
  EXPECT_EQ(call(dstpendtrans2, end_kind::commit_request), 0);
  const std::vector<Row> after_commit{{2, 20}, {4, 30}, {5, 10}};
  EXPECT_EQ(committed(p_), after_commit);

  ASSERT_EQ(call(dsbtr3, 1), 0);
  EXPECT_EQ(run([&] { return update(p_, 2, value_column, 21); }, marked), 0);
  EXPECT_EQ(run([&] { return update(p_, 4, key_column, 7); }, marked), 0);
  EXPECT_EQ(run([&] { return update(c_, 1, value_column, 8); }, marked), 0);
  EXPECT_EQ(rows(), (std::vector<Row>{{2, 21}, {5, 10}, {7, 30}}));
  EXPECT_EQ(call(dstpendtrans2, end_kind::rollback), 0);
  EXPECT_EQ(committed(p_), after_commit) << "rolled back";
  EXPECT_EQ(committed(c_), (std::vector<Row>{{1, 0}}));

  // A new transaction of the session reads the committed rows in key order.
  ASSERT_EQ(call(dsbtr3, 1), 0);
  EXPECT_EQ(rows(), after_commit);
  EXPECT_EQ(run([&] { return parent_of(1); }), 2);
  EXPECT_EQ(call(dstpendtrans2, end_kind::commit_request), 0);
}

// A key update onto a key another committed row holds, in statements without a savepoint:
// the commit evaluates the deferred check, refuses and rolls the whole transaction back, and
// the session goes on. The end kinds that commit, and the XA prepare that promises to.
TEST_F(EndToEndTest, ACollidingKeyUpdateWithoutASavepointIsRefusedAtTheCommit) {
  u(ub::transaction_autocommit) = 88;
  ASSERT_EQ(call(dsbtr3, 1), 0);
  for (const std::int32_t k : {1, 2, 3}) ASSERT_EQ(run([&] { return insert(p_, {k, 10 * k}); }), 0);
  ASSERT_EQ(call(dstpendtrans2, end_kind::commit_request), 0);
  std::vector<Row> rows{{1, 10}, {2, 20}, {3, 30}};

  for (const std::int32_t kind : {end_kind::commit_request, end_kind::commit, end_kind::xa_prepare}) {
    SCOPED_TRACE(kind);
    ASSERT_EQ(call(dsbtr3, 1), 0);
    EXPECT_EQ(run([&] { return update(p_, 3, value_column, 31); }), 0);
    EXPECT_EQ(run([&] { return update(p_, 2, key_column, 1); }), 0) << "left to the deferred check";
    EXPECT_EQ(call(dstpendtrans2, kind), row_code::primary_key_violation);
    EXPECT_EQ(u(ub::rvec_rcode), row_code::primary_key_violation);
    EXPECT_EQ(u(ub::current_table_sysid), parent);
    EXPECT_EQ(u(ub::rvec_tname), parent);
    EXPECT_EQ(word(u(ub::tp), tp::transaction_state), 0);
    EXPECT_EQ(word(u(ub::tp), tp::check_set_marks), 0);
    EXPECT_EQ(committed(p_), rows) << "nothing of the transaction";
  }
  ASSERT_EQ(call(dsbtr3, 1), 0);
  EXPECT_EQ(run([&] { return update(p_, 3, value_column, 31); }), 0);
  EXPECT_EQ(call(dstpendtrans2, end_kind::commit_request), 0);
  rows.back() = {3, 31};
  EXPECT_EQ(committed(p_), rows);
}

// A key update into a key that a row of the same statement still holds, the rows taken in
// key order as SET key = key + 1 takes them: the collision is resolved when that row moves
// on, which passes the deferred check at the commit, and the row met there must survive
// until then; a swap must keep both rows. A checked update needs a free key.
TEST_F(EndToEndTest, KeyCollisionsResolvedWithinTheirStatementKeepEveryRow) {
  u(ub::transaction_autocommit) = 89;
  for (const std::int32_t k : {1, 2, 3}) ASSERT_EQ(autocommit([&] { return insert(p_, {k, 10 * k}); }), 0);
  using Moves = std::vector<std::pair<std::int32_t, std::int32_t>>;
  for (const Savepoint savepoint : {Savepoint::none, Savepoint::statement}) {
    SCOPED_TRACE(savepoint == Savepoint::none ? "no savepoint" : "a savepoint");
    const auto moves = [&](const Moves& list, std::int32_t operation = plain_update) {
      return autocommit(
          [&] {
            for (const auto& [from, to] : list) {
              if (const std::int32_t r = update(p_, from, key_column, to, operation); r != 0) return r;
            }
            return 0;
          },
          savepoint);
    };
    const std::vector<Row> before = committed(p_);
    ASSERT_EQ(before.size(), 3U);
    const std::int32_t k = before[0].key;
    const std::int32_t v0 = before[0].value;
    const std::int32_t v1 = before[1].value;
    const std::int32_t v2 = before[2].value;
    EXPECT_EQ(moves({{k, k + 1}, {k + 1, k + 2}, {k + 2, k + 3}}), 0) << "a shift";
    const std::vector<Row> shifted{{k + 1, v0}, {k + 2, v1}, {k + 3, v2}};
    EXPECT_EQ(committed(p_), shifted);
    // The row put back under its key keeps its UNIQUE entry.
    EXPECT_EQ(autocommit([&] { return insert(p_, {k + 9, v0}); }, savepoint), row_code::unique_violation);
    EXPECT_EQ(moves({{k + 1, k + 2}, {k + 2, k + 1}}), 0) << "a swap";
    const std::vector<Row> swapped{{k + 1, v1}, {k + 2, v0}, {k + 3, v2}};
    EXPECT_EQ(committed(p_), swapped);
    EXPECT_EQ(moves({{k + 1, k + 2}}), row_code::primary_key_violation) << "a collision nothing resolves";
    if (savepoint == Savepoint::statement) {
      // Without a savepoint the refused statement's deferred check stays for the commit,
      // which the helper takes for a fault.
      EXPECT_EQ(moves({{k + 2, k + 3}, {k + 3, k + 4}}, checked_update), row_code::primary_key_violation)
          << "a checked shift";
    }
    EXPECT_EQ(committed(p_), swapped);
  }
}

// A row the transaction changed in an earlier statement, its key then moved by a statement
// that reads with the transaction's own changes out of view: the old key's cached row is
// that earlier change, not a row this statement moved in, and goes with the move.
TEST_F(EndToEndTest, AKeyMoveOfARowChangedByAnEarlierStatementLeavesNoCopy) {
  u(ub::transaction_autocommit) = 88;
  ASSERT_EQ(call(dsbtr3, 1), 0);
  for (const std::int32_t k : {1, 2}) ASSERT_EQ(run([&] { return insert(p_, {k, 10 * k}); }), 0);
  ASSERT_EQ(call(dstpendtrans2, end_kind::commit_request), 0);

  ASSERT_EQ(call(dsbtr3, 1), 0);
  EXPECT_EQ(run([&] { return update(p_, 2, value_column, 21); }), 0);
  const std::int32_t view = u(ub::transaction_view);
  // The transaction's own changes out of the session's view.
  constexpr std::int32_t view_without_own_changes = 3;
  u(ub::transaction_view) = view_without_own_changes;
  EXPECT_EQ(run([&] { return update(p_, 2, key_column, 9); }), 0);
  u(ub::transaction_view) = view;
  EXPECT_EQ(call(dstpendtrans2, end_kind::commit_request), 0);
  EXPECT_EQ(committed(p_), (std::vector<Row>{{1, 10}, {9, 20}}));
}

TEST_F(EndToEndTest, AHeldCursorKeepsReadingAfterTheCommit) {
  u(ub::transaction_autocommit) = 88;
  ASSERT_EQ(call(dsbtr3, 1), 0);
  for (const std::int32_t k : {1, 2, 3}) ASSERT_EQ(run([&] { return insert(p_, {k, 10 * k}); }), 0);
  ASSERT_EQ(call(dstpendtrans2, end_kind::commit_request), 0);

  ASSERT_EQ(call(dsbtr3, 1), 0);
  const std::int32_t cursor = make_statement(1, 1);
  word(cursor, stm::with_hold) = 1;
  word(cursor, stm::status) = 3;
  ASSERT_EQ(call(dstpwithhold2, services::transactions::hold_kind::open, cursor), 0);
  const std::int32_t held = word(cursor, stm::tp);
  ASSERT_NE(held, 0);
  // A fetch: the cursor's context on top for the read, parked again after it.
  const auto fetch = [&] {
    EXPECT_EQ(call(dstpbeginstmt2, 0, cursor, 32), 0);
    EXPECT_EQ(u(ub::tp), held);
    std::vector<Row> rows = scan(p_, true);
    std::array<std::int32_t, 1> block{0};
    std::array<std::int32_t, 4> r{0, usr_, cursor, 32};
    dstpendstmt2_c(r.data(), 32, block.data());
    EXPECT_EQ(r[0], 0);
    EXPECT_NE(u(ub::tp), held);
    return rows;
  };
  const std::vector<Row> all{{1, 10}, {2, 20}, {3, 30}};
  EXPECT_EQ(fetch(), all);
  EXPECT_EQ(run([&] { return insert_child(5, 1); }), 0);
  EXPECT_EQ(call(dstpendtrans2, end_kind::commit_request), 0);
  EXPECT_EQ(committed(c_), (std::vector<Row>{{5, 0}}));
  EXPECT_EQ(word(u(ub::wht), exec::wht::status), 3);
  EXPECT_EQ(word(cursor, stm::status), 3);
  EXPECT_EQ(fetch(), all) << "the cursor still reads";
  EXPECT_EQ(call(dstpwithhold2, services::transactions::hold_kind::close, cursor), 0);
  EXPECT_EQ(u(ub::wht), 0);
  EXPECT_EQ(word(cursor, stm::tp), 0);
}

// The cursor reads at its own order number, as every fetch of it does: rows that later
// statements of its transaction changed are seen as they were at the open, before the
// commit and after it, when the changes are in the table.
TEST_F(EndToEndTest, AHeldCursorSeesRowsChangedAfterItsOpenAsTheyWere) {
  u(ub::transaction_autocommit) = 88;
  ASSERT_EQ(call(dsbtr3, 1), 0);
  for (const std::int32_t k : {1, 2, 3}) ASSERT_EQ(run([&] { return insert(p_, {k, 10 * k}); }), 0);
  ASSERT_EQ(call(dstpendtrans2, end_kind::commit_request), 0);

  ASSERT_EQ(call(dsbtr3, 1), 0);
  const std::int32_t cursor = make_statement(1, 1);
  word(cursor, stm::with_hold) = 1;
  word(cursor, stm::status) = 3;
  word(cursor, stm::cursor_order_number) = u(ub::cursor_order_number);
  ASSERT_EQ(call(dstpwithhold2, services::transactions::hold_kind::open, cursor), 0);
  const auto fetch = [&] {
    EXPECT_EQ(call(dstpbeginstmt2, 0, cursor, 32), 0);
    const std::int32_t statement = u(ub::cursor_order_number);
    u(ub::cursor_order_number) = word(cursor, stm::cursor_order_number);
    std::vector<Row> rows = scan(p_, true);
    u(ub::cursor_order_number) = statement;
    std::array<std::int32_t, 1> block{0};
    std::array<std::int32_t, 4> r{0, usr_, cursor, 32};
    dstpendstmt2_c(r.data(), 32, block.data());
    EXPECT_EQ(r[0], 0);
    return rows;
  };
  // Row 2 updated and then deleted as DEL deletes it: its current row read again first.
  const auto update_2 = [&] {
    if (u(ub::pfurec) == 0) u(ub::pfurec) = alloc(exec::tda::key_area + 2);
    auto* old = reinterpret_cast<std::uint8_t*>(&word(u(ub::pfurec), exec::tda::key_area));
    put_key(old, 2);
    put_key(old + 4, 20);
    set_row(p_, {2, 25});
    p_.tda[exec::tda::get_function] = plain_update;
    p_.tda[exec::tda::status] = 0;
    duupd1_c(p_.t(), s_, exec::rowlayer::current_thread_record());
    return p_.tda[exec::tda::status];
  };
  const auto delete_2 = [&] {
    set_row(p_, {2, 0});
    dugur1(p_.t(), s_);
    EXPECT_EQ(row(p_.t()), (Row{2, 25}));
    dudel1_c(p_.t(), s_, 1);
    return p_.tda[exec::tda::status];
  };
  const std::vector<Row> at_open{{1, 10}, {2, 20}, {3, 30}};
  EXPECT_EQ(fetch(), at_open);
  ASSERT_EQ(run(update_2), 0);
  ASSERT_EQ(run(delete_2), 0);
  ASSERT_EQ(run([&] { return insert(p_, {4, 40}); }), 0);
  EXPECT_EQ(fetch(), at_open);
  EXPECT_EQ(call(dstpendtrans2, end_kind::commit_request), 0);
  EXPECT_EQ(committed(p_), (std::vector<Row>{{1, 10}, {3, 30}, {4, 40}}));
  EXPECT_EQ(fetch(), at_open) << "after the commit";
  EXPECT_EQ(call(dstpwithhold2, services::transactions::hold_kind::close, cursor), 0);
}

}  // namespace
}  // namespace tavik::testing
