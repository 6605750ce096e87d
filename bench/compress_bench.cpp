// Record compression throughput: RLE and LZM compress and expand a 2K and a 16K page of
// table rows, beside memcpy of the same page in the same run. Prints MB/s of page bytes,
// the stored size in percent of the page, and the ratio of each rate to memcpy's.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/files/compress.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put_char_column(Bytes& row, std::string_view value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    row.push_back(i < value.size() ? static_cast<std::uint8_t>(value[i]) : ' ');
  }
}

// Rows of an orders table, built the same way on every run: a key, blank-padded CHAR
// columns with few distinct values, small integers, decimal bytes and codes sharing a
// prefix, back to back until the page is full.
Bytes make_page(std::size_t size) {
  constexpr std::array<std::string_view, 8> names = {"Miller", "Okafor",   "Lindqvist", "Tanaka",
                                                     "Moreau", "Kowalski", "Silva",     "Novak"};
  constexpr std::array<std::string_view, 5> cities = {"Hamburg", "Lyon", "Porto", "Kyoto", "Gdansk"};
  constexpr std::array<std::string_view, 3> states = {"SHIPPED", "OPEN", "INVOICED"};
  Bytes page;
  for (std::uint32_t row = 0; page.size() < size; ++row) {
    const std::uint32_t key = 100000 + row;
    for (int shift = 24; shift >= 0; shift -= 8) page.push_back(static_cast<std::uint8_t>(key >> shift));
    put_char_column(page, names[row * 5 % names.size()], 24);
    put_char_column(page, cities[row * 3 % cities.size()], 16);
    const std::uint32_t quantity = row * 7 % 50;
    for (int i = 0; i < 4; ++i) page.push_back(static_cast<std::uint8_t>(quantity >> (8 * i)));
    page.push_back(0xC3);  // a decimal number: sign and exponent, then packed digits
    const std::uint32_t cents = 1999 + row * 37 % 5000;
    page.push_back(static_cast<std::uint8_t>((cents / 1000 % 10) << 4 | cents / 100 % 10));
    page.push_back(static_cast<std::uint8_t>((cents / 10 % 10) << 4 | cents % 10));
    page.insert(page.end(), 3, 0);
    char code[16];
    std::snprintf(code, sizeof code, "ORD-2024-%06u", 40000 + row);
    put_char_column(page, code, 20);
    put_char_column(page, states[row % states.size()], 10);
    page.insert(page.end(), 2, 0);
  }
  page.resize(size);
  return page;
}

constexpr std::int32_t room_extra = 128;  // the storage kernel's room: record length + 128

std::int32_t size32(const Bytes& b) { return static_cast<std::int32_t>(b.size()); }

Bytes compressed(const Bytes& page, std::int32_t method) {
  Bytes out(page.size() + room_extra);
  std::int32_t length = size32(out);
  lrzip1_c(out.data(), 0, &length, page.data(), 0, size32(page), method);
  out.resize(static_cast<std::size_t>(length));
  return out;
}

void finish(benchmark::State& state, const Bytes& page, std::size_t stored) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
  state.counters["page"] = static_cast<double>(page.size());
  state.counters["stored%"] = 100.0 * static_cast<double>(stored) / static_cast<double>(page.size());
}

void Memcpy(benchmark::State& state) {
  const Bytes page = make_page(static_cast<std::size_t>(state.range(0)));
  Bytes out(page.size());
  for (auto _ : state) {
    std::memcpy(out.data(), page.data(), page.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  finish(state, page, page.size());
}

void Compress(benchmark::State& state) {
  const Bytes page = make_page(static_cast<std::size_t>(state.range(0)));
  const auto method = static_cast<std::int32_t>(state.range(1));
  Bytes out(page.size() + room_extra);
  std::int32_t length = 0;
  for (auto _ : state) {
    length = size32(out);
    lrzip1_c(out.data(), 0, &length, page.data(), 0, size32(page), method);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  finish(state, page, static_cast<std::size_t>(length));
}

void Expand(benchmark::State& state) {
  const Bytes page = make_page(static_cast<std::size_t>(state.range(0)));
  const auto method = static_cast<std::int32_t>(state.range(1));
  const Bytes stream = compressed(page, method);
  Bytes out(page.size());
  for (auto _ : state) {
    std::int32_t length = size32(out);
    lrzun1_c(out.data(), 0, &length, stream.data(), 0, size32(stream), method);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  if (out != page) state.SkipWithError("expansion differs from the page");
  finish(state, page, stream.size());
}

BENCHMARK(Memcpy)->ArgName("page")->Arg(2048)->Arg(16384);
BENCHMARK(Compress)->ArgNames({"page", "method"})->ArgsProduct({{2048, 16384}, {1, 2}});
BENCHMARK(Expand)->ArgNames({"page", "method"})->ArgsProduct({{2048, 16384}, {1, 2}});

// Prints the usual table and keeps each run's rate for the comparison with memcpy.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Result {
    std::string name;
    double page = 0;
    double bytes_per_second = 0;
    double stored = 0;
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      results_.push_back({run.benchmark_name(), run.counters.at("page").value,
                          run.counters.at("bytes_per_second").value, run.counters.at("stored%").value});
    }
  }

  void PrintRatios() const {
    std::map<double, double> memcpy_rate;
    for (const Result& r : results_) {
      if (r.name.rfind("Memcpy", 0) == 0) memcpy_rate[r.page] = r.bytes_per_second;
    }
    std::printf("\n%-32s %12s %10s %10s\n", "benchmark", "MB/s", "x memcpy", "stored%");
    for (const Result& r : results_) {
      const double base = memcpy_rate.count(r.page) != 0 ? memcpy_rate.at(r.page) : 0;
      std::printf("%-32s %12.1f %10.4f %10.1f\n", r.name.c_str(), r.bytes_per_second / 1e6,
                  base > 0 ? r.bytes_per_second / base : 0.0, r.stored);
    }
  }

 private:
  std::vector<Result> results_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
