// Analysers of operators and predicates: assignments of INSERT and UPDATE, the binary
// operators (arithmetic, concatenation, AND, OR, comparisons), the sign operators,
// quantifiers and one-operand functions, SUBSTRING, TRIM, LIKE and OVERLAPS. Each checks
// its operands' types, reports the language's errors, casts between character and
// national character where they meet, and gives its node the result type and the analysis
// words. OVERLAPS rewrites itself into an AND or OR of comparisons (qmcolt, qmcolf).
#include "compiler/front/semantic/operators.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/semantic/analyser_support.h"
#include "compiler/front/semantic/analysers.h"
#include "compiler/front/semantic/semantic_analysis.h"
#include "compiler/front/semantic/stored_checks.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/values/name_texts.h"
#include "compiler/front/values/operation_collation.h"

namespace {

using namespace tavik::compiler;
using namespace tavik::compiler::analysis;
namespace k = expr::kind_code;

// The length of the integer_type result below; the calendar functions use shorter lengths of their
// own.
constexpr std::int32_t integer_digits = 10;

// --- Shared steps --------------------------------------------------------------------------

void fail(CompileContext& c, std::int32_t node) {
  // Class none is how a failure travels upwards: qmabix and qmaunx fail a node whose operand has
  // it without another message, so one bad operand is not reported again at each level above it.
  set_class(c, node, tclass::none);
  set_word(c, node, expr::data_type, 0);
}

// Two operand classes that a comparison or a period bound cannot put side by side.
bool incomparable(std::int32_t a, std::int32_t b) {
  // A LOB on either side is refused even beside its own class. Class none goes with anything that
  // is not a LOB, which keeps an operand that has already failed from causing a second error.
  // Otherwise the classes must be equal, so a DATE does not compare with a TIMESTAMP.
  return is_lob_class(a) || is_lob_class(b) || (a != tclass::none && b != tclass::none && a != b);
}

// Whether a datetime of the class takes an interval of the code (datetime arithmetic).
bool interval_fits(std::int32_t datetime_class, std::int32_t interval_code) {
  // The class alone is not enough, because the plain DAY interval is treated apart from the other
  // day-time ones: a DATE takes it but no interval with hours, while a TIME takes hours but not
  // it.
  const std::int32_t interval_class = type_class_of(interval_code);
  switch (datetime_class) {
    case tclass::date:
      return interval_class == tclass::year_month || interval_code == ctype::interval_day;
    case tclass::time:
      return interval_class == tclass::day_time && interval_code != ctype::interval_day;
    case tclass::timestamp:
      return is_interval_class(interval_class);
    default:
      return false;
  }
}

// Relies on the kind codes of the set functions being contiguous from count to min; a code placed
// between them would count as a set function too.
bool is_set_function(std::int32_t kind) { return kind >= k::count && kind <= k::min; }

// Puts the implicit cast above the operand in word w of the node; returns the new operand.
std::int32_t cast_operand(CompileContext& c, std::int32_t node, std::int32_t w) {
  // The old operand now hangs below the cast, so the caller must go on with the returned number.
  // Using the old one would check and type the node underneath instead of the one the parent
  // refers to.
  const std::int32_t cast = qmicst(&c, word_of(c, node, w));
  set_word(c, node, w, cast);
  return cast;
}

// The mode by which an operand of LIKE or TRIM without a type is typed beside the other.
std::int32_t string_mode(std::int32_t other_class, std::int32_t otherwise) {
  // An untyped operand beside a national one becomes national, and beside a character one varchar.
  // With no such neighbour the caller's choice holds: binary for LIKE, varchar for TRIM.
  if (other_class == tclass::national) return unknown_mode::national;
  if (other_class == tclass::character) return unknown_mode::varchar;
  return otherwise;
}

// --- Binary operators ------------------------------------------------------------------------

// A datetime difference with an interval qualifier: the parser gave the node its type.
void datetime_difference(CompileContext& c, std::int32_t node, std::int32_t left, std::int32_t right) {
  // The expected class comes from the interval qualifier the parser stored on the node, not from
  // the operands. On an error only the class is cleared; the type node stays, unlike in fail().
  std::int32_t result = type_class_of(type_of(c, node).code);
  for (std::int32_t operand : {left, right}) {
    if (!is_datetime_class(class_of(c, operand))) {
      report_expected(c, operand, fault::operand_not_of, "DATETIME");
      result = tclass::none;
    }
  }
  // The operands are compared with each other only when both are datetimes. Two TIME values differ
  // by hours or less, so a year-month qualifier on their difference is refused as well.
  if (result != tclass::none) {
    if (incomparable(class_of(c, left), class_of(c, right))) {
      report_on(c, node, fault::not_comparable);
      result = tclass::none;
    } else if (class_of(c, left) == tclass::time && result == tclass::year_month) {
      report_expected(c, node, fault::operand_not_of, "SHORT INTERVAL");
      result = tclass::none;
    }
  }
  set_class(c, node, result);
}

// + - * / once both operands have a class; sets the node's type and class.
void arithmetic(CompileContext& c, std::int32_t node, std::int32_t op, std::int32_t left,
                std::int32_t right) {
  // qmabix has already moved the datetime or interval to the left where the operator allows it, so
  // the left class alone can choose the branch.
  const std::int32_t lc = class_of(c, left);
  const std::int32_t rc = class_of(c, right);
  // A datetime under * or / matches neither additive branch nor the interval branch; it falls to
  // the numeric check at the end and is reported there.
  const bool additive = op == k::add || op == k::subtract;
  if (is_datetime_class(lc) && additive) {
    if (!is_interval_class(rc)) {
      report_expected(c, right, fault::operand_not_of, "INTERVAL");
      return fail(c, node);
    }
    if (!interval_fits(lc, type_of(c, right).code)) {
      report_on(c, node, fault::not_comparable);
      return fail(c, node);
    }
    // Adding an interval does not change the kind of datetime: the result is a new type node with
    // the code, length and scale of the left operand and subcode 0.
    const Type l = type_of(c, left);
    give_type(c, node, new_type(c, {l.code, l.length, l.scale, 0}), lc);
    return;
  }
  if (is_interval_class(lc) && additive) {
    if (!is_interval_class(rc)) {
      report_expected(c, right, fault::operand_not_of, "INTERVAL");
      return fail(c, node);
    }
    // Year-month and day-time intervals do not mix, since a month has no fixed number of days.
    if (lc != rc) {
      report_on(c, node, fault::not_comparable);
      return fail(c, node);
    }
    // qmopnt may return 0 for no type. The class then becomes none too, so that type and class
    // never disagree on the node.
    const std::int32_t type = qmopnt(&c, op, type_node_of(c, left), type_node_of(c, right));
    give_type(c, node, type, type != 0 ? lc : tclass::none);
    return;
  }
  if (is_interval_class(lc)) {
    // Only * and / are left for an interval here, and both need a number on the right.
    if (rc != tclass::numeric) {
      report_expected(c, right, fault::operand_not_of, "NUMERIC");
      return fail(c, node);
    }
    const Type l = type_of(c, left);
    // A product may need one more digit, up to max_precision: a length of 2 becomes 3. A quotient
    // keeps the length of the interval.
    const std::int32_t digits = op == k::multiply ? std::min(l.length + 1, max_precision) : l.length;
    give_type(c, node, new_type(c, {l.code, digits, l.scale, 0}), lc);
    return;
  }
  // Both operands are looked at before giving up, so two bad operands give two messages in one
  // pass.
  bool typed = true;
  for (std::int32_t operand : {left, right}) {
    if (class_of(c, operand) != tclass::numeric) {
      report_expected(c, operand, fault::operand_not_of, "NUMERIC");
      typed = false;
    } else if (is_set_function(kind_of(c, operand)) && word_of(c, operand, expr::set_function::quantifier) ==
                                                           expr::set_function::quantifier_distinct) {
      // A set function with DISTINCT is refused as an operand of arithmetic, as in COUNT(DISTINCT
      // x) + 1, although its class is numeric.
      report_on(c, operand, fault::distinct_in_expression);
      typed = false;
    }
  }
  if (!typed) return fail(c, node);
  // A decimal division of negative scale has no type: the node is left untyped.
  const std::int32_t type = qmopnt(&c, op, type_node_of(c, left), type_node_of(c, right));
  give_type(c, node, type, type != 0 ? tclass::numeric : tclass::none);
}

void concatenation(CompileContext& c, std::int32_t node, std::int32_t left, std::int32_t right) {
  // The left operand decides between binary, national and character, and the right one has to fit
  // that choice. Mixed character and national operands were evened out by the cast in qmabix.
  const std::int32_t lc = class_of(c, left);
  std::int32_t result = tclass::character;
  std::string_view expected = "CHARACTER";
  if (lc == tclass::binary) {
    result = tclass::binary;
    expected = "BINARY";
  } else if (lc == tclass::national) {
    result = tclass::national;
    expected = "NCHAR";
  } else if (!class_fits(lc, tclass::character)) {
    report_expected(c, left, fault::operand_not_of, expected);
    result = tclass::none;
  }
  // After a bad left operand the right one is still tested, against CHARACTER, so that an error of
  // its own is reported in the same pass.
  if (!class_fits(class_of(c, right), result == tclass::none ? tclass::character : result)) {
    report_expected(c, right, fault::operand_not_of, expected);
    result = tclass::none;
  }
  if (result == tclass::none) {
    fail(c, node);
  } else {
    give_type(c, node, qmopst(&c, type_node_of(c, left), type_node_of(c, right)), result);
  }
  // This also runs for a node that has just failed.
  qmcoll(&c, node, collation_operation::concat, left, right);
}

void comparison(CompileContext& c, std::int32_t node, std::int32_t left, std::int32_t right) {
  // A comparison keeps the class truth even after an error, so an AND or OR above it does not fail
  // because of it.
  set_class(c, node, tclass::truth);
  const std::int32_t lc = class_of(c, left);
  const std::int32_t rc = class_of(c, right);
  const std::int32_t right_kind = kind_of(c, right);
  // qmabix puts no cast over a subquery on the right, so a national left side beside a character
  // subquery arrives here with two different classes. Without this exception it would be reported
  // as not comparable.
  const bool national_subquery =
      lc == tclass::national && rc == tclass::character && right_kind == k::subquery;
  if (incomparable(lc, rc) && !national_subquery) {
    report_on(c, node, fault::not_comparable);
    // Clearing the classes keeps later checks of the same operands quiet, as incomparable() lets
    // class none pass. The linked operand is cleared with them, because qmabix has paired it with
    // the left one.
    set_class(c, left, tclass::none);
    set_class(c, right, tclass::none);
    const std::int32_t linked = word_of(c, node, expr::linked);
    if (linked != 0) set_class(c, linked, tclass::none);
  }
  // For a subquery or a quantifier on the right no collation is settled here.
  if (right_kind != k::exists && right_kind != k::all && right_kind != k::any && right_kind != k::subquery) {
    qmcoll(&c, node, collation_operation::compare, left, right);
  }
}

// --- One-operand operators and functions ------------------------------------------------------

using Classes = std::array<std::int32_t, 6>;

// One row of unary_rules, found by kind in qmaunx. A new one-operand function needs a row there:
// without one, qmaunx returns with the node untouched.
struct UnaryRule {
  std::int32_t kind;
  std::int32_t mode;          // typing of an operand without a type
  std::int32_t nullable;      // keep: the operand's
  std::int32_t non_negative;  // keep: the operand's
  Classes classes;            // accepted operand classes; none listed: any
  bool integer_code;          // the operand's type code must be 1 instead
  std::string_view expected;  // item of -12214 (-12215 for the sign operators)
  Type result;                // code 0: the operand's type
  bool collation;             // the collation comes from the operand
};

// 0 and 1 are real values of the two flags, so the marker for taking over the operand's value has
// to lie outside them.
constexpr std::int32_t keep = -1;
// accepts() compares the whole array with this all-zero one, so it stands for no restriction and
// not for a class of its own. Rows with fewer than six classes also end in zero slots.
constexpr Classes any_class{};
constexpr Classes numeric{tclass::numeric};
constexpr Classes strings{tclass::character, tclass::national};
constexpr Classes character{tclass::character};
// This list fills all six slots of Classes; a seventh class would need a longer array.
constexpr Classes lengths{tclass::character, tclass::national, tclass::binary,
                          tclass::blob,      tclass::clob,     tclass::nclob};
constexpr Classes ascii{tclass::character, tclass::binary};
constexpr Classes dates{tclass::date, tclass::timestamp};
constexpr Classes national{tclass::national};
constexpr Type integer_type = {ctype::integer, integer_digits, 0, subcode::integer};
constexpr Type char_1 = {ctype::character, 1, -1, 0};
constexpr Type nchar_1 = {ctype::nchar, 1, -1, 0};
constexpr Type varchar_6 = {ctype::varchar, 6, -1, 0};
// The lengths follow the largest value each function can give: 7 for the day of the week takes one
// digit, week 53 takes two and day 366 takes three.
constexpr Type digits_1 = {ctype::integer, 1, 0, 0};
constexpr Type digits_2 = {ctype::integer, 2, 0, 0};
constexpr Type digits_3 = {ctype::integer, 3, 0, 0};
constexpr std::string_view dated = "DATE or TIMESTAMP";

// clang-format off
constexpr std::array<UnaryRule, 18> unary_rules = {{
    {k::unary_plus,   unknown_mode::error,    keep, keep, numeric,   false, "NUMERIC",   {}, false},
    {k::unary_minus,  unknown_mode::error,    keep, 0,    numeric,   false, "NUMERIC",   {}, false},
    {k::all,          unknown_mode::error,    keep, keep, any_class, false, {},          {}, false},
    {k::any,          unknown_mode::error,    keep, keep, any_class, false, {},          {}, false},
    {k::lower,        unknown_mode::varchar,  keep, keep, strings,   false, "CHARACTER", {}, true},
    {k::upper,        unknown_mode::varchar,  keep, keep, strings,   false, "CHARACTER", {}, true},
    {k::normalize,    unknown_mode::varchar,  keep, keep, strings,   false, "CHARACTER", {}, true},
    {k::ascii_char,   unknown_mode::integer,  1,    keep, any_class, true,  "INTEGER",   char_1,       false},
    {k::soundex,      unknown_mode::varchar,  keep, keep, character, false, "CHARACTER", varchar_6,    true},
    {k::unicode_char, unknown_mode::integer,  1,    keep, any_class, true,  "INTEGER",   nchar_1,      false},
    {k::char_length,  unknown_mode::varchar,  keep, 1,    lengths,   false, "CHARACTER", integer_type, false},
    {k::octet_length, unknown_mode::varchar,  keep, 1,    lengths,   false, "CHARACTER", integer_type, false},
    {k::bit_length,   unknown_mode::varchar,  keep, 1,    lengths,   false, "CHARACTER", integer_type, false},
    {k::ascii_code,   unknown_mode::varchar,  1,    1,    ascii,     false, "CHARACTER", integer_type, false},
    {k::dayofweek,    unknown_mode::error,    keep, 1,    dates,     false, dated,       digits_1,     false},
    {k::dayofyear,    unknown_mode::error,    keep, 1,    dates,     false, dated,       digits_3,     false},
    {k::week,         unknown_mode::error,    keep, 1,    dates,     false, dated,       digits_2,     false},
    {k::unicode_code, unknown_mode::national, 1,    1,    national,  false, "NCHAR",     integer_type, false},
}};
// clang-format on

const UnaryRule* unary_rule(std::int32_t kind) {
  for (const UnaryRule& r : unary_rules) {
    if (r.kind == kind) return &r;
  }
  return nullptr;
}

bool accepts(const UnaryRule& rule, std::int32_t type_class) {
  // qmaunx turns away an operand of class none before it relies on this answer, so the zero slots
  // of a short list do not come into play for it.
  if (rule.classes == any_class) return true;
  return std::find(rule.classes.begin(), rule.classes.end(), type_class) != rule.classes.end();
}

// --- OVERLAPS -----------------------------------------------------------------------------------

struct PeriodCheck {
  // The two are kept apart because qmaovl still compares the starts of two periods when an end is
  // wrong. A false start_valid comes with a false valid.
  bool start_valid;
  bool valid;
};

// Checks one period; a valid end that is an interval becomes start + interval.
PeriodCheck check_period(CompileContext& c, std::int32_t node, std::int32_t start_word) {
  // The end of a period is the word right after its start, so start_word selects the pair.
  const std::int32_t start = word_of(c, node, start_word);
  const std::int32_t end = word_of(c, node, start_word + 1);
  const std::int32_t sc = class_of(c, start);
  if (!is_datetime_class(sc)) {
    report_expected(c, start, fault::operand_not_of, "DATETIME");
    return {false, false};
  }
  const std::int32_t ec = class_of(c, end);
  if (!is_interval_class(ec)) {
    // An end that is not an interval must be of the same class as the start; an end of class none
    // passes.
    if (incomparable(sc, ec)) {
      report_on(c, end, fault::not_comparable);
      return {true, false};
    }
    return {true, true};
  }
  if (!interval_fits(sc, type_of(c, end).code)) {
    report_on(c, end, fault::not_comparable);
    return {true, false};
  }
  // The sum is made up, so it takes the two position words of the end it replaces, and a message
  // about it points at what the user wrote.
  const std::array<std::int32_t, 2> where = {word_of(c, end, expr::position),
                                             word_of(c, end, expr::position + 1)};
  // A period of a date d and an interval of 3 days becomes d and d + 3 days, so the trees of
  // qmaovl compare datetimes only. The start node is now used twice, as a bound and inside the
  // sum, and callers have to read the end word again.
  set_word(c, node, start_word + 1, qqcbix(&c, where.data(), k::add, start, end, 0, 0));
  return {true, true};
}

// Comparison and connective nodes of the OVERLAPS trees.
struct TreeBuilder {
  // Every node of a tree carries the same position, that of the predicate, and the null tests of
  // one tree share a single NULL node.
  CompileContext& c;
  const std::int32_t* position;
  std::int32_t null_value;
  std::int32_t node(std::int32_t op, std::int32_t x, std::int32_t y) const {
    return qqcbix(&c, position, op, x, y, 0, 0);
  }
  std::int32_t both(std::int32_t x, std::int32_t y) const { return node(k::and_, x, y); }
  std::int32_t either(std::int32_t x, std::int32_t y) const { return node(k::or_, x, y); }
  // A null test is written as an equality, or below as an inequality, whose right operand is the
  // NULL node itself.
  std::int32_t is_null(std::int32_t x) const { return node(k::eq, x, null_value); }
  std::int32_t not_null(std::int32_t x) const { return node(k::ne, x, null_value); }
};

}  // namespace

// --- Assignment ------------------------------------------------------------------------------------

void qmaasg(CompileContext* ctx, std::int32_t node, std::int32_t* analysis) {
  CompileContext& c = *ctx;
  namespace a = expr::assign;
  std::int32_t target = word_of(c, node, a::target);
  std::int32_t value = word_of(c, node, a::value);
  // These are the classes before any cast or typing. They only decide on the cast and are read
  // again further down, since the steps between may change them.
  const std::int32_t tc0 = class_of(c, target);
  const std::int32_t vc0 = class_of(c, value);
  // Besides plain character beside national, a character value for an NCLOB and a national one for
  // a CLOB also need the cast. It goes over the value, since the target is a column and cannot be
  // converted.
  if (mixes_character_and_national(tc0, vc0) || (tc0 == tclass::nclob && vc0 == tclass::character) ||
      (tc0 == tclass::clob && vc0 == tclass::national)) {
    value = cast_operand(c, node, a::value);
  }
  // This has to follow the cast, so that typing sees the operand that will really be assigned.
  qmdunk(ctx, k::assignment, target, value, unknown_mode::error);
  qmchos(ctx, k::assignment, target, value);

  set_word(c, node, expr::eval_class, combine_eval_class(eval_of(c, target), eval_of(c, value)));
  const std::int32_t tc = class_of(c, target);
  const std::int32_t vc = class_of(c, value);
  // A NULL literal may go on without a class. Any other operand without one ends the analysis
  // here, before the check words below are written.
  if (tc == tclass::none || (vc == tclass::none && kind_of(c, value) != k::null_value)) return;
  give_type(c, node, type_node_of(c, target), tc);

  // A 0 from qmcaty means that the value does not go into the target. An INSERT names the column
  // in its message and keeps the classes, while an UPDATE reports on the assignment and clears the
  // three of them.
  if (qmcaty(tc, vc) == 0) {
    if (analysis[ctx::flags + flag::insert] != 0) {
      std::array<char, name_text_bytes> name;
      qmrnms(ctx, name_mode::column_name, word_of(c, target, expr::column::name), name.data(),
             static_cast<std::int32_t>(name.size()));
      ParameterList items;
      items.add('E', name.data());
      report_at(c, target, expr::position, fault::value_not_compatible, severity_error, items.view());
    } else {
      report_on(c, node, fault::not_comparable);
      set_class(c, node, tclass::none);
      set_class(c, target, tclass::none);
      set_class(c, value, tclass::none);
    }
  }
  // A LOB value is accepted only from a host variable, whatever the target is.
  if (is_lob_class(class_of(c, value)) && kind_of(c, value) != k::host_variable)
    report_on(c, value, err::lob_not_allowed);

  // The three words are set to 0 first, so a check that is not needed reads as absent rather than
  // as whatever the word held before.
  set_word(c, node, a::domain_checks, 0);
  set_word(c, node, a::range_check, 0);
  set_word(c, node, a::key_null_test, 0);
  const std::int32_t stats = word_of(c, target, expr::column::statistics);
  if (stats != 0) {
    const std::int32_t domain = get_word(c, stats, column_stats::domain_id);
    if (domain != -1) {
      std::int32_t checks = 0;
      std::int32_t constraint = 0;
      std::int32_t status = 0;
      // constraint and status carry the place in the dictionary from one call to the next, and the
      // first non-zero status ends the loop. A domain without constraints leaves the list at 0.
      for (qqddcc(ctx, 0, domain, &constraint, &status); status == 0;
           qqddcc(ctx, 0, domain, &constraint, &status)) {
        checks = qqclst(ctx, checks, qmrdch(ctx, domain, constraint, target));
      }
      // The list is turned round once, after the last check has been added.
      set_word(c, node, a::domain_checks, qqrevl(ctx, checks));
    }
    // -1 stands for no subcode, as it does for no domain above. The range predicate comes from the
    // same qmrdch as the domain checks, with 0 in place of the domain.
    const std::int32_t declared = get_word(c, stats, column_stats::subcode);
    // A literal inside the range needs no predicate that would be false at every run.
    if (declared != -1 && tavik::compiler::stored::range_checks_wanted(c) &&
        !tavik::compiler::stored::assigned_within_range(c, declared, value))
      set_word(c, node, a::range_check, qmrdch(ctx, 0, declared, target));
  }
  // A column counts as part of the primary key when its offset lies below the key length: with a
  // length of 8, offset 4 is inside and offset 8 is not. The table number is tested first because
  // the last condition reads through it.
  const std::int32_t table = word_of(c, target, expr::column::table_reference);
  if (table != 0 && word_of(c, target, expr::column::null_value_option) == 0 &&
      word_of(c, target, expr::column::record_offset) < get_word(c, table, table_ref::keylen)) {
    set_word(c, node, a::key_null_test, qqcisx(ctx, c.driver_position.data(), target, 0));
    set_word(c, node, expr::key_id, get_word(c, table, table_ref::primary_key_id));
  }
}

// --- Binary operators ---------------------------------------------------------------------------

void qmabix(CompileContext* ctx, std::int32_t node) {
  CompileContext& c = *ctx;
  namespace b = expr::binary;
  const std::int32_t op = kind_of(c, node);
  std::int32_t left = word_of(c, node, b::left);
  std::int32_t right = word_of(c, node, b::right);
  // The character side is the one that gets the cast, on whichever side it stands. A character
  // subquery on the right is left as it is, and comparison() allows for that.
  if (class_of(c, left) == tclass::character && class_of(c, right) == tclass::national) {
    left = cast_operand(c, node, b::left);
  } else if (class_of(c, left) == tclass::national && class_of(c, right) == tclass::character &&
             kind_of(c, right) != k::subquery) {
    right = cast_operand(c, node, b::right);
  }
  set_word(c, node, expr::depends_on,
           merge_tables(c, word_of(c, left, expr::depends_on), word_of(c, right, expr::depends_on)));
  const std::int32_t linked = word_of(c, node, expr::linked);
  // The linked operand is paired with the left one before the left meets the right, so whatever
  // this settles about the left is in place for the next call.
  if (linked != 0) qmdunk(ctx, kind_of(c, left), linked, left, unknown_mode::error);
  // An untyped operand of a concatenation is taken as varchar; the other operators have no such
  // default.
  qmdunk(ctx, op, left, right, op == k::concat ? unknown_mode::varchar : unknown_mode::error);
  qmchos(ctx, op, left, right);
  set_word(c, node, expr::eval_class, combine_eval_class(eval_of(c, left), eval_of(c, right)));
  set_word(c, node, expr::nullable,
           word_of(c, left, expr::nullable) != 0 || word_of(c, right, expr::nullable) != 0 ? 1 : 0);

  // Only a datetime difference arrives with a type, set by the parser. This also means that a node
  // must not be analysed twice: an arithmetic node has a type after the first pass and would be
  // taken for a difference.
  if (type_node_of(c, node) != 0) return datetime_difference(c, node, left, right);
  if (kind_of(c, left) == k::null_value || kind_of(c, right) == k::null_value) {
    note_typed_null(c, summary::initial_typed_null_length);
  }
  // There is no message here; an operand without a class just passes its failure on to the node.
  if (class_of(c, left) == tclass::none || class_of(c, right) == tclass::none) return fail(c, node);

  // An interval + d is turned into d + interval, and 2 * interval into interval * 2. A datetime
  // taken from an interval, or a number divided by one, cannot be turned round and is refused in
  // arithmetic().
  const std::int32_t lc = class_of(c, left);
  const std::int32_t rc = class_of(c, right);
  if ((op == k::add && is_interval_class(lc) && is_datetime_class(rc)) ||
      (op == k::multiply && lc == tclass::numeric && is_interval_class(rc))) {
    // The datetime, or the interval, stands on the left.
    std::swap(left, right);
    // The node is changed along with the local numbers, so that whatever reads the tree later
    // finds the operands in the order the type was worked out for.
    set_word(c, node, b::left, left);
    set_word(c, node, b::right, right);
  }
  switch (op) {
    case k::add:
    case k::multiply:
    case k::divide:
      // Sums, products and quotients of two non-negative operands stay non-negative. Subtraction
      // enters below this step because 2 - 5 is negative.
      set_word(
          c, node, expr::non_negative,
          word_of(c, left, expr::non_negative) != 0 && word_of(c, right, expr::non_negative) != 0 ? 1 : 0);
      [[fallthrough]];
    case k::subtract:
      return arithmetic(c, node, op, left, right);
    case k::concat:
      return concatenation(c, node, left, right);
    case k::and_:
    case k::or_:
      // The operands of AND and OR are not checked for being truth values here; the earlier test
      // has only made sure that they have a class.
      set_class(c, node, tclass::truth);
      return;
    case k::eq:
    case k::ne:
    case k::lt:
    case k::gt:
    case k::le:
    case k::ge:
      return comparison(c, node, left, right);
    default:
      return;
  }
}

// --- One-operand operators and functions ---------------------------------------------------------

void qmaunx(CompileContext* ctx, std::int32_t node) {
  CompileContext& c = *ctx;
  const std::int32_t kind = kind_of(c, node);
  // These have no operand to inherit from, so the words that are otherwise copied from it are set
  // directly: no tables, not null, not known to be non-negative.
  if (kind == k::current_date || kind == k::current_time || kind == k::current_timestamp) {
    set_word(c, node, expr::eval_class, eval_class::fixed);
    set_word(c, node, expr::nullable, 0);
    set_word(c, node, expr::non_negative, 0);
    set_word(c, node, expr::depends_on, 0);
    set_class(c, node,
              kind == k::current_date   ? tclass::date
              : kind == k::current_time ? tclass::time
                                        : tclass::timestamp);
    return;
  }
  const UnaryRule* rule = unary_rule(kind);
  const std::int32_t operand = word_of(c, node, expr::operand);
  // A kind without a rule, or a node without an operand, is left exactly as it came.
  if (rule == nullptr || operand == 0) return;
  set_word(c, node, expr::depends_on, word_of(c, operand, expr::depends_on));
  set_word(c, node, expr::nullable, word_of(c, operand, expr::nullable));
  // The operand is passed as both sides because there is no neighbour to take a type from, so the
  // mode of the rule decides. SOUNDEX of an untyped operand gets varchar, while a sign operator
  // has the error mode.
  qmdunk(ctx, kind, operand, operand, rule->mode);
  set_word(c, node, expr::eval_class, combine_eval_class(eval_of(c, operand), eval_of(c, operand)));
  // This overrides the copy made above: the rows with 1 may give NULL even when the operand cannot
  // be null.
  if (rule->nullable != keep) set_word(c, node, expr::nullable, rule->nullable);
  // A minus sign gives 0, since it turns a positive operand negative, while the lengths and
  // calendar functions give 1 whatever the operand is.
  set_word(c, node, expr::non_negative,
           rule->non_negative != keep ? rule->non_negative : word_of(c, operand, expr::non_negative));
  if (rule->collation) qmcoll(ctx, node, collation_operation::case_change, operand, 0);

  const std::int32_t oc = class_of(c, operand);
  if (oc == tclass::none) return fail(c, node);
  // For ASCII_CHAR and UNICODE_CHAR a numeric class is not enough; the type code itself has to be
  // the integer one.
  bool ok = rule->integer_code ? type_of(c, operand).code == ctype::integer : accepts(*rule, oc);
  if (kind == k::unary_plus || kind == k::unary_minus) {
    // The sign operators take intervals as well, which their rows do not list, so the answer from
    // the row is replaced here.
    ok = oc == tclass::numeric || is_interval_class(oc);
    if (!ok) report_expected(c, operand, fault::operand_not_of, rule->expected);
  } else if (kind == k::unicode_code && (oc == tclass::character || oc == tclass::binary)) {
    // A character or binary operand has an ASCII code, not a Unicode one.
    set_word(c, node, expr::kind, k::ascii_code);
    // The rule still points at the row of unicode_code. That is fine because both rows give the
    // same result type and the same two flags.
    ok = true;
  } else if (!ok) {
    report_expected(c, operand, fault::invalid_operand, rule->expected);
  }
  if (!ok) return fail(c, node);
  // The node then refers to the operand's own type node instead of a copy, as for LOWER, UPPER and
  // the signs.
  if (rule->result.code == 0) {
    give_type(c, node, type_node_of(c, operand), oc);
  } else {
    give_new_type(c, node, rule->result);
  }
}

// --- SUBSTRING and TRIM ---------------------------------------------------------------------------

namespace {

// The varying result of a string function over the source: binary, national or character.
void varying_result(CompileContext& c, std::int32_t node, std::int32_t source) {
  const std::int32_t sc = class_of(c, source);
  // Cutting or trimming cannot make a string longer, so the length of the source is the upper
  // bound: a CHAR(20) gives a VARCHAR(20).
  const std::int32_t length = type_of(c, source).length;
  if (sc == tclass::binary) return give_new_type(c, node, {ctype::varbinary, length, -1, 0});
  if (sc == tclass::national) return give_new_type(c, node, {ctype::nvarchar, length, -1, 0});
  // After this error the node still becomes a varchar, so the expression around it can be checked
  // further without a follow-up message.
  if (!class_fits(sc, tclass::character)) report_expected(c, source, fault::invalid_operand, "CHARACTER");
  give_new_type(c, node, {ctype::varchar, length, -1, 0});
}

void require_integer(CompileContext& c, std::int32_t operand) {
  // An operand without a class is passed over in silence.
  if (class_of(c, operand) != tclass::none && type_of(c, operand).code != ctype::integer) {
    report_expected(c, operand, fault::invalid_operand, "INTEGER");
  }
}

}  // namespace

void qmasub(CompileContext* ctx, std::int32_t node) {
  CompileContext& c = *ctx;
  namespace s = expr::substring;
  const std::int32_t string = word_of(c, node, s::string);
  const std::int32_t start = word_of(c, node, s::start);
  const std::int32_t length = word_of(c, node, s::length);
  set_word(c, node, expr::depends_on, word_of(c, string, expr::depends_on));
  // Each operand is typed on its own, the string as varchar and the numbers as integers, since
  // their types have nothing to do with one another.
  qmdunk(ctx, k::substring, string, string, unknown_mode::varchar);
  qmdunk(ctx, k::substring, start, start, unknown_mode::integer);
  // 0 means that no length was written; SUBSTRING then has only a string and a start.
  if (length != 0) {
    qmdunk(ctx, k::substring, length, length, unknown_mode::integer);
    require_integer(c, length);
  }
  set_word(c, node, expr::eval_class, combine_eval_class(eval_of(c, string), eval_of(c, string)));
  set_word(c, node, expr::nullable, word_of(c, string, expr::nullable));
  if (class_of(c, string) != tclass::none && class_of(c, start) != tclass::none) {
    require_integer(c, start);
    varying_result(c, node, string);
  } else {
    set_class(c, node, tclass::none);
  }
  qmcoll(ctx, node, collation_operation::case_change, string, 0);
}

void qmatrm(CompileContext* ctx, std::int32_t node) {
  CompileContext& c = *ctx;
  namespace t = expr::trim;
  const std::int32_t source = word_of(c, node, t::source);
  std::int32_t character = word_of(c, node, t::character);
  // The cast goes over the trim character and not over the source, because the source decides the
  // type of the result.
  if (character != 0 && mixes_character_and_national(class_of(c, source), class_of(c, character))) {
    character = cast_operand(c, node, t::character);
  }
  set_word(c, node, expr::depends_on, word_of(c, source, expr::depends_on));
  const std::int32_t character_class = character != 0 ? class_of(c, character) : tclass::none;
  // The order matters: the source is typed from the character first, and then the character from
  // the source, whose class is read again. This way either one can lend its class to the other,
  // and varchar is used when neither has one to lend.
  qmdunk(ctx, k::trim, source, source, string_mode(character_class, unknown_mode::varchar));
  if (character != 0) {
    qmdunk(ctx, k::trim, character, character, string_mode(class_of(c, source), unknown_mode::varchar));
  }
  set_word(c, node, expr::eval_class, combine_eval_class(eval_of(c, source), eval_of(c, source)));
  set_word(c, node, expr::nullable, word_of(c, source, expr::nullable));
  if (character == 0) summary_word(c, summary::trim_constant) = 1;

  const std::int32_t sc = class_of(c, source);
  // Only a literal is checked here. It has to fit a binary or national source; beside any other
  // source it has to be CHARACTER.
  if (character != 0 && kind_of(c, character) == k::literal) {
    const std::int32_t wanted = sc == tclass::binary || sc == tclass::national ? sc : tclass::character;
    if (!class_fits(class_of(c, character), wanted)) {
      report_expected(c, character, fault::invalid_operand,
                      wanted == tclass::binary     ? "BINARY"
                      : wanted == tclass::national ? "NCHAR"
                                                   : "CHARACTER");
    }
  }
  if (sc != tclass::none) {
    varying_result(c, node, source);
  } else {
    set_class(c, node, tclass::none);
  }
  // The collation of source and character is settled on the source first, and the result then
  // takes its own from there. In the other order the result would miss what the character
  // contributes.
  if (character != 0) qmcoll(ctx, source, collation_operation::compare, source, character);
  qmcoll(ctx, node, collation_operation::repeat, source, 0);
}

// --- LIKE ---------------------------------------------------------------------------------------

void qmalik(CompileContext* ctx, std::int32_t node) {
  CompileContext& c = *ctx;
  namespace l = expr::like;
  // LIKE does not combine the classes of its operands as the other operators do; it is a row
  // predicate even when all its operands are constants.
  set_word(c, node, expr::eval_class, eval_class::row);
  const std::int32_t value = word_of(c, node, l::value);
  std::int32_t pattern = word_of(c, node, l::pattern);
  std::int32_t escape = word_of(c, node, l::escape);

  const std::int32_t pattern_type = type_node_of(c, pattern);
  const std::int32_t pattern_kind = kind_of(c, pattern);
  if (pattern_type != 0 && pattern_kind != k::column && pattern_kind != k::cast &&
      pattern_kind != k::function_call) {
    // A pattern written as a fixed-length value matches without its trailing blanks.
    std::int32_t code = get_word(c, pattern_type, data_type::code);
    if (code == ctype::character) code = ctype::varchar;
    if (code == ctype::binary) code = ctype::varbinary;
    if (code == ctype::nchar) code = ctype::nvarchar;
    // The type node is changed in place, so every node that refers to it sees the varying code.
    // The class is then worked out again from the new code.
    set_word(c, pattern_type, data_type::code, code);
    set_class(c, pattern, type_class_of(code));
  }
  // The value is typed from the pattern first, then the pattern from the value, so an untyped
  // value beside a national pattern becomes national. If neither has a character or national
  // class, binary is used.
  qmdunk(ctx, k::like, value, value, string_mode(class_of(c, pattern), unknown_mode::binary));
  qmdunk(ctx, k::like, pattern, pattern, string_mode(class_of(c, value), unknown_mode::binary));
  // The cast goes over the pattern, whichever side is national, and so the class of the value can
  // set the standard for all three operands below.
  if (mixes_character_and_national(class_of(c, value), class_of(c, pattern))) {
    pattern = cast_operand(c, node, l::pattern);
  }
  if (escape != 0) {
    // The class is taken afresh from the type code before the escape is typed and compared.
    if (type_node_of(c, escape) != 0) set_class(c, escape, type_class_of(type_of(c, escape).code));
    qmdunk(ctx, k::like, escape, escape, string_mode(class_of(c, pattern), unknown_mode::binary));
    if (mixes_character_and_national(class_of(c, value), class_of(c, escape))) {
      escape = cast_operand(c, node, l::escape);
    }
  }

  const std::int32_t vc = class_of(c, value);
  // The value decides what the pattern and the escape have to be; anything but binary or national
  // is held to CHARACTER. Each operand is then checked by itself, so several may be reported.
  const std::int32_t wanted = vc == tclass::binary || vc == tclass::national ? vc : tclass::character;
  const std::string_view expected = wanted == tclass::binary     ? "BINARY"
                                    : wanted == tclass::national ? "NCHAR"
                                                                 : "CHARACTER";
  if (!class_fits(vc, wanted)) report_expected(c, value, fault::operand_not_of, expected);
  if (!class_fits(class_of(c, pattern), wanted)) report_expected(c, pattern, fault::operand_not_of, expected);

  set_class(c, node, tclass::truth);
  // The node goes in front of the list kept in the summary, so the LIKE analysed last stands
  // first.
  summary_word(c, summary::prepared) = new_cell(c, node, summary_word(c, summary::prepared));
  if (escape != 0) {
    if (!class_fits(class_of(c, escape), wanted)) report_expected(c, escape, fault::operand_not_of, expected);
    // Pattern and escape settle their collation on the pattern before the value is compared with
    // it in the last call, which can then take the escape into account.
    qmcoll(ctx, pattern, collation_operation::like, pattern, escape);
  }
  qmcoll(ctx, node, collation_operation::like, value, pattern);
}

// --- OVERLAPS -----------------------------------------------------------------------------------

void qmaovl(CompileContext* ctx, std::int32_t node) {
  CompileContext& c = *ctx;
  namespace o = expr::overlaps;
  // The bounds are four words in a row: start and end of the first period, then start and end of
  // the second.
  const std::int32_t s1 = o::bounds;
  const std::int32_t s2 = o::bounds + 2;
  // Starts are paired with starts and ends with ends, so an untyped bound can take its type from
  // the matching bound of the other period. This has to come before check_period, which needs the
  // classes and may replace an end.
  qmdunk(ctx, k::eq, word_of(c, node, s1), word_of(c, node, s2), unknown_mode::error);
  qmdunk(ctx, k::eq, word_of(c, node, s1 + 1), word_of(c, node, s2 + 1), unknown_mode::error);
  qmchos(ctx, k::eq, word_of(c, node, s1), word_of(c, node, s2));
  qmchos(ctx, k::eq, word_of(c, node, s1 + 1), word_of(c, node, s2 + 1));

  // Both periods are checked before either result is looked at, so errors in both are reported
  // together.
  const PeriodCheck first = check_period(c, node, s1);
  const PeriodCheck second = check_period(c, node, s2);
  bool ok = first.valid && second.valid;
  // The starts are compared whenever both are datetimes, even beside an end that failed.
  if (first.start_valid && second.start_valid &&
      incomparable(class_of(c, word_of(c, node, s1)), class_of(c, word_of(c, node, s2)))) {
    report_on(c, node, fault::not_comparable);
    ok = false;
  }
  if (!ok) {
    // The node is given kind 0, and no tree is built over bounds that do not compare.
    set_word(c, node, expr::kind, 0);
    return;
  }
  // The bounds are read again here because check_period may have put a sum in place of an
  // interval.
  const std::int32_t a = word_of(c, node, s1);
  const std::int32_t b = word_of(c, node, s1 + 1);
  const std::int32_t x = word_of(c, node, s2);
  const std::int32_t y = word_of(c, node, s2 + 1);
  const bool negated = word_of(c, node, o::negated) != 0;
  // A negated OVERLAPS gets no NOT on top. It uses the opposite tree, and the parts are joined by
  // AND instead of OR, since the negation holds only if no ordering overlaps.
  const auto tree = negated ? qmcolf : qmcolt;
  const std::array<std::int32_t, 2> where = {word_of(c, node, expr::position),
                                             word_of(c, node, expr::position + 1)};
  const std::int32_t connective = negated ? k::and_ : k::or_;
  // The four orderings of the bounds; the first three joined, then the fourth.
  const std::int32_t t1 = tree(ctx, where.data(), a, b, x, y);
  // qmcolt accepts a period only with its start first, but the bounds may be written either way
  // round. For (5, 2) and (1, 3) the first tree fails on 5 <= 2, while this one tests (2, 5)
  // against (1, 3) and finds the overlap.
  const std::int32_t t2 = tree(ctx, where.data(), b, a, x, y);
  const std::int32_t t3 = tree(ctx, where.data(), a, b, y, x);
  const std::int32_t t4 = tree(ctx, where.data(), b, a, y, x);
  const std::int32_t first_two = qqcbix(ctx, where.data(), connective, t1, t2, 0, 0);
  const std::int32_t first_three = qqcbix(ctx, where.data(), connective, first_two, t3, 0, 0);
  // The node itself becomes the connective, so its parent keeps the same number. The bounds and
  // the negation were copied to locals before this, since the new layout may overwrite their
  // words.
  set_word(c, node, expr::kind, connective);
  set_word(c, node, expr::binary::left, first_three);
  set_word(c, node, expr::binary::right, t4);
  // Words left over from the OVERLAPS layout would otherwise be read as further operands of the
  // binary node.
  for (std::int32_t w = expr::binary::third; w <= expr::binary::extra; ++w) set_word(c, node, w, 0);
}

std::int32_t qmcolt(CompileContext* ctx, const std::int32_t* position, std::int32_t a, std::int32_t b,
                    std::int32_t c, std::int32_t d) {
  const TreeBuilder t{*ctx, position, qqcnux(ctx, position)};
  // A period is usable when its start does not lie after its end, or when the end is null, which
  // leaves it open.
  const std::int32_t p1 = t.either(t.node(k::le, a, b), t.is_null(b));
  const std::int32_t p2 = t.either(t.node(k::le, c, d), t.is_null(d));
  // The period that starts later must begin before the other one ends. (3, 6) and (1, 4) overlap
  // as 3 > 1 and 3 < 4; (4, 6) and (1, 4) only touch and do not. The test on b can still decide
  // when d is after b.
  const std::int32_t q1 = t.both(t.node(k::gt, a, c), t.either(t.node(k::lt, a, d), t.node(k::lt, b, d)));
  const std::int32_t q2 = t.both(t.node(k::gt, c, a), t.either(t.node(k::lt, c, b), t.node(k::lt, d, b)));
  // Equal starts overlap whatever the ends are, provided both are known: (2, 2) and (2, 5) meet
  // here, though neither start is greater than the other.
  const std::int32_t q3 = t.both(t.both(t.node(k::eq, a, c), t.not_null(b)), t.not_null(d));
  return t.both(t.both(p1, p2), t.either(t.either(q1, q2), q3));
}

std::int32_t qmcolf(CompileContext* ctx, const std::int32_t* position, std::int32_t a, std::int32_t b,
                    std::int32_t c, std::int32_t d) {
  const TreeBuilder t{*ctx, position, qqcnux(ctx, position)};
  // The exact opposite of the first test in qmcolt: a reversed period with a known end makes this
  // ordering count as not overlapping, and qmaovl then leaves the decision to the other orderings.
  const std::int32_t r1 = t.both(t.node(k::gt, a, b), t.not_null(b));
  const std::int32_t r2 = t.both(t.node(k::gt, c, d), t.not_null(d));
  // This and the next two lines negate q1, q2 and q3 of qmcolt, with each comparison reversed and
  // AND and OR exchanged. For (4, 6) and (1, 4) it holds as 4 >= 4 and 6 >= 4. A change to one
  // function has to be mirrored in the other.
  const std::int32_t s1 = t.either(t.node(k::le, a, c), t.both(t.node(k::ge, a, d), t.node(k::ge, b, d)));
  const std::int32_t s2 = t.either(t.node(k::le, c, a), t.both(t.node(k::ge, c, b), t.node(k::ge, d, b)));
  const std::int32_t s3 = t.either(t.either(t.node(k::ne, a, c), t.is_null(b)), t.is_null(d));
  // One unusable period is enough, but with two usable ones all three kinds of overlap have to be
  // ruled out.
  return t.either(t.either(r1, r2), t.both(t.both(s1, s2), s3));
}
