#include "psm/spmemc.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "dictionary/ddwork/dd_work.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "psm/ccb_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_records.h"
#include "psm/psm_tree_test_support.h"
#include "psm/spatt3.h"
#include "psm/spcom3.h"
#include "psm/spgen3.h"
#include "psm/spsym3.h"
#include "runtime/pool/sql_pool_layout.h"
#include "services/messages/services_test_support.h"
#include "services/stmtpool/pool_support.h"
#include "services/stmtpool/pool_test_support.h"
#include "types/sqlsupport/statement_types.h"

namespace tavik::psm {
namespace {

namespace ub = exec::usr_block;

// What the parse adds when the routine's embedded SELECT is compiled (the SQL compile's
// stub, inside the body), set by each test before it compiles.
struct ParsePlan {
  std::int32_t object_type = 24;  // symbol type the defined routine is given
  std::int32_t markers = 0;
  bool change_path_then_exhaust = false;
  bool implicit = false;
  // The check changes the path and mode, begins a dictionary transaction, then exhausts
  // the pool: a trap after the shared-pool lookup.
  bool trap_in_check = false;
};
ParsePlan plan;
// The result of the dictionary transaction's begin in the trapping check.
std::int32_t begin_result = 0;
// The first schema byte of the session's path while the routine's body was parsed.
std::uint8_t path_at_body_end = 0;
// Runs of the plan: one per compiled embedded statement.
std::int32_t plan_runs = 0;
// What the stub check saw of the markers' data types: (code, length) per marker.
std::vector<std::pair<std::int32_t, std::int32_t>> marker_types;

std::int32_t make_symbol(MemPool* pool, std::int32_t type) {
  std::int32_t status = 0;
  std::int32_t s = 0;
  const std::uint8_t name[] = {'P'};
  spcsy2_c(&status, pool, &s, name, 0, 1, 1, 1, type, 1);
  return s;
}

// Changes what the trap has to restore in the session and exhausts the pool.
void change_session_then_exhaust(MemPool* pool, std::int32_t ccb, bool begin_transaction) {
  const std::int32_t level = rd(pool, ccb, ccb::level_record);
  std::fill_n(reinterpret_cast<std::uint8_t*>(address(pool, level, exec::lvl::path)), 20, 'Z');
  const std::int32_t session = rd(pool, ccb, ccb::session);
  undo_keep_mode(pool->space_base[session - 1 + ub::next_read_write_mode]);
  pool->space_base[session - 1 + ub::next_read_write_mode] = 0;
  if (begin_transaction) {
    std::array<std::int32_t, 2> status{0, session};
    ddbtr3(status.data());
    begin_result = status[0];
    if (status[0] == 0) undo_transaction_begun();
  }
  new_record(pool, 1 << 30);  // more than the SQL pool can give: the trap
}

void planned_parse(std::int32_t* status, MemPool* pool, std::int32_t ccb) {
  *status = 0;
  ++plan_runs;
  path_at_body_end =
      reinterpret_cast<const std::uint8_t*>(address(pool, rd(pool, ccb, ccb::level_record), exec::lvl::path))[1];
  // The declaration brackets make the root symbol, whose first attribute names the routine.
  wr(pool, rd(pool, ccb, ccb::routine_symbol), symbol::type, plan.object_type);
  if (plan.implicit) {
    wr(pool, ccb, ccb::implicit_routine, 1);
    wr(pool, ccb, ccb::generate, 1);
  }
  for (std::int32_t i = 0; i < plan.markers; ++i) {
    const std::int32_t marker = make_symbol(pool, 40);
    std::int32_t type = 0;
    spbat3_c(status, pool, 0, attribute::data_type, &type, 0);
    wr(pool, marker, symbol::attributes, type);
    std::int32_t cell = 0;
    spbat3_c(status, pool, 0, attribute::reference, &cell, marker);
    spale3_c(pool, ccb + ccb::parameter_references, cell);
  }
  if (plan.change_path_then_exhaust) change_session_then_exhaust(pool, ccb, false);
}

void recording_check(std::int32_t* status, MemPool* pool, std::int32_t ccb) {
  marker_types.clear();
  for (std::int32_t cell = rd(pool, ccb, ccb::parameter_references); cell != 0; cell = rd(pool, cell, 0)) {
    const std::int32_t type = rd(pool, rd(pool, cell, attribute::symbol), symbol::attributes);
    marker_types.emplace_back(rd(pool, type, attribute::type_code), rd(pool, type, attribute::type_length));
  }
  *status = 0;
  if (plan.trap_in_check) change_session_then_exhaust(pool, ccb, true);
}

// A session named ALICE with an empty path, compiled for through spdis5 with the stubs
// planned above; over the plain services pool or over one with the shared pool.
template <class Base>
class CompileHarness : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    if (this->HasFatalFailure()) return;
    stub_state() = StubState{};
    stub_state().compile_sql = planned_parse;
    stub_state().check = recording_check;
    // These sessions have no catalog to register in: the store answers done.
    stub_state().store = [](std::int32_t* status, MemPool*, std::int32_t, std::int32_t) { *status = 0; };
    // Nor a semantic pass for the code generation to build on: the generation answers done.
    stub_state().generate = [](std::int32_t* status, MemPool*, std::int32_t) { *status = 0; };
    plan = ParsePlan{};
    plan_runs = 0;
    session_ = prepared_session("ALICE");
    path_ = reinterpret_cast<std::uint8_t*>(&this->word(this->word(session_, ub::lvl), exec::lvl::path));
  }
  void TearDown() override {
    stub_state() = StubState{};
    Base::TearDown();
  }
  std::int32_t prepared_session(std::string_view name) {
    const std::int32_t session = this->new_session();
    this->word(session, ub::tran_diag_size) = 10;
    const std::int32_t level = this->word(session, ub::lvl);
    auto* bytes = reinterpret_cast<std::uint8_t*>(&this->word(level, exec::lvl::name));
    std::fill_n(bytes, 128, ' ');
    std::copy(name.begin(), name.end(), bytes);
    auto* path = reinterpret_cast<std::uint8_t*>(&this->word(level, exec::lvl::path));
    std::fill_n(path, exec::lvl::path_bytes, 255);
    path[0] = 0;
    this->word(session, ub::next_read_write_mode) = 1;
    return session;
  }
  struct Outcome {
    std::array<std::int32_t, result::words> result{};
    std::int32_t position = 0;
  };
  Outcome compile(std::int32_t kind, std::int32_t more = 0, const std::vector<std::int32_t>& types = {0}) {
    return compile_in(session_, kind, more, types);
  }
  Outcome compile_in(std::int32_t session, std::int32_t kind, std::int32_t more = 0,
                     const std::vector<std::int32_t>& types = {0}) {
    const std::string& text = text_;
    std::vector<std::uint8_t> national;
    for (char c : text) national.insert(national.end(), {0, 0, static_cast<std::uint8_t>(c)});
    std::array<std::int32_t, request::words> req{};
    req[request::kind] = kind;
    req[request::session] = session;
    req[request::more_statements] = more;
    Outcome o;
    o.position = 0;
    const std::int32_t length = static_cast<std::int32_t>(text.size());
    const std::int32_t no_name = 0;
    spdis5(o.result.data(), national.data(), &o.position, &length, types.data(), req.data(), nullptr, &no_name);
    return o;
  }
  // The session's diagnostics in order of arrival: (native error, position).
  std::vector<std::pair<std::int32_t, std::int32_t>> session_diagnostics() {
    std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> by_rank;
    for (std::int32_t p = session_ + ub::dia_next; p != 0; p = this->word(p, exec::dia::next)) {
      if (this->word(p, exec::dia::error_number) != 0) {
        by_rank[this->word(p, exec::dia::error_number)] = {this->word(p, exec::dia::native_error),
                                                           this->word(p, exec::dia::position)};
      }
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (const auto& [rank, d] : by_rank) out.push_back(d);
    return out;
  }

  // Empties the session's diagnostics, as the request layer does before a compile.
  void free_session_diagnostics() {
    services::stmtpool::free_chain(this->word(session_, ub::dia_next));
    this->word(session_, ub::dia_error_number) = 0;
    this->word(session_, ub::total_error_count) = 0;
  }

  std::int32_t session_ = 0;
  std::uint8_t* path_ = nullptr;
  std::string text_ = "CREATE PROCEDURE P() BEGIN DECLARE V INT; SELECT 1 INTO V FROM T; END";
};

using CompileEntry = CompileHarness<tavik::testing::ServicesTest>;

TEST_F(CompileEntry, RequestKindsChooseThePasses) {
  struct Case {
    std::int32_t kind;
    std::int32_t checks, stores, generations;
  };
  const std::vector<Case> cases = {{0, 1, 0, 0}, {1, 1, 0, 0}, {7, 1, 1, 0}, {3, 0, 1, 0}, {10, 0, 0, 1}};
  for (const auto& c : cases) {
    stub_state().checks = stub_state().stores = stub_state().generations = 0;
    const std::int64_t before = records_in_use();
    const Outcome o = compile(c.kind);
    EXPECT_EQ(o.result[result::status], 0) << "kind " << c.kind;
    EXPECT_EQ(o.result[result::type], statement_type::create_procedure) << "kind " << c.kind;
    EXPECT_EQ(o.position, static_cast<std::int32_t>(text_.size())) << "kind " << c.kind;
    EXPECT_EQ(stub_state().checks, c.checks) << "kind " << c.kind;
    EXPECT_EQ(stub_state().stores, c.stores) << "kind " << c.kind;
    EXPECT_EQ(stub_state().generations, c.generations) << "kind " << c.kind;
    EXPECT_EQ(records_in_use(), before) << "kind " << c.kind << ": the compile pool went back whole";
  }
}

TEST_F(CompileEntry, DefinedObjectsGiveTheirStatementType) {
  const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {
      {26, statement_type::create_module}, {25, statement_type::create_function},
      {23, statement_type::create_trigger}, {31, 0}};
  for (const auto& [symbol_type, statement] : cases) {
    plan.object_type = symbol_type;
    const Outcome o = compile(0);
    EXPECT_EQ(o.result[result::type], statement) << symbol_type;
    EXPECT_EQ(o.result[result::status], statement == 0 ? status_not_supported : 0) << symbol_type;
  }
  EXPECT_TRUE(session_diagnostics().empty()) << "an unsupported object's diagnostic stays in the compile";
}

TEST_F(CompileEntry, ASemicolonEndingTheStatementIsRefused) {
  text_ = "CREATE PROCEDURE P() BEGIN END; CALL Q()";
  struct Case {
    std::int32_t more;
    std::int32_t diagnostic;
  };
  for (const auto& c : {Case{0, status_multiple_statements}, Case{1, status_not_compilable_together}}) {
    const Outcome o = compile(0, c.more);
    EXPECT_EQ(o.result[result::status], -1);
    EXPECT_EQ(o.position, 0) << "nothing used";
    ASSERT_FALSE(session_diagnostics().empty());
    EXPECT_EQ(session_diagnostics().back().first, c.diagnostic);
  }
}

TEST_F(CompileEntry, ParameterTypesStopAtCodeMinusOne) {
  plan.markers = 2;
  struct Case {
    std::vector<std::int32_t> types;
    std::vector<std::pair<std::int32_t, std::int32_t>> seen;
  };
  const std::vector<Case> cases = {
      {{4, 10, 0, -1, 0, 0}, {{4, 10}, {0, -1}}},
      // The front end's SMALLINT (7) is the compiler's 6.
      {{4, 10, 0, 7, 20, 2, -1, 0, 0}, {{4, 10}, {6, 20}}},
      {{0}, {{0, -1}, {0, -1}}},
  };
  for (const auto& c : cases) {
    compile(0, 0, c.types);
    EXPECT_EQ(marker_types, c.seen);
  }
}

// Without a shared pool the lookup of a statement for direct execution fails: the session
// is told why instead of seeing -1 alone.
TEST_F(CompileEntry, AFailedSharedPoolLookupIsReported) {
  plan.implicit = true;
  const Outcome o = compile(0);
  EXPECT_EQ(o.result[result::status], -1);
  EXPECT_EQ(stub_state().checks, 0);
  ASSERT_EQ(session_diagnostics().size(), 1U);
  EXPECT_LT(session_diagnostics()[0].first, 0);
}

TEST_F(CompileEntry, AFailedParseHandsItsDiagnosticsToTheSessionAndLeavesNothing) {
  text_ = "CREATE PROCEDURE P BEGIN END";
  const std::int64_t before = records_in_use();
  const Outcome o = compile(0);
  EXPECT_EQ(o.result[result::status], -1);
  EXPECT_EQ(o.result[result::report_status], 0);
  EXPECT_EQ(o.result[result::type], 0);
  EXPECT_EQ(session_diagnostics(), (std::vector<std::pair<std::int32_t, std::int32_t>>{{-12740, 20}}));
  EXPECT_EQ(records_in_use(), before + 1) << "the session's own diagnostic record alone remains";
}

TEST_F(CompileEntry, SyntaxErrorsReachTheSessionInTextOrder) {
  text_ = "CREATE PROCEDURE P(X INT, Y INT) BEGIN SET X = ; SET Y = ; END";
  const Outcome o = compile(0);
  EXPECT_EQ(o.result[result::status], -1);
  EXPECT_EQ(session_diagnostics(), (std::vector<std::pair<std::int32_t, std::int32_t>>{{-12740, 48}, {-12740, 58}}));
}

// With the real semantic pass: a check-only request stores nothing, kind 7 checks and
// stores, kind 3 stores unchecked, and a diagnostic of the pass fails the compile unstored.
TEST_F(CompileEntry, TheSemanticPassGuardsTheStore) {
  stub_state().check = nullptr;
  const std::string clean = "CREATE PROCEDURE P() READS SQL DATA BEGIN DECLARE V INT; SELECT 1 INTO V FROM T; END";
  const std::string faulty = "CREATE PROCEDURE P() BEGIN DECLARE V INT; SELECT 1 INTO V FROM T; END";
  struct Case {
    std::string text;
    std::int32_t kind, status, type, checks, stores;
    std::vector<std::int32_t> diagnostics;
  };
  const std::vector<Case> cases = {
      {clean, 1, 0, statement_type::create_procedure, 1, 0, {}},
      {clean, 7, 0, statement_type::create_procedure, 1, 1, {}},
      {faulty, 1, -1, 0, 1, 0, {-12776}},
      {faulty, 7, -1, 0, 1, 0, {-12776}},
      {faulty, 3, 0, statement_type::create_procedure, 0, 1, {}},
  };
  for (const Case& c : cases) {
    text_ = c.text;
    stub_state().checks = stub_state().stores = stub_state().generations = 0;
    const std::int32_t session = prepared_session("ALICE");
    const Outcome o = compile_in(session, c.kind);
    EXPECT_EQ(o.result[result::status], c.status) << c.text << " kind " << c.kind;
    if (c.status == 0) {
      EXPECT_EQ(o.result[result::type], c.type) << c.text << " kind " << c.kind;
    }
    EXPECT_EQ(stub_state().checks, c.checks) << c.text << " kind " << c.kind;
    EXPECT_EQ(stub_state().stores, c.stores) << c.text << " kind " << c.kind;
    std::vector<std::int32_t> codes;
    session_ = session;
    for (const auto& d : session_diagnostics()) codes.push_back(d.first);
    EXPECT_EQ(codes, c.diagnostics) << c.text << " kind " << c.kind;
  }
}

// An error the parse recorded fails the compile under every request kind, the store's
// included: stored without a check, the definition would fail the generation at each CALL.
TEST_F(CompileEntry, AnErrorOfTheParseIsNeverStored) {
  text_ = "CREATE PROCEDURE P() BEGIN SET Y = 1; END";
  for (const std::int32_t kind : {1, 7, 3, 10}) {
    stub_state().checks = stub_state().stores = stub_state().generations = 0;
    const std::int32_t session = prepared_session("ALICE");
    const Outcome o = compile_in(session, kind);
    EXPECT_EQ(o.result[result::status], -1) << "kind " << kind;
    EXPECT_EQ(stub_state().stores, 0) << "kind " << kind;
    EXPECT_EQ(stub_state().generations, 0) << "kind " << kind;
    session_ = session;
    ASSERT_EQ(session_diagnostics().size(), 1U) << "kind " << kind;
    EXPECT_EQ(session_diagnostics()[0].first, -12744) << "kind " << kind;
  }
}

TEST_F(CompileEntry, AnSqlPoolWithoutRoomForTheFirstChunkEndsWithoutDiagnostics) {
  const std::int32_t budget = dbdyn2[sql_pool::at_budget];
  dbdyn2[sql_pool::at_budget] = 0;
  const std::int64_t before = records_in_use();
  const Outcome o = compile(0);
  dbdyn2[sql_pool::at_budget] = budget;
  EXPECT_EQ(o.result[result::status], status_pool_exhausted);
  EXPECT_EQ(plan_runs, 0) << "nothing was parsed";
  EXPECT_TRUE(session_diagnostics().empty());
  EXPECT_EQ(path_[0], 0);
  EXPECT_EQ(path_[1], 255);
  EXPECT_EQ(records_in_use(), before);
}

TEST_F(CompileEntry, TheTrapRestoresWhatTheCompileChangedInTheSession) {
  plan.change_path_then_exhaust = true;
  const std::int64_t before = records_in_use();
  const Outcome o = compile(0);
  EXPECT_EQ(o.result[result::status], status_pool_exhausted);
  EXPECT_EQ(path_[0], 0);
  EXPECT_TRUE(std::all_of(path_ + 1, path_ + exec::lvl::path_bytes, [](std::uint8_t b) { return b == 255; }));
  EXPECT_EQ(word(session_, ub::next_read_write_mode), 1);
  EXPECT_EQ(records_in_use(), before);
  EXPECT_EQ(compile_undo(), nullptr);
}

TEST_F(CompileEntry, ARoutineOfAnotherSchemaIsCompiledOnThatSchemaAndThePathComesBack) {
  const std::vector<std::uint8_t> before(path_, path_ + exec::lvl::path_bytes);
  struct Case {
    std::string text;
    bool trap;
    std::int32_t status;
  };
  for (const Case& c : std::vector<Case>{
           {"CREATE PROCEDURE S.P() BEGIN DECLARE V INT; SELECT 1 INTO V FROM T; END", false, 0},
           // An undefined variable.
           {"CREATE PROCEDURE S.P() BEGIN DECLARE V INT; SELECT 1 INTO V FROM T; SET Y = 1; END", false, -1},
           {"CREATE PROCEDURE S.P() BEGIN DECLARE V INT; SELECT 1 INTO V FROM T; END", true, status_pool_exhausted},
       }) {
    text_ = c.text;
    plan.change_path_then_exhaust = c.trap;
    path_at_body_end = 0;
    const Outcome o = compile(0);
    EXPECT_EQ(o.result[result::status], c.status) << c.text;
    if (!c.trap) {
      EXPECT_EQ(path_at_body_end, 'S') << c.text << ": the routine's schema alone";
    }
    EXPECT_EQ(std::vector<std::uint8_t>(path_, path_ + exec::lvl::path_bytes), before) << c.text;
  }
}

// Routine texts checked through the compile entry on the fake dictionary: the names'
// errors and the lookups of the catalog reach the session as the compile's diagnostics.
class CompileEntryOnNames : public CompileEntry {
 protected:
  void SetUp() override {
    CompileEntry::SetUp();
    fake_.install();
  }
  compiler::fake::FakeDictionary fake_{testing::routine_catalog()};
};

TEST_F(CompileEntryOnNames, NamesAndLookupsReachTheSessionAsDiagnostics) {
  const std::string long_name(129, 'a');
  struct Case {
    std::string body;
    std::vector<std::int32_t> reported;
    const char* reader = nullptr;  // a reader that must not be called
  };
  for (const Case& c : std::vector<Case>{
           {"DECLARE abc INT; SET ABC = 1; SET \"ABC\" = 2;", {}},
           {"DECLARE x INT; DECLARE x INT; SET x = 1;", {-12738}},
           {"l: BEGIN l: BEGIN END; END;", {-12774}},
           {"DECLARE a INT; SET a = 1;", {-12738}},
           {"SET y = 1; SET y = 2;", {-12744}},
           {"DECLARE " + long_name + " INT;", {-12737}},
           // Procedures on the path and in a named schema.
           {"CALL q(); CALL s.q();", {}},
           {"DECLARE v INT; SET v = ABS(v);", {}, "ddlfu2"},
       }) {
    text_ = "CREATE PROCEDURE p(IN a INT) BEGIN " + c.body + " END";
    fake_.clear_calls();
    const Outcome o = compile(1);
    std::vector<std::int32_t> codes;
    for (const auto& d : session_diagnostics()) codes.push_back(d.first);
    EXPECT_EQ(codes, c.reported) << text_;
    EXPECT_EQ(o.result[result::status], c.reported.empty() ? 0 : -1) << text_;
    EXPECT_EQ(o.result[result::type], c.reported.empty() ? statement_type::create_procedure : 0) << text_;
    if (c.reader != nullptr) {
      EXPECT_EQ(fake_.calls(c.reader), 0) << text_;
    }
    free_session_diagnostics();
  }
}

// Over the shared pool: the statement for direct execution is found by its text under
// the key of the session's name and path.
class SharedCompile : public CompileHarness<tavik::testing::SharedPoolTest> {
 protected:
  void SetUp() override {
    CompileHarness::SetUp();
    if (HasFatalFailure()) return;
    plan.implicit = true;
    begin_result = 0;
    // Transactions of the session go to the test kernel's transaction databank.
    word(session_, ub::sqldb_did) = word(session_, ub::transdb_did);
  }
  // Publishes a program of statement type `type` with a statement descriptor into the
  // entry the session compiled, as the caller of the compile does; the COM record.
  std::int32_t publish_program(std::int32_t session, std::int32_t entry, std::int32_t type) {
    namespace sd = exec::section_descriptor;
    const std::int32_t program = SharedPoolTest::program(4);
    word(program, sd::program_type) = type;
    const std::int32_t c = alloc(exec::com::words);
    word(c, exec::com::sd) = program;
    word(c, exec::com::pgm) = program + word(program, sd::program_start);
    word(c, exec::com::stg) = storage_of(program);
    word(c, exec::com::snd) = alloc(4);
    word(c, exec::com::shp) = entry;
    std::int32_t status[2] = {0, session};
    dsbsh2_c(status, c);
    EXPECT_EQ(status[0], 0);
    return c;
  }
};

TEST_F(SharedCompile, ASecondSessionUnderTheSameNameAndPathSharesTheProgram) {
  const Outcome first = compile(0);
  ASSERT_EQ(first.result[result::status], 0);
  const std::int32_t entry = first.result[result::shared_entry];
  ASSERT_NE(entry, 0);
  EXPECT_EQ(stub_state().checks, 1);
  const std::int32_t c = publish_program(session_, entry, statement_type::call);

  stub_state().checks = stub_state().stores = stub_state().generations = 0;
  const std::int32_t same = prepared_session("ALICE");
  const Outcome shared = compile_in(same, 0);
  EXPECT_EQ(shared.result[result::status], result::shared);
  EXPECT_EQ(shared.result[result::shared_entry], entry);
  EXPECT_EQ(shared.result[result::program], word(entry, exec::shp::sd));
  EXPECT_EQ(shared.result[result::descriptor], word(entry, exec::shp::snd));
  EXPECT_EQ(shared.result[result::type], statement_type::call);
  EXPECT_NE(shared.result[result::data_area], 0);
  EXPECT_EQ(shared.position, static_cast<std::int32_t>(text_.size()));
  EXPECT_EQ(stub_state().checks + stub_state().stores + stub_state().generations, 0) << "no pass runs";

  // The same text under another current name, or another path, is another entry.
  const std::int32_t other_name = prepared_session("BOB");
  const std::int32_t other_path = prepared_session("ALICE");
  reinterpret_cast<std::uint8_t*>(&word(word(other_path, ub::lvl), exec::lvl::path))[1] = 'S';
  std::vector<std::int32_t> missed;
  for (const std::int32_t session : {other_name, other_path}) {
    const Outcome miss = compile_in(session, 0);
    EXPECT_EQ(miss.result[result::status], 0);
    EXPECT_NE(miss.result[result::shared_entry], entry);
    EXPECT_NE(miss.result[result::shared_entry], 0);
    missed.push_back(miss.result[result::shared_entry]);
  }
  EXPECT_EQ(stub_state().checks, 2);

  for (const std::int32_t e : missed) EXPECT_EQ(close_use(other_name, e, 0), 0);
  EXPECT_EQ(close_use(same, entry, shared.result[result::data_area]), 1);
  EXPECT_EQ(close_use(session_, entry, word(c, exec::com::stg)), 1);
}

// A text that is a bare CALL becomes the implicit procedure and is looked up in the
// shared pool before any pass runs.
TEST_F(SharedCompile, ABareCallIsLookedUpInTheSharedPool) {
  compiler::fake::FakeDictionary fake{testing::procedures_catalog()};
  fake.install();
  plan.implicit = false;
  text_ = "CALL p()";
  const Outcome o = compile(1);
  EXPECT_EQ(fake.calls("ddlpr2"), 1) << "p is found on the path";
  // The passes run after the lookup missed: the check, then the generation that a
  // statement for direct execution always needs.
  EXPECT_EQ(stub_state().checks, 1);
  EXPECT_EQ(stub_state().generations, 1);
  const std::int32_t entry = o.result[result::shared_entry];
  ASSERT_NE(entry, 0) << "the lookup reserved the statement's entry";
  EXPECT_EQ(word(entry, exec::shp::usr_locking), session_);
  EXPECT_EQ(close_use(session_, entry, 0), 0);
}

TEST_F(SharedCompile, TheTrapAfterTheLookupRollsBackAndKeepsTheEntry) {
  plan.trap_in_check = true;
  const std::int32_t level = word(session_, ub::lvl);
  const Outcome o = compile(0);
  EXPECT_EQ(o.result[result::status], status_pool_exhausted);
  EXPECT_EQ(begin_result, 0) << "the check began a dictionary transaction";
  EXPECT_EQ(path_[0], 0);
  EXPECT_TRUE(std::all_of(path_ + 1, path_ + exec::lvl::path_bytes, [](std::uint8_t b) { return b == 255; }));
  EXPECT_EQ(word(level, exec::lvl::usr), session_);
  EXPECT_EQ(word(session_, ub::next_read_write_mode), 1);
  EXPECT_EQ(word(session_, ub::dducom), 0) << "the dictionary work area went with the transaction";
  const std::int32_t tp = word(session_, ub::tp);
  EXPECT_TRUE(tp == 0 || word(tp, exec::tp::transaction_state) == 0) << "the transaction was rolled back";
  const std::int32_t entry = o.result[result::shared_entry];
  ASSERT_NE(entry, 0) << "the reserved entry stays for the caller to release";
  EXPECT_EQ(word(entry, exec::shp::usr_locking), session_);
  EXPECT_EQ(close_use(session_, entry, 0), 0);
}

// A check whose embedded statements the front end really compiles: their result
// descriptors are SQL-pool blocks hanging on compile records, which the end of the compile
// gives back before the compile pool goes back whole; so does a compile that holds none.
TEST_F(SharedCompile, EmbeddedStatementDescriptorsGoBackWithTheCompile) {
  compiler::fake::Catalog catalog = testing::routine_catalog();
  for (auto& t : catalog.tables) {
    t.owner = catalog.ident;
    catalog.table_privileges.push_back({t.id, catalog.ident, {1, 2, 3, 4, 5, 6}, 0});
  }
  compiler::fake::FakeDictionary fake{catalog};
  fake.install();
  stub_state() = StubState{};
  plan.implicit = false;
  path_[0] = 0;
  std::fill_n(path_ + 1, 128, ' ');
  std::copy_n("APP", 3, path_ + 1);
  const std::vector<std::string> texts = {
      "CREATE PROCEDURE w(IN x INTEGER) MODIFIES SQL DATA BEGIN DECLARE v INTEGER DEFAULT 0; "
      "SELECT a INTO v FROM t WHERE k = x; UPDATE t SET c = v WHERE k = x; DELETE FROM u WHERE k = x; END",
      "CREATE PROCEDURE w(IN x INTEGER) BEGIN DECLARE v INTEGER DEFAULT 0; SET v = x + 1; END"};
  for (const std::string& text : texts) {
    text_ = text;
    const std::int64_t before = records_in_use();
    const Outcome o = compile(0);
    ASSERT_EQ(o.result[result::status], 0) << text;
    EXPECT_EQ(records_in_use(), before) << text;
  }
  EXPECT_GT(fake.calls("ddlta2"), 0) << "the embedded statements were compiled";
}

}  // namespace
}  // namespace tavik::psm
