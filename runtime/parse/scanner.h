// Scanner of the parser toolkit: runs a generated scanner table set over an input text,
// looks keywords up in the set's hash index, and keeps delivered tokens in a ring of
// token records so that the parser's error repair can step back and read them again.
// Also the small character-class automaton used to scan escape sequences.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/parse/tables.h"
#include "runtime/platform/api.h"

namespace tavik {

struct Scanner;

// Token hook: may change each delivered code. Input hook: supplies the next piece.
using ScnTokenHook = std::int32_t (*)(Scanner* scanner, std::intptr_t private_word,
                                      std::int32_t code);
using ScnInputHook = void (*)(Scanner* scanner, std::intptr_t private_word);

// One scanned token; records form a circular doubly linked ring.
struct ScnRecord {
  ScnRecord* next;
  ScnRecord* prev;
  std::int32_t code;
  std::int32_t line;
  std::int32_t offset;    // in characters
  std::int32_t length;    // in characters
  char* text;             // NUL-terminated copy, in the pool
  std::int32_t capacity;  // bytes of text
};

inline constexpr int keyword_max = 32;

struct Scanner {
  ScnTokenHook token_hook;
  ScnInputHook input_hook;
  MemPool* pool;
  std::intptr_t private_word;
  const unsigned char* buffer;
  std::int32_t length;  // in characters
  std::int32_t anchored;
  std::int32_t in_hook;
  std::int32_t wide;    // characters are 3-byte big-endian code points
  ScnRecord* anchor;     // oldest record kept
  ScnRecord* cursor;     // record of the token last delivered
  ScnRecord* last;       // newest record scanned from the input
  const std::int16_t* chars;
  const std::int32_t* moves;  // the automaton's moves by row (ScannerMoves)
  const std::uint8_t* blanks;  // per character, 1 where a run of it before a token is skipped text
  const std::int32_t* singles;  // per character, the final entry where it is a token of its own, else 0
  const std::int16_t* rules;
  const std::int16_t* index;
  const std::int16_t* txoff;
  const char* txtab;
  std::int32_t token_count;  // T
  std::int32_t index_size;   // H
  char work[keyword_max];
};

}  // namespace tavik

TAVIK_API tavik::Scanner* ScnCreate(tavik::MemPool* pool, const tavik::ScnTableSet* tables);
TAVIK_API void ScnContext(tavik::Scanner* scanner, const tavik::ScnTableSet* tables);
TAVIK_API void ScnHook(tavik::Scanner* scanner, tavik::ScnTokenHook hook);
TAVIK_API void ScnInput(tavik::Scanner* scanner, tavik::ScnInputHook hook);
TAVIK_API void ScnPrivate(tavik::Scanner* scanner, std::intptr_t private_word);
TAVIK_API void ScnBuffer(tavik::Scanner* scanner, const char* buffer);
TAVIK_API void ScnData(tavik::Scanner* scanner, const char* buffer);
TAVIK_API void ScnSize(tavik::Scanner* scanner, std::int32_t length);
TAVIK_API void ScnUniChar(tavik::Scanner* scanner);
TAVIK_API std::int32_t ScnScan(tavik::Scanner* scanner);
TAVIK_API std::int32_t ScnLineno(tavik::Scanner* scanner);
TAVIK_API std::int32_t ScnOffset(tavik::Scanner* scanner);
TAVIK_API std::int32_t ScnLength(tavik::Scanner* scanner);
TAVIK_API std::int32_t ScnTokno(tavik::Scanner* scanner);
TAVIK_API std::int32_t ScnToklno(tavik::Scanner* scanner);
TAVIK_API std::int32_t ScnTokoff(tavik::Scanner* scanner);
TAVIK_API std::int32_t ScnToklen(tavik::Scanner* scanner);
TAVIK_API const char* ScnToken(tavik::Scanner* scanner);
TAVIK_API const char* ScnText(tavik::Scanner* scanner, std::int32_t code);
TAVIK_API std::int32_t ScnTextlen(tavik::Scanner* scanner, std::int32_t code);
TAVIK_API void ScnRedo(tavik::Scanner* scanner);
TAVIK_API void ScnRetry(tavik::Scanner* scanner);
TAVIK_API void ScnAnchor(tavik::Scanner* scanner);
TAVIK_API void ScnReset(tavik::Scanner* scanner);
TAVIK_API void ScnClear(tavik::Scanner* scanner);
TAVIK_API void ScnDestroy(tavik::Scanner* scanner);

// Character-class automaton over a table of 32-bit words (see char_class.cpp).
TAVIK_API std::int32_t lrisc1(std::int32_t* table);
TAVIK_API void lricl0_c(std::uint8_t* map, const std::uint8_t* members, std::int32_t offset,
                        std::int32_t count, std::int32_t char_class);
TAVIK_API void lricl0(std::uint8_t* map, const std::uint8_t* members, const std::int32_t* offset,
                      const std::int32_t* count, const std::int32_t* char_class);
TAVIK_API void lrsca1(const std::int32_t* table, std::int32_t* cursor, const std::uint8_t* text);
