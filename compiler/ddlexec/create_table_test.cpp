// Tests of CREATE TABLE on the recording fake of the dictionary operations: the order of
// the columns, the refusals found before the catalog is asked, and the messages of the
// catalog's answers.
#include "compiler/ddlexec/create_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/ddlexec/adapters/dictionary_operations.h"
#include "compiler/ddlexec/adapters/operations_fake.h"
#include "compiler/ddlexec/ddl_test_support.h"
#include "compiler/front/semantic/stored_tree_test_support.h"
#include "compiler/front/tree/statement_layout.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::ddl::testing::OperationsFake;
using tavik::compiler::testing::reported;
using Codes = std::vector<std::int32_t>;
namespace ddl = tavik::compiler::ddl;

class CreateTableTest : public tavik::compiler::testing::DdlTest {
 protected:
  // Compiles the statement, whose executor runs at compile time; the codes reported.
  Codes run(std::string_view sql) {
    operations.clear();
    tavik::compiler::testing::clear_reported();
    bool reached = false;
    // The driver runs the statement's executor after the probe.
    tavik::compiler::testing::run_probe(session_, sql, false, [&](CompileContext&) { reached = true; });
    EXPECT_TRUE(reached) << sql;
    Codes out;
    for (const auto& r : reported()) out.push_back(r.code);
    return out;
  }
  std::vector<std::string> items() {
    std::vector<std::string> out;
    for (const auto& r : reported()) out.push_back(r.text);
    return out;
  }
  OperationsFake operations;
};

TEST_F(CreateTableTest, KeyColumnsComeFirstAndKeepTheirPlaces) {
  EXPECT_EQ(run("CREATE TABLE T (A INT, B INT, C INT, PRIMARY KEY (B, A))"), Codes{});
  std::vector<std::string> names;
  std::vector<std::int32_t> numbers;
  for (const auto& call : operations.calls_of("ddctc3")) {
    names.push_back(call.texts[0]);
    numbers.push_back(call.words[2]);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{2, 1, 3}));
  // The statement ends the table and commits.
  EXPECT_EQ(operations.calls_of("v82_ddcte3").size(), 1u);
  ASSERT_EQ(operations.calls_of("ddetr3").size(), 1u);
  EXPECT_EQ(operations.calls_of("ddetr3")[0].status_in, 0);
}

// Refusals found in the statement itself: nothing of the table survives.
TEST_F(CreateTableTest, RefusalsOfTheStatement) {
  const struct {
    const char* sql;
    Codes codes;
  } cases[] = {
      {"CREATE TABLE T (A INT, PRIMARY KEY (A, A))", {-12511}},
      {"CREATE TABLE T (A INT, PRIMARY KEY (Z))", {-12536}},
      {"CREATE TABLE T (A INT NOT NULL DEFAULT NULL)", {-12577}},
      {"CREATE TABLE T (A INT DEFAULT NULL, PRIMARY KEY (A))", {-12577}},
      {"CREATE TABLE T (A CHAR(4) DEFAULT 'abcd')", {}},
      {"CREATE TABLE T (A CHAR(3) DEFAULT 'abcd')", {-12577}},
      {"CREATE TABLE T (A INT, B INT, UNIQUE (A, A))", {-12511}},
      {"CREATE TABLE T (A INT, UNIQUE (Z))", {-12540}},
      {"CREATE TABLE T (A INT, B INT, FOREIGN KEY (A, B) REFERENCES R (X))", {-12547}},
      {"CREATE TABLE T (A INT, FOREIGN KEY (Z) REFERENCES R)", {-12585}},
      {"CREATE TABLE S1.T (A INT, CONSTRAINT S2.C CHECK (A > 0))", {-12851}},
      {"CREATE TABLE S1.T (A INT, CONSTRAINT S2.K PRIMARY KEY (A))", {-12851}},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(run(k.sql), k.codes) << k.sql;
    if (k.codes.empty()) continue;
    EXPECT_TRUE(operations.calls_of("v82_ddcte3").empty()) << k.sql;
    // Rolled back, when the transaction was begun at all.
    for (const auto& end : operations.calls_of("ddetr3")) EXPECT_EQ(end.status_in, 1) << k.sql;
  }
}

TEST_F(CreateTableTest, CatalogAnswersBecomeMessages) {
  const struct {
    const char* sql;
    const char* operation;
    std::int32_t status;
    std::vector<std::int32_t> outs;
    Codes codes;
  } cases[] = {
      {"CREATE TABLE T (A INT)", "v82_ddctb3", 1, {}, {-12560}},
      {"CREATE TABLE T (A INT)", "v82_ddctb3", 2, {}, {-12507}},
      {"CREATE TABLE T (A INT) IN BANK", "v82_ddctb3", 2, {}, {-12503}},
      {"CREATE TABLE T (A INT)", "v82_ddctb3", 7, {}, {-12544}},
      {"CREATE TABLE T (A INT)", "ddctc3", 4, {}, {-12561}},
      {"CREATE TABLE T (A INT, UNIQUE (A))", "v82_ddctu3", 4, {}, {-12581}},
      {"CREATE TABLE T (A INT, UNIQUE (A))", "v82_ddctu3", 6, {}, {-12848}},
      {"CREATE TABLE T (A INT, B INT, C INT, FOREIGN KEY (A, B, C) REFERENCES R)", "v82_ddctf3", 10, {-1, 0, -1},
       {-12546, -12546}},
      {"CREATE TABLE T (A INT, B INT, FOREIGN KEY (A, B) REFERENCES R)", "v82_ddctf3", 15, {0, 0}, {-12639}},
      {"CREATE TABLE T (A INT, B INT, FOREIGN KEY (A, B) REFERENCES R)", "v82_ddctf3", 1, {}, {-12200}},
      {"CREATE TABLE T (A INT, CHECK (A > 0))", "v82_ddcth3", 1, {}, {-12848}},
      {"CREATE TABLE T (A INT)", "v82_ddcte3", 1, {}, {-12560}},
  };
  for (const auto& k : cases) {
    OperationsFake fake;
    fake.script(k.operation, {k.status});
    if (!k.outs.empty()) fake.answer_out(k.operation, k.outs);
    tavik::compiler::testing::clear_reported();
    tavik::compiler::testing::run_probe(session_, k.sql, false, [](CompileContext&) {});
    Codes codes;
    for (const auto& r : reported()) codes.push_back(r.code);
    EXPECT_EQ(codes, k.codes) << k.sql << " " << k.operation << " " << k.status;
    if (k.sql == std::string("CREATE TABLE T (A INT) IN BANK")) {
      ASSERT_FALSE(reported().empty());
      EXPECT_NE(reported()[0].text.find("TABLE"), std::string::npos);
    }
  }
}

// The texts of the stored checks, read through an operation of the test's own.
std::vector<std::string> check_texts;
void keep_check(std::int32_t* status, const std::int32_t*, const std::uint8_t*, const std::int32_t*,
                const std::uint8_t* text, const std::int32_t* characters, const std::int32_t*, const std::int32_t*,
                std::int32_t* constraint_id) {
  std::string narrow;
  for (std::int32_t k = 0; k < *characters; ++k) narrow += static_cast<char>(text[3 * k + 2]);
  check_texts.push_back(narrow);
  status[0] = 0;
  *constraint_id = 70 + static_cast<std::int32_t>(check_texts.size());
}

// Table checks first, then the columns' in column order; each stored as it was written.
TEST_F(CreateTableTest, ChecksAreStoredInOrder) {
  auto table = ddl::dictionary_operations();
  table.v82_ddcth3 = keep_check;
  ddl::install_operations(table);
  check_texts.clear();
  EXPECT_EQ(run("CREATE TABLE T (A INT CHECK (A > 1), B INT CHECK (B < 2), CHECK (A <> B))"), Codes{});
  EXPECT_EQ(check_texts, (std::vector<std::string>{R"("A" <> "B")", R"("A" > 1)", R"("B" < 2)"}));
  EXPECT_EQ(operations.calls_of("ddcod3").size(), 6u) << "a source and a tree for each check";
}

// A named check reaches the catalog under its own name, not its schema's.
TEST_F(CreateTableTest, ACheckKeepsItsName) {
  EXPECT_EQ(run("CREATE TABLE T (A INT, CONSTRAINT C1 CHECK (A > 0), CHECK (A < 9))"), Codes{});
  const auto checks = operations.calls_of("v82_ddcth3");
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0].texts.at(0), "C1");
  EXPECT_EQ(checks[1].texts.at(0), "");
}

// A commit that asks for a repetition creates the same table again: the same counts,
// and each check once per attempt.
TEST_F(CreateTableTest, ARepeatedStatementCreatesTheSame) {
  operations.script("ddetr3", {1});
  EXPECT_EQ(run("CREATE TABLE T (A INT CHECK (A > 1), B INT)"), Codes{});
  const auto tables = operations.calls_of("v82_ddctb3");
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].words, tables[1].words);
  EXPECT_EQ(operations.calls_of("v82_ddcth3").size(), 2u);
}

// A catalog answer that aborts the compile jumps out of the executor's frames: nothing
// they hold may need freeing then (the leak checker of the sanitized build tells).
TEST_F(CreateTableTest, AnAbortingAnswerLeavesNothingBehind) {
  const struct {
    const char* sql;
    const char* operation;
    std::int32_t nth;  // the call of the operation that fails, from 1
  } cases[] = {
      {"CREATE TABLE T (A INT, B INT DEFAULT 5, C INT, PRIMARY KEY (C, A))", "ddctc3", 2},
      {"CREATE TABLE T (A INT, B INT DEFAULT 5, C INT, PRIMARY KEY (C, A))", "ddctc3", 3},
      {"CREATE TABLE T (A INT, B INT, UNIQUE (A, B), UNIQUE (B))", "v82_ddctu3", 2},
      {"CREATE TABLE T (A INT, B INT, FOREIGN KEY (A, B) REFERENCES R (X, Y), FOREIGN KEY (B) REFERENCES R)",
       "v82_ddctf3", 2},
      {"CREATE TABLE T (A INT, B INT, CHECK (A > B))", "v82_ddcth3", 1},
  };
  constexpr std::int32_t failure = -5;
  for (const auto& k : cases) {
    OperationsFake fake;
    std::vector<std::int32_t> statuses(static_cast<std::size_t>(k.nth - 1), 0);
    statuses.push_back(failure);
    for (const std::int32_t s : statuses) fake.script(k.operation, {s});
    tavik::compiler::testing::clear_reported();
    tavik::compiler::testing::run_probe(session_, k.sql, false, [](CompileContext&) {});
    Codes codes;
    for (const auto& r : reported()) codes.push_back(r.code);
    EXPECT_EQ(codes, Codes{failure}) << k.sql;
    EXPECT_EQ(fake.calls_of(k.operation).size(), static_cast<std::size_t>(k.nth)) << k.sql;
    EXPECT_TRUE(fake.calls_of("v82_ddcte3").empty()) << k.sql;
  }
}

}  // namespace
