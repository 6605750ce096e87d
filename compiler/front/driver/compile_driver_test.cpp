// Tests of the compile driver with the stub phases and the real shared pool of compiled
// statements: result records by statement type and compile mode, restarts with doubled
// workspace, the memory pool's trap, warnings and hand-backs, the statement key and the
// shared-pool look-up, the offset advance, the substitution names, the program and section
// records, and the per-thread context.
#include "compiler/front/driver/compile_driver.h"

#include <gtest/gtest.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/ddlexec/adapters/operations_fake.h"
#include "compiler/ddlexec/ddl_executor.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/tree/statement_nodes.h"
#include "compiler/front/workspace/compile_test_support.h"
#include "compiler/front/workspace/diagnostics.h"
#include "dictionary/readers/package_layout.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "services/stmtpool/shared_pool.h"

namespace {

using namespace tavik::compiler;
using Options = std::array<std::int32_t, option::words>;
using Result = std::array<std::int32_t, result::words>;
using tavik::compiler::testing::pool_record;
using tavik::compiler::testing::pool_word;
namespace shp = tavik::exec::shp;
using tavik::compiler::testing::reported;

// Knobs and records of the hooks (hooks are plain functions).
struct Probe {
  std::int32_t type = 1;
  std::int32_t consumed = consumed_to_end;
  std::int32_t value = 0;
  std::int32_t severity = 0;
  std::int32_t trap = 0;
  std::int32_t allocate = 0;
  std::int32_t semantic_calls = 0;
  std::int32_t optimizer_calls = 0;
  std::int32_t ddl_calls = 0;
  std::vector<std::int32_t> planned_sizes;
  std::vector<CompileContext*> contexts;
  std::string text8;
  std::array<std::string, 4> names;
  std::int32_t names_present = -1;
  std::int32_t single_statement = -1;
  std::int32_t trace_flag = -1;
};
Probe probe;

// A statement root as the syntax actions leave one: over a cursor specification of a query
// without tables for the statement types compiled to programs (the code generator runs on
// it), else over a DDL statement node (kind 1).
void build_root(CompileContext& c, std::int32_t type) {
  namespace kc = tavik::compiler::stmt::kind_code;
  const bool compiled = (type >= 1 && type <= 10) || type == 57 || type == 58;
  c.root = qqwsal(&c, tavik::compiler::stmt::size_bytes);
  const std::int32_t statement = qqwsal(&c, tavik::compiler::stmt::size_bytes);
  const std::int32_t query = qqwsal(&c, tavik::compiler::stmt::size_bytes);
  for (std::int32_t w = 0; w < tavik::compiler::stmt::size_words; ++w) {
    set_word(c, c.root, w, 0);
    set_word(c, statement, w, 0);
    set_word(c, query, w, 0);
  }
  set_word(c, c.root, tavik::compiler::stmt::kind, kc::root);
  set_word(c, c.root, tavik::compiler::stmt::root::statement, statement);
  set_word(c, statement, tavik::compiler::stmt::kind, compiled ? kc::cursor_spec : kc::create_table);
  set_word(c, query, tavik::compiler::stmt::kind, kc::query_spec);
  if (compiled) set_word(c, statement, tavik::compiler::stmt::cursor_spec::query, query);
}

void syntax_sets_type(CompileContext& c) {
  build_root(c, probe.type);
  c.statement_type = probe.type;
  c.consumed_length = probe.consumed;
  c.statement_value = probe.value != 0 ? probe.value : c.statement_value;
  probe.contexts.push_back(&c);
  probe.text8.assign(reinterpret_cast<const char*>(c.text8), static_cast<std::size_t>(c.statement_length));
  probe.names_present = c.substitution_present;
  for (std::size_t i = 0; i < 4; ++i) probe.names[i] = c.substitution_names[i].data();
  probe.single_statement = c.single_statement_option;
  probe.trace_flag = c.trace_flag;
}

void semantic_counts(CompileContext&) { ++probe.semantic_calls; }

void optimizer_allocates(CompileContext& c) {
  ++probe.optimizer_calls;
  probe.planned_sizes.push_back(c.planned_size);
  if (probe.allocate > 0) qqwsal(&c, probe.allocate);
}

void ddl_counts(CompileContext&) { ++probe.ddl_calls; }

// The DDL phase of a test: the executor of every kind runs it.
void (*ddl_hook)(CompileContext&) = ddl_counts;
void run_ddl_hook(CompileContext* c, std::int32_t, std::int32_t) { ddl_hook(*c); }

class DriverTest : public tavik::compiler::testing::CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    probe = Probe{};
    auto& s = stubs::stub_state();
    s.syntax = syntax_sets_type;
    s.semantic = semantic_counts;
    s.optimizer = optimizer_allocates;
    ddl_hook = ddl_counts;
    // Every DDL kind runs the test's hook.
    tavik::compiler::ddl::DdlExecutors executors{};
    for (std::size_t k = 1; k < executors.by_kind.size(); ++k) executors.by_kind[k] = run_ddl_hook;
    tavik::compiler::ddl::install_executors(executors);
  }
  void TearDown() override {
    tavik::compiler::ddl::reset_executors();
    CompilerTest::TearDown();
  }

  // The dictionary's side of the driver's DDL work: rollbacks, schema ends, references.
  tavik::compiler::ddl::testing::OperationsFake dictionary_;
  std::size_t rollbacks() const {
    std::size_t n = 0;
    for (const auto& call : dictionary_.calls_of("ddetr3")) n += call.status_in == 1 ? 1 : 0;
    return n;
  }

  // Compiles `sql` (as 3-byte characters) from character `offset` for `length` characters.
  Result compile(std::string_view sql, Options options = {}, std::int32_t offset = 0, std::int32_t length = -1,
                 const std::int32_t* hosts = nullptr, const std::int32_t* names = nullptr,
                 const std::uint8_t* names_base = nullptr) {
    text_ = tavik::compiler::testing::text3_of(sql);
    if (length < 0) length = static_cast<std::int32_t>(sql.size()) - offset;
    options_ = options;
    // The fixture's session unless the test names one.
    if (options_[option::session] == 0) options_[option::session] = session_;
    offset_ = offset;
    Result result{};
    dqsqm2(result.data(), text_.data(), &offset_, &length, hosts, options_.data(), names, names_base);
    return result;
  }

  // Bytes of an SQL-pool block.
  const std::uint8_t* block(std::int32_t handle) const { return reinterpret_cast<const std::uint8_t*>(dbdyn2 + handle - 1); }

  // The entries of the shared pool's SQL list, all buckets.
  static std::vector<std::int32_t> entries() {
    namespace hl = tavik::exec::hash_list;
    const std::int32_t system = tavik::sql_pool_system_record(dbdyn2);
    const std::int32_t list = pool_word(system, tavik::exec::sys::shp_sql_list);
    std::vector<std::int32_t> found;
    for (std::int32_t k = 0; k < pool_word(list, hl::bucket_count); ++k) {
      for (std::int32_t e = pool_word(list, hl::head_of(pool_word(list, hl::head_stride), k)); e != 0;
           e = pool_word(e, shp::next)) {
        found.push_back(e);
      }
    }
    return found;
  }
  // The qualifier an SQL entry is matched on: the statement key of the look-up.
  static std::vector<std::uint8_t> key_of(std::int32_t entry) {
    const auto* text = reinterpret_cast<const std::uint8_t*>(&pool_word(entry, shp::text));
    const std::int32_t text_bytes = pool_word(entry, shp::sql_sqllen);
    return {text + text_bytes, text + text_bytes + pool_word(entry, shp::sql_qualen)};
  }
  // Publishes a program of `storage` data-area words into the entry a compilation created,
  // as the driver's caller does; the compiler's use of the entry goes on.
  static void publish(std::int32_t entry, std::int32_t storage = 4) {
    namespace sd = tavik::exec::section_descriptor;
    namespace com = tavik::exec::com;
    const std::int32_t section = pool_record(sd::image_words + storage);
    pool_word(section, sd::storage_offset) = sd::image_words;
    pool_word(section, sd::storage_size) = storage;
    pool_word(section, sd::call_status) = -1;
    const std::int32_t use = pool_record(com::words);
    pool_word(use, com::sd) = section;
    pool_word(use, com::stg) = section + sd::image_words;
    pool_word(use, com::shp) = entry;
    for (std::int32_t k = 0; k < storage; ++k) pool_word(section, sd::image_words + k) = 1000 + k;
    std::int32_t status[2] = {0, tavik::compiler::testing::reporting_session};
    dsbsh2_c(status, use);
    ASSERT_EQ(status[0], 0);
  }

  std::vector<std::uint8_t> text_;
  Options options_{};
  std::int32_t offset_ = 0;
};

TEST_F(DriverTest, HandedBackTypesReturnAfterSyntaxAnalysis) {
  const struct {
    std::int32_t type, value, option2;
  } cases[] = {{83, 0, 5}, {47, 0, 5}, {104, 31, 31}, {103, 32, 32}};
  for (const auto& k : cases) {
    probe.type = k.type;
    probe.value = k.value;
    Options options{};
    options[option::value] = 5;
    const Result r = compile("SET TRANSACTION", options);
    EXPECT_EQ(r, (Result{0, 0, 0, 0, k.type, 0, 0, 0})) << k.type;
    EXPECT_EQ(options_[option::value], k.option2) << k.type;
    EXPECT_EQ(offset_, 15);
  }
  EXPECT_EQ(probe.semantic_calls, 0);
}

TEST_F(DriverTest, ValueOfLoadStatementsGoesToOptionWord2) {
  probe.type = 100;
  probe.value = 4242;
  const Result r = compile("START LOAD");
  EXPECT_EQ(r[result::code], 0);
  EXPECT_EQ(r[result::type], 100);
  EXPECT_NE(r[result::descriptor], 0);
  EXPECT_EQ(options_[option::value], 4242);
}

// A phase that needs more than 100,000 bytes restarts with 200,000 and 400,000 and ends
// as a first attempt would; the shared-pool entries of the abandoned attempts are dropped.
TEST_F(DriverTest, WorkspaceRestartsDoubleTheSizeAndDropAbandonedEntries) {
  const Result plain = compile("SELECT * FROM T");
  probe.planned_sizes.clear();
  stubs::reset_stubs();
  SetUp();
  probe.allocate = 300'000;
  const Result restarted = compile("SELECT * FROM T");
  ASSERT_EQ(probe.planned_sizes.size(), 3u);
  EXPECT_EQ(probe.planned_sizes[0], 100'000);
  EXPECT_EQ(probe.planned_sizes[1], 200'000);
  EXPECT_EQ(probe.planned_sizes[2], 400'000);
  // Only the last attempt's entry is left, still being compiled for this session.
  EXPECT_EQ(entries(), std::vector<std::int32_t>{restarted[result::entry]});
  EXPECT_EQ(pool_word(restarted[result::entry], shp::access_mode), shp::sql_compiling);
  EXPECT_EQ(restarted[result::code], plain[result::code]);
  EXPECT_EQ(restarted[result::type], plain[result::type]);
  ASSERT_NE(restarted[result::program], 0);
  EXPECT_EQ(std::memcmp(block(restarted[result::program]), block(plain[result::program]), 32), 0);
  EXPECT_TRUE(reported().empty());
}

TEST_F(DriverTest, CompileModesChooseDescriptorProgramAndLookUp) {
  const struct {
    std::int32_t mode;
    bool descriptor, program, lookup, optimized;
  } cases[] = {
      {mode_normal, true, true, true, true},
      {mode_analyse_only, false, false, false, false},
      {mode_describe_only, true, false, false, false},
      {mode_private_recompile, true, true, false, true},
  };
  for (const auto& k : cases) {
    const std::size_t entries_before = entries().size();
    probe.optimizer_calls = 0;
    Options options{};
    options[option::mode] = k.mode;
    const Result r = compile("SELECT 1", options);
    SCOPED_TRACE(k.mode);
    EXPECT_EQ(r[result::code], 0);
    EXPECT_EQ(r[result::type], 1);
    EXPECT_EQ(r[result::descriptor] != 0, k.descriptor);
    EXPECT_EQ(r[result::program] != 0, k.program);
    EXPECT_EQ(entries().size() - entries_before, k.lookup ? 1u : 0u);
    EXPECT_EQ(r[result::entry] != 0, k.lookup);
    EXPECT_EQ(probe.optimizer_calls, k.optimized ? 1 : 0);
  }
}

void ddl_converts_rows(CompileContext& c) {
  ++probe.ddl_calls;
  c.row_conversion_needed = 1;
  c.statement_value = 4711;
}

TEST_F(DriverTest, AlterTableNeedingRowConversionHandsBackTheTable) {
  probe.type = 35;
  ddl_hook = ddl_converts_rows;
  Options options{};
  options[option::value] = 5;
  const Result r = compile("ALTER TABLE T ADD C INT", options);
  EXPECT_EQ(probe.ddl_calls, 1);
  EXPECT_EQ(r[result::code], result_hand_back);
  EXPECT_EQ(r[result::type], 35);
  EXPECT_EQ(options_[option::value], 4711);
  EXPECT_EQ(offset_, 23);  // the statement was executed: consumed
}

TEST_F(DriverTest, CompileTimeStatementRunsOnlyAtTheEndOfTheTextAndNotInMode2) {
  const struct {
    std::int32_t consumed, mode;
    bool executed;
    std::int32_t offset;
  } cases[] = {{consumed_to_end, mode_normal, true, 12}, {7, mode_normal, false, 7}, {consumed_to_end, mode_no_execute, false, 12}};
  for (const auto& k : cases) {
    probe.type = 17;
    probe.consumed = k.consumed;
    probe.ddl_calls = 0;
    Options options{};
    options[option::mode] = k.mode;
    const Result r = compile("DROP TABLE T", options);
    EXPECT_EQ(r[result::code], 0);
    EXPECT_EQ(probe.ddl_calls, k.executed ? 1 : 0);
    EXPECT_EQ(offset_, k.offset);
  }
}

template <int code>
void semantic_springs_pool_trap(CompileContext& c) {
  std::longjmp(c.pool.recovery, code);
}

TEST_F(DriverTest, PoolTrapEndsTheCall) {
  const struct {
    void (*hook)(CompileContext&);
    std::int32_t code;
  } cases[] = {{semantic_springs_pool_trap<1>, err::pool_exhausted}, {semantic_springs_pool_trap<2>, err::pool_inconsistent}};
  // The call says why it ended in the session's diagnostics too, after what the attempt
  // reported itself.
  const auto reported_codes = [](std::int32_t session) {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (const auto& r : reported(session)) out.emplace_back(r.code, r.severity);
    return out;
  };
  for (const auto& k : cases) {
    tavik::compiler::testing::clear_reported();
    stubs::stub_state().semantic = k.hook;
    EXPECT_EQ(compile("SELECT 1"), (Result{k.code, 0, 0, 0, -1, 0, 0, 0}));
    EXPECT_EQ(offset_, 0);
    EXPECT_EQ(reported_codes(session_), (std::vector<std::pair<std::int32_t, std::int32_t>>{{k.code, 5}}));
  }
  // A real exhaustion: an SQL pool too small for the workspace and allowed to grow by too
  // little, with the session's record in it.
  const tavik::testing::Pool tiny(4'096, 16'384);
  dbdyn2 = tiny.p();
  const std::int32_t session = pool_record(tavik::exec::usr_block::words);
  ASSERT_NE(session, 0);
  pool_word(session, tavik::exec::usr_block::usr) = session;
  pool_word(session, tavik::exec::usr_block::tran_diag_size) = 10;
  Options options{};
  options[option::session] = session;
  EXPECT_EQ(compile("SELECT 1", options), (Result{err::pool_exhausted, 0, 0, 0, -1, 0, 0, 0}));
  EXPECT_EQ(reported_codes(session),
            (std::vector<std::pair<std::int32_t, std::int32_t>>{{err::pool_exhausted, 5}}));
  dbdyn2 = sql_.p();
}

void semantic_warns(CompileContext& c) { report(c, nullptr, "QME", -8000, severity_warning); }

TEST_F(DriverTest, WarningsOnlyCompileAndReturnZero) {
  stubs::stub_state().semantic = semantic_warns;
  const Result r = compile("SELECT 1");
  EXPECT_EQ(r[result::code], 0);
  EXPECT_NE(r[result::descriptor], 0);
  EXPECT_NE(r[result::program], 0);
  EXPECT_EQ(r[result::type], 1);
  EXPECT_EQ(offset_, 8);
  ASSERT_EQ(reported().size(), 1u);
  EXPECT_EQ(reported()[0].severity, severity_warning);
}

void semantic_two_errors(CompileContext& c) {
  report(c, nullptr, "QME", -7001, severity_error);
  report(c, nullptr, "QME", -7002, severity_error);
}

TEST_F(DriverTest, ErrorsAreAllReportedAndStopAfterThePhase) {
  stubs::stub_state().semantic = semantic_two_errors;
  const Result r = compile("SELECT 1");
  EXPECT_EQ(r, (Result{-1, 0, 0, 0, -1, 0, 0, 0}));
  EXPECT_EQ(reported().size(), 2u);
  EXPECT_EQ(probe.optimizer_calls, 0);
  EXPECT_EQ(offset_, 8);  // the statement is consumed
}

void semantic_hands_back(CompileContext& c) {
  c.statement_value = 99;
  c.dictionary_work_open = 1;
  qqretm(&c, 1, -1);
}
void semantic_internal_error(CompileContext& c) {
  c.dictionary_work_open = 1;
  internal_error(c, "QMA: qmtest", err::closed_area);
}
void semantic_aborts(CompileContext& c) { qqlabt(&c, -14012); }

TEST_F(DriverTest, UnwindsGiveHandBackOrTheUnwindCode) {
  const struct {
    void (*hook)(CompileContext&);
    std::int32_t code, option2, rollbacks;
  } cases[] = {{semantic_hands_back, result_hand_back, 99, 1},
               {semantic_internal_error, -1, 5, 1},
               {semantic_aborts, -14012, 5, 0}};
  for (const auto& k : cases) {
    stubs::stub_state().semantic = k.hook;
    dictionary_.clear();
    Options options{};
    options[option::value] = 5;
    const Result r = compile("CREATE VIEW V AS SELECT 1", options);
    EXPECT_EQ(r[result::code], k.code);
    EXPECT_EQ(options_[option::value], k.option2);
    EXPECT_EQ(r[result::descriptor], 0);
    EXPECT_EQ(rollbacks(), static_cast<std::size_t>(k.rollbacks));
    EXPECT_EQ(probe.optimizer_calls, 0);
  }
}

// The first compilation of a text creates its entry; once its caller has published the
// program, the same text compiles to the shared entry and a private copy of its data area
// (the first user still works in the template).
TEST_F(DriverTest, PublishedProgramIsSharedWithoutOptimizing) {
  const Result first = compile("SELECT 1");
  ASSERT_EQ(first[result::code], 0);
  const std::int32_t entry = first[result::entry];
  ASSERT_NE(entry, 0);
  publish(entry);
  probe.optimizer_calls = 0;
  const Result r = compile("SELECT 1");
  EXPECT_EQ(r, (Result{result_published, 0, 0, 0, 1, entry, r[result::second], 0}));
  EXPECT_NE(r[result::second], 0);
  EXPECT_NE(r[result::second], pool_word(entry, shp::stg));
  EXPECT_EQ(pool_word(r[result::second], 0), 1000);  // a copy of the template
  EXPECT_EQ(probe.optimizer_calls, 0);
  EXPECT_EQ(entries(), std::vector<std::int32_t>{entry});
  EXPECT_EQ(pool_word(entry, shp::usecount), 2);
  EXPECT_EQ(offset_, 8);
}

// Takes every block left in the process's SQL pool (one with an extension budget).
void code_generator_fills_sql_pool(CompileContext&) {
  std::int32_t block = 0;
  do block = 0;
  while (dgspc2_c(dbdyn2, &block, 64) != 0);
}
// A statement whose parameter list holds no host variable: the descriptor stops with -19249.
void syntax_leaves_broken_parameters(CompileContext& c) {
  syntax_sets_type(c);
  c.root = qqcsqs(&c, nullptr, 0);
  set_word(c, c.root, stmt::root::host_variables, new_cell(c, qqcnux(&c, nullptr), 0));
}

// The entry that the look-up created reaches the caller only in result word 5; a call that
// ends before (the memory pool's trap while the descriptor or program is copied, an unwind
// while the descriptor is built) drops it, as nobody else could.
TEST_F(DriverTest, CreatedEntryThatNeverReachesTheCallerIsDropped) {
  const struct {
    void (*syntax)(CompileContext&);
    void (*code_generator)(CompileContext&);
    std::int32_t code;
  } cases[] = {{syntax_sets_type, code_generator_fills_sql_pool, err::pool_exhausted},
               {syntax_leaves_broken_parameters, nullptr, -1}};
  for (const auto& k : cases) {
    // A pool of its own with a small extension budget, and the engine records the look-up needs.
    const tavik::testing::Pool bounded(1 << 18, 1 << 18);
    dbdyn2 = bounded.p();
    Options options{};
    options[option::session] = tavik::compiler::testing::install_session();
    stubs::stub_state().syntax = k.syntax;
    stubs::stub_state().code_generator = k.code_generator;
    const Result r = compile("SELECT 1", options);
    EXPECT_EQ(r, (Result{k.code, 0, 0, 0, -1, 0, 0, 0})) << k.code;
    EXPECT_TRUE(entries().empty()) << k.code;
    tavik::compiler::testing::remove_session();
    dbdyn2 = sql_.p();
    tavik::compiler::testing::reporting_session = session_;
  }
}

TEST_F(DriverTest, FailedLookUpIsReportedWithSeverity5) {
  pool_word(tavik::sql_pool_system_record(dbdyn2), tavik::exec::sys::shp_sql_list) = 0;  // -19081
  const Result r = compile("SELECT 1");
  EXPECT_EQ(r[result::code], -1);
  EXPECT_EQ(r[result::program], 0);
  ASSERT_EQ(reported().size(), 1u);
  EXPECT_EQ(reported()[0].code, -19081);
  EXPECT_EQ(reported()[0].severity, severity_internal);
}

std::vector<std::uint8_t> bytes_of(std::initializer_list<std::string_view> items, std::int32_t option7) {
  std::vector<std::uint8_t> key;
  for (auto item : items) {
    key.insert(key.end(), item.begin(), item.end());
    key.push_back(0);
  }
  std::uint8_t word[4];
  std::memcpy(word, &option7, 4);
  key.insert(key.end(), word, word + 4);
  return key;
}

TEST_F(DriverTest, StatementKeyHoldsKindLetterHostVariablesAndOption7) {
  const std::int32_t hosts[] = {1, 10, 0, 2, 5, 2, 0, 0, 0};
  const struct {
    std::int32_t type;
    std::vector<std::uint8_t> key;
  } cases[] = {
      {1, bytes_of({"R", "4", "10", "0", "3", "5", "2"}, 0x01020304)},
      {2, bytes_of({"W", "4", "10", "0", "3", "5", "2"}, 0x01020304)},
      {57, bytes_of({"S", "4", "10", "0", "3", "5", "2"}, 0x01020304)},
      {58, bytes_of({"X", "4", "10", "0", "3", "5", "2"}, 0x01020304)},
      {3, bytes_of({"", "", "4", "10", "0", "3", "5", "2"}, 0x01020304)},  // two zero bytes
  };
  for (const auto& k : cases) {
    probe.type = k.type;
    Options options{};
    options[option::word7] = 0x01020304;
    const Result r = compile("SELECT 1", options, 0, -1, hosts);
    ASSERT_NE(r[result::entry], 0) << k.type;
    EXPECT_EQ(key_of(r[result::entry]), k.key) << k.type;
  }
}

void semantic_fills_key(CompileContext& c) {
  const std::vector<std::uint8_t> items(510, '7');
  append_key(c, items.data(), 510);
}

TEST_F(DriverTest, KeyPassing512BytesSkipsTheLookUp) {
  stubs::stub_state().semantic = semantic_fills_key;
  const Result r = compile("SELECT 1");
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(r[result::code], 0);
  EXPECT_EQ(r[result::entry], 0);
  EXPECT_NE(r[result::program], 0);
  EXPECT_EQ(probe.optimizer_calls, 1);
}

TEST_F(DriverTest, StatementIsConvertedFromItsOffsetAndTheOffsetAdvances) {
  probe.consumed = 9;  // the separator after the first statement
  compile("SELECT 1; SELECT 2", {}, 0, 18);
  EXPECT_EQ(probe.text8, "SELECT 1; SELECT 2");
  EXPECT_EQ(offset_, 9);
  probe.consumed = consumed_to_end;
  compile("SELECT 1; SELECT 2", {}, 10, 8);
  EXPECT_EQ(probe.text8, "SELECT 2");
  EXPECT_EQ(offset_, 18);
}

TEST_F(DriverTest, SubstitutionNamesAreCutTo128Characters) {
  std::string names = "SCH" + std::string(200, 'T') + "AL";
  const auto* base = reinterpret_cast<const std::uint8_t*>(names.data());
  const std::int32_t present[] = {0, 3, 3, 200, 203, 2, -1, 0};
  compile("SELECT 1", {}, 0, -1, nullptr, present, base);
  EXPECT_EQ(probe.names_present, 1);
  EXPECT_EQ(probe.names[0], "SCH");
  EXPECT_EQ(probe.names[1], std::string(128, 'T'));
  EXPECT_EQ(probe.names[2], "AL");
  EXPECT_EQ(probe.names[3], "");
  const std::int32_t absent[] = {0, 3, -1, 0, -1, 0, -1, 0};
  compile("SELECT 1", {}, 0, -1, nullptr, absent, base);
  EXPECT_EQ(probe.names_present, 0);
}

// Two section entries, each with words w = 100 + w; the second has word 4 set.
void code_generator_adds_sections(CompileContext& c) {
  std::int32_t list = 0;
  for (std::int32_t k = 0; k < 2; ++k) {
    const std::int32_t entry = qqwsal(&c, 15 * 4);
    for (std::int32_t w = 0; w < 15; ++w) set_word(c, entry, w, 100 * (k + 1) + w);
    if (k == 0) set_word(c, entry, section_entry::w4, 0);
    list = new_cell(c, entry, list);
  }
  c.section_list = qqrevl(&c, list);
  c.program_base_offset = 3;
}

TEST_F(DriverTest, ProgramAndSectionRecordsAreCopiedIntoTheSqlPool) {
  stubs::stub_state().code_generator = code_generator_adds_sections;
  const Result r = compile("SELECT 1");
  ASSERT_NE(r[result::program], 0);
  // The block starts with the program's SECTION DESCRIPTOR; the program starts with BEG.
  const auto* program = reinterpret_cast<const std::int32_t*>(block(r[result::program]));
  EXPECT_EQ(program[tavik::exec::section_descriptor::section_id], 1);
  EXPECT_EQ(program[tavik::exec::section_descriptor::program_type], 1);
  EXPECT_EQ(program[program[tavik::exec::section_descriptor::program_start]], tavik::exec::op::beg);
  const std::int32_t second = r[result::sections];
  ASSERT_NE(second, 0);
  const std::int32_t* s2 = dbdyn2 + second - 1;
  const std::int32_t first = s2[section_record::link];
  ASSERT_NE(first, 0);
  const std::int32_t* s1 = dbdyn2 + first - 1;
  const std::int32_t p = r[result::program];
  EXPECT_EQ(std::vector<std::int32_t>(s1, s1 + section_record::words),
            (std::vector<std::int32_t>{0, 5, p, p + 3, 114, 101, 105, 0, 0, 102, 103, -1, -1, -1, -1, -1, -1, -1, -1,
                                       112, 113, 0}));
  EXPECT_EQ(s2[section_record::entry14], 214);
  EXPECT_EQ(s2[section_record::entry5], 0);  // entry word 4 is set
}

void ddl_opens_schema_and_needs_room(CompileContext& c) {
  ++probe.ddl_calls;
  c.schema_definition_open = 1;
  c.dictionary_work_open = 1;
  qqwsal(&c, 150'000);  // restarts once
}

// A descriptor cache of one bucket in the system record's field, holding one entry of
// `words` words (a package nobody holds when its use count word is given): the list.
std::int32_t cache_with_one_entry(std::int32_t field, std::int32_t words, std::int32_t use_count_word) {
  namespace hl = tavik::exec::hash_list;
  const std::int32_t list = pool_record(hl::words_one_lock(1));
  pool_word(list, hl::bucket_count) = 1;
  pool_word(list, hl::head_stride) = 1;
  pool_word(list, hl::first_lock) = 1;
  const std::int32_t entry = pool_record(words);
  if (use_count_word != 0) pool_word(entry, use_count_word) = 1;
  pool_word(list, hl::head_of(1, 0)) = entry;
  pool_word(tavik::sql_pool_system_record(dbdyn2), field) = list;
  return list;
}

TEST_F(DriverTest, RestartDuringCreateSchemaFlushesTheCachesAndAbandonsTheWork) {
  namespace sys = tavik::exec::sys;
  probe.type = 33;
  ddl_hook = ddl_opens_schema_and_needs_room;
  const std::array<std::int32_t, 3> fields = {sys::tip_list, sys::dip_list, sys::tix_list};
  namespace pk = tavik::dictionary;
  const std::array<std::int32_t, 3> lists = {
      cache_with_one_entry(sys::tip_list, pk::tip::header_words, pk::tip::read_s),
      cache_with_one_entry(sys::dip_list, pk::dip::header_words, pk::dip::read_s),
      cache_with_one_entry(sys::tix_list, pk::tix::fixed_bytes / 4, 0)};
  const Result r = compile("CREATE SCHEMA S");
  EXPECT_EQ(r[result::code], 0);
  EXPECT_EQ(probe.ddl_calls, 2);
  for (std::size_t k = 0; k < lists.size(); ++k) {
    EXPECT_EQ(pool_word(lists[k], tavik::exec::hash_list::head_of(1, 0)), 0) << "cache " << k << " flushed";
    pool_word(tavik::sql_pool_system_record(dbdyn2), fields[k]) = 0;
    std::int32_t list = lists[k];
    dgspc2_c(dbdyn2, &list, 0);
  }
  // The abandoned attempt's schema ends and its work is rolled back before the next
  // attempt runs the statement again; the last attempt ends its own schema.
  EXPECT_EQ(dictionary_.calls_of("ddesc3").size(), 2u);
  EXPECT_EQ(rollbacks(), 1u);
}

// Two object-reference records, built as the dictionary adapters build them, in the
// statement's area.
void semantic_references_two_objects(CompileContext& c) {
  static constexpr std::array<std::uint8_t, 4> names = {'T', '1', 'T', '2'};
  std::int32_t next = 0;
  for (std::int32_t k = 2; k >= 1; --k) {
    const std::int32_t r = qqcref(&c, 1000 + k, 6, names.data(), 2 * (k - 1), 2);
    set_word(c, r, object_ref::next, next);
    next = r;
  }
  c.referenced_objects = next;
}

TEST_F(DriverTest, ReferencesOfTheDefinedObjectAreRecordedUntilOneFails) {
  stubs::stub_state().semantic = semantic_references_two_objects;
  probe.type = 17;
  Options options{};
  options[option::dictionary] = 900;
  compile("CREATE VIEW V AS SELECT * FROM T1, T2", options);
  // Each reference: the defined object (the dictionary option) with the statement's kind
  // and no column, the referenced object and its kind with its name as the column text
  // (words hold the text lengths too), and no privilege mask.
  const auto refs = dictionary_.calls_of("ddior3");
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].words, (std::vector<std::int32_t>{900, 22, 0, 1001, 6, 2, 0}));
  EXPECT_EQ(refs[0].texts, (std::vector<std::string>{"", "T1"}));
  EXPECT_EQ(refs[1].texts[1], "T2");

  // A refused reference ends the recording.
  dictionary_.clear();
  dictionary_.script("ddior3", {2});
  compile("CREATE VIEW V AS SELECT * FROM T1, T2", options);
  EXPECT_EQ(dictionary_.calls_of("ddior3").size(), 1u);

  dictionary_.clear();
  options[option::dictionary] = 0;
  compile("CREATE VIEW V AS SELECT * FROM T1, T2", options);
  EXPECT_TRUE(dictionary_.calls_of("ddior3").empty());
}

void syntax_nests_a_compilation(CompileContext& c) {
  syntax_sets_type(c);
  if (probe.contexts.size() == 1) {
    std::vector<std::uint8_t> text = {0, 0, 'X'};
    std::int32_t offset = 0, length = 1;
    Options options{};
    Result inner{};
    probe.type = 83;
    dqsqm2(inner.data(), text.data(), &offset, &length, nullptr, options.data(), nullptr, nullptr);
    EXPECT_EQ(inner[result::type], 83);
    EXPECT_EQ(c.statement_type, 1);  // the outer context is untouched
  }
}

TEST_F(DriverTest, ContextIsReusedAndFreshWhenCallsNest) {
  compile("SELECT 1");
  compile("SELECT 2");
  ASSERT_EQ(probe.contexts.size(), 2u);
  EXPECT_EQ(probe.contexts[0], probe.contexts[1]);

  probe = Probe{};
  stubs::stub_state().syntax = syntax_nests_a_compilation;
  const Result r = compile("SELECT 3");
  ASSERT_EQ(probe.contexts.size(), 2u);
  EXPECT_NE(probe.contexts[0], probe.contexts[1]);
  EXPECT_EQ(r[result::type], 1);
  EXPECT_EQ(r[result::code], 0);
}

// Compiles one after another while a KeptCompileBlocks lives: the memory pool's blocks come
// from the SQL pool for the first compile only, stay while the outermost scope lives and all
// go back with it.
TEST_F(DriverTest, KeptCompileBlocksServeTheNextCompilesAndGoBackWithTheOutermostScope) {
  constexpr std::int32_t bytes_in_use = 31;
  constexpr std::int32_t allocations = 48;
  Options options{};
  options[option::mode] = mode_analyse_only;  // nothing handed to the caller
  compile("SELECT 1", options);
  const std::int64_t level = dgsta2_c(dbdyn2, bytes_in_use);
  std::int64_t first = 0;
  std::int64_t later = 0;
  {
    const KeptCompileBlocks outer;
    std::int64_t before = dgsta2_c(dbdyn2, allocations);
    EXPECT_EQ(compile("SELECT 1", options)[result::code], 0);
    first = dgsta2_c(dbdyn2, allocations) - before;
    before = dgsta2_c(dbdyn2, allocations);
    {
      const KeptCompileBlocks inner;
      EXPECT_EQ(compile("SELECT 2", options)[result::code], 0);
    }
    EXPECT_EQ(compile("SELECT 3", options)[result::code], 0);
    later = dgsta2_c(dbdyn2, allocations) - before;
    EXPECT_GT(dgsta2_c(dbdyn2, bytes_in_use), level);
  }
  EXPECT_GT(first, 0);
  EXPECT_EQ(later, 0);
  EXPECT_EQ(dgsta2_c(dbdyn2, bytes_in_use), level);
}

TEST_F(DriverTest, SimpleEntryReturnsOptionWord2) {
  probe.type = 104;
  probe.value = 12;
  std::array<std::int32_t, 6> words = {0, 3, 0, 0, 0, 0};
  std::vector<std::uint8_t> text = {0, 0, 'S'};
  std::int32_t length = 1;
  Result r{};
  EXPECT_EQ(dqsql2(r.data(), text.data(), &length, nullptr, words.data()), 12);
  EXPECT_EQ(words[option::value], 12);
  EXPECT_EQ(probe.single_statement, 1);
}

TEST_F(DriverTest, DebugFlagsAreCopiedAtEachAttempt) {
  std::int32_t status[2] = {0, 0};
  const struct {
    std::int32_t option, value, status;
  } cases[] = {{5, 1, 0}, {6, 1, 0}, {7, 1, -1}};
  for (const auto& k : cases) {
    dqsdf2(status, &k.option, &k.value);
    EXPECT_EQ(status[0], k.status) << k.option;
  }
  EXPECT_EQ(ordflg.load(), 1);
  compile("SELECT 1");
  EXPECT_EQ(probe.trace_flag, 1);
  std::int32_t option = 5, off = 0;
  dqsdf2(status, &option, &off);
  option = 6;
  dqsdf2(status, &option, &off);
  compile("SELECT 1");
  EXPECT_EQ(probe.trace_flag, 0);
}

TEST_F(DriverTest, CompileTimeTypes) {
  std::set<std::int32_t> expected = {11, 56, 75, 76, 116};
  for (auto [low, high] : {std::pair{17, 41}, {44, 46}, {49, 51}, {60, 72}, {94, 99}, {107, 110}, {112, 114}}) {
    for (std::int32_t t = low; t <= high; ++t) expected.insert(t);
  }
  for (std::int32_t t = -1; t <= 120; ++t) EXPECT_EQ(qqddls(t), expected.count(t) ? 1 : 0) << t;
}

}  // namespace
