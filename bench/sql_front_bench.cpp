// SQL front-end speed beside SQLite's statement preparation in the same run, over a mix
// of 48 statements with `?` parameters (point SELECTs, INSERTs of 5 values, UPDATEs with
// WHERE, DELETEs, 3-way joins with GROUP BY, CASE with CAST and CASE with a NULL branch,
// IN, EXISTS and NOT EXISTS subqueries, correlated or not, GROUP BY with HAVING, UNIONs
// (one of a CHAR and a VARCHAR column), a JOIN ... USING and a LEFT JOIN, ORDER BY an
// alias, LIKEs with a constant prefix on a VARCHAR and a CHAR column, DECIMAL arithmetic
// and comparisons, EXISTS inside IN three query levels deep and a CHAR column compared
// with an NCHAR column, CASTs to INTEGER and VARCHAR, ROUND, ABS, UPPER and COALESCE,
// SELECT * over a view that is merged, a grouped view joined with a table, which is
// materialised, and an INSERT and an UPDATE of T1, whose checks and column default are
// attached) on the tables T1, T2, T3 and EVENTS and the views V1 and VG of the
// front end's fake dictionary. The stored trees of the views, of T1's checks and of the
// domain checks are written at start-up the way the DDL executor stores them, by the
// writers the front end's tests use. Every dqsqm2 call compiles in
// mode 7, as a client's prepare does: its `?` markers take their types from their context.
// - syntax analysis alone (qqsyna: scan, parse, actions) against sqlite3_prepare_v2 plus
//   sqlite3_finalize, which also analyses and generates code; target: at least as fast;
// - a dqsqm2 call in compile mode 5 (syntax and semantic analysis only), which shows the
//   share of the semantic walk beside the syntax-only case;
// - a whole dqsqm2 call in mode 7 (driver, text conversion, syntax and semantic analysis and the
//   phases that exist, with the fake dictionary and the forward stubs) and the release of
//   its result blocks against the same; target: within 2x;
// - the mode 5 call against the catalog's own readers over a SYSDB booted for the run, whose
//   catalog holds the fake dictionary's objects (bench/fake_catalog_rows.h) and whose system
//   databank holds their tables, compiled for the engine thread's session as the fake
//   catalog's ident: the real catalog's price beside SQLite's prepare (target: within 2x)
//   and beside the fake dictionary.
// Syntax analysis runs in a compile context set up once: its workspace is rewound before
// each statement and its memory pool renewed with each mix, in memory already touched;
// what the dqsqm2 figures add is the driver with its own memory and the later phases.
// One iteration compiles the whole mix; the table after the console output gives the
// rates in statements per second beside the ratios. Before timing, every statement must
// compile without a condition on both sides, or the run stops.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/fake_catalog_rows.h"
#include "bench/ratio_table.h"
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
#include "exec/rowlayer/install.h"
#include "kernel/dktras/table_calls_test_support.h"
#include "runtime/platform/word_reservation.h"
#include "runtime/pool/sql_pool.h"
#include "services/sessions/sessions.h"
#include "services/stmtpool/shared_pool.h"
#include "types/sqlsupport/statement_types.h"

namespace {

using namespace tavik::compiler;

// The mix, with the statement type that syntax analysis gives each statement and the one
// it has after semantic analysis (a query whose result cannot be updated is read-only).
struct Statement {
  std::string_view sql;
  std::int32_t type;
  std::int32_t analysed_type;
};

namespace st = tavik::statement_type;
constexpr std::array<Statement, 48> mix = {{
    {"SELECT id, a, name FROM t1 WHERE id = ?", st::query_updatable, st::query_updatable},
    {"SELECT a FROM t1 WHERE id = ?", st::query_updatable, st::query_updatable},
    {"SELECT id, t1_id, b FROM t2 WHERE id = ?", st::query_updatable, st::query_updatable},
    {"SELECT c, d, r FROM t3 WHERE id = ?", st::query_updatable, st::query_updatable},
    {"SELECT name FROM t1 WHERE id = ? AND a = ?", st::query_updatable, st::query_updatable},
    {"SELECT t2_id, c FROM t3 WHERE id = ?", st::query_updatable, st::query_updatable},
    {"SELECT b FROM t2 WHERE t1_id = ? AND id = ?", st::query_updatable, st::query_updatable},
    {"INSERT INTO t3 (id, t2_id, c, d, r) VALUES (?, ?, ?, ?, ?)", st::insert_values, st::insert_values},
    {"INSERT INTO t3 VALUES (?, ?, ?, ?, ?)", st::insert_values, st::insert_values},
    {"INSERT INTO t3 (r, d, c, t2_id, id) VALUES (?, ?, ?, ?, ?)", st::insert_values, st::insert_values},
    {"UPDATE t1 SET a = ? WHERE id = ?", st::update_searched, st::update_searched},
    {"UPDATE t3 SET c = ?, d = ? WHERE id = ?", st::update_searched, st::update_searched},
    {"UPDATE t2 SET b = b + ? WHERE t1_id = ? AND id > ?", st::update_searched, st::update_searched},
    {"DELETE FROM t2 WHERE id = ?", st::delete_searched, st::delete_searched},
    {"DELETE FROM t3 WHERE t2_id = ? AND c > ?", st::delete_searched, st::delete_searched},
    {"SELECT t1.a, COUNT(*) FROM t1 JOIN t2 ON t2.t1_id = t1.id JOIN t3 ON t3.t2_id = t2.id "
     "WHERE t3.c > 10 GROUP BY t1.a",
     st::query_updatable, st::query_read_only},
    {"SELECT t1.a, SUM(t3.c) FROM t1 JOIN t2 ON t2.t1_id = t1.id JOIN t3 ON t3.t2_id = t2.id "
     "WHERE t2.b = ? GROUP BY t1.a",
     st::query_updatable, st::query_read_only},
    {"SELECT t1.name, t2.b, COUNT(*), MAX(t3.d) FROM t1 JOIN t2 ON t2.t1_id = t1.id "
     "JOIN t3 ON t3.t2_id = t2.id WHERE t3.c > ? AND t1.id < ? GROUP BY t1.name, t2.b",
     st::query_updatable, st::query_read_only},
    {"SELECT t2.b, AVG(t3.c), MIN(t3.r) FROM t1 JOIN t2 ON t2.t1_id = t1.id JOIN t3 ON t3.t2_id = t2.id "
     "WHERE t1.a = ? GROUP BY t2.b HAVING COUNT(*) > ?",
     st::query_updatable, st::query_read_only},
    {"SELECT t1.id, COUNT(t3.id) FROM t1 JOIN t2 ON t2.t1_id = t1.id JOIN t3 ON t3.t2_id = t2.id "
     "WHERE t3.d BETWEEN ? AND ? GROUP BY t1.id",
     st::query_updatable, st::query_read_only},
    {"SELECT id, CASE WHEN c > ? THEN CAST(c AS DECIMAL(10,2)) ELSE 0 END FROM t3 WHERE t2_id = ?",
     st::query_updatable, st::query_updatable},
    {"SELECT id, CASE a WHEN 'x' THEN 1 WHEN 'y' THEN 2 ELSE 3 END FROM t1 WHERE id > ?", st::query_updatable,
     st::query_updatable},
    {"SELECT id FROM t1 WHERE id IN (SELECT t1_id FROM t2 WHERE b = ?)", st::query_updatable,
     st::query_updatable},
    {"SELECT id FROM t2 WHERE NOT EXISTS (SELECT id FROM t3 WHERE t3.t2_id = t2.id AND c > ?)",
     st::query_updatable, st::query_updatable},
    {"SELECT t2_id, COUNT(*) FROM t3 GROUP BY t2_id HAVING COUNT(*) > ?", st::query_updatable,
     st::query_read_only},
    {"SELECT id FROM t1 WHERE a = ? UNION SELECT t1_id FROM t2 WHERE b = ?", st::query_updatable,
     st::query_read_only},
    {"SELECT id, name FROM t1 WHERE a LIKE 'ab%'", st::query_updatable, st::query_updatable},
    {"SELECT id FROM t1 WHERE name LIKE 'ab%'", st::query_updatable, st::query_updatable},
    {"SELECT c + d, c * d, c / 2, c - 1.5, d * 3 FROM t3 WHERE c > d AND d <= ? AND c * 2 < d + 1",
     st::query_updatable, st::query_updatable},
    {"SELECT id FROM t1 WHERE id IN (SELECT t1_id FROM t2 WHERE EXISTS "
     "(SELECT id FROM t3 WHERE t3.t2_id = t2.id AND c > ?))",
     st::query_updatable, st::query_updatable},
    // Both binary-collated: CODE = LABEL would compare two collations (-12637).
    {"SELECT qty FROM events WHERE word = note", st::query_updatable, st::query_updatable},
    {"SELECT * FROM t1 JOIN t2 USING (id)", st::query_updatable, st::query_read_only},
    {"SELECT t1.id, t2.b FROM t1 LEFT JOIN t2 ON t2.t1_id = t1.id WHERE t1.id = ?", st::query_updatable,
     st::query_read_only},
    {"SELECT id FROM t2 WHERE EXISTS (SELECT * FROM t3 WHERE t3.t2_id = t2.id)", st::query_updatable,
     st::query_updatable},
    {"SELECT id, b AS bb FROM t2 WHERE id > ? ORDER BY bb", st::query_updatable, st::query_read_only},
    {"SELECT t1_id, SUM(b), AVG(id) FROM t2 GROUP BY t1_id HAVING COUNT(*) > ?", st::query_updatable,
     st::query_read_only},
    {"SELECT id, CASE WHEN b > ? THEN b ELSE NULL END FROM t2", st::query_updatable, st::query_updatable},
    {"SELECT name FROM t1 UNION SELECT a FROM t1", st::query_updatable, st::query_read_only},
    {"SELECT * FROM v1", st::query_updatable, st::query_updatable},
    {"SELECT t1.name, vg.n FROM t1, vg WHERE vg.t1_id = t1.id", st::query_updatable, st::query_read_only},
    {"INSERT INTO t1 (id, a) VALUES (?, ?)", st::insert_values, st::insert_values},
    {"UPDATE t1 SET id = ?, a = ? WHERE id = ?", st::update_searched, st::update_searched},
    {"SELECT CAST(c AS INTEGER) FROM t3 WHERE id = ?", st::query_updatable, st::query_updatable},
    {"SELECT CAST(d AS VARCHAR(20)) FROM t3 WHERE id = ?", st::query_updatable, st::query_updatable},
    {"SELECT ROUND(c, 2) FROM t3 WHERE t2_id = ?", st::query_updatable, st::query_updatable},
    {"SELECT ABS(d) FROM t3 WHERE t2_id = ?", st::query_updatable, st::query_updatable},
    {"SELECT UPPER(a) FROM t1 WHERE id = ?", st::query_updatable, st::query_updatable},
    {"SELECT COALESCE(a, name) FROM t1 WHERE id = ?", st::query_updatable, st::query_updatable},
}};
constexpr auto mix_size = static_cast<std::int64_t>(mix.size());

// The fake dictionary's tables as SQLite declares them, with T1's second index.
constexpr std::string_view sqlite_schema =
    "CREATE TABLE t1 (id INTEGER PRIMARY KEY, a VARCHAR(20), name CHAR(30) DEFAULT 'none');"
    "CREATE INDEX t1_a ON t1 (a, id DESC);"
    "CREATE TABLE t2 (id INTEGER PRIMARY KEY, t1_id INTEGER, b INTEGER);"
    "CREATE TABLE t3 (id INTEGER PRIMARY KEY, t2_id INTEGER, c NUMERIC(10, 5), d DECIMAL(10), r FLOAT);"
    "CREATE TABLE events (qty SMALLINT, note NVARCHAR(40), label NCHAR(10), code CHAR(8), word CHAR(8));"
    "CREATE VIEW v1 AS SELECT id, a FROM t1 WHERE id > 0;"
    "CREATE VIEW vg AS SELECT t1_id, COUNT(*) AS n FROM t2 GROUP BY t1_id;";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "sql_front_bench: %s\n", what.c_str());
  std::exit(1);
}

// The statements in their two forms: one byte a character (syntax analysis) and the
// three-byte storage form that dqsqm2 takes.
struct Text {
  std::vector<std::uint8_t> text8;
  std::vector<std::uint8_t> text3;
  std::int32_t length = 0;
};

std::vector<Text> texts() {
  std::vector<Text> out;
  for (const Statement& statement : mix) {
    const std::string_view sql = statement.sql;
    Text t;
    t.text8.assign(sql.begin(), sql.end());
    t.text8.push_back(0);
    for (char ch : sql) t.text3.insert(t.text3.end(), {0, 0, static_cast<std::uint8_t>(ch)});
    t.length = static_cast<std::int32_t>(sql.size());
    out.push_back(std::move(t));
  }
  return out;
}

constexpr std::int32_t vg_id = 1025;

// The fake dictionary's fixture with the grouped view VG over T2, and every table
// privilege on BOB's tables T2 and T3 for the current ident, which the mix changes.
fake::Catalog bench_catalog() {
  fake::Catalog k = fake::fixture();
  namespace p = reader::privilege;
  for (const std::int32_t table : {1002, 1003})
    k.table_privileges.push_back({table, k.ident, {p::select, p::insert, p::delete_, p::update}, 0});
  k.tables.push_back(fake::app_view("VG", vg_id, {"T1_ID", "N"}));
  return k;
}

// Stored trees as the DDL executor writes them, by the writers the front end's tests use:
// the fixture's checks of T1, its view V1 and its domain checks, and the grouped view VG.
void install_stored_trees(fake::FakeDictionary& dictionary) {
  namespace ct = tavik::compiler::testing;
  const std::int32_t session = ct::reporting_session;
  std::vector<std::uint8_t> vg =
      ct::view_image(session, "CREATE VIEW VG AS SELECT T1_ID, COUNT(*) AS N FROM T2 GROUP BY T1_ID");
  if (vg.empty() || !ct::store_view(dictionary, vg_id, std::move(vg)) ||
      !ct::install_fixture_trees(dictionary, session))
    fail("stored trees not written");
}

// The process's SQL pool, the forward stubs in their defaults and the fake dictionary
// installed with its stored trees: what every compilation of the front end needs around
// it.
class FrontEnd {
 public:
  FrontEnd() : pool_(tavik::reserve_word_array(pool_words)), dictionary_(bench_catalog()) {
    if (!pool_) fail("no SQL pool");
    pool_.get()[0] = 0x7FFFFFFF;  // extension budget: unlimited
    std::int32_t size = pool_words;
    if (dgspc2_c(pool_.get(), &size, -4) < 0) fail("SQL pool not formatted");
    dbdyn2 = pool_.get();
    tavik::compiler::testing::install_session();
    stubs::reset_stubs();
    dictionary_.install();
    install_stored_trees(dictionary_);
  }
  ~FrontEnd() {
    tavik::compiler::testing::remove_session();
    dbdyn2 = nullptr;
    stubs::reset_stubs();
  }
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  const fake::FakeDictionary& dictionary() const { return dictionary_; }
  // The catalog with its stored trees.
  fake::Catalog catalog() { return dictionary_.catalog(); }

 private:
  static constexpr std::int32_t pool_words = 1 << 20;
  tavik::ReservedWordArray pool_;
  fake::FakeDictionary dictionary_;
};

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

// One dqsqm2 call over a statement.
std::array<std::int32_t, result::words> compile(const Text& t, std::int32_t mode = mode_host_rule_only) {
  std::array<std::int32_t, result::words> r{};
  std::array<std::int32_t, option::words> options{};
  options[option::mode] = mode;
  options[option::value] = 5;
  options[option::session] = tavik::compiler::testing::reporting_session;
  std::int32_t offset = 0;
  dqsqm2(r.data(), t.text3.data(), &offset, &t.length, nullptr, options.data(), nullptr, nullptr);
  return r;
}

void free_block(std::int32_t handle) {
  if (handle != 0) dgspc2_c(dbdyn2, &handle, 0);
}

// Frees the blocks that a dqsqm2 call handed to its caller, as SQLite's finalize does.
void release(const std::array<std::int32_t, result::words>& r) {
  free_block(r[result::descriptor]);
  free_block(r[result::program]);
  for (std::int32_t s = r[result::sections]; s != 0;) {
    const std::int32_t next = dbdyn2[s - 1 + section_record::link];
    free_block(s);
    s = next;
  }
  // Nothing publishes a program here: the entry the look-up created goes again.
  std::int32_t entry = r[result::entry];
  if (entry != 0) dsdsh2(&entry);
}

// SQLite's in-memory database with the same tables.
class Sqlite {
 public:
  Sqlite() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) fail("sqlite3_open failed");
    char* message = nullptr;
    if (sqlite3_exec(db_, std::string(sqlite_schema).c_str(), nullptr, nullptr, &message) != SQLITE_OK)
      fail(std::string("SQLite schema: ") + (message != nullptr ? message : "?"));
  }
  ~Sqlite() { sqlite3_close(db_); }
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;

  // Prepares and finalizes one statement; the prepare's code.
  int prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    const int code = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    sqlite3_finalize(statement);
    return code;
  }
  const char* message() const { return sqlite3_errmsg(db_); }

 private:
  sqlite3* db_ = nullptr;
};

// The mix against the catalog's own readers: a SYSDB booted into a folder of its own, the
// engine started on it, the fake catalog (with its stored trees) written into the catalog
// tables and its base tables created in the system databank, and the engine thread's
// session acting as the fake catalog's ident with its path. The compilations run for that
// session (the reporting session meanwhile).
class RealCatalog {
 public:
  explicit RealCatalog(const fake::Catalog& k) {
    namespace rows = tavik::testing::catalog_rows;
    if (!sysdb_.booted()) fail("SYSDB not booted: " + std::to_string(sysdb_.status()));
    tavik::images::register_internal_images();
    tavik::exec::rowlayer::install_row_layer();
    if (tavik::testing::start_generator() != 0) fail("engine not started");
    started_ = true;
    if (tavik::testing::open_thread_statements() != 0) fail("thread statements not opened");
    rows::insert_catalog_structure();
    rows::insert_catalog_structure(rows::compiler_reader_tables);
    reset_readers();
    rows::insert(tavik::bench::FakeCatalogRows(k, stored::tree_version).records());
    for (const fake::Table& t : k.tables) {
      if (t.view || t.keylen <= 0 || t.reclen <= 0) continue;
      constexpr std::int32_t ordinary_table = 11;
      const auto made = tavik::kernel::testing::create_table(tavik::bench::FakeCatalogRows::system_databank,
                                                             ordinary_table, t.id, t.keylen, t.reclen);
      if (made.status != 0) fail("table " + t.name + " not created: " + std::to_string(made.status));
      tavik::kernel::testing::close_table(made.entry, t.id);
    }
    session_ = rows::session_status()[1];
    namespace ub = tavik::exec::usr_block;
    dbdyn2[session_ - 1 + ub::tran_diag_size] = std::numeric_limits<std::int32_t>::max();
    namespace cr = tavik::testing::compreaders;
    cr::set_ident(session_, k.ident);
    if (cr::set_path(session_, k.path) != 0) fail("SQL path not set");
    tavik::compiler::testing::reporting_session = session_;
  }
  ~RealCatalog() {
    tavik::compiler::testing::reporting_session = 0;
    if (started_) tavik::testing::stop_engine();
    tavik::exec::remove_row_access_layer();
  }
  RealCatalog(const RealCatalog&) = delete;
  RealCatalog& operator=(const RealCatalog&) = delete;

 private:
  tavik::testing::BootedSysdb sysdb_;
  bool started_ = false;
  std::int32_t session_ = 0;
};

// The fake catalog with the stored trees the fake variant writes, for the real catalog.
fake::Catalog catalog_with_trees() {
  FrontEnd front;
  return front.catalog();
}

std::string conditions() {
  std::string out;
  for (const tavik::compiler::testing::Condition& k : tavik::compiler::testing::reported())
    out += " " + std::to_string(k.code) + " '" + k.text + "'";
  return out;
}

// Every statement compiles on both sides without a condition; else the run stops.
void check_mix() {
  const FrontEnd front;
  auto t = texts();
  SyntaxContext syntax;
  Sqlite sqlite;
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
  Sqlite sqlite;
  for (auto _ : state) {
    for (const Statement& statement : mix) benchmark::DoNotOptimize(sqlite.prepare(statement.sql));
  }
  state.SetItemsProcessed(state.iterations() * mix_size);
}

// Names carry the mix's size, so that figures of different mixes are not compared.
std::string named(std::string_view what) {
  return "Mix" + std::to_string(mix_size) + "/" + std::string(what);
}

BENCHMARK(Syntax_tavik)->Name(named("syntax"));
BENCHMARK(Analyse_tavik)->Name(named("dqsqm2_mode5"));
BENCHMARK(Compile_tavik)->Name(named("dqsqm2"));
BENCHMARK(Analyse_real)->Name(named("dqsqm2_mode5_real_catalog"));
BENCHMARK(Prepare_sqlite)->Name(named("sqlite_prepare"));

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
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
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
  const int code = tavik::bench::run_with_table(argc, argv, reporter);
  reporter.print_rates();
  return code;
}
