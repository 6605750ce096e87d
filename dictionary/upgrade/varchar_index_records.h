// The records that the re-creation of VARCHAR index tables passes between its statements
// and its callers: 32-bit words numbered from 0. The internal statement context is the
// image loaders' (dictionary/images/image_loaders.h): result code, session block, statement.
#pragma once

#include <cstdint>

namespace tavik::dictionary::upgrade {

// An index constraint, filled by the cursor, updated by the rebuild and written back.
namespace index_constraint {
inline constexpr std::int32_t table = 0;           // TABLE_SYSID
inline constexpr std::int32_t constraint = 1;      // CONSTRAINT_SYSID
inline constexpr std::int32_t databank = 2;        // DATABANK_SYSID
inline constexpr std::int32_t key_columns = 3;     // CONSTRAINT_KEYCOLS
inline constexpr std::int32_t key_length = 4;      // CONSTRAINT_KEYLEN
inline constexpr std::int32_t record_columns = 5;  // CONSTRAINT_RECCOLS
inline constexpr std::int32_t record_length = 6;   // CONSTRAINT_RECLEN
inline constexpr std::int32_t kind = 7;            // the kind code (below)
inline constexpr std::int32_t words = 8;
inline constexpr std::int32_t name_bytes = 128;    // the constraint's name, beside the record
}  // namespace index_constraint

// Kind codes of CONSTRAINT_TYPE; the cursor yields 2 to 5, and 0 for any other type.
namespace constraint_kind {
inline constexpr std::int32_t none = 0;
inline constexpr std::int32_t primary_key = 1;
inline constexpr std::int32_t index = 2;
inline constexpr std::int32_t foreign_key = 3;
inline constexpr std::int32_t index_unique = 4;
inline constexpr std::int32_t unique = 5;
inline constexpr std::int32_t internal_key = 6;
inline constexpr std::int32_t check = 7;
}  // namespace constraint_kind

// The base table of an index: its SYSTEM.TABLES row and its PRIMARY KEY or INTERNAL KEY.
namespace table_record {
inline constexpr std::int32_t table = 0;           // TABLE_SYSID (input)
inline constexpr std::int32_t key_constraint = 1;  // the key's CONSTRAINT_SYSID
inline constexpr std::int32_t databank = 2;        // the table's DATABANK_SYSID
inline constexpr std::int32_t key_columns = 3;     // the key's CONSTRAINT_KEYCOLS
inline constexpr std::int32_t key_length = 4;      // the key's CONSTRAINT_KEYLEN
inline constexpr std::int32_t columns = 5;         // TABLE_NOCOLS
inline constexpr std::int32_t record_length = 6;   // TABLE_RECLEN
inline constexpr std::int32_t words = 7;
}  // namespace table_record

// A column of a key, from its SYSTEM.COLUMNS row.
namespace column_record {
inline constexpr std::int32_t ordinal = 0;    // ORDINAL_POSITION
inline constexpr std::int32_t offset = 1;     // INTERNAL_OFFSET (the primary-key reader's input)
inline constexpr std::int32_t varying = 2;    // 1 for CHARACTER VARYING, else 0
inline constexpr std::int32_t length = 3;     // INTERNAL_LENGTH
inline constexpr std::int32_t vc_offset = 4;  // INTERNAL_VC_OFFSET, -1 for NULL
inline constexpr std::int32_t words = 5;
}  // namespace column_record

}  // namespace tavik::dictionary::upgrade
