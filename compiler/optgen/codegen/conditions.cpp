// Search conditions (conditions.h).
#include "compiler/optgen/codegen/conditions.h"

#include <array>

#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/traversal.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/codegen/assembly.h"
#include "compiler/optgen/codegen/expressions.h"
#include "compiler/optgen/codegen/families.h"
#include "compiler/optgen/codegen/instruction_emit.h"
#include "compiler/optgen/codegen/opcodes.h"
#include "compiler/optgen/codegen/stacks.h"
#include "compiler/optgen/codegen/storage.h"
#include "compiler/optgen/codegen/type_codes.h"
#include "compiler/optgen/codegen/walk.h"
#include "compiler/optgen/codegen/work_area.h"
#include "exec/datop2/instruction_set.h"

namespace tavik::compiler::codegen {
namespace conditions_impl {

namespace ek = expr::kind_code;
namespace nw = node_word;
namespace sa = sub_action;

// The length without the terminating zero; the array below is one longer to hold it. Both are
// handed to internal_error when a visit arrives with a sub-action its handler does not know.
constexpr std::int32_t routine_tag_size = 11;
constexpr char routine_tag[routine_tag_size + 1] = "QBE: qbeexp";

// Node words of conditions (0-based).
constexpr std::int32_t marker_address = 14;  // the condition's marker
// RSK is emitted with the save area w.s(7), the same one the skip tests of that code get as their
// last operand.
constexpr std::int32_t rsk_follows = 25;     // mode 13: an RSK ends the condition's code
constexpr std::int32_t marker_flag = 26;     // the optimizer gave the condition a marker
// The node's length word is free for this because a LIKE leaves no value of its own. The mode has
// to be kept since like_pattern_pass changes w.q(1) between the first and the final visit.
constexpr std::int32_t like_mode = nw::length;  // LIKE: the evaluation mode of its first visit

// Evaluation modes told apart here.
constexpr std::int32_t mode_start_key = 1;
// Comparisons take their form from the mode: 3 and 5 test and branch, 13 makes a skip test unless
// the node's annotation is -1, and other modes move the right value into the key.
constexpr std::int32_t mode_branch = 3;
constexpr std::int32_t mode_first_table = 5;
constexpr std::int32_t mode_key_skip = 13;

// Query classes of a subquery and the scan kind whose marked conditions are dropped.
constexpr std::int32_t class_single_value = 5;
// The class is stored in the subquery's own query record by open_subquery.
constexpr std::int32_t class_existence = 6;
constexpr std::int32_t scan_unique_read = 2;
constexpr std::int32_t evaluated_subquery = 2;  // the optimizer computed the subquery once

// LIKE's sub-actions beyond the shared ones: after the pattern pass of another mode, and
// after each operand whose location the final visit needs.
constexpr std::int32_t like_pattern_pass = 18;
// These values must differ from those in sub_action, because like() tells both sorts apart in one
// switch.
constexpr std::int32_t like_value_done = 34;
constexpr std::int32_t like_pattern_done = 35;
constexpr std::int32_t like_escape_done = 36;


std::int32_t kind_of(CompileContext& c, std::int32_t node) { return get_word(c, node, expr::kind); }

// The node's data type word is itself a node, so this takes two reads; the node must have a data
// type.
std::int32_t type_of(CompileContext& c, std::int32_t node) {
  return get_word(c, get_word(c, node, expr::data_type), data_type::code);
}

bool character_type(std::int32_t t) { return t == type_code::character || t == type_code::varchar; }
bool national_type(std::int32_t t) { return t == type_code::nchar || t == type_code::nvarchar; }
bool binary_type(std::int32_t t) { return t == type_code::binary || t == type_code::varbinary; }

// `back` counts words: 2 places the label on a two-word instruction that was just emitted, such as
// RSK, instead of behind it.
void bind_here(CompileContext& c, std::int32_t label, std::int32_t back = 0) { bind_label_here(c, label, back); }

// The label a condition branches to under the current sense.
std::int32_t branch_label(const WorkArea& w) {
  // With sense 0 a test jumps to the false label when it fails and falls through when it holds;
  // with sense 1 it jumps to the true label when it holds. Callers therefore have to pair this
  // label with the F or T form of the opcode chosen by the same sense.
  return w.condition.sense == 0 ? w.condition.false_label : w.condition.true_label;
}

// --- Markers --------------------------------------------------------------------------------------

std::int32_t& marker(WorkArea& w, std::int32_t word) { return w.gen.or_bookkeeping[static_cast<std::size_t>(word)]; }

// Enters a condition's marker in the work area. `pending` and `last` hand it to the next
// comparison's marker_guard; `first_marker` is set for an OR and is used up by the first skip test
// against NULL. A slot of 0 counts as free, and running out of slots is an internal error.
void register_marker(CompileContext& c, std::int32_t node, bool first_marker) {
  WorkArea& w = work_area(c);
  // Clearing the flag keeps a later visit of the same node from registering the marker a second
  // time.
  set_word(c, node, marker_flag, 0);
  const std::int32_t address = get_word(c, node, marker_address);
  marker(w, marker_word::pending) = 1;
  if (first_marker) marker(w, marker_word::first_marker) = 1;
  marker(w, marker_word::last) = address;
  for (std::int32_t k = 0; k < marker_word::slots; ++k) {
    std::int32_t& slot = marker(w, marker_word::registered + k);
    if (slot == 0) {
      slot = address;
      return;
    }
  }
  internal_error(c, routine_tag, err::switch_case);
}

// Searches from the last slot down and clears one entry, so an earlier entry with the same address
// stays. An address that is not registered changes nothing.
void unregister_marker(WorkArea& w, std::int32_t address) {
  for (std::int32_t k = marker_word::slots - 1; k >= 0; --k) {
    std::int32_t& slot = marker(w, marker_word::registered + k);
    if (slot == address) {
      slot = 0;
      return;
    }
  }
}

// The guard of a marked comparison: the comparison that follows runs only while the marker
// is not NULL. Returns the label to bind after the comparison (0 when no guard was emitted).
std::int32_t marker_guard(CompileContext& c, bool descending) {
  WorkArea& w = work_area(c);
  if (marker(w, marker_word::pending) == 0) return 0;
  // One marker guards one comparison: the next one finds nothing pending and runs unguarded until
  // another marker is registered.
  marker(w, marker_word::pending) = 0;
  const std::int32_t address = marker(w, marker_word::last);
  // Under this scan kind the marked conditions are dropped, so the marker is taken out of the
  // slots and no code is emitted.
  if (w.s(2) == scan_unique_read) {
    unregister_marker(w, address);
    return 0;
  }
  constexpr std::int32_t tvt_words = 4;
  constexpr std::int32_t trl_words = 4;
  constexpr std::int32_t jmp_words = 2;
  // TVT with test 2 jumps when the marker is not NULL, over everything up to and including the
  // JMP. The distance counts from TVT itself: 4 + 2 = 6 words, or 4 + 4 + 2 = 10 with the TRL in
  // between. A NULL marker falls through to the JMP and skips the comparison; for a descending key
  // part its one byte is inverted on the way.
  if (descending) {
    emit(c, op::tvt, {2, address, tvt_words + trl_words + jmp_words});
    emit(c, op::trl, {1, address, 1});
  } else {
    emit(c, op::tvt, {2, address, tvt_words + jmp_words});
  }
  // The skip lands on the instruction after the comparison, whatever its length.
  const std::int32_t past = qbglno(&c);
  emit(c, op::jmp, {0}, past);
  return past;
}

// --- AND and OR ----------------------------------------------------------------------------------

std::int32_t rsk_back(CompileContext& c, std::int32_t operand) {
  // 2 is the length of RSK, its opcode and one operand. A label bound that far back lands on the
  // operand's closing RSK, so a jump to it still executes that instruction.
  return work_area(c).q(1) == mode_key_skip && get_word(c, operand, rsk_follows) != 0 ? 2 : 0;
}

// The left operand runs with sense 0 and a true label of its own: failure leaves through the
// surrounding false label, success falls through to the right operand. In (A OR B) AND C, the true
// exit of A needs that new label, since it has to land on C and not on the end of the whole
// condition.
void and_condition(CompileContext& c, std::int32_t node, std::int32_t sub) {
  WorkArea& w = work_area(c);
  const std::int32_t mode = w.q(1);
  switch (sub) {
    case sa::first_visit:
      save_condition(c);
      w.condition.sense = 0;
      w.condition.true_label = qbglno(&c);
      // The traversal is a stack: what is pushed last is visited first. The left operand and
      // everything it pushes are finished before the second_operand visit comes up.
      push_expression(c, sa::second_operand, node);
      push_expression(c, sa::first_visit, get_word(c, node, nw::first));
      return;
    case sa::second_operand:
      // The label is bound before restore_condition, which brings the surrounding labels back and
      // would lose this one.
      if (mode == mode_branch || mode == mode_key_skip) {
        bind_here(c, w.condition.true_label, rsk_back(c, get_word(c, node, nw::first)));
      }
      // The right operand decides the result of the AND, so it runs under the surrounding sense
      // and labels.
      restore_condition(c);
      push_expression(c, sa::final_visit, node);
      push_expression(c, sa::first_visit, get_word(c, node, nw::second));
      return;
    case sa::final_visit:
      if (mode == mode_branch) bind_here(c, w.condition.true_label);
      if (mode == mode_key_skip) bind_here(c, w.condition.true_label, rsk_back(c, get_word(c, node, nw::second)));
      return;
    default:
      internal_error(c, routine_tag, err::switch_case);
  }
}

// A failed skip test records how far the scan may skip, and the bounds of several failed
// tests merge into the strongest: right for tests that must all hold, wrong for the branches
// of an OR, where the scan may only skip as far as the weakest would allow. `ID IN (13, 11)`
// at key 10 would skip to 13 and lose 11. The comparisons under an OR (and under its nested
// ANDs) therefore take the branch form and record nothing; the OR's row is then tested like
// any other, and the scan skips only on the bounds of the conditions ANDed around it.
void branch_form_below(CompileContext& c, std::int32_t node) {
  for (const std::int32_t operand : {get_word(c, node, nw::first), get_word(c, node, nw::second)}) {
    // A missing operand is 0 and has no kind to read.
    if (operand == 0) continue;
    const std::int32_t kind = kind_of(c, operand);
    if (kind == ek::and_ || kind == ek::or_) {
      // A nested AND or OR would otherwise emit its own RSK or bind a label back onto one.
      set_word(c, operand, rsk_follows, 0);
      branch_form_below(c, operand);
    } else if (kind >= ek::eq && kind <= ek::ge) {
      set_word(c, operand, rsk_follows, 0);
      // The -1 stays on the node and is what comparison() and comparison_first_visit() look at to
      // choose the branch form in mode 13.
      set_word(c, operand, nw::annotation, -1);
    }
  }
}

// The mirror image of AND: the left operand runs with sense 1 and a false label of its own, so
// success jumps to the surrounding true label and failure falls through to the right operand. The
// right operand then runs under the surrounding sense and decides the result.
void or_condition(CompileContext& c, std::int32_t node, std::int32_t sub) {
  WorkArea& w = work_area(c);
  switch (sub) {
    case sa::first_visit: {
      const bool marked = get_word(c, node, marker_flag) != 0;
      // Nothing is pushed, so neither operand is visited and the whole OR is left out of the code.
      if (marked && w.s(2) == scan_unique_read) return;
      // This has to happen before the operands are visited, as their visits read the words it
      // changes.
      if (w.q(1) == mode_key_skip) branch_form_below(c, node);
      save_condition(c);
      w.condition.sense = 1;
      w.condition.false_label = qbglno(&c);
      push_expression(c, sa::second_operand, node);
      push_expression(c, sa::first_visit, get_word(c, node, nw::first));
      // The pushes above emit no code, so the marker is in place before the first comparison below
      // looks for it.
      if (marked) register_marker(c, node, true);
      return;
    }
    case sa::second_operand:
      // Bound before the restore, which replaces this false label with the surrounding one.
      bind_here(c, w.condition.false_label);
      restore_condition(c);
      push_expression(c, sa::final_visit, node);
      push_expression(c, sa::first_visit, get_word(c, node, nw::second));
      return;
    case sa::final_visit:
      // The comparisons below emit no RSK in this mode, as branch_form_below cleared their flags,
      // so the one for the whole OR is emitted here.
      if (w.q(1) == mode_key_skip && get_word(c, node, rsk_follows) != 0) emit(c, op::rsk, {w.s(7)});
      return;
    default:
      internal_error(c, routine_tag, err::switch_case);
  }
}

// --- Comparisons ---------------------------------------------------------------------------------

std::int32_t mirrored(std::int32_t kind) {
  // Used when the operands change sides: 5 < ID turns into ID > 5. Equality and inequality read
  // the same both ways and keep their kind.
  switch (kind) {
    case ek::lt: return ek::gt;
    case ek::gt: return ek::lt;
    case ek::le: return ek::ge;
    case ek::ge: return ek::le;
    default: return kind;
  }
}

// Takes off one CAST only; a CAST inside that one stays.
std::int32_t through_cast(CompileContext& c, std::int32_t node) {
  return kind_of(c, node) == ek::cast ? get_word(c, node, expr::cast::operand) : node;
}

void comparison_first_visit(CompileContext& c, std::int32_t node) {
  WorkArea& w = work_area(c);
  const std::int32_t mode = w.q(1);
  const bool marked = get_word(c, node, marker_flag) != 0;
  if (marked && w.s(2) == scan_unique_read) return;
  // The swap is written into the tree and lasts beyond this visit, which is why the kind is
  // mirrored along with it. A CAST around the column is looked through for the test but moves to
  // the left together with the column.
  if (mode == mode_start_key || mode == mode_key_skip) {
    // The keyed table's column goes left, so that its value is the key part.
    const std::int32_t right = through_cast(c, get_word(c, node, nw::second));
    if (kind_of(c, right) == ek::column && get_word(c, right, expr::column::table_reference) == w.s(11)) {
      const std::int32_t left = get_word(c, node, nw::first);
      set_word(c, node, nw::first, get_word(c, node, nw::second));
      set_word(c, node, nw::second, left);
      set_word(c, node, expr::kind, mirrored(kind_of(c, node)));
    }
  }
  // Read after the possible swap, so this is the key column when there is one.
  std::int32_t left = get_word(c, node, nw::first);
  push_expression(c, sa::second_operand, node);
  // The skip test works on the column itself, so a CAST on the left is passed over in mode 13; in
  // other modes it is visited like any expression.
  push_expression(c, sa::first_visit, mode == mode_key_skip ? through_cast(c, left) : left);
  const std::int32_t scan_kind = w.s(2);
  const bool skip_test = mode == mode_key_skip && get_word(c, node, nw::annotation) != -1;
  // The flag has to be set during this visit because the left operand is only pushed so far and
  // reads its column later. A comparison that takes the branch form in mode 13 leaves the flag
  // alone.
  if ((mode == mode_start_key || skip_test) && scan_kind >= 3 && scan_kind <= 5) {
    read_through_index(w) = 1;  // the key column is read through the index
  }
  if (marked) register_marker(c, node, false);
}

// What the final visit knows about both sides, collected once so that the three forms take the
// same input. `left_type` chooses the instruction family for both operands.
struct Operands {
  Location l, r;
  std::int32_t left_type;
  bool right_null;
  bool descending;  // the left operand is read from a descending index key part
};

// Emits a test that jumps to branch_label and otherwise falls through. A literal NULL on the right
// becomes a NULL test of the left value: for equality with sense 0 this is TVF with test 1, which
// jumps to the false label when the value is not NULL. The 0 just before the label stands where
// marker_guard writes a jump distance by hand.
void branch_form(CompileContext& c, std::int32_t node, const Operands& o) {
  WorkArea& w = work_area(c);
  const std::int32_t kind = kind_of(c, node);
  const bool sense = w.condition.sense != 0;
  const std::int32_t label = branch_label(w);
  const std::int32_t code = exop(kind);
  const std::int32_t t = o.left_type;
  if (o.right_null) {
    emit(c, (sense ? op::tvt : op::tvf), {kind == ek::eq ? 1 : 2, o.l.value, 0}, label);
  } else if (character_type(t) || national_type(t)) {
    emit(c, (sense ? op::cxt : op::cxf),
         {code, o.l.value, o.l.length, o.l.length_slot, o.r.value, o.r.length, o.r.length_slot,
          national_type(t) ? 3 : 1, get_word(c, node, expr::collation), 0},
         label);
  } else if (binary_type(t)) {
    emit(c, (sense ? op::cpt : op::cpf),
         {code, o.l.value, o.l.length, o.l.length_slot, o.r.value, o.r.length, o.r.length_slot, 0}, label);
  } else {
    emit(c, (sense ? op::cnt : op::cnf), {code, o.l.value, o.l.length, o.r.value, o.r.length, 0}, label);
  }
}

void skip_form(CompileContext& c, std::int32_t node, const Operands& o) {
  WorkArea& w = work_area(c);
  // A refused comparison emits no test in this pass. comparison() reads the annotation again
  // afterwards and then leaves out the RSK as well.
  if (qbcond(&c, node) == 0) {
    // Refused: a later generation of this comparison in mode 13 takes the branch form.
    set_word(c, node, nw::annotation, -1);
    return;
  }
  const bool sense = w.condition.sense != 0;
  const std::int32_t label = branch_label(w);
  // A descending key part is signalled by the negative comparison code, so the order is reversed
  // without a separate set of opcodes.
  const std::int32_t code = o.descending ? -exop(kind_of(c, node)) : exop(kind_of(c, node));
  const std::int32_t save = w.s(7);
  const std::int32_t t = o.left_type;
  if (o.right_null) {
    // TFN is emitted once for an OR's marker; clearing the word keeps later NULL tests from
    // repeating it.
    if (marker(w, marker_word::first_marker) != 0) {
      emit(c, op::tfn, {0}, w.condition.false_label);
      marker(w, marker_word::first_marker) = 0;
    }
    emit(c, (sense ? op::sbt : op::sbf), {code, o.l.value, o.r.value, o.r.length, 0, save}, label);
  } else if (character_type(t) || national_type(t)) {
    emit(c, (sense ? op::sxt : op::sxf),
         {code, o.l.value, o.l.length, o.r.value, o.r.length, national_type(t) ? 3 : 1,
          get_word(c, node, expr::collation), 0, save},
         label);
  } else if (binary_type(t)) {
    emit(c, (sense ? op::spt : op::spf),
         {code, o.l.value, o.l.length, o.l.length_slot, o.r.value, o.r.length, o.r.length_slot, 0, save}, label);
  } else {
    emit(c, (sense ? op::snt : op::snf), {code, o.l.value, o.l.length, o.r.value, o.r.length, 0, save}, label);
  }
}

// Emits no test. The left location is the key part being built, and the right value is moved there
// in the key part's type and length, to be used by the read.
void key_form(CompileContext& c, std::int32_t node, const Operands& o) {
  WorkArea& w = work_area(c);
  const std::int32_t t = o.left_type;
  if (o.right_null) {
    // A NULL has no value to convert, so its bytes are copied as they are.
    emit(c, op::mvb, {o.l.value, o.r.value, o.r.length});
  } else if (binary_type(t)) {
    qbemt5(&c, op::mvp, o.l.value, o.l.length, o.r.value, o.r.length);
    if (o.l.length_slot != -1) {
      // A right operand without a length slot has a fixed length; a constant holding that length
      // is made so that the key part's slot can be filled by the same move.
      const std::int32_t slot = o.r.length_slot != -1 ? o.r.length_slot : qbccvc(&c, o.r.length);
      qbemt5(&c, op::mvn, o.l.length_slot, qqlsiz(o.l.length), slot, qqlsiz(o.r.length));
    }
  } else {
    const std::int32_t move = character_type(t) ? op::mvc : national_type(t) ? op::muc : op::mvn;
    qbemt5(&c, move, o.l.value, o.l.length, o.r.value, o.r.length);
  }
  // The inversion has to follow the move, which would otherwise overwrite the inverted bytes with
  // plain ones.
  if (o.descending) {
    // A descending key part holds the inverted bytes of its value.
    const std::int32_t type = get_word(c, get_word(c, node, nw::first), expr::data_type);
    if (national_type(t)) {
      emit(c, op::tlu, {1, o.l.value, o.l.length, o.l.length_slot});
    } else {
      emit(c, op::trl,
           {1, o.l.value, qqxwdt(t, get_word(c, type, data_type::length), get_word(c, type, data_type::scale))});
    }
  }
  // A key part shorter than the value cannot decide the comparison alone: the read
  // instruction is preceded by a full compare.
  std::array<std::int32_t, 8>& k = w.key_compare;
  const bool text = character_type(t) || national_type(t);
  if (k[0] != 0 && (text || binary_type(t)) && o.l.length < o.r.length) {
    if (text) {
      k = {10, op::cxf, o.l.value, o.l.length, o.r.value, o.r.length, national_type(t) ? 3 : 1,
           get_word(c, node, expr::collation)};
    } else {
      k = {8, op::cpf, o.l.value, o.l.length, o.r.value, o.r.length, 0, 0};
    }
  } else {
    k[0] = 0;
  }
  // Written after comparison() has reset the target, so the caller finds 3 for an equality and 4
  // for another comparison.
  w.target[3] = kind_of(c, node) == ek::eq ? 3 : 4;
}

// Works in three visits: the left operand, then the right one, then the code. Each operand leaves
// its location in w.target, so the left one has to wait on a stack while the right one is
// evaluated.
void comparison(CompileContext& c, std::int32_t node, std::int32_t sub) {
  WorkArea& w = work_area(c);
  switch (sub) {
    case sa::first_visit:
      comparison_first_visit(c, node);
      return;
    case sa::second_operand:
      qbgpsh(&c, w.target.data());
      push_expression(c, sa::final_visit, node);
      push_expression(c, sa::first_visit, get_word(c, node, nw::second));
      return;
    case sa::final_visit:
      break;
    default:
      internal_error(c, routine_tag, err::switch_case);
  }
  TargetRecord left{};
  qbgpop(&c, left.data());
  // Copied before the target is reset on the next line, and after the left record has been popped
  // into its own variable.
  const TargetRecord right = w.target;
  w.target = {0, -1, 0, 0, 0};
  const std::int32_t left_node = get_word(c, node, nw::first);
  const Operands o{{left[0], left[1], left[2]},
                   {right[0], right[1], right[2]},
                   type_of(c, left_node),
                   kind_of(c, get_word(c, node, nw::second)) == ek::null_value,
                   left[3] == -1};
  // The guard has to come first in the code: its JMP passes over whatever comparison is emitted
  // next.
  const std::int32_t guard = marker_guard(c, o.descending);
  const std::int32_t mode = w.q(1);
  // Kept in a variable because skip_form may set the annotation to -1; the test after it reads the
  // node again to notice that.
  const bool skip_test = mode == mode_key_skip && get_word(c, node, nw::annotation) != -1;
  if (skip_test) {
    skip_form(c, node, o);
  } else if (mode == mode_branch || mode == mode_first_table || mode == mode_key_skip) {
    branch_form(c, node, o);
  } else {
    key_form(c, node, o);
  }
  // Binding the guard before the RSK means that a comparison skipped for its NULL marker still
  // runs the RSK.
  if (guard != 0) bind_here(c, guard);
  if (skip_test && get_word(c, node, nw::annotation) != -1 && get_word(c, node, rsk_follows) != 0) {
    emit(c, op::rsk, {w.s(7)});
  }
}

// --- IS NULL ---------------------------------------------------------------------------------------

void null_test(CompileContext& c, std::int32_t node, std::int32_t sub) {
  WorkArea& w = work_area(c);
  if (sub == sa::first_visit) {
    push_expression(c, sa::final_visit, node);
    push_expression(c, sa::first_visit, get_word(c, node, expr::predicate::operand));
    return;
  }
  if (sub != sa::final_visit) internal_error(c, routine_tag, err::switch_case);
  const std::int32_t test = get_word(c, node, expr::predicate::negated) != 0 ? 2 : 1;
  // Test 1 asks for NULL and 2 for not NULL. IS NOT NULL under sense 1 becomes TVT with test 2 and
  // jumps to the true label.
  emit(c, (w.condition.sense != 0 ? op::tvt : op::tvf), {test, w.target[0], 0}, branch_label(w));
}

// --- LIKE -------------------------------------------------------------------------------------------

bool constant_operand(CompileContext& c, std::int32_t node) {
  // A missing ESCAPE does not change from row to row, so it counts as constant.
  if (node == 0) return true;
  // Fixed for one execution: literals, parameters and what is computed from them alone.
  const std::int32_t t = get_word(c, node, expr::eval_class);
  return t == 3 || t == 4;
}

bool constant_pattern(CompileContext& c, std::int32_t node) {
  return constant_operand(c, get_word(c, node, expr::like::pattern)) &&
         constant_operand(c, get_word(c, node, expr::like::escape));
}

// The pattern is compiled in the branching pass when it changes from row to row, else once
// in the pass before; a constant pattern that no pass before compiled is compiled with its
// match.
bool compiles_pattern(CompileContext& c, std::int32_t node, std::int32_t mode) {
  // A positive value word means pattern_slot has reserved the slot. In mode 3 a constant pattern
  // with a slot is not compiled again, while a varying one is compiled for each match. like() asks
  // twice, before pushing the operand locations and before popping them, and both answers have to
  // agree.
  const bool compiled = get_word(c, node, nw::value) > 0;
  return mode == mode_branch ? !constant_pattern(c, node) || !compiled : constant_pattern(c, node);
}

void like_push_pattern(CompileContext& c, std::int32_t node) {
  // The pattern is visited first; like_pattern_done then saves its location before the escape can
  // overwrite w.target.
  push_expression(c, like_pattern_done, node);
  push_expression(c, sa::first_visit, get_word(c, node, expr::like::pattern));
}

// The word that receives the compiled pattern, reserved on first use.
std::int32_t pattern_slot(CompileContext& c, std::int32_t node) {
  std::int32_t slot = get_word(c, node, nw::value);
  if (slot <= 0) {
    // A slot is recognized by being positive: even if qbstal returned 0, the stored address would
    // be 1.
    slot = qbstal(&c, 4) + 1;
    set_word(c, node, nw::value, slot);
  }
  return slot;
}

// Both locations are copies, so the length slots filled in here are not seen by the caller.
// Operands of fixed length have no slot and get a constant, as the instruction takes a slot for
// each operand that is present.
void compile_pattern(CompileContext& c, std::int32_t node, Location pattern, Location escape) {
  const std::int32_t pattern_node = get_word(c, node, expr::like::pattern);
  const std::int32_t escape_node = get_word(c, node, expr::like::escape);
  if (pattern.length_slot == -1) pattern.length_slot = qbccvc(&c, pattern.length);
  if (escape_node != 0 && escape.length_slot == -1) escape.length_slot = qbccvc(&c, escape.length);
  std::int32_t collation = get_word(c, node, expr::collation);
  // The replacement applies to compiling the pattern; the match in like() still gets the node's
  // own collation.
  if (collation == 136 || collation == 138 || collation == 140) collation = 0;
  // IMX is used when pattern and escape are both literals; a parameter is constant too, but takes
  // RMX.
  const bool literals = kind_of(c, pattern_node) == ek::literal && (escape_node == 0 || kind_of(c, escape_node) == ek::literal);
  const std::int32_t selector = get_word(c, node, expr::like::like4) != 0 ? 1 : escape_node != 0 ? 3 : 2;
  emit(c, (literals ? op::imx : op::rmx),
       {selector, pattern_slot(c, node), collation, pattern.value, pattern.length, pattern.length_slot, escape.value,
        escape.length, escape.length_slot, national_type(type_of(c, pattern_node)) ? 3 : 1});
}

// In mode 3 the value is located, the pattern compiled if needed, and the match emitted. In
// another mode a constant pattern is compiled ahead of the rows and nothing is matched; a varying
// pattern then leads straight to the final visit, which emits nothing.
void like(CompileContext& c, std::int32_t node, std::int32_t sub) {
  WorkArea& w = work_area(c);
  const std::int32_t escape_node = get_word(c, node, expr::like::escape);
  switch (sub) {
    case sa::first_visit: {
      const std::int32_t mode = w.q(1);
      set_word(c, node, like_mode, mode);
      push_expression(c, sa::final_visit, node);
      if (mode == mode_branch) {
        push_expression(c, like_value_done, node);
        push_expression(c, sa::first_visit, get_word(c, node, expr::like::value));
      } else if (constant_pattern(c, node)) {
        // The operands' own pass in this mode first, then their locations in mode 3.
        push_expression(c, like_pattern_pass, node);
        if (escape_node != 0) push_expression(c, sa::first_visit, escape_node);
        push_expression(c, sa::first_visit, get_word(c, node, expr::like::pattern));
      }
      return;
    }
    case like_pattern_pass:
      // Mode 3 is in force for the operand visits that follow; the final visit puts the first mode
      // back.
      w.q(1) = mode_branch;
      like_push_pattern(c, node);
      return;
    case like_value_done:
      // Saved below the pattern's records, to be popped after them.
      qbgpsh(&c, w.target.data());
      if (compiles_pattern(c, node, get_word(c, node, like_mode))) like_push_pattern(c, node);
      return;
    case like_pattern_done:
      qbgpsh(&c, w.target.data());
      if (escape_node != 0) {
        push_expression(c, like_escape_done, node);
        push_expression(c, sa::first_visit, escape_node);
      }
      return;
    case like_escape_done:
      qbgpsh(&c, w.target.data());
      return;
    case sa::final_visit:
      break;
    default:
      internal_error(c, routine_tag, err::switch_case);
  }
  const std::int32_t mode = get_word(c, node, like_mode);
  // Restored before the early return below, so the caller's walk goes on in its own mode in both
  // cases.
  w.q(1) = mode;
  if (compiles_pattern(c, node, mode)) {
    TargetRecord escape{0, 0, 0, 0, 0};
    TargetRecord pattern{};
    // Popped in reverse order of saving: escape, pattern, and further down the value. The escape
    // record is popped only if the node has an escape, which matches the pushes.
    if (escape_node != 0) qbgpop(&c, escape.data());
    qbgpop(&c, pattern.data());
    compile_pattern(c, node, {pattern[0], pattern[1], pattern[2]}, {escape[0], escape[1], escape[2]});
  }
  if (mode != mode_branch) return;
  TargetRecord value{};
  qbgpop(&c, value.data());
  const std::int32_t value_type = type_of(c, get_word(c, node, expr::like::value));
  const std::int32_t pattern_type = type_of(c, get_word(c, node, expr::like::pattern));
  const std::int32_t value_class = value_type == type_code::character ? 1 : national_type(pattern_type) ? 3 : 1;
  // Fixed text has no length slot to pass, hence -1. NOT LIKE is expressed by test 2 and not by
  // exchanging the labels, so the branch follows the sense as in the other conditions.
  emit(c, (w.condition.sense != 0 ? op::mxt : op::mxf),
       {get_word(c, node, expr::like::negated) != 0 ? 2 : 1, value[0], value[2],
        value_type == type_code::character ? -1 : value[1], pattern_slot(c, node), value_class,
        get_word(c, node, expr::collation), 0},
       branch_label(w));
}

// --- Subqueries -----------------------------------------------------------------------------------

// Opens the records of a subquery of the given class and pushes its query node.
void open_subquery(CompileContext& c, std::int32_t query, std::int32_t query_class, std::int32_t no_row_label) {
  // New scan and query records are pushed first, so the words set below belong to the subquery and
  // leave those of the outer query untouched. The query is only pushed here; its code is generated
  // when the walk reaches it, before the caller's final visit. That visit has to pop both records
  // in reverse order.
  qbspsh(&c);
  qbqpsh(&c);
  WorkArea& w = work_area(c);
  w.q(2) = query_class;
  w.q(10) = no_row_label;
  w.s(scan_word::nesting) = 1;
  w.s(scan_word::query_nesting) = w.q(query_word::nesting);
  traversal_push(c, action::statement, 0, query);
}

void exists(CompileContext& c, std::int32_t node, std::int32_t sub) {
  WorkArea& w = work_area(c);
  const std::int32_t query = get_word(c, get_word(c, node, expr::predicate::operand), expr::operand);
  const bool negated = get_word(c, node, expr::predicate::negated) != 0;
  const bool evaluated = get_word(c, query, stmt::query_spec::constant_subquery) == evaluated_subquery;
  if (sub == sa::first_visit) {
    push_expression(c, sa::final_visit, node);
    if (evaluated) {
      // The flag the optimizer's pass left is NULL when the subquery found no row.
      emit(c, op::tvt, {1, get_word(c, query, stmt::query_spec::constant_subquery + 1), 0},
           negated ? w.condition.true_label : w.condition.false_label);
      return;
    }
    // The subquery's own conditions change the context; its labels are needed afterwards.
    save_condition(c);
    open_subquery(c, query, class_existence, negated ? w.condition.true_label : w.condition.false_label);
    return;
  }
  if (sub != sa::final_visit) internal_error(c, routine_tag, err::switch_case);
  // A subquery computed beforehand opened no records and saved no condition, so there is nothing
  // to take back. Otherwise the condition is restored before its labels are used below.
  if (!evaluated) {
    qbqpop(&c);
    qbspop(&c);
    restore_condition(c);
  }
  // Control arrives here when a row was found. EXISTS then holds and has to jump if the sense asks
  // for a jump on true; NOT EXISTS fails and has to jump if the sense asks for a jump on false. In
  // the two other cases falling through is already right.
  if (!negated && w.condition.sense == 1) emit(c, op::jmp, {0}, w.condition.true_label);
  if (negated && w.condition.sense == 0) emit(c, op::jmp, {0}, w.condition.false_label);
}

void scalar_subquery(CompileContext& c, std::int32_t node, std::int32_t sub) {
  WorkArea& w = work_area(c);
  const std::int32_t query = get_word(c, node, expr::operand);
  // The place the node was given for its result; -1 as the value means it has none and the result
  // stays where the subquery left it.
  const Location own{get_word(c, node, nw::value), get_word(c, node, nw::length_slot), get_word(c, node, nw::length)};
  const std::int32_t type = get_word(c, node, expr::data_type);
  const std::int32_t width =
      qqxwdt(get_word(c, type, data_type::code), get_word(c, type, data_type::length), get_word(c, type, data_type::scale));
  if (sub == sa::first_visit) {
    if (value_first_visit(c, node)) return;
    constexpr std::int32_t precomputed = stmt::query_spec::constant_subquery + 1;
    // A location left in the query's words is used directly, without opening the subquery: its
    // value is copied to the node's own place if there is one, the length by a separate move.
    if (get_word(c, query, precomputed) != 0) {
      const Location at{get_word(c, query, precomputed), get_word(c, query, precomputed + 1),
                        get_word(c, query, precomputed + 2)};
      w.target = {at.value, at.length_slot, at.length, 1, 0};
      if (own.value != -1) {
        emit(c, op::mvb, {own.value, at.value, width});
        if (own.length_slot != -1) {
          qbemt5(&c, op::mvn, own.length_slot, qqlsiz(own.length), at.length_slot, qqlsiz(at.length));
        }
      }
      return;
    }
    push_expression(c, sa::final_visit, node);
    const std::int32_t no_row = w.condition.false_label;
    open_subquery(c, query, class_single_value, no_row);
    // Set after open_subquery, so that the label goes into the subquery's record and not into the
    // outer one.
    w.q(9) = qbglno(&c);
    return;
  }
  if (sub != sa::final_visit) internal_error(c, routine_tag, err::switch_case);
  // Everything in the w.q words has to be read before qbqpop makes the outer query's record
  // current again.
  const TargetRecord found{w.q(17), w.q(18), w.q(19), w.q(20), 0};
  if (own.value != -1) {
    emit(c, op::mvb, {own.value, w.q(17), w.q(21)});
    if (own.length_slot != -1) qbemt5(&c, op::mvn, own.length_slot, qqlsiz(own.length), w.q(18), qqlsiz(w.q(19)));
  }
  qbqpop(&c);
  qbspop(&c);
  w.target = own.value != -1 ? TargetRecord{own.value, own.length_slot, own.length, 0, 0} : found;
}

}  // namespace conditions_impl

bool condition_kind(std::int32_t kind) {
  namespace ek = expr::kind_code;
  // The range covers AND, OR and the comparisons and depends on their being numbered next to each
  // other. A subquery is included although it yields a value, because its code is generated here
  // too.
  return (kind >= ek::and_ && kind <= ek::ge) || kind == ek::like || kind == ek::exists || kind == ek::is_null ||
         kind == ek::subquery;
}

void generate_condition(CompileContext& c, std::int32_t node, std::int32_t sub) {
  namespace ci = conditions_impl;
  namespace ek = expr::kind_code;
  switch (get_word(c, node, expr::kind)) {
    case ek::and_: ci::and_condition(c, node, sub); break;
    case ek::or_: ci::or_condition(c, node, sub); break;
    case ek::like: ci::like(c, node, sub); break;
    case ek::exists: ci::exists(c, node, sub); break;
    case ek::is_null: ci::null_test(c, node, sub); break;
    case ek::subquery: ci::scalar_subquery(c, node, sub); break;
    // Any kind not named above is treated as a comparison, so callers should pass only kinds that
    // condition_kind accepts.
    default: ci::comparison(c, node, sub); break;
  }
}

}  // namespace tavik::compiler::codegen
