// Tests of CREATE VIEW on the recording fake of the dictionary operations, over the fake
// catalog's APP.T1 (ID INTEGER, A VARCHAR(20), NAME CHAR(30)).
#include "compiler/ddlexec/create_view.h"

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
using Words = std::vector<std::int32_t>;

// The stored text of the last view, read through an operation of the test's own.
std::string view_text;
void keep_view_text(std::int32_t* status, const std::int32_t*, const std::uint8_t* text, const std::int32_t* chars) {
  view_text.clear();
  for (std::int32_t k = 0; k < *chars; ++k) view_text += static_cast<char>(text[3 * k + 2]);
  status[0] = 0;
}

class CreateViewTest : public tavik::compiler::testing::StatementTest {
 protected:
  CreateViewTest() : StatementTest("ALICE", fake::fixture()) {}
  Codes view(const std::string& sql) { return run(sql, true); }
  // The flags the view begins with: updatable, WITH CHECK OPTION, Level-2.
  Words flags() const {
    const auto begun = operations.calls_of("ddcvb3");
    if (begun.size() != 1) return {};
    return Words(begun[0].words.end() - 3, begun[0].words.end());
  }
};

TEST_F(CreateViewTest, AViewIsDescribedAtLevel2WhenItQualifies) {
  const struct {
    const char* sql;
    Words flags;
    std::size_t rows;
  } cases[] = {
      {"CREATE VIEW V AS SELECT ID, A FROM APP.T1", {1, 0, 1}, 0},
      {"CREATE VIEW V AS SELECT ID FROM APP.T1 WHERE ID > 5 OR A = 'x'", {1, 0, 1}, 2},
      {"CREATE VIEW V AS SELECT ID FROM APP.T1 WHERE ID > 5 WITH CHECK OPTION", {1, 1, 1}, 1},
      // A condition or a column that a list cannot describe.
      {"CREATE VIEW V AS SELECT ID FROM APP.T1 WHERE ID > CHAR_LENGTH(A)", {1, 0, 0}, 0},
      {"CREATE VIEW V (X) AS SELECT ID + 1 FROM APP.T1", {0, 0, 0}, 0},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(view(k.sql), Codes{}) << k.sql;
    EXPECT_EQ(flags(), k.flags) << k.sql;
    EXPECT_EQ(operations.calls_of("ddvwr3").size(), k.rows) << k.sql;
    EXPECT_EQ(operations.calls_of("ddetr3").at(0).status_in, 0) << k.sql;
  }
}

TEST_F(CreateViewTest, TheStoredTextIsTheRegeneratedQuery) {
  auto table = ddl::dictionary_operations();
  table.ddcve3 = keep_view_text;
  ddl::install_operations(table);
  EXPECT_EQ(view("create view v as select id as i, a from app.t1 where id>5"), Codes{});
  EXPECT_EQ(view_text, R"(select "ID" as "I","A" as "A" from "APP"."T1" where "ID" > 5)");
}

TEST_F(CreateViewTest, TheCatalogSeesTheViewPieceByPiece) {
  EXPECT_EQ(view("CREATE VIEW V (X, Y) AS SELECT A, ID FROM APP.T1 WHERE ID = 1"), Codes{});
  // The view, the table and its column it uses, the table's Level-2 step, the columns, each
  // column's link to the table column it reads, the restriction row, the stored tree and the text.
  EXPECT_EQ(catalog_calls(),
            (std::vector<std::string>{"ddcvb3", "ddior3", "ddior3", "ddcvu3", "v82_ddcvc3", "v82_ddcvc3", "ddvwc3",
                                      "ddvwc3", "ddvwr3", "ddcod3", "ddcve3"}));
  const auto columns = operations.calls_of("v82_ddcvc3");
  EXPECT_EQ(columns.at(0).texts.at(0), "X");
  EXPECT_EQ(columns.at(1).texts.at(0), "Y");
  // Words: view, view column, table, table column.
  const auto links = operations.calls_of("ddvwc3");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].words.at(1), 1);
  EXPECT_EQ(links[0].words.at(3), 2);
  EXPECT_EQ(links[1].words.at(1), 2);
  EXPECT_EQ(links[1].words.at(3), 1);
  EXPECT_NE(links[0].words.at(2), 0);
  EXPECT_EQ(links[0].words.at(2), links[1].words.at(2));
}

TEST_F(CreateViewTest, RefusalsLeaveNothing) {
  const struct {
    const char* operation;
    std::int32_t status;
    Codes codes;
    std::string items;
  } cases[] = {
      {"ddcvb3", 1, {-12560}, "A\tAPP.V"},
      {"ddcvb3", 3, {-12844}, "I\tAPP"},
      {"v82_ddcvc3", 3, {-12512}, ""},
      {"v82_ddcvc3", 5, {-12544}, "N\tCREATE VIEW"},
      {"ddcve3", 1, {-12560}, "A\tAPP.V"},
      {"ddior3", 2, {-12506}, ""},
  };
  for (const auto& k : cases) {
    operations.script(k.operation, {k.status});
    EXPECT_EQ(view("CREATE VIEW APP.V AS SELECT ID FROM APP.T1"), k.codes) << k.operation << " " << k.status;
    EXPECT_EQ(items(), std::vector<std::string>{k.items}) << k.operation;
    EXPECT_TRUE(nothing_committed()) << k.operation;
  }
}

// A table the Level-2 step keeps no description of does not stop the view.
TEST_F(CreateViewTest, ALevel2StepWithoutADescriptionIsAccepted) {
  operations.script("ddcvu3", {3});
  EXPECT_EQ(view("CREATE VIEW V AS SELECT ID FROM APP.T1"), Codes{});
  EXPECT_EQ(operations.calls_of("ddcve3").size(), 1u);
  EXPECT_EQ(operations.calls_of("ddetr3").at(0).status_in, 0);
}

// In private recompilation the rebuilt tree goes back to the existing view, and nothing
// else of the view is touched (the driver records the statement's references after it).
TEST_F(CreateViewTest, RecompilationStoresTheTreeOnly) {
  EXPECT_EQ(compile("CREATE VIEW APP.V AS SELECT ID FROM APP.T1 WHERE ID > 5", mode_private_recompile, 1020),
            Codes{});
  EXPECT_EQ(operations.names().at(0), "ddcod3");
  for (const char* untouched : {"ddbtr3", "ddcvb3", "v82_ddcvc3", "ddcve3", "ddvwr3"})
    EXPECT_TRUE(operations.calls_of(untouched).empty()) << untouched;
  const auto stored = operations.calls_of("ddcod3");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].words.at(0), 1020);
}

}  // namespace
