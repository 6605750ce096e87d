// The set functions COUNT, AVG, SUM, MAX and MIN (families.h), in three evaluation modes:
// the accumulator is initialised (modes 1 and 10), accumulates one row (mode 5) and is
// finalised (modes 6 and 11). The accumulator and its row counter lie together.
#include <algorithm>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/codegen/assembly.h"
#include "compiler/optgen/codegen/families.h"
#include "compiler/optgen/codegen/opcodes.h"
#include "compiler/optgen/codegen/scans.h"
#include "compiler/optgen/codegen/stacks.h"
#include "compiler/optgen/codegen/storage.h"
#include "compiler/optgen/codegen/type_codes.h"
#include "compiler/optgen/codegen/walk.h"
#include "exec/datop2/instruction_set.h"

namespace tavik::compiler::codegen {
namespace set_function_gen {

namespace nw = node_word;
namespace ek = expr::kind_code;
namespace dt = data_type;
namespace sf = expr::set_function;
namespace tc = type_code;

constexpr std::string_view tag = "QBE: qbeexp";
constexpr std::int32_t set_function_flag = 2;
constexpr std::int32_t counter_digits = 10;
constexpr std::int32_t widest_precision = 45;
constexpr std::int32_t avg_extra_digits = 10;
constexpr std::int32_t exact_integer = 1;
constexpr std::int32_t decimal = 3;
constexpr std::int32_t is_null_test = 1;
constexpr std::int32_t equal = 1;
constexpr std::int32_t not_equal = 6;

// Set-function words beyond those the front end's layout names.
constexpr std::int32_t substitute = 25;
constexpr std::int32_t distinct_table = 26;
constexpr std::int32_t alias_node = 27;
constexpr std::int32_t flag_node = 28;
constexpr std::int32_t flag_wanted = 29;
constexpr std::int32_t counter_word = 30;  // -1: behind the value; -2: behind the value in a row
constexpr std::int32_t skip_distinct = 31;
constexpr std::int32_t substitute_query = 23;
constexpr std::int32_t flag_slot = 14;  // word of the flag node receiving its slot
// The condition markers registered (words 3 to 5 of the OR bookkeeping; 0 a free slot).
constexpr std::int32_t registered_markers = 3;
constexpr std::int32_t marker_slots = 3;

bool string_type(std::int32_t code) {
  return code == tc::character || code == tc::varchar || code == tc::binary || code == tc::varbinary ||
         code == tc::nchar || code == tc::nvarchar;
}

std::int32_t string_class(std::int32_t code) { return code == tc::nchar || code == tc::nvarchar ? 3 : 1; }

bool extremum(std::int32_t kind) { return kind == ek::max || kind == ek::min; }

bool widened_avg(std::int32_t kind, const ValueType& t) { return kind == ek::avg && t.code == exact_integer; }

std::int32_t widened(std::int32_t precision) {
  return std::min(precision + avg_extra_digits, widest_precision);
}

// Bytes of the accumulator itself.
std::int32_t value_width(std::int32_t kind, const ValueType& t) {
  return widened_avg(kind, t) ? qqnwdt(widened(t.length)) : qqxwdt(t.code, t.length, t.scale);
}

// Where the row counter lies.
std::int32_t counter_of(CompileContext& c, std::int32_t kind, std::int32_t node) {
  const std::int32_t counter = get_word(c, node, counter_word);
  if (counter >= 0) return counter;
  return get_word(c, node, nw::value) + value_width(kind, value_type(c, node));
}

void clear_target(CompileContext& c) { work_area(c).target = {0, -1, 0, 0, 0}; }

// The accumulator D with its counter, placed once.
Location reserve(CompileContext& c, std::int32_t kind, std::int32_t node) {
  if (get_word(c, node, nw::value) != -1) return node_location(c, node);
  const ValueType t = value_type(c, node);
  const std::int32_t precision = widened_avg(kind, t) ? widened(t.length) : t.length;
  Location at{};
  if (computed_in_target_row(c, node)) {
    at = place_result(c, node);
    // The row holds the widened sum of an AVG; it is cut to the declared precision when
    // the group is finished.
    if (precision != at.length) {
      at.length = precision;
      set_word(c, node, nw::length, at.length);
    }
    if (get_word(c, node, counter_word) == -1)
      set_word(c, node, counter_word, qbsbal(&c, qqnwdt(counter_digits)));
  } else {
    at.value = qbsbal(&c, value_width(kind, t) + qqnwdt(counter_digits));
    at.length_slot = tc::varying(t.code) ? qbsbal(&c, qqlwdt(t.length)) : -1;
    at.length = precision;
    set_word(c, node, nw::value, at.value);
    set_word(c, node, nw::length_slot, at.length_slot);
    set_word(c, node, nw::length, at.length);
  }
  return at;
}

bool set_function_mode(std::int32_t mode) {
  return mode == 1 || mode == 5 || mode == 6 || mode == 10 || mode == 11;
}

void first_visit(CompileContext& c, std::int32_t kind, std::int32_t node) {
  WorkArea& w = work_area(c);
  const std::int32_t mode = w.q(query_word::mode);
  const std::int32_t replacement = get_word(c, node, substitute);
  if (replacement != 0 && qblchk(&c, get_word(c, replacement, substitute_query)) != 0) {
    if (mode == 11) push_expression(c, final_visit, node);
    push_expression(c, 0, replacement);
    return;
  }
  const Location d = reserve(c, kind, node);
  w.target = {d.value, d.length_slot, d.length, set_function_flag, 0};
  if (!set_function_mode(mode)) return;
  push_expression(c, final_visit, node);
  const std::int32_t argument = get_word(c, node, sf::argument);
  if (mode == 5 && argument != 0) {
    qbgpsh(&c, w.target.data());
    push_expression(c, 0, argument);
  }
}

void initialise(CompileContext& c, std::int32_t kind, std::int32_t node) {
  WorkArea& w = work_area(c);
  const Location d = node_location(c, node);
  const std::int32_t argument = get_word(c, node, sf::argument);
  if (argument == 0) {
    qbemt3(&c, op::szv, d.value, d.length);
    return;
  }
  if (get_word(c, node, sf::quantifier) == sf::quantifier_distinct &&
      get_word(c, node, distinct_table) == 0) {
    const ValueType a = value_type(c, argument);
    const std::int32_t width = qqxwdt(a.code, a.length, a.scale);
    const std::int32_t value = qbsbal(&c, width);
    const std::int32_t slot = tc::varying(a.code) ? qbsbal(&c, qqlwdt(a.length)) : -1;
    w.q(distinct_word::value) = value;
    w.q(distinct_word::length_slot) = slot;
    w.q(distinct_word::length) = a.length;
    w.q(distinct_word::width) = width;
    w.q(distinct_word::type) = a.code;
    qbemt3(&c, op::snv, value, width);
    if (slot != -1) qbemt3(&c, op::snv, slot, qqlwdt(a.length));
  }
  if (get_word(c, node, flag_wanted) != 0) {
    const std::int32_t flag = get_word(c, node, flag_node);
    const std::int32_t slot = qbsbal(&c, qqnwdt(1));
    set_word(c, flag, flag_slot, slot);
    qbemt3(&c, op::snv, slot, qqnwdt(1));
    const std::int32_t alias = get_word(c, node, alias_node);
    set_word(c, alias, nw::value, d.value);
    set_word(c, alias, nw::length_slot, d.length_slot);
    set_word(c, alias, nw::length, d.length);
    set_word(c, alias, expr::data_type, get_word(c, node, expr::data_type));
  }
  const ValueType t = value_type(c, node);
  const std::int32_t counter = counter_of(c, kind, node);
  if (string_type(t.code)) {
    qbemt8(&c, op::sbx, exop(kind), counter, counter_digits, d.value, d.length, d.length_slot,
           string_class(t.code));
  } else {
    const std::int32_t width = extremum(kind) ? qqxwdt(t.code, t.length, t.scale) : d.length;
    qbemt6(&c, op::sfb, exop(kind), counter, counter_digits, d.value, width);
  }
}

// Moves the argument into the previous-value slot of a DISTINCT.
void keep_previous(CompileContext& c, const TargetRecord& a, std::int32_t code) {
  WorkArea& w = work_area(c);
  move_value(c, code,
             {w.q(distinct_word::value), w.q(distinct_word::length_slot), w.q(distinct_word::length)},
             {a[0], a[1], a[2]});
}

// The branch of `index` (its operand from the instruction table) goes to `label`.
void branch_to(CompileContext& c, std::int32_t label, std::int32_t index, std::int32_t opcode) {
  qbptpa(&c, label, index, exec::instruction_info(opcode).branch);
}

void accumulate(CompileContext& c, std::int32_t kind, std::int32_t node) {
  WorkArea& w = work_area(c);
  const TargetRecord a = w.target;
  const std::int32_t argument = get_word(c, node, sf::argument);
  if (argument == 0) {
    const Location d = node_location(c, node);
    qbemt3(&c, op::siv, d.value, d.length);
    return;
  }
  TargetRecord saved{};
  qbgpop(&c, saved.data());
  const Location d{saved[0], saved[1], saved[2]};
  const ValueType t = value_type(c, node);
  const ValueType at = value_type(c, argument);
  const std::int32_t counter = counter_of(c, kind, node);
  // A repeated value skips everything up to the end of the accumulation: the branch is a
  // label bound there, so that it lands on the next instruction whatever was emitted.
  std::int32_t skip = 0;
  const bool distinct = get_word(c, node, sf::quantifier) == sf::quantifier_distinct;
  // The optimizer names the distinct values' table through a pair node {table, word}.
  const std::int32_t pair = get_word(c, node, distinct_table);
  const std::int32_t table = pair != 0 ? get_word(c, pair, 0) : 0;
  if (distinct && table == 0 && get_word(c, node, skip_distinct) == 0) {
    skip = qbglno(&c);
    const std::int32_t pv = w.q(distinct_word::value);
    const std::int32_t pl = w.q(distinct_word::length_slot);
    const std::int32_t plen = w.q(distinct_word::length);
    std::int32_t index = 0;
    std::int32_t opcode = 0;
    if (at.code == tc::character || at.code == tc::varchar || at.code == tc::nchar ||
        at.code == tc::nvarchar) {
      opcode = op::cxt;
      index = qbemtb(&c, opcode, equal, pv, plen, pl, a[0], a[2], a[1], string_class(at.code),
                     get_word(c, argument, expr::collation), 0);
    } else if (at.code == tc::binary || at.code == tc::varbinary) {
      opcode = op::cpt;
      index = qbemt9(&c, opcode, equal, pv, plen, pl, a[0], a[2], a[1], 0);
    } else {
      opcode = op::cnt;
      index = qbemt7(&c, opcode, equal, pv, plen, a[0], a[2], 0);
    }
    branch_to(c, skip, index, opcode);
    keep_previous(c, a, at.code);
  } else if (distinct && table == 0) {
    const std::int32_t key_area = w.s(7);
    const std::int32_t index = qbgnia(&c);
    qbemt7(&c, op::sbf, not_equal, a[0], w.q(distinct_word::value), w.q(distinct_word::width),
           w.q(query_word::loop_start) - index - 3, key_area);
    qbemt2(&c, op::rsk, key_area);
    keep_previous(c, a, at.code);
  } else if (distinct) {
    // The row of the distinct table: the grouping columns of a grouped query, then the value.
    // The whole row is the table's key, so a text goes in as its value bytes alone: its
    // comparison pads with blanks, and its length would stand between the parts that its
    // collated key part and those behind it compare.
    const std::int32_t tda = qbgttd(&c, table);
    std::int32_t offset = 4 * (tda - 1) + tda_header_bytes;
    const auto move_into_row = [&](std::int32_t code, const Location& from, std::int32_t length,
                                   std::int32_t width) {
      if (tc::length_outside_key(code)) code = tc::without_length(code);
      move_value(c, code, {offset, tc::varying(code) ? offset + width : -1, length}, from);
      offset += width + (tc::varying(code) ? qqlwdt(length) : 0);
    };
    if (w.q(query_word::result_mode) == result_modes::grouped) {
      // The grouping row begins with its key, a value per grouping column in GROUP BY order,
      // and the group's key took each value from where that item's expression placed it: a
      // grouping column also selected is placed as its select item, not as itself.
      std::int32_t key = w.q(query_word::select_list);
      for (std::int32_t cell = w.q(query_word::group_by); cell != 0 && key != 0;
           cell = get_word(c, cell, ws::cell_next), key = get_word(c, key, ws::cell_next)) {
        const ValueType g = value_type(c, get_word(c, cell, ws::cell_element));
        const std::int32_t placed = get_word(c, get_word(c, key, ws::cell_element), select_item::word_2);
        move_into_row(g.code,
                      {get_word(c, placed, nw::value), get_word(c, placed, nw::length_slot), g.length},
                      g.length, qqxwdt(g.code, g.length, g.scale));
      }
    }
    move_into_row(at.code, {a[0], a[1], a[2]}, at.length, qqxwdt(at.code, at.length, at.scale));
    skip = qbglno(&c);
    const std::int32_t opcode = w.q(query_word::result_mode) == result_modes::grouped ? op::ind : op::ins;
    branch_to(c, skip, qbemt3(&c, opcode, tda, 0), opcode);
  }

  // Conditions guarded by a marker run only once the marker holds a value: each marker still
  // registered takes the argument's indicator byte and is done with.
  for (std::int32_t k = 0; k < marker_slots; ++k) {
    std::int32_t& marker = w.gen.or_bookkeeping[static_cast<std::size_t>(registered_markers + k)];
    if (marker == 0) continue;
    qbemt4(&c, op::mvb, marker, a[0], 1);
    marker = 0;
  }
  if (string_type(t.code)) {
    const std::int32_t collation = get_word(c, argument, expr::collation);
    const bool collated = extremum(kind) && collation != 136 && collation != 138 && collation != 140;
    qbemtc(&c, op::shx, exop(kind), counter, counter_digits, d.value, d.length, d.length_slot, a[0], a[2],
           a[1], string_class(t.code), collated ? collation : 0);
  } else if (extremum(kind)) {
    const std::int32_t width = qqxwdt(t.code, t.length, t.scale);
    qbemt8(&c, op::sfh, exop(kind), counter, counter_digits, d.value, width, a[0],
           std::min(width, qqxwdt(at.code, at.length, at.scale)));
  } else {
    qbemt8(&c, op::sfh, exop(kind), counter, counter_digits, d.value, d.length, a[0], a[2]);
  }
  // The accumulation leaves NULLs out, and only the values it took are counted.
  const std::int32_t counted = qbglno(&c);
  branch_to(c, counted, qbemt4(&c, op::tvt, is_null_test, a[0], 0), op::tvt);
  qbemt3(&c, op::siv, counter, counter_digits);
  qbptla(&c, counted, qbgnia(&c));
  if (skip != 0) qbptla(&c, skip, qbgnia(&c));
  if ((kind == ek::avg || kind == ek::sum) && (t.code == exact_integer || t.code == decimal) &&
      d.length == widest_precision) {
    qbemt5(&c, op::trn, d.value, d.length, widest_precision, t.scale);
  }
}

void finalise(CompileContext& c, std::int32_t kind, std::int32_t node) {
  WorkArea& w = work_area(c);
  GeneratorWords& g = w.gen;
  if ((w.q(query_word::result_mode) == 7 || w.q(query_word::result_mode) == 8) &&
      g.row_number_exit_bound == 0 && g.row_number_exit_label != 0) {
    qbptla(&c, g.row_number_exit_label, qbgnia(&c));
    g.row_number_exit_bound = 1;
  }
  const std::int32_t argument = get_word(c, node, sf::argument);
  const Location d = node_location(c, node);
  const ValueType t = value_type(c, node);
  const std::int32_t counter = counter_of(c, kind, node);
  if (argument != 0) {
    if (string_type(t.code)) {
      qbemt8(&c, op::sex, exop(kind), counter, counter_digits, d.value, d.length, d.length_slot,
             string_class(t.code));
    } else {
      const std::int32_t width = widened_avg(kind, t) && w.q(26) != 0 ? widened(t.length)
                                 : extremum(kind)                     ? qqxwdt(t.code, t.length, t.scale)
                                                                      : d.length;
      qbemt6(&c, op::sfe, exop(kind), counter, counter_digits, d.value, width);
      if (kind == ek::avg && (t.code == exact_integer || t.code == decimal)) {
        qbemt5(&c, op::trn, d.value, width, t.length, t.scale);
      }
    }
  }
  if (get_word(c, node, sf::quantifier) == sf::quantifier_distinct &&
      get_word(c, node, distinct_table) == 0) {
    w.q(distinct_word::value) = d.value;
    w.q(distinct_word::length_slot) = d.length_slot;
    w.q(distinct_word::length) = d.length;
  }
}

}  // namespace set_function_gen

bool generate_set_function(CompileContext& c, std::int32_t kind, std::int32_t node, std::int32_t sub) {
  namespace sg = set_function_gen;
  if (kind < expr::kind_code::count || kind > expr::kind_code::min) return false;
  if (sub != final_visit) {
    sg::first_visit(c, kind, node);
    return true;
  }
  switch (work_area(c).q(1)) {
    case 1:
    case 10:
      sg::initialise(c, kind, node);
      break;
    case 5:
      sg::accumulate(c, kind, node);
      break;
    case 6:
    case 11:
      sg::finalise(c, kind, node);
      break;
    default:
      internal_error(c, sg::tag, err::set_function_mode);
  }
  sg::clear_target(c);
  return true;
}

}  // namespace tavik::compiler::codegen
