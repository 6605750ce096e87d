// Passwords of the built-in idents that the database generator sets when it makes a
// database, and the removal of the temporary ident SYSTEM at the end of creation.
#pragma once

#include <cstdint>

#include <string_view>

#include "runtime/platform/api.h"

namespace tavik::sysdbmake {

// The built-in idents and groups of a new database, and the grantor of what the system
// grants itself.
inline constexpr std::string_view kSystemIdent = "SYSTEM";
inline constexpr std::string_view kSystemGrantor = "_SYSTEM";
inline constexpr std::string_view kAdministratorIdent = "SYSADM";
inline constexpr std::string_view kPublicGroup = "PUBLIC";
inline constexpr std::string_view kDictionaryIdent = "TAVIK_DD";
inline constexpr std::string_view kUtilityIdent = "TAVIK_UA";
inline constexpr std::string_view kTransactionManagerIdent = "SQL_XA_TRANSACTION_MANAGER";
// SYSTEM's password while the database is made; SYSTEM is removed at the end.
inline constexpr std::string_view kSystemBuiltInPassword = "QUARTZ_LN";

}  // namespace tavik::sysdbmake

// Sets the stored password of an ident (a 128-byte name field, an 18-byte password field).
// `statement` is the record {status, session, statement} of the update statement: a status
// of 1 on entry loads it first, and it stays loaded in the record for the next calls. The
// status of the last call is left in word 0.
TAVIK_API void ugupw3(const char* ident, const char* password, std::int32_t* statement);
// Removes the ident SYSTEM; word 0 of the record {status, session, statement} receives the
// status.
TAVIK_API void ugrem3(std::int32_t* statement);
// Builds the dictionary ident's password from the start index into an 18-byte field; the
// SQL tool builds it by the same routine.
TAVIK_API void ugspn3_c(std::int32_t start, char* password);
