// CAST with its check conditions, CASE with its WHEN branches, and the assignment of a value to
// a column of the row being inserted or updated (families.h).
#include <algorithm>

#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/values/traversal.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/codegen/assembly.h"
#include "compiler/optgen/codegen/families.h"
#include "compiler/optgen/codegen/opcodes.h"
#include "compiler/optgen/codegen/stacks.h"
#include "compiler/optgen/codegen/storage.h"
#include "compiler/optgen/codegen/type_codes.h"
#include "compiler/optgen/codegen/walk.h"

namespace tavik::compiler::codegen {
namespace cast_gen {

namespace nw = node_word;
namespace ek = expr::kind_code;
namespace dt = data_type;
namespace tc = type_code;
namespace sa = sub_action;

constexpr std::string_view tag = "QBE: qbeexp";
// Sub-actions of CAST and CASE beyond the shared ones.
constexpr std::int32_t conversion = 21;
// These numbers reach the same switch as the shared sub-actions and final_visit, so a new one must
// differ from those as well as from its neighbours here.
constexpr std::int32_t after_type_check = 22;
constexpr std::int32_t after_domain_check = 42;
constexpr std::int32_t case_branches = 36;
// The check item the walk reports before a domain check branches, and its word.
constexpr std::int32_t check_item_kind = 5;
constexpr std::int32_t check_item_word = 2;
// Type classes.
constexpr std::int32_t character_class = 4;
constexpr std::int32_t national_class = 34;
constexpr std::int32_t binary_class = 29;
constexpr std::int32_t numeric_class = 5;
constexpr std::int32_t date_class = 10;
constexpr std::int32_t time_class = 11;
constexpr std::int32_t timestamp_class = 12;
constexpr std::int32_t year_month_class = 26;
constexpr std::int32_t day_time_class = 27;
// A type code, compared with the code in ValueType; date_class has the same number but is compared
// with the type class word.
constexpr std::int32_t date_type = 10;
// Word 3 of a target record holds this when the operand is already known to be null while code is
// generated. The code that stores the value then emits SNV and does not read the operand's
// location.
constexpr std::int32_t null_flag = 5;
// The value of q(1) while check conditions and WHEN branches are walked. CAST and CASE keep the
// previous mode in a pushed record and put it back at their final visit.
constexpr std::int32_t branching_mode = 3;
constexpr std::int32_t time_stamp_characters = 26;
// Sub-types of an approximate number whose text form is rounded a digit short.
constexpr std::int32_t rounded_subtype_a = 203;
constexpr std::int32_t rounded_subtype_b = 205;
constexpr std::int32_t round_to_digits = 15;
constexpr std::int32_t tru_round_mode = 1;
constexpr std::int32_t other_text_form = 32;
constexpr std::int32_t clob_type = 32;
constexpr std::int32_t nclob_type = 33;

// Publishes a location as the result of the node just finished. Word 3 is zero, so the parent
// reads the value from storage even if it came from a null constant; SNV has by then put the null
// there.
void set_target(CompileContext& c, const Location& at) {
  work_area(c).target = {at.value, at.length_slot, at.length, 0, 0};
}

// Takes back the five words that qbgpsh saved. Pushes and pops must pair up on every path through
// a node, or an enclosing CAST, CASE or assignment would pop another node's record.
TargetRecord pop_record(CompileContext& c) {
  TargetRecord r{};
  qbgpop(&c, r.data());
  return r;
}

// Nested conditions each need their own labels, so the current context is stacked before it is
// replaced. condition_top is the index of the last entry and is below 0 when the stack is empty.
// With a limit of 10, a save at top 8 fills index 9 and the next save is an internal error.
void save_context(CompileContext& c) {
  WorkArea& w = work_area(c);
  if (w.condition_top + 1 >= condition_stack_limit) internal_error(c, tag, err::switch_case);
  w.condition_stack[static_cast<std::size_t>(++w.condition_top)] = w.condition;
}

// Must match one save_context. An extra restore is caught only when the stack is empty; otherwise
// it would silently bring back the labels of an outer expression.
void restore_context(CompileContext& c) {
  WorkArea& w = work_area(c);
  if (w.condition_top < 0) internal_error(c, tag, err::switch_case);
  w.condition = w.condition_stack[static_cast<std::size_t>(w.condition_top--)];
}

// The jump is emitted with distance 0 and its word 1 is registered as a patch for the label. The
// label may therefore still be unbound; closing the block fills in the distance.
void jump_to(CompileContext& c, std::int32_t label) { qbptpa(&c, label, qbemt2(&c, op::jmp, 0), 1); }

// Binds the label to the index of the next instruction. A move emitted after this is not merged
// into the move before it, since a branch to the label would then skip it.
void bind_here(CompileContext& c, std::int32_t label) { qbptla(&c, label, qbgnia(&c)); }

// A label shared by every check of one kind in the compilation, made on first use.
std::int32_t shared_label(CompileContext& c, std::int32_t& label, std::int32_t& flag) {
  if (flag == 0) {
    label = qbglno(&c);
    flag = 1;
  }
  return label;
}

Location with_slot(CompileContext& c, Location at) {
  // A slot of -1 marks a fixed-length value. Instructions that read the length from storage get a
  // constant holding it instead; the caller's copy of the location keeps its -1.
  if (at.length_slot == -1) at.length_slot = qbccvc(&c, at.length);
  return at;
}

// A character temporary of `length` with its own length slot.
Location character_temporary(CompileContext& c, std::int32_t length) {
  // The slot is storage of its own rather than a constant as in with_slot, because the conversion
  // into the temporary is given it as the target's length slot.
  return {qbsbal(&c, qqcwdt(length)), qbsbal(&c, qqlwdt(length)), length};
}

bool datetime_class(std::int32_t k) {
  return k != character_class && k != national_class && k != binary_class && k != numeric_class;
}

// --- CAST ------------------------------------------------------------------------------------------

// A number as text; the approximate sub-types are first rounded a digit short.
void number_to_text(CompileContext& c, const Location& d, const Location& o, const ValueType& ot) {
  if (ot.subtype == rounded_subtype_a || ot.subtype == rounded_subtype_b) {
    // TRU works in place, so it is given a copy; the operand's own storage may be read again by
    // other expressions.
    const Location t{qbsbal(&c, qqnwdt(o.length)), -1, o.length};
    qbemt5(&c, op::mvn, t.value, t.length, o.value, o.length);
    qbemt7(&c, op::tru, tru_round_mode, t.value, t.length, o.length, qbccvc(&c, round_to_digits),
           qqlsiz(round_to_digits));
    // The text is made from one digit less than the operand's length: an operand of length 16 is
    // passed to CNC as 15.
    qbemt7(&c, op::cnc, d.value, d.length, d.length_slot, ot.scale, t.value, o.length - 1);
    return;
  }
  qbemt7(&c, op::cnc, d.value, d.length, d.length_slot, ot.scale, o.value, o.length);
}

// A datetime or interval as text. The machine writes the form of the code it is given with
// the other form's offset added or taken away: the value alone for a plain character target,
// the literal with its keyword when the target's sub-type asks for it.
void datetime_to_text(CompileContext& c, const Location& d, const Location& o, const ValueType& ot,
                      const ValueType& target) {
  // If qqcdop gives n, a target with sub-type 0 is converted with code n + 32 and one with another
  // sub-type with n itself.
  const std::int32_t code = qqcdop(ot.code) + (target.subtype != 0 ? 0 : other_text_form);
  qbemt8(&c, op::tcd, code, d.value, d.length, d.length_slot, o.value, o.length, ot.scale);
}

// Emits the instructions that turn the operand into the cast's type at d. The choice goes by the
// target's type class first and the operand's class second; within a class the type code separates
// varying targets, which need a length slot, from fixed ones.
void convert(CompileContext& c, std::int32_t node, const Location& d, const TargetRecord& operand) {
  const std::int32_t operand_node = get_word(c, node, expr::cast::operand);
  const Location o{operand[0], operand[1], operand[2]};
  const ValueType t = value_type(c, node);
  const ValueType ot = value_type(c, operand_node);
  // A known null needs no conversion, whatever the two types are. A varying target has its length
  // slot set to null too, so that value and length agree.
  if (operand[3] == null_flag) {
    qbemt3(&c, op::snv, d.value, qqxwdt(t.code, t.length, t.scale));
    if (tc::varying(t.code)) qbemt3(&c, op::snv, d.length_slot, qqlwdt(t.length));
    return;
  }
  const std::int32_t to = get_word(c, node, expr::type_class);
  const std::int32_t from = get_word(c, operand_node, expr::type_class);
  // The form with both length slots, for instructions that read or write a length at run time; a
  // fixed side passes -1.
  const auto six = [&](std::int32_t opcode) {
    qbemt7(&c, opcode, d.value, d.length, d.length_slot, o.value, o.length, o.length_slot);
  };
  // The form without slots, where both lengths are fixed in the instruction.
  const auto four = [&](std::int32_t opcode) { qbemt5(&c, opcode, d.value, d.length, o.value, o.length); };
  if (to == character_class) {
    if (from == character_class) {
      t.code == tc::varchar ? six(op::mvw) : four(op::mcw);
    } else if (from == national_class) {
      six(op::cuw);
    } else if (from == binary_class) {
      t.code == tc::varchar ? six(op::mpw) : four(op::mtw);
    } else if (from == numeric_class) {
      number_to_text(c, d, o, ot);
    } else {
      datetime_to_text(c, d, o, ot, t);
    }
  } else if (to == national_class) {
    if (from == national_class) {
      t.code == tc::nvarchar ? six(op::muv) : four(op::muw);
    } else if (from == character_class) {
      six(op::ccw);
    } else {
      // Numbers and datetimes are first written as character text in a temporary of the target's
      // length, and CCU then converts that text to the national type.
      const Location text = character_temporary(c, t.length);
      from == numeric_class ? number_to_text(c, text, o, ot) : datetime_to_text(c, text, o, ot, t);
      qbemt7(&c, op::ccu, d.value, d.length, d.length_slot, text.value, text.length, text.length_slot);
    }
  } else if (to == binary_class) {
    // The operand's class is not looked at here: the choice depends only on whether the target is
    // varying.
    t.code == tc::varbinary ? six(op::mpw) : four(op::mtw);
  } else if (to == numeric_class) {
    if (from == character_class) {
      qbemt6(&c, op::ccn, d.value, d.length, t.scale, o.value, o.length);
    } else if (from == national_class) {
      const Location text = character_temporary(c, t.length);
      qbemt7(&c, op::cuc, text.value, text.length, text.length_slot, o.value, o.length, o.length_slot);
      qbemt6(&c, op::ccn, d.value, d.length, t.scale, text.value, text.length);
    } else if (from == numeric_class) {
      // Precision and scale are adjusted in a copy that still has the operand's length, before the
      // move to the target's length. This leaves the operand unchanged and lets TRN see the whole
      // number.
      const Location n{qbsbal(&c, qqnwdt(o.length)), -1, o.length};
      qbemt5(&c, op::mvn, n.value, n.length, o.value, o.length);
      qbemt5(&c, op::trn, n.value, n.length, t.length, t.scale);
      qbemt5(&c, op::mvn, d.value, d.length, n.value, n.length);
    } else {
      // The machine reads the datetime (value, length, scale) before the number it writes.
      qbemt8(&c, op::tnd, qqcdop(ot.code) - 3, qqcdop(ot.code), o.value, o.length, ot.scale, d.value,
             d.length);
    }
  } else if (from == character_class || from == national_class) {
    // TDC is given character text, so a national operand is first converted into a temporary of
    // its own length; a character operand is used where it lies.
    Location text = o;
    if (from == national_class) {
      text = character_temporary(c, o.length);
      qbemt7(&c, op::cuc, text.value, text.length, text.length_slot, o.value, o.length, o.length_slot);
    }
    qbemt8(&c, op::tdc, qqcdop(t.code), d.value, d.length, t.scale, text.value, text.length,
           text.length_slot);
  } else if (from == numeric_class) {
    qbemt7(&c, op::tdn, qqcdop(t.code), d.value, d.length, t.scale, o.value, o.length);
  } else if ((to == timestamp_class) != (from == timestamp_class) && to >= date_class &&
             to <= timestamp_class && from >= date_class && from <= timestamp_class) {
    // Exactly one side is a timestamp here, so the source class almost settles the case: date to
    // timestamp is 1, time to timestamp 2, timestamp to date 3 and timestamp to time 4.
    const std::int32_t k = from == date_class ? 1 : from == time_class ? 2 : to == date_class ? 3 : 4;
    if (k == 2) {
      // A time becomes a timestamp of the current day.
      GeneratorWords& g = work_area(c).gen;
      // An offset of -1 means that no cast has needed the current time yet. The storage is
      // reserved once and shared by later casts of this kind.
      if (g.time_stamp_offset == -1) {
        g.time_stamp_offset = qbsbal(&c, qqcwdt(time_stamp_characters));
        g.time_stamp_length = time_stamp_characters;
      }
      // DTC has to come before the TDD below, as both write to d: the current day goes in first
      // and the time is then applied to it.
      qbemt6(&c, op::dtc, 3, d.value, d.length, g.time_stamp_offset, time_stamp_characters);
    }
    // TDD casts between datetime values, by k; DTC above reads the current time's digit text.
    qbemt6(&c, op::tdd, k, d.value, d.length, o.value, o.length);
  } else {
    // Casts within one class arrive here, timestamp to timestamp included, because the test above
    // wants a timestamp on one side only. The value is moved and then adjusted in place to the
    // target's length and scale; a date has neither to adjust.
    qbemt5(&c, op::mvn, d.value, d.length, o.value, o.length);
    if (t.code != date_type) qbemt6(&c, op::dtt, d.value, d.length, t.length, t.scale, qqcdop(t.code));
  }
}

// Work is pushed in reverse, since the walk takes the last item first. The order that results is
// operand, conversion, type check, domain checks, final visit. Each sub-action leaves w.target,
// the record stack and the condition stack as the next one expects them.
void cast(CompileContext& c, std::int32_t node, std::int32_t sub) {
  WorkArea& w = work_area(c);
  GeneratorWords& g = w.gen;
  const std::int32_t checks = get_word(c, node, expr::cast::checks);
  switch (sub) {
    case sa::first_visit:
      if (value_first_visit(c, node)) return;
      push_expression(c, sa::second_operand, node);
      push_expression(c, 0, get_word(c, node, expr::cast::operand));
      return;
    case sa::second_operand: {
      // Copied at once, because walking any further expression overwrites w.target. The copy waits
      // on the record stack until the conversion pops it.
      const TargetRecord operand = w.target;
      push_expression(c, final_visit, node);
      if (checks != 0) {
        const std::int32_t label = shared_label(c, g.domain_check_label, g.domain_check_flag);
        save_context(c);
        // The true label is the shared one and the false label is fresh: a condition that holds
        // leads to the shared label, and one that does not carries on behind the jump. One saved
        // context serves the whole list and is restored at the final visit.
        w.condition = {0, label, qbglno(&c)};
        // Each round pushes the follow-up, then the condition, then the check item, so they run as
        // item, condition, follow-up. The list itself is worked through from its last cell to its
        // first.
        for (std::int32_t cell = checks; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
          const std::int32_t condition = get_word(c, cell, ws::cell_element);
          push_expression(c, after_domain_check, node);
          push_expression(c, 0, condition);
          traversal_push(c, action::check_item, check_item_kind, get_word(c, condition, check_item_word));
        }
      }
      // Pushed after the checks so that it runs before them; they test the converted value.
      push_expression(c, conversion, node);
      qbgpsh(&c, operand.data());
      return;
    }
    case conversion: {
      const TargetRecord operand = pop_record(c);
      const ValueType t = value_type(c, node);
      if (get_word(c, node, nw::value) == -1) {
        const std::int32_t value = qbsbal(&c, qqxwdt(t.code, t.length, t.scale));
        set_node_location(c, node, {value, tc::varying(t.code) ? qbccvc(&c, t.length) : -1, t.length});
      }
      const Location d = node_location(c, node);
      const std::int32_t alias = get_word(c, node, expr::cast::analysed);
      // The linked node takes over the cast's location and data type, so reading it yields the
      // converted value. This must be done before the check conditions are walked.
      if (alias != 0) {
        set_node_location(c, alias, d);
        set_word(c, alias, expr::data_type, get_word(c, node, expr::data_type));
      }
      convert(c, node, d, operand);
      const std::int32_t type_check = get_word(c, node, expr::cast::check_expression);
      if (type_check != 0) {
        const std::int32_t label = shared_label(c, g.type_check_label, g.type_check_flag);
        // The domain checks' context may already be on the stack below this one. The type check
        // runs and restores its own context before the first domain check starts, so the nesting
        // holds.
        save_context(c);
        w.condition = {0, label, qbglno(&c)};
        push_expression(c, after_type_check, node);
        push_expression(c, 0, type_check);
      }
      // Every check condition of the cast branches; the mode comes back at the final visit.
      const TargetRecord saved_mode{w.q(1), 0, 0, 0, 0};
      qbgpsh(&c, saved_mode.data());
      w.q(1) = branching_mode;
      return;
    }
    case after_type_check:
      // Reached when the condition holds. The false label is bound behind this jump, so a
      // condition that fails skips it.
      jump_to(c, g.type_check_label);
      bind_here(c, w.condition.false_label);
      restore_context(c);
      return;
    case after_domain_check:
      jump_to(c, g.domain_check_label);
      bind_here(c, w.condition.false_label);
      // The label just bound is used up, and the next check in the list needs one of its own.
      // After the last check the new label stays unused and is dropped by the restore at the final
      // visit.
      w.condition.false_label = qbglno(&c);
      return;
    default:  // final visit
      // Pops the mode pushed by the conversion, which is saved whether or not the cast has checks.
      w.q(1) = pop_record(c)[0];
      // The check conditions have left their own results in w.target, so the cast's location is
      // set again for the parent.
      set_target(c, node_location(c, node));
      if (checks != 0) restore_context(c);
      return;
  }
}

// --- CASE and WHEN ----------------------------------------------------------------------------------

void case_expression(CompileContext& c, std::int32_t node, std::int32_t sub) {
  // The result's place is fixed first, then the operand is walked, then the branches, each of
  // which stores its value in that one place. A record on the stack carries the place and the
  // caller's mode from the branch step to the final visit.
  WorkArea& w = work_area(c);
  if (sub == sa::first_visit) {
    if (value_first_visit(c, node)) return;
    place_result(c, node);
    push_expression(c, case_branches, node);
    const std::int32_t operand = get_word(c, node, expr::case_::operand);
    if (operand != 0) push_expression(c, 0, operand);
    return;
  }
  if (sub == case_branches) {
    const TargetRecord operand = w.target;
    const std::int32_t mode = w.q(1);
    w.q(1) = branching_mode;
    push_expression(c, final_visit, node);
    const std::int32_t placeholder = get_word(c, node, expr::linked);
    // The linked node stands for the operand inside the WHEN conditions. Giving it the operand's
    // location means that the operand is computed once, however many branches compare with it.
    if (placeholder != 0) set_node_location(c, placeholder, {operand[0], operand[1], operand[2]});
    std::int32_t count = 0;
    qqxlps(&c, action::expression, 0, get_word(c, node, expr::case_::whens), &count);
    const Location d = node_location(c, node);
    // Word 4 is free in a location record and carries the saved mode. The branches read the first
    // three words as their target.
    w.target = {d.value, d.length_slot, d.length, 0, mode};
    qbgpsh(&c, w.target.data());
    save_context(c);
    w.condition.sense = 0;
    // This false label is the end of the whole CASE. Every WHEN saves this context, and its
    // closing jump finds the end label here after the restore.
    w.condition.false_label = qbglno(&c);
    return;
  }
  const TargetRecord saved = pop_record(c);
  w.q(1) = saved[4];
  // The label is bound before the context is restored, as the restore replaces the label. A branch
  // that has stored its value lands here.
  bind_here(c, w.condition.false_label);
  restore_context(c);
  set_target(c, {saved[0], saved[1], saved[2]});
}

// Walks the condition, then the result, then stores the result in the CASE's place and leaves. If
// the CASE's end is label 1 and the first WHEN gets labels 2 and 3, its result starts at 2, the
// next WHEN at 3, and the jump behind the stored value goes to 1.
void when_branch(CompileContext& c, std::int32_t node, std::int32_t sub) {
  WorkArea& w = work_area(c);
  const std::int32_t condition = get_word(c, node, expr::when::condition);
  if (sub == sa::first_visit) {
    save_context(c);
    w.condition = {0, qbglno(&c), qbglno(&c)};
    push_expression(c, sa::second_operand, node);
    // A condition of 0 marks a branch that is taken unconditionally; its result follows directly.
    if (condition != 0) push_expression(c, 0, condition);
    return;
  }
  if (sub == sa::second_operand) {
    bind_here(c, w.condition.true_label);
    push_expression(c, final_visit, node);
    push_expression(c, 0, get_word(c, node, expr::when::result));
    return;
  }
  const TargetRecord value = w.target;
  // Popped and pushed straight back, which only reads the record: later branches and the CASE's
  // final visit still need it.
  const TargetRecord result = pop_record(c);
  qbgpsh(&c, result.data());
  const Location d{result[0], result[1], result[2]};
  const ValueType t = value_type(c, node);
  if (value[3] == null_flag) {
    qbemt3(&c, op::snv, d.value, qqxwdt(t.code, t.length, t.scale));
    if (d.length_slot != -1) qbemt3(&c, op::snv, d.length_slot, qqlwdt(d.length));
  } else {
    move_value(c, value_type(c, node).code, d, {value[0], value[1], value[2]});
  }
  // No jump is emitted here, so such a branch has to be the last one: control simply runs on to
  // the end of the CASE.
  if (condition == 0) {
    restore_context(c);
    return;
  }
  // The jump must be emitted before the false label is bound, so that a failed condition lands
  // behind it at the next branch. It is patched only after the restore, when false_label is the
  // CASE's end; patched earlier, it would run into the next WHEN.
  const std::int32_t jump = qbemt2(&c, op::jmp, 0);
  bind_here(c, w.condition.false_label);
  restore_context(c);
  qbptpa(&c, w.condition.false_label, jump, 1);
}

// --- Assignment -------------------------------------------------------------------------------------

// The length a value is moved with: a fixed target takes no more than its length.
std::int32_t value_length(CompileContext& c, std::int32_t node, std::int32_t value) {
  const ValueType target = value_type(c, node);
  // Without a data type record the value is taken to have the target's length. A value of length
  // 25 gives 10 for a fixed target of 10, but stays 25 for a varying one, where the later checked
  // move deals with the excess.
  const std::int32_t record = get_word(c, value, expr::data_type);
  const std::int32_t length = record != 0 ? get_word(c, record, dt::length) : target.length;
  const std::int32_t cls = target.code;
  if (cls == tc::character || cls == tc::binary || cls == tc::nchar) return std::min(target.length, length);
  return length;
}

// A number or datetime adjusted in place to the target's precision and scale, or interval type.
void adjust(CompileContext& c, std::int32_t node, const Location& at) {
  const ValueType t = value_type(c, node);
  const std::int32_t cls = get_word(c, node, expr::type_class);
  if (cls == year_month_class || cls == day_time_class) {
    qbemt6(&c, op::dtt, at.value, at.length, t.length, t.scale, qqcdop(t.code));
  } else {
    qbemt5(&c, op::trn, at.value, at.length, t.length, t.scale);
  }
}

// Emits the move of a value into the target, chosen by the target's type code. value_placed_here
// matters only for types outside the string and large object cases: it says that the value still
// has its own precision and must be adjusted on the way.
void store(CompileContext& c, std::int32_t node, const Location& target, const TargetRecord& v_record,
           bool value_placed_here) {
  const std::int32_t value_node = get_word(c, node, expr::assign::value);
  const std::int32_t column = get_word(c, node, expr::assign::target);
  const ValueType t = value_type(c, node);
  const Location v{v_record[0], v_record[1], v_record[2]};
  if (v_record[3] == null_flag) {
    qbemt3(&c, op::snv, target.value, qqxwdt(t.code, t.length, t.scale));
    if (tc::varying(t.code)) qbemt3(&c, op::snv, target.length_slot, qqlwdt(t.length));
    return;
  }
  const auto seven = [&](std::int32_t opcode, std::int32_t target_slot, std::int32_t value_slot) {
    qbemt7(&c, opcode, target.value, target.length, target_slot, v.value, v.length, value_slot);
  };
  switch (t.code) {
    case tc::varchar:
      // The value may be of fixed length although the target varies, so with_slot supplies a
      // constant length where it has no slot.
      seven(op::mtv, target.length_slot, with_slot(c, v).length_slot);
      break;
    case tc::character:
      qbemt5(&c, op::mtc, target.value, target.length, v.value, v.length);
      break;
    case tc::nvarchar:
      seven(op::mtu, target.length_slot, with_slot(c, v).length_slot);
      break;
    case tc::nchar:
      seven(op::mtu, -1, -1);
      break;
    case tc::varbinary:
      seven(op::mpv, target.length_slot, with_slot(c, v).length_slot);
      break;
    case tc::binary:
      qbemt5(&c, op::mtp, target.value, target.length, v.value, v.length);
      break;
    case tc::blob:
    case clob_type:
    case tc::nclob:
      // A host variable is moved with both sub-types given; any other value is inserted through
      // the table that the target column refers to. The last operand of ILB is 3 for type code 33
      // and 1 for the other two.
      if (get_word(c, value_node, expr::kind) == ek::host_variable) {
        qbemt7(&c, op::mlo, target.value, target.length, t.subtype, v.value, v.length,
               value_type(c, value_node).subtype);
      } else {
        const std::int32_t table = get_word(c, column, expr::column::table_reference);
        qbemt9(&c, op::ilb, qbgttd(&c, table), target.value, target.length, 0, v.value, v.length,
               with_slot(c, v).length_slot, t.code == nclob_type ? 3 : 1);
      }
      break;
    default:
      if (value_placed_here) {
        // The adjustment is made in a copy because the assignment node afterwards records the
        // value's own location, where the value must still be intact.
        const Location own{qbsbal(&c, qqnwdt(v.length)), -1, v.length};
        qbemt5(&c, op::mvn, own.value, own.length, v.value, v.length);
        adjust(c, node, own);
        qbemt5(&c, op::mvn, target.value, target.length, own.value, own.length);
      } else {
        qbemt5(&c, op::mvn, target.value, target.length, v.value, v.length);
      }
      break;
  }
}

// Works only in modes 8 and 9. In mode 8 the value is computed and stored, in the column or, if
// the node already has a location, there. Mode 9 then moves the value from that location to the
// column, so for such a node mode 8 has to run first.
void assignment(CompileContext& c, std::int32_t node, std::int32_t sub) {
  WorkArea& w = work_area(c);
  const std::int32_t mode = w.q(1);
  if (mode != 8 && mode != 9) return;
  const std::int32_t value = get_word(c, node, expr::assign::value);
  const std::int32_t column = get_word(c, node, expr::assign::target);
  // Read afresh on every visit, so the node's location must not change between the first visit and
  // the final one.
  const bool preset = get_word(c, node, nw::value) != -1;
  if (sub == sa::first_visit) {
    if (mode == 8) {
      push_expression(c, preset ? final_visit : sa::second_operand, node);
      push_expression(c, 0, value);
    } else if (preset) {
      push_expression(c, final_visit, node);
      push_expression(c, 0, column);
    }
    return;
  }
  if (sub == sa::second_operand) {
    // Walking the column overwrites w.target, so the value's record waits on the stack.
    qbgpsh(&c, w.target.data());
    push_expression(c, final_visit, node);
    push_expression(c, 0, column);
    return;
  }
  const std::int32_t length = value_length(c, node, value);
  const Location preset_at{get_word(c, node, nw::value), get_word(c, node, nw::length_slot), length};
  if (mode == 8) {
    if (!preset) {
      // The column was walked last and is in w.target; the value is the record pushed before it.
      const Location target{w.target[0], w.target[1], w.target[2]};
      const TargetRecord v = pop_record(c);
      store(c, node, target, v, true);
      set_node_location(c, node, {v[0], v[1], v[2]});
    } else {
      // On this path the column was not walked, so w.target is still the value and the node's
      // location is the target.
      store(c, node, preset_at, w.target, false);
    }
  } else {
    const Location target{w.target[0], w.target[1], w.target[2]};
    const ValueType t = value_type(c, node);
    if (tc::varying(t.code)) {
      // A varying value was computed at its own length, which the column's may be shorter
      // than: the checked move into the column refuses a value cut by more than blanks.
      store(c, node, target, {preset_at.value, preset_at.length_slot, preset_at.length, 0, 0}, false);
      w.target[3] = 0;
      return;
    }
    const bool text = t.code == tc::character || t.code == tc::varchar || t.code == tc::binary ||
                      t.code == tc::varbinary || t.code == tc::nchar || t.code == tc::nvarchar ||
                      (t.code >= tc::blob && t.code <= tc::nclob);
    // In mode 8 the value was stored with its own precision. Numbers and intervals are brought to
    // the column's here, in place, before the move; strings and large objects have none to adjust.
    if (!text) adjust(c, node, preset_at);
    move_value(c, t.code, target, preset_at);
  }
  // Clears a null mark left by the value, as any null has been stored by now and the parent should
  // not treat the result as a null constant.
  w.target[3] = 0;
}

}  // namespace cast_gen

// Returns false without emitting anything for a kind that is not handled here, and true once the
// node's sub-action has been carried out.
bool generate_cast_case(CompileContext& c, std::int32_t kind, std::int32_t node, std::int32_t sub) {
  namespace ek = expr::kind_code;
  switch (kind) {
    case ek::cast:
      cast_gen::cast(c, node, sub);
      return true;
    case ek::case_:
      cast_gen::case_expression(c, node, sub);
      return true;
    case ek::when:
      cast_gen::when_branch(c, node, sub);
      return true;
    case ek::assignment:
      cast_gen::assignment(c, node, sub);
      return true;
    default:
      return false;
  }
}

}  // namespace tavik::compiler::codegen
