// Tests of GRANT and REVOKE on the recording fake of the dictionary operations.
#include "compiler/ddlexec/grant_revoke.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/ddlexec/statement_test_support.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::testing::Codes;
using Texts = std::vector<std::string>;
using Words = std::vector<std::int32_t>;

class GrantRevokeTest : public tavik::compiler::testing::StatementTest {
 protected:
  // The status words handed in (the grant counters) and the first texts (the idents) of
  // the operation's calls.
  Words counters(const char* operation) const {
    Words out;
    for (const auto& call : operations.calls_of(operation)) out.push_back(call.status_in);
    return out;
  }
  Texts texts_at(const char* operation, std::size_t k) const {
    Texts out;
    for (const auto& call : operations.calls_of(operation)) out.push_back(call.texts.at(k));
    return out;
  }
  // Runs the statement as a statement of CREATE SCHEMA S; the codes reported.
  Codes run_in_schema(std::string_view sql) {
    operations.clear();
    tavik::compiler::testing::clear_reported();
    tavik::compiler::testing::run_probe(session_, sql, false, [](CompileContext& c) {
      c.schema_definition_open = 1;
      std::strcpy(c.schema_name.data(), "S");
    });
    return codes();
  }
  // The source position of the only message.
  static std::int32_t message_position() {
    const auto messages = tavik::compiler::testing::reported();
    return messages.size() == 1 ? messages[0].position : -1;
  }
};

TEST_F(GrantRevokeTest, SystemPrivilegesGoPrivilegeByPrivilegeWithTheGrantCounter) {
  EXPECT_EQ(run("GRANT IDENT, BACKUP TO A, B, C"), Codes{});
  EXPECT_EQ(counters("v82_ddgdp3"), (Words{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(texts_at("v82_ddgdp3", 0), (Texts{"A", "B", "C", "A", "B", "C"}));
  EXPECT_EQ(operations.calls_of("ddetr3").at(0).status_in, 0);
}

// A warning leaves its combination undone and counts it; the others are committed.
TEST_F(GrantRevokeTest, AWarningGoesOnAndCommits) {
  operations.script("v82_ddgdp3", {0, 1, 0});
  EXPECT_EQ(run("GRANT IDENT TO A, B, C"), Codes{57});
  EXPECT_EQ(counters("v82_ddgdp3"), (Words{0, 1, 2}));
  EXPECT_EQ(operations.calls_of("ddetr3").at(0).status_in, 0);
  operations.script("v82_ddrtp3", {1, 0});
  EXPECT_EQ(run("REVOKE SELECT ON T FROM A, B"), Codes{56});
  EXPECT_EQ(operations.calls_of("v82_ddrtp3").size(), 2u);
  EXPECT_EQ(operations.calls_of("ddetr3").at(0).status_in, 0);
}

// The grant to the first grantee goes with the rollback.
TEST_F(GrantRevokeTest, AMissingGranteeRollsBackTheStatement) {
  operations.script("v82_ddgdp3", {0, 2});
  const std::string sql = "GRANT IDENT TO A, BB, C";
  EXPECT_EQ(run(sql), Codes{-12564});
  EXPECT_EQ(items(), Texts{"I\tBB"});
  EXPECT_EQ(message_position(), static_cast<std::int32_t>(sql.find("BB")) + 1);
  EXPECT_EQ(operations.calls_of("v82_ddgdp3").size(), 2u);
  EXPECT_TRUE(nothing_committed());
}

// Tables, then idents, then privileges; a column list gives one call per column.
TEST_F(GrantRevokeTest, TablePrivilegesCallOncePerColumn) {
  EXPECT_EQ(run("GRANT UPDATE (C1, C2), SELECT ON S.T TO U"), Codes{});
  EXPECT_EQ(texts_at("v82_ddgtp3", 3), (Texts{"C1", "C2", ""}));
  EXPECT_EQ(texts_at("v82_ddgtp3", 2), (Texts{"T", "T", "T"}));
  EXPECT_EQ(texts_at("v82_ddgtp3", 1), (Texts{"S", "S", "S"}));
  EXPECT_EQ(run("REVOKE INSERT, DELETE ON T1, T2 FROM A, B"), Codes{});
  EXPECT_EQ(texts_at("v82_ddrtp3", 2), (Texts{"T1", "T1", "T1", "T1", "T2", "T2", "T2", "T2"}));
  EXPECT_EQ(texts_at("v82_ddrtp3", 0), (Texts{"A", "A", "B", "B", "A", "A", "B", "B"}));
}

TEST_F(GrantRevokeTest, CatalogAnswersBecomeMessages) {
  const Answer cases[] = {
      {"GRANT IDENT TO U", "v82_ddgdp3", 4, {-12520}, ""},
      {"GRANT IDENT TO U", "v82_ddgdp3", 7, {-12510}, ""},
      {"GRANT IDENT TO U", "v82_ddgdp3", 9, {-12518}, ""},
      {"GRANT MEMBER ON GROUP G TO U", "v82_ddgdp3", 3, {-12517}, "A\tG"},
      {"GRANT USAGE ON SEQUENCE S.Q TO U", "v82_ddgdp3", 3, {-12517}, "A\tS.Q"},
      {"GRANT MEMBER ON GROUP G TO PUBLIC", "v82_ddgdp3", 8, {-12553}, ""},
      {"GRANT MEMBER ON GROUP G TO U", "v82_ddgdp3", 10, {-12554}, ""},
      {"GRANT SELECT ON S.T TO U", "v82_ddgtp3", 3, {-12501}, "A\tS.T"},
      {"GRANT UPDATE (Z) ON T TO U", "v82_ddgtp3", 5, {-12540}, "E\tZ"},
      {"GRANT SELECT ON T TO U", "v82_ddgtp3", 11, {-19255}, "N\tQRT: qrlilo\xFFN\t11"},
      {"REVOKE IDENT FROM U", "v82_ddrdp3", 2, {-12564}, "I\tU"},
      {"REVOKE IDENT FROM U", "v82_ddrdp3", 4, {-12509}, ""},
      {"REVOKE EXECUTE ON PROCEDURE S.P FROM U", "v82_ddrdp3", 3, {-12517}, "A\tS.P"},
      {"REVOKE SELECT ON T FROM U", "v82_ddrtp3", 3, {-12501}, "A\tT"},
      {"REVOKE UPDATE (Z) ON T FROM U", "v82_ddrtp3", 6, {-12540}, "E\tZ"},
  };
  for (const auto& k : cases) expect_answer(k);
}

// RESTRICT refused by dependencies: at the table's schema for table privileges, at the
// statement start for the others.
TEST_F(GrantRevokeTest, DependenciesPointAtTheTableOrTheStatement) {
  const struct {
    std::string sql;
    const char* operation;
    std::int32_t status;
    const char* at;  // the text the message points at
  } cases[] = {
      {"REVOKE SELECT ON S.T FROM U RESTRICT", "v82_ddrtp3", 5, "S.T"},
      {"REVOKE SELECT ON T FROM U RESTRICT", "v82_ddrtp3", 5, "T FROM"},
      {"REVOKE IDENT FROM U RESTRICT", "v82_ddrdp3", 6, "REVOKE"},
      {"REVOKE EXECUTE ON P FROM U RESTRICT", "v82_ddrdp3", 6, "REVOKE"},
  };
  for (const auto& k : cases) {
    operations.script(k.operation, {k.status});
    EXPECT_EQ(run(k.sql), Codes{-12592}) << k.sql;
    EXPECT_EQ(message_position(), static_cast<std::int32_t>(k.sql.find(k.at)) + 1) << k.sql;
    EXPECT_TRUE(nothing_committed()) << k.sql;
  }
}

// Inside CREATE SCHEMA S a procedure of another schema reaches the catalog; a stored
// statement of another schema is refused before any call, and nothing is ended here.
TEST_F(GrantRevokeTest, TheSchemaCheckInsideCreateSchema) {
  EXPECT_EQ(run_in_schema("GRANT EXECUTE ON PROCEDURE OTHER.P TO U"), Codes{});
  EXPECT_EQ(texts_at("v82_ddgdp3", 1), Texts{"OTHER"});
  EXPECT_EQ(run_in_schema("GRANT EXECUTE ON STATEMENT OTHER.P TO U"), Codes{-12844});
  EXPECT_EQ(items(), Texts{"I\tOTHER"});
  EXPECT_TRUE(operations.calls_of("v82_ddgdp3").empty());
  EXPECT_EQ(run_in_schema("GRANT EXECUTE ON STATEMENT S.P TO U"), Codes{});
  EXPECT_TRUE(operations.calls_of("ddetr3").empty());
  EXPECT_TRUE(operations.calls_of("ddbtr3").empty());
}

}  // namespace
