// CREATE IDENT and ALTER IDENT at catalog level: the ident's USERS and OBJECTS rows, the
// privileges its creator receives on it, the schema of the same name, and the stored form of
// its password (runtime/text/stored_password.h), which the connect checks.
//
// Status records are {result, session}; results are 0, a negative error, or the refusals
// below, which the statement's executor turns into the SQL error. Names and passwords are a
// byte buffer and a byte length; a password counts without its trailing blanks.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::dictionary::executors {

// Ident kinds (the kind words of v82_ddcid3, and of the USERS rows).
namespace ident_kind {
inline constexpr std::int32_t group = 1;
inline constexpr std::int32_t program = 2;
inline constexpr std::int32_t user = 3;
inline constexpr std::int32_t os_user = 4;
}  // namespace ident_kind

// The kind words of v82_ddcid3.
namespace ident_words {
inline constexpr std::int32_t kind = 0;
inline constexpr std::int32_t with_schema = 1;  // 1: a schema of the ident's name is created too
inline constexpr std::int32_t words = 2;
}  // namespace ident_words

// The most significant characters of a password: the connect refuses any longer one.
inline constexpr std::int32_t max_password_characters = 18;

// ALTER IDENT's operation, in the status word on entry.
namespace ident_alteration {
inline constexpr std::int32_t new_password = 1;
inline constexpr std::int32_t to_os_user = 2;                // without password
inline constexpr std::int32_t to_os_user_with_password = 3;
inline constexpr std::int32_t to_user = 4;                   // with the given password
}  // namespace ident_alteration

// Refusals.
namespace create_ident {
inline constexpr std::int32_t name_taken = 1;  // a reserved name, or the ident exists
inline constexpr std::int32_t no_privilege = 2;
inline constexpr std::int32_t schema_exists = 4;
}  // namespace create_ident
namespace alter_ident {
inline constexpr std::int32_t no_ident = 1;
inline constexpr std::int32_t not_permitted = 2;  // neither the ident (for a new password) nor its creator
inline constexpr std::int32_t group_password = 3;
}  // namespace alter_ident

}  // namespace tavik::dictionary::executors

// CREATE IDENT name of kind words[0] (GROUP, PROGRAM, USER, OS_USER), with its password and,
// when words[1] is 1 and it is no GROUP, a schema of its name.
TAVIK_API void v82_ddcid3(std::int32_t* status, const std::uint8_t* name, const std::int32_t* name_length,
                          const std::uint8_t* password, const std::int32_t* password_length,
                          const std::int32_t* kind_words);
// ALTER IDENT name; the operation (ident_alteration) in status word 0 on entry.
TAVIK_API void v82_ddaid3(std::int32_t* status, const std::uint8_t* name, const std::int32_t* name_length,
                          const std::uint8_t* password, const std::int32_t* password_length);
