// Test-only: a fixture that runs syntax analysis over one statement and gives its tree in
// the dump form (tree_dump_test_support.h) and the codes it reported, for tables of
// (SQL text, expected tree, expected codes).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/parser/parser.h"
#include "compiler/front/parser/syntax_analysis.h"
#include "compiler/front/parser/tree_dump_test_support.h"
#include "compiler/front/workspace/compile_test_support.h"
#include "runtime/parse/memory_pool.h"

namespace tavik::compiler::testing {

// One row of a tree table: the statement, its dump and the codes reported, in order.
struct TreeCase {
  std::string_view sql;
  std::string_view tree;
  std::vector<std::int32_t> codes = {};
};

class ActionTest : public CompilerTest {
 protected:
  struct Parsed {
    std::string tree;                 // the dump of the statement under the root
    std::vector<std::int32_t> codes;  // every reported condition, in order
  };

  void SetUp() override {
    CompilerTest::SetUp();
    start();
    qqwsop(&c);
    c.phase_work_area = MemAlloc(&c.pool, nullptr, syntax_phase_bytes);
  }

  // Runs syntax analysis over the text; false when it unwound through the phase trap.
  bool analyse(std::string_view sql) {
    text8_.assign(sql.begin(), sql.end());
    text3_ = text3_of(sql);
    c.text8 = text8_.data();
    c.text3 = text3_.data();
    c.statement_length = static_cast<std::int32_t>(sql.size());
    c.statement_type = -1;
    c.statement_value = 0;
    c.consumed_length = 0;
    c.root = 0;
    c.highest_severity = 0;
    clear_reported();
    std::int32_t root = 0;
    return !unwinds(c, [&] { qqsyna(&c, &root, text8_.data()); });
  }

  // Runs syntax analysis over the text (a statement that unwinds gives the tree "unwound").
  Parsed parse(std::string_view sql) {
    // Each statement starts with an empty area, so a table of many statements never fills
    // the workspace.
    c.first_area = 0;
    c.current_area = 0;
    qqwsop(&c);
    const bool unwound = !analyse(sql);
    Parsed out;
    out.tree = unwound ? "unwound" : dump_statement(c, c.root);
    for (const Condition& k : reported()) out.codes.push_back(k.code);
    return out;
  }

  void check(const TreeCase& t) {
    SCOPED_TRACE(t.sql);
    const Parsed p = parse(t.sql);
    EXPECT_EQ(p.tree, t.tree);
    EXPECT_EQ(p.codes, t.codes);
  }

  // Conditions of the last parse with their positions and texts.
  std::vector<Condition> conditions() const { return reported(); }

  std::vector<std::uint8_t> text8_;
  std::vector<std::uint8_t> text3_;
};

}  // namespace tavik::compiler::testing
