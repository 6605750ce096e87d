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

// --- Routines and parameters -------------------------------------------------------------
// The caller's routine description of ddiro1_c and ddifu1_c (words 6 and beyond 10 are not
// read). Offsets and lengths count characters.
namespace tavik::dictionary::primitives::routine_description {
inline constexpr std::int32_t module_offset = 0;  // the routine's place in its module's text
inline constexpr std::int32_t module_length = 1;
inline constexpr std::int32_t total_params = 2;
inline constexpr std::int32_t result_params = 3;
inline constexpr std::int32_t input_params = 4;
inline constexpr std::int32_t output_params = 5;
inline constexpr std::int32_t data_access = 7;    // 1 NO SQL .. 4 MODIFIES SQL DATA
inline constexpr std::int32_t deterministic = 8;  // 1: deterministic
inline constexpr std::int32_t text_offset = 9;    // the routine's own text in the text buffer
inline constexpr std::int32_t text_length = 10;
inline constexpr std::int32_t words = 11;
}  // namespace tavik::dictionary::primitives::routine_description

// The caller's parameter description of ddipa1_c.
namespace tavik::dictionary::primitives::parameter_description {
inline constexpr std::int32_t position = 0;
inline constexpr std::int32_t result = 1;  // nonzero: the function's result
inline constexpr std::int32_t mode = 2;    // 1 IN, 2 INOUT, other OUT
inline constexpr std::int32_t words = 3;
}  // namespace tavik::dictionary::primitives::parameter_description

// The engine's type triple ddipa1_c takes (as ddeps1 gives it).
namespace tavik::dictionary::primitives::type_triple {
inline constexpr std::int32_t code = 0;
inline constexpr std::int32_t value1 = 1;
inline constexpr std::int32_t value2 = 2;
inline constexpr std::int32_t words = 3;
}  // namespace tavik::dictionary::primitives::type_triple

// The modes of dddro1_c and dddfu1_c in status word 0 (0 continues a cursor).
namespace tavik::dictionary::primitives::routine_drop {
inline constexpr std::int32_t by_id = 2;
inline constexpr std::int32_t of_schema = 3;
inline constexpr std::int32_t of_module = 4;
inline constexpr std::int32_t of_module_answer = 2;  // mode 2: the routine belonged to a module
}  // namespace tavik::dictionary::primitives::routine_drop

// Inserts the ROUTINES row of a procedure (ddiro1_c) or a function (ddifu1_c) with the
// description's values; its own text when it has at most 400 characters (a function's empty
// text, and a longer one, as NULL). Module 0: a schema-level routine. 2 on duplicate;
// -19089 for a data access kind outside 1..4.
TAVIK_API void ddiro1_c(std::int32_t* status, std::int32_t routine_id, std::int32_t module_id,
                        const std::int32_t* description, const std::uint8_t* text);
TAVIK_API void ddifu1_c(std::int32_t* status, std::int32_t routine_id, std::int32_t module_id,
                        const std::int32_t* description, const std::uint8_t* text);
// Inserts the SPECIFIC_NAMES row; a schema of length 0 is the dictionary work's default
// schema. 2 when the routine has one.
TAVIK_API void ddisn1_c(std::int32_t* status, std::int32_t routine_id, const std::uint8_t* schema,
                        const std::int32_t* schema_length, const std::uint8_t* name, const std::int32_t* name_length);
// Inserts a PARAMETERS row: the description's position, result flag and mode, the name and
// the type triple's type. 2 when the key exists; -19089 for a type code outside 1..35.
TAVIK_API void ddipa1_c(std::int32_t* status, std::int32_t routine_id, const std::uint8_t* name,
                        std::int32_t name_length, const std::int32_t* description, const std::int32_t* triple);
// DROP PROCEDURE (dddro1_c) or DROP FUNCTION (dddfu1_c) at catalog level, one routine per
// call (routine_drop modes): *routine_id; each of the schema's (length 0: the default
// schema); each of module *module_id. Answers the routine, its module, its offset and length
// in the module's text and, in mode 2, the module's length; mode 2 answers 2 for a routine
// of a module. 1 when there is none (further); -19007 when a row that must exist is missing.
TAVIK_API void dddro1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        std::int32_t* module_id, std::int32_t* routine_id, std::int32_t* offset, std::int32_t* length,
                        std::int32_t* module_length);
TAVIK_API void dddfu1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        std::int32_t* module_id, std::int32_t* routine_id, std::int32_t* offset, std::int32_t* length,
                        std::int32_t* module_length);
// An object of a kind (object kinds but 8, 9 and 20: -19089) by schema and name, its id into
// *object_id; a schema of length 0 searches the schemata of the session's SQL path in their
// order. 1 when there is none.
TAVIK_API void ddgqo1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length, std::int32_t* object_id,
                        std::int32_t kind);

// --- Triggers ----------------------------------------------------------------------------
// The caller's trigger description of dditr1_c (words 4, 5, 8 and 9 are not read).
// Offsets and lengths count characters in the text buffer.
namespace tavik::dictionary::primitives::trigger_description {
inline constexpr std::int32_t event = 0;        // 1 INSERT, 2 UPDATE, 3 DELETE
// Nonzero when an UPDATE trigger names its columns (UPDATE OF): COLS_IS_IMPLICIT "NO", and
// its columns go into TRIGGERED_COLUMNS (dditrc1_c).
inline constexpr std::int32_t column_list = 1;
inline constexpr std::int32_t timing = 2;       // 1 BEFORE, 2 INSTEAD OF, 3 AFTER
inline constexpr std::int32_t orientation = 3;  // 1 STATEMENT, 2 ROW
inline constexpr std::int32_t old_values = 6;   // nonzero: REFERENCE_OLD "YES"
inline constexpr std::int32_t new_values = 7;   // nonzero: REFERENCE_NEW "YES"
inline constexpr std::int32_t condition_offset = 10;
inline constexpr std::int32_t condition_length = 11;
inline constexpr std::int32_t action_offset = 12;
inline constexpr std::int32_t action_length = 13;
inline constexpr std::int32_t referenced_object = 14;
inline constexpr std::int32_t words = 15;
}  // namespace tavik::dictionary::primitives::trigger_description

// The modes of dddtr1_c in status word 0 (0 continues a cursor).
namespace tavik::dictionary::primitives::trigger_drop {
inline constexpr std::int32_t by_id = 2;
inline constexpr std::int32_t of_schema = 3;
inline constexpr std::int32_t of_table = 4;
}  // namespace tavik::dictionary::primitives::trigger_drop

// Inserts the TRIGGERS row; ACTION_ORDER numbers the table's triggers of one event and
// orientation from 1 in creation order. Texts longer than 400 characters (an empty action
// too) and aliases of length 0 are stored as NULL. 2 on duplicate; -19089 for an event,
// timing or orientation outside its codes.
TAVIK_API void dditr1_c(std::int32_t* status, std::int32_t trigger_id, std::int32_t table_id,
                        const std::int32_t* description, const std::uint8_t* text, const std::uint8_t* old_alias,
                        std::int32_t old_alias_length, const std::uint8_t* new_alias,
                        std::int32_t new_alias_length);

// Records one column of an UPDATE trigger's UPDATE OF list (TRIGGERED_COLUMNS), the column's
// name blank-padded or not, under the trigger's event table. 1 when the trigger has no
// TRIGGERS row; 2 when the column is recorded already.
TAVIK_API void dditrc1_c(std::int32_t* status, std::int32_t trigger_id, const std::uint8_t* column,
                         std::int32_t column_length);
// DROP TRIGGER at catalog level, one trigger per call (trigger_drop modes): *trigger_id;
// each of the schema's (length 0: the default schema); each of table `table_id`. Mode 2
// closes the gap its trigger leaves in ACTION_ORDER. Answers the trigger, its event table,
// its event kind (1 INSERT, 2 UPDATE, 3 DELETE, else 0) and its timing kind (1 BEFORE,
// 2 INSTEAD OF, 3 AFTER, else 0). 1 when there is none (further); -19007 when a row that
// must exist is missing.
TAVIK_API void dddtr1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        std::int32_t* trigger_id, std::int32_t table_id, std::int32_t* event_table_id,
                        std::int32_t* event_kind, std::int32_t* timing_kind);
// The schema and name (128-byte buffers) of a trigger's event table; status word 0 on entry
// is the open code. 1 when the trigger does not exist, is an INSTEAD OF trigger, or its
// table has no OBJECTS row.
TAVIK_API void ddgtt1_c(std::int32_t* status, std::int32_t trigger_id, std::uint8_t* schema,
                        std::int32_t* schema_length, std::uint8_t* name, std::int32_t* name_length);
