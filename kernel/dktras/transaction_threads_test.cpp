// Concurrency tests of the multi-user build: threads run random transfers between
// accounts (read two rows, update both), retrying on conflicts, while background threads
// apply the secured commits. At the end the total balance is unchanged and every
// committed transfer is in the table. And threads that create transaction queues at once
// each get a table of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/dktras/transaction_test_support.h"

namespace tavik::kernel::testing {
namespace {

constexpr std::int32_t account_count = 100;
constexpr std::int32_t opening_balance = 1000;
constexpr std::int32_t worker_count = 8;
constexpr std::int32_t transfers_per_worker = 25;
constexpr std::int32_t background_count = 2;

class TransferTest : public TransactionTest {
 protected:
  TransferTest() {
    build_ = build_multi_user;
    transactions_ = 64;
  }
};

TEST_F(TransferTest, ConcurrentTransfersKeepTheTotalAndEveryCommittedTransfer) {
  std::vector<std::thread> background;
  for (std::int32_t i = 0; i < background_count; ++i) {
    background.emplace_back([] {
      EnqSlots::instance().attach();
      run_background_thread();
    });
  }
  Txn load;
  ASSERT_EQ(begin(load), 0);
  for (std::int32_t a = 0; a < account_count; ++a)
    ASSERT_EQ(change(load, ws::code::insert, a, opening_balance), 0);
  ASSERT_EQ(end(load), 0);

  // Queues are made here; the workers only reuse them.
  std::vector<Txn> txns(worker_count);
  for (Txn& t : txns) {
    ASSERT_EQ(begin(t), 0);
    ASSERT_EQ(end(t, ws::end_rollback), 0);
  }
  std::mutex expected_lock;
  std::vector<std::int64_t> expected(account_count, opening_balance);
  std::atomic<std::int32_t> conflicts{0};
  std::atomic<std::int32_t> failures{0};
  std::vector<std::thread> workers;
  for (std::int32_t w = 0; w < worker_count; ++w) {
    workers.emplace_back([&, w] {
      EnqSlots::instance().attach();
      std::mt19937 random(static_cast<std::uint32_t>(w + 1));
      std::uniform_int_distribution<std::int32_t> pick(0, account_count - 1);
      std::uniform_int_distribution<std::int32_t> amount(1, 20);
      Txn& t = txns[static_cast<std::size_t>(w)];
      for (std::int32_t n = 0; n < transfers_per_worker && failures == 0; ++n) {
        const std::int32_t from = pick(random);
        std::int32_t to = pick(random);
        if (to == from) to = (to + 1) % account_count;
        const std::int32_t x = amount(random);
        for (;;) {
          const std::int32_t begun = begin(t);
          if (begun == err::state_entries_exhausted) {
            std::this_thread::yield();
            continue;
          }
          if (begun != 0) {
            ++failures;
            return;
          }
          const std::int32_t a = read(t, from);
          const std::int32_t b = read(t, to);
          if (change(t, ws::code::update, from, a - x) != 0 || change(t, ws::code::update, to, b + x) != 0) {
            ++failures;
            return;
          }
          const std::int32_t status = end(t);
          if (status == ws::conflict_committed || status == ws::conflict_prepared) {
            ++conflicts;
            continue;
          }
          if (status != 0) {
            ++failures;
            return;
          }
          std::lock_guard lock(expected_lock);
          expected[static_cast<std::size_t>(from)] -= x;
          expected[static_cast<std::size_t>(to)] += x;
          break;
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  ASSERT_EQ(failures, 0);
  EXPECT_EQ(apply_secured_commits(), 0);
  stop_background_threads(background_count);
  for (auto& thread : background) thread.join();

  std::int64_t total = 0;
  for (std::int32_t a = 0; a < account_count; ++a) {
    const std::int32_t balance = committed(a);
    EXPECT_EQ(balance, expected[static_cast<std::size_t>(a)]) << "account " << a;
    total += balance;
  }
  EXPECT_EQ(total, std::int64_t{account_count} * opening_balance);
  RecordProperty("conflicts", conflicts.load());
}

// Sessions create their write-set and read-set queues (unnamed tables of TRANSDB) at
// the same moments: each create must take a directory record no other table holds, or
// two queues would write each other's pages.
TEST_F(TransferTest, QueuesCreatedAtOnceTakeDirectoryRecordsOfTheirOwn) {
  constexpr std::int32_t per_worker = 8;
  constexpr std::int32_t rounds = 6;
  std::barrier created(worker_count + 1);
  std::barrier checked(worker_count + 1);
  std::vector<std::vector<std::int32_t>> queues(worker_count);
  std::atomic<std::int32_t> failures{0};
  std::vector<std::thread> workers;
  for (std::int32_t w = 0; w < worker_count; ++w) {
    workers.emplace_back([&, w] {
      EnqSlots::instance().attach();
      auto& own = queues[static_cast<std::size_t>(w)];
      for (std::int32_t round = 0; round < rounds; ++round) {
        for (std::int32_t k = 0; k < per_worker; ++k) {
          std::array<std::int32_t, create_block::words> c{};
          c[create_block::databank_id] = databank_id::transdb;
          c[create_block::type_status] = seq::table_type * 10 + 3;
          c[create_block::table_id] = table_entry::anonymous_key;
          dkcrt1(c.data());
          if (c[create_block::mode] != 0) ++failures;
          own.push_back(c[create_block::entry]);
        }
        created.arrive_and_wait();
        checked.arrive_and_wait();
        for (const std::int32_t q : own) {
          if (close_table(q, table_entry::anonymous_key, table_close_remove) != 0) ++failures;
        }
        own.clear();
      }
    });
  }
  for (std::int32_t round = 0; round < rounds; ++round) {
    created.arrive_and_wait();
    std::vector<std::pair<std::int32_t, std::int32_t>> records;
    for (const auto& own : queues) {
      for (const std::int32_t q : own) {
        records.emplace_back(kw(q + table_entry::root_page), kw(q + table_entry::directory_word));
      }
    }
    std::sort(records.begin(), records.end());
    const auto total = records.size();
    records.erase(std::unique(records.begin(), records.end()), records.end());
    EXPECT_EQ(records.size(), total) << "tables sharing a directory record, round " << round;
    checked.arrive_and_wait();
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(failures, 0);
}

// Another area registered for a while and unregistered at its end (as a booted SQL pool
// does) leaves every thread of a later test a slot of the process's area, whichever thread
// had one before.
TEST(EnqSlotsTest, ThreadsGetSlotsAgainAfterAnotherAreaCameAndWent) {
  EnqSlots::instance().attach();
  ASSERT_NE(enqdeqix(), 0);
  std::vector<std::max_align_t> other((enqdeq_size(1) + sizeof(std::max_align_t) - 1) /
                                      sizeof(std::max_align_t));
  ASSERT_EQ(enqdeq_init(other.data(), 1, nullptr, nullptr, 0), 0);
  ASSERT_EQ(enqdeq_attach(nullptr, 1), 0);
  enqdeq_init(nullptr, 0, nullptr, nullptr, 0);

  EnqSlots::instance().attach();
  EXPECT_NE(enqdeqix(), 0);
  std::int32_t worker_slot = 0;
  std::thread([&worker_slot] {
    EnqSlots::instance().attach();
    worker_slot = enqdeqix();
  }).join();
  EXPECT_NE(worker_slot, 0);
  EXPECT_NE(worker_slot, enqdeqix());
}

}  // namespace
}  // namespace tavik::kernel::testing
