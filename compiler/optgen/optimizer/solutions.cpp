// Recording a plan in the syntax tree, and the solutions of SELECT, UPDATE, DELETE and INSERT. The
// routines keep only trivially destructible locals: the dictionary and the group allocator
// may leave through the phase trap.
#include "compiler/optgen/optimizer/solutions.h"

#include <algorithm>
#include <array>

#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/optimizer/access_paths.h"
#include "compiler/optgen/optimizer/bit_sets.h"
#include "compiler/optgen/optimizer/blocks.h"
#include "compiler/optgen/optimizer/join_order.h"
#include "compiler/optgen/optimizer/join_search.h"
#include "compiler/optgen/optimizer/operands.h"
#include "compiler/optgen/optimizer/ordering.h"
#include "compiler/optgen/optimizer/path_building.h"
#include "compiler/optgen/optimizer/rewrites.h"
#include "compiler/optgen/optimizer/trace.h"
#include "compiler/optgen/optimizer/work_area.h"

using tavik::compiler::CompileContext;
using tavik::compiler::get_word;
using tavik::compiler::set_word;
namespace opt = tavik::compiler::optimizer;
namespace ap = tavik::compiler::optimizer::access_path;
namespace plan = tavik::compiler::optimizer::plan;
namespace tr = tavik::compiler::table_ref;
namespace te = tavik::compiler::table_expr;
namespace ex = tavik::compiler::expr;
namespace st = tavik::compiler::stmt;
namespace ws = tavik::compiler::ws;
namespace idd = tavik::compiler::index_description;

namespace {

using SolutionRecordList = std::array<std::int32_t, opt::record_limit + 1>;
using SolutionEntries = std::array<opt::SolutionEntry, opt::sco_limit>;

// How the groups of a condition are ordered: by key position for the conditions that
// position or test the index entry, cheapest rank first for the row tests.
enum class SolutionOrder { key, rank };

// The predicate records of the set, expanded through their groups merged per key, as a
// counted list in the order asked.
void solutions_expand(CompileContext& c, const std::uint8_t* records, SolutionOrder order, std::int32_t record,
                      std::int32_t sco, std::int32_t* out) {
  // No records, no groups: an empty list, as the steps below would make it (a table read
  // without conditions, an INSERT's target above all).
  if (qoemse(&c, records) != 0) {
    out[0] = 0;
    return;
  }
  opt::GroupSet groups;
  opt::GroupSet merged;
  qofsgs(&c, records, groups.data());
  qorsgp(&c, groups.data(), merged.data());
  std::array<std::int32_t, opt::group_limit + 1> list;  // filled by qogsgl up to its count
  qogsgl(&c, merged.data(), list.data());
  if (order == SolutionOrder::key) qososk(&c, list.data(), record, sco);
  else qososc(&c, list.data());
  qoglfl(&c, list.data(), out);
  qodsgp(&c, merged.data());
}

std::int32_t solutions_condition(CompileContext& c, std::int32_t record) {
  return opt::work_area(c).records[static_cast<std::size_t>(record)].condition;
}

std::int32_t solutions_and(CompileContext& c, std::int32_t left, std::int32_t right) {
  const auto* position = reinterpret_cast<const std::int32_t*>(qqwsad(&c, right));
  return qqcbix(&c, position, ex::kind_code::and_, left, right, 0, 0);
}

bool solutions_and_or(CompileContext& c, std::int32_t node) {
  const std::int32_t kind = get_word(c, node, ex::kind);
  return kind == ex::kind_code::and_ || kind == ex::kind_code::or_;
}

// The best plan of the current level's tables; returns the number of entries.
std::int32_t solutions_best(CompileContext& c, opt::SolutionEntry* entries, float* cost, float* card) {
  const opt::LevelRecord& level = opt::current_level(c);
  // Not cleared: the search reads the first n, which the walk of the level's set writes.
  std::array<std::int32_t, opt::sco_limit> tables;
  std::int32_t n = 0;
  opt::for_each_member(c, level.sco_set.data(), [&](std::int32_t sco) { tables[static_cast<std::size_t>(n++)] = sco; });
  std::int32_t n_out = 0;
  qobsol(&c, 0, n, entries, tables.data(), &n_out, cost, card);
  return n_out;
}

// The table-reference node of a statement's table item.
std::int32_t solutions_target(CompileContext& c, std::int32_t statement, std::int32_t item_word) {
  return get_word(c, get_word(c, statement, item_word), te::table_reference);
}

// The solution of UPDATE and DELETE: the one table's plan; the table node now holds the
// search condition, so the statement's copy goes.
void solutions_change(CompileContext* c, std::int32_t kind, std::int32_t condition_word) {
  opt::observe_solution(*c);
  opt::work_area(*c).header.statement_kind = kind;
  SolutionEntries entries;
  float cost = 0.0F;
  float card = 0.0F;
  const std::int32_t n = solutions_best(*c, entries.data(), &cost, &card);
  const std::int32_t statement = opt::current_level(*c).query_node;
  if (n > 0) qousco(c, solutions_target(*c, statement, st::change::table), entries.data());
  set_word(*c, statement, condition_word, 0);
  if (c->trace_flag != 0) qodump(c, 0, 0, entries.data(), std::min(n, 1), kind, -1.0F, card);
}

}  // namespace

opt::SolutionObserver& opt::solution_observer() {
  static SolutionObserver observer = nullptr;
  return observer;
}

void opt::observe_solution(CompileContext& c) {
  if (solution_observer() != nullptr) solution_observer()(c, work_area(c));
}

std::int32_t qocptr(CompileContext* c, const std::int32_t* records) {
  if (records[0] == 0) return 0;
  std::int32_t result = solutions_condition(*c, records[1]);
  for (std::int32_t i = 2; i <= records[0]; ++i) {
    const std::int32_t p = solutions_condition(*c, records[i]);
    const std::int32_t result_join = get_word(*c, result, ex::table_expression);
    const std::int32_t p_join = get_word(*c, p, ex::table_expression);
    if (result_join == 0 && p_join == 0) {
      result = solutions_and(*c, result, p);
    } else if (result_join != 0 && p_join == 0) {
      // An ON-clause condition does not stand before the conditions of the table itself.
      set_word(*c, result, ex::table_expression, -1);
      result = p;
    } else if (result_join != 0) {
      result = solutions_and(*c, result, p);
      set_word(*c, result, ex::table_expression, p_join);
    }
  }
  return result;
}

void qojres(CompileContext* c, std::int32_t condition) {
  for (const std::int32_t w : {ex::binary::left, ex::binary::right}) {
    const std::int32_t operand = get_word(*c, condition, w);
    if (operand == 0 || !solutions_and_or(*c, operand)) continue;
    set_word(*c, operand, ex::table_expression, -1);
    qojres(c, operand);
  }
}

std::int32_t qocpjc(CompileContext* c, const std::int32_t* records) {
  std::int32_t result = 0;
  for (std::int32_t i = 1; i <= records[0]; ++i) {
    const std::int32_t p = solutions_condition(*c, records[i]);
    if (get_word(*c, p, ex::table_expression) != 0) {
      // An ON clause's condition is tested by the join, not by the scan.
      set_word(*c, p, ex::table_expression, -1);
      if (solutions_and_or(*c, p)) qojres(c, p);
      continue;
    }
    result = result == 0 ? p : solutions_and(*c, result, p);
  }
  return result;
}

std::int32_t qofsco(CompileContext* c, std::int32_t item, std::int32_t sco) {
  const std::int32_t form = get_word(*c, item, te::form);
  if (form == te::form_code::joined) {
    const std::int32_t left = qofsco(c, get_word(*c, item, te::preserved_operand), sco);
    return left != 0 ? left : qofsco(c, get_word(*c, item, te::other_operand), sco);
  }
  if (form != te::form_code::primary) return 0;
  const std::int32_t reference = get_word(*c, item, te::table_reference);
  return reference != 0 && get_word(*c, reference, tr::word_148) == sco ? reference : 0;
}

void qostop(CompileContext* c, const std::int32_t* records) {
  for (std::int32_t i = 1; i <= records[0]; ++i) {
    const std::int32_t condition = solutions_condition(*c, records[i]);
    // A LIKE keeps its pattern in that word; its index test is read from its range.
    if (get_word(*c, condition, ex::kind) == ex::kind_code::like) continue;
    set_word(*c, condition, opt::condition_in_skip, 1);
  }
}

void qousco(CompileContext* c, std::int32_t node, const opt::SolutionEntry* entry) {
  const std::int32_t* path = opt::access_path_record(*c, entry->record);
  const std::int32_t index_id = path[ap::index_id];
  const std::int32_t table_id = get_word(*c, node, tr::table_id);
  set_word(*c, node, plan::index_id, index_id);
  set_word(*c, node, plan::read_order, entry->read_order);
  const bool index_path = index_id != -1 && index_id != table_id;
  if (index_path) {
    std::array<std::int32_t, idd::words> facts{};
    std::int32_t status = 0;
    qqddia(c, table_id, index_id, 1, facts.data(), &status);
    if (status < 0) qqlabt(c, status);
    if (status > 0) {
      set_word(*c, node, plan::index_id, -1);
    } else {
      // The code generator sizes and fills the index's TDA from these: its key length, its
      // record length and its LID (not the number of record columns, which sized the
      // record buffer too small for the key the scan moves in).
      constexpr std::array<std::int32_t, plan::description_words> copied = {idd::keylen, idd::reclen, idd::lid};
      for (std::int32_t i = 0; i < plan::description_words; ++i) {
        set_word(*c, node, plan::description + i, facts[static_cast<std::size_t>(copied[static_cast<std::size_t>(i)])]);
      }
    }
  }
  set_word(*c, node, plan::unique_row, entry->unique_row);
  path = opt::access_path_record(*c, entry->record);
  if (index_path) {
    for (std::int32_t j = 0; j < ap::tested_key_columns; ++j) {
      set_word(*c, node, plan::descending + j, path[ap::descending + j]);
      set_word(*c, node, plan::key_columns + j, path[ap::column + j]);
      set_word(*c, node, plan::key_words + j, path[ap::key_word + j]);
    }
    const bool index_only = entry->unique_row == 0 && path[ap::index_only_allowed] != 0 &&
                            path[ap::index_only] != 0 && get_word(*c, node, tr::word_145) == 1;
    set_word(*c, node, plan::index_only, index_only ? 1 : 0);
  }
  SolutionRecordList records;  // each expansion writes its count and members
  solutions_expand(*c, entry->start.data(), SolutionOrder::key, entry->record, entry->sco, records.data());
  set_word(*c, node, plan::start, qocptr(c, records.data()));
  solutions_expand(*c, entry->skip.data(), SolutionOrder::key, entry->record, entry->sco, records.data());
  set_word(*c, node, plan::skip, qocptr(c, records.data()));
  qostop(c, records.data());
  solutions_expand(*c, entry->scan.data(), SolutionOrder::rank, entry->record, entry->sco, records.data());
  set_word(*c, node, plan::scan, qocpjc(c, records.data()));
}

void qorque(CompileContext* c, const opt::SolutionEntry* entries, std::int32_t n) {
  namespace q = st::query_spec;
  const opt::WorkArea& w = opt::work_area(*c);
  const opt::LevelRecord& level = opt::current_level(*c);
  const std::int32_t query = level.query_node;
  const std::int32_t from = get_word(*c, query, q::from);
  std::int32_t ordered = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t item = 0;
    std::int32_t reference = 0;
    for (std::int32_t cell = from; cell != 0 && reference == 0; cell = get_word(*c, cell, ws::cell_next)) {
      item = get_word(*c, cell, ws::cell_element);
      reference = qofsco(c, item, entries[i].sco);
    }
    if (reference == 0) continue;
    qousco(c, reference, &entries[i]);
    // A joined table stands once, where its first table is read.
    if (qqglen(c, ordered, item) == 0) ordered = qqlapp(c, ordered, tavik::compiler::new_cell(*c, item, 0));
  }
  set_word(*c, query, q::from, ordered);

  // The conditions that wait for the grouping: set functions or references to an outer query.
  opt::MemberSet after_grouping;
  qoinse(c, after_grouping.data(), opt::member_set_bytes);
  for (std::int32_t r = level.first_record; r < w.filling; ++r) {
    const opt::PredicateRecord& record = w.records[static_cast<std::size_t>(r)];
    if (record.clause_state == opt::clause::having && record.outer_reference != 0) {
      qoamse(c, after_grouping.data(), r);
    }
  }
  SolutionRecordList records;  // each expansion writes its count and members
  solutions_expand(*c, after_grouping.data(), SolutionOrder::rank, -1, -1, records.data());
  set_word(*c, query, q::having, qocptr(c, records.data()));
}

void qosupd(CompileContext* c) {
  solutions_change(c, opt::statement_kind::update, st::update::condition);
}

void qosdel(CompileContext* c) {
  solutions_change(c, opt::statement_kind::delete_, st::delete_::condition);
}

void qosins(CompileContext* c) {
  namespace in = st::insert;
  opt::observe_solution(*c);
  opt::WorkArea& w = opt::work_area(*c);
  w.header.statement_kind = opt::statement_kind::insert;
  SolutionEntries entries;
  float cost = 0.0F;
  float card = 0.0F;
  // The target is written, never read: its path gives the plan words the code generator
  // sizes the table's descriptor by, and only a trace shows what reading it would cost.
  w.costs_unused = c->trace_flag == 0 ? 1U : 0U;
  const std::int32_t n = solutions_best(*c, entries.data(), &cost, &card);
  w.costs_unused = 0;
  const std::int32_t statement = opt::current_level(*c).query_node;
  float traced = 1.0F;
  const std::int32_t source = get_word(*c, statement, in::source);
  if (get_word(*c, statement, in::source_flag) == 0 && source != 0) {
    const std::int32_t query = get_word(*c, source, ws::cell_element);
    if (query != 0 && get_word(*c, query, st::kind) == st::kind_code::query_spec) {
      // Each target takes its select item's value unless analysis gave it one already.
      std::int32_t item = get_word(*c, query, st::query_spec::select_list);
      for (std::int32_t cell = get_word(*c, statement, in::assignments); cell != 0 && item != 0;
           cell = get_word(*c, cell, ws::cell_next), item = get_word(*c, item, ws::cell_next)) {
        const std::int32_t assignment = get_word(*c, cell, ws::cell_element);
        if (get_word(*c, assignment, ex::assign::value) != 0) break;
        set_word(*c, assignment, ex::assign::value,
                 get_word(*c, get_word(*c, item, ws::cell_element), tavik::compiler::select_item::word_2));
      }
    }
    if (w.operand_depth > 0) {
      opt::OperandEntry result{};
      qospop(c, &result);
      traced = opt::word_float(result.words[opt::subquery_cardinality]);
    }
  }
  if (n > 0) qousco(c, solutions_target(*c, statement, in::table), entries.data());
  if (c->trace_flag != 0) qodump(c, 0, 0, entries.data(), std::min(n, 1), opt::statement_kind::insert, -1.0F, traced);
}

// --- SELECT --------------------------------------------------------------------------------

namespace {

// 1 when some access path record of the statement has that index id.
bool solutions_known_index(CompileContext& c, std::int32_t index_id) {
  const std::int32_t count = opt::work_area(c).access_path_count;
  for (std::int32_t r = 0; r < count; ++r) {
    if (opt::access_path_record(c, r)[ap::index_id] == index_id) return true;
  }
  return false;
}

// Groups that arrive in key order could be appended to the grouping table rather than
// inserted into it; the program that appends them writes no group yet (a grouped query read
// along its grouping key answered no rows), so every grouping inserts its groups.
constexpr bool solutions_append_ordered_groups = false;

// 1 when the chosen indexes deliver the rows in GROUP BY order: the items fall into one run
// per table, and each run is a leading part of its table's ascending index key.
bool solutions_grouped_in_order(CompileContext& c, std::int32_t group_by, std::int32_t tables) {
  namespace col = tavik::compiler::expr::column;
  std::int32_t runs = 0;
  std::int32_t previous = 0;
  for (std::int32_t cell = group_by; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t item = get_word(c, cell, ws::cell_element);
    const std::int32_t table = get_word(c, item, col::table_id);
    if (cell == group_by || table != previous) ++runs;
    previous = table;
  }
  if (runs != tables) return false;
  std::int32_t reference = 0;
  std::int32_t record = -1;
  std::int32_t j = 0;
  previous = 0;
  for (std::int32_t cell = group_by; cell != 0; cell = get_word(c, cell, ws::cell_next), ++j) {
    const std::int32_t item = get_word(c, cell, ws::cell_element);
    if (get_word(c, item, ex::kind) != ex::kind_code::column) return false;
    const std::int32_t table = get_word(c, item, col::table_id);
    if (cell == group_by || table != previous) {
      reference = get_word(c, item, col::table_reference);
      if (reference == 0 || get_word(c, reference, plan::read_order) != 0 || get_word(c, reference, plan::skip) != 0) {
        return false;
      }
      const std::int32_t index_id = get_word(c, reference, plan::index_id);
      if (!solutions_known_index(c, index_id)) return false;
      record = qofixn(&c, index_id);
      j = 0;
    } else if (get_word(c, item, col::table_reference) != reference) {
      return false;
    }
    previous = table;
    const std::int32_t* path = opt::access_path_record(c, record);
    if (j >= std::min(path[ap::key_count], ap::tested_key_columns) || path[ap::descending + j] != 0 ||
        path[ap::column + j] != get_word(c, item, col::ordinal) ||
        path[ap::collation + j] != get_word(c, item, ex::collation)) {
      return false;
    }
  }
  return true;
}

void solutions_note(CompileContext& c, const char* text, float value = 0.0F) {
  if (c.trace_flag != 0) qoadmp(text, value);
}

}  // namespace

void qosque(CompileContext* c, opt::OperandEntry* result) {
  namespace q = st::query_spec;
  opt::observe_solution(*c);
  opt::WorkArea& w = opt::work_area(*c);
  w.header.statement_kind = opt::statement_kind::select;
  const std::int32_t depth = w.header.current_level;
  const opt::LevelRecord& level = opt::current_level(*c);
  const std::int32_t query = level.query_node;
  SolutionEntries entries;
  float cost = 0.0F;
  float card = 0.0F;
  std::int32_t n = solutions_best(*c, entries.data(), &cost, &card);

  // A plan that reads the rows in ORDER BY order saves the sort when it is not much dearer.
  std::int32_t order_delivered = 0;
  std::int32_t order_possible = 0;
  std::int32_t groups_match = 0;
  const bool grouped_query = get_word(*c, query, q::group_by) != 0;
  w.order_direction = opt::order_direction::undecided;
  if (depth == 0 && c->keep_from_order_flag == 0 && n > 0) {
    SolutionEntries ordered;
    std::int32_t ordered_n = n;
    float ordered_cost = 0.0F;
    float ordered_card = 0.0F;
    if (qoosol(c, ordered.data(), &ordered_n, &ordered_cost, &ordered_card, &groups_match) == 1) {
      order_possible = 1;
      if (ordered_cost < static_cast<float>(40 / n) * cost) {
        std::copy(ordered.begin(), ordered.begin() + ordered_n, entries.begin());
        n = ordered_n;
        cost = ordered_cost;
        card = ordered_card;
        order_delivered = grouped_query ? groups_match : 1;
        if (c->trace_flag != 0) qodump(c, 0, 1, entries.data(), n, opt::statement_kind::select, cost, card);
      }
    } else {
      order_delivered = groups_match;
    }
  }
  if (order_delivered == 0 && c->trace_flag != 0) {
    qodump(c, 1, order_possible, entries.data(), n, opt::statement_kind::select, cost, card);
  }
  qorque(c, entries.data(), n);
  cost += qodagg(c);

  const std::int32_t statement = w.header.select_statement;
  const bool ordered_statement =
      depth == 0 && statement != 0 && get_word(*c, statement, st::cursor_spec::order_by) != 0;
  if (ordered_statement && get_word(*c, query, q::expressions_17) != 0 && !grouped_query && w.header.union_flag == 0) {
    // One row: there is nothing to order.
    set_word(*c, statement, st::cursor_spec::order_by, 0);
    solutions_note(*c, "Single answer ORDER BY (DISTINCT) clause removed");
  }
  std::int32_t grouped = 0;
  qogcrd(c, &card, &grouped);
  if (grouped != 0) solutions_note(*c, "Grouped query - recalculated cardinality = ", card);
  if (grouped_query) {
    if (solutions_append_ordered_groups && solutions_grouped_in_order(*c, get_word(*c, query, q::group_by), n)) {
      set_word(*c, query, opt::query_grouped_in_order, 1);
    }
    qogbyr(c, groups_match, w.order_direction);
    cost *= 5.0F;
    solutions_note(*c, "GROUP BY query - recalculated cost = ", cost);
    solutions_note(*c, "Query was reorganized for GROUP BY");
  }
  if (depth == 0 && statement != 0) {
    if (w.header.union_flag != 0) {
      qounir(c);
      solutions_note(*c, "Query was reorganized for UNION");
    } else if (get_word(*c, statement, st::cursor_spec::order_by) != 0) {
      if (order_delivered == 0) {
        qoobyr(c);
        solutions_note(*c, "Reorganized for ORDER BY (DISTINCT)");
      } else {
        set_word(*c, statement, st::cursor_spec::order_by, 0);
        solutions_note(*c, "Redundant ORDER BY clause removed");
      }
    }
  }
  const std::int32_t root_statement = get_word(*c, c->root, st::root::statement);
  if (depth == 1 && get_word(*c, root_statement, st::kind) == st::kind_code::insert &&
      get_word(*c, query, q::quantifier) == 1) {
    qodisr(c);
    solutions_note(*c, "Query was reorganized for DISTINCT");
  }
  const float at_open = opt::current_level(*c).at_open_cost;
  if (at_open != 0.0F) solutions_note(*c, "'at open' cost added ", at_open);
  result->kind = opt::operand_kind::subquery;
  result->cost = cost + at_open;
  result->words[opt::subquery_cardinality] = opt::float_word(card);
  result->words[opt::subquery_grouped] = grouped;
}
