// The exact parser table set that lrgen writes with --form exact: the one definition of
// its layout (README.md) and of its look-ups, shared by the generator's tests and by the
// parsers that run it.
//
// Unlike the toolkit's set (runtime/parse/tables.h) every state keeps its exact action on
// every terminal, with an error wherever the grammar has none: no default reductions, so
// a parser can ask whether a terminal is acceptable in a configuration and try repairs.
// States that would only reduce by one rule are folded into the actions that enter them
// (shift-reduce, goto-reduce), and the state after the end token into accept.
//
// States are numbered 1..S, the start state is 1. Rules keep the grammar's numbers (1..R-1;
// rule 0 is the generator's start rule and is never reduced). An entry is one 32-bit word,
// value << 3 | kind. The tables are static data compiled into the program that runs them.
#pragma once

#include <cstdint>

namespace tavik {

// Entry kinds of actions and gotos.
inline constexpr std::int32_t lr_error = 0;         // no action: a syntax error
inline constexpr std::int32_t lr_shift = 1;         // action: shift, go to state value
inline constexpr std::int32_t lr_shift_reduce = 2;  // action: shift, then reduce by rule value
inline constexpr std::int32_t lr_reduce = 3;        // action: reduce by rule value
inline constexpr std::int32_t lr_accept = 4;        // action: the input is accepted
inline constexpr std::int32_t lr_goto = 1;          // goto: go to state value
inline constexpr std::int32_t lr_goto_reduce = 2;   // goto: reduce again by rule value

// Words of the info vector.
inline constexpr int lr_info_terminals = 0;     // T: terminal codes 0..T-1 (0 error, 1 end)
inline constexpr int lr_info_nonterminals = 1;  // N: nonterminals 0..N-1 (0 the start symbol)
inline constexpr int lr_info_rules = 2;         // R: rules 0..R-1
inline constexpr int lr_info_states = 3;        // S: states 1..S
inline constexpr int lr_info_action_cells = 4;  // length of acheck and avalue
inline constexpr int lr_info_goto_cells = 5;    // length of gcheck and gvalue
inline constexpr int lr_info_words = 6;

struct LrExactSet {
  const std::int32_t* info;    // lr_info_words words
  const std::int16_t* arow;    // per state 0..S: its action row (two states with equal rows share one)
  const std::int32_t* abase;   // per action row: base of its terminal columns in acheck/avalue
  const std::int16_t* acheck;  // per cell: the action row that owns it, -1 for none
  const std::int32_t* avalue;  // per cell: action entry
  const std::int32_t* gbase;   // per nonterminal: base of its state columns in gcheck/gvalue
  const std::int32_t* gdefv;   // per nonterminal: goto entry of the states without a cell
  const std::int16_t* gcheck;  // per cell: the nonterminal that owns it, -1 for none
  const std::int32_t* gvalue;  // per cell: goto entry
  const std::int16_t* lside;   // per rule: left-hand nonterminal
  const std::int16_t* rsize;   // per rule: right-hand side length
  const std::int16_t* cont;    // per state s: 2s the first, 2s + 1 the second continuation terminal
};

constexpr std::int32_t lr_kind(std::int32_t entry) { return entry & 7; }
constexpr std::int32_t lr_value(std::int32_t entry) { return entry >> 3; }
constexpr std::int32_t lr_entry(std::int32_t kind, std::int32_t value) { return value * 8 + kind; }

// Action of a state (1..S) on a terminal (0..T-1); lr_error where the grammar has none.
// Every row's columns lie inside the cells, so only ownership is checked.
inline std::int32_t lr_action(const LrExactSet& t, std::int32_t state, std::int32_t terminal) {
  const std::int32_t row = t.arow[state];
  const std::int32_t cell = t.abase[row] + terminal;
  return t.acheck[cell] == row ? t.avalue[cell] : lr_entry(lr_error, 0);
}

// Goto of a state on a nonterminal. Meaningful only where the grammar has the transition,
// which every reduction of a valid configuration guarantees. Every nonterminal's columns
// lie inside the cells.
inline std::int32_t lr_goto_entry(const LrExactSet& t, std::int32_t state, std::int32_t nonterminal) {
  const std::int32_t cell = t.gbase[nonterminal] + state;
  return t.gcheck[cell] == nonterminal ? t.gvalue[cell] : t.gdefv[nonterminal];
}

}  // namespace tavik
