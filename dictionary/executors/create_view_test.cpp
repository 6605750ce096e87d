/*
 * Runs the four CREATE VIEW calls in the order a definition needs and reads back the catalog rows
 * they leave. The fixture wraps each call in a helper that starts a new statement, and view_over
 * chains begin, column, link and end for views whose columns match a table's one to one. Tests
 * that need a refusal or a change between the calls use the single helpers. The privilege tests
 * take ADAM as creator, over ADAM's own table or over one of EVE's with chosen column grants. The
 * last test makes no view and checks the walk over dependent packages instead.
 */
#include "dictionary/executors/create_view.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "dictionary/executors/definition_test_support.h"
#include "dictionary/executors/descriptor_release.h"

namespace tavik::testing::create_view_test {
namespace {

namespace ex = dictionary::executors;
namespace wa = dictionary::ddwork::work_area;
namespace tc = dictionary::typecodes;
using executor_texts::bytes_of;
using executor_texts::length_of;
using executor_texts::national;

// The helpers around a single call return its result code and assert nothing, so the same helpers
// serve for refusals; begin_view also returns the id that the later calls must repeat.
class CreateView : public DefinitionTest {
 protected:
  // A view column: its name, type specification, and whether it is updatable.
  struct ViewColumn {
    std::string name;
    std::int32_t type = tc::integer;
    std::int32_t length = -1;
    std::int32_t scale = -1;
    bool updatable = false;
  };

  std::pair<std::int32_t, std::int32_t> begin_view(std::string_view name, bool updatable, bool check = false,
                                                   std::string_view schema = "") {
    next_statement();
    auto s = status();
    // The third flag is fixed at 1: each view begun here counts as approved for Level 2, so
    // link_view_column does not let a missing base column pass.
    const std::array<std::int32_t, ex::view_flags::words> flags{updatable ? 1 : 0, check ? 1 : 0, 1};
    const std::array<std::int32_t, 2> n{length_of(schema), length_of(name)};
    std::int32_t id = 0;
    ddcvb3(s.data(), &id, bytes_of(schema), &n[0], bytes_of(name), &n[1], flags.data());
    return {s[0], id};
  }
  std::int32_t column(std::int32_t view, std::int32_t ordinal, const ViewColumn& c) {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, ex::view_column::words> d{ordinal, c.type, c.length, c.scale, 1,
                                                            c.updatable ? 1 : 0, 0};
    const std::int32_t n = length_of(c.name);
    v82_ddcvc3(s.data(), &view, bytes_of(c.name), &n, d.data());
    return s[0];
  }
  std::int32_t link(std::int32_t view, std::int32_t number, std::int32_t table, std::int32_t under) {
    next_statement();
    auto s = status();
    ddvwc3(s.data(), &view, &number, &table, &under);
    return s[0];
  }
  std::int32_t end_view(std::int32_t view, std::string_view text) {
    next_statement();
    auto s = status();
    const std::string stored = national(text);
    // Counts the characters of the plain text, not the bytes of its stored form, as ddcve3
    // expects.
    const std::int32_t n = length_of(text);
    ddcve3(s.data(), &view, bytes_of(stored), &n);
    return s[0];
  }
  // A whole view whose column k shows column k of `table`: the view's id.
  std::int32_t view_over(std::string_view name, std::int32_t table, const std::vector<ViewColumn>& columns,
                         bool updatable) {
    const auto [r, view] = begin_view(name, updatable);
    EXPECT_EQ(r, 0);
    for (std::int32_t k = 1; k <= static_cast<std::int32_t>(columns.size()); ++k) {
      // The link must follow its column, because ddvwc3 looks the view column up by its number and
      // would otherwise answer no_column.
      EXPECT_EQ(column(view, k, columns[static_cast<std::size_t>(k - 1)]), 0) << k;
      EXPECT_EQ(link(view, k, table, k), 0) << k;
    }
    // The text need not match the columns, since finish_view hands it on without reading it.
    EXPECT_EQ(end_view(view, "SELECT * FROM T"), 0);
    return view;
  }

  // Empty when there is no such row; otherwise the grant option, then whether the row covers all
  // columns. YES, NO thus means grantable, but on some columns only.
  std::optional<std::vector<Value>> table_grant(std::int32_t table, std::string_view privilege) {
    return seen("TABLE_PRIVILEGES",
                {{"TABLE_SYSID", table}, {"PRIVILEGE_TYPE", std::string(privilege)}, {"GRANTEE", "ADAM"},
                 {"GRANTOR", "_SYSTEM"}},
                {{"IS_GRANTABLE", ""}, {"ALL_COLUMNS", ""}});
  }
  std::optional<std::vector<Value>> column_grant(std::int32_t table, std::string_view column,
                                                 std::string_view privilege) {
    return seen("COLUMN_PRIVILEGES",
                {{"TABLE_SYSID", table}, {"COLUMN_NAME", std::string(column)},
                 {"PRIVILEGE_TYPE", std::string(privilege)}, {"GRANTEE", "ADAM"}, {"GRANTOR", "_SYSTEM"}},
                {{"IS_GRANTABLE", ""}});
  }
  // EVE's committed table E (K, A, B INTEGER, K its key), on which ADAM holds SELECT of the
  // columns `selectable` and UPDATE of the columns `updatable`, with grant option; then
  // ADAM's dictionary work.
  std::int32_t eves_table(const std::vector<std::string>& selectable, const std::vector<std::string>& updatable) {
    // Ends the work already open, because the table must be EVE's and committed before ADAM's work
    // begins. A test therefore calls this before it makes anything of its own.
    end_work(false);
    EXPECT_NO_FATAL_FAILURE(work_as("EVE"));
    const std::int32_t e = create_table("E", {{"K"}, {"A"}, {"B"}}, 1);
    end_work(false);
    EXPECT_NO_FATAL_FAILURE(work_as("ADAM"));
    const auto grant = [&](std::string_view column, std::string_view privilege) {
      // Written straight into the catalog, so a test sets each column's privilege exactly. These
      // are column rows only, which leaves ADAM without DELETE on the table.
      put("COLUMN_PRIVILEGES", {{"TABLE_SYSID", e}, {"COLUMN_NAME", std::string(column)},
                                {"PRIVILEGE_TYPE", std::string(privilege)}, {"GRANTEE", "ADAM"},
                                {"GRANTOR", "EVE"}, {"IS_GRANTABLE", "YES"}, {"IS_INSTEAD_OF", "NO"}});
    };
    for (const std::string& column : selectable) grant(column, "SELECT");
    for (const std::string& column : updatable) grant(column, "UPDATE");
    return e;
  }
};

// A view over ADAM's own table: its rows, its columns laid out one after the other (the
// varying column's length prefix in the record length), the Level-2 mapping, and ADAM's
// privileges, all with grant option and covering all columns.
TEST_F(CreateView, AViewGetsItsRowsAndItsCreatorsPrivileges) {
  const std::int32_t t = create_table("T", {{"K"}, {"A", tc::character, 4}, {"B", tc::character_varying, 10}}, 1);
  const std::int32_t view = view_over(
      "V", t, {{"K", tc::integer, -1, -1, true}, {"A", tc::character, 4, -1, true}, {"B", tc::character_varying, 10, -1, true}},
      true);
  EXPECT_EQ(seen("OBJECTS", {{"OBJECT_SYSID", view}}, {{"OBJECT_TYPE", ""}, {"OBJECT_SCHEMA", ""}, {"OBJECT_NAME", ""}}),
            (std::vector<Value>{"VIEW", "ADAM", "V"}));
  // INTEGER 7 bytes, CHARACTER(4) 5, VARCHAR(10) 12 and its 2-byte length prefix.
  EXPECT_EQ(seen("TABLES", {{"TABLE_SYSID", view}},
                 {{"TABLE_TYPE", ""}, {"TABLE_NOCOLS", 0}, {"TABLE_RECLEN", 0}, {"DATABANK_SYSID", 0}}),
            (std::vector<Value>{"VIEW", 3, 7 + 5 + 12 + 2, 0}));
  EXPECT_EQ(seen("VIEWS", {{"VIEW_SYSID", view}}, {{"CHECK_OPTION", ""}, {"IS_UPDATABLE", ""}}),
            (std::vector<Value>{"NONE", "YES"}));
  // The offsets are running sums of the storage: 0, then 7 after the INTEGER, then 7 + 5 = 12. The
  // length prefix of B does not show in them.
  for (const auto& [name, ordinal, offset] :
       std::vector<std::tuple<std::string, std::int32_t, std::int32_t>>{{"K", 1, 0}, {"A", 2, 7}, {"B", 3, 12}}) {
    EXPECT_EQ(seen("COLUMNS", {{"TABLE_SYSID", view}, {"COLUMN_NAME", name}},
                   {{"ORDINAL_POSITION", 0}, {"INTERNAL_OFFSET", 0}, {"IS_UPDATABLE", ""}}),
              (std::vector<Value>{ordinal, offset, "YES"}))
        << name;
    EXPECT_EQ(seen("LEVEL2_VIEWCOL", {{"VTABID", view}, {"VCOLNO", ordinal}}, {{"BTABID", 0}, {"BCOLNO", 0}}),
              (std::vector<Value>{t, ordinal}))
        << name;
    // DELETE is absent from this list because it gets no column rows; it is looked for among the
    // table privileges below.
    for (const std::string_view privilege : {"SELECT", "INSERT", "UPDATE", "REFERENCES"})
      EXPECT_EQ(column_grant(view, name, privilege), (std::vector<Value>{"YES"})) << name << " " << privilege;
  }
  for (const std::string_view privilege : {"SELECT", "DELETE", "UPDATE", "INSERT", "REFERENCES"})
    EXPECT_EQ(table_grant(view, privilege), (std::vector<Value>{"YES", "YES"})) << privilege;
  // LOAD keeps the N of its position, and finish_view does not go through it.
  EXPECT_FALSE(table_grant(view, "LOAD").has_value());
  end_work(false);
}

// A function the creator may only execute (its use check clears the work area's mark)
// leaves SELECT on the view without grant option, on the columns and on the view.
TEST_F(CreateView, AnObjectUsedWithoutGrantOptionMakesSelectNotGrantable) {
  const std::int32_t t = create_table("T", {{"K"}, {"A"}}, 1);
  const auto [r, view] = begin_view("V", false);
  ASSERT_EQ(r, 0);
  // Cleared after begin_view, which sets the word to 1, and before the first column, whose SELECT
  // row already depends on it. This does by hand what the use check of a function would do.
  area_word(wa::grantable_uses) = 0;
  for (std::int32_t k = 1; k <= 2; ++k) {
    EXPECT_EQ(column(view, k, {k == 1 ? "K" : "A"}), 0);
    EXPECT_EQ(link(view, k, t, k), 0);
  }
  EXPECT_EQ(end_view(view, "SELECT K, F(A) FROM T"), 0);
  EXPECT_EQ(column_grant(view, "K", "SELECT"), (std::vector<Value>{"NO"}));
  EXPECT_EQ(table_grant(view, "SELECT"), (std::vector<Value>{"NO", "YES"}));
  EXPECT_FALSE(table_grant(view, "UPDATE").has_value()) << "a view that is not updatable";
  end_work(false);
}

// On EVE's table ADAM may update K and A but not B: the view's UPDATE is granted on K and A,
// and its table row does not cover all columns.
TEST_F(CreateView, AColumnWithoutUpdateLeavesUpdateOnTheOthersOnly) {
  // SELECT is needed on all three columns, or the link of B would be refused; only UPDATE differs
  // between them.
  const std::int32_t e = eves_table({"K", "A", "B"}, {"K", "A"});
  const std::int32_t view = view_over("V", e, {{"K", tc::integer, -1, -1, true}, {"A", tc::integer, -1, -1, true},
                                               {"B", tc::integer, -1, -1, true}},
                                      true);
  EXPECT_EQ(column_grant(view, "K", "UPDATE"), (std::vector<Value>{"YES"}));
  EXPECT_EQ(column_grant(view, "A", "UPDATE"), (std::vector<Value>{"YES"}));
  EXPECT_FALSE(column_grant(view, "B", "UPDATE").has_value());
  // K and A raise the position of UPDATE to G and B marks the gap, so the row is grantable without
  // covering all columns.
  EXPECT_EQ(table_grant(view, "UPDATE"), (std::vector<Value>{"YES", "NO"}));
  EXPECT_EQ(table_grant(view, "SELECT"), (std::vector<Value>{"YES", "YES"}));
  EXPECT_FALSE(table_grant(view, "INSERT").has_value()) << "held on no column";
  // DELETE is tested on the table, where ADAM holds nothing, so its position stays at N and no row
  // is written.
  EXPECT_FALSE(table_grant(view, "DELETE").has_value());
  end_work(false);
}

// 252 columns are accepted, the 253rd is refused.
TEST_F(CreateView, AtMost252Columns) {
  const auto [r, view] = begin_view("WIDE", false);
  ASSERT_EQ(r, 0);
  // The columns stay without links, since the limit belongs to the column call alone, and the view
  // can still be ended.
  for (std::int32_t k = 1; k <= ex::max_view_columns; ++k)
    ASSERT_EQ(column(view, k, {"C" + std::to_string(k), tc::smallint}), 0) << k;
  EXPECT_EQ(column(view, ex::max_view_columns + 1, {"EXTRA", tc::smallint}),
            ex::view_column_refusal::too_many_columns);
  EXPECT_EQ(end_view(view, "SELECT ..."), 0);
  // The refused column was not counted, as the limit is tested before the count goes up.
  EXPECT_EQ(seen("TABLES", {{"TABLE_SYSID", view}}, {{"TABLE_NOCOLS", 0}}),
            (std::vector<Value>{ex::max_view_columns}));
  end_work(false);
}

// The refusals of the calls.
TEST_F(CreateView, RefusalsOfTheCalls) {
  // This comes first because it ends the current work; T is then made in ADAM's new one.
  const std::int32_t e = eves_table({"K", "A"}, {});
  const std::int32_t t = create_table("T", {{"K"}}, 1);
  // The name belongs to the table just made: tables and views of a schema share their names.
  EXPECT_EQ(begin_view("T", false).first, ex::view_begin::name_taken);
  EXPECT_EQ(begin_view("V", false, false, "EVE").first, ex::view_begin::not_owner);
  // This refusal and the one before it are given before the OBJECTS row is tried, so the name V is
  // still free below.
  EXPECT_EQ(begin_view("V", false, true).first, ex::code::invalid_parameter) << "CHECK OPTION, not updatable";
  const auto [r, view] = begin_view("V", false);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(column(view + 1, 1, {"K"}), ex::code::invalid_parameter) << "another view";
  EXPECT_EQ(column(view, 1, {"K", tc::character, 0}), ex::view_column_refusal::bad_type);
  EXPECT_EQ(column(view, 1, {"K", tc::integer, -1, -1, true}), ex::code::invalid_parameter)
      << "an updatable column";
  ASSERT_EQ(column(view, 1, {"K"}), 0);
  ASSERT_EQ(column(view, 2, {"L"}), 0);
  EXPECT_EQ(column(view, 3, {"K"}), ex::code::invalid_parameter) << "a second K";
  EXPECT_EQ(link(view, 1, t, 9), ex::view_privileges::no_column);
  // The second K was refused above and left no row, so the view has no column of number 3.
  EXPECT_EQ(link(view, 3, t, 1), ex::view_privileges::no_column) << "no third view column";
  EXPECT_EQ(link(view, 1, t, 1), 0);
  EXPECT_EQ(link(view, 2, e, 2), 0) << "SELECT with grant option on EVE's column";
  // Column 3 of E is B, which was left out of the SELECT grants; column 2, just linked, is A.
  EXPECT_EQ(link(view, 2, e, 3), ex::view_privileges::no_select) << "no SELECT on EVE's column";
  end_work(true);
}

// The walk over a table with two views that each have a view of their own releases all
// five packages, and no other.
TEST_F(CreateView, TheDependencyWalkReleasesEveryDependentPackage) {
  // The ids are made up and no objects are created; the use rows alone form the graph. 8001 leads
  // to 8002 and 8003, and these to 8004 and 8005.
  constexpr std::int32_t table = 8001, v1 = 8002, v2 = 8003, v3 = 8004, v4 = 8005, other = 8006;
  const auto uses = [&](std::int32_t used, std::string_view kind, std::int32_t view) {
    put("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", used}, {"OBJECT_TYPE", std::string(kind)},
                              {"USED_BY_SYSID", view}, {"USED_BY_TYPE", "VIEW"}});
  };
  uses(table, "BASE TABLE", v1);
  uses(table, "BASE TABLE", v2);
  uses(v1, "VIEW", v3);
  uses(v2, "VIEW", v4);
  // A chain of its own, 8006 used by 8007, which the walk from 8001 must not reach.
  uses(other, "BASE TABLE", other + 1);
  // All seven packages are cached first, so one that is missing afterwards was released by the
  // walk.
  for (const std::int32_t id : {table, v1, v2, v3, v4, other, other + 1}) ASSERT_NO_FATAL_FAILURE(cache_package(id));
  next_statement();
  auto s = status();
  // Gets only the table's id and has to find the views two levels up through the use rows.
  dddra2_c(s.data(), table);
  EXPECT_EQ(s[0], 0);
  for (const std::int32_t id : {table, v1, v2, v3, v4}) EXPECT_FALSE(package_cached(id)) << id;
  EXPECT_TRUE(package_cached(other));
  EXPECT_TRUE(package_cached(other + 1));
  end_work(false);
}

}  // namespace
}  // namespace tavik::testing::create_view_test
