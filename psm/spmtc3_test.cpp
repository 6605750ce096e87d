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
  // A reference as "NAME/role", a column as "TABLE.NAME/role".
  std::string entry(std::int32_t r) const {
    const std::int32_t s = get(r, attribute::symbol);
    std::string name = testing::symbol_name(&pool_, s);
    if (get(s, symbol::type) == symbol_type::column) {
      name = testing::symbol_name(&pool_, symbol_qualifier(const_cast<MemPool*>(&pool_), s)) + "." + name;
    }
    return name + "/" + std::to_string(get(r, attribute::role));
  }
  // The statement attribute whose text begins with the prefix.
  std::int32_t statement(const std::string& text, const std::string& prefix) {
    for (std::int32_t a : attributes_from_root()) {
      if (get(a, attribute::kind) != attribute::sql_statement) continue;
      if (text.compare(static_cast<std::size_t>(get(a, 2)), prefix.size(), prefix) == 0) return a;
    }
    return 0;
  }
  // A compile of its own for the next text.
  void fresh() {
    TearDown();
    SetUp();
  }
  // The references the matching filed after the statement.
  std::vector<std::string> after(std::int32_t q) const {
    std::vector<std::string> out;
    for (std::int32_t r = get(q, attribute::next); r != 0; r = get(r, attribute::next)) {
      if (get(r, attribute::kind) == attribute::reference) out.push_back(entry(r));
    }
    return out;
  }
  // The routine's usages of tables and columns, sorted.
  std::vector<std::string> usages() const {
    std::vector<std::string> out;
    for (std::int32_t r = get(get(ccb_, ccb::routine_symbol), symbol::attributes); r != 0;
         r = get(r, attribute::next)) {
      if (get(r, attribute::kind) != attribute::reference) continue;
      const std::int32_t type = get(get(r, attribute::symbol), symbol::type);
      if (type == symbol_type::table || type == symbol_type::column) out.push_back(entry(r));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  fake::FakeDictionary fake_{testing::routine_catalog()};
};

TEST_F(NameMatching, NamesBecomeColumnUsagesOrStatementReferences) {
  struct Case {
    std::string statement;
    std::string prefix;               // of the matched statement's text
    std::vector<std::string> after;   // references filed after the statement
    std::vector<std::string> usages;  // the routine's table and column usages
    std::vector<std::pair<std::int32_t, std::string>> diagnostics;
  };
  const std::vector<Case> cases = {
      // A column entry stands for its table too; INTO targets are the statement's (role 2).
      {"SELECT a INTO v FROM t;", "SELECT", {"V/2"}, {"T.A/3"}, {}},
      {"SELECT a, a INTO v, x FROM t WHERE c = x;", "SELECT", {"X/1", "V/2", "X/2"}, {"T.A/3", "T.C/3"}, {}},
      // A correlation name and a schema-qualified table stand for the table.
      {"SELECT s.a INTO v FROM t s;", "SELECT", {"V/2"}, {"T.A/3"}, {}},
      {"SELECT a INTO v FROM app.t WHERE app.t.c = 1;", "SELECT", {"V/2"}, {"T.A/3", "T.C/3"}, {}},
      // A positioned UPDATE: the SET column and its table are also the statement's targets.
      {"UPDATE t SET c = x WHERE CURRENT OF cur;",
       "UPDATE",
       {"T.C/13", "T/12", "X/1", "CUR/15"},
       {"T.C/6"},
       {}},
      {"DELETE FROM t WHERE a = x;", "DELETE", {"X/1"}, {"T.A/4"}, {}},
      {"DELETE FROM t;", "DELETE", {}, {"T/4"}, {}},
      {"INSERT INTO t (a) VALUES (x);", "INSERT", {"X/1"}, {"T.A/5"}, {}},
      // A subquery of a change statement only reads.
      {"DELETE FROM t WHERE a IN (SELECT b FROM u);", "DELETE", {}, {"T.A/4", "U.B/3"}, {}},
      // A `*` widens the column entry to the whole table.
      {"SELECT a INTO v FROM t; SELECT * INTO v, x FROM t;", "SELECT *", {"V/2", "X/2"}, {"T/3"}, {}},
      // ORDER BY a select-list alias adds nothing; the cursor's table is its target.
      {"DECLARE k CURSOR FOR SELECT a AS z FROM t ORDER BY z;", "SELECT", {"T/12"}, {"T.A/3"}, {}},
      // Qualified PSM names: through a compound's label, and a ROW variable's field.
      {"SELECT a INTO v FROM t WHERE c = lbl.w;", "SELECT", {"W/1", "V/2"}, {"T.A/3", "T.C/3"}, {}},
      {"SELECT a INTO v FROM t WHERE c = r.f;", "SELECT", {"F/1", "V/2"}, {"T.A/3", "T.C/3"}, {}},
      {"SELECT zz INTO v FROM t;", "SELECT", {"ZZ/1", "V/2"}, {}, {{status_not_a_name, "ZZ"}}},
      {"INSERT INTO t (x) VALUES (1);", "INSERT", {}, {"T/5"}, {{status_not_a_column, "X"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    const std::string text =
        "CREATE PROCEDURE p(x INT) lbl: BEGIN DECLARE v, w INT; DECLARE r ROW (f INT); "
        "DECLARE cur CURSOR FOR SELECT a FROM t; " +
        c.statement + " END";
    ASSERT_EQ(parse(text), 0);
    EXPECT_EQ(diagnostic_entries(), c.diagnostics);
    // The case's own statement: the last one with the prefix.
    const auto at = static_cast<std::int32_t>(text.find(c.statement));
    std::int32_t matched = 0;
    for (std::int32_t a : attributes_from_root()) {
      if (get(a, attribute::kind) == attribute::sql_statement && get(a, 2) >= at &&
          text.compare(static_cast<std::size_t>(get(a, 2)), c.prefix.size(), c.prefix) == 0 &&
          (matched == 0 || get(a, 2) > get(matched, 2))) {
        matched = a;
      }
    }
    ASSERT_NE(matched, 0);
    EXPECT_EQ(after(matched), c.after);
    // Every variable filed counts as a reference of the statement; the targets do not.
    const auto variables =
        std::count_if(c.after.begin(), c.after.end(), [](const std::string& e) { return e.ends_with("/1"); });
    EXPECT_EQ(get(matched, 15), static_cast<std::int32_t>(variables));
    // The cursor's query is compiled; a statement with an unresolved name is not.
    if (!c.diagnostics.empty()) {
      EXPECT_EQ(mtc_compiles, 1);
    }
    // The cursor's query reads T.A too.
    std::vector<std::string> expected = c.usages;
    if (std::find(expected.begin(), expected.end(), "T/3") == expected.end() &&
        std::find(expected.begin(), expected.end(), "T.A/3") == expected.end()) {
      expected.push_back("T.A/3");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(usages(), expected);
    EXPECT_EQ(get(ccb_, ccb::table_references), 0);
    EXPECT_EQ(get(ccb_, ccb::name_references), 0);
    fresh();
  }
}

TEST_F(NameMatching, ATriggerQueryOnItsOldTableMarksTheStatementAndTheCompile) {
  const std::string text =
      "CREATE TRIGGER tr AFTER UPDATE ON tab REFERENCING OLD TABLE AS o NEW TABLE AS n FOR EACH STATEMENT "
      "UPDATE u SET b = 1 WHERE EXISTS (SELECT c FROM o)";
  ASSERT_EQ(parse(text), 0);
  EXPECT_TRUE(diagnostic_entries().empty());
  const std::int32_t q = statement(text, "UPDATE");
  ASSERT_NE(q, 0);
  EXPECT_EQ(get(q, 21), 1);
  EXPECT_EQ(get(q, 22), 0);
  EXPECT_EQ(get(ccb_, ccb::old_table_used), 1);
  EXPECT_EQ(get(ccb_, ccb::new_table_used), 0);
}

}  // namespace
}  // namespace tavik::psm
