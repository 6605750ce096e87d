// The syntax-analysis record: the parser's stacks, its look-ahead buffer and repair
// state, the semantic value records of the syntax actions and their parse-time scratch
// fields. It fills the phase work area of syntax analysis and begins with the scanner's
// state, which the scanner finds at the start of that area (syntax_scanner).
//
// The record lives in memory only, for one parse. The token stack's text copies and the
// text of a semantic value are addresses and therefore pointer fields; every other field
// of a semantic value keeps its word number (sv:: below), which the actions of every
// grammar area share. The record is trivially destructible: the parser's own trap and
// the phase trap may jump over any frame that uses it.
#pragma once

#include <array>
#include <csetjmp>
#include <cstdint>

#include "compiler/front/grammar/scanner.h"
#include "compiler/front/workspace/compile_context.h"

namespace tavik::compiler::parser {

// --- Limits ------------------------------------------------------------------------------
inline constexpr std::int32_t max_depth = 255;                // deepest entry of the stacks
inline constexpr std::int32_t stack_entries = max_depth + 1;  // depths 0..255
inline constexpr std::int32_t lookahead_slots = 6;            // slots 0..5
inline constexpr std::int32_t symbol_text_bytes = 15'004;     // deleted and inserted symbol texts
inline constexpr std::int32_t scanner_codes = 299;            // scanner codes 0..298 of the code map
inline constexpr std::int32_t value_words = 54;               // words of a semantic value
inline constexpr std::int32_t negation_entries = 256;
inline constexpr std::int32_t listed_symbols = 3;  // names written in a symbol text
inline constexpr std::int32_t token_text_block = 4'096;  // bytes of a block the token texts are cut from

// --- Words of a semantic value ----------------------------------------------------------
// Which words a nonterminal uses is the business of its productions; references to nodes
// and lists are work-space offsets, 0 meaning none.
namespace sv {
inline constexpr std::int32_t pos = 0;  // 2 words: line, position of the construct
inline constexpr std::int32_t name_ref = 2;
inline constexpr std::int32_t simple_name = 3;
inline constexpr std::int32_t too_long = 4;
inline constexpr std::int32_t column_ref = 5;
inline constexpr std::int32_t ident_ref = 6;
inline constexpr std::int32_t index_column = 7;
inline constexpr std::int32_t expr = 8;
inline constexpr std::int32_t literal_kind = 9;
inline constexpr std::int32_t type_ref = 10;
inline constexpr std::int32_t text_ref = 11;
inline constexpr std::int32_t text_len = 12;  // length of the text at SemanticValue::text
// Word 13 is the text's address: SemanticValue::text.
inline constexpr std::int32_t string_ref = 14;
inline constexpr std::int32_t string_ref2 = 15;
inline constexpr std::int32_t trim_spec = 16;
inline constexpr std::int32_t operator_code = 17;
inline constexpr std::int32_t stmt_ref = 18;
inline constexpr std::int32_t flag = 19;
inline constexpr std::int32_t count = 20;
inline constexpr std::int32_t select_item = 21;
inline constexpr std::int32_t table_ref = 22;
inline constexpr std::int32_t option = 23;
inline constexpr std::int32_t order_item = 24;
inline constexpr std::int32_t ordering = 25;
inline constexpr std::int32_t setop_kind = 26;
inline constexpr std::int32_t setop_all = 27;
inline constexpr std::int32_t object_ref = 28;
inline constexpr std::int32_t log_option = 29;
inline constexpr std::int32_t ident_kind = 30;
inline constexpr std::int32_t column_def = 31;
inline constexpr std::int32_t column_defs = 32;
inline constexpr std::int32_t foreign_key = 33;
inline constexpr std::int32_t foreign_keys = 34;
inline constexpr std::int32_t unique_key = 35;
inline constexpr std::int32_t unique_keys = 36;
inline constexpr std::int32_t primary_key = 37;
inline constexpr std::int32_t view_column = 38;
inline constexpr std::int32_t system_priv = 39;
inline constexpr std::int32_t table_priv = 42;  // words 40-41 are not used
inline constexpr std::int32_t ident_origin = 43;
inline constexpr std::int32_t last_pos = 44;  // 2 words
inline constexpr std::int32_t item_count = 46;
inline constexpr std::int32_t constraint_kind = 47;
inline constexpr std::int32_t type_word = 48;
inline constexpr std::int32_t list = 49;
inline constexpr std::int32_t drop_behaviour = 50;
inline constexpr std::int32_t join_kind = 51;
inline constexpr std::int32_t pk_name = 52;
inline constexpr std::int32_t constraint_name = 53;
}  // namespace sv

// How an identifier was written (sv::ident_origin).
namespace origin {
inline constexpr std::int32_t identifier = 0;
inline constexpr std::int32_t reserved_word = 1;
inline constexpr std::int32_t keyword = 2;  // non-reserved keyword or function name
inline constexpr std::int32_t public_word = 3;
inline constexpr std::int32_t char_word = 4;
inline constexpr std::int32_t nchar_word = 18;
}  // namespace origin

struct SemanticValue {
  std::array<std::int32_t, value_words> word;  // word 13 unused: the address is `text`
  const std::uint8_t* text;                    // token text (identifier or string literal)
};

// One token stack entry: the token whose shift created the depth.
struct StackToken {
  std::int32_t terminal;
  std::int32_t line;
  std::int32_t position;
  std::int32_t length;
  const std::uint8_t* text;  // copy of length + 1 bytes in the compilation's memory pool
};

// Parse-time scratch fields of the syntax actions.
struct ParseScratch {
  std::int32_t path_count;
  std::int32_t param_count;
  std::int32_t sign;  // 0 none, 43 plus, 45 minus
  std::int32_t negation_depth;
  std::array<std::int32_t, negation_entries> negation;  // entries 1..negation_depth: 0 no, 1 yes
  std::int32_t dt_field;
  std::int32_t dt_start;
  std::int32_t dt_end;
  std::int32_t precision;
  std::int32_t scale;
  std::array<std::int32_t, 2> no_pos;
  std::int32_t view_tables;  // -1 while no view is being defined
  std::int32_t collation_text;  // 1 while CREATE COLLATION is parsed: its rule text has no length limit
};

// Deleted or inserted symbols of one repair, for its message.
struct SymbolText {
  std::array<char, symbol_text_bytes> text;  // zero-terminated
  std::int32_t length;
  std::int32_t count;
};

// Repair kinds.
namespace repair {
inline constexpr std::int32_t none = 0;
inline constexpr std::int32_t inserted = 1;
inline constexpr std::int32_t deleted = 2;
inline constexpr std::int32_t replaced = 3;
inline constexpr std::int32_t popped = 4;
}  // namespace repair

// Target of the phrase-level repair: the state to reach, and the state in which the second
// continuation terminal leads there (0 when only first continuations are followed). The
// second is taken after `first_steps` actions of first continuations from the starting
// configuration: a state number alone may recur on that path.
struct RepairTarget {
  std::int32_t state;
  std::int32_t second_in;
  std::int32_t first_steps;
};

struct SyntaxRecord {
  ScannerState scanner;  // first: the scanner finds it at the start of the phase work area

  // Stacks, depths 0..depth; the bottom entry (depth 1) holds the start state.
  std::int32_t depth;
  std::array<std::int32_t, stack_entries> states;
  std::array<StackToken, stack_entries> tokens;
  std::array<SemanticValue, stack_entries> values;
  ParseScratch scratch;


  // Tokens: the look-ahead terminal, the buffer of the repair, and the repair's copies.
  TokenRecord current;
  std::array<TokenRecord, lookahead_slots> lookahead;
  std::int32_t next_slot;  // slot taken last; -1 right after a refill
  std::int32_t last_slot;  // last filled slot
  TokenRecord error_token;
  TokenRecord resume_token;
  TokenRecord inserted_token;  // a continuation terminal the phrase-level repair inserts

  std::int32_t repair_kind;
  SymbolText deleted;
  SymbolText inserted;
  std::int32_t deleted_at_message;               // the deleted count as the last message found it
  std::array<std::int32_t, 2> message_position;  // line and position of the last message

  std::int32_t accepted;
  // The rest of the block that the token texts of the stack are cut from, one after another:
  // they live as long as the compilation's memory pool, and one allocation serves many.
  std::uint8_t* token_text_room;
  std::int32_t token_text_left;
  std::jmp_buf trap;  // the parser's own trap: an abort leaves qfpars at once
};

static_assert(sizeof(SyntaxRecord) <= static_cast<std::size_t>(syntax_phase_bytes),
              "the phase work area must hold the syntax-analysis record");

// The record of the current parse.
inline SyntaxRecord& syntax_record(CompileContext* context) {
  return *static_cast<SyntaxRecord*>(context->phase_work_area);
}

}  // namespace tavik::compiler::parser
