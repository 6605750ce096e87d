#include "dictionary/executors/level2_rows.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/create_view.h"
#include "dictionary/executors/definition_test_support.h"
#include "dictionary/executors/domains_comments.h"

namespace tavik::testing::level2_rows_test {
namespace {

namespace ex = dictionary::executors;
namespace wa = dictionary::ddwork::work_area;
namespace tc = dictionary::typecodes;
namespace rp = ex::routine_parameter;
using executor_texts::bytes_of;
using executor_texts::length_of;

constexpr std::int32_t null_value = -1;

// The Level-2 rows of a domain or view ADAM creates, and the rows of a routine whose
// registration the work area names, in ADAM's dictionary work.
class Level2Rows : public DefinitionTest {
 protected:
  std::vector<std::int32_t> structures() const override {
    std::vector<std::int32_t> ids = DefinitionTest::structures();
    for (const std::string_view name : {"DOMAINS", "LEVEL2_RESTRICT", "LEVEL2_VIEWRES", "PARAMETERS"})
      ids.push_back(sysid_of(name));
    return ids;
  }

  // CREATE DOMAIN of an INTEGER domain, Level-2 approved when `level2`: its id.
  std::int32_t create_domain(std::string_view name, bool level2) {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, ex::domain_words::words> words{tc::integer, -1, -1, 0, level2 ? 1 : 0};
    const std::array<std::int32_t, 2> n{0, length_of(name)};
    std::int32_t id = 0;
    ddcdo3(s.data(), &id, bytes_of(""), &n[0], bytes_of(name), &n[1], words.data(), bytes_of(""), &n[0],
           bytes_of(""), &n[0], bytes_of(""), &n[0]);
    EXPECT_EQ(s[0], 0) << name;
    return id;
  }
  // CREATE VIEW's begin of a view that may carry Level-2 restrictions: its id.
  std::int32_t begin_view(std::string_view name) {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, ex::view_flags::words> flags{0, 0, 1};
    const std::array<std::int32_t, 2> n{0, length_of(name)};
    std::int32_t id = 0;
    ddcvb3(s.data(), &id, nullptr, &n[0], bytes_of(name), &n[1], flags.data());
    EXPECT_EQ(s[0], 0) << name;
    return id;
  }

  // A restriction term: logical kind, operator, value (null_value: NULL).
  struct Term {
    std::int32_t kind;
    std::int32_t op;
    std::string value;
    std::int32_t length = -2;  // -2: the value's own length
  };
  std::int32_t domain_term(std::int32_t domain, const Term& t) {
    next_statement();
    auto s = status();
    const std::int32_t length = t.length == -2 ? length_of(t.value) : t.length;
    ddrst3(s.data(), &domain, &t.kind, &t.op, &length, bytes_of(t.value));
    return s[0];
  }
  std::int32_t view_term(std::int32_t view, std::int32_t table, std::int32_t column, const Term& t) {
    next_statement();
    auto s = status();
    const std::int32_t length = t.length == -2 ? length_of(t.value) : t.length;
    ddvwr3(s.data(), &view, &t.kind, &table, &column, &t.op, &length, bytes_of(t.value));
    return s[0];
  }
  std::int32_t view_use(std::int32_t view, std::int32_t used) {
    next_statement();
    auto s = status();
    ddcvu3(s.data(), &view, &used);
    return s[0];
  }
  // LOGOP, RELOP, LENGTH and RESVALUE of a restriction row.
  std::optional<std::vector<Value>> domain_row(std::int32_t domain, std::int32_t number) {
    return seen("LEVEL2_RESTRICT", {{"DOMAINID", domain}, {"SEQNO", number}},
                {{"LOGOP", ""}, {"RELOP", ""}, {"LENGTH", 0}, {"RESVALUE", ""}});
  }
  // LOGOP, BTABID, BCOLNO, RELOP, LENGTH and RESVALUE of a view's restriction row.
  std::optional<std::vector<Value>> view_row(std::int32_t view, std::int32_t number) {
    return seen("LEVEL2_VIEWRES", {{"VTABID", view}, {"SEQNO", number}},
                {{"LOGOP", ""}, {"BTABID", 0}, {"BCOLNO", 0}, {"RELOP", ""}, {"LENGTH", 0}, {"RESVALUE", ""}});
  }

  // Whether the catalog records that `view` reads base table `table`.
  bool reads(std::int32_t view, std::int32_t table) {
    return seen("OBJECT_OBJECT_USE",
                {{"OBJECT_SYSID", table}, {"OBJECT_TYPE", "BASE TABLE"}, {"USED_BY_SYSID", view},
                 {"USED_BY_TYPE", "VIEW"}},
                {{"USED_BY_TYPE", ""}})
        .has_value();
  }

  // The registration of a routine, as the routine's executor leaves it in the work area.
  std::int32_t registered_routine(bool grantable) {
    const std::int32_t id = next_id();
    area_word(wa::registered_routine) = id;
    area_word(wa::grantable_uses) = grantable ? 1 : 0;
    return id;
  }
  std::int32_t parameter(std::int32_t routine, std::string_view name, const std::array<std::int32_t, rp::words>& d,
                         bool result = false) {
    next_statement();
    auto s = status();
    std::string padded(name);
    padded.resize(128, ' ');
    (result ? ddcrc3_c : ddcpa3_c)(s.data(), routine, bytes_of(padded), d.data());
    return s[0];
  }
  // IS_RESULT, PARAMETER_MODE, PARAMETER_NAME, DATA_TYPE, NUMERIC_PRECISION and NUMERIC_SCALE.
  std::optional<std::vector<Value>> parameter_row(std::int32_t routine, std::int32_t ordinal, bool result) {
    return seen("PARAMETERS",
                {{"ROUTINE_SYSID", routine}, {"ORDINAL_POSITION", ordinal}, {"IS_RESULT", result ? "YES" : "NO"}},
                {{"PARAMETER_MODE", ""}, {"PARAMETER_NAME", ""}, {"DATA_TYPE", ""}, {"NUMERIC_PRECISION", 0},
                 {"NUMERIC_SCALE", 0}});
  }
  std::int32_t end_routine(std::int32_t routine, std::int32_t kind) {
    next_statement();
    auto s = status();
    dderd3(s.data(), &routine, &kind);
    return s[0];
  }
  std::optional<std::vector<Value>> execute_grant(std::int32_t routine, std::string_view privilege) {
    return seen("USAGE_PRIVILEGES",
                {{"OBJECT_SYSID", routine}, {"OBJECT_PRIVILEGE", std::string(privilege)}, {"GRANTEE", "ADAM"},
                 {"GRANTOR", "_SYSTEM"}},
                {{"IS_GRANTABLE", ""}});
  }
};

using Row = std::vector<Value>;

// A domain's terms are numbered in the order they come and stored in the Level-2 reader's
// codes; a NULL value turns "=" into IS NULL and any other operator into IS NOT NULL, with
// the length 0. A refused term takes no number.
TEST_F(Level2Rows, DomainRestrictionsAreNumberedAndCoded) {
  const std::int32_t domain = create_domain("D", true);
  const std::string longest(64, 'x');
  const struct {
    Term term;
    std::int32_t result;
    std::optional<Row> row;  // the row the term gives
  } cases[] = {
      {{1, 1, "5"}, 0, Row{"AND", "EQ", 1, "5"}},
      {{2, 1, "", null_value}, 0, Row{"OR", "NU", 0, ""}},
      {{1, 3, "", null_value}, 0, Row{"AND", "NN", 0, ""}},
      {{2, 6, longest}, 0, Row{"OR", "GT", 64, longest}},
      {{1, 8, "A%"}, 0, Row{"AND", "N4", 2, "A%"}},
      {{3, 1, "5"}, ex::domain_restriction::out_of_range, std::nullopt},
      {{1, 0, "5"}, ex::domain_restriction::out_of_range, std::nullopt},
      {{1, 11, "5"}, ex::domain_restriction::out_of_range, std::nullopt},
      {{1, 1, longest + "x"}, ex::domain_restriction::too_long, std::nullopt},
  };
  std::int32_t number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term.kind * 100 + c.term.op);
    EXPECT_EQ(domain_term(domain, c.term), c.result);
    if (c.row) {
      EXPECT_EQ(domain_row(domain, ++number), c.row);
    }
  }
  EXPECT_EQ(domain_row(domain, number + 1), std::nullopt);
  EXPECT_EQ(area_word(wa::domain_restrictions), number);

  // Another domain starts again at 1; one that is not Level-2 approved keeps no terms, and
  // the first domain is no longer the one being created.
  const std::int32_t second = create_domain("E", true);
  EXPECT_EQ(domain_term(second, {1, 2, "7"}), 0);
  EXPECT_EQ(domain_row(second, 1), (Row{"AND", "NE", 1, "7"}));
  EXPECT_EQ(domain_term(domain, {1, 1, "5"}), ex::code::invalid_parameter);
  const std::int32_t plain = create_domain("F", false);
  EXPECT_EQ(domain_term(plain, {1, 1, "5"}), ex::domain_restriction::not_restrictable);
  EXPECT_EQ(domain_row(plain, 1), std::nullopt);
}

// A view's terms name the base column they restrict; once the view reads a table that is
// not Level-2 approved, its terms are passed over.
TEST_F(Level2Rows, ViewRestrictionsFollowTheTablesTheViewReads) {
  const std::int32_t t = create_table("T", {{"K"}, {"C", tc::character, 4}}, 1);
  const std::int32_t dated = create_table("U", {{"K"}, {"W", tc::date, 8, 0}}, 1);
  const std::int32_t view = begin_view("V");
  EXPECT_EQ(view_use(view, t), 0);
  EXPECT_EQ(view_use(view, t), 0) << "a use recorded twice";
  EXPECT_EQ(area_word(wa::view_level2_approved), 1);
  const std::string longest(64, 'y');
  const struct {
    Term term;
    std::int32_t result;
    std::optional<Row> row;
  } cases[] = {
      {{1, 1, "ABC"}, 0, Row{"AND", t, 2, "EQ", 3, "ABC"}},
      {{2, 4, "", null_value}, 0, Row{"OR", t, 2, "NN", 0, ""}},
      {{1, 9, longest}, 0, Row{"AND", t, 2, "L5", 64, longest}},
      {{1, 1, longest + "y"}, ex::view_restriction::too_long, std::nullopt},
      {{0, 1, "ABC"}, ex::view_restriction::out_of_range, std::nullopt},
      {{1, 12, "ABC"}, ex::view_restriction::out_of_range, std::nullopt},
  };
  std::int32_t number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term.kind * 100 + c.term.op);
    EXPECT_EQ(view_term(view, t, 2, c.term), c.result);
    if (c.row) {
      EXPECT_EQ(view_row(view, ++number), c.row);
    }
  }
  EXPECT_EQ(view_term(view + 1, t, 2, {1, 1, "ABC"}), ex::code::invalid_parameter);
  EXPECT_EQ(view_use(view + 1, t), ex::code::invalid_parameter);
  EXPECT_EQ(view_use(view, 999999), 1) << "no such table";

  EXPECT_EQ(view_use(view, dated), 0);
  EXPECT_EQ(area_word(wa::view_level2_approved), 0);
  EXPECT_EQ(view_term(view, dated, 2, {1, 1, "ABC"}), 0);
  EXPECT_EQ(view_row(view, number + 1), std::nullopt);
  EXPECT_TRUE(reads(view, dated));
}

// Parameters and the function's result of the routine being registered; the refusals
// leave no row.
TEST_F(Level2Rows, ParameterRowsOfTheRoutineBeingRegistered) {
  const std::int32_t routine = registered_routine(true);
  const struct {
    std::string_view name;
    std::array<std::int32_t, rp::words> description;
    bool result;
    std::int32_t status;
    std::optional<Row> row;
  } cases[] = {
      {"P1", {1, 1, tc::integer, -1, -1}, false, 0, Row{"IN", "P1", "INTEGER", 10, 0}},
      {"P2", {2, 2, tc::decimal, 9, 2}, false, 0, Row{"INOUT", "P2", "DECIMAL", 9, 2}},
      {"P3", {3, 3, tc::smallint, -1, -1}, false, 0, Row{"OUT", "P3", "SMALLINT", 5, 0}},
      {"R", {0, 1, tc::decimal, 12, 4}, true, 0, Row{"OUT", "R", "DECIMAL", 12, 4}},
      {"P1", {1, 2, tc::integer, -1, -1}, false, ex::parameter_refusal::duplicate, std::nullopt},
      {"P4", {4, 4, tc::integer, -1, -1}, false, ex::parameter_refusal::bad_mode, std::nullopt},
      {"P4", {4, 0, tc::integer, -1, -1}, false, ex::parameter_refusal::bad_mode, std::nullopt},
      {"P4", {4, 1, 99, -1, -1}, false, ex::parameter_refusal::bad_type, std::nullopt},
      {"P4", {4, 1, tc::decimal, 9, 10}, false, ex::parameter_refusal::bad_type, std::nullopt},
      {"R2", {1, 1, 0, -1, -1}, true, ex::parameter_refusal::bad_type, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.description[rp::ordinal]));
    EXPECT_EQ(parameter(routine, c.name, c.description, c.result), c.status);
    if (c.row) {
      EXPECT_EQ(parameter_row(routine, c.description[rp::ordinal], c.result), c.row);
    }
  }
  EXPECT_EQ(parameter_row(routine, 4, false), std::nullopt);
  EXPECT_EQ(parameter_row(routine, 1, true), std::nullopt);
  EXPECT_EQ(parameter(routine + 1, "P", {1, 1, tc::integer, -1, -1}), ex::parameter_refusal::other_routine);
  EXPECT_EQ(parameter(routine + 1, "P", {1, 1, tc::integer, -1, -1}, true), ex::parameter_refusal::other_routine);
}

// The creator's EXECUTE on a new routine is grantable only when every object the routine
// uses is held with grant option; a trigger gets no privilege and is refused without them.
TEST_F(Level2Rows, TheEndOfARegistrationGrantsExecute) {
  const struct {
    std::int32_t kind;
    bool grantable;
    std::int32_t status;
    std::string_view privilege;
    std::optional<Row> row;
  } cases[] = {
      {ex::routine_kind::function, true, 0, "FUNCTION", Row{"YES"}},
      {ex::routine_kind::procedure, false, 0, "PROCEDURE", Row{"NO"}},
      {ex::routine_kind::trigger, true, 0, "PROCEDURE", std::nullopt},
      {ex::routine_kind::trigger, false, ex::routine_end::trigger_not_grantable, "PROCEDURE", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind * 10 + (c.grantable ? 1 : 0));
    const std::int32_t routine = registered_routine(c.grantable);
    EXPECT_EQ(end_routine(routine + 1, c.kind), ex::routine_end::other_routine);
    EXPECT_EQ(end_routine(routine, c.kind), c.status);
    EXPECT_EQ(execute_grant(routine, c.privilege), c.row);
  }
}

// What a refused call wrote before the refusal goes with the rollback of the dictionary
// work: the restriction, parameter and privilege rows, and the view's use of its table.
TEST_F(Level2Rows, RollbackAfterARefusalLeavesNoRows) {
  const std::int32_t t = create_table("T", {{"K"}, {"C", tc::character, 4}}, 1);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  const std::int32_t domain = create_domain("D", true);
  EXPECT_EQ(domain_term(domain, {1, 1, "5"}), 0);
  EXPECT_EQ(domain_term(domain, {1, 1, std::string(65, 'z')}), ex::domain_restriction::too_long);
  const std::int32_t view = begin_view("V");
  EXPECT_EQ(view_use(view, t), 0);
  EXPECT_EQ(view_term(view, t, 1, {1, 5, "42"}), 0);
  EXPECT_EQ(view_term(view, t, 1, {1, 5, std::string(65, 'z')}), ex::view_restriction::too_long);
  const std::int32_t trigger = registered_routine(false);
  EXPECT_EQ(parameter(trigger, "P", {1, 1, tc::integer, -1, -1}), 0);
  EXPECT_EQ(end_routine(trigger, ex::routine_kind::trigger), ex::routine_end::trigger_not_grantable);
  const std::int32_t function = registered_routine(true);
  EXPECT_EQ(end_routine(function, ex::routine_kind::function), 0);
  end_work(true);

  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  EXPECT_EQ(domain_row(domain, 1), std::nullopt);
  EXPECT_EQ(view_row(view, 1), std::nullopt);
  EXPECT_FALSE(reads(view, t));
  EXPECT_EQ(parameter_row(trigger, 1, false), std::nullopt);
  EXPECT_EQ(execute_grant(function, "FUNCTION"), std::nullopt);
  EXPECT_EQ(object(domain), std::nullopt);
  EXPECT_EQ(object(view), std::nullopt);
  EXPECT_NE(object(t), std::nullopt) << "the committed table stays";
}

// The Level-2 column definition is CREATE TABLE's column without a collation; the length
// sum of a Level-2 object needs a positive id.
TEST_F(Level2Rows, Level2ColumnsAndLengthSums) {
  next_statement();
  auto s = status();
  const std::array<std::int32_t, ex::table_counts::words> counts{2, 1, 0, 0, 0, 1};
  const std::int32_t none = 0;
  const std::int32_t name_length = 1;
  std::int32_t table = 0;
  v82_ddctb3(s.data(), &table, nullptr, &none, bytes_of("L"), &name_length, nullptr, &none, nullptr, &none,
             counts.data());
  ASSERT_EQ(s[0], 0);
  const std::array<std::array<std::int32_t, ex::column_description::words>, 2> columns{
      {{1, tc::character, 6, -1, 0}, {2, tc::integer, -1, -1, 1}}};
  for (const auto& column : columns) {
    next_statement();
    s = status();
    const std::string name = column[0] == 1 ? "A" : "B";
    const std::int32_t length = 1;
    v82_ddctc3(s.data(), &table, bytes_of(name), &length, column.data(), nullptr, &none, nullptr, &none, nullptr,
               &none);
    EXPECT_EQ(s[0], 0) << name;
  }
  next_statement();
  s = status();
  const std::int32_t other = table + 100;
  const std::int32_t length = 1;
  v82_ddctc3(s.data(), &other, bytes_of("C"), &length, columns[1].data(), nullptr, &none, nullptr, &none, nullptr,
             &none);
  EXPECT_EQ(s[0], ex::code::invalid_parameter);
  next_statement();
  s = status();
  v82_ddcte3(s.data(), &table);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(seen("COLUMNS", {{"TABLE_SYSID", table}, {"COLUMN_NAME", "A"}}, {{"DATA_TYPE", ""}, {"COLLATION_SYSID", 0}}),
            (Row{"CHARACTER", 136}));

  // CHARACTER(6) and INTEGER (precision 10), each with 2 added.
  const struct {
    std::int32_t id;
    std::int32_t status;
    std::int32_t sum;
  } sums[] = {{table, 0, 20}, {0, ex::level2_sum::no_object, 0}, {-1, ex::level2_sum::no_object, 0}};
  for (const auto& c : sums) {
    next_statement();
    s = status();
    std::int32_t sum = -7;
    ddx3l3(s.data(), &c.id, &sum);
    EXPECT_EQ(s[0], c.status) << c.id;
    EXPECT_EQ(sum, c.sum) << c.id;
  }
}

}  // namespace
}  // namespace tavik::testing::level2_rows_test
