// The syntax actions of the data-change statements: INSERT, and UPDATE and DELETE in their
// searched and positioned (WHERE CURRENT OF) forms, with DEFAULT as a value.
//
// The targets of UPDATE and DELETE are FROM elements (table_ref of the query actions); the
// WHERE clause leaves its condition in expr and WHERE CURRENT OF its cursor in ident_ref.
#include "compiler/front/parser/statement_actions_internal.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/clause_nodes.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/statement_nodes.h"

namespace tavik::compiler::parser {

namespace {

// 380: UPDATE table SET assignments [WHERE condition]; 381: ... WHERE CURRENT OF cursor.
void update(const Rhs& rhs, std::int32_t production) {
  CompileContext* c = rhs.context();
  const std::int32_t table = rhs.word(2, sv::table_ref);
  const std::int32_t assignments = source_order(rhs, 4);
  rhs.word(1, sv::stmt_ref) = production == 380
                                  ? qqcups(c, rhs.pos(1), table, assignments, rhs.word(5, sv::expr))
                                  : qqcucs(c, rhs.pos(1), table, assignments, rhs.word(5, sv::ident_ref));
  run_base_action(rhs, production);
}

// 392: column = value.
void assignment(const Rhs& rhs, std::int32_t) {
  CompileContext* c = rhs.context();
  SemanticValue& v = rhs.value(1);
  const std::int32_t column = qqccmx(c, rhs.pos(1), qqccnm(c, 0, v.word[sv::ident_ref]));
  v.word[sv::expr] = qqcasx(c, rhs.pos(2), column, rhs.word(3, sv::expr));
}

// 384: INSERT INTO table source; 385: ... DEFAULT VALUES; 386: ... ( columns ) source.
void insert(const Rhs& rhs, std::int32_t production) {
  std::int32_t columns = 0;
  std::int32_t source = 0;
  std::int32_t source_flag = 1;
  if (production != 385) {
    const std::int32_t k = production == 384 ? 4 : 7;
    source = rhs.word(k, sv::list);
    source_flag = rhs.word(k, sv::flag);
    if (production == 386) columns = source_order(rhs, 5);
  }
  rhs.word(1, sv::stmt_ref) =
      qqcins(rhs.context(), rhs.pos(1), rhs.word(3, sv::table_ref), columns, source, source_flag);
  run_base_action(rhs, production);
}

// 387: the target of INSERT is a table name only.
void insert_target(const Rhs& rhs, std::int32_t) {
  SemanticValue& v = rhs.value(1);
  v.word[sv::table_ref] = qqctdf(rhs.context(), v.word[sv::name_ref], 0, 0);
}

// 388: VALUES ( values ): one row.
void values_row(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::list) = source_order(rhs, 3);
  rhs.word(1, sv::flag) = 1;
  run_base_action(rhs, production);
}

// 389: a query specification as the source.
void query_source(const Rhs& rhs, std::int32_t production) {
  CompileContext* c = rhs.context();
  SemanticValue& v = rhs.value(1);
  v.word[sv::list] = qqclst(c, 0, qqcqux(c, rhs.pos(1), v.word[sv::stmt_ref]));
  v.word[sv::flag] = 0;
  run_base_action(rhs, production);
}

// 396: DELETE FROM table [WHERE condition]; 397: ... WHERE CURRENT OF cursor.
void delete_from(const Rhs& rhs, std::int32_t production) {
  CompileContext* c = rhs.context();
  const std::int32_t table = rhs.word(3, sv::table_ref);
  rhs.word(1, sv::stmt_ref) = production == 396 ? qqcdes(c, rhs.pos(1), table, rhs.word(4, sv::expr))
                                                : qqcdcs(c, rhs.pos(1), table, rhs.word(4, sv::ident_ref));
  run_base_action(rhs, production);
}

// 182: DEFAULT as a value; 183: DEFAULT value of a column or domain.
void default_value(const Rhs& rhs, std::int32_t production) {
  SemanticValue& v = rhs.value(1);
  v.word[sv::expr] = production == 182 ? qqcdef(rhs.context(), rhs.pos(1)) : rhs.word(2, sv::expr);
}

}  // namespace

void add_change_actions(ActionTable& a) {
  set_actions(a, {182, 183}, default_value);
  set_actions(a, {380, 381}, update);
  a[382] = list_first<sv::expr>;
  a[383] = list_next<sv::expr, 3>;
  set_action_range(a, 384, 386, insert);
  a[387] = insert_target;
  a[388] = values_row;
  a[389] = query_source;
  a[390] = list_first<sv::expr>;
  a[391] = list_next<sv::expr, 3>;
  a[392] = assignment;
  set_actions(a, {396, 397}, delete_from);
}

}  // namespace tavik::compiler::parser
