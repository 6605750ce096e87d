// Built-in message texts, event posting and the session's diagnostics area.
//
// The built-in texts explain the engine errors that must be explainable before (or
// without) the catalog's message table: while the engine starts, or when the catalog
// cannot be read. Every other code is answered "not found" (94) and the caller reads the
// message table. The texts, the codes and the header lines of events are read by users
// and log scanners: they are part of the engine's external face and keep their wording.
//
// Event posting composes one event-log entry: a header line naming the severity, the
// code and the routine, the built-in texts of the code, an operating-system error text and
// parameter values. The diagnostics area of a session (USR DIA_* words and a chain of
// pool records) keeps the diagnostics of a statement ranked by their position in the
// statement text. All of it works on the caller's records and the calling session's USR,
// which one request thread serves at a time: no lock is taken.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::services::code {
inline constexpr std::int32_t message_not_found = 94;  // "Message text not found"
inline constexpr std::int32_t pool_exhausted =
    -11002;  // "Internal DB dynamic storage area (SQLPOOL) exhausted"
inline constexpr std::int32_t no_debugger_thread = -18028;  // "Cannot initiate a new PSM debugger session,"
inline constexpr std::int32_t access_denied = -18903;       // "Access denied to TAVIK multiuser system"
inline constexpr std::int32_t invalid_statement = -19039;   // "Invalid internal statement identifier"
inline constexpr std::int32_t invalid_system = -19040;      // "Invalid internal system identifier"
inline constexpr std::int32_t lookup_path = -19052;  // "Could not store lookup path, inconsistency detected"
inline constexpr std::int32_t invalid_parameter = -19078;     // "Invalid parameter encountered in MOS"
inline constexpr std::int32_t debugger_allocated = -19087;    // "PSM debugger resources already allocated"
inline constexpr std::int32_t debugger_deallocated = -19088;  // "PSM debugger resources already deallocated"
}  // namespace tavik::services::code

// --- Message request record (4 words) ---------------------------------------------------
namespace tavik::services::message_request {
inline constexpr std::int32_t kind = 0;      // 1 the text, 2 the explanation; the result on return
inline constexpr std::int32_t language = 1;  // 1 English, the only one with built-in texts
inline constexpr std::int32_t code = 2;
inline constexpr std::int32_t line = 3;
inline constexpr std::int32_t words = 4;
inline constexpr std::int32_t kind_text = 1;
inline constexpr std::int32_t kind_explanation = 2;
inline constexpr std::int32_t text_bytes = 80;    // a built-in text, blank-padded
inline constexpr std::int32_t header_bytes = 20;  // the message header of dsbma2
inline constexpr std::int32_t area_bytes = 40;
}  // namespace tavik::services::message_request

// --- Event options of dsevp2_c ------------------------------------------------------------
namespace tavik::services::event_option {
inline constexpr std::int32_t os_error = 1;     // the first parameter word is an OS error word
inline constexpr std::int32_t show_values = 2;  // the parameter values are listed
}  // namespace tavik::services::event_option

// Built-in texts: writes the 80-character text of request {kind, language, code, line} at
// destination + offset; request +0 becomes 0, or 94 (nothing written); *flag becomes 0.
TAVIK_API void dsbmt2_c(std::int32_t* request, std::uint8_t* destination, std::int32_t offset,
                        std::int32_t* flag);
TAVIK_API void dsbmt2(std::int32_t* request, std::uint8_t* destination, const std::int32_t* offset,
                      std::int32_t* flag);
// The built-in message header when the severity table cannot be read: header "TAVIK/DB"
// (language 1) or "TAVIK/??" in 20 characters, 40 blanks, severity 4; request +0 becomes 0.
TAVIK_API void dsbma2(std::int32_t* request, std::uint8_t* header, std::uint8_t* area,
                      std::int32_t* severity);

// Event posting: one entry for `code` met in the routine named by source[0..length);
// parameters[0..count) are shown by the options above. Answers the event log's result.
TAVIK_API std::int32_t dsevp2_c(const std::uint8_t* source, std::int32_t length, std::int32_t code,
                                std::int32_t severity, const std::int32_t* parameters, std::int32_t count,
                                std::int32_t options);
TAVIK_API std::int32_t dsevp2(const std::uint8_t* source, const std::int32_t* length,
                              const std::int32_t* code, const std::int32_t* severity,
                              const std::int32_t* parameters, const std::int32_t* count,
                              const std::int32_t* options);
// dsevp2_c without parameters.
TAVIK_API std::int32_t dsevl2_c(const std::uint8_t* source, std::int32_t length, std::int32_t code,
                                std::int32_t severity);
TAVIK_API std::int32_t dsevl2(const std::uint8_t* source, const std::int32_t* length,
                              const std::int32_t* code, const std::int32_t* severity);
// dsevp2_c with the parameter values shown.
TAVIK_API std::int32_t dsevi2_c(const std::uint8_t* source, std::int32_t length, std::int32_t code,
                                std::int32_t severity, const std::int32_t* parameters, std::int32_t count);
TAVIK_API std::int32_t dsevi2(const std::uint8_t* source, const std::int32_t* length,
                              const std::int32_t* code, const std::int32_t* severity,
                              const std::int32_t* parameters, const std::int32_t* count);

// Session diagnostics: adds one diagnostic (code at `position` of the statement text, its
// substitution text base[offset..offset+length)) to the diagnostics area of the session
// status[1]; status[0] becomes 0 or -11002, and stays as it was when the area is full.
TAVIK_API void dsrep2_c(std::int32_t* status, std::int32_t position, std::int32_t code, std::int32_t severity,
                        const std::uint8_t* base, std::int32_t offset, std::int32_t length);
TAVIK_API void dsrep2(std::int32_t* status, const std::int32_t* position, const std::int32_t* code,
                      const std::int32_t* severity, const std::uint8_t* base, const std::int32_t* offset,
                      const std::int32_t* length);
// Saving (operation 0) the session's 12-word error record into an empty buffer (buffer +0
// is 0: the first error is kept) and restoring it (1) from a buffer that holds one.
TAVIK_API void dserr2_c(std::int32_t operation, std::int32_t session, std::int32_t* buffer);
TAVIK_API void dserr2(const std::int32_t* operation, const std::int32_t* session, std::int32_t* buffer);
