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
#include "dictionary/executors/removal_cascade.h"
#include "dictionary/executors/routines.h"
#include "dictionary/primitives/constraints.h"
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
  std::int32_t view_on(std::string_view name, std::int32_t under) {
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
    next_statement();
    const std::int32_t user_kind = kind::view, used_kind = kind::base_table, none = 0;
    ddior3(s.data(), &view, &user_kind, nullptr, &none, &under, &used_kind, nullptr, &none, &none);
    EXPECT_EQ(s[0], 0) << name;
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

}  // namespace
}  // namespace tavik::testing::drop_test
