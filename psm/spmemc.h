// The entry of the stored-routine compiler.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/parse/parser.h"
#include "runtime/parse/scanner.h"
#include "runtime/platform/api.h"

// Compiles the text of `*length` national characters that starts at character
// `*position` of `text`; adds the characters used to *position. `result` is the 11-word
// compile result record (zeroed by the caller), `request` the 13-word compile request,
// `parameter_types` triples (type code, length, scale) ended by a code of -1 (a first word
// of 0 or less: none), `name` an optional second name of `*name_length` bytes.
TAVIK_API void spdis5(std::int32_t* result, const std::uint8_t* text, std::int32_t* position,
                      const std::int32_t* length, const std::int32_t* parameter_types, const std::int32_t* request,
                      const std::uint8_t* name, const std::int32_t* name_length);

namespace tavik::psm {

// What a compile changed in its session that the trap path has to undo, since the normal
// end is not reached then. The compile entry keeps one per call on its own frame; the
// passes register what they change while a compile runs.
struct CompileUndo {
  std::int32_t session = 0;
  std::int32_t level = 0;        // the session's LVL record, whose PATH is restored
  // Copied from the level when level is set and read only then, so it is not cleared first.
  std::uint8_t path[387];
  std::int32_t mode_saved = 0;   // 1: the read-write mode below is restored
  std::int32_t mode = 0;
  std::int32_t transaction_begun = 0;  // 1: a transaction the compile began is rolled back
  // SQL-pool blocks made for the caller (program block, statement descriptor): the trap
  // gives them back, since the caller learns only that the compile failed.
  std::int32_t program = 0;
  std::int32_t descriptor = 0;
  // Result descriptors of embedded statements that compile records hold (SQL-pool blocks
  // the end of the compile gives back): a chain of compile-pool records, so that the end
  // finds them without walking every record of the compile.
  std::int32_t statement_descriptors = 0;
};
// The undo record of the compile running on this thread; null outside a compile.
CompileUndo* compile_undo();
void set_compile_undo(CompileUndo* undo);
// Registers the read-write mode to restore (the first registration wins) and a
// transaction begun by the compile.
void undo_keep_mode(std::int32_t previous);
void undo_transaction_begun();
// Registers the program block and the statement descriptor made for the caller; 0 once
// they are given back.
void undo_keep_blocks(std::int32_t program, std::int32_t descriptor);
// Registers an embedded statement's result descriptor stored into a compile record
// (kept), or given back while the compile runs (dropped).
void keep_statement_descriptor(MemPool* pool, std::int32_t block);
void drop_statement_descriptor(MemPool* pool, std::int32_t block);
// Gives back the result descriptors still kept. False when no compile entry keeps the
// register (a pass run on its own): then only a walk of the compile records finds them.
bool free_kept_statement_descriptors(MemPool* pool);

// Smallest chunk of the compile pool in words.
inline constexpr std::int32_t compile_chunk_words = 65536;

// The scanner of the language on its generated tables, made in the compile's pool; also
// stored through `handle`.
TAVIK_API Scanner* spscn3(Scanner** handle, MemPool* pool);
// The parser of the language on its generated tables, made in the compile's pool.
TAVIK_API Parser* spprs3(Parser** handle, MemPool* pool);
// Installs psmhook on the scanner, with the parser as the datum the hook is handed.
TAVIK_API void sphok3(Scanner* scanner, Parser* parser);
// Token hook: a `)` the parser could take as the end of a scalar subquery, ATOMIC before a
// colon and FOR before EACH become their own terminals; a newline becomes -1, which the
// parse loop counts as a line and skips.
TAVIK_API std::int32_t psmhook(Scanner* scanner, std::intptr_t parser, std::int32_t token);
// Normalises the `length` national characters from character `offset` of `buffer` in
// place, writing at most `room` characters; *result := the new length, negative when the
// text cannot be normalised.
TAVIK_API void spnor3_c(std::uint8_t* buffer, std::int32_t offset, std::int32_t room, std::int32_t length,
                        std::int32_t* result);

// Terminals the hook reads and delivers.
namespace terminal {
inline constexpr std::int32_t right_parenthesis = 3;
inline constexpr std::int32_t colon = 10;
inline constexpr std::int32_t semicolon = 11;
inline constexpr std::int32_t atomic = 47;
inline constexpr std::int32_t each = 144;
inline constexpr std::int32_t for_keyword = 164;
inline constexpr std::int32_t subquery_end = 422;
inline constexpr std::int32_t atomic_label = 423;
inline constexpr std::int32_t for_each = 424;
inline constexpr std::int32_t newline = 425;
}  // namespace terminal

// What psmhook answers for token, in line for the routine's parse loop, which reads every
// token through it.
inline std::int32_t psm_token_hook(Scanner* scanner, Parser* parser, std::int32_t token) {
  switch (token) {
    case terminal::right_parenthesis:
      return PrsCheck(parser, terminal::subquery_end) != 0 ? terminal::subquery_end : token;
    case terminal::atomic:
    case terminal::for_keyword: {
      // Inside the hook the scanner hands out the raw next token; it is given back at once.
      const std::int32_t next = ScnScan(scanner);
      ScnRedo(scanner);
      if (token == terminal::atomic) return next == terminal::colon ? terminal::atomic_label : token;
      return next == terminal::each ? terminal::for_each : token;
    }
    case terminal::newline:
      return -1;
    default:
      return token;
  }
}

}  // namespace tavik::psm
