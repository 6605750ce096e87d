// Expression walk of semantic analysis: for each expression entry, which operands are
// visited in which order, what the walk records on the way, and which analyser types the
// node when its operands are done. The one rewrite the walk does itself is the padding of
// the bounds that the parser derives from a LIKE prefix.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "compiler/front/semantic/analysers.h"
#include "compiler/front/semantic/semantic_analysis.h"
#include "compiler/front/semantic/typing_rules.h"
#include "compiler/front/semantic/walk_internal.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/operation_collation.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/forward_stubs.h"
#include "services/lookups/lookups.h"
#include "types/collation/collation_interface.h"

namespace tavik::compiler::analysis {
namespace {

namespace k = expr::kind_code;

constexpr std::int32_t last_expression_kind = k::not_below_prefix_bound;

// The room the parser reserves for each LIKE bound literal, and the largest bound that is
// ever written into it: CHARACTER is at most 15,000 characters, NATIONAL at most 5,000,
// and a national bound takes 3 bytes a character.
constexpr std::int32_t bound_literal_bytes = 15'000;
constexpr std::int32_t not_loaded = -10361;  // the collation pool's answer for an absent id
constexpr std::uint8_t default_pad = 0xFF;

AnalyserTable& t() { return analysers(); }
std::int32_t word(CompileContext& c, std::int32_t node, std::int32_t w) { return get_word(c, node, w); }

// Pushes the operand words in visiting order: the last one listed is pushed first. A
// negative entry names a word that is skipped when it holds 0.
template <std::size_t n>
void push_operands(CompileContext& c, std::int32_t node, const std::int32_t (&words)[n]) {
  for (std::size_t i = n; i-- > 0;) {
    const std::int32_t w = words[i] < 0 ? -words[i] : words[i];
    const std::int32_t operand = word(c, node, w);
    if (words[i] < 0 && operand == 0) continue;
    traversal_push(c, action::expression, visit::enter, operand);
  }
}
constexpr std::int32_t when_set(std::int32_t w) { return -w; }

// --- LIKE prefix bounds ------------------------------------------------------------------

std::int32_t type_length(CompileContext& c, std::int32_t node) {
  const std::int32_t type = word(c, node, expr::data_type);
  return type != 0 ? word(c, type, data_type::length) : -1;
}

// The highest character of the comparison's collation, loading the collation once when
// it is not in the pool yet.
std::uint8_t pad_of_collation(CompileContext& c, std::int32_t collation) {
  std::uint8_t high = default_pad;
  std::int32_t status = csphighchar_c(&high, collation);
  if (status == not_loaded) {
    std::int32_t load[2] = {0, c.session_index};
    dscol2_c(load, 1, collation);
    if (load[0] < 0) {
      report(c, c.current_position.data(), "QME", load[0], severity_error);
      return default_pad;
    }
    status = csphighchar_c(&high, collation);
    if (status == not_loaded) internal_error(c, "QMA: qmsema", err::main_switch);
  }
  if (status < 0) {
    report(c, c.current_position.data(), "QME", status, severity_error);
    return default_pad;
  }
  return high;
}

// The parser made the bound literal of a LIKE prefix 15,000 bytes long; the comparison's
// left operand now has its type, so the bound gets the operand's length, padded with the
// highest character for an upper bound.
void adjust_prefix_bound(CompileContext& c, std::int32_t node, std::int32_t kind) {
  const std::int32_t left = word(c, node, expr::binary::left);
  const std::int32_t right = word(c, node, expr::binary::right);
  if (left == 0 || right == 0 || word(c, right, expr::kind) != k::literal ||
      word(c, right, expr::literal::mark) == 0) {
    return;
  }
  const bool upper = kind == k::below_prefix_bound || kind == k::not_below_prefix_bound;
  const std::int32_t value = word(c, right, expr::literal::value);
  const std::int32_t right_type = word(c, right, expr::data_type);
  const std::int32_t n = type_length(c, left);
  const std::int32_t left_class = word(c, left, expr::type_class);
  if (value == 0 || right_type == 0 || n < 0 ||
      (left_class != tclass::character && left_class != tclass::national)) {
    // An operand that could not be typed, or one that is no string (LIKE analysis rejects
    // it, and a large object is longer than the room): the bound keeps its room, and the
    // comparison still becomes the one its analyser knows.
    if (upper) set_word(c, node, expr::kind, kind == k::below_prefix_bound ? k::le : k::gt);
    return;
  }
  const bool right_national = word(c, right, expr::type_class) == tclass::national;
  std::int32_t length = n;
  std::uint8_t* bytes = qqwsad(&c, value + data_value::first_byte);

  if (upper) {
    std::uint8_t pad = default_pad;
    if (left_class == tclass::national) length = 3 * n;
    if (left_class == tclass::character) {
      qmcoll(&c, node, collation_operation::compare, left, right);
      const std::int32_t collation = word(c, node, expr::collation);
      if (collation != 0) pad = pad_of_collation(c, collation);
    }
    assert(length <= bound_literal_bytes);
    if (!right_national) {
      if (left_class == tclass::character) {
        std::replace(bytes, bytes + n, std::uint8_t{0}, pad);
      } else if (left_class == tclass::national) {
        for (std::int32_t i = n; i-- > 0;) {
          const std::uint8_t b = bytes[i];
          bytes[3 * i] = b == 0 ? 0xFF : 0;
          bytes[3 * i + 1] = b == 0 ? 0xFF : 0;
          bytes[3 * i + 2] = b == 0 ? 0xFF : b;
        }
        set_word(c, right, expr::type_class, tclass::national);
        set_word(c, right_type, data_type::code, ctype::nchar);
      }
    } else if (left_class == tclass::national) {
      set_word(c, right_type, data_type::length, n);
    } else {
      // Narrowed from the first code point on, so that no code point is overwritten
      // before it is read. The room holds 5,000 code points; a longer column is padded
      // beyond them as the parser's fill would have been. The bytes are a character
      // literal now.
      for (std::int32_t i = 0; i < n; ++i) {
        const std::uint8_t* point = bytes + 3 * i;
        if (3 * i + 3 > bound_literal_bytes) {
          bytes[i] = pad;
        } else if (point[0] == 0xFF && point[1] == 0xFF && point[2] == 0xFF) {
          bytes[i] = pad;
        } else if (point[0] == 0 && point[1] == 0) {
          bytes[i] = point[2];
        } else {
          report_at(c, right, expr::position, err::non_ascii_literal);
        }
      }
      set_word(c, right, expr::type_class, tclass::character);
      set_word(c, right_type, data_type::code, ctype::character);
    }
    set_word(c, node, expr::kind, kind == k::below_prefix_bound ? k::le : k::gt);
    const bool national_now = word(c, right, expr::type_class) == tclass::national;
    set_word(c, right_type, data_type::length, national_now ? length / 3 : length);
  } else {
    // A national lower bound beside a character column longer than 5,000 characters
    // stops at the room: the prefix and its zero fill are all in it.
    if (right_national) length = std::min(3 * n, bound_literal_bytes);
    set_word(c, right_type, data_type::length, right_national ? length / 3 : length);
  }
  set_word(c, value, data_value::length, length);
  summary_word(c, summary::constant_area) += length - bound_literal_bytes;
}

// --- Leaving a node ----------------------------------------------------------------------

bool lob_type(CompileContext& c, std::int32_t node) {
  const std::int32_t type = node != 0 ? word(c, node, expr::data_type) : 0;
  const std::int32_t code = type != 0 ? word(c, type, data_type::code) : 0;
  return code == ctype::blob || code == ctype::clob || code == ctype::nclob;
}

void copy_from_holder(CompileContext& c, std::int32_t node) {
  const std::int32_t held = word(c, node, expr::operand);
  if (held == 0) return;
  for (std::int32_t w :
       {expr::type_class, expr::nullable, expr::non_negative, expr::eval_class, expr::depends_on}) {
    set_word(c, node, w, word(c, held, w));
  }
  if (word(c, node, expr::data_type) == 0) set_word(c, node, expr::data_type, word(c, held, expr::data_type));
}

void leave_when(CompileContext& c, std::int32_t node) {
  const std::int32_t result = word(c, node, expr::when::result);
  const std::int32_t condition = word(c, node, expr::when::condition);
  if (result == 0) return;
  set_word(c, node, expr::data_type, word(c, result, expr::data_type));
  set_word(c, node, expr::type_class, word(c, result, expr::type_class));
  const std::int32_t result_class = word(c, result, expr::eval_class);
  set_word(
      c, node, expr::eval_class,
      condition == 0 ? result_class : combine_eval_class(result_class, word(c, condition, expr::eval_class)));
}

void leave_set_function(CompileContext& c, std::int32_t node, std::int32_t kind) {
  t().qmasfn(&c, node, context_words(c));
  set_flag(c, flag::set_function, false);
  c.set_function_mark = 1;
  const std::int32_t argument = word(c, node, expr::set_function::argument);
  if (kind == k::count &&
      word(c, node, expr::set_function::quantifier) == expr::set_function::quantifier_distinct &&
      lob_type(c, argument)) {
    report_at(c, argument, expr::position, err::lob_not_allowed);
  }
}

// --- Kinds -------------------------------------------------------------------------------

enum class Shape { not_walked, binary, comparison, unary, numeric_2, numeric_1 };

constexpr Shape shape_of(std::int32_t kind) {
  switch (kind) {
    case k::add:
    case k::subtract:
    case k::multiply:
    case k::divide:
    case k::concat:
    case k::and_:
    case k::or_:
      return Shape::binary;
    case k::eq:
    case k::ne:
    case k::lt:
    case k::gt:
    case k::le:
    case k::ge:
    case k::below_prefix_bound:
    case k::not_below_prefix_bound:
      return Shape::comparison;
    case k::unary_plus:
    case k::unary_minus:
    case k::lower:
    case k::upper:
    case k::ascii_char:
    case k::soundex:
    case k::unicode_char:
    case k::char_length:
    case k::ascii_code:
    case k::dayofweek:
    case k::dayofyear:
    case k::week:
    case k::octet_length:
    case k::bit_length:
    case k::unicode_code:
    case k::normalize:
      return Shape::unary;
    case k::round:
    case k::mod:
    case k::truncate:
    case k::datan2:
    case k::dpower:
      return Shape::numeric_2;
    case k::abs:
    case k::floor:
    case k::ceiling:
    case k::sign:
    case k::irand:
    case k::dacos:
    case k::dasin:
    case k::datan:
    case k::dcos:
    case k::dcot:
    case k::ddegrees:
    case k::dexp:
    case k::dlog:
    case k::dlog10:
    case k::dradians:
    case k::dsin:
    case k::dsqrt:
    case k::dtan:
      return Shape::numeric_1;
    default:
      return Shape::not_walked;
  }
}

// Entering a node with operands: the node comes back with the leave sub-action after them.
void enter(CompileContext& c, std::int32_t node, std::int32_t kind) {
  namespace e = expr;
  traversal_push(c, action::expression, visit::leave, node);
  switch (kind) {
    case k::assignment:
      push_operands(c, node, {e::assign::target, e::assign::value});
      return;
    case k::count:
    case k::avg:
    case k::sum:
    case k::max:
    case k::min:
      set_flag(c, flag::set_function, true);
      push_operands(c, node, {when_set(e::set_function::argument)});
      return;
    case k::like:
      c.expression_context_kind = context_kind::like;
      push_operands(c, node, {when_set(e::like::escape), e::like::value, e::like::pattern});
      return;
    case k::exists:
      c.expression_context_kind = context_kind::exists;
      push_operands(c, node, {e::predicate::operand});
      return;
    case k::is_null:
      push_operands(c, node, {e::predicate::operand});
      return;
    case k::all:
    case k::any:
      c.expression_context_kind = context_kind::quantifier;
      push_operands(c, node, {e::operand});
      return;
    case k::subquery: {
      const std::int32_t query = word(c, node, e::operand);
      set_word(c, query, stmt::query_spec::uncorrelated, 1);
      traversal_push(c, action::statement, visit::enter, query);
      return;
    }
    case k::holder:
      push_operands(c, node, {when_set(e::operand)});
      return;
    case k::cast:
      push_operands(c, node, {e::cast::operand});
      return;
    case k::case_:
      push_operands(c, node, {when_set(e::linked), when_set(e::case_::operand)});
      push_list(c, action::expression, word(c, node, e::case_::whens));
      return;
    case k::when:
      push_operands(c, node, {e::when::result, when_set(e::when::condition)});
      return;
    case k::substring:
      push_operands(c, node, {when_set(e::substring::length), e::substring::start, e::substring::string});
      return;
    case k::trim:
      push_operands(c, node, {e::trim::source, when_set(e::trim::character)});
      return;
    case k::paste:
    case k::repeat:
    case k::replace:
    case k::tail:
      if (word(c, node, e::argument_3) != 0 && word(c, node, e::argument_4) != 0) {
        push_operands(c, node, {e::argument_4, when_set(e::argument_3), e::argument_2, e::argument_1});
      } else {
        push_operands(c, node, {when_set(e::argument_3), e::argument_2, e::argument_1});
      }
      return;
    case k::extract:
      push_operands(c, node, {e::extract::source});
      return;
    case k::position_of:
      push_operands(c, node, {e::argument_2, e::argument_1});
      return;
    case k::overlaps:
      push_operands(
          c, node,
          {e::overlaps::bounds + 3, e::overlaps::bounds + 2, e::overlaps::bounds + 1, e::overlaps::bounds});
      return;
    case k::function_call:
      push_list(c, action::expression, word(c, node, e::call::arguments));
      return;
    default:
      break;
  }
  switch (shape_of(kind)) {
    case Shape::comparison:
      c.expression_context_kind = context_kind::comparison;
      [[fallthrough]];
    case Shape::binary:
      push_operands(c, node, {when_set(e::linked), e::binary::left, e::binary::right});
      return;
    case Shape::unary:
      push_operands(c, node, {e::operand});
      return;
    case Shape::numeric_2:
      push_operands(c, node, {e::argument_2, e::argument_1});
      return;
    case Shape::numeric_1:
      push_operands(c, node, {when_set(e::argument_1)});
      return;
    case Shape::not_walked:
      break;
  }
}

void leave(CompileContext& c, std::int32_t node, std::int32_t kind) {
  namespace e = expr;
  AnalyserTable& a = t();
  switch (kind) {
    case k::assignment:
      a.qmaasg(&c, node, context_words(c));
      push_list(c, action::expression, word(c, node, e::assign::domain_checks));
      push_when_set(c, action::expression, word(c, node, e::assign::range_check));
      return;
    case k::count:
    case k::avg:
    case k::sum:
    case k::max:
    case k::min:
      leave_set_function(c, node, kind);
      return;
    case k::like:
      a.qmalik(&c, node);
      return;
    case k::exists:
      a.qmaex(&c, node);
      return;
    case k::is_null:
      a.qmaisn(&c, node);
      return;
    case k::all:
    case k::any:
      a.qmaunx(&c, node);
      return;
    case k::subquery: {
      std::int32_t select_list = 0;
      qmqrpp(&c, &select_list);
      a.qmaque(&c, node, select_list, context_words(c));
      if (word(c, word(c, node, e::operand), stmt::query_spec::uncorrelated) != 0) {
        set_word(c, node, e::eval_class, eval_class::fixed);
      }
      return;
    }
    case k::holder:
      copy_from_holder(c, node);
      return;
    case k::cast:
      a.qmacst(&c, node);
      push_list(c, action::expression, word(c, node, e::cast::checks));
      push_when_set(c, action::expression, word(c, node, e::cast::check_expression));
      return;
    case k::case_:
      a.qmacas(&c, node);
      return;
    case k::when:
      leave_when(c, node);
      return;
    case k::substring:
      a.qmasub(&c, node);
      return;
    case k::trim:
      a.qmatrm(&c, node);
      return;
    case k::paste:
    case k::repeat:
    case k::replace:
    case k::tail:
      a.qmastf(&c, node);
      return;
    case k::extract:
      a.qmaext(&c, node);
      return;
    case k::position_of:
      a.qmapos(&c, node);
      return;
    case k::overlaps:
      a.qmaovl(&c, node);
      // Rewritten into comparisons: analysed as the kind it has now.
      if (word(c, node, e::kind) != 0) traversal_push(c, action::expression, visit::enter, node);
      return;
    case k::function_call:
      a.qmaufn(&c, node);
      return;
    default:
      break;
  }
  switch (shape_of(kind)) {
    case Shape::comparison:
      if (kind != k::eq && kind != k::ne) adjust_prefix_bound(c, node, kind);
      [[fallthrough]];
    case Shape::binary:
      a.qmabix(&c, node);
      return;
    case Shape::unary:
      a.qmaunx(&c, node);
      return;
    case Shape::numeric_2:
    case Shape::numeric_1:
      a.qmamfn(&c, node);
      return;
    case Shape::not_walked:
      return;
  }
}

// Nodes without operands are analysed on their single visit; true when the kind is one.
bool analyse_leaf(CompileContext& c, std::int32_t node, std::int32_t kind) {
  AnalyserTable& a = t();
  switch (kind) {
    case k::column:
      a.qmbndc(&c, node, context_words(c));
      a.qmacol(&c, node, context_words(c));
      return true;
    case k::literal:
      a.qmaval(&c, node);
      return true;
    case k::host_variable:
      a.qmahos(&c, node, context_words(c));
      return true;
    case k::session_value:
      a.qmausr(&c, node);
      return true;
    case k::null_value:
    case k::default_value:
      a.qmanul(&c, node);
      return true;
    case k::sequence_value:
      a.qmaseq(&c, node);
      return true;
    case k::current_date:
    case k::current_time:
    case k::current_timestamp:
      summary_word(c, summary::date_needed) = 1;
      a.qmaunx(&c, node);
      return true;
    default:
      return false;
  }
}

bool walked(std::int32_t kind) {
  switch (kind) {
    case k::assignment:
    case k::count:
    case k::avg:
    case k::sum:
    case k::max:
    case k::min:
    case k::like:
    case k::exists:
    case k::is_null:
    case k::all:
    case k::any:
    case k::subquery:
    case k::holder:
    case k::cast:
    case k::case_:
    case k::when:
    case k::substring:
    case k::trim:
    case k::paste:
    case k::repeat:
    case k::replace:
    case k::tail:
    case k::extract:
    case k::position_of:
    case k::overlaps:
    case k::function_call:
      return true;
    default:
      return shape_of(kind) != Shape::not_walked;
  }
}

}  // namespace

void walk_expression(CompileContext& c, std::int32_t sub, std::int32_t node) {
  if (sub == visit::restore_on_table) {
    summary_word(c, summary::on_table) = node;
    return;
  }
  if (node == 0) return;
  // The binder looks into the operands of the joined table whose ON condition this is.
  // An ON condition may sit in a subquery of another one: the outer table comes back when
  // the inner condition has been left, by an entry pushed beneath the condition's own.
  if (const std::int32_t table = word(c, node, expr::table_expression); table != 0) {
    if (sub == visit::enter) {
      traversal_push(c, action::expression, visit::restore_on_table, summary_word(c, summary::on_table));
      summary_word(c, summary::on_table) = table;
    } else {
      set_word(c, node, expr::table_expression, 0);
    }
  }
  if (word(c, node, expr::eval_class) != 0) return;  // analysed before, e.g. a shared operand
  const std::int32_t kind = word(c, node, expr::kind);
  if (kind < 0 || kind > last_expression_kind) internal_error(c, "QME: qmsema", err::expression_switch);
  if (analyse_leaf(c, node, kind)) return;
  if (!walked(kind)) internal_error(c, "QME: qmsema", err::expression_switch);
  if (sub == visit::enter) {
    enter(c, node, kind);
  } else {
    leave(c, node, kind);
  }
}

}  // namespace tavik::compiler::analysis
