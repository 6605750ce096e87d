// Error texts of the host-language interface: the error-text area that the engine's message
// requests fill and the local composition builds in the same layout, the retrieval of the
// last error's text line by line, the formatting of a given status into lines with its
// parameters, the built-in table of the client's own messages, and the SQLSTATE side of an
// outcome (the SQLSTATE of a status, the validity check of the interface record, the loading
// of an SQLSTATE table).
//
// The error-text area is a word record of the state area: a header, records of four words
// ended by -1, then the text. Each record's text is one or more lines, each ended by the
// byte 255; a record's text ends at its end offset. Lines hold at most 80 characters when
// they are handed out.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::hli {

// Header words of the error-text area.
namespace error_text {
inline constexpr std::int32_t used = 0;        // words used; 3 before a request
inline constexpr std::int32_t text_start = 1;  // word of the text from the area's start
inline constexpr std::int32_t capacity = 2;    // capacity in words
inline constexpr std::int32_t first_record = 3;
inline constexpr std::int32_t record_words = 4;
inline constexpr std::int32_t request_words = 3;
inline constexpr std::int32_t end_of_records = -1;
}  // namespace error_text

// Words of a record of the error-text area.
namespace text_record {
inline constexpr std::int32_t code = 0;
inline constexpr std::int32_t position = 1;  // -1 when the error has no position
inline constexpr std::int32_t end = 2;       // byte offset in the text where the record's text ends
inline constexpr std::int32_t message_class = 3;
}  // namespace text_record

// Classes of a message; each names one of the message words of the common block.
namespace message_class {
inline constexpr std::int32_t message = 1;
inline constexpr std::int32_t warning = 2;
inline constexpr std::int32_t error = 3;
inline constexpr std::int32_t fatal = 4;
inline constexpr std::int32_t internal = 5;
}  // namespace message_class

inline constexpr std::uint8_t line_end = 255;
inline constexpr std::int32_t line_bytes = 80;

// Words of the retrieval record of deerm4.
namespace retrieval {
inline constexpr std::int32_t result = 0;  // in: non-zero starts with the last error; out: 0 a line, 1 no more
inline constexpr std::int32_t code = 1;
inline constexpr std::int32_t position = 2;
inline constexpr std::int32_t message_class = 3;
inline constexpr std::int32_t continuation = 4;  // 0 on a record's first line
inline constexpr std::int32_t words = 5;
}  // namespace retrieval

// Words of the request record of demes4.
namespace format_request {
inline constexpr std::int32_t restart = 0;
inline constexpr std::int32_t sent = 1;  // four words sent with the formatted-message request
inline constexpr std::int32_t code = 2;  // the second of them
inline constexpr std::int32_t last_line = 5;
inline constexpr std::int32_t message_class = 6;
inline constexpr std::int32_t parameter_position = 7;
inline constexpr std::int32_t words = 8;
}  // namespace format_request

// Words of demes3's record: the status, then the four words sent.
namespace format_status {
inline constexpr std::int32_t status = 0;
inline constexpr std::int32_t sent = 1;
inline constexpr std::int32_t words = 5;
}  // namespace format_status

// Words of debmt3's request.
namespace table_request {
inline constexpr std::int32_t line = 0;  // in: the line number; out: 0 found, 94 not found
inline constexpr std::int32_t kind = 1;
inline constexpr std::int32_t code = 2;
inline constexpr std::int32_t selector = 3;
inline constexpr std::int32_t not_found = 94;
}  // namespace table_request

// Words of debma3's request.
namespace header_request {
inline constexpr std::int32_t code = 0;
inline constexpr std::int32_t statement = 1;
}  // namespace header_request

inline constexpr std::int32_t header_tag_bytes = 9;
inline constexpr std::int32_t function_name_bytes = 40;

// Status codes of the error texts.
namespace message_code {
inline constexpr std::int32_t no_text = 1;
inline constexpr std::int32_t too_many_errors = -12001;
inline constexpr std::int32_t descriptor_invalid = -19070;
}  // namespace message_code

// The interface record's warning bits of the last statement (bit n has the value 2^n).
std::uint64_t warning_bits();
// The records of the error-text area, and the code of record n (1-based; 0 when none).
std::int32_t error_text_records();
std::int32_t error_text_code(std::int32_t n);

}  // namespace tavik::hli

// The last error of the current connection, one line per call (see retrieval); `line` holds
// 80 bytes. dberm4 is the program's entry: it takes the interface lock.
TAVIK_API void dberm4(std::int32_t* retrieval, char* line, std::int32_t* length);
TAVIK_API void deerm4(std::int32_t* retrieval, char* line, std::int32_t* length);
// A given status formatted as lines, each "<%>" replaced by the next parameter of the
// parameter text (parameters separated by the byte 255); see format_request.
TAVIK_API void demes4(std::int32_t* request, const char* parameters, const std::int32_t* parameters_length,
                      char* line, std::int32_t* length);
// Asks the engine for a formatted message into the error-text area (see format_status):
// status < 0 when the engine fails, 1 when the area cannot be grown, 0 on success.
TAVIK_API void demes3(std::int32_t* status);
// Composes the local text of the interface record's error into `area` (capacity in its word
// 2), or, with `given`, of the code in status[1]; status[0] 0, or 1 when the text was cut.
TAVIK_API void deerm3_c(std::int32_t* status, std::int32_t* area, std::int32_t given);
// The 9-byte header tag, the 40-byte function name and the class of a local message.
TAVIK_API void debma3(const std::int32_t* request, char* header, char* name, std::int32_t* message_class);
// A line of the built-in message table into an 80-byte line (see table_request).
TAVIK_API void debmt3(std::int32_t* request, char* line);
// Appends the operating-system text of the interface record's OS error word to the last
// record of `area`.
TAVIK_API void deoer3(std::int32_t* area);
// Fills the parameters of the first record of the error-text area.
TAVIK_API void deesb3();
// Replaces the next "<%>" at or after *position in the error-text area by a text: status 0,
// 1 when there is none, -1 when the area holds more than one record, -2 when it cannot grow.
TAVIK_API void desub3_c(std::int32_t* status, std::int32_t* position, const char* text, std::int32_t length);

// The five-character SQLSTATE of a status code for the interface record's last statement.
TAVIK_API void detec3_c(std::int32_t code, char* state);
// 0 when the interface record is valid, else -14002.
TAVIK_API void deuec3_c(std::int32_t* status);
// Loads an SQLSTATE table into the interface record's error table.
TAVIK_API void delec3_c(std::int32_t* status, std::int32_t unused, const std::int32_t* table);
