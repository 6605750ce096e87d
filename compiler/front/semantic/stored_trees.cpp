// The copy of syntax trees between work-space areas (qqcrel) and the clearing of its copy
// map (qswini).
//
// The copy keeps the destination area current throughout and reads the source area by
// its own base, so the node constructors that rebuild the leaves allocate where they must.
// Every pending step lives on the compile context's traversal stack as {class, phase,
// node}; every finished copy leaves exactly one reference on the private result stack, so
// a node's second phase finds its children's copies there in the order of its fields.
#include "compiler/front/semantic/stored_trees.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/clause_nodes.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/traversal.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler::stored {
namespace {

// --- Copy classes --------------------------------------------------------------------------
namespace cls {
constexpr std::int32_t end = 0;
constexpr std::int32_t expression = class_expression;
constexpr std::int32_t expressions = 2;
constexpr std::int32_t data_type = 3;
constexpr std::int32_t statement = class_statement;
constexpr std::int32_t select_item = 9;
constexpr std::int32_t select_items = 10;
constexpr std::int32_t table_expression = 12;
constexpr std::int32_t table_expressions = 13;
constexpr std::int32_t table_reference = 17;
constexpr std::int32_t string = 23;
constexpr std::int32_t data_value = 24;
constexpr std::int32_t column_name = 25;
constexpr std::int32_t identifier = 26;
constexpr std::int32_t simple_name = 27;
constexpr std::int32_t qualified_name = 28;
constexpr std::int32_t table_references = 29;
constexpr std::int32_t column_statistics = 36;
constexpr std::int32_t identifiers = 37;
constexpr std::int32_t pair = 40;
constexpr std::int32_t routine_call = 41;
constexpr std::int32_t column_descriptors = 43;
constexpr std::int32_t column_descriptor = 44;
}  // namespace cls

constexpr std::int32_t phase_enter = 1;
constexpr std::int32_t phase_leave = 2;

constexpr std::int32_t result_depth = 512;

// Map entry, in a copy of an image, of a node whose copy is begun but not finished. An
// image's copy slots are 0, so a slot found set belongs to such a node or the image is
// bad; a statement (it has no slot) met again while pending is its own descendant.
constexpr std::int32_t pending = -1;

namespace code {
constexpr std::int32_t expression_switch = -19207;
constexpr std::int32_t main_switch = -19220;
constexpr std::int32_t statement_switch = -19244;
constexpr std::int32_t form_switch = -19245;
constexpr std::int32_t result_stack_full = -19258;
}  // namespace code
constexpr std::string_view copy_tag = "QST: qqcrel";
constexpr std::string_view result_stack_tag = "QST: qswpsh";

// --- Followed fields -------------------------------------------------------------------------
struct Field {
  std::int32_t word;
  std::int32_t copy_class;
};

// The fields of one node that the copy follows, in push order.
struct Fields {
  static constexpr std::size_t capacity = 10;
  std::array<Field, capacity> at{};
  std::int32_t count = 0;
  constexpr void add(std::int32_t word, std::int32_t copy_class) {
    at[static_cast<std::size_t>(count++)] = {word, copy_class};
  }
};

// Operand words of an expression kind; count -1 for a kind that cannot be copied.
struct KindRule {
  std::array<Field, 6> operands{};
  std::int32_t count = -1;
};

constexpr std::int32_t kind_limit = expr::kind_code::not_below_prefix_bound + 1;

constexpr std::array<KindRule, kind_limit> kind_rules = [] {
  namespace k = expr::kind_code;
  std::array<KindRule, kind_limit> r{};
  const auto set = [&r](std::int32_t kind, std::initializer_list<Field> operands) {
    KindRule& rule = r[static_cast<std::size_t>(kind)];
    rule.count = 0;
    for (const Field& f : operands) rule.operands[static_cast<std::size_t>(rule.count++)] = f;
  };
  constexpr std::int32_t e = cls::expression;
  namespace b = expr::binary;
  for (std::int32_t kind :
       {k::add, k::subtract, k::multiply, k::divide, k::concat, k::and_, k::or_, k::eq, k::ne, k::lt, k::gt,
        k::le, k::ge, k::below_prefix_bound, k::not_below_prefix_bound}) {
    set(kind, {{b::left, e}, {b::right, e}, {b::third, e}});
  }
  for (std::int32_t kind :
       {k::unary_plus,  k::unary_minus,  k::exists,       k::is_null,      k::all,
        k::any,         k::holder,       k::current_date, k::current_time, k::current_timestamp,
        k::lower,       k::upper,        k::ascii_char,   k::soundex,      k::unicode_char,
        k::char_length, k::abs,          k::floor,        k::ceiling,      k::sign,
        k::ascii_code,  k::dayofweek,    k::dayofyear,    k::week,         k::octet_length,
        k::bit_length,  k::unicode_code, k::irand,        k::dacos,        k::dasin,
        k::datan,       k::dcos,         k::dcot,         k::ddegrees,     k::dexp,
        k::dlog,        k::dlog10,       k::dradians,     k::dsin,         k::dsqrt,
        k::dtan}) {
    set(kind, {{expr::operand, e}});
  }
  for (std::int32_t kind = k::count; kind <= k::min; ++kind) set(kind, {{expr::set_function::argument, e}});
  set(k::like, {{expr::like::value, e}, {expr::like::pattern, e}, {expr::like::escape, e}});
  set(k::subquery, {{expr::operand, cls::statement}});
  namespace col = expr::column;
  set(k::column, {{col::name, cls::column_name},
                  {col::table_reference, cls::table_reference},
                  {col::statistics, cls::column_statistics},
                  {col::joined_column, e},
                  {col::copy_of, e},
                  {col::default_value, cls::data_value}});
  set(k::domain_value, {{col::name, cls::column_name}});
  set(k::literal, {{expr::literal::value, cls::data_value}});
  set(k::session_value, {});
  set(k::null_value, {});
  set(k::union_column, {});
  // The sequence name is a node of the tree like every other name: an image must not
  // keep an offset into the area it was taken from.
  set(k::sequence_value, {{expr::sequence::name, cls::qualified_name}});
  namespace ca = expr::cast;
  set(k::cast, {{ca::operand, e},
                {ca::analysed, e},
                {ca::target_type, cls::data_type},
                {ca::domain, cls::qualified_name},
                {ca::checks, cls::expressions},
                {ca::check_expression, e}});
  set(k::case_, {{expr::case_::whens, cls::expressions}, {expr::case_::operand, e}});
  set(k::when, {{expr::when::condition, e}, {expr::when::result, e}});
  set(k::substring,
      {{expr::substring::string, e}, {expr::substring::start, e}, {expr::substring::length, e}});
  set(k::trim, {{expr::trim::character, e}, {expr::trim::source, e}});
  for (std::int32_t kind = k::paste; kind <= k::tail; ++kind) {
    set(kind, {{expr::argument_1, e}, {expr::argument_2, e}, {expr::argument_3, e}, {expr::argument_4, e}});
  }
  set(k::extract, {{expr::extract::source, e}});
  for (std::int32_t kind : {k::position_of, k::round, k::mod, k::truncate, k::datan2, k::dpower}) {
    set(kind, {{expr::argument_1, e}, {expr::argument_2, e}});
  }
  namespace ov = expr::overlaps;
  set(k::overlaps, {{ov::bounds, e}, {ov::bounds + 1, e}, {ov::bounds + 2, e}, {ov::bounds + 3, e}});
  set(k::function_call, {{expr::call::name, cls::qualified_name},
                         {expr::call::arguments, cls::expressions},
                         {expr::call::routine, cls::routine_call}});
  return r;
}();

constexpr bool binary_kind(std::int32_t kind) {
  namespace k = expr::kind_code;
  return (kind >= k::add && kind <= k::ge && kind != k::unary_plus && kind != k::unary_minus) ||
         kind == k::below_prefix_bound || kind == k::not_below_prefix_bound;
}

// Element class of a list class, 0 for a class that is not a list.
constexpr std::int32_t element_class(std::int32_t list_class) {
  switch (list_class) {
    case cls::expressions:
      return cls::expression;
    case cls::select_items:
      return cls::select_item;
    case cls::table_expressions:
      return cls::table_expression;
    case cls::table_references:
      return cls::table_reference;
    case cls::identifiers:
      return cls::identifier;
    case cls::column_descriptors:
      return cls::column_descriptor;
    default:
      return 0;
  }
}

// The size of a node whose copy is named by a slot of its own, and that slot's word; bytes
// 0 for a class without one.
struct SlotLayout {
  std::int32_t bytes = 0;
  std::int32_t slot = 0;
};
constexpr SlotLayout slot_layout(std::int32_t copy_class) {
  switch (copy_class) {
    case cls::expression:
      return {expr::size_bytes, expr::copy_slot};
    case cls::table_expression:
      return {table_expr::size_words * 4, table_expr::copy_slot};
    case cls::table_reference:
      return {table_ref::size_words * 4, table_ref::copy_slot};
    default:
      return {};
  }
}

// --- The copy --------------------------------------------------------------------------------

// One copy. Trivially destructible: the workspace and the error exits may jump out of it.
class Copier {
 public:
  // limit 0: a tree of the statement itself, trusted; else the used bytes of an image
  // whose references are checked.
  Copier(CompileContext& c, std::int32_t destination, std::int32_t source, std::int32_t substitute,
         std::int32_t limit)
      : c_(c), destination_(destination), source_(source), substitute_(substitute), limit_(limit) {}

  // False when the source breaks a check; the traversal stack is then as it was.
  bool run(std::int32_t root_class, std::int32_t root, std::int32_t& result) {
    qswini(&c_, c_.copy_map);
    qqwswb(&c_, destination_);
    destination_start_ = area_word(c_, destination_, ws::header_used);
    const std::int32_t depth = c_.traversal_depth;
    traversal_push(c_, cls::end, phase_enter, 0);
    traversal_push(c_, root_class, phase_enter, root);
    TraversalEntry entry{};
    while (traversal_pop(c_, entry)) {
      if (entry.action == cls::end) break;
      const bool ok = entry.sub_action == phase_enter
                          ? enter(entry.action, entry.node)
                          : leave(entry.action, entry.node, entry.sub_action - phase_leave);
      if (!ok) {
        c_.traversal_depth = depth;
        return false;
      }
    }
    result = top_ > 0 ? results_[static_cast<std::size_t>(top_ - 1)] : 0;
    return true;
  }

 private:
  // --- Source, destination, map and result stack ---
  const std::uint8_t* source_bytes(std::int32_t offset) const {
    return c_.workspace_base + source_ - 1 + offset;
  }
  std::int32_t source_word(std::int32_t node, std::int32_t word) const {
    std::int32_t v;
    std::memcpy(&v, source_bytes(node + 4 * word), sizeof v);
    return v;
  }
  void set_source_word(std::int32_t node, std::int32_t word, std::int32_t value) {
    std::memcpy(c_.workspace_base + source_ - 1 + node + 4 * word, &value, sizeof value);
  }

  // A reference the copy may follow to a node of `bytes` bytes.
  bool fits(std::int32_t node, std::int32_t bytes) const {
    if (limit_ == 0) return true;
    return node % ws::word_granule == 0 && node >= ws::header_bytes && node < limit_ &&
           bytes <= limit_ - node;
  }

  std::int32_t mapped(std::int32_t node) const {
    if (node >= c_.copy_map_valid) return 0;
    std::int32_t v;
    std::memcpy(&v, c_.copy_map + node, sizeof v);
    return v;
  }
  void map(std::int32_t node, std::int32_t copy) {
    const std::int32_t end = node + ws::word_granule;
    if (end > c_.copy_map_valid) {
      std::memset(c_.copy_map + c_.copy_map_valid, 0, static_cast<std::size_t>(end - c_.copy_map_valid));
      c_.copy_map_valid = end;
    }
    std::memcpy(c_.copy_map + node, &copy, sizeof copy);
  }

  void push_result(std::int32_t reference) {
    if (top_ >= result_depth) internal_error(c_, result_stack_tag, code::result_stack_full);
    results_[static_cast<std::size_t>(top_++)] = reference;
  }
  std::int32_t pop_result() {
    if (top_ <= 0) internal_error(c_, result_stack_tag, code::result_stack_full);
    return results_[static_cast<std::size_t>(--top_)];
  }

  // A node copied whole into the destination.
  std::int32_t clone(std::int32_t node, std::int32_t bytes) {
    const std::int32_t copy = qqwsal(&c_, bytes);
    std::memcpy(qqwsad(&c_, copy), source_bytes(node), static_cast<std::size_t>(bytes));
    return copy;
  }

  // Pushes the node's second phase and then one entry per field.
  void descend(std::int32_t copy_class, std::int32_t node, const Fields& fields) {
    traversal_push(c_, copy_class, phase_leave, node);
    for (std::int32_t i = 0; i < fields.count; ++i) {
      const Field& f = fields.at[static_cast<std::size_t>(i)];
      traversal_push(c_, f.copy_class, phase_enter, source_word(node, f.word));
    }
  }
  // The children's copies are on the result stack with the first field's on top.
  void write_children(std::int32_t copy, const Fields& fields) {
    for (std::int32_t i = 0; i < fields.count; ++i)
      set_word(c_, copy, fields.at[static_cast<std::size_t>(i)].word, pop_result());
  }
  void finish(std::int32_t node, std::int32_t copy) {
    map(node, copy);
    push_result(copy);
  }

  // A slot set on a node that is not pending: the copy of an earlier copy of the same
  // tree, which is the result; an image never holds one.
  bool earlier_copy(std::int32_t slot) { return limit_ == 0 && slot_result(slot); }
  // A copy slot already set. In an image only a pending node's slot is, and it names a
  // node made by this copy.
  bool slot_result(std::int32_t slot) {
    if (limit_ != 0 && (slot == 0 || slot % ws::word_granule != 0 || slot < destination_start_ ||
                        slot >= area_word(c_, destination_, ws::header_used))) {
      return false;
    }
    push_result(slot);
    return true;
  }

  // --- Fields of the nodes with children ---
  Fields expression_fields(std::int32_t node, const KindRule& rule) const {
    Fields f;
    f.add(expr::data_type, cls::data_type);
    f.add(expr::linked, cls::expression);
    if (source_word(node, expr::table_expression) > 0) f.add(expr::table_expression, cls::table_expression);
    for (std::int32_t i = 0; i < rule.count; ++i) {
      const Field& o = rule.operands[static_cast<std::size_t>(i)];
      f.add(o.word, o.copy_class);
    }
    return f;
  }

  Fields statement_fields(std::int32_t node) const {
    namespace sk = stmt::kind_code;
    Fields f;
    switch (source_word(node, stmt::kind)) {
      case sk::root:
        f.add(stmt::root::statement, cls::statement);
        f.add(stmt::root::table_references, cls::table_references);
        f.add(stmt::root::host_variables, cls::expressions);
        f.add(stmt::root::prepared, cls::expressions);
        f.add(stmt::root::temporary_references, cls::table_references);
        break;
      case sk::cursor_spec:
        f.add(stmt::cursor_spec::query, cls::statement);
        f.add(stmt::cursor_spec::select_items, cls::select_items);
        break;
      case sk::query_expression:
        f.add(stmt::query_expression::left, cls::statement);
        f.add(stmt::query_expression::right, cls::statement);
        break;
      case sk::query_spec: {
        namespace q = stmt::query_spec;
        f.add(q::select_list, cls::select_items);
        f.add(q::from, cls::table_expressions);
        f.add(q::where, cls::expression);
        f.add(q::check_condition, cls::expression);
        f.add(q::group_by, cls::expressions);
        f.add(q::having, cls::expression);
        f.add(q::expressions_17, cls::expressions);
        f.add(q::expressions_18, cls::expressions);
        f.add(q::first_queries, cls::statement);
        f.add(q::temporary_pair, cls::pair);
        break;
      }
      default:
        internal_error(c_, copy_tag, code::statement_switch);
    }
    return f;
  }

  Fields table_expression_fields(std::int32_t node) const {
    namespace te = table_expr;
    Fields f;
    if (source_word(node, te::select_items) != -1) f.add(te::select_items, cls::select_items);
    f.add(te::condition, cls::expression);
    switch (source_word(node, te::form)) {
      case te::form_code::primary:
        f.add(te::table_name, cls::qualified_name);
        f.add(te::correlation, cls::identifier);
        f.add(te::index_hint, cls::qualified_name);
        f.add(te::table_reference, cls::table_reference);
        break;
      case te::form_code::joined:
        f.add(te::preserved_operand, cls::table_expression);
        f.add(te::other_operand, cls::table_expression);
        f.add(te::using_columns, cls::identifiers);
        break;
      default:
        internal_error(c_, copy_tag, code::form_switch);
    }
    return f;
  }

  static Fields table_reference_fields() {
    Fields f;
    f.add(table_ref::correlation, cls::string);
    f.add(table_ref::columns, cls::expressions);
    f.add(table_ref::expression_182, cls::expression);
    f.add(table_ref::expression_184, cls::expression);
    f.add(table_ref::expression_185, cls::expression);
    f.add(table_ref::column_descriptors, cls::column_descriptors);
    return f;
  }

  // Nodes whose copy is made in their second phase: size and fields.
  Fields plain_fields(std::int32_t copy_class, std::int32_t node, std::int32_t& bytes) const {
    Fields f;
    switch (copy_class) {
      case cls::select_item:
        bytes = select_item::size_words * 4;
        if (source_word(node, select_item::kind) == select_item::kind_code::value) {
          f.add(select_item::word_2, cls::expression);
          f.add(select_item::alias, cls::string);
          f.add(select_item::holder, cls::expression);
        }
        break;
      case cls::column_name:
        bytes = column_name::size_words * 4;
        f.add(column_name::table, cls::qualified_name);
        f.add(column_name::column, cls::identifier);
        break;
      case cls::identifier:
        bytes = identifier::size_words * 4;
        f.add(identifier::text, cls::string);
        break;
      case cls::simple_name:
        bytes = simple_name::size_words * 4;
        f.add(simple_name::text, cls::string);
        f.add(simple_name::second_text, cls::string);
        break;
      case cls::qualified_name:
        bytes = qualified_name::size_words * 4;
        f.add(qualified_name::qualifier, cls::simple_name);
        f.add(qualified_name::name, cls::simple_name);
        break;
      case cls::pair:
        bytes = pair::size_words * 4;
        f.add(pair::table_reference, cls::table_reference);
        break;
      default:
        bytes = 0;
    }
    return f;
  }

  // --- Phase 1 ---
  bool enter(std::int32_t copy_class, std::int32_t node) {
    if (node == 0) {
      push_result(0);
      return true;
    }
    if (!fits(node, ws::word_granule)) return false;
    if (const std::int32_t copy = mapped(node); copy == pending) {
      return reentered(copy_class, node);
    } else if (copy != 0) {
      push_result(copy);
      return true;
    }
    switch (copy_class) {
      case cls::expression:
        return enter_expression(node);
      case cls::statement: {
        if (!fits(node, stmt::size_bytes)) return false;
        if (limit_ != 0) map(node, pending);
        descend(copy_class, node, statement_fields(node));
        return true;
      }
      case cls::table_expression:
      case cls::table_reference:
        return enter_slotted(copy_class, node);
      case cls::select_item:
      case cls::column_name:
      case cls::identifier:
      case cls::simple_name:
      case cls::qualified_name:
      case cls::pair: {
        std::int32_t bytes = 0;
        const Fields f = plain_fields(copy_class, node, bytes);
        if (!fits(node, bytes)) return false;
        descend(copy_class, node, f);
        return true;
      }
      case cls::expressions:
      case cls::select_items:
      case cls::table_expressions:
      case cls::table_references:
      case cls::identifiers:
      case cls::column_descriptors:
        return enter_list(copy_class, node);
      case cls::data_type:
      case cls::string:
      case cls::data_value:
      case cls::column_statistics:
      case cls::routine_call:
      case cls::column_descriptor:
        return copy_leaf(copy_class, node);
      default:
        internal_error(c_, copy_tag, code::main_switch);
    }
  }

  // A node of an image reached again while its copy is pending: a node with a copy slot
  // gives that copy; a statement is part of a cycle.
  bool reentered(std::int32_t copy_class, std::int32_t node) {
    const SlotLayout s = slot_layout(copy_class);
    return s.bytes != 0 && fits(node, s.bytes) && slot_result(source_word(node, s.slot));
  }
  // The copy of a node is begun: its slot names it.
  void begin(std::int32_t node, std::int32_t slot_word, std::int32_t copy) {
    set_source_word(node, slot_word, copy);
    if (limit_ != 0) map(node, pending);
  }

  bool enter_expression(std::int32_t node) {
    if (!fits(node, expr::size_bytes)) return false;
    if (const std::int32_t slot = source_word(node, expr::copy_slot); slot != 0) return earlier_copy(slot);
    const std::int32_t kind = source_word(node, expr::kind);
    if (kind == expr::kind_code::domain_value && substitute_ != 0) {
      finish(node, substitute_);
      return true;
    }
    if (kind < 0 || kind >= kind_limit || kind_rules[static_cast<std::size_t>(kind)].count < 0) {
      internal_error(c_, copy_tag, code::expression_switch);
    }
    const Fields f = expression_fields(node, kind_rules[static_cast<std::size_t>(kind)]);
    const std::int32_t copy = clone(node, expr::size_bytes);
    set_word(c_, copy, expr::replaced_column, 0);
    set_word(c_, copy, expr::copy_slot, 0);
    set_word(c_, copy, expr::depends_on, 0);
    if (kind == expr::kind_code::column) set_word(c_, copy, expr::column::view_expression, 0);
    begin(node, expr::copy_slot, copy);
    descend(cls::expression, node, f);
    return true;
  }

  // A table expression or reference: cloned in its first phase with a clear slot, its
  // children filled in by the second.
  Fields slotted_fields(std::int32_t copy_class, std::int32_t node) const {
    return copy_class == cls::table_expression ? table_expression_fields(node) : table_reference_fields();
  }
  bool enter_slotted(std::int32_t copy_class, std::int32_t node) {
    const SlotLayout s = slot_layout(copy_class);
    if (!fits(node, s.bytes)) return false;
    if (const std::int32_t slot = source_word(node, s.slot); slot != 0) return earlier_copy(slot);
    const Fields f = slotted_fields(copy_class, node);
    const std::int32_t copy = clone(node, s.bytes);
    set_word(c_, copy, s.slot, 0);
    begin(node, s.slot, copy);
    descend(copy_class, node, f);
    return true;
  }

  // The cells of a list; -1 when a cell of an image lies outside it or the list has more
  // cells than fit (a cycle). Counted before any entry is pushed, so that a cycle is not
  // taken for a full stack.
  std::int32_t count_cells(std::int32_t list) const {
    std::int32_t cells = 0;
    for (std::int32_t cell = list; cell != 0; cell = source_word(cell, ws::cell_next)) {
      if (!fits(cell, ws::cell_bytes) || (limit_ != 0 && cells >= limit_ / ws::cell_bytes)) return -1;
      ++cells;
    }
    return cells;
  }

  // The list's second phase carries its number of cells, so that it takes exactly the
  // copies of its elements without reading the source again (a copy slot set since may
  // share a word with a cell of an image).
  bool enter_list(std::int32_t list_class, std::int32_t list) {
    const std::int32_t cells = count_cells(list);
    if (cells < 0) return false;
    traversal_push(c_, list_class, phase_leave + cells, list);
    for (std::int32_t cell = list; cell != 0; cell = source_word(cell, ws::cell_next))
      traversal_push(c_, element_class(list_class), phase_enter, source_word(cell, ws::cell_element));
    return true;
  }

  bool copy_leaf(std::int32_t copy_class, std::int32_t node) {
    std::int32_t copy = 0;
    switch (copy_class) {
      case cls::data_type:
        if (!fits(node, data_type::size_words * 4)) return false;
        copy = qqctyp(&c_, source_word(node, data_type::code), source_word(node, data_type::length),
                      source_word(node, data_type::scale), source_word(node, data_type::subcode));
        break;
      case cls::string: {
        // The text and its terminator must lie inside the image and the copy's buffer.
        const std::int32_t room =
            std::min(string_buffer_bytes, limit_ != 0 ? limit_ - node : string_buffer_bytes);
        const std::uint8_t* text = source_bytes(node);
        const auto* terminator =
            static_cast<const std::uint8_t*>(std::memchr(text, 0, static_cast<std::size_t>(room)));
        if (terminator == nullptr) return false;
        copy = qqcstr(&c_, text, 0, static_cast<std::int32_t>(terminator - text));
        break;
      }
      case cls::data_value: {
        if (!fits(node, data_value::first_byte)) return false;
        const std::int32_t length = source_word(node, data_value::length);
        if (length < 0 || !fits(node, data_value::first_byte + length)) return false;
        copy = qqcdat(&c_, source_bytes(node));
        break;
      }
      case cls::column_statistics: {
        if (!fits(node, column_stats::size_bytes)) return false;
        double low = 0.0;
        double high = 0.0;
        std::memcpy(&low, source_bytes(node + column_stats::low_byte), sizeof low);
        std::memcpy(&high, source_bytes(node + column_stats::high_byte), sizeof high);
        copy =
            qqcmsc(&c_, source_word(node, column_stats::domain_id), source_word(node, column_stats::subcode),
                   source_word(node, column_stats::cardinality), low, high);
        break;
      }
      case cls::routine_call:
        if (!fits(node, routine_call::size_words * 4)) return false;
        copy =
            qqccal(&c_, source_word(node, routine_call::routine), source_word(node, routine_call::detail_1),
                   source_word(node, routine_call::detail_2), source_word(node, routine_call::detail_3),
                   source_word(node, routine_call::parameter_count));
        break;
      default:  // column descriptor
        if (!fits(node, column_desc::size_words * 4)) return false;
        copy = qqccln(&c_, source_word(node, column_desc::form), source_word(node, column_desc::width),
                      source_word(node, column_desc::collation), source_word(node, column_desc::reserved_3),
                      source_word(node, column_desc::number));
    }
    finish(node, copy);
    return true;
  }

  // --- Phase 2 ---
  // cells: of a list, its number of cells.
  bool leave(std::int32_t copy_class, std::int32_t node, std::int32_t cells) {
    switch (copy_class) {
      case cls::expression:
        return leave_expression(node);
      case cls::table_expression:
      case cls::table_reference: {
        const std::int32_t copy = source_word(node, slot_layout(copy_class).slot);
        write_children(copy, slotted_fields(copy_class, node));
        finish(node, copy);
        return true;
      }
      case cls::statement: {
        const std::int32_t copy = clone(node, stmt::size_bytes);
        write_children(copy, statement_fields(node));
        if (get_word(c_, copy, stmt::kind) == stmt::kind_code::root && !rebuild_min_max(copy)) return false;
        finish(node, copy);
        return true;
      }
      case cls::select_item:
      case cls::column_name:
      case cls::identifier:
      case cls::simple_name:
      case cls::qualified_name:
      case cls::pair: {
        std::int32_t bytes = 0;
        const Fields f = plain_fields(copy_class, node, bytes);
        const std::int32_t copy = clone(node, bytes);
        write_children(copy, f);
        finish(node, copy);
        return true;
      }
      default:
        return leave_list(node, cells);
    }
  }

  bool leave_expression(std::int32_t node) {
    const std::int32_t copy = source_word(node, expr::copy_slot);
    const std::int32_t kind = source_word(node, expr::kind);
    write_children(copy, expression_fields(node, kind_rules[static_cast<std::size_t>(kind)]));
    // A linked node shares an operand with this one: it gets this copy's.
    if (const std::int32_t linked = get_word(c_, copy, expr::linked); linked != 0) {
      if (binary_kind(kind)) {
        set_word(c_, linked, expr::operand, get_word(c_, copy, expr::binary::left));
      } else if (kind == expr::kind_code::case_) {
        set_word(c_, linked, expr::operand, get_word(c_, copy, expr::case_::operand));
      }
    }
    finish(node, copy);
    return true;
  }

  bool leave_list(std::int32_t list, std::int32_t cells) {
    std::int32_t copy = 0;
    for (std::int32_t i = 0; i < cells; ++i) copy = new_cell(c_, pop_result(), copy);
    copy = qqrevl(&c_, copy);
    finish(list, copy);
    return true;
  }

  // The MAX and MIN expressions over each table of the root's list: the copies of those
  // that were copied, in reverse order; the others are dropped.
  bool rebuild_min_max(std::int32_t root) {
    for (std::int32_t cell = get_word(c_, root, stmt::root::table_references); cell != 0;
         cell = get_word(c_, cell, ws::cell_next)) {
      const std::int32_t reference = get_word(c_, cell, ws::cell_element);
      if (reference == 0) continue;
      const std::int32_t list = get_word(c_, reference, table_ref::min_max);
      if (count_cells(list) < 0) return false;
      std::int32_t rebuilt = 0;
      for (std::int32_t s = list; s != 0; s = source_word(s, ws::cell_next)) {
        const std::int32_t element = source_word(s, ws::cell_element);
        if (element == 0) continue;
        if (!fits(element, ws::word_granule)) return false;
        if (const std::int32_t copy = mapped(element); copy > 0) rebuilt = new_cell(c_, copy, rebuilt);
      }
      set_word(c_, reference, table_ref::min_max, rebuilt);
    }
    return true;
  }

  CompileContext& c_;
  std::int32_t destination_;
  std::int32_t source_;
  std::int32_t substitute_;
  std::int32_t limit_;
  std::int32_t destination_start_ = 0;
  std::array<std::int32_t, result_depth> results_{};
  std::int32_t top_ = 0;
};

}  // namespace

bool holds_subquery(CompileContext& c, std::int32_t expression) {
  if (expression == 0) return false;
  const std::int32_t kind = get_word(c, expression, expr::kind);
  if (kind < 0 || kind >= kind_limit || kind == expr::kind_code::column) return false;
  const KindRule& rule = kind_rules[static_cast<std::size_t>(kind)];
  for (std::int32_t k = 0; k < rule.count; ++k) {
    const Field& f = rule.operands[static_cast<std::size_t>(k)];
    const std::int32_t operand = get_word(c, expression, f.word);
    if (operand == 0) continue;
    if (f.copy_class == cls::statement) return true;
    if (f.copy_class == cls::expression && holds_subquery(c, operand)) return true;
    if (f.copy_class != cls::expressions) continue;
    for (std::int32_t cell = operand; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
      if (holds_subquery(c, get_word(c, cell, ws::cell_element))) return true;
    }
  }
  return false;
}

bool copy_image(CompileContext& context, std::int32_t destination_area, std::int32_t source_area,
                std::int32_t root_class, std::int32_t root_node, std::int32_t substitute, std::int32_t used,
                std::int32_t& result) {
  return Copier(context, destination_area, source_area, substitute, used).run(root_class, root_node, result);
}

}  // namespace tavik::compiler::stored

using tavik::compiler::CompileContext;

void qqcrel(CompileContext* context, std::int32_t destination_area, std::int32_t source_area,
            std::int32_t root_class, std::int32_t root_node, std::int32_t substitute, std::int32_t* result) {
  namespace s = tavik::compiler::stored;
  std::int32_t copy = 0;
  // Only a string too long for the copy's buffer stops a copy of the statement's own tree.
  if (!s::Copier(*context, destination_area, source_area, substitute, 0).run(root_class, root_node, copy)) {
    tavik::compiler::internal_error(*context, s::copy_tag, s::code::main_switch);
  }
  *result = copy;
}

// The map reads as cleared past its valid bytes, so emptying it clears nothing: a copy
// clears only the bytes up to the highest node it maps, not the whole planned size.
void qswini(CompileContext* context, std::uint8_t* /*map*/) { context->copy_map_valid = 0; }
