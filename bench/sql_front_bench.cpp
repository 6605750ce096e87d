// SQL front-end speed beside SQLite's statement preparation in the same run, over a mix
// of 50 statements with `?` parameters (point SELECTs, INSERTs of 5 values, UPDATEs with
// WHERE, DELETEs, 3-way joins with GROUP BY, CASE with CAST and CASE with a NULL branch,
// IN, EXISTS and NOT EXISTS subqueries, correlated or not, GROUP BY with HAVING, UNIONs
// (one of a CHAR and a VARCHAR column), a JOIN ... USING and a LEFT JOIN, ORDER BY an
// alias, LIKEs with a constant prefix on a VARCHAR and a CHAR column, DECIMAL arithmetic
// and comparisons, EXISTS inside IN three query levels deep and a CHAR column compared
// with an NCHAR column, CASTs to INTEGER and VARCHAR, ROUND, ABS, UPPER and COALESCE,
// SELECT * over a view that is merged, a grouped view joined with a table, which is
// materialised, and an INSERT and an UPDATE of T1, whose checks and column default are
// attached, and joins of six and seven tables, whose join order is searched; each is also
// timed alone against SQLite's prepare of it) on the tables T1, T2, T3 and EVENTS and the views V1 and VG of
// the front end's fake dictionary. The stored trees of the views, of T1's checks and of the domain checks are
// written at start-up the way the DDL executor stores them, by the writers the front end's tests use. Every
// dqsqm2 call compiles in mode 7, as a client's prepare does: its `?` markers take their types from their
// context.
// - syntax analysis alone (qqsyna: scan, parse, actions) against sqlite3_prepare_v2 plus
//   sqlite3_finalize, which also analyses and generates code; target: at least as fast;
// - a dqsqm2 call in compile mode 5 (syntax and semantic analysis only), which shows the
//   share of the semantic walk beside the syntax-only case;
// - a whole dqsqm2 call in mode 7 (driver, text conversion, syntax and semantic analysis and the
//   phases that exist, with the fake dictionary and the forward stubs) and the release of
//   its result blocks against the same; target: within 2x;
// - the same call with the optimizer left out, from which the run prints qqopt's share of
//   the whole call, and with the code generator left out, for qqbeag's share;
// - the mode 5 call against the catalog's own readers over a SYSDB booted for the run, whose
//   catalog holds the fake dictionary's objects (bench/fake_catalog_rows.h) and whose system
//   databank holds their tables, compiled for the engine thread's session as the fake
//   catalog's ident: the real catalog's price beside SQLite's prepare (target: within 2x)
//   and beside the fake dictionary.
// Beside the mix, one SELECT over six tables listed in FROM, joined in a chain with a `?` on
// the first: the optimizer searches every order of the six (720), which the mix's joins,
// written with JOIN, never make it do. Its whole dqsqm2 call is timed against the baseline's
// prepare of the same text, without a target.
// Syntax analysis runs in a compile context set up once: its workspace is rewound before
// each statement and its memory pool renewed with each mix, in memory already touched;
// what the dqsqm2 figures add is the driver with its own memory and the later phases.
// One iteration compiles the whole mix; the table after the console output gives the
// rates in statements per second beside the ratios. Before timing, every statement must
// compile without a condition on both sides, or the run stops.
// With SQL_FRONT_HASH set the run times nothing: it prints a hash of what each statement of
// the mix compiles to (the result words and the descriptor, program and section blocks as far
// as the compile writes them, not the SQL pool's rounding of their sizes) in modes 7 and 5
// against the fake dictionary and the real catalog, with the conditions
// reported (position, code, severity, text); then, for each line of the file that
// SQL_FRONT_HASH names, if there is one, the hash of its syntax analysis alone and, unless
// it defines objects, the same as for the mix. Two builds that print the same lines
// compile alike.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/fake_catalog_rows.h"
#include "bench/mix_sqlite.h"
#include "bench/ratio_table.h"
#include "bench/sql_front_mix.h"
#include "bench/word_hash.h"
#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/driver/compile_records.h"
#include "compiler/front/parser/syntax_analysis.h"
#include "compiler/front/semantic/semantic_analysis.h"
#include "compiler/front/semantic/stored_tree_images.h"
#include "compiler/front/semantic/stored_trees.h"
#include "compiler/front/workspace/compile_context.h"
#include "compiler/front/workspace/forward_stubs.h"
#include "compiler/front/workspace/session_test_support.h"
#include "compiler/front/workspace/workspace.h"
#include "dictionary/boot/generator_start_test_support.h"
#include "dictionary/compreaders/compreaders_test_support.h"
#include "dictionary/images/internal_images.h"
#include "dictionary/readers/package_layout.h"
#include "exec/da2/row_access_layer.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/rowlayer/install.h"
#include "kernel/dktras/table_calls_test_support.h"
#include "runtime/platform/word_reservation.h"
#include "runtime/pool/sql_pool.h"
#include "services/sessions/sessions.h"
#include "services/stmtpool/shared_pool.h"
#include "types/sqlsupport/statement_types.h"

namespace {

using namespace tavik::compiler;
using namespace tavik::bench::front_mix;

// Runs fn under the phase trap; false when it unwound.
template <class Fn>
[[gnu::noinline]] bool run_trapped(CompileContext& c, const Fn& fn) {
  if (setjmp(c.phase_trap) != 0) return false;
  fn();
  return true;
}

// Blocks of the syntax context's memory pool: a bump arena over memory touched once, so
// that syntax analysis runs in warm memory rather than in pages the SQL pool just handed
// back to the system. Blocks are not freed one by one: the arena empties when the pool
// is destroyed.
class Arena {
 public:
  static void* routine(void* block, std::int32_t bytes) {
    if (block != nullptr || bytes <= 0) return nullptr;
    const auto words = (static_cast<std::size_t>(bytes) + 7) / 8;
    if (used_ + words > words_.size()) fail("syntax arena exhausted");
    void* p = words_.data() + used_;
    used_ += words;
    return p;
  }
  static void empty() { used_ = 0; }

 private:
  static constexpr std::size_t arena_words = std::size_t{1} << 19;  // 4 MB
  static inline std::vector<std::uint64_t> words_ = std::vector<std::uint64_t>(arena_words, 1);
  static inline std::size_t used_ = 0;
};

// A compile context set up as the driver leaves it before syntax analysis: memory pool,
// workspace and the phase work area. Before each statement the workspace is rewound to
// its state after set-up and opens its first area, as at the start of an attempt.
// Token texts accumulate in the memory pool; renew() starts a fresh pool, as each
// attempt of the driver does.
class SyntaxContext {
 public:
  SyntaxContext() { start(); }
  ~SyntaxContext() { MemDestroy(&c_.pool); }
  SyntaxContext(const SyntaxContext&) = delete;
  SyntaxContext& operator=(const SyntaxContext&) = delete;

  void renew() {
    MemDestroy(&c_.pool);
    Arena::empty();
    start();
  }

  // Syntax analysis of one statement; false when it unwound.
  bool analyse(Text& t) {
    c_.planned_size = mark_.planned_size;
    c_.workspace_limit = mark_.workspace_limit;
    c_.first_area = mark_.first_area;
    c_.current_area = mark_.current_area;
    c_.last_bottom_area = mark_.last_bottom_area;
    c_.last_bottom_used = mark_.last_bottom_used;
    qqwsop(&c_);
    c_.text8 = t.text8.data();
    c_.text3 = t.text3.data();
    c_.statement_length = t.length;
    c_.statement_type = -1;
    c_.statement_value = 0;
    c_.consumed_length = 0;
    c_.root = 0;
    c_.highest_severity = 0;
    c_.restart_requested = 0;
    c_.traversal_depth = 0;
    std::int32_t root = 0;
    return run_trapped(c_, [&] { qqsyna(&c_, &root, t.text8.data()); });
  }

  const CompileContext& context() const { return c_; }

 private:
  void start() {
    c_.pool.routine.heap = Arena::routine;
    c_.pool.space_base = nullptr;
    c_.pool.first_block = nullptr;
    c_.pool.stats = nullptr;
    c_.pool.min_extension = 16'384;
    c_.planned_size = initial_workspace_bytes;
    c_.unwind_code = -1;
    c_.session_index = tavik::compiler::testing::reporting_session;
    c_.compile_mode = mode_normal;
    qqwsin(&c_);
    c_.phase_work_area = MemAlloc(&c_.pool, nullptr, syntax_phase_bytes);
    mark_ = Mark{c_.planned_size, c_.workspace_limit, c_.first_area, c_.current_area, c_.last_bottom_area,
                 c_.last_bottom_used};
  }

  // The workspace fields after set-up.
  struct Mark {
    std::int32_t planned_size, workspace_limit, first_area, current_area, last_bottom_area, last_bottom_used;
  };
  std::unique_ptr<CompileContext> context_ = std::make_unique<CompileContext>();
  CompileContext& c_ = *context_;
  Mark mark_{};
};

constexpr std::string_view six_table_join =
    "SELECT x1.name, x6.c FROM t1 x1, t2 x2, t3 x3, t1 x4, t2 x5, t3 x6 WHERE x2.t1_id = x1.id AND "
    "x3.t2_id = x2.id AND x4.id = x3.id AND x5.t1_id = x4.id AND x6.t2_id = x5.id AND x1.id = ?";

// Every statement compiles on both sides without a condition; else the run stops.
void check_mix() {
  const FrontEnd front;
  auto t = texts();
  SyntaxContext syntax;
  MixSqlite sqlite;
  for (std::size_t i = 0; i < mix.size(); ++i) {
    const std::string sql(mix[i].sql);
    tavik::compiler::testing::clear_reported();
    if (!syntax.analyse(t[i]) || syntax.context().highest_severity > severity_warning ||
        !tavik::compiler::testing::reported().empty() || syntax.context().statement_type != mix[i].type)
      fail("syntax analysis of \"" + sql + "\" gave type " + std::to_string(syntax.context().statement_type) + ":" +
           conditions());
    for (const std::int32_t mode : {mode_analyse_only, mode_host_rule_only}) {
      const auto r = compile(t[i], mode);
      if (r[result::code] != result_done || r[result::type] != mix[i].analysed_type ||
          !tavik::compiler::testing::reported().empty())
        fail("dqsqm2 (mode " + std::to_string(mode) + ") of \"" + sql + "\" gave " +
             std::to_string(r[result::code]) + ", type " + std::to_string(r[result::type]) + ":" +
             conditions());
      release(r);
    }
    if (sqlite.prepare(mix[i].sql) != SQLITE_OK) fail("SQLite of \"" + sql + "\": " + sqlite.message());
  }
  tavik::compiler::testing::clear_reported();
  const auto r = compile(text_of(six_table_join));
  if (r[result::code] != result_done || !tavik::compiler::testing::reported().empty())
    fail("dqsqm2 of the six-table join gave " + std::to_string(r[result::code]) + ":" + conditions());
  release(r);
  if (sqlite.prepare(six_table_join) != SQLITE_OK)
    fail(std::string("baseline prepare of the six-table join: ") + sqlite.message());
  std::printf("mix of %lld statements checked; dictionary reads per whole compilation: %.2f\n",
              static_cast<long long>(mix_size),
              static_cast<double>(front.dictionary().total_calls()) / static_cast<double>(mix_size));
}

// Every statement compiles in mode 5 against the real catalog as against the fake one.
void check_real_mix(const fake::Catalog& k) {
  const RealCatalog real(k);
  const auto t = texts();
  for (std::size_t i = 0; i < mix.size(); ++i) {
    tavik::compiler::testing::clear_reported();
    const auto r = compile(t[i], mode_analyse_only);
    if (r[result::code] != result_done || r[result::type] != mix[i].analysed_type ||
        !tavik::compiler::testing::reported().empty())
      fail("dqsqm2 (mode 5, real catalog) of \"" + std::string(mix[i].sql) + "\" gave " +
           std::to_string(r[result::code]) + ", type " + std::to_string(r[result::type]) + ":" + conditions());
    release(r);
  }
  std::printf("mix checked against the real catalog\n");
}

// The fake catalog the real one is written from, with its stored trees.
const fake::Catalog& real_catalog_source() {
  static const fake::Catalog k = catalog_with_trees();
  return k;
}

void Syntax_tavik(benchmark::State& state) {
  const FrontEnd front;
  auto t = texts();
  SyntaxContext syntax;
  for (auto _ : state) {
    syntax.renew();
    for (Text& text : t) benchmark::DoNotOptimize(syntax.analyse(text));
  }
  state.SetItemsProcessed(state.iterations() * mix_size);
}

void Compile_tavik(benchmark::State& state) {
  const FrontEnd front;
  const auto t = texts();
  for (auto _ : state) {
    for (const Text& text : t) {
      const auto r = compile(text);
      benchmark::DoNotOptimize(r.data());
      release(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * mix_size);
}

// The whole call with the optimizer left out: what the call costs beside qqopt.
void Compile_tavik_without_optimizer(benchmark::State& state) {
  const FrontEnd front;
  const auto t = texts();
  stubs::stub_state().optimizer = [](CompileContext&) {};
  for (auto _ : state) {
    for (const Text& text : t) {
      const auto r = compile(text);
      benchmark::DoNotOptimize(r.data());
      release(r);
    }
  }
  stubs::stub_state().optimizer = nullptr;
  state.SetItemsProcessed(state.iterations() * mix_size);
}

// The whole call with the code generator left at its first step: the hook that starts
// qqbeag takes the compile's phase trap at once, as an internal error would. What leaving it
// out saves is qqbeag with what only its program feeds: the result's descriptor and the
// program's copy into the SQL pool.
void Compile_tavik_without_code_generator(benchmark::State& state) {
  const FrontEnd front;
  const auto t = texts();
  stubs::stub_state().code_generator = [](CompileContext& c) { std::longjmp(c.phase_trap, 1); };
  for (auto _ : state) {
    for (const Text& text : t) {
      const auto r = compile(text);
      benchmark::DoNotOptimize(r.data());
      release(r);
    }
  }
  stubs::stub_state().code_generator = nullptr;
  state.SetItemsProcessed(state.iterations() * mix_size);
}

void Analyse_tavik(benchmark::State& state) {
  const FrontEnd front;
  const auto t = texts();
  for (auto _ : state) {
    for (const Text& text : t) {
      const auto r = compile(text, mode_analyse_only);
      benchmark::DoNotOptimize(r.data());
      release(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * mix_size);
}

void Analyse_real(benchmark::State& state) {
  const RealCatalog real(real_catalog_source());
  const auto t = texts();
  for (auto _ : state) {
    for (const Text& text : t) {
      const auto r = compile(text, mode_analyse_only);
      benchmark::DoNotOptimize(r.data());
      release(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * mix_size);
}

void Prepare_sqlite(benchmark::State& state) {
  MixSqlite sqlite;
  for (auto _ : state) {
    for (const Statement& statement : mix) benchmark::DoNotOptimize(sqlite.prepare(statement.sql));
  }
  state.SetItemsProcessed(state.iterations() * mix_size);
}

// One statement of the mix alone, compiled as in the mix, and SQLite's prepare of it.
template <std::size_t At>
void Statement_tavik(benchmark::State& state) {
  const FrontEnd front;
  const auto t = texts();
  const Text& text = t[At];
  for (auto _ : state) {
    const auto r = compile(text);
    benchmark::DoNotOptimize(r.data());
    release(r);
  }
  state.SetItemsProcessed(state.iterations());
}

template <std::size_t At>
void Statement_sqlite(benchmark::State& state) {
  MixSqlite sqlite;
  const std::string_view sql = mix[At].sql;
  for (auto _ : state) benchmark::DoNotOptimize(sqlite.prepare(sql));
  state.SetItemsProcessed(state.iterations());
}

// Six tables listed in FROM with every join order open to the exhaustive search.
void JoinList6_tavik(benchmark::State& state) {
  const FrontEnd front;
  const Text text = text_of(six_table_join);
  for (auto _ : state) {
    const auto r = compile(text);
    benchmark::DoNotOptimize(r.data());
    release(r);
  }
}

void JoinList6_sqlite(benchmark::State& state) {
  MixSqlite sqlite;
  for (auto _ : state) benchmark::DoNotOptimize(sqlite.prepare(six_table_join));
}

// --- Hash mode ------------------------------------------------------------------------------

using tavik::bench::WordHash;
namespace sd = tavik::exec::section_descriptor;

// One line: the statement's result words (not its handles), its blocks' hash and the
// conditions it reported.
void print_compile(const char* dictionary, std::int32_t mode, const std::string& label, const Text& text) {
  tavik::compiler::testing::clear_reported();
  const auto r = compile(text, mode);
  WordHash h;
  for (const std::int32_t k : {result::code, result::zero, result::type, result::second}) h.add(r[k]);
  // Each block as far as the compile wrote it: the descriptor's length is its first word,
  // the program ends with its storage image, a section record has its fixed length.
  const std::int32_t d = r[result::descriptor];
  h.add_block(d, d == 0 ? 0 : dbdyn2[d - 1 + descriptor::size_words / 4]);
  const std::int32_t p = r[result::program];
  h.add_block(p, p == 0 ? 0 : dbdyn2[p - 1 + sd::storage_offset] + dbdyn2[p - 1 + sd::storage_size]);
  for (std::int32_t s = r[result::sections]; s != 0; s = dbdyn2[s - 1 + section_record::link])
    h.add_block(s, section_record::words);
  std::string conditions;
  for (const tavik::compiler::testing::Condition& k : tavik::compiler::testing::reported())
    conditions += " [" + std::to_string(k.position) + " " + std::to_string(k.code) + " " +
                  std::to_string(k.severity) + " '" + k.text + "']";
  std::printf("%s mode %d %s: code %d type %d hash %016llx%s\n", dictionary, mode, label.c_str(),
              r[result::code], r[result::type], static_cast<unsigned long long>(h.value()),
              conditions.c_str());
  release(r);
}

void print_hashes(const char* dictionary) {
  for (std::size_t i = 0; i < mix.size(); ++i) {
    for (const std::int32_t mode : {mode_host_rule_only, mode_analyse_only})
      print_compile(dictionary, mode, "mix " + std::to_string(i), text_of(mix[i].sql));
  }
}

// The lines of the file compiled as the mix is, by their numbers; a line that defines
// objects is left out, since its executors need the engine's transactions.
using Line = std::pair<std::size_t, std::string>;
void print_line_hashes(const char* dictionary, const std::vector<Line>& lines) {
  for (const auto& [number, text] : lines) {
    for (const std::int32_t mode : {mode_host_rule_only, mode_analyse_only})
      print_compile(dictionary, mode, "line " + std::to_string(number), text_of(text));
  }
}

// Syntax analysis alone: the statement type, the tree's area hashed and the conditions.
void print_syntax(SyntaxContext& syntax, const std::string& label, Text text) {
  tavik::compiler::testing::clear_reported();
  const bool ended = syntax.analyse(text);
  const CompileContext& c = syntax.context();
  WordHash h;
  const std::int32_t used = area_word(c, c.current_area, ws::header_used);
  h.add(used);
  const std::uint8_t* area = qqwsad(const_cast<CompileContext*>(&c), 0);
  for (std::int32_t k = 0; k + 4 <= used; k += 4) {
    std::int32_t w = 0;
    std::memcpy(&w, area + k, 4);
    h.add(w);
  }
  std::string conditions;
  for (const tavik::compiler::testing::Condition& k : tavik::compiler::testing::reported())
    conditions += " [" + std::to_string(k.position) + " " + std::to_string(k.code) + " " +
                  std::to_string(k.severity) + " '" + k.text + "']";
  std::printf("syntax %s: %s type %d root %d tree %016llx%s\n", label.c_str(), ended ? "ended" : "unwound",
              c.statement_type, c.root, static_cast<unsigned long long>(h.value()), conditions.c_str());
}

int hash_mode(const char* file) {
  std::vector<std::string> extra;
  if (*file != '\0') {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) extra.push_back(line);
  }
  std::vector<Line> compiled;
  {
    const FrontEnd front;
    print_hashes("fake");
    SyntaxContext syntax;
    for (std::size_t i = 0; i < mix.size(); ++i)
      print_syntax(syntax, "mix " + std::to_string(i), text_of(mix[i].sql));
    for (std::size_t i = 0; i < extra.size(); ++i) {
      // A fresh pool now and then, as the driver's attempts have: token texts pile up in it.
      if (i % 16 == 0) syntax.renew();
      print_syntax(syntax, "line " + std::to_string(i + 1), text_of(extra[i]));
      if (qqddls(syntax.context().statement_type) == 0) compiled.emplace_back(i + 1, extra[i]);
    }
    print_line_hashes("fake", compiled);
  }
  const RealCatalog real(real_catalog_source());
  print_hashes("real");
  print_line_hashes("real", compiled);
  return 0;
}

// Names carry the mix's size, so that figures of different mixes are not compared.
std::string named(std::string_view what) {
  return "Mix" + std::to_string(mix_size) + "/" + std::string(what);
}

BENCHMARK(Syntax_tavik)->Name(named("syntax"));
BENCHMARK(Analyse_tavik)->Name(named("dqsqm2_mode5"));
BENCHMARK(Compile_tavik)->Name(named("dqsqm2"));
BENCHMARK(Compile_tavik_without_optimizer)->Name(named("dqsqm2_without_qqopt"));
BENCHMARK(Compile_tavik_without_code_generator)->Name(named("dqsqm2_without_qqbeag"));
BENCHMARK(Analyse_real)->Name(named("dqsqm2_mode5_real_catalog"));
BENCHMARK(Prepare_sqlite)->Name(named("sqlite_prepare"));
BENCHMARK(Statement_tavik<join6_at>)->Name("Join6/dqsqm2");
BENCHMARK(Statement_sqlite<join6_at>)->Name("Join6/sqlite_prepare");
BENCHMARK(Statement_tavik<join7_at>)->Name("Join7/dqsqm2");
BENCHMARK(Statement_sqlite<join7_at>)->Name("Join7/sqlite_prepare");
BENCHMARK(JoinList6_tavik)->Name("JoinList6/dqsqm2");
BENCHMARK(JoinList6_sqlite)->Name("JoinList6/sqlite_prepare");

// The ratio table, followed by each benchmark's rate in statements per second.
class RateReporter : public tavik::bench::RatioReporter {
 public:
  using RatioReporter::RatioReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    RatioReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("items_per_second");
      if (!run.error_occurred && run.run_type == Run::RT_Iteration && it != run.counters.end())
        rates_[run.benchmark_name()] = it->second.value;
    }
  }

  void print_rates() const {
    std::printf("\n%-32s %14s\n", "statements per second", "rate");
    for (const auto& [name, rate] : rates_) std::printf("%-32s %14.0f\n", name.c_str(), rate);
    // qqopt's share of the whole call: the time per statement that leaving it out saves.
    const auto whole = rates_.find(named("dqsqm2"));
    const auto without = rates_.find(named("dqsqm2_without_qqopt"));
    if (whole != rates_.end() && without != rates_.end() && whole->second > 0 && without->second > 0) {
      const double share = 1.0 - whole->second / without->second;
      std::printf("\nqqopt's share of the dqsqm2 call: %.1f%%\n", 100.0 * share);
    }
    // qqbeag's share, measured the same way (with the descriptor and the program's copy).
    const auto without_generator = rates_.find(named("dqsqm2_without_qqbeag"));
    if (whole != rates_.end() && without_generator != rates_.end() && whole->second > 0 &&
        without_generator->second > 0) {
      const double share = 1.0 - whole->second / without_generator->second;
      std::printf("qqbeag's share of the dqsqm2 call: %.1f%% (with the descriptor and the program's copy)\n",
                  100.0 * share);
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  if (const char* file = std::getenv("SQL_FRONT_HASH"); file != nullptr) return hash_mode(file);
  check_mix();
  check_real_mix(real_catalog_source());
  RateReporter reporter("tavik ns", "sqlite ns");
  const std::string of_mix = " (mix of " + std::to_string(mix_size) + ")";
  reporter.add({"syntax analysis" + of_mix, named("syntax"), named("sqlite_prepare"), 1.0});
  reporter.add({"dqsqm2, mode 5" + of_mix, named("dqsqm2_mode5"), named("sqlite_prepare")});
  reporter.add({"mode 5 over syntax alone", named("dqsqm2_mode5"), named("syntax")});
  reporter.add({"dqsqm2" + of_mix, named("dqsqm2"), named("sqlite_prepare"), 2.0});
  reporter.add({"dqsqm2, mode 5, real catalog" + of_mix, named("dqsqm2_mode5_real_catalog"), named("sqlite_prepare"),
                2.0});
  reporter.add({"real catalog over fake", named("dqsqm2_mode5_real_catalog"), named("dqsqm2_mode5")});
  reporter.add({"dqsqm2, join of 6 tables", "Join6/dqsqm2", "Join6/sqlite_prepare", 2.0});
  reporter.add({"dqsqm2, join of 7 tables", "Join7/dqsqm2", "Join7/sqlite_prepare", 2.0});
  reporter.add({"dqsqm2, six tables listed in FROM", "JoinList6/dqsqm2", "JoinList6/sqlite_prepare", 2.0});
  const int code = tavik::bench::run_with_table(argc, argv, reporter);
  reporter.print_rates();
  return code;
}
