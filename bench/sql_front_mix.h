// The front end's statement mix: 50 statements with `?` parameters over the tables and
// views of the front end's fake dictionary, the catalog they compile against (the fake
// dictionary with its stored trees, or the same objects written into a booted SYSDB's
// catalog for the catalog's own readers) and one dqsqm2 call over a statement. The
// benchmark of the front end times the mix; tests compile it through every phase.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "bench/fake_catalog_rows.h"
#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/driver/compile_records.h"
#include "compiler/front/semantic/stored_tree_images.h"
#include "compiler/front/semantic/stored_trees.h"
#include "compiler/front/workspace/compile_context.h"
#include "compiler/front/workspace/forward_stubs.h"
#include "compiler/front/workspace/session_test_support.h"
#include "dictionary/boot/generator_start_test_support.h"
#include "dictionary/compreaders/compreaders_test_support.h"
#include "dictionary/images/internal_images.h"
#include "exec/da2/row_access_layer.h"
#include "exec/records/request_layout.h"
#include "exec/rowlayer/install.h"
#include "kernel/dktras/table_calls_test_support.h"
#include "runtime/platform/word_reservation.h"
#include "runtime/pool/sql_pool.h"
#include "services/stmtpool/shared_pool.h"
#include "types/sqlsupport/statement_types.h"

namespace tavik::bench::front_mix {

using namespace tavik::compiler;

// The mix, with the statement type that syntax analysis gives each statement and the one
// it has after semantic analysis (a query whose result cannot be updated is read-only).
struct Statement {
  std::string_view sql;
  std::int32_t type;
  std::int32_t analysed_type;
};

namespace st = tavik::statement_type;
inline constexpr std::array<Statement, 50> mix = {{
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
    // Joins whose order is searched: six tables exhaustively, seven by pairwise interchange.
    {"SELECT a.id, f.c FROM t1 a, t2 b, t3 c, t1 d, t2 e, t3 f WHERE b.t1_id = a.id AND c.t2_id = b.id "
     "AND d.id = a.id AND e.t1_id = d.id AND f.t2_id = e.id AND a.id = ?",
     st::query_updatable, st::query_read_only},
    {"SELECT a.id, f.c, g.note FROM t1 a, t2 b, t3 c, t1 d, t2 e, t3 f, events g WHERE b.t1_id = a.id "
     "AND c.t2_id = b.id AND d.id = a.id AND e.t1_id = d.id AND f.t2_id = e.id AND g.qty = c.id AND a.id = ?",
     st::query_updatable, st::query_read_only},
}};
// Where the joins of six and seven tables stand in the mix.
inline constexpr std::size_t join6_at = 48;
inline constexpr std::size_t join7_at = 49;
inline constexpr auto mix_size = static_cast<std::int64_t>(mix.size());

[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "statement mix: %s\n", what.c_str());
  std::exit(1);
}

// The statements in their two forms: one byte a character (syntax analysis) and the
// three-byte storage form that dqsqm2 takes.
struct Text {
  std::vector<std::uint8_t> text8;
  std::vector<std::uint8_t> text3;
  std::int32_t length = 0;
};

inline Text text_of(std::string_view sql) {
  Text t;
  t.text8.assign(sql.begin(), sql.end());
  t.text8.push_back(0);
  for (char ch : sql) t.text3.insert(t.text3.end(), {0, 0, static_cast<std::uint8_t>(ch)});
  t.length = static_cast<std::int32_t>(sql.size());
  return t;
}

inline std::vector<Text> texts() {
  std::vector<Text> out;
  for (const Statement& statement : mix) out.push_back(text_of(statement.sql));
  return out;
}

inline constexpr std::int32_t vg_id = 1025;

// The fake dictionary's fixture with the grouped view VG over T2, and every table
// privilege on BOB's tables T2 and T3 for the current ident, which the mix changes.
inline fake::Catalog bench_catalog() {
  fake::Catalog k = fake::fixture();
  namespace p = reader::privilege;
  for (const std::int32_t table : {1002, 1003})
    k.table_privileges.push_back({table, k.ident, {p::select, p::insert, p::delete_, p::update}, 0});
  k.tables.push_back(fake::app_view("VG", vg_id, {"T1_ID", "N"}));
  return k;
}

// Stored trees as the DDL executor writes them, by the writers the front end's tests use:
// the fixture's checks of T1, its view V1 and its domain checks, and the grouped view VG.
inline void install_stored_trees(fake::FakeDictionary& dictionary) {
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

// One dqsqm2 call over a statement.
inline std::array<std::int32_t, result::words> compile(const Text& t, std::int32_t mode = mode_host_rule_only) {
  std::array<std::int32_t, result::words> r{};
  std::array<std::int32_t, option::words> options{};
  options[option::mode] = mode;
  options[option::value] = 5;
  options[option::session] = tavik::compiler::testing::reporting_session;
  std::int32_t offset = 0;
  dqsqm2(r.data(), t.text3.data(), &offset, &t.length, nullptr, options.data(), nullptr, nullptr);
  return r;
}

inline void free_block(std::int32_t handle) {
  if (handle != 0) dgspc2_c(dbdyn2, &handle, 0);
}

// Frees the blocks that a dqsqm2 call handed to its caller, as SQLite's finalize does.
inline void release(const std::array<std::int32_t, result::words>& r) {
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

// The objects of the system's own schemas that a booted system databank holds beside the
// user's (~210): each catalog table in SYSTEM and a view of its name in each of the three
// information schemas. The compiler's name lookups must pass them over: none lies in a schema
// of the mix's path.
inline std::vector<tavik::testing::catalog_rows::Record> system_objects() {
  namespace rows = tavik::testing::catalog_rows;
  constexpr std::int32_t first_id = 20'000;  // clear of the fake catalog's ids
  std::vector<rows::Record> out;
  std::int32_t id = first_id;
  for (const tavik::cat::TableLayout& t : tavik::cat::kTables) {
    out.push_back(rows::object(id++, "BASE TABLE", t.name, "SYSTEM"));
    for (const std::string_view schema : {"INFO_SCHEM", "INFORMATION_SCHEMA", "OLD_INFO_SCHEMA"})
      out.push_back(rows::object(id++, "VIEW", t.name, schema));
  }
  return out;
}

// The mix against the catalog's own readers: a SYSDB booted into a folder of its own, the
// engine started on it, the fake catalog (with its stored trees) and the system's own objects
// written into the catalog tables and its base tables created in the system databank, and the
// engine thread's session acting as the fake catalog's ident with its path. The compilations
// run for that session (the reporting session meanwhile).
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
    rows::insert(system_objects());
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
inline fake::Catalog catalog_with_trees() {
  FrontEnd front;
  return front.catalog();
}

inline std::string conditions() {
  std::string out;
  for (const tavik::compiler::testing::Condition& k : tavik::compiler::testing::reported())
    out += " " + std::to_string(k.code) + " '" + k.text + "'";
  return out;
}

}  // namespace tavik::bench::front_mix
