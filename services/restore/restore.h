// Restore of a databank from the log: after a databank was restored from a backup copy, the
// changes committed since are applied again from LOGDB's log or from the copy of the
// databank's log records a backup holds. The committed transactions of the databank are
// selected and each replayed through the storage kernel; the tables the replay opened are
// closed at the end and what went wrong graded by a level.
//
// Blocks: services/restore/restore_layout.h; the kernel table block and the log record words
// are services/dbfiles/databank_files_layout.h's.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::services::restore::code {
inline constexpr std::int32_t wrong_sequence = -18008;  // "Restore in wrong sequence attempted"
inline constexpr std::int32_t invalid_log_record = -18010;  // "Invalid log record found during restore operation"
inline constexpr std::int32_t table_missing = -16190;   // "Table root entry not found"
inline constexpr std::int32_t records_skipped = -16207;  // "Table <%> has invalid record length"
}  // namespace tavik::services::restore::code

// Restore from LOGDB; from a backup (block w0 not 0) or LOGDB (w0 0).
TAVIK_API void dsrst2(std::int32_t* block);
TAVIK_API void dsres2(std::int32_t* block);
// Selects the committed transactions of the databank in the opened log of `table_block` and
// replays them: 0 at level 1, else the session's RVEC_RCODE. `lob_context` is the kernel's
// LOB replay work record.
TAVIK_API std::int32_t dsrtl2_c(std::int32_t* block, std::int32_t* table_block, std::int32_t* level,
                                std::int32_t* lob_context);
// Replays one transaction from the log's position (0: every record to the end of the
// table): 0 or the error that ended it.
TAVIK_API std::int32_t dsrrt2_c(std::int32_t* block, std::int32_t* table_block, std::int32_t transaction,
                                std::int32_t* level, std::int32_t* open_tables, std::int32_t* lob_context);
// Closes the replay's tables, frees the open-table table's entries and grades the level.
TAVIK_API void dsrch2_c(std::int32_t* block, std::int32_t* table_block, std::int32_t* level,
                        std::int32_t* open_tables);
