// The index rebuild descriptor: the caller's words of storage operation 23 (rebuild an
// index from its base table's rows), which the database upgrade builds for every index table
// it lays out again and the storage operations put into the write-set record. Words are
// 32-bit and numbered from 0; the field triples follow from word `fields`, then a word 0.
#pragma once

#include <cstdint>

namespace tavik::exec::rebuild_descriptor {

inline constexpr std::int32_t format = 0;             // record format of the new index table (below)
inline constexpr std::int32_t databank = 1;           // the index's DATABANK_SYSID
inline constexpr std::int32_t uniqueness = 2;         // 6 a unique index, 3 any other; passed on
inline constexpr std::int32_t reserved = 3;           // 0
inline constexpr std::int32_t index = 4;              // the index table's id (its CONSTRAINT_SYSID)
inline constexpr std::int32_t key_length = 5;         // new key length
inline constexpr std::int32_t record_length = 6;      // new record length
inline constexpr std::int32_t unused = 7;
inline constexpr std::int32_t old_key_length = 8;     // the lengths a replay also takes as rebuilt
inline constexpr std::int32_t old_record_length = 9;
inline constexpr std::int32_t conversion_count = 10;  // 0: no conversion list, the list form follows
inline constexpr std::int32_t list_words = 11;        // words from word 10 to the last field triple
inline constexpr std::int32_t parts_at = 12;          // 6: the field count's distance from word 10
inline constexpr std::int32_t parts_words = 13;       // the field count and the triples
inline constexpr std::int32_t description_at = 14;    // 0: no key description
inline constexpr std::int32_t description_words = 15;
inline constexpr std::int32_t field_count = 16;
inline constexpr std::int32_t fields = 17;

// Values.
inline constexpr std::int32_t compressed_format = 12;  // records compressed with method 2
inline constexpr std::int32_t plain_format = 2;
inline constexpr std::int32_t unique_index = 6;
inline constexpr std::int32_t other_index = 3;
inline constexpr std::int32_t parts_at_value = field_count - conversion_count;

// A field triple: {byte offset in the base row, byte length, field code}.
namespace field {
inline constexpr std::int32_t offset = 0;
inline constexpr std::int32_t length = 1;
inline constexpr std::int32_t code = 2;
inline constexpr std::int32_t words = 3;
// Codes: a key column (0 ascending, -1 descending), the base table's key, a varying part.
inline constexpr std::int32_t ascending = 0;
inline constexpr std::int32_t descending = -1;
inline constexpr std::int32_t table_key = 1;
inline constexpr std::int32_t varying_part = 2;
}  // namespace field

// The descriptor's words with f field triples, the closing 0 included.
constexpr std::int32_t words(std::int32_t f) { return fields + field::words * f + 1; }
// Word 11 and word 13 for f field triples.
constexpr std::int32_t list_words_of(std::int32_t f) { return field::words * f + (fields - conversion_count); }
constexpr std::int32_t parts_words_of(std::int32_t f) { return field::words * f + 1; }

}  // namespace tavik::exec::rebuild_descriptor
