// The program prologue and the user values (prologue.h).
#include "compiler/optgen/codegen/prologue.h"

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/codegen/assembly.h"
#include "compiler/optgen/codegen/expressions.h"
#include "compiler/optgen/codegen/node_words.h"
#include "compiler/optgen/codegen/storage.h"
#include "compiler/optgen/codegen/type_codes.h"
#include "compiler/optgen/codegen/opcodes.h"
#include "compiler/optgen/codegen/work_area.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"

namespace tavik::compiler::codegen {
namespace {

// A failed insert into a transition table continues with the next instruction.
constexpr std::int32_t prologue_next_instruction = exec::instruction_info(op::ins).length;
// The value of oldvalue's kind argument that allows the shorter way without copying the row.
constexpr std::int32_t kind_update = 11;
// Condition operand of CNT in prologue_length.
constexpr std::int32_t condition_less_or_equal = 3;
// Node kind of a NULL literal, for which qbprop sets the target to NULL instead of moving a value.
constexpr std::int32_t null_literal = 32;

// Byte offset of word k (from 0) of the TDA numbered n, and its record buffer.
constexpr std::int32_t prologue_tda_byte(std::int32_t n, std::int32_t k) { return 4 * (n - 1 + k); }
// TDA numbers start at 1: for n = 3 the header starts at byte 8 and the buffer at 8 +
// tda_header_bytes.
constexpr std::int32_t prologue_buffer(std::int32_t n) { return 4 * (n - 1) + tda_header_bytes; }

// The first routine-call record naming a transition table in word w; 0 none.
std::int32_t prologue_first_with(CompileContext& c, std::int32_t w) {
  for (std::int32_t r = c.routine_calls; r != 0; r = get_word(c, r, call_word::next)) {
    if (get_word(c, r, w) != 0) return r;
  }
  return 0;
}

// The transition table's TDA number; its key and record lengths come from the changed table
// the first time it is used.
std::int32_t prologue_transition_tda(CompileContext& c, std::int32_t table, std::int32_t changed) {
  namespace tw = exec::tda;
  const std::int32_t n = qbgttd(&c, table);
  // A record length of -1 marks a TDA that has not been set up. Once it is filled in, later calls
  // leave the lengths alone.
  if (storage_word(c, prologue_tda_byte(n, tw::record_length)) == -1) {
    const std::int32_t key = storage_word(c, prologue_tda_byte(changed, tw::key_length));
    const std::int32_t record = storage_word(c, prologue_tda_byte(changed, tw::record_length));
    set_storage_word(c, prologue_tda_byte(n, tw::key_length), key);
    set_storage_word(c, prologue_tda_byte(n, tw::record_length), record);
    // The lengths go into the tree as well as the storage image, so that code reading the table's
    // node agrees with the header used at run time.
    set_word(c, table, sco_word::key_length, key);
    set_word(c, table, sco_word::record_length, record);
  }
  return n;
}

void prologue_copy_row(CompileContext& c, std::int32_t from, std::int32_t to) {
  // The length is read from the storage image now and becomes a fixed operand. It must therefore
  // be known before the copy is generated, and both buffers must hold rows of the same layout.
  const std::int32_t length = storage_word(c, prologue_tda_byte(from, exec::tda::record_length));
  qbemt4(&c, op::mvb, prologue_buffer(to), prologue_buffer(from), length);
}

// The length of a varying output column: the expression's current length, cut to the output
// length limit when the expression can pass it.
void prologue_length(CompileContext& c, std::int32_t column_slot, std::int32_t column_length,
                     std::int32_t source_slot, std::int32_t source_length, std::int32_t width_factor,
                     std::int32_t& limit_constant) {
  const std::int32_t limit = c.option6;
  // The comparison is emitted only when the value could pass the limit. With a limit of 255, a
  // source of length 100 needs none at factor 1, but at factor 3 it could reach 300 and does. A
  // limit of 0 or less means no limit.
  if (limit > 0 && limit < width_factor * source_length) {
    // The constant is made on first need and handed back through the reference, so further columns
    // of the same list reuse it.
    if (limit_constant == -1) limit_constant = qbccvc(&c, limit);
    const std::int32_t use_source = qbglno(&c);
    const std::int32_t done = qbglno(&c);
    // A current length up to the limit branches to use_source, and a longer one falls through to
    // the move of the limit. With a limit of 255, 200 is stored as 200 and 300 as 255.
    const std::int32_t compare = qbemt7(&c, op::cnt, condition_less_or_equal, source_slot, qqlsiz(column_length),
                                        limit_constant, qqlsiz(limit), 0);
    // Both branches go forward to addresses not known yet. The operand's position is noted under
    // the label here, and qbptla supplies the address later.
    qbptpa(&c, use_source, compare, exec::instruction_info(op::cnt).branch);
    qbemt5(&c, op::mvn, column_slot, qqlsiz(column_length), limit_constant, qqlsiz(limit));
    // Without this jump the source's length would overwrite the limit just stored.
    const std::int32_t jump = qbemt2(&c, exec::op::jmp, 0);
    qbptpa(&c, done, jump, exec::instruction_info(exec::op::jmp).branch);
    qbptla(&c, use_source, qbgnia(&c));
    qbemt5(&c, op::mvn, column_slot, qqlsiz(column_length), source_slot, qqlsiz(source_length));
    qbptla(&c, done, qbgnia(&c));
    return;
  }
  qbemt5(&c, op::mvn, column_slot, qqlsiz(column_length), source_slot, qqlsiz(source_length));
}

// Tells whether each table under a table expression is read by key with at most one row. A join
// qualifies only if both operands do, at whatever depth, and a form other than these two counts as
// not qualifying.
bool prologue_key_only(CompileContext& c, std::int32_t element) {
  namespace te = table_expr;
  switch (get_word(c, element, te::form)) {
    case te::form_code::primary:
      return get_word(c, get_word(c, element, te::table_reference), sco_word::unique_row) != 0;
    case te::form_code::joined:
      return prologue_key_only(c, get_word(c, element, te::preserved_operand)) &&
             prologue_key_only(c, get_word(c, element, te::other_operand));
    default:
      return false;
  }
}

// The TDA headers of the table references positioned on a cursor, from their template area.
void prologue_fill_headers(CompileContext& c, std::int32_t list, std::int32_t area) {
  for (std::int32_t cell = list; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t tda = qbgttd(&c, get_word(c, cell, ws::cell_element));
    // The whole header is copied at run time over the one in the data area. The area goes into the
    // instruction unchecked, so a list with entries needs its template reserved beforehand; an
    // empty list emits nothing and may come with -1.
    qbemt4(&c, op::mvb, 4 * (tda - 1), area, tda_header_bytes);
  }
}

}  // namespace

// Reserves the value and length slots of user value k, counted from 1. A slot already reserved is
// kept, so expressions and the prologue may ask in either order and get the same place.
void reserve_user_value(CompileContext& c, std::int32_t k) {
  UserValueSlot& slot = work_area(c).gen.user_values[static_cast<std::size_t>(k - 1)];
  if (slot.value != -1) return;
  slot.value = qbsbal(&c, qqcwdt(user_value_length));
  slot.length = user_value_length;
  slot.length_slot = qbsbal(&c, qqlwdt(user_value_length));
}

}  // namespace tavik::compiler::codegen

using tavik::compiler::CompileContext;
using tavik::compiler::get_word;
namespace cg = tavik::compiler::codegen;

// Emits the start of the program: BEG, a DRP for each transition table, the checks of national
// parameters, and the copies of the TDA headers. The input list and the generator's words for
// leading entries must be complete by now, because the positions of the parameters are worked out
// from them.
void begin(CompileContext* context, std::int32_t root) {
  namespace cw = cg::call_word;
  namespace ex = tavik::compiler::expr;
  namespace dt = tavik::compiler::data_type;
  namespace sdw = tavik::exec::section_descriptor;
  CompileContext& c = *context;
  qboppg(context);
  qbemt1(context, tavik::exec::op::beg);
  for (std::int32_t r = c.routine_calls; r != 0; r = get_word(c, r, cw::next)) {
    for (const std::int32_t w : {cw::new_table, cw::old_table}) {
      const std::int32_t table = get_word(c, r, w);
      // The instruction is emitted for each record that names a table, so a table named by two
      // records gets two.
      if (table != 0) qbemt2(context, cg::op::drp, qbgttd(context, table));
    }
  }
  // Each parameter is checked in its own entry, behind the entries that lead the list (the
  // row number of a cursor read by row number and the two TDA header templates).
  const cg::GeneratorWords& g = cg::work_area(c).gen;
  const std::int32_t leading = (g.row_number_parameter != -1 ? 1 : 0) + (g.header_templates[0] != -1 ? 1 : 0) +
                               (g.header_templates[1] != -1 ? 1 : 0);
  // An input entry is two words, offset and length. With a row number and one header template in
  // front, the first parameter's entry lies 4 words behind the start of the list.
  std::int32_t entry = cg::descriptor_word(c, sdw::input_start) + 2 * leading;
  for (std::int32_t cell = get_word(c, root, tavik::compiler::stmt::root::host_variables); cell != 0;
       cell = get_word(c, cell, tavik::compiler::ws::cell_next)) {
    const std::int32_t type = get_word(c, get_word(c, cell, tavik::compiler::ws::cell_element), ex::data_type);
    const std::int32_t code = get_word(c, type, dt::code);
    const std::int32_t length = get_word(c, type, dt::length);
    if (code == cg::type_code::nchar || code == cg::type_code::nvarchar) {
      const std::int32_t offset = cg::block_word(c, entry);
      // For a varying type the operand is the first byte behind the value at its declared width;
      // -1 tells that there is none.
      const std::int32_t end = code == cg::type_code::nvarchar ? offset + qqxwdt(code, length, 0) : -1;
      qbemt5(context, cg::op::vdt, code, offset, length, end);
    }
    // The entry moves on for each parameter, checked or not. The host variable list and the input
    // list must keep the same order, or a check would read another parameter's offset.
    entry += 2;
  }
  cg::prologue_fill_headers(c, c.third_alias_list, g.header_templates[0]);
  cg::prologue_fill_headers(c, c.fourth_alias_list, g.header_templates[1]);
}

// Emits one UOP for each user value flagged as used. The flags must be final when this runs, since
// a value flagged later would get no instruction; its slot may already have been reserved by an
// expression.
void qbemsu(CompileContext* context) {
  cg::WorkArea& w = cg::work_area(*context);
  for (std::int32_t k = 1; k <= 4; ++k) {
    if (w.gen.user_value_flags[static_cast<std::size_t>(k - 1)] == 0) continue;
    cg::reserve_user_value(*context, k);
    const cg::UserValueSlot& slot = w.gen.user_values[static_cast<std::size_t>(k - 1)];
    qbemt5(context, cg::op::uop, k, slot.value, cg::user_value_length, slot.length_slot);
  }
}

// Emits the insert of the row before the change into the old transition table, or nothing when no
// routine-call record names one. The table comes from the first record that does, and tda is the
// TDA of the changed table.
void oldvalue(CompileContext* context, std::int32_t tda, std::int32_t kind) {
  namespace cw = cg::call_word;
  CompileContext& c = *context;
  const std::int32_t record = cg::prologue_first_with(c, cw::old_table);
  if (record == 0) return;
  const std::int32_t old_tda = cg::prologue_transition_tda(c, get_word(c, record, cw::old_table), tda);
  bool instead_of = false;
  for (std::int32_t r = c.routine_calls; r != 0; r = get_word(c, r, cw::next)) {
    // One INSTEAD OF record anywhere in the chain is enough to rule out the MPR way, even if it is
    // not the record that supplied the table.
    instead_of = instead_of || get_word(c, r, cw::kind) == cw::instead_of;
  }
  if (kind == cg::kind_update && !instead_of && c.compile_mode != tavik::compiler::mode_private_recompile) {
    qbemt2(context, cg::op::mpr, old_tda);
  } else {
    // REF must come before the copy, which takes the row from this TDA's buffer.
    qbemt2(context, cg::op::ref, tda);
    cg::prologue_copy_row(c, tda, old_tda);
  }
  qbemt3(context, cg::op::ins, old_tda, cg::prologue_next_instruction);
}

// Counterpart of oldvalue for the row after the change. No REF is emitted: the row is copied from
// the buffer as it stands, so the caller has to emit the code that builds the new row there first.
void newvalue(CompileContext* context, std::int32_t tda) {
  namespace cw = cg::call_word;
  CompileContext& c = *context;
  const std::int32_t record = cg::prologue_first_with(c, cw::new_table);
  if (record == 0) return;
  const std::int32_t new_tda = cg::prologue_transition_tda(c, get_word(c, record, cw::new_table), tda);
  cg::prologue_copy_row(c, tda, new_tda);
  qbemt3(context, cg::op::ins, new_tda, cg::prologue_next_instruction);
}

// Reserves a slot for each assignment's value and notes its place and length on the assignment
// node, emitting no instructions.
void qboscl(CompileContext* context, std::int32_t assignments) {
  namespace ex = tavik::compiler::expr;
  namespace dt = tavik::compiler::data_type;
  namespace nw = cg::node_word;
  CompileContext& c = *context;
  for (std::int32_t cell = assignments; cell != 0; cell = get_word(c, cell, tavik::compiler::ws::cell_next)) {
    const std::int32_t assignment = get_word(c, cell, tavik::compiler::ws::cell_element);
    const std::int32_t target_type = get_word(c, get_word(c, assignment, nw::first), ex::data_type);
    const std::int32_t value_type = get_word(c, get_word(c, assignment, nw::second), ex::data_type);
    const std::int32_t code = get_word(c, target_type, dt::code);
    // Type code and scale follow the target, but the length follows the value if it has a type.
    // Assigning a varchar of length 30 to a column of length 10 thus reserves room for 30, and
    // nothing is cut at this point.
    const std::int32_t length = get_word(c, value_type != 0 ? value_type : target_type, dt::length);
    tavik::compiler::set_word(c, assignment, nw::value, qbsbal(context, qqxwdt(code, length, get_word(c, target_type, dt::scale))));
    // Only varying types get a length slot; for the others the word on the node is left as it was.
    if (cg::type_code::varying(code)) tavik::compiler::set_word(c, assignment, nw::length_slot, qbsbal(context, qqlwdt(length)));
    tavik::compiler::set_word(c, assignment, nw::length, length);
  }
}

// Moves each selected value from where it was computed into the slot of its output column, with
// its current length for varying types. The values must have been generated before, since their
// places are read from the nodes.
void qbprop(CompileContext* context, std::int32_t select_list) {
  namespace si = tavik::compiler::select_item;
  namespace ex = tavik::compiler::expr;
  namespace dt = tavik::compiler::data_type;
  namespace nw = cg::node_word;
  namespace tc = cg::type_code;
  CompileContext& c = *context;
  // Starts at -1 and lives across the whole loop, so that the output limit takes at most one
  // constant for the list.
  std::int32_t limit_constant = -1;
  for (std::int32_t cell = select_list; cell != 0; cell = get_word(c, cell, tavik::compiler::ws::cell_next)) {
    const std::int32_t item = get_word(c, cell, tavik::compiler::ws::cell_element);
    if (get_word(c, item, si::kind) != si::kind_code::value) continue;
    const std::int32_t value = get_word(c, item, si::word_2);
    const std::int32_t column = get_word(c, item, si::holder);
    const std::int32_t at = get_word(c, column, nw::value);
    // Nothing is to be moved when the column has no place or when the value was computed directly
    // in it.
    if (at == -1 || at == get_word(c, value, nw::value)) continue;
    const std::int32_t code = get_word(c, get_word(c, column, ex::data_type), dt::code);
    const std::int32_t length = get_word(c, get_word(c, column, ex::data_type), dt::length);
    const std::int32_t slot = get_word(c, column, nw::length_slot);
    const std::int32_t source = get_word(c, value, nw::value);
    const std::int32_t source_length = get_word(c, get_word(c, value, ex::data_type), dt::length);
    const bool null = get_word(c, value, ex::kind) == cg::null_literal;
    const bool national = code == tc::nchar || code == tc::nvarchar;
    const std::int32_t move = national ? cg::op::muc : cg::op::mvc;
    if (code == tc::character || code == tc::binary || code == tc::nchar) {
      if (null) {
        // The extra byte is the indicator in front of the value.
        qbemt3(context, cg::op::snv, at, length + 1);
      } else {
        qbemt5(context, move, at, length, source, source_length);
      }
    } else if (tc::varying(code)) {
      if (null) {
        qbemt3(context, cg::op::snv, at, length + 1);
        // The length slot is set to NULL together with the value, and the column is finished, as a
        // NULL literal has no current length to move.
        qbemt3(context, cg::op::snv, slot, qqlwdt(length));
        continue;
      }
      qbemt5(context, move, at, length, source, source_length);
      std::int32_t source_slot = get_word(c, value, nw::length_slot);
      // A value without a length slot always has its declared length, which becomes a constant so
      // that prologue_length can treat both cases alike.
      if (source_slot == -1) source_slot = qbccvc(context, source_length);
      // National values count with factor 3 against the output limit, others with factor 1.
      cg::prologue_length(c, slot, length, source_slot, source_length, national ? 3 : 1, limit_constant);
    }
  }
}

// Returns 1 when the table expression can give at most one row because each table in it is read by
// a unique key, otherwise 0.
std::int32_t qbtguf(CompileContext* context, std::int32_t element) {
  return cg::prologue_key_only(*context, element) ? 1 : 0;
}
