// Storage operations of the write set: the DDL statements' and databank services' changes of
// table storage (create, drop, rewrite, index builds, databank registry marks) written as
// records of the transaction's write set for the kernel to apply at commit; outside a
// transaction a create or a drop mark is made at once. Also the duplicate-key check that an
// index build over a UNIQUE constraint or a unique index runs first, and the read of a
// table's collation value. Record layouts: exec/rowlayer/storage_operation_layout.h.
//
// `session` is the row-layer record (the session from its TRV_COND word on).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// --- Write-set records ------------------------------------------------------------------------------
// Writes operation TDA word 19 for the table of TDA words 21..26 with the caller's words P;
// result in TDA word 19: 0, -19037 for a bad table type, -19078
// for a text too long for its field, -10110 for duplicate keys of a new unique index, or an
// engine error (a failed append dooms the transaction). For the ALTER conversion P is the
// record-conversion descriptor: the rows are converted into its new table at once
// (exec/rowlayer/alter_conversion.h) and the conversion's error is the result.
TAVIK_API void dulpo1(std::int32_t* tda, std::int32_t* session, std::int32_t* parameters);

// --- Checks and reads before an operation -----------------------------------------------------------
// The rows of the open table of the TDA checked for equal keys of the index build request:
// TDA word 19 0, -10110 when two rows share a key (rows with a NULL key column pass under a
// UNIQUE constraint), or an error.
TAVIK_API void ducux0(std::int32_t* tda, std::int32_t* session, const std::int32_t* request);
// The collation value of the table (LID, TNAME, lengths) into *value: status 0 or an error.
TAVIK_API void duxcv0_c(std::int32_t* status, std::int32_t* value, std::int32_t lid, std::int32_t tname,
                        std::int32_t key_length, std::int32_t record_length);
