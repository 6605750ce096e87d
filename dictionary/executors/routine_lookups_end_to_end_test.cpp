// The stored-routine compiler's names on a booted SYSDB: a table, its column, a sequence
// and a procedure made by the catalog's executors are found through the compiler's own
// reader table, whose entries are the real catalog readers here, and routines that use
// them compile; a table, sequence or procedure that does not exist is reported. The names
// of embedded statements are matched to columns and variables as on the fake dictionary.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/executors/level2_rows.h"
#include "dictionary/executors/routines.h"
#include "dictionary/executors/sql_end_to_end_fixture.h"
#include "exec/records/request_layout.h"
#include "psm/ccb_layout.h"
#include "psm/forward_stubs.h"
#include "psm/name_matching_test_support.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spcom3.h"
#include "psm/spdlk3.h"
#include "psm/spmemc.h"
#include "psm/sppar3.h"
#include "psm/spsym3.h"

namespace tavik::testing::ddl_end_to_end_test {
namespace {

namespace lookup_primitives = dictionary::primitives;

// The compiler's object kind of a table in the catalog lookup of the tests.
constexpr std::int32_t lookup_table_kind = 6;
constexpr std::string_view lookup_called_procedure_text = "CREATE PROCEDURE Q() BEGIN END";

class RoutineLookupsOnCatalog : public DdlEndToEnd {
 protected:
  // The catalog tables a procedure's registration writes beside the fixture's.
  std::vector<std::int32_t> structures() const override {
    std::vector<std::int32_t> ids = DdlEndToEnd::structures();
    for (const std::string_view name : {"MODULES", "SPECIFIC_NAMES"}) ids.push_back(sysid_of(name));
    return ids;
  }
  void SetUp() override {
    DdlEndToEnd::SetUp();
    if (HasFatalFailure()) return;
    const Compiled table =
        compile("CREATE TABLE KV (K INTEGER PRIMARY KEY, V VARCHAR(20))", compiler::mode_normal);
    ASSERT_EQ(table.code, compiler::result_done) << table.conditions;
    ASSERT_EQ(
        statement([&] {
          next_statement();
          auto s = status();
          const std::array<std::int32_t, lookup_primitives::records::sequence_definition::words> sequence{
              1, 1000, 1, 0, 0};
          const std::int32_t none = 0, length = 1;
          v82_ddcse3(s.data(), nullptr, &none, text_bytes("S"), &length, sequence.data());
          return s[0];
        }),
        0);
    ASSERT_EQ(statement([&] {
                next_statement();
                auto s = status();
                const std::string stored = national(lookup_called_procedure_text);
                std::array<std::int32_t, lookup_primitives::routine_description::words> record{};
                record[ex::routine_record::text_length] = text_length(lookup_called_procedure_text);
                record[lookup_primitives::routine_description::data_access] = 2;
                record[lookup_primitives::routine_description::text_length] =
                    text_length(lookup_called_procedure_text);
                register_called_procedure(s.data(), stored, record.data());
                if (s[0] != 0) return s[0];
                // The end of the definition grants its creator EXECUTE on it.
                const std::int32_t kind = ex::routine_kind::procedure;
                dderd3(s.data(), &procedure_id_, &kind);
                return s[0];
              }),
              0);
    table_id_ = object_id("KV");
    ASSERT_NE(table_id_, 0);
    ASSERT_NE(procedure_id_, 0);
  }
  void register_called_procedure(std::int32_t* s, const std::string& stored, const std::int32_t* record) {
    ddcrr3_c(s, 0, nullptr, 0, text_bytes("Q"), 1, &procedure_id_,
             reinterpret_cast<const std::uint8_t*>(stored.data()), record, ex::routine_kind::procedure);
  }
  std::int32_t object_id(std::string_view name) {
    begin();
    next_statement();
    auto s = status();
    std::int32_t id = 0;
    ddgob1_c(s.data(), &id, text_bytes(owner), text_length(owner), text_bytes(name), text_length(name),
             lookup_table_kind);
    end();
    return s[0] == 0 ? id : 0;
  }

  // spdis5 checking the routine text for the session: its status and reported conditions.
  struct Checked {
    std::int32_t status = 0;
    std::vector<std::int32_t> codes;
  };
  Checked check(std::string_view sql) {
    ct::clear_reported(usr_);
    std::vector<std::uint8_t> text;
    for (const char ch : sql) text.insert(text.end(), {0, 0, static_cast<std::uint8_t>(ch)});
    std::array<std::int32_t, psm::request::words> request{};
    request[psm::request::kind] = 1;
    request[psm::request::session] = usr_;
    std::array<std::int32_t, psm::result::words> result{};
    std::int32_t position = 0;
    const std::int32_t length = text_length(sql);
    const std::int32_t no_name = 0;
    const auto* path = reinterpret_cast<const std::uint8_t*>(&pw(pw(usr_, usr_block::lvl), exec::lvl::path));
    const std::vector<std::uint8_t> path_before(path, path + exec::lvl::path_bytes);
    spdis5(result.data(), text.data(), &position, &length, nullptr, request.data(), nullptr, &no_name);
    EXPECT_EQ(std::vector<std::uint8_t>(path, path + exec::lvl::path_bytes), path_before)
        << sql << ": the session's path after the compile";
    Checked out{result[psm::result::status], {}};
    for (const ct::Condition& k : ct::reported(usr_)) out.codes.push_back(k.code);
    return out;
  }

  // Opens `pool` as a compile pool with a control block of the session, as the compile entry
  // makes it; the block.
  std::int32_t open_session_compile(MemPool& pool, std::array<std::int32_t, 4>& stats) {
    psm::open_compile_pool(pool, 4096);
    pool.stats = stats.data();
    const std::int32_t ccb = psm::new_record(&pool, psm::ccb::bytes);
    psm::wr(&pool, ccb, psm::ccb::session, usr_);
    psm::wr(&pool, ccb, psm::ccb::level_record, pw(usr_, usr_block::lvl));
    return ccb;
  }

  // Parses the routine text in a compile of its own for the session, its schema the
  // owner's as the compile entry sets it, and hands the parsed compile to `look`.
  template <typename Look>
  void parse_routine(std::string_view sql, Look look) {
    MemPool pool{};
    std::array<std::int32_t, 4> stats{};
    const std::int32_t ccb = open_session_compile(pool, stats);
    std::int32_t status = -1;
    psm::spcst3_c(&status, &pool, ccb);
    std::int32_t schema = 0;
    if (status == 0) {
      psm::make_stored_symbol(&status, &pool, &schema, text_bytes(owner), text_length(owner), 0, 0,
                              psm::symbol_type::schema);
    }
    if (status == 0) {
      psm::wr(&pool, ccb, psm::ccb::default_schema, schema);
      psm::spisy2_c(&pool, ccb, schema);
      std::vector<std::uint8_t> text;
      for (const char ch : sql) text.insert(text.end(), {0, 0, static_cast<std::uint8_t>(ch)});
      psm::spcpt3_c(&status, &pool, ccb, text.data(), text_length(sql));
    }
    look(status, &pool, ccb);
    MemDestroy(&pool);
  }

  std::int32_t table_id_ = 0;
  std::int32_t procedure_id_ = 0;
};

TEST_F(RoutineLookupsOnCatalog, NamesResolveThroughTheRealReaders) {
  MemPool pool{};
  std::array<std::int32_t, 4> stats{};
  const std::int32_t ccb = open_session_compile(pool, stats);
  const auto named = [&](std::string_view name, std::int32_t type) {
    std::int32_t status = 0;
    std::int32_t s = 0;
    psm::make_stored_symbol(&status, &pool, &s, text_bytes(name), text_length(name), 0, 0, type);
    return s;
  };
  const std::int32_t table = named("KV", psm::symbol_type::table);
  const std::int32_t column = named("V", psm::symbol_type::column);
  {
    // The column is qualified by its table.
    std::int32_t status = 0;
    std::int32_t reference = 0;
    psm::spbat3_c(&status, &pool, 0, psm::attribute::reference, &reference, table);
    psm::wr(&pool, reference, psm::attribute::role, psm::role::qualifier);
    psm::wr(&pool, column, psm::symbol::attributes, reference);
  }
  std::int32_t sequence_id = 0;
  const struct {
    std::int32_t symbol;
    std::int32_t status;
    const std::int32_t* identifier;
    std::int32_t unknown;
  } cases[] = {
      {table, 0, &table_id_, 0},
      {column, 0, &table_id_, 0},
      {named("S", psm::symbol_type::sequence), 0, &sequence_id, 0},
      {named("Q", psm::symbol_type::procedure), 0, &procedure_id_, 0},
      {named("NOPE", psm::symbol_type::table), 1, nullptr, -1},
  };
  for (const auto& c : cases) {
    std::int32_t status = -9;
    psm::spbdo3_c(&status, &pool, ccb, c.symbol, 0);
    EXPECT_EQ(status, c.status) << c.symbol;
    const std::int32_t identifier = psm::rd(&pool, c.symbol, psm::symbol::identifier);
    if (c.identifier == &sequence_id) {
      EXPECT_GT(identifier, 0) << "the sequence";
      sequence_id = identifier;
    } else {
      EXPECT_EQ(identifier, c.identifier != nullptr ? *c.identifier : c.unknown) << c.symbol;
    }
  }
  EXPECT_NE(sequence_id, table_id_);
  EXPECT_NE(sequence_id, procedure_id_);
  MemDestroy(&pool);
}

TEST_F(RoutineLookupsOnCatalog, RoutinesUsingTheObjectsCompileAndUnknownObjectsAreReported) {
  const struct {
    std::string_view body;
    std::int32_t status;
    std::vector<std::int32_t> codes;
    std::string_view routine = "R";
  } cases[] = {
      // In the statement the column V hides the variable v: the condition reads w.
      {"SELECT K INTO v FROM KV WHERE V = w;", 0, {}},
      {"BEGIN DECLARE r ROW AS (KV (V)); END;", 0, {}},
      {"SET v = NEXT_VALUE OF S;", 0, {}},
      {"CALL Q();", 0, {}},
      {"SELECT NOSUCH INTO w FROM KV;", -1, {-12773}},
      {"BEGIN DECLARE r ROW AS (NOPE); END;", -1, {-12200}},
      {"SET v = NEXT_VALUE OF NOPE;", -1, {-12834}},
      {"CALL NOPE();", -1, {-12743}},
      // A routine of another schema resolves along that schema alone, and the session's path
      // comes back after the compile.
      {"CALL Q();", -1, {-12743}, "ELSEWHERE.R"},
      {"CALL ADAM.Q();", 0, {}, "ELSEWHERE.R"},
  };
  for (const auto& c : cases) {
    const std::string text = "CREATE PROCEDURE " + std::string(c.routine) +
                             "() MODIFIES SQL DATA BEGIN DECLARE v INTEGER; DECLARE w VARCHAR(20); " + std::string(c.body) +
                             " END";
    const Checked r = check(text);
    EXPECT_EQ(r.status, c.status) << text;
    EXPECT_EQ(r.codes, c.codes) << text;
  }
}

// The usages and references of embedded statements, read through the real readers from
// tables made by CREATE TABLE: the same cases as on the fake dictionary. The embedded
// statements are matched, not compiled.
TEST_F(RoutineLookupsOnCatalog, EmbeddedStatementNamesMatchColumnsAndVariables) {
  for (const std::string_view table :
       {"CREATE TABLE T (A INTEGER, C INTEGER, K INTEGER PRIMARY KEY)",
        "CREATE TABLE U (B INTEGER, K INTEGER PRIMARY KEY)", "CREATE TABLE TAB (C INTEGER PRIMARY KEY)"}) {
    const Compiled made = compile(table, compiler::mode_normal);
    ASSERT_EQ(made.code, compiler::result_done) << made.conditions;
  }
  psm::stub_state().compile_sql = [](std::int32_t* status, MemPool*, std::int32_t) { *status = 0; };
  for (const psm::testing::NameMatchingCase& c : psm::testing::name_matching_cases(owner)) {
    SCOPED_TRACE(c.statement);
    parse_routine(psm::testing::name_matching_routine(c),
                  [&](std::int32_t status, MemPool* pool, std::int32_t ccb) {
                    EXPECT_EQ(status, 0);
                    EXPECT_EQ(psm::testing::diagnostic_entries(pool, ccb), c.diagnostics);
                    psm::testing::expect_name_matching(pool, ccb, c);
                  });
  }
  parse_routine(psm::testing::name_matching_trigger,
                [&](std::int32_t status, MemPool* pool, std::int32_t ccb) {
                  EXPECT_EQ(status, 0);
                  EXPECT_TRUE(psm::testing::diagnostic_entries(pool, ccb).empty());
                  psm::testing::expect_name_matching_trigger(pool, ccb);
                });
  psm::stub_state() = psm::StubState{};
}

}  // namespace
}  // namespace tavik::testing::ddl_end_to_end_test
