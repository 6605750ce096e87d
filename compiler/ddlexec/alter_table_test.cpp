// Tests of ALTER TABLE on the recording fake of the dictionary operations, over the fake
// catalog's APP.T1 (ID INTEGER, A VARCHAR(20), NAME CHAR(30)) of ALICE.
#include "compiler/ddlexec/alter_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/ddlexec/adapters/dictionary_operations.h"
#include "compiler/ddlexec/statement_test_support.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::testing::Codes;
namespace fake = tavik::compiler::fake;
namespace ddl = tavik::compiler::ddl;
using Texts = std::vector<std::string>;

constexpr std::int32_t table_id = 1001;

using tavik::compiler::testing::stored_sources;

class AlterTableTest : public tavik::compiler::testing::StatementTest {
 protected:
  AlterTableTest() : StatementTest("ALICE", fake::fixture()) {}
  // Compiles and runs the statement, analysed; the codes reported. `handed_back` and
  // `value` keep what the compile answered its caller.
  Codes alter(const std::string& sql) {
    operations.clear();
    operations.answer_out("ddatb3", {table_id});
    tavik::compiler::testing::clear_reported();
    const auto outcome = tavik::compiler::testing::run_probe(session_, sql, true, [](CompileContext&) {});
    handed_back = outcome.code;
    value = outcome.value;
    return codes();
  }
  bool committed() const {
    const auto ends = operations.calls_of("ddetr3");
    return !ends.empty() && ends.back().status_in == 0;
  }
  static std::int32_t message_position() {
    const auto messages = tavik::compiler::testing::reported();
    return messages.size() == 1 ? messages[0].position : -1;
  }
  std::int32_t handed_back = 0;
  std::int32_t value = 0;
};

// A default that cannot be the column's is refused before the catalog hears of the column.
TEST_F(AlterTableTest, AnIncompatibleDefaultIsRefusedBeforeTheColumnIsAdded) {
  for (const std::string sql : {"ALTER TABLE APP.T1 ADD COLUMN C INTEGER DEFAULT NULL NOT NULL",
                                "ALTER TABLE APP.T1 ADD COLUMN C CHAR(5) DEFAULT 12345"}) {
    EXPECT_EQ(alter(sql), Codes{-12577}) << sql;
    EXPECT_EQ(message_position(), static_cast<std::int32_t>(sql.find("DEFAULT")) + 9) << sql;
    EXPECT_TRUE(operations.calls_of("v83_ddatacc3").empty()) << sql;
    EXPECT_TRUE(nothing_committed()) << sql;
  }
}

// The NOT NULL condition the executor builds needs no check of the stored rows; a check
// written in the statement does, and the statement then returns with its transaction open.
TEST_F(AlterTableTest, AWrittenCheckIsHandedBackUncommitted) {
  tavik::compiler::testing::keep_stored_sources();
  EXPECT_EQ(alter("ALTER TABLE APP.T1 ADD COLUMN C INTEGER NOT NULL DEFAULT 0"), Codes{});
  ASSERT_EQ(stored_sources().size(), 2u) << "the check's source and its tree";
  EXPECT_EQ(stored_sources()[0], R"(alter table "APP"."T1" add check("C" is not null))");
  EXPECT_EQ(handed_back, 0);
  EXPECT_TRUE(committed());

  stored_sources().clear();
  EXPECT_EQ(alter("ALTER TABLE APP.T1 ADD COLUMN C INTEGER CHECK (C > 0)"), Codes{});
  EXPECT_EQ(handed_back, 1);
  EXPECT_EQ(value, table_id);
  EXPECT_TRUE(operations.calls_of("ddetr3").empty()) << "the caller ends the transaction";
  EXPECT_EQ(operations.calls_of("ddatx3").size(), 1u);
}

TEST_F(AlterTableTest, ARefusalTakesTheWholeStatementBack) {
  const struct {
    const char* sql;
    const char* operation;
    std::int32_t status;
    Codes codes;
    Texts items;
  } cases[] = {
      {"ALTER TABLE APP.T1 ADD C INTEGER CONSTRAINT S2.K PRIMARY KEY", "", 0, {-12851}, {""}},
      {"ALTER TABLE APP.T1 DROP A RESTRICT", "ddatdrc3", 3, {-12594}, {"E\tA"}},
      {"ALTER TABLE APP.NONE ADD C INTEGER", "ddatb3", 1, {-12501}, {"A\tAPP.NONE"}},
      // The collation is unknown, or the column's type takes none.
      {"ALTER TABLE APP.T1 ALTER COLUMN A VARCHAR(30) COLLATE APP.X", "v83_ddatact3", 10, {-12632}, {"O\tAPP.X"}},
      {"ALTER TABLE APP.T1 ALTER COLUMN ID INTEGER COLLATE APP.X", "v83_ddatact3", 11, {-12636}, {"E\tID"}},
      // The referenced table lies in a databank with the NULL option.
      {"ALTER TABLE APP.T1 ADD C INTEGER REFERENCES APP.T2", "ddatacf3", 9, {-12551}, {"A\tAPP.T2"}},
  };
  for (const auto& k : cases) {
    if (*k.operation != '\0') operations.script(k.operation, {k.status});
    EXPECT_EQ(alter(k.sql), k.codes) << k.sql;
    EXPECT_EQ(items(), k.items) << k.sql;
    EXPECT_TRUE(nothing_committed()) << k.sql;
    EXPECT_TRUE(operations.calls_of("ddatx3").empty()) << k.sql;
  }
  // The column added first goes with the rollback.
  operations.script("v83_ddatacc3", {0, 2});
  EXPECT_EQ(alter("ALTER TABLE APP.T1 ADD (C INTEGER, A INTEGER)"), Codes{-12511});
  EXPECT_EQ(operations.calls_of("v83_ddatacc3").size(), 2u);
  EXPECT_TRUE(nothing_committed());
}

// The catalog stores the new default first and answers the column's type, against which a
// value that does not fit is refused: the rollback takes the stored default back.
TEST_F(AlterTableTest, ADefaultSetIsCheckedAgainstTheTypeTheCatalogAnswers) {
  constexpr std::int32_t catalog_integer = 7;
  operations.answer_out("ddatald3", {catalog_integer, 10, 0});
  const std::string sql = "ALTER TABLE APP.T1 ALTER ID SET DEFAULT 'x'";
  operations.clear();
  tavik::compiler::testing::clear_reported();
  tavik::compiler::testing::run_probe(session_, sql, true, [](CompileContext&) {});
  EXPECT_EQ(codes(), Codes{-12577});
  EXPECT_EQ(operations.calls_of("ddatald3").size(), 1u);
  EXPECT_TRUE(nothing_committed());
}

// A positive answer to the commit runs the whole statement again from its beginning.
TEST_F(AlterTableTest, APositiveCommitAnswerRepeatsTheStatement) {
  operations.script("ddetr3", {1});
  EXPECT_EQ(alter("ALTER TABLE APP.T1 ADD C INTEGER"), Codes{});
  EXPECT_EQ(operations.calls_of("ddatb3").size(), 2u);
  EXPECT_EQ(operations.calls_of("v83_ddatacc3").size(), 2u);
  EXPECT_TRUE(committed());
}

TEST_F(AlterTableTest, TableConstraints) {
  std::string many;
  for (int k = 0; k < 33; ++k) many += (k == 0 ? "C" : ", C") + std::to_string(k);
  const struct {
    std::string sql;
    const char* operation;
    std::int32_t status;
    Codes codes;
    Texts items;
    std::string position_of;  // the text the message points at
  } cases[] = {
      {"ALTER TABLE APP.T1 ADD PRIMARY KEY (" + many + ")", "", 0, {-12581}, {""}, "ALTER"},
      {"ALTER TABLE APP.T1 ADD UNIQUE (A)", "ddatatu3", 5, {-12624}, {""}, "ALTER"},
      // The key's index record would be too long.
      {"ALTER TABLE APP.T1 ADD UNIQUE (A)", "ddatatu3", 6, {-12565}, {""}, "ALTER"},
      {"ALTER TABLE APP.T1 ADD CONSTRAINT S2.C CHECK (ID > 0)", "", 0, {-12851}, {""}, "S2.C"},
      {"ALTER TABLE APP.T1 ADD CHECK (ID > 0)", "ddatath3", 2, {-12848}, {"B\t"}, "APP.T1"},
      {"ALTER TABLE APP.T1 DROP CONSTRAINT K9", "ddatdrt3", 2, {-12517}, {"B\tK9"}, "K9"},
      {"ALTER TABLE APP.T1 ADD FOREIGN KEY (ID) REFERENCES APP.T2", "ddatatf3", 10, {-12551}, {"A\tAPP.T2"},
       "APP.T2"},
  };
  for (const auto& k : cases) {
    if (*k.operation != '\0') operations.script(k.operation, {k.status});
    EXPECT_EQ(alter(k.sql), k.codes) << k.sql;
    EXPECT_EQ(items(), k.items) << k.sql;
    EXPECT_EQ(message_position(), static_cast<std::int32_t>(k.sql.find(k.position_of)) + 1) << k.sql;
    EXPECT_TRUE(nothing_committed()) << k.sql;
  }
  EXPECT_EQ(alter("ALTER TABLE APP.T1 ADD PRIMARY KEY (" + many + ")"), Codes{-12581});
  EXPECT_TRUE(operations.calls_of("ddatatu3").empty());
}

TEST_F(AlterTableTest, AnAddedCheckIsHandedBackWithTheTableId) {
  EXPECT_EQ(alter("ALTER TABLE APP.T1 ADD CONSTRAINT K CHECK (ID > 0)"), Codes{});
  EXPECT_EQ(handed_back, 1);
  EXPECT_EQ(value, table_id);
  EXPECT_TRUE(operations.calls_of("ddetr3").empty());
  EXPECT_EQ(catalog_calls(), (Texts{"ddatb3", "ddatath3", "ddcod3", "ddcod3", "ddior3", "ddatx3"}));
}

// The stored source of a check compiled again stores its tree only, under the check's id.
TEST_F(AlterTableTest, RecompilingACheckStoresOnlyItsTree) {
  EXPECT_EQ(compile(R"(alter table "APP"."T1" add check("ID" > 0))", mode_private_recompile, 3001), Codes{});
  const auto stored = operations.calls_of("ddcod3");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].words.at(0), 3001);
  EXPECT_EQ(stored[0].words.at(2), 0) << "no text";
  EXPECT_TRUE(operations.calls_of("ddatb3").empty());
  EXPECT_TRUE(operations.calls_of("ddbtr3").empty());
}

}  // namespace
