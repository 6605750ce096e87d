// Arithmetic, concatenation, unary plus and minus and the numeric functions (families.h).
// Operands are generated first; the final visit finds the last one in the current target and
// the earlier ones on the generation stack, places the result and emits.
#include <array>

#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/codegen/assembly.h"
#include "compiler/optgen/codegen/families.h"
#include "compiler/optgen/codegen/opcodes.h"
#include "compiler/optgen/codegen/stacks.h"
#include "compiler/optgen/codegen/storage.h"
#include "compiler/optgen/codegen/type_codes.h"
#include "compiler/optgen/codegen/walk.h"

namespace tavik::compiler::codegen {
namespace arithmetic_gen {

namespace nw = node_word;
namespace ek = expr::kind_code;
namespace dt = data_type;
namespace tc = type_code;
namespace sa = sub_action;

// Data type code of an approximate result. In arithmetic() it picks the approximate_kind form of
// ADD, SUB, MUL and DIV.
constexpr std::int32_t approximate = 2;
constexpr std::int32_t approximate_kind = 1;  // first operand of ADD, SUB, MUL, DIV
constexpr std::int32_t exact_kind = 2;
// An exact result of this precision gets a TRN after every operation; at lower precisions only a
// division does.
constexpr std::int32_t widest_precision = 45;
// Type classes of datetimes and intervals.
constexpr std::int32_t date_class = 10;
constexpr std::int32_t time_class = 11;
constexpr std::int32_t timestamp_class = 12;
constexpr std::int32_t year_month_class = 26;
constexpr std::int32_t day_time_class = 27;
// NFC, TRU, TRG and TRT sub-codes.
constexpr std::int32_t nfc_ceiling = 21;
constexpr std::int32_t nfc_floor = 22;
constexpr std::int32_t nfc_abs = 23;
constexpr std::int32_t nfc_sign = 24;
constexpr std::int32_t tru_round = 3;
constexpr std::int32_t tru_truncate = 4;
constexpr std::int32_t trt_atan2 = 31;
constexpr std::int32_t trt_power = 32;

struct Type {
  std::int32_t code;
  std::int32_t length;
  std::int32_t scale;
};

// Follows the node's data_type word to its type record. Both offsets are relative to the current
// area, so the node's area must be current here.
Type type_of(CompileContext& c, std::int32_t node) {
  const std::int32_t t = get_word(c, node, expr::data_type);
  return {get_word(c, t, dt::code), get_word(c, t, dt::length), get_word(c, t, dt::scale)};
}

// Keeps the first three words only. A caller that needs word 3, as unary_minus does, must hold on
// to the whole record.
Location from_target(const TargetRecord& t) { return {t[0], t[1], t[2]}; }

// Takes back the operand that the second_operand visit saved. Each final visit that follows such a
// push must pop exactly once, or an enclosing expression would pop the wrong operand.
Location pop_operand(CompileContext& c) {
  TargetRecord saved{};
  qbgpop(&c, saved.data());
  return from_target(saved);
}

// The zero in word 3 matters: unary_minus reads it as leave to negate the value where it lies.
void result_target(CompileContext& c, const Location& d) {
  work_area(c).target = {d.value, d.length_slot, d.length, 0, 0};
}

bool interval_class(std::int32_t k) { return k == year_month_class || k == day_time_class; }

void move_number(CompileContext& c, const Location& to, const Location& from) {
  qbemt5(&c, op::mvn, to.value, to.length, from.value, from.length);
}

// DTA's sub-code of a datetime plus or minus an interval.
std::int32_t datetime_interval_code(std::int32_t result_class, bool minus, std::int32_t right_class) {
  // Any right class other than year_month_class counts as day-time. A date minus a year-month
  // interval gives 3, a timestamp plus a day-time interval gives 8; for a time the interval's
  // class makes no difference, so only 5 and 6 occur.
  const bool year_month = right_class == year_month_class;
  switch (result_class) {
    case date_class:
      return minus ? (year_month ? 3 : 4) : (year_month ? 1 : 2);
    case time_class:
      return minus ? 6 : 5;
    default:
      return minus ? (year_month ? 9 : 10) : (year_month ? 7 : 8);
  }
}

// DTD's sub-code of a datetime minus a datetime.
std::int32_t difference_code(std::int32_t left_class, std::int32_t result_class) {
  const bool year_month = result_class == year_month_class;
  switch (left_class) {
    case date_class:
      return year_month ? 1 : 2;
    case time_class:
      return 3;
    case timestamp_class:
      return year_month ? 4 : 5;
    default:
      return 0;
  }
}

// Copies the left operand into the result, then appends the right one with APX. For a type code
// outside the six string types it returns without emitting anything.
void concatenate(CompileContext& c, std::int32_t code, const Location& d, Location l, Location r) {
  const bool national = code == tc::nchar || code == tc::nvarchar;
  if (!national && code != tc::character && code != tc::varchar && code != tc::binary &&
      code != tc::varbinary)
    return;
  const bool varying = tc::varying(code);
  if (varying) {
    // -1 marks an operand without a length slot. The varying form names a slot for both operands,
    // so a fixed-length one gets a slot from its length. l and r are copies, so the caller's
    // locations stay as they were.
    if (l.length_slot == -1) l.length_slot = qbccvc(&c, l.length);
    if (r.length_slot == -1) r.length_slot = qbccvc(&c, r.length);
  }
  qbemt5(&c, national ? op::muc : op::mvc, d.value, d.length, l.value, l.length);
  const std::int32_t character_class = national ? 3 : 1;
  if (varying) {
    // Must come before APX, which is handed this slot along with d: at that point the result holds
    // just the left operand, so the slot must hold the left length.
    qbemt5(&c, op::mvn, d.length_slot, qqlsiz(d.length), l.length_slot, qqlsiz(l.length));
    qbemt8(&c, op::apx, d.value, d.length, d.length_slot, r.value, r.length, r.length_slot, character_class);
  } else {
    // APX gets the left operand's length here, not the result's: for a left operand of length 3
    // and a right one of length 5 it is given 3 for the destination, and -1 for both slots.
    qbemt8(&c, op::apx, d.value, l.length, -1, r.value, r.length, -1, character_class);
  }
}

void arithmetic(CompileContext& c, std::int32_t kind, std::int32_t node, const Location& d, const Location& l,
                const Location& r) {
  const std::int32_t result_class = get_word(c, node, expr::type_class);
  const std::int32_t left_class = get_word(c, get_word(c, node, expr::binary::left), expr::type_class);
  const std::int32_t right_class = get_word(c, get_word(c, node, expr::binary::right), expr::type_class);
  const Type t = type_of(c, node);
  const bool difference = interval_class(result_class) && left_class != result_class;
  // The DTA and exop forms below name only d and r, so d must already hold the left operand. DTD
  // names l and r itself and needs no such move.
  if (!difference) move_number(c, d, l);
  const auto to_interval = [&] { qbemt6(&c, op::dtt, d.value, d.length, t.length, t.scale, qqcdop(t.code)); };
  if (result_class == date_class || result_class == time_class || result_class == timestamp_class) {
    qbemt6(&c, op::dta, datetime_interval_code(result_class, kind == ek::subtract, right_class), d.value,
           d.length, r.value, r.length);
  } else if (difference) {
    qbemt9(&c, op::dtd, difference_code(left_class, result_class), d.value, d.length, t.scale, l.value,
           l.length, r.value, r.length);
    to_interval();
  } else if ((kind == ek::multiply || kind == ek::divide) && interval_class(result_class)) {
    // An interval multiplied or divided is computed in the approximate form, whatever its type
    // code; to_interval then applies the result type's length and scale to d in place.
    qbemt6(&c, exop(kind), approximate_kind, d.value, d.length, r.value, r.length);
    to_interval();
  } else if (t.code == approximate) {
    qbemt6(&c, exop(kind), approximate_kind, d.value, d.length, r.value, r.length);
  } else {
    qbemt6(&c, exop(kind), exact_kind, d.value, d.length, r.value, r.length);
    // With precision 20, for example, an addition ends after ADD, while a division still gets TRN
    // to bring d to the result's precision and scale.
    if (kind == ek::divide || t.length == widest_precision)
      qbemt5(&c, op::trn, d.value, d.length, t.length, t.scale);
  }
}

// Runs in three visits. Each one pushes its own continuation before the operand, so that the
// operand is generated first and its target is ready when the continuation runs.
void binary(CompileContext& c, std::int32_t kind, std::int32_t node, std::int32_t sub) {
  if (sub == sa::first_visit) {
    if (value_first_visit(c, node)) return;
    push_expression(c, sa::second_operand, node);
    push_expression(c, 0, get_word(c, node, expr::binary::left));
    return;
  }
  if (sub == sa::second_operand) {
    // Generating the right operand overwrites the current target, so the left one is saved first.
    qbgpsh(&c, work_area(c).target.data());
    push_expression(c, final_visit, node);
    push_expression(c, 0, get_word(c, node, expr::binary::right));
    return;
  }
  // The target holds the right operand and the stack the left one. Swapping these two reads would
  // reverse subtraction, division and concatenation.
  const Location r = from_target(work_area(c).target);
  const Location l = pop_operand(c);
  const Location d = place_result(c, node);
  if (kind == ek::concat) {
    concatenate(c, type_of(c, node).code, d, l, r);
  } else {
    arithmetic(c, kind, node, d, l, r);
  }
  result_target(c, d);
}

// With a single operand two visits are enough, and nothing goes on the generation stack.
void unary_minus(CompileContext& c, std::int32_t node, std::int32_t sub) {
  if (sub != final_visit) {
    if (value_first_visit(c, node)) return;
    push_expression(c, final_visit, node);
    push_expression(c, 0, get_word(c, node, expr::operand));
    return;
  }
  const TargetRecord operand = work_area(c).target;
  const Location o = from_target(operand);
  // -1 means the node has no place for its value yet. If it has one, the operand is moved there
  // even when it is a temporary.
  if (get_word(c, node, nw::value) == -1) {
    // In -(a + b), the addition leaves word 3 at 0 through result_target, so its result is negated
    // without a second temporary or a move.
    if (operand[3] == 0) {
      // The operand's own temporary: negated where it is.
      set_word(c, node, nw::value, o.value);
      set_word(c, node, nw::length_slot, -1);
      set_word(c, node, nw::length, o.length);
      qbemt3(&c, op::srs, o.value, o.length);
      result_target(c, o);
      return;
    }
    // Anything else (a column, a constant, a parameter, an accumulator) keeps its value.
    const std::int32_t precision = type_of(c, node).length;
    set_word(c, node, nw::value, qbsbal(&c, qqnwdt(precision)));
    set_word(c, node, nw::length_slot, -1);
    set_word(c, node, nw::length, precision);
  }
  // Read back from the node, so that a place set beforehand and one allocated just above are
  // handled alike.
  const Location d{get_word(c, node, nw::value), -1, get_word(c, node, nw::length)};
  move_number(c, d, o);
  // SRS names one location and changes it in place, hence the move before it.
  qbemt3(&c, op::srs, d.value, d.length);
  result_target(c, d);
}

// TRG's sub-code of the one-argument floating-point functions, by kind from 81.
constexpr std::array<std::int32_t, 15> trg_codes = {1, 2, 3, 0, 4, 5, 6, 13, 7, 8, 0, 9, 10, 11, 12};

// Uses the same three visits as binary(), also for functions with one argument or none: f is the
// first argument, a the second.
void numeric_function(CompileContext& c, std::int32_t kind, std::int32_t node, std::int32_t sub) {
  const std::int32_t first = get_word(c, node, expr::argument_1);
  const std::int32_t second = get_word(c, node, expr::argument_2);
  if (sub == sa::first_visit) {
    if (value_first_visit(c, node)) return;
    push_expression(c, sa::second_operand, node);
    if (first != 0) push_expression(c, 0, first);
    return;
  }
  if (sub == sa::second_operand) {
    // Done even when there is no first argument, so that the pop in the final visit always has its
    // match.
    qbgpsh(&c, work_area(c).target.data());
    push_expression(c, final_visit, node);
    if (second != 0) push_expression(c, 0, second);
    return;
  }
  // Only the two-argument functions use a; the other cases below work from f alone.
  const Location a = from_target(work_area(c).target);
  const Location f = pop_operand(c);
  const Location d = place_result(c, node);
  const std::int32_t precision = type_of(c, node).length;
  switch (kind) {
    case ek::round:
    case ek::truncate:
      move_number(c, d, f);
      qbemt7(&c, op::tru, kind == ek::round ? tru_round : tru_truncate, d.value, d.length, precision, a.value,
             a.length);
      break;
    case ek::mod:
      move_number(c, d, f);
      qbemt5(&c, op::mod, d.value, d.length, a.value, a.length);
      break;
    case ek::abs:
    case ek::sign:
      move_number(c, d, f);
      qbemt4(&c, op::nfc, kind == ek::abs ? nfc_abs : nfc_sign, d.value, d.length);
      break;
    case ek::floor:
    case ek::ceiling: {
      // Rounded at the argument's own precision, then moved to the result's.
      const Location t{qbsbal(&c, qqnwdt(f.length)), -1, f.length};
      // NFC works in place, so the argument is copied to a temporary first and keeps its own
      // value.
      move_number(c, t, f);
      qbemt4(&c, op::nfc, kind == ek::floor ? nfc_floor : nfc_ceiling, t.value, f.length);
      move_number(c, d, t);
      break;
    }
    case ek::irand:
      // Without an argument, f is just whatever the target held before, so it must not be used as
      // a seed.
      if (first != 0) qbemt3(&c, op::ras, f.value, f.length);
      qbemt3(&c, op::ran, d.value, d.length);
      break;
    case ek::datan2:
    case ek::dpower:
      // The arguments keep their source order, first then second; both functions depend on it.
      qbemt8(&c, op::trt, kind == ek::datan2 ? trt_atan2 : trt_power, d.value, d.length, f.value, f.length,
             a.value, a.length);
      break;
    default:
      // The index is the distance from dacos: dacos + 4 reads entry 4, sub-code 4. The table has
      // 15 entries, so a kind more than 14 above dacos would read past its end.
      qbemt6(&c, op::trg, trg_codes[static_cast<std::size_t>(kind - ek::dacos)], d.value, d.length, f.value,
             f.length);
      break;
  }
  result_target(c, d);
}

}  // namespace arithmetic_gen

// Returns false, with nothing pushed or emitted, for a kind that is not handled here. The range
// tests rely on the numbering of the kind codes: a new code placed inside a range would be routed
// here too.
bool generate_arithmetic(CompileContext& c, std::int32_t kind, std::int32_t node, std::int32_t sub) {
  namespace ek = expr::kind_code;
  namespace ag = arithmetic_gen;
  if (kind >= ek::add && kind <= ek::concat) {
    ag::binary(c, kind, node, sub);
  } else if (kind == ek::unary_plus) {
    // No final visit is pushed, so the operand's target simply stands as the result, and this
    // node's own value words are not set.
    push_expression(c, 0, get_word(c, node, expr::operand));
  } else if (kind == ek::unary_minus) {
    ag::unary_minus(c, node, sub);
  } else if ((kind >= ek::round && kind <= ek::truncate) || (kind >= ek::irand && kind <= ek::dtan)) {
    ag::numeric_function(c, kind, node, sub);
  } else {
    return false;
  }
  return true;
}

}  // namespace tavik::compiler::codegen
