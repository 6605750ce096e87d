// Query blocks, boolean factors and table numbering (blocks.h).
#include "compiler/optgen/optimizer/blocks.h"

#include <algorithm>
#include <vector>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/clause_nodes.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/traversal.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/optimizer/bit_sets.h"
#include "compiler/optgen/optimizer/operands.h"

using tavik::compiler::CompileContext;
using tavik::compiler::get_word;
using tavik::compiler::set_word;
namespace opt = tavik::compiler::optimizer;
namespace stmt = tavik::compiler::stmt;
namespace sk = tavik::compiler::stmt::kind_code;
namespace te = tavik::compiler::table_expr;
namespace tr = tavik::compiler::table_ref;
namespace ws = tavik::compiler::ws;

namespace {

// Moves on to the next predicate record. The limit is tested before the index changes, so filling
// stays below record_limit.
void blocks_advance_filling(CompileContext& c) {
  opt::WorkArea& w = opt::work_area(c);
  if (w.filling + 1 >= opt::record_limit) tavik::compiler::limit_exceeded(c, opt::err::too_many_records);
  ++w.filling;
}

// The word that heads a node's chain of constant subqueries; a set operation stands for
// its leftmost query specification.
std::int32_t blocks_chain_owner(CompileContext& c, std::int32_t node) {
  while (get_word(c, node, stmt::kind) == sk::query_expression) node = get_word(c, node, stmt::query_expression::left);
  return node;
}

// Expects a node already resolved by blocks_chain_owner: whatever is not a searched delete or
// update is read as a query specification.
std::int32_t blocks_chain_word(CompileContext& c, std::int32_t node) {
  const std::int32_t kind = get_word(c, node, stmt::kind);
  return kind == sk::delete_searched || kind == sk::update_searched ? stmt::change::first_query
                                                                    : stmt::query_spec::first_queries;
}

// Lists the chain from first on. The word that heads a query's own chain is also its link to the
// next one, so whatever hangs off a node is listed after it. Nodes are kept as linked, set
// operations included, though their link lies in the leftmost specification. The bound of 4096
// ends the walk even on a ring.
std::vector<std::int32_t> blocks_chain(CompileContext& c, std::int32_t first) {
  std::vector<std::int32_t> nodes;
  for (std::int32_t n = first; n != 0 && nodes.size() < 4096;) {
    nodes.push_back(n);
    const std::int32_t owner = blocks_chain_owner(c, n);
    n = get_word(c, owner, blocks_chain_word(c, owner));
  }
  return nodes;
}

}  // namespace

// Opens a block on a fresh record, leaving alone the one an enclosing block may be filling. With
// filling at 4, the block starts at record 5 and first_record becomes 5; qocbst later returns to
// 4.
void qoiqst(CompileContext* c) {
  opt::WorkArea& w = opt::work_area(*c);
  blocks_advance_filling(*c);
  opt::LevelRecord& level = opt::current_level(*c);
  level.first_record = w.filling;
  level.open_factor = 0;
  level.grouping_columns = 0;
  level.set_functions = 0;
  level.clause_state = opt::clause::other;
  level.at_open_cost = 0.0F;
  level.outer_level = w.header.statement_kind == opt::statement_kind::insert ? 0 : -1;
}

// Undoes qoiqst. The record at filling is left out of the loop because only qoccbe gives a record
// its group. With first_record 5 and filling 7, the groups of records 5 and 6 go to qodggp and
// filling returns to 4.
void qocbst(CompileContext* c) {
  opt::WorkArea& w = opt::work_area(*c);
  const opt::LevelRecord& level = opt::current_level(*c);
  for (std::int32_t r = level.first_record; r < w.filling; ++r) qodggp(c, w.records[static_cast<std::size_t>(r)].group);
  w.filling = level.first_record - 1;
}

// Only the outermost condition opens a factor: while open_factor is set, conditions nested in it
// return at once and share its record.
void qoonbe(CompileContext* c, std::int32_t condition) {
  opt::WorkArea& w = opt::work_area(*c);
  opt::LevelRecord& level = opt::current_level(*c);
  if (level.open_factor != 0) return;
  level.open_factor = condition;
  opt::PredicateRecord& r = w.records[static_cast<std::size_t>(w.filling)];
  r.clause_state = level.clause_state;
  r.outer_reference = 0;
  r.condition = condition;
  r.simple_predicates = 0;
  for (opt::ScoSet* set : {&r.referenced, &r.lower_bound, &r.upper_bound, &r.compared, &r.first_columns,
                           &r.second_columns, &r.referenced_once, &r.referenced_again}) {
    // Record slots are used again after qocbst, so the length byte and members of each set are
    // written anew.
    qoinse(c, set->data(), opt::sco_set_bytes);
  }
}

// Closes the factor that qoonbe opened, recognised by its condition node; for a nested condition
// nothing is popped. The factor's operand entry must name exactly one predicate group. That group
// takes the record as a member and the entry's cost, replacing the cost it had.
void qoccbe(CompileContext* c, std::int32_t condition) {
  opt::WorkArea& w = opt::work_area(*c);
  opt::LevelRecord& level = opt::current_level(*c);
  if (level.open_factor != condition) return;
  opt::OperandEntry factor{};
  qospop(c, &factor);
  const std::uint8_t* groups = opt::group_set(factor);
  if (qonmse(c, groups) != 1) tavik::compiler::internal_error(*c, "QOP: qoccbe", opt::err::factor_groups);
  const std::int32_t g = qonise(c, groups, -1);
  opt::PredicateRecord& r = w.records[static_cast<std::size_t>(w.filling)];
  r.group = g;
  opt::PredicateGroup& group = w.groups[static_cast<std::size_t>(g)];
  qoamse(c, group.members.data(), w.filling);
  group.cost = factor.cost;
  blocks_advance_filling(*c);
  level.open_factor = 0;
}

// Numbers the tables of a FROM list, then gives those of unknown cardinality (-1) the truncated
// average of the known ones. Cardinalities 100, 301 and -1 give sum 401 and count 2, so the third
// table gets 200; with none known it gets default_cardinality.
void qofrsc(CompileContext* c, std::int32_t from_list) {
  opt::WorkArea& w = opt::work_area(*c);
  qoinse(c, opt::current_level(*c).sco_set.data(), opt::sco_set_bytes);
  // Tables numbered earlier lie below first and are not touched by the averaging.
  const std::int32_t first = w.sco_count;
  std::int32_t unknown = 0;
  std::int64_t sum = 0;
  std::int32_t count = 0;
  for (std::int32_t cell = from_list; cell != 0; cell = get_word(*c, cell, ws::cell_next)) {
    qoasco(c, get_word(*c, cell, ws::cell_element), &unknown, &sum, &count, 1);
  }
  if (unknown == 0) return;
  const auto average = count > 0 ? static_cast<std::int32_t>(sum / count) : opt::default_cardinality;
  for (std::int32_t sco = first; sco < w.sco_count; ++sco) {
    const std::int32_t reference = w.scos[static_cast<std::size_t>(sco)].table_reference;
    if (get_word(*c, reference, tr::cardinality) == -1) set_word(*c, reference, tr::cardinality, average);
  }
}

// Numbers the tables under one FROM item depth first, the preserved operand before the other. The
// caller must have initialised the level's sco_set and the three totals, which add up over several
// calls.
void qoasco(CompileContext* c, std::int32_t item, std::int32_t* unknown, std::int64_t* sum, std::int32_t* count,
            std::int32_t join_side) {
  opt::WorkArea& w = opt::work_area(*c);
  const std::int32_t form = get_word(*c, item, te::form);
  if (form == te::form_code::joined) {
    qoasco(c, get_word(*c, item, te::preserved_operand), unknown, sum, count, join_side);
    // The other operand gets join_side 0 and the preserved one inherits, so only the first table
    // reached in a FROM item keeps 1. For (A join B) join C, with A and then the inner join
    // preserved, the sides are 1, 0, 0; qoiper begins a join order group at each 1.
    qoasco(c, get_word(*c, item, te::other_operand), unknown, sum, count, 0);
    const std::int32_t on = get_word(*c, item, te::condition);
    if (on != 0) {
      // The condition is linked back to its join and pushed once the tables of both operands have
      // their numbers.
      set_word(*c, on, tavik::compiler::expr::table_expression, item);
      tavik::compiler::traversal_push(*c, 1, 0, on);
    }
    return;
  }
  if (form != te::form_code::primary) return;
  // Tested before the number is used, since it indexes scos.
  if (w.sco_count >= opt::sco_limit) tavik::compiler::limit_exceeded(*c, opt::err::too_many_tables);
  const std::int32_t reference = get_word(*c, item, te::table_reference);
  const std::int32_t sco = w.sco_count;
  set_word(*c, reference, tr::word_148, sco);
  const std::int32_t cardinality = get_word(*c, reference, tr::cardinality);
  if (cardinality != -1) {
    *sum += cardinality;
    ++*count;
  } else {
    *unknown = 1;
  }
  qoamse(c, opt::current_level(*c).sco_set.data(), sco);
  w.scos[static_cast<std::size_t>(sco)] = {reference, join_side};
  ++w.sco_count;
}

// Numbers the one table of a statement without a FROM list to average over. The item must be of
// primary form, as its table reference is read directly afterwards.
void qotbsc(CompileContext* c, std::int32_t item) {
  qoinse(c, opt::current_level(*c).sco_set.data(), opt::sco_set_bytes);
  std::int32_t unknown = 0;
  std::int64_t sum = 0;
  std::int32_t count = 0;
  qoasco(c, item, &unknown, &sum, &count, 1);
  const std::int32_t reference = get_word(*c, item, te::table_reference);
  if (get_word(*c, reference, tr::cardinality) == -1) set_word(*c, reference, tr::cardinality, opt::default_cardinality);
}

// Puts subquery, with all that is chained to it, in front of target's chain: T to X, given S to U,
// becomes T to S to U to X. The subquery must not be 0, since the last added node is needed.
void qocato(CompileContext* c, std::int32_t target, std::int32_t subquery) {
  const std::int32_t owner = blocks_chain_owner(*c, target);
  const std::int32_t chain_word = blocks_chain_word(*c, owner);
  const std::vector<std::int32_t> existing = blocks_chain(*c, get_word(*c, owner, chain_word));
  const std::vector<std::int32_t> added = blocks_chain(*c, subquery);
  for (std::int32_t n : added) {
    // A node already chained, or target itself, would close a ring: adding A to T, A, B would link
    // B back to A.
    if (n == target || std::find(existing.begin(), existing.end(), n) != existing.end()) return;
  }
  const std::int32_t last = blocks_chain_owner(*c, added.back());
  // The old head must be saved in the last added node before the owner's word is overwritten.
  set_word(*c, last, blocks_chain_word(*c, last), get_word(*c, owner, chain_word));
  set_word(*c, owner, chain_word, subquery);
}

// Appends an ORDER BY item for each select-list position that has none, after the existing ones:
// three columns ordered by position 2 end up ordered by 2, 1, 3. A nonzero no_check skips the
// collation comparison and leaves the added items with collation 0.
void qodsel(CompileContext* c, std::int32_t select_list, std::int32_t no_check) {
  namespace si = tavik::compiler::select_item;
  namespace ob = tavik::compiler::order_item;
  const std::int32_t statement = opt::work_area(*c).header.select_statement;
  std::int32_t position = 0;
  for (std::int32_t cell = select_list; cell != 0; cell = get_word(*c, cell, ws::cell_next)) {
    ++position;
    const std::int32_t item = get_word(*c, cell, ws::cell_element);
    const std::int32_t value = get_word(*c, item, si::kind) == si::kind_code::value ? get_word(*c, item, si::word_2) : 0;
    const std::int32_t collation = value != 0 ? get_word(*c, value, tavik::compiler::expr::collation) : 0;
    bool present = false;
    // Read again for each column, because the previous one may have stored a new list head.
    const std::int32_t order_by = get_word(*c, statement, stmt::cursor_spec::order_by);
    for (std::int32_t o = order_by; o != 0 && !present; o = get_word(*c, o, ws::cell_next)) {
      const std::int32_t existing = get_word(*c, o, ws::cell_element);
      if (get_word(*c, existing, ob::select_position) != position) continue;
      present = true;
      if (no_check == 0 && get_word(*c, existing, ob::collation) != collation) {
        tavik::compiler::report(*c, nullptr, "QRT", opt::err::order_by_collation, tavik::compiler::severity_error);
      }
    }
    if (present) continue;
    const std::int32_t added = qqcoby(c, value, 0, 0);
    set_word(*c, added, ob::select_position, position);
    set_word(*c, added, ob::collation, no_check != 0 ? 0 : collation);
    set_word(*c, added, ob::coercibility, 2);
    set_word(*c, statement, stmt::cursor_spec::order_by, qqlapp(c, order_by, tavik::compiler::new_cell(*c, added, 0)));
  }
}
