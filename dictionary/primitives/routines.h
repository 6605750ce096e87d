// Catalog row primitives of stored routines and their surroundings: long texts of objects,
// stored syntax trees and their source texts. Texts come in their national stored form,
// three bytes a character; their offsets and lengths count characters. Results as in
// primitives.h.
#pragma once

#include <cstdint>

#include "dictionary/primitives/primitives.h"

// How long texts and stored syntax trees are cut into catalog rows.
namespace tavik::dictionary::primitives::long_text {
inline constexpr std::int32_t character_bytes = 3;      // national texts in their stored form
inline constexpr std::int32_t piece_characters = 800;   // SOURCE_DEFINITION, AST_SOURCES
inline constexpr std::int32_t tree_piece_bytes = 2400;  // AST_CODES
}  // namespace tavik::dictionary::primitives::long_text

// Source types of ddiso1_c and dduso1_c.
namespace tavik::dictionary::primitives::source_type {
inline constexpr std::int32_t routine = 1;
inline constexpr std::int32_t view = 2;
inline constexpr std::int32_t check = 3;
inline constexpr std::int32_t column_default = 4;
inline constexpr std::int32_t path = 5;  // stored as given, in one row; offset and length in bytes
inline constexpr std::int32_t statement = 6;
}  // namespace tavik::dictionary::primitives::source_type

// Modes of dduso1_c in status word 0.
namespace tavik::dictionary::primitives::source_piece_mode {
inline constexpr std::int32_t add_piece = 1;
inline constexpr std::int32_t record_length = 2;
}  // namespace tavik::dictionary::primitives::source_piece_mode

// Stores a long text as SOURCE_DEFINITION rows of 800 characters each, numbered from 1: the
// `length` characters of `text` from character `offset` (for the source type 5, the path,
// bytes in one row). Row 1 carries the whole length. A column name of length 0 is stored as
// one blank. 2 when a row's key exists (the rows before it remain); -19089 for a type
// outside 1..6.
TAVIK_API void ddiso1_c(std::int32_t* status, std::int32_t source_id, std::int32_t type, const std::uint8_t* text,
                        std::int32_t offset, std::int32_t length, const std::uint8_t* column,
                        std::int32_t column_length);
// A module's text piece by piece: status word 0 on entry the mode (source_piece_mode): 1
// inserts piece `sequence` of `length` characters without SOURCE_LENGTH (2 when it exists);
// 2 sets SOURCE_LENGTH of row 1 to `length` (1 when there is no row 1). Only type 1 is
// accepted (-19089 otherwise).
TAVIK_API void dduso1_c(std::int32_t* status, std::int32_t source_id, std::int32_t type, const std::uint8_t* text,
                        std::int32_t length, std::int32_t sequence);
// Stores a stored syntax tree (version not 0: `length` bytes in AST_CODES rows of 2,400
// bytes, per platform) or its source text (version 0: `length` characters in AST_SOURCES
// rows of 800). A tree or text stored again replaces the old one whole. Status word 0 on
// entry is the open code (-2: the statement is released after the call). 0, or the first
// error.
TAVIK_API void ddicd1_c(std::int32_t* status, std::int32_t object_id, std::int32_t version, std::int32_t length,
                        const std::uint8_t* text);
// Reads a column's long default: the SOURCE_DEFINITION rows (table, column, "DEFAULT", 1,
// 2, ...) until one is missing; the whole length in characters (row 1's SOURCE_LENGTH) into
// *length and the texts one after the other into `text` (three bytes a character; the
// caller's buffer holds the whole text). 0 also when there is no row (nothing written).
TAVIK_API void ddgdf1_c(std::int32_t* status, std::int32_t table_id, const std::uint8_t* column,
                        std::int32_t column_length, std::uint8_t* text, std::int32_t* length);
// Records that `user_id` of kind `user_kind` uses `used_id` of kind `used_kind` (object
// kinds). Users: 2, 4, 6, 7, 10 to 13, 16, 18, 22; used: 2, 6, 7, 10 to 14, 18; any other
// kind -19089. 2 when the row exists.
TAVIK_API void ddior1_c(std::int32_t* status, std::int32_t user_id, std::int32_t user_kind, std::int32_t used_id,
                        std::int32_t used_kind);
// 1 when a stored precompiled statement depends on the object (a use row by a "STATEMENT"),
// 0 when not.
TAVIK_API void ddpcr1_c(std::int32_t* status, std::int32_t object_id);

// --- Modules ---------------------------------------------------------------------------
// The modes of dddmo1_c in status word 0 (0 continues a schema's cursor).
namespace tavik::dictionary::primitives::module_drop {
inline constexpr std::int32_t by_id = 2;
inline constexpr std::int32_t of_schema = 3;
}  // namespace tavik::dictionary::primitives::module_drop

// 0 when a module of that schema (length 0: the dictionary work's default schema) and name
// exists, 1 when not.
TAVIK_API void ddgmo1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length);
// Inserts the MODULES row (character set UTF32) of `length` characters of text; the text
// itself only when it has at most 400 characters. `unused` is not read. 2 on duplicate.
TAVIK_API void ddimo1_c(std::int32_t* status, std::int32_t module_id, std::int32_t unused,
                        std::int32_t default_schema_id, std::int32_t length, const std::uint8_t* text);
// DROP MODULE at catalog level (module_drop modes): the module *module_id, or each module of
// the schema (length 0: the default schema) one per call, its id into *module_id. Its
// routines stay. 1 when there is none (further); -19007 when its MODULES row is missing.
TAVIK_API void dddmo1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        std::int32_t* module_id);
// The routines of a module, one per call (a cursor): the routine and its object kind, 12 a
// function and 11 a procedure. 1 after the last.
TAVIK_API void ddgmr1_c(std::int32_t* status, std::int32_t module_id, std::int32_t* routine_id, std::int32_t* kind);
// Piece `sequence` of a module's text: its 2,400 stored bytes into `buffer`. 1 when there
// is no such piece.
TAVIK_API void ddgmd1_c(std::int32_t* status, std::int32_t module_id, std::int32_t sequence, std::uint8_t* buffer);
// Replaces the text of piece `sequence` of a module's text with `length` characters. 1 when
// there is no such piece.
TAVIK_API void ddumd1_c(std::int32_t* status, std::int32_t module_id, std::int32_t sequence,
                        const std::uint8_t* text, std::int32_t length);
// After `removed` characters at `offset` left a module's text: its new length, the offsets
// of the routines behind the stretch moved down, and with `first_piece` not 0 its text rows
// from that piece on deleted. 1 when the module has no MODULES row.
TAVIK_API void ddufo1_c(std::int32_t* status, std::int32_t module_id, std::int32_t offset, std::int32_t removed,
                        std::int32_t new_length, std::int32_t first_piece);
