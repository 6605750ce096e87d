// CREATE DOMAIN with its CHECK constraints, and COMMENT, at catalog level.
//
// CREATE DOMAIN is one call for the domain and one per CHECK constraint it announced; the
// domain under definition is kept in the session's work area between them. COMMENT sets the
// REMARKS of an object, a column or a shadow.
//
// Status records are {result, session}; results are 0, a negative error, or the refusals
// below, which the statement's executor turns into the SQL error. Names are a byte buffer
// and a byte length (a schema length of 0: the default schema); texts are national texts in
// their stored form, three bytes a character, their lengths in characters.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::dictionary::executors {

// The type words of ddcdo3: the type specification (code, length or precision, scale), the
// number of CHECK constraints to come, and the Level-2 flag the compiler computed.
namespace domain_words {
inline constexpr std::int32_t type = 0;
inline constexpr std::int32_t length = 1;
inline constexpr std::int32_t scale = 2;
inline constexpr std::int32_t checks = 3;
inline constexpr std::int32_t level2 = 4;
inline constexpr std::int32_t words = 5;
}  // namespace domain_words

// The ids of the domains of schema ODBC that the engine's catalog views name by number.
namespace fixed_domain_id {
inline constexpr std::int32_t tinyint = 251;
inline constexpr std::int32_t bit = 253;
inline constexpr std::int32_t guid = 255;
}  // namespace fixed_domain_id

// The most characters of a comment; a longer one is cut.
inline constexpr std::int32_t max_comment_characters = 254;
// COMMENT's object kind of a shadow.
inline constexpr std::int32_t shadow_comment_kind = 9;

// Refusals.
namespace create_domain {
inline constexpr std::int32_t name_taken = 1;
inline constexpr std::int32_t bad_type = 2;
inline constexpr std::int32_t not_owner = 5;
inline constexpr std::int32_t no_collation = 6;
inline constexpr std::int32_t collation_not_allowed = 7;  // the type is no character type
}  // namespace create_domain
namespace add_domain_check {
inline constexpr std::int32_t name_taken = 1;
}  // namespace add_domain_check
namespace comment {
inline constexpr std::int32_t no_object = 2;  // not found, not the ident's, or no SHADOW privilege
}  // namespace comment

}  // namespace tavik::dictionary::executors

// CREATE DOMAIN schema.name of the type in `type_words` (domain_words), with its default and
// collation; *domain_id the domain's id. The CHECK constraints follow by v82_ddcdh3.
TAVIK_API void ddcdo3(std::int32_t* status, std::int32_t* domain_id, const std::uint8_t* schema,
                      const std::int32_t* schema_length, const std::uint8_t* name, const std::int32_t* name_length,
                      const std::int32_t* type_words, const std::uint8_t* default_text,
                      const std::int32_t* default_length, const std::uint8_t* collation_schema,
                      const std::int32_t* collation_schema_length, const std::uint8_t* collation_name,
                      const std::int32_t* collation_name_length);
// A CHECK constraint of the domain under definition; *constraint_id its id.
TAVIK_API void v82_ddcdh3(std::int32_t* status, const std::int32_t* domain_id, const std::uint8_t* name,
                          const std::int32_t* name_length, const std::uint8_t* text, const std::int32_t* text_length,
                          const std::int32_t* deferrable, const std::int32_t* initially_deferred,
                          std::int32_t* constraint_id);
// COMMENT ON an object of kind 1..15 (the OBJECTS kinds; 8 a column of a table or view, 9 a
// shadow): its REMARKS become the first 254 characters of the text.
TAVIK_API void v82_ddcmt3(std::int32_t* status, const std::int32_t* kind, const std::uint8_t* schema,
                          const std::int32_t* schema_length, const std::uint8_t* name, const std::int32_t* name_length,
                          const std::uint8_t* column, const std::int32_t* column_length, const std::uint8_t* text,
                          const std::int32_t* text_length);
