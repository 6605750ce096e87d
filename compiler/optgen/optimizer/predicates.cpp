// Predicate evaluation and selectivity (predicates.h).
#include "compiler/optgen/optimizer/predicates.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/optimizer/bit_sets.h"
#include "compiler/optgen/optimizer/operands.h"

using tavik::compiler::CompileContext;
using tavik::compiler::get_word;
namespace opt = tavik::compiler::optimizer;
namespace ok = tavik::compiler::optimizer::operand_kind;
namespace ek = tavik::compiler::expr::kind_code;

namespace {

constexpr std::string_view predicates_tag = "QOP: qorsem";

// Rule numbers by left operand kind, right operand kind and comparison class
// ('=', '<>', greater, less).
constexpr std::array<std::array<std::array<std::int32_t, 4>, 4>, 4> rultab = {{
    {{{3, 6, 11, 10}, {1, 4, 8, 7}, {1, 4, 9, 9}, {1, 4, 9, 9}}},
    {{{1, 4, 7, 8}, {2, 5, 9, 9}, {2, 5, 9, 9}, {2, 5, 9, 9}}},
    {{{1, 4, 9, 9}, {2, 5, 9, 9}, {2, 5, 9, 9}, {2, 5, 9, 9}}},
    {{{1, 4, 9, 9}, {2, 5, 9, 9}, {2, 5, 9, 9}, {2, 5, 9, 9}}},
}};

// The statistics of a column entry's column: range and distinct count (-1 not known).
struct ColumnStatistics {
  double low;
  double high;
  std::int32_t distinct;
};

// Empty when the column has no statistics record. A record alone does not make every value usable:
// distinct may still be -1 and low may equal high, which the rules test for before they divide.
// The doubles are copied with memcpy, which asks no double alignment of the workspace bytes.
std::optional<ColumnStatistics> predicates_statistics(CompileContext& c, const opt::OperandEntry& e) {
  const std::int32_t node = e.words[opt::column_node];
  const std::int32_t stats = get_word(c, node, tavik::compiler::expr::column::statistics);
  if (stats == 0) return std::nullopt;
  ColumnStatistics s{};
  const std::uint8_t* bytes = qqwsad(&c, stats);
  std::memcpy(&s.low, bytes + tavik::compiler::column_stats::low_byte, sizeof s.low);
  std::memcpy(&s.high, bytes + tavik::compiler::column_stats::high_byte, sizeof s.high);
  s.distinct = get_word(c, stats, tavik::compiler::column_stats::cardinality);
  return s;
}

// Clamps in double and narrows afterwards, so a value outside the column's range gives exactly 0
// or 1 and not a share beyond them.
float predicates_clamp(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

// a's share of its range: (from - to) / (high - low) of a's range, clamped.
float predicates_share(double numerator, const ColumnStatistics& a) { return predicates_clamp(qqsdiv(numerator, a.high - a.low)); }

// Takes the parts of a's range below b.low and above b.high away from 1. The result depends on the
// order of the arguments: for a = 0..100 and b = 0..50 it is 0.5, but with the two exchanged it is
// 1. For disjoint ranges one part clamps to 1 and the result is 0.
float predicates_overlap(const ColumnStatistics& a, const ColumnStatistics& b) {
  const float below = predicates_share(b.low - a.low, a);
  const float above = predicates_share(a.high - b.high, a);
  return predicates_clamp(1.0 - below - above);
}

// A distinct count that a division may use; 0 counts as not known.
float predicates_one_of(std::int32_t distinct) {
  return distinct >= 1 ? static_cast<float>(qqsdiv(1.0, distinct)) : 0.001F;
}

float predicates_equal_columns(const std::optional<ColumnStatistics>& a, const std::optional<ColumnStatistics>& b) {
  if (!a || !b) return 0.001F;
  if (a->distinct == -1 && b->distinct == -1) return 0.001F;
  if (a->distinct >= 1 && b->distinct >= 1 && a->low != a->high && b->low != b->high) {
    return std::min(static_cast<float>(qqsdiv(predicates_overlap(*a, *b), b->distinct)),
                    static_cast<float>(qqsdiv(predicates_overlap(*b, *a), a->distinct)));
  }
  // Reached when one count is not known or a range is a single point. The maximum passes over a -1
  // on one side: counts 100 and -1 give 0.01.
  return predicates_one_of(std::max(a->distinct, b->distinct));
}

// Assumes values spread evenly over both ranges. A value of a below b's range is less for certain;
// one inside it is less than the part of b above a's range and than half of the part they share.
// For a = 0..100 and b = 50..150 that is 0.5 + (0.5 * 0.5 + 0.5) * 0.5 = 0.875. Equal ranges give
// 0.5.
float predicates_less_columns(const std::optional<ColumnStatistics>& a, const std::optional<ColumnStatistics>& b) {
  if (!a || !b || a->low == a->high || b->low == b->high) return 0.51F;
  const float below = predicates_share(b->low - a->low, *a);
  const float o1 = predicates_overlap(*a, *b);
  const float o2 = predicates_overlap(*b, *a);
  const float above = predicates_clamp(qqsdiv(b->high - a->high, b->high - b->low));
  return predicates_clamp(below + (o2 * 0.5F + above) * o1);
}

// Rules that read one column do not ask which side it stood on, because rultab already exchanges 7
// and 8 when the constant is on the left. With K in 10..110, 50 < K takes rule 8 and gives (110 -
// 50) / 100 = 0.6, the same as K > 50.
float predicates_rule(CompileContext& c, std::int32_t rule, const opt::OperandEntry& l, const opt::OperandEntry& r) {
  const opt::OperandEntry& column = l.kind == ok::column ? l : r;
  const opt::OperandEntry& other = l.kind == ok::column ? r : l;
  const auto statistics = [&] { return predicates_statistics(c, column); };
  const auto range_rule = [&](bool below) {
    const auto s = statistics();
    // A range of one point would make the divisor 0, so it takes the same default as missing
    // statistics.
    if (!s || s->high == s->low) return 0.51F;
    const double value = opt::constant_value(other);
    return predicates_share(below ? value - s->low : s->high - value, *s);
  };
  switch (rule) {
    case 1:
    case 4: {
      // The constant is not compared with the column's range: with 100 distinct values, equality
      // gives 0.01 even for a constant outside the range.
      const auto s = statistics();
      const float equal = s && s->distinct != -1 ? predicates_one_of(s->distinct) : 0.001F;
      return rule == 1 ? equal : 1.0F - equal;
    }
    case 2: return 0.001F;
    case 3: return qosr3(&c, &l, &r);
    case 5: return 0.999F;
    case 6: return 1.0F - qosr3(&c, &l, &r);
    case 7: return range_rule(true);
    case 8: return range_rule(false);
    case 9: return 0.51F;
    case 10: return qosr10(&c, &l, &r);
    case 11: return qosr11(&c, &l, &r);
    default: tavik::compiler::internal_error(c, predicates_tag, opt::err::rule_number);
  }
}

// A CASE result is a plain value to whichever operator consumes it, so its special kind ends here
// and the rule table needs no row for it.
opt::OperandEntry predicates_pop(CompileContext& c) {
  opt::OperandEntry e{};
  qospop(&c, &e);
  if (e.kind == ok::case_result) e.kind = ok::unknown_value;
  return e;
}

// Relies on the six comparison codes being contiguous, from eq to ge.
bool predicates_is_comparison(std::int32_t op) { return op >= ek::eq && op <= ek::ge; }

// A settled subquery has the unknown_not_parameter word set to 1, so it does not count as fixed
// and a range comparison with it gets no key.
bool predicates_fixed_value(const opt::OperandEntry& e) {
  return e.kind == ok::constant || (e.kind == ok::unknown_value && e.words[opt::unknown_not_parameter] == 0);
}

bool predicates_sco_known(std::int32_t sco) { return sco >= 0 && sco < opt::sco_limit; }

// A constant subquery is evaluated once when its level's query opens: its cost goes
// there and it reads as a value.
void predicates_settle_subquery(opt::WorkArea& w, opt::OperandEntry& e) {
  if (e.kind != ok::subquery) return;
  w.header.scalar_subquery = 1;
  const std::int32_t level = e.words[opt::subquery_level];
  // Without a level there is no opening to charge: the entry stays a subquery and its full cost is
  // added to the comparison's own.
  if (level == -1) return;
  w.levels[static_cast<std::size_t>(level)].at_open_cost += e.cost;
  e.kind = ok::unknown_value;
  e.words[opt::unknown_not_parameter] = 1;
  e.cost = 0.001F;
}

// Collects what one comparison says about its operands' tables until the group and the record are
// filled. The keys stay -1 unless an ordering comparison with a fixed value sets them; qorsem
// empties the three sets before use.
struct Bounds {
  opt::ScoSet compared;
  opt::ScoSet lower;
  opt::ScoSet upper;
  std::int32_t key1 = -1;
  std::int32_t key2 = -1;
  bool to_lower = true;  // where a keyed selectivity goes
};

// What a comparison tells of a column operand; mirrored when the column is on the right.
void predicates_bound(CompileContext& c, const opt::PredicateRecord& record, std::int32_t op,
                      const opt::OperandEntry& column, const opt::OperandEntry& other, bool mirrored, Bounds& b) {
  if (column.kind != ok::column) return;
  const std::int32_t sco = column.words[opt::column_sco];
  if (!predicates_sco_known(sco)) return;
  // Reads the reference sets gathered since the last predicate, so this must run before qorsem
  // clears them. A table that is also in referenced_again gives neither a bound nor a compared
  // mark.
  if (qomise(&c, record.referenced_once.data(), sco) == 0 || qomise(&c, record.referenced_again.data(), sco) != 0 ||
      column.words[opt::column_on_clause] != 0) {
    return;
  }
  qoamse(&c, b.compared.data(), sco);
  const bool less = op == ek::lt || op == ek::le;
  const bool greater = op == ek::gt || op == ek::ge;
  // Equality bounds the column from both sides. With the column on the right the direction turns:
  // 50 < K is a less comparison, yet it gives K a lower bound.
  const bool lower = op == ek::eq || (mirrored ? less : greater);
  const bool upper = op == ek::eq || (mirrored ? greater : less);
  if (lower) qoamse(&c, b.lower.data(), sco);
  if (upper) qoamse(&c, b.upper.data(), sco);
  // Equality sets no key, so its selectivity is stored unkeyed. At most one of qorsem's two calls
  // gets here, since an operand cannot be both a column and a fixed value.
  if ((less || greater) && predicates_fixed_value(other)) {
    b.key1 = sco;
    b.key2 = column.words[opt::column_number];
    b.to_lower = lower;
  }
}

// Which column counts as first or second follows the members of the record's compared set, not the
// left and right side of the operator. The set must therefore be up to date before the call.
void predicates_note_columns(CompileContext& c, opt::PredicateRecord& record, const opt::OperandEntry& l,
                             const opt::OperandEntry& r) {
  const std::int32_t first = qonise(&c, record.compared.data(), -1);
  const std::int32_t second = first >= 0 ? qonise(&c, record.compared.data(), first) : -1;
  const auto note = [&](std::int32_t sco, opt::ScoSet& columns) {
    if (sco < 0) return;
    const opt::OperandEntry* e = l.kind == ok::column && l.words[opt::column_sco] == sco ? &l
                                 : r.kind == ok::column                                    ? &r
                                                                                           : nullptr;
    if (e != nullptr) qoamse(&c, columns.data(), e->words[opt::column_number]);
  };
  note(first, record.first_columns);
  note(second, record.second_columns);
}

}  // namespace

// Pops the operands, works out cost and selectivity in the operator's branch, updates the record
// being filled, and pushes one result. A predicate other than AND also gets a new group that holds
// its selectivity; a value only carries its cost upward.
void qorsem(CompileContext* c, std::int32_t op, std::int32_t negated) {
  opt::WorkArea& w = opt::work_area(*c);
  opt::OperandEntry r = predicates_pop(*c);
  // The right operand lies on top of the stack. For operators with one operand l stays a copy of
  // r, so the steps after the branches can read both.
  opt::OperandEntry l = r;
  opt::OperandEntry result{};
  result.kind = ok::predicate;
  // Negative on purpose: a branch that sets no cost is caught by the check before the result is
  // pushed.
  result.cost = -4999999.5F;
  qoinse(c, opt::group_set(result), opt::group_set_bytes);
  float s = 0.0F;
  const auto value = [&](float cost) {
    result.kind = ok::unknown_value;
    result.cost = cost;
    qoinse(c, opt::group_set(result), 1);
  };
  const auto second = [&] { l = predicates_pop(*c); };

  if (predicates_is_comparison(op)) {
    second();
    // Both sides are settled before the costs are added and the kinds looked up, because settling
    // changes the entry's cost and its kind.
    predicates_settle_subquery(w, l);
    predicates_settle_subquery(w, r);
    // The kinds index rultab directly, so anything outside its four rows, such as a predicate, has
    // to stop here.
    if (l.kind < ok::column || l.kind > ok::subquery || r.kind < ok::column || r.kind > ok::subquery) {
      tavik::compiler::internal_error(*c, predicates_tag, opt::err::operand_kind);
    }
    result.cost = l.cost + r.cost + 0.003F;
    const std::int32_t comparison_class = op == ek::eq ? 0 : op == ek::ne ? 1 : (op == ek::gt || op == ek::ge) ? 2 : 3;
    s = predicates_rule(*c, rultab[static_cast<std::size_t>(l.kind)][static_cast<std::size_t>(r.kind)]
                                  [static_cast<std::size_t>(comparison_class)],
                        l, r);
  } else if (op >= ek::assignment && op <= ek::concat) {
    second();
    value(l.cost + r.cost + 0.003F);
  } else if (op == ek::unary_plus) {
    value(r.cost);
  } else if (op == ek::unary_minus) {
    value(r.cost + 0.005F);
  } else if (op == ek::and_) {
    second();
    result.cost = l.cost + r.cost + 0.003F;
    // AND makes no group. The result carries the groups of both sides, so each conjunct keeps its
    // own selectivity and can be applied separately.
    std::memcpy(opt::group_set(result), opt::group_set(l), opt::group_set_bytes + 1);
    qoasse(c, opt::group_set(result), opt::group_set(r));
  } else if (op == ek::or_) {
    second();
    result.cost = l.cost + r.cost + 0.003F;
    // Both selectivities are read before their groups are dropped, and one new group then stands
    // for the whole OR, since neither side has to hold alone. K < 40 OR K > 60 with K in 10..110
    // gives 0.3 + 0.5 - 0.15 = 0.65.
    const float s1 = qossgp(c, opt::group_set(l));
    const float s2 = qossgp(c, opt::group_set(r));
    s = std::min(s1 + s2 - s1 * s2, 1.0F);
    qodsgp(c, opt::group_set(l));
    qodsgp(c, opt::group_set(r));
  } else if (op == ek::like) {
    second();
    result.cost = l.cost + r.cost + 0.015F;
    s = negated != 0 ? 0.99F : 0.01F;
  } else if (op == ek::exists) {
    const float rows = opt::word_float(r.words[opt::subquery_cardinality]);
    // One row is enough for EXISTS, so the cost is shared over the expected rows: a cost of 10
    // with 4 rows counts as 2. A grouped subquery, or a row count of -1 (not known), is charged in
    // full.
    result.cost = r.words[opt::subquery_grouped] == 0 && rows != -1.0F ? r.cost / (rows + 1.0F) : r.cost;
    s = std::clamp(rows, 0.1F, 0.9F);
    if (negated != 0) s = 1.0F - s;
    const std::int32_t level = r.words[opt::subquery_level];
    // When the subquery belongs to a level, its undivided cost moves to that level's opening and
    // each test keeps just a small charge.
    if (level != -1) {
      w.levels[static_cast<std::size_t>(level)].at_open_cost += r.cost;
      result.cost = 0.004F;
    }
  } else if (op == ek::is_null) {
    result.cost = r.cost + 0.003F;
    s = negated != 0 ? 0.99F : 0.01F;
  } else if ((op >= ek::count && op <= ek::min) || op == ek::cast) {
    value(r.cost);
  } else if (op == ek::case_) {
    second();
    value(r.cost);
    // Has to follow value(), which sets the kind to an unknown value.
    result.kind = ok::case_result;
  } else if (op == ek::when) {
    second();
    value(r.cost);
  } else if ((op >= ek::lower && op <= ek::trim) || (op >= ek::ascii_char && op <= ek::unicode_char) ||
             (op >= ek::char_length && op <= ek::position_of) || (op >= ek::ascii_code && op <= ek::week) ||
             (op >= ek::octet_length && op <= ek::unicode_code) || op == ek::function_call) {
    value(r.cost + 0.005F);
  } else if (op == ek::round || op == ek::mod || op == ek::truncate || op == ek::datan2 || op == ek::dpower) {
    second();
    value(l.cost + r.cost + 0.003F);
  } else if ((op >= ek::abs && op <= ek::sign) || (op >= ek::irand && op <= ek::dtan)) {
    value(r.cost + 0.003F);
  } else if (op == opt::cast_to_character) {
    // A CAST to a character type keeps a character column what it was, so that a
    // comparison on it still restricts the column's table.
    if (r.kind == ok::column && get_word(*c, r.words[opt::column_node], tavik::compiler::expr::type_class) ==
                                        tavik::compiler::ctype::character) {
      // The column goes back unchanged and the record is left alone, so the reference sets still
      // stand for the comparison that consumes it.
      qospsh(c, &r);
      return;
    }
    value(r.cost);
  } else {
    tavik::compiler::internal_error(*c, predicates_tag, opt::err::operator_kind);
  }

  opt::PredicateRecord& record = w.records[static_cast<std::size_t>(w.filling)];
  const bool simple = result.kind == ok::predicate && op != ek::and_ && op != ek::or_;
  if (simple) ++record.simple_predicates;

  Bounds b;
  for (opt::ScoSet* set : {&b.compared, &b.lower, &b.upper}) qoinse(c, set->data(), opt::sco_set_bytes);
  if (predicates_is_comparison(op)) {
    predicates_bound(*c, record, op, l, r, false, b);
    predicates_bound(*c, record, op, r, l, true, b);
  }
  if (simple) {
    if (record.simple_predicates == 1) {
      qoasse(c, record.lower_bound.data(), b.lower.data());
      qoasse(c, record.upper_bound.data(), b.upper.data());
      qoasse(c, record.compared.data(), b.compared.data());
    } else {
      // A second simple predicate in one record means that no single bound holds for the whole
      // condition, as in K < 40 OR K > 60, so the bounds are emptied.
      qoinse(c, record.lower_bound.data(), opt::sco_set_bytes);
      qoinse(c, record.upper_bound.data(), opt::sco_set_bytes);
      qolase(c, record.compared.data(), b.compared.data());
    }
    predicates_note_columns(*c, record, l, r);
  }
  // The tables are added to the record's total before the sets are cleared. After a value the sets
  // stay, so that in K + 1 < 5 the comparison still knows the tables its operands used.
  qoasse(c, record.referenced.data(), record.referenced_once.data());
  if (result.kind != ok::unknown_value) {
    qoinse(c, record.referenced_once.data(), opt::sco_set_bytes);
    qoinse(c, record.referenced_again.data(), opt::sco_set_bytes);
  }
  if (result.kind == ok::predicate && op != ek::and_) {
    if (s < 0.0F || s > 1.0F) tavik::compiler::internal_error(*c, predicates_tag, opt::err::selectivity_range);
    const std::int32_t g = qoaggp(c);
    qoamse(c, opt::group_set(result), g);
    opt::PredicateGroup& group = w.groups[static_cast<std::size_t>(g)];
    group.key1 = b.key1;
    group.key2 = b.key2;
    // An unkeyed selectivity goes to lower. A keyed one goes to the side it bounds, so K < 30
    // fills upper and K > 30 fills lower, and two groups with equal keys can be told apart as the
    // ends of one range.
    if (b.key1 == -1) {
      group.lower = s;
    } else if (b.to_lower) {
      group.lower = s;
    } else {
      group.upper = s;
    }
  }
  if (result.cost < 0.0F) tavik::compiler::internal_error(*c, predicates_tag, opt::err::negative_cost);
  qospsh(c, &result);
}

float qoolf(CompileContext* c, const opt::OperandEntry* a, const opt::OperandEntry* b) {
  const auto sa = predicates_statistics(*c, *a);
  const auto sb = predicates_statistics(*c, *b);
  // Without statistics on both sides the range of a is taken to lie wholly inside that of b.
  return sa && sb ? predicates_overlap(*sa, *sb) : 1.0F;
}

float qosr3(CompileContext* c, const opt::OperandEntry* a, const opt::OperandEntry* b) {
  return predicates_equal_columns(predicates_statistics(*c, *a), predicates_statistics(*c, *b));
}

float qosr10(CompileContext* c, const opt::OperandEntry* a, const opt::OperandEntry* b) {
  return predicates_less_columns(predicates_statistics(*c, *a), predicates_statistics(*c, *b));
}

// a > b is estimated as b < a, so both directions share one formula.
float qosr11(CompileContext* c, const opt::OperandEntry* a, const opt::OperandEntry* b) { return qosr10(c, b, a); }
