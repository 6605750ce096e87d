#include "psm/spmtc3.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "psm/ccb_layout.h"
#include "psm/forward_stubs.h"
#include "psm/name_matching_test_support.h"
#include "psm/psm_tree_test_support.h"
#include "psm/spatt3.h"
#include "psm/spsym3.h"

namespace tavik::psm {
namespace {

namespace fake = compiler::fake;

// The embedded statements handed to the SQL compile.
std::int32_t mtc_compiles = 0;
void mtc_count_compile(std::int32_t* status, MemPool*, std::int32_t) {
  ++mtc_compiles;
  *status = 0;
}

class NameMatching : public testing::TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    fake_.install();
    use_schema("APP");
    mtc_compiles = 0;
    stub_state().compile_sql = mtc_count_compile;
  }
  // A compile of its own for the next text.
  void fresh() {
    TearDown();
    SetUp();
  }
  fake::FakeDictionary fake_{testing::routine_catalog()};
};

TEST_F(NameMatching, NamesBecomeColumnUsagesOrStatementReferences) {
  for (const testing::NameMatchingCase& c : testing::name_matching_cases("app")) {
    SCOPED_TRACE(c.statement);
    ASSERT_EQ(parse(testing::name_matching_routine(c)), 0);
    EXPECT_EQ(diagnostic_entries(), c.diagnostics);
    testing::expect_name_matching(&pool_, ccb_, c);
    // The cursor's query is compiled; a statement with an unresolved name is not.
    if (!c.diagnostics.empty()) {
      EXPECT_EQ(mtc_compiles, 1);
    }
    fresh();
  }
}

TEST_F(NameMatching, ATriggerQueryOnItsOldTableMarksTheStatementAndTheCompile) {
  ASSERT_EQ(parse(std::string(testing::name_matching_trigger)), 0);
  EXPECT_TRUE(diagnostic_entries().empty());
  testing::expect_name_matching_trigger(&pool_, ccb_);
}

// A column named again in its statement is the symbol its first name became: the later
// names find it in the symbol table as a column of the statement's table.
TEST_F(NameMatching, AColumnNamedAgainIsTheSymbolItsFirstNameBecame) {
  ASSERT_EQ(
      parse(testing::name_matching_routine({"SELECT a, a INTO v, x FROM t WHERE a = x;", "", {}, {}, {}})),
      0);
  EXPECT_TRUE(diagnostic_entries().empty());
  std::int32_t columns_named_a = 0;
  const std::int32_t table = get(ccb_, ccb::symbol_table);
  for (std::int32_t h = 0; h < symbol_table::buckets; ++h) {
    const auto map =
        static_cast<std::uint32_t>(get(table, symbol_table::first_map_word + h / symbol_table::bucket_bits));
    if (((map >> (h % symbol_table::bucket_bits)) & 1U) == 0) continue;
    for (std::int32_t s = get(table + symbol_table::first_bucket + h, 0); s != 0; s = get(s, symbol::next)) {
      if (get(s, symbol::type) == symbol_type::column && testing::symbol_name(&pool_, s) == "A")
        ++columns_named_a;
    }
  }
  EXPECT_EQ(columns_named_a, 1);
}

}  // namespace
}  // namespace tavik::psm
