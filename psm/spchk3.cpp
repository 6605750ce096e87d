/*
 * Checks operand types and derives result types while a routine is compiled. A type is a pool
 * record with code, length and scale words; tables turn the code into a class, and the classes of
 * both sides together with the operator choose the rule for the result. Other functions check the
 * sizes of a type, the arguments of built-in functions, literals, parameters and string operands,
 * and settle the type of a pending parameter marker. Findings are reported through the control
 * block, whose error position is set first where the reference is known; the expression check has
 * no control block and answers with a status.
 */
#include "psm/spchk3.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spgen3.h"
#include "psm/spgst3.h"
#include "psm/spsym3.h"
#include "psm/sptra3.h"
#include "psm/sptypes3.h"
#include "types/datetime/datetime_parse.h"
#include "types/decimal/decimal_text.h"

namespace tavik::psm {

namespace {

namespace tw = type_word;

constexpr std::int32_t chk_code_undecided = 39;
constexpr std::int32_t chk_code_marker = 40;
constexpr std::int32_t chk_code_incompatible = 43;
constexpr std::int32_t chk_code_row = 38;

constexpr std::int32_t chk_incompatible = -12748;
constexpr std::int32_t chk_row_operation = -12781;

// Check class and coarse class of the type codes 1..44 (index code - 1).
constexpr std::array<std::int8_t, 44> chk_check_class = {
    3,  6,  6,  6,  3,  6,  6,  6,  6,  6,  6,  13, 14, 15, 17, 17, 16, 16, 16, 16, 17, 16,
    16, 16, 16, 16, 16, 6,  4,  4,  1,  1,  1,  3,  3,  27, 28, 32, 1,  30, 1,  1,  1,  1};
// The coarse table joins what the check table keeps apart. Codes 12, 13 and 14 have the check
// classes 13, 14 and 15 but share the coarse class 7; the intervals 15 to 27 have check class 16
// or 17 and share the coarse class 8. Expression rules are chosen by the coarse class, argument
// checks by the finer one.
constexpr std::array<std::int8_t, 44> chk_coarse_class = {
    3, 6, 6, 6, 3, 6, 6, 6, 6, 6, 6, 7,  7,  7,  8,  8,  8, 8, 8, 8, 8, 8,
    8, 8, 8, 8, 8, 6, 4, 4, 33, 33, 33, 3, 3, 27, 28, 32, 1, 30, 1, 1, 1, 0};

// Result of combining an interval (rows, codes 15..27) with a type (columns, codes 12..27).
constexpr std::int8_t X = 39;
// Example: interval 15 (first row) with type 16 (fifth column) gives 21, while interval 15 with
// type 13 (second column) gives X, a pair that cannot be combined. A new type code in either range
// needs a new row or column and new bounds in chk_interval_entry.
constexpr std::array<std::array<std::int8_t, 16>, 13> chk_interval_result = {{
    {12, X, 14, 15, 21, X, X, X, X, 21, X, X, X, X, X, X},
    {12, X, 14, 21, 16, X, X, X, X, 21, X, X, X, X, X, X},
    {12, X, 14, X, X, 17, 22, 23, 24, X, 22, 23, 24, 23, 24, 24},
    {X, 13, 14, X, X, 22, 18, 25, 26, X, 22, 23, 24, 25, 26, 26},
    {X, 13, 14, X, X, 23, 25, 19, 27, X, 23, 23, 24, 25, 26, 27},
    {X, 13, 14, X, X, 24, 26, 27, 20, X, 24, 24, 24, 26, 26, 27},
    {12, X, 14, 21, 21, X, X, X, X, 21, X, X, X, X, X, X},
    {X, X, 14, X, X, 22, 22, 23, 24, X, 22, 23, 24, 23, 24, 24},
    {X, X, 14, X, X, 23, 23, 23, 24, X, 23, 23, 24, 23, 24, 24},
    {X, X, 14, X, X, 24, 24, 24, 24, X, 24, 24, 24, 24, 24, 24},
    {X, 13, 14, X, X, 23, 25, 25, 26, X, 23, 23, 24, 25, 26, 26},
    {X, 13, 14, X, X, 24, 26, 26, 26, X, 24, 24, 24, 26, 26, 26},
    {X, 13, 14, X, X, 24, 26, 27, 27, X, 24, 24, 24, 26, 26, 27},
}};

// result[interval][type]; 39 for pairs outside the table.
std::int32_t chk_interval_entry(std::int32_t interval, std::int32_t type) {
  if (interval < 15 || interval > 27 || type < 12 || type > 27) return X;
  return chk_interval_result[static_cast<std::size_t>(interval - 15)][static_cast<std::size_t>(type - 12)];
}

std::int32_t chk_get(const MemPool* pool, std::int32_t t, std::int32_t k) { return rd(pool, t, k); }
void chk_set(MemPool* pool, std::int32_t t, std::int32_t k, std::int32_t v) { wr(pool, t, k, v); }

void chk_report(MemPool* pool, std::int32_t ccb, std::int32_t code, std::string_view text) {
  spbed3_c(pool, ccb, code, reinterpret_cast<const std::uint8_t*>(text.data()), 0,
           static_cast<std::int32_t>(text.size()), 1);
}

bool chk_in(std::int32_t code, std::initializer_list<std::int32_t> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}
bool chk_between(std::int32_t code, std::int32_t low, std::int32_t high) { return code >= low && code <= high; }

struct ChkClassRule {
  std::int32_t code;
  std::string_view text;
};

// Whether the type code is accepted by the required class, and the diagnostic otherwise.
bool chk_accepts(std::int32_t required, std::int32_t code) {
  // Where the accepted types are a whole class, the class is compared; where they cut across
  // classes, the codes are listed. Class 19, for instance, takes 1, 5, 29 and 30 but not 34 and
  // 35, although those two share check class 3 with 1 and 5.
  const std::int32_t c = spgdc3_c(code);
  switch (required) {
    case 1: return false;
    case 3: return c == 3;
    case 4: return c == 4;
    case 5: return c == 3 || c == 4;
    case 6: return c == 6;
    case 7: return chk_in(code, {12, 13, 14});
    case 10: return chk_in(code, {3, 6, 7, 28});
    case 11: return chk_in(code, {12, 14});
    case 12: return chk_in(code, {12, 13, 14}) || c == 16 || c == 17;
    case 13: case 14: case 15: case 16: case 17: return c == required;
    case 18: return chk_between(code, 1, 11) || chk_between(code, 15, 20) || chk_in(code, {28, 34, 35});
    case 19: return chk_in(code, {1, 5, 29, 30});
    case 20: return !chk_in(code, {29, 30});
    case 21: return chk_between(code, 1, 11) || chk_in(code, {28, 34, 35});
    case 22: return chk_in(code, {1, 5, 12, 14, 34, 35});
    case 23: return chk_in(code, {1, 5, 13, 14, 34, 35});
    case 24: return chk_in(code, {1, 5, 12, 13, 14, 34, 35});
    case 25:
      return chk_between(code, 1, 3) || chk_between(code, 5, 7) || chk_between(code, 17, 20) ||
             chk_between(code, 22, 28) || chk_in(code, {11, 34, 35});
    case 26:
      return chk_between(code, 1, 3) || chk_between(code, 5, 7) || chk_in(code, {11, 15, 16, 21, 28, 34, 35});
    case 27: return c == 16 || c == 17;
    case 28: return c == 16;
    case 29: return c == 6 || c == 16 || c == 17;
    case 32: return c == 32;
    default: return true;
  }
}

ChkClassRule chk_class_rule(std::int32_t required) {
  constexpr std::int32_t invalid_argument = -12736;
  constexpr std::int32_t invalid_cast = -12277;
  constexpr std::int32_t not_of_type = -12215;
  switch (required) {
    case 1: return {invalid_argument, "none"};
    case 3: return {invalid_argument, "CHARACTER"};
    case 4: return {invalid_argument, "BINARY"};
    case 5: return {invalid_argument, "CHARACTER or BINARY"};
    case 6: return {invalid_argument, "NUMERIC"};
    case 7: return {invalid_argument, "DATETIME "};
    case 10: return {invalid_argument, "INTEGER"};
    case 11: return {invalid_argument, "DATE or TIMESTAMP"};
    case 12: return {invalid_argument, "DATETIME or INTERVAL"};
    case 13: return {invalid_argument, "DATE"};
    case 14: return {invalid_argument, "TIME"};
    case 15: return {invalid_argument, "TIMESTAMP"};
    case 16: return {invalid_argument, "SHORT INTERVAL"};
    case 17: return {invalid_argument, "LONG INTERVAL"};
    case 27: return {not_of_type, "INTERVAL "};
    case 28: return {not_of_type, "SHORT INTERVAL"};
    case 29: return {invalid_argument, "NUMERIC or INTERVAL"};
    case 32: return {not_of_type, "RECORD"};
    // Of the classes that chk_has_rule admits, 18 to 26 end here: they have no type name to show,
    // so the message is the one for an invalid cast with a blank text.
    default: return {invalid_cast, " "};
  }
}

// Class numbers outside this set switch the check off in spchktype2_c, so a new class needs an
// entry here as well as in the two switches above.
bool chk_has_rule(std::int32_t required) {
  return chk_between(required, 1, 32) && required != 30 && !chk_in(required, {2, 8, 9, 31});
}

// Type of the other side as the result (code, length, scale and the collation words).
void chk_take(MemPool* pool, std::int32_t result, std::int32_t source) { spcop3(pool, result, source); }

// The common end for a pair of types without a rule: the result becomes code 43 and the status
// -12748. If the right side is already 43, an earlier failure is behind it and no second one is
// raised. A right side that is still a marker marks the result but gives no failure, as marker
// types are settled separately in spdmt3_c.
void chk_default(std::int32_t* status, MemPool* pool, std::int32_t result, std::int32_t right) {
  const std::int32_t right_code = chk_get(pool, right, tw::code);
  if (right_code == chk_code_incompatible) return;
  chk_set(pool, result, tw::code, chk_code_incompatible);
  if (right_code != chk_code_marker) *status = chk_incompatible;
}

}  // namespace

std::int32_t spgdc3_c(std::int32_t code) {
  // Unknown codes fall into class 1, which spchktype2_c lets pass without a message.
  if (code < 1 || code > 44) return 1;
  return chk_check_class[static_cast<std::size_t>(code - 1)];
}

std::int32_t coarse_type_class(std::int32_t code) {
  // Code 0 has a class of its own here, whereas spgdc3_c puts it in class 1. No rule of
  // spchkexpr2_c names class 0, so such an operand ends in the default.
  if (code == 0) return 0;
  if (code < 1 || code > 44) return 1;
  return chk_coarse_class[static_cast<std::size_t>(code - 1)];
}

// Groups node kinds by the rule they follow in spchkexpr2_c: 2 compares, 3 assigns, 4
// concatenates, and 5 to 8 are plus, minus, times and divide. The value 0 means that there is no
// rule, and the expression check then leaves the result untouched.
std::int32_t operator_class(std::int32_t node_kind) {
  if (chk_between(node_kind, 4, 9) || node_kind == 181) return 2;
  if (chk_in(node_kind, {125, 127, 135})) return 3;
  if (node_kind == 19) return 4;
  if (node_kind == 124) return 5;
  if (node_kind == 126) return 6;
  if (node_kind == 128) return 7;
  if (node_kind == 129) return 8;
  if (node_kind == 15 || node_kind == 16) return 10;
  return 0;
}

void spchktype2_c(MemPool* pool, std::int32_t ccb, std::int32_t required, std::int32_t operand) {
  if (operand == 0 || !chk_has_rule(required)) return;
  // missing_operand is a marker value and not a record, so it must be tested before a type word is
  // read. It goes straight to the message of the required class.
  if (operand != missing_operand) {
    const std::int32_t code = chk_get(pool, operand, tw::code);
    const std::int32_t c = spgdc3_c(code);
    // Classes 1 and 30 include the undecided code 39 and the marker code 40. They pass here
    // because there is no settled type to compare yet.
    if (c == 1 || c == 30) return;
    if (chk_accepts(required, code)) return;
  }
  const ChkClassRule rule = chk_class_rule(required);
  chk_report(pool, ccb, rule.code, rule.text);
}

// Copies three words and no more: the destination keeps its other words, such as its usage.
void spcop3(MemPool* pool, std::int32_t destination, std::int32_t source) {
  for (const std::int32_t k : {tw::code, tw::length, tw::scale}) chk_set(pool, destination, k, chk_get(pool, source, k));
}

void spmax3(MemPool* pool, std::int32_t result, std::int32_t a, std::int32_t b) {
  const std::int32_t pa = chk_get(pool, a, tw::length);
  const std::int32_t sa = chk_get(pool, a, tw::scale);
  const std::int32_t pb = chk_get(pool, b, tw::length);
  const std::int32_t sb = chk_get(pool, b, tw::scale);
  // Digits before the point and digits after it are maximised separately. Lengths and scales (5,2)
  // and (6,1) need 5 digits before the point and 2 after it, so the result is (7,2), longer than
  // either side. All inputs are read before the first write, so `result` may be one of the
  // operands.
  const std::int32_t digits = std::max(pa - sa, pb - sb);
  const std::int32_t scale = std::max(sa, sb);
  chk_set(pool, result, tw::scale, scale);
  chk_set(pool, result, tw::length, digits + scale);
}

// `a` must be the interval, since its code and scale become the result's; the caller swaps the
// operands when the number stands on the left. The lengths are added up to 22: 5 and 10 give 15,
// while 15 and 10 give 22. Both are read before the copy, which may overwrite them if `result` is
// an operand.
void spint3(MemPool* pool, std::int32_t result, std::int32_t a, std::int32_t b) {
  const std::int32_t pa = chk_get(pool, a, tw::length);
  const std::int32_t pb = chk_get(pool, b, tw::length);
  spcop3(pool, result, a);
  chk_set(pool, result, tw::length, std::min(pa + pb, 22));
}

void spchr3_c(MemPool* pool, std::int32_t result, std::int32_t a, std::int32_t op, std::int32_t b) {
  const std::int32_t ta = chk_get(pool, a, tw::code);
  const std::int32_t tb = chk_get(pool, b, tw::code);
  const auto either = [&](std::int32_t code) { return ta == code || tb == code; };
  // The tests run from the strongest code to the weakest: 35, 34, 5, 1, 30, and 29 if none of them
  // occurs. The one mix that gives a third code is 34 with 5, which becomes 35, so it has to be
  // told apart from 34 with other codes.
  std::int32_t type = 29;
  if (either(35)) type = 35;
  else if (either(34) && !either(5)) type = 34;
  else if (either(34)) type = 35;
  else if (either(5)) type = 5;
  else if (either(1)) type = 1;
  else if (either(30)) type = 30;
  const std::int32_t la = chk_get(pool, a, tw::length);
  const std::int32_t lb = chk_get(pool, b, tw::length);
  chk_set(pool, result, tw::code, type);
  // A comparison takes the longer length and a concatenation the sum, up to 15000: lengths 10000
  // and 8000 give 15000.
  if (op == 2) chk_set(pool, result, tw::length, std::max(la, lb));
  if (op == 4) chk_set(pool, result, tw::length, std::min(la + lb, 15000));
}

void spnum3_c(MemPool* pool, std::int32_t result, std::int32_t a, std::int32_t op, std::int32_t b) {
  constexpr std::int32_t limit = 45;
  const std::int32_t ta = chk_get(pool, a, tw::code);
  const std::int32_t tb = chk_get(pool, b, tw::code);
  const std::int32_t pa = chk_get(pool, a, tw::length);
  const std::int32_t sa = chk_get(pool, a, tw::scale);
  const std::int32_t pb = chk_get(pool, b, tw::length);
  const std::int32_t sb = chk_get(pool, b, tw::scale);
  const auto either = [&](std::initializer_list<std::int32_t> codes) { return chk_in(ta, codes) || chk_in(tb, codes); };
  std::int32_t type = 2;
  // The result's present length and scale are the start values, so a branch that sets neither
  // keeps them. Types 3 and 4 never set a scale, for example; the caller's value stays.
  std::int32_t precision = chk_get(pool, result, tw::length);
  std::int32_t scale = chk_get(pool, result, tw::scale);
  // One operand of code 4, 8, 9 or 10 makes the result code 4. Failing that, a 2 or 11 makes it
  // code 2, and what remains gives code 3.
  if (either({4, 8, 9, 10})) {
    type = 4;
    if (op == 2) precision = std::max(pa, pb);
    if (chk_between(op, 5, 8)) precision = std::max({pa, pb, 15});
  } else if (!either({2, 11})) {
    type = 3;
    if (op == 2) precision = std::max(pa, pb);
    if (op == 5 || op == 6) precision = std::max(pa, pb) + 1;
    if (op == 7) precision = pa + pb;
    if (op == 8) precision = pa;
  } else {
    if (op == 2) precision = std::max(pa, pb);
    // The extra digit holds the carry. (5,2) plus (4,3) needs 3 digits before the point, 3 after
    // it and 1 for the carry, so the length is 7: 999.99 + 9.999 = 1009.989.
    if (op == 5 || op == 6) {
      scale = std::max(sa, sb);
      precision = scale + std::max(pa - sa, pb - sb) + 1;
    }
    // A product needs the digits of both sides: (5,2) times (4,3) gives (9,5).
    if (op == 7) {
      precision = pa + pb;
      scale = sa + sb;
    }
    // The scale is what the digits before the point leave over. For (5,2) divided by (4,3) the
    // length is 15 and the scale 15 - 3 - 3 = 9; the 6 digits left are just enough for 999.99 /
    // 0.001 = 999990.
    if (op == 8) {
      precision = std::max(pa + pb, 15);
      scale = precision - (pa - sa) - sb;
    }
  }
  chk_set(pool, result, tw::code, type);
  chk_set(pool, result, tw::length, std::min(precision, limit));
  chk_set(pool, result, tw::scale, std::min(scale, limit));
}

// The blocks below are tried in order by the coarse classes of both sides. A block that ends in
// fall() settles its pair; a block with the operator in its condition lets other operators run on,
// in the end to the default. Some accepted pairs return without writing to `result`, so the caller
// has to prepare that record before the call.
void spchkexpr2_c(std::int32_t* status, MemPool* pool, std::int32_t result, std::int32_t left,
                  std::int32_t node_kind, std::int32_t right) {
  *status = 0;
  const std::int32_t op = operator_class(node_kind);
  if (op == 0) return;
  const std::int32_t lt = chk_get(pool, left, tw::code);
  const std::int32_t rt = chk_get(pool, right, tw::code);
  const std::int32_t c1 = coarse_type_class(lt);
  const std::int32_t c2 = coarse_type_class(rt);
  // Some assignments across classes are accepted only when the left side's type was taken from its
  // context and may therefore still give way to the type on the right.
  const bool left_from_context = chk_get(pool, left, tw::usage) == type_usage::from_context;
  const auto fall = [&] { chk_default(status, pool, result, right); };

  // A left side of class 1, such as the undecided code 39, has no type to defend, so an assignment
  // gives it the type of the right side.
  if (c1 == 1 && chk_in(c2, {3, 4, 6, 7, 8}) && op == 3) return chk_take(pool, result, right);
  if (c1 == 3 && c2 == 3) {
    if (op == 2 || op == 4) return spchr3_c(pool, result, left, op, right);
    if (op == 3) return chk_take(pool, result, right);
    if (op == 10) return;
    return fall();
  }
  if (c1 == 4 && c2 == 4) {
    if (op == 2 || op == 4) return spchr3_c(pool, result, left, op, right);
    if (op == 3) return chk_take(pool, result, right);
    return fall();
  }
  if (c1 == 6 && c2 == 6) {
    if (op == 2 || chk_between(op, 5, 8)) return spnum3_c(pool, result, left, op, right);
    if (op == 3) return chk_take(pool, result, right);
    return fall();
  }
  if (c1 == 6 && c2 == 8) {
    if (op == 3 && left_from_context) return chk_take(pool, result, right);
    // The interval is passed first because spint3 takes code and scale from its first operand.
    // Dividing a number by an interval has no rule and falls through to the default.
    if (op == 7) return spint3(pool, result, right, left);
    return fall();
  }
  if (c1 == 8 && c2 == 6 && (op == 7 || op == 8)) return spint3(pool, result, left, right);
  if (c1 == 7 && c2 == 7) {
    if (lt != rt) return fall();
    if (op == 2) return spmax3(pool, result, left, right);
    if (op == 3) return chk_take(pool, result, right);
    // Subtracting two datetimes of the same code gives 37 for code 13 and 36 otherwise. These
    // codes have the coarse classes 28 and 27, which the assignment rule further down looks for.
    if (op == 6) return chk_set(pool, result, tw::code, lt == 13 ? 37 : 36);
    return fall();
  }
  if (c1 == 7 && c2 == 8 && (op == 5 || op == 6)) {
    // The table serves here as a yes or no question: the result keeps the datetime's own type.
    // Interval 17 goes with type 12, but interval 18 has X in that column and is refused.
    if (chk_interval_entry(rt, lt) != X) return chk_take(pool, result, left);
    return fall();
  }
  // The mirror image of the rule above, for plus alone: an interval minus a datetime has no rule.
  if (c1 == 8 && c2 == 7 && op == 5) {
    if (chk_interval_entry(lt, rt) != X) return chk_take(pool, result, right);
    return fall();
  }
  if (c1 == 8 && c2 == 7 && op == 3) {
    if (left_from_context && chk_interval_entry(lt, rt) != X) return;
    return fall();
  }
  if (c1 == 8 && c2 == 8) {
    if (op == 2) {
      const std::int32_t k1 = spgdc3_c(lt);
      // Intervals compare only within one check class: codes 15 and 16 are both 17 and match,
      // while 15 and 17 belong to different classes and fail.
      if (k1 == spgdc3_c(rt) && (k1 == 16 || k1 == 17)) return;
      return fall();
    }
    if (op == 3) return chk_take(pool, result, right);
    if (op == 5 || op == 6) {
      const std::int32_t t = chk_interval_entry(rt, lt);
      if (t == X) return fall();
      // The code comes from the table, then spmax3 sets length and scale, and only then is the
      // carry digit added, as spmax3 would overwrite it. (5,0) and (7,2) give (7,2) and finally
      // length 8, with 22 as the limit.
      chk_set(pool, result, tw::code, t);
      spmax3(pool, result, left, right);
      chk_set(pool, result, tw::length, std::min(chk_get(pool, result, tw::length) + 1, 22));
      return;
    }
    return fall();
  }
  if (c1 == 7 && (c2 == 27 || c2 == 28) && op == 3) {
    if (left_from_context) return chk_take(pool, result, right);
    return fall();
  }
  // Rows may be compared and assigned, which leaves the result as it is. Arithmetic and
  // concatenation get a status of their own instead of the general one for incompatible types.
  if (c1 == 32 && c2 == 32) {
    if (op == 2 || op == 3) return;
    if (chk_between(op, 4, 8)) {
      *status = chk_row_operation;
      return;
    }
  }
  fall();
}

// Status 1 means that there is no type to check, 2 that something was reported, and 0 that nothing
// was. A size over the limit is reported as an invalid literal if the type belongs to a literal,
// and otherwise as too large, with the limit as the text.
void spdsc3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t attribute) {
  constexpr std::int32_t too_large = -12717;
  constexpr std::int32_t zero_size = -12768;
  constexpr std::int32_t scale_above = -12718;
  constexpr std::int32_t string_literal = -12121;
  constexpr std::int32_t numeric_literal = -12122;
  constexpr std::int32_t datetime_literal = -12280;
  constexpr std::int32_t interval_literal = -12281;
  if (attribute == 0) {
    *status = 1;
    return;
  }
  *status = 0;
  const std::int32_t code = chk_get(pool, attribute, tw::code);
  const std::int32_t length = chk_get(pool, attribute, tw::length);
  const std::int32_t scale = chk_get(pool, attribute, tw::scale);
  const bool literal = chk_get(pool, attribute, tw::usage) == type_usage::literal;
  bool reported = false;
  const auto large = [&](std::string_view limit, std::int32_t literal_code) {
    if (literal) chk_report(pool, ccb, literal_code, " ");
    else chk_report(pool, ccb, too_large, limit);
    reported = true;
  };
  const auto zero = [&] {
    chk_report(pool, ccb, zero_size, " ");
    reported = true;
  };
  // The day-time intervals with seconds: too large from 13 digits before the fraction.
  const auto seconds = [&](std::string_view limit, std::int32_t zero_extra) {
    // `zero_extra` is the length that remains when the leading field has no digits. For code 24 it
    // is 5, so length 7 with scale 2 is a zero size. The order matters: the checks exclude each
    // other and the first match is the one reported.
    if (length - scale >= 13) large(limit, interval_literal);
    else if (length == scale + zero_extra) zero();
    else if (literal && scale > 9) {
      chk_report(pool, ccb, interval_literal, " ");
      reported = true;
    }
  };
  switch (code) {
    case 1: case 5: case 29: case 30: case 34: case 35:
      if (length > 15000) large("15000", string_literal);
      else if (length == 0) zero();
      break;
    case 2:
      if (length >= 46) large("45", numeric_literal);
      else if (length == 0) zero();
      // Tested apart from the length, so one type can get two messages, for instance with length
      // 50 and scale 60.
      if (scale >= 46 || scale > length) {
        chk_report(pool, ccb, scale_above, "");
        reported = true;
      }
      break;
    case 3: case 4:
      if (length >= 46) large("45", numeric_literal);
      else if (length == 0) zero();
      break;
    case 13: case 14:
      if (scale > 9) large("9", datetime_literal);
      break;
    case 15: case 21:
      // In the interval cases the length also covers the fields after the leading one. The length
      // in the zero test is the share of those fields, and the text names the leading digits
      // allowed: 9 - 2 = 7 here, 12 - 5 = 7 for code 17, 12 - 4 = 8 for code 18 and 12 - 2 = 10
      // for code 19.
      if (length > 9) large("7", interval_literal);
      else if (length == 2) zero();
      break;
    case 16:
      if (length > 7) large("7", interval_literal);
      else if (length == 0) zero();
      break;
    case 17: case 22: case 23:
      if (length > 12) large("7", interval_literal);
      else if (length == 5) zero();
      break;
    case 18: case 25:
      if (length >= 13) large("8", interval_literal);
      else if (length == 4) zero();
      break;
    case 19:
      if (length >= 13) large("10", interval_literal);
      else if (length == 2) zero();
      break;
    case 20: seconds("12", 0); break;
    case 24: seconds("7", 5); break;
    case 26: seconds("8", 4); break;
    case 27: seconds("10", 2); break;
    case 31: case 32: case 33:
      chk_report(pool, ccb, -12800, "large objects");
      reported = true;
      break;
    case 41:
      chk_report(pool, ccb, literal ? interval_literal : -12282, literal ? " " : "");
      reported = true;
      break;
    // Codes without a size rule leave here with the status 0 set at the start.
    default: return;
  }
  *status = reported ? 2 : 0;
}

std::int32_t builtin_argument_count(std::int32_t function_kind) {
  switch (function_kind) {
    case 37: case 38: case 39: case 40: case 41: case 42: case 45: case 46: case 53: case 54: case 55:
    case 57: case 58: case 59: case 60: case 61: case 62: case 63: case 64: case 66: case 67: case 68:
    case 69: case 71: case 73: case 75: case 76: case 82: case 83: case 88: case 89:
      return 1;
    case 56: case 65: case 74: case 79: case 81: case 85: case 87: return 2;
    case 80: return 3;
    case 77: return 4;
    // -1 says that the table knows no fixed number of arguments for this function kind.
    default: return -1;
  }
}

std::int32_t builtin_argument_class(MemPool* pool, std::int32_t function_kind, std::int32_t i, std::int32_t argument) {
  const bool pair_second_integer = chk_in(function_kind, {65, 79, 81, 85, 87});
  // These kinds take two arguments, counted from 1: a string for 79 and 85 or a number for the
  // rest, then an integer. A third position gets class 1, which no type satisfies.
  if (pair_second_integer) {
    if (i == 1) return function_kind == 79 || function_kind == 85 ? 5 : 6;
    return i == 2 ? 10 : 1;
  }
  switch (function_kind) {
    case 17: case 39: case 41: case 42: case 46: case 76: case 78: case 80: case 86: return 5;
    case 37: {
      // Kind 37 accepts numbers and intervals. An interval argument gets its own class back, so
      // the check that follows passes; other arguments, or none, are required to be numeric.
      const std::int32_t c = argument > 0 ? spgdc3_c(chk_get(pool, argument, tw::code)) : 0;
      return c == 16 || c == 17 ? c : 6;
    }
    case 38: case 40: case 72: case 74: return 10;
    case 45: case 53: case 54: case 55: case 56: case 59: case 60: case 61: case 62: case 63: case 64:
    case 66: case 67: case 68: case 69: case 71: case 82: case 125: case 127:
      return 6;
    case 57: case 58: case 89: return 11;
    case 70: return 12;
    case 73: case 75: case 83: case 88: return 3;
    case 77: return i == 1 || i == 4 ? 5 : 10;
    case 84: return i == 1 ? 5 : 10;
    default:
      internal_error("Unexpected entry in SPGFT3");
      return 1;
  }
}

// Gives a marker in argument `i` of `n` the type the function expects there. When it returns
// false, the type record has not been touched and the marker is still unsettled.
bool builtin_marker_type(MemPool* pool, std::int32_t function_kind, std::int32_t type, std::int32_t i,
                         std::int32_t n) {
  const auto give = [&](std::int32_t code, std::int32_t length, std::int32_t scale) {
    chk_set(pool, type, tw::code, code);
    chk_set(pool, type, tw::length, length);
    chk_set(pool, type, tw::scale, scale);
    return true;
  };
  const auto decimal = [&] { return give(2, 45, 0); };
  const auto integer = [&] { return give(7, 10, 0); };
  const auto varchar = [&] { return give(5, 1024, 0); };
  const auto floating = [&] { return give(4, 45, 0); };
  switch (function_kind) {
    case 37: case 45: case 61: case 66: case 71: case 82: return decimal();
    case 38: case 40: case 72: case 74: return integer();
    case 39: return give(1, 1, 0);
    case 41: return give(34, 1, 0);
    case 42: case 46: case 73: case 75: case 76: case 78: case 80: case 83: case 88: return varchar();
    case 53: case 54: case 55: case 56: case 59: case 60: case 62: case 63: case 64: case 67: case 68: case 69:
      return floating();
    case 65: case 81: case 87:
      if (i == 1) return decimal();
      return i == 2 ? integer() : false;
    case 79: case 85:
      if (i == 1) return varchar();
      return i == 2 ? integer() : false;
    case 77: return i == 1 || i == 4 ? varchar() : integer();
    case 84: return i == 1 ? varchar() : integer();
    // With two or more arguments, the first and those from the third on become a single character,
    // and the second becomes the long string. A lone argument is the long string itself.
    case 86: return (i == 1 && n >= 2) || i >= 3 ? give(1, 1, 0) : varchar();
    default: return false;
  }
}

bool extract_field_accepts(std::int32_t field, std::int32_t source) {
  // The field numbers are those of the interval types with the same field, so each field accepts
  // the interval of its own number. A number outside 15 to 20 is not restricted here.
  switch (field) {
    case 15: return chk_in(source, {12, 14, 15, 21});
    case 16: return chk_in(source, {12, 14, 16, 21});
    case 17: return chk_in(source, {12, 13, 14, 17, 22, 23, 24});
    case 18: return chk_in(source, {13, 14, 18}) || chk_between(source, 22, 26);
    case 19: return chk_in(source, {13, 14, 19}) || chk_between(source, 23, 27);
    case 20: return chk_in(source, {13, 14, 20, 24, 26, 27});
    default: return true;
  }
}

void spvss3_c(MemPool* pool, std::int32_t ccb, std::int32_t symbol) {
  constexpr std::int32_t quoted_constant = 14;
  constexpr std::int32_t not_valid = -12708;
  constexpr std::int32_t successful_completion = -12769;
  if (rd(pool, symbol, symbol::type) != quoted_constant) return;
  const std::int32_t length = rd(pool, symbol, symbol::name_length);
  const auto* name = reinterpret_cast<const char*>(address(pool, symbol, symbol::name));
  // The text between the quotes, without leading blanks, up to the first blank.
  std::string_view inner(name + 1, static_cast<std::size_t>(std::max(length - 2, 0)));
  // A text of blanks alone makes the search return npos; the minimum turns that into the text's
  // size, so nothing is left and the length test reports it. A constant such as '  42000 x' is cut
  // down to 42000.
  const std::size_t start = std::min(inner.find_first_not_of(' '), inner.size());
  inner.remove_prefix(start);
  const std::size_t blank = inner.find(' ');
  if (blank != std::string_view::npos) inner = inner.substr(0, blank);
  if (inner.size() != 5) return chk_report(pool, ccb, not_valid, inner);
  // In SQLSTATE the class 00 means successful completion. Such a value would pass the character
  // test below, so it must be caught here to get its own message.
  if (inner.substr(0, 2) == "00") return chk_report(pool, ccb, successful_completion, " ");
  constexpr std::string_view allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (const char c : inner) {
    // Lower case letters fail too, as they are not in the allowed set. The first bad character
    // ends the check, so a value is reported once.
    if (allowed.find(c) == std::string_view::npos) return chk_report(pool, ccb, not_valid, inner);
  }
}

namespace {

constexpr std::int32_t chk_marker_symbol = 18;
constexpr std::int32_t chk_target_marker_symbol = 21;
constexpr std::int32_t chk_parameter_symbol = 16;
constexpr std::int32_t chk_collation_symbol = 33;
constexpr std::int32_t chk_kind_mode = 5;

std::int32_t chk_symbol_type(const MemPool* pool, std::int32_t s) { return chk_get(pool, s, symbol::type); }
std::int32_t chk_type_of(MemPool* pool, std::int32_t s) {
  return s > 0 ? symbol_attribute_of_kind(pool, s, attribute::data_type) : 0;
}

// The text of a literal symbol between its first and its last quote.
std::string_view chk_quoted(MemPool* pool, std::int32_t s) {
  const std::string_view name(reinterpret_cast<const char*>(address(pool, s, symbol::name)),
                              static_cast<std::size_t>(std::clamp(chk_get(pool, s, symbol::name_length), 0, 4000)));
  const std::size_t open = name.find('\'');
  const std::size_t close = name.rfind('\'');
  // Without a pair of quotes the view has a null data pointer, while '' gives an empty view with a
  // real one. chk_literal_converts depends on that difference to tell "nothing to check" from an
  // empty literal.
  if (open == std::string_view::npos || close <= open) return {};
  return name.substr(open + 1, close - open - 1);
}

// Whether the literal's text converts as a value of the datetime or interval type.
bool chk_datetime_converts(std::string_view text, std::int32_t mode, std::int32_t precision, std::int32_t field_class) {
  std::array<std::uint8_t, 64> value{};
  std::array<std::int32_t, 4> desc{0, precision, 0, field_class};
  std::int32_t status = 0;
  dgtdc1_c(&status, value.data(), desc.data(), reinterpret_cast<const std::uint8_t*>(text.data()), 0,
           static_cast<std::int32_t>(text.size()), mode);
  // The converted value is thrown away and the status alone counts; a positive status is accepted
  // as converted.
  return status >= 0;
}

// The literal's own check: false when its text does not convert.
bool chk_literal_converts(MemPool* pool, std::int32_t s) {
  const std::int32_t type = chk_symbol_type(pool, s);
  if (type == symbol_type::float_literal) {
    // The literal's text as a floating decimal number.
    const std::int32_t length = std::clamp(chk_get(pool, s, symbol::name_length), 0, 4000);
    std::array<std::uint8_t, 32> value{};
    const std::array<std::int32_t, 3> desc{0, 45, -1};
    std::int32_t status = 0;
    mdrcxc_c(&status, value.data(), desc.data(), reinterpret_cast<const std::uint8_t*>(address(pool, s, symbol::name)),
             0, length);
    return status == 0 || status == -1;
  }
  const std::string_view text = chk_quoted(pool, s);
  if (text.data() == nullptr) return true;
  switch (type) {
    case symbol_type::hex_literal: {
      // One byte before the text is the opening quote, and the length plus 2 takes in the closing
      // one. Both exist, because chk_quoted found them.
      std::int32_t status = 0;
      // The digits with their quotes, as the conversion reads them.
      spcch3_c(&status, nullptr, 0, 0, reinterpret_cast<const std::uint8_t*>(text.data() - 1), 0,
               static_cast<std::int32_t>(text.size()) + 2);
      return status == 0;
    }
    case symbol_type::date_literal: return chk_datetime_converts(text, 1, 8, 1);
    case symbol_type::time_literal: return chk_datetime_converts(text, 2, 15, 2);
    case symbol_type::timestamp_literal: return chk_datetime_converts(text, 3, 23, 3);
    case symbol_type::interval_literal: {
      const std::int32_t code = chk_get(pool, chk_type_of(pool, s), tw::code);
      if (code < 15 || code > 27) return true;
      const bool year_month = code == 15 || code == 16 || code == 21;
      // The conversion mode follows from the type code: code 15 gives mode 36 and code 27 gives
      // 48. This is why codes outside 15 to 27 are let through above without a conversion.
      return chk_datetime_converts(text, code + 21, 30, year_month ? 4 : 5);
    }
    default: return true;
  }
}

}  // namespace

void spchk3_c(MemPool* pool, std::int32_t ccb, std::int32_t reference, std::int32_t node) {
  constexpr std::int32_t assigned_in = -12722;
  constexpr std::int32_t used_out = -12723;
  constexpr std::int32_t collation_for_characters = -12636;
  if (reference <= 0) return;
  // Set before the checks, so that the messages below point at this reference.
  wr(pool, ccb, ccb::error_position, chk_get(pool, reference, attribute::source));
  const std::int32_t s = chk_get(pool, reference, attribute::symbol);
  const std::int32_t type = chk_symbol_type(pool, s);
  const auto name = [&] {
    return std::string_view(reinterpret_cast<const char*>(address(pool, s, symbol::name)),
                            static_cast<std::size_t>(std::clamp(chk_get(pool, s, symbol::name_length), 0, 128)));
  };
  // The range test relies on the literal symbol types being numbered without a gap from
  // float_literal to interval_literal; national and unicode literals lie within it and are left
  // out by name.
  if (type >= symbol_type::float_literal && type <= symbol_type::interval_literal && type != symbol_type::national_literal &&
      type != symbol_type::unicode_literal) {
    const bool converts = chk_literal_converts(pool, s);
    if (!converts) {
      std::int32_t code = -12280;
      if (type == symbol_type::hex_literal) code = -12124;
      if (type == symbol_type::interval_literal) code = -12281;
      if (type == symbol_type::float_literal) code = -12122;
      chk_report(pool, ccb, code, "");
    }
    // Word 8 of the symbol keeps the outcome: 1 if the text converts, 2 if it does not.
    wr(pool, s, 8, converts ? 1 : 2);
  } else if (type == chk_parameter_symbol) {
    std::int32_t mode = 0;
    spgsa3_c(pool, s, chk_kind_mode, &mode);
    // A parameter without a mode attribute counts as direction 1, in line with SQL, where IN is
    // the default. Role 2 is then refused for direction 1 and role 1 for direction 3.
    const std::int32_t direction = mode == 0 ? 1 : chk_get(pool, mode, attribute::value);
    const std::int32_t role = chk_get(pool, reference, attribute::role);
    if (role == 2 && direction == 1) chk_report(pool, ccb, assigned_in, name());
    if (role == 1 && direction == 3) chk_report(pool, ccb, used_out, name());
  }
  // What follows concerns a collation on something that is not a character string, so character
  // types are done here. The symbol's own collation goes before the node's, and one with
  // identifier 0 is not reported.
  if (spgdc3_c(chk_get(pool, chk_type_of(pool, s), tw::code)) == 3) return;
  std::int32_t collation = 0;
  spsymboltype3_c(pool, chk_get(pool, s, symbol::attributes), chk_collation_symbol, &collation);
  if (collation == 0 && node > 0) spsymboltype3_c(pool, chk_get(pool, node, node::attributes), chk_collation_symbol, &collation);
  if (collation != 0 && chk_get(pool, chk_get(pool, collation, attribute::symbol), symbol::identifier) != 0) {
    chk_report(pool, ccb, collation_for_characters, "");
  }
}

void spdmt3_c(MemPool* pool, std::int32_t ccb, std::int32_t node) {
  constexpr std::int32_t undetermined = -12756;
  const std::int32_t reference = chk_get(pool, ccb, ccb::pending_marker);
  // Cleared before the early return below, so that a marker is dealt with once, whichever way this
  // function ends.
  wr(pool, ccb, ccb::pending_marker, 0);
  const std::int32_t marker = chk_get(pool, reference, attribute::symbol);
  const std::int32_t own = chk_type_of(pool, marker);
  if (own == 0 || chk_get(pool, own, tw::code) != chk_code_marker) return;
  const std::int32_t kind = chk_get(pool, node, node::kind);
  const bool arithmetic = kind == 124 || kind == 126 || kind == 128 || kind == 129;
  std::int32_t typed = own;
  const std::int32_t target = node_symbol(pool, chk_get(pool, node, node::first));
  if (kind == 135 && chk_symbol_type(pool, target) == chk_target_marker_symbol) {
    // The target takes the type of the value assigned to it.
    typed = chk_type_of(pool, target);
    chk_set(pool, typed, tw::code, chk_code_marker);
    spgst2_c(pool, ccb, node, typed);
  } else {
    std::int32_t other = 0;
    // The partner supplies the marker's type. For an assignment it is the target, or, if another
    // node follows, an operand inside that node. For other kinds it is whichever operand is not
    // the marker itself.
    if (kind == 135) {
      const std::int32_t next = chk_get(pool, node, node::next);
      other = next == 0 ? target : node_symbol(pool, chk_get(pool, chk_get(pool, next, node::second), node::second));
    } else {
      other = target != marker ? target : node_symbol(pool, chk_get(pool, node, node::second));
    }
    const std::int32_t t = chk_type_of(pool, other);
    if (t == 0) {
      // The partner has no type. For kinds 125 and 127 the marker becomes code 10 with length 14;
      // for other kinds it stays a marker and is reported at the end.
      if (kind == 125 || kind == 127) {
        chk_set(pool, own, tw::code, 10);
        chk_set(pool, own, tw::length, 14);
      }
    } else {
      // The partner's type is the starting point and the switch then widens it, since a marker's
      // value may be longer than the partner. Next to a code 1 operand of length 3, for example,
      // the marker becomes code 5 with length 5000. In arithmetic a string partner puts the marker
      // code back, which leads to the report below.
      spcop3(pool, own, t);
      const auto give = [&](std::int32_t code, std::int32_t length) {
        chk_set(pool, own, tw::code, code);
        chk_set(pool, own, tw::length, length);
        chk_set(pool, own, tw::scale, 0);
      };
      switch (chk_get(pool, t, tw::code)) {
        case 3: case 7: give(7, 10); break;
        case 10: chk_set(pool, own, tw::length, 14); break;
        case 2:
          chk_set(pool, own, tw::length, 15);
          chk_set(pool, own, tw::scale, 0);
          break;
        case 1: case 5: arithmetic ? give(chk_code_marker, 0) : give(5, 5000); break;
        case 34: case 35: arithmetic ? give(chk_code_marker, 0) : give(35, 5000); break;
        case 29: case 30: arithmetic ? give(chk_code_marker, 0) : give(30, 5000); break;
        case 12: case 13: case 14:
          if (kind != 126) give(chk_code_marker, 0);
          break;
        case 39: case 40:
          if (kind == 19) give(5, 5000);
          break;
        default:
          // Intervals arrive here. In a multiplication or division the other factor is a number,
          // so the marker must not keep the interval type copied above.
          if (kind == 128 || kind == 129) give(10, 14);
          else if (kind == 19) give(chk_code_marker, 0);
          break;
      }
    }
  }
  const std::int32_t code = chk_get(pool, typed, tw::code);
  // Code 40 means that nothing settled the marker, 43 that the types did not fit. The position is
  // set to the marker itself, as the node's position may lie elsewhere.
  if (code == chk_code_marker || code == chk_code_incompatible) {
    wr(pool, ccb, ccb::error_position, chk_get(pool, reference, attribute::source));
    chk_report(pool, ccb, undetermined, "");
  }
}

void spcheckstring3_c(MemPool* pool, std::int32_t ccb, std::int32_t node) {
  constexpr std::int32_t wrong_operand = -12214;
  constexpr std::int32_t different_collations = -12637;
  std::int32_t count_attribute = 0;
  spgpa3_c(pool, node, 14, &count_attribute);
  const std::int32_t n = chk_get(pool, count_attribute, attribute::value);
  const std::int32_t kind = chk_get(pool, node, node::kind);
  // A node of kind 34 wraps the call, and the function's kind is then found in its first operand.
  const std::int32_t function = kind == 34 ? chk_get(pool, chk_get(pool, node, node::first), node::kind) : kind;
  const std::int32_t stack = ccb + ccb::operand_stack;
  const auto argument = [&](std::int32_t i) {
    // The arguments lie on the operand stack with the last one on top, so the offset is 0 for the
    // last and -2 for the first of three. A position outside 1 to `n`, or a stack that holds too
    // few entries, gives 0.
    return i >= 1 && i <= n && spsiz3_c(pool, stack) >= n ? sprop3_c(pool, stack, i - n) : 0;
  };
  std::array<std::int32_t, 3> operands{};
  std::size_t count = 0;
  bool collations = true;
  bool second_only = false;
  if (((function == 17 || function == 86) && n == 2) || function == 78) {
    // The first entry is the one the others are measured against, and here that is the last
    // argument.
    operands = {argument(n), argument(n - 1), 0};
    count = 2;
  } else if (function == 77) {
    operands = {argument(4), argument(1), 0};
    count = 2;
    collations = false;
  } else if (function == 80) {
    operands = {argument(1), argument(2), argument(3)};
    count = 3;
    // For kind 80 the third argument is compared by class, but its collation is not compared.
    second_only = true;
  } else {
    return;
  }
  const std::int32_t entry = chk_get(pool, ccb, ccb::error_position);
  const auto class_of = [&](std::int32_t reference) {
    return spgdc3_c(chk_get(pool, chk_type_of(pool, chk_get(pool, reference, attribute::symbol)), tw::code));
  };
  const std::int32_t first_class = class_of(operands[0]);
  std::int32_t first_collation = 0;
  if (first_class == 3 && collations) {
    std::int32_t explicit_flag = 0;
    spgetcollationid3_c(pool, operands[0], &first_collation, &explicit_flag);
  }
  if (operands[0] == 0) return;
  for (std::size_t i = 1; i < count; ++i) {
    const std::int32_t reference = operands[i];
    if (reference == 0) continue;
    wr(pool, ccb, ccb::error_position, chk_get(pool, reference, attribute::source));
    const std::int32_t c = class_of(reference);
    // The message names the class that was wanted, which is that of the first operand.
    if (c == 3 && first_class == 4) return chk_report(pool, ccb, wrong_operand, "BINARY");
    if (c == 4 && first_class == 3) chk_report(pool, ccb, wrong_operand, "CHARACTER");
    if (c == 3 && first_class == 3 && collations && (!second_only || i == 1)) {
      std::int32_t id = 0;
      std::int32_t explicit_flag = 0;
      spgetcollationid3_c(pool, reference, &id, &explicit_flag);
      // Collations differ only if both are known: an identifier of 0 on either side demands
      // nothing.
      if (id > 0 && first_collation > 0 && id != first_collation) return chk_report(pool, ccb, different_collations, "");
    }
  }
  // The loop moved the error position to the operands it looked at, so the caller's position is
  // put back once it has run through.
  wr(pool, ccb, ccb::error_position, entry);
}

}  // namespace tavik::psm
