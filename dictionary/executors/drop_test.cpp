#include "dictionary/executors/drop.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/create_index.h"
#include "dictionary/executors/create_view.h"
#include "dictionary/executors/definition_test_support.h"
#include "dictionary/executors/pending_queue.h"
#include "dictionary/executors/removal_cascade.h"
#include "dictionary/executors/routines.h"
#include "dictionary/primitives/constraints.h"
#include "dictionary/primitives/domains.h"
#include "dictionary/primitives/routines.h"

namespace tavik::testing::drop_test {
namespace {

namespace ex = dictionary::executors;
namespace pr = dictionary::primitives;
namespace kind = dictionary::executors::catalog_object;
namespace tc = dictionary::typecodes;
using executor_texts::bytes_of;
using executor_texts::length_of;
using executor_texts::national;

constexpr std::int32_t restrict_drop = ex::drop_behaviour::restrict;
constexpr std::int32_t cascade_drop = ex::drop_behaviour::cascade;

// DROP in ADAM's dictionary work, of objects made by the CREATE executors.
class DropStatement : public DefinitionTest {
 protected:
  std::vector<std::int32_t> structures() const override {
    std::vector<std::int32_t> ids = DefinitionTest::structures();
    for (const std::string_view name :
         {"SCHEMATA", "SYNONYMS", "DOMAINS", "DOMAIN_CONSTRAINTS", "AST_SOURCES", "LEVEL2_VIEWRES", "LEVEL2_RESTRICT",
          "MODULES", "SPECIFIC_NAMES", "PARAMETERS", "COLLATIONS", "COLLATE_DEFS", "EXEC_STATEMENTS",
          "STATEMENT_DESCRIPTORS", "STATEMENT_ROUTINE_USE"})
      ids.push_back(sysid_of(name));
    return ids;
  }

  std::int32_t drop(std::int32_t object_kind, std::string_view schema, std::string_view name,
                    std::int32_t behaviour) {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, 2> n{length_of(schema), length_of(name)};
    v82_dddro3(s.data(), &object_kind, bytes_of(schema), &n[0], bytes_of(name), &n[1], &behaviour);
    return s[0];
  }
  // Ends the dictionary work (rolled back when `failed`) and begins ADAM's next one.
  void next_work(bool failed) {
    end_work(failed);
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
    next_statement();
  }
  bool exists(std::int32_t id) { return object(id).has_value(); }

  // A view of one INTEGER column showing the first column of table or view `under`.
  std::int32_t view_on(std::string_view name, std::int32_t under, std::int32_t under_kind = kind::base_table) {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, ex::view_flags::words> flags{0, 0, 1};
    const std::array<std::int32_t, 3> n{0, length_of(name), 1};
    std::int32_t view = 0;
    ddcvb3(s.data(), &view, nullptr, &n[0], bytes_of(name), &n[1], flags.data());
    EXPECT_EQ(s[0], 0) << name;
    next_statement();
    const std::array<std::int32_t, ex::view_column::words> column{1, tc::integer, -1, -1, 1, 0, 0};
    v82_ddcvc3(s.data(), &view, bytes_of("K"), &n[2], column.data());
    next_statement();
    std::int32_t number = 1, first = 1;
    ddvwc3(s.data(), &view, &number, &under, &first);
    next_statement();
    const std::string text = national("SELECT K FROM X");
    const std::int32_t characters = 15;
    ddcve3(s.data(), &view, bytes_of(text), &characters);
    EXPECT_EQ(s[0], 0) << name;
    // The compiler records what the view reads.
    uses(view, kind::view, under, under_kind);
    return view;
  }
  // CREATE INDEX name ON table (K): its id.
  std::int32_t index_on(std::string_view name, std::string_view table) {
    next_statement();
    auto s = status();
    const std::int32_t unique = 0, count = 1, k = 1;
    std::int32_t words = 0;
    const std::array<std::int32_t, 4> n{0, length_of(name), 0, length_of(table)};
    std::int32_t id = 0;
    v82_ddcix3(s.data(), &id, &unique, nullptr, &n[0], bytes_of(name), &n[1], nullptr, &n[2], bytes_of(table), &n[3],
               &count, bytes_of("K"), &k, &words);
    EXPECT_EQ(s[0], 0) << name;
    return id;
  }
  // CREATE COLLATION schema.name on the system's collation: 0 or the refusal.
  std::int32_t collation(std::string_view schema, std::string_view name) {
    next_statement();
    auto s = status();
    const std::string rules = "& a < b";
    const std::string text = national(rules);
    const std::string_view base_schema = "INFORMATION_SCHEMA", base = "_SYSTEM";
    const std::array<std::int32_t, 5> n{length_of(schema), length_of(name), length_of(rules), length_of(base_schema),
                                        length_of(base)};
    ddccu3(s.data(), bytes_of(schema), &n[0], bytes_of(name), &n[1], bytes_of(text), &n[2], bytes_of(base_schema),
           &n[3], bytes_of(base), &n[4]);
    return s[0];
  }
  // CREATE TABLE name (K INTEGER, C CHARACTER(4) COLLATE collation), K its key: its id.
  std::int32_t table_with_collation(std::string_view name, std::string_view collation_name) {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, ex::table_counts::words> counts{2, 1, 0, 0, 0, 1};
    const std::array<std::int32_t, 4> n{0, length_of(name), 1, length_of(collation_name)};
    std::int32_t table = 0;
    v82_ddctb3(s.data(), &table, nullptr, &n[0], bytes_of(name), &n[1], nullptr, &n[0], nullptr, &n[0],
               counts.data());
    EXPECT_EQ(s[0], 0);
    const std::array<std::array<std::int32_t, ex::column_description::words>, 2> columns{
        {{1, tc::integer, -1, -1, 1}, {2, tc::character, 4, -1, 1}}};
    for (std::size_t k = 0; k < columns.size(); ++k) {
      next_statement();
      const bool collated = k == 1;
      ddctc3(s.data(), &table, bytes_of(collated ? "C" : "K"), &n[2], columns[k].data(), nullptr, &n[0], nullptr,
             &n[0], nullptr, &n[0], nullptr, &n[0], collated ? bytes_of(collation_name) : nullptr,
             collated ? &n[3] : &n[0]);
      EXPECT_EQ(s[0], 0);
    }
    next_statement();
    v82_ddcte3(s.data(), &table);
    EXPECT_EQ(s[0], 0);
    return table;
  }
  // `user` of a kind uses `used` of a kind: the row the compiler has recorded.
  void uses(std::int32_t user, std::int32_t user_kind, std::int32_t used, std::int32_t used_kind) {
    next_statement();
    auto s = status();
    ddior1_c(s.data(), user, user_kind, used, used_kind);
    EXPECT_EQ(s[0], 0) << user;
  }
  // Whether any of the catalog rows a view of view_on leaves is there.
  bool rows_of_view(std::int32_t view, std::int32_t under, std::int32_t under_kind) {
    return exists(view) || seen("TABLES", {{"TABLE_SYSID", view}}, {{"TABLE_NOCOLS", 0}}).has_value() ||
           seen("VIEWS", {{"VIEW_SYSID", view}}, {{"CHECK_OPTION", ""}}).has_value() ||
           seen("COLUMNS", {{"TABLE_SYSID", view}, {"COLUMN_NAME", "K"}}, {{"COLUMN_NAME", ""}}).has_value() ||
           seen("TABLE_PRIVILEGES", {{"TABLE_SYSID", view}, {"PRIVILEGE_TYPE", "SELECT"}, {"GRANTEE", "ADAM"}},
                {{"GRANTOR", ""}})
               .has_value() ||
           seen("OBJECT_OBJECT_USE",
                {{"OBJECT_SYSID", under},
                 {"OBJECT_TYPE", under_kind == kind::view ? "VIEW" : "BASE TABLE"},
                 {"USED_BY_SYSID", view},
                 {"USED_BY_TYPE", "VIEW"}},
                {{"USED_BY_SYSID", 0}})
               .has_value();
  }
  std::int32_t collation_id(std::string_view schema, std::string_view name) {
    next_statement();
    auto s = status();
    std::int32_t id = 0;
    ddgci1_c(s.data(), bytes_of(schema), length_of(schema), bytes_of(name), length_of(name), 1, &id);
    return s[0] == 0 ? id : 0;
  }
};

// DROP TABLE: RESTRICT refuses a table a view uses, and the rollback keeps table and view;
// a table nobody uses goes under either behaviour, its rows at once and its tree with the
// commit. Both the refusal's release and the drop phase are seen in the kernel's directory.
TEST_F(DropStatement, DropTable) {
  struct Case {
    std::string_view table;
    bool viewed;
    std::int32_t behaviour;
    std::int32_t result;
  };
  for (const Case& c : {Case{"T1", true, restrict_drop, ex::drop_refusal::dependents},
                        Case{"T2", false, restrict_drop, 0}, Case{"T3", false, cascade_drop, 0}}) {
    SCOPED_TRACE(c.table);
    const std::int32_t table = create_table(c.table, {{"K"}}, 1);
    const std::int32_t view = c.viewed ? view_on("V", table) : 0;
    ASSERT_NO_FATAL_FAILURE(next_work(false));
    ASSERT_TRUE(in_directory(sysdb, table));

    EXPECT_EQ(drop(kind::base_table, "", c.table, c.behaviour), c.result);
    const bool gone = c.result == 0;
    ASSERT_NO_FATAL_FAILURE(next_work(!gone));
    EXPECT_EQ(exists(table), !gone);
    EXPECT_EQ(seen("TABLES", {{"TABLE_SYSID", table}}, {{"TABLE_NOCOLS", 0}}).has_value(), !gone);
    if (view != 0) {
      EXPECT_TRUE(exists(view));
    }
    EXPECT_EQ(in_directory(sysdb, table), !gone);
  }
  end_work(false);
}

// DROP TABLE under a view and a view on that view: RESTRICT refuses it and the rollback
// keeps all three; CASCADE takes both views with the table, and none of their rows stays.
TEST_F(DropStatement, DropTableCascadesThroughViewsOfViews) {
  skip_catalog_ids();
  const std::int32_t table = create_table("T", {{"K"}}, 1);
  ASSERT_NO_FATAL_FAILURE(next_work(false));
  const std::int32_t view = view_on("V", table);
  const std::int32_t outer = view_on("W", view, kind::view);
  ASSERT_NO_FATAL_FAILURE(next_work(false));
  ASSERT_TRUE(rows_of_view(view, table, kind::base_table));
  ASSERT_TRUE(rows_of_view(outer, view, kind::view));
  struct Case {
    std::int32_t behaviour;
    std::int32_t result;
  };
  for (const Case& c : {Case{restrict_drop, ex::drop_refusal::dependents}, Case{cascade_drop, 0}}) {
    SCOPED_TRACE(c.behaviour);
    EXPECT_EQ(drop(kind::base_table, "", "T", c.behaviour), c.result);
    const bool gone = c.result == 0;
    ASSERT_NO_FATAL_FAILURE(next_work(!gone));
    EXPECT_EQ(exists(table), !gone);
    EXPECT_EQ(rows_of_view(view, table, kind::base_table), !gone);
    EXPECT_EQ(rows_of_view(outer, view, kind::view), !gone);
    EXPECT_EQ(in_directory(sysdb, table), !gone);
  }
  end_work(false);
}

// A DROP TABLE RESTRICT that recorded the table and its index for dropping before it met the
// view is refused, and releases what it recorded: the drop phase of the next statement that
// commits drops its own table only, and the refused table's trees stay in the directory.
TEST_F(DropStatement, ARefusedDropReleasesWhatItRecorded) {
  const std::int32_t kept = create_table("T1", {{"K"}, {"A"}}, 1);
  ASSERT_NO_FATAL_FAILURE(next_work(false));
  const std::int32_t index = index_on("I1", "T1");
  view_on("V", kept);
  ASSERT_NO_FATAL_FAILURE(next_work(false));
  const std::int32_t dropped = create_table("T2", {{"K"}}, 1);
  ASSERT_NO_FATAL_FAILURE(next_work(false));
  ASSERT_TRUE(in_directory(sysdb, index));

  EXPECT_EQ(drop(kind::base_table, "", "T1", restrict_drop), ex::drop_refusal::dependents);
  ASSERT_NO_FATAL_FAILURE(next_work(true));
  EXPECT_EQ(drop(kind::base_table, "", "T2", restrict_drop), 0);
  ASSERT_NO_FATAL_FAILURE(next_work(false));
  EXPECT_FALSE(in_directory(sysdb, dropped));
  EXPECT_TRUE(in_directory(sysdb, kept));
  EXPECT_TRUE(in_directory(sysdb, index));
  EXPECT_TRUE(exists(kept));
  end_work(false);
}

// DROP INDEX of a table that a stored precompiled statement uses is refused after its rows
// went; the rollback brings them back and the tree stays. Another table's index goes, tree
// and all.
TEST_F(DropStatement, DropIndex) {
  struct Case {
    std::string_view table, index;
    bool used_by_statement;
    std::int32_t result;
  };
  for (const Case& c : {Case{"T1", "I1", true, ex::drop_refusal::used_by_statement}, Case{"T2", "I2", false, 0}}) {
    SCOPED_TRACE(c.index);
    const std::int32_t table = create_table(c.table, {{"K"}, {"A"}}, 1);
    ASSERT_NO_FATAL_FAILURE(next_work(false));
    const std::int32_t index = index_on(c.index, c.table);
    if (c.used_by_statement) {
      next_statement();
      auto s = status();
      ddior1_c(s.data(), next_id(), kind::statement, table, kind::base_table);
      ASSERT_EQ(s[0], 0);
    }
    ASSERT_NO_FATAL_FAILURE(next_work(false));
    ASSERT_TRUE(in_directory(sysdb, index));

    EXPECT_EQ(drop(kind::index, "", c.index, cascade_drop), c.result);
    const bool gone = c.result == 0;
    ASSERT_NO_FATAL_FAILURE(next_work(!gone));
    EXPECT_EQ(exists(index), !gone);
    EXPECT_EQ(seen("TABLE_CONSTRAINTS", {{"TABLE_SYSID", table}, {"CONSTRAINT_TYPE", "INDEX"}, {"CONSTRAINT_SYSID", index}},
                   {{"CONSTRAINT_KEYLEN", 0}})
                  .has_value(),
              !gone);
    EXPECT_EQ(in_directory(sysdb, index), !gone);
    EXPECT_TRUE(in_directory(sysdb, table));
  }
  end_work(false);
}

// What DROP refuses before it touches anything: a kind outside the list, an object that is
// not there, or one in a schema the ident does not own; the kind 17 passes and does nothing.
TEST_F(DropStatement, Refusals) {
  next_statement();
  put("OBJECTS", {{"OBJECT_SYSID", 5004}, {"OBJECT_TYPE", "VIEW"}, {"OBJECT_SCHEMA", "EVE"}, {"OBJECT_NAME", "V"}});
  struct Case {
    std::int32_t object_kind;
    std::string_view schema, name;
    std::int32_t result;
  };
  for (const Case& c : {Case{8, "", "C", pr::code::invalid_parameter}, Case{16, "", "C", pr::code::invalid_parameter},
                        Case{kind::view, "", "NONE", ex::drop_refusal::not_found},
                        Case{kind::view, "EVE", "V", ex::drop_refusal::not_found}, Case{17, "", "ANY", 0}}) {
    SCOPED_TRACE(c.object_kind);
    EXPECT_EQ(drop(c.object_kind, c.schema, c.name, cascade_drop), c.result);
  }
  EXPECT_TRUE(exists(5004));
  end_work(true);
}


// A schema that owns a collation is not dropped: 6 under CASCADE, 3 under RESTRICT. A
// collation a column uses is not dropped under either behaviour; one nobody uses goes.
TEST_F(DropStatement, Collations) {
  put("OBJECTS", {{"OBJECT_SYSID", 5003}, {"OBJECT_TYPE", "SCHEMA"}, {"OBJECT_SCHEMA", "ADAM"}, {"OBJECT_NAME", "SHOP"}});
  put("SCHEMATA", {{"SCHEMA_SYSID", 5003}});
  ASSERT_EQ(collation("SHOP", "OWNED"), 0);
  ASSERT_EQ(collation("ADAM", "USED"), 0);
  ASSERT_EQ(collation("ADAM", "FREE"), 0);
  table_with_collation("T", "USED");
  ASSERT_NO_FATAL_FAILURE(next_work(false));
  struct Case {
    std::int32_t object_kind;
    std::string_view name;
    std::int32_t behaviour;
    std::int32_t result;
  };
  for (const Case& c : {Case{kind::schema, "SHOP", cascade_drop, ex::drop_refusal::owns_collation},
                        Case{kind::schema, "SHOP", restrict_drop, ex::drop_refusal::dependents},
                        Case{kind::collation, "USED", cascade_drop, ex::drop_refusal::collation_in_use},
                        Case{kind::collation, "USED", restrict_drop, ex::drop_refusal::collation_in_use},
                        Case{kind::collation, "FREE", cascade_drop, 0}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(drop(c.object_kind, "", c.name, c.behaviour), c.result);
    ASSERT_NO_FATAL_FAILURE(next_work(c.result != 0));
  }
  EXPECT_TRUE(exists(5003));
  EXPECT_NE(collation_id("SHOP", "OWNED"), 0);
  EXPECT_NE(collation_id("ADAM", "USED"), 0);
  EXPECT_EQ(collation_id("ADAM", "FREE"), 0);
  end_work(false);
}

// A routine dropped out of a module of three: its stretch leaves the module's text, whose
// pieces of 800 characters close up across their boundaries (the emptied last piece goes),
// and the routine behind it moves down; the routine before it stays where it was.
TEST_F(DropStatement, ARoutineLeavesItsModulesText) {
  const std::string a(400, 'a'), b(400, 'b'), c(898, 'c');
  const std::string text = a + ";" + b + ";" + c;
  const std::string stored = national(text);
  next_statement();
  auto s = status();
  std::int32_t module = 0;
  ddcmo3_c(s.data(), nullptr, 0, bytes_of("M"), 1, &module, bytes_of(stored), length_of(text), 4);
  ASSERT_EQ(s[0], 0);
  struct Routine {
    std::string_view name;
    std::int32_t offset, length;
    std::int32_t id = 0;
  };
  std::vector<Routine> routines = {{"P1", 0, 400}, {"P2", 401, 400}, {"P3", 802, 898}};
  std::int32_t position = 0;
  for (Routine& r : routines) {
    namespace rd = pr::routine_description;
    std::array<std::int32_t, rd::words> record{};
    record[ex::routine_record::text_offset] = r.offset;
    record[ex::routine_record::text_length] = r.length;
    record[ex::routine_record::module_position] = ++position;
    record[rd::data_access] = 2;
    next_statement();
    s = status();
    ddcrr3_c(s.data(), module, nullptr, 0, bytes_of(r.name), length_of(r.name), &r.id, bytes_of(stored),
             record.data(), ex::routine_kind::procedure);
    ASSERT_EQ(s[0], 0) << r.name;
  }
  ASSERT_NO_FATAL_FAILURE(next_work(false));

  EXPECT_EQ(drop(kind::procedure, "", "P2", cascade_drop), 0);
  ASSERT_NO_FATAL_FAILURE(next_work(false));
  const std::string rest = a + ";;" + c;
  EXPECT_FALSE(exists(routines[1].id));
  EXPECT_EQ(seen("MODULES", {{"MODULE_SYSID", module}}, {{"MODULE_LENGTH", 0}}),
            (std::vector<Value>{length_of(rest)}));
  for (const std::int32_t k : {0, 2}) {
    const std::int32_t offset = k == 0 ? 0 : length_of(a) + 2;
    EXPECT_EQ(seen("ROUTINES", {{"ROUTINE_SYSID", routines[k].id}}, {{"ROUTINE_OFFSET", 0}, {"ROUTINE_LENGTH", 0}}),
              (std::vector<Value>{offset, routines[k].length}))
        << routines[k].name;
  }
  const auto piece = [&](std::int32_t sequence) {
    return seen("SOURCE_DEFINITION",
                {{"SOURCE_SYSID", module}, {"COLUMN_NAME", " "}, {"SOURCE_TYPE", "ROUTINE"}, {"SEQUENCE_NO", sequence}},
                {{"SOURCE_DEFINITION", ""}});
  };
  EXPECT_EQ(piece(1), (std::vector<Value>{national(rest.substr(0, 800))}));
  EXPECT_EQ(piece(2), (std::vector<Value>{national(rest.substr(800))}));
  EXPECT_FALSE(piece(3).has_value());
  end_work(false);
}

// A trigger dropped by its id goes with its rows, and 1 tells there is none; an INSTEAD OF
// trigger's view loses the privilege the trigger gave its creator, which is queued for
// revocation once, flagged as the system's.
TEST_F(DropStatement, ATriggerAndThePrivilegeItGave) {
  const std::int32_t table = create_table("U", {{"K"}}, 1);
  ASSERT_NO_FATAL_FAILURE(next_work(false));
  const std::int32_t view = view_on("V", table);
  const auto [made_after, after] = create_trigger("TA", "U", 3);
  const auto [made_instead, instead] = create_trigger("TI", "V", 2);
  ASSERT_EQ(made_after, 0);
  ASSERT_EQ(made_instead, 0);
  ASSERT_NO_FATAL_FAILURE(next_work(false));
  struct Case {
    std::int32_t trigger;
    std::optional<std::int32_t> revoked_on;
  };
  for (const Case& c : {Case{after, std::nullopt}, Case{instead, view}}) {
    SCOPED_TRACE(c.trigger);
    next_statement();
    auto s = status(pr::trigger_drop::by_id);
    dddtr2_c(s.data(), nullptr, 0, c.trigger, 0);
    EXPECT_EQ(s[0], 0);
    next_statement();
    EXPECT_FALSE(seen("TRIGGERS", {{"TRIGGER_SYSID", c.trigger}}, {{"EVENT_TABLE_SYSID", 0}}).has_value());
    const auto item = ex::pending::take(&area_word(0));
    ASSERT_EQ(item.has_value(), c.revoked_on.has_value());
    if (!item) continue;
    EXPECT_EQ(item->object, *c.revoked_on);
    EXPECT_EQ(item->kind, kind::view);
    EXPECT_EQ(item->action, ex::pending::action::revoke_system_granted);
    EXPECT_EQ(item->value, 2) << "INSERT";
    EXPECT_EQ(item->flag, 1);
    EXPECT_TRUE(item->names[0].is("ADAM"));
    EXPECT_TRUE(item->names[1].is("_SYSTEM"));
    EXPECT_FALSE(ex::pending::take(&area_word(0)).has_value());
  }
  // None left: 1.
  next_statement();
  auto s = status(pr::trigger_drop::by_id);
  dddtr2_c(s.data(), nullptr, 0, after, 0);
  EXPECT_EQ(s[0], 1);
  end_work(true);
}

// The objects that refer to a removed one go, and what refers to those: a function that
// uses a sequence, and a view and a procedure that use the function; the trigger that only
// another table carries, and the sequence itself, stay.
TEST_F(DropStatement, ReferringObjectsGoTransitively) {
  const std::int32_t table = create_table("T", {{"K"}}, 1);
  ASSERT_NO_FATAL_FAILURE(next_work(false));
  const std::int32_t sequence = next_id();
  put("OBJECTS", {{"OBJECT_SYSID", sequence}, {"OBJECT_TYPE", "SEQUENCE"}, {"OBJECT_SCHEMA", "ADAM"}, {"OBJECT_NAME", "Q"}});
  const auto routine = [&](std::string_view name, std::int32_t routine_kind) {
    namespace rd = pr::routine_description;
    const std::string text = "BEGIN END";
    const std::string stored = national(text);
    std::array<std::int32_t, rd::words> record{};
    record[ex::routine_record::text_length] = length_of(text);
    record[rd::data_access] = 2;
    record[rd::text_length] = length_of(text);
    next_statement();
    auto s = status();
    std::int32_t id = 0;
    ddcrr3_c(s.data(), 0, nullptr, 0, bytes_of(name), length_of(name), &id, bytes_of(stored), record.data(),
             routine_kind);
    EXPECT_EQ(s[0], 0) << name;
    return id;
  };
  const std::int32_t function = routine("F", ex::routine_kind::function);
  const std::int32_t procedure = routine("P", ex::routine_kind::procedure);
  const std::int32_t view = view_on("V", table);
  uses(function, kind::function, sequence, kind::sequence);
  uses(procedure, kind::procedure, function, kind::function);
  uses(view, kind::view, function, kind::function);
  ASSERT_NO_FATAL_FAILURE(next_work(false));

  next_statement();
  auto s = status();
  dddor2(s.data(), &sequence);
  EXPECT_EQ(s[0], 0);
  ASSERT_NO_FATAL_FAILURE(next_work(false));
  EXPECT_FALSE(exists(function));
  EXPECT_FALSE(exists(procedure));
  EXPECT_FALSE(exists(view));
  EXPECT_TRUE(exists(sequence));
  EXPECT_TRUE(exists(table));
  end_work(false);
}

}  // namespace
}  // namespace tavik::testing::drop_test
