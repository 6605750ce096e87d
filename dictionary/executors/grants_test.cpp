#include "dictionary/executors/grants.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/compreaders/compreaders_layout.h"
#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/create_table.h"
#include "dictionary/executors/create_view.h"
#include "dictionary/executors/definition_test_support.h"
#include "dictionary/executors/executor_test_texts.h"
#include "dictionary/executors/idents.h"
#include "dictionary/executors/kernel_directory_test_support.h"
#include "dictionary/executors/pending_queue.h"
#include "dictionary/executors/routines.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "services/sessions/sessions.h"

namespace tavik::testing::grants_test {
namespace {

namespace ex = dictionary::executors;
namespace wa = dictionary::ddwork::work_area;
namespace pi = dictionary::ddwork::pending_item;
namespace gr = dictionary::executors::grant_refusal;
namespace rr = dictionary::executors::revoke_refusal;
using executor_texts::bytes_of;
using executor_texts::joined;
using executor_texts::length_of;
using executor_texts::national;

constexpr std::int32_t select = 1, insert = 2, update = 4, references = 5;
constexpr std::int32_t cascade = 0, restrict = 1;
constexpr std::int32_t base_table = 6;

// GRANT, REVOKE and SET PATH in dictionary works of the thread's session: ADAM owns table T
// (K, B) made by the CREATE TABLE executors; the idents ADAM, EVE, the users U1 and U2 of
// group G, and the groups GA and GB, of which GB is a member of GA.
class Grants : public DefinitionTest {
 protected:
  static constexpr std::int32_t group_g = 7001, group_a = 7010, group_b = 7011;

  std::vector<std::int32_t> structures() const override {
    std::vector<std::int32_t> ids = DefinitionTest::structures();
    for (const std::string_view name : {"SYNONYMS", "AST_SOURCES", "LEVEL2_VIEWRES", "EXEC_STATEMENTS",
                                        "STATEMENT_DESCRIPTORS", "STATEMENT_ROUTINE_USE"})
      ids.push_back(sysid_of(name));
    return ids;
  }

  void SetUp() override {
    DefinitionTest::SetUp();
    if (HasFatalFailure()) return;
    const std::vector<std::tuple<std::string, std::int32_t, std::string>> idents = {
        {"ADAM", 501, "USER"}, {"EVE", 502, "USER"},  {"G", group_g, "GROUP"}, {"U1", 7002, "USER"},
        {"U2", 7003, "USER"},  {"GA", group_a, "GROUP"}, {"GB", group_b, "GROUP"}};
    for (const auto& [name, id, kind] : idents)
      put("USERS", {{"USER_NAME", name}, {"USER_SYSID", id}, {"USER_TYPE", kind}});
    for (const std::string_view member : {"U1", "U2"}) membership(group_g, member, "ADAM");
    membership(group_a, "GB", "ADAM");
    for (const std::int32_t group : {group_a, group_b}) {
      put("USAGE_PRIVILEGES", {{"OBJECT_SYSID", group},
                               {"OBJECT_PRIVILEGE", "MEMBER"},
                               {"GRANTEE", "ADAM"},
                               {"GRANTOR", "_SYSTEM"},
                               {"IS_GRANTABLE", "YES"}});
    }
    table_ = create_table("T", {{"K"}, {"B"}}, 1);
    // Unqualified table names are looked up along the session's SQL path.
    std::vector<std::int32_t> lengths;
    const std::string path = joined({"ADAM"}, lengths);
    const std::int32_t count = 1;
    auto s = status();
    v82_ddsph3(s.data(), &count, bytes_of(path), lengths.data());
    ASSERT_EQ(s[0], 0);
    end_work(false);
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  }
  void TearDown() override {
    if (pw(usr_, usr_block::dducom) != 0) take_queue();
    DefinitionTest::TearDown();
  }

  void membership(std::int32_t group, std::string_view member, std::string_view grantor) {
    put("USAGE_PRIVILEGES", {{"OBJECT_SYSID", group},
                             {"OBJECT_PRIVILEGE", "MEMBER"},
                             {"GRANTEE", std::string(member)},
                             {"GRANTOR", std::string(grantor)},
                             {"IS_GRANTABLE", "NO"}});
  }

  std::int32_t grant(std::string_view grantee, std::int32_t privilege, std::string_view table,
                     std::string_view column = "", bool grantable = false) {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, 4> n{length_of(grantee), 0, length_of(table), length_of(column)};
    const std::int32_t option = grantable ? 1 : 0;
    v82_ddgtp3(s.data(), bytes_of(grantee), &n[0], &privilege, nullptr, &n[1], bytes_of(table), &n[2],
               bytes_of(column), &n[3], &option);
    return s[0];
  }
  std::int32_t grant_usage(std::string_view grantee, std::int32_t kind, std::string_view name) {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, 3> n{length_of(grantee), 0, length_of(name)};
    const std::int32_t option = 0;
    v82_ddgdp3(s.data(), bytes_of(grantee), &n[0], &kind, nullptr, &n[1], bytes_of(name), &n[2], &option);
    return s[0];
  }
  std::int32_t revoke(std::string_view grantee, std::int32_t privilege, std::string_view table,
                      std::string_view column = "", std::int32_t drop = restrict) {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, 4> n{length_of(grantee), 0, length_of(table), length_of(column)};
    const std::int32_t option_only = 0;
    v82_ddrtp3(s.data(), &option_only, bytes_of(grantee), &n[0], &privilege, nullptr, &n[1], bytes_of(table), &n[2],
               bytes_of(column), &n[3], &drop);
    return s[0];
  }
  std::int32_t revoke_usage(std::string_view grantee, std::int32_t kind, std::string_view name, std::int32_t drop) {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, 3> n{length_of(grantee), 0, length_of(name)};
    const std::int32_t option_only = 0;
    v82_ddrdp3(s.data(), &option_only, bytes_of(grantee), &n[0], &kind, nullptr, &n[1], bytes_of(name), &n[2],
               &drop);
    return s[0];
  }
  // The table worker in `mode` for the grantee's privilege from the grantor: its answer and
  // the grants it counted.
  std::pair<std::int32_t, std::int32_t> revoke_worker(std::int32_t mode, std::int32_t table, std::string_view grantee,
                                                      std::string_view grantor, std::int32_t privilege,
                                                      std::int32_t drop, std::string_view column = "") {
    next_statement();
    auto s = status(mode);
    std::int32_t revoked = 0;
    ddrtp2_c(s.data(), table, base_table, bytes_of(column), length_of(column), bytes_of(grantee), length_of(grantee),
             bytes_of(grantor), length_of(grantor), privilege, drop, &revoked, 0);
    return {s[0], revoked};
  }

  // The items on the pending queue, first in front, freed.
  struct Queued {
    std::int32_t object, kind, action, value, flag;
    std::array<std::string, pi::max_names> names;
    bool operator==(const Queued&) const = default;
  };
  std::vector<Queued> take_queue() {
    std::vector<Queued> items;
    std::int32_t& head = area_word(wa::pending_queue);
    while (head != 0) {
      const std::int32_t* item = &pw(head, 0);
      Queued q{item[pi::object_id], item[pi::object_kind], item[pi::action], item[pi::value], item[pi::flag], {}};
      const auto* at = reinterpret_cast<const char*>(item) + pi::names_byte;
      for (std::int32_t k = 0; k < pi::max_names; ++k) {
        q.names[static_cast<std::size_t>(k)].assign(at, static_cast<std::size_t>(item[pi::name_lengths + k]));
        at += item[pi::name_lengths + k];
      }
      items.push_back(q);
      dgspc2_c(dbdyn2, &head, 0);
    }
    return items;
  }

  // IS_GRANTABLE and IS_ON_TABLE of a TABLE_PRIVILEGES row.
  std::optional<std::vector<Value>> table_grant(std::int32_t table, std::string_view privilege,
                                                std::string_view grantee, std::string_view grantor) {
    return seen("TABLE_PRIVILEGES",
                {{"TABLE_SYSID", table},
                 {"PRIVILEGE_TYPE", std::string(privilege)},
                 {"GRANTEE", std::string(grantee)},
                 {"GRANTOR", std::string(grantor)}},
                {{"IS_GRANTABLE", ""}, {"IS_ON_TABLE", ""}});
  }
  std::optional<std::vector<Value>> column_grant(std::int32_t table, std::string_view column,
                                                 std::string_view privilege, std::string_view grantee,
                                                 std::string_view grantor) {
    return seen("COLUMN_PRIVILEGES",
                {{"TABLE_SYSID", table},
                 {"COLUMN_NAME", std::string(column)},
                 {"PRIVILEGE_TYPE", std::string(privilege)},
                 {"GRANTEE", std::string(grantee)},
                 {"GRANTOR", std::string(grantor)}},
                {{"IS_GRANTABLE", ""}});
  }
  bool member_row(std::int32_t group, std::string_view member, std::string_view grantor) {
    return seen("USAGE_PRIVILEGES",
                {{"OBJECT_SYSID", group},
                 {"OBJECT_PRIVILEGE", "MEMBER"},
                 {"GRANTEE", std::string(member)},
                 {"GRANTOR", std::string(grantor)}},
                {{"IS_GRANTABLE", ""}})
        .has_value();
  }

  // EVE's table E (K, R) whose R refers to ADAM's T, committed; its foreign key's id.
  std::int32_t eve_refers_to_t() {
    EXPECT_EQ(grant("EVE", references, "T"), 0);
    end_work(false);
    EXPECT_NO_FATAL_FAILURE(work_as("EVE"));
    next_statement();
    auto s = status();
    const std::array<std::int32_t, ex::table_counts::words> counts{2, 1, 1, 0, 0, 1};
    const std::int32_t none = 0;
    const std::int32_t e_length = 1;
    std::int32_t table = 0;
    v82_ddctb3(s.data(), &table, nullptr, &none, bytes_of("E"), &e_length, nullptr, &none, nullptr, &none,
               counts.data());
    EXPECT_EQ(s[0], 0);
    std::int32_t ordinal = 0;
    for (const std::string_view c : {"K", "R"}) {
      next_statement();
      s = status();
      const std::array<std::int32_t, ex::column_description::words> d{++ordinal, dictionary::typecodes::integer, -1,
                                                                      -1, 1};
      const std::int32_t n = length_of(c);
      ddctc3(s.data(), &table, bytes_of(c), &n, d.data(), nullptr, &none, nullptr, &none, nullptr, &none, nullptr,
             &none, nullptr, &none);
      EXPECT_EQ(s[0], 0) << c;
    }
    next_statement();
    s = status();
    std::vector<std::int32_t> lengths, referenced_lengths;
    const std::string names = joined({"R"}, lengths);
    const std::string referenced = joined({}, referenced_lengths);
    const std::array<std::int32_t, 5> n{0, 1, length_of("ADAM"), length_of("T"), 0};
    std::vector<std::int32_t> flags(1, 0);
    std::int32_t delete_rule = 4;
    v82_ddctf3(s.data(), &table, nullptr, &n[0], &n[1], bytes_of(names), lengths.data(), bytes_of("ADAM"), &n[2],
               bytes_of("T"), &n[3], &n[4], bytes_of(referenced), referenced_lengths.data(), flags.data(),
               &delete_rule);
    EXPECT_EQ(s[0], 0);
    next_statement();
    s = status();
    v82_ddcte3(s.data(), &table);
    EXPECT_EQ(s[0], 0);
    end_work(false);
    EXPECT_NO_FATAL_FAILURE(work_as("ADAM"));
    e_table_ = table;
    return table;
  }
  // The FOREIGN KEY constraint of EVE's table E (by its OBJECTS rows' ids after E's), 0 for
  // none.
  std::int32_t foreign_key_id() {
    for (std::int32_t id = e_table_ + 1; id < e_table_ + 6; ++id) {
      const auto row = seen("TABLE_CONSTRAINTS", {{"TABLE_SYSID", e_table_}, {"CONSTRAINT_TYPE", "FOREIGN KEY"},
                                                  {"CONSTRAINT_SYSID", id}},
                            {{"CONSTRAINT_KEYCOLS", 0}});
      if (row) return id;
    }
    return 0;
  }
  bool foreign_key_of_e() { return foreign_key_id() != 0; }

  // EVE's view `name` of the table's K, which the compiler registered as using K for
  // SELECT, committed: its id. EVE must hold SELECT on the table.
  std::int32_t eve_view_of(std::int32_t table, std::string_view name) {
    end_work(false);
    EXPECT_NO_FATAL_FAILURE(work_as("EVE"));
    const std::array<std::int32_t, ex::view_flags::words> flags{0, 0, 1};
    const std::int32_t none = 0, one = 1, name_length = length_of(name);
    std::int32_t view = 0;
    next_statement();
    auto s = status();
    ddcvb3(s.data(), &view, nullptr, &none, bytes_of(name), &name_length, flags.data());
    EXPECT_EQ(s[0], 0) << name;
    next_statement();
    s = status();
    const std::array<std::int32_t, ex::view_column::words> column{1, dictionary::typecodes::integer, -1, -1, 1, 0, 0};
    v82_ddcvc3(s.data(), &view, bytes_of("K"), &one, column.data());
    EXPECT_EQ(s[0], 0);
    next_statement();
    s = status();
    ddvwc3(s.data(), &view, &one, &table, &one);
    EXPECT_EQ(s[0], 0);
    next_statement();
    s = status();
    const std::int32_t view_kind = ex::catalog_object::view, table_kind = ex::catalog_object::base_table;
    ddior3(s.data(), &view, &view_kind, nullptr, &none, &table, &table_kind, bytes_of("K"), &one, &select);
    EXPECT_EQ(s[0], 0);
    next_statement();
    s = status();
    const std::string_view query = "SELECT K FROM ADAM.T";
    const std::string text = national(query);
    const std::int32_t characters = length_of(query);
    ddcve3(s.data(), &view, bytes_of(text), &characters);
    EXPECT_EQ(s[0], 0);
    end_work(false);
    EXPECT_NO_FATAL_FAILURE(work_as("ADAM"));
    return view;
  }

  std::int32_t table_ = 0;
  std::int32_t e_table_ = 0;
};

const std::optional<std::vector<Value>> none = std::nullopt;
std::optional<std::vector<Value>> row(std::vector<Value> v) { return v; }

// SELECT to a group: the group's rows from the current ident, each member's from the group,
// and their column rows.
TEST_F(Grants, SelectToAGroupReachesItsMembers) {
  ASSERT_EQ(grant("G", select, "T"), 0);
  struct Case {
    std::string_view grantee, grantor;
    bool present;
  };
  for (const Case& c : {Case{"G", "ADAM", true}, Case{"U1", "G", true}, Case{"U2", "G", true},
                        Case{"U1", "ADAM", false}, Case{"GA", "G", false}}) {
    SCOPED_TRACE(std::string(c.grantee) + " from " + std::string(c.grantor));
    EXPECT_EQ(table_grant(table_, "SELECT", c.grantee, c.grantor).has_value(), c.present);
    for (const std::string_view column : {"K", "B"})
      EXPECT_EQ(column_grant(table_, column, "SELECT", c.grantee, c.grantor).has_value(), c.present) << column;
  }
  end_work(false);
}

// A column grant writes its column row and a table row that is neither grantable nor on the
// whole table; a whole-table grant is on the table.
TEST_F(Grants, UpdateOfOneColumn) {
  ASSERT_EQ(grant("EVE", update, "T", "B", true), 0);
  EXPECT_EQ(column_grant(table_, "B", "UPDATE", "EVE", "ADAM"), row({"YES"}));
  EXPECT_EQ(column_grant(table_, "K", "UPDATE", "EVE", "ADAM"), none);
  EXPECT_EQ(table_grant(table_, "UPDATE", "EVE", "ADAM"), row({"NO", "NO"}));
  ASSERT_EQ(grant("EVE", insert, "T", "", true), 0);
  EXPECT_EQ(table_grant(table_, "INSERT", "EVE", "ADAM"), row({"YES", "YES"}));
  end_work(false);
}

// ALL PRIVILEGES grants what the grantor holds with grant option, and only that.
TEST_F(Grants, AllPrivilegesGrantsWhatIsGrantable) {
  ASSERT_EQ(grant("EVE", select, "T", "", true), 0);
  ASSERT_EQ(grant("EVE", update, "T", "B", true), 0);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("EVE"));
  next_statement();
  auto s = status();
  const std::array<std::int32_t, 4> n{2, 4, 1, 0};
  const std::int32_t all = 0, option = 0;
  v82_ddgtp3(s.data(), bytes_of("U1"), &n[0], &all, bytes_of("ADAM"), &n[1], bytes_of("T"), &n[2], nullptr, &n[3],
             &option);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(table_grant(table_, "SELECT", "U1", "EVE"), row({"NO", "YES"}));
  EXPECT_EQ(column_grant(table_, "K", "SELECT", "U1", "EVE"), row({"NO"}));
  EXPECT_EQ(table_grant(table_, "UPDATE", "U1", "EVE"), row({"NO", "NO"}));
  EXPECT_EQ(column_grant(table_, "B", "UPDATE", "U1", "EVE"), row({"NO"}));
  EXPECT_EQ(column_grant(table_, "K", "UPDATE", "U1", "EVE"), none);
  EXPECT_EQ(table_grant(table_, "INSERT", "U1", "EVE"), none);
  end_work(false);
}

// The refusals of GRANT, each before a row is written; a work that met them and is rolled
// back leaves the catalog as it was.
TEST_F(Grants, GrantRefusals) {
  ASSERT_EQ(grant("EVE", select, "T"), 0);  // not grantable
  end_work(false);
  struct Case {
    std::string_view ident, grantee;
    std::int32_t privilege;
    std::string_view table, column;
    std::int32_t result;
  };
  for (const Case& c : {Case{"ADAM", "ADAM", select, "T", "", gr::to_oneself},
                        Case{"ADAM", "NOBODY", select, "T", "", gr::no_grantee},
                        Case{"ADAM", "EVE", select, "NOWHERE", "", gr::no_object},
                        Case{"U1", "EVE", select, "T", "", gr::no_object},
                        Case{"EVE", "U1", select, "T", "", gr::not_grantable},
                        Case{"EVE", "U1", 0, "T", "", gr::not_grantable},
                        Case{"EVE", "U1", select, "T", "K", gr::not_grantable},
                        Case{"ADAM", "EVE", 3, "T", "K", ex::code::invalid_parameter}}) {
    SCOPED_TRACE(std::string(c.ident) + " grants " + std::to_string(c.privilege) + " to " + std::string(c.grantee));
    ASSERT_NO_FATAL_FAILURE(work_as(c.ident));
    // EVE and U1 name ADAM's table through his schema.
    const bool qualified = c.ident != "ADAM";
    next_statement();
    auto s = status();
    const std::string_view schema = qualified ? "ADAM" : "";
    const std::string_view table = c.table;
    const std::array<std::int32_t, 4> n{length_of(c.grantee), length_of(schema), length_of(table),
                                        length_of(c.column)};
    const std::int32_t option = 0;
    v82_ddgtp3(s.data(), bytes_of(c.grantee), &n[0], &c.privilege, bytes_of(schema), &n[1], bytes_of(table), &n[2],
               bytes_of(c.column), &n[3], &option);
    EXPECT_EQ(s[0], c.result);
    end_work(true);
  }
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  EXPECT_EQ(table_grant(table_, "SELECT", "U1", "EVE"), none);
  EXPECT_EQ(table_grant(table_, "SELECT", "EVE", "ADAM"), row({"NO", "YES"}));
  end_work(false);
}

// Membership: a group may not join a group that is among its members; a user joins a group
// and, through it, the groups above it.
TEST_F(Grants, Membership) {
  namespace pk = ex::privilege_kind;
  EXPECT_EQ(grant_usage("GA", pk::member, "GB"), gr::circular_membership);
  EXPECT_EQ(grant_usage("PUBLIC", pk::member, "GA"), gr::public_member);
  EXPECT_EQ(grant_usage("EVE", pk::member, "PUBLIC"), gr::member_of_public);
  EXPECT_EQ(grant_usage("GA", pk::member, "GA"), gr::ident_itself);
  EXPECT_EQ(grant_usage("NOBODY", pk::member, "GA"), gr::no_grantee);
  EXPECT_EQ(grant_usage("EVE", pk::member, "U1"), gr::no_object);
  EXPECT_EQ(grant_usage("EVE", 14, "GA"), ex::code::invalid_parameter);
  end_work(true);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  EXPECT_FALSE(member_row(group_b, "GA", "ADAM"));
  ASSERT_EQ(grant_usage("EVE", pk::member, "GB"), 0);
  EXPECT_TRUE(member_row(group_b, "EVE", "ADAM"));
  EXPECT_TRUE(member_row(group_a, "EVE", "GB"));
  end_work(false);
}

// REVOKE's refusals, each before anything is queued; a revoke removes the grant with its
// column rows and leaves nothing queued, and one of a grant that is not there revokes nothing.
TEST_F(Grants, RevokeRefusalsAndAPlainRevoke) {
  ASSERT_EQ(grant("EVE", select, "T"), 0);
  EXPECT_EQ(revoke("ADAM", select, "T"), rr::from_oneself);
  EXPECT_EQ(revoke("NOBODY", select, "T"), rr::no_grantee);
  EXPECT_EQ(revoke("EVE", select, "NOWHERE"), rr::no_object);
  EXPECT_EQ(revoke("EVE", select, "T", "NOCOLUMN"), rr::no_column);
  EXPECT_TRUE(take_queue().empty());
  EXPECT_EQ(revoke("EVE", insert, "T", "", cascade), rr::nothing_revoked);
  ASSERT_EQ(revoke("EVE", select, "T", "", cascade), 0);
  EXPECT_EQ(table_grant(table_, "SELECT", "EVE", "ADAM"), none);
  EXPECT_EQ(column_grant(table_, "K", "SELECT", "EVE", "ADAM"), none);
  EXPECT_EQ(area_word(wa::pending_queue), 0);
  EXPECT_EQ(revoke("EVE", select, "T", "", cascade), rr::nothing_revoked);
  end_work(true);
}

// The table worker removes the grant with its column rows, and only those, and queues the
// revocation of what the grantee granted on.
TEST_F(Grants, TableWorkerRemovesOneGrant) {
  ASSERT_EQ(grant("EVE", insert, "T"), 0);
  const std::int32_t other = create_table("T2", {{"K"}}, 1);
  ASSERT_EQ(grant("EVE", select, "T2", "K"), 0);
  const auto [r, revoked] = revoke_worker(1, table_, "EVE", "ADAM", insert, restrict);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(revoked, 1);
  EXPECT_EQ(table_grant(table_, "INSERT", "EVE", "ADAM"), none);
  EXPECT_EQ(column_grant(table_, "K", "INSERT", "EVE", "ADAM"), none);
  EXPECT_EQ(column_grant(other, "K", "SELECT", "EVE", "ADAM"), row({"NO"}));
  const std::vector<Queued> expected = {{table_, base_table, ex::pending::action::revoke_grants_of_grantee, insert,
                                         ex::ident_kind::user, {"", "EVE", ""}}};
  EXPECT_EQ(take_queue(), expected);
  // A grant that is not there: nothing counted, nothing queued.
  EXPECT_EQ(revoke_worker(1, table_, "EVE", "ADAM", insert, restrict), std::make_pair(0, 0));
  EXPECT_TRUE(take_queue().empty());
  end_work(false);
}

// REFERENCES of a foreign key's owner: RESTRICT refuses, and the rollback brings the grant
// back; CASCADE removes the foreign key.
TEST_F(Grants, RevokeReferencesFromAForeignKeyOwner) {
  ASSERT_NO_FATAL_FAILURE(eve_refers_to_t());
  ASSERT_TRUE(foreign_key_of_e());
  EXPECT_EQ(revoke_worker(1, table_, "EVE", "ADAM", references, restrict).first, ex::dependents_found);
  take_queue();
  end_work(true);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  EXPECT_EQ(table_grant(table_, "REFERENCES", "EVE", "ADAM"), row({"NO", "YES"}));
  EXPECT_TRUE(foreign_key_of_e());
  EXPECT_EQ(revoke_worker(1, table_, "EVE", "ADAM", references, cascade), std::make_pair(0, 1));
  EXPECT_FALSE(foreign_key_of_e());
  EXPECT_EQ(table_grant(table_, "REFERENCES", "EVE", "ADAM"), none);
  take_queue();
  end_work(true);
}

// A revoke takes with it the views built on the grant: under RESTRICT the first of them
// refuses the statement, and the rollback brings back the grant and the views; CASCADE
// removes them with the privileges the system gave EVE on them.
TEST_F(Grants, RevokeRemovesTheViewsBuiltOnTheGrant) {
  struct Case {
    std::string table;
    std::int32_t views;
    std::int32_t drop;
    std::int32_t result;
    std::int32_t id = 0;
    std::vector<std::int32_t> view_ids{};
  };
  std::vector<Case> cases = {{"T1", 2, restrict, rr::table_dependents},
                             {"T2", 1, restrict, rr::table_dependents},
                             {"T3", 2, cascade, 0}};
  skip_catalog_ids();
  for (Case& c : cases) {
    c.id = create_table(c.table, {{"K"}}, 1);
    ASSERT_EQ(grant("EVE", select, c.table), 0);
    for (std::int32_t k = 1; k <= c.views; ++k) c.view_ids.push_back(eve_view_of(c.id, "V" + c.table + std::to_string(k)));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(revoke("EVE", select, c.table, "", c.drop), c.result);
    EXPECT_EQ(area_word(wa::pending_queue), 0);
    const bool gone = c.result == 0;
    end_work(!gone);
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
    next_statement();
    EXPECT_EQ(table_grant(c.id, "SELECT", "EVE", "ADAM").has_value(), !gone);
    for (const std::int32_t view : c.view_ids) {
      EXPECT_EQ(object(view).has_value(), !gone) << view;
      EXPECT_EQ(table_grant(view, "SELECT", "EVE", "_SYSTEM").has_value(), !gone) << view;
    }
    EXPECT_TRUE(object(c.id).has_value());
  }
  end_work(false);
}

// A revoked membership takes what the member received through the group, and only that;
// a membership that is not there revokes nothing.
TEST_F(Grants, RevokedMembershipTakesWhatCameThroughTheGroup) {
  namespace pk = ex::privilege_kind;
  ASSERT_EQ(grant("G", select, "T"), 0);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  for (const std::int32_t drop : {restrict, cascade}) {
    SCOPED_TRACE(drop);
    EXPECT_EQ(revoke_usage("U1", pk::member, "G", drop), 0);
    EXPECT_FALSE(member_row(group_g, "U1", "ADAM"));
    EXPECT_EQ(table_grant(table_, "SELECT", "U1", "G"), none);
    EXPECT_EQ(column_grant(table_, "K", "SELECT", "U1", "G"), none);
    EXPECT_TRUE(member_row(group_g, "U2", "ADAM"));
    EXPECT_TRUE(table_grant(table_, "SELECT", "U2", "G").has_value());
    EXPECT_TRUE(table_grant(table_, "SELECT", "G", "ADAM").has_value());
    EXPECT_EQ(area_word(wa::pending_queue), 0);
    EXPECT_EQ(revoke_usage("U1", pk::member, "G", drop), rr::nothing_revoked);
    end_work(true);
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  }
  end_work(false);
}

// REVOKE REFERENCES of a foreign key's owner, as the statement: RESTRICT refuses; a CASCADE
// that fails after the key went releases the key's index unharmed in storage, as the
// rollback brings the key back; a committed CASCADE removes the key, and its drop phase the
// index.
TEST_F(Grants, RevokeReferencesAsAStatement) {
  skip_catalog_ids();
  ASSERT_NO_FATAL_FAILURE(eve_refers_to_t());
  next_statement();
  const std::int32_t key = foreign_key_id();
  ASSERT_NE(key, 0);
  const auto index_in_storage = [&] {
    const auto stored = stored_table(usr_, sysdb, key);
    return stored.has_value() && stored->type_status % 10 == kernel::tdr::status_normal;
  };
  ASSERT_TRUE(index_in_storage());
  struct Case {
    std::string_view what;
    std::int32_t drop;
    bool fails_after_the_key;
    std::int32_t result;
  };
  for (const Case& c : {Case{"restrict", restrict, false, rr::table_dependents},
                        Case{"cascade failing", cascade, true, ex::code::invalid_parameter},
                        Case{"cascade", cascade, false, 0}}) {
    SCOPED_TRACE(c.what);
    if (c.fails_after_the_key) {
      // An item the driver cannot carry out, taken after the revocation.
      ex::pending::Item item;
      item.object = table_;
      item.action = 99;
      ASSERT_EQ(ex::pending::push(&area_word(0), item), 0);
    }
    EXPECT_EQ(revoke("EVE", references, "T", "", c.drop), c.result);
    const bool gone = c.result == 0;
    end_work(!gone);
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
    next_statement();
    EXPECT_EQ(foreign_key_of_e(), !gone);
    EXPECT_EQ(table_grant(table_, "REFERENCES", "EVE", "ADAM").has_value(), !gone);
    EXPECT_EQ(index_in_storage(), !gone);
  }
  end_work(false);
}

// SET PATH: each schema a 0 byte and its blank-padded name; the entry after the last given
// one is marked absent.
TEST_F(Grants, SetPath) {
  namespace sp = dictionary::compreaders::sql_path;
  struct Case {
    std::vector<std::string> schemas;
  };
  for (const Case& c : {Case{{"S1"}}, Case{{"S1", "SECOND", "S3"}}, Case{{}}}) {
    SCOPED_TRACE(c.schemas.size());
    std::vector<std::int32_t> lengths;
    const std::string names = joined(c.schemas, lengths);
    const auto count = static_cast<std::int32_t>(c.schemas.size());
    auto s = status();
    v82_ddsph3(s.data(), &count, bytes_of(names), lengths.data());
    ASSERT_EQ(s[0], 0);
    std::array<std::uint8_t, sp::bytes> path{};
    s = status();
    dsgph2(s.data(), path.data());
    std::string expected(sp::bytes, ' ');
    for (std::size_t k = 0; k < c.schemas.size(); ++k) {
      expected[k * sp::entry_bytes] = '\0';
      expected.replace(k * sp::entry_bytes + 1, c.schemas[k].size(), c.schemas[k]);
    }
    if (c.schemas.size() < sp::entries) expected[c.schemas.size() * sp::entry_bytes] = static_cast<char>(sp::end);
    EXPECT_EQ(std::string(path.begin(), path.end()), expected);
  }
  const std::int32_t four = 4;
  auto s = status();
  v82_ddsph3(s.data(), &four, nullptr, nullptr);
  EXPECT_EQ(s[0], ex::code::invalid_parameter);
  end_work(false);
}

}  // namespace
}  // namespace tavik::testing::grants_test
