// Test-only: statements compiled through the compile driver against a fake dictionary
// whose table T has a column of every type the expression analysers tell apart, and what
// an optimizer hook reads back after the walk: the analysed select-list values, the WHERE
// condition and the statement summary that the walk copied into the root.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/semantic/semantic_analysis.h"
#include "compiler/front/semantic/typing_rules.h"
#include "compiler/front/semantic/walk_test_support.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/workspace/forward_stubs.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler::testing {

// An analysed expression node as the optimizer sees it.
struct Value {
  std::array<std::int32_t, 4> type{};  // {code, length, scale, subcode}; zeros without a type
  std::int32_t type_class = 0;
  std::int32_t eval_class = 0;
  std::int32_t nullable = 0;
  std::int32_t non_negative = 0;
  std::int32_t kind = 0;
  std::int32_t coercibility = 0;
  std::int32_t collation = 0;
};

// What the hook read from the last compilation that reached the optimizer.
struct Analysed {
  bool reached = false;
  std::vector<Value> items;  // select-list values in order
  Value where;
  Value pattern;                           // of a LIKE that is the WHERE condition
  std::array<std::int32_t, 16> root{};     // root words 0-15
  std::vector<std::int32_t> host_numbers;  // the host-variable list, in list order
  std::vector<Value> hosts;                // the same nodes
};

inline Analysed& analysed() {
  static Analysed a;
  return a;
}

// The value node of the first select-list item of the statement's query (a cursor
// specification's query too); 0 when the query has no select list.
inline std::int32_t first_select_value(CompileContext& c) {
  std::int32_t query = get_word(c, c.root, stmt::root::statement);
  if (get_word(c, query, stmt::kind) == stmt::kind_code::cursor_spec)
    query = get_word(c, query, stmt::cursor_spec::query);
  const std::int32_t list = get_word(c, query, stmt::query_spec::select_list);
  return list == 0 ? 0 : get_word(c, get_word(c, list, ws::cell_element), select_item::word_2);
}

inline Value read_value(CompileContext& c, std::int32_t node) {
  Value v;
  if (node == 0) return v;
  const std::int32_t type = get_word(c, node, expr::data_type);
  if (type != 0) {
    for (std::int32_t w = 0; w < data_type::size_words; ++w)
      v.type[static_cast<std::size_t>(w)] = get_word(c, type, w);
  }
  v.type_class = get_word(c, node, expr::type_class);
  v.eval_class = get_word(c, node, expr::eval_class);
  v.nullable = get_word(c, node, expr::nullable);
  v.non_negative = get_word(c, node, expr::non_negative);
  v.kind = get_word(c, node, expr::kind);
  v.coercibility = get_word(c, node, expr::coercibility);
  v.collation = get_word(c, node, expr::collation);
  return v;
}

inline void read_analysed(CompileContext& c) {
  Analysed& a = analysed();
  a = {};
  a.reached = true;
  for (std::int32_t w = 0; w < static_cast<std::int32_t>(a.root.size()); ++w) {
    a.root[static_cast<std::size_t>(w)] = get_word(c, c.root, w);
  }
  for (std::int32_t cell = get_word(c, c.root, stmt::root::host_variables); cell != 0;
       cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t host = get_word(c, cell, ws::cell_element);
    a.host_numbers.push_back(get_word(c, host, expr::host::number));
    a.hosts.push_back(read_value(c, host));
  }
  std::int32_t statement = get_word(c, c.root, stmt::root::statement);
  if (statement != 0 && get_word(c, statement, stmt::kind) == stmt::kind_code::cursor_spec) {
    statement = get_word(c, statement, stmt::cursor_spec::query);
  }
  if (statement == 0 || get_word(c, statement, stmt::kind) != stmt::kind_code::query_spec) return;
  for (std::int32_t cell = get_word(c, statement, stmt::query_spec::select_list); cell != 0;
       cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t item = get_word(c, cell, ws::cell_element);
    if (get_word(c, item, select_item::kind) == select_item::kind_code::value) {
      a.items.push_back(read_value(c, get_word(c, item, select_item::word_2)));
    }
  }
  const std::int32_t where = get_word(c, statement, stmt::query_spec::where);
  a.where = read_value(c, where);
  if (where != 0 && a.where.kind == expr::kind_code::like)
    a.pattern = read_value(c, get_word(c, where, expr::like::pattern));
}

// Collation id of the column K2 of T (K1 has none).
inline constexpr std::int32_t test_collation = 5001;

// Table APP.T (id 1100): one column of every type class the analysers tell apart.
inline fake::Catalog typing_catalog() {
  using namespace dict_type;
  fake::Catalog k;
  k.path = {"APP"};
  k.ident = "ALICE";
  fake::Table t;
  t.schema = "APP";
  t.name = "T";
  t.owner = "ALICE";
  t.id = 1100;
  t.primary_key_id = 1100;
  t.keylen = 4;
  t.reclen = 9000;
  struct Spec {
    const char* name;
    std::int32_t type, size, decimals;
  };
  const Spec specs[] = {
      {"I", integer, 10, 0},    {"G", integer, 10, 0},
      {"D40", decimal, 40, 2},  {"D10", decimal, 10, 2},
      {"D5", decimal, 5, 2},    {"R", real, 7, -1},
      {"C5", character, 5, -1}, {"C6000", character, 6000, -1},
      {"V", varchar, 20, -1},   {"N", nchar, 10, -1},
      {"DT", date, 8, 0},       {"TM", time, 6, 0},
      {"TS", timestamp, 14, 0}, {"CL", clob, 1000, -1},
      {"BL", blob, 1000, -1},   {"B", binary, 10, -1},
      {"K1", character, 8, -1}, {"K2", character, 8, -1},
      {"K3", character, 8, -1},
  };
  std::int32_t offset = 0;
  for (const Spec& s : specs) {
    fake::Column column;
    column.name = s.name;
    column.type = s.type;
    column.size = s.size;
    column.decimals = s.decimals;
    column.record_offset = offset;
    offset += 8;
    if (column.name == "K2") column.collation_id = test_collation;
    if (column.name == "K3") column.collation_id = test_collation + 1;
    t.columns.push_back(column);
  }
  k.tables.push_back(t);
  fake::Sequence order_seq;
  order_seq.schema = "APP";
  order_seq.name = "ORDER_SEQ";
  order_seq.facts[0] = 3001;
  k.sequences.push_back(order_seq);
  return k;
}

class TypingTest : public WalkTest {
 protected:
  void SetUp() override {
    WalkTest::SetUp();
    fake_.install();
    stubs::stub_state().optimizer = read_analysed;
  }

  // Compiles in mode 7 (markers typed by their context) unless another mode is given.
  Compiled run(std::string_view sql, std::int32_t mode = mode_host_rule_only) {
    analysed() = {};
    return compile(sql, {.mode = mode});
  }
  // The select-list values of a statement that must compile without a condition.
  std::vector<Value> items(std::string_view sql, std::int32_t mode = mode_host_rule_only) {
    const Compiled r = run(sql, mode);
    EXPECT_EQ(r.codes, std::vector<std::int32_t>{}) << sql;
    EXPECT_TRUE(analysed().reached) << sql;
    return analysed().items;
  }
  Value item(std::string_view sql, std::int32_t mode = mode_host_rule_only) {
    const std::vector<Value> v = items(sql, mode);
    return v.empty() ? Value{} : v.front();
  }
  std::vector<std::int32_t> codes(std::string_view sql, std::int32_t mode = mode_host_rule_only) {
    return run(sql, mode).codes;
  }

  fake::FakeDictionary fake_{typing_catalog()};
};

using Type4 = std::array<std::int32_t, 4>;

}  // namespace tavik::compiler::testing
