// The requests with which a client ends its transaction and sets the transaction settings
// of its session. Each takes the request block from its word 2 on as its record: +0 the
// request's word 2 (in as each request says, out the result), +1 the session.
//
// They live with the transaction context because the catalog's work brackets and the DDL
// executors end transactions through the same steps as a client does.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "exec/records/request_layout.h"
#include "runtime/platform/api.h"

namespace tavik::services::transactions::settings {

namespace code {
inline constexpr std::int32_t already_started = -14011;  // "Transaction already started"
inline constexpr std::int32_t not_started = -14013;      // "No transaction started"
inline constexpr std::int32_t held_isolation = -14027;   // "Invalid transaction state, held cursor requires ..."
inline constexpr std::int32_t diagnostics_size = -14651;
inline constexpr std::int32_t invalid_item = -18020;
}  // namespace code

// The first word of a settings request's pairs and the word that counts them: (count - 4) / 2
// pairs from word 7 of the block.
inline constexpr std::int32_t count_word = 2;  // record word of block word 4
inline constexpr std::int32_t count_base = 4;

// One setting: the values it takes and the session words it is stored in.
struct Setting {
  std::int32_t item;
  std::int32_t low;
  std::int32_t high;
  bool two_values;          // only `low` or `high`, nothing between
  std::int32_t word;        // the USR word
  std::int32_t also;        // a second USR word set to the same value, -1 none
  bool between_transactions;  // refused while a transaction runs
  bool held_isolation;      // refused while WITH HOLD work is held, unless unchanged
  std::int32_t range_error;   // the answer to a value out of range
};

namespace ub = exec::usr_block;
inline constexpr std::int32_t no_upper_bound = 0x7fffffff;
inline constexpr std::array<Setting, 10> settings{{
    {6, 1, 2, false, ub::transaction_start, -1, false, false, code::invalid_item},
    {7, 2, 3, false, ub::transaction_view, -1, false, false, code::invalid_item},
    {8, 6, 9, false, ub::next_isolation_level, -1, true, true, code::invalid_item},
    {9, 0, 31, true, ub::next_read_write_mode, -1, true, false, code::invalid_item},
    {10, 88, 90, false, ub::transaction_autocommit, -1, false, false, code::invalid_item},
    {11, 6, 9, false, ub::session_isolation_level, ub::next_isolation_level, true, true, code::invalid_item},
    {12, 0, 31, true, ub::session_read_write_mode, ub::next_read_write_mode, true, false, code::invalid_item},
    {13, 1, no_upper_bound, false, ub::tran_diag_size, -1, true, false, code::diagnostics_size},
    {14, 1, no_upper_bound, false, ub::sess_diag_size, -1, false, false, code::diagnostics_size},
    {15, 0, no_upper_bound, false, ub::transaction_timeout, -1, false, false, code::invalid_item},
}};

constexpr std::optional<Setting> setting_of(std::int32_t item) {
  for (const Setting& s : settings) {
    if (s.item == item) return s;
  }
  return std::nullopt;
}

// Applies the pairs {item, value} in order to the session; the first that fails ends it
// (the earlier ones stay applied). 0 or the error, which is also in the session's error
// vector.
std::int32_t apply(std::int32_t usr, const std::int32_t* pairs, std::int32_t count);

// Ends the session's transaction as a client's request does (`rollback` false commits):
// refused for an XA branch's transaction the engine did not begin, nothing for a backup's
// transaction; 0 or the error.
std::int32_t end_on_request(std::int32_t usr, bool rollback);

}  // namespace tavik::services::transactions::settings

// Code 47: ends the session's transaction, +0 0 commits, another value rolls back.
TAVIK_API void dsetr3(std::int32_t* record);
// Code 87: sets transaction and session attributes from the pairs at `list` (record word 2
// is block word 4, from which their number follows).
TAVIK_API void dsstr3(std::int32_t* record, std::int32_t* list);
// Code 64: +0 in the new transaction start mode (only 1..3 is taken), out the previous one.
TAVIK_API void dssts3(std::int32_t* record);
// Code 65: +0 non-zero makes the transaction's own changes visible (view 2), 0 invisible
// (3); +0 out 1 when the view was 2, 0 when it was 3, else unchanged.
TAVIK_API void dssvt3(std::int32_t* record);
