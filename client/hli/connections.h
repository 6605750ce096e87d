// Connections of the host-language interface: CONNECT with login, DISCONNECT in its kinds,
// SET CONNECTION, ENTER and LEAVE of program idents, and the by-reference entries the tools
// call. Each connection record in the state area holds the connection's session, its channel
// (a connection name of the request layer) and its stack of ident contexts; one of them is
// current. A failing connect always leaves the previous connection current.
//
// The user's password exists only in the caller's buffers and in local fields that are
// cleared right after the login or ENTER request.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::hli {

// Records an error of the statement `code` in the interface record.
void record_error(std::int32_t code, std::int32_t client, std::int32_t server, std::int32_t os = -1);
// The current connection record, or null.
std::int32_t* current_connection_record();
// The current ident context record of the current connection, or null.
std::int32_t* current_context_record();

}  // namespace tavik::hli

// Connect of type 0 (login, implicit start), 1 (login, explicit start) or 2 (no login).
TAVIK_API void decon3_c(std::int32_t* status, std::int32_t type, const char* user, std::int32_t user_length,
                        const char* password, std::int32_t password_length, const char* database,
                        std::int32_t database_length, const char* connection, std::int32_t connection_length,
                        std::int32_t connection_identifier, std::int32_t check_word);
// Disconnect: 1 current, 2 the unnamed connection, 3 by name, 4 all, 5 current without the
// transaction check.
TAVIK_API void dedis3_c(std::int32_t* status, std::int32_t kind, const char* name, std::int32_t name_length);
// SET CONNECTION; an empty name selects the connection made without a name.
TAVIK_API void descn3_c(std::int32_t* status, const char* name, std::int32_t name_length);
// ENTER a program ident: the status pair holds the request mode in its second word and
// receives 91 there when the ident was retained before.
TAVIK_API void deent4(std::int32_t* status, const char* ident, const char* password);
TAVIK_API void deent3_c(std::int32_t* status, std::int32_t statement);
// LEAVE (status 0 on entry) or LEAVE RETAIN (status 1 on entry).
TAVIK_API void delea4(std::int32_t* status);
// Drops the connection record a failed connect left.
TAVIK_API void detic3();
// Releases the ident context in `slot` of the connection; the slot receives the next one.
TAVIK_API void derla3_c(std::int32_t* status, std::int32_t* slot, std::int32_t connection);

// The by-reference entries.
TAVIK_API void decon4(std::int32_t* status, const std::int32_t* type, const char* user, const std::int32_t* user_length,
                      const char* password, const std::int32_t* password_length, const char* database,
                      const std::int32_t* database_length, const char* connection,
                      const std::int32_t* connection_length);
TAVIK_API void conde4(std::int32_t* status, const char* user, const char* password);
TAVIK_API void dedis4(std::int32_t* status, const std::int32_t* kind, const char* name, const std::int32_t* name_length);
TAVIK_API void disde4();
TAVIK_API void descn4(std::int32_t* status, const char* name, const std::int32_t* name_length);
TAVIK_API void descn4_c(std::int32_t* status, const char* name, std::int32_t name_length);
// Server statistics (code 71) into the word buffer; the status word goes in and comes back.
TAVIK_API void degst4(std::int32_t* status, std::int32_t* buffer);
