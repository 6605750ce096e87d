// Level-2 restriction lists: the check of a condition's shape, its conversion into
// conjunctive normal form and the writing of the rows through the restriction adapters.
#include "compiler/ddlexec/regen/restriction_lists.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "compiler/ddlexec/adapters/ddl_adapters.h"
#include "compiler/ddlexec/analysis/definition_analysis.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/values/traversal.h"
#include "compiler/front/workspace/compile_context.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler::ddl {
namespace restriction_detail {

namespace k = expr::kind_code;

constexpr std::int32_t internal_conversion = -19207;
constexpr std::int32_t internal_empty_stack = -19243;
// Restriction row values of a value that is no text.
constexpr std::int32_t null_length = -1;
constexpr std::int32_t user_length = -2;
// The connective of a row: it begins a clause, or it is a further alternative of it.
constexpr std::int32_t begins_clause = k::and_;
constexpr std::int32_t alternative = k::or_;

// Steps of the walks over the traversal stack.
constexpr std::int32_t step_examine = 1;
constexpr std::int32_t step_combine = 2;

bool is_comparison(std::int32_t kind) {
  return (kind >= k::eq && kind <= k::ge) || kind == k::below_prefix_bound || kind == k::not_below_prefix_bound;
}
bool is_predicate(std::int32_t kind) { return is_comparison(kind) || kind == k::like || kind == k::is_null; }
bool is_connective(std::int32_t kind) { return kind == k::and_ || kind == k::or_; }
bool is_column(std::int32_t kind) { return kind == k::column || kind == k::domain_value; }
bool is_constant(std::int32_t kind) { return kind == k::literal || kind == k::session_value; }

std::int32_t kind_of(CompileContext& c, std::int32_t node) { return node != 0 ? get_word(c, node, expr::kind) : -1; }

// The node itself, or the operand of a holder node.
std::int32_t through_holder(CompileContext& c, std::int32_t node) {
  return kind_of(c, node) == k::holder ? get_word(c, node, expr::operand) : node;
}

// The parser writes a LIKE with a constant prefix as (range of the prefix) AND LIKE, the
// outer node keeping the LIKE node: the range follows from the LIKE and its bounds are no
// values a row can hold, so the lists take the LIKE alone, in either polarity.
std::int32_t predicate_seen(CompileContext& c, std::int32_t node) {
  if (!is_connective(kind_of(c, node))) return node;
  const std::int32_t like = get_word(c, node, expr::binary::third);
  return like != 0 && kind_of(c, like) == k::like ? like : node;
}

// One restriction row of a predicate: what the writers hand to the adapters.
struct Row {
  std::int32_t column = 0;  // the column or VALUE node
  std::int32_t operator_kind = 0;
  std::int32_t flag1 = 0;
  std::int32_t flag2 = 0;
  std::int32_t length = 0;
  std::array<std::uint8_t, restriction_value_bytes + 1> value{};
  bool storable = true;  // the column and value are of the shapes a row can hold
  bool too_long = false; // the value needs more than restriction_value_bytes
};

// The value of an operand: unary signs followed, a USER, NULL or literal at the bottom.
void read_value(CompileContext& c, std::int32_t operand, Row& row) {
  std::int32_t minus = 0;
  std::int32_t node = operand;
  while (kind_of(c, node) == k::unary_plus || kind_of(c, node) == k::unary_minus) {
    if (kind_of(c, node) == k::unary_minus) ++minus;
    node = get_word(c, node, expr::operand);
  }
  switch (kind_of(c, node)) {
    case k::session_value: row.length = user_length; return;
    case k::null_value: row.length = null_length; return;
    case k::literal: break;
    default:
      row.storable = false;
      return;
  }
  const std::string_view text = literal_bytes(c, node);
  const bool negative = minus % 2 != 0;
  const auto needed = static_cast<std::int32_t>(text.size()) + (negative ? 1 : 0);
  row.too_long = needed > restriction_value_bytes;
  std::size_t used = 0;
  if (negative) row.value[used++] = '-';
  const std::size_t room = static_cast<std::size_t>(restriction_value_bytes) + (negative ? 1 : 0) - used;
  const std::size_t copied = std::min(text.size(), room);
  std::copy_n(text.begin(), copied, row.value.begin() + static_cast<std::ptrdiff_t>(used));
  row.length = static_cast<std::int32_t>(used + copied);
}

Row row_of(CompileContext& c, std::int32_t predicate) {
  Row row;
  const std::int32_t kind = kind_of(c, predicate);
  if (kind == k::like) {
    row.operator_kind = k::like;
    row.flag1 = get_word(c, predicate, expr::like::negated);
    row.flag2 = get_word(c, predicate, expr::like::like4);
    row.column = get_word(c, predicate, expr::like::value);
    read_value(c, get_word(c, predicate, expr::like::pattern), row);
  } else if (kind == k::is_null) {
    row.operator_kind = get_word(c, predicate, expr::predicate::negated) != 0 ? k::ne : k::eq;
    row.column = get_word(c, predicate, expr::predicate::operand);
    row.length = null_length;
  } else {
    const std::int32_t left = get_word(c, predicate, expr::binary::left);
    const std::int32_t right = get_word(c, predicate, expr::binary::right);
    const std::int32_t seen_left = through_holder(c, left);
    if (is_column(kind_of(c, seen_left))) {
      row.operator_kind = kind;
      row.column = seen_left;
      read_value(c, right, row);
    } else {
      // Written the other way round: the column on the right, the comparison mirrored.
      static constexpr std::array<std::int32_t, 6> mirrored = {k::eq, k::ne, k::gt, k::lt, k::ge, k::le};
      row.operator_kind = kind >= k::eq && kind <= k::ge ? mirrored[static_cast<std::size_t>(kind - k::eq)] : kind;
      row.column = right;
      read_value(c, seen_left, row);
    }
  }
  if (!is_column(kind_of(c, row.column))) row.storable = false;
  return row;
}

// Calls f with every predicate under the AND and OR nodes of the condition, left to right.
template <typename F>
void for_each_predicate(CompileContext& c, std::int32_t condition, F&& f) {
  const std::int32_t base = c.traversal_depth;
  traversal_push(c, step_examine, 0, condition);
  TraversalEntry e{};
  while (c.traversal_depth > base && traversal_pop(c, e)) {
    e.node = predicate_seen(c, e.node);
    if (is_connective(kind_of(c, e.node))) {
      traversal_push(c, step_examine, 0, get_word(c, e.node, expr::binary::right));
      traversal_push(c, step_examine, 0, get_word(c, e.node, expr::binary::left));
    } else {
      f(e.node);
    }
  }
}

// The shape check: true when every node of the condition is of a kind a list can hold.
bool acceptable(CompileContext& c, std::int32_t condition) {
  const std::int32_t base = c.traversal_depth;
  const auto refuse = [&] {
    c.traversal_depth = base;
    return false;
  };
  // The sub-action marks a node that lies beneath a unary sign.
  traversal_push(c, step_examine, 0, condition);
  TraversalEntry e{};
  while (c.traversal_depth > base && traversal_pop(c, e)) {
    const std::int32_t node = predicate_seen(c, e.node);
    const std::int32_t kind = kind_of(c, node);
    const bool signed_operand = e.sub_action != 0;
    if (is_connective(kind)) {
      traversal_push(c, step_examine, e.sub_action, get_word(c, node, expr::binary::right));
      traversal_push(c, step_examine, e.sub_action, get_word(c, node, expr::binary::left));
    } else if (kind == k::unary_plus || kind == k::unary_minus) {
      traversal_push(c, step_examine, 1, get_word(c, node, expr::operand));
    } else if (is_comparison(kind)) {
      const std::int32_t left = get_word(c, node, expr::binary::left);
      const std::int32_t right = get_word(c, node, expr::binary::right);
      const std::int32_t l = kind_of(c, left);
      const std::int32_t r = kind_of(c, right);
      if ((is_column(l) && is_column(r)) || (is_constant(l) && is_constant(r))) return refuse();
      if (r == k::null_value) {
        if (!is_column(l)) return refuse();
        continue;
      }
      traversal_push(c, step_examine, e.sub_action, right);
      traversal_push(c, step_examine, e.sub_action, left);
    } else if (kind == k::like || kind == k::is_null) {
      const std::int32_t first = get_word(c, node, kind == k::like ? expr::like::value : expr::predicate::operand);
      if (!is_column(kind_of(c, first))) return refuse();
    } else if (is_column(kind)) {
      if (signed_operand) return refuse();
    } else if (kind == k::holder) {
      traversal_push(c, step_examine, e.sub_action, get_word(c, node, expr::operand));
    } else if (!is_constant(kind)) {
      return refuse();
    }
  }
  // Every predicate must also make a row as it stands: a column on one side, a constant on
  // the other, and a value that a row holds whole (a cut value would restrict differently
  // from the condition).
  bool rows_ok = true;
  for_each_predicate(c, condition, [&](std::int32_t predicate) {
    const Row row = row_of(c, predicate);
    if (!row.storable || row.too_long) rows_ok = false;
  });
  return rows_ok;
}

void free_entry(RestrictionArea& a, std::int32_t e) {
  a.entries[static_cast<std::size_t>(e)].node = 0;
  --a.in_use;
  a.free_hint = std::min(a.free_hint, e);
}

RestrictionEntry& entry(RestrictionArea& a, std::int32_t e) { return a.entries[static_cast<std::size_t>(e)]; }

// Hands every row of the list to `write`, which answers the catalog's status; the first
// status that `stop` accepts ends the writing.
template <typename Write, typename Stop>
std::int32_t write_rows(CompileContext& c, RestrictionArea& a, std::int32_t first, Write&& write, Stop&& stop) {
  for (std::int32_t clause = first; clause != no_entry; clause = entry(a, clause).next_clause) {
    std::int32_t connective = begins_clause;
    for (std::int32_t p = clause; p != no_entry; p = entry(a, p).next_alternative) {
      Row row = row_of(c, entry(a, p).node);
      const std::int32_t status = write(row, connective);
      if (stop(status)) return status;
      connective = alternative;
    }
  }
  return 0;
}

}  // namespace restriction_detail
}  // namespace tavik::compiler::ddl

using namespace tavik::compiler;
using namespace tavik::compiler::ddl;
namespace rd = tavik::compiler::ddl::restriction_detail;

void qrinpo(CompileContext* context, RestrictionArea* area) {
  for (auto& e : area->entries) e = {0, no_entry, no_entry};
  area->free_hint = 0;
  area->in_use = 0;
  context->restriction_depth = 0;
}

std::int32_t qranod(RestrictionArea* area) {
  RestrictionArea& a = *area;
  const std::int32_t taken = a.free_hint;
  std::int32_t next = taken + 1;
  while (next < restriction_entries && rd::entry(a, next).node != 0) ++next;
  // The hint must find a free entry above the one taken: the last free entry stays.
  if (taken >= restriction_entries || next >= restriction_entries) return no_entry;
  rd::entry(a, taken) = {0, no_entry, no_entry};
  ++a.in_use;
  a.free_hint = next;
  return taken;
}

std::int32_t qrande(RestrictionArea* area, std::int32_t left, std::int32_t right) {
  std::int32_t last = left;
  while (rd::entry(*area, last).next_clause != no_entry) last = rd::entry(*area, last).next_clause;
  rd::entry(*area, last).next_clause = right;
  return left;
}

std::int32_t qrore(RestrictionArea* area, std::int32_t left, std::int32_t right) {
  RestrictionArea& a = *area;
  std::int32_t first = no_entry;
  std::int32_t last_clause = no_entry;
  for (std::int32_t lc = left; lc != no_entry; lc = rd::entry(a, lc).next_clause) {
    for (std::int32_t rc = right; rc != no_entry; rc = rd::entry(a, rc).next_clause) {
      // A new clause: copies of the left clause's predicates, then of the right one's.
      std::int32_t previous = no_entry;
      for (const std::int32_t source_clause : {lc, rc}) {
        for (std::int32_t p = source_clause; p != no_entry; p = rd::entry(a, p).next_alternative) {
          const std::int32_t copy = qranod(area);
          if (copy == no_entry) return no_entry;
          rd::entry(a, copy).node = rd::entry(a, p).node;
          if (previous != no_entry) {
            rd::entry(a, previous).next_alternative = copy;
          } else if (last_clause != no_entry) {
            rd::entry(a, last_clause).next_clause = copy;
            last_clause = copy;
          } else {
            first = last_clause = copy;
          }
          previous = copy;
        }
      }
    }
  }
  for (const std::int32_t list : {left, right}) {
    for (std::int32_t clause = list; clause != no_entry;) {
      const std::int32_t next_clause = rd::entry(a, clause).next_clause;
      for (std::int32_t p = clause; p != no_entry;) {
        const std::int32_t next = rd::entry(a, p).next_alternative;
        rd::free_entry(a, p);
        p = next;
      }
      clause = next_clause;
    }
  }
  return first;
}

void qrspsh(CompileContext* context, std::int32_t entry) {
  context->restriction_stack[static_cast<std::size_t>(context->restriction_depth++)] = entry;
}

std::int32_t qrspop(CompileContext* context) {
  if (context->restriction_depth <= 0) internal_error(*context, "QRT: qrspop", rd::internal_empty_stack);
  return context->restriction_stack[static_cast<std::size_t>(--context->restriction_depth)];
}

std::int32_t qrcel2(CompileContext* context, RestrictionArea* area, std::int32_t* first, std::int32_t condition,
                    std::int32_t complement) {
  CompileContext& c = *context;
  qrinpo(context, area);
  const std::int32_t base = c.traversal_depth;
  const auto fail = [&] {
    c.traversal_depth = base;
    c.restriction_depth = 0;
    return 0;
  };
  traversal_push(c, rd::step_examine, 0, condition);
  TraversalEntry e{};
  while (c.traversal_depth > base && traversal_pop(c, e)) {
    e.node = rd::predicate_seen(c, e.node);
    const std::int32_t kind = rd::kind_of(c, e.node);
    if (e.action == rd::step_combine) {
      const std::int32_t right = qrspop(context);
      const std::int32_t left = qrspop(context);
      // A check's tree holds the complement: its AND is the condition's OR.
      const bool as_and = (kind == expr::kind_code::and_) == (complement == 0);
      const std::int32_t combined = as_and ? qrande(area, left, right) : qrore(area, left, right);
      if (combined == no_entry) return fail();
      qrspsh(context, combined);
      if (area->in_use >= restriction_entry_limit) return fail();
    } else if (rd::is_connective(kind)) {
      traversal_push(c, rd::step_combine, 0, e.node);
      traversal_push(c, rd::step_examine, 0, get_word(c, e.node, expr::binary::right));
      traversal_push(c, rd::step_examine, 0, get_word(c, e.node, expr::binary::left));
    } else if (rd::is_predicate(kind)) {
      const std::int32_t taken = qranod(area);
      if (taken == no_entry) return fail();
      rd::entry(*area, taken).node = e.node;
      if (c.restriction_depth >= restriction_stack_entries) return fail();
      qrspsh(context, taken);
    } else {
      internal_error(c, "QRT: qrcel2", rd::internal_conversion);
    }
  }
  *first = qrspop(context);
  return 1;
}

std::int32_t qrchl2(CompileContext* context, RestrictionArea* area, std::int32_t* first, std::int32_t condition,
                    std::int32_t complement) {
  if (!rd::acceptable(*context, condition)) return 0;
  return qrcel2(context, area, first, condition, complement);
}

void qrwl2v(CompileContext* context, std::int32_t* status, std::int32_t view_id, RestrictionArea* area,
            std::int32_t first) {
  CompileContext& c = *context;
  *status = rd::write_rows(
      c, *area, first,
      [&](rd::Row& row, std::int32_t connective) {
        const std::int32_t table_ref = get_word(c, row.column, expr::column::table_reference);
        std::int32_t table_id = table_ref != 0 ? get_word(c, table_ref, table_ref::table_id) : 0;
        std::int32_t column = get_word(c, row.column, expr::column::ordinal);
        std::int32_t view = view_id;
        std::int32_t answer = 0;
        qqdvwr(&c, &answer, &view, &table_id, &column, connective, row.operator_kind, row.flag1, row.flag2,
               &row.length, row.value.data());
        return answer;
      },
      [](std::int32_t answer) { return answer != 0; });
}

void qrwl2d(CompileContext* context, std::int32_t* status, std::int32_t domain_id, RestrictionArea* area,
            std::int32_t first) {
  CompileContext& c = *context;
  *status = rd::write_rows(
      c, *area, first,
      [&](rd::Row& row, std::int32_t connective) {
        std::int32_t domain = domain_id;
        std::int32_t answer = 0;
        qqdrst(&c, &answer, &domain, connective, row.operator_kind, row.flag1, row.flag2, &row.length,
               row.value.data());
        if (answer < 0) qqlabt(&c, answer);
        return answer;
      },
      [](std::int32_t answer) { return answer > 0; });
}
