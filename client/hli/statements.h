// Statements of the host-language interface: the statement records in the state area, their
// hash by identifier and their chains by owner, the statement-name and cursor-name tables,
// the lookups by statement and cursor reference, the compile request with its payload by
// protocol level and its retries, the sizing of the parameter area, PREPARE, the compile of
// a precompiled statement and EXECUTE.
//
// A statement record is owned by one ident context record of one connection record; it is
// compiled again when it is used under another ident context or after a DDL statement ran.
// One compile request area, one reply area and one parameter area serve every statement;
// they only grow, never beyond the largest request the transport carries.
#pragma once

#include <cstdint>
#include <span>

#include "client/hli/statements_layout.h"
#include "runtime/platform/api.h"

namespace tavik::hli {

// The statement record with the identifier on the current connection record, or 0.
std::int32_t find_statement(std::int32_t identifier);
// Releases the engine's statement of a record (request 60); the request's status.
std::int32_t release_on_server(std::int32_t statement);
// The input parameters of a statement (for calls those of input mode).
std::int32_t input_count(std::int32_t statement);
// The parameter area's first word.
std::int32_t* parameter_area();
// Sends one execute or fetch request with the parameter area; when the engine answers that
// the area is too small, the area grows once to what it asks and the request goes once more.
// `header` is the request's header record, `send` the stub.
void send_with_parameter_area(std::int32_t* header, void (*send)(std::int32_t*, std::int32_t*));
// Sets the deferred-error mark after a failed request.
void mark_server_error(std::int32_t status);
// Adds a name entry (a name of name_bytes) at the head of its bucket in `table`; 0 when the
// area is full.
std::int32_t add_name_entry(std::int32_t table, std::int32_t module, std::int32_t channel, std::int32_t statement,
                            std::int32_t kind, const char* name);
// Releases, on the engine and here, the named positioned statements prepared for a cursor.
void drop_positioned_on(std::int32_t cursor);
// Compiles a statement with the 8-bit kind-6 text of a call in the option its server status
// word holds; the status, and in *released whether a failing compile released the record.
std::int32_t compile_call_text(std::int32_t statement, const std::int32_t* params, void* const* addresses,
                               bool* released);
// Frees the statement records an ident context owns, without requests: the context ends
// with its connection.
void drop_context_statements(std::int32_t context);
// Whether a statement must be compiled again before it runs: the end of its transaction
// left it without its engine statement, or another ident context uses it.
bool needs_compile_again(std::int32_t statement);
// Compiles a statement again from its saved text, as a PREPARE of the module in `control`
// word 3 does; the statement record afterwards, or 0 with the failure in *result (`missing`
// when no text is saved). Input values already assembled stay assembled.
std::int32_t prepare_again(const std::int32_t* control, std::int32_t statement, std::int32_t* result,
                           std::int32_t missing);
// Compiles a statement again, when it needs it, before it is described or its input values
// are assembled: a definition run since the statement lost its compile may have changed its
// columns and the types of its markers, and the description and the values must be those of
// the compile that runs. False, with the failure in the control record's status, when the
// compile fails.
bool compiled_for_use(std::int32_t* control, std::int32_t& statement, std::int32_t missing);

}  // namespace tavik::hli

// PREPARE: mode 0, -1 for a held cursor, 1 again from the saved text (empty parameter list).
TAVIK_API void deprp3_c(std::int32_t* control, std::int32_t mode, std::int32_t* area, const std::int32_t* params,
                        void* const* addresses);
// Finds or compiles the program's precompiled statement.
TAVIK_API void decpl3(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses);
// EXECUTE after PREPARE or a static compile; `cursor` the statement area's cursor identifier.
TAVIK_API void deexe3(std::int32_t* control, std::int32_t* area, const std::int32_t* cursor,
                      const std::int32_t* params, void* const* addresses);
// The compile request of a statement with its text (width 1 or 3); the outcome is in the
// statement's server status word.
TAVIK_API void decmd3_c(std::int32_t statement, const std::uint8_t* text, std::int32_t offset, std::int32_t length,
                        std::int32_t width);
// Sizes the parameter area and the row length from the statement descriptor.
TAVIK_API void dedmd3(std::int32_t* status, const std::int32_t* statement);
// Enters a statement name (128 bytes) into the statement-name table.
TAVIK_API void deast3_c(std::int32_t* status, const std::int32_t* control, std::int32_t statement, const char* name);
// Releases the statement record held in *statement; *statement becomes 0.
TAVIK_API void derca3(std::int32_t* status, std::int32_t* statement);
// Moves a statement to another ident context record.
TAVIK_API void derus3_c(std::int32_t statement, std::int32_t owner);
// Allocates a statement record; *handle 0 when the area is full.
TAVIK_API void deustmallocate2_c(std::int32_t* handle, std::int32_t identifier, std::int32_t owner,
                                 std::int32_t connection, const std::int32_t* control);
// Finds a prepared statement by the statement reference of a call (identifier, else the
// kind-42 name); the name read goes to `name` (128 bytes) and its length to *name_length.
TAVIK_API void delus2_c(std::int32_t* status, std::int32_t* statement, std::int32_t* identifier, char* name,
                        std::int32_t* name_length, const std::int32_t* params, void* const* addresses,
                        std::int32_t module, std::int32_t error_code);
// Checks a prepared statement before EXECUTE: modes 1 and 2 refuse input parameters, modes
// 2 and 4 result columns of a query or call.
TAVIK_API void dechi2_c(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses,
                        std::int32_t mode);
// Finds a cursor by the cursor reference of a call (identifier, else the kind-43 name).
TAVIK_API void deluc2_c(std::int32_t* status, std::int32_t* statement, std::int32_t* identifier,
                        const std::int32_t* params, void* const* addresses, std::int32_t module);
