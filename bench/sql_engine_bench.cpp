// The SQL engine's compile beside SQLite's statement preparation in the same run: the front
// end's statement mix (bench/sql_front_mix.h) compiled by dqsqm2 through every phase - syntax
// and semantic analysis, the optimizer and the code generator - against the catalog's own
// readers over a SYSDB booted for the run, with no shared-pool hit (the entry each look-up
// makes goes again with the result's blocks), against sqlite3_prepare_v2 plus
// sqlite3_finalize on an in-memory database with the same tables.
// - the whole call; target: within 2x;
// - the same call in mode 5 (syntax and semantic analysis only), whose difference from the
//   whole call is the optimizer's and the code generator's share; target: that share
//   within 1x of SQLite's whole prepare.
// A statement that does not compile to a program against the real catalog is named at
// start-up and left out on both sides, so that both time the same statements.
// One iteration compiles the kept mix; the table after the console output gives the ratios.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/mix_sqlite.h"
#include "bench/ratio_table.h"
#include "bench/sql_front_mix.h"

namespace {

using namespace tavik::compiler;
using namespace tavik::bench::front_mix;

// The fake catalog the real one is written from, with its stored trees.
const fake::Catalog& engine_catalog_source() {
  static const fake::Catalog k = catalog_with_trees();
  return k;
}

// The statements of the mix that compile to a program against the real catalog (by index).
const std::vector<std::size_t>& kept_statements() {
  static const std::vector<std::size_t> kept = [] {
    const RealCatalog real(engine_catalog_source());
    const auto t = texts();
    MixSqlite sqlite;
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < mix.size(); ++i) {
      tavik::compiler::testing::clear_reported();
      const auto r = compile(t[i]);
      const bool compiled = r[result::code] == result_done && r[result::program] != 0 &&
                            tavik::compiler::testing::reported().empty();
      if (!compiled) {
        std::printf("left out: \"%s\" (dqsqm2 gave %d%s)\n", std::string(mix[i].sql).c_str(), r[result::code],
                    conditions().c_str());
      }
      release(r);
      if (sqlite.prepare(mix[i].sql) != SQLITE_OK) fail("SQLite of \"" + std::string(mix[i].sql) + "\" failed");
      if (compiled) out.push_back(i);
    }
    std::printf("%zu of %zu statements compile to a program\n", out.size(), mix.size());
    return out;
  }();
  return kept;
}

void compile_kept(benchmark::State& state, std::int32_t mode) {
  const RealCatalog real(engine_catalog_source());
  const auto t = texts();
  const std::vector<std::size_t>& kept = kept_statements();
  for (auto _ : state) {
    for (const std::size_t i : kept) {
      const auto r = compile(t[i], mode);
      benchmark::DoNotOptimize(r.data());
      release(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kept.size()));
}

void Compile_real(benchmark::State& state) { compile_kept(state, mode_host_rule_only); }
void Analyse_real(benchmark::State& state) { compile_kept(state, mode_analyse_only); }

void Prepare_sqlite(benchmark::State& state) {
  MixSqlite sqlite;
  const std::vector<std::size_t>& kept = kept_statements();
  for (auto _ : state) {
    for (const std::size_t i : kept) benchmark::DoNotOptimize(sqlite.prepare(mix[i].sql));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kept.size()));
}

BENCHMARK(Compile_real)->Name("Compile/dqsqm2_real_catalog");
BENCHMARK(Analyse_real)->Name("Compile/dqsqm2_mode5_real_catalog");
BENCHMARK(Prepare_sqlite)->Name("Compile/sqlite_prepare");

// The ratio table, then the optimizer's and code generator's share beside SQLite's prepare.
class ShareReporter : public tavik::bench::RatioReporter {
 public:
  using RatioReporter::RatioReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    RatioReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!run.error_occurred && run.run_type == Run::RT_Iteration) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }

  void print_share() const {
    const auto whole = times_.find("Compile/dqsqm2_real_catalog");
    const auto analysis = times_.find("Compile/dqsqm2_mode5_real_catalog");
    const auto sqlite = times_.find("Compile/sqlite_prepare");
    if (whole == times_.end() || analysis == times_.end() || sqlite == times_.end() || sqlite->second <= 0) return;
    const double share = (whole->second - analysis->second) / sqlite->second;
    std::printf("\n%-32s %8.3f   target 1.000 %s\n", "qqopt + qqbeag over sqlite", share,
                share <= 1.0 ? "met" : "missed");
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  kept_statements();
  ShareReporter reporter("tavik ns", "sqlite ns");
  reporter.add({"dqsqm2, real catalog", "Compile/dqsqm2_real_catalog", "Compile/sqlite_prepare", 2.0});
  reporter.add({"dqsqm2 mode 5, real catalog", "Compile/dqsqm2_mode5_real_catalog", "Compile/sqlite_prepare"});
  const int code = tavik::bench::run_with_table(argc, argv, reporter);
  reporter.print_share();
  return code;
}
