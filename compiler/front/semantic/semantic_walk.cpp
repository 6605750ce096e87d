// Semantic analysis driver and statement walk: qqmean, the walk's main loop qmsema, the
// statement and query entries and the clause entries. The walk never recurses: every
// pending step is a traversal-stack entry, and a node that needs work after its children
// pushes itself again with the leave (or second-pass) sub-action before the children.
#include <algorithm>

#include "compiler/front/semantic/analysers.h"
#include "compiler/front/semantic/semantic_analysis.h"
#include "compiler/front/semantic/typing_rules.h"
#include "compiler/front/semantic/walk_internal.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/forward_stubs.h"
#include "types/sqlsupport/statement_types.h"

namespace tavik::compiler::analysis {
namespace {

namespace sk = stmt::kind_code;

// Highest statement kind that statement_entry accepts. A kind up to this one without a case of its
// own passes through the walk untouched; alter_sequence + 1 or a negative kind ends in an internal
// error instead.
constexpr std::int32_t last_statement_kind = sk::alter_sequence;

namespace type = tavik::statement_type;

// Analysers are called through this table and not by name, so a routine put in its place in the
// table is the one the walk runs.
AnalyserTable& t() { return analysers(); }
std::int32_t word(CompileContext& c, std::int32_t node, std::int32_t w) { return get_word(c, node, w); }
std::int32_t first_element(CompileContext& c, std::int32_t list) {
  return list != 0 ? get_word(c, list, ws::cell_element) : 0;
}
// The stack is last in, first out, so callers push steps in the reverse of the order they are to
// run. Node 0 is pushed as well: a clause that is absent still gets its entry, and the clause
// entries test for 0 themselves.
void push(CompileContext& c, std::int32_t action, std::int32_t sub_action, std::int32_t node) {
  traversal_push(c, action, sub_action, node);
}

// Summary words 16-27 that make a query's result read-only, in the order of the tests.
bool result_read_only(CompileContext& c) {
  // These words are filled in as the walk goes: DISTINCT when the outermost query is left, ORDER
  // BY when its clause is entered. The answer therefore holds only after those steps, which is why
  // FOR UPDATE and the leave of the cursor specification are visited last.
  for (std::int32_t w :
       {summary::distinct, summary::set_functions, summary::group_by, summary::having,
        summary::several_tables, summary::union_, summary::view_not_updatable, summary::order_by}) {
    if (summary_word(c, w) != 0) return true;
  }
  return false;
}

// The cursor name of a positioned DELETE or UPDATE becomes the statement's tail name.
void keep_cursor_name(CompileContext& c, std::int32_t identifier_node) {
  const std::int32_t text = identifier_node != 0 ? word(c, identifier_node, identifier::text) : 0;
  qqrstr(&c, c.tail_name.data(), name_field_bytes, text);
}

// Target of DELETE, UPDATE and INSERT: a one-element FROM list, resolved at once.
void set_up_target(CompileContext& c, std::int32_t statement, std::int32_t target) {
  // The one-cell FROM list lets analysers that work from the context find the target where they
  // would find the tables of a query. When the change statement is left, the first element of this
  // list is written back into its table word.
  context_word(c, ctx::from_list) = new_cell(c, target, 0);
  context_word(c, ctx::from_count) = 1;
  summary_word(c, summary::statement) = statement;
  t().qmajty(&c, target);
  t().qmatdf(&c, target, context_words(c), 0);
}

// The order matters: qmqini sets the level to -1 and empties the save stack, so it has to precede
// qmqset, which then opens the statement's own level 0. A subquery in the statement's condition is
// thus entered at a level above 0 and treated as nested.
void start_change(CompileContext& c, std::int32_t node, std::int32_t statement_flag) {
  qmqri(&c);
  qmqini(&c, node, statement_flag, context_words(c));
  qmqset(&c, node, context_words(c));
}

// Called after qmadel and qmtvie, so whatever condition they leave in the node is what counts. A
// positioned delete loses its condition word; an unconditional one becomes a searched one if there
// is a condition, a third alias list or a trigger row mark. DELETE FROM T2 stays type 10, while
// adding WHERE ID = 1 gives type 9.
void adjust_delete_type(CompileContext& c, std::int32_t node) {
  if (c.statement_type == type::delete_current) {
    set_word(c, node, stmt::delete_::condition, 0);
  } else if (c.statement_type == type::delete_all && (word(c, node, stmt::delete_::condition) != 0 ||
                                                      c.third_alias_list != 0 || c.trigger_row_mark != 0)) {
    c.statement_type = type::delete_searched;
  }
}

// Same idea as for DELETE, but only the condition word decides here; the alias list and the
// trigger mark play no part. An UPDATE without WHERE keeps type 7, one with WHERE becomes type 6.
void adjust_update_type(CompileContext& c, std::int32_t node) {
  if (c.statement_type == type::update_current) {
    set_word(c, node, stmt::update::condition, 0);
  } else if (c.statement_type == type::update_all && word(c, node, stmt::update::condition) != 0) {
    c.statement_type = type::update_searched;
  }
}

// --- Statement root --------------------------------------------------------------------

void leave_root(CompileContext& c, std::int32_t root) {
  // The limit itself is allowed: 256 references pass and the 257th is reported. This is a user
  // error, so the copying below still takes place.
  if (summary_word(c, summary::reference_count) > max_table_references) {
    report_at(c, root, stmt::position, err::too_many_references);
  }
  namespace r = stmt::root;
  set_word(c, root, r::table_references, summary_word(c, summary::table_references));
  set_word(c, root, r::temporary_references, summary_word(c, summary::temporary_references));
  set_word(c, root, r::prepared, summary_word(c, summary::prepared));
  set_word(c, root, r::host_variables, summary_word(c, summary::host_variables));
  // The constant area grows by a fixed number of bytes if any trim constant was noted, however
  // often the word was raised.
  set_word(c, root, r::constant_area,
           summary_word(c, summary::constant_area) +
               (summary_word(c, summary::trim_constant) != 0 ? summary::trim_constant_bytes : 0));
  // Copies a run of words by offset: the root word user_mark + n receives the summary word
  // user_mark + n. Both layouts must therefore keep these words in the same order without gaps; a
  // word inserted in only one of them shifts all that follow.
  for (std::int32_t w = r::user_mark; w <= r::typed_null_length; ++w) {
    set_word(c, root, w, summary_word(c, summary::user_mark + (w - r::user_mark)));
  }
}

// --- Query specification ---------------------------------------------------------------

// Table primaries of a table expression added to `count`, which stops growing soon after
// it passes the most one statement may make. A chain of joins may be thousands long: the
// walk follows the joined operand of each join without recursion and recurses only into
// an operand that is a join as well, which the text must have parenthesized.
void count_primaries(CompileContext& c, std::int32_t table, std::int32_t& count) {
  namespace te = table_expr;
  const auto joined = [&](std::int32_t t) { return word(c, t, te::form) == te::form_code::joined; };
  // Each round counts one operand by a call and goes on with the other. For (A JOIN B) JOIN C the
  // preserved operand is joined, so C is counted by the call and the loop moves to A JOIN B; there
  // A is counted, B becomes the table, the loop ends and the final increment makes 3. Past the
  // limit the count is no longer exact, only known to be too large.
  while (joined(table) && count <= max_table_references) {
    const std::int32_t preserved = word(c, table, te::preserved_operand);
    const std::int32_t other = word(c, table, te::other_operand);
    const bool preserved_joined = joined(preserved);
    count_primaries(c, preserved_joined ? other : preserved, count);
    table = preserved_joined ? preserved : other;
  }
  ++count;
}

// A FROM clause wider than a statement's table references may be is refused before its
// tables are resolved: resolution and the column lists of its joins would cost more than
// the width, and the optimizer could not number the tables.
void check_from_width(CompileContext& c, std::int32_t from) {
  std::int32_t count = 0;
  // The loop stops at the first element that takes the count past the maximum, so the cost is
  // bounded whatever the length of the list. Exactly 256 tables pass; with more, limit_exceeded
  // leaves the phase, and the resolution loop in enter_query_spec is not reached.
  for (std::int32_t cell = from; cell != 0 && count <= max_table_references;
       cell = get_word(c, cell, ws::cell_next)) {
    count_primaries(c, get_word(c, cell, ws::cell_element), count);
  }
  if (count > max_table_references) limit_exceeded(c, err::too_many_tables);
}

void enter_query_spec(CompileContext& c, std::int32_t node) {
  namespace q = stmt::query_spec;
  // Pushed before everything else the query needs, so that leave_query_spec runs only after all
  // its clauses, and any subqueries inside them, are finished.
  push(c, action::statement, visit::leave, node);
  qmqset(&c, node, context_words(c));
  // Tested after qmqset, so nested_kind is written into the new level and not into that of the
  // enclosing query, whose own value comes back with qmqres.
  if (flag_set(c, flag::subquery)) {
    // The predicate's kind belongs to the query it introduces: a later subquery that no
    // predicate introduces (a scalar subquery after an EXISTS) must not inherit it.
    context_word(c, ctx::nested_kind) = c.expression_context_kind;
    c.expression_context_kind = context_kind::none;
    summary_word(c, summary::nested_query) = 1;
  } else {
    ++summary_word(c, summary::outer_queries);
    summary_word(c, summary::statement) = node;
  }
  // The quantifier starts this level's count at 1, and a DISTINCT inside a set function adds to
  // it. SELECT DISTINCT COUNT(DISTINCT ID) thus reaches 2 and is reported on leaving, whereas a
  // DISTINCT in a subquery counts at its own level.
  if (word(c, node, q::quantifier) == 1) context_word(c, ctx::distinct_count) = 1;
  const std::int32_t from = word(c, node, q::from);
  context_word(c, ctx::from_list) = from;
  context_word(c, ctx::from_count) = qqlcnt(&c, from);
  // Counts elements of the FROM list, not tables: FROM T1, T2 has two and sets the word, while
  // FROM T1 JOIN T2 is a single element and does not set it here.
  if (context_word(c, ctx::from_count) > 1 && flag_set(c, flag::result_query)) {
    summary_word(c, summary::several_tables) = 1;
  }
  check_from_width(c, from);
  // Every table is resolved before any column name of the query is bound.
  for (std::int32_t cell = from; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t table = get_word(c, cell, ws::cell_element);
    t().qmajty(&c, table);
    t().qmatdf(&c, table, context_words(c), 0);
  }
  // Visited: join conditions, GROUP BY, WHERE, HAVING, select list.
  push(c, action::select_list, visit::enter, word(c, node, q::select_list));
  // Absent clauses are pushed with node 0 too. GROUP BY and HAVING come before the select list
  // because entering them sets the context's grouped word, which must be in place when the select
  // items are analysed.
  push(c, action::having, visit::enter, word(c, node, q::having));
  push(c, action::condition, visit::enter, word(c, node, q::where));
  push(c, action::group_by, visit::enter, word(c, node, q::group_by));
  // The join conditions are read from the context only now, after qmajty and qmatdf have run for
  // every table. Reading them before that loop would miss what those calls put there.
  push(c, action::condition, visit::enter, context_word(c, ctx::join_conditions));
}

// Second pass under a UNION: a character item beneath a national result column gets an
// implicit cast to the national type.
void cast_to_union_columns(CompileContext& c, std::int32_t node) {
  // Items and result columns are paired by position, and the shorter list ends the loop. This
  // cannot be done when the query is first left, because a later operand may still turn a column
  // national: with a character item in the first operand and a national one in the second, the
  // first learns of it only in this pass.
  std::int32_t item_cell = word(c, node, stmt::query_spec::select_list);
  std::int32_t column_cell = summary_word(c, summary::union_columns);
  for (; item_cell != 0 && column_cell != 0; item_cell = get_word(c, item_cell, ws::cell_next),
                                             column_cell = get_word(c, column_cell, ws::cell_next)) {
    const std::int32_t item = get_word(c, item_cell, ws::cell_element);
    const std::int32_t column = get_word(c, column_cell, ws::cell_element);
    const std::int32_t value = word(c, item, select_item::word_2);
    const std::int32_t column_value = word(c, column, select_item::word_2);
    if (value == 0 || column_value == 0) continue;
    if (word(c, column_value, expr::type_class) == tclass::national &&
        word(c, value, expr::type_class) == tclass::character) {
      set_word(c, item, select_item::word_2, qmicst(&c, value));
    }
  }
}

void leave_query_spec(CompileContext& c, WalkState& state, std::int32_t node) {
  namespace q = stmt::query_spec;
  // The FROM list for the optimizer: joined tables flattened, in source order.
  std::int32_t rebuilt = 0;
  // Works from the context's list and not from the node's FROM word, so it sees the list as the
  // analysers have left it.
  for (std::int32_t cell = context_word(c, ctx::from_list); cell != 0;
       cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t table = get_word(c, cell, ws::cell_element);
    if (word(c, table, table_expr::form) == table_expr::form_code::primary) {
      rebuilt = new_cell(c, table, rebuilt);
    } else {
      t().qmxfrm(&c, table, &rebuilt, context_words(c));
    }
  }
  // Cells are added at the front, so FROM A, B has been collected as B, A; the reversal restores
  // source order. qmxfrm gets the same list to extend, and its tables have to be added at the
  // front as well.
  rebuilt = qqrevl(&c, rebuilt);
  set_word(c, node, q::from, rebuilt);
  // The context must name the same flattened list as the node, since qmtvie below is handed only
  // the context.
  context_word(c, ctx::from_list) = rebuilt;

  const std::int32_t level = context_word(c, ctx::level);
  const std::int32_t distinct = context_word(c, ctx::distinct_count);
  if (distinct > 1) report_at(c, node, stmt::position, err::distinct_twice);
  if (distinct > 0) {
    set_word(c, node, q::distinct_seen, 1);
    // Only the outermost level makes the result read-only. A cursor whose WHERE holds a subquery
    // with DISTINCT remains updatable.
    if (level == 0) summary_word(c, summary::distinct) = 1;
  }
  const std::int32_t select_list = word(c, node, q::select_list);
  // A nested query hands its columns to whatever contains it by way of the query-result stack. At
  // level 0 nobody pops a list, so the result goes to the UNION merge or to the walk's state
  // instead.
  if (level > 0) qmqrph(&c, select_list);
  if (level == 0) {
    if (flag_set(c, flag::union_)) {
      // Each operand of the UNION is merged into the same summary word, which qmsema has cleared,
      // so 0 there marks the first operand. ORDER BY and the second pass later work on these
      // merged columns.
      t().qmauni(&c, select_list, &summary_word(c, summary::union_columns));
    } else {
      state.result_list = select_list;
    }
  }
  // The outermost query of a cursor specification keeps its level for ORDER BY and FOR UPDATE.
  if (level > 0 || flag_set(c, flag::union_) || flag_set(c, flag::view)) {
    // qmtvie needs the context of the query being left, so it has to run before qmqres brings back
    // the enclosing one. Where this branch is not taken, leave_cursor makes the call.
    t().qmtvie(&c, context_words(c));
    qmqres(&c, context_words(c));
  }
}

// --- Cursor specification --------------------------------------------------------------

void leave_cursor(CompileContext& c, WalkState& state, std::int32_t node) {
  namespace cs = stmt::cursor_spec;
  // By now the query, ORDER BY and FOR UPDATE have been visited, so the summary is complete.
  // SELECT ID FROM T1 becomes type 2, or 58 under the variant option; with DISTINCT it becomes 1
  // or 57.
  const bool read_only =
      word(c, node, cs::read_only) != 0 || c.read_only_cursor_option != 0 || result_read_only(c);
  const bool variant = c.cursor_variant_option != 0;
  c.statement_type = read_only ? (variant ? type::scroll_query_read_only : type::query_read_only)
                               : (variant ? type::scroll_query_updatable : type::query_updatable);
  const bool union_ = flag_set(c, flag::union_);
  if (union_) {
    // A column typed by NULL operands only still carries the merge's mark; a column whose
    // operands did not match has lost its class too, but that was reported already.
    for (std::int32_t cell = summary_word(c, summary::union_columns); cell != 0;
         cell = get_word(c, cell, ws::cell_next)) {
      const std::int32_t value = word(c, get_word(c, cell, ws::cell_element), select_item::word_2);
      if (value != 0 && word(c, value, expr::kind) == expr::kind_code::union_column &&
          word(c, value, expr::union_result::type_unknown) != 0) {
        report(c, c.current_position.data(), "QME", err::undetermined_union_column, severity_error);
        // One report serves the whole statement, however many columns stayed undetermined.
        break;
      }
    }
    set_word(c, node, cs::select_items, summary_word(c, summary::union_columns));
  }
  // Runs even if for_update_entry has refused the list: SELECT DISTINCT ID FROM T1 FOR UPDATE OF
  // ID is reported as not updatable and its columns still reach qmauco.
  if (word(c, node, cs::update_columns) != 0) t().qmauco(&c, word(c, node, cs::update_columns));
  if (word(c, node, cs::order_by) != 0) {
    // ORDER BY is matched against the merged columns of a UNION, otherwise against the select list
    // that leave_query_spec kept in the state when it left level 0.
    t().qmaoby(&c, union_ ? summary_word(c, summary::union_columns) : state.result_list,
               word(c, node, cs::order_by));
  }
  // A single query kept its level open until here. The operands of a UNION have each had this call
  // in leave_query_spec, so it must not be repeated for them.
  if (!union_) t().qmtvie(&c, context_words(c));
}

// --- Statements --------------------------------------------------------------------------

void statement_entry(CompileContext& c, WalkState& state, std::int32_t sub, std::int32_t node) {
  const std::int32_t kind = word(c, node, stmt::kind);
  if (kind < 0 || kind > last_statement_kind) internal_error(c, "QME: qmsema", err::statement_switch);
  const bool enter = sub == visit::enter;
  switch (kind) {
    case sk::root:
      if (enter) {
        push(c, action::statement, visit::leave, node);
        push_when_set(c, action::statement, word(c, node, stmt::root::statement));
      } else {
        leave_root(c, node);
      }
      return;

    case sk::create_view: {
      namespace v = stmt::create_view;
      if (enter) {
        qmqri(&c);
        qmqini(&c, node, flag::result_query, context_words(c));
        set_flag(c, flag::view, true);
        const std::int32_t query = word(c, node, v::query);
        // The WHERE condition is noted before the query is pushed, hence before any analyser can
        // change the query's own word.
        if (word(c, node, v::check_option) != 0 && query != 0) {
          set_word(c, query, stmt::query_spec::check_mark, 1);
          set_word(c, query, stmt::query_spec::check_condition, word(c, query, stmt::query_spec::where));
        }
        push(c, action::statement, visit::leave, node);
        push_when_set(c, action::statement, query);
      } else {
        t().qmavie(&c, node, &summary_word(c, summary::block_first));
        set_word(c, node, v::table_references, summary_word(c, summary::view_references));
      }
      return;
    }

    case sk::cursor_spec: {
      namespace cs = stmt::cursor_spec;
      if (enter) {
        qmqri(&c);
        qmqini(&c, node, flag::result_query, context_words(c));
        push(c, action::statement, visit::leave, node);
        // Popped in the order query, ORDER BY, FOR UPDATE, leave. FOR UPDATE has to follow ORDER
        // BY because the sort makes the result read-only, and for_update_entry would otherwise
        // accept the list.
        push(c, action::for_update, visit::enter, word(c, node, cs::update_columns));
        push(c, action::order_by, visit::enter, word(c, node, cs::order_by));
        push_when_set(c, action::statement, word(c, node, cs::query));
      } else {
        leave_cursor(c, state, node);
      }
      return;
    }

    case sk::delete_searched:
    case sk::delete_positioned:
      if (enter) {
        if (kind == sk::delete_positioned) keep_cursor_name(c, word(c, node, stmt::delete_::cursor));
        start_change(c, node, flag::delete_);
        set_up_target(c, node, word(c, node, stmt::change::table));
        push(c, action::statement, visit::leave, node);
        if (kind == sk::delete_searched)
          push(c, action::condition, visit::enter, word(c, node, stmt::delete_::condition));
      } else {
        t().qmadel(&c, node);
        t().qmtvie(&c, context_words(c));
        // The list is read before qmqres below, which replaces the context that holds it.
        set_word(c, node, stmt::change::table, first_element(c, context_word(c, ctx::from_list)));
        adjust_delete_type(c, node);
        qmqres(&c, context_words(c));
      }
      return;

    case sk::update_searched:
    case sk::update_positioned: {
      namespace u = stmt::update;
      if (enter) {
        if (kind == sk::update_positioned) keep_cursor_name(c, word(c, node, u::cursor));
        start_change(c, node, flag::update);
        // In this mode the assignments are dropped before the walk, so none are visited here and
        // qmaupd finds none either.
        if (c.compile_mode == mode_private_recompile) set_word(c, node, u::assignments, 0);
        set_up_target(c, node, word(c, node, stmt::change::table));
        push(c, action::statement, visit::leave, node);
        if (kind == sk::update_searched)
          push(c, action::condition, visit::enter, word(c, node, u::condition));
        // Pushed last, so the assignments are walked before the condition: UPDATE T1 SET ID = 2
        // WHERE ID = 1 reaches qmaasg before the comparison in its WHERE.
        push_list(c, action::expression, word(c, node, u::assignments));
      } else {
        t().qmaupd(&c, context_words(c));
        t().qmtvie(&c, context_words(c));
        set_word(c, node, stmt::change::table, first_element(c, context_word(c, ctx::from_list)));
        adjust_update_type(c, node);
        // These checks are walked after the leave step itself, and their columns bind to the
        // target. That is why this branch does not call qmqres as DELETE does: the level has to
        // stay open for them.
        push_list(c, action::expression, word(c, node, u::checks));
      }
      return;
    }

    case sk::insert: {
      namespace in = stmt::insert;
      if (enter) {
        start_change(c, node, flag::insert);
        set_up_target(c, node, word(c, node, in::table));
        push(c, action::statement, visit::leave, node);
        push_list(c, action::expression, word(c, node, in::source));
      } else if (sub == visit::leave) {
        // INSERT is visited three times: enter walks the source, leave runs qmains and walks the
        // assignments, and the second pass adds defaults and checks. This entry goes below the
        // assignments so that they are finished first.
        push(c, action::statement, visit::second_pass, node);
        state.insert_error = 0;
        t().qmains(&c, context_words(c), &state.insert_error);
        push_list(c, action::expression, word(c, node, in::assignments));
      } else {
        t().qmtvie(&c, context_words(c));
        set_word(c, node, in::table, first_element(c, context_word(c, ctx::from_list)));
        // The mark set by qmains outlives the leave step in the walk's state. After an error no
        // defaults are built, but the checks below are still walked.
        if (state.insert_error == 0) {
          std::int32_t defaults = 0;
          t().qmain2(&c, node, &defaults);
          push_list(c, action::expression, defaults);
        }
        // Pushed after the defaults, so the checks are walked before them.
        push_list(c, action::expression, word(c, node, in::checks));
      }
      return;
    }

    case sk::query_expression: {
      namespace qe = stmt::query_expression;
      if (enter) {
        summary_word(c, summary::union_) = 1;
        const bool outermost = !flag_set(c, flag::union_);
        // Set before either operand opens its level. The context that qmqset saves therefore
        // carries the flag, and it is still there for the next operand and for leave_cursor after
        // the last qmqres.
        set_flag(c, flag::union_, true);
        // Only the outermost UNION asks for a second pass, since the column types are final only
        // when all operands are merged. In A UNION B UNION C the inner UNION finds the flag
        // already set and waits for the pass to be handed down.
        push(c, action::statement, outermost ? visit::second_pass : visit::leave, node);
        push_when_set(c, action::statement, word(c, node, qe::right));
        push_when_set(c, action::statement, word(c, node, qe::left));
      } else if (sub == visit::second_pass) {
        // Passes the second visit on to both operands: a nested UNION lands here again, a query
        // specification goes to cast_to_union_columns. The leave entry itself does nothing.
        push(c, action::statement, visit::leave, node);
        if (word(c, node, qe::right) != 0)
          push(c, action::statement, visit::second_pass, word(c, node, qe::right));
        if (word(c, node, qe::left) != 0)
          push(c, action::statement, visit::second_pass, word(c, node, qe::left));
      }
      return;
    }

    case sk::query_spec:
      if (enter) {
        enter_query_spec(c, node);
      } else if (sub == visit::second_pass) {
        cast_to_union_columns(c, node);
      } else {
        leave_query_spec(c, state, node);
      }
      return;

    case sk::enter:
      if (enter) {
        qmqini(&c, node, flag::result_query, context_words(c));
        push_when_set(c, action::expression, word(c, node, stmt::enter::ident));
        push_when_set(c, action::expression, word(c, node, stmt::enter::password));
      }
      return;

    case sk::create_schema:
      if (enter) t().qmasch(&c, node);
      return;

    case sk::start_load:
    case sk::commit_load:
    case sk::rollback_load:
      if (enter) t().qmalod(&c, node);
      return;

    default:
      return;  // analysed by their executors
  }
}

// --- Clause entries ----------------------------------------------------------------------

// ORDER BY, search conditions, GROUP BY, HAVING: a flag for the time of the clause.
void clause_entry(CompileContext& c, std::int32_t action, std::int32_t sub, std::int32_t node) {
  const bool enter = sub == visit::enter;
  // Only GROUP BY and HAVING of the outermost query make the result read-only, so the summary
  // words depend on the level, while the context's grouped word is set for every query that has
  // the clause.
  const bool outermost = context_word(c, ctx::level) == 0;
  switch (action) {
    case action::order_by:
      if (enter) {
        push(c, action, visit::leave, node);
        set_flag(c, flag::order_by, true);
        if (node != 0) {
          summary_word(c, summary::order_by) = 1;
          push_list(c, action::order_item, node);
        }
      } else {
        set_flag(c, flag::order_by, false);
      }
      return;
    case action::condition:
      if (enter) {
        push(c, action, visit::leave, node);
        set_flag(c, flag::condition, true);
        push_when_set(c, action::expression, node);
      } else {
        // Clears the flag of the current level only. When a subquery's WHERE ends inside an outer
        // WHERE, qmqres brings back the outer context with its flag still set.
        set_flag(c, flag::condition, false);
      }
      return;
    case action::group_by:
      if (enter) {
        push(c, action, visit::leave, node);
        set_flag(c, flag::group_by, true);
        if (node != 0) {
          push_list(c, action::expression, node);
          context_word(c, ctx::grouped) = 1;
          if (outermost) summary_word(c, summary::group_by) = 1;
        }
      } else {
        // Called for an absent GROUP BY too, with node 0, and before the flag is cleared, so
        // qmagrp still sees the clause as open.
        t().qmagrp(&c, node);
        set_flag(c, flag::group_by, false);
      }
      return;
    case action::having:
      if (enter) {
        push(c, action, visit::leave, node);
        set_flag(c, flag::having, true);
        if (node != 0) {
          push(c, action::expression, visit::enter, node);
          context_word(c, ctx::grouped) = 1;
          if (outermost) summary_word(c, summary::having) = 1;
        }
      } else {
        set_flag(c, flag::having, false);
      }
      return;
    default:
      return;
  }
}

void for_update_entry(CompileContext& c, std::int32_t sub, std::int32_t list) {
  if (sub != visit::enter) {
    set_flag(c, flag::for_update, false);
    return;
  }
  if (list == 0) return;
  // A refused list is neither walked nor given a leave entry, so the flag is never raised for it.
  // The error is placed at the context's owner, not at the list.
  if (result_read_only(c)) {
    report_at(c, context_word(c, ctx::owner), stmt::position, err::not_updatable);
    return;
  }
  push(c, action::for_update, visit::leave, list);
  set_flag(c, flag::for_update, true);
  push_list(c, action::expression, list);
}

void select_list_entry(CompileContext& c, std::int32_t sub, std::int32_t list) {
  if (sub == visit::enter) {
    push(c, action::select_list, visit::leave, list);
    set_flag(c, flag::select_list, true);
    context_word(c, ctx::select_count) = push_list(c, action::select_item, list);
  } else {
    set_flag(c, flag::select_list, false);
    // Relinking may drop the list's first cell: the query keeps the list it leaves.
    std::int32_t relinked = list;
    // The relinked list must be back in the owner before the query is left, because
    // leave_query_spec reads the select list from the node again.
    t().qmslnk(&c, &relinked);
    if (relinked != list) set_word(c, context_word(c, ctx::owner), stmt::query_spec::select_list, relinked);
    t().qmasel(&c, relinked, context_words(c));
  }
}

void select_item_entry(CompileContext& c, std::int32_t sub, std::int32_t item) {
  namespace si = select_item;
  const std::int32_t kind = word(c, item, si::kind);
  if (sub == visit::enter) {
    // The item's own mark word keeps the enclosing item's mark while this one is walked
    // (a select list of a subquery inside an item), so that neither loses the other's.
    set_word(c, item, si::set_function_mark, c.set_function_mark);
    c.set_function_mark = 0;
    push(c, action::select_item, visit::leave, item);
    if (kind == si::kind_code::value) {
      push_when_set(c, action::expression, word(c, item, si::word_2));
    } else if (kind == si::kind_code::all_columns || kind == si::kind_code::table_columns) {
      t().qmstar(&c, item, context_words(c));
      const std::int32_t added = push_list(c, action::select_item, word(c, item, si::expansion));
      // The star itself was counted as one item when the list was pushed, so it is replaced by its
      // expansion: SELECT * over three columns gives 1 + 3 - 1 = 3.
      context_word(c, ctx::select_count) += added - 1;
    }
    return;
  }
  if (kind == si::kind_code::value) {
    const std::int32_t value = word(c, item, si::word_2);
    // Checked on leaving, when the item's expression has had its chance to get a type. Only the
    // item's top node is looked at, so a marker inside a larger expression is not reported here.
    if (value != 0 && word(c, value, expr::kind) == expr::kind_code::host_variable &&
        word(c, value, expr::type_class) == tclass::unknown) {
      report_at(c, value, expr::position, err::marker_in_select_list);
    }
  }
  // Swaps the marks back: the item receives its own and the enclosing one is merged into the
  // running mark. In MAX(ID) + (SELECT B FROM T2), with MAX left first, the inner item stores 1,
  // ends with 0 and restores 1, so the outer item is still marked.
  const std::int32_t enclosing = word(c, item, si::set_function_mark);
  set_word(c, item, si::set_function_mark, c.set_function_mark);
  // A set function left inside this item was also left while the enclosing item was walked.
  c.set_function_mark |= enclosing;
}

}  // namespace

void walk_statement(CompileContext& c, WalkState& state, std::int32_t action, std::int32_t sub,
                    std::int32_t node) {
  switch (action) {
    case action::statement:
      statement_entry(c, state, sub, node);
      return;
    case action::order_item:
      push_when_set(c, action::expression, word(c, node, order_item::key));
      return;
    case action::for_update:
      for_update_entry(c, sub, node);
      return;
    case action::select_list:
      select_list_entry(c, sub, node);
      return;
    case action::select_item:
      select_item_entry(c, sub, node);
      return;
    default:
      clause_entry(c, action, sub, node);
      return;
  }
}

}  // namespace tavik::compiler::analysis

using namespace tavik::compiler;

void qqmean(CompileContext* c, std::int32_t root) {
  // A hook that returns true replaces the phase: nothing is pushed and the walk does not run.
  if (stubs::run_semantic_hook(*c)) return;
  // The end entry separates this run from entries a caller has pushed. qmsema stops when it pops
  // it, so those entries are left for their owner.
  traversal_push(*c, analysis::action::end, analysis::visit::leave, 0);
  c->analysing = 1;
  qmsema(c, root);
  c->analysing = 0;
}

void qmsema(CompileContext* c, std::int32_t root) {
  namespace a = analysis;
  // The phase may run several times in one compilation, so nothing may carry over from the run
  // before. The typed-null length is the one summary word with a starting value other than 0 and
  // has to be set after the fill.
  std::fill(c->analysis.begin(), c->analysis.end(), 0);
  std::fill(c->summary.begin() + 1, c->summary.end(), 0);
  c->summary[a::summary::typed_null_length] = a::summary::initial_typed_null_length;
  c->expression_context_kind = a::context_kind::none;
  c->set_function_mark = 0;
  a::WalkState state;
  traversal_push(*c, a::action::statement, a::visit::enter, root);
  TraversalEntry entry;
  // Everything the walk pushes lies above the end entry, so popping that entry means the root and
  // all its pending steps are done.
  while (traversal_pop(*c, entry)) {
    switch (entry.action) {
      case a::action::end:
        return;
      case a::action::expression:
        a::walk_expression(*c, entry.sub_action, entry.node);
        break;
      case a::action::statement:
      case a::action::order_item:
      case a::action::order_by:
      case a::action::for_update:
      case a::action::select_item:
      case a::action::select_list:
      case a::action::condition:
      case a::action::group_by:
      case a::action::having:
        a::walk_statement(*c, state, entry.action, entry.sub_action, entry.node);
        break;
      // An action outside the known set, such as having + 1, means the stack holds something the
      // walk never pushed; the phase is left rather than the entry skipped.
      default:
        internal_error(*c, "QME: qmsema", err::main_switch);
    }
  }
}
