// The SQL grammar's parse tables, vocabulary and repair sets, as the parser qfpars and its
// error repair read them.
//
// The grammar (sql.grammar, 1,012 rules over the terminals 1..298 of sql.tokens, written
// by transcribe_grammar.py) is turned into lrgen's exact table set at build time
// (buildtools/lrgen/exact_tables.h): states 1..847 with start state 1; per state and
// terminal an exact action (error, shift, shift-reduce, reduce, accept) without default
// reductions; per state and nonterminal a goto or goto-reduce; per rule its left side
// and length; per state two continuation terminals. Following first continuations from
// any configuration never meets an error and ends in accept.
//
// Terminal numbers are the scanner's token codes; 0 is the illegal token, 1 the end of
// the statement. Rule numbers are the numbers the syntax actions receive.
#pragma once

#include <cstdint>

#include "buildtools/lrgen/exact_tables.h"

namespace tavik {
// The generated exact table set (sql.grammar, sql.tokens), and its arrays by name.
extern const LrExactSet qfgexact;
extern const std::int32_t qfgexact_info[];
extern const std::int16_t qfgexact_arow[];
extern const std::int32_t qfgexact_abase[];
extern const std::int16_t qfgexact_acheck[];
extern const std::int32_t qfgexact_avalue[];
extern const std::int32_t qfgexact_gbase[];
extern const std::int32_t qfgexact_gdefv[];
extern const std::int16_t qfgexact_gcheck[];
extern const std::int32_t qfgexact_gvalue[];
extern const std::int16_t qfgexact_lside[];
extern const std::int16_t qfgexact_rsize[];
extern const std::int16_t qfgexact_cont[];
}  // namespace tavik

namespace tavik::compiler {

// --- Sizes -------------------------------------------------------------------------------
inline constexpr std::int32_t sql_terminals = 298;  // terminals 1..298
inline constexpr std::int32_t sql_rules = 1'012;    // rules 1..1012
inline constexpr std::int32_t sql_states = 847;     // states 1..847
inline constexpr std::int32_t sql_start_state = 1;

// --- Terminals the scanner and the parser name ---------------------------------------------
namespace tok {
inline constexpr std::int32_t illegal = 0;
inline constexpr std::int32_t end = 1;
inline constexpr std::int32_t identifier = 2;
inline constexpr std::int32_t string_literal = 3;
inline constexpr std::int32_t hex_string_literal = 4;
inline constexpr std::int32_t integer_literal = 5;
inline constexpr std::int32_t decimal_literal = 6;
inline constexpr std::int32_t float_literal = 7;
inline constexpr std::int32_t host_identifier = 8;
inline constexpr std::int32_t statement_separator = 255;  // STMSEP_CHAR, ";"
inline constexpr std::int32_t nstring_literal = 293;
inline constexpr std::int32_t ustring_literal = 294;
}  // namespace tok

// --- Parse tables ------------------------------------------------------------------------

// The exact table set as a constant whose members are known where it is read: a look-up
// then addresses the arrays directly, where reading them through qfgexact first loads each
// array's address from the set (again after every call an action makes).
inline constexpr LrExactSet sql_exact_tables{qfgexact_info,   qfgexact_arow,  qfgexact_abase, qfgexact_acheck,
                                             qfgexact_avalue, qfgexact_gbase, qfgexact_gdefv, qfgexact_gcheck,
                                             qfgexact_gvalue, qfgexact_lside, qfgexact_rsize, qfgexact_cont};

// The exact table set; look up with lr_action, lr_goto_entry, lr_kind and lr_value of
// exact_tables.h, or with the helpers below.
inline const LrExactSet& sql_parse_tables() { return sql_exact_tables; }

struct ParseStep {
  std::int32_t kind;   // lr_error, lr_shift, lr_shift_reduce, lr_reduce, lr_accept (actions);
                       // lr_goto, lr_goto_reduce (gotos)
  std::int32_t value;  // state or rule
};

// Action of state 1..847 on terminal 0..298.
inline ParseStep sql_action(std::int32_t state, std::int32_t terminal) {
  const std::int32_t e = lr_action(sql_parse_tables(), state, terminal);
  return {lr_kind(e), lr_value(e)};
}
// Goto of state 1..847 on the left side of a rule just reduced.
inline ParseStep sql_goto(std::int32_t state, std::int32_t nonterminal) {
  const std::int32_t e = lr_goto_entry(sql_parse_tables(), state, nonterminal);
  return {lr_kind(e), lr_value(e)};
}
inline std::int32_t sql_rule_lhs(std::int32_t rule) { return sql_parse_tables().lside[rule]; }
inline std::int32_t sql_rule_length(std::int32_t rule) { return sql_parse_tables().rsize[rule]; }
// Continuation terminal of a state: which 0 the first, 1 the second.
inline std::int32_t sql_continuation(std::int32_t state, std::int32_t which) {
  return sql_parse_tables().cont[2 * state + which];
}

// --- Vocabulary and repair sets --------------------------------------------------------------

// One record per terminal 1..298; a constant table of the engine's message routines.
struct VocabularyEntry {
  std::int32_t code;            // scanner code, equal to the terminal number
  std::int32_t insertion_cost;  // 5 for the reserved words 9..98, else 1
  std::int32_t deletion_cost;   // 1
  const char* name;             // in syntax-error messages: 'FROM', IDENTIFIER, '<>', $
  const char* insertion_text;   // with its apostrophes: 'ID', 'TEXT', '1', ':HOST', 'FROM'; "" none
};

// Terminal 1..298.
const VocabularyEntry& sql_vocabulary(std::int32_t terminal);

// The token classes that the continuation search never accepts: IDENTIFIER, the literals
// 3-7 and HOST_IDENTIFIER.
bool sql_token_class(std::int32_t terminal);
// The beacon keywords at which phrase-level repair may pop the stack: 'CHECK', 'DEFAULT',
// 'FOREIGN', 'FROM', 'GROUP', 'HAVING', 'ORDER', 'PRIMARY', 'SELECT', 'VALUES', 'WHERE'.
bool sql_beacon(std::int32_t terminal);

}  // namespace tavik::compiler
