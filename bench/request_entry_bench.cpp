// The request entry's own cost: one pass of a request through the dispatcher with its
// bookkeeping (session lookup, the channel's rings, the reply length) against an empty call
// through a function pointer, in the same run.
// - code 35, a request that does nothing;
// - code 47, the end of a transaction on an idle session (no transaction to end).
// Target: one pass at most 40 times the empty call.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include "bench/ratio_table.h"
#include "exec/records/request_layout.h"
#include "runtime/platform/word_reservation.h"
#include "runtime/pool/sql_pool.h"
#include "server/entry/dispatcher.h"

namespace {

namespace ex = tavik::exec;

constexpr std::int32_t pool_words = 1 << 16;
constexpr std::int32_t unlimited_budget = 0x7FFFFFFF;

// A pool of its own with one channel and one session on it, idle.
class Channel {
 public:
  Channel() : pool_(tavik::reserve_word_array(pool_words)) {
    if (!pool_) std::abort();
    pool_.get()[0] = unlimited_budget;
    std::int32_t size = pool_words;
    if (dgspc2_c(pool_.get(), &size, -4) < 0) std::abort();
    dbdyn2 = pool_.get();
    channel_ = tavik::pool_allocate(ex::cha::words);
    session_ = tavik::pool_allocate(ex::usr_block::words);
    if (channel_ == 0 || session_ == 0) std::abort();
    word(channel_, ex::cha::usr) = session_;
    word(session_, ex::usr_block::usr) = session_;
    word(session_, ex::usr_block::cha) = channel_;
  }
  ~Channel() { dbdyn2 = nullptr; }

  std::int32_t pass(std::array<std::int32_t, 8>& block, std::int32_t code) {
    block = {5, code, 0, session_, 0, 0, 0, 0};
    std::int32_t bytes = static_cast<std::int32_t>(sizeof(block));
    dsgmd4_c(channel_, ++request_, block.data(), &bytes);
    return bytes;
  }

 private:
  static std::int32_t& word(std::int32_t p, std::int32_t k) { return dbdyn2[p - 1 + k]; }
  tavik::ReservedWordArray pool_;
  std::int32_t channel_ = 0;
  std::int32_t session_ = 0;
  std::int32_t request_ = 0;
};

void Request(benchmark::State& state, std::int32_t code) {
  Channel channel;
  std::array<std::int32_t, 8> block{};
  for (auto _ : state) benchmark::DoNotOptimize(channel.pass(block, code));
  state.SetItemsProcessed(state.iterations());
}

void Empty(std::int32_t* block) { benchmark::DoNotOptimize(block); }

void EmptyCall(benchmark::State& state) {
  void (*volatile target)(std::int32_t*) = Empty;
  std::array<std::int32_t, 8> block{};
  for (auto _ : state) target(block.data());
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(Request, noop, 35)->Name("Request/35");
BENCHMARK_CAPTURE(Request, end_transaction, 47)->Name("Request/47");
BENCHMARK(EmptyCall)->Name("EmptyCall");

}  // namespace

int main(int argc, char** argv) {
  tavik::bench::RatioReporter reporter("dispatcher ns", "empty call ns");
  reporter.add({"code 35 (no operation)", "Request/35", "EmptyCall", 40.0});
  reporter.add({"code 47 on an idle session", "Request/47", "EmptyCall", 40.0});
  return tavik::bench::run_with_table(argc, argv, reporter);
}
