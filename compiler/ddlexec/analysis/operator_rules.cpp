// The type rules of operators and built-in functions in definitions.
#include "compiler/ddlexec/analysis/operator_rules.h"

#include <array>
#include <utility>

#include "compiler/ddlexec/analysis/type_classes.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/workspace/compile_context.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler::ddl {

// Takes the place of the report from the node's two position words, so the node passed decides
// where the message points. A letter of 0 means a message without a parameter, and the item is
// then ignored.
void report_at_expression(CompileContext& c, std::int32_t node, std::int32_t code, char letter,
                          std::string_view item) {
  ParameterList items;
  if (letter != 0) items.add(letter, item);
  const std::array<std::int32_t, 2> where = {get_word(c, node, expr::position),
                                             get_word(c, node, expr::position + 1)};
  qqlilo(&c, where.data(), "QRT", code, severity_error, items.data(), 0, items.length());
}

namespace {

namespace tc = type_class;

// Operand words: the 1st, 2nd, 3rd and 4th operand of a node.
constexpr std::int32_t op1 = expr::operands;
// Operands lie in consecutive words, and a word of 0 marks an optional operand as absent. Which
// word holds what depends on the node's kind, so each rule below picks its own.
constexpr std::int32_t op2 = expr::operands + 1;
constexpr std::int32_t op3 = expr::operands + 2;
constexpr std::int32_t op4 = expr::operands + 3;

// The class of an absent node is 0, the same value the rules store for a refused expression.
std::int32_t cls(CompileContext& c, std::int32_t node) { return node != 0 ? get_word(c, node, expr::type_class) : 0; }
void set_cls(CompileContext& c, std::int32_t node, std::int32_t value) { set_word(c, node, expr::type_class, value); }
std::int32_t operand(CompileContext& c, std::int32_t node, std::int32_t word) { return get_word(c, node, word); }

// Relies on the classes from integer to exact having consecutive values. tc::unknown passes, so an
// operand of that class is not refused.
bool numeric(std::int32_t k) { return k == tc::unknown || (k >= tc::integer && k <= tc::exact) || k == tc::numeric; }
// The strict form, without tc::unknown: qrabix reorders operands on its answer and must do so only
// for a real number.
bool number_class(std::int32_t k) { return (k >= tc::integer && k <= tc::exact) || k == tc::numeric; }
bool character(std::int32_t k) { return k == tc::unknown || k == tc::character || k == tc::national; }
bool character_or_binary(std::int32_t k) { return character(k) || k == tc::binary; }
bool binary(std::int32_t k) { return k == tc::unknown || k == tc::binary; }
// This test and datetime below do not let tc::unknown pass, unlike the numeric, character and
// binary tests.
bool interval(std::int32_t k) { return k == tc::year_month || k == tc::day_time; }
bool datetime(std::int32_t k) { return k == tc::date || k == tc::time || k == tc::timestamp; }

// The declared type code of an operand (word 1 of its data-type node), 0 without one.
std::int32_t declared_code(CompileContext& c, std::int32_t node) {
  // The declared code is finer than the class: it tells a DAY interval from an HOUR interval,
  // which share the class tc::day_time.
  const std::int32_t type = get_word(c, node, expr::data_type);
  return type != 0 ? get_word(c, type, data_type::code) : 0;
}

// Checks the operand at `word` with the test; refuses it with N = expected. True when it passed.
template <class Test>
bool require(CompileContext& c, std::int32_t node, std::int32_t word, Test test, std::string_view expected) {
  const std::int32_t x = operand(c, node, word);
  if (test(cls(c, x))) return true;
  // The report points at the operand, not at the operator, so two bad operands of one node give
  // two distinct places.
  report_at_expression(c, x, rule_msg::operand_type, 'N', expected);
  return false;
}

// The declared code of an interval of days alone; qrgext offers only the day field for it.
constexpr std::int32_t interval_day = 15;

// The declared types that a datetime and an interval may be added in.
bool datetime_interval_match(std::int32_t datetime_code, std::int32_t interval_code) {
  // The interval must be made of fields that the datetime has. A date (10) takes year-month
  // intervals and plain days, so adding INTERVAL '1' DAY passes and adding hours does not. A time
  // (11) takes day-time intervals other than plain days, and a timestamp (12) takes both classes.
  const std::int32_t k = qrgbtp(interval_code);
  switch (datetime_code) {
    case 10: return k == tc::year_month || interval_code == interval_day;
    case 11: return k == tc::day_time && interval_code != interval_day;
    case 12: return interval(k);
    default: return false;
  }
}

}  // namespace
}  // namespace tavik::compiler::ddl

using namespace tavik::compiler;
using namespace tavik::compiler::ddl;

// Both operands must have their classes before this runs, since the node's class is derived from
// them. The cases are tried in order and each one returns, so a later case may count on the
// earlier ones not applying. A refusal stores class 0, which keeps the operators above from
// reporting the same problem again.
void qrabix(CompileContext* context, std::int32_t node) {
  CompileContext& c = *context;
  const std::int32_t kind = get_word(c, node, expr::kind);
  std::int32_t l = operand(c, node, op1);
  std::int32_t r = operand(c, node, op2);
  const std::int32_t qualifier = get_word(c, node, expr::data_type);
  constexpr std::int32_t subtract = 2;
  // (L - R) followed by an interval qualifier: the difference of two datetimes.
  if (kind == subtract && qualifier != 0) {
    // q starts as the class of the interval asked for and drops to 0 on a refusal, so it ends up
    // as the node's class.
    std::int32_t q = qrgbtp(get_word(c, qualifier, data_type::code));
    // Both operands are looked at even if the first is refused, so that one pass reports both.
    for (const std::int32_t x : {l, r}) {
      if (!datetime(cls(c, x))) {
        report_at_expression(c, x, rule_msg::operand_type, 'N', "DATETIME");
        q = 0;
      }
    }
    if (q != 0 && qrcoty(cls(c, l), cls(c, r)) == 0) {
      report_at_expression(c, node, rule_msg::not_comparable);
      q = 0;
    } else if (q != 0 && cls(c, l) == tc::time && q == tc::year_month) {
      // Two times differ by less than a day, so their difference cannot be expressed in years or
      // months.
      report_at_expression(c, node, rule_msg::operand_type, 'N', "SHORT INTERVAL");
      q = 0;
    }
    set_cls(c, node, q);
    return;
  }
  if (kind >= 102) {
    set_cls(c, node, 0);
    return;
  }
  // An operand without a class has nothing to test. This comes before the AND and OR case, so such
  // a condition gets class 0 too, not tc::truth.
  if (cls(c, l) == 0 || cls(c, r) == 0) {
    set_cls(c, node, 0);
    return;
  }
  if (kind == 8 || kind == 9) {
    set_cls(c, node, tc::truth);
    return;
  }
  constexpr std::int32_t add = 1, multiply = 3, divide = 4, concatenate = 5;
  // The datetime or the interval comes first.
  if ((kind == add && interval(cls(c, l)) && datetime(cls(c, r))) ||
      (kind == multiply && number_class(cls(c, l)) && interval(cls(c, r)))) {
    // The swap is made in the tree, so later readers also find INTERVAL + DATE as DATE + INTERVAL
    // and 3 * INTERVAL as INTERVAL * 3. It must precede the reading of a and b below, which expect
    // the leading operand on the left.
    set_word(c, node, op1, r);
    set_word(c, node, op2, l);
    std::swap(l, r);
  }
  if (kind == add || kind == multiply || kind == divide) {
    // Sums, products and quotients of two non-negative values stay non-negative. Subtraction is
    // left out, since 1 - 2 is negative.
    const bool both = get_word(c, l, expr::non_negative) == 1 && get_word(c, r, expr::non_negative) == 1;
    set_word(c, node, expr::non_negative, both ? 1 : 0);
  }
  const std::int32_t a = cls(c, l);
  const std::int32_t b = cls(c, r);
  if (kind >= 10 && kind <= 15) {
    const bool ok = qrcoty(a, b) != 0;
    if (!ok) report_at_expression(c, node, rule_msg::not_comparable);
    set_cls(c, node, ok ? tc::truth : 0);
    return;
  }
  if (kind == concatenate) {
    bool ok;
    // The left operand decides the family: after a binary one the right must be binary, otherwise
    // both must be character strings.
    if (a == tc::binary) {
      ok = require(c, node, op2, binary, "BINARY");
      set_cls(c, node, ok ? tc::binary : 0);
    } else {
      ok = require(c, node, op1, character, "CHARACTER");
      // require stands before ok in the condition, so the second operand is checked and reported
      // even when the first has failed.
      ok = require(c, node, op2, character, "CHARACTER") && ok;
      set_cls(c, node, ok ? tc::character : 0);
    }
    return;
  }
  if ((kind == add || kind == subtract) && datetime(a)) {
    bool ok = require(c, node, op2, interval, "INTERVAL");
    // The declared codes are compared because the classes are too coarse here. The result keeps
    // the class of the datetime.
    if (ok && !datetime_interval_match(declared_code(c, l), declared_code(c, r))) {
      report_at_expression(c, node, rule_msg::not_comparable);
      ok = false;
    }
    set_cls(c, node, ok ? a : 0);
    return;
  }
  // An interval on the left can be combined with an interval of its own class by + or -, or scaled
  // by a number. A number divided by an interval is not swapped above, so it falls through to the
  // numeric test and is refused there.
  if (interval(a)) {
    bool ok;
    if (kind == add || kind == subtract) {
      ok = require(c, node, op2, interval, "INTERVAL");
      if (ok && a != b) {
        report_at_expression(c, node, rule_msg::not_comparable);
        ok = false;
      }
    } else {
      ok = require(c, node, op2, numeric, "NUMERIC");
    }
    set_cls(c, node, ok ? a : 0);
    return;
  }
  bool ok = require(c, node, op1, numeric, "NUMERIC");
  ok = require(c, node, op2, numeric, "NUMERIC") && ok;
  std::int32_t result = 0;
  // Approximate wins over everything, integer needs two integers, and the rest is exact: integer +
  // exact gives exact, exact + approximate gives approximate.
  if (ok) result = (a == tc::approximate || b == tc::approximate) ? tc::approximate
                   : (a == tc::integer && b == tc::integer)      ? tc::integer
                                                                  : tc::exact;
  set_cls(c, node, result);
}

// Except for the two kinds that keep their operand's class, the result class is fixed by the
// function. It is set even after a refusal, so the expression around it is still checked.
void qraunx(CompileContext* context, std::int32_t node) {
  CompileContext& c = *context;
  const std::int32_t x = cls(c, operand(c, node, op1));
  if (x == 0) {
    set_cls(c, node, 0);
    return;
  }
  switch (get_word(c, node, expr::kind)) {
    case 6:
    case 7: {
      // Intervals may carry a sign too, and the result keeps the operand's class, so a negated
      // interval can still be added to a date.
      const bool ok = require(c, node, op1, [](std::int32_t k) { return numeric(k) || interval(k); }, "NUMERIC");
      set_cls(c, node, ok ? x : 0);
      return;
    }
    case 41:
    case 42:
    case 53:
      require(c, node, op1, character, "CHARACTER");
      set_cls(c, node, tc::character);
      return;
    case 48:
      require(c, node, op1, numeric, "INTEGER");
      set_cls(c, node, tc::character);
      return;
    case 61:
    case 71:
    case 76:
    case 77:
      require(c, node, op1, character_or_binary, "CHARACTER");
      set_cls(c, node, tc::integer);
      return;
    default:  // DAYOFWEEK, DAYOFYEAR, WEEK
      // A TIME is refused, as it has no day to count from.
      require(c, node, op1, [](std::int32_t k) { return k == tc::date || k == tc::timestamp; },
              "DATE or TIMESTAMP");
      set_cls(c, node, tc::integer);
  }
}

// The two strings are in the first and fourth operand words. The result is a truth value even
// after a refusal, so the conditions around it are still analysed.
void qralik(CompileContext* context, std::int32_t node) {
  CompileContext& c = *context;
  require(c, node, op1, character, "CHARACTER");
  require(c, node, op4, character, "CHARACTER");
  set_cls(c, node, tc::truth);
}

void qrasub(CompileContext* context, std::int32_t node) {
  CompileContext& c = *context;
  require(c, node, op1, character_or_binary, "CHARACTER");
  require(c, node, op2, numeric, "INTEGER");
  // The third operand is optional and must be tested for 0 first, since require would otherwise
  // treat node 0 as an operand.
  if (operand(c, node, op3) != 0) require(c, node, op3, numeric, "INTEGER");
  set_cls(c, node, cls(c, operand(c, node, op1)) == tc::binary ? tc::binary : tc::character);
}

void qratrm(CompileContext* context, std::int32_t node) {
  CompileContext& c = *context;
  require(c, node, op3, character_or_binary, "CHARACTER");
  if (operand(c, node, op2) != 0) require(c, node, op2, character, "CHARACTER");
  set_cls(c, node, tc::character);
}

// One rule serves two shapes: kind 51 takes strings as its second and third operands, the other
// kinds take numbers there.
void qrastf(CompileContext* context, std::int32_t node) {
  CompileContext& c = *context;
  constexpr std::int32_t replace = 51;
  require(c, node, op1, character_or_binary, "CHARACTER");
  const bool is_replace = get_word(c, node, expr::kind) == replace;
  for (const std::int32_t word : {op2, op3}) {
    if (operand(c, node, word) == 0) continue;
    if (is_replace) {
      require(c, node, word, character_or_binary, "CHARACTER");
    } else {
      require(c, node, word, numeric, "INTEGER");
    }
  }
  // The fourth operand is looked at only when the third is present.
  if (operand(c, node, op3) != 0 && operand(c, node, op4) != 0)
    require(c, node, op4, character_or_binary, "CHARACTER");
  set_cls(c, node, cls(c, operand(c, node, op1)) == tc::binary ? tc::binary : tc::character);
}

void qrapos(CompileContext* context, std::int32_t node) {
  CompileContext& c = *context;
  // A binary first operand demands a binary second one; otherwise both must be character strings.
  if (cls(c, operand(c, node, op1)) == tc::binary) {
    require(c, node, op2, binary, "BINARY");
  } else {
    require(c, node, op1, character, "CHARACTER");
    require(c, node, op2, character, "CHARACTER");
  }
  set_cls(c, node, tc::integer);
}

// Answers whether a type has the field, and if so replaces *length and *scale with those of the
// extracted value. For type 22 with length 10 and scale 3, the day gets 10 - 3 - 5 = 2 digits and
// the second 3 + 2 = 5.
std::int32_t qrgext(std::int32_t type_code, std::int32_t field, std::int32_t* length, std::int32_t* scale) {
  // The values run on from 13, so month is 14 and second is 18; the order of the names must stay
  // as it is.
  enum : std::int32_t { year = 13, month, day, hour, minute, second };
  const std::int32_t l = *length;
  const std::int32_t s = *scale;
  // Stays -1 when the type does not offer the field.
  std::int32_t result = -1;
  const auto fields = [&](std::initializer_list<std::pair<std::int32_t, std::int32_t>> offered) {
    for (const auto& [f, n] : offered)
      if (f == field) result = n;
  };
  switch (type_code) {
    case 10: fields({{year, 4}, {month, 2}, {day, 2}}); break;
    case 11: fields({{hour, 2}, {minute, 2}, {second, s + 2}}); break;
    case 12: fields({{year, 4}, {month, 2}, {day, 2}, {hour, 2}, {minute, 2}, {second, s + 2}}); break;
    case 13: fields({{year, l - 2}}); break;
    case 14: fields({{month, l}}); break;
    case 15: fields({{day, l - 5}}); break;
    case 16: fields({{hour, l - 4}}); break;
    case 17: fields({{minute, l - 2}}); break;
    case 18: fields({{second, l}}); break;
    case 19: fields({{year, l - 2}, {month, 2}}); break;
    case 20: fields({{day, l - 5}, {hour, 2}}); break;
    case 21: fields({{day, l - 5}, {hour, 2}, {minute, 2}}); break;
    case 22: fields({{day, l - s - 5}, {hour, 2}, {minute, 2}, {second, s + 2}}); break;
    case 23: fields({{hour, l - 4}, {minute, 2}}); break;
    case 24: fields({{hour, l - s - 4}, {minute, 2}, {second, s + 2}}); break;
    case 25: fields({{minute, l - s - 2}, {second, s + 2}}); break;
    default: break;
  }
  // Also catches a length that comes out negative, such as 4 - 5 for type 15. Both outputs are
  // still untouched here, so the caller keeps its values on a refusal.
  if (result < 0) return 0;
  *length = result;
  // Only seconds have a fraction; any other field is a whole number whatever the scale of its
  // source.
  if (field != second) *scale = 0;
  return 1;
}

void qraext(CompileContext* context, std::int32_t node) {
  CompileContext& c = *context;
  // The source is the second operand. The first operand word holds the field's number, not a node,
  // and must not be followed as one.
  const std::int32_t source = operand(c, node, op2);
  const std::int32_t k = cls(c, source);
  if (k == 0) {
    set_cls(c, node, 0);
    return;
  }
  if (!datetime(k) && !interval(k)) {
    report_at_expression(c, source, rule_msg::operand_type, 'N', "DATETIME or INTERVAL");
    set_cls(c, node, 0);
    return;
  }
  // Without a data-type node the declared code is 0, which qrgext refuses for every field, so the
  // source needs a declared type as well as a class.
  const std::int32_t type = get_word(c, source, expr::data_type);
  std::int32_t length = type != 0 ? get_word(c, type, data_type::length) : 0;
  std::int32_t scale = type != 0 ? get_word(c, type, data_type::scale) : 0;
  if (qrgext(declared_code(c, source), get_word(c, node, op1), &length, &scale) == 0) {
    // Reported at the EXTRACT node, since the fault lies in the pairing of field and type and not
    // in the source alone.
    report_at_expression(c, node, rule_msg::extract_field);
    set_cls(c, node, 0);
    return;
  }
  // SECOND from a TIME of scale 2 keeps that scale and is exact, while YEAR from a TIMESTAMP has
  // scale 0 and is an integer.
  set_cls(c, node, scale > 0 ? tc::exact : tc::integer);
}

void qramfn(CompileContext* context, std::int32_t node) {
  CompileContext& c = *context;
  enum : std::int32_t { round = 64, mod = 65, abs = 66, floor = 67, ceiling = 68, sign = 69, truncate = 70 };
  const std::int32_t kind = get_word(c, node, expr::kind);
  // Either operand may be absent. The kind changes only the word shown in the report; the test is
  // the same for all functions.
  if (operand(c, node, op1) != 0) require(c, node, op1, numeric, kind == mod ? "INTEGER" : "NUMERIC");
  if (operand(c, node, op2) != 0)
    require(c, node, op2, numeric, kind == round || kind == mod || kind == truncate ? "INTEGER" : "NUMERIC");
  // The result class follows from the function alone, not from its operands, so ABS of an integer
  // is classed as exact.
  const bool integer_result = kind == mod || kind == floor || kind == ceiling || kind == sign;
  set_cls(c, node, integer_result ? tc::integer : tc::exact);
}
