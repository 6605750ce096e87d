// What the typing rules and the expression analysers (operators, set functions, CASE and
// subquery values, leaf values) share: reading and giving an expression node's data type
// and analysis words, the class tests of their operands, the merge of table lists and the
// diagnostics with an expected-type item. Internal to semantic analysis; every routine
// works on node references of the current work-space area.
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/front/semantic/typing_rules.h"
#include "compiler/front/semantic/walk_internal.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler::analysis {

// Codes of the analysers' user errors; each has severity 3 and module tag "QME".
namespace fault {
inline constexpr std::int32_t invalid_operand = -12214;  // "Invalid operand type, expected type is <%>"
inline constexpr std::int32_t operand_not_of = -12215;   // "Operand not of <%> type"
inline constexpr std::int32_t not_comparable = -12216;   // "Operands are not comparable"
inline constexpr std::int32_t distinct_in_expression = -12217;
inline constexpr std::int32_t value_not_compatible = -12234;
}  // namespace fault

// Largest precision of a decimal and of an interval's digits.
inline constexpr std::int32_t max_precision = 45;

// A data type {code, length or precision, scale, subcode}.
struct Type {
  std::int32_t code = 0;
  std::int32_t length = 0;
  std::int32_t scale = 0;
  std::int32_t subcode = 0;
};

inline Type read_type(CompileContext& c, std::int32_t type_node) {
  if (type_node == 0) return {};
  return {get_word(c, type_node, data_type::code), get_word(c, type_node, data_type::length),
          get_word(c, type_node, data_type::scale), get_word(c, type_node, data_type::subcode)};
}
inline std::int32_t new_type(CompileContext& c, const Type& t) {
  return qqctyp(&c, t.code, t.length, t.scale, t.subcode);
}

inline std::int32_t word_of(CompileContext& c, std::int32_t node, std::int32_t w) {
  return get_word(c, node, w);
}
inline std::int32_t kind_of(CompileContext& c, std::int32_t node) { return get_word(c, node, expr::kind); }
inline std::int32_t class_of(CompileContext& c, std::int32_t node) {
  return get_word(c, node, expr::type_class);
}
inline std::int32_t eval_of(CompileContext& c, std::int32_t node) {
  return get_word(c, node, expr::eval_class);
}
inline std::int32_t type_node_of(CompileContext& c, std::int32_t node) {
  return get_word(c, node, expr::data_type);
}
inline Type type_of(CompileContext& c, std::int32_t node) { return read_type(c, type_node_of(c, node)); }

inline void give_type(CompileContext& c, std::int32_t node, std::int32_t type_node, std::int32_t type_class) {
  set_word(c, node, expr::data_type, type_node);
  set_word(c, node, expr::type_class, type_class);
}
// A new data type node of the type, and the class its code gives.
inline void give_new_type(CompileContext& c, std::int32_t node, const Type& t) {
  give_type(c, node, new_type(c, t), type_class_of(t.code));
}
inline void set_class(CompileContext& c, std::int32_t node, std::int32_t type_class) {
  set_word(c, node, expr::type_class, type_class);
}

constexpr bool is_lob_class(std::int32_t type_class) {
  return type_class == tclass::blob || type_class == tclass::clob || type_class == tclass::nclob;
}
constexpr bool is_datetime_class(std::int32_t type_class) {
  return type_class == tclass::date || type_class == tclass::time || type_class == tclass::timestamp;
}
constexpr bool is_interval_class(std::int32_t type_class) {
  return type_class == tclass::year_month || type_class == tclass::day_time;
}

// One operand of character and the other of national character: the pair that an implicit
// cast (qmicst) reconciles.
constexpr bool mixes_character_and_national(std::int32_t a, std::int32_t b) {
  return (a == tclass::character && b == tclass::national) ||
         (a == tclass::national && b == tclass::character);
}

// The class test of an operand that must be of class `wanted`: an operand that failed
// before (class 0) passes, a large object only when a large object is wanted.
constexpr bool class_fits(std::int32_t type_class, std::int32_t wanted) {
  return type_class == wanted || type_class == tclass::none;
}

// Reports at the node with the item N TAB the expected type (or no item).
inline void report_expected(CompileContext& c, std::int32_t node, std::int32_t code,
                            std::string_view expected) {
  ParameterList items;
  if (!expected.empty()) items.add('N', expected);
  report_at(c, node, expr::position, code, severity_error, items.view());
}
inline void report_on(CompileContext& c, std::int32_t node, std::int32_t code) {
  report_at(c, node, expr::position, code);
}

// Whether the node is a parameter marker: a host-variable node named "?".
inline bool is_parameter_marker(CompileContext& c, std::int32_t node) {
  if (kind_of(c, node) != expr::kind_code::host_variable) return false;
  const std::int32_t name = get_word(c, node, expr::host::name);
  if (name == 0) return false;
  const std::uint8_t* text = qqwsad(&c, name);
  return text[0] == '?' && text[1] == 0;
}

// A new list of the elements of list a followed by those of list b that a does not hold.
inline std::int32_t merge_tables(CompileContext& c, std::int32_t a, std::int32_t b) {
  if (b == 0) return a;
  if (a == 0) return b;
  std::int32_t merged = 0;
  for (std::int32_t cell = a; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    merged = new_cell(c, get_word(c, cell, ws::cell_element), merged);
  }
  for (std::int32_t cell = b; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t element = get_word(c, cell, ws::cell_element);
    if (qqglen(&c, a, element) == 0) merged = new_cell(c, element, merged);
  }
  return qqrevl(&c, merged);
}

// The statement summary records a typed NULL value of at least `length` bytes.
inline void note_typed_null(CompileContext& c, std::int32_t length) {
  summary_word(c, summary::typed_null) = 1;
  std::int32_t& longest = summary_word(c, summary::typed_null_length);
  if (longest < length) longest = length;
}

}  // namespace tavik::compiler::analysis
