// LR parser: the table-driven automaton, one token per call, semantic actions handed back
// to the caller, and the ring of two configurations saved at the last two shifts.
//
// The state stack holds at index i the state entered by the i-th symbol; stack[sp] is
// written lazily from the current state. The value stack runs parallel to it.
#include "runtime/parse/parser.h"

#include <algorithm>
#include <cstring>

#include "runtime/parse/parser_internal.h"
#include "runtime/parse/parser_run.h"

using tavik::ErrRecord;
using tavik::Parser;
using tavik::prs_run::run;
using tavik::prs_run::settle;
using tavik::prs_run::Step;
using tavik::prs_run::stop_at_every_action;

namespace {

constexpr std::int32_t stack_step = 32;
// Bytes of one entry of the four stacks together.
constexpr auto stack_entry_bytes =
    static_cast<std::int32_t>(sizeof(std::intptr_t) + 3 * sizeof(std::int32_t));

// The value stack, the state stack and the stacks of the two saved configurations share one
// block, the values first for their alignment; the first stacks lie behind the parser in its
// own block. A parser's creation took a block for each, which cost more than the parse of a
// short statement.
std::intptr_t* first_stacks(Parser* p) { return reinterpret_cast<std::intptr_t*>(p + 1); }
static_assert(sizeof(Parser) % alignof(std::intptr_t) == 0, "the first stacks are aligned behind the parser");

// Places the four stacks of capacity entries at values, with the first kept entries of the
// stacks they replace, if any; the values behind those are zero.
void place_stacks(Parser* p, std::intptr_t* values, std::int32_t capacity) {
  auto* states = reinterpret_cast<std::int32_t*>(values + capacity);
  const auto kept = static_cast<std::size_t>(p->capacity);
  if (p->values != nullptr) {
    std::memcpy(values, p->values, kept * sizeof(std::intptr_t));
    std::memcpy(states, p->states, kept * sizeof(std::int32_t));
  }
  std::fill(values + p->capacity, values + capacity, 0);
  p->values = values;
  p->states = states;
  std::int32_t* stack = states;
  for (tavik::PrsSaved& saved : p->saved) {
    stack += capacity;
    if (saved.stack != nullptr) std::memcpy(stack, saved.stack, kept * sizeof(std::int32_t));
    saved.stack = stack;
  }
  p->capacity = capacity;
}

// Gives the stacks' block back unless it is the parser's own.
void free_stacks(Parser* p, std::intptr_t* values) {
  if (values != first_stacks(p)) MemFree(p->pool, values);
}

}  // namespace

void tavik::prs_grow(Parser* p) {
  const std::int32_t capacity = p->capacity + stack_step;
  std::intptr_t* const old_values = p->values;
  place_stacks(p, static_cast<std::intptr_t*>(MemAlloc(p->pool, nullptr, capacity * stack_entry_bytes)),
               capacity);
  free_stacks(p, old_values);
}

namespace tavik {

void prs_find_continuation(Parser* p, std::int32_t token) {
  if (p->continuation != 0 || p->continuation_tracked != 0) return;
  // The steps of the runs since the last shift, from its configuration: the same states as
  // they passed, with their stack entries written as they wrote them, to where they ended.
  prs_restore_current(p);
  std::int32_t found = 0;
  // Never reached: the runs made the room that their steps take.
  while (p->stack_pointer < p->capacity - 1) {
    const std::int32_t state = p->state;
    p->states[p->stack_pointer] = state;
    if (p->check[p->value[p->tbase[state] + token]] == token) break;
    if (found == 0 && state < p->continuation_count && p->tcont[state] > 0) found = p->tcont[state];
    std::int32_t d = p->tdefv[state];
    if (d < -1) {
      std::int32_t j = -d;
      while (p->check[j] != token && p->check[j] != 0) ++j;
      d = p->tdefv[j];
    }
    if (d <= 0) break;
    const std::int32_t below = p->stack_pointer - p->rsize[d];
    const std::int32_t lhs = p->lside[d];
    std::int32_t go = p->value[p->states[below] + p->nbase[lhs]];
    if (p->check[go] != -lhs) go = p->ndefv[lhs];
    p->stack_pointer = below + 1;
    p->state = go;
  }
  p->continuation = found;
}

void prs_restore_current(Parser* p) {
  const PrsSaved& saved = p->saved[p->saved_current];
  p->state = saved.state;
  p->stack_pointer = saved.stack_pointer;
  std::memcpy(p->states, saved.stack,
              static_cast<std::size_t>(saved.stack_pointer + 1) * sizeof(std::int32_t));
}

void prs_reset(Parser* p) {
  p->state = 0;
  p->stack_pointer = 0;
  p->shifts = 0;
  p->continuation_tracked = 0;
  p->states[0] = 0;
  for (PrsSaved& saved : p->saved) {
    saved.state = 0;
    saved.stack_pointer = 0;
    saved.stack[0] = 0;
  }
}

}  // namespace tavik

Parser* PrsCreate(tavik::MemPool* pool, const tavik::PrsTableSet* t) {
  auto* p = static_cast<Parser*>(MemAlloc(pool, nullptr, sizeof(Parser) + stack_step * stack_entry_bytes));
  std::memset(static_cast<void*>(p), 0, sizeof(Parser));
  p->pool = pool;
  p->nbase = t->nbase;
  p->ndefv = t->ndefv;
  p->tbase = t->tbase;
  p->tdefv = t->tdefv;
  p->check = t->check;
  p->value = t->value;
  p->lside = t->lside;
  p->rsize = t->rsize;
  p->rules = t->rules;
  p->tcont = t->tcont;
  p->treduce = t->treduce;
  p->terminal_count = t->pinfo[0];
  p->continuation_count = t->pinfo[1];
  place_stacks(p, first_stacks(p), stack_step);
  tavik::prs_reset(p);
  return p;
}

void PrsHook(Parser* p, tavik::PrsActionHook hook) { p->hook = hook; }

std::int32_t PrsParse(Parser* p, std::int32_t token) {
  if (token < 0) return 0;
  if (token >= p->terminal_count) token = tavik::token_error;
  p->last_token = token;
  std::int32_t reductions = 0;
  std::int32_t action = 0;
  const Step step =
      run(p, token, p->repairing == 0, p->repairing == 0, &reductions, &action, stop_at_every_action);
  if (step == Step::accepted || step == Step::stopped || step == Step::error)
    return settle(p, step, action, token);
  std::int32_t result = settle(p, step, action, token);
  if (p->hook != nullptr) {
    const tavik::PrsActionHook hook = p->hook;
    p->hook = nullptr;
    result = hook(p, result, token);
    p->hook = hook;
  }
  return result;
}

std::int32_t tavik::PrsParseActing(Parser* p, std::int32_t token, PrsActing act, void* context) {
  return prs_parse_acting(p, token, [act, context](std::int32_t a) { return act(context, a); });
}

std::int32_t PrsCheck(Parser* p, std::int32_t token) {
  // Codes outside the grammar's terminals would index past the tables.
  if (token < 0 || token >= p->terminal_count) return 0;
  const std::int32_t continuation = p->continuation;
  const std::int32_t production_length = p->production_length;
  std::int32_t reductions = 0;
  std::int32_t action = 0;
  // The continuation found on the way is not kept: no step looks for it.
  const Step step = run<false>(p, token, false, false, &reductions, &action, stop_at_every_action);
  tavik::prs_restore_current(p);
  p->continuation = continuation;
  p->production_length = production_length;
  return step == Step::error ? 0 : 1 + reductions;
}

std::intptr_t* PrsStack(Parser* p) { return p->values; }
std::int32_t PrsStkptr(Parser* p) { return p->action_stack_pointer; }
std::int32_t PrsProdlen(Parser* p) { return p->production_length; }
std::intptr_t* PrsProd(Parser* p) { return p->values + p->stack_pointer; }

void PrsDestroy(Parser* p) {
  ErrDestroy(p->errors);
  for (std::int32_t i = 0; i < p->backup_count; ++i) MemFree(p->pool, p->backups[i].stack);
  MemFree(p->pool, p->backups);
  free_stacks(p, p->values);
  MemFree(p->pool, p);
}

ErrRecord* ErrNext(ErrRecord* r) { return r->next; }
std::int32_t ErrLineno(ErrRecord* r) { return r->line; }
std::int32_t ErrOffset(ErrRecord* r) { return r->offset; }
std::int32_t ErrLength(ErrRecord* r) { return r->length; }
std::int32_t ErrAction(ErrRecord* r) { return r->action; }
const char* ErrString(ErrRecord* r) { return r->message; }
const char* ErrRepair(ErrRecord* r) { return r->repair; }
const char* ErrExpect(ErrRecord* r) { return r->expected; }
const std::int32_t* ErrTokens(ErrRecord* r) { return r->tokens; }

void ErrDestroy(ErrRecord* r) {
  while (r != nullptr) {
    ErrRecord* next = r->next;
    MemFree(r->pool, r->message);
    MemFree(r->pool, r->repair);
    MemFree(r->pool, r->expected);
    MemFree(r->pool, r->tokens);
    MemFree(r->pool, r);
    r = next;
  }
}
