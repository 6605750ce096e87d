// Test-only: a compact dump of statement lists and expression trees of the stored-routine
// compiler (nodes, their references, labels and jumps), and makers of small trees.
//
// A statement list dumps as its statements joined by "; ": "x := e" for an assignment,
// "L3:" for a label, "goto L3", "ifnot c L3" and "if c L3" for the jumps, "query _1" for
// a single-row query into a temporary; expressions as "(op a b)"; values by their
// symbol's name; any other node as "#kind" followed by its children in parentheses.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include <utility>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "exec/records/request_layout.h"
#include "psm/ccb_layout.h"
#include "psm/name_matching_test_support.h"
#include "psm/psm_test_support.h"
#include "psm/spatt3.h"
#include "psm/spexe3.h"
#include "psm/spgen3.h"
#include "psm/spsym3.h"
#include "psm/sptra3.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::psm::testing {

inline std::int32_t label_of(const MemPool* pool, std::int32_t n) {
  for (std::int32_t a = rd(pool, n, node::attributes); a != 0; a = rd(pool, a, attribute::next)) {
    if (rd(pool, a, attribute::kind) == attribute_kind::label) return rd(pool, a, attribute::value);
  }
  return 0;
}

// The symbol a value node refers to, whatever the reference's role (a SET's target has its
// own); 0 when it refers to none.
inline std::int32_t value_symbol(const MemPool* pool, std::int32_t n) {
  for (std::int32_t a = rd(pool, n, node::attributes); a != 0; a = rd(pool, a, attribute::next)) {
    if (rd(pool, a, attribute::kind) == attribute::reference) return rd(pool, a, attribute::symbol);
  }
  return 0;
}

inline std::string dump_node(const MemPool* pool, std::int32_t n) {
  namespace nk = node_kind;
  if (n == 0) return "-";
  static const std::map<std::int32_t, std::string_view> operators = {
      {4, "<"},   {5, "<="},     {6, ">"},       {7, ">="},   {8, "="},     {9, "<>"},   {10, "isnull"},
      {11, "notnull"}, {12, "not"}, {13, "and"}, {14, "or"},  {15, "like"}, {16, "notlike"},
      {19, "||"}, {124, "+"},   {125, "pos"},   {126, "-"},  {127, "neg"}, {128, "*"},  {129, "/"}};
  const std::int32_t kind = rd(pool, n, node::kind);
  const std::int32_t a = rd(pool, n, node::first);
  const std::int32_t b = rd(pool, n, node::second);
  const std::string l = "L" + std::to_string(label_of(pool, n));
  switch (kind) {
    case nk::value:
      return symbol_name(pool, value_symbol(pool, n));
    case nk::null:
      return "NULL";
    case nk::assignment:
      return dump_node(pool, a) + " := " + dump_node(pool, b);
    case nk::label:
      return l + ":";
    case nk::jump:
      return label_of(pool, n) == 0 ? "goto ?" : "goto " + l;
    case nk::jump_if_false:
      return "ifnot " + dump_node(pool, a) + " " + l;
    case nk::jump_if_true:
      return "if " + dump_node(pool, a) + " " + l;
    case nk::argument: {
      std::int32_t r = 0;
      spsymbolref3_c(const_cast<MemPool*>(pool), rd(pool, n, node::attributes), 1, &r);
      return "arg " + (r == 0 ? std::string("-") : symbol_name(pool, rd(pool, r, attribute::symbol)));
    }
    case nk::single_row_query: {
      std::int32_t r = 0;
      spsymbolref3_c(const_cast<MemPool*>(pool), rd(pool, n, node::attributes), 2, &r);
      return "query " + symbol_name(pool, rd(pool, r, attribute::symbol));
    }
    case nk::leave:
      return "leave " + std::to_string(label_of(pool, n));
    default:
      break;
  }
  const auto op = operators.find(kind);
  std::string out = op != operators.end() ? "(" + std::string(op->second) : "#" + std::to_string(kind);
  // An operand list follows the children in brackets.
  std::string items;
  for (std::int32_t i = rd(pool, n, node::attributes); i != 0; i = rd(pool, i, attribute::next)) {
    if (rd(pool, i, attribute::kind) != attribute_kind::item) continue;
    items += (items.empty() ? "" : ", ") + dump_node(pool, rd(pool, i, attribute::value));
  }
  if (!items.empty()) items = " [" + items + "]";
  if (op == operators.end() && a == 0 && b == 0) return out + items;
  if (op == operators.end()) out += "(";
  if (a != 0) out += " " + dump_node(pool, a);
  if (b != 0) out += " " + dump_node(pool, b);
  return out + items + ")";
}

// The statements of a chain, joined by "; ".
inline std::string dump_list(const MemPool* pool, std::int32_t first) {
  std::string out;
  for (std::int32_t n = first; n != 0; n = rd(pool, n, node::next)) {
    if (!out.empty()) out += "; ";
    out += dump_node(pool, n);
  }
  return out;
}

// Walks a tree: every node, attribute and symbol index within the compile's records
// [low, high), every node of a kind 1..189 and every attribute of a kind 1..22, every
// label defined at most once. Answers the first fault, or "".
inline std::string check_tree(const MemPool* pool, std::int32_t first, std::int32_t low, std::int32_t high) {
  std::set<std::int32_t> labels;
  std::set<std::int32_t> seen;
  std::string fault;
  auto inside = [&](std::int32_t r) { return r >= low && r < high; };
  auto walk = [&](auto&& self, std::int32_t n) -> void {
    for (; n != 0 && fault.empty(); n = rd(pool, n, node::next)) {
      if (!inside(n)) {
        fault = "node " + std::to_string(n) + " outside the pool";
        return;
      }
      if (!seen.insert(n).second) {
        fault = "node " + std::to_string(n) + " reached twice";
        return;
      }
      const std::int32_t kind = rd(pool, n, node::kind);
      if (kind < 1 || kind > 189) fault = "node kind " + std::to_string(kind);
      for (std::int32_t a = rd(pool, n, node::attributes); a != 0 && fault.empty(); a = rd(pool, a, attribute::next)) {
        if (!inside(a)) {
          fault = "attribute " + std::to_string(a) + " outside the pool";
          return;
        }
        const std::int32_t attribute_kind_word = rd(pool, a, attribute::kind);
        if (attribute_kind_word < 1 || attribute_kind_word > 22) fault = "attribute kind " + std::to_string(attribute_kind_word);
        if (rd(pool, a, attribute::kind) == attribute::reference && rd(pool, a, attribute::symbol) != 0 &&
            !inside(rd(pool, a, attribute::symbol))) {
          fault = "symbol outside the pool";
        }
        if (rd(pool, a, attribute::kind) == attribute_kind::item) self(self, rd(pool, a, attribute::value));
      }
      if (kind == node_kind::label && !labels.insert(label_of(pool, n)).second) {
        fault = "label " + std::to_string(label_of(pool, n)) + " defined twice";
      }
      self(self, rd(pool, n, node::first));
      self(self, rd(pool, n, node::second));
    }
  };
  walk(walk, first);
  return fault;
}

// Walks everything a compile reached from its root symbol (nodes, attributes, symbols) and
// checks each link before the walk follows it: every index within [low, high), every node
// of a kind 1..189, every attribute of a kind 1..22, every label defined once. Answers the
// first fault, or "".
inline std::string check_compile(MemPool* pool, std::int32_t ccb, std::int32_t low, std::int32_t high) {
  std::set<std::int32_t> labels;
  const auto inside = [&](std::int32_t r) { return r == 0 || (r >= low && r < high); };
  const auto fault_of = [&](std::string_view what, std::int32_t owner, std::int32_t r) {
    return std::string(what) + " " + std::to_string(r) + " of " + std::to_string(owner) + " outside the pool";
  };
  std::int32_t item = rd(pool, ccb, ccb::root_symbol);
  if (!inside(item)) return fault_of("root", 0, item);
  std::int32_t kind = item_symbol;
  std::int32_t stamp = 0;
  for (;;) {
    std::int32_t status = 0;
    sptra3_c(&status, pool, ccb, &item, &kind, 1, &stamp);
    if (status != 0) return "walk status " + std::to_string(status);
    if (item == 0) return "";
    if (kind == item_node) {
      const std::int32_t k = rd(pool, item, node::kind);
      if (k < 1 || k > 189) return "node kind " + std::to_string(k);
      for (std::int32_t w : {node::next, node::first, node::second, node::attributes}) {
        if (!inside(rd(pool, item, w))) return fault_of("link", item, rd(pool, item, w));
      }
      if (k == node_kind::label && !labels.insert(label_of(pool, item)).second) {
        return "label " + std::to_string(label_of(pool, item)) + " defined twice";
      }
    } else if (kind == item_attribute) {
      const std::int32_t k = rd(pool, item, attribute::kind);
      if (k < 1 || k > 22) return "attribute kind " + std::to_string(k);
      if (!inside(rd(pool, item, attribute::next))) return fault_of("attribute", item, rd(pool, item, attribute::next));
      if (k == attribute::reference && !inside(rd(pool, item, attribute::symbol))) {
        return fault_of("symbol", item, rd(pool, item, attribute::symbol));
      }
      if (k == attribute_kind::item && !inside(rd(pool, item, attribute::value))) {
        return fault_of("item", item, rd(pool, item, attribute::value));
      }
    } else if (!inside(rd(pool, item, symbol::attributes))) {
      return fault_of("attribute list", item, rd(pool, item, symbol::attributes));
    }
  }
}

// A dictionary whose path is APP, with the procedures P and Q there and Q in S as well: what
// the routine texts of the parse tests call.
inline compiler::fake::Catalog procedures_catalog() {
  compiler::fake::Catalog k;
  k.path = {"APP"};
  k.ident = "ALICE";
  std::int32_t id = 600;
  for (const auto& [schema, name] : {std::pair{"APP", "P"}, {"APP", "Q"}, {"S", "Q"}}) {
    compiler::fake::Routine r;
    r.schema = schema;
    r.name = name;
    r.id = ++id;
    r.procedure = true;
    k.routines.push_back(r);
  }
  return k;
}

// The procedures above and the tables the routine texts of the parse tests name: T (A, C,
// K), U (B, K) and the trigger table TAB (C), all in APP.
inline compiler::fake::Catalog routine_catalog() {
  compiler::fake::Catalog k = procedures_catalog();
  std::int32_t id = 300;
  for (const auto& [name, columns] : std::vector<std::pair<const char*, std::vector<const char*>>>{
           {"T", {"A", "C", "K"}}, {"U", {"B", "K"}}, {"TAB", {"C"}}}) {
    compiler::fake::Table t;
    t.schema = "APP";
    t.name = name;
    t.id = ++id;
    t.primary_key_id = 1;
    for (const char* column : columns) {
      compiler::fake::Column c;
      c.name = column;
      t.columns.push_back(c);
    }
    k.tables.push_back(t);
  }
  return k;
}

// A compile with its symbol table, and makers of trees.
class TreeTest : public ParseTest {
 protected:
  // The session's SQL path as one schema, which is also the schema of the routine, as the
  // compile entry sets them: schema-level names of the text then resolve to one symbol each.
  void use_schema(std::string_view schema) {
    const std::int32_t level = new_record(&pool_, exec::lvl::words * 4);
    set(ccb_, ccb::level_record, level);
    auto* area = reinterpret_cast<std::uint8_t*>(address(&pool_, level, exec::lvl::path));
    std::fill_n(area, exec::lvl::path_bytes, 0xFF);
    area[0] = 0;
    std::fill_n(area + 1, 128, ' ');
    std::copy(schema.begin(), schema.end(), area + 1);
    std::int32_t status = 0;
    std::int32_t s = 0;
    make_stored_symbol(&status, &pool_, &s, text_bytes(schema), text_size(schema), 0, 0, symbol_type::schema);
    ASSERT_EQ(status, 0);
    set(ccb_, ccb::default_schema, s);
    spisy2_c(&pool_, ccb_, s);
  }
  // A variable of the name (declared in the table, block 0), a temporary when asked.
  std::int32_t variable(std::string_view name, std::int32_t type = symbol_type::variable) {
    const auto found = variables_.find(std::string(name));
    if (found != variables_.end()) return found->second;
    std::int32_t status = 0;
    std::int32_t s = 0;
    make_stored_symbol(&status, &pool_, &s, text_bytes(name), text_size(name), 0, 0, type);
    EXPECT_EQ(status, 0);
    spisy2_c(&pool_, ccb_, s);
    variables_[std::string(name)] = s;
    return s;
  }
  std::int32_t literal_symbol(std::string_view text) {
    const bool number = !text.empty() && text[0] != '\'';
    std::int32_t status = 0;
    std::int32_t s = 0;
    spili2_c(&status, &pool_, ccb_, text_bytes(text), 0, text_size(text),
             number ? symbol_type::integer_literal : symbol_type::character_literal, &s, 1);
    EXPECT_EQ(status, 0);
    return s;
  }
  // A value node: a number or quoted text is a literal, any other name a variable.
  std::int32_t v(std::string_view name, std::int32_t position = 0) {
    const bool literal = !name.empty() && (name[0] == '\'' || (name[0] >= '0' && name[0] <= '9'));
    std::int32_t status = 0;
    const std::int32_t n =
        reference_node(&status, &pool_, ccb_, literal ? literal_symbol(name) : variable(name), position);
    EXPECT_EQ(status, 0);
    return n;
  }
  std::int32_t op(std::int32_t kind, std::int32_t a = 0, std::int32_t b = 0) {
    std::int32_t status = 0;
    std::int32_t n = 0;
    spasn2_c(&status, &pool_, ccb_, 0, &n, kind, a, b, 0, 0);
    EXPECT_EQ(status, 0);
    return n;
  }
  // A node of the kind whose operands are an operand list of the items.
  std::int32_t listed(std::int32_t kind, std::initializer_list<std::int32_t> items, std::int32_t first = 0) {
    const std::int32_t n = op(kind, first);
    std::int32_t status = 0;
    sppta3_c(&status, &pool_, 0, n, attribute_kind::item_count, static_cast<std::int32_t>(items.size()));
    for (std::int32_t item : items) sppta3_c(&status, &pool_, 0, n, attribute_kind::item, item);
    EXPECT_EQ(status, 0);
    return n;
  }
  std::int32_t assign(std::string_view target, std::int32_t value) { return op(node_kind::assignment, v(target), value); }

  // The linearization of the tree, followed by the root when it stayed.
  std::string linearize(std::int32_t root, std::int32_t expected_status = 0) {
    const bool stays = root_stays(root);
    std::int32_t status = -9;
    std::int32_t out = 0;
    spexe3_c(&status, &pool_, ccb_, root, &out);
    EXPECT_EQ(status, expected_status);
    if (status != 0) return "";
    EXPECT_EQ(check(out), "");
    std::string text = dump_list(&pool_, out);
    if (stays) text += (text.empty() ? "" : "; ") + dump_node(&pool_, root);
    return text;
  }
  // Whether the linearizer leaves the root for the caller: anything but a condition.
  bool root_stays(std::int32_t root) const {
    const std::int32_t kind = rd(&pool_, root, node::kind);
    const std::int32_t c = spcno3_c(const_cast<MemPool*>(&pool_), root);
    if (c == operand_class::comparison || c == operand_class::logic) return false;
    if (c == operand_class::subquery) return kind == node_kind::scalar_subquery;
    return !(kind == node_kind::like || kind == node_kind::not_like ||
             (kind >= node_kind::in_list && kind <= node_kind::not_between));
  }
  // check_tree over the SQL pool the compile's records come from.
  std::string check(std::int32_t first) {
    constexpr std::int32_t pool_bytes = 30;
    const auto words = static_cast<std::int32_t>(dgsta2_c(dbdyn2, pool_bytes) / 4);
    return check_tree(&pool_, first, 1, words);
  }
  // check_compile over the SQL pool the compile's records come from.
  std::string check_whole_compile() {
    constexpr std::int32_t pool_bytes = 30;
    const auto words = static_cast<std::int32_t>(dgsta2_c(dbdyn2, pool_bytes) / 4);
    return check_compile(&pool_, ccb_, 1, words);
  }
  // The first node of the statement list of the object the last parse defined, 0 when it
  // has none.
  std::int32_t body() const {
    const std::int32_t object = rd(&pool_, rd(&pool_, get(ccb_, ccb::root_symbol), symbol::attributes), attribute::symbol);
    if (object == 0) return 0;
    for (std::int32_t a = rd(&pool_, object, symbol::attributes); a != 0; a = rd(&pool_, a, attribute::next)) {
      if (rd(&pool_, a, attribute::kind) == attribute_kind::item) return rd(&pool_, a, attribute::value);
    }
    return 0;
  }
  // That list dumped, after checking it.
  std::string body_dump() {
    const std::int32_t first = body();
    EXPECT_EQ(check(first), "");
    return dump_list(&pool_, first);
  }
  std::int32_t top_of(std::int32_t stack) const { return sprop3_c(const_cast<MemPool*>(&pool_), ccb_ + stack, 0); }

  std::map<std::string, std::int32_t> variables_;
};

}  // namespace tavik::psm::testing
