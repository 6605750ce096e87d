// Tests of CREATE DOMAIN on the recording fake of the dictionary operations, over the fake
// catalog (the sequence APP.ORDER_SEQ; the domain APP.MONEY with the checks 2101, 2102).
#include "compiler/ddlexec/create_domain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/ddlexec/statement_test_support.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::testing::Codes;
namespace fake = tavik::compiler::fake;

class CreateDomainTest : public tavik::compiler::testing::StatementTest {
 protected:
  CreateDomainTest() : StatementTest("ALICE", fake::fixture()) {}
  // A word of the domain's row: its words are the id, the name lengths, the record {type
  // code, length, scale, check count, Level-2 flag}, the default's length and the collation
  // name lengths. -1 when the domain was not created.
  std::int32_t domain_word(std::size_t k) const {
    const auto created = operations.calls_of("ddcdo3");
    return created.size() == 1 ? created[0].words.at(k) : -1;
  }
  std::int32_t level2_flag() const { return domain_word(7); }
};

// One check that converts gives the domain its restriction rows; two checks give none.
TEST_F(CreateDomainTest, RestrictionListsOfOneCheckOnly) {
  const struct {
    const char* sql;
    std::int32_t level2;
    std::size_t rows;
  } cases[] = {
      {"CREATE DOMAIN D INT", 1, 0},
      {"CREATE DOMAIN D INT CHECK (VALUE > 0)", 1, 1},
      {"CREATE DOMAIN D INT CHECK (VALUE > 0 AND VALUE < 10)", 1, 2},
      {"CREATE DOMAIN D INT CHECK (VALUE > 0) CHECK (VALUE < 10)", 0, 0},
      {"CREATE DOMAIN D INT CHECK (VALUE * 2 > 0)", 0, 0},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(run(k.sql, true), Codes{}) << k.sql;
    EXPECT_EQ(level2_flag(), k.level2) << k.sql;
    EXPECT_EQ(operations.calls_of("ddrst3").size(), k.rows) << k.sql;
    EXPECT_EQ(operations.calls_of("ddetr3").at(0).status_in, 0) << k.sql;
  }
}

TEST_F(CreateDomainTest, TheDomainAndItsChecksReachTheCatalogInOrder) {
  EXPECT_EQ(run("CREATE DOMAIN D INT DEFAULT 5 CONSTRAINT C1 CHECK (VALUE > 0) CHECK (VALUE < 10)", true), Codes{});
  // The domain, the statement's source, then per check its row and its tree.
  EXPECT_EQ(catalog_calls(), (std::vector<std::string>{"ddcdo3", "ddcod3", "v82_ddcdh3", "ddcod3", "v82_ddcdh3",
                                                       "ddcod3"}));
  const auto checks = operations.calls_of("v82_ddcdh3");
  EXPECT_EQ(checks.at(0).texts.at(0), "C1");
  EXPECT_EQ(checks.at(1).texts.at(0), "");
  EXPECT_EQ(domain_word(6), 2) << "two checks";
  EXPECT_EQ(domain_word(8), 1) << "the default 5, one character";
}

TEST_F(CreateDomainTest, Refusals) {
  const struct {
    const char* sql;
    const char* operation;
    std::int32_t status;
    Codes codes;
  } cases[] = {
      {"CREATE DOMAIN S1.D INT CONSTRAINT S2.C CHECK (VALUE > 0)", "", 0, {-12851}},
      {"CREATE DOMAIN D INT DEFAULT NEXT_VALUE OF NOSEQ", "", 0, {-12834}},
      {"CREATE DOMAIN D INT", "ddcdo3", 1, {-12620}},
      {"CREATE DOMAIN D INT", "ddcdo3", 5, {-12844}},
      {"CREATE DOMAIN D CHAR(4) COLLATE NOPE", "ddcdo3", 6, {-12632}},
      {"CREATE DOMAIN D INT CHECK (VALUE > 0)", "v82_ddcdh3", 1, {-12848}},
  };
  for (const auto& k : cases) {
    if (*k.operation != '\0') operations.script(k.operation, {k.status});
    EXPECT_EQ(run(k.sql, true), k.codes) << k.sql;
    EXPECT_TRUE(nothing_committed()) << k.sql;
  }
}

// In private recompilation the domain's stored checks get their rebuilt trees in the order
// the statement lists them.
TEST_F(CreateDomainTest, RecompilationStoresTheChecksTreesInOrder) {
  EXPECT_EQ(compile("CREATE DOMAIN APP.MONEY INT CHECK (VALUE > 0) CHECK (VALUE < 10)", mode_private_recompile, 2001),
            Codes{});
  std::vector<std::int32_t> stored;
  for (const auto& call : operations.calls_of("ddcod3")) stored.push_back(call.words.at(0));
  EXPECT_EQ(stored, (std::vector<std::int32_t>{2101, 2102}));
  EXPECT_TRUE(operations.calls_of("ddcdo3").empty());
  EXPECT_TRUE(operations.calls_of("ddbtr3").empty());
}

}  // namespace
