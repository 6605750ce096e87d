// The compile requests: code 118 (texts in the national form) and code 85 (8-bit texts, and
// the database generator's scripts) run the compile driver and then act on the class of the
// statement compiled: open it and fetch early, or run transaction and session statements
// at once; classes an older client does not know read as class 11.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/platform/api.h"

namespace tavik::server::requests::compile_requests {

// Bytes of the area a compile is retried in when the expanded text did not fit: reckoned
// in 64 bits from the client's words, so that no count wraps into a small area.
std::int64_t retry_area_bytes(std::int32_t needed_characters, std::int32_t text_offset);
// Whether an area of `words` words can be asked of the SQL pool at all.
bool fits_the_pool(std::int64_t words);
// Rewrites the descriptor in `reply` in place in the older form the clients of codes 69 and
// 66 read: the first section's counts and name, entries of five words, the national
// character types as their 8-bit twins, the name area behind the entries.
void convert_for_old_client(std::int32_t* reply);
// The statement that checks every row of an altered table against its constraints: an
// update of the first column to itself, the names quoted, the schema left out when it is
// the current ident's.
std::string row_check_text(std::string_view schema, std::string_view table, std::string_view column,
                           std::string_view ident);

}  // namespace tavik::server::requests::compile_requests

// Code 118: `status` {status (in: kept for the early fetch), session, statement}, the
// compile record and the reply area (its capacity in word 2).
TAVIK_API void dqcpn3(std::int32_t* status, std::int32_t* record, std::int32_t* reply);
// Code 85: as code 118 with an 8-bit text.
TAVIK_API void dqcpm3(std::int32_t* status, std::int32_t* record, std::int32_t* reply);
// Code 69: `status` {options (in) and status, session, statement, then three words for
// words 5 to 7 of the compile record; the first of them takes the class}, an older text
// record {length in words, text offset, text length, 8-bit text} and the reply area, which
// is answered in the older descriptor form.
TAVIK_API void dqcos3(std::int32_t* status, const std::int32_t* text, std::int32_t* reply);
// Code 66: as code 69 for the oldest clients, which know fewer classes.
TAVIK_API void dqcpo3(std::int32_t* status, const std::int32_t* text, std::int32_t* reply);
// Code 67: `status` {switch, session, argument}: the compiler's debug switches (1 to 7), the
// session's traces (8 to 11) and its routine dump (12, 13); -2 for another switch.
TAVIK_API void dqsdf3(std::int32_t* status);
// After an ALTER TABLE that left a table to be checked in the session's dictionary work:
// checks its rows by an update compiled, opened on the table and run, then ends the
// dictionary work, committed when the check held, else rolled back. `status` {status,
// session}; the reply is the default descriptor of class 35.
TAVIK_API void dqcac2(std::int32_t* status, std::int32_t* record, std::int32_t* reply);
// Compiles a record with an 8-bit text from a copy in the national form, wiped before it is
// freed; -11002 when no copy can be made.
TAVIK_API void dqcompileutf2(std::int32_t* status, std::int32_t* record, std::int32_t* reply);
