/*
 * Sends request 71, the counter look-up and the ping to the engine through raw word records and
 * checks the answers. The fixture owns one session and one block; `ask` refills the block, runs
 * the request in place and returns its first word, which carries the mode in and the result out.
 * The tests then read answers, time stamp and untouched words from that same block.
 */
#include "server/requests/statistics.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "exec/records/request_layout.h"
#include "services/stmtpool/pool_test_support.h"

namespace tavik::server::requests::statistics {
namespace {

namespace ub = exec::usr_block;
namespace sr = statistics_record;
namespace pl = payload;

class StatisticsTest : public testing::SharedPoolTest {
 protected:
  // A fatal failure in the base set-up returns from that function alone, so it is tested here
  // before a session is opened on the pool.
  void SetUp() override {
    SharedPoolTest::SetUp();
    if (HasFatalFailure()) return;
    usr_ = session();
  }
  // Request 71 for the items with a payload capacity of `capacity` words.
  std::int32_t ask(const std::vector<std::int32_t>& items, std::int32_t capacity = 40, std::int32_t mode = 0,
                   std::int32_t used = -1) {
    // The fill value marks words the request leaves alone; `RefusedRequests` looks for it behind
    // the answers.
    block_.fill(-7);
    block_[sr::mode] = mode;
    block_[sr::session] = usr_;
    // Without an explicit `used`, four items give 3 + 4 = 7 used words.
    p(pl::used) = used >= 0 ? used : pl::first_item + static_cast<std::int32_t>(items.size());
    p(pl::capacity) = capacity;
    for (std::size_t k = 0; k < items.size(); ++k) p(pl::first_item + static_cast<std::int32_t>(k)) = items[k];
    dsgst3(block_.data());
    return block_[sr::mode];
  }
  std::int32_t& p(std::int32_t k) { return block_[static_cast<std::size_t>(sr::payload + k)]; }

  std::int32_t usr_ = 0;
  std::array<std::int32_t, 80> block_{};
};

TEST_F(StatisticsTest, EngineCountersOverwriteTheKernelsAnswers) {
  sys(exec::sys::usecount) = 3;
  sys(exec::sys::st_sql_compilations) = 10;
  sys(exec::sys::st_sql_reuse) = 4;
  sys(exec::sys::login_mode) = 1;
  sys(exec::sys::st_requests) = 77;
  ASSERT_EQ(ask({1, 53, 41, 43}), 0);
  // Each item answers a count word and its value, then the time stamp follows.
  const std::vector<std::int32_t> answers{p(3), p(4), p(5), p(6), p(7), p(8), p(9), p(10)};
  // Item 53 answers 10 - 4 = 6, compilations less reuses. The eight answer words end at p(10), and
  // the stamp follows them.
  EXPECT_EQ(answers, (std::vector<std::int32_t>{1, 3, 1, 6, 1, 0, 1, 77}));
  EXPECT_EQ(p(pl::used), p(pl::before_stamp) + pl::stamp_words);
  const std::string_view stamp(reinterpret_cast<const char*>(&p(p(pl::before_stamp))), 16);
  EXPECT_TRUE(stamp.find_first_not_of("0123456789") == std::string_view::npos) << stamp;
}

TEST_F(StatisticsTest, RefusedRequests) {
  EXPECT_EQ(ask({}, 40, 0, 3), code::output_overflow);
  // The accepted lengths run from 4 to 259, so 3 and 260 lie just outside.
  EXPECT_EQ(ask({}, 40, 0, 260), code::output_overflow);
  EXPECT_EQ(ask({1}, 40, 1), code::bad_parameter);
  EXPECT_EQ(word(usr_, ub::rvec_rcode), code::bad_parameter);

  // No room for the kernel's answers: nothing is written past the capacity.
  EXPECT_EQ(ask({1, 2, 3}, 8), code::output_overflow);
  // Three items need 3 + 3 * 2 = 9 words, and that size comes back in the capacity word.
  EXPECT_EQ(p(pl::capacity), 9);
  EXPECT_EQ(p(9), -7);

  // The answers fit, the time stamp does not.
  EXPECT_EQ(ask({1}, 6), code::output_overflow);
  // The answer takes 3 + 2 = 5 of 6 words; four more for the stamp would make 9.
  EXPECT_EQ(p(pl::used), 6);
  EXPECT_EQ(word(usr_, ub::rvec_rcode), code::output_overflow);
}

TEST_F(StatisticsTest, CounterIndexes) {
  // Comparing addresses keeps two counters with equal values from passing for each other.
  EXPECT_EQ(&dbdyn2[dsgsi3_c(43)], &sys(exec::sys::st_requests));
  EXPECT_EQ(&dbdyn2[dsgsi3_c(1)], &sys(exec::sys::usecount));
  EXPECT_EQ(dsgsi3_c(32), 0);
}

TEST_F(StatisticsTest, PingEchoesTheLastWord) {
  namespace pr = ping_record;
  std::array<std::int32_t, 12> b{};
  for (const auto [last, status, echoed] : std::array<std::array<std::int32_t, 3>, 3>{
           {{-4, 0, 4}, {4, code::bad_parameter, 0}, {-3, code::bad_parameter, 0}}}) {
    b.fill(9);
    b[pr::repetitions] = 2;
    b[pr::session] = usr_;
    b[pr::block_size] = 100000;
    b[pr::payload] = 4;
    // The payload has 4 used words, so this is its last; of the values tried, -4 is accepted and
    // comes back as 4.
    b[pr::payload + 3] = last;
    dspin3(b.data());
    EXPECT_EQ(b[pr::repetitions], status) << last;
    EXPECT_EQ(b[pr::payload + 3], echoed) << last;
  }
  EXPECT_EQ(word(usr_, ub::rvec_rcode), code::bad_parameter);
}

}  // namespace
}  // namespace tavik::server::requests::statistics
