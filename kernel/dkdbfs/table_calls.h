// The table operations that databank open, close and services need (open, create and
// close a table, close every table of a databank, forget a copy's directory positions),
// in one narrow seam over the table routines of kernel/dkbtrs. Not exported.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavik::kernel::table_calls {

// Table ids and types of the special tables that databank open keeps.
inline constexpr std::int32_t key_table_type = 7;
inline constexpr std::int32_t collation_table_id = 152;  // system databank, type 1, 14/2446
inline constexpr std::int32_t commit_set_table_id = 10;  // TRANSDB, type 5
inline constexpr std::int32_t registry_table_id = 8;     // LOGDB, type 5
inline constexpr std::int32_t work_table_id = 11;        // SQLDB, type 6, 4/16
inline constexpr std::int32_t any_type = -1;

// Close modes of a table.
inline constexpr std::int32_t close_and_remove = -22;

struct Opened {
  std::int32_t result;  // 0, 39 or a kernel error
  std::int32_t entry;   // the open-table entry, 0 when none
};

// Opens table `table_id` of the databank with identifier `databank` (for type 7 the
// control entry itself) in access mode `mode`.
Opened open(std::int32_t mode, std::int32_t databank, std::int32_t type, std::int32_t table_id,
            std::int32_t key_length, std::int32_t record_length);
// Creates the table (type × 10 + status) on the databank with identifier `databank`;
// the open-table entry in `entry`.
Opened create(std::int32_t databank, std::int32_t type_status, std::int32_t table_id, std::int32_t key_length,
              std::int32_t record_length);
// Closes the table of open-table entry `entry` with the close mode: 0 or a kernel error.
std::int32_t close(std::int32_t entry, std::int32_t mode);
// Closes and removes every open table of the databank control entry.
void close_all(std::int32_t databank);
// The 32-bit field at byte `offset` of the table's directory record, 0 when unreadable.
std::int32_t directory_field(std::int32_t entry, std::size_t offset);
// Gives the copy (a databank control entry chained behind `databank`) its own entry of
// every open table of the databank and finds each table's directory record in the copy:
// 0, or -14 when the open-table area is exhausted, or the copy's page error.
std::int32_t attach_copy(std::int32_t databank, std::int32_t copy);
// Every open table of the databank forgets its directory position in that copy.
void forget_positions(std::int32_t databank);
// The open tables' copies on the copy (a databank control entry about to be given back)
// leave their chains and are given back.
void detach_copy(std::int32_t copy);

}  // namespace tavik::kernel::table_calls
