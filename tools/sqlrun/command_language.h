// The command language's scanner and parser (tables generated from sqlrun.tokens and
// sqlrun.grammar) and the item actions that record a command's arguments in the item
// list of the control block while the grammar reduces its phrases.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/parse/parser.h"
#include "runtime/parse/scanner.h"
#include "runtime/platform/api.h"

namespace tavik::sqlrun {

// Item kinds.
inline constexpr std::int32_t item_ask = 1;     // a ":" name, asked for at run time
inline constexpr std::int32_t item_string = 2;
inline constexpr std::int32_t item_name = 3;
inline constexpr std::int32_t item_keyword = 4;
inline constexpr std::int32_t item_number = 6;

// Command results.
inline constexpr std::int32_t command_exit = 1;
inline constexpr std::int32_t command_done = 0;
inline constexpr std::int32_t command_items_full = -1;
inline constexpr std::int32_t command_error = -2;
inline constexpr std::int32_t command_not_tool = -3;

// Action statuses of the item actions.
inline constexpr std::int32_t status_number_range = -1400;
inline constexpr std::int32_t status_whenever_order = -5;

// Action numbers: 1 the command is complete, 2 to 47 the commands, 48 to 126 the items.
inline constexpr std::int32_t action_command_complete = 1;
inline constexpr std::int32_t first_command_action = 2;
inline constexpr std::int32_t first_item_action = 48;
inline constexpr std::int32_t last_item_action = 126;

// What a semantic action is handed: the parser's action number and the scanner's view.
struct ParseContext {
  std::int32_t action;
  std::int32_t token;            // the look-ahead
  std::int32_t token_offset;
  std::int32_t token_length;
  std::int32_t previous_offset;  // the token before the look-ahead
  std::int32_t previous_length;
  std::int32_t previous_action;
  std::int32_t action_status;    // 0: go on
  std::int32_t command_result;
};

// Empties the item list for the next command: the count and the suppression go to 0 and
// every slot written since the last clear to 0 words, which leaves the whole list zero.
void clear_items();

// Runs item action 48..126 on the command text (8-bit, changed in place where names are
// upper-cased and strings joined).
void record_item(ParseContext& context, std::uint8_t* text);

}  // namespace tavik::sqlrun

// The command grammar's parser and scanner, made in the given pool.
TAVIK_API void mbprs2(tavik::Parser** parser, tavik::MemPool* pool);
TAVIK_API void mbscn2(tavik::Scanner** scanner, tavik::MemPool* pool);
