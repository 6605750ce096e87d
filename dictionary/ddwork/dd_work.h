// The dictionary work bracket: every change the engine makes to its own catalog runs
// between `ddbtr3` and `ddetr3`. The begin makes sure the session has a transaction in DDL
// scope (3) and creates its dictionary work area (`ddbdd3`); the end commits, or rolls
// back to the transaction's mark, and frees the area (`ddedd3`). Inside, the catalog row
// operations run precompiled internal statements loaded into the area's statement slots
// (`ddldp1_c`) on first use and closed (`ddcdp1`) when the area is freed.
//
// Status record of the bracket operations: word 0 the input (begin kind, end flag) and the
// result, word 1 the session (USR index). Layout of the area: dd_work_layout.h.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::dictionary::ddwork::code {
inline constexpr std::int32_t pool_exhausted =
    -11002;  // "Internal DB dynamic storage area (SQLPOOL) exhausted"
inline constexpr std::int32_t mixing_ddl_dml =
    -14017;  // "Mixing DDL and DML statements in a transaction is not allowed"
inline constexpr std::int32_t distributed = -14054;
// "The requested operation cannot be performed in a distributed transaction"
inline constexpr std::int32_t no_work_area = -19075;           // "Invalid internal DDU identifier"
inline constexpr std::int32_t thread_initialization = -19080;  // "Thread initialization failure"
}  // namespace tavik::dictionary::ddwork::code

TAVIK_API void ddbtr3(std::int32_t* status);
TAVIK_API void ddetr3(std::int32_t* status);
TAVIK_API void ddbdd3(std::int32_t* status);
TAVIK_API void ddedd3(std::int32_t* status);
// The session's current ident name (128 bytes into `name`) and its length without
// trailing blanks.
TAVIK_API void ddcus2(std::int32_t* status, std::uint8_t* name, std::int32_t* length);
// Loads an image {section, n 16-bit words; storage runs expanding to m words} into the
// slot (a six-word status record: result, session, statement) and opens it unless slot
// word 0 is -3 on entry.
TAVIK_API void ddldp1_c(std::int32_t* slot, const std::int16_t* section, std::int32_t n,
                        const std::int32_t* storage, std::int32_t m);
TAVIK_API void ddldp1(std::int32_t* slot, const std::int16_t* section, const std::int32_t* n,
                      const std::int32_t* storage, const std::int32_t* m);
TAVIK_API void ddcdp1(std::int32_t* slot);

