// Catalog row primitives of the privilege rows: the table, column and usage privilege tests
// for the compilers and the DDL executors, the insertion (or upgrade) of table, column and
// usage grants, the widening of a table privilege once every column carries it, the
// table-wide privileges a new column inherits, and the choice of a databank for a new
// table. They own TABLE_PRIVILEGES, COLUMN_PRIVILEGES and USAGE_PRIVILEGES rows only
// through their statements (frame.h); a grantor named "SYSTEM" is stored as "_SYSTEM", the
// grantor of the privileges the system derives itself.
//
// The callers' records below are word arrays whose word offsets are part of the calling
// convention of these routines: they cannot change without changing every caller. Flags are
// 0 for no and any other value for yes; privilege kinds are those of the table privilege
// code table (1 SELECT .. 7 TRIGGER), usage kinds those of the usage code table.
#pragma once

#include <cstdint>

#include "dictionary/primitives/primitives.h"

namespace tavik::dictionary::primitives {

// ddctp1: the table privilege test.
namespace table_test {
inline constexpr std::int32_t table = 0;
inline constexpr std::int32_t privilege = 1;
inline constexpr std::int32_t grantee_length = 2;
inline constexpr std::int32_t words = 3;
}  // namespace table_test

// ddctp1's answers in the status word.
namespace table_held {
inline constexpr std::int32_t no = 0;
inline constexpr std::int32_t all_grantable = 1;   // on all columns, with grant option
inline constexpr std::int32_t all = 2;             // on all columns, without grant option
inline constexpr std::int32_t some_grantable = 3;  // on some columns only, with grant option
inline constexpr std::int32_t some = 4;            // on some columns only, without grant option
}  // namespace table_held

// ddccp1: the column privilege test.
namespace column_test {
inline constexpr std::int32_t table = 0;
inline constexpr std::int32_t privilege = 1;
inline constexpr std::int32_t grantee_length = 2;
inline constexpr std::int32_t column_length = 3;
inline constexpr std::int32_t words = 4;
}  // namespace column_test

// The answers of ddccp1 (status word) and ddcpr1_c (out result).
namespace held {
inline constexpr std::int32_t no = 0;
inline constexpr std::int32_t yes = 1;
inline constexpr std::int32_t grantable = 2;
}  // namespace held

// dditp1: a table grant.
namespace table_grant {
inline constexpr std::int32_t table = 0;
inline constexpr std::int32_t privilege = 1;
inline constexpr std::int32_t grantee_length = 2;
inline constexpr std::int32_t grantor_length = 3;
inline constexpr std::int32_t grantable = 4;
inline constexpr std::int32_t instead_of = 5;
inline constexpr std::int32_t on_table = 6;  // also gives ALL_COLUMNS
inline constexpr std::int32_t words = 7;
}  // namespace table_grant

// ddicp1: a column grant (privilege 1 SELECT, 2 INSERT, 4 UPDATE or 5 REFERENCES).
namespace column_grant {
inline constexpr std::int32_t table = 0;
inline constexpr std::int32_t privilege = 1;
inline constexpr std::int32_t column_length = 2;
inline constexpr std::int32_t grantee_length = 3;
inline constexpr std::int32_t grantor_length = 4;
inline constexpr std::int32_t grantable = 5;
inline constexpr std::int32_t instead_of = 6;
inline constexpr std::int32_t words = 7;
}  // namespace column_grant

// ddacp1: a table privilege that may now cover all columns (privilege 1, 2, 4 or 5).
namespace all_columns {
inline constexpr std::int32_t table = 0;
inline constexpr std::int32_t privilege = 1;
inline constexpr std::int32_t grantee_length = 2;
inline constexpr std::int32_t grantor_length = 3;
inline constexpr std::int32_t words = 4;
}  // namespace all_columns

// ddldb1_c's option: the databank's type "LOG", "TRANS" or "NULL", blank-padded.
inline constexpr std::int32_t option_bytes = 5;

}  // namespace tavik::dictionary::primitives

// --- Privilege tests (the grantee's own rows and those of "PUBLIC") -----------------------
// Table privilege: the answer (table_held) in status word 0.
TAVIK_API void ddctp1(std::int32_t* status, const std::int32_t* record, const std::uint8_t* grantee);
// Column privilege: the answer (held) in status word 0.
TAVIK_API void ddccp1(std::int32_t* status, const std::int32_t* record, const std::uint8_t* column,
                      const std::uint8_t* grantee);
// Usage privilege `kind` on `object`: *result (held).
TAVIK_API void ddcpr1_c(std::int32_t* status, std::int32_t kind, std::int32_t object,
                        const std::uint8_t* grantee, std::int32_t grantee_length, std::int32_t* result);

// --- Grants: a new row, or the existing one upgraded ----------------------------------------
TAVIK_API void dditp1(std::int32_t* status, const std::int32_t* record, const std::uint8_t* grantee,
                      const std::uint8_t* grantor);
TAVIK_API void ddicp1(std::int32_t* status, const std::int32_t* record, const std::uint8_t* column,
                      const std::uint8_t* grantee, const std::uint8_t* grantor);
// 2 when the row exists and the grant adds nothing to it.
TAVIK_API void ddipr1_c(std::int32_t* status, std::int32_t kind, std::int32_t object,
                        const std::uint8_t* grantee, std::int32_t grantee_length, const std::uint8_t* grantor,
                        std::int32_t grantor_length, std::int32_t grantable);

// --- Column coverage of table privileges ---------------------------------------------------
// After column grants: the table privilege becomes one for all columns when every column
// carries the column privilege.
TAVIK_API void ddacp1(std::int32_t* status, const std::int32_t* record, const std::uint8_t* grantee,
                      const std::uint8_t* grantor);
// A new column of `table` receives the column privileges of its table-wide privileges.
TAVIK_API void ddgal1_c(std::int32_t* status, std::int32_t table, const std::uint8_t* column,
                        std::int32_t column_length);

// --- Databank of a new table ----------------------------------------------------------------
// *databank and option (option_bytes) of the databank chosen for the ident; 1 when none.
TAVIK_API void ddldb1_c(std::int32_t* status, const std::uint8_t* ident, std::int32_t ident_length,
                        std::int32_t* databank, std::uint8_t* option);
