// Compile-time privilege checks through the compile driver: the access each table
// reference needs, the privilege text of -12270, tables the ident cannot see, and the
// LOAD privilege.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/front/semantic/binding_test_support.h"

namespace {

using namespace tavik::compiler;
namespace ct = tavik::compiler::testing;
namespace priv = reader::privilege;

// P (1070) belongs to BOB; ALICE holds what a case gives her.
fake::Catalog privilege_catalog() {
  fake::Catalog k = ct::binding_catalog();
  fake::Table p;
  p.schema = "APP";
  p.name = "P";
  p.owner = "BOB";
  p.id = 1070;
  p.primary_key_id = 1070;
  fake::Column a;
  a.name = "A";
  p.columns.push_back(a);
  k.tables.push_back(p);
  k.table_privileges.push_back({1070, "ALICE", {}, 0});
  return k;
}

struct Reported {
  std::vector<std::int32_t> codes;
  std::vector<std::string> texts;
};

class PrivilegesTest : public ct::WalkTest {
 protected:
  void SetUp() override {
    WalkTest::SetUp();
    fake_.install();
    ASSERT_TRUE(ct::install_fixture_trees(fake_, session_));
  }
  void hold(std::vector<std::int32_t> privileges) {
    for (fake::TablePrivilege& p : fake_.catalog().table_privileges) {
      if (p.table_id == 1070) p.held = privileges;
    }
  }
  Reported run(std::string_view sql, std::int32_t mode = mode_host_rule_only) {
    Reported r;
    r.codes = compile(sql, {.mode = mode}).codes;
    for (const ct::Condition& k : ct::reported()) r.texts.push_back(k.text);
    return r;
  }

  fake::FakeDictionary fake_{privilege_catalog()};
};

std::string items(std::string_view privilege, std::string_view object) {
  return "I\tALICE\xFFM\t" + std::string(privilege) + "\xFF" + "A\t" + std::string(object);
}

TEST_F(PrivilegesTest, MissingPrivilegeIsNamedByWhatIsHeld) {
  struct Case {
    std::string sql;
    std::vector<std::int32_t> held;
    std::string missing;  // empty: allowed
  };
  const Case cases[] = {
      {"DELETE FROM P WHERE A = 1", {priv::select}, "DELETE"},
      {"DELETE FROM P WHERE A = 1", {}, "DELETE and SELECT"},
      {"DELETE FROM P WHERE A = 1", {priv::delete_}, "SELECT"},
      {"DELETE FROM P WHERE A = 1", {priv::delete_, priv::select}, ""},
      {"DELETE FROM P", {priv::delete_}, ""},  // no search condition: DELETE alone
      {"UPDATE P SET A = 2 WHERE A = 1", {}, "UPDATE and SELECT"},
      {"UPDATE P SET A = 2 WHERE A = 1", {priv::select}, "UPDATE"},
      {"UPDATE P SET A = 2", {priv::update}, ""},
      {"INSERT INTO P (A) VALUES (1)", {priv::select}, "INSERT"},
      {"SELECT A FROM P", {priv::insert}, "SELECT"},
      // A table of a subquery is read, also when it is the UPDATE's own table.
      {"UPDATE T1 SET ID = 1 WHERE ID IN (SELECT A FROM P)", {priv::update}, "SELECT"},
      {"UPDATE T1 SET ID = 1 WHERE ID IN (SELECT A FROM P)", {priv::select}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql + " / " + k.missing);
    hold(k.held);
    const Reported r = run(k.sql);
    if (k.missing.empty()) {
      EXPECT_EQ(r.codes, std::vector<std::int32_t>{});
    } else {
      ASSERT_EQ(r.codes, std::vector<std::int32_t>{-12270});
      EXPECT_EQ(r.texts[0], items(k.missing, "P"));
    }
  }
}

TEST_F(PrivilegesTest, InvisibleTableIsReportedAsMissing) {
  // T3 exists, but ALICE holds nothing on it and cannot see it.
  const Reported r = run("SELECT * FROM T3");
  EXPECT_EQ(r.codes, std::vector<std::int32_t>{-12200});
  EXPECT_EQ(r.texts[0], "A\tT3");
  EXPECT_EQ(run("SELECT * FROM T1").codes, std::vector<std::int32_t>{});  // her own table
}

TEST_F(PrivilegesTest, NoCheckWithoutPrivilegeMode) {
  hold({});
  EXPECT_EQ(run("DELETE FROM P WHERE A = 1", mode_no_privileges).codes, std::vector<std::int32_t>{});
  EXPECT_EQ(run("SELECT * FROM T3", mode_no_privileges).codes, std::vector<std::int32_t>{});
}

}  // namespace
