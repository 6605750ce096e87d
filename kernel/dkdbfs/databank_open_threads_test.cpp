// Tests of databank open and close in the multi-user build on several threads: opens and
// closes of one databank at once, and a close that stops a data-page check running in the
// background.
#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include "kernel/dkdbfs/databank_test_support.h"
#include "kernel/dkpags/page_alloc.h"
#include "runtime/platform/enqdeq.h"

namespace tavik::kernel::testing {
namespace {

constexpr std::int32_t thread_count = 4;
// Slots of the ENQ/DEQ area: a thread keeps its slot for good, so each new thread takes
// the next one.
constexpr std::int32_t slot_count = 4 * thread_count;
constexpr std::int32_t id = 5;

// The ENQ/DEQ area of a test.
class EnqArea {
 public:
  EnqArea() : memory_((enqdeq_size(slot_count) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)) {
    EXPECT_EQ(enqdeq_init(memory_.data(), slot_count, nullptr, nullptr, 0), 0);
  }
  ~EnqArea() { enqdeq_init(nullptr, 0, nullptr, nullptr, 0); }
  EnqArea(const EnqArea&) = delete;
  EnqArea& operator=(const EnqArea&) = delete;

 private:
  std::vector<std::max_align_t> memory_;
};

class DatabankThreadsTest : public DatabankTest {
 protected:
  DatabankThreadsTest() { build_ = build_multi_user; }

  // Runs `work(t)` on thread_count threads, each attached to a slot of its own.
  template <typename Work>
  void on_threads(Work work) {
    std::vector<std::thread> threads;
    for (std::int32_t t = 0; t < thread_count; ++t) {
      threads.emplace_back([&, t, slot = take_slot()] {
        if (enqdeq_attach(nullptr, slot) != 0) ++failures_;
        work(t);
      });
    }
    for (auto& thread : threads) thread.join();
  }
  std::int32_t take_slot() { return ++slots_taken_; }
  void expect(bool ok) {
    if (!ok) ++failures_;
  }
  std::int32_t check_flag_on_disk() const {
    return page_field(file_page("BANK", header_page_id), header::check_flag);
  }
  static std::int32_t entries_in_use() { return dkhmu0_c(kw(area::databank_hash)); }
  static std::int32_t tables_in_use() { return dkhmu0_c(kw(area::table_hash)); }

  EnqArea enq_;
  std::atomic<std::int32_t> failures_{0};
  std::int32_t slots_taken_ = 0;
};

TEST_F(DatabankThreadsTest, ConcurrentOpensAndClosesShareOneEntry) {
  ASSERT_TRUE(multi_user());
  ASSERT_EQ(create("BANK", id, 40), 0);
  ASSERT_EQ(close(id), 0);

  // Every thread opens at once: one entry, counted once per open.
  on_threads([&](std::int32_t) { expect(open("BANK", id, 3) == 0); });
  ASSERT_EQ(failures_, 0);
  const std::int32_t e = databank_detail::head_entry(id);
  ASSERT_GT(e, 0);
  EXPECT_EQ(word(e, dbce::use_count), thread_count);
  EXPECT_EQ(word(e, dbce::next_copy), 0);
  EXPECT_EQ(open_state(e), open_state::open);
  EXPECT_EQ(entries_in_use(), 1);

  // Every thread closes at once: the last one closes the file and frees the entry.
  on_threads([&](std::int32_t) { expect(close(id) == 0); });
  EXPECT_EQ(failures_, 0);
  EXPECT_EQ(databank_detail::head_entry(id), 0);
  EXPECT_EQ(entries_in_use(), 0);
  EXPECT_EQ(check_flag_on_disk(), check_flag::closed);

  // Opens and closes interleaved: whoever opens finds the databank usable.
  std::barrier start(thread_count);
  on_threads([&](std::int32_t) {
    start.arrive_and_wait();
    for (int round = 0; round < 40; ++round) {
      std::int32_t entry = 0;
      expect(open("BANK", id, 3, &entry) == 0);
      // Other threads change the use count meanwhile, atomically.
      expect(entry > 0 && open_state(entry) == open_state::open &&
             std::atomic_ref<std::int32_t>(word(entry, dbce::use_count)).load() >= 1);
      expect(close(id) == 0);
    }
  });
  EXPECT_EQ(failures_, 0);
  EXPECT_EQ(databank_detail::head_entry(id), 0);
  EXPECT_EQ(entries_in_use(), 0);
  EXPECT_EQ(check_flag_on_disk(), check_flag::closed);
  std::int32_t entry = 0;
  ASSERT_EQ(open("BANK", id, 1, &entry), 0);
  EXPECT_EQ(open_state(entry), open_state::open);
}

// A close waits for a running data-page check: it asks the check to stop and closes the
// databank's tables and its file only when the check has let the entry go. The databank
// stays usable meanwhile: allocating a page takes the entry's semaphore, which the check
// must not hold.
TEST_F(DatabankThreadsTest, ACloseStopsARunningCheckAndWaitsForIt) {
  ASSERT_EQ(create("BANK", id, 40), 0);
  ASSERT_EQ(close(id), 0);
  put_file_field("BANK", header_page_id, header::check_flag, check_flag::check_data);
  std::int32_t e = 0;
  ASSERT_EQ(open("BANK", id, 3, &e), 0);
  ASSERT_EQ(open_state(e), open_state::check_in_background);

  // The background thread as the check runs it: it takes the queued check, watches the
  // open state for the request to stop and stores its final state last of all.
  std::atomic<bool> running{false};
  std::atomic<bool> released{false};
  std::atomic<std::int32_t> tables_when_stopped{-1};
  std::thread check([&, slot = take_slot()] {
    if (enqdeq_attach(nullptr, slot) != 0) ++failures_;
    std::atomic_ref<std::int32_t> state(word(e, databank_detail::entry_layout().open_state));
    std::int32_t queued = open_state::check_in_background;
    expect(state.compare_exchange_strong(queued, open_state::checking_data));
    running = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (state.load() != open_state::abandon_check && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    expect(state.load() == open_state::abandon_check);
    tables_when_stopped = tables_in_use();
    // A close that did not wait would be past its file close by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    released = true;
    state.store(open_state::failed);
  });
  while (!running) std::this_thread::yield();
  ASSERT_EQ(enqdeq_attach(nullptr, take_slot()), 0);
  std::array<std::int32_t, request::words> block{};
  block[request::databank] = e;
  block[request::page_bytes] = databank_page_bytes;
  EXPECT_EQ(dkhld0_c(block.data(), allocate_only), 0);
  EXPECT_FALSE(released);
  const std::int32_t tables = tables_in_use();
  ASSERT_GT(tables, 0);  // the key-description table at least
  ASSERT_EQ(close(id), 0);
  EXPECT_TRUE(released);
  EXPECT_EQ(tables_when_stopped, tables);
  check.join();
  EXPECT_EQ(failures_, 0);
  EXPECT_EQ(databank_detail::head_entry(id), 0);
  EXPECT_EQ(check_flag_on_disk(), check_flag::check_data);
}

}  // namespace
}  // namespace tavik::kernel::testing
