// The session's diagnostics area: the conditions the last statement raised, kept in the
// condition records of the session (the first inside USR, the others chained from it).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/platform/api.h"

namespace tavik::server::requests::diagnostics {

namespace code {
inline constexpr std::int32_t user_condition = -14044;          // "Routine signaled a condition"
inline constexpr std::int32_t trigger_failed = -14703;
inline constexpr std::int32_t with_hold_in_procedure = -14725;
}  // namespace code

// The five SQLSTATE characters (and a NUL) of an error number or an encoded SQLSTATE.
std::array<char, 6> sqlstate_of(std::int32_t error);
// Whether an SQLSTATE is of a completion class, 01 (a warning) or 02 (no data): raised, it
// ends neither its program nor its statement as an error.
bool completion_class(std::string_view state);

// Adds the condition of record +0 (see dssdi3_c).
void add_condition(const std::int32_t* record, std::int32_t kind, std::int32_t keep, std::int32_t object);

// The condition items of GET DIAGNOSTICS.
namespace item {
inline constexpr std::int32_t condition_identifier = 9;
inline constexpr std::int32_t cursor_name = 10;
inline constexpr std::int32_t catalog_name = 11;
inline constexpr std::int32_t schema_name = 12;
inline constexpr std::int32_t table_name = 13;
inline constexpr std::int32_t column_name = 14;
inline constexpr std::int32_t trigger_catalog = 15;
inline constexpr std::int32_t trigger_schema = 16;
inline constexpr std::int32_t trigger_name = 17;
inline constexpr std::int32_t routine_catalog = 18;
inline constexpr std::int32_t routine_schema = 19;
inline constexpr std::int32_t routine_name = 20;
inline constexpr std::int32_t specific_name = 21;
inline constexpr std::int32_t parameter_name = 22;
inline constexpr std::int32_t constraint_catalog = 23;
inline constexpr std::int32_t constraint_schema = 24;
inline constexpr std::int32_t constraint_name = 25;
inline constexpr std::int32_t command_function = 26;
inline constexpr std::int32_t statement_item = 27;
inline constexpr std::int32_t connection_name = 28;
inline constexpr std::int32_t server_name = 29;
inline constexpr std::int32_t transaction_active = 30;
inline constexpr std::int32_t more = 31;
inline constexpr std::int32_t number = 32;
inline constexpr std::int32_t native_error = 33;
inline constexpr std::int32_t class_origin = 34;
inline constexpr std::int32_t subclass_origin = 35;
inline constexpr std::int32_t message_text = 36;
inline constexpr std::int32_t message_length = 37;
inline constexpr std::int32_t returned_sqlstate = 38;
}  // namespace item

// The text of a condition item of condition record `condition` of session `usr`; none for
// an item that is not a text of the condition.
std::optional<std::string> condition_text(std::int32_t usr, std::int32_t condition, std::int32_t item);
// The condition record numbered `number` (1 the newest); 0 when there is none.
std::int32_t condition_numbered(std::int32_t usr, std::int32_t number);

// The values of condition record c's substitution text, at most its first `limit` bytes,
// without their item letters, joined by 0xFF.
std::string substitution_values(std::int32_t c, std::int32_t limit);

// A message's header line: its tag (20 bytes, blank padded), the word of its severity (1..5,
// any other "code"), its number and, when the function name (40 bytes) is not blank, " in
// function " and that name.
std::string message_header(const std::uint8_t* tag, std::int32_t severity, std::int32_t number,
                           const std::uint8_t* function);

// GET DIAGNOSTICS in a program (see dsdia3_c), with the GDI or GDC operands at `operands`.
void get_diagnostics(std::int32_t* record, const std::int32_t* operands, std::int32_t* storage);

// Answers request 100 (see dsddi3).
void report_diagnostics(std::int32_t* record);

// Formats the message of request 53 (see dsmes3).
void format_message(std::int32_t* record);

}  // namespace tavik::server::requests::diagnostics

// Request 53: the formatted text of one message. `record` is the request from its status
// word: +1 the message kind, +2 the error number (or an encoded SQLSTATE), +3 the message
// part of the heading (negative: a number without a text of its own falls back to its
// group's message), +4 the part of the lines; the reply from +5, its capacity in words in
// +7. Needs no session.
TAVIK_API void dsmes3(std::int32_t* record);

// Request 100: the session's conditions for a client. `record` from the status word: +1
// the session, +2 the reply's words from +2 on (out), +3 the text area's word (out), +4
// the capacity in words from +2, +5 the condition number (0 all), +6 the item (0 all);
// out +7 the conditions reported, +8 the words of a condition's record, +9 the first item,
// the records from +10, then the text area.
TAVIK_API void dsddi3(std::int32_t* record);
