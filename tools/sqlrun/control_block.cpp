// The SQL tool's process-wide records and their initial values.
#include "tools/sqlrun/control_block.h"

#include <algorithm>

// Defined inside a linkage block: the declarations in the header give the visibility.
extern "C" {
// All zero until initialise_control_block runs, which is not a usable start: input_level 0 has no
// record, as level_record subtracts 1 for its index.
tavik::sqlrun::ControlBlock iomb2{};
std::uint32_t lstack[tavik::sqlrun::lstack_size]{};
}

namespace tavik::sqlrun {
namespace {

constexpr std::int32_t default_pagewidth = 132;
constexpr std::int32_t default_pagelength = 45;
constexpr std::int32_t default_max_length = 15000;
// The row minimum applies to terminal sessions only, the column minimum in batch mode too: a 3 by
// 5 window gives 10 and 20, in batch 0 and 20.
constexpr std::int32_t min_rows = 10;
constexpr std::int32_t min_columns = 20;
constexpr std::int32_t pool_extension_words = 1024;
constexpr std::uint32_t blank = ' ';

}  // namespace

// Fields are assigned one by one, so a new field needs its own line here. Nothing is closed or
// freed: a repeated call simply overwrites log states and XA pointers.
void initialise_control_block(ControlBlock& block, const StartValues& start) {
  // Large work areas are filled in place: the block is too big for a temporary.
  block.output_log_state = log_inactive;
  block.input_log_state = log_inactive;
  block.io_log_state = log_inactive;
  block.linecount = start.batch ? 0 : std::max(start.rows, min_rows);
  block.linewidth = std::max(start.columns, min_columns);
  block.pagewidth = default_pagewidth;
  block.pagelength = default_pagelength;
  block.linespace = 0;
  block.messages = 1;
  block.echo = 1;
  block.output = 1;
  block.tx_state = tx_none;
  block.input_level = 1;
  block.batch_mode = start.batch ? 1 : 0;
  block.item_count = 0;
  block.server_level = 0;
  block.item_suppress = 0;
  block.xa_state = start.xa_enabled ? xa_enabled : xa_disabled;
  block.block_mode = 0;
  block.delete_without_where = 0;
  block.stmt = {};
  block.cursor_open = 0;
  block.max_character_length = default_max_length;
  block.max_binary_length = default_max_length;
  block.os_error = 0;
  block.form_feed_due = 0;
  block.read_continues = 0;
  // The fill must come first, as the next two lines override levels 1 and 2. Levels 3 to 6 keep
  // CONTINUE, so only the first READ level exits and rolls back on an error.
  block.levels.fill({level_file, read_all, action_continue, action_none, action_continue, action_none});
  block.levels[0] = {level_terminal, read_all, action_continue, action_none, action_continue, action_none};
  block.levels[1] = {level_file, read_all, action_exit, action_rollback, action_continue, action_none};
  block.line.fill(blank);
  block.msg_param_len = 0;
  block.input_log.fill(0);
  block.output_log.fill(0);
  block.io_log.fill(0);
  for (TextBlock& file : block.read_files) file.fill(0);
  block.ident_name.fill(' ');
  // Zeroing all slots keeps the rule clear_items relies on, that slots past those it counted as
  // written are zero.
  block.item_kind.fill(0);
  block.item_offset.fill(0);
  block.item_length.fill(0);
  block.item_value.fill(0);
  block.work8.fill(' ');
  block.work32.fill(blank);
  block.msg_param.fill(0);
  block.db_name.fill(' ');
  // A name over 500 bytes is cut. "DEMO" gives length 4 with blanks behind it and no terminator,
  // so readers need db_name_len.
  const std::size_t name_length = std::min(start.db_name.size(), block.db_name.size());
  std::copy_n(start.db_name.begin(), name_length, block.db_name.begin());
  block.db_name_len = static_cast<std::int32_t>(name_length);
  block.xa_count = 0;
  block.xa_xids = nullptr;
  block.xa_states = nullptr;
}

// Created on the first call and shared by reference from then on; initialise_control_block does
// not reset it.
std::array<std::int32_t, status_words>& session_status() {
  static std::array<std::int32_t, status_words> record{1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  return record;
}

MemPool& grammar_pool() {
  static MemPool pool{};
  return pool;
}

// Drops the block list without freeing it, so a pool in use goes through MemDestroy first. The
// recovery point is not set here: the caller does its setjmp on pool.recovery before allocating.
void initialise_grammar_pool(MemPool& pool) {
  pool.routine.heap = allocator;
  pool.space_base = nullptr;
  pool.first_block = nullptr;
  pool.stats = nullptr;
  pool.min_extension = pool_extension_words;
}

}  // namespace tavik::sqlrun
