// A parse stack driven by the exact tables alone, for tests of the grammar and of the
// parser: feeds terminals through shifts and reductions (no actions, no repair) and
// follows continuation terminals. Folded states are pushed as placeholders that their
// reduction pops at once, as the parser does.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/front/grammar/sql_grammar.h"

namespace tavik::compiler::testing {

class TableWalk {
 public:
  enum class Outcome { shifted, error, accepted };

  TableWalk() = default;

  // Runs the reductions the terminal calls for, then shifts it (or accepts, or fails).
  Outcome feed(std::int32_t terminal) {
    for (;;) {
      const ParseStep a = sql_action(states_.back(), terminal);
      switch (a.kind) {
        case lr_shift:
          states_.push_back(a.value);
          return Outcome::shifted;
        case lr_shift_reduce:
          states_.push_back(states_.back());
          reduce(a.value);
          return Outcome::shifted;
        case lr_reduce:
          reduce(a.value);
          break;
        case lr_accept:
          return Outcome::accepted;
        default:
          return Outcome::error;
      }
    }
  }

  // Follows first continuations until accept; false at an error action or when max_steps
  // actions did not reach accept. Shifted continuation terminals go to shifted.
  bool follow_continuations(std::vector<std::int32_t>* shifted = nullptr, int max_steps = 100'000) {
    for (int step = 0; step < max_steps; ++step) {
      const std::int32_t c = sql_continuation(states_.back(), 0);
      const ParseStep a = sql_action(states_.back(), c);
      if (a.kind == lr_accept) return true;
      if (a.kind == lr_error) return false;
      if (a.kind == lr_reduce) {
        reduce(a.value);
        continue;
      }
      if (shifted != nullptr) shifted->push_back(c);
      states_.push_back(a.kind == lr_shift ? a.value : states_.back());
      if (a.kind == lr_shift_reduce) reduce(a.value);
    }
    return false;
  }

  const std::vector<std::int32_t>& states() const { return states_; }
  const std::vector<std::int32_t>& reductions() const { return reductions_; }

 private:
  void reduce(std::int32_t rule) {
    for (;;) {
      reductions_.push_back(rule);
      states_.resize(states_.size() - static_cast<std::size_t>(sql_rule_length(rule)));
      const ParseStep g = sql_goto(states_.back(), sql_rule_lhs(rule));
      if (g.kind == lr_goto) {
        states_.push_back(g.value);
        return;
      }
      states_.push_back(states_.back());  // a folded state, reduced again at once
      rule = g.value;
    }
  }

  std::vector<std::int32_t> states_{sql_start_state};
  std::vector<std::int32_t> reductions_;
};

}  // namespace tavik::compiler::testing
