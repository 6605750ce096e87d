// Executors of data-definition statements at catalog level: CREATE SCHEMA and its end, CREATE
// SYNONYM, CREATE COLLATION and ALTER SEQUENCE, and the schema-ownership test every executor
// of a schema object makes outside CREATE SCHEMA.
//
// They run inside the session's dictionary work (dictionary/ddwork) and keep their state in
// its work area. The status record is {result, session}. Results: 0 done, a negative error,
// or a small positive refusal that the statement's executor turns into the SQL error (the
// codes below). Names are a byte buffer and a byte length; a collation's definition is a
// national text in its stored form, three bytes a character, its length in characters.
#pragma once

#include <cstdint>

#include "dictionary/primitives/primitives.h"
#include "runtime/platform/api.h"

namespace tavik::dictionary::executors {

namespace code {
inline constexpr std::int32_t no_work_area = primitives::code::no_work_area;
inline constexpr std::int32_t invalid_parameter = primitives::code::invalid_parameter;
inline constexpr std::int32_t pool_exhausted =
    -11002;  // "Internal DB dynamic storage area (SQLPOOL) exhausted"
}  // namespace code

// Refusals of each executor.
namespace create_schema {
inline constexpr std::int32_t name_taken = 1;  // a reserved name, or a schema of that name exists
inline constexpr std::int32_t no_privilege = 2;
}  // namespace create_schema
namespace create_synonym {
inline constexpr std::int32_t name_taken = 1;
inline constexpr std::int32_t no_target = 2;  // not found, or of a kind that takes no synonym
inline constexpr std::int32_t not_owner = 3;
}  // namespace create_synonym
namespace create_collation {
inline constexpr std::int32_t name_taken = 1;
inline constexpr std::int32_t not_loadable = 2;  // does not compile, or no pool space
inline constexpr std::int32_t not_owner = 5;
inline constexpr std::int32_t no_base = 6;
}  // namespace create_collation
namespace alter_sequence {
inline constexpr std::int32_t no_sequence = 1;
inline constexpr std::int32_t out_of_range = 3;
inline constexpr std::int32_t not_owner = 4;
}  // namespace alter_sequence

}  // namespace tavik::dictionary::executors

// 0 when the session's default schema owns schema `name` (length 0: the default schema
// itself), else 1. With length 0 the default schema's name (at most 127 bytes and a zero
// byte) and its length come back in the caller's buffer and *length.
TAVIK_API void ddcso2(std::int32_t* status, std::uint8_t* name, std::int32_t* length);
// CREATE SCHEMA: the SCHEMATA and OBJECTS rows; the new schema becomes the default schema
// until ddesc3. *sysid the schema's id. Word `unused` is not read.
TAVIK_API void v82_ddcsc3(std::int32_t* status, const std::uint8_t* name, const std::int32_t* length,
                          const std::int32_t* unused, std::int32_t* sysid);
// The end of CREATE SCHEMA: the current ident is the default schema again. The status word
// is written only on failure.
TAVIK_API void ddesc3(std::int32_t* status);
// CREATE SYNONYM schema.name FOR target_schema.target_name.
TAVIK_API void v82_ddcsy3(std::int32_t* status, const std::uint8_t* schema, const std::int32_t* schema_length,
                          const std::uint8_t* name, const std::int32_t* name_length,
                          const std::uint8_t* target_schema, const std::int32_t* target_schema_length,
                          const std::uint8_t* target_name, const std::int32_t* target_name_length);
// CREATE COLLATION schema.name FROM base_schema.base_name with its definition text: the
// catalog rows, the usage grants, and the collation compiled into the collation pool.
TAVIK_API void ddccu3(std::int32_t* status, const std::uint8_t* schema, const std::int32_t* schema_length,
                      const std::uint8_t* name, const std::int32_t* name_length, const std::uint8_t* text,
                      const std::int32_t* text_length, const std::uint8_t* base_schema,
                      const std::int32_t* base_schema_length, const std::uint8_t* base_name,
                      const std::int32_t* base_name_length);
// ALTER SEQUENCE schema.name RESTART WITH *value: the SEQUENCES row now, the running sequence
// at the commit of the dictionary work.
TAVIK_API void ddase3(std::int32_t* status, const std::uint8_t* schema, const std::int32_t* schema_length,
                      const std::uint8_t* name, const std::int32_t* name_length, const std::int32_t* value);
