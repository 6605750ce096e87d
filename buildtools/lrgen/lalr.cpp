// LALR(1) construction by the relations method; see lalr.h.
#include "buildtools/lrgen/lalr.h"

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_map>

namespace lrgen {
namespace {

// Builds the LR(0) automaton of a grammar, adds LALR(1) lookaheads and turns both into actions.
// build_automaton creates the states by closure and goto, then computes a terminal set per
// nonterminal transition: what can be read directly, spread along reads and then along includes by
// digraph, and at last gathered per reduction through lookback. resolve_actions needs those
// lookaheads and settles the conflicts; describe_automaton prints the outcome. States, rules,
// items and symbols are plain int indices, and look-ups depend on transitions and reductions being
// sorted.
struct VectorHash {
  std::size_t operator()(const std::vector<int>& v) const {
    std::size_t h = v.size();
    for (int x : v) h = h * 1000003u ^ static_cast<std::size_t>(x);
    return h;
  }
};

std::vector<bool> nullable_nonterminals(const Grammar& g) {
  std::vector<bool> nullable(static_cast<std::size_t>(g.nonterminals()), false);
  // Passes repeat until one changes nothing, because a nonterminal can depend on one whose rules
  // come later. For A : B C with B and C both %empty, the first pass marks B and C and the second
  // marks A. The empty right-hand side is the base case, since all_of over nothing is true.
  for (bool changed = true; changed;) {
    changed = false;
    for (const Rule& r : g.rules) {
      if (nullable[static_cast<std::size_t>(r.lhs)]) continue;
      const bool all = std::all_of(r.rhs.begin(), r.rhs.end(), [&](int s) {
        return !g.is_terminal(s) && nullable[static_cast<std::size_t>(s - g.terminals)];
      });
      if (all) {
        nullable[static_cast<std::size_t>(r.lhs)] = true;
        changed = true;
      }
    }
  }
  return nullable;
}

// For each nonterminal A the rules whose start items the closure of "X -> . A" adds.
std::vector<std::vector<int>> closure_rules(const Grammar& g) {
  const int n = g.nonterminals();
  std::vector<std::vector<int>> rules_of(static_cast<std::size_t>(n));
  for (int r = 0; r < static_cast<int>(g.rules.size()); ++r) rules_of[static_cast<std::size_t>(g.rules[static_cast<std::size_t>(r)].lhs)].push_back(r);
  std::vector<std::vector<int>> result(static_cast<std::size_t>(n));
  // Holds the last a whose closure reached each nonterminal, so it needs no clearing between
  // rounds.
  std::vector<int> mark(static_cast<std::size_t>(n), -1);
  for (int a = 0; a < n; ++a) {
    std::vector<int> work{a};
    mark[static_cast<std::size_t>(a)] = a;
    std::vector<int> reached;
    while (!work.empty()) {
      const int b = work.back();
      work.pop_back();
      reached.push_back(b);
      for (int r : rules_of[static_cast<std::size_t>(b)]) {
        const auto& rhs = g.rules[static_cast<std::size_t>(r)].rhs;
        // Only the first symbol matters: the closure adds items with the dot at the start of a
        // rule, and just the symbol after the dot calls for more rules.
        if (!rhs.empty() && !g.is_terminal(rhs[0])) {
          const int c = rhs[0] - g.terminals;
          if (mark[static_cast<std::size_t>(c)] != a) {
            mark[static_cast<std::size_t>(c)] = a;
            work.push_back(c);
          }
        }
      }
    }
    std::sort(reached.begin(), reached.end());
    for (int b : reached) {
      for (int r : rules_of[static_cast<std::size_t>(b)]) result[static_cast<std::size_t>(a)].push_back(r);
    }
    std::sort(result[static_cast<std::size_t>(a)].begin(), result[static_cast<std::size_t>(a)].end());
  }
  return result;
}

// Tarjan-style digraph traversal of DeRemer and Pennello: F(x) = F'(x) united with F(y)
// for every y related to x, strongly connected components sharing one set.
void digraph(const std::vector<std::vector<int>>& relation, std::vector<TerminalSet>& f) {
  const auto n = relation.size();
  std::vector<int> depth(n, 0);
  std::vector<int> stack;
  // Larger than any stack depth. Members of a finished component get this value, so a node that
  // reaches them later does not have its own depth lowered and is not merged into their component.
  const int infinity = static_cast<int>(n) + 1;
  std::function<void(int)> traverse = [&](int x) {
    stack.push_back(x);
    const int d = static_cast<int>(stack.size());
    depth[static_cast<std::size_t>(x)] = d;
    for (int y : relation[static_cast<std::size_t>(x)]) {
      if (depth[static_cast<std::size_t>(y)] == 0) traverse(y);
      // A y still on the stack lowers the depth of x and so marks x as part of an unfinished
      // component. The union below may then take in an incomplete set, which the root of the
      // component makes good when it copies its own set to the members.
      depth[static_cast<std::size_t>(x)] = std::min(depth[static_cast<std::size_t>(x)], depth[static_cast<std::size_t>(y)]);
      auto& fx = f[static_cast<std::size_t>(x)];
      const auto& fy = f[static_cast<std::size_t>(y)];
      for (std::size_t w = 0; w < fx.size(); ++w) fx[w] |= fy[w];
    }
    // An unchanged depth makes x the root of its component, and what lies above it on the stack
    // are the other members. If 0 and 1 relate to each other, 1 ends with depth 1 and stays on the
    // stack; 0 then unites both sets, pops 1 and gives it the result.
    if (depth[static_cast<std::size_t>(x)] == d) {
      for (;;) {
        const int top = stack.back();
        stack.pop_back();
        depth[static_cast<std::size_t>(top)] = infinity;
        if (top == x) break;
        f[static_cast<std::size_t>(top)] = f[static_cast<std::size_t>(x)];
      }
    }
  };
  for (std::size_t x = 0; x < n; ++x) {
    if (depth[x] == 0) traverse(static_cast<int>(x));
  }
}

int target_of(const Automaton& a, int state, int symbol) {
  const auto& t = a.transitions[static_cast<std::size_t>(state)];
  // Needs transitions sorted by symbol. States are not negative, so the pair with -1 sorts just
  // before the real entry; the result is -1 where the state has no such transition.
  const auto it = std::lower_bound(t.begin(), t.end(), std::pair<int, int>{symbol, -1});
  return it != t.end() && it->first == symbol ? it->second : -1;
}

// Terminal 70 is bit 6 of word 1.
void set_terminal(TerminalSet& s, int t) { s[static_cast<std::size_t>(t) / 64] |= std::uint64_t{1} << (static_cast<unsigned>(t) % 64); }

}  // namespace

std::string rule_text(const Grammar& g, int rule) {
  const Rule& r = g.rules[static_cast<std::size_t>(rule)];
  std::string s = g.names[static_cast<std::size_t>(g.terminals + r.lhs)] + " :";
  for (int sym : r.rhs) s += " " + g.names[static_cast<std::size_t>(sym)];
  if (r.rhs.empty()) s += " %empty";
  return s;
}

std::string item_text(const Grammar& g, const Items& items, int item) {
  const int rule = items.rule_of[static_cast<std::size_t>(item)];
  const int dot = item - items.rule_start[static_cast<std::size_t>(rule)];
  const Rule& r = g.rules[static_cast<std::size_t>(rule)];
  std::string s = g.names[static_cast<std::size_t>(g.terminals + r.lhs)] + " :";
  // Runs one step past the last symbol so that a dot at the end is printed too.
  for (int i = 0; i <= static_cast<int>(r.rhs.size()); ++i) {
    if (i == dot) s += " .";
    if (i < static_cast<int>(r.rhs.size())) s += " " + g.names[static_cast<std::size_t>(r.rhs[static_cast<std::size_t>(i)])];
  }
  return s;
}

Automaton build_automaton(const Grammar& g) {
  Automaton a;
  Items& it = a.items;
  for (int r = 0; r < static_cast<int>(g.rules.size()); ++r) {
    // A rule of length n takes n + 1 consecutive items, one per dot position, the last with symbol
    // -1. Rules of length 2 and 1 thus start at items 0 and 3, and moving the dot is adding 1 to
    // the item.
    it.rule_start.push_back(static_cast<int>(it.symbol_at.size()));
    for (int s : g.rules[static_cast<std::size_t>(r)].rhs) {
      it.symbol_at.push_back(s);
      it.rule_of.push_back(r);
    }
    it.symbol_at.push_back(-1);
    it.rule_of.push_back(r);
  }
  const std::vector<std::vector<int>> closure_of = closure_rules(g);
  const int symbols = static_cast<int>(g.names.size());

  std::unordered_map<std::vector<int>, int, VectorHash> state_of;
  a.kernel.push_back({it.rule_start[0]});
  a.accessing.push_back(-1);
  state_of[a.kernel[0]] = 0;

  std::vector<int> rule_mark(g.rules.size(), -1);
  std::vector<std::vector<int>> next_kernel(static_cast<std::size_t>(symbols));
  std::vector<int> symbols_seen;
  // The list of kernels is also the work queue: states() grows while the loop runs, as new kernels
  // are appended. Each pass adds exactly one entry to transitions and to reductions, which keeps
  // their indices equal to the state number.
  for (int s = 0; s < a.states(); ++s) {
    // Closure: kernel items, then the start items of the rules they call for.
    std::vector<int> closure = a.kernel[static_cast<std::size_t>(s)];
    for (int item : a.kernel[static_cast<std::size_t>(s)]) {
      const int x = it.symbol_at[static_cast<std::size_t>(item)];
      if (x < 0 || g.is_terminal(x)) continue;
      for (int r : closure_of[static_cast<std::size_t>(x - g.terminals)]) {
        // Several kernel items can call for the same rule; marking it with the state number admits
        // its start item once and saves clearing the marks per state.
        if (rule_mark[static_cast<std::size_t>(r)] == s) continue;
        rule_mark[static_cast<std::size_t>(r)] = s;
        closure.push_back(it.rule_start[static_cast<std::size_t>(r)]);
      }
    }
    std::vector<int> reductions;
    symbols_seen.clear();
    for (int item : closure) {
      const int x = it.symbol_at[static_cast<std::size_t>(item)];
      if (x < 0) {
        reductions.push_back(it.rule_of[static_cast<std::size_t>(item)]);
        continue;
      }
      // An empty bucket means x is new in this state. This holds only because every bucket used is
      // cleared once its transition is made.
      if (next_kernel[static_cast<std::size_t>(x)].empty()) symbols_seen.push_back(x);
      next_kernel[static_cast<std::size_t>(x)].push_back(item + 1);
    }
    // target_of searches transitions by symbol and the lookback step searches reductions by rule,
    // both by binary search, so these orders must stay.
    std::sort(symbols_seen.begin(), symbols_seen.end());
    std::sort(reductions.begin(), reductions.end());
    std::vector<std::pair<int, int>> transitions;
    for (int x : symbols_seen) {
      std::vector<int>& k = next_kernel[static_cast<std::size_t>(x)];
      // The hash and the comparison depend on order, so the same set of items must be sorted to be
      // found as the same state.
      std::sort(k.begin(), k.end());
      const auto found = state_of.find(k);
      int target = 0;
      if (found != state_of.end()) {
        target = found->second;
      } else {
        target = a.states();
        state_of.emplace(k, target);
        a.kernel.push_back(k);
        a.accessing.push_back(x);
      }
      transitions.emplace_back(x, target);
      k.clear();
    }
    a.transitions.push_back(std::move(transitions));
    a.reductions.push_back(std::move(reductions));
  }

  // Lookaheads. Nonterminal transitions (p, A) are numbered in state order.
  const std::vector<bool> nullable = nullable_nonterminals(g);
  const std::size_t words = (static_cast<std::size_t>(g.terminals) + 63) / 64;
  std::vector<std::pair<int, int>> gotos;  // (state, symbol)
  std::map<std::pair<int, int>, int> goto_index;
  for (int s = 0; s < a.states(); ++s) {
    for (const auto& [x, target] : a.transitions[static_cast<std::size_t>(s)]) {
      if (g.is_terminal(x)) continue;
      goto_index[{s, x}] = static_cast<int>(gotos.size());
      gotos.emplace_back(s, x);
    }
  }
  std::vector<TerminalSet> follow(gotos.size(), TerminalSet(words, 0));
  std::vector<std::vector<int>> reads(gotos.size());
  for (std::size_t gi = 0; gi < gotos.size(); ++gi) {
    const int r = target_of(a, gotos[gi].first, gotos[gi].second);
    for (const auto& [x, target] : a.transitions[static_cast<std::size_t>(r)]) {
      // The terminals that can be shifted right after the nonterminal. A nullable one may vanish,
      // so what follows it can be read as well, which the reads relation passes on. The end token
      // needs no seed, as rule 0 contains it as an ordinary terminal.
      if (g.is_terminal(x)) {
        set_terminal(follow[gi], x);
      } else if (nullable[static_cast<std::size_t>(x - g.terminals)]) {
        reads[gi].push_back(goto_index[{r, x}]);
      }
    }
  }
  // Must come before the pass over includes, which starts from these completed sets.
  digraph(reads, follow);

  // includes and lookback, walking each rule of A from p.
  std::vector<std::vector<int>> includes(gotos.size());
  std::vector<std::vector<std::vector<int>>> lookback(static_cast<std::size_t>(a.states()));
  for (int s = 0; s < a.states(); ++s) lookback[static_cast<std::size_t>(s)].resize(a.reductions[static_cast<std::size_t>(s)].size());
  std::vector<std::vector<int>> rules_of(static_cast<std::size_t>(g.nonterminals()));
  for (int r = 0; r < static_cast<int>(g.rules.size()); ++r) rules_of[static_cast<std::size_t>(g.rules[static_cast<std::size_t>(r)].lhs)].push_back(r);
  std::vector<int> path;
  for (std::size_t gi = 0; gi < gotos.size(); ++gi) {
    const auto [p, symbol] = gotos[gi];
    for (int r : rules_of[static_cast<std::size_t>(symbol - g.terminals)]) {
      const auto& rhs = g.rules[static_cast<std::size_t>(r)].rhs;
      path.assign(1, p);
      // path[i] is the state before rhs[i], and the last entry is the state that reduces by r. The
      // transitions exist because the closure of p holds the start items of all rules of the
      // symbol.
      for (int x : rhs) path.push_back(target_of(a, path.back(), x));
      const int q = path.back();
      const auto& reds = a.reductions[static_cast<std::size_t>(q)];
      const auto pos = std::lower_bound(reds.begin(), reds.end(), r) - reds.begin();
      lookback[static_cast<std::size_t>(q)][static_cast<std::size_t>(pos)].push_back(static_cast<int>(gi));
      // What follows the left side in p also follows x when everything after x can vanish, so the
      // walk goes from the right and stops at a terminal or after the first symbol that is not
      // nullable. For A : b C D with D nullable, the transitions on D from path[2] and on C from
      // path[1] both include (p, A).
      for (int i = static_cast<int>(rhs.size()) - 1; i >= 0; --i) {
        const int x = rhs[static_cast<std::size_t>(i)];
        if (g.is_terminal(x)) break;
        includes[static_cast<std::size_t>(goto_index[{path[static_cast<std::size_t>(i)], x}])].push_back(static_cast<int>(gi));
        if (!nullable[static_cast<std::size_t>(x - g.terminals)]) break;
      }
    }
  }
  digraph(includes, follow);

  a.lookaheads.resize(static_cast<std::size_t>(a.states()));
  for (int s = 0; s < a.states(); ++s) {
    for (std::size_t k = 0; k < a.reductions[static_cast<std::size_t>(s)].size(); ++k) {
      TerminalSet la(words, 0);
      // The same state may be reached for this rule from several transitions, and their sets are
      // united. Rule 0 has no lookback, since $start occurs in no right-hand side, so its set
      // stays empty.
      for (int gi : lookback[static_cast<std::size_t>(s)][k]) {
        for (std::size_t w = 0; w < words; ++w) la[w] |= follow[static_cast<std::size_t>(gi)][w];
      }
      a.lookaheads[static_cast<std::size_t>(s)].push_back(std::move(la));
    }
  }
  return a;
}

ActionTable resolve_actions(const Grammar& g, const Automaton& a) {
  ActionTable t;
  t.states = a.states();
  t.terminals = g.terminals;
  // A cell above 0 is a shift to that state, below 0 a reduction by the negated rule, and 0 no
  // action. The encoding is unambiguous because no transition leads back to state 0 and rule 0 is
  // recorded in stops instead.
  t.action.assign(static_cast<std::size_t>(t.states) * static_cast<std::size_t>(t.terminals), 0);
  t.stops.assign(static_cast<std::size_t>(t.states), false);
  for (int s = 0; s < t.states; ++s) {
    for (const auto& [x, target] : a.transitions[static_cast<std::size_t>(s)]) {
      if (g.is_terminal(x)) t.at(s, x) = target;
    }
    const auto& reds = a.reductions[static_cast<std::size_t>(s)];
    for (std::size_t k = 0; k < reds.size(); ++k) {
      const int r = reds[k];
      if (r == 0) {
        t.stops[static_cast<std::size_t>(s)] = true;
        continue;
      }
      const Rule& rule = g.rules[static_cast<std::size_t>(r)];
      for (int x = 0; x < g.terminals; ++x) {
        if (!has_terminal(a.lookaheads[static_cast<std::size_t>(s)][k], x)) continue;
        int& act = t.at(s, x);
        if (act == 0) {
          act = -r;
          continue;
        }
        std::string what;
        if (act > 0) {
          const int tp = g.precedence[static_cast<std::size_t>(x)];
          // With a precedence on both sides the choice is made silently and not counted. With + at
          // level 1 and * at level 2, both left, expr + expr before * shifts, since 2 is not below
          // 1, while expr * expr before + reduces. On equal levels left reduces and right keeps
          // the shift. A reduction put in place of a shift here can still meet a later rule as a
          // reduce/reduce conflict.
          if (tp != 0 && rule.precedence != 0) {
            if (tp < rule.precedence || (tp == rule.precedence && g.assoc[static_cast<std::size_t>(x)] == Assoc::left)) act = -r;
            continue;
          }
          ++t.shift_reduce;
          what = "shift/reduce conflict on " + g.names[static_cast<std::size_t>(x)] + ": shift to state " +
                 std::to_string(act) + " or reduce by rule " + std::to_string(r) + " (" + rule_text(g, r) +
                 "); chose the shift";
        } else {
          ++t.reduce_reduce;
          const int other = -act;
          // The lower number is the rule that comes first in the grammar.
          const int keep = std::min(other, r);
          what = "reduce/reduce conflict on " + g.names[static_cast<std::size_t>(x)] + ": rule " +
                 std::to_string(other) + " (" + rule_text(g, other) + ") or rule " + std::to_string(r) + " (" +
                 rule_text(g, r) + "); chose rule " + std::to_string(keep);
          act = -keep;
        }
        std::string para = "state " + std::to_string(s) + ": " + what + "\n";
        // Kernel items are enough to recognize the state in the report, as the closure follows
        // from them.
        for (int item : a.kernel[static_cast<std::size_t>(s)]) para += "    " + item_text(g, a.items, item) + "\n";
        t.conflicts.push_back(para);
      }
    }
  }
  return t;
}

std::string describe_automaton(const Grammar& g, const Automaton& a, const ActionTable& t) {
  std::string out;
  for (int r = 0; r < static_cast<int>(g.rules.size()); ++r) {
    out += "rule " + std::to_string(r) + ": " + rule_text(g, r);
    if (g.rules[static_cast<std::size_t>(r)].action != 0) out += "  {" + std::to_string(g.rules[static_cast<std::size_t>(r)].action) + "}";
    out += "\n";
  }
  for (int s = 0; s < a.states(); ++s) {
    out += "\nstate " + std::to_string(s) + "\n";
    for (int item : a.kernel[static_cast<std::size_t>(s)]) out += "    " + item_text(g, a.items, item) + "\n";
    for (int x = 0; x < g.terminals; ++x) {
      const int act = t.at(s, x);
      if (act > 0) out += "  " + g.names[static_cast<std::size_t>(x)] + " shift " + std::to_string(act) + "\n";
      if (act < 0) out += "  " + g.names[static_cast<std::size_t>(x)] + " reduce " + std::to_string(-act) + "\n";
    }
    // Not tied to a terminal: rule 0 is complete only after the end token has been shifted.
    if (t.stops[static_cast<std::size_t>(s)]) out += "  accept\n";
    for (const auto& [x, target] : a.transitions[static_cast<std::size_t>(s)]) {
      if (!g.is_terminal(x)) out += "  " + g.names[static_cast<std::size_t>(x)] + " goto " + std::to_string(target) + "\n";
    }
  }
  for (const std::string& c : t.conflicts) out += "\n" + c;
  return out;
}

}  // namespace lrgen
