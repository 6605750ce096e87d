// The SQL scanner: turns the statement text into tokens for the parser.
//
// It runs the automaton that lrgen generates from sql.tokens (scanner_tables.h) over the
// 8-bit copy of the statement, then looks identifiers up as keywords and converts the
// token's raw text into its value text: identifiers upper-cased or unquoted, character,
// national, Unicode and hexadecimal literals decoded (national and Unicode values in the
// NCHAR storage form, 3 bytes a character taken from the statement's 3-byte text), numbers
// copied. Whitespace and comments are skipped; a ";" ends the statement, after which (and
// at the end of the text) every call returns the end token.
//
// The scanner's state is the first member of the syntax-analysis record, which begins
// the phase work area (syntax_scanner). Errors are reported with severity 3 and module
// "QSA" at the token's position; scanning goes on.
#pragma once

#include <array>
#include <cstdint>

#include "compiler/front/workspace/compile_context.h"
#include "runtime/platform/api.h"

namespace tavik::compiler {

// --- Limits ------------------------------------------------------------------------------
inline constexpr std::int32_t token_text_bytes = 15'000;  // value text of one token
inline constexpr std::int32_t raw_text_chars = 30'002;    // raw text kept of one token
inline constexpr std::int32_t name_copy_chars = 129;      // identifiers: longer ones are cut here

// --- Records -----------------------------------------------------------------------------

// One token; also the record of the parser's look-ahead buffer. In memory only.
struct TokenRecord {
  std::int32_t code;      // terminal 1..298, 0 an illegal character
  std::int32_t line;      // always 1
  std::int32_t position;  // 1-based index of the token's first character in the statement
  std::int32_t length;    // bytes of the value text
  std::array<std::uint8_t, token_text_bytes + 1> text;  // value text; names are zero-terminated
};

struct ScannerState {
  const std::uint8_t* text;  // the 8-bit statement
  std::int32_t length;       // its characters (the compile context's statement length)
  std::int32_t next;         // 0-based index of the next character to read
  std::int32_t position;     // 1-based position of the look-ahead character
  std::int32_t look;         // the look-ahead character, 0 at the end
  std::int32_t at_end;       // 1: the end of the text or a ";" was reached
  std::int32_t token_start;  // 0-based index of the current token's first character
  std::int32_t raw_length;   // characters kept in raw
  std::array<std::uint8_t, raw_text_chars + 1> raw;  // raw text, zero-terminated
  TokenRecord* token;                                // the record being filled
  // Literal kinds of this token and of the previous one (whitespace and comments keep them).
  std::int32_t hex;
  std::int32_t national;
  std::int32_t unicode;
  std::int32_t previous_hex;
  std::int32_t previous_national;
  std::int32_t previous_unicode;
};

inline ScannerState& syntax_scanner(CompileContext* context) {
  return *static_cast<ScannerState*>(context->phase_work_area);
}

// --- Error codes (part of the engine's message table) ---------------------------------------
namespace err {
inline constexpr std::int32_t delimited_name_not_ascii =
    -12110;  // "Delimited identifier contains non-ascii character"
inline constexpr std::int32_t literal_not_ascii =
    -12109;  // "Character string literal contains non-ascii character"
inline constexpr std::int32_t string_too_long = -12121;      // "String literal too long"
inline constexpr std::int32_t number_too_long = -12122;      // "Numeric literal too long"
inline constexpr std::int32_t invalid_hex_literal = -12124;  // "Invalid hexadecimal literal"
inline constexpr std::int32_t invalid_name = -12126;         // "Invalid name"
}  // namespace err

}  // namespace tavik::compiler

// --- Scanning ----------------------------------------------------------------------------

// Starts the scanner on the 8-bit statement text (length: the context's statement length).
TAVIK_API void qfscin(tavik::compiler::CompileContext* context, const std::uint8_t* text);
// Scans the next token into the record; its code is left in the record (never whitespace
// or a comment).
TAVIK_API void qfscan(tavik::compiler::CompileContext* context, tavik::compiler::TokenRecord* token);

// --- Steps of one token ------------------------------------------------------------------

// Keyword check: the code of the keyword that the raw text spells (ASCII letters compared
// in upper case), else code unchanged.
TAVIK_API std::int32_t si_ScreenConvert(std::int32_t code, const std::uint8_t* raw, std::int32_t offset,
                                        std::int32_t length);
// Conversion step of a token code: runs its converter and keeps the literal kinds.
TAVIK_API void si_semantic(tavik::compiler::CompileContext* context, std::int32_t code);

// Converters of the current raw text into the token's value text and length.
TAVIK_API void qfcpid(tavik::compiler::CompileContext* context);  // identifiers, host identifiers
TAVIK_API void qfcpst(tavik::compiler::CompileContext* context);  // character literals
TAVIK_API void qfcpns(tavik::compiler::CompileContext* context);  // national literals
TAVIK_API void qfcpus(tavik::compiler::CompileContext* context);  // Unicode literals
TAVIK_API void qfcphx(tavik::compiler::CompileContext* context);  // hexadecimal literals
