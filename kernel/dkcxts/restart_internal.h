// Shared helpers of the restart routines. Not exported.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "kernel/dktras/transaction_internal.h"

namespace tavik::kernel::restart::detail {

// Opens sequential table `table_id` of TRANSDB: its entry, or a negative status
// (err::root_entry_missing when there is none, or TRANSDB is not open).
std::int32_t open_sequential(std::int32_t table_id);
// Closes the table of open-table entry `entry` (nothing for 0) with close mode `mode`.
void close_table(std::int32_t entry, std::int32_t mode);
// Flushes the buffer pool (dkpag0_c `mode`) for databank entry `databank` or commit group
// `group`: 0 or the error.
std::int32_t flush(std::int32_t databank, std::int32_t mode, std::int32_t group);

// The tables a restart routine opened by databank identifier and table id, closed again
// when it ends.
class OpenTables {
 public:
  OpenTables() = default;
  ~OpenTables();
  OpenTables(const OpenTables&) = delete;
  OpenTables& operator=(const OpenTables&) = delete;

  // The head of the open-table entries of the table (the first copy's; the other copies
  // hang behind it), opened with the lengths given or, when they are not the table's,
  // with the lengths of its directory record. Negative: the open's status.
  std::int32_t head(std::int32_t id, std::int32_t table_id, std::int32_t key_length,
                    std::int32_t record_length);

 private:
  std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> opened_;
};

}  // namespace tavik::kernel::restart::detail
