// The best path of each table and the best order of a query block's tables. The entry
// arrays live on the stack as plain records: costing reads predicate groups and may leave
// through the phase trap.
#include "compiler/optgen/optimizer/join_search.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/optimizer/access_paths.h"
#include "compiler/optgen/optimizer/bit_sets.h"
#include "compiler/optgen/optimizer/join_order.h"
#include "compiler/optgen/optimizer/solutions.h"

using tavik::compiler::CompileContext;
namespace opt = tavik::compiler::optimizer;
namespace ap = tavik::compiler::optimizer::access_path;
namespace pk = tavik::compiler::optimizer::path_kind;
namespace tr = tavik::compiler::table_ref;
namespace ex = tavik::compiler::expr;
namespace st = tavik::compiler::stmt;

namespace {

// Before a plan is recorded, the plan's path and read-order words of a table reference hold
// the path the MIN/MAX rewrite presets (an access path record number).
constexpr std::int32_t search_preset_path = opt::plan::index_id;
constexpr std::int32_t search_preset_order = opt::plan::read_order;
// Marks of the column's table reference that exempt its columns from the key-change test.
constexpr std::int32_t search_exempt_low = 2;
constexpr std::int32_t search_exempt_high = 3;
// Costs beyond this stop accumulating.
constexpr float search_cost_cap = 1.7e29F;
constexpr std::int32_t search_exhaustive_limit = 6;

// 1 when one of the column references of the list is a key column of the path.
std::int32_t search_changes_key(CompileContext& c, std::int32_t record, std::int32_t list, bool assignments) {
  using tavik::compiler::get_word;
  for (std::int32_t cell = list; cell != 0; cell = get_word(c, cell, tavik::compiler::ws::cell_next)) {
    std::int32_t column = get_word(c, cell, tavik::compiler::ws::cell_element);
    if (assignments) column = get_word(c, column, ex::assign::target);
    if (column == 0 || get_word(c, column, ex::kind) != ex::kind_code::column) continue;
    if (qomise(&c, opt::access_path_key_set(c, record), get_word(c, column, ex::column::ordinal)) == 0) continue;
    const std::int32_t reference = get_word(c, column, ex::column::table_reference);
    const std::int32_t mark = reference != 0 ? get_word(c, reference, tr::attribute) : 0;
    if (mark != search_exempt_low && mark != search_exempt_high) return 1;
  }
  return 0;
}

using EntryArray = std::array<opt::SolutionEntry, opt::sco_limit>;

// Read cost and Read card. of the entries in order; entry(i) gives position i's entry.
template <class EntryAt>
void search_read_cost(std::int32_t n, const EntryAt& entry, float* cost, float* card) {
  float read_cost = 0.0F;
  float read_card = 1.0F;
  for (std::int32_t i = 0; i < n && read_cost <= search_cost_cap && read_card <= search_cost_cap; ++i) {
    const opt::SolutionEntry& e = entry(i);
    read_cost += (e.accost + e.facost) * read_card;
    read_card = static_cast<float>(e.rows) * read_card * e.sf;
  }
  *cost = read_cost;
  *card = read_card;
}

// The entries of the exhaustive search. An entry depends on its table and on the set of
// tables placed before it, nothing else: the predicate records still pending at a position
// are those whose tables are not all placed before it. So each pair of a free table and a
// set of the other free tables is built once, however many of the m! orders share it, and
// every order is costed exactly as a rebuild of all its entries would cost it.
constexpr std::int32_t search_prefix_sets = 1 << (search_exhaustive_limit - 1);
static_assert(search_prefix_sets <= 32, "one bit per prefix set in a 32-bit word");

struct SearchPaths {
  std::array<opt::SolutionEntry, search_exhaustive_limit * search_prefix_sets> entries;
  std::array<std::uint32_t, search_exhaustive_limit> built;  // per free table, a bit per set before it
};

// The set of the free tables before `table` (a bit per table), without the table's own bit.
std::int32_t search_prefix_index(std::uint32_t before, std::int32_t table) {
  const std::uint32_t below = before & ((1U << table) - 1U);
  return static_cast<std::int32_t>(below | ((before >> (table + 1)) << table));
}

// Every order of the join order groups (qonper), the entries of `best` holding the given
// order and its cost; `best` ends with the cheapest, ties keeping the earlier order.
[[gnu::noinline]] void search_every_order(CompileContext& c, std::int32_t first, std::int32_t n,
                                          opt::SolutionEntry* best, std::int32_t* tables, float* cost,
                                          float* card) {
  opt::WorkArea& w = opt::work_area(c);
  const std::int32_t m = n - first;
  // The free tables are numbered by their place in the given order.
  std::array<std::int32_t, search_exhaustive_limit> free_scos{};
  std::copy(tables + first, tables + n, free_scos.begin());
  const auto number = [&](std::int32_t sco) {
    return static_cast<std::int32_t>(std::find(free_scos.begin(), free_scos.begin() + m, sco) -
                                     free_scos.begin());
  };
  static_assert(std::is_trivially_destructible_v<SearchPaths>);
  SearchPaths paths;
  paths.built.fill(0);
  std::array<const opt::SolutionEntry*, opt::sco_limit> order;  // the entry at each position
  std::uint32_t before = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    order[static_cast<std::size_t>(i)] = &best[i];
    if (i < first) continue;
    const std::int32_t t = i - first;
    const std::int32_t p = search_prefix_index(before, t);
    paths.entries[static_cast<std::size_t>(t * search_prefix_sets + p)] = best[i];
    paths.built[static_cast<std::size_t>(t)] |= 1U << p;
    before |= 1U << t;
  }
  std::int32_t changed = 0;
  std::int32_t count = 0;
  while (qonper(&c, &changed, &count, tables + first) == 1) {
    ++opt::search_counts().orders;
    before = 0;
    std::int32_t applied = -1;  // positions whose entries the search sets hold; -1 not started
    for (std::int32_t i = first; i < n; ++i) {
      const std::int32_t t = number(tables[i]);
      const std::int32_t p = search_prefix_index(before, t);
      opt::SolutionEntry& entry = paths.entries[static_cast<std::size_t>(t * search_prefix_sets + p)];
      if ((paths.built[static_cast<std::size_t>(t)] >> p & 1U) == 0) {
        // The pending and placed sets as qogsol holds them at this position.
        if (applied < 0) {
          opt::start_join_order(c);
          applied = 0;
        }
        for (; applied < i; ++applied) {
          qorsse(&c, w.pending.data(), order[static_cast<std::size_t>(applied)]->applied.data());
          qoamse(&c, w.placed.data(), order[static_cast<std::size_t>(applied)]->sco);
        }
        qobpth(&c, tables[i], &entry);
        paths.built[static_cast<std::size_t>(t)] |= 1U << p;
      }
      order[static_cast<std::size_t>(i)] = &entry;
      before |= 1U << t;
    }
    float trial_cost = 0.0F;
    float trial_card = 0.0F;
    search_read_cost(
        n, [&](std::int32_t i) -> const opt::SolutionEntry& { return *order[static_cast<std::size_t>(i)]; },
        &trial_cost, &trial_card);
    if (trial_cost < *cost) {
      for (std::int32_t i = first; i < n; ++i) best[i] = *order[static_cast<std::size_t>(i)];
      *cost = trial_cost;
      *card = trial_card;
    }
  }
}

}  // namespace

opt::SearchCounts& opt::search_counts() {
  thread_local SearchCounts counts;
  return counts;
}

std::int32_t qodidx(CompileContext* c, std::int32_t record) {
  using tavik::compiler::get_word;
  const std::int32_t kind = opt::access_path_record(*c, record)[ap::kind];
  if (kind == pk::primary || kind == pk::internal_primary) return 0;
  const opt::WorkArea& w = opt::work_area(*c);
  const std::int32_t statement = get_word(*c, c->root, st::root::statement);
  if (w.header.statement_kind == opt::statement_kind::update) {
    return search_changes_key(*c, record, get_word(*c, statement, st::update::assignments), true);
  }
  if (w.header.statement_kind == opt::statement_kind::select && w.header.current_level == 0 &&
      get_word(*c, statement, st::kind) == st::kind_code::cursor_spec) {
    return search_changes_key(*c, record, get_word(*c, statement, st::cursor_spec::update_columns), false);
  }
  return 0;
}

void qobpth(CompileContext* c, std::int32_t sco, opt::SolutionEntry* entry) {
  using tavik::compiler::get_word;
  const std::int32_t node = opt::work_area(*c).scos[static_cast<std::size_t>(sco)].table_reference;
  const std::int32_t table_id = get_word(*c, node, tr::table_id);
  const std::int32_t preset = get_word(*c, node, search_preset_path);
  float accost = 0.0F;
  float facost = 0.0F;
  if (preset != -1 && preset != table_id) {
    qogpth(c, sco, qogixp(c, preset), entry, get_word(*c, node, search_preset_order));
    qorcst(c, sco, entry, &accost, &facost);
  } else {
    const std::int32_t named = get_word(*c, node, tr::index_hint);
    static_assert(std::is_trivially_destructible_v<opt::SolutionEntry>);
    opt::SolutionEntry candidate{};
    bool have = false;
    for (std::int32_t k = 0; qogpth(c, sco, k, &candidate, 0) == 1; ++k) {
      const std::int32_t* path = opt::access_path_record(*c, candidate.record);
      if (named != 0 && path[ap::index_id] == named) {
        float a = 0.0F;
        float f = 0.0F;
        qorcst(c, sco, &candidate, &a, &f);
        *entry = candidate;
        accost = 1.0F;
        facost = 0.001F;
        have = true;
        break;
      }
      const bool own = path[ap::kind] == pk::primary || path[ap::kind] == pk::internal_primary;
      if (qodidx(c, candidate.record) == 1) continue;
      if (!own && qoemse(c, candidate.start.data()) == 1 && qoemse(c, candidate.skip.data()) == 1) continue;
      float a = 0.0F;
      float f = 0.0F;
      qorcst(c, sco, &candidate, &a, &f);
      if (!have || a + f < accost + facost) {
        *entry = candidate;
        accost = a;
        facost = f;
        have = true;
      }
    }
  }
  entry->sco = sco;
  entry->rows = get_word(*c, node, tr::cardinality);
  entry->sf = qogsfp(c, entry->applied.data());
  entry->accost = accost;
  entry->facost = facost;
}

void opt::start_join_order(CompileContext& c) {
  WorkArea& w = work_area(c);
  const LevelRecord& level = w.levels[static_cast<std::size_t>(w.header.current_level)];
  qoinse(&c, w.pending.data(), member_set_bytes);
  for (std::int32_t r = level.first_record; r < w.filling; ++r) {
    const PredicateRecord& record = w.records[static_cast<std::size_t>(r)];
    if (record.clause_state == 0 || record.outer_reference == 0) qoamse(&c, w.pending.data(), r);
  }
  qoinse(&c, w.placed.data(), sco_set_bytes);
}

void qogsol(CompileContext* c, std::int32_t* tables, opt::SolutionEntry* entries, std::int32_t n, std::int32_t from,
            std::int32_t to, float* cost, float* card) {
  opt::WorkArea& w = opt::work_area(*c);
  opt::start_join_order(*c);
  const std::int32_t low = std::min(from, to);
  const std::int32_t high = std::max(from, to);
  for (std::int32_t i = 0; i < n; ++i) {
    if (i >= low && i <= high) qobpth(c, tables[i], &entries[i]);
    qorsse(c, w.pending.data(), entries[i].applied.data());
    qoamse(c, w.placed.data(), entries[i].sco);
  }
  search_read_cost(
      n, [&](std::int32_t i) -> const opt::SolutionEntry& { return entries[i]; }, cost, card);
}

void qobsol(CompileContext* c, std::int32_t first, std::int32_t n, opt::SolutionEntry* best, std::int32_t* tables,
            std::int32_t* n_out, float* cost, float* card) {
  opt::WorkArea& w = opt::work_area(*c);
  *n_out = n;
  qogsol(c, tables, best, n, first, n - 1, cost, card);
  const std::int32_t m = n - first;
  if (w.header.keep_order != 0 || m < 2) return;
  qoiper(c, m, tables + first);
  if (m <= search_exhaustive_limit) {
    search_every_order(*c, first, n, best, tables, cost, card);
    return;
  }
  const std::int32_t g = w.order_group_count;
  if (g < 2) return;
  EntryArray work;
  std::copy(best, best + n, work.begin());
  float trial_cost = 0.0F;
  float trial_card = 0.0F;
  // Group at each position, and the list positions each group covers in the current order.
  std::array<std::uint16_t, opt::sco_limit> order{};
  for (std::int32_t p = 0; p < g; ++p) order[static_cast<std::size_t>(p)] = static_cast<std::uint16_t>(p);
  const auto group_range = [&](std::int32_t at, std::int32_t* lo, std::int32_t* hi) {
    std::int32_t position = 0;
    for (std::int32_t p = 0; p < g; ++p) {
      std::int32_t size = 0;
      std::size_t i = 0;
      for (std::int32_t seen = 0; seen < order[static_cast<std::size_t>(p)]; ++i) {
        if (w.order_groups[i] == opt::order_group_end) ++seen;
      }
      for (; w.order_groups[i] != opt::order_group_end; ++i) ++size;
      if (p == at) *lo = position;
      position += size;
      if (p == at) *hi = position - 1;
    }
  };
  const std::int32_t patience = m * (m - 1) / 2;
  std::int32_t failures = 0;
  std::int32_t i = 0;
  std::int32_t j = 1;
  while (failures < patience) {
    ++opt::search_counts().interchanges;
    std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
    opt::write_group_order(*c, order.data(), tables + first);
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    std::int32_t unused = 0;
    group_range(i, &lo, &unused);
    group_range(j, &unused, &hi);
    qogsol(c, tables, work.data(), n, first + lo, first + hi, &trial_cost, &trial_card);
    if (trial_cost < *cost) {
      std::copy(work.begin() + first + lo, work.begin() + first + hi + 1, best + first + lo);
      *cost = trial_cost;
      *card = trial_card;
      failures = 0;
      i = 0;
      j = 1;
      continue;
    }
    std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
    opt::write_group_order(*c, order.data(), tables + first);
    std::copy(best + first + lo, best + first + hi + 1, work.begin() + first + lo);
    ++failures;
    if (++j == g) {
      ++i;
      j = i + 1;
      if (i >= g - 1) {
        i = 0;
        j = 1;
      }
    }
  }
}
