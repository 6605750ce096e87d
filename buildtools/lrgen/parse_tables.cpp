// Parser table set: default actions (a lone reduction becomes the state's default, several
// become a lookahead list ending in the most frequent one), default gotos, continuation
// tokens toward the shortest completion, and one comb vector for terminal and goto rows.
#include <algorithm>
#include <climits>
#include <map>

#include "buildtools/lrgen/tables_out.h"

namespace lrgen {
namespace {

constexpr std::int16_t no_accessing_symbol = INT16_MIN;  // state 0 is entered by nothing

std::int16_t narrow(long v, const char* what) {
  if (v < INT16_MIN || v > INT16_MAX) throw InputError(std::string("table too large: ") + what + " exceeds 16 bits");
  return static_cast<std::int16_t>(v);
}

}  // namespace

// Shortest terminal yield length of each nonterminal and the rule that achieves it.
Shortest shortest_yields(const Grammar& g) {
  Shortest s;
  const long none = LONG_MAX / 4;
  s.length.assign(static_cast<std::size_t>(g.nonterminals()), none);
  s.rule.assign(static_cast<std::size_t>(g.nonterminals()), -1);
  for (bool changed = true; changed;) {
    changed = false;
    for (int r = 0; r < static_cast<int>(g.rules.size()); ++r) {
      const Rule& rule = g.rules[static_cast<std::size_t>(r)];
      // A symbol without a known yield makes the rule's cost "none"; summing stops there,
      // so long rules cannot overflow.
      long cost = 0;
      for (int x : rule.rhs) {
        cost += g.is_terminal(x) ? 1 : s.length[static_cast<std::size_t>(x - g.terminals)];
        if (cost >= none) {
          cost = none;
          break;
        }
      }
      if (cost < s.length[static_cast<std::size_t>(rule.lhs)]) {
        s.length[static_cast<std::size_t>(rule.lhs)] = cost;
        s.rule[static_cast<std::size_t>(rule.lhs)] = r;
        changed = true;
      }
    }
  }
  for (int n = 1; n < g.nonterminals(); ++n) {
    if (s.rule[static_cast<std::size_t>(n)] < 0) throw InputError("nonterminal " + g.names[static_cast<std::size_t>(g.terminals + n)] + " derives no terminal string");
  }
  return s;
}

// First terminal of the shortest yield of symbols [from, end), 0 when it is empty.
int first_of_shortest(const Grammar& g, const Shortest& s, const std::vector<int>& symbols,
                      std::size_t from, int depth) {
  if (depth > g.nonterminals()) return 0;
  for (std::size_t i = from; i < symbols.size(); ++i) {
    const int x = symbols[i];
    if (g.is_terminal(x)) return x;
    const auto n = static_cast<std::size_t>(x - g.terminals);
    if (s.length[n] == 0) continue;
    return first_of_shortest(g, s, g.rules[static_cast<std::size_t>(s.rule[n])].rhs, 0, depth + 1);
  }
  return 0;
}

std::vector<std::int32_t> pack_rows(const std::vector<std::vector<std::pair<int, int>>>& rows,
                                    const std::vector<bool>& distinct, std::vector<int>& cells,
                                    std::vector<int>& owner, int empty_value) {
  std::vector<std::int32_t> base(rows.size(), -1);
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rows[a].size() > rows[b].size(); });
  std::vector<char> base_taken;
  std::map<std::vector<std::pair<int, int>>, std::int32_t> identical;
  std::size_t first_free = 0;
  auto ensure = [&](std::size_t n) {
    if (cells.size() < n) {
      cells.resize(n, empty_value);
      owner.resize(n, -1);
    }
    if (base_taken.size() < n) base_taken.resize(n, 0);
  };
  for (std::size_t ri : order) {
    const auto& row = rows[ri];
    if (row.empty()) continue;
    if (distinct[ri]) {
      const auto same = identical.find(row);
      if (same != identical.end()) {
        base[ri] = same->second;
        continue;
      }
    }
    while (first_free < owner.size() && owner[first_free] >= 0) ++first_free;
    const int min_col = row.front().first;
    std::int32_t b = static_cast<std::int32_t>(first_free) - min_col;
    if (b < 0) b = 0;
    for (;; ++b) {
      ensure(static_cast<std::size_t>(b) + static_cast<std::size_t>(row.back().first) + 1);
      if (distinct[ri] && base_taken[static_cast<std::size_t>(b)] != 0) continue;
      bool fits = true;
      for (const auto& [col, v] : row) {
        if (owner[static_cast<std::size_t>(b + col)] >= 0) {
          fits = false;
          break;
        }
      }
      if (fits) break;
    }
    for (const auto& [col, v] : row) {
      cells[static_cast<std::size_t>(b + col)] = v;
      owner[static_cast<std::size_t>(b + col)] = static_cast<int>(ri);
    }
    if (distinct[ri]) {
      base_taken[static_cast<std::size_t>(b)] = 1;
      identical.emplace(row, b);
    }
    base[ri] = b;
  }
  // Empty distinct rows share a base that no other distinct row uses; other empty rows
  // take base 0 (their lookups never match an owner).
  std::int32_t spare = 0;
  while (static_cast<std::size_t>(spare) < base_taken.size() && base_taken[static_cast<std::size_t>(spare)] != 0) ++spare;
  for (std::size_t ri = 0; ri < rows.size(); ++ri) {
    if (base[ri] < 0) base[ri] = distinct[ri] ? spare : 0;
  }
  return base;
}

ParserTables pack_parser(const Grammar& g, const Automaton& a, const ActionTable& t) {
  ParserTables out;
  const int states = a.states();
  const int nts = g.nonterminals();
  if (states > INT16_MAX) throw InputError("too many parser states for 16-bit tables");
  out.terminals = g.terminals;

  // Accessing symbols, then the lookahead lists behind them.
  out.check.resize(static_cast<std::size_t>(states));
  out.tdefv.resize(static_cast<std::size_t>(states));
  for (int s = 0; s < states; ++s) {
    const int x = a.accessing[static_cast<std::size_t>(s)];
    out.check[static_cast<std::size_t>(s)] = x < 0 ? no_accessing_symbol : narrow(g.is_terminal(x) ? x : -(x - g.terminals), "symbol");
  }
  std::map<std::vector<std::pair<int, int>>, int> list_at;
  for (int s = 0; s < states; ++s) {
    // The lookahead lists grow tdefv behind the states, so the entry is written by index.
    const auto d = static_cast<std::size_t>(s);
    if (t.stops[static_cast<std::size_t>(s)]) {
      out.tdefv[d] = 0;
      continue;
    }
    std::map<int, int> count;
    for (int x = 0; x < g.terminals; ++x) {
      if (t.at(s, x) < 0) ++count[-t.at(s, x)];
    }
    if (count.empty()) {
      out.tdefv[d] = -1;
      continue;
    }
    int common = count.begin()->first;
    for (const auto& [rule, n] : count) {
      if (n > count[common]) common = rule;
    }
    if (count.size() == 1) {
      out.tdefv[d] = narrow(common, "rule");
      continue;
    }
    std::vector<std::pair<int, int>> list;
    for (int x = 1; x < g.terminals; ++x) {
      if (t.at(s, x) < 0 && -t.at(s, x) != common) list.emplace_back(x, -t.at(s, x));
    }
    list.emplace_back(0, common);
    auto [it, fresh] = list_at.emplace(list, static_cast<int>(out.check.size()));
    if (fresh) {
      for (const auto& [x, rule] : list) {
        out.check.push_back(narrow(x, "token"));
        out.tdefv.push_back(narrow(rule, "rule"));
      }
    }
    out.tdefv[d] = narrow(-static_cast<long>(it->second), "lookahead list index");
  }

  // Rows: terminal shifts per state, non-default gotos per nonterminal.
  std::vector<std::vector<std::pair<int, int>>> rows(static_cast<std::size_t>(states + nts));
  std::vector<bool> distinct(rows.size(), false);
  for (int s = 0; s < states; ++s) {
    distinct[static_cast<std::size_t>(s)] = true;
    for (int x = 0; x < g.terminals; ++x) {
      if (t.at(s, x) > 0) rows[static_cast<std::size_t>(s)].emplace_back(x, t.at(s, x));
    }
  }
  out.ndefv.assign(static_cast<std::size_t>(nts), 0);
  std::vector<std::vector<std::pair<int, int>>> gotos(static_cast<std::size_t>(nts));
  for (int s = 0; s < states; ++s) {
    for (const auto& [x, target] : a.transitions[static_cast<std::size_t>(s)]) {
      if (!g.is_terminal(x)) gotos[static_cast<std::size_t>(x - g.terminals)].emplace_back(s, target);
    }
  }
  for (int n = 0; n < nts; ++n) {
    std::map<int, int> count;
    for (const auto& [s, target] : gotos[static_cast<std::size_t>(n)]) ++count[target];
    int common = 0;
    int best = 0;
    for (const auto& [target, k] : count) {
      if (k > best) {
        best = k;
        common = target;
      }
    }
    out.ndefv[static_cast<std::size_t>(n)] = narrow(common, "state");
    for (const auto& [s, target] : gotos[static_cast<std::size_t>(n)]) {
      if (target != common) rows[static_cast<std::size_t>(states + n)].emplace_back(s, target);
    }
  }
  std::vector<int> cells;
  std::vector<int> owner;
  const std::vector<std::int32_t> base = pack_rows(rows, distinct, cells, owner, 0);
  out.tbase.assign(base.begin(), base.begin() + states);
  out.nbase.assign(base.begin() + states, base.end());
  std::size_t size = cells.size();
  for (int s = 0; s < states; ++s) size = std::max(size, static_cast<std::size_t>(out.tbase[static_cast<std::size_t>(s)] + g.terminals));
  for (int n = 0; n < nts; ++n) size = std::max(size, static_cast<std::size_t>(out.nbase[static_cast<std::size_t>(n)] + states));
  cells.resize(size, 0);
  for (int v : cells) out.value.push_back(narrow(v, "state"));

  for (const Rule& r : g.rules) {
    out.lside.push_back(narrow(r.lhs, "nonterminal"));
    out.rsize.push_back(narrow(static_cast<long>(r.rhs.size()), "rule length"));
    out.rules.push_back(narrow(r.action, "action"));
  }

  // Continuation tokens: none where a kernel item is complete (a reduction comes first),
  // else the first terminal of the cheapest completion of a kernel item.
  const Shortest shortest = shortest_yields(g);
  out.tcont.assign(static_cast<std::size_t>(states), 0);
  for (int s = 0; s < states; ++s) {
    long best_cost = LONG_MAX;
    int best_token = 0;
    bool complete = false;
    for (int item : a.kernel[static_cast<std::size_t>(s)]) {
      const int rule = a.items.rule_of[static_cast<std::size_t>(item)];
      const auto dot = static_cast<std::size_t>(item - a.items.rule_start[static_cast<std::size_t>(rule)]);
      const auto& rhs = g.rules[static_cast<std::size_t>(rule)].rhs;
      if (dot == rhs.size()) {
        complete = true;
        break;
      }
      long cost = 0;
      for (std::size_t i = dot; i < rhs.size(); ++i) cost += g.is_terminal(rhs[i]) ? 1 : shortest.length[static_cast<std::size_t>(rhs[i] - g.terminals)];
      const int token = first_of_shortest(g, shortest, rhs, dot, 0);
      if (token > 0 && cost < best_cost) {
        best_cost = cost;
        best_token = token;
      }
    }
    if (!complete) out.tcont[static_cast<std::size_t>(s)] = narrow(best_token, "token");
  }
  // States that reduce whatever the token: a default rule, and no terminal whose comb entry
  // names a state it is the accessing symbol of (the parser's test for a shift).
  out.treduce.assign(static_cast<std::size_t>(states), 0);
  for (int s = 0; s < states; ++s) {
    const std::int16_t rule = out.tdefv[static_cast<std::size_t>(s)];
    if (rule <= 0) continue;
    bool shifts = false;
    for (int t = 0; t < g.terminals && !shifts; ++t) {
      const std::int16_t target =
          out.value[static_cast<std::size_t>(out.tbase[static_cast<std::size_t>(s)] + t)];
      shifts = out.check[static_cast<std::size_t>(target)] == t;
    }
    if (!shifts) out.treduce[static_cast<std::size_t>(s)] = rule;
  }
  int nc = states;
  while (nc > 0 && out.tcont[static_cast<std::size_t>(nc - 1)] == 0) --nc;
  out.tcont.resize(static_cast<std::size_t>(std::max(nc, 1)));
  out.continuations = nc;
  return out;
}

}  // namespace lrgen
