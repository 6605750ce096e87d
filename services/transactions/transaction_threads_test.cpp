// Eight sessions on eight threads run short transactions, some with held cursors, on the
// multi-user kernel: every committed row is there, no rolled-back one, and the pool's use
// returns to where it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <barrier>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/row_test_support.h"
#include "services/transactions/transactions.h"

namespace tavik::testing {
namespace {

namespace ub = exec::usr_block;
namespace stm = exec::stm;
namespace trs = exec::trs;
namespace end_kind = services::transactions::end_kind;
namespace hold_kind = services::transactions::hold_kind;

constexpr std::int32_t table = 750;
constexpr std::int32_t bytes_in_use = 31;

class TransactionThreadsTest : public RowTest {
 protected:
  TransactionThreadsTest() {
    build_ = kernel::build_multi_user;
    // The test kernel retires no committed state entry while it runs: one a transaction.
    transactions_ = 400;
  }

  static std::int32_t call(void (*routine)(std::int32_t*), std::int32_t status, std::int32_t usr,
                           std::int32_t s = 0) {
    std::array<std::int32_t, 4> r{status, usr, s, 0};
    routine(r.data());
    return r[0];
  }
  static void release(std::int32_t p) { dgspc2_c(dbdyn2, &p, 0); }
  std::int32_t pooled_contexts() const {
    std::int32_t n = 0;
    for (std::int32_t t = sys(exec::sys::pooled_tp); t != 0; t = word(t, exec::tp::next)) ++n;
    return n;
  }

  // A statement of session `usr` needing the bank at `level` through its use `use`.
  static std::int32_t make_statement(std::int32_t usr, std::int32_t use, std::int32_t level) {
    const std::int32_t s = alloc(stm::words);
    const std::int32_t lvl = word(usr, ub::lvl);
    word(s, stm::lvl) = lvl;
    word(s, stm::next) = word(lvl, exec::lvl::stm);
    word(lvl, exec::lvl::stm) = s;
    const std::int32_t list = alloc(3);
    word(list, 0) = use;
    word(list, 1) = level;
    word(list, 2) = exec::ltrs::end;
    word(s, stm::ltrs) = list;
    return s;
  }
  static void drop_statement(std::int32_t usr, std::int32_t s) {
    std::int32_t* link = &word(word(usr, ub::lvl), exec::lvl::stm);
    while (*link != s) link = &word(*link, stm::next);
    *link = word(s, stm::next);
    release(word(s, stm::ltrs));
    release(s);
  }

  // One session's work: `rounds` transactions inserting its own keys, committed or rolled
  // back at random, a held cursor open during some of them and closed before their end, or
  // after it with `over_the_end`. The keys committed.
  std::vector<std::int32_t> work(std::int32_t n, std::int32_t rounds, bool over_the_end,
                                 std::barrier<>& measured) {
    const std::int32_t thr = attach_thread();
    measured.arrive_and_wait();  // every thread record made
    measured.arrive_and_wait();  // the pool's use measured
    const std::int32_t usr = thr + exec::thr::usr_start;
    std::int32_t* session = trv(usr);
    session[exec::usr::sqldb_did] = session[exec::usr::transdb_did];
    TableAccess a = open_table(table);
    const std::int32_t use = alloc(trs::words);
    word(use, trs::dcb) = exec::rowlayer::find_dcb(kernel::testing::bank);
    word(use, trs::stm_count) = 1;
    word(usr, ub::trs) = use;
    std::mt19937 random(static_cast<std::uint32_t>(77 + n));
    std::vector<std::int32_t> committed;
    for (std::int32_t k = 0; k < rounds; ++k) {
      EXPECT_EQ(call(dsbtr3, 1, usr), 0);
      std::int32_t cursor = 0;
      if (random() % 3 == 0) {
        cursor = make_statement(usr, use, 1);
        word(cursor, stm::with_hold) = 1;
        EXPECT_EQ(call(dstpwithhold2, hold_kind::open, usr, cursor), 0);
      }
      const std::int32_t s = make_statement(usr, use, 3);
      std::int32_t started = 0;
      dstpimplstart2_c(&started, s, usr);
      EXPECT_EQ(started, 0);
      ++session[exec::usr::cursor_order_number];
      const std::int32_t key = 1000 * (n + 1) + k;
      put_key(exec::rowlayer::row_of(a.t()), key);
      duins1_c(a.t(), session, 1);
      EXPECT_EQ(a.tda[exec::tda::status], 0);
      if (cursor != 0 && !over_the_end) {
        EXPECT_EQ(call(dstpwithhold2, hold_kind::close, usr, cursor), 0);
        drop_statement(usr, cursor);
        cursor = 0;
      }
      const bool commit = random() % 4 != 0;
      const std::int32_t result =
          call(dstpendtrans2, commit ? end_kind::commit_request : end_kind::rollback, usr);
      EXPECT_TRUE(result == 0 || (commit && result == services::transactions::code::conflict)) << result;
      if (commit && result == 0) committed.push_back(key);
      if (cursor != 0) {
        EXPECT_EQ(call(dstpwithhold2, hold_kind::close, usr, cursor), 0);
        drop_statement(usr, cursor);
      }
      drop_statement(usr, s);
    }
    EXPECT_EQ(word(usr, ub::wht), 0);
    EXPECT_EQ(word(usr, ub::whtrl), 0);
    while (session[exec::usr::tp] != 0) {
      session[exec::usr::trv_cond] = 3;
      duetp1(session);
    }
    word(usr, ub::trs) = 0;
    release(use);
    EXPECT_EQ(close(a), 0);
    detach_thread();
    return committed;
  }

  void run_sessions(bool over_the_end) {
    define_table(TableSpec(table));
    TableAccess reader = open_table(table);
    word(exec::rowlayer::find_dcb(kernel::testing::bank), exec::dcb::trans_mode) = 2;  // no LOGDB here
    constexpr std::int32_t threads = 8;
    std::barrier attached(threads + 1);
    std::vector<std::vector<std::int32_t>> keys(threads);
    std::vector<std::thread> workers;
    for (std::int32_t n = 0; n < threads; ++n) {
      workers.emplace_back([&, n] { keys[n] = work(n, 30, over_the_end, attached); });
    }
    attached.arrive_and_wait();
    const std::int64_t in_use = dgsta2_c(dbdyn2, bytes_in_use);
    const std::int32_t pooled = pooled_contexts();
    attached.arrive_and_wait();
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(pooled_contexts(), pooled);
    EXPECT_EQ(dgsta2_c(dbdyn2, bytes_in_use), in_use) << "the pool's use is back";

    std::vector<std::int32_t> expected;
    for (const auto& k : keys) expected.insert(expected.end(), k.begin(), k.end());
    std::sort(expected.begin(), expected.end());
    begin();
    std::vector<std::int32_t> found;
    for (const Row& r : scan(reader, true)) found.push_back(r.key);
    s_[exec::usr::trv_cond] = 1;
    dutra1(s_);
    EXPECT_EQ(found, expected);
    EXPECT_GT(expected.size(), 0U);
    EXPECT_EQ(close(reader), 0);
  }
};

TEST_F(TransactionThreadsTest, EveryCommittedRowIsThereAndNoRolledBackOne) { run_sessions(false); }

// Held cursors closed after the commit of the transaction they were opened in: their
// contexts (each with its queues and a kernel transaction sharing the committed one's)
// end while the other sessions run theirs.
TEST_F(TransactionThreadsTest, HeldCursorsClosedAfterTheCommit) { run_sessions(true); }

}  // namespace
}  // namespace tavik::testing
