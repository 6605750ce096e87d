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
#include "compiler/optgen/optimizer/path_building.h"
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

// Adds position i's entry to the sums before it, as search_read_cost does.
void search_add_position(const opt::SolutionEntry& e, std::array<float, opt::sco_limit + 1>& cost_before,
                         std::array<float, opt::sco_limit + 1>& card_before, std::int32_t i) {
  const float read_cost = cost_before[static_cast<std::size_t>(i)];
  const float read_card = card_before[static_cast<std::size_t>(i)];
  cost_before[static_cast<std::size_t>(i + 1)] = read_cost + (e.accost + e.facost) * read_card;
  card_before[static_cast<std::size_t>(i + 1)] = static_cast<float>(e.rows) * read_card * e.sf;
}

// Whether building a path at the current level can mark its rows not unique.
bool search_builds_may_mark(CompileContext& c) {
  const opt::WorkArea& w = opt::work_area(c);
  const opt::LevelRecord& level = w.levels[static_cast<std::size_t>(w.header.current_level)];
  for (std::int32_t r = level.first_record; r < w.filling; ++r) {
    const std::int32_t condition = w.records[static_cast<std::size_t>(r)].condition;
    if (condition != 0 && opt::equality_loses_unique_rows(c, condition)) return true;
  }
  return false;
}

// Every order of the join order groups (qonper), the entries of `best` holding the given
// order and its cost; `best` ends with the cheapest, ties keeping the earlier order.
[[gnu::noinline]] void search_every_order(CompileContext& c, std::int32_t first, std::int32_t n,
                                          opt::SolutionEntry* best, std::int32_t* tables, float* cost,
                                          float* card) {
  opt::WorkArea& w = opt::work_area(c);
  // The free tables are numbered by their place in the given order.
  std::array<std::int8_t, opt::sco_limit> number;
  static_assert(std::is_trivially_destructible_v<SearchPaths>);
  SearchPaths paths;
  paths.built.fill(0);
  std::array<const opt::SolutionEntry*, opt::sco_limit> order;  // the entry at each position
  // The free tables before each free position, and after the last.
  std::array<std::uint32_t, search_exhaustive_limit + 1> before_at{};
  for (std::int32_t i = 0; i < n; ++i) {
    order[static_cast<std::size_t>(i)] = &best[i];
    if (i < first) continue;
    const std::int32_t t = i - first;
    number[static_cast<std::size_t>(tables[i])] = static_cast<std::int8_t>(t);
    const std::uint32_t before = before_at[static_cast<std::size_t>(t)];
    const std::int32_t p = search_prefix_index(before, t);
    paths.entries[static_cast<std::size_t>(t * search_prefix_sets + p)] = best[i];
    paths.built[static_cast<std::size_t>(t)] |= 1U << p;
    before_at[static_cast<std::size_t>(t + 1)] = before | 1U << t;
  }
  // search_read_cost kept position by position: the read cost and cardinality before each
  // position of the current order, and the position before which it stopped. An order
  // shares them up to the first position it changed, and the rest is added up as
  // search_read_cost adds it, so every order costs the same floats.
  std::array<float, opt::sco_limit + 1> cost_before;
  std::array<float, opt::sco_limit + 1> card_before;
  cost_before[0] = 0.0F;
  card_before[0] = 1.0F;
  std::int32_t summed = 0;
  for (; summed < n && cost_before[static_cast<std::size_t>(summed)] <= search_cost_cap &&
         card_before[static_cast<std::size_t>(summed)] <= search_cost_cap;
       ++summed) {
    search_add_position(*order[static_cast<std::size_t>(summed)], cost_before, card_before, summed);
  }
  // Each position adds a cost of at least 0, so an order whose cost before a position is
  // already no lower than the best cannot be chosen: it is left there, its later entries
  // neither built nor added up. Building an entry can mark the block's rows not unique, which
  // later entries read; while a condition of the level could do so, every order is built to
  // its end as before.
  const bool may_leave = w.header.no_unique_rows != 0 || !search_builds_may_mark(c);
  // Positions before `valid` hold the current order's entries; the sums are the current
  // order's up to position `summed`, where the last one stopped or was left.
  std::int32_t valid = n;
  std::int32_t changed = 0;
  std::int32_t count = 0;
  while (qonper(&c, &changed, &count, tables + first) == 1) {
    ++opt::search_counts().orders;
    // Only the positions the permutation changed take other entries: the ones after them
    // follow the same set of tables as before.
    const std::int32_t from = first + changed;
    const std::int32_t until = from + count;
    const std::int32_t start = std::min(from, valid);
    // Else the last order stopped or was left before the change: the same sum again.
    bool adding = summed >= start;
    if (!adding && may_leave) {
      valid = std::min(valid, from);
      continue;
    }
    std::int32_t applied = -1;  // positions whose entries the search sets hold; -1 not started
    std::int32_t i = start;
    bool left = false;
    for (; i < n; ++i) {
      const auto at = static_cast<std::size_t>(i);
      if (adding && (cost_before[at] > search_cost_cap || card_before[at] > search_cost_cap)) {
        adding = false;
        summed = i;
      } else if (adding && may_leave && cost_before[at] >= *cost) {
        summed = i;
        left = true;
        break;
      }
      if (i >= valid || (i >= from && i < until)) {
        const auto position = static_cast<std::size_t>(i - first);
        const std::int32_t t = number[static_cast<std::size_t>(tables[i])];
        const std::uint32_t before = before_at[position];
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
        order[at] = &entry;
        before_at[position + 1] = before | 1U << t;
      }
      if (adding) search_add_position(*order[at], cost_before, card_before, i);
    }
    if (left) {
      valid = i;
      continue;
    }
    valid = n;
    if (adding) summed = n;
    const float trial_cost = cost_before[static_cast<std::size_t>(summed)];
    if (trial_cost < *cost) {
      for (std::int32_t k = first; k < n; ++k) best[k] = *order[static_cast<std::size_t>(k)];
      *cost = trial_cost;
      *card = card_before[static_cast<std::size_t>(summed)];
    }
  }
}

// The entries the interchange search has built, by table and set of free tables before it
// (as in the exhaustive search, an entry depends on nothing else): a trial builds only the
// pairs no earlier trial met. Sets are kept as one word, so up to 64 free tables; once the
// store is full, entries are built each time as before.
constexpr std::int32_t search_cached_limit = 64;
constexpr std::int32_t search_store_entries = 128;
constexpr std::uint32_t search_store_slots = 256;  // a power of two above the entries

struct SearchStore {
  std::array<opt::SolutionEntry, search_store_entries> entries;
  std::array<std::uint64_t, search_store_entries> before;
  std::array<std::int32_t, search_store_entries> sco;
  std::array<std::int16_t, search_store_slots> slot;  // entry + 1; 0 empty
  std::int32_t used;
  std::array<std::int16_t, opt::sco_limit> number;  // of each free table; -1 for a fixed one
};

std::uint32_t search_store_hash(std::int32_t sco, std::uint64_t before) {
  const std::uint64_t h = (before ^ (static_cast<std::uint64_t>(sco) << 56)) * 0x9E3779B97F4A7C15ULL;
  return static_cast<std::uint32_t>(h >> 56) & (search_store_slots - 1);
}

// The slot of the pair: its entry's, or the empty one where it would go.
std::uint32_t search_store_slot(const SearchStore& s, std::int32_t sco, std::uint64_t before) {
  std::uint32_t k = search_store_hash(sco, before);
  for (;; k = (k + 1) & (search_store_slots - 1)) {
    const std::int32_t e = s.slot[k] - 1;
    if (e < 0) return k;
    if (s.sco[static_cast<std::size_t>(e)] == sco && s.before[static_cast<std::size_t>(e)] == before)
      return k;
  }
}

void search_store_add(SearchStore& s, std::uint32_t k, std::int32_t sco, std::uint64_t before,
                      const opt::SolutionEntry& entry) {
  if (s.used == search_store_entries) return;
  const auto e = static_cast<std::size_t>(s.used++);
  s.entries[e] = entry;
  s.sco[e] = sco;
  s.before[e] = before;
  s.slot[k] = static_cast<std::int16_t>(e + 1);
}

// The store's numbering of the free tables first..n-1, with the entries of the order written.
void search_store_start(SearchStore& s, const std::int32_t* tables, const opt::SolutionEntry* entries,
                        std::int32_t first, std::int32_t n) {
  s.used = 0;
  s.slot.fill(0);
  s.number.fill(-1);
  std::uint64_t before = 0;
  for (std::int32_t i = first; i < n; ++i) {
    s.number[static_cast<std::size_t>(tables[i])] = static_cast<std::int16_t>(i - first);
    search_store_add(s, search_store_slot(s, tables[i], before), tables[i], before, entries[i]);
    before |= std::uint64_t{1} << (i - first);
  }
}

// qogsol with the store: positions from..to take the entries met before, and only the
// others are built, over the pending and placed sets of the positions before them. When
// `may_leave`, a trial whose cost before a position is already no lower than `best` is left
// there (its cost that sum): it cannot be taken, and its later entries are not built.
void search_trial(CompileContext& c, SearchStore& s, const std::int32_t* tables, opt::SolutionEntry* entries,
                  std::int32_t n, std::int32_t from, std::int32_t to, float best, bool may_leave, float* cost,
                  float* card) {
  opt::WorkArea& w = opt::work_area(c);
  std::uint64_t before = 0;
  std::int32_t applied = -1;  // positions whose entries the sets hold; -1 not started
  // The sums of search_read_cost, added as each position's entry is known.
  float read_cost = 0.0F;
  float read_card = 1.0F;
  bool adding = true;
  for (std::int32_t i = 0; i < n; ++i) {
    if (adding && (read_cost > search_cost_cap || read_card > search_cost_cap)) adding = false;
    if (adding && may_leave && read_cost >= best) break;
    const std::int32_t sco = tables[i];
    if (i >= from && i <= to) {
      const std::uint32_t k = search_store_slot(s, sco, before);
      if (s.slot[k] != 0) {
        entries[i] = s.entries[static_cast<std::size_t>(s.slot[k] - 1)];
      } else {
        if (applied < 0) {
          opt::start_join_order(c);
          applied = 0;
        }
        for (; applied < i; ++applied) {
          qorsse(&c, w.pending.data(), entries[applied].applied.data());
          qoamse(&c, w.placed.data(), entries[applied].sco);
        }
        qobpth(&c, sco, &entries[i]);
        ++opt::search_counts().interchange_paths;
        search_store_add(s, k, sco, before, entries[i]);
      }
    }
    if (adding) {
      const opt::SolutionEntry& e = entries[i];
      read_cost += (e.accost + e.facost) * read_card;
      read_card = static_cast<float>(e.rows) * read_card * e.sf;
    }
    const std::int32_t t = s.number[static_cast<std::size_t>(sco)];
    if (t >= 0) before |= std::uint64_t{1} << t;
  }
  *cost = read_cost;
  *card = read_card;
}

// Pairs of join order groups exchanged while an exchange lowers the cost, until as many
// exchanges in a row as there are pairs brought nothing.
[[gnu::noinline]] void search_by_interchange(CompileContext& c, std::int32_t first, std::int32_t n,
                                             opt::SolutionEntry* best, std::int32_t* tables, float* cost,
                                             float* card) {
  opt::WorkArea& w = opt::work_area(c);
  const std::int32_t m = n - first;
  const std::int32_t g = w.order_group_count;
  if (g < 2) return;
  EntryArray work;
  std::copy(best, best + n, work.begin());
  static_assert(std::is_trivially_destructible_v<SearchStore>);
  SearchStore store;
  const bool reuse = m <= search_cached_limit && opt::interchange_reuses_paths();
  // As in the exhaustive search: trials may be left early unless a build could mark the
  // block's rows not unique.
  const bool may_leave = w.header.no_unique_rows != 0 || !search_builds_may_mark(c);
  if (reuse) search_store_start(store, tables, best, first, n);
  float trial_cost = 0.0F;
  float trial_card = 0.0F;
  // Group at each position, and the list positions each group covers in the current order.
  std::array<std::uint16_t, opt::sco_limit> order{};
  std::array<std::uint16_t, opt::sco_limit> size;  // tables of each group
  for (std::int32_t p = 0; p < g; ++p) {
    order[static_cast<std::size_t>(p)] = static_cast<std::uint16_t>(p);
    const auto at = static_cast<std::size_t>(p);
    size[at] = static_cast<std::uint16_t>(w.group_start[at + 1] - w.group_start[at] - 1);
  }
  const auto group_range = [&](std::int32_t at, std::int32_t* lo, std::int32_t* hi) {
    std::int32_t position = 0;
    for (std::int32_t p = 0; p < at; ++p) position += size[order[static_cast<std::size_t>(p)]];
    *lo = position;
    *hi = position + size[order[static_cast<std::size_t>(at)]] - 1;
  };
  const std::int32_t patience = m * (m - 1) / 2;
  std::int32_t failures = 0;
  std::int32_t i = 0;
  std::int32_t j = 1;
  while (failures < patience) {
    ++opt::search_counts().interchanges;
    std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
    opt::write_group_order(c, order.data(), tables + first);
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    std::int32_t unused = 0;
    group_range(i, &lo, &unused);
    group_range(j, &unused, &hi);
    if (reuse) {
      search_trial(c, store, tables, work.data(), n, first + lo, first + hi, *cost, may_leave, &trial_cost,
                   &trial_card);
    } else {
      qogsol(&c, tables, work.data(), n, first + lo, first + hi, &trial_cost, &trial_card);
      opt::search_counts().interchange_paths += hi - lo + 1;
    }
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
    opt::write_group_order(c, order.data(), tables + first);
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

}  // namespace

opt::SearchCounts& opt::search_counts() {
  thread_local SearchCounts counts;
  return counts;
}

bool& opt::interchange_reuses_paths() {
  thread_local bool reuses = true;
  return reuses;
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
  const bool costs_unused = opt::work_area(*c).costs_unused != 0;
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
    // The first candidate is costed only when a second one is met or its cost is read.
    bool costed = false;
    for (std::int32_t k = 0; qogpth(c, sco, k, &candidate, 0) == 1; ++k) {
      const std::int32_t* path = opt::access_path_record(*c, candidate.record);
      if (named != 0 && path[ap::index_id] == named) {
        float a = 0.0F;
        float f = 0.0F;
        qorcst(c, sco, &candidate, &a, &f);
        *entry = candidate;
        accost = 1.0F;
        facost = 0.001F;
        have = costed = true;
        break;
      }
      const bool own = path[ap::kind] == pk::primary || path[ap::kind] == pk::internal_primary;
      if (qodidx(c, candidate.record) == 1) continue;
      if (!own && qoemse(c, candidate.start.data()) == 1 && qoemse(c, candidate.skip.data()) == 1) continue;
      if (!have) {
        *entry = candidate;
        have = true;
        continue;
      }
      if (!costed) {
        qorcst(c, sco, entry, &accost, &facost);
        costed = true;
      }
      float a = 0.0F;
      float f = 0.0F;
      qorcst(c, sco, &candidate, &a, &f);
      if (a + f < accost + facost) {
        *entry = candidate;
        accost = a;
        facost = f;
      }
    }
    if (have && !costed && !costs_unused) qorcst(c, sco, entry, &accost, &facost);
  }
  entry->sco = sco;
  entry->rows = get_word(*c, node, tr::cardinality);
  entry->sf = costs_unused ? 1.0F : qogsfp(c, entry->applied.data());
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
  search_by_interchange(*c, first, n, best, tables, cost, card);
}
