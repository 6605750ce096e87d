// Eight threads open, compile, publish, close, load and flush at once on the multi-user
// build; afterwards the counters agree with the entries left, and a final flush empties the
// pool without losing or leaking a record.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "services/stmtpool/pool_test_support.h"
#include "services/stmtpool/shared_pool.h"

namespace tavik::testing {
namespace {

using namespace tavik::exec;

constexpr std::array<std::int16_t, 21> image_code = {0, 1, 20, 0, 0, 0, 0, 0, 0,  0, 0,
                                                     0, 0, 0,  0, 0, 0, 0, 0, 20, -1};
constexpr std::array<std::int32_t, 2> image_storage = {-6, 9};

using SharedPoolThreads = SharedPoolTest;

TEST_F(SharedPoolThreads, EightThreadsLeaveCountersThatAgreeAndAFlushEmptiesThePool) {
  constexpr std::int32_t threads = 8;
  constexpr std::int32_t rounds = 400;
  constexpr std::int32_t texts = 160;  // more than the reuse list keeps
  constexpr std::int32_t routines = 12;
  std::vector<std::int32_t> sessions;
  // Sessions are all opened here, before a worker starts, so the vector is only read once the
  // threads run. Each worker takes the element at its own n and shares its session with no other
  // worker.
  for (std::int32_t n = 0; n < threads; ++n) sessions.push_back(session());
  std::atomic<std::int32_t> errors{0};
  std::atomic<std::int32_t> shared{0};
  std::vector<std::thread> workers;
  for (std::int32_t n = 0; n < threads; ++n) {
    // n is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the workers, which are joined below.
    workers.emplace_back([&, n] {
      attach_thread();
      const std::int32_t usr = sessions[static_cast<std::size_t>(n)];
      // Fixed seeds repeat each thread's raw numbers, but not the run: the draw at the publish
      // decision happens only when the open returned 1, so interleaving shifts what later numbers
      // are used for.
      std::mt19937 random(static_cast<std::uint32_t>(4321 + n));
      for (std::int32_t k = 0; k < rounds; ++k) {
        // Of 20 values, 0 to 10 open an SQL text, 11 to 17 a routine, 18 loads an image and 19
        // flushes. Over 3200 rounds that is about 1760 SQL opens on 160 texts, so repeats are
        // plentiful.
        const std::uint32_t action = random() % 20;
        if (action < 11) {
          const std::string text = "SELECT C" + std::to_string(random() % texts) + " FROM T";
          const Opened o = open_text(usr, text);
          std::int32_t area = o.area;
          std::int32_t c = 0;
          // Status 1 leaves the compile to this session. About one time in eight it is abandoned:
          // c stays 0, and the entry is closed unpublished with the area the open gave.
          if (o.status == 1 && random() % 8 != 0) {
            c = publish(usr, o.entry, program(6));
            area = word(c, com::stg);
          } else if (o.status == 0) {
            ++shared;
          } else if (o.status != 1) {
            ++errors;
          }
          // Yielding while the use is still held gives other threads a chance to meet the entry in
          // use, also with a flush.
          std::this_thread::yield();
          if (close_use(usr, o.entry, area) < 0) ++errors;
          if (c != 0) dgspc2_c(dbdyn2, &c, 0);
        } else if (action < 18) {
          std::array<std::int32_t, program_ref::words> ref{};
          std::int32_t status[2] = {0, usr};
          // Keys run from 1 to 12, above zero, which the cbkey check after the join relies on.
          dsosp2_c(status, ref.data(), 1 + static_cast<std::int32_t>(random() % routines), 0);
          std::int32_t area = ref[program_ref::stg];
          std::int32_t c = 0;
          if (status[0] == 1) {
            c = publish(usr, ref[program_ref::shp], program(6));
            area = word(c, com::stg);
          } else if (status[0] != 0) {
            ++errors;
          }
          std::this_thread::yield();
          if (close_use(usr, ref[program_ref::shp], area) < 0) ++errors;
          if (c != 0) dgspc2_c(dbdyn2, &c, 0);
        } else if (action < 19) {
          std::int32_t status[3] = {0, usr, 0};
          dslmp2_c(status, -252, image_code.data(), static_cast<std::int32_t>(image_code.size()),
                   image_storage.data(), 6);
          if (status[0] != 0) {
            ++errors;
            continue;
          }
          // status[2] holds the loaded statement and is read only after a successful load.
          std::int32_t s = status[2];
          std::int32_t close_status[2] = {0, usr};
          dscsh2_c(close_status, s + stm::com);
          // Unlinking s by moving the list head is right only while s is the first statement,
          // which holds as no other worker uses this session. The next link must be read before s
          // is freed.
          word(word(usr, usr_block::lvl), lvl::stm) = word(s, stm::next);
          dgspc2_c(dbdyn2, &s, 0);
        } else if (flush(usr) != 0) {
          ++errors;
        }
      }
      detach_thread();
    });
  }
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(errors.load(), 0);
  // Without at least one shared open, the reuse comparison below could pass as zero equal to zero.
  EXPECT_GT(shared.load(), 0);

  // Nothing is in use; the counters describe the entries left.
  std::int32_t published_sql = 0;
  for (const std::int32_t e : entries(sys::shp_sql_list)) {
    EXPECT_EQ(shp(e, shp::usecount), 0);
    EXPECT_EQ(shp(e, shp::access_mode), shp::sql_published);
    EXPECT_EQ(shp(e, shp::removal_flag), 0);
    ++published_sql;
  }
  std::int32_t on_reuse_list = 0;
  // Walking back from the tail tests the links themselves, independently of the stored count.
  for (std::int32_t e = sys(sys::shslst_reuse_tail); e != 0; e = shp(e, shp::reuse_prev)) ++on_reuse_list;
  EXPECT_EQ(on_reuse_list, published_sql);
  EXPECT_EQ(sys(sys::shslst_reuse_count), published_sql);
  EXPECT_LE(published_sql, 99);
  EXPECT_EQ(sys(sys::shslst_reuse_marked_count), 0);
  EXPECT_EQ(sys(sys::st_compiled_sql), published_sql);
  std::int32_t published_routines = 0;
  for (const std::int32_t e : entries(sys::shp_psm_list)) {
    EXPECT_EQ(shp(e, shp::usecount), 0);
    EXPECT_GT(shp(e, shp::cbkey), 0) << "internal statements are not kept unused";
    published_routines += shp(e, shp::access_mode) == shp::psm_published ? 1 : 0;
  }
  EXPECT_EQ(sys(sys::st_compiled_psm), published_routines);
  EXPECT_EQ(sys(sys::st_shared_sql), 0);
  EXPECT_EQ(sys(sys::st_shared_psm), 0);
  // Exact equality needs the pool to count each status 0 open once, and flushes to leave this
  // total alone.
  EXPECT_EQ(sys(sys::st_sql_reuse), shared.load());

  EXPECT_EQ(flush(sessions[0]), 0);
  EXPECT_TRUE(entries(sys::shp_sql_list).empty());
  EXPECT_TRUE(entries(sys::shp_psm_list).empty());
  EXPECT_EQ(sys(sys::shslst_reuse_count), 0);
  EXPECT_EQ(sys(sys::shslst_reuse_head), 0);
  EXPECT_EQ(sys(sys::shslst_reuse_tail), 0);
  EXPECT_EQ(sys(sys::shplst_reuse_head), 0);
  EXPECT_EQ(sys(sys::st_compiled_sql), 0);
  EXPECT_EQ(sys(sys::st_compiled_psm), 0);
  EXPECT_EQ(leaked(), threads) << "only the threads' THR records remain";
}

}  // namespace
}  // namespace tavik::testing
