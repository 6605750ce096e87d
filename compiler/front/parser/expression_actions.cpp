// The syntax actions of expressions, predicates, literals and data types: conditions and
// their negation, predicates, value expressions, CASE and CAST, set and string functions,
// calls by name, literals of every kind, data types with their limits and interval
// qualifiers.
//
// A value expression or condition leaves its node in sv::expr and in sv::flag whether a
// set function stands at its top; a data type leaves its node in sv::type_ref, and where
// it may name a domain the name in sv::name_ref. String literals leave their joined text
// in sv::text and sv::text_len; the productions that use them as values make the nodes.
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>

#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/front/parser/actions_internal.h"
#include "compiler/front/parser/expression_routines.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/node_builder.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/name_texts.h"
#include "compiler/front/values/operation_collation.h"
#include "compiler/front/workspace/workspace.h"
#include "runtime/parse/memory_pool.h"
#include "runtime/text/number_field.h"

namespace tavik::compiler::parser {

// Converts the digits of token k to an integer. A token that is empty or does not convert is
// reported and gives 0, so callers that require at least 1, such as checked_length and
// checked_precision, then report the same position a second time with their own code.
std::int32_t token_integer(const Rhs& rhs, std::int32_t k) {
  const StackToken& t = rhs.token(k);
  std::int32_t value = 0;
  // Starts as a failure, so that an empty token, for which the conversion is skipped, takes the
  // error path too.
  std::int32_t status = -1;
  if (t.length > 0) mdrcic_c(&value, t.text, 0, t.length, &status);
  if (status != 0) {
    rhs.report(rhs.pos(k), err::invalid_numeric_literal);
    return 0;
  }
  return value;
}

namespace {

namespace k = expr::kind_code;

constexpr std::int32_t concatenation_too_long = -12128;  // "Result of concatenation too long"
constexpr std::int32_t invalid_interval_qualifier = -12282;
constexpr std::int32_t invalid_interval_use = -12283;  // "Invalid use of interval qualifier"
constexpr std::int32_t invalid_type = -12512;          // "Invalid type description"
constexpr std::int32_t unknown_collation = -12632;     // "Collation <%> does not exist"
constexpr std::int32_t collation_not_character = -12636;

// Limit in bytes for a string literal joined from several parts; string_join cuts the last part to
// fit.
constexpr std::int32_t string_max_bytes = 15'000;
constexpr std::int32_t character_max_length = 15'000;
constexpr std::int32_t national_max_length = 5'000;
// Also the value checked_precision falls back to after an error.
constexpr std::int32_t precision_max = 45;
constexpr std::int32_t fraction_max = 9;
constexpr std::int32_t default_fraction = 6;
constexpr std::int32_t default_leading = 2;
// 1024 * 1024, the length of a LOB type written without one.
constexpr std::int32_t lob_default_length = 1'048'576;
constexpr std::int32_t no_length = -1;  // the empty-parentheses forms

// Predefined collations of the seed catalog that stand for no collation.
constexpr std::int32_t plain_collations[] = {136, 138, 140};

// Value words of the LOB length clause (N349).
constexpr std::int32_t lob_low = sv::count;
// The high half of the 64-bit length shares its word with the option of other productions, so the
// two meanings must not meet on one symbol.
constexpr std::int32_t lob_high = sv::option;

// --- Shared pieces ---------------------------------------------------------------------------

CompileContext& ctx(const Rhs& rhs) { return *rhs.context(); }

std::int32_t expr_of(const Rhs& rhs, std::int32_t n) { return rhs.word(n, sv::expr); }

// Writes node and flag together, so a flag left in symbol 1 by an earlier reduction cannot
// survive. Callers may read symbol 1 in the arguments, since these are evaluated before the first
// write.
void set_expr(const Rhs& rhs, std::int32_t node, std::int32_t flag = 0) {
  rhs.word(1, sv::expr) = node;
  rhs.word(1, sv::flag) = flag;
}

// A counted string of the work space: a length word, the bytes and a zero byte.
std::int32_t counted(const Rhs& rhs, const std::uint8_t* bytes, std::int32_t n) {
  const std::int32_t node = qqwsal(rhs.context(), data_value::first_byte + n + 1);
  std::uint8_t* out = qqwsad(rhs.context(), node);
  std::memcpy(out + data_value::length, &n, sizeof n);
  // With n = 0 the bytes are not touched, which lets string_literal pass a null text.
  if (n > 0) std::memcpy(out + data_value::first_byte, bytes, static_cast<std::size_t>(n));
  out[data_value::first_byte + n] = 0;
  return node;
}

// Makes a literal node from a counted string that already lies in the work space; the value is an
// offset there, not a pointer.
std::int32_t literal(const Rhs& rhs, const std::int32_t* position, std::int32_t type, std::int32_t value) {
  return qqcvax(rhs.context(), position, type, value, 0);
}

// The joined string text of symbol n as a literal of the type.
std::int32_t string_literal(const Rhs& rhs, std::int32_t n, std::int32_t type) {
  const SemanticValue& v = rhs.value(n);
  return literal(rhs, rhs.pos(n), type, counted(rhs, v.text, v.text != nullptr ? v.word[sv::text_len] : 0));
}

// The negation stack holds one entry for each open boolean factor or nested context. An action
// that pushes must pop on every path, or the predicates that follow are built with the wrong
// state.
void pop(const Rhs& rhs) { negation_pop(rhs.context()); }
std::int32_t top(const Rhs& rhs) { return negation_top(rhs.context()); }
// Gives the operator to build under the current negation. NOT is not kept as a node: NOT A = 1
// becomes A <> 1.
std::int32_t nope(const Rhs& rhs, std::int32_t op) { return qfnope(rhs.context(), op); }

// --- Conditions ---------------------------------------------------------------------------------

void or_condition(const Rhs& rhs, std::int32_t) {
  // The operands were built earlier and already carry the negation, so the connective has to go
  // through nope as well. NOT (A = 1 OR B = 2) becomes A <> 1 AND B <> 2.
  set_expr(rhs, qqcbix(rhs.context(), rhs.pos(2), nope(rhs, k::or_), expr_of(rhs, 1), expr_of(rhs, 3), 0, 0));
}

void and_condition(const Rhs& rhs, std::int32_t) {
  set_expr(rhs, qqcbix(rhs.context(), rhs.pos(2), nope(rhs, k::and_), expr_of(rhs, 1), expr_of(rhs, 3), 0, 0));
}

// A boolean factor, [NOT] predicate or parenthesised condition: its entry is popped.
void factor(const Rhs& rhs, std::int32_t production) {
  // Symbol 1 or 2 is the empty start symbol whose action pushed the entry: without NOT the
  // condition is symbol 2, after NOT it is symbol 3. The whole value is copied, flag included.
  rhs.value(1) = rhs.value(production == 479 ? 2 : 3);
  pop(rhs);
}

// Runs before the predicate is parsed, because the predicate's own action already reads the top of
// the stack. The entry is derived from the one below it, so nested NOTs combine; factor removes
// it.
void factor_start(const Rhs& rhs, std::int32_t) { negation_push_top(rhs.context(), 0); }
void not_factor_start(const Rhs& rhs, std::int32_t) { negation_push_top(rhs.context(), 1); }
// Pushes a plain 0, whatever surrounds it. The condition of a searched WHEN needs this: a NOT
// around the whole CASE must not turn the comparisons inside it. searched_when pops the entry.
void fresh_context(const Rhs& rhs, std::int32_t) { negation_push(rhs.context(), 0); }

void parenthesised(const Rhs& rhs, std::int32_t) { rhs.value(1) = rhs.value(2); }

// --- Predicates -----------------------------------------------------------------------------------

void comparison(const Rhs& rhs, std::int32_t) {
  // The operator comes from operator_token through symbol 2 and is turned by nope, so under NOT a
  // < b is built as a >= b.
  set_expr(rhs, qqcbix(rhs.context(), rhs.pos(2), nope(rhs, rhs.word(2, sv::operator_code)), expr_of(rhs, 1),
                       expr_of(rhs, 3), 0, 0));
}

// The negation state of a predicate with its own NOT (the flag of symbol 2).
std::int32_t predicate_negation(const Rhs& rhs) { return top(rhs) ^ rhs.word(2, sv::flag); }

// The form that passes 1 where like passes 0, and no escape. It gets no index range in front of
// it.
void like4(const Rhs& rhs, std::int32_t) {
  set_expr(rhs, qqclix(rhs.context(), rhs.pos(3), expr_of(rhs, 1), predicate_negation(rhs), 1, expr_of(rhs, 4), 0));
}

// a [NOT] LIKE p [ESCAPE e]: the LIKE node, and in front of it the range of a constant
// prefix, which lets the optimizer use an index.
void like(const Rhs& rhs, std::int32_t production) {
  // Builds the LIKE node first and returns it alone if the pattern has no usable constant prefix.
  // Otherwise the result is (a >= low AND a below high) AND the LIKE node, with the operators
  // turned under negation. The operand a is one node shared by all three tests.
  CompileContext& c = ctx(rhs);
  const std::int32_t neg = predicate_negation(rhs);
  const std::int32_t a = expr_of(rhs, 1);
  const std::int32_t pattern = expr_of(rhs, 4);
  const std::int32_t escape = production == 489 ? expr_of(rhs, 6) : 0;
  const std::int32_t* at = rhs.pos(3);
  const std::int32_t like_node = qqclix(&c, at, a, neg, 0, pattern, escape);
  // Only the prefix is gathered here: each bound is padded once where it stays, in the
  // work space, rather than in a buffer of its full length first.
  std::array<std::uint8_t, like_bound_bytes> prefix_bytes;
  bool national = false;
  // A copy, because like_prefix takes the position through a writable pointer and the one in the
  // value stack must stay as it is.
  std::array<std::int32_t, 2> scan_position = {rhs.pos(4)[0], rhs.pos(4)[1]};
  const std::int32_t prefix =
      like_prefix(c, pattern, escape, prefix_bytes.data(), national, scan_position.data());
  // A negative result means no range can be formed; a length of 0 or more goes on to the bounds.
  if (prefix < 0) {
    set_expr(rhs, like_node);
    return;
  }
  // Comes before the bounds are made, since they copy the coercibility and collation words of the
  // pattern.
  if (escape != 0) qmcoll(&c, pattern, collation_operation::like, pattern, escape);
  const std::int32_t type = get_word(c, pattern, expr::type_class);
  const std::span<const std::uint8_t> prefix_span(prefix_bytes.data(), static_cast<std::size_t>(prefix));
  // Makes one bound: the prefix filled up with the pad byte to like_bound_bytes, as a literal of
  // the pattern's type, with the pattern's collation so that it compares in the same way.
  const auto bound = [&](std::uint8_t pad) {
    const std::int32_t value = padded_data_value(c, prefix_span, pad, like_bound_bytes);
    const std::int32_t node = qqcvax(&c, rhs.pos(4), type, value, 1);
    set_word(c, node, expr::coercibility, get_word(c, pattern, expr::coercibility));
    set_word(c, node, expr::collation, get_word(c, pattern, expr::collation));
    return node;
  };
  constexpr std::uint8_t lowest = 0;
  constexpr std::uint8_t highest_national = 0xFF;
  const std::int32_t low = bound(lowest);
  // For a prefix AB the national upper bound is AB followed by FF bytes. Otherwise both bounds
  // hold AB followed by zero bytes, and only the operator below_prefix_bound makes the second one
  // an upper limit.
  const std::int32_t high = bound(national ? highest_national : lowest);
  // The predicate's own NOT is not on the stack yet. Pushing the combined state makes each nope
  // below turn its operator, the connectives included.
  negation_push(&c, neg);
  const std::int32_t from = qqcbix(&c, at, nope(rhs, k::ge), a, low, 0, 0);
  const std::int32_t below = qqcbix(&c, at, nope(rhs, k::below_prefix_bound), a, high, 0, 0);
  const std::int32_t range = qqcbix(&c, at, nope(rhs, k::and_), from, below, 0, 0);
  const std::int32_t outer = qqcbix(&c, at, nope(rhs, k::and_), range, like_node, 0, 0);
  // A second reference to the LIKE node, which is also the right operand, so it can be reached
  // from the outer node directly.
  set_word(c, outer, expr::binary::third, like_node);
  pop(rhs);
  set_expr(rhs, outer);
}

// a [NOT] IN ( b ) and a [NOT] IN ( b1, ..., bn ): comparisons joined by OR.
void in_values(const Rhs& rhs, std::int32_t production) {
  // A IN (1, 2, 3) becomes (A = 1 OR A = 2) OR A = 3; under negation the comparisons become <> and
  // are joined by AND. The one node for A is shared by all comparisons.
  CompileContext& c = ctx(rhs);
  negation_push(&c, predicate_negation(rhs));
  const std::int32_t a = expr_of(rhs, 1);
  const std::int32_t* at = rhs.pos(3);
  std::int32_t result = 0;
  // A single value arrives as an expression, not as a list, so sv::list must not be read here.
  if (production == 488) {
    result = qqcbix(&c, at, nope(rhs, k::eq), a, expr_of(rhs, 5), 0, 0);
  } else {
    // The list was built backwards; reversing it restores the written order of the values.
    for (std::int32_t cell = qqrevl(&c, rhs.word(5, sv::list)); cell != 0; cell = get_word(c, cell, ws::cell_next)) {
      const std::int32_t equal = qqcbix(&c, at, nope(rhs, k::eq), a, get_word(c, cell, ws::cell_element), 0, 0);
      // The first comparison stands alone, and each later one is joined to the result so far,
      // which makes the tree lean to the left.
      result = result == 0 ? equal : qqcbix(&c, at, nope(rhs, k::or_), result, equal, 0, 0);
    }
  }
  pop(rhs);
  set_expr(rhs, result);
}

// a [NOT] IN ( query ): = ANY, or <> ALL under negation. The quantifier's operand, like
// that of EXISTS, is a subquery expression over the query.
void in_query(const Rhs& rhs, std::int32_t) {
  // A NOT IN (query) becomes A <> ALL (query). The quantifier is chosen here by hand, while the
  // comparison is turned by nope; both have to follow the same state, or the meaning changes.
  CompileContext& c = ctx(rhs);
  const std::int32_t neg = predicate_negation(rhs);
  // Pushed so that nope also sees the NOT of NOT IN, which is held only in the flag of symbol 2.
  negation_push(&c, neg);
  const std::int32_t quantified =
      qqcunx(&c, rhs.pos(4), neg != 0 ? k::all : k::any, qqcqux(&c, rhs.pos(4), rhs.word(4, sv::stmt_ref)));
  const std::int32_t result = qqcbix(&c, rhs.pos(3), nope(rhs, k::eq), expr_of(rhs, 1), quantified, 0, 0);
  pop(rhs);
  set_expr(rhs, result);
}

// IS NULL is built as = with a NULL node, IS NOT NULL as <>. The predicate's NOT is already in the
// operator, so only the surrounding state is applied: NOT (A IS NOT NULL) ends as = again.
void null_test(const Rhs& rhs, std::int32_t) {
  CompileContext& c = ctx(rhs);
  const std::int32_t op = rhs.word(3, sv::flag) != 0 ? k::ne : k::eq;
  set_expr(rhs, qqcbix(&c, rhs.pos(2), nope(rhs, op), expr_of(rhs, 1), qqcnux(&c, rhs.pos(4)), 0, 0));
}

// a [NOT] BETWEEN b AND c: (a >= b) AND (a <= c) over one node a.
void between(const Rhs& rhs, std::int32_t) {
  // A NOT BETWEEN 1 AND 5 comes out as A < 1 OR A > 5, because all three operators pass through
  // nope under the pushed state.
  CompileContext& c = ctx(rhs);
  negation_push(&c, predicate_negation(rhs));
  const std::int32_t a = expr_of(rhs, 1);
  const std::int32_t* at = rhs.pos(3);
  const std::int32_t low = qqcbix(&c, at, nope(rhs, k::ge), a, expr_of(rhs, 4), 0, 0);
  const std::int32_t high = qqcbix(&c, at, nope(rhs, k::le), a, expr_of(rhs, 6), 0, 0);
  const std::int32_t result = qqcbix(&c, at, nope(rhs, k::and_), low, high, 0, 0);
  pop(rhs);
  set_expr(rhs, result);
}

// Two entries still lie above the predicate's own one. Both pops must come before top is read,
// otherwise the negation of an inner entry would be used.
void overlaps(const Rhs& rhs, std::int32_t) {
  pop(rhs);
  pop(rhs);
  set_expr(rhs, qqcolx(rhs.context(), rhs.pos(7), top(rhs) != 0 ? 1 : 0, expr_of(rhs, 3), expr_of(rhs, 5),
                       expr_of(rhs, 10), expr_of(rhs, 12)));
}

// There is no operator to turn here, so the state itself is handed to the node.
void exists(const Rhs& rhs, std::int32_t) {
  CompileContext& c = ctx(rhs);
  set_expr(rhs, qqcexx(&c, rhs.pos(1), top(rhs), qqcqux(&c, rhs.pos(2), rhs.word(2, sv::stmt_ref))));
}

// a op ALL, ANY or SOME ( query ): under negation ALL and ANY change places.
void quantified(const Rhs& rhs, std::int32_t) {
  // NOT (A > ALL (query)) becomes A <= ANY (query): the quantifier is swapped here and the
  // comparison is turned by nope in the last line.
  CompileContext& c = ctx(rhs);
  std::int32_t quantifier = rhs.word(3, sv::operator_code);
  if (top(rhs) != 0) {
    // The swap treats everything that is not ALL as ANY, so any other code has to stop here. The
    // token table gives only these two, with SOME entered as ANY.
    if (quantifier != k::all && quantifier != k::any) internal_error(c, "QSA: qfnqnt", err::switch_case);
    quantifier = quantifier == k::all ? k::any : k::all;
  }
  const std::int32_t operand = qqcunx(&c, rhs.pos(3), quantifier, qqcqux(&c, rhs.pos(4), rhs.word(4, sv::stmt_ref)));
  set_expr(rhs, qqcbix(&c, rhs.pos(2), nope(rhs, rhs.word(2, sv::operator_code)), expr_of(rhs, 1), operand, 0, 0));
}

// Takes the query out of its parentheses. The users decide which expression to build over it.
void subquery(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::stmt_ref) = rhs.word(2, sv::stmt_ref); }

void no_not(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::flag) = 0; }
void has_not(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::flag) = 1; }

// Operator and quantifier tokens.
constexpr struct {
  // This table serves twice: operator_token looks the code up in it, and add_expression_actions
  // registers the same productions from it. A new operator therefore needs only one new row.
  std::int16_t production;
  std::int16_t code;
} operator_tokens[] = {
    {497, k::all},  {498, k::any}, {499, k::any},  {502, k::eq},       {503, k::ne},
    {504, k::lt},   {505, k::gt},  {506, k::le},   {507, k::ge},       {533, k::add},
    {534, k::subtract}, {535, k::concat}, {536, k::multiply}, {537, k::divide}, {538, k::unary_plus},
    {539, k::unary_minus},
};

// A production without a row would leave the word as it was; registering from the same table rules
// that out.
void operator_token(const Rhs& rhs, std::int32_t production) {
  for (const auto& o : operator_tokens) {
    if (o.production == production) rhs.word(1, sv::operator_code) = o.code;
  }
}

// Lists of values: built backwards, reversed by their user.
void value_list_pair(const Rhs& rhs, std::int32_t) {
  // Each new cell is put in front of the list, so (1, 2) is stored as 2, 1. Starting with two
  // elements keeps a list of one apart from the plain parenthesised value, which in_values takes
  // as an expression.
  CompileContext& c = ctx(rhs);
  rhs.word(1, sv::list) = qqclst(&c, qqclst(&c, 0, expr_of(rhs, 1)), expr_of(rhs, 3));
  rhs.word(1, sv::count) = 2;
}

void value_list_start(const Rhs& rhs, std::int32_t) {
  rhs.word(1, sv::list) = qqclst(rhs.context(), 0, expr_of(rhs, 1));
  rhs.word(1, sv::count) = 1;
}

void value_list_next(const Rhs& rhs, std::int32_t) {
  rhs.word(1, sv::list) = qqclst(rhs.context(), rhs.word(1, sv::list), expr_of(rhs, 3));
  // The count must grow with the list, because function calls pass both on.
  rhs.word(1, sv::count) += 1;
}

// An empty argument list sets both words, so that a call does not pick up values left in symbol 1.
void no_arguments(const Rhs& rhs, std::int32_t) {
  rhs.word(1, sv::list) = 0;
  rhs.word(1, sv::count) = 0;
}

// Turns a finished argument list into written order, once, so the call actions can pass it on as
// it is. The count stays in its word.
void arguments(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::list) = qqrevl(rhs.context(), rhs.word(1, sv::list)); }

// --- Value expressions ------------------------------------------------------------------------

void binary(const Rhs& rhs, std::int32_t) {
  // Arithmetic and concatenation have no negated form, so the operator does not go through nope.
  // The flags are joined: SUM(A) + 1 gives 1 | 0 = 1 and still counts as containing a set
  // function.
  set_expr(rhs,
           qqcbix(rhs.context(), rhs.pos(2), rhs.word(2, sv::operator_code), expr_of(rhs, 1), expr_of(rhs, 3), 0, 0),
           rhs.word(1, sv::flag) | rhs.word(3, sv::flag));
}

// A node of 0 is accepted and is simply not a literal, so signed_value goes on to build a sign
// node.
bool numeric_literal(CompileContext& c, std::int32_t node) {
  if (node == 0 || get_word(c, node, expr::kind) != k::literal) return false;
  const std::int32_t type = get_word(c, node, expr::type_class);
  return type == ctype::integer || type == ctype::approximate || type == ctype::decimal;
}

// + a, - a: a sign in front of a numeric literal goes into the literal's text.
void signed_value(const Rhs& rhs, std::int32_t) {
  // A plus in front of a numeric literal is dropped, and a minus changes the text: 5 becomes -5,
  // -5 becomes +5. Any other operand gets a unary node and keeps its flag.
  CompileContext& c = ctx(rhs);
  const std::int32_t op = rhs.word(1, sv::operator_code);
  const std::int32_t a = expr_of(rhs, 2);
  const std::int32_t flag = rhs.word(2, sv::flag);
  if (!numeric_literal(c, a)) {
    set_expr(rhs, qqcunx(&c, rhs.pos(1), op, a), flag);
    return;
  }
  if (op == k::unary_minus) {
    const std::int32_t value = get_word(c, a, expr::literal::value);
    const std::int32_t n = get_word(c, value, data_value::length);
    std::uint8_t* text = qqwsad(&c, value) + data_value::first_byte;
    // A sign that is already there is exchanged in place, so the length stays the same.
    if (n > 0 && (text[0] == '-' || text[0] == '+')) {
      text[0] = text[0] == '-' ? '+' : '-';
    } else {
      // One byte for the new sign and one for the closing zero. For the text 12 the length goes
      // from 2 to 3.
      const std::int32_t grown = qqwsal(&c, data_value::first_byte + n + 2);
      std::uint8_t* out = qqwsad(&c, grown);
      const std::int32_t length = n + 1;
      std::memcpy(out + data_value::length, &length, sizeof length);
      out[data_value::first_byte] = '-';
      // The source address is taken anew after the allocation, so the copy does not depend on the
      // work space having stayed in place.
      std::memcpy(out + data_value::first_byte + 1, qqwsad(&c, value) + data_value::first_byte,
                  static_cast<std::size_t>(n));
      out[data_value::first_byte + length] = 0;
      // The node keeps its place in the tree and only its value is replaced by the longer one.
      set_word(c, a, expr::literal::value, grown);
    }
  }
  set_expr(rhs, a, flag);
}

// ( a ) as a value: the copy of the negation state pushed in front is popped.
void parenthesised_value(const Rhs& rhs, std::int32_t) {
  // The value is symbol 3 because symbol 2 is the empty symbol that pushed the entry popped here.
  rhs.value(1) = rhs.value(3);
  pop(rhs);
}

// ( a - b ) interval-qualifier.
void interval_value(const Rhs& rhs, std::int32_t) {
  CompileContext& c = ctx(rhs);
  // Popped before the check, so that the stack stays balanced when the error return is taken.
  pop(rhs);
  rhs.value(1) = rhs.value(3);
  const std::int32_t a = expr_of(rhs, 1);
  // Only a difference can take a qualifier, as in (A - B) DAY. Anything else is reported and stays
  // as the result without the interval type.
  if (a == 0 || get_word(c, a, expr::kind) != k::subtract) {
    rhs.report(rhs.pos(5), invalid_interval_use);
    return;
  }
  // The qualifier's type is set on the subtraction itself; no node is added around it.
  set_word(c, a, expr::data_type, rhs.word(5, sv::type_ref));
  set_position(c, a, expr::position, rhs.pos(5));
}

}  // namespace

// Looks the collation up by name and marks the node as explicitly collated. An unknown name is
// reported and leaves collation 0, with the coercibility still explicit.
void apply_collation(const Rhs& rhs, std::int32_t node, std::int32_t name, const std::int32_t* position) {
  CompileContext& c = *rhs.context();
  std::array<std::uint8_t, table_ref::name_block_bytes> names{};
  qqrrnm(&c, names.data(), name);
  std::array<std::int32_t, reader::collation_record::words> record{};
  qqddcl(&c, names.data(), record.data());
  std::int32_t id = record[reader::collation_record::id];
  if (id == 0) {
    // The message item starts with two fixed bytes and the qualified name is written after them,
    // hence the offset of 2 and the two extra bytes of the array.
    std::array<char, 2 + name_text_bytes> item = {'O', '\t'};
    qmrnms(&c, name_mode::qualified_name, name, item.data() + 2, name_text_bytes);
    report(c, position, module_tag, unknown_collation, severity_error, item.data());
  }
  // Comes after the test for an unknown name. These ids exist in the catalog, and turning them
  // into 0 earlier would report them as missing.
  if (std::find(std::begin(plain_collations), std::end(plain_collations), id) != std::end(plain_collations)) id = 0;
  set_word(c, node, expr::coercibility, coercibility::explicit_);
  set_word(c, node, expr::collation, id);
}

namespace {

// a COLLATE name: only a value of a character type, or one not yet typed, takes it.
void collate(const Rhs& rhs, std::int32_t) {
  // Without a name or an operand there is nothing to mark, and no further error is added.
  const std::int32_t name = rhs.word(2, sv::name_ref);
  const std::int32_t node = expr_of(rhs, 1);
  if (name == 0 || node == 0) return;
  CompileContext& c = ctx(rhs);
  apply_collation(rhs, node, name, rhs.pos(2));
  const std::int32_t type = get_word(c, node, expr::type_class);
  // The type is checked after the collation has been applied, so an unknown name on a numeric
  // value gives both errors. The words are then reset, and the node ends without a collation.
  if (type != tclass::none && type != tclass::character && type != tclass::unknown && type != tclass::national) {
    rhs.report(rhs.pos(1), collation_not_character);
    set_word(c, node, expr::coercibility, coercibility::none);
    set_word(c, node, expr::collation, 0);
  }
}

void column_value(const Rhs& rhs, std::int32_t) {
  set_expr(rhs, qqccmx(rhs.context(), rhs.pos(1), rhs.word(1, sv::column_ref)));
}

// VALUE: the value of a domain in its check constraint, a column named "VALUE".
void domain_value(const Rhs& rhs, std::int32_t) {
  // Builds the name, the column name and the column node in the same steps as a column that was
  // written out.
  static constexpr std::string_view value_name = "VALUE";
  CompileContext& c = ctx(rhs);
  const auto* text = reinterpret_cast<const std::uint8_t*>(value_name.data());
  const std::int32_t name = qqcid(&c, rhs.pos(1), qqcstr(&c, text, 0, static_cast<std::int32_t>(value_name.size())));
  set_expr(rhs, qqccmx(&c, rhs.pos(1), qqccnm(&c, 0, name)));
}

void null_value(const Rhs& rhs, std::int32_t) { set_expr(rhs, qqcnux(rhs.context(), rhs.pos(1))); }

// Productions 701 to 704 give the codes 0 to 3.
void user_value(const Rhs& rhs, std::int32_t production) {
  set_expr(rhs, qqcusx(rhs.context(), rhs.pos(1), production - 701));
}

void query_value(const Rhs& rhs, std::int32_t) {
  set_expr(rhs, qqcqux(rhs.context(), rhs.pos(1), rhs.word(1, sv::stmt_ref)));
}

// Production 585 gives code 1 and 584 gives 2; the name of the sequence is symbol 3.
void sequence_value(const Rhs& rhs, std::int32_t production) {
  set_expr(rhs, qqcseq(rhs.context(), rhs.pos(1), production == 585 ? 1 : 2, rhs.word(3, sv::name_ref)));
}

// --- CASE and CAST ----------------------------------------------------------------------------

void when_list_start(const Rhs& rhs, std::int32_t) {
  // The WHEN clauses are collected backwards, and the CASE action turns them round after adding
  // ELSE.
  rhs.word(1, sv::list) = qqclst(rhs.context(), 0, expr_of(rhs, 1));
}

void when_list_next(const Rhs& rhs, std::int32_t) {
  rhs.word(1, sv::list) = qqclst(rhs.context(), rhs.word(1, sv::list), expr_of(rhs, 2));
}

void simple_when(const Rhs& rhs, std::int32_t) {
  // The first word holds only the comparison value at this point. The operand of CASE is not
  // combined with it until simple_case runs.
  set_expr(rhs, qqcswc(rhs.context(), rhs.pos(1), expr_of(rhs, 2), expr_of(rhs, 4)));
}

void searched_when(const Rhs& rhs, std::int32_t) {
  // Removes the entry of fresh_context, which was pushed after WHEN; that empty symbol is also why
  // the condition is symbol 3 and not 2.
  pop(rhs);
  set_expr(rhs, qqcswc(rhs.context(), rhs.pos(1), expr_of(rhs, 3), expr_of(rhs, 5)));
}

// A missing ELSE is built as ELSE NULL, so the CASE actions always have a last clause to add. It
// has no position of its own.
void no_else(const Rhs& rhs, std::int32_t) {
  CompileContext& c = ctx(rhs);
  set_expr(rhs, qqcswc(&c, nullptr, 0, qqcnux(&c, nullptr)));
}

// A condition of 0 marks the clause as ELSE.
void else_clause(const Rhs& rhs, std::int32_t) { set_expr(rhs, qqcswc(rhs.context(), rhs.pos(1), 0, expr_of(rhs, 2))); }

// CASE a WHEN v THEN r ...: each comparison value becomes holder = v, the holder standing
// for the operand.
void simple_case(const Rhs& rhs, std::int32_t) {
  // CASE A WHEN 1 THEN X turns the stored value 1 into the condition holder = 1. The clauses are
  // changed in place, so this must run once for each CASE.
  CompileContext& c = ctx(rhs);
  const std::int32_t a = expr_of(rhs, 2);
  const std::int32_t holder = qqclvx(&c, nullptr, a);
  // ELSE is not in the list yet. Its condition is 0, and the loop would otherwise build a
  // comparison without a right side for it.
  for (std::int32_t cell = rhs.word(3, sv::list); cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t when = get_word(c, cell, ws::cell_element);
    const std::int32_t v = get_word(c, when, expr::when::condition);
    const auto at = expression_position(c, v);
    // Uses the equality directly instead of through nope, so a NOT around the CASE does not reach
    // it. The comparison takes the position of its own WHEN value.
    set_word(c, when, expr::when::condition, qqcbix(&c, at.data(), k::eq, holder, v, 0, 0));
  }
  // Adding ELSE to the front of the backward list and then reversing gives the WHEN clauses in
  // written order with ELSE last.
  const std::int32_t clauses = qqrevl(&c, qqclst(&c, rhs.word(3, sv::list), expr_of(rhs, 4)));
  set_expr(rhs, qqccas(&c, rhs.pos(1), clauses, a, holder));
}

void searched_case(const Rhs& rhs, std::int32_t) {
  CompileContext& c = ctx(rhs);
  // The conditions are complete already, so the list is only closed and reversed; operand and
  // holder are 0.
  const std::int32_t clauses = qqrevl(&c, qqclst(&c, rhs.word(2, sv::list), expr_of(rhs, 3)));
  set_expr(rhs, qqccas(&c, rhs.pos(1), clauses, 0, 0));
}

// Both the type and the name of symbol 5 are passed, because type_or_domain leaves a type of 0 for
// a name that is not a type word.
void cast(const Rhs& rhs, std::int32_t) {
  set_expr(rhs, qqccst(rhs.context(), rhs.pos(1), expr_of(rhs, 3), rhs.word(5, sv::type_ref),
                       rhs.word(5, sv::name_ref), rhs.word(6, sv::name_ref)));
}

// --- Functions ------------------------------------------------------------------------------------

void count_all(const Rhs& rhs, std::int32_t) { set_expr(rhs, qqcfnx(rhs.context(), rhs.pos(1), k::count, 0, 0), 1); }

// Production 558 gives k::count and 562 gives k::count + 4, so the five function codes must stay
// consecutive and in the order of the productions. The flag 1 marks a set function at the top.
void set_function(const Rhs& rhs, std::int32_t production) {
  set_expr(rhs,
           qqcfnx(rhs.context(), rhs.pos(1), k::count + production - 558, rhs.word(3, sv::option), expr_of(rhs, 4)),
           1);
}

// Only production 568 has a third operand; in the other form the length is 0.
void substring(const Rhs& rhs, std::int32_t production) {
  set_expr(rhs, qqcsub(rhs.context(), rhs.pos(1), expr_of(rhs, 3), expr_of(rhs, 5),
                       production == 568 ? expr_of(rhs, 7) : 0));
}

// The three forms differ in what is left out. 564 has no specification and trims both ends, 566
// has no trim character and passes 0, and the remaining form has both, which moves the source to
// symbol 6.
void trim(const Rhs& rhs, std::int32_t production) {
  CompileContext* c = rhs.context();
  switch (production) {
    case 564:
      return set_expr(rhs, qqctrm(c, rhs.pos(1), k::trim_both, expr_of(rhs, 3), expr_of(rhs, 5)));
    case 566:
      return set_expr(rhs, qqctrm(c, rhs.pos(1), rhs.word(3, sv::trim_spec), 0, expr_of(rhs, 5)));
    default:
      return set_expr(rhs, qqctrm(c, rhs.pos(1), rhs.word(3, sv::trim_spec), expr_of(rhs, 4), expr_of(rhs, 6)));
  }
}

void trim_specification(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::trim_spec) = production == 569 ? k::trim_leading : production == 570 ? k::trim_trailing : k::trim_both;
}

void repeat(const Rhs& rhs, std::int32_t) {
  set_expr(rhs, qqcsfn(rhs.context(), rhs.pos(1), k::repeat, expr_of(rhs, 3), expr_of(rhs, 5), 0, 0));
}

void position_of(const Rhs& rhs, std::int32_t) {
  set_expr(rhs, qqcpos(rhs.context(), rhs.pos(1), expr_of(rhs, 3), expr_of(rhs, 5)));
}

// Here type_ref holds the code that the field action left, not a type node.
void extract(const Rhs& rhs, std::int32_t) {
  set_expr(rhs, qqcext(rhs.context(), rhs.pos(1), rhs.word(3, sv::type_ref), expr_of(rhs, 5)));
}

// The list is already in written order, and for an empty argument list both the list and the count
// are 0.
void call(const Rhs& rhs, std::int32_t) {
  set_expr(rhs, qffunc(rhs.context(), rhs.pos(1), rhs.word(1, sv::name_ref), rhs.word(3, sv::list),
                       rhs.word(3, sv::count)));
}

// COUNT, AVG, SUM, MAX, MIN, EXTRACT, POSITION, SUBSTRING and TRIM with a plain argument
// list: a call by the keyword's name.
void keyword_call(const Rhs& rhs, std::int32_t production) {
  // The function name is taken from the keyword's own token text, and the call then goes through
  // qffunc like any other.
  CompileContext& c = ctx(rhs);
  const StackToken& t = rhs.token(1);
  const std::int32_t simple = qqcsnm(&c, rhs.pos(1), qqcstr(&c, t.text, 0, t.length), 0);
  const std::int32_t name = qqcnm(&c, rhs.pos(1), 0, simple);
  const std::int32_t node = qffunc(&c, rhs.pos(1), name, rhs.word(3, sv::list), rhs.word(3, sv::count));
  // The productions up to 579 are those of the set function names. The flag is set only if qffunc
  // gave something other than an ordinary function call.
  const bool set_function_name = production <= 579;
  set_expr(rhs, node, set_function_name && get_word(c, node, expr::kind) != k::function_call ? 1 : 0);
}

void function_name(const Rhs& rhs, std::int32_t) {
  CompileContext& c = ctx(rhs);
  SemanticValue& v = rhs.value(1);
  // cut_name shortens the name before name_string reads it, so after the report the work goes on
  // with the cut name.
  if (cut_name(v)) rhs.report(rhs.pos(1), err::object_name_too_long);
  v.word[sv::name_ref] = qqcnm(&c, rhs.pos(1), 0, qqcsnm(&c, rhs.pos(1), name_string(rhs, v), 0));
}

void qualified_function_name(const Rhs& rhs, std::int32_t) {
  CompileContext& c = ctx(rhs);
  SemanticValue& name = rhs.value(3);
  // The qualifier was cut when it was reduced and left only a mark; the name after it is cut here.
  // Each is reported at its own position with its own code.
  if (rhs.word(1, sv::too_long) != 0) rhs.report(rhs.pos(1), err::user_name_too_long);
  if (cut_name(name)) rhs.report(rhs.pos(3), err::object_name_too_long);
  const std::int32_t simple = qqcsnm(&c, rhs.pos(3), name_string(rhs, name), 0);
  rhs.word(1, sv::name_ref) = qqcnm(&c, rhs.pos(1), rhs.word(1, sv::simple_name), simple);
}

// --- Literals --------------------------------------------------------------------------------------

// A number: its text with the sign read in front of it, if any.
void number(const Rhs& rhs, std::int32_t production) {
  // Builds the literal's text with the sign in front: after a minus, the token 12.5 becomes -12.5
  // with length 5. The kind follows from the production.
  CompileContext& c = ctx(rhs);
  const std::int32_t kind = production == 734 ? ctype::integer : production == 735 ? ctype::decimal : ctype::approximate;
  const StackToken& t = rhs.token(1);
  // A reference, so that the reset further down reaches the scratch field.
  std::int32_t& sign = rhs.scratch().sign;
  const std::int32_t n = t.length + (sign != 0 ? 1 : 0);
  const std::int32_t text = qqwsal(&c, data_value::first_byte + n + 1);
  std::uint8_t* out = qqwsad(&c, text);
  std::memcpy(out + data_value::length, &n, sizeof n);
  std::uint8_t* p = out + data_value::first_byte;
  if (sign != 0) *p++ = static_cast<std::uint8_t>(sign);
  std::memcpy(p, t.text, static_cast<std::size_t>(t.length));
  out[data_value::first_byte + n] = 0;
  // The sign is used up. Left standing, it would be put in front of the next number as well.
  sign = 0;
  SemanticValue& v = rhs.value(1);
  // The kind and the text are left beside the node for productions that need the number without
  // its expression.
  v.word[sv::literal_kind] = kind;
  v.word[sv::string_ref] = text;
  set_expr(rhs, literal(rhs, rhs.pos(1), kind, text));
}

// The production without a sign sets 0, which also clears a sign left from before. number and
// interval_literal consume the value.
void sign(const Rhs& rhs, std::int32_t production) {
  rhs.scratch().sign = production == 714 ? '+' : production == 715 ? '-' : 0;
}

void integer_value(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::count) = token_integer(rhs, 1); }

// The first part of a string value.
void string_start(const Rhs& rhs, std::int32_t) {
  // Only points at the token's text; the first copy is made when a second part is joined.
  SemanticValue& v = rhs.value(1);
  v.text = rhs.token(1).text;
  v.word[sv::text_len] = rhs.token(1).length;
}

// A further part, appended as it is; the whole keeps 15,000 bytes but for the rule text of
// CREATE COLLATION. The joined text gets a block of its own, which grows with each part.
void string_join(const Rhs& rhs, std::int32_t production) {
  CompileContext& c = ctx(rhs);
  SemanticValue& v = rhs.value(1);
  const std::int32_t part = production == 742 ? 3 : 2;
  const StackToken& t = rhs.token(part);
  const std::int32_t old = v.word[sv::text_len];
  std::int32_t added = t.length;
  // With 14,990 bytes so far and a part of 20, the error is reported and 10 bytes are added. The
  // lower limit of 0 covers a text that is already longer than the maximum.
  if (rhs.scratch().collation_text == 0 && old + added > string_max_bytes) {
    rhs.report(rhs.pos(2), concatenation_too_long);
    added = std::max(0, string_max_bytes - old);
  }
  // A joined literal may be a password: every block given back and every part's copy on the
  // token stack is cleared, so no part of it stays readable in pool memory. (The first part,
  // which its stack entry keeps, and the final block are cleared by whoever consumes the
  // text.)
  auto* previous = const_cast<std::uint8_t*>(v.text);
  // The block has room for both parts and the closing zero byte; the old text is copied before it
  // is cleared.
  auto* own = static_cast<std::uint8_t*>(MemAlloc(&c.pool, nullptr, old + added + 1));
  std::memcpy(own, previous, static_cast<std::size_t>(old));
  // On the first join the text still belongs to the token and must not be freed. From the second
  // join on it is a block made here, which is released.
  if (previous != rhs.token(1).text) {
    std::memset(previous, 0, static_cast<std::size_t>(old));
    MemFree(&c.pool, previous);
  }
  std::memcpy(own + old, t.text, static_cast<std::size_t>(added));
  own[old + added] = 0;
  // The part's copy is cut from the parser's block of token texts: cleared, not given back.
  std::memset(const_cast<std::uint8_t*>(t.text), 0, static_cast<std::size_t>(t.length));
  // From now on the text differs from the token's own, which is how the next join recognises a
  // block it has to release.
  v.text = own;
  v.word[sv::text_len] = old + added;
}

void character_literal(const Rhs& rhs, std::int32_t) { set_expr(rhs, string_literal(rhs, 1, ctype::character)); }
// The text goes into the binary literal just as the token left it; no conversion takes place here.
void hex_literal(const Rhs& rhs, std::int32_t) { set_expr(rhs, string_literal(rhs, 1, ctype::binary)); }

// National and Unicode literals as values: normalised.
void national_value(const Rhs& rhs, std::int32_t) {
  // Unlike national_default, which keeps the text as written, this passes it through the
  // conversion first. A missing text counts as empty.
  const SemanticValue& v = rhs.value(1);
  const std::int32_t text = qfcdtn(rhs.context(), v.text, 0, v.text != nullptr ? v.word[sv::text_len] : 0);
  set_expr(rhs, literal(rhs, rhs.pos(1), ctype::nchar, text));
}

// As default values: as written.
void national_default(const Rhs& rhs, std::int32_t) { set_expr(rhs, string_literal(rhs, 1, ctype::nchar)); }

// The sign action ran before the number was reduced, so the number's text already contains the
// sign and symbol 2 is the complete value.
void signed_default(const Rhs& rhs, std::int32_t) { rhs.value(1) = rhs.value(2); }

// Production 682 gives ctype::date and 683 and 684 the two codes after it, so these codes must
// stay adjacent. The text is stored without being checked here.
void datetime_literal(const Rhs& rhs, std::int32_t production) {
  const StackToken& t = rhs.token(2);
  set_expr(rhs, literal(rhs, rhs.pos(1), ctype::date + production - 682, counted(rhs, t.text, t.length)));
}

// The sign is not written into the text, as number does, but kept as the non_negative word of the
// node. The type code comes from the qualifier, or is 0 if there is no type.
void interval_literal(const Rhs& rhs, std::int32_t) {
  CompileContext& c = ctx(rhs);
  const std::int32_t type = rhs.word(4, sv::type_ref);
  const StackToken& t = rhs.token(3);
  const std::int32_t node =
      literal(rhs, rhs.pos(1), type != 0 ? get_word(c, type, data_type::code) : 0, counted(rhs, t.text, t.length));
  set_word(c, node, expr::data_type, type);
  set_word(c, node, expr::non_negative, rhs.scratch().sign != '-' ? 1 : 0);
  // Cleared like in number, so that a minus here does not reach a later literal.
  rhs.scratch().sign = 0;
  set_expr(rhs, node);
}

// --- Data types --------------------------------------------------------------------------------------

struct TypeSpec {
  std::int32_t code;
  // Characters or bytes for strings, digits for numbers, no_length for empty parentheses, and the
  // low word of the length for a LOB.
  std::int32_t length;
  // The fraction digits of decimal and time types and -1 where a type has none; for a LOB it
  // carries the high word of the length.
  std::int32_t scale;
  std::int32_t subcode;
};

// The built-in types of the type words, by identifier origin 4..18, with their defaults.
constexpr std::int32_t first_type_origin = origin::char_word;
// Indexed by the identifier origin minus first_type_origin, so the rows must keep the order of the
// origins without gaps.
constexpr TypeSpec word_types[] = {
    {ctype::character, 1, -1, 0},                          // 4 CHAR
    {ctype::integer, 10, 0, subcode::integer},             // 5 INT, INTEGER
    {ctype::integer, 5, 0, subcode::smallint},             // 6 SMALLINT
    {ctype::integer, 19, 0, subcode::bigint},              // 7 BIGINT
    {ctype::decimal, 15, 0, subcode::decimal},             // 8 DEC, DECIMAL (NUMERIC: 207)
    {ctype::approximate, 7, -1, subcode::real},            // 9 REAL
    {ctype::approximate, 16, -1, subcode::float_},         // 10 FLOAT
    {ctype::date, 8, 0, 0},                                // 11 DATE
    {ctype::time, 6, 0, 0},                                // 12 TIME
    {ctype::timestamp, 20, default_fraction, 0},           // 13 TIMESTAMP
    {ctype::binary, 1, -1, 0},                             // 14 BINARY
    {ctype::blob, lob_default_length, 0, 0},               // 15 BLOB
    {ctype::clob, lob_default_length, 0, 0},               // 16 CLOB
    {ctype::nclob, lob_default_length, 0, 0},              // 17 NCLOB
    {ctype::nchar, 1, -1, 0},                              // 18 NCHAR
};

// Clears the name, so that a built-in type is not taken for a domain. An action that wants a name
// beside the type has to set it after this call.
void set_type(const Rhs& rhs, TypeSpec t) {
  rhs.word(1, sv::type_ref) = qqctyp(rhs.context(), t.code, t.length, t.scale, t.subcode);
  rhs.word(1, sv::name_ref) = 0;
}

// The origin must lie within the table, which is not checked here: type_or_domain tests it first,
// and the productions of domain_type_word match the 15 rows exactly.
TypeSpec word_type(std::int32_t origin_code, std::int32_t subcode_word) {
  TypeSpec t = word_types[origin_code - first_type_origin];
  if (t.code == ctype::decimal && subcode_word == subcode::numeric) t.subcode = subcode::numeric;
  return t;
}

// Type words of CREATE DOMAIN: 586-600 in the order of the origins, DEC with its word.
void domain_type_word(const Rhs& rhs, std::int32_t production) {
  set_type(rhs, word_type(first_type_origin + production - 586, rhs.word(1, sv::type_word)));
}

// A single name where a data type may be a domain: a type word stands for its type, and
// the name stays beside it.
void type_or_domain(const Rhs& rhs, std::int32_t) {
  // A name that is no type word leaves type 0, which marks it as a possible domain. For a type
  // word the name_ref is left alone, unlike in set_type, so both readings remain open.
  SemanticValue& v = rhs.value(1);
  const std::int32_t o = v.word[sv::ident_origin];
  if (o < first_type_origin || o > origin::nchar_word) {
    v.word[sv::type_ref] = 0;
    return;
  }
  // NUMERIC shares its origin with DEC and DECIMAL, so only the text can tell them apart.
  const bool numeric = v.text != nullptr &&
                       std::string_view(reinterpret_cast<const char*>(v.text),
                                        static_cast<std::size_t>(v.word[sv::text_len])) == "NUMERIC";
  const TypeSpec t = word_type(o, numeric ? subcode::numeric : 0);
  v.word[sv::type_ref] = qqctyp(rhs.context(), t.code, t.length, t.scale, t.subcode);
}

void character_word(const Rhs& rhs, std::int32_t) { set_type(rhs, word_types[0]); }

void type_word(const Rhs& rhs, std::int32_t production) {
  // 857-865; the other type words carry none.
  static constexpr std::int32_t first = 857;
  // The order is that of the productions: 863 - 857 = 6 picks numeric.
  static constexpr std::int32_t words[] = {subcode::integer, subcode::integer, subcode::smallint,
                                           subcode::bigint,  subcode::decimal, subcode::decimal,
                                           subcode::numeric, subcode::real,    subcode::float_};
  // The other type words store 0, so that a later read does not find an old value in the word.
  const bool carries = production >= first && production < first + static_cast<std::int32_t>(std::size(words));
  rhs.word(1, sv::type_word) = carries ? words[production - first] : 0;
}

// A length of symbol n in 1..max; else -12512 and 1.
std::int32_t checked_length(const Rhs& rhs, std::int32_t n, std::int32_t max) {
  // A number that cannot be read arrives here as 0 and falls under the same range check.
  const std::int32_t length = token_integer(rhs, n);
  if (length >= 1 && length <= max) return length;
  rhs.report(rhs.pos(n), invalid_type);
  return 1;
}

// After an error the largest precision is used, not the smallest, so a scale that follows is not
// reported merely because the precision was wrong.
std::int32_t checked_precision(const Rhs& rhs, std::int32_t n) {
  const std::int32_t p = token_integer(rhs, n);
  if (p >= 1 && p <= precision_max) return p;
  rhs.report(rhs.pos(n), invalid_type);
  return precision_max;
}

// A fractional seconds precision of symbol n (its count word) in 0..9; else -12512 and 6.
std::int32_t checked_fraction(const Rhs& rhs, std::int32_t n) {
  // Reads the count word that integer_value filled, not the token, so symbol n has to be such a
  // number.
  const std::int32_t p = rhs.word(n, sv::count);
  if (p >= 0 && p <= fraction_max) return p;
  rhs.report(rhs.pos(n), invalid_type);
  return default_fraction;
}

// The type productions 605-637.
void data_type(const Rhs& rhs, std::int32_t production) {
  constexpr std::int32_t c_max = character_max_length;
  constexpr std::int32_t n_max = national_max_length;
  switch (production) {
    case 605:
      return set_type(rhs, {ctype::nchar, 1, -1, 0});
    case 606:
      return set_type(rhs, {ctype::blob, lob_default_length, 0, 0});
    case 607:
      return set_type(rhs, {ctype::clob, lob_default_length, 0, 0});
    case 608:
      return set_type(rhs, {ctype::nclob, lob_default_length, 0, 0});
    case 609:
      // Empty parentheses, here and in the cases down to 615, record that no length was given,
      // which differs from leaving them out: that form has its own default.
      return set_type(rhs, {ctype::character, no_length, -1, 0});
    case 610:
      return set_type(rhs, {ctype::varchar, no_length, -1, 0});
    case 611:
      return set_type(rhs, {ctype::nvarchar, no_length, -1, 0});
    case 612:
      return set_type(rhs, {ctype::binary, no_length, -1, 0});
    case 613:
      return set_type(rhs, {ctype::varbinary, no_length, -1, 0});
    case 614:
      return set_type(rhs, {ctype::time, no_length, -1, 0});
    case 615:
      return set_type(rhs, {ctype::timestamp, no_length, -1, 0});
    case 616:
      return set_type(rhs, {ctype::character, checked_length(rhs, 3, c_max), -1, 0});
    case 617:
      return set_type(rhs, {ctype::varchar, checked_length(rhs, 3, c_max), -1, 0});
    case 618:
    case 631:
      return set_type(rhs, {ctype::nchar, checked_length(rhs, 3, n_max), -1, 0});
    case 619:
      return set_type(rhs, {ctype::nvarchar, checked_length(rhs, 3, n_max), -1, 0});
    case 620:
      return set_type(rhs, {ctype::binary, checked_length(rhs, 3, c_max), -1, 0});
    case 621:
      return set_type(rhs, {ctype::varbinary, checked_length(rhs, 3, c_max), -1, 0});
    case 622:
    case 623:
    case 624:
      // The codes of BLOB, CLOB and NCLOB must be consecutive. The two words of the length travel
      // in the length and scale fields.
      return set_type(rhs, {ctype::blob + production - 622, rhs.word(2, lob_low), rhs.word(2, lob_high), 0});
    case 632:
    case 633:
    case 634:
      return set_type(rhs, {ctype::blob + production - 632, rhs.word(2, lob_low), rhs.word(2, lob_high), 0});
    case 625:
      return set_type(rhs, {ctype::nchar, no_length, -1, 0});
    case 626:
      return set_type(rhs, {ctype::integer, checked_precision(rhs, 3), 0, 0});
    case 627:
      // The type word kept in symbol 1 tells DECIMAL from NUMERIC.
      return set_type(rhs, {ctype::decimal, checked_precision(rhs, 3), 0, rhs.word(1, sv::type_word)});
    case 628:
      return set_type(rhs, {ctype::approximate, checked_precision(rhs, 3), -1, 0});
    case 629: {
      const std::int32_t p = checked_fraction(rhs, 3);
      // Six digits for the time of day plus the fraction: TIME(3) has length 9.
      return set_type(rhs, {ctype::time, 6 + p, p, 0});
    }
    case 630: {
      const std::int32_t p = checked_fraction(rhs, 3);
      // Fourteen digits plus the fraction, so TIMESTAMP(6) has length 20, equal to the default in
      // word_types.
      return set_type(rhs, {ctype::timestamp, 14 + p, p, 0});
    }
    case 635: {
      const std::int32_t p = checked_precision(rhs, 3);
      std::int32_t s = token_integer(rhs, 5);
      // The scale may not exceed the precision: with (10, 12) the scale is reported and becomes 0,
      // while the precision stays 10.
      if (s < 0 || s > p) {
        rhs.report(rhs.pos(5), invalid_type);
        s = 0;
      }
      return set_type(rhs, {ctype::decimal, p, s, rhs.word(1, sv::type_word)});
    }
    case 636: {
      static constexpr std::string_view words = "DOUBLE PRECISION";
      // Comes first because set_type clears the name, which is then filled with the two words as
      // one name.
      set_type(rhs, {ctype::approximate, 16, -1, subcode::double_precision});
      CompileContext& c = ctx(rhs);
      const auto* text = reinterpret_cast<const std::uint8_t*>(words.data());
      const std::int32_t simple =
          qqcsnm(&c, rhs.pos(1), qqcstr(&c, text, 0, static_cast<std::int32_t>(words.size())), 0);
      rhs.word(1, sv::name_ref) = qqcnm(&c, rhs.pos(1), 0, simple);
      return;
    }
    case 637:
      // The type has been built by symbol 2 already and is only moved up.
      rhs.word(1, sv::type_ref) = rhs.word(2, sv::type_ref);
      rhs.word(1, sv::name_ref) = 0;
      return;
    default:
      return;
  }
}

// ( n [K or M or G] ) of a LOB: the 64-bit length in two words.
void lob_length(const Rhs& rhs, std::int32_t) {
  const StackToken& t = rhs.token(2);
  std::int32_t high = 0;
  std::int32_t low = 0;
  // The unit must be in the scratch scale before this runs; lob_unit puts it there. A failed
  // conversion and a length of zero are reported alike, and the words are still stored.
  if (qfcosb(&high, &low, t.text, 0, t.length, rhs.scratch().scale) != 0 || (high == 0 && low == 0)) {
    rhs.report(rhs.pos(2), invalid_type);
  }
  rhs.word(1, lob_low) = low;
  rhs.word(1, lob_high) = high;
}

// Productions 696 to 699 give the units 0 to 3. The field is shared with the fraction precision of
// datetime types.
void lob_unit(const Rhs& rhs, std::int32_t production) { rhs.scratch().scale = production - 696; }

// --- Datetime values ------------------------------------------------------------------------------

void datetime_value(const Rhs& rhs, std::int32_t production) {
  // Without parentheses CURRENT_TIME has no fraction digits but CURRENT_TIMESTAMP has 6.
  // CURRENT_TIMESTAMP(3) gets length 14 + 3 = 17 and scale 3. Production 690 keeps the date
  // defaults set here.
  CompileContext& c = ctx(rhs);
  std::int32_t kind = k::current_date;
  TypeSpec t = {ctype::date, 8, 0, 0};
  if (production == 686 || production == 688) {
    const std::int32_t p = production == 688 ? checked_fraction(rhs, 3) : 0;
    kind = k::current_time;
    t = {ctype::time, 6 + p, p, 0};
  } else if (production == 687 || production == 689) {
    const std::int32_t p = production == 689 ? checked_fraction(rhs, 3) : default_fraction;
    kind = k::current_timestamp;
    t = {ctype::timestamp, 14 + p, p, 0};
  }
  // A unary node without operand; its type is known at once and is set on it directly.
  const std::int32_t node = qqcunx(&c, rhs.pos(1), kind, 0);
  set_word(c, node, expr::data_type, qqctyp(&c, t.code, t.length, t.scale, t.subcode));
  set_expr(rhs, node);
}

// --- Interval qualifiers ------------------------------------------------------------------------
// A field leaves its code (13 YEAR ... 18 SECOND) in type_ref; the precisions go through
// the scratch fields: the leading precision in `precision`, the fractional one in `scale`.

constexpr std::int32_t year = ctype::interval_year;
// The six field codes from year to second must be consecutive, since the tables below are indexed
// by the distance from year.
constexpr std::int32_t second = ctype::interval_second;

void field(const Rhs& rhs, std::int32_t production) { rhs.word(1, sv::type_ref) = year + production - 667; }

// Leaves the scale alone; for fields without a fraction the scale is ignored or set to 0 later.
void default_leading_precision(const Rhs& rhs, std::int32_t) { rhs.scratch().precision = default_leading; }

// ( p ): the value takes the number's position, where a wrong precision is reported.
void leading_precision(const Rhs& rhs, std::int32_t) {
  // The value is only stored here, because the limit depends on the field, which checked_leading
  // knows. Moving the position up makes its report point at the number.
  rhs.scratch().precision = rhs.word(2, sv::count);
  rhs.scratch().scale = default_fraction;
  rhs.word(1, sv::pos) = rhs.word(2, sv::pos);
  rhs.word(1, sv::pos + 1) = rhs.word(2, sv::pos + 1);
}

void default_seconds_precision(const Rhs& rhs, std::int32_t) {
  rhs.scratch().precision = default_leading;
  rhs.scratch().scale = default_fraction;
}

void seconds_precisions(const Rhs& rhs, std::int32_t) {
  // Sets the scale to its default as well, so the fraction has to be stored after this call, not
  // before it.
  leading_precision(rhs, 0);
  rhs.scratch().scale = checked_fraction(rhs, 4);
}

void default_fraction_precision(const Rhs& rhs, std::int32_t) { rhs.scratch().scale = default_fraction; }
void fraction_precision(const Rhs& rhs, std::int32_t) { rhs.scratch().scale = checked_fraction(rhs, 2); }

// The leading precision of the field, checked at the position of symbol n.
std::int32_t checked_leading(const Rhs& rhs, std::int32_t field_code, std::int32_t n) {
  // The limit is chosen by the distance from YEAR: DAY is entry 2 and allows 7 digits. DAY(8) is
  // reported and goes on with 2.
  static constexpr std::int32_t max_leading[] = {7, 7, 7, 8, 10, 12};  // YEAR ... SECOND
  const std::int32_t p = rhs.scratch().precision;
  if (p >= 1 && p <= max_leading[field_code - year]) return p;
  rhs.report(rhs.pos(n), invalid_type);
  return default_leading;
}

// Digits of the internal value beyond the leading precision, by the start field.
constexpr std::int32_t extra_digits[] = {2, 0, 5, 4, 2, 0};  // YEAR ... SECOND

// DAY(3) gives the length 3 + 5 = 8 with scale 0, and SECOND(5, 3) gives 5 + 0 + 3 = 8 with scale
// 3.
void single_field(const Rhs& rhs, std::int32_t production) {
  const std::int32_t f = rhs.word(1, sv::type_ref);
  const std::int32_t p = checked_leading(rhs, f, 2);
  // Only production 663 has a fraction. For the others the scratch scale must be ignored, since
  // leading_precision sets it to 6 even for DAY(3).
  const std::int32_t s = production == 663 ? rhs.scratch().scale : 0;
  set_type(rhs, {f, p + extra_digits[f - year] + s, s, 0});
}

// Saves the start field and its checked precision before the end field is parsed; field_range
// combines them.
void start_field(const Rhs& rhs, std::int32_t) {
  rhs.scratch().dt_start = rhs.word(1, sv::type_ref);
  rhs.scratch().precision = checked_leading(rhs, rhs.word(1, sv::type_ref), 2);
}

void end_field(const Rhs& rhs, std::int32_t production) {
  rhs.scratch().dt_end = rhs.word(1, sv::type_ref);
  // An end field without a fraction clears the scale left by the start field. In the other
  // production it was set just before and is kept.
  if (production == 660) rhs.scratch().scale = 0;
}

// Looks the saved start and end up among the permitted pairs. DAY(3) TO SECOND(2) gets the length
// 3 + 5 + 2 = 10 and scale 2, with the extra digits taken from the start field.
void field_range(const Rhs& rhs, std::int32_t) {
  static constexpr struct {
    std::int32_t start;
    std::int32_t end;
    std::int32_t code;
  } ranges[] = {
      {year, year + 1, ctype::interval_year_to_month},
      {year + 2, year + 3, ctype::interval_day_to_hour},
      {year + 2, year + 4, ctype::interval_day_to_minute},
      {year + 2, second, ctype::interval_day_to_second},
      {year + 3, year + 4, ctype::interval_hour_to_minute},
      {year + 3, second, ctype::interval_hour_to_second},
      {year + 4, second, ctype::interval_minute_to_second},
  };
  const ParseScratch& s = rhs.scratch();
  for (const auto& r : ranges) {
    if (r.start != s.dt_start || r.end != s.dt_end) continue;
    const std::int32_t fraction = r.end == second ? s.scale : 0;
    return set_type(rhs, {r.code, s.precision + extra_digits[r.start - year] + fraction, fraction, 0});
  }
  // A pair outside the table, such as YEAR TO DAY, is reported and gets a type with code 0, so the
  // actions that follow still find a type.
  rhs.report(rhs.pos(1), invalid_interval_qualifier);
  set_type(rhs, {0, 0, 0, 0});
}

// ? interval-qualifier: a parameter marker typed by the qualifier.
void typed_marker(const Rhs& rhs, std::int32_t production) {
  // Must come first: it leaves the marker's node in symbol 1, and the type words are set on that
  // node afterwards.
  host_variable(rhs, production);
  CompileContext& c = ctx(rhs);
  const std::int32_t type = rhs.word(2, sv::type_ref);
  const std::int32_t node = expr_of(rhs, 1);
  set_word(c, node, expr::data_type, type);
  set_word(c, node, expr::type_class, type != 0 ? get_word(c, type, data_type::code) : 0);
}

}  // namespace

// Enters the actions under their production numbers, which must match the grammar, since the
// actions compute codes and symbol positions from them. Numbers not listed here keep what the
// table already holds.
void add_expression_actions(ActionTable& a) {
  a[476] = or_condition;
  a[478] = and_condition;
  set_actions(a, {479, 480}, factor);
  a[481] = factor_start;
  a[482] = not_factor_start;
  a[484] = parenthesised;
  a[485] = comparison;
  a[486] = like4;
  set_actions(a, {487, 489}, like);
  set_actions(a, {488, 490}, in_values);
  a[491] = null_test;
  a[492] = between;
  a[493] = overlaps;
  a[494] = exists;
  a[495] = in_query;
  a[496] = quantified;
  // Filled from the same table that operator_token searches, so every registered production finds
  // its code.
  for (const auto& o : operator_tokens) a[static_cast<std::size_t>(o.production)] = operator_token;
  a[500] = no_not;
  a[501] = has_not;
  a[508] = subquery;
  a[509] = value_list_pair;
  a[510] = value_list_next;
  set_actions(a, {514, 516}, binary);
  a[517] = collate;
  a[518] = signed_value;
  a[523] = parenthesised_value;
  a[527] = interval_value;
  a[531] = query_value;
  a[540] = simple_case;
  a[541] = searched_case;
  set_actions(a, {542, 545}, when_list_start);
  set_actions(a, {543, 546}, when_list_next);
  a[544] = simple_when;
  a[547] = searched_when;
  a[548] = fresh_context;
  a[549] = no_else;
  a[550] = else_clause;
  a[553] = cast;
  a[557] = count_all;
  set_action_range(a, 558, 562, set_function);
  set_actions(a, {563, 568}, substring);
  set_actions(a, {564, 566, 567}, trim);
  a[565] = repeat;
  set_action_range(a, 569, 571, trim_specification);
  a[572] = position_of;
  a[573] = extract;
  a[574] = call;
  set_action_range(a, 575, 583, keyword_call);
  set_actions(a, {584, 585}, sequence_value);
  set_action_range(a, 586, 600, domain_type_word);
  a[602] = type_or_domain;
  a[603] = character_word;
  set_action_range(a, 605, 637, data_type);
  a[658] = field_range;
  a[659] = start_field;
  set_actions(a, {660, 661}, end_field);
  set_actions(a, {662, 663}, single_field);
  set_action_range(a, 667, 672, field);
  a[673] = default_leading_precision;
  a[674] = leading_precision;
  a[675] = default_fraction_precision;
  a[676] = fraction_precision;
  a[677] = default_seconds_precision;
  // The same action as for 674: it sets the fraction default too, which SECOND(p) needs.
  a[678] = leading_precision;
  a[679] = seconds_precisions;
  set_actions(a, {680, 681}, integer_value);
  set_action_range(a, 682, 684, datetime_literal);
  a[685] = interval_literal;
  set_action_range(a, 686, 690, datetime_value);
  a[695] = lob_length;
  set_action_range(a, 696, 699, lob_unit);
  a[700] = null_value;
  set_action_range(a, 701, 704, user_value);
  a[705] = signed_default;
  a[706] = character_literal;
  set_actions(a, {707, 708}, national_default);
  set_action_range(a, 713, 715, sign);
  set_actions(a, {717, 718}, national_value);
  a[722] = domain_value;
  a[725] = hex_literal;
  set_actions(a, {726, 729, 732, 738, 740}, string_start);
  // Production 742 is the only one here with its further part in symbol 3, which string_join tests
  // for.
  set_actions(a, {727, 730, 733, 739, 741, 742}, string_join);
  set_action_range(a, 734, 736, number);
  a[737] = character_literal;
  a[743] = no_arguments;
  a[744] = arguments;
  a[745] = value_list_start;
  a[746] = value_list_next;
  a[748] = function_name;
  a[749] = qualified_function_name;
  a[770] = column_value;
  a[784] = typed_marker;
  set_action_range(a, 850, 865, type_word);
}

}  // namespace tavik::compiler::parser
