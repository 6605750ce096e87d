// Predicate-group lists for costing and the join order groups of the order search. The
// permutation keeps only trivially destructible locals: a group selectivity read while
// sorting may leave through the phase trap.
#include "compiler/optgen/optimizer/join_order.h"

#include <cmath>
#include <algorithm>
#include <array>
#include <utility>

#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/optgen/optimizer/access_paths.h"
#include "compiler/optgen/optimizer/bit_sets.h"
#include "compiler/optgen/optimizer/operands.h"

using tavik::compiler::CompileContext;
namespace opt = tavik::compiler::optimizer;

namespace {

double join_order_rank(CompileContext* c, std::int32_t group) {
  const opt::WorkArea& w = opt::work_area(*c);
  const double selectivity = qosggp(c, group);
  return qqsdiv(static_cast<double>(w.groups[static_cast<std::size_t>(group)].cost), 1.0 - selectivity);
}

// Writes the tables of the join order groups at sequence slots lo..hi of the order given (a
// group per slot) over `tables`, and the range of list positions whose table changed: low =
// -1 when none did. The slots before lo hold the groups they held when the list was written.
void join_order_write(const opt::WorkArea& w, const std::uint16_t* order, std::int32_t lo, std::int32_t hi,
                      std::int32_t* tables, std::int32_t* low, std::int32_t* high) {
  std::int32_t out = 0;
  for (std::int32_t p = 0; p < lo; ++p) {
    const std::size_t group = order[p];
    out += w.group_start[group + 1] - w.group_start[group] - 1;
  }
  *low = -1;
  *high = -1;
  for (std::int32_t p = lo; p <= hi; ++p) {
    for (std::size_t i = w.group_start[order[p]]; w.order_groups[i] != opt::order_group_end; ++i, ++out) {
      const std::int32_t sco = w.order_groups[i];
      if (tables[out] == sco) continue;
      tables[out] = sco;
      if (*low < 0) *low = out;
      *high = out;
    }
  }
}

// join_order_write of the one slot p when every group holds one table: the slot is list
// position p. Slots are given in ascending order; low and high widen to take a changed one.
void join_order_write_single(const opt::WorkArea& w, const std::uint16_t* order, std::int32_t p,
                             std::int32_t* tables, std::int32_t* low, std::int32_t* high) {
  const std::int32_t sco = w.order_groups[w.group_start[order[p]]];
  if (tables[p] == sco) return;
  tables[p] = sco;
  if (*low < 0) *low = p;
  *high = p;
}

// The members of a bit set as a counted list.
void join_order_list(CompileContext& c, const std::uint8_t* set, std::int32_t* list) {
  std::int32_t n = 0;
  opt::for_each_member(c, set, [&](std::int32_t member) { list[++n] = member; });
  list[0] = n;
}

}  // namespace

void qofsgs(CompileContext* c, const std::uint8_t* records, std::uint8_t* groups) {
  const opt::WorkArea& w = opt::work_area(*c);
  // Costing asks this for every set of every candidate path: the group set is cleared and
  // filled here rather than through a call per member.
  groups[0] = static_cast<std::uint8_t>(opt::group_set_bytes);
  std::fill_n(groups + 1, opt::group_set_bytes, std::uint8_t{0});
  opt::for_each_member(*c, records, [&](std::int32_t r) {
    const std::int32_t g = w.records[static_cast<std::size_t>(r)].group;
    if (g < 0 || g >= 8 * opt::group_set_bytes)
      tavik::compiler::internal_error(*c, "QOP: qoamse", opt::err::member_range);
    groups[1 + g / 8] |= static_cast<std::uint8_t>(1U << (g % 8));
  });
}

float qogsfp(CompileContext* c, const std::uint8_t* records) {
  // No records, no groups: what the merge of no groups gives, with no set built.
  if (qoemse(c, records) == 1) return 1.0F;
  opt::GroupSet groups;
  qofsgs(c, records, groups.data());
  return qossgp(c, groups.data());
}

void qogsgl(CompileContext* c, const std::uint8_t* groups, std::int32_t* list) { join_order_list(*c, groups, list); }

void qoglfl(CompileContext* c, const std::int32_t* groups, std::int32_t* records) {
  const opt::WorkArea& w = opt::work_area(*c);
  std::int32_t n = 0;
  for (std::int32_t i = 1; i <= groups[0]; ++i) {
    const opt::PredicateGroup& g = w.groups[static_cast<std::size_t>(groups[i])];
    opt::for_each_member(*c, g.members.data(), [&](std::int32_t r) { records[++n] = r; });
  }
  records[0] = n;
}

void qososc(CompileContext* c, std::int32_t* groups) {
  const std::int32_t n = groups[0];
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (std::int32_t i = 1; i < n; ++i) {
      if (join_order_rank(c, groups[i]) - join_order_rank(c, groups[i + 1]) > opt::rank_margin) {
        std::swap(groups[i], groups[i + 1]);
        swapped = true;
      }
    }
  }
}

double qoroof(double x) {
  const double whole = std::trunc(x);
  return whole == x ? whole : whole + 1.0;
}

double opt::join_order_rank(const PredicateGroup& group) {
  const double selectivity = bound_selectivity(group);
  return qqsdiv(static_cast<double>(group.cost), 1.0 - selectivity);
}

double opt::mean_key_position(CompileContext& c, std::int32_t sco, std::int32_t record, std::int32_t group) {
  return mean_key_position(c, sco, record, work_area(c).groups[static_cast<std::size_t>(group)]);
}

double opt::mean_key_position(CompileContext& c, std::int32_t sco, std::int32_t record,
                              const PredicateGroup& group) {
  const WorkArea& w = work_area(c);
  const std::int32_t first = qonise(&c, group.members.data(), -1);
  if (first < 0) return -1.0;
  const PredicateRecord& r = w.records[static_cast<std::size_t>(first)];
  const bool first_side = qonise(&c, r.compared.data(), -1) == sco;
  const std::uint8_t* columns = first_side ? r.first_columns.data() : r.second_columns.data();
  double sum = 0.0;
  std::int32_t n = 0;
  for_each_member(c, columns, [&](std::int32_t column) {
    sum += qogfld(&c, record, column);
    ++n;
  });
  return n == 0 ? -1.0 : sum / n;
}

void qososk(CompileContext* c, std::int32_t* groups, std::int32_t record, std::int32_t sco) {
  const opt::WorkArea& w = opt::work_area(*c);
  const std::int32_t n = groups[0];
  // The key of each group is computed once; an insertion sort keeps equal keys in order.
  std::array<double, opt::group_limit + 1> means;  // filled up to n below
  for (std::int32_t i = 1; i <= n; ++i) {
    means[static_cast<std::size_t>(i)] = opt::mean_key_position(*c, sco, record, groups[i]);
  }
  const auto before = [&](std::int32_t i, std::int32_t j) {
    const double a = means[static_cast<std::size_t>(i)];
    const double b = means[static_cast<std::size_t>(j)];
    if (a != b) return a < b;
    return w.groups[static_cast<std::size_t>(groups[i])].cost < w.groups[static_cast<std::size_t>(groups[j])].cost;
  };
  for (std::int32_t i = 2; i <= n; ++i) {
    for (std::int32_t j = i; j > 1 && before(j, j - 1); --j) {
      std::swap(groups[j], groups[j - 1]);
      std::swap(means[static_cast<std::size_t>(j)], means[static_cast<std::size_t>(j - 1)]);
    }
  }
}

void qosost(CompileContext* c, std::int32_t* groups, std::int32_t record, std::int32_t sco) {
  qososk(c, groups, record, sco);
}

void qostol(CompileContext* c, const std::uint8_t* records, std::int32_t* list) { join_order_list(*c, records, list); }

void qoiper(CompileContext* c, std::int32_t m, const std::int32_t* tables) {
  opt::WorkArea& w = opt::work_area(*c);
  std::int32_t g = 0;
  std::size_t at = 0;
  for (std::int32_t i = 0; i < m; ++i) {
    const auto sco = static_cast<std::size_t>(tables[i]);
    // Every top-level FROM item begins a group; the first table always does.
    if (i > 0 && w.scos[sco].join_side == 1) w.order_groups[at++] = opt::order_group_end;
    if (i == 0 || w.scos[sco].join_side == 1) ++g;
    w.order_groups[at++] = static_cast<std::uint16_t>(sco);
  }
  if (m > 0) w.order_groups[at] = opt::order_group_end;
  w.order_group_count = g;
  // The start of every group's list, and past the last one, which the orders written read.
  std::uint16_t start = 0;
  for (std::int32_t k = 0; k < g; ++k) {
    w.group_start[static_cast<std::size_t>(k)] = start;
    while (w.order_groups[start] != opt::order_group_end) ++start;
    ++start;
  }
  w.group_start[static_cast<std::size_t>(g)] = start;
  w.order_groups_single = m == g ? 1U : 0U;
  for (std::int32_t k = 0; k < g; ++k) {
    w.group_position[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(k);
    w.position_group[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(k);
  }
}

void opt::write_group_order(CompileContext& c, const std::uint16_t* order, std::int32_t* tables) {
  std::int32_t low = 0;
  std::int32_t high = 0;
  const WorkArea& w = work_area(c);
  join_order_write(w, order, 0, w.order_group_count - 1, tables, &low, &high);
}

void opt::write_group_exchange(CompileContext& c, const std::uint16_t* order, std::int32_t i, std::int32_t j,
                               std::int32_t* tables) {
  std::int32_t low = -1;
  std::int32_t high = -1;
  const WorkArea& w = work_area(c);
  if (w.order_groups_single != 0) {
    join_order_write_single(w, order, i, tables, &low, &high);
    join_order_write_single(w, order, j, tables, &low, &high);
  } else {
    join_order_write(w, order, i, j, tables, &low, &high);
  }
}

std::int32_t qonper(CompileContext* c, std::int32_t* first, std::int32_t* count, std::int32_t* tables) {
  opt::WorkArea& w = opt::work_area(*c);
  const std::int32_t g = w.order_group_count;
  auto& at_position = w.position_group;
  auto& of_group = w.group_position;
  // The sequence slots whose group changed.
  std::int32_t lo = g;
  std::int32_t hi = -1;
  for (std::int32_t k = 0;; ++k) {
    const std::int32_t last = g - 1 - k;
    if (last <= k) return 0;
    const std::uint16_t other = opt::step_group_order(at_position, of_group, k, last);
    lo = std::min({lo, k, static_cast<std::int32_t>(other)});
    hi = std::max({hi, k, static_cast<std::int32_t>(other)});
    if (at_position[static_cast<std::size_t>(k)] == k && at_position[static_cast<std::size_t>(last)] == last) continue;
    // The groups are laid out by the group-to-position array read as a sequence: this walks
    // every order of the groups exactly once, starting from the one written.
    std::int32_t low = -1;
    std::int32_t high = -1;
    if (k == 0 && w.order_groups_single != 0) {
      // Most steps exchange the groups of sequence slots 0 and `other` and nothing else; with
      // one table per group the slots between them keep their tables at the same positions.
      join_order_write_single(w, of_group.data(), 0, tables, &low, &high);
      join_order_write_single(w, of_group.data(), other, tables, &low, &high);
    } else {
      join_order_write(w, of_group.data(), lo, hi, tables, &low, &high);
    }
    *first = low < 0 ? 0 : low;
    *count = low < 0 ? 0 : high - low + 1;
    return 1;
  }
}
