// Layouts of the statement records of the host-language interface: the statement record
// with its row array, the saved cursor context, the entries of the cursor-name and
// statement-name tables, the statement-state table and the statement classes. Every word
// of these records is named here; no other file counts their words. The records live only
// in the process's memory (the state area DYNDE3).
#pragma once

#include <array>
#include <cstdint>

#include "client/hli/state_layout.h"

namespace tavik::hli {

// Words of a statement record, from its first word (the hash link).
namespace stmt {
inline constexpr std::int32_t hash_link = 0;
inline constexpr std::int32_t owner_link = 1;
inline constexpr std::int32_t identifier = 2;
inline constexpr std::int32_t state = 3;
// The server context: the header record the request stubs take.
inline constexpr std::int32_t server_status = 4;  // the compile option before a compile
inline constexpr std::int32_t server_session = 5;
inline constexpr std::int32_t server_statement = 6;
inline constexpr std::int32_t type = 7;
inline constexpr std::int32_t text = 8;
inline constexpr std::int32_t text_width = 9;
inline constexpr std::int32_t descriptor = 10;
inline constexpr std::int32_t row_length = 11;
inline constexpr std::int32_t connection = 12;
inline constexpr std::int32_t owner = 13;
inline constexpr std::int32_t static_cursor = 14;
inline constexpr std::int32_t position = 15;
inline constexpr std::int32_t saved_contexts = 16;
inline constexpr std::int32_t input_types = 17;
inline constexpr std::int32_t generation = 18;
inline constexpr std::int32_t holdability = 19;
inline constexpr std::int32_t hold_at_prepare = 20;
inline constexpr std::int32_t hold_result = 21;
inline constexpr std::int32_t scroll = 22;
inline constexpr std::int32_t current_row = 23;
inline constexpr std::int32_t row_count = 24;
inline constexpr std::int32_t name_kind = 25;
inline constexpr std::int32_t name = 26;  // 128 bytes
inline constexpr std::int32_t module = 58;
inline constexpr std::int32_t channel = 59;
inline constexpr std::int32_t reopenable = 60;
inline constexpr std::int32_t referenced_cursor = 61;
inline constexpr std::int32_t cursor_name_entry = 62;
inline constexpr std::int32_t statement_name_entry = 63;
inline constexpr std::int32_t statement_class = 64;
inline constexpr std::int32_t array_size = 65;
// The row array: the rows one fetch request brought beyond the first.
inline constexpr std::int32_t array = 66;
inline constexpr std::int32_t array_used = 67;
inline constexpr std::int32_t array_allocated = 68;
inline constexpr std::int32_t read_position = 69;  // words from the array's first word
inline constexpr std::int32_t end_status = 70;
inline constexpr std::int32_t status_bits = 71;
inline constexpr std::int32_t words = 72;
inline constexpr std::int32_t bytes = 4 * words;
}  // namespace stmt

// The server context's words as the request stubs see them, from stmt::server_status.
inline constexpr std::int32_t server_context_words = 3;

// Bits of the status-bits word: the fetch status (three bits from 0) and the array status.
namespace fetch_bits {
inline constexpr std::int32_t fetch_status_at = 0;
inline constexpr std::int32_t fetch_status_width = 3;
inline constexpr std::int32_t array_status_at = 3;
}  // namespace fetch_bits

// A saved cursor context, pushed when an open cursor is opened again.
namespace saved_context {
inline constexpr std::int32_t previous = 0;
inline constexpr std::int32_t state = 1;
inline constexpr std::int32_t position = 2;
inline constexpr std::int32_t bytes = 12;
}  // namespace saved_context

// The saved-context stack word's values other than a record.
inline constexpr std::int32_t reopen_allowed = -1;

// An entry of the cursor-name or statement-name table.
namespace name_entry {
inline constexpr std::int32_t link = 0;
inline constexpr std::int32_t module = 1;
inline constexpr std::int32_t channel = 2;
inline constexpr std::int32_t statement = 3;
inline constexpr std::int32_t kind = 4;
inline constexpr std::int32_t name = 5;  // 128 bytes
inline constexpr std::int32_t bytes = 4 * name + name_bytes;
}  // namespace name_entry

// Kinds of a cursor-name entry.
inline constexpr std::int32_t allocated_cursor_name = 1;
inline constexpr std::int32_t declared_cursor_name = 2;

// Cursor positions.
namespace position {
inline constexpr std::int32_t closed = 0;
// Closed by CLOSE while its cursor ran on the engine, which closes it only when it runs again.
inline constexpr std::int32_t closed_running = 1;
inline constexpr std::int32_t opened = 2;
inline constexpr std::int32_t on_row = 3;
inline constexpr std::int32_t on_last = 4;
inline constexpr std::int32_t after_last = 5;
}  // namespace position

// Compile options, carried in the server context's status word.
namespace compile_option {
inline constexpr std::int32_t static_compile = 1;
inline constexpr std::int32_t prepare = 2;
inline constexpr std::int32_t execute_at_once = 3;
}  // namespace compile_option

// Pending operation kinds of the common block.
inline constexpr std::int32_t pending_execute = 1;
inline constexpr std::int32_t pending_open = 2;

// The columns of the statement-state table.
enum class Column : std::int8_t {
  static_compile, prepare, execute, open, close, fetch, positioned, transaction_end,
};

// The statement-state table: 14 words of the host types of the SQLDA's SQL types 448, 452,
// ..., 500 (-1: the SQL type has none), then 13 rows of 8 columns, one row per state 0, 8,
// ..., 96.
inline constexpr std::int32_t sqlda_type_words = 14;
inline constexpr std::int32_t first_sqlda_type = 448;
inline constexpr std::array<std::int32_t, 118> decsp3{
    5, 3, 9, 8, 11, -1, -1, -1, 2, 6, -1, 10, 1, 7,
    16, 24, 80, 32, -14035, -14035, -14037, 0,
    16, -19043, -14032, -14034, -14035, -14035, -14037, 8,
    16, -19043, 72, 40, -14035, -14035, -14037, 16,
    -19042, 24, 80, 32, -14035, -14035, -14037, 24,
    -19042, -14033, -14032, 32, 80, 64, -14038, 80,
    40, -19043, -14032, 40, 72, 48, -14041, 72,
    48, -14033, -14032, 40, 72, 48, 48, 72,
    -19042, -19043, 72, 40, -14035, -14035, -14037, 56,
    -19042, -14033, -14032, 32, 80, 64, 64, 80,
    16, -19043, 72, 40, -14035, -14035, -14037, 72,
    -19042, 24, 80, 32, -14035, -14035, -14037, 80,
    16, -19043, 72, 40, 72, -14035, -14037, 72,
    -19042, 24, 80, 32, 80, -14035, -14037, 80,
};

// The entry of the table for a state and a column; a state outside 0..96 is refused as an
// unknown statement would be.
constexpr std::int32_t next_state(std::int32_t state, Column column) {
  if (state < 0 || state > 96 || state % 8 != 0) return -14035;
  return decsp3[static_cast<std::size_t>(sqlda_type_words + state + static_cast<std::int32_t>(column))];
}

// Statement states the operations set by name.
namespace stmt_state {
inline constexpr std::int32_t allocated = 0;
inline constexpr std::int32_t compile_again = 8;
inline constexpr std::int32_t compiled = 16;
inline constexpr std::int32_t prepared = 24;
inline constexpr std::int32_t dynamic_open = 32;
inline constexpr std::int32_t static_closed = 72;
inline constexpr std::int32_t dynamic_closed = 80;
inline constexpr std::int32_t static_failed_fetch = 88;
inline constexpr std::int32_t dynamic_failed_fetch = 96;
}  // namespace stmt_state

// Statement classes.
namespace stmt_class {
inline constexpr std::int32_t query = 1;
inline constexpr std::int32_t data_change = 2;
inline constexpr std::int32_t other = 3;
inline constexpr std::int32_t routine_call = 11;
}  // namespace stmt_class

// The class of a statement type.
constexpr std::int32_t class_of(std::int32_t type) {
  switch (type) {
    case 1: case 2: case 16: case 57: case 58: case 59: return 1;
    case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: return 2;
    case 15: return 4;
    case 12: return 5;
    case 13: return 6;
    case 14: return 7;
    case 42: case 43: return 8;
    case 47: case 48: return 9;
    case 52: case 53: case 54: case 55: return 10;
    case 77: case 84: case 85: case 105: return 11;
    case 115: return 0;
    default: return 3;
  }
}

// Types whose statement the engine keeps after the compile.
constexpr bool keeps_server_statement(std::int32_t type) {
  return (type >= 1 && type <= 10) || type == 16 || type == 42 || (type >= 57 && type <= 59) || type == 77 ||
         type == 84 || type == 85 || type == 105;
}
constexpr bool query_type(std::int32_t type) { return class_of(type) == stmt_class::query; }
constexpr bool scrollable_type(std::int32_t type) { return type == 57 || type == 58 || type == 59 || type == 85; }
constexpr bool forward_type(std::int32_t type) { return type == 1 || type == 2 || type == 16 || type == 84; }
constexpr bool call_with_parameters(std::int32_t type) { return type == 77 || type == 105; }

// Status codes of the statement operations.
namespace stmt_code {
inline constexpr std::int32_t not_a_cursor = -14001;
inline constexpr std::int32_t unknown_statement = -14032;
inline constexpr std::int32_t unknown_open = -14034;
inline constexpr std::int32_t unknown_cursor = -14035;
inline constexpr std::int32_t not_a_query = -14036;
inline constexpr std::int32_t cursor_not_open = -14037;
inline constexpr std::int32_t forward_only = -14039;
inline constexpr std::int32_t update_not_on_row = -14041;
inline constexpr std::int32_t delete_not_on_row = -14042;
inline constexpr std::int32_t not_a_cursor_text = -14045;
inline constexpr std::int32_t already_open = -14202;
inline constexpr std::int32_t reopen_call = -14210;
inline constexpr std::int32_t held_call = -14211;
inline constexpr std::int32_t input_missing = -14331;
inline constexpr std::int32_t open_input_missing = -14332;
inline constexpr std::int32_t result_columns = -14333;
inline constexpr std::int32_t cursor_name_ambiguous = -14622;
inline constexpr std::int32_t cursor_name_unknown = -14623;
inline constexpr std::int32_t cursor_not_found = -14621;
inline constexpr std::int32_t cursor_named_already = -14624;
inline constexpr std::int32_t statement_name_bad = -14631;
inline constexpr std::int32_t wanted_scroll = -12647;
inline constexpr std::int32_t wanted_forward = -12646;
inline constexpr std::int32_t holdability_level = -18015;
inline constexpr std::int32_t setting_missing = -18019;
inline constexpr std::int32_t not_in_chain = -19003;
inline constexpr std::int32_t reply_too_small = -19053;
inline constexpr std::int32_t static_named = -19058;
inline constexpr std::int32_t storage_size_zero = -10250;
inline constexpr std::int32_t text_conversion = -10401;
inline constexpr std::int32_t more_rows = -10108;
inline constexpr std::int32_t row_number = -10206;
inline constexpr std::int32_t no_row = 100;
inline constexpr std::int32_t multiple_statements = -12108;
}  // namespace stmt_code

// The largest area the engine takes: four bytes a word of the largest request.
inline constexpr std::int32_t largest_area_bytes = 1200000;

}  // namespace tavik::hli
