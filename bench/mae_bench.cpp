// The MAE interpreter beside native loops. A hand-made program loops 10 million times over
// an integer move, a number move, an integer addition, a decimal addition and a
// compare-and-branch, and the same computation runs as C++ twice: on native integers (the
// baseline the interpreter is held to: within 15x) and as direct calls of the same
// routines the handlers call (what the dispatch itself costs). A straight program of
// simple instructions (moves, branches, compares that do not branch) gives the time per
// simple instruction (target: at most 10 ns).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/ratio_table.h"
#include "exec/da2/interpreter.h"
#include "exec/da2/mae_program.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/request_layout.h"
#include "exec/records/statement_area_layout.h"
#include "runtime/platform/thread_vars.h"
#include "types/decimal/decimal_arith.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_ops.h"

namespace {

using namespace tavik::exec;

constexpr std::int32_t iterations = 10'000'000;
constexpr std::int32_t data_words = 256;
// Places in the data area (bytes).
constexpr std::int32_t w0 = 400, w1 = 404;             // integer words
constexpr std::int32_t x1 = 420, x2 = 440;             // numbers of 15 digits
constexpr std::int32_t counter = 460, one = 480, limit = 500;  // numbers of 10 digits
constexpr std::int32_t sum = 520, price = 540;         // decimal numbers of 15 digits, 2 decimals
constexpr std::int32_t text_a = 600, text_b = 640;     // character values

std::vector<std::int32_t> program(std::initializer_list<std::vector<std::int32_t>> instructions) {
  std::vector<std::int32_t> code{opcode_of("BEG")};
  for (const auto& i : instructions) code.insert(code.end(), i.begin(), i.end());
  return code;
}
std::int32_t op(const char* mnemonic) { return opcode_of(mnemonic); }

// The loop: 6 instructions an iteration.
constexpr std::int32_t loop_instructions = 6;
std::vector<std::int32_t> loop_program() {
  constexpr std::int32_t less = 5;
  return program({
      {op("MVB"), w1, w0, 4},                    // 2
      {op("MVN"), x2, 15, x1, 15},               // 6
      {op("ADD"), 1, counter, 10, one, 10},      // 11
      {op("ADD"), 1, sum, 15, price, 15},        // 17
      {op("CNF"), less, counter, 10, limit, 10, 32 - 23},  // 23: leave when not counter < limit
      {op("JMP"), 2 - 30},                       // 30
      {op("END"), 0},                            // 32
  });
}

// Simple instructions, straight: a block of six repeated, then END.
constexpr std::int32_t simple_blocks = 2000;
constexpr std::int32_t simple_instructions = 6 * simple_blocks;
std::vector<std::int32_t> simple_program() {
  std::vector<std::int32_t> code{op("BEG")};
  for (std::int32_t b = 0; b < simple_blocks; ++b) {
    const std::vector<std::int32_t> block[] = {
        {op("MVB"), w1, w0, 4},
        {op("MVC"), text_b, 8, text_a, 8},
        {op("TVF"), 1, text_a, 4},                  // present: IS NULL is false, branch +4 (next)
        {op("CCF"), 1, text_a, 8, text_b, 8, 7},    // equal: holds, falls through
        {op("JMP"), 2},
        {op("SIC")},
    };
    for (const auto& i : block) code.insert(code.end(), i.begin(), i.end());
  }
  code.insert(code.end(), {op("END"), 0});
  return code;
}

void set_number(std::vector<std::int32_t>& data, std::int32_t offset, std::int32_t p, std::int32_t s,
                std::int64_t scaled) {
  const std::int32_t desc[3] = {offset, p, s};
  std::int32_t status = 0;
  const auto high = static_cast<std::int32_t>(scaled >> 32);
  const auto low = static_cast<std::int32_t>(scaled & 0xFFFFFFFF);
  mdrsbiginttointernal_c(&status, reinterpret_cast<std::uint8_t*>(data.data()), desc, &high, &low);
  if (s > 0) {
    // The scaled integer stands for scaled / 10^s.
    const std::int32_t hundred_desc[3] = {0, 3, 0};
    std::uint8_t hundred[4];
    mdrcxi_c(&status, hundred, hundred_desc, 100);
    mdrari_c(&status, reinterpret_cast<std::uint8_t*>(data.data()), desc, hundred, hundred_desc, dec_divide, 1);
  }
}

std::vector<std::int32_t> fresh_data() {
  std::vector<std::int32_t> data(data_words, 0);
  data[w0 / 4] = 12345;
  set_number(data, x1, 15, 0, 123456789012345);
  set_number(data, counter, 10, 0, 0);
  set_number(data, one, 10, 0, 1);
  set_number(data, limit, 10, 0, iterations);
  set_number(data, sum, 15, 2, 0);
  set_number(data, price, 15, 2, 1999);  // 19.99
  auto* bytes = reinterpret_cast<std::uint8_t*>(data.data());
  bytes[text_a] = 0;
  std::memcpy(bytes + text_a + 1, "abcdefgh", 8);
  return data;
}

struct Machine {
  explicit Machine(std::vector<std::int32_t> c) : code(std::move(c)) {
    std::int32_t st[2] = {0, -1};
    mdrthi(st);
    program = load_program(code, {4 * data_words, 0}).program;
    if (!program) std::abort();
    name.fill(' ');
  }
  std::int32_t run(std::vector<std::int32_t>& data) {
    std::int32_t pc = 2;
    damae2(status.data(), program.get(), data.data(), &pc, name.data(), session.data());
    return status[rvec::action];
  }
  std::vector<std::int32_t> code;
  std::unique_ptr<const MaeProgram> program;
  std::array<std::int32_t, rvec::words> status{};
  std::array<std::uint8_t, 128> name{};
  std::vector<std::int32_t> session = std::vector<std::int32_t>(usr::words, 0);
};

void per_instruction(benchmark::State& state, double instructions) {
  state.counters["ns/instruction"] =
      benchmark::Counter(instructions, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void mae_loop(benchmark::State& state) {
  Machine m(loop_program());
  for (auto _ : state) {
    auto data = fresh_data();
    if (m.run(data) != action::end) state.SkipWithError("the loop did not end");
    benchmark::DoNotOptimize(data.data());
  }
  per_instruction(state, static_cast<double>(iterations) * loop_instructions);
}

// The same computation on native integers, kept in memory like the data area.
void native_loop(benchmark::State& state) {
  struct Values {
    std::int32_t w0, w1;
    std::int64_t x1, x2, counter, limit, sum, price;
  };
  for (auto _ : state) {
    Values v{12345, 0, 123456789012345, 0, 0, iterations, 0, 1999};
    benchmark::DoNotOptimize(&v);
    while (true) {
      v.w1 = v.w0;
      v.x2 = v.x1;
      v.counter += 1;
      v.sum += v.price;
      benchmark::ClobberMemory();
      if (!(v.counter < v.limit)) break;
    }
    benchmark::DoNotOptimize(&v);
  }
}

// The same routines the handlers call, without the interpreter between them.
void direct_calls(benchmark::State& state) {
  for (auto _ : state) {
    auto data = fresh_data();
    auto* bytes = reinterpret_cast<std::uint8_t*>(data.data());
    const std::int32_t x1d[3] = {x1, 15, -1}, x2d[3] = {x2, 15, -1}, cd[3] = {counter, 10, -1},
                       od[3] = {one, 10, -1}, ld[3] = {limit, 10, -1}, sd[3] = {sum, 15, -1},
                       pd[3] = {price, 15, -1};
    std::int32_t status = 0;
    while (true) {
      std::memmove(bytes + w1, bytes + w0, 4);
      mdrmvx(&status, bytes, x2d, bytes, x1d);
      mdrari_c(&status, bytes, cd, bytes, od, dec_add, 1);
      mdrari_c(&status, bytes, sd, bytes, pd, dec_add, 1);
      if (mdrcmx(bytes, cd, bytes, ld) != 2) break;
    }
    benchmark::DoNotOptimize(data.data());
  }
}

void mae_simple(benchmark::State& state) {
  Machine m(simple_program());
  auto data = fresh_data();
  for (auto _ : state) {
    if (m.run(data) != action::end) state.SkipWithError("the program did not end");
    benchmark::DoNotOptimize(data.data());
  }
  per_instruction(state, simple_instructions);
}

}  // namespace

BENCHMARK(mae_loop)->Unit(benchmark::kMillisecond);
BENCHMARK(native_loop)->Unit(benchmark::kMillisecond);
BENCHMARK(direct_calls)->Unit(benchmark::kMillisecond);
BENCHMARK(mae_simple)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  tavik::bench::RatioReporter reporter("MAE", "C++");
  reporter.add({"loop vs native integers", "mae_loop", "native_loop", 15});
  reporter.add({"loop vs direct calls", "mae_loop", "direct_calls", 0});
  return tavik::bench::run_with_table(argc, argv, reporter);
}
