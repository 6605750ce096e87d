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

}  // namespace tavik::sysdbmake

// Builds the dictionary ident's password from the start index into an 18-byte field; the
// SQL tool builds it by the same routine.
TAVIK_API void ugspn3_c(std::int32_t start, char* password);
