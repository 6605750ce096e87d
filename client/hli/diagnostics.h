// GET DIAGNOSTICS of the host-language interface: the statement information and the
// information of one condition of the last statement, read into the program's host
// variables. The conditions come from the engine's diagnostics area (request 100) when the
// engine has them, else from the error-text area of the error texts.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::hli {

// Words of the diagnostics area, a word record of the state area that request 100 fills.
namespace diagnostics_area {
inline constexpr std::int32_t used = 0;      // 5 before the request
inline constexpr std::int32_t text_at = 1;   // word of the text area
inline constexpr std::int32_t capacity = 2;  // capacity in words
inline constexpr std::int32_t condition = 3;  // 0 before the request: every condition
inline constexpr std::int32_t item = 4;       // 0 before the request: every item
inline constexpr std::int32_t count = 5;
inline constexpr std::int32_t record_words = 6;
inline constexpr std::int32_t first_record = 7;  // condition record 1 begins at this word - 1
inline constexpr std::int32_t request_words = 5;
}  // namespace diagnostics_area

// Words of a condition record: the native code, then pairs of text offset and length.
namespace condition_word {
inline constexpr std::int32_t native_error = 0;
inline constexpr std::int32_t message = 1;
inline constexpr std::int32_t sqlstate = 3;
inline constexpr std::int32_t class_origin = 5;
inline constexpr std::int32_t subclass_origin = 7;
}  // namespace condition_word

// The item codes of GET DIAGNOSTICS as the parameter list's kinds.
namespace diagnostics_item {
inline constexpr std::int32_t number = 20;
inline constexpr std::int32_t more = 21;
inline constexpr std::int32_t row_count = 22;
inline constexpr std::int32_t returned_sqlstate = 23;
inline constexpr std::int32_t class_origin = 24;
inline constexpr std::int32_t subclass_origin = 25;
inline constexpr std::int32_t message_text = 26;
inline constexpr std::int32_t message_length = 27;
inline constexpr std::int32_t connection_name = 28;
inline constexpr std::int32_t server_name = 29;
inline constexpr std::int32_t condition = 30;  // the host variable with the condition number
inline constexpr std::int32_t cursor_name = 31;
inline constexpr std::int32_t command_function = 32;
inline constexpr std::int32_t dynamic_function = 33;
inline constexpr std::int32_t unsupported = 70;
inline constexpr std::int32_t native_error = 71;
inline constexpr std::int32_t message_octet_length = 79;
inline constexpr std::int32_t condition_number = 80;
inline constexpr std::int32_t not_implemented = -911;
}  // namespace diagnostics_item

// Status codes of GET DIAGNOSTICS.
namespace diagnostics_code {
inline constexpr std::int32_t bad_condition = -14651;
inline constexpr std::int32_t signalled_sqlstate = -14043;
inline constexpr std::int32_t bad_item = -18019;
inline constexpr std::int32_t not_implemented = -19901;
}  // namespace diagnostics_code

}  // namespace tavik::hli

// GET DIAGNOSTICS into the program's host variables: the statement control record, the
// five-character SQLSTATE, the item list and the host-variable addresses.
TAVIK_API void degdi3(std::int32_t* control, char* sqlstate, const std::int32_t* params, void* const* addresses);
// Obtains the engine's diagnostics area (result 0) or else starts the message-text retrieval
// with the retrieval record (as deerm4 does).
TAVIK_API void deddi3(std::int32_t* retrieval, char* line, std::int32_t* length);
