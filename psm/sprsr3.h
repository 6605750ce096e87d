// Rewriting an embedded SQL statement for the SQL front end: every reference to a routine
// variable or parameter becomes a typed parameter marker ("cast(?as <type>)"), the INTO
// clause of a single-row SELECT is blanked over its own length, and a bare search
// condition is wrapped into a one-row query so that the front end compiles it as a
// SELECT. The new text is a block of the compile pool in national form (three bytes a
// character) that the embedded statement's record names.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// Words of the embedded-statement record (attribute kind 4) that the rewrite and the
// compile of the statement read and write. Positions and lengths count characters of the
// routine text.
namespace embedded {
inline constexpr std::int32_t start = 2;
inline constexpr std::int32_t length = 3;
inline constexpr std::int32_t condition_start = 7;
inline constexpr std::int32_t into_start = 9;
inline constexpr std::int32_t into_blanks = 10;
inline constexpr std::int32_t prefix = 11;
inline constexpr std::int32_t text_block = 12;
inline constexpr std::int32_t text_length = 13;
inline constexpr std::int32_t condition_kind = 14;
inline constexpr std::int32_t inputs = 15;
inline constexpr std::int32_t outputs = 16;
inline constexpr std::int32_t compiled = 17;
inline constexpr std::int32_t descriptor = 18;
inline constexpr std::int32_t outcome_type = 19;
inline constexpr std::int32_t outcome = 20;
inline constexpr std::int32_t old_table = 21;
inline constexpr std::int32_t new_table = 22;

inline constexpr std::int32_t statement_kind = 0;  // condition kinds
inline constexpr std::int32_t exists_kind = 28;
}  // namespace embedded

// Roles of the symbol references on an embedded statement's chain.
inline constexpr std::int32_t reference_value = 1;
inline constexpr std::int32_t reference_into = 2;

// The one-row table a wrapped condition is read from, and the prefixes of the wrap.
inline constexpr char onerow_prefix[] = "select 1 from information_schema.ext_onerow where ";
inline constexpr char exists_prefix[] = "exists(";

// "A row data type may not be used as a parameter or result type nor in a DML statement"
inline constexpr std::int32_t status_row_parameter = -12785;

// The type text of variable `symbol`: *known 0 without a data-type attribute (then the
// length is 3, "INT"), else -1; *length that text's length (-1 for a type without a text
// form), with "collate " and the collation's text for a character type whose collation
// has a dictionary id; *collation and *schema the reference attributes to the collation
// (symbol type 33) and its schema (type 27), 0 when absent.
TAVIK_API void spcty3_c(MemPool* pool, std::int32_t symbol, std::int32_t* known, std::int32_t* length,
                        std::int32_t* collation, std::int32_t* schema);

// Builds the new text of the embedded statement `statement` of the routine text `text`
// (national form). Status 0; -1 when a variable of a type without a text form was met
// (diagnosed; the statement is not compiled); -19290 when no block could be had;
// -19301 without a statement record.
TAVIK_API void sprsr3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t statement,
                        const std::uint8_t* text);

}  // namespace tavik::psm
