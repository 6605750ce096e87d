// The compile driver of the request layer: one compile record (SQL text in the national
// form and its options, compile_record.h) becomes the compiled statements of a session,
// attached to one statement object and to the shared pool, with the statement descriptor
// in the reply area. The text is classified first; ordinary statements go to the SQL
// compiler, routine-language text to the stored-routine compiler, and the stored-statement
// forms are run here against the catalog.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// The start of every compile: the session may compile, the statement the status record
// names is released, the session's diagnostics are cleared and the record's option words
// are checked. `status` {status, session, statement}; -12506, -16183, or a release error.
TAVIK_API void dqbcp2(std::int32_t* status, const std::int32_t* record);
// Compiles the text of compile record `record` (in and out: words 4 to 11 as the compile
// requests hand them) and writes the descriptor into `reply` (its capacity in word 2).
// `status` {status, session, statement}: a negative status returns at once; the statement
// compiled becomes word 2. Every error is also left in the session's RVEC_RCODE; -168
// leaves the characters an escape expansion needs in word 1.
TAVIK_API void dqcpl2(std::int32_t* status, std::int32_t* record, std::int32_t* reply);
