// Sorting and grouping decisions of a SELECT plan (ordering.h). The routines keep only
// trivially destructible locals: costing may leave through the phase trap.
#include "compiler/optgen/optimizer/ordering.h"

#include <algorithm>
#include <array>
#include <limits>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/clause_nodes.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/node_builder.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/operation_collation.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/optimizer/access_paths.h"
#include "compiler/optgen/optimizer/bit_sets.h"
#include "compiler/optgen/optimizer/blocks.h"
#include "compiler/optgen/optimizer/join_order.h"
#include "compiler/optgen/optimizer/join_search.h"
#include "compiler/optgen/optimizer/operands.h"
#include "compiler/optgen/optimizer/path_building.h"
#include "compiler/optgen/optimizer/rewrites.h"
#include "compiler/optgen/optimizer/solutions.h"
#include "compiler/optgen/optimizer/trace.h"
#include "compiler/optgen/optimizer/work_area.h"

using tavik::compiler::CompileContext;
using tavik::compiler::get_word;
using tavik::compiler::set_word;
namespace opt = tavik::compiler::optimizer;
namespace ap = tavik::compiler::optimizer::access_path;
namespace pk = tavik::compiler::optimizer::path_kind;
namespace seq = tavik::compiler::optimizer::order_sequence;
namespace dir = tavik::compiler::optimizer::order_direction;

namespace {

namespace ord_ex = tavik::compiler::expr;
namespace ord_col = tavik::compiler::expr::column;
namespace ord_oi = tavik::compiler::order_item;
namespace ord_si = tavik::compiler::select_item;
namespace ord_tr = tavik::compiler::table_ref;
namespace ord_st = tavik::compiler::stmt;
namespace ord_ws = tavik::compiler::ws;
namespace ord_q = tavik::compiler::stmt::query_spec;

using OrderEntries = std::array<opt::SolutionEntry, opt::sco_limit>;
using OrderSequence = std::array<std::int32_t, seq::entries * seq::words>;

// Costs beyond this stop accumulating, as in the join order search.
constexpr float ord_cost_cap = 1.7e29F;
// Distinct values of a grouping column without statistics.
constexpr std::int32_t ord_unknown_distinct = 1000;
// Products of distinct values stop at this largest 32-bit value instead of overflowing.
constexpr std::int32_t ord_most_groups = std::numeric_limits<std::int32_t>::max();
// Beyond this product the next unknown column's factor reaches the most groups.
constexpr std::int32_t ord_unknown_distinct_cap = 2'147'482;
// The column's eval class when it carries column statistics.
constexpr std::int32_t ord_column_with_statistics = 5;

// Positions count from 1; a position below 1 gives 0 without a search, and callers treat 0 as no
// element.
std::int32_t ord_element_at(CompileContext& c, std::int32_t list, std::int32_t n) {
  std::int32_t element = 0;
  std::int32_t next = 0;
  if (n >= 1) qqglea(&c, list, n, &element, &next);
  return element;
}

// The expression of the select item at the 1-based position, 0 when it has none.
std::int32_t ord_select_expression(CompileContext& c, std::int32_t select_list, std::int32_t position) {
  const std::int32_t item = ord_element_at(c, select_list, position);
  if (item == 0 || get_word(c, item, ord_si::kind) != ord_si::kind_code::value) return 0;
  return get_word(c, item, ord_si::word_2);
}

// A column of this query's own tables (no outer reference).
bool ord_own_column(CompileContext& c, std::int32_t e) {
  // The order of the tests matters: the null node is ruled out first, and the column words are
  // read after the kind has shown that the node is a column.
  return e != 0 && get_word(c, e, ord_ex::kind) == ord_ex::kind_code::column &&
         get_word(c, e, ord_col::outer_join_copy) == 0 && get_word(c, e, ord_col::table_reference) != 0;
}

// The column must have a table reference, which ord_own_column checks; the table reference keeps
// its SCO number in word_148.
std::int32_t ord_sco_of(CompileContext& c, std::int32_t column) {
  return get_word(c, get_word(c, column, ord_col::table_reference), ord_tr::word_148);
}

// The number j is the table's place in the sequence built by qocflo, not its SCO number. qocflo
// fills the set with the table's access path records, and qoosol then strikes out those that
// cannot deliver the order.
std::uint8_t* ord_index_set(CompileContext& c, std::int32_t j) {
  return c.index_sets + static_cast<std::ptrdiff_t>(j) * c.index_set_size;
}

bool ord_descending(std::int32_t direction) { return direction == 1; }

// A table read before others in a sequence must give each of its keys once: a table read
// through a key that several rows share would deliver the next table's rows once per row,
// out of order. The primary key is the key that is never repeated nor null.
bool ord_keys_rows_once(const std::int32_t* path) { return path[ap::kind] == pk::primary; }

// The first candidate of set j whose whole key the items named; -1 when none.
std::int32_t ord_whole_key_candidate(CompileContext& c, std::int32_t j, std::int32_t k) {
  // Here k is the number of items already matched on table j. A record that survived them has at
  // least k key columns, so key_count <= k means that the items named the whole key: with a key of
  // two columns, k = 2 passes and k = 1 does not.
  const std::uint8_t* set = ord_index_set(c, j);
  for (std::int32_t r = qonise(&c, set, -1); r != -1; r = qonise(&c, set, r)) {
    const std::int32_t* path = opt::access_path_record(c, r);
    if (path[ap::key_count] <= k && path[ap::key_count] <= ap::tested_key_columns && ord_keys_rows_once(path)) return r;
  }
  return -1;
}

// One ascending ORDER BY item per grouping column, naming the select item of that column;
// 0 when a grouping column is not selected.
std::int32_t ord_group_order(CompileContext& c, std::int32_t group_by, std::int32_t select_list) {
  // For SELECT C, X with GROUP BY X, C the result names position 2, then position 1: the items
  // follow the grouping columns, while the positions refer to the select list. Every item is
  // ascending and takes the collation of its grouping column.
  std::int32_t list = 0;
  for (std::int32_t cell = group_by; cell != 0; cell = get_word(c, cell, ord_ws::cell_next)) {
    const std::int32_t g = get_word(c, cell, ord_ws::cell_element);
    std::int32_t position = 0;
    std::int32_t found = 0;
    for (std::int32_t s = select_list; s != 0 && found == 0; s = get_word(c, s, ord_ws::cell_next)) {
      // Counted before the kind is tested, because a select position also counts the items that
      // are not values.
      ++position;
      const std::int32_t item = get_word(c, s, ord_ws::cell_element);
      if (get_word(c, item, ord_si::kind) != ord_si::kind_code::value) continue;
      const std::int32_t e = get_word(c, item, ord_si::word_2);
      if (get_word(c, e, ord_ex::kind) == ord_ex::kind_code::column && qmeqcl(&c, e, g) == 1) found = position;
    }
    if (found == 0) return 0;
    const std::int32_t item = tavik::compiler::build_node(c, ord_oi::size_words,
                                                          {{ord_oi::direction, 0},
                                                           {ord_oi::select_position, found},
                                                           {ord_oi::collation, get_word(c, g, ord_ex::collation)}});
    list = qqlapp(&c, list, qqclst(&c, 0, item));
  }
  return list;
}

}  // namespace

// Splits the ORDER BY into runs of columns of one table and writes one sequence entry, with its
// index set, for each run. A.X, A.C, B.Z gives the entries A and B. The result is 0 for an item
// that is not a column of this query's own tables, for a table that returns after another one
// (A.X, B.Z, A.C), and when the sequence is full.
std::int32_t qocflo(CompileContext* c, std::int32_t order_by, std::int32_t select_list, std::int32_t* sequence) {
  std::int32_t count = 0;
  std::int32_t previous = -1;
  for (std::int32_t cell = order_by; cell != 0; cell = get_word(*c, cell, ord_ws::cell_next)) {
    const std::int32_t item = get_word(*c, cell, ord_ws::cell_element);
    const std::int32_t e = ord_select_expression(*c, select_list, get_word(*c, item, ord_oi::select_position));
    if (!ord_own_column(*c, e)) return 0;
    const std::int32_t sco = ord_sco_of(*c, e);
    if (sco == previous) continue;
    for (std::int32_t j = 0; j < count; ++j) {
      if (sequence[j * seq::words + seq::sco] == sco) return 0;
    }
    // One entry stays reserved for the -1 that ends the sequence, so at most seq::entries - 1
    // tables fit.
    if (count + 1 >= seq::entries) return 0;
    std::int32_t* entry = sequence + count * seq::words;
    entry[seq::sco] = sco;
    entry[seq::read_order] = 0;
    entry[seq::primary_record] = -1;
    std::uint8_t* set = ord_index_set(*c, count);
    // Each set occupies index_set_size bytes, one more than the size given to qoinse.
    qoinse(c, set, c->index_set_size - 1);
    // The records of a table are numbered from 0; a negative result from qogidx ends them.
    for (std::int32_t k = 0;; ++k) {
      const std::int32_t record = qogidx(c, sco, k);
      if (record < 0) break;
      qoamse(c, set, record);
      const std::int32_t kind = opt::access_path_record(*c, record)[ap::kind];
      if (kind == pk::primary || kind == pk::internal_primary) entry[seq::primary_record] = record;
    }
    previous = sco;
    ++count;
  }
  sequence[count * seq::words + seq::sco] = -1;
  return 1;
}

// Appends table j of the sequence to the plan, read through the given access path record in the
// read order fixed for it. The caller must have called start_join_order and must add the tables in
// sequence order, since pending and placed carry the state from one table to the next.
void qogose(CompileContext* c, const std::int32_t* sequence, std::int32_t j, std::int32_t record, std::int32_t* count,
            opt::SolutionEntry* entries) {
  opt::WorkArea& w = opt::work_area(*c);
  const std::int32_t sco = sequence[j * seq::words + seq::sco];
  opt::SolutionEntry& entry = entries[*count];
  qogpth(c, sco, qogixp(c, record), &entry, sequence[j * seq::words + seq::read_order]);
  float accost = 0.0F;
  float facost = 0.0F;
  // The path must have been filled in by qogpth before it is costed, and entry.applied is read
  // further down for the selectivity.
  qorcst(c, sco, &entry, &accost, &facost);
  entry.accost = accost;
  entry.facost = facost;
  entry.sco = sco;
  entry.rows = get_word(*c, w.scos[static_cast<std::size_t>(sco)].table_reference, ord_tr::cardinality);
  entry.sf = qogsfp(c, entry.applied.data());
  // These updates come after the costing, so that they affect the tables added later and not this
  // one.
  qorsse(c, w.pending.data(), entry.applied.data());
  qoamse(c, w.placed.data(), sco);
  ++*count;
}

// Compares the ORDER BY with the GROUP BY item by item to see whether one order serves both. For
// GROUP BY X, C, an ORDER BY X returns 1, or 0 when there is a distinct function; for GROUP BY X,
// an ORDER BY X, C returns 0. The common direction is left in order_direction, which can be set
// even when the result is 0.
std::int32_t grpoby(CompileContext* c, std::int32_t group_by, std::int32_t order_by, std::int32_t distinct_function) {
  opt::WorkArea& w = opt::work_area(*c);
  w.order_direction = dir::undecided;
  const std::int32_t query = opt::current_level(*c).query_node;
  const std::int32_t select_list = get_word(*c, query, ord_q::select_list);
  std::int32_t o = order_by;
  std::int32_t g = group_by;
  for (; o != 0 && g != 0; o = get_word(*c, o, ord_ws::cell_next), g = get_word(*c, g, ord_ws::cell_next)) {
    const std::int32_t item = get_word(*c, o, ord_ws::cell_element);
    const std::int32_t column = get_word(*c, g, ord_ws::cell_element);
    if (get_word(*c, item, ord_oi::collation) != get_word(*c, column, ord_ex::collation)) return 0;
    const std::int32_t wanted = ord_descending(get_word(*c, item, ord_oi::direction)) ? dir::descending : dir::ascending;
    // The first item fixes the direction and the others must agree with it: X ascending with C
    // descending returns 0.
    if (w.order_direction == dir::undecided) {
      w.order_direction = wanted;
    } else if (w.order_direction != wanted) {
      return 0;
    }
    const std::int32_t e = ord_select_expression(*c, select_list, get_word(*c, item, ord_oi::select_position));
    if (!ord_own_column(*c, e) || !ord_own_column(*c, column)) return 0;
    // The select list and the GROUP BY hold separate nodes for a column, so identity is decided by
    // table reference and ordinal.
    if (get_word(*c, e, ord_col::table_reference) != get_word(*c, column, ord_col::table_reference) ||
        get_word(*c, e, ord_col::ordinal) != get_word(*c, column, ord_col::ordinal)) {
      return 0;
    }
  }
  if (o == 0 && g == 0) return 1;
  // The ORDER BY ended first and is a leading part of the grouping columns.
  if (o == 0) return distinct_function != 0 ? 0 : 1;
  return 0;
}

// Looks for a plan whose index reads deliver the rows in ORDER BY or GROUP BY order, so that no
// sort is needed. It returns 1 with entries, *n, *cost and *card filled. On 0 those three numbers
// are left as they were, though entries may already have been written; *groups_match is set in
// both cases.
std::int32_t qoosol(CompileContext* c, opt::SolutionEntry* entries, std::int32_t* n, float* cost, float* card,
                    std::int32_t* groups_match) {
  opt::WorkArea& w = opt::work_area(*c);
  *groups_match = 0;
  w.order_direction = dir::undecided;
  const std::int32_t statement = w.header.select_statement;
  if (w.header.statement_kind != opt::statement_kind::select || w.header.union_flag != 0 || statement == 0) return 0;
  const std::int32_t query = opt::current_level(*c).query_node;
  const std::int32_t select_list = get_word(*c, query, ord_q::select_list);
  const std::int32_t distinct_function = get_word(*c, query, ord_q::distinct_seen);
  std::int32_t order_by = get_word(*c, statement, ord_st::cursor_spec::order_by);
  const std::int32_t group_by = get_word(*c, query, ord_q::group_by);
  if (group_by != 0) {
    if (order_by != 0) *groups_match = grpoby(c, group_by, order_by, distinct_function);
    // When the ORDER BY does not fit the grouping, the rows are read in grouping order instead. If
    // a grouping column is not selected, the list is 0 and the routine gives up just below.
    if (*groups_match == 0) order_by = ord_group_order(*c, group_by, select_list);
  }
  if (order_by == 0) return 0;
  // A table placed inside a join keeps its place there: the order of an outer join's tables
  // is not the ORDER BY's to choose.
  const opt::LevelRecord& level = opt::current_level(*c);
  bool joined = false;
  opt::for_each_member(*c, level.sco_set.data(), [&](std::int32_t sco) {
    if (w.scos[static_cast<std::size_t>(sco)].join_side == 0) joined = true;
  });
  if (joined) return 0;
  // The rows of a DISTINCT query go through the temporary table that drops the duplicates:
  // the generated program that would skip equal rows of an ordered read does not end.
  const bool distinct_query = get_word(*c, query, ord_q::quantifier) == 1;
  if (distinct_query) return 0;
  OrderSequence sequence;
  if (qocflo(c, order_by, select_list, sequence.data()) == 0) return 0;

  // Must precede the first qogose, which updates the join order state for each table it adds.
  opt::start_join_order(*c);
  std::int32_t count = 0;
  std::int32_t j = 0;
  std::int32_t k = 0;
  // The walk keeps j as the table's place in the sequence and k as the key column the item must
  // match. For ORDER BY A.X, A.C, B.Z the items are tested as keys 0 and 1 of A and then as key 0
  // of B; A is added to the plan when B.Z is reached, provided that X and C are its whole primary
  // key.
  for (std::int32_t cell = order_by; cell != 0; cell = get_word(*c, cell, ord_ws::cell_next), ++k) {
    const std::int32_t item = get_word(*c, cell, ord_ws::cell_element);
    const std::int32_t e = ord_select_expression(*c, select_list, get_word(*c, item, ord_oi::select_position));
    const std::int32_t collation = get_word(*c, item, ord_oi::collation);
    if (distinct_query && k > 0 && collation > 0) return 0;
    // qocflo made sure that a table's items stand together, so a different SCO means the next
    // entry of the sequence.
    if (ord_sco_of(*c, e) != sequence[static_cast<std::size_t>(j * seq::words + seq::sco)]) {
      const std::int32_t chosen = ord_whole_key_candidate(*c, j, k);
      if (chosen == -1) return 0;
      qogose(c, sequence.data(), j, chosen, &count, entries);
      ++j;
      // The current item becomes the first key column of the new table; the loop's own increment
      // then moves on to 1.
      k = 0;
    }
    std::uint8_t* set = ord_index_set(*c, j);
    const bool item_descending = ord_descending(get_word(*c, item, ord_oi::direction));
    std::int32_t* read_order = &sequence[static_cast<std::size_t>(j * seq::words + seq::read_order)];
    // The read order of a table is settled by its first item, by the first record that fits. Later
    // items, and the other records, have to agree with it.
    bool order_fixed = k > 0;
    for (std::int32_t r = qonise(c, set, -1); r != -1; r = qonise(c, set, r)) {
      const std::int32_t* path = opt::access_path_record(*c, r);
      // The bounds on k are tested before the key words are indexed with it.
      bool keeps = path[ap::key_count] > k && k < ap::tested_key_columns && path[ap::kind] != pk::internal_primary &&
                   path[ap::column + k] == get_word(*c, e, ord_col::ordinal) && path[ap::collation + k] == collation;
      if (keeps) {
        // The order is 0 when key column and item run the same way and 1 when they are opposed.
        // With both key columns ascending, X DESC, C DESC gives 1 twice and keeps the index; X
        // DESC, C ASC gives 1 and then 0, and the index is dropped.
        const std::int32_t order = (path[ap::descending + k] != 0) == item_descending ? 0 : 1;
        if (!order_fixed) {
          *read_order = order;
          order_fixed = true;
        } else {
          keeps = order == *read_order;
        }
      }
      if (!keeps) qormse(c, set, r);
    }
    // An empty set means that no index of this table delivers the items seen so far.
    if (qoemse(c, set) == 1) return 0;
  }
  // No ordered table follows the last one, so its key may repeat and need not be named in full.
  // The set still has a member here, because the loop returns as soon as one becomes empty.
  qogose(c, sequence.data(), j, qonise(c, ord_index_set(*c, j), -1), &count, entries);

  std::array<std::int32_t, opt::sco_limit> tables{};
  for (std::int32_t i = 0; i < count; ++i) tables[static_cast<std::size_t>(i)] = entries[i].sco;
  std::int32_t total = count;
  // Tables that the ORDER BY does not name go behind the ordered ones, so that they cannot disturb
  // the order.
  opt::for_each_member(*c, level.sco_set.data(), [&](std::int32_t sco) {
    for (std::int32_t i = 0; i < count; ++i) {
      // Leaves the lambda for this table, not qoosol.
      if (tables[static_cast<std::size_t>(i)] == sco) return;
    }
    tables[static_cast<std::size_t>(total++)] = sco;
  });
  if (total > count) {
    if (distinct_function != 0) return 0;
    std::int32_t n_out = 0;
    // Places the tables from count up to total. The cost and cardinality written here are replaced
    // by the sums below, which cover the whole plan.
    qobsol(c, count, total, entries, tables.data(), &n_out, cost, card);
  }
  float read_cost = 0.0F;
  float read_card = 1.0F;
  // Each table is read once per row delivered by the tables before it. With a first table of cost
  // 10, 100 rows and sf 0.5, 50 rows remain; a second table of cost 2 then brings the total to 10
  // + 2 * 50 = 110. Beyond the cap the sums stop at the value reached.
  for (std::int32_t i = 0; i < total && read_cost <= ord_cost_cap && read_card <= ord_cost_cap; ++i) {
    read_cost += (entries[i].accost + entries[i].facost) * read_card;
    read_card = static_cast<float>(entries[i].rows) * read_card * entries[i].sf;
  }
  *n = total;
  *cost = read_cost;
  *card = read_card;
  return 1;
}

// Turns *card from the number of rows read into the number of rows after grouping. Without GROUP
// BY, HAVING or an entry in expressions_17 it stays as it is and *grouped becomes 0.
void qogcrd(CompileContext* c, float* card, std::int32_t* grouped) {
  const opt::WorkArea& w = opt::work_area(*c);
  const opt::LevelRecord& level = opt::current_level(*c);
  const std::int32_t query = level.query_node;
  opt::MemberSet joined;
  opt::MemberSet after;
  qoinse(c, joined.data(), opt::member_set_bytes);
  qoinse(c, after.data(), opt::member_set_bytes);
  // The records of this level run from first_record up to, but not including, filling.
  for (std::int32_t r = level.first_record; r < w.filling; ++r) {
    const opt::PredicateRecord& record = w.records[static_cast<std::size_t>(r)];
    // A record goes to after only when both words are nonzero; the rest go to joined.
    qoamse(c, record.clause_state == 0 || record.outer_reference == 0 ? joined.data() : after.data(), r);
  }
  opt::GroupSet groups;
  qofsgs(c, joined.data(), groups.data());
  // Has to be computed before the second qofsgs, which reuses the same group set.
  const float sel1 = qossgp(c, groups.data());
  qofsgs(c, after.data(), groups.data());
  const float sel2 = qossgp(c, groups.data());

  const std::int32_t group_by = get_word(*c, query, ord_q::group_by);
  if (group_by == 0) {
    // Without GROUP BY, a HAVING or set function makes the whole input one group, so the estimate
    // is 1 * sel2.
    if (get_word(*c, query, ord_q::having) == 0 && get_word(*c, query, ord_q::expressions_17) == 0) {
      *grouped = 0;
      return;
    }
    *card = sel2;
    *grouped = 1;
    return;
  }
  std::int32_t p = 1;
  for (std::int32_t cell = group_by; cell != 0; cell = get_word(*c, cell, ord_ws::cell_next)) {
    const std::int32_t column = get_word(*c, cell, ord_ws::cell_element);
    std::int32_t distinct = -1;
    if (get_word(*c, column, ord_ex::eval_class) == ord_column_with_statistics) {
      const std::int32_t statistics = get_word(*c, column, ord_col::statistics);
      if (statistics != 0) distinct = get_word(*c, statistics, tavik::compiler::column_stats::cardinality);
    }
    // A cardinality of 0 or below counts as unknown, like missing statistics. A column with 50
    // distinct values and one without statistics give 50 * 1000 = 50,000 groups.
    if (distinct > 0) {
      // The division tests for overflow before multiplying: for 50,000 distinct values the limit
      // is 42,949, and a p at or above it goes straight to the maximum.
      p = p >= ord_most_groups / distinct ? ord_most_groups : p * distinct;
    } else {
      p = p > ord_unknown_distinct_cap ? ord_most_groups : p * ord_unknown_distinct;
    }
  }
  // There cannot be more groups than rows, so the smaller number counts. With p = 50,000 and sel1
  // = 0.01 the estimate is 500; if 200 rows are read, 200 is used. sel2 is applied afterwards in
  // both cases.
  const float groups_read = static_cast<float>(p) * sel1;
  *card = groups_read <= *card ? groups_read * sel2 : *card * sel2;
  *grouped = 1;
}

namespace {

void ord_note(CompileContext& c, const char* text) {
  if (c.trace_flag != 0) qoadmp(text, 0.0F);
}

// The leftmost table reference of a FROM item.
std::int32_t ord_leftmost_table(CompileContext& c, std::int32_t item) {
  namespace te = tavik::compiler::table_expr;
  while (get_word(c, item, te::form) == te::form_code::joined) item = get_word(c, item, te::preserved_operand);
  return get_word(c, item, te::table_reference);
}

// The access path record of the table's index, -1 when the statement's records hold none.
std::int32_t ord_record_of_index(CompileContext& c, std::int32_t index_id) {
  // The search covers the records filled so far, not the whole allocated array.
  const std::int32_t count = opt::work_area(c).access_path_count;
  for (std::int32_t r = 0; r < count; ++r) {
    if (opt::access_path_record(c, r)[ap::index_id] == index_id) return r;
  }
  return -1;
}

// 1 when the column is the only column of its table's primary key.
bool ord_whole_primary_key(CompileContext& c, std::int32_t table, std::int32_t column) {
  // A key of several columns is ruled out at once, since one of its columns alone can repeat.
  if (get_word(c, table, ord_tr::primary_key_count) != 1) return false;
  const std::int32_t sco = get_word(c, table, ord_tr::word_148);
  for (std::int32_t k = 0;; ++k) {
    const std::int32_t record = qogidx(&c, sco, k);
    if (record < 0) return false;
    const std::int32_t* path = opt::access_path_record(c, record);
    // The first primary record decides; when the table's records end without one, the answer is
    // false.
    if (path[ap::kind] == pk::primary) {
      return path[ap::key_count] == 1 && path[ap::column] == get_word(c, column, ord_col::ordinal);
    }
  }
}

// Builds the descriptor of one column of the temporary table, under its 1-based number, and adds
// the column's bytes to *width. The caller passes the same width for every column and so ends with
// the row width.
std::int32_t ord_describe(CompileContext& c, std::int32_t e, std::int32_t number, std::int32_t* width) {
  namespace dt = tavik::compiler::data_type;
  namespace ct = tavik::compiler::ctype;
  const std::int32_t type = get_word(c, e, ord_ex::data_type);
  const std::int32_t code = get_word(c, type, dt::code);
  const std::int32_t length = get_word(c, type, dt::length);
  // The generated program writes each value, a binary one followed by its length word; a
  // text's length stays out, as its comparison pads with blanks.
  *width +=
      qqxwdt(code, length, get_word(c, type, dt::scale)) + (ct::length_in_key(code) ? qqlwdt(length) : 0);
  constexpr std::int32_t unsorted = 2;
  return qqccll(&c, code, length, get_word(c, e, ord_ex::collation), unsorted, number);
}

}  // namespace

// Decides how the first DISTINCT set function of the query gets its distinct values: by dropping a
// qualifier that changes nothing, by relying on the order of the index read, or through a
// temporary table. The decision is left in the tree and the work area; the result is 0 on every
// path.
float qodagg(CompileContext* c) {
  namespace sf = tavik::compiler::expr::set_function;
  opt::WorkArea& w = opt::work_area(*c);
  const std::int32_t query = opt::current_level(*c).query_node;
  std::int32_t function = 0;
  for (std::int32_t cell = get_word(*c, query, ord_q::expressions_17); cell != 0 && function == 0;
       cell = get_word(*c, cell, ord_ws::cell_next)) {
    const std::int32_t f = get_word(*c, cell, ord_ws::cell_element);
    if (get_word(*c, f, sf::quantifier) == sf::quantifier_distinct) function = f;
  }
  if (function == 0) return 0.0F;
  const std::int32_t kind = get_word(*c, function, ord_ex::kind);
  if (kind == ord_ex::kind_code::max || kind == ord_ex::kind_code::min) {
    // Repeated values change neither a maximum nor a minimum, so the qualifier can go.
    set_word(*c, function, sf::quantifier, sf::quantifier_all);
    ord_note(*c, "MAX/MIN DISTINCT qualifier removed");
    return 0.0F;
  }
  const std::int32_t from = get_word(*c, query, ord_q::from);
  const std::int32_t first = from != 0 ? get_word(*c, from, ord_ws::cell_element) : 0;
  const std::int32_t first_table = first != 0 ? ord_leftmost_table(*c, first) : 0;
  // True for a single FROM item that is not a join. With a second table, a row and its key value
  // could appear several times, and removing DISTINCT would then change the result.
  const bool single = first != 0 && get_word(*c, from, ord_ws::cell_next) == 0 &&
                      get_word(*c, first, tavik::compiler::table_expr::form) == tavik::compiler::table_expr::form_code::primary;
  const std::int32_t argument = get_word(*c, function, sf::argument);
  const std::int32_t group_by = get_word(*c, query, ord_q::group_by);
  if (ord_own_column(*c, argument) && first_table != 0 &&
      get_word(*c, argument, ord_col::table_reference) == first_table) {
    // Each row of the table has its own value here, so COUNT(DISTINCT X) equals COUNT(X), also
    // within groups.
    if (single && ord_whole_primary_key(*c, first_table, argument)) {
      set_word(*c, function, sf::quantifier, sf::quantifier_all);
      ord_note(*c, "Aggregate DISTINCT qualifier removed");
      return 0.0F;
    }
    if (group_by == 0) {
      // Reads the index chosen for the first table from the tree, so the plan must have been
      // stored there before this call.
      const std::int32_t record = ord_record_of_index(*c, get_word(*c, first_table, opt::plan::index_id));
      if (record >= 0) {
        const std::int32_t* path = opt::access_path_record(*c, record);
        // An index that begins with the argument brings equal values together, so no temporary
        // table is needed. The qualifier stays on the function.
        if (path[ap::key_count] > 0 && path[ap::column] == get_word(*c, argument, ord_col::ordinal)) {
          ord_note(*c, "Agg. DISTINCT handled by QBE");
          return 0.0F;
        }
      }
    }
  }
  // The distinct values go through a temporary table keyed on the whole row: the grouping
  // columns, then the argument, as the generated program writes them.
  std::int32_t columns = 0;
  std::int32_t count = 0;
  std::int32_t width = 0;
  // For GROUP BY X with COUNT(DISTINCT C) the table gets the columns X and C, numbered 1 and 2, so
  // a value of C is kept once per group.
  for (std::int32_t cell = group_by; cell != 0; cell = get_word(*c, cell, ord_ws::cell_next)) {
    ++count;
    columns = qqlapp(c, columns, qqclst(c, 0, ord_describe(*c, get_word(*c, cell, ord_ws::cell_element), count, &width)));
  }
  ++count;
  columns = qqlapp(c, columns, qqclst(c, 0, ord_describe(*c, argument, count, &width)));
  const std::int32_t table = qoctso(c, count, width, width, 0, 0);
  set_word(*c, table, ord_tr::column_descriptors, columns);
  w.header.temporary_tables = qqclst(c, w.header.temporary_tables, table);
  constexpr std::int32_t distinct_table_word = 26;
  // Ties the function to its temporary table through a node made by qqctmp.
  set_word(*c, function, distinct_table_word, qqctmp(c, table, 0));
  ord_note(*c, "DISTINCT Aggregate needs temporary file");
  return 0.0F;
}
