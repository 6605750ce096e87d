// What the syntax actions of every grammar area share: the view of the production being
// reduced (Rhs), the action table each area fills through its registration function, and
// the name helpers.
//
// An action sees the right-hand symbols of its production at positions 1..n above the
// lowered depth and leaves the production's value at position 1. Productions without an
// entry (chain productions and the keyword alternatives of an identifier) keep the value
// of their first symbol. The table is filled once, before the first parse; qfsema then
// dispatches with one bounds check and one indexed call per reduction.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include "compiler/front/grammar/sql_grammar.h"
#include "compiler/front/parser/parser.h"
#include "compiler/front/workspace/diagnostics.h"

namespace tavik::compiler::parser {

inline constexpr std::int32_t action_entries = 865;  // productions 1..865 have an entry

// The right-hand side of the production being reduced.
class Rhs {
 public:
  // The symbols' values are found from the lowered depth's entry, taken once: an action
  // writes words of the values, which the compiler must assume could change a depth kept
  // as a word, so an index from it would be read and scaled again for every symbol. The
  // tokens and the scratch record, which few actions read, are found from the context when
  // asked: the parser builds a view for every action it runs.
  Rhs(CompileContext* context, SyntaxRecord& p) : context_(context), values_(p.values.data() + p.depth) {}

  CompileContext* context() const { return context_; }
  ParseScratch& scratch() const { return syntax_record(context_).scratch; }
  SemanticValue& value(std::int32_t k) const { return values_[k]; }
  std::int32_t& word(std::int32_t k, std::int32_t w) const {
    return value(k).word[static_cast<std::size_t>(w)];
  }
  // Position of symbol k (two words: line, position).
  const std::int32_t* pos(std::int32_t k) const { return &value(k).word[sv::pos]; }
  const StackToken& token(std::int32_t k) const {
    SyntaxRecord& p = syntax_record(context_);
    return p.tokens[static_cast<std::size_t>(values_ - p.values.data() + k)];
  }

  // Reports an error of the parser's module at the position.
  void report(const std::int32_t* position, std::int32_t code) const {
    tavik::compiler::report(*context_, position, module_tag, code, severity_error);
  }

 private:
  CompileContext* context_;
  SemanticValue* values_;  // the entry at the lowered depth: symbol k is values_[k]
};

using Action = void (*)(const Rhs& rhs, std::int32_t production);

// Index: the production number; entry 0 is never used. The table has an entry for every
// rule of the grammar, those past action_entries empty, so that a reduction needs no range
// check before it looks its rule up.
using ActionTable = std::array<Action, sql_rules + 1>;
static_assert(action_entries <= sql_rules);

// Sets the action of each listed production, and of the ranges first..last.
inline void set_actions(ActionTable& table, std::initializer_list<std::int32_t> productions, Action action) {
  for (std::int32_t p : productions) table[static_cast<std::size_t>(p)] = action;
}
inline void set_action_range(ActionTable& table, std::int32_t first, std::int32_t last, Action action) {
  for (std::int32_t p = first; p <= last; ++p) table[static_cast<std::size_t>(p)] = action;
}

// The actions by production, filled once before the first parse (actions.cpp).
extern const ActionTable syntax_actions;

// Runs the action of a production (a rule of the grammar), if it has one: the parser calls it
// at each reduction, so that the many chain productions without an action cost no call.
inline void run_syntax_action(CompileContext* context, std::int32_t production) {
  const Action action = syntax_actions[static_cast<std::size_t>(production)];
  if (action != nullptr) action(Rhs(context, syntax_record(context)), production);
}

// Registration of each grammar area's actions. actions.cpp holds the statement frame,
// names and statement types and calls these in this order; an area may overwrite an
// entry only of a production it owns.
void add_expression_actions(ActionTable& table);  // expression_actions.cpp
void add_query_actions(ActionTable& table);       // query_actions.cpp
void add_change_actions(ActionTable& table);      // change_actions.cpp
void add_access_actions(ActionTable& table);      // access_actions.cpp
void add_schema_actions(ActionTable& table);      // schema_actions.cpp

// Runs the entry that actions.cpp itself gives the production (statement frame, names,
// statement types), if any: an area that takes over such a production keeps its typing.
void run_base_action(const Rhs& rhs, std::int32_t production);

// --- Name helpers (actions.cpp) -----------------------------------------------------------

// Cuts the identifier text of the value to 128 characters; true when it was longer.
bool cut_name(SemanticValue& v);
// The value's text as a zero-terminated work-space string.
std::int32_t name_string(const Rhs& rhs, const SemanticValue& v);
// Copies the position of `from` into the last-position words of v.
void set_last_pos(SemanticValue& v, const SemanticValue& from);
// Token k's text as a 32-bit integer; -12230 "Invalid numeric literal" and 0 when it is not
// one (expression_actions.cpp).
std::int32_t token_integer(const Rhs& rhs, std::int32_t k);
// Gives the expression node the collation named (a qualified name node): coercibility 3
// and the collation's identifier, 0 for the predefined plain collations; an unknown one is
// reported at the position (-12632) and leaves identifier 0 (expression_actions.cpp).
void apply_collation(const Rhs& rhs, std::int32_t node, std::int32_t name, const std::int32_t* position);
// Host variable (781, 783) or parameter marker (782, 784): a kind-30 node in sv::expr.
void host_variable(const Rhs& rhs, std::int32_t production);

}  // namespace tavik::compiler::parser
