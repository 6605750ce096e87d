// Catalog row primitives of collations, sequences and domains: the pieces of a collation's
// definition (store, read back, find, drop), the SEQUENCES rows, and the DOMAINS rows with
// their defaults and check constraints. Each runs its own precompiled statement in its
// statement slot (frame.h); results as in primitives.h.
//
// Names are a byte buffer and a byte length. National texts (collation definitions) are in
// their stored form, three bytes a character, with their length in characters.
#pragma once

#include <cstdint>

#include "dictionary/primitives/primitives.h"

// The callers' word records. They are exchanged with the DDL executors and utilities, so the
// word order is fixed.
namespace tavik::dictionary::primitives::records {

// ddics1_c: one piece of a collation's definition.
namespace collation_piece {
inline constexpr std::int32_t collation = 0;
inline constexpr std::int32_t sequence = 1;  // from 1
inline constexpr std::int32_t type = 2;      // stored as its decimal digits
inline constexpr std::int32_t from_collation = 3;
inline constexpr std::int32_t characters = 4;  // the whole definition's length
inline constexpr std::int32_t offset = 5;      // of this piece in the definition
inline constexpr std::int32_t words = 6;
// A piece holds up to this many characters.
inline constexpr std::int32_t piece_characters = 800;
}  // namespace collation_piece

// ddise1_c: a new sequence's values, and the primitive's modes.
namespace sequence_definition {
inline constexpr std::int32_t start = 0;
inline constexpr std::int32_t maximum = 1;
inline constexpr std::int32_t increment = 2;
inline constexpr std::int32_t unique = 3;  // nonzero: "YES"
inline constexpr std::int32_t cycles = 4;
inline constexpr std::int32_t words = 5;
inline constexpr std::int32_t new_sequence = 1;
inline constexpr std::int32_t new_current_value = 2;  // the record is not read
}  // namespace sequence_definition

// ddido1_c: a new domain.
namespace new_domain {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t collation = 1;
inline constexpr std::int32_t charset = 2;
inline constexpr std::int32_t type = 3;  // the dictionary data type code 1..35
inline constexpr std::int32_t length = 4;  // the low word of a large object's 64-bit length
inline constexpr std::int32_t length_high = 5;  // large objects only
inline constexpr std::int32_t precision = 6;  // also an interval's leading precision
inline constexpr std::int32_t scale = 7;
inline constexpr std::int32_t datetime_precision = 8;
inline constexpr std::int32_t interval_precision = 9;
inline constexpr std::int32_t internal_length = 10;
inline constexpr std::int32_t any_constraint = 11;  // nonzero: "YES"
inline constexpr std::int32_t level2_approved = 12;  // nonzero: "YES"
inline constexpr std::int32_t words = 13;
}  // namespace new_domain

// ddgdo1_c: a domain found by name.
namespace domain_found {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t collation = 1;  // 0 when none
inline constexpr std::int32_t type = 2;       // the engine's type triple: code, then its two values
inline constexpr std::int32_t size = 3;
inline constexpr std::int32_t decimals = 4;
inline constexpr std::int32_t internal_length = 5;
inline constexpr std::int32_t default_length = 6;  // characters; 0 when it has none
inline constexpr std::int32_t any_constraint = 7;   // 1 when "YES"
inline constexpr std::int32_t level2_approved = 8;  // 1 when "YES"
inline constexpr std::int32_t words = 9;
// The default's buffer: 400 characters in their stored form.
inline constexpr std::int32_t default_bytes = 1200;
}  // namespace domain_found

// ddidh1_c: a check constraint of a domain.
namespace domain_check {
inline constexpr std::int32_t domain = 0;
inline constexpr std::int32_t constraint = 1;
inline constexpr std::int32_t deferrable = 2;          // nonzero: "YES"
inline constexpr std::int32_t initially_deferred = 3;  // nonzero: "YES"
inline constexpr std::int32_t words = 4;
}  // namespace domain_check

// ddgetcheck1_c: the modes (status word 0 on entry).
namespace check_clause {
inline constexpr std::int32_t length_only = 0;
inline constexpr std::int32_t text = 1;
}  // namespace check_clause

}  // namespace tavik::dictionary::primitives::records

// --- Collations ------------------------------------------------------------------------------------
// Stores a piece of a collation's definition (records::collation_piece) of `text_length`
// characters; the first piece also makes the COLLATIONS row. -19007 on any duplicate.
TAVIK_API void ddics1_c(std::int32_t* status, const std::int32_t* piece_record, const std::uint8_t* text,
                        std::int32_t text_length);
// The pieces of a collation's definition in order, one a call (a cursor: status word 0
// nonzero on the first call, 0 for the next): the piece into `text` (room for 2,400 bytes),
// its length in characters, and the whole definition's length. Past the last piece the
// answer is 0 with both lengths 0.
TAVIK_API void ddgcd1_c(std::int32_t* status, std::int32_t collation, std::uint8_t* text, std::int32_t* text_length,
                        std::int32_t* total_length);
// The collation of a schema and name into *id; with `flag` 0 any collation of the schema. 1
// when none.
TAVIK_API void ddgci1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length, std::int32_t flag, std::int32_t* id);
// DROP COLLATION: its catalog rows, privileges and uses of other objects.
TAVIK_API void dddcs1_c(std::int32_t* status, std::int32_t collation);

// --- Sequences -------------------------------------------------------------------------------------
// A new sequence's SEQUENCES row (records::sequence_definition, current value `current`; 2 on
// a duplicate), or a new current value of a sequence (1 when it has no row), by `mode`.
TAVIK_API void ddise1_c(std::int32_t* status, std::int32_t mode, std::int32_t sequence,
                        const std::int32_t* definition, std::int32_t current);
// The sequence of a schema (of the first schema of the session's SQL path that has one when
// the schema length is 0) and name into *id (status word 0: the open code). 1 when absent.
TAVIK_API void ddgse1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length, std::int32_t* id);
// DROP SEQUENCE: its OBJECTS and SEQUENCES rows and the usage privileges on it; *sequence
// the sequence dropped. By id (schema length 0) one call, ending with 0; with a schema every
// sequence of it, one a call (a cursor: status word 0 nonzero on the first call, 0 for the
// next), ending with 1.
TAVIK_API void dddse1(std::int32_t* status, std::int32_t* sequence, const std::uint8_t* schema,
                      const std::int32_t* schema_length);

// --- Domains ---------------------------------------------------------------------------------------
// A new DOMAINS row (records::new_domain) with its default of `default_length` characters
// (none: NULL; over 400: one blank, the text then lies in SOURCE_DEFINITION). 2 on a
// duplicate, -19089 for a type code outside 1..35.
TAVIK_API void ddido1_c(std::int32_t* status, const std::int32_t* domain_record, const std::uint8_t* default_text,
                        std::int32_t default_length);
// A domain by schema and name, along the session's SQL path when the schema length is 0
// (status word 0: the open code): its description (records::domain_found) and its default
// text into `default_text`. 1 when absent.
TAVIK_API void ddgdo1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length, std::int32_t* domain_record,
                        std::uint8_t* default_text);
// The domains of a schema, one a call (a cursor: status word 0 nonzero on the first call, 0
// for the next), each its id. Ends with 1.
TAVIK_API void ddgetdomain1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                              std::int32_t* domain);
// DROP DEFAULT of a domain: its default becomes NULL, its uses of sequences go. 1 when the
// domain does not exist.
TAVIK_API void dddropdomaindefault1_c(std::int32_t* status, std::int32_t domain);
// A check constraint of a domain (records::domain_check) and its clause of `clause_length`
// characters (over 400: the CHECK_CONSTRAINTS row holds NULL, the text lies in
// SOURCE_DEFINITION). 2 when either row exists.
TAVIK_API void ddidh1_c(std::int32_t* status, const std::int32_t* check_record, const std::uint8_t* clause,
                        std::int32_t clause_length);
// A check clause of a domain, by mode in status word 0 (records::check_clause): length only,
// for the first constraint of the domain from *constraint on (*constraint becomes its id);
// or the text of constraint *constraint into `text` (room for the length the first mode
// gave, three bytes a character). *text_length the clause's length in characters. 1 when
// absent.
TAVIK_API void ddgetcheck1_c(std::int32_t* status, std::int32_t domain, std::int32_t* constraint, std::uint8_t* text,
                             std::int32_t* text_length);
// DROP of a CHECK constraint of a table or a domain, with its clause, uses and syntax tree;
// a domain left without constraints is marked so. 1 when the constraint does not exist.
TAVIK_API void dddch1_c(std::int32_t* status, std::int32_t constraint);
// DROP DOMAIN: the domain's catalog rows and its constraints'; a column that uses it keeps
// its default, its sequence uses and its long default text when it has no default of its
// own. *domain the domain dropped. By id (schema length 0) one call, ending with 0; with a
// schema every domain of it, one a call (a cursor: status word 0 nonzero on the first
// call, 0 for the next), ending with 1.
TAVIK_API void ddddo1_c(std::int32_t* status, std::int32_t* domain, const std::uint8_t* schema,
                        std::int32_t schema_length);
