// SQL pool allocate/free beside malloc/free of the same sizes, in the same run: a mix of
// the three size classes with a window of live records (each step frees the oldest
// record and allocates the next size), and allocate-then-free pairs of one size per
// class. Prints the time per allocate+free and the ratio of the pool's time to the C
// allocator's (below 1: the pool is faster).
//
// Both run in a process with a second thread, as in the engine: the C library skips its
// arena locks while a process has a single thread, which the pool's semaphores never do.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_table.h"
#include "runtime/platform/word_reservation.h"
#include "runtime/pool/sql_pool.h"

namespace {

constexpr std::int32_t pool_words = 1 << 20;  // 4 MB, grown by extension areas as needed
constexpr std::size_t window = 64;
constexpr std::size_t sequence_length = 4096;

// Request sizes in bytes: 60 per cent class 1 (up to 100), 30 per cent class 2 (up to
// 500), 10 per cent class 3 (up to 4000); the same sequence in every run.
const std::vector<std::int32_t>& mixed_sizes() {
  static const std::vector<std::int32_t> sizes = [] {
    std::mt19937 random(12345);
    std::vector<std::int32_t> s(sequence_length);
    for (auto& n : s) {
      const std::uint32_t kind = random() % 10;
      n = static_cast<std::int32_t>(kind < 6   ? 8 + random() % 93
                                    : kind < 9 ? 101 + random() % 400
                                               : 501 + random() % 3500);
    }
    return s;
  }();
  return sizes;
}

class BenchPool {
 public:
  BenchPool() : array_(tavik::reserve_word_array(pool_words)) {
    array_.get()[0] = 0x7FFFFFFF;  // no extension budget limit
    std::int32_t size = pool_words;
    dgspc2_c(array_.get(), &size, -4);
  }
  std::int32_t* get() const { return array_.get(); }

 private:
  tavik::ReservedWordArray array_;
};

// The two allocators behind one interface; Zero selects the zero-filling forms.
template <bool Zero>
struct PoolAllocator {
  using Handle = std::int32_t;
  BenchPool pool;
  Handle allocate(std::int32_t n) {
    std::int32_t r = 0;
    return Zero ? dgspc2_c(pool.get(), &r, n) : dgspa2_c(pool.get(), &r, n);
  }
  void release(Handle r) { dgspa2_c(pool.get(), &r, 0); }
};

template <bool Zero>
struct MallocAllocator {
  using Handle = void*;
  Handle allocate(std::int32_t n) {
    return Zero ? std::calloc(1, static_cast<std::size_t>(n)) : std::malloc(static_cast<std::size_t>(n));
  }
  void release(Handle p) { std::free(p); }
};

template <typename Allocator>
void Mix(benchmark::State& state) {
  Allocator allocator;
  const auto& sizes = mixed_sizes();
  std::array<typename Allocator::Handle, window> live{};
  for (std::size_t i = 0; i < window; ++i) live[i] = allocator.allocate(sizes[i]);
  std::size_t next = window;
  for (auto _ : state) {
    auto& slot = live[next % window];
    allocator.release(slot);
    slot = allocator.allocate(sizes[next % sequence_length]);
    benchmark::DoNotOptimize(slot);
    ++next;
  }
  for (auto& handle : live) allocator.release(handle);
  state.SetItemsProcessed(state.iterations());
}

template <typename Allocator>
void Pair(benchmark::State& state) {
  Allocator allocator;
  const auto n = static_cast<std::int32_t>(state.range(0));
  // A few records stay live, so the pair does not work on an empty pool.
  std::array<typename Allocator::Handle, 8> keep{};
  for (auto& handle : keep) handle = allocator.allocate(n);
  for (auto _ : state) {
    auto handle = allocator.allocate(n);
    benchmark::DoNotOptimize(handle);
    allocator.release(handle);
  }
  for (auto& handle : keep) allocator.release(handle);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Mix<PoolAllocator<false>>)->Name("Mix/pool");
BENCHMARK(Mix<MallocAllocator<false>>)->Name("Mix/malloc");
BENCHMARK(Mix<PoolAllocator<true>>)->Name("MixZeroed/pool");
BENCHMARK(Mix<MallocAllocator<true>>)->Name("MixZeroed/malloc");
BENCHMARK(Pair<PoolAllocator<false>>)->Name("Pair/pool")->ArgName("bytes")->Arg(64)->Arg(300)->Arg(2000);
BENCHMARK(Pair<MallocAllocator<false>>)->Name("Pair/malloc")->ArgName("bytes")->Arg(64)->Arg(300)->Arg(2000);

}  // namespace

int main(int argc, char** argv) {
  tavik::bench::RatioReporter reporter("pool ns", "malloc ns");
  for (const char* mix : {"Mix", "MixZeroed"})
    reporter.add({mix, std::string(mix) + "/pool", std::string(mix) + "/malloc"});
  for (const char* bytes : {"64", "300", "2000"}) {
    reporter.add({std::string("Pair/bytes:") + bytes, std::string("Pair/pool/bytes:") + bytes,
                  std::string("Pair/malloc/bytes:") + bytes});
  }
  std::promise<void> done;
  std::thread idle([finished = done.get_future()] { finished.wait(); });
  const int rc = tavik::bench::run_with_table(argc, argv, reporter);
  done.set_value();
  idle.join();
  return rc;
}
