// The cost of one access path: page reads estimated from the table's and the index's
// size, and predicate evaluations from the groups of the conditions applied.
#include <algorithm>
#include <array>
#include <cmath>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/optimizer/access_paths.h"
#include "compiler/optgen/optimizer/bit_sets.h"
#include "compiler/optgen/optimizer/join_order.h"
#include "compiler/optgen/optimizer/operands.h"
#include "compiler/optgen/optimizer/path_building.h"

using tavik::compiler::CompileContext;
namespace opt = tavik::compiler::optimizer;
namespace ap = tavik::compiler::optimizer::access_path;
namespace pk = tavik::compiler::optimizer::path_kind;
namespace tr = tavik::compiler::table_ref;

namespace {

// Share of a page kept free when rows are packed, and the overhead of a stored row.
constexpr double costs_fill = 0.8333;
constexpr double costs_row_overhead = 1.2;
constexpr double costs_entry_weight = 0.05;

double costs_roof(double x) { return qoroof(x); }

// The sum of the costs of a set of groups.
double costs_group_sum(CompileContext& c, const std::uint8_t* groups) {
  double sum = 0.0;
  opt::for_each_member(c, groups,
                       [&](std::int32_t g) { sum += opt::work_area(c).groups[static_cast<std::size_t>(g)].cost; });
  return sum;
}

// Pages read to find entries of one B-tree level count: the depth when the table gives none.
std::int32_t costs_depth(std::int32_t given, std::int32_t rows, std::int32_t rows_per_page) {
  if (given >= 0) return given;
  const std::int32_t fan_out = std::max(rows_per_page, 4);
  std::int32_t depth = 1;
  for (std::int32_t n = rows; n / fan_out > 1; n /= fan_out) ++depth;
  return depth;
}

std::int32_t costs_per_page(std::int32_t page, std::int32_t length) {
  return static_cast<std::int32_t>(std::trunc(page * costs_fill)) / std::max(length + 4, 1);
}

}  // namespace

void qorcst(CompileContext* c, std::int32_t sco, const opt::SolutionEntry* entry, float* accost, float* facost) {
  using tavik::compiler::get_word;
  const std::int32_t node = opt::work_area(*c).scos[static_cast<std::size_t>(sco)].table_reference;
  const std::int32_t rows = get_word(*c, node, tr::cardinality);
  const std::int32_t length = get_word(*c, node, tr::keylen);
  const std::int32_t x = get_word(*c, node, tr::reclen);
  const std::int32_t page = get_word(*c, node, tr::storage_statistics);
  const std::int32_t index_page = get_word(*c, node, tr::storage_statistics + 1);
  const double r = rows;

  const double pages_of_rows = costs_roof(qqsdiv(r * costs_row_overhead * x, page));
  const std::int32_t rows_per_page = std::max(costs_per_page(page, length), 1);
  const double data_pages = costs_roof(r / rows_per_page);
  const std::int32_t depth = costs_depth(get_word(*c, node, tr::storage_statistics + 2), rows, rows_per_page);

  // The groups of the entry tests serve their cost, the selectivity and the key factor. Many
  // candidates have no start, entry or row tests at all: an empty set of records has no
  // groups, its costs sum to 0 and its selectivity and key factor are 1, with no set built.
  const bool skips = qoemse(c, entry->skip.data()) == 0;
  const bool starts = qoemse(c, entry->start.data()) == 0;
  opt::GroupSet skip_groups;
  if (skips) qofsgs(c, entry->skip.data(), skip_groups.data());
  opt::GroupSet start_groups;
  if (starts) qofsgs(c, entry->start.data(), start_groups.data());
  const double start_cost = starts ? costs_group_sum(*c, start_groups.data()) : 0.0;
  const double skip_cost = skips ? costs_group_sum(*c, skip_groups.data()) : 0.0;
  const std::int32_t* path = opt::access_path_record(*c, entry->record);
  const std::int32_t key_count = std::max(path[ap::key_count], 1);

  double sf = 1.0;
  double kf = 1.0;
  opt::MergedGroups held;
  if (entry->unique_row != 0) {
    sf = rows > 0 ? 1.0 / r : 1.0;
    kf = sf;
  } else if (skips && opt::merge_groups(*c, skip_groups.data(), held)) {
    sf = opt::merged_selectivity(held);
    for (std::int32_t k = 0; k < held.count; ++k) {
      const opt::PredicateGroup& g = held.groups[static_cast<std::size_t>(k)];
      const double s = opt::bound_selectivity(g);
      kf *= (1.0 - s) * opt::mean_key_position(*c, sco, entry->record, g) / key_count + s;
    }
  } else if (skips) {
    opt::GroupSet merged;
    qorsgp(c, skip_groups.data(), merged.data());
    sf = opt::merged_selectivity(*c, merged.data());
    opt::for_each_member(*c, merged.data(), [&](std::int32_t g) {
      const double s = qosggp(c, g);
      kf *= (1.0 - s) * opt::mean_key_position(*c, sco, entry->record, g) / key_count + s;
    });
    qodsgp(c, merged.data());
  }

  const double delivered = costs_roof(r * sf);
  const double examined = std::min(2.0 * delivered, kf * r);

  double pages = 0.0;
  const std::int32_t kind = path[ap::kind];
  if (kind == pk::primary || kind == pk::internal_primary) {
    pages = std::max(costs_roof((pages_of_rows + data_pages) * kf), static_cast<double>(depth));
  } else {
    const double index_rows = path[ap::entry_count];
    const double index_area = costs_roof(qqsdiv(index_rows * costs_row_overhead * path[ap::x_length], index_page));
    const double index_pages =
        costs_roof(index_rows / std::max(1, costs_per_page(index_page, path[ap::entry_length])));
    const float descent = static_cast<float>(depth) * 0.5F + 0.5F;
    pages = costs_roof((index_pages + index_area) * kf) + costs_roof(static_cast<double>(descent) * examined);
    const double least = path[ap::index_only] == 0 ? 2.0 * depth : depth;
    pages = std::max(pages, least);
  }

  // The row tests cheapest first: each group is evaluated on the rows the earlier ones keep.
  double row_tests = 0.0;
  double kept = 1.0;
  const bool scans = qoemse(c, entry->scan.data()) == 0;
  opt::GroupSet scan_groups;
  if (scans) qofsgs(c, entry->scan.data(), scan_groups.data());
  if (scans && opt::merge_groups(*c, scan_groups.data(), held)) {
    // qososc's sort over the copies: its exchanges, on ranks computed once.
    std::array<double, opt::MergedGroups::capacity> rank;
    std::array<std::int32_t, opt::MergedGroups::capacity> list;
    const std::int32_t n = held.count;
    for (std::int32_t k = 0; k < n; ++k) {
      rank[static_cast<std::size_t>(k)] = opt::join_order_rank(held.groups[static_cast<std::size_t>(k)]);
      list[static_cast<std::size_t>(k)] = k;
    }
    for (bool swapped = true; swapped;) {
      swapped = false;
      for (std::int32_t k = 0; k + 1 < n; ++k) {
        const auto a = static_cast<std::size_t>(k);
        if (rank[a] - rank[a + 1] > opt::rank_margin) {
          std::swap(rank[a], rank[a + 1]);
          std::swap(list[a], list[a + 1]);
          swapped = true;
        }
      }
    }
    for (std::int32_t k = 0; k < n; ++k) {
      const opt::PredicateGroup& g = held.groups[static_cast<std::size_t>(list[static_cast<std::size_t>(k)])];
      row_tests += g.cost * kept;
      kept *= opt::bound_selectivity(g);
    }
  } else if (scans) {
    opt::GroupSet merged_scan;
    qorsgp(c, scan_groups.data(), merged_scan.data());
    // Filled by qogsgl up to its count; left uncleared, as costing runs once per candidate path.
    std::array<std::int32_t, opt::group_limit + 1> list;
    qogsgl(c, merged_scan.data(), list.data());
    qososc(c, list.data());
    for (std::int32_t i = 1; i <= list[0]; ++i) {
      const auto g = static_cast<std::size_t>(list[static_cast<std::size_t>(i)]);
      row_tests += opt::work_area(*c).groups[g].cost * kept;
      kept *= qosggp(c, list[static_cast<std::size_t>(i)]);
    }
    qodsgp(c, merged_scan.data());
  }

  *accost = static_cast<float>(pages + costs_entry_weight * examined);
  *facost = static_cast<float>(delivered * row_tests + 0.5 * (delivered + examined) * skip_cost + start_cost);
}
