// Catalog row primitives of idents: the SYSTEM.USERS rows of users, programs and groups
// (their names, ids, kinds and transformed passwords), an ident's OBJECTS row where ALTER
// and DROP IDENT touch it, group membership (the USAGE_PRIVILEGES rows "MEMBER" on a group)
// and the usage privileges between two idents. Each runs its statement image in its own
// slot of the dictionary work area (frame.h); the status record and the result codes are
// those of primitives.h.
//
// Names are a byte buffer with a length of 0 to 128 bytes (a longer or negative length is
// refused with -19089); a returned name is written to a 128-byte buffer, not padded, with
// its length. Ident kinds come back as 1 GROUP, 2 PROGRAM, 3 USER, 4 OS_USER (0 for a
// USER_TYPE outside these). Passwords are the caller's 18-byte transformed field; they are
// stored and never returned.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dictionary/primitives/primitives.h"

namespace tavik::dictionary::primitives::idents {
// The transformed password field, as USERS.USER_PASSWORD holds it (a stored format).
inline constexpr std::size_t password_bytes = 18;
// ALTER IDENT's mode in the status word of dduid1_c.
enum Alteration : std::int32_t {
  new_password = 1,              // the ident itself or its creator asks; not for a GROUP
  to_os_user = 2,                // a USER becomes an OS_USER without password
  to_os_user_with_password = 3,  // a USER becomes an OS_USER with the password
  to_user = 4,                   // an OS_USER becomes a USER with the password
};
// dduid1_c's own answers besides 0 and 1.
namespace answer {
inline constexpr std::int32_t not_permitted = 3;   // the asker is neither the ident nor (or not) its creator
inline constexpr std::int32_t group_password = 4;  // a GROUP has no password
inline constexpr std::int32_t wrong_kind = 5;      // the conversion does not fit the ident's kind
}  // namespace answer
}  // namespace tavik::dictionary::primitives::idents

// --- USERS rows ---------------------------------------------------------------------------
// CREATE IDENT: inserts the USERS row; `kind` the ident kind text ("GROUP", "PROGRAM",
// "USER" or "OS_USER", blank padding allowed; another text -19089), `password` 18 bytes or
// nullptr for NULL. 2 when an ident of that name or id exists.
TAVIK_API void ddiid1_c(std::int32_t* status, const std::uint8_t* name, std::int32_t name_length,
                        std::int32_t ident_id, const std::uint8_t* kind, std::int32_t kind_length,
                        const std::uint8_t* password, std::int32_t minimum_password_length);
// ALTER IDENT, the mode (idents::Alteration) in status word 0: changes the ident's password
// or kind as `asking` (the current ident) may, and dates its OBJECTS row. `password`: 18
// bytes, unused (may be nullptr) in mode 2. 1 when the ident or its OBJECTS row is absent;
// idents::answer codes for a refusal; -19089 for another mode.
TAVIK_API void dduid1_c(std::int32_t* status, const std::uint8_t* name, std::int32_t name_length,
                        const std::uint8_t* asking, std::int32_t asking_length, const std::uint8_t* password);
// DROP IDENT: removes the ident's USERS and OBJECTS rows and every USAGE_PRIVILEGES row on
// it, and returns its id, kind and name. With `name` nullptr a cursor over the idents that
// `schema` created (status word 0 nonzero: the first; 0: the next), one removed per call.
// 1 when there is none (left).
TAVIK_API void dddid1_c(std::int32_t* status, const std::uint8_t* name, std::int32_t name_length,
                        const std::uint8_t* schema, std::int32_t schema_length, std::int32_t* ident_id,
                        std::int32_t* kind, std::uint8_t* out_name, std::int32_t* out_name_length);
// One ident by name, or by *ident_id when `name` is nullptr: its id, name and kind. 1 when
// absent.
TAVIK_API void ddgid1(std::int32_t* status, const std::int32_t* ident_id, const std::uint8_t* name,
                      const std::int32_t* name_length, std::int32_t* out_id, std::uint8_t* out_name,
                      std::int32_t* out_name_length, std::int32_t* kind);

// --- Group membership ---------------------------------------------------------------------
// A new member receives the group's usage (but "MEMBER"), table and column privileges, with
// the group as grantor. 0; -19089 when member and group are one ident.
TAVIK_API void ddmem1_c(std::int32_t* status, const std::uint8_t* member, std::int32_t member_length,
                        const std::uint8_t* group, std::int32_t group_length);
// Cursor: the members of a group, each once, with their kinds. End 1; -19007 for a member
// without a USERS row.
TAVIK_API void ddgmg1_c(std::int32_t* status, std::int32_t group_id, std::uint8_t* member,
                        std::int32_t* member_length, std::int32_t* kind);
// Cursor: the groups (never "PUBLIC" itself) of which the ident or "PUBLIC" is a member,
// with *grant_option 'Y' when a membership row is grantable, else 'N'. End 1.
TAVIK_API void ddgmp1_c(std::int32_t* status, const std::uint8_t* name, std::int32_t name_length,
                        std::int32_t* group_id, std::uint8_t* group, std::int32_t* group_length,
                        std::uint8_t* grant_option);

// --- Usage privileges between two idents --------------------------------------------------
// Cursor: the usage privileges that `grantor` gave `grantee`: the usage kind (1..17 by the
// code table; 0 for a privilege text outside it) and the object. End 1.
TAVIK_API void ddgpr1_c(std::int32_t* status, std::int32_t* kind, std::int32_t* object_id,
                        const std::uint8_t* grantee, std::int32_t grantee_length, const std::uint8_t* grantor,
                        std::int32_t grantor_length);
