// DROP at catalog level: the statement's entry for every object kind, DROP SHADOW, and the
// removals the cascade of removal_cascade.h calls for a base table, a trigger, the objects
// that refer to a removed one and a routine's stretch of its module's text.
//
// A DROP removes the catalog rows inside the dictionary work and records the kernel objects
// that go with them (tables, indexes, databank files, collations) in the DDL transaction,
// whose drop phase removes them from storage; a refusal after rows were removed leaves the
// rows to the rollback of the dictionary work, and the recorded objects are released
// without being dropped.
//
// Status records are {result, session}. Drop behaviour: 1 RESTRICT, any other value
// CASCADE. Names are a byte buffer and a byte length (a schema length of 0: the default
// schema).
#pragma once

#include <cstdint>

#include "dictionary/executors/executor_frame.h"
#include "runtime/platform/api.h"

namespace tavik::dictionary::executors {

// Refusals of DROP.
namespace drop_refusal {
inline constexpr std::int32_t not_found = 1;  // no such object, or not in a schema of the ident
inline constexpr std::int32_t dependents = 3;  // RESTRICT met a dependent, or an owned collation
inline constexpr std::int32_t collation_in_use = 5;
inline constexpr std::int32_t owns_collation = 6;  // under CASCADE
// "Not allowed to change table as it is used by a precompiled statement"
inline constexpr std::int32_t used_by_statement = -12648;
}  // namespace drop_refusal

// Refusals of DROP SHADOW.
namespace drop_shadow {
inline constexpr std::int32_t not_found = 1;  // no such shadow, or the name of a master file
inline constexpr std::int32_t no_privilege = 2;
inline constexpr std::int32_t locked = -16172;  // "Databank <%> locked by another TAVIK/DB user"
}  // namespace drop_shadow

// The modes of dddrt2_c.
namespace table_removal {
inline constexpr std::int32_t with_storage = 0;  // the table itself is recorded for dropping
inline constexpr std::int32_t with_databank = 1;  // its databank goes whole
}  // namespace table_removal

// A record of the list of referring objects (ddgor2_c): a pool record, the list's head the
// index of the record pushed last.
namespace referring_item {
inline constexpr std::int32_t previous = 0;  // the record pushed before it, 0 for none
inline constexpr std::int32_t object = 1;
inline constexpr std::int32_t kind = 2;  // its object kind
inline constexpr std::int32_t words = 3;
}  // namespace referring_item

// A record of DROP IDENT's stack of idents still to be processed.
namespace ident_item {
inline constexpr std::int32_t previous = 0;
inline constexpr std::int32_t kind = 1;  // the ident's kind (1 GROUP)
inline constexpr std::int32_t name_length = 2;
inline constexpr std::int32_t name = 3;  // name_bytes bytes
inline constexpr std::int32_t words = name + name_bytes / 4;
}  // namespace ident_item

// Module texts are stored in pieces of this many characters, numbered from 1.
inline constexpr std::int32_t module_piece_characters = 800;

namespace drop_steps {
// ddpht2_c's kinds of a stored object.
inline constexpr std::int32_t stored_table = 1;
inline constexpr std::int32_t stored_index = 2;
// Records a stored table or index (`stored_kind`) in the DDL transaction, for its drop phase
// to remove: 0, or the negative error.
std::int32_t record_for_dropping(std::int32_t usr, std::int32_t table, std::int32_t stored, std::int32_t databank,
                                 std::int32_t key_length, std::int32_t record_length, std::int32_t stored_kind);
}  // namespace drop_steps

}  // namespace tavik::dictionary::executors

// DROP of an object of a kind (the catalog's object kinds: 1 DATABANK, 2 DOMAIN, 3 IDENT, 4
// INDEX, 5 SYNONYM, 6 BASE TABLE, 7 VIEW, 9 SHADOW, 10 MODULE, 11 PROCEDURE, 12 FUNCTION, 13
// TRIGGER, 14 SEQUENCE, 15 SCHEMA, 17, 18 COLLATION, 22 STATEMENT; 17 removes nothing) by
// schema and name: 0, a refusal (drop_refusal), or an error; -19089 for another kind.
TAVIK_API void v82_dddro3(std::int32_t* status, const std::int32_t* kind, const std::uint8_t* schema,
                          const std::int32_t* schema_length, const std::uint8_t* name,
                          const std::int32_t* name_length, const std::int32_t* behaviour);
// DROP SHADOW: the shadow's catalog rows and, after their commit, its file. Commits the
// dictionary work on the way and begins a new one in DDL scope before it returns.
TAVIK_API void dddsh2_c(std::int32_t* status, const std::uint8_t* shadow, std::int32_t shadow_length);
// A base table's constraints with their indexes, its storage (mode table_removal), and then
// its synonyms, triggers and what depends on its grants (dddrv2_c).
TAVIK_API void dddrt2_c(std::int32_t* status, std::int32_t table, std::int32_t databank, std::int32_t key_length,
                        std::int32_t record_length, std::int32_t mode);
// Every object that refers to the object, and what refers to those in turn.
TAVIK_API void dddor2(std::int32_t* status, const std::int32_t* object);
// Pushes each object that refers to `object` on the list *head (referring_item records)
// unless it is on it already. -11002 without pool space, the whole list freed.
TAVIK_API void ddgor2_c(std::int32_t* status, std::int32_t object, std::int32_t* head);
// One trigger, the mode of the trigger-row removal in status word 0 on entry: 2 the trigger
// `object` (its table opened exclusively first), 3 the next of `schema`, 4 the next of table
// `object`. 1 when there is none (further). `unused` is not read.
TAVIK_API void dddtr2_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        std::int32_t object, std::int32_t unused);
// Cuts `length` characters at character `offset` out of the module's stored text of
// `total` characters, and moves the offsets of the module's routines behind them down.
TAVIK_API void ddumd2_c(std::int32_t* status, std::int32_t module, std::int32_t offset, std::int32_t length,
                        std::int32_t total);
