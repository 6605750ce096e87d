// LOAD start and end: a LOAD fills a table through work tables that the row layer builds
// outside any transaction; its end grafts them into the table and its indexes in one short
// transaction. While a LOAD runs, the session holds the table exclusively and its USR LOADCB
// names the load record (exec/records/row_access_layout.h, loadcb), whose first word is the
// table's descriptor (a pool TDA).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::requests::load {
namespace code {
inline constexpr std::int32_t already_running = -14011;  // "Transaction already started"
inline constexpr std::int32_t not_running = -14025;
inline constexpr std::int32_t other_table = -14026;
inline constexpr std::int32_t definition_failed = -19007;
}  // namespace code
// The word 0 of the end: at most `finish` finishes the LOAD, above it abandons it.
inline constexpr std::int32_t finish = 0;
inline constexpr std::int32_t abandon = 1;
}  // namespace tavik::server::requests::load

// Starts a LOAD of table `tname` for the session of the handler record (+0 out the result,
// +1 the session). A failed start leaves nothing behind.
TAVIK_API void dsstartload3_c(std::int32_t* record, std::int32_t tname);
// Ends the session's LOAD: +0 in `finish` or `abandon`, out the first error met, else 0. An
// abandoned or failed end rolls the grafting back; the work tables go either way.
TAVIK_API void dsendload3_c(std::int32_t* record, std::int32_t tname);
