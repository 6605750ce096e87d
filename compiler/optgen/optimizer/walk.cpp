// The optimizing walk (walk.h).
#include "compiler/optgen/optimizer/walk.h"

#include <cstdio>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/traversal.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/optimizer/attributes.h"
#include "compiler/optgen/optimizer/bit_sets.h"
#include "compiler/optgen/optimizer/blocks.h"
#include "compiler/optgen/optimizer/min_max.h"
#include "compiler/optgen/optimizer/operands.h"
#include "compiler/optgen/optimizer/path_building.h"
#include "compiler/optgen/optimizer/predicates.h"
#include "compiler/optgen/optimizer/rewrites.h"
#include "compiler/optgen/optimizer/solutions.h"
#include "compiler/optgen/optimizer/trace.h"
#include "compiler/optgen/optimizer/work_area.h"

using tavik::compiler::CompileContext;
using tavik::compiler::get_word;
using tavik::compiler::set_word;
namespace opt = tavik::compiler::optimizer;
namespace ok = tavik::compiler::optimizer::operand_kind;
namespace act = tavik::compiler::optimizer::action;
namespace expr = tavik::compiler::expr;
namespace ek = tavik::compiler::expr::kind_code;
namespace stmt = tavik::compiler::stmt;
namespace sk = tavik::compiler::stmt::kind_code;
namespace tr = tavik::compiler::table_ref;
namespace ws = tavik::compiler::ws;

namespace {

// Names this pass in the internal_error calls that report a node, expression or action kind the
// walk does not know.
constexpr std::string_view walk_tag = "QOP: qotrav";

// The walk's own state beside the work area.
struct Walk {
  CompileContext& c;
  opt::WorkArea& w;
  std::int32_t set_function = 0;  // the set function whose argument is being walked

  // Resolves against header.current_level at each call, so the same call names another record once
  // a subquery has been entered or left. No bounds are checked.
  opt::LevelRecord& level() { return w.levels[static_cast<std::size_t>(w.header.current_level)]; }
  opt::LevelRecord& level_at(std::int32_t k) { return w.levels[static_cast<std::size_t>(k)]; }
  bool in_select_list() { return level().clause_state == opt::clause::select_list; }
  std::int32_t word(std::int32_t node, std::int32_t i) { return get_word(c, node, i); }
  // Entries come back last in, first out. A routine therefore pushes its own revisit first and its
  // children after it, the child to be walked first last of all.
  void push(std::int32_t action, std::int32_t sub_action, std::int32_t node) {
    tavik::compiler::traversal_push(c, action, sub_action, node);
  }
  // Node 0 stands for an absent operand and is dropped here, so callers can push optional words
  // without testing them.
  void push_expression(std::int32_t node) {
    if (node != 0) push(act::expression, 0, node);
  }
  void push_list(std::int32_t action, std::int32_t list) {
    std::int32_t count = 0;
    qqxlps(&c, action, 0, list, &count);
  }
  void push_operand(std::int32_t kind, float cost, std::int32_t word3 = 0) {
    opt::OperandEntry e{};
    e.kind = kind;
    e.cost = cost;
    e.words[0] = word3;
    qospsh(&c, &e);
  }
  void push_constant(double value) {
    opt::OperandEntry e{};
    e.kind = ok::constant;
    e.cost = 0.001F;
    opt::set_constant_value(e, value);
    qospsh(&c, &e);
  }
  void discard_operand() {
    opt::OperandEntry e{};
    qospop(&c, &e);
  }
  // The list is passed by reference because qqclst returns the head to keep, which must replace
  // the old one.
  void add_once(std::int32_t& list, std::int32_t node) {
    if (qqglen(&c, list, node) == 0) list = qqclst(&c, list, node);
  }
  // Word 5 of an operand of a condition: the join item whose ON clause holds it.
  void copy_join_item(std::int32_t node, std::int32_t operand_word) {
    // Called on the way down, so a mark given to the top of an ON condition passes through AND and
    // OR to each comparison, and then to its operands, before these are walked.
    const std::int32_t operand = word(node, operand_word);
    if (operand != 0) set_word(c, operand, expr::table_expression, word(node, expr::table_expression));
  }
};

// --- Statements and query blocks -----------------------------------------------------------------

void walk_root(Walk& k, std::int32_t s, std::int32_t node) {
  namespace r = stmt::root;
  // Step 0 is the way down and step 1 the return after the whole statement has been walked. The
  // other walk routines follow the same scheme, some with a step 2.
  if (s == 0) {
    k.push(act::statement, 1, node);
    k.push(act::statement, 0, k.word(node, r::statement));
    k.w.min_max_flag = 0;
    return;
  }
  set_word(k.c, node, r::temporary_references, qqlapp(&k.c, k.word(node, r::temporary_references), k.w.header.temporary_tables));
  set_word(k.c, node, r::last, k.w.header.scalar_subquery);
  if (k.w.min_max_flag != 0) {
    // Answering MIN or MAX through an index needs a cleared area of at least two bytes.
    set_word(k.c, node, r::typed_null, 1);
    if (k.word(node, r::typed_null_length) <= 1) set_word(k.c, node, r::typed_null_length, 2);
  }
}

void walk_select_statement(Walk& k, std::int32_t s, std::int32_t node) {
  namespace cs = stmt::cursor_spec;
  opt::Header& h = k.w.header;
  if (s == 0) {
    k.push(act::statement, 1, node);
    k.push(act::statement, 0, k.word(node, cs::query));
    h.select_statement = node;
    if (k.word(node, cs::order_by) != 0) h.order_by_present = 1;
    const std::int32_t union_list = k.word(node, cs::select_items);
    // For a union the combined select list is handled here, before either side is walked, with the
    // ALL word of the topmost set operation. walk_query leaves out its own DISTINCT handling while
    // union_flag is set.
    if (union_list != 0) {
      h.union_flag = 1;
      h.union_query = k.word(node, cs::query);
      h.union_select_list = union_list;
      h.union_cleared = 0;
      h.recording_word = 1;
      qodsel(&k.c, union_list, k.word(k.word(node, cs::query), stmt::query_expression::all));
    }
    return;
  }
  if (k.word(node, cs::select_items) != 0) set_word(k.c, node, cs::select_items, h.union_select_list);
  // Option word 7 asks for a scrollable cursor (word 6 is the character-length limit). Its
  // program reads its rows by the row number given as its first input, which only the cursor
  // variant of a query (option word 4) has.
  if (k.c.option7 == 1 && k.c.cursor_variant_option != 0 && k.c.analysing == 0) qoscrr(&k.c);
}

void walk_set_operation(Walk& k, std::int32_t s, std::int32_t node) {
  namespace qe = stmt::query_expression;
  opt::Header& h = k.w.header;
  if (s == 2) {
    h.set_operation_second = h.set_operation_first;
    return;
  }
  if (s != 0) return;
  // The operands learn their parent before they are popped, since each one compares its ALL word
  // with that of its parent when its turn comes.
  for (std::int32_t side : {qe::left, qe::right}) {
    const std::int32_t operand = k.word(node, side);
    if (operand != 0 && k.word(operand, stmt::kind) == sk::query_expression) set_word(k.c, operand, qe::enclosing, node);
  }
  const std::int32_t parent = k.word(node, qe::enclosing);
  std::int32_t revisit = 1;
  if (parent != 0) {
    // Duplicates kept by an inner UNION ALL would be removed by the enclosing UNION anyway, so the
    // inner one becomes a plain UNION. Parents are walked first, hence the change carries down: in
    // A UNION (B UNION ALL (C UNION ALL D)) both inner operations end with 0.
    if (k.word(node, qe::all) == 1 && k.word(parent, qe::all) == 0) set_word(k.c, node, qe::all, 0);
    if (k.word(node, qe::all) == 0 && k.word(parent, qe::all) == 1) {
      h.union_all_parent = parent;
      h.nested_set_operation = node;
      h.recording_word = 0;
      revisit = 2;
    }
  }
  k.push(act::statement, revisit, node);
  k.push(act::statement, 0, k.word(node, qe::right));
  k.push(act::statement, 0, k.word(node, qe::left));
}

void walk_query(Walk& k, std::int32_t s, std::int32_t node) {
  namespace q = stmt::query_spec;
  opt::Header& h = k.w.header;
  // The entries pushed here come back as select list, WHERE, HAVING and then step 1, with what
  // qofrsc pushes for the FROM list, such as ON conditions, between WHERE and HAVING.
  if (s == 0) {
    qoiqst(&k.c);
    k.push(act::statement, 1, node);
    k.push(act::having, 0, k.word(node, q::having));
    qofrsc(&k.c, k.word(node, q::from));
    // A query walked again (the subquery of a select item that an IN also compares) keeps
    // the MIN or MAX condition of its first walk: a second one would replace the holder
    // the code generator reads.
    if (k.word(node, q::solved) == 0) qomnmx(&k.c, node);
    k.push(act::where, 0, k.word(node, q::where));
    k.push(act::select_list, 0, k.word(node, q::select_list));
    k.level().query_node = node;
    // Only the outermost query outside a union completes its order here; a union was dealt with by
    // walk_select_statement. SELECT DISTINCT X, Z with ORDER BY Z, for example, ends up ordered by
    // positions 2 and 1.
    if (h.current_level == 0 && k.word(node, q::quantifier) == 1 && h.union_flag == 0) {
      qodsel(&k.c, k.word(node, q::select_list), 0);
    }
    return;
  }
  opt::OperandEntry e{};
  if (k.word(node, q::solved) == 0) {
    set_word(k.c, node, q::solved, 1);
    // The lists gathered at this level move to the node, because the level record serves the next
    // query block at the same depth.
    set_word(k.c, node, q::expressions_17, k.level().set_functions);
    set_word(k.c, node, q::expressions_18, k.level().grouping_columns);
    h.keep_order = k.word(node, q::from_order);
    h.no_unique_rows = k.word(node, q::distinct_seen);
    qosque(&k.c, &e);
    h.keep_order = 0;
    // outer_level is the deepest enclosing level this block refers to. A block at level 2 that
    // names only a level 0 table gives 2 - 0 = 2: its result cannot change while the level 1 query
    // runs, so it is attached to that query, level d + 1, and evaluated once when it opens. A
    // reference to level 1 gives 2 - 1 = 1 and leaves the block where it is.
    const std::int32_t d = k.level().outer_level;
    if (h.current_level - d >= 2 && k.c.keep_from_order_flag == 0) {
      const std::int32_t target = k.level_at(d + 1).query_node;
      qocato(&k.c, target, node);
      set_word(k.c, node, q::constant_subquery, 1);
      e.words[opt::subquery_level] = d + 1;
      if (k.c.trace_flag != 0) {
        std::array<char, 96> note{};
        std::snprintf(note.data(), note.size(), "Constant QUERY - At open connected to QUERY with WS-adress = %d",
                      target);
        qoadmp(note.data(), 0.0F);
      }
    } else {
      e.words[opt::subquery_level] = -1;
    }
  } else {
    // A block solved before contributes a one-row subquery of no further cost.
    e.kind = ok::subquery;
    e.cost = 0.001F;
    e.words[opt::subquery_cardinality] = opt::float_word(1.0F);
    e.words[opt::subquery_level] = -1;
  }
  qospsh(&k.c, &e);
  qocbst(&k.c);
}

void walk_change(Walk& k, std::int32_t s, std::int32_t node, std::int32_t kind) {
  opt::Header& h = k.w.header;
  // Pushes step 1 first, then the condition or the source query, then the view check. The view
  // check is thus walked first, and the condition before the values assigned.
  if (s == 0) {
    h.statement_kind = kind;
    qoiqst(&k.c);
    k.push(act::statement, 1, node);
    if (kind == sk::delete_searched) {
      k.push(act::where, 0, k.word(node, stmt::delete_::condition));
    } else if (kind == sk::update_searched) {
      k.push(act::where, 0, k.word(node, stmt::update::condition));
    } else if (k.word(node, stmt::insert::source_flag) == 0 && k.word(node, stmt::insert::source) != 0) {
      k.push_expression(k.word(k.word(node, stmt::insert::source), ws::cell_element));
    }
    k.level().query_node = node;
    qotbsc(&k.c, k.word(node, kind == sk::insert ? stmt::insert::table : stmt::change::table));
    if (kind == sk::update_searched) k.push_expression(k.word(node, stmt::update::view_check));
    if (kind == sk::insert) k.push_expression(k.word(node, stmt::insert::view_check));
    return;
  }
  // The values assigned are walked as a select list is: a subquery among them (of SET, or of
  // an INSERT's VALUES) is a query block of its own that needs its access path.
  const bool values =
      kind == sk::update_searched || (kind == sk::insert && k.word(node, stmt::insert::source_flag) != 0);
  // Two returns are needed: step 1 queues the values, and step 2 finishes the statement after they
  // have been walked. DELETE and an INSERT from a query finish in step 1.
  if (values && s == 1) {
    k.push(act::statement, 2, node);
    const std::int32_t assignments =
        k.word(node, kind == sk::insert ? stmt::insert::assignments : stmt::update::assignments);
    for (std::int32_t cell = assignments; cell != 0; cell = k.word(cell, ws::cell_next)) {
      k.push_expression(k.word(cell, ws::cell_element));
    }
    // In this state the walk pushes no operands for plain expressions and opens no factors, while
    // subqueries still become blocks.
    k.level().clause_state = opt::clause::select_list;
    return;
  }
  k.level().clause_state = opt::clause::other;
  h.no_unique_rows = 0;
  if (kind == sk::delete_searched) qosdel(&k.c);
  if (kind == sk::update_searched) qosupd(&k.c);
  if (kind == sk::insert) qosins(&k.c);
  qocbst(&k.c);
}

void walk_statement(Walk& k, std::int32_t s, std::int32_t node) {
  const std::int32_t kind = k.word(node, stmt::kind);
  switch (kind) {
    case sk::root: walk_root(k, s, node); return;
    case sk::cursor_spec: walk_select_statement(k, s, node); return;
    case sk::delete_searched:
    case sk::update_searched:
    case sk::insert: walk_change(k, s, node, kind); return;
    // The row is the one the cursor stands on, so there is no access path to choose.
    case sk::delete_positioned:
    case sk::update_positioned: return;
    case sk::query_expression: walk_set_operation(k, s, node); return;
    case sk::query_spec: walk_query(k, s, node); return;
    default: tavik::compiler::internal_error(k.c, walk_tag, opt::err::node_kind);
  }
}

// --- Expressions ---------------------------------------------------------------------------------

void walk_column(Walk& k, std::int32_t node) {
  opt::WorkArea& w = k.w;
  const std::int32_t current = w.header.current_level;
  const std::int32_t reference = k.word(node, expr::column::table_reference);
  const std::int32_t sco = reference != 0 ? k.word(reference, tr::word_148) : -1;
  const bool numbered = sco >= 0 && sco < opt::sco_limit;
  if (k.in_select_list()) {
    // No operand is pushed for a select list; a column only matters there for grouping. Within a
    // set function the function itself is noted, otherwise, if the query groups, the column.
    if (k.set_function != 0) {
      k.add_once(k.level().set_functions, k.set_function);
    } else {
      const std::int32_t query = k.level().query_node;
      if (k.word(query, stmt::kind) == sk::query_spec && k.word(query, stmt::query_spec::group_by) != 0) {
        k.level().grouping_columns = qqclst(&k.c, k.level().grouping_columns, node);
      }
    }
    return;
  }
  std::int32_t home = current;
  if (numbered) {
    while (home > 0 && qomise(&k.c, k.level_at(home).sco_set.data(), sco) == 0) --home;
    // The loop stops at level 0 without having tested it, so the set is tested once more here, and
    // a table found nowhere counts as one of the current level.
    if (qomise(&k.c, k.level_at(home).sco_set.data(), sco) == 0) home = current;
  }
  // Every block between the reference and its home depends on home too. A level 2 column of a
  // level 0 table raises levels 2 and 1 to at least 0; std::max keeps a nearer reference already
  // seen.
  for (std::int32_t l = current; l > home; --l) k.level_at(l).outer_level = std::max(k.level_at(l).outer_level, home);
  // A local column belongs to the record now being filled. An outer one belongs to the factor that
  // contains the subquery, which is the record just before the first of level home + 1: if that
  // level starts at record 5, the mark goes into record 4.
  const std::int32_t record_index = home == current ? w.filling : k.level_at(home + 1).first_record - 1;
  opt::PredicateRecord& r = w.records[static_cast<std::size_t>(record_index)];
  bool select_level = false;
  for (std::int32_t l = 0; l <= current; ++l) {
    select_level = select_level || k.level_at(l).clause_state == opt::clause::select_list;
  }
  // An outer reference made while some level is in its select list is left unmarked, since a
  // select list evaluates no predicate whose record could hold it.
  if (numbered && !(select_level && home != current)) {
    // The first mention goes into one set and later ones into the other, so X = 1 OR X = 2 leaves
    // the table in both.
    if (qomise(&k.c, r.referenced_once.data(), sco) != 0) {
      qoamse(&k.c, r.referenced_again.data(), sco);
    } else {
      qoamse(&k.c, r.referenced_once.data(), sco);
    }
  }
  opt::OperandEntry e{};
  e.kind = ok::column;
  e.cost = 0.001F;
  e.words[opt::column_node] = node;
  e.words[opt::column_sco] = sco;
  e.words[opt::column_number] = k.word(node, expr::column::ordinal);
  e.words[opt::column_on_clause] =
      k.word(node, expr::table_expression) != 0 && reference != 0 && k.word(reference, tr::outer_join_mark) != 0 ? 1 : 0;
  qospsh(&k.c, &e);
  // The record's clause counts, not the level's: a column in a subquery of HAVING that refers to
  // the outer query lands in the outer record and so joins the outer level's grouping lists.
  if (r.clause_state == opt::clause::having) {
    if (k.set_function != 0) {
      k.add_once(k.level_at(home).set_functions, k.set_function);
      r.outer_reference = 1;
    } else {
      k.level_at(home).grouping_columns = qqclst(&k.c, k.level_at(home).grouping_columns, node);
    }
  }
}

void walk_set_function(Walk& k, std::int32_t s, std::int32_t node, std::int32_t kind) {
  opt::WorkArea& w = k.w;
  if (s != 0) {
    if (!k.in_select_list()) qorsem(&k.c, kind, 0);
    k.set_function = 0;
    return;
  }
  k.push(act::expression, 1, node);
  const std::int32_t argument = k.word(node, expr::set_function::argument);
  if (argument != 0) {
    k.push(act::expression, 0, argument);
    // The argument is the next entry popped, so setting this now covers just the argument's
    // subtree; the return clears it.
    k.set_function = node;
    if (k.in_select_list()) k.add_once(k.level().set_functions, node);
    return;
  }
  // COUNT(*) has no argument to leave an operand, so one is supplied for the qorsem call of the
  // return.
  if (!k.in_select_list()) k.push_operand(ok::unknown_value, 0.001F, 1);
  const std::int32_t current = w.header.current_level;
  // With no column to place the function, its level is read from the node. A value outside 0 to
  // the current level falls back to the current one.
  std::int32_t at = k.word(node, expr::set_function::analysis_24);
  if (at < 0 || at > current) at = current;
  const std::int32_t record = at == current ? w.filling : k.level_at(at + 1).first_record - 1;
  if (record >= 0) w.records[static_cast<std::size_t>(record)].outer_reference = 1;
  if (at < current) k.level().outer_level = at;
  k.add_once(k.level_at(at).set_functions, node);
}

// Operand words of the kinds whose evaluation only waits for its operands.
struct OperandWords {
  std::int32_t first;
  std::int32_t last;
};

// Expressions are evaluated in postfix order. Step 0 pushes the operands, and step 1 finds their
// entries on the operand stack and has qorsem combine them. In a select list the tree is still
// walked for its columns, set functions and subqueries, but nothing is combined.
void walk_expression(Walk& k, std::int32_t s, std::int32_t node) {
  opt::WorkArea& w = k.w;
  const std::int32_t kind = k.word(node, expr::kind);
  const bool select = k.in_select_list();
  // Pushes the node's revisit, then the operand words from last to first.
  const auto down = [&](std::initializer_list<std::int32_t> words) {
    k.push(act::expression, 1, node);
    // The last operand therefore ends up on top of the operand stack, which is why optional
    // trailing arguments can be discarded first.
    for (auto it = std::rbegin(words); it != std::rend(words); ++it) k.push_expression(k.word(node, *it));
  };
  const auto evaluate = [&](std::int32_t op, std::int32_t negated = 0) {
    if (!select) qorsem(&k.c, op, negated);
  };
  const auto open_factor = [&](std::initializer_list<std::int32_t> operand_words) {
    if (select) return;
    for (std::int32_t ow : operand_words) k.copy_join_item(node, ow);
    // down has only pushed entries, so a factor opened after it still exists before the first
    // operand is evaluated.
    qoonbe(&k.c, node);
  };
  switch (kind) {
    case ek::assignment: case ek::add: case ek::subtract: case ek::multiply: case ek::divide: case ek::concat:
      if (s == 0) down({expr::binary::left, expr::binary::right});
      else evaluate(kind);
      return;
    case ek::unary_plus: case ek::unary_minus: case ek::lower: case ek::upper: case ek::ascii_char:
    case ek::soundex: case ek::unicode_char: case ek::char_length: case ek::ascii_code: case ek::dayofweek:
    case ek::dayofyear: case ek::week: case ek::octet_length: case ek::bit_length: case ek::unicode_code:
    case ek::normalize:
      if (s == 0) {
        down({expr::operand});
      } else if (select) {
        if (k.set_function != 0) k.add_once(k.level().set_functions, k.set_function);
      } else {
        evaluate(kind);
      }
      return;
    // A top-level AND opens no factor, so its sides become separate records and nothing is
    // combined on the return. An OR opens one and stays whole: X = 1 OR Z = 2 with selectivities
    // 0.01 and 0.1 gives one record of 0.109, where AND gives two records.
    case ek::and_: case ek::or_:
      if (s == 0) {
        down({expr::binary::left, expr::binary::right});
        k.copy_join_item(node, expr::binary::left);
        k.copy_join_item(node, expr::binary::right);
        if (kind == ek::or_ && !select) qoonbe(&k.c, node);
      } else if (!select && k.level().open_factor != 0) {
        qorsem(&k.c, kind, 0);
        qoccbe(&k.c, node);
      }
      return;
    case ek::eq: case ek::ne: case ek::lt: case ek::gt: case ek::le: case ek::ge:
      if (s == 0) {
        down({expr::binary::left, expr::binary::right});
        open_factor({expr::binary::left, expr::binary::right});
      } else if (!select) {
        qorsem(&k.c, kind, 0);
        qoccbe(&k.c, node);
      }
      return;
    case ek::like:
      if (s == 0) {
        down({expr::like::value, expr::like::pattern});
        open_factor({expr::like::value, expr::like::pattern});
      } else if (!select) {
        qorsem(&k.c, kind, k.word(node, expr::like::negated));
        qoccbe(&k.c, node);
      }
      return;
    case ek::exists: case ek::is_null:
      if (s == 0) {
        down({expr::predicate::operand});
        open_factor({expr::predicate::operand});
        return;
      }
      if (kind == ek::exists) {
        const std::int32_t query = k.word(k.word(node, expr::predicate::operand), expr::operand);
        // walk_query left 1 on a constant subquery; the return of its EXISTS raises it to 2, also
        // in a select list.
        if (query != 0 && k.word(query, stmt::kind) == sk::query_spec && k.word(query, stmt::query_spec::constant_subquery) == 1) {
          set_word(k.c, query, stmt::query_spec::constant_subquery, 2);
        }
      }
      if (!select) {
        qorsem(&k.c, kind, k.word(node, expr::predicate::negated));
        qoccbe(&k.c, node);
      }
      return;
    case ek::subquery:
      if (s == 0) {
        k.push(act::expression, 1, node);
        k.push(act::statement, 0, k.word(node, expr::operand));
        // The level is raised at once, although the query block is only popped next. The return
        // lowers it after walk_query has solved the block at the inner level.
        opt::enter_subquery_level(k.c);
      } else {
        --w.header.current_level;
      }
      return;
    case ek::column:
      if (s == 0) walk_column(k, node);
      return;
    case ek::literal:
      if (!select) {
        const std::int32_t value = k.word(node, expr::literal::value);
        const double v = value != 0 ? qqsvtf(&k.c, qqwsad(&k.c, value), tavik::compiler::data_value::first_byte,
                                             k.word(value, tavik::compiler::data_value::length),
                                             k.word(node, expr::type_class))
                                    : 0.0;
        k.push_constant(v);
      }
      return;
    case ek::host_variable: case ek::session_value: case ek::null_value: case ek::current_date:
    case ek::current_time: case ek::current_timestamp: case ek::sequence_value: case ek::default_value:
      if (!select) k.push_operand(ok::unknown_value, 0.001F, kind == ek::host_variable ? 0 : 1);
      return;
    case ek::holder:
      // A holder has no step of its own after its operand: the operand's entry stands for it. An
      // empty one counts as 0.0, so that the operator above still finds an operand.
      if (k.word(node, expr::operand) == 0) {
        if (!select) k.push_constant(0.0);
      } else {
        k.push_expression(k.word(node, expr::operand));
      }
      return;
    case ek::cast:
      if (s == 0) {
        down({expr::cast::operand});
      } else {
        const std::int32_t type = k.word(node, expr::cast::target_type);
        const std::int32_t code = type != 0 ? k.word(type, tavik::compiler::data_type::code) : 0;
        evaluate(code == tavik::compiler::ctype::character || code == tavik::compiler::ctype::varchar ? opt::cast_to_character : ek::cast);
      }
      return;
    case ek::count: case ek::avg: case ek::sum: case ek::max: case ek::min:
      walk_set_function(k, s, node, kind);
      return;
    case ek::case_:
      if (s == 0) {
        k.push(act::expression, 1, node);
        k.push_expression(k.word(node, expr::linked));
        k.push_expression(k.word(node, expr::case_::operand));
        k.push_list(act::expression, k.word(node, expr::case_::whens));
      } else if (!select) {
        // An absent operand or linked expression is replaced by an unknown operand of no cost, so
        // qorsem finds an entry for each of the two.
        if (k.word(node, expr::case_::operand) == 0) k.push_operand(ok::unknown_value, 0.0F, 1);
        if (k.word(node, expr::linked) == 0) k.push_operand(ok::unknown_value, 0.0F, 1);
        qorsem(&k.c, kind, 0);
      }
      return;
    case ek::when:
      if (s == 0) {
        k.push(act::expression, 1, node);
        if (k.word(node, expr::when::condition) != 0) {
          k.push_expression(k.word(node, expr::when::condition));
        } else if (!select) {
          k.push_operand(ok::unknown_value, 0.0F, 1);
        }
        k.push_expression(k.word(node, expr::when::result));
      } else if (!select) {
        qorsem(&k.c, kind, 0);
        k.discard_operand();
      }
      return;
    case ek::substring:
      if (s == 0) {
        down({expr::argument_1, expr::argument_2, expr::argument_3});
      } else if (!select) {
        // Arguments come off from last to first, and only those that were pushed. With three
        // arguments two entries are discarded, with two arguments one, leaving the first
        // argument's entry for qorsem.
        if (k.word(node, expr::argument_3) != 0) k.discard_operand();
        k.discard_operand();
        qorsem(&k.c, kind, 0);
      }
      return;
    case ek::trim:
      if (s == 0) {
        down({expr::trim::source, expr::trim::character});
      } else if (!select) {
        if (k.word(node, expr::trim::character) != 0) k.discard_operand();
        qorsem(&k.c, kind, 0);
      }
      return;
    case ek::paste: case ek::repeat: case ek::replace: case ek::tail:
      if (s == 0) {
        down({expr::argument_1, expr::argument_2, expr::argument_3, expr::argument_4});
      } else if (!select) {
        if (k.word(node, expr::argument_4) != 0) k.discard_operand();
        if (k.word(node, expr::argument_3) != 0) k.discard_operand();
        k.discard_operand();
        qorsem(&k.c, kind, 0);
      }
      return;
    case ek::extract:
      if (s == 0) down({expr::extract::source});
      else evaluate(kind);
      return;
    case ek::position_of:
      if (s == 0) {
        down({expr::argument_1, expr::argument_2});
      } else if (!select) {
        k.discard_operand();
        qorsem(&k.c, kind, 0);
      }
      return;
    case ek::function_call:
      if (s == 0) {
        k.push(act::expression, 1, node);
        k.push_list(act::expression, k.word(node, expr::call::arguments));
      } else if (!select) {
        const std::int32_t n = k.word(node, expr::call::argument_count);
        if (n == 0) k.push_constant(0.0);
        // n arguments left n entries and n - 1 of them go, so three arguments discard two. With
        // none, the constant above stands in as the single operand.
        for (std::int32_t i = 1; i < n; ++i) k.discard_operand();
        qorsem(&k.c, kind, 0);
      }
      return;
    default:
      break;
  }
  // The numeric functions are recognised by two ranges of kind codes, so a new code numbered
  // inside a range is treated as one of them.
  if ((kind >= ek::round && kind <= ek::truncate) || (kind >= ek::irand && kind <= ek::dtan)) {
    if (s == 0) {
      k.push(act::expression, 1, node);
      if (k.word(node, expr::argument_1) != 0) {
        k.push_expression(k.word(node, expr::argument_2));
        k.push_expression(k.word(node, expr::argument_1));
      }
    } else if (!select) {
      if (k.word(node, expr::argument_1) == 0) k.push_constant(0.0);
      qorsem(&k.c, kind, 0);
    }
    return;
  }
  tavik::compiler::internal_error(k.c, walk_tag, opt::err::expression_kind);
}

}  // namespace

// Seeds the stack with the root and works until traversal_pop fails or a sentinel appears. The
// walk routines do not call each other down the tree; they push entries, and this loop hands each
// one back to the routine for its action.
void qotrav(CompileContext* c, std::int32_t root) {
  Walk k{*c, opt::work_area(*c)};
  k.push(act::statement, 0, root);
  tavik::compiler::TraversalEntry e{};
  while (tavik::compiler::traversal_pop(*c, e) && e.action != act::sentinel) {
    switch (e.action) {
      case act::expression:
        walk_expression(k, e.sub_action, e.node);
        break;
      case act::statement:
        walk_statement(k, e.sub_action, e.node);
        break;
      case act::select_list:
        // A select list evaluates no predicate, so the operand a subquery of it leaves is
        // never taken: the list's end takes the stack back to the depth it began at, which
        // its end entry carries. Else a select list inside a condition's subquery would
        // shift the operands of the condition's operators.
        if (e.sub_action == 0) {
          k.push(act::select_list, 1, k.w.operand_depth);
          k.push_list(act::select_item, e.node);
          k.level().clause_state = opt::clause::select_list;
        } else {
          k.w.operand_depth = e.node;
          k.level().clause_state = opt::clause::other;
        }
        break;
      case act::where:
      case act::having:
        if (e.node == 0) break;
        if (e.sub_action == 0) {
          k.push(e.action, 1, e.node);
          k.push(act::expression, 0, e.node);
          // Set on the level at hand only; a subquery in the condition keeps its state in a level
          // record of its own.
          k.level().clause_state = e.action == act::where ? opt::clause::where : opt::clause::having;
        } else {
          k.level().clause_state = opt::clause::other;
        }
        break;
      case act::select_item:
        if (get_word(*c, e.node, tavik::compiler::select_item::kind) == tavik::compiler::select_item::kind_code::value) {
          k.push_expression(get_word(*c, e.node, tavik::compiler::select_item::word_2));
        }
        break;
      default:
        tavik::compiler::internal_error(*c, walk_tag, opt::err::traversal_action);
    }
  }
}
