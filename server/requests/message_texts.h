// Message texts of a session's conditions: one condition of the diagnostics area with its
// substitution values, a message's header attributes and its text lines from the
// database's message tables (the built-in texts when the tables cannot be read), and
// request 46, which formats every condition of the session for the client.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::requests::message_texts {

namespace code {
inline constexpr std::int32_t sqlstate_condition = -14043;  // "Routine signaled SQLSTATE"
inline constexpr std::int32_t routine_condition = -14044;   // "Routine signaled a condition"
inline constexpr std::int32_t not_connected = -14002;
inline constexpr std::int32_t no_thread_variable = -18515;
inline constexpr std::int32_t severity_corrupt = -19024;  // "Severity message program corrupt"
inline constexpr std::int32_t message_not_found = 94;
}  // namespace code

// dsgms3's record: +0 the part (in: 0 or 1 the first; out: the next, 0 after the last),
// +1 the session (0: the system's error record), +2 out the code.
namespace condition_record {
inline constexpr std::int32_t part = 0;
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t code = 2;
}  // namespace condition_record

// dsgms3's output: +0 the position (-1 none), +1 the values' length in bytes, the values
// from word 2 (joined by 0xFF).
namespace condition_out {
inline constexpr std::int32_t position = 0;
inline constexpr std::int32_t length = 1;
inline constexpr std::int32_t values = 2;
inline constexpr std::int32_t value_bytes = 588;
inline constexpr std::int32_t words = values + value_bytes / 4;
}  // namespace condition_out

// dsgma3's record: +0 out the status, +1 the message kind, +2 the code, +3 the part (the
// request function whose name the header shows). The tag is 20 bytes, blank padded, of
// which the first 9 are used; the function name 40 bytes.
namespace attribute_record {
inline constexpr std::int32_t status = 0;
inline constexpr std::int32_t kind = 1;
inline constexpr std::int32_t code = 2;
inline constexpr std::int32_t part = 3;
inline constexpr std::int32_t tag_bytes = 20;
inline constexpr std::int32_t function_bytes = 40;
}  // namespace attribute_record

// dsgmt3's record: +0 the line (in), the status (out: 0, or 94 when there is no such line),
// +1 the kind, +2 the code, +3 the part; the line is 80 bytes.
namespace line_record {
inline constexpr std::int32_t line = 0;
inline constexpr std::int32_t kind = 1;
inline constexpr std::int32_t code = 2;
inline constexpr std::int32_t part = 3;
inline constexpr std::int32_t line_bytes = 80;
}  // namespace line_record

// Request 46 from its status word: +0 the channel's CHA (set by the dispatcher), the
// result on return; +1 the session; +2 the message kind shown as the header's function.
// Its payload: P[0] out the words used, P[1] out the word where the text starts, P[2] the
// capacity in words; from P[3] four words a condition {code, position, the text's end
// offset, severity}, -1 after the last; then the text.
namespace message_payload {
inline constexpr std::int32_t used = 0;
inline constexpr std::int32_t text_start = 1;
inline constexpr std::int32_t capacity = 2;
inline constexpr std::int32_t first_entry = 3;
inline constexpr std::int32_t entry_words = 4;
inline constexpr std::int32_t entry_code = 0;
inline constexpr std::int32_t entry_position = 1;
inline constexpr std::int32_t entry_end = 2;
inline constexpr std::int32_t entry_severity = 3;
}  // namespace message_payload

}  // namespace tavik::server::requests::message_texts

// One condition of the session's diagnostics area (see condition_record, condition_out).
TAVIK_API void dsgms3(std::int32_t* record, std::int32_t* out);
// A message's header attributes (see attribute_record).
TAVIK_API void dsgma3(std::int32_t* record, std::uint8_t* tag, std::uint8_t* function, std::int32_t* severity);
// One text line of a message (see line_record).
TAVIK_API void dsgmt3(std::int32_t* record, std::uint8_t* text);
// Request 46: the formatted messages of the session's conditions (see message_payload).
// Status 0, or 1 when the table or the text area was too small.
TAVIK_API void dserm3(std::int32_t* record, std::int32_t* payload);
