// Exact parser table set (layout in exact_tables.h and README.md): exact actions per
// state and terminal, single-reduction states folded away, shared action rows in one comb
// vector, gotos with a default per nonterminal, and two continuation terminals per state.
//
// Continuations. The first continuation of a state has an action there, so following
// first continuations never meets an error; the choice (the cheapest completion of a
// kernel item) must also make every such walk end in accept. That is checked here for all
// configurations at once: from each state the walk runs on a local stack until it accepts
// or reduces below its own entry; a reduction below it replaces the entry by a goto of
// the state beneath (same depth) or pops further (lower depth). Depth never grows across
// these exits, so the walk ends unless same-depth replacements over one state beneath
// cycle, which is checked for every state and transition.
#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <set>

#include "buildtools/lrgen/exact_tables.h"
#include "buildtools/lrgen/tables_out.h"

namespace lrgen {
namespace {

constexpr int local_stack_limit = 1000;
constexpr int local_step_limit = 100000;

std::int16_t narrow16(long v, const char* what) {
  if (v < INT16_MIN || v > INT16_MAX)
    throw InputError(std::string("exact table too large: ") + what + " exceeds 16 bits");
  return static_cast<std::int16_t>(v);
}

int target_of(const Automaton& a, int state, int symbol) {
  const auto& t = a.transitions[static_cast<std::size_t>(state)];
  const auto it = std::lower_bound(t.begin(), t.end(), std::pair<int, int>{symbol, -1});
  return it != t.end() && it->first == symbol ? it->second : -1;
}

// Packs the rows into one comb vector that reaches `width` columns past every base: the
// bases, the owning row of each cell (16 bits, `what` names it in the error) and its entry.
void pack_comb(const std::vector<std::vector<std::pair<int, int>>>& rows, int width, const char* what,
               std::vector<std::int32_t>& base_out, std::vector<std::int16_t>& check,
               std::vector<std::int32_t>& value) {
  std::vector<int> cells;
  std::vector<int> owner;
  const std::vector<std::int32_t> base =
      pack_rows(rows, std::vector<bool>(rows.size(), false), cells, owner, 0);
  std::size_t size = cells.size();
  for (std::int32_t b : base) size = std::max(size, static_cast<std::size_t>(b + width));
  cells.resize(size, 0);
  owner.resize(size, -1);
  base_out.assign(base.begin(), base.end());
  for (std::size_t i = 0; i < size; ++i) {
    check.push_back(narrow16(owner[i], what));
    value.push_back(cells[i]);
  }
}

class ExactBuilder {
 public:
  ExactBuilder(const Grammar& g, const Automaton& a, const ActionTable& t)
      : g_(g), a_(a), t_(t), shortest_(shortest_yields(g)) {}

  ExactTables build() {
    classify_states();
    choose_continuations();
    check_continuations();
    ExactTables out;
    pack_actions(out);
    pack_gotos(out);
    for (const Rule& r : g_.rules) {
      out.lside.push_back(narrow16(r.lhs, "nonterminal"));
      out.rsize.push_back(narrow16(static_cast<long>(r.rhs.size()), "rule length"));
    }
    out.cont.assign(static_cast<std::size_t>(2 * (kept_ + 1)), 0);
    for (int s = 0; s < a_.states(); ++s) {
      const int n = number_[static_cast<std::size_t>(s)];
      if (n == 0) continue;
      out.cont[static_cast<std::size_t>(2 * n)] = narrow16(first_[static_cast<std::size_t>(s)], "token");
      out.cont[static_cast<std::size_t>(2 * n + 1)] = narrow16(second_[static_cast<std::size_t>(s)], "token");
    }
    out.info = {g_.terminals,
                g_.nonterminals(),
                static_cast<std::int32_t>(g_.rules.size()),
                kept_,
                static_cast<std::int32_t>(out.acheck.size()),
                static_cast<std::int32_t>(out.gcheck.size())};
    return out;
  }

 private:
  // Folded states only reduce by one rule; the stop state follows the end token.
  void classify_states() {
    const int states = a_.states();
    folded_.assign(static_cast<std::size_t>(states), -1);
    number_.assign(static_cast<std::size_t>(states), 0);
    for (int s = 0; s < states; ++s) {
      const auto& reds = a_.reductions[static_cast<std::size_t>(s)];
      if (t_.stops[static_cast<std::size_t>(s)]) {
        stop_ = s;
      } else if (a_.transitions[static_cast<std::size_t>(s)].empty() && reds.size() == 1) {
        folded_[static_cast<std::size_t>(s)] = reds[0];
      } else {
        number_[static_cast<std::size_t>(s)] = ++kept_;
      }
    }
    if (kept_ > INT16_MAX) throw InputError("too many parser states for 16-bit tables");
  }

  std::int32_t shift_entry(int target) const {
    if (target == stop_) return tavik::lr_entry(tavik::lr_accept, 0);
    const int rule = folded_[static_cast<std::size_t>(target)];
    if (rule >= 0) return tavik::lr_entry(tavik::lr_shift_reduce, rule);
    return tavik::lr_entry(tavik::lr_shift, number_[static_cast<std::size_t>(target)]);
  }

  std::int32_t goto_entry(int target) const {
    const int rule = folded_[static_cast<std::size_t>(target)];
    if (rule >= 0) return tavik::lr_entry(tavik::lr_goto_reduce, rule);
    return tavik::lr_entry(tavik::lr_goto, number_[static_cast<std::size_t>(target)]);
  }

  // The terminal that continues a kernel item in state s along its cheapest completion:
  // the first terminal of that completion, or, where the rest of the item derives the
  // empty text, one on which s makes the reduction that completion starts with. 0: none.
  int item_continuation(int s, int item, long& cost) const {
    const int rule = a_.items.rule_of[static_cast<std::size_t>(item)];
    const auto dot = static_cast<std::size_t>(item - a_.items.rule_start[static_cast<std::size_t>(rule)]);
    const auto& rhs = g_.rules[static_cast<std::size_t>(rule)].rhs;
    cost = 0;
    for (std::size_t i = dot; i < rhs.size(); ++i) {
      cost += g_.is_terminal(rhs[i]) ? 1 : shortest_.length[static_cast<std::size_t>(rhs[i] - g_.terminals)];
    }
    int token = 0;
    if (cost > 0) {
      token = first_of_shortest(g_, shortest_, rhs, dot, 0);
    } else {
      int reduce = rule;
      if (dot < rhs.size()) {
        int x = rhs[dot];
        for (;;) {
          reduce = shortest_.rule[static_cast<std::size_t>(x - g_.terminals)];
          const auto& sub = g_.rules[static_cast<std::size_t>(reduce)].rhs;
          if (sub.empty()) break;
          x = sub.front();
        }
      }
      for (int x = 1; x < g_.terminals && token == 0; ++x) {
        if (t_.at(s, x) == -reduce) token = x;
      }
    }
    return token > 0 && t_.at(s, token) != 0 ? token : 0;
  }

  void choose_continuations() {
    const int states = a_.states();
    first_.assign(static_cast<std::size_t>(states), 0);
    second_.assign(static_cast<std::size_t>(states), 0);
    for (int s = 0; s < states; ++s) {
      if (number_[static_cast<std::size_t>(s)] == 0) continue;
      // Kernel items by preference: the oldest first (the dot furthest right: it began
      // lowest on the stack, so completing it pops), then items of a nonterminal's
      // shortest rule (a left-recursive rule would start over), then the cheapest.
      struct Candidate {
        int dot;
        bool shortest_rule;
        long cost;
        int token;
      };
      std::vector<Candidate> candidates;
      for (int item : a_.kernel[static_cast<std::size_t>(s)]) {
        long cost = 0;
        const int token = item_continuation(s, item, cost);
        const int rule = a_.items.rule_of[static_cast<std::size_t>(item)];
        const int dot = item - a_.items.rule_start[static_cast<std::size_t>(rule)];
        const bool shortest =
            shortest_.rule[static_cast<std::size_t>(g_.rules[static_cast<std::size_t>(rule)].lhs)] == rule;
        if (token > 0) candidates.push_back({dot, shortest, cost, token});
      }
      std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        if (x.dot != y.dot) return x.dot > y.dot;
        if (x.shortest_rule != y.shortest_rule) return x.shortest_rule;
        return x.cost < y.cost;
      });
      int first = candidates.empty() ? 0 : candidates.front().token;
      for (int x = 1; x < g_.terminals && first == 0; ++x) {
        if (t_.at(s, x) != 0) first = x;
      }
      if (first == 0) throw InputError("parser state " + std::to_string(s) + " has no action");
      int second = first;
      for (const Candidate& c : candidates) {
        if (t_.at(s, c.token) != t_.at(s, first)) {
          second = c.token;
          break;
        }
      }
      first_[static_cast<std::size_t>(s)] = first;
      second_[static_cast<std::size_t>(s)] = second;
    }
  }

  // The walk of first continuations from state s on a stack of its own: accept (rule -1),
  // or the rule that reduces below s and how many entries it pops from s down.
  struct Exit {
    int rule;
    int popped;
  };

  std::optional<Exit> local_walk(int s) const {
    std::vector<int> stack{s};
    for (int step = 0; step < local_step_limit; ++step) {
      const int top = stack.back();
      int rule = folded_[static_cast<std::size_t>(top)];
      if (rule < 0) {
        const int act = t_.at(top, first_[static_cast<std::size_t>(top)]);
        if (act == 0) return std::nullopt;
        if (act > 0) {
          if (act == stop_) return Exit{-1, 0};
          stack.push_back(act);
          if (stack.size() > static_cast<std::size_t>(local_stack_limit)) return std::nullopt;
          continue;
        }
        rule = -act;
      }
      const Rule& r = g_.rules[static_cast<std::size_t>(rule)];
      const std::size_t n = r.rhs.size();
      if (n >= stack.size()) return Exit{rule, static_cast<int>(n - (stack.size() - 1))};
      stack.resize(stack.size() - n);
      const int next = target_of(a_, stack.back(), g_.terminals + r.lhs);
      if (next < 0) return std::nullopt;
      stack.push_back(next);
    }
    return std::nullopt;
  }

  void check_continuations() const {
    const int states = a_.states();
    std::vector<std::optional<Exit>> walk(static_cast<std::size_t>(states));
    for (int s = 0; s < states; ++s) {
      if (s == stop_) continue;
      walk[static_cast<std::size_t>(s)] = local_walk(s);
      if (!walk[static_cast<std::size_t>(s)]) {
        throw InputError("continuations of parser state " + std::to_string(s) + " do not lead to accept");
      }
    }
    if (walk[0]->rule != -1) throw InputError("continuations of the start state do not lead to accept");
    for (int p = 0; p < states; ++p) {
      if (number_[static_cast<std::size_t>(p)] == 0) continue;
      for (const auto& [symbol, x] : a_.transitions[static_cast<std::size_t>(p)]) {
        if (x == stop_) continue;
        std::set<int> seen{x};
        for (int current = x;;) {
          const Exit e = *walk[static_cast<std::size_t>(current)];
          if (e.rule < 0 || e.popped >= 2) break;
          current = target_of(a_, p, g_.terminals + g_.rules[static_cast<std::size_t>(e.rule)].lhs);
          if (current < 0 || !seen.insert(current).second) {
            throw InputError("continuations cycle above parser state " + std::to_string(p));
          }
        }
      }
    }
  }

  void pack_actions(ExactTables& out) const {
    std::map<std::vector<std::pair<int, int>>, int> row_of;
    std::vector<std::vector<std::pair<int, int>>> rows;
    out.arow.assign(static_cast<std::size_t>(kept_ + 1), 0);
    for (int s = 0; s < a_.states(); ++s) {
      const int n = number_[static_cast<std::size_t>(s)];
      if (n == 0) continue;
      std::vector<std::pair<int, int>> row;
      for (int x = 0; x < g_.terminals; ++x) {
        const int act = t_.at(s, x);
        if (act > 0) row.emplace_back(x, shift_entry(act));
        if (act < 0) row.emplace_back(x, tavik::lr_entry(tavik::lr_reduce, -act));
      }
      const auto [it, fresh] = row_of.emplace(row, static_cast<int>(rows.size()));
      if (fresh) rows.push_back(std::move(row));
      out.arow[static_cast<std::size_t>(n)] = narrow16(it->second, "action row");
    }
    pack_comb(rows, g_.terminals, "action row", out.abase, out.acheck, out.avalue);
  }

  void pack_gotos(ExactTables& out) const {
    const int nts = g_.nonterminals();
    std::vector<std::vector<std::pair<int, int>>> entries(static_cast<std::size_t>(nts));
    for (int s = 0; s < a_.states(); ++s) {
      const int n = number_[static_cast<std::size_t>(s)];
      if (n == 0) continue;
      for (const auto& [x, target] : a_.transitions[static_cast<std::size_t>(s)]) {
        if (!g_.is_terminal(x))
          entries[static_cast<std::size_t>(x - g_.terminals)].emplace_back(n, goto_entry(target));
      }
    }
    std::vector<std::vector<std::pair<int, int>>> rows(static_cast<std::size_t>(nts));
    out.gdefv.assign(static_cast<std::size_t>(nts), tavik::lr_entry(tavik::lr_error, 0));
    for (int n = 0; n < nts; ++n) {
      auto& list = entries[static_cast<std::size_t>(n)];
      std::sort(list.begin(), list.end());
      std::map<int, int> count;
      for (const auto& [state, entry] : list) ++count[entry];
      int common = tavik::lr_entry(tavik::lr_error, 0);
      int best = 0;
      for (const auto& [entry, k] : count) {
        if (k > best) {
          best = k;
          common = entry;
        }
      }
      out.gdefv[static_cast<std::size_t>(n)] = common;
      for (const auto& [state, entry] : list) {
        if (entry != common) rows[static_cast<std::size_t>(n)].emplace_back(state, entry);
      }
    }
    pack_comb(rows, kept_ + 1, "nonterminal", out.gbase, out.gcheck, out.gvalue);
  }

  const Grammar& g_;
  const Automaton& a_;
  const ActionTable& t_;
  const Shortest shortest_;
  int stop_ = -1;
  int kept_ = 0;
  std::vector<int> folded_;  // per state: the rule of a folded state, else -1
  std::vector<int> number_;  // per state: its number 1..S in the exact set, 0 when dropped
  std::vector<int> first_;   // per state: continuation terminals
  std::vector<int> second_;
};

}  // namespace

ExactTables build_exact(const Grammar& g, const Automaton& a, const ActionTable& t) {
  return ExactBuilder(g, a, t).build();
}

}  // namespace lrgen
