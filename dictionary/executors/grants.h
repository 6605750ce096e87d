// GRANT, REVOKE and SET PATH at catalog level: the privilege rows of table and column
// grants, of system and object privileges and of group membership; the revoke workers that
// remove one privilege row at a time and queue what follows from it on the dictionary
// work's pending queue (dictionary/ddwork/pending_queue_layout.h); the collectors of the
// objects a revoked privilege affects; and the session's SQL path.
//
// Status records are {result, session}; results are 0, a negative error, or the refusals
// below, which the statement's executor turns into the SQL error. Names are a byte buffer
// and a byte length of 0 to 128. Privileges: 1 SELECT, 2 INSERT, 3 DELETE, 4 UPDATE,
// 5 REFERENCES, 6 LOAD. Privilege kinds of the other grants are the usage kinds 1..17 (14
// and 16 unused). Drop mode 1 is RESTRICT, 0 CASCADE.
#pragma once

#include <cstdint>

#include "dictionary/ddwork/pending_queue_layout.h"
#include "runtime/platform/api.h"

namespace tavik::dictionary::executors {

// Privilege kinds of v82_ddgdp3 and v82_ddrdp3.
namespace privilege_kind {
inline constexpr std::int32_t databank = 1;
inline constexpr std::int32_t ident = 2;
inline constexpr std::int32_t program = 3;
inline constexpr std::int32_t member = 4;
inline constexpr std::int32_t table = 5;  // on a databank
inline constexpr std::int32_t domain = 6;
inline constexpr std::int32_t procedure = 7;
inline constexpr std::int32_t function = 8;
inline constexpr std::int32_t sequence = 9;
inline constexpr std::int32_t backup = 10;
inline constexpr std::int32_t shadow = 11;
inline constexpr std::int32_t schema = 12;
inline constexpr std::int32_t statistics = 13;
inline constexpr std::int32_t collation = 15;
inline constexpr std::int32_t statement = 17;
inline constexpr std::int32_t last = 18;
}  // namespace privilege_kind

// Refusals of GRANT (both executors).
namespace grant_refusal {
inline constexpr std::int32_t not_grantable = 1;  // or ALL PRIVILEGES granted nothing
inline constexpr std::int32_t no_grantee = 2;
inline constexpr std::int32_t no_object = 3;      // for a table also: the grantor holds nothing on it
inline constexpr std::int32_t to_oneself = 4;
inline constexpr std::int32_t ident_itself = 7;
inline constexpr std::int32_t member_of_public = 8;
inline constexpr std::int32_t circular_membership = 9;
inline constexpr std::int32_t public_member = 10;
}  // namespace grant_refusal

// Refusals of REVOKE.
namespace revoke_refusal {
inline constexpr std::int32_t nothing_revoked = 1;
inline constexpr std::int32_t no_grantee = 2;
inline constexpr std::int32_t no_object = 3;
inline constexpr std::int32_t from_oneself = 4;
inline constexpr std::int32_t table_dependents = 5;  // RESTRICT of a table privilege
inline constexpr std::int32_t no_column = 6;
inline constexpr std::int32_t object_dependents = 6;  // RESTRICT of another privilege
}  // namespace revoke_refusal

// The revoke workers' answer when RESTRICT meets a dependent, or a collector found one.
inline constexpr std::int32_t dependents_found = 2;

// The privilege record of ddgrc2_c has the layout of a pending-queue item: the object, its
// object kind and the privilege (or privilege kind) in their words, the lengths of the
// grantee, the second name and a column in the three name lengths; the column itself is the
// record's third name. The grantee and the second name come as arguments of their own.
namespace privilege_record = ddwork::pending_item;

}  // namespace tavik::dictionary::executors

// --- GRANT ----------------------------------------------------------------------------------
// A table or column privilege (0: ALL PRIVILEGES) on a table or view, by the current ident.
TAVIK_API void v82_ddgtp3(std::int32_t* status, const std::uint8_t* grantee, const std::int32_t* grantee_length,
                          const std::int32_t* privilege, const std::uint8_t* schema,
                          const std::int32_t* schema_length, const std::uint8_t* table,
                          const std::int32_t* table_length, const std::uint8_t* column,
                          const std::int32_t* column_length, const std::int32_t* grant_option);
// A system or object privilege, or MEMBER of a group, by the current ident.
TAVIK_API void v82_ddgdp3(std::int32_t* status, const std::uint8_t* grantee, const std::int32_t* grantee_length,
                          const std::int32_t* kind, const std::uint8_t* schema, const std::int32_t* schema_length,
                          const std::uint8_t* name, const std::int32_t* name_length, const std::int32_t* grant_option);

// --- REVOKE ---------------------------------------------------------------------------------
TAVIK_API void v82_ddrtp3(std::int32_t* status, const std::int32_t* option_only, const std::uint8_t* grantee,
                          const std::int32_t* grantee_length, const std::int32_t* privilege,
                          const std::uint8_t* schema, const std::int32_t* schema_length, const std::uint8_t* table,
                          const std::int32_t* table_length, const std::uint8_t* column,
                          const std::int32_t* column_length, const std::int32_t* drop_mode);
TAVIK_API void v82_ddrdp3(std::int32_t* status, const std::int32_t* option_only, const std::uint8_t* grantee,
                          const std::int32_t* grantee_length, const std::int32_t* kind, const std::uint8_t* schema,
                          const std::int32_t* schema_length, const std::uint8_t* name,
                          const std::int32_t* name_length, const std::int32_t* drop_mode);

// --- The revoke workers and collectors of the removal cascade ---------------------------------
// Removes the grantee's table or column privilege rows from the grantor, the worker mode in
// status word 0 (1 one grant, 2 every grant of the grantor, 3 one grant's grant option, 4
// every grant the grantee received), and queues what follows. *revoked counts the grants
// removed. 0, 2 (dependents), or an error.
TAVIK_API void ddrtp2_c(std::int32_t* status, std::int32_t table, std::int32_t object_kind, const std::uint8_t* column,
                        std::int32_t column_length, const std::uint8_t* grantee, std::int32_t grantee_length,
                        const std::uint8_t* grantor, std::int32_t grantor_length, std::int32_t privilege,
                        std::int32_t drop_mode, std::int32_t* revoked, std::int32_t flag);
// The same for system and object privileges and memberships.
TAVIK_API void ddrdp2_c(std::int32_t* status, std::int32_t kind, std::int32_t object, const std::uint8_t* grantee,
                        std::int32_t grantee_length, const std::uint8_t* grantor, std::int32_t grantor_length,
                        std::int32_t flag, std::int32_t* revoked, std::int32_t drop_mode);
// Queues the objects a revoked privilege affects; the collection mode in status word 0,
// `record` a privilege_record.
TAVIK_API void ddgrc2_c(std::int32_t* status, const std::int32_t* record, const std::uint8_t* grantee,
                        const std::uint8_t* second_name);
// Marks every routine of a module for removal.
TAVIK_API void ddgmr2_c(std::int32_t* status, std::int32_t module);

// --- SET PATH -------------------------------------------------------------------------------
// The session's SQL path (compreaders::sql_path): `count` (0..3) schema names one after the
// other, their lengths.
TAVIK_API void v82_ddsph3(std::int32_t* status, const std::int32_t* count, const std::uint8_t* names,
                          const std::int32_t* lengths);
