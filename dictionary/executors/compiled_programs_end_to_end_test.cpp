// Programs of the code generator on the catalog's own readers: statements compiled from
// SQL text against tables that CREATE TABLE made in a booted SYSDB, each program block
// printed, listed and load-checked as it came from the compile, then run through the
// statement services; the rows they leave or deliver are SQLite's.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/optgen/codegen/program_block_test_support.h"
#include "dictionary/executors/sql_end_to_end_fixture.h"
#include "exec/records/request_layout.h"
#include "services/sessions/sessions.h"
#include "types/cast/type_codes.h"

namespace tavik::testing::ddl_end_to_end_test {
namespace {

namespace pbk = tavik::testing::program_blocks;

class CompiledPrograms : public SqlEndToEnd {
 protected:
  void SetUp() override {
    SqlEndToEnd::SetUp();
    if (HasFatalFailure()) return;
    connected_names(owner);
    ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE T (A INTEGER PRIMARY KEY, B INTEGER, C VARCHAR(10))"));
    ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE U (K INTEGER PRIMARY KEY, B INTEGER)"));
    for (const std::string_view insert : {
             "INSERT INTO T (A, B, C) VALUES (1, 10, 'one')",
             "INSERT INTO T (A, B, C) VALUES (2, 20, 'two')",
             "INSERT INTO T (A, B, C) VALUES (3, NULL, 'three')",
             "INSERT INTO U (K, B) VALUES (2, 200)",
             "INSERT INTO U (K, B) VALUES (3, 300)",
         }) {
      both(insert);
      run_sql(insert);
    }
  }

  // Checks the fresh program block of a compile (a text met before comes from the shared
  // pool and has none of its own).
  Inspect sound_block(std::string_view what) {
    return [this, what](const CompileResult& r) {
      if (r[compiler::result::code] != compiler::result_done) return;
      pbk::CheckedBlock b;
      pbk::expect_sound_block(dbdyn2, r[compiler::result::program], what, b);
      ++checked_;
    };
  }
  std::vector<std::string> table(std::string_view whole) { return multiset(run_sql(whole)); }

  // The session's current user and connected ident, as a connect leaves them.
  void connected_names(std::string_view name) {
    namespace ub = exec::usr_block;
    for (const auto& [text, length] : {std::pair{ub::current_user, ub::current_user_length},
                                       std::pair{ub::current_connected_ident, ub::current_connected_ident_length}}) {
      auto* bytes = reinterpret_cast<std::uint8_t*>(&pw(usr_, text));
      std::fill_n(bytes, exec::name_bytes, ' ');
      std::memcpy(bytes, name.data(), name.size());
      pw(usr_, length) = static_cast<std::int32_t>(name.size());
    }
  }

  std::int32_t checked_ = 0;
};

TEST_F(CompiledPrograms, EveryKindOfStatementPrintsListsLoadsAndRuns) {
  // Queries, with and without FROM and with `?` parameters, against the oracle's rows.
  const struct {
    std::string_view ours;
    std::string_view oracle;  // the same statement with the values written in
    Row values;
  } queries[] = {
      {"SELECT A, B FROM T", "SELECT A, B FROM T", {}},
      {"SELECT A, B + 1 FROM T WHERE C <> 'two'", "SELECT A, B + 1 FROM T WHERE C <> 'two'", {}},
      {"SELECT A, C FROM T WHERE A = ? OR B > ?", "SELECT A, C FROM T WHERE A = 1 OR B > 15", {1, 15}},
      {"SELECT A FROM T WHERE C = ?", "SELECT A FROM T WHERE C = 'three'", {std::string("three")}},
      {"SELECT A FROM T WHERE CURRENT_DATE > DATE '2000-01-01'", "SELECT A FROM T", {}},
      {"SELECT A FROM T UNION SELECT K FROM U", "SELECT A FROM T UNION SELECT K FROM U", {}},
      {"SELECT A FROM T WHERE A IN (SELECT K FROM U WHERE B > 250)",
       "SELECT A FROM T WHERE A IN (SELECT K FROM U WHERE B > 250)", {}},
      {"SELECT A FROM T WHERE EXISTS (SELECT K FROM U WHERE U.K = T.A) OR B IS NULL",
       "SELECT A FROM T WHERE EXISTS (SELECT K FROM U WHERE U.K = T.A) OR B IS NULL", {}},
  };
  for (const auto& q : queries) {
    EXPECT_EQ(multiset(run_sql(q.ours, q.values, sound_block(q.ours))), multiset(oracle_rows(oracle_, q.oracle)))
        << q.ours;
  }
  // The session's names: USER and two references to SESSION_USER.
  const std::string o(owner);
  const std::string_view users = "SELECT USER, SESSION_USER, SESSION_USER FROM U WHERE K = 2";
  EXPECT_EQ(run_sql(users, {}, sound_block(users)), (std::vector<Row>{{o, o, o}}));
  // Data changes, searched and with parameters, each followed by the whole table.
  const std::string_view whole = "SELECT A, B, C FROM T";
  const struct {
    std::string_view ours;
    std::string_view oracle;
    Row values;
  } changes[] = {
      {"INSERT INTO T (A, B, C) VALUES (?, ?, ?)", "INSERT INTO T (A, B, C) VALUES (4, 40, 'four')",
       {4, 40, std::string("four")}},
      {"UPDATE T SET B = B + ? WHERE A IN (SELECT K FROM U)", "UPDATE T SET B = B + 5 WHERE A IN (SELECT K FROM U)",
       {5}},
      {"DELETE FROM T WHERE B IS NULL", "DELETE FROM T WHERE B IS NULL", {}},
  };
  for (const auto& k : changes) {
    both(k.oracle);
    run_sql(k.ours, k.values, sound_block(k.ours));
    EXPECT_EQ(last_code_, 0) << k.ours;
    EXPECT_EQ(table(whole), multiset(oracle_rows(oracle_, whole))) << k.ours;
  }
  EXPECT_EQ(checked_, 12);
}

// Under an output length limit a varying column longer than the limit is cut to it, in a
// branch of its own; the next column's value is moved after both branches.
TEST_F(CompiledPrograms, AnOutputLengthLimitCutsOneColumnAndKeepsTheNext) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE L (K INTEGER PRIMARY KEY, V VARCHAR(12), W VARCHAR(12))"));
  run_sql("INSERT INTO L (K, V, W) VALUES (1, 'abcdefghij', 'xy')");
  run_sql("INSERT INTO L (K, V, W) VALUES (2, 'ab', 'pq')");
  output_length_limit_ = 5;
  const std::string_view query = "SELECT V, W FROM L";
  EXPECT_EQ(multiset(run_sql(query, {}, sound_block(query))),
            multiset({{std::string("abcde"), std::string("xy")}, {std::string("ab"), std::string("pq")}}));
  // A UNION ALL's query blocks write their rows straight into the cut columns.
  const std::string_view both_columns = "SELECT V, K FROM L UNION ALL SELECT W, K FROM L WHERE K = 1";
  EXPECT_EQ(multiset(run_sql(both_columns, {}, sound_block(both_columns))),
            multiset({{std::string("abcde"), 1}, {std::string("ab"), 2}, {std::string("xy"), 1}}));
  output_length_limit_ = 0;
}

// National parameters, typed by their context as for a client's prepare (a caller's
// host-variable list has no national type): checked by the program before it uses them,
// stored and found again.
TEST_F(CompiledPrograms, NationalParametersAreCheckedStoredAndCompared) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE N (K INTEGER PRIMARY KEY, S NATIONAL CHARACTER VARYING(10))"));
  const std::int32_t typed_by_context = compiler::mode_host_rule_only;
  const auto with_checks = [&](std::string_view what) {
    return [this, what](const CompileResult& r) {
      if (r[compiler::result::code] != compiler::result_done) return;
      pbk::CheckedBlock b;
      pbk::expect_sound_block(dbdyn2, r[compiler::result::program], what, b);
      ++checked_;
      const auto checks =
          std::ranges::count_if(b.listing, [](const std::string& l) { return l.find(" VDT ") != std::string::npos; });
      EXPECT_EQ(checks, 1) << what;
    };
  };
  run_sql("INSERT INTO N (K, S) VALUES (?, ?)", {1, std::string("abc")}, with_checks("national insert"),
          typed_by_context);
  EXPECT_EQ(last_code_, 0);
  run_sql("INSERT INTO N (K, S) VALUES (?, ?)", {2, std::string("xyz")}, {}, typed_by_context);
  EXPECT_EQ(last_code_, 0);
  EXPECT_EQ(run_sql("SELECT K FROM N WHERE S = ?", {std::string("xyz")}, with_checks("national query"),
                    typed_by_context),
            (std::vector<Row>{{2}}));
  EXPECT_EQ(run_sql("SELECT K FROM N WHERE S = 'abc'"), (std::vector<Row>{{1}}));
  EXPECT_EQ(checked_, 2);
}

// Positioned UPDATE and DELETE change the row a FOR UPDATE cursor stands on, and only it.
TEST_F(CompiledPrograms, PositionedChangesChangeTheCursorsRow) {
  const std::string_view whole = "SELECT A, B, C FROM T";
  const std::array<std::int32_t, 3> no_hosts{};
  const struct {
    std::string_view ours;
    std::string_view oracle;
  } changes[] = {
      {"UPDATE T SET B = B + 100, C = 'changed' WHERE CURRENT OF C1",
       "UPDATE T SET B = B + 100, C = 'changed' WHERE A = 2"},
      {"DELETE FROM T WHERE CURRENT OF C1", "DELETE FROM T WHERE A = 2"},
  };
  for (const auto& k : changes) {
    CompileResult cursor_result{}, change_result{};
    const Compiled cursor_compile =
        compile("SELECT A, B FROM T WHERE B > 15 FOR UPDATE", compiler::mode_normal, &cursor_result, no_hosts.data());
    ASSERT_TRUE(cursor_compile.code == compiler::result_done || cursor_compile.code == compiler::result_published)
        << cursor_compile.conditions;
    const Compiled change_compile = compile(k.ours, compiler::mode_normal, &change_result, no_hosts.data());
    ASSERT_EQ(change_compile.code, compiler::result_done) << k.ours << change_compile.conditions;
    sound_block(k.ours)(change_result);
    compiled_statements::Described cursor_items, change_items;
    const std::int32_t cursor = compiled_statements::attach(usr_, cursor_result, &cursor_items);
    const std::int32_t change = compiled_statements::attach(usr_, change_result, &change_items);
    ASSERT_GT(cursor, 0);
    ASSERT_GT(change, 0);
    ASSERT_NO_FATAL_FAILURE(begin_rows());
    ASSERT_EQ(open_rows(cursor), 0);
    ASSERT_EQ(start_run(cursor), 0);
    ASSERT_TRUE(delivered(cursor));
    ASSERT_EQ(open_rows(change), 0);
    std::array<std::int32_t, 2> bound{1, usr_};
    dspru2_c(bound.data(), cursor, change);
    ASSERT_EQ(bound[0], 0);
    EXPECT_EQ(start_run(change), 0) << k.ours;
    EXPECT_EQ(compiled_statements::release(usr_, change), 0);
    EXPECT_EQ(compiled_statements::release(usr_, cursor), 0);
    end_rows();
    both(k.oracle);
    EXPECT_EQ(table(whole), multiset(oracle_rows(oracle_, whole))) << k.ours;
  }
  EXPECT_EQ(checked_, 2);
}

}  // namespace
}  // namespace tavik::testing::ddl_end_to_end_test
