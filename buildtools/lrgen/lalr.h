// LALR(1) construction: the LR(0) automaton, lookaheads by the relations method of
// DeRemer and Pennello (reads, includes, lookback over the nonterminal transitions), and
// the action table with conflicts resolved by precedence or reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "buildtools/lrgen/model.h"

namespace lrgen {

using TerminalSet = std::vector<std::uint64_t>;

// Items are positions in the flattened right-hand sides: item = rule_start[r] + dot.
struct Items {
  std::vector<int> symbol_at;  // symbol after the dot, -1 when the item is complete
  std::vector<int> rule_of;
  std::vector<int> rule_start;
};

struct Automaton {
  Items items;
  std::vector<int> accessing;                                // per state; -1 for state 0
  std::vector<std::vector<int>> kernel;                      // per state: items
  std::vector<std::vector<std::pair<int, int>>> transitions; // per state: (symbol, target)
  std::vector<std::vector<int>> reductions;                  // per state: rules
  std::vector<std::vector<TerminalSet>> lookaheads;          // per state, per reduction
  int states() const { return static_cast<int>(accessing.size()); }
};

// Per state and terminal: 0 error, s > 0 shift to state s, -r reduce by rule r (r >= 1).
struct ActionTable {
  int states = 0;
  int terminals = 0;
  std::vector<int> action;
  std::vector<bool> stops;  // the state after the end token: accept
  int shift_reduce = 0;
  int reduce_reduce = 0;
  std::vector<std::string> conflicts;  // one paragraph per unresolved conflict
  int& at(int state, int terminal) { return action[static_cast<std::size_t>(state) * static_cast<std::size_t>(terminals) + static_cast<std::size_t>(terminal)]; }
  int at(int state, int terminal) const { return action[static_cast<std::size_t>(state) * static_cast<std::size_t>(terminals) + static_cast<std::size_t>(terminal)]; }
};

Automaton build_automaton(const Grammar& g);
ActionTable resolve_actions(const Grammar& g, const Automaton& a);

std::string rule_text(const Grammar& g, int rule);
std::string item_text(const Grammar& g, const Items& items, int item);
// A readable dump of the states, their items and actions.
std::string describe_automaton(const Grammar& g, const Automaton& a, const ActionTable& t);

inline bool has_terminal(const TerminalSet& s, int t) {
  return (s[static_cast<std::size_t>(t) / 64] >> (static_cast<unsigned>(t) % 64)) & 1u;
}

}  // namespace lrgen
