// The SQL parser: the LALR(1) driver qfpars over the grammar's exact tables
// (compiler/front/grammar/sql_grammar.h), its error repair, the syntax-error messages,
// and the syntax actions qfsema that run at every reduction.
//
// All of them work on the syntax-analysis record in the phase work area
// (parser_records.h), which qqsyna sets up; the stack and token arguments of the repair
// steps are that record's own stack and current token. Errors are reported through qqlilo
// with module "QSA"; a stack overflow and an internal parser error abort the parse
// through the parser's own trap, internal errors of the actions leave through qqsyer.
#pragma once

#include <cstdint>

#include "compiler/front/grammar/scanner.h"
#include "compiler/front/parser/parser_records.h"
#include "compiler/front/workspace/compile_context.h"
#include "runtime/platform/api.h"

// --- Parser driver -----------------------------------------------------------------------

// Parses the statement; returns when it was accepted, when the repair emptied the stack,
// when the parse was aborted, or at a syntax error once the diagnostics are full.
TAVIK_API void qfpars(tavik::compiler::CompileContext* context);
// Repairs one syntax error in the configuration {states, *depth} with the current token;
// leaves the new depth and the state on top in *state.
TAVIK_API void recover(tavik::compiler::CompileContext* context, std::int32_t* states, std::int32_t* depth,
                       tavik::compiler::TokenRecord* token, std::int32_t* state);
// Single-token repair against the acceptable set (one byte per terminal 0..298, 1 when
// acceptable); 1 when it found and applied a repair.
TAVIK_API std::int32_t single(tavik::compiler::CompileContext* context, const std::uint8_t* acceptable);
// Phrase-level repair: deletes tokens (or pops the stack at a beacon keyword) until one
// fits, and gives the configuration to reach.
TAVIK_API void search(tavik::compiler::CompileContext* context,
                      tavik::compiler::parser::RepairTarget* target);
// Inserts continuation terminals until the state on top is the target.
TAVIK_API void reach(tavik::compiler::CompileContext* context,
                     const tavik::compiler::parser::RepairTarget* target);
// Continuation search for a terminal; 1 with the target when one is found.
TAVIK_API std::int32_t acceptbl(tavik::compiler::CompileContext* context, std::int32_t terminal,
                                tavik::compiler::parser::RepairTarget* target);
// 1 when the terminal can be shifted or accepted in the configuration {states, depth}.
TAVIK_API std::int32_t legalact(tavik::compiler::CompileContext* context, const std::int32_t* states,
                                std::int32_t depth, std::int32_t terminal);
// Cost 0..25 of a trial parse of the terminal and the buffered tokens from the slot on.
TAVIK_API std::int32_t laparse(tavik::compiler::CompileContext* context, std::int32_t terminal,
                               std::int32_t slot, const std::int32_t* states, std::int32_t depth);
// Fills the look-ahead buffer from the current token on.
TAVIK_API void read_la(tavik::compiler::CompileContext* context);
// Records the current token as deleted and takes the next one.
TAVIK_API void delsym(tavik::compiler::CompileContext* context);
// Turns the token at depth + 1 into an IDENTIFIER and gives its text to that depth's value.
TAVIK_API void qfcoid(tavik::compiler::CompileContext* context);
// Copies a token stack entry with a fresh copy of its text.
TAVIK_API void movetoken(tavik::compiler::CompileContext* context,
                         tavik::compiler::parser::StackToken* destination,
                         const tavik::compiler::parser::StackToken* source);

// --- Syntax-error messages ---------------------------------------------------------------

// Records a deleted terminal (name as in the vocabulary; an illegal token is UNKNOWN_TOKEN).
TAVIK_API void qfdsym(tavik::compiler::CompileContext* context, const tavik::compiler::TokenRecord* token,
                      const char* name);
// Records an inserted terminal and makes the token record stand for it.
TAVIK_API void qfisym(tavik::compiler::CompileContext* context, std::int32_t code, const char* name,
                      const char* insertion_text, tavik::compiler::TokenRecord* token);
// Reports one syntax error of the kind at the token's position.
TAVIK_API void qfmess(tavik::compiler::CompileContext* context, const tavik::compiler::TokenRecord* token,
                      std::int32_t kind, std::int32_t sub_kind);
// Notes where analysis resumed after a repair.
TAVIK_API void qfrpoi(tavik::compiler::CompileContext* context, const tavik::compiler::TokenRecord* resume);

// --- Syntax actions ----------------------------------------------------------------------

// Runs the action of a production (1..865; any other number does nothing).
TAVIK_API void qfsema(tavik::compiler::CompileContext* context, std::int32_t production);
// The operator to build under the current negation state.
TAVIK_API std::int32_t qfnope(tavik::compiler::CompileContext* context, std::int32_t operator_code);

namespace tavik::compiler::parser {

inline constexpr const char* module_tag = "QSA";

// Codes of the parser and its actions (part of the engine's message table).
namespace err {
inline constexpr std::int32_t statement_too_complex =
    -11113;                                              // "Internal limit exceeded : statement too complex"
inline constexpr std::int32_t assumed_missing = -12101;  // "Syntax error, <%> assumed missing"
inline constexpr std::int32_t ignored = -12102;          // "Syntax error, <%> ignored"
inline constexpr std::int32_t assumed_to_mean = -12103;  // "Syntax error, <%> assumed to mean <%>"
inline constexpr std::int32_t invalid_construction = -12104;  // "Invalid construction"
inline constexpr std::int32_t parser_error = -12106;          // "Internal parser error, analysis aborted"
inline constexpr std::int32_t resumed_here = -12107;          // "Syntax analysis resumed here"
inline constexpr std::int32_t multiple_statements = -12108;   // "Multiple statements not allowed"
inline constexpr std::int32_t table_name_too_long = -12120;
inline constexpr std::int32_t reserved_identifier =
    -12125;  // "Reserved word may not be used as an identifier"
inline constexpr std::int32_t user_name_too_long = -12154;
inline constexpr std::int32_t column_name_too_long = -12156;
inline constexpr std::int32_t synonym_name_too_long = -12157;
inline constexpr std::int32_t correlation_name_too_long = -12158;
inline constexpr std::int32_t cursor_name_too_long = -12159;
inline constexpr std::int32_t databank_name_too_long = -12160;
inline constexpr std::int32_t shadow_name_too_long = -12161;
inline constexpr std::int32_t host_name_too_long = -12162;
inline constexpr std::int32_t file_name_too_long = -12163;
inline constexpr std::int32_t index_name_too_long = -12165;
inline constexpr std::int32_t object_name_too_long = -12166;
inline constexpr std::int32_t view_name_too_long = -12167;
inline constexpr std::int32_t domain_name_too_long = -12168;
inline constexpr std::int32_t invalid_numeric_literal = -12230;  // "Invalid numeric literal"
inline constexpr std::int32_t incremental_backup =
    -12618;  // "INCREMENTAL backups can only be used in conjunction with EXCLUSIVE"
inline constexpr std::int32_t read_only_for_update =
    -14016;  // "Select for update is not allowed for a read-only cursor"
inline constexpr std::int32_t negation_overflow = -19226;   // "System error : <%> - NOT stack overflow"
inline constexpr std::int32_t negation_underflow = -19227;  // "System error : <%> - NOT stack underflow"
inline constexpr std::int32_t switch_case = -19245;  // "System error : <%> - Switch case not recognized"
}  // namespace err

// Message kinds of qfmess and the sub-kinds the parser passes.
namespace message {
inline constexpr std::int32_t illegal_character = 1;  // sub-kind of kind 2
inline constexpr std::int32_t after_repair = 2;
inline constexpr std::int32_t overflow = 3;  // sub-kind of kind 5
inline constexpr std::int32_t failed_continuation = 4;
inline constexpr std::int32_t internal = 5;  // kind
}  // namespace message

// Copies a token record: its four words and its value text with a terminator.
void copy_token(TokenRecord& destination, const TokenRecord& source);

// The negation stack of the syntax actions.
void negation_push(CompileContext* context, std::int32_t negated);
void negation_push_top(CompileContext* context, std::int32_t invert);  // a copy or the inverse of the top
void negation_pop(CompileContext* context);
std::int32_t negation_top(CompileContext* context);

}  // namespace tavik::compiler::parser
