// The best path of each table and the best order of a query block's tables. The entry
// arrays live on the stack as plain records: costing reads predicate groups and may leave
// through the phase trap.
#include "compiler/optgen/optimizer/join_search.h"

#include <algorithm>
#include <array>
#include <bit>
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
// order and its cost; `best` ends with the cheapest, ties keeping the earlier order. This
// serves the blocks where building an entry can mark the rows not unique, which later
// entries read: every order is then built to its end, in qonper's sequence.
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
  std::int32_t changed = 0;
  std::int32_t count = 0;
  while (qonper(&c, &changed, &count, tables + first) == 1) {
    ++opt::search_counts().orders;
    // Only the positions the permutation changed take other entries: the ones after them
    // follow the same set of tables as before.
    const std::int32_t from = first + changed;
    const std::int32_t until = from + count;
    // Else the last order stopped before the change: the same sum again.
    bool adding = summed >= from;
    std::int32_t applied = -1;  // positions whose entries the search sets hold; -1 not started
    for (std::int32_t i = from; i < n; ++i) {
      const auto at = static_cast<std::size_t>(i);
      if (adding && (cost_before[at] > search_cost_cap || card_before[at] > search_cost_cap)) {
        adding = false;
        summed = i;
      }
      if (i < until) {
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
    if (adding) summed = n;
    const float trial_cost = cost_before[static_cast<std::size_t>(summed)];
    if (trial_cost < *cost) {
      for (std::int32_t k = first; k < n; ++k) best[k] = *order[static_cast<std::size_t>(k)];
      *cost = trial_cost;
      *card = card_before[static_cast<std::size_t>(summed)];
    }
  }
}

// Where each order of g join order groups stands in the sequence qonper produces, found at
// compile time by running qonper's two arrays: the depth-first search below meets the orders
// in another sequence and breaks ties of cost by this one, as qonper's sequence would.
constexpr std::int32_t search_factorial(std::int32_t g) { return g <= 1 ? 1 : g * search_factorial(g - 1); }
constexpr std::int32_t search_orders_limit = search_factorial(search_exhaustive_limit);
using SearchGroupOrder = std::array<std::uint16_t, search_exhaustive_limit>;

// The order's place among every order of its g groups in lexicographic sequence.
constexpr std::int32_t search_lexical_rank(const SearchGroupOrder& order, std::int32_t g) {
  std::int32_t rank = 0;
  for (std::int32_t d = 0; d < g; ++d) {
    std::int32_t smaller = 0;
    for (std::int32_t j = d + 1; j < g; ++j)
      smaller += order[static_cast<std::size_t>(j)] < order[static_cast<std::size_t>(d)] ? 1 : 0;
    rank += smaller * search_factorial(g - 1 - d);
  }
  return rank;
}

struct SearchSequence {
  std::array<std::uint16_t, search_orders_limit> place;  // in qonper's sequence, by lexicographic rank
  SearchGroupOrder last;                                 // the last order qonper writes
  SearchGroupOrder position_group;                       // qonper's two arrays once it has ended
  SearchGroupOrder group_position;
};

constexpr SearchSequence search_sequence(std::int32_t g) {
  SearchSequence s{};
  SearchGroupOrder& at_position = s.position_group;
  SearchGroupOrder& of_group = s.group_position;
  for (std::int32_t k = 0; k < g; ++k) {
    at_position[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(k);
    of_group[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(k);
  }
  s.last = of_group;
  std::int32_t produced = 1;  // the order written, lexicographically first, comes first
  for (;;) {
    std::int32_t k = 0;
    for (;; ++k) {
      const std::int32_t last = g - 1 - k;
      if (last <= k) break;
      opt::step_group_order(at_position, of_group, k, last);
      if (at_position[static_cast<std::size_t>(k)] != k ||
          at_position[static_cast<std::size_t>(last)] != last)
        break;
    }
    if (g - 1 - k <= k) return s;
    s.place[static_cast<std::size_t>(search_lexical_rank(of_group, g))] =
        static_cast<std::uint16_t>(produced++);
    s.last = of_group;
  }
}

constexpr std::array<SearchSequence, search_exhaustive_limit + 1> search_sequences = {
    search_sequence(0), search_sequence(1), search_sequence(2), search_sequence(3),
    search_sequence(4), search_sequence(5), search_sequence(6)};
// Three groups come as 012, 102, 201, 021, 120, 210; lexicographically 012, 021, 102, 120, 201, 210.
static_assert(search_sequences[3].place[0] == 0 && search_sequences[3].place[1] == 3 &&
              search_sequences[3].place[2] == 1 && search_sequences[3].place[3] == 4 &&
              search_sequences[3].place[4] == 2 && search_sequences[3].place[5] == 5);

// Every order of the join order groups, met depth first in lexicographic order with the read
// cost of each prefix added once for all the orders that share it. The read cost before a
// position is a lower bound of every order that starts so: each later position adds
// (Accost + Facost) x Read card., of at least 0, and a float sum with a term of at least 0
// is no smaller. So a prefix whose cost already exceeds the best cannot lead to the best, nor
// tie with it, and its orders are not looked at. The best is the cheapest order, and among
// equal costs the one qonper's sequence reaches first: exactly the order that visiting
// qonper's sequence with "strictly cheaper replaces" keeps. A prefix whose cost equals the
// best is followed, since an order of equal cost earlier in that sequence may lie below.
// Entries are built over the same pending and placed sets and costed with the same floats as
// in qonper's sequence; only blocks whose builds cannot mark the rows not unique come here,
// so no entry depends on which were built before it.
struct SearchDepthFirst {
  // The arrays are filled before they are read: left uninitialised, not cleared per search.
  SearchDepthFirst(CompileContext& context, std::int32_t first_free, std::int32_t count,
                   opt::SolutionEntry* entries, float* cost, float* card)
      : c(context),
        w(opt::work_area(context)),
        first(first_free),
        n(count),
        best(entries),
        best_cost(cost),
        best_card(card),
        g(w.order_group_count),
        sequence(search_sequences[static_cast<std::size_t>(g)]) {}

  CompileContext& c;
  opt::WorkArea& w;
  std::int32_t first;
  std::int32_t n;
  opt::SolutionEntry* best;
  float* best_cost;
  float* best_card;
  std::int32_t best_place = 0;  // in qonper's sequence
  std::int32_t g;
  const SearchSequence& sequence;
  SearchPaths paths;
  std::array<const opt::SolutionEntry*, opt::sco_limit> order;  // the entry at each position
  std::array<std::int32_t, search_exhaustive_limit> sco;        // of each free table
  // The free tables of each group, in written order, and their count.
  std::array<std::array<std::int8_t, search_exhaustive_limit>, search_exhaustive_limit> members;
  std::array<std::int8_t, search_exhaustive_limit> size;
  // The pending and placed sets before each free position of the current order, held for
  // the positions up to sets_valid (counted from the first free one; -1 none).
  std::array<opt::MemberSet, search_exhaustive_limit> pending_at;
  std::array<opt::ScoSet, search_exhaustive_limit> placed_at;
  std::int32_t sets_valid = -1;

  // Position i's entry for free table t after the free tables `before`, built when first met.
  const opt::SolutionEntry* entry(std::int32_t t, std::uint32_t before, std::int32_t i) {
    const std::int32_t p = search_prefix_index(before, t);
    opt::SolutionEntry& e = paths.entries[static_cast<std::size_t>(t * search_prefix_sets + p)];
    std::uint32_t& built = paths.built[static_cast<std::size_t>(t)];
    if ((built >> p & 1U) == 0) {
      // The pending and placed sets as qogsol holds them at this position, carried on from
      // those of the positions before it that the current order still holds.
      if (sets_valid < 0) {
        opt::start_join_order(c);
        for (std::int32_t k = 0; k < first; ++k) {
          qorsse(&c, w.pending.data(), order[static_cast<std::size_t>(k)]->applied.data());
          qoamse(&c, w.placed.data(), order[static_cast<std::size_t>(k)]->sco);
        }
        pending_at[0] = w.pending;
        placed_at[0] = w.placed;
        sets_valid = 0;
      }
      const std::int32_t r = i - first;
      for (; sets_valid < r; ++sets_valid) {
        const auto q = static_cast<std::size_t>(sets_valid);
        const opt::SolutionEntry& before_q = *order[static_cast<std::size_t>(first + sets_valid)];
        pending_at[q + 1] = pending_at[q];
        qorsse(&c, pending_at[q + 1].data(), before_q.applied.data());
        placed_at[q + 1] = placed_at[q];
        qoamse(&c, placed_at[q + 1].data(), before_q.sco);
      }
      w.pending = pending_at[static_cast<std::size_t>(r)];
      w.placed = placed_at[static_cast<std::size_t>(r)];
      qobpth(&c, sco[static_cast<std::size_t>(t)], &e);
      built |= 1U << p;
    }
    return &e;
  }

  // The orders that place the groups not in `used` after the prefix: depth groups placed,
  // the free tables `before` at list positions up to `position`, the prefix's sums and
  // whether they still grow, and the lexicographic rank of its first order.
  void descend(std::int32_t depth, std::uint32_t used, std::uint32_t before, std::int32_t position,
               float read_cost, float read_card, bool adding, std::int32_t rank) {
    if (depth == g) {
      const std::int32_t place = sequence.place[static_cast<std::size_t>(rank)];
      if (place != 0) ++opt::search_counts().orders;
      if (read_cost < *best_cost || (read_cost == *best_cost && place < best_place)) {
        for (std::int32_t k = first; k < n; ++k) best[k] = *order[static_cast<std::size_t>(k)];
        *best_cost = read_cost;
        *best_card = read_card;
        best_place = place;
      }
      return;
    }
    const std::int32_t below = search_factorial(g - 1 - depth);  // orders after each choice here
    // Every choice here builds the entry of its group's first table anyway: the choices are
    // followed cheapest first, so that a cheap order is met early and more prefixes are left.
    // The order chosen does not depend on it.
    std::array<std::int8_t, search_exhaustive_limit> next;
    std::array<float, search_exhaustive_limit> step;
    std::int32_t choices = 0;
    const bool first_grows = adding && read_cost <= search_cost_cap && read_card <= search_cost_cap;
    for (std::int32_t k = 0; k < g; ++k) {
      if ((used >> k & 1U) != 0) continue;
      const opt::SolutionEntry* e = entry(members[static_cast<std::size_t>(k)][0], before, position);
      const float cost = first_grows ? read_cost + (e->accost + e->facost) * read_card : read_cost;
      std::int32_t at = choices++;
      for (; at > 0 && step[static_cast<std::size_t>(at - 1)] > cost; --at) {
        step[static_cast<std::size_t>(at)] = step[static_cast<std::size_t>(at - 1)];
        next[static_cast<std::size_t>(at)] = next[static_cast<std::size_t>(at - 1)];
      }
      step[static_cast<std::size_t>(at)] = cost;
      next[static_cast<std::size_t>(at)] = static_cast<std::int8_t>(k);
    }
    for (std::int32_t followed = 0; followed < choices; ++followed) {
      const std::int32_t k = next[static_cast<std::size_t>(followed)];
      // The lexicographic rank counts the groups still free that come before this one.
      const auto lower = static_cast<std::int32_t>(std::popcount(~used & ((1U << k) - 1U)));
      const std::int32_t child_rank = rank + lower * below;
      float cost = read_cost;
      float card = read_card;
      bool grows = adding;
      std::uint32_t after = before;
      std::int32_t i = position;
      bool beyond = false;
      const auto& tables = members[static_cast<std::size_t>(k)];
      for (std::int32_t j = 0; j < size[static_cast<std::size_t>(k)]; ++j, ++i) {
        if (grows && (cost > search_cost_cap || card > search_cost_cap)) grows = false;
        const std::int32_t t = tables[static_cast<std::size_t>(j)];
        const opt::SolutionEntry* e = entry(t, after, i);
        if (order[static_cast<std::size_t>(i)] != e) {
          order[static_cast<std::size_t>(i)] = e;
          sets_valid = std::min(sets_valid, i - first);  // the sets after position i change
        }
        after |= 1U << t;
        if (grows) {
          cost += (e->accost + e->facost) * card;
          card = static_cast<float>(e->rows) * card * e->sf;
        }
        if (cost > *best_cost) {
          beyond = true;
          break;
        }
      }
      if (beyond) {
        opt::search_counts().orders += below;
        continue;
      }
      descend(depth + 1, used | 1U << k, after, i, cost, card, grows, child_rank);
    }
  }
};

[[gnu::noinline]] void search_depth_first(CompileContext& c, std::int32_t first, std::int32_t n,
                                          opt::SolutionEntry* best, std::int32_t* tables, float* cost,
                                          float* card) {
  opt::WorkArea& w = opt::work_area(c);
  const std::int32_t g = w.order_group_count;
  if (g < 2) return;
  static_assert(std::is_trivially_destructible_v<SearchDepthFirst>);
  SearchDepthFirst s(c, first, n, best, cost, card);
  s.paths.built.fill(0);
  // The free tables are numbered by their place in the given order, and their entries there
  // are the ones of `best`.
  std::array<std::int8_t, opt::sco_limit> number;
  std::uint32_t before = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    s.order[static_cast<std::size_t>(i)] = &best[i];
    if (i < first) continue;
    const std::int32_t t = i - first;
    number[static_cast<std::size_t>(tables[i])] = static_cast<std::int8_t>(t);
    s.sco[static_cast<std::size_t>(t)] = tables[i];
    const std::int32_t p = search_prefix_index(before, t);
    s.paths.entries[static_cast<std::size_t>(t * search_prefix_sets + p)] = best[i];
    s.paths.built[static_cast<std::size_t>(t)] |= 1U << p;
    before |= 1U << t;
  }
  for (std::int32_t k = 0; k < g; ++k) {
    std::int8_t count = 0;
    for (std::size_t i = w.group_start[static_cast<std::size_t>(k)];
         w.order_groups[i] != opt::order_group_end; ++i)
      s.members[static_cast<std::size_t>(k)][static_cast<std::size_t>(count++)] = number[w.order_groups[i]];
    s.size[static_cast<std::size_t>(k)] = count;
  }
  // The sums before the first free position, as search_read_cost adds them.
  float read_cost = 0.0F;
  float read_card = 1.0F;
  bool adding = true;
  for (std::int32_t i = 0; i < first; ++i) {
    if (read_cost > search_cost_cap || read_card > search_cost_cap) {
      adding = false;
      break;
    }
    read_cost += (best[i].accost + best[i].facost) * read_card;
    read_card = static_cast<float>(best[i].rows) * read_card * best[i].sf;
  }
  s.descend(0, 0, 0, first, read_cost, read_card, adding, 0);
  // The list and qonper's arrays as qonper leaves them after the last order.
  opt::write_group_order(c, s.sequence.last.data(), tables + first);
  for (std::int32_t k = 0; k < g; ++k) {
    w.position_group[static_cast<std::size_t>(k)] = s.sequence.position_group[static_cast<std::size_t>(k)];
    w.group_position[static_cast<std::size_t>(k)] = s.sequence.group_position[static_cast<std::size_t>(k)];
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
  if (&s.entries[e] != &entry) s.entries[e] = entry;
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

// The pending and placed sets before each position of the best order, as qogsol holds them
// there, for the positions up to `valid` (-1 none): a trial changes no position before its
// range, so its builds start from the sets before the range.
struct SearchPrefixSets {
  std::array<opt::MemberSet, opt::sco_limit> pending;
  std::array<opt::ScoSet, opt::sco_limit> placed;
  std::int32_t valid;
};

// Sets the work area's pending and placed sets to those before position `from`, where `at`
// holds the best order's entries before it.
void search_prefix_hold(CompileContext& c, SearchPrefixSets& p,
                        const std::array<const opt::SolutionEntry*, opt::sco_limit>& at, std::int32_t from) {
  opt::WorkArea& w = opt::work_area(c);
  if (p.valid < 0) {
    opt::start_join_order(c);
    p.pending[0] = w.pending;
    p.placed[0] = w.placed;
    p.valid = 0;
  }
  for (; p.valid < from; ++p.valid) {
    const auto q = static_cast<std::size_t>(p.valid);
    p.pending[q + 1] = p.pending[q];
    qorsse(&c, p.pending[q + 1].data(), at[q]->applied.data());
    p.placed[q + 1] = p.placed[q];
    qoamse(&c, p.placed[q + 1].data(), at[q]->sco);
  }
  w.pending = p.pending[static_cast<std::size_t>(from)];
  w.placed = p.placed[static_cast<std::size_t>(from)];
}

// qogsol with the store: positions from..to take the entries met before, and only the
// others are built, over the pending and placed sets of the positions before them. `at`
// holds the entry of each position: the other positions' are the best order's, and the
// range's are pointed at the store, or at `spill` once the store is full. When `may_leave`,
// a trial whose cost before a position is already no lower than `best` is left there (its
// cost that sum): it cannot be taken, and its later entries are not built.
void search_trial(CompileContext& c, SearchStore& s, SearchPrefixSets& prefix, const std::int32_t* tables,
                  std::array<const opt::SolutionEntry*, opt::sco_limit>& at, EntryArray& spill,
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
    const auto position = static_cast<std::size_t>(i);
    if (i >= from && i <= to) {
      const std::uint32_t k = search_store_slot(s, sco, before);
      if (s.slot[k] != 0) {
        at[position] = &s.entries[static_cast<std::size_t>(s.slot[k] - 1)];
      } else {
        if (applied < 0) {
          search_prefix_hold(c, prefix, at, from);
          applied = from;
        }
        for (; applied < i; ++applied) {
          qorsse(&c, w.pending.data(), at[static_cast<std::size_t>(applied)]->applied.data());
          qoamse(&c, w.placed.data(), at[static_cast<std::size_t>(applied)]->sco);
        }
        const bool kept = s.used < search_store_entries;
        opt::SolutionEntry& entry = kept ? s.entries[static_cast<std::size_t>(s.used)] : spill[position];
        qobpth(&c, sco, &entry);
        ++opt::search_counts().interchange_paths;
        if (kept) search_store_add(s, k, sco, before, entry);
        at[position] = &entry;
      }
    }
    if (adding) {
      const opt::SolutionEntry& e = *at[position];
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
  // The trials' entries: pointed at in `at` when the store serves them, else rebuilt in
  // `work`, a copy of the best order's; both hold the best order's outside a trial's range.
  EntryArray work;
  std::array<const opt::SolutionEntry*, opt::sco_limit> at;
  static_assert(std::is_trivially_destructible_v<SearchStore>);
  SearchStore store;
  static_assert(std::is_trivially_destructible_v<SearchPrefixSets>);
  SearchPrefixSets prefix;
  prefix.valid = -1;
  const bool reuse = m <= search_cached_limit && opt::interchange_reuses_paths();
  // As in the exhaustive search: trials may be left early unless a build could mark the
  // block's rows not unique.
  const bool may_leave = w.header.no_unique_rows != 0 || !search_builds_may_mark(c);
  if (reuse) {
    search_store_start(store, tables, best, first, n);
    for (std::int32_t k = 0; k < n; ++k) at[static_cast<std::size_t>(k)] = &best[k];
  } else {
    std::copy(best, best + n, work.begin());
  }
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
    opt::write_group_exchange(c, order.data(), i, j, tables + first);
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    std::int32_t unused = 0;
    group_range(i, &lo, &unused);
    group_range(j, &unused, &hi);
    if (reuse) {
      search_trial(c, store, prefix, tables, at, work, n, first + lo, first + hi, *cost, may_leave,
                   &trial_cost, &trial_card);
    } else {
      qogsol(&c, tables, work.data(), n, first + lo, first + hi, &trial_cost, &trial_card);
      opt::search_counts().interchange_paths += hi - lo + 1;
    }
    if (trial_cost < *cost) {
      prefix.valid = std::min(prefix.valid, first + lo);  // the sets after the range's first change
      for (std::int32_t k = first + lo; k <= first + hi; ++k) {
        const auto position = static_cast<std::size_t>(k);
        best[k] = reuse ? *at[position] : work[position];
        at[position] = &best[k];
      }
      *cost = trial_cost;
      *card = trial_card;
      failures = 0;
      i = 0;
      j = 1;
      continue;
    }
    std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
    opt::write_group_exchange(c, order.data(), i, j, tables + first);
    for (std::int32_t k = first + lo; k <= first + hi; ++k) {
      const auto position = static_cast<std::size_t>(k);
      if (reuse) {
        at[position] = &best[k];
      } else {
        work[position] = best[k];
      }
    }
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
    // Building an entry can mark the block's rows not unique, which later entries read: while
    // a condition of the level could do so, every order is built in qonper's sequence.
    if (w.header.no_unique_rows != 0 || !search_builds_may_mark(*c)) {
      search_depth_first(*c, first, n, best, tables, cost, card);
    } else {
      search_every_order(*c, first, n, best, tables, cost, card);
    }
    return;
  }
  search_by_interchange(*c, first, n, best, tables, cost, card);
}
