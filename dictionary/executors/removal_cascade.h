// Removal of what depends on an object, at catalog level: DROP SCHEMA, DROP DOMAIN with its
// checks handed over to the tables that used it, the removal of one dependent object by its
// kind, and the driver that works off the dictionary work's queue of pending revocations
// and removals (pending_queue_layout.h) for DROP, REVOKE and ALTER TABLE.
//
// Status records are {result, session}. Drop behaviour: 0 CASCADE, 1 RESTRICT. Results: 0
// done; a small positive refusal (the namespaces below); a negative error passed on. A
// refusal leaves the rows already removed to the rollback of the dictionary work. Names
// are a byte buffer and a byte length.
#pragma once

#include <cstdint>

#include "dictionary/executors/executor_frame.h"
#include "runtime/platform/api.h"

namespace tavik::dictionary::executors {

namespace drop_behaviour {
inline constexpr std::int32_t cascade = 0;
inline constexpr std::int32_t restrict = 1;
}  // namespace drop_behaviour

// The kinds of the objects a removal reaches: the catalog's object kinds, with one CHECK
// constraint and one stored statement.
namespace removed_kind = catalog_object;

// Refusals.
namespace removal {
inline constexpr std::int32_t dependents_exist = 2;  // RESTRICT met a dependent
inline constexpr std::int32_t nothing_done = 1;  // ddrev2_c: nothing revoked and nothing removed
inline constexpr std::int32_t routine_gone = 2;  // dddro2_c
inline constexpr std::int32_t dependent_routine_gone = 4;  // dddnc2_c
}  // namespace removal

// A domain's check text holds a character that 8 bits cannot hold.
inline constexpr std::int32_t check_not_8bit = -10401;

}  // namespace tavik::dictionary::executors

// The queue's driver. Status word 0 on entry is the first action code, carried out for the
// object (`kind`, `value`: a privilege, a privilege kind or a further id) with the names of
// a grantee, a grantor and a column; then every queued item, front first, until the queue
// is empty or an action fails. Under RESTRICT, 2 as soon as a dependent was removed: the
// second object when the first action was a removal (7) or the revocation of what depends
// on an object's grants (10), else the first (an item flagged 1 not counted). Every item left is freed. Result: the last action's status;
// 1 when all went well but nothing was revoked or removed, unless the first action was a
// removal (7) or the revocation of what depends on an object's grants (10).
TAVIK_API void ddrev2_c(std::int32_t* status, std::int32_t object, std::int32_t kind, std::int32_t value,
                        const std::uint8_t* grantee, std::int32_t grantee_length, const std::uint8_t* grantor,
                        std::int32_t grantor_length, const std::uint8_t* column, std::int32_t column_length,
                        std::int32_t behaviour);
// Removes one dependent object by its kind (removed_kind) and queues the removal of what
// depends on it. An object already gone is no error. 4 for a routine that is gone while no
// removal is running.
TAVIK_API void dddnc2_c(std::int32_t* status, std::int32_t behaviour, std::int32_t object, std::int32_t kind);
// DROP SCHEMA (owner length 0: the current ident's schema): the schema, then its base
// tables, views, synonyms, modules, routines, triggers, sequences, domains and stored
// statements. 0 also when there is no such schema; 2 under RESTRICT when it holds anything.
TAVIK_API void dddsc2_c(std::int32_t* status, const std::uint8_t* owner, std::int32_t owner_length,
                        const std::uint8_t* schema, std::int32_t schema_length, std::int32_t behaviour);
// DROP DOMAIN: each check of the domain becomes a table check of every column that used the
// domain (but columns of tables in `schema`, which go with it), with the ALTER TABLE
// statement that adds it stored as its text; then the domain's rows go.
TAVIK_API void ddddo2_c(std::int32_t* status, std::int32_t domain, const std::uint8_t* schema,
                        std::int32_t schema_length);
// Drops a procedure (kind 11) or a function (another kind): status word 0 on entry the
// routine primitives' mode (2 the routine *routine; 3 the next of `schema`), the routine
// into *routine. Records it in the DDL transaction and cuts it from its module's text. 2
// when there is none, unless a removal is running.
TAVIK_API void dddro2_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        std::int32_t unused, std::int32_t* routine, std::int32_t kind);
// The synonyms and triggers of a table or view, and what depends on its grants. Status word
// 0 on entry is its kind (0 a base table).
TAVIK_API void dddrv2_c(std::int32_t* status, std::int32_t object);
// The tables of a databank. 0 at their end.
TAVIK_API void dddrd2(std::int32_t* status, const std::int32_t* databank);
// Queues the revocation of the privileges that group `group` granted to its member `member`:
// usage privileges (action 4) and table privileges (action 1). 0; -11002 without pool space.
TAVIK_API void ddgmp2_c(std::int32_t* status, std::int32_t group, const std::uint8_t* member,
                        std::int32_t member_length);
