// Expression typing rules shared by the analysers of semantic analysis.
#include "compiler/front/semantic/typing_rules.h"

#include <algorithm>
#include <array>

#include "compiler/front/semantic/analyser_support.h"
#include "compiler/front/semantic/analysers.h"
#include "compiler/front/semantic/walk_internal.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/operation_collation.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"

namespace {

using namespace tavik::compiler;
using namespace tavik::compiler::analysis;
namespace k = expr::kind_code;

constexpr std::int32_t marker_type_unknown = -12262;  // "The type of the parameter marker cannot be determined"
constexpr std::int32_t negative_divide_scale = -12266;  // "Decimal divide operation invalid because the result" ...
// The constant shares its name with the namespace of modes. A name before :: is looked up among
// namespaces and types, so unknown_mode::error still finds the mode, while the bare name in this
// file is the error number.
constexpr std::int32_t unknown_mode = -19220;           // "QMA: qmdunk"

// Bounds of the types that operands are given (beside max_precision, the decimal digits):
// character lengths in bytes and national lengths in characters.
constexpr std::int32_t max_char_length = 15'000;
constexpr std::int32_t max_national_length = 5'000;
// The digits of REAL and DOUBLE PRECISION, to which a CASE result's float precision is
// rounded up, and the least precision of a float result and of a quotient.
constexpr std::int32_t real_digits = 7;
constexpr std::int32_t double_digits = 16;
constexpr std::int32_t min_result_digits = 15;

constexpr bool is_character(std::int32_t code) { return code == ctype::character || code == ctype::varchar; }
constexpr bool is_national(std::int32_t code) { return code == ctype::nchar || code == ctype::nvarchar; }
constexpr bool is_binary(std::int32_t code) { return code == ctype::binary || code == ctype::varbinary; }
constexpr bool is_exact(std::int32_t code) { return code == ctype::integer || code == ctype::decimal; }

// --- Interval fields ---------------------------------------------------------------------------
// Fields in their order; a year-month interval spans YEAR-MONTH, a day-time one DAY-SECOND.
enum Field : std::int32_t { year, month, day, hour, minute, second, no_field };

// Subtracting this from a field code gives the Field value, so 13 becomes year (0) and 18 becomes
// second (5).
constexpr std::int32_t first_field_code = 13;  // EXTRACT's field codes are 13 YEAR ... 18 SECOND

// Both ends are inclusive and lead does not come after trail. Containment and covering can
// therefore be computed by comparing Field values, which is why the enumerators must stay in order
// from largest unit to smallest.
struct Span {
  Field lead;
  Field trail;
};

// Leading and trailing field of interval codes 13-25.
constexpr std::array<Span, 13> interval_spans = {{
    {year, year}, {month, month}, {day, day}, {hour, hour}, {minute, minute}, {second, second},
    {year, month}, {day, hour}, {day, minute}, {day, second}, {hour, minute}, {hour, second}, {minute, second},
}};

constexpr bool is_interval(std::int32_t code) {
  return code >= ctype::interval_year && code <= ctype::interval_minute_to_second;
}
// There is no range check here: the code must have passed is_interval first, or the index leaves
// the table. The table order must match the type codes; code 19, for example, is index 6, YEAR TO
// MONTH.
constexpr Span span_of(std::int32_t code) {
  return interval_spans[static_cast<std::size_t>(code - ctype::interval_year)];
}
// Testing the leading field is enough to classify a whole span, because no span in the table
// crosses from MONTH into DAY.
constexpr bool year_month(Field f) { return f <= month; }

// Digits that a value of the field adds below it when counted in the smallest unit of its
// class (months, or seconds).
constexpr std::int32_t unit_digits(Field f) {
  // The digits are those of the conversion factor: 12 months in a year take 2, 86,400 seconds in a
  // day take 5, 3,600 in an hour take 4 and 60 in a minute take 2. MONTH and SECOND are the units
  // themselves and add nothing.
  switch (f) {
    case year:
      return 2;
    case day:
      return 5;
    case hour:
      return 4;
    case minute:
      return 2;
    default:
      return 0;
  }
}

// --- Unknown operands ---------------------------------------------------------------------------

// The operand that a value holder stands for, else the node itself.
std::int32_t through_holder(CompileContext& c, std::int32_t node) {
  // Just one level is followed. A holder whose operand word is 0 stands for itself, so the result
  // can be used as a node without a further test.
  if (kind_of(c, node) != k::holder) return node;
  const std::int32_t operand = get_word(c, node, expr::operand);
  return operand != 0 ? operand : node;
}

// A holder takes the type of the operand that was typed in its place.
void update_holder(CompileContext& c, std::int32_t holder, std::int32_t operand) {
  // The nodes are equal when through_holder found nothing beneath, and then the type is already in
  // place.
  if (holder == operand) return;
  give_type(c, holder, get_word(c, operand, expr::data_type), class_of(c, operand));
}

// The fallback of an operand that nothing else types. `national_beside`: mode 1 gives a
// national type (first operand beside a national one); `first`: modes 4 and 5 apply.
void type_by_mode(CompileContext& c, std::int32_t node, std::int32_t mode, bool national_beside, bool first) {
  // A mode that can be applied returns from its case; a break leads to the internal error below
  // the switch.
  switch (mode) {
    case unknown_mode::error:
      analysis::report_at(c, node, expr::position, marker_type_unknown);
      // Class none is no longer class unknown. When both operands are unknown and the first is
      // reported here, type_second copies the first's words instead of reporting a second time,
      // except under concat.
      set_word(c, node, expr::type_class, tclass::none);
      return;
    case unknown_mode::varchar:
      // type_second passes false here, so a second operand gets VARCHAR in this mode whatever
      // stands beside it.
      if (national_beside) {
        give_type(c, node, new_type(c, {ctype::nvarchar, max_national_length, -1, 0}), tclass::national);
      } else {
        give_type(c, node, new_type(c, {ctype::varchar, max_char_length, -1, 0}), tclass::character);
      }
      return;
    case unknown_mode::decimal:
      give_type(c, node, new_type(c, {ctype::decimal, max_precision, 0, 0}), tclass::numeric);
      return;
    case unknown_mode::integer:
      give_type(c, node, new_type(c, {ctype::integer, 10, 0, subcode::integer}), tclass::numeric);
      return;
    case unknown_mode::national:
      // The national and binary modes are accepted for a first operand; for a second one they end
      // in the internal error.
      if (!first) break;
      give_type(c, node, new_type(c, {ctype::nvarchar, max_national_length, -1, 0}), tclass::national);
      return;
    case unknown_mode::binary:
      if (!first) break;
      give_type(c, node, new_type(c, {ctype::binary, max_char_length, 0, 0}), tclass::binary);
      return;
    default:
      break;
  }
  internal_error(c, "QMA: qmdunk", unknown_mode);
}

// The first operand of unknown type takes the second's type (step 2 of qmdunk).
void type_first(CompileContext& c, std::int32_t op, std::int32_t a, std::int32_t b, std::int32_t mode) {
  // The other operand decides unless it is itself unknown, is a NULL literal, or the operation is
  // a concatenation, where one side's type says nothing about the other's length. Those three
  // cases go to the mode.
  const std::int32_t b_class = class_of(c, b);
  if (b_class != tclass::unknown && kind_of(c, b) != k::null_value && op != k::concat) {
    // Assignment and cast take the other side's type as it stands, while arithmetic and comparison
    // get a widened type, so that a marker beside DECIMAL(3,0) is not limited to three digits.
    if (b_class == tclass::numeric && op != k::assignment && op != k::cast) {
      // Room for every digit the other side may have left of its point.
      const Type t = type_of(c, b);
      // Beside a DECIMAL(7,2) the operand gets scale 2 and a precision of max_precision - 2.
      // type_second does not subtract the scale.
      give_type(c, a, new_type(c, {t.code, max_precision - t.scale, t.scale, t.subcode}), b_class);
    } else {
      give_type(c, a, get_word(c, b, expr::data_type), b_class);
    }
    return;
  }
  // A national class gets this far just for a concatenation or a NULL literal, since other
  // national operands have already given their type above.
  type_by_mode(c, a, mode, b_class == tclass::national, true);
}

// The second operand of unknown type takes the first's type (step 3 of qmdunk).
void type_second(CompileContext& c, std::int32_t op, std::int32_t a, std::int32_t b, std::int32_t mode) {
  // This runs after type_first, so the class read here may be one that the first operand has only
  // just been given, from the mode for instance.
  const std::int32_t a_class = class_of(c, a);
  if (a_class == tclass::unknown || op == k::concat) {
    type_by_mode(c, b, mode, false, false);
    return;
  }
  const Type t = type_of(c, a);
  // Unlike type_first, this widens the type for a cast too; assignment alone keeps the first
  // operand's exact numeric type.
  if (a_class == tclass::numeric && op != k::assignment) {
    give_type(c, b, new_type(c, {t.code, max_precision, t.scale, t.subcode}), a_class);
  } else if (a_class == tclass::character && op == k::like) {
    // A pattern may be longer than the value it is matched against.
    const std::int32_t length = std::min(3 * t.length + 1, max_char_length);
    // A value of length 10 gives a pattern length of 31; length 5,000 would give 15,001 and is cut
    // to 15,000. The pattern is typed as character even when the value is varchar.
    give_type(c, b, new_type(c, {ctype::character, length, t.scale, t.subcode}), a_class);
  } else {
    give_type(c, b, get_word(c, a, expr::data_type), a_class);
    if (op == k::assignment && kind_of(c, a) == k::column && is_parameter_marker(c, b)) {
      // A marker assigned to a column describes itself as that column.
      set_word(c, b, expr::nullable, get_word(c, a, expr::nullable));
      set_word(c, b, expr::non_negative, get_word(c, a, expr::non_negative));
      const std::int32_t stats = get_word(c, a, expr::column::statistics);
      // A statistics word of 0 means there is nothing to read, and it must be tested before the
      // reference is followed. A domain id below 1 leaves the marker's word untouched.
      const std::int32_t domain = stats != 0 ? get_word(c, stats, column_stats::domain_id) : 0;
      if (domain >= 1) set_word(c, b, expr::host::analysis_25, domain);
    }
  }
}

// --- Markers typed by their context (qmchos) -----------------------------------------------------

// The type a marker takes from the source operand, and the class that goes with it.
void take_type_of(CompileContext& c, std::int32_t target, std::int32_t source) {
  const Type s = type_of(c, source);
  // An existing type node is overwritten in place, so other nodes that refer to it see the change
  // as well. Its subcode is not written here and keeps its former value.
  std::int32_t type = get_word(c, target, expr::data_type);
  if (type == 0) {
    type = new_type(c, {});
    set_word(c, target, expr::data_type, type);
  }
  // The target's former type is read before it is overwritten, because the last branch below keeps
  // its length.
  const Type own = read_type(c, type);
  std::int32_t length = s.length;
  std::int32_t scale = s.scale;
  std::int32_t type_class = type_class_of(s.code);
  if ((s.code >= ctype::integer && s.code <= ctype::decimal) ||
      (s.code >= ctype::first_datetime && s.code <= ctype::last_datetime)) {
    length = std::min(length, max_precision);
  } else if (is_character(s.code)) {
    length = std::min(length, max_char_length);
    scale = -1;
  } else if (is_binary(s.code)) {
    length = std::min(length, max_char_length);
  } else if (is_national(s.code)) {
    length = std::min(length, max_national_length);
    scale = -1;
  } else if (s.code == ctype::blob || s.code == ctype::clob || s.code == ctype::nclob) {
    // Large objects keep their length as it is.
  } else {
    // For the remaining codes the source still supplies code and scale, but the length stays the
    // target's own, capped, and the class becomes none.
    length = std::min(own.length, max_precision);
    type_class = tclass::none;
  }
  set_word(c, type, data_type::code, s.code);
  set_word(c, type, data_type::length, length);
  set_word(c, type, data_type::scale, scale);
  set_word(c, target, expr::type_class, type_class);
}

// --- Result types -------------------------------------------------------------------------------

// Arithmetic of exact numbers; {} with code 0 when a division's scale would be negative.
Type exact_arithmetic(std::int32_t op, const Type& a, const Type& b) {
  std::int32_t p = 0;
  std::int32_t s = 0;
  switch (op) {
    case k::add:
    case k::subtract:
      // The larger scale and the larger integer part are kept, plus one digit for a carry: (7,2) +
      // (5,4) has scale 4 and 5 integer digits, so the result is (10,4).
      s = std::max(a.scale, b.scale);
      p = std::min(s + 1 + std::max(a.length - a.scale, b.length - b.scale), max_precision);
      break;
    case k::multiply:
      // Precisions and scales add up and are capped separately: (7,2) * (5,4) gives (12,6).
      p = std::min(a.length + b.length, max_precision);
      s = std::min(a.scale + b.scale, max_precision);
      break;
    default:  // divide
      p = std::clamp(a.length + b.length, min_result_digits, max_precision);
      // The digits left after the dividend's integer part and the divisor's scale become the
      // fraction: (7,2) / (5,4) has p = 15 and s = 15 - 7 + 2 - 4 = 6. With a maximum of 45,
      // (40,0) / (20,10) gives s = 45 - 40 + 0 - 10 = -5, which is refused.
      s = p - a.length + a.scale - b.scale;
      if (s < 0) return {};
      break;
  }
  if (a.code == ctype::integer && b.code == ctype::integer) {
    // An integer quotient has no fraction, so the fraction's digits are taken off again. For two
    // integers of 10 digits p is 20 and s is 10, which leaves 10, the dividend's own length.
    if (op == k::divide) p -= s;
    return {ctype::integer, p, 0, 0};
  }
  return {ctype::decimal, p, s, 0};
}

}  // namespace

namespace tavik::compiler {

void type_marker_from(CompileContext& c, std::int32_t marker, std::int32_t source) {
  take_type_of(c, marker, source);
}

// Datetime types and large objects use their own code as their class, so DATE and TIME, for
// instance, are different classes, whereas the fixed and varying forms of a string share one.
std::int32_t type_class_of(std::int32_t code) {
  switch (code) {
    case ctype::integer:
    case ctype::approximate:
    case ctype::decimal:
      return tclass::numeric;
    case ctype::character:
    case ctype::varchar:
      return tclass::character;
    case ctype::date:
    case ctype::time:
    case ctype::timestamp:
    case ctype::blob:
    case ctype::clob:
    case ctype::nclob:
      return code;
    case ctype::binary:
    case ctype::varbinary:
      return tclass::binary;
    case ctype::nchar:
    case ctype::nvarchar:
      return tclass::national;
    default:
      if (is_interval(code)) return year_month(span_of(code).lead) ? tclass::year_month : tclass::day_time;
      return tclass::none;
  }
}

}  // namespace tavik::compiler

// Operands are examined beneath their holders, and a type given there is copied up to the holder.
// The first operand is settled before the second, because the second may take the type the first
// has just received. Collation is handled last and also runs when neither operand was unknown.
void qmdunk(CompileContext* ctx, std::int32_t op, std::int32_t a, std::int32_t b, std::int32_t mode) {
  CompileContext& c = *ctx;
  const std::int32_t first = through_holder(c, a);
  const std::int32_t second = through_holder(c, b);
  if (class_of(c, first) == tclass::unknown) {
    type_first(c, op, first, second, mode);
    update_holder(c, a, first);
  }
  // When both arguments lead to the same node, the first step has already dealt with it, and a
  // node must not serve as the source of its own type.
  if (class_of(c, second) == tclass::unknown && second != first) {
    type_second(c, op, first, second, mode);
    update_holder(c, b, second);
  }
  qmcoll(ctx, first, collation_operation::tail, second, 0);
}

void qmchos(CompileContext* ctx, std::int32_t op, std::int32_t a, std::int32_t b) {
  CompileContext& c = *ctx;
  if (c.compile_mode != mode_typed_markers || op > k::like) return;
  const bool a_marker = kind_of(c, a) == k::host_variable;
  const bool b_marker = kind_of(c, b) == k::host_variable;
  const std::int32_t a_class = class_of(c, a);
  const std::int32_t b_class = class_of(c, b);
  // The rule needs exactly one host variable, two operands that have a class, and classes that
  // differ. Operands of equal class keep the types they have.
  if (a_marker == b_marker || a_class == 0 || b_class == 0 || a_class == b_class) return;
  const std::int32_t marker = a_marker ? a : b;
  const std::int32_t other = a_marker ? b : a;
  const std::int32_t other_class = a_marker ? b_class : a_class;
  switch (op) {
    case k::assignment:
      return take_type_of(c, b, a);
    case k::add:
    case k::subtract:
    case k::multiply:
    case k::divide:
      // Beside a date or an interval the marker keeps its type, since the other operand of such
      // arithmetic need not be of the same type.
      if (other_class == tclass::numeric) take_type_of(c, marker, other);
      return;
    case k::concat:
    case k::like:
      // A national operand does not pass its type on here; the marker keeps its own.
      if (other_class == tclass::character) take_type_of(c, marker, other);
      return;
    case k::eq:
    case k::ne:
    case k::lt:
    case k::gt:
    case k::le:
    case k::ge:
      return take_type_of(c, marker, other);
    default:
      return;
  }
}

std::int32_t qmicst(CompileContext* ctx, std::int32_t operand) {
  CompileContext& c = *ctx;
  // The type is edited as a local copy and written to a new node, so the operand's own type node
  // stays as it was.
  Type t = type_of(c, operand);
  switch (t.code) {
    case ctype::character:
    case ctype::varchar:
      // A national character holds at most 5,000: a longer text keeps its own type.
      if (t.length > max_national_length) return operand;
      t.code = t.code == ctype::character ? ctype::nchar : ctype::nvarchar;
      break;
    case ctype::nchar:
      t.code = ctype::character;
      break;
    case ctype::nvarchar:
      t.code = ctype::varchar;
      break;
    default:
      return operand;
  }
  const std::int32_t type = new_type(c, t);
  const std::int32_t cast = qqccst(ctx, c.driver_position.data(), operand, type, 0, 0);
  give_type(c, cast, type, type_class_of(t.code));
  // The cast must have its type and class before its analyser runs, as the two calls above
  // arrange.
  analysis::analysers().qmacst(ctx, cast);
  // Coercibility and collation are copied after the analysis, so the values that remain are the
  // operand's, whatever the analyser stored. The implicit cast thus counts in collation rules as
  // the operand itself would.
  set_word(c, cast, expr::coercibility, get_word(c, operand, expr::coercibility));
  set_word(c, cast, expr::collation, get_word(c, operand, expr::collation));
  return cast;
}

// The types are tried in order: an approximate operand decides the result first, then two exact
// numbers, and what is left must be a pair of intervals. A 0 without a report means the operation
// has no result type here; only the negative division scale is reported.
std::int32_t qmopnt(CompileContext* ctx, std::int32_t op, std::int32_t type_a, std::int32_t type_b) {
  CompileContext& c = *ctx;
  if (op < k::add || op > k::divide) return 0;
  const Type a = read_type(c, type_a);
  const Type b = read_type(c, type_b);
  if (a.code == ctype::approximate || b.code == ctype::approximate) {
    // The precision of an exact operand counts too: a float of 7 digits with a DECIMAL(30,0) gives
    // 30, and with an integer of 10 digits it gives the minimum of 15.
    return new_type(c, {ctype::approximate, std::max({a.length, b.length, min_result_digits}), -1, 0});
  }
  if (is_exact(a.code) && is_exact(b.code)) {
    const Type result = exact_arithmetic(op, a, b);
    if (result.code == 0) {
      // Only type nodes are passed in, so there is no expression position to report and the
      // driver's current position is used.
      report(c, c.driver_position.data(), "QME", negative_divide_scale, severity_error);
      return 0;
    }
    return new_type(c, result);
  }
  if (op != k::add && op != k::subtract) return 0;
  // qmityp returns 0 when either code is not an interval or the two are of different classes,
  // which rejects those pairs along with a mix of year-month and day-time.
  const std::int32_t code = qmityp(a.code, b.code);
  if (code == 0) return 0;
  const std::int32_t s = std::max(a.scale, b.scale);
  // This is the sizing used for adding exact numbers, with one digit for the carry: precisions 3
  // and 5 with scale 0 give 6.
  const std::int32_t p = std::min(std::max(a.length - a.scale, b.length - b.scale) + s + 1, max_precision);
  return new_type(c, {code, p, s, 0});
}

// Both types must belong to the same string family, as nothing is converted here. The result has
// the fixed-length code only when both sides have it.
std::int32_t qmopst(CompileContext* ctx, std::int32_t type_a, std::int32_t type_b) {
  CompileContext& c = *ctx;
  const Type a = read_type(c, type_a);
  const Type b = read_type(c, type_b);
  std::int32_t code = 0;
  if (is_character(a.code) && is_character(b.code)) {
    code = a.code == ctype::character && b.code == ctype::character ? ctype::character : ctype::varchar;
  } else if (is_national(a.code) && is_national(b.code)) {
    code = a.code == ctype::nchar && b.code == ctype::nchar ? ctype::nchar : ctype::nvarchar;
  } else if (is_binary(a.code) && is_binary(b.code)) {
    code = a.code == ctype::binary && b.code == ctype::binary ? ctype::binary : ctype::varbinary;
  } else {
    return 0;
  }
  return new_type(c, {code, a.length + b.length, -1, 0});
}

// The result goes into the caller's four words and no type node is created. The subcode word is
// written only in the cases below that set it, so the caller should initialise it.
void qmtpun(CompileContext* ctx, std::int32_t type_a, std::int32_t type_b, std::int32_t* result,
            std::int32_t* result_class, std::int32_t mode) {
  CompileContext& c = *ctx;
  if (type_a == 0 || type_b == 0) {
    *result_class = tclass::none;
    return;
  }
  const Type a = read_type(c, type_a);
  const Type b = read_type(c, type_b);
  const std::int32_t longer = std::max(a.length, b.length);
  auto set = [&](std::int32_t code, std::int32_t length, std::int32_t scale, std::int32_t type_class) {
    result[data_type::code] = code;
    result[data_type::length] = length;
    result[data_type::scale] = scale;
    *result_class = type_class;
  };
  if (is_character(a.code) && is_character(b.code)) {
    set(a.code == ctype::character && b.code == ctype::character ? ctype::character : ctype::varchar, longer, 0,
        tclass::character);
  } else if (is_national(a.code) && is_national(b.code)) {
    set(a.code == ctype::nchar && b.code == ctype::nchar ? ctype::nchar : ctype::nvarchar, longer, 0,
        tclass::national);
  } else if (is_binary(a.code) && is_binary(b.code)) {
    // Fixed-length binary survives only between equal lengths, whereas two fixed character types
    // of different length stay fixed at the longer one.
    const bool same = a.code == ctype::binary && b.code == ctype::binary && a.length == b.length;
    set(same ? ctype::binary : ctype::varbinary, longer, 0, tclass::binary);
  } else if (a.code != ctype::approximate && b.code != ctype::approximate &&
             !(a.code == ctype::integer && b.code == ctype::integer)) {
    // Scale and integer digits are each taken from the larger side, with no carry digit because
    // the values are merged and not added: INTEGER of 10 digits with DECIMAL(7,4) gives (14,4).
    const std::int32_t s = std::max(a.scale, b.scale);
    const std::int32_t p = std::min(std::max(a.length - a.scale, b.length - b.scale) + s, max_precision);
    result[data_type::length] = p;
    result[data_type::scale] = s;
    if (is_exact(a.code)) {
      set(ctype::decimal, p, s, tclass::numeric);
    } else if (a.code == ctype::date || a.code == ctype::time || a.code == ctype::timestamp) {
      set(a.code, p, s, a.code);
    } else if (is_interval(a.code)) {
      set(qmityp(a.code, b.code), p, s, type_class_of(a.code));
    }
  } else {
    // What remains is two integers, or a pair in which at least one side is approximate.
    std::int32_t p = std::max(a.length, b.length);
    if (a.code == ctype::integer && b.code == ctype::integer) {
      set(ctype::integer, p, 0, tclass::numeric);
    } else {
      // A CASE result is rounded up to a float type: 7 digits or fewer become REAL, 8 to 16 become
      // DOUBLE PRECISION. A larger precision is kept and the subcode is left alone.
      if (mode == union_mode::case_) {
        if (p < real_digits + 1) {
          p = real_digits;
          result[data_type::subcode] = subcode::real;
        } else if (p < double_digits + 1) {
          p = double_digits;
          result[data_type::subcode] = subcode::double_precision;
        }
      }
      set(ctype::approximate, p, -1, tclass::numeric);
    }
  }
  // A UNION column keeps a subcode that both sides share; otherwise it is cleared and the type
  // rests on code, length and scale.
  if (mode == union_mode::union_) result[data_type::subcode] = a.subcode == b.subcode ? a.subcode : 0;
}

std::int32_t qmityp(std::int32_t a, std::int32_t b) {
  if (!is_interval(a) || !is_interval(b)) return 0;
  const Span x = span_of(a);
  const Span y = span_of(b);
  if (year_month(x.lead) != year_month(y.lead)) return 0;
  // The covering span runs from the larger leading unit to the smaller trailing one: DAY TO HOUR
  // with MINUTE gives DAY TO MINUTE, index 8, code 21.
  const Span wanted = {std::min(x.lead, y.lead), std::max(x.trail, y.trail)};
  for (std::size_t i = 0; i < interval_spans.size(); ++i) {
    if (interval_spans[i].lead == wanted.lead && interval_spans[i].trail == wanted.trail) {
      return ctype::interval_year + static_cast<std::int32_t>(i);
    }
  }
  // The table holds each ordered lead and trail pair within both classes, so the loop finds a
  // match once the class test has passed.
  return 0;
}

std::int32_t qmgext(std::int32_t source, std::int32_t field_code, std::int32_t* precision, std::int32_t* scale) {
  const std::int32_t index = field_code - first_field_code;
  // The range is checked before the cast to Field, so an unknown code is answered with 0 and the
  // caller's words stay unchanged.
  if (index < year || index > second) return 0;
  const auto field = static_cast<Field>(index);
  Span span{};
  switch (source) {
    case ctype::date:
      span = {year, day};
      break;
    case ctype::time:
      span = {hour, second};
      break;
    case ctype::timestamp:
      span = {year, second};
      break;
    default:
      if (!is_interval(source)) return 0;
      span = span_of(source);
      break;
  }
  // The enumerators run from largest to smallest unit, so this comparison tests whether the field
  // lies inside the source: HOUR is outside DATE, and YEAR is outside TIME.
  if (field < span.lead || field > span.trail) return 0;
  // The scale is saved because branches below clear the caller's word or still need the fraction's
  // digit count.
  const std::int32_t s = *scale;
  // Seconds below a leading field have two integer digits plus the fraction, so scale 6 gives
  // (8,6). For a leading interval field the stored precision counts smallest units: DAY TO SECOND
  // as (13,6) gives DAY 13 - 5 - 6 = 2 digits.
  if (field == second && !(is_interval(source) && span.lead == second)) {
    *precision = s + 2;
  } else if (!is_interval(source)) {
    *precision = field == year ? 4 : 2;
    *scale = 0;
  } else if (field == span.lead) {
    // INTERVAL SECOND keeps precision and scale; every other leading field drops the
    // digits of the smaller units and the fraction.
    if (field == second) return 1;
    *precision -= unit_digits(field) + (span.trail == second ? s : 0);
    *scale = 0;
  } else {
    *precision = 2;
    *scale = 0;
  }
  return 1;
}
