// The leaves of expressions (families.h): columns, literals, parameters, the user values,
// the NULL literal, value references, the current date and time, sequence values and
// routine calls. A leaf mostly emits nothing: it names the storage where its value already
// is and flags it so that no parent changes it in place.
#include <cstring>

#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/codegen/assembly.h"
#include "compiler/optgen/codegen/families.h"
#include "compiler/optgen/codegen/node_words.h"
#include "compiler/optgen/codegen/opcodes.h"
#include "compiler/optgen/codegen/prologue.h"
#include "compiler/optgen/codegen/storage.h"
#include "compiler/optgen/codegen/type_codes.h"
#include "compiler/optgen/codegen/walk.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/statement_area_layout.h"

namespace tavik::compiler::codegen {
namespace leaf_gen {

namespace nw = node_word;
namespace ek = expr::kind_code;
namespace dt = data_type;

constexpr std::string_view tag = "QBE: qbeexp";
// Flags of the current target.
constexpr std::int32_t unchangeable = 1;
constexpr std::int32_t descending_key = -1;
constexpr std::int32_t null_flag = 5;
// A literal's text beyond this many bytes never comes from SQL text.
constexpr std::int32_t longest_literal = 15'000;
// A numeric literal of more than 45 digits was typed with the fraction digits beyond 45
// dropped, so its conversion to that type reports them lost; the value is still the one
// the statement was analysed with.
constexpr std::int32_t digits_lost = -1;
constexpr std::int32_t time_stamp_characters = 26;
// Index-column slots of a table reference and the word of its base index.
constexpr std::int32_t index_chosen = sco_word::chosen_index;
constexpr std::int32_t base_index = sco_word::base_index;
// Scan kind of a scan through an index.
constexpr std::int32_t index_scan = 3;
// Statement types whose row-number parameter leads the input parameter list.
constexpr std::int32_t row_number_first = 57;
constexpr std::int32_t row_number_second = 58;

// Column words beyond those the front end's layout names.
constexpr std::int32_t index_value = 13;  // address of the value as read through an index
constexpr std::int32_t substitute = 30;
constexpr std::int32_t substitute_flag = 31;
constexpr std::int32_t linked_column = 36;
// The visit of a column after its substitute was generated.
constexpr std::int32_t substitute_placed = 28;
// Word of a substitute expression naming its query.
constexpr std::int32_t substitute_query = 23;

// Literal qualifier of a datetime literal.
constexpr std::int32_t literal_qualifier = 10;
// Value reference, sequence value and routine call words.
constexpr std::int32_t referenced = 22;
constexpr std::int32_t sequence_selector = 22;
constexpr std::int32_t sequence_id = 24;
constexpr std::int32_t call_arguments = expr::call::arguments;
constexpr std::int32_t call_routine = expr::call::routine;
// Call status descriptor words: the argument and result parameter chains; entry words.
constexpr std::int32_t csd_arguments = 2;
constexpr std::int32_t csd_result = 3;
constexpr std::int32_t entry_next = 0;
constexpr std::int32_t entry_value = 1;
constexpr std::int32_t entry_width = 2;

void set_target(CompileContext& c, const Location& at, std::int32_t flag) {
  work_area(c).target = {at.value, at.length_slot, at.length, flag, 0};
}

// A temporary of the node's type: the value and, for a varying type, its length slot.
Location temporary(CompileContext& c, const ValueType& t) {
  return {qbsbal(&c, qqxwdt(t.code, t.length, t.scale)),
          type_code::varying(t.code) ? qbsbal(&c, qqlwdt(t.length)) : -1, t.length};
}

// The modes in which a leaf comes back for an (empty) final visit.
bool revisited(std::int32_t mode) { return mode == 1 || mode == 5 || mode == 6 || mode == 10 || mode == 11; }

bool large_object(std::int32_t code) { return code >= type_code::blob && code <= type_code::nclob; }

bool character_literal(std::int32_t code) {
  namespace tc = type_code;
  return code == tc::character || code == tc::varchar || code == tc::binary || code == tc::varbinary ||
         code == tc::nchar || code == tc::nvarchar;
}

// --- Column ---------------------------------------------------------------------------------

void column(CompileContext& c, std::int32_t node, std::int32_t sub) {
  WorkArea& w = work_area(c);
  const std::int32_t mode = w.q(1);
  if (sub == final_visit) return;
  const std::int32_t replacement = get_word(c, node, substitute);
  if (sub == substitute_placed) {
    // Readers of the node's own location (the output propagation) find the value where its
    // substitute left it.
    set_node_location(c, node, node_location(c, replacement));
    return;
  }
  const std::int32_t replaced = get_word(c, node, substitute_flag);
  if ((replacement != 0 && replaced == 0 && qblchk(&c, get_word(c, replacement, substitute_query)) != 0) ||
      (replaced != 0 && mode != 12)) {
    push_expression(c, substitute_placed, node);
    push_expression(c, 0, replacement);
    return;
  }
  const std::int32_t linked = get_word(c, node, linked_column);
  if (linked != 0 && w.q(query_word::join_top) != -1 && (mode == 1 || mode == 13)) {
    // The copies down the chain get their places; its last column is the table's own and
    // is placed in the table's row when it is generated.
    for (std::int32_t n = linked; get_word(c, n, linked_column) != 0; n = get_word(c, n, linked_column)) {
      if (get_word(c, n, nw::value) == -1) set_node_location(c, n, temporary(c, value_type(c, n)));
    }
  }

  const ValueType t = value_type(c, node);
  const std::int32_t table = get_word(c, node, expr::column::table_reference);
  if (table == 0) {
    // A column of the rows that a set operation's query blocks write into the output columns:
    // its place is the output column's, given when the column is described.
    set_target(c, node_location(c, node), unchangeable);
    return;
  }
  const std::int32_t chosen = get_word(c, table, index_chosen);
  const bool index_chosen_here = chosen != -1 && chosen != get_word(c, table, base_index);
  std::int32_t flag = unchangeable;
  const std::int32_t table_tda = qbgttd(&c, table);
  std::int32_t tda = table_tda;
  std::int32_t offset = get_word(c, node, expr::column::record_offset);
  if (read_through_index(w) == 1 && index_chosen_here) {
    tda = qbidtd(&c, table, chosen);
    std::int32_t descending = 0;
    offset = qbgixo(&c, node, &descending);
    if (descending == 1) flag = descending_key;
  }
  read_through_index(w) = 0;

  // A start key is moved into the scanned table's own key area, and a key-level test reads
  // the row just read: a column copied for an outer join names the same table column, and
  // its copy is filled only once the join has its row.
  const bool start_key_column = (mode == 1 || mode == 13) && linked != 0 && table == w.s(11);
  Location at{};
  if (linked == 0 || start_key_column) {
    at.value = 4 * (tda - 1) + tda_header_bytes + offset;
    at.length_slot =
        type_code::varying(t.code)
            ? 4 * (table_tda - 1) + get_word(c, node, expr::column::length_offset) + tda_header_bytes
        : large_object(t.code) ? at.value + 12
                               : -1;
    at.length = t.length;
    if (linked == 0) set_node_location(c, node, at);
  }
  if (linked != 0) {
    // The copy keeps its own place, which the join fills.
    if (get_word(c, node, nw::value) == -1) set_node_location(c, node, temporary(c, t));
    if (!start_key_column) at = node_location(c, node);
  }
  set_target(c, at, flag);
  if (revisited(mode)) push_expression(c, final_visit, node);

  std::int32_t index_address = at.value;
  if (w.s(2) == index_scan && index_chosen_here) {
    std::int32_t descending = 0;
    index_address = 4 * (qbidtd(&c, table, chosen) - 1) + tda_header_bytes + qbgixo(&c, node, &descending);
  }
  set_word(c, node, index_value, index_address);
}

// --- Literal ----------------------------------------------------------------------------------

void literal(CompileContext& c, std::int32_t node) {
  if (get_word(c, node, nw::value) != -1) {
    set_target(c, node_location(c, node), unchangeable);
    return;
  }
  const ValueType t = value_type(c, node);
  const std::int32_t text_node = get_word(c, node, expr::literal::value);
  const std::int32_t length = get_word(c, text_node, data_value::length);
  const std::uint8_t* text = qqwsad(&c, text_node + data_value::first_byte);
  Location at{-1, -1, t.length};
  if (character_literal(t.code)) {
    // Nothing longer than the scanner's limit reaches here from SQL text; a longer value
    // would have to be cut, and a cut value is never stored in its place.
    if (length > longest_literal) internal_error(c, tag, err::constant_conversion);
    at.value = qbcsal(&c, length + 1);
    std::uint8_t* to = qbstad(&c, at.value);
    to[0] = 0;
    if (length > 0)
      std::memcpy(to + 1, qqwsad(&c, text_node + data_value::first_byte), static_cast<std::size_t>(length));
  } else if (t.code >= 1 && t.code <= 3) {
    at.value = qbcsal(&c, qqnwdt(t.length));
    std::int32_t status = 0;
    qqmcxc(&status, qbstad(&c, at.value), t.length, text, 0, length, t.scale);
    if (status != 0 && status != digits_lost) internal_error(c, tag, err::constant_conversion);
  } else {
    const std::int32_t bytes = qqnwdt(t.length);
    at.value = qbcsal(&c, bytes);
    std::int32_t status = 0;
    std::int32_t scale = t.scale;
    qqmtdc(&status, qbstad(&c, at.value), t.length, qqwsad(&c, text_node + data_value::first_byte), 0, length,
           &scale, t.code, get_word(c, node, literal_qualifier));
    if (status < 0) internal_error(c, tag, err::datetime_conversion);
  }
  set_node_location(c, node, at);
  set_target(c, at, unchangeable);
}

// --- Parameter ----------------------------------------------------------------------------------

void parameter(CompileContext& c, std::int32_t node) {
  const GeneratorWords& g = work_area(c).gen;
  std::int32_t index = get_word(c, node, expr::host::number);
  if (c.statement_type != row_number_first && c.statement_type != row_number_second) --index;
  index += (g.header_templates[0] != -1 ? 1 : 0) + (g.header_templates[1] != -1 ? 1 : 0);
  const ValueType t = value_type(c, node);
  const std::int32_t value =
      block_word(c, descriptor_word(c, exec::section_descriptor::input_start) + 2 * index);
  const Location at{value, type_code::varying(t.code) ? value + qqxwdt(t.code, t.length, t.scale) : -1,
                    t.length};
  set_node_location(c, node, at);
  set_target(c, at, unchangeable);
}

// --- User values --------------------------------------------------------------------------------

void user_value(CompileContext& c, std::int32_t node, std::int32_t sub) {
  WorkArea& w = work_area(c);
  if (sub == final_visit) return;
  // USER and CURRENT_USER are one value.
  const std::int32_t which = get_word(c, node, expr::session::which);
  const std::int32_t k = which <= 1 ? 1 : which;
  reserve_user_value(c, k);
  const UserValueSlot& slot = w.gen.user_values[static_cast<std::size_t>(k - 1)];
  const Location at{slot.value, slot.length_slot, slot.length};
  set_node_location(c, node, at);
  set_target(c, at, unchangeable);
  if (revisited(w.q(1))) push_expression(c, final_visit, node);
}

// --- Value reference ----------------------------------------------------------------------------

void value_reference(CompileContext& c, std::int32_t node) {
  const std::int32_t target = get_word(c, node, referenced);
  if (target == 0 || get_word(c, node, nw::value) != -1) {
    set_target(c, node_location(c, node), unchangeable);
    return;
  }
  if (get_word(c, target, nw::value) == -1) {
    const ValueType t = value_type(c, target);
    set_node_location(c, target, temporary(c, t));
  }
  set_target(c, node_location(c, target), unchangeable);
}

// --- Current date and time, sequence values -------------------------------------------------------

void computed_leaf(CompileContext& c, std::int32_t kind, std::int32_t node, std::int32_t sub) {
  WorkArea& w = work_area(c);
  if (sub != final_visit) {
    if (value_first_visit(c, node)) {
      w.target[3] = unchangeable;
      return;
    }
    push_expression(c, final_visit, node);
    return;
  }
  if (get_word(c, node, nw::value) == -1) {
    const ValueType t = value_type(c, node);
    set_node_location(c, node, {qbsbal(&c, qqxwdt(t.code, t.length, t.scale)), -1, t.length});
  }
  const Location d = node_location(c, node);
  if (kind == ek::sequence_value) {
    qbemt4(&c, op::seq, get_word(c, node, sequence_selector), d.value, get_word(c, node, sequence_id));
  } else {
    GeneratorWords& g = w.gen;
    if (g.time_stamp_offset == -1) {
      g.time_stamp_offset = qbsbal(&c, qqcwdt(time_stamp_characters));
      g.time_stamp_length = time_stamp_characters;
    }
    // The slot holds the digit text that SDT writes at the program's start; DTC reads a date,
    // time or timestamp from such a text (TDD casts between datetime values only).
    qbemt6(&c, op::dtc, kind - ek::current_date + 1, d.value, d.length, g.time_stamp_offset,
           time_stamp_characters);
  }
  set_target(c, d, 0);
}

// --- Routine call ---------------------------------------------------------------------------------

void routine_call(CompileContext& c, std::int32_t node, std::int32_t sub) {
  WorkArea& w = work_area(c);
  const std::int32_t mode = w.q(1);
  if (sub != final_visit) {
    if (value_first_visit(c, node)) return;
    if (mode == 13 && get_word(c, node, nw::value) != -1) {
      set_target(c, node_location(c, node), 0);
      return;
    }
    push_expression(c, final_visit, node);
    std::int32_t count = 0;
    qqxlps(&c, action::expression, 0, get_word(c, node, call_arguments), &count);
    return;
  }
  const Location d = place_result(c, node);
  const ValueType t = value_type(c, node);
  const std::int32_t width = qqxwdt(t.code, t.length, t.scale);
  const bool varying = type_code::varying(t.code);
  const std::int32_t csd = get_word(c, get_word(c, node, call_routine), call_word::status_descriptor);
  const auto fill = [&](std::int32_t entry, std::int32_t value, std::int32_t bytes) {
    set_block_word(c, entry + entry_value, value);
    set_block_word(c, entry + entry_width, bytes);
  };
  // The callee's parameters and result keep a varying value's length right behind the value,
  // and so does each argument, the value that the cast to the parameter's type (or, for a
  // marker, the input parameter's place) holds: the length goes with the value.
  const auto place_bytes = [](const ValueType& v) {
    return qqxwdt(v.code, v.length, v.scale) + (type_code::varying(v.code) ? qqlwdt(v.length) : 0);
  };
  fill(block_word(c, csd + csd_result), d.value, place_bytes(t));
  std::int32_t entry = block_word(c, csd + csd_arguments);
  for (std::int32_t cell = get_word(c, node, call_arguments); cell != 0 && entry >= 0;
       cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t argument = get_word(c, cell, ws::cell_element);
    fill(entry, get_word(c, argument, nw::value), place_bytes(value_type(c, argument)));
    entry = block_word(c, entry + entry_next);
  }
  qbemt2(&c, op::cal, csd);
  // The callee writes a varying result's length right behind the value.
  if (varying && d.length_slot != d.value + width) {
    qbemt5(&c, op::mvn, d.length_slot, qqlsiz(t.length), d.value + width, qqlsiz(t.length));
  }
  set_target(c, d, 0);
}

}  // namespace leaf_gen

ValueType value_type(CompileContext& c, std::int32_t node) {
  const std::int32_t t = get_word(c, node, expr::data_type);
  if (t == 0) return {0, 0, 0, 0};
  return {get_word(c, t, data_type::code), get_word(c, t, data_type::length), get_word(c, t, data_type::scale),
          get_word(c, t, data_type::subcode)};
}

Location node_location(CompileContext& c, std::int32_t node) {
  return {get_word(c, node, node_word::value), get_word(c, node, node_word::length_slot),
          get_word(c, node, node_word::length)};
}

void set_node_location(CompileContext& c, std::int32_t node, const Location& at) {
  set_word(c, node, node_word::value, at.value);
  set_word(c, node, node_word::length_slot, at.length_slot);
  set_word(c, node, node_word::length, at.length);
}

Location null_constant(CompileContext& c) {
  std::int32_t& at = work_area(c).gen.expression_start[0];
  if (at == -1) {
    // Kept in data storage: the front end sizes constant storage by the statement's own
    // literals, and a NULL also arrives from conditions the optimizer writes.
    at = qbsbal(&c, qqcwdt(1));
    std::memset(qbstad(&c, at), exec::indicator_null, static_cast<std::size_t>(qqcwdt(1)));
  }
  return {at, -1, qqcwdt(1)};
}

bool generate_leaf(CompileContext& c, std::int32_t kind, std::int32_t node, std::int32_t sub) {
  namespace ek = expr::kind_code;
  switch (kind) {
    case ek::column:
      leaf_gen::column(c, node, sub);
      return true;
    case ek::literal:
      leaf_gen::literal(c, node);
      return true;
    case ek::host_variable:
      leaf_gen::parameter(c, node);
      return true;
    case ek::session_value:
      leaf_gen::user_value(c, node, sub);
      return true;
    case ek::null_value: {
      const Location at = null_constant(c);
      set_word(c, node, node_word::value, at.value);
      leaf_gen::set_target(c, at, leaf_gen::null_flag);
      return true;
    }
    case ek::holder:
      leaf_gen::value_reference(c, node);
      return true;
    case ek::current_date:
    case ek::current_time:
    case ek::current_timestamp:
    case ek::sequence_value:
      leaf_gen::computed_leaf(c, kind, node, sub);
      return true;
    case ek::function_call:
      leaf_gen::routine_call(c, node, sub);
      return true;
    default:
      return false;
  }
}

}  // namespace tavik::compiler::codegen
