// Test-only: statements compiled through the compile driver against the fake dictionary's
// fixture with a few more tables for joins, and what an optimizer hook reads back after
// the walk: the select list's names and types, the table references of the statement, the
// flattened FROM list and WHERE, the ORDER BY positions and the statement key.
//
//   A (1060): X INTEGER, C INTEGER, Y CHARACTER(4)
//   B (1061): X INTEGER, C INTEGER, Z INTEGER
//   B1 (1062): C INTEGER
//   SALES.T2 (1063): ID INTEGER (APP.T2 has the same name)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/semantic/stored_tree_test_support.h"
#include "compiler/front/semantic/walk_test_support.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/workspace/forward_stubs.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler::testing {

inline fake::Catalog binding_catalog() {
  fake::Catalog k = fake::fixture();
  const auto table = [&](std::string schema, std::string name, std::int32_t id,
                         std::vector<std::pair<std::string, std::int32_t>> columns) {
    fake::Table t;
    t.schema = std::move(schema);
    t.name = std::move(name);
    t.owner = "ALICE";
    t.id = id;
    t.primary_key_id = id;
    t.keylen = 4;
    std::int32_t offset = 0;
    for (auto& [column_name, type] : columns) {
      fake::Column c;
      c.name = column_name;
      c.type = type;
      c.size = type == dict_type::character ? 4 : 10;
      c.record_offset = offset;
      c.null_option = 0;
      offset += 4;
      t.columns.push_back(c);
    }
    k.tables.push_back(t);
  };
  table("APP", "A", 1060,
        {{"X", dict_type::integer}, {"C", dict_type::integer}, {"Y", dict_type::character}});
  table("APP", "B", 1061, {{"X", dict_type::integer}, {"C", dict_type::integer}, {"Z", dict_type::integer}});
  table("APP", "B1", 1062, {{"C", dict_type::integer}});
  table("SALES", "T2", 1063, {{"ID", dict_type::integer}});
  return k;
}

struct Item {
  std::string name;  // word 3: the alias or the column's name
  std::array<std::int32_t, 4> type{};
  std::int32_t type_class = 0;
  std::int32_t nullable = 0;
};

struct Reference {
  std::int32_t table_id = 0;
  std::int32_t transition_mark = 0;
  std::int32_t min_max_mark = 0;
  std::int32_t min_max_count = 0;
};

// What the hook read from the last compilation that reached the optimizer.
struct Bound {
  bool reached = false;
  std::vector<Item> items;
  std::vector<Reference> references;     // root word 4, most recent first
  std::vector<std::int32_t> from_forms;  // the flattened FROM list of the query
  std::int32_t where_kind = -1;
  std::vector<std::int32_t> order_positions;
  std::string key;  // the statement key's table items, each ended by '/'
  std::int32_t third_aliases = 0;
  std::int32_t trigger_row_mark = 0;
};

inline Bound& bound_result() {
  static Bound b;
  return b;
}

inline std::string text_at(CompileContext& c, std::int32_t string_node) {
  if (string_node == 0) return {};
  return reinterpret_cast<const char*>(qqwsad(&c, string_node));
}

inline void read_bound(CompileContext& c) {
  Bound& b = bound_result();
  b = {};
  b.reached = true;
  for (std::int32_t cell = get_word(c, c.root, stmt::root::table_references); cell != 0;
       cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t r = get_word(c, cell, ws::cell_element);
    std::int32_t count = 0;
    for (std::int32_t m = get_word(c, r, table_ref::min_max); m != 0; m = get_word(c, m, ws::cell_next))
      ++count;
    b.references.push_back({get_word(c, r, table_ref::table_id), get_word(c, r, table_ref::transition_mark),
                            get_word(c, r, table_ref::min_max_mark), count});
  }
  for (std::int32_t i = 0, at = 0; i < c.key_item_count && at < c.key_length; ++i) {
    const auto* item = reinterpret_cast<const char*>(c.key.data() + at);
    b.key += std::string(item) + "/";
    at += static_cast<std::int32_t>(std::string_view(item).size()) + 1;
  }
  b.third_aliases = c.third_alias_list != 0 ? 1 : 0;
  b.trigger_row_mark = c.trigger_row_mark;
  std::int32_t statement = get_word(c, c.root, stmt::root::statement);
  if (statement == 0) return;
  std::int32_t select_list = 0;
  if (get_word(c, statement, stmt::kind) == stmt::kind_code::cursor_spec) {
    for (std::int32_t cell = get_word(c, statement, stmt::cursor_spec::order_by); cell != 0;
         cell = get_word(c, cell, ws::cell_next)) {
      b.order_positions.push_back(
          get_word(c, get_word(c, cell, ws::cell_element), order_item::select_position));
    }
    select_list = get_word(c, statement, stmt::cursor_spec::select_items);
    statement = get_word(c, statement, stmt::cursor_spec::query);
  }
  if (get_word(c, statement, stmt::kind) != stmt::kind_code::query_spec) {
    if (select_list == 0) return;
  } else {
    select_list = get_word(c, statement, stmt::query_spec::select_list);
    for (std::int32_t cell = get_word(c, statement, stmt::query_spec::from); cell != 0;
         cell = get_word(c, cell, ws::cell_next)) {
      b.from_forms.push_back(get_word(c, get_word(c, cell, ws::cell_element), table_expr::form));
    }
    const std::int32_t where = get_word(c, statement, stmt::query_spec::where);
    b.where_kind = where != 0 ? get_word(c, where, expr::kind) : -1;
  }
  for (std::int32_t cell = select_list; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t item = get_word(c, cell, ws::cell_element);
    const std::int32_t value = get_word(c, item, select_item::word_2);
    Item i;
    i.name = text_at(c, get_word(c, item, select_item::alias));
    if (value != 0) {
      const std::int32_t type = get_word(c, value, expr::data_type);
      if (type != 0) {
        for (std::int32_t w = 0; w < 4; ++w) i.type[static_cast<std::size_t>(w)] = get_word(c, type, w);
      }
      i.type_class = get_word(c, value, expr::type_class);
      i.nullable = get_word(c, value, expr::nullable);
    }
    b.items.push_back(i);
  }
}

class BindingTest : public WalkTest {
 protected:
  void SetUp() override {
    WalkTest::SetUp();
    fake_.install();
    // The fixture's checks, views and domains hold placeholder trees that hand back.
    ASSERT_TRUE(install_fixture_trees(fake_, session_));
    stubs::stub_state().optimizer = read_bound;
    bound_result() = {};
  }

  // Compiles in mode 7 unless another mode is given; the conditions reported.
  std::vector<std::int32_t> codes(std::string_view sql, std::int32_t mode = mode_host_rule_only) {
    bound_result() = {};
    return compile(sql, {.mode = mode}).codes;
  }
  // A statement that must compile without a condition: what the hook read.
  const Bound& bound(std::string_view sql, std::int32_t mode = mode_host_rule_only) {
    EXPECT_EQ(codes(sql, mode), std::vector<std::int32_t>{}) << sql;
    EXPECT_TRUE(bound_result().reached) << sql;
    return bound_result();
  }
  std::vector<std::string> names(std::string_view sql) {
    std::vector<std::string> out;
    for (const Item& i : bound(sql).items) out.push_back(i.name);
    return out;
  }

  fake::FakeDictionary fake_{binding_catalog()};
};

}  // namespace tavik::compiler::testing
