// Scanner and LR parser of the collation rule language: they run the generated table sets
// (collatorlex, collatorgrm; layout in runtime/parse/tables.h) over a text of code points
// and hand every reduction back to the caller. All memory comes from the SQL pool through
// a memory handle (types/unicode/unicode_string.h); exhaustion leaves through its
// recovery point.
#pragma once

#include <cstdint>

#include "runtime/parse/tables.h"
#include "runtime/platform/api.h"
#include "types/unicode/unicode_string.h"

namespace tavik {

struct RuleScanner;
// Called for every newly read token; returns the token number to deliver.
using RuleTokenHook = std::int32_t (*)(RuleScanner* scanner, std::int32_t token, void* context);

struct RuleToken {
  RuleToken* next;
  RuleToken* previous;
  std::int32_t token;
  std::int32_t offset;  // code points from the start of the source
  std::int32_t length;
  const std::uint32_t* text;
};

// The ring of tokens runs anchor .. current .. last; tokens after current were scanned
// already and are delivered again before new input is read.
struct RuleScanner {
  MemoryHandle handle;
  RuleTokenHook hook;
  void* hook_context;
  std::int32_t hook_running;
  std::int32_t backup;
  const std::uint32_t* source;
  std::int32_t source_length;
  RuleToken* current;
  RuleToken* last;
  RuleToken* anchor;
  const ScnTableSet* tables;
  std::int32_t token_count;
  std::int32_t index_size;
};

// A parser configuration: state, depth and a copy of the state stack.
struct RuleConfiguration {
  RuleConfiguration* older;  // backup list only
  std::int32_t state;
  std::int32_t depth;
  std::int32_t* states;
  std::int32_t capacity;
};

// The state stack holds at index d the state in which the symbol at position d was
// shifted; the value stack holds the value of the symbol at position d. A token's value
// is held aside until the token is shifted, as reductions may first change its position.
struct RuleParser {
  MemoryHandle handle;
  std::int32_t state;
  std::int32_t recover;
  std::int32_t production_length;
  std::int32_t continuation;
  std::int32_t depth;
  std::int32_t production;  // value entry that parserProduction names; -1 the token's
  std::intptr_t token_value;  // value of the next token, stored at its entry when shifted
  std::int32_t capacity;
  std::int32_t* states;
  std::intptr_t* values;
  RuleConfiguration saved[2];
  std::int32_t saved_current;
  RuleConfiguration* backups;
  const PrsTableSet* tables;
  std::int32_t terminal_count;
  std::int32_t continuation_count;
};

}  // namespace tavik

TAVIK_API tavik::RuleScanner* scannerNew(tavik::MemoryHandle handle, const tavik::ScnTableSet* descriptor);
TAVIK_API void scannerContext(tavik::RuleScanner* scanner, const tavik::ScnTableSet* descriptor);
TAVIK_API void scannerSource(tavik::RuleScanner* scanner, const tavik::UnicodeString* string);
TAVIK_API std::int32_t scannerExecute(tavik::RuleScanner* scanner);
TAVIK_API void scannerUndo(tavik::RuleScanner* scanner);
TAVIK_API std::int32_t scannerOffset(const tavik::RuleScanner* scanner);
TAVIK_API std::int32_t scannerLength(const tavik::RuleScanner* scanner);
// Text and length of the token before the current one (the one the parser consumed last).
TAVIK_API const std::uint32_t* scannerTokenRef(const tavik::RuleScanner* scanner);
TAVIK_API std::int32_t scannerTokenLength(const tavik::RuleScanner* scanner);
TAVIK_API tavik::UnicodeString* scannerToken(tavik::RuleScanner* scanner);
TAVIK_API tavik::UnicodeString* scannerSymbol(tavik::RuleScanner* scanner, std::int32_t n);
TAVIK_API std::int32_t scannerIsKeyword(const tavik::RuleScanner* scanner, std::int32_t n);
TAVIK_API std::int32_t scannerIsNotReserved(const tavik::RuleScanner* scanner, std::int32_t n);
TAVIK_API std::int32_t scannerPreviousTokno(const tavik::RuleScanner* scanner);
TAVIK_API void scannerBackup(tavik::RuleScanner* scanner);
TAVIK_API void scannerRestore(tavik::RuleScanner* scanner);
TAVIK_API void scannerClear(tavik::RuleScanner* scanner);
TAVIK_API void scannerHook(tavik::RuleScanner* scanner, tavik::RuleTokenHook routine, void* context);
TAVIK_API const std::uint32_t* scannerBuffer(const tavik::RuleScanner* scanner);
TAVIK_API void scannerDelete(tavik::RuleScanner* scanner);

TAVIK_API tavik::RuleParser* parserNew(tavik::MemoryHandle handle, const tavik::PrsTableSet* descriptor);
// >= 1: a rule with that action was reduced (call again with the same token); 0: the token
// was consumed or the input accepted; -1: syntax error, configuration restored.
TAVIK_API std::int32_t parserExecute(tavik::RuleParser* parser, std::int32_t token);
// Between tokens: the entry for the next token's value; during an action: the value of the
// rule's first right-side symbol (where the result goes), the later symbols after it.
TAVIK_API std::intptr_t* parserProduction(tavik::RuleParser* parser);
TAVIK_API std::int32_t parserTest(tavik::RuleParser* parser, std::int32_t t1, std::int32_t t2);
TAVIK_API void parserRecoverMode(tavik::RuleParser* parser);
TAVIK_API std::int32_t parserTerminalCount(const tavik::RuleParser* parser);
TAVIK_API std::int32_t parserContinuation(const tavik::RuleParser* parser);
TAVIK_API void parserPreviousState(tavik::RuleParser* parser);
TAVIK_API void parserBackup(tavik::RuleParser* parser);
TAVIK_API void parserRestore(tavik::RuleParser* parser);
TAVIK_API void parserClear(tavik::RuleParser* parser);
TAVIK_API void parserDelete(tavik::RuleParser* parser);
