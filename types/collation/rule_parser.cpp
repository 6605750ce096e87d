// LR parser of the collation rule language: runs the generated parser table set one token
// at a time and returns to the caller for every reduction that has an action.
//
// Value entry d holds the value of the symbol at stack position d. Configurations are
// saved after every shift, alternately into two slots, so that a syntax error restores
// the one after the last shift. No routine here has a non-trivial local object.
#include <cstring>

#include "types/collation/rule_runtime.h"

using tavik::RuleConfiguration;
using tavik::RuleParser;

namespace {

constexpr std::int32_t kStackStep = 32;

// The old block is given back after the copy, so a memoryNew that leaves through the recovery
// point keeps the old array intact. count must be at least old_count; later entries read as zero.
template <typename T>
T* regrow(tavik::MemoryHandle handle, T* old, std::int32_t old_count, std::int32_t count) {
  auto* fresh = static_cast<T*>(memoryNew(handle, count * static_cast<std::int32_t>(sizeof(T))));
  std::memset(static_cast<void*>(fresh), 0, static_cast<std::size_t>(count) * sizeof(T));
  if (old_count > 0) std::memcpy(static_cast<void*>(fresh), old, static_cast<std::size_t>(old_count) * sizeof(T));
  memoryDelete(handle, old);
  return fresh;
}

void fit(tavik::MemoryHandle handle, RuleConfiguration& c, std::int32_t entries) {
  if (c.capacity >= entries) return;
  const std::int32_t capacity = entries + kStackStep;
  c.states = regrow(handle, c.states, c.capacity, capacity);
  c.capacity = capacity;
}

// capacity is written last: if the second allocation leaves through the recovery point, both
// arrays still hold at least the recorded number of entries.
void grow(RuleParser* p) {
  const std::int32_t capacity = p->capacity + kStackStep;
  p->states = regrow(p->handle, p->states, p->capacity, capacity);
  p->values = regrow(p->handle, p->values, p->capacity, capacity);
  p->capacity = capacity;
}

void save(RuleParser* p, RuleConfiguration& c) {
  fit(p->handle, c, p->depth + 1);
  p->states[p->depth] = p->state;
  c.state = p->state;
  c.depth = p->depth;
  std::memcpy(c.states, p->states, static_cast<std::size_t>(p->depth + 1) * sizeof(std::int32_t));
}

void load(RuleParser* p, const RuleConfiguration& c) {
  while (p->capacity < c.depth + 1) grow(p);
  p->state = c.state;
  p->depth = c.depth;
  std::memcpy(p->states, c.states, static_cast<std::size_t>(c.depth + 1) * sizeof(std::int32_t));
}

enum class Step { shifted, accepted, stopped, error, action };

// Runs the automaton on the token until it is shifted or rejected, or a reduction with an
// action is made (when actions are wanted).
Step run(RuleParser* p, std::int32_t token, bool actions, std::int32_t* action) {
  const tavik::PrsTableSet& t = *p->tables;
  for (;;) {
    if (p->depth + 1 >= p->capacity) grow(p);
    // Must be stored before a reduction: an empty rule pops nothing, and the goto below then reads
    // this very entry.
    p->states[p->depth] = p->state;
    const std::int32_t target = t.value[t.tbase[p->state] + token];
    if (t.check[target] == token) {
      p->values[p->depth] = p->token_value;
      p->state = target;
      p->depth += 1;
      return token == tavik::token_end && p->recover == 0 ? Step::accepted : Step::shifted;
    }
    // Keeps the first positive entry met for the token. parserExecute zeroes it at a shift, so it
    // can still be read after a syntax error.
    if (p->continuation == 0 && p->state < p->continuation_count && t.tcont[p->state] > 0) {
      p->continuation = t.tcont[p->state];
    }
    std::int32_t d = t.tdefv[p->state];
    // Below -1 the default points to a list: -5 starts the search at index 5. It ends at the
    // token's entry or at a 0 entry, whose tdefv value serves the tokens not listed.
    if (d < -1) {
      std::int32_t j = -d;
      while (t.check[j] != token && t.check[j] != 0) ++j;
      d = t.tdefv[j];
    }
    if (d == 0) return Step::stopped;
    if (d < 0) return Step::error;
    p->production_length = t.rsize[d];
    // The left side takes the place of the first right-side symbol: at depth 5, a rule of three
    // symbols gives production 2 and depth 3.
    p->depth -= t.rsize[d];
    const std::int32_t lhs = t.lside[d];
    std::int32_t go = t.value[p->states[p->depth] + t.nbase[lhs]];
    if (t.check[go] != -lhs) go = t.ndefv[lhs];
    p->production = p->depth;
    p->depth += 1;
    p->state = go;
    if (actions && p->recover == 0 && t.rules[d] != 0) {
      *action = t.rules[d];
      return Step::action;
    }
  }
}

}  // namespace

RuleParser* parserNew(tavik::MemoryHandle handle, const tavik::PrsTableSet* descriptor) {
  auto* p = static_cast<RuleParser*>(memoryNew(handle, sizeof(RuleParser)));
  std::memset(static_cast<void*>(p), 0, sizeof(RuleParser));
  p->handle = handle;
  p->tables = descriptor;
  p->terminal_count = descriptor->pinfo[0];
  p->continuation_count = descriptor->pinfo[1];
  p->production = -1;
  grow(p);
  // The zeroed slots describe the start configuration, but load copies one entry even at depth 0,
  // so both need a states array before the first shift.
  for (auto& c : p->saved) fit(handle, c, kStackStep);
  return p;
}

// A negative token changes nothing; one at or past terminal_count is parsed as token_error.
std::int32_t parserExecute(RuleParser* p, std::int32_t token) {
  if (token < 0) return 0;
  if (token >= p->terminal_count) token = tavik::token_error;
  std::int32_t action = 0;
  switch (run(p, token, true, &action)) {
    case Step::action:
      return action;
    case Step::accepted:
      // The parse result stays in entry 0; the configuration starts afresh.
      p->values[1] = 0;
      p->state = 0;
      p->depth = 0;
      p->production = 0;  // the result
      return 0;
    case Step::shifted:
      p->continuation = 0;
      p->production = -1;
      // The other slot keeps the configuration of the shift before, for parserPreviousState.
      p->saved_current = 1 - p->saved_current;
      save(p, p->saved[p->saved_current]);
      return 0;
    case Step::stopped:
      p->production = -1;
      return 0;
    case Step::error:
      // This also undoes reductions already reported for the rejected token, so the same action
      // can come again with the next one.
      load(p, p->saved[p->saved_current]);
      p->production = -1;
      return -1;
  }
  return -1;
}

std::intptr_t* parserProduction(RuleParser* p) {
  return p->production < 0 ? &p->token_value : p->values + p->production;
}

std::int32_t parserTest(RuleParser* p, std::int32_t t1, std::int32_t t2) {
  if (t1 < 0 || t1 >= p->terminal_count || t2 < 0 || t2 >= p->terminal_count) return 0;
  // run changes these fields, but a configuration does not hold them, so they are put back by
  // hand. The two saved slots need no such care, as run does not write them.
  const std::int32_t continuation = p->continuation;
  const std::int32_t production = p->production;
  const std::int32_t production_length = p->production_length;
  const std::int32_t recover = p->recover;
  parserBackup(p);
  p->recover = 1;  // no acceptance, no actions
  std::int32_t action = 0;
  bool ok = run(p, t1, false, &action) == Step::shifted;
  if (ok && t2 != 0) ok = run(p, t2, false, &action) == Step::shifted;
  load(p, *p->backups);
  parserClear(p);
  p->recover = recover;
  p->continuation = continuation;
  p->production = production;
  p->production_length = production_length;
  return ok ? 1 : 0;
}

void parserRecoverMode(RuleParser* p) { p->recover = 1; }
std::int32_t parserTerminalCount(const RuleParser* p) { return p->terminal_count; }
std::int32_t parserContinuation(const RuleParser* p) { return p->continuation; }

// After one shift the other slot is still the zeroed start; after two it is the configuration left
// by the first.
void parserPreviousState(RuleParser* p) {
  load(p, p->saved[1 - p->saved_current]);
  p->production = -1;
}

void parserBackup(RuleParser* p) {
  auto* c = static_cast<RuleConfiguration*>(memoryNew(p->handle, sizeof(RuleConfiguration)));
  *c = RuleConfiguration{p->backups, 0, 0, nullptr, 0};
  // Linked in before save, whose allocation may leave through the recovery point, so parserDelete
  // can still reach the record.
  p->backups = c;
  save(p, *c);
}

void parserRestore(RuleParser* p) {
  if (p->backups == nullptr) return;
  load(p, *p->backups);
  // Without this, a later syntax error would return to the last shift instead of the restored
  // configuration. The backup stays on the list until parserClear.
  save(p, p->saved[p->saved_current]);
  p->production = -1;
}

void parserClear(RuleParser* p) {
  RuleConfiguration* c = p->backups;
  if (c == nullptr) return;
  p->backups = c->older;
  memoryDelete(p->handle, c->states);
  memoryDelete(p->handle, c);
}

void parserDelete(RuleParser* p) {
  if (p == nullptr) return;
  while (p->backups != nullptr) parserClear(p);
  // The slots are part of the parser record, so their arrays are freed but not the slots
  // themselves.
  for (auto& c : p->saved) memoryDelete(p->handle, c.states);
  memoryDelete(p->handle, p->states);
  memoryDelete(p->handle, p->values);
  memoryDelete(p->handle, p);
}
