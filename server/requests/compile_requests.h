// The compile requests: code 118 (texts in the national form) and code 85 (8-bit texts, and
// the database generator's scripts) run the compile driver and then act on the class of the
// statement compiled: open it and fetch early, or run transaction and session statements
// at once; classes an older client does not know read as class 11.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::requests::compile_requests {

// Bytes of the area a compile is retried in when the expanded text did not fit: reckoned
// in 64 bits from the client's words, so that no count wraps into a small area.
std::int64_t retry_area_bytes(std::int32_t needed_characters, std::int32_t text_offset);
// Whether an area of `words` words can be asked of the SQL pool at all.
bool fits_the_pool(std::int64_t words);

}  // namespace tavik::server::requests::compile_requests

// Code 118: `status` {status (in: kept for the early fetch), session, statement}, the
// compile record and the reply area (its capacity in word 2).
TAVIK_API void dqcpn3(std::int32_t* status, std::int32_t* record, std::int32_t* reply);
// Code 85: as code 118 with an 8-bit text.
TAVIK_API void dqcpm3(std::int32_t* status, std::int32_t* record, std::int32_t* reply);
// Compiles a record with an 8-bit text from a copy in the national form, wiped before it is
// freed; -11002 when no copy can be made.
TAVIK_API void dqcompileutf2(std::int32_t* status, std::int32_t* record, std::int32_t* reply);
