// The client tool services: the entries the SQL tool calls for its command line, its dynamic
// SQL (prepare, run and fetch of UTF-32 statements with rows laid out in columns), its fixed
// statements, its sign-on screen and its comment cutter. They reach the engine only through
// the host-language interface (dbapi4, dbaxv4, dbget4, dbinq4).
//
// Words are std::int32_t: by value in the _c routines, by pointer in the others. A statement
// handle is six words: status, number of input parameters, number of result columns, a
// reserved word, statement kind and row count.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::tools {

// Words of a statement handle.
inline constexpr int handle_status = 0;
inline constexpr int handle_inputs = 1;
inline constexpr int handle_columns = 2;
inline constexpr int handle_reserved = 3;
inline constexpr int handle_kind = 4;
inline constexpr int handle_row_count = 5;
inline constexpr int handle_words = 6;

// Statement kinds in handle word 4.
inline constexpr std::int32_t kind_start = 1;
inline constexpr std::int32_t kind_commit = 2;
inline constexpr std::int32_t kind_rollback = 3;
inline constexpr std::int32_t kind_insert = 4;
inline constexpr std::int32_t kind_delete = 5;
inline constexpr std::int32_t kind_query = 6;
inline constexpr std::int32_t kind_update = 7;
inline constexpr std::int32_t kind_call = 10;
inline constexpr std::int32_t kind_other = 11;

// Fixed statements of dynme2_c; text arguments are 128-byte blank-padded fields.
inline constexpr std::int32_t fixed_start_explicit = 1;
inline constexpr std::int32_t fixed_start_implicit = 2;
inline constexpr std::int32_t fixed_changes_visible = 3;
inline constexpr std::int32_t fixed_start_transaction = 5;
inline constexpr std::int32_t fixed_commit = 6;
inline constexpr std::int32_t fixed_rollback = 7;
inline constexpr std::int32_t fixed_connect_user = 8;
inline constexpr std::int32_t fixed_disconnect = 9;
inline constexpr std::int32_t fixed_enter = 10;
inline constexpr std::int32_t fixed_disconnect_named = 14;
inline constexpr std::int32_t fixed_set_connection = 15;
inline constexpr std::int32_t fixed_set_connection_default = 17;
inline constexpr std::int32_t fixed_disconnect_default = 18;
inline constexpr std::int32_t fixed_disconnect_current = 19;
inline constexpr std::int32_t fixed_disconnect_all = 20;
inline constexpr std::int32_t fixed_connect_to = 21;
inline constexpr std::int32_t fixed_current_names = 22;
inline constexpr std::int32_t fixed_read_only = 23;
inline constexpr std::int32_t fixed_probe = 24;
inline constexpr std::int32_t fixed_text_bytes = 128;

}  // namespace tavik::tools

// Command line: -s, -m, -u[user], -p[password], -q<query> and the database name. Lengths are
// capacities on entry and the lengths used on return (-1 for an absent -u, -p or -q, 0 for an
// absent database). A "?", a bad option or an over-long value prints the usage line and ends
// the process with exit status 3.
TAVIK_API void lrtav_args(std::int32_t* argc, char** argv, std::uint8_t* database, std::int32_t* database_length,
                          std::uint8_t* user, std::int32_t* user_length, std::uint8_t* password,
                          std::int32_t* password_length, std::uint8_t* query, std::int32_t* query_length);

// The Unicode dynamic-SQL module: one prepared statement at a time, its texts UTF-32.
//
// Column layout of the header and the rows. Every result column has a width: the larger of
// its name's length and its display width. Display widths: character and national n
// characters, at most the maximum character length of uni_mxlmi4; binary 2n hexadecimal
// digits, at most the maximum binary length; SMALLINT 6, INTEGER 11, BIGINT 20; DECIMAL and
// NUMERIC precision + 2, one more when the scale is the precision (the zero before the point);
// REAL, FLOAT and DOUBLE PRECISION 23, or precision + 7 (every digit in exponent form) for a
// float declared with more digits; DATE 10; TIME 8 and TIMESTAMP 19, each + precision + 1
// when the fractional precision is not 0; intervals the length of
// their literal text; LOBs up to the maximum lengths (15,000 while none is set). Binary
// values show their bytes as upper-case hexadecimal digits. The first column starts at offset 0,
// one blank separates columns, and a row ends with its last column. Numbers are
// right-aligned, other values left-aligned and padded; a NULL shows "-" in the first position
// of its column, for a number in the last. A value wider than its column is cut to it.
//
// Lengths passed in are the room of the caller's buffers, and nothing is written past them:
// uni_hdrmi4_c and uni_fetmi4_c refuse a header or a row that does not fit with a negative
// status instead of cutting it; the header and a row each come back with the row's length.
TAVIK_API void uni_inimi4();
TAVIK_API void uni_endmi4();
TAVIK_API void uni_cmpmi4_c(std::int32_t* handle, const std::uint32_t* text, std::int32_t length);
TAVIK_API void uni_exemi4(std::int32_t* handle);
TAVIK_API void uni_opnmi4(std::int32_t* handle);
TAVIK_API void uni_clomi4(std::int32_t* handle);
TAVIK_API void uni_mxlmi4(std::int32_t* handle, const std::int32_t* max_binary, const std::int32_t* max_character);
TAVIK_API void uni_hdrmi4_c(std::int32_t* handle, std::uint32_t* header, std::int32_t* length, std::int32_t width);
TAVIK_API void uni_oflmi4_c(std::int32_t* status, std::int32_t* offset, std::int32_t* length, std::int32_t n);
TAVIK_API void uni_fetmi4_c(std::int32_t* handle, std::int32_t six, std::uint32_t* row, std::int32_t* row_length,
                            std::uint32_t fill);
TAVIK_API void uni_gdimi4_c(std::int32_t* handle, std::uint32_t* text, std::int32_t* length, std::int32_t width);
TAVIK_API void uni_gdvmi4_c(std::int32_t* handle, std::int32_t n, std::uint32_t* name, std::int32_t* name_length,
                            std::int32_t* nullable);
TAVIK_API void uni_sdvmi4_c(std::int32_t* handle, std::int32_t n, const std::uint32_t* value, std::int32_t length,
                            std::int32_t not_null);

// One fixed statement; the status is its SQLCODE.
TAVIK_API void dynme2_c(std::int32_t* status, std::int32_t number, std::uint8_t* area1, std::uint8_t* area2);

// Sign-on screen and its password.
TAVIK_API void luhts3_c(std::int32_t* status, const std::uint8_t* database, std::int32_t database_length,
                        std::uint8_t* user, std::int32_t user_capacity, std::int32_t* results,
                        const std::int32_t* settings, const std::uint8_t* tool_name, const std::uint8_t* version);
TAVIK_API void lugpw0(std::uint8_t* password);

// Prints the session time and disconnects.
TAVIK_API void byes3();

// Cuts a "--" comment outside quotes from a UTF-32 line; a "--(*" section stays.
TAVIK_API void rucme2(std::uint32_t* line, std::int32_t* length);

// STUB entries (LOAD/UNLOAD, LIST and DESCRIBE builders, the 8-bit module): they answer a
// negative status until the tool commands that need them are built.
TAVIK_API void loall3(std::int32_t* status, const std::uint8_t* text, const std::uint8_t* parameter,
                      const std::int32_t* parameter_length, std::int32_t* second_count, std::int32_t* row_count);
TAVIK_API void clcll3(std::int32_t* status);
TAVIK_API void v82_inimi4();
TAVIK_API void v82_endmi4();
TAVIK_API void bsdme2(std::int32_t* status, std::uint8_t* batch, std::int32_t* query_numbers,
                      const std::int32_t* menu_state, const std::uint8_t* restriction);
TAVIK_API void bslme2(std::int32_t* status, std::uint8_t* query_text, const std::int32_t* menu_state,
                      const std::uint8_t* restriction);
TAVIK_API void uni_bslme2(std::int32_t* ignored, std::uint8_t* query_text, const std::int32_t* menu_state,
                          const std::uint8_t* restriction);
TAVIK_API void v82_bsdme2_c(std::int32_t* status, std::uint8_t* batch, std::int32_t* query_numbers,
                            std::int32_t* start_offsets, const std::int32_t* menu_state,
                            const std::uint8_t* restriction, std::int32_t server_version);
TAVIK_API void splmi4(std::int32_t* status, std::uint8_t* creator, std::uint8_t* name, const std::uint8_t* restriction);
TAVIK_API void v82_splmi4(std::int32_t* status, std::uint8_t* schema, std::uint8_t* name,
                          const std::uint8_t* restriction);
TAVIK_API void sizmi4(std::int32_t* status, const std::uint8_t* databank, std::uint8_t* first,
                      std::int32_t* first_length, std::uint8_t* second, std::int32_t* second_length);
TAVIK_API void cmpmi4_c(std::int32_t* handle, const std::uint8_t* text, std::int32_t ignored1, std::int32_t ignored2);
TAVIK_API void opnmi4_c(std::int32_t* handle, std::int32_t ignored1, std::int32_t ignored2);
TAVIK_API void fetmi4_c(std::int32_t* handle, std::int32_t three, std::uint8_t* row, std::int32_t row_length);
TAVIK_API void clomi4(std::int32_t* handle);
TAVIK_API void conme2_c(std::uint8_t* line, std::int32_t* line_length, const std::uint8_t* label,
                        std::int32_t label_length, const std::uint8_t* value, std::int32_t position,
                        std::int32_t width);
TAVIK_API void exame2_c(std::uint8_t* line, std::int32_t* line_length, const std::uint8_t* code_letters,
                        const std::uint8_t* words, std::int32_t word_width, const std::uint8_t* row,
                        std::int32_t position);
TAVIK_API void fchme2(std::int32_t* status, const std::uint8_t* text, std::int32_t* position, std::int32_t* length);
TAVIK_API void glnme2_c(const std::uint8_t* field, std::int32_t position, std::int32_t width, std::int32_t* leading,
                        std::int32_t* length);
TAVIK_API void datme1_c(std::uint8_t* field, std::int32_t position, std::int32_t mode);
