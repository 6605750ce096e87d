// Cursors of the host-language interface: OPEN, whose request travels with the first fetch,
// FETCH with its row array of up to 100 rows and its scroll positions, the fetch of the
// single row of SELECT ... INTO, CLOSE with the saved contexts of cursors opened again, and
// the holdability of a cursor on the engine. The deferred OPEN's own request and the closing
// of cursors at the end of a transaction (declared with the state and the transactions) are
// built here beside them.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// OPEN: mode 0 plain, 1 may be opened again while open, 2 and 3 WITH HOLD.
TAVIK_API void deopn3_c(std::int32_t* control, std::int32_t mode, std::int32_t* area, const std::int32_t* params,
                        void* const* addresses);
// FETCH.
TAVIK_API void defnr3(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses);
namespace tavik::hli {
// FETCH, telling the statement record it looked up (0 when there is none), so that the call's
// next action need not look it up again.
void fetch_cursor_row(std::int32_t* control, std::int32_t* area, const std::int32_t* params,
                      void* const* addresses, std::int32_t& statement);
}  // namespace tavik::hli
// The single row of SELECT ... INTO and of calls run as cursors.
TAVIK_API void defur3(std::int32_t* control, std::int32_t* area);
// CLOSE: mode 0, or 1 that also releases the statement.
TAVIK_API void decls3_c(std::int32_t* control, std::int32_t mode, std::int32_t* area, const std::int32_t* params,
                        void* const* addresses);
// ALLOCATE CURSOR on a prepared statement.
TAVIK_API void deadc3(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses);
// Sets a cursor's holdability on the engine.
TAVIK_API void deustmsetholdability3_c(std::int32_t* status, std::int32_t statement, std::int32_t holdability);
// The number of rows a fetch request asks for, 1..100.
TAVIK_API void deustmarraysize2_c(std::int32_t* size, std::int32_t statement);
// Keeps the rows after the first of the parameter area `area` as the statement's row array.
TAVIK_API void deustmsavearray2_c(std::int32_t* handle, std::int32_t statement, std::int32_t area,
                                  std::int32_t* header);
// Delivers the next saved row into the parameter area; *status -1 when a request is needed.
TAVIK_API void deustmgetrow2_c(std::int32_t* status, std::int32_t* header, std::int32_t area, std::int32_t statement);
TAVIK_API void deustmreleasearray2_c(std::int32_t statement);
TAVIK_API void deustmclosearray2_c(std::int32_t statement);
TAVIK_API void deustmsetfetchstatus2_c(std::int32_t statement, std::int32_t value);
TAVIK_API std::int32_t deustmgetfetchstatus2_c(std::int32_t statement);
TAVIK_API void deustmsetarraystatus2_c(std::int32_t statement, std::int32_t value);
TAVIK_API std::int32_t deustmgetarraystatus2_c(std::int32_t statement);
