// The groups of a grouped query kept in memory while its input is read: AGH finds a group
// met again by a hash of its key in the group buffer instead of looking it up in the work
// table and writing it back there on every change of group, and AGE hands the groups to the
// work table at the end, where the reader of the groups finds them as before.
//
// The buffer (row_access_layout.h, group_buffer) owns the groups: an SQL-pool record in a
// data-area slot, grown into a new record as groups arrive and shrunk back at AGE and AGB, so
// that it goes with the statement's storage whatever way the statement ends. Only a grouping
// whose keys are equal exactly when their bytes are keeps its groups (the work table's own
// equality, read from its key description); a group beyond the limits goes through the work
// table as every group went before, and a group never lives in both places: one enters
// memory only when the work table has none of its key.
#pragma once

#include <cstdint>

namespace tavik::exec::group_memory {

// AGB: a run's first group is still to come; the buffer in `slot` keeps no groups.
void start(std::int32_t& slot);

// AGH on a run's first group: whether the run keeps its groups in memory, chosen from the
// buffer's mode and the TDA's table. `data_bytes` bounds the TDA's record in the data area
// (below 0: unknown, nothing kept).
void choose(std::int32_t* buffer, std::int32_t* tda, std::int64_t data_bytes);
bool kept(const std::int32_t* buffer);

// AGH's change to the group whose key is now the TDA record's first bytes: the record's
// other bytes, the finished group's, go into its entry `finished` (0: it went through the
// work table), and the kept group of the new key, when there is one, gives the record its
// bytes. That group's 1-based entry, 0 when none is kept.
std::int32_t change(std::int32_t* buffer, std::int32_t finished, std::uint8_t* record);
// Keeps a new group, the TDA's `record`, as the current group when there is room (the buffer
// may move to a new record of the slot); false when it goes through the work table instead.
bool add(std::int32_t& slot, const std::uint8_t* record);

// Writes the TDA's record through the row access layer by the buffer's mode; the row layer's
// status.
std::int32_t write_group(const std::int32_t* buffer, std::int32_t* tda, std::int32_t* session,
                         std::intptr_t thread);
// AGE: the current group into memory, then every kept group inserted into the work table, the
// TDA's record left as it was; the first write's status that is not 0 (the groups behind it
// are not written). The buffer keeps no groups after a hand-over without error.
std::int32_t hand_over(std::int32_t& slot, std::int32_t* tda, std::int32_t* session, std::intptr_t thread);

}  // namespace tavik::exec::group_memory
