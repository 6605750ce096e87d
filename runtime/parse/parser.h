// LR parser of the parser toolkit: runs a generated parser table set one token at a time,
// returns to its caller for each semantic action, and repairs syntax errors by trying
// insertions, replacements and deletions of tokens against the following input.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/parse/scanner.h"
#include "runtime/parse/tables.h"
#include "runtime/platform/api.h"

namespace tavik {

struct Parser;

// Takes each semantic action of PrsParseActing; true stops the parse at that action.
using PrsActing = bool (*)(void* context, std::int32_t action);
// Parses token as the caller's loop of PrsParse does, calling PrsParse again after each
// action it returns: each action is handed to act on the way instead, and the answer is the
// action act stopped at, or what PrsParse answers for the token's last step. The parser
// stands at each action as PrsParse leaves it: the values and the stack pointer of the
// production are the action's. A parser with an action hook runs the caller's loop itself,
// so that the hook sees every result.
std::int32_t PrsParseActing(Parser* parser, std::int32_t token, PrsActing act, void* context);

// Action hook: sees each result of PrsParse and returns what the caller gets.
using PrsActionHook = std::int32_t (*)(Parser* parser, std::int32_t result, std::int32_t token);

// A parser configuration: a state, the stack pointer and a copy of the state stack.
struct PrsSaved {
  std::int32_t state;
  std::int32_t stack_pointer;
  std::int32_t* stack;
};

// A configuration kept by the error repair, with the continuation token of that moment.
struct PrsBackup {
  std::int32_t state;
  std::int32_t continuation;
  std::int32_t stack_pointer;
  std::int32_t* stack;
  std::int32_t capacity;  // entries of stack
};

// Repair kinds of an error record.
inline constexpr std::int32_t repair_replace_previous = 1;
inline constexpr std::int32_t repair_insert = 2;
inline constexpr std::int32_t repair_replace = 3;
inline constexpr std::int32_t repair_delete = 4;
inline constexpr std::int32_t repair_skip = 5;

struct ErrRecord {
  ErrRecord* next;
  MemPool* pool;
  std::int32_t line;
  std::int32_t offset;
  std::int32_t length;
  std::int32_t action;     // repair kind 1..5
  char* message;           // the tokens found
  char* repair;            // what they are replaced by
  char* expected;          // texts of the expected tokens, blank-separated
  std::int32_t* tokens;    // count, then the expected token codes
};

struct Parser {
  PrsActionHook hook;
  MemPool* pool;
  std::int32_t state;
  std::int32_t repairing;
  std::int32_t error_state;
  std::int32_t production_length;
  std::int32_t continuation;
  std::int32_t stack_pointer;
  std::int32_t action_stack_pointer;
  std::int32_t capacity;
  std::int32_t* states;
  std::intptr_t* values;
  PrsSaved saved[2];
  std::int32_t saved_current;  // index of the record after the last shift
  PrsBackup* backups;          // used by the error repair, a stack
  std::int32_t backup_count;
  ErrRecord* errors;
  const std::int32_t* nbase;
  const std::int16_t* ndefv;
  const std::int32_t* tbase;
  const std::int16_t* tdefv;
  const std::int16_t* check;
  const std::int16_t* value;
  const std::int16_t* lside;
  const std::int16_t* rsize;
  const std::int16_t* rules;
  const std::int16_t* tcont;
  const std::int16_t* treduce;
  std::int32_t terminal_count;      // NT
  std::int32_t continuation_count;  // NC
  std::int32_t shifts;              // shifts since the parser was last in state 0
  std::int32_t last_token;          // the token of the last PrsParse call
  // Set from a run that stopped without a shift until the next: the runs look for the
  // continuation at every step instead of afterwards.
  std::int32_t continuation_tracked;
};

}  // namespace tavik

TAVIK_API tavik::Parser* PrsCreate(tavik::MemPool* pool, const tavik::PrsTableSet* tables);
TAVIK_API void PrsHook(tavik::Parser* parser, tavik::PrsActionHook hook);
TAVIK_API std::int32_t PrsParse(tavik::Parser* parser, std::int32_t token);
TAVIK_API std::int32_t PrsCheck(tavik::Parser* parser, std::int32_t token);
TAVIK_API tavik::ErrRecord* PrsError(tavik::Parser* parser, tavik::Scanner* scanner);
TAVIK_API std::intptr_t* PrsStack(tavik::Parser* parser);
TAVIK_API std::int32_t PrsStkptr(tavik::Parser* parser);
TAVIK_API std::int32_t PrsProdlen(tavik::Parser* parser);
TAVIK_API std::intptr_t* PrsProd(tavik::Parser* parser);
TAVIK_API void PrsDestroy(tavik::Parser* parser);

TAVIK_API tavik::ErrRecord* ErrNext(tavik::ErrRecord* record);
TAVIK_API std::int32_t ErrLineno(tavik::ErrRecord* record);
TAVIK_API std::int32_t ErrOffset(tavik::ErrRecord* record);
TAVIK_API std::int32_t ErrLength(tavik::ErrRecord* record);
TAVIK_API std::int32_t ErrAction(tavik::ErrRecord* record);
TAVIK_API const char* ErrString(tavik::ErrRecord* record);
TAVIK_API const char* ErrRepair(tavik::ErrRecord* record);
TAVIK_API const char* ErrExpect(tavik::ErrRecord* record);
TAVIK_API const std::int32_t* ErrTokens(tavik::ErrRecord* record);
TAVIK_API void ErrDestroy(tavik::ErrRecord* record);

// Whether a keyword candidate could be a misspelling of the found text.
TAVIK_API std::int32_t spellcheck(const char* found, std::int32_t found_length,
                                  const char* candidate, std::int32_t candidate_length);
// Whether token is expected in the parser's configuration (a keyword that can stand
// where an identifier stands is not); the parser is back in that configuration after.
TAVIK_API std::int32_t include(tavik::Parser* parser, tavik::Scanner* scanner, std::int32_t token);
// Adds token to the record's expected codes and, unless its text is listed, its text.
TAVIK_API void expect(tavik::ErrRecord* record, tavik::Scanner* scanner, std::int32_t token);
