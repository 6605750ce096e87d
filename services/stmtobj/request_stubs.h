// Forward stubs of request handlers of the communication and request layer that the engine
// services call before that layer is built. Each keeps the contract its callers rely on and
// is marked STUB; the request layer replaces them.
//
// A statement record: +0 a mode or code on entry and the result on return, +1 the session
// (USR index), +2 the statement (STM index).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// STUB: loads the precompiled statement image {section, n 16-bit words; storage table, the
// expanded storage of m words} under the negative internal statement id through the shared
// pool and opens it for the session with record[0] on entry as the access mode (the
// dictionary passes -1: no databank bookkeeping); record[2] := the statement. When the
// open fails the statement is released again, record[2] := 0 and the session's error record
// keeps the open's error; record[0] := 0 or the error.
TAVIK_API void dslmo3_c(std::int32_t* record, std::int32_t internal_id, const std::int16_t* section,
                        std::int32_t n, const std::int32_t* storage, std::int32_t m);
// STUB: marks the statement of `record` as executing (STATUS 2), stamps it with the next
// cursor order number of the session's transaction and sets +0 := 0.
TAVIK_API void dsopi3_c(std::int32_t* record, std::int32_t session);
// STUB: runs the statement's program from its PC for the record's session: +0 := 0 when it
// delivered a row, END's operand when it ended (1: no row), or the error, which also goes
// to the session's error record.
TAVIK_API void dsexe3(std::int32_t* record);
// STUB: closes the statement of `record`: STATUS := 5, +0 := 0.
TAVIK_API void dscls3(std::int32_t* record);
