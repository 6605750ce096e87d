// Stored statements: a statement compiled once and kept in the catalog under a
// schema-qualified name, so that clients can run it by name without compiling it again.
//
// The writers run inside a dictionary work bracket (dictionary/ddwork): the name is entered
// (`ddccrstm3_c`), the compiled statement stored with its descriptor, source text and the
// programs of the routines it calls (`ddcinstm3_c`), and statements are removed
// (`ddremstm1_c`). The readers behind the get-statement request run outside dictionary work
// on two statements the calling thread loads on first use; the readers of a statement's
// source for its recompilation run inside it.
//
// Stored form: a program block or descriptor is a block of words; its words are stored
// little-endian, byte for byte, in catalog rows of 1,000 bytes (the last one padded), piece
// 1 carrying the whole length in bytes. A stored block holds no address: the pool
// references in it are word indexes. Source texts are in the national stored form, three
// bytes a character; their lengths count characters.
//
// Status records: word 0 the result (on entry, for `ddcinstm3_c` and `ddstostm1_c`, 0 for a
// new statement and positive when a statement's program is stored again), word 1 the
// session (USR index), word 2 for `ddcinstm3_c` the compiled statement object (STM).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::dictionary::statements {

namespace code {
inline constexpr std::int32_t not_found = 1;
inline constexpr std::int32_t name_taken = 2;       // ddccrstm3_c
inline constexpr std::int32_t schema_not_empty = 2;  // ddremstm1_c with the restrict flag
inline constexpr std::int32_t not_owner = 3;         // ddccrstm3_c
// The look-up of ddgetstm1_c: the statement is not stored in the mode asked for, or a row is
// of another version of the stored form.
inline constexpr std::int32_t not_in_mode = 4;
inline constexpr std::int32_t other_version = 5;
// ddgetstminfo3_c's answers.
inline constexpr std::int32_t info_not_in_mode = 2;
inline constexpr std::int32_t info_other_version = 3;
}  // namespace code

// The stored form.
inline constexpr std::int32_t piece_bytes = 1000;     // DESC_CODE
inline constexpr std::int32_t stored_version = 1;     // DESC_VERSION
inline constexpr std::int32_t inline_characters = 400;  // STATEMENT_SOURCE
inline constexpr std::int32_t national_bytes = 3;
// DESC_TYPE
inline constexpr std::int32_t descriptor_kind = 1;
inline constexpr std::int32_t program_kind = 2;
// Compile modes; routine programs are stored in mode 1.
inline constexpr std::int32_t first_mode = 1;
inline constexpr std::int32_t last_mode = 2;
// The statement objects the routine walk has visited.
inline constexpr std::int32_t stored_status = 6;

// Words of the results record of ddgetstm1_c and of ddgetsd1_c.
namespace statement_results {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t type = 1;
inline constexpr std::int32_t descriptor_length = 2;
inline constexpr std::int32_t program_length = 3;
inline constexpr std::int32_t words = 4;
}  // namespace statement_results
namespace routine_results {
inline constexpr std::int32_t level = 0;
inline constexpr std::int32_t routine = 1;
inline constexpr std::int32_t program_length = 2;
inline constexpr std::int32_t words = 3;
}  // namespace routine_results

}  // namespace tavik::dictionary::statements

// --- Writers (inside dictionary work) ---------------------------------------------------------
// Enters statement `name` in `schema` (length 0: the default schema, whose name, up to 128
// bytes, and length come back in the caller's buffer and *schema_length): its OBJECTS row and
// the current ident's "STATEMENT" usage row; *id its new id, which becomes the object being
// defined. 0; 2 the name is taken; 3 the schema is not the current ident's; -19075.
TAVIK_API void ddccrstm3_c(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length,
                           const std::uint8_t* name, std::int32_t name_length, std::int32_t* id);
TAVIK_API void ddccrstm3(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length,
                         const std::uint8_t* name, const std::int32_t* name_length, std::int32_t* id);
// Stores the compiled statement status[2] as statement `id` in `mode` (1 or 2): its program
// and `descriptor` (first word its length in words; not stored again on a re-store), and for
// a new statement its `source_length` characters of source and the programs of the routines
// it calls. -19039/-19040 for a statement object that is not the session's; -19075; -19089
// for another id than the one being defined or another mode.
TAVIK_API void ddcinstm3_c(std::int32_t* status, std::int32_t id, std::int32_t mode, const std::uint8_t* source,
                           std::int32_t source_length, const std::int32_t* descriptor);
TAVIK_API void ddcinstm3(std::int32_t* status, const std::int32_t* id, const std::int32_t* mode,
                         const std::uint8_t* source, const std::int32_t* source_length,
                         const std::int32_t* descriptor);
// The EXEC_STATEMENTS row and the program (section header words 3 + 4 give its length in
// words) and descriptor rows; a null descriptor stores none. 2 a row's key is taken.
TAVIK_API void ddstostm1_c(std::int32_t* status, std::int32_t id, std::int32_t mode, const std::int32_t* program,
                           const std::int32_t* descriptor, const std::uint8_t* source, std::int32_t source_length);
TAVIK_API void ddstostm1(std::int32_t* status, const std::int32_t* id, const std::int32_t* mode,
                         const std::int32_t* program, const std::int32_t* descriptor, const std::uint8_t* source,
                         const std::int32_t* source_length);
// One STATEMENT_ROUTINE_USE row and the routine's program rows, unless its program is
// stored already. 0.
TAVIK_API void ddstosd1_c(std::int32_t* status, std::int32_t statement, std::int32_t mode, std::int32_t use_sequence,
                          std::int32_t use_level, std::int32_t routine, const std::int32_t* program);
TAVIK_API void ddstosd1(std::int32_t* status, const std::int32_t* statement, const std::int32_t* mode,
                        const std::int32_t* use_sequence, const std::int32_t* use_level, const std::int32_t* routine,
                        const std::int32_t* program);
// Removes statement `id` (not 0; the schema is not read): 0, 1 when there is none. With id
// 0 removes every statement of `schema`: 1 at their end (also for none), or 2 without
// deleting anything when `restrict_flag` is not null and the schema holds one. Once a
// statement is removed, no session takes its program from the shared pool any more.
TAVIK_API void ddremstm1_c(std::int32_t* status, std::int32_t id, const std::uint8_t* schema,
                           std::int32_t schema_length, const std::int32_t* restrict_flag);
TAVIK_API void ddremstm1(std::int32_t* status, const std::int32_t* id, const std::uint8_t* schema,
                         const std::int32_t* schema_length, const std::int32_t* restrict_flag);

// --- Readers ----------------------------------------------------------------------------------
// A statement the current ident may alter (inside dictionary work): schema length 0 takes
// the name whose rights apply. *id, its source length in characters, and the modes it is
// stored in (1, 2 or 3). 1 when there is none.
TAVIK_API void ddgetstmlen2_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                              const std::uint8_t* name, std::int32_t name_length, std::int32_t* id,
                              std::int32_t* source_length, std::int32_t* modes);
TAVIK_API void ddgetstmlen2(std::int32_t* status, const std::uint8_t* schema, const std::int32_t* schema_length,
                            const std::uint8_t* name, const std::int32_t* name_length, std::int32_t* id,
                            std::int32_t* source_length, std::int32_t* modes);
// `length` characters of statement `id`'s source into `target` (inside dictionary work).
// 1 when a row is missing.
TAVIK_API void ddgetstmsou2_c(std::int32_t* status, std::int32_t id, std::uint8_t* target, std::int32_t length);
TAVIK_API void ddgetstmsou2(std::int32_t* status, const std::int32_t* id, std::uint8_t* target,
                            const std::int32_t* length);
// A statement for execution by name: its id, statement type and the lengths in bytes of its
// program and descriptor in `mode`. 1 not found or no right; 2 not stored in this mode; 3
// stored in another version.
TAVIK_API void ddgetstminfo3_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                               const std::uint8_t* name, std::int32_t name_length, std::int32_t mode,
                               std::int32_t* id, std::int32_t* type, std::int32_t* program_length,
                               std::int32_t* descriptor_length);
TAVIK_API void ddgetstminfo3(std::int32_t* status, const std::uint8_t* schema, const std::int32_t* schema_length,
                             const std::uint8_t* name, const std::int32_t* name_length, const std::int32_t* mode,
                             std::int32_t* id, std::int32_t* type, std::int32_t* program_length,
                             std::int32_t* descriptor_length);
// The program and descriptor of statement `id` into the two areas (words; the lengths in
// bytes as ddgetstminfo3_c gave them). 1 when a piece is missing.
TAVIK_API void ddgetstm3_c(std::int32_t* status, std::int32_t id, std::int32_t mode, std::int32_t program_length,
                           std::int32_t descriptor_length, std::int32_t* program, std::int32_t* descriptor);
TAVIK_API void ddgetstm3(std::int32_t* status, const std::int32_t* id, const std::int32_t* mode,
                         const std::int32_t* program_length, const std::int32_t* descriptor_length,
                         std::int32_t* program, std::int32_t* descriptor);
// Routine use `use_sequence` of a statement: its level, the routine's id and the length in
// bytes of its program. 1 when there is none.
TAVIK_API void ddgetsdrefinfo3_c(std::int32_t* status, std::int32_t statement, std::int32_t mode,
                                 std::int32_t use_sequence, std::int32_t* level, std::int32_t* routine,
                                 std::int32_t* program_length);
TAVIK_API void ddgetsdrefinfo3(std::int32_t* status, const std::int32_t* statement, const std::int32_t* mode,
                               const std::int32_t* use_sequence, std::int32_t* level, std::int32_t* routine,
                               std::int32_t* program_length);
// A routine's program into `program` (words). 1 when a piece is missing.
TAVIK_API void ddgetsdref3_c(std::int32_t* status, std::int32_t routine, std::int32_t mode,
                             std::int32_t program_length, std::int32_t* program);
TAVIK_API void ddgetsdref3(std::int32_t* status, const std::int32_t* routine, const std::int32_t* mode,
                           const std::int32_t* program_length, std::int32_t* program);
// The shared reader of a stored statement: piece 0 finds it by name (schema length 0: the
// schema named like the current ident, no right needed; else the ident's or PUBLIC's
// "STATEMENT" usage row) and reads piece 1; another piece reads that piece of statement
// `id`. `results` (statement_results) and the two 1,000-byte pieces. 1 not found; 4 not
// stored in this mode (look-up only); 5 another version.
TAVIK_API void ddgetstm1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                           const std::uint8_t* name, std::int32_t name_length, std::int32_t mode, std::int32_t piece,
                           std::int32_t id, std::int32_t* results, std::uint8_t* descriptor_piece,
                           std::uint8_t* program_piece);
TAVIK_API void ddgetstm1(std::int32_t* status, const std::uint8_t* schema, const std::int32_t* schema_length,
                         const std::uint8_t* name, const std::int32_t* name_length, const std::int32_t* mode,
                         const std::int32_t* piece, const std::int32_t* id, std::int32_t* results,
                         std::uint8_t* descriptor_piece, std::uint8_t* program_piece);
// The shared reader of routine uses: with a statement id its routine use `number` (and the
// routine's program piece 1), with statement 0 piece `number` of the routine's program.
// `results` (routine_results) and the 1,000-byte piece. 1 when there is none.
TAVIK_API void ddgetsd1_c(std::int32_t* status, std::int32_t statement, std::int32_t routine, std::int32_t number,
                          std::int32_t mode, std::int32_t* results, std::uint8_t* program_piece);
TAVIK_API void ddgetsd1(std::int32_t* status, const std::int32_t* statement, const std::int32_t* routine,
                        const std::int32_t* number, const std::int32_t* mode, std::int32_t* results,
                        std::uint8_t* program_piece);
