// Buffer pools in the multi-user build: threads getting, changing, ordering and releasing
// pages of one pool at once, with a pool small enough that pages are replaced (and
// written behind) while others are held.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/pool_test_support.h"
#include "runtime/platform/enqdeq.h"

namespace tavik::kernel {
namespace {

using testing::buffer_bytes;
using testing::PoolSizes;
using testing::PoolTest;
using testing::TestArea;
using testing::TestDatabank;

constexpr std::int32_t thread_count = 8;
constexpr std::int32_t pages_per_thread = 8;
constexpr std::int32_t rounds = 300;
constexpr std::int32_t shared_page = 2;
constexpr std::int32_t first_page = 10;

// The ENQ/DEQ area of the test, with a slot per thread.
class EnqArea {
 public:
  EnqArea()
      : memory_((enqdeq_size(thread_count + 1) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)) {
    EXPECT_EQ(enqdeq_init(memory_.data(), thread_count + 1, nullptr, nullptr, 0), 0);
  }
  ~EnqArea() { enqdeq_init(nullptr, 0, nullptr, nullptr, 0); }
  EnqArea(const EnqArea&) = delete;
  EnqArea& operator=(const EnqArea&) = delete;

 private:
  std::vector<std::max_align_t> memory_;
};

// Word 1 of page p: the round that last changed it (page formats keep word 0 for the pool).
std::int32_t stamp_of(std::span<const std::uint8_t> page) { return page_field(page, 4); }

// One thread's work: pairs of its own pages changed together, the second made to wait
// for the first, written through now and then (which writes the first before it); the
// shared page read by everyone meanwhile and changed by each now and then.
void work(const TestDatabank& bank, std::int32_t t, std::int32_t* failures) {
  if (enqdeq_attach(nullptr, t + 1) != 0) ++*failures;
  const std::int32_t base = first_page + t * pages_per_thread;
  for (std::int32_t round = 1; round <= rounds; ++round) {
    const std::int32_t a = base + (round % (pages_per_thread / 2)) * 2;
    auto block_a = bank.block(a);
    auto block_b = bank.block(a + 1);
    const std::int32_t buffer_a = dkget0_c(block_a.data(), get_mode::change);
    const std::int32_t buffer_b = dkget0_c(block_b.data(), get_mode::change);
    if (buffer_a <= 0 || buffer_b <= 0) {
      ++*failures;
      return;
    }
    set_page_field(buffer_bytes(buffer_a), 4, round);
    set_page_field(buffer_bytes(buffer_b), 4, round);
    dkmrk0_c(buffer_b, mark_code::precede, buffer_a);
    dkput0_c(put_mode::changed, buffer_a);

    // Now and then a change hold on the shared page, which readers wait for.
    auto shared = bank.block(shared_page);
    if (round % 5 == t % 5) {
      const std::int32_t held = dkget0_c(shared.data(), get_mode::change);
      if (held <= 0) {
        ++*failures;
      } else {
        set_page_field(buffer_bytes(held), 4, -1);
        std::this_thread::yield();
        set_page_field(buffer_bytes(held), 4, 77);
        dkput0_c(put_mode::changed, held);
      }
    }
    const std::int32_t buffer_s = dkget0_c(shared.data(), get_mode::read);
    if (buffer_s <= 0 || stamp_of(buffer_bytes(buffer_s)) != 77) ++*failures;
    if (buffer_s > 0) dkput0_c(put_mode::read_release, buffer_s);

    if (round % 3 == 0) {
      if (dkwrp0_c(block_b.data(), write_mode::through, buffer_b) != 0) ++*failures;
    } else {
      dkput0_c(put_mode::changed, buffer_b);
    }
  }
}

class MultiUserPoolTest : public PoolTest {};

TEST_F(MultiUserPoolTest, EightThreadsChangePagesWithWriteDependencies) {
  EnqArea enq;
  TestArea area(PoolSizes{40, 4, 0}, build_multi_user);
  ASSERT_TRUE(multi_user());
  TestDatabank bank(first_page + thread_count * pages_per_thread + 8);
  std::vector<std::uint8_t> shared(databank_page_bytes);
  set_page_field(shared, 4, 77);
  bank.write_page(shared_page, shared);

  std::array<std::int32_t, thread_count> failures{};
  std::vector<std::thread> threads;
  for (std::int32_t t = 0; t < thread_count; ++t) {
    threads.emplace_back(work, std::cref(bank), t, &failures[static_cast<std::size_t>(t)]);
  }
  for (auto& thread : threads) thread.join();
  for (std::int32_t t = 0; t < thread_count; ++t) EXPECT_EQ(failures[static_cast<std::size_t>(t)], 0) << t;
  // Pages were replaced, and changed ones written behind, while others were held.
  EXPECT_GT(TestArea::pool_word(databank_page_bytes, pool::pages_swapped_out), 0);

  // Every last change reaches the file.
  auto flush = bank.block(0);
  EXPECT_EQ(dkpag0_c(flush.data(), flush_mode::databank), 0);
  // Nothing is held, and with every page written nothing waits for another.
  const std::int32_t pool_desc = TestArea::pool(databank_page_bytes);
  for (std::int32_t b = kw(pool_desc + pool::highest_frame), seen = 0;
       seen < kw(pool_desc + pool::configured_pages); ++seen, b = kw(b + bcb::ring_next)) {
    EXPECT_EQ(kw(b + bcb::users), 0);
    EXPECT_EQ(kw(b + bcb::dependent_count), 0);
  }
  for (std::int32_t t = 0; t < thread_count; ++t) {
    for (std::int32_t i = 0; i < pages_per_thread; ++i) {
      const std::int32_t page = first_page + t * pages_per_thread + i;
      const std::int32_t pair = i / 2;
      // The last round r <= rounds with r % 4 == pair.
      const std::int32_t last = rounds - ((rounds - pair) % (pages_per_thread / 2));
      EXPECT_EQ(stamp_of(bank.read_page(page)), last) << page;
    }
  }
}

}  // namespace
}  // namespace tavik::kernel
