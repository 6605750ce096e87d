// Test support for the optimizer on real trees: statements compiled from SQL text through
// the compile driver in mode 0 against the test dictionary, so that the real optimizer
// runs after semantic analysis. What a test reads of the annotated tree it reads in the
// code generator stub's hook, which runs after the optimizer on the same workspace, and
// what a solution routine was handed it reads in the solution stub's hook.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/semantic/binding_test_support.h"
#include "compiler/front/semantic/walk_test_support.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/optgen/optimizer/path_building.h"
#include "compiler/optgen/optimizer/rewrites.h"
#include "compiler/optgen/optimizer/solutions.h"
#include "compiler/optgen/optimizer/work_area.h"

namespace tavik::compiler::testing {

// --- Reading the tree ------------------------------------------------------------------------

inline std::int32_t tree_word(CompileContext& c, std::int32_t node, std::int32_t w) { return get_word(c, node, w); }

// The elements of a list.
inline std::vector<std::int32_t> list_elements(CompileContext& c, std::int32_t list) {
  std::vector<std::int32_t> out;
  for (std::int32_t cell = list; cell != 0; cell = get_word(c, cell, ws::cell_next))
    out.push_back(get_word(c, cell, ws::cell_element));
  return out;
}

// The statement's query: the query of a SELECT statement, or the statement itself.
inline std::int32_t statement_of(CompileContext& c) {
  const std::int32_t s = get_word(c, c.root, stmt::root::statement);
  return get_word(c, s, stmt::kind) == stmt::kind_code::cursor_spec ? get_word(c, s, stmt::cursor_spec::query) : s;
}

// A condition or value as SQL-like text: column names, "?" for other leaves.
inline std::string render(CompileContext& c, std::int32_t node) {
  namespace k = expr::kind_code;
  if (node == 0) return "";
  const std::int32_t kind = get_word(c, node, expr::kind);
  const auto operand = [&](std::int32_t w) { return render(c, get_word(c, node, w)); };
  static constexpr const char* comparisons[] = {"=", "<>", "<", ">", "<=", ">="};
  switch (kind) {
    case k::and_: return "(" + operand(expr::binary::left) + " AND " + operand(expr::binary::right) + ")";
    case k::or_: return "(" + operand(expr::binary::left) + " OR " + operand(expr::binary::right) + ")";
    case k::eq: case k::ne: case k::lt: case k::gt: case k::le: case k::ge:
      return operand(expr::binary::left) + " " + comparisons[kind - k::eq] + " " + operand(expr::binary::right);
    case k::is_null:
      return operand(expr::predicate::operand) +
             (get_word(c, node, expr::predicate::negated) != 0 ? " IS NOT NULL" : " IS NULL");
    case k::exists: {
      std::int32_t query = get_word(c, get_word(c, node, expr::predicate::operand), expr::operand);
      std::int32_t having = get_word(c, query, stmt::query_spec::having);
      // A grouped subquery fills a grouping table, read by the query that now stands in its
      // place with the conditions on groups.
      const std::int32_t inner = get_word(c, query, stmt::query_spec::first_queries);
      if (inner != 0 && get_word(c, inner, stmt::query_spec::temporary_pair) != 0) {
        const std::int32_t from = get_word(c, query, stmt::query_spec::from);
        having = get_word(c, get_word(c, get_word(c, from, ws::cell_element), table_expr::table_reference),
                          optimizer::plan::scan);
        query = inner;
      }
      std::string text = get_word(c, node, expr::predicate::negated) != 0 ? "NOT EXISTS (" : "EXISTS (";
      text += "WHERE " + render(c, get_word(c, query, stmt::query_spec::where));
      if (having != 0) text += " HAVING " + render(c, having);
      return text + ")";
    }
    case k::max: return "MAX(" + operand(expr::set_function::argument) + ")";
    case k::min: return "MIN(" + operand(expr::set_function::argument) + ")";
    case k::column: {
      const std::int32_t name = get_word(c, node, expr::column::name);
      std::array<char, name_field_bytes> text{};
      qqrstr(&c, text.data(), name_field_bytes,
             get_word(c, get_word(c, name, column_name::column), identifier::text));
      return text.data();
    }
    case k::subquery: return "(subquery)";
    default: return "?";
  }
}

class OptimizerTest : public WalkTest {
 protected:
  void SetUp() override {
    WalkTest::SetUp();
    optimizer::solution_observer() = nullptr;
  }
  void TearDown() override {
    optimizer::solution_observer() = nullptr;
    WalkTest::TearDown();
  }

  // Compiles in mode 0 and expects no condition.
  Compiled run(std::string_view sql) {
    const Compiled r = compile(sql, {.mode = mode_normal});
    EXPECT_EQ(r.codes, std::vector<std::int32_t>{}) << sql;
    return r;
  }

  void install(fake::Catalog catalog) {
    fake_ = std::make_unique<fake::FakeDictionary>(std::move(catalog));
    fake_->install();
  }

  std::unique_ptr<fake::FakeDictionary> fake_;
};

}  // namespace tavik::compiler::testing
