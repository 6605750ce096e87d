// The syntax actions of queries: query specifications with their select lists, FROM lists
// and joins, WHERE, GROUP BY and HAVING; query expressions with UNION; the cursor
// specification with ORDER BY and the FOR clause; the cursor of WHERE CURRENT OF.
//
// Value words: stmt_ref the query node, table_ref a table expression (and, for a query
// term that is a joined table standing alone, that joined table), flag the outer-join
// mark of FROM elements and the set-function mark of select items, list and count the
// lists, option the set quantifier, ordering the ORDER BY direction, join_kind,
// drop_behaviour the FROM-order option.
#include "compiler/front/parser/statement_actions_internal.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/clause_nodes.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/tree/statement_nodes.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler::parser {

namespace {

namespace jc = table_expr::join_code;

constexpr std::int32_t union_operator = 0;  // the one set operator
constexpr std::int32_t quantifier_all = 0;
constexpr std::int32_t quantifier_distinct = 1;
constexpr std::int32_t quantifier_none = 2;
constexpr std::int32_t ascending = 0;
constexpr std::int32_t descending = 1;
constexpr std::int32_t no_direction = 2;

// --- Cursor specification, ORDER BY and the FOR clause -----------------------------------------

// 398: query-expression [ORDER BY items] [FOR clause].
void cursor_specification(const Rhs& rhs, std::int32_t) {
  const SemanticValue& for_clause = rhs.value(3);
  rhs.word(1, sv::stmt_ref) =
      qqcses(rhs.context(), rhs.pos(1), rhs.word(1, sv::stmt_ref), rhs.word(2, sv::list),
             for_clause.word[sv::list], for_clause.word[sv::flag]);
}

// 399: no ORDER BY; 414: FOR UPDATE without a column list.
void no_list(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::list) = 0; }

// 400: ORDER BY items; 470: GROUP BY items; 415: FOR UPDATE OF columns.
void list_at_3(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::list) = source_order(rhs, 3); }
void list_at_4(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::list) = source_order(rhs, 4); }

// 403: a result column number; 404: a column reference.
void order_item(const Rhs& rhs, std::int32_t production) {
  CompileContext* c = rhs.context();
  SemanticValue& v = rhs.value(1);
  const std::int32_t key =
      production == 403 ? qqcvax(c, rhs.pos(1), ctype::integer, token_text(rhs, 1), 0) : v.word[sv::expr];
  v.word[sv::order_item] = qqcoby(c, key, rhs.word(3, sv::ordering), rhs.word(2, sv::name_ref));
}

// 405: no COLLATE; 406: COLLATE name (also read by the expression and schema actions).
void no_collation(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::name_ref) = 0; }
void collation(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::name_ref) = rhs.word(2, sv::name_ref); }

// 407-409: the direction.
void ordering(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::ordering) = production == 407 ? no_direction : production == 408 ? ascending : descending;
}

// 410: no FOR clause; 411: FOR READ ONLY; 412: FOR UPDATE [OF columns]. The flag is the
// read-only word of the cursor specification; the clause also types the query.
void for_clause(const Rhs& rhs, std::int32_t production) {
  SemanticValue& v = rhs.value(1);
  if (production != 412) v.word[sv::list] = 0;
  v.word[sv::flag] = production == 411 ? 1 : 0;
  run_base_action(rhs, production);
}

// --- Query expressions ------------------------------------------------------------------------

// 417: left UNION right, associating to the left.
void union_of(const Rhs& rhs, std::int32_t) {
  SemanticValue& v = rhs.value(1);
  const SemanticValue& op = rhs.value(2);
  v.word[sv::stmt_ref] = qqcqxs(rhs.context(), rhs.pos(2), op.word[sv::setop_kind], op.word[sv::setop_all],
                                v.word[sv::stmt_ref], rhs.word(3, sv::stmt_ref));
  v.word[sv::table_ref] = 0;
  v.word[sv::flag] = 0;
}

// 419: a joined table standing as a query term is SELECT * FROM the join; the joined table
// stays in table_ref, so that a parenthesised one is a valid FROM element.
void joined_table_query(const Rhs& rhs, std::int32_t) {
  CompileContext* c = rhs.context();
  SemanticValue& v = rhs.value(1);
  const std::int32_t all = qqclst(c, 0, qqcsel(c, select_item::kind_code::all_columns, 0, 0, 0, 0, 0));
  v.word[sv::stmt_ref] = qqcqus(c, rhs.pos(1), quantifier_none, all, qqclst(c, 0, v.word[sv::table_ref]), 0,
                                0, 0, v.word[sv::flag], 0);
}

// 420: ( query-expression ) as a query term.
void parenthesised_query(const Rhs& rhs, std::int32_t) {
  SemanticValue& v = rhs.value(1);
  const SemanticValue& inner = rhs.value(2);
  v.word[sv::stmt_ref] = inner.word[sv::stmt_ref];
  v.word[sv::table_ref] = inner.word[sv::table_ref];
  v.word[sv::flag] = inner.word[sv::flag];
}

// 421-423: UNION, UNION DISTINCT, UNION ALL.
void set_operator(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::setop_kind) = union_operator;
  rhs.word(1, sv::setop_all) = production == 423 ? 1 : 0;
}

// --- Query specification ----------------------------------------------------------------------

// 424: SELECT quantifier select-list FROM-clause WHERE GROUP-BY HAVING.
void query_specification(const Rhs& rhs, std::int32_t) {
  CompileContext* c = rhs.context();
  const SemanticValue& select = rhs.value(3);
  const SemanticValue& from = rhs.value(4);
  const std::int32_t query = qqcqus(c, rhs.pos(1), rhs.word(2, sv::option), select.word[sv::list],
                                    from.word[sv::list], rhs.word(5, sv::expr), rhs.word(6, sv::list),
                                    rhs.word(7, sv::expr), from.word[sv::flag], select.word[sv::flag]);
  set_word(*c, query, stmt::query_spec::from_order, from.word[sv::drop_behaviour]);
  SemanticValue& v = rhs.value(1);
  v.word[sv::stmt_ref] = query;
  v.word[sv::table_ref] = 0;
  v.word[sv::flag] = 0;
}

// 426: no quantifier; 428: DISTINCT; 429: ALL (also read by the set functions).
void quantifier(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::option) = production == 426   ? quantifier_none
                            : production == 428 ? quantifier_distinct
                                                : quantifier_all;
}

// 430: the select list in source order; its flag is the OR of the items' flags.
void select_list(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::list) = source_order(rhs, 1); }

// 431: SELECT *.
void select_all(const Rhs& rhs, std::int32_t) {
  CompileContext* c = rhs.context();
  SemanticValue& v = rhs.value(1);
  v.word[sv::list] = qqclst(c, 0, qqcsel(c, select_item::kind_code::all_columns, 0, 0, 0, 0, 0));
  v.word[sv::flag] = 0;
}

// 433: a further item; the list's flag takes its flag in.
void select_item_next(const Rhs& rhs, std::int32_t production) {
  list_next<sv::select_item, 3>(rhs, production);
  rhs.word(1, sv::flag) |= rhs.word(3, sv::flag);
}

// 434: expression [[AS] label]; 436: NULL [[AS] label].
void value_item(const Rhs& rhs, std::int32_t production) {
  SemanticValue& v = rhs.value(1);
  const SemanticValue& label = rhs.value(2);
  if (production == 436) v.word[sv::flag] = 0;
  v.word[sv::select_item] = qqcsel(rhs.context(), select_item::kind_code::value, 0, v.word[sv::expr],
                                   label.word[sv::text_ref], label.word[sv::flag], 0);
}

// 435: table.*; 437: schema.table.*.
void table_columns_item(const Rhs& rhs, std::int32_t production) {
  SemanticValue& v = rhs.value(1);
  std::int32_t schema = 0;
  std::int32_t table = 1;
  if (production == 437) {
    schema = v.word[sv::simple_name];
    if (v.word[sv::too_long] != 0) rhs.report(rhs.pos(1), err::user_name_too_long);
    table = 3;
  }
  if (rhs.word(table, sv::too_long) != 0) rhs.report(rhs.pos(table), err::table_name_too_long);
  const std::int32_t name = qqcnm(rhs.context(), rhs.pos(1), schema, rhs.word(table, sv::simple_name));
  v.word[sv::select_item] = qqcsel(rhs.context(), select_item::kind_code::table_columns, name, 0, 0, 0, 0);
  v.word[sv::flag] = 0;
}

// 438: no label; 439: [AS] label, at most 128 characters.
void no_label(const Rhs& rhs, std::int32_t) {
  rhs.word(1, sv::text_ref) = 0;
  rhs.word(1, sv::flag) = 0;
}

void label(const Rhs& rhs, std::int32_t) {
  SemanticValue& name = rhs.value(2);
  if (cut_name(name)) rhs.report(rhs.pos(2), err::label_too_long);
  rhs.word(1, sv::text_ref) = name_string(rhs, name);
  rhs.word(1, sv::flag) = 1;
}

// --- FROM and table references -------------------------------------------------------------------

// 440: FROM [{ORDER}] table-references.
void from_clause(const Rhs& rhs, std::int32_t) {
  SemanticValue& v = rhs.value(1);
  const SemanticValue& references = rhs.value(3);
  v.word[sv::drop_behaviour] = rhs.word(2, sv::drop_behaviour);
  v.word[sv::flag] = references.word[sv::flag];
  v.word[sv::list] = source_order(rhs, 3);
}

// 441: FROM order free; 442: {ORDER}.
void from_order(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::drop_behaviour) = production == 442 ? 1 : 0;
}

// 444: a further table reference.
void table_reference_next(const Rhs& rhs, std::int32_t production) {
  list_next<sv::table_ref, 3>(rhs, production);
  rhs.word(1, sv::flag) |= rhs.word(3, sv::flag);
}

// 447: left NATURAL join-type right; 448: left join-type right ON condition or USING list.
// The join type pushed a fresh negation context for the condition; it ends here.
void joined_table(const Rhs& rhs, std::int32_t production) {
  SemanticValue& v = rhs.value(1);
  const bool natural = production == 447;
  const std::int32_t kind = rhs.word(natural ? 3 : 2, sv::join_kind);
  const SemanticValue& right = rhs.value(natural ? 4 : 3);
  const std::int32_t using_columns = natural ? 0 : rhs.word(4, sv::list);
  const std::int32_t on = natural ? 0 : rhs.word(4, sv::expr);
  v.word[sv::table_ref] =
      qqcjtb(rhs.context(), kind, v.word[sv::table_ref], right.word[sv::table_ref], using_columns, on);
  v.word[sv::flag] = (kind != jc::inner ? 1 : 0) | v.word[sv::flag] | right.word[sv::flag];
  negation_pop(rhs.context());
}

// 449: table [{INDEX name}] [[AS] correlation]. Inside CREATE VIEW the table name also
// joins the view's list of table names.
void table_primary(const Rhs& rhs, std::int32_t) {
  SemanticValue& v = rhs.value(1);
  const std::int32_t name = v.word[sv::name_ref];
  ParseScratch& s = rhs.scratch();
  if (s.view_tables != -1) s.view_tables = qqclst(rhs.context(), s.view_tables, name);
  v.word[sv::table_ref] = qqctdf(rhs.context(), name, rhs.word(3, sv::ident_ref), rhs.word(2, sv::name_ref));
  v.word[sv::flag] = 0;
}

// 450: ( query-expression ) is a FROM element only when it is a joined table.
void parenthesised_table(const Rhs& rhs, std::int32_t) {
  SemanticValue& v = rhs.value(1);
  const SemanticValue& inner = rhs.value(2);
  if (inner.word[sv::table_ref] == 0) rhs.report(rhs.pos(1), err::invalid_construction);
  v.word[sv::table_ref] = inner.word[sv::table_ref];
  v.word[sv::flag] = inner.word[sv::flag];
}

// 451: no index hint; 452: {INDEX name}.
void no_index_hint(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::name_ref) = 0; }
void index_hint(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::name_ref) = rhs.word(3, sv::name_ref); }

// 453-458: the join type; its ON condition starts a fresh negation context.
void join_type(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::join_kind) = production == 455 || production == 457   ? jc::left
                               : production == 456 || production == 458 ? jc::right
                                                                        : jc::inner;
  negation_push(rhs.context(), 0);
}

// 459: ON condition; 460: USING ( columns ).
void join_condition(const Rhs& rhs, std::int32_t production) {
  SemanticValue& v = rhs.value(1);
  if (production == 459) {
    v.word[sv::expr] = rhs.word(2, sv::expr);
    v.word[sv::list] = 0;
  } else {
    v.word[sv::expr] = 0;
    v.word[sv::list] = source_order(rhs, 3);
  }
}

// 461: no correlation name; 462: [AS] correlation.
void no_correlation(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::ident_ref) = 0; }
void correlation(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::ident_ref) = rhs.word(2, sv::ident_ref); }

// --- WHERE, GROUP BY, HAVING --------------------------------------------------------------------

// 465, 469, 471: the clause is absent.
void no_condition(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::expr) = 0;
  rhs.word(1, sv::list) = 0;
  run_base_action(rhs, production);
}

// 466: WHERE condition; 472: HAVING condition; each built in its own negation context.
void condition_clause(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::expr) = rhs.word(3, sv::expr);
  negation_pop(rhs.context());
  run_base_action(rhs, production);
}

// 467, 473: in front of a WHERE or HAVING condition.
void fresh_negation(const Rhs& rhs, std::int32_t) { negation_push(rhs.context(), 0); }

// 468: WHERE CURRENT OF cursor; the cursor is an identifier, or 0 for a host variable,
// parameter marker or string.
void current_of(const Rhs& rhs, std::int32_t) {
  rhs.word(1, sv::ident_ref) = rhs.word(4, sv::ident_ref);
  if (rhs.context()->compile_mode == mode_execute_immediate)
    report_with_item(rhs, rhs.pos(1), err::execute_mode, "WHERE CURRENT OF");
}

// 766, 767: a GROUP BY column [COLLATE name].
void group_item(const Rhs& rhs, std::int32_t production) {
  const std::int32_t k = production == 766 ? 1 : 3;
  const std::int32_t column = rhs.word(k, sv::expr);
  const std::int32_t name = rhs.word(k + 1, sv::name_ref);
  if (name != 0) apply_collation(rhs, column, name, rhs.pos(k + 1));
  if (production == 766) {
    list_first<sv::expr, sv::item_count>(rhs, production);
  } else {
    list_next<sv::expr, 3, sv::item_count>(rhs, production);
  }
}

}  // namespace

void add_query_actions(ActionTable& a) {
  a[398] = cursor_specification;
  set_actions(a, {399, 414}, no_list);
  a[400] = list_at_3;
  a[401] = list_first<sv::order_item>;
  a[402] = list_next<sv::order_item, 3>;
  set_actions(a, {403, 404}, order_item);
  a[405] = no_collation;
  a[406] = collation;
  set_action_range(a, 407, 409, ordering);
  set_action_range(a, 410, 412, for_clause);
  a[415] = list_at_4;
  a[417] = union_of;
  a[419] = joined_table_query;
  a[420] = parenthesised_query;
  set_action_range(a, 421, 423, set_operator);
  a[424] = query_specification;
  set_actions(a, {426, 428, 429}, quantifier);
  a[430] = select_list;
  a[431] = select_all;
  a[432] = list_first<sv::select_item>;
  a[433] = select_item_next;
  set_actions(a, {434, 436}, value_item);
  set_actions(a, {435, 437}, table_columns_item);
  a[438] = no_label;
  a[439] = label;
  a[440] = from_clause;
  set_actions(a, {441, 442}, from_order);
  a[443] = list_first<sv::table_ref>;
  a[444] = table_reference_next;
  set_actions(a, {447, 448}, joined_table);
  a[449] = table_primary;
  a[450] = parenthesised_table;
  a[451] = no_index_hint;
  a[452] = index_hint;
  set_action_range(a, 453, 458, join_type);
  set_actions(a, {459, 460}, join_condition);
  a[461] = no_correlation;
  a[462] = correlation;
  set_actions(a, {465, 469, 471}, no_condition);
  set_actions(a, {466, 472}, condition_clause);
  set_actions(a, {467, 473}, fresh_negation);
  a[468] = current_of;
  a[470] = list_at_3;
  set_actions(a, {766, 767}, group_item);
  a[768] = list_first<sv::expr, sv::item_count>;
  a[769] = list_next<sv::expr, 3, sv::item_count>;
}

}  // namespace tavik::compiler::parser
