// Eight threads open and close tables linked by foreign keys, in random modes and orders,
// on the multi-user kernel; afterwards every control block is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/engine_fixture.h"

namespace tavik::testing {
namespace {

using namespace tavik::exec;

// Stresses the stepwise open and close under contention, with a parent table in one databank and
// two referencing tables in another. The main thread builds all definitions first, since the
// workers look them up without a lock. Each worker then opens a few tables per round, cleans up
// after a refused open and closes the rest. The closing checks walk the TCB hash table unlocked,
// so they must follow the joins.
constexpr std::int32_t parent = 710;
constexpr std::int32_t child = 720;
constexpr std::int32_t child_fk = 721;
constexpr std::int32_t second_child = 730;
constexpr std::int32_t second_fk = 731;
constexpr std::int32_t loner = 740;
constexpr std::int32_t other_bank = 6;

IndexSpec foreign_key(std::int32_t tname) {
  // The items are {offset, length, kind}: the 4 referencing bytes at offset 4, then the 4-byte
  // base key, giving an 8-byte index key.
  return {icb::kind_foreign_key_no_action, tname, parent, parent, {{4, 4, 0}, {0, 4, xd::kind_base_key}}};
}

class ControlBlocksThreadsTest : public EngineTest {
 protected:
  // Set in the constructor because SetUp already calls attach_thread, which reads it.
  ControlBlocksThreadsTest() { build_ = kernel::build_multi_user; }
};

TEST_F(ControlBlocksThreadsTest, OpensAndClosesInRandomModesLeaveNoBlockBehind) {
  create_bank(other_bank);
  define_table(TableSpec(parent)
                   .in(other_bank)
                   .referenced({child_fk, child, parent})
                   .referenced({second_fk, second_child, parent}));
  define_table(TableSpec(child).record(12).index(foreign_key(child_fk)));
  define_table(TableSpec(second_child).record(12).index(foreign_key(second_fk)));
  define_table(TableSpec(loner));

  constexpr std::int32_t threads = 8;
  constexpr std::int32_t rounds = 150;
  std::atomic<std::int32_t> opened{0};
  std::atomic<std::int32_t> refused{0};
  std::vector<std::thread> workers;
  for (std::int32_t n = 0; n < threads; ++n) {
    workers.emplace_back([&, n] {
      attach_thread();
      std::mt19937 random(static_cast<std::uint32_t>(1234 + n));
      constexpr std::int32_t tables[] = {parent, child, second_child, loner};
      constexpr std::int32_t modes[] = {1, 3, 3, 4};
      for (std::int32_t k = 0; k < rounds; ++k) {
        // Up to three tables at once, opened in a random order and closed in another.
        std::vector<TableAccess> held;
        // Gives 1 to 3; the same table may be drawn twice and so be held twice by one thread.
        const std::int32_t count = 1 + static_cast<std::int32_t>(random() % 3);
        for (std::int32_t j = 0; j < count; ++j) {
          TableAccess a = access(tables[random() % 4], modes[random() % 4]);
          const std::int32_t status = open(a);
          if (status == 0) {
            ++opened;
            held.push_back(std::move(a));
            continue;
          }
          ++refused;
          EXPECT_TRUE(status == -16002 || status == -16001) << status;
          // keep_state makes close start from the state the failed open left, so the 0 is ignored.
          EXPECT_EQ(close(a, 0, true), 0);
        }
        std::shuffle(held.begin(), held.end(), random);
        for (TableAccess& a : held) {
          EXPECT_EQ(close(a), 0);
        }
      }
      detach_thread();
    });
  }
  for (std::thread& t : workers) t.join();

  // At least 8 * 150 = 1200 opens are tried; more than 150 must succeed.
  EXPECT_GT(opened.load(), rounds);  // most rounds get their tables
  EXPECT_EQ(tcb_count(), 0);
  std::int32_t s = -1;
  duend1(&s);
  EXPECT_EQ(s, 0);
  // Begins a transaction again for the duend1 in TearDown.
  dubeg1(&s);
}

}  // namespace
}  // namespace tavik::testing
