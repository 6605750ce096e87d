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

  // One statement of the explicit session: the implicit start, then the change.
  template <typename Change>
  std::int32_t run(Change change) {
    const std::int32_t s = make_statement(2, 3);
    std::int32_t started = 0;
    dstpimplstart2_c(&started, s, usr_);
    if (started < 0) return started;
    RowTest::statement();
    const std::int32_t r = change();
    word(s, stm::tp) = 0;
    return r;
  }
  // One statement in autocommit: its own context, the change, and the commit after it.
  template <typename Change>
  std::int32_t autocommit(Change change) {
    const std::int32_t s = make_statement(2, 3);
    EXPECT_EQ(call(dstpbeginstmt2, 0, s, 30), 0);
    word(bank_use(), trs::status) = 3;
    RowTest::statement();
    const std::int32_t r = change();
    EXPECT_EQ(call(dstpautocommit2, r, s), 0);
    if (word(s, stm::tp) != 0) {
      EXPECT_EQ(call(dstpcommitstmt2, 0, s), 0) << "the fresh context after a failure";
    }
    return r;
  }

  std::int32_t insert_child(std::int32_t key, std::int32_t ref) {
    set_row(c_, {key, 0});
    put_key(exec::rowlayer::row_of(c_.t()) + 8, ref);
    duins1_c(c_.t(), s_, 1);
    return c_.tda[exec::tda::status];
  }
  std::int32_t erase_child(std::int32_t key, std::int32_t ref) {
    set_row(c_, {key, 0});
    put_key(exec::rowlayer::row_of(c_.t()) + 8, ref);
    dudel1_c(c_.t(), s_, 1);
    return c_.tda[exec::tda::status];
  }
  // The committed rows of an open table, read by another session.
  std::vector<Row> committed(TableAccess& a) {
    std::int32_t* other = other_session();
    begin(other);
    std::swap(s_, other);
    std::vector<Row> rows = scan(a, true);
    std::swap(s_, other);
    other[exec::usr::trv_cond] = 1;
    dutra1(other);
    return rows;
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
    p_.tda[exec::tda::get_function] = 51;  // a plain update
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
