// Registration of what the stored-routine compiler and the DDL executors have compiled, at
// catalog level: modules (ddcmo3_c), procedures and functions (ddcrr3_c), triggers
// (ddcrt3_c), the dependency rows of every object a definition uses with the definer's
// privilege check (ddior3), the definition text and syntax tree of an object (ddcod3), and
// sequences (v82_ddcse3).
//
// A routine, module or trigger compiled under an SQL path other than the default one (the
// default schema alone) keeps that path as a SOURCE_DEFINITION row of type PATH: the 387
// bytes of the session's path and one byte 255.
//
// Status records are {result, session}; results 0, a small positive refusal (below) or a
// negative error. Names are a byte buffer and a byte length (a schema length of 0: the
// default schema); texts are national texts in their stored form, three bytes a character,
// their lengths in characters.
#pragma once

#include <cstdint>

#include "dictionary/compreaders/compreaders_layout.h"
#include "runtime/platform/api.h"

namespace tavik::dictionary::executors {

// The path record: the session's path (dictionary/compreaders/compreaders_layout.h,
// sql_path) and one byte 255.
namespace path_record {
inline constexpr std::int32_t bytes = compreaders::sql_path::bytes + 1;
inline constexpr std::uint8_t end_mark = 255;
// The part of a path that tells it from the default path: one entry and the next indicator.
inline constexpr std::int32_t compared_bytes = compreaders::sql_path::entry_bytes + 1;
}  // namespace path_record

// The routine record of ddcrr3_c: the routine description of the ROUTINES row
// (dictionary/primitives/routines.h, routine_description), whose words 0 and 1 give the
// routine's stretch of the text, and word 6 its position in its module.
namespace routine_record {
inline constexpr std::int32_t text_offset = 0;
inline constexpr std::int32_t text_length = 1;
inline constexpr std::int32_t module_position = 6;
}  // namespace routine_record

// Word 5 of the trigger description of ddcrt3_c (primitives::trigger_description) gives the
// length of the trigger's text in characters.
namespace trigger_record {
inline constexpr std::int32_t text_length = 5;
}  // namespace trigger_record

// Object kinds of ddior3, dderd3 and of the routines' OBJECTS rows.
namespace routine_kind {
inline constexpr std::int32_t procedure = 11;
inline constexpr std::int32_t function = 12;
inline constexpr std::int32_t trigger = 13;
}  // namespace routine_kind

// The lengths of ddcod3: the syntax tree's version, the text's length in characters, the
// tree's length in bytes.
namespace code_lengths {
inline constexpr std::int32_t version = 0;
inline constexpr std::int32_t text = 1;
inline constexpr std::int32_t tree = 2;
inline constexpr std::int32_t words = 3;
}  // namespace code_lengths

// Refusals.
namespace create_module {
inline constexpr std::int32_t exists = 1;
inline constexpr std::int32_t not_owner = 2;
}  // namespace create_module
namespace create_routine {
inline constexpr std::int32_t exists = 1;
inline constexpr std::int32_t name_taken = 2;  // in use in OBJECTS, or the schema check failed
}  // namespace create_routine
namespace create_trigger {
inline constexpr std::int32_t name_taken = 1;
inline constexpr std::int32_t no_table = 2;
inline constexpr std::int32_t through_synonym = 3;
inline constexpr std::int32_t view_not_instead_of = 4;
inline constexpr std::int32_t instead_of_on_table = 5;
inline constexpr std::int32_t null_databank = 6;
inline constexpr std::int32_t not_owner = 7;
inline constexpr std::int32_t large_object_column = 8;
inline constexpr std::int32_t used_by_stored_statement = -12648;
}  // namespace create_trigger
namespace object_reference {
inline constexpr std::int32_t not_held = 2;
}  // namespace object_reference
namespace store_code {
inline constexpr std::int32_t path_exists = 1;
}  // namespace store_code
namespace create_sequence {
inline constexpr std::int32_t exists = 1;
inline constexpr std::int32_t not_owner = 2;
}  // namespace create_sequence

}  // namespace tavik::dictionary::executors

// A module of `text_length` characters: its rows, *module_id the first of `ids` new ids
// (the module's; its routines take the ones after it).
TAVIK_API void ddcmo3_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length, std::int32_t* module_id,
                        const std::uint8_t* text, std::int32_t text_length, std::int32_t ids);
// A procedure or function (kind 11 or 12): a schema-level one (module 0) with its own text,
// or the routine at its position in module `module_id`. *routine_id its id.
TAVIK_API void ddcrr3_c(std::int32_t* status, std::int32_t module_id, const std::uint8_t* schema,
                        std::int32_t schema_length, const std::uint8_t* name, std::int32_t name_length,
                        std::int32_t* routine_id, const std::uint8_t* text, const std::int32_t* routine,
                        std::int32_t kind);
// A trigger on table or view `table` of the trigger's schema, with its description (event,
// timing, text length), text and the aliases of the old and the new table. *trigger_id its id.
TAVIK_API void ddcrt3_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length, const std::uint8_t* table,
                        std::int32_t table_length, std::int32_t* trigger_id, const std::uint8_t* text,
                        const std::int32_t* description, const std::uint8_t* old_alias,
                        std::int32_t old_alias_length, const std::uint8_t* new_alias,
                        std::int32_t new_alias_length);
// Object `user` of kind `user_kind` (through its column `column`, when named) uses object
// `used` of kind `used_kind` (its column `used_column`, when named) for table privilege
// `privilege` (0: none): the definer's privilege check and the dependency rows.
TAVIK_API void ddior3(std::int32_t* status, const std::int32_t* user, const std::int32_t* user_kind,
                      const std::uint8_t* column, const std::int32_t* column_length, const std::int32_t* used,
                      const std::int32_t* used_kind, const std::uint8_t* used_column,
                      const std::int32_t* used_column_length, const std::int32_t* privilege);
// The definition text and the syntax tree of object `object` (code_lengths).
TAVIK_API void ddcod3(std::int32_t* status, const std::int32_t* object, const std::int32_t* lengths,
                      const std::uint8_t* text, const std::uint8_t* tree);
// A sequence with its definition (primitives::records::sequence_definition).
TAVIK_API void v82_ddcse3(std::int32_t* status, const std::uint8_t* schema, const std::int32_t* schema_length,
                          const std::uint8_t* name, const std::int32_t* name_length,
                          const std::int32_t* sequence);
