// The SQL tool's process-wide records: the control block `iomb2` (settings, transaction
// state, input levels, logs, the item list of the command being parsed and the work
// areas), the statement buffer `lstack`, the session status record and the memory pool
// from which the command grammar's scanner and parser are allocated.
//
// The program exports `iomb2` and `lstack`; everything of the tool reads and writes them
// in place. Single-threaded: no locks.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::sqlrun {

inline constexpr std::int32_t lstack_size = 320000;
inline constexpr std::int32_t line_size = 1000;          // `line` and log records
inline constexpr std::int32_t work32_size = 16000;       // longest line read or written
inline constexpr std::int32_t work8_size = 16080;
inline constexpr std::int32_t text_block_words = 1000;   // one text-file control block
inline constexpr std::int32_t max_items = 100;
inline constexpr std::int32_t max_levels = 6;
inline constexpr std::int32_t name_field_size = 128;
inline constexpr std::int32_t msg_param_size = 100;
inline constexpr std::int32_t db_name_size = 500;

// Words of the session status record.
inline constexpr std::int32_t status_words = 10;
inline constexpr int status_more_lines = 0;
inline constexpr int status_class = 1;
inline constexpr int status_code = 2;
inline constexpr int status_line_out = 3;  // words 3 to 5: per-line outputs of the message service
inline constexpr int status_print_line = 5;
// Word 4 goes to the message service with the request: the language of the texts asked
// for (the database keeps its texts in language 1).
inline constexpr int status_message_language = 4;
inline constexpr std::int32_t message_language = 1;
inline constexpr int status_severity = 6;
inline constexpr int status_error_position = 8;

// Status classes: server diagnostics, or the tool's own.
inline constexpr std::int32_t class_server = 1;
inline constexpr std::int32_t class_tool = 2;
inline constexpr std::int32_t class_tool_fatal = 3;

// Log states.
inline constexpr std::int32_t log_inactive = 0;
inline constexpr std::int32_t log_suspended = 1;
inline constexpr std::int32_t log_active = 2;

// Transaction states.
inline constexpr std::int32_t tx_statement_without = -1;
inline constexpr std::int32_t tx_none = 0;
inline constexpr std::int32_t tx_active = 1;
inline constexpr std::int32_t tx_rollback_due = 2;
inline constexpr std::int32_t tx_commit_due = 3;

// Input level kinds and READ modes.
inline constexpr std::int32_t level_terminal = 0;
inline constexpr std::int32_t level_file = 1;
inline constexpr std::int32_t read_all = 1;
inline constexpr std::int32_t read_command = 2;
inline constexpr std::int32_t read_prompt = 3;

// WHENEVER actions.
inline constexpr std::int32_t action_continue = 11;
inline constexpr std::int32_t action_exit = 12;
inline constexpr std::int32_t action_rollback = 13;
inline constexpr std::int32_t action_commit = 14;
inline constexpr std::int32_t action_none = 15;

// XA commands.
inline constexpr std::int32_t xa_enabled = 2;
inline constexpr std::int32_t xa_disabled = 3;

struct InputLevel {
  std::int32_t kind;
  std::int32_t read_mode;
  std::int32_t sqlerror_action;
  std::int32_t sqlerror_tx_action;
  std::int32_t sqlwarning_action;
  std::int32_t sqlwarning_tx_action;
};

using TextBlock = std::array<std::int32_t, text_block_words>;

// Statement handle of the precompiled SQL module.
struct StatementHandle {
  std::int32_t status;
  std::int32_t input_parameters;
  std::int32_t result_columns;
  std::int32_t reserved;
  std::int32_t kind;
  std::int32_t row_count;
};

struct ControlBlock {
  std::int32_t output_log_state;
  std::int32_t input_log_state;
  std::int32_t io_log_state;
  std::int32_t linecount;
  std::int32_t linewidth;
  std::int32_t pagewidth;
  std::int32_t pagelength;
  std::int32_t linespace;
  std::int32_t messages;
  std::int32_t echo;
  std::int32_t output;
  std::int32_t tx_state;
  std::int32_t input_level;
  std::int32_t batch_mode;
  std::int32_t item_count;
  std::int32_t server_level;
  std::int32_t item_suppress;
  std::int32_t xa_state;
  std::int32_t block_mode;
  std::int32_t delete_without_where;
  StatementHandle stmt;
  std::int32_t cursor_open;
  std::int32_t max_character_length;
  std::int32_t max_binary_length;
  std::int32_t os_error;
  // A form feed is due before the next OUTPUT LOG line (set at the result printer's page
  // ends); a field of its own rather than a word of the log's control block.
  std::int32_t form_feed_due;
  // The last line read from a READ file was longer than the work line: the next read at
  // that level delivers its rest, which the statement reader joins without a line break.
  std::int32_t read_continues;
  std::array<InputLevel, max_levels> levels;  // index 0 is input level 1
  std::array<std::uint32_t, line_size> line;
  std::int32_t msg_param_len;
  TextBlock input_log;
  TextBlock output_log;
  TextBlock io_log;
  std::array<TextBlock, max_levels - 1> read_files;  // input levels 2 to 6
  std::array<std::uint8_t, name_field_size> ident_name;
  std::array<std::int32_t, max_items> item_kind;
  std::array<std::int32_t, max_items> item_offset;
  std::array<std::int32_t, max_items> item_length;
  std::array<std::int32_t, max_items> item_value;
  std::array<std::uint8_t, work8_size> work8;
  std::array<std::uint32_t, work32_size> work32;
  std::array<std::uint8_t, msg_param_size> msg_param;  // 8-bit text, or 25 UTF-32 characters
  std::array<std::uint8_t, db_name_size> db_name;
  std::int32_t db_name_len;
  std::int32_t xa_count;
  void* xa_xids;
  void* xa_states;
};

// An index of the word arrays.
inline std::size_t slot(std::int32_t i) { return static_cast<std::size_t>(i); }

// The READ file control block of an input level from 2 to 6.
inline TextBlock& read_file(ControlBlock& block, std::int32_t level) {
  return block.read_files[static_cast<std::size_t>(level - 2)];
}
inline InputLevel& level_record(ControlBlock& block, std::int32_t level) {
  return block.levels[static_cast<std::size_t>(level - 1)];
}

// What the session driver knows before it sets the initial values.
struct StartValues {
  bool batch = false;         // from xtilr0_c
  std::int32_t rows = 24;     // the terminal's size (gshmd0)
  std::int32_t columns = 80;
  bool xa_enabled = false;  // TAVIKSQLRUN_XAENABLE
  std::span<const std::uint8_t> db_name = {};
};

// Sets every field of the control block to its initial value.
void initialise_control_block(ControlBlock& block, const StartValues& start);

// The session status record (initially 1, 1, 0, ...).
std::array<std::int32_t, status_words>& session_status();

// The command grammar's memory pool: recovery point, `allocator`, no space base, no blocks
// and no statistics yet, extension 1024 words.
MemPool& grammar_pool();
void initialise_grammar_pool(MemPool& pool);

}  // namespace tavik::sqlrun

TAVIK_API tavik::sqlrun::ControlBlock iomb2;
TAVIK_API std::uint32_t lstack[tavik::sqlrun::lstack_size];
