#include "dictionary/executors/removal_cascade.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/ddwork/alter_record_layout.h"
#include "dictionary/executors/alter_table_text.h"
#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/create_view.h"
#include "dictionary/executors/definition_test_support.h"
#include "dictionary/executors/domains_comments.h"
#include "dictionary/executors/pending_queue.h"
#include "dictionary/executors/routines.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::testing::removal_cascade_test {
namespace {

namespace ex = dictionary::executors;
namespace wa = dictionary::ddwork::work_area;
namespace tc = dictionary::typecodes;
using executor_texts::bytes_of;
using executor_texts::length_of;
using executor_texts::national;

constexpr std::int32_t bytes_in_use = 31;  // dgsta2_c

// ADAM's dictionary work, with ADAM's second schema SHOP; tables, views, synonyms and domains
// made by the CREATE executors.
class RemovalCascade : public DefinitionTest {
 protected:
  std::vector<std::int32_t> structures() const override {
    std::vector<std::int32_t> ids = DefinitionTest::structures();
    for (const std::string_view name : {"SCHEMATA", "SYNONYMS", "DOMAINS", "DOMAIN_CONSTRAINTS", "AST_SOURCES",
                                        "LEVEL2_VIEWRES", "LEVEL2_RESTRICT", "MODULES", "SPECIFIC_NAMES", "PARAMETERS", "EXEC_STATEMENTS",
                                        "STATEMENT_DESCRIPTORS", "STATEMENT_ROUTINE_USE"})
      ids.push_back(sysid_of(name));
    return ids;
  }

  static constexpr std::int32_t shop = 5003;

  // A schema of ADAM's, as its catalog rows.
  void schema(std::int32_t id, std::string_view name) {
    put("OBJECTS", {{"OBJECT_SYSID", id},
                    {"OBJECT_TYPE", "SCHEMA"},
                    {"OBJECT_SCHEMA", "ADAM"},
                    {"OBJECT_NAME", std::string(name)}});
    put("SCHEMATA", {{"SCHEMA_SYSID", id}});
  }

  // A view of one INTEGER column showing the first column of `table`.
  std::int32_t view_over(std::string_view schema, std::string_view name, std::int32_t table) {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, ex::view_flags::words> flags{0, 0, 1};
    const std::array<std::int32_t, 3> n{length_of(schema), length_of(name), 1};
    std::int32_t view = 0;
    ddcvb3(s.data(), &view, bytes_of(schema), &n[0], bytes_of(name), &n[1], flags.data());
    EXPECT_EQ(s[0], 0) << name;
    next_statement();
    const std::array<std::int32_t, ex::view_column::words> column{1, tc::integer, -1, -1, 1, 0, 0};
    v82_ddcvc3(s.data(), &view, bytes_of("K"), &n[2], column.data());
    EXPECT_EQ(s[0], 0);
    next_statement();
    std::int32_t number = 1, under = 1;
    ddvwc3(s.data(), &view, &number, &table, &under);
    EXPECT_EQ(s[0], 0);
    next_statement();
    const std::string text = national("SELECT K FROM T");
    const std::int32_t characters = 15;
    ddcve3(s.data(), &view, bytes_of(text), &characters);
    EXPECT_EQ(s[0], 0);
    return view;
  }
  // The view uses K of the table or view `used` for SELECT, as the compiler registers it.
  void selects_from(std::int32_t view, std::int32_t used) {
    next_statement();
    auto s = status();
    const std::int32_t view_kind = ex::removed_kind::view, used_kind = ex::removed_kind::view, none = 0, one = 1,
                       select = 1;
    ddior3(s.data(), &view, &view_kind, nullptr, &none, &used, &used_kind, bytes_of("K"), &one, &select);
    ASSERT_EQ(s[0], 0);
  }
  std::int32_t synonym(std::string_view schema, std::string_view name, std::string_view target) {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, 4> n{length_of(schema), length_of(name), length_of(schema), length_of(target)};
    v82_ddcsy3(s.data(), bytes_of(schema), &n[0], bytes_of(name), &n[1], bytes_of(schema), &n[2], bytes_of(target),
               &n[3]);
    return s[0];
  }
  // A trigger of the table or view, as its catalog rows.
  void trigger(std::int32_t id, std::string_view schema, std::int32_t table) {
    next_statement();
    put("OBJECTS", {{"OBJECT_SYSID", id},
                    {"OBJECT_TYPE", "TRIGGER"},
                    {"OBJECT_SCHEMA", std::string(schema)},
                    {"OBJECT_NAME", "TRG" + std::to_string(id)}});
    put("TRIGGERS", {{"TRIGGER_SYSID", id},
                     {"EVENT_TABLE_SYSID", table},
                     {"EVENT_MANIPULATION", "INSERT"},
                     {"ACTION_ORDER", 1},
                     {"ACTION_ORIENTATION", "ROW"},
                     {"CONDITION_TIMING", "INSTEAD OF"}});
  }
  void grant_to_eve(std::int32_t table) {
    next_statement();
    put("TABLE_PRIVILEGES", {{"TABLE_SYSID", table},
                             {"PRIVILEGE_TYPE", "SELECT"},
                             {"GRANTEE", "EVE"},
                             {"GRANTOR", "ADAM"},
                             {"IS_GRANTABLE", "NO"}});
  }
  // CREATE DOMAIN D INTEGER CHECK (clause) in ADAM: the domain's id.
  std::int32_t domain(std::string_view name, std::string_view clause) {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, ex::domain_words::words> words{tc::integer, -1, -1, 1, 1};
    const std::array<std::int32_t, 3> n{0, length_of(name), length_of(clause)};
    std::int32_t id = 0;
    ddcdo3(s.data(), &id, nullptr, &n[0], bytes_of(name), &n[1], words.data(), nullptr, &n[0], nullptr, &n[0],
           nullptr, &n[0]);
    EXPECT_EQ(s[0], 0);
    next_statement();
    const std::string text = national(clause);
    const std::int32_t none = 0;
    std::int32_t check = 0;
    v82_ddcdh3(s.data(), &id, nullptr, &n[0], bytes_of(text), &n[2], &none, &none, &check);
    EXPECT_EQ(s[0], 0);
    return id;
  }
  // CREATE TABLE name (column domain) in ADAM, the column its key.
  std::int32_t table_of_domain(std::string_view name, std::string_view column, std::string_view domain_name) {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, ex::table_counts::words> counts{1, 1, 0, 0, 0, 1};
    const std::array<std::int32_t, 5> n{0, length_of(name), length_of(column), length_of(domain_name), 4};
    std::int32_t table = 0;
    v82_ddctb3(s.data(), &table, nullptr, &n[0], bytes_of(name), &n[1], nullptr, &n[0], nullptr, &n[0],
               counts.data());
    EXPECT_EQ(s[0], 0);
    next_statement();
    const std::array<std::int32_t, ex::column_description::words> description{1, tc::integer, -1, -1, 1};
    ddctc3(s.data(), &table, bytes_of(column), &n[2], description.data(), nullptr, &n[0], bytes_of("ADAM"), &n[4],
           bytes_of(domain_name), &n[3], nullptr, &n[0], nullptr, &n[0]);
    EXPECT_EQ(s[0], 0);
    next_statement();
    v82_ddcte3(s.data(), &table);
    EXPECT_EQ(s[0], 0);
    return table;
  }

  std::int32_t drop_schema(std::string_view schema, std::int32_t behaviour) {
    next_statement();
    auto s = status();
    area_word(wa::removal_running) = -1;
    dddsc2_c(s.data(), nullptr, 0, bytes_of(schema), length_of(schema), behaviour);
    return s[0];
  }
  std::int32_t drop_domain(std::int32_t id) {
    next_statement();
    auto s = status();
    ddddo2_c(s.data(), id, nullptr, 0);
    return s[0];
  }
  // The driver started with `action` for the object.
  std::int32_t driver(std::int32_t action, std::int32_t object, std::int32_t kind, std::int32_t behaviour) {
    next_statement();
    auto s = status();
    s[0] = action;
    ddrev2_c(s.data(), object, kind, 1, bytes_of("EVE"), 3, bytes_of("ADAM"), 4, nullptr, 0, behaviour);
    return s[0];
  }
  void queue(std::int32_t object, std::int32_t kind, std::int32_t action) {
    ex::pending::Item item;
    item.object = object;
    item.kind = kind;
    item.action = action;
    item.names[0] = ex::Name::of("EVE");
    ASSERT_EQ(ex::pending::push(&area_word(0), item), 0);
  }

  bool exists(std::int32_t id) { return object(id).has_value(); }
  std::optional<std::vector<Value>> grant_row(std::int32_t table) {
    return seen("TABLE_PRIVILEGES",
                {{"TABLE_SYSID", table}, {"PRIVILEGE_TYPE", "SELECT"}, {"GRANTEE", "EVE"}, {"GRANTOR", "ADAM"}},
                {{"IS_GRANTABLE", ""}});
  }
  std::optional<std::vector<Value>> trigger_row(std::int32_t id) {
    return seen("TRIGGERS", {{"TRIGGER_SYSID", id}}, {{"EVENT_TABLE_SYSID", 0}});
  }
};

// A schema that holds a view and what hangs on it: RESTRICT refuses at the view and the
// rollback brings everything back; CASCADE removes the view with its synonym, trigger and
// grant, and a view of another schema built on it; the table of another schema stays.
TEST_F(RemovalCascade, DropSchemaWithAView) {
  struct Case {
    std::string_view schema, table;
    std::int32_t id;
    std::int32_t behaviour;
    std::int32_t result;
  };
  skip_catalog_ids();
  for (const Case c : {Case{"SHOP", "T1", shop, ex::drop_behaviour::restrict, ex::removal::dependents_exist},
                       Case{"MART", "T2", shop + 1, ex::drop_behaviour::cascade, 0}}) {
    SCOPED_TRACE(c.schema);
    next_statement();
    schema(c.id, c.schema);
    const std::int32_t table = create_table(c.table, {{"K"}}, 1);
    const std::int32_t view = view_over(c.schema, "V", table);
    // A view of another schema built on V goes with V's grants.
    const std::int32_t above = view_over("", "W" + std::string(c.table), view);
    ASSERT_NO_FATAL_FAILURE(selects_from(above, view));
    const std::int32_t syn = next_id() + 1;
    ASSERT_EQ(synonym(c.schema, "VS", "V"), 0);
    const std::int32_t trg = next_id();
    trigger(trg, c.schema, view);
    grant_to_eve(view);
    end_work(false);
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));

    EXPECT_EQ(drop_schema(c.schema, c.behaviour), c.result);
    const bool gone = c.result == 0;
    end_work(!gone);
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
    next_statement();
    EXPECT_EQ(exists(c.id), !gone);
    EXPECT_EQ(exists(view), !gone);
    EXPECT_EQ(exists(syn), !gone);
    EXPECT_EQ(trigger_row(trg).has_value(), !gone);
    EXPECT_EQ(grant_row(view).has_value(), !gone);
    EXPECT_EQ(exists(above), !gone);
    EXPECT_TRUE(exists(table));
  }
  end_work(false);
}

// A schema of nothing, or one that does not exist, is dropped without a word under RESTRICT.
TEST_F(RemovalCascade, DropSchemaOfNothing) {
  next_statement();
  schema(shop, "SHOP");
  EXPECT_EQ(drop_schema("SHOP", ex::drop_behaviour::restrict), 0);
  EXPECT_EQ(drop_schema("NONE", ex::drop_behaviour::restrict), 0);
  next_statement();
  EXPECT_FALSE(exists(shop));
  end_work(false);
}

// DROP DOMAIN hands its check to the column that used it: a table check named by its new id
// whose clause names the column for VALUE, with the ALTER TABLE statement that adds it as its
// text; a double quote in a name is doubled in both, so the statement reads back as itself.
TEST_F(RemovalCascade, DropDomainHandsItsCheckToTheColumn) {
  struct Case {
    std::string_view domain, table, column;
    std::string clause;
    std::int32_t id = 0;
  };
  std::vector<Case> cases = {{"D1", "T1", "C", R"("C" > 0)"}, {"D2", R"(T"2)", R"(a"b)", R"("a""b" > 0)"}};
  // The domains take ids above the system databank's, whose privileges a domain of the same
  // id would take with it.
  while (next_id() <= sysdb) {
  }
  for (Case& c : cases) {
    c.id = domain(c.domain, "VALUE > 0");
    table_of_domain(c.table, c.column, c.domain);
  }
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    const std::int32_t check = next_id() + 1;
    EXPECT_EQ(drop_domain(c.id), 0);
    next_statement();
    EXPECT_FALSE(exists(c.id));
    EXPECT_EQ(object(check),
              (std::vector<Value>{"CONSTRAINT", "ADAM", "SQL_TABLE_CHECK_" + std::to_string(check)}));
    EXPECT_EQ(seen("CHECK_CONSTRAINTS", {{"CONSTRAINT_SYSID", check}}, {{"CHECK_CLAUSE", ""}}),
              (std::vector<Value>{national(c.clause)}));
    std::string table;
    for (const char ch : c.table) table += ch == '"' ? std::string(2, ch) : std::string(1, ch);
    const std::string statement = R"(alter table "ADAM".")" + table + R"("add check()" + c.clause + ")";
    EXPECT_EQ(seen("AST_SOURCES", {{"ASTS_SYSID", check}, {"SEQUENCE_NO", 1}},
                   {{"ASTS_LENGTH", 0}, {"ASTS_SOURCE", ""}}),
              (std::vector<Value>{length_of(statement), national(statement)}));
  }
  end_work(false);
}

// Under RESTRICT the driver refuses at the first dependent it removes: for a revocation the
// first object, for a removal the second, as its own object counts; not the items flagged 1.
// Every stop frees the items left.
TEST_F(RemovalCascade, DriverRefusesTheFirstDependentUnderRestrict) {
  const std::int32_t table = create_table("T", {{"K"}}, 1);
  const std::int32_t v1 = view_over("", "V1", table);
  const std::int32_t v2 = view_over("", "V2", table);
  const std::int32_t v3 = view_over("", "V3", table);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  namespace act = ex::pending::action;

  struct Case {
    std::string_view what;
    std::int32_t action;
    std::int32_t behaviour;
    std::vector<std::int32_t> dependents;
    std::int32_t result;
  };
  const std::vector<Case> cases = {
      // A revoke whose privilege views depend on.
      {"revoke restrict, two", act::revoke_system_granted, ex::drop_behaviour::restrict, {v2, v1},
       ex::removal::dependents_exist},
      {"revoke restrict, one", act::revoke_system_granted, ex::drop_behaviour::restrict, {v1},
       ex::removal::dependents_exist},
      {"revoke cascade", act::revoke_system_granted, ex::drop_behaviour::cascade, {v2, v1}, 0},
      // A removal: its own object counts.
      {"remove restrict", act::remove_object, ex::drop_behaviour::restrict, {v2, v1}, ex::removal::dependents_exist},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::int32_t v : c.dependents) ASSERT_NO_FATAL_FAILURE(queue(v, ex::removed_kind::view, act::remove_object));
    const std::int32_t first = c.action == act::remove_object ? v3 : table;
    EXPECT_EQ(driver(c.action, first, ex::removed_kind::view, c.behaviour), c.result);
    EXPECT_EQ(area_word(wa::pending_queue), 0);
    EXPECT_EQ(area_word(wa::removal_running), -1);
    next_statement();
    if (c.result == 0) {
      EXPECT_FALSE(exists(v1) || exists(v2));
    }
    end_work(true);
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
    next_statement();
    EXPECT_TRUE(exists(v1) && exists(v2) && exists(v3));
  }
  // Items flagged 1 do not count: three of them pass under RESTRICT.
  for (const std::int32_t v : {v1, v2, v3}) {
    ex::pending::Item item;
    item.object = v;
    item.kind = ex::removed_kind::view;
    item.action = act::remove_object;
    item.flag = 1;
    ASSERT_EQ(ex::pending::push(&area_word(0), item), 0);
  }
  EXPECT_EQ(driver(act::revoke_dependents_of_grants, table, ex::removed_kind::base_table,
                   ex::drop_behaviour::restrict),
            0);
  end_work(true);
}

// A stop on an error frees the items too: the pool holds what it held before they were queued.
// A revoke that revokes and removes nothing answers 1.
TEST_F(RemovalCascade, DriverFreesItsItemsOnEveryStop) {
  namespace act = ex::pending::action;
  next_statement();
  const std::int64_t before = dgsta2_c(dbdyn2, bytes_in_use);
  for (std::int32_t k = 0; k < 3; ++k) ASSERT_NO_FATAL_FAILURE(queue(900 + k, 99, act::remove_object));
  EXPECT_GT(dgsta2_c(dbdyn2, bytes_in_use), before);
  auto s = status();
  s[0] = 99;  // no action
  ddrev2_c(s.data(), 1, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0, ex::drop_behaviour::cascade);
  EXPECT_EQ(s[0], dictionary::primitives::code::invalid_parameter);
  EXPECT_EQ(area_word(wa::pending_queue), 0);
  EXPECT_EQ(dgsta2_c(dbdyn2, bytes_in_use), before);
  EXPECT_EQ(driver(act::revoke_usage, 1, 0, ex::drop_behaviour::cascade), ex::removal::nothing_done);
  end_work(true);
}

// Inside ALTER TABLE, ADD CHECK takes the ids the statement reserved, one a check, and
// refuses past them; the table must be the one the statement alters.
TEST_F(RemovalCascade, AddCheckTakesTheReservedIds) {
  namespace aw = dictionary::ddwork::alter_work;
  const std::int32_t table = create_table("T", {{"K"}}, 1);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  const std::int32_t reserved = next_id();
  const std::int32_t record = pool_allocate(aw::reserved_used + 1);
  ASSERT_NE(record, 0);
  pool_record(record)[aw::reserved_before] = reserved - 1;
  pool_record(record)[aw::reserved_count] = 1;
  area_word(wa::alter_record) = record;
  area_word(wa::object_id) = table;
  const auto add = [&](std::int32_t on) {
    next_statement();
    auto s = status();
    const std::string text = national("K > 0");
    const std::int32_t characters = 5;
    const std::array<std::int32_t, 2> deferral{0, 0};
    std::int32_t id = 0;
    ddatath3(s.data(), &on, bytes_of("POSITIVE"), &characters, bytes_of(text), &characters, deferral.data(), &id);
    return std::pair{s[0], id};
  };
  EXPECT_EQ(add(table + 100).first, dictionary::primitives::code::invalid_parameter);
  EXPECT_EQ(add(table), (std::pair<std::int32_t, std::int32_t>{0, reserved}));
  EXPECT_EQ(pool_record(record)[aw::action_kind], aw::action::add_table_constraint);
  EXPECT_EQ(add(table).first, dictionary::primitives::code::invalid_parameter);
  next_statement();
  EXPECT_EQ(seen("CHECK_CONSTRAINTS", {{"CONSTRAINT_SYSID", reserved}}, {{"CHECK_CLAUSE", ""}}),
            (std::vector<Value>{national("K > 0")}));
  area_word(wa::alter_record) = 0;
  pool_free(record);
  end_work(true);
}

}  // namespace
}  // namespace tavik::testing::removal_cascade_test
