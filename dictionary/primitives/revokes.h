// Catalog row primitives of REVOKE and of the privileges the system derives: revoking table,
// column and usage privileges one grant at a time with the facts the REVOKE executor needs
// to cascade (the grantee's ident kind and what it still holds), listing a grantor's grants
// to a grantee, listing the objects built on an object or on a table's columns, keeping the
// owner's system-granted privileges (grantor "_SYSTEM") in step with a view's INSTEAD OF
// triggers, and propagating privileges to the objects built on an object.
//
// Callers pass names as a byte buffer and a separate length; a name the primitive returns is
// written into the caller's buffer, which holds at least `grant_name_bytes` bytes. A caller's
// grantor "SYSTEM" stands for the stored grantor "_SYSTEM". Kinds are the code numbers of
// the shared code tables (frame.h): table privilege kinds 1..7, usage kinds 1..17, ident
// kinds 1 GROUP, 2 PROGRAM, 3 USER, 4 OS_USER.
//
// The callers' records are word arrays whose layout below is part of the interface with the
// REVOKE and GRANT executors: the word offsets keep their places.
#pragma once

#include <cstdint>

#include "dictionary/primitives/primitives.h"

namespace tavik::dictionary::primitives {

inline constexpr std::int32_t grant_name_bytes = 128;

// The REVOKE primitives' modes (status word 0 on entry; 0 continues a cascade).
namespace revoke_mode {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t one = 1;             // A: one grant
inline constexpr std::int32_t from_grantor = 2;    // B: every grant of the grantor, one per call
inline constexpr std::int32_t grant_option = 3;    // C: one grant's grant option
inline constexpr std::int32_t of_grantee = 4;      // D: every grant the grantee received
inline constexpr std::int32_t option_of_grantee = 5;  // E (column privileges): D's grant options only
}  // namespace revoke_mode

// What a grantee still holds of a revoked privilege.
namespace remaining {
inline constexpr std::int32_t none = 0;
inline constexpr std::int32_t held = -1;  // still held (with grant option when a grantable grant was revoked)
inline constexpr std::int32_t without_option = 1;  // a grantable grant revoked, held only without grant option
}  // namespace remaining

// dddtp1's record.
namespace revoke_table {
inline constexpr std::int32_t table = 0;           // in; out in cascades
inline constexpr std::int32_t privilege = 1;       // kind 1..7; in; out in cascades
inline constexpr std::int32_t remaining = 2;       // out
inline constexpr std::int32_t grantee_length = 3;  // in; out in cascades
inline constexpr std::int32_t grantor_length = 4;
inline constexpr std::int32_t words = 5;
}  // namespace revoke_table

// dddcp1's record.
namespace revoke_column {
inline constexpr std::int32_t table = 0;          // in; out
inline constexpr std::int32_t privilege = 1;      // kind 1..7; in; out
inline constexpr std::int32_t column_length = 2;  // in; out
inline constexpr std::int32_t grantee_length = 3;  // in; out
inline constexpr std::int32_t grantor_length = 4;
inline constexpr std::int32_t words = 5;
}  // namespace revoke_column

// dddtg1's out record.
namespace granted_table {
inline constexpr std::int32_t table = 0;
inline constexpr std::int32_t privilege = 1;
inline constexpr std::int32_t words = 2;
}  // namespace granted_table

// ddgtr1's record.
namespace column_users {
inline constexpr std::int32_t table = 0;
inline constexpr std::int32_t privilege = 1;  // kind 1..7, 0 any
inline constexpr std::int32_t owner_length = 2;  // 0 (or a blank owner): any owner
inline constexpr std::int32_t column_length = 3;  // 0: any column
inline constexpr std::int32_t words = 4;
}  // namespace column_users

// ddgtr1's indicator: whether the owner still holds the privilege its object needs.
namespace owner_holds {
inline constexpr std::int32_t yes = 1;
inline constexpr std::int32_t not_established = 7;
}  // namespace owner_holds

}  // namespace tavik::dictionary::primitives

// --- REVOKE, one grant at a time ----------------------------------------------------------
// Table privileges; mode in status word 0 (1..4, 0 the next row of a cascade). The grantee
// buffer and its length receive the delivered grantee; *ident_kind its kind (GROUP for
// PUBLIC). A and C end with 0 (1 when the grant does not exist), B and D deliver one row per
// call and end with 1.
TAVIK_API void dddtp1(std::int32_t* status, std::int32_t* record, std::uint8_t* grantee, const std::uint8_t* grantor,
                      std::int32_t* ident_kind);
// Column privileges; mode 1..5 (0 next). The column and grantee buffers receive the
// delivered names.
TAVIK_API void dddcp1(std::int32_t* status, std::int32_t* record, std::uint8_t* column, std::uint8_t* grantee,
                      const std::uint8_t* grantor, std::int32_t* remaining_out, std::int32_t* ident_kind);
// Usage privileges; mode 1..4 (0 next). *kind (usage kind), *object and the grantee are in
// and out.
TAVIK_API void dddpr1_c(std::int32_t* status, std::int32_t* kind, std::int32_t* object, std::uint8_t* grantee,
                        std::int32_t* grantee_length, const std::uint8_t* grantor, std::int32_t grantor_length,
                        std::int32_t* ident_kind);
// Cursor: the table privileges the grantor gave the grantee, into `record` (granted_table).
TAVIK_API void dddtg1(std::int32_t* status, std::int32_t* record, const std::uint8_t* grantee,
                      const std::int32_t* grantee_length, const std::uint8_t* grantor,
                      const std::int32_t* grantor_length);

// --- Objects built on objects ---------------------------------------------------------------
// Cursor: the objects that use `object` (their id and object kind), all of them or, with an
// owner (not empty or blank), those of the owner.
TAVIK_API void ddgor1_c(std::int32_t* status, std::int32_t object, const std::uint8_t* owner,
                        std::int32_t owner_length, std::int32_t* user, std::int32_t* user_kind);
// Cursor: the objects that use columns of a table (one use per call), filtered by the
// record's privilege kind, column and owner; with an owner the indicator tells whether the
// owner still holds the use's privilege (owner_holds).
TAVIK_API void ddgtr1(std::int32_t* status, const std::int32_t* record, const std::uint8_t* owner,
                      const std::uint8_t* column, std::int32_t* user, std::int32_t* user_kind,
                      std::int32_t* indicator);

// --- The privileges the system derives (grantor "_SYSTEM") -----------------------------------
// Cursor: removes the grantee's system-granted privilege of kind 1..4 (only its grant option
// when `option_only` is nonzero) on every object that uses `table`, with the matching column
// privileges; delivers the users it changed (without `option_only` only for SELECT).
TAVIK_API void dddva1_c(std::int32_t* status, std::int32_t table, std::int32_t privilege, std::int32_t option_only,
                        const std::uint8_t* grantee, std::int32_t grantee_length, std::int32_t* user);
// A view follows its INSTEAD OF triggers: mode 1 after one was created (the view and its
// columns become updatable through INSTEAD OF and the owner receives the system-granted
// privileges of the event), another mode after one was dropped (*revoke 1 when the caller
// must revoke the owner's system-granted table privilege of the event). Events: 1 INSERT,
// 2 UPDATE, 3 DELETE. 1 when the view has no VIEWS row.
TAVIK_API void dduup1_c(std::int32_t* status, std::int32_t mode, std::int32_t view, const std::uint8_t* owner,
                        std::int32_t owner_length, std::int32_t event, std::int32_t* revoke);
// Cursor: propagates the privilege (kind 1..7, on `column` or, when it is empty, on the
// table) that the grantee received on `object` to the views, routines and triggers built on
// it that qualify (`grantable` "YES" or "NO "): a view receives the system-granted column
// or table privilege. One qualifying user per call (its id, object kind and the view's
// column); the end is status 0 with *user 0.
TAVIK_API void ddtra1_c(std::int32_t* status, std::int32_t object, std::int32_t privilege, std::int32_t grant_flag,
                        const std::uint8_t* grantee, std::int32_t grantee_length, const std::uint8_t* column,
                        std::int32_t column_length, const std::uint8_t* grantable, std::int32_t* user,
                        std::int32_t* user_kind, std::uint8_t* user_column, std::int32_t* user_column_length);
