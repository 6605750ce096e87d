// The parser driver and its error repair.
//
// The stacks of a configuration are an array of states and a depth; the state on top is
// the current state. Simulations (the legality test, trial parses, the continuation
// search) work on copies of the states, so a repair only changes the real stack when it
// applies its result. Every frame here may be left by the parser's trap or the phase
// trap: locals are plain arrays and words.
#include "compiler/front/parser/parser.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>

#include "compiler/front/grammar/sql_grammar.h"
#include "compiler/front/parser/actions_internal.h"
#include "runtime/parse/memory_pool.h"

namespace tavik::compiler::parser {

void copy_token(TokenRecord& destination, const TokenRecord& source) {
  if (&destination == &source) return;
  destination.code = source.code;
  destination.line = source.line;
  destination.position = source.position;
  destination.length = source.length;
  const std::int32_t n = std::clamp(source.length, 0, token_text_bytes);
  std::memcpy(destination.text.data(), source.text.data(), static_cast<std::size_t>(n));
  destination.text[static_cast<std::size_t>(n)] = 0;
}

namespace {

// Trial parses look at most this many terminals ahead; each shifted one lowers the cost.
constexpr std::int32_t trial_terminals = 5;
constexpr std::int32_t trial_step_cost = 5;
constexpr std::int32_t no_repair_cost = trial_terminals * trial_step_cost;  // 25
constexpr std::int32_t single_repair_limit = 10;

using States = std::array<std::int32_t, stack_entries>;

[[noreturn]] void abort_parse(CompileContext* context, std::int32_t sub_kind) {
  SyntaxRecord& p = syntax_record(context);
  qfmess(context, &p.current, message::internal, sub_kind);
  std::longjmp(p.trap, 1);
}

void push_state(CompileContext* context, std::int32_t* states, std::int32_t& depth, std::int32_t state) {
  if (depth >= max_depth) abort_parse(context, message::overflow);
  states[++depth] = state;
}

// Reduces by the rule, and again while the goto says so; `Actions` runs the syntax action
// of each rule (the real parse) or not (a simulation). Inline: the real parse reduces more
// than twice per token, and a call's saving and restoring of registers cost as much as the
// table look-ups of a reduction.
template <bool Actions>
[[gnu::always_inline]] inline void reduce_by(CompileContext* context, std::int32_t* states,
                                             std::int32_t& depth, std::int32_t rule) {
  for (;;) {
    depth -= sql_rule_length(rule);
    // The production's value lands at depth + 1, where the goto pushes: an empty production
    // on a full stack must not run its action on the entry above the last.
    if (depth >= max_depth) abort_parse(context, message::overflow);
    if constexpr (Actions) run_syntax_action(context, rule);
    const ParseStep next = sql_goto(states[depth], sql_rule_lhs(rule));
    if (next.kind != lr_goto_reduce) {
      push_state(context, states, depth, next.value);
      return;
    }
    push_state(context, states, depth, states[depth]);  // popped again by the next rule
    rule = next.value;
  }
}

void simulate_reduce(CompileContext* context, std::int32_t* states, std::int32_t& depth, std::int32_t rule) {
  reduce_by<false>(context, states, depth, rule);
}

void copy_states(States& copy, const std::int32_t* states, std::int32_t depth) {
  std::copy_n(states, depth + 1, copy.begin());
}

// Applies the terminal's actions on a simulated configuration until it is shifted; false
// when an error (or accept) comes first.
bool simulate_shift(CompileContext* context, States& states, std::int32_t& depth, std::int32_t terminal) {
  for (;;) {
    const ParseStep a = sql_action(states[depth], terminal);
    switch (a.kind) {
      case lr_shift:
        push_state(context, states.data(), depth, a.value);
        return true;
      case lr_shift_reduce:
        push_state(context, states.data(), depth, states[depth]);
        simulate_reduce(context, states.data(), depth, a.value);
        return true;
      case lr_reduce:
        simulate_reduce(context, states.data(), depth, a.value);
        break;
      default:
        return false;
    }
  }
}

// --- Tokens of the real parse ------------------------------------------------------------

// Scans one token into the record as a terminal; illegal characters are reported and skipped.
// A scanner code is the number of the terminal it stands for (each vocabulary entry's code is
// its terminal), so only codes outside the terminals need a look. In line: the parse loop
// takes every token through here.
[[gnu::always_inline]] inline void scan_terminal(CompileContext* context, TokenRecord& token) {
  for (;;) {
    qfscan(context, &token);
    if (token.code < 1 || token.code > sql_terminals) token.code = 0;
    if (token.code != 0) return;
    qfmess(context, &token, repair::deleted, message::illegal_character);
  }
}

// In line, with the scan: the parse loop takes every token through here.
[[gnu::always_inline]] inline void take_next(CompileContext* context, SyntaxRecord& p) {
  if (p.next_slot < p.last_slot) {
    ++p.next_slot;
    copy_token(p.current, p.lookahead[static_cast<std::size_t>(p.next_slot)]);
    return;
  }
  scan_terminal(context, p.current);
}

// Room for a token text of n bytes and its terminator, cut from the record's block; a new
// block is taken from the compilation's pool when the rest is too short.
std::uint8_t* token_text_room(CompileContext* context, SyntaxRecord& p, std::int32_t n) {
  if (n + 1 > p.token_text_left) {
    const std::int32_t bytes = std::max(n + 1, token_text_block);
    p.token_text_room = static_cast<std::uint8_t*>(MemAlloc(&context->pool, nullptr, bytes));
    p.token_text_left = bytes;
  }
  std::uint8_t* text = p.token_text_room;
  p.token_text_room += n + 1;
  p.token_text_left -= n + 1;
  return text;
}

// Pushes the state with the token: the token's text is copied into the compilation's
// pool, and the depth's semantic value starts empty with the token's position, so that a
// production whose action does nothing passes on the position of its first token. In line:
// every token comes through here, and a call would save and restore more registers than
// the push itself has stores.
[[gnu::always_inline]] inline void push_token(CompileContext* context, SyntaxRecord& p, std::int32_t state,
                                              const TokenRecord& token) {
  push_state(context, p.states.data(), p.depth, state);
  const auto d = static_cast<std::size_t>(p.depth);
  const std::int32_t n = std::clamp(token.length, 0, token_text_bytes);
  std::uint8_t* text = token_text_room(context, p, n);
  std::memcpy(text, token.text.data(), static_cast<std::size_t>(n));
  text[n] = 0;
  p.tokens[d] = {token.code, token.line, token.position, n, text};
  SemanticValue& v = p.values[d];
  // Copied from an empty value rather than filled: the compiler writes the copy of a known
  // constant as a few wide stores, where a fill becomes a string instruction whose start
  // costs more than the stores of so short a record.
  static constexpr SemanticValue empty_value{};
  std::memcpy(&v, &empty_value, sizeof v);
  v.word[sv::pos] = token.line;
  v.word[sv::pos + 1] = token.position;
}

// The repair's reductions; the parse loop has its own copy in line.
void reduce(CompileContext* context, SyntaxRecord& p, std::int32_t rule) {
  reduce_by<true>(context, p.states.data(), p.depth, rule);
}

// --- Repair bookkeeping ------------------------------------------------------------------

void add_insertion(SyntaxRecord& p) {
  if (p.repair_kind == repair::deleted) {
    p.repair_kind = repair::replaced;
  } else if (p.repair_kind != repair::replaced) {
    p.repair_kind = repair::inserted;
  }
}

void add_deletion(SyntaxRecord& p) {
  if (p.repair_kind == repair::inserted) {
    p.repair_kind = repair::replaced;
  } else if (p.repair_kind != repair::replaced) {
    p.repair_kind = repair::deleted;
  }
}

const char* terminal_name(std::int32_t terminal) {
  return terminal >= 1 && terminal <= sql_terminals ? sql_vocabulary(terminal).name : "";
}

// Records the terminal as inserted into the token record, which then stands for it.
void insert_terminal(CompileContext* context, SyntaxRecord& p, std::int32_t terminal, TokenRecord& token) {
  const VocabularyEntry& v = sql_vocabulary(terminal);
  qfisym(context, terminal, v.name, v.insertion_text, &token);
  add_insertion(p);
}

// Applies the action of a continuation terminal in the state on top; true when the
// terminal was shifted. A terminal counts as inserted only once it is shifted: a reduce
// step inserts nothing.
bool apply_continuation(CompileContext* context, SyntaxRecord& p, std::int32_t terminal) {
  const std::int32_t state = p.states[static_cast<std::size_t>(p.depth)];
  const ParseStep a = sql_action(state, terminal);
  switch (a.kind) {
    case lr_shift:
    case lr_shift_reduce:
      p.inserted_token.line = p.current.line;
      p.inserted_token.position = p.current.position;
      insert_terminal(context, p, terminal, p.inserted_token);
      push_token(context, p, a.kind == lr_shift ? a.value : state, p.inserted_token);
      if (a.kind == lr_shift_reduce) reduce(context, p, a.value);
      return true;
    case lr_reduce:
      reduce(context, p, a.value);
      return false;
    default:
      abort_parse(context, message::failed_continuation);
  }
}

}  // namespace
}  // namespace tavik::compiler::parser

using namespace tavik;
using namespace tavik::compiler;
using namespace tavik::compiler::parser;

void qfpars(CompileContext* context) {
  SyntaxRecord& p = syntax_record(context);
  p.accepted = 0;
  p.depth = 0;
  p.states[0] = sql_start_state;
  p.next_slot = 0;
  p.last_slot = 0;
  for (SymbolText* s : {&p.deleted, &p.inserted}) {
    s->text[0] = '\0';
    s->length = 0;
    s->count = 0;
  }
  p.deleted_at_message = 0;
  p.message_position = {0, 0};
  p.repair_kind = repair::none;
  p.token_text_room = nullptr;
  p.token_text_left = 0;

  if (setjmp(p.trap) != 0) return;
  take_next(context, p);
  push_token(context, p, sql_start_state, p.current);

  while (p.accepted == 0) {
    const ParseStep a = sql_action(p.states[static_cast<std::size_t>(p.depth)], p.current.code);
    switch (a.kind) {
      case lr_shift:
        push_token(context, p, a.value, p.current);
        take_next(context, p);
        continue;
      case lr_shift_reduce:
        push_token(context, p, p.states[static_cast<std::size_t>(p.depth)], p.current);
        take_next(context, p);
        break;
      case lr_reduce:
        break;
      case lr_accept:
        p.accepted = 1;
        continue;
      default: {
        // Once the diagnostics take no more, a repair would go untold: the parse ends at
        // this error, so that a statement of thousands of errors costs no more than the
        // errors that can be reported.
        if (context->diagnostics_full != 0) return;
        std::int32_t state = 0;
        recover(context, p.states.data(), &p.depth, &p.current, &state);
        if (p.depth == 0) return;
        continue;
      }
    }
    // Both reducing actions reduce here, in line.
    reduce_by<true>(context, p.states.data(), p.depth, a.value);
  }
}

void recover(CompileContext* context, std::int32_t* states, std::int32_t* depth, TokenRecord* token,
             std::int32_t* state) {
  SyntaxRecord& p = syntax_record(context);
  copy_token(p.error_token, *token);
  if (token->code >= 1 && token->code <= sql_terminals) p.error_token.code = sql_vocabulary(token->code).code;
  p.repair_kind = repair::none;

  std::array<std::uint8_t, scanner_codes> acceptable{};
  for (std::int32_t t = 1; t <= sql_terminals; ++t) {
    acceptable[static_cast<std::size_t>(t)] = static_cast<std::uint8_t>(legalact(context, states, *depth, t));
  }
  if (single(context, acceptable.data()) == 0) {
    RepairTarget target{};
    search(context, &target);
    reach(context, &target);
  }
  *state = states[*depth];

  qfmess(context, &p.error_token, p.repair_kind, message::after_repair);
  copy_token(p.resume_token, p.current);
  qfrpoi(context, &p.resume_token);
}

std::int32_t legalact(CompileContext* context, const std::int32_t* states, std::int32_t depth,
                      std::int32_t terminal) {
  States copy;
  copy_states(copy, states, depth);
  for (;;) {
    const ParseStep a = sql_action(copy[static_cast<std::size_t>(depth)], terminal);
    switch (a.kind) {
      case lr_shift:
      case lr_shift_reduce:
      case lr_accept:
        return 1;
      case lr_reduce:
        simulate_reduce(context, copy.data(), depth, a.value);
        break;
      default:
        return 0;
    }
  }
}

void read_la(CompileContext* context) {
  SyntaxRecord& p = syntax_record(context);
  // The unread buffered tokens follow the current token.
  const std::int32_t first_unread = p.next_slot + 1;
  std::int32_t unread = p.next_slot < p.last_slot ? p.last_slot - p.next_slot : 0;
  if (first_unread >= 1) {
    for (std::int32_t i = 0; i < unread; ++i) {
      copy_token(p.lookahead[static_cast<std::size_t>(1 + i)],
                 p.lookahead[static_cast<std::size_t>(first_unread + i)]);
    }
  } else {
    unread = std::min(unread, lookahead_slots - 1);
    for (std::int32_t i = unread - 1; i >= 0; --i) {
      copy_token(p.lookahead[static_cast<std::size_t>(i + 1)], p.lookahead[static_cast<std::size_t>(i)]);
    }
  }
  copy_token(p.lookahead[0], p.current);
  std::int32_t last = unread;
  while (p.lookahead[static_cast<std::size_t>(last)].code != tok::end && last < lookahead_slots - 1) {
    ++last;
    scan_terminal(context, p.lookahead[static_cast<std::size_t>(last)]);
  }
  p.last_slot = last;
  p.next_slot = -1;
}

std::int32_t laparse(CompileContext* context, std::int32_t terminal, std::int32_t slot,
                     const std::int32_t* states, std::int32_t depth) {
  const SyntaxRecord& p = syntax_record(context);
  States copy;
  copy_states(copy, states, depth);
  std::int32_t shifted = 0;
  for (;;) {
    const ParseStep a = sql_action(copy[static_cast<std::size_t>(depth)], terminal);
    switch (a.kind) {
      case lr_shift:
        push_state(context, copy.data(), depth, a.value);
        ++shifted;
        break;
      case lr_shift_reduce:
        push_state(context, copy.data(), depth, copy[static_cast<std::size_t>(depth)]);
        simulate_reduce(context, copy.data(), depth, a.value);
        ++shifted;
        break;
      case lr_reduce:
        simulate_reduce(context, copy.data(), depth, a.value);
        continue;
      case lr_accept:
        return no_repair_cost - trial_step_cost * trial_terminals;
      default:
        return no_repair_cost - trial_step_cost * shifted;
    }
    if (shifted == trial_terminals) return no_repair_cost - trial_step_cost * shifted;
    terminal = slot <= p.last_slot ? p.lookahead[static_cast<std::size_t>(slot++)].code : tok::end;
  }
}

std::int32_t single(CompileContext* context, const std::uint8_t* acceptable) {
  SyntaxRecord& p = syntax_record(context);
  read_la(context);
  enum class Choice { none, insert, replace, remove };
  Choice choice = Choice::none;
  std::int32_t best = no_repair_cost;
  std::int32_t chosen = 0;
  const std::int32_t* states = p.states.data();
  const std::int32_t error_terminal = p.lookahead[0].code;

  for (std::int32_t t = 1; t <= sql_terminals; ++t) {
    if (acceptable[t] == 0 || sql_vocabulary(t).insertion_cost >= best) continue;
    const std::int32_t cost = sql_vocabulary(t).insertion_cost + laparse(context, t, 0, states, p.depth);
    if (cost < best) {
      best = cost;
      choice = Choice::insert;
      chosen = t;
    }
  }
  const std::int32_t deletion_cost = sql_vocabulary(error_terminal).deletion_cost;
  for (std::int32_t t = 1; t <= sql_terminals; ++t) {
    if (acceptable[t] == 0) continue;
    const std::int32_t base = (deletion_cost + sql_vocabulary(t).insertion_cost) / 2 + 1;
    if (base >= best) continue;
    const std::int32_t cost = base + laparse(context, t, 1, states, p.depth);
    if (cost < best) {
      best = cost;
      choice = Choice::replace;
      chosen = t;
    }
  }
  if (deletion_cost < best) {
    const std::int32_t following = p.last_slot >= 1 ? p.lookahead[1].code : tok::end;
    const std::int32_t cost = deletion_cost + laparse(context, following, 2, states, p.depth);
    if (cost < best) {
      best = cost;
      choice = Choice::remove;
    }
  }
  if (best > single_repair_limit) choice = Choice::none;

  switch (choice) {
    case Choice::insert:
      insert_terminal(context, p, chosen, p.current);  // the error token is read again next
      return 1;
    case Choice::remove:
      take_next(context, p);
      qfdsym(context, &p.current, terminal_name(p.current.code));
      add_deletion(p);
      take_next(context, p);
      return 1;
    case Choice::replace:
      qfdsym(context, &p.lookahead[0], terminal_name(error_terminal));
      add_deletion(p);
      p.next_slot = 0;  // the error token is used up
      insert_terminal(context, p, chosen, p.current);
      return 1;
    case Choice::none:
      take_next(context, p);
      return 0;
  }
  return 0;
}

std::int32_t acceptbl(CompileContext* context, std::int32_t terminal, RepairTarget* target) {
  const SyntaxRecord& p = syntax_record(context);
  States copy;
  std::int32_t depth = p.depth;
  copy_states(copy, p.states.data(), depth);
  for (std::int32_t steps = 0;; ++steps) {
    const std::int32_t state = copy[static_cast<std::size_t>(depth)];
    const ParseStep a = sql_action(state, terminal);
    if (a.kind == lr_shift || a.kind == lr_shift_reduce || a.kind == lr_accept) {
      *target = {state, 0, steps};
      return 1;
    }
    const std::int32_t first = sql_continuation(state, 0);
    const std::int32_t second = sql_continuation(state, 1);
    const ParseStep a1 = sql_action(state, first);
    const ParseStep a2 = sql_action(state, second);
    if (a1.kind != a2.kind || a1.value != a2.value) {
      States alternative = copy;
      std::int32_t alternative_depth = depth;
      if (simulate_shift(context, alternative, alternative_depth, second) &&
          legalact(context, alternative.data(), alternative_depth, terminal) != 0) {
        *target = {alternative[static_cast<std::size_t>(alternative_depth)], state, steps};
        return 1;
      }
    }
    switch (a1.kind) {
      case lr_shift:
        push_state(context, copy.data(), depth, a1.value);
        break;
      case lr_shift_reduce:
        push_state(context, copy.data(), depth, state);
        simulate_reduce(context, copy.data(), depth, a1.value);
        break;
      case lr_reduce:
        simulate_reduce(context, copy.data(), depth, a1.value);
        break;
      case lr_accept:
        return 0;
      default:
        abort_parse(context, message::failed_continuation);
    }
  }
}

void delsym(CompileContext* context) {
  SyntaxRecord& p = syntax_record(context);
  qfdsym(context, &p.current, terminal_name(p.current.code));
  add_deletion(p);
  take_next(context, p);
}

void search(CompileContext* context, RepairTarget* target) {
  SyntaxRecord& p = syntax_record(context);
  *target = {p.states[static_cast<std::size_t>(p.depth)], 0, 0};
  for (;;) {
    const std::int32_t t = p.current.code;
    if (!sql_token_class(t) && acceptbl(context, t, target) != 0) return;
    if (sql_beacon(t)) {
      for (std::int32_t d = p.depth; d >= 1; --d) {
        if (legalact(context, p.states.data(), d, t) != 0) {
          p.depth = d;
          *target = {p.states[static_cast<std::size_t>(d)], 0, 0};
          p.repair_kind = repair::popped;
          return;
        }
      }
    }
    delsym(context);
  }
}

void reach(CompileContext* context, const RepairTarget* target) {
  SyntaxRecord& p = syntax_record(context);
  // The path is the one acceptbl simulated: first continuations, and where it found the
  // target through the second, that terminal, applied until it is shifted. Only then is
  // the target state the goal; a reduce by the second would otherwise lead into a state
  // whose first continuation may bring the path back to the same state for ever.
  bool second_pending = target->second_in != 0;
  for (std::int32_t steps = 0;; ++steps) {
    const std::int32_t state = p.states[static_cast<std::size_t>(p.depth)];
    if (second_pending && steps == target->first_steps) {
      const std::int32_t second = sql_continuation(state, 1);
      while (!apply_continuation(context, p, second)) {
      }
      second_pending = false;
      continue;
    }
    if (!second_pending && state == target->state) return;
    apply_continuation(context, p, sql_continuation(state, 0));
  }
}

void qfcoid(CompileContext* context) {
  SyntaxRecord& p = syntax_record(context);
  const auto d = static_cast<std::size_t>(p.depth + 1);
  StackToken& token = p.tokens[d];
  SemanticValue& v = p.values[d];
  v.word[sv::pos] = token.line;
  v.word[sv::pos + 1] = token.position;
  v.word[sv::text_len] = token.length;
  v.text = token.text;
  token.terminal = tok::identifier;
}

void movetoken(CompileContext* context, StackToken* destination, const StackToken* source) {
  const std::int32_t n = std::max(source->length, 0);
  auto* text = static_cast<std::uint8_t*>(MemAlloc(&context->pool, nullptr, n + 1));
  if (source->text != nullptr) std::memcpy(text, source->text, static_cast<std::size_t>(n));
  text[n] = 0;
  *destination = {source->terminal, source->line, source->position, n, text};
}
