// The stored-routine compiler on the request path, beside SQLite's statement preparation
// in the same run:
// - a client's `CALL p(?, ?)` answered from the shared pool (status 5: the text is parsed
//   and p resolved before the lookup, no pass runs), against sqlite3_prepare_v2 plus
//   sqlite3_finalize of `INSERT INTO t2 VALUES (?, ?)`; target: at least as fast;
// - a check-only compile (request kind 0) of a 40-line procedure holding six embedded
//   statements (a SELECT INTO, an INSERT, an UPDATE, a DELETE, a cursor and an IF
//   condition), each compiled through the SQL front end, against SQLite's preparation of
//   a CREATE TRIGGER whose body holds the same six statements; target: within 3x.
// The compiler runs over the front end's fake dictionary (whose ident owns the tables) and
// a process SQL pool with the shared pool's lists, as the compiler's tests set them up.
// Before timing, both compiles must succeed, or the run stops. Run it from a Release build:
// a Debug build with sanitizers says little about the ratios.
// With PSM_COMPILE_HASH set the run times nothing: it prints one line per compile of the
// two texts above and of each line of the file that PSM_COMPILE_HASH names, if there is
// one (a routine text per line, "\n" for a line break), in the request kinds 0, 1, 7, 10,
// 10 with debugging and last 3: the status, the result words that are not handles, a hash
// of the program, descriptor and debugger blocks as far as the compile wrote them, and the
// session's diagnostics; then the shared CALL's. Two builds that print the same lines
// compile alike.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ratio_table.h"
#include "bench/word_hash.h"
#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/driver/compile_records.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_tree_test_support.h"
#include "psm/spcom3.h"
#include "psm/spgci3.h"
#include "psm/spgcs3.h"
#include "psm/spmemc.h"
#include "services/stmtpool/pool_test_support.h"
#include "services/stmtpool/shared_pool.h"
#include "types/sqlsupport/statement_types.h"

namespace {

namespace ub = tavik::exec::usr_block;
namespace rq = tavik::psm::request;
namespace rs = tavik::psm::result;
namespace sd = tavik::exec::section_descriptor;
namespace vd = tavik::psm::frame::variable_description;
namespace emit = tavik::psm::emit;

constexpr const char* psm_bench_procedure =
    "CREATE PROCEDURE work(IN x INTEGER, OUT y INTEGER)\n"
    "MODIFIES SQL DATA\n"
    "BEGIN\n"
    "  DECLARE v INTEGER DEFAULT 0;\n"
    "  DECLARE w INTEGER DEFAULT 0;\n"
    "  DECLARE total INTEGER DEFAULT 0;\n"
    "  DECLARE c CURSOR FOR\n"
    "    SELECT a, c\n"
    "      FROM t\n"
    "     WHERE k = x;\n"
    "  SELECT a\n"
    "    INTO v\n"
    "    FROM t\n"
    "   WHERE k = x;\n"
    "  IF v > 0 THEN\n"
    "    INSERT INTO u (b, k)\n"
    "    VALUES (v, x);\n"
    "  END IF;\n"
    "  UPDATE t\n"
    "     SET c = v\n"
    "   WHERE k = x;\n"
    "  DELETE FROM u\n"
    "   WHERE k = x\n"
    "     AND b = v;\n"
    "  OPEN c;\n"
    "  FETCH c\n"
    "    INTO v, w;\n"
    "  CLOSE c;\n"
    "  SET total = v\n"
    "            + w;\n"
    "  SET y = total;\n"
    "  SET total = total\n"
    "            + 1;\n"
    "  SET w = w\n"
    "        + 1;\n"
    "  SET v = v\n"
    "        + 1;\n"
    "  SET y = total\n"
    "        + v;\n"
    "END";

constexpr const char* psm_bench_call = "CALL p(?, ?)";

// The same six statements in a trigger's body, and the two-value INSERT, for SQLite.
constexpr const char* psm_bench_sqlite_schema =
    "CREATE TABLE t (a INTEGER, c INTEGER, k INTEGER);"
    "CREATE TABLE u (b INTEGER, k INTEGER);"
    "CREATE TABLE t2 (a INTEGER, b INTEGER);";
constexpr const char* psm_bench_sqlite_trigger =
    "CREATE TRIGGER work AFTER INSERT ON t2 BEGIN "
    "SELECT a FROM t WHERE k = new.a; "
    "INSERT INTO u (b, k) SELECT new.b, new.a WHERE new.b > 0; "
    "UPDATE t SET c = new.b WHERE k = new.a; "
    "DELETE FROM u WHERE k = new.a AND b = new.b; "
    "SELECT a, c FROM t WHERE k = new.a; "
    "SELECT CASE WHEN new.b > 0 THEN 1 ELSE 0 END; "
    "END";
constexpr const char* psm_bench_sqlite_insert = "INSERT INTO t2 VALUES (?, ?)";

// The compiler's catalog: the tests' tables and procedures, P taking two IN parameters.
tavik::compiler::fake::Catalog psm_bench_catalog() {
  tavik::compiler::fake::Catalog k = tavik::psm::testing::routine_catalog();
  for (auto& r : k.routines) {
    if (r.schema == "APP" && r.name == "P") r.parameters = {{"A", 1}, {"B", 1}};
  }
  // The compiling ident owns the tables and holds every privilege on them.
  for (auto& t : k.tables) {
    t.owner = k.ident;
    k.table_privileges.push_back({t.id, k.ident, {1, 2, 3, 4, 5, 6}, 0});
  }
  return k;
}

// The hash of a compile's blocks counts only what the compile wrote, and no handle: the
// pool's rounding of a record and where it places one depend on the records it handed out
// earlier, not on the compile.

// A chain of the debugger's variable descriptions, each by what it holds (a row's
// description followed by its fields'), its links left out.
void add_descriptions(tavik::bench::WordHash& h, std::int32_t d) {
  for (; d != 0; d = tavik::pool_record(d)[vd::next]) {
    const std::int32_t* w = tavik::pool_record(d);
    const std::int32_t words = vd::name + (std::max(w[vd::name_length], 0) + 3) / 4;
    for (std::int32_t k = 0; k < words; ++k) h.add(k == vd::next || k == vd::sub_chain ? 0 : w[k]);
    add_descriptions(h, w[vd::sub_chain]);
  }
  h.add(0);
}

// A descriptor holds its length in words.
void add_descriptor(tavik::bench::WordHash& h, std::int32_t d) {
  h.add_block(d, d == 0 ? 0 : tavik::pool_record(d)[tavik::compiler::descriptor::size_words / 4]);
}

// The source positions end at the first entry of offset 0, the word that closes them.
std::int32_t positions_written(std::int32_t positions) {
  if (positions == 0) return 0;
  const std::int32_t words = tavik::sql_pool_record_words(dbdyn2, positions);
  std::int32_t end = 0;
  while (end + emit::position_words < words && tavik::pool_record(positions)[end] != 0)
    end += emit::position_words;
  return end + 1;
}

// The program with its data image after it, the descriptor, the source positions, and the
// debugger's list of compound statements, each entry {id, chain of descriptions} up to -1.
void add_compiled_blocks(tavik::bench::WordHash& h, const std::array<std::int32_t, rs::words>& r) {
  const std::int32_t program = r[rs::program];
  h.add_block(program, program == 0 ? 0
                                    : tavik::pool_record(program)[sd::storage_offset] +
                                          tavik::pool_record(program)[sd::storage_size]);
  add_descriptor(h, r[rs::descriptor]);
  h.add_block(r[rs::debugger_positions], positions_written(r[rs::debugger_positions]));
  const std::int32_t variables = r[rs::debugger_variables];
  if (variables == 0) return h.add(0);
  const std::int32_t words = tavik::sql_pool_record_words(dbdyn2, variables);
  const std::int32_t* list = tavik::pool_record(variables);
  for (std::int32_t e = 0; e + 1 < words && list[e] != -1; e += 2) {
    h.add(list[e]);
    add_descriptions(h, list[e + 1]);
  }
  h.add(-1);
}

// The process SQL pool with the shared pool's lists and two sessions of one name, as the
// compiler's shared-pool tests make them.
class PsmBenchEnvironment : public tavik::testing::SharedPoolTest {
 public:
  void TestBody() override {}
  bool start() {
    SetUp();
    if (HasFatalFailure()) return false;
    tavik::psm::stub_state() = tavik::psm::StubState{};
    first_ = prepared_session("ALICE");
    second_ = prepared_session("ALICE");
    word(first_, ub::sqldb_did) = word(first_, ub::transdb_did);
    word(second_, ub::sqldb_did) = word(second_, ub::transdb_did);
    return true;
  }
  void stop() { TearDown(); }

  std::array<std::int32_t, rs::words> compile(std::int32_t session, std::string_view text, std::int32_t kind,
                                              std::int32_t debugging = 0) {
    // The text in its 3-byte form is made once, outside what is timed: SQLite's side is
    // handed its text as it is too.
    if (text != narrow_) {
      narrow_ = text;
      national_.clear();
      for (const char c : text) national_.insert(national_.end(), {0, 0, static_cast<std::uint8_t>(c)});
    }
    std::array<std::int32_t, rq::words> request{};
    request[rq::kind] = kind;
    request[rq::session] = session;
    request[rq::debugging] = debugging;
    std::array<std::int32_t, rs::words> result{};
    std::int32_t position = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    const std::array<std::int32_t, 1> no_types{0};
    const std::int32_t no_name = 0;
    spdis5(result.data(), national_.data(), &position, &length, no_types.data(), request.data(), nullptr, &no_name);
    return result;
  }
  // The CALL compiled once and a program published into the entry its lookup reserved, as
  // the request layer does after the first compile: later compiles of the text under the
  // same name and path share it. Until the routine's program generator is wired the first
  // compile ends without a program, so the program published is the shared-pool tests'
  // stand-in; the shared compile timed does not read it.
  bool publish_call() {
    const auto first = compile(first_, psm_bench_call, 1);
    if (first[rs::shared_entry] == 0) return false;
    entry_ = first[rs::shared_entry];
    const std::int32_t program = SharedPoolTest::program(4);
    word(program, tavik::exec::section_descriptor::program_type) = tavik::statement_type::call;
    publisher_ = publish(first_, entry_, program);
    word(publisher_, tavik::exec::com::snd) = alloc(4);
    return true;
  }
  // One shared compile of the CALL, and the close of its use.
  bool shared_call() {
    const auto shared = compile(second_, psm_bench_call, 1);
    if (shared[rs::status] != rs::shared) return false;
    close_use(second_, entry_, shared[rs::data_area]);
    return true;
  }
  bool check_procedure() { return compile(first_, psm_bench_procedure, 0)[rs::status] == 0; }
  // One line of the hash mode: what a compile of the text gave, whose blocks then go back.
  void print_compile(const std::string& label, std::string_view text, std::int32_t kind,
                     std::int32_t debugging) {
    const auto r = compile(first_, text, kind, debugging);
    tavik::bench::WordHash h;
    for (const std::int32_t k : {rs::status, rs::report_status, rs::type}) h.add(r[k]);
    add_compiled_blocks(h, r);
    h.add(r[rs::data_area] == 0 ? 0 : r[rs::data_area] - r[rs::program]);
    std::string diagnostics;
    for (std::int32_t p = first_ + ub::dia_next; p != 0; p = word(p, tavik::exec::dia::next)) {
      if (word(p, tavik::exec::dia::error_number) <= 0) continue;
      const auto length = std::clamp(word(p, tavik::exec::dia::substitution_length), 0, 4 * 64);
      diagnostics += " [" + std::to_string(word(p, tavik::exec::dia::native_error)) + " at " +
                     std::to_string(word(p, tavik::exec::dia::position)) + " '" +
                     std::string(reinterpret_cast<const char*>(&word(p, tavik::exec::dia::substitution)),
                                 static_cast<std::size_t>(p == first_ + ub::dia_next ? 0 : length)) +
                     "']";
    }
    std::printf("kind %d%s %s: status %d type %d hash %016llx%s\n", kind, debugging != 0 ? "d" : "",
                label.c_str(), r[rs::status], r[rs::type], static_cast<unsigned long long>(h.value()),
                diagnostics.c_str());
    clear_diagnostics(first_);
    if (r[rs::status] == rs::shared) {
      close_use(first_, r[rs::shared_entry], r[rs::data_area]);
    } else if (std::int32_t entry = r[rs::shared_entry]; entry != 0) {
      dsdsh2(&entry);
    }
    for (const std::int32_t k : {rs::program, rs::descriptor, rs::debugger_positions, rs::debugger_variables})
      tavik::pool_free(r[k]);
  }
  // The shared CALL's line of the hash mode, after the CALL's program is published.
  void print_shared_call() {
    const bool published = publish_call();
    const auto r = compile(second_, psm_bench_call, 1);
    tavik::bench::WordHash h;
    add_descriptor(h, r[rs::descriptor]);
    std::printf("shared call: published %d status %d type %d hash %016llx\n", published ? 1 : 0,
                r[rs::status], r[rs::type], static_cast<unsigned long long>(h.value()));
  }
  // The status of a compile that failed and the session's first diagnostic.
  void explain(const std::string& text, std::int32_t kind) {
    const auto r = compile(first_, text, kind);
    std::fprintf(stderr, "status %d\n", r[rs::status]);
    for (std::int32_t p = word(first_, ub::dia_next); p != 0; p = word(p, tavik::exec::dia::next)) {
      std::fprintf(stderr, "diagnostic %d at %d\n", word(p, tavik::exec::dia::native_error),
                   word(p, tavik::exec::dia::position));
    }
  }

 private:
  void clear_diagnostics(std::int32_t session) {
    std::int32_t& first = word(session + ub::dia_next, tavik::exec::dia::next);
    while (first != 0) first = tavik::pool_free(first);
    word(session + ub::dia_next, tavik::exec::dia::error_number) = 0;
    word(session, ub::total_error_count) = 0;
  }
  std::int32_t prepared_session(const char* name) {
    const std::int32_t session = new_session();
    word(session, ub::tran_diag_size) = 10;
    const std::int32_t level = word(session, ub::lvl);
    auto* bytes = reinterpret_cast<std::uint8_t*>(&word(level, tavik::exec::lvl::name));
    std::fill_n(bytes, 128, ' ');
    for (std::size_t k = 0; name[k] != 0; ++k) bytes[k] = static_cast<std::uint8_t>(name[k]);
    auto* path = reinterpret_cast<std::uint8_t*>(&word(level, tavik::exec::lvl::path));
    // The path: the schema APP alone.
    std::fill_n(path, tavik::exec::lvl::path_bytes, 255);
    path[0] = 0;
    std::fill_n(path + 1, 128, ' ');
    path[1] = 'A';
    path[2] = 'P';
    path[3] = 'P';
    word(session, ub::next_read_write_mode) = 1;
    return session;
  }
  std::string narrow_;
  std::vector<std::uint8_t> national_;
  std::int32_t first_ = 0;
  std::int32_t second_ = 0;
  std::int32_t entry_ = 0;
  std::int32_t publisher_ = 0;
};

PsmBenchEnvironment* psm_bench_env = nullptr;
sqlite3* psm_bench_db = nullptr;

void psm_bench_fail(const char* what) {
  std::fprintf(stderr, "psm_compile_bench: %s\n", what);
  std::exit(1);
}

void psm_bench_sqlite_prepare(benchmark::State& state, const char* text) {
  for (auto _ : state) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(psm_bench_db, text, -1, &statement, nullptr) != SQLITE_OK) {
      state.SkipWithError(sqlite3_errmsg(psm_bench_db));
      return;
    }
    sqlite3_finalize(statement);
  }
}

void BM_SharedCall(benchmark::State& state) {
  for (auto _ : state) {
    if (!psm_bench_env->shared_call()) {
      state.SkipWithError("the CALL was not shared");
      return;
    }
  }
}
void BM_SqliteInsertPrepare(benchmark::State& state) { psm_bench_sqlite_prepare(state, psm_bench_sqlite_insert); }
void BM_CheckProcedure(benchmark::State& state) {
  for (auto _ : state) {
    if (!psm_bench_env->check_procedure()) {
      state.SkipWithError("the procedure did not compile");
      return;
    }
  }
}
void BM_SqliteTriggerPrepare(benchmark::State& state) { psm_bench_sqlite_prepare(state, psm_bench_sqlite_trigger); }

BENCHMARK(BM_SharedCall);
BENCHMARK(BM_SqliteInsertPrepare);
BENCHMARK(BM_CheckProcedure);
BENCHMARK(BM_SqliteTriggerPrepare);

// The request kinds of the hash mode, the store last: it may enter what it compiles.
struct PsmBenchHashKind {
  std::int32_t kind;
  std::int32_t debugging;
};
constexpr std::array<PsmBenchHashKind, 6> psm_bench_hash_kinds{{{0, 0},
                                                                {1, 0},
                                                                {rq::kind_execute, 0},
                                                                {rq::kind_generate, 0},
                                                                {rq::kind_generate, 1},
                                                                {rq::kind_store, 0}}};

// The routine texts of the hash mode: the bench's own, then the file's.
std::vector<std::string> psm_bench_hash_texts(const char* file) {
  std::vector<std::string> texts{psm_bench_procedure, psm_bench_call};
  if (*file == '\0') return texts;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    std::string text;
    for (std::size_t k = 0; k < line.size(); ++k) {
      if (line[k] == '\\' && k + 1 < line.size() && line[k + 1] == 'n') {
        text += '\n';
        ++k;
      } else {
        text += line[k];
      }
    }
    texts.push_back(text);
  }
  return texts;
}

int psm_bench_hash_mode(PsmBenchEnvironment& env, const char* file) {
  const std::vector<std::string> texts = psm_bench_hash_texts(file);
  for (const PsmBenchHashKind k : psm_bench_hash_kinds) {
    for (std::size_t i = 0; i < texts.size(); ++i)
      env.print_compile("text " + std::to_string(i), texts[i], k.kind, k.debugging);
  }
  env.print_shared_call();
  env.stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tavik::compiler::fake::FakeDictionary fake{psm_bench_catalog()};
  fake.install();
  PsmBenchEnvironment env;
  if (!env.start()) psm_bench_fail("the engine fixture did not start");
  if (const char* file = std::getenv("PSM_COMPILE_HASH"); file != nullptr)
    return psm_bench_hash_mode(env, file);
  psm_bench_env = &env;
  if (sqlite3_open(":memory:", &psm_bench_db) != SQLITE_OK ||
      sqlite3_exec(psm_bench_db, psm_bench_sqlite_schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    psm_bench_fail("SQLite's tables");
  }
  if (!env.check_procedure()) {
    env.explain(psm_bench_procedure, 0);
    psm_bench_fail("the procedure does not compile");
  }
  if (!env.publish_call()) {
    env.explain(psm_bench_call, 1);
    psm_bench_fail("the CALL does not compile");
  }
  if (!env.shared_call()) psm_bench_fail("the CALL is not taken from the shared pool");
  tavik::bench::RatioReporter reporter("tavik ns", "sqlite ns");
  reporter.add({"CALL p(?, ?) from the shared pool", "BM_SharedCall", "BM_SqliteInsertPrepare", 1.0});
  reporter.add({"check of a 40-line procedure", "BM_CheckProcedure", "BM_SqliteTriggerPrepare", 3.0});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print();
  sqlite3_close(psm_bench_db);
  env.stop();
  benchmark::Shutdown();
  return 0;
}
