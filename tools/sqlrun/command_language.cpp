// The command language's parser, scanner and item actions (see command_language.h).
#include "tools/sqlrun/command_language.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "sqlrun_tables.h"
#include "tools/sqlrun/control_block.h"

namespace tavik::sqlrun {
namespace {

// Item actions (the numbers the grammar gives its item rules).
constexpr std::int32_t item_tavik_rm = 48;           // 48 to 51 record their own number
constexpr std::int32_t item_new = 51;
constexpr std::int32_t item_keyword_base = 52;        // 52 + v records the keyword value v
constexpr std::int32_t item_keyword_last = 72;
constexpr std::int32_t item_first_literal = 73;
constexpr std::int32_t item_joined_literal = 74;
constexpr std::int32_t item_ask_name = 75;
constexpr std::int32_t item_identifier = 76;
constexpr std::int32_t item_delimited = 77;
constexpr std::int32_t item_number_token = 78;
constexpr std::int32_t item_qualified = 79;
constexpr std::int32_t item_stop_recording = 80;
constexpr std::int32_t item_delete_all_rows = 81;
constexpr std::int32_t item_delete_where = 82;
constexpr std::int32_t item_no_as = 83;
constexpr std::int32_t item_whenever_first = 84;     // 84 to 87: CONTINUE, EXIT, ROLLBACK, COMMIT
constexpr std::int32_t item_whenever_last = 87;

constexpr std::int32_t whenever_continue = 11;
constexpr std::int32_t whenever_exit = 12;
constexpr std::array<std::int32_t, 4> whenever_values{whenever_continue, whenever_exit, 13, 14};

// The slots of the item list written since its last clear, from the first: those after
// them hold zero words. Most lines are no command of the tool and write none.
std::int32_t items_written = 0;

// Appends an item; false (command result -1) when the list is full.
bool add_item(ParseContext& c, std::int32_t kind, std::int32_t offset, std::int32_t length, std::int32_t value) {
  ControlBlock& b = iomb2;
  if (b.item_count >= max_items) {
    c.command_result = command_items_full;
    return false;
  }
  const std::size_t i = slot(b.item_count++);
  items_written = std::max(items_written, b.item_count);
  b.item_kind[i] = kind;
  b.item_offset[i] = offset;
  b.item_length[i] = length;
  b.item_value[i] = value;
  return true;
}

// The first literal of a string: its content, each doubled apostrophe made one.
void first_literal(ParseContext& c, std::uint8_t* text) {
  const std::int32_t offset = c.previous_offset + 1;
  std::int32_t length = c.previous_length - 2;
  std::uint8_t* content = text + offset;
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < length; ++i) {
    content[kept++] = content[i];
    if (content[i] == '\'') ++i;  // the second of the pair
  }
  length = kept;
  add_item(c, item_string, offset, length, 0);
}

// A further literal joined to the string: its content is moved behind the string's.
void joined_literal(ParseContext& c, std::uint8_t* text) {
  ControlBlock& b = iomb2;
  if (b.item_count == 0) return;
  const std::size_t last = slot(b.item_count - 1);
  const std::int32_t length = c.previous_length - 2;
  std::memmove(text + b.item_offset[last] + b.item_length[last], text + c.previous_offset + 1, slot(length));
  b.item_length[last] += length;
}

void identifier(ParseContext& c, std::uint8_t* text) {
  for (std::int32_t i = 0; i < c.previous_length; ++i) {
    std::uint8_t& ch = text[c.previous_offset + i];
    if (ch >= 'a' && ch <= 'z') ch = static_cast<std::uint8_t>(ch - ('a' - 'A'));
  }
  add_item(c, item_name, c.previous_offset, c.previous_length, 0);
}

void number(ParseContext& c, const std::uint8_t* text) {
  const char* digits = reinterpret_cast<const char*>(text + c.previous_offset);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(digits, digits + c.previous_length, value);
  if (error != std::errc() || end != digits + c.previous_length) {
    c.action_status = status_number_range;
    c.command_result = command_error;
    return;
  }
  add_item(c, item_number, c.previous_offset, c.previous_length, value);
}

// Two name items become one "first.second" item.
void qualified(std::uint8_t* text) {
  ControlBlock& b = iomb2;
  if (b.item_count < 2) return;
  const std::size_t first = slot(b.item_count - 2);
  const std::size_t second = first + 1;
  std::uint8_t* end = text + b.item_offset[first] + b.item_length[first];
  *end = '.';
  std::memmove(end + 1, text + b.item_offset[second], slot(b.item_length[second]));
  b.item_length[first] += 1 + b.item_length[second];
  --b.item_count;
}

// A WHENEVER action (the condition is item 1): at most two, and only EXIT with a
// transaction action.
void whenever_action(ParseContext& c, std::int32_t value) {
  ControlBlock& b = iomb2;
  bool valid = b.item_count <= 2;
  if (b.item_count == 2) {
    const std::int32_t before = b.item_value[1];
    if (value == whenever_continue) valid = false;
    else if (value == whenever_exit) valid = before != whenever_continue && before != whenever_exit;
    else valid = before == whenever_exit;
  }
  if (!valid) {
    c.action_status = status_whenever_order;
    c.command_result = command_error;
    return;
  }
  add_item(c, item_keyword, 0, 0, value);
}

}  // namespace

void clear_items() {
  ControlBlock& b = iomb2;
  b.item_count = 0;
  b.item_suppress = 0;
  const auto written = static_cast<std::size_t>(items_written);
  for (std::array<std::int32_t, max_items>* items :
       {&b.item_kind, &b.item_offset, &b.item_length, &b.item_value}) {
    std::fill_n(items->begin(), written, 0);
  }
  items_written = 0;
}

void record_item(ParseContext& c, std::uint8_t* text) {
  ControlBlock& b = iomb2;
  const std::int32_t action = c.action;
  if (action >= item_tavik_rm && action <= item_new) {
    add_item(c, item_keyword, 0, 0, action);
  } else if (action >= item_keyword_base && action <= item_keyword_last) {
    add_item(c, item_keyword, 0, 0, action - item_keyword_base);
  } else if (action >= item_whenever_first && action <= item_whenever_last) {
    whenever_action(c, whenever_values[slot(action - item_whenever_first)]);
  } else if (action == item_stop_recording) {
    b.item_suppress = 1;
  } else if (action == item_delete_all_rows || action == item_delete_where) {
    b.delete_without_where = action == item_delete_all_rows ? 1 : 0;
  } else if (action == item_no_as) {
    add_item(c, item_string, 0, 0, 0);
  } else if (b.item_suppress == 0) {
    // Strings, names and numbers, unless LOAD or UNLOAD stopped their recording.
    switch (action) {
      case item_first_literal: first_literal(c, text); break;
      case item_joined_literal: joined_literal(c, text); break;
      case item_ask_name:
        if (b.item_count > 0) b.item_kind[slot(b.item_count - 1)] = item_ask;
        break;
      case item_identifier: identifier(c, text); break;
      case item_delimited: add_item(c, item_name, c.previous_offset, c.previous_length, 0); break;
      case item_number_token: number(c, text); break;
      case item_qualified: qualified(text); break;
      default: break;
    }
  }
}

}  // namespace tavik::sqlrun

TAVIK_API void mbprs2(tavik::Parser** parser, tavik::MemPool* pool) {
  *parser = PrsCreate(pool, &tavik::sqlrungrm);
}

TAVIK_API void mbscn2(tavik::Scanner** scanner, tavik::MemPool* pool) {
  *scanner = ScnCreate(pool, &tavik::sqlrunlex);
}
