// Tests of the scoped symbol table.
#include "runtime/parse/symbol_table.h"

#include "runtime/parse/toolkit_fixture.h"

namespace {

using SymbolTableTest = ToolkitTest;

TEST_F(SymbolTableTest, ScopesShadowAndRestore) {
  tavik::SymTable* t = SymCreate(&pool_, 7);
  EXPECT_EQ(SymInsert(t, "x", 1, 10), 10);
  EXPECT_EQ(SymInsert(t, "x", 1, 11), 0);  // same level: refused
  EXPECT_EQ(SymSearch(t, "x", 1), 10);
  SymScope(t);
  EXPECT_EQ(SymInsert(t, "x", 1, 20), 20);
  EXPECT_EQ(SymInsert(t, "y", 1, 21), 21);
  EXPECT_EQ(SymSearch(t, "x", 1), 20);
  SymReset(t);
  EXPECT_EQ(SymSearch(t, "x", 1), 10);
  EXPECT_EQ(SymSearch(t, "y", 1), 0);
  SymDestroy(t);
  EXPECT_EQ(stats_[0], 0);
}

TEST_F(SymbolTableTest, DeleteKeepsTheInsertionChain) {
  for (std::int32_t buckets : {0, 1, 13}) {  // 0 buckets work as one
    tavik::SymTable* t = SymCreate(&pool_, buckets);
    SymInsert(t, "outer", 5, 1);
    SymScope(t);
    SymInsert(t, "a", 1, 2);
    SymInsert(t, "b", 1, 3);
    SymInsert(t, "c", 1, 4);
    EXPECT_EQ(SymDelete(t, "c", 1), 4);  // the newest
    EXPECT_EQ(SymDelete(t, "a", 1), 2);  // an older one
    EXPECT_EQ(SymDelete(t, "zz", 2), 0);
    SymReset(t);                          // removes exactly "b"
    EXPECT_EQ(SymSearch(t, "b", 1), 0);
    EXPECT_EQ(SymSearch(t, "outer", 5), 1);
    SymDestroy(t);
  }
  EXPECT_EQ(stats_[0], 0);
}

TEST(SymbolHash, MultipliesBy31FromTheLastByte) {
  // "ab": h = 'b', then h * 31 + 'a'.
  EXPECT_EQ(SymHash("ab", 2, 1000000), ('b' * 31 + 'a') % 1000000);
  EXPECT_EQ(SymHash("\xFF", 1, 1000), static_cast<std::int32_t>(0xFFFFFFFFu % 1000u));  // signed byte
  EXPECT_EQ(SymHash("anything", 8, 0), 0);
}

}  // namespace
