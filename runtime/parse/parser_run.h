// The LR parser's automaton run, built into each parse loop that calls it: the toolkit's
// own entries and a routine compiler's parse, which takes every semantic action on the
// way of its token without a call through a pointer per action. Internal to the parser
// toolkit and the parse loops built on it; not exported.
#pragma once

#include <cstdint>

#include "runtime/parse/parser.h"
#include "runtime/parse/parser_internal.h"

namespace tavik {

namespace prs_run {

// What one run of the automaton on a token ended with.
enum class Step { shifted, accepted, stopped, action, error };

// Stops the run at every semantic action: PrsParse returns each to its caller.
constexpr auto stop_at_every_action = [](std::int32_t) { return true; };

// Runs the automaton on token until it is shifted, accepted, stopped, rejected or (when
// actions is set) a reduction with a semantic action is made on which stop_at(action)
// holds; the parser stands then as PrsParse leaves it after returning an action, and the
// run goes on where stop_at answers false. Counts reductions. Built into its callers: a
// parse calls it for every token and again after every action, and a call of its own cost
// about as much as the work of a reduction.
// The stack grows only by a shift or by the reduction of an empty rule: the room for the
// entry of the current state is made at the start, after those reductions and after an
// action, not at every step.
// The continuation token is looked for at every step only when Track is set (after a run
// that stopped): otherwise a run that ends without a shift finds it afterwards (settle),
// and a state that reduces whatever the token (most states that end a rule, the links of
// every chain of unit rules among them) reduces at once, without the test for a shift and
// the look at its default action.
template <bool Track, class StopAt>
[[gnu::always_inline]] inline Step run(Parser* p, std::int32_t token, bool actions, bool accept,
                                       std::int32_t* reductions, std::int32_t* action, StopAt stop_at) {
  if (p->stack_pointer >= p->capacity - 1) prs_grow(p);
  for (;;) {
    const std::int32_t state = p->state;
    p->states[p->stack_pointer] = state;
    std::int32_t d = Track ? 0 : p->treduce[state];
    if (d == 0) {
      const std::int32_t target = p->value[p->tbase[state] + token];
      if (p->check[target] == token) {
        p->continuation = 0;
        if (token == token_end && accept) return Step::accepted;
        p->stack_pointer += 1;
        p->state = target;
        return Step::shifted;
      }
      if (Track && p->continuation == 0 && state < p->continuation_count && p->tcont[state] > 0) {
        p->continuation = p->tcont[state];
      }
      d = p->tdefv[state];
      if (d < -1) {
        std::int32_t j = -d;
        while (p->check[j] != token && p->check[j] != 0) ++j;
        d = p->tdefv[j];
      }
      if (d == 0) return Step::stopped;
      if (d < 0) return Step::error;
    }
    const std::int32_t size = p->rsize[d];
    const std::int32_t below = p->stack_pointer - size;
    const std::int32_t lhs = p->lside[d];
    std::int32_t go = p->value[p->states[below] + p->nbase[lhs]];
    if (p->check[go] != -lhs) go = p->ndefv[lhs];
    p->production_length = size;
    p->stack_pointer = below + 1;
    p->state = go;
    *reductions += 1;
    if (actions && p->rules[d] != 0) {
      *action = p->rules[d];
      p->action_stack_pointer = p->stack_pointer;
      if (stop_at(*action)) return Step::action;
      // The action may have moved the parser (a check of a token puts it back).
      if (p->stack_pointer >= p->capacity - 1) prs_grow(p);
    } else if (size == 0 && p->stack_pointer >= p->capacity - 1) {
      prs_grow(p);
    }
  }
}

// A run on token without Track, as it (or a run with Track, over the same states) would
// have left the parser.
template <class StopAt>
[[gnu::always_inline]] inline Step run(Parser* p, std::int32_t token, bool actions, bool accept,
                                       std::int32_t* reductions, std::int32_t* action, StopAt stop_at) {
  return p->continuation_tracked != 0 ? run<true>(p, token, actions, accept, reductions, action, stop_at)
                                      : run<false>(p, token, actions, accept, reductions, action, stop_at);
}

// What PrsParse answers for the step a run on token ended with (the action, when it
// stopped at one), before the action hook sees it. A run that ends without a shift has
// its continuation found now, as a run with Track would have found it.
[[gnu::always_inline]] inline std::int32_t settle(Parser* p, Step step, std::int32_t action,
                                                  std::int32_t token) {
  switch (step) {
    case Step::accepted:
      p->values[0] = p->values[1];
      prs_find_continuation(p, token);
      prs_reset(p);
      return 0;
    case Step::stopped:
      // The next token goes on from here, not from the configuration after the last shift:
      // the runs until the next shift look for the continuation step by step.
      prs_find_continuation(p, token);
      if (p->continuation == 0) p->continuation_tracked = 1;
      return 0;
    case Step::error:
      p->error_state = p->state;
      prs_find_continuation(p, token);
      prs_restore_current(p);
      return -1;
    case Step::action:
      return action;
    case Step::shifted:
      p->shifts += 1;
      p->saved_current = 1 - p->saved_current;
      prs_save_current(p);
      return 0;
  }
  return 0;
}

}  // namespace prs_run

// As PrsParseActing, with act (a function object taking the action number) built in.
template <class Act>
[[gnu::always_inline]] inline std::int32_t prs_parse_acting(Parser* p, std::int32_t token, Act act) {
  if (p->hook != nullptr) {
    // The hook sees each result of PrsParse, as it would with the caller's own loop.
    for (;;) {
      const std::int32_t result = PrsParse(p, token);
      if (result <= 0 || act(result)) return result;
    }
  }
  if (token < 0) return 0;
  if (token >= p->terminal_count) token = token_error;
  p->last_token = token;
  std::int32_t reductions = 0;
  std::int32_t action = 0;
  const prs_run::Step step =
      prs_run::run(p, token, p->repairing == 0, p->repairing == 0, &reductions, &action, act);
  return prs_run::settle(p, step, action, token);
}

}  // namespace tavik
