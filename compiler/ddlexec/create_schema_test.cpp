// Tests of CREATE SCHEMA on the recording fake of the dictionary operations, over the fake
// catalog of ALICE (APP.T1 and friends; APP.W1 stands for a view the body creates, which
// the fake catalog cannot learn of while the body runs).
#include "compiler/ddlexec/create_schema.h"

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

constexpr std::int32_t schema_handle = 5000;

fake::Catalog catalog_with_w1() {
  fake::Catalog k = fake::fixture();
  fake::Table w1 = k.tables.at(0);
  w1.name = "W1";
  w1.id = 1901;
  k.tables.push_back(w1);
  return k;
}

using tavik::compiler::testing::stored_sources;

class CreateSchemaTest : public tavik::compiler::testing::StatementTest {
 protected:
  CreateSchemaTest() : StatementTest("ALICE", catalog_with_w1()) {}
  // Compiles the statement, analysed as the driver does; the body's views are analysed by
  // the executor itself, with the test's analysis hook out of the way.
  Codes schema(const std::string& sql) {
    operations.answer_out("v82_ddcsc3", {schema_handle});
    operations.clear();
    tavik::compiler::testing::clear_reported();
    tavik::compiler::testing::run_probe(session_, sql, true,
                                        [](CompileContext&) { stubs::stub_state().semantic = nullptr; });
    return codes();
  }
  // The k-th text of each call of the operation.
  Texts names_at(const char* operation, std::size_t k) const {
    Texts out;
    for (const auto& call : operations.calls_of(operation)) out.push_back(call.texts.at(k));
    return out;
  }
  Texts names_of(const char* operation) const { return names_at(operation, 0); }
  // One transaction, begun once and ended once with the given rollback word, after the
  // catalog got its default schema back.
  void expect_one_transaction(std::int32_t rollback) const {
    EXPECT_EQ(operations.calls_of("ddbtr3").size(), 1u);
    const auto ends = operations.calls_of("ddetr3");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].status_in, rollback);
    const auto names = operations.names();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "ddesc3");
  }
};

// The body runs kind by kind: tables before the indexes on them, whatever the text's order,
// all in the schema's one transaction.
TEST_F(CreateSchemaTest, TheBodyRunsKindByKindInOneTransaction) {
  EXPECT_EQ(schema("CREATE SCHEMA S "
                   "GRANT SELECT ON T TO BOB "
                   "CREATE INDEX I ON T (A) "
                   "CREATE TABLE T (A INTEGER) "
                   "CREATE SEQUENCE Q"),
            Codes{});
  EXPECT_EQ(catalog_calls(), (Texts{"v82_ddcsc3", "v82_ddcse3", "v82_ddctb3", "ddctc3", "v82_ddcte3",
                                    "v82_ddcix3",
                                    "v82_ddgtp3", "ddesc3"}));
  EXPECT_EQ(names_of("v82_ddcsc3"), Texts{"S"});
  expect_one_transaction(0);
}

TEST_F(CreateSchemaTest, ViewsOverViewsOfTheBodyAreCreatedAfterThem) {
  EXPECT_EQ(schema("CREATE SCHEMA APP "
                   "CREATE VIEW W2 AS SELECT ID FROM W1 "
                   "CREATE VIEW W1 AS SELECT ID FROM T1"),
            Codes{});
  EXPECT_EQ(names_at("ddcvb3", 1), (Texts{"W1", "W2"}));
  expect_one_transaction(0);
}

// Views that select from each other cannot be placed; they are analysed first, before the
// other exists, and the schema goes with the failure.
TEST_F(CreateSchemaTest, AViewCycleFailsTheSchema) {
  const Codes codes = schema("CREATE SCHEMA APP "
                             "CREATE TABLE T (A INTEGER) "
                             "CREATE VIEW VA AS SELECT ID FROM VB "
                             "CREATE VIEW VB AS SELECT ID FROM VA");
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_TRUE(operations.calls_of("ddcvb3").empty());
  expect_one_transaction(1);
}

TEST_F(CreateSchemaTest, AFailingBodyStatementTakesTheSchemaBack) {
  operations.script("v82_ddgtp3", {0, 2});
  EXPECT_EQ(schema("CREATE SCHEMA S "
                   "CREATE TABLE T (A INTEGER) "
                   "GRANT SELECT ON T TO BOB "
                   "GRANT SELECT ON T TO NOBODY "
                   "CREATE INDEX I ON T (A)"),
            Codes{-12564});
  EXPECT_EQ(operations.calls_of("v82_ddgtp3").size(), 2u) << "the failing statement is the last to run";
  expect_one_transaction(1);
}

// The statement is refused before any transaction when another ident is named.
TEST_F(CreateSchemaTest, AuthorizationMustNameTheCurrentIdent) {
  EXPECT_EQ(schema("CREATE SCHEMA S AUTHORIZATION BOB CREATE TABLE T (A INTEGER)"), Codes{-12847});
  EXPECT_EQ(items(), Texts{"I\tBOB"});
  EXPECT_TRUE(operations.names().empty());
  // Without a name the schema takes the ident's.
  EXPECT_EQ(schema("CREATE SCHEMA AUTHORIZATION ALICE CREATE TABLE T (A INTEGER)"), Codes{});
  EXPECT_EQ(names_of("v82_ddcsc3"), Texts{"ALICE"});
}

TEST_F(CreateSchemaTest, TheCatalogsRefusals) {
  const struct {
    std::int32_t status;
    std::int32_t code;
    const char* items;
  } cases[] = {
      {1, -12621, "I\tS"},
      {2, -12502, "I\tALICE\xffM\tSCHEMA"},
  };
  for (const auto& k : cases) {
    operations.script("v82_ddcsc3", {k.status});
    EXPECT_EQ(schema("CREATE SCHEMA S CREATE TABLE T (A INTEGER)"), Codes{k.code}) << k.status;
    EXPECT_EQ(items(), Texts{k.items}) << k.status;
    EXPECT_EQ(catalog_calls(), (Texts{"v82_ddcsc3", "ddesc3"})) << k.status;
    expect_one_transaction(1);
  }
}

// A domain and a view of the body each store the text of their own statement only.
TEST_F(CreateSchemaTest, DefinitionsStoreTheirOwnSliceOfTheText) {
  tavik::compiler::testing::keep_stored_sources();
  EXPECT_EQ(schema("CREATE SCHEMA APP CREATE DOMAIN D AS INTEGER CHECK (VALUE > 0) "
                   "CREATE VIEW V AS SELECT ID FROM T1 CREATE TABLE T (A D)"),
            Codes{});
  ASSERT_FALSE(stored_sources().empty());
  EXPECT_EQ(stored_sources().front(), "CREATE DOMAIN D AS INTEGER CHECK (VALUE > 0) ");
}

}  // namespace
