// The table every benchmark of a routine beside a baseline ends with: the usual console
// output first, then one row per pair of benchmarks with both times per iteration, their
// ratio (routine / baseline: below 1 the routine is faster) and, where the pair has a
// target ratio, whether the run met it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tavik::bench {

struct RatioPair {
  std::string label;    // the row's name
  std::string routine;  // benchmark names as Google Benchmark reports them
  std::string baseline;
  double target = 0;  // highest ratio that meets the target; 0: no target
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string routine_column, std::string baseline_column)
      : routine_column_(std::move(routine_column)), baseline_column_(std::move(baseline_column)) {}

  void add(RatioPair pair) { pairs_.push_back(std::move(pair)); }

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }

  void print() const {
    bool targets = false;
    for (const RatioPair& p : pairs_) targets |= p.target > 0;
    std::printf("\n%-32s %14s %14s %8s%s\n", "operation", routine_column_.c_str(), baseline_column_.c_str(),
                "ratio", targets ? "   target" : "");
    for (const RatioPair& p : pairs_) {
      const auto r = times_.find(p.routine);
      const auto b = times_.find(p.baseline);
      if (r == times_.end() || b == times_.end()) continue;
      const double ratio = r->second / b->second;
      std::printf("%-32s %14.2f %14.2f %8.3f", p.label.c_str(), r->second, b->second, ratio);
      if (targets) std::printf(" %8s", p.target > 0 ? (ratio <= p.target ? "met" : "missed") : "-");
      std::printf("\n");
    }
  }

 private:
  std::string routine_column_;
  std::string baseline_column_;
  std::vector<RatioPair> pairs_;
  std::map<std::string, double> times_;
};

// Runs the benchmarks the command line selects with the reporter, then prints its table.
inline int run_with_table(int argc, char** argv, RatioReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print();
  benchmark::Shutdown();
  return 0;
}

}  // namespace tavik::bench
