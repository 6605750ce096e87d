// Analysers of the built-in functions that the parser recognised by name, one per family:
// the numeric functions (qmamfn: ROUND, MOD, ABS, FLOOR, CEILING, SIGN, TRUNCATE, IRAND and
// the approximate functions DACOS to DTAN), the string functions PASTE, REPEAT, REPLACE
// and TAIL (qmastf), EXTRACT (qmaext) and POSITION (qmapos). Each types its operands that
// have no type yet from what the function expects, reports operands of a wrong type
// (-12214 on the operand) and gives the call its data type, classes, nullable and
// non-negative words, table list and collation.
#include <algorithm>

#include "compiler/front/semantic/analyser_support.h"
#include "compiler/front/semantic/analysers.h"
#include "compiler/front/values/operation_collation.h"
#include "compiler/front/values/value_routines.h"

namespace {

using namespace tavik::compiler;
using namespace tavik::compiler::analysis;
namespace k = expr::kind_code;

constexpr std::int32_t invalid_extract_field = -12278;  // "Invalid EXTRACT field specification"

constexpr Type integer_type = {ctype::integer, 10, 0, subcode::integer};
constexpr Type smallint_type = {ctype::integer, 5, 0, subcode::smallint};
constexpr Type bigint_type = {ctype::integer, 19, 0, subcode::bigint};
constexpr Type double_type = {ctype::approximate, 16, -1, subcode::double_precision};

// Longest result of a string function: bytes of a character or binary string, characters
// of a national one.
constexpr std::int64_t max_string_length = 15'000;
constexpr std::int64_t max_national_length = 5'000;

// An operand that failed before (class 0, or no type code) passes every test below.
bool failed_before(CompileContext& c, std::int32_t operand) {
  // Without this test an operand already reported, for example a failed call nested in this one,
  // would be reported again by the function around it.
  return class_of(c, operand) == tclass::none || type_of(c, operand).code == ctype::none;
}

// The operand must be of an integer type (code 1).
bool require_integer(CompileContext& c, std::int32_t operand) {
  // The type code decides here, not the class: DECIMAL(5,2) is numeric but is refused.
  if (failed_before(c, operand) || type_of(c, operand).code == ctype::integer) return true;
  report_expected(c, operand, fault::invalid_operand, "INTEGER");
  return false;
}

bool require_numeric(CompileContext& c, std::int32_t operand) {
  if (failed_before(c, operand) || class_of(c, operand) == tclass::numeric) return true;
  report_expected(c, operand, fault::invalid_operand, "NUMERIC");
  return false;
}

// The operand must be a character, national or binary string.
bool require_string(CompileContext& c, std::int32_t operand) {
  const std::int32_t oc = class_of(c, operand);
  if (failed_before(c, operand) || oc == tclass::character || oc == tclass::national || oc == tclass::binary)
    return true;
  report_expected(c, operand, fault::invalid_operand, "CHARACTER");
  return false;
}

std::int32_t length_of(CompileContext& c, std::int32_t operand) { return type_of(c, operand).length; }

// --- String functions -----------------------------------------------------------------------------

constexpr std::int32_t argument_word(std::int32_t index) { return expr::argument_1 + index; }

// The count includes s, so loops over the further arguments start at 1. REPEAT and TAIL have 2.
constexpr std::int32_t argument_count(std::int32_t kind) {
  return kind == k::paste ? 4 : kind == k::replace ? 3 : 2;
}

// Whether argument `index` (0-based; 0 is the string s) is a count or position.
constexpr bool integer_argument(std::int32_t kind, std::int32_t index) {
  if (kind == k::paste) return index == 1 || index == 2;
  return (kind == k::repeat || kind == k::tail) && index == 1;
}

// How a further argument without a type is typed, beside an s of class s_class.
constexpr std::int32_t argument_mode(std::int32_t kind, std::int32_t index, std::int32_t s_class) {
  if (integer_argument(kind, index)) return unknown_mode::integer;
  if (kind == k::replace && index == 1)
    return s_class == tclass::character ? unknown_mode::varchar : unknown_mode::national;
  return s_class == tclass::national ? unknown_mode::national : unknown_mode::varchar;
}

// REPEAT's length: a literal count k (at least 1) times the length of s, else the longest.
std::int64_t repeat_length(CompileContext& c, std::int32_t s, std::int32_t count, std::int64_t longest) {
  // The value of any other count is not known during compilation, so the longest length has to be
  // assumed.
  if (kind_of(c, count) != k::literal) return longest;
  const std::int32_t value = word_of(c, count, expr::literal::value);
  if (value == 0) return longest;
  std::int32_t status = 0;
  std::int32_t times = 0;
  qqcosi(&status, &times, qqwsad(&c, value));
  if (status != 0) return longest;
  // A count of zero or below is treated as 1. The product is formed in 64 bits, so a huge count
  // cannot overflow before the caller cuts it: 3 times a string of length 2 gives 6, 2,000,000,000
  // times gives 4,000,000,000.
  const std::int64_t k = std::max(times, 1);
  const std::int32_t ls = length_of(c, s);
  return ls > 1 ? k * ls : k;
}

// --- EXTRACT and POSITION -------------------------------------------------------------------------

constexpr std::int32_t decimal_digits(std::int32_t n) {
  // Starts at 1 so that 0 to 9 count as one digit; 4711 is divided three times and gives 4.
  std::int32_t digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

// The smallest integer type that holds the digits.
Type integer_of_digits(std::int32_t digits) {
  // The bounds lie below each type's own digits because not every number of that many digits fits:
  // 5 digits go to INTEGER, as 99,999 exceeds a SMALLINT, and 10 digits go to BIGINT. From 19
  // digits on the type has no subcode.
  if (digits < 5) return smallint_type;
  if (digits < 10) return integer_type;
  if (digits < 19) return bigint_type;
  return {ctype::integer, digits, 0, 0};
}

}  // namespace

// Operands are typed, then checked, and the result type is then derived from x and the kind. A
// refused operand is reported but does not end the function, which still goes on to the result
// type.
void qmamfn(CompileContext* ctx, std::int32_t node) {
  CompileContext& c = *ctx;
  const std::int32_t kind = kind_of(c, node);
  const std::int32_t x = word_of(c, node, expr::argument_1);
  const std::int32_t y = word_of(c, node, expr::argument_2);
  // IRAND without an argument has no operand node, so it must return before the words of x are
  // read.
  if (kind == k::irand && x == 0) {
    give_new_type(c, node, integer_type);
    set_word(c, node, expr::eval_class, eval_class::fixed);
    return;
  }
  if (y == 0) {
    set_word(c, node, expr::depends_on, word_of(c, x, expr::depends_on));
    set_word(c, node, expr::eval_class, combine_eval_class(eval_of(c, x), eval_of(c, x)));
  } else {
    set_word(c, node, expr::depends_on,
             merge_tables(c, word_of(c, x, expr::depends_on), word_of(c, y, expr::depends_on)));
    // DATAN2 is the one kind whose second operand may be of any numeric type; the others, such as
    // MOD or ROUND, need an integer there. Typing comes before the check, so that the check judges
    // the type an untyped operand was given.
    if (kind == k::datan2) {
      qmdunk(ctx, kind, y, y, unknown_mode::decimal);
      require_numeric(c, y);
    } else {
      qmdunk(ctx, kind, y, y, unknown_mode::integer);
      require_integer(c, y);
    }
    set_word(c, node, expr::eval_class, combine_eval_class(eval_of(c, x), eval_of(c, y)));
  }

  // Cleared for each kind that gets here; only ABS and IRAND set it again below.
  set_word(c, node, expr::non_negative, 0);
  std::int32_t type_class = tclass::numeric;
  if (kind == k::mod || kind == k::irand) {
    qmdunk(ctx, kind, x, x, unknown_mode::integer);
    require_integer(c, x);
  } else {
    qmdunk(ctx, kind, x, x, unknown_mode::decimal);
    // ABS also accepts an interval, and the call then keeps the interval class instead of numeric.
    if (kind == k::abs && is_interval_class(class_of(c, x))) {
      type_class = class_of(c, x);
    } else {
      require_numeric(c, x);
    }
  }

  const Type a = type_of(c, x);
  switch (kind) {
    case k::round:
    case k::truncate:
      if (a.code == ctype::approximate) return give_type(c, node, type_node_of(c, x), type_class);
      if (a.code == ctype::none) return give_type(c, node, new_type(c, double_type), type_class);
      // Rounding can carry into a new leading digit, 9.99 becoming 10.00, so DECIMAL(3,2) gives
      // DECIMAL(4,2), up to the maximum precision. The scale stays.
      return give_type(c, node, new_type(c, {a.code, std::min(a.length + 1, max_precision), a.scale, 0}),
                       type_class);
    case k::mod:
      return give_type(c, node, type_node_of(c, x), type_class);
    case k::abs:
      set_word(c, node, expr::non_negative, 1);
      return give_type(c, node, type_node_of(c, x), type_class);
    case k::floor:
    case k::ceiling: {
      // Only the digits before the point count: DECIMAL(5,2) gives 3. An approximate number has no
      // fixed scale to subtract and can be far larger than its precision suggests, so it gets the
      // maximum.
      const std::int32_t digits = a.code == ctype::approximate ? max_precision : a.length - a.scale;
      return give_type(c, node, new_type(c, {ctype::integer, digits, 0, 0}), type_class);
    }
    case k::sign:
      return give_type(c, node, new_type(c, {ctype::integer, 1, 0, 0}), type_class);
    case k::irand:
      set_word(c, node, expr::non_negative, 1);
      return give_type(c, node, new_type(c, integer_type), type_class);
    default:  // DACOS ... DTAN, DATAN2, DPOWER
      return give_type(c, node, new_type(c, double_type), type_class);
  }
}

// The order of the steps matters: casts first, then the typing of s, then that of the other
// arguments, because each step reads classes settled by the one before. The checks follow, and
// only a call that passes them gets a length and a collation.
void qmastf(CompileContext* ctx, std::int32_t node) {
  CompileContext& c = *ctx;
  const std::int32_t kind = kind_of(c, node);
  const std::int32_t count = argument_count(kind);
  // Arguments are read from the node each time: a cast may take an argument's place.
  const auto at = [&](std::int32_t i) { return word_of(c, node, argument_word(i)); };
  const std::int32_t s = at(0);

  // A character argument beside a national s, or the other way round, is cast to s's kind.
  for (std::int32_t i = 1; i < count; ++i) {
    if (mixes_character_and_national(class_of(c, s), class_of(c, at(i))))
      set_word(c, node, argument_word(i), qmicst(ctx, at(i)));
  }
  set_word(c, node, expr::depends_on, word_of(c, s, expr::depends_on));
  qmdunk(ctx, kind, s, s, unknown_mode::varchar);
  const std::int32_t s_class = class_of(c, s);
  for (std::int32_t i = 1; i < count; ++i) qmdunk(ctx, kind, at(i), at(i), argument_mode(kind, i, s_class));
  for (std::int32_t i = 1; i < count; ++i) qmchos(ctx, kind, s, at(i));

  std::int32_t evaluation = combine_eval_class(eval_of(c, s), eval_of(c, at(1)));
  bool nullable = word_of(c, s, expr::nullable) != 0;
  for (std::int32_t i = 1; i < count; ++i) {
    if (i > 1) evaluation = combine_eval_class(evaluation, eval_of(c, at(i)));
    nullable = nullable || word_of(c, at(i), expr::nullable) != 0;
  }
  set_word(c, node, expr::eval_class, evaluation);
  set_word(c, node, expr::nullable, nullable ? 1 : 0);

  std::int32_t type_class = s_class == tclass::binary     ? tclass::binary
                            : s_class == tclass::national ? tclass::national
                                                          : tclass::character;
  for (std::int32_t i = 0; i < count; ++i) {
    const bool ok = integer_argument(kind, i) ? require_integer(c, at(i)) : require_string(c, at(i));
    if (!ok) type_class = tclass::none;
  }
  // Class none marks the call as failed, which failed_before recognises in a function around it.
  if (type_class == tclass::none) return give_type(c, node, 0, tclass::none);

  const std::int64_t longest = type_class == tclass::national ? max_national_length : max_string_length;
  const std::int32_t ls = length_of(c, s);
  std::int64_t length = ls;
  switch (kind) {
    case k::paste:
      // The longest result occurs when nothing is removed from s: lengths 10 and 4 give 14.
      length = std::int64_t{ls} + length_of(c, at(3));
      qmcoll(ctx, node, collation_operation::paste, s, at(3));
      break;
    case k::repeat:
      length = repeat_length(c, s, at(1), longest);
      qmcoll(ctx, node, collation_operation::repeat, s, 0);
      break;
    case k::replace: {
      const std::int32_t replacement = at(2);
      // The worst case replaces every character of s: length 10 with a replacement of length 3
      // gives 30. A replacement of length 0 or 1 cannot make s longer, so the length of s stands,
      // and an empty s counts as 1.
      length = std::max(ls, 1);
      if (length_of(c, replacement) > 1) length *= length_of(c, replacement);
      set_word(c, node, expr::nullable, 1);
      // The comparison of s with the search string is settled on s first, since the result's
      // collation is then taken from s and the replacement.
      qmcoll(ctx, s, collation_operation::compare, s, at(1));
      qmcoll(ctx, node, collation_operation::paste, s, replacement);
      break;
    }
    default:  // TAIL
      set_word(c, node, expr::nullable, 1);
      qmcoll(ctx, node, collation_operation::tail, s, 0);
      break;
  }
  const std::int32_t code = type_class == tclass::binary     ? ctype::varbinary
                            : type_class == tclass::national ? ctype::nvarchar
                                                             : ctype::varchar;
  give_type(c, node, new_type(c, {code, static_cast<std::int32_t>(std::min(length, longest)), -1, 0}),
            type_class);
}

void qmaext(CompileContext* ctx, std::int32_t node) {
  CompileContext& c = *ctx;
  const std::int32_t x = word_of(c, node, expr::extract::source);
  for (std::int32_t w : {expr::depends_on, expr::nullable, expr::non_negative}) {
    set_word(c, node, w, word_of(c, x, w));
  }
  qmdunk(ctx, k::extract, x, x, unknown_mode::error);
  qmchos(ctx, k::extract, x, x);
  set_word(c, node, expr::eval_class, combine_eval_class(eval_of(c, x), eval_of(c, x)));

  const std::int32_t xc = class_of(c, x);
  // The source failed before, so nothing more is reported and the call is given no result type
  // here.
  if (xc == tclass::none) return;
  if (!is_datetime_class(xc) && !is_interval_class(xc)) {
    report_expected(c, x, fault::invalid_operand, "DATETIME or INTERVAL");
    return;
  }
  const Type t = type_of(c, x);
  std::int32_t precision = t.length;
  std::int32_t scale = t.scale;
  if (qmgext(t.code, word_of(c, node, expr::extract::field), &precision, &scale) == 0) {
    // Field and source type do not go together, though neither is wrong alone, so the report goes
    // to the call and not to the operand.
    report_on(c, node, invalid_extract_field);
    return;
  }
  // A field with a fraction becomes a decimal: precision 8 and scale 6 give DECIMAL(8,6). Without
  // a fraction, precision 2 gives SMALLINT.
  if (scale > 0) return give_new_type(c, node, {ctype::decimal, precision, scale, 0});
  give_new_type(c, node, integer_of_digits(precision));
}

void qmapos(CompileContext* ctx, std::int32_t node) {
  CompileContext& c = *ctx;
  std::int32_t a = word_of(c, node, expr::argument_1);
  const std::int32_t b = word_of(c, node, expr::argument_2);
  if (mixes_character_and_national(class_of(c, a), class_of(c, b))) {
    // Only the first operand is cast. Both the node's word and the local a must change to the
    // cast, since the steps below read a and later users read the node.
    a = qmicst(ctx, a);
    set_word(c, node, expr::argument_1, a);
  }
  set_word(c, node, expr::depends_on, word_of(c, b, expr::depends_on));
  qmdunk(ctx, k::position_of, a, b, unknown_mode::varchar);
  qmchos(ctx, k::position_of, a, b);
  set_word(c, node, expr::eval_class, combine_eval_class(eval_of(c, a), eval_of(c, b)));
  set_word(c, node, expr::nullable,
           word_of(c, a, expr::nullable) != 0 || word_of(c, b, expr::nullable) != 0 ? 1 : 0);
  set_word(c, node, expr::non_negative, 1);

  const std::int32_t ac = class_of(c, a);
  const std::int32_t bc = class_of(c, b);
  if (ac != tclass::none && bc != tclass::none) {
    bool valid = ac == bc && (ac == tclass::character || ac == tclass::national || ac == tclass::binary);
    // Beside a binary b only a can be at fault. Otherwise the operands are judged separately, so a
    // number beside a date yields two reports.
    if (!valid && bc == tclass::binary) {
      report_expected(c, a, fault::invalid_operand, "BINARY");
    } else if (!valid) {
      if (ac != tclass::character) report_expected(c, a, fault::invalid_operand, "CHARACTER");
      if (bc != tclass::character) report_expected(c, b, fault::invalid_operand, "CHARACTER");
    }
    if (valid) {
      // The digits of b's length bound the position: length 15,000 has 5 digits and gives INTEGER,
      // length 1,000,000,000 has 10 and gives BIGINT. SMALLINT is not chosen, because anything
      // below 10 digits goes to INTEGER.
      const std::int32_t digits = decimal_digits(length_of(c, b));
      give_new_type(c, node, digits < 10 ? integer_type : integer_of_digits(digits));
    }
  }
  qmcoll(ctx, a, collation_operation::compare, a, b);
  // The outcome of the comparison is copied from a, so that both operands carry the same collation
  // and coercibility.
  set_word(c, b, expr::coercibility, word_of(c, a, expr::coercibility));
  set_word(c, b, expr::collation, word_of(c, a, expr::collation));
}
