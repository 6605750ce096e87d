// The remaining statement operations of the host-language interface: the compile of a
// precompiled program's positioned UPDATE and DELETE (... WHERE CURRENT OF a cursor), the
// release of prepared statements, and the collection of the connect strings of CONNECT,
// ENTER, DISCONNECT and SET CONNECTION from the call's parameter list or from an SQLDA.
// The connect strings include a password: the caller's buffers are cleared after use, and
// nothing here keeps or prints them.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::hli {

// Codes of these operations.
namespace positioned_code {
inline constexpr std::int32_t unknown_cursor = -14037;
inline constexpr std::int32_t update_not_on_row = -14041;
inline constexpr std::int32_t delete_not_on_row = -14042;
inline constexpr std::int32_t record_busy = -19042;
inline constexpr std::int32_t static_named = -19058;
inline constexpr std::int32_t unknown_static = -14101;
inline constexpr std::int32_t unknown_prepared = -14631;
inline constexpr std::int32_t cursor_in_use = -14601;
inline constexpr std::int32_t string_long = -14312;
inline constexpr std::int32_t sqlda_type = -14323;
}  // namespace positioned_code

// The longest password the connect operations take.
inline constexpr std::int32_t most_password_bytes = 18;

}  // namespace tavik::hli

// Compiles a static positioned UPDATE / DELETE of the call's text for the cursor whose
// identifier `cursor` holds (word 2 of the statement area).
TAVIK_API void deupd3(std::int32_t* control, std::int32_t* area, std::int32_t* cursor, const std::int32_t* params,
                      void* const* addresses);
TAVIK_API void dedel3(std::int32_t* control, std::int32_t* area, std::int32_t* cursor, const std::int32_t* params,
                      void* const* addresses);
// DEALLOCATE PREPARE of a static statement reference, and of a prepared statement.
TAVIK_API void dedrp3(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses);
TAVIK_API void dedps3(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses);
// Collects the connect strings of the statement into four 132-byte buffers with lengths.
TAVIK_API void deccp3(std::int32_t* control, char* user, std::int32_t* user_length, char* password,
                      std::int32_t* password_length, char* database, std::int32_t* database_length, char* connection,
                      std::int32_t* connection_length, const std::int32_t* params, void* const* addresses);
// The same from the variables of an SQLDA, chosen by the statement code of control word 0.
TAVIK_API void decoc3(std::int32_t* control, char* user, std::int32_t* user_length, char* password,
                      std::int32_t* password_length, char* database, std::int32_t* database_length, char* connection,
                      std::int32_t* connection_length, const std::int32_t* params, void* const* addresses,
                      const void* sqlda);
// The name held by variable n (1-based) of an SQLDA, blank-padded into a 128-byte buffer;
// the status in control word 1.
TAVIK_API void decoc2_c(std::int32_t* control, std::int32_t variable, const void* sqlda, char* buffer,
                        std::int32_t* length);
