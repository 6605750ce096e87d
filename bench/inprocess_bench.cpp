// The in-process channel's own cost: one round trip of a request block through the client
// connection calls (a send that records the length, a receive that runs the engine on the
// same buffer) against a direct call of the engine's dispatcher on that buffer, in the same
// run, on the same engine.
//
// The engine library is loaded by its bare name (the program's run path finds it) and
// started on a SYSDB that its own boot made in a temporary home. The requests go to the
// session of a refused login (a freshly booted SYSDB has no ident), which the dispatcher
// answers at once: what is measured is the road, not a handler.
// Target: a round trip at most 1.3 times the direct call.
#include <dlfcn.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ratio_table.h"
#include "server/comm/client_calls.h"
#include "server/comm/comm_kernel.h"

namespace {

namespace comm = tavik::server::comm;
namespace cr = comm::channel_record;

using BootMemory = void (*)(std::int32_t*);
using Boot = void (*)(std::int32_t*, std::int32_t, std::int32_t, const std::uint8_t*, std::int32_t,
                      const std::uint8_t*, std::int32_t, std::int32_t);
using KernelStop = void (*)();

constexpr std::int32_t generator_new_start = -242;

std::int32_t big_endian(std::int32_t v) {
  if constexpr (std::endian::native == std::endian::big) return v;
  const auto u = static_cast<std::uint32_t>(v);
  return static_cast<std::int32_t>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
}

// The engine started through the in-process channel, with one session on it.
class Road {
 public:
  Road() {
    void* library = dlopen(comm::engine_library, RTLD_NOW);
    if (library == nullptr) std::abort();
    char folder[] = "/tmp/tavik-inprocess-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    home_ = folder;
    auto memory = reinterpret_cast<BootMemory>(dlsym(library, "ugmpo3"));
    auto boot = reinterpret_cast<Boot>(dlsym(library, "ugboo3_c"));
    auto stop = reinterpret_cast<KernelStop>(dlsym(library, "dkend1"));
    if (!memory || !boot || !stop) std::abort();
    std::int32_t s[2] = {-1, -1};
    memory(s);
    std::array<std::uint8_t, 256> file{};
    file.fill(' ');
    constexpr std::string_view sysdb = "sysdb92.dbf";
    std::copy(sysdb.begin(), sysdb.end(), file.begin());
    if (s[0] == 0) {
      boot(s, 200, 4711, file.data(), 0, reinterpret_cast<const std::uint8_t*>(home_.data()), 0,
           static_cast<std::int32_t>(home_.size()));
    }
    if (s[0] != 0) std::abort();
    stop();

    ckutl0_c(generator_new_start);
    std::string name = "sales";
    std::string protocol = "single";
    std::string interface;
    dsnco0(record_.data(), name.data(), home_.c_str(), "", protocol.data(), interface.data());
    if (record_[cr::result] != 0) std::abort();

    const std::int32_t header[10] = {12, -32, 0, 8, 36, 921, 0, 300000, 0, 5};
    for (std::size_t k = 0; k < 10; ++k) block_[k] = big_endian(header[k]);
    std::memcpy(&block_[10], "sales", 5);
    if (round_trip(45) != 45) std::abort();

    // A login with an empty ident name: refused, and its session stays on the channel.
    block_ = {};
    block_[0] = 17;
    block_[1] = 95;
    block_[8] = 9;
    block_[8 + 3] = 2;
    if (round_trip(4 * 17) <= 0) std::abort();
    session_ = block_[3];
  }
  ~Road() {
    dsncc0(record_.data());
    std::filesystem::remove_all(home_);
  }

  std::int32_t round_trip(std::int32_t bytes) {
    auto* b = reinterpret_cast<std::uint8_t*>(block_.data());
    dsncs0_c(record_.data(), b, 0, bytes);
    dsncr0_c(record_.data(), b, 0, static_cast<std::int32_t>(sizeof block_), 0);
    return record_[cr::result] == 0 ? record_[cr::count] : -1;
  }
  std::int32_t through_channel(std::int32_t code) {
    set(code);
    return round_trip(20);
  }
  std::int32_t direct(std::int32_t code) {
    set(code);
    std::int32_t bytes = 20;
    comm::pctx().dsgmd4(comm::pctx().engine_channel, ++direct_request_, block_.data(), &bytes);
    return bytes;
  }

 private:
  void set(std::int32_t code) {
    block_[0] = 5;
    block_[1] = code;
    block_[2] = 0;
    block_[3] = session_;
    block_[4] = 0;
  }
  std::string home_;
  std::array<std::int32_t, cr::words> record_{};
  std::array<std::int32_t, 64> block_{};
  std::int32_t session_ = 0;
  std::int32_t direct_request_ = 1'000'000;
};

Road& road() {
  static Road r;
  return r;
}

void Channel(benchmark::State& state) {
  Road& r = road();
  for (auto _ : state) benchmark::DoNotOptimize(r.through_channel(35));
  state.SetItemsProcessed(state.iterations());
}

void Direct(benchmark::State& state) {
  Road& r = road();
  for (auto _ : state) benchmark::DoNotOptimize(r.direct(35));
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Channel)->Name("InProcessChannel/35");
BENCHMARK(Direct)->Name("DirectDispatch/35");

}  // namespace

int main(int argc, char** argv) {
  tavik::bench::RatioReporter reporter("channel ns", "direct ns");
  reporter.add({"code 35 through the in-process channel", "InProcessChannel/35", "DirectDispatch/35", 1.3});
  return tavik::bench::run_with_table(argc, argv, reporter);
}
