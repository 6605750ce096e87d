// The symbol table of a stored-routine compile: one hash table of 1000 buckets (CCB +2,
// resource-slot type 1) holding a symbol for every name the text declares or uses and for
// every literal. A compile uses few of the buckets, so the table is not cleared when it is
// made: a map of one bit per bucket says which head words are valid. It owns canonical names, insertion,
// lookup by lookup class with the language's scope rules and the SQL path, qualified names, shared literals
// and the closing of a scope. Symbols are pool records of int32 words (layout in spatt3.h); a symbol in a
// bucket counts one use for being there.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

namespace symbol_table {
inline constexpr std::int32_t buckets = 1000;
inline constexpr std::int32_t first_bucket = 2;
// Bit h % 32 of map word h / 32 is set once bucket h's head word has been written.
inline constexpr std::int32_t first_map_word = first_bucket + buckets;
inline constexpr std::int32_t bucket_bits = 32;
inline constexpr std::int32_t map_words = (buckets + bucket_bits - 1) / bucket_bits;
inline constexpr std::int32_t words = first_map_word + map_words;
inline constexpr std::int32_t hashed_bytes = 128;  // names never exceed it
}  // namespace symbol_table

// The words of a symbol beyond spatt3.h's.
namespace symbol {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t previous = 1;
inline constexpr std::int32_t storage = 8;  // 1 marks a duplicate declaration before code generation
inline constexpr std::int32_t extra_bytes = 168;
}  // namespace symbol

// A record of the identifier-part chain CCB +56: the token's characters as bytes,
// delimiters included.
namespace part {
inline constexpr std::int32_t length = 1;
inline constexpr std::int32_t position = 3;
inline constexpr std::int32_t text = 4;
inline constexpr std::int32_t words = 198;
}  // namespace part

// Symbol types the table's own rules name.
namespace symbol_type {
inline constexpr std::int32_t character_literal = 2;
inline constexpr std::int32_t integer_literal = 3;
inline constexpr std::int32_t decimal_literal = 4;
inline constexpr std::int32_t float_literal = 5;
inline constexpr std::int32_t hex_literal = 6;
inline constexpr std::int32_t national_literal = 7;
inline constexpr std::int32_t unicode_literal = 8;
inline constexpr std::int32_t date_literal = 9;
inline constexpr std::int32_t time_literal = 10;
inline constexpr std::int32_t timestamp_literal = 11;
inline constexpr std::int32_t interval_literal = 12;
inline constexpr std::int32_t boolean_literal = 13;
inline constexpr std::int32_t constant = 14;
inline constexpr std::int32_t parameter = 16;
inline constexpr std::int32_t variable = 17;
inline constexpr std::int32_t marker = 18;
inline constexpr std::int32_t interval_marker = 19;
inline constexpr std::int32_t host_variable = 20;
inline constexpr std::int32_t assigned_marker = 21;  // a marker or host variable assigned to
inline constexpr std::int32_t cursor = 22;
inline constexpr std::int32_t trigger = 23;
inline constexpr std::int32_t procedure = 24;
inline constexpr std::int32_t function = 25;
inline constexpr std::int32_t module = 26;
inline constexpr std::int32_t module_schema = 27;
inline constexpr std::int32_t condition = 28;
inline constexpr std::int32_t compound_label = 29;
inline constexpr std::int32_t label = 30;
inline constexpr std::int32_t schema = 31;
inline constexpr std::int32_t domain = 32;
inline constexpr std::int32_t collation = 33;
inline constexpr std::int32_t table = 34;
inline constexpr std::int32_t asterisk = 35;
inline constexpr std::int32_t column = 36;
inline constexpr std::int32_t handler = 37;
inline constexpr std::int32_t result_column = 38;
inline constexpr std::int32_t bracket = 39;  // unnamed symbol of a declaration being compiled
inline constexpr std::int32_t transition_row = 41;
inline constexpr std::int32_t transition_table = 42;
inline constexpr std::int32_t correlation = 43;
inline constexpr std::int32_t alias = 44;
inline constexpr std::int32_t sequence = 45;
inline constexpr std::int32_t routine_like = 46;
inline constexpr std::int32_t loop_variable = 48;
inline constexpr std::int32_t sql_name = 50;
}  // namespace symbol_type

// Roles of symbol references the table makes.
namespace role {
inline constexpr std::int32_t qualifier = 14;
inline constexpr std::int32_t trigger_column = 19;  // a column of a trigger's UPDATE OF list
}  // namespace role

// Create and free the table.
TAVIK_API void spcst3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb);
TAVIK_API void spdst3_c(MemPool* pool, std::int32_t ccb, std::int32_t* table);

// Symbols: a new symbol (not inserted) whose stored name is made by its type from the text
// (offset and length in characters of the width); the canonical form of a name or quoted
// literal; insertion at the head of the symbol's bucket.
TAVIK_API void spcsy2_c(std::int32_t* status, MemPool* pool, std::int32_t* result, const std::uint8_t* text,
                        std::int32_t offset, std::int32_t length, std::int32_t routine, std::int32_t block,
                        std::int32_t type, std::int32_t width);
TAVIK_API void spcde3_c(const std::uint8_t* text, std::int32_t offset, std::int32_t length,
                        std::uint8_t* target, std::int32_t target_offset, std::int32_t* result_length,
                        std::int32_t quote_kind, std::int32_t keep_case, std::int32_t width);
TAVIK_API void spisy2_c(MemPool* pool, std::int32_t ccb, std::int32_t symbol);
// A symbol whose name is already a stored name (a copy of another symbol's, a name read
// from the session or the catalog): kept byte for byte.
void make_stored_symbol(std::int32_t* status, MemPool* pool, std::int32_t* result, const std::uint8_t* name,
                        std::int32_t length, std::int32_t routine, std::int32_t block, std::int32_t type);

// Puts s on the innermost scope's removal stack: it leaves the table when that scope closes.
void push_scope_symbol(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t s);

// Lookups: by a text, and by the name parts CCB +56. Result 0 when none is accepted.
TAVIK_API void spfsy2_c(MemPool* pool, std::int32_t ccb, const std::uint8_t* text, std::int32_t offset,
                        std::int32_t length, std::int32_t routine, std::int32_t block,
                        std::int32_t lookup_class, std::int32_t* result, std::int32_t width);
TAVIK_API void spfsy3_c(MemPool* pool, std::int32_t ccb, std::int32_t lookup_class, std::int32_t* result);
// A lookup by a name in its stored form already (another symbol's name, a name the catalog
// gives back): matched byte for byte, as canonicalising it again would upper-case a delimited
// name or take a leading quote of its own for a delimiter.
std::int32_t find_stored_symbol(MemPool* pool, std::int32_t ccb, std::span<const std::uint8_t> name,
                                std::int32_t routine, std::int32_t block, std::int32_t lookup_class);
// A new symbol named by the name parts, inserted unless its type stays out of the table.
TAVIK_API void spisy3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t type,
                        std::int32_t* result);

// The symbol of a literal, shared with an equal one where the type allows (offset in bytes).
TAVIK_API void spili2_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t* text,
                        std::int32_t offset, std::int32_t length, std::int32_t type, std::int32_t* result,
                        std::int32_t width);

// The parse's categories: a declared name, a referenced name, a literal, an alias.
TAVIK_API void spdeclaresymbol3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t type,
                                  std::int32_t lookup_class);
TAVIK_API void spfindsymbol3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t type,
                               std::int32_t lookup_class);
TAVIK_API void spili3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t* text,
                        std::int32_t offset, std::int32_t length, std::int32_t type, std::int32_t width);
TAVIK_API void spbuildsymbollist3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t type,
                                    std::int32_t level);

// Statuses of declarations and references, reported as diagnostics.
inline constexpr std::int32_t status_duplicate_declaration = -12738;  // "Duplicate declaration <%>"
inline constexpr std::int32_t status_duplicate_label = -12774;        // "The label <%> has already been declared"
inline constexpr std::int32_t status_undefined_variable = -12744;     // "The variable <%> is not defined"
inline constexpr std::int32_t status_undefined_field = -12783;
inline constexpr std::int32_t status_undefined_cursor = -12746;
inline constexpr std::int32_t status_undefined_label = -12742;
inline constexpr std::int32_t status_undefined_condition = -12745;
inline constexpr std::int32_t status_no_collation = -12632;
inline constexpr std::int32_t status_no_sequence = -12834;
inline constexpr std::int32_t status_host_variable_in_routine = -12755;
inline constexpr std::int32_t status_module_schema_differs = -12852;

// Closes the innermost symbol scope.
TAVIK_API void sprst3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb);

// The qualifier of a symbol: what its first reference of role 14 denotes, or 0.
std::int32_t symbol_qualifier(MemPool* pool, std::int32_t s);

// Every symbol given a qualifier q (a reference of role 14 to q on its attribute chain) is
// noted, by its name and q, in a filter of the CCB; may_be_qualified answers false only
// for a name that no symbol qualified by q has. A column symbol of a table is one that was
// qualified by it: the name matching of an embedded statement, which asks for every name
// of it against each of its tables, looks up only the names the filter holds.
void note_qualifier(MemPool* pool, std::int32_t ccb, std::int32_t s, std::int32_t q);
bool may_be_qualified(const MemPool* pool, std::int32_t ccb, std::span<const std::uint8_t> name,
                      std::int32_t q);

}  // namespace tavik::psm
