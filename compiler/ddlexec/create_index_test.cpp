// Tests of CREATE INDEX and CREATE SYNONYM on the recording fake of the dictionary
// operations: what the catalog is handed, the faults found before it is asked, and the
// messages of its answers.
#include "compiler/ddlexec/create_index.h"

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

fake::Catalog with_collation() {
  fake::Catalog k;
  k.collations.push_back({"APP", "GERMAN", 5001});
  return k;
}

class CreateIndexTest : public tavik::compiler::testing::StatementTest {
 protected:
  CreateIndexTest() : StatementTest("OWNER", with_collation()) {}
};

// The collation entries of the last index created, read through an operation of the test's own.
std::vector<std::int32_t> index_words;
std::string index_names;
void keep_index(std::int32_t* status, std::int32_t* index_id, const std::int32_t*, const std::uint8_t*,
                const std::int32_t*, const std::uint8_t*, const std::int32_t*, const std::uint8_t*, const std::int32_t*,
                const std::uint8_t*, const std::int32_t*, const std::int32_t* count, const std::uint8_t* names,
                const std::int32_t* lengths, std::int32_t* words) {
  index_words.assign(words, words + *count);
  std::size_t total = 0;
  for (std::int32_t k = 0; k < *count; ++k) total += static_cast<std::size_t>(lengths[k]);
  index_names.assign(reinterpret_cast<const char*>(names), total);
  status[0] = 0;
  *index_id = 77;
}

TEST_F(CreateIndexTest, ColumnsReachTheCatalogInOrder) {
  auto table = ddl::dictionary_operations();
  table.v82_ddcix3 = keep_index;
  ddl::install_operations(table);
  EXPECT_EQ(run("CREATE UNIQUE INDEX X ON T (A DESC, B COLLATE APP.GERMAN, C COLLATE APP.GERMAN DESC, D)"), Codes{});
  EXPECT_EQ(index_names, "ABCD");
  // Each column's collation entry: the id, its sign the direction (-1 descending without one).
  EXPECT_EQ(index_words, (std::vector<std::int32_t>{-1, 5001, -5001, 0}));
  EXPECT_EQ(operations.calls_of("ddetr3").at(0).status_in, 0);
}

// A synonym may stand for a table of another schema; only its own schema is checked.
TEST_F(CreateIndexTest, ASynonymMayNameAnotherSchemasTable) {
  EXPECT_EQ(run("CREATE SYNONYM Y FOR OTHER.T"), Codes{});
  const auto created = operations.calls_of("v82_ddcsy3");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].texts, (std::vector<std::string>{"", "Y", "OTHER", "T"}));
  EXPECT_EQ(operations.calls_of("ddetr3").at(0).status_in, 0);
}

// Every column is examined before the catalog is asked: both faults are reported and the
// catalog is never called.
TEST_F(CreateIndexTest, FaultyColumnsAreAllReportedBeforeTheCatalog) {
  EXPECT_EQ(run("CREATE INDEX X ON T (A, B COLLATE NOPE, A)"), (Codes{-12632, -12511}));
  EXPECT_EQ(items().at(0), "O\tNOPE");
  EXPECT_TRUE(operations.calls().empty());
}

TEST_F(CreateIndexTest, CatalogAnswersBecomeMessages) {
  const struct {
    const char* sql;
    const char* operation;
    std::int32_t status;
    std::vector<std::int32_t> outs;
    Codes codes;
    std::vector<std::string> items;
  } cases[] = {
      {"CREATE INDEX S.X ON S.T (A)", "v82_ddcix3", 1, {}, {-12559}, {"L\tS.X"}},
      {"CREATE INDEX X ON T (A)", "v82_ddcix3", 2, {}, {-12501}, {"A\tT"}},
      {"CREATE INDEX X ON T (A, B, C)", "v82_ddcix3", 3, {0, 1, 0, 1}, {-12540, -12540}, {"E\tA", "E\tC"}},
      {"CREATE INDEX X ON T (A, B)", "v82_ddcix3", 3, {}, {-12540}, {""}},
      {"CREATE INDEX X ON T (A)", "v82_ddcix3", 5, {}, {-12544}, {"N\tCREATE INDEX"}},
      {"CREATE UNIQUE INDEX X ON T (A)", "v82_ddcix3", 7, {}, {-12552}, {"A\tT"}},
      {"CREATE INDEX X ON T (A)", "v82_ddcix3", 9, {}, {-12844}, {"I\tOWNER"}},
      {"CREATE INDEX X ON T (A)", "v82_ddcix3", 11, {}, {-12636}, {""}},
      {"CREATE SYNONYM S.Y FOR T", "v82_ddcsy3", 1, {}, {-12560}, {"A\tS.Y"}},
      {"CREATE SYNONYM Y FOR OTHER.T", "v82_ddcsy3", 2, {}, {-12200}, {"A\tOTHER.T"}},
      {"CREATE SYNONYM Y FOR T", "v82_ddcsy3", 3, {}, {-12844}, {"I\tOWNER"}},
  };
  for (const auto& k : cases) {
    operations.script(k.operation, {k.status});
    operations.answer_out(k.operation, k.outs);
    EXPECT_EQ(run(k.sql), k.codes) << k.sql << " " << k.status;
    EXPECT_EQ(items(), k.items) << k.sql << " " << k.status;
    EXPECT_TRUE(nothing_committed()) << k.sql;
  }
}

}  // namespace
