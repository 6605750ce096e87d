// Attribute analysis and quantified comparisons (attributes.h).
#include "compiler/optgen/optimizer/attributes.h"

#include "compiler/front/semantic/typing_rules.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/operation_collation.h"
#include "compiler/front/values/traversal.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"

using tavik::compiler::CompileContext;
using tavik::compiler::get_word;
using tavik::compiler::set_word;
namespace opt = tavik::compiler::optimizer;
namespace expr = tavik::compiler::expr;
namespace ek = tavik::compiler::expr::kind_code;
namespace stmt = tavik::compiler::stmt;
namespace sk = tavik::compiler::stmt::kind_code;
namespace ws = tavik::compiler::ws;

namespace {

constexpr std::string_view attributes_tag = "QOP: qoaatr";

void attributes_push(CompileContext& c, std::int32_t action, std::int32_t sub_action, std::int32_t node) {
  tavik::compiler::traversal_push(c, action, sub_action, node);
}

// A zero word means that the optional operand or clause is absent, so callers can pass what
// get_word returns without testing it first.
void attributes_push_if(CompileContext& c, std::int32_t action, std::int32_t node) {
  if (node != 0) attributes_push(c, action, 0, node);
}

// Every element of a list; the first is walked first.
void attributes_push_list(CompileContext& c, std::int32_t action, std::int32_t list) {
  std::int32_t count = 0;
  qqxlps(&c, action, 0, list, &count);
}

const std::int32_t* attributes_position(CompileContext& c, std::int32_t node) {
  return reinterpret_cast<const std::int32_t*>(qqwsad(&c, node));
}

// The record depends on current_level at the moment of the call: the same call gives another
// record once a subquery level has been entered or left. Callers must therefore order it with care
// around a level change.
opt::QuantifierRecord& attributes_quantifier(CompileContext& c) {
  opt::WorkArea& w = opt::work_area(c);
  return w.quantifiers[static_cast<std::size_t>(w.header.current_level)];
}

// The condition added to the subquery's HAVING clause when it is grouped, else to its WHERE.
void attributes_add_condition(CompileContext& c, std::int32_t query, std::int32_t condition) {
  namespace q = stmt::query_spec;
  // A grouped query gets the condition in HAVING because its select expression may be a set
  // function, which has a value only after grouping: Y < SOME (SELECT MAX(Z) FROM T GROUP BY N)
  // becomes HAVING Y < MAX(Z).
  const std::int32_t clause = qogrpd(&c, query) != 0 ? q::having : q::where;
  const std::int32_t old = get_word(c, query, clause);
  // An existing condition is kept as the left side of an AND, so the subquery's own filter still
  // applies: WHERE N = 1 with Y = Z added becomes (N = ? AND Y = Z).
  set_word(c, query, clause,
           old == 0 ? condition : qqcbix(&c, attributes_position(c, condition), ek::and_, old, condition, 0, 0));
}

// The comparison moved into the subquery: operator op, C's left operand against the first
// select expression, with the comparison's collation.
std::int32_t attributes_moved_comparison(CompileContext& c, std::int32_t comparison, std::int32_t op,
                                         std::int32_t query) {
  const std::int32_t left = get_word(c, comparison, expr::binary::left);
  const std::int32_t right = qogsex(&c, query);
  const std::int32_t moved = qqcbix(&c, attributes_position(c, comparison), op, left, right, 0, 0);
  qmcoll(&c, moved, tavik::compiler::collation_operation::compare, left, right);
  return moved;
}

// The comparison node is changed in place, so its parent needs no relinking. Its operator is lost
// here, so the moved comparison has to be built beforehand.
void attributes_to_exists(CompileContext& c, std::int32_t comparison, std::int32_t subquery, std::int32_t negated) {
  set_word(c, comparison, expr::kind, ek::exists);
  set_word(c, comparison, expr::predicate::operand, subquery);
  set_word(c, comparison, expr::predicate::negated, negated);
}

// Appends a call's routine-call record to the compile context's chain. A record that two
// call nodes share is copied for the second, so that the chain never closes on itself.
void attributes_chain_call(CompileContext& c, std::int32_t call) {
  namespace rc = tavik::compiler::routine_call;
  std::int32_t record = get_word(c, call, expr::call::routine);
  if (record == 0) return;
  if (c.routine_calls == 0) {
    c.routine_calls = record;
    return;
  }
  std::int32_t last = c.routine_calls;
  // The loop below does two jobs: it finds the tail and notes whether the record is already on the
  // chain. The head is tested here because the loop tests just the records after it.
  bool shared = last == record;
  while (get_word(c, last, 0) != 0) {
    last = get_word(c, last, 0);
    shared = shared || last == record;
  }
  if (shared) {
    const std::int32_t copy = qqwsal(&c, rc::size_words * 4);
    // Word 0 is the link to the next record, so copying starts at word 1 and the link is cleared
    // separately. With a chain A, B and a second call that also holds A, the result is A, B, copy
    // of A, and that call then points to its copy.
    for (std::int32_t i = 1; i < rc::size_words; ++i) set_word(c, copy, i, get_word(c, record, i));
    set_word(c, copy, 0, 0);
    set_word(c, call, expr::call::routine, copy);
    record = copy;
  }
  set_word(c, last, 0, record);
}

// The operands of an expression whose walk does nothing else, by kind.
void attributes_push_operands(CompileContext& c, std::int32_t node, std::int32_t kind) {
  const auto operand = [&](std::int32_t w) { attributes_push_if(c, opt::action::expression, get_word(c, node, w)); };
  const auto operands = [&](std::int32_t first, std::int32_t last) {
    // Pushed from last to first, because the entry pushed last is popped first; the operands are
    // thus walked in ascending word order.
    for (std::int32_t w = last; w >= first; --w) operand(w);
  };
  switch (kind) {
    case ek::count:
    case ek::avg:
    case ek::sum:
    case ek::max:
    case ek::min:
      operand(expr::set_function::argument);
      return;
    case ek::like:
      operand(expr::like::escape);
      operand(expr::like::value);
      operand(expr::like::pattern);
      return;
    // The WHEN list is pushed last and so walked first, then the operand, then the linked
    // expression.
    case ek::case_:
      operand(expr::linked);
      operand(expr::case_::operand);
      attributes_push_list(c, opt::action::expression, get_word(c, node, expr::case_::whens));
      return;
    case ek::function_call:
      attributes_push_list(c, opt::action::expression, get_word(c, node, expr::call::arguments));
      return;
    case ek::substring:
      operands(expr::argument_1, expr::argument_3);
      return;
    case ek::trim:
      operands(expr::trim::character, expr::trim::source);
      return;
    case ek::extract:
      operand(expr::extract::source);
      return;
    case ek::paste:
    case ek::repeat:
    case ek::replace:
    case ek::tail:
      operands(expr::argument_1, expr::argument_4);
      return;
    default:
      break;
  }
  // Kinds with a second operand are picked out by ranges of kind codes, so the order of those
  // codes matters here. Any other kind that gets this far has just its first operand walked.
  const bool two = (kind >= ek::assignment && kind <= ek::concat) || kind == ek::and_ || kind == ek::or_ ||
                   kind == ek::when || kind == ek::position_of || (kind >= ek::round && kind <= ek::truncate) ||
                   (kind >= ek::irand && kind <= ek::dtan);
  operands(expr::argument_1, two ? expr::argument_2 : expr::argument_1);
}

// sub_action counts the visits to a node. On visit 0 a node that needs to act after its operands
// pushes itself again with the next number and then pushes the operands above that entry, so they
// are finished before it returns.
void attributes_expression(CompileContext& c, std::int32_t sub_action, std::int32_t node) {
  opt::WorkArea& w = opt::work_area(c);
  const std::int32_t kind = get_word(c, node, expr::kind);
  if (sub_action == 2) {
    // Only a comparison comes back a third time, possibly turned into EXISTS meanwhile.
    attributes_quantifier(c).comparison = 0;
    return;
  }
  switch (kind) {
    case ek::eq:
    case ek::ne:
    case ek::lt:
    case ek::gt:
    case ek::le:
    case ek::ge:
      // The left operand is walked before the comparison is recorded. A subquery on the left
      // therefore doesn't take this comparison for its own; just what stands under the right
      // operand sees it, until the third visit clears the record.
      if (sub_action == 0) {
        attributes_push(c, opt::action::expression, 1, node);
        attributes_push_if(c, opt::action::expression, get_word(c, node, expr::binary::left));
      } else {
        attributes_push(c, opt::action::expression, 2, node);
        attributes_push_if(c, opt::action::expression, get_word(c, node, expr::binary::right));
        attributes_quantifier(c).comparison = node;
      }
      return;
    case ek::all:
    case ek::any:
      // The quantifier is on record just while its operand is walked, which is when the subquery
      // below it looks for it.
      if (sub_action == 0) {
        attributes_push(c, opt::action::expression, 1, node);
        attributes_push_if(c, opt::action::expression, get_word(c, node, expr::operand));
        attributes_quantifier(c).quantifier = node;
      } else {
        attributes_quantifier(c).quantifier = 0;
      }
      return;
    case ek::subquery:
      if (sub_action == 0) {
        attributes_push(c, opt::action::expression, 1, node);
        attributes_push(c, opt::action::statement, 0, get_word(c, node, expr::operand));
        // The subquery node is stored in the record of the enclosing level, so this must come
        // before the level is raised. The statement entry pushed above is popped afterwards and
        // runs at the new level.
        opt::QuantifierRecord& q = attributes_quantifier(c);
        q.subquery = node;
        // A comparison without ALL or ANY needs a single value from the subquery, which is what
        // marks it as scalar.
        if (q.comparison != 0 && q.quantifier == 0) w.header.scalar_subquery = 1;
        opt::enter_subquery_level(c);
      } else {
        // The level goes down first, so that the line after it clears the enclosing level's
        // record, the one in which the subquery was stored.
        --w.header.current_level;
        attributes_quantifier(c).subquery = 0;
      }
      return;
    case ek::function_call:
      attributes_push_operands(c, node, kind);
      if (c.analysing == 0) attributes_chain_call(c, node);
      return;
    case ek::column:
    case ek::literal:
    case ek::host_variable:
    case ek::session_value:
    case ek::null_value:
    case ek::current_date:
    case ek::current_time:
    case ek::current_timestamp:
    case ek::sequence_value:
      return;
    // These kinds must not turn up in an expression at this stage; meeting one is an internal
    // error, as is a kind outside the valid range below.
    case ek::domain_value:
    case ek::union_column:
    case ek::trim_both:
    case ek::trim_leading:
    case ek::trim_trailing:
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
    case 60:
    case 79:
    case ek::overlaps:
    case ek::default_value:
    case 99:
    case 100:
      tavik::compiler::internal_error(c, attributes_tag, opt::err::expression_kind);
    default:
      if (kind < 0 || kind > ek::normalize) tavik::compiler::internal_error(c, attributes_tag, opt::err::expression_kind);
      // A count without an argument is COUNT(*). It has no operand to walk, so the level is noted
      // on the node itself.
      if (kind == ek::count && get_word(c, node, expr::set_function::argument) == 0) {
        set_word(c, node, expr::set_function::analysis_24, w.header.current_level);
      }
      attributes_push_operands(c, node, kind);
  }
}

void attributes_query(CompileContext& c, std::int32_t sub_action, std::int32_t node) {
  namespace q = stmt::query_spec;
  opt::WorkArea& w = opt::work_area(c);
  // The clauses are walked in the order select list, HAVING, WHERE, FROM, first queries, and the
  // query itself comes back last. The rewrite on that second visit thus adds its condition after
  // WHERE and HAVING were walked, and the moved operands aren't walked again, which would chain
  // their routine calls twice.
  if (sub_action == 0) {
    qoitst(&c);
    attributes_push(c, opt::action::statement, 1, node);
    attributes_push_if(c, opt::action::statement, get_word(c, node, q::first_queries));
    attributes_push_if(c, opt::action::from_list, get_word(c, node, q::from));
    attributes_push_if(c, opt::action::where, get_word(c, node, q::where));
    attributes_push_if(c, opt::action::having, get_word(c, node, q::having));
    attributes_push_if(c, opt::action::select_list, get_word(c, node, q::select_list));
    return;
  }
  // The outermost query has no enclosing comparison, and the index below would be negative for it.
  if (w.header.current_level <= 0) return;
  // The subquery node lowers the level on its own second visit, which comes after this one, so the
  // enclosing record is still one level down.
  const opt::QuantifierRecord& outer = w.quantifiers[static_cast<std::size_t>(w.header.current_level - 1)];
  // This has to precede the rewrites: it may replace the first select expression by a converted
  // one, and qoallt and qoanyt read that expression again through qogsex.
  qosucl(&c, node, &outer);
  if (outer.quantifier == 0) return;
  const std::int32_t quantifier_kind = get_word(c, outer.quantifier, expr::kind);
  if (quantifier_kind == ek::all) qoallt(&c, node, &outer);
  if (quantifier_kind == ek::any) qoanyt(&c, node, &outer);
}

void attributes_statement(CompileContext& c, std::int32_t sub_action, std::int32_t node) {
  const std::int32_t kind = get_word(c, node, stmt::kind);
  const auto expression = [&](std::int32_t w) { attributes_push_if(c, opt::action::expression, get_word(c, node, w)); };
  const auto list = [&](std::int32_t w) { attributes_push_list(c, opt::action::expression, get_word(c, node, w)); };
  switch (kind) {
    case sk::root:
    case sk::cursor_spec:
      attributes_push_if(c, opt::action::statement, get_word(c, node, stmt::root::statement));
      return;
    case sk::delete_searched:
      qoitst(&c);
      attributes_push_if(c, opt::action::statement, get_word(c, node, stmt::change::first_query));
      attributes_push_if(c, opt::action::where, get_word(c, node, stmt::delete_::condition));
      return;
    case sk::update_searched:
      qoitst(&c);
      attributes_push_if(c, opt::action::statement, get_word(c, node, stmt::change::first_query));
      attributes_push_if(c, opt::action::where, get_word(c, node, stmt::update::condition));
      list(stmt::update::assignments);
      list(stmt::update::checks);
      expression(stmt::update::view_check);
      return;
    case sk::insert: {
      qoitst(&c);
      // With the flag at zero, the source is a list cell and just its element is walked, as one
      // expression; otherwise the assignments are walked one by one.
      if (get_word(c, node, stmt::insert::source_flag) == 0) {
        const std::int32_t source = get_word(c, node, stmt::insert::source);
        if (source != 0) attributes_push_if(c, opt::action::expression, get_word(c, source, ws::cell_element));
      } else {
        list(stmt::insert::assignments);
      }
      list(stmt::insert::checks);
      expression(stmt::insert::view_check);
      return;
    }
    case sk::query_expression:
      // The right side is pushed first so that the left one is walked first.
      attributes_push_if(c, opt::action::statement, get_word(c, node, stmt::query_expression::right));
      attributes_push_if(c, opt::action::statement, get_word(c, node, stmt::query_expression::left));
      return;
    case sk::query_spec:
      attributes_query(c, sub_action, node);
      return;
    case sk::delete_positioned:
    case sk::update_positioned:
      return;
    default:
      tavik::compiler::internal_error(c, attributes_tag, opt::err::node_kind);
  }
}

void attributes_from_item(CompileContext& c, std::int32_t item) {
  namespace te = tavik::compiler::table_expr;
  // Just a joined table has anything to walk. Its operands go back on the stack as FROM items, so
  // nested joins unfold the same way, and the join condition is walked after both of them.
  if (get_word(c, item, te::form) != te::form_code::joined) return;
  attributes_push_if(c, opt::action::expression, get_word(c, item, te::condition));
  attributes_push_if(c, opt::action::from_item, get_word(c, item, te::other_operand));
  attributes_push_if(c, opt::action::from_item, get_word(c, item, te::preserved_operand));
}

}  // namespace

namespace tavik::compiler::optimizer {

void enter_subquery_level(CompileContext& c) {
  WorkArea& w = work_area(c);
  // One more level would write past the level and quantifier records.
  if (w.header.current_level + 1 >= level_limit) limit_exceeded(c, err::query_stack);
  ++w.header.current_level;
}

}  // namespace tavik::compiler::optimizer

void qoaatr(CompileContext* c, std::int32_t root) {
  attributes_push(*c, opt::action::statement, 0, root);
  tavik::compiler::TraversalEntry e{};
  // The traversal stack replaces recursion: handlers push further work and return. The walk ends
  // when the stack is empty or a sentinel is popped, and entries below a sentinel stay where they
  // are.
  while (tavik::compiler::traversal_pop(*c, e) && e.action != opt::action::sentinel) {
    switch (e.action) {
      case opt::action::expression:
        attributes_expression(*c, e.sub_action, e.node);
        break;
      case opt::action::statement:
        attributes_statement(*c, e.sub_action, e.node);
        break;
      case opt::action::select_item:
        // Select items of another kind are passed over, as word_2 is read as an expression just
        // for a value item.
        if (get_word(*c, e.node, tavik::compiler::select_item::kind) == tavik::compiler::select_item::kind_code::value) {
          attributes_push_if(*c, opt::action::expression, get_word(*c, e.node, tavik::compiler::select_item::word_2));
        }
        break;
      case opt::action::select_list:
        attributes_push_list(*c, opt::action::select_item, e.node);
        break;
      case opt::action::from_item:
        attributes_from_item(*c, e.node);
        break;
      case opt::action::from_list:
        attributes_push_list(*c, opt::action::from_item, e.node);
        break;
      case opt::action::where:
      case opt::action::having:
        attributes_push_if(*c, opt::action::expression, e.node);
        break;
      default:
        tavik::compiler::internal_error(*c, attributes_tag, opt::err::traversal_action);
    }
  }
}

// The next subquery at the same depth uses the same record, so each query starts by clearing it
// and can't pick up nodes left by an earlier one.
void qoitst(CompileContext* c) { attributes_quantifier(*c) = {0, 0, 0}; }

void qosucl(CompileContext* c, std::int32_t query, const opt::QuantifierRecord* quantifier) {
  const std::int32_t comparison = quantifier->comparison;
  // Without a comparison, as under a plain EXISTS, there is no collation to settle.
  if (comparison == 0 || get_word(*c, query, stmt::query_spec::select_list) == 0) return;
  const std::int32_t item = get_word(*c, get_word(*c, query, stmt::query_spec::select_list), ws::cell_element);
  std::int32_t e = get_word(*c, item, tavik::compiler::select_item::word_2);
  const std::int32_t l = get_word(*c, comparison, expr::binary::left);
  qmcoll(c, comparison, tavik::compiler::collation_operation::compare, l, e);
  // A national left operand against a plain character select expression: the select expression is
  // converted, and the result is stored back in the select item so that later readers of the list
  // get it too.
  if (get_word(*c, l, expr::type_class) == tavik::compiler::ctype::nchar &&
      get_word(*c, e, expr::type_class) == tavik::compiler::ctype::character) {
    e = qmicst(c, e);
    set_word(*c, item, tavik::compiler::select_item::word_2, e);
  }
  // Both operands take over the collation and coercibility settled for the comparison, so all
  // three nodes agree. The loop uses the converted select expression if there is one.
  for (std::int32_t node : {l, e}) {
    set_word(*c, node, expr::coercibility, get_word(*c, comparison, expr::coercibility));
    set_word(*c, node, expr::collation, get_word(*c, comparison, expr::collation));
  }
}

void qoanyt(CompileContext* c, std::int32_t query, const opt::QuantifierRecord* quantifier) {
  const std::int32_t comparison = quantifier->comparison;
  const std::int32_t op = get_word(*c, comparison, expr::kind);
  // Built while the comparison still holds its operator and operands. Unlike qoallt, this adds no
  // null test: a row whose comparison is unknown isn't selected and so doesn't satisfy EXISTS.
  attributes_add_condition(*c, query, attributes_moved_comparison(*c, comparison, op, query));
  attributes_to_exists(*c, comparison, quantifier->subquery, 0);
}

void qoallt(CompileContext* c, std::int32_t query, const opt::QuantifierRecord* quantifier) {
  const std::int32_t comparison = quantifier->comparison;
  const std::int32_t op = get_word(*c, comparison, expr::kind);
  std::int32_t complement = ek::eq;
  // ALL holds when no row breaks it, so the subquery has to look for a row that meets the opposite
  // operator. For Y > ALL with Y = 5, the rows 3 and 4 fail 5 <= Z and NOT EXISTS is true; a row 7
  // meets it and makes the result false. An empty subquery gives true, as ALL requires.
  switch (op) {
    case ek::eq: complement = ek::ne; break;
    case ek::ne: complement = ek::eq; break;
    case ek::lt: complement = ek::ge; break;
    case ek::gt: complement = ek::le; break;
    case ek::le: complement = ek::gt; break;
    case ek::ge: complement = ek::lt; break;
    default: tavik::compiler::internal_error(*c, "QOP: qoallt", opt::err::operator_kind);
  }
  std::int32_t condition = attributes_moved_comparison(*c, comparison, complement, query);
  // A NULL on either side makes the comparison unknown for that row, which ALL counts as
  // a failure: the row must stop the NOT EXISTS as well.
  const auto or_null_test = [&](std::int32_t operand) {
    // An operand that can't be NULL needs no test, so N > ALL (SELECT N FROM T) leaves just N <=
    // N, while nullable Y and Z give ((Y <= Z OR Y IS NULL) OR Z IS NULL).
    if (get_word(*c, operand, expr::nullable) == 0) return;
    const std::int32_t* pos = attributes_position(*c, comparison);
    condition = qqcbix(c, pos, ek::or_, condition, qqcisx(c, pos, operand, 0), 0, 0);
  };
  or_null_test(get_word(*c, comparison, expr::binary::left));
  or_null_test(qogsex(c, query));
  // The null tests must be joined to the comparison before this AND. Added later, they would stand
  // beside the subquery's own filter, and a row which that filter rejects could still make ALL
  // fail.
  attributes_add_condition(*c, query, condition);
  attributes_to_exists(*c, comparison, quantifier->subquery, 1);
}

std::int32_t qogrpd(CompileContext* c, std::int32_t query) {
  namespace q = stmt::query_spec;
  // Either clause settles the answer without looking at the select list. Once a condition has been
  // put into HAVING, the query also counts as grouped here.
  if (get_word(*c, query, q::group_by) != 0 || get_word(*c, query, q::having) != 0) return 1;
  const std::int32_t first = qogsex(c, query);
  // Without those clauses a set function still makes one group of the whole table, as in SELECT
  // MAX(Z) FROM T. Evaluation classes 1 and 2 count as such; a query without a select list
  // doesn't.
  const std::int32_t aggregate = first != 0 ? get_word(*c, first, expr::eval_class) : 0;
  return aggregate == 1 || aggregate == 2 ? 1 : 0;
}

std::int32_t qogsex(CompileContext* c, std::int32_t query) {
  const std::int32_t list = get_word(*c, query, stmt::query_spec::select_list);
  // Callers get 0 when there is no select list. Otherwise the first cell is taken to hold a select
  // item, and its kind isn't checked.
  if (list == 0) return 0;
  return get_word(*c, get_word(*c, list, ws::cell_element), tavik::compiler::select_item::word_2);
}
