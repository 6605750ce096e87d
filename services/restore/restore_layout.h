// The restore of a databank from the log: the caller's restore block, the open-table table
// and the transaction list of one replay, and the restore levels. Words are counted from 0.
#pragma once

#include <cstdint>

#include "kernel/dktras/write_set_layout.h"

namespace tavik::services::restore {

// --- Restore block ----------------------------------------------------------------------------
namespace restore_block {
inline constexpr std::int32_t mode = 0;    // in 0 plain, 1 or more continue; out the status or the count applied
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t lid = 2;
inline constexpr std::int32_t did = 3;     // out
inline constexpr std::int32_t seqno = 4;   // the value of the kernel's restore mark
inline constexpr std::int32_t backup_lid = 5;
// Identifications are the time stamps of the transactions' logged end records, in their form.
inline constexpr std::int32_t low = 8;     // words 8-11: the lowest identification to apply
inline constexpr std::int32_t high = 12;   // words 12-15: the highest
inline constexpr std::int32_t ident_words = kernel::ws::end_record::time_stamp_words;
inline constexpr std::int32_t words = 16;
}  // namespace restore_block
// The bounds that mean none.
inline constexpr char no_low_bound[] = "0000000000000000";
inline constexpr char no_high_bound[] = "9999999999999999";

// --- Open-table table: 64 chains of entries, bucket |TNAME mod 64| -----------------------------
namespace open_tables {
inline constexpr std::int32_t buckets = 64;
namespace entry {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t tname = 1;
inline constexpr std::int32_t handle = 2;  // the kernel's open-table entry; 0 not yet opened, -1 missing
inline constexpr std::int32_t skipped = 3;
inline constexpr std::int32_t words = 4;
}  // namespace entry
inline constexpr std::int32_t not_opened = 0;
inline constexpr std::int32_t missing = -1;
}  // namespace open_tables

// --- Transaction list: the transactions of the databank seen in the log ------------------------
namespace transaction_entry {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t transaction = 1;
inline constexpr std::int32_t page = 3;      // the log position of its first record
inline constexpr std::int32_t position = 4;
inline constexpr std::int32_t words = 5;
}  // namespace transaction_entry

// --- Restore levels (they only rise) -------------------------------------------------------------
namespace level {
inline constexpr std::int32_t clean = 1;
inline constexpr std::int32_t invalid_record = 2;  // or a table-close error
inline constexpr std::int32_t table_missing = 3;
inline constexpr std::int32_t records_skipped = 4;
}  // namespace level

}  // namespace tavik::services::restore
