// End to end through the compile driver with the real parser and the semantic-analysis
// stub: a corpus that builds every statement kind compiles without a diagnostic, and every
// reference in each tree lies inside the area and leads to a node of the layout that its
// field implies.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/driver/compile_records.h"
#include "compiler/front/parser/statement_corpus_test_support.h"
#include "compiler/front/parser/tree_check_test_support.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/workspace/compile_test_support.h"
#include "compiler/front/workspace/workspace.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::testing::reported;
using tavik::compiler::testing::clear_reported;
using tavik::compiler::testing::Condition;

constexpr auto& corpus = tavik::compiler::testing::statement_corpus;

// What the semantic-analysis stub found in the trees it was given.
struct Findings {
  std::set<std::int32_t> kinds;
  std::vector<std::string> problems;
  std::int32_t trees = 0;
};

Findings& findings() {
  static Findings f;
  return f;
}

void check_tree(CompileContext& c) {
  tavik::compiler::testing::TreeChecker checker(c);
  checker.check_root(c.root);
  Findings& f = findings();
  ++f.trees;
  f.kinds.insert(checker.statement_kinds().begin(), checker.statement_kinds().end());
  f.problems.insert(f.problems.end(), checker.problems().begin(), checker.problems().end());
}

class StatementCorpusTest : public tavik::compiler::testing::CompilerTest {};

TEST_F(StatementCorpusTest, EveryStatementKindBuildsAWellFormedTree) {
  findings() = {};
  for (std::string_view sql : corpus) {
    SCOPED_TRACE(sql);
    stubs::reset_stubs();
    clear_reported();
    stubs::stub_state().semantic = check_tree;
    const std::vector<std::uint8_t> text = tavik::compiler::testing::text3_of(sql);
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(sql.size());
    // Syntax and semantic analysis only: the stub leaves the trees unanalysed, which the
    // result descriptor would refuse (a * item is expanded by analysis).
    std::array<std::int32_t, option::words> options{};
    options[option::mode] = mode_analyse_only;
    options[option::session] = session_;
    std::array<std::int32_t, result::words> r{};
    const std::int32_t trees = findings().trees;
    dqsqm2(r.data(), text.data(), &offset, &length, nullptr, options.data(), nullptr, nullptr);
    EXPECT_GE(r[result::code], 0);
    // CREATE SCHEMA's executor analyses each view of its body once more.
    EXPECT_GE(findings().trees, trees + 1);
    for (const Condition& k : reported()) ADD_FAILURE() << k.code << " " << k.text;
  }
  for (const std::string& p : findings().problems) ADD_FAILURE() << p;
  std::set<std::int32_t> all;
  for (std::int32_t kind = stmt::kind_code::create_table; kind <= stmt::kind_code::alter_sequence; ++kind)
    all.insert(kind);
  EXPECT_EQ(findings().kinds, all);
}

// The checker itself finds a reference that leaves the area and a node of the wrong layout.
void corrupt_and_check(CompileContext& c) {
  const std::int32_t table = get_word(c, c.root, stmt::root::statement);
  const std::int32_t columns = get_word(c, table, stmt::create_table::columns);
  const std::int32_t column = get_word(c, columns, ws::cell_element);
  set_word(c, column, column_def::type, 1 << 30);   // outside the area
  set_word(c, column, column_def::domain, column);  // a column definition where a name belongs
  check_tree(c);
}

TEST_F(StatementCorpusTest, TheCheckFindsBrokenReferences) {
  findings() = {};
  stubs::reset_stubs();
  stubs::stub_state().semantic = corrupt_and_check;
  constexpr std::string_view sql = "CREATE TABLE T (A INT)";
  const std::vector<std::uint8_t> text = tavik::compiler::testing::text3_of(sql);
  std::int32_t offset = 0;
  const auto length = static_cast<std::int32_t>(sql.size());
  std::array<std::int32_t, option::words> options{};
  options[option::session] = session_;
  std::array<std::int32_t, result::words> r{};
  dqsqm2(r.data(), text.data(), &offset, &length, nullptr, options.data(), nullptr, nullptr);
  ASSERT_EQ(findings().problems.size(), 2u);
  EXPECT_NE(findings().problems[0].find("outside the area"), std::string::npos) << findings().problems[0];
  EXPECT_NE(findings().problems[1].find("without name"), std::string::npos) << findings().problems[1];
}

}  // namespace
