// Tests of the stored trees and source texts of definitions, compiled from SQL text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/ddlexec/ddl_executor.h"
#include "compiler/ddlexec/ddl_test_support.h"
#include "compiler/front/semantic/stored_tree_test_support.h"

namespace {

using namespace tavik::compiler;
namespace image_detail = tavik::compiler::testing::image_detail;

// These three hold what the last call of keep_definition received. They live outside the fixture
// and are not reset between tests, so a test must compile its own statement before it reads them.
std::vector<std::uint8_t> stored_tree;
std::int32_t stored_text_chars = -1;
std::int32_t stored_code_kind = 0;
// Takes the place of the ddcod3 operation. The lengths array carries the code kind, the text's
// characters and the tree's bytes in that order, and status 0 reports success to the executor.
void keep_definition(std::int32_t* status, const std::int32_t*, const std::int32_t* lengths, const std::uint8_t*,
                     const std::uint8_t* tree) {
  stored_code_kind = lengths[0];
  stored_text_chars = lengths[1];
  // A null tree assigns an empty range, which also clears a tree left by an earlier test.
  stored_tree.assign(tree, tree + (tree != nullptr ? lengths[2] : 0));
  status[0] = 0;
}

class StoredDefinitionTest : public tavik::compiler::testing::DdlTest {
 protected:
  StoredDefinitionTest() : DdlTest("ALICE", fake::fixture()) {}
  void SetUp() override {
    DdlTest::SetUp();
    // The table is copied and one entry replaced, so the other operations stay as DdlTest::SetUp
    // installed them.
    auto table = ddl::dictionary_operations();
    table.ddcod3 = keep_definition;
    ddl::install_operations(table);
  }
  void TearDown() override {
    ddl::reset_operations();
    DdlTest::TearDown();
  }
};

TEST_F(StoredDefinitionTest, TheStoredTreeIsTheImageOfItsArea) {
  // The same statement compiled twice: once stored, once through the front end's writer.
  constexpr std::string_view sql = "SELECT * FROM T1 WHERE A > 'x'";
  // Starts non-zero, so the later check for 0 proves that qrcast wrote it.
  std::int32_t status = -1;
  const auto outcome = tavik::compiler::testing::run_probe(session_, sql, true, [&](CompileContext& k) {
    std::int32_t id = 7;
    const std::int32_t area = k.current_area;
    const std::int32_t where = image_detail::where_of(k);
    tavik::compiler::testing::unbind_check_columns(k, where);
    qrcast(&k, &status, &id, 1, where);
    EXPECT_EQ(k.current_area, area);
  });
  EXPECT_EQ(outcome.code, 0);
  const std::vector<std::uint8_t> expected = tavik::compiler::testing::table_check_image(session_, sql);
  EXPECT_EQ(status, 0);
  // Without this stop, two empty trees would compare equal and the test would pass on nothing.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(stored_tree, expected);
  EXPECT_EQ(stored_code_kind, 60);
  // A check's tree is stored without the statement's text.
  EXPECT_EQ(stored_text_chars, 0);
}

TEST_F(StoredDefinitionTest, WithoutATreeTheStatementTextIsStored) {
  constexpr std::string_view sql = "SELECT * FROM T1 WHERE A > 'x'";
  std::int32_t status = -1;
  tavik::compiler::testing::run_probe(session_, sql, true, [&](CompileContext& k) {
    std::int32_t id = 7;
    qrcast(&k, &status, &id, 0, 0);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stored_text_chars, static_cast<std::int32_t>(sql.size()));
  EXPECT_TRUE(stored_tree.empty());
}

}  // namespace
